// The netplay mode chooser, sign-in page and player-name dialog against the
// scripted fake client, drawn in a headless ImGui window: card sizes and
// clicks per sign-in variant, the quiet sign-in check turning after five
// seconds, the sign-in page's exits, and the name rules.
#include "launcher/ui/launcher_netplay_mode.h"
#include "support/fake_netplay_table.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

// The cards start below the header, its one-line help text and 18 pixels.
constexpr float kCardMiddleY = 130.0f;

// Each test gets a fresh fixture: a model with netplay switched on, the fake client's callback
// table, and the mode chooser as the current view. Members are destroyed in reverse order, so
// model_ goes before fake_, whose table it points at.
class NetplayModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        model_->netplay_enabled = 1;
        // With the fake's table on the model, every client call the page makes lands in fake_,
        // where fake_.count can check it later.
        model_->netplay_callbacks = fake_.table();
        model_->view = kLauncherViewNetplayMode;
    }
    // Draws one frame with no input. The tests use it to let time-based state move forward, often
    // after raising ImGui's DeltaTime.
    void page(ImGuiWindowFixture &window) {
        window.frame([&] { draw_netplay_mode_page(model_.get(), theme_); });
    }
    // Presses at the given point while the page is drawn, so a hit changes model_ the way a real
    // click on a card or button would.
    void click_page(ImGuiWindowFixture &window, ImVec2 at) {
        window.click(at, [&] {
            draw_netplay_mode_page(model_.get(), theme_);
            return false;
        });
    }
    // The online card's middle in a 1,000-pixel window (cards 420 wide).
    static ImVec2 online_card() { return ImVec2(420.0f + 24.0f + 200.0f, kCardMiddleY); }

    FakeNetplayTable fake_;
    LauncherTheme theme_ = {};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

// At 1,000 pixels the LAN card is 420 wide, so x = 300 hits it and netplay_mode becomes 1. At 600
// pixels the cards are about 285 wide and x = 300 lands in the gap, so the mode stays 0.
TEST_F(NetplayModeTest, CardsAre420WideAbove900PixelsElseHalfTheRoom) {
    // x = 300 lies inside a 420-wide LAN card but in the gap after a 285-wide one.
    struct Case {
        float width;
        int mode;
    } cases[] = {{1000.0f, 1}, {600.0f, 0}};
    for (const Case &c : cases) {
        ImGuiWindowFixture window(c.width, 500.0f);
        // A hit in an earlier case changes the mode and the view, so each case resets both.
        model_->netplay_mode = 0;
        model_->view = kLauncherViewNetplayMode;
        click_page(window, ImVec2(300.0f, kCardMiddleY));
        EXPECT_EQ(model_->netplay_mode, c.mode) << c.width;
    }
    ImGuiWindowFixture narrow(600.0f, 500.0f);
    // A stale status and a pending list request are set here so the checks below show that
    // entering the browser clears both.
    snprintf(model_->netplay_status, sizeof(model_->netplay_status), "old");
    model_->lobby_list_requested = 1;
    click_page(narrow, ImVec2(140.0f, kCardMiddleY));
    EXPECT_EQ(model_->netplay_mode, 1);
    EXPECT_EQ(model_->view, kLauncherViewNetplay);
    EXPECT_EQ(model_->lobby_list_requested, 0);
    EXPECT_STREQ(model_->netplay_status, "");
}

// Sign-in state 2 goes straight to the browser with netplay_mode 2 and a connecting status. States
// 0 and 3 open the sign-in page and leave the mode at 0. When sign-in is not offered, state 0
// still means guest play in the browser.
TEST_F(NetplayModeTest, OnlineCardGoesByTheSignInState) {
    struct Case {
        int offered, state;
        int view;
        const char *status;
    } cases[] = {
        {1, 2, kLauncherViewNetplay, "Connecting to lobby server\xE2\x80\xA6"},
        {1, 0, kLauncherViewNetplaySignIn, ""},
        {1, 3, kLauncherViewNetplaySignIn, ""},
        {0, 0, kLauncherViewNetplay, "Connecting to lobby server\xE2\x80\xA6"},
    };
    for (const Case &c : cases) {
        ImGuiWindowFixture window(1000.0f, 500.0f);
        fake_.signin_offered = c.offered;
        fake_.signin_state = c.state;
        model_->view = kLauncherViewNetplayMode;
        model_->netplay_mode = 0;
        // Clears the status so one case's text can't pass the next case's check.
        model_->netplay_status[0] = '\0';
        click_page(window, online_card());
        EXPECT_EQ(model_->view, c.view) << c.offered << "/" << c.state;
        EXPECT_STREQ(model_->netplay_status, c.status) << c.offered << "/" << c.state;
        EXPECT_EQ(model_->netplay_mode, c.view == kLauncherViewNetplay ? 2 : 0);
    }
    // A client without the sign-in start slot offers no sign-in: guest play.
    fake_.slots().signin_start = nullptr;
    // Offered with state 0 would open the sign-in page in the loop above. Reaching the browser
    // here shows that the null slot outweighs the offered flag.
    fake_.signin_offered = 1;
    fake_.signin_state = 0;
    ImGuiWindowFixture window(1000.0f, 500.0f);
    model_->view = kLauncherViewNetplayMode;
    click_page(window, online_card());
    EXPECT_EQ(model_->view, kLauncherViewNetplay);
}

