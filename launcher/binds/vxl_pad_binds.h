// The gamepad binding store: per-gamepad button mappings of one console kept
// in an INI file (input.ini) that the console's game runtime reads too.
//
// A console module describes its buttons once in a PadSpec and passes it to
// every operation. For each spec the store remembers up to 16 gamepads by
// SDL joystick GUID (display name, whether the player chose that name, stick
// deadzone, one token per button) and a global [mapping] that new pads start
// from. Tokens are SDL's gamepad names: a button ("a", "dpup", "back") or an
// axis with a direction ("leftx-", "lefttrigger+"); empty means unbound.
//
// The file's layout is fixed, since other programs read it: the old file's
// foreign lines (every line outside [gamepads], [mapping] and
// [mapping.<guid>], blank lines dropped) or the pad spec's seed when there are
// none, then [gamepads] (only when a pad in use has a name), [mapping] and
// one [mapping.<guid>] per pad in use, each followed by an empty line. On
// reading, a value listing several sources ("a, b") keeps the first, and
// "none" or "disabled" is unbound; unbound is written "none".
//
// Every operation takes the pad spec and the path first. A null path is
// "input.ini" in the working folder; an empty path, or one of 1,024
// characters or more, does nothing but print one "[pad_binds]" line on
// standard error. The file is loaded on first use and again whenever the
// path changes; every change rewrites it whole at once (by replacing it, so
// a failed write keeps the old file). An existing file that cannot be read
// is never rewritten: its other sections belong to the runtimes. Nor is one
// that names more than 16 pads (one "[pad_binds]" line when it is loaded),
// whose other pads would be lost; changes then stay in memory. Pad names
// holding a line break are refused. At most 4 specs get a store; a fifth
// prints a "[pad_binds]" line and its operations do nothing. UI thread only.
#pragma once

#include <stddef.h>

enum {
    VXL_PAD_MAX_STORES = 4,
    kVxlPadMaxButtons = 24, // buttons of a spec beyond this are not used
    kVxlPadMaxPads = 16,    // gamepads remembered per store
    kVxlPadPathSize = 1024, // a path must fit with its NUL
    kVxlPadGuidSize = 40,   // GUIDs are kept to 39 characters
    kVxlPadNameSize = 64,   // names are kept to 63 characters
    kVxlPadTokenSize = 48,  // tokens are kept to 47 characters
    kVxlPadBindUnbind = 0,  // `kind` of vxl_pad_binds_set: clear the button
    kVxlPadBindButton = 1,  // ... bind gamepad button `code`
    kVxlPadBindAxis = 2,    // ... bind axis `code` in the direction's sign
};

// A console's buttons, read only; the store keys its tables by the address.
struct PadSpec {
    const char *const *key_names; // the button keys of the file, in button order
    const char *const *defaults;  // default token of each button (entries may be null)
    int count;                    // buttons; the first 24 are used; negative: none
    int cardinal_count;           // length of the run of direction buttons
    int default_deadzone;         // deadzone percent of a new pad
    int key_width;                // key column width; <= 0: longest key, at least 11
    const char *seed;             // text at the top of a new file (may be null)
    const char *const *markers;   // null-ended line prefixes (may be null): a file
                                  // with none of them is rewritten on load
    int cardinal_start;           // first direction button (negative: 0)
};

// Loads the file again, whatever was loaded before.
void vxl_pad_binds_init(const PadSpec *spec, const char *path);
// Notes a pad the player uses: finds or creates it (by a non-empty GUID),
// sets its name unless the player chose one (then only an empty name is
// filled; "Gamepad" and empty names are never stored) and, for a deadzone
// >= 0, its deadzone (capped at 100); rewrites the file.
void vxl_pad_binds_remember(const PadSpec *spec, const char *path, const char *guid,
                            const char *name, int deadzone);
// Stores a pad's profile: a non-empty name, name_custom = (flag != 0), the
// deadzone (negative: the pad spec's default; clamped to 0..100); rewrites.
void vxl_pad_binds_save_profile(const PadSpec *spec, const char *path, const char *guid,
                                const char *name, int name_custom, int deadzone);
// Gives the pad a name the player chose (both texts non-empty); rewrites.
void vxl_pad_binds_rename(const PadSpec *spec, const char *path, const char *guid,
                          const char *name);
// Forgets the pad; rewrites.
void vxl_pad_binds_delete(const PadSpec *spec, const char *path, const char *guid);
// The binding shown for a button: the pad's own token, else the [mapping]
// token, else the pad spec's default, else "(unbound)" (also for a button out
// of range), cut to out_size - 1 characters.
void vxl_pad_binds_label(const PadSpec *spec, const char *path, const char *guid, int button,
                         char *out, int out_size);
// Binds a pad's button: kind kVxlPadBindButton to SDL's name of gamepad
// button `code`, kVxlPadBindAxis to SDL's name of axis `code` ("axis" when
// it has none) with "-" for a negative direction, else "+"; any other kind
// unbinds. Creates the pad when needed; rewrites.
void vxl_pad_binds_set(const PadSpec *spec, const char *path, const char *guid, int button,
                       int kind, int code, int direction);
// Sets every token of the pad to the pad spec's defaults (not to [mapping]);
// rewrites.
void vxl_pad_binds_reset(const PadSpec *spec, const char *path, const char *guid);
// Pads in use (0..16).
int vxl_pad_binds_known_count(const PadSpec *spec, const char *path);
// The index-th pad in use in slot order: its GUID, and its name, or for a
// pad without one (or named "Gamepad") "Controller …" with the GUID's last 8
// characters ("Controller" for a shorter GUID). 1, or 0 with both outputs
// emptied when there is no such pad.
int vxl_pad_binds_known_at(const PadSpec *spec, const char *path, int index, char *guid_out,
                           int guid_size, char *name_out, int name_size);
// The pad's stored name, or an empty text.
void vxl_pad_binds_name(const PadSpec *spec, const char *path, const char *guid, char *out,
                        int out_size);
// 1 when the pad exists and the player chose its name.
int vxl_pad_binds_name_is_custom(const PadSpec *spec, const char *path, const char *guid);
// The pad's deadzone (0..100), or the pad spec's default for an unknown pad.
int vxl_pad_binds_deadzone(const PadSpec *spec, const char *path, const char *guid);

// A file beside another: `base` up to and including its last "/" or "\",
// then `file_name`; just the file name when `base` is null or has no
// separator. An empty text when the file name is null or empty, or when the
// result does not fit in out_size - 1 characters (a cut path would name
// another file). Nothing for a null out or a size <= 0.
void vxl_pad_binds_sibling_path(const char *base, const char *file_name, char *out, int out_size);
