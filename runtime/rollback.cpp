// Least form of the rollback residue: capture zeroes the block, apply does
// nothing (see rollback.h).
#include "runtime/rollback.h"

#include <string.h>

void rtl_rb_residue_capture(uint8_t *residue) {
    memset(residue, 0, kRtlRbResidueBytes);
}

void rtl_rb_residue_apply(const uint8_t *) {}
