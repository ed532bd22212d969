// Opening the mod catalog over real folder trees, the temporary selection
// of a netplay match, the commit before play (ROM identity, conflicts,
// state.toml, QUARNEL_MSU1, declared content variants), the features
// missing files, and end to end the demo program with packages in its
// mods/preloaded folder.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"

#include "runtime/content_variants.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace Quarnel;
namespace fs = std::filesystem;

namespace {

// Build-time folder that holds the built demo program and its cartridge.
const std::string kBuild = CORVATH_BINARY_DIR;
const std::string kGame = "corvath";
// Target digest for every catalog opened from a temporary folder unless a test passes its own.
const std::string kSha = std::string(64, 'a');

void plugin_noop(void) {}
// Registered while statics are set up, before any test runs. The conflict test checks the return
// value before it relies on this plugin.
const int kPlugins = snes_mod_register_activation_plugin("test.shared", plugin_noop);

// The package keys and one target of the catalog's game.
std::string head(const std::string &id, const std::string &version = "1.0.0",
                 const std::string &sha = kSha) {
    // Each key sits on its own line, followed by one [[target]] table for the catalog's game and
    // the given digest.
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version +
           "\"\nname = \"P\"\n[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha256 = \"" + sha +
           "\"\n";
}

// One [[feature]] table; the flag becomes its default_enabled.
std::string feature(const std::string &id, bool enabled) {
    return "[[feature]]\nid = \"" + id +
           "\"\nname = \"F\"\ndefault_enabled = " + (enabled ? "true" : "false") + "\n";
}

// mods/packages/<folder>/<version folder>/manifest.toml
void install(const TempDir &dir, const std::string &folder, const std::string &version_folder,
             const std::string &text) {
    // The folder and version folder are given apart from the manifest text, so a test can make
    // them disagree with the id and version inside it.
    fs::path path = fs::path(dir.file("mods/packages")) / folder / version_folder;
    fs::create_directories(path);
    write_text_file((path / "manifest.toml").string(), text);
}

// The least package: one feature.
std::string minimal(const std::string &id, const std::string &version = "1.0.0") {
    return head(id, version) + feature("f", false);
}

// Opens the catalog over `<dir>/mods` for the test game; the error string is optional.
bool open_catalog(const TempDir &dir, std::string *error = nullptr, const std::string &sha = kSha) {
    return mod_runtime_initialize(dir.file("mods"), kGame, sha, error);
}

// Gives "(none)" when the file is absent, so comparisons tell a missing file from an empty one.
std::string state_text(const TempDir &dir) {
    return file_exists(dir.file("mods/state.toml")) ? read_text_file(dir.file("mods/state.toml"))
                                                    : std::string("(none)");
}

} // namespace

// ---------------------------------------------------------------- start-up

