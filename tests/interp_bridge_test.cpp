// The bridge's bus side: read classification into epochs and the dynamic
// value slots, the word callbacks (I/O pairs whole, other pairs as two bytes), the write epoch, the
// register copy into the CPU record, the APU catch-up (and its switch), and
// the pre-opcode hook table.
#include "console/apu.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp816.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/register_io.h"
#include "runtime/state_stream.h"
#include "support/bridge_machine.h"
#include "support/guest_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

InterpBridgeEpochs epochs(void) {
    InterpBridgeEpochs e;
    interp_bridge_epochs(&e);
    return e;
}

class BridgeBus : public ::testing::Test {
  protected:
    void SetUp() override {
        machine = std::make_unique<GuestMachine>(lorom_image(8));
        interp_bridge_reset_dynamic_cache();
    }
    std::unique_ptr<GuestMachine> machine;
};

TEST_F(BridgeBus, ReadsCountByPlace) {
    struct Case {
        uint32_t address;
        int volatile_count, continuous_count;
    } cases[] = {
        {0x7E1234, 0, 0}, {0x7F0000, 0, 0}, // work RAM banks
        {0x001234, 0, 1}, {0x801FFF, 0, 1}, // the low mirror
        {0x002134, 1, 1}, {0x00213F, 1, 1}, {0x002140, 1, 1}, {0x80217F, 1, 1},
        {0x003000, 1, 1}, {0x004016, 1, 1}, {0x004017, 1, 1}, {0x004212, 1, 1},
        {0x002100, 1, 0}, {0x004210, 1, 0}, {0x004300, 1, 0}, {0x006000, 1, 0},
        {0x008000, 0, 0}, {0x80FFFF, 0, 0}, {0x400000, 0, 0}, {0xC01234, 0, 0}, // ROM
        {0x700000, 1, 0}, // battery RAM: no ROM pointer
    };
    for (const Case &c : cases) {
        InterpBridgeEpochs before = epochs();
        bridge_bus_read(&g_cpu, c.address);
        InterpBridgeEpochs after = epochs();
        EXPECT_EQ(after.volatile_reads - before.volatile_reads, (uint64_t)c.volatile_count)
            << std::hex << c.address;
        EXPECT_EQ(after.continuous_reads - before.continuous_reads, (uint64_t)c.continuous_count)
            << std::hex << c.address;
        EXPECT_EQ(after.write, before.write);
    }
}

TEST_F(BridgeBus, DynamicProgressCountsNewValuesOnly) {
    g_ram[0x0010] = 7;
    InterpBridgeEpochs before = epochs();
    EXPECT_EQ(bridge_bus_read(&g_cpu, 0x000010), 7);
    EXPECT_EQ(bridge_bus_read(&g_cpu, 0x000010), 7);
    InterpBridgeEpochs after = epochs();
    EXPECT_EQ(after.continuous_reads - before.continuous_reads, 2u);
    EXPECT_EQ(after.dynamic_progress - before.dynamic_progress, 1u);
    g_ram[0x0010] = 8;
    bridge_bus_read(&g_cpu, 0x000010);
    EXPECT_EQ(epochs().dynamic_progress - before.dynamic_progress, 2u);

    // $0010 and $0050 share a slot: alternating reads are progress each time.
    g_ram[0x0050] = 8;
    before = epochs();
    for (int i = 0; i < 4; i++) bridge_bus_read(&g_cpu, i % 2 ? 0x000010 : 0x000050);
    EXPECT_EQ(epochs().dynamic_progress - before.dynamic_progress, 4u);

    EXPECT_EQ(interp_bridge_reset_dynamic_cache(), 0);
    after = epochs();
    EXPECT_EQ(after.dynamic_progress | after.continuous_reads | after.volatile_reads | after.write,
              0u);
    bridge_bus_read(&g_cpu, 0x000010);
    EXPECT_EQ(epochs().dynamic_progress, 1u) << "the slots were cleared too";
}

