// The lobby room's settings and mods dialogs in a headless ImGui window over
// the scripted fake client (and, for the host's feature list, the test mod
// provider with a fake zenity first on PATH): the match settings' clamps and
// their read-only form for guests, the connection type preview and list
// (the client's names shown as written), the ROOM block's address split and
// its once-per-run public address, multitap analog, the guest's plan list
// with its download buttons and texts, a host switching a feature on (the
// provider's texts kept inside their fields), and the room page showing one
// dialog at a time.
#include "launcher/launcher_model.h"
#include "launcher/launcher_profiles.h"
#include "launcher/ui/launcher_netplay_lobby_dialogs.h"
#include "launcher/ui/launcher_netplay_room.h"
#include "launcher/ui/launcher_picker.h"
#include "support/fake_mod_provider.h"
#include "support/fake_netplay_table.h"
#include "support/fake_zenity.h"
#include "support/host_files.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <float.h>
#include <memory>
#include <optional>
#include <stdio.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// snprintf cuts text to N - 1 bytes and always terminates, which suits the fixed char arrays of
// the launcher structs.
template <size_t N>
void put(char (&field)[N], const char *text) {
    snprintf(field, N, "%s", text);
}

// package_id reuses the title. An empty reason marks the mod usable; a non-empty one is shown
// after the version and raises the other-dump warning.
RedavaLauncherCNetplayLobbyMod lobby_mod(const char *title, const char *version, int installed,
                                         const char *reason = "") {
    RedavaLauncherCNetplayLobbyMod mod = {};
    put(mod.package_id, title);
    put(mod.title, title);
    put(mod.version, version);
    put(mod.unusable_reason, reason);
    mod.installed = installed;
    return mod;
}

class LobbyDialogsTest : public ::testing::Test {
  protected:
    // The globals reset here persist between tests: the once-per-opening sync flag, the built-in
    // picker and the native picker failure.
    void SetUp() override {
        g_lobby_settings_synced = false;
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
        model_->netplay_enabled = 1;
        model_->netplay_callbacks = fake_.table();
        model_->input_delay = 6;
        model_->input_prediction = 10;
        model_->mod_provider = &provider_.table;
    }
    // Some tests open the built-in picker, and it must not leak into the next one.
    void TearDown() override { g_picker = BuiltinPickerState(); }

    // Draws only a dialog's contents; host picks the editable host form or the read-only guest
    // form.
    void settings(bool host) {
        draw_lobby_settings_contents(model_.get(), theme_, fake_.table(), host);
    }
    void mods(bool host) { draw_lobby_mods_contents(model_.get(), theme_, fake_.table(), host); }
    std::string shown(const std::function<void()> &draw) { return ui_.shown_text(draw); }
    // The same including windows of their own (an open list, a tooltip),
    // whose end stops ImGui's log: the log goes to a file, which keeps what
    // was written.
    std::string shown_all(const std::function<void()> &draw) {
        // A fresh temporary directory per call, so the log holds only this frame's text.
        TempDir dir;
        const std::string log = dir.file("shown.log");
        ui_.frame([&] {
            ImGui::LogToFile(-1, log.c_str());
            draw();
            ImGui::LogFinish();
        });
        return read_text_file(log);
    }

