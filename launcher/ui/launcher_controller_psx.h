// The PlayStation profile's binding tables on the controller page: a pad
// player's 24 pad bindings (captures that wait for the pad to rest first),
// or a keyboard player's primary and alternate keys with the keys bound more
// than once highlighted, right-click clearing, Map All, Reset and Save.
#pragma once

#include "launcher/launcher_theme.h"

#include <string>

struct LauncherModel;

// The binding tables for player p (0-based) in place of the generic grid.
void draw_psx_binding_tables(LauncherModel *model, const LauncherTheme &theme, int p);

// The name of action 0..23 ("up" .. "rs_right"), "?" outside the range.
const char *psx_action_name(int action);
// The tooltip of a keyboard binding (slot 0 primary, 1 alternate): the key,
// the other actions bound to the same key, and how to change it.
std::string psx_key_bind_tooltip(const LauncherModel *model, int p, int action, int slot);
