// The launcher screens' look in Dear ImGui: the font atlas (main font,
// Japanese, symbol and emoji outline fonts merged into it, colour-emoji
// sprites as custom glyphs) and the style built from a LauncherTheme for one
// UI scale, and the theme the shared widgets draw with.
//
// The frame loop calls apply_scale with the current ImGui context whenever
// the UI scale changes or g_emoji_atlas_dirty is set; nothing else rebuilds
// the atlas or the style.
#pragma once

#include <imgui.h>

struct LauncherTheme;

// The theme drawing code without a theme argument uses (the frame loop
// points it at the run's theme); the shared widgets read it, and draw with
// the default family's theme while it is null.
extern const LauncherTheme *g_th;
// g_th, or the default family's theme when it is null.
const LauncherTheme &launcher_style_theme(void);

// Glyph ranges as 32-bit code point pairs (first, last), inclusive.
extern const ImU32 kRanges[];       // main font
extern const ImU32 kSymbolRanges[]; // symbol font
extern const ImU32 kEmojiRanges[];  // emoji outline font (beyond 16-bit characters)
extern const int kRangesPairs, kSymbolRangesPairs, kEmojiRangesPairs;

// Rebuilds the font atlas, its OpenGL texture (when the renderer backend is
// running) and the style for `scale` (0 or below counts as 1):
// - the main font at the theme's font size, from `main_font` or, when that is
//   null, empty or not a usable font file, ImGui's default font;
// - the Japanese, symbol and emoji outline fonts merged into it, each only
//   when its file is a usable font (a missing one is left out);
// - rasterised by ImGui's FreeType builder. A file that is there but is not
//   a usable font (launcher_font_check) is left out with one line on
//   standard error, "[vxl] font left out: PATH (REASON)", once a run; the
//   files used are named in one line, "[vxl] fonts: PATH, PATH" ("ImGui
//   default font" in place of a main font left out), whenever they differ
//   from the last ones named;
// - the colour-emoji sprites rendered again when the font's pixel size
//   changed, each valid one placed as a custom glyph, g_emoji_atlas_dirty
//   cleared;
// - the style: ImGui's dark style with the theme's metrics and palette.
// Prints the colour-emoji backend line on standard error once per run.
void apply_scale(const LauncherTheme &theme, float scale, const char *main_font,
                 const char *japanese_font, const char *symbol_font, const char *emoji_font);
