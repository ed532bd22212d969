// Command line and executable paths: the argument table, absolute paths, and
// the executable's name and folder seen from a real program copied into
// temporary folders.
#include "host/host_args.h"
#include "host/host_paths.h"
#include "runtime/tier2_capture.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each row pairs an argument vector with what parsing should leave behind: a null rom or config
// means none is expected, and a coverage of -1 means unset.
struct ParseCase {
    std::vector<const char *> argv;
    bool ok;
    const char *rom;    // expected ROM path (relative ones are made absolute), null: none
    const char *config; // expected config path, null: none
    int coverage;       // expected coverage value
    std::vector<const char *> left; // arguments left after the program name
    const char *stderr_has;         // text expected on standard error, null: nothing
};

// A null path becomes "", matching how a missing rom_path is compared below, and a relative path
// gets the working folder in front. For example "a.sfc" becomes "<cwd>/a.sfc"; no cleaning of . or
// .. is done.
std::string absolute(const char *path) {
    if (!path || path[0] == '/') return path ? path : "";
    char cwd[1024];
    return std::string(getcwd(cwd, sizeof(cwd))) + "/" + path;
}

TEST(HostArgs, ParsesTheArgumentTable) {
    // The cases cover these rules. The first bare argument is the ROM and later ones stay in argv.
    // --rom beats a positional ROM, says so, and the last --rom wins. --config with no value
    // fails. Coverage is 1 for on, 0 for off, and any other value fails. --launcher and
    // --no-launcher together fail. Unknown options, "" and "-" stay in argv.
    const ParseCase cases[] = {
        {{"game"}, true, nullptr, nullptr, -1, {}, nullptr},
        {{"game", "a.sfc", "b.sfc"}, true, "a.sfc", nullptr, -1, {"b.sfc"}, nullptr},
        {{"game", "--rom", "/r/a.sfc", "b.sfc"},
         true,
         "/r/a.sfc",
         nullptr,
         -1,
         {},
         "note: --rom /r/a.sfc overrides the positional ROM b.sfc\n"},
        {{"game", "--config", "/c/x.ini", "--rom", "/r/a.sfc", "--rom", "/r/c.sfc"},
         true,
         "/r/c.sfc",
         "/c/x.ini",
         -1,
         {},
         nullptr},
        {{"game", "--config"},
         false,
         nullptr,
         nullptr,
         -1,
         {},
         "--config requires a path\n\nusage: game"},
        {{"game", "--coverage-capture=on"}, true, nullptr, nullptr, 1, {}, nullptr},
        {{"game", "--coverage-capture=off"}, true, nullptr, nullptr, 0, {}, nullptr},
        {{"game", "--coverage-capture=yes"},
         false,
         nullptr,
         nullptr,
         -1,
         {},
         "--coverage-capture requires on or off\n"},
        {{"game", "--coverage-capture=moon"},
         false,
         nullptr,
         nullptr,
         -1,
         {},
         "--coverage-capture requires on or off\n"},
        {{"game", "--launcher", "--no-launcher"},
         false,
         nullptr,
         nullptr,
         -1,
         {},
         "--launcher and --no-launcher are mutually exclusive\n\nusage:"},
        {{"game", "-x", "", "--verbose", "-", "a.sfc"},
         true,
         "a.sfc",
         nullptr,
         -1,
         {"-x", "", "--verbose", "-"},
         nullptr},
    };
    for (const ParseCase &c : cases) {
        std::vector<char *> argv;
        for (const char *arg : c.argv) argv.push_back(const_cast<char *>(arg));
        // The null entry at the end lets the test check that the parser keeps argv null-terminated
        // after removing arguments.
        argv.push_back(nullptr);
        int argc = (int)c.argv.size();
        char **vector = argv.data();
        HostArgs args;
        testing::internal::CaptureStderr();
        // argc and the vector pointer are passed by address because the parser rewrites both to
        // hold only the leftover arguments.
        bool ok = quarnel_host_args_parse(&argc, &vector, &args);
        std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(std::string("argv[1]=") + (c.argv.size() > 1 ? c.argv[1] : "(none)"));
        ASSERT_EQ(ok, c.ok) << err;
        if (c.stderr_has)
            EXPECT_NE(err.find(c.stderr_has), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        // After a failure only the message is checked, not the parsed fields.
        if (!ok) continue;
        EXPECT_EQ(args.rom_path ? std::string(args.rom_path) : "", absolute(c.rom));
        EXPECT_EQ(args.config_path ? std::string(args.config_path) : "", absolute(c.config));
        EXPECT_EQ(args.coverage_capture, c.coverage);
        // The leftover count includes the program name in vector[0].
        ASSERT_EQ(argc, (int)c.left.size() + 1);
        for (size_t i = 0; i < c.left.size(); i++) EXPECT_STREQ(vector[i + 1], c.left[i]);
        EXPECT_EQ(vector[argc], nullptr);
    }
}

TEST(HostArgs, HelpWinsOverEverythingAndUnknownOptionsAreReported) {
    const char *help_argv[] = {"game", "--launcher", "--no-launcher", "--help", nullptr};
    int argc = 4;
    char **vector = const_cast<char **>(help_argv);
    HostArgs args;
    testing::internal::CaptureStderr();
    // --help wins even over the conflicting launcher flags: parsing succeeds, prints nothing and
    // sets help.
    EXPECT_TRUE(quarnel_host_args_parse(&argc, &vector, &args));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(args.help, 1);

    const char *left[] = {"game", "", "-", "--verbose", "-x", nullptr};
    testing::internal::CaptureStderr();
    // "" and "-" are not treated as options. The first option-like argument, --verbose, is
    // reported, followed by the usage text and then the caller's extra text after the --help line.
    EXPECT_FALSE(quarnel_host_args_reject_unknown(5, const_cast<char **>(left), "game", "EXTRA\n"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("unknown option: --verbose\n\nusage: game [options] [<rom>]\n\n", 0), 0u);
    EXPECT_NE(err.find("  --help, -h            this message.\nEXTRA\n"), std::string::npos);
    const char *harmless[] = {"game", "", "-", "second.sfc", nullptr};
    // Only empty, "-" and plain arguments are left, so nothing is reported, even with a null name
    // and no extra text.
    EXPECT_TRUE(
        quarnel_host_args_reject_unknown(4, const_cast<char **>(harmless), nullptr, nullptr));
}

TEST(HostArgs, UsageTextAndCoverageHandOver) {
    testing::internal::CaptureStderr();
    // With a null program name the usage text shows the placeholder "<game>".
    quarnel_host_args_usage(nullptr, nullptr);
    std::string usage = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        usage.rfind("usage: <game> [options] [<rom>]\n\n  <rom>                 ROM to run.", 0),
        0u);
    EXPECT_NE(usage.find("  --coverage-capture=on|off override capture for this run.\n"),
              std::string::npos);
    // A state the player names is kept: only the restart's own file goes.
    EXPECT_NE(usage.find("--resume-state <path> load this save state before the first frame;\n"
                         "                        the file is kept, except the in-game\n"
                         "                        launcher's own saves/resume.sav of a restart.\n"),
              std::string::npos)
        << usage;
    // Counting the lines pins the usage text at exactly 19 lines.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 19);

    const char *argv[] = {"game", "--expose-coverage-mod", "--paused", nullptr};
    int argc = 3;
    char **vector = const_cast<char **>(argv);
    HostArgs args;
    ASSERT_TRUE(quarnel_host_args_parse(&argc, &vector, &args));
    EXPECT_EQ(args.paused, 1);
    // The option is taken as a side effect seen through tier2_capture_exposed(), not through a
    // HostArgs field.
    EXPECT_EQ(tier2_capture_exposed(), 1);
}

TEST(HostPaths, AbsolutePathsAreCleanedLexically) {
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const struct {
        const char *path;
        std::string expected;
    } cases[] = {
        {"/a//b/./c/../d/", "/a/b/d"},
        {"/../..", "/"},
        {"x/missing/../y.sfc", std::string(cwd) + "/x/y.sfc"},
    };
    for (const auto &c : cases) {
        char out[1024];
        ASSERT_TRUE(quarnel_abspath(c.path, out, sizeof(out))) << c.path;
        EXPECT_EQ(std::string(out), c.expected);
    }
    char small[4];
    // "/abcd" needs 6 bytes with its terminator, so a 4-byte buffer fails. An empty path and a
    // null path fail too.
    EXPECT_FALSE(quarnel_abspath("/abcd", small, sizeof(small)));
    EXPECT_FALSE(quarnel_abspath("", small, sizeof(small)));
    EXPECT_FALSE(quarnel_abspath(nullptr, small, sizeof(small)));
}

TEST(HostPaths, ExecutableBaseNameDropsOnlyAFinalExe) {
    TempDir dir;
    const struct {
        const char *file;
        const char *expected;
    } cases[] = {{"GAME.EXE", "GAME"}, {".exe", ".exe"}, {"corvath", "corvath"}, {"a.ExE", "a"}};
    for (const auto &c : cases) {
        // A copy of the probe runs under each file name, so the program sees that name as its own.
        std::string probe = copy_host_probe(dir.path(), c.file);
        ChildRun run = run_child({probe, "basename"}, {});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, std::string(c.expected) + "\n") << c.file;
    }
}

