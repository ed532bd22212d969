// The raster record (capture, field switch, line-by-line replay, debug dump)
// and the PPU write log.
#include "console/ppu_raster.h"

#include "console/ppu.h"
#include "console/ppu_render.h"
#include "console/ppu_wlog.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "support/ppu_console.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// $420C is not a PPU register, so the tests hand it to the record themselves, and the reference
// state never applies it to a PPU.
constexpr uint16_t kHdmaen = 0x420C;

// One scripted register write: the beam line it is made on, the full register address and the byte
// written.
struct Write {
    int line; // beam line
    uint16_t reg;
    uint8_t value;
};

int key_of(int line) {
    return line < 225 ? line + 37 : line - 225;
}

class RasterTest : public PpuConsoleTest {
  protected:
    // The record is reset and the write source set back to the CPU both before and after each
    // test, so an armed record or a replay or HDMA source left by one test never carries into the
    // next.
    void SetUp() override {
        ppu_rasterReset();
        g_ppu_wlog_src = kPpuWlogSrcCpu;
        PpuConsoleTest::SetUp();
    }
    void TearDown() override {
        ppu_rasterReset();
        g_ppu_wlog_src = kPpuWlogSrcCpu;
        PpuConsoleTest::TearDown();
    }

    // A write as the console makes it at a beam line: $420C goes to the
    // record directly, PPU registers through the PPU.
    void write_at(const Write &wr) {
        // The PPU path takes only the low address byte, so $212C reaches ppu_write as 0x2C, with
        // the beam line already set in vPos.
        snes.vPos = uint16_t(wr.line);
        if (wr.reg == kHdmaen)
            ppu_rasterRecord(kHdmaen, wr.line, wr.value);
        else
            ppu_write(ppu, uint8_t(wr.reg & 0xFF), wr.value);
    }
    void boundary() {
        snes.vPos = 225;
        ppu_rasterFieldBoundary();
    }
    // The buffer is 1 MiB; the dump returns how many characters it wrote, and that count sizes the
    // string.
    std::string dump() {
        std::vector<char> buffer(1 << 20);
        int n = ppu_rasterDebugDump(buffer.data(), buffer.size());
        return std::string(buffer.data(), size_t(n));
    }
    // Entry count of the field being recorded, as the debug dump reports it.
    int recording_count() {
        // The count is read from the JSON text as atoi of the digits after the recording section's
        // count key; a missing key is reported as a test failure.
        std::string text = dump();
        size_t at = text.find("\"recording\":{\"count\":");
        EXPECT_NE(at, std::string::npos);
        return atoi(text.c_str() + at + strlen("\"recording\":{\"count\":"));
    }
};

// A PPU that received, straight and unrecorded, the base state of `from`
// followed by every scripted write up to `line`.
void expect_state_after_line(const Ppu *replayed, const Ppu *base, const std::vector<Write> &script,
                             int line) {
    // Builds the reference on a fresh PPU from the base registers and latches, then applies, in
    // script order, every write keyed at or before the line's key; only the register file and the
    // scroll and mode 7 latches are compared.
    Ppu *expected = ppu_init();
    ppu_reset(expected);
    expected->regs = base->regs;
    expected->scroll_latch = base->scroll_latch;
    expected->hscroll_latch = base->hscroll_latch;
    expected->m7_latch = base->m7_latch;
    for (const Write &wr : script) {
        if (key_of(wr.line) <= key_of(line) && wr.reg != kHdmaen)
            ppu_write(expected, uint8_t(wr.reg & 0xFF), wr.value);
    }
    EXPECT_EQ(memcmp(&replayed->regs, &expected->regs, sizeof(PpuRegisterFile)), 0)
        << "after line " << line;
    EXPECT_EQ(replayed->scroll_latch, expected->scroll_latch) << "after line " << line;
    EXPECT_EQ(replayed->m7_latch, expected->m7_latch) << "after line " << line;
    ppu_free(expected);
}

