// The MSU-1 against real pack files written into temporary folders: the test
// cartridge reading data and track status through the registers (in this
// process and, for the QUARNEL_MSU1 values and ROM paths, in child runs of
// the headless runner), and the mixer on small fixture tracks: the 48,000 Hz
// step, volume, saturation, carry across calls, repeat, loop points past the
// end, a part-frame tail, the track resolver and a second game registration.
#include "console/msu1.h"
#include "runtime/audio_lock.h"
#include "runtime/audio_render.h"
#include "runtime/common_rtl.h"
#include "support/headless_child.h"
#include "support/host_files.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<std::pair<int16_t, int16_t>>;

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

void put16(std::vector<uint8_t> &bytes, int16_t value) {
    bytes.push_back((uint8_t)value);
    bytes.push_back((uint8_t)((uint16_t)value >> 8));
}

// A track file: with `header`, "MSU1" and the loop point first.
void write_track(const std::string &path, const Frames &frames, bool header, uint32_t loop = 0,
                 int tail_bytes = 0) {
    std::vector<uint8_t> bytes;
    if (header) {
        bytes = {'M', 'S', 'U', '1'};
        for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(loop >> (8 * i)));
    }
    for (const auto &[left, right] : frames) {
        put16(bytes, left);
        put16(bytes, right);
    }
    for (int i = 0; i < tail_bytes; i++) bytes.push_back(0x7F);
    write_bytes(path, bytes);
}

// The data file's byte at offset i.
uint8_t data_byte(uint32_t i) {
    return (uint8_t)(i ^ (i >> 8) ^ (i >> 16) ^ 0x5A);
}

void write_data_file(const std::string &path) {
    std::vector<uint8_t> bytes(0x12400);
    for (uint32_t i = 0; i < bytes.size(); i++) bytes[i] = data_byte(i);
    write_bytes(path, bytes);
}

Frames ramp(int count, int left_step, int right_step) {
    Frames frames;
    for (int j = 0; j < count; j++)
        frames.push_back({(int16_t)(left_step * j), (int16_t)(right_step * j)});
    return frames;
}

class Msu1 : public ::testing::Test {
  protected:
    void SetUp() override { RtlSetAudioOutputRate(48000); }
    void TearDown() override {
        unsetenv("QUARNEL_MSU1");
        msu1_set_track_resolver(nullptr, nullptr);
        msu1_init();
    }
    // Switches the MSU-1 on with QUARNEL_MSU1 = value; returns its output.
    std::string start(const std::string &value) {
        setenv("QUARNEL_MSU1", value.c_str(), 1);
        testing::internal::CaptureStdout();
        msu1_init();
        return testing::internal::GetCapturedStdout();
    }
    void select(uint16_t track) {
        msu1_write(0x2004, (uint8_t)track);
        msu1_write(0x2005, (uint8_t)(track >> 8));
    }
    uint8_t status() { return msu1_read(0x2000); }
    std::vector<int16_t> mix(int frames, int16_t fill = 0) {
        std::vector<int16_t> out(2 * frames, fill);
        RtlApuLock();
        msu1_mix(out.data(), frames);
        RtlApuUnlock();
        return out;
    }
    // Plays track 1 of base "t" in the temporary folder.
    void play(bool repeat, uint8_t volume = 255) {
        start(dir.file("t"));
        select(1);
        msu1_write(0x2006, volume);
        msu1_write(0x2007, repeat ? 3 : 1);
    }

    TempDir dir;
};

// Output frame i at 48,000 Hz sits at source position i x 147 / 160. Where
// that position is fractional the ramp's interpolated value is exact to the
// truncation (toward zero, also for the negative channel); where it is whole
// the double step may land a hair below, so one less is allowed.
void expect_ramp(const std::vector<int16_t> &out, int first, int count, int left_step,
                 int right_step) {
    for (int i = 0; i < count; i++) {
        int n = first + i;
        long left_num = (long)left_step * n * 147, right_num = (long)right_step * n * 147;
        int left = (int)(left_num / 160), right = (int)(right_num / 160);
        if (left_num % 160 != 0)
            ASSERT_EQ(out[2 * i], left) << "frame " << n;
        else
            ASSERT_NEAR(out[2 * i], left, 1) << "frame " << n;
        if (right_num % 160 != 0)
            ASSERT_EQ(out[2 * i + 1], right) << "frame " << n;
        else
            ASSERT_NEAR(out[2 * i + 1], right, 1) << "frame " << n;
    }
}

