#!/usr/bin/env bash
# Whole-program measurements of sashwright on a private Xvfb display, run by hand (never by
# ctest). The screen is 3200×1000, split into two 1600×1000 monitors with `xrandr --setmonitor`.
#
# Times come from an independent listener client (bench/x11/PlacementProbe.cpp): every frame
# change is dated by the structure event that reports it, as the event is read, never by when a
# query was sent. The listener sends no request while windows are placed, so a window manager
# that grabs the server while it manages a window (i3) is measured the same way as one that does
# not.
#
#   placement  map → final tile: from a window's map request to the first moment the listener
#              sees it mapped at the outer frame it finally rests in (no change for 500 ms).
#              Four tilers side by side on the same display: openbox alone (no tiler: the time
#              until openbox has placed it), sashwright beside openbox, i3, and the minimal tiler
#              beside openbox (bench/x11/MinimalTiler.cpp: one frame request per new window as soon
#              as openbox lists it, nothing else; what any tiler beside openbox pays at least). Windows open one
#              at a time in rounds of four, so each joins a monitor holding 0-3 others; each
#              tiler first gets one round that is not recorded. The frame includes the window's
#              own geometry inside it, so a frame moved but not yet resized is not final. "came
#              back" counts windows that left their final frame after reaching it and returned.
#   requests   sashwright beside openbox once more, under xtrace, opening windows the same way:
#              per new window, the synchronous round trips and requests from the window manager
#              listing the client to the program's frame write to that window, and to its last
#              frame write (a neighbour's re-flow included), and the frame writes.
#   burst      windows spread over both monitors and mapped at once: the time from their map
#              requests to the last frame change, for openbox alone, sashwright beside openbox (a
#              fresh program each run) and the minimal tiler beside openbox, in turn, median of
#              the runs. Settled
#              means no frame change for 3 s, longer than the program's 2 s repair interval;
#              those 3 s are not part of the time. Also sashwright's frame writes per window (its
#              "placed" and "re-applying" log lines, counted before the windows close; it is
#              stopped first) and whether it learned any size limit.
#   idle       CPU time of sashwright, its threads and all its descendants (children count once
#              they are waited for: cutime/cstime) over a quiet period with four tiled
#              windows, as % of one core; beside it Xvfb, openbox and the probe; and sashwright's
#              resident memory.
#
# Environment: SASHWRIGHT_BUILD (default build/dev; built with the dev preset when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
usage: bench/x11-placement.sh [options]
  --windows N   windows per tiler for map → final tile (20); 0 skips it
  --trace N     windows opened under xtrace to count requests (8); 0 skips it
  --burst N     windows in a burst (150); 0 skips the burst
  --runs N      burst runs per tiler (3)
  --idle S      idle seconds with four tiled windows (60); 0 skips it
  --keep        keep the working directory (logs, samples, xtrace log) and print its name
  -h, --help    this text
The default run takes about five minutes.
EOF
}

windows=20
traced=8
burst=150
runs=3
idle_seconds=60
keep=no
number() { [[ ${2-} =~ ^[0-9]+$ ]] || { echo "x11-placement: $1 needs a number" >&2; usage >&2; exit 2; }; }
while (($#)); do
  case $1 in
  --windows) number "$1" "${2-}"; windows=$2; shift 2 ;;
  --trace) number "$1" "${2-}"; traced=$2; shift 2 ;;
  --burst) number "$1" "${2-}"; burst=$2; shift 2 ;;
  --runs) number "$1" "${2-}"; runs=$2; shift 2 ;;
  --idle) number "$1" "${2-}"; idle_seconds=$2; shift 2 ;;
  --keep) keep=yes; shift ;;
  -h | --help) usage; exit 0 ;;
  *) echo "x11-placement: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
((runs > 0)) || runs=1

build=${SASHWRIGHT_BUILD:-build/dev}
program=$(realpath -m "$build/SashwrightApp/sashwright")

tools=(Xvfb xrandr xprop openbox c++ pkg-config)
((windows == 0)) || tools+=(i3)
((traced == 0)) || tools+=(xtrace)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "x11-placement: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if [[ ! -x $program ]]; then
  echo "x11-placement: building sashwright in $build"
  cmake --preset dev >/dev/null
  cmake --build "$build" --target sashwright -j 4 >/dev/null
