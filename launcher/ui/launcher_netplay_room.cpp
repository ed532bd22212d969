// The lobby room's match start: see launcher_netplay_room.h.
#include "launcher/ui/launcher_netplay_room.h"

#include "launcher/launcher_display.h"
#include "launcher/launcher_media.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_emoji_text.h"
#include "launcher/ui/launcher_lobby_files.h"
#include "launcher/ui/launcher_media_pick.h"
#include "launcher/ui/launcher_netplay_browser.h"
#include "launcher/ui/launcher_netplay_lobby_dialogs.h"
#include "launcher/ui/launcher_netplay_mode.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include <stdio.h>
#include <string.h>

// Cleared whenever the lobby view is entered or left and when the footer's Settings or Room Info
// button is pressed. It has external linkage, so the lobby settings dialog in another file can
// read it and decide whether to refresh its copy of the room's settings.
bool g_lobby_settings_synced = false;
// Set by the "Later" button of the Game ROM dialog, and cleared once this machine's copy is ready
// or the player leaves the lobby. While it is set, draw_game_rom_dialog does not reopen the dialog
// on its own, so "Later" lasts for the rest of this room visit.
bool s_lobby_rom_dismissed = false;

namespace {

// Seat-swap requests are declined automatically until this time.
std::chrono::steady_clock::time_point s_swap_decline_until;

} // namespace

// Declines the pending request (answer 0) when the table has the callback, then opens a 30-second
// window. During that window draw_swap_dialog declines every new request without showing it, and
// draw_lobby shows the countdown. With a null table only the window is set.
void np_keep_my_seat(const RedavaLauncherCNetplayCallbacks *table) {
    if (table && table->answer_seat_swap) table->answer_seat_swap(table->user_data, 0);
    s_swap_decline_until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
}

namespace {

// N is deduced from the array, so snprintf always truncates to the destination's size and
// terminates it. A null text becomes an empty string.
template <size_t N>
void set_text(char (&out)[N], const char *text) {
    snprintf(out, N, "%s", text ? text : "");
}

// Yields the client's callbacks only while netplay is enabled, and null for a null model. Every
// public entry point below returns early on null, so turning netplay off makes them do nothing.
const RedavaLauncherCNetplayCallbacks *room_table(const LauncherModel *model) {
    return model && model->netplay_enabled ? model->netplay_callbacks : nullptr;
}

} // namespace

// Rollback rooms step through fixed bands: for example, 100 ms gives 7 frames and 250 ms gives 10.
// Delay-based rooms take the round trip in 33 ms units, rounded up, plus 3, capped at 20: 100 ms
// gives 132/33 = 4, plus 3 = 7; 600 ms gives 19 + 3 = 22, capped to 20.
int np_auto_input_delay(int rtt_ms, bool rollback) {
    if (rollback) {
        if (rtt_ms < 50) return 4;
        if (rtt_ms < 80) return 5;
        if (rtt_ms < 120) return 7;
        if (rtt_ms < 160) return 8;
        if (rtt_ms < 200) return 9;
        return 10;
    }
    // A round trip of 0 is what np_peer_rtt returns when no remote member has been measured; it
    // falls back to 4 frames, the same value the rollback branch gives below 50 ms.
    if (rtt_ms <= 0) return 4;
    // Adding 32 before dividing by 33 rounds up: 34 ms gives 66/33 = 2, then 2 + 3 = 5 frames.
    const int frames = (rtt_ms + 32) / 33 + 3;
    return frames > 20 ? 20 : frames;
}

// Prediction is the delay, with a floor of 2, plus 4, capped at 16. A delay of 7 gives 11, a delay
// of 1 gives 2 + 4 = 6, and a delay of 14 gives 18, which is capped to 16.
int np_auto_input_prediction(int input_delay) {
    const int prediction = (input_delay > 2 ? input_delay : 2) + 4;
    return prediction > 16 ? 16 : prediction;
}

// Returns the worst ping among named remote members, so the automatic delay suits the slowest
// link. Members with an empty name or the local flag are skipped. A get that fails skips that
// index, and negative pings never rise above the starting 0. The result is 0 when the count or get
// callback is missing or no member qualifies.
int np_peer_rtt(const RedavaLauncherCNetplayCallbacks *table) {
    if (!table || !table->member_count || !table->member_get) return 0;
    const int count = table->member_count(table->user_data);
    int rtt = 0;
    for (int i = 0; i < count; i++) {
        RedavaLauncherCNetplayMember member = {};
        if (!table->member_get(table->user_data, i, &member)) continue;
        if (!member.name[0] || member.is_local) continue;
        if (member.ping_ms > rtt) rtt = member.ping_ms;
    }
    return rtt;
}

