// The two records that carry everything between the desktop host and the
// launcher: RedavaLauncherCConfig (what the host offers: identity, texts,
// lists, one capability word per optional feature, hooks) and
// RedavaLauncherCSettings (the game's settings as one fixed record without
// pointers, filled by the host before a launcher run and read back after).
//
// Both are declared here whole, in their final field order, so that the
// launcher's own modules add behaviour without changing either layout; so is
// the netplay client's operations table, whose slots are pinned below.
// Texts are NUL-terminated and owned by the host for the whole run; a zero
// word means "not offered"; a null hook means the feature is absent.
#pragma once

#include "mods/mod_provider.h"

#include <stddef.h>
#include <stdint.h>
#include <type_traits>

// Declared ahead so the netplay table below can take settings pointers (create_lobby, start_match)
// before the record is defined further down.
struct RedavaLauncherCSettings;

// Records the netplay client fills for the launcher's netplay pages. The
// caller zeroes a record before each call; texts are NUL-terminated and cut
// to their field, but a client's text is outside input: the pages terminate
// every text field at its last byte before reading it.

// One lobby of the browser.
struct RedavaLauncherCNetplayLobby {
    // 40 bytes hold at most 39 characters before the terminator; `name` starts right after it, at
    // offset 40.
    char id[40]; // "lan:" + host address, ":" and port for LAN / Direct IP lobbies
    char name[160];
    int32_t players;
    int32_t seats;
    int32_t password_required;
    int32_t latency_ms; // negative: unknown
    int32_t kind;       // 1: linked consoles
    // Four bytes: two letters, a terminator and one spare byte, which keeps `spectators_allowed`
    // at offset 224.
    char country[4];    // two letters
    int32_t spectators_allowed;
    int32_t spectator_places;
    int32_t spectators_present;
    int32_t latency_estimated;
};

// One member of the room, a player or a spectator.
struct RedavaLauncherCNetplayMember {
    int32_t index; // seat (0-based) for players, spectator_base and up for spectators
    char name[64]; // empty: no member
    char account_id[40];
    int32_t ready; // has selected its copy of the game
    int32_t is_host;
    int32_t ping_ms; // negative: unknown
    int32_t is_local;
    int32_t bios_info_present;
    int32_t has_bios_dump;
    int32_t uses_open_bios;
    int32_t spectator;
    int32_t memcard_possible;
    int32_t has_memcard;
    int32_t offers_memcard;
    char country[4];
    int32_t mod_check;         // the room's mod check applies to this member
    int32_t missing_mods;      // mods this member lacks
    int32_t needed_file_count; // files this member's mods still need
    // Starts at offset 168 and ends the record at 424; it is the last field, so nothing follows
    // its 256 bytes.
    char needed_files[256];    // "package/feature" pieces separated by ";"
};

// The hand-off of a negotiated match: the launcher tests that its first
// 32-bit word is nonzero and copies it whole into the settings'
// `netplay_launch`; the rest belongs to the client and the host.
struct RedavaLauncherCNetplayLaunch {
    // Same size as kRedavaLauncherNetplayLaunchBytes and the settings' `netplay_launch`, so the
    // whole record copies into that field with nothing cut off.
    unsigned char bytes[248];
};

// One advertised-address choice; an empty address is skipped.
struct RedavaLauncherCNetplayHostAddress {
    // Both texts are 64 bytes, so `label` begins at offset 64 and the record is 128 bytes.
    char address[64];
    char label[64];
};

// One mod the room runs.
struct RedavaLauncherCNetplayLobbyMod {
    // Package, version and title take 96 + 32 + 64 bytes, putting `installed` at 192; the 96-byte
    // reason that starts at 196 puts `built_in` at 292.
    char package_id[96];
    char version[32];
    char title[64];
    int32_t installed;
    char unusable_reason[96]; // empty when fine
    int32_t built_in;
    int32_t reserved;
    // Starts at 300; 300 + 192 puts `feature_ids` at 492, and 492 + 192 ends the record at 684.
    char host_features[192]; // one line per feature
    char feature_ids[192];   // separated by ","
};

// One line of a chat.
struct RedavaLauncherCNetplayChatLine {
    // Sender, message id and account take 64 + 40 + 40 bytes, so `text` starts at 144 and its 256
    // bytes end at 400, where the three words begin.
    char sender[64];
    char message_id[40];
    char sender_account[40];
    char text[256];
    int32_t from_local;
    int32_t system_notice;
    // The last field, at offset 408, making the record 412 bytes.
    uint32_t serial;
};

