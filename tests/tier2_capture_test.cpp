// Coverage capture's switch, paths and cost table: the precedence of the
// settings with the environment's boolean rule, the checkpoint on switching
// off and the paths prepared again on switching on; the per-run file names
// under each base folder, the archived explicit manifest, the failures that
// leave both paths empty; the cost table's probing limit and the cost-only
// checkpoint.
#include "runtime/tier2_capture.h"

#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Whether `text` is `pattern` with each '#' standing for one or more decimal
// digits (capture ids and process numbers vary from run to run).
bool matches_with_numbers(const std::string &text, const std::string &pattern) {
    // Matching is greedy: '#' takes every digit it finds, so a literal digit right after '#' in a
    // pattern never matches. For example "s_#.json" matches "s_12.json" but not "s_.json", and the
    // text must be used up to its end.
    size_t t = 0;
    for (char p : pattern) {
        if (p != '#') {
            if (t >= text.size() || text[t] != p) return false;
            t++;
            continue;
        }
        size_t digits = t;
        while (t < text.size() && text[t] >= '0' && text[t] <= '9') t++;
        if (t == digits) return false;
    }
    return t == text.size();
}

// The environment variables that SetUp saves and clears and that TearDown restores.
const char *const kVariables[] = {
    "QUARNEL_TIER2_CAPTURE", "QUARNEL_TIER2", "QUARNEL_TIER2_JOURNAL", "QUARNEL_TIER2_MANIFEST",
    "QUARNEL_COVERAGE_DIR",  "LOCALAPPDATA",  "XDG_DATA_HOME",         "HOME"};

// Counts calls of the checkpoint hook; SetUp zeroes it after its own settle.
int s_checkpoints;
void count_checkpoint(void) {
    s_checkpoints++;
}