TEST(ModCatalogStartup, FolderTreesOpenOrFailWithTheirMessage) {
    // Each row builds a folder tree, opens it and checks the result. `packages` lists the ids
    // expected afterwards; a failed row still checks the list when it is not empty.
    struct Row {
        const char *name;
        std::function<void(const TempDir &)> build;
        const char *game;
        std::string sha;
        std::string error; // empty: opens; a prefix of the message
        std::vector<std::string> packages;
    };
    const std::string coverage = kCoveragePackageId;
    const std::vector<Row> rows = {
        {"missing mods folder", [](const TempDir &) {}, "corvath", kSha, "", {coverage}},
        {"plain files and folders without manifest",
         [](const TempDir &dir) {
             // A version folder with no manifest and stray plain files are skipped without an
             // error.
             fs::create_directories(dir.file("mods/packages/empty.pack/1.0.0"));
             write_text_file(dir.file("mods/packages/readme.txt"), "x");
             write_text_file(dir.file("mods/packages/empty.pack/notes"), "x");
             install(dir, "good.pack", "2.0.0", minimal("good.pack", "2.0.0"));
             // A manifest.toml that is a folder makes version 3.0.0 unreadable. It is skipped, and
             // only 2.0.0 is loaded.
             fs::create_directories(dir.file("mods/packages/good.pack/3.0.0/manifest.toml"));
         },
         "corvath",
         kSha,
         "",
         {"good.pack", coverage}},
        {"linked package folder followed",
         [](const TempDir &dir) {
             // A package folder reached through a link to a folder is read like any other.
             fs::create_directories(dir.file("elsewhere/1.0.0"));
             write_text_file(dir.file("elsewhere/1.0.0/manifest.toml"), minimal("linked.pack"));
             fs::create_directories(dir.file("mods/packages"));
             fs::create_directory_symlink(dir.file("elsewhere"),
                                          dir.file("mods/packages/linked.pack"));
             // A link to nothing is skipped rather than failing start-up.
             fs::create_directory_symlink(dir.file("nowhere"), dir.file("mods/packages/dangling"));
         },
         "corvath",
         kSha,
         "",
         {"linked.pack", coverage}},
        {"id differs from its folder",
         [](const TempDir &dir) { install(dir, "folder.pack", "1.0.0", minimal("other.pack")); },
         "corvath",
         kSha,
         "package directory does not match manifest: ",
         {}},
        {"version differs from its folder",
         [](const TempDir &dir) { install(dir, "a.pack", "1.0", minimal("a.pack", "1.0.0")); },
         "corvath",
         kSha,
         "package directory does not match manifest: ",
         {}},
        {"package claims the built-in id",
         [](const TempDir &dir) {
             // A folder using the built-in id fails start-up outright.
             install(dir, kCoveragePackageId, "1.0.0", minimal(kCoveragePackageId));
         },
         "corvath",
         kSha,
         "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.",
         {}},
        {"refused manifest",
         [](const TempDir &dir) { install(dir, "bad.pack", "1.0.0", "garbage\n"); },
         "corvath",
         kSha,
         "invalid manifest line 1",
         {}},
        {"state.toml is a folder",
         [](const TempDir &dir) { fs::create_directories(dir.file("mods/state.toml")); },
         "corvath",
         kSha,
         "cannot read mod state from ",
         {coverage}},
        {"packages is a file",
         [](const TempDir &dir) {
             // A file where the packages folder should be stops start-up before any package is
             // read.
             fs::create_directories(dir.file("mods"));
             write_text_file(dir.file("mods/packages"), "x");
         },
         "corvath",
         kSha,
         "cannot create mods directory: ",
         {}},
        {"upper-case digest",
         [](const TempDir &) {},
         "corvath",
         std::string(64, 'A'),
         "invalid SNES mod target identity",
         {}},
        {"63 digits",
         [](const TempDir &) {},
         "corvath",
         std::string(63, 'a'),
         "invalid SNES mod target identity",
         {}},
        {"empty game id", [](const TempDir &) {}, "", kSha, "invalid SNES mod target identity", {}},
    };
    // Each row gets its own folder. The error starts as "untouched" so a failure visibly
    // overwrites it.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        row.build(dir);
        std::string error = "untouched";
        bool opened = mod_runtime_initialize(dir.file("mods"), row.game, row.sha, &error);
        Runtime &runtime = state();
        EXPECT_EQ(opened, row.error.empty()) << error;
        EXPECT_EQ(runtime.initialized, opened);
        if (!opened) {
            // rfind with position 0 matches only at the start, so it checks that the row's text is
            // a prefix of the message.
            EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
            EXPECT_EQ(runtime.last_error, error);
            EXPECT_STREQ(snes_mod_runtime_last_error_c(), error.c_str());
        } else {
            EXPECT_EQ(runtime.last_error, "");
            EXPECT_TRUE(fs::is_directory(dir.file("mods/packages")));
        }
        // A failed row with no expected ids skips the id check; what stays loaded after such a
        // failure is not compared.
        if (!opened && row.packages.empty()) continue;
        std::vector<std::string> ids;
        for (const auto &package : runtime.packages) ids.push_back(package.first);
        // Both lists are sorted before comparing.
        std::sort(ids.begin(), ids.end());
        std::vector<std::string> expected = row.packages;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
    }
    // A state file that cannot be read is named with the reason.
    TempDir fifo;
    fs::create_directories(fifo.file("mods"));
    // A pipe in place of state.toml is refused. The message ends with the reason "not a regular
    // file".
    ASSERT_EQ(mkfifo(fifo.file("mods/state.toml").c_str(), 0644), 0);
    std::string unread;
    ASSERT_FALSE(open_catalog(fifo, &unread));
    EXPECT_EQ(unread, "cannot read mod state from " + fifo.file("mods/state.toml") +
                          " (not a regular file)");
    // The mismatch names the manifest; the package read keeps its root.
    TempDir dir;
    // The folder says folder.pack but the manifest says other.pack. The message names the full
    // manifest path.
    install(dir, "folder.pack", "1.0.0", minimal("other.pack"));
    std::string error;
    ASSERT_FALSE(open_catalog(dir, &error));
    EXPECT_EQ(error, "package directory does not match manifest: " +
                         dir.file("mods/packages/folder.pack/1.0.0/manifest.toml"));
    TempDir good;
    install(good, "good.pack", "2.0.0", minimal("good.pack", "2.0.0"));
    ASSERT_TRUE(open_catalog(good));
    // A package read from disk keeps its version folder as root and is not engine-owned. The
    // built-in one is engine-owned.
    const Package &package = state().packages["good.pack"]["2.0.0"];
    EXPECT_EQ(package.root, fs::path(good.file("mods/packages/good.pack/2.0.0")));
    EXPECT_FALSE(package.engine_owned);
    EXPECT_TRUE(state().packages[kCoveragePackageId]["1.0.0"].engine_owned);
}

// The C start-up returns 1 on success. The state file, although it names format_version 7, is
// read, and its explicit choice turns "on" off against its default.
TEST(ModCatalogStartup, EntryPointDefaultsAndTheStateFileIsRead) {
    TempDir dir;
    install(dir, "a.pack", "1.0.0", head("a.pack") + feature("on", true) + feature("off", false));
    write_text_file(dir.file("mods/state.toml"), "format_version = 7\n[[feature]]\n"
                                                 "package_id = \"a.pack\"\nid = \"on\"\n"
                                                 "enabled = false\n");
    ASSERT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), kGame.c_str(), kSha.c_str()),
              1);
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.pack", "on"), 0) << "the file's choice";
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.pack", "off"), 0);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
    // Null texts are empty: no game id.
    EXPECT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), nullptr, kSha.c_str()), 0);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "invalid SNES mod target identity");
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.pack", "on"), 0);
}

