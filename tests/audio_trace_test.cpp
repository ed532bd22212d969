// The audio trace: test cartridges' tones through the S-DSP into a WAV
// dump; the WAV dump's header and range, drop runs (and a run
// too old to extend), the port filters, copy-out of the rings, and the
// statistics line QUARNEL_AUDIO_STATS appends to a file named "01" (set
// here, in a scratch working directory, before the first sample).
#include "console/audio_trace.h"

#include "runtime/common_rtl.h"
#include "support/cart_fixture.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path scratch_dir() {
    fs::path dir = fs::temp_directory_path() / ("audio_trace_test." + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

const fs::path kScratch = scratch_dir();
struct RemoveScratch {
    ~RemoveScratch() {
        std::error_code ignored;
        fs::remove_all(kScratch, ignored);
    }
} s_remove_scratch;
const bool kStatsToFile01 =
    chdir(kScratch.c_str()) == 0 && setenv("QUARNEL_AUDIO_STATS", "01", 1) == 0;

uint64_t stat(int word) {
    uint64_t stats[kAudioTraceStatWords];
    audio_trace_get_stats(stats);
    return stats[word];
}

uint64_t produced(void) {
    uint64_t n;
    audio_trace_sample_clocks(&n, nullptr);
    return n;
}

std::vector<uint8_t> read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

TEST(AudioTrace, StatisticsLineGoesToTheFileNamed01) {
    ASSERT_TRUE(kStatsToFile01);
    audio_trace_on_sample(1, 1, false, 1); // the first sample takes a snapshot
    std::ifstream in(kScratch / "01");
    std::string header, line;
    ASSERT_TRUE(std::getline(in, header));
    EXPECT_EQ(header, "# ms produced consumed dropped dropped_audible drop_runs underflows "
                      "consume_calls occupancy hiwater prod_cpu prod_audio missing_frames priming");
    ASSERT_TRUE(std::getline(in, line));
    std::istringstream fields(line);
    std::vector<unsigned long long> values;
    for (unsigned long long v; fields >> v;) values.push_back(v);
    ASSERT_EQ(values.size(), 14u);
    EXPECT_EQ(values[1], produced());
    EXPECT_GE(stat(kAudioStatSnapshots), 1u);
}

TEST(AudioTrace, WavDumpWritesTheAskedRange) {
    uint64_t start = produced();
    for (int i = 0; i < 50; i++) audio_trace_on_sample((int16_t)(i * 100), (int16_t)-i, false, 0);
    fs::path path = kScratch / "range.wav";
    uint64_t first = 99, count = 99;
    ASSERT_EQ(audio_trace_dump_wav(path.c_str(), (int64_t)start + 10, 100, &first, &count), 0u);
    EXPECT_EQ(first, start + 10);
    EXPECT_EQ(count, 40u);
    std::vector<uint8_t> b = read_file(path);
    ASSERT_EQ(b.size(), 44u + 160u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 160u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le32(b, 20), 1u | 2u << 16); // PCM, two channels
    EXPECT_EQ(le32(b, 24), 32040u);
    EXPECT_EQ(le32(b, 28), 128160u);
    EXPECT_EQ(le32(b, 32), 4u | 16u << 16); // 4 bytes a frame, 16 bits
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 160u);
    EXPECT_EQ((int16_t)(b[44] | b[45] << 8), 1000); // frame 10
    EXPECT_EQ((int16_t)(b[46] | b[47] << 8), -10);
    EXPECT_EQ((int16_t)(b[200] | b[201] << 8), 4900); // frame 49
}

TEST(AudioTrace, WavDumpEdges) {
    fs::path path = kScratch / "empty.wav";
    uint64_t first, count;
    ASSERT_EQ(audio_trace_dump_wav(path.c_str(), (int64_t)produced() + 5, 0, &first, &count), 0u);
    EXPECT_EQ(count, 0u);
    std::vector<uint8_t> b = read_file(path);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(le32(b, 40), 0u);

    EXPECT_EQ(audio_trace_dump_wav("", -1, 0, &first, &count), 0xFFFFFFFFu);
    EXPECT_EQ(audio_trace_dump_wav(nullptr, -1, 0, nullptr, nullptr), 0xFFFFFFFFu);
    testing::internal::CaptureStderr();
    fs::path missing = kScratch / "no-such-dir" / "x.wav";
    EXPECT_EQ(audio_trace_dump_wav(missing.c_str(), -1, 0, &first, &count), 0xFFFFFFFFu);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "audio_trace_dump_wav: cannot open " + missing.string() + "\n");
}

