// The Mods view's features page drawn in a headless ImGui window over a test
// provider, with a fake zenity first on PATH: the list's grouping, order,
// search and selection, the switches and the file pickers they start,
// "Disable all" with its undo, the Files section's buttons and the detail
// pane's texts; the sort order and search test as tables; and the page end
// to end in the demo program with the real mod provider over a package in
// its mods/preloaded folder.
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_directory_url.h"
#include "launcher/ui/launcher_mod_features.h"
#include "launcher/ui/launcher_picker.h"
#include "support/demo_mod_package.h"
#include "support/fake_mod_provider.h"
#include "support/fake_zenity.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/launcher_frame_fixture.h"
#include "support/xvfb_child.h"

#include "demo_rom_digest.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <float.h>
#include <memory>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Copies text into a fixed char array with snprintf bounded by N, so overlong text is cut and the
// field always ends in a NUL. N comes from the array type, so this only compiles for real arrays,
// not pointers.
template <size_t N>
void put(char (&field)[N], const char *text) {
    snprintf(field, N, "%s", text);
}

// Each test gets a fresh temp folder, a fake zenity whose bin folder ScopedPath puts first on
// PATH, a fake provider wired into a new model, and a 1000 x 700 headless ImGui window. Members
// are built in declaration order, so dir must stay before zenity and zenity before path.
class FeaturesPage : public testing::Test {
  protected:
    // The global picker state and the native-picker failure flag are reset so that a dialog or
    // failure left by an earlier test cannot leak in. The provider's table is wired into the model
    // before any frame is drawn.
    void SetUp() override {
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
        launcher_theme_by_name(&theme, "SNES");
        model->mod_provider = &provider.table;
    }
    // The picker is reset again on the way out so that later tests start without a pending picker.
    void TearDown() override { g_picker = BuiltinPickerState(); }

    void draw() { draw_mod_features(model.get(), theme); }

    // The texts one frame shows, in order.
    std::string shown() {
        // Many helpers call this first. The frame it draws creates the windows that id_of looks
        // for by name.
        return ui.shown_text([&] { draw(); });
    }

    // The id of an item drawn in the window whose name holds `window` under
    // the pushed ids `path` (the item's own label last).
    ImGuiID id_of(const char *window, const Lines &path) {
        // Only the first window whose name contains `window` as a substring is used. Its ID seeds
        // ImHashStr for each path part in turn, the way ImGui chains pushed IDs. For example,
        // {"Camera", "###mod_group"} hashes "Camera" into the list window's ID, then the header
        // label into that result.
        for (ImGuiWindow *w : GImGui->Windows) {
            if (!strstr(w->Name, window)) continue;
            ImGuiID id = w->ID;
            for (const std::string &part : path) id = ImHashStr(part.c_str(), 0, id);
            return id;
        }
        // The test is marked failed, but 0 is returned so the caller still runs.
        ADD_FAILURE() << "no window " << window;
        return 0;
    }

    // The items under the mouse down the column `x`, each once, in order.
    std::vector<ImGuiID> column(float x) {
        std::vector<ImGuiID> ids;
        for (float y = 1.0f; y < kHeight; y += 3.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            ui.frame([&] { draw(); });
            const ImGuiID id = GImGui->HoveredId;
            if (id && (ids.empty() || ids.back() != id)) ids.push_back(id);
        }
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return ids;
    }

