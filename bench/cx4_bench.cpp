// A bare Cx4 running an HG51B loop of ALU work, RAM reads and writes and
// data ROM reads, against its real clock: "x_real_chip" is HG51B cycles per
// host second over the chip's 20,000,000 (one instruction per cycle).
#include "bench/bench_rates.h"
#include "coprocessors/cx4.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double kCx4Hz = 20000000.0;

// Words from the HG51B instruction table (14 cycles a round).
const uint16_t kLoop[] = {
    0x6400, // 0  ld a, #0
    0xE060, // 1  st $60          GPR 0 := A
    0x6060, // 2  ld a, $60       loop:
    0x8401, // 3  add #1
    0xE060, // 4  st $60
    0x7000, // 5  rdrom a         ROM data := data ROM[A & $3FF]
    0x6008, // 6  ld a, $08
    0x8060, // 7  add $60
    0xE00C, // 8  st $0C          RAM data := A
    0xE800, // 9  wrram 0, a      RAM[A & $FFF] := RAM data byte 0
    0x6900, // 10 rdram 1, a      RAM data byte 1 := RAM[A & $FFF]
    0xA80C, // 11 xor $0C
    0xC403, // 12 shr #3
    0x0802, // 13 jmp 2
};

void BM_Cx4AluRamDataRomLoop(benchmark::State &state) {
    std::vector<uint8_t> rom(0x8000);
    for (size_t i = 0; i < sizeof(kLoop) / sizeof(kLoop[0]); i++) {
        rom[2 * i] = (uint8_t)kLoop[i];
        rom[2 * i + 1] = (uint8_t)(kLoop[i] >> 8);
    }
    Cx4 *cx4 = cx4_create(rom.data(), (uint32_t)rom.size(), nullptr, 0);
    cx4_synthesize_data_rom(cx4);
    uint64_t now = 1;
    cx4_sync(cx4, now);
    cx4_write(cx4, 0x7F4A, 0x80);  // cache base $008000: ROM offset 0
    cx4_write(cx4, 0x7F4F, 0x00);  // start
    const uint64_t kSlice = 21477; // about 1 ms of master clocks
    uint64_t instructions_before = cx4_instructions_executed(cx4);
    BenchHostClock clock;
    for (auto _ : state) {
        now += kSlice;
        cx4_sync(cx4, now);
    }
    double seconds = clock.seconds();
    double cycles = (double)(now - 1) * kCx4Hz / 21477272.0;
    state.counters["x_real_chip"] = bench_ratio(cycles / kCx4Hz, seconds);
    state.counters["insns_per_s"] =
        benchmark::Counter((double)(cx4_instructions_executed(cx4) - instructions_before),
                           benchmark::Counter::kIsRate);
    cx4_destroy(cx4);
}
BENCHMARK(BM_Cx4AluRamDataRomLoop);

} // namespace