TEST_F(Msu1, At48000HzEachOutputFrameIsTheInterpolatedSource) {
    write_track(dir.file("t-1.pcm"), ramp(2000, 10, -7), true);
    play(false);
    EXPECT_EQ(status(), 0x11);
    std::vector<int16_t> out = mix(800);
    expect_ramp(out, 0, 800, 10, -7);
    out = mix(800);
    expect_ramp(out, 800, 800, 10, -7);
}

TEST_F(Msu1, CarryAndPhaseAcrossCallsOf735And1EqualOneCallOf736) {
    write_track(dir.file("t-1.pcm"), ramp(3000, 13, -11), true);
    play(false);
    mix(100); // not starting at phase 0
    std::vector<int16_t> split = mix(735);
    std::vector<int16_t> last = mix(1);
    split.insert(split.end(), last.begin(), last.end());
    play(false);
    mix(100);
    std::vector<int16_t> whole = mix(736);
    EXPECT_EQ(split, whole);
    expect_ramp(whole, 100, 736, 13, -11);
}

TEST_F(Msu1, VolumeScalesTowardZeroAndTheSumSaturates) {
    write_track(dir.file("t-1.pcm"), Frames(100, {1000, -1001}), true);
    struct Case {
        uint8_t volume;
        int16_t fill;
        int16_t left, right;
    } cases[] = {
        {255, 20, 1020, -981},         // full volume adds the sample unchanged
        {128, 20, 20 + 501, 20 - 502}, // (1000 x 128) / 255 = 501.96, -1001 gives -502.5
        {1, 0, 3, -3},                 // 1000 / 255, -1001 / 255
        {255, 32000, 32767, 30999},    // saturated at the top
        {255, -32500, -31500, -32768}, // and at the bottom
        {0, 77, 77, 77},               // volume 0 adds nothing
    };
    for (const Case &c : cases) {
        play(false, c.volume);
        std::vector<int16_t> out = mix(10, c.fill);
        EXPECT_EQ(out[0], c.left) << "volume " << (int)c.volume;
        EXPECT_EQ(out[1], c.right) << "volume " << (int)c.volume;
    }
}

TEST_F(Msu1, VolumeZeroStillAdvancesTheTrack) {
    write_track(dir.file("t-1.pcm"), ramp(2000, 10, -7), true);
    play(false, 0);
    std::vector<int16_t> silent = mix(400);
    for (int16_t s : silent) ASSERT_EQ(s, 0);
    msu1_write(0x2006, 255);
    expect_ramp(mix(400), 400, 400, 10, -7);
}

TEST_F(Msu1, HeaderlessTrackWithRepeatRestartsAtOffsetZero) {
    RtlSetAudioOutputRate(44100); // step 1: output frame i is source frame i
    Frames frames = ramp(10, 100, -100);
    frames[0] = {'M' | 'S' << 8, 'U' | '2' << 8}; // not the header's magic
    write_track(dir.file("t-1.pcm"), frames, false);
    play(true);
    std::vector<int16_t> out;
    for (int call = 0; call < 5; call++) {
        std::vector<int16_t> block = mix(8);
        out.insert(out.end(), block.begin(), block.end());
    }
    for (int i = 0; i < 40; i++) ASSERT_EQ(out[2 * i], frames[i % 10].first) << "frame " << i;
    EXPECT_EQ(status(), 0x31) << "still playing with repeat";
}

