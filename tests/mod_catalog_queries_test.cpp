// Catalog queries over small catalogs filled by hand: the version in use,
// the packages and features the player sees, enablement with the selection
// entries it leaves, plugin rivals, shared resource paths, the two entry
// points of the content-variant code, the state file's quoting, and the
// presentation-only claim over package folders on disk.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"
#include "runtime/tier2_capture.h"

#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>

using namespace Quarnel;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Every hand-built package targets this digest, and SetUp gives the runtime the same digest, so
// all of them match the catalog's game.
const std::string kRom = std::string(64, 'a');

// Gives a package with format version 1, its id as its name, and one target for the catalog's
// game. It has no features, resources or root until a test adds them.
Package make_package(const std::string &id, const std::string &version) {
    Package p;
    p.id = id;
    p.version = version;
    p.format_version = 1;
    p.name = id;
    p.targets.push_back(Target{"corvath", kRom});
    return p;
}

// Gives a feature whose name is its id. `on` sets its default, and `plugins` lists the plugin ids
// it claims; rival checks compare these ids.
Feature make_feature(const std::string &id, bool on = false,
                     std::vector<std::string> plugins = {}) {
    Feature f;
    f.id = id;
    f.name = id;
    f.default_enabled = on;
    f.plugins = std::move(plugins);
    return f;
}

// Gives a resource that belongs to `feature`. Resources that share a non-empty shared_key can take
// a path chosen for another package's resource.
Resource make_resource(const std::string &feature, const std::string &id,
                       const std::string &shared_key = "") {
    Resource r;
    r.feature = feature;
    r.id = id;
    r.label = id;
    r.shared_key = shared_key;
    return r;
}

// Writes straight into the runtime's package map by id and version and replaces any entry with the
// same pair. No manifest or folder is read.
void install(const Package &p) {
    state().packages[p.id][p.version] = p;
}

// Uses at(), so asking for a package that was never installed throws. The reference stays valid
// while entries are added, because std::map never moves its elements.
const Package &installed(const std::string &id, const std::string &version) {
    return state().packages.at(id).at(version);
}

class ModQueries : public ::testing::Test {
  protected:
    // Clears the capture variables and points the coverage folder at a fresh temporary folder, so
    // capture settings start the same for every test. The runtime is replaced and marked open
    // without reading any folder, which lets the queries run over catalogs filled by hand.
    void SetUp() override {
        unsetenv("QUARNEL_TIER2_CAPTURE");
        unsetenv("QUARNEL_TIER2");
        unsetenv("QUARNEL_TIER2_JOURNAL");
        setenv("QUARNEL_COVERAGE_DIR", coverage.path().c_str(), 1);
        tier2_capture_configure(0, -1, -1);
        tier2_capture_set_selection(0);
        state() = Runtime();
        state().game_id = "corvath";
        state().rom_sha256 = kRom;
        state().initialized = true;
        registered_plugins().clear();
    }
    // Leaves the runtime closed and empty, so later tests in the same binary do not inherit this
    // test's catalog or plugins.
    void TearDown() override {
        tier2_capture_set_selection(0);
        state() = Runtime();
        registered_plugins().clear();
        unsetenv("QUARNEL_COVERAGE_DIR");
    }
    TempDir coverage;
};

// A plugin body that does nothing; only its registration matters to the claim checks.
void noop_plugin(void) {}

} // namespace

