// The game-media and BIOS pick requests on real temporary files: the default
// path from the chosen ROM or REDAVA_DISC_HINT, the filters and titles each
// request carries, completions that ignore a cancel and otherwise reach the
// launcher core once, and the check/cross glyph's lines and size.
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_media_pick.h"
#include "launcher/ui/launcher_picker.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/scoped_cwd.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <optional>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A temporary tree with the working directory and HOME inside it and PATH
// holding only an empty bin folder, so every request opens the built-in
// browser, whose state shows the request.
class MediaPick : public testing::Test {
  protected:
    // SetUp points PATH and HOME into the temporary tree before switching the working directory
    // into it. It also resets the shared picker state and the native-failure flag, so the
    // assertions here only see what this test's own requests leave behind.
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("bin").c_str(), 0755), 0);
        setenv("PATH", dir_.file("bin").c_str(), 1);
        setenv("HOME", dir_.path().c_str(), 1);
        unsetenv("REDAVA_DISC_HINT");
        unsetenv("REDAVA_APPIMAGE_PATH");
        // The working directory moves only after the tree exists, and TearDown puts it back before
        // anything else is undone.
        cwd_.emplace(dir_.path());
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
    }
    // cwd_ is restored explicitly before the temporary tree is released. g_picker is cleared so a
    // browser left open here never reaches the next test.
    void TearDown() override {
        cwd_.reset();
        g_picker = BuiltinPickerState();
    }

    // Every call re-initialises the same heap model and returns a reference to it. A reference
    // from an earlier init therefore sees the newer configuration. media_persist_by_host is set
    // after init, so these in-process requests leave remembering media to the host.
    LauncherModel &init(const RedavaLauncherCConfig &config) {
        launcher_model_init(model_.get(), nullptr, &config, nullptr);
        model_->media_persist_by_host = 1;
        return *model_;
    }

    // env_ is declared first, so it is built before SetUp changes these four variables and
    // destroyed after cwd_ and dir_.
    ScopedEnv env_{{"PATH", "HOME", "REDAVA_DISC_HINT", "REDAVA_APPIMAGE_PATH"}};
    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(MediaPick, DefaultPathIsTheChosenRomElseTheHintWhenEitherNamesAFile) {
    write_text_file(dir_.file("chosen.sfc"), "x");
    write_text_file(dir_.file("hint.sfc"), "x");
    ASSERT_EQ(mkdir(dir_.file("folder").c_str(), 0755), 0);
    LauncherModel &m = init(RedavaLauncherCConfig{});
    struct Case {
        const char *name;
        std::string rom, hint; // hint empty: unset
        std::string expected;
    } cases[] = {
        {"chosen file", dir_.file("chosen.sfc"), dir_.file("hint.sfc"), dir_.file("chosen.sfc")},
        {"missing ROM, hint file", dir_.file("gone.sfc"), dir_.file("hint.sfc"),
         dir_.file("hint.sfc")},
        {"ROM is a folder, hint file", dir_.file("folder"), dir_.file("hint.sfc"),
         dir_.file("hint.sfc")},
        {"hint names a folder", "", dir_.file("folder"), ""},
        {"hint names a missing file", "", dir_.file("gone.sfc"), ""},
        {"neither", "", "", ""},
    };
    for (const Case &c : cases) {
        // rom_path is written directly rather than through a selection call, so only whether the
        // path names a regular file decides the case. For example, "ROM is a folder" fails that
        // test and falls through to the hint.
        snprintf(m.rom_path, sizeof(m.rom_path), "%s", c.rom.c_str());
        if (c.hint.empty())
            unsetenv("REDAVA_DISC_HINT");
        else
            setenv("REDAVA_DISC_HINT", c.hint.c_str(), 1);
        // A null pattern list with count 0 and the plain title "T" isolate the default path from
        // the other request fields.
        PickRequest r = rom_pick_request(&m, "T", nullptr, 0, nullptr, false);
        EXPECT_EQ(r.default_path, c.expected) << c.name;
    }

    // Title, null pattern entries skipped, description and nested copied.
    const char *patterns[] = {"*.sfc", nullptr, "*.smc", "*.never"};
    // Only the first three entries are read, so "*.never" lies beyond the count. The null entry is
    // skipped, which leaves {"*.sfc", "*.smc"}. The empty title is replaced by the default "Select
    // game file", and pick_kind 0 marks a game-file request.
    PickRequest r = rom_pick_request(&m, "", patterns, 3, "SNES ROM", true);
    EXPECT_EQ(r.pick_kind, 0);
    EXPECT_EQ(r.title, "Select game file");
    EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
    EXPECT_EQ(r.filter_desc, "SNES ROM");
    EXPECT_TRUE(r.nested);
    // A request built on its own carries no completion callback; only the request_* calls attach
    // one.
    EXPECT_FALSE(r.on_done);
    // With a null model there is no selection or hint to start from. A zero count ignores the
    // list, and a null description becomes "".
    r = rom_pick_request(nullptr, nullptr, patterns, 0, nullptr, false);
    EXPECT_TRUE(r.patterns.empty());
    EXPECT_EQ(r.filter_desc, "");
}

