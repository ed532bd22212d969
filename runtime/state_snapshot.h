// Snapshots of the whole machine: the save-state format, its save and load
// entry points for files and memory, the slot command and the state
// generation counter that tells the host a state was loaded.
//
// A snapshot (little-endian) is the bytes "SLTR", the version (10 when
// written, 6-10 read), the machine section (console/snes_saveload.h) at that
// version and then the game's block (its save_extension; read by its
// load_extension when bytes remain). When the registered game names a
// snapshot identity, the snapshot travels inside a guard: "RSGUARD" and the
// byte 1, the payload length (8 bytes), the identity NUL-padded to 32 bytes,
// the payload, and the CRC-32 of everything before the CRC (52 bytes more
// than the payload).
//
// A load that fails changes nothing: the live machine is first saved into
// memory and put back when the stream fails part-way (no memory for that
// copy refuses the load before anything is touched). Files are replaced
// through ".<name>.tmp-XXXXXX" beside it, flushed to the disk and renamed, so a crash during a
// save keeps the previous file.
//
// Saves and loads run on the emulation thread and hold RtlApuLock while the
// machine is streamed. Messages go to standard output.
#pragma once

#include "runtime/save_paths.h" // the slot names of RtlSaveLoad

#include <stddef.h>
#include <stdint.h>

struct RtlStateStream;

enum {
    kRtlSnapshotVersion = 10,
    kRtlSnapshotOldestVersion = 6,
    kRtlSnapshotHeaderBytes = 8,
    kRtlGuardHeaderBytes = 48,
    kRtlGuardOverheadBytes = 52,
    kRtlGuardIdentityBytes = 32,
    kRtlExecStateBytes = 18568,   // a residue of version 7
    kRtlExecStateV6Bytes = 18536, // version 6, which keeps the live frame timeline
    kRtlSaveLoadSave = 1,         // RtlSaveLoad's command that saves; any other loads
};

uint64_t RtlStateGeneration(void);
// Advanced by every successful snapshot load and every machine reset.
void rtl_state_generation_advance(void);

// Bytes of the header and the machine section at version 10 (0 on failure);
// stores 10 in `version_out` when given.
size_t RtlSnapshotGuestSize(int *version_out);
// Bytes written, or the bytes needed when `buffer` is null; 0 on failure or
// refusal (a buffer too small reports no partial size).
size_t RtlSaveSnapshotToMemory(void *buffer, size_t capacity);
// 1 on success, 0 on failure or refusal.
int RtlSaveSnapshot(const char *path);
int RtlLoadSnapshotFromMemory(const void *buffer, size_t length);
int RtlLoadSnapshot(const char *path);
// Saves (command 1) or loads (any other command) the slot's file under the
// save root, after printing "*** Saving slot N: PATH" or "*** Loading ...";
// a load of a slot whose file does not exist prints "*** Slot N+1 is empty:
// PATH does not exist; nothing was loaded" instead (slots named from 1, as
// the save-state browser names them) and gives 0.
int RtlSaveLoad(int command, int slot);

// The identity guard.
bool snes_snapshot_guard_identity_valid(const char *identity);
// Completes the guard around a payload already at buffer + 48: returns the
// total length (payload + 52), or that length alone for a null buffer; 0 for
// an invalid identity, an overflow or a capacity too small.
size_t snes_snapshot_guard_finish(uint8_t *buffer, size_t capacity, size_t payload_length,
                                  const char *identity);
// Finds the payload of a guarded buffer for `identity`; an unguarded buffer
// is its own payload only when no identity is given. 1 or 0.
int snes_snapshot_guard_open(const uint8_t *buffer, size_t length, const char *identity,
                             const uint8_t **payload_out, size_t *payload_length_out);

// Execution state for rollback: the 32-bit length 18,568, the rollback
// residue (its work-RAM pointer zeroed) and the Cx4's clock. Loading accepts
// 18,536 (version 6) or 18,568 (version 7) bytes into a holding area and
// returns whether it is valid; applying hands a valid one to the residue
// and clears it.
void RtlSaveExecutionState(RtlStateStream *stream);
bool RtlLoadExecutionState(RtlStateStream *stream);
void RtlApplyExecutionState(void);

// Puts the state generation counter back to a value read before a load that
// is not a new state for the host (a rollback).
void rtl_state_generation_put_back(uint64_t generation);
