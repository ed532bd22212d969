// The lobby room end to end: the launcher lobby probe hands the scripted
// fake netplay client to the real launcher window (redava_launcher_run_window
// under Xvfb, driven by an automation script), as a host program with a
// netplay client would. A room this machine creates opens by itself, the
// host's PLAY sends the match settings and the start, and the negotiated
// launch ends the run with the launch answer and the client's record in the
// settings; without a readable ROM the launch is refused and the room stays
// until the script quits, and Leave Lobby leaves the room.
#include "launcher/launcher_core.h"
#include "launcher/launcher_net.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// The 1100 x 880 window: the mode chooser's LAN card, the browser's Host
// Lobby, the Host Lobby dialog's Max Players combo, its entry "3" and
// Create Lobby; the room's PLAY and Leave Lobby, and Later in its Game ROM
// needed dialog.
constexpr const char *kLanCard = "click:230,268";
constexpr const char *kHostLobby = "click:98,818";
constexpr const char *kMaxPlayers = "click:383,414";
constexpr const char *kThreePlayers = "click:383,491";
constexpr const char *kCreateLobby = "click:525,593";
constexpr const char *kPlay = "click:970,818";
constexpr const char *kLeaveLobby = "click:98,818";
constexpr const char *kRomLater = "click:549,492";

struct LobbyRun {
    ChildRun child;
    std::map<std::string, std::string> values; // the probe's key=value lines but "call"
    std::vector<std::string> calls;            // the client's calls, as the probe reports them
    std::string value(const std::string &key) const {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    }
};

// The probe copied into `dir` (so what the launcher writes beside its
// executable stays there); the options of its run there with `script` (none
// when empty).
ChildOptions lobby_probe_options(const TempDir &dir, const std::string &script) {
    copy_program(std::string(CORVATH_BINARY_DIR) + "/tests/corvath_launcher_lobby_probe",
                 dir.file("launcher_lobby_probe"));
    ChildOptions options = xvfb_child_options(dir.path());
    if (!script.empty()) options.set.push_back({"DIZ_SCRIPT", script});
    for (const char *name : {"DIZ_SMOKE_FRAMES", "DIZ_BOOT_TIMING", "PSX_LAUNCHER_BOOT_TIMING",
                             "DIZ_NAV_ALWAYS", "DIZ_FORCE_SCALE", "REDAVA_NETPLAY_LAUNCH"})
        options.unset.push_back(name);
    if (script.empty()) options.unset.push_back("DIZ_SCRIPT");
    return options;
}

// The probe's report of a run that ended.
LobbyRun lobby_result(ChildRun child);

// The probe run in `dir` with `script`.
LobbyRun run_lobby(const TempDir &dir, const std::string &scenario, const std::string &script) {
    const ChildOptions options = lobby_probe_options(dir, script);
    std::vector<std::string> argv = xvfb_run_argv(dir.file("launcher_lobby_probe"));
    argv.push_back(dir.path());
    argv.push_back(scenario);
    return lobby_result(run_child(argv, options));
}

LobbyRun lobby_result(ChildRun child) {
    LobbyRun run;
    run.child = std::move(child);
    std::istringstream lines(run.child.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line[0] == '[') continue;
        if (line.compare(0, equals, "call") == 0)
            run.calls.push_back(line.substr(equals + 1));
        else
            run.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return run;
}

// The calls from the first one starting with `from` on.
std::vector<std::string> calls_from(const std::vector<std::string> &calls,
                                    const std::string &from) {
    for (size_t i = 0; i < calls.size(); i++)
        if (calls[i].rfind(from, 0) == 0) return {calls.begin() + (long)i, calls.end()};
    return {};
}

