// The settings menu's software renderer on real buffers: the panel's
// geometry at scale 1 and 2, the font's bit order and character mapping,
// the header shift, scrolling, value texts, the status countdown, the toast
// alone over the game, the palette rule, the backdrop blend, the pitch
// check, and golden pictures of a menu and a toast (at s = 1 and, reduced,
// at s = 2; the toast, whose outline is not scaled alike, at both).
#include "presentation/redava_runtime_ui.h"
#include "support/golden_image.h"
#include "support/runtime_ui_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Ui = RedavaRuntimeUi;

const uint32_t kAccent = 0xFF9A5CFF, kDivider = 0xFF2B3550, kSelection = 0xFF242F46;
const uint32_t kText = 0xFFEBEDF6, kDim = 0xFF8690A8;

// A game picture: a fixed colour ramp, alpha 255.
uint32_t game_pixel(int x, int y) {
    return 0xFF000000u | (uint32_t)(x * 3 & 0xFF) << 16 | (uint32_t)(y * 5 & 0xFF) << 8 | 0x40;
}

struct Buffer {
    int width, height, pitch_pixels;
    std::vector<uint32_t> px;
    Buffer(int w, int h, int pitch = 0) : width(w), height(h), pitch_pixels(pitch ? pitch : w) {
        px.resize((size_t)pitch_pixels * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < pitch_pixels; x++)
                px[(size_t)y * pitch_pixels + x] = game_pixel(x, y);
    }
    uint32_t at(int x, int y) const { return px[(size_t)y * pitch_pixels + x]; }
    void render(Ui *ui) {
        redava_runtime_ui_render_argb8888(ui, px.data(), width, height, pitch_pixels * 4);
    }
    // Pixels of the colour inside the rectangle.
    int count(uint32_t colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += at(x, y) == colour;
        return n;
    }
};

// A menu opened on the shared test host, with a title, subtitle and family.
struct Menu : RuntimeUiMenu {
    explicit Menu(std::vector<RedavaRuntimeUiItem> list, const char *title = nullptr,
                  const char *subtitle = nullptr, const char *system = nullptr)
        : RuntimeUiMenu(std::move(list), [=](RedavaRuntimeUiConfig &config) {
              config.title = title;
              config.subtitle = subtitle;
              config.system_name = system;
          }) {}
};

RedavaRuntimeUiItem toggle(const char *id, const char *section = "Video") {
    return {id, section, id, nullptr, REDAVA_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr};
}

TEST(RuntimeUiRender, PanelGeometryFollowsTheScale) {
    struct Case {
        int width, height, s;
    } cases[] = {{256, 224, 1}, {512, 448, 2}, {256, 200, 1}, {300, 240, 1}};
    for (const Case &c : cases) {
        Menu menu({toggle("a")});
        Buffer b(c.width, c.height);
        b.render(menu.ui);
        const int s = c.s, pw = std::min(244 * s, c.width - 12 * s), x0 = (c.width - pw) / 2;
        const int top = 6 * s, bottom = c.height - 6 * s - 1, right = x0 + pw - 1;
        const int mid_y = c.height / 2;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The accent outline, s thick, just inside the panel.
        for (int k = 0; k < s; k++) {
            EXPECT_EQ(b.at(x0 + k, mid_y), kAccent);
            EXPECT_EQ(b.at(right - k, mid_y), kAccent);
            EXPECT_EQ(b.at(c.width / 2, top + k), kAccent);
            EXPECT_EQ(b.at(c.width / 2, bottom - k), kAccent);
        }
        EXPECT_NE(b.at(x0 - 1, mid_y), kAccent);
        EXPECT_NE(b.at(right + 1, mid_y), kAccent);
        EXPECT_NE(b.at(c.width / 2, top - 1), kAccent);
        EXPECT_NE(b.at(c.width / 2, bottom + 1), kAccent);
        // The header divider at 30s, s high.
        EXPECT_EQ(b.at(x0 + 8 * s, 30 * s), kDivider);
        EXPECT_EQ(b.at(x0 + 8 * s, 31 * s - 1), kDivider);
        EXPECT_NE(b.at(x0 + 8 * s, 31 * s), kDivider);
        // The footer divider at height - 38s.
        EXPECT_EQ(b.at(x0 + 8 * s, c.height - 38 * s), kDivider);
    }
}

