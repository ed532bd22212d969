// Host commands and the pad word: the SnesPadWord built from the keyboard,
// the gamepads, the sticks, the release mask and the script, as a table;
// player buttons and the commands that act on press only; the key repeats
// that carry a command out again; volume steps, the screenshot throttle and
// the renderer toggle's message.
#include "host/config.h"
#include "host/desktop_host.h"
#include "host/gamepad_input.h"
#include "host/host_commands.h"
#include "host/host_keys.h"
#include "host/keybinds.h"
#include "host/video_output.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HostCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        host_commands_reset();
        gamepad_slots_clear();
        g_config.SourceP1 = g_config.SourceP2 = 0;
        g_config.Volume = 50;
        g_config.OutputMethod = 0;
    }
    void TearDown() override {
        host_commands_reset();
        gamepad_slots_clear();
    }
};

TEST_F(HostCommands, PadWord) {
    struct Case {
        const char *what;
        uint32_t keys, pad, release;
        uint8_t stick1, stick2;
        int source1, source2;
        int32_t slot0, slot1;
        uint32_t script, script_players;
        uint32_t want, release_after;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0},
        {"keys and pad", 0x100, 0x1, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0x101, 0},
        {"stick 1", 0, 0, 0, 0x80, 0, 0, 0, -1, -1, 0, 0, 0x80, 0},
        {"key direction clears stick 1", 0x10, 0, 0, 0x80, 0, 0, 0, -1, -1, 0, 0, 0x10, 0},
        {"player 1 key keeps stick 1 for buttons", 0x100, 0, 0, 0x40, 0, 0, 0, -1, -1, 0, 0, 0x140,
         0},
        {"stick 2 shifted", 0, 0, 0, 0, 0x20, 0, 0, -1, -1, 0, 0, 0x20000, 0},
        {"player 2 key direction clears stick 2", 0x40000, 0, 0, 0, 0x20, 0, 0, -1, -1, 0, 0,
         0x40000, 0},
        {"release mask holds", 0x101, 0, 0x100, 0, 0, 0, 0, -1, -1, 0, 0, 0x1, 0x100},
        {"released bit leaves the mask", 0x1, 0, 0x100, 0, 0, 0, 0, -1, -1, 0, 0, 0x1, 0},
        {"keyboard sources", 0, 0, 0, 0, 0, 1, 1, -1, -1, 0, 0, 0xC0000000u, 0},
        {"pads in slots", 0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0xC0000000u, 0},
        {"script player 2 start", 0, 0, 0, 0, 0, 0, 0, -1, -1, 0x8000, 2, 0x80008000u, 0},
        {"script not under the mask", 0, 0, 0x100, 0, 0, 0, 0, -1, -1, 0x100, 1, 0x40000100u, 0},
    };
    for (const Case &c : cases) {
        g_input_state = c.keys;
        g_pad_buttons = c.pad;
        g_overlay_release_mask = c.release;
        g_gamepad[0].stick_dpad = c.stick1;
        g_gamepad[1].stick_dpad = c.stick2;
        g_gamepad[0].joystick_id = c.slot0;
        g_gamepad[1].joystick_id = c.slot1;
        g_config.SourceP1 = c.source1;
        g_config.SourceP2 = c.source2;
        EXPECT_EQ(host_build_pad_word(c.script, c.script_players), c.want) << c.what;
        EXPECT_EQ(g_overlay_release_mask, c.release_after) << c.what;
    }
}