fi

work=$(mktemp -d /tmp/sashwright-placement-XXXXXX)
declare -A running=() # pid -> what, for the processes this script started and has not stopped
cleanup() {
  local pid
  for pid in "${!running[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${!running[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [[ $keep == yes ]]; then
    echo "x11-placement: kept $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

probe=$work/placement-probe
# shellcheck disable=SC2046 # pkg-config prints separate flags
c++ -std=c++20 -O2 -I. -o "$probe" bench/x11/PlacementProbe.cpp $(pkg-config --cflags --libs xcb xcb-icccm xcb-randr)
minimal=$work/minimal-tiler
# shellcheck disable=SC2046 # pkg-config prints separate flags
c++ -std=c++20 -O2 -I. -o "$minimal" bench/x11/MinimalTiler.cpp $(pkg-config --cflags --libs xcb xcb-randr)

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_STATE_HOME=$HOME/.local/state
export XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

say() { echo "x11-placement: [${SECONDS}s] $*" >&2; }
fail() { say "$*"; exit 1; }

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

# Stops a process this script started and waits for it.
stop() {
  local pid
  for pid in "$@"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset "running[$pid]"
  done
}

# ---- the display ----------------------------------------------------------------------------
mkfifo "$work/display"
Xvfb -screen 0 3200x1000x24 -nolisten tcp -noreset -displayfd 3 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
running[$xvfb_pid]=Xvfb
read -r -t 10 display_number <"$work/display" || fail "Xvfb did not start"
export DISPLAY=:$display_number
# Naming the screen's output replaces its automatic monitor instead of adding a third. A fresh
# server sometimes drops the first split, so it is repeated until two monitors are listed.
split_monitors() {
  xrandr --setmonitor left 1600/423x1000/265+0+0 screen >/dev/null 2>&1 &&
    xrandr --setmonitor right 1600/423x1000/265+1600+0 none >/dev/null 2>&1 &&
    [[ $(xrandr --listmonitors 2>/dev/null | awk 'NR == 1 { print $2 }') == 2 ]]
}
wait_for split_monitors 10 || fail "xrandr --setmonitor did not make two monitors"

# A window manager runs while the check window the root names also names itself (the root's
# property outlives a window manager that ends).
wm_named() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
  [[ -n $id ]] && xprop -id "$id" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $id"
}

start_openbox() {
  mkdir -p "$HOME/.config/openbox"
  cp /etc/xdg/openbox/rc.xml "$HOME/.config/openbox/rc.xml"
  openbox --sm-disable --config-file "$HOME/.config/openbox/rc.xml" >>"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  running[$openbox_pid]=openbox
  wait_for wm_named 10 || fail "openbox did not start"
}

start_i3() {
  cat >"$work/i3.config" <<'EOF'
# i3 config file (v4)
font pango:DejaVu Sans Mono 8
focus_follows_mouse no
EOF
  i3 -c "$work/i3.config" >"$work/i3.log" 2>&1 &
  i3_pid=$!
  running[$i3_pid]=i3
  wait_for wm_named 10 || { cat "$work/i3.log" >&2; fail "i3 did not start"; }
}

stop_window_manager() {
  stop "$1"
  wait_for '! wm_named' 10 || true
}

# Starts sashwright with a home of its own, so nothing learned in one run carries into the next.
# $1 names the run; with a second argument "traced" it runs under xtrace.
start_program() {
  local name=$1 home=$work/$1
  mkdir -p "$home/.config" "$home/.local/state" "$home/runtime"
  chmod 700 "$home/runtime"
  program_log=$work/$name.log
  program_state=$home/.local/state
  local environment=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$program_state"
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime")
  if [[ ${2-} == traced ]]; then
    local fake
    for fake in $(seq 90 199); do
      [[ -e /tmp/.X11-unix/X$fake || -e /tmp/.X$fake-lock ]] || break
    done
    env "${environment[@]}" xtrace -n -d "$DISPLAY" -D ":$fake" --monotonic-timestamps -b -o "$work/xtrace.log" \
      -- "$program" 2>"$program_log" &
    xtrace_pid=$!
    running[$xtrace_pid]=xtrace
  else
    env "${environment[@]}" "$program" 2>"$program_log" &
    program_pid=$!
    running[$program_pid]=sashwright
  fi
  wait_for "grep -q 'start: trusted=true' '$program_log' 2>/dev/null" 15 || { cat "$program_log" >&2; fail "sashwright did not start"; }
  if [[ ${2-} == traced ]]; then
    program_pid=$(ps -o pid= --ppid "$xtrace_pid" | head -1 | tr -d ' ')
    running[$program_pid]=sashwright
  fi
}

