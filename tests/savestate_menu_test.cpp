// The save-state browser: the Select + R opening edge, closing by B, by
// Select + R and by the keyboard with the release mask left behind,
// wrap-around, the 350/90 ms repeat table, the slot keys, and loads and saves
// that fail keeping it open. Then over a running cartridge with its slot
// files on disk: the three visible cards, empty slots, saves that write the
// thumbnail file and show it at once, the thumbnail reader's checks, the
// compose hook's fallback, a load that restores the machine, the netplay
// entry points (with the netplay layer's answers: no netplay game runs),
// and the whole panel against a golden picture.
#include "platform/platform_player_file.h"
#include "presentation/overlays.h"
#include "presentation/snes_overlay_draw.h"
#include "runtime/common_rtl.h"
#include "runtime/crc32.h"
#include "runtime/save_paths.h"
#include "runtime/state_snapshot.h"
#include "support/golden_image.h"
#include "support/host_files.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------
// Over a running cartridge, with the slot files in a temporary save folder.

const std::string kStateRom = std::string(CORVATH_BINARY_DIR) + "/testroms/state_resume.sfc";
const std::string kDemoRom = std::string(CORVATH_BINARY_DIR) + "/testroms/demo.sfc";
const int kThumbFileBytes = 57356;

// Panel colours the checks draw on.
const uint32_t kPanelBack = 0xFF0F1118, kFooter = 0xFF171B25, kCardSelected = 0xFF2B2830,
               kCard = 0xFF191D27, kEmptyBox = 0xFF242A35, kYellow = 0xFFFFD24D;

uint64_t fixed_clock(void) {
    return 5000ull * 1000 * 1000 * 1000;
}

const uint32_t *current_panel(void) {
    const uint32_t *panel = nullptr;
    EXPECT_EQ(snes_savestate_menu_overlay_image(&panel, nullptr, nullptr), 1);
    return panel;
}

// Whether the panel shows `text` at (x, y) in `colour` over `background`:
// the strip the text covers, drawn afresh, must match pixel for pixel.
::testing::AssertionResult shows_text(int x, int y, const char *text, uint32_t colour,
                                      uint32_t background) {
    const uint32_t *panel = current_panel();
    if (!panel) return ::testing::AssertionFailure() << "closed";
    int w = 8 * (int)strlen(text);
    std::vector<uint32_t> expected(w * 8, background);
    snes_ovl_draw_text(expected.data(), w, 8, 0, 0, text, colour, 1);
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < w; col++)
            if (panel[(y + row) * 512 + x + col] != expected[row * w + col])
                return ::testing::AssertionFailure()
                       << "\"" << text << "\" differs at (" << x + col << ", " << y + row << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult status_shows(const char *text) {
    return shows_text(20, 436, text, kYellow, kFooter);
}

std::vector<uint32_t> osd_panel(int *width) {
    const uint32_t *pixels;
    int w = 0, h = 0;
    if (!snes_osd_image(&pixels, &w, &h)) return {};
    *width = w;
    return std::vector<uint32_t>(pixels, pixels + w * h);
}

// Whether the on-screen display shows exactly the toast `text` (compared
// with the panel the same text makes when pushed).
::testing::AssertionResult toast_shows(const char *text) {
    int shown_width = 0, expected_width = 0;
    std::vector<uint32_t> shown = osd_panel(&shown_width);
    snes_osd_push(text, 0);
    std::vector<uint32_t> expected = osd_panel(&expected_width);
    if (shown != expected || shown_width != expected_width)
        return ::testing::AssertionFailure() << "no toast \"" << text << "\"";
    return ::testing::AssertionSuccess();
}