// Without a usable selection, the version chosen is the last one in byte order, so "1.2.0" wins
// over "1.10.0". A selection entry counts only if it names a version that is installed.
TEST_F(ModQueries, SelectedVersionFallsBackToTheLastByByteOrder) {
    install(make_package("p", "1.2.0"));
    install(make_package("p", "1.10.0"));
    // An id that has no versions at all; lookups of it must return null.
    state().packages["empty"];
    struct Case {
        const char *what;
        const char *selected; // null: no selection entry
        const char *want;     // null: none
    };
    const Case cases[] = {
        {"no selection", nullptr, "1.2.0"},
        {"an empty selected version", "", "1.2.0"},
        {"an uninstalled version", "9.9.9", "1.2.0"},
        {"an installed version", "1.10.0", "1.10.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared on each pass so the size check below sees only what this case wrote.
        state().selections.clear();
        if (c.selected) state().selections["p"].version = c.selected;
        const Package *p = selected_package(state(), "p");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->version, c.want);
        // The lookup adds no selection entry of its own: the count is 1 only when the case wrote
        // one.
        EXPECT_EQ(state().selections.size(), c.selected ? 1u : 0u) << "nothing written";
    }
    EXPECT_EQ(selected_package(state(), "empty"), nullptr);
    EXPECT_EQ(selected_package(state(), "q"), nullptr);
    // Only "p" appears. "empty" has no version, and "q" was never created.
    std::vector<const Package *> all = selected_packages(state());
    ASSERT_EQ(all.size(), 1u) << "an id without a version is skipped";
    EXPECT_EQ(all[0]->version, "1.10.0");
}

