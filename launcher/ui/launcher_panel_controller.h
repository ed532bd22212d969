// The dashboard's "controller" panel: one card per player (title, the
// console's pad picture, the pad-mode row, the input-source combo,
// "Configure" and the connection status), player tabs when more than one
// player is shown, and the controller pak cards with their own "tpak" panel.
// The source combo's entries are shared with the controller page.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;

// One kind of controller pak: its number, label and the drawer of its card's
// body (null: the kind has no body).
struct LauncherPakKind {
    int kind;
    const char *label;
    void (*body)(LauncherModel *model, const LauncherTheme &theme, int port);
};
extern const LauncherPakKind kPakKinds[2];

// Player 1's netplay seat (1-based) shown in the card's title: the
// negotiated match's seat, else the room member named like the local player
// (the settings' netplay name, else the client's), else 1.
int controller_card_local_seat(const LauncherModel *model);

// The registry's draw functions of "controller" and "tpak".
void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);

// One player's card, `width` wide.
void draw_player_panel(LauncherModel *model, const LauncherTheme &theme, int player, float width);
// The source combo's entries; call only between a successful BeginCombo and
// EndCombo. "Keyboard" is refused, the player keeping the source, when a
// key of the player's keyboard pad belongs to another command (see
// launcher_binds_keyboard_source_taken); the refusal's line is printed once
// on standard error, tagged "[vxl]".
void draw_source_selectables(LauncherModel *model, int player);
// Under the combo, in the warning colour: the line of the last refused
// switch of `player` to the keyboard, while the combo stays on the screen
// and no other source has been chosen.
void draw_source_refusal(const LauncherModel *model, const LauncherTheme &theme, int player);
// The pak kind combo of a port and one pak card (for a kind with a body).
void pak_kind_picker(LauncherModel *model, int port, float width);
void draw_pak_card(LauncherModel *model, const LauncherTheme &theme, int port, float width);
// The pak kind of a port (0 none, 1 Transfer Pak) and whether it has a body.
int controller_pak_kind(const LauncherModel *model, int port);
bool controller_pak_has_body(const LauncherModel *model, int port);

// The selected player tab (0-based); kept for the process, clamped on every
// draw of the panel.
int controller_player_tab(void);
void controller_set_player_tab(int tab);