// State 1 is the quiet check. The card ignores clicks while the client is polled. One 5.1-second
// frame ends the wait, and the next click opens the sign-in page.
TEST_F(NetplayModeTest, QuietSignInCheckEnablesTheCardAfterFiveSeconds) {
    fake_.signin_offered = 1;
    fake_.signin_state = 1;
    ImGuiWindowFixture window(1000.0f, 500.0f);
    page(window);
    click_page(window, online_card());
    EXPECT_EQ(model_->view, kLauncherViewNetplayMode) << "disabled while checking";
    EXPECT_GT(fake_.count("poll"), 0);

    ImGui::GetIO().DeltaTime = 5.1f;
    page(window);
    // Restores the normal frame time so later frames don't also jump ahead.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    click_page(window, online_card());
    EXPECT_EQ(model_->view, kLauncherViewNetplaySignIn);

    // Leaving the waiting state stops the check; waiting again starts anew.
    model_->view = kLauncherViewNetplayMode;
    // One frame in state 0 drops the old timer. Back in state 1 the five seconds start again, so
    // the click right after is ignored.
    fake_.signin_state = 0;
    page(window);
    fake_.signin_state = 1;
    page(window);
    click_page(window, online_card());
    EXPECT_EQ(model_->view, kLauncherViewNetplayMode);
}

// Signed in (state 2), the page switches to the browser on its first frame. While waiting (state
// 1), the retry button only adds height once ten seconds have passed.
TEST_F(NetplayModeTest, SignInPageLeavesWhenSignedInAndOffersRetryAfterTenSeconds) {
    ImGuiWindowFixture window(1000.0f, 500.0f);
    model_->view = kLauncherViewNetplaySignIn;
    fake_.signin_state = 2;
    window.frame([&] { draw_netplay_signin_page(model_.get(), theme_); });
    EXPECT_EQ(model_->view, kLauncherViewNetplay);
    EXPECT_EQ(model_->netplay_mode, 2);
    EXPECT_STREQ(model_->netplay_status, "Connecting to lobby server\xE2\x80\xA6");

    // Waiting: the retry button (240 x 36, above the 20-pixel gap and the
    // 34-high Back) appears only after ten seconds.
    model_->view = kLauncherViewNetplaySignIn;
    fake_.signin_state = 1;
    float end_y = 0.0f;
    // Records the cursor Y after the page, which stands in for the page's height. The retry button
    // shows up as a taller end_y.
    auto draw = [&] {
        draw_netplay_signin_page(model_.get(), theme_);
        end_y = ImGui::GetCursorPosY();
        return false;
    };
    window.frame([&] { draw(); });
    const float waiting_end = end_y;
    ImGui::GetIO().DeltaTime = 10.1f;
    window.frame([&] { draw(); });
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    EXPECT_GT(end_y, waiting_end + 36.0f);
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // Works up from the end past Back, the gap and the retry button, each followed by item
    // spacing. With spacing 4 and end_y 300: 300 − 38 − 24 − 40 = 198. The click then goes 18
    // lower, to the button's middle.
    const float retry_top = end_y - (34.0f + spacing) - (20.0f + spacing) - (36.0f + spacing);
    window.click(ImVec2(120.0f, retry_top + 18.0f), draw);
    EXPECT_EQ(fake_.count("signin_start"), 1);
    window.frame([&] { draw(); });
    // After the retry, the page height falls back to the waiting height, so the button is hidden
    // until the timer runs out again.
    EXPECT_FLOAT_EQ(end_y, waiting_end) << "the retry restarts the wait";
    EXPECT_EQ(model_->view, kLauncherViewNetplaySignIn);
}

// The button is clicked at (85, 17). Its item ID must match "Set player name" under the
// "np_player_name" ID scope. With no name known, the dialog opens with an empty edit field.
TEST_F(NetplayModeTest, PlayerNameButtonOpensTheDialogWithTheKnownName) {
    ImGuiWindowFixture window(400.0f, 100.0f);
    ImGuiID shown = 0, wanted = 0;
    auto button = [&] {
        np_player_name_button(model_.get());
        shown = ImGui::GetItemID();
        ImGui::PushID("np_player_name");
        wanted = ImGui::GetID("Set player name");
        ImGui::PopID();
        return false;
    };
    window.click(ImVec2(85.0f, 17.0f), button);
    EXPECT_EQ(shown, wanted);
    EXPECT_EQ(model_->player_name_open, 1);
    EXPECT_STREQ(model_->player_name_edit, "");

    // Signed in: the account's name is the effective name.
    model_->player_name_open = 0;
    fake_.signin_state = 2;
    fake_.account_name = "Aster";
    // A stale error is set so the check below shows that opening the dialog clears it.
    snprintf(model_->player_name_error, sizeof(model_->player_name_error), "old");
    window.click(ImVec2(85.0f, 17.0f), button);
    EXPECT_EQ(model_->player_name_open, 1);
    EXPECT_STREQ(model_->player_name_edit, "Aster");
    EXPECT_STREQ(model_->player_name_error, "");
}

