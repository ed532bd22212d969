// The game's frame functions on real test cartridges, run headless through
// the per-frame driver and the draw step: where frames start and end, NMI
// and IRQ delivery (WAI with I set or clear, the interrupt frame in
// emulation mode), DMA, HDMA and Mode 7 pictures against golden PNG files,
// the scan-out latch, and the game's two state blocks.
#include "console/ppu.h"
#include "console/ppu_wlog.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/game_frame.h"
#include "runtime/state_stream.h"
#include "support/cart_fixture.h"
#include "support/golden_image.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// Pure red as a screen pixel in the 0xRRGGBB form that screen_colour builds: BGR555 0x001F gives
// intensity8(31) = 255 in the top byte.
const uint32_t kRed = 0xFF0000;
// Enough frames for a cartridge's set-up to finish and its picture to settle.
const int kSettledFrames = 6;
const uint32_t kGreen = 0x00FF00;
// The master clock at which the first frame ends, at the start of the vblank line. Frame n ends at
// this value plus n - 1 fields of kSnesClocksPerField, as the first test checks.
const uint64_t kFirstDeadline = (uint64_t)kSnesVblankLine * kSnesClocksPerLine;

// A 5-bit intensity at full brightness, as the screen shows it.
uint32_t intensity8(uint32_t c) {
    // Widens a 5-bit intensity to 8 bits by copying its top bits into the low ones. So 31 gives
    // 248 + 7 = 255, 16 gives 128 + 4 = 132, and 0 stays 0.
    return c * 8 + c / 4;
}

// Red sits in the low five bits of BGR555 and goes to the top byte. So 0x001F gives 0xFF0000
// (kRed) and 0x03E0 gives 0x00FF00 (kGreen).
uint32_t screen_colour(uint16_t bgr555) {
    return intensity8(bgr555 & 31) << 16 | intensity8(bgr555 >> 5 & 31) << 8 |
           intensity8(bgr555 >> 10 & 31);
}

class GameFrameTest : public ::testing::Test {
  protected:
    // The latch bypass is a global that one test sets, so it is cleared before the machine stops
    // to keep it out of later tests.
    void TearDown() override {
        g_ppu_scanout_latch_bypass = 0;
        headless_machine_stop();
    }

    void start(const char *cartridge) {
        std::vector<uint8_t> image = read_testrom(cartridge);
        ASSERT_FALSE(image.empty()) << cartridge;
        // Any cartridge that fails to load or start ends the test here, naming the cartridge.
        ASSERT_TRUE(headless_machine_start(image.data(), image.size())) << cartridge;
    }

    static uint8_t wram(uint32_t offset) { return g_ram[offset]; }
    // Reads a little-endian word from work RAM, so the byte at offset + 1 must also be inside
    // g_ram.
    static uint16_t wram16(uint32_t offset) {
        return (uint16_t)(g_ram[offset] | g_ram[offset + 1] << 8);
    }
    static uint32_t pixel(int x, int row) { return headless_machine_row(row)[x]; }

    // Compares the whole picture from row 0, with a stride of kHeadlessPitchBytes / 4 pixels,
    // against golden/<name>.png in the test data directory. This relies on the headless rows lying
    // one after another at that pitch.
    static ::testing::AssertionResult matches_golden(const char *name) {
        std::string path = std::string(CORVATH_TEST_DATA_DIR) + "/golden/" + name + ".png";
        return golden_image_matches(path, headless_machine_row(0), kHeadlessWidth, kHeadlessHeight,
                                    kHeadlessPitchBytes / 4);
    }
};

// ---------------------------------------------------------------------------
// Frames, NMI and IRQ

