// The netplay launch hand-off through redava_launcher_run_window with
// REDAVA_NETPLAY_LAUNCH set: no window opens, so the runs stay in this
// process. A netplay table defined here settles or refuses matches; the
// status file is checked byte for byte. Last, corvath-demo itself started
// by a client refuses the match (it has no table) and quits.
#include "launcher/launcher_core.h"
#include "launcher/launcher_netplay_handoff.h"
#include "mods/mod_provider.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;
// The refusal text expected whenever the config has no usable netplay table. It shows up in the
// status file through refusal() and on standard error after "netplay handoff: ".
const char kNoTable[] = "this build of the game cannot start a match it did not negotiate "
                        "itself; update the game";

// What the test's netplay client does and saw.
struct FakeClient {
    // A parse answer of 0 accepts the record; the refusal cases use 1 and 2. The fetch, match word
    // and clear defaults let a run settle, so each test changes only the field it checks.
    int parse_answer = 0;
    std::string parse_reason = "";
    int fetch_answer = 1;
    uint32_t match_word = 1;
    const char *last_error = nullptr;
    size_t record_length = 0;
    std::string record_head = "";
    int commits = 0;
    int clear_answer = 1;
    int clears = 0;
    std::string cleared_rom = "";
};

// Every callback gets &fake back as its user or ctx pointer, through table.user_data or
// mods.user_data.
FakeClient *client(void *user) {
    return static_cast<FakeClient *>(user);
}

// Records what the launcher passed and copies parse_reason into the launcher's buffer. snprintf
// cuts the reason to error_size - 1 bytes and terminates it. With an empty reason and a nonzero
// answer, the launcher falls back to "the game refused the launch record".
int fake_parse(void *user, const char *record, char *error, int error_size) {
    FakeClient *c = client(user);
    c->record_length = strlen(record);
    c->record_head.assign(record, c->record_length < 16 ? c->record_length : 16);
    snprintf(error, static_cast<size_t>(error_size), "%s", c->parse_reason.c_str());
    return c->parse_answer;
}

// Refuses with 0 unless the launcher hands in an all-zero block, so a dirty block shows up as a
// refusal. It then writes the match word at offset 0, seat 3 at offset 4, 4242 at offset 140 and
// 0x5a at byte 247. The launcher reports offsets 140 and 4 as "session 4242, slot 3".
int fake_fetch(void *user, RedavaLauncherCNetplayLaunch *out) {
    FakeClient *c = client(user);
    uint8_t *block = reinterpret_cast<uint8_t *>(out);
    for (int i = 0; i < kRedavaLauncherNetplayLaunchBytes; ++i)
        if (block[i] != 0) return 0; // the launcher hands a zeroed block
    const int32_t seat = 3;
    const uint32_t match = 4242;
    // Word 0 at offset 0 makes the launcher treat the match as unsettled even when fetch_answer is
    // 1, as the "fetch leaves word 0" case shows.
    memcpy(block, &c->match_word, 4);
    memcpy(block + 4, &seat, 4);
    memcpy(block + 140, &match, 4);
    block[247] = 0x5a;
    return c->fetch_answer;
}

// A null or empty text gives the plain "could not settle" refusal; a non-empty one is appended
// after ": ".
const char *fake_last_error(void *user) {
    return client(user)->last_error;
}
// Counts launch_taken calls: one on a settled launch, none on any refusal.
void fake_commit(void *user) {
    ++client(user)->commits;
}

// Stands in for the mod provider's clear_for_match; a clear_answer of 0 makes the launcher refuse
// the match with the mods text.
int fake_clear(void *ctx, const char *rom_path) {
    FakeClient *c = client(ctx);
    ++c->clears;
    c->cleared_rom = rom_path;
    return c->clear_answer;
}

// One run's outcome. status stays empty when status_exists is false, and rom is a 64-byte buffer
// the launcher may fill.
struct HandoffRun {
    int answer;
    std::string err;
    std::string status;
    bool status_exists;
    RedavaLauncherCSettings settings;
    char rom[64];
};

