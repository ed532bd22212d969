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
