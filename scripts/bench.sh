#!/usr/bin/env bash
# Builds the benchmarks (the bench preset: Release, FENWOLD_BUILD_BENCH=ON) and runs them all, then
# prints the tables of targets, in process and as whole processes, and the scaling tables, each
# pair measured side by side in the same run:
#   bench.sh [BUILD_DIR]
#   BUILD_DIR  defaults to build-bench/ (or $FENWOLD_BENCH_BUILD)
#   FENWOLD_BENCH_REPETITIONS  repetitions of each in-process timing (default 9), run in random
#                              interleaving so that the two sides of a pair alternate; the median
#                              is reported
#   FENWOLD_PROCESS_REPETITIONS  repetitions of each whole-process pair (default 21), the two
#                              sides alternated within each
#   FENWOLD_BENCH_CORES        the processors the whole processes are pinned to (default 2-5)
#   FENWOLD_BENCH_SERVER_CORE  the processor of their X server and driver (default 1)
# The in-process window benchmarks run on Qt's offscreen platform, the whole-process start-up
# under an Xvfb server of its own; all with private settings folders. The runs are niced; keep
# the machine otherwise quiet.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${FENWOLD_BENCH_BUILD:-$root/build-bench}}"
repetitions="${FENWOLD_BENCH_REPETITIONS:-9}"
process_repetitions="${FENWOLD_PROCESS_REPETITIONS:-21}"
cores="${FENWOLD_BENCH_CORES:-2-5}"
server_core="${FENWOLD_BENCH_SERVER_CORE:-1}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" = "$root/build-bench" ]; then
    (cd "$root" && cmake --preset bench >&2)
  else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DFENWOLD_BUILD_BENCH=ON -DFENWOLD_BUILD_TESTS=OFF >&2
  fi
fi
cmake --build "$build" -j "$(nproc)" --target fenwold_gui_bench fenwold_memory_bench fenwold_tool_bench fenwold_journal_bench fenwold_process_bench >&2

results="$build/bench-results"
mkdir -p "$results"
export QT_QPA_PLATFORM=offscreen
# Every child process, the tool's included, gets a private configuration folder.
config="$(mktemp -d "${TMPDIR:-/tmp}/fenwold-bench-config.XXXXXX")"
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"

timing=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
        --benchmark_display_aggregates_only=true --benchmark_min_time=0.2)
run() {
  local name="$1"
  shift
  echo "== $name" >&2
  nice "$build/bin/$name" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >&2
}
run fenwold_gui_bench "${timing[@]}"
run fenwold_tool_bench "${timing[@]}"
run fenwold_journal_bench "${timing[@]}"
run fenwold_memory_bench
# Whole processes: the programs pinned to their processors, not niced (their X server and the
# driver run on another processor).
echo "== fenwold_process_bench" >&2
"$build/bin/fenwold_process_bench" --repetitions "$process_repetitions" --cores "$cores" \
  --server-core "$server_core" --json "$results/whole_process.json" >&2

echo
echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
python3 - "$results" <<'PY'
import json, pathlib, statistics, sys

