// The S-DSP: register decoding, the per-sample voice, envelope, echo and
// noise pipeline, the output ring and the save-state block.
#include "console/dsp.h"

#include "console/audio_trace.h"
#include "console/dsp_shadow.h"
#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

namespace {

const int16_t kGauss[512] = {
#include "dsp_gauss_table.inc"
};

const uint16_t kRates[32] = {
#include "dsp_rate_table.inc"
};

// Global registers.
enum {
    kRegMainVolumeLeft = 0x0C,
    kRegMainVolumeRight = 0x1C,
    kRegEchoVolumeLeft = 0x2C,
    kRegEchoVolumeRight = 0x3C,
    kRegKeyOn = 0x4C,
    kRegKeyOff = 0x5C,
    kRegFlags = 0x6C,
    kRegEndx = 0x7C,
    kRegEchoFeedback = 0x0D,
    kRegPitchModulation = 0x2D,
    kRegNoiseOn = 0x3D,
    kRegEchoOn = 0x4D,
    kRegDirectory = 0x5D,
    kRegEchoStart = 0x6D,
    kRegEchoDelay = 0x7D,
};

// Voice registers ($x0-$xF).
enum {
    kVoiceVolumeLeft = 0,
    kVoiceVolumeRight = 1,
    kVoicePitchLow = 2,
    kVoicePitchHigh = 3,
    kVoiceSource = 4,
    kVoiceAdsr1 = 5,
    kVoiceAdsr2 = 6,
    kVoiceGain = 7,
    kVoiceEnvx = 8,
    kVoiceOutx = 9,
    kVoiceFir = 15,
};

const uint8_t kFlagReset = 0x80, kFlagMute = 0x40, kFlagEchoOff = 0x20;
const uint8_t kBrrEnd = 1;
const int kEnvMax = 2047, kAttackDone = 2016, kGainBentLine = 1536;
const int kEchoFramesPerDelay = 512;
const uint16_t kMaxPitch = 0x3FFF;
const int16_t kNoiseStart = -16384;
const size_t kRingBytes = sizeof(int16_t) * 2 * kDspRingFrames;

int clamp16(int value) {
    return value < -32768 ? -32768 : value > 32767 ? 32767 : value;
}

uint16_t read_word(const uint8_t *ram, uint16_t address) {
    return (uint16_t)(ram[address] | ram[(uint16_t)(address + 1)] << 8);
}

void write_word(uint8_t *ram, uint16_t address, int value) {
    ram[address] = (uint8_t)value;
    ram[(uint16_t)(address + 1)] = (uint8_t)(value >> 8);
}

uint16_t directory_word(const Dsp *dsp, const DspVoice *v, int word) {
    return read_word(dsp->ram, (uint16_t)(dsp->directory + 4 * v->source + 2 * word));
}

int brr_filter(int filter, int p1, int p2) {
    switch (filter) {
    case 1: return p1 + (-p1 >> 4);
    case 2: return 2 * p1 + (-3 * p1 >> 5) - p2 + (p2 >> 4);
    case 3: return 2 * p1 + (-13 * p1 >> 6) - p2 + (3 * p2 >> 4);
    default: return 0;
    }
}

void decode_brr_block(Dsp *dsp, int index) {
    DspVoice *v = &dsp->voices[index];
    memmove(&v->decodeBuffer[0], &v->decodeBuffer[16], 3 * sizeof(int16_t));
    if (v->brrFlags & kBrrEnd) {
        v->brrAddress = directory_word(dsp, v, 1);
        dsp->regs[kRegEndx] |= (uint8_t)(1 << index);
        if (v->brrFlags == kBrrEnd) {
            v->envState = kDspEnvRelease;
            v->envLevel = 0;
        }
    }
    uint8_t header = dsp->ram[v->brrAddress];
    v->brrFlags = header & 3;
    int filter = (header >> 2) & 3;
    int shift = header >> 4;
    for (int i = 0; i < 16; i++) {
        uint8_t byte = dsp->ram[(uint16_t)(v->brrAddress + 1 + i / 2)];
        int nibble = (int8_t)((i & 1) ? byte << 4 : byte) >> 4;
        int s = shift <= 12 ? (nibble << shift) >> 1 : nibble < 0 ? -2048 : 0;
        s = clamp16(s + brr_filter(filter, v->last, v->beforeLast));
        s = (int16_t)(s * 2) >> 1;
        v->beforeLast = v->last;
        v->last = (int16_t)s;
        v->decodeBuffer[3 + i] = (int16_t)s;
    }
    v->brrAddress = (uint16_t)(v->brrAddress + 9);
}

// The Gaussian interpolation of four decoded samples at an 8-bit fraction.
inline int interpolate(const int16_t *s, int fraction) {
    int out = kGauss[255 - fraction] * s[0] >> 10;
    out += kGauss[511 - fraction] * s[1] >> 10;
    out += kGauss[256 + fraction] * s[2] >> 10;
    out = (int16_t)out;
    out += kGauss[fraction] * s[3] >> 10;
    return clamp16(out) >> 1;
}

void key_on(Dsp *dsp, DspVoice *v) {
    v->keyOnPending = 0;
    v->brrFlags = 0;
    v->brrAddress = directory_word(dsp, v, 0);
    memset(v->decodeBuffer, 0, sizeof(v->decodeBuffer));
    v->envLevel = 0;
    v->envState = kDspEnvAttack;
}

// Attack to decay at the top, decay to sustain below the sustain level.
void envelope_transitions(DspVoice *v, int *level) {
    if (v->envState == kDspEnvAttack && *level >= kAttackDone) v->envState = kDspEnvDecay;
    if (*level > kEnvMax) *level = kEnvMax;
    if (v->envState == kDspEnvDecay && *level < v->sustainLevel) v->envState = kDspEnvSustain;
}

bool period_elapsed(DspVoice *v, uint16_t period) {
    if (period == 0) return false;
    if (++v->periodCounter < period) return false;
    v->periodCounter = 0;
    return true;
}

int exponential_step(int level) {
    return ((level - 1) >> 8) + 1;
}

void step_envelope(Dsp *dsp, DspVoice *v) {
    if (dsp->evenSample) {
        if (v->keyOff)
            v->envState = kDspEnvRelease;
        else if (v->keyOnPending)
            key_on(dsp, v);
    }
    int level = v->envLevel;
    if (dsp->reset) {
        v->envState = kDspEnvRelease;
        level = 0;
    } else if (v->envState == kDspEnvRelease) {
        level = level > 8 ? level - 8 : 0;
    } else if (!v->useGain) {
        uint16_t period = v->envState == kDspEnvAttack  ? v->attackPeriod
                          : v->envState == kDspEnvDecay ? v->decayPeriod
                                                        : v->sustainPeriod;
        if (!period_elapsed(v, period)) return;
        if (v->envState == kDspEnvAttack)
            level += v->attackPeriod == 1 ? 1024 : 32;
        else
            level -= exponential_step(level);
        envelope_transitions(v, &level);
    } else if (v->directGain) {
        level = v->directGainValue;
    } else {
        if (!period_elapsed(v, v->gainPeriod)) return;
        switch (v->gainMode) {
        case 0: level = level > 32 ? level - 32 : 0; break;
        case 1: level -= exponential_step(level); break;
        case 2: level += 32; break;
        default: level += level < kGainBentLine ? 32 : 8; break;
        }
        envelope_transitions(v, &level);
    }
    v->envLevel = (uint16_t)level;
}

// One voice's output sample for this clock; adds it into the mixes.
void run_voice(Dsp *dsp, int index, int mix[2], int echo[2]) {
    DspVoice *v = &dsp->voices[index];
    // A still voice: pitch 0 (modulated too) moves no sample, and a zero
    // level held by the reset or the release without a key-on waiting stays
    // zero, so the output is 0 and the mixes are unchanged.
    if (v->pitch == 0 && v->envLevel == 0 && !v->keyOnPending &&
        (dsp->reset || v->envState == kDspEnvRelease)) {
        v->envState = kDspEnvRelease;
        v->output = 0;
        dsp->regs[index << 4 | kVoiceEnvx] = 0;
        dsp->regs[index << 4 | kVoiceOutx] = 0;
        return;
    }
    int pitch = v->pitch;
    if (index > 0 && v->pitchModulation) {
        pitch = ((dsp->voices[index - 1].output >> 4) + 1024) * pitch >> 10;
        if (pitch > kMaxPitch) pitch = kMaxPitch;
        if (pitch < 0) pitch = 0;
    }
    if (v->pitchCounter + pitch > 0xFFFF) decode_brr_block(dsp, index);
    v->pitchCounter = (uint16_t)(v->pitchCounter + pitch);
    // The four decoded samples the interpolation reads, taken before a key-on
    // in the envelope step clears them; interpolated only when the envelope
    // lets anything through.
    int16_t taps[4];
    memcpy(taps, &v->decodeBuffer[v->pitchCounter >> 12], sizeof(taps));
    step_envelope(dsp, v);
    int sample = 0;
    if (v->envLevel != 0)
        sample = v->noiseOn ? dsp->noise : interpolate(taps, (v->pitchCounter >> 4) & 255);
    v->output = (int16_t)(sample * v->envLevel >> 11);
    dsp->regs[index << 4 | kVoiceEnvx] = (uint8_t)(v->envLevel >> 4);
    dsp->regs[index << 4 | kVoiceOutx] = (uint8_t)(v->output >> 7);
    int left = v->output * v->volumeLeft >> 6;
    int right = v->output * v->volumeRight >> 6;
    mix[0] = clamp16(mix[0] + left);
    mix[1] = clamp16(mix[1] + right);
    if (v->echoOn) {
        echo[0] = clamp16(echo[0] + left);
        echo[1] = clamp16(echo[1] + right);
    }
}

// Whether a voice stays still from one clock to the next with nothing to
// rewrite: the still voice of run_voice once its state is the release and
// its output, ENVX and OUTX are zero (as both paths of run_voice leave them
// at level 0).
bool voice_stays_still(const DspVoice *v) {
    return v->pitch == 0 && v->envLevel == 0 && !v->keyOnPending && v->envState == kDspEnvRelease;
}

int fir_output(Dsp *dsp, int channel) {
    const int16_t *history = dsp->firHistory[channel];
    int sum = 0;
    for (int k = 0; k < kDspFirTaps - 1; k++)
        sum += dsp->fir[k] * history[(dsp->firIndex + k + 1) & 7] >> 6;
    sum = (int16_t)sum;
    sum += dsp->fir[7] * history[dsp->firIndex] >> 6;
    return clamp16(sum) & ~1;
}

// The echo unit for this clock: reads the buffer into the FIR, writes the
// new echo input back; returns the FIR output per channel.
void run_echo(Dsp *dsp, const int input[2], int firOut[2]) {
    uint16_t address = (uint16_t)(dsp->echoAddress + 4 * dsp->echoOffset);
    uint64_t taps; // all eight zero: the filter's output is 0
    memcpy(&taps, dsp->fir, sizeof(taps));
    for (int c = 0; c < 2; c++) {
        uint16_t at = (uint16_t)(address + 2 * c);
        dsp->firHistory[c][dsp->firIndex] = (int16_t)((int16_t)read_word(dsp->ram, at) >> 1);
        firOut[c] = taps != 0 ? fir_output(dsp, c) : 0;
    }
    if (dsp->echoWrites) {
        for (int c = 0; c < 2; c++) {
            int value = clamp16(input[c] + (firOut[c] * dsp->echoFeedback >> 7)) & ~1;
            write_word(dsp->ram, (uint16_t)(address + 2 * c), value);
        }
    }
    dsp->echoOffset++;
    dsp->firIndex = (dsp->firIndex + 1) & 7;
    if (--dsp->echoFramesLeft == 0) {
        dsp->echoOffset = 0;
        dsp->echoFramesLeft = dsp->echoLength;
    }
}

void step_noise(Dsp *dsp) {
    if (dsp->noisePeriod == 0 || ++dsp->noiseCounter < dsp->noisePeriod) return;
    dsp->noiseCounter = 0;
    int old = dsp->noise;
    int bit = (old ^ (old >> 1)) & 1;
    int value = (bit << 14) | ((old >> 1) & 0x3FFF);
    dsp->noise = (int16_t)(value << 1) >> 1;
}

void push_frame(Dsp *dsp, int left, int right) {
    uint32_t held = dsp->ringWrite - dsp->ringRead;
    bool dropped = held >= kDspRingFrames;
    if (!dropped) {
        int16_t *frame = dsp->ring[dsp->ringWrite % kDspRingFrames];
        frame[0] = (int16_t)left;
        frame[1] = (int16_t)right;
        dsp->ringWrite++;
        held++;
    }
    audio_trace_on_sample((int16_t)left, (int16_t)right, dropped, held);
}

void write_voice_register(Dsp *dsp, DspVoice *v, int reg, uint8_t value) {
    switch (reg) {
    case kVoiceVolumeLeft: v->volumeLeft = (int8_t)value; break;
    case kVoiceVolumeRight: v->volumeRight = (int8_t)value; break;
    case kVoicePitchLow: v->pitch = (uint16_t)((v->pitch & 0x3F00) | value); break;
    case kVoicePitchHigh: v->pitch = (uint16_t)((v->pitch & 0xFF) | (value & 0x3F) << 8); break;
    case kVoiceSource: v->source = value; break;
    case kVoiceAdsr1:
        v->attackPeriod = kRates[(value & 15) * 2 + 1];
        v->decayPeriod = kRates[((value >> 4) & 7) * 2 + 16];
        v->useGain = !(value & 0x80);
        break;
    case kVoiceAdsr2:
        v->sustainPeriod = kRates[value & 31];
        v->sustainLevel = (uint16_t)(((value >> 5) + 1) * 256);
        break;
    case kVoiceGain:
        v->directGain = !(value & 0x80);
        if (value & 0x80) {
            v->gainMode = (value >> 5) & 3;
            v->gainPeriod = kRates[value & 31];
        } else {
            v->directGainValue = (uint16_t)((value & 0x7F) * 16);
        }
        break;
    case kVoiceFir: dsp->fir[(v - dsp->voices)] = (int8_t)value; break;
    default: break;
    }
}

// Sets every voice's envelope settings (periods, sustain level, GAIN and its
// mode) from the ADSR1, ADSR2 and GAIN bytes in the register file, as writing
// them would, so that a voice keyed on after a reset or a state load plays
// with the envelope its registers ask for.
void derive_voice_envelopes(Dsp *dsp) {
    static const int kEnvelopeRegisters[] = {kVoiceAdsr1, kVoiceAdsr2, kVoiceGain};
    for (int i = 0; i < kDspVoiceCount; i++) {
        for (int reg : kEnvelopeRegisters)
            write_voice_register(dsp, &dsp->voices[i], reg, dsp->regs[i << 4 | reg]);
    }
}

// Sets one flag per voice from a register's bits.
void spread_bits(Dsp *dsp, uint8_t DspVoice::*field, uint8_t value) {
    for (int i = 0; i < kDspVoiceCount; i++) dsp->voices[i].*field = (value >> i) & 1;
}

void write_global_register(Dsp *dsp, uint8_t reg, uint8_t value) {
    switch (reg) {
    case kRegMainVolumeLeft: dsp->mainVolumeLeft = (int8_t)value; break;
    case kRegMainVolumeRight: dsp->mainVolumeRight = (int8_t)value; break;
    case kRegEchoVolumeLeft: dsp->echoVolumeLeft = (int8_t)value; break;
    case kRegEchoVolumeRight: dsp->echoVolumeRight = (int8_t)value; break;
    case kRegKeyOn: spread_bits(dsp, &DspVoice::keyOnPending, value); break;
    case kRegKeyOff: spread_bits(dsp, &DspVoice::keyOff, value); break;
    case kRegFlags:
        dsp->reset = (value & kFlagReset) != 0;
        dsp->mute = (value & kFlagMute) != 0;
        dsp->echoWrites = !(value & kFlagEchoOff);
        dsp->noisePeriod = kRates[value & 31];
        break;
    case kRegEchoFeedback: dsp->echoFeedback = (int8_t)value; break;
    case kRegPitchModulation: spread_bits(dsp, &DspVoice::pitchModulation, value); break;
    case kRegNoiseOn: spread_bits(dsp, &DspVoice::noiseOn, value); break;
    case kRegEchoOn: spread_bits(dsp, &DspVoice::echoOn, value); break;
    case kRegDirectory: dsp->directory = (uint16_t)(value << 8); break;
    case kRegEchoStart: dsp->echoAddress = (uint16_t)(value << 8); break;
    case kRegEchoDelay:
        dsp->echoLength = (value & 15) ? (uint16_t)((value & 15) * kEchoFramesPerDelay) : 1;
        break;
    default: break;
    }
}

void stream_voice(DspVoice *v, RtlStateStream *s) {
    rtl_stream_u16(s, &v->pitch);
    rtl_stream_u16(s, &v->pitchCounter);
    rtl_stream_u8(s, &v->pitchModulation);
    rtl_stream_zeros(s, 1);
    for (int16_t &sample : v->decodeBuffer) rtl_stream_i16(s, &sample);
    rtl_stream_u8(s, &v->source);
    rtl_stream_zeros(s, 1);
    rtl_stream_u16(s, &v->brrAddress);
    rtl_stream_u8(s, &v->brrFlags);
    rtl_stream_zeros(s, 1);
    rtl_stream_i16(s, &v->last);
    rtl_stream_i16(s, &v->beforeLast);
    rtl_stream_u8(s, &v->noiseOn);
    rtl_stream_zeros(s, 1);
    rtl_stream_u16(s, &v->attackPeriod);
    rtl_stream_u16(s, &v->decayPeriod);
    rtl_stream_u16(s, &v->sustainPeriod);
    rtl_stream_u16(s, &v->gainPeriod);
    rtl_stream_u16(s, &v->periodCounter);
    rtl_stream_u8(s, &v->envState);
    rtl_stream_zeros(s, 1);
    rtl_stream_u16(s, &v->sustainLevel);
    rtl_stream_u8(s, &v->useGain);
    rtl_stream_u8(s, &v->gainMode);
    rtl_stream_u8(s, &v->directGain);
    rtl_stream_zeros(s, 1);
    rtl_stream_u16(s, &v->directGainValue);
    rtl_stream_u16(s, &v->envLevel);
    rtl_stream_u8(s, &v->keyOnPending);
    rtl_stream_u8(s, &v->keyOff);
    rtl_stream_i16(s, &v->output);
    rtl_stream_i8(s, &v->volumeLeft);
    rtl_stream_i8(s, &v->volumeRight);
    rtl_stream_u8(s, &v->echoOn);
    rtl_stream_zeros(s, 1);
}

void stream_ring(Dsp *dsp, RtlStateStream *s) {
    for (int16_t(&frame)[2] : dsp->ring) {
        rtl_stream_i16(s, &frame[0]);
        rtl_stream_i16(s, &frame[1]);
    }
    rtl_stream_u32(s, &dsp->ringWrite);
    rtl_stream_u32(s, &dsp->ringRead);
}

// Whether a period is one of the 32 the S-DSP can be set to.
bool is_rate(uint16_t period) {
    for (uint16_t rate : kRates)
        if (rate == period) return true;
    return false;
}

bool is_flag(uint8_t value) {
    return value <= 1;
}

// Whether a decoded sample is one the decoder can produce (15 bits).
bool is_decoded_sample(int16_t sample) {
    return sample >= -16384 && sample <= 16383;
}

// Whether a loaded voice holds only what play can give it: the pitch in 14
// bits, the decode buffer's samples and the last two decoded in 15 bits, the
// block flags 0-3, periods from the rate table with the counter below the
// longest, a known envelope state, level 0-2,047, the sustain level and
// direct gain on their steps, and flags 0 or 1. (Every 16-bit pitch counter
// is a valid interpolation position: counter >> 12 is at most 15, so the
// four taps stay inside the 19 decoded samples; BRR addresses wrap at 16
// bits.)
bool voice_is_loadable(const DspVoice *v) {
    if (v->pitch > kMaxPitch || v->brrFlags > 3 || v->gainMode > 3) return false;
    for (int16_t sample : v->decodeBuffer)
        if (!is_decoded_sample(sample)) return false;
    if (!is_decoded_sample(v->last) || !is_decoded_sample(v->beforeLast)) return false;
    const uint16_t periods[] = {v->attackPeriod, v->decayPeriod, v->sustainPeriod, v->gainPeriod};
    for (uint16_t period : periods)
        if (!is_rate(period)) return false;
    if (v->periodCounter >= kRates[1]) return false;
    if (v->envState != kDspEnvAttack && v->envState != kDspEnvDecay &&
        v->envState != kDspEnvSustain && v->envState != kDspEnvRelease)
        return false;
    if (v->envLevel > kEnvMax) return false;
    // (SL + 1) x 256 once ADSR2 was written; 0 before.
    if (v->sustainLevel % 256 != 0 || v->sustainLevel > 8 * 256) return false;
    if (v->directGainValue % 16 != 0 || v->directGainValue > 0x7F * 16) return false;
    const uint8_t flags[] = {v->pitchModulation, v->noiseOn, v->useGain, v->directGain,
                             v->keyOnPending,    v->keyOff,  v->echoOn};
    for (uint8_t flag : flags)
        if (!is_flag(flag)) return false;
    return true;
}

// Whether a loaded S-DSP holds only what play can give it. Beside the
// voices: the FIR index 0-7 (it indexes the eight-entry histories), at most
// the ring's 8,192 frames between its counters, an echo length of 1 or a
// multiple of 512 up to 7,680 with the pass (offset + frames left) no longer
// than that, the noise period from the rate table with its counter below
// the longest and a 15-bit noise value, the directory and echo addresses on
// page boundaries, and flags 0 or 1.
bool dsp_is_loadable(const Dsp *dsp) {
    for (const DspVoice &voice : dsp->voices)
        if (!voice_is_loadable(&voice)) return false;
    if (dsp->firIndex >= kDspFirTaps) return false;
    if (dsp->ringWrite - dsp->ringRead > (uint32_t)kDspRingFrames) return false;
    const int longestEcho = 15 * kEchoFramesPerDelay;
    if (dsp->echoLength != 1 &&
        (dsp->echoLength % kEchoFramesPerDelay != 0 || dsp->echoLength > longestEcho))
        return false;
    if (dsp->echoFramesLeft == 0 || dsp->echoOffset + dsp->echoFramesLeft > longestEcho)
        return false;
    if (!is_rate(dsp->noisePeriod) || dsp->noiseCounter >= kRates[1]) return false;
    if (!is_decoded_sample(dsp->noise)) return false;
    if ((dsp->directory & 0xFF) != 0 || (dsp->echoAddress & 0xFF) != 0) return false;
    const uint8_t flags[] = {dsp->evenSample, dsp->mute, dsp->reset, dsp->echoWrites};
    for (uint8_t flag : flags)
        if (!is_flag(flag)) return false;
    return true;
}

} // namespace

