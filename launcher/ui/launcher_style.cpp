// The launcher screens' fonts and style for a UI scale: see launcher_style.h.
#include "launcher/ui/launcher_style.h"

#include "launcher/launcher_theme.h"
#include "launcher/redava_emoji.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_emoji_sprites.h"
#include "launcher/ui/launcher_widgets.h"
#include "runtime/byte_order.h"

#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

const LauncherTheme *g_th = nullptr;

const LauncherTheme &launcher_style_theme(void) {
    if (g_th) return *g_th;
    static LauncherTheme fallback;
    static bool built = false;
    if (!built) {
        launcher_theme_by_name(&fallback, nullptr);
        built = true;
    }
    return fallback;
}

const ImU32 kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027};
const ImU32 kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF,
                               0x25A0, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF};
const ImU32 kEmojiRanges[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F,
                              0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF};
const int kRangesPairs = IM_ARRAYSIZE(kRanges) / 2;
const int kSymbolRangesPairs = IM_ARRAYSIZE(kSymbolRanges) / 2;
const int kEmojiRangesPairs = IM_ARRAYSIZE(kEmojiRanges) / 2;

namespace {

// The atlas keeps pointers to its glyph ranges until it is rebuilt.
ImVector<ImWchar> s_main_ranges, s_symbol_ranges, s_emoji_ranges;

// Whether the font's table directory at `offset` lies inside the data, and
// every table it lists too. The font parser trusts both without checking,
// so a file cut short would be read past its end.
bool font_tables_fit(const unsigned char *data, uint64_t length, uint64_t offset) {
    if (offset + 12 > length) return false;
    const uint64_t tables = load_be16(data + offset + 4);
    if (offset + 12 + 16 * tables > length) return false;
    for (uint64_t i = 0; i < tables; i++) {
        const unsigned char *record = data + offset + 12 + 16 * i;
        if ((uint64_t)load_be32(record + 8) + load_be32(record + 12) > length) return false;
    }
    return true;
}

// Whether every font of the file has its tables inside the data: the one
// font at the start, or each font a collection lists (a collection of a
// version the parser does not know, or of no font, has none it can open).
bool font_directory_fits(const unsigned char *data, uint64_t length) {
    if (memcmp(data, "ttcf", 4) != 0) return font_tables_fit(data, length, 0);
    const uint32_t version = load_be32(data + 4);
    if (version != 0x00010000 && version != 0x00020000) return false;
    const uint64_t fonts = load_be32(data + 8);
    if (fonts == 0 || 12 + 4 * fonts > length) return false;
    for (uint64_t i = 0; i < fonts; i++)
        if (!font_tables_fit(data, length, load_be32(data + 12 + 4 * i))) return false;
    return true;
}

// The whole file in memory the atlas frees (ImGui's allocator), or null
// when it cannot be read, does not begin as a TrueType or OpenType font or
// collection, or its table directory does not fit the file: ImGui stops the
// program on a file it cannot parse.
void *read_font_file(const char *path, int *size) {
    if (!path || !path[0]) return nullptr;
    FILE *file = fopen(path, "rb");
    if (!file) return nullptr;
    void *data = nullptr;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length >= 12 && length <= 0x7FFFFFFF && fseek(file, 0, SEEK_SET) == 0) {
        data = IM_ALLOC((size_t)length);
        if (fread(data, 1, (size_t)length, file) != (size_t)length) {
            IM_FREE(data);
            data = nullptr;
        }
    }
    fclose(file);
    if (!data) return nullptr;
    static const char *const kSignatures[] = {"\x00\x01\x00\x00", "true", "OTTO", "ttcf"};
    for (const char *signature : kSignatures) {
        if (memcmp(data, signature, 4) == 0 &&
            font_directory_fits((const unsigned char *)data, (uint64_t)length)) {
            *size = (int)length;
            return data;
        }
    }
    IM_FREE(data);
    return nullptr;
}