// selected_features always includes the built-in package. visible_packages hides it unless capture
// is exposed by configuration or its feature is switched on.
TEST_F(ModQueries, BuiltInPackageIsVisibleOnlyWhenCaptureIsExposedOrOn) {
    Package a = make_package("a.pack", "1.0.0");
    a.features = {make_feature("one"), make_feature("two")};
    install(a);
    install(coverage_package(state()));
    Package z = make_package("z.pack", "1.0.0");
    z.features = {make_feature("last")};
    install(z);

    std::vector<std::string> features;
    // The pairs come in package-id order, then in each package's feature order. The built-in id
    // falls between "a.pack" and "z.pack".
    for (const auto &pair : selected_features(state()))
        features.push_back(pair.first->id + "/" + pair.second->id);
    EXPECT_EQ(features,
              (std::vector<std::string>{"a.pack/one", "a.pack/two",
                                        "quarnel.diagnostics.coverage/capture", "z.pack/last"}));

    struct Case {
        const char *what;
        int exposed;
        bool selected;
        size_t visible;
    };
    const Case cases[] = {
        {"neither", 0, false, 2},
        {"exposed", 1, false, 3},
        {"selected", 0, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tier2_capture_configure(c.exposed, -1, -1);
        // feature_selection returns a reference to the entry and creates it if needed. Setting
        // is_explicit makes the stored enabled value the answer instead of the default.
        FeatureSelection &capture =
            feature_selection(state(), installed(kCoveragePackageId, "1.0.0"), "capture");
        capture.enabled = c.selected;
        capture.is_explicit = true;
        const Package &builtin = installed(kCoveragePackageId, "1.0.0");
        EXPECT_EQ(feature_enabled(state(), builtin, builtin.features[0]), c.selected);
        std::vector<const Package *> visible = visible_packages(state());
        // Two visible packages when capture is neither exposed nor on, three otherwise. The
        // built-in package never sorts first or last here.
        ASSERT_EQ(visible.size(), c.visible);
        EXPECT_EQ(visible.front()->id, "a.pack");
        EXPECT_EQ(visible.back()->id, "z.pack");
    }
}

// The first feature_enabled query records a selection entry for the package. That entry holds its
// version and every feature's default, marked not explicit.
TEST_F(ModQueries, NeverTouchedFeatureMirrorsItsDefault) {
    Package p = make_package("p", "2.0.0");
    p.features = {make_feature("on", true), make_feature("off", false)};
    install(p);
    const Package &pkg = installed("p", "2.0.0");
    EXPECT_TRUE(feature_enabled(state(), pkg, pkg.features[0]));
    EXPECT_FALSE(feature_enabled(state(), pkg, pkg.features[1]));
    const PackageSelection &selection = state().selections.at("p");
    EXPECT_EQ(selection.version, "2.0.0");
    EXPECT_TRUE(selection.features.at("on").enabled);
    EXPECT_FALSE(selection.features.at("on").is_explicit);
    EXPECT_FALSE(selection.features.at("off").enabled);
    EXPECT_FALSE(selection.features.at("off").is_explicit);
    // The player's choice wins once made.
    state().selections["p"].features["on"] = FeatureSelection{false, true, {}, {}};
    EXPECT_FALSE(feature_enabled(state(), pkg, pkg.features[0]));
}

// Switching on f1, which claims p and q, checks every other feature in every package for a shared
// plugin id. A rival that is on is switched off explicitly. A rival that is already off gets an
// entry that is not explicit. Features sharing nothing, and f1 itself, get no entry at all.
TEST_F(ModQueries, SwitchingOnAFeatureSwitchesOffItsPluginRivals) {
    Package a = make_package("a.pack", "1.0.0");
    a.features = {make_feature("f1", false, {"p", "q"}), make_feature("f2", true, {"p"}),
                  make_feature("f3", true)};
    install(a);
    Package b = make_package("b.pack", "1.0.0");
    b.features = {make_feature("g1", true, {"x", "q"}), make_feature("g2", true, {"y"}),
                  make_feature("g3", false, {"p"})};
    install(b);
    // A stored value on g1 that must survive g1 being switched off.
    state().selections["b.pack"].features["g1"].values["speed"] = "3";
    const Package &pa = installed("a.pack", "1.0.0");
    deselect_plugin_rivals(state(), pa, pa.features[0]);

    struct Want {
        const char *package, *feature;
        bool looked_at, enabled, is_explicit;
    };
    const Want wants[] = {
        {"a.pack", "f2", true, false, true},   // same package, shares p
        {"a.pack", "f3", false, false, false}, // no plugins
        {"b.pack", "g1", true, false, true},   // shares q
        {"b.pack", "g2", false, false, false}, // shares nothing
        {"b.pack", "g3", true, false, false},  // shares p but was off
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(std::string(w.package) + "/" + w.feature);
        const auto &features = state().selections[w.package].features;
        auto s = features.find(w.feature);
        // Whether an entry exists shows whether deselect_plugin_rivals looked at the feature.
        ASSERT_EQ(s != features.end(), w.looked_at);
        if (!w.looked_at) continue;
        EXPECT_EQ(s->second.enabled, w.enabled);
        EXPECT_EQ(s->second.is_explicit, w.is_explicit);
    }
    EXPECT_EQ(state().selections.at("b.pack").features.at("g1").values.at("speed"), "3");
    EXPECT_EQ(state().selections.at("a.pack").features.count("f1"), 0u) << "itself untouched";
}

// The "own" resource has no shared key, so it answers with its own path. The "pack" resource has
// no path of its own. It takes the path b.pack chose under the same key and records it in
// shared_resources.
TEST_F(ModQueries, SharedResourceAdoptsAnotherPackagesPath) {
    Package a = make_package("a.pack", "1.0.0");
    a.features = {make_feature("music")};
    a.resources = {make_resource("music", "pack", "msu.pack"), make_resource("music", "own")};
    install(a);
    Package b = make_package("b.pack", "1.0.0");
    b.features = {make_feature("tracks")};
    b.resources = {make_resource("tracks", "songs", "msu.pack")};
    install(b);
    state().selections["b.pack"].features["tracks"].resources["songs"] = "/music/pack";
    state().selections["a.pack"].features["music"].resources["own"] = "/own/file";

    const Package &pa = installed("a.pack", "1.0.0");
    EXPECT_EQ(resource_path(state(), pa, pa.features[0], pa.resources[1]), "/own/file");
    EXPECT_EQ(resource_path(state(), pa, pa.features[0], pa.resources[0]), "/music/pack");
    EXPECT_EQ(state().shared_resources.at("msu.pack"), "/music/pack");
    // Once stored under the key, the key answers first.
    state().shared_resources["msu.pack"] = "/kept";
    EXPECT_EQ(resource_path(state(), pa, pa.features[0], pa.resources[0]), "/kept");
    // Only the exact lower-case words "folder" and "directory" mark a folder resource; "Folder",
    // "dir" and an empty format do not.
    for (const char *format : {"folder", "directory", "Folder", "dir", ""}) {
        Resource r;
        r.format = format;
        EXPECT_EQ(resource_is_directory(r),
                  format == std::string("folder") || format == std::string("directory"));
    }
}

// The C entry points copy a path only when the path and its terminator fit. A 10-byte path
// therefore needs a buffer of 11. Otherwise they return 0 and leave an empty string in the buffer.
TEST_F(ModQueries, EntryPoints) {
    Package p = make_package("p", "1.0.0");
    p.features = {make_feature("f", true)};
    p.resources = {make_resource("f", "ten"), make_resource("f", "none")};
    install(p);
    state().selections["p"].features["f"].resources["ten"] = "0123456789";

    char buffer[16] = "junk";
    EXPECT_EQ(snes_mod_runtime_resource_path_c("p", "f", "ten", buffer, 10), 0);
    EXPECT_STREQ(buffer, "") << "a path of 10 bytes does not fit 10";
    EXPECT_EQ(snes_mod_runtime_resource_path_c("p", "f", "ten", buffer, 11), 1);
    EXPECT_STREQ(buffer, "0123456789");
    // A resource with no chosen path returns 0 and an empty string.
    EXPECT_EQ(snes_mod_runtime_resource_path_c("p", "f", "none", buffer, 16), 0);
    EXPECT_STREQ(buffer, "");
    strcpy(buffer, "junk");
    // A feature the package does not have also empties the buffer.
    EXPECT_EQ(snes_mod_runtime_resource_path_c("p", "g", "ten", buffer, 16), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(snes_mod_runtime_resource_path_c(nullptr, "f", "ten", buffer, 16), 0);

    // The answer is 1 only for a known feature that is enabled. An unknown feature, an unknown
    // package or a null package id gives 0.
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("p", "f"), 1);
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("p", "g"), 0);
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("q", "f"), 0);
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c(nullptr, "f"), 0);
    state().selections["p"].features["f"] = FeatureSelection{false, true, {}, {}};
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("p", "f"), 0);

    // The selection stays on while the catalog is marked closed, which shows that the closed check
    // comes before any lookup.
    state().initialized = false;
    state().selections["p"].features["f"].enabled = true;
    strcpy(buffer, "junk");
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("p", "f"), 0);
    EXPECT_EQ(snes_mod_runtime_resource_path_c("p", "f", "ten", buffer, 16), 0);
    EXPECT_STREQ(buffer, "");
}

