// Coverage discovery records, journal rows, upkeep and the manifest: see
// tier2_coverage.h.
//
// Records live in a table grown from 256 by doubling (at most 65,536) and are
// found through a fixed 131,072-slot lookup holding index + 1, probed
// linearly from a hash of the key; the lookup is never more than half full,
// so a probe always ends.
#include "runtime/tier2_coverage.h"

#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/interp_tier.h"
#include "runtime/ram_routines.h"
#include "runtime/tier2_capture.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

// kLookupSlots must stay a power of two, since slots are masked with kLookupSlots - 1, and
// kMostRecords must stay at most half of it. kPendingMark is bit 0 of a record's journaled mask;
// outcome marks use bits 1 to 4.
enum {
    kLookupSlots = 131072,
    kFirstCapacity = 256,
    kMostRecords = 65536,
    kPendingMode = -1,
    kPendingMark = 1,
};
// Tick's test is strict, so a manifest written at second 100 is followed by the next one at 105.
constexpr time_t kManifestPeriodSeconds = 4;

// Grown by realloc, so a record pointer goes stale whenever a record is made; the code here takes
// the address again by index after each call that may add one.
Tier2Discovery *g_tier2_cov;
uint32_t g_tier2_cov_count;
uint32_t g_tier2_cov_capacity;
uint32_t *g_tier2_lookup;
// Counts records that could not be made: a full table, a failed realloc or a failed lookup
// allocation.
uint64_t g_tier2_cov_overflow;
uint64_t g_tier2_journal_failures;

bool s_flushed_once;
time_t s_last_flush;
bool s_manifest_timed;
time_t s_last_manifest;

// The order must match the kTier2Kind values; row_of names any kind above 4 "unknown".
const char *const kKindNames[] = {"indirect_dispatch", "indirect_goto", "bank_miss", "call_gap",
                                  "goto_gap"};
// Indexed by M * 2 + X, so mxe 2 gives "M1X0".
const char *const kEntryMx[] = {"M0X0", "M0X1", "M1X0", "M1X1"};

// With site 0x8000 and the other fields 0 the slot is 0x8000; target 1 XORs in 0xFFFF79B1, giving
// 0x1F9B1 after the 17-bit mask.
uint32_t lookup_slot(uint32_t site, uint32_t target, uint8_t mxe, uint8_t kind) {
    return (site ^ kind ^ ((uint32_t)mxe << 8) ^ (target * (uint32_t)-34383)) & (kLookupSlots - 1);
}

// Capacity runs 256, 512, ... 65,536; growth comes only when count equals capacity, so the count
// test refuses once 65,536 records exist. A failed realloc keeps the old table and capacity.
bool grow_table(void) {
    if (g_tier2_cov_count >= kMostRecords) return false;
    uint32_t capacity = g_tier2_cov_capacity ? g_tier2_cov_capacity * 2 : (uint32_t)kFirstCapacity;
    void *grown = realloc(g_tier2_cov, sizeof(Tier2Discovery) * capacity);
    if (!grown) return false;
    g_tier2_cov = (Tier2Discovery *)grown;
    g_tier2_cov_capacity = capacity;
    return true;
}

// `slot` must be the empty slot the probe stopped on. Zeroing starts all counters and the
// journaled mask clear. Returns -1, with an overflow counted, when the table cannot grow.
int make_record(uint32_t slot, uint32_t site, uint32_t target, uint8_t mxe, uint8_t kind) {
    if (g_tier2_cov_count == g_tier2_cov_capacity && !grow_table()) {
        g_tier2_cov_overflow++;
        return -1;
    }
    int index = (int)g_tier2_cov_count++;
    Tier2Discovery *record = &g_tier2_cov[index];
    memset(record, 0, sizeof(*record));
    record->site = site;
    record->target = target;
    record->mxe = mxe;
    record->kind = kind;
    record->fallback_reason = tier2_capture_entry_reason(target, mxe);
    record->first_frame = record->last_frame = (int32_t)snes_frame_counter;
    g_tier2_lookup[slot] = (uint32_t)index + 1;
    return index;
}

// Writes the record's row the first time `mark` is seen on it.
void journal_first(Tier2Discovery *record, int index, uint32_t mark) {
    // The mark is set before writing, so a failed write is not tried again for that mark.
    if (record->journaled & mark) return;
    record->journaled |= mark;
    tier2_journal_row(index);
}

