// The bridge's block of a rollback snapshot: every field at its offset in
// little-endian order, the zero padding, the resume note of a changed resume
// PC, the refusal of a damaged magic and the dynamic-value slots coming back
// so that an unchanged value is no progress.
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_diag.h"
#include "runtime/interp_bridge_internal.h"
#include "support/guest_machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Block = std::vector<uint8_t>;

// The block is filled with 0xEE before saving, so any byte the save leaves unwritten shows up as
// 0xEE and not as a zero that would pass the padding checks.
Block saved(void) {
    Block block(kInterpBridgeRbStateBytes, 0xEE);
    interp_bridge_rb_state_save(block.data());
    return block;
}

// Reads `size` bytes starting at `offset`, lowest byte first. For example, bytes 21 43 at offset
// 72 with size 2 read back as 0x4321.
uint64_t field(const Block &block, int offset, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; i++) value |= (uint64_t)block[offset + i] << (8 * i);
    return value;
}

// Writes the low `size` bytes of `value`, lowest first. A 4-byte put of 0x1817161514131211 would
// store only 11 12 13 14.
void put(Block &block, int offset, int size, uint64_t value) {
    for (int i = 0; i < size; i++) block[offset + i] = (uint8_t)(value >> (8 * i));
}

// `live` reads the bridge's own copy of the field, so a load can be checked without going through
// save.
struct Field {
    int offset, size;
    uint64_t value;
    uint64_t (*live)(void);
};

// One row per field: its offset and size, a value that differs from every
// other row in every byte, and where the bridge keeps it.
const Field kFields[] = {
    {8, 8, 0x0807060504030201ull, [] { return s_apu_pending_master; }},
    {16, 8, 0x1817161514131211ull, [] { return g_interp_bridge_write_epoch; }},
    {24, 8, 0x2827262524232221ull, [] { return s_interp_continuous_read_epoch; }},
    {32, 8, 0x3837363534333231ull, [] { return s_interp_dynamic_progress_epoch; }},
    {40, 8, 0x4847464544434241ull, [] { return s_interp_bus_master; }},
    {48, 4, 0x54535251u, [] { return (uint64_t)s_interp_bus_cycles; }},
    {52, 4, 1u, [] { return (uint64_t)s_interp_bus_timing_active; }},
    {56, 4, 0x00A1B2C3u, [] { return (uint64_t)s_lle_resume_pc24; }},
    {60, 4, 1u, [] { return (uint64_t)s_lle_wai_yield; }},
    {64, 8, 0x6867666564636261ull, [] { return s_lle_master_deadline; }},
};

// Each test starts from zeroed bridge fields and a resume PC of 0x008000. Blocks saved here carry
// that PC, which the resume-note test expects as its target. TearDown clears the slots so no
// test's reads carry over into the next.
class BridgeRollbackBlock : public ::testing::Test {
  protected:
    void SetUp() override {
        machine = std::make_unique<GuestMachine>(lorom_image(8));
        interp_bridge_reset_dynamic_cache();
        s_apu_pending_master = 0;
        s_interp_bus_master = 0;
        s_interp_bus_cycles = 0;
        s_interp_bus_timing_active = 0;
        s_lle_resume_pc24 = 0x008000;
        s_lle_wai_yield = 0;
        s_lle_master_deadline = 0;
    }
    void TearDown() override { interp_bridge_reset_dynamic_cache(); }
    std::unique_ptr<GuestMachine> machine;
};

TEST_F(BridgeRollbackBlock, FieldsAtTheirOffsetsAndBack) {
    // 584 bytes is a 72-byte head followed by 64 slots of 8 bytes each.
    EXPECT_EQ(interp_bridge_rb_state_size(), 584);
    Block block(kInterpBridgeRbStateBytes, 0);
    // Stored little-endian, this word gives the bytes that the save is later checked to produce as
    // "SRBI".
    put(block, 0, 4, 0x49425253);
    for (const Field &f : kFields) put(block, f.offset, f.size, f.value);
    // Slot i holds a 4-byte address (i = 2 gives 0x7E0202), then a value byte, then a flag byte,
    // then two padding bytes.
    for (int i = 0; i < 64; i++) {
        uint8_t *slot = &block[72 + 8 * i];
        put(block, 72 + 8 * i, 4, 0x7E0000u + 0x101u * (uint32_t)i);
        slot[4] = (uint8_t)(0x80 + i);
        slot[5] = (uint8_t)(i & 1);
        slot[6] = 0xAA; // padding in the stream: never read back
        slot[7] = 0x55;
    }
    block[4] = 0x99; // the zero word: ignored on load
    interp_bridge_rb_state_load(block.data());
    for (const Field &f : kFields) EXPECT_EQ(f.live(), f.value) << "offset " << f.offset;

    Block out = saved();
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "SRBI");
    EXPECT_EQ(field(out, 4, 4), 0u);
    for (const Field &f : kFields)
        EXPECT_EQ(field(out, f.offset, f.size), f.value) << "offset " << f.offset;
    for (int i = 0; i < 64; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(field(out, 72 + 8 * i, 4), 0x7E0000u + 0x101u * (uint32_t)i);
        EXPECT_EQ(out[72 + 8 * i + 4], 0x80 + i);
        EXPECT_EQ(out[72 + 8 * i + 5], i & 1);
        EXPECT_EQ(field(out, 72 + 8 * i + 6, 2), 0u) << "padding written as zero";
    }
    EXPECT_EQ(out.size(), 584u);
}

