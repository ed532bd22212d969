// The interpreter's profiling counters: instruction and cycle totals, the same
// per 256-byte page of the guest address space, an optional sampler of the
// program counter (QUARNEL_PHASE_MS) and an optional timer per opcode
// (QUARNEL_INTERP_OPCODE_HIST), plus the host's nanosecond clock. The step
// updates the totals in place; each switch is read once and then costs one
// test per step. The per-opcode nanosecond sums are 64-bit so that they do not
// wrap after a few seconds of timed execution.
#include "runtime/interp816.h"

#include "runtime/interp816_internal.h"

#include <algorithm>
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Keeps the interpreter's profiling state and the host nanosecond clock. The step adds to the
// instruction and cycle totals and the per-page arrays directly. It also calls the PC sampler and
// the opcode timer, which each read their environment switch once and then cost one test per call.
// The dump functions print the top PC buckets and the top opcodes by total time to stderr, then
// clear only their own counters; the totals and page arrays are never cleared here.
enum {
    kPcBucketCount = 4096,
    kPcSampleEvery = 8,
    kPcDumpRows = 16,
    kOpcodeTimerEvery = 64,
    kOpcodeDumpRows = 24,
};

uint64_t s_interp816_opcodes_run;
uint64_t s_interp816_insns;
uint64_t s_interp816_cycles;
uint64_t s_interp_page_insns[kInterp816PageCount];
uint64_t s_interp_page_cycles[kInterp816PageCount];
int s_phase_ms = -1;
int s_oh_on = -1;

static uint32_t s_pc_buckets[kPcBucketCount];
static uint32_t s_pc24[kPcBucketCount];
static uint32_t s_pc_bucket_total;
static uint32_t s_pc_sample_skip;
static uint32_t s_oh_count[256];
static uint64_t s_oh_tot[256];
static uint32_t s_oh_sample;

// ---------------------------------------------------------------------------
// Host clock

typedef std::chrono::steady_clock HostClock;

// The steady clock's epoch is unspecified, so only differences between two readings mean anything.
uint64_t quarnel_host_now_ns(void) {
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
               HostClock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------
// Totals

uint64_t interp816_insns_total(void) {
    return s_interp816_insns;
}
uint64_t interp816_cycles_total(void) {
    return s_interp816_cycles;
}

uint64_t interp816_page_insns(uint32_t page) {
    // A page past the table yields 0 instead of reading beyond the array.
    return page < kInterp816PageCount ? s_interp_page_insns[page] : 0;
}

uint64_t interp816_page_cycles(uint32_t page) {
    return page < kInterp816PageCount ? s_interp_page_cycles[page] : 0;
}

uint32_t interp816_page_count(void) {
    return kInterp816PageCount;
}

// ---------------------------------------------------------------------------
// PC sampler

void interp816_profile_offer_pc(uint32_t pc24) {
    // Runs the lookup only while the flag is still -1; any value of the variable, even empty,
    // turns sampling on.
    if (s_phase_ms < 0) s_phase_ms = getenv("QUARNEL_PHASE_MS") != nullptr;
    if (!s_phase_ms) return;
    // Calls one to seven return early, and the eighth resets the counter and samples.
    if (++s_pc_sample_skip < kPcSampleEvery) return;
    s_pc_sample_skip = 0;
    // The product wraps at 32 bits, and shifting right by 20 keeps its top 12 bits, a bucket from
    // 0 to 4095. Colliding PCs share a count, and the bucket shows the last one stored.
    uint32_t bucket = (uint32_t)(pc24 * 0x9E3779B1u) >> 20;
    s_pc_buckets[bucket]++;
    s_pc24[bucket] = pc24;
    s_pc_bucket_total++;
}

void interp816_perf_dump(void) {
    static uint16_t order[kPcBucketCount];
    for (int i = 0; i < kPcBucketCount; i++) order[i] = (uint16_t)i;
    // The stable sort puts the highest counts first and keeps equal counts in bucket order.
    std::stable_sort(order, order + kPcBucketCount,
                     [](uint16_t a, uint16_t b) { return s_pc_buckets[a] > s_pc_buckets[b]; });
    fprintf(stderr, "[phase] top interp PCs (sampled %u):\n", s_pc_bucket_total);
    for (int row = 0; row < kPcDumpRows; row++) {
        uint32_t count = s_pc_buckets[order[row]];
        if (count == 0) break;
        // A row is printed only when its count is nonzero, so the total is at least 1 here.
        fprintf(stderr, "  $%06X  %u (%.1f%%)\n", s_pc24[order[row]], count,
                count * 100.0 / s_pc_bucket_total);
    }
    memset(s_pc_buckets, 0, sizeof(s_pc_buckets));
    memset(s_pc24, 0, sizeof(s_pc24));
    s_pc_bucket_total = 0;
}

// ---------------------------------------------------------------------------
// Opcode timer

bool interp816_profile_timer_due(void) {
    if (s_oh_on < 0) {
        const char *value = getenv("QUARNEL_INTERP_OPCODE_HIST");
        // "1" turns the timer on, while "0", "0x" or an empty value leave it off.
        s_oh_on = value && value[0] && value[0] != '0';
    }
    if (!s_oh_on) return false;
    // The post-increment makes the very first call due, then every 64th one after it.
    return (s_oh_sample++ % kOpcodeTimerEvery) == 0;
}

void interp816_profile_record_opcode_time(uint8_t opcode, uint64_t nanoseconds) {
    s_oh_count[opcode]++;
    // Each sample is clamped to UINT32_MAX nanoseconds, about 4.3 seconds, so one stalled sample
    // cannot swamp the sums.
    s_oh_tot[opcode] += std::min<uint64_t>(nanoseconds, UINT32_MAX);
}

void interp816_opcode_hist_dump(void) {
    uint64_t samples = 0;
    uint64_t total_ns = 0;
    for (int op = 0; op < 256; op++) {
        samples += s_oh_count[op];
        total_ns += s_oh_tot[op];
    }
    uint8_t order[256];
    for (int op = 0; op < 256; op++) order[op] = (uint8_t)op;
    std::stable_sort(order, order + 256,
                     [](uint8_t a, uint8_t b) { return s_oh_tot[a] > s_oh_tot[b]; });
    fprintf(stderr, "[opcode_hist] samples=%llu totalhost_ns=%llu\n", (unsigned long long)samples,
            (unsigned long long)total_ns);
    for (int row = 0; row < kOpcodeDumpRows; row++) {
        uint8_t op = order[row];
        uint32_t count = s_oh_count[op];
        if (count == 0) break;
        uint64_t ns = s_oh_tot[op];
        fprintf(stderr, "  op=%02X cnt=%u tot_ns=%llu avg=%llu (%.1f%%)\n", op, count,
                (unsigned long long)ns, (unsigned long long)(ns / count),
                total_ns ? ns * 100.0 / total_ns : 0.0);
    }
    // Only the opcode tables are cleared, and the sampling phase in s_oh_sample carries on.
    memset(s_oh_count, 0, sizeof(s_oh_count));
    memset(s_oh_tot, 0, sizeof(s_oh_tot));
}
