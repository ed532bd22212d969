// The netplay pages' shared services against the scripted fake client: the
// room snapshot (seat count, spectators, index bounds, needs-files and
// not-ready texts, unterminated names), the error-code table, the effective
// name and the blocked-list push.
#include "launcher/launcher_model.h"
#include "launcher/launcher_sources.h"
#include "launcher/redava_moderation.h"
#include "launcher/ui/launcher_lobby_files.h"
#include "launcher/ui/launcher_lobby_snapshot.h"
#include "support/fake_netplay_table.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <memory>
#include <optional>
#include <string.h>
#include <string>
#include <unistd.h>

namespace {

// Builds a member record from zero, copies the name with snprintf so it is cut and terminated
// inside the field, and marks it ready, so a plain member counts as neither not-ready nor needing
// files until a test clears ready or sets mod_check.
RedavaLauncherCNetplayMember member(int index, const char *name) {
    RedavaLauncherCNetplayMember m = {};
    m.index = index;
    snprintf(m.name, sizeof(m.name), "%s", name);
    m.ready = 1;
    return m;
}

// Same record as member, flagged as a spectator; its index is read against the room's spectator
// base, not as a seat, as the spectator test shows.
RedavaLauncherCNetplayMember spectator(int index, const char *name) {
    RedavaLauncherCNetplayMember m = member(index, name);
    m.spectator = 1;
    return m;
}

// Each test runs in a temporary working folder with a model built from a
// netplay-enabled configuration whose table is the fake client.
class LobbySnapshotTest : public ::testing::Test {
  protected:
    // The working folder moves into the temporary folder before the model is built, so anything
    // the model reads or writes by a relative path lands there; then a four-player model is built
    // on the fake's table.
    void SetUp() override {
        cwd_.emplace(dir_.path());
        init(fake_.table(), 4);
    }

    // The zeroed config leaves every field not set here as zero or null; tests call this again to
    // rebuild the model on another table or player count, as the all-null test does with one
    // player.
    void init(const RedavaLauncherCNetplayCallbacks *table, int players) {
        RedavaLauncherCConfig config = {};
        config.system_name = "SUPER NINTENDO";
        config.display_name = "Probe Game";
        config.player_count = players;
        config.netplay_enabled = 1;
        config.netplay_callbacks = table;
        launcher_model_init(model_.get(), nullptr, &config, nullptr);
    }

    // Each call fills a fresh snapshot from the fake's table, so the fake's call counters and
    // current answers decide the result.
    LobbySnapshot snapshot() {
        LobbySnapshot s;
        np_lobby_snapshot(model_.get(), fake_.table(), &s);
        return s;
    }