// The 128 x 112 picture of slot `row`'s card in the box (108, 55 + 112 row,
// 116 x 100), inside its outline: nearest neighbour of `thumb`.
::testing::AssertionResult box_shows(int row, const uint32_t *thumb) {
    const uint32_t *panel = current_panel();
    if (!panel) return ::testing::AssertionFailure() << "closed";
    for (int r = 1; r < 99; r++)
        for (int c = 1; c < 115; c++) {
            uint32_t want = thumb[(r * 112 / 100) * 128 + c * 128 / 116] | 0xFF000000u;
            uint32_t got = panel[(55 + 112 * row + r) * 512 + 108 + c];
            if (got != want)
                return ::testing::AssertionFailure() << "box pixel (" << c << ", " << r << ") is "
                                                     << std::hex << got << ", not " << want;
        }
    return ::testing::AssertionSuccess();
}

std::string slot_file(const TempDir &dir, int slot) {
    return dir.file("save" + std::to_string(slot) + ".sav");
}

std::string thumb_bytes(const uint32_t *thumb, uint32_t magic = 0x42485453, uint32_t width = 128,
                        uint32_t height = 112) {
    std::string bytes;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) bytes += (char)(v >> (8 * i));
    };
    put(magic);
    put(width);
    put(height);
    for (int i = 0; i < 128 * 112; i++) put(thumb[i]);
    return bytes;
}

