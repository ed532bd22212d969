// The netplay pages' room snapshot, error ingestion, effective name and
// blocked-list push: see launcher_lobby_snapshot.h.
#include "launcher/ui/launcher_lobby_snapshot.h"

#include "launcher/launcher_media.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_sources.h"
#include "launcher/redava_moderation.h"
#include "launcher/ui/launcher_lobby_files.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

// Writes a NUL at the last byte: a shorter text keeps its own terminator, while one that fills the
// field loses its final character.
template <size_t N>
void terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

// Appends "%s%s" (", " before every entry but the first) to a text of N
// bytes, cut at its end.
template <size_t N>
void append_entry(char (&text)[N], const char *entry) {
    // Relies on `text` already ending inside its bytes (the snapshot's memset ensures this).
    // snprintf stops at the remaining space, so once used reaches N-1 only the terminator is
    // written.
    const size_t used = strlen(text);
    snprintf(text + used, N - used, "%s%s", used ? ", " : "", entry);
}

// Passed through "%s" so that a '%' in the message is printed as text rather than read as a format
// directive.
void copy_status(LauncherModel *model, const char *text) {
    snprintf(model->netplay_status, sizeof(model->netplay_status), "%s", text);
}

// Pairs one client error code with the status line shown for it.
struct ErrorText {
    const char *code;
    const char *status;
};

// The codes after the relay codes, in the order they are compared.
constexpr ErrorText kLateErrors[] = {
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready",
     "Lobby server is outdated (ready gate). Retry Play, or redeploy nerova main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan", "LAN connection timed out. Check the address, firewall, and that both "
                            "players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable",
     "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported "
                      ".cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods", "Cannot start yet: a player is missing mods this lobby uses. Open Mods to "
                        "see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files", "Cannot start yet: a player has not selected the files this lobby's mods "
                         "need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, "
                  "then join again."},
    {"mod_offer_too_large",
     "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// Checks run in a fixed order: the two dialog errors, three fixed statuses, the relay texts,
// kLateErrors, "cooldown", and finally the raw code. A code known to both the relay texts and
// kLateErrors therefore gets the relay text. `table` must not be null.
void apply_error(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table,
                 const char *code) {
    if (!strcmp(code, "name_rejected")) {
        snprintf(model->player_name_error, sizeof(model->player_name_error), "%s",
                 "That name can't be used. Please pick another one.");
        // The rejected name is cleared and the name prompt opened and marked as shown, so the
        // player must enter a new name.
        model->settings.netplay_name[0] = '\0';
        model->player_name_open = 1;
        model->player_name_prompted = 1;
        return;
    }
    if (!strcmp(code, "lobby_name_rejected")) {
        snprintf(model->lobby_name_error, sizeof(model->lobby_name_error), "%s",
                 "That lobby name can't be used. Please rename the lobby.");
        model->host_dialog_open = 1;
        return;
    }
    if (!strcmp(code, "password_invalid"))
        return copy_status(
            model, "That password can't be used. Use a shorter one without control characters.");
    if (!strcmp(code, "need_players"))
        return copy_status(model, "Need two players before starting.");
    if (!strcmp(code, "missing_endpoints"))
        return copy_status(model,
                           "Peer connection info missing — have guests rejoin, then retry Play.");
    // The relay_variant slot is optional; any nonzero answer selects variant 1, and its absence
    // selects 0.
    const int variant = table->relay_variant && table->relay_variant(table->user_data, 0) ? 1 : 0;
    if (const char *relay = launcher_model_relay_error_text(code, variant))
        return copy_status(model, relay);
    for (const ErrorText &entry : kLateErrors)
        if (!strcmp(code, entry.code)) return copy_status(model, entry.status);
    // Shows the server's own status text when it gives a non-empty one, else a default reason.
    if (!strcmp(code, "cooldown")) {
        const char *server =
            table->server_status ? table->server_status(table->user_data) : nullptr;
        snprintf(model->netplay_status, sizeof(model->netplay_status), "Matchmaking: %s",
                 server && server[0] ? server : "Cooldown For Declining");
        return;
    }
    // Any code not recognised above is shown as it came.
    snprintf(model->netplay_status, sizeof(model->netplay_status), "Lobby error: %s", code);
}

// A client size above 1 is stored in the model; otherwise the stored size is used, or the model's
// default for a LAN or online room when none is stored. The result is clamped to 2..8: for example
// 12 gives 8, and a stored 4 survives a client that reports 1.
int seat_total(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table) {
    int seats = table->room_max_players ? table->room_max_players(table->user_data) : 0;
    if (seats > 1) {
        model->room_max_players = seats;
    } else {
        seats = model->room_max_players;
        if (seats < 1) seats = launcher_model_netplay_room_max_players(model, model->lan_room);
    }
    return std::clamp(seats, 2, (int)kLobbySeatRows);
}

} // namespace