TEST_F(MediaPick, RomAndDiscCompletionsIgnoreACancelAndOtherwiseSelectTheFile) {
    write_text_file(dir_.file("game.sfc"), "x");
    write_text_file(dir_.file("disc2.cue"), "x");
    LauncherModel &m = init(RedavaLauncherCConfig{});
    // PATH holds no external picker, so the request opens the built-in browser and its title is
    // visible in g_picker.
    request_rom_picker(&m, "Select ROM", nullptr, 0, nullptr, false);
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Select ROM");
    // Finishing with null is a cancel. The model stays unselected and shows "(none)".
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(m.rom_selected);
    EXPECT_STREQ(m.rom_display_name, "(none)");
    request_rom_picker(&m, "Select ROM", nullptr, 0, nullptr, false);
    builtin_picker_finish(dir_.file("game.sfc").c_str());
    EXPECT_TRUE(m.rom_selected);
    EXPECT_STREQ(m.rom_display_name, "game.sfc");
    // The next request starts at the chosen file.
    request_rom_picker(&m, "Select ROM", nullptr, 0, nullptr, true);
    EXPECT_TRUE(g_picker.nested);
    // The browser's file name field is seeded with the chosen ROM's full path, which was taken
    // from the completion above.
    EXPECT_STREQ(g_picker.file_name, dir_.file("game.sfc").c_str());
    builtin_picker_finish(nullptr);

    // The entries are {number, label, default path}. The second slot's default is "d2.cue", and a
    // cancel must leave that untouched.
    const LauncherDiscEntry discs[] = {{1, nullptr, "d1.cue"}, {2, nullptr, "d2.cue"}};
    RedavaLauncherCConfig config = {};
    config.disc_table = discs;
    config.disc_table_count = 2;
    // This init reuses the model behind m, so d and m name the same object from here on.
    LauncherModel &d = init(config);
    ASSERT_EQ(d.disc_count, 2);
    // Slot index 1 is zero-based, so this is the table's second disc.
    request_disc_slot_picker(&d, 1, "Select Disc 2", nullptr, 0, nullptr, true);
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(launcher_model_disc_path(&d, 1), "d2.cue");
    request_disc_slot_picker(&d, 1, "Select Disc 2", nullptr, 0, nullptr, true);
    builtin_picker_finish(dir_.file("disc2.cue").c_str());
    EXPECT_EQ(std::string(launcher_model_disc_path(&d, 1)), dir_.file("disc2.cue"));
    // Filling slot 1 leaves slot 0 at its table default.
    EXPECT_STREQ(launcher_model_disc_path(&d, 0), "d1.cue");
}

