// The services every netplay page builds on: one consistent copy of the
// current room per frame (np_lobby_snapshot), the client's error codes turned
// into the status line and dialog errors (np_ingest_last_error), the name
// shown for this machine (np_effective_name) and the client's blocked list
// kept in step with the moderation list (np_push_blocks).
//
// Records filled by the netplay client are outside input: np_terminate_texts
// ends every text field of one at its last byte, and the pages call it on
// each filled record before reading it. Member indexes are taken only inside
// the seat and spectator ranges.
#pragma once

#include "launcher/launcher_model.h"

enum {
    kLobbySeatRows = 8,
    kLobbySpectatorRows = 4,
    kBlockedListBytes = 10496,
};

// The room as the pages draw it this frame; built on the stack, never kept.
struct LobbySnapshot {
    RedavaLauncherCNetplayMember seats[kLobbySeatRows];
    int seat_present[kLobbySeatRows]; // the seat's name is not empty
    RedavaLauncherCNetplayMember spectators[kLobbySpectatorRows];
    int spectator_present[kLobbySpectatorRows];
    int seat_count;      // 2..8
    int spectator_count; // 0..4
    int spectator_base;  // member index of the first spectator place
    int seated;          // occupied seats among the first seat_count
    int not_ready_count;
    char not_ready_names[160];
    int needs_files_count;
    char needs_files_text[256];
    int local_missing_count;
    char local_missing_text[160];
    int local_not_ready; // this machine's copy of the game is not ready
    int host_here;       // this machine hosts the room
    int link_room;       // a linked-consoles room
};

// One table's view over snapshot rows.
struct LobbySeatView {
    const RedavaLauncherCNetplayMember *rows;
    const int *present;
    int count;
    int first_index; // member index of row 0
    int spectator_table;
    const char *label_prefix; // "P" for players, "S" for spectators
};

void np_terminate_texts(RedavaLauncherCNetplayLobby *record);
void np_terminate_texts(RedavaLauncherCNetplayMember *record);
void np_terminate_texts(RedavaLauncherCNetplayHostAddress *record);
void np_terminate_texts(RedavaLauncherCNetplayLobbyMod *record);
void np_terminate_texts(RedavaLauncherCNetplayChatLine *record);
void np_terminate_texts(RedavaLauncherCNetplayOnlinePlayer *record);
void np_terminate_texts(RedavaLauncherCNetplayQueue *record);
void np_terminate_texts(RedavaLauncherCNetplayMatchOffer *record);

// Fills `snapshot` from the table (every slot optional; a null table gives an
// empty two-seat room). Stores a room size above 1 in the model.
void np_lobby_snapshot(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table,
                       LobbySnapshot *snapshot);

// Turns the client's last error code into `netplay_status` or a dialog's
// error, then calls `clear_error`. Nothing for an empty code.
void np_ingest_last_error(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table);

// The signed-in account's name, else the settings' player name.
const char *np_effective_name(const LauncherModel *model);

// Pushes the blocked ids (";"-joined) to the client once per connection and
// again whenever the list changes.
void np_push_blocks(const LauncherModel *model);
