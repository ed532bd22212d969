// The mod sound-effect mixer with all eight voices busy: looping clips at
// 11,025 to 44,100 Hz, mono and stereo, with one voice re-pitched before
// every block, mixed into 48,000 Hz stereo blocks of 800 frames (1/60 s)
// under the audio lock, as the audio render calls it.
// Counter "x_realtime": seconds of audio mixed per host second; the mixer
// runs inside the audio lock on every block, so it should stay above 500.
#include "bench/bench_rates.h"
#include "mods/mod_audio.h"
#include "runtime/audio_lock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int kOutputRate = 48000, kBlockFrames = kOutputRate / 60;

struct BenchClip {
    uint32_t rate, channels, frames;
};

const BenchClip kClips[] = {
    {11025, 1, 11025}, {22050, 2, 22050}, {32000, 1, 16000}, {44100, 2, 44100}};

void BM_ModAudioMixEightVoices(benchmark::State &state) {
    int ids[4];
    for (int c = 0; c < 4; c++) {
        const BenchClip &clip = kClips[c];
        std::vector<int16_t> samples((size_t)clip.frames * clip.channels);
        for (size_t i = 0; i < samples.size(); i++) samples[i] = (int16_t)(i * 37 % 20000 - 10000);
        ids[c] =
            snes_mod_audio_register_pcm_s16(samples.data(), clip.frames, clip.rate, clip.channels);
    }
    int32_t voices[kModAudioVoices];
    for (int v = 0; v < kModAudioVoices; v++)
        voices[v] = snes_mod_audio_play_loop(ids[v % 4], 60 + 10 * v, 100 * v, 0);
    std::vector<int16_t> block(2 * kBlockFrames);
    int64_t frames = 0, blocks = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        int32_t voice = voices[blocks % kModAudioVoices];
        snes_mod_audio_set_voice_pitch(voice, 512 + (int)(blocks * 97 % 1536));
        RtlApuLock();
        snes_mod_audio_mix(block.data(), kBlockFrames, kOutputRate, 2);
        RtlApuUnlock();
        benchmark::DoNotOptimize(block.data());
        frames += kBlockFrames;
        blocks++;
    }
    double seconds = clock.seconds();
    for (int32_t voice : voices)
        if (!snes_mod_audio_voice_active(voice)) state.SkipWithError("a voice stopped");
    state.counters["x_realtime"] = bench_ratio((double)frames / kOutputRate, seconds);
    snes_mod_audio_stop_all();
    for (int id : ids) snes_mod_audio_unregister(id);
}
BENCHMARK(BM_ModAudioMixEightVoices)->Unit(benchmark::kMicrosecond);

} // namespace
