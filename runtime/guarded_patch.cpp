// Guarded byte patches: see guarded_patch.h.
//
// A registered record that its owner made invalid later (null target,
// length outside 1-256) is passed over by every registry-wide operation, as
// the single-patch operations refuse it, so no operation reads or writes
// past the record's byte runs.
#include "runtime/guarded_patch.h"

#include <string.h>

namespace {

// Slots 0 to s_registered-1 hold caller-owned records with no gaps between them. Register checks
// each record before adding it, and unregister moves the last entry into any freed slot.
GuardedPatch *s_registry[kGuardedPatchRegistryCapacity];
uint32_t s_registered;
// Counts nested guarded_patch_suspend_all calls. Only the step from 0 to 1 and the step from 1 to
// 0 touch the patches, and guarded_patch_revert_all sets it back to 0.
uint32_t s_suspend_depth;

// Every path checks this before any memcmp or memcpy through target. It keeps length within the
// two 256-byte runs and keeps target non-null.
bool is_valid(const GuardedPatch *patch) {
    return patch && patch->target && patch->length >= 1 && patch->length <= kGuardedPatchMaxLength;
}

bool holds(const GuardedPatch *patch, const uint8_t *bytes) {
    return memcmp(patch->target, bytes, patch->length) == 0;
}

void write_bytes(GuardedPatch *patch, const uint8_t *bytes) {
    memcpy(patch->target, bytes, patch->length);
}

// Status paths that go through here also record last_status, so the record and the return value
// agree.
uint32_t finish(GuardedPatch *patch, uint32_t status) {
    patch->last_status = status;
    return status;
}

// Puts the expected bytes back over an applied patch: 0, or 4 with a
// mismatch counted when the target no longer held the replacement.
uint32_t take_out(GuardedPatch *patch) {
    uint32_t result = kGuardedPatchOk;
    if (!holds(patch, patch->replacement)) {
        patch->mismatch_count++;
        result = kGuardedPatchPatchMismatch;
    }
    // The expected bytes go back even when the target did not hold the replacement; the mismatch
    // is only counted.
    write_bytes(patch, patch->expected);
    return result;
}

// A linear search over the packed slots. It returns -1 when the patch is absent, including for a
// null patch.
int registry_index(const GuardedPatch *patch) {
    for (uint32_t i = 0; i < s_registered; i++)
        if (s_registry[i] == patch) return (int)i;
    return -1;
}

} // namespace

uint32_t guarded_patch_init(GuardedPatch *patch, const char *name, uint8_t *target, size_t length,
                            const uint8_t *expected, const uint8_t *replacement) {
    // A null record has nowhere to keep a status, so 5 comes back and nothing is written.
    if (!patch) return kGuardedPatchInvalid;
    // The record is cleared before validation, so a failed init leaves a null target. Every later
    // operation then refuses that record as invalid.
    memset(patch, 0, sizeof(*patch));
    if (!target || !expected || !replacement || length < 1 || length > kGuardedPatchMaxLength)
        return finish(patch, kGuardedPatchInvalid);
    patch->name = name ? name : "guarded_patch";
    patch->target = target;
    patch->length = length;
    memcpy(patch->expected, expected, length);
    memcpy(patch->replacement, replacement, length);
    return finish(patch, kGuardedPatchOk);
}

uint32_t guarded_patch_apply(GuardedPatch *patch) {
    if (!is_valid(patch)) return kGuardedPatchInvalid;
    // A suspended patch passes this check. After a suspension its target holds the expected bytes,
    // so it is applied again and suspended is cleared. For example, applied 1 and suspended 1,
    // with the target holding the expected bytes, gives 0, with apply_count up by one.
    if (patch->applied && !patch->suspended) return finish(patch, kGuardedPatchAlreadyApplied);
    if (!holds(patch, patch->expected)) {
        patch->mismatch_count++;
        return finish(patch, kGuardedPatchExpectedMismatch);
    }
    write_bytes(patch, patch->replacement);
    patch->apply_count++;
    patch->applied = 1;
    patch->suspended = 0;
    return finish(patch, kGuardedPatchOk);
}

uint32_t guarded_patch_revert(GuardedPatch *patch) {
    if (!is_valid(patch)) return kGuardedPatchInvalid;
    // A suspended patch's bytes are already out, so revert refuses it. A matching resume or
    // guarded_patch_revert_all settles it.
    if (!patch->applied || patch->suspended) return finish(patch, kGuardedPatchNotApplied);
    uint32_t result = take_out(patch);
    patch->applied = 0;
    patch->suspended = 0;
    return finish(patch, result);
}

