// The settings page's "hotkeys" panel (every hotkey the profile offers with
// its binding, a click starts a capture), the "input" panel (three switches
// of other console profiles) and the short texts for gamepad buttons and
// pad binding codes that several screens share.
#pragma once

#include "launcher/launcher_theme.h"

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;

void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);

// The hotkeys shown (bit i: hotkey i): the profile's mask (hotkeys 0-10
// without a profile), the solar keys 11-13 with the solar sensor, hotkey 16
// with the in-game launcher.
uint32_t settings_hotkey_mask(const LauncherModel &model);
// Table columns for an available width: width / 280, 1..3.
int settings_hotkey_columns(float width);

// SDL's short name of a game controller button with "back" -> "select",
// "leftstick" -> "l3", "rightstick" -> "r3", "leftshoulder" -> "l1",
// "rightshoulder" -> "r1"; "button" when SDL has no name.
const char *settings_pad_button_label(int button);
// The label of a pad binding code into out (cut to out_size - 1, at most 95
// characters): 1..99 a button (code - 1), 100..999 an axis
// ((code >> 1) - 50) with "+" or "-" (code & 1), 1000 + mask the buttons of
// the mask joined by " + ", anything else "(unbound)".
void settings_pad_label(int code, char *out, size_t out_size);
