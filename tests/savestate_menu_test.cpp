// The save-state browser: the Select + R opening edge, closing by B, by
// Select + R and by the keyboard with the release mask left behind,
// wrap-around, the 350/90 ms repeat table, the slot keys, and loads and saves
// that fail keeping it open.
#include "presentation/overlays.h"
#include "runtime/save_paths.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

namespace {

const uint32_t kSelectR = 0x804, kB = 0x1, kUp = 0x10, kDown = 0x20, kA = 0x100, kX = 0x200;

class SavestateMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        RtlSetSaveRoot(dir_.path().c_str());
        snes_savestate_menu_close();
        snes_savestate_menu_poll_open(0);
        snes_savestate_menu_filter_guest_input(0); // forget any release mask
    }
    void open(void) {
        snes_savestate_menu_poll_open(0);
        ASSERT_EQ(snes_savestate_menu_poll_open(kSelectR), 1);
        snes_savestate_menu_poll_nav(0, 0);
    }
    TempDir dir_;
};

TEST_F(SavestateMenu, OpensOnTheRisingEdgeOfSelectAndR) {
    EXPECT_EQ(snes_savestate_menu_poll_open(0x800), 0);
    EXPECT_EQ(snes_savestate_menu_poll_open(kSelectR), 1);
    EXPECT_TRUE(snes_savestate_menu_is_open());
    const uint32_t *pixels;
    int w, h;
    EXPECT_EQ(snes_savestate_menu_overlay_image(&pixels, &w, &h), 1);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 448);
    EXPECT_EQ(snes_savestate_menu_poll_open(kSelectR), 0) << "already open";
    // Select + R pressed again inside closes it.
    snes_savestate_menu_poll_nav(0x800, 10);
    EXPECT_EQ(snes_savestate_menu_poll_nav(kSelectR, 20), 1);
    EXPECT_FALSE(snes_savestate_menu_is_open());
    EXPECT_EQ(snes_savestate_menu_overlay_image(&pixels, &w, &h), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    // Still held: no new edge. Released and pressed again: opens.
    EXPECT_EQ(snes_savestate_menu_poll_open(kSelectR), 0);
    EXPECT_EQ(snes_savestate_menu_poll_open(0x4), 0);
    EXPECT_EQ(snes_savestate_menu_poll_open(kSelectR), 1);
}

TEST_F(SavestateMenu, ClosingByBMasksBFromTheGameUntilReleased) {
    open();
    EXPECT_EQ(snes_savestate_menu_poll_nav(kB, 5), 1);
    EXPECT_FALSE(snes_savestate_menu_is_open());
    EXPECT_EQ(snes_savestate_menu_filter_guest_input(kB | kA), kA) << "B still held";
    EXPECT_EQ(snes_savestate_menu_filter_guest_input(kB), 0u);
    EXPECT_EQ(snes_savestate_menu_filter_guest_input(0), 0u);
    EXPECT_EQ(snes_savestate_menu_filter_guest_input(kB), kB) << "pressed again after release";
}

TEST_F(SavestateMenu, UpAndDownWrapAndRepeatAfter350ThenEvery90Ms) {
    open();
    snes_savestate_menu_handle_key('1', 0);
    ASSERT_EQ(snes_savestate_menu_selected(), 0);
    snes_savestate_menu_poll_nav(kUp, 100);
    EXPECT_EQ(snes_savestate_menu_selected(), 11) << "up from slot 1 reaches slot 12";
    snes_savestate_menu_poll_nav(0, 110);
    snes_savestate_menu_poll_nav(kDown, 120);
    EXPECT_EQ(snes_savestate_menu_selected(), 0) << "down from slot 12 reaches slot 1";
    snes_savestate_menu_poll_nav(0, 130);

    struct Step {
        uint32_t pad, ms;
        int selected;
    } steps[] = {
        {kDown, 1000, 1}, {kDown, 1200, 1}, {kDown, 1349, 1},       {kDown, 1350, 2},
        {kDown, 1439, 2}, {kDown, 1440, 3}, {kDown, 1530, 4},       {kDown, 1600, 4},
        {0, 1700, 4},     {kDown, 1710, 5}, {kDown | kUp, 1720, 5}, // Down wins
        {kUp, 1730, 4},   {kUp, 2079, 4},   {kUp, 2080, 3},
    };
    for (const Step &step : steps) {
        snes_savestate_menu_poll_nav(step.pad, step.ms);
        EXPECT_EQ(snes_savestate_menu_selected(), step.selected) << step.ms;
    }
}

TEST_F(SavestateMenu, SlotKeysSelectAndEscapeOrBackspaceClose) {
    open();
    const struct {
        int key, slot;
    } keys[] = {{'1', 0}, {'5', 4}, {'9', 8}, {'0', 9}, {'-', 10}, {'=', 11}};
    for (const auto &k : keys) {
        snes_savestate_menu_handle_key(k.key, 0);
        EXPECT_EQ(snes_savestate_menu_selected(), k.slot) << (char)k.key;
    }
    snes_savestate_menu_handle_key('3', 1); // a repeat does nothing
    EXPECT_EQ(snes_savestate_menu_selected(), 11);
    snes_savestate_menu_handle_key('q', 0);
    EXPECT_EQ(snes_savestate_menu_selected(), 11);
    snes_savestate_menu_close();
    for (int key : {kSnesKeyEscape, kSnesKeyBackspace}) {
        open();
        snes_savestate_menu_handle_key(key, 1);
        EXPECT_TRUE(snes_savestate_menu_is_open()) << "repeat ignored";
        snes_savestate_menu_handle_key(key, 0);
        EXPECT_FALSE(snes_savestate_menu_is_open()) << key;
    }
    snes_savestate_menu_handle_key('2', 0); // closed: ignored
    EXPECT_EQ(snes_savestate_menu_selected(), 11);
}

TEST_F(SavestateMenu, FailedLoadsAndSavesKeepItOpen) {
    open();
    snes_savestate_menu_handle_key('5', 0);
    // Slot 5 has no file: the load is refused as an empty slot.
    EXPECT_EQ(snes_savestate_menu_poll_nav(kA, 10), 1);
    EXPECT_TRUE(snes_savestate_menu_is_open());
    snes_savestate_menu_poll_nav(0, 20);
    // Without a machine the save fails.
    testing::internal::CaptureStdout();
    EXPECT_EQ(snes_savestate_menu_poll_nav(kX, 30), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("*** Saving slot 4: "), std::string::npos) << out;
    EXPECT_TRUE(snes_savestate_menu_is_open());
}

} // namespace