TEST_F(GameFrameTest, EveryFrameEndsAtLine225AndNmiRunsFromTheSecondFrame) {
    start("nmi_counter");
    for (int frame = 1; frame <= 10; frame++) {
        headless_machine_run_frame(0);
        SCOPED_TRACE(frame);
        EXPECT_EQ(g_snes->vPos, kSnesVblankLine);
        EXPECT_EQ(g_snes->hPos, 0);
        // Each frame stops at its own deadline. For example, frame 3 ends at kFirstDeadline + 2
        // fields.
        EXPECT_EQ(g_snes->masterClock,
                  kFirstDeadline + (uint64_t)(frame - 1) * kSnesClocksPerField);
        // The count lags the frame number by one because the first frame starts at the reset
        // vector and takes no NMI.
        EXPECT_EQ(wram16(0x10), frame - 1) << "NMI handler runs";
    }
    EXPECT_EQ(wram16(0x12), 1) << "starts at the reset vector";
}

TEST_F(GameFrameTest, FirstFrameAfterSessionResetStartsAtResetVectorWithoutNmi) {
    start("nmi_counter");
    headless_machine_run_frames(3);
    // Three frames give two NMIs, so the reset that follows is seen against a known count.
    ASSERT_EQ(wram16(0x10), 2);
    // After the session reset, the next frame must begin at the reset vector again, even though
    // the cartridge left NMI enabled.
    GameSessionReset();
    headless_machine_run_frame(0);
    EXPECT_EQ(wram16(0x12), 2) << "the reset handler ran again";
    EXPECT_EQ(wram16(0x10), 2) << "no NMI handler in the first frame, though NMI is enabled";
    headless_machine_run_frame(0);
    EXPECT_EQ(wram16(0x10), 3);
}

TEST_F(GameFrameTest, ExecutionStateCarriesTheSessionAcrossAReset) {
    start("nmi_counter");
    headless_machine_run_frames(3);
    std::vector<uint8_t> block(GameExecStateBound());
    // Save returns the number of bytes it wrote, and that must fill the whole bound.
    ASSERT_EQ(GameExecStateSave(block.data(), block.size()), block.size());
    GameSessionReset();
    // Loading after the reset brings back the resume point, so the next frame goes on with the
    // main code instead of restarting it.
    ASSERT_TRUE(GameExecStateLoad(block.data(), block.size()));
    headless_machine_run_frame(0);
    EXPECT_EQ(wram16(0x12), 1) << "resumed, not restarted";
    EXPECT_EQ(wram16(0x10), 3) << "the frame opened with the NMI handler";
}

TEST_F(GameFrameTest, WaiWithISetEndsWhenTheTimerIrqRisesAndIClearTakesTheHandler) {
    start("irq_timer");
    headless_machine_run_frames(3);
    EXPECT_EQ(wram(0x10), 3) << "one wake-up per frame at the timer line";
    EXPECT_EQ(wram(0x11), 0) << "no handler while I is set";
    // A word at $12 holds the line at which WAI ended. It is 100, the timer line, rather than the
    // vblank line.
    EXPECT_EQ(wram16(0x12), 100) << "the main code woke at line 100, not at the frame's end";
    headless_machine_run_frames(3);
    EXPECT_EQ(wram(0x10), 3);
    EXPECT_EQ(wram(0x11), 3) << "one handler run per frame once I is clear";
}

TEST_F(GameFrameTest, InterruptFrameInEmulationModeKeepsStackAndProgramBank) {
    start("emu_nmi");
    headless_machine_run_frames(4);
    EXPECT_EQ(wram(0x14), 3) << "NMI handler runs";
    EXPECT_EQ(wram(0x12), 3) << "wake-ups of the main code";
    // S = $01FF minus four pushed bytes (PB, PCH, PCL, P) is $01FB. Only its low byte is stored.
    EXPECT_EQ(wram(0x13), 0xFB) << "PB, PC and P pushed below S = $01FF";
    EXPECT_EQ(wram(0x10), 0xFF) << "S back where it was";
    EXPECT_EQ(wram(0x11), 0x80) << "the main code still runs in bank $80";
}