TEST(RuntimeUiRender, ScaleTwoDrawsTheSameLayoutDoubled) {
    Menu small_menu({toggle("a"), toggle("b", "Sound")}, "Settings", "v1.0");
    Menu big_menu({toggle("a"), toggle("b", "Sound")}, "Settings", "v1.0");
    for (Menu *m : {&small_menu, &big_menu}) redava_runtime_ui_set_status(m->ui, "Ready");
    Buffer small(256, 224), big(512, 448);
    // The big picture is the small one doubled.
    for (int y = 0; y < 448; y++)
        for (int x = 0; x < 512; x++) big.px[(size_t)y * 512 + x] = game_pixel(x / 2, y / 2);
    small.render(small_menu.ui);
    big.render(big_menu.ui);
    int differing = 0;
    for (int y = 0; y < 448; y++)
        for (int x = 0; x < 512; x++) differing += big.at(x, y) != small.at(x / 2, y / 2);
    EXPECT_EQ(differing, 0);
}

// The title drawn alone on an otherwise identical menu, as pixels.
std::vector<uint32_t> title_pixels(const char *title) {
    Menu menu({toggle("a")}, title);
    Buffer b(256, 224);
    b.render(menu.ui);
    return b.px;
}

TEST(RuntimeUiRender, FontMapsCharactersAndReadsBitsLeftmostFirst) {
    EXPECT_EQ(title_pixels("settings"), title_pixels("SETTINGS"));
    EXPECT_EQ(title_pixels("{"), title_pixels("@")); // both the fallback glyph
    EXPECT_NE(title_pixels("{"), title_pixels("?")); // "?" has its own shape
    EXPECT_EQ(title_pixels("\x01"), title_pixels("\""));
    EXPECT_EQ(title_pixels("A\xC3\xA9"
                           "B"),
              title_pixels("AB")); // no gap for bytes 128-255
    EXPECT_NE(title_pixels("A B"), title_pixels("AB"));

    // "A" at (L, 14) = (14, 14): .###. / #...# / ... / #...#.
    Menu menu({toggle("a")}, "A");
    Buffer b(256, 224);
    b.render(menu.ui);
    const char *rows[] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 5; c++)
            EXPECT_EQ(b.at(14 + c, 14 + r) == kAccent, rows[r][c] == '#') << r << "," << c;
    EXPECT_EQ(b.count(kAccent, 19, 14, 40, 21), 0);
}

TEST(RuntimeUiRender, LongSubtitleMovesTheRowsDownTenUnits) {
    struct Case {
        int width;
        int divider_y, bar_y;
    } cases[] = {{256, 30, 35}, {160, 40, 45}};
    for (const Case &c : cases) {
        Menu menu({toggle("a")}, "Settings", "A long subtitle");
        Buffer b(c.width, 224);
        b.render(menu.ui);
        const int pw = std::min(244, c.width - 12), x0 = (c.width - pw) / 2;
        EXPECT_EQ(b.at(x0 + 8, c.divider_y), kDivider) << c.width;
        EXPECT_NE(b.at(x0 + 8, c.divider_y - 1), kDivider) << c.width;
        // The selected first row's bar at row y - 3.
        EXPECT_EQ(b.at(x0 + 4, c.bar_y), kSelection) << c.width;
        EXPECT_NE(b.at(x0 + 4, c.bar_y - 1), kSelection) << c.width;
        // The subtitle in dim text: on the title's line or 10 lower.
        EXPECT_GT(b.count(kDim, x0, c.divider_y - 16, x0 + pw, c.divider_y - 9), 0) << c.width;
    }
}

TEST(RuntimeUiRender, ScrollingKeepsTheSelectionOnTheLastRow) {
    std::vector<std::string> ids;
    for (int i = 0; i < 20; i++) ids.push_back("item" + std::to_string(i));
    std::vector<RedavaRuntimeUiItem> items;
    for (const std::string &id : ids) items.push_back(toggle(id.c_str()));
    Menu menu(items);
    redava_runtime_ui_enter_section(menu.ui, 0);
    menu.ui->selected_item = 15;
    Buffer b(256, 224);
    b.render(menu.ui);
    std::vector<std::string> shown(ids.begin() + 6, ids.begin() + 16);
    EXPECT_EQ(menu.host.queried, shown);
    // The selection bar on the tenth row: 38 + 9 x 15 - 3.
    EXPECT_EQ(b.at(10, 170), kSelection);
    EXPECT_NE(b.at(10, 169), kSelection);
    EXPECT_EQ(b.at(10, 184), kSelection);
    EXPECT_NE(b.at(10, 185), kSelection);
}

