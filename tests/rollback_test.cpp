// Rollback and netplay snapshots on real cartridges: the residue's fields at
// their offsets, the buffer bound, replays that match the first pass bit for
// bit (work RAM, picture, frame counter, timeline, APU and the rest of the
// machine), refused loads that change nothing, and netplay saves that do not
// depend on the audio output ring.
#include "runtime/rollback.h"

#include "console/apu.h"
#include "console/dma.h"
#include "console/dsp.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/apu_sync.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dram_refresh.h"
#include "runtime/game_frame.h"
#include "runtime/interp_bridge.h"
#include "runtime/register_io.h"
#include "runtime/state_snapshot.h"
#include "support/host_files.h"
#include "support/state_bytes.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

const std::string kRoms = std::string(CORVATH_BINARY_DIR) + "/testroms/";

// Reads size bytes as a little-endian number. For example, bytes 52 42 52 53 read as 0x53524252.
uint64_t le(const uint8_t *at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; i++) value |= (uint64_t)at[i] << (8 * i);
    return value;
}

// The whole machine with the output ring blanked, residue included.
Bytes machine_image(void) {
    // The buffer is sized by the rollback bound and then cut to the bytes actually written, so
    // that two images compare byte for byte. A result of zero means the save failed.
    Bytes bytes(RtlRollbackSnapshotBound());
    size_t size = RtlNetplaySnapshotToMemory(bytes.data(), bytes.size());
    EXPECT_GT(size, 0u);
    bytes.resize(size);
    return bytes;
}

uint32_t pad_of_frame(int frame) {
    // Gives a fixed pad value per frame, so both passes feed identical input. Only bits 4 to 15
    // are kept: frame 1 gives 0x1357 & 0xFFF0 = 0x1350, and frame 0 gives no buttons.
    return (uint32_t)(frame * 0x1357u) & 0x0FFF0u;
}

// What a pass of frames leaves: work RAM and the picture after every frame,
// the samples produced, then the frame counter, the timeline and the machine.
struct Pass {
    Bytes wram, picture;
    std::vector<int16_t> audio;
    uint32_t frame_counter;
    uint64_t timeline[4];
    Bytes machine;
    // The timeline is compared with memcmp, and every other field with the vector or integer
    // equality.
    bool operator==(const Pass &o) const {
        return wram == o.wram && picture == o.picture && audio == o.audio &&
               frame_counter == o.frame_counter &&
               memcmp(timeline, o.timeline, sizeof(timeline)) == 0 && machine == o.machine;
    }
};

Pass run_pass(int frames) {
    Pass pass;
    Dsp *dsp = g_snes->apu->dsp;
    // Drains sound produced before the pass, so audio holds only this pass's samples and the two
    // passes start level.
    dsp_advance(dsp, dsp_available(dsp)); // sound from before the pass
    for (int frame = 0; frame < frames; frame++) {
        headless_machine_run_frame(pad_of_frame(frame));
        pass.wram.insert(pass.wram.end(), g_ram, g_ram + kSnesWramSize);
        for (int row = 0; row < kHeadlessHeight; row++) {
            const uint8_t *pixels = (const uint8_t *)headless_machine_row(row);
            pass.picture.insert(pass.picture.end(), pixels, pixels + kHeadlessWidth * 4);
        }
        // Takes two int16 values for each available sample frame; dsp_getSamples is given the
        // frame count, which is half the vector size.
        std::vector<int16_t> samples(2 * dsp_available(dsp));
        dsp_getSamples(dsp, samples.data(), (uint32_t)samples.size() / 2);
        pass.audio.insert(pass.audio.end(), samples.begin(), samples.end());
    }
    // Reads the counter, the timeline and the ring-blanked machine image once, after the last
    // frame.
    pass.frame_counter = snes_frame_counter;
    memcpy(pass.timeline, rtl_apu_frame_clock_words(), sizeof(pass.timeline));
    pass.machine = machine_image();
    return pass;
}

class RollbackTest : public ::testing::Test {
  protected:
    void start(const char *cartridge, int frames) {
        ASSERT_TRUE(headless_machine_start_file((kRoms + cartridge).c_str())) << cartridge;
        // Boot frames run with no buttons pressed.
        for (int frame = 0; frame < frames; frame++) headless_machine_run_frame(0);
    }
    void TearDown() override { headless_machine_stop(); }
};

