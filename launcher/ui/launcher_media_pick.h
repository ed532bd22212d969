// Pick requests for game media and BIOS images, and the check/cross glyph
// the media screens draw beside a verdict.
//
// Each request is an open-file PickRequest handed to ui_pick
// (launcher_picker.h): the desktop dialog first, the built-in browser when
// none can run. Its completion does nothing for a cancel (null path) and
// otherwise makes exactly one launcher-core call, which verifies the file and
// updates the model. UI thread only.
#pragma once

#include "launcher/ui/launcher_picker.h"

struct LauncherModel;
struct LauncherTheme;

// The media word of every game-media text: the model's `media_noun`, or
// "ROM" when it is null or empty (also without a model).
const char *game_media_noun(const LauncherModel *model);

// A file filter: `count` entries of `patterns` (null entries skipped) and the
// description (may be null). A null list or a count of 0 means no filter.
struct MediaFilter {
    const char *const *patterns = nullptr;
    int count = 0;
    const char *description = nullptr;
};

// The game-media filter: the host's ROM patterns when set with a count
// above 0, else the console profile's, else none.
MediaFilter game_media_filter(const LauncherModel *model);

// A game-media request without completion: title (empty or null: "Select
// game file"), the non-null entries of the first `count` patterns, the
// description when not null, and as default path the model's `rom_path` when
// it names an existing regular file, else REDAVA_DISC_HINT when that names
// one, else none.
PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns,
                             int count, const char *description, bool nested);
// rom_pick_request whose completion selects the file
// (launcher_model_set_rom), run through ui_pick.
void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns,
                        int count, const char *description, bool nested);
// The same for one disc of a multi-disc set (launcher_model_set_disc_path).
void request_disc_slot_picker(LauncherModel *model, int slot, const char *title,
                              const char *const *patterns, int count, const char *description,
                              bool nested);
// A BIOS request (title empty or null: "Select BIOS file"): the host's BIOS
// patterns with their description (null: "BIOS image") when set with a count
// above 0, else "*.bin" and "*.rom" as "BIOS image (.bin .rom)"; default
// path the settings' `bios_path` when not empty; the completion hands the
// file to launcher_model_request_bios_path.
void request_bios_picker(LauncherModel *model, const char *title, bool nested);
// The lobby's ROM request: "Select <noun>" with game_media_filter, not
// nested.
void lobby_pick_game_rom(LauncherModel *model);

// Draws a check (ok, success colour) or a cross (warning colour) one text
// line high at the cursor and advances it by a square item of that size.
void state_mark(bool ok, const LauncherTheme &theme);
