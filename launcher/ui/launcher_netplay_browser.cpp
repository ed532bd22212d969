// Lobby browser services: see launcher_netplay_browser.h.
#include "launcher/ui/launcher_netplay_browser.h"

#include "launcher/launcher_display.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_net.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/redava_moderation.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_emoji_text.h"
#include "launcher/ui/launcher_lobby_snapshot.h"
#include "launcher/ui/launcher_netplay_mode.h"
#include "launcher/ui/launcher_netplay_room.h"
#include "launcher/ui/launcher_network_settings.h"
#include "launcher/ui/launcher_widgets.h"

#include <algorithm>
#include <imgui.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Every entry point in this file goes through this gate. While netplay is disabled the callback
// table counts as absent, so callers that return on null do nothing.
const RedavaLauncherCNetplayCallbacks *usable_table(const LauncherModel *model) {
    return model->netplay_enabled ? model->netplay_callbacks : nullptr;
}

// Copies with snprintf bounded by the deduced array length N. The result is always terminated and
// cut to N-1 bytes, and a null text becomes an empty string.
template <size_t N>
void set_text(char (&field)[N], const char *text) {
    snprintf(field, N, "%s", text ? text : "");
}

// Status line for the host-lobby dialog, kept separate from model->netplay_status. np_host_create
// writes failures here and empties it on success, and np_host_create_status hands the buffer out.
char s_host_create_status[160];

constexpr const char *kNoGuestPort = "No free UDP port near 7778. Try again.";

// After a join: the room's address for LAN rooms, the room size otherwise.
void joined(LauncherModel *model, const char *id, int seats) {
    const bool lan = strncmp(id, "lan:", 4) == 0;
    model->lan_room = lan ? 1 : 0;
    set_text(model->lan_room_address, lan ? id + 4 : "");
    // A seat count of 0 or 1 is not used as given. The model's maximum for the room kind (LAN or
    // online) takes its place.
    model->room_max_players =
        seats > 1 ? seats : launcher_model_netplay_room_max_players(model, lan ? 1 : 0);
}

// The output is zeroed first, so a missing or failing lobby_get leaves an empty record. The
// lobby's texts are terminated only after a successful fetch, before any caller reads them.
bool get_lobby(const RedavaLauncherCNetplayCallbacks *table, int index,
               RedavaLauncherCNetplayLobby *lobby) {
    *lobby = {};
    if (!table->lobby_get || !table->lobby_get(table->user_data, index, lobby)) return false;
    np_terminate_texts(lobby);
    return true;
}

} // namespace

// Accepts only one to five ASCII digits with a value in 1..65535. For example, "7778" passes,
// while "", "0", "65536", "+80" and " 80" fail. The length limit keeps strtol's input at most
// 99999.
bool np_port_text_valid(const char *text) {
    if (!text || !text[0] || strlen(text) > 5) return false;
    for (const char *c = text; *c; c++)
        if (*c < '0' || *c > '9') return false;
    const long port = strtol(text, nullptr, 10);
    return port >= 1 && port <= 65535;
}

// A negative latency means unknown and gets a placeholder glyph, and an estimate gets a "~"
// prefix. Both cases set *muted, so the row draws them in the muted colour.
void np_latency_text(const RedavaLauncherCNetplayLobby &lobby, char *out, size_t size,
                     bool *muted) {
    *muted = lobby.latency_ms < 0 || lobby.latency_estimated;
    if (lobby.latency_ms < 0)
        snprintf(out, size, "%s", "\xE2\x80\x94");
    else if (lobby.latency_estimated)
        snprintf(out, size, "~%d ms", (int)lobby.latency_ms);
    else
        snprintf(out, size, "%d ms", (int)lobby.latency_ms);
}

// Kind 1 lobbies get an extra tag in front of the lock marker, and an empty name becomes "Unnamed
// lobby". If snprintf reports an encoding error (a negative return), the output is emptied.
void np_lobby_label(const RedavaLauncherCNetplayLobby &lobby, char *out, size_t size) {
    const char *tag;
    if (lobby.kind == 1)
        tag = lobby.password_required ? "  [DID-Idaz] [locked]" : "  [DID-Idaz]";
    else
        tag = lobby.password_required ? "  [locked]" : "";
    // A long name is cut to the cell's size.
    if (snprintf(out, size, "%s%s", lobby.name[0] ? lobby.name : "Unnamed lobby", tag) < 0)
        out[0] = '\0';
}

