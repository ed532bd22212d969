// The launcher front end's frame loop: runs the launcher window until the
// model's exit action is set and answers the player's decision (1 play,
// 3 relaunch, anything else quit).
//
// Least form: no screens yet. Each frame handles the window's events (a
// quit request or a window close ends the run as a quit), clears the window
// to the theme's background colour and presents it. DIZ_SMOKE_FRAMES=N ends
// the run after N frames as a window close would. A DIZ_SCRIPT automation
// script runs one command per frame, after drawing and before presenting.
#pragma once

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;

int launcher_backend_run(LauncherPlatform *window, LauncherModel *model,
                         const LauncherTheme &theme);
