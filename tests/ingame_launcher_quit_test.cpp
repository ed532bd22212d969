// corvath-demo's in-game launcher under Xvfb (opened by the host's
// self-test at frame 10) sent a terminate, interrupt or hang-up signal, as a
// logout, a system shutdown or a closed terminal sends them: the game ends
// as QUIT GAME ends it, with exit status 0, the end reason in the report,
// battery RAM and the volume changed during play written, instead of taking
// the signal for closing the launcher's window.
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;

// The process whose program is `path` (0 when none runs).
pid_t process_of(const std::string &path) {
    pid_t found = 0;
    DIR *proc = opendir("/proc");
    if (!proc) return 0;
    while (const dirent *entry = readdir(proc)) {
        const pid_t pid = (pid_t)atoi(entry->d_name);
        if (pid <= 0) continue;
        char target[PATH_MAX];
        const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
        const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        if (length > 0 && std::string(target, (size_t)length) == path) found = pid;
    }
    closedir(proc);
    return found;
}

TEST(InGameLauncher, ATerminateSignalEndsTheGameAsQuitGameDoes) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        for (const char *name : {"corvath-demo", "corvath-demo.sfc"})
            copy_program(kBuild + "/" + name, dir.file(name));
        ASSERT_TRUE(launcher_assets_link(dir.path()));
        const std::string open_shot = dir.file("open.png");
        ChildOptions options = xvfb_child_options(dir.path());
        options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"});
        options.set.push_back({"QUARNEL_RUN_FRAMES", "600"});
        options.set.push_back({"QUARNEL_VOLUME_DEMO", "5"}); // 100 to 95 at frame 5
        // The launcher shows its page, leaves a picture to say so and then
        // waits far longer than the test does.
        options.set.push_back({"DIZ_SCRIPT", "wait:3;shot:" + open_shot + ";wait:100000"});
        options.unset.insert(options.unset.end(),
                             {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES", "DIZ_TEST_HIDDEN"});
        options.time_limit_seconds = 60;
        std::vector<std::string> argv = xvfb_run_argv(dir.file("corvath-demo"));
        argv.push_back("--no-launcher");

        ChildRun run;
        std::thread program([&] { run = run_child(argv, options); });
        pid_t pid = 0;
        for (int wait = 0; wait < 400 && !pid; wait++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (file_exists(open_shot)) pid = process_of(dir.file("corvath-demo"));
        }
        if (pid) kill(pid, signal_number);
        program.join();
        ASSERT_GT(pid, 0) << "the in-game launcher never showed its page: " << run.err;
        const std::string output = run.out + run.err;
        EXPECT_EQ(run.exit_code, 0) << output;
        EXPECT_NE(output.find("in-game launcher: action=1"), std::string::npos) << output;
        EXPECT_NE(output.find("exit: player quit from the in-game launcher"), std::string::npos)
            << output;
        EXPECT_EQ(output.find("guest resuming"), std::string::npos) << output;
        EXPECT_NE(read_text_file(dir.file("last_run_report.json"))
                      .find("exit: player quit from the in-game launcher"),
                  std::string::npos);
        EXPECT_TRUE(file_exists(dir.file("saves/save.srm")));
        EXPECT_NE(read_text_file(dir.file("config.ini")).find("Volume = 95\n"), std::string::npos)
            << read_text_file(dir.file("config.ini"));
    }
}

} // namespace