start_minimal() {
  "$minimal" &
  minimal_pid=$!
  running[$minimal_pid]=minimal-tiler
}

stop_program() {
  if [[ -n ${xtrace_pid-} ]]; then
    stop "$program_pid"
    # xtrace ends once its program and every connection through it are gone.
    local deadline=$((SECONDS + 10))
    while kill -0 "$xtrace_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
    stop "$xtrace_pid"
    xtrace_pid=
  else
    stop "$program_pid"
  fi
}

# ---- what the program's log tells ------------------------------------------------------------
# Frames the program wrote: the first number of every "placed N of M" line (frames already in
# place are not written) plus every "re-applying N" line.
frames_written() {
  awk '{ for (i = 1; i < NF; ++i) if (($i == "placed" && $(i + 2) == "of") || $i == "re-applying") n += $(i + 1) }
       END { print n + 0 }' "$1"
}
log_lines() { grep -c -e "$2" "$1" || true; }
learned() {
  local limits file=$2/Strakel/minimum-sizes.json stored=no
  limits=$(grep -c -e 'minimum for its app is now' -e 'maximum for its app is now' "$1" || true)
  if [[ -s $file && $(tr -d ' \t\r\n' <"$file") != '{}' ]]; then stored=yes; fi
  echo "$limits lines, file $stored"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
p90() { sort -n | awk '{ v[NR] = $1 } END { i = int(NR * 0.9 + 0.999); if (NR == 0) print "n/a"; else print v[i < 1 ? 1 : i] }'; }
range() { sort -n | awk 'NR == 1 { low = $1 } { high = $1 } END { print NR ? low "-" high : "n/a" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "n/a" }'; }
column() { awk -v c="$1" '{ print $c }' "$2"; }

# Opens the placement windows; the samples go to $1.samples (number, final ms, rested ms).
place() {
  "$probe" place 4 4 500 >/dev/null 2>&1 || true # the unrecorded round
  "$probe" place "$windows" 4 500 >"$work/$1.samples" || say "$1: some windows did not come to rest"
}

# ---- placement: i3, openbox alone, sashwright beside openbox ----------------------------------
if ((windows > 0)); then
  say "map to final tile, $windows windows each: i3"
  start_i3
  place i3
  stop_window_manager "$i3_pid"

  start_openbox
  say "map to final tile: openbox alone"
  place openbox
  say "map to final tile: sashwright beside openbox"
  start_program placement
  place sashwright
  stop_program
  placement_learned=$(learned "$program_log" "$program_state")
  say "map to final tile: the minimal tiler beside openbox"
  start_minimal
  place minimal
  stop "$minimal_pid"
else
  start_openbox
fi

# ---- requests per new window, under xtrace ---------------------------------------------------
if ((traced > 0)); then
  say "requests per new window under xtrace: $traced windows"
  start_program traced traced
  "$probe" place 4 4 500 >/dev/null 2>&1 || true
  "$probe" place "$traced" 4 500 "$work/marks" >/dev/null || say "traced: some windows did not come to rest"
  stop_program
  awk -f bench/x11/trace-counts.awk "$work/marks" "$work/xtrace.log" "$work/xtrace.log" >"$work/traced.counts"
fi

# ---- burst -----------------------------------------------------------------------------------
# Maps a burst with whatever manages the display now; the report goes to $1. The windows stay
# until the probe is stopped, so a tiler can be stopped before it sees them close.
start_burst() {
  "$probe" burst "$burst" 3000 120 >"$1" &
  burst_pid=$!
  running[$burst_pid]=probe
  wait_for "grep -q '^rested ' '$1' 2>/dev/null" 180 || fail "the burst did not report"
}
end_burst() {
  stop "$burst_pid"
  wait_for "! xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 0x" 30 || say "openbox still lists windows"
}
settled() { awk '$1 == "settled-ms" { print $2 } $1 == "rested" && $2 != "yes" { print "(not settled)" >"/dev/stderr" }' "$1"; }
if ((burst > 0)); then
  : >"$work/burst-openbox" && : >"$work/burst-sashwright" && : >"$work/burst-minimal"
  for ((run = 1; run <= runs; ++run)); do
    say "burst of $burst windows, run $run of $runs: openbox alone"
    start_burst "$work/burst-openbox-$run"
    end_burst
    settled "$work/burst-openbox-$run" >>"$work/burst-openbox"
    say "burst of $burst windows, run $run of $runs: sashwright beside openbox"
    start_program "burst-$run"
    start_burst "$work/burst-sashwright-$run"
    burst_frames[run]=$(frames_written "$program_log")
    burst_learned[run]=$(learned "$program_log" "$program_state")
    burst_still[run]=$(log_lines "$program_log" 'did not move')
    burst_unseen[run]=$(awk -v n="$burst" '$1 == "viewable" { print n - $2 }' "$work/burst-sashwright-$run")
    burst_frames_in_use[run]=$(awk '$1 == "distinct-frames" { print $2 }' "$work/burst-sashwright-$run")
    stop_program
    end_burst
    settled "$work/burst-sashwright-$run" >>"$work/burst-sashwright"
    say "burst of $burst windows, run $run of $runs: the minimal tiler beside openbox"
    start_minimal
    start_burst "$work/burst-minimal-$run"
    stop "$minimal_pid"
    end_burst
    settled "$work/burst-minimal-$run" >>"$work/burst-minimal"
  done
fi

# ---- idle ------------------------------------------------------------------------------------
# Clock ticks of a process and its descendants, with the children they have waited for.
tree_ticks() {
  local pid=$1 total child
  total=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $12 + $13 + $14 + $15 }' || true)
  total=${total:-0}
  for child in $(ps -o pid= --ppid "$pid" 2>/dev/null || true); do
    total=$((total + $(tree_ticks "$child")))
  done
  echo "$total"
}
if ((idle_seconds > 0)); then
  say "idle for ${idle_seconds}s with four tiled windows"
  start_program idle
  "$probe" hold 4 "$work/ready" &
  hold_pid=$!
  running[$hold_pid]=probe
  wait_for "[[ -e '$work/ready' ]]" 30 || fail "the held windows did not rest"
  others() { echo $(($(tree_ticks "$xvfb_pid") + $(tree_ticks "$openbox_pid") + $(tree_ticks "$hold_pid"))); }
  writes_before=$(frames_written "$program_log")
  before=$(tree_ticks "$program_pid")
  others_before=$(others)
  sleep "$idle_seconds"
  after=$(tree_ticks "$program_pid")
  others_after=$(others)
  idle_writes=$(($(frames_written "$program_log") - writes_before))
  rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")
  stop "$hold_pid"
  stop_program
