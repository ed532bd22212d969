// The lobby browser's dialogs: "Join Lobby" (a locked room's password),
// "Join Direct" (a room at a typed address), "Host Lobby", and the automatch
// queue choice and "Match found" offer. Drawn every frame by the page shell.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

#include <stddef.h>
#include <stdint.h>

// A read-only input whose text can be selected and copied, in the muted
// colour on a darkened control background.
void np_copyable_readonly_input(const char *id, char *text, size_t size,
                                const LauncherTheme &theme);

// Opens the centred modal `title` while `open` is set (closing it when the
// flag drops); true while its contents are to be drawn, then EndPopup.
bool np_begin_modal(const char *title, uint8_t open, float width);

// The palette role of the offer's countdown: highlight above 5 seconds left,
// warning from 5 down.
int np_offer_countdown_role(int seconds_left);

void draw_netplay_join_modals(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_host_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_automatch_modal(LauncherModel *model, const LauncherTheme &theme);