// A picture with a different colour in every pixel.
std::vector<uint32_t> pattern(int width, int height) {
    std::vector<uint32_t> pixels(width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[y * width + x] = (uint32_t)(x * 0x010101) ^ (uint32_t)(y << 16) ^ 0x00305080u;
    return pixels;
}

std::vector<uint32_t> sample_of(const uint32_t *pixels, int width, int height) {
    std::vector<uint32_t> thumb(128 * 112);
    EXPECT_EQ(snes_thumbnail_sample(thumb.data(), pixels, width, height), 1);
    return thumb;
}

uint32_t ram_crc(void) {
    return crc32_compute(g_ram, sizeof(g_ram));
}

class Browser : public ::testing::Test {
  protected:
    void SetUp() override { start(kStateRom); }
    void start(const std::string &rom) {
        snes_savestate_menu_close();
        snes_savestate_menu_netplay_hide();
        snes_savestate_menu_poll_open(0);
        snes_savestate_menu_filter_guest_input(0);
        snes_savestate_menu_set_compose(nullptr);
        snes_osd_set_clock(fixed_clock);
        RtlSetSaveRoot(dir_.path().c_str());
        ASSERT_TRUE(headless_machine_start_file(rom.c_str()));
        headless_machine_run_frames(6);
        note_picture();
    }
    void TearDown() override {
        snes_savestate_menu_close();
        snes_savestate_menu_set_compose(nullptr);
        snes_osd_set_clock(nullptr);
        headless_machine_stop();
        RtlSetSaveRoot(nullptr);
    }
    // The machine's last picture becomes the browser's live sample.
    void note_picture(void) { snes_savestate_menu_note_frame(headless_machine_row(0), 256, 224); }
    std::vector<uint32_t> machine_sample(void) {
        return sample_of(headless_machine_row(0), 256, 224);
    }
    void open(void) {
        snes_savestate_menu_poll_open(0);
        ASSERT_EQ(snes_savestate_menu_poll_open(kSelectR), 1);
        snes_savestate_menu_poll_nav(0, 0);
    }
    // Presses a pad button once inside the open browser (its output on
    // standard output kept in out_).
    void press(uint32_t button) {
        testing::internal::CaptureStdout();
        snes_savestate_menu_poll_nav(button, 0);
        snes_savestate_menu_poll_nav(0, 1);
        out_ = testing::internal::GetCapturedStdout();
    }
    TempDir dir_;
    std::string out_;
};

TEST_F(Browser, ThreeCardsAroundTheSelectionWithTheRangeText) {
    open();
    const struct {
        const char *keys; // slot keys pressed in turn; 'u' is the pad's Up
        const char *range;
        int first, selected_row;
    } cases[] = {
        {"1", "01-03 / 12", 0, 0},  {"2", "01-03 / 12", 0, 1}, {"5", "04-06 / 12", 3, 1},
        {"1u", "10-12 / 12", 9, 2}, {"-", "10-12 / 12", 9, 1}, {"0", "09-11 / 12", 8, 1},
    };
    for (const auto &c : cases) {
        for (const char *k = c.keys; *k; k++)
            if (*k == 'u')
                press(kUp);
            else
                snes_savestate_menu_handle_key(*k, 0);
        EXPECT_TRUE(shows_text(20, 42, c.range, 0xFF7F8796, kPanelBack)) << c.keys;
        for (int row = 0; row < 3; row++) {
            bool selected = row == c.selected_row;
            char label[32];
            snprintf(label, sizeof(label), "SLOT %02d", c.first + row + 1);
            EXPECT_TRUE(shows_text(32, 66 + 112 * row, label, selected ? kYellow : 0xFFE2E5EB,
                                   selected ? kCardSelected : kCard))
                << c.keys << " row " << row;
            EXPECT_TRUE(shows_text(142, 98 + 112 * row, "NEW", 0xFF707887, kEmptyBox));
            EXPECT_TRUE(shows_text(242, 94 + 112 * row, "NEW SLOT",
                                   selected ? 0xFFFFFFFF : 0xFFB2B8C2,
                                   selected ? kCardSelected : kCard));
            EXPECT_EQ(shows_text(420, 136 + 112 * row, "SELECT", kYellow, kCardSelected), selected)
                << c.keys << " row " << row;
        }
    }
    EXPECT_TRUE(shows_text(20, 422, "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  1-9 JUMP",
                           0xFFB8BDC8, kFooter));
}

TEST_F(Browser, LoadingAnEmptySlotSaysSoAndStaysOpen) {
    open();
    snes_savestate_menu_handle_key('5', 0);
    press(kA);
    EXPECT_TRUE(snes_savestate_menu_is_open());
    EXPECT_TRUE(status_shows("SLOT 05 IS EMPTY"));
    EXPECT_TRUE(toast_shows("Slot 5 empty"));
    EXPECT_EQ(out_, "") << "nothing was loaded";
    // An empty file counts as empty too.
    write_text_file(slot_file(dir_, 4), "");
    snes_savestate_menu_handle_key('5', 0);
    press(kA);
    EXPECT_TRUE(status_shows("SLOT 05 IS EMPTY"));
}

TEST_F(Browser, SaveWritesTheSlotAndItsThumbnailAndShowsItAtOnce) {
    open();
    snes_savestate_menu_handle_key('1', 0);
    std::vector<uint32_t> sample = machine_sample();
    press(kX);
    EXPECT_EQ(out_, "*** Saving slot 0: " + slot_file(dir_, 0) + "\n");
    EXPECT_TRUE(snes_savestate_menu_is_open()) << "a save keeps it open";
    EXPECT_TRUE(status_shows("SAVED SLOT 01"));
    EXPECT_TRUE(toast_shows("Slot 1 saved"));
    EXPECT_EQ(read_text_file(slot_file(dir_, 0)).substr(0, 4), "SLTR");
    std::string thumb = read_text_file(slot_file(dir_, 0) + ".thumb");
    ASSERT_EQ(thumb.size(), (size_t)kThumbFileBytes);
    EXPECT_EQ(thumb, thumb_bytes(sample.data()));
    EXPECT_TRUE(box_shows(0, sample.data()));
    // The saved slot shows its save time instead of "NEW SLOT".
    EXPECT_FALSE(shows_text(242, 94, "NEW SLOT", 0xFFFFFFFF, kCardSelected));
    // Nothing else in the folder: the file was replaced in one step.
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir_.path())) {
        (void)entry;
        files++;
    }
    EXPECT_EQ(files, 2);
}