// mxe >> 2 & 1 is the E bit: mxe 5 gives "M0X1" with E 1.
Tier2Row row_of(const Tier2Discovery *record) {
    const char *kind = record->kind < 5 ? kKindNames[record->kind] : "unknown";
    return {record->site,
            record->target,
            kEntryMx[record->mxe & 3],
            record->mxe >> 2 & 1,
            kind,
            record->fallback_reason,
            record->observed,
            record->completed,
            record->yielded,
            record->pending,
            record->bail,
            record->sequence,
            record->first_frame,
            record->last_frame};
}

// `first` precedes row 0 and `between` each later row; stops at the first failed write, and an
// empty table writes nothing and succeeds.
bool write_discoveries(FILE *file, const char *first, const char *between) {
    for (uint32_t i = 0; i < g_tier2_cov_count; i++) {
        Tier2Row row = row_of(&g_tier2_cov[i]);
        if (fputs(i ? between : first, file) < 0 || tier2_capture_write_row(file, &row) < 0)
            return false;
    }
    return true;
}

uint64_t journal_failures(void) {
    return g_tier2_journal_failures + (uint64_t)tier2_capture_journal_failed();
}

// Publish callback; the context pointer is unused. The && chain stops at the first failing part,
// so "checkpoint_complete" is written only after every section succeeded.
bool write_manifest_body(FILE *file, void *) {
    return fprintf(file,
                   "\"total_tier_hits\": %u, \"distinct_sites\": %u, \"overflowed_tuples\": %llu, "
                   "\"journal_write_failures\": %llu, \"discoveries\": [",
                   interp_tier_hit_count(), g_tier2_cov_count,
                   (unsigned long long)g_tier2_cov_overflow,
                   (unsigned long long)journal_failures()) >= 0 &&
           write_discoveries(file, "\n  ", ",\n  ") && fputs("], ", file) >= 0 &&
           ram_routine_write_section(file) && tier2_capture_write_costs(file) >= 0 &&
           fputs(" \"checkpoint_complete\": true}\n", file) >= 0;
}

// Any non-empty value but "0" turns it on, so "false" or "00" turn it on too.
bool verbose(void) {
    const char *value = getenv("QUARNEL_TIER2_VERBOSE");
    return value && value[0] && strcmp(value, "0") != 0;
}

// The manifest of the capture in progress, with the verbose line.
void write_periodic_manifest(void) {
    if (!tier2_capture_has_identity()) return;
    Tier2CoverageWriteDefaultManifest(rtl_game_title());
    if (verbose())
        fprintf(stderr, "[tier2] per-run coverage manifest: %s\n",
                tier2_capture_manifest_path(rtl_game_title()));
}

} // namespace

int tier2_discover(uint32_t site, uint32_t target, uint8_t mxe, uint8_t kind, int mode) {
    if (!g_tier2_capture_active) return -1;
    // Made on first use; a failed calloc counts an overflow, and later calls try again.
    if (!g_tier2_lookup) g_tier2_lookup = (uint32_t *)calloc(kLookupSlots, sizeof(uint32_t));
    if (!g_tier2_lookup) {
        g_tier2_cov_overflow++;
        return -1;
    }
    uint32_t slot = lookup_slot(site, target, mxe, kind);
    int index = -1;
    // Wraps through the mask until it reaches an empty slot or a record with all four fields
    // equal.
    for (;; slot = (slot + 1) & (kLookupSlots - 1)) {
        uint32_t held = g_tier2_lookup[slot];
        if (!held) break;
        const Tier2Discovery *record = &g_tier2_cov[held - 1];
        if (record->site == site && record->target == target && record->mxe == mxe &&
            record->kind == kind) {
            index = (int)held - 1;
            break;
        }
    }
    // After a miss `slot` is the empty slot where the probe stopped, which is where the new entry
    // goes.
    if (index < 0) index = make_record(slot, site, target, mxe, kind);
    // Any mode but -1 only finds or makes the record.
    if (index < 0 || mode != kPendingMode) return index;
    Tier2Discovery *record = &g_tier2_cov[index];
    record->pending++;
    record->sequence = tier2_capture_next_sequence();
    journal_first(record, index, kPendingMark);
    return index;
}

