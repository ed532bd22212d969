// The desktop program end to end: corvath-demo and corvath copied into
// temporary folders and run there as a person would, under SDL's dummy
// drivers and under Xvfb, checked by exit status, output lines, the files
// they leave and the picture of a given frame; and the host's descriptor
// checks and game hooks in-process.
//
// Runs that may reach an error box (Die, "Wrong ROM") have DISPLAY and
// WAYLAND_DISPLAY removed: SDL's message box would otherwise wait for a
// person on a reachable display.
#include "host/config.h"
#include "host/desktop_host.h"
#include "presentation/snes_overlay_draw.h"
#include "runtime/common_rtl.h"
#include "support/golden_image.h"
#include "support/host_files.h"
#include "support/played_tone.h"
#include "support/ppm_file.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;
const std::string kGolden = std::string(CORVATH_TEST_DATA_DIR) + "/golden/corvath_demo_300.png";

void copy_file(const std::string &from, const std::string &to) {
    copy_program(from, to);
}

// A folder holding the program and, unless left out, the demo cartridge.
void install(const TempDir &dir, const char *program, bool with_demo_rom) {
    copy_file(kBuild + "/" + program, dir.file(program));
    if (with_demo_rom) copy_file(kBuild + "/corvath-demo.sfc", dir.file("corvath-demo.sfc"));
}

// A file named "mods" keeps the mod catalog (mods/preloaded) from opening:
// the program then plays without mods, and no commit checks the ROM against
// the catalog's target.
void without_mods(const TempDir &dir) {
    write_text_file(dir.file("mods"), "");
}

ChildOptions headless(const TempDir &dir, int frames) {
    ChildOptions options;
    options.cwd = dir.path();
    options.set = {{"SDL_VIDEODRIVER", "dummy"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"QUARNEL_RUN_FRAMES", std::to_string(frames)}};
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.time_limit_seconds = 60;
    return options;
}

// The graphics libraries SDL loads for a real video driver (X11, the
// offscreen one) keep allocations past exit that the sanitizer build's leak
// check reports as the program's; the program's own leaks are checked by the
// dummy-driver runs.
void without_leak_check(ChildOptions *options) {
    const char *asan = getenv("ASAN_OPTIONS");
    options->set.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
}

// A 256 x 224 picture written by the program; empty (with a failure) when
// the file is missing or has another size.
std::vector<uint32_t> read_picture(const std::string &ppm) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    bool read = read_ppm(ppm, &pixels, &width, &height);
    EXPECT_TRUE(read) << ppm;
    EXPECT_EQ(width, 256) << ppm;
    EXPECT_EQ(height, 224) << ppm;
    if (!read || width != 256 || height != 224) pixels.clear();
    return pixels;
}

void expect_golden_picture(const std::string &ppm, const std::string &golden = kGolden) {
    std::vector<uint32_t> pixels = read_picture(ppm);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(golden_image_matches(golden, pixels.data(), 256, 224, 256));
}

TEST(DesktopProgram, DemoPlaysHeadlessAndLeavesThePicture) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    ChildOptions options = headless(dir, 300);
    options.set.push_back({"QUARNEL_SCREENSHOT", dir.file("shot.ppm")});
    options.set.push_back({"QUARNEL_SCREENSHOT_FRAME", "300"});
    ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 300 frames"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("screenshot: wrote " + dir.file("shot.ppm") + " (256x224) at frame 300"),
              std::string::npos);
    EXPECT_NE(run.err.find("renderer initialized: sdl"), std::string::npos);
    EXPECT_NE(run.out.find("[config.ini] Generated config.ini in the anchored directory"),
              std::string::npos);
    // Its own files beside it: the default configuration, the key bindings,
    // the remembered ROM and the save folder.
    EXPECT_TRUE(file_exists(dir.file("config.ini")));
    EXPECT_TRUE(file_exists(dir.file("keybinds.ini")));
    EXPECT_EQ(read_text_file(dir.file("rom.cfg")).rfind(dir.file("corvath-demo.sfc"), 0), 0u);
    struct stat info;
    EXPECT_EQ(stat(dir.file("saves").c_str(), &info), 0);
    expect_golden_picture(dir.file("shot.ppm"));
}

TEST(DesktopProgram, DemoPlaysInAnXWindow) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    ChildOptions options;
    options.cwd = dir.path();
    options.set = {{"SDL_AUDIODRIVER", "dummy"},
                   {"QUARNEL_RUN_FRAMES", "300"},
                   {"QUARNEL_SCREENSHOT", dir.file("shot.ppm")},
                   {"QUARNEL_SCREENSHOT_FRAME", "300"}};
    options.unset = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    options.time_limit_seconds = 120;
    without_leak_check(&options);
    ChildRun run = run_child({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                              dir.file("corvath-demo"), "--no-launcher"},
                             options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("SDL init ok: video=x11"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("window created: 960x720"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 300 frames"), std::string::npos);
    expect_golden_picture(dir.file("shot.ppm"));
}

// Every name in a folder, hidden ones too.
std::set<std::string> all_entries(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A display that cannot be opened is no start: SDL would fall back on its
// own to its offscreen driver and the program would run with a window no one
// sees. The launcher's start and the game's (--no-launcher) end at once with
// the display named and a way to run without a window, before the program
// writes a file of its own (only the report every exit leaves). A driver the
// player names (dummy) plays as before, display or not.
TEST(DesktopProgram, AStartWithoutADisplayNamesItAndEnds) {
    const std::string x_line = "No display: the X display \":77\" (DISPLAY) cannot be opened: ";
    const std::string none_line = "No display: neither DISPLAY nor WAYLAND_DISPLAY names one";
    const struct {
        const char *what;
        const char *display;      // null: unset
        const char *video_driver; // null: unset
        std::vector<std::string> args;
        int exit_code;
        const std::string *line; // null: a run that plays
    } cases[] = {
        {"the launcher's start", ":77", nullptr, {}, 1, &x_line},
        {"the game's start", ":77", nullptr, {"--no-launcher"}, 1, &x_line},
        {"no display named", nullptr, nullptr, {"--no-launcher"}, 1, &none_line},
        {"the dummy driver named", ":77", "dummy", {}, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        install(dir, "corvath-demo", true);
        const std::set<std::string> before = all_entries(dir.path());
        ChildOptions options = headless(dir, 5);
        options.unset = {"WAYLAND_DISPLAY"};
        if (c.display)
            options.set.push_back({"DISPLAY", c.display});
        else
            options.unset.push_back("DISPLAY");
        if (c.video_driver)
            options.set[0] = {"SDL_VIDEODRIVER", c.video_driver};
        else
            options.unset.push_back("SDL_VIDEODRIVER");
        // The session bus library SDL starts for a game that plays keeps an
        // allocation past exit when DISPLAY names a display.
        if (!c.line) without_leak_check(&options);
        // A start that does not end (the launcher waiting with no window)
        // is killed.
        options.time_limit_seconds = 20;
        std::vector<std::string> argv = {dir.file("corvath-demo")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildRun run = run_child(argv, options);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
        if (!c.line) {
            EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 5 frames"), std::string::npos)
                << run.err;
            continue;
        }
        EXPECT_NE(run.err.find(*c.line), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("To run without a window, set SDL_VIDEODRIVER=dummy\n"),
                  std::string::npos)
            << run.err;
        // Only the report every exit leaves.
        std::set<std::string> after = before;
        after.insert("last_run_report.json");
        EXPECT_EQ(all_entries(dir.path()), after);
    }
}

// A headless run in `dir` of the program named first in `argv`, with
// [Graphics] NewRenderer = `renderer` in its configuration, ending after
// `frames` frames; the picture of the last frame (empty on a failure).
std::vector<uint32_t> last_picture_with_renderer(const TempDir &dir,
                                                 const std::vector<std::string> &argv, int renderer,
                                                 int frames, ChildOptions options = {},
                                                 ChildRun *run_out = {}) {
    write_text_file(dir.file("config.ini"),
                    "[Graphics]\nNewRenderer = " + std::to_string(renderer) + "\n");
    ChildOptions run_options = headless(dir, frames);
    run_options.set.insert(run_options.set.end(), options.set.begin(), options.set.end());
    run_options.set.push_back({"QUARNEL_SCREENSHOT", dir.file("shot.ppm")});
    run_options.set.push_back({"QUARNEL_SCREENSHOT_FRAME", std::to_string(frames)});
    ChildRun run = run_child(argv, run_options);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("config parsed: output=0 new_renderer=" + std::to_string(renderer)),
              std::string::npos)
        << run.err;
    if (run_out) *run_out = run;
    return read_picture(dir.file("shot.ppm"));
}

const std::string kMode4Golden =
    std::string(CORVATH_TEST_DATA_DIR) + "/golden/legacy_mode4_offsets.png";

TEST(DesktopProgram, BothRenderersDrawTheDemoAlike) {
    std::vector<uint32_t> pictures[2];
    for (int renderer : {0, 1}) {
        TempDir dir;
        install(dir, "corvath-demo", true);
        pictures[renderer] = last_picture_with_renderer(
            dir, {dir.file("corvath-demo"), "--no-launcher"}, renderer, 300);
    }
    ASSERT_FALSE(pictures[0].empty());
    EXPECT_TRUE(pictures[0] == pictures[1]) << "NewRenderer = 0 and 1 drew different pictures";
    EXPECT_TRUE(golden_image_matches(kGolden, pictures[0].data(), 256, 224, 256));
}

// The legacy_modes cartridge shows mode 4 with offset-per-tile from its
// eighth NMI on. Only the per-pixel renderer draws mode 4 (the scanline
// renderer leaves it out), so its picture tells which renderer the program
// used: NewRenderer = 0 gives the cartridge's golden, 1 something else.
TEST(DesktopProgram, NewRendererOffDrawsWithThePerPixelRenderer) {
    std::vector<uint32_t> pictures[2];
    for (int renderer : {0, 1}) {
        TempDir dir;
        install(dir, "corvath", false);
        copy_file(kBuild + "/testroms/legacy_modes.sfc", dir.file("game.sfc"));
        pictures[renderer] = last_picture_with_renderer(
            dir, {dir.file("corvath"), dir.file("game.sfc")}, renderer, 30);
    }
    ASSERT_FALSE(pictures[0].empty());
    EXPECT_TRUE(golden_image_matches(kMode4Golden, pictures[0].data(), 256, 224, 256));
    EXPECT_FALSE(pictures[0] == pictures[1]) << "NewRenderer = 1 drew mode 4 as well";
}

// An audio rate or buffer length too large for its 16-bit setting takes the
// host's fallback, like any other value out of range, and the fallback is
// what a rewrite of config.ini stores (the volume step rewrites it).
TEST(DesktopProgram, AudioValuesTooLargeForTheirSettingTakeTheFallback) {
    struct Case {
        const char *freq, *samples;
        const char *want_freq, *want_samples;
    } cases[] = {
        {"96000", "512", "44100", "512"},
        {"88200", "512", "44100", "512"},
        {"44100", "512", "44100", "512"},
        {"44100", "66048", "44100", "2048"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        install(dir, "corvath-demo", true);
        write_text_file(dir.file("config.ini"),
                        std::string("[Sound]\nEnableAudio = 1\nAudioFreq = ") + c.freq +
                            "\nAudioSamples = " + c.samples + "\n");
        ChildOptions options = headless(dir, 20);
        options.set.push_back({"QUARNEL_VOLUME_DEMO", "5"});
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.err.find(std::string("(want ") + c.want_freq +
                               ") ch=2 samples=" + c.want_samples + " "),
                  std::string::npos)
            << c.freq << "/" << c.samples << "\n"
            << run.err;
        std::string written = read_text_file(dir.file("config.ini"));
        EXPECT_NE(written.find(std::string("AudioFreq = ") + c.want_freq + "\n"), std::string::npos)
            << c.freq << "\n"
            << written;
    }
}

// SDL's disk audio driver writes what the device played into a file.
ChildOptions with_disk_audio(const TempDir &dir, int frames) {
    ChildOptions options = headless(dir, frames);
    options.set[1] = {"SDL_AUDIODRIVER", "disk"};
    options.set.push_back({"SDL_DISKAUDIOFILE", dir.file("played.raw")});
    return options;
}

// The demo's tone (a period of 64 samples at 32,040 Hz) resampled to the
// configured 44,100 Hz repeats every 88 samples.
TEST(DesktopProgram, DemoPlaysItsToneThroughTheAudioDevice) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    write_text_file(dir.file("config.ini"), "[Sound]\nEnableAudio = 1\nAudioFreq = 44100\n");
    ChildRun run =
        run_child({dir.file("corvath-demo"), "--no-launcher"}, with_disk_audio(dir, 120));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("audio device opened: freq=44100 (want 44100) ch=2"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("frames_per_block=735"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("first audio callback"), std::string::npos) << run.err;
    EXPECT_TRUE(tone_in_most_samples(dir.file("played.raw"), 44100));
}

// A game started from a save state plays on as from a state loaded during
// play: its sound program, already running, may never hear a port write
// again, and still runs a frame's worth every frame.
TEST(DesktopProgram, DemoStartedFromASaveStatePlaysItsTone) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    const std::string sound = "[Sound]\nEnableAudio = 1\nAudioFreq = 44100\n";
    write_text_file(dir.file("config.ini"), "[General]\nAutosave = 1\n" + sound);
    const std::vector<std::string> program = {dir.file("corvath-demo"), "--no-launcher"};
    ChildRun first = run_child(program, with_disk_audio(dir, 60));
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    ASSERT_TRUE(file_exists(dir.file("saves/save0.sav")));
    // With the picture the save-state browser shows for the slot.
    const std::string thumb = read_text_file(dir.file("saves/save0.sav.thumb"));
    EXPECT_EQ(thumb.size(), 57356u);
    EXPECT_EQ(thumb.compare(0, 4, "STHB"), 0);
    copy_file(dir.file("saves/save0.sav"), dir.file("resume.sav"));

    ChildRun autosave = run_child(program, with_disk_audio(dir, 120));
    ASSERT_EQ(autosave.exit_code, 0) << autosave.out << autosave.err;
    EXPECT_NE(autosave.out.find("*** Loading slot 0: "), std::string::npos) << autosave.out;
    EXPECT_TRUE(tone_in_most_samples(dir.file("played.raw"), 44100)) << "Autosave's second start";

    write_text_file(dir.file("config.ini"), sound);
    ChildRun resumed = run_child(
        {dir.file("corvath-demo"), "--no-launcher", "--resume-state", dir.file("resume.sav")},
        with_disk_audio(dir, 120));
    ASSERT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.err.find("resume state loaded: "), std::string::npos) << resumed.err;
    EXPECT_TRUE(tone_in_most_samples(dir.file("played.raw"), 44100)) << "a --resume-state start";
}

// The audio statistics' lines (QUARNEL_AUDIO_STATS=FILE), one a second:
// the words of each line after the header.
std::vector<std::vector<uint64_t>> audio_statistics(const std::string &path) {
    std::vector<std::vector<uint64_t>> lines;
    std::string text = read_text_file(path);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        std::vector<uint64_t> words;
        for (const char *p = line.c_str(); *p;) {
            char *next;
            words.push_back(strtoull(p, &next, 10));
            if (next == p) break;
            p = next;
        }
        lines.push_back(words);
    }
    return lines;
}

// A device that asks for a large buffer in each request (SDL's disk driver
// asks for AudioSamples frames) finds a whole request in the queue whenever
// playback starts: the queue takes at least one request (the request's
// frames and the block the callback may start anew, at 32,040 Hz) and
// playback starts, and after a stop starts again, only once it is that
// full. So sound that comes back after a stop never stops again within the
// request it came back in. (The first sound is left out: the game's own
// silence while it starts its sound program hides where playback began.)
// Whether a later request finds the queue full is the machine's to say (an
// emulation that a loaded machine holds back leaves it short), and is not
// judged. A size whose request the queue cannot hold at the rate is refused
// with a line and the largest that fits is used.
TEST(DesktopProgram, LargeAudioBuffersPlayWithoutUnderflow) {
    const struct {
        const char *freq, *samples, *used;
        bool refused;
        int frames;              // 0: a short run for the refusal alone
        uint64_t request_frames; // at 32,040 Hz
    } cases[] = {{"32000", "4096", "4096", false, 150, 4635},
                 {"48000", "8192", "8192", false, 150, 6002},
                 {"32000", "8192", "4096", true, 0, 0}};
    const int kHighestOccupancy = 9; // a word of a statistics line
    for (const auto &c : cases) {
        std::string what = std::string(c.samples) + " at " + c.freq;
        TempDir dir;
        install(dir, "corvath-demo", true);
        write_text_file(dir.file("config.ini"),
                        std::string("[Sound]\nEnableAudio = 1\nAudioFreq = ") + c.freq +
                            "\nAudioSamples = " + c.samples + "\n");
        ChildOptions options = with_disk_audio(dir, c.frames ? c.frames : 10);
        options.set.push_back({"QUARNEL_AUDIO_STATS", dir.file("stats.txt")});
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        ASSERT_EQ(run.exit_code, 0) << what << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(std::string("ch=2 samples=") + c.used + " "), std::string::npos)
            << what << "\n"
            << run.err;
        std::string refusal = std::string("[Sound] AudioSamples = ") + c.samples +
                              " is more than the sound queue holds at " + c.freq + " Hz; using " +
                              c.used + "\n";
        EXPECT_EQ(run.err.find(refusal) != std::string::npos, c.refused) << what << "\n" << run.err;
        if (!c.frames) continue;
        std::vector<std::vector<uint64_t>> lines = audio_statistics(dir.file("stats.txt"));
        ASSERT_FALSE(lines.empty()) << what;
        ASSERT_GT(lines.back().size(), (size_t)kHighestOccupancy) << what;
        EXPECT_GE(lines.back()[kHighestOccupancy], c.request_frames) << what;
        const PlayedStretches played =
            played_stretches(dir.file("played.raw"), strtoul(c.used, nullptr, 10));
        EXPECT_GE(played.stretches, 1u) << what << ": nothing played";
        EXPECT_EQ(played.cut, 0u) << what << ": of " << played.restarts
                                  << " starts after a stop, these stopped again within their "
                                     "request, in "
                                  << played.requests << " requests";
    }
}

