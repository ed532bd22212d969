// The lobby room's match start against the scripted fake client: the
// automatic delay and prediction table, PLAY's requests in order, the launch
// hand-over (refused without a verified copy, kept pending when the mods
// cannot be settled, else the record copied and the launch answer), the
// rule that enters and leaves the room view, the seat moves of a drop, and
// seat rows dragged with the mouse held and moved over frames.
#include "launcher/ui/launcher_netplay_room.h"
#include "support/fake_netplay_table.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <math.h>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Tests for the netplay lobby room. They drive it through a fake callback table that records each
// call as a string, together with a heap-allocated LauncherModel. Each test sets fields on the
// fake and the model, then calls one room function or draws ImGui frames. It checks the recorded
// calls, the model's status strings and the text a frame shows. The fixtures build on each other:
// a lobby with a preset delay and prediction, then a three-seat room with one spectator place,
// then drawing through a window fixture, then mouse drags, then the PlayStation profile. Hover and
// drag tests must draw their frames in the order given, because ImGui carries hover and
// active-item state from one frame to the next.
TEST(NetplayRoomArithmetic, DelayAndPredictionFollowThePeersLatency) {
    struct Case {
        int rtt;
        bool rollback;
        int delay;
    };
    // Each neighbouring pair sits on either side of a step, so a moved threshold fails one row.
    // Without rollback, 33 ms gives 4 and 34 gives 5. With rollback, 79 gives 5 and 80 jumps
    // straight to 7, and from 200 on the result stays at 10 (900 still gives 10).
    const Case cases[] = {
        {0, false, 4},    {1, false, 4},  {33, false, 4},  {34, false, 5},  {95, false, 6},
        {700, false, 20}, {0, true, 4},   {49, true, 4},   {50, true, 5},   {79, true, 5},
        {80, true, 7},    {95, true, 7},  {119, true, 7},  {120, true, 8},  {159, true, 8},
        {160, true, 9},   {199, true, 9}, {200, true, 10}, {900, true, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(np_auto_input_delay(c.rtt, c.rollback), c.delay)
            << c.rtt << " ms, rollback " << c.rollback;
    // Pairs of {delay, prediction}. The points shown fit the delay plus four, held between 6 and
    // 16: 7 gives 11, 2 is raised to 6, and 20 is capped at 16.
    const int predictions[][2] = {{0, 6}, {2, 6}, {4, 8}, {7, 11}, {12, 16}, {20, 16}};
    for (const auto &p : predictions) EXPECT_EQ(np_auto_input_prediction(p[0]), p[1]) << p[0];
}

// Builds a zeroed member record, so every field not set here (host, ready, BIOS, memory card)
// starts at 0. snprintf cuts the name to the buffer and always terminates it.
RedavaLauncherCNetplayMember member(int index, const char *name, int ping, int local) {
    RedavaLauncherCNetplayMember m = {};
    m.index = index;
    snprintf(m.name, sizeof(m.name), "%s", name);
    m.ping_ms = ping;
    m.is_local = local;
    return m;
}

// A mod provider that settles the mods for a match only when told to.
struct FakeMods {
    // What clear_for_match returns: 1 settles the mods, and 0 keeps the launch waiting.
    bool accept = true;
    // last_error hands back this text. The launch test checks both the room's own failure wording
    // and this text quoted after "Cannot start: ".
    std::string error;
    // Every ROM path passed to clear_for_match, in call order, so a test can check which copy the
    // mods were settled for.
    std::vector<std::string> roms;
};

// Base fixture: netplay is on, the view is the lobby, and the fake table is installed as the
// model's callbacks. The fake reports being in a lobby with three members.
class NetplayRoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        model_->netplay_enabled = 1;
        // The table's callbacks point back into fake_. model_ is declared after fake_, so it is
        // destroyed first and never outlives the table it holds.
        model_->netplay_callbacks = fake_.table();
        model_->view = kLauncherViewLobby;
        // Preset to 6 and 10, so a test can tell a value PLAY computed from one it left unchanged.
        model_->input_delay = 6;
        model_->input_prediction = 10;
        fake_.in_lobby = 1;
        // The host's own row carries the biggest ping: it must not count.
        fake_.members = {member(0, "Kel", 400, 1), member(1, "Ona", 95, 0),
                         member(2, "Pim", -1, 0)};
        // The launch record gets a non-zero, position-dependent pattern (byte 0 is 1, byte 1 is 8,
        // wrapping at 256). A memcmp against it proves the whole record was copied, and the
        // empty-record test can zero the first bytes on its own.
        for (size_t i = 0; i < sizeof(fake_.launch.bytes); i++)
            fake_.launch.bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    // A selected copy the launcher accepts.
    void verified_copy() {
        model_->rom_selected = 1;
        snprintf(model_->rom_path, sizeof(model_->rom_path), "/games/corvath.sfc");
        snprintf(model_->rom_size_text, sizeof(model_->rom_size_text), "1 MB");
    }
    // Installs a mod provider whose callbacks are captureless lambdas. They convert to plain
    // function pointers and reach mods_ through user_data.
    void offer_mods() {
        // Reset first, so slots from an earlier call do not survive.
        provider_ = {};
        provider_.user_data = &mods_;
        provider_.clear_for_match = [](void *ctx, const char *rom) {
            auto *mods = static_cast<FakeMods *>(ctx);
            mods->roms.push_back(rom);
            return mods->accept ? 1 : 0;
        };
        // Returns a pointer into mods_.error. It stays valid only until the test assigns that
        // string again.
        provider_.last_error = [](void *ctx) {
            return static_cast<FakeMods *>(ctx)->error.c_str();
        };
        model_->mod_provider = &provider_;
    }
    std::vector<std::string> play_calls() const {
        std::vector<std::string> out;
        // rfind(prefix, 0) == 0 is a prefix test. Only "set_*" requests and start_match are kept,
        // so reads made along the way do not disturb the order check.
        for (const std::string &call : fake_.calls)
            if (call.rfind("set_", 0) == 0 || call == "start_match") out.push_back(call);
        return out;
    }

    FakeNetplayTable fake_;
    FakeMods mods_;
    RedavaLauncherCModProvider provider_ = {};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

// With rollback, the delay comes from Ona's 95 ms and not from the local row's 400 ms or Pim's -1.
// The table row {95, rollback} gives 7, and prediction 7 → 11. Both values are sent in this order
// and also written back to the model.
TEST_F(NetplayRoomTest, PlaySendsRollbackDelayPredictionModsAndStartInOrder) {
    model_->rollback = 1;
    np_lobby_play(model_.get());
    const std::vector<std::string> expected = {"set_rollback(1)", "set_input_delay(7)",
                                               "set_input_prediction(11)", "set_mods_ready(1)",
                                               "start_match"};
    EXPECT_EQ(play_calls(), expected);
    EXPECT_EQ(model_->input_delay, 7);
    EXPECT_EQ(model_->input_prediction, 11);
    EXPECT_STREQ(model_->netplay_status, "Starting match\xE2\x80\xA6");
}

// Without rollback, 95 ms maps to 6 and no prediction request is sent. Two missing mods turn
// set_mods_ready into 0.
TEST_F(NetplayRoomTest, PlayWithoutRollbackOrByHandKeepsTheChosenValues) {
    fake_.missing_mod_count = 2;
    np_lobby_play(model_.get());
    std::vector<std::string> expected = {"set_rollback(0)", "set_input_delay(6)",
                                         "set_mods_ready(0)", "start_match"};
    EXPECT_EQ(play_calls(), expected);
    EXPECT_EQ(model_->input_prediction, 10) << "delay-sync leaves the prediction alone";

    // Calls are cleared so that the second PLAY's list stands on its own.
    fake_.calls.clear();
    model_->rollback = 1;
    model_->manual_input_delay = 1;
    model_->manual_input_prediction = 1;
    model_->input_delay = 12;
    // A non-zero start_match result counts as a failure, and the status explains it.
    fake_.start_match_result = 1;
    np_lobby_play(model_.get());
    // With both values set by hand, PLAY sends neither delay nor prediction and keeps the model's
    // 12.
    expected = {"set_rollback(1)", "set_mods_ready(0)", "start_match"};
    EXPECT_EQ(play_calls(), expected);
    EXPECT_EQ(model_->input_delay, 12);
    EXPECT_STREQ(model_->netplay_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
}

// When start_match leaves a launch pending, the same PLAY call takes it. The launcher is set to
// exit, the record is copied and the launch is marked taken.
TEST_F(NetplayRoomTest, StartThatLeavesALaunchPendingTakesItAtOnce) {
    verified_copy();
    fake_.launch_pending = 1;
    np_lobby_play(model_.get());
    EXPECT_EQ(model_->exit_action, 1);
    // Compares the first 248 bytes of the copied record with the fake's pattern.
    EXPECT_EQ(memcmp(model_->settings.netplay_launch, fake_.launch.bytes, 248), 0);
    EXPECT_EQ(fake_.count("launch_taken"), 1);
    EXPECT_STREQ(model_->netplay_status, "");
}

// No verified_copy() here, so no ROM is selected.
TEST_F(NetplayRoomTest, LaunchWithoutAVerifiedCopyIsRefusedAndTaken) {
    model_->media_noun = "";
    testing::internal::CaptureStderr();
    // The refusal is written to stderr, which is captured around this one call.
    np_try_launch(model_.get());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("netplay: launch refused: no verified ROM selected\n"), std::string::npos)
        << err;
    EXPECT_STREQ(model_->netplay_status, "Cannot start: select your ROM first.");
    // The pending launch is still consumed once, while the settings record stays all zero and the
    // launcher does not exit.
    EXPECT_EQ(fake_.count("launch_taken"), 1);
    EXPECT_EQ(model_->exit_action, 0) << "the launcher stays";
    for (uint8_t byte : model_->settings.netplay_launch) ASSERT_EQ(byte, 0);
}

// While the provider refuses, the launch stays pending: nothing is taken, and the same call can be
// retried on a later frame.
TEST_F(NetplayRoomTest, LaunchCopiesTheRecordUnlessTheModsCannotBeSettled) {
    verified_copy();
    offer_mods();
    mods_.accept = false;
    np_try_launch(model_.get());
    EXPECT_EQ(model_->exit_action, 0);
    EXPECT_EQ(fake_.count("launch_taken"), 0) << "the launch stays pending";
    EXPECT_STREQ(model_->mod_status, "The mod operation failed.");
    EXPECT_STREQ(model_->netplay_status, "Cannot start: The mod operation failed.");
    // Once last_error has text, that text replaces the room's fallback wording after "Cannot
    // start: ".
    mods_.error = "pkgA is missing";
    np_try_launch(model_.get());
    EXPECT_STREQ(model_->netplay_status, "Cannot start: pkgA is missing");

    // Once accepted, the mods are settled for the selected ROM path, and then the record is copied
    // and the launch is taken.
    mods_.accept = true;
    np_try_launch(model_.get());
    EXPECT_EQ(mods_.roms.back(), "/games/corvath.sfc");
    EXPECT_EQ(model_->exit_action, 1);
    EXPECT_EQ(fake_.count("launch_taken"), 1);
    EXPECT_EQ(memcmp(model_->settings.netplay_launch, fake_.launch.bytes, 248), 0);
}

TEST_F(NetplayRoomTest, EmptyOrZeroLaunchRecordIsNoLaunch) {
    verified_copy();
    // Zeroing only the first four bytes is enough for the room to treat the record as no launch.
    memset(fake_.launch.bytes, 0, 4);
    np_try_launch(model_.get());
    EXPECT_EQ(model_->exit_action, 0);
    EXPECT_EQ(fake_.count("launch_taken"), 0);
}

// From the netplay view, being in a lobby switches to the lobby view and clears the
// settings-synced flag.
TEST_F(NetplayRoomTest, ShellRuleEntersAndLeavesTheRoom) {
    model_->view = kLauncherViewNetplay;
    g_lobby_settings_synced = true;
    np_lobby_shell_rule(model_.get());
    EXPECT_EQ(model_->view, kLauncherViewLobby);
    EXPECT_FALSE(g_lobby_settings_synced);

    // Out of the lobby, the view goes back to netplay, and lan_room and the three panel and
    // request flags are all reset to 0.
    fake_.in_lobby = 0;
    model_->lan_room = 1; // the client's own answer wins over the flag
    model_->lobby_settings_open = model_->lobby_mods_open = model_->lobby_list_requested = 1;
    np_lobby_shell_rule(model_.get());
    EXPECT_EQ(model_->view, kLauncherViewNetplay);
    EXPECT_EQ(model_->lan_room + model_->lobby_settings_open + model_->lobby_mods_open +
                  model_->lobby_list_requested,
              0);

    fake_.slots().in_lobby = nullptr; // without the slot, a LAN room counts
    model_->lan_room = 1;
    np_lobby_shell_rule(model_.get());
    EXPECT_EQ(model_->view, kLauncherViewLobby);
}

} // namespace

namespace {

// A room of 3 seats and one spectator place at member index 3: the host
// Kel in P1, the guest Ona in P2, P3 and S1 empty.
class NetplayRoomSeatsTest : public NetplayRoomTest {
  protected:
    // Player seats P1–P3 are member indices 0–2, and the one spectator place is index 3. No member
    // is local until drop() picks one.
    void SetUp() override {
        NetplayRoomTest::SetUp();
        fake_.room_max_players = 3;
        fake_.max_players = 3;
        model_->room_max_players = 3;
        fake_.spectators_enabled = 1;
        fake_.spectator_count = 1;
        // Spectator row 0 maps to member index 3, which is why moves into S1 send 3.
        fake_.spectator_base = 3;
        fake_.members = {member(0, "Kel", 20, 0), member(1, "Ona", 95, 0)};
        fake_.members[0].is_host = 1;
    }
    // Builds this frame's views with `local` as this machine and drops
    // `payload` on row `row` of view `view`.
    void drop(int local, int view, int row, int payload) {
        // Marks `local` as this machine and makes it host only when it is member 0. The snapshot
        // and views are then built the way one frame would build them.
        for (auto &m : fake_.members) m.is_local = m.index == local;
        fake_.is_host = local == 0;
        np_lobby_snapshot(model_.get(), fake_.table(), &snapshot_);
        count_ = np_lobby_views(snapshot_, views_);
        // Cleared after the snapshot, so only the drop's own requests are checked.
        fake_.calls.clear();
        np_lobby_drop(model_.get(), fake_.table(), views_, count_, view, row, payload,
                      snapshot_.host_here != 0);
    }
    // Keeps only calls with arguments, and drops member_get reads, so each case lists just the
    // seat requests the drop made.
    std::vector<std::string> seat_calls() const {
        std::vector<std::string> out;
        for (const std::string &call : fake_.calls)
            if (call.find('(') != std::string::npos && call.rfind("member_get", 0) != 0)
                out.push_back(call);
        return out;
    }

    LobbySnapshot snapshot_ = {};
    LobbySeatView views_[2] = {};
    int count_ = 0;
};

TEST_F(NetplayRoomSeatsTest, SpectatorViewStartsAtTheBaseIndex) {
    // Payload -1 moves nothing. The call only builds the views: three player rows, then the
    // spectator view labelled "S", starting at index 3.
    drop(1, 0, 0, -1);
    ASSERT_EQ(count_, 2);
    EXPECT_EQ(views_[0].count, 3);
    EXPECT_STREQ(views_[1].label_prefix, "S");
    EXPECT_EQ(views_[1].first_index, 3);
    EXPECT_EQ(views_[1].count, 1);
}

TEST_F(NetplayRoomSeatsTest, DropsFollowTheMoveRules) {
    struct Case {
        const char *what;
        int local, view, row, payload;
        int host_may_spectate, has_swap;
        std::vector<std::string> calls;
        const char *status;
    };
    // Payload is the member being dragged, and view and row give the target. An empty seat becomes
    // take_seat, and an occupied seat becomes a swap request to its holder. The host moves others
    // with move_member. The host may enter the spectators only when allowed. Invalid payloads or
    // rows do nothing.
    const Case cases[] = {
        {"guest P2 to empty P3", 1, 0, 2, 1, 0, 1, {"take_seat(2)"}, ""},
        {"guest P2 onto occupied P1", 1, 0, 0, 1, 0, 1, {"request_seat_swap(0)"}, ""},
        {"guest onto itself", 1, 0, 1, 1, 0, 1, {}, ""},
        {"guest moving the host", 1, 0, 2, 0, 0, 1, {}, ""},
        {"host into the spectators, not allowed",
         0,
         1,
         0,
         0,
         0,
         1,
         {},
         "This room cannot run the match with the host in the spectator table."},
        {"host into the spectators, allowed", 0, 1, 0, 0, 1, 1, {"move_member(0,3)"}, ""},
        {"host moves the guest", 0, 0, 2, 1, 0, 1, {"move_member(1,2)"}, ""},
        {"guest into an empty spectator place", 1, 1, 0, 1, 0, 1, {"take_seat(3)"}, ""},
        {"host onto the guest without swap slot", 0, 0, 1, 0, 0, 0, {}, "P2 is taken."},
        {"payload -1", 0, 0, 2, -1, 1, 1, {}, ""},
        {"payload 99", 0, 0, 2, 99, 1, 1, {}, ""},
        {"target outside the view", 1, 0, 7, 1, 1, 1, {}, ""},
    };
    for (const Case &c : cases) {
        // Cases share one fake, so per-case switches are set before every drop.
        fake_.host_may_spectate = c.host_may_spectate;
        if (!c.has_swap) fake_.slots().request_seat_swap = nullptr;
        // Status is cleared so each case sees only the message its own drop wrote.
        model_->netplay_status[0] = '\0';
        drop(c.local, c.view, c.row, c.payload);
        EXPECT_EQ(seat_calls(), c.calls) << c.what;
        EXPECT_STREQ(model_->netplay_status, c.status) << c.what;
        // Puts back the swap slot that a default-built table carries, so later cases have it
        // again.
        if (!c.has_swap) {
            FakeNetplayTable fresh;
            fake_.slots().request_seat_swap = fresh.slots().request_seat_swap;
        }
    }
}

TEST_F(NetplayRoomSeatsTest, RefusedRequestsSayWhy) {
    // A non-zero result from each request turns into a status naming the seat or the member
    // involved.
    fake_.take_seat_result = 1;
    drop(1, 0, 2, 1);
    EXPECT_STREQ(model_->netplay_status, "Could not move to P3 (seat refused by the host).");
    // take_seat_result stays 1, but this drop targets an occupied seat, so only the swap request
    // runs.
    fake_.request_seat_swap_result = 1;
    drop(1, 0, 0, 1);
    EXPECT_STREQ(model_->netplay_status, "Could not ask Kel to swap seats.");
    fake_.move_member_result = 1;
    drop(0, 0, 2, 1);
    EXPECT_STREQ(model_->netplay_status, "Could not move Ona to P3.");
}

} // namespace

namespace {

// The blocker returns the first unmet condition in a fixed order: a second seated player, then
// this machine's copy, then this machine's mod files, then others' readiness, then others' files.
// Null means PLAY is enabled.
TEST(NetplayRoomPlay, DisabledPlayNamesTheFirstUnmetCondition) {
    LobbySnapshot s = {};
    s.seated = 1;
    s.local_not_ready = 1;
    EXPECT_STREQ(np_lobby_play_blocker(s), "Waiting for another player to join");
    s.seated = 2;
    EXPECT_STREQ(np_lobby_play_blocker(s), "Select your copy of the game first");
    s.local_not_ready = 0;
    s.local_missing_count = 1;
    s.not_ready_count = 1;
    // Both local_missing_count and not_ready_count are set, and the local message wins.
    EXPECT_STREQ(np_lobby_play_blocker(s), "Select the files this lobby's mods need first");
    s.local_missing_count = 0;
    s.needs_files_count = 1;
    EXPECT_STREQ(np_lobby_play_blocker(s),
                 "Waiting for every player to be ready (their copy of the game, or this "
                 "lobby's mods)");
    s.not_ready_count = 0;
    EXPECT_STREQ(np_lobby_play_blocker(s),
                 "Waiting for every player to select the files this lobby's mods need");
    s.needs_files_count = 0;
    EXPECT_EQ(np_lobby_play_blocker(s), nullptr);
}

// Adds drawing through an ImGui window fixture. A verified copy is selected, so this machine is
// ready.
class NetplayRoomPageTest : public NetplayRoomSeatsTest {
  protected:
    void SetUp() override {
        NetplayRoomSeatsTest::SetUp();
        verified_copy();
    }
    // Draws one frame of the room and returns the text it showed.
    std::string page() {
        return ui_.shown_text([&] { draw_lobby(model_.get(), theme_); });
    }
    // One frame of the room; whether the "Swap seats?" modal is open after it.
    bool swap_dialog_open() {
        bool open = false;
        ui_.frame([&] {
            draw_lobby(model_.get(), theme_);
            open = ImGui::IsPopupOpen("Swap seats?");
        });
        return open;
    }
    LauncherTheme theme_ = {};
    ImGuiWindowFixture ui_{1000.0f, 600.0f};
};

// This machine is the host in P1. Pim is not in this member list, so P3 shows as an open slot.
TEST_F(NetplayRoomPageTest, RoomShowsSeatsSpectatorsAndChatFallback) {
    fake_.is_host = 1;
    fake_.members[0].is_local = 1;
    // Without the chat send slot, the chat panel shows a fallback line instead of an input.
    fake_.slots().lobby_chat_send = nullptr;
    const std::string text = page();
    EXPECT_TRUE(
        in_order(text, {"PLAYERS", "  2 / 3 seated", "Players", "P1", "Kel", "Host", "P2", "Ona",
                        "95 ms", "P3", "Open slot", "Waiting", "Spectators", "S1", "Open seat",
                        "Drag a row to move a player; drag between the tables"}))
        << text;
    EXPECT_TRUE(in_order(text, {"CHAT", "This build does not have lobby chat."})) << text;

    // Once the client reports being out of the lobby, the whole page is just the leaving notice.
    fake_.in_lobby = 0;
    EXPECT_EQ(page(), "Leaving lobby\xE2\x80\xA6");
}

} // namespace

namespace {

TEST_F(NetplayRoomPageTest, SwapRequestOpensTheDialogUntilKeepMySeatDeclinesFor30Seconds) {
    fake_.members[1].is_local = 1;
    // Each frame the fake reports a pending swap request from Kel (member 0) to this machine, Ona.
    fake_.slots().incoming_swap_get = [](void *user, char *name, int *requester) {
        static_cast<FakeNetplayTable *>(user)->record("incoming_swap_get");
        snprintf(name, 64, "Kel");
        *requester = 0;
        return 1;
    };
    // Two frames in a row: the dialog stays open while nobody answers, and no decline is sent.
    EXPECT_TRUE(swap_dialog_open());
    EXPECT_TRUE(swap_dialog_open());
    EXPECT_EQ(fake_.count("answer_seat_swap(0)"), 0);

    // Declining sends answer 0 at once.
    np_keep_my_seat(fake_.table());
    EXPECT_EQ(fake_.count("answer_seat_swap(0)"), 1);
    // The request is still reported on the next frame. Inside the decline window, the room
    // declines it again without opening the dialog.
    EXPECT_FALSE(swap_dialog_open()) << "declined inside the window";
    EXPECT_EQ(fake_.count("answer_seat_swap(0)"), 2) << "answered at once";
    const std::string declining = page();
    EXPECT_NE(declining.find("Declining seat requests for another 30 s."), std::string::npos)
        << declining;
}

} // namespace

namespace {

// Drags with the mouse: pressed on a row's handle, held while it moves over
// a few frames to another row, released there.
class NetplayRoomDragTest : public NetplayRoomPageTest {
  protected:
    // Sets the mouse position and the left button before the frame, so ImGui reads them as this
    // frame's input.
    void room_frame(ImVec2 at, bool down) {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        ui_.frame([&] { draw_lobby(model_.get(), theme_); });
    }
    // A press, six evenly spaced moves and a release. From y=100 to y=160 the steps pass y=110,
    // 120 … 160. The final frame puts the mouse at -FLT_MAX, which ImGui treats as no mouse, so no
    // hover carries into the next check.
    void drag(ImVec2 from, ImVec2 to) {
        room_frame(from, false);
        room_frame(from, true);
        for (int step = 1; step <= 6; step++)
            room_frame(ImVec2(from.x + (to.x - from.x) * (float)step / 6.0f,
                              from.y + (to.y - from.y) * (float)step / 6.0f),
                       true);
        room_frame(to, true);
        room_frame(to, false);
        room_frame(ImVec2(-FLT_MAX, -FLT_MAX), false);
    }
    // The centres of the controls at least 30 pixels high under a vertical
    // line at x, top to bottom.
    std::vector<ImVec2> tall_controls(float x) {
        // Each 2-pixel step draws a frame with the mouse there and reads the hovered item's id. A
        // run of one non-zero id becomes one control.
        std::vector<ImVec2> centres;
        ImGuiID run = 0;
        float top = 0.0f;
        for (float y = 0.0f; y <= ImGui::GetIO().DisplaySize.y; y += 2.0f) {
            room_frame(ImVec2(x, y), false);
            const ImGuiID id = GImGui->HoveredId;
            // Same item as the previous sample, so the run continues.
            if (id == run) continue;
            // The run ends at the first differing sample. For samples 100–140 (the change seen at
            // 142), the height is 42 and the centre is (100 + 140) / 2 = 120. Runs with no hovered
            // item, and a run still open at the bottom edge, are never recorded.
            if (run && y - top >= 30.0f) centres.push_back(ImVec2(x, (top + y - 2.0f) * 0.5f));
            run = id;
            top = y;
        }
        return centres;
    }
};

// The drag starts on P2's handle. It ends at x=300 on the P1 or P3 row, so the drop lands on the
// row itself and not on the handle.
TEST_F(NetplayRoomDragTest, GuestDraggingItsRowTakesAnEmptySeatOrAsksForAnOccupiedOne) {
    fake_.spectators_enabled = 0; // P1 Kel (host), P2 Ona (this machine), P3 empty
    fake_.members[1].is_local = 1;
    // The seat rows' 42-pixel handles down the left edge, top to bottom.
    const std::vector<ImVec2> handles = tall_controls(15.0f);
    // Exactly three tall controls means the spectator table is off and no other control reaches 30
    // pixels.
    ASSERT_EQ(handles.size(), 3u);
    const ImVec2 p1(300.0f, handles[0].y), p2 = handles[1], p3(300.0f, handles[2].y);

    fake_.calls.clear();
    drag(p2, p3);
    EXPECT_EQ(fake_.count("take_seat"), 1);
    EXPECT_EQ(fake_.count("take_seat(2)"), 1);
    EXPECT_EQ(fake_.count("request_seat_swap"), 0);

    fake_.calls.clear();
    drag(p2, p1);
    EXPECT_EQ(fake_.count("request_seat_swap(0)"), 1);
    EXPECT_EQ(fake_.count("take_seat"), 0);

    // A press that does not move is no drag.
    fake_.calls.clear();
    // Press and release on the same spot, with no movement in between, must not count as a drop.
    room_frame(p2, false);
    room_frame(p2, true);
    room_frame(p2, false);
    EXPECT_EQ(fake_.count("take_seat") + fake_.count("request_seat_swap"), 0);
}

} // namespace

namespace {

// PlayStation rooms: P2's memory card and the BIOS agreement. The room of
// NetplayRoomSeatsTest (Kel hosting in P1, Ona in P2, P3 and S1 empty)
// under the "psx" profile, with Ona ready to bring her card.
class NetplayRoomPsxTest : public NetplayRoomDragTest {
  protected:
    // PSX room with an accepted disc and a card in this machine's slot 1. Ona can bring, has and
    // offers her card, and every member reports BIOS information with a dump.
    void SetUp() override {
        NetplayRoomDragTest::SetUp();
        model_->system_profile = &kSystemProfilePsx;
        // The copy counts as ready from the disc state, so PLAY and the status columns do not wait
        // on a ROM.
        model_->disc_identity.state = 1; // an accepted disc: the copy is ready
        model_->settings.memcard_inserted[0] = 1;
        RedavaLauncherCNetplayMember &ona = fake_.members[1];
        ona.memcard_possible = ona.has_memcard = ona.offers_memcard = 1;
        for (auto &m : fake_.members) m.bios_info_present = m.has_bios_dump = 1;
    }
    // Like drop(), chooses which member is this machine and whether it hosts. No snapshot is
    // built.
    void viewer(int local) {
        for (auto &m : fake_.members) m.is_local = m.index == local;
        fake_.is_host = local == 0;
    }
    // Hovers along the row through `y` until the tooltip is `tip`; where.
    // ImGui's text log ends at a tooltip window, so the tooltip is told by
    // its content width, which is its text's widest line.
    bool hover_finds(float y, const std::string &tip, ImVec2 *at = nullptr) {
        // Sweeps right from x=34, just past the handle column, in 2-pixel steps.
        for (float x = 34.0f; x < 600.0f; x += 2.0f) {
            room_frame(ImVec2(x, y), false);
            // Each spot is drawn twice, so the state ImGui carries between frames has caught up
            // with the new mouse position before the tooltip window is read.
            room_frame(ImVec2(x, y), false);
            // "##Tooltip_00" is the name ImGui gives the first tooltip window of a frame.
            const ImGuiWindow *window = ImGui::FindWindowByName("##Tooltip_00");
            if (!window || !window->Active ||
                fabsf(window->ContentSize.x - ImGui::CalcTextSize(tip.c_str()).x) >= 0.5f)
                continue;
            // Records a point 4 pixels further in, which the click tests then press.
            if (at) *at = ImVec2(x + 4.0f, y);
            // Moves the mouse away so the tooltip does not linger into the caller's next frame.
            room_frame(ImVec2(-FLT_MAX, -FLT_MAX), false);
            return true;
        }
        room_frame(ImVec2(-FLT_MAX, -FLT_MAX), false);
        return false;
    }
    // The second tall control from the top is P2's row handle. If fewer are found, the expectation
    // fails and 0 is returned.
    float p2_row() {
        const std::vector<ImVec2> rows = tall_controls(15.0f);
        EXPECT_GE(rows.size(), 2u);
        return rows.size() >= 2 ? rows[1].y : 0.0f;
    }
};

// Appended right after every BIOS line. The checks look for the line and the note together.
const char kBiosNote[] =
    "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";

// The line depends on the host's choice and on whether each seated player has BIOS information and
// a dump. The host without information counts as OpenBIOS. There is no line when the host
// spectates or in a SNES room.
TEST_F(NetplayRoomPsxTest, BiosLineFollowsTheSeatedPlayersAndTheHost) {
    struct Case {
        const char *what;
        int host_open_bios, host_info, guest_info, guest_dump, host_spectates;
        const char *profile;
        const char *line; // null: no BIOS line
    };
    const Case cases[] = {
        {"host on OpenBIOS, all have the dump", 1, 1, 1, 1, 0, "psx",
         "Host has selected OpenBIOS for this session."},
        {"host without BIOS information", 0, 0, 1, 1, 0, "psx",
         "Host has selected OpenBIOS for this session."},
        {"all have the dump", 0, 1, 1, 1, 0, "psx",
         "All users agree on proprietary BIOS SCPH1001.bin for this session."},
        {"a guest without BIOS information", 0, 1, 0, 1, 0, "psx",
         "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead."},
        {"a guest without the dump", 0, 1, 1, 0, 0, "psx",
         "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead."},
        {"host spectating", 0, 1, 1, 1, 1, "psx", nullptr},
        {"snes room", 0, 1, 1, 1, 0, "snes", nullptr},
    };
    for (const Case &c : cases) {
        // Moving the host to index 3 puts it in the spectator place, so it no longer holds a seat.
        fake_.members[0].index = c.host_spectates ? 3 : 0;
        fake_.members[0].uses_open_bios = c.host_open_bios;
        fake_.members[0].bios_info_present = c.host_info;
        fake_.members[1].bios_info_present = c.guest_info;
        fake_.members[1].has_bios_dump = c.guest_dump;
        // Any profile other than "psx" falls to the SNES profile.
        model_->system_profile =
            strcmp(c.profile, "psx") == 0 ? &kSystemProfilePsx : &kSystemProfileSnes;
        const std::string text = page();
        // With no line expected, the page must not contain "BIOS" anywhere.
        if (!c.line) {
            EXPECT_EQ(text.find("BIOS"), std::string::npos) << c.what << "\n" << text;
            continue;
        }
        EXPECT_NE(text.find(std::string(c.line) + kBiosNote), std::string::npos) << c.what << "\n"
                                                                                 << text;
    }
    // The line's colour: good news in the success colour, else a warning.
    LobbySnapshot s = {};
    // A two-seat snapshot built by hand. Only the host's seat has BIOS information and a dump.
    s.seat_count = 2;
    s.seat_present[0] = s.seat_present[1] = 1;
    s.seats[0].is_host = s.seats[0].bios_info_present = s.seats[0].has_bios_dump = 1;
    bool agreed = true;
    // P2 lacks BIOS information, so a line still comes back, but agreed is false and it gets the
    // warning colour.
    EXPECT_NE(np_lobby_bios_line(s, &agreed), nullptr);
    EXPECT_FALSE(agreed) << "P2 reports no BIOS information";
    // Once P2 has both, agreed turns true.
    s.seats[1].bios_info_present = s.seats[1].has_bios_dump = 1;
    np_lobby_bios_line(s, &agreed);
    EXPECT_TRUE(agreed);
}

// The line needs a card that is possible, present and offered. Permission must be granted, or the
// permission slot must be missing from the table. The profile must be PSX.
TEST_F(NetplayRoomPsxTest, P2MemoryCardLineNeedsACardOfferedAndAllowed) {
    const std::string line = "P2 (Ona) brings their memory card \xE2\x80\x94 it is slot 2 for "
                             "everyone this match.";
    struct Case {
        const char *what;
        int possible, has, offers, allowed;
        bool no_allowed_slot, snes, shown;
    };
    const Case cases[] = {
        {"offered and allowed", 1, 1, 1, 1, false, false, true},
        {"without the permission slot", 1, 1, 1, 0, true, false, true},
        {"turned off by the host", 1, 1, 1, 0, false, false, false},
        {"not offered", 1, 1, 0, 1, false, false, false},
        {"no card", 1, 0, 1, 1, false, false, false},
        {"older launcher", 0, 1, 1, 1, false, false, false},
        {"snes room", 1, 1, 1, 1, false, true, false},
    };
    for (const Case &c : cases) {
        // A default-built table supplies the permission slot to restore, or the slot is removed
        // for the case without it.
        FakeNetplayTable fresh;
        fake_.slots().guest_memory_cards_allowed =
            c.no_allowed_slot ? nullptr : fresh.slots().guest_memory_cards_allowed;
        fake_.guest_memory_cards_allowed = c.allowed;
        RedavaLauncherCNetplayMember &ona = fake_.members[1];
        ona.memcard_possible = c.possible;
        ona.has_memcard = c.has;
        ona.offers_memcard = c.offers;
        model_->system_profile = c.snes ? &kSystemProfileSnes : &kSystemProfilePsx;
        const std::string text = page();
        EXPECT_EQ(text.find(line) != std::string::npos, c.shown) << c.what << "\n" << text;
    }
    // With P2 empty, no card line can appear.
    fake_.members[1] = {}; // P2 empty
    EXPECT_EQ(page().find("brings their memory card"), std::string::npos);
}

// The first argument acts as a slot mask: both slots inserted send 3, and only slot 2 sends 2.
// Each drawn PSX frame sends it once.
TEST_F(NetplayRoomPsxTest, RoomTellsTheClientTheSlotChoiceEveryFrameOnlyUnderPsx) {
    model_->settings.memcard_inserted[1] = 1;
    page();
    EXPECT_EQ(fake_.count("set_memory_card_source(3,-1)"), 1);
    model_->settings.memcard_inserted[0] = 0;
    page();
    EXPECT_EQ(fake_.count("set_memory_card_source(2,-1)"), 1);

    // Under SNES or with no profile, no memory-card request is sent.
    fake_.calls.clear();
    model_->system_profile = &kSystemProfileSnes;
    page();
    model_->system_profile = nullptr;
    page();
    EXPECT_EQ(fake_.count("set_memory_card_source"), 0);
}

// np_p2_memcard_icon depends only on P2's member record, the permission, and whether the viewer
// hosts. Whether P2 is local comes from the record.
TEST(NetplayRoomMemcardIcon, TooltipAndClickabilityPerState) {
    const std::string in_use =
        "P2's memory card is in: Ona brings their slot-1 card and it becomes\nslot 2 for "
        "everyone this match. The host's slot-2 card is not used.";
    const std::string cannot = "Ona's launcher cannot bring a memory card (older build).";
    const std::string off = "Guest memory cards are turned off by the host \xE2\x80\x94 the match "
                            "uses the\nhost's slot choices only.";
    struct Case {
        const char *what;
        int possible, has, offers, p2_local;
        bool allowed, viewer_host;
        std::string tooltip;
        bool clickable, p2_click, in_use;
    };
    // Clickable means this viewer can act. p2_click says the click switches P2's offer rather than
    // the host's permission. When cards are turned off, the host can click to allow them even for
    // a P2 that cannot bring one.
    const Case cases[] = {
        {"in use, seen by P2", 1, 1, 1, 1, true, false, in_use + "\nClick to turn it off.", true,
         true, true},
        {"in use, seen by the host", 1, 1, 1, 0, true, true, in_use + "\nClick to turn it off.",
         true, false, true},
        {"in use, seen by a third", 1, 1, 1, 0, true, false, in_use, false, false, true},
        {"allowed, cannot bring", 0, 0, 0, 0, true, true, cannot, false, false, false},
        {"allowed, no card, P2", 1, 0, 0, 1, true, false,
         "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to "
         "the match.",
         false, false, false},
        {"allowed, no card, others", 1, 0, 0, 0, true, true,
         "Ona has no slot-1 memory card to bring.", false, false, false},
        {"allowed, not offered, P2", 1, 1, 0, 1, true, false,
         "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match "
         "(needed for games like Yu-Gi-Oh! where each\nplayer duels from their own card). Click "
         "to turn it on.",
         true, true, false},
        {"allowed, not offered, others", 1, 1, 0, 0, true, true,
         "Ona has a memory card but has not offered it. Only Ona can turn\nthat on.", false, false,
         false},
        {"not allowed, host", 1, 1, 1, 0, false, true, off + "\nClick to allow P2's card.", true,
         false, false},
        {"not allowed, P2", 1, 1, 1, 1, false, false, off, true, true, false},
        {"not allowed, a third", 1, 0, 0, 0, false, false, off, false, false, false},
        {"not allowed, cannot bring, host", 0, 0, 0, 0, false, true, cannot, true, false, false},
    };
    // member() sets is_local from p2_local, so the P2 cases see the icon as the card's owner.
    for (const Case &c : cases) {
        RedavaLauncherCNetplayMember p2 = member(1, "Ona", 40, c.p2_local);
        p2.memcard_possible = c.possible;
        p2.has_memcard = c.has;
        p2.offers_memcard = c.offers;
        // Compares every field, so a tooltip with the right text but the wrong click role still
        // fails.
        const NpMemcardIcon icon = np_p2_memcard_icon(p2, c.allowed, c.viewer_host);
        EXPECT_EQ(icon.tooltip, c.tooltip) << c.what;
        EXPECT_EQ(icon.clickable, c.clickable) << c.what;
        EXPECT_EQ(icon.p2_click, c.p2_click) << c.what;
        EXPECT_EQ(icon.in_use, c.in_use) << c.what;
    }
}

// The icon is located once from Ona's view, and that point is reused for the host's and a third
// member's clicks.
TEST_F(NetplayRoomPsxTest, P2IconClicksSwitchTheOfferOrThePermission) {
    const auto room = [&] { draw_lobby(model_.get(), theme_); };
    // P2 offers its card from slot 1: flag 1 while not offered yet.
    viewer(1);
    // Not yet offered, so the tooltip to look for is the "Bring your memory card" one.
    fake_.members[1].offers_memcard = 0;
    const float row = p2_row();
    ImVec2 icon;
    ASSERT_TRUE(hover_finds(row, np_p2_memcard_icon(fake_.members[1], true, false).tooltip, &icon));
    fake_.calls.clear();
    // P2's click sends set_memory_card_source with this machine's slot mask, 1 here, and the new
    // offer flag, 1.
    press(ui_, icon, room);
    EXPECT_EQ(fake_.count("set_memory_card_source(1,1)"), 1);
    // The fake's record is updated by hand, so the next click must send flag 0.
    fake_.members[1].offers_memcard = 1;
    press(ui_, icon, room);
    EXPECT_EQ(fake_.count("set_memory_card_source(1,0)"), 1);
    EXPECT_EQ(fake_.count("set_guest_memory_cards_allowed"), 0);

    // The host turns the card in use off, then allows it again.
    viewer(0);
    // From the host's view, the card in use shows the "Click to turn it off" tooltip.
    EXPECT_TRUE(hover_finds(row, np_p2_memcard_icon(fake_.members[1], true, true).tooltip));
    fake_.calls.clear();
    press(ui_, icon, room);
    EXPECT_EQ(fake_.count("set_guest_memory_cards_allowed(0)"), 1);
    EXPECT_TRUE(hover_finds(row, np_p2_memcard_icon(fake_.members[1], false, true).tooltip));
    press(ui_, icon, room);
    EXPECT_EQ(fake_.count("set_guest_memory_cards_allowed(1)"), 1);
    // Host clicks only change the permission and never send P2's card source.
    EXPECT_EQ(fake_.count("set_memory_card_source(1,"), 0);

    // A third member's view: the icon is there but does nothing.
    fake_.members[0].is_local = 0;
    fake_.is_host = 0;
    fake_.calls.clear();
    press(ui_, icon, room);
    EXPECT_EQ(fake_.count("set_guest_memory_cards_allowed") +
                  fake_.count("set_memory_card_source(1,"),
              0);
}

// Hovering P2's status adds a "BIOS:" line. Without a dump it reads SCPH-1001 with a note, and
// with OpenBIOS it reads OpenBIOS. When P2 is ready, the status part is gone and only the BIOS
// line remains.
TEST_F(NetplayRoomPsxTest, StatusHoverAddsTheMembersBios) {
    viewer(0);
    fake_.members[1].ready = 0;
    fake_.members[1].uses_open_bios = 0;
    fake_.members[1].has_bios_dump = 0;
    const float row = p2_row();
    // The tooltip must match in width exactly, so the status line and the BIOS line must both be
    // present.
    EXPECT_TRUE(hover_finds(
        row, "Has not selected their copy of the game yet.\nBIOS: SCPH-1001 (no SCPH dump)"));
    fake_.members[1].ready = 1;
    fake_.members[1].uses_open_bios = fake_.members[1].has_bios_dump = 1;
    EXPECT_TRUE(hover_finds(row, "BIOS: OpenBIOS"));

    // No BIOS information, or a SNES room: no BIOS hover, and no card icon.
    fake_.members[1].bios_info_present = 0;
    // Without BIOS information, no BIOS tooltip appears at any x along the row.
    EXPECT_FALSE(hover_finds(row, "BIOS: OpenBIOS"));
    fake_.members[1].bios_info_present = 1;
    // A SNES room shows neither the BIOS hover nor the memory-card icon.
    model_->system_profile = &kSystemProfileSnes;
    EXPECT_FALSE(hover_finds(row, "BIOS: OpenBIOS"));
    EXPECT_FALSE(hover_finds(row, np_p2_memcard_icon(fake_.members[1], true, true).tooltip));
}

} // namespace
