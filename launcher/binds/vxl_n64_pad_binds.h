// The N64's gamepad profiles: the gamepad binding store (vxl_pad_binds.h)
// with the N64's 18 inputs, kept in input.ini beside the N64 runners'
// input.cfg. Each operation is the store's operation of the same name with
// kN64PadSpec; the label operation is called `source` here.
//
// Inputs, index: key = default token: 0 a = a, 1 b = b, 2 z = lefttrigger+,
// 3 start = start, 4 dpad_up = dpup, 5 dpad_down = dpdown, 6 dpad_left =
// dpleft, 7 dpad_right = dpright (the direction run), 8 l = leftshoulder,
// 9 r = rightshoulder, 10-13 c_up, c_down, c_left, c_right = righty-,
// righty+, rightx-, rightx+, 14-17 stick_up, stick_down, stick_left,
// stick_right = lefty-, lefty+, leftx-, leftx+. Deadzone 15 %, key column
// 11 wide, no markers.
#pragma once

#include "launcher/binds/vxl_pad_binds.h"

enum { kN64PadButtons = 18 };

extern const PadSpec kN64PadSpec;

void vxl_n64_pad_binds_init(const char *path);
void vxl_n64_pad_binds_source(const char *path, const char *guid, int button, char *out,
                              int out_size);
void vxl_n64_pad_binds_set(const char *path, const char *guid, int button, int kind, int code,
                           int direction);
void vxl_n64_pad_binds_reset(const char *path, const char *guid);
void vxl_n64_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void vxl_n64_pad_binds_save_profile(const char *path, const char *guid, const char *name,
                                    int name_custom, int deadzone);
void vxl_n64_pad_binds_rename(const char *path, const char *guid, const char *name);
void vxl_n64_pad_binds_delete(const char *path, const char *guid);
int vxl_n64_pad_binds_known_count(const char *path);
int vxl_n64_pad_binds_known_at(const char *path, int index, char *guid_out, int guid_size,
                               char *name_out, int name_size);
void vxl_n64_pad_binds_name(const char *path, const char *guid, char *out, int out_size);
int vxl_n64_pad_binds_name_is_custom(const char *path, const char *guid);
int vxl_n64_pad_binds_deadzone(const char *path, const char *guid);

// The store's path: input.ini beside `path` (the N64 profile's input.cfg),
// as vxl_pad_binds_sibling_path makes it; an empty text when it does not fit.
void vxl_n64_pad_binds_path(const char *path, char *out, int out_size);
