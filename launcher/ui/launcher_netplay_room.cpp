// The lobby room's match start: see launcher_netplay_room.h.
#include "launcher/ui/launcher_netplay_room.h"

#include "launcher/launcher_display.h"
#include "launcher/launcher_media.h"

#include <stdio.h>
#include <string.h>

bool g_lobby_settings_synced = false;

namespace {

template <size_t N>
void set_text(char (&out)[N], const char *text) {
    snprintf(out, N, "%s", text ? text : "");
}

const RedavaLauncherCNetplayCallbacks *room_table(const LauncherModel *model) {
    return model && model->netplay_enabled ? model->netplay_callbacks : nullptr;
}

} // namespace

int np_auto_input_delay(int rtt_ms, bool rollback) {
    if (rollback) {
        if (rtt_ms < 50) return 4;
        if (rtt_ms < 80) return 5;
        if (rtt_ms < 120) return 7;
        if (rtt_ms < 160) return 8;
        if (rtt_ms < 200) return 9;
        return 10;
    }
    if (rtt_ms <= 0) return 4;
    const int frames = (rtt_ms + 32) / 33 + 3;
    return frames > 20 ? 20 : frames;
}

int np_auto_input_prediction(int input_delay) {
    const int prediction = (input_delay > 2 ? input_delay : 2) + 4;
    return prediction > 16 ? 16 : prediction;
}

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

void np_lobby_play(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = room_table(model);
    if (!table) return;
    void *user = table->user_data;
    const bool rollback = model->rollback != 0;
    if (table->set_rollback) table->set_rollback(user, rollback ? 1 : 0);
    const int rtt = np_peer_rtt(table);
    if (!model->manual_input_delay && table->set_input_delay) {
        model->input_delay = np_auto_input_delay(rtt, rollback);
        table->set_input_delay(user, model->input_delay);
    }
    if (rollback && !model->manual_input_prediction && table->set_input_prediction) {
        model->input_prediction = np_auto_input_prediction(model->input_delay);
        table->set_input_prediction(user, model->input_prediction);
    }
    if (table->set_mods_ready)
        table->set_mods_ready(
            user, !table->missing_mod_count || table->missing_mod_count(user) == 0 ? 1 : 0);
    if (table->start_match && table->start_match(user, &model->settings) == 0) {
        model->netplay_status[0] = '\0';
        if (table->launch_pending && table->launch_pending(user))
            np_try_launch(model);
        else
            set_text(model->netplay_status, "Starting match\xE2\x80\xA6");
    } else {
        set_text(model->netplay_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
    }
}

void np_try_launch(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = room_table(model);
    if (!table || !table->launch_fetch) return;
    void *user = table->user_data;
    RedavaLauncherCNetplayLaunch launch = {};
    if (!table->launch_fetch(user, &launch)) return;
    uint32_t first = 0;
    memcpy(&first, launch.bytes, sizeof(first));
    if (!first) return;

    if (!launcher_model_can_launch(model)) {
        const char *noun = model->media_noun && model->media_noun[0] ? model->media_noun : "ROM";
        fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        snprintf(model->netplay_status, sizeof(model->netplay_status),
                 "Cannot start: select your %s first.", noun);
        if (table->launch_taken) table->launch_taken(user);
        return;
    }
    const RedavaLauncherCModProvider *mods = model->mod_provider;
    if (mods && mods->clear_for_match) {
        const char *rom = launcher_model_rom_path(model);
        if (!mods->clear_for_match(mods->user_data, rom ? rom : "")) {
            const char *why = mods->last_error ? mods->last_error(mods->user_data) : nullptr;
            set_text(model->mod_status, why && why[0] ? why : "The mod operation failed.");
            snprintf(model->netplay_status, sizeof(model->netplay_status), "Cannot start: %.140s",
                     model->mod_status[0]
                         ? model->mod_status
                         : "this lobby's mods could not be applied on this machine.");
            return;
        }
    }
    static_assert(sizeof(launch.bytes) == sizeof(model->settings.netplay_launch),
                  "the launch record fills the settings' launch block");
    memcpy(model->settings.netplay_launch, launch.bytes, sizeof(launch.bytes));
    if (table->launch_taken) table->launch_taken(user);
    model->exit_action = 1;
}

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
        model->lobby_list_requested = 0;
    }
}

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

const char kHostSpectatingRefused[] =
    "This room cannot run the match with the host in the spectator table.";

void seat_refused(LauncherModel *model, const LobbySeatView &view, int row) {
    snprintf(model->netplay_status, sizeof(model->netplay_status),
             "Could not move to %s%d (seat refused by the host).", view.label_prefix, row + 1);
}

} // namespace

void np_lobby_drop(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table,
                   const LobbySeatView *views, int view_count, int target_view, int target_row,
                   int payload, bool viewer_is_host) {
    if (!model || !table || !views || target_view < 0 || target_view >= view_count) return;
    const LobbySeatView &to = views[target_view];
    if (target_row < 0 || target_row >= to.count) return;
    // The payload is looked up only inside the views' ranges.
    int from_view = -1;
    int from_row = -1;
    for (int v = 0; v < view_count && from_view < 0; v++) {
        // In 64 bits: a first index from the client must not wrap the range.
        const long long row = (long long)payload - views[v].first_index;
        if (row >= 0 && row < views[v].count) {
            from_view = v;
            from_row = (int)row;
        }
    }
    if (from_view < 0) return;
    void *user = table->user_data;
    const LobbySeatView &from = views[from_view];
    const RedavaLauncherCNetplayMember &mover = from.rows[from_row];
    const RedavaLauncherCNetplayMember &occupant = to.rows[target_row];
    const bool occupied = to.present[target_row] != 0;
    const int target = to.first_index + target_row;
    const auto move = [&] {
        if (table->move_member(user, payload, target) != 0)
            snprintf(model->netplay_status, sizeof(model->netplay_status),
                     "Could not move %s to %s%d.", mover.name, to.label_prefix, target_row + 1);
    };

    if (!mover.is_local) {
        if (viewer_is_host && target != payload && table->move_member) move();
        return;
    }
    if (target == payload) return;
    const bool may_spectate = table->host_may_spectate && table->host_may_spectate(user) != 0;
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
