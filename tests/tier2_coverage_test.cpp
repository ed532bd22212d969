// Coverage discovery records: the record table and its journal rows, RAM
// routines as the records feed them, the manifest and report formats to the
// byte, and whole headless runs of the coverage_calls cartridge whose
// manifest and journal python3's json module parses and checks against the
// cartridge's own counters.
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_tier.h"
#include "runtime/ram_routines.h"
#include "runtime/sha256.h"
#include "runtime/tier2_capture.h"
#include "runtime/tier2_coverage.h"
#include "support/bridge_machine.h"
#include "support/headless_child.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder name that coverage_calls runs use, both as a subfolder of the capture folder and as
// the prefix of exported file names, as the expected standard-error line below shows.
const char kGameFolder[] = "corvath-thessmoor-usa";

// getline stops at the end of the stream, so a trailing newline adds no empty last element: a
// journal of N rows gives N lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives the lowercase hex SHA-256 of a whole file; with /proc/self/exe it predicts the
// build_digest the capture writes for the running test binary.
std::string hex_digest_of_file(const std::string &path) {
    std::string bytes = read_text_file(path);
    uint8_t digest[kSha256DigestSize];
    sha256_compute(bytes.data(), bytes.size(), digest);
    char hex[2 * kSha256DigestSize + 1];
    // Each snprintf writes two digits and a terminator; the next pair overwrites that terminator,
    // and the last one ends the 64-digit string.
    for (int i = 0; i < kSha256DigestSize; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// ---------------------------------------------------------------- headless runs

std::string runner_path(void) {
    // CORVATH_BINARY_DIR must be defined when this file is compiled; both paths point into the
    // build tree.
    return std::string(CORVATH_BINARY_DIR) + "/tools/corvath_headless";
}

std::string cartridge_path(const std::string &name) {
    return std::string(CORVATH_BINARY_DIR) + "/testroms/" + name + ".sfc";
}

// Runs 60 frames with capture on, then passes the game folder, the cartridge, the dumped work RAM,
// the runner and the frame count to check_coverage.py, which must exit 0 and print exactly "ok".
TEST(CoverageHeadlessRun, CaptureOnWritesAManifestAndJournalThatHoldTheCartridgesRecords) {
    TempDir folder;
    std::string base = folder.file("coverage");
    std::string wram = scratch_path("coverage_calls.wram");
    const int frames = 60;
    HeadlessChild run =
        run_headless({{"QUARNEL_TIER2_CAPTURE", "Yes"}, {"QUARNEL_COVERAGE_DIR", base}},
                     "coverage_calls", frames, wram);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Only the export path up to the "_" after the folder-name prefix is matched; the rest of the
    // file name is not checked.
    EXPECT_NE(run.err.find("[coverage] enabled (environment); export: " + base + "/" + kGameFolder +
                           "/" + kGameFolder + "_"),
              std::string::npos)
        << run.err;
    ProgramRun check =
        run_program({"/usr/bin/python3", CORVATH_SOURCE_DIR "/tests/support/check_coverage.py",
                     base + "/" + kGameFolder, cartridge_path("coverage_calls"), wram,
                     runner_path(), std::to_string(frames)});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "ok\n");
}

// Runs that leave capture off write nothing and make no folder.
TEST(CoverageHeadlessRun, CaptureOffWritesNothing) {
    // Each case is an environment that must leave capture off; a non-null line must also appear on
    // standard error.
    struct Case {
        EnvList env;
        const char *line; // expected on standard error, or null
    } cases[] = {
        {{}, nullptr},
        {{{"QUARNEL_TIER2_JOURNAL", "0"}}, nullptr},
        {{{"QUARNEL_TIER2_CAPTURE", "ENABLED"}},
         "[coverage] invalid boolean 'enabled'; override ignored\n"},
        {{{"QUARNEL_TIER2", "off"}, {"QUARNEL_TIER2_JOURNAL", "/nonexistent/j.jsonl"}}, nullptr},
    };
    // Every case gets its own temporary folder, so a run that wrongly enabled capture would create
    // base and fail the exists check.
    for (const Case &c : cases) {
        TempDir folder;
        std::string base = folder.file("coverage");
        EnvList env = c.env;
        env.push_back({"QUARNEL_COVERAGE_DIR", base});
        HeadlessChild run = run_headless(env, "coverage_calls", 20);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_FALSE(fs::exists(base)) << run.err;
        // Besides making no folder, the run must not announce capture as enabled.
        EXPECT_EQ(run.err.find("[coverage] enabled"), std::string::npos) << run.err;
        if (c.line) {
            EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        }
    }
}

// A regular file stands where the capture folder should be made, so creating the folder fails; the
// run must still exit 0, report the failure and then an enable line with an empty export path, and
// leave the file's text intact.
TEST(CoverageHeadlessRun, AFolderThatCannotBeMadeIsReportedAndTheGameRunsOn) {
    std::string blocker = scratch_path("a_file");
    write_text_file(blocker, "not a folder");
    std::string wram = scratch_path("coverage_calls.wram");
    HeadlessChild run =
        run_headless({{"QUARNEL_TIER2_CAPTURE", "1"}, {"QUARNEL_COVERAGE_DIR", blocker}},
                     "coverage_calls", 30, wram);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("[coverage] cannot create capture directory/path\n"
                           "[coverage] enabled (environment); export: \n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_text_file(blocker), "not a folder");
    std::string ram = read_text_file(wram);
    // Work RAM is dumped whole: 0x20000 bytes.
    ASSERT_EQ(ram.size(), 0x20000u);
    EXPECT_EQ((uint8_t)ram[0x10], 29); // the ROM routine ran once a frame after the first
}

// Runs 300 frames with capture on and again with it off; work RAM and the picture must match byte
// for byte, so capture leaves emulation unchanged.
TEST(CoverageHeadlessRun, WorkRamAndPictureDoNotDependOnCapture) {
    TempDir folder;
    std::string base = folder.file("coverage");
    std::string wram_on = scratch_path("on.wram"), wram_off = scratch_path("off.wram");
    HeadlessChild on =
        run_headless({{"QUARNEL_TIER2_CAPTURE", "on"}, {"QUARNEL_COVERAGE_DIR", base}},
                     "coverage_calls", 300, wram_on);
    HeadlessChild off =
        run_headless({{"QUARNEL_TIER2_CAPTURE", "off"}}, "coverage_calls", 300, wram_off);
    ASSERT_EQ(on.exit_code, 0) << on.err;
    ASSERT_EQ(off.exit_code, 0) << off.err;
    ASSERT_TRUE(fs::exists(base + "/" + kGameFolder)) << on.err;
    std::string ram = read_text_file(wram_on);
    // The 16-bit little-endian counter at 0x10 and 0x11 reads 299 after 300 frames, one less than
    // the frame count, as in the 30-frame run above.
    EXPECT_EQ((uint8_t)ram[0x10] | (uint8_t)ram[0x11] << 8, 299);
    EXPECT_TRUE(ram == read_text_file(wram_off));
    std::string picture = read_text_file(on.picture);
    // 15 bytes come before the pixels, and 256 x 224 pixels of 3 bytes make 172,032, so 172,047
    // bytes in all.
    EXPECT_EQ(picture.size(), 15u + 256 * 224 * 3);
    EXPECT_TRUE(picture == read_text_file(off.picture));
}

// ---------------------------------------------------------------- records

// Capture switched on by the launch value, with a fresh identity whose files
// go to a scratch folder.
class CoverageRecords : public ::testing::Test {
  protected:
    // Points the capture folder at a fresh temporary path and clears the variables that could
    // override capture, so the environment of the test process cannot change results.
    void SetUp() override {
        base = folder.file("coverage");
        setenv("QUARNEL_COVERAGE_DIR", base.c_str(), 1);
        for (const char *name : {"QUARNEL_TIER2_CAPTURE", "QUARNEL_TIER2", "QUARNEL_TIER2_JOURNAL",
                                 "QUARNEL_TIER2_MANIFEST"})
            unsetenv(name);
        tier2_capture_set_checkpoint_hook(nullptr);
        tier2_capture_set_entry_probe(nullptr);
        // Hooks are detached and the table is emptied while capture is off; only then does the
        // third argument switch capture on for the test.
        tier2_capture_configure(0, -1, 0);
        Tier2CoverageReset();
        tier2_capture_configure(0, -1, 1);
        // The text passed to tier2_capture_set_build_digest appears as generation_digest, while
        // build_digest is always the hash of the running executable in the expected output below.
        tier2_capture_set_identity("feed", "main", "", "lorom");
        tier2_capture_set_build_digest("");
    }
    // Closes the capture before switching it off and resetting, so the next test starts with an
    // empty table; the folder variable is unset last.
    void TearDown() override {
        tier2_capture_close();
        tier2_capture_configure(0, -1, 0);
        Tier2CoverageReset();
        unsetenv("QUARNEL_COVERAGE_DIR");
    }

    // Rows are buffered, as the /dev/full test shows, so the journal is flushed before being read
    // back from its path for the title "unknown".
    std::vector<std::string> journal_lines(void) {
        tier2_capture_flush();
        return lines_of(read_text_file(tier2_capture_journal_path("unknown")));
    }

    // base lies inside the temporary folder but is only created when something is written, which
    // the capture-off test relies on.
    TempDir folder;
    std::string base;
};

// A thousand identical discover and record pairs must fold into one record whose observed count
// reaches 1000.
TEST_F(CoverageRecords, TheSameCallObservedAThousandTimesIsOneRecordAndOneJournalRow) {
    for (int i = 0; i < 1000; i++) {
        tier2_discover(0x008040, 0x00C000, 2, kTier2KindCallGap, 1);
        tier2_record(0x008040, 0x00C000, 2, kTier2KindCallGap, kTier2OutcomeObserved);
    }
    uint32_t records = 0;
    // Null pointers skip the counters not wanted.
    interp_tier2_stats(&records, nullptr, nullptr);
    ASSERT_EQ(records, 1u);
    const Tier2Discovery *record = tier2_discovery_at(0);
    EXPECT_EQ(record->observed, 1000u);
    EXPECT_EQ(record->pending, 0u);
    std::vector<std::string> lines = journal_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"site_kind\": \"call_gap\""), std::string::npos);
    // A row holds the counts of the moment it was written, so observed_hits reads 1 although the
    // record now holds 1000, and the repeated observations add no rows.
    EXPECT_NE(lines[0].find("\"observed_hits\": 1,"), std::string::npos);
}

