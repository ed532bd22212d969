// The launcher's gamepads with SDL's virtual joystick (a game controller,
// no display needed): opened and logged once, the button mask, the at-rest
// bound on the axes, a pad pulled out closed and logged again when it
// returns, and the list capped at its capacity.
#include "launcher/launcher_platform.h"
#include "support/virtual_pad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LauncherGamepad : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
    void TearDown() override {
        launcher_input_shutdown();
        for (SDL_Joystick *joystick : joysticks)
            if (joystick) SDL_JoystickClose(joystick);
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        SDL_Quit();
    }
    // Attaches a virtual pad; answers its device index.
    int attach(const char *name) {
        const int index = virtual_pad_attach(name);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }
    // Polls with standard error captured.
    int poll(LauncherGamepadInfo *pads, int capacity, std::string *log) {
        testing::internal::CaptureStderr();
        const int count = launcher_input_poll(pads, capacity, 0);
        *log = testing::internal::GetCapturedStderr();
        return count;
    }
    std::vector<SDL_Joystick *> joysticks;
};

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(LauncherGamepad, OpensLogsReadsAndClosesAsSdlReports) {
    LauncherGamepadInfo pads[8];
    std::string log;
    EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
    EXPECT_EQ(launcher_input_poll(pads, 0, 0), 0);
    EXPECT_EQ(poll(pads, 8, &log), 0);

    const int index = attach("test pad");
    ASSERT_EQ(poll(pads, 8, &log), 1);
    const uint32_t id = pads[0].instance_id;
    EXPECT_STREQ(pads[0].name, "test pad");
    EXPECT_GT(strlen(pads[0].guid), 0u);
    EXPECT_EQ(pads[0].has_gyro, 0);
    EXPECT_EQ(count_of(log, "[launcher] gamepad opened: id=" + std::to_string(id) +
                                " name=\"test pad\" guid=" + pads[0].guid + " mapping=\""),
              1u)
        << log;
    ASSERT_EQ(poll(pads, 8, &log), 1);
    EXPECT_EQ(log, ""); // logged once

    SDL_Joystick *joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    joysticks.push_back(joystick);
    // The virtual triggers rest at the bottom of their raw range.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickUpdate();
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    SDL_JoystickUpdate();
    EXPECT_EQ(launcher_input_gamepad_button_mask(id),
              (1u << SDL_CONTROLLER_BUTTON_A) | (1u << SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);

    struct Case {
        SDL_GameControllerAxis axis;
        int16_t value;
        int at_rest;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 7999, 1},  {SDL_CONTROLLER_AXIS_LEFTX, -7999, 1},
        {SDL_CONTROLLER_AXIS_LEFTX, 8000, 0},  {SDL_CONTROLLER_AXIS_LEFTY, -8000, 0},
        {SDL_CONTROLLER_AXIS_RIGHTY, 8000, 0}, {SDL_CONTROLLER_AXIS_RIGHTX, -7999, 1},
    };
    for (const Case &c : cases) {
        SDL_JoystickSetVirtualAxis(joystick, c.axis, c.value);
        SDL_JoystickUpdate();
        EXPECT_EQ(launcher_input_gamepad_at_rest(id), c.at_rest) << c.axis << " " << c.value;
        SDL_JoystickSetVirtualAxis(joystick, c.axis, 0);
    }
    // A trigger pressed halfway is not at rest.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    SDL_JoystickUpdate();
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);

    // Pulled out: the next poll closes it; the pad then reads as not open.
    SDL_JoystickClose(joystick);
    joysticks.clear();
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    EXPECT_EQ(poll(pads, 8, &log), 0);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
    // Plugged back in: opened and logged again.
    attach("test pad");
    ASSERT_EQ(poll(pads, 8, &log), 1);
    EXPECT_EQ(count_of(log, "[launcher] gamepad opened: "), 1u) << log;
}

TEST_F(LauncherGamepad, NinePadsListEightAndCapacityLimitsTheList) {
    for (int i = 0; i < 9; ++i) attach(("pad " + std::to_string(i)).c_str());
    LauncherGamepadInfo pads[9];
    std::string log;
    EXPECT_EQ(poll(pads, 9, &log), 8); // capped at 8
    EXPECT_EQ(count_of(log, "[launcher] gamepad opened: "), 8u) << log;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pads[i].name, "pad " + std::to_string(i));
    // A smaller capacity lists the first pads and closes the others: opening
    // them again logs them again.
    EXPECT_EQ(poll(pads, 2, &log), 2);
    EXPECT_EQ(log, "");
    LauncherGamepadInfo again[8];
    EXPECT_EQ(poll(again, 8, &log), 8);
    EXPECT_EQ(count_of(log, "[launcher] gamepad opened: "), 6u) << log;
}

} // namespace

// The names are the tokens binding files store, so they must not drift.
TEST(LauncherPlatformNames, GamepadAndKeyNamesAreTheFileTokens) {
    struct Case {
        int number;
        const char *button;
        const char *axis;
    } cases[] = {{0, "a", "leftx"},
                 {1, "b", "lefty"},
                 {4, "back", "lefttrigger"},
                 {5, "guide", "righttrigger"},
                 {9, "leftshoulder", ""},
                 {11, "dpup", ""},
                 {14, "dpright", ""},
                 {15, "", ""},
                 {-1, "", ""}};
    for (const Case &c : cases) {
        EXPECT_STREQ(launcher_platform_gamepad_button_name(c.number), c.button) << c.number;
        EXPECT_STREQ(launcher_platform_gamepad_axis_name(c.number), c.axis) << c.number;
    }
    EXPECT_STREQ(launcher_platform_key_name(SDLK_RETURN), "Return");
    EXPECT_STREQ(launcher_platform_key_name(SDLK_F8), "F8");
    EXPECT_STREQ(launcher_platform_key_name('r'), "R");
    EXPECT_STREQ(launcher_platform_key_name(0), "");
}