// Applies the match settings in a fixed order before asking the client to start. Rollback is
// pushed first, then the delay. Prediction comes after the delay, because it is derived from
// model->input_delay, whether that value was just computed or set by hand. Mod readiness is
// reported last, just before start_match.
void np_lobby_play(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = room_table(model);
    if (!table) return;
    void *user = table->user_data;
    const bool rollback = model->rollback != 0;
    if (table->set_rollback) table->set_rollback(user, rollback ? 1 : 0);
    const int rtt = np_peer_rtt(table);
    // With a manual delay, the model keeps the user's value and nothing is sent here; the
    // automatic value replaces the model's field only when it is sent.
    if (!model->manual_input_delay && table->set_input_delay) {
        model->input_delay = np_auto_input_delay(rtt, rollback);
        table->set_input_delay(user, model->input_delay);
    }
    // Prediction is set only for rollback rooms; delay-based rooms leave both the model's value
    // and the client's untouched.
    if (rollback && !model->manual_input_prediction && table->set_input_prediction) {
        model->input_prediction = np_auto_input_prediction(model->input_delay);
        table->set_input_prediction(user, model->input_prediction);
    }
    // Reports ready when the client cannot count missing mods or the count is zero.
    if (table->set_mods_ready)
        table->set_mods_ready(
            user, !table->missing_mod_count || table->missing_mod_count(user) == 0 ? 1 : 0);
    // start_match signals success by returning 0. A missing start_match callback falls into the
    // failure branch and its message.
    if (table->start_match && table->start_match(user, &model->settings) == 0) {
        model->netplay_status[0] = '\0';
        // If the client already holds a launch record, it is taken at once. Otherwise the status
        // text waits, and draw_lobby's per-frame launch_pending check calls np_try_launch when the
        // record arrives.
        if (table->launch_pending && table->launch_pending(user))
            np_try_launch(model);
        else
            set_text(model->netplay_status, "Starting match\xE2\x80\xA6");
    } else {
        set_text(model->netplay_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
    }
}

// Takes the client's launch record into the settings and sets exit_action. It returns quietly when
// there is no fetch callback, when the fetch fails, or when the record's first four bytes are
// zero. The refusal paths set netplay_status for the lobby page to show.
void np_try_launch(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = room_table(model);
    if (!table || !table->launch_fetch) return;
    void *user = table->user_data;
    RedavaLauncherCNetplayLaunch launch = {};
    if (!table->launch_fetch(user, &launch)) return;
    uint32_t first = 0;
    // memcpy reads the first word without needing launch.bytes to be aligned for uint32_t.
    memcpy(&first, launch.bytes, sizeof(first));
    if (!first) return;

    if (!launcher_model_can_launch(model)) {
        const char *noun = model->media_noun && model->media_noun[0] ? model->media_noun : "ROM";
        fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        snprintf(model->netplay_status, sizeof(model->netplay_status),
                 "Cannot start: select your %s first.", noun);
        // The refused record is marked taken, so the per-frame launch check in draw_lobby does not
        // fetch and refuse it again on every frame.
        if (table->launch_taken) table->launch_taken(user);
        return;
    }
    const RedavaLauncherCModProvider *mods = model->mod_provider;
    // The mod provider prepares the mods for this ROM before launch; it is given an empty string
    // when no ROM path is known. On failure the function returns before launch_taken and
    // exit_action, so no launch happens.
    if (mods && mods->clear_for_match) {
        const char *rom = launcher_model_rom_path(model);
        if (!mods->clear_for_match(mods->user_data, rom ? rom : "")) {
            // The provider's own error text is preferred; the generic text is used when there is
            // no last_error callback or it returns null or an empty string.
            const char *why = mods->last_error ? mods->last_error(mods->user_data) : nullptr;
            set_text(model->mod_status, why && why[0] ? why : "The mod operation failed.");
            // %.140s limits the copied reason so the "Cannot start: " prefix and the reason fit in
            // netplay_status.
            snprintf(model->netplay_status, sizeof(model->netplay_status), "Cannot start: %.140s",
                     model->mod_status[0]
                         ? model->mod_status
                         : "this lobby's mods could not be applied on this machine.");
            return;
        }
    }
    // The record and the settings' launch block must be the same size, so the memcpy below fills
    // the block exactly; a size change on either side stops the build.
    static_assert(sizeof(launch.bytes) == sizeof(model->settings.netplay_launch),
                  "the launch record fills the settings' launch block");
    memcpy(model->settings.netplay_launch, launch.bytes, sizeof(launch.bytes));
    // The launch block is filled before exit_action is set, so whatever acts on exit_action sees
    // the complete record.
    if (table->launch_taken) table->launch_taken(user);
    model->exit_action = 1;
}

// Keeps the page in step with the client's room state every time it runs. Membership comes from
// in_lobby when the client has it, and from the lan_room flag otherwise. Entering switches to the
// lobby view; leaving clears the room flags and open dialogs and returns to the netplay view. Both
// transitions reset g_lobby_settings_synced.
void np_lobby_shell_rule(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = room_table(model);
    if (!table) return;
    const bool entered =
        table->in_lobby ? table->in_lobby(table->user_data) != 0 : model->lan_room != 0;
    if (entered && model->view != kLauncherViewLobby) {
        launcher_model_set_view(model, kLauncherViewLobby);
        g_lobby_settings_synced = false;
    } else if (!entered && model->view == kLauncherViewLobby) {
        model->lan_room = 0;
        model->lobby_settings_open = 0;
        model->lobby_mods_open = 0;
        g_lobby_settings_synced = false;
        launcher_model_set_view(model, kLauncherViewNetplay);
        // lobby_list_requested is cleared on the way out, as the footer's Leave Lobby also does.
        model->lobby_list_requested = 0;
    }
}

// Builds one view over the player seats with prefix "P", and a second view over the spectators
// with prefix "S" only when there are spectators. The spectator view's member indices start at
// spectator_base. The return value is the number of views filled; callers iterate views only up to
// it.
int np_lobby_views(const LobbySnapshot &snapshot, LobbySeatView views[2]) {
    views[0] = {snapshot.seats, snapshot.seat_present, snapshot.seat_count, 0, 0, "P"};
    if (snapshot.spectator_count <= 0) return 1;
    views[1] = {snapshot.spectators,
                snapshot.spectator_present,
                snapshot.spectator_count,
                snapshot.spectator_base,
                1,
                "S"};
    return 2;
}

namespace {

// Shared by both host-spectating refusals in np_lobby_drop.
const char kHostSpectatingRefused[] =
    "This room cannot run the match with the host in the spectator table.";

// The label is 1-based, so row 1 of the spectator view reads "S2".
void seat_refused(LauncherModel *model, const LobbySeatView &view, int row) {
    snprintf(model->netplay_status, sizeof(model->netplay_status),
             "Could not move to %s%d (seat refused by the host).", view.label_prefix, row + 1);
}

} // namespace

// Decides what dropping a dragged row on a target row means. A remote member may only be moved by
// the host, through move_member. The local member moves in one of three ways: through move_member
// when the host crosses tables and may spectate, through a swap request when the target is
// occupied, or through take_seat when it is free. Failures and refusals leave a message in
// netplay_status.
void np_lobby_drop(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table,
                   const LobbySeatView *views, int view_count, int target_view, int target_row,
                   int payload, bool viewer_is_host) {
    if (!model || !table || !views || target_view < 0 || target_view >= view_count) return;
    const LobbySeatView &to = views[target_view];
    // The target row is checked against its own view's count before any row is read.
    if (target_row < 0 || target_row >= to.count) return;
    // The payload is looked up only inside the views' ranges.
    int from_view = -1;
    int from_row = -1;
    // Stops at the first view whose range holds the payload. For example, a spectator view with
    // first index 4 and 3 rows maps payload 5 to row 1 there.
    for (int v = 0; v < view_count && from_view < 0; v++) {
        // In 64 bits: a first index from the client must not wrap the range.
        const long long row = (long long)payload - views[v].first_index;
        if (row >= 0 && row < views[v].count) {
            from_view = v;
            from_row = (int)row;
        }
    }
    // A payload outside every view's range, such as a member who left since the drag began, is
    // ignored.
    if (from_view < 0) return;
    void *user = table->user_data;
    const LobbySeatView &from = views[from_view];
    const RedavaLauncherCNetplayMember &mover = from.rows[from_row];
    const RedavaLauncherCNetplayMember &occupant = to.rows[target_row];
    const bool occupied = to.present[target_row] != 0;
    const int target = to.first_index + target_row;
    // Builds the "Could not move" message only when move_member returns nonzero. The callers check
    // that move_member exists before calling the lambda.
    const auto move = [&] {
        if (table->move_member(user, payload, target) != 0)
            snprintf(model->netplay_status, sizeof(model->netplay_status),
                     "Could not move %s to %s%d.", mover.name, to.label_prefix, target_row + 1);
    };

    // A remote row changes place only when the host drops it on a different slot. Any drop made by
    // a guest is ignored without a message.
    if (!mover.is_local) {
        if (viewer_is_host && target != payload && table->move_member) move();
        return;
    }
    // Dropping one's own row on itself does nothing.
    if (target == payload) return;
    const bool may_spectate = table->host_may_spectate && table->host_may_spectate(user) != 0;
    // A guest moving within the player table either asks the occupant to swap or takes the empty
    // seat. A missing take_seat counts as refused.
    if (!viewer_is_host && !from.spectator_table && !to.spectator_table) {
        if (occupied) {
            if (table->request_seat_swap && table->request_seat_swap(user, target) != 0)
                snprintf(model->netplay_status, sizeof(model->netplay_status),
                         "Could not ask %s to swap seats.", occupant.name);
        } else if (!table->take_seat || table->take_seat(user, target) != 0) {
            seat_refused(model, to, target_row);
        }
        return;
    }
    // The host moving between the player and spectator tables goes through move_member when the
    // client allows a spectating host. Moving into the spectator table without that permission is
    // refused. Every other case falls through to the seat logic below.
    if (viewer_is_host && from.spectator_table != to.spectator_table) {
        if (may_spectate && table->move_member) {
            move();
            return;
        }
        if (to.spectator_table && !may_spectate) {
            snprintf(model->netplay_status, sizeof(model->netplay_status), "%s",
                     kHostSpectatingRefused);
            return;
        }
    }
    if (occupied) {
        // A swap with the host from the spectator table would put the host among spectators, so it
        // is refused unless the host may spectate.
        if (occupant.is_host && from.spectator_table && !may_spectate) {
            snprintf(model->netplay_status, sizeof(model->netplay_status), "%s",
                     kHostSpectatingRefused);
        } else if (!table->request_seat_swap) {
            snprintf(model->netplay_status, sizeof(model->netplay_status), "%s%d is taken.",
                     to.label_prefix, target_row + 1);
        } else if (table->request_seat_swap(user, target) != 0) {
            snprintf(model->netplay_status, sizeof(model->netplay_status),
                     "Could not ask %s to swap seats.", occupant.name);
        }
    } else if (!table->take_seat || table->take_seat(user, target) != 0) {
        seat_refused(model, to, target_row);
    }
}

namespace {

// Recognised only by the system profile's id "psx"; a missing profile or id means the room is not
// treated as a PlayStation room.
bool room_is_psx(const LauncherModel *model) {
    const LauncherSystemProfile *profile = model->system_profile;
    return profile && profile->profile_id && strcmp(profile->profile_id, "psx") == 0;
}

// The format must hold exactly one %s. The text is truncated at 399 characters.
std::string with_name(const char *format, const char *name) {
    char text[400];
    snprintf(text, sizeof(text), format, name);
    return text;
}

} // namespace

// Packs the two slot switches into bits: slot 1 alone gives 1, slot 2 alone gives 2, and both give
// 3.
int np_memcard_slot_choice(const LauncherModel *model) {
    const RedavaLauncherCSettings &s = model->settings;
    return (s.memcard_inserted[0] ? 1 : 0) | (s.memcard_inserted[1] ? 2 : 0);
}

// The card counts as in use only when the host allows guest cards and P2's launcher can bring,
// has, and offers a card. P2 can click its own icon whenever it can bring and has a card, which
// toggles the offer. The host can click to allow guest cards while they are off, or to turn an
// in-use card off. The tooltip explains the first condition that fails, checked in the order
// below.
NpMemcardIcon np_p2_memcard_icon(const RedavaLauncherCNetplayMember &p2, bool allowed,
                                 bool viewer_is_host) {
    NpMemcardIcon icon;
    const bool possible = p2.memcard_possible != 0;
    const bool has = p2.has_memcard != 0;
    const bool offered = p2.offers_memcard != 0;
    const bool itself = p2.is_local != 0;
    icon.in_use = allowed && possible && has && offered;
    icon.p2_click = itself && possible && has;
    icon.clickable = icon.p2_click || (viewer_is_host && (!allowed || icon.in_use));
    const char *name = p2.name;
    // Used through with_name, so the single %s receives P2's name.
    const char kCannotBring[] = "%s's launcher cannot bring a memory card (older build).";
    if (icon.in_use) {
        char text[400];
        snprintf(text, sizeof(text),
                 "P2's memory card is in: %s brings their slot-1 card and it becomes\n"
                 "slot 2 for everyone this match. The host's slot-2 card is not used.%s",
                 name, icon.clickable ? "\nClick to turn it off." : "");
        icon.tooltip = text;
    } else if (!possible) {
        icon.tooltip = with_name(kCannotBring, name);
    } else if (!allowed) {
        icon.tooltip = std::string("Guest memory cards are turned off by the host \xE2\x80\x94 the "
                                   "match uses the\nhost's slot choices only.") +
                       (viewer_is_host ? "\nClick to allow P2's card." : "");
    } else if (!has) {
        icon.tooltip = itself ? "No memory card enabled in your slot 1. Enable one on the\n"
                                "dashboard to bring it to the match."
                              : with_name("%s has no slot-1 memory card to bring.", name);
    } else if (itself) {
        icon.tooltip = "Bring your memory card: your slot-1 card becomes slot 2 for\n"
                       "everyone this match (needed for games like Yu-Gi-Oh! where each\n"
                       "player duels from their own card). Click to turn it on.";
    } else {
        char text[400];
        snprintf(text, sizeof(text),
                 "%s has a memory card but has not offered it. Only %s can turn\nthat on.", name,
                 name);
        icon.tooltip = text;
    }
    return icon;
}

// Scans at most kLobbySeatRows player seats. A member without BIOS info counts as lacking a dump.
// A host without BIOS info counts as using OpenBIOS. For example, a host on the proprietary BIOS
// plus one guest without a dump gives the third message, and *agreed is false.
const char *np_lobby_bios_line(const LobbySnapshot &snapshot, bool *agreed) {
    bool seated = false, host_found = false, host_open_bios = false, all_have_dump = true;
    const int seats = std::min(snapshot.seat_count, (int)kLobbySeatRows);
    for (int i = 0; i < seats; i++) {
        if (!snapshot.seat_present[i]) continue;
        const RedavaLauncherCNetplayMember &m = snapshot.seats[i];
        seated = true;
        if (!m.bios_info_present || !m.has_bios_dump) all_have_dump = false;
        if (m.is_host) {
            host_found = true;
            host_open_bios = !m.bios_info_present || m.uses_open_bios;
        }
    }
    // *agreed is cleared before the early return, so callers always see false when no line is
    // given.
    if (agreed) *agreed = false;
    // Returns null when nobody is seated, or when the host is not in a player seat, for example
    // while the host spectates.
    if (!seated || !host_found) return nullptr;
    if (agreed) *agreed = host_open_bios || all_have_dump;
    if (host_open_bios)
        return "Host has selected OpenBIOS for this session.\nNote: Save states are not cross "
               "compatible with SCPH1001 and OpenBIOS sessions";
    if (all_have_dump)
        return "All users agree on proprietary BIOS SCPH1001.bin for this session.\nNote: Save "
               "states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    return "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.\n"
           "Note: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
}

namespace {

// The drag-and-drop payload type shared by the row's drag source and its drop target. The payload
// carries the member's index within the views as an int.
const char kMemberSlot[] = "NETPLAY_MEMBER_SLOT";
const char kBoot[] = "\xF0\x9F\xA5\xBE"; // U+1F97E

// AllowWhenDisabled lets the disabled kick button and memory-card icon still show why they cannot
// be used.
void text_tooltip(const char *text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Member names can be up to 255 bytes after emoji_display, and they are drawn unformatted through
// text_colored.
void member_text(const LauncherTheme &theme, int color, const char *text) {
    char shown[256];
    emoji_display(text, shown, sizeof(shown));
    text_colored(theme, color, shown);
}

// The drag handle: three short horizontal lines in a 30 x 42 box.
void draw_handle(const LauncherTheme &theme, bool draggable) {
    // The position is read before the button, so the three lines are drawn at y + 16, 21 and 26
    // across x + 8 to x + 22 of the button's own box.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(30.0f, 42.0f));
    const ImU32 color = ImGui::GetColorU32(
        theme_color(theme, draggable ? LAUNCHER_THEME_MUTED_TEXT : LAUNCHER_THEME_BORDER));
    ImDrawList *list = ImGui::GetWindowDrawList();
    for (int i = -1; i <= 1; i++) {
        const float y = p.y + 21.0f + 5.0f * (float)i;
        list->AddLine(ImVec2(p.x + 8.0f, y), ImVec2(p.x + 22.0f, y), color, 2.0f);
    }
}

// P2's memory-card icon (26 x 18): a small card, filled while the card is
// in use; a click switches P2's offer (P2) or the guest-card permission
// (host).
void draw_p2_memcard_icon(const LauncherModel *model, const LauncherTheme &theme,
                          const RedavaLauncherCNetplayCallbacks *table,
                          const RedavaLauncherCNetplayMember &p2, bool viewer_is_host) {
    // A client without the permission callback is treated as allowing guest cards.
    void *user = table->user_data;
    const bool allowed =
        !table->guest_memory_cards_allowed || table->guest_memory_cards_allowed(user) != 0;
    const NpMemcardIcon icon = np_p2_memcard_icon(p2, allowed, viewer_is_host);
    // The corner is read before the button, so the drawing lands on the button's own 26 x 18
    // rectangle.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // A non-clickable icon is still drawn and keeps its tooltip; only the click is disabled.
    if (!icon.clickable) ImGui::BeginDisabled();
    const bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26.0f, 18.0f));
    if (!icon.clickable) ImGui::EndDisabled();
    text_tooltip(icon.tooltip.c_str());
    const ImU32 color = ImGui::GetColorU32(
        theme_color(theme, icon.in_use ? LAUNCHER_THEME_SUCCESS : LAUNCHER_THEME_MUTED_TEXT));
    ImDrawList *list = ImGui::GetWindowDrawList();
    const ImVec2 a(p.x + 5.0f, p.y + 1.0f), b(p.x + 21.0f, p.y + 17.0f);
    if (icon.in_use)
        list->AddRectFilled(a, b, color, 2.0f);
    else
        list->AddRect(a, b, color, 2.0f, 0, 1.5f);
    list->AddLine(ImVec2(a.x + 3.0f, b.y - 4.0f), ImVec2(b.x - 3.0f, b.y - 4.0f),
                  ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_BORDER)), 1.5f);
    if (!clicked) return;
    // P2's click resends the current slot choice along with the flipped offer. The host's click
    // allows guest cards when they are off and turns them off when a card is in use; clickable
    // rules out the other combinations.
    if (icon.p2_click)
        table->set_memory_card_source(user, np_memcard_slot_choice(model),
                                      p2.offers_memcard ? 0 : 1);
    else if (table->set_guest_memory_cards_allowed)
        table->set_guest_memory_cards_allowed(user, icon.in_use ? 0 : 1);
}

} // namespace

