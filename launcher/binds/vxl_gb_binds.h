// The Game Boy and Game Boy Color profiles' keyboard bindings: eight actions
// with two key slots each, stored as 16 lines of the Game Boy runtime's own
// runtime_prefs.ini. The launcher rewrites only those lines, where they
// stand, and keeps every other line of the file (line endings become line
// feeds). A key is bound to one slot of one action at a time.
//
// The lines: "keyboard.<action>.<slot>=key:<scancode>" or "...=none", no
// spaces, with the actions up, down, left, right, a, b, start, select (in
// that order; names case-sensitive) and slots 0 and 1. A line that is not
// there yet is appended at the end of the file.
//
// Reading: lines of at most 255 characters; leading spaces and tabs skipped;
// "#" and ";" start comments. The name before "=" (trailing white space cut)
// must be one of the 16 exactly; the value (trimmed) "key:" with a number
// from 0 to 511, or "none", sets the slot; anything else is ignored. When a
// key sits in several slots after loading, the slot where the player put it
// (its key differs from that slot's default) keeps it, else the first.
//
// A null or empty path loads nothing and writes nothing. Only a missing file
// is treated as empty (and created by the first change); a file that exists
// but cannot be read is never written. UI thread only.
#pragma once

enum {
    kVxlGbActions = 8,
    kVxlGbSlots = 2,
    kVxlGbScancodeLimit = 512, // codes are below this
};

// Defaults, then the file (when a path is given), then duplicates removed.
// Never writes.
void vxl_gb_binds_init(const char *path);
// Action 0..7, slot 0..1: the scancode, 0 outside the ranges. Getters and
// setters load on first use.
int vxl_gb_binds_get_slot(const char *path, int action, int slot);
int vxl_gb_binds_get(const char *path, int action); // slot 0
// Nothing for a code outside 0..511 or an index out of range. A non-zero
// code is first taken from the 15 other slots; the slot takes the code
// (0 unbinds); the file is rewritten.
void vxl_gb_binds_set_slot(const char *path, int action, int slot, int code);
void vxl_gb_binds_set(const char *path, int action, int code); // slot 0
// All 16 slots to their defaults; the file is rewritten.
void vxl_gb_binds_reset(const char *path);
