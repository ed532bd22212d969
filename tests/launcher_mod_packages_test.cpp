// The mod packages page drawn in a headless ImGui window over a fake mod
// provider: the list and its search, the selection correction, the detail
// pane's version rollback and removal, the install request, package mode's
// enable switch and options, and the failure rule after a slot.
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_mod_packages.h"
#include "launcher/ui/launcher_picker.h"
#include "support/host_files.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One package as the fake provider reports it; `version` is the current one, which
// fake_version_get marks as selected among `versions`, and add() sets it to the last installed
// version.
struct FakePackage {
    std::string id, name, version;
    std::vector<std::string> versions; // installed versions
    int removable = 1;
    int enabled = 0;
    bool readable = true; // package_get answers 1
    // Copied whole into each option_get answer; package_get passes on only their number, as
    // option_count.
    std::vector<RedavaLauncherCModOption> options;
};

// The provider's catalog and what it was asked to do.
struct FakeCatalog {
    std::vector<FakePackage> packages;
    // Every select, remove, install, enable and set request, in the order made, as "verb id args"
    // strings; refused requests are recorded too.
    std::vector<std::string> calls;
    // The answer to every recorded request: true gives 1, false gives 0, which the page treats as
    // a refusal.
    bool accept = true;
    // What last_error hands back, so a refusal's status text can be checked against it.
    std::string error;
};
// The provider callbacks ignore their context pointer and reach the catalog through this global,
// so it must point at the fixture's catalog before any frame draws the page.
FakeCatalog *g_catalog = nullptr;

void copy(char *out, size_t size, const std::string &text) {
    // snprintf cuts the text to size - 1 characters and terminates it, so an overlong text is
    // truncated in the fixed-size field.
    snprintf(out, size, "%s", text.c_str());
}

const FakePackage *find_package(const char *id) {
    // Linear search by exact id: with duplicate ids the first wins, and an unknown id yields
    // nullptr, which every caller turns into 0.
    for (const FakePackage &p : g_catalog->packages)
        if (p.id == id) return &p;
    return nullptr;
}

int fake_count(void *) {
    return static_cast<int>(g_catalog->packages.size());
}
int fake_get(void *, int index, RedavaLauncherCModPackage *out) {
    // Out-of-range indices and unreadable packages answer 0 and leave `out` untouched; the
    // stale-selection test uses this to make index 0 unlistable.
    if (index < 0 || index >= fake_count(nullptr)) return 0;
    const FakePackage &p = g_catalog->packages[static_cast<size_t>(index)];
    if (!p.readable) return 0;
    copy(out->id, sizeof out->id, p.id);
    copy(out->name, sizeof out->name, p.name);
    copy(out->version, sizeof out->version, p.version);
    out->removable = p.removable;
    out->any_enabled = p.enabled;
    out->option_count = static_cast<int32_t>(p.options.size());
    return 1;
}
int fake_version_count(void *, const char *id) {
    const FakePackage *p = find_package(id);
    return p ? static_cast<int>(p->versions.size()) : 0;
}
int fake_version_get(void *, const char *id, int index, RedavaLauncherCModVersion *out) {
    const FakePackage *p = find_package(id);
    if (!p || index < 0 || index >= static_cast<int>(p->versions.size())) return 0;
    copy(out->version, sizeof out->version, p->versions[static_cast<size_t>(index)]);
    // Marks the entry equal to the current version; e.g. versions {"2.7.1", "3.1.4"} with version
    // "3.1.4" selects index 1 only.
    out->selected = p->versions[static_cast<size_t>(index)] == p->version;
    return 1;
}
int fake_answer(const std::string &call) {
    // Logged before the accept check, so a refused request still appears in `calls`.
    g_catalog->calls.push_back(call);
    return g_catalog->accept ? 1 : 0;
}
int fake_select(void *, const char *id, const char *version) {
    return fake_answer(std::string("select ") + id + " " + version);
}
int fake_remove(void *, const char *id, const char *version) {
    return fake_answer(std::string("remove ") + id + " " + version);
}
int fake_install(void *, const char *path) {
    return fake_answer(std::string("install ") + path);
}
int fake_enable(void *, const char *id, int on) {
    return fake_answer(std::string("enable ") + id + " " + std::to_string(on));
}
int fake_option_get(void *, const char *id, int index, RedavaLauncherCModOption *out) {
    const FakePackage *p = find_package(id);
    if (!p || index < 0 || index >= static_cast<int>(p->options.size())) return 0;
    *out = p->options[static_cast<size_t>(index)];
    return 1;
}
int fake_set_option(void *, const char *id, const char *option, const char *value) {
    return fake_answer(std::string("set ") + id + " " + option + "=" + value);
}
const char *fake_last_error(void *) {
    return g_catalog->error.c_str();
}
int fake_feature_count(void *) {
    // The feature stubs report no features and accept every change; they exist so all five slots
    // can be filled, which keeps the page out of package mode.
    return 0;
}
int fake_feature_get(void *, int, RedavaLauncherCModFeature *) {
    return 0;
}
int fake_feature_option_get(void *, const char *, const char *, int, RedavaLauncherCModOption *) {
    return 0;
}
int fake_feature_enable(void *, const char *, const char *, int) {
    return 1;
}
int fake_feature_set_option(void *, const char *, const char *, const char *, const char *) {
    return 1;
}