// Adds the font file (merged into the font before it when `cfg` says so);
// false when it is left out.
bool add_font_file(ImFontAtlas *atlas, const char *path, const ImFontConfig &cfg,
                   const ImWchar *ranges) {
    int size = 0;
    void *data = read_font_file(path, &size);
    if (!data) return false;
    ImFontConfig copy = cfg;
    copy.FontDataOwnedByAtlas = true;
    return atlas->AddFontFromMemoryTTF(data, size, cfg.SizePixels, &copy, ranges) != nullptr;
}

ImFont *add_default_font(ImFontAtlas *atlas, float raster_size) {
    ImFontConfig cfg;
    // The default font's own settings (it is a pixel font) at the asked size.
    cfg.OversampleH = cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    cfg.SizePixels = raster_size;
    return atlas->AddFontDefault(&cfg);
}

void apply_style(const LauncherTheme &theme) {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(theme.pad, theme.pad);
    style.WindowRounding = theme.window_rounding;
    style.ChildRounding = theme.window_rounding;
    style.ChildBorderSize = 1.0f;
    style.FramePadding = ImVec2(theme.space_x, theme.space_y);
    style.ItemSpacing = ImVec2(theme.space_x, theme.space_y);
    style.FrameRounding = theme.frame_rounding;
    style.GrabRounding = theme.frame_rounding;
    style.FrameBorderSize = 1.0f;
    static const struct {
        ImGuiCol slot;
        int color;
    } kColors[] = {
        {ImGuiCol_Text, LAUNCHER_THEME_TEXT},
        {ImGuiCol_TextDisabled, LAUNCHER_THEME_MUTED_TEXT},
        {ImGuiCol_WindowBg, LAUNCHER_THEME_BACKGROUND},
        {ImGuiCol_ChildBg, LAUNCHER_THEME_PANEL},
        {ImGuiCol_PopupBg, LAUNCHER_THEME_PANEL},
        {ImGuiCol_Border, LAUNCHER_THEME_BORDER},
        {ImGuiCol_FrameBg, LAUNCHER_THEME_CONTROL},
        {ImGuiCol_FrameBgHovered, LAUNCHER_THEME_CONTROL_HOVERED},
        {ImGuiCol_FrameBgActive, LAUNCHER_THEME_CONTROL_HOVERED},
        {ImGuiCol_ScrollbarBg, LAUNCHER_THEME_PANEL},
        {ImGuiCol_ScrollbarGrab, LAUNCHER_THEME_BORDER},
        {ImGuiCol_ScrollbarGrabHovered, LAUNCHER_THEME_CONTROL_HOVERED},
        {ImGuiCol_CheckMark, LAUNCHER_THEME_STRONG_ACCENT},
        {ImGuiCol_Button, LAUNCHER_THEME_CONTROL},
        {ImGuiCol_ButtonHovered, LAUNCHER_THEME_CONTROL_HOVERED},
        {ImGuiCol_ButtonActive, LAUNCHER_THEME_STRONG_ACCENT},
        {ImGuiCol_Header, LAUNCHER_THEME_CONTROL_HOVERED},
        {ImGuiCol_HeaderHovered, LAUNCHER_THEME_CONTROL_HOVERED},
        {ImGuiCol_HeaderActive, LAUNCHER_THEME_STRONG_ACCENT},
        {ImGuiCol_Separator, LAUNCHER_THEME_BORDER},
        {ImGuiCol_NavHighlight, LAUNCHER_THEME_FOCUS},
    };
    for (const auto &row : kColors) style.Colors[row.slot] = theme_color(theme, row.color);
    ui_set_text_link_color(theme_color(theme, LAUNCHER_THEME_ACCENT));
    ImGui::GetStyle() = style;
}

// Places each valid sprite as a custom glyph of `font` (before the build).
void add_sprite_glyphs(ImFontAtlas *atlas, ImFont *font, float font_size) {
    for (size_t i = 0; i < g_emoji_sprites.size(); i++) {
        LauncherEmojiSprite &sprite = g_emoji_sprites[i];
        sprite.rect_id = -1;
        const ImWchar codepoint = ui_sprite_codepoint((int)i);
        if (!sprite.valid || codepoint == 0) continue;
        sprite.rect_id = atlas->AddCustomRectFontGlyph(
            font, codepoint, sprite.width, sprite.height, (float)(sprite.width + 1),
            ImVec2(0.0f, (font_size - (float)sprite.height) / 2.0f));
    }
}

