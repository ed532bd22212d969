// Coverage discovery records: one record per distinct (site, target, M/X/E,
// kind) where interpreted code took over from, or stood in for, recompiled
// code, with counters of what happened there; the routines the game runs from
// work RAM with their bytes; the journal rows, the per-frame upkeep and the
// manifest. The switch, the identity and the file formats are tier2_capture's.
//
// The run loop feeds call_gap and goto_gap observations, the tier entries
// pending hits and outcomes. A journal row is written only the first time each
// mark (pending, bail, completed, observed, yielded) is seen on a record, so
// the journal grows with distinct events, not with hits. The tables hold at
// most 65,536 records and 64 RAM routines; more are counted as overflow.
// Emulation thread only; the tables are not part of save states.
#pragma once

#include <stdint.h>
#include <stdio.h>

// Discovery kinds and outcomes of the records.
enum {
    kTier2KindIndirectDispatch = 0,
    kTier2KindIndirectGoto = 1,
    kTier2KindBankMiss = 2,
    kTier2KindCallGap = 3,
    kTier2KindGotoGap = 4,
};
enum {
    kTier2OutcomeBail = 0,
    kTier2OutcomeCompleted = 1,
    kTier2OutcomeObserved = 2,
    kTier2OutcomeYielded = 3,
};

// One discovery record.
struct Tier2Discovery {
    uint32_t site, target;
    uint8_t mxe; // E * 4 + M * 2 + X
    uint8_t kind;
    uint64_t completed, observed, yielded, pending;
    uint64_t sequence;  // capture sequence number of the last change
    uint32_t journaled; // bit 0 pending row, 1 bail, 2 completed, 3 observed, 4 yielded
    const char *fallback_reason;
    uint64_t bail;
    int32_t first_frame, last_frame;
};

// Finds or makes the record of (site, target, M/X/E code, kind); mode -1 also
// counts a pending hit (and writes its first journal row). The record's
// index, or -1 while capture is off or when the record cannot be made.
int tier2_discover(uint32_t site, uint32_t target, uint8_t mxe, uint8_t kind, int mode);
// Counts an outcome on the record of (site, target, M/X/E code, kind) and
// notes the target as a possible RAM routine.
void tier2_record(uint32_t site, uint32_t target, uint8_t mxe, uint8_t kind, int outcome);
// Writes the journal row of record `index`: 0 when written, else the file
// error (0 when no journal is available); each failure is counted.
int tier2_journal_row(int index);
// The record at `index` (null outside the table).
const Tier2Discovery *tier2_discovery_at(int index);
// Records, sum of completed hits, sum of bail hits; null outs are skipped.
void interp_tier2_stats(uint32_t *records, uint64_t *completed, uint64_t *bail);

// Per-frame upkeep while capture is on: the journal flushed once per
// wall-clock second, the manifest rewritten when more than 4 seconds have
// passed since the last one.
void Tier2CoverageTick(void);
// Writes the final manifest of the capture in progress (when on and with an
// identity), then empties every table and counter.
void Tier2CoverageReset(void);
// Writes a manifest at `path`; nothing while capture is off or for a null or
// empty path. A failure keeps the previous manifest.
void Tier2CoverageWriteManifest(const char *path, const char *title);
// The manifest at the prepared path, when capture is on and has an identity.
void Tier2CoverageWriteDefaultManifest(const char *title);
// The "tier2_coverage" fragment of a report file.
void Tier2CoverageDumpJson(FILE *file);