TEST_F(MediaPick, BiosRequestUsesTheHostListOnlyWhenItHasEntries) {
    const char *host[] = {"*.img", nullptr, "*.bios"};
    struct Case {
        const char *name;
        const char *const *list;
        int count;
        const char *label;
        std::vector<std::string> patterns;
        std::string description;
    } cases[] = {
        {"no list", nullptr, 3, "Console BIOS", {"*.bin", "*.rom"}, "BIOS image (.bin .rom)"},
        {"count 0", host, 0, "Console BIOS", {"*.bin", "*.rom"}, "BIOS image (.bin .rom)"},
        {"host list", host, 3, "Console BIOS", {"*.img", "*.bios"}, "Console BIOS"},
        {"host list without label", host, 3, nullptr, {"*.img", "*.bios"}, "BIOS image"},
    };
    for (const Case &c : cases) {
        RedavaLauncherCConfig config = {};
        // Each iteration re-initialises the shared model, so nothing carries over from the
        // previous case's config.
        config.bios_picker_patterns = c.list;
        config.bios_picker_pattern_count = c.count;
        config.bios_picker_label = c.label;
        LauncherModel &m = init(config);
        // A null title becomes "Select BIOS file". The browser opens because no external picker is
        // on PATH.
        request_bios_picker(&m, nullptr, false);
        ASSERT_TRUE(g_picker.is_open) << c.name;
        EXPECT_STREQ(g_picker.title, "Select BIOS file") << c.name;
        EXPECT_EQ(g_picker.patterns, c.patterns) << c.name;
        EXPECT_EQ(g_picker.filter_desc, c.description) << c.name;
        builtin_picker_finish(nullptr);
    }

    // The current BIOS is the start; a cancel keeps it, a choice reaches
    // the core (which keeps the path of a BIOS it can use).
    write_text_file(dir_.file("old.bin"), "x");
    write_text_file(dir_.file("new.bin"), "y");
    RedavaLauncherCConfig config = {};
    // bios_used makes this a BIOS-using setup, so the picker starts from settings.bios_path, which
    // is written directly below.
    config.bios_used = 1;
    LauncherModel &m = init(config);
    snprintf(m.settings.bios_path, sizeof(m.settings.bios_path), "%s",
             dir_.file("old.bin").c_str());
    request_bios_picker(&m, "Pick", true);
    EXPECT_STREQ(g_picker.title, "Pick");
    EXPECT_TRUE(g_picker.nested);
    EXPECT_STREQ(g_picker.file_name, dir_.file("old.bin").c_str());
    builtin_picker_finish(nullptr);
    EXPECT_EQ(std::string(m.settings.bios_path), dir_.file("old.bin"));
    request_bios_picker(&m, "Pick", true);
    builtin_picker_finish(dir_.file("new.bin").c_str());
    // No BIOS check hook is installed, so an existing file is accepted and replaces the old path.
    EXPECT_EQ(std::string(m.settings.bios_path), dir_.file("new.bin"));
}

TEST_F(MediaPick, LobbyRequestNamesTheMediaAndTakesTheHostFilterFirst) {
    const char *host[] = {"*.bin", "*.cue"};
    // A one-entry null list gives the profile a non-null pattern pointer with nothing in it.
    // Together with a zero count, this lets the "no filter" case produce an empty pattern list.
    static const char *const kNone[] = {nullptr};
    struct Case {
        const char *name;
        const char *noun;
        const char *const *list;
        int count;
        bool no_profile_filter;
        std::string title;
        std::vector<std::string> patterns;
        std::string description;
    } cases[] = {
        {"host filter", "Disc", host, 2, false, "Select Disc", {"*.bin", "*.cue"}, "Discs"},
        {"profile filter",
         "",
         host,
         0,
         false,
         "Select ROM",
         {"*.sfc", "*.smc", "*.fig", "*.swc"},
         "SNES ROM (.sfc .smc .fig .swc)"},
        {"no filter", nullptr, nullptr, 0, true, "Select ROM", {}, ""},
    };
    for (const Case &c : cases) {
        RedavaLauncherCConfig config = {};
        config.media_noun = c.noun;
        config.rom_picker_patterns = c.list;
        config.rom_picker_pattern_count = c.count;
        // The label is set in every case but appears only when the host list has entries. The
        // "profile filter" case describes the profile's own patterns instead.
        config.rom_picker_label = "Discs";
        LauncherModel &m = init(config);
        ASSERT_NE(m.system_profile, nullptr);
        // The profile is copied, so the shared system profile is never edited. The model points at
        // the local copy only for the case that strips its filter, and the next init replaces that
        // pointer.
        LauncherSystemProfile bare = *m.system_profile;
        if (c.no_profile_filter) {
            bare.file_patterns = kNone;
            bare.file_pattern_count = 0;
            m.system_profile = &bare;
        }
        // The lobby request is never nested. An empty or null media noun falls back to "Select
        // ROM", while "Disc" gives "Select Disc".
        lobby_pick_game_rom(&m);
        ASSERT_TRUE(g_picker.is_open) << c.name;
        EXPECT_FALSE(g_picker.nested) << c.name;
        EXPECT_EQ(std::string(g_picker.title), c.title) << c.name;
        EXPECT_EQ(g_picker.patterns, c.patterns) << c.name;
        EXPECT_EQ(g_picker.filter_desc, c.description) << c.name;
        builtin_picker_finish(nullptr);
        EXPECT_FALSE(m.rom_selected) << c.name;
    }
}

