// The generic and beam frame drivers on real test cartridges, registered on
// the headless machine after start-up as a content variant's activation
// registers them: NMI and IRQ delivery with S and the program bank kept,
// the boot policy, the software HDMA of the generic draw step (repeat and
// single entries, a table in the I/O area, an indirect table in work RAM)
// and its V-IRQ between a line's HDMA and its rendering; the beam driver
// against the game's own frame function.
#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_drivers.h"
#include "support/cart_fixture.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

const RtlGameInfo kBeamGameInfo = [] {
    RtlGameInfo info = {};
    info.id = "beam";
    info.run_frame = snes_beam_frame_driver_run_frame;
    info.draw_ppu_frame = snes_beam_frame_driver_draw_ppu_frame;
    info.prepare_reset = snes_beam_frame_driver_reset;
    info.reset = snes_beam_frame_driver_reset;
    return info;
}();

uint32_t intensity8(uint32_t c) {
    return c * 8 + c / 4;
}

// A BGR555 colour as the screen shows it at full brightness.
uint32_t screen_colour(uint16_t bgr555) {
    return intensity8(bgr555 & 31) << 16 | intensity8(bgr555 >> 5 & 31) << 8 |
           intensity8(bgr555 >> 10 & 31);
}

SnesBootPolicy policy_of(std::vector<std::pair<uint32_t, uint8_t>> pokes, uint32_t entry) {
    SnesBootPolicy policy = {};
    for (size_t i = 0; i < pokes.size() && i < kSnesBootPokeCapacity; i++) {
        policy.pokes[i].address = pokes[i].first;
        policy.pokes[i].value = pokes[i].second;
    }
    policy.poke_count = (uint32_t)pokes.size();
    policy.entry_pc = entry;
    return policy;
}

class FrameDriversTest : public ::testing::Test {
  protected:
    void TearDown() override {
        snes_generic_frame_driver_set_boot_policy(nullptr);
        headless_machine_stop();
    }

    void start(const char *cartridge) {
        std::vector<uint8_t> image = read_testrom(cartridge);
        ASSERT_FALSE(image.empty()) << cartridge;
        ASSERT_TRUE(headless_machine_start(image.data(), image.size())) << cartridge;
    }

    // The machine runs on under the generic driver from its next frame, as
    // a freshly activated variant with `policy`.
    void start_generic(const char *cartridge, const SnesBootPolicy *policy = nullptr) {
        start(cartridge);
        snes_generic_frame_driver_set_boot_policy(policy);
        snes_generic_frame_driver_reset();
        headless_machine_register_game(snes_generic_frame_driver_game_info("generic-test"));
    }

    // Runs the first frame with standard error captured; returns it.
    static std::string first_frame_stderr(void) {
        testing::internal::CaptureStderr();
        headless_machine_run_frame(0);
        return testing::internal::GetCapturedStderr();
    }

    static uint16_t wram16(uint32_t offset) {
        return (uint16_t)(g_ram[offset] | g_ram[offset + 1] << 8);
    }
    static uint32_t row_colour(int row) { return headless_machine_row(row)[0]; }
};

// ---------------------------------------------------------------------------
// Generic driver: frames, interrupts, boot policy

TEST_F(FrameDriversTest, GenericDriverTakesAnNmiEveryFrameButTheFirst) {
    start_generic("nmi_counter");
    headless_machine_run_frames(10);
    EXPECT_EQ(wram16(0x10), 9) << "NMI handler runs";
    EXPECT_EQ(wram16(0x12), 1) << "starts at the reset vector once";
}

TEST_F(FrameDriversTest, GenericDriverKeepsStackAndProgramBankInEmulationMode) {
    start_generic("emu_nmi");
    headless_machine_run_frames(4);
    EXPECT_EQ(g_ram[0x14], 3) << "NMI handler runs";
    EXPECT_EQ(g_ram[0x13], 0xFB) << "PB, PC and P pushed below S = $01FF";
    EXPECT_EQ(g_ram[0x10], 0xFF) << "S back where it was";
    EXPECT_EQ(g_ram[0x11], 0x80) << "the main code still runs in bank $80";
    EXPECT_EQ(g_ram[0x12], 3) << "wake-ups of the main code";
}

