#!/usr/bin/env bash
# Times the program's quit right after the USB board is pulled:
#
#     scripts/quit-times.sh [BIN] [RUNS_PER_DELAY]      (BIN: build/default/bin, RUNS: 2)
#
# Each run starts BIN/KV310 on the simulated USB board under a private Xvfb, with its own data
# folders and registry, waits until the scope has taken three records, pulls the board (the file
# named by "SimulatedUsbPullFile" appears), and sends SIGTERM 0.2, 0.5, 0.8, 1.1 or 1.5 s later, while
# the link still waits for the board, or 3 or 5 s later, when the program has taken it for gone.
# It prints each run's exit code and the milliseconds from SIGTERM to exit, then min / median /
# max of them.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/default/bin}")
runs=${2:-2}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export KV_NO_LIBUSB=1
unset KV_REGISTRY_MACHINE KV_REGISTRY_USER
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1

"$bin/kv-reg" import --missing-only "$bin/../kv310.reg" || exit 1
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\KELO\\Kv310]\n"DLL name"="ZLINKUSB.dll"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KV310Platform]\n"SimulatedRequestLog"="%s/requests.log"\n"SimulatedUsbPullFile"="%s/pulled"\n' \
  "$work" "$work" >"$work/usb.reg"
"$bin/kv-reg" import "$work/usb.reg" || exit 1

times=()
for delay in 0.2 0.5 0.8 1.1 1.5 3 5; do
  for _ in $(seq 1 "$runs"); do
    rm -f "$work/requests.log" "$work/pulled" "$work/shot.png"
    DISPLAY=$display KV_SCREENSHOT=$work/shot.png "$bin/KV310" >"$work/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do [ -s "$work/shot.png" ] && break; sleep 0.1; done
    # Three oscilloscope records (requests 11) answered: the scope runs.
    for _ in $(seq 1 100); do
      [ "$(grep -c '^[0-9]* 11 ' "$work/requests.log" 2>/dev/null)" -ge 3 ] && break
      sleep 0.1
    done
    touch "$work/pulled"
    sleep "$delay"
    t0=$(date +%s%N)
    kill -TERM "$pid"
    wait "$pid"
    code=$?
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    times+=("$ms")
    echo "SIGTERM $delay s after the pull: exit $code, $ms ms"
  done
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {
  m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
  printf "min %d ms, median %d ms, max %d ms over %d runs\n", a[1], m, a[NR], NR }'
