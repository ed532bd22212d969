// The launcher window probe: runs the real launcher window in a process of
// its own (under Xvfb in the tests) and reports what the run did.
//
//   launcher_window_probe run DIR [preserve]
//       redava_launcher_run_window with the SNES configuration, config.ini in
//       DIR; prints "answer=N", "netplay_launch_zero=0|1" and, after the
//       window closed, "sdl_was_init=0|1" ("preserve" keeps SDL first).
//   launcher_window_probe scale
//       opens and closes the platform window; prints "ui_scale=%.2f" and its
//       logical size "logical=WxH".
#include "launcher/launcher_core.h"
#include "launcher/launcher_platform.h"

#include <SDL.h>
#include <stdio.h>
#include <string.h>
#include <string>

int main(int argc, char **argv) {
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
    if (argc >= 4 && strcmp(argv[3], "preserve") == 0) redava_launcher_set_preserve_sdl(1);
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
