#!/usr/bin/env bash
# Takes docs/screenshot.png: the editor window on a demo archive with one entry open, drawn by
# the X11 platform under a virtual X server (Xvfb), with private settings.
#
#   scripts/screenshot.sh [BUILD_DIR [ENTRY_NAME]]
#
# BUILD_DIR (default: build) must already hold the built programs.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
entry="${2:-Mods (saved on Linux)}"
output="$repo/docs/screenshot.png"

for program in fenwold-cfg fenwold-editor-screenshot; do
  if [ ! -x "$build/bin/$program" ]; then
    echo "screenshot.sh: $build/bin/$program is missing; build first" >&2
    exit 1
  fi
done
command -v xvfb-run >/dev/null || { echo "screenshot.sh: xvfb-run is not installed" >&2; exit 1; }

# The picture shows the archive's path, so the demo lies at one fixed path, never a temporary
# one: an unchanged window gives a byte-identical picture. A lock keeps two runs apart.
demo=/tmp/fenwold-screenshot
exec 9>"$demo.lock"
flock 9
work="$(mktemp -d)"
trap 'rm -rf "$work" "$demo"' EXIT
rm -rf "$demo"
# The demo's folder stands in for the program's folder: it holds List.txt beside the archive.
"$build/bin/fenwold-cfg" make-demo "$demo" >/dev/null

# The settings store as the editor reads it: [CfgEditor] GOB=<archive> in Fenwold/Fenwold.ini.
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Fenwold" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[CfgEditor]\nGOB=%s\n' "$demo/fenwold_pc.gob" >"$XDG_CONFIG_HOME/Fenwold/Fenwold.ini"

unset QT_QPA_PLATFORM
mkdir -p "$(dirname "$output")"
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/bin/fenwold-editor-screenshot" "$demo" "$entry" "$output"
echo "Wrote $output"