// Null unsets; an empty string is set as empty, which several cases treat differently from unset.
void set_or_unset(const char *name, const char *value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// Every variable the capture reads is saved, cleared for the test and put
// back afterwards; the switch starts off with no settings.
class CaptureTest : public ::testing::Test {
  protected:
    // Presence is kept apart from the value so an empty variable comes back as empty rather than
    // unset.
    void SetUp() override {
        for (const char *name : kVariables) {
            const char *value = getenv(name);
            saved.push_back({name, value ? value : "", value != nullptr});
            unsetenv(name);
        }
        // The hook goes in before settle, and the count is zeroed afterwards so a checkpoint from
        // switching off earlier state is not counted.
        tier2_capture_set_checkpoint_hook(count_checkpoint);
        settle(0, 0, -1, -1);
        s_checkpoints = 0;
    }
    void TearDown() override {
        // Launch 0 turns capture off before close, then the hook and each variable are restored.
        settle(0, 0, -1, 0);
        tier2_capture_close();
        tier2_capture_set_checkpoint_hook(nullptr);
        for (const Saved &s : saved) set_or_unset(s.name, s.present ? s.value.c_str() : nullptr);
    }

    // A config or launch of -1 leaves that setting unset; configure's first argument is 0 here and
    // 1 in the precedence test.
    static void settle(int default_on, int selection, int config, int launch) {
        tier2_capture_set_default_enabled(default_on);
        tier2_capture_set_selection(selection);
        tier2_capture_configure(0, config, launch);
    }

    // A new identity forgets the paths, so the next query prepares them
    // again from the environment as it is now.
    static std::string fresh_manifest(const char *title) {
        tier2_capture_set_identity("feed", "main", "", "lorom");
        return tier2_capture_manifest_path(title);
    }

    struct Saved {
        const char *name;
        std::string value;
        bool present;
    };
    std::vector<Saved> saved;
    TempDir dir;
};

// From the cases: launch wins over all; then QUARNEL_TIER2_CAPTURE, then QUARNEL_TIER2 when the
// first is empty; then a journal path other than empty or "0", which turns capture on; then
// config, the mod selection and the default.
TEST_F(CaptureTest, TheSettingsDecideTheSwitchInTheirOrder) {
    struct Case {
        const char *capture, *tier2, *journal;
        int default_on, selection, config, launch;
        int on;
        const char *source;
        const char *printed; // the standard-error text of the evaluation
    } cases[] = {
        {nullptr, nullptr, nullptr, 0, 0, -1, -1, 0, "default", ""},
        {nullptr, nullptr, nullptr, 1, 0, -1, -1, 1, "default", ""},
        {nullptr, nullptr, nullptr, 0, 1, -1, -1, 1, "mod", ""},
        {nullptr, nullptr, nullptr, 0, 1, 0, -1, 0, "config", ""},
        {"Yes", nullptr, nullptr, 0, 0, -1, -1, 1, "environment", ""},
        {"OFF", nullptr, nullptr, 1, 1, 1, -1, 0, "environment", ""},
        {"enabled", nullptr, nullptr, 0, 0, 1, -1, 1, "config",
         "[coverage] invalid boolean 'enabled'; override ignored\n"},
        {"EnAbled", nullptr, nullptr, 0, 0, -1, -1, 0, "default",
         "[coverage] invalid boolean 'enabled'; override ignored\n"},
        {"definitely", nullptr, nullptr, 1, 0, -1, -1, 1, "default", ""}, // longer than 7
        {"", "true", nullptr, 0, 0, -1, -1, 1, "environment", ""},
        {nullptr, "0", nullptr, 1, 0, -1, -1, 0, "environment", ""},
        {nullptr, nullptr, "0", 0, 0, -1, -1, 0, "default", ""},
        {nullptr, nullptr, "", 0, 0, -1, -1, 0, "default", ""},
        {nullptr, nullptr, "/tmp/j.jsonl", 0, 0, 0, -1, 1, "journal environment", ""},
        {"no", nullptr, "/tmp/j.jsonl", 0, 0, -1, -1, 0, "environment", ""},
        {"bogus", nullptr, "/tmp/j.jsonl", 0, 0, -1, -1, 1, "journal environment",
         "[coverage] invalid boolean 'bogus'; override ignored\n"},
        {"yes", "on", "/tmp/j.jsonl", 1, 1, 1, 0, 0, "launch", ""},
        {"0", nullptr, nullptr, 0, 0, 0, 1, 1, "launch", ""},
    };
    // "EnAbled" is lowercased before the check and printed lowercased; "definitely", over 7
    // characters, is ignored with no message. An invalid value falls through to the next setting,
    // so "enabled" with config 1 ends on config.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.capture ? c.capture : "-") + " " + (c.tier2 ? c.tier2 : "-") +
                     " " + (c.journal ? c.journal : "-") + " " + c.source);
        set_or_unset("QUARNEL_TIER2_CAPTURE", c.capture);
        set_or_unset("QUARNEL_TIER2", c.tier2);
        set_or_unset("QUARNEL_TIER2_JOURNAL", c.journal);
        tier2_capture_set_default_enabled(c.default_on);
        tier2_capture_set_selection(c.selection);
        testing::internal::CaptureStderr();
        // Only the evaluation inside configure is captured, so printed holds its messages alone.
        tier2_capture_configure(1, c.config, c.launch);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(tier2_capture_enabled(), c.on);
        EXPECT_EQ(g_tier2_capture_active, c.on);
        EXPECT_STREQ(tier2_capture_setting_source(), c.source);
        EXPECT_EQ(tier2_capture_exposed(), 1);
        // Off again without a checkpoint being due twice.
        settle(0, 0, -1, 0);
    }
}

// Config on twice is no change, so no checkpoint is written; the switch to off writes one, and
// launch 0 while already off writes none.
TEST_F(CaptureTest, SwitchingOffWritesACheckpointOnlyWhenCaptureWasOn) {
    settle(0, 0, 1, -1);
    settle(0, 0, 1, -1);
    EXPECT_EQ(s_checkpoints, 0);
    settle(0, 0, 0, -1);
    EXPECT_EQ(s_checkpoints, 1);
    settle(0, 0, 0, 0);
    EXPECT_EQ(s_checkpoints, 1);
}

TEST_F(CaptureTest, PathsPreparedWhileOffArePreparedAgainWhenCaptureComesOn) {
    setenv("QUARNEL_COVERAGE_DIR", dir.file("base").c_str(), 1);
    testing::internal::CaptureStderr();
    // While capture is off the manifest path is computed, but its folder is not made.
    std::string off_path = fresh_manifest("game");
    EXPECT_FALSE(fs::exists(dir.file("base")));
    settle(0, 0, 1, -1);
    std::string err = testing::internal::GetCapturedStderr();
    std::string on_path = tier2_capture_manifest_path("game");
    EXPECT_NE(on_path, off_path);
    EXPECT_TRUE(fs::is_directory(dir.file("base/game")));
    // Each preparation prints the state, its source and the path: the off path first, then the new
    // one made on switching on.
    EXPECT_EQ(err, "[coverage] disabled (default); export: " + off_path +
                       "\n[coverage] enabled (config); export: " + on_path + "\n");
}