// ---------------------------------------------------------------------------
// Pictures

TEST_F(GameFrameTest, DmaOfTilesMapAndPaletteDrawsThePicture) {
    start("dma_vram");
    headless_machine_run_frames(kSettledFrames);
    EXPECT_TRUE(matches_golden("dma_vram"));
}

TEST_F(GameFrameTest, HdmaGradientChangesTheBackdropEveryEightLines) {
    start("hdma_gradient");
    headless_machine_run_frames(kSettledFrames);
    for (int row = 0; row < kHeadlessHeight; row++) {
        int band = row / 8;
        // Each 8-line band has red = band, green = 27 - band and blue = 16. For example, row 17 is
        // band 2, so red is 2, green 25 and blue 16.
        uint16_t colour = (uint16_t)(band | (27 - band) << 5 | 16 << 10);
        ASSERT_EQ(pixel(0, row), screen_colour(colour)) << "row " << row;
        ASSERT_EQ(pixel(255, row), screen_colour(colour)) << "row " << row;
    }
    EXPECT_TRUE(matches_golden("hdma_gradient"));
}

TEST_F(GameFrameTest, PictureShowsTheColoursLatchedAtLineZero) {
    start("latch");
    headless_machine_run_frames(3);
    ASSERT_GE(wram16(0x10), 2) << "the main code set green after the picture began";
    for (int row = 0; row < kHeadlessHeight; row += 37) EXPECT_EQ(pixel(17, row), kRed) << row;
    // 0x03E0 is full green in BGR555. The live CGRAM holds the value the main code wrote, though
    // the picture used the latched red.
    EXPECT_EQ(g_ppu->cgram[0], 0x03E0) << "the live CGRAM is put back after drawing";

    // With the bypass set, drawing reads the live CGRAM, so the next frame shows green.
    g_ppu_scanout_latch_bypass = 1;
    headless_machine_run_frame(0);
    EXPECT_EQ(pixel(17, 100), kGreen) << "with the latch bypassed the live colour is drawn";
}

TEST_F(GameFrameTest, DemoSpriteFollowsThePadAndBatteryRamCountsBoots) {
    start("demo");
    ASSERT_NE(g_sram, nullptr);
    ASSERT_EQ(g_sram_size, 8192u);
    headless_machine_run_frames(3);
    EXPECT_EQ(g_sram[0], 1) << "one boot";
    // The sprite's starting position, before any pad input.
    EXPECT_EQ(wram(0x10), 124);
    EXPECT_EQ(wram(0x11), 140);
    // PadState bits: Up 4, Down 5, Left 6, Right 7.
    const uint32_t kRight = 1u << 7, kUp = 1u << 4;
    for (int i = 0; i < 10; i++) headless_machine_run_frame(kRight | kUp);
    // Ten frames of Right and Up move the sprite one pixel a frame: x goes from 124 to 134 and y
    // from 140 to 130.
    EXPECT_EQ(wram(0x10), 134);
    EXPECT_EQ(wram(0x11), 130);
    uint8_t x = wram(0x10), y = wram(0x11);
    headless_machine_run_frames(5); // released: it stays
    EXPECT_EQ(wram(0x10), x);
    EXPECT_EQ(wram(0x11), y);
    // The sprite is drawn where the program put it (its red centre).
    headless_machine_run_frame(0);
    // The red centre lies 3 pixels right of and below the sprite's position. Row r shows line r +
    // 1, so line y + 3 is row y + 2.
    EXPECT_EQ(pixel(x + 3, y + 3 - 1), screen_colour(0x001F));
}

TEST_F(GameFrameTest, Mode7PlaneTurnedByThirtyDegrees) {
    start("mode7");
    headless_machine_run_frames(kSettledFrames);
    EXPECT_TRUE(matches_golden("mode7"));
}

// ---------------------------------------------------------------------------
// DMA where it meets the bus and HDMA (the dma_reach cartridge, see its source)

