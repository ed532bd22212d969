// The launcher hand-off: the records filled from g_config and applied back,
// the restart reasons of the in-game launcher over real files, the command
// line quoting of the restart, the least-form launcher, and the launcher
// runs and the restart end to end through the launcher probe (the demo
// program with a scripted launcher) and corvath-demo itself.
#include "host/config.h"
#include "host/desktop_host.h"
#include "host/launcher_handoff.h"
#include "host/video_output.h"
#include "launcher/launcher_core.h"
#include "runtime/game_launcher.h"
#include "support/host_files.h"
#include "support/played_tone.h"
#include "support/virtual_pad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The build directory that the end-to-end tests copy the probe, corvath-demo and the demo
// cartridge from, so each run works on its own copies in a temporary folder.
const std::string kBuild = CORVATH_BINARY_DIR;

// g_config put back after each test; a descriptor with nothing offered.
class LauncherRecordsTest : public ::testing::Test {
  protected:
    // g_config is a global that every test here reads and writes; copying it here and putting it
    // back in TearDown keeps one test's settings from leaking into the next.
    void SetUp() override {
        saved_ = g_config;
        game_.display_name = "Probe game";
        // The records are filled through state_.game, so fields a test sets on game_ after SetUp,
        // such as the region, the offered flags or the default text, are seen by
        // launcher_fill_records.
        state_.game = &game_;
        config_path_ = dir_.file("config.ini");
        // The file starts with a header and no settings, so every value launcher_apply_settings
        // writes appears in it only because the apply wrote it.
        write_text_file(config_path_, "[General]\n");
        // state_ keeps only the pointer; config_path_ is a member so that the pointer stays valid
        // for the whole test.
        state_.config_path = config_path_.c_str();
    }
    void TearDown() override { g_config = saved_; }

    // Fill, then apply the settings unchanged.
    RedavaLauncherCSettings round_trip(bool apply = true) {
        // Filled in the start-up mode (in_game false) from the current g_config; applying the same
        // settings straight back shows any conversion that loses information as a changed
        // g_config. With apply false, g_config is left as it was.
        LauncherRecords records;
        launcher_fill_records(&state_, false, &records);
        if (apply) launcher_apply_settings(&game_, &records.settings, config_path_.c_str());
        return records.settings;
    }

    HostConfig saved_;
    DesktopGameHost game_ = {};
    LauncherHostState state_ = {};
    TempDir dir_;
    std::string config_path_;
};

TEST_F(LauncherRecordsTest, DeadzoneAndVsyncGoBothWays) {
    struct {
        int deadzone, percent;
    } deadzones[] = {{3277, 10}, {0, 0}, {32767, 100}, {16384, 50}};
    // Raw deadzone to percent and back must return the raw value. For example, 3277 out of 32767
    // reads as 10%, and 10% of 32767 is 3276.7, which must come back as 3277, not 3276.
    for (const auto &c : deadzones) {
        g_config.GamepadDeadzone = c.deadzone;
        RedavaLauncherCSettings settings = round_trip();
        EXPECT_EQ(settings.deadzone[0], c.percent) << c.deadzone;
        EXPECT_EQ(settings.deadzone[1], c.percent) << c.deadzone;
        EXPECT_EQ(g_config.GamepadDeadzone, c.deadzone) << "back from " << c.percent << "%";
    }
    struct {
        int config, code;
    } vsyncs[] = {{1, 1}, {0, 2}, {2, 3}};
    // The launcher's vsync code is not the config value: 1 stays 1, 0 becomes 2 and 2 becomes 3.
    // The apply must invert that map, or VSync would drift on every round trip.
    for (const auto &c : vsyncs) {
        g_config.VSync = (uint8_t)c.config;
        EXPECT_EQ(round_trip().vsync, c.code) << "VSync " << c.config;
        EXPECT_EQ(g_config.VSync, c.config) << "back from code " << c.code;
    }
}

TEST_F(LauncherRecordsTest, AppliedSettingsAreHeldAndWritten) {
    LauncherRecords records;
    launcher_fill_records(&state_, false, &records);
    records.settings.volume = 150;
    records.settings.player_source[0] = 2;
    records.settings.player_source[1] = 1;
    records.settings.run_ahead = 3;
    launcher_apply_settings(&game_, &records.settings, config_path_.c_str());
    // Out-of-range values are clamped on apply: 150 becomes 100, and the mixer gets its full level
    // of 128 for 100%.
    EXPECT_EQ(g_config.Volume, 100);
    EXPECT_EQ(g_mixer_volume, 128);
    // Source 2 for player 1 turns player 1's pad switch on, and source 1 for player 2 turns player
    // 2's switch off.
    EXPECT_TRUE(g_config.EnableGamepad1);
    EXPECT_FALSE(g_config.EnableGamepad2);
    EXPECT_EQ(g_config.SourceP2, 1);
    // game_ offers nothing, so the run-ahead value of 3 is not taken and RunAhead stays 0.
    EXPECT_EQ(g_config.RunAhead, 0);
    std::string written = read_text_file(config_path_);
    EXPECT_NE(written.find("Volume = 100"), std::string::npos) << written;

    // A negative volume clamps to 0 in both the config and the mixer.
    records.settings.volume = -5;
    launcher_apply_settings(&game_, &records.settings, config_path_.c_str());
    EXPECT_EQ(g_config.Volume, 0);
    EXPECT_EQ(g_mixer_volume, 0);

    // An audio rate too large for the 16-bit setting is stored as 0, which
    // the host replaces with its fallback rate; it is never cut to 16 bits.
    struct {
        int rate, stored;
    } rates[] = {{96000, 0}, {88200, 0}, {44100, 44100}, {8000, 8000}};
    // 96000 and 88200 are both above 65535, so they map to 0. 44100 and 8000 fit in 16 bits and
    // are stored as they are.
    for (const auto &c : rates) {
        records.settings.audio_freq = c.rate;
        launcher_apply_settings(&game_, &records.settings, config_path_.c_str());
        EXPECT_EQ(g_config.AudioFreq, c.stored) << c.rate;
    }
}