    // Where the enabled control `id` of the fixture window lies along the
    // line x, if it is there and enabled.
    std::optional<ImVec2> locate(const char *id, float x, const std::function<void()> &draw) {
        // Walks down the line x from y = 1 in 3-pixel steps, running one full frame per position.
        // The id is hashed inside the frame because GetID uses the current window's ID stack. A
        // disabled control can be hovered too, so HoveredIdDisabled must be false for a match.
        // Every probe advances the UI by a frame.
        ImGuiID want = 0;
        ImGuiIO &io = ImGui::GetIO();
        std::optional<ImVec2> found;
        for (float y = 1.0f; y < io.DisplaySize.y && !found; y += 3.0f) {
            io.MousePos = ImVec2(x, y);
            ui_.frame([&] {
                draw();
                want = ImGui::GetID(id);
            });
            if (GImGui->HoveredId == want && !GImGui->HoveredIdDisabled) found = ImVec2(x, y);
        }
        // Moves the mouse off screen so later frames hover nothing.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return found;
    }
    // Clicks the field at `at` and types `text` into it, a character a frame.
    void type_into(ImVec2 at, const char *text, const std::function<void()> &draw) {
        // The press focuses the field, and each character needs its own frame to be taken.
        press(ui_, at, draw);
        for (const char *c = text; *c; c++) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
            ui_.frame(draw);
        }
        // Clicking near the window's bottom-right corner, away from every field, ends the edit;
        // the clamped value is then stored and sent.
        press(ui_, ImVec2(ImGui::GetIO().DisplaySize.x - 2.0f, ImGui::GetIO().DisplaySize.y - 2.0f),
              draw); // ends the edit
    }

    FakeNetplayTable fake_;
    FakeModProvider provider_;
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
    LauncherTheme theme_ = {};
    ImGuiWindowFixture ui_{900.0f, 700.0f};
};

TEST_F(LobbyDialogsTest, HostDelayIsClampedStoredAndSentGuestCannotEditIt) {
    // With manual delay on, the delay field is editable for the host.
    model_->manual_input_delay = 1;
    const auto host = [&] { settings(true); };
    const auto field = locate("##lobby_input_delay", 70.0f, host);
    ASSERT_TRUE(field.has_value());
    // The delay range is 2 to 20: "25" is clamped to 20, and below "1" becomes 2. The unclamped
    // value is never sent.
    type_into(*field, "25", host);
    EXPECT_EQ(model_->input_delay, 20);
    EXPECT_EQ(fake_.input_delay, 20);
    EXPECT_GE(fake_.count("set_input_delay(20)"), 1);
    EXPECT_EQ(fake_.count("set_input_delay(25)"), 0);
    type_into(*field, "1", host);
    EXPECT_EQ(model_->input_delay, 2);
    EXPECT_EQ(fake_.input_delay, 2);
    EXPECT_EQ(fake_.count("set_input_delay(1)"), 0);

    // A guest sees the client's value and cannot edit it.
    fake_.calls.clear();
    fake_.input_delay = 9;
    const auto guest = [&] { settings(false); };
    // The guest form has no enabled delay field, so typing at the host's position changes nothing.
    EXPECT_FALSE(locate("##lobby_input_delay", 70.0f, guest).has_value());
    type_into(*field, "25", guest);
    // The model follows the client's 9, not the host's last value of 2.
    EXPECT_EQ(model_->input_delay, 9);
    EXPECT_EQ(fake_.count("set_input_delay"), 0);
}

TEST_F(LobbyDialogsTest, GuestsFollowTheClientEveryFrameTheHostOncePerOpening) {
    fake_.input_delay = 25;
    fake_.input_prediction = 1;
    fake_.rollback = 1;
    // A guest copies the client with the same clamps: delay 25 becomes 20 and prediction 1 becomes
    // 2. The next frame picks up the change to 8.
    ui_.frame([&] { settings(false); });
    EXPECT_EQ(model_->input_delay, 20);
    EXPECT_EQ(model_->input_prediction, 2);
    EXPECT_EQ(model_->rollback, 1);
    fake_.input_delay = 8;
    ui_.frame([&] { settings(false); });
    EXPECT_EQ(model_->input_delay, 8);

    // Clearing the flag stands for opening the dialog again. The host reads 12 on that frame, then
    // ignores the client's 14 on the next.
    g_lobby_settings_synced = false; // the host opens the dialog
    fake_.input_delay = 12;
    ui_.frame([&] { settings(true); });
    EXPECT_EQ(model_->input_delay, 12);
    fake_.input_delay = 14;
    ui_.frame([&] { settings(true); });
    EXPECT_EQ(model_->input_delay, 12) << "the host's own edits are kept";
}

