// The netplay mode chooser (view 8: "LAN / Direct IP" or "Online Netplay"
// with the client's optional sign-in), the sign-in page (view 9), the
// player-name button of the netplay headers, and the "Player Name" and
// "Network Settings" dialogs. Every text from the netplay client passes
// emoji_display and is drawn unformatted.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

// The width of one mode card for `available` pixels of width.
float np_mode_card_width(float available);
// One card of the chooser (an invisible button of `width` x 150); true when
// clicked.
bool np_mode_card(const LauncherTheme &theme, const char *id, const char *title,
                  const char *description, float width, bool accent, bool enabled = true);

// The 200-wide display-size combo of the netplay pages, shown when the host
// names at least two sizes.
void np_display_size_combo(LauncherModel *model);

void draw_netplay_mode_page(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_signin_page(LauncherModel *model, const LauncherTheme &theme);

// The 170 x 34 header button naming the player ("Set player name" when no
// name is known); a click opens the Player Name dialog.
void np_player_name_button(LauncherModel *model);

// The dialog's Cancel: the edit line goes back to the effective name; with no
// name at all the launcher returns to the Dashboard and the browser may ask
// again on its next visit.
void np_player_name_cancel(LauncherModel *model);

// Confirms the name in `player_name_edit` as the dialog's Save does: true when
// it was taken (the dialog then closes), false when the client rejected it.
bool np_player_name_save(LauncherModel *model);

// The dialogs, drawn every frame by the page shell.
void draw_netplay_player_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_network_settings_modal(LauncherModel *model, const LauncherTheme &theme);