// The glyph's two strokes: their colour and the box their vertices span,
// relative to the cursor, in units of the line height.
struct Strokes {
    ImU32 colour = 0;
    int vertices = 0;
    ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
};

TEST(StateMark, DrawsTwoStrokesInTheVerdictColourAndAdvancesOneLine) {
    LauncherTheme theme;
    launcher_theme_by_name(&theme, nullptr);
    ImGuiWindowFixture window;
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        // A passing verdict draws in the success colour and a failing one in the warning colour.
        // The vertex filter below keys on this packed colour.
        const float *c = theme.colors[ok ? LAUNCHER_THEME_SUCCESS : LAUNCHER_THEME_WARNING];
        const ImU32 want = ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3]));
        ImVec2 start, after;
        float h = 0;
        int before = 0;
        Strokes s;
        window.frame([&] {
            ImGui::SetWindowFontScale(4.0f); // a large glyph resolves its coordinates
            h = ImGui::GetTextLineHeight();
            ImGui::SetCursorPos(ImVec2(20, 30));
            start = ImGui::GetCursorScreenPos();
            ImDrawList *list = ImGui::GetWindowDrawList();
            // The vertex count before the call marks where state_mark's own vertices begin.
            // Earlier vertices in the window's list are skipped.
            before = list->VtxBuffer.Size;
            state_mark(ok, theme);
            for (int i = before; i < list->VtxBuffer.Size; ++i) {
                const ImDrawVert &v = list->VtxBuffer[i];
                if (v.col != want) continue;
                ++s.vertices;
                // Offsets from the cursor are divided by the line height, so the expected bounds
                // do not depend on the font scale.
                const ImVec2 p((v.pos.x - start.x) / h, (v.pos.y - start.y) / h);
                s.min = ImVec2(std::min(s.min.x, p.x), std::min(s.min.y, p.y));
                s.max = ImVec2(std::max(s.max.x, p.x), std::max(s.max.y, p.y));
            }
            // SameLine(0, 0) puts the cursor right after the glyph with no spacing, so the
            // cursor's x advance equals the glyph's width.
            ImGui::SameLine(0, 0);
            after = ImGui::GetCursorScreenPos();
        });
        EXPECT_GE(s.vertices, 8); // two lines
        // The strokes span the glyph's line coordinates, widened by the
        // anti-aliased 2-pixel stroke and ImGui's half-pixel offset.
        const float slack = 2.6f / h;
        // The check spans 0.16 to 0.84 of the line across and the cross 0.22 to 0.78. Each
        // stroke's extent is compared within slack.
        const float x0 = ok ? 0.16f : 0.22f, x1 = ok ? 0.84f : 0.78f;
        const float y0 = ok ? 0.24f : 0.26f, y1 = ok ? 0.76f : 0.74f;
        EXPECT_NEAR(s.min.x, x0, slack);
        EXPECT_NEAR(s.max.x, x1, slack);
        EXPECT_NEAR(s.min.y, y0, slack);
        EXPECT_NEAR(s.max.y, y1, slack);
        // The glyph advances exactly one line height, which makes it square.
        EXPECT_FLOAT_EQ(after.x - start.x, h);
    }
}

} // namespace