    // A click on the item `id`, looked for between x0 and x1.
    void click(ImGuiID id, float x0 = 0.0f, float x1 = kWidth) {
        // Probes a grid 10 px apart in x, starting 4 px inside x0, and 4 px apart in y. One frame
        // is drawn per probe so that HoveredId matches the mouse position. The first position
        // where `id` is hovered gets the click.
        for (float x = x0 + 4.0f; x < x1; x += 10.0f)
            for (float y = 1.0f; y < kHeight; y += 4.0f) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                ui.frame([&] { draw(); });
                if (GImGui->HoveredId != id) continue;
                ui.click(ImVec2(x, y), [&] {
                    draw();
                    return false;
                });
                // One more frame after the click lets the page show its state after the press
                // before the test reads the model or the texts.
                ui.frame([&] { draw(); });
                return;
            }
        // The item was never hovered anywhere in the range, so nothing is clicked and the test
        // fails.
        ADD_FAILURE() << "item not found";
    }
    // Buttons such as "Disable all" sit in the fixture's own window, so the search covers the full
    // width.
    void click_header(const char *label) { click(id_of("fixture", {label}), 0.0f, kWidth); }
    // The switch of a listed feature (under its group's header).
    void click_switch(const char *group, const char *package, const char *id) {
        // The path mirrors the list's ID stack: the group header (an empty group is pushed as
        // "##general"), the package, the feature id, then the switch's "##enabled" label. The
        // search stays within x 0..60, where the switches sit.
        shown();
        click(
            id_of("##mod_feature_list", {group[0] ? group : "##general", package, id, "##enabled"}),
            0.0f, 60.0f);
    }
    void click_detail(const Lines &path) {
        shown();
        // Detail items are searched only from x = 330 rightward, so the list on the left can never
        // be hit by mistake.
        click(id_of("##mod_feature_detail", path), 330.0f, kWidth);
    }

    // Both click's probe grid and the fixture window use these bounds.
    static constexpr float kWidth = 1000.0f, kHeight = 700.0f;
    TempDir dir;
    // The fake picker lives in the per-test temp folder. While this fixture lives, ScopedPath puts
    // its bin folder first on PATH, so the page's file pickers run it.
    FakeZenity zenity{dir.path()};
    ScopedPath path{zenity.bin()};
    FakeModProvider provider;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    ImGuiWindowFixture ui{kWidth, kHeight};
    LauncherTheme theme;
};

// The addresses the folder opener was handed, and its answer.
std::vector<std::string> g_opened;
// This is the value record_opener returns, set per case. The page maps 1 to the "opened" status
// and 0 to the opener-failed status.
int g_opener_answer = 1;
// Installed through launcher_platform_set_url_opener. It records each address it is handed and
// returns g_opener_answer, so no real desktop opener runs.
int record_opener(const char *url) {
    g_opened.push_back(url);
    return g_opener_answer;
}

// Zeroing first leaves every unset field an empty string. The label is "Label " + id, which is the
// text the option tests look for.
RedavaLauncherCModOption option(const char *id, const char *group, const char *value) {
    RedavaLauncherCModOption o;
    memset(&o, 0, sizeof o);
    put(o.id, id);
    put(o.label, (std::string("Label ") + id).c_str());
    put(o.group, group);
    put(o.value, value);
    return o;
}

// Only the keys used by sorting and searching are set. Everything else stays zero, and the badge
// defaults to 0 (no stability word).
ModFeatureListItem item(const char *group, const char *name, const char *package, const char *id,
                        int badge = 0) {
    ModFeatureListItem it;
    memset(&it, 0, sizeof it);
    put(it.feature.group, group);
    put(it.feature.name, name);
    put(it.feature.package_id, package);
    put(it.feature.id, id);
    it.feature.badge = badge;
    return it;
}

// Bytes compare as they are, so "Camera" sorts before "audio" because 'C' (0x43) is below 'a'
// (0x61). An empty group sorts before any named one. Name, package id and feature id break ties in
// that order.
TEST(ModFeatureOrder, GroupNamePackageAndIdCompareByteWise) {
    const struct {
        ModFeatureListItem a, b;
        bool less;
    } cases[] = {
        {item("Camera", "z", "p", "f"), item("audio", "a", "a", "a"), true},
        {item("", "z", "z", "z"), item("A", "a", "a", "a"), true}, // "General" first
        {item("g", "Alpha", "z", "z"), item("g", "beta", "a", "a"), true},
        {item("g", "n", "p.a", "z"), item("g", "n", "p.b", "a"), true},
        {item("g", "n", "p", "f1"), item("g", "n", "p", "f2"), true},
        {item("g", "n", "p", "f"), item("g", "n", "p", "f"), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mod_feature_less(c.a, c.b), c.less)
            << c.a.feature.name << " " << c.b.feature.name;
        // For each strict case the reverse must be false too, so the order is a strict weak
        // ordering usable by std::sort.
        if (c.less) {
            EXPECT_FALSE(mod_feature_less(c.b, c.a)) << c.a.feature.name;
        }
    }
}

