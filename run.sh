#!/usr/bin/env bash
# Builds the program and runs what can be run so far.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

echo
echo "Built: the core library (build/libcorvath_core.a), the tests and the benchmarks."
echo "The desktop program does not exist yet. What can be run so far:"
echo "  ctest --test-dir build            # every test"
if [ -x build/bench/corvath_bench ]; then
    echo "  build/bench/corvath_bench          # benchmarks"
fi
