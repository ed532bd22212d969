// A thin layer over Dear ImGui 1.86 (Debian's) for the calls whose form
// changed in later releases, so that code drawing with ImGui names one
// function and a move to a newer ImGui changes only this file.
#pragma once

#include <imgui.h>

// Whether the named key went down this frame (with the key's repeats when
// `repeat` is set). 1.86 keeps named keys in io.KeyMap, so the key is mapped
// to its index first; from 1.87 on this is ImGui::IsKeyPressed(key, repeat).
bool ui_key_pressed(ImGuiKey key, bool repeat = true);

// Colour-emoji sprites live at private-use code points the font atlas can
// hold. 1.86 keeps characters in 16 bits, so the sprites use the
// Basic Multilingual Plane's private-use area, U+E000 + index, with room for
// kUiSpriteCodepointCount sprites (a 32-bit build would use plane 15).
constexpr ImWchar kUiSpriteCodepointBase = 0xE000;
constexpr int kUiSpriteCodepointCount = 0xF900 - 0xE000;
// The code point of sprite `index`, or 0 when the index has none.
ImWchar ui_sprite_codepoint(int index);

// Glyph ranges from 32-bit code point pairs (first, last; inclusive): the
// pairs the 16-bit characters can hold are appended to `out` with the 0 end
// mark; pairs beyond U+FFFF are left out, and one that crosses it is cut.
// False (and `out` left empty) when no pair remains.
bool ui_glyph_ranges(const ImU32 *pairs, int pair_count, ImVector<ImWchar> *out);

// Text links: 1.86 has no colour slot for them, so their colour is kept here.
void ui_set_text_link_color(const ImVec4 &color);
ImVec4 ui_text_link_color(void);

// Fonts drawn sharp at a UI scale (pixels per layout unit). 1.86 has no
// rasterizer density, so a font is rasterised at size x density and every
// font is drawn at 1 / density (io.FontGlobalScale): text keeps its layout
// size and gets `density` pixels per unit.
float ui_font_raster_size(float size_pixels, float density);
void ui_set_font_density(float density);
// The sprite glyphs (kUiSpriteCodepointBase on) are added in layout units
// (their rectangle's pixels, offset and advance); to be drawn at that layout
// size under a density their geometry is scaled by `density` once the atlas
// is built. Rebuilds the font's lookup table.
void ui_scale_sprite_glyphs(ImFont *font, float density);

// Whether the last item holds the keyboard or gamepad focus with the
// navigation cursor shown (as ImGui shows its own focus highlight): 1.86
// gives a newly shown window's first item the focus without showing it.
bool ui_item_nav_focused(void);