// A source no file names shows what the game reads now: a gamepad when the
// player's pad switch is on and a pad for the player is connected (a
// virtual pad), else the reader's own source (player 1's keyboard). PLAY
// with the shown source changes neither it nor the pad switch, and writes
// no source into the file; a source the player changed is applied.
TEST_F(LauncherRecordsTest, UnnamedSourcesShowWhatTheGameReadsAndStayAsTheyWere) {
    // Both players must start with no source named in the file, which is the state the shown
    // sources are derived from.
    ASSERT_FALSE(ConfigHasPlayerSource(0));
    ASSERT_FALSE(ConfigHasPlayerSource(1));
    // Virtual pads need SDL's game-controller subsystem; it is shut down again at the end of the
    // test.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    struct {
        int pads;
        bool switch1, switch2;
        int source1, source2; // shown
    } cases[] = {{0, true, true, 1, 0},  {0, false, false, 1, 0}, {1, true, true, 2, 0},
                 {1, false, true, 1, 0}, {2, true, true, 2, 2},   {2, true, false, 2, 0}};
    // Pads are attached and never detached, so the cases are ordered by a rising pad count. The
    // second pad only affects player 2, and only while player 2's switch is on, as in the last two
    // cases.
    int attached = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.pads) + " pads, switches " + std::to_string(c.switch1) +
                     std::to_string(c.switch2));
        for (; attached < c.pads; attached++) ASSERT_GE(virtual_pad_attach("pad"), 0);
        g_config.EnableGamepad1 = c.switch1;
        g_config.EnableGamepad2 = c.switch2;
        // Each case starts from the globals and the file of a config without sources, so the
        // previous case's apply cannot colour the next one.
        g_config.SourceP1 = 1; // the reader's defaults of a file without them
        g_config.SourceP2 = 0;
        write_text_file(config_path_, "[General]\n");
        RedavaLauncherCSettings settings = round_trip();
        EXPECT_EQ(settings.player_source[0], c.source1);
        EXPECT_EQ(settings.player_source[1], c.source2);
        EXPECT_EQ(g_config.SourceP1, 1);
        EXPECT_EQ(g_config.SourceP2, 0);
        EXPECT_EQ(g_config.EnableGamepad1, c.switch1);
        EXPECT_EQ(g_config.EnableGamepad2, c.switch2);
        // The shown source was applied unchanged, so no Source key may appear in the file.
        EXPECT_EQ(read_text_file(config_path_).find("Source"), std::string::npos);
    }
    // Player 1 moved from the shown gamepad to the keyboard: the keyboard
    // alone, the pad switch off.
    LauncherRecords records;
    // With two pads still attached and switch 1 left on by the last case, player 1 shows as a
    // gamepad (2).
    launcher_fill_records(&state_, false, &records);
    ASSERT_EQ(records.settings.player_source[0], 2);
    records.settings.player_source[0] = 1;
    // A source the player changed is applied: keyboard (1) turns the pad switch off and writes
    // that switch to the file.
    launcher_apply_settings(&game_, &records.settings, config_path_.c_str());
    EXPECT_EQ(g_config.SourceP1, 1);
    EXPECT_FALSE(g_config.EnableGamepad1);
    EXPECT_NE(read_text_file(config_path_).find("EnableGamepad1 = false\n"), std::string::npos);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The defaults Restore Defaults puts back are what a freshly generated