// What one access leaves behind for the next: the epochs, the bus tally,
// the data bus and the address the cartridge heard.
struct BusTrace {
    InterpBridgeEpochs epochs;
    uint32_t bus_cycles;
    uint64_t bus_master;
    uint8_t open_bus;
    uint32_t cart_heard;
    bool operator==(const BusTrace &o) const {
        return epochs.write == o.epochs.write && epochs.volatile_reads == o.epochs.volatile_reads &&
               epochs.continuous_reads == o.epochs.continuous_reads &&
               epochs.dynamic_progress == o.epochs.dynamic_progress && bus_cycles == o.bus_cycles &&
               bus_master == o.bus_master && open_bus == o.open_bus && cart_heard == o.cart_heard;
    }
};

// Runs `access` from the same starting tally and returns what it left.
template <typename Access>
BusTrace trace_of(Access access) {
    s_interp_bus_timing_active = 1;
    s_interp_bus_cycles = 0;
    s_interp_bus_master = 0;
    interp_bridge_reset_dynamic_cache();
    access();
    BusTrace trace = {epochs(), s_interp_bus_cycles, s_interp_bus_master, g_cpu.open_bus,
                      g_snes->cart->lastCpuBusAddress};
    s_interp_bus_timing_active = 0;
    return trace;
}

TEST_F(BridgeBus, WordCallbacksTakeIoPairsWholeAndEveryOtherPairAsItsTwoBytes) {
    WriteReg(0x4202, 0x12);
    WriteReg(0x4203, 0x34);
    uint16_t value = 0;
    InterpBridgeEpochs before = epochs();
    ASSERT_TRUE(bridge_bus_read_word(&g_cpu, 0x004216, 0x004217, &value));
    EXPECT_EQ(value, 0x03A8);
    EXPECT_EQ(epochs().volatile_reads - before.volatile_reads, 1u) << "one 16-bit access";
    g_cpu.wram[0x0010] = 0x21;
    g_cpu.wram[0x0011] = 0x43;
    g_cpu.wram[0x1FFF] = 0x65;
    struct Pair {
        uint32_t low, high;
    } pairs[] = {
        {0x7E0010, 0x7E0011}, {0x000010, 0x000011}, {0x008000, 0x008001}, {0x004216, 0x004218},
        {0x401234, 0x401235}, {0x005FFF, 0x006000}, {0x001FFF, 0x002000}, {0x00FFFE, 0x00FFFF},
    };
    // Reads: the same value, epochs, tally, data bus and cartridge address as
    // read8 of the low byte, then of the high byte.
    for (const Pair &pair : pairs) {
        uint16_t word = 0, bytes = 0;
        BusTrace by_word = trace_of(
            [&] { EXPECT_TRUE(bridge_bus_read_word(&g_cpu, pair.low, pair.high, &word)); });
        BusTrace by_bytes = trace_of([&] {
            uint8_t low = bridge_bus_read(&g_cpu, pair.low);
            bytes = (uint16_t)(low | bridge_bus_read(&g_cpu, pair.high) << 8);
        });
        EXPECT_EQ(word, bytes) << std::hex << pair.low;
        EXPECT_TRUE(by_word == by_bytes) << std::hex << pair.low;
    }
    // Stores to work RAM, in either byte order: the bytes in place, two write
    // epochs, the byte stored last on the data bus.
    for (bool high_first : {false, true}) {
        for (uint32_t low : {0x7E0020u, 0x000030u}) {
            BusTrace by_word = trace_of([&] {
                EXPECT_TRUE(bridge_bus_write_word(&g_cpu, low, low + 1, 0xBEEF, high_first));
            });
            EXPECT_EQ(g_cpu.wram[low & 0xFFFF], 0xEF);
            EXPECT_EQ(g_cpu.wram[(low & 0xFFFF) + 1], 0xBE);
            EXPECT_EQ(by_word.epochs.write, 2u);
            EXPECT_EQ(by_word.open_bus, high_first ? 0xEF : 0xBE) << std::hex << low;
            EXPECT_EQ(by_word.bus_cycles, 2u);
        }
    }
    // An I/O pair: one 16-bit store with the low byte first, two byte stores
    // (two write epochs) with the high byte first.
    uint64_t writes = epochs().write;
    EXPECT_TRUE(bridge_bus_write_word(&g_cpu, 0x004204, 0x004205, 0x1234, false));
    EXPECT_EQ(epochs().write - writes, 1u);
    EXPECT_TRUE(bridge_bus_write_word(&g_cpu, 0x004204, 0x004205, 0x1234, true));
    EXPECT_EQ(epochs().write - writes, 3u);
    bridge_bus_write(&g_cpu, 0x004206, 0x02);
    EXPECT_EQ(ReadRegWord(0x4214), 0x091A);
}