// Joins the lobby at model->selected_lobby. A password-protected lobby is not joined here: the
// password field is cleared and the password dialog flag is set, and np_join_with_password
// finishes the join.
void np_join_selected(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table) return;
    if (model->selected_lobby < 0) {
        set_text(model->netplay_status, "Select a lobby from the server list.");
        return;
    }
    RedavaLauncherCNetplayLobby lobby;
    if (!get_lobby(table, model->selected_lobby, &lobby)) {
        set_text(model->netplay_status, "Selected lobby is no longer available.");
        return;
    }
    if (lobby.password_required) {
        model->join_password[0] = '\0';
        model->join_lobby_open = 1;
        return;
    }
    // Without a join_lobby callback this returns silently and leaves the status text unchanged.
    if (!table->join_lobby) return;
    char bind[64];
    // Each join first prepares a local UDP bind address. If none can be found, the join is not
    // attempted and the shared no-port message is shown.
    if (launcher_udp_prepare_guest_bind(bind, sizeof(bind)) != 0) {
        set_text(model->netplay_status, kNoGuestPort);
        return;
    }
    // Open lobbies are joined with an empty password. A result of 0 is success, -3 means no
    // LAN/Direct IP lobby answered at that address, and any other value gets the generic failure
    // text.
    const int rc = table->join_lobby(table->user_data, lobby.id, "", bind);
    if (rc == 0)
        joined(model, lobby.id, lobby.seats);
    else if (rc == -3)
        set_text(model->netplay_status, "No LAN/Direct IP lobby at that address. If the host is "
                                        "online, join from the server list.");
    else
        set_text(model->netplay_status, "Could not join lobby.");
}

// Called from the password dialog. It fetches the lobby again by index, so a lobby that has left
// the list fails quietly. On any failure it returns false and leaves join_lobby_open set. -2 maps
// to the wrong-password text, and success closes the dialog and clears the status.
bool np_join_with_password(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table) return false;
    RedavaLauncherCNetplayLobby lobby;
    if (!get_lobby(table, model->selected_lobby, &lobby) || !table->join_lobby) return false;
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof(bind)) != 0) {
        set_text(model->netplay_status, kNoGuestPort);
        return false;
    }
    const int rc = table->join_lobby(table->user_data, lobby.id, model->join_password, bind);
    if (rc != 0) {
        set_text(model->netplay_status, rc == -2   ? "Incorrect password."
                                        : rc == -3 ? "No LAN/Direct IP lobby at that address."
                                                   : "Could not join lobby.");
        return false;
    }
    joined(model, lobby.id, lobby.seats);
    model->join_lobby_open = 0;
    model->netplay_status[0] = '\0';
    return true;
}

bool np_join_direct(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table || !table->join_lobby) return false;
    char id[96];
    snprintf(id, sizeof(id), "lan:%s:%s", model->direct_host_ip, model->direct_port);
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof(bind)) != 0) {
        set_text(model->netplay_status, kNoGuestPort);
        return false;
    }
    const int rc = table->join_lobby(table->user_data, id, model->join_password, bind);
    if (rc != 0) {
        set_text(model->netplay_status,
                 rc == -2   ? "Incorrect password."
                 : rc == -3 ? "No response from that IP:port. Check the host is in the LAN waiting "
                              "room, UDP is forwarded, and the firewall allows the game port."
                            : "Could not join (lobby full, already started, or game/version "
                              "mismatch).");
        return false;
    }
    // A direct join is always recorded as a LAN room. The seat count comes from the model's LAN
    // maximum because no lobby record exists for the address.
    model->lan_room = 1;
    // Skipping the four-character "lan:" prefix leaves host:port as the stored room address.
    set_text(model->lan_room_address, id + 4);
    model->room_max_players = launcher_model_netplay_room_max_players(model, 1);
    model->netplay_status[0] = '\0';
    model->join_direct_open = 0;
    return true;
}

