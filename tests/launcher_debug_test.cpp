// The launcher's automation script without a window: splitting, stepping
// frame by frame (waits, pending commands before the model exists, quit and
// the end of the script), the model commands, unknown names, and the text
// and key events it pushes into SDL's queue.
#include "launcher/launcher_debug.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdlib.h>
#include <string>

namespace {

// Each test gets a zeroed platform and a fresh model; the debug state is read from DIZ_SCRIPT, so
// tests load scripts through this fixture.
class LauncherDebug : public ::testing::Test {
  protected:
    // Unsetting the variable before the re-init leaves the debug state with no commands, so no
    // script outlives its test.
    void TearDown() override {
        unsetenv("DIZ_SCRIPT");
        launcher_debug_init();
    }
    // The overwrite flag of 1 replaces an earlier test's script, and the init reads the new one at
    // once.
    void load(const std::string &script) {
        setenv("DIZ_SCRIPT", script.c_str(), 1);
        launcher_debug_init();
    }
    LauncherPlatform platform = {};
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
};

TEST_F(LauncherDebug, SplittingCountsCommands) {
    std::string many;
    for (int i = 0; i < 65; ++i) many += "wait:0;";
    // Empty and blank segments are dropped, at most 64 commands are kept, and a 3000-byte segment
    // is dropped alone: the two quits around it still count.
    struct Case {
        std::string script;
        int count;
    } cases[] = {
        {"  ;view:settings;;;quit", 2},
        {";;;", 0},
        {"   ", 0},
        {"", 0},
        {"  wait:1 ;\tquit", 2},
        {many, 64},
        {"quit;" + std::string(3000, 'x') + ";quit", 2},
    };
    for (const Case &c : cases) {
        load(c.script);
        EXPECT_EQ(launcher_debug_command_count(), c.count) << c.script.substr(0, 40);
        // Active is 1 exactly when at least one command survived the split.
        EXPECT_EQ(launcher_debug_active(), c.count > 0 ? 1 : 0);
    }
    // The 65th command of a script never runs: the 64 waits end the script.
    load(many + "view:credits");
    // Each wait:0 takes one step, so steps 1 to 64 run the waits. Step 65 finds the script ended
    // and answers 1 like quit, with the view still the dashboard and exit action 2.
    for (int frame = 1; frame <= 64; ++frame)
        EXPECT_EQ(launcher_debug_step(&platform, model.get()), 0);
    EXPECT_EQ(launcher_debug_step(&platform, model.get()), 1);
    EXPECT_EQ(model->view, kLauncherViewDashboard);
    EXPECT_EQ(model->exit_action, 2);
}

TEST_F(LauncherDebug, WaitShotQuitRunOnFramesOneThirtyTwoAndThirtyThree) {
    load("wait:30;shot:a.png;quit");
    for (int frame = 1; frame <= 33; ++frame) {
        // The rise in the next-command index over one step is how many commands that step ran.
        const int before = launcher_debug_next_command();
        const int quit = launcher_debug_step(&platform, model.get());
        const int ran = launcher_debug_next_command() - before;
        // Frame 1 starts wait:30, frames 2 to 31 are its 30 waiting frames, frame 32 takes the
        // shot and frame 33 quits.
        const bool runs = frame == 1 || frame == 32 || frame == 33;
        EXPECT_EQ(ran, runs ? 1 : 0) << "frame " << frame;
        EXPECT_EQ(quit, frame == 33 ? 1 : 0) << "frame " << frame;
    }
    EXPECT_EQ(model->exit_action, 2);
    // Once the model has an exit action nothing more runs.
    EXPECT_EQ(launcher_debug_step(&platform, model.get()), 0);
}

// player:12 ends at 7 and player:-1 at 0. view:netplay clears netplay_ready. An unknown view name
// changes neither the view nor the exit action. The script's end then answers 1.
TEST_F(LauncherDebug, ModelCommandsWaitForTheModelAndSetIt) {
    load("view:controller;player:12;player:-1;capbtn:5;caphk:3;view:netplay;view:nowhere");
    // Before the model exists the view command stays pending.
    EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
    EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
    EXPECT_EQ(launcher_debug_next_command(), 0);
    launcher_debug_step(&platform, model.get());
    EXPECT_EQ(model->view, kLauncherViewController);
    launcher_debug_step(&platform, model.get());
    EXPECT_EQ(model->current_player, 7);
    launcher_debug_step(&platform, model.get());
    EXPECT_EQ(model->current_player, 0);
    launcher_debug_step(&platform, model.get());
    EXPECT_EQ(model->capture_active, 1);
    EXPECT_EQ(model->capture_index, 5);
    launcher_debug_step(&platform, model.get());
    EXPECT_EQ(model->hk_capture_active, 1);
    EXPECT_EQ(model->hk_capture_index, 3);
    model->netplay_ready = 1;
    launcher_debug_step(&platform, model.get());
    EXPECT_EQ(model->view, kLauncherViewNetplay);
    EXPECT_EQ(model->netplay_ready, 0);
    launcher_debug_step(&platform, model.get());
    EXPECT_EQ(model->view, kLauncherViewNetplay);
    EXPECT_EQ(model->exit_action, 0);
    EXPECT_EQ(launcher_debug_step(&platform, model.get()), 1);
    EXPECT_EQ(model->exit_action, 2);
}

// Call 1 runs size (index 1), call 2 starts wait:1, call 3 is its frame, and call 4 quits. Call 5
// still answers 1, so view:credits never runs.
TEST_F(LauncherDebug, WindowCommandsRunBeforeTheModelAndQuitEndsIt) {
    load("size:800x600;wait:1;quit;view:credits");
    EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
    EXPECT_EQ(launcher_debug_next_command(), 1);
    EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
    EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
    EXPECT_EQ(launcher_debug_step_pending(&platform), 1);
    EXPECT_EQ(launcher_debug_step_pending(&platform), 1);
}

TEST_F(LauncherDebug, UnknownNamesPrintAndTheScriptGoesOn) {
    // Key and text commands push into SDL's queue, which needs the events subsystem.
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    load("key:nosuchkey;bogus:1;key:escape");
    testing::internal::CaptureStdout();
    launcher_debug_step(&platform, model.get());
    launcher_debug_step(&platform, model.get());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[dbg] unknown key: nosuchkey\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[dbg] unknown command: bogus:1\n"), std::string::npos) << out;
    SDL_Event events[4];
    // Neither unknown name queued a key event, and each took one step of its own.
    EXPECT_EQ(SDL_PeepEvents(events, 4, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP), 0);
    // The press now, its release on the next step (one frame later).
    launcher_debug_step(&platform, model.get());
    ASSERT_EQ(SDL_PeepEvents(events, 4, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP), 1);
    EXPECT_EQ(events[0].type, SDL_KEYDOWN);
    launcher_debug_step(&platform, model.get());
    ASSERT_EQ(SDL_PeepEvents(events + 1, 3, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP), 1);
    EXPECT_EQ(events[1].type, SDL_KEYUP);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].key.keysym.sym, SDLK_ESCAPE);
        EXPECT_EQ(events[i].key.keysym.scancode, SDL_SCANCODE_ESCAPE);
    }
    SDL_Quit();
}

