// The variant selector's input filter, frame by frame: the pad word in, the
// gate byte, the pad word the game sees, the banner's state and the switch
// request each frame leaves. Covers moving and wrapping, profile cycling,
// confirming, cancelling, a variant that is not ready, buttons that stay
// hidden until released, a single-variant group and a gate out of range.
#include "runtime/variant_selector.h"

#include "runtime/content_variants.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

enum : uint32_t {
    B = kSnesSelectorB,
    Y = kSnesSelectorY,
    Select = 0x004,
    Start = kSnesSelectorStart,
    Up = kSnesSelectorUp,
    Down = kSnesSelectorDown,
    Left = kSnesSelectorLeft,
    Right = kSnesSelectorRight,
    A = kSnesSelectorA,
    L = 0x400,
    Pad2 = 0x123000, // player 2's bits pass untouched
};

const uint32_t kGate = 0x1234;
const uint8_t kOpen = 7;

struct Frame {
    const char *note;
    uint32_t in;
    bool gate_open;
    uint32_t out;
    int visible, highlight, profile;
    const char *request; // the variant a taken request names; null: none
    int request_profile;
};

class VariantSelector : public ::testing::Test {
  protected:
    uint8_t wram[0x20000] = {};

    void SetUp() override {
        snes_variant_reset_registry();
        snes_variant_selector_sync();
    }
    void TearDown() override { snes_variant_reset_registry(); }

    // The active "base", then "alt" and the declared (never ready) "patch"
    // in the same group, and "other" in a group of its own. Orders put them
    // base, alt, patch although "patch" registers first.
    void register_group(uint32_t gate_offset = kGate) {
        SnesVariant record = {};
        snprintf(record.id, sizeof(record.id), "patch");
        record.order = 9;
        ASSERT_NE(snes_variant_register_builtin("base", "Base", nullptr, nullptr, 0, 1, gate_offset,
                                                kOpen),
                  nullptr);
        ASSERT_NE(snes_variant_register_declared(&record), nullptr);
        ASSERT_NE(snes_variant_register_builtin("alt", nullptr, nullptr, nullptr, 3, 0, 0, 0),
                  nullptr);
        ASSERT_NE(snes_variant_register_builtin("other", nullptr, nullptr, "elsewhere", 1, 0, 0, 0),
                  nullptr);
        snes_variant_selector_sync();
    }

    void run(const Frame *frames, size_t count) {
        for (size_t i = 0; i < count; i++) {
            const Frame &f = frames[i];
            wram[kGate] = f.gate_open ? kOpen : 0;
            EXPECT_EQ(snes_variant_selector_filter_input(f.in, wram), f.out) << i << " " << f.note;
            EXPECT_EQ(snes_variant_selector_visible(), f.visible) << i << " " << f.note;
            EXPECT_EQ(snes_variant_selector_highlight_index(), f.highlight) << i << " " << f.note;
            EXPECT_EQ(snes_variant_selector_highlight_profile(), f.profile) << i << " " << f.note;
            SnesVariant *chosen = nullptr;
            int profile = 0;
            int taken = snes_variant_selector_take_switch(&chosen, &profile);
            EXPECT_EQ(taken, f.request ? 1 : 0) << i << " " << f.note;
            if (f.request && chosen) {
                EXPECT_STREQ(chosen->id, f.request) << i << " " << f.note;
                EXPECT_EQ(profile, f.request_profile) << i << " " << f.note;
            }
        }
    }
};