// config.ini gives (the game's own text when it has one), whatever the
// current settings are; reading them leaves the current settings alone.
TEST_F(LauncherRecordsTest, DefaultsAreThoseOfAGeneratedConfigIni) {
    const struct {
        const char *text; // the game's default config.ini text
        int scale, volume, frequency, source;
    } cases[] = {{nullptr, 3, 100, 32000, 1},
                 {"[Graphics]\nWindowScale = 4\n[Controller]\nSourceP1 = 0\n", 4, 100, 32040, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "built-in text");
        // A null text means the built-in default config text is used. Each case's expected numbers
        // are those its own text produces.
        game_.default_config_text = c.text;
        // The current settings are set far from any default, so a default that leaked from
        // g_config would show in the checks below.
        g_config.WindowScale = 5;
        g_config.Volume = 40;
        g_config.Fullscreen = 1;
        g_config.VSync = 0;
        LauncherRecords records;
        launcher_fill_records(&state_, false, &records);
        // default_settings points into the same LauncherRecords, so copying the record struct
        // would leave the copy's pointer aiming at the original.
        ASSERT_EQ(records.config.default_settings, &records.default_settings);
        const RedavaLauncherCSettings &defaults = records.default_settings;
        EXPECT_EQ(defaults.window_scale, c.scale);
        EXPECT_EQ(defaults.volume, c.volume);
        EXPECT_EQ(defaults.audio_freq, c.frequency);
        EXPECT_EQ(defaults.fullscreen, 0);
        EXPECT_EQ(defaults.vsync, 1);
        EXPECT_EQ(defaults.player_source[0], c.source);
        EXPECT_EQ(defaults.deadzone[0], 10);
        // Reading the defaults must not disturb the current settings, g_config, or the absence of
        // a named player source.
        EXPECT_EQ(records.settings.window_scale, 5);
        EXPECT_EQ(g_config.WindowScale, 5);
        EXPECT_EQ(g_config.Volume, 40);
        EXPECT_FALSE(ConfigHasPlayerSource(0));
    }
}

TEST_F(LauncherRecordsTest, TheRendererRowDecidesTheOutputMethod) {
    int opengl = -1;
    // Search for the opengl renderer's index by its id rather than assuming its position in the
    // list.
    for (int i = 0; i < host_renderer_count(); i++)
        if (!strcmp(host_renderer_id(i), "opengl")) opengl = i;
    ASSERT_GE(opengl, 0);
    LauncherRecords records;
    launcher_fill_records(&state_, false, &records);
    ASSERT_EQ(records.config.renderer_label_count, host_renderer_count());
    // Output method 0 together with the opengl row: the chosen renderer row decides OutputMethod,
    // here 2.
    records.settings.output_method = 0;
    records.settings.renderer_index = opengl;
    launcher_apply_settings(&game_, &records.settings, config_path_.c_str());
    EXPECT_EQ(g_config.OutputMethod, 2);
    EXPECT_STREQ(g_config.Renderer, "opengl");
    // Without applying, a fresh fill must show the same renderer row, so the index-to-id map works
    // both ways.
    EXPECT_EQ(round_trip(false).renderer_index, opengl);
}

TEST_F(LauncherRecordsTest, RewindShaderAndAspectOnlyWhenOffered) {
    g_config.Rewind.Enabled = true;
    g_config.Rewind.Depth = 40;
    g_config.Rewind.Interval = 3;
    g_config.Shader = nullptr;
    g_config.DisplayAspect = 0;
    // The same edits are made with each feature withheld (0) and offered (1). When withheld, the
    // fill shows the feature as off or empty, and the apply leaves g_config's value as it was.
    for (int offered = 0; offered <= 1; offered++) {
        game_.rewind_offered = offered;
        game_.shader_offered = offered;
        game_.builtin_aspects = offered;
        LauncherRecords records;
        launcher_fill_records(&state_, false, &records);
        EXPECT_EQ(records.settings.rewind_depth, offered ? 40 : 0);
        EXPECT_EQ(records.settings.rewind_enabled, offered);
        EXPECT_EQ(records.config.builtin_aspect_offered, offered);
        EXPECT_EQ(records.config.aspect_count, offered ? 3 : 0);
        records.settings.rewind_depth = 90;
        // Only an interval above 0 replaces the stored one, so Interval stays 3 in both passes.
        records.settings.rewind_interval = 0; // not above 0: kept
        records.settings.rewind_enabled = 0;
        snprintf(records.settings.shader_path, sizeof(records.settings.shader_path), "crt.glsl");
        records.settings.display_aspect = 2;
        launcher_apply_settings(&game_, &records.settings, config_path_.c_str());
        EXPECT_EQ(g_config.Rewind.Depth, offered ? 90 : 40);
        EXPECT_EQ(g_config.Rewind.Interval, 3);
        EXPECT_EQ(g_config.Rewind.Enabled, !offered);
        EXPECT_STREQ(g_config.Shader ? g_config.Shader : "(none)", offered ? "crt.glsl" : "(none)");
        EXPECT_EQ(g_config.DisplayAspect, offered ? 2 : 0);
        // The baseline is put back so the second pass starts from the same g_config as the first.
        g_config.Rewind.Enabled = true;
        g_config.Rewind.Depth = 40;
        g_config.Shader = nullptr;
        g_config.DisplayAspect = 0;
    }
}