// One launcher run with REDAVA_NETPLAY_LAUNCH naming `record`.
HandoffRun run_handoff(const std::string &record, const RedavaLauncherCConfig *config,
                       const char *rom_path = "game.sfc") {
    // Zeroing settings here means any nonzero byte in netplay_launch was written by the launcher.
    HandoffRun run = {};
    // The marker proves a refusal leaves the ROM buffer alone.
    strcpy(run.rom, "untouched");
    setenv("REDAVA_NETPLAY_LAUNCH", record.c_str(), 1);
    // The launcher reports success or refusal on standard error; GetCapturedStderr below ends the
    // capture.
    testing::internal::CaptureStderr();
    run.answer =
        redava_launcher_run_window("t", &run.settings, config, rom_path, run.rom, sizeof(run.rom));
    run.err = testing::internal::GetCapturedStderr();
    // The status file sits next to the record, at the record path plus ".status".
    run.status_exists = file_exists(record + ".status");
    if (run.status_exists) run.status = read_text_file(record + ".status");
    // Every run, settled or refused, must leave the variable unset, so each call sets it again
    // above.
    EXPECT_EQ(getenv("REDAVA_NETPLAY_LAUNCH"), nullptr) << "the variable is cleared";
    return run;
}

// Builds the single JSON line expected in a refusal's status file. `why` must already be in its
// escaped form, as the escaping cases pass it.
std::string refusal(const std::string &why) {
    return "{\"ok\":false,\"why\":\"" + why + "\"}\n";
}

bool block_is_zero(const RedavaLauncherCSettings &settings) {
    for (uint8_t byte : settings.netplay_launch)
        if (byte) return false;
    return true;
}

class NetplayHandoff : public testing::Test {
  protected:
    // Every test starts with all four netplay slots pointing at the fake and no mod provider, so
    // clear_for_match runs only where a test adds one. Each test also gets a fresh record file
    // holding "match=4242\n".
    void SetUp() override {
        table.user_data = &fake;
        table.parse_launch_record = fake_parse;
        table.launch_fetch = fake_fetch;
        table.last_error = fake_last_error;
        table.launch_taken = fake_commit;
        config.netplay_callbacks = &table;
        record = dir.file("match.launch");
        write_text_file(record, "match=4242\n");
    }
    TempDir dir;
    FakeClient fake;
    RedavaLauncherCNetplayCallbacks table = {};
    RedavaLauncherCConfig config = {};
    std::string record;
};

TEST_F(NetplayHandoff, WithoutATableTheMatchIsRefusedAndTheLauncherQuits) {
    RedavaLauncherCNetplayCallbacks parse_only = {};
    parse_only.parse_launch_record = fake_parse;
    RedavaLauncherCConfig with_parse_only = {};
    with_parse_only.netplay_callbacks = &parse_only;
    RedavaLauncherCConfig no_table = {};
    // A null config, a config without callbacks and a table with only the parse slot must all be
    // refused the same way.
    const RedavaLauncherCConfig *configs[] = {nullptr, &no_table, &with_parse_only};
    for (const RedavaLauncherCConfig *c : configs) {
        HandoffRun run = run_handoff(record, c);
        EXPECT_EQ(run.answer, kLauncherAnswerQuit);
        EXPECT_EQ(run.status, refusal(kNoTable));
        EXPECT_EQ(run.err, std::string("netplay handoff: ") + kNoTable + "\n");
        EXPECT_STREQ(run.rom, "untouched");
        EXPECT_TRUE(block_is_zero(run.settings));
    }
    // Even the parse-only table is refused before its parse slot is called.
    EXPECT_EQ(fake.record_length, 0u) << "no table, no parse";
}

TEST_F(NetplayHandoff, ASettledMatchLaunchesWithTheBlockCopied) {
    RedavaLauncherCModProvider mods = {};
    mods.user_data = &fake;
    mods.clear_for_match = fake_clear;
    config.mod_provider = &mods;
    HandoffRun run = run_handoff(record, &config);
    EXPECT_EQ(run.answer, kLauncherAnswerLaunch);
    EXPECT_EQ(run.status, "{\"ok\":true}\n");
    // Twelve bytes is exactly {"ok":true} plus the newline, with nothing after it.
    EXPECT_EQ(run.status.size(), 12u);
    EXPECT_EQ(run.err, "netplay handoff: " + record + " -> session 4242, slot 3\n");
    EXPECT_EQ(fake.record_head, "match=4242\n");
    EXPECT_EQ(fake.commits, 1);
    EXPECT_EQ(fake.clears, 1);
    EXPECT_EQ(fake.cleared_rom, "game.sfc");
    EXPECT_STREQ(run.rom, "game.sfc");
    // Byte 0 holds match_word, 1 by default; byte 4 holds the seat.
    EXPECT_EQ(run.settings.netplay_launch[0], 1);
    EXPECT_EQ(run.settings.netplay_launch[4], 3);
    // memcpy stores 4242 as 0x1092, so on a little-endian host byte 140 is 0x92, which is 146.
    EXPECT_EQ(run.settings.netplay_launch[140], 4242 & 0xff);
    EXPECT_EQ(run.settings.netplay_launch[247], 0x5a) << "the whole block is copied";

    // Without a ROM path the mods are cleared for, and the buffer gets, an
    // empty text.
    HandoffRun bare = run_handoff(record, &config, nullptr);
    // With a null ROM path the launch still goes ahead.
    EXPECT_EQ(bare.answer, kLauncherAnswerLaunch);
    EXPECT_STREQ(bare.rom, "");
    EXPECT_EQ(fake.cleared_rom, "");
}

