// The save media rows and panels drawn in a headless ImGui window over real
// files in a temporary folder: the password row's edit, save and cancel
// against the core's password record and text file, the battery-save row's
// Import through a fake zenity first on PATH and Clear, a 0-byte save, a
// long UTF-8 save name cut on a character boundary, the memory-card slot's
// block count and requests, and the Transfer Pak body's texts.
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_save_panel.h"
#include "launcher/ui/launcher_widgets.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <float.h>
#include <functional>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The width of the headless window. The button columns below are measured from its right edge.
constexpr float kWidth = 640.0f;
// The rows' right-aligned buttons, 84 wide: Edit and Clear end at the right
// edge, Import and Save stand 84 + 8 before them.
constexpr float kRightX = kWidth - 42.0f;
constexpr float kLeftX = kWidth - 84.0f - 8.0f - 42.0f;

// True when part occurs anywhere in text.
bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Reads the sequence length from each lead byte (0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3,
// 11110xxx 4) and requires every following byte to match 10xxxxxx. A stray continuation byte or a
// sequence cut short at the end fails. Example: "é" is C3 A9; C3 >> 5 is 6, so the length is 2,
// and A9 & 0xC0 is 0x80.
bool valid_utf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

class SaveMedia : public testing::Test {
  protected:
    // PATH holds only the temporary bin folder, so the fake zenity written there is the only
    // dialog program that can be found. env_ restores PATH and HOME after the test.
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("bin").c_str(), 0755), 0);
        setenv("PATH", dir_.file("bin").c_str(), 1);
        setenv("HOME", dir_.path().c_str(), 1);
        launcher_theme_by_name(&theme_, "SNES");
        // The picker state and its failure flag are globals, so they are reset before each test
        // and again in TearDown.
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
    }
    void TearDown() override { g_picker = BuiltinPickerState(); }

    // texts_ keeps copies of the paths so that the config's c_str pointers stay valid during init.
    // An empty argument gives a null path, which leaves that media out.
    LauncherModel &init(const std::string &save, const std::string &record = "",
                        const std::string &text = "") {
        texts_ = {save, record, text};
        RedavaLauncherCConfig config = {};
        config.system_name = "SUPER NINTENDO";
        config.save_path = save.empty() ? nullptr : texts_[0].c_str();
        config.password_record_path = record.empty() ? nullptr : texts_[1].c_str();
        config.password_text_path = text.empty() ? nullptr : texts_[2].c_str();
        launcher_model_init(model_.get(), nullptr, &config, nullptr);
        model_->media_persist_by_host = 1;
        return *model_;
    }

    // The helpers redraw the rows each frame, so they are handed a callable rather than a single
    // draw.
    std::function<void()> rows() {
        return [this] { draw_save_row(model_.get(), theme_); };
    }

    ScopedEnv env_{{"PATH", "HOME"}};
    TempDir dir_;
    std::vector<std::string> texts_;
    LauncherTheme theme_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(SaveMedia, PasswordRowEditsThroughTheCore) {
    ImGuiWindowFixture ui(kWidth, 200.0f);
    // Only a password file: the row ends after the password line.
    LauncherModel &t = init("", "", dir_.file("pw.txt"));
    std::string text = shown_text(ui, rows());
    EXPECT_TRUE(has(text, "Password")) << text;
    EXPECT_TRUE(has(text, "(Not set)")) << text;
    EXPECT_FALSE(has(text, "no save yet")) << text;
    std::vector<ImVec2> right = controls_along(ui, kRightX, rows());
    // With only a password file, the right-hand column holds one control.
    ASSERT_EQ(right.size(), 1u); // Edit
    // Edit starts empty: saving at once stores an empty line, not the
    // placeholder.
    press(ui, right[0], rows());
    EXPECT_TRUE(has(shown_text(ui, rows()), "Save"));
    // While editing, Save takes the left button position on the Edit row.
    press(ui, ImVec2(kLeftX, right[0].y), rows());
    EXPECT_EQ(read_text_file(dir_.file("pw.txt")), "\n");
    EXPECT_STREQ(t.password_display, "");

    // The record form: the core refuses a short entry and takes twelve
    // digits; Cancel leaves edit mode without a call.
    LauncherModel &m = init("", dir_.file("pw.bin"));
    struct Step {
        const char *typed;
        bool save;
        const char *display;
    } steps[] = {
        {"1234", true, ""},
        {"1234-5678-1234", false, ""},
        {"1234-5678-1234", true, "1234-5678-1234"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        press(ui, right[0], rows());                   // Edit
        // Clicking the field gives it keyboard focus, so the queued characters go into it.
        press(ui, ImVec2(200.0f, right[0].y), rows()); // the field
        // Edit copied the shown password, still none, into the field.
        ImGuiIO &io = ImGui::GetIO();
        io.AddInputCharactersUTF8(s.typed);
        // One frame lets ImGui deliver the queued characters to the focused field before the
        // button is pressed.
        ui.frame(rows());
        // Save sits at kLeftX and Cancel takes Edit's place at kRightX. The first step's save of
        // "1234" is refused, so the shown password stays empty.
        press(ui, ImVec2(s.save ? kLeftX : kRightX, right[0].y), rows());
        EXPECT_STREQ(m.password_display, s.display);
        text = shown_text(ui, rows());
        EXPECT_FALSE(has(text, "Cancel")) << text; // edit mode left
        EXPECT_TRUE(has(text, *s.display ? s.display : "(Not set)")) << text;
    }
    EXPECT_TRUE(file_exists(dir_.file("pw.bin")));
}

TEST_F(SaveMedia, BatteryRowImportsThroughTheDesktopDialogAndClears) {
    ImGuiWindowFixture ui(kWidth, 200.0f);
    const std::string save = dir_.file("game.srm");
    write_text_file(save, "old save");
    write_text_file(dir_.file("chosen.srm"), "new save");
    // The fake dialog only prints the chosen file's path, which is how a picker answer reaches the
    // launcher.
    write_text_file(dir_.file("bin/zenity"), "#!/bin/sh\necho '" + dir_.file("chosen.srm") + "'\n");
    chmod(dir_.file("bin/zenity").c_str(), 0755);
    init(save);
    std::string text = shown_text(ui, rows());
    EXPECT_TRUE(has(text, "Save")) << text;
    EXPECT_TRUE(has(text, "game.srm")) << text;
    const std::vector<ImVec2> clear = controls_along(ui, kRightX, rows());
    const std::vector<ImVec2> import = controls_along(ui, kLeftX, rows());
    ASSERT_EQ(clear.size(), 1u);
    ASSERT_EQ(import.size(), 1u);
    press(ui, import[0], rows());
    EXPECT_EQ(read_text_file(save), "new save");
    // Import keeps the replaced save as ".bak" before copying the chosen file over it.
    EXPECT_EQ(read_text_file(save + ".bak"), "old save");
    press(ui, clear[0], rows());
    EXPECT_FALSE(file_exists(save));
    EXPECT_EQ(read_text_file(save + ".bak"), "new save"); // the cleared save's copy
    // Without the file: "no save yet" and Clear disabled.
    text = shown_text(ui, rows());
    EXPECT_TRUE(has(text, "no save yet")) << text;
    // Hovers over Clear for two frames so that ImGui records the item under the mouse, then reads
    // whether that item is disabled. The mouse is moved off the window afterwards so later presses
    // start clean.
    auto clear_disabled = [&] {
        ImGui::GetIO().MousePos = clear[0];
        ui.frame(rows());
        ui.frame(rows());
        const bool disabled = GImGui->HoveredId != 0 && GImGui->HoveredIdDisabled;
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return disabled;
    };
    EXPECT_TRUE(clear_disabled());
    // A 0-byte save is present: named, and Clear removes it.
    write_text_file(save, "");
    EXPECT_FALSE(clear_disabled());
    EXPECT_TRUE(has(shown_text(ui, rows()), "game.srm"));
    press(ui, clear[0], rows());
    EXPECT_FALSE(file_exists(save));
}

TEST_F(SaveMedia, LongSaveNamesAreCutOnACharacterBoundary) {
    ImGuiWindowFixture ui(kWidth, 200.0f);
    std::string name;
    // Sixty two-byte characters make a 124-byte name with ".srm", too wide for the row, so the
    // display must be shortened.
    for (int i = 0; i < 60; ++i) name += "\xC3\xA9"; // "é"
    name += ".srm";
    const std::string save = dir_.file(name);
    write_text_file(save, "x");
    init(save);
    const std::string text = shown_text(ui, rows());
    // E2 80 A6 is the UTF-8 ellipsis placed where the name is cut.
    const size_t cut = text.find("\xE2\x80\xA6");
    ASSERT_NE(cut, std::string::npos) << text;
    const size_t start = text.find("\xC3\xA9");
    ASSERT_LT(start, cut);
    const std::string prefix = text.substr(start, cut - start);
    // The text before the ellipsis must be a leading part of the real name that ends on a whole
    // character.
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0);
    EXPECT_TRUE(valid_utf8(prefix));
    EXPECT_GT(prefix.size(), 0u);

    // The cut itself, in a table.
    struct Case {
        std::string in;
        float width;
        size_t out_size;
        std::string out;
    } cases[] = {
        {"short", 1000.0f, 64, "short"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 0.0f, 64, "\xE2\x80\xA6"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 1000.0f, 4, "\xC3\xA9"}, // cut to the buffer
        {"abcdef", 1000.0f, 4, "abc"},
        {"abcdef", 0.0f, 3, ""}, // no room for "…"
    };
    // The cuts run inside a frame so that CalcTextSize has a current font to measure with.
    ui.frame([&] {
        for (const Case &c : cases) {
            char out[64];
            elide_right(c.in.c_str(), c.width, out, c.out_size);
            EXPECT_EQ(std::string(out), c.out) << c.in;
        }
        // "ééé…" style cuts keep whole characters at any width.
        const std::string long_name = name;
        for (float w = 10.0f; w < 200.0f; w += 7.0f) {
            char out[64];
            elide_right(long_name.c_str(), w, out, sizeof(out));
            const std::string got = out;
            EXPECT_TRUE(valid_utf8(got)) << w;
            EXPECT_LE(ImGui::CalcTextSize(out).x, w + 1.0f) << w;
            // At every width from 10 to 199 in steps of 7, the result is valid UTF-8, fits within
            // one pixel of the width, and ends with the ellipsis.
            EXPECT_EQ(got.compare(got.size() - 3, 3, "\xE2\x80\xA6"), 0) << w;
        }
    });
}