TEST(LauncherLobbyProgram, HostsPlayAndTheNegotiatedLaunchEndsTheRun) {
    int port = -1;
    for (int p = 42400; p < 42800 && port < 0; p++)
        if (launcher_udp_port_available(p)) port = p;
    ASSERT_GT(port, 0);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("saves/netplay").c_str(), 0755), 0);
    write_text_file(dir.file("saves/netplay/network settings"),
                    "lobby_url=\npreferred_ip=127.0.0.1\npreferred_port=" + std::to_string(port) +
                        "\n");
    // No script command opens the room: creating it does.
    const std::string script = std::string("view:netplay_mode;wait:3;") + kLanCard + ";wait:3;" +
                               kHostLobby + ";wait:3;" + kMaxPlayers + ";wait:3;" + kThreePlayers +
                               ";wait:3;" + kCreateLobby + ";wait:5;" + kPlay + ";wait:30;quit";
    const LobbyRun run = run_lobby(dir, "host", script);
    ASSERT_EQ(run.child.exit_code, 0) << run.child.out << run.child.err;
    EXPECT_EQ(run.value("answer"), std::to_string(kLauncherAnswerLaunch)) << run.child.out;
    const std::vector<std::string> expected = {
        "create_lobby(Kel's Lobby,127.0.0.1:" + std::to_string(port) + ",1,3)",
        "set_rollback(1)",
        "set_input_delay(7)",
        "set_input_prediction(11)",
        "set_mods_ready(1)",
        "start_match",
        "launch_fetch",
        "launch_taken"};
    EXPECT_EQ(calls_from(run.calls, "create_lobby"), expected) << run.child.out;
    EXPECT_EQ(run.value("launch_copied"), "1");
}

TEST(LauncherLobbyProgram, WithoutAReadableRomTheLaunchIsRefusedAndTheRoomStays) {
    TempDir dir;
    const LobbyRun run =
        run_lobby(dir, "room",
                  std::string("wait:5;") + kRomLater + ";wait:3;" + kLeaveLobby + ";wait:5;quit");
    ASSERT_EQ(run.child.exit_code, 0) << run.child.out << run.child.err;
    EXPECT_EQ(run.value("answer"), std::to_string(kLauncherAnswerQuit))
        << "only the script's quit ends the run";
    const std::string line = "netplay: launch refused: no verified ROM selected\n";
    const size_t first = run.child.err.find(line);
    ASSERT_NE(first, std::string::npos) << run.child.err;
    EXPECT_EQ(run.child.err.find(line, first + 1), std::string::npos) << "taken: refused once";
    // Then the browser the room returned to asks the client for its lobbies.
    std::vector<std::string> calls = calls_from(run.calls, "launch_fetch");
    if (calls.size() > 3) calls.resize(3);
    const std::vector<std::string> expected = {"launch_fetch", "launch_taken", "leave_lobby"};
    EXPECT_EQ(calls, expected) << run.child.out;
    EXPECT_EQ(run.value("launch_zero"), "1");
}

// Escape, pressed through the X server, dismisses each of the room's
// dialogs as its own button does: "Swap seats?" as Keep my seat (the client
// is told no), "Game ROM needed" and the mod files' dialog as Later (the
// room stays, and the window's close quits).
TEST(LauncherLobbyProgram, EscapeDismissesEachRoomDialogAsItsButtonDoes) {
    for (const char *scenario : {"swap", "room", "files"}) {
        SCOPED_TRACE(scenario);
        TempDir dir;
        XSession x(dir.file("display.txt"), "1280x1024");
        const ChildOptions options = lobby_probe_options(dir, "");
        std::vector<std::string> argv = x.argv(dir.file("launcher_lobby_probe"));
        argv.push_back(dir.path());
        argv.push_back(scenario);
        bool dismissed = false;
        const LobbyRun run =
            lobby_result(x_driven_run(x, argv, options, 900, [&](const XBox &window) {
                dismissed = x_escape_closes_dialog(x, window);
            }));
        ASSERT_EQ(run.child.exit_code, 0) << run.child.out << run.child.err;
        EXPECT_TRUE(dismissed) << "the dialog still shows";
        EXPECT_EQ(run.value("answer"), std::to_string(kLauncherAnswerQuit));
        const bool declined =
            std::find(run.calls.begin(), run.calls.end(), "answer_seat_swap(0)") != run.calls.end();
        EXPECT_EQ(declined, std::string(scenario) == "swap") << run.child.out;
    }
}

} // namespace