// Prediction is clamped to at most 16, so "30" becomes 16.
TEST_F(LobbyDialogsTest, PredictionIsLockedWithoutRollback) {
    model_->manual_input_prediction = 1;
    const auto host = [&] { settings(true); };
    fake_.rollback = 0;
    EXPECT_FALSE(locate("##lobby_input_prediction", 70.0f, host).has_value());
    EXPECT_FALSE(locate("##manual_input_prediction", 10.0f, host).has_value());
    // Re-opening makes the host read the client's rollback again after the change to 1.
    g_lobby_settings_synced = false;
    fake_.rollback = 1;
    const auto field = locate("##lobby_input_prediction", 70.0f, host);
    ASSERT_TRUE(field.has_value());
    type_into(*field, "30", host);
    EXPECT_EQ(model_->input_prediction, 16);
    EXPECT_EQ(fake_.input_prediction, 16);
}

TEST_F(LobbyDialogsTest, ConnectionTypePreviewsTheCurrentTypeOrSaysItIsUnsupported) {
    // Pairs of name and id. The preview looks a type up by id, not by position: id 2 is "Direct"
    // even though it is third. Id 5 has an empty name and id 9 is absent, so both show the
    // unsupported text.
    fake_.connection_types = {{"Relay", 1}, {"", 5}, {"Direct", 2}};
    const struct {
        int current;
        const char *preview;
    } cases[] = {{2, "Direct"},
                 {1, "Relay"},
                 {5, "Unsupported connection type"},
                 {9, "Unsupported connection type"}};
    for (const auto &c : cases) {
        fake_.connection_type = c.current;
        const std::string text = shown([&] { settings(true); });
        EXPECT_TRUE(in_order(text, {"MATCH SETTINGS", c.preview, "Connection type"}))
            << c.current << "\n"
            << text;
    }
    // With no current-type slot the whole connection type row is left out.
    fake_.slots().connection_type_current = nullptr;
    EXPECT_EQ(shown([&] { settings(true); }).find("Connection type"), std::string::npos);
}

// The names are the client's texts: "##" and "###" in them show as written
// in the preview and the open list, and each row picks its own type.
TEST_F(LobbyDialogsTest, ConnectionTypeNamesShowAsWrittenAndPickTheirOwnType) {
    // Without the escaping, ImGui would hide everything after "##" and treat "###" as an ID
    // marker. The two "Direct###" names would then collide.
    fake_.connection_types = {{"Relay##eu", 1}, {"Direct###lan", 2}, {"Direct###wan", 3}};
    fake_.connection_type = 2;
    const auto host = [&] { settings(true); };
    std::string text = shown(host);
    EXPECT_TRUE(in_order(text, {"MATCH SETTINGS", "Direct###lan", "Connection type"})) << text;

    // Along x = 70: the server field, then the list's button.
    const std::vector<ImVec2> controls = controls_along(ui_, 70.0f, host);
    ASSERT_GE(controls.size(), 2u);
    press(ui_, controls[1], host);
    // The open list is a window of its own, so only the log file keeps its text.
    text = shown_all(host);
    EXPECT_TRUE(in_order(text, {"Relay##eu", "Direct###lan", "Direct###wan"})) << text;
    const std::vector<ImVec2> rows = controls_along(ui_, 70.0f, host);
    ASSERT_EQ(rows.size(), 3u);
    // The third row sends type 3, once, and no other set call is made.
    press(ui_, rows[2], host);
    EXPECT_EQ(fake_.count("set_connection_type(3)"), 1);
    EXPECT_EQ(fake_.count("set_connection_type"), 1);
}

TEST_F(LobbyDialogsTest, MultitapAnalogShowsTheClientsValueAndStoresAChange) {
    LauncherSystemProfile profile = kSystemProfileSnes;
    // Multitap analog needs a multi-player psx profile; player_count is 4 here.
    profile.profile_id = "psx"; // the only profile with multitap analog
    model_->system_profile = &profile;
    model_->player_count = 4;
    fake_.multitap_analog = 1; // the client's value wins over the launcher's
    const auto host = [&] { settings(true); };
    const auto box = locate("Multitap analog (hack)", 8.0f, host);
    ASSERT_TRUE(box.has_value());
    // The box starts from the client's 1, so the first press sends 0 and stores 0 in the launcher
    // settings.
    press(ui_, *box, host);
    EXPECT_EQ(fake_.count("set_multitap_analog(0)"), 1);
    EXPECT_EQ(model_->settings.multitap_analog, 0);
    press(ui_, *box, host);
    EXPECT_EQ(fake_.count("set_multitap_analog(1)"), 1);
    EXPECT_EQ(model_->settings.multitap_analog, 1);
    // Without the client's getter the box shows the launcher's own 1, so the press sends 0 a
    // second time.
    fake_.slots().get_multitap_analog = nullptr; // then the launcher's own setting shows
    press(ui_, *box, host);
    EXPECT_EQ(model_->settings.multitap_analog, 0);
    EXPECT_EQ(fake_.count("set_multitap_analog(0)"), 2);

    profile.profile_id = "snes";
    EXPECT_EQ(shown(host).find("Multitap"), std::string::npos);
}