TEST_F(LauncherRecordsTest, ConfigurationRecordCarriesTheDescriptor) {
    // Only the pointer is compared below; the fill passes this digest array through, with a count
    // of 1.
    static const uint8_t digest[32] = {0xAB};
    game_.region = "USA";
    game_.players = 0;
    game_.launcher_flag = 5;
    // A game function pointer is stored as configure_launcher, and the fill is expected to let
    // that hook edit the record. The check below shows run_ahead_offered ending at 0.
    game_.ingame_launcher = 1;
    int startup_data = 0;
    game_.launcher_startup_data = &startup_data;
    game_.configure_launcher = configure_launcher;
    state_.rom_identity_ok = true;
    state_.rom_crc32 = 0x12345678;
    state_.rom_sha256 = digest;
    // The descriptor fields must be carried the same way in both modes. The only difference is
    // save_path, which carries the start-up data only outside the game.
    for (int in_game = 0; in_game <= 1; in_game++) {
        LauncherRecords records;
        launcher_fill_records(&state_, in_game, &records);
        const RedavaLauncherCConfig &config = records.config;
        EXPECT_STREQ(config.region_label, "(USA)");
        EXPECT_EQ(config.expected_crc32, 0x12345678u);
        EXPECT_EQ(config.has_expected_crc32, 1);
        EXPECT_EQ(config.expected_sha256_list, digest);
        EXPECT_EQ(config.expected_sha256_count, 1u);
        EXPECT_EQ(config.widescreen_offered, 5);
        EXPECT_EQ(config.player_count, 1);
        EXPECT_EQ(config.save_path, in_game ? nullptr : (const char *)&startup_data);
        EXPECT_STREQ(config.system_name, "SUPER NINTENDO");
        EXPECT_STREQ(config.media_noun, "ROM");
        EXPECT_STREQ(config.config_path, config_path_.c_str());
        EXPECT_EQ(config.in_game, in_game);
        EXPECT_EQ(config.in_game_launcher, 1);
        EXPECT_EQ(config.run_ahead_offered, 0);
        EXPECT_EQ(config.frame_blend_offered, 1);
    }
    // Without a confirmed ROM identity, no digest list is offered, so nothing is verified against
    // a digest.
    state_.rom_identity_ok = false;
    LauncherRecords records;
    launcher_fill_records(&state_, false, &records);
    EXPECT_EQ(records.config.expected_sha256_list, nullptr);
    EXPECT_EQ(records.config.expected_sha256_count, 0u);

    // Calling the hook directly shows where run_ahead_offered = 0 comes from in the records above.
    RedavaLauncherCConfig offered = {};
    offered.run_ahead_offered = 1;
    configure_launcher(&offered);
    EXPECT_EQ(offered.run_ahead_offered, 0) << "the game's hook takes run-ahead away";
}

// ---- Restart reasons ------------------------------------------------------

TEST(LauncherRestartReason, CheckedInOrderOverRealFiles) {
    HostConfig saved = g_config;
    TempDir dir;
    std::string rom = dir.file("game.sfc"), copy = dir.file("copy of game.sfc"),
                other = dir.file("other.sfc"), mods = dir.file("state.toml");
    // The copy matches the ROM byte for byte under another path. "other" differs only in its last
    // byte, so telling it apart requires comparing content to the end, not just the size.
    write_text_file(rom, std::string(4096, 'A'));
    write_text_file(copy, std::string(4096, 'A'));
    write_text_file(other, std::string(4095, 'A') + "B");
    write_text_file(mods, "enabled = [\"a\"]\n");
    // The bytes of the mod file as they were when the launcher opened, passed as the "before"
    // state below.
    const std::string mods_before = "enabled = [\"a\"]\n";

    struct Case {
        const char *what;
        std::string new_rom;
        void (*change)(HostConfig *);
        std::string mods_now; // empty: remove the file
        const char *reason;
    } cases[] = {
        {"same ROM under another path", copy, nullptr, mods_before, nullptr},
        {"a different dump", other, [](HostConfig *c) { c->EnableAudio = !c->EnableAudio; },
         mods_before, "a different ROM"},
        {"an unreadable new path", dir.file("missing.sfc"), nullptr, mods_before,
         "a different ROM"},
        {"sound and renderer", "",
         [](HostConfig *c) {
             c->EnableAudio = !c->EnableAudio;
             c->OutputMethod = 2;
         },
         mods_before, "audio output"},
        {"renderer text", "", [](HostConfig *c) { snprintf(c->Renderer, 32, "software"); },
         mods_before, "the renderer"},
        {"rate and mods", "", [](HostConfig *c) { c->AudioFreq = 22050; }, "enabled = []\n",
         "the audio rate"},
        {"mods changed", "", nullptr, "enabled = [\"b\"]\n", "the mods"},
        {"mods removed", "", nullptr, "", "the mods"},
        {"volume, scale and filtering", "",
         [](HostConfig *c) {
             c->Volume = 5;
             c->WindowScale = 7;
             c->LinearFiltering = !c->LinearFiltering;
         },
         mods_before, nullptr},
    };
    for (const Case &c : cases) {
        // Every case starts from the same baseline, and "before" is captured before the change, so
        // only that case's change differs.
        g_config = saved;
        g_config.OutputMethod = 0;
        snprintf(g_config.Renderer, sizeof(g_config.Renderer), "auto");
        g_config.AudioFreq = 44100;
        HostConfig before = g_config;
        if (c.change) c.change(&g_config);
        // An empty mods_now removes the file, which must still count as the mods having changed.
        if (c.mods_now.empty())
            remove(mods.c_str());
        else
            write_text_file(mods, c.mods_now);
        const char *reason =
            launcher_restart_reason(&before, rom.c_str(), c.new_rom.c_str(), mods.c_str(),
                                    (const uint8_t *)mods_before.data(), mods_before.size(), true);
        EXPECT_STREQ(reason ? reason : "(none)", c.reason ? c.reason : "(none)") << c.what;
    }
    // Without a mod selection file before or now there is nothing to compare.
    remove(mods.c_str());
    // The chained assignment resets both g_config and "before" to saved, so nothing differs
    // between them.
    HostConfig before = g_config = saved;
    EXPECT_EQ(launcher_restart_reason(&before, rom.c_str(), "", mods.c_str(), nullptr, 0, false),
              nullptr);
    // This test is not part of the fixture, so it restores g_config itself.
    g_config = saved;
}