TEST(ModFeatureSearch, TheQueryIsFoundInAnyFieldAndTheStabilityWord) {
    // The query is matched without regard to case against the group, name, id, package, author,
    // description and status. Badge 1 adds the word "experimental" and badge 2 adds "developer",
    // and each word is only searchable with its own badge.
    ModFeatureListItem it = item("Camera", "Free Look", "pkg.one", "free");
    put(it.feature.package_author, "Ana");
    put(it.feature.description, "Moves the VIEW");
    put(it.feature.package_name, "Camera Pack");
    put(it.feature.status, "Needs attention");
    const struct {
        const char *query;
        int badge;
        bool found;
    } cases[] = {
        {"", 0, true},
        {"camera", 0, true},      // the group, any case
        {"view", 0, true},        // the description
        {"ana", 0, true},         // the author
        {"free camera", 0, true}, // fields joined with one blank
        {"attention", 0, true},
        {"experimental", 1, true},
        {"experimental", 0, false},
        {"Developer", 2, true},
        {"developer", 1, false},
        {"\xC3\x89", 0, false}, // non-ASCII letters do not fold
    };
    for (const auto &c : cases) {
        it.feature.badge = c.badge;
        EXPECT_EQ(mod_feature_text_matches(c.query, it.feature), c.found)
            << c.query << " " << c.badge;
    }
    // Only ASCII letters fold. An uppercase ASCII prefix still matches, but changing only the
    // trailing non-ASCII bytes stops the match.
    put(it.feature.description, "caf\xC3\xA9");
    EXPECT_TRUE(mod_feature_text_matches("CAF\xC3\xA9", it.feature));
    EXPECT_FALSE(mod_feature_text_matches("caf\xC3\x89", it.feature));
}

TEST_F(FeaturesPage, EmptyListsSayWhy) {
    // With no features, both the list and the detail pane show their empty-state texts.
    std::string text = shown();
    EXPECT_TRUE(in_order(
        text, {"No mod features installed.", "Install or select a feature to configure it."}))
        << text;
    // A search that hides every feature keeps the selected one in the pane.
    provider.add("pkg", "a");
    provider.add("pkg", "b");
    // Feature "b" (index 1) is selected, then hidden by the search. The list reports no matches,
    // but the detail pane still shows "b" and its origin, and the index is not reset.
    model->mod_feature_selected = 1;
    put(model->mod_search, "nothing like it");
    text = shown();
    EXPECT_TRUE(in_order(text, {"No matching features.", "F b", "From pkg"})) << text;
    EXPECT_EQ(model->mod_feature_selected, 1);
}

// The empty group is headed "General" and comes first; the other headers follow in byte order, so
// "Camera" comes before "audio". Each row shows the name, then the package name and any version
// after two blanks.
TEST_F(FeaturesPage, FeaturesAreGroupedUnderSortedHeaders) {
    provider.add("p", "x", "audio");
    provider.add("p", "y", "Camera");
    provider.add("q", "z");
    provider.add("p", "same", "Camera");
    provider.add("p", "same", "Camera");
    // Features 3 and 4 are equal on every sort key. Only their package names and version tell the
    // rows apart, and here they keep the order the provider lists them in.
    put(provider.features[3].row.package_name, "first copy");
    put(provider.features[4].row.package_name, "second copy");
    put(provider.features[4].row.package_version, "2.0");
    std::string text = shown();
    EXPECT_TRUE(in_order(text, {"General", "F z\nq", "Camera", "F same\nfirst copy",
                                "F same\nsecond copy  2.0", "F y\np", "audio", "F x\np"}))
        << text;
    // A closed header hides its rows until a search opens every header.
    shown();
    // Collapses the Camera header, found by the ID path the list pushes for that group's header.
    click(id_of("##mod_feature_list", {"Camera", "###mod_group"}), 0.0f, 330.0f);
    text = shown();
    EXPECT_EQ(text.find("F y"), std::string::npos) << text;
    EXPECT_TRUE(in_order(text, {"General", "F z", "Camera", "audio", "F x"})) << text;
    // A search opens every header, so "F y" shows again. A header with no matching row (audio) is
    // not drawn at all.
    put(model->mod_search, "f y");
    text = shown();
    EXPECT_TRUE(in_order(text, {"Camera", "F y"})) << text;
    EXPECT_EQ(text.find("audio ###"), std::string::npos) << text;
}

