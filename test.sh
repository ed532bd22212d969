#!/usr/bin/env bash
# Builds and runs every test: first a normal build, then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer. Installs missing Debian
# packages first and fails on unformatted sources. Refuses to run in golden
# update mode.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# Update mode rewrites golden pictures instead of checking them: never here.
if [ -n "${CORVATH_UPDATE_GOLDENS+set}" ]; then
    echo "test.sh: refusing to run with CORVATH_UPDATE_GOLDENS set: the picture tests would rewrite their goldens instead of checking them (unset it; to update a golden on purpose, see the README)" >&2
    exit 1
fi

tools/install-deps.sh
tools/check-format.sh

jobs="$(nproc)"
# Compiler cache hits across checkouts in other folders (ccache, when installed).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# An empty cache only costs: every compile misses, and a miss preprocesses and
# stores the file besides compiling it (a third more time). On a fresh machine
# the builds therefore go without it; the builds of run.sh fill it.
if command -v ccache >/dev/null &&
    [ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" = 0 ]; then
    export CCACHE_DISABLE=1
fi
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "== normal build =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVATH_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
echo "== normal tests =="
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVATH_WERROR=ON \
    -DCORVATH_SANITIZE=ON -DCORVATH_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
echo "== sanitizer tests =="
ctest --test-dir build-asan --output-on-failure -j "$jobs"