// All three rounds find the same record, index 0; each outcome is a mark not seen before, so each
// writes one row.
TEST_F(CoverageRecords, ATierMissCompletingTwiceAndBailingOnceWritesThreeRows) {
    const int outcomes[] = {kTier2OutcomeCompleted, kTier2OutcomeCompleted, kTier2OutcomeBail};
    for (int outcome : outcomes) {
        EXPECT_EQ(tier2_discover(0x00A000, 0x00B000, 0, kTier2KindIndirectDispatch, -1), 0);
        tier2_record(0x00A000, 0x00B000, 0, kTier2KindIndirectDispatch, outcome);
    }
    const Tier2Discovery *record = tier2_discovery_at(0);
    EXPECT_EQ(record->pending, 0u);
    EXPECT_EQ(record->completed, 2u);
    EXPECT_EQ(record->bail, 1u);
    uint64_t completed = 0, bail = 0;
    interp_tier2_stats(nullptr, &completed, &bail);
    EXPECT_EQ(completed, 2u);
    EXPECT_EQ(bail, 1u);
    std::vector<std::string> lines = journal_lines();
    ASSERT_EQ(lines.size(), 3u);
    // Pending, then completed, then bail: each row shows the counts of the
    // moment its mark was first seen.
    EXPECT_NE(lines[0].find("\"completed_hits\": 0, \"yielded_hits\": 0, \"pending_hits\": 1, "
                            "\"bail_hits\": 0"),
              std::string::npos);
    EXPECT_NE(lines[1].find("\"completed_hits\": 1, \"yielded_hits\": 0, \"pending_hits\": 0, "
                            "\"bail_hits\": 0"),
              std::string::npos);
    EXPECT_NE(lines[2].find("\"completed_hits\": 2, \"yielded_hits\": 0, \"pending_hits\": 0, "
                            "\"bail_hits\": 1"),
              std::string::npos);
}

