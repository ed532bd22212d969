// The post-mortem report: its members in order from the machine's state
// (written in-process), and every exit path of real programs in temporary
// folders: corvath-demo under SDL's dummy drivers ending normally, through
// the crash drill's Die and through its fault, and the crash probe ending by
// abort(), a stack overflow and a fault inside the report itself. Every
// report is parsed with Python's json module.
#include "host/host_report.h"
#include "host/post_mortem.h"

#include "console/snes.h"
#include "platform/platform_crash.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/recomp_stack.h"
#include "support/crash_report.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Both test binaries are copied or run from this build folder, which comes from a compile-time
// macro.
const std::string kBuild = CORVATH_BINARY_DIR;

// Returns the names of entries in `folder` that start with "crash_report_", in the order readdir
// yields them; a folder that cannot be opened gives an empty list. `rfind(prefix, 0) == 0` is the
// prefix test.
std::vector<std::string> crash_copies(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.rfind("crash_report_", 0) == 0) names.push_back(name);
    }
    closedir(dir);
    return names;
}

// True when `wanted` appear in `keys` in this order (others may sit between).
bool in_order(const std::vector<std::string> &keys, const std::vector<std::string> &wanted) {
    // `next` only moves forward, so this is a subsequence test. For keys {a,x,b}, wanted {a,b}
    // reaches 2 and is true, while wanted {b,a} stops at 1 and is false. An empty `wanted` is
    // always true.
    size_t next = 0;
    for (const std::string &key : keys)
        if (next < wanted.size() && key == wanted[next]) next++;
    return next == wanted.size();
}

// These are the members the report writes itself, in the order check_common requires. Other
// members, such as game_section or fatal, may sit between them.
const std::vector<std::string> kOwnMembers = {"reason",
                                              "timestamp",
                                              "build",
                                              "os",
                                              "sdl",
                                              "modules",
                                              "breadcrumbs",
                                              "seh",
                                              "status",
                                              "cpu",
                                              "wram",
                                              "redava_stack",
                                              "stack_balance",
                                              "unresolved_abandons",
                                              "dispatch_log",
                                              "ppu_frames",
                                              "trace_recent",
                                              "dbpb_recent",
                                              "scoped_tripwire",
                                              "px_tripwire",
                                              "threads"};

// The ASSERT returns only from this helper, so an unparsable report skips the rest of these
// checks. The reason is compared as a JSON string with its quotes. "threads" must come last, hold
// exactly one thread with these members in this order, and have at least one frame.
void check_common(const ReportView &report, const std::string &reason) {
    ASSERT_TRUE(report.valid) << report.error;
    EXPECT_EQ(report.at("reason"), "\"" + reason + "\"");
    EXPECT_TRUE(in_order(report.keys(), kOwnMembers)) << report.at("keys");
    EXPECT_EQ(report.keys().back(), "threads");
    EXPECT_EQ(report.at("threads.length"), "1");
    EXPECT_EQ(report.at("keys.threads.0"), "tid,name,rip,rsp,rbp,frames");
    EXPECT_NE(report.at("threads.0.frames.length"), "0");
}

// This is the game-section callback. It writes one whole member line in the report's own
// indentation, with a trailing comma and newline.
void write_test_section(SafeText *text) {
    safe_text_put(text, "  \"game_section\": {\"level\": 3},\n");
}

