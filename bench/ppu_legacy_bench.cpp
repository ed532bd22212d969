// The per-pixel renderer against real time, one line at a time (lines 1 to
// 224 in turn, sprites included): the busy Mode 1 scene that the line
// renderer's benchmark draws, and the same scene as interlaced hires mode 5
// with colour math through the sub screen. "lines_per_s" is lines rendered
// per host second; "x_realtime" is that over the console's 224 lines at
// 60.0988 frames per second.
#include "bench/bench_rates.h"
#include "bench/ppu_bench_scene.h"
#include "console/ppu.h"
#include "console/ppu_render.h"
#include "tests/support/ppu_scene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ppu_scene;

void hires_mode5_scene(Ppu *ppu) {
    ppu_bench::busy_mode1_scene(ppu);
    reg(ppu, kBgmode, 0x05);
    reg(ppu, kSetini, 0x01);
    reg(ppu, kTs, 0x03);
}

void run_lines(benchmark::State &state, void (*scene)(Ppu *)) {
    Ppu *ppu = ppu_init();
    ppu_reset(ppu);
    scene(ppu);
    Frame frame;
    PpuBeginDrawing(ppu, frame.pixels.data(), kPitchBytes, 0);
    ppu_runLine(ppu, 0);
    int line = 1;
    int64_t lines = 0;
    for (auto _ : state) {
        ppu_runLine(ppu, line);
        benchmark::DoNotOptimize(frame.pixels.data());
        line = line % kHeight + 1;
        lines++;
    }
    state.counters["lines_per_s"] = benchmark::Counter((double)lines, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(
        (double)lines / ((double)kHeight * kRealFramesPerSecond), benchmark::Counter::kIsRate);
    ppu_free(ppu);
}

void BM_PpuLegacyBusyMode1Line(benchmark::State &state) {
    run_lines(state, ppu_bench::busy_mode1_scene);
}
BENCHMARK(BM_PpuLegacyBusyMode1Line);

void BM_PpuLegacyHiresMode5Line(benchmark::State &state) {
    run_lines(state, hires_mode5_scene);
}
BENCHMARK(BM_PpuLegacyHiresMode5Line);

} // namespace