Dsp *dsp_init(uint8_t *ram) {
    Dsp *dsp = (Dsp *)calloc(1, sizeof(Dsp));
    if (!dsp) return nullptr;
    dsp->ram = ram;
    dsp->shadow = dsp_shadow_create();
    return dsp;
}

void dsp_free(Dsp *dsp) {
    if (dsp) dsp_shadow_free(dsp->shadow);
    free(dsp);
}

void dsp_reset(Dsp *dsp) {
    uint8_t *ram = dsp->ram;
    DspShadow *shadow = dsp->shadow;
    memset(dsp, 0, sizeof(*dsp));
    dsp->ram = ram;
    dsp->shadow = shadow;
    dsp->regs[kRegEndx] = 0xFF;
    dsp->mute = 1;
    dsp->reset = 1;
    dsp->noise = kNoiseStart;
    dsp->echoLength = 1;
    dsp->echoFramesLeft = 1;
    derive_voice_envelopes(dsp);
}

uint8_t dsp_read(Dsp *dsp, uint8_t reg) {
    return dsp->regs[reg & (kDspRegisterCount - 1)];
}

void dsp_write(Dsp *dsp, uint8_t reg, uint8_t value) {
    reg &= kDspRegisterCount - 1;
    audio_trace_on_reg_write(reg, value);
    dsp->allStill = 0;
    int low = reg & 15;
    if (low < kVoiceEnvx || low == kVoiceFir)
        write_voice_register(dsp, &dsp->voices[reg >> 4], low, value);
    else
        write_global_register(dsp, reg, value);
    dsp->regs[reg] = reg == kRegEndx ? 0 : value;
}

