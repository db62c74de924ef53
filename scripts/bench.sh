#!/usr/bin/env bash
# Builds the benchmarks (the bench preset: Release, FENWOLD_BUILD_BENCH=ON) and runs them all, then prints one table
# of ratios, each pair measured side by side in the same run: bench.sh [BUILD_DIR]
#   BUILD_DIR  defaults to build-bench/ (or $FENWOLD_BENCH_BUILD)
#   FENWOLD_BENCH_REPETITIONS  repetitions of each timing (default 9); the least is reported
# The window benchmarks run on Qt's offscreen platform with private settings folders.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${FENWOLD_BENCH_BUILD:-$root/build-bench}}"
repetitions="${FENWOLD_BENCH_REPETITIONS:-9}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" = "$root/build-bench" ]; then
    (cd "$root" && cmake --preset bench >&2)
  else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DFENWOLD_BUILD_BENCH=ON -DFENWOLD_BUILD_TESTS=OFF >&2
  fi
fi
cmake --build "$build" -j "$(nproc)" --target fenwold_gui_bench fenwold_memory_bench fenwold_tool_bench fenwold_journal_bench >&2

results="$build/bench-results"
mkdir -p "$results"
export QT_QPA_PLATFORM=offscreen
# Every child process, the tool's included, gets a private configuration folder.
config="$(mktemp -d "${TMPDIR:-/tmp}/fenwold-bench-config.XXXXXX")"
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"

timing=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
        --benchmark_display_aggregates_only=true)
run() {
  local name="$1"
  shift
  echo "== $name" >&2
  "$build/bin/$name" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >&2
}
run fenwold_gui_bench "${timing[@]}"
run fenwold_tool_bench "${timing[@]}"
run fenwold_journal_bench "${timing[@]}"
run fenwold_memory_bench

echo
echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
python3 - "$results" <<'PY'
import json, pathlib, sys

results = pathlib.Path(sys.argv[1])
# Each figure is the least of the repetitions: the shared machine's noise only ever adds time,
# so the least is the closest to what the code itself costs. Benchmarks run once (no
# repetitions) give their single figure.
runs = {}
for path in sorted(results.glob("*.json")):
    for b in json.loads(path.read_text())["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        if b.get("run_type") == "aggregate":
            continue
        name = b["run_name"]
        if name not in runs or b["real_time"] < runs[name]["real_time"]:
            runs[name] = b

def find(name):
    # Google Benchmark adds suffixes such as /real_time or /iterations:3 to the names.
    if name in runs:
        return runs[name]
    return next(b for key, b in runs.items() if key.startswith(name + "/"))

def time_ms(name):
    b = find(name)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale

def rss_mib(name):
    return find(name)["peak_rss_kib"] / 1024

rows = [
    ("start-up (window, 100k list)", "startup/editor", "startup/floor", time_ms, "ms", 1.3),
    ("entry open: selection handler vs physical read, cold caches", "entry_open/core_cold", "entry_open/floor_cold", time_ms, "ms", 3.0),
    ("entry open: selection handler vs physical read, warm caches", "entry_open/core", "entry_open/floor", time_ms, "ms", None),
    ("entry open: through the window vs bare QPlainTextEdit", "entry_open/editor", "entry_open/widget", time_ms, "ms", None),
    ("entry open: through the window vs physical read", "entry_open/editor", "entry_open/floor", time_ms, "ms", None),
    ("typing 1000 keys into 1 MB", "typing/editor", "typing/floor", time_ms, "ms", 1.2),
    ("fenwold-cfg show vs awk + dd", "tool_show/tool", "tool_show/shell", time_ms, "ms", 1.0),
    ("fenwold-cfg export vs 109 dd", "tool_export/tool", "tool_export/shell", time_ms, "ms", 1.0),
    ("Save of a 1 KB entry: journaled and locked vs without", "save_1k/journal", "save_1k/plain", time_ms, "ms", 2.0),
    ("patch import: journaled and locked vs without", "import/journal", "import/plain", time_ms, "ms", 2.0),
    ("peak memory (VmHWM)", "peak_memory/editor", "peak_memory/floor", rss_mib, "MiB", 1.2),
]

print("| Measurement | Ours | Floor | Ratio | Target | Met? |")
print("|---|---:|---:|---:|---:|---|")
for label, ours, floor, value, unit, target in rows:
    a, b = value(ours), value(floor)
    ratio = a / b
    strict = target == 1.0  # "faster than": below, not equal
    if target is None:
        goal, met = "—", "(context)"
    else:
        goal = f"< {target:g}×" if strict else f"≤ {target:g}×"
        met = "yes" if (ratio < target if strict else ratio <= target) else "**no**"
    digits = 2 if a < 10 or b < 10 else 1
    print(f"| {label} | {a:.{digits}f} {unit} | {b:.{digits}f} {unit} | {ratio:.2f}× | {goal} | {met} |")
PY
