// The netplay pages in the real frame loop with the scripted fake client set
// on the model: the mode chooser's cards lead to the lobby browser (the
// online one asks the client to connect and reports a server that never
// answers, the LAN one lists the client's rooms), and Host Lobby refuses a
// busy UDP port without asking the client, or creates the room on a free
// one and remembers the port in the network settings file; choosing one of
// two advertised addresses rewrites that file at once.
#include "launcher/launcher_net.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The 800 x 600 window's mode cards and the browser's Host Lobby and the
// dialog's Create Lobby buttons.
constexpr const char *kLanCard = "click:200,270";
constexpr const char *kOnlineCard = "click:590,270";
constexpr const char *kHostLobby = "click:98,538";
constexpr const char *kCreateLobby = "click:374,466";
// The dialog's address combo and its second entry.
constexpr const char *kAddressCombo = "click:312,353";
constexpr const char *kSecondAddress = "click:274,430";

LauncherFrameRun run_pages(const TempDir &dir, const std::vector<std::string> &args,
                           const std::string &script) {
    std::vector<std::string> all = {"page", "view=8", "name=Kel"};
    all.insert(all.end(), args.begin(), args.end());
    return launcher_frame_run(dir.path(), all, {{"DIZ_SCRIPT", script}});
}

TEST(LauncherNetplayPages, CardsLeadToTheBrowser) {
    {
        TempDir dir;
        LauncherFrameRun run =
            run_pages(dir, {"netplay=1"}, std::string("wait:3;") + kOnlineCard + ";wait:5;quit");
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        ASSERT_TRUE(run.model);
        EXPECT_EQ(run.model->view, kLauncherViewNetplay);
        EXPECT_EQ(run.model->netplay_mode, 2);
        EXPECT_EQ(run.value("connects"), "1");
        EXPECT_EQ(run.value("netplay_status"), "Could not reach lobby server.");
    }
    {
        TempDir dir;
        LauncherFrameRun run =
            run_pages(dir, {"netplay=lan"}, std::string("wait:3;") + kLanCard + ";wait:5;quit");
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        ASSERT_TRUE(run.model);
        EXPECT_EQ(run.model->view, kLauncherViewNetplay);
        EXPECT_EQ(run.model->netplay_mode, 1);
        EXPECT_EQ(run.value("connects"), "0") << "LAN needs no server";
        EXPECT_GE(std::stoi(run.value("lobby_gets")), 2);
        EXPECT_EQ(run.value("netplay_status"), "");
    }
}

TEST(LauncherNetplayPages, HostLobbyRefusesABusyPortAndCreatesOnAFreeOne) {
    int port = -1;
    for (int p = 42000; p < 42400 && port < 0; p++)
        if (launcher_udp_port_available(p)) port = p;
    ASSERT_GT(port, 0);
    const std::string script = std::string("wait:3;") + kLanCard + ";wait:3;" + kHostLobby +
                               ";wait:3;" + kCreateLobby + ";wait:3;quit";
    const std::string port_arg = "host_port=" + std::to_string(port);
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons((uint16_t)port);
        ASSERT_EQ(bind(fd, (sockaddr *)&addr, sizeof(addr)), 0);
        TempDir dir;
        LauncherFrameRun run = run_pages(dir, {"netplay=lan", port_arg}, script);
        close(fd);
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        ASSERT_TRUE(run.model);
        EXPECT_EQ(run.value("creates"), "0");
        EXPECT_EQ(run.model->host_dialog_open, 1) << "the dialog stays with its error";
    }
    TempDir dir;
    LauncherFrameRun run = run_pages(dir, {"netplay=lan", port_arg}, script);
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    ASSERT_TRUE(run.model);
    EXPECT_EQ(run.value("create"),
              "create_lobby(Kel's Lobby,127.0.0.1:" + std::to_string(port) + ",1,2)");
    EXPECT_EQ(run.model->host_dialog_open, 0);
    EXPECT_EQ(run.model->lan_room, 1);
    EXPECT_EQ(read_text_file(dir.file("saves/netplay/network settings")),
              "lobby_url=\npreferred_ip=127.0.0.1\npreferred_port=" + std::to_string(port) + "\n");
}

TEST(LauncherNetplayPages, ChoosingAnAdvertisedAddressRewritesTheFile) {
    TempDir dir;
    LauncherFrameRun run =
        run_pages(dir, {"netplay=lan2", "host_port=7790"},
                  std::string("wait:3;") + kLanCard + ";wait:3;" + kHostLobby + ";wait:3;" +
                      kAddressCombo + ";wait:3;" + kSecondAddress + ";wait:3;quit");
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    ASSERT_TRUE(run.model);
    EXPECT_STREQ(run.model->host_ip, "10.0.0.9");
    EXPECT_EQ(run.value("creates"), "0");
    EXPECT_EQ(read_text_file(dir.file("saves/netplay/network settings")),
              "lobby_url=\npreferred_ip=10.0.0.9\npreferred_port=7790\n");
}

} // namespace
