#!/usr/bin/env bash
# Checks that the layers of src/ depend one way: each folder includes only itself and the folders
# it is allowed to build on (docs/architecture.md). Prints each include that runs the wrong way.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [wording]="wording"
  [platform]="wording platform"
  [text]="wording platform text"
  [catalogue]="wording platform text catalogue"
  [archive]="wording platform text archive"
  [patch]="wording platform text catalogue archive patch"
  [use_cases]="wording platform text catalogue archive patch use_cases"
  [commands]="wording platform text catalogue archive patch use_cases commands"
  [tool]="wording platform text catalogue archive patch use_cases tool"
  [qt_window]="wording platform text catalogue archive patch use_cases commands qt_window"
  [win32_window]="wording platform text catalogue archive patch use_cases commands win32_window"
  [app]="wording platform text catalogue archive patch use_cases commands qt_window win32_window tool app"
)

status=0
for dir in src/*/; do
  layer=$(basename "$dir")
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "src/$layer: a folder the layer table does not know (add it to scripts/check-layers.sh)"
    status=1
    continue
  fi
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *) echo "$file includes $target/, which $layer/ may not build on"; status=1 ;;
    esac
  done < <(grep -rHE '^#include "[^/"]+/' "$dir" || true)
done
[ $status -eq 0 ] && echo "layers: every include runs downwards"
exit $status
