// Guest code through the interpreter bridge on the console bus, the way the
// frame drivers run it: slices of one field each (a master-clock deadline,
// then interp_bridge_run_until_quiescent from the resume PC) over a LoROM
// cartridge whose loop sums a ROM table, writes work RAM through the low
// mirror and bank $7E, calls an 8-bit copy loop and reads three I/O
// registers ($4212, $213F, $4016) per pass. Every instruction pays the
// bridge's whole per-step work: bus tally and epochs, time charge, console
// and cartridge sync, quiescence history, APU pacing.
//
// Counters: emulated CPU cycles per host second, "x_real_chip" (emulated
// cycles over the real chip's, about 3.58 MHz, in the same host time) and
// "x_realtime" (emulated time over host time). The cartridge loads with its
// load lines silenced.
#include "bench/bench_rates.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "tools/stdout_redirect.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// Assembled at $00:8000 (ROM offset 0).
const uint8_t kProgram[] = {
    0x18,                               // 8000 CLC
    0xFB,                               // 8001 XCE               ; native mode
    0xC2, 0x30,                         // 8002 REP #$30
    0xA9, 0xFF, 0x1F,                   // 8004 LDA #$1FFF
    0x1B,                               // 8007 TCS
    0xA9, 0x00, 0x00,                   // 8008 LDA #$0000
    0x5B,                               // 800B TCD
    0xA2, 0x00, 0x00,                   // 800C LDX #$0000        ; loop:
    0xA9, 0x00, 0x00,                   // 800F LDA #$0000
    0x18,                               // 8012 CLC
    0x7D, 0x00, 0x88,                   // 8013 ADC $8800,X       ; sum: ROM table
    0x85, 0x10,                         // 8016 STA $10           ; low mirror
    0xE8,                               // 8018 INX
    0xE8,                               // 8019 INX
    0xE0, 0x20, 0x00,                   // 801A CPX #$0020
    0xD0, 0xF4,                         // 801D BNE sum
    0x20, 0x40, 0x80,                   // 801F JSR sub8
    0xEE, 0x00, 0x01,                   // 8022 INC $0100
    0xA5, 0x10,                         // 8025 LDA $10
    0x8F, 0x00, 0x30, 0x7E,             // 8027 STA $7E3000
    0xE2, 0x20,                         // 802B SEP #$20
    0xAD, 0x12, 0x42,                   // 802D LDA $4212
    0xAD, 0x3F, 0x21,                   // 8030 LDA $213F
    0xAD, 0x16, 0x40,                   // 8033 LDA $4016
    0xC2, 0x20,                         // 8036 REP #$20
    0x80, 0xD2,                         // 8038 BRA loop
    0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, // 803A STP (never reached)
    0xE2, 0x20,                         // 8040 SEP #$20          ; sub8:
    0xA0, 0x10, 0x00,                   // 8042 LDY #$0010
    0xB9, 0x00, 0x02,                   // 8045 LDA $0200,Y       ; s8:
    0x49, 0x5A,                         // 8048 EOR #$5A
    0x99, 0x00, 0x03,                   // 804A STA $0300,Y
    0x88,                               // 804D DEY
    0x10, 0xF5,                         // 804E BPL s8
    0xC2, 0x20,                         // 8050 REP #$20
    0x60,                               // 8052 RTS
};

// A 32 KiB LoROM image: the program, a table at $8800 and a valid header.
std::vector<uint8_t> bench_image(void) {
    std::vector<uint8_t> image(0x8000, 0);
    memcpy(image.data(), kProgram, sizeof(kProgram));
    for (int i = 0; i < 0x40; i++) image[0x0800 + i] = (uint8_t)(i * 7);
    uint8_t *header = image.data() + 0x7FC0;
    memset(header, ' ', 21);
    memcpy(header, "BRIDGE BENCH", 12);
    header[21] = 0x20; // LoROM
    header[23] = 0x05; // 32 KiB
    header[25] = 0x01;
    header[28] = 0xCB; // complement of the checksum $1234
    header[29] = 0xED;
    header[30] = 0x34;
    header[31] = 0x12;
    image[0x7FFC] = 0x00; // reset vector $8000
    image[0x7FFD] = 0x80;
    return image;
}

void BM_InterpBridge_SlicesOnTheConsoleBus(benchmark::State &state) {
    std::vector<uint8_t> image = bench_image();
    int quiet = stdout_redirect_begin(kStdoutDiscarded);
    Snes *snes = SnesInit(image.data(), (int)image.size());
    stdout_redirect_end(quiet);
    if (!snes) {
        state.SkipWithError("the cartridge was refused");
        return;
    }
    g_cpu.e = 1;
    uint32_t resume = 0x008000;
    uint64_t cycles_before = g_cpu.cycles, master_before = g_cpu.master_clock;
    uint64_t steps_before = g_interp_bridge_steps;
    BenchHostClock clock;
    for (auto _ : state) {
        interp_bridge_set_master_deadline(g_cpu.master_clock + kSnesClocksPerField);
        interp_bridge_run_until_quiescent(&g_cpu, resume);
        interp_bridge_set_master_deadline(0);
        if (interp_bridge_lle_resume_pc()) resume = interp_bridge_lle_resume_pc();
    }
    double seconds = clock.seconds();
    uint64_t cycles = g_cpu.cycles - cycles_before;
    uint64_t fields = (g_cpu.master_clock - master_before) / kSnesClocksPerField;
    uint64_t steps = g_interp_bridge_steps - steps_before;
    if ((resume & 0xFFFF) < 0x800C || (resume & 0xFFFF) > 0x8052)
        state.SkipWithError("the program left its loop");
    state.counters["cycles_per_s"] =
        benchmark::Counter((double)cycles, benchmark::Counter::kIsRate);
    state.counters["insns_per_s"] = benchmark::Counter((double)steps, benchmark::Counter::kIsRate);
    state.counters["x_real_chip"] = bench_ratio((double)cycles / kRealChipHz, seconds);
    state.counters["x_realtime"] = bench_ratio((double)fields / kRealFramesPerSecond, seconds);
}
BENCHMARK(BM_InterpBridge_SlicesOnTheConsoleBus)->Unit(benchmark::kMillisecond);

} // namespace