TEST_F(Browser, ThumbnailFilesOtherThanTheExactFormatShowSaved) {
    std::vector<uint32_t> picture = pattern(128, 112);
    std::string good = thumb_bytes(picture.data());
    const struct {
        const char *what;
        std::string bytes;
        bool shown;
    } cases[] = {
        {"exact", good, true},
        {"bytes after the pixels", good + "trailing", true},
        {"width 64", thumb_bytes(picture.data(), 0x42485453, 64), false},
        {"height 111", thumb_bytes(picture.data(), 0x42485453, 128, 111), false},
        {"other magic", thumb_bytes(picture.data(), 0x43485453), false},
        {"one byte short", good.substr(0, good.size() - 1), false},
        {"header only", good.substr(0, 12), false},
    };
    write_text_file(slot_file(dir_, 1), "a slot file");
    for (const auto &c : cases) {
        write_text_file(slot_file(dir_, 1) + ".thumb", c.bytes);
        open();
        snes_savestate_menu_handle_key('1', 0);
        EXPECT_EQ(box_shows(1, picture.data()), c.shown) << c.what;
        EXPECT_EQ(shows_text(142, 98 + 112, "SAVED", 0xFF9AA3B2, kEmptyBox), !c.shown) << c.what;
        snes_savestate_menu_close();
    }
}

// Fails every write of a thumbnail's temporary.
int fail_thumb_writes(const char *path, PlatformWriteStage stage) {
    return stage == kPlatformStageWrite && strstr(path, ".thumb.tmp-") ? EIO : 0;
}

// A thumbnail file that cannot be written is named and skipped: the save
// still succeeds. A folder or a FIFO in its place is never replaced; a
// thumbnail whose write fails leaves no older save's picture beside the new
// slot.
TEST_F(Browser, AThumbnailThatCannotBeWrittenIsNamedAndSkipped) {
    const struct {
        const char *what;
        int kind; // 0: a folder, 1: a FIFO, 2: an older picture, its write failing
        const char *reason;
    } cases[] = {{"a folder", 0, "Is a directory"},
                 {"a FIFO", 1, "not a regular file"},
                 {"EIO at the write", 2, "Input/output error"}};
    const std::string path = slot_file(dir_, 2) + ".thumb";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind == 0) {
            ASSERT_TRUE(std::filesystem::create_directory(path));
        } else if (c.kind == 1) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        } else {
            write_text_file(path, thumb_bytes(pattern(128, 112).data()));
        }
        platform_set_fault_hook(c.kind == 2 ? fail_thumb_writes : nullptr);
        open();
        snes_savestate_menu_handle_key('3', 0);
        testing::internal::CaptureStderr();
        press(kX);
        const std::string said = testing::internal::GetCapturedStderr();
        platform_set_fault_hook(nullptr);
        EXPECT_TRUE(status_shows("SAVED SLOT 03"));
        EXPECT_TRUE(shows_text(142, 98 + 112, "SAVED", 0xFF9AA3B2, kEmptyBox));
        // The save's breadcrumb, then the one line.
        EXPECT_NE(said.find("savestate save: "), std::string::npos) << said;
        EXPECT_EQ(said.substr(said.find('\n') + 1), "Not saved: " + path +
                                                        " could not be written (" + c.reason +
                                                        "); the file is left as it is\n");
        struct stat info;
        const bool there = lstat(path.c_str(), &info) == 0;
        const bool kept = c.kind == 0   ? there && S_ISDIR(info.st_mode)
                          : c.kind == 1 ? there && S_ISFIFO(info.st_mode)
                                        : !there; // the older save's picture is gone
        EXPECT_TRUE(kept);
        EXPECT_TRUE(temporaries_in(dir_.path()).empty());
        snes_savestate_menu_close();
        std::filesystem::remove(path);
    }
}

// What the compose hooks of the next test render and report.
std::vector<uint32_t> s_composed_picture;
int s_compose_width, s_compose_height, s_compose_capacity;
bool s_compose_result;

int test_compose(uint32_t *pixels, int capacity, int *width, int *height) {
    s_compose_capacity = capacity;
    size_t count = std::min(s_composed_picture.size(), (size_t)capacity);
    std::copy(s_composed_picture.begin(), s_composed_picture.begin() + count, pixels);
    *width = s_compose_width;
    *height = s_compose_height;
    return s_compose_result;
}

