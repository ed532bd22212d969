// Whether a font file can go into the launcher's font atlas: its tables lie
// inside the file, FreeType opens it as ImGui's FreeType builder will (the first face, its Unicode
// character map, the builder's size request) and loads every glyph the atlas would ask of it, so a
// damaged font is left out before the builder meets it. The builder skips a glyph it cannot load
// without saying why, and stops the program on one it can load but not place (an outline far larger
// than the atlas); this check refuses the whole file in both cases and says why.
#pragma once

#include <imgui.h>
#include <stddef.h>

// True when the font in `data` (`size` bytes) can be built at `pixel_size`
// pixels for the glyph ranges `ranges` (ImGui's pairs, ended by 0). False
// with a one-line reason in `reason` (truncated to `reason_size`) when it
// cannot: "cut short: table 'glyf' runs past the end", FreeType's own
// message for a file it cannot open, "no Unicode character map", or the
// first glyph that fails ("U+0041: invalid outline", "U+0041: 9000 x 20
// pixels"), or "supplies none of the characters asked of it" for a font
// whose character map gives a glyph for none of `ranges` (the builder
// leaves such a font unset, and as the main font the fonts merged into it
// then write into nothing).
bool launcher_font_check(const void *data, size_t size, float pixel_size, const ImWchar *ranges,
                         char *reason, size_t reason_size);