// Where the files go: <base>/<title>/<title>_<time>_p<pid>_s<n>.json and
// .jsonl, the base chosen from the variables in turn.
TEST_F(CaptureTest, TheBaseFolderComesFromTheFirstVariableSet) {
    // Capture is on and the working folder is the test folder, so the relative bases below resolve
    // inside it.
    settle(0, 0, 1, -1);
    ScopedCwd cwd(dir.path());
    // An empty value counts as unset: with QUARNEL_COVERAGE_DIR and LOCALAPPDATA empty,
    // XDG_DATA_HOME is used. Every base but the first gets quarnel-coverage appended, HOME by way
    // of .local/share, and with nothing set the folder lands in the working folder.
    struct Case {
        const char *coverage_dir, *local, *xdg, *home;
        std::string base; // relative to the test folder
    } cases[] = {
        {"cov", "local", "xdg", "home", "cov"},
        {nullptr, "local", "xdg", "home", "local/quarnel-coverage"},
        {"", "", "xdg", "home", "xdg/quarnel-coverage"},
        {nullptr, nullptr, nullptr, "home", "home/.local/share/quarnel-coverage"},
        {nullptr, nullptr, nullptr, nullptr, "./quarnel-coverage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        set_or_unset("QUARNEL_COVERAGE_DIR", c.coverage_dir);
        set_or_unset("LOCALAPPDATA", c.local);
        set_or_unset("XDG_DATA_HOME", c.xdg);
        set_or_unset("HOME", c.home);
        testing::internal::CaptureStderr();
        // The title's ':', ' ' and '!' each become '_', giving the folder Corvath__The_Game_.
        std::string manifest = fresh_manifest("Corvath: The Game!");
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(
            matches_with_numbers(manifest, c.base + "/Corvath__The_Game_/Corvath__The_Game__#_p" +
                                               std::to_string(getpid()) + "_s#.json"))
            << manifest;
        EXPECT_TRUE(fs::is_directory(dir.file(c.base + "/Corvath__The_Game_")));
        std::string journal = tier2_capture_journal_path(nullptr);
        // The journal is the manifest with its .json, 5 characters, replaced by .jsonl.
        EXPECT_EQ(journal, manifest.substr(0, manifest.size() - 5) + ".jsonl");
    }
}

TEST_F(CaptureTest, JournalPathsFollowTheManifestOrTheirOwnVariable) {
    settle(0, 0, 1, -1);
    // Only a final .json is replaced, so m.json.bak gets .jsonl appended; a journal variable of
    // "0" is ignored, and any other value is used as given.
    struct Case {
        const char *manifest, *journal;
        std::string expected;
    } cases[] = {
        {"m.json", nullptr, "m.jsonl"},
        {"m.json.bak", nullptr, "m.json.bak.jsonl"},
        {"m.json", "0", "m.jsonl"},
        {"m.json", "elsewhere.log", "elsewhere.log"},
    };
    for (const Case &c : cases) {
        std::string manifest = dir.file(c.manifest);
        setenv("QUARNEL_TIER2_MANIFEST", manifest.c_str(), 1);
        set_or_unset("QUARNEL_TIER2_JOURNAL", c.journal);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fresh_manifest("game"), manifest);
        testing::internal::GetCapturedStderr();
        // The variable's own value stays as given, while a derived path is inside the test folder.
        std::string expected =
            c.journal && c.expected == c.journal ? c.journal : dir.file(c.expected);
        EXPECT_EQ(tier2_capture_journal_path("game"), expected);
    }
}

