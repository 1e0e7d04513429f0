#!/usr/bin/env bash
# The program's idle cost on a private Xvfb display with openbox (run by hand, never by ctest):
# the CPU time sashwright and the children it waited for use while four tiled windows rest, from
# /proc/<pid>/stat utime + stime + cutime + cstime, as % of one core: its threads count, and so
# does any child it started and waited for.
#
# Each program given runs in turn, alternating, each round on a fresh display; with two, the
# ratio of their medians follows (the first over the second). To compare with an earlier
# version, build it elsewhere and name both executables.
#
# Usage: bench/x11-idle.sh [--seconds N (60)] [--rounds N (3)] [program ...]
# The default program is $SASHWRIGHT_BUILD/SashwrightApp/sashwright (build/dev; built with the dev
# preset when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
rounds=3
programs=()
while (($#)); do
  case $1 in
  --seconds | --rounds)
    [[ ${2-} =~ ^[1-9][0-9]*$ ]] || { echo "x11-idle: $1 needs a positive number" >&2; exit 2; }
    if [[ $1 == --seconds ]]; then seconds=$2; else rounds=$2; fi
    shift 2 ;;
  -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) programs+=("$(realpath -e "$1")") || { echo "x11-idle: no program at $1" >&2; exit 2; }; shift ;;
  esac
done

for tool in Xvfb openbox xprop c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "x11-idle: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if ((${#programs[@]} == 0)); then
  build=${SASHWRIGHT_BUILD:-build/dev}
  if [[ ! -x $build/SashwrightApp/sashwright ]]; then
    echo "x11-idle: building sashwright in $build"
    cmake --preset dev >/dev/null
    cmake --build "$build" --target sashwright -j 4 >/dev/null
  fi
  programs=("$(realpath "$build/SashwrightApp/sashwright")")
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
c++ -std=c++20 -O2 -I. -o "$probe" bench/x11/PlacementProbe.cpp $(pkg-config --cflags --libs xcb xcb-icccm xcb-randr)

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

# One run of program $1 (round $2): prints the percentage of one core the program and its children
# used, then that of the children alone.
run() {
  local program=$1 home=$work/home-$3-$2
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
  "$program" 2>"$home/sashwright.log" &
  local pid=$!
  pids+=("$pid")
  wait_for 15 grep -q 'start: trusted=true' "$home/sashwright.log" ||
    { echo "x11-idle: sashwright did not start" >&2; cat "$home/sashwright.log" >&2; exit 1; }
  "$probe" hold 4 "$home/ready" &
  pids+=($!)
  wait_for 30 test -e "$home/ready" || { echo "x11-idle: the windows did not rest" >&2; exit 1; }
  sleep 2 # let the placement's checks finish
  ticks() { sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 + $14 + $15, $14 + $15 }'; }
  local before after
  before=$(ticks)
  sleep "$seconds"
  after=$(ticks)
  stop_all
  awk -v b="$before" -v a="$after" -v hz="$(getconf CLK_TCK)" -v t="$seconds" 'BEGIN {
    split(b, x, " "); split(a, y, " ")
    printf "%.3f %.3f\n", 100 * (y[1] - x[1]) / hz / t, 100 * (y[2] - x[2]) / hz / t }'
}

for ((round = 1; round <= rounds; round++)); do
  for index in "${!programs[@]}"; do
    echo "x11-idle: round $round, ${programs[index]}, ${seconds}s" >&2
    run "${programs[index]}" "$round" "$index" >>"$work/$index.samples"
  done
done

column() { awk -v c="$1" '{ print $c }' "$2"; }
printf '%-8s %8s %10s   %-28s %s\n' "idle CPU" "median" "children" "samples (program + children)" "program"
medians=()
for index in "${!programs[@]}"; do
  samples=$work/$index.samples
  medians+=("$(column 1 "$samples" | median)")
  printf '%-8s %8s %10s   %-28s %s\n' "% core" "${medians[index]}" "$(column 2 "$samples" | median)" \
    "$(column 1 "$samples" | tr '\n' ' ')" "${programs[index]}"
done
if ((${#programs[@]} == 2)); then
  awk -v a="${medians[0]}" -v b="${medians[1]}" 'BEGIN { if (b > 0) printf "ratio of medians (first / second) %.2f\n", a / b }'
fi
