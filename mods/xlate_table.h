// Translation table files: a line-based text (not TOML) with top-level
// language keys (`default_lang`, `fallback_<lang>` or `<lang>_fallback`) and
// `[[section]]` records: glyph, rom_patch, ram_patch, entry, glyph_label
// (both further RAM patches) and vram_patch. Values are quoted strings with
// the escapes \" \\ \n \r \t, numbers (decimal or 0x hex, 32 bits), or hex
// strings whose white space and "-", ":", "_" are ignored.
//
// Malformed values are never errors: their line is ignored (or, in a patch
// section, read as a language text when it is a string). The only errors are
// a file that cannot be read and a line that is neither a header nor a key.
#pragma once

#include "mods/xlate_state.h"

#include <string>

namespace xlate {

// Reads the table at `path` into `state`, which the caller has put into its
// default state: appends glyphs and patches, sets the default language and
// the fallbacks. On failure returns false with `error` set to "cannot open
// translation table: PATH" or "invalid translation line N"; the records read
// before the failing line stay in `state`.
bool parse_table(const std::string &path, State &state, std::string &error);

} // namespace xlate
