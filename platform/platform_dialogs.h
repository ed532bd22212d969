// Dialogs of the platform: a blocking warning box, the desktop's file
// dialogs (open a file, save a file, choose a folder) and their rejection
// box.
//
// The warning box is SDL's simple message box, which works before SDL is
// initialised. The file dialogs start zenity or kdialog (whichever is found
// on PATH first, in that order) with an argument vector and read the chosen
// path from its standard output; the rejection box is the same program's
// warning ("--warning" or "--sorry"), so it never needs SDL or a window of
// ours. Every call blocks until the dialog is closed.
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

// How a file dialog ended. The answer is the dialog program's standard output
// up to its first line feed.
enum PlatformDialogResult {
    kPlatformDialogChosen,    // a path that fits is in the buffer
    kPlatformDialogCancelled, // exit 1, or exit 0 with an empty answer
    kPlatformDialogTooLong,   // the answer needs more than size - 1 bytes
    kPlatformDialogFailed,    // no program, a start failure, another exit
};

// True when zenity or kdialog is on PATH.
bool platform_file_dialogs_available(void);

// The three dialogs. `out` is emptied first and holds the path only for
// kPlatformDialogChosen; a null `out` or a size of 0 fails without a dialog.
// The open dialog's answer must name an existing regular file (otherwise it
// counts as cancelled); the save and folder answers are taken as they are.
PlatformDialogResult platform_dialog_open_file(const char *title, const PlatformFileFilter *filters,
                                               int filter_count, char *out, size_t size);
PlatformDialogResult platform_dialog_save_file(const char *title, const PlatformFileFilter *filters,
                                               int filter_count, char *out, size_t size);
PlatformDialogResult platform_dialog_folder(const char *title, char *out, size_t size);

// A warning with one OK button through the same program (zenity --warning,
// kdialog --sorry). False when it could not be shown.
bool platform_dialog_warning(const char *title, const char *text);
