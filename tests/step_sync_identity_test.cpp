// The fast run loop against the step-by-step one on every test cartridge:
// the same frames run headless once with the console synced and the
// registers copied after every instruction (interp_bridge_force_step_sync)
// and once the ordinary way, which leaves the console behind while the CPU
// only touches work RAM and ROM. After every frame a hash over the whole
// machine is chained: work RAM, the CPU's registers and clocks, the
// console's save block and beam clock, the PPU (VRAM, CGRAM, OAM and its
// registers), the DMA channels, the APU (sound CPU, S-DSP, audio RAM, ports
// and clocks), the cartridge's own state, the drawn picture and the audio
// output pulled through the resampler, each part chained on its own; the
// CPU's part takes the data bus's last byte and the bridge's epochs too.
// The chains must be equal frame for frame. The step-by-step run also
// takes the bus callbacks' general roads, so the short roads of the
// ordinary run (work RAM and ROM on plain boards, the opcode read once)
// are held to them here.
//
// Every cartridge runs with both picture renderers (the line renderer and
// the per-pixel one), which draw at other times of the frame.
//
// The cartridges cover the cases a deferral could get wrong: `latch` polls
// HVBJOY ($4212) in a loop, `demo` and `irq_timer` read the beam through
// $2137 and take a timer IRQ on a line, `hdma_gradient` and `simple_hdma`
// run HDMA, `busy_loop` computes in work RAM all frame long, and the
// cartridges that wait in a loop end their slices as quiescent stops. With
// the catch-up before I/O reads taken out of the bridge (the console then
// answers $4212 and $2137 from where it was left), `latch` parts from the
// step-by-step chain after its second frame and `demo` after its fourth,
// both in the console's part. `wram_selfmod` rewrites its own code in work
// RAM inside a run and between runs, and `sa1_bank_switch` switches the ROM
// megabyte under the code it runs, so that a CPU that keeps decoded code
// must notice both; their own results are checked as well. So are those of
// `decode_changes`, whose straight runs of code change in their middle: a
// DMA into the routine's own next bytes, REP, SEP and XCE before bytes that
// decode by the new widths, one routine entered with both widths of A, and
// MEMSEL switching the speed of the ROM bytes that follow. `irq_retime`
// moves the timer IRQs to just ahead of the beam from a loop that only
// touches work RAM, each time right after an I/O access left the console
// up to date: a run that kept the beam's next event from before such a
// write would take the IRQ late. Its log is checked too.
#include "console/apu.h"
#include "console/cart.h"
#include "console/dma.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/audio_render.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/state_stream.h"
#include "support/cart_fixture.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const int kFrames = 120;
const int kAudioFramesPerVideoFrame = 534; // 32,040 Hz over 60 frames, rounded up

struct MachineHash {
    uint64_t value = 0xCBF29CE484222325ull;

    void mix(uint64_t word) {
        value ^= word;
        value *= 0x100000001B3ull;
        value ^= value >> 29;
    }
    void bytes(const void *data, size_t length) {
        const uint8_t *at = (const uint8_t *)data;
        size_t k = 0;
        for (; k + 8 <= length; k += 8) {
            uint64_t word;
            memcpy(&word, at + k, 8);
            mix(word);
        }
        uint64_t tail = 0;
        memcpy(&tail, at + k, length - k);
        mix(tail ^ (uint64_t)length << 56);
    }
};

// The parts of the machine, hashed one by one so that a difference names
// the part where it shows.
enum Part {
    kPartWram,
    kPartCpu,
    kPartConsole,
    kPartPpu,
    kPartDma,
    kPartApu,
    kPartCart,
    kPartPicture,
    kPartAudio,
    kParts
};
const char *const kPartNames[kParts] = {"work RAM", "CPU",       "console", "PPU",         "DMA",
                                        "APU",      "cartridge", "picture", "audio output"};

// One part's save routine streamed into memory and hashed.
template <typename Save>
void hash_saved(MachineHash *hash, Save save) {
    static std::vector<uint8_t> buffer(4u << 20);
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, buffer.data(), buffer.size(), true);
    save(&stream);
    ASSERT_FALSE(RtlStateStreamFailed(&stream));
    hash->bytes(buffer.data(), (size_t)stream.position);
}