TEST(RuntimeUiRender, ChoiceValueWithoutALabelShowsAQuestionMark) {
    const char *const labels[] = {"X", "Y", "Z"};
    const char *const marks[] = {"?", "?", "?"};
    const int values[] = {4, 5, 6};
    struct Case {
        const char *what;
        const char *const *choices;
        const int *choice_values;
        int value;
        bool unknown;
    } cases[] = {
        {"value 7 of 3 labels", labels, nullptr, 7, true},
        {"value below min", labels, nullptr, -1, true},
        {"value absent from the value array", labels, values, 3, true},
        {"value in the value array", labels, values, 6, false},
        {"reference", marks, nullptr, 0, true},
    };
    std::vector<uint32_t> reference;
    for (int pass = 0; pass < 2; pass++) {
        for (const Case &c : cases) {
            RedavaRuntimeUiItem item = {"c", "", "Choice",  nullptr, REDAVA_RUNTIME_UI_CHOICE, 0,
                                        2,   1,  c.choices, 3,       c.choice_values};
            Menu menu({item});
            menu.host.values["c"] = c.value;
            redava_runtime_ui_enter_section(menu.ui, 0);
            Buffer b(256, 224);
            b.render(menu.ui);
            if (c.choices == marks) {
                reference = b.px;
            } else if (pass == 1) {
                EXPECT_EQ(b.px == reference, c.unknown) << c.what;
            }
        }
    }
}

TEST(RuntimeUiRender, SavedShowsForExactlyNinetyRenders) {
    RedavaRuntimeUiItem item = {"v", "",      "Volume", nullptr, REDAVA_RUNTIME_UI_RANGE, 0, 100,
                                5,   nullptr, 0,        nullptr};
    Menu menu({item});
    menu.host.values["v"] = 50;
    redava_runtime_ui_enter_section(menu.ui, 0);
    redava_runtime_ui_handle_input(menu.ui, REDAVA_RUNTIME_UI_INPUT_RIGHT, 1, 0);
    ASSERT_EQ(menu.host.values["v"], 55);
    // The status line: right-aligned to R at height - 18, in the accent colour.
    for (int frame = 1; frame <= 91; frame++) {
        Buffer b(256, 224);
        b.render(menu.ui);
        int lit = b.count(kAccent, 200, 206, 242, 213);
        if (frame <= 90)
            EXPECT_GT(lit, 0) << frame;
        else
            EXPECT_EQ(lit, 0) << frame;
    }
    // A closed menu does not count down.
    redava_runtime_ui_set_status(menu.ui, "Ready");
    redava_runtime_ui_close(menu.ui);
    Buffer b(256, 224);
    b.render(menu.ui);
    EXPECT_EQ(menu.ui->status_frames, 180);
}

TEST(RuntimeUiRender, ClosedMenuDrawsOnlyTheToast) {
    Menu menu({toggle("a")});
    redava_runtime_ui_close(menu.ui);
    Buffer untouched(256, 224);
    Buffer b(256, 224);
    b.render(menu.ui);
    EXPECT_EQ(b.px, untouched.px); // neither menu nor toast

    redava_runtime_ui_set_toast(menu.ui, "Saved state", "Slot 3\n");
    b.render(menu.ui);
    // Two lines: 2 x 9 + 6 high at top 4; as wide as "Saved state" + 8.
    const int pw = 11 * 6 + 8, x = (256 - pw) / 2;
    int changed_outside = 0;
    for (int y = 0; y < 224; y++)
        for (int px = 0; px < 256; px++) {
            bool inside = px >= x && px < x + pw && y >= 4 && y < 4 + 24;
            if (!inside) changed_outside += b.at(px, y) != untouched.at(px, y);
        }
    EXPECT_EQ(changed_outside, 0);
    EXPECT_EQ(b.at(x, 4), kAccent);
    EXPECT_EQ(b.at(x + pw - 1, 27), kAccent);
    EXPECT_NE(b.at(x + 1, 5), kAccent); // outline 1 thick at s = 1
    // The title in the accent colour on line 0, the body in the text colour on line 1.
    EXPECT_GT(b.count(kAccent, x + 4, 8, x + pw - 4, 15), 0);
    EXPECT_EQ(b.count(kText, x + 4, 8, x + pw - 4, 15), 0);
    EXPECT_GT(b.count(kText, x + 4, 17, x + pw - 4, 24), 0);
    EXPECT_EQ(b.count(kAccent, x + 4, 17, x + pw - 4, 24), 0);
}

