// The configuration reader and writer against real files in a temporary
// working directory: layering, value parsing and diagnostics, key and pad
// bindings, includes, migrations, and the writer's before/after pairs.
#include "host/config.h"
#include "host/host_keys.h"
#include "support/child_process.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SDL modifier states (left keys).
const uint16_t kShift = 0x0001, kCtrl = 0x0040, kAlt = 0x0100;

// Looks a command up by key name, through the host key table to a keycode; 0 means nothing is
// bound.
int key_cmd(const char *name, uint16_t modifiers = 0) {
    return FindCmdForSdlKey(host_keys_keycode_from_name(name), modifiers);
}

// Overlapping hits count too, since each search resumes one character after the last hit.
size_t count_of(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Each test runs in its own temporary directory, made the working directory, so config.ini and its
// includes are plain relative names.
class Config : public testing::Test {
  protected:
    // cwd_ is optional only so it can be built here, after dir_ exists; declared after dir_, it is
    // also destroyed before it.
    void SetUp() override { cwd_.emplace(dir_.path()); }

    // Writes config.ini (and config.local.ini when given), reads them and
    // returns what the reader printed.
    std::string parse(const std::string &main_text, const char *local_text = nullptr) {
        // Without a local text any config.local.ini from an earlier call is removed, since the
        // reader would layer it over config.ini.
        write_text_file("config.ini", main_text);
        if (local_text)
            write_text_file("config.local.ini", local_text);
        else
            unlink("config.local.ini");
        testing::internal::CaptureStderr();
        // A null path makes the reader take config.ini and then config.local.ini from the working
        // directory.
        ParseConfigFile(nullptr);
        return testing::internal::GetCapturedStderr();
    }

    // The same without capturing what it prints (for death tests, which
    // capture standard error themselves).
    void parse_quiet(const std::string &main_text) {
        write_text_file("config.ini", main_text);
        unlink("config.local.ini");
        ParseConfigFile(nullptr);
    }

    // Writes `before` (nothing when null), rewrites it and returns the result.
    std::string rewrite(const char *before) {
        // Removing first makes a null `before` mean no file at all, the case in which the writer
        // adds whole new sections.
        unlink("config.ini");
        if (before) write_text_file("config.ini", before);
        WriteConfigFile(nullptr);
        return read_text_file("config.ini");
    }

    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
};

TEST_F(Config, WithoutFilesTheBuiltInDefaultsAndDefaultBindingsApply) {
    unlink("config.ini");
    testing::internal::CaptureStderr();
    ParseConfigFile(nullptr);
    // A missing config.ini is only a warning; every value then comes from the built-in defaults.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Unable to read config file config.ini\n");
    EXPECT_EQ(g_config.Volume, 100);
    EXPECT_EQ(g_config.AudioFreq, 32040);
    EXPECT_EQ(g_config.VSync, 1);
    EXPECT_EQ(g_config.GamepadDeadzone, 3277);
    EXPECT_EQ(g_config.SourceP1, 1);
    EXPECT_EQ(g_config.CoverageCapture, -1);
    EXPECT_TRUE(g_config.Rewind.Enabled);
    EXPECT_EQ(g_config.keyboard_controls, 1);
    const struct {
        const char *key;
        uint16_t modifiers;
        int command;
    } keys[] = {{"Up", 0, kCmdControls},
                {"v", 0, kCmdControls + 11},
                {"F1", 0, kCmdLoad},
                {"F10", 0, kCmdLoad + 9},
                {"F1", kShift, kCmdSave},
                {"Return", kAlt, kCmdFullscreen},
                {"r", kCtrl, kCmdReset},
                {"r", 0, kCmdToggleRenderer},
                {"Keypad +", 0, kCmdVolumeUp},
                {"Keypad -", 0, kCmdVolumeDown},
                {"F11", 0, kCmdSaveStateMenu},
                {"F12", 0, kCmdRewind},
                {"w", kAlt, kCmdToggleWidescreen},
                {"l", kCtrl, 0}};
    // Ctrl+L is expected unbound (0) here; only the in-game launcher layout binds it to
    // kCmdOpenLauncher.
    for (const auto &k : keys) EXPECT_EQ(key_cmd(k.key, k.modifiers), k.command) << k.key;
    // Pad: Up, Down, Left, Right, Select, Start, then B for A, A for B, Y for X,
    // X for Y, L1 for L, R1 for R; player 2 on ids 17 higher.
    const int pad[12] = {11, 12, 13, 14, 4, 6, 1, 0, 3, 2, 9, 10};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(FindCmdForGamepadButton(pad[i], 0), kCmdControls + i);
        // Player 2 uses the same buttons plus 17, e.g. Up is 11 for player 1 and 28 for player 2.
        EXPECT_EQ(FindCmdForGamepadButton(pad[i] + 17, 0), kCmdControlsP2 + i);
    }
}

