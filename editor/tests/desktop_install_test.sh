#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a file manager needs to open a .mid file
# in the editor: the desktop entry (valid, naming the MIDI type and the installed program), the
# icons, the MIDI file type, and the program folder complete behind the link in bin.
set -euo pipefail
build=$1
validate=${2:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/qv30.desktop
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$entry" ] || fail "no desktop entry"
if [ -n "$validate" ]; then "$validate" "$entry" || fail "desktop-file-validate refused the entry"; fi
grep -qx 'MimeType=audio/midi;audio/x-midi;' "$entry" || fail "entry does not name the MIDI type"
grep -qx "Exec=$prefix/bin/qv30 %f" "$entry" || fail "entry does not start the installed editor"
[ -f "$prefix/share/mime/packages/qv30.xml" ] || fail "no MIDI file type"
for size in 16 32 48 256; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/qv30.png" ] || fail "no ${size} px icon"
done
program=$(readlink -f "$prefix/bin/qv30")
folder=$(dirname "$program")
[ -x "$program" ] || fail "bin/qv30 does not lead to the editor"
for f in qv21seq Conv38.so Conv60.so STYLES/STYLES.DAT gm.prg gm.ctl gmnotes.drm help/index.html; do
  [ -e "$folder/$f" ] || fail "program folder lacks $f"
done
for tool in bench_transform qv_make_icons stylec qvsmf qvsmf-transform; do
  [ ! -e "$folder/$tool" ] || fail "the developer tool $tool was installed"
done
echo "installed layout complete"