// Each overload ends every text field of its record that the pages read, using terminate.
void np_terminate_texts(RedavaLauncherCNetplayLobby *r) {
    terminate(r->id);
    terminate(r->name);
    terminate(r->country);
}
void np_terminate_texts(RedavaLauncherCNetplayMember *r) {
    terminate(r->name);
    terminate(r->account_id);
    terminate(r->country);
    terminate(r->needed_files);
}
void np_terminate_texts(RedavaLauncherCNetplayHostAddress *r) {
    terminate(r->address);
    terminate(r->label);
}
void np_terminate_texts(RedavaLauncherCNetplayLobbyMod *r) {
    terminate(r->package_id);
    terminate(r->version);
    terminate(r->title);
    terminate(r->unusable_reason);
    terminate(r->host_features);
    terminate(r->feature_ids);
}
void np_terminate_texts(RedavaLauncherCNetplayChatLine *r) {
    terminate(r->sender);
    terminate(r->message_id);
    terminate(r->sender_account);
    terminate(r->text);
}
void np_terminate_texts(RedavaLauncherCNetplayOnlinePlayer *r) {
    terminate(r->name);
    terminate(r->account_id);
    terminate(r->country);
    terminate(r->lobby_name);
}
void np_terminate_texts(RedavaLauncherCNetplayQueue *r) {
    terminate(r->key);
    terminate(r->display_name);
    terminate(r->description);
    terminate(r->release);
}
void np_terminate_texts(RedavaLauncherCNetplayMatchOffer *r) {
    terminate(r->opponent);
    terminate(r->handle);
    terminate(r->country);
    terminate(r->queue_name);
}