TEST_F(HostCommands, PlayerButtonsPressAndRelease) {
    // Order Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R.
    const uint32_t bits[12] = {0x10,  0x20, 0x40,  0x80, 0x4,   0x8,
                               0x100, 0x1,  0x200, 0x2,  0x400, 0x800};
    for (int i = 0; i < 12; i++) {
        HandleCommand(kCmdControls + i, true);
        EXPECT_EQ(g_input_state, bits[i]) << i;
        HandleCommand(kCmdControls + i, false);
        HandleCommand(kCmdControlsP2 + i, true);
        EXPECT_EQ(g_input_state, bits[i] << 12) << i;
        HandleCommand(kCmdControlsP2 + i, false);
        EXPECT_EQ(g_input_state, 0u);
    }
    HandleCommand(kCmdTurbo, true);
    EXPECT_TRUE(g_turbo);
    HandleCommand(kCmdTurbo, false);
    EXPECT_FALSE(g_turbo);
    // Everything else acts on press only.
    HandleCommand(kCmdPause, false);
    EXPECT_FALSE(g_paused);
    HandleCommand(kCmdPause, true);
    EXPECT_TRUE(g_paused);
    HandleCommand(kCmdRewind, true);
    HandleCommand(kCmdSaveStateMenu, true);
    EXPECT_TRUE(g_rewind_hotkey);
    EXPECT_TRUE(g_savestate_menu_hotkey);
    HandleCommand(kCmdOpenLauncher, true); // no descriptor offers the launcher here
    EXPECT_FALSE(g_open_launcher_hotkey);
}

TEST_F(HostCommands, VolumeSteps) {
    struct Case {
        int volume, command, want_volume, want_mixer;
    } cases[] = {{3, kCmdVolumeDown, 0, 0},
                 {100, kCmdVolumeUp, 100, 128},
                 {50, kCmdVolumeUp, 55, 70},
                 {0, kCmdVolumeDown, 0, 0},
                 {97, kCmdVolumeUp, 100, 128}};
    for (const Case &c : cases) {
        g_config.Volume = c.volume;
        HandleCommand(c.command, true);
        EXPECT_EQ(g_config.Volume, c.want_volume) << c.volume;
        EXPECT_EQ(g_mixer_volume, c.want_mixer) << c.volume;
    }
    // Key repeats arrive as further presses and repeat the step.
    g_config.Volume = 50;
    for (int i = 0; i < 3; i++) HandleCommand(kCmdVolumeUp, true);
    EXPECT_EQ(g_config.Volume, 65);
}

// The keyboard's auto-repeat of a held key: the steps and the held
// commands go on, every other command acts once per press (a repeat gives no
// command), and the release still gives the press's command, with or
// without the modifier still held.
TEST_F(HostCommands, KeyRepeatsGoOnOnlyForStepsAndHeldCommands) {
    const uint16_t kShift = 0x0001, kCtrl = 0x0040, kAlt = 0x0100; // SDL's left modifiers
    const struct {
        const char *item, *key;
        uint16_t modifiers;
        int command;
        bool repeats;
    } cases[] = {
        {"Ctrl+r", "r", kCtrl, kCmdReset, false},
        {"Shift+F2", "F2", kShift, kCmdSave + 1, false},
        {"F1", "F1", 0, kCmdLoad, false},
        {"p", "p", 0, kCmdPauseDimmed, false},
        {"Shift+p", "p", kShift, kCmdPause, false},
        {"f", "f", 0, kCmdDisplayPerf, false},
        {"Alt+Return", "Return", kAlt, kCmdFullscreen, false},
        {"k", "k", 0, kCmdScreenshot, false},
        {"F11", "F11", 0, kCmdSaveStateMenu, false},
        {"Keypad +", "Keypad +", 0, kCmdVolumeUp, true},
        {"Keypad -", "Keypad -", 0, kCmdVolumeDown, true},
        {"Ctrl+Up", "Up", kCtrl, kCmdWindowBigger, true},
        {"Ctrl+Down", "Down", kCtrl, kCmdWindowSmaller, true},
        {"Tab", "Tab", 0, kCmdTurbo, true},
        {"x", "x", 0, kCmdControls + 6, true},
    };
    KeyMapHash_Clear();
    for (const auto &c : cases) {
        uint16_t key = 0;
        ASSERT_TRUE(ConfigEncodeKeyName(c.item, &key, nullptr)) << c.item;
        ASSERT_TRUE(KeyMapHash_Add(key, (uint16_t)c.command)) << c.item;
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        const int32_t key = host_keys_keycode_from_name(c.key);
        EXPECT_EQ(host_key_command(key, c.modifiers, true, false), c.command);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(host_key_command(key, c.modifiers, true, true), c.repeats ? c.command : 0);
        EXPECT_EQ(host_key_command(key, 0, false, false), c.command);
    }
    // A repeat without a press seen (the key went down in the launcher)
    // starts nothing either; its release is still the command's.
    const int32_t r = host_keys_keycode_from_name("r");
    EXPECT_EQ(host_key_command(r, kCtrl, true, true), 0);
    EXPECT_EQ(host_key_command(r, 0, false, false), kCmdReset);
    // A repeat carries the chord's command only while the chord is held as
    // it was pressed: Ctrl let go (or Shift added), the bare key repeats
    // nothing; Ctrl back as it was, the steps go on.
    const int32_t up = host_keys_keycode_from_name("Up");
    EXPECT_EQ(host_key_command(up, kCtrl, true, false), kCmdWindowBigger);
    EXPECT_EQ(host_key_command(up, 0, true, true), 0);
    EXPECT_EQ(host_key_command(up, kCtrl | kShift, true, true), 0);
    EXPECT_EQ(host_key_command(up, kCtrl, true, true), kCmdWindowBigger);
    EXPECT_EQ(host_key_command(up, 0, false, false), kCmdWindowBigger);
    const int32_t plus = host_keys_keycode_from_name("Keypad +");
    EXPECT_EQ(host_key_command(plus, 0, true, false), kCmdVolumeUp);
    EXPECT_EQ(host_key_command(plus, kCtrl, true, true), 0);
    EXPECT_EQ(host_key_command(plus, 0, false, false), kCmdVolumeUp);
    KeyMapHash_Clear();
}

