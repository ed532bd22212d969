// The lobby browser and its actions against the scripted fake client, in a
// temporary working folder (hosting rewrites the network settings file):
// connection texts and list requests, lobby cells, joins, the Join Direct
// port rule, hosting on busy and free UDP ports, the advertised address
// choices, and the automatch label and offer countdown.
#include "launcher/launcher_net.h"
#include "launcher/ui/launcher_netplay_browser.h"
#include "launcher/ui/launcher_netplay_dialogs.h"
#include "support/fake_netplay_table.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <limits.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Builds a lobby with one player and a latency of -1, which the latency cell shows as the muted
// no-value case. snprintf cuts an overlong id or name to fit its field.
RedavaLauncherCNetplayLobby lobby(const char *id, const char *name, int seats, int locked) {
    RedavaLauncherCNetplayLobby l = {};
    snprintf(l.id, sizeof(l.id), "%s", id);
    snprintf(l.name, sizeof(l.name), "%s", name);
    l.players = 1;
    l.seats = seats;
    l.password_required = locked;
    l.latency_ms = -1;
    return l;
}

// A UDP socket bound to a port for the test's lifetime.
class BusyPort {
  public:
    explicit BusyPort(int port) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons((uint16_t)port);
        // bound_ records whether both the socket and the bind succeeded. The busy-port test checks
        // it before relying on the port being taken.
        bound_ = fd_ >= 0 && bind(fd_, (sockaddr *)&addr, sizeof(addr)) == 0;
    }
    ~BusyPort() {
        if (fd_ >= 0) close(fd_);
    }
    bool bound() const { return bound_; }

  private:
    int fd_ = -1;
    bool bound_ = false;
};

