// The ImGui compatibility layer: see imgui_compat.h.
#include "launcher/ui/imgui_compat.h"

bool ui_key_pressed(ImGuiKey key, bool repeat) {
    const int index = ImGui::GetKeyIndex(key);
    // An unmapped key (-1) is never pressed.
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}

ImWchar ui_sprite_codepoint(int index) {
    if (index < 0 || index >= kUiSpriteCodepointCount) return 0;
    return (ImWchar)(kUiSpriteCodepointBase + index);
}

bool ui_glyph_ranges(const ImU32 *pairs, int pair_count, ImVector<ImWchar> *out) {
    out->clear();
    constexpr ImU32 kLast = (ImU32)(ImWchar)~0u;
    for (int i = 0; pairs && i < pair_count; i++) {
        const ImU32 first = pairs[2 * i], last = pairs[2 * i + 1];
        if (first == 0 || first > last || first > kLast) continue;
        out->push_back((ImWchar)first);
        out->push_back((ImWchar)(last > kLast ? kLast : last));
    }
    if (out->empty()) return false;
    out->push_back(0);
    return true;
}

static ImVec4 s_text_link_color(0.26f, 0.59f, 0.98f, 1.00f);

void ui_set_text_link_color(const ImVec4 &color) {
    s_text_link_color = color;
}

ImVec4 ui_text_link_color(void) {
    return s_text_link_color;
}

float ui_font_raster_size(float size_pixels, float density) {
    return size_pixels * (density > 0.0f ? density : 1.0f);
}

void ui_set_font_density(float density) {
    ImGui::GetIO().FontGlobalScale = 1.0f / (density > 0.0f ? density : 1.0f);
}

void ui_scale_sprite_glyphs(ImFont *font, float density) {
    if (!font || density <= 0.0f) return;
    for (ImFontGlyph &glyph : font->Glyphs) {
        if (glyph.Codepoint < kUiSpriteCodepointBase ||
            glyph.Codepoint >= (unsigned)kUiSpriteCodepointBase + kUiSpriteCodepointCount)
            continue;
        glyph.X0 *= density;
        glyph.Y0 *= density;
        glyph.X1 *= density;
        glyph.Y1 *= density;
        glyph.AdvanceX *= density;
    }
    font->BuildLookupTable();
}

// The navigation state is internal in 1.86.
#include <imgui_internal.h>

bool ui_item_nav_focused(void) {
    return ImGui::IsItemFocused() && !ImGui::GetCurrentContext()->NavDisableHighlight;
}