// One player on the lobby server.
struct RedavaLauncherCNetplayOnlinePlayer {
    char name[64];
    char account_id[40];
    char country[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_local;
};

// One automatch queue.
struct RedavaLauncherCNetplayQueue {
    // Key, display name, description and release take 48 + 64 + 128 + 48 bytes, putting `reserved`
    // at 288 and the record at 292 bytes.
    char key[48];
    char display_name[64]; // the key is shown when empty
    char description[128];
    char release[48];
    int32_t reserved;
};

// A match the automatch found.
struct RedavaLauncherCNetplayMatchOffer {
    // Opponent and handle take 64 bytes each, so `country` sits at 128 and `queue_name` at 132;
    // the two words follow at 196 and 200.
    char opponent[64];
    char handle[64];
    char country[4];
    char queue_name[64];
    int32_t latency_ms; // negative: unknown
    int32_t seconds_left;
};

// Each use checks one field's byte offset at compile time, so moving, resizing or reordering a
// field of these client-filled records stops the build with a message naming the record and field.
#define REDAVA_NETPLAY_RECORD(type, field, offset)                                                 \
    static_assert(offsetof(type, field) == (offset), #type "." #field " moved")
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, name, 40);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, players, 200);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, seats, 204);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, password_required, 208);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, latency_ms, 212);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, kind, 216);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, country, 220);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, spectators_allowed, 224);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, spectator_places, 228);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, spectators_present, 232);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobby, latency_estimated, 236);
// The last field at 236 plus its 4 bytes gives 240, with no tail padding.
static_assert(sizeof(RedavaLauncherCNetplayLobby) == 240, "lobby record size");
// The member's 4-byte `index` comes first, so `name` is at 4, `account_id` at 4 + 64 = 68 and
// `ready` at 68 + 40 = 108.
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, name, 4);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, account_id, 68);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, ready, 108);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, is_host, 112);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, ping_ms, 116);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, is_local, 120);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, bios_info_present, 124);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, has_bios_dump, 128);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, uses_open_bios, 132);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, spectator, 136);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, memcard_possible, 140);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, has_memcard, 144);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, offers_memcard, 148);
// Eleven 4-byte words from offset 108 end at 152, where the 4-byte country sits; `mod_check`
// follows at 156.
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, country, 152);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, mod_check, 156);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, missing_mods, 160);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, needed_file_count, 164);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMember, needed_files, 168);
// `needed_files` at 168 plus its 256 bytes gives 424.
static_assert(sizeof(RedavaLauncherCNetplayMember) == 424, "member record size");
static_assert(sizeof(RedavaLauncherCNetplayLaunch) == 248, "launch record size");
// A 64-byte address before the label puts it at 64.
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayHostAddress, label, 64);
static_assert(sizeof(RedavaLauncherCNetplayHostAddress) == 128, "host address record size");
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobbyMod, version, 96);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobbyMod, title, 128);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobbyMod, installed, 192);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobbyMod, unusable_reason, 196);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobbyMod, built_in, 292);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobbyMod, reserved, 296);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobbyMod, host_features, 300);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayLobbyMod, feature_ids, 492);
// Seven fields fill 684 bytes exactly; any added field must go into this arithmetic and the
// offsets above.
static_assert(sizeof(RedavaLauncherCNetplayLobbyMod) == 684, "lobby mod record size");
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayChatLine, message_id, 64);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayChatLine, sender_account, 104);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayChatLine, text, 144);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayChatLine, from_local, 400);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayChatLine, system_notice, 404);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayChatLine, serial, 408);
// The serial at 408 plus 4 bytes gives 412.
static_assert(sizeof(RedavaLauncherCNetplayChatLine) == 412, "chat line record size");
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayOnlinePlayer, account_id, 64);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayOnlinePlayer, country, 104);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayOnlinePlayer, lobby_name, 108);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayOnlinePlayer, in_lobby, 172);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayOnlinePlayer, hosting, 176);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayOnlinePlayer, is_local, 180);
// Name 64, account 40 and country 4 put `lobby_name` at 108; its 64 bytes end at 172, and three
// words run to 184.
static_assert(sizeof(RedavaLauncherCNetplayOnlinePlayer) == 184, "online player record size");
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayQueue, display_name, 48);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayQueue, description, 112);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayQueue, release, 240);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayQueue, reserved, 288);
// Release at 240 plus 48 bytes puts `reserved` at 288, and the record ends at 292.
static_assert(sizeof(RedavaLauncherCNetplayQueue) == 292, "queue record size");
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMatchOffer, handle, 64);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMatchOffer, country, 128);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMatchOffer, queue_name, 132);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMatchOffer, latency_ms, 196);
REDAVA_NETPLAY_RECORD(RedavaLauncherCNetplayMatchOffer, seconds_left, 200);
// `seconds_left` at 200 plus 4 bytes gives 204.
static_assert(sizeof(RedavaLauncherCNetplayMatchOffer) == 204, "match offer record size");
#undef REDAVA_NETPLAY_RECORD

