#!/usr/bin/env bash
# The program's idle cost on a private Xvfb display with openbox (run by hand, never by ctest):
# the CPU time sashwright and the children it waited for (the trust check every two seconds)
# use while four tiled windows rest, from /proc/<pid>/stat utime + stime + cutime + cstime.
#
# Two variants side by side, alternating, each round on a fresh display:
#   copy      - the trust check starts a copy of the program (no sashwright-trust-check beside it)
#   companion - the trust check starts sashwright-trust-check
#
# Usage: bench/x11-idle.sh [seconds per run (60)] [rounds (3)]
# Environment: SASHWRIGHT_BUILD (default build/dev; built with the dev preset when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
rounds=${2:-3}
build=${SASHWRIGHT_BUILD:-build/dev}
program=$build/SashwrightApp/sashwright
companion=$build/SashwrightApp/sashwright-trust-check

for tool in Xvfb openbox c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "x11-idle: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if [[ ! -x $program || ! -x $companion ]]; then
  echo "x11-idle: building sashwright in $build"
  cmake --preset dev >/dev/null
  cmake --build "$build" --target sashwright sashwright-trust-check -j 4 >/dev/null
fi

work=$(mktemp -d /tmp/sashwright-idle-XXXXXX)
pids=()
stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

probe=$work/placement-probe
# shellcheck disable=SC2046 # pkg-config prints separate flags
c++ -std=c++20 -O2 -o "$probe" bench/x11/PlacementProbe.cpp $(pkg-config --cflags --libs xcb xcb-icccm)

# Each variant runs from a directory of its own: the program looks for the check beside itself.
mkdir -p "$work/copy" "$work/companion"
cp "$program" "$work/copy/sashwright"
cp "$program" "$companion" "$work/companion/"

wait_for() { # seconds command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
wm_named() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run: prints the percentage of one core the program and its children used, then that of the
# children alone.
run() {
  local variant=$1 home=$work/home-$1-$2
  mkdir -p "$home/.config" "$home/runtime"
  chmod 700 "$home/runtime"
  mkfifo "$home/display"
  Xvfb -screen 0 1600x1000x24 -nolisten tcp -noreset -displayfd 3 3>"$home/display" 2>/dev/null &
  pids+=($!)
  local number
  read -r -t 10 number <"$home/display" || { echo "x11-idle: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$number HOME=$home XDG_CONFIG_HOME=$home/.config XDG_STATE_HOME=$home/.local/state
  export XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime
  export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >/dev/null 2>&1 &
  pids+=($!)
  wait_for 10 wm_named || { echo "x11-idle: openbox did not start" >&2; exit 1; }
  "$work/$variant/sashwright" 2>"$home/sashwright.log" &
  local pid=$!
  pids+=("$pid")
  wait_for 15 grep -q 'start: trusted=true' "$home/sashwright.log" ||
    { echo "x11-idle: sashwright did not start" >&2; cat "$home/sashwright.log" >&2; exit 1; }
  "$probe" hold 4 "$home/ready" &
  pids+=($!)
  wait_for 30 test -e "$home/ready" || { echo "x11-idle: the windows did not rest" >&2; exit 1; }
  sleep 2 # let the placement's checks finish
  ticks() { awk '{ print $14 + $15 + $16 + $17, $16 + $17 }' "/proc/$pid/stat"; }
  local before after
  before=$(ticks)
  sleep "$seconds"
  after=$(ticks)
  stop_all
  awk -v b="$before" -v a="$after" -v hz="$(getconf CLK_TCK)" -v t="$seconds" 'BEGIN {
    split(b, x, " "); split(a, y, " ")
    printf "%.3f %.3f\n", 100 * (y[1] - x[1]) / hz / t, 100 * (y[2] - x[2]) / hz / t }'
}

: >"$work/copy.samples"
: >"$work/companion.samples"
for ((round = 1; round <= rounds; round++)); do
  for variant in copy companion; do
    echo "x11-idle: round $round, $variant, ${seconds}s" >&2
    run "$variant" "$round" >>"$work/$variant.samples"
  done
done

column() { awk -v c="$1" '{ print $c }' "$2"; }
copy=$(column 1 "$work/copy.samples" | median)
companion_median=$(column 1 "$work/companion.samples" | median)
printf '%-40s %8s %10s   %s\n' "idle CPU, % of one core" "median" "children" "samples (program + children)"
printf '%-40s %8s %10s   %s\n' "trust check as a copy of the program" "$copy" \
  "$(column 2 "$work/copy.samples" | median)" "$(column 1 "$work/copy.samples" | tr '\n' ' ')"
printf '%-40s %8s %10s   %s\n' "trust check as sashwright-trust-check" "$companion_median" \
  "$(column 2 "$work/companion.samples" | median)" "$(column 1 "$work/companion.samples" | tr '\n' ' ')"
awk -v a="$copy" -v b="$companion_median" 'BEGIN { if (b > 0) printf "%-40s %8.1f\n", "ratio of medians (copy / companion)", a / b }'
