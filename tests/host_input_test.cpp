// The player's input: key events as a keyboard sends them (press, the
// auto-repeat's presses, release) with SDL's keyboard state beside them, and
// the keyboard word read from keybinds.ini. The keys of a chord that carried
// out a command stay out of the pad until each comes up; keys held over from
// an overlay's opening or from before the focus came back are nothing until
// let go; the key map's player buttons are not the pad; a tap shorter than a
// frame is one frame's press.
#include "host/config.h"
#include "host/gamepad_input.h"
#include "host/host_commands.h"
#include "host/host_input.h"
#include "host/host_keys.h"
#include "host/keybinds.h"
#include "host/sdl_platform.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

const uint16_t kShift = 0x0001, kRightShift = 0x0002, kCtrl = 0x0040, kAlt = 0x0100;
const uint32_t kSelect = 0x4, kStart = 0x8, kUp = 0x10, kDown = 0x20, kX = 0x200;

// A keyboard: the keys it holds (SDL's keyboard state) and the events it
// sends the player's input.
struct Keyboard {
    uint8_t keys[kHostKeyScancodes] = {};
    bool carry_out = true;

    static int32_t scancode(const char *name) { return host_keys_scancode_from_name(name); }
    bool send(const char *name, bool down, uint16_t modifiers, bool repeat = false,
              bool held = false) {
        const int32_t code = scancode(name);
        keys[code] = down ? 1 : 0;
        HostEvent event = {};
        event.type = down ? kHostEventKeyDown : kHostEventKeyUp;
        event.keycode = host_keys_keycode_of_scancode(code);
        if (!event.keycode) event.keycode = host_keys_keycode_from_name(name);
        event.scancode = code;
        event.modifiers = modifiers;
        event.repeat = repeat;
        event.held = held;
        return host_input_key(event, keys, carry_out);
    }
    bool press(const char *name, uint16_t modifiers = 0) { return send(name, true, modifiers); }
    bool repeat(const char *name, uint16_t modifiers = 0) {
        return send(name, true, modifiers, true);
    }
    bool release(const char *name, uint16_t modifiers = 0) { return send(name, false, modifiers); }
    uint32_t read() { return host_input_read(keys) & 0xFFFu; }
};

class HostInput : public ::testing::Test {
  protected:
    void SetUp() override {
        host_commands_reset();
        host_input_reset();
        gamepad_slots_clear();
        keybinds_reset_player(1);
        g_config.SourceP1 = 1;
        g_config.SourceP2 = 0;
        KeyMapHash_Clear();
    }
    void TearDown() override {
        host_commands_reset();
        host_input_reset();
        KeyMapHash_Clear();
    }
    static void bind(const char *item, int command) {
        uint16_t key = 0;
        ASSERT_TRUE(ConfigEncodeKeyName(item, &key, nullptr)) << item;
        ASSERT_TRUE(KeyMapHash_Add(key, (uint16_t)command)) << item;
    }
};

// Player 1 on the default keys: Select on Right Shift, Start on Return, Up
// on Up. The chord's modifier plays for the moment before the chord is
// complete; once the command is carried out, the key and the modifier are out
// of the pad, each until it comes up, whatever the order of the releases and
// however long the auto-repeat goes on.
TEST_F(HostInput, EveryKeyOfAChordThatCarriedOutACommandStaysOutOfThePadUntilReleased) {
    bind("Shift+F1", kCmdPause);
    bind("Alt+Return", kCmdPause);
    bind("Ctrl+Up", kCmdPause);
    const struct {
        const char *modifier, *key;
        uint16_t modifiers;
        uint32_t modifier_button, key_button;
        bool modifier_first_up;
    } cases[] = {
        {"Right Shift", "F1", kRightShift, kSelect, 0, false},
        {"Right Shift", "F1", kRightShift, kSelect, 0, true},
        {"Left Alt", "Return", kAlt, 0, kStart, false},
        {"Left Alt", "Return", kAlt, 0, kStart, true},
        {"Left Ctrl", "Up", kCtrl, 0, kUp, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.modifier) + "+" + c.key +
                     (c.modifier_first_up ? " (modifier up first)" : ""));
        Keyboard keyboard;
        const bool paused = g_paused;
        keyboard.press(c.modifier, c.modifiers);
        EXPECT_EQ(keyboard.read(), c.modifier_button) << "the modifier alone plays";
        keyboard.press(c.key, c.modifiers);
        EXPECT_EQ(keyboard.read(), 0u);
        for (int i = 0; i < 3; i++) {
            keyboard.repeat(c.key, c.modifiers);
            EXPECT_EQ(keyboard.read(), 0u);
        }
        EXPECT_NE(g_paused, paused) << "the chord carried out its command";
        const char *first = c.modifier_first_up ? c.modifier : c.key;
        const char *second = c.modifier_first_up ? c.key : c.modifier;
        keyboard.release(first);
        EXPECT_EQ(keyboard.read(), 0u) << second << " still held is still out";
        keyboard.release(second);
        EXPECT_EQ(keyboard.read(), 0u);
        keyboard.press(c.modifier);
        keyboard.press(c.key);
        EXPECT_EQ(keyboard.read(), c.modifier_button | c.key_button) << "pressed again alone";
        keyboard.release(c.key);
        keyboard.release(c.modifier);
    }
}

