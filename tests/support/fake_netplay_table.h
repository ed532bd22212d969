// A scripted netplay client for the launcher's netplay page tests: a
// RedavaLauncherCNetplayCallbacks table whose slots answer from the plain
// fields and lists below (the test fills them) and record every call in
// `calls` ("slot" or "slot(arguments)"). Any slot can be cleared through
// slots() to play a client that does not offer it. Nothing touches a
// network.
#pragma once

#include "launcher/launcher_records.h"

#include <string>
#include <vector>

class FakeNetplayTable {
  public:
    FakeNetplayTable();
    FakeNetplayTable(const FakeNetplayTable &) = delete;
    FakeNetplayTable &operator=(const FakeNetplayTable &) = delete;

    const RedavaLauncherCNetplayCallbacks *table() const { return &table_; }
    RedavaLauncherCNetplayCallbacks &slots() { return table_; }
    // Calls recorded under `slot` (with or without arguments).
    int count(const std::string &slot) const;
    void record(const std::string &call) { calls.push_back(call); }

    // Lists the get-slots copy from (an index outside a list fills nothing).
    std::vector<RedavaLauncherCNetplayLobby> lobbies;
    std::vector<RedavaLauncherCNetplayMember> members;
    std::vector<RedavaLauncherCNetplayHostAddress> host_addresses;
    std::vector<RedavaLauncherCNetplayLobbyMod> lobby_mods;
    std::vector<RedavaLauncherCNetplayChatLine> lobby_chat;
    std::vector<RedavaLauncherCNetplayChatLine> server_chat;
    std::vector<RedavaLauncherCNetplayOnlinePlayer> online_players;
    std::vector<RedavaLauncherCNetplayQueue> queues;
    RedavaLauncherCNetplayLaunch launch = {};
    RedavaLauncherCNetplayMatchOffer offer = {};
    bool offer_present = false;

    // The lobby room's settings and mods dialogs: the connection types
    // (`connection_type_get` answers null for an empty name) and the current
    // one, the relay text, the per-mod download states (by lobby mod index;
    // past the end: -1, idle), the download answers and the transfer error.
    struct ConnectionType {
        std::string name;
        int id;
    };
    std::vector<ConnectionType> connection_types;
    int connection_type = 0;
    std::string relay_info, mod_transfer_error;
    std::vector<int> mod_download_states;
    int download_mod_result = 0, download_all_mods_result = 0;

    // PlayStation rooms: the host's permission for guest memory cards
    // (`guest_memory_cards_allowed`, stored by its setter) and the last
    // memory-card source told to the client (slot choice and flag).
    int guest_memory_cards_allowed = 1;
    int memcard_slot_choice = 0, memcard_flag = 0;

    // Answers of the plain slots.
    std::string lobby_url, player_name, last_error, server_status, account_name, signin_error,
        local_ip, public_ip;
    int connected = 0, connecting = 0, in_lobby = 0, is_host = 0, launch_pending = 0;
    int input_delay = 6, input_prediction = 10, rollback = 0, multitap_analog = 0;
    int room_max_players = 0, max_players = 0, set_max_players_answer = -1;
    int spectators_enabled = 0, spectator_count = 0, spectator_base = 0, spectators_allowed = 0;
    int host_may_spectate = 0, lobby_kind = 0, link_lobbies_offered = 0, relay_variant = 0;
    int signin_offered = 0, signin_state = 0, automatch_offered = 0, automatch_state = 0;
    int automatch_wait_seconds = 0, automatch_waiting_count = 0, missing_mod_count = 0;
    int can_download_mods = 0, mod_download_progress = -1, seat_swap_state = 0;
    int name_rejected = 0, display_name_rejected = 0;

    // Results of the action slots.
    int create_lobby_result = 0, join_lobby_result = 0, move_member_result = 0;
    int start_match_result = 0, take_seat_result = 0, request_seat_swap_result = 0;
    int signin_start_result = 0;
    int chat_send_result = 0, report_result = 0, automatch_join_result = 0;

    // What was sent.
    std::vector<std::string> sent_lobby_chat, sent_server_chat, pushed_blocks;
    struct Report {
        std::vector<std::string> message_ids;
        std::string reason, note;
    };
    std::vector<Report> reports;
    std::vector<std::string> calls;

  private:
    RedavaLauncherCNetplayCallbacks table_;
};