TEST_F(GameFrameTest, DmaABusReachesNeitherTheBBusNorTheDmaRegisters) {
    start("dma_reach");
    headless_machine_run_frames(kSettledFrames);
    ASSERT_EQ(wram(0x20), 0xA5);
    // Each word at $40 onward was recorded by the cartridge. The messages give the effect that
    // must not have happened.
    EXPECT_EQ(wram16(0x40), 0x55AA) << "a DMA from $2138-$213B moved the VRAM address";
    EXPECT_EQ(wram(0x42), 0x00) << "a DMA from $2180 moved the WRAM port";
    EXPECT_EQ(wram16(0x43), 0x55AA) << "a B-to-A DMA into $2118 reached VRAM";
    EXPECT_EQ(wram16(0x45), 0x3412) << "a B-to-A DMA into $4315/$4316 reached them";
}

TEST_F(GameFrameTest, HdmaEndsAGeneralDmaOnItsOwnChannel) {
    std::vector<uint8_t> rom = read_testrom("dma_reach");
    start("dma_reach");
    // Frame numbers of this run's own, for the PPU write log.
    const uint32_t first_frame = 0x50000000;
    // Starting the counter at a value of this run's own keeps write-log entries from other frames
    // out of the count below.
    snes_frame_counter = first_frame;
    headless_machine_run_frames(kSettledFrames);
    ASSERT_EQ(wram(0x20), 0xA5);

    uint16_t line = wram16(0x50);
    EXPECT_TRUE(line == 100 || line == 101) << "the start at line 100 ended on line " << line;
    uint16_t count = wram16(0x52);
    // The word at $52 is the bytes left to move. At least 0xFF55 left means at most 0x10000 -
    // 0xFF55 = 171 bytes moved.
    EXPECT_GE(count, 0xFF55) << "no more than a line's worth of the 65,536 bytes moved";
    EXPECT_EQ(wram16(0x54), 0x1234) << "the start at line 205 came after the channel's HDMA";
    EXPECT_EQ(wram16(0x56), 0) << "channel 0, without HDMA, moved all its bytes";
    // VRAM words must equal the cartridge's first 0x3000 bytes, read in little-endian pairs.
    for (int word = 0; word < 0x1800; word++)
        ASSERT_EQ(g_ppu->vram[word], rom[2 * word] | rom[2 * word + 1] << 8) << "word " << word;

    // What reached $2132 by general DMA: the bytes of the first start only.
    std::vector<PpuWriteLogEntry> entries(kPpuWlogCapacity);
    int from_dma = 0;
    // Goes one frame past the counter, so entries of a frame still open at the end are counted
    // too.
    for (uint32_t frame = first_frame; frame <= snes_frame_counter + 1; frame++) {
        int n = ppu_wlog_collect(frame, entries.data(), (int)entries.size(), nullptr);
        for (int i = 0; i < n; i++)
            from_dma += entries[i].reg == 0x2132 && entries[i].source == kPpuWlogSrcDma;
    }
    // The DMA writes to $2132 must number exactly the bytes that moved: 65,536 minus what was
    // left.
    EXPECT_EQ(from_dma, 0x10000 - count);
}