TEST(PostMortem, ReportHoldsTheMachineInTheWrittenOrder) {
    TempDir dir;
    // The report is written into the current folder, so the test moves into a fresh one.
    ScopedCwd cwd(dir.path());
    // The bytes are 0xA0..0xAF, so element 15 of wram.GameMode_0100 is expected as 0xAF = 175. The
    // 0x7F at 0x18003 is expected as element 3 (127) of init_sig_7F8000.
    for (int i = 0; i < 16; i++) g_ram[0x100 + i] = (uint8_t)(0xA0 + i);
    g_ram[0x18003] = 0x7F;
    // The report prints these in decimal: A 0x1234 = 4660, S 0x1FF0 = 8176 and DB 0x7E = 126.
    g_cpu.A = 0x1234, g_cpu.X = 7, g_cpu.S = 0x1FF0, g_cpu.DB = 0x7E, g_cpu.e = 1;
    snes_frame_counter = 77;
    // frames.0 is the last push, so the stack is listed top first. The quotes in the second name
    // check the JSON escaping.
    RedavaStackPush("outer_func");
    RedavaStackPush("inner \"func\"");
    redava_post_mortem_set_game_section(write_test_section);

    // With no fault, "seh" is null, and no crash_report_ copy or leftover temporary may remain.
    redava_post_mortem_dump("atexit", nullptr);
    ReportView report = read_report(dir.file("last_run_report.json"));
    check_common(report, "atexit");
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
    EXPECT_TRUE(crash_copies(dir.path()).empty());
    const std::pair<const char *, const char *> expected[] = {
        {"seh", "null"},
        {"keys.status", "frame,main_cycles,trace_write_idx,dbpb_write_idx"},
        {"status.frame", "77"},
        {"keys.cpu", "A,X,Y,S,D,DB,PB,P,m_flag,x_flag,emulation"},
        {"cpu.A", "4660"},
        {"cpu.S", "8176"},
        {"cpu.DB", "126"},
        {"cpu.emulation", "1"},
        {"keys.wram", "GameMode_0100,DP_0080,DP_low_0000,sprite_type_009E,sprite_status_14C8,"
                      "player_state_1925,init_sig_7F8000"},
        {"wram.GameMode_0100.length", "16"},
        {"wram.GameMode_0100.15", "175"},
        {"wram.init_sig_7F8000.3", "127"},
        {"wram.player_state_1925.length", "32"},
        {"redava_stack.top", "2"},
        {"redava_stack.frames.0", "\"inner \\\"func\\\"\""},
        {"redava_stack.frames.1", "\"outer_func\""},
        {"game_section.level", "3"},
    };
    // The path is printed with each failure, so a mismatch names its member.
    for (const auto &[path, value] : expected) EXPECT_EQ(report.at(path), value) << path;
    // The game section is placed between redava_stack and stack_balance.
    EXPECT_TRUE(in_order(report.keys(), {"redava_stack", "game_section", "stack_balance"}));

    // A fault: the "seh" member from it, and a preserved copy.
    PlatformFault fault = {};
    // 0x401000 is 4198400 in the report. A write access adds the access and fault_addr members.
    fault.code = SIGSEGV;
    fault.address = 0x401000;
    fault.access = kPlatformAccessWrite;
    fault.fault_addr = 0;
    redava_post_mortem_dump("seh", &fault);
    report = read_report(dir.file("last_run_report.json"));
    check_common(report, "seh");
    EXPECT_EQ(report.at("keys.seh"), "code,address,last_redava_func,access,fault_addr");
    EXPECT_EQ(report.at("seh.code"), "11");
    EXPECT_EQ(report.at("seh.address"), "4198400");
    EXPECT_EQ(report.at("seh.access"), "\"write\"");
    EXPECT_EQ(report.at("seh.fault_addr"), "0");
    // A dump with a fault leaves exactly one crash copy, byte for byte equal to the report.
    std::vector<std::string> copies = crash_copies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_text_file(dir.file(copies[0])),
              read_text_file(dir.file("last_run_report.json")));

    // With no access kind the seh member ends after last_redava_func. A null reason is written as
    // "unknown".
    fault.access = kPlatformAccessNone; // not a memory fault: no access member
    fault.code = SIGFPE;
    redava_post_mortem_dump(nullptr, &fault);
    report = read_report(dir.file("last_run_report.json"));
    check_common(report, "unknown");
    EXPECT_EQ(report.at("keys.seh"), "code,address,last_redava_func");

    // The callback and both pushed frames are undone, so later tests in this process see neither.
    redava_post_mortem_set_game_section(nullptr);
    RedavaStackPop();
    RedavaStackPop();
}

// Crash runs in the sanitizer build leave the signals to the program.
void let_program_handle_crashes(ChildOptions *options) {
    // The program's own handlers must get SIGSEGV and SIGABRT. Any options already set are kept,
    // and an unset variable yields a leading ':'.
    const char *asan = getenv("ASAN_OPTIONS");
    options->set.push_back(
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":handle_segv=0:handle_abort=0"});
}

// Dummy SDL drivers and no display let the demo run headless, and QUARNEL_RUN_FRAMES is set to
// 300.
ChildOptions demo_options(const TempDir &dir, const char *crash_test) {
    ChildOptions options;
    options.cwd = dir.path();
    options.set = {
        {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"QUARNEL_RUN_FRAMES", "300"}};
    if (crash_test) options.set.push_back({"QUARNEL_CRASH_TEST", crash_test});
    // QUARNEL_CRASH_TEST is last so that pop_back removes exactly it when the test sets its own
    // value. Otherwise a value inherited from the parent would be cleared.
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARNEL_CRASH_TEST"};
    if (crash_test) options.unset.pop_back();
    let_program_handle_crashes(&options);
    options.time_limit_seconds = 60;
    return options;
}