TEST_F(RollbackTest, ResidueFieldsAtTheirOffsets) {
    start("hdma_gradient.sfc", 12);
    // Gives every field a distinct pattern, so each one can be found at its offset in the captured
    // residue. The work-RAM pointer is kept live.
    g_cpu = CpuState{0x1101,
                     0x2202,
                     0x3303,
                     0x4404,
                     0x5505,
                     0x66,
                     0x77,
                     3,
                     0x88,
                     1,
                     0,
                     1,
                     1,
                     0,
                     1,
                     0,
                     1,
                     0,
                     0x99,
                     g_cpu.wram,
                     0x0A0A0A0A0A0Aull,
                     0x0B0B0B0B0B0Bull,
                     0x0C0C0C0C0C0Cull};
    g_snes->masterClock = 0x1111222233334444ull;
    g_apu_pace_cycles_estimate = 0x2121;
    g_apu_last_sync_cycles = 0x3131;
    g_apu_last_sync_master = 0x4141;
    rtl_apu_restore_pacing(0x5151, true);
    g_main_cpu_cycles_estimate = 0x6161;
    snes_frame_counter = 0x71727374;
    g_memsel = 1;
    g_quarnel_last_hdmaen = 0xA5;
    g_interp_apu_driving = true;
    s_refresh_phase = 0x0D0D;
    g_refresh_charged_upto = 0x0E0E0E;
    dma_hdma_pending_init_set(g_snes->dma, 0x5A);
    uint64_t *timeline = rtl_apu_frame_clock_words();
    for (int i = 0; i < 4; i++) timeline[i] = 0xF0F0F0F000ull + (uint64_t)i;

    // Filling the buffer with 0xEE first means the zero checks on the gaps below prove that
    // capture writes the gaps rather than skipping them.
    Bytes residue(kRtlRbResidueBytes, 0xEE);
    rtl_rb_residue_capture(residue.data());
    struct Field {
        size_t offset;
        int size;
        uint64_t value;
    } fields[] = {
        {0, 4, 0x53524252}, // "RBRS"
        {4, 4, 7},
        {8, 8, 0x4404330322021101ull},  // A X Y S
        {16, 8, 0x0001880377665505ull}, // D DB PB call frame P m x
        {24, 8, 0x9900010001000101ull}, // e N V Z C I Dflag open bus
        {32, 8, 0},                     // the work-RAM pointer's word
        {40, 8, 0x0A0A0A0A0A0Aull},
        {48, 8, 0x0B0B0B0B0B0Bull},
        {56, 8, 0x0C0C0C0C0C0Cull},
        {16504, 8, 0x1111222233334444ull},
        {16512, 8, 0x2121},
        {16520, 8, 0x3131},
        {16528, 8, 0x4141},
        {16536, 8, 0x5151},
        {16544, 8, 0x6161},
        {16552, 4, 0x71727374},
        {16556, 4, 1},
        {16560, 4, 0x49425253}, // "SRBI"
        {17584, 8, 0x01A501},
        {17592, 8, 0x0D0D},
        {17600, 8, 0x0E0E0E},
        {17608, 8, 0x5A},
        {18536, 8, 0xF0F0F0F000ull},
        {18560, 8, 0xF0F0F0F003ull},
    };
    // Each field is read little-endian at its offset. The pointer's word at offset 32 reads 0 even
    // though g_cpu.wram is not null.
    for (const Field &f : fields)
        EXPECT_EQ(le(&residue[f.offset], f.size), f.value) << "offset " << f.offset;
    // The residue buffer was built with kRtlRbResidueBytes, so this pins that constant to 18568.
    EXPECT_EQ(residue.size(), 18568u);

    // The APU port schedule, the PPU residue and the interpreter-bridge state are saved by their
    // own modules. They must appear unchanged at offsets 64, 17616 and 16560 of the residue.
    Bytes pieces((size_t)kApuPortSchedSize + kPpuRbResidueBytes + kInterpBridgeRbStateBytes);
    apu_port_sched_save(g_snes->apu, pieces.data());
    ppu_rb_residue_get(g_snes->ppu, pieces.data() + kApuPortSchedSize);
    interp_bridge_rb_state_save(pieces.data() + kApuPortSchedSize + kPpuRbResidueBytes);
    EXPECT_EQ(memcmp(&residue[64], pieces.data(), kApuPortSchedSize), 0);
    EXPECT_EQ(memcmp(&residue[17616], pieces.data() + kApuPortSchedSize, kPpuRbResidueBytes), 0);
    EXPECT_EQ(memcmp(&residue[16560], pieces.data() + kApuPortSchedSize + kPpuRbResidueBytes,
                     kInterpBridgeRbStateBytes),
              0);
    // The gaps are zero.
    for (auto [from, to] : {std::pair<size_t, size_t>{64 + kApuPortSchedSize, 16504},
                            {16557, 16560},
                            {17144, 17584},
                            {17587, 17592},
                            {17609, 17616}})
        for (size_t i = from; i < to; i++) ASSERT_EQ(residue[i], 0) << "gap byte " << i;

    // Apply puts every field back and keeps the live work-RAM pointer.
    CpuState saved_cpu = g_cpu;
    // Clears every field the residue covers while keeping the work-RAM pointer. A restore that
    // missed a field would then show up in the comparisons below.
    uint8_t *wram = g_cpu.wram;
    g_cpu = CpuState{};
    g_cpu.wram = wram;
    g_snes->masterClock = 0;
    g_apu_pace_cycles_estimate = g_apu_last_sync_cycles = g_apu_last_sync_master = 0;
    g_main_cpu_cycles_estimate = 0;
    rtl_apu_restore_pacing(0, false);
    snes_frame_counter = 0;
    g_memsel = 0;
    g_quarnel_last_hdmaen = 0;
    g_interp_apu_driving = false;
    s_refresh_phase = g_refresh_charged_upto = 0;
    dma_hdma_pending_init_set(g_snes->dma, 0);
    memset(timeline, 0, 32);
    rtl_rb_residue_apply(residue.data());
    EXPECT_EQ(memcmp(&g_cpu, &saved_cpu, sizeof(CpuState)), 0);
    // Apply keeps the live work-RAM pointer and does not use the word stored at offset 32.
    EXPECT_EQ(g_cpu.wram, wram);
    Bytes again(kRtlRbResidueBytes);
    rtl_rb_residue_capture(again.data());
    // A second capture after apply must equal the first, byte for byte, gaps included.
    EXPECT_TRUE(again == residue) << "every field came back";
}

