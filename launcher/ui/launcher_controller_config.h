// The controller page ("controller_config"): one player's input source, the
// per-pad profile buttons and rename dialog, the deadzone, and the table of
// button bindings with Auto Map; a click on a binding starts a capture that
// the frame loop completes through the binding facade. Blocks of other
// console profiles and host capabilities (paks, mouse, motion sensor, light
// gun, host shortcuts) draw only when the model says they apply.
#pragma once

#include "launcher/launcher_theme.h"

#include <stddef.h>

struct LauncherModel;
struct LauncherGamepadInfo;

// The registry's draw function; draws draw_controller_config_view.
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
// The page for the model's current player.
void draw_controller_config_view(LauncherModel *model, const LauncherTheme &theme);

// The line of the page's last refused Reset to Defaults ("LINE. HINT")
// while the page shows the player it was refused for; the page shell draws
// it between its body and its footer, in view however far the body is
// scrolled.
bool controller_reset_refusal_text(const LauncherModel *model, char *out, size_t out_size);

// The deadzone slider's upper end for a value: 50, or 100 once a larger
// value was loaded (back to 50 when the value is 50 or less again).
int controller_deadzone_max(int value);
// Auto Map's state: the next item and its player, both -1 when idle.
int controller_automap_item(void);
int controller_automap_player(void);
void controller_automap_stop(void);
// Auto Map's item back by one, so that the item whose capture was cancelled
// is captured again when the page is drawn again.
void controller_automap_step_back(void);

// Player p's pad among the frame loop's polled pads (g_pads), null when the
// player is not on a gamepad or its pad is not connected: by instance when
// set, else by GUID (SDL gives the first pad it opens the instance 0, which
// the model stores as "none", so that pad is found by its GUID).
const LauncherGamepadInfo *controller_player_pad(const LauncherModel *model, int p);