TEST_F(LauncherDebug, TheSameKeyTwiceIsTwoPressesWithAReleaseBetween) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Step by step this script gives a press, a release, a press, then a release.
    load("key:a;key:a");
    // Each step is one frame; a frame that releases a key presses none, or
    // ImGui would see the key held down through both presses.
    const Uint32 expected[] = {SDL_KEYDOWN, SDL_KEYUP, SDL_KEYDOWN, SDL_KEYUP};
    for (Uint32 type : expected) {
        launcher_debug_step(&platform, model.get());
        SDL_Event events[4];
        // Exactly one key event per step: a press and its release never share a frame.
        ASSERT_EQ(SDL_PeepEvents(events, 4, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP), 1);
        EXPECT_EQ(events[0].type, type);
    }
    SDL_Quit();
}

TEST_F(LauncherDebug, LongTextArrivesInWholeCharactersOfAtMostThirtyOneBytes) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // 100 bytes with a 3-byte character across byte 31 (bytes 30..32).
    const std::string text = std::string(30, 'a') + "\xE2\x82\xAC" + std::string(67, 'b');
    ASSERT_EQ(text.size(), 100u);
    load("text:" + text);
    launcher_debug_step(&platform, model.get());
    SDL_Event events[16];
    const int count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    // At most 31 bytes each, 100 bytes need at least 4 events, since 3 x 31 = 93.
    ASSERT_GE(count, 4);
    std::string joined;
    for (int i = 0; i < count; ++i) {
        const std::string part = events[i].text.text;
        EXPECT_LE(part.size(), 31u);
        EXPECT_FALSE(part.empty());
        joined += part;
    }
    EXPECT_EQ(std::string(events[0].text.text), std::string(30, 'a'));
    // Joining the parts in queue order must give back the whole text, so no byte is lost or
    // repeated at the splits.
    EXPECT_EQ(joined, text);
    SDL_Quit();
}

} // namespace
