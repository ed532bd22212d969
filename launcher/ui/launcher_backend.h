// The launcher's front end: the Dear ImGui frame loop that runs one
// launcher window. It owns the ImGui context for the run, loads the
// launcher's images, turns SDL events into ImGui input or into binding
// captures (launcher_capture.h), draws the page each frame (`draw_ui`,
// launcher_page.h), runs the mod commit on a worker thread when the mod
// provider asks for asynchronous preparation (launcher_commit.h), and
// answers the player's decision.
//
// One frame: wait at most 16 ms for events and route them, refresh the
// window metrics (rebuilding the font when the UI scale changed), poll the
// gamepads and hand them to the bindings, start ImGui's frame, draw the page
// (or the "Preparing game" window while a commit runs), start a background
// mod preparation when the page is idle, start a requested commit worker,
// render, run one automation-script step and present. DIZ_SMOKE_FRAMES=N
// ends the run after N frames as a window close would; DIZ_NAV_ALWAYS=1
// keeps the keyboard navigation cursor visible.
//
// Images are read from "assets/img/" beside the program; a missing one has
// texture id 0, which every drawing site treats as "no image".
#pragma once

#include "launcher/launcher_platform.h"

struct LauncherModel;
struct LauncherTheme;

// Runs the launcher until the model's exit action is set or the window is
// closed; answers the exit action: 1 play or resume, 2 quit, 3 relaunch
// after a rebuild. Closing the window answers 2, or 1 in a launcher opened
// from a running game (which commits the mod selection first).
int launcher_backend_run(LauncherPlatform *window, LauncherModel *model,
                         const LauncherTheme &theme);
// "Dear ImGui".
const char *launcher_backend_name(void);

// Loads the pictures of the model's console profile into the textures below
// from "assets/img/" beside the program (the box art from the model's own
// path when it names one); needs the launcher's GL context. A picture that
// is missing or unreadable leaves its texture id 0.
void launcher_textures_load(const LauncherModel *model);
// Frees every texture the load made.
void launcher_textures_free(void);

// The controller picture: colour-keyed (tolerance 24) unless the file's TGA
// header says 32 bits per pixel; an unreadable header counts as keyed.
LauncherTexture launcher_pad_texture_load(const char *path);

// The theme of the running launcher, for drawing code without a theme
// argument; null outside a run.
extern const LauncherTheme *g_th;

// The launcher's pictures while a run lasts (id 0: none).
extern LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark;
extern LauncherTexture g_cart[5], g_tpak;
// The connected gamepads, polled at the start of every frame (at most 8).
extern LauncherGamepadInfo g_pads[8];
extern int g_pad_count;

extern LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;
