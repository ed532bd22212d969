// The launcher's palettes and metrics: see launcher_theme.h. Colours are
// the design values as listed, alpha 1; colours 13 to 15 and the metrics are
// the same for every family.
#include "launcher/launcher_theme.h"

#include <stddef.h>
#include <string.h>

namespace {

// One family's scanline flag and its 13 own colours. kPalettes is indexed directly by
// LauncherThemeFamily, so its entries must stay in that enum's order and count. Adding a family
// means adding an entry at the matching position.
struct Palette {
    const char *code;
    int32_t scanlines;
    float colors[13][3]; // colours 0 to 12
};

// In the order of LauncherThemeFamily.
const Palette kPalettes[] = {
    {"default",
     1,
     {
         {0.039f, 0.051f, 0.086f},
         {0.071f, 0.09f, 0.145f},
         {0.078f, 0.102f, 0.157f},
         {0.125f, 0.165f, 0.243f},
         {0.106f, 0.137f, 0.208f},
         {0.145f, 0.188f, 0.278f},
         {0.169f, 0.208f, 0.314f},
         {0.604f, 0.361f, 1.0f},
         {0.431f, 0.247f, 0.812f},
         {1.0f, 1.0f, 1.0f},
         {0.604f, 0.361f, 1.0f},
         {0.925f, 0.933f, 0.965f},
         {0.529f, 0.565f, 0.659f},
     }},
    {"PS",
     0,
     {
         {0.039f, 0.047f, 0.078f},
         {0.063f, 0.078f, 0.122f},
         {0.071f, 0.094f, 0.149f},
         {0.11f, 0.153f, 0.251f},
         {0.086f, 0.114f, 0.18f},
         {0.129f, 0.176f, 0.271f},
         {0.157f, 0.196f, 0.282f},
         {0.18f, 0.49f, 1.0f},
         {0.102f, 0.353f, 0.839f},
         {1.0f, 1.0f, 1.0f},
         {0.18f, 0.49f, 1.0f},
         {0.91f, 0.925f, 0.961f},
         {0.494f, 0.541f, 0.639f},
     }},
    {"GBA",
     0,
     {
         {0.047f, 0.043f, 0.09f},
         {0.082f, 0.075f, 0.145f},
         {0.094f, 0.086f, 0.165f},
         {0.145f, 0.133f, 0.247f},
         {0.118f, 0.11f, 0.2f},
         {0.161f, 0.149f, 0.271f},
         {0.204f, 0.188f, 0.325f},
         {0.463f, 0.427f, 0.945f},
         {0.325f, 0.29f, 0.741f},
         {1.0f, 1.0f, 1.0f},
         {0.463f, 0.427f, 0.945f},
         {0.922f, 0.918f, 0.957f},
         {0.525f, 0.51f, 0.647f},
     }},
    {"GBC",
     0,
     {
         {0.055f, 0.039f, 0.063f},
         {0.09f, 0.063f, 0.102f},
         {0.102f, 0.071f, 0.114f},
         {0.157f, 0.106f, 0.176f},
         {0.129f, 0.09f, 0.145f},
         {0.18f, 0.125f, 0.204f},
         {0.235f, 0.161f, 0.263f},
         {0.859f, 0.239f, 0.616f},
         {0.643f, 0.157f, 0.451f},
         {1.0f, 1.0f, 1.0f},
         {0.604f, 0.361f, 1.0f},
         {0.937f, 0.918f, 0.945f},
         {0.596f, 0.541f, 0.62f},
     }},
    {"GB",
     0,
     {
         {0.043f, 0.055f, 0.031f},
         {0.071f, 0.09f, 0.051f},
         {0.082f, 0.102f, 0.059f},
         {0.122f, 0.153f, 0.086f},
         {0.098f, 0.125f, 0.071f},
         {0.141f, 0.176f, 0.098f},
         {0.18f, 0.22f, 0.125f},
         {0.545f, 0.675f, 0.059f},
         {0.376f, 0.51f, 0.098f},
         {0.043f, 0.055f, 0.031f},
         {0.604f, 0.361f, 1.0f},
         {0.914f, 0.929f, 0.878f},
         {0.545f, 0.573f, 0.475f},
     }},
    {"GE",
     1,
     {
         {0.035f, 0.047f, 0.075f},
         {0.059f, 0.082f, 0.129f},
         {0.067f, 0.094f, 0.149f},
         {0.106f, 0.153f, 0.235f},
         {0.082f, 0.114f, 0.176f},
         {0.122f, 0.173f, 0.263f},
         {0.149f, 0.204f, 0.298f},
         {0.09f, 0.635f, 0.902f},
         {0.055f, 0.451f, 0.702f},
         {1.0f, 1.0f, 1.0f},
         {0.09f, 0.635f, 0.902f},
         {0.914f, 0.929f, 0.961f},
         {0.498f, 0.545f, 0.643f},
     }},
    {"NDS",
     0,
     {
         {0.035f, 0.043f, 0.055f},
         {0.059f, 0.071f, 0.086f},
         {0.075f, 0.086f, 0.102f},
         {0.114f, 0.133f, 0.157f},
         {0.094f, 0.11f, 0.129f},
         {0.133f, 0.165f, 0.192f},
         {0.204f, 0.235f, 0.267f},
         {0.078f, 0.788f, 0.886f},
         {0.047f, 0.553f, 0.667f},
         {0.02f, 0.043f, 0.055f},
         {0.329f, 0.573f, 0.929f},
         {0.925f, 0.941f, 0.957f},
         {0.557f, 0.596f, 0.639f},
     }},
    {"N64",
     0,
     {
         {0.075f, 0.078f, 0.086f},
         {0.106f, 0.11f, 0.122f},
         {0.098f, 0.102f, 0.114f},
         {0.145f, 0.153f, 0.169f},
         {0.125f, 0.129f, 0.145f},
         {0.176f, 0.184f, 0.204f},
         {0.204f, 0.212f, 0.235f},
         {0.878f, 0.227f, 0.184f},
         {0.686f, 0.145f, 0.114f},
         {1.0f, 1.0f, 1.0f},
         {0.204f, 0.451f, 0.878f},
         {0.929f, 0.933f, 0.945f},
         {0.541f, 0.557f, 0.596f},
     }},
    {"NES",
     1,
     {
         {0.051f, 0.055f, 0.063f},
         {0.086f, 0.094f, 0.106f},
         {0.098f, 0.106f, 0.118f},
         {0.149f, 0.161f, 0.18f},
         {0.125f, 0.137f, 0.153f},
         {0.173f, 0.188f, 0.212f},
         {0.2f, 0.216f, 0.239f},
         {0.898f, 0.196f, 0.153f},
         {0.659f, 0.118f, 0.09f},
         {1.0f, 1.0f, 1.0f},
         {0.898f, 0.196f, 0.153f},
         {0.925f, 0.925f, 0.933f},
         {0.541f, 0.557f, 0.588f},
     }},
};

// Colours 13 to 15 of every theme, read as kSharedColors[i - 13]: colour 14 comes from row 1
// whatever the family.
const float kSharedColors[3][3] = {
    {0.275f, 0.89f, 0.608f},  // 13 success
    {0.961f, 0.698f, 0.235f}, // 14 warning
    {0.22f, 0.882f, 0.902f},  // 15 focus
};

// Upper-cases ASCII letters only; any other byte is returned unchanged, so matching below is
// case-insensitive only for plain letters.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

} // namespace

