// Snapshots of the machine: the state generation counter, which tells the
// host that a state was loaded or the machine was reset.
//
// This is the least form of the snapshot module: the counter; saving and
// loading come with the full module.
#pragma once

#include <stdint.h>

uint64_t RtlStateGeneration(void);
// Advanced by every successful snapshot load and every machine reset.
void rtl_state_generation_advance(void);
