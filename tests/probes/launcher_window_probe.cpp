// The launcher window probe: runs the real launcher window in a process of
// its own (under Xvfb in the tests) and reports what the run did.
//
//   launcher_window_probe run DIR [preserve]
//       redava_launcher_run_window with the SNES configuration, config.ini in
//       DIR; prints "answer=N", "netplay_launch_zero=0|1" and, after the
//       window closed, "sdl_was_init=0|1" ("preserve" starts SDL first, as a host does).
//   launcher_window_probe job DIR
//       starts a background job on a model of its own whose hook runs until
//       the entry says on standard error that it waits for the job, runs
//       redava_launcher_run_window, and prints "hook_done=0|1" as the entry
//       returned.
//   launcher_window_probe panels DIR SYSTEM [plain]
//       redava_launcher_run_window for a host naming SYSTEM that offers the
//       solar sensor and the online identity ("plain": neither), config.ini
//       in DIR; prints
//       "answer=N" and the settings record's solar and identity fields as the
//       run handed it back ("solar_source=", "solar_zip=",
//       "solar_manual_step=", "identity_text=").
//   launcher_window_probe scale
//       opens and closes the platform window; prints "ui_scale=%.2f" and its
//       logical size "logical=WxH".
#include "launcher/launcher_core.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> g_hook_done{0};
std::atomic<int> g_entry_waits{0};

const char kWaitingLine[] = "[launcher] waiting for the background job to finish";

// Standard error goes through a pipe whose reader passes every byte on and
// notes when the entry says it waits for the job, so the hook can run
// exactly until then, however slowly the run goes.
struct StderrWatch {
    int saved = -1;
    int fds[2] = {-1, -1};
    std::thread reader;

    bool start() {
        if (pipe(fds) != 0) return false;
        fflush(stderr);
        saved = dup(2);
        if (saved < 0 || dup2(fds[1], 2) < 0) return false;
        close(fds[1]);
        fds[1] = -1;
        reader = std::thread([this] {
            std::string seen;
            char buffer[256];
            ssize_t got;
            while ((got = read(fds[0], buffer, sizeof(buffer))) > 0) {
                if (write(saved, buffer, (size_t)got) != got) break;
                seen.append(buffer, (size_t)got);
                if (seen.find(kWaitingLine) != std::string::npos) g_entry_waits = 1;
            }
        });
        return true;
    }
    void stop() {
        fflush(stderr);
        dup2(saved, 2); // the pipe's last writer closes: the reader ends
        if (reader.joinable()) reader.join();
        close(fds[0]);
        close(saved);
    }
};

// Still running when the one-frame launcher run ends: it returns only once
// the entry has said it waits for the job (a minute at most, so a broken
// entry fails the test instead of hanging it).
int sleeping_hook(const char *, char *output, int output_size, char *, int,
                  RedavaLauncherProgressFn, void *) {
    for (int i = 0; i < 60000 && g_entry_waits == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    snprintf(output, output_size, "done");
    g_hook_done = 1;
    return 1;
}

int run_with_job(const char *dir) {
    const std::string rom = std::string(dir) + "/game.sfc";
    FILE *file = fopen(rom.c_str(), "wb");
    if (!file) return 2;
    fputs("rom", file);
    fclose(file);
    RedavaLauncherCConfig job_config = {};
    job_config.pipeline_wired = 1;
    job_config.generate_progress_hook = sleeping_hook;
    StderrWatch watch;
    if (!watch.start()) return 4;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, &job_config, nullptr);
    model->media_persist_by_host = 1;
    launcher_model_start_prepare_disc(model.get(), rom.c_str());
    if (!model->job_running) {
        watch.stop();
        return 3;
    }

    const std::string config_path = std::string(dir) + "/config.ini";
    RedavaLauncherCConfig config = {};
    config.system_name = "SUPER NINTENDO";
    config.config_path = config_path.c_str();
    RedavaLauncherCSettings settings = {};
    char out[64] = "";
    const int answer =
        redava_launcher_run_window("Probe", &settings, &config, nullptr, out, sizeof(out));
    watch.stop();
    printf("answer=%d\nhook_done=%d\n", answer, g_hook_done.load());
    return 0;
}

int run_panels(const char *dir, const char *system, bool offers) {
    const std::string config_path = std::string(dir) + "/config.ini";
    RedavaLauncherCConfig config = {};
    config.system_name = system;
    config.display_name = "Probe Game";
    config.config_path = config_path.c_str();
    config.solar_offered = offers;
    config.identity_offered = offers;
    RedavaLauncherCSettings settings = {};
    settings.solar_source = 1;
    char out[64] = "";
    const int answer =
        redava_launcher_run_window("Probe", &settings, &config, nullptr, out, sizeof(out));
    printf("answer=%d\nsolar_source=%d\nsolar_zip=%s\nsolar_manual_step=%d\nidentity_text=%s\n",
           answer, settings.solar_source, settings.solar_zip, settings.solar_manual_step,
           settings.identity_text);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "job") == 0) return run_with_job(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "panels") == 0)
        return run_panels(argv[2], argv[3], !(argc >= 5 && strcmp(argv[4], "plain") == 0));
    if (argc >= 2 && strcmp(argv[1], "scale") == 0) {
        LauncherPlatform platform;
        if (!launcher_platform_open(&platform, "probe", 1100, 880)) return 2;
        printf("ui_scale=%.2f\nlogical=%dx%d\n", platform.ui_scale, platform.logical_width,
               platform.logical_height);
        launcher_platform_close(&platform);
        return 0;
    }
    if (argc < 3 || strcmp(argv[1], "run") != 0) return 64;
    const std::string config_path = std::string(argv[2]) + "/config.ini";
    // "preserve": SDL runs before the launcher, as in a host that opens it in
    // game, and must still run after it.
    if (argc >= 4 && strcmp(argv[3], "preserve") == 0) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
        redava_launcher_set_preserve_sdl(1);
    }
    RedavaLauncherCConfig config = {};
    config.system_name = "SUPER NINTENDO";
    config.display_name = "Probe Game";
    config.config_path = config_path.c_str();
    config.renderer_offered = 1;
    config.vsync_offered = 1;
    RedavaLauncherCSettings settings = {};
    settings.window_scale = 2;
    settings.vsync = 1;
    memset(settings.netplay_launch, 0x5A, sizeof(settings.netplay_launch));
    char rom[64] = "untouched";
    const int answer =
        redava_launcher_run_window("Probe", &settings, &config, nullptr, rom, sizeof(rom));
    bool zero = true;
    for (unsigned char byte : settings.netplay_launch) zero = zero && byte == 0;
    printf("answer=%d\nnetplay_launch_zero=%d\nsdl_was_init=%d\nrom=%s\n", answer, zero ? 1 : 0,
           SDL_WasInit(0) != 0 ? 1 : 0, rom);
    return 0;
}
