// The launcher's entry points (see launcher_core.h): one launcher run from
// the host's records to its answer, the remembered window size, and the
// relaunch after a rebuild.
#include "launcher/launcher_core.h"

#include "host/host_paths.h"
#include "host/rom_resolve.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_unsaved.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_handoff.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_backend.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "platform/platform_process.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

char g_last_relaunch_exe[512];

namespace {

int s_preserve_sdl;
// One launcher run at a time, on the main thread.
LauncherModel s_model;
LauncherPlatform s_platform;

constexpr int kDefaultWidth = 1100, kDefaultHeight = 880;

// launcher-window.ini in the folder of `config_path` (up to its last "/" or
// "\"); false without a config path or when the path does not fit.
bool window_file_path(const RedavaLauncherCConfig *config, char *out, size_t size) {
    if (!config || !config->config_path || !config->config_path[0]) return false;
    const char *path = config->config_path;
    size_t folder = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '/' || path[i] == '\\') folder = i + 1;
    const int length =
        snprintf(out, size, "%.*slauncher-window.ini", static_cast<int>(folder), path);
    return length > 0 && static_cast<size_t>(length) < size;
}

void read_window_file(const char *path, int *width, int *height) {
    *width = kDefaultWidth;
    *height = kDefaultHeight;
    FILE *file = platform_open_regular(path); // never waits on a FIFO
    if (!file) {
        // Named once in the run: the writer at the close meets the same file.
        const int error = errno;
        if (error != ENOENT && platform_first_report(path, error))
            fprintf(stderr, "[launcher] Cannot read %s (%s); the file is left as it is\n", path,
                    platform_open_error_text(error));
        return;
    }
    int w = 0, h = 0;
    char line[256];
    while (fgets(line, sizeof(line), file)) {
        if (strncmp(line, "logical_width=", 14) == 0) w = launcher_window_dimension(line + 14);
        if (strncmp(line, "logical_height=", 15) == 0) h = launcher_window_dimension(line + 15);
    }
    fclose(file);
    if (w && h) {
        *width = w;
        *height = h;
    }
}

void write_window_file(const char *path, int width, int height) {
    if (width < 200 || width > 16384 || height < 200 || height > 16384) return;
    char text[128];
    const int length = snprintf(text, sizeof(text),
                                "# Launcher dimensions in logical UI units.\nlogical_width=%d\n"
                                "logical_height=%d\n",
                                width, height);
    // A file the player may not write keeps the size it holds; the writer
    // says so.
    platform_save_file(path, text, static_cast<size_t>(length));
}

void write_rom_out(const char *rom, char *out, size_t size) {
    if (!out || size == 0) return;
    snprintf(out, size, "%s", rom ? rom : "");
}

} // namespace

int launcher_window_dimension(const char *text) {
    if (!text) return 0;
    const char *p = text;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return 0;
    errno = 0;
    char *end = nullptr;
    const long value = strtol(text, &end, 10);
    if (errno == ERANGE) return 0;
    for (; *end; ++end)
        if (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') return 0;
    return value >= 200 && value <= 16384 ? static_cast<int>(value) : 0;
}

int redava_launcher_run_window(const char *title, RedavaLauncherCSettings *settings,
                               const RedavaLauncherCConfig *config, const char *rom_path,
                               char *rom_out, size_t rom_out_size) {
    g_last_relaunch_exe[0] = '\0';
    // A match negotiated elsewhere is answered without a window.
    const int handoff =
        launcher_netplay_handoff_run(settings, config, rom_path, rom_out, rom_out_size);
    if (handoff != kNetplayHandoffNone) return handoff;
    launcher_boot_timing_mark("vxl:run_window:enter");
    // The file-picker self-test runs instead of the window.
    if (launcher_file_picker_selftest()) return kLauncherAnswerNoWindow;

    char window_file[1024];
    const bool has_window_file = window_file_path(config, window_file, sizeof(window_file));
    int width = kDefaultWidth, height = kDefaultHeight;
    if (has_window_file) read_window_file(window_file, &width, &height);

    LauncherPlatform *platform = &s_platform;
    if (!launcher_platform_open(platform, title ? title : "Launcher", width, height))
        return kLauncherAnswerNoWindow;
    if (config) launcher_platform_set_icon(platform, config->icon_path);

    // A scratch record when the host hands none, so the run never writes
    // through a null pointer.
    RedavaLauncherCSettings scratch = {};
    if (!settings) settings = &scratch;
    if (config && !config->in_game) launcher_settings_load(settings, config);
    LauncherModel *model = &s_model;
    launcher_model_init(model, settings, config, rom_path);
    model->is_snes =
        config && config->system_name && strcasecmp(config->system_name, "SUPER NINTENDO") == 0;
    launcher_binds_load(model, config ? config->config_path : nullptr,
                        config ? config->binds_path : nullptr);
    const RedavaLauncherCSettings snapshot = model->settings;
    launcher_boot_timing_mark("vxl:model+binds_ready");

    LauncherTheme theme;
    launcher_theme_by_name(&theme, config ? config->theme_family : nullptr);
    const int decision = launcher_backend_run(platform, model, theme);
    // No worker outlives the run: the host goes on (and may unload what the
    // hooks use) once this returns.
    launcher_jobs_join_worker();

    if (has_window_file) {
        launcher_platform_refresh_metrics(platform);
        write_window_file(window_file, platform->logical_width, platform->logical_height);
    }
    launcher_platform_close(platform);
    launcher_boot_timing_mark("vxl:platform_closed");

    launcher_model_commit(model, settings);
    launcher_settings_save(&model->settings, &snapshot, config);

    if (decision == 1 || decision == 3) {
        const char *chosen = launcher_model_effective_rom_path(model);
        write_rom_out(chosen[0] ? chosen : rom_path, rom_out, rom_out_size);
        if (decision == 1) return kLauncherAnswerLaunch;
        safe_copy(g_last_relaunch_exe, sizeof(g_last_relaunch_exe), model->relaunch_path);
        return kLauncherAnswerRelaunch;
    }
    memset(settings->netplay_launch, 0, sizeof(settings->netplay_launch));
    return kLauncherAnswerQuit;
}

int redava_launcher_relaunch_exe(char *buffer, size_t size) {
    if (!buffer || size == 0 || !g_last_relaunch_exe[0]) return 0;
    // A cut path would start another program: refuse it instead.
    return snprintf(buffer, size, "%s", g_last_relaunch_exe) < (int)size;
}

void redava_launcher_set_preserve_sdl(int preserve) {
    s_preserve_sdl = preserve != 0;
    launcher_platform_set_quit_sdl(!s_preserve_sdl);
}

int redava_launcher_preserve_sdl(void) {
    return s_preserve_sdl;
}