// "fe80::1:6000" splits at its last colon into "fe80::1" and "6000". An address with no colon
// keeps its whole text and gets 7777; an empty one gives an empty IP with 7777.
TEST(LobbyRoomAddress, SplitsAtTheLastColonWithPort7777WhenThereIsNone) {
    const struct {
        const char *address, *ip, *port;
    } cases[] = {
        {"192.168.1.20:7000", "192.168.1.20", "7000"},
        {"192.168.1.20", "192.168.1.20", "7777"},
        {"fe80::1:6000", "fe80::1", "6000"},
        {"", "", "7777"},
    };
    for (const auto &c : cases) {
        char ip[64], port[16];
        np_split_room_address(c.address, ip, sizeof(ip), port, sizeof(port));
        EXPECT_STREQ(ip, c.ip) << c.address;
        EXPECT_STREQ(port, c.port) << c.address;
    }
}

TEST_F(LobbyDialogsTest, RoomBlockShowsTheLanAddressAndAsksThePublicOneOncePerRun) {
    const struct {
        const char *what;
        bool slot;
        const char *answer;
        const char *stored;
    } cases[] = {
        {"no slot", false, "", "Unavailable"},
        {"failure", true, "", "Unavailable"},
        {"answer", true, "203.0.113.7", "203.0.113.7"},
    };
    // Each case builds its own fake and model. The second draw must show the first answer even
    // though the fake now answers differently. The public-address slot is called at most once per
    // case.
    for (const auto &c : cases) {
        FakeNetplayTable fake;
        auto model = std::make_unique<LauncherModel>();
        model->lan_room = 1;
        put(model->lan_room_address, "192.168.1.20");
        fake.public_ip = c.answer;
        if (!c.slot) fake.slots().public_ip = nullptr;
        const auto room = [&] { draw_lobby_room_panel(model.get(), theme_, fake.table()); };
        const std::string text = shown(room);
        EXPECT_TRUE(in_order(text, {"ROOM", "LAN IP Address", "Port", "192.168.1.20", "7777",
                                    "Public IP Address", c.stored}))
            << c.what << "\n"
            << text;
        // A later room of the same run: not asked again, the stored text shown.
        put(model->lan_room_address, "10.0.0.5:7100");
        fake.public_ip = "198.51.100.1";
        const std::string later = shown(room);
        EXPECT_TRUE(in_order(later, {"10.0.0.5", "7100", c.stored})) << c.what << "\n" << later;
        EXPECT_EQ(fake.count("public_ip"), c.slot ? 1 : 0) << c.what;
    }
}

TEST_F(LobbyDialogsTest, OnlineRoomShowsTheServerAndTheRelay) {
    // For a guest the server row comes from the model's lobby_url, and the settings carry " (set
    // by the host)".
    put(model_->lobby_url, "lobby.example.net");
    EXPECT_TRUE(
        in_order(shown([&] { settings(false); }), {"ROOM", "Lobby Server", "lobby.example.net",
                                                   "MATCH SETTINGS", " (set by the host)"}));
    // The client's URL is shown over the model's, and the relay row appears once relay_info is
    // non-empty.
    fake_.lobby_url = "wss://client.example.net";
    fake_.relay_info = "Relay eu-2, 38 ms";
    std::string text = shown([&] { settings(true); });
    EXPECT_TRUE(in_order(text, {"wss://client.example.net", "Match Relay", "Relay eu-2, 38 ms"}))
        << text;
    EXPECT_EQ(text.find("(set by the host)"), std::string::npos);
    fake_.lobby_url.clear();
    model_->lobby_url[0] = '\0';
    fake_.relay_info.clear();
    // With no URL anywhere a text mentioning the lobby server stands in, and without relay info
    // the relay row is gone.
    text = shown([&] { settings(true); });
    EXPECT_NE(text.find("lobby server"), std::string::npos) << text;
    EXPECT_EQ(text.find("Match Relay"), std::string::npos) << text;
}

} // namespace