// A general DMA started every frame at line 205, after the letterbox table
// of its HDMA channel ended, alongside a copy that runs past the next
// field's start (the hdma_letterbox cartridge, see its source).
TEST_F(GameFrameTest, HdmaLetterboxStaysWholeUnderADmaStartedAfterItsTableEnded) {
    std::vector<uint8_t> rom = read_testrom("hdma_letterbox");
    start("hdma_letterbox");
    headless_machine_run_frames(kSettledFrames);
    ASSERT_GE(wram16(0x14), 3) << "starts at line 205";
    EXPECT_EQ(wram16(0x10), wram16(0x18)) << "A1T1 moved";
    EXPECT_EQ(wram16(0x12), 0xFFFF) << "DAS1 moved";
    for (int word = 0; word < 0x1800; word++)
        ASSERT_EQ(g_ppu->vram[word], rom[2 * word] | rom[2 * word + 1] << 8) << "word " << word;
    // The backdrop colour has red 8, green 20 and blue 24.
    const uint32_t backdrop = screen_colour(8 | 20 << 5 | 24 << 10);
    for (int row = 0; row < kHeadlessHeight; row++) {
        // Rows 19 to 203 show the backdrop. The rows above and below are black, and the letterbox
        // must stay whole.
        uint32_t expected = row >= 19 && row <= 203 ? backdrop : 0;
        ASSERT_EQ(pixel(0, row), expected) << "row " << row;
    }
    EXPECT_TRUE(matches_golden("hdma_letterbox"));
}

// ---------------------------------------------------------------------------
// State blocks

std::vector<uint8_t> save_game_block(void) {
    RtlStateStream counter;
    // The first pass, with no buffer, only advances position, which gives the exact size of the
    // block.
    RtlStateStreamInitMemory(&counter, nullptr, 0, true);
    GameStateSave(&counter);
    std::vector<uint8_t> bytes(counter.position);
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, bytes.data(), bytes.size(), true);
    // The second pass writes into a buffer of exactly that size. Any overrun would mark the stream
    // failed.
    GameStateSave(&stream);
    EXPECT_FALSE(RtlStateStreamFailed(&stream));
    return bytes;
}

bool load_game_block(std::vector<uint8_t> bytes) {
    RtlStateStream stream;
    // The saving streams pass true here; this stream is opened with false to read the block back.
    RtlStateStreamInitMemory(&stream, bytes.data(), bytes.size(), false);
    GameStateLoad(&stream, 0);
    return !RtlStateStreamFailed(&stream);
}

std::vector<uint8_t> save_exec_block(void) {
    std::vector<uint8_t> bytes(GameExecStateBound());
    // The buffer is sized by the bound, but a save must write exactly kGameExecStateBytes.
    EXPECT_EQ(GameExecStateSave(bytes.data(), bytes.size()), (size_t)kGameExecStateBytes);
    return bytes;
}

uint32_t le32(const std::vector<uint8_t> &bytes, size_t at) {
    // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more does
    // not shift into the sign bit of an int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
}

void put_le32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    // Writes the lowest byte first, matching le32.
    for (int i = 0; i < 4; i++) bytes[at + i] = (uint8_t)(value >> 8 * i);
}

// Builds a 16-byte block of magic, version, resume PC and WAI word. Loaded as version 1, it
// carries no latches.
std::vector<uint8_t> header_block(uint32_t version, uint32_t resume_pc, uint32_t wai) {
    std::vector<uint8_t> bytes(16);
    memcpy(bytes.data(), "VROC", 4);
    put_le32(bytes, 4, version);
    put_le32(bytes, 8, resume_pc);
    put_le32(bytes, 12, wai);
    return bytes;
}

TEST_F(GameFrameTest, GameBlockAndExecutionBlockHoldTheSameStateAtTheirOffsets) {
    start("latch");
    headless_machine_run_frames(3);
    std::vector<uint8_t> game = save_game_block();
    std::vector<uint8_t> exec = save_exec_block();
    // Layout checked here: magic at 0, version at 4, resume PC at 8, WAI word at 12, latch-valid
    // word at 16 and latches from 20.
    ASSERT_EQ(game.size(), (size_t)kGameStateBlockBytes);
    EXPECT_EQ(memcmp(game.data(), "VROC", 4), 0);
    EXPECT_EQ(le32(game, 4), 3u);
    uint32_t resume = le32(game, 8);
    EXPECT_GE(resume & 0xFFFF, 0x8000u) << "the main code resumes in ROM";
    EXPECT_EQ(le32(game, 12), 1u) << "waiting in WAI";
    EXPECT_EQ(le32(game, 16), 1u) << "the latch holds this frame's values";
    // 1056 latch bytes are 512 of OAM, 32 of high OAM and 512 of CGRAM. CGRAM therefore begins at
    // 20 + 544 = 564.
    EXPECT_EQ(game[564] | game[565] << 8, 0x001F) << "CGRAM colour 0 latched red";

    // The execution block packs the same state tighter: a 4-byte resume PC, a WAI byte at 4, a
    // latch-valid byte at 5, and latches from 6.
    EXPECT_EQ(le32(exec, 0), resume);
    EXPECT_EQ(exec[4], 1);
    EXPECT_EQ(exec[5], 1);
    EXPECT_EQ(memcmp(&exec[6], &game[20], 1056), 0) << "OAM, high OAM and CGRAM latches";
}