void tier2_record(uint32_t site, uint32_t target, uint8_t mxe, uint8_t kind, int outcome) {
    int index = tier2_discover(site, target, mxe, kind, 0);
    if (index < 0) return;
    Tier2Discovery *record = &g_tier2_cov[index];
    // Observed leaves pending alone; any other outcome retires one pending hit, never below 0, and
    // a value outside the four outcomes counts as a bail.
    if (outcome == kTier2OutcomeObserved) {
        record->observed++;
    } else {
        if (record->pending > 0) record->pending--;
        if (outcome == kTier2OutcomeYielded)
            record->yielded++;
        else if (outcome == kTier2OutcomeCompleted)
            record->completed++;
        else
            record->bail++;
    }
    record->sequence = tier2_capture_next_sequence();
    record->last_frame = (int32_t)snes_frame_counter;
    // Every outcome, observed included, notes the target.
    ram_routine_note(target, site, mxe);
    journal_first(record, index, 1u << (outcome + 1));
}

int tier2_journal_row(int index) {
    const Tier2Discovery *record = tier2_discovery_at(index);
    // An out-of-range index gives 0 with no failure counted.
    if (!record) return 0;
    FILE *journal = tier2_capture_journal(rtl_game_title());
    if (!journal) {
        g_tier2_journal_failures++;
        return 0;
    }
    Tier2Row row = row_of(record);
    if (tier2_capture_write_journal_line(journal, rtl_game_title(), &row) == 0) return 0;
    g_tier2_journal_failures++;
    // EOF only when the stream's error flag is set; a failed line is counted either way.
    return ferror(journal) ? EOF : 0;
}

const Tier2Discovery *tier2_discovery_at(int index) {
    if (index < 0 || (uint32_t)index >= g_tier2_cov_count) return nullptr;
    return &g_tier2_cov[index];
}

void interp_tier2_stats(uint32_t *records, uint64_t *completed, uint64_t *bail) {
    uint64_t completed_sum = 0, bail_sum = 0;
    for (uint32_t i = 0; i < g_tier2_cov_count; i++) {
        completed_sum += g_tier2_cov[i].completed;
        bail_sum += g_tier2_cov[i].bail;
    }
    if (records) *records = g_tier2_cov_count;
    if (completed) *completed = completed_sum;
    if (bail) *bail = bail_sum;
}

void Tier2CoverageTick(void) {
    if (!g_tier2_capture_active) return;
    time_t now = time(nullptr);
    // Flushes when the wall-clock second differs from the last flush's, so at most once per
    // second.
    if (!s_flushed_once || now != s_last_flush) {
        tier2_capture_flush();
        s_flushed_once = true;
        s_last_flush = now;
    }
    if (!s_manifest_timed) {
        s_manifest_timed = true;
        s_last_manifest = now;
    } else if (now - s_last_manifest > kManifestPeriodSeconds) {
        write_periodic_manifest();
        s_last_manifest = now;
    }
}

void Tier2CoverageReset(void) {
    // The final manifest goes out before the tables are freed, since it reads them.
    if (tier2_capture_has_identity() && g_tier2_capture_active) write_periodic_manifest();
    free(g_tier2_cov);
    free(g_tier2_lookup);
    g_tier2_cov = nullptr;
    g_tier2_lookup = nullptr;
    g_tier2_cov_count = 0;
    g_tier2_cov_capacity = 0;
    g_tier2_journal_failures = 0;
    g_tier2_cov_overflow = 0;
    // The next capture counts hits and RAM routines from zero; the Tick timers are kept.
    ram_routine_clear_all();
    interp_tier_reset_hit_count();
}

void Tier2CoverageWriteManifest(const char *path, const char *title) {
    if (!g_tier2_capture_active || !path || !path[0]) return;
    tier2_capture_publish_manifest(path, title, write_manifest_body, nullptr);
    // The journal is flushed after each manifest attempt.
    tier2_capture_flush();
}

void Tier2CoverageWriteDefaultManifest(const char *title) {
    if (!g_tier2_capture_active || !tier2_capture_has_identity()) return;
    Tier2CoverageWriteManifest(tier2_capture_manifest_path(title), title);
}

// Writes even while capture is off and reports no write errors.
void Tier2CoverageDumpJson(FILE *file) {
    fprintf(file,
            "  \"tier2_coverage\": {\n    \"total_tier_hits\": %u,\n    \"distinct_sites\": %u,\n"
            "    \"overflowed_tuples\": %llu,\n    \"journal_write_failures\": %llu,\n"
            "    \"discoveries\": [\n",
            interp_tier_hit_count(), g_tier2_cov_count, (unsigned long long)g_tier2_cov_overflow,
            (unsigned long long)journal_failures());
    write_discoveries(file, "      ", ",\n      ");
    // With rows, a newline ends the last one; with none, the bracket follows the opening line.
    fputs(g_tier2_cov_count ? "\n    ]\n  },\n" : "    ]\n  },\n", file);
}