TEST_F(SaveMedia, MemoryCardSlotCountsBlocksZeroToFourteenAndPicksFiles) {
    ImGuiWindowFixture ui(kWidth, 400.0f);
    LauncherModel &m = init("");
    // A local copy of the profile with one memory-card slot replaces the model's pointer, so the
    // shared profile is left as it was.
    LauncherSystemProfile cards = *m.system_profile;
    cards.save_kind = 2;
    cards.memcard_slots = 1;
    m.system_profile = &cards;
    EXPECT_TRUE(avail_save(&m));
    // Marking the card as inspected makes the panel show the block count read from
    // memcard_blocks_used.
    m.memcard_inspected[0] = 1;
    auto panel = [&] { panel_save_draw(&m, &theme_); };
    for (const auto &[word, shown] :
         {std::pair{0xFFFFu, "15 / 15"}, std::pair{0x8001u, "1 / 15"}, std::pair{0u, "0 / 15"}}) {
        m.memcard_blocks_used[0] = static_cast<uint16_t>(word);
        const std::string text = shown_text(ui, panel);
        EXPECT_TRUE(has(text, shown)) << text;
        EXPECT_TRUE(has(text, "Memory Card 1")) << text;
        EXPECT_FALSE(has(text, "Memory Card 2")) << text;
    }
    // Browse: an open request whose answer becomes the slot's card.
    write_text_file(dir_.file("card.mcd"), std::string(128 * 1024, '\0'));
    const std::vector<ImVec2> left = controls_along(ui, 60.0f, panel);
    ASSERT_EQ(left.size(), 1u); // Browse, under the picture's column
    press(ui, left.back(), panel);
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Select memory card image");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.mcd", "*.mcr", "*.mc"}));
    // A null answer cancels the picker and leaves the slot's path empty; the second press then
    // opens a new request.
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(m.settings.memcard_paths[0], "");
    press(ui, left.back(), panel);
    builtin_picker_finish(dir_.file("card.mcd").c_str());
    EXPECT_EQ(std::string(m.settings.memcard_paths[0]), dir_.file("card.mcd"));
    EXPECT_TRUE(has(shown_text(ui, panel), "card.mcd"));
}

