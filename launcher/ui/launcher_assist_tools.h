// The assist tools page: the host's optional convenience mode (a master
// switch, its description, a fast-forward speed) and the table of host
// shortcuts bound to a key and a controller button or chord. Also the two
// small pieces the controller page shows with the same table: whether it
// has a controller column and the chord hint.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;

void draw_assist_tools(LauncherModel *model, const LauncherTheme &theme);
// True unless the "psx" profile is active and player 1's gamepad is not
// among the connected pads (matched by instance id, else by GUID).
bool assist_pad_column_available(const LauncherModel *model);
// Under "psx", when a shortcut's pad code is a single input (1..999): the
// line saying that single inputs fire with Select held.
void draw_assist_pad_chord_hint(const LauncherModel *model, const LauncherTheme &theme);
// The label of a shortcut's pad code: "select + <label>" under "psx" for a
// single input, else the label (settings_pad_label) as it is.
void assist_pad_code_label(const LauncherModel *model, int code, char *out, int out_size);
// The label of a shortcut's key: the SDL scancode name, "(unbound)" for 0
// or a scancode without a name.
const char *assist_key_label(int scancode);
// The line shown in place of the controller column.
const char *assist_pad_column_hidden_text(const LauncherModel *model);
