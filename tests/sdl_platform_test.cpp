// The host's SDL layer on SDL's dummy video driver: key presses that are
// keys held across a change of the keyboard focus, told from new presses by
// the order of SDL's events alone (the events SDL makes as a window loses
// and gets back the focus, pushed here in the order SDL makes them).
#include "host/host_keys.h"
#include "host/sdl_platform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

class SdlFocus : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(host_sdl_init()) << host_sdl_error();
    }
    void TearDown() override { host_sdl_quit(); }

    static void push_key(const char *name, bool down) {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = (SDL_Scancode)host_keys_scancode_from_name(name);
        event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
        SDL_PushEvent(&event);
    }
    static void push_focus(bool gained) {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
    }
    // The key downs polled now, each "name" or "name held".
    static std::vector<std::string> poll_presses() {
        std::vector<std::string> presses;
        HostEvent event;
        while (host_sdl_poll_event(&event)) {
            if (event.type != kHostEventKeyDown) continue;
            std::string name = host_keys_scancode_name(event.scancode);
            presses.push_back(event.held ? name + " held" : name);
        }
        return presses;
    }
};

using Presses = std::vector<std::string>;

// Ctrl+R held while another window had the focus: SDL let go of both with
// the focus, found Ctrl held as the focus came back and sends R with the
// keyboard's next auto-repeat. Both are the keys held on; pressed again
// after their release they are new presses.
TEST_F(SdlFocus, KeysStillDownWhenTheFocusComesBackAreNoNewPresses) {
    push_key("Left Ctrl", true);
    push_key("R", true);
    EXPECT_EQ(poll_presses(), (Presses{"Left Ctrl", "R"}));
    push_key("R", false);
    push_key("Left Ctrl", false);
    push_focus(false);
    push_focus(true);
    push_key("Left Ctrl", true); // found held at once
    EXPECT_EQ(poll_presses(), (Presses{"Left Ctrl held"}));
    push_key("R", true); // the auto-repeat
    push_key("R", false);
    push_key("R", true);
    EXPECT_EQ(poll_presses(), (Presses{"R held", "R"}));
}

// What the order of events shows was let go while the focus was away: a
// modifier SDL did not find held when the focus came back, every key once
// another key was pressed first, and any key but the last one pressed
// (the keyboard repeats no other).
TEST_F(SdlFocus, KeysLetGoWhileTheFocusWasAwayArePressedAnew) {
    push_key("Left Ctrl", true);
    push_key("L", true);
    push_key("L", false);
    push_key("Left Ctrl", false);
    push_focus(false);
    push_focus(true);
    EXPECT_EQ(poll_presses(), (Presses{"Left Ctrl", "L"}));
    push_key("Left Ctrl", true); // not found held: let go meanwhile
    push_key("L", true);         // after another key
    EXPECT_EQ(poll_presses(), (Presses{"Left Ctrl", "L"}));

    push_key("A", true);
    push_key("B", true);
    push_key("A", false);
    push_key("B", false);
    push_focus(false);
    push_focus(true);
    EXPECT_EQ(poll_presses(), (Presses{"A", "B"}));
    push_key("B", true); // the last key pressed: its auto-repeat
    push_key("A", true); // no other key repeats
    EXPECT_EQ(poll_presses(), (Presses{"B held", "A"}));
}

} // namespace
