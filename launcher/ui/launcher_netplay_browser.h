// The lobby browser (view 3) and its actions: connecting to the lobby server
// and asking for its list, the advertised address, joining a listed room,
// a room at a typed address or an automatch queue, hosting a room, and the
// footer's netplay actions. Every text from the client passes emoji_display
// and is drawn unformatted.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

#include <stddef.h>

// Hands the player name to the client, connects unless already connected or
// connecting, and asks for the lobby list.
void np_connect_and_list(LauncherModel *model);

// Rebuilds `host_addresses` from the client (or its local address, labelled
// "Local network"), then picks `preferred_ip` (else `host_ip`) among them, or
// the first; "Unavailable" when there is none.
void np_refresh_host_ip(LauncherModel *model);

// A port text of digits only with a value from 1 to 65535.
bool np_port_text_valid(const char *text);

// The Latency cell: "—" (unknown), "~N ms" (estimated) or "N ms"; `muted`
// tells whether it is drawn in the muted colour.
void np_latency_text(const RedavaLauncherCNetplayLobby &lobby, char *out, size_t size, bool *muted);
// The Lobby cell's text: the name ("Unnamed lobby" when empty) and its tags.
void np_lobby_label(const RedavaLauncherCNetplayLobby &lobby, char *out, size_t size);

// Joins `selected_lobby` (a locked lobby opens the Join Lobby dialog).
void np_join_selected(LauncherModel *model);
// The Join Lobby dialog's Join: true when joined (the dialog closes).
bool np_join_with_password(LauncherModel *model);
// The Join Direct dialog's Join Direct: true when joined.
bool np_join_direct(LauncherModel *model);

// The footer's netplay actions.
void np_action_host_lobby(LauncherModel *model);
void np_action_network_settings(LauncherModel *model);
void np_action_refresh(LauncherModel *model);
// The automatch item: its label ("⚡ Automatch" or "⚡ Queued M:SS"), whether
// it can be pressed, its tooltip, and the press.
void np_automatch_label(const LauncherModel *model, char *out, size_t size);
bool np_automatch_enabled(const LauncherModel *model);
const char *np_automatch_tooltip(const LauncherModel *model);
void np_automatch_press(LauncherModel *model);
// Joins an automatch queue (an empty key: the default queue).
void np_automatch_queue(LauncherModel *model, const char *key);

// The Host Lobby dialog: whether Create Lobby can be pressed, the press (true
// when the room was created), and the dialog's error line.
bool np_host_create_enabled(const LauncherModel *model);
bool np_host_create(LauncherModel *model);
char *np_host_create_status();

// View 3, once per frame.
void draw_netplay(LauncherModel *model, const LauncherTheme &theme);
// The browser's actions in the footer row from (x0, y), `width` wide.
void draw_netplay_footer_actions(LauncherModel *model, const LauncherTheme &theme, float x0,
                                 float y, float width);