// Sound off starts no sound driver at all: one that does not exist is no
// obstacle.
TEST(DesktopProgram, SoundSwitchedOffOpensNoDevice) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    write_text_file(dir.file("config.ini"), "[Sound]\nEnableAudio = 0\n");
    ChildOptions options = headless(dir, 10);
    options.set[1] = {"SDL_AUDIODRIVER", "no-such-driver"};
    ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("SDL init ok: video=dummy audio=(none)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 10 frames"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("audio disabled in config"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("audio device opened"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("first audio callback"), std::string::npos) << run.err;
}

// The rewind filmstrip keeps snapshots only for a game that offers rewind
// (the demo does, the probe does not) with [Rewind] Enabled on.
TEST(DesktopProgram, RewindSnapshotsOnlyWhenOfferedAndEnabled) {
    struct Case {
        const char *program;
        const char *enabled;
        bool snapshots;
    } cases[] = {{"corvath-demo", "1", true}, {"corvath-demo", "0", false}, {"probe", "1", false}};
    for (const Case &c : cases) {
        TempDir dir;
        if (!strcmp(c.program, "probe")) {
            copy_file(kBuild + "/tests/corvath_desktop_probe", dir.file("probe"));
            copy_file(kBuild + "/corvath-demo.sfc", dir.file("probe.sfc"));
        } else {
            install(dir, c.program, true);
        }
        write_text_file(dir.file("config.ini"),
                        std::string("[Rewind]\nEnabled = ") + c.enabled + "\nInterval = 1\n");
        ChildRun run = run_child({dir.file(c.program), "--no-launcher"}, headless(dir, 5));
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        std::string what = std::string(c.program) + " Enabled = " + c.enabled;
        EXPECT_EQ(run.err.find("[snes_rewind] snapshot is ") != std::string::npos, c.snapshots)
            << what << "\n"
            << run.err;
        EXPECT_EQ(run.err.find("[snes_rewind] 60 snapshots every 1 frames") != std::string::npos,
                  c.snapshots)
            << what << "\n"
            << run.err;
    }
}

// ./run.sh in a copy of its own: configures only when the build folder has
// no CMake cache and builds only the two programs. cmake and the program are
// stand-ins that log what they were asked to do.
TEST(RunCommand, ConfiguresOnceAndBuildsOnlyThePrograms) {
    TempDir dir;
    copy_file(std::string(CORVATH_SOURCE_DIR) + "/run.sh", dir.file("run.sh"));
    chmod(dir.file("run.sh").c_str(), 0755);
    mkdir(dir.file("tools").c_str(), 0755);
    mkdir(dir.file("bin").c_str(), 0755);
    mkdir(dir.file("build").c_str(), 0755);
    const std::string log = dir.file("log.txt");
    const char *const scripts[][2] = {
        {"tools/install-deps.sh", "#!/bin/sh\n"},
        {"bin/cmake", "#!/bin/sh\necho \"cmake $*\" >> \"$LOG\"\n"
                      "case \"$*\" in *-S*) touch build/CMakeCache.txt ;; esac\n"},
        {"build/corvath-demo", "#!/bin/sh\necho \"program $*\" >> \"$LOG\"\n"},
    };
    for (const auto &script : scripts) {
        write_text_file(dir.file(script[0]), script[1]);
        chmod(dir.file(script[0]).c_str(), 0755);
    }
    ChildOptions options;
    options.cwd = dir.path();
    options.set = {{"PATH", dir.file("bin") + ":/usr/bin:/bin"}, {"LOG", log}, {"DISPLAY", ":99"}};
    for (int run = 0; run < 2; run++) {
        ChildRun ran = run_child({dir.file("run.sh"), "--no-launcher"}, options);
        ASSERT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    }
    // The job count is the machine's: "-j 8 " becomes "-j N ".
    std::string logged = read_text_file(log);
    for (size_t at = logged.find("-j "); at != std::string::npos; at = logged.find("-j ", at + 3)) {
        size_t digits = logged.find_first_not_of("0123456789", at + 3);
        logged.replace(at + 3, digits - (at + 3), "N");
    }
    const std::string configure =
        "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo\n";
    const std::string build = "cmake --build build -j N --target corvath corvath_demo\n";
    EXPECT_EQ(logged,
              configure + build + "program --no-launcher\n" + build + "program --no-launcher\n");
}

// With sound on, a sound device that cannot be opened, or a sound driver
// that cannot start, ends start-up with exit status 1 and says how to play
// without sound.
TEST(DesktopProgram, NoSoundDeviceEndsStartUpAndSaysHowToPlayWithoutSound) {
    struct Case {
        const char *what, *driver, *reason;
    } cases[] = {
        // The disk driver cannot create its file in a folder that does not exist.
        {"a device that does not open", "disk", ""},
        {"a driver that does not exist", "no-such-driver",
         "Audio target 'no-such-driver' not available\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        install(dir, "corvath-demo", true);
        ChildOptions options = headless(dir, 10);
        options.set[1] = {"SDL_AUDIODRIVER", c.driver};
        options.set.push_back({"SDL_DISKAUDIOFILE", dir.file("no-such-folder/played.raw")});
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        EXPECT_EQ(run.exit_code, 1) << c.what << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("Failed to open audio device: ") + c.reason),
                  std::string::npos)
            << c.what << "\n"
            << run.out;
        EXPECT_NE(run.out.find("\nTo play without sound, set EnableAudio = 0 in config.ini.\n"),
                  std::string::npos)
            << c.what << "\n"
            << run.out;
        EXPECT_EQ(run.out.find("Failed to init SDL"), std::string::npos) << c.what;
    }
}

TEST(DesktopProgram, CommandLineAndRomFailures) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        bool with_rom;
        int exit_code;
        std::vector<const char *> err_has;
        const char *config = nullptr; // config.ini to start with
    };
    const Case cases[] = {
        {"unknown option", {"--bogus"}, true, 2, {"unknown option: --bogus\n\nusage: "}},
        {"bad coverage value", {"--coverage-capture=moon"}, true, 2, {"requires on or off"}},
        {"help", {"--help"}, true, 0, {"usage: ", "--no-launcher"}},
        {"no ROM, picker cancelled",
         {"--no-launcher"},
         false,
         1,
         {"[Launcher] No ROM selected - exiting.",
          "usage: ", "\nYou must legally own a copy of Corvath demo.\n"}},
        {"unreadable ROM",
         {"--no-launcher", "missing.sfc"},
         true,
         1,
         {"Error: unable to load rom"}},
    };
    for (const Case &c : cases) {
        TempDir dir;
        install(dir, "corvath-demo", c.with_rom);
        without_mods(dir);
        if (c.config) write_text_file(dir.file("config.ini"), c.config);
        std::vector<std::string> argv = {dir.file("corvath-demo")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildOptions options = headless(dir, 5);
        options.set.push_back({"PATH", "/nonexistent"}); // no file picker to ask
        ChildRun run = run_child(argv, options);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.out << run.err;
        for (const char *text : c.err_has)
            EXPECT_NE(run.err.find(text), std::string::npos) << c.name << ": " << text << "\n"
                                                             << run.err;
        EXPECT_EQ(run.err.find("entering main loop"), std::string::npos) << c.name;
    }
}

TEST(DesktopProgram, SkipLauncherPlaysTheRememberedRom) {
    struct Case {
        const char *skip_launcher;
        std::vector<std::string> args;
        bool skipped;
        const char *resolved;
    };
    const Case cases[] = {
        {"1", {}, true, "cached.sfc"},
        {"0", {}, false, "corvath-demo.sfc"},
        // The launcher is off anyway: the cache is not consulted first.
        {"1", {"--no-launcher"}, false, "corvath-demo.sfc"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        install(dir, "corvath-demo", true);
        copy_file(kBuild + "/corvath-demo.sfc", dir.file("cached.sfc"));
        write_text_file(dir.file("config.ini"),
                        std::string("[General]\nSkipLauncher = ") + c.skip_launcher + "\n");
        write_text_file(dir.file("rom.cfg"), dir.file("cached.sfc") + "\n");
        ChildOptions options = headless(dir, 1);
        // A real start-up decision (the dummy driver would keep the
        // launcher shut), with a driver that needs no display. Without an
        // OpenGL library the launcher window cannot open, so a launcher that
        // runs answers "cannot be opened" and the game plays.
        options.set[0] = {"SDL_VIDEODRIVER", "offscreen"};
        options.set.push_back({"SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so"});
        without_leak_check(&options);
        std::vector<std::string> argv = {dir.file("corvath-demo")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildRun run = run_child(argv, options);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err.find("launcher skipped (SkipLauncher=1, cached rom)") !=
                      std::string::npos,
                  c.skipped)
            << run.err;
        EXPECT_NE(run.err.find("rom resolved: " + dir.file(c.resolved) + "\n"), std::string::npos)
            << c.resolved << "\n"
            << run.err;
    }
}

// config.ini and keybinds.ini that already give one key two commands (edited
// by hand, or written before the launcher refused such pairs): the start
// names each key of a keyboard pad the host reads that a [KeyMap] command
// (a hotkey, a slot) or the other player's pad also takes, one line a key,
// and plays on. A pad the host does not read clashes with nothing.
TEST(DesktopProgram, StartNamesKeysOfAKeyboardPadAnotherCommandHolds) {
    std::string config = kDefaultConfigIniContent;
    const size_t turbo = config.find("Turbo = Tab\n");
    ASSERT_NE(turbo, std::string::npos);
    config.replace(turbo, strlen("Turbo = Tab\n"), "Turbo = X\n");
    // Player 2: F5 loads slot 5, S is player 1's X, Ctrl+Up is no bare Up.
    const std::string keybinds = "[player1]\na = X\nb = Z\nx = S\ny = A\nl = C\nr = V\n"
                                 "start = Return\nselect = Right Shift\nup = Up\ndown = Down\n"
                                 "left = Left\nright = Right\n"
                                 "[player2]\na = I\nb = J\nx = K\ny = L\nl = U\nr = O\n"
                                 "start = F5\nselect = N\nup = W\ndown = S\nleft = D\n"
                                 "right = G\n";
    const struct {
        const char *sources;
        std::vector<std::string> lines;
    } cases[] = {
        {"SourceP1 = 1\nSourceP2 = 1\n",
         {"Duplicate key: 'X' of %keybinds.ini [player1] a is also Turbo\n",
          "Duplicate key: 'F5' of %keybinds.ini [player2] start is also Load slot 5\n",
          "Duplicate key: 'S' of %keybinds.ini [player2] down is also [player1] x\n"}},
        {"SourceP1 = 2\nSourceP2 = 1\n",
         {"Duplicate key: 'F5' of %keybinds.ini [player2] start is also Load slot 5\n"}},
        {"SourceP1 = 2\nSourceP2 = 0\n", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sources);
        TempDir dir;
        install(dir, "corvath-demo", true);
        without_mods(dir);
        write_text_file(dir.file("config.ini"), config + "[Controller]\n" + c.sources);
        write_text_file(dir.file("keybinds.ini"), keybinds);
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 2));
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        size_t named = 0;
        for (std::string line : c.lines) {
            line.replace(line.find('%'), 1, dir.file(""));
            EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
            named++;
        }
        size_t count = 0;
        for (size_t at = run.err.find("Duplicate key"); at != std::string::npos;
             at = run.err.find("Duplicate key", at + 1))
            count++;
        EXPECT_EQ(count, named) << run.err;
    }
}

