#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: the Windows editor window (the windows preset's build) on a
# demo archive with one entry open, run under Wine on a virtual X server, in a Wine prefix of the
# build's own.
#
#   scripts/screenshot-windows.sh [WINDOWS_BUILD_DIR [ENTRY_NAME]]
#
# WINDOWS_BUILD_DIR (default: build-windows) must already hold the built programs; the demo is
# made by the Linux fenwold-cfg of build/ when there is one (a sparse file, made at once), else by
# fenwold-cfg.exe under Wine.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build-windows}" && pwd)"
entry="${2:-Graphics}"
output="$repo/docs/screenshot-windows.png"

for file in bin/fenwold-editor-screenshot.exe wine-gui-run; do
  if [ ! -e "$build/$file" ]; then
    echo "screenshot-windows.sh: $build/$file is missing; build the windows preset first" >&2
    exit 1
  fi
done

# The demo goes where a player keeps the game, C:\Games\Fenwold in the build's Wine prefix.
prefix="$build/wineprefix-gui"
demo="$prefix/drive_c/Games/Fenwold"
trap 'rm -rf "$demo"' EXIT
rm -rf "$demo"
mkdir -p "$(dirname "$demo")"
if [ -x "$repo/build/bin/fenwold-cfg" ]; then
  "$repo/build/bin/fenwold-cfg" make-demo "$demo" >/dev/null
else
  "$build/wine-gui-run" "$build/bin/fenwold-cfg.exe" make-demo 'C:\Games\Fenwold' >/dev/null
fi

mkdir -p "$(dirname "$output")"
# Wine sees the Linux root as drive Z:.
"$build/wine-gui-run" "$build/bin/fenwold-editor-screenshot.exe" 'C:\Games\Fenwold' "$entry" \
  'Z:'"${output//\//\\}"
echo "Wrote $output"
