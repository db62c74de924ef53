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

# Run as root, the tests that need file permissions to bind skip themselves; run them once more as
# an unprivileged user, from a copy of the test program in a folder of that user's own.
# (The Windows build's programs run under Wine, as root's own; that preset has no such run.)
if [ "$preset" != windows ] && [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null &&
  id nobody >/dev/null 2>&1; then
  case "$preset" in
    default) build=build ;;
    *) build="build-$preset" ;;
  esac
  unprivileged=$(mktemp -d)
  trap 'rm -rf "$unprivileged"' EXIT
  cp "$build/bin/patch_test" "$unprivileged/"
  chown -R nobody "$unprivileged"
  chmod 0755 "$unprivileged"
  echo "== the tests that need file permissions to bind, as nobody"
  output=$(runuser -u nobody -- env TMPDIR="$unprivileged" HOME="$unprivileged" \
    "$unprivileged/patch_test" --gtest_filter='*ReadOnlyFolder*' 2>&1) || {
    echo "$output"
    exit 1
  }
  echo "$output" | tail -n 1
  if ! echo "$output" | grep -q '^\[  PASSED  \] 1 test' || echo "$output" | grep -q SKIPPED; then
    echo "$output"
    echo "test.sh: the permission tests did not run as nobody" >&2
    exit 1
  fi
fi
