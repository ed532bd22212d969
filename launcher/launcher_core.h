// The launcher's entry points the desktop host calls: the launcher window,
// the keep-SDL switch around the in-game launcher, and the native rebuild
// pipeline's two calls (wiring its hooks into the configuration record and
// starting the rebuilt program).
//
// Least form until the launcher window and the rebuild pipeline are built:
// the window answers 2 ("cannot be opened", nothing changed), the keep-SDL
// switch only keeps its flag, the autowire leaves the pipeline hooks null
// (there is no pipeline), and relaunch-or-exit is whole: it remembers the
// ROM in rom.cfg, starts this program with the one option --launcher and
// exits 0, or exits 1 after its message.
#pragma once

#include "launcher/launcher_records.h"

#include <stddef.h>

enum {
    kLauncherAnswerLaunch = 0,
    kLauncherAnswerQuit = 1,
    kLauncherAnswerNoWindow = 2,
    kLauncherAnswerRelaunch = 3,
};

// Runs the launcher window until the player chooses; see the answers above.
// On launch and relaunch the chosen ROM path (else `rom_path`, else an empty
// text) is written to `rom_out` when it has room.
int redava_launcher_run_window(const char *title, RedavaLauncherCSettings *settings,
                               const RedavaLauncherCConfig *config, const char *rom_path,
                               char *rom_out, size_t rom_out_size);

// When on, closing the launcher window leaves SDL initialised.
void redava_launcher_set_preserve_sdl(int preserve);
int redava_launcher_preserve_sdl(void);

// Fills the configuration record's native-rebuild hooks and texts; nothing
// for a null record or an executable whose base name cannot be found.
void quarnel_codegen_host_autowire(RedavaLauncherCConfig *config, const char *display_name);

// Never returns: remembers `rom_path` in rom.cfg, starts this program with
// --launcher and exits 0; exits 1 after "quarnel-codegen: relaunch requested
// but no path\n" or "quarnel-codegen: CreateProcess failed\n".
[[noreturn]] void quarnel_codegen_host_relaunch_or_exit(const char *rom_path);