// ---- Command-line quoting ---------------------------------------------------

TEST(LauncherRestart, AppendQuotedFollowsTheCommandLineRule) {
    struct {
        const char *text, *quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"C:\\Games\\My Roms\\", "\"C:\\Games\\My Roms\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"a\\\\b", "\"a\\\\b\""},
        {"", "\"\""},
    };
    for (const auto &c : cases) {
        // length tracks the end of the text, so each call appends after the previous one instead
        // of searching for the NUL.
        char line[kRelaunchLineBytes] = "";
        size_t length = 0;
        ASSERT_TRUE(AppendQuoted(line, &length, c.text)) << c.text;
        EXPECT_STREQ(line, c.quoted) << c.text;
        EXPECT_EQ(length, strlen(c.quoted));
    }
    char line[kRelaunchLineBytes] = "";
    size_t length = 0;
    ASSERT_TRUE(AppendQuoted(line, &length, "exe"));
    ASSERT_TRUE(AppendQuoted(line, &length, "--rom"));
    EXPECT_STREQ(line, "\"exe\" \"--rom\"") << "arguments are separated by one blank";
}

TEST(LauncherRestart, AppendQuotedStopsAtTheLineLimit) {
    // Quoted, a text of n plain characters takes n + 2: 8,189 characters fill
    // positions 0..8,190 exactly and leave the last byte for the NUL.
    for (size_t n : {size_t(8189), size_t(8190)}) {
        // The buffer is full of 'x' except a NUL at the start. A missing terminator or a write
        // past it would show in strlen.
        std::vector<char> line(kRelaunchLineBytes, 'x');
        line[0] = 0;
        size_t length = 0;
        std::string text(n, 'a');
        bool fits = AppendQuoted(line.data(), &length, text.c_str());
        EXPECT_EQ(fits, n == 8189) << n;
        // A text that does not fit leaves length at 0, and the check below shows the NUL at the
        // start still ends the line.
        EXPECT_EQ(length, fits ? 8191u : 0u) << "a line that does not fit is not taken";
        EXPECT_EQ(strlen(line.data()), length);
    }
    // Doubling counts: 4,094 trailing backslashes need 8,188 + 2 characters.
    std::vector<char> line(kRelaunchLineBytes, 0);
    size_t length = 0;
    EXPECT_TRUE(AppendQuoted(line.data(), &length, std::string(4094, '\\').c_str()));
    // length is reset so the second attempt starts on an empty line, like the first.
    length = 0;
    EXPECT_FALSE(AppendQuoted(line.data(), &length, std::string(4095, '\\').c_str()));
}

TEST(LauncherCore, PreserveSdlKeepsItsFlag) {
    // Any nonzero value is stored as 1, so the flag reads back as a plain boolean.
    redava_launcher_set_preserve_sdl(5);
    EXPECT_EQ(redava_launcher_preserve_sdl(), 1);
    redava_launcher_set_preserve_sdl(0);
    EXPECT_EQ(redava_launcher_preserve_sdl(), 0);
}

// ---- End to end ---------------------------------------------------------------

void copy_executable(const std::string &from, const std::string &to) {
    copy_program(from, to);
}

// Each probe process writes its own probe-*.out and .err pair in the folder, so the number of
// names found tells how many processes ran.
std::vector<std::string> probe_outputs(const TempDir &dir) {
    std::vector<std::string> names;
    if (DIR *folder = opendir(dir.path().c_str())) {
        while (dirent *entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name.rfind("probe-", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".out") == 0)
                names.push_back(dir.file(name));
        }
        closedir(folder);
    }
    return names;
}

std::string err_of(const std::string &out) {
    // Swaps the final ".out" for ".err"; probe_outputs only returns names that end in ".out".
    return out.substr(0, out.size() - 4) + ".err";
}

