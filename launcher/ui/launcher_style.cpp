// The launcher screens' fonts and style for a UI scale: see launcher_style.h.
#include "launcher/ui/launcher_style.h"

#include "launcher/launcher_theme.h"
#include "launcher/redava_emoji.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_emoji_sprites.h"
#include "launcher/ui/launcher_font_check.h"
#include "launcher/ui/launcher_widgets.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <errno.h>
#include <set>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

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

// A font file that is there but is left out: named on standard error with
// the reason, once per run for each file and reason.
void report_left_out(const char *path, const char *reason) {
    static std::set<std::string> reported;
    std::string line = std::string("[vxl] font left out: ") + path + " (" + reason + ")";
    if (reported.insert(line).second) fprintf(stderr, "%s\n", line.c_str());
}

// The largest font file read: far above the largest font the launcher
// loads (its Japanese subset, about 1 MiB; even the whole CJK collection it
// is cut from, 19 MiB, would fit), so that a file of another kind is
// refused by its size before it is read.
const long kLargestFontFile = 64L << 20;

// The whole file in memory the atlas frees (ImGui's allocator), or null when
// it is missing (silently) or cannot be used (reported): it is opened
// without waiting (a FIFO named like a font is refused, as is anything else
// that is not a regular file), a dangling symbolic link is named, and a file
// larger than any font is refused before it is read.
void *read_font_file(const char *path, size_t *size) {
    FILE *file = platform_open_regular(path);
    if (!file) {
        const int error = errno;
        if (error != ENOENT)
            report_left_out(path, platform_open_error_text(error));
        else if (platform_is_dangling_link(path))
            report_left_out(path, "dangling symbolic link");
        return nullptr;
    }
    void *data = nullptr;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length > 0 && length <= kLargestFontFile && fseek(file, 0, SEEK_SET) == 0) {
        data = IM_ALLOC((size_t)length);
        if (fread(data, 1, (size_t)length, file) != (size_t)length) {
            IM_FREE(data);
            data = nullptr;
        }
    }
    fclose(file);
    if (!data) {
        char reason[80];
        if (length == 0)
            snprintf(reason, sizeof reason, "empty file");
        else if (length > kLargestFontFile)
            snprintf(reason, sizeof reason,
                     "too large: %ld bytes, over the %ld MiB a font may have", length,
                     kLargestFontFile >> 20);
        else
            snprintf(reason, sizeof reason, "could not be read");
        report_left_out(path, reason);
        return nullptr;
    }
    *size = (size_t)length;
    return data;
}

// Adds the font file (merged into the font before it when `cfg` says so)
// when it can be read and FreeType can build every glyph the atlas asks of
// it; false when it is left out. A file that is used is added to `used`.
bool add_font_file(ImFontAtlas *atlas, const char *path, const ImFontConfig &cfg,
                   const ImWchar *ranges, std::vector<std::string> *used) {
    if (!path || !path[0]) return false;
    size_t size = 0;
    void *data = read_font_file(path, &size);
    if (!data) return false;
    char reason[160];
    if (!launcher_font_check(data, size, cfg.SizePixels, ranges, reason, sizeof reason)) {
        report_left_out(path, reason);
        IM_FREE(data);
        return false;
    }
    ImFontConfig copy = cfg;
    copy.FontDataOwnedByAtlas = true;
    if (!atlas->AddFontFromMemoryTTF(data, (int)size, cfg.SizePixels, &copy, ranges)) return false;
    used->push_back(path);
    return true;
}

// Prints the font files the atlas was built from, when they differ from
// the last ones printed.
void report_fonts_used(const std::vector<std::string> &used) {
    static std::string last;
    std::string line = "[vxl] fonts:";
    for (size_t i = 0; i < used.size(); i++) line += (i ? ", " : " ") + used[i];
    if (line == last) return;
    last = line;
    fprintf(stderr, "%s\n", line.c_str());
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
    // FreeType rasterises: it refuses a damaged font where ImGui's own
    // TrueType reader would read past it.
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = 0;
    const float raster_size = ui_font_raster_size(theme.font_size, scale);
    std::vector<std::string> used;

    ui_glyph_ranges(kRanges, kRangesPairs, &s_main_ranges);
    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 2;
    cfg.SizePixels = raster_size;
    if (!add_font_file(atlas, main_font, cfg, s_main_ranges.Data, &used)) {
        add_default_font(atlas, raster_size);
        used.push_back("ImGui default font");
    }

    ImFontConfig merge = cfg;
    merge.MergeMode = true;
    add_font_file(atlas, japanese_font, merge, atlas->GetGlyphRangesJapanese(), &used);
    merge.PixelSnapH = true;
    if (ui_glyph_ranges(kSymbolRanges, kSymbolRangesPairs, &s_symbol_ranges))
        add_font_file(atlas, symbol_font, merge, s_symbol_ranges.Data, &used);
    // With 16-bit characters every emoji range lies beyond reach: the outline
    // font is then left out, as a missing file would be.
    if (ui_glyph_ranges(kEmojiRanges, kEmojiRangesPairs, &s_emoji_ranges))
        add_font_file(atlas, emoji_font, merge, s_emoji_ranges.Data, &used);

    const int px = (int)(theme.font_size + 0.5f);
    if (px != g_emoji_px) launcher_emoji_sprites_render(px, nullptr);
    ImFont *font = atlas->Fonts[0];
    add_sprite_glyphs(atlas, font, theme.font_size);

    if (!atlas->Build()) {
        // Only when memory runs out: every file passed the check.
        fprintf(stderr, "[vxl] font atlas could not be built; using the default font\n");
        atlas->Clear();
        font = add_default_font(atlas, raster_size);
        add_sprite_glyphs(atlas, font, theme.font_size);
        atlas->Build();
        used.assign(1, "ImGui default font");
    }
    report_fonts_used(used);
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
