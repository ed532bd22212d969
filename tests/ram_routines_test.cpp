// Routines of work RAM noted for coverage: first-sight bytes and hash, the
// re-check schedule that finds changed bytes, the banks that count, the
// wrap inside a bank, the 64-routine limit, and reads that leave the bus as
// it was.
#include "runtime/ram_routines.h"

#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

class RamRoutinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ram_routine_clear_all();
        memset(g_ram, 0, kSnesWramSize);
    }
    void TearDown() override {
        ram_routine_clear_all();
        memset(g_ram, 0, kSnesWramSize);
    }
};

uint32_t fnv1a(const uint8_t *bytes, size_t count) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; i++) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// A routine whose first byte changes after `hits_before_change` notes turns
// nondeterministic on the note `caught_at`, not before.
TEST_F(RamRoutinesTest, ChangedBytesAreFoundOnTheNextRecheck) {
    struct Case {
        int hits_before_change, caught_at;
    } cases[] = {{10, 11}, {63, 64}, {64, 256}, {70, 256}, {256, 512}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hits_before_change);
        ram_routine_clear_all();
        g_ram[0x2000] = 0xEA;
        for (int hit = 1; hit <= c.hits_before_change; hit++) ram_routine_note(0x7E2000, 0x8000, 2);
        g_ram[0x2000] = 0x60;
        const RamRoutine *routine = ram_routine_at(0);
        ASSERT_NE(routine, nullptr);
        for (int hit = c.hits_before_change + 1; hit < c.caught_at; hit++) {
            ram_routine_note(0x7E2000, 0x8000, 2);
        }
        EXPECT_EQ(routine->nondeterministic, 0);
        ram_routine_note(0x7E2000, 0x8000, 2);
        EXPECT_EQ(routine->nondeterministic, 1);
        EXPECT_EQ(routine->hits, (uint64_t)c.caught_at);
        EXPECT_EQ(routine->bytes[0], 0xEA); // first sight stays
        EXPECT_EQ(routine->hash, fnv1a(routine->bytes, kRamRoutineBytes));
    }
}

TEST_F(RamRoutinesTest, OnlyWorkRamBanksHoldRoutinesAndReadsWrapInsideTheBank) {
    ram_routine_note(0xC02000, 0x8000, 0);
    ram_routine_note(0x002000, 0x8000, 0);
    ram_routine_note(0x7D2000, 0x8000, 0);
    EXPECT_EQ(ram_routine_count(), 0);
    g_ram[0x1FF00] = 0x11; // $7F:FF00
    g_ram[0x10000] = 0x22; // $7F:0000, 256 bytes on
    g_ram[0x00000] = 0x33; // $7E:0000, which the wrap must not reach
    g_cpu.open_bus = 0x5A;
    ram_routine_note(0x7FFF00, 0x8123, 7);
    EXPECT_EQ(g_cpu.open_bus, 0x5A);
    ASSERT_EQ(ram_routine_count(), 1);
    const RamRoutine *routine = ram_routine_at(0);
    EXPECT_EQ(routine->entry, 0x7FFF00u);
    EXPECT_EQ(routine->first_caller, 0x8123u);
    EXPECT_EQ(routine->mxe, 7);
    EXPECT_EQ(routine->bytes[0], 0x11);
    EXPECT_EQ(routine->bytes[0x100], 0x22);
    EXPECT_EQ(routine->likely_length, 0);
}

TEST_F(RamRoutinesTest, The65thRoutineCountsOverflow) {
    for (uint32_t i = 0; i < 64; i++) ram_routine_note(0x7E0000 + i * 16, 0x8000, 0);
    EXPECT_EQ(ram_routine_count(), 64);
    ram_routine_note(0x7E0000, 0x8000, 1); // another mode is another routine
    ram_routine_note(0x7F0000, 0x8000, 0);
    EXPECT_EQ(ram_routine_count(), 64);
    EXPECT_EQ(ram_routine_overflow(), 2u);
    ram_routine_note(0x7E0010, 0x8000, 0); // a known one still counts
    EXPECT_EQ(ram_routine_at(1)->hits, 2u);
    EXPECT_EQ(ram_routine_at(64), nullptr);
}

} // namespace