// The probe in a folder of its own with the demo cartridge; the settings
// of a run with no person present.
struct ProbeRun {
    TempDir dir;
    ChildOptions options;
    // The answer tells the probe which launcher choice to make. The dummy video driver is the
    // default here; tests that need the launcher window to run pass "offscreen" instead.
    explicit ProbeRun(const char *answer, const char *video_driver = "dummy") {
        copy_executable(kBuild + "/tests/corvath_launcher_probe", dir.file("probe"));
        copy_executable(kBuild + "/corvath-demo.sfc", dir.file("corvath-demo.sfc"));
        options.cwd = dir.path();
        // Tests later replace entries by index (set[1] is the audio driver, set[2] is the frame
        // count), so the order of this list matters.
        options.set = {{"SDL_VIDEODRIVER", video_driver},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"QUARNEL_RUN_FRAMES", "40"},
                       {"CORVATH_LAUNCHER_PROBE_ANSWER", answer},
                       // Empty is unset; a test may set the self-test after these.
                       {"QUARNEL_INGAME_LAUNCHER_SELFTEST", ""},
                       {"QUARNEL_INGAME_LAUNCHER_SELFTEST_RESTART", ""}};
        // Unsetting DISPLAY and WAYLAND_DISPLAY keeps the child away from any real display.
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARNEL_NO_LAUNCHER"};
        options.time_limit_seconds = 60;
    }
    ChildRun run(std::vector<std::string> args = {}) {
        // The probe's own path becomes argv[0], ahead of the test's arguments.
        args.insert(args.begin(), dir.file("probe"));
        return run_child(args, options);
    }
    // The one output of the first process (after run()).
    std::string only_output() {
        std::vector<std::string> outs = probe_outputs(dir);
        // When there is not exactly one output, the text names the count instead, so the
        // expectations that follow fail and show it.
        return outs.size() == 1 ? read_text_file(outs[0]) + read_text_file(err_of(outs[0]))
                                : "(" + std::to_string(outs.size()) + " outputs)";
    }
};

// After a run that restarted the program: the output of the first process
// and of the restarted one (the one that holds `child_marker`), once the
// restarted one has ended.
void outputs_after_restart(const ProbeRun &probe, const std::string &child_marker,
                           std::string *parent, std::string *child) {
    // This waits up to 600 tries of 100 ms each, 60 seconds in all, for the restarted process to
    // log its exit. Every try reads all outputs again, because the restarted process keeps writing
    // after the first one has returned. A text holding child_marker goes to *child, and any other
    // text goes to *parent.
    for (int tries = 0; tries < 600 && child->find("[probe] exit") == std::string::npos; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        parent->clear();
        child->clear();
        for (const std::string &out : probe_outputs(probe.dir)) {
            std::string text = read_text_file(out) + read_text_file(err_of(out));
            (text.find(child_marker) != std::string::npos ? *child : *parent) = text;
        }
    }
}

TEST(LauncherEndToEnd, SoundSwitchedOffRestartsIntoTheSameMomentWithoutAudio) {
    // The "sound-off" answer turns sound off in the in-game launcher. The self-test value of 10
    // opens that launcher at frame 10.
    ProbeRun probe("sound-off");
    probe.options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"});
    ChildRun first = probe.run();
    EXPECT_EQ(first.exit_code, 0);
    std::string parent, child;
    outputs_after_restart(probe, "[probe] args: --no-launcher", &parent, &child);
    std::string resume = probe.dir.file("saves/resume.sav");
    EXPECT_NE(parent.find("in-game launcher: audio output changed, which a running game cannot "
                          "take; restarting from this moment"),
              std::string::npos)
        << parent;
    EXPECT_NE(parent.find("exit: in-game launcher: restarting to apply a setting"),
              std::string::npos);
    EXPECT_NE(parent.find("in-game launcher: restarted"), std::string::npos);
    EXPECT_NE(parent.find("[probe] exit 0"), std::string::npos);

    // The restarted process gets the resume state and the same ROM, and is started without the
    // launcher.
    std::string expected_args = "[probe] args: --no-launcher --resume-state " + resume + " --rom " +
                                probe.dir.file("corvath-demo.sfc") + "\n";
    EXPECT_NE(child.find(expected_args), std::string::npos) << child;
    EXPECT_NE(child.find("resume state loaded: " + resume), std::string::npos) << child;
    EXPECT_NE(child.find("audio disabled in config"), std::string::npos);
    EXPECT_EQ(child.find("audio device opened"), std::string::npos);
    // The inherited self-test opens the launcher again; nothing changes now.
    EXPECT_NE(child.find("in-game launcher CLOSED - settings applied, guest resuming"),
              std::string::npos);
    EXPECT_NE(child.find("exit: RUN_FRAMES reached after 40 frames"), std::string::npos);
    EXPECT_NE(child.find("[probe] exit 0"), std::string::npos);
    EXPECT_FALSE(file_exists(resume)) << "the resume state is deleted once loaded";
    EXPECT_FALSE(file_exists(resume + ".game")) << "with the record of the game it was taken in";
    EXPECT_NE(read_text_file(probe.dir.file("config.ini")).find("EnableAudio = 0"),
              std::string::npos);
}

