// The platform's process layer: a program run from an argument vector with an
// explicit environment and working folder, its standard output read through a
// pipe, its exit status (a signal reported as a failure), a detached child in
// a session of its own, and the PATH search.
#include "platform/platform_process.h"

#include "support/host_files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void collect(const char *data, size_t size, void *user) {
    ((std::string *)user)->append(data, size);
}

struct Captured {
    int result = -100;
    int exit_code = -100;
    std::string out;
};

Captured run_captured(std::vector<const char *> argv, PlatformRunOptions options) {
    Captured run;
    argv.push_back(nullptr);
    options.output = collect;
    options.output_user = &run.out;
    run.result = platform_run_process(argv.data(), options, &run.exit_code);
    return run;
}

TEST(PlatformProcess, ChildSeesOnlyTheGivenEnvironmentAndFolder) {
    TempDir dir;
    const char *env[] = {"ONLY_THIS=1", "PATH=/nowhere", nullptr};
    PlatformRunOptions options;
    options.env = env;
    options.cwd = dir.path().c_str();
    Captured run = run_captured({"/usr/bin/env"}, options);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "ONLY_THIS=1\nPATH=/nowhere\n");

    Captured where = run_captured({"/bin/pwd"}, options);
    char real[4096];
    ASSERT_TRUE(realpath(dir.path().c_str(), real));
    EXPECT_EQ(where.out, std::string(real) + "\n");
}

TEST(PlatformProcess, ExitStatusSignalAndStartFailure) {
    struct Case {
        std::vector<const char *> argv;
        int result, exit_code;
    } cases[] = {
        {{"/bin/sh", "-c", "exit 7"}, 0, 7},
        {{"/bin/sh", "-c", "kill -9 $$"}, 0, -1},
        {{"/bin/true"}, 0, 0},
        {{"/no/such/program"}, ENOENT, -100},
    };
    for (const Case &c : cases) {
        Captured run = run_captured(c.argv, PlatformRunOptions());
        EXPECT_EQ(run.result, c.result) << c.argv.back();
        EXPECT_EQ(run.exit_code, c.exit_code) << c.argv.back();
    }
}

TEST(PlatformProcess, LargeOutputIsReadWhileTheChildRuns) {
    // More than a pipe holds: the child would block if nobody read.
    Captured run =
        run_captured({"/usr/bin/head", "-c", "300000", "/dev/zero"}, PlatformRunOptions());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.size(), 300000u);
}

TEST(PlatformProcess, ChildReadsAnEmptyStandardInput) {
    // With this process's standard input a pipe nobody writes to, a child
    // that read it would wait forever: it must see /dev/null instead.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    Captured run = run_captured({"/bin/readlink", "/proc/self/fd/0"}, PlatformRunOptions{});
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out, "/dev/null\n");
}

TEST(PlatformProcess, DetachedChildRunsInASessionOfItsOwn) {
    TempDir dir;
    std::string marker = dir.file("sid");
    // Field 6 of /proc/self/stat is the session id (of cut, in the child's session).
    std::string script =
        "cut -d' ' -f6 /proc/self/stat > " + marker + ".tmp && mv " + marker + ".tmp " + marker;
    PlatformRunOptions options;
    options.detached = true;
    const char *argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    int exit_code = 1234;
    ASSERT_EQ(platform_run_process(argv, options, &exit_code), 0);
    EXPECT_EQ(exit_code, 1234);
    for (int i = 0; i < 1000 && !file_exists(marker); i++) usleep(10000);
    ASSERT_TRUE(file_exists(marker));
    long sid = atol(read_text_file(marker).c_str());
    EXPECT_NE(sid, 0);
    EXPECT_NE(sid, (long)getsid(0));
}

TEST(PlatformProcess, FindProgramTakesTheFirstExecutableFile) {
    TempDir dir;
    std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    for (const std::string &folder : {a, b, c}) mkdir(folder.c_str(), 0755);
    write_text_file(a + "/tool", "not executable");
    mkdir((b + "/tool").c_str(), 0755); // a folder of that name
    write_text_file(c + "/tool", "#!/bin/sh\n");
    chmod((c + "/tool").c_str(), 0755);
    std::string list = a + ":" + b + ":" + c;
    EXPECT_EQ(platform_find_program("tool", list.c_str()), c + "/tool");
    EXPECT_EQ(platform_find_program("other", list.c_str()), "");
    EXPECT_EQ(platform_find_program("", list.c_str()), "");
    EXPECT_EQ(platform_find_program("sh", "/nowhere::/bin"), "/bin/sh");
}

} // namespace