TEST_F(Browser, ComposedPictureUnlessTheHookFailsOrReportsTooMuch) {
    std::vector<uint32_t> live = machine_sample();
    const struct {
        const char *what;
        int width, height;
        bool result, composed;
    } cases[] = {
        {"composed", 300, 200, true, true},
        {"exactly the capacity", 512, 512, true, true},
        {"past the capacity", 513, 512, true, false},
        {"failed", 300, 200, false, false},
        {"zero width", 0, 200, true, false},
    };
    snes_savestate_menu_set_compose(test_compose);
    for (const auto &c : cases) {
        note_picture(); // the live sample the fallback uses
        s_compose_width = c.width;
        s_compose_height = c.height;
        s_compose_result = c.result;
        s_composed_picture = pattern(c.width > 0 ? c.width : 1, c.height);
        open();
        snes_savestate_menu_handle_key('1', 0);
        press(kX);
        EXPECT_EQ(s_compose_capacity, 262144) << c.what;
        std::vector<uint32_t> expected =
            c.composed ? sample_of(s_composed_picture.data(), c.width, c.height) : live;
        EXPECT_EQ(read_text_file(slot_file(dir_, 0) + ".thumb"), thumb_bytes(expected.data()))
            << c.what;
        EXPECT_TRUE(box_shows(0, expected.data())) << c.what;
        snes_savestate_menu_close();
    }
}

TEST_F(Browser, LoadRestoresTheMachineClosesAndToasts) {
    open();
    snes_savestate_menu_handle_key('1', 0);
    press(kX);
    ASSERT_TRUE(status_shows("SAVED SLOT 01"));
    uint32_t saved = ram_crc();
    snes_savestate_menu_close();
    headless_machine_run_frames(3);
    ASSERT_NE(ram_crc(), saved) << "the cartridge changes work RAM every frame";
    uint64_t generation = RtlStateGeneration();
    open();
    snes_savestate_menu_handle_key('1', 0);
    press(kA);
    EXPECT_EQ(out_, "*** Loading slot 0: " + slot_file(dir_, 0) + "\n");
    EXPECT_FALSE(snes_savestate_menu_is_open());
    EXPECT_EQ(ram_crc(), saved);
    EXPECT_NE(RtlStateGeneration(), generation);
    EXPECT_TRUE(toast_shows("Slot 1 loaded"));
    // A slot file the runtime refuses: the browser stays open and says so.
    write_text_file(slot_file(dir_, 1), "not a snapshot");
    open();
    snes_savestate_menu_handle_key('2', 0);
    press(kA);
    EXPECT_TRUE(snes_savestate_menu_is_open());
    EXPECT_TRUE(status_shows("LOAD FAILED: SLOT 02"));
}