int dsp_getSample(Dsp *dsp, int voice, int index, int fraction) {
    return interpolate(&dsp->voices[voice].decodeBuffer[index], fraction);
}

void dsp_cycle(Dsp *dsp) {
    int mix[2] = {0, 0}, echo[2] = {0, 0};
    // Voices all still stay so until a register write.
    if (!dsp->allStill) {
        for (int i = 0; i < kDspVoiceCount; i++) run_voice(dsp, i, mix, echo);
        int still = 0;
        while (still < kDspVoiceCount && voice_stays_still(&dsp->voices[still])) still++;
        dsp->allStill = still == kDspVoiceCount;
    }
    int main[2] = {clamp16(dsp->mainVolumeLeft * mix[0] >> 7),
                   clamp16(dsp->mainVolumeRight * mix[1] >> 7)};
    if (dsp->shadow) dsp_shadow_process(dsp->shadow, dsp, main[0], main[1], &main[0], &main[1]);
    int firOut[2];
    run_echo(dsp, echo, firOut);
    int out[2] = {0, 0};
    if (!dsp->mute) {
        out[0] = clamp16(main[0] + (dsp->echoVolumeLeft * firOut[0] >> 7));
        out[1] = clamp16(main[1] + (dsp->echoVolumeRight * firOut[1] >> 7));
    }
    step_noise(dsp);
    push_frame(dsp, out[0], out[1]);
    dsp->evenSample ^= 1;
}

