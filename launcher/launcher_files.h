// The launcher's native file pickers: open a file (with an extension filter
// enforced after the dialog closes), save a file, choose a folder, and the
// picker self-test run from a script.
//
// The dialogs are the desktop's own (zenity or kdialog, through the
// platform's dialog layer). The screens call the "try" forms with a 512-byte
// buffer and fall back to their built-in file browser when one answers -1.
// Every form empties the buffer first and leaves it empty unless a path was
// chosen. A chosen path is never cut: one that needs more than size - 1 bytes
// is refused like a rejected file type (0, empty buffer, one "[launcher]"
// line on standard error). Main thread only; every dialog blocks until it is
// closed.
#pragma once

#include <stddef.h>

// 1 when a desktop file dialog program (zenity or kdialog) is installed.
int launcher_native_file_picker_available(void);

// Open dialog "Select game file" without filters: 1 chosen; 0 on cancel, when
// no dialog could run, or for a null or empty buffer.
int launcher_pick_rom(char *out, size_t size);

// Open dialog (null title: "Select file"). With `count` > 0 patterns the
// chosen file must match one of them ("*" and "*.*" match any file, "*.ext"
// a file whose extension is ".ext" in any letter case; null or empty
// patterns are skipped), or a warning box is shown and the answer is 0.
// 1 chosen and accepted; 0 cancelled, rejected or too long; -1 for a null
// buffer, a size of 0, or a dialog that could not run.
int launcher_try_pick_file(const char *title, const char *const *patterns, int count,
                           const char *description, char *out, size_t size);
// As launcher_try_pick_file, but 0 where that answers -1.
int launcher_pick_file(const char *title, const char *const *patterns, int count,
                       const char *description, char *out, size_t size);

// Save dialog (null title: "Save file"); no filter check and no existence
// check. 1 chosen; 0 cancelled or too long; -1 bad buffer or no dialog.
int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count,
                                const char *description, char *out, size_t size);
int launcher_pick_save_file(const char *title, const char *const *patterns, int count,
                            const char *description, char *out, size_t size);

// Folder dialog (null title: "Select folder"). 1 chosen; 0 cancelled or too
// long; -1 bad buffer or no dialog.
int launcher_try_pick_folder(const char *title, char *out, size_t size);
int launcher_pick_folder(const char *title, char *out, size_t size);

// When VIREL_PICKER_SELFTEST is set (not empty, "0" or "false"): prints
// whether a dialog program is installed, shows the open dialog "Select game
// file", prints its answer and returns 1. Otherwise 0 without a dialog.
int launcher_file_picker_selftest(void);