fi
stop_window_manager "$openbox_pid"

# ---- report ----------------------------------------------------------------------------------
echo
declare -A medians=()
if ((windows > 0)); then
  printf '%-46s %8s %8s %8s %10s\n' "map to final tile (ms)" median p90 samples "came back"
  for tiler in openbox sashwright i3 minimal; do
    case $tiler in
    openbox) label="openbox alone (no tiler)" ;;
    sashwright) label="sashwright beside openbox" ;;
    i3) label="i3 (places windows itself)" ;;
    minimal) label="minimal tiler beside openbox" ;;
    esac
    samples=$work/$tiler.samples
    medians[$tiler]=$(column 2 "$samples" | median)
    printf '%-46s %8s %8s %8s %10s\n' "$label" "${medians[$tiler]}" "$(column 2 "$samples" | p90)" \
      "$(wc -l <"$samples")" "$(awk '$3 > $2 { ++n } END { print n + 0 }' "$samples")"
  done
  printf '%-46s %8s\n' "ratio of medians (sashwright / i3)" "$(ratio "${medians[sashwright]}" "${medians[i3]}")"
  printf '%-46s %8s\n' "ratio of medians (sashwright / openbox alone)" \
    "$(ratio "${medians[sashwright]}" "${medians[openbox]}")"
  printf '%-46s %8s\n' "ratio of medians (sashwright / minimal tiler)" \
    "$(ratio "${medians[sashwright]}" "${medians[minimal]}")"
  for tiler in openbox sashwright i3 minimal; do
    printf '  %-12s in opening order: %s\n' "$tiler" "$(column 2 "$work/$tiler.samples" | tr '\n' ' ')"
  done
  printf '%-46s %s\n' "sashwright learned size limits" "$placement_learned"
  echo
