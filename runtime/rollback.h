// Rollback residue: the runtime state outside a snapshot's machine section
// and game block ("RBRS", 18,568 bytes) that re-running frames from a saved
// point needs, captured from and applied to the live machine.
//
// This is the least form that the save-state stream's execution-state
// functions need until rollback exists: capture fills the block with zeros
// and apply changes nothing.
#pragma once

#include <stdint.h>

enum {
    kRtlRbResidueBytes = 18568,   // version 7
    kRtlRbResidueV6Bytes = 18536, // version 6: without the frame-timeline words
    kRtlRbResidueCpuOffset = 8,   // the whole CpuState record
    kRtlRbResidueTimelineOffset = 18536,
    kRtlRbResidueTimelineBytes = 32,
};

// Zeroes kRtlRbResidueBytes bytes at `residue` and fills the block from the
// live state.
void rtl_rb_residue_capture(uint8_t *residue);
// Restores the live state from the block.
void rtl_rb_residue_apply(const uint8_t *residue);
