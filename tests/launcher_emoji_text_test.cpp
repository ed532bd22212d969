// Emoji in the netplay texts with a fake colour renderer: display and restore
// round trips, sprites off, cuts at the buffer's end, unknown and incoming
// sprite code points, the sprite limits, a joined chain too wide for a sprite, the chat input's
// edit callback and the country flag.
#include "launcher/redava_emoji.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_emoji_sprites.h"
#include "launcher/ui/launcher_emoji_text.h"
#include "support/host_files.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600
const std::string kAngry = "\xF0\x9F\x98\xA1"; // U+1F621, which the fake cannot draw
const std::string kSprite0 = "\xEE\x80\x80";   // U+E000, sprite 0 with 16-bit characters
const std::string kSprite1 = "\xEE\x80\x81";
const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

std::vector<std::string> s_rendered;

// Draws every cluster but kAngry as a 2 x 2 image.
int fake_render(const char *text, size_t length, int pixel_size, RedavaEmojiImage *out) {
    s_rendered.emplace_back(text, length);
    *out = {};
    if (std::string(text, length) == kAngry || pixel_size < 1) return 0;
    out->width = out->height = 2;
    out->pixels = static_cast<unsigned char *>(calloc(16, 1));
    return 1;
}

class EmojiTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static_assert(!kUiWideCharacters, "the byte forms below are those of 16-bit characters");
        g_emoji_sprites.clear();
        g_emoji_lookup.clear();
        g_emoji_sprite_bytes = 0;
        g_emoji_atlas_dirty = false;
        g_emoji_px = 16;
        g_emoji_renderer = fake_render;
        s_rendered.clear();
    }
    void TearDown() override {
        g_emoji_renderer = nullptr;
        g_emoji_px = 0;
        g_emoji_sprites.clear();
        g_emoji_lookup.clear();
        g_emoji_sprite_bytes = 0;
    }

    static std::string display(const std::string &text, size_t size = 256) {
        std::vector<char> out(size);
        emoji_display(text.c_str(), out.data(), size);
        return out.data();
    }
    static std::string restore(const std::string &text) {
        char out[kEmojiRestoreBytes];
        emoji_restore(text.c_str(), out);
        return out;
    }
};

TEST_F(EmojiTextTest, EmojiBecomeSpritesAndComeBackOnRestore) {
    const std::string text = "ab " + kGrin;
    EXPECT_EQ(display(text), "ab " + kSprite0);
    EXPECT_TRUE(g_emoji_atlas_dirty);
    EXPECT_EQ(restore(display(text)), text);
    EXPECT_EQ(s_rendered.size(), 1u) << "a cluster is rendered once";
    EXPECT_EQ(g_emoji_sprite_bytes, 16u);

    // A cluster the renderer cannot draw stays as text, and is not tried again.
    EXPECT_EQ(display(kAngry + kGrin), kAngry + kSprite0);
    EXPECT_EQ(display(kAngry), kAngry);
    EXPECT_EQ(s_rendered.size(), 2u);

    g_emoji_px = 0;
    const std::string other = "hi \xF0\x9F\x8E\xAE"; // U+1F3AE
    EXPECT_EQ(display(other), other) << "sprites off: text passes through";
    EXPECT_EQ(s_rendered.size(), 2u);
}

TEST_F(EmojiTextTest, TextIsCutBeforeWhatDoesNotFit) {
    struct Case {
        std::string text;
        size_t size;
        std::string shown;
    } cases[] = {
        {"ab" + kGrin, 5, "ab"},            // the sprite's three bytes need 6
        {"ab" + kGrin, 6, "ab" + kSprite0}, //
        {"ab " + kGrin, 6, "ab "},          //
        {"a\xC3\xA9", 3, "a"},              // a two-byte letter is never split
        {"abc", 1, ""},                     //
        {"plain text", 6, "plain"},         //
        {kAngry + "x", 4, ""},              // an undrawn cluster is never split
    };
    for (const Case &c : cases) EXPECT_EQ(display(c.text, c.size), c.shown) << c.text;
}

TEST_F(EmojiTextTest, RestoreKeepsUnknownCodePointsAndStopsAt1023Bytes) {
    display(kGrin);
    ASSERT_EQ(g_emoji_sprites.size(), 1u);
    const std::string unknown = "x\xEE\x80\x85y"; // U+E005: no such sprite
    EXPECT_EQ(restore(unknown), unknown);
    EXPECT_EQ(restore("\xEE\x80"), "\xEE\x80") << "a cut sequence is copied byte by byte";
    EXPECT_EQ(restore(std::string(1100, 'a')).size(), 1023u);
    // A sprite whose text does not fit is left out whole.
    EXPECT_EQ(restore(std::string(1020, 'a') + kSprite0), std::string(1020, 'a'));
}

TEST_F(EmojiTextTest, IncomingSpriteCodePointsShowAsReplacement) {
    display(kGrin + kAngry); // sprite 0 is the grin, sprite 1 failed
    for (int px : {16, 0}) {
        g_emoji_px = px;
        const std::string shown = display("Bob" + kSprite0 + kSprite1 + "\xEF\xA3\xBF");
        EXPECT_EQ(shown, "Bob" + kReplacement + kReplacement + kReplacement) << px;
        EXPECT_EQ(restore(shown), shown) << "it can never be sent as the emoji";
    }
    g_emoji_px = 16;
    EXPECT_EQ(display("\xEF\xA4\x80"), "\xEF\xA4\x80") << "U+F900 is outside the sprites' range";
}

