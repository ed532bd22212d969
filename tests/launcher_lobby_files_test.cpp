// The files a netplay lobby's mods need from this machine, against the
// scripted fake client's lobby mods and the test mod provider: which
// resources are listed (once per label, only required ones without a good
// file, only of installed mods), the labels of a member's needed-files
// text, and the "Mod files needed" dialog: its texts and buttons, opening
// only when the list grows, never over the built-in file browser or
// another modal, and its place in the room page.
#include "launcher/ui/launcher_lobby_files.h"
#include "launcher/ui/launcher_netplay_room.h"
#include "launcher/ui/launcher_picker.h"
#include "support/fake_mod_provider.h"
#include "support/fake_netplay_table.h"
#include "support/fake_zenity.h" // ScopedPath
#include "support/host_files.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <stdio.h>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kTitle[] = "Mod files needed";

RedavaLauncherCNetplayLobbyMod lobby_mod(const char *package, const char *title, int installed,
                                         const char *features) {
    RedavaLauncherCNetplayLobbyMod mod = {};
    snprintf(mod.package_id, sizeof(mod.package_id), "%s", package);
    snprintf(mod.title, sizeof(mod.title), "%s", title);
    snprintf(mod.feature_ids, sizeof(mod.feature_ids), "%s", features);
    mod.installed = installed;
    return mod;
}

// The lobby runs three mods: Alpha (featA needs Disc 1 and Disc 2 and has
// an optional Extra; featG's Disc 3 is already supplied), Beta (featB needs
// a Disc 1 too, and a Manual whose chosen file is wrong) and Gamma, which
// this machine has not installed. pkgD/featD has only an optional file.
class LobbyFiles : public testing::Test {
  protected:
    void SetUp() override {
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
        write_text_file(dir.file("good.bin"), "x");
        write_text_file(dir.file("wrong.bin"), "x");
        FakeModFeature &a = provider.add("pkgA", "featA");
        provider.add_resource(a, "a1", "Disc 1", true);
        provider.add_resource(a, "a2", "Disc 2", true);
        provider.add_resource(a, "opt", "Extra", false);
        FakeModFeature &g = provider.add("pkgA", "featG");
        choose(provider.add_resource(g, "g1", "Disc 3", true), "good.bin");
        FakeModFeature &b = provider.add("pkgB", "featB");
        provider.add_resource(b, "b1", "Disc 1", true);
        RedavaLauncherCModResource &manual = provider.add_resource(b, "b2", "Manual", true);
        snprintf(manual.description, sizeof(manual.description), "The printed manual's scan.");
        choose(manual, "wrong.bin");
        provider.wrong_paths.insert(dir.file("wrong.bin"));
        provider.add_resource(provider.add("pkgC", "featC"), "c1", "Disc 9", true);
        provider.add_resource(provider.add("pkgD", "featD"), "d1", "Bonus", false);
        fake.lobby_mods = {lobby_mod("pkgA", "Alpha", 1, "featA,,featG"),
                           lobby_mod("pkgB", "Beta", 1, "featB"),
                           lobby_mod("pkgC", "Gamma", 0, "featC")};
        model->mod_provider = &provider.table;
        forget_seen_list();
    }
    void TearDown() override {
        forget_seen_list();
        g_picker = BuiltinPickerState();
    }
    void choose(RedavaLauncherCModResource &resource, const char *name) {
        snprintf(resource.chosen_path, sizeof(resource.chosen_path), "%s", dir.file(name).c_str());
    }
    RedavaLauncherCModResource &resource(const char *package, const char *feature, int index) {
        return provider.find(package, feature)->resources[(size_t)index];
    }
    // The dialog remembers the last list for the run: an empty list
    // forgets it.
    void forget_seen_list() {
        LauncherModel none = {};
        ui.frame([&] { draw_lobby_mod_files_popup(&none, theme, fake.table(), false); });
    }
    void draw() { draw_lobby_mod_files_popup(model.get(), theme, fake.table(), is_host); }
    // One frame of the dialog; whether it is open afterwards.
    bool frame_open() {
        bool open = false;
        ui.frame([&] {
            draw();
            open = ImGui::IsPopupOpen(kTitle);
        });
        return open;
    }
    // The dialog's buttons top to bottom: one per listed file, then Later.
    std::vector<ImVec2> buttons() {
        ui.frame([&] { draw(); });
        const ImGuiWindow *window = ImGui::FindWindowByName(kTitle);
        if (!window || !window->Active) return {};
        return controls_along(ui, window->Pos.x + window->WindowPadding.x + 6.0f, [&] { draw(); });
    }
    // The texts of the open dialog in one frame. The dialog is a window of
    // its own whose end stops ImGui's log, so the log goes to a file that
    // keeps what was written.
    std::string dialog_text() {
        const std::string log = dir.file("dialog.log");
        remove(log.c_str());
        ui.frame([&] {
            ImGui::LogToFile(-1, log.c_str());
            draw();
            ImGui::LogFinish();
        });
        return read_text_file(log);
    }
    void press_button(const ImVec2 &at) {
        press(ui, at, [&] { draw(); });
    }

