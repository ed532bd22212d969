// The console's hot paths against real time: the beam advanced in steps the
// size of CPU instructions, and work-RAM accesses through the bus. The
// "x_realtime" counter is emulated time over host time (fields at 60.0988
// per second).
#include "bench/bench_rates.h"
#include "console/snes.h"
#include "console/snes_bus.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct BenchConsole {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kSnesWramSize);
    Snes *snes = snes_init(ram.data());
    BenchConsole() { snes_reset(snes, true); }
    ~BenchConsole() { snes_free(snes); }
};

void BM_BeamFieldInInstructionSteps(benchmark::State &state) {
    BenchConsole console;
    snes_set_hdma_beam_enabled(console.snes, false);
    const uint32_t step = 18; // a three-cycle instruction at 6 master clocks
    int64_t fields = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        for (uint32_t done = 0; done < (uint32_t)kSnesClocksPerField; done += step)
            snes_advance_master_cycles(console.snes, step);
        fields++;
    }
    state.counters["x_realtime"] =
        bench_ratio((double)fields / kRealFramesPerSecond, clock.seconds());
}
BENCHMARK(BM_BeamFieldInInstructionSteps);

// About 120,000 work-RAM reads and writes: more bus traffic than a busy field.
void BM_BusWorkRamTrafficPerField(benchmark::State &state) {
    BenchConsole console;
    int64_t fields = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 60000; i++) {
            uint32_t address = 0x7E0000 | (i & 0xFFFF);
            sum += snes_read(console.snes, address);
            snes_write(console.snes, address, (uint8_t)sum);
        }
        benchmark::DoNotOptimize(sum);
        fields++;
    }
    state.counters["x_realtime"] =
        bench_ratio((double)fields / kRealFramesPerSecond, clock.seconds());
}
BENCHMARK(BM_BusWorkRamTrafficPerField);

} // namespace
