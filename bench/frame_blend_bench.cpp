// The per-frame picture filters on the host's frame sizes (256 x 224, the
// console's picture, and 800 x 240, the widest widescreen frame): frame
// blending (a blended apply) and the flash guard (a softened frame and one let
// through unchanged). Only the filter call is timed; setting up the next
// softened frame is not. Counters: "fps", filtered frames per host second,
// and "x_realtime", that rate over the console's 60.0988 frames per second.
#include "bench/bench_rates.h"
#include "presentation/flash_guard.h"
#include "presentation/frame_blend.h"

#include <benchmark/benchmark.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace {

std::vector<uint32_t> bench_picture(int width, int height, uint32_t level, uint32_t salt) {
    std::vector<uint32_t> pixels((size_t)width * height);
    for (size_t i = 0; i < pixels.size(); i++) {
        uint32_t noise = ((uint32_t)i * 2654435761u ^ salt) & 0x003F3F3Fu;
        pixels[i] = level * 0x00010101u + noise;
    }
    return pixels;
}

// Times `filter` alone on each iteration, after `prepare`, and reports the
// rate counters.
template <typename Prepare, typename Filter>
void run_timed(benchmark::State &state, Prepare prepare, Filter filter) {
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        prepare();
        BenchHostClock clock;
        benchmark::DoNotOptimize(filter());
        double elapsed = clock.seconds();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        frames++;
    }
    state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
    state.counters["x_realtime"] = bench_ratio(frames / kRealFramesPerSecond, seconds);
}

void BM_FrameBlendApply(benchmark::State &state) {
    int width = (int)state.range(0), height = (int)state.range(1);
    std::vector<uint32_t> frame = bench_picture(width, height, 40, 1);
    RedavaFrameBlend *blend = redava_frame_blend_create();
    redava_frame_blend_apply(blend, frame.data(), width, height, width * 4);
    run_timed(
        state, [] {},
        [&] { return redava_frame_blend_apply(blend, frame.data(), width, height, width * 4); });
    redava_frame_blend_destroy(blend);
}
BENCHMARK(BM_FrameBlendApply)->Args({256, 224})->Args({800, 240})->UseManualTime();

// A dark picture followed by a bright one: the bright one is softened.
void BM_FlashGuardSoftened(benchmark::State &state) {
    int width = (int)state.range(0), height = (int)state.range(1);
    const std::vector<uint32_t> dark = bench_picture(width, height, 20, 1);
    const std::vector<uint32_t> bright = bench_picture(width, height, 200, 2);
    std::vector<uint32_t> frame(dark.size());
    RedavaFlashGuard *guard = redava_flash_guard_create();
    int softened = 1;
    run_timed(
        state,
        [&] {
            redava_flash_guard_reset(guard);
            memcpy(frame.data(), dark.data(), dark.size() * 4);
            redava_flash_guard_apply(guard, frame.data(), width, height, width * 4);
            memcpy(frame.data(), bright.data(), bright.size() * 4);
        },
        [&] {
            int result = redava_flash_guard_apply(guard, frame.data(), width, height, width * 4);
            softened &= result;
            return result;
        });
    if (!softened) state.SkipWithError("a frame was not softened");
    redava_flash_guard_destroy(guard);
}
BENCHMARK(BM_FlashGuardSoftened)->Args({256, 224})->Args({800, 240})->UseManualTime();

// A steady picture: measured, then copied through unchanged.
void BM_FlashGuardUnchanged(benchmark::State &state) {
    int width = (int)state.range(0), height = (int)state.range(1);
    std::vector<uint32_t> frame = bench_picture(width, height, 120, 3);
    RedavaFlashGuard *guard = redava_flash_guard_create();
    redava_flash_guard_apply(guard, frame.data(), width, height, width * 4);
    run_timed(
        state, [] {},
        [&] { return redava_flash_guard_apply(guard, frame.data(), width, height, width * 4); });
    redava_flash_guard_destroy(guard);
}
BENCHMARK(BM_FlashGuardUnchanged)->Args({256, 224})->Args({800, 240})->UseManualTime();

} // namespace