void np_lobby_snapshot(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table,
                       LobbySnapshot *s) {
    if (!s) return;
    // Zeroes every count, flag and text, so the appends below start from empty strings and absent
    // slots leave zeros.
    memset(s, 0, sizeof(*s));
    // A record with every slot null: each check below then finds no slot, giving no host, no
    // members and no spectators.
    static const RedavaLauncherCNetplayCallbacks kNone = {};
    if (!table) table = &kNone;
    void *user = table->user_data;
    s->host_here = table->is_host && table->is_host(user) ? 1 : 0;
    const int count = table->member_count ? table->member_count(user) : 0;
    // Without a model the room is reported as two seats.
    s->seat_count = model ? seat_total(model, table) : 2;

    if (table->spectators_enabled && table->spectators_enabled(user)) {
        if (table->spectator_count)
            s->spectator_count =
                std::clamp(table->spectator_count(user), 0, (int)kLobbySpectatorRows);
        if (table->spectator_base) s->spectator_base = table->spectator_base(user, 0);
        // A base below 1 disables the spectator rows even when the client reports spectators.
        if (s->spectator_base < 1) s->spectator_count = 0;
    }

    for (int i = 0; i < count && table->member_get; i++) {
        RedavaLauncherCNetplayMember member;
        memset(&member, 0, sizeof(member));
        // Failed reads are skipped, and texts are ended before the name is tested and copied.
        if (!table->member_get(user, i, &member)) continue;
        np_terminate_texts(&member);
        const int present = member.name[0] ? 1 : 0;
        if (!member.spectator) {
            // Seats are accepted up to kLobbySeatRows, not seat_count; members stored beyond
            // seat_count are kept but not counted in the loop below.
            if (member.index < 0 || member.index >= kLobbySeatRows) continue;
            s->seats[member.index] = member;
            s->seat_present[member.index] = present;
        } else {
            // Compared in 64 bits: a client's index far below the base must
            // not wrap into the range.
            const long long row = (long long)member.index - s->spectator_base;
            // For example, with base 9 and spectator_count 2, index 10 lands in row 1 and index 11
            // is dropped.
            if (row < 0 || row >= s->spectator_count) continue;
            s->spectators[row] = member;
            s->spectator_present[row] = present;
        }
    }

    // Only the first seat_count seats are counted, and the host's seat adds to `seated` but to
    // neither list.
    for (int seat = 0; seat < s->seat_count; seat++) {
        if (!s->seat_present[seat]) continue;
        s->seated++;
        const RedavaLauncherCNetplayMember &m = s->seats[seat];
        if (m.is_host) continue;
        // A remote member whose mods all check out but who still reports needed files is listed as
        // "<name> (<labels>)", joined with ", " and cut at the text's end.
        if (m.mod_check && !m.is_local && m.missing_mods == 0 && m.needed_file_count >= 1) {
            s->needs_files_count++;
            const std::string labels = lobby_files_labels(model, m.needed_files);
            const size_t used = strlen(s->needs_files_text);
            snprintf(s->needs_files_text + used, sizeof(s->needs_files_text) - used, "%s%s (%s)",
                     used ? ", " : "", m.name, labels.c_str());
        }
        // Either an unready flag or any missing mod puts the member among the not-ready names.
        if (!m.ready || (m.mod_check && m.missing_mods >= 1)) {
            s->not_ready_count++;
            append_entry(s->not_ready_names, m.name);
        }
    }

    // The same list the "Mod files needed" dialog shows, reduced to a count and the labels joined
    // with ", ".
    const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(model, table);
    s->local_missing_count = (int)missing.size();
    for (const LobbyMissingFile &file : missing)
        append_entry(s->local_missing_text, file.resource.label);
    // A null model counts as not ready.
    s->local_not_ready = model && launcher_model_can_launch(model) ? 0 : 1;
    // A linked-consoles room needs more than three seats and either lobby kind 1 or the client
    // offering link lobbies.
    s->link_room =
        s->seat_count > 3 && ((table->get_lobby_kind && table->get_lobby_kind(user) == 1) ||
                              (table->link_lobbies_offered && table->link_lobbies_offered(user)));
}

void np_ingest_last_error(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table) {
    if (!model || !table || !table->last_error) return;
    const char *code = table->last_error(table->user_data);
    if (!code || !code[0]) return;
    // The code is copied first: the client may reuse its text in the calls
    // made while it is handled.
    const std::string copy = code;
    apply_error(model, table, copy.c_str());
    // Clearing after handling stops the same code from being applied again on the next call;
    // without the slot it is reapplied each time.
    if (table->clear_error) table->clear_error(table->user_data);
}

const char *np_effective_name(const LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = model->netplay_callbacks;
    // Only a signin_state of 2 with a non-empty account name replaces the settings' name.
    if (model->netplay_enabled && table && table->signin_state && table->account_name &&
        table->signin_state(table->user_data) == 2) {
        const char *account = table->account_name(table->user_data);
        if (account && account[0]) return account;
    }
    return model->settings.netplay_name;
}

void np_push_blocks(const LauncherModel *model) {
    // These statics persist across calls: whether the last call saw a connection, and the list
    // last pushed.
    static bool s_was_connected = false;
    static std::string s_last;
    const RedavaLauncherCNetplayCallbacks *table = model ? model->netplay_callbacks : nullptr;
    if (!model || !model->netplay_enabled || !table || !table->push_blocked_accounts) return;
    static char list[kBlockedListBytes];
    redava_moderation_blocked_list(list, sizeof(list));
    if (table->is_connected && table->is_connected(table->user_data)) {
        // While still connected and the list is unchanged nothing is sent; a disconnect resets the
        // flag, so the next connection pushes even an unchanged list.
        if (s_was_connected && s_last == list) return;
        s_last = list;
        s_was_connected = true;
        table->push_blocked_accounts(table->user_data, list);
    } else {
        s_was_connected = false;
    }
}
