// Guarded byte patches: the single-patch operations over memory the game
// may change between them, nested suspension of the registry, and its
// limits.
#include "runtime/guarded_patch.h"

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

namespace {

// These are the bytes the target must hold before apply writes kPatched, and the bytes revert and
// suspend put back.
const uint8_t kOriginal[4] = {0xA9, 0x01, 0x8D, 0x00};
const uint8_t kPatched[4] = {0xEA, 0xEA, 0xEA, 0xEA};

// Each test gets two independent 4-byte targets that both start as kOriginal.
class GuardedPatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        memcpy(memory, kOriginal, sizeof(memory));
        memcpy(other, kOriginal, sizeof(other));
    }
    void TearDown() override {
        // The registry outlives each test, so TearDown reverts everything and then empties it. It
        // always unregisters entry 0, because unregistering moves the last entry into the freed
        // slot.
        guarded_patch_revert_all();
        while (guarded_patch_registered_count())
            guarded_patch_unregister(guarded_patch_registered_at(0));
    }

    // A patch of the fixture's (registered records must outlive the test
    // body: TearDown still reverts them).
    GuardedPatch &make(uint8_t *target) {
        // Records live behind unique_ptr so that their addresses, which the registry keeps, stay
        // fixed while the vector grows.
        owned.push_back(std::make_unique<GuardedPatch>());
        GuardedPatch &patch = *owned.back();
        // Status 0 is "ok" in the table that guarded_patch_status_name maps.
        EXPECT_EQ(guarded_patch_init(&patch, "nop-out", target, 4, kOriginal, kPatched), 0u);
        return patch;
    }
    bool memory_is(const uint8_t *bytes) const { return memcmp(memory, bytes, 4) == 0; }

    uint8_t memory[4];
    uint8_t other[4];
    std::vector<std::unique_ptr<GuardedPatch>> owned;
};

TEST_F(GuardedPatchTest, InitValidatesAndDefaultsTheName) {
    GuardedPatch patch;
    // Lengths 0 and 257 are both refused with status 5 ("invalid"), while 256 is accepted below,
    // so a valid length is 1 to 256.
    for (size_t length : {(size_t)0, (size_t)257}) {
        // The record is filled with a junk pattern first, to show that a failed init zeroes every
        // field and does not leave old contents behind.
        memset(&patch, 0x5A, sizeof(patch));
        EXPECT_EQ(guarded_patch_init(&patch, "x", memory, length, kOriginal, kPatched), 5u);
        GuardedPatch zero = {};
        zero.last_status = 5;
        EXPECT_EQ(memcmp(&patch, &zero, sizeof(patch)), 0) << "zeroed record, last status 5";
    }
    EXPECT_EQ(guarded_patch_init(&patch, "x", nullptr, 4, kOriginal, kPatched), 5u);
    EXPECT_EQ(guarded_patch_init(nullptr, "x", memory, 4, kOriginal, kPatched), 5u);
    // The zeroed record from a failed init is itself refused by apply and register.
    EXPECT_EQ(guarded_patch_apply(&patch), 5u) << "an invalid record is refused";
    EXPECT_EQ(guarded_patch_register(&patch), 5u);

    // These are static so the three 256-byte buffers start zeroed and live past the call.
    static uint8_t big[256], big_expected[256], big_replacement[256];
    EXPECT_EQ(guarded_patch_init(&patch, nullptr, big, 256, big_expected, big_replacement), 0u);
    // A null name falls back to "guarded_patch".
    EXPECT_STREQ(patch.name, "guarded_patch");
}

