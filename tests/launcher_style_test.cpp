// apply_scale: the font atlas at UI scale 1 and 2 (glyphs rasterised at the
// density, drawn at layout size), which font files are used or left out,
// the theme's style, and the colour-emoji sprites: the 8 MiB budget with a
// renderer of large images, images past the largest side left out, their
// glyphs and pixels in the atlas, and rendering again when the pixel size
// changes. (The backend line printed once per run is checked on the widget
// probe's output.)
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_emoji_sprites.h"
#include "launcher/ui/launcher_style.h"
#include "support/host_files.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kGrin[] = "\xF0\x9F\x98\x80"; // U+1F600

LauncherTheme default_theme() {
    LauncherTheme theme;
    launcher_theme_by_name(&theme, nullptr);
    return theme;
}

struct SpriteList {
    SpriteList() { reset(); }
    ~SpriteList() { reset(); }
    static void reset() {
        g_emoji_sprites.clear();
        g_emoji_px = 0;
        g_emoji_sprite_bytes = 0;
        g_emoji_atlas_dirty = false;
    }
    static void add(const char *text) {
        LauncherEmojiSprite sprite = {};
        sprite.text = text;
        sprite.rect_id = -1;
        g_emoji_sprites.push_back(sprite);
        g_emoji_atlas_dirty = true;
    }
};

float glyph_height(ImWchar c) {
    const ImFontGlyph *glyph = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c);
    return glyph ? glyph->Y1 - glyph->Y0 : -1.0f;
}

TEST(ApplyScale, RasterisesAtTheScaleAndDrawsAtLayoutSize) {
    const LauncherTheme theme = default_theme();
    for (const char *main_font : {(const char *)nullptr, kDejaVu}) {
        ImGuiWindowFixture ui;
        apply_scale(theme, 1.0f, main_font, nullptr, nullptr, nullptr);
        const float height_1x = glyph_height('M');
        ASSERT_GT(height_1x, 5.0f) << main_font;
        const struct {
            float scale, raster;
        } cases[] = {{2.0f, 36.0f}, {1.0f, 18.0f}, {0.0f, 18.0f}, {-2.0f, 18.0f}};
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (main_font ? main_font : "default") << " at " << c.scale);
            apply_scale(theme, c.scale, main_font, nullptr, nullptr, nullptr);
            ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
            EXPECT_FLOAT_EQ(font->FontSize, c.raster);
            EXPECT_NEAR(glyph_height('M'), height_1x * c.raster / 18.0f, 1.0f);
            EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 18.0f / c.raster);
            ui.frame([] { EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 18.0f); });
        }
    }
}