TEST_F(HostCommands, ScreenshotThrottleAndMessages) {
    testing::internal::CaptureStdout();
    HandleCommand(kCmdScreenshot, true);
    HandleCommand(kCmdScreenshot, true); // well within 0.5 s: ignored
    HandleCommand(kCmdToggleWidescreen, true);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string shot = "Screenshots require OutputMethod = OpenGL in config.ini (shaders "
                             "share the same limitation).\n";
    size_t first = out.find(shot);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(shot, first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("Widescreen is a per-title presentation setting; see the launcher's Mods "
                       "page.\n"),
              std::string::npos);
}

// Requests less than 0.5 s after the last accepted one are dropped.
TEST_F(HostCommands, ScreenshotsHalfASecondApart) {
    testing::internal::CaptureStdout();
    HandleCommand(kCmdScreenshot, true);
    usleep(300 * 1000);
    HandleCommand(kCmdScreenshot, true);
    usleep(300 * 1000);
    HandleCommand(kCmdScreenshot, true);
    std::string out = testing::internal::GetCapturedStdout();
    size_t count = 0;
    for (size_t at = out.find("Screenshots require"); at != std::string::npos;
         at = out.find("Screenshots require", at + 1))
        count++;
    EXPECT_EQ(count, 2u) << out;
}

TEST_F(HostCommands, ToggleRenderer) {
    g_ppu_render_flags = 0x9;
    testing::internal::CaptureStdout();
    HandleCommand(kCmdToggleRenderer, true);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "New renderer = 0\n");
    EXPECT_EQ(g_ppu_render_flags, 0x8u);
    EXPECT_EQ(g_new_ppu, 0);
}

TEST_F(HostCommands, LoadAndSaveNameTheirSlots) {
    testing::internal::CaptureStdout();
    HandleCommand(kCmdLoad + 3, true);
    HandleCommand(kCmdSave + 19, true);
    HandleCommand(kCmdLoad + 3, false); // release: nothing
    std::string out = testing::internal::GetCapturedStdout();
    // No slot file: the load names the slot as the browser does (from 1)
    // and says nothing was loaded; without a machine the save has nothing to
    // write.
    EXPECT_EQ(out, "*** Slot 4 is empty: saves/save3.sav does not exist; nothing was loaded\n"
                   "*** Saving slot 19: saves/save19.sav\n"
                   "Save write error: saves/save19.sav\n");
}

// A slot the writer refuses (here a folder under its name) is named once in
// the writer's line, and no save is announced before it.
TEST_F(HostCommands, ARefusedSaveSaysOnlyTheNotSavedLine) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    ASSERT_EQ(mkdir("saves", 0755), 0);
    ASSERT_EQ(mkdir("saves/save1.sav", 0755), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    HandleCommand(kCmdSave + 1, true); // Shift+F2
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "Not saved: saves/save1.sav could not be written (Is a directory); the file is "
                   "left as it is\n");
}

} // namespace
