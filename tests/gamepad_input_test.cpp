// Gamepad input: the stick's eight sectors and dead zone, trigger hysteresis
// through the axis handler, commands remembered from the press, pad
// gestures (parse, fallback, off, latch), and the SDL side's hot-plug path
// with SDL's virtual joystick, which SDL maps as a game controller.
#include "host/config.h"
#include "host/gamepad_input.h"
#include "host/host_commands.h"
#include "host/sdl_gamepad.h"
#include "support/virtual_pad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const int kA = kCmdControls + 6, kB = kCmdControls + 7;

class GamepadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        gamepad_slots_clear();
        host_commands_reset();
        GamepadMap_Clear();
        g_config.GamepadDeadzone = 3277;
        g_gamepad[0].joystick_id = 7;
    }
    void TearDown() override {
        GamepadMap_Clear();
        gamepad_slots_clear();
        host_commands_reset();
    }
};

TEST_F(GamepadInput, StickSectorsAndDeadZone) {
    struct Case {
        int x, y, deadzone;
        uint8_t want;
    } cases[] = {
        {0, -20000, 3277, 0x10},
        {14000, -14000, 3277, 0x90},
        {20000, 0, 3277, 0x80},
        {20000, 20000, 3277, 0xA0},
        {0, 20000, 3277, 0x20},
        {-14000, 14000, 3277, 0x60},
        {-20000, 0, 3277, 0x40},
        {-14000, -14000, 3277, 0x50},
        {3000, 1000, 3277, 0},
        {0, -3276, 3277, 0},
        {0, -3277, 3277, 0x10},
        {20000, -7000, 3277, 0x80},
        {20000, -9000, 3277, 0x90},
        {-32768, 32767, 3277, 0x60},
        {32767, -100, 3277, 0x80},
        {0, 0, 3277, 0},
        // With no dead zone the centre is still no direction; any offset is one.
        {0, 0, 0, 0},
        {1, 0, 0, 0x80},
        {0, -1, 0, 0x10},
        {-1, 0, 0, 0x40},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gamepad_stick_dpad(c.x, c.y, c.deadzone), c.want)
            << c.x << "," << c.y << " dead zone " << c.deadzone;
    // Through the axis handler: both axes are kept and the directions follow.
    HandleGamepadAxisInput(0, 0, 20000);
    HandleGamepadAxisInput(0, 1, 20000);
    EXPECT_EQ(g_gamepad[0].stick_dpad, 0xA0);
    HandleGamepadAxisInput(0, 0, 0);
    HandleGamepadAxisInput(0, 1, 1000);
    EXPECT_EQ(g_gamepad[0].stick_dpad, 0);
    // A stick let go with no dead zone returns to no direction.
    g_config.GamepadDeadzone = 0;
    HandleGamepadAxisInput(0, 1, 0);
    HandleGamepadAxisInput(0, 0, 20000);
    EXPECT_EQ(g_gamepad[0].stick_dpad, 0x80);
    HandleGamepadAxisInput(0, 0, 0);
    EXPECT_EQ(g_gamepad[0].stick_dpad, 0);
}

TEST_F(GamepadInput, TriggerHysteresis) {
    GamepadMap_Add(kGamepadRightTrigger, 0, (uint16_t)kA);
    struct Step {
        int value;
        bool held;
    } steps[] = {{8000, false}, {14000, false}, {16000, true},  {14000, true},
                 {12000, true}, {11999, false}, {15999, false}, {32767, true}};
    for (const Step &step : steps) {
        HandleGamepadAxisInput(0, 5, step.value);
        EXPECT_EQ((g_pad_buttons & 0x100) != 0, step.held) << step.value;
        EXPECT_EQ((g_gamepad[0].held_buttons >> kGamepadRightTrigger & 1) != 0, step.held);
    }
}

