// The MSU-1 mixer streaming a track from disk: a 10-second track with a
// loop point, played with repeat, mixed into blocks of 1/60 s at 48,000 Hz
// as the audio thread asks for them (800 frames, under the audio lock).
// Counter "x_realtime": seconds of audio mixed per host second; the mixer
// runs on the audio thread, so it should stay above 200.
#include "bench/bench_rates.h"
#include "console/msu1.h"
#include "runtime/audio_lock.h"
#include "runtime/audio_render.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const int kOutputRate = 48000, kBlockFrames = kOutputRate / 60;
const int kTrackFrames = 10 * kMsu1SourceRate;

// "MSU1", loop point 1 s, then a stereo ramp; the folder's path.
std::string write_pack(void) {
    char folder[] = "/tmp/corvath_msu1_bench_XXXXXX";
    if (!mkdtemp(folder)) return "";
    std::string base = std::string(folder) + "/bench";
    FILE *f = fopen((base + "-1.pcm").c_str(), "wb");
    if (!f) return "";
    const uint8_t header[8] = {'M', 'S', 'U', '1', 0x44, 0xAC, 0, 0};
    fwrite(header, 1, sizeof(header), f);
    std::vector<int16_t> frames(2 * kTrackFrames);
    for (int i = 0; i < kTrackFrames; i++) {
        frames[2 * i] = (int16_t)(i * 7);
        frames[2 * i + 1] = (int16_t)(-i * 5);
    }
    bool written = fwrite(frames.data(), 4, kTrackFrames, f) == (size_t)kTrackFrames;
    return fclose(f) == 0 && written ? base : "";
}

void remove_pack(const std::string &base) {
    remove((base + "-1.pcm").c_str());
    rmdir(base.substr(0, base.rfind('/')).c_str());
}

void BM_Msu1MixFromDisk(benchmark::State &state) {
    std::string base = write_pack();
    if (base.empty()) {
        state.SkipWithError("cannot write the track");
        return;
    }
    setenv("QUARNEL_MSU1", base.c_str(), 1);
    msu1_init();
    RtlSetAudioOutputRate(kOutputRate);
    msu1_write(0x2004, 1);
    msu1_write(0x2005, 0);
    msu1_write(0x2007, 3); // play with repeat
    std::vector<int16_t> block(2 * kBlockFrames);
    int64_t frames = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        RtlApuLock();
        msu1_mix(block.data(), kBlockFrames);
        RtlApuUnlock();
        frames += kBlockFrames;
    }
    double seconds = clock.seconds();
    benchmark::DoNotOptimize(block.data());
    if ((msu1_read(0x2000) & 0x10) == 0) state.SkipWithError("the track stopped");
    state.counters["x_realtime"] = bench_ratio((double)frames / kOutputRate, seconds);
    unsetenv("QUARNEL_MSU1");
    msu1_init();
    remove_pack(base);
}
BENCHMARK(BM_Msu1MixFromDisk)->Unit(benchmark::kMicrosecond);

} // namespace
