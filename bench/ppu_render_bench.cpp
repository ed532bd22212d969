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
#include "bench/bench_rates.h"
#include "console/ppu.h"
#include "console/ppu_render.h"
#include "console/ppu_ws_config.h"
#include "tests/support/ppu_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace ppu_scene;

void busy_mode1_scene(Ppu *ppu) {
    reg(ppu, kInidisp, 0x0F);
    reg(ppu, kBgmode, 0x09);
    reg(ppu, kBg1sc, 0x01); // 64 x 32
    reg(ppu, kBg1sc + 1, 0x09);
    reg(ppu, kBg1sc + 2, 0x10);
    reg(ppu, kBg12nba, 0x22);
    reg(ppu, kBg34nba, 0x03);
    reg(ppu, kObsel, 0x62); // 16 / 32, names at $4000
    for (int t = 0; t < 64; t++) {
        uint8_t pixels[64];
        for (int i = 0; i < 64; i++) pixels[i] = (uint8_t)((i * 7 + t * 3) % 16);
        tile(ppu, 0x2000, t, 4, pixels);
        tile(ppu, 0x4000, t, 4, pixels);
        for (int i = 0; i < 64; i++) pixels[i] = (uint8_t)((i + t) % 4);
        tile(ppu, 0x3000, t, 2, pixels);
    }
    for (int i = 0; i < 256; i++) colour(ppu, i, bgr(i % 32, (i / 8) % 32, (i * 3) % 32));
    for (int row = 0; row < 32; row++) {
        for (int col = 0; col < 64; col++) {
            uint16_t flags = (uint16_t)(((col + row) % 3 == 0 ? kPriority : 0) |
                                        (col % 5 == 0 ? kFlipX : 0) | (row % 7 == 0 ? kFlipY : 0));
            map_entry(ppu, 0x0000, col, row, entry((col * 3 + row) % 64, col % 8, flags));
            if (col < 32) {
                map_entry(ppu, 0x0800, col, row, entry((col + row * 5) % 64, row % 8, flags));
                map_entry(ppu, 0x1000, col, row,
                          (col + row) % 4 ? entry((col ^ row) % 64, col % 8, flags) : 0);
            }
        }
    }
    scroll(ppu, 0, 37, 11);
    scroll(ppu, 1, 5, 200);
    scroll(ppu, 2, 300, 3);
    for (int n = 0; n < kPpuSpriteCount; n++)
        sprite(ppu, n, (n * 37) % 300, (n * 53) % 230, (n * 2) % 64,
               sprite_attr(n % 8, n % 4, n % 3 ? 0 : kFlipX), n % 5 == 0);
    // Colour math: half-add BG3 on the sub screen to BG1, BG2 and the
    // backdrop inside a colour window; BG1 masked by window 2.
    reg(ppu, kTm, 0x13);
    reg(ppu, kTs, 0x04);
    reg(ppu, kWh0, 40);
    reg(ppu, kWh0 + 1, 200);
    reg(ppu, kWh0 + 2, 90);
    reg(ppu, kWh0 + 3, 120);
    reg(ppu, kW12sel, 0x08);
    reg(ppu, kWobjsel, 0x20);
    reg(ppu, kTmw, 0x01);
    reg(ppu, kCgwsel, 0x12);
    reg(ppu, kCgadsub, 0x63);
}

void BM_PpuRenderBusyMode1Frame(benchmark::State &state) {
    Ppu *ppu = ppu_init();
    ppu_reset(ppu);
    busy_mode1_scene(ppu);
    Frame frame;
    int64_t frames = 0;
    for (auto _ : state) {
        render(ppu, &frame);
        benchmark::DoNotOptimize(frame.pixels.data());
        frames++;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter((double)frames / kRealFramesPerSecond, benchmark::Counter::kIsRate);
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
    busy_mode1_scene(ppu);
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

} // namespace
