#!/usr/bin/env bash
# Installs a build into a temporary prefix, checks that the installed editor starts headless and
# finds a catalogue placed in its program folder, and builds the .tar.gz and .deb packages.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
progdir="$prefix/lib/fenwold-config-editor"
for f in bin/fenwold-config-editor bin/fenwold-cfg lib/fenwold-config-editor/fenwold-config-editor \
         share/applications/fenwold-config-editor.desktop \
         share/icons/hicolor/32x32/apps/fenwold-config-editor.png \
         share/icons/hicolor/256x256/apps/fenwold-config-editor.png; do
  [ -e "$prefix/$f" ] || { echo "install: missing $f"; exit 1; }
done

export XDG_CONFIG_HOME="$prefix/config"
export QT_QPA_PLATFORM=offscreen
"$prefix/bin/fenwold-cfg" make-demo "$prefix/demo" >/dev/null
cp "$prefix/demo/List.txt" "$progdir/List.txt"
"$prefix/bin/fenwold-cfg" set-gob "$prefix/demo/fenwold_pc.gob" >/dev/null
# The tool, too, finds the catalogue beside itself.
"$prefix/bin/fenwold-cfg" list | head -n 1 | grep -q . || { echo "install: tool lists nothing"; exit 1; }

# Smoke mode: the editor starts, reports what it loaded and quits instead of waiting for a user.
out=$(FENWOLD_SMOKE_TEST=1 timeout 60 "$prefix/bin/fenwold-config-editor" 2>&1) || {
  echo "install: the installed editor did not start: $out"; exit 1; }
echo "$out" | grep -q "entries loaded" || { echo "install: unexpected start-up: $out"; exit 1; }
rm "$progdir/List.txt"
if out=$(FENWOLD_SMOKE_TEST=1 timeout 60 "$prefix/bin/fenwold-config-editor" 2>&1); then
  echo "install: started without a catalogue"; exit 1
fi
echo "$out" | grep -q "Unable to find LIST.TXT" || { echo "install: wrong message: $out"; exit 1; }
echo "install: the installed editor starts and finds its catalogue"

(cd "$build" && cpack -G TGZ >/dev/null && cpack -G DEB >/dev/null)
ls "$build"/fenwold-config-editor*.tar.gz "$build"/fenwold-config-editor*.deb >/dev/null
dpkg-deb -f "$build"/fenwold-config-editor*.deb Depends | grep -q libqt6 ||
  { echo "packages: the .deb has no computed dependencies"; exit 1; }
echo "packages: $(cd "$build" && ls fenwold-config-editor*.tar.gz fenwold-config-editor*.deb | tr '\n' ' ')"
