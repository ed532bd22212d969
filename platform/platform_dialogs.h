// Dialogs of the platform: a blocking warning box and the open-file picker.
//
// The warning box is SDL's simple message box, which works before SDL is
// initialised. The picker starts zenity or kdialog (whichever is found on PATH
// first, in that order) with an argument vector and reads the chosen path from
// its output; without either program it reports a cancelled dialog, so a
// caller that asks again after a wrong choice never waits for nobody.
#pragma once

#include <stddef.h>

// Shows a warning box without an owner window and waits until it is answered.
// False when no box could be shown (no display reachable).
bool platform_warning_box(const char *title, const char *text);

struct PlatformFileFilter {
    const char *label;   // shown to the player, e.g. "SNES ROMs (*.sfc;*.smc)"
    const char *pattern; // ';'-separated wildcards, e.g. "*.sfc;*.smc"
};

// Asks for an existing file. True with its full path in `out` when one was
// chosen; false when the dialog was cancelled, no picker is installed, the
// answer does not name an existing file or does not fit.
bool platform_pick_open_file(const char *title, const PlatformFileFilter *filters, int filter_count,
                             char *out, size_t size);