results = pathlib.Path(sys.argv[1])
# Each figure is the median of the repetitions, which ran interleaved with every other
# benchmark's, so both sides of a pair saw the same moments of a shared machine. Benchmarks run
# once (no repetitions) give their single figure.
samples = {}
for path in sorted(results.glob("*.json")):
    if path.name == "whole_process.json":
        continue
    for b in json.loads(path.read_text())["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        if b.get("run_type") == "aggregate":
            continue
        samples.setdefault(b["run_name"], []).append(b)

def find(name):
    # Google Benchmark adds suffixes such as /real_time or /iterations:3 to the names.
    if name in samples:
        return samples[name]
    return next(b for key, b in samples.items() if key.startswith(name + "/"))

def time_ms(name):
    runs = find(name)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[runs[0]["time_unit"]]
    return statistics.median(b["real_time"] for b in runs) * scale

def counter(name, key):
    return statistics.median(b[key] for b in find(name))

# The start-up is timed in pairs, the editor's and the floor's side by side in each repetition:
# their figures are the medians of each side's means, the ratio the median of the repetitions'.
def startup(n):
    name = f"startup/paired/{n}"
    return counter(name, "editor_ms"), counter(name, "floor_ms"), counter(name, "ratio")

def rss_mib(name):
    return statistics.median(b["peak_rss_kib"] for b in find(name)) / 1024

def show(value, unit):
    if unit == "ms" and value < 1:
        return f"{value * 1000:.1f} µs"
    digits = 2 if value < 10 else 1
    return f"{value:.{digits}f} {unit}"

rows = [
    ("start-up, window shown and filled, 100k records", 100000, None, startup, "ms", 1.1),
    ("start-up, window shown and filled, 1M records", 1000000, None, startup, "ms", 1.1),
    ("selection (handler, 1 KB entry, 1M records) vs entry read and decode", "select/later/1000000", "select/floor/1000", time_ms, "ms", 2.0),
    ("first selection after start-up vs a later one, caches cold (window, 1M)", "select/first_window/1000000", "select/later_cold_window/1000000", time_ms, "ms", 2.0),
    ("the same, the entry named by the catalogue's first record (window, 1M)", "select/first_window_first_record/1000000", "select/later_cold_window/1000000", time_ms, "ms", 2.0),
    ("first selection right after the reading vs a later one, caches cold (no window, 1M)", "select/first/1000000", "select/later_cold/1000000", time_ms, "ms", None),
    ("first selection right after the reading vs a later one back to back (no window, 1M)", "select/first/1000000", "select/later/1000000", time_ms, "ms", None),
    ("selection through the window vs bare QPlainTextEdit (1 MB entry)", "entry_open/editor", "entry_open/widget", time_ms, "ms", 1.1),
    ("fenwold-cfg show vs grep -F + dd + iconv, 100k records", "tool_show/tool/100000", "tool_show/shell/100000", time_ms, "ms", 1.0),
    ("fenwold-cfg show vs grep -F + dd + iconv, 1M records", "tool_show/tool/1000000", "tool_show/shell/1000000", time_ms, "ms", 1.0),
    ("fenwold-cfg list vs cut -d, -f1, 100k records", "tool_list/tool/100000", "tool_list/cut/100000", time_ms, "ms", 1.2),
    ("fenwold-cfg list vs cut -d, -f1, 1M records", "tool_list/tool/1000000", "tool_list/cut/1000000", time_ms, "ms", 1.2),
    ("fenwold-cfg list vs sed giving the same bytes, 1M records", "tool_list/tool/1000000", "tool_list/sed/1000000", time_ms, "ms", None),
    ("fenwold-cfg export vs cat + sync of 220349 bytes", "tool_export/tool", "tool_export/shell", time_ms, "ms", 1.3),
    ("Save of a 1 KB entry: journaled and locked vs without", "save_1k/journal", "save_1k/plain", time_ms, "ms", 2.0),
    ("Save: the plain write plus one flushed record write vs the plain write", "save_1k/two_flushes", "save_1k/plain", time_ms, "ms", None),
    ("Save: journaled and locked vs the plain write plus one flushed record write", "save_1k/journal", "save_1k/two_flushes", time_ms, "ms", None),
    ("patch import: journaled and locked vs without", "import/journal", "import/plain", time_ms, "ms", 2.0),
    ("import: the plain import plus one flushed record write vs the plain import", "import/two_flushes", "import/plain", time_ms, "ms", None),
    ("import: journaled and locked vs the plain import plus one flushed record write", "import/journal", "import/two_flushes", time_ms, "ms", None),
    ("peak memory (VmHWM), 1M records, 8 MB entry", "peak_memory/editor", "peak_memory/floor", rss_mib, "MiB", 1.1),
    ("typing 1000 keys into 1 MB", "typing/editor", "typing/floor", time_ms, "ms", None),
]

print("In process (medians of the interleaved repetitions):")
print()
print("| Measurement | Ours | Floor | Ratio | Target | Met? |")
print("|---|---:|---:|---:|---:|---|")
for label, ours, floor, value, unit, target in rows:
    if value is startup:
        a, b, ratio = startup(ours)
    else:
        a, b = value(ours), value(floor)
        ratio = a / b
    if target is None:
        goal, met = "—", "(context)"
    else:
        goal = f"≤ {target:g}×"
        met = "yes" if ratio <= target else "**no**"
    print(f"| {label} | {show(a, unit)} | {show(b, unit)} | {ratio:.2f}× | {goal} | {met} |")

# Whole processes: each side's median with the 10th to 90th percentile of its single runs as its
# spread, the ratio of the medians and the median of the repetitions' own ratios. A start-up
# meets its target only with a spread no wider than its floor's.
whole = json.loads((results / "whole_process.json").read_text())
print()
print(f"Whole processes ({whole['repetitions']} repetitions, the sides alternated within each; "
      f"timed on processors {whole['timed_cpus']}, the X server on {whole['server_cpus']}; "
      f"load before {whole['load_before'].split()[0]}, after {whole['load_after'].split()[0]}):")
print()

def quantile(values, q):
    values = sorted(values)
    at = q * (len(values) - 1)
    below = int(at)
    above = min(below + 1, len(values) - 1)
    return values[below] + (values[above] - values[below]) * (at - below)

def spread(values, unit):
    return f"{show(quantile(values, 0.5), unit)} ({show(quantile(values, 0.1), unit)}–{show(quantile(values, 0.9), unit)})"

print("| Measurement | Ours: median (p10–p90) | Floor or peer: median (p10–p90) | Ratio | Paired | Target | Met? |")
print("|---|---:|---:|---:|---:|---:|---|")
for case in whole["cases"]:
    ours, peer = case["ours_ms"], case["peer_ms"]
    ratio = quantile(ours, 0.5) / quantile(peer, 0.5)
    paired = quantile([a / b for a, b in zip(ours, peer)], 0.5)
    label_text = f"{case['label']}: {case['ours']} vs {case['peer']}".replace("|", "\\|")
    if case["target"]:
        goal = f"≤ {case['target']:g}×"
        met = ratio <= case["target"]
        if case["name"].startswith("startup/"):
            goal += ", spread ≤ floor's"
            width = lambda v: quantile(v, 0.9) - quantile(v, 0.1)
            met = met and width(ours) <= width(peer)
        met = "yes" if met else "**no**"
    else:
        goal, met = "—", "(context)"
    print(f"| {label_text} | {spread(ours, 'ms')} | {spread(peer, 'ms')} | {ratio:.2f}× | {paired:.2f}× | {goal} | {met} |")
    if "ours_peak_kib" in case and case["target"]:
        mine = [k / 1024 for k in case["ours_peak_kib"]]
        floor = [k / 1024 for k in case["peer_peak_kib"]]
        ratio = quantile(mine, 0.5) / quantile(floor, 0.5)
        n = int(case["name"].split("/")[-1])
        records = f"{n // 1000000}M" if n >= 1000000 else f"{n // 1000}k"
        met = "yes" if ratio <= 1.1 else "**no**"
        print(f"| peak memory (VmHWM) at first paint, {records} records: {case['ours']} vs {case['peer']} | {spread(mine, 'MiB')} | {spread(floor, 'MiB')} | {ratio:.2f}× | — | ≤ 1.1× | {met} |")

def label(records):
    return f"{records // 1000000}M" if records >= 1000000 else f"{records // 1000}k"

print()
print("Scaling with the catalogue (1 KB entry; ours / floor or peer):")
print()
# The first selection is the one a user can make: after the window's start-up, through the
# window, beside a later one through the same window with the caches emptied. The first one made
# at once after the reading, with no window, is context: no user can click that soon.
print("| Records | Start-up | First selection / later, cold (window) | First right after the reading (no window) | Later selection | Read + decode floor | show / grep peer | list / cut |")
print("|---:|---:|---:|---:|---:|---:|---:|---:|")
for n in (1000, 10000, 100000, 1000000):
    cells = [
        "{} / {}".format(*(show(v, "ms") for v in startup(n)[:2])),
        f"{show(time_ms(f'select/first_window/{n}'), 'ms')} / {show(time_ms(f'select/later_cold_window/{n}'), 'ms')}",
        show(time_ms(f"select/first/{n}"), "ms"),
        show(time_ms(f"select/later/{n}"), "ms"),
        show(time_ms("select/floor/1000"), "ms"),
        f"{show(time_ms(f'tool_show/tool/{n}'), 'ms')} / {show(time_ms(f'tool_show/shell/{n}'), 'ms')}",
        f"{show(time_ms(f'tool_list/tool/{n}'), 'ms')} / {show(time_ms(f'tool_list/cut/{n}'), 'ms')}",
    ]
    print(f"| {label(n)} | " + " | ".join(cells) + " |")

print()
print("Scaling with the entry (1M records; a later selection / its read + decode floor):")
print()
print("| Entry | Selection | Floor | Ratio |")
print("|---:|---:|---:|---:|")
for size, name in ((1000, "1 KB"), (100000, "100 KB"), (1000000, "1 MB"), (8000000, "8 MB")):
    a, b = time_ms(f"select/entry/{size}"), time_ms(f"select/floor/{size}")
    print(f"| {name} | {show(a, 'ms')} | {show(b, 'ms')} | {a / b:.2f}× |")
PY