TEST_F(CaptureTest, ANewCaptureArchivesAnExplicitlyNamedManifest) {
    settle(0, 0, 1, -1);
    std::string manifest = dir.file("named.json");
    setenv("QUARNEL_TIER2_MANIFEST", manifest.c_str(), 1);
    testing::internal::CaptureStderr();
    // The first capture, with id feed, fixes the journal path; the file written after it stands
    // for that capture's checkpoint.
    fresh_manifest("game");
    std::string journal = tier2_capture_journal_path("game");
    write_text_file(manifest, "first");
    // A new id starts a new capture, which moves the existing named file aside before using the
    // name.
    tier2_capture_set_identity("beef", "main", "", "lorom");
    tier2_capture_manifest_path("game");
    testing::internal::GetCapturedStderr();
    // The archive is named with the id of the capture that wrote it.
    bool found = false;
    for (const auto &entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        if (!matches_with_numbers(name, "named.json.game_#_p#_s#.previous.json")) continue;
        found = true;
        EXPECT_EQ(read_text_file(entry.path().string()), "first");
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(fs::exists(manifest));
    EXPECT_EQ(journal, dir.file("named.jsonl"));
}

TEST_F(CaptureTest, AnArchiveThatFailsMakesTheNextCaptureWriteBesideIt) {
    settle(0, 0, 1, -1);
    // A name of 230 characters fits, the archive's name (with the capture id
    // and ".previous.json") is longer than a file name may be.
    std::string manifest = dir.file(std::string(225, 'n') + ".json");
    setenv("QUARNEL_TIER2_MANIFEST", manifest.c_str(), 1);
    testing::internal::CaptureStderr();
    fresh_manifest("game");
    write_text_file(manifest, "first");
    // The archive name is too long, so the rename fails and this capture writes beside the named
    // file, under that name with its id appended; the named file keeps "first".
    std::string next = fresh_manifest("game");
    std::string after = fresh_manifest("game");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[coverage] could not archive prior checkpoint: " + manifest + "\n"),
              std::string::npos);
    EXPECT_TRUE(matches_with_numbers(next, manifest + ".game_#_p#_s#.json")) << next;
    EXPECT_EQ(read_text_file(manifest), "first");
    // Only the next capture moves aside; the one after writes the named file.
    EXPECT_EQ(after, manifest);
}

// Three bases that cannot hold a folder: a path of over 1100 characters in 99-character parts, a
// plain file, and a path below that file.
TEST_F(CaptureTest, PathsThatCannotBeMadeLeaveBothEmptyAndWriteNothing) {
    settle(0, 0, 1, -1);
    std::string deep = dir.file("");
    while (deep.size() <= 1100) deep += std::string(99, 'd') + "/";
    write_text_file(dir.file("file"), "x");
    const std::string bases[] = {deep, dir.file("file"), dir.file("file/below")};
    for (const std::string &base : bases) {
        setenv("QUARNEL_COVERAGE_DIR", base.c_str(), 1);
        testing::internal::CaptureStderr();
        // Each failure gives an empty manifest, an empty journal path, no journal, a set
        // journal-failed flag and a cost checkpoint that returns 0.
        EXPECT_EQ(fresh_manifest("game"), "");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "[coverage] cannot create capture directory/path\n"
                       "[coverage] enabled (config); export: \n");
        EXPECT_EQ(tier2_capture_journal_path("game"), std::string());
        EXPECT_EQ(tier2_capture_journal("game"), nullptr);
        EXPECT_EQ(tier2_capture_journal_failed(), 1);
        EXPECT_EQ(tier2_capture_write_cost_checkpoint("game"), 0);
    }
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    // The test folder holds only the plain file, so no attempt left a folder behind, the deep one
    // included.
    EXPECT_EQ(left, std::vector<std::string>{"file"});
}

TEST_F(CaptureTest, TheCostTableDropsAKeyAfter32OccupiedSlots) {
    settle(0, 0, 1, -1);
    // With MX 3, E 0 and a PC that is a multiple of 131,072, each key's home slot is 51 by the
    // formula in the next test.
    tier2_capture_set_identity("feed", "main", "", "lorom");
    // PCs 131,072 apart share a home slot; the 33rd finds none of its own.
    for (uint32_t k = 0; k < 32; k++) EXPECT_EQ(tier2_capture_instruction(k << 17, 3, 0, 2), 1);
    EXPECT_EQ(tier2_capture_instruction(32u << 17, 3, 0, 2), 0);
    EXPECT_EQ(tier2_capture_dropped_costs(), 1u);
    EXPECT_EQ(tier2_capture_instruction(31u << 17, 3, 0, 2), 1);        // known keys still count
    EXPECT_EQ(tier2_capture_cpu_instruction(1, 32u << 17, 3, 0, 2), 1); // the SA-1's own slot
    // Setting the identity again starts a new capture and zeroes the dropped count.
    tier2_capture_set_identity("feed", "main", "", "lorom");
    EXPECT_EQ(tier2_capture_dropped_costs(), 0u);
    // Once capture is off, a sample is not recorded and returns 0.
    settle(0, 0, 1, 0);
    EXPECT_EQ(tier2_capture_instruction(0, 3, 0, 2), 0);
}

