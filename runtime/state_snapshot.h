// Snapshots of the machine: the state generation counter, which tells the
// host that a state was loaded or the machine was reset, and the slot
// command the host's Load and Save commands and the test script call.
//
// This is the least form of the snapshot module: the counter, and a slot
// command that names the slot file and reports failure (nothing is saved or
// loaded, as for a slot file that cannot be opened); the snapshot stream
// comes with the full module.
#pragma once

#include <stdint.h>

uint64_t RtlStateGeneration(void);
// Advanced by every successful snapshot load and every machine reset.
void rtl_state_generation_advance(void);

// Command 1 saves slot `slot`, any other value loads it. Prints
// "*** Saving slot N: PATH" (or Loading) on standard output and leaves the
// breadcrumb "savestate save: PATH"; returns 1 on success, 0 on failure
// (always 0 in this form).
int RtlSaveLoad(int command, int slot);
// The slot file's path under "saves" (the game's save_prefix, else its id,
// else "save"); returns the characters the full path needs.
int RtlSaveSlotPath(int slot, char *buffer, int size);
