#!/usr/bin/env bash
# Builds the desktop programs and starts one: corvath when the game's
# dump "Corvath - Thessmoor (USA).sfc" lies beside this script (or in build/),
# else corvath-demo with the project's own demonstration cartridge.
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) the program opens its window
# and plays until it is closed. Without one it runs the same program under
# xvfb-run for 600 frames, writes the picture of frame 600 into build/ and
# ends by itself; the program's output and exit status are passed through.
# Arguments given to this script are handed to the program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
root="$PWD"

tools/install-deps.sh

# Configure only once: a build folder with a CMake cache is reconfigured by
# the build itself when a CMakeLists.txt changes. Build only the two programs
# and what they need (no tests, no benchmarks).
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$(nproc)" --target corvath corvath_demo

dump="Corvath - Thessmoor (USA).sfc"
args=()
if [ -f "$root/$dump" ]; then
    program=corvath
    args=("$root/$dump")
elif [ -f "$root/build/$dump" ]; then
    program=corvath
else
    program=corvath-demo
    echo "No \"$dump\" beside run.sh: starting corvath-demo with the demonstration cartridge."
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$root/build/$program" "${args[@]}" "$@"
fi

picture="$root/build/$program.ppm"
echo "No display: running $program under xvfb-run for 600 frames."
status=0
SDL_AUDIODRIVER=dummy QUARNEL_RUN_FRAMES=600 QUARNEL_SCREENSHOT="$picture" \
    QUARNEL_SCREENSHOT_FRAME=600 \
    xvfb-run -a "$root/build/$program" --no-launcher "${args[@]}" "$@" || status=$?
if [ "$status" -eq 0 ]; then
    echo "The picture of frame 600 is in $picture (PPM)."
else
    echo "$program ended with exit status $status."
fi
exit "$status"
