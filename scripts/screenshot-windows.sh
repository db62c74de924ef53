#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: the Windows editor window (the windows preset's build) on a
# demo archive with one entry open, run under Wine on a virtual X server, in a Wine prefix of the
# build's own. Wine draws the window's frame and title bar itself there (there is no window
# manager to draw them), at the display scale asked for.
#
#   scripts/screenshot-windows.sh [--dpi N] [--size WIDTHxHEIGHT | --maximized] [--output FILE]
#                                 [WINDOWS_BUILD_DIR [ENTRY_NAME]]
#
# WINDOWS_BUILD_DIR (default: build-windows) must already hold the built programs; the demo is
# made by the Linux fenwold-cfg of build/ when there is one (a sparse file, made at once), else by
# fenwold-cfg.exe under Wine. --dpi sets the display's dots per inch (96 unless given: 120, 144
# and 192 are 125 %, 150 % and 200 %); --size makes the window's inner area that large in pixels
# at 96 dots per inch (scaled with the display) and --maximized fills the screen, before the
# picture is taken.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
dpi=96
size=""
output="$repo/docs/screenshot-windows.png"
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --maximized) size=maximized; shift ;;
    --output) output=$(realpath -m "$2"); shift 2 ;;
    *) break ;;
  esac
done
build="$(cd "${1:-$repo/build-windows}" && pwd)"
entry="${2:-Graphics}"

for file in bin/fenwold-editor-screenshot.exe wine-gui-run; do
  if [ ! -e "$build/$file" ]; then
    echo "screenshot-windows.sh: $build/$file is missing; build the windows preset first" >&2
    exit 1
  fi
done

# A Wine prefix of the screenshots' own, beside the window tests' one: its display settings
# change here. The demo goes where a player keeps the game, C:\Games\Fenwold in it.
prefix="$build/wineprefix-screenshot"
export FENWOLD_WINEPREFIX="$prefix"
demo="$prefix/drive_c/Games/Fenwold"
trap 'rm -rf "$demo"' EXIT
rm -rf "$demo"
mkdir -p "$(dirname "$demo")"
if [ -x "$repo/build/bin/fenwold-cfg" ]; then
  "$repo/build/bin/fenwold-cfg" make-demo "$demo" >/dev/null
else
  "$build/wine-gui-run" "$build/bin/fenwold-cfg.exe" make-demo 'C:\Games\Fenwold' >/dev/null
fi

# The prefix's display settings for this picture: Wine's own window frames, the scale.
"$build/wine-gui-run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
"$build/wine-gui-run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" \
  /f >/dev/null

# Wine's own fonts (Debian's fonts-wine), among them the symbols of the title bar's buttons, in
# the prefix's font folder, where this Wine looks for them.
if [ -d /usr/share/wine/fonts ]; then
  [ -d "$prefix/drive_c/windows/Fonts" ] || "$build/wine-gui-run" cmd /c exit >/dev/null 2>&1 || true
  cp -n /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
fi

mkdir -p "$(dirname "$output")"
# Wine sees the Linux root as drive Z:.
"$build/wine-gui-run" "$build/bin/fenwold-editor-screenshot.exe" 'C:\Games\Fenwold' "$entry" \
  'Z:'"${output//\//\\}" ${size:+"$size"}
echo "Wrote $output"