fi

if ((traced > 0)); then
  counts=$work/traced.counts
  printf '%-52s %8s %8s\n' "sashwright per new window, under xtrace ($(wc -l <"$counts") windows)" median range
  row() { printf '%-52s %8s %8s\n' "$1" "$(column "$2" "$counts" | median)" "$(column "$2" "$counts" | range)"; }
  row "synchronous round trips, client listed -> its frame write" 8
  row "requests, client listed -> its frame write" 9
  row "synchronous round trips, client listed -> last write" 2
  row "requests, client listed -> last write" 3
  row "frame write requests to the new window" 4
  row "frame write requests to any window" 5
  row "round trips, client listed -> next window" 6
  row "requests, client listed -> next window" 7
  echo
fi

if ((burst > 0)); then
  printf '%-46s %s\n' "burst of $burst windows over $(awk '$1 == "monitors" { print $2 }' "$work/burst-openbox-1") monitors" \
    "settled after the last open (ms), per run and median"
  o_median=$(median <"$work/burst-openbox")
  s_median=$(median <"$work/burst-sashwright")
  printf '%-46s %s   median %s\n' "openbox alone" "$(tr '\n' ' ' <"$work/burst-openbox")" "$o_median"
  printf '%-46s %s   median %s\n' "sashwright beside openbox" "$(tr '\n' ' ' <"$work/burst-sashwright")" "$s_median"
  m_median=$(median <"$work/burst-minimal")
  printf '%-46s %s   median %s\n' "minimal tiler beside openbox" "$(tr '\n' ' ' <"$work/burst-minimal")" "$m_median"
  printf '%-46s %s\n' "ratio of medians (sashwright / openbox alone)" "$(ratio "$s_median" "$o_median")"
  printf '%-46s %s\n' "ratio of medians (minimal tiler / openbox alone)" "$(ratio "$m_median" "$o_median")"
  printf '%-46s %s\n' "ratio of medians (sashwright / minimal tiler)" "$(ratio "$s_median" "$m_median")"
  echo "  (every window tiled: no more distinct final frames than tiles, four per monitor in the default layout)"
  for ((run = 1; run <= runs; ++run)); do
    printf '  run %d: sashwright wrote %s frames (%s per window); learned %s; %s "did not move"; %s windows not shown;' \
      "$run" "${burst_frames[run]}" "$(awk -v f="${burst_frames[run]}" -v n="$burst" 'BEGIN { printf "%.2f", f / n }')" \
      "${burst_learned[run]}" "${burst_still[run]}" "${burst_unseen[run]}"
    printf ' %s distinct final frames\n' "${burst_frames_in_use[run]}"
  done
  echo
fi

if ((idle_seconds > 0)); then
  hz=$(getconf CLK_TCK)
  cpu() { awk -v d="$1" -v hz="$hz" -v t="$idle_seconds" 'BEGIN { printf "%.2f s (%.3f%% of one core)", d / hz, 100 * d / hz / t }'; }
  printf '%-46s %s\n' "idle ${idle_seconds}s, four tiled windows" ""
  printf '%-46s %s\n' "sashwright and its children, CPU" "$(cpu $((after - before)))"
  printf '%-46s %s\n' "Xvfb, openbox and the probe, CPU" "$(cpu $((others_after - others_before)))"
  printf '%-46s %s\n' "sashwright resident memory (VmRSS)" "$((rss_kb / 1024)) MiB ($rss_kb kB)"
  printf '%-46s %s\n' "sashwright frames written while idle" "$idle_writes"
fi
