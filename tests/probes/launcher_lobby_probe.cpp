// The launcher lobby probe: a host program that hands the scripted fake
// netplay client to the real launcher window (redava_launcher_run_window,
// under Xvfb in the tests) and reports what the run did with it.
//
//   launcher_lobby_probe DIR host
//       not in a room yet; LAN rooms of up to 3 players, for which the
//       client asks for rollback. Creating a room enters it with the guest
//       Ona at 95 ms; starting the match leaves a launch pending. The ROM
//       DIR/game.sfc exists.
//   launcher_lobby_probe DIR room
//       already hosting that room, with a launch pending, and no readable
//       ROM.
//   launcher_lobby_probe DIR swap
//       already hosting that room with the ROM DIR/game.sfc; Ona asks for
//       this machine's seat.
//   launcher_lobby_probe DIR files
//       already hosting that room with the ROM DIR/game.sfc, running the
//       mod "Alpha" whose feature needs a file not yet selected.
//
// config.ini is DIR/config.ini; DIZ_SCRIPT comes from the environment. Both
// rooms hold the host Kel (this machine) and Ona. Leaving the room leaves
// it in the client, and taking the launch clears it there. Prints
// "answer=N", "call=..." for every call the launcher made to the client
// except the ones it makes every frame, "launch_copied=0|1" (the settings'
// netplay_launch equals the client's record) and "launch_zero=0|1".
#include "launcher/launcher_core.h"
#include "support/fake_mod_provider.h"
#include "support/fake_netplay_table.h"

#include <stdio.h>
#include <string.h>
#include <string>

namespace {

FakeNetplayTable g_netplay;
FakeModProvider g_mods;

RedavaLauncherCNetplayMember member(int index, const char *name, int ping, bool here) {
    RedavaLauncherCNetplayMember m = {};
    m.index = index;
    snprintf(m.name, sizeof(m.name), "%s", name);
    m.ping_ms = ping;
    m.is_local = here ? 1 : 0;
    m.is_host = here ? 1 : 0;
    m.ready = 1;
    return m;
}

FakeNetplayTable &self(void *user) {
    return *static_cast<FakeNetplayTable *>(user);
}

// The room the client is in once it was created or joined.
void enter_room(FakeNetplayTable &fake) {
    fake.in_lobby = 1;
    fake.is_host = 1;
    fake.room_max_players = 3;
    fake.members = {member(0, "Kel", 0, true), member(1, "Ona", 95, false)};
}

// The slots whose answers change with what the launcher asked.
void script_the_room(FakeNetplayTable &fake) {
    RedavaLauncherCNetplayCallbacks &slots = fake.slots();
    slots.create_lobby = [](void *u, const char *name, const char *address, const char *,
                            const RedavaLauncherCSettings *, int lan_only, int players) {
        self(u).record(std::string("create_lobby(") + (name ? name : "") + "," +
                       (address ? address : "") + "," + std::to_string(lan_only) + "," +
                       std::to_string(players) + ")");
        enter_room(self(u));
        return 0;
    };
    slots.start_match = [](void *u, const RedavaLauncherCSettings *) {
        self(u).record("start_match");
        self(u).launch_pending = 1;
        return 0;
    };
    slots.launch_taken = [](void *u) {
        self(u).record("launch_taken");
        self(u).launch_pending = 0;
    };
    slots.leave_lobby = [](void *u) {
        self(u).record("leave_lobby");
        self(u).in_lobby = 0;
    };
}

// Calls made every frame while a page shows, left out of the report.
bool every_frame(const std::string &call) {
    for (const char *slot : {"poll",
                             "is_host",
                             "in_lobby",
                             "member_count",
                             "member_get",
                             "last_error",
                             "get_",
                             "set_can_launch",
                             "launch_pending",
                             "room_max_players",
                             "max_players",
                             "spectator",
                             "lobby_mod",
                             "lobby_chat",
                             "seat_swap_state",
                             "link_lobbies",
                             "lobby_count",
                             "lobby_get",
                             "is_connect",
                             "signin",
                             "automatch",
                             "server_",
                             "online_player",
                             "match_offer",
                             "relay_variant",
                             "host_may_spectate",
                             "missing_mod_count",
                             "mod_download",
                             "can_download",
                             "account_name",
                             "local_ip",
                             "host_address_get",
                             "refresh_lobbies",
                             "set_browse_mode",
                             "browser_switch"})
        if (call.rfind(slot, 0) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return 64;
    const std::string dir = argv[1];
    const std::string scenario = argv[2];
    if (scenario != "host" && scenario != "room" && scenario != "swap" && scenario != "files")
        return 64;

    const std::string config_path = dir + "/config.ini";
    std::string rom = dir + "/missing.sfc";
    if (scenario != "room") {
        rom = dir + "/game.sfc";
        FILE *file = fopen(rom.c_str(), "wb");
        if (!file) return 2;
        fputs("rom", file);
        fclose(file);
    }
    g_netplay.player_name = "Kel";
    g_netplay.local_ip = "127.0.0.1";
    g_netplay.max_players = 3;
    g_netplay.set_max_players_answer = 1; // rollback suits these rooms
    for (size_t i = 0; i < sizeof(g_netplay.launch.bytes); i++)
        g_netplay.launch.bytes[i] = static_cast<unsigned char>(i * 13 + 5);
    script_the_room(g_netplay);
    if (scenario == "room") {
        enter_room(g_netplay);
        g_netplay.launch_pending = 1;
    }
    if (scenario == "swap") {
        enter_room(g_netplay);
        g_netplay.slots().incoming_swap_get = [](void *, char *name, int *requester) {
            snprintf(name, 64, "Ona");
            *requester = 1;
            return 1;
        };
    }
    if (scenario == "files") {
        enter_room(g_netplay);
        g_mods.add_resource(g_mods.add("pkgA", "featA"), "a1", "Disc 1", true);
        RedavaLauncherCNetplayLobbyMod mod = {};
        snprintf(mod.package_id, sizeof(mod.package_id), "pkgA");
        snprintf(mod.title, sizeof(mod.title), "Alpha");
        snprintf(mod.feature_ids, sizeof(mod.feature_ids), "featA");
        mod.installed = 1;
        g_netplay.lobby_mods = {mod};
    }

    RedavaLauncherCConfig config = {};
    config.system_name = "SUPER NINTENDO";
    config.display_name = "Probe Game";
    config.config_path = config_path.c_str();
    config.netplay_enabled = 1;
    config.netplay_callbacks = g_netplay.table();
    if (scenario == "files") config.mod_provider = &g_mods.table;
    RedavaLauncherCSettings settings = {};
    snprintf(settings.netplay_name, sizeof(settings.netplay_name), "Kel");
    char rom_out[1024] = "";
    const int answer = redava_launcher_run_window("Probe", &settings, &config, rom.c_str(), rom_out,
                                                  sizeof(rom_out));

    printf("answer=%d\n", answer);
    for (const std::string &call : g_netplay.calls)
        if (!every_frame(call)) printf("call=%s\n", call.c_str());
    bool zero = true;
    for (unsigned char byte : settings.netplay_launch) zero = zero && byte == 0;
    printf(
        "launch_copied=%d\nlaunch_zero=%d\n",
        memcmp(settings.netplay_launch, g_netplay.launch.bytes, sizeof(g_netplay.launch.bytes)) == 0
            ? 1
            : 0,
        zero ? 1 : 0);
    return 0;
}
