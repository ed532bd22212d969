// The netplay chat panel, player menu and report dialog against the scripted
// fake client: trimmed and restored sends, failed sends, lines of ignored
// accounts, the report's send and failure, and the ignore item of a blocked
// player.
#include "launcher/redava_moderation.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_emoji_sprites.h"
#include "launcher/ui/launcher_emoji_text.h"
#include "support/fake_netplay_table.h"
#include "support/host_files.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// Builds a chat line whose text fields are copied with snprintf, so a too-long argument is cut to
// the field and still ends in NUL; the message id comes from the serial, so serial 3 gives "m3".
RedavaLauncherCNetplayChatLine line(const char *sender, const char *account, const char *text,
                                    uint32_t serial) {
    RedavaLauncherCNetplayChatLine l = {};
    snprintf(l.sender, sizeof(l.sender), "%s", sender);
    snprintf(l.sender_account, sizeof(l.sender_account), "%s", account);
    snprintf(l.text, sizeof(l.text), "%s", text);
    snprintf(l.message_id, sizeof(l.message_id), "m%u", serial);
    l.serial = serial;
    return l;
}

// Each test gets its own temporary folder for the moderation store, a scripted fake client, a 640
// x 400 ImGui window and a heap model; SetUp loads moderation from that folder, so levels set in
// one test never reach another.
class ChatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        redava_moderation_load(dir_.path().c_str());
        model_->netplay_enabled = 1;
        model_->netplay_callbacks = fake_.table();
        model_->netplay_mode = 2;
    }

    // Draws the room chat for one frame (or a click at `at`); returns the
    // log's content height.
    float draw(ImVec2 *send_center = nullptr) {
        // Stays 0 when no chat log window was drawn this frame.
        float height = 0.0f;
        window_.frame([&] { draw_panel(send_center, &height); });
        return height;
    }
    void draw_panel(ImVec2 *send_center, float *height) {
        // Wires the panel to the model's lobby input buffer, seen counter and refocus flag, with
        // "Message not sent." as the status a failed send leaves.
        draw_chat_panel(model_.get(), theme_, chat_panel_io_lobby(fake_.table()), "room", "CHAT",
                        "No messages yet.", "Say something", "Message not sent.",
                        model_->lobby_chat_input, &model_->lobby_chat_seen,
                        &model_->lobby_chat_refocus);
        // Takes the rectangle of the last item the panel submitted, which the click test uses as
        // the send button's position.
        if (send_center) {
            const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
            *send_center = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
        }
        // The log is a child window whose full name carries the parent's prefix, hence the
        // substring match; its height is how far the cursor moved, so it grows only with lines
        // actually drawn.
        for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
            if (strstr(w->Name, "##chat_log"))
                *height = w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y;
    }

    TempDir dir_;
    FakeNetplayTable fake_;
    LauncherTheme theme_ = {};
    ImGuiWindowFixture window_{640.0f, 400.0f};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

// Whitespace-only and empty input send nothing and stay as typed; padded text goes out trimmed and
// empties the buffer.
TEST_F(ChatTest, SendsTheTrimmedRestoredLineOrNothing) {
    const ChatPanelIo io = chat_panel_io_lobby(fake_.table());
    char input[256];
    struct Case {
        const char *typed;
        int sent;
        const char *left;
    } cases[] = {{"     ", 0, "     "}, {"", 0, ""}, {"  hello there  ", 1, ""}};
    for (const Case &c : cases) {
        snprintf(input, sizeof(input), "%s", c.typed);
        EXPECT_EQ(chat_send(model_.get(), io, input, "Message not sent."), c.sent) << c.typed;
        EXPECT_STREQ(input, c.left);
    }
    // Only the padded case reached the fake client.
    EXPECT_EQ(fake_.sent_lobby_chat, std::vector<std::string>{"hello there"});

    // A shown sprite is sent as its emoji.
    g_emoji_renderer = [](const char *, size_t, int, RedavaEmojiImage *out) {
        *out = {2, 2, static_cast<unsigned char *>(calloc(16, 1))};
        return 1;
    };
    g_emoji_px = 16;
    char shown[64];
    emoji_display("gg \xF0\x9F\x98\x80", shown, sizeof(shown));
    snprintf(input, sizeof(input), "%s", shown);
    EXPECT_EQ(chat_send(model_.get(), io, input, "Message not sent."), 1);
    EXPECT_EQ(fake_.sent_lobby_chat.back(), "gg \xF0\x9F\x98\x80");
    // Emoji state is global, so it is reset here to keep later tests from seeing these sprites.
    g_emoji_renderer = nullptr;
    g_emoji_px = 0;
    g_emoji_sprites.clear();
    g_emoji_lookup.clear();
    g_emoji_sprite_bytes = 0;

    // A result of 1 makes the fake's send fail: the input is kept for a retry and the status shows
    // the failure text.
    fake_.chat_send_result = 1;
    snprintf(input, sizeof(input), "%s", "lost?");
    EXPECT_EQ(chat_send(model_.get(), io, input, "Message not sent."), 0);
    EXPECT_STREQ(input, "lost?");
    EXPECT_STREQ(model_->netplay_status, "Message not sent.");
}

