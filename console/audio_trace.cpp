// The audio trace: statistics, the PCM, event, port and snapshot rings, the
// per-port change filters, the once-a-second statistics line and the WAV
// dump.
#include "console/audio_trace.h"

#include "console/snes.h"
#include "runtime/audio_lock.h"
#include "runtime/interp816.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Floor for the consume quantum. It is returned until a consume call has taken more frames than
// this.
const uint32_t kMinConsumeQuantum = 534;
// Minimum wall-clock spacing of snapshots. s_last_snap_ms starts at 0, so the first check takes a
// snapshot unless the steady clock still reads under a second.
const uint64_t kSnapIntervalMs = 1000;
// The wall clock is read for the snapshot once per 32 samples (a millisecond
// of sound), starting with the first: a snapshot comes at most 31 samples
// after its second is up.
const uint64_t kSnapCheckSamples = 32;
// A dropped frame counts as audible when either channel's magnitude exceeds this, so near-silent
// drops add only to the plain dropped count.
const int kAudibleDrop = 256;
// Sample rate written into WAV headers. It also gives the byte rate: 32,040 × 4 = 128,160 bytes
// per second for 16-bit stereo.
const uint32_t kWavRate = 32040;
const uint32_t kWavHeaderBytes = 44;

// Indexed by the kAudioStat constants. Some words hold packed fields or the bit patterns of
// doubles rather than plain counts.
uint64_t s_stats[kAudioTraceStatWords];
// Indexed by the produced-sample count modulo its size, so it holds the newest 65,536 stereo
// frames.
int16_t s_pcm[kAudioTracePcmFrames][2];
// kAudioStatEvents is this ring's next sequence number, and an entry's slot is its sequence modulo
// the ring size.
AudioTraceEvent s_events[kAudioTraceEventCount];
// Port events are written here and also into the event ring. This ring has its own counter,
// s_port_seq, and four times the event ring's capacity.
AudioTracePortEvent s_port_ring[kAudioTracePortEventCount];
uint64_t s_port_seq;
AudioTraceSnap s_snaps[kAudioTraceSnapCount];

// Stamped into each event. The values 1 and 2 also pick the per-producer produced counters.
int s_producer;
// Event sequence number of the open drop-run event, or -1 when no run is open.
int64_t s_open_drop_event = -1;
// Largest frame count seen in a single consume call.
uint32_t s_max_consume_chunk;
// Optional callback for the beam position of port events. While it is null, line and h are
// recorded as 0.
AudioTraceBeamProbe *s_beam_probe;
// Occupancy peak since start; it never decreases.
uint32_t s_highest_occupancy;

// Per-port change filters.
bool s_cpu_wr_pending[4];
// Set when the other side writes the port, so the next read is recorded even if it returns the
// same value as the last one.
bool s_cpu_rd_fresh[4];
bool s_spc_rd_fresh[4];
uint8_t s_cpu_rd_last[4];
uint8_t s_spc_rd_last[4];
uint8_t s_spc_wr_last[4];
// Last value applied from the CPU side. Together with s_cpu_wr_pending it detects overruns.
uint8_t s_applied_last[4];

uint64_t s_last_snap_ms;
// -1 until the environment variable has been read, then 0 (off) or 1 (writing).
int s_stats_mode = -1;
FILE *s_stats_out;
bool s_stats_header_written;

// Packs the peak into the high 32 bits and the current value into the low 32. For example, current
// 300 with peak 900 gives 900 << 32 | 300.
void set_occupancy(uint32_t occupancy) {
    if (occupancy > s_highest_occupancy) s_highest_occupancy = occupancy;
    s_stats[kAudioStatOccupancy] = (uint64_t)s_highest_occupancy << 32 | occupancy;
}

uint32_t current_occupancy(void) {
    return (uint32_t)s_stats[kAudioStatOccupancy];
}