TEST_F(RollbackTest, BoundWithAndWithoutTheGameHook) {
    start("hdma_gradient.sfc", 2);
    // The bound adds kGameExecStateBytes only while the registered game supplies exec_state_bound.
    EXPECT_EQ(RtlRollbackSnapshotBound(), 1067148u + kGameExecStateBytes);
    static RtlGameInfo info;
    // A copy of the registered game with only the bound hook removed.
    info = *g_rtl_game_info;
    info.exec_state_bound = nullptr;
    headless_machine_register_game(&info);
    EXPECT_EQ(RtlRollbackSnapshotBound(), 1067148u);
}

TEST_F(RollbackTest, ReplaysTheSameFrames) {
    struct Case {
        const char *cartridge;
        uint32_t poke_address; // 0: none
        uint8_t poke;
        uint32_t irq_count; // work-RAM byte counting IRQ handler runs (0: none)
    } cases[] = {
        {"hdma_gradient.sfc", 0, 0, 0},
        {"irq_timer.sfc", 0, 0, 0x11},
        {"simple_hdma.sfc", 0x30, 3, 0x40}, // the V-IRQ and HDMA with busy main code
        {"tone.sfc", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cartridge);
        ASSERT_TRUE(headless_machine_start_file((kRoms + c.cartridge).c_str()));
        if (c.poke_address) g_ram[c.poke_address] = c.poke;
        // Twenty-five frames with varying pad input before the save point.
        for (int frame = 0; frame < 25; frame++) headless_machine_run_frame(pad_of_frame(frame));

        uint8_t irqs_at_save = c.irq_count ? g_ram[c.irq_count] : 0;
        if (c.irq_count) {
            EXPECT_GT(irqs_at_save, 0) << "the IRQ runs before the save point";
        }
        size_t n = RtlSaveSnapshotToMemory(nullptr, 0);
        // A rollback save is the plain snapshot, then the game's execution block, then an
        // 18572-byte trailer. The trailer is the 4-byte block length followed by the 18568-byte
        // residue, as the refused-load cases below lay it out. The save must fill this buffer
        // exactly.
        Bytes buffer(n + kGameExecStateBytes + 18572);
        ASSERT_EQ(RtlRollbackSaveToMemory(buffer.data(), buffer.size()), buffer.size());
        uint64_t generation = RtlStateGeneration();
        Pass first = run_pass(40);
        if (c.irq_count) {
            EXPECT_GT(g_ram[c.irq_count], irqs_at_save) << "and after it";
        }

        uint32_t cursor = RtlAudioProducerCursor();
        // Loading the save leaves the audio producer cursor and the state generation as they were
        // after the first pass.
        ASSERT_EQ(RtlRollbackLoadFromMemory(buffer.data(), buffer.size()), 1);
        EXPECT_EQ(RtlAudioProducerCursor(), cursor) << "the output ring is never rolled back";
        EXPECT_EQ(RtlStateGeneration(), generation) << "a rollback is no new state";
        Pass second = run_pass(40);
        // Each part is compared on its own, so a failure names the part that diverged.
        EXPECT_TRUE(first.wram == second.wram);
        EXPECT_TRUE(first.picture == second.picture);
        EXPECT_TRUE(first.audio == second.audio);
        EXPECT_EQ(first.frame_counter, second.frame_counter);
        EXPECT_EQ(memcmp(first.timeline, second.timeline, 32), 0);
        EXPECT_TRUE(first.machine == second.machine);
        // tone.sfc must actually produce sound; otherwise equal audio in the two passes would
        // prove nothing.
        if (strcmp(c.cartridge, "tone.sfc") == 0) {
            bool sound = false;
            for (int16_t s : first.audio) sound |= s != 0;
            EXPECT_TRUE(sound) << "the tone plays in both passes";
        }
        headless_machine_stop();
    }
}

