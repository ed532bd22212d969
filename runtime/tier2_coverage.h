// Coverage discovery records: the per-frame upkeep, the reset at machine
// bring-up and the manifest writer.
//
// This is the least form of the discovery records: with capture never on
// there is nothing to keep, reset or write; the records come with the full
// module.
#pragma once

#include <stdint.h>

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

// Finds or makes the record of (site, target, M/X/E code, kind); mode -1 also
// counts a pending hit. The record's index, or -1 while capture is off.
int tier2_discover(uint32_t site, uint32_t target, uint8_t mxe, uint8_t kind, int mode);
// Counts an outcome on the record of (site, target, M/X/E code, kind).
void tier2_record(uint32_t site, uint32_t target, uint8_t mxe, uint8_t kind, int outcome);

void Tier2CoverageTick(void);
void Tier2CoverageReset(void);
void Tier2CoverageWriteDefaultManifest(const char *title);