// The binary and its .sfc are copied side by side into the temp folder with mode 0755. Each run
// then has a private folder for its report and copies.
void install_demo(const TempDir &dir) {
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        write_text_file(dir.file(name), read_text_file(kBuild + "/" + name));
        chmod(dir.file(name).c_str(), 0755);
    }
}

// A killed child shows exit_code -1 together with its signal. A clean exit, including the "die"
// drill's exit 1, shows signal 0.
TEST(PostMortem, DemoLeavesAReportAtEveryExit) {
    struct Case {
        const char *crash_test; // QUARNEL_CRASH_TEST, or null
        int exit_code, signal;
        const char *reason;
        bool copy;
    } cases[] = {
        {nullptr, 0, 0, "atexit", false},
        {"die", 1, 0, "atexit", true},
        {"1", -1, SIGSEGV, "seh", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.crash_test ? c.crash_test : "normal exit");
        // A fresh folder per case keeps one case's report and copies from being counted in the
        // next.
        TempDir dir;
        install_demo(dir);
        ChildRun run =
            run_child({dir.file("corvath-demo"), "--no-launcher"}, demo_options(dir, c.crash_test));
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_EQ(run.signal, c.signal);
        ReportView report = read_report(dir.file("last_run_report.json"));
        check_common(report, c.reason);
        EXPECT_EQ(report.at("build.game"), "\"Corvath demo\"");
        std::vector<std::string> copies = crash_copies(dir.path());
        // Only the crash cases must leave a preserved copy, and its name must appear in the stderr
        // line.
        ASSERT_EQ(copies.size(), c.copy ? 1u : 0u);
        if (c.copy) {
            EXPECT_NE(run.err.find("[post_mortem] crash report preserved: ./" + copies[0]),
                      std::string::npos);
            EXPECT_EQ(read_text_file(dir.file(copies[0])),
                      read_text_file(dir.file("last_run_report.json")));
        }
        // A normal exit is expected to leave seh null and no fatal member at all.
        if (!c.crash_test) {
            EXPECT_EQ(report.at("seh"), "null");
            EXPECT_EQ(report.at("fatal"), "<missing>");
            continue;
        }
        // The drill fires on the 120th main-loop iteration.
        EXPECT_NE(
            run.err.find("QUARNEL_CRASH_TEST firing (mode=" + std::string(c.crash_test) + ")"),
            std::string::npos);
        // The frame counter recorded at the crash must be below 120, the iteration at which the
        // drill fires.
        EXPECT_LT(std::stoi(report.at("status.frame")), 120);
        if (c.signal) {
            EXPECT_NE(run.err.find("*** CRASH (signal 11) at 0x"), std::string::npos);
            EXPECT_NE(run.err.find("    access violation: write at 0x0\n"), std::string::npos);
            EXPECT_EQ(report.at("seh.code"), "11");
            EXPECT_EQ(report.at("seh.access"), "\"write\"");
            EXPECT_EQ(report.at("seh.fault_addr"), "0");
            // The faulting address, the thread's rip and the first frame's pc must all agree, and
            // that frame must resolve to platform_crash_null_write.
            EXPECT_EQ(report.at("seh.address"), report.at("threads.0.rip"));
            EXPECT_EQ(report.at("threads.0.frames.0.pc"), report.at("threads.0.rip"));
            EXPECT_NE(report.at("threads.0.frames.0.name").find("platform_crash_null_write"),
                      std::string::npos);
            EXPECT_EQ(report.at("sdl.video_driver"), "\"dummy\"");
        } else {
            EXPECT_EQ(report.at("fatal"), "\"QUARNEL_CRASH_TEST=die drill\"");
            EXPECT_EQ(report.at("seh"), "null");
        }
    }
}

