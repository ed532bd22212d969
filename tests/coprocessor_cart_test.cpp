// The coprocessor test cartridges on the whole machine: each loads through
// the real header detection as its kind, runs its 65816 side against the
// chip's window (the chip programs assembled by chip_asm.py read back byte
// for byte as worked out by hand from the opcode tables), and keeps its
// chip in step with the master clock across a machine reset late in a run.
#include "console/cart.h"
#include "console/snes.h"
#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "coprocessors/sa1.h"
#include "coprocessors/superfx.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "support/cart_fixture.h"
#include "support/golden_image.h"
#include "support/host_files.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const uint64_t kFrameClocks = 357368;

struct CoprocessorCart {
    const char *name;
    CartType kind;
    const char *loadLine;          // what the loader prints
    std::vector<uint8_t> readBack; // work RAM from $7E:0040 after the chip talk
};

const CoprocessorCart kCarts[] = {
    // IBT R1 = $A1 $12; IWT R2 = $F2 lo hi; WITH R1 = $21; ADD R2 = $52;
    // STOP = $00; NOP = $01.
    {"coproc_superfx",
     kCartSuperFx,
     "[snes_load] name=COPROC SUPERFX TEST   coproc=1 chips=5 maker=00 -> cartType=3\n",
     {0xA1, 0x12, 0xF2, 0x56, 0x34, 0x21, 0x52, 0x00, 0x01}},
    // $6412 (A := $12), $8603 (A := A<<8 + 3), $E020 (register $20 := A),
    // $FC00 (halt), each low byte first; then $FFEA-$FFEB read as bytes and
    // as a word while the chip owns the bus: the override $1234.
    {"coproc_cx4",
     kCartCx4,
     "[snes_load] name=COPROC CX4 TEST       coproc=15 chips=3 maker=33 -> cartType=4\n",
     {0x12, 0x64, 0x03, 0x86, 0x20, 0xE0, 0x00, 0xFC, 0x34, 0x12, 0x34, 0x12}},
    // Status before and after a command byte: RQM (bit 7) ready both times
    // is checked below; no bytes compared here.
    {"coproc_dsp1",
     kCartDsp1LoRom,
     "[snes_load] name=COPROC DSP1 TEST      coproc=0 chips=3 maker=00 -> cartType=5\n",
     {}},
    // I-RAM 1, 2, 3, 4 and BW-RAM $C3 read back.
    {"coproc_sa1",
     kCartSa1,
     "[snes_load] name=COPROC SA1 TEST       coproc=3 chips=5 maker=00 -> cartType=7\n",
     {0x01, 0x02, 0x03, 0x04, 0xC3}},
    // $4805 = 1, then "SD" at ROM offset $10000 through $C1:0000.
    {"coproc_sdd1",
     kCartSdd1,
     "[snes_load] name=COPROC SDD1 TEST      coproc=4 chips=3 maker=33 -> cartType=8\n",
     {0x01, 'S', 'D'}},
};

class CoprocessorCartTest : public ::testing::Test {
  protected:
    void TearDown() override { headless_machine_stop(); }

    void start(const CoprocessorCart &cart) {
        std::vector<uint8_t> image = read_testrom(cart.name);
        ASSERT_FALSE(image.empty());
        testing::internal::CaptureStdout();
        bool started = headless_machine_start(image.data(), image.size());
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started);
    }

    static uint16_t frames_counted(void) { return (uint16_t)(g_ram[0x30] | g_ram[0x31] << 8); }
};