// Sorted, the list is b and c (a-group) then a (b-group), which is indices 1, 2, 0. "The first in
// list order" is therefore 1, or 2 when feature 1 is concealed. hide_concealed makes the table
// drop rows whose hidden flag is set.
TEST_F(FeaturesPage, TheSelectionIsCorrectedInTheSameFrame) {
    provider.add("p", "a", "b-group");
    provider.add("p", "b", "a-group");
    provider.add("p", "c", "a-group");
    provider.table.hide_concealed = 1;
    const struct {
        int selected;
        const char *search;
        int hidden; // index of a concealed feature, -1 none
        int expected;
    } cases[] = {
        {1, "", -1, 1},    // listed: kept
        {9, "", -1, 2},    // past the end: the last one
        {1, "", 1, 2},     // concealed: the first in list order
        {1, "zzz", 1, 0},  // concealed, nothing matches: the first listed
        {2, "F a", -1, 2}, // hidden by the search only: kept
        {-5, "", -1, 1},   // not an index: the first in list order
    };
    for (const auto &c : cases) {
        // Each case conceals at most one feature and clears the flag on all the others.
        for (size_t i = 0; i < provider.features.size(); ++i)
            provider.features[i].row.hidden = static_cast<int>(i) == c.hidden;
        model->mod_feature_selected = c.selected;
        put(model->mod_search, c.search);
        shown();
        EXPECT_EQ(model->mod_feature_selected, c.expected) << c.selected << " " << c.search;
    }
}