// The empty record and the one byte past kNetplayRecordMaxBytes are refused; the record of exactly
// the limit is accepted.
TEST_F(NetplayHandoff, RecordsUpToFourMebibytesAreRead) {
    struct {
        size_t size;
        int answer;
    } cases[] = {{0, kLauncherAnswerQuit},
                 {kNetplayRecordMaxBytes, kLauncherAnswerLaunch},
                 {kNetplayRecordMaxBytes + 1u, kLauncherAnswerQuit}};
    for (const auto &c : cases) {
        write_text_file(record, std::string(c.size, 'r'));
        // Resetting first means a 0 after a refused case proves parse was not called on that run.
        fake.record_length = 0;
        HandoffRun run = run_handoff(record, &config);
        EXPECT_EQ(run.answer, c.answer) << c.size;
        if (c.answer == kLauncherAnswerLaunch) {
            // strlen in fake_parse equals the file size, so the launcher passed the whole file,
            // terminated after its last byte.
            EXPECT_EQ(fake.record_length, c.size) << "the whole record, NUL-terminated";
            EXPECT_EQ(run.status, "{\"ok\":true}\n");
        } else {
            EXPECT_EQ(fake.record_length, 0u) << c.size;
            EXPECT_EQ(run.status,
                      refusal("the launch record " + record + " is empty or too large"));
        }
    }
    HandoffRun missing = run_handoff(dir.file("absent"), &config);
    EXPECT_EQ(missing.answer, kLauncherAnswerQuit);
    // A missing file gets its own text, separate from the empty-or-too-large one.
    EXPECT_EQ(missing.status, refusal("cannot read the launch record " + dir.file("absent")));
}