TEST_F(RasterTest, ScriptedFrameReplaysExactlyTheWritesUpToEachLine) {
    ppu_write(ppu, 0x2C, 0x01);
    ppu_write(ppu, 0x00, 0x0F);
    ppu_write(ppu, 0x0D, 0x77); // latches at the field start
    snes.vPos = 225;
    ppu_rasterBegin(ppu);
    Ppu *base = ppu_init();
    memcpy(base, ppu, sizeof(Ppu));

    // Previous vertical blank, then the visible lines of the frame.
    const std::vector<Write> script = {
        {240, 0x212C, 0x11}, {240, 0x210D, 0x34}, {240, 0x210D, 0x01}, {261, 0x2100, 0x80},
        {0, 0x2100, 0x0E},   {50, kHdmaen, 0x07}, {100, 0x212C, 0x13}, {100, 0x2131, 0x42},
        {150, 0x210F, 0x12}, {150, 0x210F, 0x01}, {200, 0x211B, 0x00}, {200, 0x211B, 0x01},
        {224, 0x212C, 0x15},
    };
    for (const Write &wr : script) write_at(wr);
    // Live-only writes: VRAM and CGRAM ports are never recorded.
    write_at({120, 0x2116, 0x00});
    write_at({120, 0x2118, 0xAB});
    write_at({120, 0x2121, 0x03});
    write_at({120, 0x2122, 0xCD});
    // Only the thirteen scripted writes are counted; the four VRAM and CGRAM port writes reached
    // the live PPU alone.
    EXPECT_EQ(recording_count(), int(script.size()));

    boundary();
    ppu_rasterBegin(ppu); // the next frame starts; already armed
    write_at({230, 0x212C, 0x1F});
    ppu->oam_port = {0x66, true, true, 0x55};

    // Starting the replay puts the registers back to the completed field's base, whatever the live
    // PPU holds now.
    ppu_rasterRenderBegin(ppu);
    EXPECT_EQ(memcmp(&ppu->regs, &base->regs, sizeof(PpuRegisterFile)), 0);
    int hdmaen_taken = 0;
    for (int line = 0; line <= 224; line++) {
        ppu_rasterApplyLine(ppu, line);
        expect_state_after_line(ppu, base, script, line);
        uint8_t value = 0;
        for (int k = 0; k < 3 && ppu_rasterTakeHdmaen(&value); k++) {
            EXPECT_EQ(line, 50);
            EXPECT_EQ(value, 0x07);
            hdmaen_taken++;
        }
    }
    EXPECT_EQ(hdmaen_taken, 1);
    // Had $420C gone through ppu_write, its low byte 0x0C would land on bg34nba; it must stay 0.
    EXPECT_EQ(ppu->regs.bg34nba, 0); // $420C never reaches the PPU
    EXPECT_EQ(ppu->vram[0], 0x00AB); // live-only writes kept their end-of-frame effect
    EXPECT_EQ(ppu->cgram[3], 0);     // half a CGDATA pair: still in the latch

    // Ending the replay brings back the live state: tm from the write made after the boundary and
    // the marker OAM port.
    ppu_rasterRenderEnd(ppu);
    EXPECT_EQ(ppu->regs.tm, 0x1F); // the write made after the boundary
    EXPECT_EQ(ppu->oam_port.address, 0x66);
    EXPECT_TRUE(ppu->oam_port.in_high);
    EXPECT_TRUE(ppu->oam_port.second);
    EXPECT_EQ(ppu->oam_port.buffer, 0x55);
    ppu_free(base);
}

TEST_F(RasterTest, ReplaySetsTheOamPortAsideAndRestoresIt) {
    ppu_rasterBegin(ppu);
    write_at({10, 0x2102, 0x40});
    write_at({10, 0x2103, 0x01});
    boundary();
    // Marker values that differ from the replayed port, so the restore can be seen.
    ppu->oam_port = {0x77, false, true, 0x99};
    ppu_rasterRenderBegin(ppu);
    ppu_rasterApplyLine(ppu, 224);
    EXPECT_EQ(ppu->oam_port.address, 0x40);
    EXPECT_TRUE(ppu->oam_port.in_high);
    ppu_rasterRenderEnd(ppu);
    EXPECT_EQ(ppu->oam_port.address, 0x77);
    EXPECT_FALSE(ppu->oam_port.in_high);
    EXPECT_TRUE(ppu->oam_port.second);
    EXPECT_EQ(ppu->oam_port.buffer, 0x99);
    EXPECT_EQ(ppu->regs.oamaddl, 0x40); // registers keep the game's values
}

TEST_F(RasterTest, FirstFrameAfterArmingDrawsFromTheFieldBeingRecorded) {
    ppu_write(ppu, 0x2C, 0x01);
    // Armed but with no boundary yet, so no field is completed and the replay draws from the field
    // still being recorded, whose base has tm 0x01.
    ppu_rasterBegin(ppu);
    write_at({10, 0x212C, 0x22});
    write_at({20, 0x212C, 0x23});
    ppu_rasterRenderBegin(ppu);
    EXPECT_EQ(ppu->regs.tm, 0x01);
    ppu_rasterApplyLine(ppu, 15);
    EXPECT_EQ(ppu->regs.tm, 0x22);
    ppu_rasterRenderEnd(ppu); // no completed field: nothing more is replayed
    EXPECT_EQ(ppu->regs.tm, 0x22);
}