// The operations table an outside netplay client hands to the launcher: 125
// pointer-sized words, `user_data` at word 0 and one function per further
// word. Every function receives `user_data` first; a null word is an
// operation the client does not offer, and every caller tests it first.
// Integers are 32-bit, flags nonzero for yes, texts NUL-terminated UTF-8;
// returned texts are borrowed (null reads as empty). A get-slot returns
// nonzero when it filled its zeroed record. The words the launcher never
// calls are kept as reserved words so that every slot stays at its place.
struct RedavaLauncherCNetplayCallbacks {
    // Passed back as the first argument of every function in the table; the launcher does not read
    // it otherwise here.
    void *user_data; // word 0
    // Lobby server and lobby list.
    const char *(*get_lobby_url)(void *user);                                  // word 1
    void (*set_lobby_url)(void *user, const char *url);                        // word 2
    void (*connect)(void *user);                                               // word 3
    int (*is_connected)(void *user);                                           // word 4
    void (*poll)(void *user);                                                  // word 5
    void (*set_player_name)(void *user, const char *name);                     // word 6
    const char *(*get_player_name)(void *user);                                // word 7
    void (*refresh_lobbies)(void *user);                                       // word 8
    int (*lobby_count)(void *user);                                            // word 9
    // `out` is one zeroed 240-byte lobby record, the size asserted above.
    int (*lobby_get)(void *user, int index, RedavaLauncherCNetplayLobby *out); // word 10
    int (*local_ip)(void *user, char *out, int size);                          // word 11
    int (*public_ip)(void *user, char *out, int size);                         // word 12
    // 0 created; -4 the port is in use or none is free; else failure.
    int (*create_lobby)(void *user, const char *name, const char *address, const char *password,
                        const RedavaLauncherCSettings *settings, int lan_only,
                        int max_players); // word 13
    // 0 joined; -2 wrong password; -3 no lobby at that address; else failure.
    int (*join_lobby)(void *user, const char *lobby_id, const char *password,
                      const char *bind_address); // word 14
    // The room.
    void (*leave_lobby)(void *user);                                             // word 15
    int (*in_lobby)(void *user);                                                 // word 16
    int (*is_host)(void *user);                                                  // word 17
    int (*member_count)(void *user);                                             // word 18
    int (*member_get)(void *user, int index, RedavaLauncherCNetplayMember *out); // word 19
    int (*move_member)(void *user, int member_index, int target_index);          // word 20
    // Two unused words keep `move_member` at word 20 and `set_mods_ready` at word 23; removing
    // them would shift every later slot and fail the asserts below.
    void *reserved_21_22[2];                                                     // words 21..22
    void (*set_mods_ready)(void *user, int ready);                               // word 23
    int (*start_match)(void *user, const RedavaLauncherCSettings *settings);     // word 24
    int (*launch_pending)(void *user);                                           // word 25
    void (*launch_taken)(void *user);                                            // word 26
    int (*launch_fetch)(void *user, RedavaLauncherCNetplayLaunch *out);          // word 27
    int (*host_address_get)(void *user, int index,
                            RedavaLauncherCNetplayHostAddress *out); // word 28
    void (*kick_member)(void *user, int member_index);               // word 29
    const char *(*last_error)(void *user);                           // word 30
    void (*clear_error)(void *user);                                 // word 31
    // Match settings.
    int (*get_input_delay)(void *user);                   // word 32
    void (*set_input_delay)(void *user, int frames);      // word 33
    // Words 34 and 35 keep `room_max_players` at word 36.
    void *reserved_34_35[2];                              // words 34..35
    int (*room_max_players)(void *user);                  // word 36
    // Words 37 and 38 keep `get_rollback` at word 39.
    void *reserved_37_38[2];                              // words 37..38
    int (*get_rollback)(void *user);                      // word 39
    void (*set_rollback)(void *user, int on);             // word 40
    int (*get_input_prediction)(void *user);              // word 41
    void (*set_input_prediction)(void *user, int frames); // word 42
    int (*get_multitap_analog)(void *user);               // word 43
    void (*set_multitap_analog)(void *user, int on);      // word 44
    int (*is_connecting)(void *user);                     // word 45
    // Four words, 46..49, lie between `is_connecting` at 45 and `cancel_mod_download` at 50.
    void *reserved_46_49[4];                              // words 46..49
    // Lobby mods.
    void (*cancel_mod_download)(void *user);                                          // word 50
    int (*mod_download_progress)(void *user);                                         // word 51
    int (*mod_transfer_error)(void *user, char *out, int size);                       // word 52
    int (*link_lobbies_offered)(void *user);                                          // word 53
    int (*get_lobby_kind)(void *user);                                                // word 54
    void (*set_lobby_kind)(void *user, int kind);                                     // word 55
    void (*lobby_mods_changed)(void *user);                                           // word 56
    int (*lobby_mod_count)(void *user);                                               // word 57
    int (*lobby_mod_get)(void *user, int index, RedavaLauncherCNetplayLobbyMod *out); // word 58
    int (*missing_mod_count)(void *user);                                             // word 59
    int (*download_all_mods)(void *user);                                             // word 60
    int (*can_download_mods)(void *user);                                             // word 61
    int (*download_mod)(void *user, int index);                                       // word 62
    int (*mod_download_state)(void *user, int index);                                 // word 63
    // Seats and spectators.
    int (*take_seat)(void *user, int target_index);                      // word 64
    int (*request_seat_swap)(void *user, int target_index);              // word 65
    int (*incoming_swap_get)(void *user, char *name, int *requester);    // word 66
    void (*answer_seat_swap)(void *user, int accept);                    // word 67
    int (*seat_swap_state)(void *user);                                  // word 68
    void (*clear_seat_swap_state)(void *user);                           // word 69
    int (*get_spectators_allowed)(void *user);                           // word 70
    void (*set_spectators_allowed)(void *user, int allowed);             // word 71
    int (*spectators_enabled)(void *user);                               // word 72
    int (*spectator_count)(void *user);                                  // word 73
    // Words 74 and 75 keep `spectator_base` at word 76.
    void *reserved_74_75[2];                                             // words 74..75
    // Member records number spectators from the value this returns, after the 0-based seats.
    int (*spectator_base)(void *user, int zero);                         // word 76
    void (*set_memory_card_source)(void *user, int slot_choice, int on); // word 77
    int (*guest_memory_cards_allowed)(void *user);                       // word 78
    void (*set_guest_memory_cards_allowed)(void *user, int allowed);     // word 79
    // Chats and online players.
    int (*lobby_chat_send)(void *user, const char *text);                              // word 80
    int (*lobby_chat_count)(void *user);                                               // word 81
    int (*lobby_chat_get)(void *user, int index, RedavaLauncherCNetplayChatLine *out); // word 82
    int (*host_may_spectate)(void *user);                                              // word 83
    int (*online_player_count)(void *user);                                            // word 84
    int (*online_player_get)(void *user, int index,
                             RedavaLauncherCNetplayOnlinePlayer *out);                  // word 85
    int (*server_chat_send)(void *user, const char *text);                              // word 86
    int (*server_chat_count)(void *user);                                               // word 87
    int (*server_chat_get)(void *user, int index, RedavaLauncherCNetplayChatLine *out); // word 88
    // Names, sign-in and moderation.
    int (*name_rejected)(void *user, const char *name);          // word 89
    int (*signin_offered)(void *user);                           // word 90
    int (*signin_start)(void *user);                             // word 91
    int (*signin_state)(void *user);                             // word 92
    const char *(*account_name)(void *user);                     // word 93
    const char *(*account_handle)(void *user, const char *name); // word 94
    const char *(*signin_error)(void *user);                     // word 95
    void (*sign_out)(void *user);                                // word 96
    int (*display_name_rejected)(void *user, const char *name);  // word 97
    // Takes an array of `count` message id texts together with one reason and one note.
    int (*report_messages)(void *user, const char *const *message_ids, int count,
                           const char *reason, const char *note); // word 98
    void (*push_blocked_accounts)(void *user, const char *ids);   // word 99
    void (*set_browse_mode)(void *user, int mode);                // word 100
    // Automatch.
    int (*automatch_offered)(void *user);                                                // word 101
    int (*automatch_queue_count)(void *user);                                            // word 102
    int (*automatch_queue_get)(void *user, int index, RedavaLauncherCNetplayQueue *out); // word 103
    int (*automatch_join)(void *user, const char *queue_key);                            // word 104
    void (*automatch_leave)(void *user);                                                 // word 105
    int (*automatch_state)(void *user);                                                  // word 106
    int (*automatch_wait_seconds)(void *user);                                           // word 107
    int (*automatch_waiting_count)(void *user);                                          // word 108
    int (*match_offer_get)(void *user, RedavaLauncherCNetplayMatchOffer *out);           // word 109
    void (*match_offer_answer)(void *user, int accept);                                  // word 110
    const char *(*server_status)(void *user);                                            // word 111
    // Connection types, room sizes and the launch hand-off.
    int (*connection_type_count)(void *user);                             // word 112
    const char *(*connection_type_get)(void *user, int index, int *type); // word 113
    int (*connection_type_current)(void *user);                           // word 114
    void (*set_connection_type)(void *user, int type);                    // word 115
    int (*max_players)(void *user, int lan_only, int game_players);       // word 116
    int (*set_max_players)(void *user, int players);                      // word 117
    int (*parse_launch_record)(void *user, const char *record, char *error,
                               int error_size);         // word 118
    // A single word keeps `browser_switch_1` at word 120.
    void *reserved_119;                                 // word 119
    void (*browser_switch_1)(void *user, int on);       // word 120
    int (*relay_info)(void *user, char *out, int size); // word 121
    void (*set_can_launch)(void *user, int ready);      // word 122
    int (*relay_variant)(void *user, int zero);         // word 123
    void (*browser_switch_2)(void *user, int on);       // word 124
};

