#!/usr/bin/env bash
# Times the program on a simulated board whose firmware hangs busy, over the serial and the USB link:
#
#     scripts/busy-board-times.sh [BIN] [RUNS]      (BIN: build/default/bin, RUNS: 3)
#
# Each run is one pass of the quit and voltmeter tests of app_busy_board_tests of this tree's default build,
# started with KV_BIN_DIR=BIN so that it drives BIN/KV310 (and BIN's simulated board) under private
# Xvfb servers and folders. Per link it starts the program, lets the scope take three records, and
#   - stops the scope, hangs the board, and quits (SIGTERM, or the window's close answered Yes):
#     the milliseconds from the quit to the exit, with the exit code (a program still running 30 s
#     after the quit is reported as 30000 ms and "timeout", then killed);
#   - hangs the board (scope stopped or running) and clicks the voltmeter tab: the longest time
#     after the click that the window did not answer a message sent to it (probes of one second,
#     50 ms apart; -1: it never answered), and the longest in the 12 s after its first silence (the
#     pane's first attempt on the hung board, over by the first answer 8 s after the click), then
#     the quit's time as above.
# and, with the engine tester attached (app_et_busy_board_tests), hangs the board under the
# Advance Meter and the Voltage/Current page: the same two silences.
# It prints every figure, then min / median / max of each kind over the runs. The test's own
# verdicts are printed too; a build without the mends fails them.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/default/bin}")
runs=${2:-3}
tests=$(realpath build/default/bin/tests/app_busy_board_tests)
et_tests=$(realpath build/default/bin/tests/app_et_busy_board_tests)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$tests" ] && [ -x "$et_tests" ] || {
  echo "build the tests first (cmake --build --preset default --target app_busy_board_tests app_et_busy_board_tests)"
  exit 1
}

for run in $(seq 1 "$runs"); do
  folder=$work/run$run
  mkdir -p "$folder/home" "$folder/run" "$folder/data" "$folder/config"
  chmod 700 "$folder/run"
  for pass in 1 2; do
    if [ $pass = 1 ]; then cmd=("$tests" '--gtest_filter=*Quit*:*Voltmeter*'); else cmd=("$et_tests"); fi
    (cd "$folder" && env -u KV_REGISTRY_MACHINE -u KV_REGISTRY_USER HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" \
      XDG_DATA_HOME="$folder/data" XDG_CONFIG_HOME="$folder/config" KV_BIN_DIR="$bin" KV_NO_LIBUSB=1 \
      KV_ARTIFACT_DIR="$folder" KV_BUSY_TIMES_FILE="$work/times.txt" "${cmd[@]}" >>"$folder/out.txt" 2>&1)
  done
  echo "run $run: $(grep -cE '^\[       OK \]' "$folder/out.txt") passed, $(grep -cE '^\[  FAILED  \] .*\(' "$folder/out.txt") failed"
done

echo
cat "$work/times.txt"
echo
# One kind per case and figure: "stopped / serial, SIGTERM / quit_ms", ...
awk -F'\t' '{
  split($3, kv, "="); key = $1 " / " $2 " / " kv[1]; values[key] = values[key] " " kv[2]
} END { for (k in values) print k "\t" values[k] }' "$work/times.txt" | sort | while IFS=$'\t' read -r kind values; do
  printf '%s\n' $values | sort -n | awk -v kind="$kind" '{a[NR]=$1} END {
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf "%-55s min %6d ms, median %6d ms, max %6d ms over %d runs\n", kind, a[1], m, a[NR], NR }'
done
