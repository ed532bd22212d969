// The desktop program in-process: the demonstration cartridge through
// quarnel_desktop_main under SDL's dummy drivers with frame pacing off
// (DisableFrameDelay), the smallest window and a frame limit, so the whole
// host path runs as fast as it can: events, the per-frame driver, the draw step, composition and
// the SDL renderer's upload and present. Counters: "x_realtime", emulated
// time over host time, and "peak_MiB", the process's peak resident memory.
// The host's own lines go nowhere while it runs. The program runs in a
// temporary folder, removed when the process exits, so that its files
// (config.ini, saves/, reports) never land where the benchmark was started.
#include "bench/bench_rates.h"
#include "host/config.h"
#include "host/desktop_host.h"
#include "runtime/common_rtl.h"
#include "tools/stdout_redirect.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const int kFrames = 1200;

// The default configuration with frame pacing off and the smallest window
// (the software renderer of the dummy driver scales every picture into it).
std::string write_config(const std::string &folder) {
    std::string text = kDefaultConfigIniContent;
    const char *const kChanges[][2] = {{"DisableFrameDelay = 0", "DisableFrameDelay = 1"},
                                       {"WindowScale = 3", "WindowScale = 1"}};
    for (const auto &change : kChanges) {
        size_t at = text.find(change[0]);
        if (at != std::string::npos) text.replace(at, strlen(change[0]), change[1]);
    }
    std::string path = folder + "/config.ini";
    FILE *file = fopen(path.c_str(), "w");
    if (!file) return "";
    fputs(text.c_str(), file);
    fclose(file);
    return path;
}

int silence_stderr(void) {
    fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
    return saved;
}

void restore_stderr(int saved) {
    fflush(stderr);
    if (saved < 0) return;
    dup2(saved, 2);
    close(saved);
}

// A fresh temporary folder the program runs in. The process stays in it
// until it exits, since the program's exit report is written at process
// exit into the working folder; then it goes back and removes the folder
// with everything in it (registered before the program registers its own
// exit work, so it runs after it).
std::string s_run_folder;
char s_started_in[4096];

void remove_run_folder(void) {
    if (s_started_in[0] && chdir(s_started_in) != 0) return;
    std::error_code ignored;
    std::filesystem::remove_all(s_run_folder, ignored);
}

bool enter_run_folder(void) {
    if (!s_run_folder.empty()) return true;
    std::error_code failed;
    std::filesystem::path base = std::filesystem::temp_directory_path(failed);
    std::string pattern = (failed ? std::string("/tmp") : base.string()) + "/corvath_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    s_run_folder = pattern;
    atexit(remove_run_folder);
    if (!getcwd(s_started_in, sizeof(s_started_in))) s_started_in[0] = 0;
    return chdir(s_run_folder.c_str()) == 0;
}

void BM_DesktopDemo(benchmark::State &state) {
    std::string config = enter_run_folder() ? write_config(s_run_folder) : "";
    std::string rom = std::string(CORVATH_BINARY_DIR) + "/testroms/demo.sfc";
    if (config.empty() || access(rom.c_str(), R_OK) != 0) {
        state.SkipWithError("demo cartridge, temporary folder or configuration missing");
        return;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("QUARNEL_RUN_FRAMES", std::to_string(kFrames).c_str(), 1);
    DesktopGameHost host = {};
    host.display_name = "Corvath demo (benchmark)";
    host.game_info = &kGameInfo;
    host.players = 1;
    int frames = 0, failures = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        std::string program = "corvath_bench";
        std::string option = "--config", no_launcher = "--no-launcher";
        char *argv[] = {program.data(),     option.data(), config.data(),
                        no_launcher.data(), rom.data(),    nullptr};
        int quiet_out = stdout_redirect_begin(kStdoutDiscarded);
        int quiet_err = silence_stderr();
        int code = quarnel_desktop_main(&host, 5, argv);
        restore_stderr(quiet_err);
        stdout_redirect_end(quiet_out);
        if (code != 0) failures++;
        frames += kFrames;
    }
    double seconds = clock.seconds();
    if (failures) state.SkipWithError("the program did not end with exit code 0");
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["x_realtime"] = bench_ratio(frames / kRealFramesPerSecond, seconds);
    state.counters["peak_MiB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_DesktopDemo)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