TEST_F(Config, LocalFileOverridesOnlyTheKeysItNames) {
    // The local file overrides Fullscreen and WindowSize, while Volume, named only in config.ini,
    // keeps its 40.
    std::string err = parse("[Sound]\nVolume = 40\n[Graphics]\nWindowSize = 640x480\n",
                            "[Graphics]\nFullscreen = 1\nWindowSize = 800x600\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_config.Volume, 40);
    EXPECT_EQ(g_config.Fullscreen, 1);
    EXPECT_EQ(g_config.WindowSize.width, 800);
    EXPECT_EQ(g_config.WindowSize.height, 600);
}

TEST_F(Config, ValuesAndDiagnosticsFollowTheKeyTable) {
    // Each case holds a config.ini text, a check on g_config after reading it, and the exact
    // diagnostics expected, in file and line form.
    const struct {
        const char *text;
        bool (*check)();
        const char *err;
    } cases[] = {
        {"[Graphics]\nWindowSize = auto\n",
         [] { return g_config.WindowSize.width == 0 && g_config.WindowSize.height == 0; }, ""},
        {"[Graphics]\nWindowSize = 640\n", [] { return g_config.WindowSize.width == 0; },
         "config.ini:2: Can't parse 'WindowSize'\n"},
        // A window scale is a whole number from 0; too large for its byte it
        // is held at 255 (the host fits the window to the display).
        {"[Graphics]\nWindowScale = 7\n", [] { return g_config.WindowScale == 7; }, ""},
        {"[Graphics]\nWindowScale = 300\n", [] { return g_config.WindowScale == 255; }, ""},
        {"[Graphics]\nWindowScale = -1\n", [] { return g_config.WindowScale == 0; },
         "config.ini:2: Can't parse 'WindowScale'\n"},
        {"[Graphics]\nWindowScale = 4\nWindowScale = 3x\n",
         [] { return g_config.WindowScale == 4; }, "config.ini:3: Can't parse 'WindowScale'\n"},
        {"[Graphics]\nWindowScale = big\n", [] { return g_config.WindowScale == 0; },
         "config.ini:2: Can't parse 'WindowScale'\n"},
        {"[Graphics]\nWindowScale =\n", [] { return g_config.WindowScale == 0; },
         "config.ini:2: Can't parse 'WindowScale'\n"},
        {"[Sound]\nVolume = 150\n", [] { return g_config.Volume == 100; }, ""},
        {"[Sound]\nVolume = -5\n", [] { return g_config.Volume == 0; }, ""},
        {"[Sound]\nAudioFreq = 48000 Hz\nAudioChannels=1\n",
         [] { return g_config.AudioFreq == 48000 && g_config.AudioChannels == 1; }, ""},
        {"[Sound]\nEnableAudio = maybe\n", [] { return g_config.EnableAudio; },
         "config.ini:2: Can't parse 'EnableAudio'\n"},
        {"[Controller]\nSourceP1 = 3\n",
         [] { return g_config.SourceP1 == 1 && !ConfigHasPlayerSource(0); },
         "config.ini:2: Can't parse 'SourceP1'\n"},
        {"[Controller]\nSourceP2 = 2\nAnything = x\n",
         [] {
             // Setting SourceP2 alone marks only player 2 as named; an unknown key in [Controller]
             // passes without a diagnostic.
             return g_config.SourceP2 == 2 && ConfigHasPlayerSource(1) && !ConfigHasPlayerSource(0);
         },
         ""},
        {"[Video]\nVsync = adaptive\nLinearFilter = yes\nUnknown = 1\n",
         [] { return g_config.VSync == 2 && g_config.LinearFiltering; }, ""},
        {"[Emulation]\nRunAhead = 2\nRenderer = 0123456789012345678901234567890123456789\n",
         [] { return g_config.RunAhead == 2 && std::string(g_config.Renderer).size() == 31; }, ""},
        {"[Features]\nAnything = 1\n", [] { return true; },
         "config.ini:2: Can't parse 'Anything'\n"},
        {"[Graphics]\nDisplayAspect = SquarePixels\nOutputMethod = OpenGL\n",
         [] { return g_config.DisplayAspect == 1 && g_config.OutputMethod == 2; }, ""},
        {"[Graphics]\nDisplayAspect = 16:9\nOutputMethod = Vulkan\n",
         [] { return g_config.DisplayAspect == 0 && g_config.OutputMethod == 0; },
         "config.ini:2: Can't parse 'DisplayAspect'\n"},
        {"[Graphics]\nShader = crt/scan.glslp # comment\n",
         [] { return g_config.Shader && std::string(g_config.Shader) == "crt/scan.glslp"; }, ""},
        {"[Graphics]\nShader =\n", [] { return g_config.Shader == nullptr; }, ""},
        {"[Graphics]\nVSync = 2\nFrameBlend = on\nFullscreen = 2\n",
         [] { return g_config.VSync == 2 && g_config.FrameBlend && g_config.Fullscreen == 2; }, ""},
        {"[General]\nAutosave = 2\nSkipLauncher = true\nDisplayPerfInTitle = x\n",
         [] { return g_config.Autosave && g_config.SkipLauncher && !g_config.DisplayPerfInTitle; },
         "config.ini:4: Can't parse 'DisplayPerfInTitle'\n"},
        {"[Diagnostics]\nCoverageCapture = on\nExposeCoverageMod = 1\nOther = 1\n",
         [] { return g_config.CoverageCapture == 1 && g_config.ExposeCoverageMod; },
         "config.ini:4: Can't parse 'Other'\n"},
        {"[Rewind]\nEnabled = off\nDepth = 30\nInterval = 3\nExtra = 1\n",
         [] {
             // Unknown keys in [Rewind] pass silently, unlike those in [General], [Diagnostics] or
             // [Netplay], which are reported.
             return !g_config.Rewind.Enabled && g_config.Rewind.Depth == 30 &&
                    g_config.Rewind.Interval == 3;
         },
         ""},
        // Rewind sizes are held to the bounds of their environment switches.
        {"[Rewind]\nDepth = 100000\nInterval = 0\n",
         [] { return g_config.Rewind.Depth == 240 && g_config.Rewind.Interval == 1; },
         "[Rewind] Depth = 100000 clamped to 240\n[Rewind] Interval = 0 clamped to 1\n"},
        {"[Rewind]\nDepth = 2000000000\nInterval = 99\n",
         [] { return g_config.Rewind.Depth == 240 && g_config.Rewind.Interval == 60; },
         "[Rewind] Depth = 2000000000 clamped to 240\n[Rewind] Interval = 99 clamped to 60\n"},
        {"[Rewind]\nDepth = 3\nInterval = 60\n",
         [] { return g_config.Rewind.Depth == 4 && g_config.Rewind.Interval == 60; },
         "[Rewind] Depth = 3 clamped to 4\n"},
        {"[Netplay]\nPlayerName = Ann Lee\nHost = x\n",
         [] { return std::string(g_config.PlayerName) == "Ann Lee"; },
         "config.ini:3: Can't parse 'Host'\n"},
        {"[Controller.0300abcd]\nA = whatever\n[controller]\nRewindGesture = Select+L\n",
         [] { return std::string(g_config.RewindGesture) == "Select+L"; }, ""},
        {"Volume = 1\n[Bogus]\nVolume = 2\n[Sound]\nno equals here\n",
         [] { return g_config.Volume == 100; },
         "config.ini:1: Expecting [section]\nconfig.ini:2: Invalid .ini section [Bogus]\n"
         "config.ini:5: Expecting 'key=value'\n"},
    };
    // Each read starts from the built-in defaults again: a later case expects Volume back at 100
    // after an earlier one left it at 0.
    for (const auto &c : cases) {
        std::string err = parse(c.text);
        EXPECT_EQ(err, c.err) << c.text;
        EXPECT_TRUE(c.check()) << c.text;
    }
}

TEST_F(Config, KeyMapLinesBindByPositionAndSuppressDefaults) {
    // Entries bind a command's slots by position, so Load's blank second entry leaves slot 1
    // unbound; a binding line replaces that command's defaults, which is why F2 and Up end up
    // unbound.
    std::string err = parse("[KeyMap]\nLoad = F1, ,F3\nTurbo = Tab, Backquote\nControls =\n"
                            "Pause = ctrl+SHIFT+p\nNull = F4\nScreenshot = Alt+Nokey, None\n"
                            "Fullscreen = Left Shift\n");
    // Only the unknown key name is reported; None is taken as no key.
    EXPECT_EQ(err, "Unknown key: 'Nokey'\n");
    EXPECT_EQ(key_cmd("F1"), kCmdLoad);
    EXPECT_EQ(key_cmd("F2"), 0);
    EXPECT_EQ(key_cmd("F3"), kCmdLoad + 2);
    EXPECT_EQ(key_cmd("F4"), 0);
    EXPECT_EQ(key_cmd("Tab"), kCmdTurbo);
    EXPECT_EQ(key_cmd("`"), kCmdTurbo);
    EXPECT_EQ(key_cmd("Up"), 0);
    EXPECT_EQ(g_config.keyboard_controls, 0);
    // Modifiers match exactly and are read without regard to case: Ctrl+Shift+P is Pause, Shift+P
    // is nothing, and a plain p keeps the default kCmdPauseDimmed.
    EXPECT_EQ(key_cmd("p", kCtrl | kShift), kCmdPause);
    EXPECT_EQ(key_cmd("p", kShift), 0);
    EXPECT_EQ(key_cmd("p"), kCmdPauseDimmed);
    // A lone modifier key is found without its own modifier bit.
    EXPECT_EQ(key_cmd("Left Shift", kShift), kCmdFullscreen);
    EXPECT_EQ(FindCmdForSdlKey(0x263A, 0), 0); // beyond the encodable characters
}

TEST_F(Config, OverlayKeysTakeSlotKeysInEitherOrderAndOthersAreDuplicates) {
    const char *load =
        "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n";
    for (bool menu_first : {false, true}) {
        std::string text = std::string("[KeyMap]\n") + (menu_first ? "SaveStateMenu = F1\n" : "") +
                           load + (menu_first ? "" : "SaveStateMenu = F1\n");
        EXPECT_EQ(parse(text), "");
        // In either order the overlay key F1 ends on SaveStateMenu while the rest of Load stays
        // bound.
        EXPECT_EQ(key_cmd("F1"), kCmdSaveStateMenu);
        EXPECT_EQ(key_cmd("F2"), kCmdLoad + 1);
    }
    // Any other command reusing a bound key is a duplicate, and the binding read first keeps the
    // key, as the two orders show.
    EXPECT_EQ(parse(std::string("[KeyMap]\n") + load + "Reset = F1\n"), "Duplicate key: 'F1'\n");
    EXPECT_EQ(key_cmd("F1"), kCmdLoad);
    EXPECT_EQ(parse(std::string("[KeyMap]\nReset = F1\n") + load), "Duplicate key: 'F1'\n");
    EXPECT_EQ(key_cmd("F1"), kCmdReset);
}

TEST_F(Config, GamepadChordsWithMoreHeldButtonsWin) {
    // Chord names join with + and may have spaces and lowercase; a name with a trailing + or an
    // unknown name is reported and skipped.
    std::string err = parse("[GamepadMap]\nPause = L1+A\nTurbo = L1 +R1+a, B\nReset = Guide+\n"
                            "ControlsP2 = DpadUp, , Lb\nScreenshot = Ax\n");
    EXPECT_EQ(err, "Unknown gamepad button: 'Guide+'\nUnknown gamepad button: 'Ax'\n");
    // The first argument is the button pressed and the second the mask of buttons held, L1 at bit
    // 9 and R1 at bit 10.
    const uint32_t l1 = 1u << 9, r1 = 1u << 10;
    // With L1 and R1 held, button 0 matches Turbo's L1+R1+A over Pause's L1+A, the chord with more
    // held buttons; an extra held button (bit 4) does not stop the match.
    EXPECT_EQ(FindCmdForGamepadButton(0, l1 | r1), kCmdTurbo);
    EXPECT_EQ(FindCmdForGamepadButton(0, l1 | r1 | 1u << 4), kCmdTurbo);
    EXPECT_EQ(FindCmdForGamepadButton(0, l1), kCmdPause);
    EXPECT_EQ(FindCmdForGamepadButton(0, r1), kCmdControls + 7); // the default B of player 1
    EXPECT_EQ(FindCmdForGamepadButton(1, 0), kCmdControls + 6);  // "B" of Turbo is not read
    // ControlsP2 binds by position: DpadUp to slot 0, nothing to slot 1 (so button 12+17 is
    // unbound) and Lb to slot 2.
    EXPECT_EQ(FindCmdForGamepadButton(11 + 17, 0), kCmdControlsP2);
    EXPECT_EQ(FindCmdForGamepadButton(12 + 17, 0), 0);
    EXPECT_EQ(FindCmdForGamepadButton(9 + 17, 0), kCmdControlsP2 + 2);
}

TEST_F(Config, LegacyBindingAndDeadZoneAreMigrated) {
    // The legacy Shift+= and Shift+- volume keys and a deadzone of 10000 are rewritten on reading
    // and flagged as migrated.
    EXPECT_EQ(parse("[KeyMap]\nVolumeUp = Shift+=\nVolumeDown = Shift+-\n[GamepadMap]\n"
                    "GamepadDeadzone = 10000\n"),
              "");
    EXPECT_TRUE(ConfigKeyMapMigrated());
    EXPECT_TRUE(ConfigDeadzoneMigrated());
    EXPECT_EQ(g_config.GamepadDeadzone, 3277);
    EXPECT_EQ(key_cmd("Keypad +"), kCmdVolumeUp);
    EXPECT_EQ(key_cmd("Keypad -"), kCmdVolumeDown);
    EXPECT_EQ(key_cmd("=", kShift), 0);
    // A file with nothing to migrate clears both flags, and a deadzone of 5000 is kept as given.
    parse("[GamepadMap]\nGamepadDeadzone = 5000\n");
    EXPECT_FALSE(ConfigKeyMapMigrated());
    EXPECT_FALSE(ConfigDeadzoneMigrated());
    EXPECT_EQ(g_config.GamepadDeadzone, 5000);
}

TEST_F(Config, IncludesResolveBesideTheFileAndStopAtDepthEleven) {
    // The space in the folder name needs the include path in quotes.
    ASSERT_EQ(mkdir("sub dir", 0755), 0);
    write_text_file("sub dir/extra.ini", "[Sound]\nVolume = 33\n");
    // The include path is found beside the including file, and after it ends reading resumes in
    // the including file's [Graphics].
    std::string err = parse("[Graphics]\n!include \"sub dir/extra.ini\"\nFullscreen = 1\n"
                            "!include missing.ini\n");
    EXPECT_EQ(err, "Warning: Unable to read missing.ini\n");
    EXPECT_EQ(g_config.Volume, 33);
    EXPECT_EQ(g_config.Fullscreen, 1); // back in the including file's own section

    // A FIFO named there is not waited on: it is not a regular file.
    ASSERT_EQ(mkfifo("pipe.ini", 0644), 0);
    err = parse("[Sound]\n!include pipe.ini\n");
    EXPECT_EQ(err, "Warning: Unable to read pipe.ini\n");

    // config.ini includes itself: it is read once at the top and eleven more times through
    // includes, twelve ReadOnce errors, and then the include one level deeper fails once.
    err = parse("[Features]\nReadOnce = 1\n!include config.ini\n");
    EXPECT_EQ(count_of(err, "Can't parse 'ReadOnce'"), 12u);
    EXPECT_EQ(count_of(err, "Warning: Unable to read config.ini\n"), 1u);
}

TEST_F(Config, ReloadingTheKeyMapKeepsTheLivePadSettings) {
    // The first read binds Tab and pad X to Turbo and turns gamepad 2 off.
    parse("[KeyMap]\nTurbo = Tab\n[GamepadMap]\nEnableGamepad2 = false\nTurbo = X\n");
    write_text_file("config.ini",
                    "[KeyMap]\nTurbo = Space\n[GamepadMap]\nEnableGamepad2 = true\nPause = L3\n");
    write_text_file("config.local.ini", "[KeyMap]\nReset = Tab\n");
    // Rebinds keys from both files: Space to Turbo, Tab to Reset from the local file, and F1 back
    // on its default Load.
    ConfigReloadKeyMap(nullptr);
    // Rereads only the pad bindings: L3 (button 7) becomes Pause and button 2 returns to its
    // default, while EnableGamepad2 stays false though the file now says true.
    ConfigReloadGamepadMap(nullptr);
    EXPECT_EQ(key_cmd("Space"), kCmdTurbo);
    EXPECT_EQ(key_cmd("Tab"), kCmdReset);
    EXPECT_EQ(key_cmd("F1"), kCmdLoad);
    EXPECT_EQ(FindCmdForGamepadButton(7, 0), kCmdPause);
    EXPECT_EQ(FindCmdForGamepadButton(2, 0), kCmdControls + 9); // default Y of player 1
    EXPECT_FALSE(g_config.EnableGamepad2);
}

TEST_F(Config, LayoutDefaultsApplyBeforeReading) {
    // Runs in a child process so the two layout switches, applied before reading, do not reach
    // later tests.
    EXPECT_EXIT(
        {
            ConfigUseStateMenuDefaults();
            ConfigUseInGameLauncherDefaults();
            parse_quiet("");
            bool defaults = key_cmd("F7") == kCmdSaveStateMenu && key_cmd("F8") == kCmdRewind &&
                            key_cmd("F11") == kCmdLoad + 6 &&
                            key_cmd("l", kCtrl) == kCmdOpenLauncher;
            parse_quiet("[KeyMap]\nLoad = F1,F2,F3,F4,F5,F6,F7,F8,F9,F10\n");
            bool replaced = key_cmd("F11") == kCmdLoad + 6 && key_cmd("F12") == kCmdLoad + 7;
            exit(defaults && replaced ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Config, KeyMapOverflowEndsTheProgram) {
    // An empty file first, so the maps hold only the defaults before the children overfill them.
    parse("");
    // 20000 distinct keycodes from 0x2000 up overflow the key map, which prints the error and
    // exits with 1.
    EXPECT_EXIT(
        {
            for (int code = 0; code < 20000; code++) KeyMapHash_Add((uint16_t)(code + 0x2000), 1);
        },
        testing::ExitedWithCode(1), "Error: Too many keys");
    // 2000 bindings spread over 34 button ids overflow the gamepad map the same way.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 2000; i++) GamepadMap_Add(i % 34, 0, 1);
        },
        testing::ExitedWithCode(1), "Error: Too many joypad keys");
}

// ---- Writer -------------------------------------------------------------------

const char kFreshFile[] = "\n[Graphics]\nWindowScale = 3\nFullscreen = 0\nDisplayAspect = 4:3\n"
                          "OutputMethod = SDL\nLinearFiltering = 0\nShader = \nWidescreen = 0\n"
                          "FrameBlend = 0\nVSync = 1\nRenderer = auto\n"
                          "\n[Sound]\nEnableAudio = 1\nAudioFreq = 32040\nVolume = 100\n"
                          "\n[GamepadMap]\nEnableGamepad1 = true\nEnableGamepad2 = true\n"
                          "GamepadDeadzone = 3277\n"
                          "\n[General]\nSkipLauncher = 0\nRunAhead = 0\n"
                          "\n[Netplay]\nPlayerName = \n";

// With no file the writer emits only its own rows, each group in a new section after a blank line,
// exactly as kFreshFile.
TEST_F(Config, WriterWithoutAFileAddsTheApplicableRowsInNewSections) {
    parse("");
    EXPECT_EQ(rewrite(nullptr), kFreshFile);
}

TEST_F(Config, WriterRewritesItsKeysInPlaceAndKeepsEveryOtherLine) {
    parse("");
    g_config.Fullscreen = 2;
    g_config.Volume = 55;
    g_config.Shader = "new.glslp";
    std::string long_value(3000, 'q');
    // The input mixes CRLF endings, lowercase names, a commented-out key, a key given twice, a
    // 3000-character value and a last line without a newline.
    std::string before =
        "; top\r\n[graphics]\r\n  # Shader = old.glslp\r\nShader = second.glslp\r\n"
        "Fullscreen=1\r\n# trailing comment\r\n\r\n[Sound]\r\nMsu1Enabled = 1\r\n"
        "  #Msu1Dir = packs\r\nMsu1Other = 2\r\nvolume = 10\r\nKeep = " +
        long_value + "\r\n[Custom]\r\nOther = 1";
    // The writer fills the commented Shader line and leaves the second Shader line, drops
    // Msu1Enabled and the commented Msu1Dir but keeps Msu1Other, appends a section's missing rows
    // after its last line, blank lines included, ends every line with LF and puts new sections at
    // the end.
    std::string expected = "; top\n[graphics]\nShader = new.glslp\nShader = second.glslp\n"
                           "Fullscreen = 2\n# trailing comment\n\n"
                           "WindowScale = 3\nDisplayAspect = 4:3\nOutputMethod = SDL\n"
                           "LinearFiltering = 0\nWidescreen = 0\nFrameBlend = 0\nVSync = 1\n"
                           "Renderer = auto\n[Sound]\nMsu1Other = 2\nVolume = 55\nKeep = " +
                           long_value +
                           "\nEnableAudio = 1\nAudioFreq = 32040\n[Custom]\nOther = 1\n"
                           "\n[GamepadMap]\nEnableGamepad1 = true\nEnableGamepad2 = true\n"
                           "GamepadDeadzone = 3277\n"
                           "\n[General]\nSkipLauncher = 0\nRunAhead = 0\n"
                           "\n[Netplay]\nPlayerName = \n";
    EXPECT_EQ(rewrite(before.c_str()), expected);
}

TEST_F(Config, WriterAddsTheMigratedKeysAndLeavesRewindAlone) {
    // VolumeUp = Shift+= is migrated on reading, so the writer rewrites that line and adds
    // VolumeDown at the end of [KeyMap]; [Rewind] gets no rows because its keys were not offered.
    parse("[KeyMap]\nVolumeUp = Shift+=\nTurbo = Tab\n[Rewind]\nDepth = 9\n");
    std::string after = rewrite("[KeyMap]\nVolumeUp = Shift+=\nTurbo = Tab\n[Rewind]\nDepth = 9\n");
    // rfind from position 0 can only match at the start, so this checks what the file begins with.
    EXPECT_EQ(after.rfind("[KeyMap]\nVolumeUp = Keypad +\nTurbo = Tab\nVolumeDown = Keypad -\n"
                          "[Rewind]\nDepth = 9\n\n[Graphics]\n",
                          0),
              0u)
        << after;
}

TEST_F(Config, WriterStoresTheRewindRowsOnlyWhenOffered) {
    // ConfigEnableRewindKeys is applied in a child process so later writes in this process still
    // leave [Rewind] alone.
    EXPECT_EXIT(
        {
            parse_quiet("");
            g_config.Rewind.Depth = 90;
            ConfigEnableRewindKeys();
            std::string after = rewrite("[Rewind]\n# Depth = 1\n");
            exit(after.rfind("[Rewind]\nDepth = 90\nEnabled = 1\nInterval = 6\n\n[Graphics]\n",
                             0) == 0
                     ? 0
                     : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Config, WriterFailuresLeaveTheOldFileAlone) {
    parse("");
    testing::internal::CaptureStderr();
    // A missing folder makes the write fail; it is reported and the folder is not created.
    WriteConfigFile("no-such-folder/config.ini");
    // A folder in the file's place is never replaced, and named.
    ASSERT_EQ(mkdir("dir.ini", 0755), 0);
    // A directory with the file's name gets the directory error text and is left in place.
    WriteConfigFile("dir.ini");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Not saved: no-such-folder/config.ini could not be written (No such file or "
              "directory); the file is left as it is\n"
              "Not saved: dir.ini could not be written (Is a directory); the file is left as it "
              "is\n");
    EXPECT_FALSE(file_exists("no-such-folder"));
    struct stat info;
    EXPECT_TRUE(stat("dir.ini", &info) == 0 && S_ISDIR(info.st_mode));
}

// A config.ini the program's user may not write (mode 0444; as root the
// writer runs as nobody) is kept byte for byte, as at the close of the
// launcher or after a volume change in the game, though the folder would let
// a rename replace it; the writer says so.
// A read-only file in a folder that would allow the rename, and a writable
// file in a folder that refuses the temporary: both are kept, with the line.
TEST_F(Config, WriterKeepsAFileItsUserMayNotWrite) {
    const struct { mode_t file, folder; } cases[] = {{0444, 0777}, {0666, 0555}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string before = "[Sound]\nVolume = 12\n";
        // Each case starts with the folder writable, since reading the case's text first writes
        // config.ini there.
        ASSERT_EQ(chmod(".", 0777), 0);
        parse(before);
        g_config.Volume = 40;
        ASSERT_EQ(chmod("config.ini", c.file), 0);
        ASSERT_EQ(chmod(".", c.folder), 0);
        ChildOptions options;
        // The child runs as nobody so the permission bits hold even when the tests run as root.
        options.as_nobody = true;
        const ChildRun run = run_child_function(options, [] {
            WriteConfigFile(nullptr);
            return 0;
        });
        // The folder is made writable again before any check, so a failed check does not leave it
        // read-only for the next case.
        ASSERT_EQ(chmod(".", 0777), 0);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "Not saved: config.ini could not be written (Permission denied); the "
                           "file is left as it is\n");
        // Byte for byte the old text, though g_config.Volume was changed to 40.
        EXPECT_EQ(read_text_file("config.ini"), before);
    }
}

TEST_F(Config, WrittenValuesReadBackAsTheyWere) {
    parse("");
    g_config.Fullscreen = 2;
    g_config.DisplayAspect = 2;
    g_config.OutputMethod = 1;
    g_config.VSync = 2;
    g_config.LinearFiltering = true;
    g_config.EnableGamepad2 = false;
    g_config.SourceP2 = 2;
    g_config.Volume = 35;
    g_config.Shader = "a/b.glslp";
    snprintf(g_config.PlayerName, sizeof(g_config.PlayerName), "Ann");
    snprintf(g_config.Renderer, sizeof(g_config.Renderer), "opengl");
    // Writes these values into a new config.ini, which is then read back.
    rewrite(nullptr);
    EXPECT_EQ(parse(read_text_file("config.ini")), "");
    EXPECT_EQ(g_config.Fullscreen, 2);
    EXPECT_EQ(g_config.DisplayAspect, 2);
    EXPECT_EQ(g_config.OutputMethod, 1);
    EXPECT_EQ(g_config.VSync, 2);
    EXPECT_TRUE(g_config.LinearFiltering);
    EXPECT_FALSE(g_config.EnableGamepad2);
    EXPECT_EQ(g_config.SourceP2, 2);
    EXPECT_EQ(g_config.Volume, 35);
    EXPECT_STREQ(g_config.Shader, "a/b.glslp");
    EXPECT_STREQ(g_config.PlayerName, "Ann");
    EXPECT_STREQ(g_config.Renderer, "opengl");
    EXPECT_EQ(g_config.WindowScale, 3); // 0 is written as 3
}

// Returns the text with `added` put right after the first `anchor`, or an empty string when the
// anchor is missing, so the comparison that uses it fails.
std::string insert_after(std::string text, const std::string &anchor, const std::string &added) {
    size_t at = text.find(anchor);
    return at == std::string::npos ? "" : text.insert(at + anchor.size(), added);
}

TEST_F(Config, DefaultFileGainsExactlyTheMissingRows) {
    // The default file reads without diagnostics; the writer only adds the rows it lacks, at the
    // ends of their sections.
    std::string text = kDefaultConfigIniContent;
    EXPECT_EQ(parse(text), "");
    std::string expected =
        insert_after(text, "DisableFrameDelay = 0\n\n", "SkipLauncher = 0\nRunAhead = 0\n");
    expected =
        insert_after(expected, "NoSpriteLimits = 1\n\n",
                     "DisplayAspect = 4:3\nOutputMethod = SDL\nLinearFiltering = 0\n"
                     "Shader = \nWidescreen = 0\nFrameBlend = 0\nVSync = 1\nRenderer = auto\n");
    // The last section's missing row goes at the end of the file, followed by the new [Netplay]
    // section.
    expected += "GamepadDeadzone = 3277\n\n[Netplay]\nPlayerName = \n";
    EXPECT_EQ(rewrite(text.c_str()), expected);
}

// A player source no file names is written only once it is not the
// reader's own default (player 1 on the keyboard, player 2 on none), so
// that the game keeps reading the keyboard and the pad alike; a named one
// is always rewritten.
TEST_F(Config, WriterLeavesAnUnnamedDefaultSourceOut) {
    const struct {
        const char *file;
        int source1, source2;
        const char *line1, *line2; // the SourceP1 / SourceP2 lines written, null: none
    } cases[] = {
        {"", 1, 0, nullptr, nullptr},
        {"", 2, 0, "SourceP1 = 2\n", nullptr},
        {"", 1, 1, nullptr, "SourceP2 = 1\n"},
        {"[Controller]\nSourceP1 = 1\n", 1, 0, "SourceP1 = 1\n", nullptr},
        {"[Controller]\nSourceP2 = 0\n", 0, 0, "SourceP1 = 0\n", "SourceP2 = 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.source1) + "," +
                     std::to_string(c.source2));
        // Each case reads its file, sets both sources and rewrites that same file; a null line
        // means no SourceP1 or SourceP2 text may appear at all.
        parse(c.file);
        g_config.SourceP1 = c.source1;
        g_config.SourceP2 = c.source2;
        const std::string written = rewrite(c.file);
        // For a null line the bare key name is searched, so any SourceP1 row counts as written.
        EXPECT_EQ(written.find(c.line1 ? c.line1 : "SourceP1") != std::string::npos,
                  c.line1 != nullptr)
            << written;
        EXPECT_EQ(written.find(c.line2 ? c.line2 : "SourceP2") != std::string::npos,
                  c.line2 != nullptr)
            << written;
    }
}

TEST_F(Config, DefaultTextsBindTheDocumentedKeys) {
    char menu[2112];
    // The state-menu layout's default text must be produced into the buffer.
    ASSERT_TRUE(ConfigStateMenuDefaultText(menu, sizeof(menu)));
    std::string text = menu;
    // In this layout F7 opens the state menu, F8 rewinds, and F11 and F12 take the seventh and
    // eighth load slots.
    EXPECT_NE(text.find("ToggleRenderer = r\nSaveStateMenu = F7\nRewind = F8\n"
                        "Load = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\nSave = Shift+F1,"),
              std::string::npos);
    // F11 must not be followed by Rewind on F12 in this text.
    EXPECT_EQ(text.find("F11\nRewind = F12"), std::string::npos);
    EXPECT_EQ(parse(text), "");
    EXPECT_EQ(key_cmd("F7"), kCmdSaveStateMenu);
    EXPECT_EQ(key_cmd("F12"), kCmdLoad + 7);
    // The default file differs from the built-in defaults: AudioFreq 32000 instead of 32040,
    // NewRenderer on, and Ctrl+Up and player 2's button 27 bound.
    EXPECT_EQ(parse(kDefaultConfigIniContent), "");
    EXPECT_EQ(key_cmd("Up", kCtrl), kCmdWindowBigger);
    EXPECT_EQ(FindCmdForGamepadButton(10 + 17, 0), kCmdControlsP2 + 11);
    EXPECT_EQ(g_config.AudioFreq, 32000);
    EXPECT_TRUE(g_config.NewRenderer);
}

} // namespace