TEST(RuntimeUiRender, ToastKeepsAtMostEightLines) {
    Menu menu({toggle("a")});
    redava_runtime_ui_close(menu.ui);
    struct Case {
        const char *title, *body;
        int lines;
    } cases[] = {
        {"", "one", 1}, {"", "a\n\nb", 3}, {"T", "1\n2\n3\n4\n5\n6\n7\n8\n9", 8},
        {"", "x\n", 1}, {"T", "", 1},      {"", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 8},
    };
    for (const Case &c : cases) {
        redava_runtime_ui_set_toast(menu.ui, c.title, c.body);
        Buffer b(256, 224);
        b.render(menu.ui);
        // The outline's bottom edge at 4 + lines x 9 + 6 - 1.
        int bottom = 4 + c.lines * 9 + 6 - 1;
        EXPECT_EQ(b.at(128, bottom), kAccent) << c.body;
        EXPECT_NE(b.at(128, bottom + 1), kAccent) << c.body;
    }
}

TEST(RuntimeUiRender, PaletteFollowsTheFamilyCode) {
    struct Case {
        const char *system;
        uint32_t divider;
    } cases[] = {
        {nullptr, 0x2B3550}, {"SNES", 0x2B3550}, {"snes", 0x2B3550}, {"PS2", 0x283147},
        {"ps", 0x283147},    {"GBA", 0x342F52},  {"gbc", 0x3B2943},  {"Gb", 0x2D381F},
        {"GBX", 0x2D381F},   {"GEN", 0x25344B},  {"NDS", 0x343B44},  {"n64", 0x34363B},
        {"N6", 0x2B3550},    {"nes", 0x33373C},  {"N", 0x2B3550},    {"", 0x2B3550},
    };
    for (const Case &c : cases) {
        Menu menu({toggle("a")}, nullptr, nullptr, c.system);
        Buffer b(256, 224);
        b.render(menu.ui);
        EXPECT_EQ(b.at(14, 30), 0xFF000000u | c.divider) << (c.system ? c.system : "null");
    }
}

TEST(RuntimeUiRender, BackdropBlendPitchAndOpaqueWrites) {
    Menu menu({toggle("a")});
    // The default dim darkens by alpha 130: d x 125 / 255 per channel.
    Buffer b(256, 224);
    b.render(menu.ui);
    auto darkened = [](uint32_t d, uint32_t keep) {
        return 0xFF000000u | ((d >> 16 & 0xFF) * keep / 255) << 16 |
               ((d >> 8 & 0xFF) * keep / 255) << 8 | (d & 0xFF) * keep / 255;
    };
    EXPECT_EQ(b.at(2, 100), darkened(game_pixel(2, 100), 125));
    // Full dim is alpha (int)(130 / 0.5882353) = 220.
    redava_runtime_ui_set_backdrop(menu.ui, 1.0f, 1.0f);
    Buffer dark(256, 224);
    dark.render(menu.ui);
    EXPECT_EQ(dark.at(2, 100), darkened(game_pixel(2, 100), 35));

    // Every pixel written is opaque, whatever was there.
    Buffer clear(256, 224);
    for (uint32_t &p : clear.px) p &= 0x00FFFFFF;
    clear.render(menu.ui);
    for (uint32_t p : clear.px) ASSERT_EQ(p >> 24, 0xFFu);

    // A pitch below 4 x width draws nothing; a wider one leaves the padding alone.
    Buffer untouched(256, 224);
    redava_runtime_ui_render_argb8888(menu.ui, b.px.data(), 256, 224, 4 * 256 - 1);
    Buffer fresh(256, 224);
    redava_runtime_ui_render_argb8888(menu.ui, fresh.px.data(), 256, 224, 4 * 256 - 1);
    EXPECT_EQ(fresh.px, untouched.px);
    redava_runtime_ui_render_argb8888(menu.ui, fresh.px.data(), 0, 224, 1024);
    redava_runtime_ui_render_argb8888(menu.ui, nullptr, 256, 224, 1024);
    redava_runtime_ui_render_argb8888(nullptr, fresh.px.data(), 256, 224, 1024);
    EXPECT_EQ(fresh.px, untouched.px);
    Buffer padded(256, 224, 300);
    padded.render(menu.ui);
    for (int y = 0; y < 224; y++)
        for (int x = 256; x < 300; x++) ASSERT_EQ(padded.at(x, y), game_pixel(x, y));
}