// Draws one 42-pixel table row for a seat or spectator slot. The full-width selectable acts as the
// drop target, and the drag handle drawn over it is the drag source. Both carry the member's index
// within the views, so a drop here goes to np_lobby_drop with this row as the target.
void draw_lobby_seat_row(LauncherModel *model, const LauncherTheme &theme,
                         const RedavaLauncherCNetplayCallbacks *table, const LobbySeatView *views,
                         int view, int row, int view_count, bool viewer_is_host,
                         float line_height) {
    const LobbySeatView &v = views[view];
    const RedavaLauncherCNetplayMember &m = v.rows[row];
    const bool present = v.present[row] != 0;
    const int index = v.first_index + row;
    void *user = table->user_data;
    char label[16];
    snprintf(label, sizeof(label), "%s%d", v.label_prefix, row + 1);
    // The ID is the index within the views, which differs between the player and spectator tables,
    // so widgets in both tables get distinct IDs.
    ImGui::PushID(index);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, 42.0f);

    // Drag handle and drop target.
    ImGui::TableSetColumnIndex(0);
    // The cell's position is saved so the handle can be drawn over the selectable, which
    // AllowItemOverlap permits.
    const ImVec2 cell = ImGui::GetCursorPos();
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                      ImVec2(0.0f, 42.0f));
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload *payload = ImGui::AcceptDragDropPayload(kMemberSlot)) {
            int dragged = -1;
            // Only a payload exactly the size of an int is read; anything else is dropped unread.
            if (payload->DataSize == (int)sizeof(dragged)) {
                memcpy(&dragged, payload->Data, sizeof(dragged));
                np_lobby_drop(model, table, views, view_count, view, row, dragged, viewer_is_host);
            }
        }
        ImGui::EndDragDropTarget();
    }
    ImGui::SetCursorPos(cell);
    const bool host_moves = viewer_is_host && table->move_member;
    // A remote row is draggable only when the host can move members. The local row is draggable
    // when any of move, take seat or swap request is available. Empty rows never are.
    const bool draggable =
        present &&
        (m.is_local ? host_moves || table->take_seat || table->request_seat_swap : host_moves);
    draw_handle(theme, draggable);
    if (draggable) {
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) {
            ImGui::SetDragDropPayload(kMemberSlot, &index, sizeof(index));
            char name[160];
            emoji_display(m.name, name, sizeof(name));
            ImGui::Text("%s  %s", label, name);
            ImGui::SameLine();
            text_colored(theme, LAUNCHER_THEME_SUCCESS,
                         m.is_host           ? "Host"
                         : v.spectator_table ? "Watching"
                                             : "Connected");
            ImGui::EndDragDropSource();
        }
    }
    // The vertical offset that centres one text line in the 42-pixel row; with a 16-pixel line it
    // is 13.
    const float centre = (42.0f - line_height) * 0.5f;

    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + centre);
    ImGui::TextUnformatted(label);

    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + centre);
    if (!present) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     v.spectator_table ? "Open seat" : "Open slot");
    } else {
        np_draw_country_flag(theme, m.country);
        member_text(theme, LAUNCHER_THEME_TEXT, m.name);
        // The memory-card icon appears only on P2 (index 1) of the player table in PlayStation
        // rooms, and only when the client can set the card source.
        if (room_is_psx(model) && !v.spectator_table && index == 1 &&
            table->set_memory_card_source) {
            ImGui::SameLine();
            draw_p2_memcard_icon(model, theme, table, m, viewer_is_host);
        }
    }

    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + centre);
    // The tip is built across the branches below and shown once, so the BIOS note can be added to
    // the status tip.
    std::string status_tip;
    if (!present) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Waiting");
    } else if (m.is_host) {
        text_colored(theme, LAUNCHER_THEME_SUCCESS, "Host");
    } else if (v.spectator_table) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Watching");
        status_tip = "Runs the match in sync. Its controllers do not reach the game.";
    } else if (m.mod_check && m.missing_mods > 0) {
        text_colored(theme, LAUNCHER_THEME_WARNING, "Needs mods");
    } else if (m.mod_check && m.needed_file_count > 0) {
        text_colored(theme, LAUNCHER_THEME_WARNING, "Needs files");
        // The file labels are looked up only while the status is hovered.
        if (ImGui::IsItemHovered())
            status_tip = "Has to select: " + lobby_files_labels(model, m.needed_files);
    } else if (m.ready) {
        text_colored(theme, LAUNCHER_THEME_SUCCESS, "Connected");
    } else {
        text_colored(theme, LAUNCHER_THEME_WARNING, "Not ready");
        status_tip = "Has not selected their copy of the game yet.";
    }
    // PlayStation rooms add the member's BIOS under the status's own tip.
    if (present && room_is_psx(model) && m.bios_info_present) {
        char bios[64];
        snprintf(bios, sizeof(bios), "BIOS: %s%s", m.uses_open_bios ? "OpenBIOS" : "SCPH-1001",
                 m.has_bios_dump ? "" : " (no SCPH dump)");
        // The BIOS line becomes the whole tip, or is added on a new line below the status tip.
        status_tip += status_tip.empty() ? bios : std::string("\n") + bios;
    }
    if (!status_tip.empty()) text_tooltip(status_tip.c_str());

    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + centre);
    // No latency is shown for empty slots, for this machine's own row, or for a negative ping.
    if (!present || m.is_local || m.ping_ms < 0) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "\xE2\x80\x94");
    } else {
        ImGui::Text("%d ms", (int)m.ping_ms);
    }

    ImGui::TableSetColumnIndex(5);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4.0f);
    char boot[32];
    emoji_display(kBoot, boot, sizeof(boot));
    // Only the host can kick, never the host's own row, and only when the client has kick_member.
    // In every other case a disabled button explains why.
    const bool can_kick = present && !m.is_host && viewer_is_host && table->kick_member;
    if (can_kick) {
        if (ImGui::Button(boot, ImVec2(34.0f, 34.0f))) table->kick_member(user, index);
        text_tooltip("Kick player");
    } else {
        ImGui::BeginDisabled();
        ImGui::Button(boot, ImVec2(34.0f, 34.0f));
        ImGui::EndDisabled();
        // Reasons are checked in order, so a guest always sees "Only the host can kick", even on
        // an empty slot.
        text_tooltip(!viewer_is_host ? "Only the host can kick"
                     : !present      ? (v.spectator_table ? "Open seat" : "Open slot")
                     : m.is_host     ? "Cannot kick the host"
                                     : "Kick unavailable");
    }
    ImGui::PopID();
}