TEST_F(VariantSelector, FrameByFrame) {
    register_group();
    const Frame frames[] = {
        {"gate shut: the game sees everything", Start | Right | Pad2, false, Start | Right | Pad2,
         0, 0, 1, nullptr, 0},
        {"released", 0, true, 0, 1, 0, 1, nullptr, 0},
        {"Start held on the active variant", Start, true, Start, 1, 0, 1, nullptr, 0},
        {"Right while Start is held", Start | Right, true, 0, 1, 1, 1, nullptr, 0},
        {"Left back to the active variant", Start | Left, true, 0, 1, 0, 1, nullptr, 0},
        {"Start still held: still hidden", Start, true, 0, 1, 0, 1, nullptr, 0},
        {"released", 0, true, 0, 1, 0, 1, nullptr, 0},
        {"a fresh Start reaches the game", Start | Pad2, true, Start | Pad2, 1, 0, 1, nullptr, 0},
        {"Right onto alt", Right, true, 0, 1, 1, 1, nullptr, 0},
        {"Up: 1 -> 3", Up, true, 0, 1, 1, 3, nullptr, 0},
        {"", 0, true, 0, 1, 1, 3, nullptr, 0},
        {"Down: 3 -> 1", Down, true, 0, 1, 1, 1, nullptr, 0},
        {"", 0, true, 0, 1, 1, 1, nullptr, 0},
        {"Down: 1 -> 2", Down, true, 0, 1, 1, 2, nullptr, 0},
        {"Select, L and player 2 still reach the game", Select | L | Pad2 | Up, true,
         Select | L | Pad2, 1, 1, 1, nullptr, 0},
        {"", 0, true, 0, 1, 1, 1, nullptr, 0},
        {"Down: 1 -> 2", Down, true, 0, 1, 1, 2, nullptr, 0},
        {"A confirms alt, profile 2", A, true, 0, 1, 1, 2, "alt", 2},
        {"A held: no second request", A, true, 0, 1, 1, 2, nullptr, 0},
        {"", 0, true, 0, 1, 1, 2, nullptr, 0},
        {"B cancels", B, true, 0, 1, 0, 1, nullptr, 0},
        {"B still held", B, true, 0, 1, 0, 1, nullptr, 0},
        {"", 0, true, 0, 1, 0, 1, nullptr, 0},
        {"B reaches the game again", B, true, B, 1, 0, 1, nullptr, 0},
        {"Left wraps to the not-ready patch", Left, true, 0, 1, 2, 1, nullptr, 0},
        {"Start on it leaves no request", Start, true, 0, 1, 2, 1, nullptr, 0},
        {"Y cancels", Y, true, 0, 1, 0, 1, nullptr, 0},
        {"", 0, true, 0, 1, 0, 1, nullptr, 0},
        {"Right onto alt", Right, true, 0, 1, 1, 1, nullptr, 0},
        {"Up on alt: 1 -> 3", Up, true, 0, 1, 1, 3, nullptr, 0},
        {"gate shuts with Up held: still hidden", Up, false, 0, 0, 0, 3, nullptr, 0},
        {"", 0, false, 0, 0, 0, 3, nullptr, 0},
        {"Up reaches the game", Up, false, Up, 0, 0, 3, nullptr, 0},
    };
    run(frames, sizeof(frames) / sizeof(frames[0]));
}

TEST_F(VariantSelector, SingleVariantGroupAndGateOutOfRangeNeverShow) {
    ASSERT_NE(snes_variant_register_builtin("solo", nullptr, nullptr, nullptr, 0, 1, kGate, kOpen),
              nullptr);
    ASSERT_NE(snes_variant_register_builtin("other", nullptr, nullptr, "elsewhere", 0, 0, 0, 0),
              nullptr);
    snes_variant_selector_sync();
    const Frame solo[] = {
        {"", Right | Start, true, Right | Start, 0, 0, 1, nullptr, 0},
        {"", Right, true, Right, 0, 0, 1, nullptr, 0},
    };
    run(solo, 2);

    snes_variant_reset_registry();
    register_group(0x20000);
    const Frame out_of_range[] = {
        {"", Right, true, Right, 0, 0, 1, nullptr, 0},
        {"", A, true, A, 0, 0, 1, nullptr, 0},
    };
    run(out_of_range, 2);
}

TEST_F(VariantSelector, SyncPutsTheHighlightOnTheActiveVariant) {
    register_group();
    wram[kGate] = kOpen;
    snes_variant_selector_filter_input(Right, wram);
    snes_variant_selector_filter_input(A, wram);
    EXPECT_EQ(snes_variant_selector_highlight_index(), 1);
    EXPECT_EQ(snes_variant_selector_sync(), 1);
    EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
    EXPECT_EQ(snes_variant_selector_take_switch(nullptr, nullptr), 0);
    // Nothing guarded after a sync: the held A reaches the game.
    EXPECT_EQ(snes_variant_selector_filter_input(A, wram), A);
}

} // namespace