    TempDir dir;
    ScopedPath path{dir.file("no-bin")}; // no dialog program: the built-in browser answers
    FakeModProvider provider;
    FakeNetplayTable fake;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    LauncherTheme theme = {};
    ImGuiWindowFixture ui{1000.0f, 700.0f};
    bool is_host = false;
};

std::vector<std::string> entries(const std::vector<LobbyMissingFile> &files) {
    std::vector<std::string> out;
    for (const LobbyMissingFile &f : files)
        out.push_back(f.package_id + "/" + f.feature_id + " " + f.mod_title + ": " +
                      f.resource.label);
    return out;
}

TEST_F(LobbyFiles, ListsEachNeededLabelOnceUnderTheFirstInstalledMod) {
    // Beta's Disc 1 is listed under Alpha; Extra is optional; Disc 3 has its
    // file; Manual's file is wrong, so it is listed; Gamma is not installed.
    const std::vector<std::string> expected = {
        "pkgA/featA Alpha: Disc 1", "pkgA/featA Alpha: Disc 2", "pkgB/featB Beta: Manual"};
    EXPECT_EQ(entries(lobby_local_missing_files(model.get(), fake.table())), expected);

    // Once Alpha's Disc 1 is supplied, Beta still needs its own.
    choose(resource("pkgA", "featA", 0), "good.bin");
    EXPECT_EQ(entries(lobby_local_missing_files(model.get(), fake.table())),
              std::vector<std::string>({"pkgA/featA Alpha: Disc 2", "pkgB/featB Beta: Disc 1",
                                        "pkgB/featB Beta: Manual"}));
}

TEST_F(LobbyFiles, MissingSlotsGiveAnEmptyList) {
    const struct {
        const char *what;
        void (*change)(LauncherModel &, FakeModProvider &, FakeNetplayTable &);
    } cases[] = {
        {"no provider",
         [](LauncherModel &m, FakeModProvider &, FakeNetplayTable &) { m.mod_provider = nullptr; }},
        {"no resource rows", [](LauncherModel &, FakeModProvider &p,
                                FakeNetplayTable &) { p.table.feature_resource_get = nullptr; }},
        {"no lobby mod rows", [](LauncherModel &, FakeModProvider &,
                                 FakeNetplayTable &t) { t.slots().lobby_mod_get = nullptr; }},
        {"a row the client cannot give",
         [](LauncherModel &, FakeModProvider &, FakeNetplayTable &t) {
             t.slots().lobby_mod_get = [](void *, int, RedavaLauncherCNetplayLobbyMod *) {
                 return 0;
             };
         }},
    };
    for (const auto &c : cases) {
        FakeModProvider provider_copy;
        provider_copy.features = provider.features;
        FakeNetplayTable table;
        table.lobby_mods = fake.lobby_mods;
        LauncherModel m = {};
        m.mod_provider = &provider_copy.table;
        c.change(m, provider_copy, table);
        EXPECT_TRUE(lobby_local_missing_files(&m, table.table()).empty()) << c.what;
    }
    EXPECT_TRUE(lobby_local_missing_files(model.get(), nullptr).empty());
    EXPECT_TRUE(lobby_local_missing_files(nullptr, fake.table()).empty());
}

