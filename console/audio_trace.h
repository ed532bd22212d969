// Watches the whole audio path without changing it: every S-DSP output
// sample (kept in a PCM ring for WAV dumps), frames dropped because the
// output ring was full, what the host consumed, underflows, priming and
// fast-forward discards, S-DSP register writes, the traffic on the four
// CPU-APU ports, APU pacing, and once a second a statistics snapshot
// (looked for every 32 samples; also appended as a line to standard error or
// a file when QUARNEL_AUDIO_STATS asks for it).
//
// All state is process-wide in fixed static rings; recording never
// allocates. The recording hooks run with the audio lock held (or on the
// thread that holds it); the copy-out functions take the lock themselves.
#pragma once

#include <stdint.h>

enum {
    kAudioTraceStatWords = 46,
    kAudioTracePcmFrames = 65536,
    kAudioTraceEventCount = 16384,
    kAudioTracePortEventCount = 65536,
    kAudioTraceSnapCount = 512,
};

// Statistics words (see audio_trace_get_stats).
enum {
    kAudioStatProduced = 0,
    kAudioStatProducedCpu = 1,
    kAudioStatProducedAudio = 2,
    kAudioStatDropped = 3,
    kAudioStatDropRuns = 4,
    kAudioStatDroppedAudible = 5,
    kAudioStatConsumed = 6,
    kAudioStatFastForwardDiscarded = 7,
    kAudioStatUnderflows = 8,
    kAudioStatPriming = 9,
    kAudioStatMissingFrames = 10,
    kAudioStatConsumeCalls = 11,
    kAudioStatRegWrites = 12,
    kAudioStatKeyOnWrites = 13,
    kAudioStatOccupancy = 14, // high 32 bits: highest; low 32 bits: current
    kAudioStatEvents = 15,
    kAudioStatSnapshots = 16,
    kAudioStatPaceCredited = 17,
    kAudioStatPaceCalls = 18,
    kAudioStatPaceLast = 19,
    kAudioStatGuestSyncFrame = 20,
    kAudioStatGuestSyncCatchup = 21,
    kAudioStatCpuPortWrites = 22,
    kAudioStatSpcPortReads = 23,
    kAudioStatSpcPortReadsRecorded = 24,
    kAudioStatSpcPortWrites = 25,
    kAudioStatCpuPortReadsRecorded = 26,
    kAudioStatPortOverrun0 = 27, // 27-30 per port
    kAudioStatShadowDiv = 31,    // 31-33
    kAudioStatFaithfulDiv = 34,  // 34-36
    kAudioStatBrrCompare = 37,   // 37-39
    kAudioStatBrrFirst = 40,     // 40-42
    kAudioStatEchoDiv = 43,      // 43-45
};

// Event types of the event and port rings.
enum {
    kAudioEventRegWrite = 1,
    kAudioEventDropRun = 2,
    kAudioEventConsume = 3,
    kAudioEventCpuPortWrite = 4,
    kAudioEventSpcPortRead = 5,
    kAudioEventSpcPortWrite = 6,
    kAudioEventCpuPortRead = 7,
    kAudioEventCpuPortApply = 8,
};

struct AudioTraceEvent {
    uint64_t sample; // produced-sample count when it happened
    uint32_t value;
    uint8_t type;
    uint8_t a, b;
    uint8_t producer;
};

struct AudioTracePortEvent {
    uint64_t sample;
    uint32_t frame; // snes_frame_counter
    int16_t line;
    uint16_t h; // beam position in master clocks
    uint8_t type;
    uint8_t port;
    uint8_t value;
    uint8_t zero;
};

struct AudioTraceSnap {
    uint64_t wallMs;
    uint64_t produced;
    uint64_t dropped;
    uint64_t consumed;
    uint32_t occupancy;
};

// Fills the beam line and h position of the moment of a port event.
typedef int AudioTraceBeamProbe(int *line_out, int *h_out);

// Recording hooks.
void audio_trace_set_producer(int producer);
void audio_trace_on_sample(int16_t left, int16_t right, bool dropped, uint32_t occupancy);
void audio_trace_on_reg_write(uint8_t reg, uint8_t value);
void audio_trace_on_consume(uint32_t old_read, uint32_t consumed, uint32_t occupancy);
void audio_trace_on_output_underflow(uint32_t occupancy, uint32_t frames);
void audio_trace_on_output_priming(uint32_t occupancy);
void audio_trace_on_fast_forward_discard(uint32_t discarded, uint32_t occupancy);
void audio_trace_on_pace(int paced, uint64_t credited);
void audio_trace_on_guest_sync(int at_frame_boundary, uint64_t cycles);
void audio_trace_set_beam_probe(AudioTraceBeamProbe *probe);
void audio_trace_on_cpu_port_write(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_apply(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_read(uint8_t port, uint8_t value);
void audio_trace_on_spc_port_read(uint8_t port, uint8_t value);
// `count` reads of the same port and value in a row.
void audio_trace_on_spc_port_reads(uint8_t port, uint8_t value, uint32_t count);
void audio_trace_on_spc_port_write(uint8_t port, uint8_t value);
void audio_trace_on_shadow_div(double left, double right);
void audio_trace_on_faithful_div(double x);
void audio_trace_on_echo_div(double x);
void audio_trace_on_brr_compare(uint16_t id, uint8_t a, uint8_t b, int got, int want, uint32_t c,
                                uint32_t d);

// Queries and copy-out.
uint64_t audio_trace_wall_ms(void);
uint64_t audio_trace_wall_ns(void);
// The largest consume request seen, at least 534.
uint32_t audio_trace_consume_quantum(void);
void audio_trace_sample_clocks(uint64_t *produced, uint64_t *consumed);
void audio_trace_get_stats(uint64_t out[kAudioTraceStatWords]);
// Each copies up to n entries from max(from, oldest) to the newest and
// reports the oldest sequence still held; returns the count copied.
uint32_t audio_trace_copy_events(uint64_t from, uint32_t n, AudioTraceEvent *out, uint64_t *oldest);
uint32_t audio_trace_copy_port_events(uint64_t from, uint32_t n, AudioTracePortEvent *out,
                                      uint64_t *oldest, uint64_t *next);
uint32_t audio_trace_copy_snaps(uint64_t from, uint32_t n, AudioTraceSnap *out, uint64_t *oldest);
// Writes the PCM ring's samples from `from` (negative: the oldest held), at
// most `max_samples` (0: 65,536), as a 32,040 Hz stereo WAV file. Returns 0,
// or 0xFFFFFFFF after a line on standard error (a file that failed to write
// is removed).
uint32_t audio_trace_dump_wav(const char *path, int64_t from, uint64_t max_samples,
                              uint64_t *first_out, uint64_t *count_out);
