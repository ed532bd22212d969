// The operation set every coprocessor offers the cartridge, over the five
// chips run bare: every operation ignores a null instance (reads answer 0,
// the S-DD1's offsets -1, the SA-1's CPU read its open-bus argument); a
// chip made over no ROM and no RAM survives every operation; a reset late
// in a run never makes a chip owe the time since power-on; the
// environment switches are read once.
#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "coprocessors/sa1.h"
#include "coprocessors/sdd1.h"
#include "coprocessors/superfx.h"
#include "runtime/state_stream.h"
#include "support/bare_chip.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Every chip pointer is null. The block is opened with true, as the register test's saves are, so
// any byte a null saveload streamed would move position off 0.
TEST(CoprocessorOps, EveryOperationIgnoresANullInstance) {
    RtlStateStream stream;
    uint8_t block[64] = {};
    RtlStateStreamInitMemory(&stream, block, sizeof(block), true);

    superfx_destroy(nullptr);
    superfx_reset(nullptr);
    superfx_sync(nullptr, 1000);
    superfx_saveload(nullptr, &stream);
    EXPECT_EQ(superfx_cpu_read_io(nullptr, 0x3030), 0);
    // The 0xAA open-bus argument is not echoed back: a null superfx read answers 0. The null
    // sa1_cpu_read below is different and returns its argument.
    EXPECT_EQ(superfx_cpu_read_rom(nullptr, 0x8000, 0xAA), 0);
    EXPECT_EQ(superfx_cpu_read_ram(nullptr, 0x10, 0xAA), 0);
    superfx_cpu_write_io(nullptr, 0x301F, 1);
    superfx_cpu_write_ram(nullptr, 0x10, 1);

    cx4_destroy(nullptr);
    cx4_reset(nullptr);
    // Both the chip and the firmware pointer are null here.
    cx4_load_firmware(nullptr, nullptr);
    cx4_sync(nullptr, 1000);
    cx4_saveload(nullptr, &stream);
    cx4_saveload_clock(nullptr, &stream);
    EXPECT_EQ(cx4_read(nullptr, 0x7F5E), 0);
    cx4_write(nullptr, 0x7F4F, 1);
    EXPECT_FALSE(cx4_owns_bus(nullptr));
    EXPECT_EQ(cx4_irq_pending(nullptr), 0);
    EXPECT_EQ(cx4_ram_ptr(nullptr, 0x6000), nullptr);

    dsp1_destroy(nullptr);
    dsp1_reset(nullptr);
    // A null chip makes dsp1_load_firmware report 0 instead of loading anything.
    EXPECT_EQ(dsp1_load_firmware(nullptr, nullptr), 0);
    dsp1_sync(nullptr, 1000);
    dsp1_saveload(nullptr, &stream);
    EXPECT_EQ(dsp1_read(nullptr, 0), 0);
    EXPECT_EQ(dsp1_read(nullptr, 1), 0);
    dsp1_write(nullptr, 0, 1);

    sa1_destroy(nullptr);
    sa1_reset(nullptr);
    sa1_set_cpu_bus_address(nullptr, 0x123456);
    sa1_sync(nullptr, 1000);
    sa1_saveload(nullptr, &stream);
    // The fourth argument is returned as the read result, so a null SA-1 looks like open bus.
    EXPECT_EQ(sa1_cpu_read(nullptr, 0x00, 0x2300, 0x5A), 0x5A);
    sa1_cpu_write(nullptr, 0x00, 0x3000, 1);
    EXPECT_EQ(sa1_cpu_memory_ptr(nullptr, 0x00, 0x8000), nullptr);
    EXPECT_EQ(sa1_cpu_irq_pending(nullptr), 0);
    EXPECT_EQ(sa1_master_clock(nullptr), 0u);

    sdd1_destroy(nullptr);
    sdd1_reset(nullptr);
    sdd1_sync(nullptr, 1000);
    sdd1_saveload(nullptr, &stream);
    EXPECT_EQ(sdd1_read(nullptr, 0x4804), 0);
    sdd1_write(nullptr, 0x4801, 1);
    // out starts at 0x77 so the check below can tell whether a null sdd1_cpu_read stored through
    // the pointer. It must return false and leave out alone.
    uint8_t out = 0x77;
    EXPECT_FALSE(sdd1_cpu_read(nullptr, 0xC08000, &out));
    EXPECT_EQ(out, 0x77);
    EXPECT_EQ(sdd1_mmc_read(nullptr, 0xC08000), 0);
    // Here -1 means no ROM offset maps to the address.
    EXPECT_EQ(sdd1_mmc_offset(nullptr, 0xC08000), -1);
    EXPECT_EQ(sdd1_lorom_window_offset(nullptr, 0x00, 0x8000), -1);
    sdd1_dma_init(nullptr, 0, 0xC08000, 16);
    EXPECT_FALSE(sdd1_dma_active(nullptr, 0));
    EXPECT_EQ(sdd1_dma_get_byte(nullptr, 0), 0);
    sdd1_dma_channel_write(nullptr, 0x4302, 1);

    // A non-zero position would mean one of the five null saveload calls wrote into block.
    EXPECT_EQ(stream.position, 0u) << "nothing was streamed for a null chip";
}