// Exit 134 is 128 + SIGABRT (6); the abort cases report reason "signal" with seh null. The signal
// cases are killed and report "seh".
TEST(PostMortem, AbortAndStackOverflowReport) {
    struct Case {
        const char *mode;
        int exit_code, signal;
        const char *reason;
    } cases[] = {
        {"abort", 134, 0, "signal"},
        {"overflow", -1, SIGSEGV, "seh"},
        // The report at exit faults inside itself: the fault's report is
        // written under the same (recursive) lock instead of deadlocking.
        {"fault-in-report", -1, SIGSEGV, "seh"},
        {"raise-fpe", -1, SIGFPE, "seh"},
        // The handler uses no stdio, allocator or blocking lock: neither a
        // thread holding standard error's lock nor an abort from inside the
        // allocator (whose own checks catch the double free in the
        // sanitizer build) keeps it from reporting.
        {"stdio-held", 134, 0, "signal"},
#if !defined(__SANITIZE_ADDRESS__)
        {"double-free", 134, 0, "signal"},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        ChildOptions options;
        options.cwd = dir.path();
        options.time_limit_seconds = 10;
        let_program_handle_crashes(&options);
        // The probe runs in the temp folder with a 10-second limit, so a hang fails the case
        // rather than the suite.
        ChildRun run = run_child({kBuild + "/tests/corvath_crash_probe", c.mode}, options);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_EQ(run.signal, c.signal);
        ReportView report = read_report(dir.file("last_run_report.json"));
        check_common(report, c.reason);
        EXPECT_EQ(report.at("build.game"), "\"crash probe\"");
        // Every probe case, abort or signal, leaves exactly one crash copy.
        EXPECT_EQ(crash_copies(dir.path()).size(), 1u);
        // rfind at position 0 checks that stderr begins with this host_report line.
        EXPECT_EQ(run.err.rfind("[host +0.000s] host_report: crash probe 1.0\n", 0), 0u);
        // SIGFPE is not a memory fault, so it carries no access member. The other signals are
        // write faults, and the abort cases print the recomp-func line.
        if (c.signal == SIGFPE) {
            EXPECT_EQ(report.at("seh.code"), std::to_string(SIGFPE));
            EXPECT_EQ(report.at("keys.seh"), "code,address,last_redava_func"); // no access
        } else if (c.signal) {
            EXPECT_EQ(report.at("seh.access"), "\"write\"");
        } else {
            EXPECT_NE(run.err.find("*** CRASH (signal 6) in recomp func: (none) ***"),
                      std::string::npos);
            EXPECT_EQ(report.at("seh"), "null");
        }
    }
}

// A handler that stalls all the same is ended by the backstop alarm with
// 128 + the signal, a few seconds later.
TEST(PostMortem, StalledHandlerEndsByTheBackstop) {
    TempDir dir;
    ChildOptions options;
    options.cwd = dir.path();
    // The limit covers the backstop delay plus a margin, so only a stall past the backstop fails
    // the run.
    options.time_limit_seconds = 10 + kPlatformCrashBackstopSeconds;
    let_program_handle_crashes(&options);
    ChildRun run = run_child({kBuild + "/tests/corvath_crash_probe", "stall"}, options);
    // The child exits with 134 rather than dying by the signal, and no report is written.
    EXPECT_EQ(run.exit_code, 128 + SIGABRT) << run.err;
    EXPECT_NE(run.err.find("*** CRASH (signal 6)"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("last_run_report.json")));
}

// A fault inside the fault's own report ends the process at once; the report
// of the run before stays whole, since reports are renamed into place.
TEST(PostMortem, SecondFaultEndsAtOnceAndKeepsThePreviousReport) {
    TempDir dir;
    // This content must survive untouched, since the second fault ends the run before any report
    // replaces it.
    write_text_file(dir.file("last_run_report.json"), "previous\n");
    ChildOptions options;
    options.cwd = dir.path();
    let_program_handle_crashes(&options);
    ChildRun run = run_child({kBuild + "/tests/corvath_crash_probe", "fault-twice"}, options);
    // 128 + SIGSEGV = 139, returned as an exit status (signal 0) rather than death by signal; no
    // crash copy is made.
    EXPECT_EQ(run.exit_code, 128 + SIGSEGV) << run.err;
    EXPECT_EQ(run.signal, 0);
    EXPECT_NE(run.err.find("*** CRASH (signal 11) at 0x"), std::string::npos);
    EXPECT_EQ(read_text_file(dir.file("last_run_report.json")), "previous\n");
    EXPECT_TRUE(crash_copies(dir.path()).empty());
}