// Each key after the first differs from it in one field, and the last swaps site and target; two
// rounds return the same indices, so a repeated key finds its record and each differing field
// makes a new one.
TEST_F(CoverageRecords, RecordsAreKeyedBySiteTargetModeAndKind) {
    struct Key {
        uint32_t site, target;
        uint8_t mxe, kind;
    } keys[] = {
        {0x008000, 0x009000, 0, kTier2KindCallGap}, {0x008001, 0x009000, 0, kTier2KindCallGap},
        {0x008000, 0x009001, 0, kTier2KindCallGap}, {0x008000, 0x009000, 4, kTier2KindCallGap},
        {0x008000, 0x009000, 0, kTier2KindGotoGap}, {0x009000, 0x008000, 0, kTier2KindCallGap},
    };
    for (int round = 0; round < 2; round++) {
        for (size_t i = 0; i < sizeof(keys) / sizeof(keys[0]); i++) {
            const Key &k = keys[i];
            EXPECT_EQ(tier2_discover(k.site, k.target, k.mxe, k.kind, 0), (int)i);
        }
    }
    // Records made through tier2_discover here carry "exact_entry_unavailable", unlike the
    // "missing_entry" of the interpreter entries below.
    EXPECT_STREQ(tier2_discovery_at(3)->fallback_reason, "exact_entry_unavailable");
    // Six keys made indices 0 to 5, so index 6 has no record.
    EXPECT_EQ(tier2_discovery_at(6), nullptr);
}