TEST_F(BridgeBus, RegisterCopyPacksTheStatusByte) {
    Interp816 p = {};
    p.A = 0x1234;
    p.X = 0x56;
    p.Y = 0x78;
    p.S = 0x1FE0;
    p.D = 0x0300;
    p.DB = 0x7E;
    p.PB = 0xC0;
    p.N = p.C = p.M = p.I = 1;
    p.Z = p.V = p.flagD = p.flagX = p.E = 0;
    sync_interp_to_cpu(&p, &g_cpu);
    EXPECT_EQ(g_cpu.A, 0x1234);
    EXPECT_EQ(g_cpu.S, 0x1FE0);
    EXPECT_EQ(g_cpu.D, 0x0300);
    EXPECT_EQ(g_cpu.PB, 0xC0);
    EXPECT_EQ(g_cpu.DB, 0x7E);
    EXPECT_EQ(g_cpu.P, 0xA5);
    EXPECT_EQ(g_cpu.m, 1);
    EXPECT_EQ(g_cpu.x, 0);
}

// The copy builds the record's bytes in whole words: every pattern of the
// nine flags, and flag bytes other than 0 and 1, against the copy written
// out field by field.
TEST_F(BridgeBus, RegisterCopyMatchesAFieldByFieldCopyForEveryFlagPattern) {
    const uint8_t kTrue[] = {1, 2, 0x80, 0xFF};
    for (int pattern = 0; pattern < 512 * 4; pattern++) {
        uint8_t yes = kTrue[pattern >> 9];
        uint8_t f[9];
        for (int bit = 0; bit < 9; bit++) f[bit] = (pattern >> bit & 1) ? yes : 0;
        Interp816 p = {};
        p.A = 0x1234;
        p.X = 0x5678;
        p.Y = 0x9ABC;
        p.S = 0x1FE0;
        p.PC = 0xBEEF;
        p.D = 0x0300;
        p.DB = 0x7E;
        p.PB = 0xC0;
        p.C = f[0], p.Z = f[1], p.V = f[2], p.N = f[3], p.I = f[4];
        p.flagD = f[5], p.flagX = f[6], p.M = f[7], p.E = f[8];
        CpuState cpu = {};
        cpu.call_frame = 3;
        cpu.open_bus = 0x5A;
        cpu.cycles = 11;
        cpu.master_clock = 22;
        sync_interp_to_cpu(&p, &cpu);

        CpuState want = {};
        want.A = p.A, want.X = p.X, want.Y = p.Y, want.S = p.S, want.D = p.D;
        want.DB = p.DB, want.PB = p.PB;
        want.call_frame = 3;
        want.open_bus = 0x5A;
        want.cycles = 11;
        want.master_clock = 22;
        want.C = f[0] != 0, want.Z = f[1] != 0, want.V = f[2] != 0, want.N = f[3] != 0;
        want.I = f[4] != 0, want.Dflag = f[5] != 0, want.x = f[6] != 0, want.m = f[7] != 0;
        want.e = f[8] != 0;
        want.P = (uint8_t)(want.C | want.Z << 1 | want.I << 2 | want.Dflag << 3 | want.x << 4 |
                           want.m << 5 | want.V << 6 | want.N << 7);
        ASSERT_EQ(memcmp(&cpu, &want, sizeof(cpu)), 0) << "pattern " << pattern;
    }
}