TEST(HostPaths, AnchorsOnlyToAWritableExecutableFolder) {
    TempDir exe_dir, elsewhere;
    std::string probe = copy_host_probe(exe_dir.path(), "game");
    ChildOptions options;
    options.cwd = elsewhere.path();
    // The child runs as an unprivileged user, so whether it can write depends only on the folder's
    // mode bits.
    options.as_nobody = true;
    // With mode 0777 the folder is writable: the child anchors there, its working folder becomes
    // the executable's folder, and no write probe file is left behind.
    chmod(exe_dir.path().c_str(), 0777);
    ChildRun run = run_child({probe, "anchor"}, options);
    EXPECT_EQ(run.out, "anchored=1 cwd=" + exe_dir.path() + "\n") << run.err;
    EXPECT_EQ(run.err, "[Launcher] Config/saves anchored to '" + exe_dir.path() + "/'.\n");
    EXPECT_FALSE(file_exists(exe_dir.file(".quarnel_write_probe")));

    // With mode 0555 the child cannot write, so it keeps the working folder it started in and says
    // why on standard error.
    chmod(exe_dir.path().c_str(), 0555);
    run = run_child({probe, "anchor"}, options);
    EXPECT_EQ(run.out, "anchored=0 cwd=" + elsewhere.path() + "\n");
    EXPECT_EQ(run.err, "[Launcher] Executable directory '" + exe_dir.path() +
                           "/' is not writable; config and saves stay in the current directory.\n");
}

} // namespace
