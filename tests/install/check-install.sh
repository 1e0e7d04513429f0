#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks that exactly the program's files arrive, each
# in its place and usable: the program answers --version, the desktop entry and the manual page
# read cleanly, the user unit starts the installed program, the icons have their sizes.
#
#   check-install.sh <build dir> <app id> <PNG icons ON|OFF> <configured bin dir> <icon sizes>
set -euo pipefail
build=$1 app_id=$2 png=$3 bindir=$4 sizes=${5//;/ }

prefix=$(mktemp -d /tmp/sashwright-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/sashwright
  lib/systemd/user/sashwright.service
  "share/applications/$app_id.desktop"
  "share/icons/hicolor/scalable/apps/$app_id.svg"
  share/man/man1/sashwright.1.gz
  share/doc/sashwright/copyright
  share/doc/sashwright/changelog.gz
)
if [[ $png == ON ]]; then
  for size in $sizes; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
  done
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

installed=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [[ $installed != "$wanted" ]]; then
  fail "the installed files differ from the expected ones (< expected, > installed):"
  diff <(echo "$wanted") <(echo "$installed") >&2 || true
fi
echo "installed into $prefix:"
echo "$installed" | sed 's/^/  /'

# The program, without any display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/sashwright" --version) ||
  fail "the installed program did not answer --version"
[[ $version =~ ^sashwright\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version said: $version"

# Asked only whether it may tile, it answers "no" where there is no display.
status=0
env -u DISPLAY "$prefix/bin/sashwright" --check-trust || status=$?
((status == 1)) || fail "the installed program's trust check answered $status without a display"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "the desktop entry is not valid"
fi
grep -qx "Icon=$app_id" "$prefix/share/applications/$app_id.desktop" || fail "the desktop entry names another icon"

warnings=$(zcat "$prefix/share/man/man1/sashwright.1.gz" | MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null || true)
[[ -z $warnings ]] || fail "the manual page has warnings: $warnings"
zcat "$prefix/share/man/man1/sashwright.1.gz" | grep -q '^\.SH "WINDOW MANAGER NOTES"' || fail "the manual page lacks its sections"

unit="$prefix/lib/systemd/user/sashwright.service"
grep -qx "ExecStart=$bindir/sashwright" "$unit" || fail "the unit does not start $bindir/sashwright"
grep -qx "Restart=on-failure" "$unit" || fail "the unit does not restart on failure"
grep -qx "WantedBy=graphical-session.target" "$unit" || fail "the unit is not part of the graphical session"

if command -v rsvg-convert >/dev/null; then
  rsvg-convert -w 64 -h 64 "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" -o "$prefix/svg.png" ||
    fail "the scalable icon does not render"
  rm -f "$prefix/svg.png"
fi
if [[ $png == ON ]] && command -v identify >/dev/null; then
  for size in $sizes; do
    file="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [[ $(identify -format '%wx%h' "$file" 2>/dev/null) == "${size}x${size}" ]] || fail "$file is not ${size}x${size}"
  done
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install: every file in its place"