TEST_F(RasterTest, FullFieldDropsAndCountsFurtherWrites) {
    ppu_rasterBegin(ppu);
    // i runs from 0 to 4096, so 4,097 writes go to a field that holds kPpuRasterFieldCapacity
    // entries, which the dump reports as 4096; the last one is dropped.
    for (int i = 0; i <= kPpuRasterFieldCapacity; i++) write_at({10, 0x212C, uint8_t(i)});
    std::string text = dump();
    EXPECT_NE(text.find("\"recording\":{\"count\":4096,\"dropped\":1,"), std::string::npos);
    // uint8_t(4096) is 0x00, the live value, while the last recorded write, uint8_t(4095), is
    // 0xFF.
    EXPECT_EQ(ppu->regs.tm, 0x00); // the live PPU took the 4,097th write

    ppu_rasterRenderBegin(ppu);
    ppu_rasterApplyLine(ppu, 224);
    EXPECT_EQ(ppu->regs.tm, 0xFF); // the replay stops at the 4,096th
    ppu_rasterRenderEnd(ppu);

    // A field boundary starts the next recording with both count and dropped at zero.
    boundary();
    EXPECT_NE(dump().find("\"recording\":{\"count\":0,\"dropped\":0,"), std::string::npos);
}

TEST_F(RasterTest, RecordsOnlyTheReplayedRegisterSet) {
    ppu_rasterBegin(ppu);
    const uint16_t live_only[] = {0x2104, 0x2115, 0x2116, 0x2117, 0x2118,
                                  0x2119, 0x2121, 0x2122, 0x2134, 0x213F};
    int expected = 0;
    // Each register from $2100 to $213F is offered once; only those at or below $2133 and outside
    // the live-only list raise the count, checked one at a time so the first wrong register is
    // named in hex.
    for (uint16_t reg = 0x2100; reg <= 0x213F; reg++) {
        bool recorded =
            std::find(std::begin(live_only), std::end(live_only), reg) == std::end(live_only) &&
            reg <= 0x2133;
        ppu_rasterRecord(reg, 10, 0);
        expected += recorded;
        ASSERT_EQ(recording_count(), expected) << std::hex << reg;
    }
    // Of the higher registers, $420C is recorded and $420B is not.
    ppu_rasterRecord(kHdmaen, 10, 1);
    EXPECT_EQ(recording_count(), expected + 1);
    ppu_rasterRecord(0x420B, 10, 1);
    EXPECT_EQ(recording_count(), expected + 1);
}

TEST_F(RasterTest, NothingIsRecordedWhileReplayingOrDisarmed) {
    write_at({10, 0x212C, 0x01}); // not armed yet
    ppu_rasterBegin(ppu);
    EXPECT_EQ(recording_count(), 0);

    // Writes marked as replay are not recorded, while HDMA writes are, so the count reaches one.
    g_ppu_wlog_src = kPpuWlogSrcReplay;
    write_at({10, 0x212C, 0x02});
    g_ppu_wlog_src = kPpuWlogSrcHdma;
    write_at({11, 0x212C, 0x03});
    g_ppu_wlog_src = kPpuWlogSrcCpu;
    EXPECT_EQ(recording_count(), 1);

    // While a replay runs, writes are not recorded; once it ends, recording resumes.
    ppu_rasterRenderBegin(ppu);
    write_at({12, 0x212C, 0x04});
    EXPECT_EQ(recording_count(), 1);
    ppu_rasterRenderEnd(ppu);
    write_at({13, 0x212C, 0x05});
    EXPECT_EQ(recording_count(), 2);

    // A PPU that is not the console's records nothing.
    Ppu *other = ppu_init();
    ppu_write(other, 0x2C, 0x06);
    EXPECT_EQ(recording_count(), 2);
    ppu_free(other);

    // Reset disarms: the write reaches the live PPU only, and RenderBegin then leaves it in place.
    ppu_rasterReset();
    write_at({14, 0x212C, 0x07});
    ppu_rasterRenderBegin(ppu); // disarmed: no replay
    EXPECT_EQ(ppu->regs.tm, 0x07);
    EXPECT_EQ(dump().substr(0, 30), "{\"armed\":0,\"have_completed\":0,");
}