// Checks run in order: disc first, then name. With no effective name, the name prompt opens
// (seeded with that empty name) instead of the host dialog.
void np_action_host_lobby(LauncherModel *model) {
    if (!launcher_model_netplay_disc_ok(model)) {
        set_text(model->netplay_status, "Mount the supported .cue dump before hosting.");
        return;
    }
    const char *name = np_effective_name(model);
    if (!name[0]) {
        set_text(model->player_name_edit, name);
        model->player_name_error[0] = '\0';
        model->player_name_open = 1;
        return;
    }
    // Mode 1 hosts LAN-only. Mode 2 starts connecting and listing against the lobby server while
    // the dialog is open.
    model->host_lan_only = model->netplay_mode == 1 ? 1 : 0;
    if (model->netplay_mode == 2) np_connect_and_list(model);
    np_refresh_host_ip(model);
    // A default "<name>'s Lobby" is filled in only when the field is empty, so a name typed
    // earlier is kept. The password is cleared on every open.
    if (!model->host_lobby_name[0])
        snprintf(model->host_lobby_name, sizeof(model->host_lobby_name), "%s's Lobby",
                 np_effective_name(model));
    model->host_password[0] = '\0';
    model->host_dialog_open = 1;
}

// Seeds the settings dialog's URL field from the callback, or leaves it empty when there is no
// table or no get_lobby_url.
void np_action_network_settings(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    const char *url = table && table->get_lobby_url ? table->get_lobby_url(table->user_data) : "";
    set_text(model->lobby_url, url);
    model->network_settings_open = 1;
}

// In mode 1 it selects LAN browse mode and asks for a rescan without contacting the server.
// Otherwise it connects and lists. The selection is reset in both cases because indices may now
// point at different lobbies.
void np_action_refresh(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (model->netplay_mode == 1) {
        if (table && table->set_browse_mode) table->set_browse_mode(table->user_data, 1);
        if (table && table->refresh_lobbies) table->refresh_lobbies(table->user_data);
        model->lobby_list_requested = 1;
        model->netplay_status[0] = '\0';
    } else {
        np_connect_and_list(model);
    }
    model->selected_lobby = -1;
}

namespace {

// Yields 0 when there is no table or no state callback. In this file, state 1 means queued, and
// states 2 and 3 mean a match offer is awaiting an answer.
int automatch_state(const RedavaLauncherCNetplayCallbacks *table) {
    return table && table->automatch_state ? table->automatch_state(table->user_data) : 0;
}

} // namespace

// While queued, the wait is shown as minutes and zero-padded seconds, with negative values clamped
// to 0. For example, 125 seconds gives "2:05". The output size is capped at 80, the size of the
// local label buffer.
void np_automatch_label(const LauncherModel *model, char *out, size_t size) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    char label[80];
    if (automatch_state(table) == 1) {
        const int wait = table->automatch_wait_seconds
                             ? std::max(0, table->automatch_wait_seconds(table->user_data))
                             : 0;
        snprintf(label, sizeof(label), "\xE2\x9A\xA1 %s %d:%02d", "Queued", wait / 60, wait % 60);
    } else {
        snprintf(label, sizeof(label), "\xE2\x9A\xA1 %s", "Automatch");
    }
    emoji_display(label, out, std::min(size, (size_t)80));
}

// The button is enabled only when the server offers automatch and no match offer is pending, that
// is, the state is neither 2 nor 3.
bool np_automatch_enabled(const LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table || !table->automatch_offered || !table->automatch_offered(table->user_data))
        return false;
    const int state = automatch_state(table);
    return state != 2 && state != 3;
}

// Checks run in the same order as in np_automatch_enabled, so each disabled case has its own
// explanation. The queued text depends on whether automatch_waiting_count reports at least one
// other player.
const char *np_automatch_tooltip(const LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table || !table->automatch_offered) return "This build has no automatch support yet";
    if (!table->automatch_offered(table->user_data))
        return "This lobby server does not offer automatch";
    const int state = automatch_state(table);
    if (state == 2 || state == 3) return "Answer the match offer to continue";
    if (state == 1) {
        const int waiting =
            table->automatch_waiting_count ? table->automatch_waiting_count(table->user_data) : 0;
        return waiting >= 1 ? "Others are waiting in this queue - click to leave"
                            : "Nobody else is waiting yet - click to leave";
    }
    return "Queue for a match against anyone else waiting";
}

// Acts as a toggle. A press while queued leaves the queue. Otherwise, two or more queues open the
// automatch dialog to pick one, and fewer queues join directly with an empty key.
void np_automatch_press(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table) return;
    if (automatch_state(table) == 1) {
        if (table->automatch_leave) table->automatch_leave(table->user_data);
    } else if (table->automatch_queue_count &&
               table->automatch_queue_count(table->user_data) >= 2) {
        model->automatch_open = 1;
    } else {
        np_automatch_queue(model, "");
    }
}

