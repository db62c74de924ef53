#!/usr/bin/env bash
# Runs one fuzz target for a given time: fuzz.sh TARGET SECONDS [--update-corpus]
#   TARGET   catalogue, codepage or journal (fuzz_ prefix optional)
#   SECONDS  how long libFuzzer runs
#   --update-corpus  merge the inputs that add coverage into fuzz/corpus/TARGET afterwards
# Builds with clang and FENWOLD_FUZZ=ON in build-fuzz/ (or $FENWOLD_FUZZ_BUILD) when needed. The
# run works on a copy of the seed corpus; crashes land in the build folder's artifacts/TARGET/.
set -euo pipefail

usage() { echo "usage: $0 catalogue|codepage|journal SECONDS [--update-corpus]" >&2; exit 2; }
[ $# -ge 2 ] || usage
target="${1#fuzz_}"
seconds="$2"
update=0
[ "${3:-}" = "--update-corpus" ] && update=1
[ $# -le 3 ] || usage
[ $# -eq 2 ] || [ $update -eq 1 ] || usage
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

root="$(cd "$(dirname "$0")/.." && pwd)"
seeds="$root/fuzz/corpus/$target"
[ -d "$seeds" ] || { echo "no corpus folder $seeds" >&2; exit 2; }
build="${FENWOLD_FUZZ_BUILD:-$root/build-fuzz}"

# Two runs started together would otherwise configure the same folder at once.
mkdir -p "$build"
(
  flock 9
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DFENWOLD_FUZZ=ON -DFENWOLD_BUILD_GUI=OFF \
      -DFENWOLD_BUILD_TESTS=ON >/dev/null
  fi
  cmake --build "$build" --target "fuzz_$target"
) 9>"$build/.fuzz-build.lock"

work="$(mktemp -d "${TMPDIR:-/tmp}/fenwold-fuzz-$target.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp -R "$seeds/." "$work/"
artifacts="$build/artifacts/$target"
mkdir -p "$artifacts"

options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/")
[ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")

log="$build/fuzz_$target.log"
set +e
"$build/bin/fuzz_$target" "${options[@]}" "$work" 2>&1 | tee "$log" |
  grep --line-buffered -E '^#[0-9]+[[:space:]]+(INITED|pulse|DONE)|ERROR|SUMMARY|broken|failing'
statuses=("${PIPESTATUS[@]}")
set -e
status=${statuses[0]}

executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
echo "fuzz_$target: ${executions:-unknown} executions in $seconds s; log in $log"

if [ "$status" -ne 0 ]; then
  echo "fuzz_$target found a failing input; see $artifacts/ and minimise it with -minimize_crash=1" >&2
  exit "$status"
fi
if [ $update -eq 1 ]; then
  "$build/bin/fuzz_$target" -merge=1 "$seeds" "$work" >/dev/null 2>&1
  echo "merged new coverage into $seeds"
fi