// The restart for a new audio rate starts the game from the moment it left,
// and the game's sound plays on at the new rate (SDL's disk audio driver
// writes what was played; the restarted process writes the file anew).
TEST(LauncherEndToEnd, ARateChangeRestartsIntoTheMomentWithItsSound) {
    ProbeRun probe("rate");
    // The config starts with sound on at 44100, so the answer's rate is a change that needs a
    // restart.
    write_text_file(probe.dir.file("config.ini"), "[Sound]\nEnableAudio = 1\nAudioFreq = 44100\n");
    // The disk driver writes what was played to SDL_DISKAUDIOFILE. The entry is replaced by index,
    // as the ProbeRun order allows.
    probe.options.set[1] = {"SDL_AUDIODRIVER", "disk"};
    probe.options.set.push_back({"SDL_DISKAUDIOFILE", probe.dir.file("played.raw")});
    probe.options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"});
    // 120 frames instead of 40, so the restarted game plays enough sound to test.
    probe.options.set[2] = {"QUARNEL_RUN_FRAMES", "120"};
    EXPECT_EQ(probe.run().exit_code, 0);
    std::string parent, child;
    outputs_after_restart(probe, "[probe] args: --no-launcher", &parent, &child);
    EXPECT_NE(parent.find("in-game launcher: the audio rate changed, which a running game cannot "
                          "take; restarting from this moment"),
              std::string::npos)
        << parent;
    EXPECT_NE(child.find("resume state loaded: "), std::string::npos) << child;
    EXPECT_NE(child.find("audio device opened: freq=32000 (want 32000)"), std::string::npos)
        << child;
    ASSERT_NE(child.find("[probe] exit 0"), std::string::npos) << child;
    // The tone must be found in most samples of the file at the new rate, so the game's sound
    // plays on after the resume.
    EXPECT_TRUE(tone_in_most_samples(probe.dir.file("played.raw"), 32000));
}

// A restart that cannot start the program (no execute bit: refused even to
// root) reports the command line it tried and ends with exit code 1; the
// resume state stays for the next start.
TEST(LauncherEndToEnd, ARestartThatCannotStartEndsWithExitCodeOne) {
    ProbeRun probe("sound-off-no-exec");
    probe.options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "5"});
    ChildRun run = probe.run();
    EXPECT_EQ(run.exit_code, 1);
    std::string output = probe.only_output();
    std::string resume = probe.dir.file("saves/resume.sav");
    // The logged command line is the one built by AppendQuoted: each argument in quotes, separated
    // by one blank.
    std::string line = "[relaunch] CreateProcess failed (13): \"" + probe.dir.file("probe") +
                       "\" \"--no-launcher\" \"--resume-state\" \"" + resume + "\" \"--rom\" \"" +
                       probe.dir.file("corvath-demo.sfc") + "\"\n";
    EXPECT_NE(output.find(line), std::string::npos) << output;
    EXPECT_NE(output.find("in-game launcher: restart FAILED; start the game again"),
              std::string::npos);
    // The failed start leaves the resume state in place, so the next start can still resume from
    // it.
    EXPECT_TRUE(file_exists(resume));
}

TEST(LauncherEndToEnd, VolumeScaleAndFilteringApplyWithoutARestart) {
    ProbeRun probe("volume");
    probe.options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "5"});
    ChildRun run = probe.run();
    EXPECT_EQ(run.exit_code, 0);
    std::string output = probe.only_output();
    EXPECT_NE(output.find("in-game launcher CLOSED - settings applied, guest resuming"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("restarting"), std::string::npos);
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 40 frames"), std::string::npos);
    std::string config = read_text_file(probe.dir.file("config.ini"));
    // The new volume is written to config.ini, and no resume state is left because nothing
    // restarted.
    EXPECT_NE(config.find("Volume = 30"), std::string::npos) << config;
    EXPECT_FALSE(file_exists(probe.dir.file("saves/resume.sav")));
}

TEST(LauncherEndToEnd, TheSelfTestRestartsOnceWithItsVariablesEmptied) {
    ProbeRun probe("volume");
    probe.options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "5"});
    probe.options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST_RESTART", "1"});
    EXPECT_EQ(probe.run().exit_code, 0);
    std::string parent, child;
    outputs_after_restart(probe, "[probe] args: --no-launcher", &parent, &child);
    EXPECT_NE(parent.find("in-game launcher: the self-test changed, which a running game cannot "
                          "take; restarting from this moment"),
              std::string::npos)
        << parent;
    EXPECT_NE(child.find("resume state loaded"), std::string::npos) << child;
    // The restarted process runs with the self-test variables emptied, so the launcher does not
    // open again.
    EXPECT_EQ(child.find("[probe] launcher"), std::string::npos)
        << "the emptied self-test does not open the launcher again";
    EXPECT_NE(child.find("[probe] exit 0"), std::string::npos);
}