// On failure, the server's own non-empty status text is preferred over the generic message.
// Success clears the status line.
void np_automatch_queue(LauncherModel *model, const char *key) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table || !table->automatch_join) return;
    if (table->automatch_join(table->user_data, key) != 0) {
        const char *status =
            table->server_status ? table->server_status(table->user_data) : nullptr;
        set_text(model->netplay_status,
                 status && status[0] ? status : "Could not join the automatch queue.");
    } else {
        model->netplay_status[0] = '\0';
    }
}

// Returns the file-level buffer itself, so dialog code reads and edits the same storage
// np_host_create writes.
char *np_host_create_status() {
    return s_host_create_status;
}

// The host-IP placeholder strings count as no address; np_refresh_host_ip writes "Unavailable"
// when it finds none. The port text must also pass np_port_text_valid.
bool np_host_create_enabled(const LauncherModel *model) {
    return np_port_text_valid(model->host_port) && model->host_ip[0] &&
           strcmp(model->host_ip, "Unavailable") != 0 &&
           strcmp(model->host_ip, "Detecting...") != 0 && launcher_model_netplay_disc_ok(model);
}

// Checks run in order: the lobby name (reported through lobby_name_error), then the disc, then the
// callbacks. Port and create failures are reported through s_host_create_status and leave the
// dialog open.
bool np_host_create(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (table && table->name_rejected && model->host_lobby_name[0] &&
        table->name_rejected(table->user_data, model->host_lobby_name)) {
        set_text(model->lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
        return false;
    }
    if (!launcher_model_netplay_disc_ok(model)) {
        set_text(s_host_create_status, "Disc TOC not valid for netplay.");
        return false;
    }
    if (!table || !table->create_lobby) return false;
    const bool lan_only = model->host_lan_only != 0;
    // For online hosting, the server connection is started before the port search and lobby
    // creation.
    if (!lan_only) np_connect_and_list(model);
    char address[96];
    snprintf(address, sizeof(address), "%s:%s", model->host_ip, model->host_port);
    // The wanted port is parsed back from the "host_ip:host_port" string built just above.
    const int wanted = launcher_endpoint_port(address);
    char online_text[160], lan_text[160];
    snprintf(online_text, sizeof(online_text), "No free UDP port near %s. Try again.",
             model->host_port);
    snprintf(lan_text, sizeof(lan_text),
             "Port %s is already in use. Choose a different port for this LAN lobby.",
             model->host_port);
    if (!lan_only) {
        // Online hosting asks for a free UDP port near the wanted one, passing 32. If a different
        // port is returned, it is written into the address. For example, with 7778 busy and 7779
        // returned, the address ends in ":7779". LAN hosting accepts only the exact typed port.
        const int free = launcher_udp_find_free_port((unsigned)wanted, 32);
        if (free < 0 || (free != wanted && launcher_endpoint_set_port(address, sizeof(address),
                                                                      (unsigned)free) != 0)) {
            set_text(s_host_create_status, online_text);
            return false;
        }
    } else if (!launcher_udp_port_available((unsigned)wanted)) {
        set_text(s_host_create_status, lan_text);
        return false;
    }
    const char *name = model->host_lobby_name[0] ? model->host_lobby_name : "Netplay Lobby";
    // The requested player count is clamped to 2..8 and then capped by the mode's room maximum.
    // For example, a request of 10 with a maximum of 4 gives 4. The result is written back so the
    // model holds the value actually used.
    const int players = std::min(launcher_model_netplay_room_max_players(model, lan_only ? 1 : 0),
                                 std::clamp((int)model->host_max_players, 2, 8));
    model->host_max_players = players;
    void *user = table->user_data;
    // Rollback, prediction and delay settings are passed to the callbacks before create_lobby is
    // called. A missing setter is skipped.
    if (table->set_rollback) table->set_rollback(user, model->rollback);
    if (table->set_input_prediction) table->set_input_prediction(user, model->input_prediction);
    if (table->set_input_delay) table->set_input_delay(user, model->input_delay);
    const int rc = table->create_lobby(user, name, address, model->host_password, &model->settings,
                                       lan_only ? 1 : 0, players);
    // -4 gets the port message for the hosting mode in use. Every other nonzero result gets the
    // generic failure text.
    if (rc != 0) {
        set_text(s_host_create_status,
                 rc == -4 ? (lan_only ? lan_text : online_text) : "Could not create lobby.");
        return false;
    }
    // The port is read back from the address after any substitution. host_port, the room address
    // and the saved settings then all carry the port actually bound.
    const char *colon = strrchr(address, ':');
    set_text(model->host_port, colon ? colon + 1 : "");
    set_text(model->lan_room_address, address);
    set_text(model->preferred_ip, model->host_ip);
    np_save_network_settings(model);
    model->room_max_players = players;
    s_host_create_status[0] = '\0';
    // The room counts as LAN when hosted LAN-only, or when the server connection is absent or
    // cannot be queried.
    model->lan_room = lan_only || !table->is_connected || !table->is_connected(user) ? 1 : 0;
    model->host_dialog_open = 0;
    return true;
}

// The player name is sent before connecting. A connection is started only when the table reports
// neither connected nor connecting, so repeated calls do not open another one. The list refresh is
// requested every time.
void np_connect_and_list(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table) return;
    void *user = table->user_data;
    if (table->set_player_name && model->settings.netplay_name[0])
        table->set_player_name(user, model->settings.netplay_name);
    const bool connected = table->is_connected && table->is_connected(user) != 0;
    if (!connected) {
        const bool connecting = table->is_connecting && table->is_connecting(user) != 0;
        if (!connecting && table->connect) table->connect(user);
    }
    if (table->refresh_lobbies) table->refresh_lobbies(user);
    model->lobby_list_requested = 1;
    // This status is what draw_netplay matches with kConnectingPrefix, either to clear it once
    // connected or to replace it with a failure message.
    if (!connected)
        snprintf(model->netplay_status, sizeof(model->netplay_status), "%s",
                 "Connecting to lobby server\xE2\x80\xA6");
}