// Takes the next sequence number from the events word and overwrites that ring slot. The sample
// stamp is the produced count at this moment.
AudioTraceEvent *record_event(uint8_t type, uint8_t a, uint8_t b, uint32_t value) {
    uint64_t seq = s_stats[kAudioStatEvents]++;
    AudioTraceEvent *e = &s_events[seq % kAudioTraceEventCount];
    *e = AudioTraceEvent{s_stats[kAudioStatProduced], value, type, a, b, (uint8_t)s_producer};
    return e;
}

// Any other recorded activity that calls this ends the run, so the next dropped frame opens a
// fresh drop-run event.
void close_drop_run(void) {
    s_open_drop_event = -1;
}

// Consecutive drops share one event whose value counts the frames. A new event is opened when no
// run is open, or when more than a ring's worth of events has been recorded since the run began,
// since its slot may then have been reused. At exactly the ring size the slot is still intact.
void note_drop(int16_t left, int16_t right) {
    uint64_t events = s_stats[kAudioStatEvents];
    if (s_open_drop_event < 0 || events - (uint64_t)s_open_drop_event > kAudioTraceEventCount) {
        s_open_drop_event = (int64_t)events;
        record_event(kAudioEventDropRun, 0, 0, 1);
        s_stats[kAudioStatDropRuns]++;
    } else {
        s_events[s_open_drop_event % kAudioTraceEventCount].value++;
    }
    s_stats[kAudioStatDropped]++;
    if (abs(left) > kAudibleDrop || abs(right) > kAudibleDrop) s_stats[kAudioStatDroppedAudible]++;
}

// Reads QUARNEL_AUDIO_STATS once: off, standard error or an append file.
void open_stats_output(void) {
    // An unset, empty or "0" value turns output off, "1" selects standard error, and anything else
    // is a path opened for appending. If the open fails the mode stays 0 and is never retried.
    const char *value = getenv("QUARNEL_AUDIO_STATS");
    s_stats_mode = 0;
    if (!value || !*value || strcmp(value, "0") == 0) return;
    s_stats_out = strcmp(value, "1") == 0 ? stderr : fopen(value, "a");
    if (s_stats_out) s_stats_mode = 1;
}

// Only snapshots call this, so at most one line is written per second. Occupancy and its peak are
// unpacked from the packed word.
void write_stats_line(uint64_t now) {
    if (s_stats_mode < 0) open_stats_output();
    if (s_stats_mode != 1) return;
    if (!s_stats_header_written) {
        fputs("# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls "
              "occupancy hiwater prod_cpu prod_audio missing_frames priming\n",
              s_stats_out);
        s_stats_header_written = true;
    }
    const uint64_t *w = s_stats;
    fprintf(
        s_stats_out, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu\n",
        (unsigned long long)now, (unsigned long long)w[kAudioStatProduced],
        (unsigned long long)w[kAudioStatConsumed], (unsigned long long)w[kAudioStatDropped],
        (unsigned long long)w[kAudioStatDroppedAudible], (unsigned long long)w[kAudioStatDropRuns],
        (unsigned long long)w[kAudioStatUnderflows], (unsigned long long)w[kAudioStatConsumeCalls],
        current_occupancy(), s_highest_occupancy, (unsigned long long)w[kAudioStatProducedCpu],
        (unsigned long long)w[kAudioStatProducedAudio],
        (unsigned long long)w[kAudioStatMissingFrames], (unsigned long long)w[kAudioStatPriming]);
    // Each line is flushed so the file stays current even if it is never closed.
    fflush(s_stats_out);
}

// Called every 32 samples. The millisecond test allows at most one snapshot per second of wall
// time.
void take_snapshot_when_due(void) {
    uint64_t now = audio_trace_wall_ms();
    if (now - s_last_snap_ms < kSnapIntervalMs) return;
    s_last_snap_ms = now;
    uint64_t seq = s_stats[kAudioStatSnapshots]++;
    s_snaps[seq % kAudioTraceSnapCount] =
        AudioTraceSnap{now, s_stats[kAudioStatProduced], s_stats[kAudioStatDropped],
                       s_stats[kAudioStatConsumed], current_occupancy()};
    write_stats_line(now);
}