namespace {

// Draws rows first to end - 1 of one view in a six-column table. Callers split the player view
// into ranges for linked rooms. The viewer counts as host from snapshot.host_here.
void seat_table(LauncherModel *model, const LauncherTheme &theme,
                const RedavaLauncherCNetplayCallbacks *table, const LobbySnapshot &snapshot,
                const LobbySeatView *views, int view, int first, int end, int view_count,
                const char *id) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;
    // When BeginTable returns false, EndTable must not be called, so the function returns at once.
    if (!ImGui::BeginTable(id, 6, flags)) return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32.0f);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40.0f);
    ImGui::TableSetupColumn(views[view].spectator_table ? "Spectator" : "Player",
                            ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72.0f);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56.0f);
    ImGui::TableHeadersRow();
    const float line = ImGui::GetTextLineHeight();
    for (int row = first; row < end; row++)
        draw_lobby_seat_row(model, theme, table, views, view, row, view_count,
                            snapshot.host_here != 0, line);
    ImGui::EndTable();
}

// "Swap seats?": another member asks for this machine's seat.
void draw_swap_dialog(const RedavaLauncherCNetplayCallbacks *table, const LobbySnapshot &snapshot) {
    // Runs every frame: it polls the client for an incoming request and keeps the modal open only
    // while one is waiting.
    if (!table->incoming_swap_get) return;
    void *user = table->user_data;
    char name[64] = {};
    int requester = -1;
    bool waiting = table->incoming_swap_get(user, name, &requester) != 0;
    // The last byte is forced to zero in case the client filled all 64 bytes.
    name[sizeof(name) - 1] = '\0';
    const auto now = std::chrono::steady_clock::now();
    // Inside the 30-second window started by "Keep my seat", a request is declined without being
    // shown.
    if (waiting && now < s_swap_decline_until) {
        if (table->answer_seat_swap) table->answer_seat_swap(user, 0);
        waiting = false; // and an open dialog closes below
    }
    if (waiting && !ImGui::IsPopupOpen("Swap seats?")) ImGui::OpenPopup("Swap seats?");
    if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // A request that was withdrawn or auto-declined closes the modal on this frame.
    if (!waiting) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    char shown[160];
    emoji_display(name[0] ? name : "Another player", shown, sizeof(shown));
    ImGui::Text("%s wants to swap seats with you.", shown);
    if (requester >= 0) {
        // TextDisabled is drawn here with the normal text colour, so the line keeps its look.
        ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImGui::GetStyleColorVec4(ImGuiCol_Text));
        // Without spectators (spectator_base below 1) or for an index below the base, the
        // requester holds a player seat. Otherwise the index maps to a spectator seat: base 4 and
        // requester 5 give S2.
        if (snapshot.spectator_base < 1 || requester < snapshot.spectator_base)
            ImGui::TextDisabled("They are in P%d; you would move there.", requester + 1);
        else
            ImGui::TextDisabled(
                "They are watching from S%d; you would move there and they would take your seat.",
                requester - snapshot.spectator_base + 1);
        ImGui::PopStyleColor();
    }
    if (ImGui::Button("Swap", ImVec2(120.0f, 0.0f))) {
        if (table->answer_seat_swap) table->answer_seat_swap(user, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (dialog_cancel_button("Keep my seat", ImVec2(140.0f, 0.0f))) {
        np_keep_my_seat(table);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// "Game ROM needed": this machine has no verified copy of the game.
void draw_game_rom_dialog(LauncherModel *model, const LauncherTheme &theme,
                          const LobbySnapshot &snapshot) {
    const char *title = "Game ROM needed";
    // Once this machine's copy is ready, the dismissal is reset and any open dialog is closed.
    if (!snapshot.local_not_ready) {
        s_lobby_rom_dismissed = false;
        if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // The dialog opens on its own unless "Later" was chosen or the file picker is open, so it does
    // not cover the picker.
    if (!s_lobby_rom_dismissed && !g_picker.is_open && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const char *game =
        model->display_name && model->display_name[0] ? model->display_name : "this game";
    const char *noun = model->media_noun && model->media_noun[0] ? model->media_noun : "ROM";
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
    ImGui::Text("Every player runs the match from their own copy of %s. Select your %s so the "
                "match can start.",
                game, noun);
    ImGui::PopTextWrapPos();
    // A selected file that did not verify gets an extra warning naming the file.
    if (model->rom_selected && model->rom_display_name[0]) {
        char line[512];
        snprintf(line, sizeof(line), "%s is not a recognized copy of %s.", model->rom_display_name,
                 game);
        text_colored(theme, LAUNCHER_THEME_WARNING, line);
    }
    char label[64];
    snprintf(label, sizeof(label), "Select %s\xE2\x80\xA6", noun);
    if (ImGui::Button(label, ImVec2(180.0f, 0.0f))) lobby_pick_game_rom(model);
    ImGui::SameLine();
    if (dialog_cancel_button("Later", ImVec2(120.0f, 0.0f))) {
        s_lobby_rom_dismissed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Wrapped text in the theme's muted colour; the pushed colour is popped right away.
void muted_wrapped(const LauncherTheme &theme, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, LAUNCHER_THEME_MUTED_TEXT));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

} // namespace

// Runs the lobby page every frame. It polls the client, picks up errors, pushes this machine's
// memory-card slots and launch readiness, and takes any pending launch. Only then does it draw the
// seat tables, notes and chat. The room's modal dialogs are drawn last.
void draw_lobby(LauncherModel *model, const LauncherTheme &theme) {
    const RedavaLauncherCNetplayCallbacks *table = room_table(model);
    if (!table) return;
    void *user = table->user_data;
    np_display_size_combo(model);
    if (table->poll) table->poll(user);
    np_ingest_last_error(model, table);
    const bool psx = room_is_psx(model);
    // Sends the current slot choice with -1 as the offer argument, where P2's icon click sends 0
    // or 1.
    if (psx && table->set_memory_card_source)
        table->set_memory_card_source(user, np_memcard_slot_choice(model), -1);
    if (table->set_can_launch) table->set_can_launch(user, launcher_model_can_launch(model));
    // Pending launches are checked here on every frame, which is how a launch started by the host
    // reaches a guest.
    if (table->launch_pending && table->launch_pending(user)) np_try_launch(model);
    const bool in_room = table->in_lobby ? table->in_lobby(user) != 0 : model->lan_room != 0;
    if (!in_room) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Leaving lobby\xE2\x80\xA6");
        return;
    }

    LobbySnapshot snapshot;
    np_lobby_snapshot(model, table, &snapshot);
    LobbySeatView views[2];
    const int view_count = np_lobby_views(snapshot, views);
    const float avail = ImGui::GetContentRegionAvail().x;
    // At 920 pixels and wider, the seats take all but 400 pixels and the 380-pixel side panel sits
    // at the right with a 20-pixel gap. Narrower pages stack a 320-pixel side panel below the
    // seats.
    const bool side_by_side = avail >= 920.0f;
    const ImVec2 origin = ImGui::GetCursorPos();
    ImGui::BeginChild("lobby_seats", ImVec2(side_by_side ? avail - 400.0f : 0.0f, 0.0f), false);
    text_colored(theme, LAUNCHER_THEME_ACCENT, "PLAYERS");
    ImGui::SameLine();
    char seated[48];
    snprintf(seated, sizeof(seated), "  %d / %d seated", snapshot.seated, snapshot.seat_count);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, seated);
    if (model->netplay_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, LAUNCHER_THEME_WARNING));
        ImGui::TextWrapped("%s", model->netplay_status);
        ImGui::PopStyleColor();
    }
    if (view_count > 1) text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Players");
    // A linked room splits the player view into seats 0 to 1 and 2 to 3. Each range is clamped to
    // seat_count, so short rooms draw fewer rows.
    if (snapshot.link_room) {
        text_colored(theme, LAUNCHER_THEME_STRONG_ACCENT, "DID-Idaz lobby");
        ImGui::SameLine(0.0f, 0.0f);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     " \xE2\x80\x94 two linked consoles, 2 players each");
        ImGui::TextUnformatted("Console A \xE2\x80\x94 Players 1 & 2");
        seat_table(model, theme, table, snapshot, views, 0, 0, std::min(2, snapshot.seat_count),
                   view_count, "lobby_players_a");
        ImGui::TextUnformatted("Console B \xE2\x80\x94 Players 3 & 4");
        seat_table(model, theme, table, snapshot, views, 0, 2, std::min(snapshot.seat_count, 4),
                   view_count, "lobby_players_b");
        // Console B counts as empty when there are fewer than three seats, or when seat 2 is free
        // and seat 3 is free or does not exist.
        if (snapshot.seat_count < 3 ||
            (!snapshot.seat_present[2] && (snapshot.seat_count == 3 || !snapshot.seat_present[3])))
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                         "Console B is empty \xE2\x80\x94 the match will start as a "
                         "standard 2-player race.");
    } else {
        seat_table(model, theme, table, snapshot, views, 0, 0, snapshot.seat_count, view_count,
                   "lobby_players");
    }
    if (psx && snapshot.seat_count > 1 && snapshot.seat_present[1]) {
        const RedavaLauncherCNetplayMember &p2 = snapshot.seats[1];
        // The same conditions np_p2_memcard_icon uses for a card in use, repeated here as a line
        // under the table.
        if (p2.memcard_possible && p2.has_memcard && p2.offers_memcard &&
            (!table->guest_memory_cards_allowed || table->guest_memory_cards_allowed(user))) {
            char name[160], line[320];
            emoji_display(p2.name, name, sizeof(name));
            snprintf(line, sizeof(line),
                     "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone "
                     "this match.",
                     name);
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, line);
        }
    }
    if (view_count > 1) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Spectators");
        seat_table(model, theme, table, snapshot, views, 1, 0, snapshot.spectator_count, view_count,
                   "lobby_spectators");
        // Only the first spectating host produces the note.
        for (int i = 0; i < snapshot.spectator_count; i++) {
            if (!snapshot.spectator_present[i] || !snapshot.spectators[i].is_host) continue;
            muted_wrapped(theme, snapshot.host_here
                                     ? "You are hosting from the spectator table: you keep save "
                                       "states and the host controls; your controller is not in "
                                       "the game."
                                     : "The host is spectating and still runs the match.");
            break;
        }
    }
    bool bios_agreed = false;
    const char *bios_line =
        psx && snapshot.seat_count > 0 ? np_lobby_bios_line(snapshot, &bios_agreed) : nullptr;
    if (bios_line) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushStyleColor(
            ImGuiCol_Text,
            theme_color(theme, bios_agreed ? LAUNCHER_THEME_SUCCESS : LAUNCHER_THEME_WARNING));
        ImGui::TextWrapped("%s", bios_line);
        ImGui::PopStyleColor();
    }
    // A state of 1 shows the waiting line, and -1 shows the refusal until OK clears it. A state of
    // 2 is cleared at once without any text, and 0 shows nothing.
    const int swap = table->seat_swap_state ? table->seat_swap_state(user) : 0;
    if (swap == 1) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
    } else if (swap == -1) {
        text_colored(theme, LAUNCHER_THEME_WARNING, "That player kept their seat.");
        ImGui::SameLine();
        if (ImGui::SmallButton("OK##swapres") && table->clear_seat_swap_state)
            table->clear_seat_swap_state(user);
    } else if (swap == 2 && table->clear_seat_swap_state) {
        table->clear_seat_swap_state(user);
    }
    const auto now = std::chrono::steady_clock::now();
    // duration_cast truncates, so 1 is added: 12.4 s remaining truncates to 12 and reads "another
    // 13 s".
    if (now < s_swap_decline_until) {
        const long long left =
            std::chrono::duration_cast<std::chrono::seconds>(s_swap_decline_until - now).count();
        char line[96];
        snprintf(line, sizeof(line), "Declining seat requests for another %lld s.", left + 1);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, line);
    }
    if (snapshot.host_here && (table->move_member || table->kick_member))
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     snapshot.spectator_count > 0
                         ? "Drag a row to move a player; drag between the tables to move "
                           "somebody in or out of play."
                         : "Drag a row to move a player to another seat.");
    ImGui::EndChild();

    if (side_by_side) {
        ImGui::SetCursorPos(ImVec2(origin.x + avail - 380.0f, origin.y));
        ImGui::BeginChild("lobby_side", ImVec2(380.0f, 0.0f), false);
    } else {
        // The ItemSpacing the next item gets anyway is subtracted, so the stacked panel sits 12
        // pixels below the seats.
        ImGui::Dummy(ImVec2(0.0f, 12.0f - ImGui::GetStyle().ItemSpacing.y));
        ImGui::BeginChild("lobby_side", ImVec2(0.0f, 320.0f), false);
    }
    // Chat appears only when the client has all three chat callbacks.
    if (table->lobby_chat_send && table->lobby_chat_count && table->lobby_chat_get) {
        draw_chat_panel(model, theme, chat_panel_io_lobby(table), "lobby_chat", "CHAT",
                        "Say hello \xE2\x80\x94 everyone in the room sees this.",
                        "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.",
                        model->lobby_chat_input, &model->lobby_chat_seen,
                        &model->lobby_chat_refocus);
    } else {
        text_colored(theme, LAUNCHER_THEME_ACCENT, "CHAT");
        muted_wrapped(theme, "This build does not have lobby chat.");
    }
    ImGui::EndChild();
    const bool host = snapshot.host_here != 0;
    // The dialogs are drawn after both child windows on every frame, so they stay open across
    // frames.
    draw_lobby_settings_dialog(model, theme, table, host);
    draw_swap_dialog(table, snapshot);
    draw_game_rom_dialog(model, theme, snapshot);
    // Without a mod provider the room's frame ends with the mods dialog.
    if (!draw_lobby_mods_dialog(model, theme, table, host)) return;
    // The mod-files popup waits until the mods dialog is closed and this machine's copy is ready,
    // so it never stacks on the Game ROM dialog.
    if (!model->lobby_mods_open && !snapshot.local_not_ready)
        draw_lobby_mod_files_popup(model, theme, table, host);
}

