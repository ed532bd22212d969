#!/usr/bin/env bash
# Compares the benchmarks of an older revision with the working tree's on a
# busy machine: both are built, then run interleaved on one pinned core for
# several rounds (the order alternating round by round, so that a load that
# comes and goes falls on both), and each benchmark's speed ratio new/old is
# printed as the median of the rounds' ratios with their spread.
#
#   tools/bench-compare.sh REV [FILTER]
#
# REV is any revision git knows (a commit, a branch, HEAD~3); FILTER is a
# Google Benchmark filter (a regular expression over the names; all of them
# without one). The ratio is the old CPU time per iteration over the new one,
# so 1.25 means the working tree runs that benchmark 25 % faster. CPU time,
# not wall-clock time: on a shared core the time the program waits for the
# core is not its own.
#
# Settings (environment):
#   ROUNDS    rounds of the interleaved runs (default 5)
#   CORE      the core both programs are pinned to (default the last one)
#   MIN_TIME  seconds Google Benchmark spends on each benchmark (default 0.5)
#   JOBS      parallel build jobs (default 2)
#   BUILD_DIR the working tree's build folder (default build)
#   TIME      cpu_time (default) or real_time: which time the ratio takes
#   OLD_DIR   a folder to build the old revision in and keep; a later run
#             with the same folder and revision reuses that build
#   KEEP      set to keep the temporary folder (the runs' JSON files)
set -euo pipefail

usage() {
    echo "usage: tools/bench-compare.sh REV [FILTER]" >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
case "$1" in -h | --help) usage ;; esac

rev="$1"
filter="${2:-}"
rounds="${ROUNDS:-5}"
core="${CORE:-$(($(nproc) - 1))}"
min_time="${MIN_TIME:-0.5}"
jobs="${JOBS:-2}"

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
build_dir="${BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac

case "$rounds" in '' | *[!0-9]* | 0)
    echo "bench-compare: ROUNDS must be a positive number" >&2
    exit 2
    ;;
esac
commit="$(git rev-parse --verify --quiet "$rev^{commit}")" || {
    echo "bench-compare: unknown revision '$rev'" >&2
    exit 2
}

tmp="$(mktemp -d "${TMPDIR:-/tmp}/bench-compare.XXXXXX")"
cleanup() { [ -n "${KEEP:-}" ] && echo "bench-compare: kept $tmp" >&2 || rm -rf "$tmp"; }
trap cleanup EXIT

# The configuration of the usual build, so that ccache shares its objects.
config=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVATH_WERROR=ON -DCORVATH_BENCH=ON)

# The old revision: its files exported (no worktree is registered), built in
# the temporary folder or in OLD_DIR. ccache finds the unchanged files through
# the base folder, which makes the paths inside the cache keys relative.
old_dir="${OLD_DIR:-$tmp/old}"
case "$old_dir" in /*) ;; *) old_dir="$root/$old_dir" ;; esac
if [ "$(cat "$old_dir/commit" 2>/dev/null)" != "$commit" ]; then
    echo "bench-compare: exporting ${commit:0:12} to $old_dir/src" >&2
    rm -rf "$old_dir/src" "$old_dir/commit"
    mkdir -p "$old_dir/src"
    git archive "$commit" | tar -x -C "$old_dir/src"
    echo "$commit" >"$old_dir/commit"
fi
echo "bench-compare: building ${commit:0:12} in $old_dir/src/build" >&2
(
    export CCACHE_BASEDIR="$old_dir/src" CCACHE_NOHASHDIR=1
    cmake -S "$old_dir/src" -B "$old_dir/src/build" "${config[@]}" >"$tmp/old-configure.log" 2>&1 &&
        cmake --build "$old_dir/src/build" -j"$jobs" --target corvath_bench >"$tmp/old-build.log" 2>&1
) || {
    echo "bench-compare: the old revision did not build; the end of its log:" >&2
    tail -n 30 "$tmp/old-build.log" "$tmp/old-configure.log" 2>/dev/null >&2
    exit 1
}

echo "bench-compare: building the working tree in $build_dir" >&2
(
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    if [ ! -f "$build_dir/build.ninja" ]; then
        cmake -S "$root" -B "$build_dir" "${config[@]}" >"$tmp/new-configure.log" 2>&1
    fi
    cmake --build "$build_dir" -j"$jobs" --target corvath_bench >"$tmp/new-build.log" 2>&1
) || {
    echo "bench-compare: the working tree did not build; the end of its log:" >&2
    tail -n 30 "$tmp/new-build.log" "$tmp/new-configure.log" 2>/dev/null >&2
    exit 1
}

old_bench="$old_dir/src/build/bench/corvath_bench"
new_bench="$build_dir/bench/corvath_bench"

# One run of one program: pinned, in a folder of its own (some benchmarks
# write files into the working folder), JSON into OUT.
run_one() {
    local program="$1" out="$2" work="$tmp/run"
    rm -rf "$work" && mkdir -p "$work"
    local args=(--benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json
        --benchmark_min_time="$min_time")
    [ -n "$filter" ] && args+=(--benchmark_filter="$filter")
    (cd "$work" && taskset -c "$core" "$program" "${args[@]}" >/dev/null 2>"$out.err") || {
        echo "bench-compare: $program failed; its standard error:" >&2
        cat "$out.err" >&2
        exit 1
    }
}

echo "bench-compare: $rounds rounds on core $core (filter '${filter:-all}')" >&2
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then
        run_one "$old_bench" "$tmp/old-$round.json"
        run_one "$new_bench" "$tmp/new-$round.json"
    else
        run_one "$new_bench" "$tmp/new-$round.json"
        run_one "$old_bench" "$tmp/old-$round.json"
    fi
    echo "bench-compare: round $round of $rounds done" >&2
done

python3 - "$tmp" "$rounds" "${commit:0:12}" "${TIME:-cpu_time}" <<'EOF'
import json, statistics, sys

tmp, rounds, commit, field = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

def times(path):
    # A program none of whose benchmarks matches the filter leaves no JSON.
    with open(path) as f:
        text = f.read()
    data = json.loads(text) if text.strip() else {}
    result = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        result[b["name"]] = b[field]
    return result

old = [times(f"{tmp}/old-{r}.json") for r in range(1, rounds + 1)]
new = [times(f"{tmp}/new-{r}.json") for r in range(1, rounds + 1)]
names = [n for n in new[0] if n in old[0]]
only_new = [n for n in new[0] if n not in old[0]]
only_old = [n for n in old[0] if n not in new[0]]

if not names and not only_new and not only_old:
    print("bench-compare: no benchmark matched the filter")
    sys.exit(1)
width = max([len(n) for n in names + only_new + only_old] + [9])
print(f"speed new/old against {commit} ({rounds} rounds, old {field} / new {field} per round)")
print(f"{'benchmark':<{width}}  {'median':>7}  {'min':>6}  {'max':>6}  {'spread':>7}")
for name in names:
    ratios = [o[name] / n[name] for o, n in zip(old, new) if name in o and name in n and n[name] > 0]
    if not ratios:
        continue
    median = statistics.median(ratios)
    spread = (max(ratios) - min(ratios)) / median * 100 if median else 0.0
    print(f"{name:<{width}}  {median:7.3f}  {min(ratios):6.3f}  {max(ratios):6.3f}  {spread:6.1f}%")
for name in only_new:
    print(f"{name:<{width}}  (new benchmark, no old figure)")
for name in only_old:
    print(f"{name:<{width}}  (gone from the working tree)")
EOF
