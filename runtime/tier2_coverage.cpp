// Least form of the coverage discovery records: nothing is recorded.
#include "runtime/tier2_coverage.h"

void Tier2CoverageTick(void) {}
void Tier2CoverageReset(void) {}
void Tier2CoverageWriteDefaultManifest(const char *) {}