TEST_F(CoprocessorCartTest, EveryCartridgeLoadsAsItsKindAndTalksToItsChip) {
    for (const CoprocessorCart &cart : kCarts) {
        SCOPED_TRACE(cart.name);
        CartConsole console;
        LoadResult load = load_capturing_output(console.snes, read_testrom(cart.name));
        ASSERT_TRUE(load.loaded);
        EXPECT_EQ(load.output, cart.loadLine);
        EXPECT_EQ(console.snes->cart->type, cart.kind);

        start(cart);
        headless_machine_run_frames(4);
        EXPECT_EQ(g_ram[0x20], 0xA5) << "the chip talk finished";
        EXPECT_GE(frames_counted(), 2) << "NMI ran every frame after it";
        std::vector<uint8_t> read_back(g_ram + 0x40, g_ram + 0x40 + cart.readBack.size());
        EXPECT_EQ(read_back, cart.readBack);
        if (cart.kind == kCartCx4) {
            // LoROM: $00:FFEA is image offset $7FEA.
            std::vector<uint8_t> image = read_testrom(cart.name);
            EXPECT_EQ(g_ram[0x4C], image[0x7FEA]) << "the ROM's vector once the bus is back";
            EXPECT_EQ(g_ram[0x4D], image[0x7FEB]);
            EXPECT_FALSE(cx4_owns_bus(g_snes->cart->cx4));
        }
        if (cart.kind == kCartDsp1LoRom) {
            EXPECT_EQ(g_ram[0x40] & 0x80, 0x80) << "ready for a command";
            EXPECT_EQ(g_ram[0x41] & 0x80, 0x80) << "ready for its parameters";
        }
        headless_machine_stop();
    }
}

// The chip's time and the steps its sync loop ran, where it keeps them.
struct ChipClockView {
    uint64_t time;
    uint64_t steps;
};

ChipClockView chip_clock_view(const Cart *cart) {
    if (cart->superfx) return {cart->superfx->lastSync, cart->superfx->steps};
    if (cart->sa1) return {sa1_master_clock(cart->sa1), cart->sa1->steps};
    if (cart->cx4) return {cart->cx4->clock.last, 0};
    if (cart->dsp1) return {cart->dsp1->clock.last, 0};
    return {0, 0};
}

TEST_F(CoprocessorCartTest, ResetLateInARunLeavesTheChipAtTheMasterClock) {
    for (const CoprocessorCart &cart : kCarts) {
        if (cart.kind == kCartSdd1) continue; // keeps no time
        SCOPED_TRACE(cart.name);
        start(cart);
        headless_machine_run_frames(30);
        Cart *c = g_snes->cart;
        ASSERT_EQ(chip_clock_view(c).time, g_cpu.master_clock);
        uint64_t reset_at = g_cpu.master_clock;
        g_ram[0x20] = 0;
        RtlReset(kRtlResetKeepBatteryRam);
        ASSERT_GE(g_cpu.master_clock, reset_at) << "a reset keeps the master clock";
        uint64_t steps_before = chip_clock_view(c).steps;
        headless_machine_run_frame(0);
        ChipClockView after = chip_clock_view(c);
        if (cart.kind == kCartSa1) {
            // The SA-1 reaches or passes the target by at most one idle step.
            EXPECT_GE(after.time, g_cpu.master_clock);
            EXPECT_LE(after.time, g_cpu.master_clock + 1);
        } else {
            EXPECT_EQ(after.time, g_cpu.master_clock);
        }
        // Only the time since the reset ran: at most one frame and a bit in
        // 2-clock (SA-1) or 6-clock (SuperFX) idle steps.
        EXPECT_LE(after.steps - steps_before, 2 * kFrameClocks / 2);
        EXPECT_EQ(g_ram[0x20], 0xA5) << "the program ran again from its reset vector";
        headless_machine_stop();
    }
}

