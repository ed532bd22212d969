// The controller page ("controller_config"): one player's input source, the
// per-pad profile buttons and rename dialog, the deadzone, and the table of
// button bindings with Auto Map; a click on a binding starts a capture that
// the frame loop completes through the binding facade. Blocks of other
// console profiles and host capabilities (paks, mouse, motion sensor, light
// gun, host shortcuts) draw only when the model says they apply.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;

// The registry's draw function; draws draw_controller_config_view.
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
// The page for the model's current player.
void draw_controller_config_view(LauncherModel *model, const LauncherTheme &theme);

// The deadzone slider's upper end for a value: 50, or 100 once a larger
// value was loaded (back to 50 when the value is 50 or less again).
int controller_deadzone_max(int value);
// Auto Map's state: the next item and its player, both -1 when idle.
int controller_automap_item(void);
int controller_automap_player(void);
void controller_automap_stop(void);