// Classifies by the first two or three characters only, ignoring case and anything after them. For
// example, "psx" gives PS, "gbc" gives GBC, and "GB" or "GBX" gives GB. "N6" without a 4 falls to
// the default, as do null, empty and unrecognised names. family[2] is read only when family[1] is
// not the terminator.
LauncherThemeFamily launcher_theme_family(const char *family) {
    if (!family || !family[0]) return LAUNCHER_THEME_FAMILY_DEFAULT;
    const char a = upper(family[0]), b = upper(family[1]), c = b ? upper(family[2]) : '\0';
    if (a == 'P' && b == 'S') return LAUNCHER_THEME_FAMILY_PS;
    if (a == 'G' && b == 'B') {
        if (c == 'A') return LAUNCHER_THEME_FAMILY_GBA;
        if (c == 'C') return LAUNCHER_THEME_FAMILY_GBC;
        return LAUNCHER_THEME_FAMILY_GB;
    }
    if (a == 'G' && b == 'E') return LAUNCHER_THEME_FAMILY_GE;
    if (a == 'N' && b == 'D' && c == 'S') return LAUNCHER_THEME_FAMILY_NDS;
    if (a == 'N' && b == '6' && c == '4') return LAUNCHER_THEME_FAMILY_N64;
    if (a == 'N' && b == 'E' && c == 'S') return LAUNCHER_THEME_FAMILY_NES;
    return LAUNCHER_THEME_FAMILY_DEFAULT;
}

// Zeroes the record first, so any field not set below stays 0. For instance, scanline_color keeps
// RGB 0,0,0 and gets only its alpha of 0.18. Colours below 13 come from the family's palette and
// the rest from the shared table, each with alpha 1. An unknown family gets the default palette. A
// null out returns null without writing.
LauncherTheme *launcher_theme_by_name(LauncherTheme *out, const char *family) {
    if (!out) return nullptr;
    const Palette &palette = kPalettes[launcher_theme_family(family)];
    memset(out, 0, sizeof(*out));
    for (int i = 0; i < LAUNCHER_THEME_COLOR_COUNT; i++) {
        const float *rgb = i < 13 ? palette.colors[i] : kSharedColors[i - 13];
        out->colors[i][0] = rgb[0];
        out->colors[i][1] = rgb[1];
        out->colors[i][2] = rgb[2];
        out->colors[i][3] = 1.0f;
    }
    out->scanline_color[3] = 0.18f;
    out->space_xs = 4.0f;
    out->space_y = 8.0f;
    out->space_x = 16.0f;
    out->pad = 24.0f;
    out->frame_rounding = 6.0f;
    out->window_rounding = 14.0f;
    out->row_height = 44.0f;
    out->font_size = 18.0f;
    out->control_height = 34.0f;
    out->caption_size = 13.0f;
    out->focus_ring_thickness = 2.5f;
    // Only the scanline flag and colours 0 to 12 vary by family; every metric set above is the
    // same for all families.
    out->background_scanlines = palette.scanlines;
    return out;
}
