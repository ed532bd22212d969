// Draws the in-game settings menu and its toast straight into an ARGB8888
// buffer with a built-in 5 x 7 font: see redava_runtime_ui_render_argb8888
// in redava_runtime_ui.h.
//
// Every length is a multiple of the scale s = height / 224 (at least 1), so
// a buffer twice the size draws the same layout twice as large. All drawing
// is integer arithmetic on the caller's buffer, clipped to it; every pixel
// written is opaque; nothing allocates.
#include "presentation/redava_runtime_ui.h"

#include "launcher/launcher_theme.h"

#include <stdio.h>
#include <string.h>

namespace {

struct Palette {
    uint32_t panel, divider, selection, accent, dim, text;
};

// By console family, in the order of LauncherThemeFamily: the launcher
// theme's family rule picks the palette here too.
const Palette kPalettes[] = {
    {0x131A28, 0x2B3550, 0x242F46, 0x9A5CFF, 0x8690A8, 0xEBEDF6}, // default
    {0x121725, 0x283147, 0x202C45, 0x2D7CFF, 0x7D89A2, 0xE8EBF5}, // PS
    {0x17152A, 0x342F52, 0x292545, 0x766CF0, 0x8582A4, 0xEBEAF4}, // GBA
    {0x1A121D, 0x3B2943, 0x2D1F34, 0x9A5CFF, 0x97899E, 0xEEEAF0}, // GBC
    {0x141A0F, 0x2D381F, 0x232C18, 0x9A5CFF, 0x8A9279, 0xE9ECDF}, // GB
    {0x111725, 0x25344B, 0x1F2C43, 0x16A1E6, 0x7E8AA3, 0xE9ECF5}, // GE
    {0x13151A, 0x343B44, 0x212A30, 0x5392EC, 0x8E97A2, 0xEBEFF4}, // NDS
    {0x181A1D, 0x34363B, 0x2C2E34, 0x3473DF, 0x898E97, 0xECEDF0}, // N64
    {0x181B1E, 0x33373C, 0x2C2F36, 0xE43127, 0x898E95, 0xEBEBED}, // NES
};

const Palette &palette_for(const char *family) {
    return kPalettes[launcher_theme_family(family)];
}

// Glyphs of the codes 32 to 95: row r (0 = top) in bits 5r..5r+4, bit 4 of
// a row the leftmost column. The codes without a shape of their own carry
// the fallback question mark.
const uint64_t kFallbackGlyph = 0x100420A2EULL;
const uint64_t kGlyphs[64] = {
    0x0,         0x100421084, 0x100420A2E, 0x15F52BEA,  0x100420A2E, 0x460821051, 0x100420A2E,
    0x884,       0x88842082,  0x208210888, 0x100420A2E, 0x84F9080,   0x10C600000, 0xF8000,
    0x18C000000, 0x410820841, 0x3A39ACE2E, 0x388421184, 0x7D041062E, 0x78217043E, 0x85F928C2,
    0x7821F421F, 0x3A31F420E, 0x21082083F, 0x3A317462E, 0x38217C62E, 0x8401080,   0x100420A2E,
    0x88882082,  0x1F07C00,   0x208208888, 0x10041062E, 0x100420A2E, 0x4631FC62E, 0x7A31F463E,
    0x3A308422E, 0x7A318C63E, 0x7E10F421F, 0x4210F421F, 0x3E31BC22E, 0x4631FC631, 0x38842108E,
    0x325210847, 0x4654C5251, 0x7E1084210, 0x4631AD771, 0x46319D731, 0x3A318C62E, 0x4210F463E,
    0x36558C62E, 0x4654F463E, 0x78217420F, 0x10842109F, 0x3A318C631, 0x11518C631, 0x2AB5AC631,
    0x462A22A31, 0x108422A31, 0x7E082083F, 0x39084210E, 0x100420A2E, 0x38421084E, 0x100420A2E,
    0x7C0000000,
};

uint64_t glyph_of(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 'a' + 'A');
    return c >= 32 && c <= 95 ? kGlyphs[c - 32] : kFallbackGlyph;
}

// The caller's buffer with its size and pitch in bytes.
struct Target {
    uint32_t *pixels;
    int width, height, pitch;
    uint32_t *row(int y) const { return (uint32_t *)((uint8_t *)pixels + (size_t)y * pitch); }
};

