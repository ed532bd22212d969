// The S-DSP alone: all eight voices keyed on looping BRR samples with ADSR
// envelopes (voice 3 pitch-modulated by voice 2, voice 5 on noise), echo on
// with EDL 2 and a non-zero FIR, the output ring drained with dsp_advance as
// it fills, as the audio device would. Each iteration runs one emulated
// second (32,000 samples). Counter "x_realtime": samples per host second
// over the real S-DSP's 32,000.
#include "bench/bench_rates.h"
#include "console/dsp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int kSamplesPerIteration = (int)kRealDspHz;
const uint16_t kDirectory = 0x0200, kSamples = 0x1000, kEcho = 0xC000;
const int kBlocks = 8;

// Two looping BRR samples of kBlocks blocks with every filter and a spread
// of shifts.
void put_samples(std::vector<uint8_t> &ram) {
    for (int source = 0; source < 2; source++) {
        uint16_t start = (uint16_t)(kSamples + source * kBlocks * 9);
        ram[kDirectory + 4 * source] = (uint8_t)start;
        ram[kDirectory + 4 * source + 1] = (uint8_t)(start >> 8);
        ram[kDirectory + 4 * source + 2] = (uint8_t)start;
        ram[kDirectory + 4 * source + 3] = (uint8_t)(start >> 8);
        for (int b = 0; b < kBlocks; b++) {
            uint8_t *block = &ram[start + 9 * b];
            int shift = 6 + (b + source) % 6, filter = b & 3;
            block[0] = (uint8_t)(shift << 4 | filter << 2 | (b == kBlocks - 1 ? 3 : 0));
            for (int i = 1; i < 9; i++) block[i] = (uint8_t)(0x17 * (i + b) + 0x31 * source);
        }
    }
}

void write_pairs(Dsp *dsp, std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
    for (const auto &p : pairs) dsp_write(dsp, p.first, p.second);
}

void BM_DspVoices(benchmark::State &state) {
    std::vector<uint8_t> ram(0x10000, 0);
    Dsp *dsp = dsp_init(ram.data());
    if (!dsp) {
        state.SkipWithError("out of memory");
        return;
    }
    dsp_reset(dsp);
    put_samples(ram);
    for (int v = 0; v < 8; v++) {
        uint8_t base = (uint8_t)(v << 4);
        write_pairs(dsp, {{base | 0, (uint8_t)(40 + v)},
                          {base | 1, (uint8_t)(60 - v)},
                          {base | 2, (uint8_t)(0x40 * v)},
                          {base | 3, (uint8_t)(0x08 + v)},
                          {base | 4, (uint8_t)(v & 1)},
                          {base | 5, 0xCF}, // ADSR: attack 15, decay 4
                          {base | 6, 0xA0}, // sustain level 6, held
                          {base | 15, (uint8_t)(v == 0 ? 0x40 : 0x0C)}});
    }
    write_pairs(dsp, {{0x5D, kDirectory >> 8},
                      {0x6C, 0x1C}, // reset, mute off; echo writes on; noise rate 28
                      {0x0C, 0x60},
                      {0x1C, 0x60},
                      {0x2C, 0x30},
                      {0x3C, 0x30},
                      {0x0D, 0x40},
                      {0x2D, 0x08}, // voice 3 modulated by voice 2
                      {0x3D, 0x20}, // voice 5 on noise
                      {0x4D, 0xFF},
                      {0x6D, kEcho >> 8},
                      {0x7D, 2},
                      {0x4C, 0xFF}});
    int64_t samples = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerIteration; i++) {
            dsp_cycle(dsp);
            if (dsp_available(dsp) >= 1024) dsp_advance(dsp, 1024);
        }
        samples += kSamplesPerIteration;
    }
    double seconds = clock.seconds();
    int16_t left, right;
    dsp_peek(dsp, 0, &left, &right);
    benchmark::DoNotOptimize(left);
    if (dsp->voices[0].envLevel == 0 || dsp->voices[7].envLevel == 0)
        state.SkipWithError("a voice fell silent");
    state.counters["x_realtime"] = bench_ratio((double)samples / kRealDspHz, seconds);
    dsp_free(dsp);
}
BENCHMARK(BM_DspVoices)->Unit(benchmark::kMillisecond);

} // namespace
