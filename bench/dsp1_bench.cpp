// The DSP-1's uPD77C25 interpreter on a bare chip with a made-up firmware:
// a multiply-accumulate loop over data RAM (K and L from two RAM words, M
// added into A, DP stepping its low nibble), a conditional jump on DP and a
// DP high-nibble flip between blocks. Each iteration syncs one emulated
// second in frame-sized steps. Counter "x_real_chip": instructions per host
// second over the real chip's 7,600,000.
#include "bench/bench_rates.h"
#include "coprocessors/dsp1.h"

#include <benchmark/benchmark.h>

namespace {

// Hand-encoded uPD77C25 words (OP: source bits 7-4, destination 3-0, ALU
// 19-16, P select 21-20, DP low 14-13, DP high XOR 12-9; JP: condition
// 21-13, target 12-2; LD: immediate 21-6).
const uint32_t kProgram[] = {
    0xC00001, // 0: LD #0, A
    0x0000FC, // 1: OP MEM, KLM       L := RAM[DP], K := RAM[DP | $40]
    0x252000, // 2: OP ADD A, M; DPL+ A := A + M, DP low nibble + 1
    0x962004, // 3: JDPLNZ 1           until the low nibble wraps to 0
    0x000212, // 4: OP A, B; DPH^1     B := A, next block of 16 words
    0xA00004, // 5: JMP 1
};
const uint64_t kFrameClocks = 357368;
const int kFramesPerIteration = 60; // about one emulated second

void BM_Dsp1Firmware(benchmark::State &state) {
    Dsp1 *dsp1 = dsp1_create();
    if (!dsp1) {
        state.SkipWithError("out of memory");
        return;
    }
    uint8_t image[kDsp1FirmwareBytes] = {};
    for (size_t i = 0; i < sizeof(kProgram) / sizeof(kProgram[0]); i++) {
        image[3 * i] = (uint8_t)kProgram[i];
        image[3 * i + 1] = (uint8_t)(kProgram[i] >> 8);
        image[3 * i + 2] = (uint8_t)(kProgram[i] >> 16);
    }
    dsp1_install_firmware(dsp1, image);
    for (int i = 0; i < kDsp1DataRamWords; i++) dsp1->dataRam[i] = (uint16_t)(i * 0x3579 + 0x0123);
    uint64_t clock = 0;
    dsp1_sync(dsp1, clock);
    BenchHostClock host;
    for (auto _ : state) {
        for (int frame = 0; frame < kFramesPerIteration; frame++) {
            clock += kFrameClocks;
            dsp1_sync(dsp1, clock);
        }
    }
    double seconds = host.seconds();
    benchmark::DoNotOptimize(dsp1->a);
    if (dsp1->pc > 5) state.SkipWithError("the firmware left its loop");
    // Emulated time over host time: how many real chips one core keeps up with.
    state.counters["x_real_chip"] =
        bench_ratio((double)dsp1_instructions_executed(dsp1) / (double)kDsp1ClockHz, seconds);
    state.counters["insns_per_s"] =
        benchmark::Counter((double)dsp1_instructions_executed(dsp1), benchmark::Counter::kIsRate);
    dsp1_destroy(dsp1);
}
BENCHMARK(BM_Dsp1Firmware)->Unit(benchmark::kMillisecond);

} // namespace
