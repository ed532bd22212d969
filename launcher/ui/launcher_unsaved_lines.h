// The "Not saved: ..." lines a page shows under its body when a change made
// on it stays in memory for this run only: a binding whose file could not be
// read or written (the writers' reasons, launcher_unsaved.h), or a setting
// that config.ini will not take at the launcher's exit because it cannot be
// read or written. The lines stay until the player leaves the page; each
// new one is also printed once on standard error, tagged "[vxl]". UI thread
// only.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Once a frame, before the body is laid out: a new page forgets the lines
// and takes a fresh copy of the settings; then the writers' waiting reasons
// and a settings change of this page that config.ini will not take become
// lines. Returns the number of lines to draw.
int unsaved_lines_update(const LauncherModel *model);
// The lines, each "Not saved: <reason>", in the warning colour.
void unsaved_lines_draw(const LauncherTheme &theme);