namespace {

class LobbyModsGuestTest : public LobbyDialogsTest {
  protected:
    // Three rows: Hi-Res Pack missing, with two host feature lines; Fast Text unusable, with a
    // reason; Widescreen installed and built in. The missing count of 2 matches the first two.
    void SetUp() override {
        LobbyDialogsTest::SetUp();
        fake_.lobby_mods = {lobby_mod("Hi-Res Pack", "1.2", 0),
                            lobby_mod("Fast Text", "0.9", 0, "made for another image of the game"),
                            lobby_mod("Widescreen", "2.0", 1)};
        put(fake_.lobby_mods[0].host_features, "Sharper sprites\nNew font");
        fake_.lobby_mods[2].built_in = 1;
        fake_.missing_mod_count = 2;
        fake_.can_download_mods = 1;
    }
    // Drawing the mods dialog's guest form; the lambda captures this, so it draws with the
    // fixture's current fake and model.
    const std::function<void()> guest = [this] { mods(false); };
};

TEST_F(LobbyModsGuestTest, PlanListShowsStatesTheOtherDumpWarningAndDownloadAll) {
    // State -2 on the first row reads "download failed", and the transfer error is printed near
    // the buttons. Each line of host_features gets its own "host runs: " line.
    fake_.mod_download_states = {-2};
    fake_.mod_transfer_error = "connection reset";
    const std::string text = shown(guest);
    EXPECT_TRUE(in_order(text, {"The host picks this lobby's mods.", "--", "Hi-Res Pack",
                                "1.2  \xE2\x80\x94 download failed", "host runs: Sharper sprites",
                                "host runs: New font", "--", "Fast Text",
                                "0.9  \xE2\x80\x94 made for another image of the game", "OK",
                                "Widescreen", "2.0  [built-in]",
                                "2 mod(s) unavailable. The match cannot start until they are.",
                                "One or more mods target a different dump of this game than yours.",
                                "Download All fetches the 2 missing mod(s)", "[ Download All ]",
                                "Transfer failed: connection reset", "Close"}))
        << text;

    // The button asks for every missing mod; a refusal says what to do.
    fake_.download_all_mods_result = 1;
    const auto at = locate("Download All", 100.0f, guest);
    ASSERT_TRUE(at.has_value());
    press(ui_, *at, guest);
    EXPECT_EQ(fake_.count("download_all_mods"), 1);
    EXPECT_STREQ(model_->mod_status, "The download did not start. Leave and re-join to be "
                                     "offered these mods, or install them yourself.");
    EXPECT_NE(shown(guest).find("The download did not start."), std::string::npos);
    fake_.download_all_mods_result = 0;
    press(ui_, *at, guest);
    EXPECT_STREQ(model_->mod_status, "");
}

TEST_F(LobbyModsGuestTest, DownloadButtonFollowsTheMissingCountAndTheClientsAbility) {
    fake_.missing_mod_count = 1;
    std::string text = shown(guest);
    EXPECT_TRUE(in_order(text, {"1 mod(s) unavailable.", "[ Download ]", "Close"})) << text;

    // A running download replaces the button with its bar and a Cancel that calls
    // cancel_mod_download.
    fake_.mod_download_progress = 40; // a download runs: its bar and Cancel
    text = shown(guest);
    EXPECT_TRUE(in_order(text, {"1 mod(s) unavailable.", "Cancel", "Close"})) << text;
    press(ui_, *locate("Cancel", 380.0f, guest), guest);
    EXPECT_EQ(fake_.count("cancel_mod_download"), 1);

    // Without the client's ability the other-dump warning stays, and no download button is drawn.
    fake_.can_download_mods = 0; // the warning stays, nothing is offered
    text = shown(guest);
    EXPECT_TRUE(in_order(text, {"One or more mods target a different dump",
                                "This build cannot download mods from the host yet."}))
        << text;
    EXPECT_EQ(text.find("[ Download"), std::string::npos) << text;

    fake_.missing_mod_count = 0;
    fake_.lobby_mods = {lobby_mod("Widescreen", "2.0", 1)};
    EXPECT_NE(shown(guest).find("You have every mod this lobby needs."), std::string::npos);
    // An empty list gets the vanilla text instead of the every-mod text.
    fake_.lobby_mods.clear();
    text = shown(guest);
    EXPECT_NE(text.find("The host has not enabled any mods \xE2\x80\x94 vanilla match."),
              std::string::npos);
    EXPECT_EQ(text.find("You have every mod"), std::string::npos) << text;
}

TEST_F(LobbyModsGuestTest, RowArrowStartsThatDownloadAndSaysWhyItDidNot) {
    // Only the Hi-Res Pack row is kept, so the first arrow is its own.
    fake_.lobby_mods.resize(1);
    const struct {
        const char *what;
        int answer;
        bool slot;
        // An answer of -2 gives the busy text, any other nonzero answer the refusal, and 0 clears
        // the status. A null slot makes no call and gives the refusal.
        const char *status;
    } cases[] = {
        {"busy", -2, true, "Already downloading \xE2\x80\x94 let it finish, then get Hi-Res Pack."},
        {"refused", 3, true, "Could not start the download for Hi-Res Pack."},
        {"no slot", 0, false, "Could not start the download for Hi-Res Pack."},
        {"started", 0, true, ""},
    };
    // The arrow sits at the right end of the list's first row.
    const std::vector<ImVec2> arrows = controls_along(ui_, 500.0f, guest);
    ASSERT_FALSE(arrows.empty());
    for (const auto &c : cases) {
        FakeNetplayTable fresh;
        // A fresh table supplies a working download_mod slot to put back after the null case.
        fake_.slots().download_mod = c.slot ? fresh.slots().download_mod : nullptr;
        fake_.download_mod_result = c.answer;
        // The "old text" preset shows each outcome overwrites mod_status.
        put(model_->mod_status, "old text");
        fake_.calls.clear();
        press(ui_, arrows.front(), guest);
        EXPECT_EQ(fake_.count("download_mod(0)"), c.slot ? 1 : 0) << c.what;
        EXPECT_STREQ(model_->mod_status, c.status) << c.what;
    }
    // While that mod downloads its row shows a bar, and without the client's
    // ability the arrow is dimmed.
    fake_.mod_download_states = {50};
    EXPECT_TRUE(controls_along(ui_, 500.0f, guest).empty());
    fake_.mod_download_states.clear();
    fake_.can_download_mods = 0;
    fake_.calls.clear();
    press(ui_, arrows.front(), guest);
    EXPECT_EQ(fake_.count("download_mod"), 0);
}

} // namespace