// ---------------------------------------------------------------- temporary selection

TEST(ModCatalogTemporary, MatchChoicesComeBackWithTheirResourcePaths) {
    // The resource on "on" is optional, so a commit needs no file for it.
    TempDir dir;
    install(dir, "a.pack", "1.0.0",
            head("a.pack") + feature("on", true) + feature("off", false) + feature("fresh", false) +
                "[[resource]]\nfeature = \"on\"\nid = \"file\"\nlabel = \"L\"\nrequired = false\n");
    // Not open: begin refuses, end does nothing.
    state() = Runtime();
    // With a closed catalog, begin refuses and returns 0.
    EXPECT_EQ(snes_mod_runtime_begin_temporary_c(), 0);
    ASSERT_TRUE(open_catalog(dir));
    Runtime &runtime = state();
    const Package &package = *selected_package(runtime, "a.pack");
    // A pre-match explicit choice with a stored value; the match must not leave it changed.
    FeatureSelection &off = feature_selection(runtime, package, "off");
    off.enabled = false;
    off.is_explicit = true;
    off.values["x"] = "before";
    runtime.cosmetic_allow = "kept";
    // A committed plugin and an allow text let the test see whether ending a temporary selection
    // clears them.
    runtime.committed.plugins.push_back(ResolvedPlugin{"p", "a.pack", "on", plugin_noop});
    // An end with no begin changes nothing.
    snes_mod_runtime_end_temporary_c(); // without begin: nothing
    EXPECT_EQ(runtime.cosmetic_allow, "kept");
    EXPECT_EQ(runtime.committed.plugins.size(), 1u);

    // Begin keeps a copy of the selections; later changes belong to the match.
    ASSERT_EQ(snes_mod_runtime_begin_temporary_c(), 1);
    runtime.selections["a.pack"].features["off"].enabled = true;
    runtime.selections["a.pack"].features["off"].values["x"] = "match";
    // The second begin takes no new copy. The kept copy still has "off" disabled, as it was before
    // the first begin.
    ASSERT_EQ(snes_mod_runtime_begin_temporary_c(), 1) << "a second begin keeps the first";
    runtime.selections["a.pack"].features["fresh"].enabled = true;
    runtime.selections["a.pack"].features["fresh"].is_explicit = true;
    runtime.selections["a.pack"].features["on"].resources["file"] = "/match/file.bin";
    runtime.selections["a.pack"].features["on"].enabled = false;
    // A version that is not installed, to show it never reaches the state file.
    runtime.selections["a.pack"].version = "9.9.9";

    // A commit during the match writes the pre-match choices with the
    // match's resource paths.
    ASSERT_TRUE(mod_runtime_commit("", nullptr)) << runtime.last_error;
    std::string written = state_text(dir);
    EXPECT_NE(written.find("version = \"1.0.0\""), std::string::npos) << written;
    EXPECT_EQ(written.find("9.9.9"), std::string::npos) << written;
    EXPECT_NE(written.find("x = \"before\""), std::string::npos) << written;
    EXPECT_NE(written.find("path = \"/match/file.bin\""), std::string::npos) << written;
    EXPECT_NE(written.find("id = \"fresh\"\nenabled = false"), std::string::npos) << written;
    EXPECT_NE(written.find("id = \"off\"\nenabled = false"), std::string::npos) << written;
    EXPECT_NE(written.find("id = \"on\"\nenabled = true"), std::string::npos) << written;

    // Ending restores the kept selections and drops the copy. Features first touched during the
    // match lose their explicit mark, while resource paths chosen in the match stay. The committed
    // plan and the allow text are reset, and the file is not written.
    snes_mod_runtime_end_temporary_c();
    EXPECT_FALSE(runtime.temporary);
    EXPECT_TRUE(runtime.saved_selections.empty());
    EXPECT_EQ(runtime.selections["a.pack"].version, "1.0.0");
    EXPECT_FALSE(runtime.selections["a.pack"].features["off"].enabled);
    EXPECT_EQ(runtime.selections["a.pack"].features["off"].values["x"], "before");
    EXPECT_FALSE(runtime.selections["a.pack"].features["fresh"].is_explicit)
        << "a feature without an entry before the match follows its default again";
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.pack", "fresh"), 0);
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.pack", "on"), 1) << "the switch returns";
    EXPECT_EQ(runtime.selections["a.pack"].features["on"].resources["file"], "/match/file.bin");
    EXPECT_TRUE(runtime.committed.ok);
    EXPECT_TRUE(runtime.committed.plugins.empty());
    EXPECT_TRUE(runtime.committed.diagnostics.empty());
    EXPECT_EQ(runtime.cosmetic_allow, "");
    EXPECT_EQ(state_text(dir), written) << "ending writes nothing";
    // A new start-up forgets a temporary selection without restoring it.
    ASSERT_EQ(snes_mod_runtime_begin_temporary_c(), 1);
    runtime.selections["a.pack"].features["off"].enabled = true;
    ASSERT_TRUE(open_catalog(dir));
    EXPECT_FALSE(state().temporary);
    EXPECT_TRUE(state().saved_selections.empty());
}