// ---------------------------------------------------------------- APU catch-up

using BridgeApu = BridgeMachineTest;

// Runs the timing routine (LDA $2140 ...) up to its STP.
uint64_t apu_cycles_after_port_read(uint32_t timing) {
    uint64_t before = g_snes->apu->apuCycle;
    uint32_t stop = timing + 10;
    interp_bridge_resume_task(&g_cpu, timing, g_cpu.S, &stop, 1);
    return g_snes->apu->apuCycle - before;
}

TEST_F(BridgeApu, PortReadCatchesTheApuUp) {
    // Run some time first so that the port read has time to hand over.
    g_cpu.master_clock += 1;
    uint32_t spin_stop = routine(kRoutineStraightLine) + 3;
    interp_bridge_resume_task(&g_cpu, routine(kRoutineStraightLine), g_cpu.S, &spin_stop, 1);
    EXPECT_GT(apu_cycles_after_port_read(routine(kRoutineTiming)), 0u);
    EXPECT_EQ(interp_bridge_apu_pending(), 0u);
}

bool port_read_leaves_apu_alone(uint32_t straight, uint32_t timing) {
    uint32_t stop = straight + 3;
    interp_bridge_resume_task(&g_cpu, straight, g_cpu.S, &stop, 1);
    return apu_cycles_after_port_read(timing) == 0 && interp_bridge_apu_pending() == 0;
}