// Disable all switches off the enabled features in list order. Feature "off" is already off and
// gets no edit. When c refuses, the edits done so far are undone in reverse (b, then a), d is
// never reached, and the provider's refusal text becomes the status.
TEST_F(FeaturesPage, DisableAllUndoesItsWorkWhenOneRefuses) {
    provider.add("p", "a", "", true);
    provider.add("p", "b", "", true);
    provider.add("p", "off", "", false);
    provider.add("p", "c", "", true);
    provider.add("p", "d", "", true);
    provider.features[3].refuse_enable = true;
    provider.refuse_text = "c is needed by d";
    shown();
    click_header("Disable all");
    EXPECT_EQ(provider.edits,
              Lines({"enable p/a 0", "enable p/b 0", "enable p/b 1", "enable p/a 1"}));
    EXPECT_STREQ(model->mod_status, "c is needed by d");
    EXPECT_EQ(provider.features[0].row.enabled, 1);

    // Without a text of its own the failure rule speaks.
    provider.edits.clear();
    // An empty refusal text makes the page fall back to its generic failure message.
    provider.refuse_text = "";
    mod_features_disable_all(model.get());
    EXPECT_STREQ(model->mod_status, "The mod operation failed.");

    // A row that cannot be read changes nothing.
    provider.edits.clear();
    // Reading row 4 fails before any edit is sent. The rows must therefore be read up front, so a
    // bad row leaves every feature as it was.
    provider.failed_reads_at = 4;
    provider.refuse_text = "no row";
    mod_features_disable_all(model.get());
    EXPECT_TRUE(provider.edits.empty());
    EXPECT_STREQ(model->mod_status, "no row");

    // Concealed features the provider hides are left alone; with nothing
    // refusing every other one goes off.
    provider.failed_reads_at = -1;
    provider.features[3].refuse_enable = false;
    // d is concealed and skipped, so only a, b and c are switched off. A second run finds nothing
    // enabled and sends no edits, yet it still writes the success status into the cleared field.
    provider.features[4].row.hidden = 1;
    provider.table.hide_concealed = 1;
    mod_features_disable_all(model.get());
    EXPECT_EQ(provider.edits, Lines({"enable p/a 0", "enable p/b 0", "enable p/c 0"}));
    EXPECT_STREQ(model->mod_status, "All mod features disabled. Changes apply on PLAY.");
    provider.edits.clear();
    put(model->mod_status, "");
    mod_features_disable_all(model.get());
    EXPECT_TRUE(provider.edits.empty());
    EXPECT_STREQ(model->mod_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(FeaturesPage, SwitchingOnAsksForTheRequiredFilesInTurn) {
    // hd has required "one", optional "opt" and required "two". Switching it on sends the enable
    // edit first, then opens one picker per required file in resource order, skipping the optional
    // one. Each answered path follows as its own path edit.
    FakeModFeature &f = provider.add("pkg", "hd", "Video");
    provider.add_resource(f, "one", "First disc", true);
    provider.add_resource(f, "opt", "Bonus disc", false);
    provider.add_resource(f, "two", "Second disc", true);
    FakeModFeature &g = provider.add("pkg", "music", "Video");
    provider.add_resource(g, "tracks", "Track folder", true, "*.bin", "folder");
    // The answered files are created first so the picks point at real files.
    for (const char *name : {"one.bin", "two.bin"}) write_text_file(dir.file(name), "x");
    zenity.answer({dir.file("one.bin"), dir.file("two.bin")});
    click_switch("Video", "pkg", "hd");
    Lines calls = zenity.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("[First disc]"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("[Second disc]"), std::string::npos) << calls[1];
    EXPECT_EQ(provider.edits, Lines({"enable pkg/hd 1", "path pkg/hd/one " + dir.file("one.bin"),
                                     "path pkg/hd/two " + dir.file("two.bin")}));
    // Switching off asks nothing; a required folder opens the folder picker.
    zenity.answer({""});
    // Switching hd off opens no dialog. The queued empty answer is then used by music's folder
    // picker and leaves the folder unselected, and the status sends the user to the Files section.
    click_switch("Video", "pkg", "hd");
    EXPECT_TRUE(zenity.calls().empty());
    click_switch("Video", "pkg", "music");
    // A folder kind gives --directory and no --file-filter, even though the resource was given the
    // "*.bin" pattern.
    EXPECT_EQ(zenity.calls(), Lines({"[--file-selection][--directory][--title][Track folder]"}));
    EXPECT_STREQ(model->mod_status,
                 "Track folder not selected. Select it under Files before PLAY.");
    // A refused switch applies the failure rule.
    provider.features[1].refuse_enable = true;
    // The switch is refused before any picker runs, so no dialog opens. With no refusal text of
    // its own, the status is the generic failure message.
    provider.refuse_text = "";
    zenity.answer({});
    click_switch("Video", "pkg", "music");
    EXPECT_STREQ(model->mod_status, "The mod operation failed.");
    EXPECT_TRUE(zenity.calls().empty());
}

TEST_F(FeaturesPage, FilesOfferTheirButtonsAndSayWhatHappened) {
    FakeModFeature &f = provider.add("pkg", "f");
    provider.add_resource(f, "req", "Main disc", true);
    provider.add_resource(f, "opt", "Bonus disc", false);
    // The three resources cover a required file that exists (Selected), an optional file that does
    // not exist (File not found) and an optional directory resource whose chosen path is actually
    // a file.
    provider.add_resource(f, "dir", "Track folder", false, "", "directory");
    write_text_file(dir.file("main.bin"), "x");
    put(f.resources[0].chosen_path, dir.file("main.bin").c_str());
    put(f.resources[1].chosen_path, dir.file("bonus.bin").c_str());
    put(f.resources[2].chosen_path, dir.file("main.bin").c_str()); // a file, not a folder
    std::string text = shown();
    EXPECT_TRUE(in_order(text, {"Files", "Main disc", "Selected", "main.bin", "Change file",
                                "Bonus disc (optional)", "File not found", "bonus.bin",
                                "Change file", "Clear selection", "Track folder (optional)",
                                "Change folder", "Clear selection", "Open folder"}))
        << text;
    // The required file has no "Clear selection".
    EXPECT_TRUE(in_order(text, {"Main disc", "Change file", "Bonus disc"})) << text;
    EXPECT_FALSE(in_order(text, {"Main disc", "Clear selection", "Bonus disc"})) << text;

    // Open folder checks that the path is a folder, so a plain file gets the "does not exist"
    // status.
    click_detail({"dir", "Open folder"});
    EXPECT_STREQ(model->mod_status, "Could not open folder: The selected folder does not exist.");
    click_detail({"opt", "Clear selection"});
    // Clearing sends a path edit with an empty value.
    EXPECT_EQ(provider.edits, Lines({"path pkg/f/opt "}));
    EXPECT_STREQ(model->mod_status, "Bonus disc selection cleared. Changes apply on PLAY.");
    // "Change file" picks one resource: its patterns, no chain.
    zenity.answer({dir.file("main.bin")});
    // "Change file" asks for this one resource only. The dialog gets its title and a "Game files"
    // filter built from its pattern, and the accepted file gives the "verified" status.
    click_detail({"req", "Change file"});
    EXPECT_EQ(zenity.calls(),
              Lines({"[--file-selection][--title][Main disc][--file-filter=Game files | *.bin]"}));
    EXPECT_STREQ(model->mod_status, "Main disc verified. Changes apply on PLAY.");
}

TEST_F(FeaturesPage, TheDetailPaneShowsOriginStabilityCameraStatusAndFindings) {
    FakeModFeature &f = provider.add("pkg.cam", "look", "Camera", true);
    put(f.row.package_name, "Cam Pack");
    put(f.row.package_version, "1.2");
    // The description carries "%s" and "##" and must be shown as is. This shows it is printed as
    // plain text, not used as a format string or an ImGui label.
    put(f.row.description, "Turns the view %s ##freely");
    put(f.row.status, "Needs attention");
    f.row.needs_attention = 1;
    f.row.badge = 1;
    f.row.camera_controls = 1;
    RedavaLauncherCModDiagnostic d;
    memset(&d, 0, sizeof d);
    d.severity = 2;
    put(d.message, "Conflicts with another camera");
    put(d.code, "resource:data");
    put(d.other_package_id, "other.pkg");
    put(d.other_feature_id, "orbit");
    // The first diagnostic names a resource code and another package, so both lines show. The copy
    // without a package id or code shows only the feature id after "Also involved:".
    f.diagnostics.push_back(d);
    put(d.other_package_id, "");
    put(d.code, "");
    f.diagnostics.push_back(d);
    std::string text = shown();
    EXPECT_TRUE(in_order(text, {"EXP", "F look", "EXPERIMENTAL", "Camera", "From Cam Pack 1.2",
                                "Works, but has not been validated on this game.",
                                "Turns the view %s ##freely", "3D camera controls",
                                "This mod adds live camera input.", "Review Camera Bindings",
                                "Needs attention", "Validation", "Conflicts with another camera",
                                "Resource: resource:data", "Also involved: other.pkg / orbit",
                                "Conflicts with another camera", "Also involved: orbit"}))
        << text;
    // Once disabled with badge 2, the pane shows the developer texts and the hint to enable the
    // feature. The camera-bindings button disappears.
    f.row.enabled = 0;
    f.row.badge = 2;
    text = shown();
    EXPECT_TRUE(in_order(text, {"DEV", "DEVELOPER", "A work-in-progress instrument",
                                "Enable this feature to expose its camera bindings"}))
        << text;
    EXPECT_EQ(text.find("Review Camera Bindings"), std::string::npos);
}

TEST_F(FeaturesPage, OpenFolderHandsTheFolderUrlToTheDesktop) {
    FakeModFeature &f = provider.add("pkg", "f");
    provider.add_resource(f, "dir", "Track folder", true, "", "folder");
    ASSERT_EQ(mkdir(dir.file("my tracks").c_str(), 0755), 0);
    // The folder name holds a blank, so the address handed on is the URL form of the path and not
    // the raw path.
    put(f.resources[0].chosen_path, dir.file("my tracks").c_str());
    launcher_platform_set_url_opener(record_opener);
    const struct {
        int answer;
        const char *status;
    } cases[] = {{1, "Track folder opened."},
                 {0, "Could not open folder: The system folder opener failed."}};
    for (const auto &c : cases) {
        g_opened.clear();
        g_opener_answer = c.answer;
        click_detail({"dir", "Open folder"});
        EXPECT_EQ(g_opened, Lines({launcher_directory_path_url(dir.file("my tracks"))}));
        EXPECT_STREQ(model->mod_status, c.status);
    }
    // Clearing the installed opener makes the next click use the desktop's own opener through
    // PATH.
    launcher_platform_set_url_opener(nullptr);

    // The desktop's own opener, started while this program ignores SIGPIPE
    // as the launcher does: it gets the address as its one argument and the
    // signal's default action back. It records both with shell built-ins.
    const std::string record = dir.file("opened");
    // The script goes into the fake zenity's bin folder, which is first on PATH. It reads the
    // SigIgn mask from /proc/self/status, then writes the argument count with $1 in brackets, the
    // mask and "done" to the record file.
    write_text_file(zenity.bin() + "/xdg-open",
                    "#!/bin/sh\nwhile IFS= read -r line; do\n  case \"$line\" in SigIgn:*) "
                    "ignored=\"${line#SigIgn:}\";; esac\ndone < /proc/self/status\n"
                    "printf '%s\\n' \"$#[$1]\" \"$ignored\" done > '" +
                        record + "'\n");
    ASSERT_EQ(chmod((zenity.bin() + "/xdg-open").c_str(), 0755), 0);
    // SIGPIPE is ignored only around the click, as the launcher does, and the previous handler is
    // restored afterwards.
    void (*old_handler)(int) = signal(SIGPIPE, SIG_IGN);
    click_detail({"dir", "Open folder"});
    signal(SIGPIPE, old_handler);
    EXPECT_STREQ(model->mod_status, "Track folder opened.");
    std::string lines;
    // The opener may still be running when the click returns. This polls up to 2000 x 5 ms (10 s)
    // for the "done" line.
    for (int i = 0; i < 2000; i++) {
        if (file_exists(record) &&
            (lines = read_text_file(record)).find("done\n") != std::string::npos)
            break;
        usleep(5000);
    }
    ASSERT_NE(lines.find("done\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.substr(0, lines.find('\n')),
              "1[" + launcher_directory_path_url(dir.file("my tracks")) + "]");
    // SigIgn is a hex mask in which bit SIGPIPE-1 is set when the signal is ignored. A clear bit
    // shows the launcher restored the default action for the child.
    const unsigned long ignored = strtoul(lines.c_str() + lines.find('\n') + 1, nullptr, 16);
    EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0u) << lines;
}

TEST_F(FeaturesPage, OptionsFollowTheirGroupHeadingsAndSendChanges) {
    FakeModFeature &f = provider.add("pkg", "f");
    // Ungrouped options before any group come first with no heading, then "Speed" with its two
    // options. The ungrouped option after a group goes under a single "Configuration" heading that
    // never comes before "Label plain".
    f.options = {option("plain", "", "false"), option("fast", "Speed", "false"),
                 option("slow", "Speed", "true"), option("after", "", "true")};
    // The row's option count is set to match the four options given.
    f.row.option_count = 4;
    const std::string text = shown();
    EXPECT_TRUE(in_order(
        text, {"Label plain", "Speed", "Label fast", "Label slow", "Configuration", "Label after"}))
        << text;
    EXPECT_EQ(text.find("Configuration"), text.rfind("Configuration")) << text;
    EXPECT_FALSE(in_order(text, {"Configuration", "Label plain"})) << text;
    // fast starts as "false", so one click on its checkbox sends "true".
    click_detail({"fast", "##bool"});
    EXPECT_EQ(provider.edits, Lines({"option pkg/f/fast true"}));
}

// The demo program's launcher (1100 x 1000) with one package: feature "HD
// textures" with an integer option (0..100, step 5) and two required files
// around an optional one, and an edition. Typing 47 sends 45; the switch
// asks the desktop dialog for the two required files in order; PLAY commits
// them and plays the edition.
TEST(FeaturesPageEndToEnd, EditSwitchOnPickFilesAndPlayCommitsTheSelection) {
    TempDir dir;
    const std::string bin = dir.file("bin"), work = dir.file("work");
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        copy_program(std::string(CORVATH_BINARY_DIR) + "/" + name, bin + "/" + name);
    }
    // The manifest defines an integer option from 0 to 100 in steps of 5, two required *.bin files
    // around an optional one, and an edition whose patch file holds only the IPS header and end
    // marker.
    const std::string package =
        demo_mod_package(bin, CORVATH_DEMO_ROM_SHA256_HEX,
                         "[[option]]\nfeature = \"hd\"\nid = \"scale\"\nlabel = \"Scale\"\n"
                         "type = \"integer\"\nmin = 0\nmax = 100\nstep = 5\ndefault = 10\n"
                         "[[resource]]\nfeature = \"hd\"\nid = \"disc1\"\n"
                         "label = \"First disc\"\nfile_patterns = \"*.bin\"\n"
                         "[[resource]]\nfeature = \"hd\"\nid = \"extra\"\n"
                         "label = \"Bonus disc\"\nrequired = false\n"
                         "[[resource]]\nfeature = \"hd\"\nid = \"disc2\"\n"
                         "label = \"Second disc\"\nfile_patterns = \"*.bin\"\n"
                         "[[patch]]\nfeature = \"hd\"\nid = \"same\"\nfile = \"same.ips\"\n"
                         "[[variant]]\nfeature = \"hd\"\nid = \"hd-edition\"\nmodule = \"main\"\n"
                         "patch = \"same\"\n");
    write_text_file(package + "/same.ips", "PATCHEOF");
    for (const char *name : {"one.bin", "two.bin"}) write_text_file(dir.file(name), "x");
    FakeZenity zenity(dir.path());
    zenity.answer({dir.file("one.bin"), dir.file("two.bin")});

    ChildOptions options = xvfb_child_options(work);
    const char *path = getenv("PATH");
    // If PATH is unset, the child falls back to /usr/bin:/bin behind the fake zenity.
    options.set.push_back({"PATH", zenity.bin() + ":" + (path ? path : "/usr/bin:/bin")});
    // The run stops after 20 frames, which the output check below relies on.
    options.set.push_back({"QUARNEL_RUN_FRAMES", "20"});
    // Mods; the integer field takes 47 and Enter; the feature's switch; PLAY.
    options.set.push_back({"DIZ_SCRIPT", "size:1100x1000;wait:5;click:1020,47;wait:3;"
                                         "click:730,706;wait:2;text:47;wait:1;key:Return;wait:3;"
                                         "click:65,281;wait:3;click:970,938;wait:5"});
    // These variables are removed from the child's environment so that any values set in the test
    // runner cannot alter this run.
    options.unset.insert(options.unset.end(),
                         {"QUARNEL_NO_LAUNCHER", "DIZ_TEST_HIDDEN", "DIZ_SMOKE_FRAMES"});
    std::vector<std::string> argv = xvfb_run_argv(bin + "/corvath-demo");
    argv.push_back("--launcher");
    ChildRun run = run_child(argv, options);
    const std::string output = run.out + run.err;
    EXPECT_EQ(run.exit_code, 0) << output;

    const Lines calls = zenity.calls();
    ASSERT_EQ(calls.size(), 2u) << output;
    EXPECT_NE(calls[0].find("[First disc]"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("[Second disc]"), std::string::npos) << calls[1];
    // PLAY writes the state file, which holds the enabled flag, the stepped value and the two
    // required paths in order. The optional resource was never chosen, so it does not appear.
    const std::string state = read_text_file(bin + "/mods/preloaded/state.toml");
    EXPECT_TRUE(in_order(state, {"[[feature]]\npackage_id = \"test.hd\"\nid = \"hd\"\n"
                                 "enabled = true\n",
                                 "scale = \"45\"\n"}))
        << state;
    EXPECT_TRUE(in_order(state, {"id = \"disc1\"\npath = \"" + dir.file("one.bin") + "\"\n",
                                 "id = \"disc2\"\npath = \"" + dir.file("two.bin") + "\"\n"}))
        << state;
    EXPECT_EQ(state.find("extra"), std::string::npos) << state;
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 20 frames"), std::string::npos) << output;
    // The feature's edition (an empty patch: the image as dumped) is played.
    EXPECT_NE(output.find("[variant] active 'hd-edition' (module main) profile 1 "
                          "saves=saves/variants/hd-edition/p1\n"),
              std::string::npos)
        << output;
}

// The real frame loop (the frame probe's page, 800 x 600) draws the page for
// a provider with the feature slots and no features: "Disable all" has
// nothing to switch off and says so.
TEST(FeaturesPageFrameLoop, DisableAllWithNothingInstalledSaysAllAreDisabled) {
    TempDir dir;
    // view=4 opens the Mods view on a provider with feature slots and no features. The click lands
    // on "Disable all" and must leave the features page (mod_page 0) showing the success status.
    LauncherFrameRun run = launcher_frame_run(dir.path(), {"page", "view=4", "provider=features"},
                                              {{"DIZ_SCRIPT", "wait:3;click:224,174;wait:3;quit"}});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    EXPECT_EQ(run.value("mod_page"), "0");
    EXPECT_EQ(run.value("mod_status"), "All mod features disabled. Changes apply on PLAY.")
        << run.output();
}

} // namespace