// Fills model->host_addresses with distinct, non-empty addresses. Each slot is one char array
// split in half, with the address in the first half and the label at offset half, both limited to
// 63 characters.
void np_refresh_host_ip(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table) return;
    void *user = table->user_data;
    const int capacity = (int)(sizeof(model->host_addresses) / sizeof(model->host_addresses[0]));
    const size_t half = sizeof(model->host_addresses[0]) / 2; // address[64] then label[64]
    int count = 0;
    auto append = [&](const char *address, const char *label) {
        if (address[0] == '\0') return;
        for (int i = 0; i < count; i++)
            if (strcmp(model->host_addresses[i], address) == 0) return;
        snprintf(model->host_addresses[count], half, "%.63s", address);
        snprintf(model->host_addresses[count] + half, half, "%.63s", label);
        count++;
    };
    if (table->host_address_get) {
        // At most eight callback entries are read, and fewer if the array is smaller. The first
        // index the callback rejects ends the scan.
        for (int i = 0; i < 8 && count < capacity; i++) {
            RedavaLauncherCNetplayHostAddress entry = {};
            if (!table->host_address_get(user, i, &entry)) break;
            entry.address[sizeof(entry.address) - 1] = '\0';
            entry.label[sizeof(entry.label) - 1] = '\0';
            char address[64], label[64];
            snprintf(address, sizeof(address), "%.63s", entry.address);
            snprintf(label, sizeof(label), "%.63s", entry.label);
            append(address, label);
        }
    }
    // local_ip is asked only when the callback list produced no usable address, and its result is
    // labelled "Local network".
    if (count == 0 && table->local_ip) {
        char local[64] = {};
        table->local_ip(user, local, (int)sizeof(local));
        local[sizeof(local) - 1] = '\0';
        append(local, "Local network");
    }
    model->host_address_count = count;
    // An empty list sets host_ip to "Unavailable", which np_host_create_enabled treats as having
    // no address.
    if (count == 0) {
        snprintf(model->host_ip, sizeof(model->host_ip), "%s", "Unavailable");
        return;
    }
    // The preferred IP is kept if it is still listed, then the current host_ip, and otherwise the
    // first entry. The target is copied because host_ip is overwritten below, and preferred_ip
    // then takes the chosen value.
    char wanted[64];
    snprintf(wanted, sizeof(wanted), "%s",
             model->preferred_ip[0] ? model->preferred_ip : model->host_ip);
    int chosen = 0;
    for (int i = 0; i < count; i++)
        if (strcmp(model->host_addresses[i], wanted) == 0) {
            chosen = i;
            break;
        }
    snprintf(model->host_ip, sizeof(model->host_ip), "%s", model->host_addresses[chosen]);
    snprintf(model->preferred_ip, sizeof(model->preferred_ip), "%s", model->host_addresses[chosen]);
}

// ---- The page ----------------------------------------------------------------