namespace {

// The capture-less lambda set as a callback cannot reach the fixture, so it reaches the provider
// through this pointer. The test clears it at its end.
FakeModProvider *g_watched = nullptr;

TEST_F(LobbyDialogsTest, HostSwitchingAFeatureOnTellsTheClientThenAsksForItsFiles) {
    TempDir dir;
    // The fake zenity goes first on PATH and answers the file question with one.bin.
    FakeZenity zenity(dir.path());
    ScopedPath path(zenity.bin());
    FakeModFeature &f = provider_.add("pkg", "hd");
    put(f.row.package_version, "1.0");
    provider_.add_resource(f, "one", "First disc", true);
    provider_.add_resource(f, "opt", "Bonus disc", false);
    write_text_file(dir.file("one.bin"), "x");
    zenity.answer({dir.file("one.bin")});
    // The client's notice goes into the provider's record, to see the order.
    g_watched = &provider_;
    fake_.slots().lobby_mods_changed = [](void *) { g_watched->edits.push_back("changed"); };

    const auto host = [&] { mods(true); };
    EXPECT_TRUE(in_order(shown(host), {"Everyone in this lobby runs the mods you pick here.",
                                       "F hd", "(pkg 1.0)", "Close"}));
    const std::vector<ImVec2> controls = controls_along(ui_, 16.0f, host);
    ASSERT_GE(controls.size(), 2u); // the switch, then Close
    press(ui_, controls.front(), host);
    // The order is the enable, then the client's notice, then the path for the required resource
    // only. The optional Bonus disc is never asked for.
    EXPECT_EQ(provider_.edits,
              std::vector<std::string>(
                  {"enable pkg/hd 1", "changed", "path pkg/hd/one " + dir.file("one.bin")}));
    EXPECT_EQ(zenity.calls().size(), 1u) << "only the required file is asked for";

    // Switching off asks for nothing; a refusal is the status line.
    zenity.answer({});
    // Switching off gets a notice but no file question.
    press(ui_, controls.front(), host);
    EXPECT_EQ(provider_.edits.back(), "changed");
    EXPECT_TRUE(zenity.calls().empty());
    provider_.features[0].refuse_enable = true;
    provider_.refuse_text = "pkg is damaged";
    // A refused switch puts the provider's text in mod_status and sends no notice.
    press(ui_, controls.front(), host);
    EXPECT_STREQ(model_->mod_status, "pkg is damaged");
    EXPECT_EQ(provider_.edits.back(), "changed") << "no notice for a refused switch";
    EXPECT_NE(shown(host).find("pkg is damaged"), std::string::npos);

    // With no features the list says none are installed.
    provider_.features.clear();
    EXPECT_NE(shown(host).find("No mod features installed."), std::string::npos);
    g_watched = nullptr;
}

// Written by the capture-less feature_enable below, which cannot capture a local.
std::string g_enabled; // the package and feature a switch named, "P/F"

// A provider row whose texts fill their fields to the last byte, with no
// terminator: each is shown, named and hinted only up to its field's end.
TEST_F(LobbyDialogsTest, HostListKeepsTheProvidersTextsInsideTheirFields) {
    RedavaLauncherCModFeature &row = provider_.add("pkg", "hd").row;
    // Each memset fills a field to its last byte with no terminator. Every expected text is one
    // character shorter than its field, so the last byte is never read as text.
    memset(row.id, 'I', sizeof(row.id));
    memset(row.package_id, 'P', sizeof(row.package_id));
    memset(row.package_version, 'V', sizeof(row.package_version));
    memset(row.package_name, 'K', sizeof(row.package_name));
    memset(row.name, 'N', sizeof(row.name));
    memset(row.status, 'S', sizeof(row.status));
    row.needs_attention = 1;
    g_enabled.clear();
    // Replaces the provider's enable slot to see which package and feature the switch names, both
    // cut at their fields.
    provider_.table.feature_enable = [](void *, const char *package, const char *id, int) {
        g_enabled = std::string(package) + "/" + id;
        return 0;
    };
    const auto host = [&] { mods(true); };
    const std::string text = shown(host);
    EXPECT_TRUE(in_order(text, {"!", std::string(sizeof(row.name) - 1, 'N'),
                                "(" + std::string(sizeof(row.package_name) - 1, 'K') + " " +
                                    std::string(sizeof(row.package_version) - 1, 'V') + ")"}))
        << text;
    EXPECT_EQ(text.find(std::string(sizeof(row.name), 'N')), std::string::npos) << text;

    const std::vector<ImVec2> controls = controls_along(ui_, 16.0f, host);
    ASSERT_GE(controls.size(), 2u); // the switch, then Close
    press(ui_, controls.front(), host);
    EXPECT_EQ(g_enabled, std::string(sizeof(row.package_id) - 1, 'P') + "/" +
                             std::string(sizeof(row.id) - 1, 'I'));

    // The "!" beside the switch: its hint is the status.
    std::string hint;
    // Steps right of the switch, 2 pixels at a time for up to 60 pixels, until the "!" hint shows.
    // The tooltip is a window of its own, hence shown_all.
    for (float x = controls.front().x + 8.0f; x < controls.front().x + 60.0f && hint.empty();
         x += 2.0f) {
        ImGui::GetIO().MousePos = ImVec2(x, controls.front().y);
        ui_.frame(host); // the hover settles
        const std::string hovered = shown_all(host);
        if (hovered.find("SSSS") != std::string::npos) hint = hovered;
    }
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    EXPECT_NE(hint.find(std::string(sizeof(row.status) - 1, 'S')), std::string::npos) << hint;
    EXPECT_EQ(hint.find(std::string(sizeof(row.status), 'S')), std::string::npos) << hint;
}

TEST_F(LobbyDialogsTest, DialogsShowWhileTheirFlagIsSetAndCloseClearsIt) {
    // One room frame draws both dialogs and reports which popups are open. It also reports whether
    // the mods dialog drew.
    const auto room = [&](bool *settings_open, bool *mods_open, bool *drawn) {
        ui_.frame([&] {
            draw_lobby_settings_dialog(model_.get(), theme_, fake_.table(), true);
            *drawn = draw_lobby_mods_dialog(model_.get(), theme_, fake_.table(), false);
            *settings_open = ImGui::IsPopupOpen("Lobby Settings");
            *mods_open = ImGui::IsPopupOpen("Lobby Mods");
        });
    };
    bool settings_open = false, mods_open = false, drawn = false;
    model_->lobby_settings_open = 1;
    room(&settings_open, &mods_open, &drawn);
    EXPECT_TRUE(settings_open);
    EXPECT_TRUE(drawn);
    model_->lobby_settings_open = 0;
    room(&settings_open, &mods_open, &drawn);
    EXPECT_FALSE(settings_open);

    // The mods dialog does not open while the built-in picker is open; it opens on the first frame
    // after the picker closes.
    g_picker.is_open = true; // not opened over the built-in file browser
    model_->lobby_mods_open = 1;
    room(&settings_open, &mods_open, &drawn);
    EXPECT_FALSE(mods_open);
    g_picker.is_open = false;
    room(&settings_open, &mods_open, &drawn);
    EXPECT_TRUE(mods_open);

    // Without a mod provider the mods dialog reports that it drew nothing.
    model_->mod_provider = nullptr; // the room's frame ends at the mods dialog
    room(&settings_open, &mods_open, &drawn);
    EXPECT_FALSE(drawn);
}

} // namespace