TEST_F(LobbyFiles, NeededFileLabelsComeFromTheRequiredResources) {
    const struct {
        const char *text, *labels;
    } cases[] = {
        {"pkgA/featA;pkgD/featD", "Disc 1, Disc 2, featD"},
        {"pkgD/featD", "featD"},
        {"pkgA/featA;pkgB/featB", "Disc 1, Disc 2, Manual"},
        {"pkgZ/unknown", "unknown"},
        {";;", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lobby_files_labels(model.get(), c.text), c.labels) << c.text;
}

TEST_F(LobbyFiles, DialogListsEveryFileWithItsStateAndButton) {
    ASSERT_TRUE(frame_open());
    std::string text = dialog_text();
    EXPECT_TRUE(in_order(
        text, {"The host enabled mods that use files from your own copy of other games. Select "
               "them so the match can start.",
               "Disc 1", "(Alpha)", "Not selected", "Select file", "Disc 2", "(Alpha)",
               "Not selected", "Select file", "Manual", "(Beta)", "The printed manual's scan.",
               "File size does not match", "Change file", "Later"}))
        << text;
    EXPECT_EQ(text.find("Extra"), std::string::npos) << text;
    EXPECT_EQ(text.find("Disc 9"), std::string::npos) << text;

    is_host = true;
    text = dialog_text();
    EXPECT_NE(text.find("Mods enabled for this lobby use files from your own copy of other "
                        "games. Select them before you start the match."),
              std::string::npos)
        << text;
}

TEST_F(LobbyFiles, ButtonsPickTheFileAndTheDialogClosesWhenNothingIsMissing) {
    ASSERT_TRUE(frame_open());
    std::vector<ImVec2> at = buttons();
    ASSERT_EQ(at.size(), 4u);
    press_button(at[2]); // Manual's "Change file"
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Manual");
    builtin_picker_finish(dir.file("good.bin").c_str());
    EXPECT_EQ(provider.edits.back(), "path pkgB/featB/b2 " + dir.file("good.bin"));

    // A shorter list keeps the dialog open.
    EXPECT_TRUE(frame_open());
    at = buttons();
    ASSERT_EQ(at.size(), 3u);
    press_button(at[0]); // Disc 1
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Disc 1");
    builtin_picker_finish(dir.file("good.bin").c_str());
    EXPECT_EQ(provider.edits.back(), "path pkgA/featA/a1 " + dir.file("good.bin"));
    EXPECT_TRUE(frame_open());
    choose(resource("pkgA", "featA", 1), "good.bin");
    choose(resource("pkgB", "featB", 0), "good.bin");
    EXPECT_FALSE(frame_open()) << "nothing is missing any more";
}

TEST_F(LobbyFiles, LaterKeepsItClosedUntilTheListGrows) {
    ASSERT_TRUE(frame_open());
    std::vector<ImVec2> at = buttons();
    ASSERT_EQ(at.size(), 4u);
    press_button(at.back());
    EXPECT_FALSE(frame_open());

    // One of the files is supplied: still closed.
    provider.wrong_paths.clear();
    EXPECT_EQ(lobby_local_missing_files(model.get(), fake.table()).size(), 2u);
    EXPECT_FALSE(frame_open());
    EXPECT_FALSE(frame_open());

    // Gamma is installed: a file more is needed, and the dialog is back.
    fake.lobby_mods[2].installed = 1;
    EXPECT_TRUE(frame_open());
}

TEST_F(LobbyFiles, NotOpenedOverTheBuiltInBrowser) {
    g_picker.is_open = true;
    EXPECT_FALSE(frame_open());
    EXPECT_FALSE(frame_open());
    g_picker.is_open = false;
    EXPECT_TRUE(frame_open()) << "the first frame after the browser closed";
}

// In the room page the dialog waits while the Lobby Mods dialog is open and
// while this machine has no verified copy of the game (the Game ROM needed
// dialog comes first).
TEST_F(LobbyFiles, RoomShowsItOnlyOnceTheCopyIsReadyAndLobbyModsIsClosed) {
    model->netplay_enabled = 1;
    model->netplay_callbacks = fake.table();
    model->view = kLauncherViewLobby;
    fake.in_lobby = 1;
    const auto room_has_dialog = [&] {
        bool open = false;
        ui.frame([&] {
            draw_lobby(model.get(), theme);
            open = ImGui::IsPopupOpen(kTitle);
        });
        return open;
    };
    EXPECT_FALSE(room_has_dialog()) << "no verified copy yet";
    model->rom_selected = 1;
    snprintf(model->rom_path, sizeof(model->rom_path), "%s", dir.file("good.bin").c_str());
    snprintf(model->rom_size_text, sizeof(model->rom_size_text), "1 MB");
    model->lobby_mods_open = 1;
    EXPECT_FALSE(room_has_dialog());
    model->lobby_mods_open = 0;
    EXPECT_TRUE(room_has_dialog());
}

bool g_swap_asked = false; // whether the fake client holds a seat-swap request

// A pending "Swap seats?" keeps its place: the files dialog waits for it
// instead of opening beside it (which would close it), then opens.
TEST_F(LobbyFiles, RoomOpensItAfterAPendingSwapRequestNotBesideIt) {
    model->netplay_enabled = 1;
    model->netplay_callbacks = fake.table();
    model->view = kLauncherViewLobby;
    model->rom_selected = 1;
    snprintf(model->rom_path, sizeof(model->rom_path), "%s", dir.file("good.bin").c_str());
    snprintf(model->rom_size_text, sizeof(model->rom_size_text), "1 MB");
    fake.in_lobby = 1;
    fake.slots().incoming_swap_get = [](void *, char *name, int *requester) {
        snprintf(name, 64, "Rin");
        *requester = 1;
        return g_swap_asked ? 1 : 0;
    };
    // Whether "Swap seats?" and the files dialog are open after a frame.
    const auto room = [&] {
        std::pair<bool, bool> open;
        ui.frame([&] {
            draw_lobby(model.get(), theme);
            open = {ImGui::IsPopupOpen("Swap seats?"), ImGui::IsPopupOpen(kTitle)};
        });
        return open;
    };
    g_swap_asked = true;
    for (int i = 0; i < 4; i++) EXPECT_EQ(room(), std::make_pair(true, false)) << i;
    g_swap_asked = false;
    EXPECT_FALSE(room().first);
    EXPECT_EQ(room(), std::make_pair(false, true));
    EXPECT_EQ(room(), std::make_pair(false, true));
}

} // namespace