namespace {

// Must match the start of the text np_connect_and_list writes into netplay_status, or the status
// reconciliation in draw_netplay never fires.
constexpr const char *kConnectingPrefix = "Connecting";

// Process-wide guard, so first_display's work runs once no matter how many times the page is
// drawn.
bool s_network_settings_loaded = false;

// On the first draw, loads the saved network settings and passes any saved lobby URL to the
// callbacks. It then turns on both browser switches and builds the host address list. draw_netplay
// calls this before its first list request, so the URL is in place before connecting.
void first_display(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table) {
    if (s_network_settings_loaded) return;
    s_network_settings_loaded = true;
    void *user = table->user_data;
    if (np_read_network_settings(model) && table->set_lobby_url && model->lobby_url[0])
        table->set_lobby_url(user, model->lobby_url);
    if (table->browser_switch_2) table->browser_switch_2(user, 1);
    if (table->browser_switch_1) table->browser_switch_1(user, 1);
    np_refresh_host_ip(model);
}

// Draws one table row per lobby and skips the row entirely if the lobby can no longer be fetched.
// PushID(i) keeps the widget IDs distinct, since every row reuses the same labels.
void lobby_row(LauncherModel *model, const LauncherTheme &theme,
               const RedavaLauncherCNetplayCallbacks *table, int i) {
    RedavaLauncherCNetplayLobby lobby;
    if (!get_lobby(table, i, &lobby)) return;
    ImGui::PushID(i);
    ImGui::TableNextRow(0, 32.0f);
    ImGui::TableSetColumnIndex(0);
    // The selectable spans all columns and allows overlap, so the Join button in the last column
    // still takes clicks. A double click selects the row and joins at once.
    if (ImGui::Selectable("##lobby_row", model->selected_lobby == i,
                          ImGuiSelectableFlags_SpanAllColumns |
                              ImGuiSelectableFlags_AllowItemOverlap |
                              ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0.0f, 32.0f))) {
        model->selected_lobby = i;
        model->netplay_status[0] = '\0';
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) np_join_selected(model);
    }
    ImGui::SameLine(0.0f, 0.0f);
    np_draw_country_flag(theme, lobby.country);
    char label[96], shown[192];
    np_lobby_label(lobby, label, sizeof(label));
    emoji_display(label, shown, sizeof(shown));
    ImGui::TextUnformatted(shown);
    ImGui::TableSetColumnIndex(1);
    ImGui::Text("%d/%d", (int)lobby.players, (int)lobby.seats);
    ImGui::TableSetColumnIndex(2);
    // The spectator column shows present/places only when spectators are allowed and places is
    // positive; otherwise it shows a muted "No".
    if (lobby.spectators_allowed && lobby.spectator_places > 0)
        ImGui::Text("%d/%d", (int)lobby.spectators_present, (int)lobby.spectator_places);
    else
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "No");
    ImGui::TableSetColumnIndex(3);
    char latency[32];
    bool muted = false;
    np_latency_text(lobby, latency, sizeof(latency), &muted);
    if (muted)
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, latency);
    else
        ImGui::TextUnformatted(latency);
    ImGui::TableSetColumnIndex(4);
    // The Join button is greyed out until a netplay-valid disc is mounted.
    ImGui::BeginDisabled(!launcher_model_netplay_disc_ok(model));
    if (ImGui::Button("Join", ImVec2(64.0f, 24.0f))) {
        model->selected_lobby = i;
        model->netplay_status[0] = '\0';
        np_join_selected(model);
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}