TEST(AudioTrace, DropRunsAndTheirAge) {
    uint64_t runs = stat(kAudioStatDropRuns), dropped = stat(kAudioStatDropped);
    uint64_t audible = stat(kAudioStatDroppedAudible);
    audio_trace_on_sample(300, 0, true, 8192);
    audio_trace_on_sample(0, 0, true, 8192);
    for (int i = 0; i < 100; i++) audio_trace_on_cpu_port_write(0, (uint8_t)i);
    audio_trace_on_sample(0, -257, true, 8192); // same run: only 100 events between
    EXPECT_EQ(stat(kAudioStatDropRuns), runs + 1);
    EXPECT_EQ(stat(kAudioStatDropped), dropped + 3);
    EXPECT_EQ(stat(kAudioStatDroppedAudible), audible + 2);
    for (int i = 0; i < kAudioTraceEventCount + 1; i++) audio_trace_on_cpu_port_write(0, 1);
    audio_trace_on_sample(0, 0, true, 8192); // the open run's event is too old
    EXPECT_EQ(stat(kAudioStatDropRuns), runs + 2);
    audio_trace_on_sample(0, 0, false, 10); // closes the run
    audio_trace_on_sample(0, 0, true, 8192);
    EXPECT_EQ(stat(kAudioStatDropRuns), runs + 3);

    uint64_t oldest = 0;
    AudioTraceEvent last;
    uint64_t events = stat(kAudioStatEvents);
    ASSERT_EQ(audio_trace_copy_events(events - 1, 5, &last, &oldest), 1u);
    EXPECT_EQ(last.type, kAudioEventDropRun);
    EXPECT_EQ(last.value, 1u);
    EXPECT_EQ(oldest, events - kAudioTraceEventCount);
    EXPECT_EQ(audio_trace_copy_events(0, 0, &last, &oldest), 0u);
    EXPECT_EQ(oldest, events - kAudioTraceEventCount);
}

TEST(AudioTrace, PortFiltersRecordChangesAndOverruns) {
    uint64_t overruns = stat(kAudioStatPortOverrun0 + 2);
    uint64_t spcRecorded = stat(kAudioStatSpcPortReadsRecorded);
    uint64_t cpuRecorded = stat(kAudioStatCpuPortReadsRecorded);
    audio_trace_on_cpu_port_apply(2, 0x11);
    audio_trace_on_cpu_port_apply(2, 0x12); // 0x11 never read by the APU
    EXPECT_EQ(stat(kAudioStatPortOverrun0 + 2), overruns + 1);
    audio_trace_on_spc_port_read(2, 0x12); // fresh: recorded
    audio_trace_on_spc_port_read(2, 0x12); // unchanged: not recorded
    EXPECT_EQ(stat(kAudioStatSpcPortReadsRecorded), spcRecorded + 1);
    audio_trace_on_cpu_port_apply(2, 0x13); // read since: no overrun
    EXPECT_EQ(stat(kAudioStatPortOverrun0 + 2), overruns + 1);

    audio_trace_on_spc_port_write(2, 0x77);
    audio_trace_on_cpu_port_read(2, 0x77); // fresh
    audio_trace_on_cpu_port_read(2, 0x77); // same value, not fresh
    audio_trace_on_cpu_port_read(2, 0x78); // changed
    EXPECT_EQ(stat(kAudioStatCpuPortReadsRecorded), cpuRecorded + 2);

    AudioTracePortEvent last;
    uint64_t oldest, next;
    uint64_t n = 0;
    audio_trace_copy_port_events(0, 0, &last, &oldest, &next);
    n = audio_trace_copy_port_events(next - 1, 4, &last, &oldest, &next);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(last.type, kAudioEventCpuPortRead);
    EXPECT_EQ(last.port, 2);
    EXPECT_EQ(last.value, 0x78);
}

// The last 4,096 samples produced, dumped to `path`: the square tone of
// spc_tone.inc on the left channel.
void expect_square_tone_in_wav_dump(const fs::path &path) {
    uint64_t first, count;
    ASSERT_EQ(audio_trace_dump_wav(path.c_str(), (int64_t)produced() - 4096, 4096, &first, &count),
              0u);
    ASSERT_EQ(count, 4096u);
    std::vector<uint8_t> b = read_file(path);
    ASSERT_EQ(b.size(), 44u + 4 * 4096u);
    EXPECT_EQ(le32(b, 24), 32040u);
    std::vector<int> left;
    for (size_t i = 0; i < count; i++)
        left.push_back((int16_t)(b[44 + 4 * i] | b[45 + 4 * i] << 8));
    std::vector<size_t> rises;
    for (size_t i = 1; i < left.size(); i++)
        if (left[i - 1] < 0 && left[i] >= 0) rises.push_back(i);
    ASSERT_GE(rises.size(), 60u);
    for (size_t k = 1; k < rises.size(); k++) ASSERT_EQ(rises[k] - rises[k - 1], 64u) << k;
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 16007);
}

// The tone cartridge uploads a sound program and a square-wave BRR sample
// through the boot ROM; voice 0 plays it at pitch $0400, so the dumped tone
// rises through zero every 64 samples, with a plateau of 16,007 (8,192
// interpolated to 8,196, times gain 2,032 >> 11, volume 127 >> 6, main
// volume 127 >> 7). tone_gain_only plays the same tone on voice 1 keyed on
// after the sound unit's reset with only GAIN $7F, the volumes, the pitch
// and the source written (ADSR1 never), and leaves the voice's ENVX at $7E:0011.
TEST(AudioTrace, ToneCartridgesReachTheWavDump) {
    for (const char *name : {"tone", "tone_gain_only"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> image = read_testrom(name);
        ASSERT_TRUE(headless_machine_start(image.data(), image.size()));
        headless_machine_run_frames(30);
        if (std::string(name) == "tone_gain_only") {
            EXPECT_EQ(g_ram[0x11], 0x7F) << "voice 1's ENVX";
        }
        expect_square_tone_in_wav_dump(kScratch / (std::string(name) + ".wav"));
        headless_machine_stop();
    }
}

} // namespace