TEST_F(GameFrameTest, GameBlockVersion1LoadsTheHeaderAndClearsTheLatches) {
    start("latch");
    headless_machine_run_frames(2);
    ASSERT_TRUE(load_game_block(header_block(1, 0x00ABCD, 1)));
    std::vector<uint8_t> exec = save_exec_block();
    EXPECT_EQ(le32(exec, 0), 0x00ABCDu);
    EXPECT_EQ(exec[4], 1);
    EXPECT_EQ(exec[5], 0) << "latch not valid";
    // A version 1 block carries no latches, so every latch byte reads back as zero.
    EXPECT_EQ(std::vector<uint8_t>(exec.begin() + 6, exec.end()), std::vector<uint8_t>(1056, 0));
}

TEST_F(GameFrameTest, BadGameBlocksFailTheStreamAndChangeNothing) {
    start("latch");
    headless_machine_run_frames(2);
    std::vector<uint8_t> good = save_game_block();
    std::vector<uint8_t> before = save_exec_block();
    struct Case {
        const char *what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x434F5257},    {"version 0", 4, 0}, {"version 4", 4, 4},
        {"resume PC", 8, 0x1000000}, {"WAI word", 12, 2}, {"latch-valid word", 16, 2},
    };
    for (const Case &c : cases) {
        // Each case spoils one header field of a good block.
        std::vector<uint8_t> bad = good;
        put_le32(bad, c.offset, c.value);
        // A different resume PC would show in the execution block if any part of the bad block
        // were applied.
        bad[8] ^= 1; // a different resume PC, which must not be taken
        EXPECT_FALSE(load_game_block(bad)) << c.what;
        EXPECT_EQ(save_exec_block(), before) << c.what;
    }
    // A block one byte short must fail the same way.
    std::vector<uint8_t> short_block(good.begin(), good.end() - 1);
    EXPECT_FALSE(load_game_block(short_block)) << "one byte short";
    EXPECT_EQ(save_exec_block(), before);
    // The untouched block still loads, so each failure above came from the spoiled field alone.
    EXPECT_TRUE(load_game_block(good));
}

