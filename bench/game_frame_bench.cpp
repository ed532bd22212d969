// Whole frames of test cartridges run headless through the per-frame driver
// and the draw step: the interpreter floor, the console and the PPU together,
// and the coprocessor on the boards that carry one. Each iteration runs 600
// frames (ten seconds of the console). Counters: "fps", frames per host
// second, and "x_realtime", emulated time over host time. The cartridge
// loads with its load lines silenced, so they do not break up the table.
#include "bench/bench_cartridge.h"
#include "bench/bench_rates.h"
#include "tools/headless_machine.h"

#include <benchmark/benchmark.h>

namespace {

const int kFramesPerIteration = 600;

void BM_GameFramesHeadless(benchmark::State &state, const char *cartridge) {
    if (!bench_start_cartridge(cartridge)) {
        state.SkipWithError("test cartridge not built");
        return;
    }
    int64_t frames = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        headless_machine_run_frames(kFramesPerIteration);
        frames += kFramesPerIteration;
    }
    double seconds = clock.seconds();
    state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = bench_ratio((double)frames / kRealFramesPerSecond, seconds);
    headless_machine_stop();
}
// The backdrop rewritten by HDMA on every line band; the CPU waits in WAI.
BENCHMARK_CAPTURE(BM_GameFramesHeadless, hdma_gradient, "hdma_gradient")
    ->Unit(benchmark::kMillisecond);
// A turned Mode 7 plane: the heaviest line renderer of the test cartridges.
BENCHMARK_CAPTURE(BM_GameFramesHeadless, mode7, "mode7")->Unit(benchmark::kMillisecond);
// A main loop that never waits: the interpreter runs the whole frame.
BENCHMARK_CAPTURE(BM_GameFramesHeadless, busy_loop, "busy_loop")->Unit(benchmark::kMillisecond);
// A sound program uploaded through the boot ROM, then run by the sound CPU
// through every frame while the main CPU spins.
BENCHMARK_CAPTURE(BM_GameFramesHeadless, spc_upload, "spc_upload")->Unit(benchmark::kMillisecond);
// A steady tone: the sound CPU and voice 0 of the S-DSP in every frame.
BENCHMARK_CAPTURE(BM_GameFramesHeadless, tone, "tone")->Unit(benchmark::kMillisecond);
// Coprocessor boards through the whole console, kept in step with the
// master clock: a SuperFX program drawing into its RAM, and an SA-1 running
// its own program (arithmetic, DMA, interrupts to the main CPU).
BENCHMARK_CAPTURE(BM_GameFramesHeadless, superfx_draw, "superfx_draw")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GameFramesHeadless, sa1_exec, "sa1_exec")->Unit(benchmark::kMillisecond);

} // namespace