// With capture switched off, discover returns -1, record counts nothing, no journal opens,
// instruction capture returns 0 and no folder appears.
TEST_F(CoverageRecords, WithCaptureOffNothingIsRecordedOrWritten) {
    tier2_capture_configure(0, -1, 0);
    EXPECT_EQ(tier2_discover(0x008040, 0x00C000, 0, kTier2KindCallGap, -1), -1);
    tier2_record(0x008040, 0x00C000, 0, kTier2KindCallGap, kTier2OutcomeCompleted);
    // Seeded with 9 so the check proves the stats call wrote 0 rather than leaving the value.
    uint32_t records = 9;
    interp_tier2_stats(&records, nullptr, nullptr);
    EXPECT_EQ(records, 0u);
    EXPECT_EQ(tier2_capture_journal("unknown"), nullptr);
    EXPECT_EQ(tier2_capture_instruction(0x008000, 0, 0, 2), 0);
    EXPECT_FALSE(fs::exists(base));
}

// The byte at offset 0x3000 of work RAM is copied into the routine noted for target 0x7E3000; the
// second target, 0xC03000, adds no routine, so the count stays 1.
TEST_F(CoverageRecords, OutcomesOnWorkRamTargetsNoteRamRoutines) {
    g_ram[0x3000] = 0xAA;
    tier2_record(0x008010, 0x7E3000, 6, kTier2KindCallGap, kTier2OutcomeObserved);
    tier2_record(0x008010, 0xC03000, 6, kTier2KindCallGap, kTier2OutcomeObserved);
    ASSERT_EQ(ram_routine_count(), 1);
    EXPECT_EQ(ram_routine_at(0)->entry, 0x7E3000u);
    EXPECT_EQ(ram_routine_at(0)->first_caller, 0x008010u);
    EXPECT_EQ(ram_routine_at(0)->bytes[0], 0xAA);
    // Cleared so later tests see work RAM as before.
    g_ram[0x3000] = 0;
}

