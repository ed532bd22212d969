// The SNES's gamepad profiles kept in an input.ini: the gamepad binding
// store (vxl_pad_binds.h) with the SNES's 12 buttons, plus the migration of
// old binding tokens and the launcher's SNES rows. Each forwarding
// operation is the store's operation of the same name with kSnesPadSpec.
// This program's SNES profile keeps its pad profiles in config.ini instead,
// so nothing here calls this module; it is the same library the other
// consoles' launchers use.
//
// Buttons, index: key = default token: 0 up = dpup, 1 down = dpdown, 2 left =
// dpleft, 3 right = dpright (the direction run), 4 select = back, 5 start =
// start, 6 a = b, 7 b = a, 8 x = y, 9 y = x, 10 l = leftshoulder, 11 r =
// rightshoulder. The face buttons follow position: SNES A is the pad's east
// button, SDL's "b". Deadzone 10 %, key column 11 wide, no markers.
#pragma once

#include "launcher/binds/vxl_pad_binds.h"

enum { kSnesPadButtons = 12 };

extern const PadSpec kSnesPadSpec;

void vxl_snes_pad_binds_init(const char *path);
void vxl_snes_pad_binds_label(const char *path, const char *guid, int button, char *out,
                              int out_size);
void vxl_snes_pad_binds_set(const char *path, const char *guid, int button, int kind, int code,
                            int direction);
void vxl_snes_pad_binds_reset(const char *path, const char *guid);
void vxl_snes_pad_binds_remember(const char *path, const char *guid, const char *name,
                                 int deadzone);
void vxl_snes_pad_binds_save_profile(const char *path, const char *guid, const char *name,
                                     int name_custom, int deadzone);
void vxl_snes_pad_binds_rename(const char *path, const char *guid, const char *name);
void vxl_snes_pad_binds_delete(const char *path, const char *guid);
int vxl_snes_pad_binds_known_count(const char *path);
int vxl_snes_pad_binds_known_at(const char *path, int index, char *guid_out, int guid_size,
                                char *name_out, int name_size);
void vxl_snes_pad_binds_name(const char *path, const char *guid, char *out, int out_size);
int vxl_snes_pad_binds_name_is_custom(const char *path, const char *guid);
int vxl_snes_pad_binds_deadzone(const char *path, const char *guid);

// The store token of an old binding token (any case: "dpadUp" -> "dpup",
// "lb" and "l1" -> "leftshoulder"); null for null, empty, longer than 23
// characters or unknown ("select").
const char *vxl_snes_pad_binds_legacy_token(const char *token);
// The store button of the launcher's SNES row (Up, Down, Left, Right, A, B,
// X, Y, L, R, Start, Select as rows 0-11); -1 for any other row.
int vxl_snes_pad_binds_index_from_ui(int row);
