// Coverage discovery records: the per-frame upkeep, the reset at machine
// bring-up and the manifest writer.
//
// This is the least form of the discovery records: with capture never on
// there is nothing to keep, reset or write; the records come with the full
// module.
#pragma once

void Tier2CoverageTick(void);
void Tier2CoverageReset(void);
void Tier2CoverageWriteDefaultManifest(const char *title);