// A manifest to the byte: header, counters, one record, no RAM routine, one
// cost and the completion mark; the identity texts come out JSON-safe.
TEST_F(CoverageRecords, TheManifestIsWrittenToTheByte) {
    // The expected manifest shows quote, backslash, newline and control bytes each turned into '_'
    // ("ab_c_d_", "mod_ule"), and the null mapper written as "".
    tier2_capture_set_identity("ab\"c\\d\n", "mod\x01ule", "p", nullptr);
    tier2_capture_set_build_digest("gen");
    // The title "T:x" gives a path containing "/T_x/T_x_", and the title "T\"x" is written as
    // "T_x", so ':' and '"' both become '_'.
    const char *path = tier2_capture_manifest_path("T:x");
    // Mode 5 is binary 101: bit 2 gives emulation 1, bit 1 clear gives M0 and bit 0 set gives X1,
    // so "M0X1"; with no outcome recorded the record shows one pending hit.
    tier2_discover(0x00A000, 0x00B000, 5, kTier2KindBankMiss, -1);
    // Two instruction captures on the same target fold into one cost entry: 2 interpreted
    // instructions and 7 + 7 = 14 guest cycles.
    tier2_capture_instruction(0x00A000, 1, 1, 7);
    tier2_capture_instruction(0x00A000, 1, 1, 7);
    Tier2CoverageWriteManifest(path, "T\"x");
    // The capture id is the file name of the manifest path without its extension.
    std::string id = fs::path(path).stem().string();
    // Sequence numbers run on through the process: the record took one, the
    // manifest the next.
    uint64_t sequence = tier2_discovery_at(0)->sequence;
    std::string expected =
        "{\"schema\": \"quarnel tier2 coverage v2\", \"capture_id\": \"" + id +
        "\", \"rom_title\": \"T_x\", \"sequence\": " + std::to_string(sequence + 1) +
        ", \"identity\": {\"rom_sha256\": "
        "\"ab_c_d_\", \"module_id\": \"mod_ule\", \"program_digest\": \"p\", \"build_digest\": \"" +
        hex_digest_of_file("/proc/self/exe") +
        "\", \"generation_digest\": \"gen\", \"mapper\": \"\"}, \"total_tier_hits\": 0, "
        "\"distinct_sites\": 1, \"overflowed_tuples\": 0, \"journal_write_failures\": 0, "
        "\"discoveries\": [\n  {\"site_pc24\": \"0x00A000\", \"target_pc24\": \"0x00B000\", "
        "\"entry_mx\": \"M0X1\", \"emulation\": 1, \"site_kind\": \"bank_miss\", "
        "\"fallback_reason\": \"exact_entry_unavailable\", \"observed_hits\": 0, "
        "\"completed_hits\": 0, \"yielded_hits\": 0, \"pending_hits\": 1, \"bail_hits\": 0, "
        "\"sequence\": " +
        std::to_string(sequence) +
        ", \"first_frame\": 0, \"last_frame\": 0}], \"ram_routines_overflow\": 0, "
        "\"ram_routines\": [], \"dropped_cost_samples\": 0, \"costs\": [{\"record_kind\": "
        "\"instruction\", \"site_pc24\": 0, \"processor\": \"snes_cpu\", \"target_pc24\": "
        "\"0x00A000\", \"entry_mx\": \"M0X1\", \"emulation\": 1, \"interpreted_instructions\": 2, "
        "\"guest_cycles\": 14}], \"checkpoint_complete\": true}\n";
    // total_tier_hits stays 0 because no interpreter entry ran; only the discover made a record.
    EXPECT_EQ(read_text_file(path), expected);
    EXPECT_NE(std::string(path).find("/T_x/T_x_"), std::string::npos) << path;
    // The manifest is written through path + ".tmp", which must be gone once the write succeeds.
    EXPECT_FALSE(fs::exists(std::string(path) + ".tmp"));
}