void dsp_saveload(Dsp *dsp, RtlStateStream *s) {
    dsp->allStill = 0;
    rtl_stream_bytes(s, dsp->regs, sizeof(dsp->regs));
    for (DspVoice &voice : dsp->voices) stream_voice(&voice, s);
    rtl_stream_u16(s, &dsp->directory);
    rtl_stream_u8(s, &dsp->evenSample);
    rtl_stream_u8(s, &dsp->mute);
    rtl_stream_u8(s, &dsp->reset);
    rtl_stream_i8(s, &dsp->mainVolumeLeft);
    rtl_stream_i8(s, &dsp->mainVolumeRight);
    rtl_stream_zeros(s, 1);
    rtl_stream_i16(s, &dsp->noise);
    rtl_stream_u16(s, &dsp->noisePeriod);
    rtl_stream_u16(s, &dsp->noiseCounter);
    rtl_stream_u8(s, &dsp->echoWrites);
    rtl_stream_i8(s, &dsp->echoVolumeLeft);
    rtl_stream_i8(s, &dsp->echoVolumeRight);
    rtl_stream_i8(s, &dsp->echoFeedback);
    rtl_stream_u16(s, &dsp->echoAddress);
    rtl_stream_u16(s, &dsp->echoLength);
    rtl_stream_u16(s, &dsp->echoFramesLeft);
    rtl_stream_u16(s, &dsp->echoOffset);
    rtl_stream_u8(s, &dsp->firIndex);
    for (int8_t &c : dsp->fir) rtl_stream_i8(s, &c);
    rtl_stream_zeros(s, 1);
    for (auto &channel : dsp->firHistory)
        for (int16_t &h : channel) rtl_stream_i16(s, &h);
    stream_ring(dsp, s);
    rtl_stream_zeros(s, 4);
    // A damaged block is refused whole; the loader puts the machine back.
    if (!RtlStateStreamSaving(s) && !RtlStateStreamFailed(s) && !dsp_is_loadable(dsp))
        RtlStateStreamFail(s);
    if (!RtlStateStreamSaving(s)) derive_voice_envelopes(dsp);
}