// Copies each placed sprite's pixels into its rectangle of the built atlas.
void copy_sprite_pixels(ImFontAtlas *atlas) {
    unsigned char *texture = nullptr;
    int texture_width = 0, texture_height = 0;
    atlas->GetTexDataAsRGBA32(&texture, &texture_width, &texture_height);
    if (!texture) return;
    for (const LauncherEmojiSprite &sprite : g_emoji_sprites) {
        if (!sprite.valid || sprite.rect_id < 0) continue;
        const ImFontAtlasCustomRect *rect = atlas->GetCustomRectByIndex(sprite.rect_id);
        if (!rect->IsPacked()) continue;
        const int width = std::min((int)rect->Width, sprite.width);
        const int height = std::min((int)rect->Height, sprite.height);
        for (int y = 0; y < height; y++) {
            if (rect->Y + y >= texture_height) break;
            const int row_width = std::min(width, texture_width - (int)rect->X);
            if (row_width <= 0) break;
            memcpy(texture + ((size_t)(rect->Y + y) * texture_width + rect->X) * 4,
                   sprite.pixels.data() + (size_t)y * sprite.width * 4, (size_t)row_width * 4);
        }
    }
}

} // namespace

void apply_scale(const LauncherTheme &theme, float scale, const char *main_font,
                 const char *japanese_font, const char *symbol_font, const char *emoji_font) {
    if (!(scale > 0.0f)) scale = 1.0f;
    ImGuiIO &io = ImGui::GetIO();
    ImFontAtlas *atlas = io.Fonts;
    // Clearing the atlas forgets its texture id, not the texture.
    const bool had_texture = io.BackendRendererUserData && atlas->TexID;
    atlas->Clear();
    const float raster_size = ui_font_raster_size(theme.font_size, scale);

    ui_glyph_ranges(kRanges, kRangesPairs, &s_main_ranges);
    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 2;
    cfg.SizePixels = raster_size;
    if (!add_font_file(atlas, main_font, cfg, s_main_ranges.Data))
        add_default_font(atlas, raster_size);

    ImFontConfig merge = cfg;
    merge.MergeMode = true;
    add_font_file(atlas, japanese_font, merge, atlas->GetGlyphRangesJapanese());
    merge.PixelSnapH = true;
    if (ui_glyph_ranges(kSymbolRanges, kSymbolRangesPairs, &s_symbol_ranges))
        add_font_file(atlas, symbol_font, merge, s_symbol_ranges.Data);
    // With 16-bit characters every emoji range lies beyond reach: the outline
    // font is then left out, as a missing file would be.
    if (ui_glyph_ranges(kEmojiRanges, kEmojiRangesPairs, &s_emoji_ranges))
        add_font_file(atlas, emoji_font, merge, s_emoji_ranges.Data);

    const int px = (int)(theme.font_size + 0.5f);
    if (px != g_emoji_px) launcher_emoji_sprites_render(px, nullptr);
    ImFont *font = atlas->Fonts[0];
    add_sprite_glyphs(atlas, font, theme.font_size);

    if (!atlas->Build()) {
        // A font file ImGui could not use: the default font alone.
        fprintf(stderr, "[vxl] font atlas could not be built; using the default font\n");
        atlas->Clear();
        font = add_default_font(atlas, raster_size);
        add_sprite_glyphs(atlas, font, theme.font_size);
        atlas->Build();
    }
    ui_scale_sprite_glyphs(font, scale);
    ui_set_font_density(scale);
    copy_sprite_pixels(atlas);
    g_emoji_atlas_dirty = false;

    static bool backend_reported = false;
    if (!backend_reported) {
        backend_reported = true;
        fprintf(stderr, "[vxl] color emoji backend: %s; flags: %s\n", redava_emoji_backend_name(),
                redava_emoji_flags_available() ? "bundled sheet" : "provider");
    }

    // The renderer backend makes the texture on its first frame; one made
    // before is replaced by the new atlas.
    if (had_texture) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    apply_style(theme);
}