// Every CPU-side read and write of a chip, over the whole range the
// cartridge routes to it.
void touch_every_window(BareChip &c) {
    // Each case sweeps the windows of one chip kind, as given by BareChip::kind.
    switch (c.kind()) {
    case ChipKind::kSuperFx: {
        SuperFx *gsu = c.as<SuperFx>();
        // Each I/O address is written with its own low byte and then read back. The counter is
        // uint32_t like the later loops, which keeps every bound check finite.
        for (uint32_t a = 0x3000; a <= 0x32FF; a++) {
            superfx_cpu_write_io(gsu, (uint16_t)a, (uint8_t)a);
            superfx_cpu_read_io(gsu, (uint16_t)a);
        }
        // The chip has no RAM, so the write at 0x1FFFF has nothing to land in, and the read that
        // follows answers 0.
        superfx_cpu_write_ram(gsu, 0x1FFFF, 1);
        EXPECT_EQ(superfx_cpu_read_ram(gsu, 0x1FFFF, 0), 0);
        EXPECT_EQ(superfx_cpu_read_rom(gsu, 0x3FFFFF, 0), 0);
        SuperFxJobRecord jobs[4];
        // superfx_job_log takes no chip argument. Only its count is checked here, and it must be
        // at least one.
        EXPECT_GE(superfx_job_log(jobs, 4), 1) << "the R15 write started a job";
        break;
    }
    case ChipKind::kCx4: {
        Cx4 *cx4 = c.as<Cx4>();
        for (uint32_t a = 0x6000; a <= 0x7FFF; a++) {
            cx4_write(cx4, (uint16_t)a, (uint8_t)a);
            cx4_read(cx4, (uint16_t)a);
        }
        // The 64 vector addresses end at 0xFFFF. A uint16_t counter would wrap to 0 there and the
        // loop would never end.
        for (uint32_t a = 0xFFC0; a <= 0xFFFF; a++) cx4_read_vector_override(cx4, (uint16_t)a);
        // The two results are ignored: these calls only have to survive with no ROM.
        cx4_owns_bus(cx4);
        cx4_irq_pending(cx4);
        break;
    }
    case ChipKind::kDsp1: {
        Dsp1 *dsp1 = c.as<Dsp1>();
        // i & 1 alternates the two ports, 0 for even i and 1 for odd i. That gives 150 writes and
        // 150 reads on each port.
        for (int i = 0; i < 300; i++) {
            dsp1_write(dsp1, i & 1, (uint8_t)i);
            dsp1_read(dsp1, i & 1);
        }
        break;
    }
    case ChipKind::kSa1: {
        Sa1 *sa1 = c.as<Sa1>();
        for (uint32_t bank : {0x00u, 0x40u, 0x80u, 0xC0u, 0xFFu}) {
            // A step of 0x101 changes both address bytes each time: 0x0000, 0x0101, up to 0xFF ×
            // 0x101 = 0xFFFF. That is 256 addresses in each of the five banks.
            for (uint32_t a = 0; a <= 0xFFFF; a += 0x101) {
                sa1_cpu_write(sa1, (uint8_t)bank, (uint16_t)a, 0x5A);
                sa1_cpu_read(sa1, (uint8_t)bank, (uint16_t)a, 0xFF);
                // The OR forces the upper half of the bank, so a = 0x0101 asks for 0x8101.
                EXPECT_EQ(sa1_cpu_memory_ptr(sa1, (uint8_t)bank, (uint16_t)(a | 0x8000)), nullptr)
                    << "no ROM, no BW-RAM: no direct pointers outside I-RAM";
            }
        }
        sa1_set_cpu_bus_address(sa1, 0x008000);
        sa1_cpu_irq_pending(sa1);
        break;
    }
    case ChipKind::kSdd1: {
        Sdd1 *sdd1 = c.as<Sdd1>();
        // All 16 registers from $4800 to $480F get 0xFF.
        for (uint32_t a = 0x4800; a <= 0x480F; a++) sdd1_write(sdd1, (uint16_t)a, 0xFF);
        // All 128 DMA channel register addresses from $4300 to $437F get 1.
        for (uint32_t a = 0x4300; a <= 0x437F; a++) sdd1_dma_channel_write(sdd1, (uint16_t)a, 1);
        // Channel 0 is set to move 4 bytes from $C00000, and the CPU then reads that source 4
        // times. Afterwards the channel must report itself inactive.
        sdd1_dma_init(sdd1, 0, 0xC00000, 4);
        uint8_t byte;
        for (int i = 0; i < 4; i++) sdd1_cpu_read(sdd1, 0xC00000, &byte);
        EXPECT_FALSE(sdd1_dma_active(sdd1, 0));
        EXPECT_EQ(sdd1_mmc_read(sdd1, 0xFFFFFF), 0) << "no ROM reads 0";
        EXPECT_EQ(sdd1_lorom_window_offset(sdd1, 0x3F, 0xFFFF), -1) << "no ROM, no window";
        break;
    }
    }
}