TEST_F(RollbackTest, RefusedLoadsChangeNothing) {
    start("irq_timer.sfc", 20);
    Bytes good = state_rollback_bytes();
    // Nine more frames move the machine away from the save, so a partly applied refused load would
    // change the image below.
    headless_machine_run_frames(9);
    Bytes before = machine_image();
    uint32_t cursor = RtlAudioProducerCursor();
    // The residue is the last kRtlRbResidueBytes of the save, and its version field sits 4 bytes
    // in.
    size_t residue_at = good.size() - kRtlRbResidueBytes;

    std::vector<std::pair<const char *, Bytes>> refused;
    Bytes v6 = good;
    v6[residue_at + 4] = 6;
    refused.push_back({"residue version 6", v6});
    Bytes magic = good;
    magic[residue_at + 1] ^= 1;
    refused.push_back({"damaged RBRS", magic});
    Bytes big_e = good;
    // The 4-byte execution-block length sits just before the residue. Setting it to the bytes
    // before the trailer plus 1 claims one byte more than the buffer holds.
    uint32_t e = (uint32_t)(good.size() - 18572 + 1);
    memcpy(&big_e[residue_at - 4], &e, 4);
    refused.push_back({"e beyond the buffer", big_e});
    refused.push_back({"only the trailer", Bytes(good.end() - 18572, good.end())});
    Bytes exec_short = good; // a game block the game refuses (too short)
    uint32_t short_e = 10;
    // n is where the execution block starts. Keeping only 10 of its bytes and writing 10 as its
    // length gives a consistent block that the game refuses as too short.
    size_t n = good.size() - 18572 - kGameExecStateBytes;
    exec_short.erase(exec_short.begin() + (long)(n + short_e),
                     exec_short.begin() + (long)(n + kGameExecStateBytes));
    memcpy(&exec_short[exec_short.size() - 18572], &short_e, 4);
    refused.push_back({"refused execution block", exec_short});
    Bytes bad_snapshot = good;
    bad_snapshot[0] ^= 0xFF;
    refused.push_back({"damaged snapshot", bad_snapshot});

    // Each refused load must return 0 and leave both the machine image and the audio cursor
    // untouched.
    for (const auto &[name, bytes] : refused) {
        EXPECT_EQ(RtlRollbackLoadFromMemory(bytes.data(), bytes.size()), 0) << name;
        EXPECT_TRUE(machine_image() == before) << name << " changed the machine";
        EXPECT_EQ(RtlAudioProducerCursor(), cursor) << name;
    }
    EXPECT_EQ(RtlRollbackLoadFromMemory(nullptr, good.size()), 0);
    // A buffer holding only the trailer is refused, as is null data.
    EXPECT_EQ(RtlRollbackLoadFromMemory(good.data(), 18572), 0);
    EXPECT_EQ(RtlRollbackSaveToMemory(good.data(), good.size() - 1), 0u) << "one byte short";
    // The earlier one-byte-short save returned 0, and good still loads afterwards.
    EXPECT_EQ(RtlRollbackLoadFromMemory(good.data(), good.size()), 1);
}

