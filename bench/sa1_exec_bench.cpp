// The SA-1's step against its real clock: a bare chip running a busy
// 65816 loop (16-bit reads of I-RAM, stores to BW-RAM through banks
// $40-$4F and back to I-RAM, counting and branching) with the timer's H
// and V match enabled, synced one frame of master clocks at a time.
// "x_real_chip" is SA-1 cycles over the real chip's 10,738,636 per second
// in the same host time; "cycles_per_s" the SA-1 cycles per host second.
#include "bench/bench_rates.h"
#include "coprocessors/sa1.h"

#include <benchmark/benchmark.h>

#include <string.h>
#include <vector>

namespace {

constexpr double kMasterHz = 21477272.0;
constexpr double kSa1Hz = kMasterHz / 2; // 10,738,636 cycles per second
constexpr uint64_t kFrameClocks = 357368;

// Assembled at $00:8000, the SA-1's reset vector (CRV).
const uint8_t kProgram[] = {
    0x18,                   // 8000 CLC
    0xFB,                   // 8001 XCE              ; native mode
    0xE2, 0x20,             // 8002 SEP #$20
    0xA9, 0xFF,             // 8004 LDA #$FF
    0x8D, 0x2A, 0x22,       // 8006 STA $222A        ; CIWP: I-RAM open
    0xA9, 0x80,             // 8009 LDA #$80
    0x8D, 0x27, 0x22,       // 800B STA $2227        ; CBWE: BW-RAM open
    0xA9, 0x03,             // 800E LDA #$03
    0x8D, 0x10, 0x22,       // 8010 STA $2210        ; TMC: H and V match
    0xC2, 0x30,             // 8013 REP #$30         ; 16-bit A, X, Y
    0xA2, 0x00, 0x00,       // 8015 LDX #$0000       ; loop:
    0xBD, 0x00, 0x00,       // 8018 LDA $0000,X      ; copy: I-RAM
    0x18,                   // 801B CLC
    0x69, 0x01, 0x00,       // 801C ADC #$0001
    0x9F, 0x00, 0x00, 0x40, // 801F STA $400000,X    ; BW-RAM
    0x9D, 0x00, 0x04,       // 8023 STA $0400,X      ; I-RAM
    0xE8,                   // 8026 INX
    0xE8,                   // 8027 INX
    0xE0, 0x00, 0x02,       // 8028 CPX #$0200
    0xD0, 0xEB,             // 802B BNE copy
    0xEE, 0x00, 0x06,       // 802D INC $0600
    0x80, 0xE3,             // 8030 BRA loop
};

void BM_Sa1BusyLoop(benchmark::State &state) {
    std::vector<uint8_t> rom(0x8000, 0xEA);
    memcpy(rom.data(), kProgram, sizeof(kProgram));
    std::vector<uint8_t> bwram(0x10000);
    Sa1 *sa1 = sa1_create(rom.data(), (uint32_t)rom.size(), bwram.data(), (uint32_t)bwram.size());
    sa1_set_cpu_bus_address(sa1, 0x7E0000); // the main CPU off ROM
    sa1_sync(sa1, 0);
    sa1_cpu_write(sa1, 0x00, 0x2203, 0x00);
    sa1_cpu_write(sa1, 0x00, 0x2204, 0x80);
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x00); // released at $8000
    uint64_t target = 0;
    BenchHostClock clock;
    uint64_t start_clock = sa1_master_clock(sa1);
    uint64_t start_steps = sa1_instructions_executed(sa1);
    for (auto _ : state) {
        target += kFrameClocks;
        sa1_sync(sa1, target);
    }
    double seconds = clock.seconds();
    double cycles = (double)(sa1_master_clock(sa1) - start_clock) / 2;
    state.counters["x_real_chip"] = bench_ratio(cycles / kSa1Hz, seconds);
    state.counters["cycles_per_s"] = seconds > 0 ? cycles / seconds : 0;
    state.counters["insns_per_s"] =
        seconds > 0 ? (double)(sa1_instructions_executed(sa1) - start_steps) / seconds : 0;
    benchmark::DoNotOptimize(bwram.data());
    sa1_destroy(sa1);
}
BENCHMARK(BM_Sa1BusyLoop);

} // namespace