TEST_F(FrameDriversTest, GenericDriverTakesTheTimerIrqBetweenSlices) {
    SnesBootPolicy policy = policy_of({{0x7E0030, 3}}, 0);
    start_generic("simple_hdma", &policy);
    // Frames without the draw step, whose V-IRQ would run the handler too:
    // each frame of busy main code passes line 100 once.
    for (int frame = 0; frame < 5; frame++) RtlRunFrame(0);
    EXPECT_EQ(g_ram[0x40], 5) << "IRQ handler runs";
    EXPECT_EQ(g_cpu.S, 0x1FFF) << "every interrupt frame pulled again";
    uint8_t rounds = g_ram[0x42];
    RtlRunFrame(0);
    EXPECT_NE(g_ram[0x42], rounds) << "the main code runs on after the handler";
}

TEST_F(FrameDriversTest, BootPokeLandsBeforeTheFirstInstruction) {
    SnesBootPolicy policy = policy_of({{0x7E0012, 5}}, 0);
    start_generic("nmi_counter", &policy);
    std::string log = first_frame_stderr();
    EXPECT_EQ(wram16(0x12), 6) << "the reset code incremented the poked count";
    EXPECT_NE(log.find("[frame-driver] boot policy: 1 poke(s), entry $00"), std::string::npos)
        << log;
}

TEST_F(FrameDriversTest, EntryOnHiRomCartridgeStartsThereWithZeroPokes) {
    SnesBootPolicy policy = policy_of({}, 0xC08000);
    start_generic("hirom_min", &policy);
    std::string log = first_frame_stderr();
    EXPECT_EQ(log, "[frame-driver] boot policy: 0 poke(s), entry $C08000\n");
    EXPECT_EQ(g_cpu.PB, 0xC0) << "the program runs in the bank of the entry";
}

TEST_F(FrameDriversTest, NoBootLineWithoutPokesOrEntry) {
    start_generic("nmi_counter");
    EXPECT_EQ(first_frame_stderr(), "");
}

TEST_F(FrameDriversTest, PolicyOfNinePokesStoresEight) {
    SnesBootPolicy policy = policy_of({{0x7E0100, 1},
                                       {0x7E0101, 2},
                                       {0x7E0102, 3},
                                       {0x7E0103, 4},
                                       {0x7E0104, 5},
                                       {0x7E0105, 6},
                                       {0x7E0106, 7},
                                       {0x7E0107, 8}},
                                      0);
    policy.poke_count = 9;
    start_generic("nmi_counter", &policy);
    EXPECT_EQ(snes_generic_frame_driver_boot_policy()->poke_count, 8u);
    std::string log = first_frame_stderr();
    for (int i = 0; i < 8; i++) EXPECT_EQ(g_ram[0x100 + i], i + 1) << i;
    EXPECT_NE(log.find("8 poke(s)"), std::string::npos) << log;
}

TEST_F(FrameDriversTest, GameInfoKeepsTheTitleAndOnlyTheGenericHooks) {
    const RtlGameInfo *info = snes_generic_frame_driver_game_info(std::string(80, 'x').c_str());
    EXPECT_EQ(std::string(info->id), std::string(63, 'x'));
    EXPECT_STREQ(info->save_prefix, "save");
    EXPECT_EQ(info->run_frame, snes_generic_frame_driver_run_frame);
    EXPECT_EQ(info->draw_ppu_frame, snes_generic_frame_driver_draw_ppu_frame);
    EXPECT_EQ(info->prepare_reset, snes_generic_frame_driver_reset);
    EXPECT_EQ(info->reset, nullptr);
    EXPECT_EQ(info->save_extension, nullptr);
    EXPECT_EQ(std::string(snes_generic_frame_driver_game_info("")->id), std::string(63, 'x'))
        << "an empty title keeps the one before";
}

// ---------------------------------------------------------------------------
// Generic draw: software HDMA and the V-IRQ

TEST_F(FrameDriversTest, RepeatEntryTransfersEveryLineAndSingleEntryHolds) {
    start_generic("simple_hdma");
    headless_machine_run_frames(3);
    // Row r is line r + 1: lines 0-2 colours 1-3 ($83), line 3 colour 4 held
    // on lines 4 and 5 ($03), line 6 colour 5, then the table ends.
    const uint16_t expected[] = {0x03E0, 0x7C00, 0x03FF, 0x03FF, 0x03FF, 0x7FE0, 0x7FE0};
    for (int row = 0; row < 7; row++)
        EXPECT_EQ(row_colour(row), screen_colour(expected[row])) << "row " << row;
    EXPECT_EQ(row_colour(223), screen_colour(0x7FE0));
    // Channel 1's table at $00:4300 has no memory behind it: had it been read
    // (as the start of the ROM), INIDISP would have dimmed the picture.
    EXPECT_EQ(g_ppu->regs.inidisp, 0x0F);
}