TEST_F(RasterTest, BoundaryNeedsAConsoleAndBeginEndsAReplay) {
    ppu_rasterBegin(ppu);
    // With no console the boundary does nothing, so the dump still shows no completed field.
    g_snes = nullptr;
    ppu_rasterFieldBoundary();
    g_snes = &snes;
    EXPECT_EQ(dump().substr(0, 30), "{\"armed\":1,\"have_completed\":0,");

    write_at({10, 0x212C, 0x01});
    ppu_rasterRenderBegin(ppu);
    ppu_rasterBegin(ppu); // ends the replay: writes are recorded again
    write_at({11, 0x212C, 0x02});
    EXPECT_EQ(recording_count(), 2);
    ppu_rasterRenderEnd(ppu); // no longer rendering: the OAM port is not touched
}

TEST_F(RasterTest, TakingTheHdmaEnableValueNeedsAPendingValue) {
    uint8_t value = 0xEE;
    // With nothing pending, the take returns false and leaves the output untouched.
    EXPECT_FALSE(ppu_rasterTakeHdmaen(&value));
    EXPECT_EQ(value, 0xEE);
    ppu_rasterBegin(ppu);
    write_at({240, kHdmaen, 0x03});
    write_at({5, kHdmaen, 0x05});
    boundary();
    ppu_rasterRenderBegin(ppu);
    ppu_rasterApplyLine(ppu, 10); // two values met: the later one is pending
    EXPECT_TRUE(ppu_rasterTakeHdmaen(&value));
    EXPECT_EQ(value, 0x05);
    // A taken value is cleared, so a second take fails.
    EXPECT_FALSE(ppu_rasterTakeHdmaen(&value));
    ppu_rasterApplyLine(ppu, -1);
    ppu_rasterRenderEnd(ppu);
}

// --- Debug dump ------------------------------------------------------------

TEST_F(RasterTest, DebugDumpDescribesBothFields) {
    ppu_write(ppu, 0x00, 0x8F);
    ppu_write(ppu, 0x2C, 0x13);
    // Two writes to $210D give the BG1 horizontal scroll low byte, then the high byte: 0x05 and
    // 0x01 make 0x105, the 261 in the dump.
    ppu_write(ppu, 0x0D, 0x05);
    ppu_write(ppu, 0x0D, 0x01);
    ppu_rasterBegin(ppu);
    boundary();
    boundary(); // both fields start afresh from the PPU above
    write_at({240, 0x212E, 0x01});
    write_at({10, kHdmaen, 0x07});
    const char *base = "\"base\":{\"inidisp\":\"0x8F\",\"tm\":\"0x13\",\"tmw\":\"0x00\","
                       "\"cgadsub\":\"0x00\",\"bg1h\":261,\"bg1v\":0}";
    std::string expected = std::string("{\"armed\":1,\"have_completed\":1,") +
                           "\"completed\":{\"count\":0,\"dropped\":0," + base +
                           ",\"entries\":[]},\"recording\":{\"count\":2,\"dropped\":0," + base +
                           ",\"entries\":[{\"l\":240,\"r\":\"0x212E\",\"v\":\"0x01\"},"
                           "{\"l\":10,\"r\":\"0x420C\",\"v\":\"0x07\"}]}}";
    EXPECT_EQ(dump(), expected);
}

TEST_F(RasterTest, DebugDumpStaysInsideAnyBuffer) {
    ppu_rasterBegin(ppu);
    for (int i = 0; i < 40; i++) write_at({i, 0x212C, uint8_t(i)});
    boundary();
    for (int i = 0; i < 40; i++) write_at({i, 0x212D, uint8_t(i)});
    const std::string head = "{\"armed\":1,\"have_completed\":1,";
    // Every buffer size up to 2400 is tried: the result must be shorter than the buffer with its
    // NUL at n, and below head plus 264 bytes nothing past the head may be written.
    for (size_t size = 1; size <= 2400; size++) {
        std::vector<char> buffer(size); // exact size, so an overrun trips the sanitizer
        int n = ppu_rasterDebugDump(buffer.data(), size);
        ASSERT_GE(n, 0);
        ASSERT_LT(size_t(n), size);
        ASSERT_EQ(strlen(buffer.data()), size_t(n)) << size;
        if (size < head.size() + 264) {
            ASSERT_LE(size_t(n), head.size()) << size;
        }
    }
    // A null buffer yields zero characters.
    EXPECT_EQ(ppu_rasterDebugDump(nullptr, 10), 0);
    std::string full = dump();
    EXPECT_EQ(full.back(), '}');
    // The last entry of the recording field is i = 39, written as 0x27.
    EXPECT_NE(full.find("{\"l\":39,\"r\":\"0x212D\",\"v\":\"0x27\"}]}}"), std::string::npos);
}

