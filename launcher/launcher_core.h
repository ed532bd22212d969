// The launcher's entry points the desktop host calls: the launcher window,
// the keep-SDL switch around the in-game launcher, and the path recorded for
// the relaunch after a rebuild (the native rebuild pipeline's own calls are
// in quarnel_codegen_host.h).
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
// Before the window opens the launcher's config.ini keys are loaded into
// `settings` (not for a launcher opened in game); when it has closed the
// settings are committed back into `settings`, the keys the player changed
// are written to config.ini, and the window's size is remembered in
// launcher-window.ini beside config.ini. On launch and relaunch the chosen
// ROM path (else `rom_path`, else an empty text) is written to `rom_out` when
// it has room; quit zeroes the settings' netplay launch block. A window that
// cannot be opened answers 2 with nothing changed. With REDAVA_NETPLAY_LAUNCH
// set no window opens: the netplay hand-off (launcher_netplay_handoff.h)
// answers 0 or 1.
int redava_launcher_run_window(const char *title, RedavaLauncherCSettings *settings,
                               const RedavaLauncherCConfig *config, const char *rom_path,
                               char *rom_out, size_t rom_out_size);

// When on, closing the launcher window leaves SDL initialised.
void redava_launcher_set_preserve_sdl(int preserve);
int redava_launcher_preserve_sdl(void);

// The executable to restart after the last run answered 3; emptied at the
// start of every run.
extern char g_last_relaunch_exe[512];

// 1 with a copy of g_last_relaunch_exe when it is set, else 0 (also for a
// null buffer or size 0).
int redava_launcher_relaunch_exe(char *buffer, size_t size);

// The value of a launcher-window.ini dimension: a base-10 integer in
// 200..16,384 followed by nothing but blanks, tabs, CR and LF; 0 otherwise.
int launcher_window_dimension(const char *text);