// With no saved name, cancelling gives up on netplay: the view returns to the dashboard and the
// prompt flag and the typed text are cleared. With a saved name "Kel", the view and the prompt
// flag stay, and the edit field is reset to "Kel".
TEST_F(NetplayModeTest, CancelWithoutAnyNameReturnsToTheDashboard) {
    model_->view = kLauncherViewNetplay;
    model_->player_name_open = 1;
    model_->player_name_prompted = 1;
    snprintf(model_->player_name_edit, sizeof(model_->player_name_edit), "typed");
    np_player_name_cancel(model_.get());
    EXPECT_EQ(model_->view, kLauncherViewDashboard);
    EXPECT_EQ(model_->player_name_open, 0);
    EXPECT_EQ(model_->player_name_prompted, 0);
    EXPECT_STREQ(model_->player_name_edit, "");

    model_->view = kLauncherViewNetplay;
    model_->player_name_open = 1;
    model_->player_name_prompted = 1;
    snprintf(model_->settings.netplay_name, sizeof(model_->settings.netplay_name), "Kel");
    np_player_name_cancel(model_.get());
    EXPECT_EQ(model_->view, kLauncherViewNetplay);
    EXPECT_EQ(model_->player_name_prompted, 1);
    EXPECT_STREQ(model_->player_name_edit, "Kel");
}

// The lobby name follows the player name only when it is empty or equals the old default "<old>'s
// Lobby". "Friday games" stays. With an empty old name the default is "'s Lobby", so it is
// replaced.
TEST_F(NetplayModeTest, SavingANameFollowsOnlyTheDefaultLobbyName) {
    struct Case {
        const char *old_name, *lobby, *lobby_after;
    } cases[] = {
        {"Kel", "Kel's Lobby", "Mira's Lobby"},
        {"Kel", "", "Mira's Lobby"},
        {"Kel", "Friday games", "Friday games"},
        {"", "'s Lobby", "Mira's Lobby"},
    };
    for (const Case &c : cases) {
        snprintf(model_->settings.netplay_name, sizeof(model_->settings.netplay_name), "%s",
                 c.old_name);
        snprintf(model_->host_lobby_name, sizeof(model_->host_lobby_name), "%s", c.lobby);
        snprintf(model_->player_name_edit, sizeof(model_->player_name_edit), "Mira");
        model_->player_name_open = 1;
        EXPECT_TRUE(np_player_name_save(model_.get()));
        EXPECT_STREQ(model_->host_lobby_name, c.lobby_after) << c.lobby;
        EXPECT_STREQ(model_->settings.netplay_name, "Mira");
        EXPECT_EQ(model_->player_name_open, 0);
    }
    // fake_ lives for the whole test, so all four saves in the loop add up to 4.
    EXPECT_EQ(fake_.count("set_player_name(Mira)"), 4);
}

// A refused name returns false, keeps the dialog open with its error, and leaves the saved name
// "Kel" as it was.
TEST_F(NetplayModeTest, RejectedNamesKeepTheDialogAndSignedInNamesGoToTheClient) {
    snprintf(model_->settings.netplay_name, sizeof(model_->settings.netplay_name), "Kel");
    snprintf(model_->player_name_edit, sizeof(model_->player_name_edit), "bad");
    model_->player_name_open = 1;
    fake_.name_rejected = 1;
    EXPECT_FALSE(np_player_name_save(model_.get()));
    EXPECT_EQ(model_->player_name_open, 1);
    EXPECT_STREQ(model_->player_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(model_->settings.netplay_name, "Kel");

    fake_.name_rejected = 0;
    fake_.signin_offered = 1;
    fake_.signin_state = 2;
    fake_.display_name_rejected = 1;
    // Signed in with the display name refused, saving fails. Across both refused saves,
    // set_player_name has not been counted once.
    EXPECT_FALSE(np_player_name_save(model_.get()));
    EXPECT_EQ(fake_.count("set_player_name"), 0);

    fake_.display_name_rejected = 0;
    snprintf(model_->player_name_edit, sizeof(model_->player_name_edit), "Shown");
    // Once the display name is accepted, the name reaches the client, but settings.netplay_name
    // keeps "Kel" and the dialog closes.
    EXPECT_TRUE(np_player_name_save(model_.get()));
    EXPECT_EQ(fake_.count("set_player_name(Shown)"), 1);
    EXPECT_STREQ(model_->settings.netplay_name, "Kel") << "a signed-in player's own name stays";
    EXPECT_EQ(model_->player_name_open, 0);
}

} // namespace