// The beam position is sampled when the event is recorded. Each port event also enters the general
// event ring, with the frame counter as its value.
void record_port_event(uint8_t type, uint8_t port, uint8_t value) {
    int line = 0, h = 0;
    if (s_beam_probe) s_beam_probe(&line, &h);
    s_port_ring[s_port_seq++ % kAudioTracePortEventCount] =
        AudioTracePortEvent{s_stats[kAudioStatProduced],
                            snes_frame_counter,
                            (int16_t)line,
                            (uint16_t)h,
                            type,
                            port,
                            value,
                            0};
    record_event(type, port, value, snes_frame_counter);
}

// Some stats words hold doubles as raw bits; memcpy moves the bits without a pointer cast. A
// zeroed word reads back as 0.0.
double word_double(int word) {
    double value;
    memcpy(&value, &s_stats[word], sizeof(value));
    return value;
}

void set_word_double(int word, double value) {
    memcpy(&s_stats[word], &value, sizeof(value));
}

// Largest magnitude, count and sum of squares in three words.
void note_divergence(int word, double magnitude, double square) {
    // The three words hold the peak, the count and the running sum of squares, so an RMS can be
    // derived as sqrt(sum / count).
    if (magnitude > word_double(word)) set_word_double(word, magnitude);
    s_stats[word + 1]++;
    set_word_double(word + 2, word_double(word + 2) + square);
}

// Copies up to n entries of a ring of `size` whose next sequence is `next`.
template <typename T>
uint32_t copy_ring(const T *ring, uint64_t size, uint64_t next, uint64_t from, uint32_t n, T *out,
                   uint64_t *oldest_out) {
    RtlApuLock();
    // Entries older than next - size have been overwritten. For example, size 16,384 and next
    // 20,000 give oldest 3,616, so a request from 0 starts there.
    uint64_t oldest = next > size ? next - size : 0;
    if (oldest_out) *oldest_out = oldest;
    uint64_t seq = from > oldest ? from : oldest;
    uint32_t count = 0;
    // Stops at the newest entry or after n copies. A `from` at or beyond `next` copies nothing.
    for (; seq < next && count < n; seq++) out[count++] = ring[seq % size];
    RtlApuUnlock();
    return count;
}

// Writes the low `bytes` bytes of value least significant first, as WAV requires.
void put_le(uint8_t *at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) at[i] = (uint8_t)(value >> (8 * i));
}

// Fills a 44-byte PCM header: format 1, two channels, 16 bits, block align 4. For 1,000 frames the
// data size is 4,000 and the RIFF size is 4,036.
void wav_header(uint8_t header[kWavHeaderBytes], uint32_t frames) {
    memcpy(header, "RIFF", 4);
    put_le(header + 4, 36 + 4 * frames, 4);
    memcpy(header + 8, "WAVEfmt ", 8);
    put_le(header + 16, 16, 4);
    put_le(header + 20, 1, 2);
    put_le(header + 22, 2, 2);
    put_le(header + 24, kWavRate, 4);
    put_le(header + 28, kWavRate * 4, 4);
    put_le(header + 32, 4, 2);
    put_le(header + 34, 16, 2);
    memcpy(header + 36, "data", 4);
    put_le(header + 40, 4 * frames, 4);
}

} // namespace

void audio_trace_set_producer(int producer) {
    s_producer = producer;
}

void audio_trace_on_sample(int16_t left, int16_t right, bool dropped, uint32_t occupancy) {
    // The count before the increment is this sample's index. It picks the PCM slot and drives the
    // snapshot check at indices 0, 32, 64 and so on.
    uint64_t index = s_stats[kAudioStatProduced];
    int16_t *frame = s_pcm[index % kAudioTracePcmFrames];
    frame[0] = left;
    frame[1] = right;
    if (dropped)
        note_drop(left, right);
    else
        close_drop_run();
    s_stats[kAudioStatProduced]++;
    // Producer 1 adds to word 1 and producer 2 to word 2, as offsets from the produced word. Other
    // producers count only in the total.
    if (s_producer == 1 || s_producer == 2) s_stats[kAudioStatProduced + s_producer]++;
    set_occupancy(occupancy);
    if (index % kSnapCheckSamples == 0) take_snapshot_when_due();
}