TEST_F(GuardedPatchTest, SinglePatchLifecycle) {
    GuardedPatch &patch = make(memory);
    // While the patch is out, verify checks that the target holds the original, and status 2 means
    // revert had nothing to take out.
    EXPECT_EQ(guarded_patch_verify(&patch), 0u) << "out, and the original is there";
    EXPECT_EQ(guarded_patch_revert(&patch), 2u);
    EXPECT_EQ(guarded_patch_apply(&patch), 0u);
    EXPECT_TRUE(memory_is(kPatched));

    // A second apply is refused with status 1, writes nothing and leaves apply_count at 1.
    EXPECT_EQ(guarded_patch_apply(&patch), 1u) << "applying twice";
    EXPECT_TRUE(memory_is(kPatched));
    EXPECT_EQ(patch.apply_count, 1u);
    EXPECT_EQ(guarded_patch_verify(&patch), 0u);

    memory[2] = 0x60; // the game overwrote one patched byte
    // While the patch is in, verify expects kPatched, and one changed byte gives status 4. Revert
    // still writes all four original bytes back and also reports 4.
    EXPECT_EQ(guarded_patch_verify(&patch), 4u);
    EXPECT_EQ(guarded_patch_revert(&patch), 4u);
    EXPECT_TRUE(memory_is(kOriginal)) << "the expected bytes are back all the same";
    // The count is 2 because both the verify and the revert counted the mismatch.
    EXPECT_EQ(patch.mismatch_count, 2u);
    EXPECT_EQ(patch.applied, 0u);
    EXPECT_EQ(patch.last_status, 4u);

    memory[1] = 0x02; // the original is gone: apply refuses to write
    // Apply checks the original before writing, so with byte 1 changed it returns 3, writes no
    // byte and raises mismatch_count to 3.
    EXPECT_EQ(guarded_patch_apply(&patch), 3u);
    EXPECT_EQ(memory[0], kOriginal[0]);
    EXPECT_EQ(memory[3], kOriginal[3]);
    EXPECT_EQ(patch.mismatch_count, 3u);
}

TEST_F(GuardedPatchTest, NestedSuspensionPutsPatchesBackAtTheOutermostResume) {
    GuardedPatch &patch = make(memory);
    ASSERT_EQ(guarded_patch_register(&patch), 0u);
    ASSERT_EQ(guarded_patch_apply(&patch), 0u);
    // Suspension nests: only the first suspend takes the patch out, and only the resume that
    // brings the depth back to zero puts it in again.
    guarded_patch_suspend_all();
    guarded_patch_suspend_all();
    EXPECT_TRUE(memory_is(kOriginal));
    EXPECT_EQ(guarded_patch_verify(&patch), 0u) << "suspended: the original must be there";
    // A suspended patch counts as not applied, so verify looks for the original and revert returns
    // 2.
    EXPECT_EQ(guarded_patch_revert(&patch), 2u) << "a suspended patch is not in";
    guarded_patch_resume_all();
    EXPECT_TRUE(memory_is(kOriginal)) << "one resume of two: still out";
    guarded_patch_resume_all();
    EXPECT_TRUE(memory_is(kPatched));
    EXPECT_EQ(patch.suspended, 0u);
    guarded_patch_resume_all(); // unbalanced: nothing happens
    EXPECT_TRUE(memory_is(kPatched));
    // Putting the patch back on resume does not add to apply_count, and the extra resume at depth
    // zero does nothing.
    EXPECT_EQ(patch.apply_count, 1u);
}

TEST_F(GuardedPatchTest, ResumeLeavesTheGamesBytesWhenTheTargetChanged) {
    GuardedPatch &patch = make(memory);
    guarded_patch_register(&patch);
    guarded_patch_apply(&patch);
    guarded_patch_suspend_all();
    memory[3] = 0x77; // the game changed the target while the patch was out
    // Resume checks for the original before writing. Here it finds a changed byte, so it leaves
    // every byte as the game left it and marks the patch out with status 3.
    guarded_patch_resume_all();
    EXPECT_EQ(patch.last_status, 3u);
    EXPECT_EQ(patch.applied, 0u);
    EXPECT_EQ(patch.suspended, 0u);
    EXPECT_EQ(memory[3], 0x77);
    EXPECT_EQ(memory[0], kOriginal[0]) << "the target is left alone";
    EXPECT_EQ(patch.mismatch_count, 1u);
}

TEST_F(GuardedPatchTest, SuspendOverAChangedPatchCountsAndStillRestores) {
    GuardedPatch &patch = make(memory);
    guarded_patch_register(&patch);
    guarded_patch_apply(&patch);
    memory[0] = 0x00;
    // Suspend finds a target that no longer holds kPatched, records status 4 and counts it, yet
    // still writes the original. Resume can then apply again because the original is now there.
    guarded_patch_suspend_all();
    EXPECT_EQ(patch.last_status, 4u);
    EXPECT_EQ(patch.mismatch_count, 1u);
    EXPECT_TRUE(memory_is(kOriginal));
    guarded_patch_resume_all();
    EXPECT_TRUE(memory_is(kPatched));
}

