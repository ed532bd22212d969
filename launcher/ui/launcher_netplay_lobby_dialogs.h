// The lobby room's two dialogs. "Lobby Settings" shows where the room is
// (the ROOM block: the lobby server and match relay of an online room, the
// LAN address, port and public address of a LAN room) and the match
// settings (connection type, input delay, input prediction, multitap
// analog), editable by the host and read-only for guests. "Lobby Mods" lets
// the host pick the mod features everyone in the room runs and shows a
// guest the host's plan, what this machine lacks and the downloads from the
// host. The room page draws both every frame; each shows while its open
// flag is set. UI thread only.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

#include <stddef.h>

// A LAN room address split at its last ':' into the IP and the port; the
// whole address is the IP and the port "7777" when there is no ':'.
void np_split_room_address(const char *address, char *ip, size_t ip_size, char *port,
                           size_t port_size);

// The ROOM block at the top of the settings dialog. A LAN room asks the
// client for this machine's public address once per launcher run
// ("Unavailable" when it cannot say) and shows the stored answer after.
void draw_lobby_room_panel(LauncherModel *model, const LauncherTheme &theme,
                           const RedavaLauncherCNetplayCallbacks *table);

// What the settings dialog holds (the ROOM block, the match settings and
// Close), drawn at the cursor; `host` edits, guests only see. Guests re-read
// the match settings from the client every frame, the host once per opening
// (g_lobby_settings_synced of the room page).
void draw_lobby_settings_contents(LauncherModel *model, const LauncherTheme &theme,
                                  const RedavaLauncherCNetplayCallbacks *table, bool host);
// "Lobby Settings", a 520-wide modal with a close box, while
// `lobby_settings_open` is set.
void draw_lobby_settings_dialog(LauncherModel *model, const LauncherTheme &theme,
                                const RedavaLauncherCNetplayCallbacks *table, bool host);

// What the mods dialog holds, drawn at the cursor: the host's feature list
// or the guest's plan list with its downloads, the mod status line and
// Close. Needs the model's mod provider.
void draw_lobby_mods_contents(LauncherModel *model, const LauncherTheme &theme,
                              const RedavaLauncherCNetplayCallbacks *table, bool host);
// "Lobby Mods", a modal with a close box, while `lobby_mods_open` is set
// (not opened while the built-in file browser is). False without a mod
// provider: the room page ends its frame there.
bool draw_lobby_mods_dialog(LauncherModel *model, const LauncherTheme &theme,
                            const RedavaLauncherCNetplayCallbacks *table, bool host);