void audio_trace_on_reg_write(uint8_t reg, uint8_t value) {
    s_stats[kAudioStatRegWrites]++;
    // A nonzero write to register $4C also counts as a key-on write.
    if (reg == 0x4C && value != 0) s_stats[kAudioStatKeyOnWrites]++;
    record_event(kAudioEventRegWrite, reg, value, 0);
    close_drop_run();
}

void audio_trace_on_consume(uint32_t, uint32_t consumed, uint32_t occupancy) {
    record_event(kAudioEventConsume, 0, 0, occupancy);
    s_stats[kAudioStatConsumeCalls]++;
    s_stats[kAudioStatConsumed] += consumed;
    if (consumed > s_max_consume_chunk) s_max_consume_chunk = consumed;
    set_occupancy(occupancy);
    close_drop_run();
}

void audio_trace_on_output_underflow(uint32_t, uint32_t frames) {
    s_stats[kAudioStatUnderflows]++;
    s_stats[kAudioStatMissingFrames] += frames;
}

void audio_trace_on_output_priming(uint32_t) {
    s_stats[kAudioStatPriming]++;
}

void audio_trace_on_fast_forward_discard(uint32_t discarded, uint32_t) {
    s_stats[kAudioStatFastForwardDiscarded] += discarded;
}

// PaceLast keeps only whether the latest call paced, as 0 or 1.
void audio_trace_on_pace(int paced, uint64_t credited) {
    s_stats[kAudioStatPaceCredited] += credited;
    s_stats[kAudioStatPaceCalls]++;
    s_stats[kAudioStatPaceLast] = paced != 0;
}

void audio_trace_on_guest_sync(int at_frame_boundary, uint64_t cycles) {
    s_stats[at_frame_boundary ? kAudioStatGuestSyncFrame : kAudioStatGuestSyncCatchup] += cycles;
}

void audio_trace_set_beam_probe(AudioTraceBeamProbe *probe) {
    s_beam_probe = probe;
}

void audio_trace_on_cpu_port_write(uint8_t port, uint8_t value) {
    // Only the low two bits are kept, so port 5 is treated as port 1.
    port &= 3;
    s_stats[kAudioStatCpuPortWrites]++;
    record_port_event(kAudioEventCpuPortWrite, port, value);
}

void audio_trace_on_cpu_port_apply(uint8_t port, uint8_t value) {
    port &= 3;
    // Counts an overrun when a value replaces a nonzero one that no SPC read has cleared since it
    // was applied. A zero value is never marked pending.
    if (s_applied_last[port] != 0 && s_cpu_wr_pending[port])
        s_stats[kAudioStatPortOverrun0 + port]++;
    s_applied_last[port] = value;
    s_cpu_wr_pending[port] = value != 0;
    // A newly applied value makes the SPC's next read of this port recorded, even if it sees the
    // same byte as before.
    s_spc_rd_fresh[port] = true;
    record_port_event(kAudioEventCpuPortApply, port, value);
}

void audio_trace_on_spc_port_read(uint8_t port, uint8_t value) {
    port &= 3;
    s_stats[kAudioStatSpcPortReads]++;
    // Any SPC read clears the pending write, whether or not the read is recorded.
    s_cpu_wr_pending[port] = false;
    // Repeated reads of an unchanged port are counted but not recorded, so polling loops do not
    // flood the ring. For example, 1,000 polls returning $AA make one event unless a CPU apply
    // comes in between.
    if (s_spc_rd_fresh[port] || value != s_spc_rd_last[port]) {
        s_stats[kAudioStatSpcPortReadsRecorded]++;
        record_port_event(kAudioEventSpcPortRead, port, value);
    }
    s_spc_rd_fresh[port] = false;
    s_spc_rd_last[port] = value;
}