TEST_F(Browser, NetplayEntryPointsWithNoNetplayGame) {
    // Show: this peer is not the host, so it only mirrors the host's menu.
    EXPECT_EQ(snes_savestate_menu_netplay_show(), 1);
    EXPECT_TRUE(snes_savestate_menu_is_open());
    EXPECT_TRUE(shows_text(20, 422, "NETPLAY: THE HOST CONTROLS THIS MENU", 0xFFB8BDC8, kFooter));
    // The host's cursor, with slots outside 0..11 ignored.
    snes_savestate_menu_netplay_cursor(6);
    EXPECT_EQ(snes_savestate_menu_selected(), 6);
    for (int slot : {-1, 12, -2147483647 - 1}) snes_savestate_menu_netplay_cursor(slot);
    EXPECT_EQ(snes_savestate_menu_selected(), 6);
    // Status texts: one integer conversion is given slot + 1; any other
    // format is shown as it is.
    const struct {
        const char *format;
        int slot;
        const char *shown;
    } statuses[] = {
        {"SAVED SLOT %02d", 0, "SAVED SLOT 01"},
        {"LOADING SLOT %i ON EVERY PEER", 11, "LOADING SLOT 12 ON EVERY PEER"},
        {"100%% %+3d", 1, "100%  +2"},
        {"%-4u|", 2, "3   |"},
        {"%d %s %n", 3, "%d %s %n"},
        {"%s", 3, "%s"},
        {"%d %d", 3, "%d %d"},
        {"%ld", 3, "%ld"},
        {"%x", 3, "%x"},
        {"%#d", 3, "%#d"},
        {"%.2d", 3, "%.2d"},
        {"%*d", 3, "%*d"},
        {"NO NUMBER", 3, "NO NUMBER"},
        {"100%", 3, "100%"},
        {"%99999999999d", 3, "%99999999999d"},
    };
    for (const auto &s : statuses) {
        snes_savestate_menu_netplay_status(s.format, s.slot);
        EXPECT_TRUE(status_shows(s.shown)) << s.format;
    }
    snes_savestate_menu_netplay_status(std::string(60, 'W').c_str(), 0);
    EXPECT_TRUE(status_shows(std::string(47, 'W').c_str())) << "cut to 47 characters";
    // Writing a slot: only 0..11, with its thumbnail.
    for (int slot : {-1, 12}) EXPECT_EQ(snes_savestate_menu_netplay_write_slot(slot), 0) << slot;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << "nothing written";
    testing::internal::CaptureStdout();
    EXPECT_EQ(snes_savestate_menu_netplay_write_slot(3), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_text_file(slot_file(dir_, 3) + ".thumb"), thumb_bytes(machine_sample().data()));
    snes_savestate_menu_netplay_cursor(4);
    EXPECT_TRUE(box_shows(0, machine_sample().data())) << "slot 4's new thumbnail";
    // The status reads the thumbnail files again: one written behind the
    // browser's back shows only then.
    std::vector<uint32_t> picture = pattern(128, 112);
    write_text_file(slot_file(dir_, 4) + ".thumb", thumb_bytes(picture.data()));
    EXPECT_FALSE(box_shows(1, picture.data()));
    snes_savestate_menu_netplay_status("SAVED SLOT %02d", 4);
    EXPECT_TRUE(box_shows(1, picture.data()));
    // Hide closes it like a local close; opened locally it is not mirrored.
    snes_savestate_menu_netplay_hide();
    EXPECT_FALSE(snes_savestate_menu_is_open());
    open();
    EXPECT_TRUE(shows_text(20, 422, "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  1-9 JUMP",
                           0xFFB8BDC8, kFooter));
}

// The whole panel: slot 1 with the picture saved with it, slot 2 with a slot
// file but no thumbnail ("SAVED"), slot 3 new; the times are the files'
// modification times, read in UTC.
TEST_F(Browser, PanelPicture) {
    start(kDemoRom);
    setenv("TZ", "UTC", 1);
    tzset();
    open();
    snes_savestate_menu_handle_key('1', 0);
    press(kX);
    ASSERT_TRUE(status_shows("SAVED SLOT 01"));
    write_text_file(slot_file(dir_, 1), "a slot file");
    const struct timeval times[2][2] = {{{1767225600, 0}, {1767225600, 0}}, // 2026-01-01 00:00
                                        {{1781000000, 0}, {1781000000, 0}}};
    ASSERT_EQ(utimes(slot_file(dir_, 0).c_str(), times[0]), 0);
    ASSERT_EQ(utimes(slot_file(dir_, 1).c_str(), times[1]), 0);
    snes_savestate_menu_close();
    open();
    const uint32_t *panel = current_panel();
    ASSERT_NE(panel, nullptr);
    std::string path = std::string(CORVATH_TEST_DATA_DIR) + "/golden/savestate_menu_panel.png";
    EXPECT_TRUE(golden_image_matches(path, panel, 512, 448, 512));
    unsetenv("TZ");
    tzset();
}

} // namespace
