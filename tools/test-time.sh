#!/usr/bin/env bash
# Times ./test.sh as CI meets it: a fresh clone of HEAD in a temporary folder,
# an empty compiler cache of its own, and only CORES processor cores
# (taskset; default all of them). Prints the wall time and the CPU time
# (user + system, of ./test.sh and every process it waited for) of each stage of
# ./test.sh (installs and format check, the two builds, the two test runs)
# and the ten slowest ctest entries of each build.
#
#   tools/test-time.sh [CORES]
#
# Only committed work is timed. The clone and its cache are removed at the
# end; the log of the run is kept and its path printed. The exit status is
# that of ./test.sh.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

all_cores="$(nproc)"
cores="${1:-$all_cores}"
if ! [[ "$cores" =~ ^[1-9][0-9]*$ ]] || [ "$cores" -gt "$all_cores" ]; then
    echo "test-time: CORES must be a number from 1 to $all_cores, not '$cores'" >&2
    exit 2
fi
cpu_list="0-$((cores - 1))"

work="$(mktemp -d "${TMPDIR:-/tmp}/corvath-test-time.XXXXXX")"
log="$work/test.log"
keep_log="${TMPDIR:-/tmp}/corvath-test-time-$(date +%Y%m%d-%H%M%S).log"
cleanup() {
    [ -f "$log" ] && cp "$log" "$keep_log"
    rm -rf "$work"
}
trap cleanup EXIT

commit="$(git -C "$repo" rev-parse HEAD)"
echo "test-time: ./test.sh of $(git -C "$repo" log -1 --format='%h %s' "$commit" | cut -c1-72)"
echo "test-time: on $cores of $all_cores cores (taskset -c $cpu_list), empty compiler cache, in $work"
git clone --quiet --no-checkout "$repo" "$work/src"
git -C "$work/src" checkout --quiet --detach "$commit"

# A compiler cache of its own, empty, that nothing else writes to.
export CCACHE_DIR="$work/ccache"
mkdir -p "$CCACHE_DIR"

ticks="$(getconf CLK_TCK)"
# CPU seconds (user + system) of process $1 and of the processes it has
# waited for so far: fields 14 to 17 of /proc/PID/stat, counted after the
# command name, which may hold spaces. Empty once the process has ended.
used_cpu() {
    local stat rest
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
    rest="${stat##*) }"
    # shellcheck disable=SC2086
    set -- $rest
    awk -v a="${12}" -v b="${13}" -v c="${14}" -v d="${15}" -v t="$ticks" \
        'BEGIN { printf "%.2f", (a + b + c + d) / t }'
}

now() { echo "$EPOCHREALTIME"; }
# The difference of two decimal numbers, $1 - $2 ("?" when one is unknown).
minus() {
    if [ -z "$1" ] || [ -z "$2" ]; then
        echo "?"
    else
        awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'
    fi
}
# A decimal number rounded to whole seconds ("?" stays).
whole() {
    if [ "$1" = "?" ]; then echo "?"; else printf '%.0f' "$1"; fi
}

# The stages, named by the lines ./test.sh prints as it starts each one.
stage_names=("installs and format check")
stage_starts=()
stage_cpu_starts=()
stage_ends=()
stage_cpu_ends=()

start="$(now)"
own_cpu_start="$(used_cpu $$)"
stage_starts+=("$start")
stage_cpu_starts+=(0)
pid_file="$work/pid"
set +e
(
    cd "$work/src"
    echo "$BASHPID" >"$pid_file"
    exec taskset -c "$cpu_list" ./test.sh
) 2>&1 | {
    pid=""
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        case "$line" in
        "== "*" ==")
            t="$(now)"
            # Written before ./test.sh started, so before its first line.
            [ -n "$pid" ] || pid="$(cat "$pid_file")"
            # Unknown ("") when ./test.sh ended before this line was read.
            c="$(used_cpu "$pid")"
            printf '%s|%s|%s\n' "$t" "$c" "${line:3:${#line}-6}" >>"$work/stages"
            printf 'test-time: [%.0f s] %s\n' "$(minus "$t" "$start")" "$line"
            ;;
        esac
    done
}
status="${PIPESTATUS[0]}"
set -e
end="$(now)"
total_cpu="$(minus "$(used_cpu $$)" "$own_cpu_start")"

if [ -f "$work/stages" ]; then
    while IFS='|' read -r t c name; do
        stage_ends+=("$t")
        stage_cpu_ends+=("$c")
        stage_starts+=("$t")
        stage_cpu_starts+=("$c")
        stage_names+=("$name")
    done <"$work/stages"
fi
stage_ends+=("$end")
# The last stage ends with the whole run, whose CPU time this shell has
# counted since it waited for ./test.sh (with the little this script used).
stage_cpu_ends+=("$total_cpu")

echo
echo "test-time: ./test.sh ended with status $status; stages (wall s, CPU s):"
for i in "${!stage_names[@]}"; do
    wall="$(minus "${stage_ends[$i]}" "${stage_starts[$i]}")"
    cpu="$(minus "${stage_cpu_ends[$i]}" "${stage_cpu_starts[$i]}")"
    printf '  %-28s %8.0f %8s\n' "${stage_names[$i]}" "$wall" "$(whole "$cpu")"
done
printf '  %-28s %8.0f %8.0f\n' "total" "$(minus "$end" "$start")" "$total_cpu"

# ctest keeps each entry's time of this run in CTestCostData.txt (name,
# runs, average seconds; failed entries follow a line "---").
for build in build build-asan; do
    costs="$work/src/$build/Testing/Temporary/CTestCostData.txt"
    [ -f "$costs" ] || continue
    entries="$(awk '$0 == "---" { exit } NF == 3' "$costs" | wc -l)"
    sum="$(awk '$0 == "---" { exit } NF == 3 { s += $3 } END { printf "%.0f", s }' "$costs")"
    echo
    echo "test-time: $build: $entries ctest entries, $sum s summed; the ten slowest (s):"
    awk '$0 == "---" { exit } NF == 3 { printf "%10.1f  %s\n", $3, $1 }' "$costs" |
        sort -gr | head -n 10
done
echo
echo "test-time: log kept in $keep_log"
exit "$status"