// ---------------------------------------------------------------- commit

namespace {

// A ROM file of 32 KiB (with a copier header when asked) and its digest.
std::string write_rom(const TempDir &dir, const std::string &name, uint8_t fill, bool header) {
    // A 512-byte header of 0x55 bytes, when asked for, then 32768 fill bytes. The test asserts
    // that sha256_file gives the same digest with or without the header.
    std::string bytes(header ? 512 : 0, '\x55');
    bytes += std::string(32768, (char)fill);
    write_text_file(dir.file(name), bytes);
    std::string digest;
    EXPECT_TRUE(sha256_file(dir.file(name), digest, nullptr));
    return digest;
}

} // namespace

TEST(ModCatalogCommit, RomIdentityConflictsAndTheStateFile) {
    // Not open: succeeds and leaves the environment alone.
    state() = Runtime();
    setenv("QUARNEL_MSU1", "hand-set", 1);
    EXPECT_EQ(snes_mod_runtime_commit_c("/nonexistent.sfc"), 1);
    EXPECT_STREQ(getenv("QUARNEL_MSU1"), "hand-set");

    TempDir dir;
    std::string sha = write_rom(dir, "bare.sfc", 0x11, false);
    EXPECT_EQ(write_rom(dir, "headered.sfc", 0x11, true), sha);
    write_rom(dir, "other.sfc", 0x22, false);
    install(dir, "a.pack", "1.0.0", head("a.pack", "1.0.0", sha) + feature("f", true));
    // The package and the catalog both target the digest of bare.sfc.
    ASSERT_TRUE(open_catalog(dir, nullptr, sha));
    EXPECT_FALSE(file_exists(dir.file("mods/state.toml"))) << "start-up writes nothing";
    // An empty path reads no ROM.
    EXPECT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    EXPECT_STREQ(getenv("QUARNEL_MSU1"), "") << "an open catalog's commit empties it";
    std::string first = state_text(dir);
    EXPECT_NE(first.find("id = \"f\"\nenabled = true"), std::string::npos) << first;
    // The headered and bare copies both match. A ROM with other bytes fails with the identity
    // message, and a missing file fails with "cannot open" and its path.
    EXPECT_EQ(snes_mod_runtime_commit_c(dir.file("headered.sfc").c_str()), 1);
    EXPECT_EQ(snes_mod_runtime_commit_c(dir.file("bare.sfc").c_str()), 1);
    EXPECT_EQ(snes_mod_runtime_commit_c(dir.file("other.sfc").c_str()), 0);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(),
                 "The selected ROM does not match this mod catalog target.");
    EXPECT_EQ(snes_mod_runtime_commit_c(dir.file("missing.sfc").c_str()), 0);
    EXPECT_EQ(std::string(snes_mod_runtime_last_error_c()),
              "cannot open " + dir.file("missing.sfc"));

    // Read back as explicitly enabled.
    ASSERT_TRUE(open_catalog(dir, nullptr, sha));
    EXPECT_TRUE(state().selections["a.pack"].features["f"].is_explicit);

    // Two features claiming one plugin: refused before state.toml is touched.
    ASSERT_EQ(kPlugins, 1);
    install(dir, "b.pack", "1.0.0",
            head("b.pack", "1.0.0", sha) + feature("x", true) + feature("y", true) +
                "[[plugin]]\nfeature = \"x\"\nid = \"test.shared\"\n"
                "[[plugin]]\nfeature = \"y\"\nid = \"test.shared\"\n");
    ASSERT_TRUE(open_catalog(dir, nullptr, sha));
    std::string before = state_text(dir);
    // A marker entry that stays in place only if the refused commit keeps the last committed plan.
    state().committed.plugins.push_back(ResolvedPlugin{"old", "a", "b", plugin_noop});
    // Both x and y are on and claim test.shared, so the commit is refused before state.toml is
    // touched.
    EXPECT_EQ(snes_mod_runtime_commit_c(dir.file("bare.sfc").c_str()), 0);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(),
                 "Resolve the highlighted mod conflicts before Play.");
    EXPECT_EQ(state_text(dir), before);
    EXPECT_EQ(state().committed.plugins.size(), 1u) << "the last commit stays";
    // Each finding named with its package, feature and rival; a text cut to
    // the buffer.
    char text[160];
    // There is one finding for each of the two features, at indexes 0 and 1. The text names the
    // feature, then the rival in parentheses.
    ASSERT_EQ(snes_mod_runtime_conflict_text_c(0, text, sizeof(text)), 1);
    EXPECT_STREQ(text, "package \"b.pack\", feature \"y\": Two enabled features claim the same "
                       "trusted plugin. (with package \"b.pack\", feature \"x\")");
    // With a 16-byte buffer, 15 characters and the terminator fit: the word package, a space, a
    // quote and "b.pack" are exactly 15.
    ASSERT_EQ(snes_mod_runtime_conflict_text_c(1, text, 16), 1);
    EXPECT_STREQ(text, "package \"b.pack");
    // An index past the last finding, or a negative one, returns 0; the past-the-end index also
    // leaves an empty string.
    EXPECT_EQ(snes_mod_runtime_conflict_text_c(2, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(snes_mod_runtime_conflict_text_c(-1, text, sizeof(text)), 0);
    // Resolved: the plugin is committed.
    state().selections["b.pack"].features["y"].enabled = false;
    state().selections["b.pack"].features["y"].is_explicit = true;
    EXPECT_EQ(snes_mod_runtime_commit_c(dir.file("bare.sfc").c_str()), 1);
    ASSERT_EQ(state().committed.plugins.size(), 1u);
    EXPECT_EQ(state().committed.plugins[0].plugin, "test.shared");
    EXPECT_EQ(state().committed.plugins[0].feature_id, "x");
    EXPECT_NE(state_text(dir).find("id = \"y\"\nenabled = false"), std::string::npos);
}

// A mods folder the player may not write, or a full disk: the choices are
// committed and played all the same, with the reason kept for the host's
// line; once they can be written again the reason is gone.
TEST(ModCatalogCommit, ChoicesThatCannotBeSavedAreCommittedAllTheSame) {
    TempDir dir;
    install(dir, "v.pack", "1.0.0",
            head("v.pack") + feature("alt", true) +
                "[[variant]]\nfeature = \"alt\"\nid = \"v-alt\"\nmodule = \"main\"\n");
    ASSERT_TRUE(open_catalog(dir)) << state().last_error;
    // Clears earlier declarations, so the lookup below sees only what this commit declared.
    snes_variant_clear_declared();
    setenv("QUARNEL_MSU1", "stale", 1);
    // The disk is full: not a byte can be written.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit none = saved;
    none.rlim_cur = 0;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &none);
    // The commit still returns 1. The unsaved reason is set and the last error stays empty. No
    // state.toml appears, the variable is emptied, and the variant is declared.
    int committed = snes_mod_runtime_commit_c(nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(committed, 1);
    EXPECT_STREQ(snes_mod_runtime_unsaved_reason_c(), "cannot finish writing mod state");
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
    EXPECT_FALSE(file_exists(dir.file("mods/state.toml")));
    EXPECT_STREQ(getenv("QUARNEL_MSU1"), "") << "the rest of the commit ran";
    EXPECT_NE(snes_variant_find("v-alt"), nullptr);
    // No temporary can be made at all.
    state().mods_dir = dir.file("mods/packages/v.pack/1.0.0/manifest.toml");
    EXPECT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    EXPECT_STREQ(snes_mod_runtime_unsaved_reason_c(), "cannot write mod state: Not a directory");
    // With a usable folder again, the choices are saved and the unsaved reason is cleared.
    state().mods_dir = dir.file("mods");
    EXPECT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    EXPECT_STREQ(snes_mod_runtime_unsaved_reason_c(), "");
    EXPECT_NE(state_text(dir).find("id = \"alt\"\nenabled = true"), std::string::npos);
    snes_variant_clear_declared();
}

TEST(ModCatalogCommit, Msu1PackIsChosenTestedAndPublished) {
    TempDir dir;
    fs::create_directories(dir.file("packs/one"));
    fs::create_directories(dir.file("packs/two"));
    // A resource with the pack identity and the folder format, attached to the given feature.
    auto msu = [](const std::string &feature_id, bool required) {
        return "[[resource]]\nfeature = \"" + feature_id + "\"\nid = \"msu\"\nlabel = \"M\"\n" +
               "identity = \"snes.msu1.pack\"\nformat = \"folder\"\nrequired = " +
               (required ? "true" : "false") + "\n";
    };
    // In a.pack the resource for "second" is listed before the one for "first". This lets the test
    // show that feature order, not resource order, decides.
    install(dir, "a.pack", "1.0.0",
            head("a.pack") + feature("first", true) + feature("second", true) +
                msu("second", false) + msu("first", false));
    install(dir, "b.pack", "1.0.0", head("b.pack") + feature("third", true) + msu("third", false));
    ASSERT_TRUE(open_catalog(dir));
    Runtime &runtime = state();
    auto choose = [&](const char *package_id, const char *feature_id, const std::string &path) {
        runtime.selections[package_id].features[feature_id].resources["msu"] = path;
    };
    setenv("QUARNEL_MSU1", "stale", 1);
    ASSERT_TRUE(mod_runtime_commit("", nullptr)) << runtime.last_error;
    // No feature chose a pack and none requires one, so the variable is emptied.
    EXPECT_STREQ(getenv("QUARNEL_MSU1"), "") << "not required and not chosen: no pack";

    choose("b.pack", "third", dir.file("packs/two"));
    ASSERT_TRUE(mod_runtime_commit("", nullptr)) << runtime.last_error;
    EXPECT_EQ(std::string(getenv("QUARNEL_MSU1")), dir.file("packs/two"));
    // Package id order, then the package's features in manifest order.
    choose("a.pack", "second", dir.file("packs/one"));
    ASSERT_TRUE(mod_runtime_commit("", nullptr)) << runtime.last_error;
    EXPECT_EQ(std::string(getenv("QUARNEL_MSU1")), dir.file("packs/one"));
    choose("a.pack", "first", dir.file("packs/two"));
    ASSERT_TRUE(mod_runtime_commit("", nullptr)) << runtime.last_error;
    EXPECT_EQ(std::string(getenv("QUARNEL_MSU1")), dir.file("packs/two"));
    // A later pack that fails fails the commit after state.toml was written.
    choose("b.pack", "third", dir.file("packs/missing"));
    std::string error;
    EXPECT_FALSE(mod_runtime_commit("", &error));
    EXPECT_EQ(error, "Folder not found");
    EXPECT_EQ(runtime.last_error, error);
    EXPECT_NE(state_text(dir).find("packs/missing"), std::string::npos);
    EXPECT_EQ(std::string(getenv("QUARNEL_MSU1")), dir.file("packs/two")) << "left as it was";
    // Switched off: no longer tested or chosen.
    runtime.selections["b.pack"].features["third"].enabled = false;
    runtime.selections["b.pack"].features["third"].is_explicit = true;
    runtime.selections["a.pack"].features["first"].enabled = false;
    runtime.selections["a.pack"].features["first"].is_explicit = true;
    ASSERT_TRUE(mod_runtime_commit("", nullptr)) << runtime.last_error;
    EXPECT_EQ(std::string(getenv("QUARNEL_MSU1")), dir.file("packs/one"));
}

TEST(ModCatalogCommit, VariantsAreDeclaredWithTheirDigests) {
    TempDir dir;
    // The digest text is parsed as hex into 32 bytes: 62 'a' digits give 0xAA bytes, and the
    // closing "0f" gives 0x0F as the last byte.
    const std::string source = std::string(62, 'a') + "0f";
    const std::string patched = std::string(64, 'e');
    // An 80-character display name is kept to its first 63 characters.
    const std::string long_name = std::string(80, 'n');
    install(dir, "v.pack", "1.0.0",
            head("v.pack") + feature("alt", false) +
                "[[external_rom]]\nfeature = \"alt\"\nid = \"donor\"\nlabel = \"D\"\n"
                "sha256 = \"" +
                source +
                "\"\n[[patch]]\nfeature = \"alt\"\nid = \"fix\"\nfile = \"p/fix.bps\"\n"
                "target_sha256 = \"" +
                patched + "\"\n[[variant]]\nfeature = \"alt\"\nid = \"v-full\"\ndisplay_name = \"" +
                long_name +
                "\"\nmodule = \"main\"\nsave_namespace = \"full\"\nselector_group = \"g\"\n"
                "selector_order = -2\nselector_wram = \"0x1FFFF=0xFF\"\n"
                "boot_pokes = \"0x7E0010=1, 0x7E0011=0x22\"\nboot_entry = 0x8000\n"
                "source_rom = \"donor\"\npatch = \"fix\"\n"
                "[[external_rom]]\nfeature = \"alt\"\nid = \"plain\"\nlabel = \"P\"\n"
                "[[variant]]\nfeature = \"alt\"\nid = \"v-bare\"\nmodule = \"main\"\n"
                "source_rom = \"plain\"\n");
    // Start-up declares the variants although the feature is off.
    snes_variant_clear_declared();
    ASSERT_TRUE(open_catalog(dir)) << state().last_error;
    const SnesVariant *full = snes_variant_find("v-full");
    ASSERT_NE(full, nullptr) << "declared at start-up although the feature is off";
    EXPECT_EQ(std::string(full->display_name), std::string(63, 'n'));
    EXPECT_STREQ(full->module_id, "main");
    EXPECT_STREQ(full->save_namespace, "full");
    EXPECT_STREQ(full->selector_group, "g");
    EXPECT_EQ(full->order, -2);
    // "0x1FFFF=0xFF" turns the selector gate on with offset 0x1FFFF and value 0xFF.
    EXPECT_EQ(full->selector_gate_on, 1u);
    EXPECT_EQ(full->selector_gate_offset, 0x1FFFFu);
    EXPECT_EQ(full->selector_gate_value, 0xFF);
    EXPECT_STREQ(full->package_id, "v.pack");
    EXPECT_STREQ(full->feature_id, "alt");
    EXPECT_STREQ(full->source_resource_id, "donor");
    EXPECT_EQ(full->has_source_sha256, 1u);
    EXPECT_EQ(full->source_sha256[0], 0xAA);
    EXPECT_EQ(full->source_sha256[31], 0x0F);
    // The patch file is resolved against the package's version folder.
    EXPECT_EQ(std::string(full->patch_path), dir.file("mods/packages/v.pack/1.0.0/p/fix.bps"));
    EXPECT_EQ(full->has_patched_sha256, 1u);
    EXPECT_EQ(full->patched_sha256[5], 0xEE);
    // The two comma-separated pokes are kept in order. The second has address 0x7E0011 and value
    // 0x22, and the entry is 0x8000.
    EXPECT_EQ(full->boot_policy.poke_count, 2u);
    EXPECT_EQ(full->boot_policy.pokes[1].address, 0x7E0011u);
    EXPECT_EQ(full->boot_policy.pokes[1].value, 0x22);
    EXPECT_EQ(full->boot_policy.entry_pc, 0x8000u);
    const SnesVariant *bare = snes_variant_find("v-bare");
    ASSERT_NE(bare, nullptr);
    // With no sha256 on its source, no patch and no selector, every has-flag and the gate are 0
    // and the patch path is empty.
    EXPECT_EQ(bare->has_source_sha256, 0u);
    EXPECT_EQ(bare->has_patched_sha256, 0u);
    EXPECT_STREQ(bare->patch_path, "");
    EXPECT_EQ(bare->selector_gate_on, 0u);
    // A catalog without the package declares none of them.
    TempDir empty;
    // Opening a catalog without v.pack removes the earlier declarations.
    ASSERT_TRUE(open_catalog(empty));
    EXPECT_EQ(snes_variant_find("v-full"), nullptr);
    snes_variant_clear_declared();
}

// An edition the registry could not build when the game started is named
// on its feature in the launcher until the next commit declares it afresh.
TEST(ModCatalogCommit, AnEditionThatWasNotPlayedIsNamedOnItsFeature) {
    TempDir dir;
    install(dir, "v.pack", "1.0.0",
            head("v.pack") + feature("alt", true) +
                "[[patch]]\nfeature = \"alt\"\nid = \"fix\"\nfile = \"fix.ips\"\n"
                "[[variant]]\nfeature = \"alt\"\nid = \"v-alt\"\ndisplay_name = \"Alt\"\n"
                "module = \"main\"\npatch = \"fix\"\n");
    ASSERT_TRUE(open_catalog(dir)) << state().last_error;
    // The provider lists feature rows by index until feature_get returns 0.
    const RedavaLauncherCModProvider *provider = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(provider, nullptr);
    auto status = [&] {
        RedavaLauncherCModFeature row;
        for (int i = 0; provider->feature_get(nullptr, i, &row); i++)
            if (strcmp(row.id, "alt") == 0) return std::string(row.status);
        return std::string("(not listed)");
    };
    EXPECT_EQ(status(), "Enabled") << "not yet tried";
    // The variant names a patch file that does not exist, so preparing it fails with a message.
    // Stderr is captured only to keep the run quiet.
    const uint8_t rom[64] = {1};
    uint8_t *image = nullptr;
    size_t length = 0;
    int match = 0;
    char message[160];
    testing::internal::CaptureStderr();
    EXPECT_EQ(snes_variant_prepare("v-alt", 1, rom, sizeof(rom), &image, &length, &match, message,
                                   sizeof(message)),
              0);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(message, "patch file missing");
    // The failure is attached to the enabled feature's status with the edition's display name and
    // the reason.
    EXPECT_EQ(status(), "Enabled (edition \"Alt\" not played: patch file missing)");
    state().selections["v.pack"].features["alt"].enabled = false;
    state().selections["v.pack"].features["alt"].is_explicit = true;
    // A disabled feature shows only "Disabled", whatever failed before.
    EXPECT_EQ(status(), "Disabled");
    state().selections["v.pack"].features["alt"].enabled = true;
    // The commit declares the variant again, which drops the note.
    ASSERT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    EXPECT_EQ(status(), "Enabled") << "declared afresh";
    snes_variant_clear_declared();
}

TEST(ModCatalogCommit, MissingFilesAreCountedAndListed) {
    TempDir dir;
    write_text_file(dir.file("present.bin"), "x");
    auto needs = [](const std::string &feature_id, bool required) {
        return "[[resource]]\nfeature = \"" + feature_id + "\"\nid = \"r\"\nlabel = \"R\"\n" +
               "required = " + (required ? "true" : "false") + "\n";
    };
    // The resources of a, bb, ok and c are required, and the resource of opt is not. Only ok has a
    // file that exists, so a, bb and c are counted, enabled or not.
    install(dir, "m.pack", "1.0.0",
            head("m.pack") + feature("a", false) + feature("bb", true) + feature("ok", false) +
                feature("c", false) + feature("opt", false) + needs("a", true) + needs("bb", true) +
                needs("ok", true) + needs("c", true) + needs("opt", false));
    install(dir, "none.pack", "1.0.0", head("none.pack") + feature("a", true));
    ASSERT_TRUE(open_catalog(dir));
    state().selections["m.pack"].features["ok"].resources["r"] = dir.file("present.bin");
    char buffer[64];
    memset(buffer, 'z', sizeof(buffer));
    // The missing ids are joined with commas in feature order.
    EXPECT_EQ(snes_mod_runtime_missing_files_c("m.pack", buffer, sizeof(buffer)), 3u);
    EXPECT_STREQ(buffer, "a,bb,c");
    memset(buffer, 'z', sizeof(buffer));
    // A one-byte buffer holds only the terminator, but the full count is still returned.
    EXPECT_EQ(snes_mod_runtime_missing_files_c("m.pack", buffer, 1), 3u);
    EXPECT_STREQ(buffer, "");
    memset(buffer, 'z', sizeof(buffer));
    // "a,bb" plus the terminator takes 5 bytes; adding ",c" would need 7.
    EXPECT_EQ(snes_mod_runtime_missing_files_c("m.pack", buffer, 5), 3u);
    EXPECT_STREQ(buffer, "a,bb") << "the third id does not fit";
    memset(buffer, 'z', sizeof(buffer));
    // With 4 bytes, ",bb" after "a" would need 5 and is left out. ",c" then fits: "a,c" plus the
    // terminator is 4.
    EXPECT_EQ(snes_mod_runtime_missing_files_c("m.pack", buffer, 4), 3u);
    EXPECT_STREQ(buffer, "a,c") << "an id that does not fit is left out, later ones may fit";
    // A null buffer of size 0 still returns the count.
    EXPECT_EQ(snes_mod_runtime_missing_files_c("m.pack", nullptr, 0), 3u);
    memset(buffer, 'z', sizeof(buffer));
    // A package with no resources, an unknown package or a null id all give 0.
    EXPECT_EQ(snes_mod_runtime_missing_files_c("none.pack", buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(snes_mod_runtime_missing_files_c("absent.pack", nullptr, 0), 0u);
    EXPECT_EQ(snes_mod_runtime_missing_files_c(nullptr, buffer, sizeof(buffer)), 0u);
}

// ---------------------------------------------------------------- the desktop program

namespace {

// corvath-demo and its cartridge in a temporary folder, with mods/preloaded.
struct DemoFolder {
    TempDir dir;
    std::string sha;

    DemoFolder() {
        // The demo program and its cartridge are copied into the folder. The cartridge's digest
        // becomes the packages' target.
        copy_program(kBuild + "/corvath-demo", dir.file("corvath-demo"));
        write_text_file(dir.file("corvath-demo.sfc"), read_text_file(kBuild + "/corvath-demo.sfc"));
        EXPECT_TRUE(sha256_file(dir.file("corvath-demo.sfc"), sha, nullptr));
    }

    // Packages go under mods/preloaded/packages, each with version 1.0.0, targeting the demo game
    // and its cartridge digest.
    void package(const std::string &folder, const std::string &id, const std::string &features) {
        fs::path path = fs::path(dir.file("mods/preloaded/packages")) / folder / "1.0.0";
        fs::create_directories(path);
        write_text_file((path / "manifest.toml").string(),
                        "format_version = 1\nid = \"" + id +
                            "\"\nversion = \"1.0.0\"\nname = \"Demo mod\"\n[[target]]\n"
                            "game_id = \"corvath-demo\"\nrom_sha256 = \"" +
                            sha + "\"\n" + features);
    }

    // Dummy video and audio drivers and a 5-frame limit let the demo run without a display.
    // Display variables and the pack variable are removed from the child's environment. The
    // launcher is skipped, and the run is stopped after 60 seconds.
    ChildRun run() {
        ChildOptions options;
        options.cwd = dir.path();
        options.set = {{"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"QUARNEL_RUN_FRAMES", "5"}};
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARNEL_MSU1"};
        options.time_limit_seconds = 60;
        return run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
    }
};

} // namespace

TEST(ModCatalogProgram, DemoOpensCommitsAndRefusesFaultyMods) {
    {
        DemoFolder demo;
        demo.package("demo.pack", "demo.pack", feature("hud", true) + feature("later", false));
        ChildRun run = demo.run();
        // A clean run prints no "mods:" line. It writes state.toml with the package and both
        // features and leaves no temporary file.
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("mods:"), std::string::npos) << run.out;
        std::string written = read_text_file(demo.dir.file("mods/preloaded/state.toml"));
        EXPECT_NE(written.find("[[package]]\nid = \"demo.pack\"\nversion = \"1.0.0\""),
                  std::string::npos)
            << written;
        EXPECT_NE(written.find("id = \"hud\"\nenabled = true"), std::string::npos) << written;
        EXPECT_NE(written.find("id = \"later\"\nenabled = false"), std::string::npos) << written;
        EXPECT_TRUE(temporaries_in(demo.dir.file("mods/preloaded")).empty());
    }
    {
        DemoFolder demo;
        demo.package("demo.pack", "demo.pack", feature("hud", true));
        // A package using the built-in id makes start-up fail. The program still exits 0 after
        // printing the reason and writes no state file.
        demo.package(kCoveragePackageId, kCoveragePackageId, feature("capture", false));
        ChildRun run = demo.run();
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("mods: unavailable: Coverage Capture is an engine-owned mod; it "
                               "cannot be replaced by a package.\n"),
                  std::string::npos)
            << run.out;
        EXPECT_FALSE(file_exists(demo.dir.file("mods/preloaded/state.toml")))
            << "no commit without a catalog";
    }
    {
        DemoFolder demo;
        // The plugin is not provided by the program, so the commit is rejected. The program prints
        // the conflict, plays without mods to the frame limit and writes no state file.
        demo.package("demo.pack", "demo.pack",
                     feature("hud", true) +
                         "[[plugin]]\nfeature = \"hud\"\nid = \"not.in.this.program\"\n");
        ChildRun run = demo.run();
        // Named, and played without mods: no launcher window can resolve it.
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("mods: plan rejected: Resolve the highlighted mod conflicts "
                               "before Play.\n"
                               "mods: in conflict: package \"demo.pack\", feature \"hud\": The "
                               "executable does not provide this trusted plugin.\n"
                               "mods: playing without mods\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 5 frames"), std::string::npos)
            << run.err;
        EXPECT_FALSE(file_exists(demo.dir.file("mods/preloaded/state.toml")));
    }
}