// superfx_draw: the GSU clears a 4 bpp screen, fills it with bands and
// draws two diagonals (partial tile rows read back first), the second
// running off the right edge into the left; the 65816 side waits
// for GO to clear and shows the GSU RAM. The golden is the picture the
// cartridge's opening comment describes, made from that description.
TEST_F(CoprocessorCartTest, SuperFxDrawsThePictureOfItsProgram) {
    std::vector<uint8_t> image = read_testrom("superfx_draw");
    ASSERT_FALSE(image.empty());
    testing::internal::CaptureStdout();
    bool started = headless_machine_start(image.data(), image.size());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    headless_machine_run_frames(8);
    EXPECT_EQ(g_ram[0x20], 0xA5) << "the picture is in VRAM";
    SuperFx *gsu = g_snes->cart->superfx;
    ASSERT_NE(gsu, nullptr);
    EXPECT_FALSE(gsu->sfr & kSfrGo);
    SuperFxJobRecord job;
    ASSERT_EQ(superfx_job_log(&job, 1), 1);
    EXPECT_EQ(job.startPc, 0x018000u);
    EXPECT_GT(job.stopMaster, job.startMaster) << "STOP closed the job";
    std::string golden = std::string(CORVATH_TEST_DATA_DIR) + "/golden/superfx_draw.png";
    EXPECT_TRUE(golden_image_matches(golden, headless_machine_row(0), kHeadlessWidth,
                                     kHeadlessHeight, kHeadlessPitchBytes / 4));
}

} // namespace

namespace {

// cx4_compute: the HG51B program computes from the data ROM into the Cx4's
// RAM and halts with the IRQ; the 65816 IRQ handler copies the results to
// work RAM. Expected values worked out by hand in cx4_compute.hg51b.
TEST_F(CoprocessorCartTest, Cx4ResultsArriveThroughItsIrq) {
    CoprocessorCart cart = {"cx4_compute", kCartCx4, "", {}};
    start(cart);
    ASSERT_EQ(g_snes->cart->type, kCartCx4);
    headless_machine_run_frames(4);
    EXPECT_EQ(g_ram[0x20], 0xA5) << "the IRQ handler ran";
    EXPECT_EQ(g_ram[0x21], 1) << "once: the IRQ was acknowledged through $7F51";
    const std::vector<uint8_t> results = {0x00, 0x00, 0x10, 0x05, 0x00, 0x01,
                                          0xFE, 0xFF, 0xFF, 0xF7, 0x08, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x40, g_ram + 0x4C), results);
    EXPECT_EQ(g_ram[0x4C], 0x02) << "halted with the I flag";
    EXPECT_EQ(g_ram[0x4D], 0x00) << "I flag cleared";
    EXPECT_EQ(cx4_irq_pending(g_snes->cart->cx4), 0);
    EXPECT_EQ(cx4_rdrom_hits(g_snes->cart->cx4), 4u);
    EXPECT_GE(frames_counted(), 2) << "NMI ran every frame after it";
}

} // namespace

namespace {

// A chip's data file that is a FIFO (nothing ever writes to it) is named with
// its reason and passed over: the headless runner, started in the folder
// that holds it, plays its frames with the chip as it is without the file.
TEST(ChipDataFiles, AFifoIsNamedAndTheCartridgePlays) {
    const struct {
        const char *cartridge, *fifo, *line, *without;
    } cases[] = {
        {"coproc_dsp1", "dsp1b.rom",
         "[dsp1] dsp1b.rom cannot be read (not a regular file) - ignoring\n",
         "[dsp1] no firmware found"},
        {"coproc_cx4", "cx4.rom",
         "[cx4] cx4.rom cannot be read (not a regular file) \xE2\x80\x94 ignoring\n",
         "[cx4] data ROM synthesized from closed forms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cartridge);
        TempDir dir;
        ASSERT_EQ(mkfifo(dir.file(c.fifo).c_str(), 0600), 0);
        ChildOptions options;
        options.cwd = dir.path();
        options.time_limit_seconds = 30;
        options.unset = {"QUARNEL_DSP1_ROM", "QUARNEL_CX4_ROM"};
        ChildRun run =
            run_child({std::string(CORVATH_BINARY_DIR) + "/tools/corvath_headless",
                       std::string(CORVATH_BINARY_DIR) + "/testroms/" + c.cartridge + ".sfc", "4",
                       dir.file("out.ppm"), dir.file("out.wram")},
                      options);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.without), std::string::npos) << run.err;
        const std::string wram = read_text_file(dir.file("out.wram"));
        ASSERT_GE(wram.size(), 0x32u);
        EXPECT_GE((uint8_t)wram[0x30] | (uint8_t)wram[0x31] << 8, 2) << "NMI ran every frame";
    }
}

} // namespace