TEST(PostMortem, ReadOnlyFolderIsReportedAndNothingHangs) {
    for (const char *crash_test : {(const char *)nullptr, "1"}) {
        SCOPED_TRACE(crash_test ? crash_test : "normal exit");
        TempDir dir;
        install_demo(dir);
        // The folder is made read-only, and as_nobody runs the child as a user the mode bits bind
        // (root would bypass them). The report must then fail with a stderr line instead of
        // hanging.
        chmod(dir.path().c_str(), 0555);
        ChildOptions options = demo_options(dir, crash_test);
        options.as_nobody = true;
        // Only a hang reaches this; a sanitizer build on a busy machine
        // needs well over 30 seconds for the run.
        options.time_limit_seconds = 120;
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        // The crash case is still killed by SIGSEGV; the normal case exits 0.
        EXPECT_EQ(run.signal, crash_test ? SIGSEGV : 0) << run.err;
        EXPECT_EQ(run.exit_code, crash_test ? -1 : 0);
        EXPECT_NE(run.err.find("[post_mortem] cannot write last_run_report.json: "),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(file_exists(dir.file("last_run_report.json")));
        EXPECT_TRUE(crash_copies(dir.path()).empty());
        // The write bit is given back before dir goes out of scope.
        chmod(dir.path().c_str(), 0755);
    }
}

// The report goes through the writer's rules, at an orderly exit and inside
// the abort handler alike: kept as a link into another folder it stays a
// link and the report lands where it leads; a FIFO, and a read-only file of
// a user who may not write it, are left as they are with a line, and
// nothing waits on the FIFO.
TEST(PostMortem, ReportKeptAsALinkOrNotReplaceableFollowsTheWritersRules) {
    enum Kind { kLink, kFifo, kReadOnly };
    const struct {
        const char *what;
        Kind kind;
    } kinds[] = {{"a link", kLink}, {"a FIFO", kFifo}, {"a read-only file", kReadOnly}};
    // Each kind of existing report path is tried at an orderly exit and inside the abort handler.
    for (const char *mode : {"exit", "abort"}) {
        for (const auto &k : kinds) {
            SCOPED_TRACE(std::string(mode) + ", " + k.what);
            TempDir dir;
            // 0777 lets the child, running as nobody, create temporaries in the folder whatever
            // the umask left.
            ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
            const std::string report = dir.file("last_run_report.json");
            const std::string other = dir.file("other");
            ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
            ASSERT_EQ(chmod(other.c_str(), 0777), 0);
            if (k.kind == kLink) {
                write_text_file(other + "/kept.json", "previous\n");
                ASSERT_EQ(chmod((other + "/kept.json").c_str(), 0666), 0);
                // The relative target resolves from the report's own folder to other/kept.json.
                ASSERT_EQ(symlink("other/kept.json", report.c_str()), 0);
            } else if (k.kind == kFifo) {
                ASSERT_EQ(mkfifo(report.c_str(), 0666), 0);
                ASSERT_EQ(chmod(report.c_str(), 0666), 0);
            } else {
                write_text_file(report, "previous\n");
                ASSERT_EQ(chmod(report.c_str(), 0444), 0);
            }
            ChildOptions options;
            options.cwd = dir.path();
            options.as_nobody = true;
            let_program_handle_crashes(&options);
            ChildRun run = run_child({kBuild + "/tests/corvath_crash_probe", mode}, options);
            // The exit mode must end 0, and the abort mode 128 + SIGABRT = 134.
            EXPECT_EQ(run.exit_code, std::string(mode) == "exit" ? 0 : 128 + SIGABRT) << run.err;
            struct stat info;
            // lstat does not follow the link, so this checks what sits at the report path itself.
            ASSERT_EQ(lstat(report.c_str(), &info), 0);
            if (k.kind == kLink) {
                EXPECT_TRUE(S_ISLNK(info.st_mode));
                // Through the link the report lands in other/kept.json with no error line.
                // Temporaries may be left in neither folder.
                check_common(read_report(other + "/kept.json"),
                             mode == std::string("exit") ? "atexit" : "signal");
                EXPECT_EQ(run.err.find("[post_mortem] cannot write"), std::string::npos) << run.err;
                EXPECT_TRUE(temporaries_in(dir.path()).empty());
                EXPECT_TRUE(temporaries_in(other).empty());
                continue;
            }
            // A FIFO must stay a FIFO, and the read-only file must keep its content and its 0444
            // mode.
            EXPECT_EQ(k.kind == kFifo, S_ISFIFO(info.st_mode));
            if (k.kind == kReadOnly) {
                EXPECT_EQ(read_text_file(report), "previous\n");
                EXPECT_EQ(info.st_mode & 07777, 0444u);
            }
            // The expected reason differs by kind: "not a regular file" for the FIFO, "Permission
            // denied" for the read-only file.
            EXPECT_NE(
                run.err.find(std::string("[post_mortem] cannot write last_run_report.json: ") +
                             (k.kind == kFifo ? "not a regular file\n" : "Permission denied\n")),
                std::string::npos)
                << run.err;
            // A refused report leaves no temporaries and no crash copy behind.
            EXPECT_TRUE(temporaries_in(dir.path()).empty());
            EXPECT_TRUE(crash_copies(dir.path()).empty());
        }
    }
}

} // namespace