TEST(ApplyScale, UsesOnlyFontFilesThatOpenAsFonts) {
    TempDir dir;
    const std::string garbage = dir.file("garbage.ttf");
    write_text_file(garbage, "this file is not a font at all");
    const std::string missing = dir.file("missing.ttf");
    // A real font cut short: its header and table directory are there, the
    // tables they point at are not.
    const std::string dejavu = read_text_file(kDejaVu);
    ASSERT_GT(dejavu.size(), 100000u);
    const std::string cut1000 = dir.file("cut1000.ttf"), cut100000 = dir.file("cut100000.ttf");
    write_text_file(cut1000, dejavu.substr(0, 1000));
    write_text_file(cut100000, dejavu.substr(0, 100000));
    // A collection header that lists no font.
    const std::string empty_collection = dir.file("empty.ttc");
    write_text_file(empty_collection, std::string("ttcf\0\1\0\0\0\0\0\0", 12));
    const LauncherTheme theme = default_theme();
    const struct {
        const char *main, *japanese, *symbol, *emoji;
        int sources;  // the main font and what was merged into it
        bool outline; // the main font is the outline file (it has U+2026)
        bool arrows;  // U+2190 came from the symbol font
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 1, false, false},
        {"", missing.c_str(), missing.c_str(), missing.c_str(), 1, false, false},
        {garbage.c_str(), garbage.c_str(), garbage.c_str(), nullptr, 1, false, false},
        {missing.c_str(), nullptr, kDejaVu, nullptr, 2, false, true},
        {kDejaVu, nullptr, nullptr, nullptr, 1, true, false},
        {kDejaVu, nullptr, kDejaVu, nullptr, 2, true, true},
        // The emoji outline font's ranges all lie beyond 16-bit characters:
        // it is left out even when it opens.
        {kDejaVu, kDejaVu, kDejaVu, kDejaVu, 3, true, true},
        {cut1000.c_str(), nullptr, nullptr, nullptr, 1, false, false},
        {cut100000.c_str(), nullptr, kDejaVu, nullptr, 2, false, true},
        {kDejaVu, cut100000.c_str(), nullptr, nullptr, 1, true, false},
        {kDejaVu, nullptr, cut1000.c_str(), nullptr, 1, true, false},
        {empty_collection.c_str(), empty_collection.c_str(), nullptr, nullptr, 1, false, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const auto &c = cases[i];
        SCOPED_TRACE(i);
        ImGuiWindowFixture ui;
        apply_scale(theme, 1.0f, c.main, c.japanese, c.symbol, c.emoji);
        ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
        EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
        EXPECT_EQ(font->ConfigDataCount, c.sources);
        EXPECT_EQ(font->FindGlyph('i')->AdvanceX < font->FindGlyph('M')->AdvanceX, c.outline);
        EXPECT_EQ(font->FindGlyphNoFallback(0x2190) != nullptr, c.arrows);
        ui.frame([] { ImGui::TextUnformatted("drawn \xE2\x86\x90"); });
    }
}

TEST(ApplyScale, StyleComesFromTheThemeAndReplacesTheCurrentOne) {
    LauncherTheme theme = default_theme();
    for (int i = 0; i < LAUNCHER_THEME_COLOR_COUNT; i++) { // every colour told apart
        theme.colors[i][0] = (float)i / 16.0f;
        theme.colors[i][3] = 1.0f;
    }
    ImGuiWindowFixture ui;
    ImGui::GetStyle().Alpha = 0.25f;
    ImGui::GetStyle().Colors[ImGuiCol_TitleBg] = ImVec4(1, 1, 1, 1);
    apply_scale(theme, 2.0f, nullptr, nullptr, nullptr, nullptr);
    const ImGuiStyle &style = ImGui::GetStyle();
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    EXPECT_FLOAT_EQ(style.Alpha, 1.0f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TitleBg].x, dark.Colors[ImGuiCol_TitleBg].x);
    EXPECT_FLOAT_EQ(style.WindowPadding.x, 24.0f);
    EXPECT_FLOAT_EQ(style.FramePadding.x, 16.0f);
    EXPECT_FLOAT_EQ(style.FramePadding.y, 8.0f);
    EXPECT_FLOAT_EQ(style.ItemSpacing.y, 8.0f);
    EXPECT_FLOAT_EQ(style.ChildRounding, 14.0f);
    EXPECT_FLOAT_EQ(style.GrabRounding, 6.0f);
    EXPECT_FLOAT_EQ(style.FrameBorderSize, 1.0f);
    const struct {
        ImGuiCol slot;
        int color;
    } colors[] = {
        {ImGuiCol_Text, 11},     {ImGuiCol_TextDisabled, 12}, {ImGuiCol_WindowBg, 0},
        {ImGuiCol_PopupBg, 2},   {ImGuiCol_FrameBgActive, 5}, {ImGuiCol_ScrollbarGrab, 6},
        {ImGuiCol_CheckMark, 7}, {ImGuiCol_HeaderActive, 7},  {ImGuiCol_NavHighlight, 15}};
    for (const auto &c : colors)
        EXPECT_FLOAT_EQ(style.Colors[c.slot].x, (float)c.color / 16.0f) << c.slot;
    EXPECT_FLOAT_EQ(ui_text_link_color().x, 10.0f / 16.0f);
}