TEST(LauncherEndToEnd, RelaunchAfterARebuildRemembersTheRomAndStartsWithTheLauncher) {
    ProbeRun probe("relaunch", "offscreen");
    EXPECT_EQ(probe.run({"--launcher"}).exit_code, 0);
    std::string parent, child;
    // Action 3 from the first process leads to a restart that shows the launcher again. The
    // restarted process is the one whose output contains action=1.
    outputs_after_restart(probe, "launcher: action=1", &parent, &child);
    EXPECT_NE(parent.find("launcher: action=3 rom=" + probe.dir.file("corvath-demo.sfc")),
              std::string::npos)
        << parent;
    EXPECT_NE(child.find("[probe] args: --launcher\n"), std::string::npos) << child;
    EXPECT_NE(child.find("exit: player quit from the launcher"), std::string::npos) << child;
    EXPECT_NE(child.find("[probe] exit 0"), std::string::npos);
    // The ROM chosen before the restart is remembered in rom.cfg.
    EXPECT_NE(read_text_file(probe.dir.file("rom.cfg")).find(probe.dir.file("corvath-demo.sfc")),
              std::string::npos);
}

TEST(LauncherEndToEnd, LaunchAtStartUpPlaysTheChosenRomAndRemembersIt) {
    ProbeRun probe("launch", "offscreen");
    const char *asan = getenv("ASAN_OPTIONS");
    // detect_leaks=0 is added to any ASAN options the test itself runs with, so leak reports from
    // the child do not change its exit code.
    probe.options.set.push_back(
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
    EXPECT_EQ(probe.run({"--launcher"}).exit_code, 0);
    std::string output = probe.only_output();
    std::string rom = probe.dir.file("corvath-demo.sfc");
    EXPECT_NE(output.find("launcher: action=0 rom=" + rom), std::string::npos) << output;
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 40 frames"), std::string::npos);
    EXPECT_NE(read_text_file(probe.dir.file("rom.cfg")).find(rom), std::string::npos);
}

TEST(LauncherEndToEnd, StartUpAnswersEndTheProgram) {
    struct {
        const char *answer;
        int exit_code;
        const char *line;
    } cases[] = {
        {"quit", 0, "exit: player quit from the launcher"},
        {"launch-no-rom", 1,
         "launcher: LAUNCH returned without a ROM path; refusing to fall back to a file picker"},
    };
    // One run per answer. Each run ends before the main loop, with the exit code and the line that
    // answer calls for.
    for (const auto &c : cases) {
        // Any video driver but dummy lets the launcher run; the program ends
        // before SDL starts.
        ProbeRun probe(c.answer, "offscreen");
        ChildRun run = probe.run({"--launcher"});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.answer;
        std::string output = probe.only_output();
        EXPECT_NE(
            output.find("[probe] launcher in_game=0 rom=" + probe.dir.file("corvath-demo.sfc")),
            std::string::npos)
            << output;
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        EXPECT_EQ(output.find("entering main loop"), std::string::npos) << c.answer;
    }
}

// With an OpenGL library that cannot be loaded the launcher window cannot
// open under the offscreen driver, so the launcher answers 2 at start-up and
// in the running game: the demo goes on playing both times.
TEST(LauncherEndToEnd, DemoPlaysOnWhenTheLauncherWindowCannotOpen) {
    TempDir dir;
    copy_executable(kBuild + "/corvath-demo", dir.file("corvath-demo"));
    copy_executable(kBuild + "/corvath-demo.sfc", dir.file("corvath-demo.sfc"));
    ChildOptions options;
    options.cwd = dir.path();
    // The nonexistent EGL library keeps the launcher window from opening under the offscreen
    // driver. The self-test reopens the launcher at frame 10 to check the in-game path too.
    options.set = {{"SDL_VIDEODRIVER", "offscreen"},
                   {"SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"QUARNEL_RUN_FRAMES", "30"},
                   {"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"}};
    const char *asan = getenv("ASAN_OPTIONS");
    options.set.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARNEL_NO_LAUNCHER"};
    options.time_limit_seconds = 60;
    ChildRun run = run_child({dir.file("corvath-demo"), "--launcher"}, options);
    std::string output = run.out + run.err;
    EXPECT_EQ(run.exit_code, 0) << output;
    EXPECT_NE(output.find("launcher: opening GUI"), std::string::npos) << output;
    // Action 2 is what the launcher answers when its window cannot open. At start-up this must
    // lead on to the game.
    EXPECT_NE(output.find("launcher: action=2 rom="), std::string::npos);
    EXPECT_NE(output.find("[ingame_launcher_selftest] opening the launcher at frame 10"),
              std::string::npos);
    // In the running game, the same answer leaves the ROM unchanged and the game goes on to its
    // frame limit.
    EXPECT_NE(output.find("in-game launcher: action=2 rom=(unchanged)"), std::string::npos);
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 30 frames"), std::string::npos);
}

} // namespace