// Callers must ensure online_player_count and online_player_get are non-null, which draw_netplay
// checks before calling. Non-local players blocked by moderation are hidden, while the local
// player is never filtered.
void online_panel(LauncherModel *model, const LauncherTheme &theme,
                  const RedavaLauncherCNetplayCallbacks *table) {
    void *user = table->user_data;
    const int count = table->online_player_count(user);
    text_colored(theme, LAUNCHER_THEME_ACCENT, "PLAYERS ONLINE");
    ImGui::SameLine();
    char number[16];
    snprintf(number, sizeof(number), "%d", count);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, number);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Players on the lobby server for this game.");
    if (count <= 0) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Nobody else is online for this game.");
        return;
    }
    if (!ImGui::BeginTable("netplay_online_table", 2)) return;
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72.0f);
    for (int i = 0; i < count; i++) {
        RedavaLauncherCNetplayOnlinePlayer player = {};
        // An entry that cannot be fetched is skipped, and the loop goes on to the next index.
        if (!table->online_player_get(user, i, &player)) continue;
        np_terminate_texts(&player);
        if (!player.is_local && redava_moderation_is_blocked(player.account_id)) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow(0, 26.0f);
        ImGui::TableSetColumnIndex(0);
        np_draw_country_flag(theme, player.country);
        char name[96];
        emoji_display(player.name[0] ? player.name : "Player", name, sizeof(name));
        if (player.is_local) {
            text_colored(theme, LAUNCHER_THEME_ACCENT, name);
            ImGui::SameLine();
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "(you)");
        } else {
            ImGui::TextUnformatted(name);
            // Only other players get the player context menu and the ignored marker.
            np_player_menu(model, theme, player.account_id, player.name, "");
            if (redava_moderation_is_ignored(player.account_id)) {
                ImGui::SameLine();
                text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "(ignored)");
            }
        }
        ImGui::TableSetColumnIndex(1);
        // Hosting players are shown in the success colour. Hovering shows the name of their lobby
        // when one is given.
        if (player.in_lobby) {
            text_colored(theme, player.hosting ? LAUNCHER_THEME_SUCCESS : LAUNCHER_THEME_TEXT,
                         player.hosting ? "Hosting" : "In lobby");
            if (player.lobby_name[0] && ImGui::IsItemHovered()) {
                char lobby[96];
                emoji_display(player.lobby_name, lobby, sizeof(lobby));
                ImGui::SetTooltip("%s", lobby);
            }
        } else {
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Browsing");
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

} // namespace

// Per-frame order: display size, one-time setup, the one-time name prompt, the initial list
// request, then poll, error ingest and launch. Polling comes before the connection state is read,
// so the status logic sees this frame's state.
void draw_netplay(LauncherModel *model, const LauncherTheme &theme) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table) return;
    void *user = table->user_data;
    np_display_size_combo(model);
    first_display(model, table);
    // player_name_prompted makes the prompt open by itself only once, even if the player dismisses
    // it without entering a name.
    if (!np_effective_name(model)[0] && !model->player_name_open && !model->player_name_prompted) {
        model->player_name_prompted = 1;
        model->player_name_edit[0] = '\0';
        model->player_name_error[0] = '\0';
        model->player_name_open = 1;
    }
    // Repeats np_action_refresh's branches, but only until the first list request has been made.
    if (!model->lobby_list_requested) {
        if (model->netplay_mode == 1) {
            if (table->set_browse_mode) table->set_browse_mode(user, 1);
            if (table->refresh_lobbies) table->refresh_lobbies(user);
            model->lobby_list_requested = 1;
            model->netplay_status[0] = '\0';
        } else {
            np_connect_and_list(model);
        }
        model->selected_lobby = -1;
    }
    if (table->poll) table->poll(user);
    np_ingest_last_error(model, table);
    if (table->launch_pending && table->launch_pending(user)) np_try_launch(model);

    // A "Connecting" status is cleared once connected. It is replaced by a failure message once
    // the list was requested and the table no longer reports connecting.
    const bool connected = table->is_connected && table->is_connected(user) != 0;
    const bool starts_connecting =
        strncmp(model->netplay_status, kConnectingPrefix, strlen(kConnectingPrefix)) == 0;
    if (connected && starts_connecting) {
        model->netplay_status[0] = '\0';
    } else if (!connected && starts_connecting && model->lobby_list_requested &&
               (!table->is_connecting || !table->is_connecting(user))) {
        set_text(model->netplay_status, "Could not reach lobby server.");
    }

    const bool online = model->netplay_mode == 2;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The players panel needs online mode, both player callbacks and at least 880 px of width. The
    // lobby list then takes the width minus 320 px (300 for the panel plus 20 of spacing).
    const bool players_panel =
        online && table->online_player_count && table->online_player_get && avail.x >= 880.0f;
    const bool server_chat = online && table->server_chat_send && table->server_chat_count &&
                             table->server_chat_get && connected;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    float list_h = 0.0f;
    // With server chat, the list height leaves room for the 230 px chat child and the spacing. For
    // example, 600 px available and 4 px spacing give 600 - (230 + 10 + 2) = 358. Otherwise list_h
    // stays 0, which ImGui treats as filling the remaining height.
    if (server_chat && avail.y > 430.0f)
        list_h = avail.y - (230.0f + std::max(10.0f, 2.0f * spacing) + 2.0f);
    const float list_w = players_panel ? avail.x - 320.0f : 0.0f;

    ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h), true);
    text_colored(theme, LAUNCHER_THEME_ACCENT, "LOBBIES");
    if (model->netplay_status[0])
        text_colored(theme, LAUNCHER_THEME_WARNING, model->netplay_status);
    np_push_blocks(model);
    // The browse mode is sent every frame to match the current mode: 2 for online, 1 for LAN.
    if (table->set_browse_mode) table->set_browse_mode(user, online ? 2 : 1);
    if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82.0f);
        ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableHeadersRow();
        // With no lobby_count callback, or a count below 1, a single placeholder row is drawn
        // instead of lobbies.
        const int count = table->lobby_count ? table->lobby_count(user) : 0;
        if (count < 1) {
            ImGui::TableNextRow(0, 32.0f);
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted("No lobbies yet - host one.");
        }
        for (int i = 0; i < count; i++) lobby_row(model, theme, table, i);
        ImGui::EndTable();
    }
    ImGui::EndChild();
    if (players_panel) {
        ImGui::SameLine(0.0f, 20.0f);
        ImGui::BeginChild("netplay_online", ImVec2(300.0f, list_h), true);
        online_panel(model, theme, table);
        ImGui::EndChild();
    }
    // Chat is drawn only while connected and when all three chat callbacks exist, in a fixed 230
    // px child below the lists.
    if (server_chat) {
        ImGui::BeginChild("netplay_server_chat", ImVec2(0.0f, 230.0f), false);
        draw_chat_panel(model, theme, chat_panel_io_server(table), "server_chat", "SERVER CHAT",
                        "Everyone online for this game sees this \xE2\x80\x94 no history, only "
                        "what is said while you are here.",
                        "Message everyone playing this game\xE2\x80\xA6",
                        "Server chat is not available right now.", model->server_chat_input,
                        &model->server_chat_seen, &model->server_chat_refocus);
        ImGui::EndChild();
    }
}