TEST_F(CaptureTest, TheCostOnlyCheckpointIsWrittenToTheByte) {
    settle(0, 0, 1, -1);
    setenv("QUARNEL_TIER2_MANIFEST", dir.file("costs.json").c_str(), 1);
    testing::internal::CaptureStderr();
    fresh_manifest("game");
    testing::internal::GetCapturedStderr();
    // In these calls the third argument from the end shows as entry_mx (2 as M1X0, 0 as M0X0), the
    // next as emulation and the last as guest_cycles.
    tier2_capture_cpu_instruction(1, 0x00C123, 2, 0, 5);
    tier2_capture_instruction(0x7E2000, 0, 1, 3);
    // A worked slot: $7E2000 is 63 * 131,072 + 8,192, and 8,192 * 34,383 leaves 122,880 mod
    // 131,072, so 1 - 122,880 wraps to 8,193.
    ASSERT_EQ(tier2_capture_write_cost_checkpoint("game"), 1);
    std::string text = read_text_file(dir.file("costs.json"));
    size_t costs = text.find("\"dropped_cost_samples\"");
    ASSERT_NE(costs, std::string::npos);
    EXPECT_EQ(text.rfind("{\"schema\": \"quarnel tier2 coverage v2\", ", 0), 0u);
    // Table order: the slot of each key, (E + P * 97 + MX * 17 - PC * 34,383)
    // mod 131,072, is 5,302 for the SA-1's and 8,193 for the main CPU's.
    EXPECT_EQ(text.substr(costs),
              "\"dropped_cost_samples\": 0, \"costs\": [{\"record_kind\": \"instruction\", "
              "\"site_pc24\": 0, \"processor\": \"sa1\", \"target_pc24\": \"0x00C123\", "
              "\"entry_mx\": \"M1X0\", \"emulation\": 0, \"interpreted_instructions\": 1, "
              "\"guest_cycles\": 5}, {\"record_kind\": \"instruction\", \"site_pc24\": 0, "
              "\"processor\": \"snes_cpu\", \"target_pc24\": \"0x7E2000\", \"entry_mx\": \"M0X0\", "
              "\"emulation\": 1, \"interpreted_instructions\": 1, \"guest_cycles\": 3}], "
              "\"capture_scope\": \"instruction_costs_only\", \"discoveries\": [], "
              "\"checkpoint_complete\": true}\n");
    // Once off, the write reports success without writing.
    settle(0, 0, 1, 0);
    EXPECT_EQ(tier2_capture_write_cost_checkpoint("game"), 1); // off: nothing to do
}

TEST_F(CaptureTest, AppendedDiscoveriesAreJournalRows) {
    settle(0, 0, 1, -1);
    // The journal gets its own path and is read back only after the flush.
    setenv("QUARNEL_TIER2_JOURNAL", dir.file("j.jsonl").c_str(), 1);
    testing::internal::CaptureStderr();
    fresh_manifest("game");
    testing::internal::GetCapturedStderr();
    // The quote inside the site kind is written as '_', giving call_gap; 7, the last argument,
    // appears as both first and last frame.
    EXPECT_EQ(tier2_capture_append_discovery("game", 0x8000, 0xC0FFEE, "M1X1", "call\"gap", 3, 7),
              1);
    tier2_capture_flush();
    std::string line = read_text_file(dir.file("j.jsonl"));
    EXPECT_NE(line.find("\"row\": {\"site_pc24\": \"0x008000\", \"target_pc24\": \"0xC0FFEE\", "
                        "\"entry_mx\": \"M1X1\", \"emulation\": 0, \"site_kind\": \"call_gap\", "
                        "\"fallback_reason\": \"exact_entry_unavailable\", \"observed_hits\": 0, "
                        "\"completed_hits\": 0, \"yielded_hits\": 1, \"pending_hits\": 0, "
                        "\"bail_hits\": 0, \"sequence\": "),
              std::string::npos)
        << line;
    // Only the row's head and tail are fixed, because the sequence number between them varies.
    EXPECT_TRUE(line.ends_with(", \"first_frame\": 7, \"last_frame\": 7}}\n")) << line;
}

} // namespace