TEST(DesktopProgram, StateTraceHasOneRowPerFrame) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    ChildOptions options = headless(dir, 7);
    options.set.push_back({"QUARNEL_STATE_TRACE", dir.file("trace.csv")});
    ChildRun run = run_child({dir.file("corvath-demo")}, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string trace = read_text_file(dir.file("trace.csv"));
    int rows = 0;
    for (size_t start = 0, end; (end = trace.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string row = trace.substr(start, end - start);
        unsigned frame, crc, a, x, y, s, d, db, pb, p;
        ASSERT_EQ(sscanf(row.c_str(), "%u,%8x,%4x,%4x,%4x,%4x,%4x,%2x,%2x,%2x", &frame, &crc, &a,
                         &x, &y, &s, &d, &db, &pb, &p),
                  10)
            << row;
        EXPECT_EQ(frame, (unsigned)++rows);
        // Fixed-width hex fields after the frame number.
        EXPECT_EQ(row.size(), std::to_string(frame).size() + 43) << row;
    }
    EXPECT_EQ(rows, 7);
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(DesktopProgram, DiagnosticSwitchesOfTheLoop) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    mkdir(dir.file("presents").c_str(), 0755);
    ChildOptions options = headless(dir, 4);
    options.set.push_back({"QUARNEL_FRAME_TIMING", dir.file("timing.csv")});
    options.set.push_back({"QUARNEL_SCREENSHOT_DIR", dir.file("presents")});
    options.set.push_back({"QUARNEL_SCREENSHOT_FROM", "2"});
    options.set.push_back({"QUARNEL_KEYMAP_DUMP", "1"});
    ChildRun run = run_child({dir.file("corvath-demo")}, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The default key map as the dump probes it.
    for (const char *line :
         {"[keymap] VolumeUp = Keypad +\n", "[keymap] Reset = Ctrl+r\n",
          "[keymap] Pause = Shift+p\n", "[keymap] Screenshot = (unbound among the probed keys)\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    std::vector<std::string> timing = lines_of(read_text_file(dir.file("timing.csv")));
    ASSERT_EQ(timing.size(), 5u);
    EXPECT_EQ(timing[0], "frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,"
                         "compose_ms,present_ms,trace_ms,hook_ms,events_ms,wait_ms");
    for (size_t i = 1; i < timing.size(); i++) {
        EXPECT_EQ(timing[i].rfind(std::to_string(i) + ",", 0), 0u) << timing[i];
        EXPECT_EQ(std::count(timing[i].begin(), timing[i].end(), ','), 11) << timing[i];
    }
    EXPECT_NE(run.err.find("video profile: stage=guest count=4"), std::string::npos) << run.err;
    // Presents of frames 2 to 4, numbered from 0, each with its log row.
    std::vector<std::string> log = lines_of(read_text_file(dir.file("presents/presents.csv")));
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "present,frame,alpha,crc32,luma");
    EXPECT_EQ(log[1].rfind("0,2,1.0000,", 0), 0u) << log[1];
    EXPECT_EQ(log[3].rfind("2,4,1.0000,", 0), 0u) << log[3];
    EXPECT_TRUE(file_exists(dir.file("presents/present_000002.ppm")));
    EXPECT_FALSE(file_exists(dir.file("presents/present_000003.ppm")));
}

// config.ini as editors and power cuts leave it: a UTF-8 byte-order mark
// before the first section, and a zero-filled block inside the file. The
// values after either reach the game (the first section, and Pause bound to
// F7 in the place of Shift+p), the line holding NUL bytes is named, and the
// volume change written at exit lands in the one [Sound] section.
TEST(DesktopProgram, ConfigWithAByteOrderMarkOrNulBytesIsReadWhole) {
    const std::string bom = "\xEF\xBB\xBF", zeros(64, '\0');
    const struct {
        const char *what;
        std::string text;
        bool nul;
    } cases[] = {
        {"byte-order mark", bom + "[Sound]\nVolume = 37\n[KeyMap]\nPause = F7\n", false},
        {"NUL block", "[Sound]\nVolume = 37\n[General]\n" + zeros + "\n[KeyMap]\nPause = F7\n",
         true},
        {"both, the block starting mid-line",
         bom + "[Sound]\nVolume = 37\n[General]\nAutos" + zeros + "\n[KeyMap]\nPause = F7\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        install(dir, "corvath-demo", true);
        without_mods(dir);
        write_text_file(dir.file("config.ini"), c.text);
        ChildOptions options = headless(dir, 3);
        options.set.push_back({"QUARNEL_KEYMAP_DUMP", "1"});
        options.set.push_back({"QUARNEL_VOLUME_DEMO", "1"}); // one step down at frame 1
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        ASSERT_EQ(run.exit_code, 0) << run.out + run.err;
        EXPECT_NE(run.out.find("[keymap] Pause = F7\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("Expecting [section]"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("config.ini:4: NUL byte in the line; line skipped\n") !=
                      std::string::npos,
                  c.nul)
            << run.err;
        const std::string written = read_text_file(dir.file("config.ini"));
        EXPECT_NE(written.find("Volume = 32\n"), std::string::npos) << written;
        EXPECT_EQ(written.find("[Sound]"), written.rfind("[Sound]")) << written;
        EXPECT_EQ(written.compare(0, 3, bom) == 0, c.text.compare(0, 3, bom) == 0);
    }
}

// The launcher only warns about a different dump; the mod catalog's commit
// refuses it, so it plays without mods, whether the catalog is open or shut.
TEST(DesktopProgram, ADifferentDumpWarnsAndPlaysWithoutMods) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    copy_file(kBuild + "/testroms/hdma_gradient.sfc", dir.file("other.sfc"));
    ChildRun refused =
        run_child({dir.file("corvath-demo"), dir.file("other.sfc")}, headless(dir, 3));
    EXPECT_EQ(refused.exit_code, 0) << refused.err;
    EXPECT_NE(refused.out.find(
                  "mods: plan rejected: The selected ROM does not match this mod catalog target.\n"
                  "mods: playing without mods\n"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.err.find("exit: RUN_FRAMES reached after 3 frames"), std::string::npos);
    std::filesystem::remove_all(dir.file("mods"));
    without_mods(dir);
    ChildRun run = run_child({dir.file("corvath-demo"), dir.file("other.sfc")}, headless(dir, 3));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("mods: unavailable: cannot create mods directory: "), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("[Launcher] Warning: SHA-256 mismatch for '" + dir.file("other.sfc") +
                           "' - continuing anyway"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 3 frames"), std::string::npos);
}

TEST(DesktopProgram, CorvathPlaysACartridgeGivenOnTheCommandLine) {
    TempDir dir;
    install(dir, "corvath", false);
    copy_file(kBuild + "/testroms/nmi_counter.sfc", dir.file("game.sfc"));
    ChildRun run = run_child({dir.file("corvath"), dir.file("game.sfc")}, headless(dir, 3));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("rom resolved: " + dir.file("game.sfc")), std::string::npos);
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 3 frames"), std::string::npos);
}

// "name=value" lines of the desktop probe's output.
// -1 when the line is missing.
int probe_value(const std::string &out, const std::string &name) {
    std::string lines = "\n" + out;
    size_t at = lines.find("\n" + name + "=");
    if (at == std::string::npos) return -1;
    return atoi(lines.c_str() + at + name.size() + 2);
}

TEST(DesktopHost, AWidescreenGameGetsTheFrameItAsksFor) {
    TempDir dir;
    copy_file(kBuild + "/tests/corvath_desktop_probe", dir.file("probe"));
    copy_file(kBuild + "/corvath-demo.sfc", dir.file("probe.sfc"));
    ChildOptions options = headless(dir, 3);
    options.set.push_back({"PROBE_WIDESCREEN", "1"});
    options.set.push_back({"QUARNEL_SCREENSHOT", dir.file("shot.ppm")});
    options.set.push_back({"QUARNEL_SCREENSHOT_FRAME", "3"});
    ChildRun run = run_child({dir.file("probe"), "--no-launcher"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(read_ppm(dir.file("shot.ppm"), &pixels, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 224);
}

TEST(DesktopHost, FrameBlendAveragesTheLastTwoFrames) {
    struct Case {
        const char *frame_blend;
        uint32_t want;
    };
    // Frame 4 is blue, frame 3 red.
    const Case cases[] = {{"1", 0x7F007Fu}, {"0", 0x0000FFu}};
    for (const Case &c : cases) {
        TempDir dir;
        copy_file(kBuild + "/tests/corvath_desktop_probe", dir.file("probe"));
        copy_file(kBuild + "/corvath-demo.sfc", dir.file("probe.sfc"));
        write_text_file(dir.file("config.ini"),
                        std::string("[Graphics]\nFrameBlend = ") + c.frame_blend + "\n");
        ChildOptions options = headless(dir, 4);
        options.set.push_back({"PROBE_ALTERNATE", "1"});
        options.set.push_back({"QUARNEL_SCREENSHOT", dir.file("shot.ppm")});
        options.set.push_back({"QUARNEL_SCREENSHOT_FRAME", "4"});
        ChildRun run = run_child({dir.file("probe"), "--no-launcher"}, options);
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_EQ(run.err.find("frame blending on ([Graphics] FrameBlend)") != std::string::npos,
                  c.frame_blend[0] == '1');
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(read_ppm(dir.file("shot.ppm"), &pixels, &width, &height));
        EXPECT_EQ(pixels[0], c.want) << "FrameBlend = " << c.frame_blend;
        EXPECT_EQ(pixels.back(), c.want);
    }
}

TEST(DesktopHost, CallsTheGameHooksOncePerFrame) {
    TempDir dir;
    copy_file(kBuild + "/tests/corvath_desktop_probe", dir.file("probe"));
    copy_file(kBuild + "/corvath-demo.sfc", dir.file("probe.sfc"));
    ChildOptions options = headless(dir, 12);
    options.set.push_back({"QUARNEL_SCREENSHOT", dir.file("shot.ppm")});
    options.set.push_back({"QUARNEL_SCREENSHOT_FRAME", "12"});
    ChildRun run = run_child({dir.file("probe"), "--no-launcher"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string &out = run.out;
    EXPECT_NE(out.find("window_title=Probe (Recompiled)\n"), std::string::npos) << out;
    for (const char *per_frame :
         {"before_frame", "frame_timing", "before_draw", "after_draw", "present_frame"})
        EXPECT_EQ(probe_value(out, per_frame), 12) << per_frame << "\n" << out;
    EXPECT_GE(probe_value(out, "frame_size"), 12);
    EXPECT_EQ(probe_value(out, "asked_width"), 256);
    for (const char *once : {"on_config_loaded", "on_rom_loaded", "on_shutdown", "spc_initialize"})
        EXPECT_EQ(probe_value(out, once), 1) << once << "\n" << out;
    EXPECT_EQ(probe_value(out, "rom_size"), 32768);
    EXPECT_EQ(probe_value(out, "alpha_not_one"), 0);
    EXPECT_EQ(probe_value(out, "timing_frame_mismatch"), 0);
    EXPECT_EQ(probe_value(out, "draw_frame_mismatch"), 0);
    // The SPC player is reset with the machine.
    EXPECT_EQ(probe_value(out, "spc_reset_after_machine_reset"), probe_value(out, "spc_reset") + 1);
    EXPECT_NE(run.err.find("SPC player initialized"), std::string::npos);
    // The game's composition is what is presented, at 256 x 224 although
    // the game asked for 320.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(read_ppm(dir.file("shot.ppm"), &pixels, &width, &height));
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 224);
    EXPECT_EQ(pixels[0], 0x336699u);
    EXPECT_EQ(pixels.back(), 0x336699u);
}

// The ToggleRenderer key (R by default) flips the renderer in the running
// game and says so, and the next frames are drawn by the other renderer:
// from the scanline renderer to the per-pixel one the legacy_modes
// cartridge's mode 4 appears, the other way round it goes.
TEST(DesktopHost, ToggleRendererKeySwitchesTheRendererInTheRunningGame) {
    const char *said[2] = {"New renderer = 1\n", "New renderer = 0\n"};
    std::vector<uint32_t> pictures[2];
    for (int renderer : {0, 1}) {
        TempDir dir;
        copy_file(kBuild + "/tests/corvath_desktop_probe", dir.file("probe"));
        copy_file(kBuild + "/testroms/legacy_modes.sfc", dir.file("probe.sfc"));
        ChildOptions options;
        options.set = {
            {"PROBE_MACHINE_PICTURE", "1"}, {"PROBE_PRESS_KEY", "R"}, {"PROBE_PRESS_FRAME", "20"}};
        ChildRun run;
        pictures[renderer] = last_picture_with_renderer(dir, {dir.file("probe"), "--no-launcher"},
                                                        renderer, 30, options, &run);
        EXPECT_NE(run.out.find(said[renderer]), std::string::npos) << run.out;
    }
    ASSERT_FALSE(pictures[1].empty());
    EXPECT_TRUE(golden_image_matches(kMode4Golden, pictures[1].data(), 256, 224, 256));
    EXPECT_FALSE(pictures[0] == pictures[1]) << "toggled to the scanline renderer, mode 4 stayed";
}

TEST(DesktopHost, DecoupledPresentationBlendsBetweenSimulatedFrames) {
    TempDir dir;
    copy_file(kBuild + "/tests/corvath_desktop_probe", dir.file("probe"));
    copy_file(kBuild + "/corvath-demo.sfc", dir.file("probe.sfc"));
    ChildOptions options = headless(dir, 30);
    options.set.push_back({"PROBE_PRESENTATION_HZ", "120"});
    ChildRun run = run_child({dir.file("probe"), "--no-launcher"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(probe_value(run.out, "before_frame"), 30);
    // About two pictures per simulated frame, some of them between frames.
    // The pacing follows the wall clock, so a busy machine presents fewer:
    // the bounds only tell decoupled (more than one picture per frame, some
    // blended) from coupled (exactly 30, none blended).
    int presented = probe_value(run.out, "present_frame");
    EXPECT_GT(presented, 30) << run.out;
    EXPECT_LE(presented, 62) << run.out;
    EXPECT_GE(probe_value(run.out, "alpha_not_one"), 1) << run.out;
}

// Pacing against a display whose present blocks until its next refresh, as
// with VSync on: a display slower than the game (50 Hz) is noticed within
// 30 frames, and from then on the frames follow the host clock at the game's
// rate while pictures the display cannot take are skipped. At 60 and 144 Hz
// every frame is presented as before.
// The probe's frames per second (times 1,000) from frame `from` on, over
// `frames` frames, without sound; `config` goes into config.ini after that.
ChildRun run_probe_rate(const TempDir &dir, int frames, const char *display_hz, int from,
                        const std::string &config) {
    copy_file(kBuild + "/tests/corvath_desktop_probe", dir.file("probe"));
    copy_file(kBuild + "/corvath-demo.sfc", dir.file("probe.sfc"));
    // Without sound: the sound device would pace the frames too.
    write_text_file(dir.file("config.ini"), "[Sound]\nEnableAudio = 0\n" + config);
    ChildOptions options = headless(dir, frames);
    if (display_hz) options.set.push_back({"PROBE_DISPLAY_HZ", display_hz});
    options.set.push_back({"PROBE_RATE_FROM", std::to_string(from)});
    return run_child({dir.file("probe"), "--no-launcher"}, options);
}

TEST(DesktopHost, PacingKeepsTheGamesRateOnASlowerDisplay) {
    // The pacing can only be judged on a machine with room to spare: one
    // that runs the probe unpaced at least twice as fast as the game before
    // the paced runs. A busy machine misses display ticks, so a 60 Hz display
    // looks slower than the game or a paced run falls short of its rate: a
    // case whose result is off is run again (three tries) when the run made
    // half a run of the host's 30 presents late (the probe tells) or the
    // probe, run unpaced right after it, manages less than three times the
    // game's rate. An off result without those signs of load fails at once.
    auto unpaced_rate = [] {
        TempDir dir;
        ChildRun run = run_probe_rate(dir, 120, nullptr, 21, "[General]\nDisableFrameDelay = 1\n");
        return run.exit_code == 0 ? probe_value(run.out, "frames_per_second_x1000") : -1;
    };
    int unpaced = unpaced_rate();
    if (unpaced < 120000)
        GTEST_SKIP() << "the machine is too busy to judge the pacing: the probe runs only "
                     << unpaced / 1000 << " frames/s unpaced";
    struct Case {
        const char *display_hz;
        int frames;
        bool host_paced;
    } cases[] = {{"50", 720, true}, {"60", 120, false}, {"144", 120, false}};
    for (const Case &c : cases) {
        for (int attempt = 1;; attempt++) {
            TempDir dir;
            // The last 600 frames, well after the switch.
            ChildRun run = run_probe_rate(dir, c.frames, c.display_hz, 121, "");
            ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
            EXPECT_EQ(probe_value(run.out, "before_frame"), c.frames) << c.display_hz;
            size_t switched = run.err.find("pacing: the display takes ");
            int presented = probe_value(run.out, "present_frame");
            int rate = probe_value(run.out, "frames_per_second_x1000");
            // At most 50 pictures for every 60 frames when paced (fewer when
            // the machine is busy and the loop misses a refresh now and then).
            bool rate_ok = rate >= 59499 && rate <= 60700;
            bool pictures_ok = c.host_paced
                                   ? presented < c.frames * 9 / 10 && presented > c.frames / 3
                                   : presented == c.frames;
            bool off = (switched != std::string::npos) != c.host_paced || !pictures_ok ||
                       (c.host_paced && !rate_ok);
            int late = probe_value(run.out, "late_presents");
            if (off && (late >= 15 || (unpaced = unpaced_rate()) < 180000)) {
                if (attempt < 3) continue;
                GTEST_SKIP() << "the machine stayed too busy to judge the pacing at "
                             << c.display_hz << " Hz: " << rate / 1000.0 << " frames/s, "
                             << presented << " pictures, " << late << " late presents, "
                             << unpaced / 1000 << " frames/s unpaced";
            }
            EXPECT_EQ(switched != std::string::npos, c.host_paced) << c.display_hz << run.err;
            if (!c.host_paced) {
                EXPECT_EQ(presented, c.frames) << c.display_hz;
                break;
            }
            EXPECT_EQ(run.err.find("pacing:", switched + 1), std::string::npos) << "one line";
            EXPECT_GE(rate, 59499) << run.out;
            EXPECT_LE(rate, 60700) << run.out;
            EXPECT_LT(presented, c.frames * 9 / 10) << run.out;
            EXPECT_GT(presented, c.frames / 3) << run.out;
            break;
        }
    }
}

TEST(DesktopHost, DescriptorWithoutGameInfoOrNameEndsWithCode2) {
    DesktopGameHost no_info = {};
    no_info.display_name = "Test";
    DesktopGameHost no_name = {};
    no_name.game_info = &kGameInfo;
    char program[] = "game";
    char *argv[] = {program, nullptr};
    const char *kLine = "quarnel_desktop_main: descriptor needs display_name and game_info\n";
    const DesktopGameHost *games[] = {nullptr, &no_info, &no_name};
    for (const DesktopGameHost *game : games) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = quarnel_desktop_main(game, 1, argv);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2);
        EXPECT_EQ(err, kLine);
        EXPECT_EQ(out, "");
    }
}

TEST(DesktopHost, EnvironmentSwitchesTakeTheGamesPrefixSecond) {
    DesktopGameHost game = {};
    game.display_name = "Prefixed";
    game.game_info = &kGameInfo;
    game.env_prefix = "PREFIXED";
    char program[] = "game", help[] = "--help";
    char *argv[] = {program, help, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(quarnel_desktop_main(&game, 2, argv), 0);
    // The usage comes first; the crash-report service's line after it.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("usage: game [options] [<rom>]\n", 0), 0u) << err;
    EXPECT_NE(err.find("  --help, -h            this message.\n["), std::string::npos) << err;
    EXPECT_NE(err.find("] host_report: Prefixed dev\n"), std::string::npos) << err;
    EXPECT_STREQ(quarnel_desktop_window_title(), "Prefixed (Recompiled)");
    setenv("PREFIXED_TEST_SWITCH", "second", 1);
    setenv("QUARNEL_TEST_SWITCH", "", 1); // empty counts as unset
    EXPECT_STREQ(HostGetenv("TEST_SWITCH"), "second");
    setenv("QUARNEL_TEST_SWITCH", "first", 1);
    EXPECT_STREQ(HostGetenv("TEST_SWITCH"), "first");
    unsetenv("QUARNEL_TEST_SWITCH");
    setenv("PREFIXED_TEST_SWITCH", "", 1);
    EXPECT_EQ(HostGetenv("TEST_SWITCH"), nullptr);
    unsetenv("PREFIXED_TEST_SWITCH");
}

} // namespace

namespace {

// "uid:gid" of what `path` names.
std::string owner_of(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return "none";
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
}

uint8_t first_byte(const std::string &path) {
    std::string bytes = read_text_file(path);
    return bytes.empty() ? 0xFF : (uint8_t)bytes[0];
}

// The demo counts its boots in battery RAM byte 0. A loaded save state brings
// back the battery RAM it was saved with, so a run that loads one writes the
// count of the run that saved it.
TEST(DesktopProgram, DemoKeepsBatteryRamAndSaveStatesAcrossRuns) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    auto play = [&](std::vector<std::string> extra) {
        std::vector<std::string> argv = {dir.file("corvath-demo"), "--no-launcher"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ChildRun run = run_child(argv, headless(dir, 10));
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        return run;
    };
    play({});
    play({});
    EXPECT_EQ(first_byte(dir.file("saves/save.srm")), 2);
    EXPECT_EQ(first_byte(dir.file("saves/save.srm.bak")), 1);

    std::string config = read_text_file(dir.file("config.ini"));
    size_t at = config.find("Autosave = 0");
    ASSERT_NE(at, std::string::npos);
    config[at + 11] = '1';
    write_text_file(dir.file("config.ini"), config);
    ChildRun saving = play({});
    EXPECT_NE(saving.out.find("*** Saving slot 0: saves/save0.sav"), std::string::npos);
    std::string slot = read_text_file(dir.file("saves/save0.sav"));
    ASSERT_GE(slot.size(), 8u);
    EXPECT_EQ(slot.substr(0, 8), std::string("SLTR\x0a\0\0\0", 8));
    EXPECT_EQ(first_byte(dir.file("saves/save.srm")), 3);

    ChildRun loading = play({});
    EXPECT_NE(loading.out.find("*** Loading slot 0: saves/save0.sav"), std::string::npos);
    EXPECT_EQ(first_byte(dir.file("saves/save.srm")), 3) << "the fourth boot was loaded over";

    // The resume state: loaded before the first frame. The restart's own
    // file (saves/resume.sav) is deleted then; a slot the player names, or
    // any other file, is kept.
    config[at + 11] = '0';
    write_text_file(dir.file("config.ini"), config);
    write_text_file(dir.file("saves/save3.sav"), slot);
    write_text_file(dir.file("resume.sav"), slot);
    for (const char *kept : {"saves/save3.sav", "resume.sav"}) {
        ChildRun resumed = play({"--resume-state", dir.file(kept)});
        EXPECT_NE(resumed.err.find("resume state loaded: " + dir.file(kept)), std::string::npos)
            << resumed.err;
        EXPECT_EQ(read_text_file(dir.file(kept)), slot) << kept;
    }
    write_text_file(dir.file("saves/resume.sav"), slot);
    ChildRun resumed = play({"--resume-state", dir.file("saves/resume.sav")});
    EXPECT_NE(resumed.err.find("resume state loaded: " + dir.file("saves/resume.sav")),
              std::string::npos)
        << resumed.err;
    EXPECT_FALSE(file_exists(dir.file("saves/resume.sav")));
    EXPECT_EQ(first_byte(dir.file("saves/save.srm")), 3);
    ChildRun broken = play({"--resume-state", dir.file("saves/save.srm")});
    EXPECT_NE(broken.err.find("resume state FAILED to load (kept): "), std::string::npos);
    EXPECT_TRUE(file_exists(dir.file("saves/save.srm")));
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

// A slot's thumbnail file as the browser writes it: "STHB", 128, 112 and
// 14,336 opaque pixels.
void expect_thumbnail_file(const std::string &path) {
    std::string bytes = read_text_file(path);
    ASSERT_EQ(bytes.size(), 57356u) << path;
    EXPECT_EQ(bytes.substr(0, 12), std::string("STHB\x80\0\0\0\x70\0\0\0", 12));
    int opaque = 0;
    for (size_t i = 15; i < bytes.size(); i += 4) opaque += (uint8_t)bytes[i] == 0xFF;
    EXPECT_EQ(opaque, 128 * 112);
}

// Whether the 256 x 224 picture shows the on-screen display's toast `text`
// in its corner: the panel (16 pixels a character plus 8 by 24, white text
// at double size on dark grey) at half size at (2, 2).
::testing::AssertionResult shows_toast(const std::vector<uint32_t> &picture, const char *text) {
    int w = 16 * (int)strlen(text) + 8, h = 24;
    std::vector<uint32_t> panel(w * h, 0xFF202020);
    for (int i = 0; text[i]; i++) // the whole font, lower case included
        snes_ovl_draw_glyph(panel.data(), w, h, 4 + 16 * i, 4, kSnesOverlayFont[text[i] - 0x20],
                            0xFFFFFFFF, 2);
    std::vector<uint32_t> expected(256 * 224, 0);
    snes_ovl_blit_panel_rect(expected.data(), 256 * 4, 256, 224, panel.data(), w, h, 2, 2, w / 2,
                             h / 2);
    for (int y = 2; y < 2 + h / 2; y++)
        for (int x = 2; x < 2 + w / 2; x++)
            if ((picture[y * 256 + x] & 0xFFFFFF) != (expected[y * 256 + x] & 0xFFFFFF))
                return ::testing::AssertionFailure()
                       << "no toast \"" << text << "\": (" << x << ", " << y << ") differs";
    return ::testing::AssertionSuccess();
}

// The overlay self-tests through the real program: the virtual pad opens the
// browser with Select + R and the filmstrip with Select + R3 and closes each
// with B; OVERLAY_SELFTEST then opens the browser a second time, saves the
// selected slot with its thumbnail file and loads it back. OVERLAY_DUMP and
// REWIND_DUMP write one picture each for the whole run; the browser's shows
// its card layout.
TEST(DesktopProgram, OverlaySelftestsOpenBothOverlaysSaveAndLoad) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    ChildOptions options = headless(dir, 170);
    options.set.push_back({"QUARNEL_OVERLAY_SELFTEST_PAD", "30"});
    options.set.push_back({"QUARNEL_OVERLAY_SELFTEST", "0xA0"}); // 160
    options.set.push_back({"QUARNEL_OVERLAY_SELFTEST_SAVELOAD", "1"});
    options.set.push_back({"QUARNEL_OVERLAY_DUMP", dir.file("browser.ppm")});
    options.set.push_back({"QUARNEL_REWIND_DUMP", dir.file("rewind.ppm")});
    ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const char *lines[] = {
        "[overlay_selftest_pad] virtual gamepad attached\n",
        "Found controller 'quarnel self-test pad' assigning to player 1\n",
        "[overlay_selftest_pad] frame 30: holding Select+R on the pad\n",
        "[overlay_selftest_pad] frame 90: holding Select+R3 on the pad\n",
        "[overlay_selftest_pad] ok: browser and rewind both opened and closed from the pad\n",
        "[overlay_selftest] opening save-state browser at frame 160\n",
        "[overlay_selftest] pad X (save)...\n",
        // The pad moved the selection down one slot before closing.
        "*** Saving slot 1: saves/save1.sav\n",
        "[overlay_selftest] pad A (load)...\n",
        "*** Loading slot 1: saves/save1.sav\n",
        "[overlay_selftest] after load, menu is closed\n",
        "[overlay_selftest] pumped 30 present passes, closed: ok\n",
    };
    size_t at = 0;
    for (const char *line : lines) {
        size_t found = run.out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "in order: " << line << run.out;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(count_of(run.out, "FAIL"), 0u) << run.out;
    EXPECT_EQ(count_of(run.err, "save-state browser CLOSED after "), 1u) << run.err;
    EXPECT_EQ(count_of(run.err, "rewind filmstrip CLOSED after "), 1u) << run.err;
    EXPECT_EQ(read_text_file(dir.file("saves/save1.sav")).substr(0, 4), "SLTR");
    expect_thumbnail_file(dir.file("saves/save1.sav.thumb"));

    // One picture per overlay although the browser opened twice.
    EXPECT_EQ(count_of(run.out, "[overlay_dump] wrote " + dir.file("browser.ppm") +
                                    " (512x448, save-state browser)\n"),
              1u)
        << run.out;
    EXPECT_EQ(count_of(run.out, "[overlay_dump] wrote"), 2u);
    std::vector<uint32_t> browser, rewind;
    int width = 0, height = 0;
    ASSERT_TRUE(read_ppm(dir.file("browser.ppm"), &browser, &width, &height));
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 448);
    EXPECT_EQ(browser[0], 0x171B25u) << "the panel's header bar covers the picture";
    // The card layout as first shown (slot 1 selected, no slot saved yet):
    // three cards 112 pixels apart, the first outlined in yellow, each with
    // its empty picture box.
    auto pixel = [&](int x, int y) { return browser[y * 512 + x]; };
    EXPECT_EQ(pixel(20, 52), 0xFFD24Du);
    EXPECT_EQ(pixel(491, 157), 0xFFD24Du);
    EXPECT_EQ(pixel(21, 53), 0x2B2830u);
    for (int row = 1; row < 3; row++) {
        EXPECT_EQ(pixel(20, 52 + 112 * row), 0x303746u) << row;
        EXPECT_EQ(pixel(21, 53 + 112 * row), 0x191D27u) << row;
    }
    for (int row = 0; row < 3; row++) {
        EXPECT_EQ(pixel(108, 55 + 112 * row), 0x3A4352u) << row;
        EXPECT_EQ(pixel(223, 154 + 112 * row), 0x3A4352u) << row;
        EXPECT_EQ(pixel(109, 56 + 112 * row), 0x242A35u) << row;
    }
    ASSERT_TRUE(read_ppm(dir.file("rewind.ppm"), &rewind, &width, &height));
    ASSERT_EQ(width, 512);
    ASSERT_EQ(height, 448);
    EXPECT_EQ(rewind[447 * 512], 0x171B25u) << "the strip's footer along the bottom";
    // Above the strip: the game's picture enlarged two times.
    EXPECT_EQ(rewind[0], rewind[1]);
    EXPECT_EQ(rewind[0], rewind[512]);
    EXPECT_NE(rewind[0], 0x171B25u);
}

// A slot saved from the browser in one run (with its thumbnail file) is
// loaded from it in the next, whose picture then shows the load's toast.
TEST(DesktopProgram, OverlaySelftestSavesInOneRunAndLoadsInTheNext) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    ChildOptions saving = headless(dir, 25);
    saving.set.push_back({"QUARNEL_OVERLAY_SELFTEST", "20"});
    saving.set.push_back({"QUARNEL_OVERLAY_SELFTEST_SAVEONLY", "1"});
    ChildRun saved = run_child({dir.file("corvath-demo"), "--no-launcher"}, saving);
    ASSERT_EQ(saved.exit_code, 0) << saved.out << saved.err;
    EXPECT_NE(saved.out.find("[overlay_selftest] pad X (save) only\n*** Saving slot 0: "
                             "saves/save0.sav\n"),
              std::string::npos)
        << saved.out;
    EXPECT_TRUE(file_exists(dir.file("saves/save0.sav")));
    expect_thumbnail_file(dir.file("saves/save0.sav.thumb"));

    // The load's toast shows on the game's picture a few frames later.
    ChildOptions loading = headless(dir, 10);
    loading.set.push_back({"QUARNEL_OVERLAY_SELFTEST_LOADAT", "5"});
    loading.set.push_back({"QUARNEL_SCREENSHOT", dir.file("shot.ppm")});
    loading.set.push_back({"QUARNEL_SCREENSHOT_FRAME", "8"});
    ChildRun loaded = run_child({dir.file("corvath-demo"), "--no-launcher"}, loading);
    ASSERT_EQ(loaded.exit_code, 0) << loaded.out << loaded.err;
    EXPECT_NE(loaded.out.find("[overlay_selftest] loading the state saved earlier, at frame 5\n"
                              "*** Loading slot 0: saves/save0.sav\n"
                              "[overlay_selftest] load issued\n"),
              std::string::npos)
        << loaded.out;
    std::vector<uint32_t> shot = read_picture(dir.file("shot.ppm"));
    ASSERT_FALSE(shot.empty());
    EXPECT_TRUE(shows_toast(shot, "Slot 1 loaded"));
    EXPECT_FALSE(shows_toast(shot, "Slot 1 saved"));
}

// The frame-rate readout over the running game: the panel composed at half
// size, its corner at (2, 2), dark grey with white text ("%d FPS": 5 to 8
// characters, 8 pixels each plus 4), 12 rows high.
TEST(DesktopProgram, DemoShowsTheFrameRatePanel) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    ChildOptions options;
    options.set.push_back({"QUARNEL_OSD_FPS", "1"});
    std::vector<uint32_t> pixels = last_picture_with_renderer(
        dir, {dir.file("corvath-demo"), "--no-launcher"}, 0, 60, options);
    ASSERT_FALSE(pixels.empty());
    auto at = [&](int x, int y) { return pixels[(size_t)y * 256 + x]; };
    EXPECT_NE(at(1, 1), 0x202020u);
    EXPECT_EQ(at(2, 2), 0x202020u);
    EXPECT_EQ(at(2, 13), 0x202020u);
    EXPECT_NE(at(2, 14), 0x202020u);
    int width = 0;
    while (2 + width < 256 && at(2 + width, 2) == 0x202020u) width++;
    EXPECT_TRUE(width == 44 || width == 52 || width == 60 || width == 68) << width;
    int white = 0;
    for (int y = 2; y < 14; y++)
        for (int x = 2; x < 2 + width; x++) white += at(x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 20) << "the text";
}

} // namespace

namespace {

std::string program_output(const ChildRun &run) {
    return run.out + run.err;
}

// A player's settings file that exists but cannot be read is named with the
// reason, once (the start-up's look at config.ini and its reader tell of
// one failure), and left as it is; the game runs with the defaults. (Mode
// 000 bites only for a user other than root.)
TEST(DesktopProgram, UnreadableSettingsFilesAreNamedAndLeftAsTheyAre) {
    enum Kind { kFolder, kMode000, kFifo, kLoop };
    struct Case {
        const char *name, *file;
        Kind kind;
        const char *said;
    } cases[] = {
        {"config.ini folder", "config.ini", kFolder,
         "[config.ini] Cannot read config.ini (Is a directory)"},
        {"config.ini mode 000", "config.ini", kMode000,
         "[config.ini] Cannot read config.ini (Permission denied)"},
        {"config.ini FIFO", "config.ini", kFifo,
         "[config.ini] Cannot read config.ini (not a regular file)"},
        {"config.ini loop", "config.ini", kLoop,
         "[config.ini] Cannot read config.ini (Too many levels of symbolic links)"},
        {"keybinds.ini folder", "keybinds.ini", kFolder, "keybinds.ini (Is a directory)"},
        {"keybinds.ini mode 000", "keybinds.ini", kMode000, "keybinds.ini (Permission denied)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install(dir, "corvath-demo", true);
        chmod(dir.path().c_str(), 0777);
        std::string path = dir.file(c.file);
        const std::string content = "[Sound]\nVolume = 12\n";
        if (c.kind == kFolder) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else if (c.kind == kFifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        } else if (c.kind == kLoop) {
            ASSERT_EQ(symlink(c.file, path.c_str()), 0);
        } else {
            write_text_file(path, content);
            chmod(path.c_str(), 0);
        }
        ChildOptions options = headless(dir, 5);
        options.as_nobody = c.kind == kMode000;
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        EXPECT_EQ(run.exit_code, 0) << program_output(run);
        EXPECT_NE(program_output(run).find(c.said), std::string::npos) << program_output(run);
        const std::string reason = std::string(c.said).substr(std::string(c.said).rfind(" ("));
        EXPECT_EQ(count_of(program_output(run), reason), 1u) << program_output(run);
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        if (c.kind == kFolder) {
            EXPECT_TRUE(S_ISDIR(info.st_mode));
        } else if (c.kind == kFifo) {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        } else if (c.kind == kLoop) {
            EXPECT_TRUE(S_ISLNK(info.st_mode));
        } else {
            EXPECT_EQ(info.st_mode & 07777, 0u);
            chmod(path.c_str(), 0644);
            EXPECT_EQ(read_text_file(path), content);
        }
    }
}

// rom.cfg that is a FIFO, or names one, neither blocks start-up nor is
// replaced; the message names it. (No ROM beside the program and no file
// picker: the program ends with "No ROM selected".)
TEST(DesktopProgram, RomCacheNamingAFifoNeitherBlocksNorIsReplaced) {
    for (bool cache_is_fifo : {true, false}) {
        SCOPED_TRACE(cache_is_fifo ? "rom.cfg is a FIFO" : "rom.cfg names a FIFO");
        TempDir dir;
        install(dir, "corvath-demo", false);
        std::string fifo = dir.file(cache_is_fifo ? "rom.cfg" : "game.sfc");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        if (!cache_is_fifo) write_text_file(dir.file("rom.cfg"), fifo + "\n");
        ChildOptions options = headless(dir, 5);
        options.set.push_back({"PATH", "/nonexistent"});
        options.time_limit_seconds = 20;
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        EXPECT_EQ(run.exit_code, 1) << program_output(run);
        EXPECT_NE(run.err.find(cache_is_fifo
                                   ? "[Launcher] Cannot read " + fifo + " (not a regular file)"
                                   : "[Launcher] Cannot open '" + fifo + "'"),
                  std::string::npos)
            << run.err;
        struct stat info;
        ASSERT_EQ(stat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        if (!cache_is_fifo) {
            EXPECT_EQ(read_text_file(dir.file("rom.cfg")), fifo + "\n");
        }
    }
}

// The program's own temporaries, left in `dir` by its writers killed in the
// middle of a write (the host probe stops each after its first piece): one
// for each file, with the name of a file the program replaces beside it.
const char *const kKilledWriters[] = {"config.ini",
                                      "keybinds.ini",
                                      "rom.cfg",
                                      "disc.cfg",
                                      "bios.cfg",
                                      "last_run_report.json",
                                      "moderation.ini",
                                      "launcher-window.ini",
                                      "saves/save.srm",
                                      "saves/save.srm.8192",
                                      "saves/save.srm.bak",
                                      "saves/save.srm.8192.bak",
                                      "saves/save3.sav",
                                      "saves/save12.sav",
                                      "saves/resume.sav",
                                      "saves/resume.sav.game",
                                      "saves/save1.sav.thumb",
                                      "saves/netplay/network settings",
                                      "saves/variants/last-selection.txt",
                                      "saves/variants/red-edition/p1/save.srm",
                                      "saves/variants/red-edition/p2/save3.sav.thumb",
                                      "mods/preloaded/state.toml"};

// The paths (relative to `dir`) of the temporaries the killed writers left,
// as the writers named them: a program running in `dir` may have a
// temporary of its own there at the same time.
std::vector<std::string> leave_killed_temporaries(const TempDir &dir,
                                                  const std::vector<std::string> &writers = {
                                                      std::begin(kKilledWriters),
                                                      std::end(kKilledWriters)}) {
    for (const std::string &writer : writers)
        std::filesystem::create_directories(std::filesystem::path(dir.file(writer)).parent_path());
    std::vector<std::string> args = {copy_host_probe(dir.path(), "probe"), "killed-writing"};
    args.insert(args.end(), writers.begin(), writers.end());
    ChildOptions options;
    options.cwd = dir.path();
    ChildRun run = run_child(args, options);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<std::string> left = lines_of(run.out);
    EXPECT_EQ(left.size(), writers.size()) << run.out;
    // The writers of files beside the program name them by absolute path.
    const std::string folder = dir.path() + "/";
    for (std::string &name : left)
        if (name.compare(0, folder.size(), folder) == 0) name.erase(0, folder.size());
    for (const std::string &name : left) EXPECT_TRUE(file_exists(dir.file(name))) << name;
    std::filesystem::remove(dir.file("probe"));
    std::sort(left.begin(), left.end());
    return left;
}

// Temporaries left by a program killed mid-write are removed at start-up:
// only the program's own (named ".<file>.tmp-XXXXXX" after a file it
// replaces in that folder), only regular files (folders for an install's
// staging and set-aside copies). A player's files that merely look like
// temporaries, names of the old forms included, are kept. A version set
// aside by an interrupted replacement goes back where its own manifest
// says, when that place is empty.
TEST(DesktopProgram, LeftoverTemporariesAreRemovedAtStartUp) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    const std::string mods = "mods/preloaded/";
    // An edition keeps its battery RAM and slots in save folders of its own.
    const std::string edition = "saves/variants/red-edition/";
    std::filesystem::create_directories(dir.file(mods));
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
    std::vector<std::string> removed = leave_killed_temporaries(dir);
    std::multiset<std::string> made_for;
    for (const char *folder :
         {".", "saves", "saves/netplay", "saves/variants", "saves/variants/red-edition/p1",
          "saves/variants/red-edition/p2", "mods/preloaded"})
        for (const std::string &target : temporaries_in(dir.file(folder)))
            made_for.insert(strcmp(folder, ".") ? std::string(folder) + "/" + target : target);
    ASSERT_EQ(made_for,
              std::multiset<std::string>(std::begin(kKilledWriters), std::end(kKilledWriters)))
        << "one temporary for each killed writer";
    removed.push_back(mods + ".incoming-1765800000123456789.snesmod");
    const std::string kept[] = {
        // A player's own files.
        "config.ini.backup", "keybinds.ini.old123", "saves/save1.sav.thumb.backup",
        "config.ini.bak", "saves/save1.sav.thumb.txt", "notes.tmp", "state.toml.tmp",
        "saves/mine.tmp",
        // Names of the forms earlier versions wrote.
        "config.ini.Ab3xYz", "config.ini.Ab3xY", "keybinds.ini.q1W2e3", "rom.cfg.000000",
        "last_run_report.json.tmp", "saves/save3.sav.tmp", "saves/save.srm.tmp",
        "saves/save.srm.8192.tmp", "saves/resume.sav.tmp", "saves/save1.sav.thumb.Qw12Er",
        "saves/save10.sav.thumb.000000", "saves/save.sav.tmp", "saves/config.ini.Ab3xYz",
        "saves/save1.sav.thumb", "saves/save.sav.thumb.Qw12Er", "saves/save1.sav.thumb.Qw12Er.bak",
        mods + "state.toml.tmp",
        // The marker on a name the program does not
        // replace there, or a marker cut short.
        ".notes.txt.tmp-Ab3xYz", ".config.ini.tmp-Ab3xY", ".config.ini.tmp-Ab3xYz.bak",
        ".config.ini.tmp-Ab3-Yz", "saves/.config.ini.tmp-Ab3xYz", "saves/.save.sav.tmp-Ab3xYz",
        "saves/.save1.sav.thumb.txt.tmp-Ab3xYz", mods + ".notes.tmp-Ab3xYz",
        "saves/.save.srm.bak.bak.tmp-Ab3xYz", "saves/.save.srm.x.bak.tmp-Ab3xYz",
        ".network settings.tmp-Ab3xYz", "saves/netplay/.config.ini.tmp-Ab3xYz",
        "saves/.launcher-window.ini.tmp-Ab3xYz", edition + "p1/.config.ini.tmp-Ab3xYz",
        // An edition's names outside the save folder of one of its profiles.
        edition + ".save.srm.tmp-Ab3xYz", "saves/variants/.save.srm.tmp-Ab3xYz",
        edition + "px/.save.srm.tmp-Ab3xYz", edition + "p1/deep/.save.srm.tmp-Ab3xYz",
        // Look-alikes of an install's temporaries.
        mods + ".incoming-12.zip", mods + ".incoming-.snesmod", mods + ".staging-7",
        mods + "staging/notes.txt", mods + ".staging-12a/notes.txt",
        mods + ".replacing-x1/manifest.toml"};
    for (const std::string &name : kept) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        write_text_file(dir.file(name), "mine");
    }
    write_text_file(dir.file(removed.back()), "left");
    ASSERT_EQ(mkdir(dir.file("saves/.save4.sav.tmp-Ab3xYz").c_str(), 0755), 0);
    // An install's staging folder, and three set-aside versions: one whose
    // place is empty, one whose place holds the new version, one being
    // deleted (its manifest already gone).
    auto package = [&](const std::string &folder, const std::string &version) {
        std::filesystem::create_directories(dir.file(folder + "/art"));
        write_text_file(dir.file(folder + "/manifest.toml"),
                        "format_version = 1\nid = \"demo.pack\"\nversion = \"" + version +
                            "\"\nname = \"Demo\"\n[[target]]\ngame_id = \"other\"\n"
                            "rom_sha256 = \"" +
                            std::string(64, 'a') +
                            "\"\n[[feature]]\nid = \"look\"\nname = \"Look\"\n"
                            "default_enabled = false\n");
        write_text_file(dir.file(folder + "/art/a.bin"), version);
    };
    const std::string gone[] = {mods + ".staging-1765800000000000001",
                                mods + ".replacing-1765800000000000003",
                                mods + ".replacing-1765800000000000004"};
    std::filesystem::create_directories(dir.file(gone[0] + "/deep/er"));
    write_text_file(dir.file(gone[0] + "/deep/er/x.bin"), "staged");
    package(mods + ".replacing-1765800000000000002", "1.0.0");
    package(mods + "packages/demo.pack/2.0.0", "2.0.0");
    package(gone[1], "2.0.0");
    package(gone[2], "3.0.0");
    std::filesystem::remove(dir.file(gone[2] + "/manifest.toml"));

    ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    EXPECT_EQ(run.exit_code, 0) << program_output(run);
    for (const std::string &name : removed) {
        EXPECT_FALSE(file_exists(dir.file(name))) << name;
        const std::string shown = name.rfind(mods, 0) == 0 ? dir.file(name) : name;
        EXPECT_NE(run.err.find("Removed leftover temporary file " + shown), std::string::npos)
            << name << run.err;
    }
    for (const std::string &name : gone) {
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
        EXPECT_NE(run.err.find("Removed leftover temporary folder " + dir.file(name)),
                  std::string::npos)
            << name << run.err;
    }
    EXPECT_NE(run.err.find("Restored " + dir.file(mods + "packages/demo.pack/1.0.0") +
                           ", set aside by an interrupted replacement"),
              std::string::npos)
        << run.err;
    for (const char *version : {"1.0.0", "2.0.0"})
        EXPECT_EQ(read_text_file(dir.file(mods + "packages/demo.pack/" + version + "/art/a.bin")),
                  version);
    EXPECT_FALSE(file_exists(dir.file(mods + "packages/demo.pack/3.0.0")));
    for (const std::string &name : kept) EXPECT_EQ(read_text_file(dir.file(name)), "mine") << name;
    EXPECT_TRUE(file_exists(dir.file("saves/.save4.sav.tmp-Ab3xYz"))) << "a folder is not touched";
}

// A run killed while it wrote through the links a player keeps (settings,
// battery RAM, a slot, the mods' state into a dotfiles folder) left its
// temporaries beside the files the links name: the next start removes them
// there too, by the same rule (made for the file a link names), and keeps
// the player's look-alikes.
TEST(DesktopProgram, TemporariesBesideTheFilesLinksNameAreRemovedAtStartUp) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    for (const char *folder : {"dots", "saves", "mods", "mods/preloaded"}) {
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    }
    const struct {
        const char *name, *target;
    } links[] = {{"config.ini", "dots/config.ini"},
                 {"saves/save.srm", "../dots/battery.srm"},
                 {"saves/save3.sav", "../dots/slot3.sav"},
                 {"mods/preloaded/state.toml", "../../dots/state.toml"}};
    std::vector<std::string> writers;
    for (const auto &link : links) {
        ASSERT_EQ(symlink(link.target, dir.file(link.name).c_str()), 0);
        writers.push_back(link.name);
    }
    const std::vector<std::string> removed = leave_killed_temporaries(dir, writers);
    EXPECT_EQ(temporaries_in(dir.file("dots")),
              (std::multiset<std::string>{"battery.srm", "config.ini", "slot3.sav", "state.toml"}));
    // A temporary's form for a file no link names, and marks cut or added to.
    const std::string kept[] = {"dots/.notes.txt.tmp-Ab3xYz", "dots/.battery.srm.tmp-Ab3xY",
                                "dots/.config.ini.tmp-Ab3xYz.bak", "dots/config.ini.tmp-Ab3xYz"};
    for (const std::string &name : kept) write_text_file(dir.file(name), "mine");

    ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    EXPECT_EQ(run.exit_code, 0) << program_output(run);
    EXPECT_EQ(temporaries_in(dir.file("dots")), std::multiset<std::string>{"notes.txt"});
    for (const std::string &name : removed) {
        const std::string file = name.substr(name.rfind('/') + 1);
        EXPECT_NE(run.err.find(file + "\n"), std::string::npos) << name << "\n" << run.err;
    }
    EXPECT_EQ(count_of(run.err, "Removed leftover temporary file "), removed.size()) << run.err;
    for (const std::string &name : kept) EXPECT_EQ(read_text_file(dir.file(name)), "mine") << name;
    for (const auto &link : links) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link.name))) << link.name;
    }
}

// An empty ROM is refused before the game starts, and writes no battery RAM
// over the save that is there.
TEST(DesktopProgram, EmptyRomIsRefused) {
    TempDir dir;
    install(dir, "corvath-demo", false);
    without_mods(dir);
    write_text_file(dir.file("empty.sfc"), "");
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
    const std::string save(2048, '\x5A');
    write_text_file(dir.file("saves/save.srm"), save);
    ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher", dir.file("empty.sfc")},
                             headless(dir, 5));
    EXPECT_EQ(run.exit_code, 1) << program_output(run);
    EXPECT_NE(run.out.find("Failed to load rom: rom to small (0 bytes)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("Error: unable to load rom"), std::string::npos);
    EXPECT_EQ(run.err.find("entering main loop"), std::string::npos);
    EXPECT_EQ(read_text_file(dir.file("saves/save.srm")), save);
    EXPECT_FALSE(file_exists(dir.file("saves/save.srm.bak")));
}

// Starts the program in `dir` without waiting, its standard error going to
// `err_path`; returns its process id.
pid_t start_program(const TempDir &dir, const std::string &err_path) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("QUARNEL_RUN_FRAMES", "1000000", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_WRONLY);
    if (err < 0 || null < 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0) _exit(126);
    std::string program = dir.file("corvath-demo");
    execl(program.c_str(), program.c_str(), "--no-launcher", (char *)nullptr);
    _exit(127);
}

// Waits (a minute at most) until the program started by start_program has
// entered its main loop; false when it never does.
bool wait_until_playing(const std::string &err_path) {
    for (int wait = 0; wait < 1200; wait++) {
        if (read_text_file(err_path).find("entering main loop") != std::string::npos) return true;
        usleep(50 * 1000);
    }
    return false;
}

// The demo counts its boots in battery RAM byte 0. Killed with SIGKILL once
// the settled change has been written (about a second after it), the count
// survives: battery RAM no longer waits for an orderly shutdown.
TEST(DesktopProgram, BatteryRamSurvivesAKill) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    std::string err_path = dir.file("err.txt");
    for (int boot = 1; boot <= 2; boot++) {
        SCOPED_TRACE(boot);
        write_text_file(err_path, ""); // nothing of the run before
        pid_t pid = start_program(dir, err_path);
        ASSERT_GT(pid, 0);
        bool saved = false;
        for (int wait = 0; wait < 1200 && !saved; wait++) {
            saved = read_text_file(err_path).find("battery RAM saved") != std::string::npos;
            if (!saved) usleep(50 * 1000);
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(saved) << read_text_file(err_path);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(first_byte(dir.file("saves/save.srm")), boot);
    }
}

// Closing the terminal the game was started from (SIGHUP) ends it as a
// terminate request does: exit status 0, with its shutdown, so the volume
// changed during play, the Autosave slot and battery RAM are written.
TEST(DesktopProgram, AHangUpEndsTheGameWithItsShutdown) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    write_text_file(dir.file("config.ini"), "[General]\nAutosave = 1\n[Sound]\nVolume = 60\n");
    const std::string err_path = dir.file("err.txt");
    pid_t pid;
    {
        ScopedEnv env({"QUARNEL_VOLUME_DEMO"});
        setenv("QUARNEL_VOLUME_DEMO", "5", 1); // one step down at frame 5
        pid = start_program(dir, err_path);
    }
    ASSERT_GT(pid, 0);
    bool saved = false; // battery RAM settles about a second in, long after frame 5
    for (int wait = 0; wait < 1200 && !saved; wait++) {
        saved = read_text_file(err_path).find("battery RAM saved") != std::string::npos;
        if (!saved) usleep(50 * 1000);
    }
    kill(pid, SIGHUP);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = read_text_file(err_path);
    ASSERT_TRUE(saved) << err;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_NE(err.find("exit: SDL_QUIT event"), std::string::npos) << err;
    EXPECT_NE(read_text_file(dir.file("config.ini")).find("Volume = 55\n"), std::string::npos)
        << read_text_file(dir.file("config.ini"));
    EXPECT_TRUE(file_exists(dir.file("saves/save0.sav")));
}

// A reader of the program's output that goes away (`| head -1` ends after
// the first line) never ends the game: the lines after it are lost, the run
// ends with status 0 and its shutdown writes the Autosave slot and the
// volume changed during play.
TEST(DesktopProgram, AClosedOutputPipeEndsNothing) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    without_mods(dir);
    write_text_file(dir.file("config.ini"), "[General]\nAutosave = 1\n[Sound]\nVolume = 60\n");
    ChildOptions options = headless(dir, 120);
    options.set.push_back({"QUARNEL_VOLUME_DEMO", "5"}); // one step down at frame 5
    ChildRun run = run_child({"/bin/bash", "-c",
                              "./corvath-demo --no-launcher 2>&1 | head -1; "
                              "exit \"${PIPESTATUS[0]}\""},
                             options);
    EXPECT_EQ(run.exit_code, 0) << "signal " << run.signal << "\n" << run.out << run.err;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    EXPECT_NE(read_text_file(dir.file("config.ini")).find("Volume = 55\n"), std::string::npos)
        << read_text_file(dir.file("config.ini"));
    EXPECT_TRUE(file_exists(dir.file("saves/save0.sav")));
}

// Battery RAM that cannot be written (a read-only installation, where saves/
// cannot be made; a read-only saves/) is named once, with the reason,
// though the run tries again at its shutdown; the game plays on. The
// default config.ini a read-only installation cannot take is named with
// the reason too.
TEST(DesktopProgram, ABatterySaveThatCannotBeWrittenIsNamedOnce) {
    for (bool installation_read_only : {true, false}) {
        SCOPED_TRACE(installation_read_only ? "read-only installation" : "read-only saves/");
        TempDir dir;
        install(dir, "corvath-demo", true);
        without_mods(dir);
        const std::string read_only = installation_read_only ? dir.path() : dir.file("saves");
        if (!installation_read_only) {
            ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
            ASSERT_EQ(mkdir(read_only.c_str(), 0755), 0);
        }
        ASSERT_EQ(chmod(read_only.c_str(), 0555), 0);
        ChildOptions options = headless(dir, 150); // a settled write, then the shutdown's
        options.as_nobody = true;
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        chmod(read_only.c_str(), 0755);
        const std::string output = program_output(run);
        EXPECT_EQ(run.exit_code, 0) << output;
        const std::string line = "Not saved: saves/save.srm could not be written (Permission "
                                 "denied); the file is left as it is\n";
        const size_t first = output.find(line);
        EXPECT_NE(first, std::string::npos) << output;
        EXPECT_EQ(output.find(line, first + 1), std::string::npos) << "once: " << output;
        EXPECT_EQ(output.find(".tmp-"), std::string::npos) << output;
        EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 150 frames"), std::string::npos);
        // Nor can the default config.ini be made there: the line says why.
        if (installation_read_only) {
            EXPECT_NE(output.find("Warning: could not write default config.ini to " +
                                  dir.file("config.ini") + " (Permission denied)\n"),
                      std::string::npos)
                << output;
        }
    }
}

// The files a run rewrites by itself (battery RAM, the Autosave slot, the
// ROM remembered in rom.cfg) are kept as they are, with a line, when the
// player made them read-only or put something that is not a regular file
// under their name; the game plays. Before, each was replaced without a
// word, and a FIFO save.srm was taken for another cartridge's save.
TEST(DesktopProgram, FilesThePlayerLockedAreNeverRewritten) {
    struct Case {
        const char *file;
        bool fifo;
        const char *line;
    } cases[] = {
        {"saves/save.srm", false,
         "Not saved: saves/save.srm could not be written (Permission denied); the file is left "
         "as it is\n"},
        {"saves/save.srm", true,
         "[saves] cannot read saves/save.srm (not a regular file); battery RAM is not saved this "
         "run and the file is left untouched\n"},
        // Autosave's slot, damaged and read-only: not copied with a promise
        // to write it anew, and at the end only the one line, not the save's
        // own ("*** Saving slot 0", "savestate save", "Failed fopen").
        {"saves/save0.sav", false,
         "Not saved: saves/save0.sav could not be written (Permission denied); the file is left "
         "as it is\n"},
        {"rom.cfg", false, "rom.cfg could not be written (Permission denied); the file is left"},
        {"rom.cfg", true, "rom.cfg could not be written (not a regular file); the file is left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.fifo ? " (FIFO)" : " (read-only)"));
        TempDir dir;
        install(dir, "corvath-demo", true);
        without_mods(dir);
        ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0777), 0);
        write_text_file(dir.file("config.ini"), "[General]\nAutosave = 1\n");
        const std::string path = dir.file(c.file);
        // A battery file of this cartridge's size (another size is another
        // cartridge's save, kept beside anyway).
        const std::string kept = std::string(c.file) == "saves/save.srm"
                                     ? std::string(8192, 'Z')
                                     : std::string("kept as the player left it\n");
        if (c.fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        } else {
            write_text_file(path, kept);
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        if (geteuid() == 0) {
            ASSERT_EQ(system(("chown -R 65534:65534 '" + dir.path() + "'").c_str()), 0);
        }
        ChildOptions options = headless(dir, 60);
        options.as_nobody = true;
        ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        const std::string output = program_output(run);
        EXPECT_EQ(run.exit_code, 0) << output;
        EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 60 frames"), std::string::npos)
            << output;
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        if (c.fifo) {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        } else {
            EXPECT_EQ(read_text_file(path), kept);
            EXPECT_EQ(info.st_mode & 0777, 0444u);
        }
        if (c.line) {
            EXPECT_NE(output.find(c.line), std::string::npos) << output;
        }
        if (std::string(c.file) == "saves/save0.sav") {
            for (const char *said : {"*** Saving slot 0", "savestate save", "Failed fopen",
                                     "written anew", "Save write error"})
                EXPECT_EQ(output.find(said), std::string::npos) << said << "\n" << output;
            EXPECT_FALSE(file_exists(dir.file("saves/save0.sav.unreadable"))) << output;
        }
        EXPECT_FALSE(file_exists(dir.file("saves/save.srm.8192"))) << output;
    }
}

// Run as root (an administrator's start, a container), the player's files
// stay the player's: the save folder, battery RAM and Autosave's slot the
// run makes are the player's, and config.ini, replaced through its link into
// the player's other folder, stays theirs. Once the player has made them
// read-only they are the player's locks, although the system would let root
// write them: config.ini (with a change to take), the slot and battery RAM
// are left byte for byte, each named with the writer's line.
TEST(DesktopProgram, RunAsRootThePlayersLocksAndOwnersAreKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the run as root keeps the player's files";
    TempDir dir;
    install(dir, "corvath-demo", true);
    without_mods(dir);
    ASSERT_EQ(mkdir(dir.file("dots").c_str(), 0755), 0);
    const std::string settings = "[General]\nAutosave = 1\n";
    write_text_file(dir.file("dots/config.ini"), settings);
    ASSERT_EQ(symlink("dots/config.ini", dir.file("config.ini").c_str()), 0);
    ASSERT_EQ(system(("chown -R -h 65534:65534 '" + dir.path() + "'").c_str()), 0);
    ChildOptions options = headless(dir, 60);
    options.set.push_back({"QUARNEL_VOLUME_DEMO", "5"}); // a change config.ini takes
    const std::vector<std::string> program = {dir.file("corvath-demo"), "--no-launcher"};
    ChildRun first = run_child(program, options);
    ASSERT_EQ(first.exit_code, 0) << program_output(first);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("config.ini")));
    EXPECT_NE(read_text_file(dir.file("dots/config.ini")), settings) << "the change was written";
    for (const char *name : {"saves", "saves/save.srm", "saves/save0.sav", "dots/config.ini"})
        EXPECT_EQ(owner_of(dir.file(name)), "65534:65534") << name;

    const std::string slot = "kept as the player left it\n", battery(8192, 'Z');
    const struct {
        const char *name, *line_name;
        const std::string &content;
    } locked[] = {{"dots/config.ini", "config.ini", settings},
                  {"saves/save0.sav", "saves/save0.sav", slot},
                  {"saves/save.srm", "saves/save.srm", battery}};
    for (const auto &file : locked) {
        write_text_file(dir.file(file.name), file.content);
        ASSERT_EQ(chmod(dir.file(file.name).c_str(), 0444), 0);
    }
    ChildRun run = run_child(program, options);
    const std::string output = program_output(run);
    EXPECT_EQ(run.exit_code, 0) << output;
    for (const auto &file : locked) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(read_text_file(dir.file(file.name)), file.content);
        EXPECT_EQ(owner_of(dir.file(file.name)), "65534:65534");
        EXPECT_NE(output.find(std::string("Not saved: ") + file.line_name +
                              " could not be written (Permission denied); the file is left as "
                              "it is\n"),
                  std::string::npos)
            << output;
    }
    EXPECT_EQ(count_of(output, "Not saved: saves/save0.sav"), 1u) << output;
    EXPECT_EQ(count_of(output, "Not saved: saves/save.srm"), 1u) << output;
    EXPECT_EQ(output.find("*** Saving slot 0"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("config.ini")));
}

