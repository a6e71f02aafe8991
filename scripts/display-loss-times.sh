#!/usr/bin/env bash
# Times the program's end after its X server goes away under the running scope:
#
#     scripts/display-loss-times.sh [BIN] [RUNS_PER_LINK]      (BIN: build/default/bin, RUNS: 6)
#
# Each run starts a private Xvfb and BIN/KV310 on it, on the simulated board over the serial link
# (the installation's kv310.reg) or the USB link ("DLL name" = "ZLINKUSB.dll"), with its own data
# folders and registry, waits until the scope has taken three records, kills the Xvfb (SIGKILL)
# and waits for the program to end. It prints each run's exit code (128 + the signal when a signal
# ended it; "still running" after 60 s, when the program is killed) and the milliseconds from the
# server's end to the program's, then min / median / max per link.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/default/bin}")
runs=${2:-6}
work=$(mktemp -d)
xvfb=
pid=
trap 'kill -9 "$pid" "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export KV_NO_LIBUSB=1
unset KV_REGISTRY_MACHINE KV_REGISTRY_USER
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

"$bin/kv-reg" import --missing-only "$bin/../kv310.reg" || exit 1
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KV310Platform]\n"SimulatedRequestLog"="%s/requests.log"\n' \
  "$work" >"$work/log.reg"
"$bin/kv-reg" import "$work/log.reg" || exit 1

summary() {
  printf '%s\n' "$@" | sort -n | awk -v link="$link" '{a[NR]=$1} END {
    if (NR == 0) { printf "%s: no run ended\n", link; exit }
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf "%s: min %d ms, median %d ms, max %d ms over %d runs that ended\n", link, a[1], m, a[NR], NR }'
}

for link in serial usb; do
  [ "$link" = usb ] && dll=ZLINKUSB.dll || dll=ZLINKSER.dll
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\KELO\\Kv310]\n"DLL name"="%s"\n' "$dll" >"$work/link.reg"
  "$bin/kv-reg" import "$work/link.reg" || exit 1
  times=()
  for run in $(seq 1 "$runs"); do
    rm -f "$work/requests.log" "$work/shot.png" "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    display=:$(head -n1 "$work/display")
    DISPLAY=$display KV_SCREENSHOT=$work/shot.png "$bin/KV310" >"$work/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do [ -s "$work/shot.png" ] && break; sleep 0.1; done
    # Three oscilloscope records (requests 11) answered: the scope runs.
    for _ in $(seq 1 100); do
      [ "$(grep -c '^[0-9]* 11 ' "$work/requests.log" 2>/dev/null)" -ge 3 ] && break
      sleep 0.1
    done
    t0=$(date +%s%N)
    kill -KILL "$xvfb"
    wait "$xvfb" 2>/dev/null
    # A program that does not end within 60 s is killed.
    sleep 60 &
    sleeper=$!
    wait -n -p ended "$pid" "$sleeper"
    code=$?
    t1=$(date +%s%N)
    if [ "$ended" = "$sleeper" ]; then
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      echo "$link run $run: still running 60 s after the display's loss"
    else
      kill "$sleeper" 2>/dev/null
      wait "$sleeper" 2>/dev/null
      ms=$(((t1 - t0) / 1000000))
      times+=("$ms")
      echo "$link run $run: exit $code, $ms ms"
    fi
    pid=
  done
  summary "${times[@]}"
done