// After the first read the rest only count: the value is the last one read
// and no longer fresh.
void audio_trace_on_spc_port_reads(uint8_t port, uint8_t value, uint32_t count) {
    // Adds count - 1 because the single call above already counted one read.
    if (count == 0) return;
    audio_trace_on_spc_port_read(port, value);
    s_stats[kAudioStatSpcPortReads] += count - 1;
}

void audio_trace_on_spc_port_write(uint8_t port, uint8_t value) {
    port &= 3;
    s_stats[kAudioStatSpcPortWrites]++;
    s_cpu_rd_fresh[port] = true;
    // Every write is counted, but only a change from this side's previous write is recorded.
    if (value != s_spc_wr_last[port]) record_port_event(kAudioEventSpcPortWrite, port, value);
    s_spc_wr_last[port] = value;
}

void audio_trace_on_cpu_port_read(uint8_t port, uint8_t value) {
    port &= 3;
    // Uses the same filter as SPC reads, armed here by SPC writes.
    if (s_cpu_rd_fresh[port] || value != s_cpu_rd_last[port]) {
        s_stats[kAudioStatCpuPortReadsRecorded]++;
        record_port_event(kAudioEventCpuPortRead, port, value);
    }
    s_cpu_rd_fresh[port] = false;
    s_cpu_rd_last[port] = value;
}

void audio_trace_on_shadow_div(double left, double right) {
    // The peak takes the larger channel magnitude, while the square is the mean of the two
    // channels' squares.
    double magnitude = fabs(left) > fabs(right) ? fabs(left) : fabs(right);
    note_divergence(kAudioStatShadowDiv, magnitude, (left * left + right * right) / 2);
}

void audio_trace_on_faithful_div(double x) {
    note_divergence(kAudioStatFaithfulDiv, fabs(x), x * x);
}

void audio_trace_on_echo_div(double x) {
    note_divergence(kAudioStatEchoDiv, fabs(x), x * x);
}

void audio_trace_on_brr_compare(uint16_t id, uint8_t a, uint8_t b, int got, int want, uint32_t c,
                                uint32_t d) {
    // Scales the difference to 16-bit full scale. For example, got 100 and want 36 give 64 / 32768
    // = 0.001953125.
    double difference = (double)(got - want) / 32768.0;
    note_divergence(kAudioStatBrrCompare, fabs(difference), difference * difference);
    // Only the first mismatch is captured. Bit 0 of word 40 is always set when capturing, so the
    // word is nonzero from then on.
    if (got == want || s_stats[kAudioStatBrrFirst]) return;
    // Word 40 holds id in bits 16-31, a in 32-39 and b in 40-47. Word 41 holds got low and want
    // high as 32-bit two's complement. Word 42 holds c low and d high.
    s_stats[kAudioStatBrrFirst] = 1 | (uint64_t)id << 16 | (uint64_t)a << 32 | (uint64_t)b << 40;
    s_stats[kAudioStatBrrFirst + 1] = (uint32_t)got | (uint64_t)(uint32_t)want << 32;
    s_stats[kAudioStatBrrFirst + 2] = c | (uint64_t)d << 32;
}

uint64_t audio_trace_wall_ms(void) {
    return audio_trace_wall_ns() / 1000000u;
}

uint64_t audio_trace_wall_ns(void) {
    return quarnel_host_now_ns(); // the steady clock, counted from system start
}

uint32_t audio_trace_consume_quantum(void) {
    // Returns s_max_consume_chunk, but never less than kMinConsumeQuantum.
    return s_max_consume_chunk > kMinConsumeQuantum ? s_max_consume_chunk : kMinConsumeQuantum;
}

void audio_trace_sample_clocks(uint64_t *produced, uint64_t *consumed) {
    if (produced) *produced = s_stats[kAudioStatProduced];
    if (consumed) *consumed = s_stats[kAudioStatConsumed];
}

// Copies all 46 words under the lock so the caller gets one consistent set.
void audio_trace_get_stats(uint64_t out[kAudioTraceStatWords]) {
    RtlApuLock();
    memcpy(out, s_stats, sizeof(s_stats));
    RtlApuUnlock();
}