// quote_toml wraps text in double quotes. It escapes the quote, the backslash, newline, tab and
// carriage return. '#' and '=' are only enclosed. parse_string turns each quoted form back into
// the exact original, including the empty string.
TEST(ModQuoting, QuotedTextReadsBackTheSame) {
    struct Case {
        std::string text, quoted;
    };
    const Case cases[] = {
        {"a\"b\\c\nd", "\"a\\\"b\\\\c\\nd\""},
        {"tab\there\r", "\"tab\\there\\r\""},
        {"", "\"\""},
        {"#1 = x", "\"#1 = x\""},
    };
    for (const Case &c : cases) {
        std::string quoted = quote_toml(c.text);
        EXPECT_EQ(quoted, c.quoted);
        std::string back;
        ASSERT_TRUE(parse_string(quoted, back)) << quoted;
        EXPECT_EQ(back, c.text);
    }
}

// ---------------------------------------------------------------- presentation-only claims

class ModClaims : public ModQueries {
  protected:
    // A presentation-only feature of a package whose root is `root`.
    const Package &claimant(const std::string &version, const std::string &root,
                            std::vector<std::string> plugins = {"overlay"}) {
        // Each call installs look.pack under a new version. The claim cache is keyed by id and
        // version, so every call gets a fresh answer.
        Package p = make_package("look.pack", version);
        Feature f = make_feature("hud", false, std::move(plugins));
        f.presentation_only = true;
        p.features = {f};
        p.root = root;
        install(p);
        return installed("look.pack", version);
    }
    // Stderr is captured around claim_admissible so the exact message can be compared. Each call
    // replaces *err.
    bool claim(const Package &p, std::string *err) {
        CaptureStderr();
        bool ok = claim_admissible(state(), p, p.features[0]);
        *err = GetCapturedStderr();
        return ok;
    }
    // Holds the package roots and the targets of the links used in the claim checks.
    TempDir dir;
};