TEST_F(BridgeApu, NoApuSwitchDropsThePendingTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint32_t straight = routine(kRoutineStraightLine), timing = routine(kRoutineTiming);
    EXPECT_EXIT(
        {
            setenv("QUARNEL_INTERP_NOAPU", "1", 1);
            exit(port_read_leaves_apu_alone(straight, timing) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Slices outside a frame's timeline (the interpreter drives the APU by the
// account) over a loop that makes progress at every pass: the fast run holds
// the catch-ups back and runs them as one batch, the step-by-step run does
// each at its progress. The APU, the account (a double in the console block)
// and the catch-up tallies must come out the same.
struct ApuAfterSlices {
    std::vector<uint8_t> apu;
    double account;
    uint64_t calls, cycles;
};

ApuAfterSlices apu_after_slices(bool step_by_step) {
    const std::vector<uint8_t> program = {
        0x18, 0xFB, 0xC2, 0x30, // 8000 CLC / XCE / REP #$30
        0xEE, 0x10, 0x00,       // 8004 INC $0010        ; loop
        0xAD, 0x10, 0x00,       // 8007 LDA $0010
        0x8F, 0x00, 0x30, 0x7E, // 800A STA $7E3000
        0x69, 0x03, 0x00,       // 800E ADC #$0003
        0x8D, 0x12, 0x00,       // 8011 STA $0012
        0x80, 0xEE,             // 8014 BRA loop
    };
    GuestMachine machine(lorom_image(0));
    machine.poke_rom(0, program);
    interp_bridge_reset_dynamic_cache();
    interp_bridge_force_step_sync(step_by_step);
    uint64_t calls_before, cycles_before;
    snes_catchup_stats(&calls_before, &cycles_before);
    g_snes->apuCatchupCycles = 0.75; // a fraction carried in
    uint32_t resume = 0x008000;
    for (int slice = 0; slice < 6; slice++) {
        interp_bridge_set_master_deadline(g_cpu.master_clock + kSnesClocksPerField / 4);
        interp_bridge_run_until_quiescent(&g_cpu, resume);
        interp_bridge_set_master_deadline(0);
        if (interp_bridge_lle_resume_pc()) resume = interp_bridge_lle_resume_pc();
    }
    interp_bridge_force_step_sync(false);
    ApuAfterSlices after;
    after.apu.resize(1u << 20);
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, after.apu.data(), after.apu.size(), true);
    apu_saveload(g_snes->apu, &stream);
    EXPECT_FALSE(RtlStateStreamFailed(&stream));
    after.apu.resize((size_t)stream.position);
    after.account = g_snes->apuCatchupCycles;
    snes_catchup_stats(&after.calls, &after.cycles);
    after.calls -= calls_before;
    after.cycles -= cycles_before;
    return after;
}

TEST(BridgeHeldApu, BatchedCatchupsOutsideAFrameEqualTheStepByStepRun) {
    ApuAfterSlices stepped = apu_after_slices(true);
    ApuAfterSlices fast = apu_after_slices(false);
    EXPECT_GT(stepped.cycles, 1000u);
    EXPECT_EQ(fast.apu, stepped.apu);
    EXPECT_EQ(memcmp(&fast.account, &stepped.account, sizeof(double)), 0)
        << fast.account << " vs " << stepped.account;
    EXPECT_EQ(fast.calls, stepped.calls);
    EXPECT_EQ(fast.cycles, stepped.cycles);
}

// The batch's takes against one credit and one snes_take_from_account per
// held catch-up, to the bit of the account: from accounts carried in at
// zero, negative zero, a fraction, just short of and over the 10,000 limit,
// with credits of nothing, fractions, whole cycles and more than the limit.
TEST(BridgeHeldApu, BatchTakesEqualOneTakePerCatchup) {
    const double starts[] = {0.0, -0.0, 0.75, 0.9999999999999999, 9999.5, 10000.0, 12345.25, -3.5};
    const uint64_t pendings[] = {0, 1, 7, 20, 21, 186, 1364, 357368, 209140, 123456789};
    for (size_t case_index = 0; case_index < sizeof(starts) / sizeof(starts[0]); case_index++) {
        const double start = starts[case_index];
        s_held_count = kHeldCatchups;
        for (int i = 0; i < kHeldCatchups; i++) {
            s_held[i].master = (uint64_t)i;
            s_held[i].pending = pendings[(i * 7 + case_index) % 10];
        }
        double expected = start;
        uint64_t expected_cycles = 0;
        for (int i = 0; i < s_held_count; i++) {
            expected += (double)s_held[i].pending * (double)kRtlApuCyclesPerFrame /
                        (double)kSnesClocksPerField;
            expected_cycles += snes_take_from_account(&expected);
        }
        double account = start;
        uint64_t cycles = bridge_take_held_credits(&account);
        EXPECT_EQ(cycles, expected_cycles) << "from " << start;
        EXPECT_EQ(memcmp(&account, &expected, sizeof(double)), 0)
            << "from " << start << ": " << account << " vs " << expected;
    }
    s_held_count = 0;
}

// ---------------------------------------------------------------- pre-opcode hooks

void hook_a(CpuState *, uint32_t) {}
void hook_b(CpuState *, uint32_t) {}

TEST(PreOpcodeHooks, TableMatchesOnTheLow23Bits) {
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x001234, nullptr), 0);
    EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x001234, hook_a), 1);
    EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x801234, hook_a), 1) << "already present";
    for (uint32_t i = 1; i < kInterpBridgePreOpcodeHookCapacity; i++)
        ASSERT_EQ(interp_bridge_add_pre_opcode_hook(0xC00000 + i, hook_b), 1) << i;
    EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0xC10000, hook_b), 0) << "table full";
    testing::internal::CaptureStderr();
    interp_bridge_set_pre_opcode_hook(0xC10000, hook_a);
    interp_bridge_set_pre_opcode_hook(0xC20000, hook_a);
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "[interp_bridge] pre-opcode hook table full (192); pc=$C10000 ignored\n");
    interp_bridge_set_pre_opcode_hook(0x801234, hook_b); // replaces the hook of $00:1234
    EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x001234, hook_b), 1);
    interp_bridge_set_pre_opcode_hook(0, nullptr); // empties the table
    EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0xC10000, hook_b), 1);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
}

} // namespace