TEST_F(ChatTest, SendButtonSendsTheInputLine) {
    ImVec2 send;
    // A first frame only locates the send button; the input is filled after it and sent by the
    // click frame.
    draw(&send);
    snprintf(model_->lobby_chat_input, sizeof(model_->lobby_chat_input), "  hi  ");
    float height = 0.0f;
    window_.click(send, [&] {
        draw_panel(nullptr, &height);
        return false;
    });
    EXPECT_EQ(fake_.sent_lobby_chat, std::vector<std::string>{"hi"});
    EXPECT_STREQ(model_->lobby_chat_input, "");
}

// The ignored line is not drawn yet still advances lobby_chat_seen, so the log counts it;
// from_local overrides the ignore even on the same account.
TEST_F(ChatTest, LinesOfIgnoredAccountsAreHiddenButOwnLinesShown) {
    redava_moderation_set("acct-rude", "Rude", kModerationIgnored);
    fake_.lobby_chat = {line("Ann", "acct-ann", "hello", 1)};
    const float one_line = draw();
    EXPECT_EQ(model_->lobby_chat_seen, 1u);

    fake_.lobby_chat.push_back(line("Rude", "acct-rude", "spam", 2));
    EXPECT_EQ(draw(), one_line) << "an ignored account's line is not drawn";
    EXPECT_EQ(model_->lobby_chat_seen, 2u) << "but it still moves the log";

    RedavaLauncherCNetplayChatLine own = line("Me", "acct-rude", "mine", 3);
    own.from_local = 1;
    fake_.lobby_chat.push_back(own);
    EXPECT_GT(draw(), one_line) << "a line from this machine is always drawn";

    // A sender name without NUL stays inside its field.
    RedavaLauncherCNetplayChatLine full = line("", "acct-full", "", 4);
    // Neither field ends in NUL, so the panel must stop reading at the field's size; the line
    // still draws.
    memset(full.sender, 'S', sizeof(full.sender));
    memset(full.text, 'T', sizeof(full.text));
    fake_.lobby_chat.push_back(full);
    EXPECT_GT(draw(), one_line);
}

// The fake's report result of 1 fails the send: the dialog stays open with its error and the note
// the user typed.
TEST_F(ChatTest, ReportSendsTheReasonAndKeepsTheDialogOnFailure) {
    snprintf(model_->report_message_id, sizeof(model_->report_message_id), "msg-7");
    snprintf(model_->report_note, sizeof(model_->report_note), "rude words");
    model_->report_reason = 4;
    model_->report_open = 1;
    fake_.report_result = 1;
    EXPECT_EQ(np_send_report(model_.get()), 0);
    EXPECT_TRUE(model_->report_open);
    EXPECT_STREQ(model_->report_error, "Could not send the report. Are you still connected?");
    EXPECT_STREQ(model_->report_note, "rude words");
    bool shown = false;
    window_.frame([&] {
        draw_netplay_report_modal(model_.get(), theme_);
        shown = ImGui::IsPopupOpen("Report Message");
    });
    EXPECT_TRUE(shown) << "the dialog stays open with its text";

    fake_.report_result = 0;
    // Reason 4 was sent as "spam"; 99 lies past the list and falls back to the first reason,
    // "harassment", and the fake keeps both attempts.
    model_->report_reason = 99; // outside the list: the first reason
    EXPECT_EQ(np_send_report(model_.get()), 1);
    EXPECT_FALSE(model_->report_open);
    EXPECT_STREQ(model_->netplay_status, "Report sent to the moderation queue.");
    ASSERT_EQ(fake_.reports.size(), 2u);
    EXPECT_EQ(fake_.reports[0].reason, "spam");
    EXPECT_EQ(fake_.reports[1].reason, "harassment");
    EXPECT_EQ(fake_.reports[1].message_ids, std::vector<std::string>{"msg-7"});
    EXPECT_EQ(fake_.reports[1].note, "rude words");

    // With the report slot removed from the client table, sending fails before any report is
    // recorded.
    fake_.slots().report_messages = nullptr;
    model_->report_open = 1;
    EXPECT_EQ(np_send_report(model_.get()), 0) << "a client without the slot cannot report";
    EXPECT_EQ(fake_.reports.size(), 2u);
}

TEST_F(ChatTest, IgnoreItemFollowsTheModerationLevel) {
    redava_moderation_set("acct-b", "Blocked", kModerationBlocked);
    redava_moderation_set("acct-i", "Ignored", kModerationIgnored);
    struct Case {
        const char *account;
        bool checked, enabled;
        const char *tooltip;
    } cases[] = {
        {"acct-b", true, false, "Already blocked, which includes this"},
        {"acct-i", true, true, "Hide their chat. They can still be in your lobby."},
        {"acct-x", false, true, "Hide their chat. They can still be in your lobby."},
    };
    // Blocked gives checked but disabled, since blocking already hides chat; ignored gives checked
    // and enabled; an unknown account gives unchecked and enabled.
    for (const Case &c : cases) {
        const PlayerMenuIgnore item = np_ignore_item(redava_moderation_level(c.account));
        EXPECT_EQ(item.checked, c.checked) << c.account;
        EXPECT_EQ(item.enabled, c.enabled) << c.account;
        EXPECT_STREQ(item.tooltip, c.tooltip) << c.account;
    }
}

} // namespace