// An ordinary user whose umask takes their own read bit (0477; nobody when
// the tests run as root) still finds everything the program made at the
// next start: battery RAM counts every boot (the demo counts them in its
// first byte), the Autosave slot loads, and the mods folder it made is
// scanned.
TEST(DesktopProgram, AUmaskThatHidesNewFilesLosesNothingToTheNextStart) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    if (geteuid() == 0) {
        ASSERT_EQ(system(("chown -R 65534:65534 '" + dir.path() + "'").c_str()), 0);
    }
    ChildOptions options = headless(dir, 60);
    options.as_nobody = true;
    options.umask = 0477;
    const std::vector<std::string> program = {dir.file("corvath-demo"), "--no-launcher"};
    for (int boot = 1; boot <= 3; boot++) {
        SCOPED_TRACE("start " + std::to_string(boot));
        ChildRun run = run_child(program, options);
        const std::string output = program_output(run);
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_EQ(output.find("mods: unavailable"), std::string::npos) << output;
        const std::string battery = read_text_file(dir.file("saves/save.srm"));
        ASSERT_FALSE(battery.empty());
        EXPECT_EQ((int)(uint8_t)battery[0], boot) << "the boots counted so far";
    }
    write_text_file(dir.file("config.ini"), "[General]\nAutosave = 1\n");
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.file("config.ini").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(run_child(program, options).exit_code, 0);
    ChildRun resumed = run_child(program, options);
    ASSERT_EQ(resumed.exit_code, 0) << program_output(resumed);
    EXPECT_NE(resumed.out.find("*** Loading slot 0: "), std::string::npos) << resumed.out;
}