// Fills with rgb (alpha 255) or blends each channel as
// (c x alpha + d x (255 - alpha)) / 255.
void rect(const Target &t, int x, int y, int w, int h, uint32_t rgb, int alpha) {
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = (int64_t)x + w > t.width ? t.width : x + w;
    int y1 = (int64_t)y + h > t.height ? t.height : y + h;
    if (alpha < 0) alpha = 0;
    if (alpha > 255) alpha = 255;
    for (int py = y0; py < y1; py++) {
        uint32_t *row = t.row(py);
        for (int px = x0; px < x1; px++) {
            if (alpha == 255) {
                row[px] = 0xFF000000u | (rgb & 0xFFFFFF);
                continue;
            }
            uint32_t d = row[px], out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t c = (rgb >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                out |= ((c * (uint32_t)alpha + dc * (uint32_t)(255 - alpha)) / 255) << shift;
            }
            row[px] = out;
        }
    }
}

// Four solid bands of thickness th along the inside of the rectangle.
void outline(const Target &t, int x, int y, int w, int h, int th, uint32_t rgb) {
    rect(t, x, y, w, th, rgb, 255);
    rect(t, x, y + h - th, w, th, rgb, 255);
    rect(t, x, y, th, h, rgb, 255);
    rect(t, x + w - th, y, th, h, rgb, 255);
}

// Width of the first `length` bytes of text: 6s per byte below 128.
int text_width(const char *text, size_t length, int s) {
    int n = 0;
    for (size_t i = 0; i < length; i++) n += (unsigned char)text[i] < 128;
    return 6 * s * n;
}

int text_width(const char *text, int s) {
    return text ? text_width(text, strlen(text), s) : 0;
}

// Draws up to `length` bytes, stopping before the first character whose
// 5s-wide cell would pass `limit`; bytes 128-255 are skipped without a gap.
void draw_text(const Target &t, int x, int y, int s, uint32_t rgb, const char *text, size_t length,
               int limit) {
    if (!text) return;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 128) continue;
        if (x + 5 * s > limit) return;
        uint64_t glyph = glyph_of(c);
        for (int r = 0; r < 7; r++)
            for (int col = 0; col < 5; col++)
                if (glyph >> (5 * r + 4 - col) & 1) rect(t, x + col * s, y + r * s, s, s, rgb, 255);
        x += 6 * s;
    }
}

void draw_text(const Target &t, int x, int y, int s, uint32_t rgb, const char *text, int limit) {
    if (text) draw_text(t, x, y, s, rgb, text, strlen(text), limit);
}

// The value text of an item row (">" for actions, "?" when unknown).
const char *value_text(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item, char *buffer,
                       size_t size) {
    if (item->kind == REDAVA_RUNTIME_UI_ACTION) return ">";
    int value = 0;
    if (!redava_runtime_ui_current_value(ui, item, &value)) return "?";
    if (item->kind == REDAVA_RUNTIME_UI_TOGGLE) return value ? "On" : "Off";
    if (item->kind == REDAVA_RUNTIME_UI_CHOICE) {
        const char *label = redava_runtime_ui_choice_label(item, value);
        return label ? label : "?";
    }
    snprintf(buffer, size, "%d", value);
    return buffer;
}

void render_toast(const Target &t, const RedavaRuntimeUi *ui, const Palette &palette, int s) {
    struct Line {
        const char *text;
        size_t length;
        uint32_t colour;
    } lines[8];
    int count = 0;
    if (ui->toast_title[0])
        lines[count++] = {ui->toast_title, strlen(ui->toast_title), palette.accent};
    const char *p = ui->toast_body;
    while (*p && count < 8) {
        const char *end = strchr(p, '\n');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        lines[count++] = {p, length, palette.text};
        if (!end) break;
        p = end + 1;
    }
    if (count == 0) return;
    int widest = 0;
    for (int i = 0; i < count; i++) {
        int w = text_width(lines[i].text, lines[i].length, s);
        if (w > widest) widest = w;
    }
    int panel_width = widest + 8 * s;
    if (panel_width > t.width - 2 * s) panel_width = t.width - 2 * s;
    int x = (t.width - panel_width) / 2;
    int height = count * 9 * s + 6 * s;
    rect(t, x, 4 * s, panel_width, height, palette.panel, (int)(230 * ui->panel_opacity));
    outline(t, x, 4 * s, panel_width, height, s == 1 ? 1 : s / 2, palette.accent);
    for (int i = 0; i < count; i++)
        draw_text(t, x + 4 * s, 8 * s + 9 * s * i, s, lines[i].colour, lines[i].text,
                  lines[i].length, x + panel_width - 4 * s);
}

