// The Genesis profile's bindings, kept in the Genesis runtime's own
// settings.ini: sections [input.p1] .. [input.p4], one keyboard key and one
// gamepad input per player and button. The launcher owns only those
// sections: a change rewrites the one player section concerned and copies
// every other line of the file as it was (line endings become line feeds).
//
// A player's section, as written: "key.<Button> = <scancode>" for the 12
// buttons, then "pad.<Button> = <field>" for the 12 buttons, the field being
// "button:<n>", "axis:<n>:+", "axis:<n>:-" or "none". Buttons, in order and
// case-sensitive: Up, Down, Left, Right, A, B, C, Start, X, Y, Z, Mode. An
// existing line of the section is replaced where it stands; a missing one is
// inserted after the section's last non-empty line, above the blank lines
// that separate it from the next section; a missing section is appended
// after one empty line.
//
// Reading: lines of at most 511 characters, trimmed; ";" and "#" start
// comments; a header of another section stops the reading of assignments
// until the next [input.pN]. "key." values are read as numbers; a "pad."
// value other than "button:<n>" or "axis:<n>[:sign]" (positive unless the
// sign is "-") unbinds the button.
//
// Only a missing file is treated as empty (and created by the first change);
// a file that exists but cannot be read is never written. A null or empty
// path means "settings.ini" in the working folder. UI thread only.
#pragma once

enum {
    kVxlGenesisPlayers = 4,
    kVxlGenesisButtons = 12,
};

enum VxlGenesisPadKind {
    kVxlGenesisPadNone = 0,
    kVxlGenesisPadButton = 1, // code: SDL gamepad button
    kVxlGenesisPadAxis = 2,   // code: SDL gamepad axis, direction +1 or -1
};

// Defaults, then the file when it exists (a missing file is not created).
void vxl_genesis_binds_init(const char *path);
// Player 0..3, button 0..11: the scancode, 0 outside the ranges. Every getter
// and setter loads on first use.
int vxl_genesis_binds_get_key(const char *path, int player, int button);
// The pad binding, all 0 outside the ranges; null outputs are skipped.
void vxl_genesis_binds_get_pad(const char *path, int player, int button, int *kind, int *code,
                               int *direction);
// Stores the key and rewrites the player's section.
void vxl_genesis_binds_set_key(const char *path, int player, int button, int scancode);
// Stores kind and code; the direction is -1 or +1 by the sign given for an
// axis, 0 otherwise. Rewrites the player's section.
void vxl_genesis_binds_set_pad(const char *path, int player, int button, int kind, int code,
                               int direction);
// Players 0 and 1 get their keyboard defaults, 2 and 3 unbound keys; the
// player's pad gets the pad defaults. Rewrites the player's section.
void vxl_genesis_binds_reset(const char *path, int player);