uint32_t dsp_available(Dsp *dsp) {
    return dsp->ringWrite - dsp->ringRead;
}

void dsp_peek(Dsp *dsp, uint32_t offset, int16_t *left, int16_t *right) {
    uint32_t frame = (dsp->ringRead + offset) % kDspRingFrames;
    *left = dsp->ring[frame][0];
    *right = dsp->ring[frame][1];
}

uint32_t dsp_advance(Dsp *dsp, uint32_t n) {
    uint32_t available = dsp_available(dsp);
    uint32_t consumed = n < available ? n : available;
    if (consumed == 0) return 0;
    uint32_t oldRead = dsp->ringRead;
    dsp->ringRead += consumed;
    audio_trace_on_consume(oldRead, consumed, available - consumed);
    return consumed;
}

uint32_t dsp_getSamples(Dsp *dsp, int16_t *buffer, uint32_t n) {
    uint32_t available = dsp_available(dsp);
    uint32_t count = n < available ? n : available;
    for (uint32_t i = 0; i < count; i++) dsp_peek(dsp, i, &buffer[2 * i], &buffer[2 * i + 1]);
    return dsp_advance(dsp, count);
}

uint32_t dsp_trimSamples(Dsp *dsp, uint32_t keep) {
    uint32_t available = dsp_available(dsp);
    if (available <= keep) return 0;
    uint32_t dropped = available - keep;
    dsp->ringRead += dropped;
    return dropped;
}

void dsp_output_ring_save(Dsp *dsp, uint8_t *buffer) {
    if (!dsp || !buffer) return;
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, buffer, kDspRingSnapshotSize, true);
    stream_ring(dsp, &stream);
}

void dsp_output_ring_restore(Dsp *dsp, const uint8_t *buffer) {
    if (!dsp || !buffer) return;
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, const_cast<uint8_t *>(buffer), kDspRingSnapshotSize, false);
    stream_ring(dsp, &stream);
}

uint32_t dsp_output_ring_write(Dsp *dsp) {
    return dsp ? dsp->ringWrite : 0;
}

void dsp_output_ring_set_write(Dsp *dsp, uint32_t w) {
    if (!dsp) return;
    dsp->ringWrite = (int32_t)(w - dsp->ringRead) < 0 ? dsp->ringRead : w;
}

static_assert(kRingBytes + 8 == kDspRingSnapshotSize, "ring snapshot layout");
static_assert(sizeof(uint64_t) == sizeof(Dsp::fir), "the FIR taps read as one word");