TEST_F(BridgeRollbackBlock, ResumeNoteOnlyWhenTheResumePcChanges) {
    Block block = saved();
    uint64_t notes = interp_bridge_resume_total();
    interp_bridge_rb_state_load(block.data());
    EXPECT_EQ(interp_bridge_resume_total(), notes) << "unchanged bridge: no note";
    // A load followed by a save must reproduce the saved block byte for byte.
    EXPECT_EQ(saved(), block);

    // The live PC now differs from the block's 0x008000, so this load has to restore it and record
    // the jump.
    s_lle_resume_pc24 = 0x00C123;
    interp_bridge_rb_state_load(block.data());
    ASSERT_EQ(interp_bridge_resume_total(), notes + 1);
    InterpResumeEntry entry;
    // The entry index equals the total taken before the load, so it names the single new note.
    ASSERT_EQ(interp_bridge_resume_get(notes, &entry), 1);
    EXPECT_EQ(entry.site, kResumeRollback);
    EXPECT_EQ(entry.kind, kResumeKindRestore);
    EXPECT_EQ(entry.from_pc, 0x00C123u);
    EXPECT_EQ(entry.to_pc, 0x008000u);
    EXPECT_EQ(entry.s, 0);
    EXPECT_EQ(s_lle_resume_pc24, 0x008000u);
}

TEST_F(BridgeRollbackBlock, DamagedOrMissingBlockChangesNothing) {
    // A read at $0010 fills a slot, so `before` holds a slot that a load which went through would
    // overwrite.
    g_ram[0x10] = 3;
    bridge_bus_read(&g_cpu, 0x000010);
    Block before = saved();
    Block other = before;
    // `other` differs from `before` in every field and in slot 16's value byte, so any partial
    // load would show up in the comparison.
    for (const Field &f : kFields) put(other, f.offset, f.size, f.value);
    other[72 + 16 * 8 + 4] = 9;
    for (int byte = 0; byte < 4; byte++) {
        Block damaged = other;
        // Each magic byte is damaged in turn, one bit at a time, and the load must leave the state
        // unchanged and record no note.
        damaged[byte] ^= 0x20;
        uint64_t notes = interp_bridge_resume_total();
        interp_bridge_rb_state_load(damaged.data());
        EXPECT_EQ(saved(), before) << "magic byte " << byte;
        EXPECT_EQ(interp_bridge_resume_total(), notes);
    }
    interp_bridge_rb_state_load(nullptr);
    interp_bridge_rb_state_save(nullptr);
    EXPECT_EQ(saved(), before);
}

TEST_F(BridgeRollbackBlock, RestoredSlotsMakeAnUnchangedValueNoProgress) {
    g_ram[0x10] = 7;
    // The first read of 7 counts as progress and stores 7 in $0010's slot.
    bridge_bus_read(&g_cpu, 0x000010);
    Block block = saved();
    InterpBridgeEpochs at_save;
    interp_bridge_epochs(&at_save);

    // After the reset, without the load, reading 7 again would count as progress. The load brings
    // back the slot holding 7, so the read below adds only a continuous read.
    interp_bridge_reset_dynamic_cache(); // the slots forget $0010
    interp_bridge_rb_state_load(block.data());
    bridge_bus_read(&g_cpu, 0x000010);
    InterpBridgeEpochs after;
    interp_bridge_epochs(&after);
    EXPECT_EQ(after.dynamic_progress, at_save.dynamic_progress);
    EXPECT_EQ(after.continuous_reads, at_save.continuous_reads + 1);

    g_ram[0x10] = 8; // a new value still counts
    bridge_bus_read(&g_cpu, 0x000010);
    interp_bridge_epochs(&after);
    EXPECT_EQ(after.dynamic_progress, at_save.dynamic_progress + 1);
}

} // namespace