TEST_F(SaveMedia, TransferPakBodyDescribesTheCartridge) {
    ImGuiWindowFixture ui(kWidth, 400.0f);
    LauncherModel &m = init("");
    // Draws the body for Transfer Pak slot 1; the texts below come from that slot's path and
    // description.
    auto body = [&] { pak_body_transfer(&m, theme_, 1); };
    std::string text = shown_text(ui, body);
    for (const char *part : {"Empty", "No cartridge", "Insert cartridge...", "Battery save",
                             "Default (runtime chooses)", "Browse save...", "Use default"})
        EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    // With no cartridge inserted there is nothing to remove, so Remove is not shown.
    EXPECT_FALSE(has(text, "Remove")) << text;

    snprintf(m.settings.tpak_rom_paths[1], sizeof(m.settings.tpak_rom_paths[1]), "%s",
             "/carts/red.gb");
    text = shown_text(ui, body);
    EXPECT_TRUE(has(text, "red.gb")) << text;
    EXPECT_TRUE(has(text, "No save data")) << text;
    EXPECT_TRUE(has(text, "Change cartridge...")) << text;
    EXPECT_TRUE(has(text, "Remove")) << text;

    TpakCartDescription info = {};
    info.valid = 1;
    snprintf(info.title, sizeof(info.title), "%s", "POCKET RED");
    snprintf(info.save_text, sizeof(info.save_text), "%s", "32 KB save");
    snprintf(info.id, sizeof(info.id), "%s", "AB12");
    info.kind = 2;
    memcpy(&m.tpak_info[1], &info, sizeof(info));
    // The description is used only when it is both valid and marked as inspected. Its save text
    // and ID are then joined with a middle dot.
    m.tpak_inspected[1] = 1;
    text = shown_text(ui, body);
    EXPECT_TRUE(has(text, "POCKET RED")) << text;
    EXPECT_TRUE(has(text, "32 KB save  \xC2\xB7  ID AB12")) << text;
}

} // namespace