TEST_F(Msu1, TrackEndsWithoutRepeatOrWithALoopPointPastTheEnd) {
    RtlSetAudioOutputRate(44100);
    struct Case {
        const char *name;
        bool header, repeat;
        uint32_t loop;
        int tail;
    } cases[] = {
        {"no repeat", true, false, 0, 0},
        // 8 + 4 x $40000000 wraps to 8 in 32 bits: the track would replay
        // from its start instead of stopping.
        {"loop point past the end", true, true, 0x40000000u, 0},
        {"loop point one past the last frame", true, true, 10, 0},
        {"3-byte tail never played", false, false, 0, 3},
    };
    Frames frames = ramp(10, 100, -100);
    frames[0] = {5, -5};
    for (const Case &c : cases) {
        write_track(dir.file("t-1.pcm"), frames, c.header, c.loop, c.tail);
        play(c.repeat);
        std::vector<int16_t> out = mix(8);
        std::vector<int16_t> rest = mix(8);
        out.insert(out.end(), rest.begin(), rest.end());
        for (int i = 0; i < 10; i++) ASSERT_EQ(out[2 * i], frames[i].first) << c.name << " " << i;
        for (int i = 10; i < 16; i++) ASSERT_EQ(out[2 * i], 0) << c.name << " frame " << i;
        EXPECT_EQ(status() & 0x10, 0) << c.name << ": playing cleared";
    }
}

TEST_F(Msu1, LoopPointReplaysFromThere) {
    RtlSetAudioOutputRate(44100);
    Frames frames = ramp(10, 100, -100);
    write_track(dir.file("t-1.pcm"), frames, true, 6);
    play(true);
    // One loop-back per call: blocks of 4 frames read 5 at most.
    std::vector<int16_t> out;
    for (int call = 0; call < 4; call++) {
        std::vector<int16_t> block = mix(4);
        out.insert(out.end(), block.begin(), block.end());
    }
    const int expected[16] = {0,   100, 200, 300, 400, 500, 600, 700,
                              800, 900, 600, 700, 800, 900, 600, 700};
    for (int i = 0; i < 16; i++) ASSERT_EQ(out[2 * i], expected[i]) << "frame " << i;
}

TEST_F(Msu1, MissingTrackSetsBitThreeAndNeverPlays) {
    start(dir.file("t"));
    select(7);
    EXPECT_EQ(status(), 0x09);
    msu1_write(0x2007, 1);
    EXPECT_EQ(status(), 0x09);
    std::vector<int16_t> out = mix(16, 3);
    for (int16_t s : out) ASSERT_EQ(s, 3);
}

struct ResolverCall {
    std::string path; // written when the resolver answers
    bool answer;
    bool fill_whole;  // no terminating zero within the buffer
    std::string base; // what it was given
    unsigned track = 0;
};

bool resolve(void *context, const char *base, uint16_t track, char *out, size_t capacity) {
    ResolverCall *call = (ResolverCall *)context;
    call->base = base;
    call->track = track;
    if (call->fill_whole)
        memset(out, 'x', capacity);
    else
        snprintf(out, capacity, "%s", call->path.c_str());
    return call->answer;
}

TEST_F(Msu1, TrackResolverSuppliesThePath) {
    write_track(dir.file("elsewhere.pcm"), Frames(4, {9, 9}), true);
    struct Case {
        const char *name;
        ResolverCall call;
        uint8_t status;
    } cases[] = {
        {"path given", {dir.file("elsewhere.pcm"), true, false, "", 0}, 0x01},
        {"declined", {dir.file("elsewhere.pcm"), false, false, "", 0}, 0x09},
        {"empty", {"", true, false, "", 0}, 0x09},
        {"no terminating zero", {"", true, true, "", 0}, 0x09},
    };
    for (Case &c : cases) {
        start(dir.file("t"));
        msu1_set_track_resolver(resolve, &c.call);
        select(0x1234);
        EXPECT_EQ(status(), c.status) << c.name;
        EXPECT_EQ(c.call.base, dir.file("t")) << c.name;
        EXPECT_EQ(c.call.track, 0x1234u) << c.name;
    }
}

TEST_F(Msu1, RomPathGivesTheBaseAndASecondRegistrationKeepsIt) {
    std::string folder = dir.file("pack.v2");
    std::filesystem::create_directory(folder);
    write_data_file(folder + "/game.msu");
    struct Case {
        const char *rom;
        const char *base;
    } cases[] = {
        {"/game.sfc", "/game"},
        {"/game", "/game"}, // the only '.' stands in the folder name
        {"/game.x.sfc", "/game.x"},
    };
    for (const Case &c : cases) {
        // A base kept from an earlier case gives way to the new path.
        start("auto");
        msu1_set_rom_path((folder + c.rom).c_str());
        ASSERT_TRUE(msu1_enabled()) << c.rom;
        // The base shows in the next registration's line, kept from the path.
        EXPECT_EQ(start("AUTO"), "[MSU-1] enabled: base='" + folder + c.base + "'\n");
    }
    // Files open before the second registration are closed and reopened.
    start("auto");
    msu1_set_rom_path((folder + "/game.sfc").c_str());
    EXPECT_EQ(msu1_read(0x2001), data_byte(0));
    EXPECT_EQ(msu1_read(0x2001), data_byte(1));
    start("on");
    EXPECT_TRUE(msu1_enabled());
    EXPECT_EQ(msu1_read(0x2001), data_byte(0)) << "the data file starts over";
    // A path value is not automatic: the ROM path changes nothing.
    start(folder + "/game");
    msu1_set_rom_path((folder + "/other.sfc").c_str());
    EXPECT_EQ(msu1_read(0x2001), data_byte(0));
}