TEST_F(RollbackTest, NetplaySnapshotsIgnoreTheOutputRing) {
    start("tone.sfc", 30);
    Bytes first(RtlRollbackSnapshotBound());
    // The netplay image of the machine as it stands, before its ring is altered.
    first.resize(RtlNetplaySnapshotToMemory(first.data(), first.size()));
    ASSERT_GT(first.size(), 0u);
    Bytes plain = state_rollback_bytes();
    uint32_t cursor = RtlAudioProducerCursor();

    // The same machine with other sound in its ring.
    Dsp *dsp = g_snes->apu->dsp;
    uint8_t ring[kDspRingSnapshotSize];
    dsp_output_ring_save(dsp, ring);
    // Overwrites the first 4096 ring bytes and the ring snapshot's write and read positions at
    // offsets 32768 and 32772, then puts the altered ring back as live.
    for (int i = 0; i < 4096; i++) ring[i] = (uint8_t)(i * 7);
    uint32_t other_write = 3000, other_read = 100;
    memcpy(ring + 32768, &other_write, 4);
    memcpy(ring + 32772, &other_read, 4);
    dsp_output_ring_restore(dsp, ring);
    Bytes second(RtlRollbackSnapshotBound());
    second.resize(RtlNetplaySnapshotToMemory(second.data(), second.size()));
    ASSERT_EQ(second.size(), first.size());
    size_t hashed = RtlNetplaySnapshotHashedBytes(first.size());
    // Everything except the trailing 18568-byte residue is hashed, and those bytes match despite
    // the different ring. Sizes up to 18568 hash nothing.
    EXPECT_EQ(hashed, first.size() - 18568);
    EXPECT_TRUE(memcmp(first.data(), second.data(), hashed) == 0);
    EXPECT_FALSE(plain == first) << "a plain rollback save carries the ring";
    // Making the netplay image leaves the live ring as it was: the cursor reads the write position
    // set above.
    EXPECT_EQ(RtlAudioProducerCursor(), other_write) << "the live ring is back after the save";
    EXPECT_EQ(RtlNetplaySnapshotHashedBytes(18567), 0u);
    EXPECT_EQ(RtlNetplaySnapshotHashedBytes(18568), 0u);
    // Puts the producer back where it was before the ring was altered.
    RtlAudioRewindProducer(cursor);
    EXPECT_EQ(RtlAudioProducerCursor(), cursor);

    // The ring-blanked slot file loads and plays on.
    TempDir dir;
    std::string path = dir.file("blank.sav");
    ASSERT_EQ(RtlSaveSnapshotRingBlanked(path.c_str()), 1);
    // Five frames run between the save and the load, so the load has real work to undo.
    headless_machine_run_frames(5);
    ASSERT_EQ(RtlLoadSnapshot(path.c_str()), 1);
    // Right after the load no samples are waiting, because the file's ring is blank. Sound comes
    // only from the frames that run afterwards.
    EXPECT_EQ(dsp_available(dsp), 0u) << "the file's ring is blank";
    headless_machine_run_frames(10);
    std::vector<int16_t> samples(2 * dsp_available(dsp));
    dsp_getSamples(dsp, samples.data(), (uint32_t)samples.size() / 2);
    bool sound = false;
    for (int16_t s : samples) sound |= s != 0;
    EXPECT_TRUE(sound) << "the tone plays on";
}

} // namespace