TEST_F(GuardedPatchTest, RevertAllTakesEveryPatchOutAndEndsSuspension) {
    GuardedPatch &first = make(memory);
    GuardedPatch &second = make(other);
    guarded_patch_register(&first);
    guarded_patch_register(&second);
    guarded_patch_apply(&first);
    guarded_patch_apply(&second);
    // The game changes the second target while its patch is in, so the suspend that follows counts
    // a mismatch but restores the original anyway.
    other[1] = 0x11;
    guarded_patch_suspend_all();
    guarded_patch_resume_all();
    // first is in again; second was changed while in: suspend wrote the
    // original back, resume put the patch in again.
    guarded_patch_suspend_all();
    // Revert-all is called at suspension depth 1. It takes both patches out, clears their applied
    // and suspended flags and resets the depth, but keeps both registry entries.
    guarded_patch_revert_all();
    EXPECT_TRUE(memory_is(kOriginal));
    EXPECT_EQ(memcmp(other, kOriginal, 4), 0);
    EXPECT_EQ(first.applied | first.suspended | second.applied | second.suspended, 0u);
    EXPECT_EQ(guarded_patch_registered_count(), 2u) << "the registry stays";
    guarded_patch_apply(&first);
    // After the reset a single suspend acts; if the old depth had survived, this suspend would
    // only deepen it.
    guarded_patch_suspend_all(); // depth was reset: this one acts
    EXPECT_TRUE(memory_is(kOriginal));
    guarded_patch_resume_all();
    EXPECT_TRUE(memory_is(kPatched));
}

TEST_F(GuardedPatchTest, RegistryHoldsSixtyFourDistinctPatches) {
    std::vector<GuardedPatch *> patches;
    // The registry holds 64 entries, and the 65th distinct patch is refused with status 6
    // ("registry-full").
    for (int i = 0; i < 65; i++) {
        patches.push_back(&make(memory));
        uint32_t expected = i < 64 ? 0u : 6u;
        EXPECT_EQ(guarded_patch_register(patches.back()), expected) << i;
    }
    // Registering a record that is already present returns 0 and adds nothing, even when the
    // registry is full.
    EXPECT_EQ(guarded_patch_register(patches[3]), 0u) << "already registered";
    EXPECT_EQ(guarded_patch_registered_count(), 64u);
    guarded_patch_unregister(patches[3]);
    EXPECT_EQ(guarded_patch_registered_count(), 63u);
    // Unregistering fills the gap with the last entry, so the order of the entries is not kept.
    EXPECT_EQ(guarded_patch_registered_at(3), patches[63]) << "the last entry moved in";
    // An index past the count gives null.
    EXPECT_EQ(guarded_patch_registered_at(63), nullptr);
    guarded_patch_unregister(patches[64]); // never registered: ignored
    EXPECT_EQ(guarded_patch_registered_count(), 63u);
    // The slot freed by the unregister takes the patch that was refused before.
    EXPECT_EQ(guarded_patch_register(patches[64]), 0u);
}

TEST_F(GuardedPatchTest, RegisteringTwiceKeepsOneEntry) {
    GuardedPatch &patch = make(memory);
    EXPECT_EQ(guarded_patch_register(&patch), 0u);
    EXPECT_EQ(guarded_patch_register(&patch), 0u);
    EXPECT_EQ(guarded_patch_registered_count(), 1u);
}

TEST(GuardedPatchStatusTest, Names) {
    const char *names[] = {
        "ok",      "already-applied", "not-applied", "expected-mismatch", "patch-mismatch",
        "invalid", "registry-full",   "unknown"};
    // Codes 0 to 6 are the statuses used above, and code 7 reads "unknown".
    for (uint32_t code = 0; code < 8; code++)
        EXPECT_STREQ(guarded_patch_status_name(code), names[code]) << code;
}

} // namespace
