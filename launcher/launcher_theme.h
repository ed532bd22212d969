// The launcher's look: a palette of sixteen colours and a set of metrics,
// one theme per console family. The launcher window draws every screen with
// it, and the in-game settings menu's ImGui drawing uses the same theme so
// that both look alike. launcher_theme_by_name is the one builder of the
// table. Plain data: no ImGui or GL types here.
#pragma once

#include <stdint.h>

// Colour indices (roles as the launcher screens read them).
enum {
    LAUNCHER_THEME_BACKGROUND = 0,
    LAUNCHER_THEME_GRADIENT = 1,
    LAUNCHER_THEME_PANEL = 2,
    LAUNCHER_THEME_PANEL_HOVERED = 3,
    LAUNCHER_THEME_CONTROL = 4,
    LAUNCHER_THEME_CONTROL_HOVERED = 5,
    LAUNCHER_THEME_BORDER = 6,
    LAUNCHER_THEME_STRONG_ACCENT = 7,
    LAUNCHER_THEME_CTA_FILL = 8,
    LAUNCHER_THEME_CTA_TEXT = 9,
    LAUNCHER_THEME_ACCENT = 10,
    LAUNCHER_THEME_TEXT = 11,
    LAUNCHER_THEME_MUTED_TEXT = 12,
    LAUNCHER_THEME_SUCCESS = 13,
    LAUNCHER_THEME_WARNING = 14,
    LAUNCHER_THEME_FOCUS = 15,
    LAUNCHER_THEME_COLOR_COUNT = 16,
};

// Console families whose palettes differ; picked by launcher_theme_family.
enum LauncherThemeFamily {
    LAUNCHER_THEME_FAMILY_DEFAULT = 0,
    LAUNCHER_THEME_FAMILY_PS,
    LAUNCHER_THEME_FAMILY_GBA,
    LAUNCHER_THEME_FAMILY_GBC,
    LAUNCHER_THEME_FAMILY_GB,
    LAUNCHER_THEME_FAMILY_GE,
    LAUNCHER_THEME_FAMILY_NDS,
    LAUNCHER_THEME_FAMILY_N64,
    LAUNCHER_THEME_FAMILY_NES,
};

struct LauncherTheme {
    float colors[LAUNCHER_THEME_COLOR_COUNT][4]; // red, green, blue, alpha (0..1)
    float scanline_color[4];                     // black, alpha 0.18
    // The eleven metrics, in this order.
    float space_xs;               // 4
    float space_y;                // 8: vertical frame padding and item spacing
    float space_x;                // 16: horizontal frame padding and item spacing
    float pad;                    // 24: window padding
    float frame_rounding;         // 6: frame and grab rounding
    float window_rounding;        // 14: window and child rounding
    float row_height;             // 44
    float font_size;              // 18: in pixels
    float control_height;         // 34
    float caption_size;           // 13
    float focus_ring_thickness;   // 2.5
    int32_t background_scanlines; // non-zero: scan lines over the window background
};

// The family of a console code, compared on its first characters with
// letters in any case: "PS", "GBA", "GBC", any other "GB", "GE", "NDS",
// "N64", "NES"; null and every other code are the default family ("PS2" is
// PS, "GEN" is GE, "SNES" the default).
LauncherThemeFamily launcher_theme_family(const char *family);

// Fills the whole theme for the family code and returns out (null out: null).
LauncherTheme *launcher_theme_by_name(LauncherTheme *out, const char *family);
