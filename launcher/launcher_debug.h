// The launcher's automation script: DIZ_SCRIPT holds commands separated by
// ';' that switch pages, start binding captures, resize the window, inject
// clicks, keys and text, wait, save PNG screenshots of the window and quit.
// The frame loop loads it once and runs at most one command per frame, after
// drawing and before presenting, so a screenshot shows the frame about to
// appear. A key command presses the key; its release follows on the next
// step, so the frame in between sees the key held. With DIZ_TEST_HIDDEN as
// well the window stays hidden.
#pragma once

struct LauncherPlatform;
struct LauncherModel;

// Reads DIZ_SCRIPT (unset or empty: no script) and splits it: runs of ';'
// count as one, blanks at a command's start are dropped, empty commands are
// skipped, at most 64 commands from at most 2,047 characters. Prints
// "[dbg] script: N commands" when there is at least one.
void launcher_debug_init(void);
int launcher_debug_active(void);
// Runs the next command (or counts down a wait). 1 when the script has
// ended or quit ran: the model's exit action is then 2 (quit).
int launcher_debug_step(LauncherPlatform *platform, LauncherModel *model);
// The same before the model exists: commands that need the model stay
// pending. 1 tells the caller to quit.
int launcher_debug_step_pending(LauncherPlatform *platform);
// The number of stored commands and the index of the next one to run.
int launcher_debug_command_count(void);
int launcher_debug_next_command(void);

// Saves the current GL framebuffer (width x height from the bottom-left) as
// an 8-bit RGB PNG, top row first; 1 on success.
int launcher_capture_png(const char *path, int width, int height);
