// The variant selector's input filter, frame by frame: the pad word in, the
// gate byte, the pad word the game sees, the banner's state and the switch
// request each frame leaves. Covers moving and wrapping, profile cycling,
// confirming, cancelling, a variant that is not ready, buttons that stay
// hidden until released, a single-variant group and a gate out of range.
// The banner at widths 256 and 512 against golden pictures, its alpha, the
// arrows' blink and the status of a variant that is not ready.
#include "runtime/variant_selector.h"

#include "runtime/content_variants.h"
#include "support/golden_image.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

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

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    static constexpr uint32_t kBackground = 0xFF204060;
    Canvas(int w, int h) : width(w), height(h), pixels((size_t)w * h, kBackground) {}
    void draw() { snes_variant_selector_draw(pixels.data(), width * 4, width, height); }
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
    int count(uint32_t colour) const {
        int n = 0;
        for (uint32_t p : pixels) n += p == colour;
        return n;
    }
};

class SelectorBanner : public VariantSelector {
  protected:
    // Shown, with the highlight moved onto "alt" (profile 2 pending).
    void show_alt() {
        register_group();
        wram[kGate] = kOpen;
        snes_variant_selector_filter_input(0, wram);
        snes_variant_selector_filter_input(Right, wram);
        snes_variant_selector_filter_input(0, wram);
        snes_variant_selector_filter_input(Down, wram);
        ASSERT_EQ(snes_variant_selector_highlight_index(), 1);
    }
};

TEST_F(SelectorBanner, GoldenAtWidths256And512) {
    show_alt();
    struct Case {
        int width, height, banner_top;
        const char *golden;
    } cases[] = {
        {256, 34, 4, "variant_selector_256.png"},
        {512, 64, 8, "variant_selector_512.png"},
    };
    for (const Case &c : cases) {
        Canvas canvas(c.width, c.height);
        canvas.draw();
        std::string golden = std::string(CORVATH_SOURCE_DIR) + "/tests/data/golden/" + c.golden;
        EXPECT_TRUE(golden_image_matches(golden, canvas.pixels.data(), c.width, c.height, c.width));
        // The banner overwrites, alpha included; above it nothing changes.
        EXPECT_EQ(canvas.at(0, c.banner_top), 0xC0101018u) << c.width;
        EXPECT_EQ(canvas.at(0, c.banner_top - 1), Canvas::kBackground) << c.width;
        EXPECT_GT(canvas.count(0xFFFFD24Du), 0) << c.width; // arrows and the highlighted dot
    }
    // Nothing is drawn once the gate shuts.
    snes_variant_selector_filter_input(0, nullptr);
    Canvas hidden(256, 34);
    hidden.draw();
    EXPECT_EQ(hidden.count(Canvas::kBackground), 256 * 34);
}

TEST_F(SelectorBanner, ArrowsBlinkOnTheActiveVariantAndFailedStatusShows) {
    register_group();
    wram[kGate] = kOpen;
    // On the active variant the arrows show in frames with bit 4 set.
    int arrow_frames = 0;
    for (int frame = 0; frame < 32; frame++) {
        snes_variant_selector_filter_input(0, wram);
        Canvas canvas(256, 34);
        canvas.draw();
        // The title is green there; the only yellow left is the arrows'
        // beside the highlighted dot (4 x 2 pixels).
        EXPECT_GT(canvas.count(0xFF6BE06Bu), 0);
        arrow_frames += canvas.count(0xFFFFD24Du) > 8;
    }
    EXPECT_EQ(arrow_frames, 16);
    // The not-ready variant shows its status in orange.
    snes_variant_selector_filter_input(Left, wram);
    ASSERT_EQ(snes_variant_selector_highlight_index(), 2);
    Canvas canvas(256, 34);
    canvas.draw();
    EXPECT_GT(canvas.count(0xFFFF8A6Bu), 0);
}

} // namespace