// The fourth action is Join Direct in LAN mode and automatch otherwise. Each action carries an id
// that run() dispatches, and the automatch entry takes its enabled state and tooltip from the
// helpers above.
void draw_netplay_footer_actions(LauncherModel *model, const LauncherTheme &theme, float x0,
                                 float y, float width) {
    (void)theme;
    const bool lan = model->netplay_mode == 1;
    char automatch[96];
    np_automatch_label(model, automatch, sizeof(automatch));
    struct Action {
        const char *label;
        const char *tooltip;
        bool enabled;
        int id;
    };
    const Action actions[] = {
        {"Host Lobby", nullptr, true, 0},
        {"Network Settings", nullptr, true, 1},
        {"Refresh", "Reload server lobbies and rescan LAN/Direct IP", true, 2},
        lan ? Action{"Join Direct", nullptr, true, 3}
            : Action{automatch, np_automatch_tooltip(model), np_automatch_enabled(model), 4},
    };
    auto run = [&](int id) {
        switch (id) {
        case 0: np_action_host_lobby(model); break;
        case 1: np_action_network_settings(model); break;
        case 2: np_action_refresh(model); break;
        case 3: model->join_direct_open = 1; break;
        default: np_automatch_press(model); break;
        }
    };
    ImGui::PushID("netplay_footer");
    // Below 708 px the actions collapse into a popup menu. Disabled entries still show their
    // tooltip because AllowWhenDisabled is passed.
    if (width < 708.0f) {
        ImGui::SetCursorScreenPos(ImVec2(x0, y));
        if (ImGui::Button("Actions##np_footer", ImVec2(160.0f, 46.0f)))
            ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            for (const Action &action : actions) {
                if (ImGui::Selectable(action.label, false,
                                      action.enabled ? 0 : ImGuiSelectableFlags_Disabled))
                    run(action.id);
                if (action.tooltip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                    ImGui::SetTooltip("%s", action.tooltip);
            }
            ImGui::EndPopup();
        }
    } else {
        float x = x0;
        for (const Action &action : actions) {
            // Network Settings is 180 px wide and the others 150 px, with 8 px gaps. The row spans
            // 630 px of buttons plus three 24 px gaps, 654 px in all.
            const float w = action.id == 1 ? 180.0f : 150.0f;
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            ImGui::BeginDisabled(!action.enabled);
            if (ImGui::Button(action.label, ImVec2(w, 46.0f))) run(action.id);
            ImGui::EndDisabled();
            if (action.tooltip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("%s", action.tooltip);
            x += w + 8.0f;
        }
    }
    ImGui::PopID();
}
