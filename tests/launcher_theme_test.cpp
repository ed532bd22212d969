// The launcher theme: the family rule on the first characters, and the
// palettes and metrics against values taken from the design table.
#include "launcher/launcher_theme.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// The cases show that matching ignores letter case ("PS2" and "psx" both give PS) and needs enough
// leading characters: "N6" and "P" fall back to the default, and "gbz" lands on GB while "gbc" and
// "GBA" get their own families.
TEST(LauncherTheme, FamilyCodesPickTheirPalettes) {
    struct Case {
        const char *family;
        LauncherThemeFamily want;
    } cases[] = {
        {nullptr, LAUNCHER_THEME_FAMILY_DEFAULT}, {"SNES", LAUNCHER_THEME_FAMILY_DEFAULT},
        {"PS2", LAUNCHER_THEME_FAMILY_PS},        {"psx", LAUNCHER_THEME_FAMILY_PS},
        {"gbc", LAUNCHER_THEME_FAMILY_GBC},       {"GBA", LAUNCHER_THEME_FAMILY_GBA},
        {"GB", LAUNCHER_THEME_FAMILY_GB},         {"gbz", LAUNCHER_THEME_FAMILY_GB},
        {"GEN", LAUNCHER_THEME_FAMILY_GE},        {"nds", LAUNCHER_THEME_FAMILY_NDS},
        {"N64", LAUNCHER_THEME_FAMILY_N64},       {"N6", LAUNCHER_THEME_FAMILY_DEFAULT},
        {"nes", LAUNCHER_THEME_FAMILY_NES},       {"", LAUNCHER_THEME_FAMILY_DEFAULT},
        {"P", LAUNCHER_THEME_FAMILY_DEFAULT},
    };
    // The null case is printed as "null", because streaming a null char pointer into the failure
    // message is undefined.
    for (const Case &c : cases)
        EXPECT_EQ(launcher_theme_family(c.family), c.want) << (c.family ? c.family : "null");
}

TEST(LauncherTheme, FillsColoursMetricsAndScanlines) {
    struct Case {
        const char *family;
        // Only four sample palette entries are checked per family, and only their red, green and
        // blue. The alpha of every entry is checked separately below.
        float color0[3], color7[3], color9[3], color12[3];
        // Expected scan-line switch: 1 for the default palette (including "SNES"), GEN and NES,
        // and 0 for the rest.
        int scanlines;
    } cases[] = {
        {nullptr,
         {0.039f, 0.051f, 0.086f},
         {0.604f, 0.361f, 1},
         {1, 1, 1},
         {0.529f, 0.565f, 0.659f},
         1},
        {"SNES",
         {0.039f, 0.051f, 0.086f},
         {0.604f, 0.361f, 1},
         {1, 1, 1},
         {0.529f, 0.565f, 0.659f},
         1},
        {"PS2",
         {0.039f, 0.047f, 0.078f},
         {0.18f, 0.49f, 1},
         {1, 1, 1},
         {0.494f, 0.541f, 0.639f},
         0},
        {"gbc",
         {0.055f, 0.039f, 0.063f},
         {0.859f, 0.239f, 0.616f},
         {1, 1, 1},
         {0.596f, 0.541f, 0.62f},
         0},
        {"GB",
         {0.043f, 0.055f, 0.031f},
         {0.545f, 0.675f, 0.059f},
         {0.043f, 0.055f, 0.031f},
         {0.545f, 0.573f, 0.475f},
         0},
        {"GEN",
         {0.035f, 0.047f, 0.075f},
         {0.09f, 0.635f, 0.902f},
         {1, 1, 1},
         {0.498f, 0.545f, 0.643f},
         1},
        {"NDS",
         {0.035f, 0.043f, 0.055f},
         {0.078f, 0.788f, 0.886f},
         {0.02f, 0.043f, 0.055f},
         {0.557f, 0.596f, 0.639f},
         0},
        {"N64",
         {0.075f, 0.078f, 0.086f},
         {0.878f, 0.227f, 0.184f},
         {1, 1, 1},
         {0.541f, 0.557f, 0.596f},
         0},
        {"NES",
         {0.051f, 0.055f, 0.063f},
         {0.898f, 0.196f, 0.153f},
         {1, 1, 1},
         {0.541f, 0.557f, 0.588f},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family ? c.family : "null");
        LauncherTheme theme;
        // Filling the struct with 0xAB bytes means any field the call leaves unwritten holds a
        // large negative float rather than zero, so it can never equal an expected value.
        memset(&theme, 0xAB, sizeof(theme));
        // An ASSERT inside the loop returns from the whole test, so a wrong return pointer skips
        // the remaining families too.
        ASSERT_EQ(launcher_theme_by_name(&theme, c.family), &theme);
        for (int ch = 0; ch < 3; ch++) {
            EXPECT_EQ(theme.colors[0][ch], c.color0[ch]);
            EXPECT_EQ(theme.colors[7][ch], c.color7[ch]);
            EXPECT_EQ(theme.colors[9][ch], c.color9[ch]);
            EXPECT_EQ(theme.colors[12][ch], c.color12[ch]);
        }
        // Colours 13 to 15 are shared; every alpha is 1.
        EXPECT_EQ(theme.colors[13][1], 0.89f);
        // Colours 13 to 15 are probed through one channel each, since they are expected to be the
        // same in every family.
        EXPECT_EQ(theme.colors[14][0], 0.961f);
        EXPECT_EQ(theme.colors[15][2], 0.902f);
        for (int i = 0; i < LAUNCHER_THEME_COLOR_COUNT; i++) EXPECT_EQ(theme.colors[i][3], 1.0f);
        EXPECT_EQ(theme.background_scanlines, c.scanlines);
        const float scanline[4] = {0, 0, 0, 0.18f};
        for (int ch = 0; ch < 4; ch++) EXPECT_EQ(theme.scanline_color[ch], scanline[ch]);
        // The metrics are gathered in declaration order so that one loop can compare them, and a
        // failure names the metric by its position, from 1 to 11.
        const float metrics[11] = {theme.space_xs,
                                   theme.space_y,
                                   theme.space_x,
                                   theme.pad,
                                   theme.frame_rounding,
                                   theme.window_rounding,
                                   theme.row_height,
                                   theme.font_size,
                                   theme.control_height,
                                   theme.caption_size,
                                   theme.focus_ring_thickness};
        // The comparison is exact, not approximate, so each wanted value must be the same float
        // the theme stores, for example 2.5 for focus_ring_thickness.
        const float want[11] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
        for (int i = 0; i < 11; i++) EXPECT_EQ(metrics[i], want[i]) << "metric " << i + 1;
    }
    // A null output theme gives nullptr, even for a name that would otherwise pick a palette.
    EXPECT_EQ(launcher_theme_by_name(nullptr, "PS"), nullptr);
}

} // namespace
