// The launcher's entry points in their least form (see launcher_core.h):
// no window yet, no rebuild pipeline; the relaunch after a rebuild is whole.
#include "launcher/launcher_core.h"

#include "host/host_paths.h"
#include "host/rom_resolve.h"
#include "platform/platform_process.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

int s_preserve_sdl;

} // namespace

int redava_launcher_run_window(const char *title, RedavaLauncherCSettings *settings,
                               const RedavaLauncherCConfig *config, const char *rom_path,
                               char *rom_out, size_t rom_out_size) {
    (void)title;
    (void)settings;
    (void)config;
    (void)rom_path;
    (void)rom_out;
    (void)rom_out_size;
    return kLauncherAnswerNoWindow;
}

void redava_launcher_set_preserve_sdl(int preserve) {
    s_preserve_sdl = preserve != 0;
}

int redava_launcher_preserve_sdl(void) {
    return s_preserve_sdl;
}

void quarnel_codegen_host_autowire(RedavaLauncherCConfig *config, const char *display_name) {
    // No rebuild pipeline in this program: its hooks stay null, so the
    // launcher offers neither the setup wizard nor regeneration.
    (void)config;
    (void)display_name;
}

void quarnel_codegen_host_relaunch_or_exit(const char *rom_path) {
    if (rom_path && *rom_path) quarnel_rom_cache_write(rom_path);
    char exe[1024];
    if (!quarnel_exe_path(exe, sizeof(exe))) {
        fputs("quarnel-codegen: relaunch requested but no path\n", stderr);
        fflush(stdout);
        exit(1);
    }
    const char *argv[] = {exe, "--launcher", nullptr};
    fflush(stdout);
    fflush(stderr);
    if (platform_start_process(argv) != 0) {
        fputs("quarnel-codegen: CreateProcess failed\n", stderr);
        exit(1);
    }
    exit(0);
}
