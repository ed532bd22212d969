// The line renderer against real time: whole 224-line frames of a busy
// Mode 1 scene (three scrolled layers of varied tiles, 128 sprites of mixed
// sizes and priorities, colour math through the sub screen, a colour window
// and a window on BG1). "frames_per_s" is frames rendered per host second;
// "x_realtime" is that over the console's 60.0988 frames per second.
//
// The same scene on a widened picture (E extra columns per side, BG1
// mirrored, BG2 through an elastic split band, BG3 widened and drawn
// directly), rendered in turn with the plain 256-column frame:
// "column_cost" is the cost of each added column over the cost per column
// of the 256-column frame, ((t_wide - t_256) / (W - 256)) / (t_256 / 256).
//
// The same scene at 384 columns with the world-tile shadow active on BG1 and
// BG2 (camera at the layers' scrolls, the side columns known), rendered in
// turn with the shadow inactive: "shadow_cost" is the shadowed frame's time,
// the per-frame capture included, over the plain one's (target: at most
// 1.10).
#include "bench/bench_rates.h"
#include "bench/ppu_bench_scene.h"
#include "console/ppu.h"
#include "console/ppu_render.h"
#include "console/ppu_ws_config.h"
#include "console/ws_shadow.h"
#include "tests/support/ppu_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace ppu_scene;

void BM_PpuRenderBusyMode1Frame(benchmark::State &state) {
    Ppu *ppu = ppu_init();
    ppu_reset(ppu);
    ppu_bench::busy_mode1_scene(ppu);
    Frame frame;
    int64_t frames = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        render(ppu, &frame);
        benchmark::DoNotOptimize(frame.pixels.data());
        frames++;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        bench_ratio((double)frames / kRealFramesPerSecond, clock.seconds());
    ppu_free(ppu);
}
BENCHMARK(BM_PpuRenderBusyMode1Frame);

// What the game's code applies after the host's PpuSetExtraSpace.
void wide_settings(Ppu *ppu) {
    PpuSetWidescreenLayerMirror(ppu, 0x01);
    PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 0, 1, 0, 225, 40, 60, 196, 216);
    PpuSetWidescreenBg3Widen(ppu, 1);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PpuRenderWideFrame(benchmark::State &state) {
    int extra = (int)state.range(0), width = 256 + 2 * extra;
    Ppu *ppu = ppu_init();
    ppu_reset(ppu);
    ppu_bench::busy_mode1_scene(ppu);
    Frame narrow, wide(width);
    double narrow_seconds = 0, wide_seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        PpuSetExtraSpace(ppu, 0);
        render(ppu, &narrow);
        narrow_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        PpuSetExtraSpace(ppu, (uint16_t)extra);
        wide_settings(ppu);
        render(ppu, &wide);
        wide_seconds += seconds_since(start);
        benchmark::DoNotOptimize(wide.pixels.data());
        frames++;
    }
    if (frames > 0 && narrow_seconds > 0) {
        state.counters["x_realtime"] = (double)frames / wide_seconds / kRealFramesPerSecond;
        state.counters["x_realtime_256"] = (double)frames / narrow_seconds / kRealFramesPerSecond;
        state.counters["column_cost"] =
            ((wide_seconds - narrow_seconds) / (width - 256)) / (narrow_seconds / 256);
    }
    ppu_free(ppu);
}
BENCHMARK(BM_PpuRenderWideFrame)->Arg(64)->Arg(272);

// What the game's code does each frame: the camera, then the capture.
void arm_shadow(Ppu *ppu) {
    for (int layer = 0; layer < 2; layer++)
        WsShadowSetWorld(layer, ppu->regs.hscroll[layer], ppu->regs.vscroll[layer]);
    WsShadowFrame(ppu);
}

void BM_PpuRenderShadowedFrame(benchmark::State &state) {
    Ppu *ppu = ppu_init();
    ppu_reset(ppu);
    ppu_bench::busy_mode1_scene(ppu);
    PpuSetExtraSpace(ppu, 64);
    WsShadowReset();
    arm_shadow(ppu);
    // Every tile of the side columns known, so the lookups hit.
    for (int layer = 0; layer < 2; layer++) {
        int column = ppu->regs.hscroll[layer] >> 3, row = ppu->regs.vscroll[layer] >> 3;
        for (int r = row; r < row + 30; r++) {
            for (int c = column - 9; c < column; c++)
                WsShadowForceTile(layer, c, r, (uint16_t)(c + r));
            for (int c = column + 32; c < column + 42; c++)
                WsShadowForceTile(layer, c, r, (uint16_t)(c * 3 + r));
        }
    }
    Frame plain(384), shadowed(384);
    double plain_seconds = 0, shadowed_seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        WsShadowFrame(ppu); // nothing armed: both layers inactive
        render(ppu, &plain);
        plain_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        arm_shadow(ppu);
        render(ppu, &shadowed);
        shadowed_seconds += seconds_since(start);
        benchmark::DoNotOptimize(shadowed.pixels.data());
        frames++;
    }
    if (frames > 0 && plain_seconds > 0) {
        state.counters["x_realtime"] = (double)frames / shadowed_seconds / kRealFramesPerSecond;
        state.counters["shadow_cost"] = shadowed_seconds / plain_seconds;
    }
    WsShadowReset();
    ppu_free(ppu);
}
BENCHMARK(BM_PpuRenderShadowedFrame);

} // namespace