// Stderr is captured anew for each kind and thrown away at the end of the loop body.
TEST(CoprocessorOps, ChipOverNoRomAndNoRamSurvivesEveryOperation) {
    for (ChipKind kind : kAllChipKinds) {
        SCOPED_TRACE(chip_kind_name(kind));
        testing::internal::CaptureStderr(); // the DSP-1 and Cx4 may speak
        // The chip is built with an empty ROM vector and a RAM size of 0.
        BareChip c(kind, {}, 0);
        ASSERT_TRUE(c.created());
        // The sync targets only ever rise (100000, 200000, 300000), including the one after the
        // reset. So every call goes forward in time.
        c.sync(100000);
        touch_every_window(c);
        c.sync(200000);
        c.reset();
        c.sync(300000);
        // The block is saved, loaded back and saved again, and the two saves must match. One byte
        // is then dropped to make a short block.
        std::vector<uint8_t> block = c.save();
        EXPECT_TRUE(c.load(block));
        EXPECT_EQ(c.save(), block) << "a loaded block saves the same bytes";
        block.pop_back();
        EXPECT_FALSE(c.load(block)) << "a short block fails the stream";
        testing::internal::GetCapturedStderr();
    }
}

// The chip's own notion of time and of the work it ran, by kind.
struct ChipTime {
    // The field holds lastSync for the Super FX, clock.last for the Cx4 and DSP-1, and
    // sa1_master_clock for the SA-1.
    uint64_t time;
    uint64_t steps; // steps its sync loop ran (0 where nothing steps yet)
};

ChipTime chip_time(const BareChip &c) {
    switch (c.kind()) {
    case ChipKind::kSuperFx: return {c.as<SuperFx>()->lastSync, c.as<SuperFx>()->steps};
    case ChipKind::kCx4: return {c.as<Cx4>()->clock.last, 0};
    case ChipKind::kDsp1: return {c.as<Dsp1>()->clock.last, 0};
    case ChipKind::kSa1: return {sa1_master_clock(c.as<Sa1>()), c.as<Sa1>()->steps};
    // The S-DD1 has no clock to report, which is why the reset test skips it.
    case ChipKind::kSdd1: return {0, 0};
    }
    // This return is reached only for a kind that no case above matches.
    return {0, 0};
}

TEST(CoprocessorOps, ResetLateInARunDoesNotRewindTheChipsClock) {
    const uint64_t kLate = 1000000000ull; // about 47 seconds of play
    const uint64_t kFrame = 357368;
    for (ChipKind kind : kAllChipKinds) {
        if (kind == ChipKind::kSdd1) continue; // keeps no time
        SCOPED_TRACE(chip_kind_name(kind));
        // The chip gets 32 KiB of zeroed ROM and 0x2000 bytes of RAM.
        BareChip c(kind, std::vector<uint8_t>(0x8000), 0x2000);
        // Two syncs carry the chip's clock up to kLate before the reset happens.
        c.sync(kLate - kFrame);
        c.sync(kLate);
        ASSERT_EQ(chip_time(c).time, kLate);
        c.reset();
        uint64_t steps_before = chip_time(c).steps;
        // The first sync after the reset must take kLate + 10 as its new time and run no steps.
        // Catching up a billion clocks would fail this check.
        c.sync(kLate + 10);
        EXPECT_EQ(chip_time(c).time, kLate + 10) << "the first target after reset is the time";
        EXPECT_EQ(chip_time(c).steps, steps_before) << "and nothing ran to get there";
        c.sync(kLate + 10 + kFrame);
        // The bound is kFrame / 2 = 178684 steps.
        EXPECT_LE(chip_time(c).steps - steps_before, kFrame / 2) << "one frame's worth at most";
        EXPECT_GE(chip_time(c).time, kLate + 10 + kFrame);
    }
}