RedavaLauncherCModOption option_of(const char *id, const char *label, const char *group,
                                   const char *value) {
    // Zero-initialised first, so any field not copied below starts empty.
    RedavaLauncherCModOption option = {};
    copy(option.id, sizeof option.id, id);
    copy(option.label, sizeof option.label, label);
    copy(option.group, sizeof option.group, group);
    copy(option.value, sizeof option.value, value);
    return option;
}

class ModPackagesPage : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before anything draws, because every fake callback dereferences g_catalog.
        g_catalog = &catalog_;
        provider_.package_count = fake_count;
        provider_.package_get = fake_get;
        provider_.version_count = fake_version_count;
        provider_.version_get = fake_version_get;
        provider_.select_version = fake_select;
        provider_.remove = fake_remove;
        provider_.install = fake_install;
        provider_.enable = fake_enable;
        provider_.option_get = fake_option_get;
        provider_.set_option = fake_set_option;
        provider_.last_error = fake_last_error;
        // Overridden per case in ModPackagesInstall, where an empty or null extension falls back
        // to the page's default archive type.
        provider_.archive_extension = ".snesmod";
        provider_.archive_description = "Test packages";
        // Feature mode by default; package-mode tests switch it off after SetUp.
        feature_mode(true);
        model_ = std::make_unique<LauncherModel>();
        // Zeroed so search, status and selection start empty, with package 0 selected.
        memset(model_.get(), 0, sizeof(LauncherModel));
        model_->mod_provider = &provider_;
        // Page 1 is the packages page that draw_mod_packages draws.
        model_->mod_page = 1;
        launcher_theme_by_name(&theme_, "snes");
    }
    // Cleared because catalog_ ends with the fixture; nothing should keep pointing at it.
    void TearDown() override { g_catalog = nullptr; }

    // All five feature slots (features are handled elsewhere), or none.
    void feature_mode(bool on) {
        // All five slots switch together; with none set the page runs in package mode, with the
        // enable switch, the [enabled]/[disabled] tags and the options.
        provider_.feature_count = on ? fake_feature_count : nullptr;
        provider_.feature_get = on ? fake_feature_get : nullptr;
        provider_.feature_option_get = on ? fake_feature_option_get : nullptr;
        provider_.feature_enable = on ? fake_feature_enable : nullptr;
        provider_.feature_set_option = on ? fake_feature_set_option : nullptr;
    }

    // `versions` must not be empty, since back() picks the current version; {"2.7.1", "3.1.4"}
    // makes "3.1.4" current.
    void add(const std::string &id, const std::string &name,
             std::vector<std::string> versions = {"1.0"}) {
        FakePackage p;
        p.id = id;
        p.name = name;
        p.versions = versions;
        p.version = versions.back();
        catalog_.packages.push_back(p);
    }

    std::function<bool()> page() {
        // A fresh drawing callback for the fixture's frame and click calls; it returns false on
        // every frame.
        return [this] {
            draw_mod_packages(model_.get(), theme_);
            return false;
        };
    }

    // The texts one frame of the page draws, in order.
    std::string shown() {
        std::string text;
        ui_.frame([&] {
            // Logging captures each text item drawn during this frame, in drawing order.
            ImGui::LogToBuffer();
            draw_mod_packages(model_.get(), theme_);
            // Copied out before LogFinish ends the capture.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }

    // Clicks the item `path` (labels and ids as pushed, the last one the
    // item's; "#N" pushes the number N) of the first window whose name
    // holds `window_part`; false when the item is not under any point of it.
    bool click_item(const char *window_part, std::initializer_list<const char *> path) {
        // One frame first, so GImGui->Windows holds this frame's windows, positions and sizes.
        ui_.frame([&] { page()(); });
        ImGuiWindow *window = nullptr;
        for (ImGuiWindow *w : GImGui->Windows)
            if (!window && w->Active && strstr(w->Name, window_part)) window = w;
        if (!window) return false;
        ImGuiID id = window->ID;
        for (const char *part : path) {
            // "#N" hashes the integer's bytes as PushID(int) does; "#0" is the first entry pushed
            // in the combo's list.
            if (part[0] == '#' && part[1] >= '0' && part[1] <= '9') {
                const int n = atoi(part + 1);
                id = ImHashData(&n, sizeof n, id);
            } else {
                // Hashed with the running id as seed, so the path chains like nested PushID calls
                // ending in the item's label.
                id = ImHashStr(part, 0, id);
            }
        }
        ImGuiIO &io = ImGui::GetIO();
        const ImVec2 pos = window->Pos, size = window->Size;
        // Sweeps the window on an 8 x 4 pixel grid, drawing one frame per point until ImGui
        // reports the target as hovered; an 800 x 400 window can take 100 x 100 = 10000 frames
        // before giving up.
        for (float y = pos.y + 2.0f; y < pos.y + size.y; y += 4.0f)
            for (float x = pos.x + 4.0f; x < pos.x + size.x; x += 8.0f) {
                io.MousePos = ImVec2(x, y);
                ui_.frame([&] { page()(); });
                if (GImGui->HoveredId != id) continue;
                // Clicks at the first hovering point, so an item narrower than 8 or shorter than 4
                // pixels can be missed.
                ui_.click(ImVec2(x, y), page());
                return true;
            }
        // Parks the mouse off-screen so a failed search leaves nothing hovered for later frames.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return false;
    }

    FakeCatalog catalog_;
    RedavaLauncherCModProvider provider_ = {};
    std::unique_ptr<LauncherModel> model_;
    LauncherTheme theme_;
    ImGuiWindowFixture ui_{800.0f, 400.0f};
};

size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    // Restarts one byte past each hit, so overlapping hits count: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(ModPackagesPage, NoPackagesShowsBothEmptyTexts) {
    const std::string text = shown();
    EXPECT_NE(text.find("Install .snesmod"), std::string::npos) << text;
    EXPECT_NE(text.find("No matching packages."), std::string::npos) << text;
    EXPECT_NE(text.find("Install or select a package to configure it."), std::string::npos) << text;
}

TEST_F(ModPackagesPage, TheSearchHidesEntriesButNeverTheSelection) {
    add("alpha", "Alpha Pack");
    add("beta", "Beta Pack");
    model_->mod_package_selected = 1;
    snprintf(model_->mod_search, sizeof model_->mod_search, "ALPHA");
    std::string text = shown();
    // "ALPHA" matches whatever its case; Beta stays selected, so its name appears once, in the
    // detail pane only.
    EXPECT_EQ(occurrences(text, "Alpha Pack"), 1u) << text;
    EXPECT_EQ(occurrences(text, "Beta Pack"), 1u) << "the detail pane keeps it: " << text;
    EXPECT_EQ(model_->mod_package_selected, 1);
    snprintf(model_->mod_search, sizeof model_->mod_search, "zzz");
    text = shown();
    // With nothing listed the selection still fills the detail pane, so the pane's empty text is
    // absent.
    EXPECT_NE(text.find("No matching packages."), std::string::npos) << text;
    EXPECT_NE(text.find("Beta Pack"), std::string::npos) << text;
    EXPECT_EQ(text.find("Install or select"), std::string::npos) << text;
}

TEST_F(ModPackagesPage, AStaleSelectionMovesToTheFirstListedPackageInTheSameFrame) {
    add("unreadable", "Unreadable");
    catalog_.packages.back().readable = false;
    add("second", "Second Pack");
    add("third", "Third Pack");
    // Index 7 is past the three packages; index 0 cannot be read, so the first listed package is
    // index 1.
    model_->mod_package_selected = 7;
    const std::string text = shown();
    EXPECT_EQ(model_->mod_package_selected, 1);
    EXPECT_EQ(occurrences(text, "Second Pack"), 2u) << "list and detail pane: " << text;
}

TEST_F(ModPackagesPage, TheVersionComboNeedsTwoVersionsAndRollsBack) {
    add("one", "One", {"3.1.4"});
    // With one version there is no combo: only the list row and the detail title show it.
    EXPECT_EQ(occurrences(shown(), "3.1.4"), 2u) << "list and title only";
    catalog_.packages[0].versions = {"2.7.1", "3.1.4"};
    EXPECT_EQ(occurrences(shown(), "3.1.4"), 3u) << "list, title and the combo's preview";
    ASSERT_TRUE(click_item("##mod_detail", {"##mod_version"}));
    // "#0" is the combo's first entry, "2.7.1", which is sent as a selection.
    ASSERT_TRUE(click_item("##Combo_", {"#0", "##version"})) << "the combo lists the versions";
    EXPECT_EQ(catalog_.calls, std::vector<std::string>{"select one 2.7.1"});
    // A refused selection puts the provider's last_error text on the status line.
    catalog_.accept = false;
    catalog_.error = "Unknown package version.";
    ASSERT_TRUE(click_item("##mod_detail", {"##mod_version"}));
    ASSERT_TRUE(click_item("##Combo_", {"#0", "##version"}));
    EXPECT_STREQ(model_->mod_status, "Unknown package version.");
}

TEST_F(ModPackagesPage, RemovalAsksFirstAndShowsTheProvidersRefusal) {
    add("keep", "Kept Pack");
    catalog_.packages[0].removable = 0;
    // With removable 0 no Remove button is drawn at all.
    EXPECT_EQ(shown().find("Remove"), std::string::npos) << "not removable: no button";
    catalog_.packages[0].removable = 1;
    catalog_.accept = false;
    catalog_.error = "Disable this package's features before removing it.";
    ASSERT_TRUE(click_item("##mod_detail", {"Remove"}));
    // The first click only opens the confirmation modal; no request goes out yet.
    EXPECT_TRUE(catalog_.calls.empty()) << "the modal asks first";
    ASSERT_TRUE(click_item("Remove mod package?", {"Remove"}));
    EXPECT_EQ(catalog_.calls, std::vector<std::string>{"remove keep 1.0"});
    EXPECT_STREQ(model_->mod_status, catalog_.error.c_str());
    EXPECT_NE(shown().find(catalog_.error), std::string::npos) << "on the status line";
}

TEST_F(ModPackagesPage, ASuccessfulRemovalSelectsThePackageBefore) {
    add("a", "A");
    add("b", "B");
    model_->mod_package_selected = 1;
    ASSERT_TRUE(click_item("##mod_detail", {"Remove"}));
    ASSERT_TRUE(click_item("Remove mod package?", {"Remove"}));
    EXPECT_EQ(catalog_.calls, std::vector<std::string>{"remove b 1.0"});
    // Removing index 1 moves the selection to the package before it, index 0.
    EXPECT_EQ(model_->mod_package_selected, 0);
}

TEST_F(ModPackagesPage, PackageModeTicksOnlyTrueAndSendsTheToggle) {
    feature_mode(false);
    add("opts", "Options Pack");
    FakePackage &p = catalog_.packages[0];
    p.enabled = 1;
    // The running group starts empty: an ungrouped first option has no
    // heading, one after a group gets "General".
    p.options = {option_of("quiet", "Quiet", "", "false"), option_of("fast", "Fast", "Speed", "x"),
                 option_of("loud", "Loud", "", "TRUE")};
    const std::string text = shown();
    EXPECT_NE(text.find("[enabled]"), std::string::npos) << text;
    // The order proves the headings: Quiet comes first with none, Speed heads Fast, and General
    // heads Loud after a group.
    EXPECT_LT(text.find("Quiet"), text.find("Speed")) << text;
    EXPECT_LT(text.find("Speed"), text.find("General")) << text;
    EXPECT_LT(text.find("General"), text.find("[ ] Loud")) << "TRUE is not true: " << text;
    // Loud shows unticked since only "true" ticks, so the click sends "true"; the package is
    // enabled, so Enabled sends 0.
    ASSERT_TRUE(click_item("##mod_detail", {"loud", "##bool"}));
    ASSERT_TRUE(click_item("##mod_detail", {"Enabled"}));
    EXPECT_EQ(catalog_.calls, (std::vector<std::string>{"set opts loud=true", "enable opts 0"}));
}

TEST_F(ModPackagesPage, FeatureModeHasNoSwitchNoTagsAndNoOptions) {
    add("opts", "Options Pack");
    catalog_.packages[0].options = {option_of("loud", "Loud", "", "true")};
    // In feature mode the package's option is not drawn even though the package has one.
    const std::string text = shown();
    for (const char *absent : {"[enabled]", "[disabled]", "Enabled", "Loud", "General"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in " << text;
}

TEST_F(ModPackagesPage, AnOptionSearchMatchesItsLabelGroupOrDescription) {
    feature_mode(false);
    add("opts", "Options Pack");
    catalog_.packages[0].options = {option_of("a", "Volume", "Audio", "1"),
                                    option_of("b", "Filter", "Video", "1")};
    // Lowercase "video" finds the group "Video"; Volume's group Audio does not match, so its
    // heading goes with it.
    snprintf(model_->mod_search, sizeof model_->mod_search, "video");
    const std::string text = shown();
    EXPECT_NE(text.find("Filter"), std::string::npos) << text;
    EXPECT_EQ(text.find("Volume"), std::string::npos) << text;
    EXPECT_EQ(text.find("Audio"), std::string::npos) << "its heading goes too: " << text;
}

// PATH without a dialog program, so the request goes to the built-in browser.
class ModPackagesInstall : public ModPackagesPage {
  protected:
    void SetUp() override {
        ModPackagesPage::SetUp();
        const char *path = getenv("PATH");
        // getenv can return null, so an absent PATH is kept as nullopt and restored by unsetting.
        saved_path_ = path ? std::optional<std::string>(path) : std::nullopt;
        // An empty temporary folder as PATH, so no dialog program is found and the built-in
        // browser takes the request.
        setenv("PATH", dir_.path().c_str(), 1);
        // g_picker is global and outlives a test, so it is reset at both ends.
        g_picker = BuiltinPickerState();
    }
    void TearDown() override {
        if (saved_path_)
            setenv("PATH", saved_path_->c_str(), 1);
        else
            unsetenv("PATH");
        g_picker = BuiltinPickerState();
        ModPackagesPage::TearDown();
    }
    TempDir dir_;
    std::optional<std::string> saved_path_;
};

TEST_F(ModPackagesInstall, TheButtonAsksForTheProvidersArchiveOrTheDefault) {
    struct Case {
        const char *extension, *description;
        const char *label, *pattern, *filter;
    } cases[] = {
        {".snesmod", "Test packages", "Install .snesmod", "*.snesmod", "Test packages"},
        {"", "", "Install .orlith", "*.orlith", "Halvrek mod package (.orlith)"},
        {nullptr, nullptr, "Install .orlith", "*.orlith", "Halvrek mod package (.orlith)"},
    };
    for (const Case &c : cases) {
        provider_.archive_extension = c.extension;
        provider_.archive_description = c.description;
        // Reset per case, so is_open proves that this case's click opened it.
        g_picker = BuiltinPickerState();
        EXPECT_NE(shown().find(c.label), std::string::npos) << c.label;
        // "###mod_install" names the button whatever its label; the window is the first active one
        // whose name holds "fixture".
        ASSERT_TRUE(click_item("fixture", {"###mod_install"})) << c.label;
        ASSERT_TRUE(g_picker.is_open) << c.label;
        EXPECT_STREQ(g_picker.title, "Install Mod Package");
        EXPECT_EQ(g_picker.patterns, std::vector<std::string>{c.pattern});
        EXPECT_EQ(g_picker.filter_desc, c.filter);
    }
    // The browser's answer installs; a refusal shows the installer's text.
    catalog_.accept = false;
    catalog_.error = "Archive is damaged.";
    // Calls the browser's completion directly, as if the path had been chosen in it; the refused
    // install then shows the installer's error.
    g_picker.on_done("/tmp/pack.orlith");
    EXPECT_EQ(catalog_.calls, std::vector<std::string>{"install /tmp/pack.orlith"});
    EXPECT_STREQ(model_->mod_status, "Archive is damaged.");
}

TEST(ModTextMatches, SearchesNameIdAuthorAndDescriptionFoldingAsciiOnly) {
    RedavaLauncherCModPackage row = {};
    copy(row.name, sizeof row.name, "Widescreen");
    copy(row.id, sizeof row.id, "wide.pack");
    copy(row.author, sizeof row.author, "Ölaf");
    copy(row.description, sizeof row.description, "Fits the snes picture to 16:9.");
    struct Case {
        const char *query;
        bool matches;
    } cases[] = {
        {"", true},      {"SNES", true},     {"WIDE.PACK", true},
        {"ölaf", false}, {"Ölaf", true},     {"screen wide", true},
        {"16:9.", true}, {"missing", false}, {"n wide.p", true}, // across the joining blank
    };
    // Fields are joined with single blanks, name before id, so "screen wide" and "n wide.p" span
    // the join; folding covers ASCII only, so "ölaf" misses "Ölaf".
    for (const Case &c : cases) EXPECT_EQ(mod_text_matches(c.query, row), c.matches) << c.query;
}

} // namespace