TEST_F(Msu1, StaysOffWithoutTheVariable) {
    unsetenv("QUARNEL_MSU1");
    testing::internal::CaptureStdout();
    msu1_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    msu1_set_rom_path("/tmp/game.sfc");
    EXPECT_FALSE(msu1_enabled());
    EXPECT_EQ(start(""), "");
    EXPECT_FALSE(msu1_enabled());
}

// The pack the test cartridge expects: the data file and track 1 (a ramp
// with a header) under `base`.
void write_cartridge_pack(const std::string &base) {
    write_data_file(base + ".msu");
    write_track(base + "-1.pcm", ramp(4000, 8, -5), true);
}

void expect_cartridge_results(const uint8_t *ram, const std::string &what) {
    EXPECT_EQ(std::string((const char *)ram + 0x10, 6), "S-MSU1") << what;
    const uint8_t expected[] = {0x01,
                                data_byte(0),
                                data_byte(1),
                                data_byte(0x12345),
                                data_byte(0x12346),
                                data_byte(0x12347),
                                data_byte(0x12348),
                                0x09,
                                0x09,
                                0x01,
                                0x11,
                                0x31,
                                0x01,
                                0x00,
                                0x31,
                                0xA5};
    for (size_t i = 0; i < sizeof(expected); i++)
        EXPECT_EQ(ram[0x16 + i], expected[i]) << what << ": $7E:" << std::hex << 0x16 + i;
}