void hash_machine(MachineHash *hash) {
    hash[kPartWram].bytes(g_ram, kSnesWramSize);
    const CpuState &cpu = g_cpu;
    MachineHash *h = &hash[kPartCpu];
    h->mix((uint64_t)cpu.A | (uint64_t)cpu.X << 16 | (uint64_t)cpu.Y << 32 | (uint64_t)cpu.S << 48);
    h->mix((uint64_t)cpu.D | (uint64_t)cpu.DB << 16 | (uint64_t)cpu.PB << 24 |
           (uint64_t)cpu.P << 32 | (uint64_t)cpu.m << 40 | (uint64_t)cpu.x << 48 |
           (uint64_t)cpu.e << 56);
    h->mix((uint64_t)cpu.N | (uint64_t)cpu.V << 8 | (uint64_t)cpu.Z << 16 | (uint64_t)cpu.C << 24 |
           (uint64_t)cpu.I << 32 | (uint64_t)cpu.Dflag << 40);
    h->mix(cpu.cycles);
    h->mix(cpu.master_clock);
    h->mix(cpu.coproc_clock);
    h->mix(cpu.open_bus);
    InterpBridgeEpochs epochs;
    interp_bridge_epochs(&epochs);
    h->mix(epochs.write);
    h->mix(epochs.volatile_reads);
    h->mix(epochs.continuous_reads);
    h->mix(epochs.dynamic_progress);
    Snes *snes = g_snes;
    hash[kPartConsole].mix(snes->masterClock);
    hash[kPartConsole].mix((uint64_t)snes->nmiFlag | (uint64_t)snes->inNmi << 8);
    hash_saved(&hash[kPartConsole],
               [&](RtlStateStream *s) { snes_saveload_console_block(snes, s); });
    hash_saved(&hash[kPartPpu], [&](RtlStateStream *s) { ppu_saveload(snes->ppu, s); });
    hash_saved(&hash[kPartDma], [&](RtlStateStream *s) { dma_saveload(snes->dma, s); });
    hash_saved(&hash[kPartApu], [&](RtlStateStream *s) { apu_saveload(snes->apu, s); });
    hash_saved(&hash[kPartCart], [&](RtlStateStream *s) { cart_saveload(snes->cart, s); });
    for (int row = 0; row < kHeadlessHeight; row++)
        hash[kPartPicture].bytes(headless_machine_row(row), kHeadlessWidth * 4);
    std::vector<int16_t> audio(2 * kAudioFramesPerVideoFrame);
    RtlRenderAudio(audio.data(), kAudioFramesPerVideoFrame, 2);
    hash[kPartAudio].bytes(audio.data(), audio.size() * sizeof(int16_t));
}

struct FrameHashes {
    uint64_t part[kParts];
};

// The chained hashes of every part after every frame.
std::vector<FrameHashes> run_chain(const std::vector<uint8_t> &image, bool step_by_step,
                                   uint32_t render_flags) {
    std::vector<FrameHashes> chain;
    interp_bridge_force_step_sync(step_by_step);
    RtlSetAudioOutputRate(kAudioSourceRate);
    rtl_audio_reset_output();
    // The bridge's last-seen values outlive a machine; a fresh start for
    // both runs keeps the first run's values from deciding where the second
    // one sees progress (and so where it hands time to the APU).
    interp_bridge_reset_dynamic_cache();
    if (!headless_machine_start(image.data(), image.size())) return chain;
    headless_machine_set_render_flags(render_flags);
    MachineHash hash[kParts];
    for (int frame = 0; frame < kFrames; frame++) {
        headless_machine_run_frame(0);
        hash_machine(hash);
        FrameHashes hashes;
        for (int part = 0; part < kParts; part++) hashes.part[part] = hash[part].value;
        chain.push_back(hashes);
    }
    headless_machine_stop();
    interp_bridge_force_step_sync(false);
    return chain;
}

struct IdentityCase {
    const char *cartridge;
    uint32_t render_flags; // bit 0: the line renderer, else the per-pixel one
};

class StepSyncIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(StepSyncIdentity, EveryFrameLeavesTheSameMachineAsTheStepByStepRun) {
    const IdentityCase &c = GetParam();
    std::vector<uint8_t> image = read_testrom(c.cartridge);
    ASSERT_FALSE(image.empty()) << c.cartridge;
    std::vector<FrameHashes> stepped = run_chain(image, true, c.render_flags);
    std::vector<FrameHashes> fast = run_chain(image, false, c.render_flags);
    ASSERT_EQ(stepped.size(), (size_t)kFrames);
    ASSERT_EQ(fast.size(), (size_t)kFrames);
    for (int frame = 0; frame < kFrames; frame++) {
        for (int part = 0; part < kParts; part++) {
            ASSERT_EQ(fast[frame].part[part], stepped[frame].part[part])
                << c.cartridge << ": " << kPartNames[part] << " first differs after frame "
                << frame;
        }
    }
}

const char *const kCartridges[] = {
    "bridge_run",     "busy_loop",       "coproc_cx4",
    "coproc_dsp1",    "coproc_sa1",      "coproc_sdd1",
    "coproc_superfx", "coverage_calls",  "decode_changes",
    "demo",           "dma_blocks",      "dma_vram",
    "dsp1_command",   "emu_nmi",         "hdma_gradient",
    "hirom_min",      "irq_retime",      "irq_timer",
    "jump_bank40",    "latch",           "legacy_modes",
    "lorom_min",      "mode7",           "nmi_counter",
    "run_bank_c0",    "sa1_bank_switch", "sa1_bus",
    "sa1_exec",       "simple_hdma",     "spc_upload",
    "tone",           "widescreen",      "world_scroll",
    "wram_selfmod",   "wram_writes",
};

