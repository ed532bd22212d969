// Interpreter speed: a tight loop of ordinary 65816 code (16-bit table sums
// from work RAM, direct-page and long stores, a JSR to an 8-bit copy loop with
// EOR, memory increments, branches) run over a flat-memory bus, once with byte
// callbacks only and once with word callbacks as the main CPU's bridge offers
// them. Reports emulated instructions and CPU cycles per host second and
// "x_real_chip", emulated cycles over the real chip's (about 3.58 MHz) in the
// same host time.
#include "bench/bench_rates.h"
#include "runtime/interp816.h"

#include <benchmark/benchmark.h>

#include <string.h>
#include <vector>

namespace {

// Assembled at $00:8000; the reset vector points there.
const uint8_t kProgram[] = {
    0x18,             // 8000 CLC
    0xFB,             // 8001 XCE              ; native mode
    0xC2, 0x30,       // 8002 REP #$30         ; 16-bit A, X, Y
    0xA9, 0xFF, 0x1F, // 8004 LDA #$1FFF
    0x1B,             // 8007 TCS
    0xA9, 0x00, 0x00, // 8008 LDA #$0000
    0x5B,             // 800B TCD
    0xF4, 0x7E, 0x7E, // 800C PEA $7E7E
    0xAB,             // 800F PLB
    0xAB,             // 8010 PLB              ; DB = $7E
    // loop:
    0xA2, 0x00, 0x00,       // 8011 LDX #$0000
    0xA9, 0x00, 0x00,       // 8014 LDA #$0000
    0x18,                   // 8017 CLC
    0x7D, 0x00, 0x20,       // 8018 ADC $2000,X    ; sum16:
    0x85, 0x10,             // 801B STA $10
    0xE8,                   // 801D INX
    0xE8,                   // 801E INX
    0xE0, 0x20, 0x00,       // 801F CPX #$0020
    0xD0, 0xF4,             // 8022 BNE sum16
    0x20, 0x32, 0x80,       // 8024 JSR sub8
    0xEE, 0x00, 0x01,       // 8027 INC $0100
    0xA5, 0x10,             // 802A LDA $10
    0x8F, 0x00, 0x30, 0x7E, // 802C STA $7E3000
    0x80, 0xDF,             // 8030 BRA loop
    // sub8:
    0xE2, 0x20,       // 8032 SEP #$20
    0xA0, 0x10, 0x00, // 8034 LDY #$0010
    0xB9, 0x00, 0x21, // 8037 LDA $2100,Y      ; s8:
    0x49, 0x5A,       // 803A EOR #$5A
    0x99, 0x00, 0x22, // 803C STA $2200,Y
    0x88,             // 803F DEY
    0x10, 0xF5,       // 8040 BPL s8
    0xC2, 0x20,       // 8042 REP #$20
    0x60,             // 8044 RTS
};

struct Bus {
    std::vector<uint8_t> memory = std::vector<uint8_t>(1u << 24);
};

uint8_t bus_read8(void *user, uint32_t address) {
    return ((Bus *)user)->memory[address];
}

void bus_write8(void *user, uint32_t address, uint8_t value) {
    ((Bus *)user)->memory[address] = value;
}

bool bus_read16(void *user, uint32_t lo, uint32_t hi, uint16_t *out) {
    const uint8_t *memory = ((Bus *)user)->memory.data();
    *out = (uint16_t)(memory[lo] | memory[hi] << 8);
    return true;
}

bool bus_write16(void *user, uint32_t lo, uint32_t hi, uint16_t value, bool) {
    uint8_t *memory = ((Bus *)user)->memory.data();
    memory[lo] = (uint8_t)value;
    memory[hi] = (uint8_t)(value >> 8);
    return true;
}

void run_mix(benchmark::State &state, bool word_callbacks) {
    Bus bus;
    memcpy(&bus.memory[0x8000], kProgram, sizeof(kProgram));
    bus.memory[0xFFFC] = 0x00;
    bus.memory[0xFFFD] = 0x80;
    for (uint32_t i = 0; i < 0x40; i++) bus.memory[0x7E2000 + i] = (uint8_t)(i * 7);
    Interp816 *cpu = interp816_init(&bus, bus_read8, bus_write8);
    if (!cpu) {
        state.SkipWithError("out of memory");
        return;
    }
    if (word_callbacks) {
        cpu->read16 = bus_read16;
        cpu->write16 = bus_write16;
    }
    interp816_reset(cpu);

    constexpr int kStepsPerIteration = 100000;
    uint64_t cycles = 0;
    uint64_t steps = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        for (int i = 0; i < kStepsPerIteration; i++) cycles += (uint64_t)interp816_runOpcode(cpu);
        steps += kStepsPerIteration;
    }
    double seconds = clock.seconds();
    benchmark::DoNotOptimize(cycles);
    if (cpu->PB != 0 || cpu->PC < 0x8011 || cpu->PC > 0x8044)
        state.SkipWithError("the program left its loop");
    interp816_free(cpu);

    state.counters["insns_per_s"] = benchmark::Counter((double)steps, benchmark::Counter::kIsRate);
    state.counters["cycles_per_s"] =
        benchmark::Counter((double)cycles, benchmark::Counter::kIsRate);
    // Emulated time over host time: how many real chips one core keeps up with.
    state.counters["x_real_chip"] = bench_ratio((double)cycles / kRealChipHz, seconds);
    state.counters["cycles_per_insn"] = (double)cycles / (double)steps;
}

void BM_Interp816_Mix_ByteCallbacks(benchmark::State &state) {
    run_mix(state, false);
}
void BM_Interp816_Mix_WordCallbacks(benchmark::State &state) {
    run_mix(state, true);
}

BENCHMARK(BM_Interp816_Mix_ByteCallbacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interp816_Mix_WordCallbacks)->Unit(benchmark::kMillisecond);

} // namespace
