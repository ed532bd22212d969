// Guarded byte patches: a short run of bytes in memory (1 to 256) is
// changed only while it holds exactly what the patch expects, and put back
// only while it still holds the patch. A registry of up to 64 patches lets
// all of them be taken out at once (around a save state, or a check of
// pristine memory) and put back afterwards.
//
// Every operation returns a status and keeps it in the record as the last
// status; mismatches are counted, never repaired silently: revert, revert
// all and suspend write the expected bytes back even over a mismatching
// target, apply and resume never write over one.
//
// The caller owns the records and the memory they point at; nothing here
// allocates. Nothing in this program calls the module: it is offered to
// generated code and game glue. Single-threaded; no locking.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    kGuardedPatchMaxLength = 256,
    kGuardedPatchRegistryCapacity = 64,
};

enum GuardedPatchStatus : uint32_t {
    kGuardedPatchOk = 0,
    kGuardedPatchAlreadyApplied = 1, // apply on an applied, unsuspended patch
    kGuardedPatchNotApplied = 2,     // revert of a patch that is not in
    kGuardedPatchExpectedMismatch = 3,
    kGuardedPatchPatchMismatch = 4,
    kGuardedPatchInvalid = 5, // null record or target, length outside 1-256
    kGuardedPatchRegistryFull = 6,
};

struct GuardedPatch {
    const char *name; // "guarded_patch" when none is given
    uint8_t *target;
    size_t length; // 1-256
    uint8_t expected[kGuardedPatchMaxLength];
    uint8_t replacement[kGuardedPatchMaxLength];
    uint32_t applied;   // the patch is in
    uint32_t suspended; // in, but taken out by a suspension
    uint32_t apply_count;
    uint32_t mismatch_count; // the target held neither what was expected nor what was written
    uint32_t last_status;
};

// Clears the record; with a target, both byte runs and a length of 1-256
// fills it in and returns 0, else returns 5 (last status 5; a null record
// returns 5 only).
uint32_t guarded_patch_init(GuardedPatch *patch, const char *name, uint8_t *target, size_t length,
                            const uint8_t *expected, const uint8_t *replacement);
// 0, 1 (already in), 3 (the target does not hold the expected bytes) or 5.
// A suspended patch is applied again when the target holds the expected
// bytes.
uint32_t guarded_patch_apply(GuardedPatch *patch);
// 0, 2 (not in, or suspended), 4 (the target no longer held the patch; the
// expected bytes are written back all the same) or 5.
uint32_t guarded_patch_revert(GuardedPatch *patch);
// 0, 3 (out or suspended, and the expected bytes are gone), 4 (in, and the
// patch is gone) or 5.
uint32_t guarded_patch_verify(GuardedPatch *patch);

// 0 (also when already registered), 5 or 6.
uint32_t guarded_patch_register(GuardedPatch *patch);
// Removes a registered patch (the last entry takes its slot); others are
// ignored.
void guarded_patch_unregister(GuardedPatch *patch);
// Nested: only the outermost suspension takes the applied patches out, and
// only the matching resume puts back those whose targets still hold the
// expected bytes (the others end unapplied, their targets left alone).
void guarded_patch_suspend_all(void);
void guarded_patch_resume_all(void);
// Takes every registered patch out and ends any suspension; the registry
// stays.
void guarded_patch_revert_all(void);
uint32_t guarded_patch_registered_count(void);
// Null at or beyond the count.
GuardedPatch *guarded_patch_registered_at(uint32_t index);

// "ok", "already-applied", "not-applied", "expected-mismatch",
// "patch-mismatch", "invalid", "registry-full"; "unknown" for other codes.
const char *guarded_patch_status_name(uint32_t code);
