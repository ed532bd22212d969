// The PlayStation's gamepad profiles: the gamepad binding store
// (vxl_pad_binds.h) with the PlayStation's 24 buttons. Each operation is the
// store's operation of the same name with kPsxPadSpec; the path is the
// PlayStation's input.ini (null: "input.ini" in the working folder).
//
// Buttons, index: key = default token: 0 up = dpup, 1 down = dpdown, 2 left =
// dpleft, 3 right = dpright (the direction run), 4 triangle = y, 5 circle =
// b, 6 cross = a, 7 square = x, 8 l1 = leftshoulder, 9 l2 = lefttrigger,
// 10 r1 = rightshoulder, 11 r2 = righttrigger, 12 l3 = leftstick, 13 r3 =
// rightstick, 14 start = start, 15 select = back, 16-19 ls_up, ls_down,
// ls_left, ls_right = lefty-, lefty+, leftx-, leftx+, 20-23 rs_up, rs_down,
// rs_left, rs_right = righty-, righty+, rightx-, rightx+. Deadzone 10 %, key
// column 9 wide. A new file starts with comment lines and the runtime's own
// [controller] section; a file without any "ls_" or "rs_" line is rewritten
// when loaded.
#pragma once

#include "launcher/binds/vxl_pad_binds.h"

enum { kPsxPadButtons = 24 };

extern const PadSpec kPsxPadSpec;

void vxl_psx_pad_binds_init(const char *path);
void vxl_psx_pad_binds_label(const char *path, const char *guid, int button, char *out,
                             int out_size);
void vxl_psx_pad_binds_set(const char *path, const char *guid, int button, int kind, int code,
                           int direction);
void vxl_psx_pad_binds_reset(const char *path, const char *guid);
void vxl_psx_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void vxl_psx_pad_binds_save_profile(const char *path, const char *guid, const char *name,
                                    int name_custom, int deadzone);
void vxl_psx_pad_binds_rename(const char *path, const char *guid, const char *name);
void vxl_psx_pad_binds_delete(const char *path, const char *guid);
int vxl_psx_pad_binds_known_count(const char *path);
int vxl_psx_pad_binds_known_at(const char *path, int index, char *guid_out, int guid_size,
                               char *name_out, int name_size);
void vxl_psx_pad_binds_name(const char *path, const char *guid, char *out, int out_size);
int vxl_psx_pad_binds_name_is_custom(const char *path, const char *guid);
int vxl_psx_pad_binds_deadzone(const char *path, const char *guid);