TEST(CoprocessorOps, SuperFxOwesMasterClocksAndStepsWhileSixAreOwed) {
    BareChip c(ChipKind::kSuperFx, std::vector<uint8_t>(0x8000), 0x2000);
    SuperFx *gsu = c.as<SuperFx>();
    // This first sync only sets lastSync to 1000.
    c.sync(1000);
    c.sync(1005);
    EXPECT_EQ(gsu->steps, 0u) << "5 clocks owed: no step";
    EXPECT_EQ(gsu->owed, 5);
    // The 5 clocks already owed plus 8 new ones make 13. Two 6-clock steps use 12 of them and
    // leave 1 owed.
    c.sync(1013); // 13 owed: two idle steps of 6
    EXPECT_EQ(gsu->steps, 2u);
    EXPECT_EQ(gsu->owed, 1);
    c.sync(900); // behind: the owed clocks are dropped
    EXPECT_EQ(gsu->owed, 0);
    EXPECT_EQ(gsu->lastSync, 900u);
    // This asks for 6 × 3,000,000 = 18,000,000 clocks. One call runs kSuperFxStepsPerSync steps of
    // 6 clocks each. The 6,000,000 clocks still owed show that 12,000,000 were used, which is
    // 2,000,000 steps.
    c.sync(900 + 6 * 3000000ull); // more than one call's 2,000,000 steps
    EXPECT_EQ(gsu->steps, 2u + kSuperFxStepsPerSync);
    EXPECT_EQ(gsu->owed, 6 * 1000000);
}

TEST(CoprocessorOps, Sa1WaitsUntilTheClockPassesItsPosition) {
    BareChip c(ChipKind::kSa1, std::vector<uint8_t>(0x8000), 0x2000);
    Sa1 *sa1 = c.as<Sa1>();
    c.sync(5000);
    // The chip starts from 5000 and takes 2-clock steps, so 51 of them reach 5102. The chip ends
    // one clock past the target of 5101.
    c.sync(5101); // 51 idle steps of 2 clocks carry it to 5102
    EXPECT_EQ(sa1_master_clock(sa1), 5102u);
    EXPECT_EQ(sa1->steps, 51u);
    // The saved block holds position 5102. It is loaded again after the reset.
    std::vector<uint8_t> block = c.save();
    c.sync(4000); // a state load moved the clock back: the SA-1 waits
    EXPECT_EQ(sa1_master_clock(sa1), 5102u);
    EXPECT_EQ(sa1->steps, 51u);
    c.reset();
    ASSERT_TRUE(c.load(block));
    // One 2-clock step takes the clock from 5102 to 5104, so the step count goes from 51 to 52.
    c.sync(5104); // the loaded position counts again
    EXPECT_EQ(sa1_master_clock(sa1), 5104u);
    EXPECT_EQ(sa1->steps, 52u);
}

TEST(CoprocessorOps, Dsp1WithoutFirmwareSearchSaysOnceThatItIsMissing) {
    testing::internal::CaptureStderr();
    // dsp1_create does not search for firmware. Even so, the message below is printed only once
    // across the two syncs.
    Dsp1 *dsp1 = dsp1_create();
    dsp1_sync(dsp1, 1000);
    dsp1_sync(dsp1, 2000);
    dsp1_destroy(dsp1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "[dsp1] firmware missing; DSP-1 will not execute. Set QUARNEL_DSP1_ROM or "
                    "place dsp1b.rom/dsp1.rom nearby.\n");

    testing::internal::CaptureStderr();
    BareChip c(ChipKind::kDsp1, {}, 0); // searches for firmware (none): firmware-free mode
    c.sync(1000);
    c.sync(5000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[dsp1] no firmware found; using firmware-free HLE. Unverified commands stop "
              "execution and request firmware.\n");
    // With no firmware found, owed stays at 0 even after syncing to 5000.
    EXPECT_EQ(c.as<Dsp1>()->clock.owed, 0) << "firmware-free mode never executes";
}

