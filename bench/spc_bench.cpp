// The SPC700 alone on the APU's own bus (registers and boot ROM in place, no
// 65816): a sound program looping over 8- and 16-bit arithmetic, direct-page,
// absolute and indexed memory forms, branches and timer reads, run through
// spc_runOpcode. Each iteration runs one emulated second. Counter
// "x_realtime": SPC700 cycles per host second over the chip's 1,024,000.
#include "bench/bench_rates.h"
#include "console/apu.h"
#include "console/spc.h"

#include <benchmark/benchmark.h>

#include <string.h>

namespace {

const uint16_t kProgramAt = 0x0400;
const uint8_t kProgram[] = {
    0x8F, 0x01, 0xFA, // MOV $FA, #$01     timer 0 target 1
    0x8F, 0x81, 0xF1, // MOV $F1, #$81     timer 0 on, boot ROM kept
    0xCD, 0x00,       // MOV X, #$00
    // loop ($0408):
    0xE8, 0x10,       // MOV A, #$10
    0x60,             // CLRC
    0x84, 0x20,       // ADC A, $20
    0xC4, 0x20,       // MOV $20, A
    0xF5, 0x00, 0x05, // MOV A, !$0500+X
    0x88, 0x03,       // ADC A, #$03
    0xD5, 0x00, 0x05, // MOV !$0500+X, A
    0x3D,             // INC X
    0xBA, 0x22,       // MOVW YA, $22
    0x7A, 0x24,       // ADDW YA, $24
    0xDA, 0x22,       // MOVW $22, YA
    0xE5, 0x00, 0x06, // MOV A, !$0600
    0xA8, 0x01,       // SBC A, #$01
    0xC5, 0x00, 0x06, // MOV !$0600, A
    0xE4, 0xFD,       // MOV A, $FD       timer 0 counter
    0x1A, 0x26,       // DECW $26
    0xD0, 0xDC,       // BNE loop
    0x2F, 0xDA,       // BRA loop
};
const int64_t kCyclesPerIteration = (int64_t)kRealSpcHz;

void BM_Spc700(benchmark::State &state) {
    Apu *apu = apu_init();
    if (!apu) {
        state.SkipWithError("out of memory");
        return;
    }
    apu_reset(apu);
    memcpy(&apu->ram[kProgramAt], kProgram, sizeof(kProgram));
    apu->ram[0x24] = 0x01; // ADDW operand $0101
    apu->ram[0x25] = 0x01;
    apu->spc->pc = kProgramAt;
    int64_t cycles = 0;
    for (auto _ : state) {
        int64_t run = 0;
        while (run < kCyclesPerIteration) run += spc_runOpcode(apu->spc);
        cycles += run;
    }
    benchmark::DoNotOptimize(apu->ram[0x20]);
    if (apu->spc->stopped || apu->spc->pc < kProgramAt ||
        apu->spc->pc >= kProgramAt + sizeof(kProgram))
        state.SkipWithError("the sound program left its loop");
    state.counters["x_realtime"] =
        benchmark::Counter((double)cycles / kRealSpcHz, benchmark::Counter::kIsRate);
    apu_free(apu);
}
BENCHMARK(BM_Spc700)->Unit(benchmark::kMillisecond);

} // namespace
