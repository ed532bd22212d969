// The scripted netplay client of the tests: see fake_netplay_table.h.
#include "support/fake_netplay_table.h"

#include <string.h>

namespace {

// Each slot lambda is captureless so it can convert to a plain function pointer. It reaches the
// fake through user_data instead of a capture.
FakeNetplayTable *self(void *user) {
    return static_cast<FakeNetplayTable *>(user);
}

// Shared by every list get-slot. A null out or an index out of range answers 0 and leaves *out
// untouched.
template <typename Row>
int copy_row(const std::vector<Row> &rows, int index, Row *out) {
    if (!out || index < 0 || index >= (int)rows.size()) return 0;
    *out = rows[(size_t)index];
    return 1;
}

int copy_text(const std::string &text, char *out, int size) {
    if (!out || size < 1 || text.empty()) return 0;
    snprintf(out, (size_t)size, "%s", text.c_str());
    return 1;
}

// The slots of the lobby room's settings and mods dialogs.
void install_lobby_dialog_slots(RedavaLauncherCNetplayCallbacks &table);
// The PlayStation rooms' memory-card slots.
void install_memcard_slots(RedavaLauncherCNetplayCallbacks &table);

} // namespace

// A slot answering a field, one that records and does nothing, and one that
// stores its int argument.
#define FAKE_GET(slot, field)                                                                      \
    table_.slot = [](void *u) {                                                                    \
        self(u)->record(#slot);                                                                    \
        return self(u)->field;                                                                     \
    }
// The returned pointer points into the field, so it stays good only until the test changes that
// string.
#define FAKE_TEXT(slot, field)                                                                     \
    table_.slot = [](void *u) -> const char * {                                                    \
        self(u)->record(#slot);                                                                    \
        return self(u)->field.c_str();                                                             \
    }
// The # operator turns the slot's name into the text recorded in `calls`.
#define FAKE_CALL(slot) table_.slot = [](void *u) { self(u)->record(#slot); }
// The call is recorded as "slot(v)" before the value is stored. count() therefore finds it under
// the bare slot name.
#define FAKE_SET(slot, field)                                                                      \
    table_.slot = [](void *u, int v) {                                                             \
        self(u)->record(#slot "(" + std::to_string(v) + ")");                                      \
        self(u)->field = v;                                                                        \
    }
// Records the int argument but stores nothing, for slots whose effect the tests read from `calls`
// alone.
#define FAKE_NOTE(slot)                                                                            \
    table_.slot = [](void *u, int v) { self(u)->record(#slot "(" + std::to_string(v) + ")"); }
// The count slot and the get slot are recorded separately, and the get slot records the index it
// was asked for, so a test can see which rows were read.
#define FAKE_LIST(count_slot, get_slot, list, Row)                                                 \
    table_.count_slot = [](void *u) {                                                              \
        self(u)->record(#count_slot);                                                              \
        return (int)self(u)->list.size();                                                          \
    };                                                                                             \
    table_.get_slot = [](void *u, int i, Row *out) {                                               \
        self(u)->record(#get_slot "(" + std::to_string(i) + ")");                                  \
        return copy_row(self(u)->list, i, out);                                                    \
    }

// The memset leaves every slot not set here null. The two helpers run first but only fill slots.
// user_data is this, which is why copying is deleted.
FakeNetplayTable::FakeNetplayTable() {
    memset(&table_, 0, sizeof(table_));
    table_.user_data = this;
    install_lobby_dialog_slots(table_);
    install_memcard_slots(table_);
    FAKE_TEXT(get_lobby_url, lobby_url);
    // A null url is recorded and stored as the empty string.
    table_.set_lobby_url = [](void *u, const char *url) {
        self(u)->record(std::string("set_lobby_url(") + (url ? url : "") + ")");
        self(u)->lobby_url = url ? url : "";
    };
    FAKE_CALL(connect);
    FAKE_GET(is_connected, connected);
    FAKE_CALL(poll);
    // Records the name but does not store it; get_player_name keeps answering the player_name
    // field.
    table_.set_player_name = [](void *u, const char *name) {
        self(u)->record(std::string("set_player_name(") + (name ? name : "") + ")");
    };
    FAKE_TEXT(get_player_name, player_name);
    FAKE_CALL(refresh_lobbies);
    FAKE_LIST(lobby_count, lobby_get, lobbies, RedavaLauncherCNetplayLobby);
    table_.local_ip = [](void *u, char *out, int size) {
        self(u)->record("local_ip");
        return copy_text(self(u)->local_ip, out, size);
    };
    table_.public_ip = [](void *u, char *out, int size) {
        self(u)->record("public_ip");
        return copy_text(self(u)->public_ip, out, size);
    };
    // The third text argument and the settings are ignored; only the name, address, lan_only and
    // players reach the record.
    table_.create_lobby = [](void *u, const char *name, const char *address, const char *,
                             const RedavaLauncherCSettings *, int lan_only, int players) {
        self(u)->record(std::string("create_lobby(") + (name ? name : "") + "," +
                        (address ? address : "") + "," + std::to_string(lan_only) + "," +
                        std::to_string(players) + ")");
        return self(u)->create_lobby_result;
    };
    // The third argument is ignored, and a null id or password is recorded as empty.
    table_.join_lobby = [](void *u, const char *id, const char *password, const char *) {
        self(u)->record(std::string("join_lobby(") + (id ? id : "") + "," +
                        (password ? password : "") + ")");
        return self(u)->join_lobby_result;
    };
    FAKE_CALL(leave_lobby);
    FAKE_GET(in_lobby, in_lobby);
    FAKE_GET(is_host, is_host);
    FAKE_LIST(member_count, member_get, members, RedavaLauncherCNetplayMember);
    table_.move_member = [](void *u, int member, int target) {
        self(u)->record("move_member(" + std::to_string(member) + "," + std::to_string(target) +
                        ")");
        return self(u)->move_member_result;
    };
    FAKE_NOTE(set_mods_ready);
    table_.start_match = [](void *u, const RedavaLauncherCSettings *) {
        self(u)->record("start_match");
        return self(u)->start_match_result;
    };
    FAKE_GET(launch_pending, launch_pending);
    FAKE_CALL(launch_taken);
    // Copies `launch` whenever out is non-null, whatever launch_pending says.
    table_.launch_fetch = [](void *u, RedavaLauncherCNetplayLaunch *out) {
        self(u)->record("launch_fetch");
        if (!out) return 0;
        *out = self(u)->launch;
        return 1;
    };
    // No count slot is installed for host addresses here; reads past the list answer 0 through
    // copy_row.
    table_.host_address_get = [](void *u, int i, RedavaLauncherCNetplayHostAddress *out) {
        self(u)->record("host_address_get(" + std::to_string(i) + ")");
        return copy_row(self(u)->host_addresses, i, out);
    };
    FAKE_NOTE(kick_member);
    FAKE_TEXT(last_error, last_error);
    // Empties last_error, so the next last_error call answers "".
    table_.clear_error = [](void *u) {
        self(u)->record("clear_error");
        self(u)->last_error.clear();
    };
    FAKE_GET(get_input_delay, input_delay);
    FAKE_SET(set_input_delay, input_delay);
    FAKE_GET(room_max_players, room_max_players);
    FAKE_GET(get_rollback, rollback);
    FAKE_SET(set_rollback, rollback);
    FAKE_GET(get_input_prediction, input_prediction);
    FAKE_SET(set_input_prediction, input_prediction);
    FAKE_GET(get_multitap_analog, multitap_analog);
    FAKE_SET(set_multitap_analog, multitap_analog);
    FAKE_GET(is_connecting, connecting);
    FAKE_CALL(cancel_mod_download);
    FAKE_GET(mod_download_progress, mod_download_progress);
    FAKE_GET(link_lobbies_offered, link_lobbies_offered);
    FAKE_GET(get_lobby_kind, lobby_kind);
    FAKE_SET(set_lobby_kind, lobby_kind);
    FAKE_CALL(lobby_mods_changed);
    FAKE_LIST(lobby_mod_count, lobby_mod_get, lobby_mods, RedavaLauncherCNetplayLobbyMod);
    FAKE_GET(missing_mod_count, missing_mod_count);
    FAKE_GET(can_download_mods, can_download_mods);
    table_.take_seat = [](void *u, int target) {
        self(u)->record("take_seat(" + std::to_string(target) + ")");
        return self(u)->take_seat_result;
    };
    table_.request_seat_swap = [](void *u, int target) {
        self(u)->record("request_seat_swap(" + std::to_string(target) + ")");
        return self(u)->request_seat_swap_result;
    };
    FAKE_NOTE(answer_seat_swap);
    FAKE_GET(seat_swap_state, seat_swap_state);
    FAKE_CALL(clear_seat_swap_state);
    FAKE_GET(get_spectators_allowed, spectators_allowed);
    FAKE_SET(set_spectators_allowed, spectators_allowed);
    FAKE_GET(spectators_enabled, spectators_enabled);
    FAKE_GET(spectator_count, spectator_count);
    // The argument is only recorded; the answer is always the spectator_base field.
    table_.spectator_base = [](void *u, int zero) {
        self(u)->record("spectator_base(" + std::to_string(zero) + ")");
        return self(u)->spectator_base;
    };
    // Both chat sends share chat_send_result. A null text is kept as an empty entry, so the number
    // of sends still shows.
    table_.lobby_chat_send = [](void *u, const char *text) {
        self(u)->record("lobby_chat_send");
        self(u)->sent_lobby_chat.push_back(text ? text : "");
        return self(u)->chat_send_result;
    };
    FAKE_LIST(lobby_chat_count, lobby_chat_get, lobby_chat, RedavaLauncherCNetplayChatLine);
    FAKE_GET(host_may_spectate, host_may_spectate);
    FAKE_LIST(online_player_count, online_player_get, online_players,
              RedavaLauncherCNetplayOnlinePlayer);
    table_.server_chat_send = [](void *u, const char *text) {
        self(u)->record("server_chat_send");
        self(u)->sent_server_chat.push_back(text ? text : "");
        return self(u)->chat_send_result;
    };
    FAKE_LIST(server_chat_count, server_chat_get, server_chat, RedavaLauncherCNetplayChatLine);
    table_.name_rejected = [](void *u, const char *) {
        self(u)->record("name_rejected");
        return self(u)->name_rejected;
    };
    FAKE_GET(signin_offered, signin_offered);
    FAKE_GET(signin_state, signin_state);
    // A no-argument slot that answers signin_start_result and is recorded as "signin_start".
    FAKE_GET(signin_start, signin_start_result);
    FAKE_TEXT(account_name, account_name);
    FAKE_TEXT(signin_error, signin_error);
    FAKE_CALL(sign_out);
    table_.display_name_rejected = [](void *u, const char *) {
        self(u)->record("display_name_rejected");
        return self(u)->display_name_rejected;
    };
    // Copies the first `count` ids; null ids give an empty list, and null reason or note become
    // empty. Each call appends one Report, even when it is refused through report_result.
    table_.report_messages = [](void *u, const char *const *ids, int count, const char *reason,
                                const char *note) {
        self(u)->record("report_messages");
        Report report;
        for (int i = 0; ids && i < count; i++) report.message_ids.push_back(ids[i]);
        report.reason = reason ? reason : "";
        report.note = note ? note : "";
        self(u)->reports.push_back(report);
        return self(u)->report_result;
    };
    // The whole text is kept as a single entry; it is not split.
    table_.push_blocked_accounts = [](void *u, const char *ids) {
        self(u)->record("push_blocked_accounts");
        self(u)->pushed_blocks.push_back(ids ? ids : "");
    };
    FAKE_NOTE(set_browse_mode);
    FAKE_GET(automatch_offered, automatch_offered);
    FAKE_LIST(automatch_queue_count, automatch_queue_get, queues, RedavaLauncherCNetplayQueue);
    table_.automatch_join = [](void *u, const char *key) {
        self(u)->record(std::string("automatch_join(") + (key ? key : "") + ")");
        return self(u)->automatch_join_result;
    };
    FAKE_CALL(automatch_leave);
    FAKE_GET(automatch_state, automatch_state);
    FAKE_GET(automatch_wait_seconds, automatch_wait_seconds);
    FAKE_GET(automatch_waiting_count, automatch_waiting_count);
    // Answers 0 and writes nothing unless offer_present is set.
    table_.match_offer_get = [](void *u, RedavaLauncherCNetplayMatchOffer *out) {
        self(u)->record("match_offer_get");
        if (!out || !self(u)->offer_present) return 0;
        *out = self(u)->offer;
        return 1;
    };
    FAKE_NOTE(match_offer_answer);
    FAKE_TEXT(server_status, server_status);
    // Both arguments are recorded, but the answer is the max_players field whatever they are.
    table_.max_players = [](void *u, int lan_only, int players) {
        self(u)->record("max_players(" + std::to_string(lan_only) + "," + std::to_string(players) +
                        ")");
        return self(u)->max_players;
    };
    // Answers set_max_players_answer (default -1) and leaves max_players unchanged.
    table_.set_max_players = [](void *u, int players) {
        self(u)->record("set_max_players(" + std::to_string(players) + ")");
        return self(u)->set_max_players_answer;
    };
    FAKE_NOTE(browser_switch_1);
    FAKE_NOTE(set_can_launch);
    // The argument is only recorded; the answer is always the relay_variant field.
    table_.relay_variant = [](void *u, int zero) {
        self(u)->record("relay_variant(" + std::to_string(zero) + ")");
        return self(u)->relay_variant;
    };
    FAKE_NOTE(browser_switch_2);
}

// A call counts when it equals `slot` or starts with `slot(`; rfind from position 0 is a prefix
// test. Under "set_rollback", both "set_rollback(2)" and "set_rollback" count. Under "lobby",
// "lobby_count" does not, because "(" must follow the name.
int FakeNetplayTable::count(const std::string &slot) const {
    int n = 0;
    for (const std::string &call : calls)
        if (call == slot || call.rfind(slot + "(", 0) == 0) n++;
    return n;
}

namespace {

void install_lobby_dialog_slots(RedavaLauncherCNetplayCallbacks &table) {
    table.connection_type_count = [](void *u) {
        self(u)->record("connection_type_count");
        return (int)self(u)->connection_types.size();
    };
    // An index out of range answers null and leaves *type alone. An index in range writes the id
    // even when the name is empty and the answer is null.
    table.connection_type_get = [](void *u, int i, int *type) -> const char * {
        self(u)->record("connection_type_get(" + std::to_string(i) + ")");
        const auto &types = self(u)->connection_types;
        if (i < 0 || i >= (int)types.size()) return nullptr;
        if (type) *type = types[(size_t)i].id;
        return types[(size_t)i].name.empty() ? nullptr : types[(size_t)i].name.c_str();
    };
    table.connection_type_current = [](void *u) {
        self(u)->record("connection_type_current");
        return self(u)->connection_type;
    };
    table.set_connection_type = [](void *u, int type) {
        self(u)->record("set_connection_type(" + std::to_string(type) + ")");
        self(u)->connection_type = type;
    };
    table.relay_info = [](void *u, char *out, int size) {
        self(u)->record("relay_info");
        return copy_text(self(u)->relay_info, out, size);
    };
    table.mod_transfer_error = [](void *u, char *out, int size) {
        self(u)->record("mod_transfer_error");
        return copy_text(self(u)->mod_transfer_error, out, size);
    };
    // Not recorded in `calls`, so count() never sees these reads. Indexes outside the list answer
    // -1.
    table.mod_download_state = [](void *u, int i) {
        const auto &states = self(u)->mod_download_states;
        return i >= 0 && i < (int)states.size() ? states[(size_t)i] : -1;
    };
    table.download_mod = [](void *u, int i) {
        self(u)->record("download_mod(" + std::to_string(i) + ")");
        return self(u)->download_mod_result;
    };
    table.download_all_mods = [](void *u) {
        self(u)->record("download_all_mods");
        return self(u)->download_all_mods_result;
    };
}

// Keeps both arguments of the last set_memory_card_source call for the test to check.
void install_memcard_slots(RedavaLauncherCNetplayCallbacks &table) {
    table.set_memory_card_source = [](void *u, int slot_choice, int flag) {
        self(u)->record("set_memory_card_source(" + std::to_string(slot_choice) + "," +
                        std::to_string(flag) + ")");
        self(u)->memcard_slot_choice = slot_choice;
        self(u)->memcard_flag = flag;
    };
    table.guest_memory_cards_allowed = [](void *u) {
        self(u)->record("guest_memory_cards_allowed");
        return self(u)->guest_memory_cards_allowed;
    };
    // The setter writes the same field its getter answers, so a change shows on the next read.
    table.set_guest_memory_cards_allowed = [](void *u, int allowed) {
        self(u)->record("set_guest_memory_cards_allowed(" + std::to_string(allowed) + ")");
        self(u)->guest_memory_cards_allowed = allowed;
    };
}

} // namespace
