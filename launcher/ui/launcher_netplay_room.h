// The lobby room's match start: the automatic input delay and prediction
// PLAY derives from the peers' latency, PLAY's requests to the netplay
// client, the hand-over of a negotiated match to the launcher's launch road
// (np_try_launch), and the page-shell rule that enters and leaves view 7.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_lobby_snapshot.h"

#include <string>

// The settings dialog read the match settings from the client since it was
// last opened.
extern bool g_lobby_settings_synced;

// Automatic input delay for a round trip of `rtt_ms` (0: unknown). Without
// rollback (delay-sync): 4 at 0 ms, else ceil(rtt / 33) + 3 capped at 20.
// With rollback: 4 below 50 ms, 5 below 80, 7 below 120, 8 below 160, 9
// below 200, else 10.
int np_auto_input_delay(int rtt_ms, bool rollback);
// Automatic rollback prediction for an input delay: max(delay, 2) + 4,
// capped at 16.
int np_auto_input_prediction(int input_delay);
// The highest known ping among the room's members other than this machine;
// 0 when none is known.
int np_peer_rtt(const RedavaLauncherCNetplayCallbacks *table);

// The host's PLAY: rollback, the automatic delay and prediction (unless
// set by hand), mods ready, then the start; a start that leaves a launch
// pending is taken at once.
void np_lobby_play(LauncherModel *model);

// Takes a pending negotiated match: refused without a verified game copy
// (the client is told the launch was taken), kept pending when the mods
// cannot be settled for the match, else the launch record goes into the
// settings copy and the launcher ends with the launch answer.
void np_try_launch(LauncherModel *model);

// Run at the start of every frame while netplay is enabled: a room entered
// (the client's `in_lobby`, or `lan_room` without that slot) shows view 7;
// view 7 without a room clears the room flags and returns to the browser.
void np_lobby_shell_rule(LauncherModel *model);

// The room's tables over a snapshot: the players view ("P", first index 0)
// and, with spectator places, the spectators view ("S", first index
// spectator_base). Answers the number of views (1 or 2).
int np_lobby_views(const LobbySnapshot &snapshot, LobbySeatView views[2]);

// A drop of member `payload` (the dragged row's member index) on row
// `target_row` of `views[target_view]`: moves, seat taking and swap requests
// by the room's move rules, failures as the status line. A payload outside
// every view's range, or a target outside the views, changes nothing.
void np_lobby_drop(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table,
                   const LobbySeatView *views, int view_count, int target_view, int target_row,
                   int payload, bool viewer_is_host);

// View 7, once per frame: the seats and spectator tables, the swap-request
// lines, the drag hint and the room chat.
void draw_lobby(LauncherModel *model, const LauncherTheme &theme);
// One 42-pixel table row of `views[view]`: the drag handle and drop target,
// Slot, Player, Status, Latency and Kick.
void draw_lobby_seat_row(LauncherModel *model, const LauncherTheme &theme,
                         const RedavaLauncherCNetplayCallbacks *table, const LobbySeatView *views,
                         int view, int row, int view_count, bool viewer_is_host, float line_height);
// The room's footer at the footer row (`x0`, `y`) over `width`: Leave Lobby,
// the settings and mods buttons, and the host's PLAY or the guest's state.
void draw_lobby_footer(LauncherModel *model, const LauncherTheme &theme, float x0, float y,
                       float width);
// The tooltip of a disabled PLAY: the first unmet start condition, or null
// when the host may start.
const char *np_lobby_play_blocker(const LobbySnapshot &snapshot);
// "Keep my seat": declines the waiting seat-swap request and every further
// one for the next 30 seconds.
void np_keep_my_seat(const RedavaLauncherCNetplayCallbacks *table);

// PlayStation rooms only (profile "psx"): P2 can bring its own slot-1
// memory card, which becomes slot 2 for everyone in the match.
//
// The slot choice of the memory-card settings told to the client: bit 0
// set while slot 1 holds an enabled card, bit 1 for slot 2.
int np_memcard_slot_choice(const LauncherModel *model);
// P2's card icon as one viewer sees it. `allowed` is the host's permission
// for guest cards; `p2` is P2's row (is_local: this machine is P2).
struct NpMemcardIcon {
    bool in_use;    // allowed, and P2 can bring, has and offers a card
    bool clickable; // P2 with a card to bring, or the host while the card is off or in use
    bool p2_click;  // a click is P2's own offer switch (else the host's permission switch)
    std::string tooltip;
};
NpMemcardIcon np_p2_memcard_icon(const RedavaLauncherCNetplayMember &p2, bool allowed,
                                 bool viewer_is_host);
// The room's BIOS line over the first seat_count seats, or null when no
// seat is taken or the host is not seated. `*agreed` is set when the line
// is good news (OpenBIOS chosen, or every player has the proprietary dump).
const char *np_lobby_bios_line(const LobbySnapshot &snapshot, bool *agreed);