TEST_F(NetplayHandoff, EveryRefusalHasItsTextInTheStatusFile) {
    RedavaLauncherCModProvider mods = {};
    mods.user_data = &fake;
    mods.clear_for_match = fake_clear;
    config.mod_provider = &mods;
    const char *kUnsettled = "the game could not settle the match";
    struct Case {
        const char *name;
        FakeClient client; // what the client answers
        bool no_last_error_slot;
        std::string why;  // as escaped in the status file
        std::string said; // as printed on standard error
    } cases[] = {
        {"reason with a quote, a backslash and a tab",
         {.parse_answer = 1, .parse_reason = "bad \"seat\" \\ here\tnow"},
         false,
         "bad \\\"seat\\\" \\\\ here now",
         "bad \"seat\" \\ here\tnow"},
        {"parse refuses without a reason",
         {.parse_answer = 2},
         false,
         "the game refused the launch record",
         "the game refused the launch record"},
        {"fetch leaves word 0, empty last error",
         {.match_word = 0, .last_error = ""},
         false,
         kUnsettled,
         kUnsettled},
        {"fetch fails, no last-error slot", {.fetch_answer = 0}, true, kUnsettled, kUnsettled},
        {"fetch fails with a last error",
         {.fetch_answer = 0, .last_error = "peer left"},
         false,
         "the game could not settle the match: peer left",
         "the game could not settle the match: peer left"},
        {"the mods cannot be cleared",
         {.clear_answer = 0},
         false,
         "the game's mods could not be cleared for the match",
         "the game's mods could not be cleared for the match"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copying the case's client also resets the counters, so commits starts at 0 in every
        // case.
        fake = c.client;
        // A copy of the table, so dropping the last_error slot for one case leaves the fixture's
        // table whole.
        RedavaLauncherCNetplayCallbacks t = table;
        if (c.no_last_error_slot) t.last_error = nullptr;
        RedavaLauncherCConfig cfg = config;
        cfg.netplay_callbacks = &t;
        HandoffRun run = run_handoff(record, &cfg);
        EXPECT_EQ(run.answer, kLauncherAnswerQuit);
        EXPECT_EQ(run.status, refusal(c.why));
        EXPECT_EQ(run.err, "netplay handoff: " + c.said + "\n");
        EXPECT_EQ(fake.commits, 0);
        EXPECT_STREQ(run.rom, "untouched");
        EXPECT_TRUE(block_is_zero(run.settings));
    }
}

// A directory at the status path blocks creating the file; the launch still goes ahead and is
// still reported.
TEST_F(NetplayHandoff, AStatusFileThatCannotBeCreatedLeavesTheAnswer) {
    ASSERT_EQ(mkdir((record + ".status").c_str(), 0755), 0);
    HandoffRun run = run_handoff(record, &config);
    EXPECT_EQ(run.answer, kLauncherAnswerLaunch);
    EXPECT_NE(run.err.find(" -> session 4242, slot 3\n"), std::string::npos) << run.err;
}

// A record path the hand-off cannot hold whole is refused: a cut path would
// name another record, and no status file is written at a cut name either.
TEST_F(NetplayHandoff, ARecordPathTooLongIsRefusedWithoutAStatusFile) {
    // dir.file joins with one separator, hence the - 1, so cut is 1023 characters long. The record
    // asked for is cut plus "x", 1024 characters. A hand-off that kept only 1023 characters would
    // find and parse the record written at cut.
    const std::string cut = dir.file(std::string(1023 - dir.path().size() - 1, 'm'));
    ASSERT_EQ(cut.size(), 1023u);
    write_text_file(cut, "match=4242\n");
    HandoffRun run = run_handoff(cut + "x", &config);
    EXPECT_EQ(run.answer, kLauncherAnswerQuit);
    EXPECT_NE(run.err.find("cannot read the launch record"), std::string::npos) << run.err;
    EXPECT_EQ(fake.record_length, 0u) << "no record was parsed";
    EXPECT_FALSE(file_exists(cut + ".status"));
    EXPECT_FALSE(file_exists(cut + "x.status"));
}

TEST_F(NetplayHandoff, WithoutTheVariableThereIsNoHandoff) {
    // Both an unset and an empty variable mean no hand-off. The function is called directly, with
    // null settings and ROM buffer, and parse must never run.
    unsetenv("REDAVA_NETPLAY_LAUNCH");
    EXPECT_EQ(launcher_netplay_handoff_run(nullptr, &config, nullptr, nullptr, 0),
              kNetplayHandoffNone);
    setenv("REDAVA_NETPLAY_LAUNCH", "", 1);
    EXPECT_EQ(launcher_netplay_handoff_run(nullptr, &config, nullptr, nullptr, 0),
              kNetplayHandoffNone);
    unsetenv("REDAVA_NETPLAY_LAUNCH");
    EXPECT_EQ(fake.record_length, 0u);
}

// The real program started by a netplay client: no table, so it refuses the
// match, quits from its launcher without a window and leaves the status file.
TEST(NetplayHandoffProgram, DemoRefusesTheMatchAndQuits) {
    TempDir dir;
    // chmod keeps both copies executable; the demo runs from the temporary directory.
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        write_text_file(dir.file(name), read_text_file(kBuild + "/" + name));
        chmod(dir.file(name).c_str(), 0755);
    }
    write_text_file(dir.file("match.launch"), "match=1\n");
    ChildOptions options;
    options.cwd = dir.path();
    const char *asan = getenv("ASAN_OPTIONS");
    // The offscreen video and dummy audio drivers let SDL start with no display. Leak detection is
    // appended to any inherited ASAN options and turned off.
    options.set = {{"SDL_VIDEODRIVER", "offscreen"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"REDAVA_NETPLAY_LAUNCH", dir.file("match.launch")},
                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
    // QUARNEL_NO_LAUNCHER is removed so the demo goes through its launcher; the display variables
    // are removed so no real display is reached.
    options.unset = {"QUARNEL_NO_LAUNCHER", "DISPLAY", "WAYLAND_DISPLAY"};
    options.time_limit_seconds = 60;
    ChildRun run = run_child({dir.file("corvath-demo"), "--launcher"}, options);
    const std::string output = run.out + run.err;
    EXPECT_EQ(run.exit_code, 0) << output;
    EXPECT_NE(run.err.find(std::string("netplay handoff: ") + kNoTable + "\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("exit: player quit from the launcher"), std::string::npos) << output;
    // Quitting from the launcher means the game's main loop never starts.
    EXPECT_EQ(output.find("entering main loop"), std::string::npos) << output;
    EXPECT_EQ(read_text_file(dir.file("match.launch.status")), refusal(kNoTable));
    EXPECT_FALSE(file_exists(dir.file("launcher-window.ini"))) << "no window opened";
}

} // namespace
