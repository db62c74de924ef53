#!/usr/bin/env bash
# Builds everything and runs the whole test suite: test.sh [PRESET]
#   PRESET  a configure, build and test preset of CMakePresets.json; default, or werror as CI
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j "$(nproc)"