void render_menu(const Target &t, RedavaRuntimeUi *ui, const Palette &palette, int s) {
    const int width = t.width, height = t.height;
    int backdrop = (int)(130.0 * ui->backdrop_dim / 0.5882353);
    rect(t, 0, 0, width, height, 0x000000, backdrop > 255 ? 255 : backdrop);

    int pw = 244 * s < width - 12 * s ? 244 * s : width - 12 * s;
    int x0 = (width - pw) / 2;
    rect(t, x0, 6 * s, pw, height - 12 * s, palette.panel, (int)(238 * ui->panel_opacity));
    outline(t, x0, 6 * s, pw, height - 12 * s, s, palette.accent);
    const int L = x0 + 8 * s, R = x0 + pw - 8 * s;

    const char *title = ui->config.title ? ui->config.title : "Settings";
    draw_text(t, L, 14 * s, s, palette.accent, title, R);
    int shift = 0;
    const char *subtitle = ui->config.subtitle;
    if (subtitle && subtitle[0]) {
        int sw = text_width(subtitle, s);
        if (pw - 16 * s < text_width(title, s) + sw + 4 * s) shift = 10 * s;
        int sx = R - sw > L ? R - sw : L;
        draw_text(t, sx, 14 * s + shift, s, palette.dim, subtitle, R);
    }
    rect(t, L, 30 * s + shift, pw - 16 * s, s, palette.divider, 255);

    const int top = 38 * s + shift;
    int visible = (height - 34 * s - top) / (15 * s);
    if (visible < 1) visible = 1;
    size_t count = ui->in_section ? redava_runtime_ui_section_item_count(ui, ui->current_section)
                                  : ui->section_count;
    size_t selection = ui->in_section ? ui->selected_item : ui->current_section;
    size_t first = selection < (size_t)visible ? 0 : selection - (size_t)visible + 1;
    for (size_t n = first; n < count && n < first + (size_t)visible; n++) {
        int y = top + (int)(n - first) * 15 * s;
        bool selected = n == selection;
        if (selected)
            rect(t, x0 + 4 * s > 0 ? x0 + 4 * s : 0, y - 3 * s, pw - 8 * s, 15 * s,
                 palette.selection, 255);
        if (!ui->in_section) {
            draw_text(t, L, y, s, selected ? palette.text : palette.dim, ui->section_names[n],
                      R - 12 * s);
            draw_text(t, R - 5 * s, y, s, selected ? palette.accent : palette.dim, ">", R);
            continue;
        }
        const RedavaRuntimeUiItem *item =
            redava_runtime_ui_section_item(ui, ui->current_section, n);
        char number[16];
        const char *value = value_text(ui, item, number, sizeof(number));
        int vx = R - text_width(value, s);
        bool lit = selected && redava_runtime_ui_item_enabled(ui, item);
        draw_text(t, L, y, s, lit ? palette.text : palette.dim, item->label, vx - 8 * s);
        draw_text(t, vx, y, s, lit ? palette.accent : palette.dim, value, R);
    }

    rect(t, L, height - 38 * s, pw - 16 * s, s, palette.divider, 255);
    const char *footer = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
    if (ui->in_section) {
        const RedavaRuntimeUiItem *item =
            redava_runtime_ui_section_item(ui, ui->current_section, ui->selected_item);
        if (item && item->help && item->help[0]) footer = item->help;
    }
    draw_text(t, L, height - 31 * s, s, palette.dim, footer, R);

    if (ui->status_frames > 0) {
        draw_text(t, R - text_width(ui->status, s), height - 18 * s, s, palette.accent, ui->status,
                  R);
        ui->status_frames--;
    }
}

} // namespace

void redava_runtime_ui_render_argb8888(RedavaRuntimeUi *ui, uint32_t *pixels, int width, int height,
                                       int pitch) {
    if (!ui || !pixels || width <= 0 || height <= 0 || (int64_t)pitch < 4 * (int64_t)width) return;
    const Target target = {pixels, width, height, pitch};
    int s = height / 224;
    if (s < 1) s = 1;
    const Palette &palette = palette_for(ui->config.system_name);
    const bool toast = redava_runtime_ui_toast_visible(ui);
    if (!ui->open) {
        if (toast) render_toast(target, ui, palette, s);
        return;
    }
    render_menu(target, ui, palette, s);
    if (toast) render_toast(target, ui, palette, s);
}
