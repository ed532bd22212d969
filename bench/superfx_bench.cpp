// A bare GSU running a drawing job: a PLOT loop over a 256 x 192 4 bpp
// screen at CLSR 1 (21 MHz), each pixel's colour read from a ROM table
// through the ROM buffer with GETC, the loop running from the instruction
// cache. Each iteration runs one whole job through the run loop of
// superfx_sync (superfx_run). Counter
// "x_realtime": master clocks the GSU spent per host second over the
// console's 21,477,272.
#include "bench/bench_rates.h"
#include "coprocessors/superfx.h"

#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

namespace {

const double kMasterHz = 21477272.0;

// At $00:8000 (ROM offset 0); the colour table is the rest of bank 0's ROM,
// from $8800 on (R14 runs on through all 64 KiB of the bank's addresses).
const uint8_t kProgram[] = {
    0xFE, 0x00, 0x88, // $8000 IWT R14, #$8800
    0xF2, 0x00, 0x00, // $8003 IWT R2, #0       y
    0x02,             // $8006 CACHE            CBR := $8000
    0xF1, 0x00, 0x00, // $8007 row: IWT R1, #0  x
    0xFC, 0x00, 0x01, // $800A IWT R12, #256
    0xFD, 0x10, 0x80, // $800D IWT R13, #$8010
    0xDF,             // $8010 pixel: GETC      COLR := table byte
    0xDE,             // $8011 INC R14          starts the next ROM buffer read
    0x3C,             // $8012 LOOP
    0x4C,             // $8013 PLOT             (delay slot)
    0xD2,             // $8014 INC R2
    0xF0, 0xC0, 0x00, // $8015 IWT R0, #192
    0xB2,             // $8018 FROM R2
    0x3F, 0x60,       // $8019 CMP R0
    0x08, 0xEA,       // $801B BNE row          $801D - 22 = $8007
    0x01,             // $801D NOP              (delay slot)
    0x3D, 0x4C,       // $801E RPIX             writes back the pixel caches
    0x00,             // $8020 STOP
    0x01,             // $8021 NOP
};

void BM_SuperFxDrawingJob(benchmark::State &state) {
    std::vector<uint8_t> rom(0x10000);
    for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i * 7 + (i >> 8));
    memcpy(rom.data(), kProgram, sizeof(kProgram));
    std::vector<uint8_t> ram(0x10000);
    SuperFx *gsu =
        superfx_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
    if (!gsu) {
        state.SkipWithError("out of memory");
        return;
    }
    superfx_cpu_write_io(gsu, 0x3039, 0x01); // CLSR: 21 MHz
    superfx_cpu_write_io(gsu, 0x303A, 0x21); // SCMR: 4 bpp, 192 lines
    superfx_cpu_write_io(gsu, 0x3037, 0x80); // CFGR: IRQ masked
    int64_t clocks = 0;
    BenchHostClock host;
    for (auto _ : state) {
        superfx_cpu_write_io(gsu, 0x301E, 0x00);
        superfx_cpu_write_io(gsu, 0x301F, 0x80); // R15 := $8000: GO
        gsu->owed = INT64_MAX / 2;               // as if synced far ahead: runs until STOP
        int64_t before = gsu->owed;
        while (gsu->sfr & kSfrGo) superfx_run(gsu, kSuperFxStepsPerSync);
        clocks += before - gsu->owed;
    }
    double seconds = host.seconds();
    benchmark::DoNotOptimize(ram[0x100]);
    state.counters["x_realtime"] = bench_ratio((double)clocks / kMasterHz, seconds);
    state.counters["clocks_per_job"] = (double)clocks / (double)state.iterations();
    superfx_destroy(gsu);
}
BENCHMARK(BM_SuperFxDrawingJob)->Unit(benchmark::kMillisecond);

} // namespace
