// The line renderer against real time: whole 224-line frames of a busy
// Mode 1 scene (three scrolled layers of varied tiles, 128 sprites of mixed
// sizes and priorities, colour math through the sub screen, a colour window
// and a window on BG1). "frames_per_s" is frames rendered per host second;
// "x_realtime" is emulated time over host time (frames at 60.0988 per
// second).
#include "bench/bench_rates.h"
#include "bench/ppu_bench_scene.h"
#include "console/ppu.h"
#include "console/ppu_render.h"
#include "tests/support/ppu_scene.h"

#include <benchmark/benchmark.h>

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

} // namespace