// A renderer of side x side images (1 for success), failing where asked.
int g_render_calls = 0;
int g_render_side = 0;
int g_render_fail_call = -1;
int big_renderer(const char *, size_t, int, RedavaEmojiImage *out) {
    const int call = g_render_calls++;
    if (call == g_render_fail_call) return 0;
    out->width = out->height = g_render_side;
    out->pixels = (unsigned char *)calloc((size_t)g_render_side * g_render_side, 4);
    return 1;
}

TEST(EmojiSprites, StopRenderingOnceEightMegabytesAreUsed) {
    static_assert(kEmojiSpriteMaxSide == 256, "the counts below are for 256 KiB sprites");
    const int kSprites = 34;
    const struct {
        int side;      // 256: 256 KiB a sprite; 255: just under it
        int fail_call; // -1: none fails
        int rendered;  // renderer calls
        int valid;
    } cases[] = {
        {256, -1, 32, 32}, // 8 MiB exactly: the 33rd is not tried
        {255, -1, 33, 33}, // the sprite that crosses the budget still counts
        {256, 0, 33, 32},  // a failure adds nothing
        {16, -1, kSprites, kSprites},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.side);
        SpriteList list;
        for (int i = 0; i < kSprites; i++) list.add(kGrin);
        g_render_calls = 0;
        g_render_side = c.side;
        g_render_fail_call = c.fail_call;
        launcher_emoji_sprites_render(18, big_renderer);
        EXPECT_EQ(g_render_calls, c.rendered);
        int valid = 0;
        size_t bytes = 0;
        for (const LauncherEmojiSprite &sprite : g_emoji_sprites) {
            valid += sprite.valid;
            bytes += sprite.pixels.size();
            EXPECT_EQ(sprite.pixels.size(), sprite.valid ? (size_t)c.side * c.side * 4 : 0u);
        }
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(g_emoji_sprite_bytes, bytes);
        EXPECT_EQ(g_emoji_px, 18);

        // Rendering again drops every earlier image first.
        g_render_fail_call = g_render_calls;
        g_render_side = 256;
        launcher_emoji_sprites_render(20, big_renderer);
        EXPECT_FALSE(g_emoji_sprites[0].valid);
        EXPECT_TRUE(g_emoji_sprites[0].pixels.empty());
        EXPECT_EQ(g_emoji_sprite_bytes, kEmojiSpriteBudgetBytes);
    }
}

// A renderer of g_render_width x g_render_height images.
int g_render_width = 0, g_render_height = 0;
int sized_renderer(const char *, size_t, int, RedavaEmojiImage *out) {
    out->width = g_render_width;
    out->height = g_render_height;
    out->pixels = (unsigned char *)calloc((size_t)out->width * out->height, 4);
    return 1;
}

TEST(EmojiSprites, ImagesPastTheLargestSideAreLeftOutOfTheAtlas) {
    const struct {
        int width, height;
    } cases[] = {
        {20, 18},   {kEmojiSpriteMaxSide, 18},     {kEmojiSpriteMaxSide + 1, 18},
        {600, 18}, // wider than the 512-pixel atlas of the default font
        {1024, 18}, {18, kEmojiSpriteMaxSide + 1},
    };
    const LauncherTheme theme = default_theme();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SpriteList list;
        list.add(kGrin);
        g_render_width = c.width;
        g_render_height = c.height;
        launcher_emoji_sprites_render(18, sized_renderer);
        const bool fits = c.width <= kEmojiSpriteMaxSide && c.height <= kEmojiSpriteMaxSide;
        EXPECT_EQ(g_emoji_sprites[0].valid, fits);
        EXPECT_EQ(g_emoji_sprite_bytes, fits ? (size_t)c.width * c.height * 4 : 0u);

        ImGuiWindowFixture ui;
        apply_scale(theme, 1.0f, nullptr, nullptr, nullptr, nullptr); // px 18: kept
        const ImFontGlyph *glyph =
            ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(ui_sprite_codepoint(0));
        EXPECT_EQ(glyph != nullptr, fits);
        if (glyph) {
            EXPECT_FLOAT_EQ(glyph->AdvanceX * ImGui::GetIO().FontGlobalScale, c.width + 1.0f);
        }
        ui.frame([] { ImGui::TextUnformatted("\xEE\x80\x80"); });
    }
}