TEST_F(EmojiTextTest, NoSpriteIsMadePastTheLimits) {
    g_emoji_sprite_bytes = 8388608;
    EXPECT_EQ(display(kGrin), kGrin);
    EXPECT_TRUE(g_emoji_sprites.empty());
    g_emoji_sprite_bytes = 0;
    g_emoji_sprites.resize(kEmojiSpriteLimit);
    EXPECT_EQ(display(kGrin), kGrin);
    EXPECT_EQ(g_emoji_sprites.size(), kEmojiSpriteLimit);
    EXPECT_TRUE(s_rendered.empty());
}

// Draws a cluster 19 pixels wide per emoji it joins, 18 high.
int chain_render(const char *text, size_t length, int, RedavaEmojiImage *out) {
    *out = {};
    out->width = 19 * (int)std::count(text, text + length, '\xF0');
    out->height = 18;
    out->pixels = static_cast<unsigned char *>(calloc((size_t)out->width * out->height, 4));
    return 1;
}

TEST_F(EmojiTextTest, AChainTooWideForASpriteShowsAsItsOwnBytes) {
    g_emoji_renderer = chain_render;
    const std::string joiner = "\xE2\x80\x8D"; // U+200D
    std::string chain = kGrin;
    for (int i = 1; i < 30; i++) chain += joiner + kGrin;
    ASSERT_LT(chain.size(), 256u) << "it fits one chat line";
    EXPECT_EQ(display(chain), chain);
    ASSERT_EQ(g_emoji_sprites.size(), 1u) << "the chain is one cluster";
    EXPECT_FALSE(g_emoji_sprites[0].valid);
    EXPECT_EQ(g_emoji_sprite_bytes, 0u);
    // A short chain still becomes a sprite.
    EXPECT_EQ(display(kGrin + joiner + kGrin), kSprite1);
    EXPECT_TRUE(g_emoji_sprites[1].valid);
}

TEST_F(EmojiTextTest, EditCallbackShowsTypedEmojiAndKeepsTheCursor) {
    char buffer[64];
    const std::string typed = "hi " + kGrin + " there";
    snprintf(buffer, sizeof(buffer), "%s", typed.c_str());
    ImGuiInputTextCallbackData data;
    data.EventFlag = kUiInputTextFlagsCallbackEdit;
    data.Buf = buffer;
    data.BufSize = (int)sizeof(buffer);
    data.BufTextLen = (int)typed.size();
    data.CursorPos = 3 + (int)kGrin.size(); // after the emoji
    EXPECT_EQ(emoji_input_callback(&data), 0);
    EXPECT_EQ(std::string(buffer), "hi " + kSprite0 + " there");
    EXPECT_EQ(data.CursorPos, 3 + (int)kSprite0.size());
    EXPECT_EQ(data.SelectionStart, data.CursorPos);
    EXPECT_EQ(data.SelectionEnd, data.CursorPos);
    EXPECT_TRUE(data.BufDirty);

    // Already in its displayed form: nothing changes.
    data.BufDirty = false;
    EXPECT_EQ(emoji_input_callback(&data), 0);
    EXPECT_FALSE(data.BufDirty);

    // Other events are not handled.
    snprintf(buffer, sizeof(buffer), "%s", typed.c_str());
    data.BufTextLen = (int)typed.size();
    data.EventFlag = ImGuiInputTextFlags_CallbackCompletion;
    EXPECT_EQ(emoji_input_callback(&data), 0);
    EXPECT_EQ(std::string(buffer), typed);
}

TEST_F(EmojiTextTest, CountryFlagsNeedTwoLetters) {
    // A flag sheet with the one cell U-S, so the pair is drawn on any machine.
    TempDir dir;
    std::vector<unsigned char> sheet(26 * 26 * 4, 0);
    sheet[(('U' - 'A') * 26 + ('S' - 'A')) * 4 + 3] = 255;
    const std::string path = dir.file("flags.png");
    ASSERT_NE(stbi_write_png(path.c_str(), 26, 26, 4, sheet.data(), 26 * 4), 0);
    ASSERT_EQ(redava_emoji_flags_load(path.c_str()), 1);

    ImGuiWindowFixture window;
    LauncherTheme theme = {};
    const std::string us = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"; // U+1F1FA U+1F1F8
    struct Case {
        const char *code;
        bool drawn;
    } cases[] = {{"us", true}, {"u1", false}, {"", false}, {"U", false}, {"?s", false}};
    for (const Case &c : cases) {
        ImVec2 before, after;
        window.frame([&] {
            before = ImGui::GetCursorScreenPos();
            np_draw_country_flag(theme, c.code);
            after = ImGui::GetCursorScreenPos();
        });
        EXPECT_EQ(after.x != before.x || after.y != before.y, c.drawn) << c.code;
    }
    EXPECT_EQ(g_emoji_lookup.count(us), 1u) << "the pair goes through emoji_display";
}

} // namespace