    // dir_ is declared before cwd_, so members are destroyed in reverse: the ScopedCwd restores
    // the old folder before the TempDir goes away; cwd_ is optional so SetUp can emplace it once
    // dir_ exists.
    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
    FakeNetplayTable fake_;
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

// Neither an all-null table nor a null table pointer should crash; both should give the two-seat
// minimum room with nobody present.
TEST_F(LobbySnapshotTest, AnAllNullTableGivesAnEmptyTwoSeatRoom) {
    const RedavaLauncherCNetplayCallbacks none = {};
    init(&none, 1);
    ASSERT_TRUE(model_->netplay_enabled);
    for (const RedavaLauncherCNetplayCallbacks *table : {&none, (decltype(&none))nullptr}) {
        LobbySnapshot s;
        // The snapshot is filled with 0x5A bytes first, so any field np_lobby_snapshot failed to
        // write would show a non-zero value and fail the checks below.
        memset(&s, 0x5A, sizeof(s));
        np_lobby_snapshot(model_.get(), table, &s);
        EXPECT_EQ(s.seat_count, 2);
        EXPECT_EQ(s.seated, 0);
        EXPECT_EQ(s.spectator_count, 0);
        EXPECT_EQ(s.host_here, 0);
        EXPECT_EQ(s.link_room, 0);
        EXPECT_STREQ(s.not_ready_names, "");
        EXPECT_EQ(s.local_not_ready, 1) << "no ROM is selected";
        for (int present : s.seat_present) EXPECT_EQ(present, 0);
    }
    np_ingest_last_error(model_.get(), &none);
    EXPECT_STREQ(model_->netplay_status, "");
}

// Seat count precedence: a room answer above 1 is stored in the model and the seats are capped at
// 8; otherwise the model's stored value applies; otherwise the client's max_players (5 here).
// Trace {12,0}: the room says 12, the model now holds 12, and the seats are min(12,8)=8. Trace
// {0,1}: nothing from the room and a stored 1 give 2 seats.
TEST_F(LobbySnapshotTest, SeatCountFollowsTheRoomThenTheModelThenTheRoomSize) {
    struct Case {
        int room_answer;
        int model_value;
        int seats;
        int model_after;
    } cases[] = {
        {12, 0, 8, 12}, // the room's answer is stored, the seats capped at 8
        {3, 7, 3, 3},   // the room's answer wins over the model
        {1, 5, 5, 5},   // 1 does not count: the model's value
        {0, 0, 5, 0},   // nothing stored: the client's room size for this game
        {0, 1, 2, 1},   // a stored 1 gives the least room
    };
    fake_.max_players = 5;
    for (const Case &c : cases) {
        fake_.room_max_players = c.room_answer;
        model_->room_max_players = c.model_value;
        EXPECT_EQ(snapshot().seat_count, c.seats) << c.room_answer << "/" << c.model_value;
        EXPECT_EQ(model_->room_max_players, c.model_after);
    }
    // With the room_max_players slot removed from the table, the model's 6 is used as it stands.
    fake_.slots().room_max_players = nullptr;
    model_->room_max_players = 6;
    EXPECT_EQ(snapshot().seat_count, 6);
}

// A spectator base of 0 hides the whole spectator table even when spectators are enabled, but the
// seated host is still shown.
TEST_F(LobbySnapshotTest, SpectatorsNeedABaseOfOneAndStayInTheirRange) {
    fake_.spectators_enabled = 1;
    fake_.spectator_count = 3;
    fake_.spectator_base = 0;
    fake_.members = {member(0, "Host"), spectator(0, "Early"), spectator(1, "Other")};
    LobbySnapshot s = snapshot();
    EXPECT_EQ(s.spectator_count, 0) << "base 0 hides the spectator table";
    for (int present : s.spectator_present) EXPECT_EQ(present, 0);
    EXPECT_EQ(s.seat_present[0], 1);

    // With base 3 and nine spectators reported, only four places are kept, indexes 3 to 6. Index 7
    // lies beyond them, 2 lies below the base, and INT_MIN must not wrap into range. Places 1 and
    // 2 stay empty because no one holds index 4 or 5.
    fake_.spectator_base = 3;
    fake_.spectator_count = 9;
    fake_.members = {spectator(3, "First"), spectator(6, "Fourth"), spectator(7, "Beyond"),
                     spectator(2, "Below"), spectator(INT_MIN, "Wraps")};
    s = snapshot();
    EXPECT_EQ(s.spectator_count, 4) << "at most four places";
    EXPECT_EQ(s.spectator_base, 3);
    EXPECT_STREQ(s.spectators[0].name, "First");
    EXPECT_STREQ(s.spectators[3].name, "Fourth");
    EXPECT_EQ(s.spectator_present[1] + s.spectator_present[2], 0);
    EXPECT_EQ(s.seated, 0) << "spectators take no seat";

    fake_.spectators_enabled = 0;
    EXPECT_EQ(snapshot().spectator_count, 0);
}

// With 8 seats, only indexes 0 to 7 count; -1, 8, 9 and both int extremes are dropped, so only
// "Last" is seated. The member_get count of 6 shows each member is fetched exactly once.
TEST_F(LobbySnapshotTest, MemberIndexesOutsideTheSeatsAreIgnored) {
    fake_.room_max_players = 8;
    fake_.members = {member(9, "Nine"),         member(-1, "Minus"),        member(8, "Eight"),
                     member(INT_MIN, "Lowest"), member(INT_MAX, "Highest"), member(7, "Last")};
    const LobbySnapshot s = snapshot();
    EXPECT_EQ(s.seated, 1);
    EXPECT_STREQ(s.seats[7].name, "Last");
    for (int seat = 0; seat < 7; seat++) EXPECT_EQ(s.seat_present[seat], 0) << seat;
    EXPECT_EQ(fake_.count("member_get"), 6);
}

// Five seats give five seated members, and Out at index 6 is excluded from every list. The host is
// not listed although unready. Ann needs files, and her text keeps only the pieces with a '/', so
// "broken" is dropped. Bo is unready. Cy lacks mods and so counts as not ready rather than as
// needing files. The local member's own needed files are not counted among the needs-files
// entries.
TEST_F(LobbySnapshotTest, NeedsFilesAndNotReadyAreCountedApart) {
    fake_.room_max_players = 5;
    RedavaLauncherCNetplayMember host = member(0, "Host");
    host.is_host = 1;
    host.ready = 0; // the host is never listed
    RedavaLauncherCNetplayMember files = member(1, "Ann");
    files.mod_check = 1;
    files.needed_file_count = 2;
    snprintf(files.needed_files, sizeof(files.needed_files), "pkgA/featA;pkgB/featB;broken");
    RedavaLauncherCNetplayMember unready = member(2, "Bo");
    unready.ready = 0;
    RedavaLauncherCNetplayMember lacking = member(3, "Cy");
    lacking.mod_check = 1;
    lacking.missing_mods = 1;
    lacking.needed_file_count = 1; // lacking mods: not ready, never "needs files"
    RedavaLauncherCNetplayMember local = member(4, "Me");
    local.is_local = 1;
    local.mod_check = 1;
    local.needed_file_count = 1;
    RedavaLauncherCNetplayMember outside = member(6, "Out"); // beyond the five seats
    outside.ready = 0;
    fake_.members = {host, files, unready, lacking, local, outside};
    const LobbySnapshot s = snapshot();
    EXPECT_EQ(s.seated, 5);
    EXPECT_EQ(s.needs_files_count, 1);
    EXPECT_STREQ(s.needs_files_text, "Ann (featA, featB)");
    EXPECT_EQ(s.not_ready_count, 2);
    EXPECT_STREQ(s.not_ready_names, "Bo, Cy");
    EXPECT_EQ(s.local_missing_count, 0);
    EXPECT_EQ(s.link_room, 0);

    // A link room needs both lobby_kind 1 and more than three seats, so shrinking the room to 3
    // turns it off again.
    fake_.lobby_kind = 1;
    EXPECT_EQ(snapshot().link_room, 1);
    fake_.room_max_players = 3;
    EXPECT_EQ(snapshot().link_room, 0) << "linked rooms need more than three seats";
}

// Every byte of the name, account id and needed files is set with no terminator. The copies must
// stop inside their own record: names come out at 63 characters and account ids at 39. Because the
// 'F' run has no '/', the needs-files text is the name followed by empty parentheses.
TEST_F(LobbySnapshotTest, FullTextFieldsAreCutInsideTheirRecord) {
    RedavaLauncherCNetplayMember full = member(1, "");
    full.ready = 0;
    memset(full.name, 'N', sizeof(full.name));
    memset(full.account_id, 'A', sizeof(full.account_id));
    memset(full.needed_files, 'F', sizeof(full.needed_files));
    full.mod_check = 1;
    full.needed_file_count = 1;
    fake_.members = {full};
    const LobbySnapshot s = snapshot();
    EXPECT_EQ(strlen(s.seats[1].name), 63u);
    EXPECT_EQ(strlen(s.seats[1].account_id), 39u);
    EXPECT_EQ(strlen(s.not_ready_names), 63u);
    EXPECT_EQ(s.needs_files_text, std::string(63, 'N') + " ()")
        << "a piece without '/' names nothing";
}

// Labels are the part after each '/', and a feature already listed is not repeated; empty pieces,
// a lone '/' and a null list all give an empty string.
TEST(LobbyFilesLabels, PiecesWithoutASlashOrFeatureAddNothing) {
    EXPECT_EQ(lobby_files_labels(nullptr, "pkgA/featA;pkgB/featB;pkgA/featA"), "featA, featB");
    EXPECT_EQ(lobby_files_labels(nullptr, ";;"), "");
    EXPECT_EQ(lobby_files_labels(nullptr, "/"), "");
    EXPECT_EQ(lobby_files_labels(nullptr, nullptr), "");
}

// Each known code becomes its fixed text, and a code not in the table becomes "Lobby error: "
// followed by the code. Each ingest of a non-empty code clears the client's error exactly once.
TEST_F(LobbySnapshotTest, ErrorCodesBecomeTheirTexts) {
    const struct {
        const char *code;
        const char *status;
    } cases[] = {
        {"password_invalid",
         "That password can't be used. Use a shorter one without control characters."},
        {"need_players", "Need two players before starting."},
        {"missing_endpoints",
         "Peer connection info missing — have guests rejoin, then retry Play."},
        {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", "Only the host can start the match."},
        {"not_all_ready",
         "Lobby server is outdated (ready gate). Retry Play, or redeploy nerova main."},
        {"connect_timeout_ice", "Online connection timed out. Allow the game through your "
                                "firewall, then rejoin and retry."},
        {"connect_timeout_lan", "LAN connection timed out. Check the address, firewall, and that "
                                "both players are still in the lobby."},
        {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable",
         "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same "
                          "supported .cue dump."},
        {"version_mismatch", "Game version does not match the lobby."},
        {"game_mismatch", "This lobby is for a different game."},
        {"peer_needs_mods", "Cannot start yet: a player is missing mods this lobby uses. Open Mods "
                            "to see who, or turn the mod off."},
        {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
        {"local_not_ready", "Cannot start yet: select your copy of the game first."},
        {"peer_needs_files", "Cannot start yet: a player has not selected the files this lobby's "
                             "mods need (a ROM of another game)."},
        {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install "
                      "them, then join again."},
        {"mod_offer_too_large",
         "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"cooldown", "Matchmaking: Cooldown For Declining"},
        {"mystery_code", "Lobby error: mystery_code"},
    };
    int cleared = 0;
    for (const auto &c : cases) {
        fake_.last_error = c.code;
        // Resetting the status first means each check sees only what this ingest wrote.
        model_->netplay_status[0] = '\0';
        np_ingest_last_error(model_.get(), fake_.table());
        EXPECT_STREQ(model_->netplay_status, c.status) << c.code;
        EXPECT_EQ(fake_.count("clear_error"), ++cleared) << c.code;
    }

    // When the client has a server status, cooldown shows "Matchmaking: " followed by that status
    // instead of the fixed cooldown text.
    fake_.last_error = "cooldown";
    fake_.server_status = "Wait 2 minutes";
    np_ingest_last_error(model_.get(), fake_.table());
    EXPECT_STREQ(model_->netplay_status, "Matchmaking: Wait 2 minutes");

    // The relay text depends on the client's relay variant; the check below confirms the two
    // variants really differ.
    for (int variant : {0, 1}) {
        fake_.relay_variant = variant;
        fake_.last_error = "relay_unavailable";
        np_ingest_last_error(model_.get(), fake_.table());
        const char *expected = launcher_model_relay_error_text("relay_unavailable", variant);
        ASSERT_NE(expected, nullptr);
        EXPECT_STREQ(model_->netplay_status, expected) << variant;
    }
    EXPECT_STRNE(launcher_model_relay_error_text("relay_unavailable", 0),
                 launcher_model_relay_error_text("relay_unavailable", 1));

    // An unknown code 308 characters long still yields a status cut to 159 characters.
    fake_.last_error = "unknown_" + std::string(300, 'x');
    np_ingest_last_error(model_.get(), fake_.table());
    EXPECT_EQ(strlen(model_->netplay_status), 159u);

    // An empty code changes nothing and clears nothing.
    const int clears = fake_.count("clear_error");
    fake_.last_error.clear();
    np_ingest_last_error(model_.get(), fake_.table());
    EXPECT_EQ(fake_.count("clear_error"), clears);
}

// A rejected player name does not go to the status line. Instead it empties the stored name, sets
// the name error, opens the name dialog and marks it prompted. A rejected lobby name reopens the
// host dialog with its own error. Both codes are still cleared.
TEST_F(LobbySnapshotTest, RejectedNamesOpenTheirDialogs) {
    snprintf(model_->settings.netplay_name, sizeof(model_->settings.netplay_name), "Rude");
    fake_.last_error = "name_rejected";
    np_ingest_last_error(model_.get(), fake_.table());
    EXPECT_STREQ(model_->player_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(model_->settings.netplay_name, "");
    EXPECT_TRUE(model_->player_name_open);
    EXPECT_TRUE(model_->player_name_prompted);
    EXPECT_STREQ(model_->netplay_status, "");

    fake_.last_error = "lobby_name_rejected";
    np_ingest_last_error(model_.get(), fake_.table());
    EXPECT_STREQ(model_->lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
    EXPECT_TRUE(model_->host_dialog_open);
    EXPECT_EQ(fake_.count("clear_error"), 2);
}

// The account name is used only when signin_state is 2 and the name is non-empty; otherwise the
// name from the settings is used.
TEST_F(LobbySnapshotTest, EffectiveNameIsTheSignedInAccount) {
    snprintf(model_->settings.netplay_name, sizeof(model_->settings.netplay_name), "Mira");
    fake_.account_name = "Account";
    fake_.signin_state = 2;
    EXPECT_STREQ(np_effective_name(model_.get()), "Account");
    fake_.signin_state = 1;
    EXPECT_STREQ(np_effective_name(model_.get()), "Mira");
    fake_.signin_state = 2;
    fake_.account_name.clear();
    EXPECT_STREQ(np_effective_name(model_.get()), "Mira");
}

// Blocked accounts are pushed as a ';'-joined list, and ignored accounts are left out. A repeat
// push with no change sends nothing, and a change sends the new list. A disconnect followed by a
// reconnect sends the unchanged list again, giving three pushes in all.
TEST_F(LobbySnapshotTest, BlockedListIsPushedOncePerConnectionAndOnChange) {
    redava_moderation_load(dir_.path().c_str());
    redava_moderation_set("acct1", "One", kModerationBlocked);
    redava_moderation_set("acct9", "Nine", kModerationIgnored);
    np_push_blocks(model_.get()); // not connected: forgets an earlier connection
    EXPECT_EQ(fake_.count("push_blocked_accounts"), 0);

    fake_.connected = 1;
    np_push_blocks(model_.get());
    np_push_blocks(model_.get());
    redava_moderation_set("acct2", "Two", kModerationBlocked);
    np_push_blocks(model_.get());
    fake_.connected = 0;
    np_push_blocks(model_.get());
    fake_.connected = 1;
    np_push_blocks(model_.get());
    EXPECT_EQ(fake_.pushed_blocks,
              (std::vector<std::string>{"acct1", "acct1;acct2", "acct1;acct2"}));

    // With netplay disabled, a new block triggers no push at all.
    model_->netplay_enabled = 0;
    redava_moderation_set("acct3", "Three", kModerationBlocked);
    np_push_blocks(model_.get());
    EXPECT_EQ(fake_.pushed_blocks.size(), 3u);
}

} // namespace