// A renderer of solid images: 20 x 16 green, 8 x 8 red; the second text fails.
int solid_renderer(const char *text, size_t length, int, RedavaEmojiImage *out) {
    if (length == 1 && text[0] == 'x') return 0;
    const bool wide = length == 1 && text[0] == 'w';
    out->width = wide ? 20 : 8;
    out->height = wide ? 16 : 8;
    out->pixels = (unsigned char *)malloc((size_t)out->width * out->height * 4);
    for (int i = 0; i < out->width * out->height; i++) {
        const unsigned char pixel[4] = {(unsigned char)(wide ? 10 : 240),
                                        (unsigned char)(wide ? 200 : 20), 30, 255};
        memcpy(out->pixels + i * 4, pixel, 4);
    }
    return 1;
}

TEST(EmojiSprites, ValidSpritesBecomeGlyphsWithTheirPixelsInTheAtlas) {
    SpriteList list;
    list.add("w");
    list.add("x");
    list.add("s");
    launcher_emoji_sprites_render(18, solid_renderer);
    ImGuiWindowFixture ui;
    const LauncherTheme theme = default_theme();
    apply_scale(theme, 2.0f, nullptr, nullptr, nullptr, nullptr); // px 18 again: kept
    EXPECT_FALSE(g_emoji_atlas_dirty);

    ImGuiIO &io = ImGui::GetIO();
    ImFont *font = io.Fonts->Fonts[0];
    unsigned char *atlas;
    int atlas_width, atlas_height;
    io.Fonts->GetTexDataAsRGBA32(&atlas, &atlas_width, &atlas_height);
    const float unit = io.FontGlobalScale; // glyph units to layout units
    const struct {
        int index;
        float width, height;
        unsigned char red;
    } glyphs[] = {{0, 20, 16, 10}, {2, 8, 8, 240}};
    for (const auto &g : glyphs) {
        SCOPED_TRACE(g.index);
        const ImFontGlyph *glyph = font->FindGlyphNoFallback(ui_sprite_codepoint(g.index));
        ASSERT_NE(glyph, nullptr);
        EXPECT_FLOAT_EQ((glyph->X1 - glyph->X0) * unit, g.width);
        EXPECT_FLOAT_EQ((glyph->Y1 - glyph->Y0) * unit, g.height);
        EXPECT_FLOAT_EQ(glyph->Y0 * unit, (18.0f - g.height) / 2.0f);
        EXPECT_FLOAT_EQ(glyph->AdvanceX * unit, g.width + 1.0f);
        // Every atlas pixel of the glyph's rectangle is the sprite's.
        const int x0 = (int)(glyph->U0 * atlas_width + 0.5f),
                  y0 = (int)(glyph->V0 * atlas_height + 0.5f);
        const int x1 = (int)(glyph->U1 * atlas_width + 0.5f),
                  y1 = (int)(glyph->V1 * atlas_height + 0.5f);
        EXPECT_EQ(x1 - x0, (int)g.width);
        EXPECT_EQ(y1 - y0, (int)g.height);
        int wrong = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                wrong += atlas[((size_t)y * atlas_width + x) * 4] != g.red;
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(font->FindGlyphNoFallback(ui_sprite_codepoint(1)), nullptr); // failed to render
    ui.frame([] {
        const char sprite_text[] = "\xEE\x80\x80"; // U+E000
        EXPECT_FLOAT_EQ(ImGui::CalcTextSize(sprite_text).x, 21.0f);
    });

    // A new font size renders the sprites again, with the system renderer.
    g_emoji_sprites[0].text = kGrin;
    LauncherTheme larger = theme;
    larger.font_size = 24.0f;
    apply_scale(larger, 1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_emoji_px, 24);
    EXPECT_TRUE(g_emoji_sprites[0].valid);
    EXPECT_EQ(g_emoji_sprites[0].height, 24);
}

} // namespace
