// The game's save media on the launcher screens: the password row and the
// battery-save row (shared by the game panel and the dashboard's "save"
// panel), the memory-card slots of the "save" panel, and the body of a
// controller's Transfer Pak.
//
// Everything is read from the model each frame; the only state kept here is
// the password being edited. Files reach the model through pick requests
// whose completions ignore a cancel and make one launcher-core call.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;
struct LauncherTheme;

// The password row (when the host names a password file) and the
// battery-save row (when the game has one).
void draw_save_row(LauncherModel *model, const LauncherTheme &theme);
// The registry's draw function of "save": the bordered "SAVES" panel with
// the save rows, or one card per memory-card slot.
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
// One memory-card slot (0 or 1): picture, "Enabled", name, "%d / 15" used
// blocks, the fifteen block squares, and Browse/New.
void draw_memcard_slot(LauncherModel *model, const LauncherTheme &theme, int slot);
// The Transfer Pak of controller port `port` (0..3): the inserted
// cartridge and its battery save, with their requests.
void pak_body_transfer(LauncherModel *model, const LauncherTheme &theme, int port);

// How the host's inspection hook fills a port's 152-byte cartridge
// description: valid non-zero once inspected, the cartridge's title, the
// save text and id, and the cartridge kind 1..4 (0 unknown). Texts are
// NUL-terminated within their fields.
struct TpakCartDescription {
    int32_t valid;
    char title[64];
    char save_text[48];
    char id[32];
    int32_t kind;
};

// The part of `path` after its last "/" or "\" ("" for null).
const char *save_file_name(const char *path);