namespace {

// The first unmet condition of the host's PLAY, or null when PLAY may run.
const char *play_blocker(const LobbySnapshot &s) {
    if (s.seated < 2) return "Waiting for another player to join";
    if (s.local_not_ready) return "Select your copy of the game first";
    if (s.local_missing_count > 0) return "Select the files this lobby's mods need first";
    if (s.not_ready_count > 0)
        return "Waiting for every player to be ready (their copy of the game, or this lobby's "
               "mods)";
    if (s.needs_files_count > 0)
        return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

} // namespace

// The public form of the same check, for callers outside this file.
const char *np_lobby_play_blocker(const LobbySnapshot &snapshot) {
    return play_blocker(snapshot);
}

// Draws the bottom bar from its own snapshot, independent of draw_lobby's. Leave Lobby sits at x0,
// Settings or Room Info at x0 + 160, Mods at x0 + 300, and the PLAY area is 210 pixels wide at the
// right edge of width.
void draw_lobby_footer(LauncherModel *model, const LauncherTheme &theme, float x0, float y,
                       float width) {
    const RedavaLauncherCNetplayCallbacks *table = room_table(model);
    if (!table) return;
    void *user = table->user_data;
    LobbySnapshot snapshot;
    np_lobby_snapshot(model, table, &snapshot);
    const bool host = snapshot.host_here != 0;

    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.2f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    const bool leave = ImGui::Button("Leave Lobby", ImVec2(150.0f, 46.0f));
    // All four pushed colours are popped right after the button, so only Leave Lobby is red.
    ImGui::PopStyleColor(4);
    // Leaving resets the room flags, open dialogs, the ROM dismissal and room_max_players before
    // telling the client and returning to the netplay view. The rest of the footer is skipped for
    // this frame.
    if (leave) {
        s_lobby_rom_dismissed = false;
        model->lan_room = 0;
        model->lobby_settings_open = 0;
        model->lobby_mods_open = 0;
        model->room_max_players = 0;
        if (table->leave_lobby) table->leave_lobby(user);
        launcher_model_set_view(model, kLauncherViewNetplay);
        model->lobby_list_requested = 0;
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(x0 + 160.0f, y));
    // Hosts see Settings and guests see Room Info, which open the same dialog flag. Both reset the
    // sync flag so the dialog reloads.
    if (ImGui::Button(host ? "Settings" : "Room Info", ImVec2(130.0f, 46.0f))) {
        g_lobby_settings_synced = false;
        model->lobby_settings_open = 1;
    }
    text_tooltip(host ? "Room address, match settings, and the mod plan"
                      : "Room address and the settings the host chose");
    // The Mods button exists only when a mod provider is present, matching
    // draw_lobby_mods_dialog's need for one.
    if (model->mod_provider) {
        ImGui::SetCursorScreenPos(ImVec2(x0 + 300.0f, y));
        if (ImGui::Button(host ? "Mods" : "View Mods", ImVec2(130.0f, 46.0f)))
            model->lobby_mods_open = 1;
        text_tooltip(host ? "Pick the mods everyone in this lobby will run"
                          : "See the mods the host has enabled for this lobby");
    }

    const ImVec2 play(x0 + width - 210.0f, y);
    const char *noun = model->media_noun && model->media_noun[0] ? model->media_noun : "ROM";
    ImGui::SetCursorScreenPos(play);
    // A guest without a verified copy gets a select button in place of the PLAY area. A ready
    // guest sees waiting text, vertically centred in the 46-pixel bar.
    if (!host && snapshot.local_not_ready) {
        char label[64];
        snprintf(label, sizeof(label), "Select %s\xE2\x80\xA6##lobby_select_rom", noun);
        if (ImGui::Button(label, ImVec2(210.0f, 46.0f))) lobby_pick_game_rom(model);
        text_tooltip("The match cannot start until you select your copy of the game.");
    } else if (!host) {
        const char *text = "Waiting for the host to start\xE2\x80\xA6";
        ImGui::SetCursorScreenPos(ImVec2(play.x, y + (46.0f - ImGui::GetTextLineHeight()) * 0.5f));
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, text);
    } else {
        const char *blocker = play_blocker(snapshot);
        // The host's PLAY is enabled only when play_blocker finds nothing, and the tooltip then
        // names the first unmet condition.
        if (neon_cta("##lobby_play", "PLAY", ImVec2(210.0f, 46.0f), !blocker, true))
            np_lobby_play(model);
        if (blocker) text_tooltip(blocker);
    }
}