// A presentation-only claim is admitted only when the root holds nothing but manifest.toml files,
// at any depth. Every plugin must also be registered as a presentation plugin. Links to folders
// are not followed, and dangling links are ignored.
TEST_F(ModClaims, OnlyAManifestAndPresentationPluginsMayClaim) {
    const std::string files =
        "mods: look.pack claims presentation_only but ships files beyond its manifest -- the "
        "claim is refused\n";
    // "overlay" is registered as a presentation plugin, "sim" as an activation plugin.
    snes_mod_register_presentation_plugin("overlay", noop_plugin);
    snes_mod_register_activation_plugin("sim", noop_plugin);
    std::string root = dir.file("look");
    std::filesystem::create_directories(root + "/nested/deeper");
    write_text_file(root + "/manifest.toml", "x");
    write_text_file(root + "/nested/deeper/manifest.toml", "x");
    std::filesystem::create_directories(dir.file("elsewhere"));
    write_text_file(dir.file("elsewhere/data.bin"), "x");
    // The linked folder holds a data file. The claim is still admitted, so the link is not
    // entered.
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), root + "/linked");
    std::filesystem::create_symlink(dir.file("missing"), root + "/dangling");

    std::string err;
    EXPECT_TRUE(claim(claimant("1.0.0", root), &err)) << "links to folders are not followed";
    EXPECT_EQ(err, "");
    EXPECT_TRUE(state().claim_cache.at("look.pack@1.0.0"));

    write_text_file(root + "/README.txt", "read me");
    // The same package hits the cached answer, so the README added since then is not seen. Version
    // 1.1.0 reads the folder afresh and is refused.
    EXPECT_TRUE(claim(installed("look.pack", "1.0.0"), &err)) << "the cached answer";
    EXPECT_FALSE(claim(claimant("1.1.0", root), &err));
    EXPECT_EQ(err, files);
    EXPECT_FALSE(state().claim_cache.at("look.pack@1.1.0"));

    // One activation plugin is enough to refuse the whole claim. An unregistered plugin gets the
    // same kind of message.
    EXPECT_FALSE(claim(claimant("2.0.0", root, {"overlay", "sim"}), &err));
    EXPECT_EQ(err, "mods: look.pack/hud claims presentation_only, but this build does not "
                   "classify plugin 'sim' as presentation -- the claim is refused and the feature "
                   "is treated as simulation-affecting\n");
    EXPECT_FALSE(claim(claimant("2.1.0", root, {"unregistered"}), &err));
    EXPECT_NE(err.find("plugin 'unregistered'"), std::string::npos) << err;

    // A root that cannot be opened is refused with the same message as a folder holding extra
    // files.
    EXPECT_FALSE(claim(claimant("3.0.0", dir.file("no-such-folder")), &err))
        << "a root that cannot be opened rules nothing out";
    EXPECT_EQ(err, files);

    Package plain = make_package("plain", "1.0.0");
    plain.features = {make_feature("f")};
    // This root holds other files, yet the answer is false with no message: the feature never
    // claims presentation_only.
    plain.root = dir.path();
    EXPECT_FALSE(claim(plain, &err));
    EXPECT_EQ(err, "") << "no claim, no message";
}
