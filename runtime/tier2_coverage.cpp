// Least form of the coverage discovery records: nothing is recorded.
#include "runtime/tier2_coverage.h"

void Tier2CoverageTick(void) {}
void Tier2CoverageReset(void) {}
void Tier2CoverageWriteDefaultManifest(const char *) {}

int tier2_discover(uint32_t, uint32_t, uint8_t, uint8_t, int) {
    return -1;
}

void tier2_record(uint32_t, uint32_t, uint8_t, uint8_t, int) {}