TEST_F(GamepadInput, ReleaseUsesTheCommandOfThePress) {
    GamepadMap_Add(0, 0, (uint16_t)kA);
    GamepadMap_Add(1, 0, (uint16_t)kCmdTurbo);
    HandleGamepadInput(0, 0, true);
    HandleGamepadInput(0, 1, true);
    EXPECT_EQ(g_pad_buttons, 0x100u);
    EXPECT_TRUE(g_turbo);
    GamepadMap_Clear();
    GamepadMap_Add(0, 0, (uint16_t)kB);
    HandleGamepadInput(0, 0, false);
    HandleGamepadInput(0, 1, false);
    EXPECT_EQ(g_pad_buttons, 0u);
    EXPECT_FALSE(g_turbo);
    // A repeated release changes nothing; player 2's slot sets player 2's bit.
    HandleGamepadInput(0, 0, false);
    g_gamepad[1].player = 1;
    GamepadMap_Add(0 + kGamepadButtonsPerPlayer, 0, (uint16_t)(kCmdControlsP2 + 6));
    HandleGamepadInput(1, 0, true);
    EXPECT_EQ(g_pad_buttons, 0x100000u);
}

TEST_F(GamepadInput, HostCommandsWaitWhileAnOverlayRuns) {
    GamepadMap_Add(2, 0, (uint16_t)kCmdTurbo);
    g_overlay_modal = true;
    HandleGamepadInput(0, 2, true);
    EXPECT_FALSE(g_turbo);
}

TEST_F(GamepadInput, GestureParsing) {
    struct Case {
        const char *text;
        int count;
        uint16_t buttons;
        uint32_t raw;
    } cases[] = {
        {"select+r3", 2, 0x4, 0x100}, {"back + l3", 2, 0x4, 0x80}, {"  a junk+b", 2, 0x101, 0},
        {"start", 1, 0x8, 0},         {"l+r+x+y", 4, 0xE02, 0},    {"select+zz", -1, 0x4, 0},
        {"select+back", 1, 0x4, 0},   {"r3+r3", 1, 0, 0x100},
    };
    for (const Case &c : cases) {
        PadGesture gesture = {};
        uint32_t raw = 0;
        EXPECT_EQ(PadGestureParse(c.text, &gesture, &raw, "Rewind", "RewindGesture"), c.count)
            << c.text;
        EXPECT_EQ(gesture.buttons, c.buttons) << c.text;
        EXPECT_EQ(raw, c.raw) << c.text;
    }
}

// A gesture that names one button twice is one button: refused, and that
// button alone never fires the fallback used in its place.
TEST_F(GamepadInput, GestureNamingOneButtonTwiceIsRefused) {
    struct Case {
        const char *text, *lower;
        uint16_t alone;
    } cases[] = {
        {"Select+Back", "select+back", 0x4},
        {"R+R", "r+r", 0x800},
        {"Select+Select", "select+select", 0x4},
    };
    for (const Case &c : cases) {
        PadGesture gesture;
        testing::internal::CaptureStderr();
        PadGestureConfigure(&gesture, c.text, "Select+R3", "Rewind", "RewindGesture");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("[Rewind] \"") + c.lower +
                           "\" is not a usable gesture; using Select+R3"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(gesture.configured) << c.text;
        EXPECT_EQ(gesture.buttons, 0x4) << c.text;
        EXPECT_EQ(gesture.raw_buttons, 0x100u) << c.text;
        g_gamepad[0].held_buttons = 0;
        EXPECT_FALSE(PadGestureFired(&gesture, c.alone)) << c.text;
        EXPECT_FALSE(PadGestureFired(&gesture, 0x4)) << c.text;
    }
}

