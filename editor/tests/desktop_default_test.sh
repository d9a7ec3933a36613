#!/usr/bin/env bash
# scripts/install-desktop makes the editor the program for .mid files and reports what the desktop
# says afterwards: with another program set as the default it takes over; where a desktop's own
# list still names the other program, it says so and fails instead of claiming success.
# Usage: desktop_default_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
command -v xdg-mime >/dev/null || { echo "needs xdg-mime (xdg-utils)"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_CONFIG_DIRS=$home/etc XDG_DATA_DIRS=$home/usr/share XDG_CURRENT_DESKTOP=X-Test
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
cat >"$XDG_DATA_HOME/applications/other.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Other Player
Exec=/bin/true %f
MimeType=audio/midi;
ENTRY
printf '[Default Applications]\naudio/midi=other.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
[ "$(xdg-mime query default audio/midi)" = other.desktop ] || fail "the fixture's default is not in effect"

out=$(QV_INSTALL_BUILD=$build "$src/scripts/install-desktop" "$home/.local" 2>&1) || fail "install refused: $out"
[ "$(xdg-mime query default audio/midi)" = qv30.desktop ] || fail "the default is still $(xdg-mime query default audio/midi)"
grep -q '.mid files open in it' <<<"$out" || fail "no success reported: $out"

# The desktop's own list outranks the common one: the script must not claim the files open in it.
printf '[Default Applications]\naudio/midi=other.desktop\n' >"$XDG_CONFIG_HOME/x-test-mimeapps.list"
if out=$(QV_INSTALL_BUILD=$build "$src/scripts/install-desktop" "$home/.local" 2>&1); then
  fail "reported success while the desktop names other.desktop: $out"
fi
grep -q 'other.desktop' <<<"$out" || fail "the report does not name the program in effect: $out"
grep -q '.mid files open in it' <<<"$out" && fail "claimed success: $out"
echo "default program reported as the desktop has it"
