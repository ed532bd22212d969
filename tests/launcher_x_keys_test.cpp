// Both launchers of corvath-demo under Xvfb, driven by key presses from the
// X server (XTest) as a player without a mouse makes them: the arrow keys
// move the focus ring to PLAY or RESUME and Return or keypad Enter
// activates it, as Space does.
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/x_keyboard.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;

struct KeysRun {
    ChildRun run;
    bool typed = false;
};

// corvath-demo with `args` in a folder of its own; once the launcher has
// shown its page (the script's screenshot), `keys` are pressed one after
// another. The script then waits far longer than the test does, so only a
// key can end the launcher; the game ends after 30 frames.
KeysRun run_with_keys(const std::vector<std::string> &args,
                      const std::vector<std::pair<std::string, std::string>> &env,
                      const std::vector<const char *> &keys) {
    TempDir dir;
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"})
        copy_program(kBuild + "/" + name, dir.file(name));
    launcher_assets_link(dir.path());
    const std::string shown = dir.file("shown.png");
    ChildOptions options = xvfb_child_options(dir.path());
    options.set.push_back({"QUARNEL_RUN_FRAMES", "30"});
    options.set.push_back({"DIZ_SCRIPT", "wait:5;shot:" + shown + ";wait:100000"});
    for (const auto &pair : env) options.set.push_back(pair);
    options.unset.insert(options.unset.end(), {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES",
                                               "DIZ_TEST_HIDDEN", "DIZ_NAV_ALWAYS"});
    // A key that does nothing leaves the launcher open until the limit.
    options.time_limit_seconds = 20;
    std::vector<std::string> argv =
        xvfb_run_announced_argv(dir.file("corvath-demo"), dir.file("display.txt"));
    argv.insert(argv.end(), args.begin(), args.end());

    KeysRun result;
    std::thread program([&] { result.run = run_child(argv, options); });
    XKeyboard keyboard;
    if (keyboard.open(dir.file("display.txt"))) {
        for (int i = 0; i < 600 && !file_exists(shown); i++) usleep(50 * 1000);
        result.typed = file_exists(shown);
        for (const char *key : keys) result.typed = result.typed && keyboard.tap(key);
    }
    program.join();
    return result;
}

TEST(LauncherKeys, DownThenEnterOnTheStartUpLauncherStartsTheGame) {
    for (const char *enter : {"Return", "KP_Enter"}) {
        SCOPED_TRACE(enter);
        const KeysRun keys = run_with_keys({"--launcher"}, {}, {"Down", enter});
        const std::string output = keys.run.out + keys.run.err;
        ASSERT_TRUE(keys.typed) << output;
        EXPECT_EQ(keys.run.exit_code, 0) << output;
        EXPECT_NE(output.find("launcher: action=0 rom="), std::string::npos) << output;
        EXPECT_NE(output.find("exit: RUN_FRAMES reached after 30 frames"), std::string::npos)
            << output;
    }
}

// The in-game launcher (opened by the host's self-test at frame 10): Down
// reaches RESUME and Return resumes the game, which runs on to its end.
TEST(LauncherKeys, DownThenReturnOnTheInGameLauncherResumes) {
    const KeysRun keys = run_with_keys(
        {"--no-launcher"}, {{"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"}}, {"Down", "Return"});
    const std::string output = keys.run.out + keys.run.err;
    ASSERT_TRUE(keys.typed) << output;
    EXPECT_EQ(keys.run.exit_code, 0) << output;
    EXPECT_NE(output.find("in-game launcher CLOSED - settings applied, guest resuming"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 30 frames"), std::string::npos) << output;
}

} // namespace
