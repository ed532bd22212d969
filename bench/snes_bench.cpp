// The console's hot paths against real time: the beam advanced in steps the
// size of CPU instructions, work-RAM accesses through the bus, and VRAM
// uploads through the PPU's data ports. The "x_realtime" counter is emulated
// time over host time (fields at 60.0988 per second); "x_real_chip" is bytes
// over the real DMA rate of one byte per 8 master clocks.
#include "bench/bench_rates.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/common_rtl.h"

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

// The whole of VRAM (64 KiB) written through $2118/$2119 on the bus, as a
// DMA upload writes it: every byte goes through the PPU's VRAM data path and
// its write notices.
void BM_BusVramPortUpload(benchmark::State &state) {
    BenchConsole console;
    // The bus reaches the PPU through the runtime's globals.
    Snes *saved_snes = g_snes;
    Ppu *saved_ppu = g_ppu;
    g_snes = console.snes;
    g_ppu = console.snes->ppu;
    snes_write(console.snes, 0x2115, 0x80); // step after the high byte
    int64_t bytes = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        snes_write(console.snes, 0x2116, 0x00);
        snes_write(console.snes, 0x2117, 0x00);
        for (uint32_t i = 0; i < 0x8000; i++) {
            snes_write(console.snes, 0x2118, (uint8_t)i);
            snes_write(console.snes, 0x2119, (uint8_t)(i >> 8));
        }
        bytes += 0x10000;
    }
    benchmark::DoNotOptimize(console.snes->ppu);
    g_snes = saved_snes;
    g_ppu = saved_ppu;
    state.counters["x_real_chip"] = bench_ratio((double)bytes * 8.0 / 21477272.0, clock.seconds());
}
BENCHMARK(BM_BusVramPortUpload);

} // namespace