TEST_F(CoverageRecords, TheJournalLineAndTheReportFragmentAreWrittenToTheByte) {
    // Mode 3 gives M1X1 with emulation 0, and mode 0 below gives M0X0.
    tier2_discover(0x008040, 0x7F1234, 3, kTier2KindGotoGap, 1);
    tier2_record(0x008040, 0x7F1234, 3, kTier2KindGotoGap, kTier2OutcomeObserved);
    tier2_discover(0x008050, 0x00C000, 0, kTier2KindIndirectGoto, 1);
    tier2_record(0x008050, 0x00C000, 0, kTier2KindIndirectGoto, kTier2OutcomeYielded);
    // Each record's first outcome writes one row, so two records give two lines.
    std::vector<std::string> lines = journal_lines();
    ASSERT_EQ(lines.size(), 2u);
    std::string id = fs::path(tier2_capture_manifest_path("unknown")).stem().string();
    std::string first = std::to_string(tier2_discovery_at(0)->sequence);
    std::string second = std::to_string(tier2_discovery_at(1)->sequence);
    std::string row0 =
        "{\"site_pc24\": \"0x008040\", \"target_pc24\": \"0x7F1234\", \"entry_mx\": \"M1X1\", "
        "\"emulation\": 0, \"site_kind\": \"goto_gap\", \"fallback_reason\": "
        "\"exact_entry_unavailable\", \"observed_hits\": 1, \"completed_hits\": 0, "
        "\"yielded_hits\": 0, \"pending_hits\": 0, \"bail_hits\": 0, \"sequence\": " +
        first + ", \"first_frame\": 0, \"last_frame\": 0}";
    // The header shows the sequence number current when the row was written.
    EXPECT_EQ(lines[0], "{\"schema\": \"quarnel tier2 discovery v2\", \"capture_id\": \"" + id +
                            "\", \"rom_title\": \"unknown\", \"sequence\": " + first +
                            ", \"identity\": {\"rom_sha256\": \"feed\", \"module_id\": \"main\", "
                            "\"program_digest\": \"\", \"build_digest\": \"" +
                            hex_digest_of_file("/proc/self/exe") +
                            "\", \"generation_digest\": \"\", \"mapper\": \"lorom\"}, \"row\": " +
                            row0 + "}");

    // The report fragment is dumped into a temporary file, read back up to 4096 bytes and trimmed
    // to what fread returned.
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    Tier2CoverageDumpJson(file);
    std::string fragment(4096, 0);
    rewind(file);
    fragment.resize(fread(fragment.data(), 1, fragment.size(), file));
    fclose(file);
    // The fragment is an indented member ending in "},\n", holding the same row texts as the
    // journal, separated by ",\n".
    EXPECT_EQ(fragment,
              "  \"tier2_coverage\": {\n    \"total_tier_hits\": 0,\n"
              "    \"distinct_sites\": 2,\n    \"overflowed_tuples\": 0,\n"
              "    \"journal_write_failures\": 0,\n    \"discoveries\": [\n      " +
                  row0 +
                  ",\n      {\"site_pc24\": \"0x008050\", \"target_pc24\": \"0x00C000\", "
                  "\"entry_mx\": \"M0X0\", \"emulation\": 0, \"site_kind\": \"indirect_goto\", "
                  "\"fallback_reason\": \"exact_entry_unavailable\", \"observed_hits\": 0, "
                  "\"completed_hits\": 0, \"yielded_hits\": 1, \"pending_hits\": 0, "
                  "\"bail_hits\": 0, \"sequence\": " +
                  second + ", \"first_frame\": 0, \"last_frame\": 0}\n    ]\n  },\n");
}

// The routine byte is 0x60 and the bytes after it in work RAM are zero, so the routine's hex
// starts "60000000".
TEST_F(CoverageRecords, TheResetWritesTheFinalManifestThenEmptiesEverything) {
    g_ram[0x2000] = 0x60;
    tier2_record(0x008000, 0x7E2000, 0, kTier2KindCallGap, kTier2OutcomeObserved);
    std::string path = tier2_capture_manifest_path("unknown");
    // With capture on, the reset first writes the final manifest to the path for "unknown", then
    // empties the records, the RAM routines and the tier hit count.
    Tier2CoverageReset();
    std::string manifest = read_text_file(path);
    EXPECT_NE(manifest.find("\"distinct_sites\": 1,"), std::string::npos);
    EXPECT_NE(manifest.find("\"ram_routines\": [\n  {\"entry_pc24\": \"0x7E2000\""),
              std::string::npos);
    EXPECT_NE(manifest.find("\"bytes\": \"60000000"), std::string::npos);
    uint32_t records = 9;
    interp_tier2_stats(&records, nullptr, nullptr);
    EXPECT_EQ(records, 0u);
    EXPECT_EQ(ram_routine_count(), 0);
    EXPECT_EQ(interp_tier_hit_count(), 0u);
    g_ram[0x2000] = 0;
}