// Checks the DSP-1's switches in a process of its own: any firmware search
// earlier in this one has read them already.
void check_dsp1_switches_are_read_once() {
    setenv("QUARNEL_DSP1_ROM", "/tmp/first-dsp1.rom", 1);
    setenv("QUARNEL_DSP1_TIMING_TRACE", "1yes", 1);
    // The && chain stops at a null path, so strcmp never receives null. The value "1yes" must
    // count as enabled.
    bool first = dsp1_firmware_path_from_env() &&
                 strcmp(dsp1_firmware_path_from_env(), "/tmp/first-dsp1.rom") == 0 &&
                 dsp1_timing_trace_enabled();
    setenv("QUARNEL_DSP1_ROM", "/tmp/second-dsp1.rom", 1);
    setenv("QUARNEL_DSP1_TIMING_TRACE", "0", 1);
    // kept is true only if both the old path and the enabled trace are still reported after the
    // variables were changed.
    bool kept = dsp1_firmware_path_from_env() &&
                strcmp(dsp1_firmware_path_from_env(), "/tmp/first-dsp1.rom") == 0 &&
                dsp1_timing_trace_enabled();
    // The parent test matches this stderr line. exit(0) supplies the exit code it expects.
    fprintf(stderr, "first=%d kept=%d\n", first, kept);
    exit(0);
}

TEST(CoprocessorOps, EnvironmentSwitchesAreReadOnce) {
    // The first read sees an empty value and reports null. The read after setting a path still
    // reports null because the value was read once.
    setenv("QUARNEL_CX4_ROM", "", 1);
    EXPECT_EQ(cx4_data_rom_path_from_env(), nullptr) << "empty is unset";
    setenv("QUARNEL_CX4_ROM", "/tmp/cx4.rom", 1);
    EXPECT_EQ(cx4_data_rom_path_from_env(), nullptr);
    // The variable is removed so it does not leak into later tests.
    unsetenv("QUARNEL_CX4_ROM");

    // In this style gtest re-executes the test binary running only this test. So no DSP-1 firmware
    // search has read the switches in the child before check_dsp1_switches_are_read_once does.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork
    // The ^ and $ anchors require the child's whole stderr to be exactly that one line.
    EXPECT_EXIT(check_dsp1_switches_are_read_once(), testing::ExitedWithCode(0),
                "^first=1 kept=1\n$");
}

TEST(CoprocessorOps, MmcMapTraceNamesTheWatchedPagesOnly) {
    // The switch is set before the chip is created.
    setenv("QUARNEL_MMC_MAP", "1", 1);
    BareChip c(ChipKind::kSdd1, std::vector<uint8_t>(0x400000), 0x2000);
    sdd1_write(c.as<Sdd1>(), 0x4804, 0x02);
    testing::internal::CaptureStderr();
    // With 0x02 in $4804, address 0xC20123 maps to 0x200000 + 0x20123 = 0x220123.
    EXPECT_EQ(sdd1_mmc_offset(c.as<Sdd1>(), 0xC20123), 0x220123);
    sdd1_mmc_offset(c.as<Sdd1>(), 0xC21000); // outside $C20000-$C20FFF
    // This address is traced, with offset 0x200000 + 0xA6FFF = 0x2A6FFF.
    sdd1_mmc_offset(c.as<Sdd1>(), 0xCA6FFF);
    sdd1_write(c.as<Sdd1>(), 0x4804, 0x0F); // a page beyond the 4 MiB ROM: still traced
    // With page 0x0F the offset would be 0xF20123, which lies past the 0x400000-byte ROM. The call
    // answers -1, but the trace line still shows off=F20123.
    EXPECT_EQ(sdd1_mmc_offset(c.as<Sdd1>(), 0xC20123), -1);
    sdd1_write(c.as<Sdd1>(), 0x4804, 0x02);
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("QUARNEL_MMC_MAP");
    setenv("QUARNEL_MMC_MAP", "0", 1); // read once: stays on
    testing::internal::CaptureStderr();
    // This lookup appears in the expected text as off=22D000, so tracing stayed on after the
    // switch was set to "0".
    sdd1_mmc_offset(c.as<Sdd1>(), 0xC2D000);
    said += testing::internal::GetCapturedStderr();
    unsetenv("QUARNEL_MMC_MAP");
    // The four lines appear in call order. The lookup of C21000 has no line, and each line carries
    // the page values in effect when it was printed.
    EXPECT_EQ(said, "[MMC_MAP] addr24=C20123 off=220123 p4=02 p5=01 p6=02 p7=03\n"
                    "[MMC_MAP] addr24=CA6FFF off=2A6FFF p4=02 p5=01 p6=02 p7=03\n"
                    "[MMC_MAP] addr24=C20123 off=F20123 p4=0F p5=01 p6=02 p7=03\n"
                    "[MMC_MAP] addr24=C2D000 off=22D000 p4=02 p5=01 p6=02 p7=03\n");
}

} // namespace
