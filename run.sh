#!/usr/bin/env bash
# Builds everything and runs what can be run so far: until the desktop
# program exists, a test cartridge (hdma_gradient) runs headless for 10
# frames and its picture is written as a PPM file.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

picture=build/hdma_gradient.ppm
work_ram=build/hdma_gradient.wram
build/tools/corvath_headless build/testroms/hdma_gradient.sfc 10 "$picture" "$work_ram"

echo
echo "The desktop program does not exist yet. The test cartridge hdma_gradient ran"
echo "headless for 10 frames: its picture is in $picture (PPM), its work RAM in $work_ram."
echo "Other cartridges: build/tools/corvath_headless ROM FRAMES OUT.ppm [OUT.wram]"
echo "Every test: ctest --test-dir build; benchmarks: build/bench/corvath_bench"