std::vector<IdentityCase> identity_cases(void) {
    std::vector<IdentityCase> cases;
    for (uint32_t flags : {1u, 0u})
        for (const char *cartridge : kCartridges) cases.push_back({cartridge, flags});
    return cases;
}

// The cartridges whose code changes under the CPU, run the ordinary
// way: what each leaves in work RAM when it did what its source says.
struct ChangedCodeCase {
    const char *cartridge;
    std::vector<std::pair<uint32_t, uint8_t>> bytes; // work-RAM offset, value
};

class CodeChangedUnderTheCpu : public ::testing::TestWithParam<ChangedCodeCase> {};

TEST_P(CodeChangedUnderTheCpu, RunsTheBytesThatAreThere) {
    const ChangedCodeCase &c = GetParam();
    std::vector<uint8_t> image = read_testrom(c.cartridge);
    ASSERT_FALSE(image.empty()) << c.cartridge;
    testing::internal::CaptureStdout();
    bool started = headless_machine_start(image.data(), image.size());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    headless_machine_run_frames(20);
    EXPECT_EQ(g_ram[0x20], 0xA5) << "every round ran";
    EXPECT_EQ(g_ram[0x70] | g_ram[0x71] << 8, 600);
    for (const auto &[offset, value] : c.bytes)
        EXPECT_EQ(g_ram[offset], value) << c.cartridge << " at $7E:" << std::hex << offset;
    headless_machine_stop();
}

INSTANTIATE_TEST_SUITE_P(
    TestCartridges, CodeChangedUnderTheCpu,
    ::testing::Values(ChangedCodeCase{"wram_selfmod",
                                      {{0x64, 0xAE}, {0x66, 0x58}, {0x67, 0xA8}, {0x68, 0xB0}}},
                      ChangedCodeCase{"decode_changes",
                                      {{0x63, 0x2C},
                                       {0x64, 0xD4},
                                       {0x65, 0x58},
                                       {0x66, 0x14},
                                       {0x67, 0x00},
                                       {0x68, 0x13},
                                       {0x69, 0x1A},
                                       {0x6A, 0x08},
                                       {0x6B, 0x09},
                                       {0x6C, 0x08},
                                       {0x6D, 0xE8},
                                       {0x6E, 0x58}}},
                      ChangedCodeCase{"sa1_bank_switch", {{0x50, 0x58}, {0x51, 0x58}}}),
    [](const ::testing::TestParamInfo<ChangedCodeCase> &info) {
        return std::string(info.param.cartridge);
    });

// What `irq_retime` logs when every IRQ came where the round put it: the
// handler's first instruction latches the beam, so the latched position
// lies a little after the time set, whichever register write moved it.
TEST(IrqRetime, EveryIrqComesJustAfterTheTimeSetByTheLastWrite) {
    std::vector<uint8_t> image = read_testrom("irq_retime");
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(headless_machine_start(image.data(), image.size()));
    headless_machine_run_frames(20);
    auto word = [](uint32_t offset) { return g_ram[offset] | g_ram[offset + 1] << 8; };
    EXPECT_EQ(g_ram[0x20], 0xA5) << "every round ran";
    EXPECT_EQ(word(0x30), 2000);
    EXPECT_EQ(word(0x32), 2000) << "one IRQ a round";
    const int kDotsPerLine = 340, kLinesPerField = 262, kLatency = 64;
    int ways_seen = 0;
    for (int record = 0; record < 64; record++) {
        uint32_t at = 0x400 + 16 * record;
        int way = g_ram[at], target_h = word(at + 2), h = word(at + 4), v = word(at + 6);
        int target_v = word(at + 8);
        SCOPED_TRACE(testing::Message() << "record " << record << ", way " << way << ", H time "
                                        << target_h << ", latched " << h << "/" << v);
        ways_seen |= 1 << way;
        EXPECT_EQ(g_ram[at + 1], 0x80) << "the IRQ flag";
        ASSERT_LT(target_h, kDotsPerLine);
        int late;
        if (target_v == 0xFFFF) {
            EXPECT_NE(way & 3, 2);
            late = (h - target_h + kDotsPerLine) % kDotsPerLine;
        } else {
            EXPECT_EQ(way & 3, 2);
            const int field = kDotsPerLine * kLinesPerField;
            late = (v * kDotsPerLine + h - (target_v * kDotsPerLine + target_h) + field) % field;
        }
        EXPECT_LT(late, kLatency);
        EXPECT_LT(g_ram[at + 10], 10) << "spins: the time was set just ahead of the beam";
    }
    EXPECT_EQ(ways_seen, 0xFF);
    headless_machine_stop();
}

INSTANTIATE_TEST_SUITE_P(TestCartridges, StepSyncIdentity, ::testing::ValuesIn(identity_cases()),
                         [](const ::testing::TestParamInfo<IdentityCase> &info) {
                             return std::string(info.param.cartridge) +
                                    (info.param.render_flags & 1 ? "" : "_per_pixel");
                         });

} // namespace