// The mode bits of everything below `folder` that others may use (links and
// the names in `skip` left out), as "path mode" lines.
std::string shared_files(const std::string &folder, const std::set<std::string> &skip) {
    std::string found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
        if (skip.count(entry.path().filename().string())) continue;
        if (info.st_mode & 077) {
            char mode[8];
            snprintf(mode, sizeof(mode), "%04o", (unsigned)(info.st_mode & 07777));
            found += path + " " + mode + "\n";
        }
    }
    return found;
}

// A player who keeps config.ini, keybinds.ini, rom.cfg, battery RAM and
// Autosave's slot as symbolic links into another folder (a dotfiles folder)
// finds every write in the files the links name, and the links still links:
// the first start writes the settings through links that name no file yet,
// battery RAM counts the boots in its target (its backup a file of its own
// beside the link), and Autosave's slot is written through its link. The
// same starts, by an ordinary user under umask 077, make nothing others may
// read, a screenshot included (.instance.lock keeps its own rule).
TEST(DesktopProgram, FilesKeptAsLinksStayLinksAndNewFilesKeepTheUmask) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    for (const char *folder : {"dots", "saves"}) {
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0700), 0);
    }
    const struct {
        const char *name, *target;
    } links[] = {{"config.ini", "dots/config.ini"},
                 {"keybinds.ini", "dots/keybinds.ini"},
                 {"rom.cfg", "dots/rom.cfg"},
                 {"saves/save.srm", "../dots/save.srm"},
                 {"saves/save0.sav", "../dots/save0.sav"}};
    for (const auto &link : links) {
        ASSERT_EQ(symlink(link.target, dir.file(link.name).c_str()), 0);
    }
    std::string battery(8192, '\0');
    battery[0] = 7; // the demo counts its boots in the first byte
    write_text_file(dir.file("dots/save.srm"), battery);
    ASSERT_EQ(chmod(dir.file("dots/save.srm").c_str(), 0600), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(system(("chown -R -h 65534:65534 '" + dir.path() + "'").c_str()), 0);
    }
    ChildOptions options = headless(dir, 30);
    options.as_nobody = true;
    options.umask = 077;
    const std::vector<std::string> program = {dir.file("corvath-demo"), "--no-launcher"};
    ChildOptions screenshot = options;
    screenshot.set.push_back({"QUARNEL_SCREENSHOT", "shot.ppm"});
    screenshot.set.push_back({"QUARNEL_SCREENSHOT_FRAME", "10"});
    ChildRun first = run_child(program, screenshot);
    ASSERT_EQ(first.exit_code, 0) << program_output(first);
    for (const auto &link : links) {
        SCOPED_TRACE(link.name);
        struct stat info;
        ASSERT_EQ(lstat(dir.file(link.name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    EXPECT_NE(read_text_file(dir.file("dots/config.ini")).find("[General]"), std::string::npos);
    EXPECT_NE(read_text_file(dir.file("dots/keybinds.ini")).find("[player1]"), std::string::npos);
    EXPECT_NE(read_text_file(dir.file("dots/rom.cfg")).find("corvath-demo.sfc\n"),
              std::string::npos);
    EXPECT_EQ(first_byte(dir.file("dots/save.srm")), 8) << "the boot reached the target";
    struct stat info;
    ASSERT_EQ(lstat(dir.file("saves/save.srm.bak").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the backup is no link";
    EXPECT_EQ(first_byte(dir.file("saves/save.srm.bak")), 7);
    EXPECT_TRUE(file_exists(dir.file("shot.ppm")));

    // Autosave switched on in the file the link names.
    std::string settings = read_text_file(dir.file("dots/config.ini"));
    const size_t at = settings.find("Autosave = 0");
    ASSERT_NE(at, std::string::npos) << settings;
    settings.replace(at, 12, "Autosave = 1");
    write_text_file(dir.file("dots/config.ini"), settings);
    ChildRun second = run_child(program, options);
    ASSERT_EQ(second.exit_code, 0) << program_output(second);
    EXPECT_GT(std::filesystem::file_size(dir.file("dots/save0.sav")), 0u);
    EXPECT_EQ(first_byte(dir.file("dots/save.srm")), 9);
    for (const char *name : {"saves/save0.sav", "saves/save.srm", "config.ini"}) {
        ASSERT_EQ(lstat(dir.file(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
    }
    EXPECT_EQ(shared_files(dir.path(), {".instance.lock", "corvath-demo", "corvath-demo.sfc"}), "");
}

// The launcher's Clear of a battery save kept as a link: a save the player
// made read-only is left with the writer's line (root runs the clear); once
// writable, the file the link names is what goes, the link stays and the
// cleared save's copy is save.srm.bak. The next start keeps the save
// cleared: the game starts from fresh battery RAM (the demo counts its boots
// in the first byte) and writes it through the link.
TEST(DesktopProgram, ABatterySaveClearedByTheLauncherStaysCleared) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    without_mods(dir);
    for (const char *folder : {"dots", "saves"}) {
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    }
    ASSERT_EQ(symlink("../dots/battery.srm", dir.file("saves/save.srm").c_str()), 0);
    std::string battery(8192, '\0');
    battery[0] = 7;
    write_text_file(dir.file("dots/battery.srm"), battery);
    const std::vector<std::string> program = {dir.file("corvath-demo"), "--no-launcher"};
    ChildRun played = run_child(program, headless(dir, 10));
    ASSERT_EQ(played.exit_code, 0) << program_output(played);
    ASSERT_EQ(first_byte(dir.file("dots/battery.srm")), 8);
    const std::string saved = read_text_file(dir.file("dots/battery.srm"));

    ChildOptions options;
    options.cwd = dir.path();
    const std::vector<std::string> clear = {copy_host_probe(dir.path(), "probe"), "clear-save",
                                            "saves/save.srm"};
    ASSERT_EQ(chmod(dir.file("dots/battery.srm").c_str(), 0444), 0);
    ChildRun refused = run_child(clear, options);
    EXPECT_EQ(refused.exit_code, 1) << refused.err;
    EXPECT_EQ(refused.err, "Not saved: saves/save.srm could not be written (Permission denied); "
                           "the file is left as it is\n");
    EXPECT_EQ(read_text_file(dir.file("dots/battery.srm")), saved);
    EXPECT_EQ(first_byte(dir.file("saves/save.srm.bak")), 7) << "the copy is not touched either";

    ASSERT_EQ(chmod(dir.file("dots/battery.srm").c_str(), 0644), 0);
    ChildRun cleared = run_child(clear, options);
    EXPECT_EQ(cleared.exit_code, 0) << cleared.err;
    EXPECT_EQ(cleared.err, "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("saves/save.srm")));
    EXPECT_FALSE(file_exists(dir.file("dots/battery.srm")));
    EXPECT_EQ(read_text_file(dir.file("saves/save.srm.bak")), saved);

    ChildRun next = run_child(program, headless(dir, 10));
    ASSERT_EQ(next.exit_code, 0) << program_output(next);
    EXPECT_EQ(next.err.find("restored"), std::string::npos) << next.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("saves/save.srm")));
    EXPECT_EQ(first_byte(dir.file("dots/battery.srm")), 1) << "a fresh battery RAM's first boot";
}

// Damaged files are kept before they are replaced: a mods state file of
// random bytes (the commit before play writes the defaults over it) and an
// Autosave slot 0 that cannot be loaded (written anew at the end of the run)
// each leave a copy of their bytes and a line naming it. The next start
// finds both whole. A slot this user may not read, which cannot be copied,
// is not written over.
TEST(DesktopProgram, ADamagedModStateAndAnUnreadableAutosaveSlotAreKept) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    std::filesystem::create_directories(dir.file("mods/preloaded"));
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0777), 0);
    std::string damaged(3000, '\0');
    unsigned seed = 12345;
    for (char &c : damaged) c = (char)((seed = seed * 1103515245 + 12345) >> 16);
    const std::string state = dir.file("mods/preloaded/state.toml");
    write_text_file(state, damaged);
    const std::string slot = "not a save state of this game\n";
    write_text_file(dir.file("saves/save0.sav"), slot);
    write_text_file(dir.file("config.ini"), "[General]\nAutosave = 1\n");

    ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    ASSERT_EQ(run.exit_code, 0) << program_output(run);
    EXPECT_NE(run.err.find("mods: " + state + " is damaged (NUL bytes); its bytes are kept in " +
                           state + ".damaged"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(read_text_file(state + ".damaged") == damaged);
    EXPECT_EQ(read_text_file(state).rfind("format_version = 1\n", 0), 0u) << "the defaults";
    EXPECT_NE(run.out.find("Autosave: saves/save0.sav cannot be loaded; its bytes are kept in "
                           "saves/save0.sav.unreadable, and slot 1 is written anew at the end "
                           "of the run\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(read_text_file(dir.file("saves/save0.sav.unreadable")), slot);
    EXPECT_NE(read_text_file(dir.file("saves/save0.sav")), slot);

    run = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    ASSERT_EQ(run.exit_code, 0) << program_output(run);
    EXPECT_EQ(run.err.find("is damaged"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Autosave: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Save read error"), std::string::npos) << run.out;

    // A slot the player may not read: no copy, and no write over it.
    write_text_file(dir.file("saves/save0.sav"), slot);
    ASSERT_EQ(chmod(dir.file("saves/save0.sav").c_str(), 0600), 0); // root's
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    for (const char *name : {"config.ini", "saves/save.srm", "last_run_report.json"})
        if (file_exists(dir.file(name))) chmod(dir.file(name).c_str(), 0666);
    std::filesystem::remove_all(dir.file("mods"));
    without_mods(dir);
    ChildOptions options = headless(dir, 5);
    options.as_nobody = true;
    run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
    EXPECT_EQ(run.exit_code, 0) << program_output(run);
    EXPECT_NE(run.out.find("Autosave: saves/save0.sav cannot be loaded and no copy of it can be "
                           "kept (Permission denied); it is not written over at the end of the "
                           "run\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(read_text_file(dir.file("saves/save0.sav")), slot);
    EXPECT_FALSE(file_exists(dir.file("saves/save0.sav.unreadable-2")));
}

// A symbolic link named like the kept copy and pointing at the damaged file
// itself is never taken for the copy (it would lose the bytes as soon as
// the file is written over): the damaged mods state file and the Autosave
// slot that cannot be loaded are each kept in a real file under the next
// name, and the links stay as they were.
TEST(DesktopProgram, ALinkNamedLikeTheKeptCopyIsNeverTakenForIt) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    std::filesystem::create_directories(dir.file("mods/preloaded"));
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0777), 0);
    const std::string damaged = "format_version = 1\n" + std::string(16, '\0') + "\n";
    const std::string state = dir.file("mods/preloaded/state.toml");
    write_text_file(state, damaged);
    ASSERT_EQ(symlink("state.toml", (state + ".damaged").c_str()), 0);
    const std::string slot = "not a save state of this game\n";
    write_text_file(dir.file("saves/save0.sav"), slot);
    ASSERT_EQ(symlink("save0.sav", dir.file("saves/save0.sav.unreadable").c_str()), 0);
    write_text_file(dir.file("config.ini"), "[General]\nAutosave = 1\n");

    ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    ASSERT_EQ(run.exit_code, 0) << program_output(run);
    EXPECT_NE(run.err.find("mods: " + state + " is damaged (NUL bytes); its bytes are kept in " +
                           state + ".damaged-2,"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("Autosave: saves/save0.sav cannot be loaded; its bytes are kept in "
                           "saves/save0.sav.unreadable-2, and slot 1"),
              std::string::npos)
        << run.out;
    const struct {
        std::string link, copy, bytes;
    } kept[] = {
        {state + ".damaged", state + ".damaged-2", damaged},
        {dir.file("saves/save0.sav.unreadable"), dir.file("saves/save0.sav.unreadable-2"), slot}};
    for (const auto &k : kept) {
        SCOPED_TRACE(k.copy);
        struct stat info;
        ASSERT_EQ(lstat(k.copy.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_TRUE(read_text_file(k.copy) == k.bytes);
        ASSERT_EQ(lstat(k.link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    EXPECT_EQ(read_text_file(state).rfind("format_version = 1\n", 0), 0u);
    EXPECT_EQ(read_text_file(state).find('\0'), std::string::npos) << "written anew";
}

// An Autosave slot that cannot be read at all is named and left as it is,
// not written over, and the game plays: a FIFO (its load never waits for a
// writer; --resume-state reads it the same way) and a slot larger than the
// memory the program may use (a sparse 4 GiB file under a 3 GiB address
// space). A config.ini that large is named too, and the game plays with the
// defaults, the file left as it is.
TEST(DesktopProgram, AnUnreadableAutosaveSlotOrConfigIsLeftAndTheGamePlays) {
    struct Case {
        const char *name;
        bool fifo;
        bool config; // the file is config.ini, else Autosave's slot
        const char *reason;
    } cases[] = {{"FIFO", true, false, "not a regular file"},
                 {"larger than the memory", false, false, "Cannot allocate memory"},
                 {"config.ini larger than the memory", false, true, "Cannot allocate memory"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
        if (!c.fifo) {
            // The sanitizer reserves terabytes of address space for its
            // shadow memory: no program starts under an address-space limit.
            GTEST_SKIP() << "an address-space limit cannot be tested in the sanitizer build";
        }
#endif
        TempDir dir;
        install(dir, "corvath-demo", true);
        without_mods(dir);
        ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
        const std::string slot = dir.file("saves/save0.sav");
        const std::string file = c.config ? dir.file("config.ini") : slot;
        if (!c.config) write_text_file(dir.file("config.ini"), "[General]\nAutosave = 1\n");
        const off_t huge = (off_t)4 << 30;
        if (c.fifo)
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        else
            ASSERT_EQ(truncate((write_text_file(file, ""), file.c_str()), huge), 0);
        std::vector<std::string> argv = {dir.file("corvath-demo"), "--no-launcher"};
        if (c.fifo)
            argv.insert(argv.end(), {"--resume-state", slot});
        else
            argv.insert(argv.begin(), {"/usr/bin/prlimit", "--as=3221225472"});
        ChildOptions options = headless(dir, 30);
        options.time_limit_seconds = 60;
        ChildRun run = run_child(argv, options);
        EXPECT_EQ(run.exit_code, 0) << program_output(run);
        EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 30 frames"), std::string::npos)
            << run.err;
        if (c.config) {
            EXPECT_NE(run.err.find("Warning: Unable to read config file config.ini (Cannot "
                                   "allocate memory); using the default settings and leaving the "
                                   "file untouched\n"),
                      std::string::npos)
                << run.err;
        } else {
            EXPECT_NE(run.out.find("Autosave: saves/save0.sav cannot be loaded and no copy of it "
                                   "can be kept (" +
                                   std::string(c.reason) +
                                   "); it is not written over at the end of the run\n"),
                      std::string::npos)
                << run.out;
        }
        struct stat info;
        ASSERT_EQ(lstat(file.c_str(), &info), 0);
        if (c.fifo) {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
            EXPECT_NE(run.out.find("Save file " + slot +
                                   " cannot be read (not a regular file); "
                                   "it is left as it is\n"),
                      std::string::npos)
                << run.out;
        } else {
            EXPECT_EQ(info.st_size, huge);
            EXPECT_LT(info.st_blocks, 64) << "still sparse: nothing was written into it";
        }
        EXPECT_TRUE(temporaries_in(dir.file("saves")).empty());
        EXPECT_TRUE(temporaries_in(dir.path()).empty());
    }
}

// A config.ini the reader takes but whose rewrite cannot be built within the
// memory the program may use (256 MiB, a sparse block of NUL bytes after the
// settings, under a 1,150 MiB address space: the reader at the start keeps
// the file, the rewrite reads it again, and its output buffer, grown by
// doubling, needs twice the file's size more): the volume change at exit
// is not saved, named in the one line, and the program ends as always.
TEST(DesktopProgram, AConfigTooLargeToRewriteIsNamedAndTheProgramEnds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be tested in the sanitizer build";
#endif
    TempDir dir;
    install(dir, "corvath-demo", true);
    without_mods(dir);
    const std::string config = dir.file("config.ini");
    write_text_file(config, "[Sound]\nVolume = 37\n[General]\n");
    const off_t size = (off_t)256 << 20;
    ASSERT_EQ(truncate(config.c_str(), size), 0);
    ChildOptions options = headless(dir, 3);
    options.set.push_back({"QUARNEL_VOLUME_DEMO", "1"}); // one step down at frame 1
    options.time_limit_seconds = 60;
    ChildRun run = run_child({"/usr/bin/prlimit", "--as=" + std::to_string(1150ull << 20),
                              dir.file("corvath-demo"), "--no-launcher"},
                             options);
    EXPECT_EQ(run.exit_code, 0) << program_output(run);
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 3 frames"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Not saved: config.ini could not be written (Cannot allocate memory); "
                           "the file is left as it is\n"),
              std::string::npos)
        << program_output(run);
    EXPECT_EQ(program_output(run).find("FATAL"), std::string::npos) << program_output(run);
    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, size);
    EXPECT_LT(info.st_blocks, 64) << "still sparse: nothing was written into it";
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// A second instance started in the same folder while the first plays
// leaves every temporary in place (the first one's writes in progress look
// just like a killed writer's leftovers), says so in one line and plays;
// once the first has ended, the next start removes them.
TEST(DesktopProgram, SecondInstanceLeavesTheTemporariesInPlace) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    std::filesystem::create_directories(dir.file("mods/preloaded"));
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
    const std::string err_path = dir.file("err.txt");
    pid_t first = start_program(dir, err_path);
    ASSERT_GT(first, 0);
    const bool playing = wait_until_playing(err_path);
    std::vector<std::string> left;
    ChildRun second;
    if (playing) {
        left = leave_killed_temporaries(dir);
        left.push_back("mods/preloaded/.staging-1765800000000000001/manifest.toml");
        left.push_back("mods/preloaded/.incoming-1765800000000000002.snesmod");
        for (size_t i = left.size() - 2; i < left.size(); i++) {
            std::filesystem::create_directories(
                std::filesystem::path(dir.file(left[i])).parent_path());
            write_text_file(dir.file(left[i]), "in progress");
        }
        second = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    }
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    ASSERT_TRUE(playing) << read_text_file(err_path);
    EXPECT_EQ(second.exit_code, 0) << program_output(second);
    EXPECT_NE(second.err.find("Another instance is running in this folder: leftover temporary "
                              "files are left for a later start\n"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("Removed leftover"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("entering main loop"), std::string::npos) << "it plays";
    for (const std::string &name : left) EXPECT_TRUE(file_exists(dir.file(name))) << name;

    ChildRun third = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    EXPECT_EQ(third.exit_code, 0) << program_output(third);
    EXPECT_EQ(third.err.find("Another instance"), std::string::npos) << third.err;
    for (const std::string &name : left) EXPECT_FALSE(file_exists(dir.file(name))) << name;

    // A FIFO in the lock file's place neither blocks the start nor lets the
    // clean-up run unguarded.
    ASSERT_EQ(unlink(dir.file(".instance.lock").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file(".instance.lock").c_str(), 0644), 0);
    write_text_file(dir.file(".config.ini.tmp-Ab3xYz"), "in progress");
    ChildRun fourth = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    EXPECT_EQ(fourth.exit_code, 0) << program_output(fourth);
    EXPECT_NE(fourth.err.find("Cannot lock .instance.lock (not a regular file): leftover "
                              "temporary files are left for a later start\n"),
              std::string::npos)
        << fourth.err;
    EXPECT_TRUE(file_exists(dir.file(".config.ini.tmp-Ab3xYz")));
}

// An instance that starts while another holds the exclusive lock for a long
// clean-up waits for it, says why, and then holds its shared lock: a third
// start while it plays leaves its temporaries in place. The holder is a
// process of the test's own that keeps the exclusive lock for 3 s.
TEST(DesktopProgram, AnInstanceWaitsForALongCleanUpAndThenHoldsItsLock) {
    TempDir dir;
    install(dir, "corvath-demo", true);
    std::filesystem::create_directories(dir.file("mods/preloaded"));
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(dir.file(".instance.lock").c_str(), O_RDWR | O_CREAT, 0644);
        char byte = flock(fd, LOCK_EX) == 0 ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1 || !byte) _exit(1);
        sleep(3);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(byte, 1);
    const std::string err_path = dir.file("err.txt");
    pid_t second = start_program(dir, err_path);
    ASSERT_GT(second, 0);
    int holder_status = -1;
    waitpid(holder, &holder_status, 0);
    const bool playing = wait_until_playing(err_path);
    std::vector<std::string> left;
    ChildRun third;
    if (playing) {
        left = leave_killed_temporaries(dir);
        third = run_child({dir.file("corvath-demo"), "--no-launcher"}, headless(dir, 5));
    }
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
    const std::string second_err = read_text_file(err_path);
    ASSERT_TRUE(playing) << second_err;
    EXPECT_EQ(holder_status, 0);
    EXPECT_NE(second_err.find("Waiting for another instance to finish its start-up clean-up in "
                              "this folder\n"),
              std::string::npos)
        << second_err;
    EXPECT_NE(second_err.find("Another instance is running in this folder"), std::string::npos)
        << second_err;
    EXPECT_EQ(third.exit_code, 0) << program_output(third);
    EXPECT_NE(third.err.find("Another instance is running in this folder"), std::string::npos)
        << third.err;
    EXPECT_FALSE(left.empty());
    for (const std::string &name : left) EXPECT_TRUE(file_exists(dir.file(name))) << name;
}

// Whether the program's folder takes its files is decided without touching
// anything named like a probe there: a link to a player's file, a file, a
// FIFO and a folder of that name are each left as they were, the start ends
// and config.ini is written beside the program (started from another
// folder).
TEST(DesktopProgram, TheWriteCheckTouchesNothingOfThePlayers) {
    const char *const kKinds[] = {"link", "file", "fifo", "folder"};
    for (const std::string kind : kKinds) {
        SCOPED_TRACE(kind);
        TempDir dir, elsewhere;
        install(dir, "corvath-demo", true);
        without_mods(dir);
        const std::string probe = dir.file(".quarnel_write_probe");
        const std::string target = elsewhere.file("letter.txt");
        const std::string letter = "the player's own words\n";
        write_text_file(target, letter);
        if (kind == "file") write_text_file(probe, letter);
        const int made = kind == "link"     ? symlink(target.c_str(), probe.c_str())
                         : kind == "fifo"   ? mkfifo(probe.c_str(), 0644)
                         : kind == "folder" ? mkdir(probe.c_str(), 0755)
                                            : 0;
        ASSERT_EQ(made, 0);
        ChildOptions options = headless(dir, 2);
        options.cwd = elsewhere.path();
        options.time_limit_seconds = 30;
        const ChildRun run = run_child({dir.file("corvath-demo"), "--no-launcher"}, options);
        EXPECT_EQ(run.exit_code, 0) << program_output(run);
        EXPECT_NE(run.err.find("[Launcher] Config/saves anchored to '" + dir.path() + "/'."),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(file_exists(dir.file("config.ini")));
        EXPECT_FALSE(file_exists(elsewhere.file("config.ini")));
        EXPECT_EQ(read_text_file(target), letter);
        struct stat info;
        ASSERT_EQ(lstat(probe.c_str(), &info), 0);
        const bool same_kind = kind == "link"     ? S_ISLNK(info.st_mode)
                               : kind == "fifo"   ? S_ISFIFO(info.st_mode)
                               : kind == "folder" ? S_ISDIR(info.st_mode)
                                                  : read_text_file(probe) == letter;
        EXPECT_TRUE(same_kind);
    }
}

} // namespace
