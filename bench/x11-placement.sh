#!/usr/bin/env bash
# Whole-program timing on a private Xvfb display (run by hand, never by ctest):
#
#   1. placement: the time from a window's map request to its final tile frame, for
#      `sashwright` beside openbox and, on the same display afterwards, for i3, which places
#      windows itself. The same probe client opens the windows in rounds of four (so each one
#      joins a display holding 0-3 others) and reports, per window, when its outer frame last
#      changed before resting for half a second.
#   2. idle cost: CPU time (utime + stime from /proc/<pid>/stat) that sashwright uses over a
#      quiet minute with four tiled windows, and its resident memory (VmRSS).
#
# Usage: bench/x11-placement.sh [windows per tiler (20)] [idle seconds (60)]
# Environment: SASHWRIGHT_BUILD (default build/dev; built with the dev preset when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

windows=${1:-20}
idle_seconds=${2:-60}
build=${SASHWRIGHT_BUILD:-build/dev}
program=$build/SashwrightApp/sashwright

for tool in Xvfb openbox i3 c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "x11-placement: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if [[ ! -x $program ]]; then
  echo "x11-placement: building sashwright in $build"
  cmake --preset dev >/dev/null
  cmake --build "$build" --target sashwright -j "$(nproc)" >/dev/null
fi

work=$(mktemp -d /tmp/sashwright-placement-XXXXXX)
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

probe=$work/placement-probe
# shellcheck disable=SC2046 # pkg-config prints separate flags
c++ -std=c++20 -O2 -o "$probe" bench/x11/PlacementProbe.cpp $(pkg-config --cflags --libs xcb xcb-icccm)

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_STATE_HOME=$HOME/.local/state
export XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

# Xvfb picks a free display number and writes it once it accepts connections.
mkfifo "$work/display"
Xvfb -screen 0 1600x1000x24 -nolisten tcp -noreset -displayfd 3 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
read -r -t 10 number <"$work/display" || { echo "x11-placement: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number

wm_named() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Runs the probe's placement rounds and prints the samples, one per line.
place() { "$probe" place "$windows" 4 500; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
p90() { sort -n | awk '{ v[NR] = $1 } END { i = int(NR * 0.9 + 0.999); if (i < 1) i = 1; print v[i] }'; }

# ---- sashwright beside openbox ------------------------------------------------------------
mkdir -p "$HOME/.config/openbox"
cp /etc/xdg/openbox/rc.xml "$HOME/.config/openbox/rc.xml"
openbox --sm-disable --config-file "$HOME/.config/openbox/rc.xml" >"$work/openbox.log" 2>&1 &
openbox_pid=$!
pids+=("$openbox_pid")
wait_for wm_named 10 || { echo "x11-placement: openbox did not start" >&2; exit 1; }

"$program" 2>"$work/sashwright.log" &
sashwright_pid=$!
pids+=("$sashwright_pid")
wait_for "grep -q 'start: trusted=true' '$work/sashwright.log'" 15 ||
  { echo "x11-placement: sashwright did not start:" >&2; cat "$work/sashwright.log" >&2; exit 1; }

echo "x11-placement: $windows windows with sashwright + openbox"
place >"$work/sashwright.samples"

echo "x11-placement: sashwright idle for ${idle_seconds}s with four tiled windows"
"$probe" hold 4 "$work/ready" &
hold_pid=$!
pids+=("$hold_pid")
wait_for "[[ -e '$work/ready' ]]" 30 || { echo "x11-placement: the held windows did not rest" >&2; exit 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$sashwright_pid/stat"; }
clock_ticks=$(getconf CLK_TCK)
writes() { grep -c -e 'placed ' -e 're-applying' "$work/sashwright.log" || true; }
before=$(ticks)
writes_before=$(writes)
sleep "$idle_seconds"
after=$(ticks)
idle_writes=$(($(writes) - writes_before))
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$sashwright_pid/status")
kill "$hold_pid" "$sashwright_pid" "$openbox_pid" 2>/dev/null || true
wait "$hold_pid" "$sashwright_pid" "$openbox_pid" 2>/dev/null || true
wait_for '! wm_named' 10 || true

# ---- i3 on the same display ---------------------------------------------------------------
cat >"$work/i3.config" <<'EOF'
# i3 config file (v4)
font pango:DejaVu Sans Mono 8
focus_follows_mouse no
EOF
i3 -c "$work/i3.config" >"$work/i3.log" 2>&1 &
pids+=($!)
wait_for wm_named 10 || { echo "x11-placement: i3 did not start" >&2; cat "$work/i3.log" >&2; exit 1; }
echo "x11-placement: $windows windows with i3"
place >"$work/i3.samples"

# ---- report -------------------------------------------------------------------------------
s_median=$(median <"$work/sashwright.samples")
i_median=$(median <"$work/i3.samples")
s_p90=$(p90 <"$work/sashwright.samples")
i_p90=$(p90 <"$work/i3.samples")
ratio=$(awk -v s="$s_median" -v i="$i_median" 'BEGIN { if (i > 0) printf "%.1f", s / i; else print "n/a" }')
cpu=$(awk -v d=$((after - before)) -v hz="$clock_ticks" -v t="$idle_seconds" \
  'BEGIN { printf "%.2f s (%.3f%% of one core)", d / hz, 100 * d / hz / t }')

echo
printf '%-38s %12s %12s %8s\n' "map to final tile frame (ms)" "median" "p90" "samples"
printf '%-38s %12s %12s %8s\n' "sashwright beside openbox" "$s_median" "$s_p90" "$(wc -l <"$work/sashwright.samples")"
printf '%-38s %12s %12s %8s\n' "i3 (places windows itself)" "$i_median" "$i_p90" "$(wc -l <"$work/i3.samples")"
printf '%-38s %12s\n' "ratio of medians (sashwright / i3)" "$ratio"
printf '%-38s %s\n' "sashwright samples, in opening order" "$(tr '\n' ' ' <"$work/sashwright.samples")"
printf '%-38s %s\n' "i3 samples, in opening order" "$(tr '\n' ' ' <"$work/i3.samples")"
echo
printf '%-38s %s\n' "sashwright idle CPU over ${idle_seconds}s" "$cpu"
printf '%-38s %s\n' "sashwright resident memory (VmRSS)" "$((rss_kb / 1024)) MiB ($rss_kb kB)"
printf '%-38s %s\n' "frame writes logged while idle" "$idle_writes"