uint32_t audio_trace_copy_events(uint64_t from, uint32_t n, AudioTraceEvent *out,
                                 uint64_t *oldest) {
    return copy_ring(s_events, kAudioTraceEventCount, s_stats[kAudioStatEvents], from, n, out,
                     oldest);
}

uint32_t audio_trace_copy_port_events(uint64_t from, uint32_t n, AudioTracePortEvent *out,
                                      uint64_t *oldest, uint64_t *next) {
    RtlApuLock();
    // `next` is read under the same lock as the copy, so it matches the entries returned.
    if (next) *next = s_port_seq;
    uint32_t count =
        copy_ring(s_port_ring, kAudioTracePortEventCount, s_port_seq, from, n, out, oldest);
    RtlApuUnlock();
    return count;
}

uint32_t audio_trace_copy_snaps(uint64_t from, uint32_t n, AudioTraceSnap *out, uint64_t *oldest) {
    return copy_ring(s_snaps, kAudioTraceSnapCount, s_stats[kAudioStatSnapshots], from, n, out,
                     oldest);
}

uint32_t audio_trace_dump_wav(const char *path, int64_t from, uint64_t max_samples,
                              uint64_t *first_out, uint64_t *count_out) {
    if (first_out) *first_out = 0;
    if (count_out) *count_out = 0;
    // Both outputs were zeroed first, so every failure leaves them at 0.
    if (!path || !*path) return 0xFFFFFFFFu;
    // Zero or an oversized maximum is clamped to the ring size, which also bounds the buffer.
    uint64_t limit = max_samples == 0 || max_samples > kAudioTracePcmFrames
                         ? (uint64_t)kAudioTracePcmFrames
                         : max_samples;
    // Frames are first copied into a private buffer, so the lock is held only for the copy and not
    // during file writes.
    int16_t *frames = (int16_t *)malloc(limit * 2 * sizeof(int16_t));
    if (!frames) {
        fprintf(stderr, "audio_trace_dump_wav: out of memory for %llu samples\n",
                (unsigned long long)limit);
        return 0xFFFFFFFFu;
    }
    RtlApuLock();
    uint64_t produced = s_stats[kAudioStatProduced];
    // Starts at the oldest frame still held; for example, produced 70,000 gives first 4,464.
    uint64_t first = produced > kAudioTracePcmFrames ? produced - kAudioTracePcmFrames : 0;
    // A later `from` moves the start forward but never past produced, so a `from` beyond produced
    // gives an empty file. A negative or older `from` keeps the oldest frame.
    if (from >= 0 && (uint64_t)from > first) first = (uint64_t)from < produced ? from : produced;
    uint64_t count = produced - first < limit ? produced - first : limit;
    for (uint64_t i = 0; i < count; i++)
        memcpy(&frames[2 * i], s_pcm[(first + i) % kAudioTracePcmFrames], 2 * sizeof(int16_t));
    RtlApuUnlock();

    FILE *file = fopen(path, "wb");
    if (!file) {
        fprintf(stderr, "audio_trace_dump_wav: cannot open %s\n", path);
        free(frames);
        return 0xFFFFFFFFu;
    }
    uint8_t header[kWavHeaderBytes];
    // count is at most 65,536, so the cast and 4 × count fit in 32 bits.
    wav_header(header, (uint32_t)count);
    bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header);
    for (uint64_t i = 0; ok && i < count; i++) {
        uint8_t bytes[4];
        // Samples are written as little-endian 16-bit two's complement whatever the host byte
        // order.
        put_le(bytes, (uint16_t)frames[2 * i], 2);
        put_le(bytes + 2, (uint16_t)frames[2 * i + 1], 2);
        ok = fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
    }
    // fclose runs even after a failed write so the handle is released, and its own failure also
    // fails the dump.
    ok = fclose(file) == 0 && ok;
    free(frames);
    if (!ok) {
        fprintf(stderr, "audio_trace_dump_wav: write failed for %s\n", path);
        remove(path);
        return 0xFFFFFFFFu;
    }
    if (first_out) *first_out = first;
    if (count_out) *count_out = count;
    return 0;
}
