#!/usr/bin/env bash
# Builds the editor and opens it on a demo archive. The demo lives in build/demo with its own
# settings folder, so a real installation's settings are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
# The editor needs a display; say so before spending minutes on a build.
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo.sh: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
    "start it in a desktop session" >&2
  exit 1
fi
scripts/install-deps.sh
cmake --preset default >/dev/null
# Only the two programs the demo runs; scripts/test.sh builds the tests.
cmake --build --preset default -j "$(nproc)" --target fenwold-config-editor fenwold-cfg

demo="$PWD/build/demo"
bin="$PWD/build/bin"
mkdir -p "$demo"
"$bin/fenwold-cfg" make-demo "$demo" >/dev/null

export XDG_CONFIG_HOME="$demo/config"
# The editor finds the demo's List.txt beside the archive.
"$bin/fenwold-cfg" set-gob "$demo/fenwold_pc.gob" >/dev/null
echo "Demo archive: $demo/fenwold_pc.gob (settings in $XDG_CONFIG_HOME)"
echo "Programs, before installing: build/bin/fenwold-config-editor and build/bin/fenwold-cfg"
exec "$bin/fenwold-config-editor"