// --- Write log ---------------------------------------------------------------

TEST_F(RasterTest, WriteLogCollectsTheWritesOfOnePicture) {
    snes_frame_counter = 5000;
    ppu_runLine(ppu, 223);
    ppu_write(ppu, 0x2C, 0x30); // line 224: still frame 5000's picture
    ppu_runLine(ppu, 224);      // stamp 225: later writes of frame 5000 are vertical blank
    ppu_write(ppu, 0x2C, 0x31);
    ppu_wlog_note_reg(kHdmaen, 0x05);
    ppu_write(ppu, 0x18, 0x99); // data ports and high registers are not logged
    ppu_write(ppu, 0x04, 0x99);
    ppu_write(ppu, 0x34, 0x99);

    snes_frame_counter = 5001;
    ppu_write(ppu, 0x2C, 0x32); // no line stamped in this frame yet: line 0
    ppu_runLine(ppu, 9);
    g_ppu_wlog_src = kPpuWlogSrcHdma;
    ppu_write(ppu, 0x0D, 0x44);
    g_ppu_wlog_src = kPpuWlogSrcReplay;
    ppu_write(ppu, 0x2D, 0x45);
    g_ppu_wlog_src = kPpuWlogSrcCpu;
    ppu_runLine(ppu, 224);
    ppu_write(ppu, 0x2C, 0x33); // belongs to the next picture

    uint32_t frame = 0;
    uint16_t line = 0;
    EXPECT_EQ(ppu_wlog_position(&frame, &line), 5001u);
    EXPECT_EQ(frame, 5001u);
    EXPECT_EQ(line, 225);

    PpuWriteLogEntry entries[8];
    int lost = -1;
    ASSERT_EQ(ppu_wlog_collect(5001, entries, 8, &lost), 5);
    EXPECT_EQ(lost, 0);
    const PpuWriteLogEntry expected[5] = {
        {5001, 0xFFFF, 0x212C, 0x31, kPpuWlogSrcCpu}, {5001, 0xFFFF, kHdmaen, 0x05, kPpuWlogSrcCpu},
        {5001, 0, 0x212C, 0x32, kPpuWlogSrcCpu},      {5001, 10, 0x210D, 0x44, kPpuWlogSrcHdma},
        {5001, 10, 0x212D, 0x45, kPpuWlogSrcReplay},
    };
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(entries[i].frame, expected[i].frame) << i;
        EXPECT_EQ(entries[i].line, expected[i].line) << i;
        EXPECT_EQ(entries[i].reg, expected[i].reg) << i;
        EXPECT_EQ(entries[i].value, expected[i].value) << i;
        EXPECT_EQ(entries[i].source, expected[i].source) << i;
    }
    // A smaller maximum returns the first entries in order, so entries[1] is the $420C write.
    EXPECT_EQ(ppu_wlog_collect(5001, entries, 2, nullptr), 2);
    EXPECT_EQ(entries[1].reg, kHdmaen);
    EXPECT_EQ(ppu_wlog_collect(5001, entries, 0, &lost), 0);
    // The write after frame 5001's ppu_runLine(224) belongs to picture 5002 and is stamped 0xFFFF.
    ASSERT_EQ(ppu_wlog_collect(5002, entries, 8, &lost), 1);
    EXPECT_EQ(entries[0].value, 0x33);
    EXPECT_EQ(entries[0].line, 0xFFFF);
}

TEST_F(RasterTest, WriteLogReportsAPictureTheRingHasPartlyOverwritten) {
    snes_frame_counter = 700;
    ppu_runLine(ppu, 0);
    // kPpuWlogCapacity + 10 writes into the ring overwrite the ten oldest, those with values 0 to
    // 9.
    for (uint32_t i = 0; i < kPpuWlogCapacity + 10; i++) ppu_wlog_note_reg(0x2100, uint8_t(i));
    std::vector<PpuWriteLogEntry> entries(kPpuWlogCapacity);
    int lost = -1;
    EXPECT_EQ(ppu_wlog_collect(700, entries.data(), int(entries.size()), &lost),
              int(kPpuWlogCapacity));
    // lost is 1 because the picture's earliest entries were overwritten.
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(entries[0].value, 10); // oldest kept entry first
    EXPECT_EQ(ppu_wlog_collect(701, entries.data(), int(entries.size()), &lost), 0);
    EXPECT_EQ(lost, 0); // frame 700's kept entries lie on visible lines
}

} // namespace