TEST_F(GamepadInput, GestureFallbackOffAndLatch) {
    PadGesture gesture;
    testing::internal::CaptureStderr();
    PadGestureConfigure(&gesture, "Select", "Select+R3", "Rewind", "RewindGesture");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Rewind] \"select\" is not a usable gesture; using Select+R3"),
              std::string::npos)
        << err;
    EXPECT_TRUE(gesture.configured);
    EXPECT_EQ(gesture.buttons, 0x4);
    EXPECT_EQ(gesture.raw_buttons, 0x100u);

    // Complete only with R3 held on slot 0; fires once until released.
    EXPECT_FALSE(PadGestureFired(&gesture, 0x4));
    g_gamepad[0].held_buttons = 0x100;
    EXPECT_TRUE(PadGestureFired(&gesture, 0x4));
    EXPECT_FALSE(PadGestureFired(&gesture, 0x4));
    EXPECT_FALSE(PadGestureFired(&gesture, 0));
    EXPECT_TRUE(PadGestureFired(&gesture, 0x4));

    testing::internal::CaptureStderr();
    PadGestureConfigure(&gesture, "NONE", "Select+R3", "Rewind", "RewindGesture");
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Rewind] pad gesture disabled ([Controller] RewindGesture = none)"),
              std::string::npos);
    EXPECT_FALSE(gesture.configured);
    EXPECT_FALSE(PadGestureFired(&gesture, 0xFFFF));

    PadGestureConfigure(&gesture, "", "Select+L3", "Launcher", "LauncherGesture");
    EXPECT_TRUE(gesture.configured);
    EXPECT_EQ(gesture.raw_buttons, 0x80u);
}

// SDL's virtual joystick: plugged in, it is opened into slot 0 as a game
// controller; its buttons and trigger reach the gamepad word; pulled out, the
// slot empties and what it held is released.
class VirtualPad : public GamepadInput {
  protected:
    void SetUp() override {
        GamepadInput::SetUp();
        gamepad_slots_clear();
        g_config.EnableGamepad1 = g_config.EnableGamepad2 = true;
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        CloseAllGamepads();
        SDL_Quit();
        GamepadInput::TearDown();
    }
    // Feeds every pending SDL event to the device handler.
    static void pump(void) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) HandleDeviceEvent(&event);
    }
};

TEST_F(VirtualPad, HotPlugButtonsTriggerAndRemoval) {
    GamepadMap_Add(0, 0, (uint16_t)kB);                   // South
    GamepadMap_Add(kGamepadLeftTrigger, 0, (uint16_t)kA); // left trigger
    testing::internal::CaptureStdout();
    int index = virtual_pad_attach("test pad");
    ASSERT_GE(index, 0) << SDL_GetError();
    pump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Found controller 'test pad' assigning to player 1"), std::string::npos)
        << out;
    ASSERT_NE(g_gamepad[0].joystick_id, -1);
    EXPECT_FALSE(g_gamepad[0].is_raw_joystick);
    EXPECT_EQ(g_gamepad[1].joystick_id, -1);

    SDL_Joystick *joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickUpdate();
    pump();
    EXPECT_EQ(g_pad_buttons, 0x1u);
    g_config.SourceP1 = g_config.SourceP2 = 0;
    EXPECT_EQ(host_build_pad_word(0, 0), 0x40000001u); // B, and player 1 driven by a pad
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickUpdate();
    pump();
    EXPECT_EQ(g_pad_buttons, 0u);

    // The trigger's raw axis runs -32768..32767; the controller rescales it
    // to 0..32767, so raw 0 is about 16384 (pressed), raw -4000 about
    // 14384 (kept), raw -9000 about 11884 (released).
    struct Step {
        int16_t raw;
        bool held;
    } steps[] = {{0, true}, {-4000, true}, {-9000, false}, {-4000, false}, {32767, true}};
    for (const Step &step : steps) {
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, step.raw);
        SDL_JoystickUpdate();
        pump();
        EXPECT_EQ((g_pad_buttons & 0x100) != 0, step.held) << step.raw;
    }

    SDL_JoystickClose(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    pump();
    EXPECT_EQ(g_gamepad[0].joystick_id, -1);
    EXPECT_EQ(g_pad_buttons, 0u); // the trigger held at removal is released
}

} // namespace