// A good manifest is written first, so each failure below can be checked against it.
TEST_F(CoverageRecords, AFailedManifestWriteKeepsThePreviousManifest) {
    std::string path = tier2_capture_manifest_path("unknown");
    tier2_discover(0x008000, 0x009000, 0, kTier2KindCallGap, 1);
    Tier2CoverageWriteManifest(path.c_str(), "unknown");
    std::string previous = read_text_file(path);
    ASSERT_NE(previous.find("checkpoint_complete"), std::string::npos);

    // The body writes part of the text and returns false to report failure; its second argument
    // receives the nullptr passed to publish.
    auto failing_body = [](FILE *file, void *) {
        fputs("\"half\": ", file);
        return false;
    };
    testing::internal::CaptureStderr();
    // Publish returns 0 and prints "checkpoint failed; previous export retained".
    EXPECT_EQ(tier2_capture_publish_manifest(path.c_str(), "unknown", failing_body, nullptr), 0);
    // A folder at path + ".tmp" makes the next write fail to open its temporary file, which gives
    // the second message.
    fs::create_directory(path + ".tmp"); // a temporary file that cannot be opened
    Tier2CoverageWriteManifest(path.c_str(), "unknown");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[coverage] checkpoint failed; previous export retained: " + path +
                       "\n[coverage] cannot write checkpoint: " + path + ".tmp\n");
    // Neither failure may touch the earlier manifest.
    EXPECT_EQ(read_text_file(path), previous);
    fs::remove(path + ".tmp");
}

TEST_F(CoverageRecords, AJournalThatCannotBeOpenedCountsFailures) {
    // The journal path lies inside folders that do not exist, so opening it fails.
    setenv("QUARNEL_TIER2_JOURNAL", (base + "/missing/folder/j.jsonl").c_str(), 1);
    tier2_capture_set_identity("feed", "main", "", "lorom");
    testing::internal::CaptureStderr();
    tier2_discover(0x008000, 0x009000, 0, kTier2KindCallGap, -1);
    tier2_discover(0x008000, 0x009001, 0, kTier2KindCallGap, -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[coverage] cannot open journal: " + base + "/missing/folder/j.jsonl\n"),
              std::string::npos)
        << err;
    std::string path = tier2_capture_manifest_path("unknown");
    Tier2CoverageWriteManifest(path.c_str(), "unknown");
    // Two rows failed, and the journal itself counts once.
    EXPECT_NE(read_text_file(path).find("\"journal_write_failures\": 3,"), std::string::npos);
    unsetenv("QUARNEL_TIER2_JOURNAL");
}

TEST_F(CoverageRecords, AJournalFlushThatFailsStopsFurtherRows) {
    // /dev/full opens, but writes to it fail, so the first row is only buffered and the failure
    // shows at the flush.
    setenv("QUARNEL_TIER2_JOURNAL", "/dev/full", 1);
    tier2_capture_set_identity("feed", "main", "", "lorom");
    testing::internal::CaptureStderr();
    tier2_discover(0x008000, 0x009000, 0, kTier2KindCallGap, -1); // buffered
    tier2_capture_flush();
    tier2_discover(0x008000, 0x009001, 0, kTier2KindCallGap, -1); // refused
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[coverage] journal flush failed\n"), std::string::npos) << err;
    // After the failed flush the journal counts as failed and is no longer handed out, so the
    // second row is refused.
    EXPECT_EQ(tier2_capture_journal_failed(), 1);
    EXPECT_EQ(tier2_capture_journal("unknown"), nullptr);
    std::string path = tier2_capture_manifest_path("unknown");
    Tier2CoverageWriteManifest(path.c_str(), "unknown");
    EXPECT_NE(read_text_file(path).find("\"journal_write_failures\": 2,"), std::string::npos);
    unsetenv("QUARNEL_TIER2_JOURNAL");
}

// ---------------------------------------------------------------- tier entries

// The interpreter entries for recompiled code on the bridge_run cartridge,
// with capture on: each counts a pending hit, then its outcome.
class CoverageOfTierEntries : public BridgeMachineTest {
  protected:
    // The capture folder must be set before the base SetUp makes the new identity; capture is
    // switched on after it.
    void SetUp() override {
        setenv("QUARNEL_COVERAGE_DIR", folder.path().c_str(), 1);
        BridgeMachineTest::SetUp(); // a new identity and an empty table
        tier2_capture_configure(0, -1, 1);
    }
    // The machine is torn down first, then the capture is closed, switched off and emptied as in
    // CoverageRecords.
    void TearDown() override {
        BridgeMachineTest::TearDown();
        tier2_capture_close();
        tier2_capture_configure(0, -1, 0);
        Tier2CoverageReset();
        unsetenv("QUARNEL_COVERAGE_DIR");
    }