// The golden menu: standard items, inside "Display" with a value changed.
struct GoldenMenu {
    RuntimeUiHost host;
    Ui *ui;
    GoldenMenu() {
        RedavaRuntimeUiStandardOptions options = {};
        options.config = runtime_ui_host_config(host, nullptr, 0);
        options.config.title = "Settings";
        options.config.subtitle = "Corvath";
        options.features = 0x1 | 0x2 | 0x4 | 0x8 | 0x80000 | 0x800 | 0x1000 | 0x40000;
        options.view_modes = 0x6;
        options.max_window_scale = 6;
        host.values = {{"display.fullscreen", 1}, {"display.window_scale", 3},
                       {"display.view_mode", 2},  {"display.widescreen_hud", 0},
                       {"display.menu_dim", 60},  {"display.menu_opacity", 90}};
        ui = redava_runtime_ui_create_standard(&options);
        redava_runtime_ui_open(ui);
        redava_runtime_ui_enter_section(ui, 0);
        redava_runtime_ui_handle_input(ui, REDAVA_RUNTIME_UI_INPUT_DOWN, 1, 0);
        redava_runtime_ui_handle_input(ui, REDAVA_RUNTIME_UI_INPUT_RIGHT, 1, 0);
    }
    ~GoldenMenu() { redava_runtime_ui_destroy(ui); }
};

// The s = 2 picture reduced to s = 1, after checking that it is made of
// uniform 2 x 2 blocks.
std::vector<uint32_t> reduced(const Buffer &big) {
    std::vector<uint32_t> out((size_t)(big.width / 2) * (big.height / 2));
    for (int y = 0; y < big.height / 2; y++)
        for (int x = 0; x < big.width / 2; x++) {
            uint32_t p = big.at(2 * x, 2 * y);
            EXPECT_EQ(big.at(2 * x + 1, 2 * y + 1), p) << x << "," << y;
            out[(size_t)y * (big.width / 2) + x] = p;
        }
    return out;
}

TEST(RuntimeUiRender, MenuMatchesItsGoldenAtBothScales) {
    const std::string golden = std::string(CORVATH_TEST_DATA_DIR) + "/golden/runtime_ui_menu.png";
    GoldenMenu small_menu, big_menu;
    Buffer small(256, 224), big(512, 448);
    for (int y = 0; y < 448; y++)
        for (int x = 0; x < 512; x++) big.px[(size_t)y * 512 + x] = game_pixel(x / 2, y / 2);
    small.render(small_menu.ui);
    big.render(big_menu.ui);
    EXPECT_TRUE(golden_image_matches(golden, small.px.data(), 256, 224, 256));
    std::vector<uint32_t> half = reduced(big);
    EXPECT_TRUE(golden_image_matches(golden, half.data(), 256, 224, 256));
}

// The toast's outline is s / 2 thick, so its s = 2 picture has a golden of
// its own.
TEST(RuntimeUiRender, ToastMatchesItsGoldens) {
    struct Case {
        int width, height;
        const char *name;
    } cases[] = {{256, 224, "runtime_ui_toast.png"}, {512, 448, "runtime_ui_toast_2x.png"}};
    for (const Case &c : cases) {
        Menu menu({toggle("a")}, nullptr, nullptr, "N64");
        redava_runtime_ui_close(menu.ui);
        redava_runtime_ui_set_toast(menu.ui, "Achievement", "Found the old map\nReturn to town");
        Buffer b(c.width, c.height);
        b.render(menu.ui);
        EXPECT_TRUE(golden_image_matches(std::string(CORVATH_TEST_DATA_DIR) + "/golden/" + c.name,
                                         b.px.data(), c.width, c.height, c.width));
    }
}

} // namespace