// A key down when the window got the focus back (SDL's press of a key held
// across the change), and every key held when an overlay opened: no button,
// no command, no overlay key, repeats and all, until it is let go; the next
// press acts. Gamepad buttons held then wait for their release too.
TEST_F(HostInput, AKeyHeldOverActsOnlyOnceLetGoAndPressedAgain) {
    bind("Ctrl+r", kCmdPause);
    Keyboard keyboard;
    keyboard.send("Left Ctrl", true, kCtrl, false, true);
    EXPECT_FALSE(keyboard.send("r", true, kCtrl, false, true)) << "taken for a new press";
    EXPECT_FALSE(keyboard.repeat("r", kCtrl));
    EXPECT_FALSE(g_paused) << "the held Ctrl+R carried out its command again";
    keyboard.release("r", kCtrl);
    EXPECT_TRUE(keyboard.press("r", kCtrl)) << "pressed again: a new press";
    EXPECT_TRUE(g_paused);
    keyboard.release("r", kCtrl);
    keyboard.release("Left Ctrl");

    keyboard.press("Return");
    keyboard.press("Down");
    g_pad_buttons = kX;
    host_input_hold_all(keyboard.keys);
    EXPECT_EQ(keyboard.read(), 0u);
    EXPECT_EQ(host_input_pad(), 0u);
    EXPECT_FALSE(keyboard.repeat("Down"));
    EXPECT_EQ(host_input_pad(), 0u);
    EXPECT_FALSE(keyboard.release("Down")) << "the release of a held-over key is no overlay key";
    EXPECT_TRUE(keyboard.press("Down"));
    keyboard.read();
    EXPECT_EQ(host_input_pad(), kDown) << "Return and the pad's X still held wait";
    g_pad_buttons = 0;
    keyboard.release("Return");
    keyboard.read();
    EXPECT_EQ(host_input_pad(), kDown);
    g_pad_buttons = kX;
    keyboard.press("Return");
    keyboard.read();
    EXPECT_EQ(host_input_pad(), kDown | kStart | kX) << "pressed again";

    // A key whose release went to another window (the in-game launcher's)
    // is held out no longer once the keyboard shows it up.
    host_input_hold_all(keyboard.keys);
    keyboard.keys[Keyboard::scancode("Return")] = 0;
    keyboard.keys[Keyboard::scancode("Down")] = 0;
    host_input_hold_all(keyboard.keys);
    keyboard.press("Return");
    EXPECT_EQ(keyboard.read(), kStart);
    g_pad_buttons = 0;
}

// The buttons are keybinds.ini's, also where the key map still names other
// keys for them (config.ini's Controls): with Down on S, S is Down, not the
// key map's X; a tap within one frame is a press for that frame; without the
// keyboard as player 1's source the keys are no pad.
TEST_F(HostInput, TheButtonsAreThePlayersKeyboardMapsAndATapCounts) {
    bind("s", kCmdControls + 8);                        // X, as config.ini's default Controls
    keybinds_set_button(1, 9, Keyboard::scancode("S")); // down
    keybinds_set_button(1, 2, Keyboard::scancode("I")); // x
    Keyboard keyboard;
    keyboard.press("S");
    EXPECT_EQ(keyboard.read(), kDown);
    keyboard.release("S");
    keyboard.press("I");
    keyboard.release("I");
    EXPECT_EQ(keyboard.read(), kX) << "a tap within the frame";
    EXPECT_EQ(keyboard.read(), 0u);
    g_config.SourceP1 = 2;
    keyboard.press("I");
    EXPECT_EQ(keyboard.read(), 0u);
    keyboard.release("I");
    // The overlays carry out no command, yet a release ends Turbo.
    bind("Tab", kCmdTurbo);
    g_config.SourceP1 = 1;
    keyboard.press("Tab");
    EXPECT_TRUE(g_turbo);
    keyboard.carry_out = false;
    keyboard.release("Tab");
    EXPECT_FALSE(g_turbo);
    keyboard.press("Tab");
    EXPECT_FALSE(g_turbo) << "an overlay carried out a command";
    keyboard.release("Tab");
}

} // namespace