    // The S the callee starts with, after a JSR's return address.
    uint16_t push_call(void) {
        // The callee's S is read after the return address is pushed, so it is the S that the
        // bank-miss dispatch below receives.
        push_return_address(0x1233);
        return g_cpu.S;
    }

    TempDir folder;
};

// The call site written into records made by interp_tier_run_call.
constexpr uint32_t kTierSite = 0x00ABCD;
// Matches the bit order shown by the manifest tests: bit 0 X, bit 1 M, bit 2 E.
constexpr uint8_t kEightBitNative = 3; // M and X set, E clear

// Two calls at the same site and target share one record with two completions; the bank-miss
// dispatch makes a second record whose site is the target itself.
TEST_F(CoverageOfTierEntries, EntriesCountAPendingHitAndThenTheirOutcome) {
    uint32_t target = routine(kRoutineStoreAndReturn);
    push_call();
    EXPECT_EQ(interp_tier_run_call(&g_cpu, target, kTierSite), 0);
    push_call();
    EXPECT_EQ(interp_tier_run_call(&g_cpu, target, kTierSite), 0);
    uint16_t s = push_call();
    EXPECT_EQ(interp_tier_dispatch_bank_miss(&g_cpu, target, s, 2), 0);

    uint32_t records = 0;
    interp_tier2_stats(&records, nullptr, nullptr);
    ASSERT_EQ(records, 2u);
    const Tier2Discovery *call = tier2_discovery_at(0), *miss = tier2_discovery_at(1);
    EXPECT_EQ(call->site, kTierSite);
    EXPECT_EQ(call->target, target);
    EXPECT_EQ(call->mxe, kEightBitNative);
    EXPECT_EQ(call->kind, kTier2KindIndirectDispatch);
    EXPECT_EQ(call->completed, 2u);
    EXPECT_EQ(call->pending, 0u);
    EXPECT_STREQ(call->fallback_reason, "missing_entry");
    EXPECT_EQ(miss->site, target);
    EXPECT_EQ(miss->kind, kTier2KindBankMiss);
    EXPECT_EQ(miss->completed, 1u);

    // The path is taken before the default manifest is written under the game title.
    std::string path = tier2_capture_manifest_path(rtl_game_title());
    Tier2CoverageWriteDefaultManifest(rtl_game_title());
    std::string manifest = read_text_file(path);
    // Three interpreter entries give three tier hits across two distinct records.
    EXPECT_NE(manifest.find("\"total_tier_hits\": 3, \"distinct_sites\": 2,"), std::string::npos);
    // Three entries with a pending and a completed mark each would give six rows, but the second
    // completed call repeats a mark already seen, so four remain.
    EXPECT_EQ(lines_of(read_text_file(tier2_capture_journal_path(nullptr))).size(), 4u)
        << "pending and completed rows of both records";
}

// Runs in the death test's child: a spinning routine is stopped by the step cap, and the result is
// true only if the one record holds exactly one bail and no pending or completed hit.
bool a_bailing_call_counts_a_bail(uint32_t spin) {
    g_cpu.S = 0x1FF0;
    interp_tier_run_call(&g_cpu, spin, kTierSite);
    const Tier2Discovery *record = tier2_discovery_at(0);
    return record && record->bail == 1 && record->pending == 0 && record->completed == 0;
}

TEST_F(CoverageOfTierEntries, ACallThatBailsAtTheStepCapCountsABail) {
    uint32_t spin = routine(kRoutinePushSpin);
    // The "threadsafe" style runs the child in a freshly executed copy of the test binary, so its
    // state starts clean.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The step cap is set inside the child only; the child must exit 0 and standard error must
    // contain "[interp_cap] entry=".
    EXPECT_EXIT(
        {
            setenv("QUARNEL_INTERP_STEP_CAP", "1000", 1);
            exit(a_bailing_call_counts_a_bail(spin) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[interp_cap\\] entry=");
}

} // namespace
