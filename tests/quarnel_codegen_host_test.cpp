// The native rebuild's host side on a stand-in project tree (tests/data/
// codegen_project: a Python generator that records its arguments and prints
// progress, and a one-file C program that writes its arguments to
// launched.txt), copied to a folder whose name holds a blank, quotes, "$",
// "%" and a backquote: wiring, the generator run with its progress, log and
// failure texts, the deferred rebuild script run with the system's cmake,
// ninja and compiler (its configure and build output logged), and the
// relaunch through a copy of the host probe.
//
// Wiring and generating run in forked children: the unit keeps
// process-wide state and reads the environment.
#include "launcher/quarnel_codegen_host.h"

#include "host/host_paths.h"
#include "launcher/launcher_theme.h"
#include "launcher/quarnel_toolchain.h"
#include "platform/platform_process.h"
#include "support/forked_child.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/xvfb_child.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <math.h>
#include <stb/stb_image.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Every path built from this name carries a blank, quotes, "$", "%" and a backquote, and the
// checks compare paths byte for byte with what comes back, so any quoting that is lost or added
// shows as a mismatch.
const char kProjectName[] = "proj 'q$v%p`b";
// Unquoted shell use of this name would split it at ";" or run "$(x)". The ROM path recorded in
// argv.bin and rom.cfg must therefore equal this name exactly.
const char kRomName[] = "rom;$(x).sfc";
// The rebuild script gets this as its title argument, and the relaunch probe gets it as
// PROBE_GAME_TITLE. The script's "Waiting for" and "Starting" lines must print it unchanged.
const char kTitle[] = "Fixture \"Game\" $(x) `y` %z%";

// Each forked child has these removed, so the host's lookups start only from what a test sets.
// These lookups cover the toolchain, data home, cmake, python, project root, build folder, forced
// setup and fixture mode. start_program_in reuses the list but keeps QUARNEL_PROJECT_ROOT, which
// it sets itself.
const std::vector<const char *> kUnset = {"PALVANE_TOOLCHAIN_DIR",
                                          "PALVANE_DATA_HOME",
                                          "LOCALAPPDATA",
                                          "XDG_DATA_HOME",
                                          "CMAKE",
                                          "PYTHON",
                                          "QUARNEL_PROJECT_ROOT",
                                          "QUARNEL_BUILD_DIR",
                                          "QUARNEL_FORCE_SETUP",
                                          "QUARNEL_FIXTURE_MODE"};

// A copy of the stand-in project in `dir`; its root path.
std::string make_project(const TempDir &dir) {
    // The root sits directly in the temporary folder. That lets the relative-folder test change
    // into the temporary folder and name the root by kProjectName alone.
    std::string root = dir.file(kProjectName);
    // Each case copies a fresh tree, so argv.bin, launched.txt, build/ and src/gen from one case
    // never reach another.
    std::filesystem::copy(std::string(CORVATH_TEST_DATA_DIR) + "/codegen_project", root,
                          std::filesystem::copy_options::recursive);
    return root;
}

// Target and executable are both fixture_game, which matches the program path handed to the script
// and the file checked after a build. The other fields keep their defaults; the expected argv in
// the first test shows how the generator receives them (redava, src/gen, redava/funcs.h).
CodegenHostConfig fixture_config(void) {
    CodegenHostConfig cfg;
    cfg.display_name = kTitle;
    cfg.target_name = cfg.exe_name = "fixture_game";
    return cfg;
}

// dir is declared before root, so it is constructed first and make_project can copy into it.
struct ProjectCase {
    TempDir dir;
    std::string root = make_project(dir);

    // Runs `body` in a child that finds the project through
    // QUARNEL_PROJECT_ROOT and no build-tool pack.
    void run(const std::function<void()> &body,
             std::vector<std::pair<const char *, const char *>> env = {}) {
        // The toolchain cache and HOME point inside the temporary folder, so nothing outside the
        // test is read or written. These strings and root stay alive for the whole run_forked
        // call, because env holds only their c_str pointers.
        std::string cache = dir.file("cache"), home = dir.file("home");
        env.push_back({"QUARNEL_PROJECT_ROOT", root.c_str()});
        env.push_back({"PALVANE_TOOLCHAIN_CACHE", cache.c_str()});
        env.push_back({"HOME", home.c_str()});
        // The child inherits the parent's failure count, so it is reset here. The exit code then
        // reflects only the CHECK_CHILD failures inside body: 1 if any failed, 0 otherwise.
        ForkedChild child = run_forked(env, kUnset, [&] {
            g_child_failures = 0;
            body();
            return g_child_failures ? 1 : 0;
        });
        // The child's standard error is kept in err, so tests can search it afterwards for the
        // host's "quarnel-codegen:" lines.
        EXPECT_EQ(child.exit_code, 0) << child.err;
        err = child.err;
    }
    std::string err;
};