TEST_F(Msu1, CartridgeReadsDataAndTrackStatusAndTheTrackReachesTheOutput) {
    write_cartridge_pack(dir.file("game"));
    setenv("QUARNEL_MSU1", dir.path().c_str(), 1);
    testing::internal::CaptureStdout();
    std::string rom = std::string(CORVATH_BINARY_DIR) + "/testroms/msu1.sfc";
    bool started = headless_machine_start_file(rom.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    EXPECT_NE(out.find("[MSU-1] pack base auto-detected: " + dir.file("game") + " (1 tracks)\n"),
              std::string::npos)
        << out;
    headless_machine_run_frames(4);
    expect_cartridge_results(g_ram, "in process");

    // The console itself is silent (still priming), so the block is the
    // track alone, resampled to 48,000 Hz from its start.
    RtlApuLock();
    rtl_audio_reset_output();
    RtlApuUnlock();
    std::vector<int16_t> block(2 * 800, 0x1111);
    RtlRenderAudio(block.data(), 800, 2);
    expect_ramp(block, 0, 800, 8, -5);
    headless_machine_stop();
}

// The QUARNEL_MSU1 values in child runs of the headless runner, each with
// the cartridge copied to where the case puts the ROM.
TEST_F(Msu1, SwitchValuesInChildRuns) {
    std::string cartridge = std::string(CORVATH_BINARY_DIR) + "/testroms/msu1.sfc";
    std::filesystem::create_directories(dir.file("dotted.folder"));
    std::filesystem::create_directories(dir.file("plain"));
    std::filesystem::create_directories(dir.file("pack"));
    write_cartridge_pack(dir.file("dotted.folder/game"));
    write_cartridge_pack(dir.file("plain/game"));
    write_cartridge_pack(dir.file("pack/a"));
    for (const char *name : {"a-2.pcm", "b-1.pcm", "1.pcm", "-1.pcm", "b.pcm", "b-x1.pcm"})
        write_track(dir.file("pack/") + name, Frames(2, {1, 1}), true);
    std::filesystem::copy_file(cartridge, dir.file("dotted.folder/game"));
    std::filesystem::copy_file(cartridge, dir.file("plain/game.sfc"));
    struct Case {
        const char *value; // null: unset
        std::string rom;
        std::string line; // expected on the output
        bool data;        // the cartridge finds the pack
    } cases[] = {
        {"AUTO", dir.file("dotted.folder/game"), "[MSU-1] enabled: base='(awaiting ROM path)'\n",
         true},
        {"On", dir.file("plain/game.sfc"), "[MSU-1] enabled: base='(awaiting ROM path)'\n", true},
        {"yes", dir.file("plain/game.sfc"), "[MSU-1] enabled: base='yes'\n", false},
        {"", dir.file("plain/game.sfc"), "", false},
        {nullptr, dir.file("plain/game.sfc"), "", false},
    };
    for (const Case &c : cases) {
        EnvList env;
        if (c.value) env.push_back({"QUARNEL_MSU1", c.value});
        std::string wram = scratch_path("wram.bin");
        HeadlessChild child = run_headless(env, c.rom, 4, wram);
        std::string what = c.value ? std::string("QUARNEL_MSU1=") + c.value : "unset";
        ASSERT_EQ(child.exit_code, 0) << what << "\n" << child.err;
        std::string text = child.out + child.err;
        size_t line = text.find(c.line.empty() ? "[MSU-1]" : c.line);
        EXPECT_EQ(line != std::string::npos, !c.line.empty()) << what << "\n" << text;
        std::string ram = read_text_file(wram);
        ASSERT_EQ(ram.size(), 0x20000u) << what;
        if (c.data) {
            expect_cartridge_results((const uint8_t *)ram.data(), what);
        } else if (c.value && *c.value) {
            EXPECT_EQ(ram.substr(0x10, 6), "S-MSU1") << what;
            EXPECT_EQ((uint8_t)ram[0x17], 0) << what << ": no data file";
            EXPECT_EQ((uint8_t)ram[0x1F], 0x09) << what << ": no track";
        } else {
            EXPECT_NE(ram.substr(0x10, 6), "S-MSU1") << what << ": registers not routed";
        }
    }
    // A folder: its most common prefix, counting only "PREFIX-N.pcm" names.
    std::string wram = scratch_path("wram.bin");
    HeadlessChild child = run_headless({{"QUARNEL_MSU1", dir.file("pack") + "/"}},
                                       dir.file("plain/game.sfc"), 4, wram);
    ASSERT_EQ(child.exit_code, 0) << child.err;
    EXPECT_NE((child.out + child.err)
                  .find("[MSU-1] pack base auto-detected: " + dir.file("pack/a") + " (2 tracks)\n"),
              std::string::npos)
        << child.out << child.err;
    std::string ram = read_text_file(wram);
    ASSERT_EQ(ram.size(), 0x20000u);
    expect_cartridge_results((const uint8_t *)ram.data(), "pack folder");

    // A data file and a track that are FIFOs are opened without waiting,
    // named and left; the game plays on as without them.
    std::filesystem::create_directories(dir.file("fifos"));
    std::filesystem::copy_file(cartridge, dir.file("fifos/game.sfc"));
    for (const char *name : {"fifos/game.msu", "fifos/game-1.pcm"})
        ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0644), 0);
    child = run_headless({{"QUARNEL_MSU1", "1"}}, dir.file("fifos/game.sfc"), 4, wram);
    ASSERT_EQ(child.exit_code, 0) << child.err;
    for (const char *name : {"fifos/game.msu", "fifos/game-1.pcm"}) {
        EXPECT_NE((child.out + child.err)
                      .find("[MSU-1] Cannot read " + dir.file(name) +
                            " (not a regular file); it is left as it is\n"),
                  std::string::npos)
            << child.out << child.err;
        struct stat info;
        EXPECT_TRUE(stat(dir.file(name).c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << name;
    }
    ram = read_text_file(wram);
    ASSERT_EQ(ram.size(), 0x20000u);
    EXPECT_EQ(ram.substr(0x10, 6), "S-MSU1");
    EXPECT_EQ((uint8_t)ram[0x17], 0) << "no data file";
    EXPECT_EQ((uint8_t)ram[0x1F], 0x09) << "no track";
}

} // namespace