TEST_F(FrameDriversTest, IndirectTableInWorkRam) {
    SnesBootPolicy policy = policy_of({{0x7E0030, 1}}, 0);
    start_generic("simple_hdma", &policy);
    headless_machine_run_frames(3);
    EXPECT_EQ(row_colour(0), screen_colour(0x7C1F)) << "line 1 holds line 0's unit";
    EXPECT_EQ(row_colour(1), screen_colour(0x0010)) << "line 2: the second entry's data";
    EXPECT_EQ(row_colour(223), screen_colour(0x0010)) << "the table ended";
}

TEST_F(FrameDriversTest, VIrqRunsAfterTheLinesHdmaAndBeforeItIsDrawn) {
    SnesBootPolicy policy = policy_of({{0x7E0030, 2}}, 0);
    start_generic("simple_hdma", &policy);
    headless_machine_run_frames(3);
    EXPECT_EQ(row_colour(98), screen_colour(0x0200)) << "line 99: HDMA's colour of line 0";
    EXPECT_EQ(row_colour(99), screen_colour(0x7FFF)) << "line 100: the handler's colour";
    EXPECT_EQ(row_colour(100), screen_colour(0x0008)) << "line 101: HDMA again";
    EXPECT_EQ(g_ram[0x40], 3) << "one handler run per draw";
    EXPECT_EQ(g_cpu.S, 0x1FFF) << "the handler's interrupt frame is pulled again";
}

// ---------------------------------------------------------------------------
// Beam driver

struct MachineResult {
    std::vector<uint8_t> wram;
    std::vector<uint32_t> picture;
};

MachineResult run_sixty_frames(const char *cartridge, const RtlGameInfo *info) {
    std::vector<uint8_t> image = read_testrom(cartridge);
    EXPECT_TRUE(headless_machine_start(image.data(), image.size())) << cartridge;
    if (info) {
        headless_machine_register_game(info);
        info->reset();
    }
    headless_machine_run_frames(60);
    MachineResult result;
    result.wram.assign(g_ram, g_ram + kSnesWramSize);
    for (int row = 0; row < kHeadlessHeight; row++) {
        const uint32_t *pixels = headless_machine_row(row);
        result.picture.insert(result.picture.end(), pixels, pixels + kHeadlessWidth);
    }
    headless_machine_stop();
    return result;
}

// Without HDMA and with the latched memories unchanged from line 0 on, the
// beam driver's frames and pictures are the game's (emu_nmi: its interrupt
// frame keeps S and the program bank in emulation mode as the game's does).
TEST_F(FrameDriversTest, BeamDriverMatchesTheGameFrameFunction) {
    for (const char *cartridge : {"nmi_counter", "irq_timer", "busy_loop", "dma_vram", "emu_nmi"}) {
        SCOPED_TRACE(cartridge);
        MachineResult game = run_sixty_frames(cartridge, nullptr);
        MachineResult beam = run_sixty_frames(cartridge, &kBeamGameInfo);
        EXPECT_TRUE(game.wram == beam.wram) << "work RAM";
        EXPECT_TRUE(game.picture == beam.picture) << "picture";
    }
}

void note_line(Ppu *, int line, void *user) {
    static_cast<std::vector<int> *>(user)->push_back(line);
}

TEST_F(FrameDriversTest, ObservedDrawCallsTheObserverForEveryLineInOrder) {
    start("hdma_gradient");
    headless_machine_register_game(&kBeamGameInfo);
    snes_beam_frame_driver_reset();
    headless_machine_run_frames(3);
    std::vector<int> lines;
    snes_beam_frame_driver_draw_ppu_frame_observed(note_line, &lines);
    ASSERT_EQ(lines.size(), (size_t)kSnesLastVisibleLine);
    for (int i = 0; i < kSnesLastVisibleLine; i++) ASSERT_EQ(lines[i], i + 1);

    static uint32_t target[kHeadlessHeight][kHeadlessPitchBytes / 4];
    memset(target, 0xAB, sizeof(target));
    PpuBeginDrawing(g_ppu, &target[0][0], kHeadlessPitchBytes, kPpuRenderNewRenderer);
    snes_beam_frame_driver_draw_ppu_frame_observed(nullptr, nullptr);
    for (int row = 0; row < kHeadlessHeight; row++)
        ASSERT_EQ(target[row][0], 0xABABABABu) << "a null observer renders nothing";
}

} // namespace