class NetplayBrowserTest : public ::testing::Test {
  protected:
    // Every test starts on the netplay view with netplay on, the fake's table installed, no lobby
    // selected and a client room size of 4. A nickname is set so the name prompt stays closed
    // unless a test clears it.
    void SetUp() override {
        cwd_.emplace(dir_.path());
        model_->netplay_enabled = 1;
        model_->netplay_callbacks = fake_.table();
        model_->view = kLauncherViewNetplay;
        model_->selected_lobby = -1;
        fake_.max_players = 4;
        snprintf(model_->settings.netplay_name, sizeof(model_->settings.netplay_name), "Kel");
    }
    // Restores the old working folder before the temporary folder is removed with the fixture.
    void TearDown() override { cwd_.reset(); }
    // Draws one frame of the netplay page, which is where the browser's per-visit work happens.
    void page() {
        window_.frame([&] { draw_netplay(model_.get(), theme_); });
    }
    // Reads the file that a successful hosting call rewrites.
    std::string settings_file() const {
        return read_text_file(dir_.file("saves/netplay/network settings"));
    }
    // A port with the next one free, found on this machine.
    static int busy_candidate() {
        // Steps by two, so each candidate's next port is a different pair from the last. Binding
        // the candidate leaves port + 1 free for the online host to move to.
        for (int port = 41000; port < 41400; port += 2)
            if (launcher_udp_port_available(port) && launcher_udp_port_available(port + 1))
                return port;
        return -1;
    }

    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
    FakeNetplayTable fake_;
    LauncherTheme theme_ = {};
    ImGuiWindowFixture window_{1000.0f, 600.0f};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

// Runs first: the browser reads the network settings file on its first
// display in the process.
TEST_F(NetplayBrowserTest, FirstDisplayReadsTheFileAndOnlineListFallsBackToUnreachable) {
    // The path is relative, so the folder is made inside the temporary working folder.
    ASSERT_EQ(system("mkdir -p 'saves/netplay'"), 0);
    // The preferred address is the second of the two listed below, so choosing it shows the
    // preference wins over list order.
    write_text_file(dir_.file("saves/netplay/network settings"),
                    "lobby_url=lobby.test:9000\npreferred_ip=10.0.0.9\n");
    fake_.host_addresses.push_back({"10.0.0.8", "Wired"});
    fake_.host_addresses.push_back({"10.0.0.9", "Wireless"});
    model_->netplay_mode = 2;
    // This client reports "connecting" once asked to connect.
    fake_.slots().connect = [](void *user) {
        auto *fake = static_cast<FakeNetplayTable *>(user);
        fake->record("connect");
        fake->connecting = 1;
    };
    // The first frame reads the file once, passes the lobby URL to the client, picks the preferred
    // address, connects and marks the list as requested.
    page();
    EXPECT_EQ(fake_.count("set_lobby_url(lobby.test:9000)"), 1);
    EXPECT_STREQ(model_->host_ip, "10.0.0.9");
    EXPECT_EQ(fake_.count("connect"), 1);
    EXPECT_EQ(model_->lobby_list_requested, 1);
    EXPECT_STREQ(model_->netplay_status, "Connecting to lobby server\xE2\x80\xA6");

    // Once the client is neither connecting nor connected, the status turns to the unreachable
    // message. connect is not called again because the list was already requested during this
    // visit.
    fake_.connecting = 0;
    page();
    EXPECT_STREQ(model_->netplay_status, "Could not reach lobby server.");
    EXPECT_EQ(fake_.count("connect"), 1) << "one list request per visit";

    // LAN mode needs no server: the next visit asks the LAN list.
    model_->netplay_mode = 1;
    // Clearing the flag stands for a new visit to the page.
    model_->lobby_list_requested = 0;
    page();
    EXPECT_EQ(fake_.count("set_browse_mode(1)"), 2);
    EXPECT_STREQ(model_->netplay_status, "");
    EXPECT_EQ(fake_.count("set_lobby_url"), 1) << "the file is read once";
}

TEST_F(NetplayBrowserTest, OnceAVisitTheBrowserAsksForAName) {
    // An empty nickname opens the name dialog on the first frame. player_name_prompted then stays
    // set, so closing the dialog does not bring it back on the next frame.
    model_->settings.netplay_name[0] = '\0';
    model_->netplay_mode = 1;
    page();
    EXPECT_EQ(model_->player_name_open, 1);
    EXPECT_EQ(model_->player_name_prompted, 1);
    model_->player_name_open = 0;
    page();
    EXPECT_EQ(model_->player_name_open, 0);
}

TEST_F(NetplayBrowserTest, LobbyCells) {
    RedavaLauncherCNetplayLobby l = lobby("x", "", 2, 0);
    struct Case {
        int latency, estimated;
        const char *text;
        bool muted;
    } latencies[] = {
        {-1, 0, "\xE2\x80\x94", true}, {40, 1, "~40 ms", true}, {25, 0, "25 ms", false}};
    // An unknown latency and an estimated one are both muted, and the estimated value carries a ~
    // prefix. A measured value is shown plainly.
    for (const Case &c : latencies) {
        l.latency_ms = c.latency;
        l.latency_estimated = c.estimated;
        char text[32];
        bool muted = false;
        np_latency_text(l, text, sizeof(text), &muted);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(muted, c.muted) << c.text;
    }
    struct Label {
        const char *name;
        int kind, locked;
        const char *text;
    } labels[] = {{"", 0, 0, "Unnamed lobby"},
                  {"Den", 0, 1, "Den  [locked]"},
                  {"Den", 1, 0, "Den  [DID-Idaz]"},
                  {"Den", 1, 1, "Den  [DID-Idaz] [locked]"}};
    // An empty name becomes "Unnamed lobby". Kind 1 appends a tag, and a lock appends "[locked]"
    // after it.
    for (const Label &c : labels) {
        l = lobby("x", c.name, 2, c.locked);
        l.kind = c.kind;
        char text[96];
        np_lobby_label(l, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(NetplayBrowserTest, JoiningListedLobbies) {
    fake_.lobbies = {lobby("abc", "Locked", 4, 1), lobby("lan:192.168.1.4:7777", "Lan", 2, 0),
                     lobby("srv1", "Online", 0, 0)};
    model_->selected_lobby = 0;
    snprintf(model_->join_password, sizeof(model_->join_password), "old");
    // A locked lobby opens the password dialog and clears the old password without calling join.
    np_join_selected(model_.get());
    EXPECT_EQ(model_->join_lobby_open, 1);
    EXPECT_STREQ(model_->join_password, "");
    EXPECT_EQ(fake_.count("join_lobby"), 0);

    model_->selected_lobby = 1;
    // An id starting with "lan:" marks a LAN room, and the address is the text after that prefix.
    np_join_selected(model_.get());
    EXPECT_EQ(model_->lan_room, 1);
    EXPECT_STREQ(model_->lan_room_address, "192.168.1.4:7777");

    model_->selected_lobby = 2;
    np_join_selected(model_.get());
    EXPECT_EQ(model_->lan_room, 0);
    EXPECT_STREQ(model_->lan_room_address, "");
    // An online lobby listing 0 seats takes the client's room size of 4.
    EXPECT_EQ(model_->room_max_players, 4) << "seats 0: the client's room size";

    struct Case {
        int selected, rc;
        const char *status;
    } failures[] = {
        {-1, 0, "Select a lobby from the server list."},
        {7, 0, "Selected lobby is no longer available."},
        {2, -3,
         "No LAN/Direct IP lobby at that address. If the host is online, join from the server "
         "list."},
        {2, 1, "Could not join lobby."},
    };
    // Index -1 means nothing is selected. Index 7 lies past the three listed lobbies. Return codes
    // -3 and 1 each map to their own message.
    for (const Case &c : failures) {
        model_->selected_lobby = c.selected;
        fake_.join_lobby_result = c.rc;
        np_join_selected(model_.get());
        EXPECT_STREQ(model_->netplay_status, c.status);
    }

    // The locked lobby's password dialog.
    model_->selected_lobby = 0;
    snprintf(model_->join_password, sizeof(model_->join_password), "pw");
    fake_.join_lobby_result = -2;
    // A result of -2 keeps the dialog open with the password message. The count of 2 below
    // includes this failed attempt.
    EXPECT_FALSE(np_join_with_password(model_.get()));
    EXPECT_STREQ(model_->netplay_status, "Incorrect password.");
    fake_.join_lobby_result = 0;
    EXPECT_TRUE(np_join_with_password(model_.get()));
    EXPECT_EQ(fake_.count("join_lobby(abc,pw)"), 2);
    EXPECT_EQ(model_->join_lobby_open, 0);
    EXPECT_EQ(model_->room_max_players, 4);
}

TEST_F(NetplayBrowserTest, JoinDirectNeedsAPortFrom1To65535) {
    struct Case {
        const char *port;
        bool valid;
    } cases[] = {{"0", false},   {"65536", false}, {"77a7", false}, {"", false},
                 {"7777", true}, {"1", true},      {"65535", true}, {"000001", false}};
    // Only plain digits from 1 to 65535 are accepted. Leading zeros are refused, as "000001"
    // shows.
    for (const Case &c : cases) EXPECT_EQ(np_port_text_valid(c.port), c.valid) << c.port;

    snprintf(model_->direct_host_ip, sizeof(model_->direct_host_ip), "10.1.1.1");
    snprintf(model_->direct_port, sizeof(model_->direct_port), "7777");
    fake_.join_lobby_result = -3;
    // Join Direct builds a "lan:" id from the typed address and port with an empty password. A -3
    // result gives the no-response text, which the later count of 2 includes.
    EXPECT_FALSE(np_join_direct(model_.get()));
    EXPECT_NE(strstr(model_->netplay_status, "No response from that IP:port."), nullptr);
    fake_.join_lobby_result = 0;
    model_->join_direct_open = 1;
    EXPECT_TRUE(np_join_direct(model_.get()));
    EXPECT_EQ(fake_.count("join_lobby(lan:10.1.1.1:7777,)"), 2);
    EXPECT_EQ(model_->lan_room, 1);
    EXPECT_STREQ(model_->lan_room_address, "10.1.1.1:7777");
    EXPECT_EQ(model_->join_direct_open, 0);
}

TEST_F(NetplayBrowserTest, AdvertisedAddressChoices) {
    // The empty address and the repeated address are dropped, leaving 2 entries. Each entry keeps
    // its label 64 bytes after the address text.
    fake_.host_addresses = {
        {"10.0.0.8", "Wired"}, {"", "none"}, {"10.0.0.8", "again"}, {"10.0.0.9", ""}};
    snprintf(model_->preferred_ip, sizeof(model_->preferred_ip), "10.0.0.9");
    np_refresh_host_ip(model_.get());
    EXPECT_EQ(model_->host_address_count, 2);
    EXPECT_STREQ(model_->host_ip, "10.0.0.9");
    EXPECT_STREQ(model_->host_addresses[0] + 64, "Wired");

    snprintf(model_->preferred_ip, sizeof(model_->preferred_ip), "172.16.0.1");
    // An unknown preferred address falls back to the first entry and overwrites the preference.
    np_refresh_host_ip(model_.get());
    EXPECT_STREQ(model_->host_ip, "10.0.0.8") << "an unknown wish takes the first";
    EXPECT_STREQ(model_->preferred_ip, "10.0.0.8");

    // With no address list, the client's single local address is used and labelled as the local
    // network.
    fake_.host_addresses.clear();
    fake_.local_ip = "192.168.0.3";
    np_refresh_host_ip(model_.get());
    EXPECT_EQ(model_->host_address_count, 1);
    EXPECT_STREQ(model_->host_addresses[0] + 64, "Local network");

    fake_.local_ip = "";
    // With neither source available, the host address reads "Unavailable", but the stored
    // preference from the previous call is kept.
    np_refresh_host_ip(model_.get());
    EXPECT_EQ(model_->host_address_count, 0);
    EXPECT_STREQ(model_->host_ip, "Unavailable");
    EXPECT_STREQ(model_->preferred_ip, "192.168.0.3") << "the wish is kept";
}

TEST_F(NetplayBrowserTest, CreateLobbyNeedsAnAddressAndAPort) {
    struct Case {
        const char *ip, *port;
        bool enabled;
    } cases[] = {{"10.0.0.8", "7777", true},      {"Unavailable", "7777", false},
                 {"Detecting...", "7777", false}, {"", "7777", false},
                 {"10.0.0.8", "0", false},        {"10.0.0.8", "70000", false}};
    // Creation needs a real address, not a placeholder text or an empty string, and a port text
    // that passes the 1..65535 rule.
    for (const Case &c : cases) {
        snprintf(model_->host_ip, sizeof(model_->host_ip), "%s", c.ip);
        snprintf(model_->host_port, sizeof(model_->host_port), "%s", c.port);
        EXPECT_EQ(np_host_create_enabled(model_.get()), c.enabled) << c.ip << " " << c.port;
    }
}

TEST_F(NetplayBrowserTest, HostingOnABusyPort) {
    const int port = busy_candidate();
    ASSERT_GT(port, 0);
    BusyPort busy(port);
    ASSERT_TRUE(busy.bound());
    snprintf(model_->host_ip, sizeof(model_->host_ip), "10.0.0.8");
    snprintf(model_->host_port, sizeof(model_->host_port), "%d", port);
    snprintf(model_->host_lobby_name, sizeof(model_->host_lobby_name), "Kel's Lobby");
    // Eight seats are asked for, but the created lobby and room_max_players both use the client's
    // size of 4.
    model_->host_max_players = 8;

    // A LAN-only room refuses the busy port and creates nothing.
    model_->host_lan_only = 1;
    // A LAN-only room fails on the busy port, with the port number in the message, and never calls
    // create_lobby.
    EXPECT_FALSE(np_host_create(model_.get()));
    const std::string refused = "Port " + std::to_string(port) +
                                " is already in use. Choose a different port for this LAN lobby.";
    EXPECT_EQ(std::string(np_host_create_status()), refused);
    EXPECT_EQ(fake_.count("create_lobby"), 0);

    // An online room moves to the next free port and remembers it.
    model_->host_lan_only = 0;
    model_->host_dialog_open = 1;
    fake_.connected = 1;
    // Online hosting moves to port + 1, which busy_candidate left free. It writes that port back
    // to host_port and saves the address and port to the settings file.
    EXPECT_TRUE(np_host_create(model_.get()));
    const std::string moved = "10.0.0.8:" + std::to_string(port + 1);
    EXPECT_EQ(fake_.count("create_lobby(Kel's Lobby," + moved + ",0,4)"), 1);
    EXPECT_EQ(std::string(model_->host_port), std::to_string(port + 1));
    EXPECT_EQ(std::string(model_->lan_room_address), moved);
    EXPECT_EQ(model_->room_max_players, 4);
    EXPECT_EQ(model_->lan_room, 0);
    EXPECT_EQ(model_->host_dialog_open, 0);
    EXPECT_STREQ(np_host_create_status(), "");
    EXPECT_EQ(settings_file(), "lobby_url=\npreferred_ip=10.0.0.8\npreferred_port=" +
                                   std::to_string(port + 1) + "\n");

    // The client's own refusals.
    fake_.create_lobby_result = -4;
    EXPECT_FALSE(np_host_create(model_.get()));
    EXPECT_NE(strstr(np_host_create_status(), "No free UDP port near"), nullptr);
    fake_.create_lobby_result = 1;
    EXPECT_FALSE(np_host_create(model_.get()));
    EXPECT_STREQ(np_host_create_status(), "Could not create lobby.");
    fake_.name_rejected = 1;
    EXPECT_FALSE(np_host_create(model_.get()));
    EXPECT_STREQ(model_->lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
}

TEST_F(NetplayBrowserTest, HostLobbyActionPreparesTheDialog) {
    fake_.local_ip = "192.168.0.3";
    model_->netplay_mode = 1;
    // In LAN mode the dialog opens as LAN-only, names the lobby after the nickname and takes the
    // client's local address.
    np_action_host_lobby(model_.get());
    EXPECT_EQ(model_->host_dialog_open, 1);
    EXPECT_EQ(model_->host_lan_only, 1);
    EXPECT_STREQ(model_->host_lobby_name, "Kel's Lobby");
    EXPECT_STREQ(model_->host_ip, "192.168.0.3");

    model_->host_dialog_open = 0;
    model_->settings.netplay_name[0] = '\0';
    // Without a nickname the host dialog stays shut and the Player Name dialog opens in its place.
    np_action_host_lobby(model_.get());
    EXPECT_EQ(model_->host_dialog_open, 0);
    EXPECT_EQ(model_->player_name_open, 1) << "no name: the Player Name dialog instead";
}

TEST_F(NetplayBrowserTest, AutomatchLabelTooltipAndOfferCountdown) {
    char label[96];
    fake_.automatch_offered = 1;
    np_automatch_label(model_.get(), label, sizeof(label));
    EXPECT_STREQ(label, "\xE2\x9A\xA1 Automatch");
    EXPECT_STREQ(np_automatch_tooltip(model_.get()),
                 "Queue for a match against anyone else waiting");
    fake_.automatch_state = 1;
    // A 75-second wait is shown as 1 minute and 15 seconds, 1:15. Pressing while queued calls
    // leave.
    fake_.automatch_wait_seconds = 75;
    np_automatch_label(model_.get(), label, sizeof(label));
    EXPECT_STREQ(label, "\xE2\x9A\xA1 Queued 1:15");
    EXPECT_STREQ(np_automatch_tooltip(model_.get()), "Nobody else is waiting yet - click to leave");
    np_automatch_press(model_.get());
    EXPECT_EQ(fake_.count("automatch_leave"), 1);
    fake_.automatch_state = 2;
    // State 2 disables the button. With automatch no longer offered, the tooltip says the server
    // does not offer it.
    EXPECT_FALSE(np_automatch_enabled(model_.get()));
    fake_.automatch_offered = 0;
    EXPECT_STREQ(np_automatch_tooltip(model_.get()), "This lobby server does not offer automatch");

    // Pins the values that np_offer_countdown_role returns for the arguments 5 and 6.
    EXPECT_EQ(np_offer_countdown_role(5), 14);
    EXPECT_EQ(np_offer_countdown_role(6), 11);
}

} // namespace