uint32_t guarded_patch_verify(GuardedPatch *patch) {
    if (!is_valid(patch)) return kGuardedPatchInvalid;
    // An applied, unsuspended patch should show its replacement; any other state should show the
    // expected bytes.
    bool in = patch->applied && !patch->suspended;
    uint32_t result = kGuardedPatchOk;
    if (!holds(patch, in ? patch->replacement : patch->expected)) {
        patch->mismatch_count++;
        result = in ? kGuardedPatchPatchMismatch : kGuardedPatchExpectedMismatch;
    }
    return finish(patch, result);
}

uint32_t guarded_patch_register(GuardedPatch *patch) {
    if (!is_valid(patch)) return kGuardedPatchInvalid;
    // Registering a record that is already present succeeds without adding it again, so a record
    // never takes two slots.
    if (registry_index(patch) >= 0) return kGuardedPatchOk;
    if (s_registered >= kGuardedPatchRegistryCapacity) return kGuardedPatchRegistryFull;
    s_registry[s_registered++] = patch;
    return kGuardedPatchOk;
}

void guarded_patch_unregister(GuardedPatch *patch) {
    int index = registry_index(patch);
    if (index < 0) return;
    // The order of entries is not kept. When index is the last slot, the entry is copied onto
    // itself and then cleared by the next line.
    s_registry[index] = s_registry[--s_registered];
    s_registry[s_registered] = nullptr;
}

void guarded_patch_suspend_all(void) {
    // The post-increment raises the depth on every call, but the loop runs only on the first call,
    // from 0 to 1.
    if (s_suspend_depth++ != 0) return;
    for (uint32_t i = 0; i < s_registered; i++) {
        GuardedPatch *patch = s_registry[i];
        if (!is_valid(patch) || !patch->applied || patch->suspended) continue;
        // take_out has already counted the mismatch. This function returns nothing, so the
        // record's last status carries the 4.
        if (take_out(patch) != kGuardedPatchOk) patch->last_status = kGuardedPatchPatchMismatch;
        patch->suspended = 1;
    }
}

void guarded_patch_resume_all(void) {
    // A resume at depth 0 is ignored instead of wrapping the counter.
    if (s_suspend_depth == 0 || --s_suspend_depth != 0) return;
    for (uint32_t i = 0; i < s_registered; i++) {
        GuardedPatch *patch = s_registry[i];
        if (!is_valid(patch) || !patch->applied || !patch->suspended) continue;
        // The target changed while suspended. It is left as found, the mismatch is counted and the
        // patch ends unapplied.
        if (holds(patch, patch->expected)) {
            write_bytes(patch, patch->replacement);
            patch->suspended = 0;
            patch->last_status = kGuardedPatchOk;
        } else {
            patch->mismatch_count++;
            patch->last_status = kGuardedPatchExpectedMismatch;
            patch->applied = 0;
            patch->suspended = 0;
        }
    }
}

void guarded_patch_revert_all(void) {
    for (uint32_t i = 0; i < s_registered; i++) {
        GuardedPatch *patch = s_registry[i];
        // Suspended patches are already out, so only applied, unsuspended ones are written. Every
        // entry ends with both flags cleared.
        if (patch->applied && !patch->suspended && is_valid(patch))
            patch->last_status = take_out(patch);
        patch->applied = 0;
        patch->suspended = 0;
    }
    // With the depth at 0, a resume that was pending is later ignored.
    s_suspend_depth = 0;
}

uint32_t guarded_patch_registered_count(void) {
    return s_registered;
}

GuardedPatch *guarded_patch_registered_at(uint32_t index) {
    return index < s_registered ? s_registry[index] : nullptr;
}

const char *guarded_patch_status_name(uint32_t code) {
    switch (code) {
    case kGuardedPatchOk: return "ok";
    case kGuardedPatchAlreadyApplied: return "already-applied";
    case kGuardedPatchNotApplied: return "not-applied";
    case kGuardedPatchExpectedMismatch: return "expected-mismatch";
    case kGuardedPatchPatchMismatch: return "patch-mismatch";
    case kGuardedPatchInvalid: return "invalid";
    case kGuardedPatchRegistryFull: return "registry-full";
    default: return "unknown";
    }
}