namespace {

TEST_F(LobbyDialogsTest, RoomPageDrawsBothDialogsOneAtATime) {
    // In a lobby, draw_lobby draws the whole room page, dialogs included.
    fake_.in_lobby = 1;
    // Which of the two is open after a frame of the room.
    const auto frame = [&](const char *title, const char *other = "Lobby Settings") {
        bool open = false, other_open = false;
        ui_.frame([&] {
            draw_lobby(model_.get(), theme_);
            open = ImGui::IsPopupOpen(title);
            other_open = ImGui::IsPopupOpen(other);
        });
        return std::make_pair(open, other_open);
    };
    // Without a copy of the game the room's "Game ROM needed" comes first;
    // the settings wait for it instead of taking turns with it.
    model_->lobby_settings_open = 1;
    EXPECT_EQ(frame("Game ROM needed"), std::make_pair(true, false));
    // Each draw of the settings contents asks for connection_type_count, so an unchanged count
    // shows the settings were never drawn.
    const int drawn = fake_.count("connection_type_count"); // the settings' contents
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(frame("Game ROM needed"), std::make_pair(true, false)) << i;
    EXPECT_EQ(fake_.count("connection_type_count"), drawn) << "the settings were not drawn";
    // Once a ROM is chosen, one frame lets "Game ROM needed" close. The settings open on the next
    // frame and stay open, and the mods dialog then opens alone.
    model_->rom_selected = 1;
    put(model_->rom_path, "/games/corvath.sfc");
    put(model_->rom_size_text, "1 MB");
    frame("Game ROM needed");
    EXPECT_TRUE(frame("Lobby Settings").first);
    EXPECT_TRUE(frame("Lobby Settings").first);
    model_->lobby_settings_open = 0;
    model_->lobby_mods_open = 1;
    frame("Lobby Mods");
    EXPECT_TRUE(frame("Lobby Mods").first);
}

} // namespace