// Word n must sit at byte n × 8, which holds only where pointers are 8 bytes; with 4-byte pointers
// every slot past word 0 fails.
#define REDAVA_NETPLAY_SLOT(field, word)                                                           \
    static_assert(offsetof(RedavaLauncherCNetplayCallbacks, field) == (word)*8,                    \
                  "netplay table word " #word " moved")
REDAVA_NETPLAY_SLOT(user_data, 0);
REDAVA_NETPLAY_SLOT(get_lobby_url, 1);
REDAVA_NETPLAY_SLOT(set_lobby_url, 2);
REDAVA_NETPLAY_SLOT(connect, 3);
REDAVA_NETPLAY_SLOT(is_connected, 4);
REDAVA_NETPLAY_SLOT(poll, 5);
REDAVA_NETPLAY_SLOT(set_player_name, 6);
REDAVA_NETPLAY_SLOT(get_player_name, 7);
REDAVA_NETPLAY_SLOT(refresh_lobbies, 8);
REDAVA_NETPLAY_SLOT(lobby_count, 9);
REDAVA_NETPLAY_SLOT(lobby_get, 10);
REDAVA_NETPLAY_SLOT(local_ip, 11);
REDAVA_NETPLAY_SLOT(public_ip, 12);
REDAVA_NETPLAY_SLOT(create_lobby, 13);
REDAVA_NETPLAY_SLOT(join_lobby, 14);
REDAVA_NETPLAY_SLOT(leave_lobby, 15);
REDAVA_NETPLAY_SLOT(in_lobby, 16);
REDAVA_NETPLAY_SLOT(is_host, 17);
REDAVA_NETPLAY_SLOT(member_count, 18);
REDAVA_NETPLAY_SLOT(member_get, 19);
REDAVA_NETPLAY_SLOT(move_member, 20);
REDAVA_NETPLAY_SLOT(set_mods_ready, 23);
REDAVA_NETPLAY_SLOT(start_match, 24);
REDAVA_NETPLAY_SLOT(launch_pending, 25);
REDAVA_NETPLAY_SLOT(launch_taken, 26);
REDAVA_NETPLAY_SLOT(launch_fetch, 27);
REDAVA_NETPLAY_SLOT(host_address_get, 28);
REDAVA_NETPLAY_SLOT(kick_member, 29);
REDAVA_NETPLAY_SLOT(last_error, 30);
REDAVA_NETPLAY_SLOT(clear_error, 31);
REDAVA_NETPLAY_SLOT(get_input_delay, 32);
REDAVA_NETPLAY_SLOT(set_input_delay, 33);
REDAVA_NETPLAY_SLOT(room_max_players, 36);
REDAVA_NETPLAY_SLOT(get_rollback, 39);
REDAVA_NETPLAY_SLOT(set_rollback, 40);
REDAVA_NETPLAY_SLOT(get_input_prediction, 41);
REDAVA_NETPLAY_SLOT(set_input_prediction, 42);
REDAVA_NETPLAY_SLOT(get_multitap_analog, 43);
REDAVA_NETPLAY_SLOT(set_multitap_analog, 44);
REDAVA_NETPLAY_SLOT(is_connecting, 45);
REDAVA_NETPLAY_SLOT(cancel_mod_download, 50);
REDAVA_NETPLAY_SLOT(mod_download_progress, 51);
REDAVA_NETPLAY_SLOT(mod_transfer_error, 52);
REDAVA_NETPLAY_SLOT(link_lobbies_offered, 53);
REDAVA_NETPLAY_SLOT(get_lobby_kind, 54);
REDAVA_NETPLAY_SLOT(set_lobby_kind, 55);
REDAVA_NETPLAY_SLOT(lobby_mods_changed, 56);
REDAVA_NETPLAY_SLOT(lobby_mod_count, 57);
REDAVA_NETPLAY_SLOT(lobby_mod_get, 58);
REDAVA_NETPLAY_SLOT(missing_mod_count, 59);
REDAVA_NETPLAY_SLOT(download_all_mods, 60);
REDAVA_NETPLAY_SLOT(can_download_mods, 61);
REDAVA_NETPLAY_SLOT(download_mod, 62);
REDAVA_NETPLAY_SLOT(mod_download_state, 63);
REDAVA_NETPLAY_SLOT(take_seat, 64);
REDAVA_NETPLAY_SLOT(request_seat_swap, 65);
REDAVA_NETPLAY_SLOT(incoming_swap_get, 66);
REDAVA_NETPLAY_SLOT(answer_seat_swap, 67);
REDAVA_NETPLAY_SLOT(seat_swap_state, 68);
REDAVA_NETPLAY_SLOT(clear_seat_swap_state, 69);
REDAVA_NETPLAY_SLOT(get_spectators_allowed, 70);
REDAVA_NETPLAY_SLOT(set_spectators_allowed, 71);
REDAVA_NETPLAY_SLOT(spectators_enabled, 72);
REDAVA_NETPLAY_SLOT(spectator_count, 73);
REDAVA_NETPLAY_SLOT(spectator_base, 76);
REDAVA_NETPLAY_SLOT(set_memory_card_source, 77);
REDAVA_NETPLAY_SLOT(guest_memory_cards_allowed, 78);
REDAVA_NETPLAY_SLOT(set_guest_memory_cards_allowed, 79);
REDAVA_NETPLAY_SLOT(lobby_chat_send, 80);
REDAVA_NETPLAY_SLOT(lobby_chat_count, 81);
REDAVA_NETPLAY_SLOT(lobby_chat_get, 82);
REDAVA_NETPLAY_SLOT(host_may_spectate, 83);
REDAVA_NETPLAY_SLOT(online_player_count, 84);
REDAVA_NETPLAY_SLOT(online_player_get, 85);
REDAVA_NETPLAY_SLOT(server_chat_send, 86);
REDAVA_NETPLAY_SLOT(server_chat_count, 87);
REDAVA_NETPLAY_SLOT(server_chat_get, 88);
REDAVA_NETPLAY_SLOT(name_rejected, 89);
REDAVA_NETPLAY_SLOT(signin_offered, 90);
REDAVA_NETPLAY_SLOT(signin_start, 91);
REDAVA_NETPLAY_SLOT(signin_state, 92);
REDAVA_NETPLAY_SLOT(account_name, 93);
REDAVA_NETPLAY_SLOT(account_handle, 94);
REDAVA_NETPLAY_SLOT(signin_error, 95);
REDAVA_NETPLAY_SLOT(sign_out, 96);
REDAVA_NETPLAY_SLOT(display_name_rejected, 97);
REDAVA_NETPLAY_SLOT(report_messages, 98);
REDAVA_NETPLAY_SLOT(push_blocked_accounts, 99);
REDAVA_NETPLAY_SLOT(set_browse_mode, 100);
REDAVA_NETPLAY_SLOT(automatch_offered, 101);
REDAVA_NETPLAY_SLOT(automatch_queue_count, 102);
REDAVA_NETPLAY_SLOT(automatch_queue_get, 103);
REDAVA_NETPLAY_SLOT(automatch_join, 104);
REDAVA_NETPLAY_SLOT(automatch_leave, 105);
REDAVA_NETPLAY_SLOT(automatch_state, 106);
REDAVA_NETPLAY_SLOT(automatch_wait_seconds, 107);
REDAVA_NETPLAY_SLOT(automatch_waiting_count, 108);
REDAVA_NETPLAY_SLOT(match_offer_get, 109);
REDAVA_NETPLAY_SLOT(match_offer_answer, 110);
REDAVA_NETPLAY_SLOT(server_status, 111);
REDAVA_NETPLAY_SLOT(connection_type_count, 112);
REDAVA_NETPLAY_SLOT(connection_type_get, 113);
REDAVA_NETPLAY_SLOT(connection_type_current, 114);
REDAVA_NETPLAY_SLOT(set_connection_type, 115);
REDAVA_NETPLAY_SLOT(max_players, 116);
REDAVA_NETPLAY_SLOT(set_max_players, 117);
REDAVA_NETPLAY_SLOT(parse_launch_record, 118);
REDAVA_NETPLAY_SLOT(browser_switch_1, 120);
REDAVA_NETPLAY_SLOT(relay_info, 121);
REDAVA_NETPLAY_SLOT(set_can_launch, 122);
REDAVA_NETPLAY_SLOT(relay_variant, 123);
REDAVA_NETPLAY_SLOT(browser_switch_2, 124);
#undef REDAVA_NETPLAY_SLOT
// 125 words × 8 bytes = 1000; a field added anywhere changes this total.
static_assert(sizeof(RedavaLauncherCNetplayCallbacks) == 1000,
              "the netplay table is 125 eight-byte words");

// Progress callback handed to the long-running hooks: (job, fraction, message).
typedef void (*RedavaLauncherProgressFn)(void *job, float fraction, const char *message);
// One signature shared by the generate-progress, rebuild, PGO and FMV-timing hooks: an input path,
// an output buffer and an error buffer each with its size, and a progress function that gets `job`
// passed along.
typedef int (*RedavaLauncherJobHook)(const char *input_path, char *output, int output_size,
                                     char *error, int error_size, RedavaLauncherProgressFn progress,
                                     void *job);

// Lists travel as a pointer with a separate count field, such as expected_sha256_list with
// expected_sha256_count, language_names with language_count and aspect_labels with aspect_count;
// the pointer and its count must agree.
struct RedavaLauncherCConfig {
    const char *display_name;
    const char *region_label;
    // Read with `has_expected_crc32`, since the value alone cannot say whether it was given: 0 is
    // itself a valid CRC-32.
    uint32_t expected_crc32;
    int32_t has_expected_crc32;
    // A flat byte array of expected_sha256_count × 32 bytes; with a count of 2 the second digest
    // starts at byte 32.
    const uint8_t *expected_sha256_list; // 32 bytes each
    uint64_t expected_sha256_count;
    // Unlike the SHA-256 list, these are texts, one pointer per hash.
    const char *const *expected_sha1_list; // 40-character hex texts
    uint64_t expected_sha1_count;
    int32_t widescreen_offered;
    // Capped by the chosen profile's `max_players`, e.g. 1 for the Game Boy profiles whatever the
    // host asks.
    int32_t player_count;
    int32_t msu1_offered;
    const char *msu1_note;
    const char *msu1_patch_path;
    const char *save_path;
    // The name launcher_profile_for_config compares, whole and ignoring case; null counts as empty
    // and leaves the choice to the capability words.
    const char *system_name;
    const char *theme_family;
    const char *config_path;
    const char *binds_path;
    // This word, window_size_offered, renderer_offered and bios_used each make an unknown system
    // name resolve to the PlayStation profile.
    int32_t pad_modes_offered;
    int32_t pad_mode_switch_offered;
    int32_t default_pad_mode;
    int32_t tpak_offered;
    int32_t aspect_flags;
    int32_t window_size_offered;
    int32_t renderer_offered;
    int32_t supersampling_offered;
    int32_t antialiasing_offered;
    int32_t texture_filter_offered;
    int32_t screen_kind_offered;
    int32_t frame_interp_offered;
    int32_t spu_hq_offered;
    int32_t skip_fmv_offered;
    int32_t bios_used;
    const char *media_noun;
    const char *const *language_names;
    int32_t language_count;
    int (*disc_identify_hook)(const char *disc_path, void *result);
    int (*memcard_inspect_hook)(const char *path, void *result);
    const char *boxart_path;
    const char *const *aspect_labels;
    int32_t aspect_count;
    int32_t aspect_experimental;
    const char *const *audio_devices;
    int32_t audio_device_count;
    const char *const *renderer_labels;
    int32_t renderer_label_count;
    const char *const *renderer_ids;
    const char *renderer_note;
    int32_t tpak_port_count;
    int (*tpak_inspect_hook)(const char *rom_path, const char *save_path, void *result);
    int32_t bindings_editor_hidden;
    int32_t mouse_offered;
    int32_t integer_scale_offered;
    int32_t hdpack_offered;
    const char *password_text_path;
    const char *password_label_default;
    const char *password_record_path;
    const char *password_label;
    int32_t password_file_min_size;
    int32_t password_record_offset;
    int32_t light_gun_offered;
    int32_t solar_offered;
    int32_t adaptive_view_offered;
    int32_t netplay_enabled;
    const RedavaLauncherCNetplayCallbacks *netplay_callbacks;
    int32_t start_on_netplay;
    const char *netplay_join_address;
    int32_t setup_wizard_on_start;
    int (*bios_check_hook)(const char *bios_path, void *result);
    // The same output and error buffers as RedavaLauncherJobHook, but with no progress function or
    // job pointer.
    int (*generate_hook)(const char *input_path, char *output, int output_size, char *error,
                         int error_size);
    const char *generate_button_label;
    const char *generate_help;
    const char *rom_cache_name;
    void (*persist_media_hook)(void *user_data, const char *rom_path, const char *bios_path);
    void *host_user_data;
    const RedavaLauncherCModProvider *mod_provider;
    int32_t gyro_offered;
    int32_t scaling_filter_offered;
    int32_t affine_filter_offered;
    const char *const *display_layouts;
    int32_t display_layout_count;
    int32_t setup_generate_offered;
    const char *setup_step_label;
    const char *generate_status_text;
    const char *sources_ready_text;
    RedavaLauncherJobHook generate_progress_hook;
    RedavaLauncherJobHook rebuild_hook;
    int32_t auto_rebuild_after_generate;
    int32_t relaunch_after_build;
    const char *rebuild_start_text;
    const char *rebuild_done_text;
    RedavaLauncherJobHook pgo_hook;
    const char *pgo_status_text;
    const char *pgo_done_text;
    RedavaLauncherJobHook fmv_timing_hook;
    const char *fmv_timing_status_text;
    const char *fmv_timing_done_text;
    int32_t setup_required;
    int32_t toolchain_step_offered;
    int (*toolchain_ready_hook)(void);
    // Takes a progress function and `job` like the job hooks, but a mode and a zip path in place
    // of an input path and an output buffer.
    int (*toolchain_ensure_hook)(int mode, const char *zip_path, char *error, int error_size,
                                 RedavaLauncherProgressFn progress, void *job);
    int32_t perspective_texturing_offered;
    int32_t rewind_offered;
    int32_t vsync_offered;
    int32_t pipeline_wired;
    int (*toolchain_update_hook)(char *local_version, int local_size, char *latest_tag,
                                 int latest_size);
    const char *(*toolchain_note_hook)(void);
    const char *aspect_title;
    const char *aspect_help;
    const struct RedavaLauncherCSettings *default_settings;
    int32_t assist_tools_offered;
    const char *assist_description;
    const char *credits_text;
    int32_t host_bindings;
    const char *const *assist_labels;
    int32_t assist_count;
    int32_t identity_offered;
    const char *identity_note;
    int32_t shader_offered;
    int32_t fmv_filter_offered;
    // Eight matches kRedavaLauncherAssistShortcuts, the length of the settings' assist_key_binds
    // and assist_pad_binds.
    const int32_t *assist_default_key_binds; // 8 each
    const int32_t *assist_default_pad_binds;
    int32_t assist_speed_min;
    int32_t assist_speed_max;
    int32_t rom_patch_offered;
    const char *rom_patch_note;
    const char *patched_rom_cache_dir;
    const char *expected_patched_sha1;
    const void *disc_table;
    int32_t disc_table_count;
    const char *icon_path;
    void (*persist_discs_hook)(void *user_data, const char *const *disc_paths, int count,
                               const char *bios_path);
    int32_t virtual_stylus_offered;
    int (*sbi_hook)(const char *disc_path, const char *subchannel_path, char *output,
                    int output_size, char *error, int error_size);
    int32_t frame_blend_offered;
    int32_t run_ahead_offered;
    int32_t builtin_aspect_offered;
    int32_t in_game;
    int32_t in_game_launcher;
    int32_t scanlines_offered;
    const char *const *netplay_views;
    int32_t netplay_view_count;
    const char *const *rom_picker_patterns;
    int32_t rom_picker_pattern_count;
    const char *rom_picker_label;
    const char *required_bios_label;
    const char *const *bios_picker_patterns;
    int32_t bios_picker_pattern_count;
    const char *bios_picker_label;
    int (*bios_check_game_hook)(void *user_data, const char *bios_path, const char *rom_path,
                                void *result);
    void *bios_check_game_user;
    int32_t media_persist_by_host;
    // Labels and values are parallel arrays of internal_resolution_count entries; the profile
    // choice counts them only with a positive count and non-null labels.
    const char *const *internal_resolution_labels;
    const int32_t *internal_resolution_values;
    int32_t internal_resolution_count;
    const char *internal_resolution_note;
    int32_t dynamic_resolution_offered;
    int32_t render_pipeline_offered;
    void (*netplay_activate_hook)(int active);
    int (*bios_prepare_hook)(const char *bios_path, char *error, int error_size,
                             RedavaLauncherProgressFn progress, void *job);
    const char *bios_prepare_title;
    const char *bios_prepare_note;
    const char *bios_prepare_button;
    const char *bios_prepare_status_text;
    const char *bios_ready_text;
    int32_t assist_chord_shortcut;
    int32_t quality_preset_bits;
    int32_t detected_preset;
    const char *quality_hardware_text;
    // Receives a writable settings record together with the preset number; quality_detect_hook
    // below takes no arguments and answers an int.
    void (*quality_apply_hook)(int preset, struct RedavaLauncherCSettings *settings);
    int (*quality_detect_hook)(void);
    // With `pipeline_wired`: a host text that becomes the first `error_text`
    // when the setup wizard opens at start (the last rebuild failed).
    const char *setup_error_text;
};

// These sizes fix the array lengths of the settings record, so changing one changes its layout and
// size.
enum {
    // Eight players, the same cap as launcher_input_poll's gamepads and the PlayStation profile's
    // `max_players`.
    kRedavaLauncherPlayers = 8,
    // 24, the PlayStation profile's button count and the largest of any profile.
    kRedavaLauncherPadButtons = 24,
    kRedavaLauncherPathChars = 512,
    kRedavaLauncherAssistShortcuts = 8,
    // Equals sizeof(RedavaLauncherCNetplayLaunch), asserted above as 248.
    kRedavaLauncherNetplayLaunchBytes = 248,
};

// Made only of integers, floats and fixed arrays with no pointers, which keeps it trivially
// copyable as the assert after it requires.
struct RedavaLauncherCSettings {
    int32_t output_method;
    int32_t window_scale;
    int32_t fullscreen;
    int32_t ignore_aspect_ratio;
    int32_t linear_filtering;
    int32_t widescreen_fixed;
    int32_t enable_audio;
    int32_t audio_freq;
    int32_t volume;
    int32_t player_source[kRedavaLauncherPlayers]; // 0 none, 1 keyboard, 2 gamepad
    int32_t deadzone[kRedavaLauncherPlayers];      // percent
    int32_t skip_launcher;
    int32_t msu1_enabled;
    // Path fields are fixed 512-byte arrays, so a path holds at most 511 characters with its
    // terminator.
    char msu1_dir[kRedavaLauncherPathChars];
    int32_t pad_mode[kRedavaLauncherPlayers];
    int32_t display_aspect;
    int32_t window_width;
    int32_t renderer_index;
    int32_t supersampling;
    int32_t aa_samples;
    int32_t texture_filter;
    int32_t screen_kind;
    int32_t frame_interp;
    int32_t interp_fps;
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t turbo_loads;
    int32_t language_index;
    char bios_path[kRedavaLauncherPathChars];
    // Two paths beside two inserted words, matching the PlayStation profile's two memory-card
    // slots.
    char memcard_paths[2][kRedavaLauncherPathChars];
    int32_t memcard_inserted[2];
    char audio_device[128];
    // Four ROM paths, four save paths and four state words, one of each per index 0..3.
    char tpak_rom_paths[4][kRedavaLauncherPathChars];
    char tpak_save_paths[4][kRedavaLauncherPathChars];
    int32_t tpak_state[4];
    int32_t mouse_source;
    float mouse_sensitivity;
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_binds[3];
    int32_t integer_scale;
    int32_t hdpack_enabled;
    char hdpack_dir[kRedavaLauncherPathChars];
    int32_t widescreen_cells;
    int32_t adaptive_view;
    char netplay_name[64];
    // The same byte count as the launch record, so the whole hand-off fits without a length check.
    uint8_t netplay_launch[kRedavaLauncherNetplayLaunchBytes];
    // 40 bytes per player, the same as LauncherGamepadInfo's `guid`, so a pad's GUID text fits
    // whole.
    char pad_guid[kRedavaLauncherPlayers][40];
    float gyro_sensitivity;
    int32_t sharp_fractional;
    int32_t affine_filter;
    // 16 bytes hold 15 characters and the terminator; `solar_country` holds 7.
    char solar_zip[16];
    char solar_country[8];
    int32_t solar_source;
    int32_t solar_manual_step;
    int32_t solar_full_sun;
    int32_t display_layout;
    int32_t geometry_correction;
    int32_t perspective_texturing;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_enabled;
    // Indexed [player][button], 8 × 24 words each, so each array is 768 bytes.
    int32_t key_binds[kRedavaLauncherPlayers][kRedavaLauncherPadButtons];
    int32_t pad_binds[kRedavaLauncherPlayers][kRedavaLauncherPadButtons];
    int32_t assist_fast_forward_speed;
    int32_t assist_key_binds[kRedavaLauncherAssistShortcuts];
    int32_t assist_pad_binds[kRedavaLauncherAssistShortcuts];
    int32_t rewind_depth;
    int32_t rewind_interval;
    char identity_text[64];
    char shader_path[kRedavaLauncherPathChars];
    int32_t fmv_filter;
    int32_t vsync; // 1 on, 2 off, 3 adaptive
    int32_t rom_patch_enabled;
    char rom_patch_path[kRedavaLauncherPathChars];
    char rom_patch_source[kRedavaLauncherPathChars];
    // 41 bytes hold 40 characters and the terminator; `rom_patch_crc32` holds 8 and its
    // terminator.
    char rom_patch_sha1[41];
    char rom_patch_crc32[9];
    int32_t rewind_enabled;
    int32_t disc_number;
    int32_t virtual_stylus;
    int32_t frame_blend;
    int32_t run_ahead;
    char renderer_id[64];
    int32_t pad_instance[kRedavaLauncherPlayers];
    int32_t scanlines;
    int32_t scanline_strength;
    int32_t netplay_mode_choice;
    int32_t internal_resolution;
    int32_t light_gun_mouse_override;
    int32_t light_gun_crosshair_override;
    // The five video words the quality presets track; the third is
    // render_pipeline.
    int32_t dynamic_resolution;
    int32_t dynamic_resolution_floor;
    int32_t render_pipeline;
    int32_t present_thread;
    int32_t frame_generation;
    int32_t quality_preset;
    int32_t quality_preset_before_custom;
};

// The launcher copies, compares and hands back the settings with byte copies.
static_assert(std::is_trivially_copyable_v<RedavaLauncherCSettings>,
              "the settings record is copied byte for byte");