// Version 3 carries the main CPU's live registers after version 2's block.
TEST_F(GameFrameTest, GameBlockVersion3RestoresTheRegistersAndVersion2KeepsThem) {
    // Version 3's register tail begins where a version 2 block ends.
    const size_t tail = kGameStateBlockBytesV2;
    start("latch");
    headless_machine_run_frames(2);
    g_cpu.A = 0x1234;
    g_cpu.X = 0x5678;
    g_cpu.S = 0x1FF0;
    g_cpu.PB = 0x80;
    g_cpu.m = 0;
    g_cpu.C = 1;
    g_cpu.call_frame = 3;
    g_memsel = 1;
    std::vector<uint8_t> v3 = save_game_block();
    ASSERT_EQ(v3.size(), (size_t)kGameStateBlockBytes);
    EXPECT_EQ(v3[tail] | v3[tail + 1] << 8, 0x1234);
    EXPECT_EQ(v3[tail + 11], 0x80) << "PB";
    // The FastROM bit from g_memsel is the last byte of the tail, at tail + 24.
    EXPECT_EQ(v3[tail + 24], 1) << "FastROM bit last";

    CpuState live = g_cpu;
    g_cpu.A = 0;
    g_cpu.X = 0;
    g_cpu.S = 0x01FF;
    g_cpu.PB = 0;
    g_cpu.m = 1;
    g_cpu.C = 0;
    g_cpu.call_frame = 0;
    g_memsel = 0;
    CpuState cleared = g_cpu;

    // A version 2 block is the version 3 block cut before the tail, with its version word
    // rewritten.
    std::vector<uint8_t> v2(v3.begin(), v3.begin() + tail);
    put_le32(v2, 4, 2);
    ASSERT_TRUE(load_game_block(v2));
    // Version 2 carries no registers, so the cleared values must stay exactly as they were.
    EXPECT_EQ(memcmp(&g_cpu, &cleared, sizeof(CpuState)), 0) << "version 2 keeps the registers";
    EXPECT_EQ(g_memsel, 0);

    // Each flag byte must be 0 or 1; a value of 2 must reject the whole block.
    for (size_t flag = tail + 13; flag <= tail + 21; flag++) { // m ... Dflag
        std::vector<uint8_t> bad = v3;
        bad[flag] = 2;
        EXPECT_FALSE(load_game_block(bad)) << "flag byte at " << flag;
        EXPECT_EQ(g_cpu.A, 0) << "nothing taken from a bad block";
    }
    std::vector<uint8_t> bad_memsel = v3;
    bad_memsel[tail + 24] = 2;
    EXPECT_FALSE(load_game_block(bad_memsel));

    ASSERT_TRUE(load_game_block(v3));
    // The whole CpuState is compared byte for byte, call_frame included.
    EXPECT_EQ(memcmp(&g_cpu, &live, sizeof(CpuState)), 0) << "every register back";
    EXPECT_EQ(g_memsel, 1);
}

TEST_F(GameFrameTest, ExecutionBlockRefusesShortBuffersAndRoundTrips) {
    start("latch");
    headless_machine_run_frames(2);
    std::vector<uint8_t> buffer(kGameExecStateBytes - 1, 0xEE);
    EXPECT_EQ(GameExecStateSave(buffer.data(), buffer.size()), 0u);
    // A buffer even one byte short gets no bytes at all and a return of 0.
    EXPECT_EQ(buffer, std::vector<uint8_t>(kGameExecStateBytes - 1, 0xEE)) << "nothing written";

    std::vector<uint8_t> block(kGameExecStateBytes);
    // A pattern of varied bytes. The resume PC, the WAI byte (0) and the latch-valid byte (1) are
    // then set to values the load accepts.
    for (size_t i = 0; i < block.size(); i++) block[i] = (uint8_t)(i * 7);
    put_le32(block, 0, 0x00C0DE);
    block[4] = 0;
    block[5] = 1;
    EXPECT_FALSE(GameExecStateLoad(block.data(), block.size() - 1));
    // The failed short load leaves the earlier state, which differs from the pattern.
    EXPECT_NE(save_exec_block(), block) << "a short block changes nothing";
    EXPECT_TRUE(GameExecStateLoad(block.data(), block.size()));
    EXPECT_EQ(save_exec_block(), block);

    std::vector<uint8_t> game = save_game_block();
    // The game block shows the same state just loaded through the execution block.
    EXPECT_EQ(le32(game, 8), 0x00C0DEu);
    EXPECT_EQ(le32(game, 12), 0u);
    EXPECT_EQ(le32(game, 16), 1u);
    EXPECT_EQ(memcmp(&game[20], &block[6], 1056), 0);

    GameSessionReset();
    // A session reset zeroes every byte of the execution state.
    EXPECT_EQ(save_exec_block(), std::vector<uint8_t>(kGameExecStateBytes, 0));
}

} // namespace