struct Progress {
    std::vector<std::pair<float, std::string>> events;
    // This is a C-style callback: job is the Progress passed alongside it. A null message is
    // recorded as an empty string.
    static void record(void *job, float fraction, const char *message) {
        static_cast<Progress *>(job)->events.push_back({fraction, message ? message : ""});
    }
};

// Splitting starts from one empty part and opens a new one at each NUL. So "a\0b" gives {"a","b"},
// an empty input gives {""}, and a trailing NUL gives a trailing empty part.
std::vector<std::string> split_nul(const std::string &bytes) {
    std::vector<std::string> parts(1);
    for (char c : bytes) {
        if (c == '\0')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

TEST(CodegenHost, ApplyWiresTheTreeAndGenerateReportsItsProgress) {
    ProjectCase project;
    std::string rom = project.root + "/" + kRomName;
    project.run([&] {
        RedavaLauncherCConfig config{};
        CodegenHostConfig cfg = fixture_config();
        // A nonzero cfg_roots adds a bare --cfg-roots flag with no value, as the expected argv
        // shows.
        cfg.cfg_roots = 1;
        // The identity strings are passed through verbatim as the values of --expected-crc32 and
        // --expected-sha256.
        cfg.expected_crc32_hex = "1a2b3c4d";
        cfg.expected_sha256_hex = "00ff";
        // The fresh copy has no generated sources yet. For the same reason, apply below reports
        // setup_required and opens the wizard on start.
        CHECK_CHILD(quarnel_codegen_host_sources_missing(&cfg) == 1, "");
        // apply reads QUARNEL_PROJECT_ROOT, which run set, fills g_project_root, and wires the
        // hooks and labels into config.
        quarnel_codegen_host_apply(&config, &cfg);
        CHECK_CHILD(std::string(g_project_root) == project.root, g_project_root);
        CHECK_CHILD(config.pipeline_wired == 1 && config.toolchain_step_offered == 1, "");
        CHECK_CHILD(config.generate_progress_hook == host_prepare_generate, "");
        CHECK_CHILD(config.rebuild_hook == host_rebuild_game, "");
        CHECK_CHILD(config.toolchain_ready_hook == host_toolchain_is_ready, "");
        CHECK_CHILD(!strcmp(config.generate_button_label, "Generate & rebuild…"), "");
        CHECK_CHILD(!strcmp(config.setup_step_label, "2. Generate C sources & rebuild"), "");
        CHECK_CHILD(config.auto_rebuild_after_generate == 1 && config.relaunch_after_build == 1,
                    "");
        CHECK_CHILD(config.setup_required == 1 && config.setup_wizard_on_start == 1, "");

        Progress progress;
        // The 1100-byte output buffer has room for the root path plus the ROM name it receives
        // back.
        char output[1100] = "", error[1024] = "";
        // A nonzero return means success, and output then holds the ROM path exactly as given.
        CHECK_CHILD(host_prepare_generate(rom.c_str(), output, sizeof(output), error, sizeof(error),
                                          Progress::record, &progress) != 0,
                    error);
        CHECK_CHILD(rom == output, output);
        // The host frames the generator's events with the 0.02 start and 1.0 completion events.
        // Fractions pass through as reported, even when they fall (0.5, then 0.25), and four
        // messages arrive with -1.0. The log holds different lines: "plain line" reaches only the
        // log, "link" only the progress.
        const std::vector<std::pair<float, std::string>> expected = {
            {0.02f, "Starting quarnel generate…"},
            {0.5f, "link"},
            {0.25f, "x"},
            {-1.0f, "emit"},
            {-1.0f, "scanning banks"},
            {-1.0f, "bank 3 error"},
            {1.0f, "Generate complete"}};
        CHECK_CHILD(progress.events == expected, std::to_string(progress.events.size()));

        // The fixture generator writes its arguments to argv.bin, separated by NULs. The first
        // entry is the CLI script path under the root.
        std::vector<std::string> argv = split_nul(read_text_file(project.root + "/argv.bin"));
        // The root and the ROM each arrive as single arguments, despite the blank, quotes, ";" and
        // "$(x)" in them.
        const std::vector<std::string> want = {project.root + "/quarnel/quarnel_cli.py",
                                               "generate",
                                               "--project-root",
                                               project.root,
                                               "--rom",
                                               rom,
                                               "--cfg-dir",
                                               "redava",
                                               "--out-dir",
                                               "src/gen",
                                               "--funcs-h",
                                               "redava/funcs.h",
                                               "--cfg-roots",
                                               "--expected-crc32",
                                               "1a2b3c4d",
                                               "--expected-sha256",
                                               "00ff",
                                               "--json-progress"};
        CHECK_CHILD(argv == want, read_text_file(project.root + "/argv.bin"));
        // After a successful generate, the sources that this check looks for exist.
        CHECK_CHILD(quarnel_codegen_host_sources_missing(&cfg) == 0, "");

        std::string log = read_text_file(project.root + "/build/quarnel_rebuild.log");
        CHECK_CHILD(std::string(quarnel_codegen_host_log_path()) ==
                        project.root + "/build/quarnel_rebuild.log",
                    quarnel_codegen_host_log_path());
        // The log section opens with a blank line and a header. Every line, including the
        // generator's unterminated last one, ends in a line feed.
        CHECK_CHILD(log == "\n==== quarnel generate ====\nscanning banks\nbank 3 error\nplain "
                           "line\nlast line without a line feed\n",
                    log);

        // Without the functions header option, identities and --cfg-roots.
        cfg.funcs_header = "";
        // An empty funcs_header drops --funcs-h together with its value. A zero cfg_roots drops
        // the flag, and null identities drop both pairs. apply is called again so the hook sees
        // the changed cfg.
        cfg.cfg_roots = 0;
        cfg.expected_crc32_hex = cfg.expected_sha256_hex = nullptr;
        quarnel_codegen_host_apply(&config, &cfg);
        // A null progress callback and job are accepted.
        CHECK_CHILD(host_prepare_generate(rom.c_str(), output, sizeof(output), error, sizeof(error),
                                          nullptr, nullptr) != 0,
                    error);
        argv = split_nul(read_text_file(project.root + "/argv.bin"));
        // The first ten entries keep their order; only --json-progress follows them.
        const std::vector<std::string> plain = {want[0], want[1], want[2],          want[3],
                                                want[4], want[5], want[6],          want[7],
                                                want[8], want[9], "--json-progress"};
        CHECK_CHILD(argv == plain, read_text_file(project.root + "/argv.bin"));
    });
    // The host echoes the log to standard error with a "quarnel-codegen: " prefix and indents each
    // generator line by two spaces.
    EXPECT_NE(project.err.find("quarnel-codegen: ==== quarnel generate ====\n  scanning banks\n"),
              std::string::npos)
        << project.err;
}

TEST(CodegenHost, GeneratorFailuresAreReportedWithHintLinesAndLog) {
    const std::string hint = "Files in this folder are dated in the future (zip from another "
                             "time zone). In this folder run: find . -exec touch {} +";
    // Each mode makes the fixture generator fail in its own way. text is the whole expected error
    // buffer; stderr_line is a piece expected in the child's standard error, or null to skip that
    // check. The "verify" failure is a single sentence with no log line. The "errors" case puts
    // the hint line before the error and fatal lines.
    struct {
        const char *mode;
        std::string text; // "LOG" stands for the log path
        const char *stderr_line;
    } cases[] = {
        {"verify", "ROM verification failed (wrong dump).", nullptr},
        {"signal", "quarnel generate failed (signal 9).\nbank 3 error\nLog: LOG",
         "quarnel-codegen: quarnel generate failed (signal 9)\n"},
        {"fail", "quarnel generate failed (exit 1).\nbank 3 error\nLog: LOG",
         "quarnel-codegen: quarnel generate failed (exit 1)\nquarnel-codegen:   bank 3 "
         "error\nquarnel-codegen: full log: LOG\n"},
        {"errors",
         "quarnel generate failed (exit 1).\n" + hint + "\nerror: three\nfatal: two\nLog: LOG",
         "quarnel-codegen: quarnel generate failed (exit 1)\nquarnel-codegen: Files in this "
         "folder"},
    };
    for (const auto &c : cases) {
        // Each mode gets a fresh project, so no log or generated source is left over from another
        // mode.
        ProjectCase project;
        std::string log = project.root + "/build/quarnel_rebuild.log";
        project.run(
            [&] {
                RedavaLauncherCConfig config{};
                CodegenHostConfig cfg = fixture_config();
                quarnel_codegen_host_apply(&config, &cfg);
                char output[64] = "", error[2048] = "";
                Progress progress;
                // The ROM is a bare name here, and a zero return marks the failure.
                CHECK_CHILD(host_prepare_generate("rom.sfc", output, sizeof(output), error,
                                                  sizeof(error), Progress::record, &progress) == 0,
                            c.mode);
                std::string want = c.text;
                // Each text holds at most one "LOG", so replacing only the first occurrence is
                // enough.
                size_t at = want.find("LOG");
                if (at != std::string::npos) want.replace(at, 3, log);
                CHECK_CHILD(want == error, std::string(c.mode) + ": " + error);
                // A failed generate leaves no dispatch_v2.c behind.
                CHECK_CHILD(!file_exists(project.root + "/src/gen/dispatch_v2.c"), c.mode);
            },
            {{"QUARNEL_FIXTURE_MODE", c.mode}});
        if (c.stderr_line) {
            std::string line = c.stderr_line;
            size_t at = line.find("LOG");
            if (at != std::string::npos) line.replace(at, 3, log);
            EXPECT_NE(project.err.find(line), std::string::npos) << c.mode << project.err;
        }
    }
}

TEST(CodegenHost, LongLinesAreCutAndAnErrorBufferKeepsItsRoom) {
    ProjectCase project;
    project.run(
        [&] {
            RedavaLauncherCConfig config{};
            CodegenHostConfig cfg = fixture_config();
            quarnel_codegen_host_apply(&config, &cfg);
            // Output may be null with size 0. On success, nothing is written to the 40-byte error
            // buffer.
            char error[40] = "";
            CHECK_CHILD(host_prepare_generate("rom.sfc", nullptr, 0, error, sizeof(error), nullptr,
                                              nullptr) != 0,
                        error);
            std::string log = read_text_file(quarnel_codegen_host_log_path());
            // In "long" mode, the generator prints a line longer than 1023 characters. The
            // surrounding line feeds show that the first 1023 characters form a whole log line of
            // their own.
            CHECK_CHILD(log.find("\n" + std::string(1023, 'L') + "\n") != std::string::npos,
                        "no line of 1,023 characters");
            // No run of 1024 characters survives, so no log line holds more than 1023.
            CHECK_CHILD(log.find(std::string(1024, 'L')) == std::string::npos, "line not cut");
        },
        {{"QUARNEL_FIXTURE_MODE", "long"}});
    ProjectCase failing;
    failing.run(
        [&] {
            RedavaLauncherCConfig config{};
            CodegenHostConfig cfg = fixture_config();
            quarnel_codegen_host_apply(&config, &cfg);
            // 48 bytes fit "quarnel generate failed (exit 1)." (33 characters), a line feed and
            // "bank 3 error" (12), which makes 46 plus the NUL. The following "\nLog: …" line does
            // not fit, so it is left out whole rather than cut.
            char error[48] = "";
            Progress progress;
            CHECK_CHILD(host_prepare_generate("rom.sfc", nullptr, 0, error, sizeof(error),
                                              Progress::record, &progress) == 0,
                        error);
            CHECK_CHILD(std::string(error) == "quarnel generate failed (exit 1).\nbank 3 error",
                        error);
        },
        {{"QUARNEL_FIXTURE_MODE", "fail"}});
}

TEST(CodegenHost, SetupAndManualRebuildDecisions) {
    // This build path is 1105 characters long: 5 for "/tmp/" and 1100 "b"s.
    const std::string long_build = "/tmp/" + std::string(1100, 'b');
    struct {
        const char *force;     // QUARNEL_FORCE_SETUP, null: unset
        bool marker;           // the generated sources exist
        const char *build_dir; // QUARNEL_BUILD_DIR, null: unset
        int setup;
        bool rebuild;
    } cases[] = {
        {nullptr, false, nullptr, 1, true},
        {nullptr, true, nullptr, 0, true},
        {"0", true, nullptr, 0, true},
        {"", true, nullptr, 0, true},
        {"1", true, nullptr, 1, true},
        {"yes", true, nullptr, 1, true},
        {nullptr, true, long_build.c_str(), 0, false},
    };
    for (const auto &c : cases) {
        ProjectCase project;
        // Only the existence of dispatch_v2.c counts, so an empty file is enough.
        if (c.marker) {
            std::filesystem::create_directories(project.root + "/src/gen");
            write_text_file(project.root + "/src/gen/dispatch_v2.c", "");
        }
        std::vector<std::pair<const char *, const char *>> env;
        if (c.force) env.push_back({"QUARNEL_FORCE_SETUP", c.force});
        if (c.build_dir) env.push_back({"QUARNEL_BUILD_DIR", c.build_dir});
        // The label names the case in failure messages, for example "1 marker" or "- marker long
        // build".
        std::string label = std::string(c.force ? c.force : "-") + (c.marker ? " marker" : "") +
                            (c.build_dir ? " long build" : "");
        project.run(
            [&] {
                RedavaLauncherCConfig config{};
                CodegenHostConfig cfg = fixture_config();
                quarnel_codegen_host_apply(&config, &cfg);
                CHECK_CHILD(config.setup_required == c.setup, label);
                CHECK_CHILD(config.setup_wizard_on_start == c.setup, label);
                // The rebuild hook is wired only when the host can use a build folder.
                CHECK_CHILD((config.rebuild_hook != nullptr) == c.rebuild, label);
                // When no rebuild hook is wired, the labels and help switch to the generate-only,
                // manual-rebuild texts.
                if (!c.rebuild) {
                    CHECK_CHILD(!strcmp(config.generate_button_label, "Generate sources…"), label);
                    CHECK_CHILD(!strcmp(config.sources_ready_text,
                                        "Sources generated. Rebuild manually, then relaunch."),
                                label);
                    CHECK_CHILD(!strcmp(config.generate_help,
                                        "Regenerates sources with the local quarnel SDK. "
                                        "CMake/build dir not found — rebuild manually with cmake "
                                        "--build, then relaunch."),
                                label);
                    char error[128] = "";
                    // Even though the tree exists, host_rebuild_game called directly refuses,
                    // because apply settled on no build folder.
                    CHECK_CHILD(host_rebuild_game(nullptr, nullptr, 0, error, sizeof(error),
                                                  nullptr, nullptr) == 0 &&
                                    !strcmp(error, "Project tree is not available."),
                                error);
                }
            },
            env);
    }
}

TEST(CodegenHost, TheRootIsFoundAboveTheWorkingFolderOrNotAtAll) {
    ProjectCase project;
    std::string inner = project.root + "/redava";
    project.run([&] {
        // With the variable removed, apply must search upward from the working folder. Starting in
        // redava, it finds the root one level up.
        unsetenv("QUARNEL_PROJECT_ROOT");
        CHECK_CHILD(chdir(inner.c_str()) == 0, inner);
        RedavaLauncherCConfig config{};
        CodegenHostConfig cfg = fixture_config();
        quarnel_codegen_host_apply(&config, &cfg);
        CHECK_CHILD(std::string(g_project_root) == project.root, g_project_root);
        CHECK_CHILD(config.pipeline_wired == 1, "");

        // A folder without the tree: nothing is wired, the hooks refuse.
        CHECK_CHILD(chdir(project.dir.path().c_str()) == 0, "");
        RedavaLauncherCConfig bare{};
        quarnel_codegen_host_apply(&bare, &cfg);
        // A second apply clears the g_project_root found by the first, so results from an earlier
        // apply are not kept.
        CHECK_CHILD(g_project_root[0] == '\0' && bare.pipeline_wired == 0, g_project_root);
        CHECK_CHILD(bare.generate_progress_hook == nullptr && bare.setup_required == 0, "");
        char error[128] = "";
        // Called directly, the generate hook refuses once no root is known.
        CHECK_CHILD(host_prepare_generate("rom.sfc", nullptr, 0, error, sizeof(error), nullptr,
                                          nullptr) == 0 &&
                        !strcmp(error, "Local codegen tools are not available."),
                    error);
    });
}

// The generator and the rebuild run inside the root, so relative names from
// the environment are made absolute; a script path the job's output cannot
// hold is refused before anything is written.
TEST(CodegenHost, RelativeFoldersAreMadeAbsoluteAndACutScriptPathIsRefused) {
    ProjectCase project;
    project.run([&] {
        // The working folder is the temporary folder, so relative values resolve against it and
        // not against the root.
        CHECK_CHILD(chdir(project.dir.path().c_str()) == 0, "");
        // A relative root with a trailing slash resolves to the root path without that slash.
        setenv("QUARNEL_PROJECT_ROOT", (std::string(kProjectName) + "/").c_str(), 1);
        setenv("QUARNEL_BUILD_DIR", "out", 1);
        RedavaLauncherCConfig config{};
        CodegenHostConfig cfg = fixture_config();
        quarnel_codegen_host_apply(&config, &cfg);
        CHECK_CHILD(std::string(g_project_root) == project.root, g_project_root);
        // "out" resolves against the working folder, giving the temporary folder's "out", not a
        // folder inside the root.
        CHECK_CHILD(std::string(quarnel_codegen_host_build_dir()) == project.dir.file("out"),
                    quarnel_codegen_host_build_dir());

        // Sixteen bytes cannot hold the script path. The hook returns 0 with this message instead
        // of writing a cut path.
        char output[16] = "", error[256] = "";
        CHECK_CHILD(host_rebuild_game(nullptr, output, sizeof(output), error, sizeof(error),
                                      nullptr, nullptr) == 0 &&
                        !strcmp(error, "Failed to form helper path."),
                    error);
        CHECK_CHILD(!file_exists(project.dir.file("out/redava_deferred_rebuild.sh")), "");
    });
}

// The id of a process that has ended.
std::string finished_pid(void) {
    // The child exits at once and is reaped. The rebuild script is given this id as the process to
    // wait for, so its wait ends immediately.
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

// Waits (bounded) for the detached program to write its marker.
std::string wait_for_marker(const std::string &path) {
    // The wait is bounded at 1200 × 50 ms, which is 60 seconds. The extra 50 ms lets the writer
    // finish the file after it appears. If the marker never appears, the result is an empty
    // string.
    for (int i = 0; i < 1200 && !file_exists(path); i++) usleep(50 * 1000);
    usleep(50 * 1000);
    return file_exists(path) ? read_text_file(path) : std::string();
}

// Writes the rebuild script for `project` in a child; its path.
std::string write_rebuild_script(ProjectCase &project) {
    // host_rebuild_game only writes the script and returns 1 with its path in output; nothing is
    // built here. Its two progress events are fixed texts.
    project.run([&] {
        RedavaLauncherCConfig config{};
        CodegenHostConfig cfg = fixture_config();
        quarnel_codegen_host_apply(&config, &cfg);
        Progress progress;
        char output[1100] = "", error[256] = "";
        CHECK_CHILD(host_rebuild_game(nullptr, output, sizeof(output), error, sizeof(error),
                                      Progress::record, &progress) == 1,
                    error);
        CHECK_CHILD(std::string(output) == project.root + "/build/redava_deferred_rebuild.sh",
                    output);
        const std::vector<std::pair<float, std::string>> expected = {
            {0.40f, "Scheduling Windows rebuild after exit…"},
            {1.0f, "Exiting so Windows can rebuild safely…"}};
        CHECK_CHILD(progress.events == expected, "");
    });
    std::string script = project.root + "/build/redava_deferred_rebuild.sh";
    // The script on disk is exactly the host's script text.
    EXPECT_EQ(read_text_file(script), quarnel_codegen_host_script_text());
    return script;
}

ChildRun run_script(ProjectCase &project, const std::string &script) {
    std::string build = project.root + "/build";
    ChildOptions options;
    options.cwd = project.dir.path();
    options.time_limit_seconds = 120;
    // The script receives these arguments in order: the id to wait for, the cmake found on PATH,
    // the build folder, the program path, the root, the target, the title and a final empty
    // argument. It runs from the temporary folder, with a 120-second limit.
    return run_child({"bash", script, finished_pid(), platform_find_program("cmake"), build,
                      build + "/fixture_game", project.root, "fixture_game", kTitle, ""},
                     [&] {
                         // Options are built by an immediately invoked lambda, so that bash's full
                         // path is set as the program.
                         options.program = platform_find_program("bash");
                         return options;
                     }());
}

// The next start of the launcher in `project`, its sources generated:
// after a rebuild that failed it offers the setup wizard again, says so on
// standard error and hands the wizard its line with the log's path.
void expect_next_start(ProjectCase &project, bool failed) {
    // The marker exists here, so setup_required can only come from the state of the last rebuild.
    std::filesystem::create_directories(project.root + "/src/gen");
    write_text_file(project.root + "/src/gen/dispatch_v2.c", "");
    const std::string log = project.root + "/build/quarnel_rebuild.log";
    project.run([&] {
        RedavaLauncherCConfig config{};
        CodegenHostConfig cfg = fixture_config();
        quarnel_codegen_host_apply(&config, &cfg);
        CHECK_CHILD(config.setup_required == (failed ? 1 : 0), "");
        CHECK_CHILD(config.setup_wizard_on_start == (failed ? 1 : 0), "");
        // A null setup_error_text counts as no notice.
        const std::string notice = config.setup_error_text ? config.setup_error_text : "";
        CHECK_CHILD(notice == (failed ? "The last rebuild failed. Fix the errors in its log, then "
                                        "Generate & rebuild again. Log: " +
                                            log
                                      : std::string()),
                    notice);
    });
    // The stderr line must appear exactly when the last rebuild failed; the bool found is compared
    // with failed.
    EXPECT_EQ(project.err.find("quarnel-codegen: the last rebuild failed; full log: " + log +
                               "\n") != std::string::npos,
              failed)
        << project.err;
}

TEST(CodegenHost, TheRebuildScriptBuildsAndStartsTheProgram) {
    ProjectCase project;
    std::string script = write_rebuild_script(project);
    ChildRun run = run_script(project, script);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string("Waiting for ") + kTitle + " to exit...\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::string("Starting ") + kTitle + "...\n"), std::string::npos);
    // The built program started with --launcher as its only argument.
    EXPECT_EQ(wait_for_marker(project.root + "/launched.txt"), "--launcher\n");
    std::string log = read_text_file(project.root + "/build/quarnel_rebuild.log");
    // The log holds cmake's configure output and the compiler's build output.
    EXPECT_NE(log.find("Build files have been written to"), std::string::npos) << log;
    EXPECT_NE(log.find("Linking C executable fixture_game"), std::string::npos) << log;
    EXPECT_TRUE(file_exists(project.root + "/build/fixture_game"));
    // A successful rebuild leaves no setup and no notice for the next start.
    expect_next_start(project, false);
}

// corvath-demo started with its launcher in a folder of its own, finding
// `project` as its project tree: its output, and the number of pixels in
// the theme's warning colour where the setup wizard shows its error line.
ChildRun start_program_in(const ProjectCase &project, int *warning_pixels) {
    TempDir dir;
    // The copies keep the built program's time: a program newer than the
    // rebuild log was rebuilt since, and no longer shows its failure.
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        const std::string from = std::string(CORVATH_BINARY_DIR) + "/" + name;
        copy_program(from, dir.file(name));
        // Each copy gets the source file's modification time, for the reason given above.
        std::filesystem::last_write_time(dir.file(name), std::filesystem::last_write_time(from));
    }
    launcher_assets_link(dir.path());
    const std::string shot = dir.file("start.png");
    ChildOptions options = xvfb_child_options(dir.path());
    options.set.push_back({"QUARNEL_PROJECT_ROOT", project.root});
    // The program waits, saves a screenshot to start.png and quits.
    options.set.push_back({"DIZ_SCRIPT", "wait:15;shot:" + shot + ";quit"});
    options.unset.insert(options.unset.end(), kUnset.begin(), kUnset.end());
    // QUARNEL_PROJECT_ROOT is set above, so it is taken back out of the list of names to remove.
    options.unset.erase(std::remove(options.unset.begin(), options.unset.end(),
                                    std::string("QUARNEL_PROJECT_ROOT")),
                        options.unset.end());
    options.unset.insert(options.unset.end(), {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES",
                                               "DIZ_TEST_HIDDEN", "DIZ_FORCE_SCALE"});
    std::vector<std::string> argv = xvfb_run_argv(dir.file("corvath-demo"));
    argv.push_back("--launcher");
    ChildRun run = run_child(argv, options);

    LauncherTheme theme;
    launcher_theme_by_name(&theme, "SNES");
    const float *warning = theme.colors[LAUNCHER_THEME_WARNING];
    *warning_pixels = 0;
    int width = 0, height = 0, channels = 0;
    // The screenshot is loaded as three-channel RGB. If there is no screenshot, warning_pixels
    // stays 0 and the caller's check fails.
    if (unsigned char *rgb = stbi_load(shot.c_str(), &width, &height, &channels, 3)) {
        // The wizard's error line, under its generate button (1100 x 880).
        for (int y = 575; y < 620 && y < height; y++)
            for (int x = 250; x < 850 && x < width; x++) {
                bool same = true;
                for (int c = 0; c < 3; c++)
                    same &= abs(rgb[(y * width + x) * 3 + c] - (int)lroundf(warning[c] * 255)) <= 2;
                *warning_pixels += same;
            }
        stbi_image_free(rgb);
    }
    return run;
}

// A step that fails stops the script with its line; what the tool printed
// is in the window and in the log.
TEST(CodegenHost, AFailedConfigureOrBuildIsLoggedAndStartsNothing) {
    // The fatal message stops the configure step, and the missing ";" in main.c stops the build
    // step. For the build, only the word "error" from the compiler is expected.
    const struct {
        const char *file, *text, *failure, *printed;
    } cases[] = {
        {"CMakeLists.txt",
         "cmake_minimum_required(VERSION 3.16)\nproject(fixture_game C)\n"
         "message(FATAL_ERROR \"fixture configure stopped here\")\n",
         "\nConfigure failed. Fix the errors above, then retry.\n",
         "fixture configure stopped here"},
        {"main.c", "int main(void) { return 0 }\n",
         "\nBuild failed. Fix the errors above, then rebuild manually.\n", "error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ProjectCase project;
        // The broken file replaces the project's copy before the script is written and run.
        write_text_file(project.root + "/" + c.file, c.text);
        std::string script = write_rebuild_script(project);
        ChildRun run = run_script(project, script);
        EXPECT_NE(run.exit_code, 0);
        EXPECT_NE(run.out.find(c.failure), std::string::npos) << run.out << run.err;
        // No "Starting" line appears and no launched.txt exists, so the program was not started
        // after the failure.
        EXPECT_EQ(run.out.find("Starting "), std::string::npos);
        EXPECT_FALSE(file_exists(project.root + "/launched.txt"));
        EXPECT_NE((run.out + run.err).find(c.printed), std::string::npos);
        // The log ends with the failure, and the next start offers the
        // wizard again; a rebuild that then succeeds ends that.
        const std::string log = read_text_file(project.root + "/build/quarnel_rebuild.log");
        EXPECT_NE(log.find(c.printed), std::string::npos);
        // The log ends with the script's failure message followed by the "rebuild failed" footer.
        const std::string ending = std::string(c.failure) + "==== rebuild failed ====\n";
        // This stops the test before substr can be called on a log shorter than the expected
        // ending.
        ASSERT_GE(log.size(), ending.size());
        EXPECT_EQ(log.substr(log.size() - ending.size()), ending) << log;
        expect_next_start(project, true);
        // A program newer than the log was rebuilt since, by hand: the
        // failure no longer counts; a log newer than the program again does.
        const std::string log_path = project.root + "/build/quarnel_rebuild.log";
        // A failure counts only while the log is newer than the program reported by
        // quarnel_exe_path. Moving the log an hour before it makes the failure ignored, and
        // restoring the time makes it count again.
        const auto failed_at = std::filesystem::last_write_time(log_path);
        char program[4096];
        ASSERT_TRUE(quarnel_exe_path(program, sizeof(program)));
        std::filesystem::last_write_time(log_path, std::filesystem::last_write_time(program) -
                                                       std::chrono::hours(1));
        expect_next_start(project, false);
        std::filesystem::last_write_time(log_path, failed_at);
        expect_next_start(project, true);
        // The real program's next start: the wizard is open with the line.
        int warning_pixels = 0;
        // The screenshot's warning-coloured pixels show the error line in the open wizard.
        const ChildRun next = start_program_in(project, &warning_pixels);
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_NE(next.err.find("quarnel-codegen: the last rebuild failed; full log: " +
                                project.root + "/build/quarnel_rebuild.log\n"),
                  std::string::npos)
            << next.err;
        EXPECT_GT(warning_pixels, 200) << "no error line in the wizard";
        // The unbroken file is restored from the test data. The same script then succeeds, and the
        // next start no longer offers setup.
        std::filesystem::copy_file(
            std::string(CORVATH_TEST_DATA_DIR) + "/codegen_project/" + c.file,
            project.root + "/" + c.file, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(run_script(project, script).exit_code, 0);
        expect_next_start(project, false);
    }
}

TEST(CodegenHost, RelaunchRemembersTheRomAndRunsTheRebuildScript) {
    ProjectCase project;
    std::string bin = project.dir.file("bin"), work = project.dir.file("work");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(work);
    // The probe is copied into bin under the game's executable name. rom.cfg, when written, sits
    // beside it.
    std::string probe = copy_host_probe(bin, "fixture_game");
    std::string rom = project.root + "/" + kRomName;
    ChildOptions options;
    options.cwd = work;
    options.set = {{"QUARNEL_PROJECT_ROOT", project.root},
                   {"PALVANE_TOOLCHAIN_CACHE", project.dir.file("cache")},
                   {"HOME", project.dir.file("home")},
                   {"PROBE_GAME_TITLE", kTitle}};
    // Only these four are removed. The probe is a plain child, not forked through ProjectCase.
    options.unset = {"PALVANE_TOOLCHAIN_DIR", "CMAKE", "PYTHON", "QUARNEL_BUILD_DIR"};

    // Mode "none" gives no program to relaunch. The probe exits with 1 and does not write rom.cfg.
    ChildRun none = run_child({probe, "codegen-relaunch", "none", rom}, options);
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.err, "quarnel-codegen: relaunch requested but no path\n");
    EXPECT_FALSE(file_exists(bin + "/rom.cfg"));

    // A recorded program is started with --launcher; a ROM path with a line
    // break is not remembered, and the relaunch goes on.
    ChildRun self = run_child({probe, "codegen-relaunch", "self", "a\nb.sfc"}, options);
    EXPECT_EQ(self.exit_code, 0) << self.err;
    EXPECT_NE(self.err.find("quarnel-codegen: relaunching " + probe + "\n"), std::string::npos)
        << self.err;
    EXPECT_NE(self.err.find("rom.cfg is left as it was"), std::string::npos) << self.err;
    EXPECT_FALSE(file_exists(bin + "/rom.cfg"));

    // In script mode, rom.cfg gets the ROM path plus a line feed, and the deferred script builds
    // and starts the program.
    ChildRun run = run_child({probe, "codegen-relaunch", "script", rom}, options);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("quarnel-codegen: starting deferred rebuild helper\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_text_file(bin + "/rom.cfg"), rom + "\n");
    EXPECT_EQ(wait_for_marker(project.root + "/launched.txt"), "--launcher\n");
    // The relaunch leaves nothing in its working folder.
    EXPECT_TRUE(folder_entries(work).empty());
}

} // namespace
