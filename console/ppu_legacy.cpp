// The per-pixel line renderer: mode tables, windows, the offset-per-tile
// entries, the Mode 7 line start, pixel resolution and the colour stage. See
// ppu_legacy.h.
#include "console/ppu_legacy.h"

#include "console/ppu.h"
#include "console/ppu_line.h"
#include "console/ppu_mode7.h"

namespace {

enum {
    kModeRows = 10,
    kMostEntries = 12,
    kNoLayer = 5,            // bit depth of a layer the mode does not have
    kExtendedBackground = 7, // bit depth of Mode 7's BG2 (7 bits and a priority)
    kRowMode1Bg3Priority = 8,
    kRowMode7Extended = 9,
};

// Bit depth of BG1-BG4 per row. Rows 0-7 are the BGMODE values; row 8 is
// mode 1 with BG3 priority (BGMODE bit 3), row 9 Mode 7 with the extended
// background (SETINI bit 6).
const uint8_t bit_depths_per_mode[kModeRows][4] = {
    {2, 2, 2, 2}, {4, 4, 2, 5}, {4, 4, 5, 5}, {8, 4, 5, 5}, {8, 2, 5, 5},
    {4, 2, 5, 5}, {4, 5, 5, 5}, {8, 5, 5, 5}, {4, 4, 2, 5}, {8, 7, 5, 5},
};

const uint8_t layer_count_per_mode[kModeRows] = {12, 10, 8, 8, 8, 8, 6, 5, 10, 7};

// The (layer, priority) entries of each row from front to back: layer 0-3
// BG1-BG4, 4 objects; priority 1 for tiles with the priority bit, 0 without,
// 0-3 for objects.
const uint8_t layers_per_mode[kModeRows][kMostEntries] = {
    {4, 0, 1, 4, 0, 1, 4, 2, 3, 4, 2, 3},
    {4, 0, 1, 4, 0, 1, 4, 2, 4, 2},
    {4, 0, 4, 1, 4, 0, 4, 1},
    {4, 0, 4, 1, 4, 0, 4, 1},
    {4, 0, 4, 1, 4, 0, 4, 1},
    {4, 0, 4, 1, 4, 0, 4, 1},
    {4, 0, 4, 4, 0, 4},
    {4, 4, 4, 0, 4},
    {2, 4, 0, 1, 4, 0, 1, 4, 4, 2},
    {4, 4, 1, 4, 0, 4, 1},
};

const uint8_t priorities_per_mode[kModeRows][kMostEntries] = {
    {3, 1, 1, 2, 0, 0, 1, 1, 1, 0, 0, 0},
    {3, 1, 1, 2, 0, 0, 1, 1, 0, 0},
    {3, 1, 2, 1, 1, 0, 0, 0},
    {3, 1, 2, 1, 1, 0, 0, 0},
    {3, 1, 2, 1, 1, 0, 0, 0},
    {3, 1, 2, 1, 1, 0, 0, 0},
    {3, 1, 2, 1, 0, 0},
    {3, 2, 1, 0, 0},
    {1, 3, 1, 1, 2, 0, 0, 1, 0, 0},
    {3, 2, 1, 1, 0, 0, 0},
};

enum : uint16_t {
    kEntryPriority = 0x2000,
    kEntryFlipX = 0x4000,
    kEntryFlipY = 0x8000,
    kOffsetVertical = 0x8000, // mode 4: the one offset entry is vertical
};

// A 5-bit colour of one screen.
struct Colour5 {
    int red, green, blue;
};

Colour5 colour_of(uint16_t bgr555) {
    return {bgr555 & 31, (bgr555 >> 5) & 31, (bgr555 >> 10) & 31};
}

} // namespace

// ---------------------------------------------------------------------------
// Windows and offsets

bool ppu_window_contains(const Ppu *ppu, int window, int x) {
    const PpuRegisterFile *r = &ppu->regs;
    const uint8_t selections[3] = {r->w12sel, r->w34sel, r->wobjsel};
    uint8_t sel = (selections[window / 2] >> (4 * (window & 1))) & 15;
    int logic =
        window < 4 ? (r->wbglog >> (2 * window)) & 3 : (r->wobjlog >> (2 * (window - 4))) & 3;
    bool on1 = (sel & 2) != 0, on2 = (sel & 8) != 0;
    bool in1 = (r->window[0] <= x && x <= r->window[1]) != ((sel & 1) != 0);
    bool in2 = (r->window[2] <= x && x <= r->window[3]) != ((sel & 4) != 0);
    if (on1 && on2) {
        switch (logic) {
        case 0: return in1 || in2;
        case 1: return in1 && in2;
        case 2: return in1 != in2;
        default: return in1 == in2;
        }
    }
    if (on1) return in1;
    if (on2) return in2;
    return false;
}

// Tilemap word address of tile (column, row) of a layer: 32 x 32 screens,
// the right one selected by the column's bit 5 (BGnSC bit 0), the lower one
// by the row's bit 5 (BGnSC bit 1).
static int tilemap_address(uint8_t bgsc, int column, int row) {
    int address = ((bgsc & 0xFC) << 8) + (row & 31) * 32 + (column & 31);
    if ((column & 32) && (bgsc & 1)) address += 1024;
    if ((row & 32) && (bgsc & 2)) address += (bgsc & 1) ? 2048 : 1024;
    return address & (kPpuVramWords - 1);
}

uint16_t ppu_read_offset(const Ppu *ppu, int column, int row) {
    const PpuRegisterFile *r = &ppu->regs;
    int shift = (r->bgmode & 0x40) ? 4 : 3;
    int x = (r->hscroll[2] + column * 8) & 0x3FF;
    int y = (r->vscroll[2] + row * 8) & 0x3FF;
    return ppu->vram[tilemap_address(r->bgsc[2], x >> shift, y >> shift)];
}

// ---------------------------------------------------------------------------
// Mode 7 line start

// The line a mosaic block starting at the mosaic start line shows.
static int mosaic_line(const Ppu *ppu, int line, int size) {
    int into = (line - ppu->mosaic_start_line) % size;
    if (into < 0) into += size;
    return line - into;
}

static void store_mode7_line_start(Ppu *ppu, int line) {
    const PpuRegisterFile *r = &ppu->regs;
    int size = ppu_mosaic_size(ppu);
    int y = ((r->mosaic & 1) && size > 1) ? mosaic_line(ppu, line, size) : line;
    if (r->m7sel & 2) y ^= 255;
    const int16_t *m = r->m7matrix;
    int32_t a = m[kPpuM7A], b = m[kPpuM7B], c = m[kPpuM7C], d = m[kPpuM7D];
    int32_t cx = ppu_m7_signed13(m[kPpuM7X]), cy = ppu_m7_signed13(m[kPpuM7Y]);
    int32_t h = ppu_m7_clip10(ppu_m7_signed13(m[kPpuM7Hofs]) - cx);
    int32_t v = ppu_m7_clip10(ppu_m7_signed13(m[kPpuM7Vofs]) - cy);
    ppu->m7_start_x =
        ppu_m7_truncate64(h * a) + ppu_m7_truncate64(y * b) + ppu_m7_truncate64(v * b) + cx * 256;
    ppu->m7_start_y =
        ppu_m7_truncate64(y * d) + ppu_m7_truncate64(h * c) + ppu_m7_truncate64(v * d) + cy * 256;
}

// ---------------------------------------------------------------------------
// Background pixels

// Direct colour of an 8bpp pixel: BGR 3-3-2 from the pixel, one more bit of
// each component from the palette bits.
static uint16_t direct_colour(int pixel, int palette) {
    int red = (pixel & 7) * 4 + (palette & 1) * 2;
    int green = ((pixel >> 3) & 7) * 4 + ((palette >> 1) & 1) * 2;
    int blue = ((pixel >> 6) & 3) * 8 + ((palette >> 2) & 1) * 4;
    return (uint16_t)(red | green << 5 | blue << 10);
}

// Pixel `column` (0-7, 0 leftmost) of the tile row at `word`: planes 0-1 in
// that word, planes 2-3, 4-5 and 6-7 8, 16 and 24 words further.
static int tile_pixel(const uint16_t *vram, int word, int bpp, int column) {
    int shift = 7 - column;
    int pixel = 0;
    for (int pair = 0; pair < bpp / 2; pair++) {
        uint16_t planes = vram[(word + pair * 8) & (kPpuVramWords - 1)];
        pixel |= ((planes >> shift) & 1) << (2 * pair);
        pixel |= ((planes >> (8 + shift)) & 1) << (2 * pair + 1);
    }
    return pixel;
}

// With side extras and an anchor band of the layer on the line, the layer's
// columns left of x0 are shown left by the left extra and those from x1 on
// right by the right extra; false for the columns left vacated.
static bool anchored_column(const Ppu *ppu, int layer, int line, int *x) {
    int left = ppu_extra_left(ppu), right = ppu_extra_right(ppu);
    if (left == 0 && right == 0) return true;
    int slot = ppu_anchor_slot(ppu, layer, line);
    if (slot < 0) return true;
    const PpuAnchorBand *band = &ppu->anchor_bands[slot][layer];
    int x0 = band->x0, x1 = band->x1;
    if (*x < x0 - left) {
        *x += left;
        return true;
    }
    if (*x < x0) return false;
    if (*x < x1) return true;
    if (*x < x1 + right) return false;
    *x -= right;
    return true;
}

// Offset-per-tile of modes 2, 4 and 6 for the layer pixel at x' (after
// mosaic and hires), changing the scrolled position (*sx, *sy).
static void apply_offset_per_tile(const Ppu *ppu, int mode, int layer, int xp, int yp, int *sx,
                                  int *sy) {
    int column = (xp + (ppu->regs.hscroll[layer] & 7)) >> 3;
    if (column <= 0) return; // the first column keeps the layer's own scroll
    uint16_t bit = layer == 0 ? 0x2000 : 0x4000;
    uint16_t horizontal = ppu_read_offset(ppu, column - 1, 0);
    uint16_t vertical = 0;
    if (mode == 4) {
        if (horizontal & kOffsetVertical) {
            vertical = horizontal;
            horizontal = 0;
        }
    } else {
        vertical = ppu_read_offset(ppu, column - 1, 1);
    }
    if (horizontal & bit) *sx = column * 8 + (horizontal & 0x3F8) + (*sx & 7);
    if (vertical & bit) *sy = (vertical + yp) & 0x3FF;
}

// A pixel of a tiled layer (modes 0-6) for the entry's priority; false when
// transparent.
static bool tiled_layer_colour(const Ppu *ppu, int mode, int layer, int priority, int bpp, int x,
                               int line, int screen, uint16_t *colour) {
    const PpuRegisterFile *r = &ppu->regs;
    int xp = x, yp = line;
    if (!anchored_column(ppu, layer, line, &xp)) return false;
    int size = ppu_mosaic_size(ppu);
    bool mosaic = ((r->mosaic >> layer) & 1) && size > 1;
    if (mosaic) {
        xp = ppu_floor_to(xp, size);
        yp = mosaic_line(ppu, line, size);
    }
    bool hires = mode == 5 || mode == 6;
    if (hires) {
        xp = 2 * xp + (screen == 0 && !mosaic ? 1 : 0);
        if ((r->setini & 1) && !mosaic) yp = 2 * yp + (1 - (ppu->interlace_field & 1));
    }
    int sx = xp + r->hscroll[layer], sy = yp + r->vscroll[layer];
    if (mode == 2 || mode == 4 || mode == 6)
        apply_offset_per_tile(ppu, mode, layer, xp, yp, &sx, &sy);
    sx &= 0x3FF;
    sy &= 0x3FF;

    // Hires tiles are 16 pixels wide; 16 x 16 tiles by BGMODE bit 4 + n.
    bool big = (r->bgmode >> (4 + layer)) & 1;
    int width_shift = (big || hires) ? 4 : 3, height_shift = big ? 4 : 3;
    uint16_t entry =
        ppu->vram[tilemap_address(r->bgsc[layer], sx >> width_shift, sy >> height_shift)];
    if (((entry & kEntryPriority) != 0) != (priority != 0)) return false;
    int column = sx & ((1 << width_shift) - 1), row = sy & ((1 << height_shift) - 1);
    if (entry & kEntryFlipX) column = (1 << width_shift) - 1 - column;
    if (entry & kEntryFlipY) row = (1 << height_shift) - 1 - row;
    int tile = ((entry & 0x3FF) + (row >> 3) * 16 + (column >> 3)) & 0x3FF;
    uint8_t nba = layer < 2 ? r->bg12nba : r->bg34nba;
    int char_base = ((nba >> (4 * (layer & 1))) & 15) << 12;
    int pixel = tile_pixel(ppu->vram, char_base + tile * bpp * 4 + (row & 7), bpp, column & 7);
    if (pixel == 0) return false;
    int palette = (entry >> 10) & 7;
    if (bpp == 8 && (r->cgwsel & 1)) {
        *colour = direct_colour(pixel, palette);
        return true;
    }
    int index = pixel + (bpp == 8 ? 0 : palette << (bpp == 2 ? 2 : 4));
    if (mode == 0) index += layer * 32;
    *colour = ppu->cgram[index & 0xFF];
    return true;
}

// A pixel of Mode 7's BG1 or of its extended background (BG2, shown in the
// pass whose priority equals the pixel's bit 7); false when transparent.
static bool mode7_colour(const Ppu *ppu, int layer, int priority, int x, uint16_t *colour) {
    const PpuRegisterFile *r = &ppu->regs;
    int size = ppu_mosaic_size(ppu);
    int xs = (((r->mosaic >> layer) & 1) && size > 1) ? ppu_floor_to(x, size) : x;
    if (r->m7sel & 1) xs = 255 - xs;
    int32_t px = r->m7matrix[kPpuM7A] * xs + ppu->m7_start_x;
    int32_t py = r->m7matrix[kPpuM7C] * xs + ppu->m7_start_y;
    bool outside = (px >> 8) < 0 || (px >> 8) > 1023 || (py >> 8) < 0 || (py >> 8) > 1023;
    int tile;
    if (outside && (r->m7sel & 0x80)) {
        if (!(r->m7sel & 0x40)) return false;
        tile = 0;
    } else {
        tile = ppu->vram[((py >> 11) & 127) * 128 + ((px >> 11) & 127)] & 0xFF;
    }
    int pixel = ppu->vram[tile * 64 + ((py >> 8) & 7) * 8 + ((px >> 8) & 7)] >> 8;
    if (layer == 1) {
        if ((pixel >> 7) != priority) return false;
        pixel &= 127;
    }
    if (pixel == 0) return false;
    *colour = (layer == 0 && (r->cgwsel & 1)) ? direct_colour(pixel, 0) : ppu->cgram[pixel];
    return true;
}

// ---------------------------------------------------------------------------
// Pixel resolution

static int mode_row(const Ppu *ppu) {
    int mode = ppu->regs.bgmode & 7;
    if (mode == 1 && (ppu->regs.bgmode & 8)) return kRowMode1Bg3Priority;
    if (mode == 7 && (ppu->regs.setini & 0x40)) return kRowMode7Extended;
    return mode;
}

// The object line's pixel at x when it has the priority; its layer, or -1.
static int object_colour(const Ppu *ppu, int x, int priority, uint16_t *colour) {
    if (x < kPpuLineFirstX || x >= kPpuLineEndX) return -1;
    uint16_t word = *ppu_line_at(ppu->obj_line, x);
    if ((word >> 12) != priority * 4 + 2) return -1;
    int index = word & 0xFF;
    *colour = ppu->cgram[index];
    if (ppu->extra_objects) {
        uint16_t extra = ppu->extra_color_line[x + kPpuLineGuard];
        if (extra & 0x8000) *colour = extra;
    }
    return index < 192 ? kPpuLegacyLayerObjNoMath : kPpuLegacyLayerObj;
}

int ppu_resolve_pixel(const Ppu *ppu, int x, int line, int screen, int *red, int *green,
                      int *blue) {
    int row = mode_row(ppu);
    int mode = ppu->regs.bgmode & 7;
    uint8_t enabled = (uint8_t)((screen ? ppu->regs.ts : ppu->regs.tm) & g_snes_ppu_dbg_layer_mask);
    uint8_t windowed = screen ? ppu->regs.tsw : ppu->regs.tmw;
    uint16_t colour = ppu->cgram[0];
    int result = kPpuLegacyLayerBackdrop;
    for (int i = 0; i < layer_count_per_mode[row]; i++) {
        int layer = layers_per_mode[row][i], priority = priorities_per_mode[row][i];
        if (!((enabled >> layer) & 1)) continue;
        if (((windowed >> layer) & 1) && ppu_window_contains(ppu, layer, x)) continue;
        if (layer == kPpuLegacyLayerObj) {
            uint16_t c;
            int object_layer = object_colour(ppu, x, priority, &c);
            if (object_layer < 0) continue;
            colour = c;
            result = object_layer;
            break;
        }
        int bpp = bit_depths_per_mode[row][layer];
        uint16_t c;
        bool opaque = mode == 7 ? mode7_colour(ppu, layer, priority, x, &c)
                                : bpp != kNoLayer && tiled_layer_colour(ppu, mode, layer, priority,
                                                                        bpp, x, line, screen, &c);
        if (!opaque) continue;
        colour = c;
        result = layer;
        break;
    }
    Colour5 c5 = colour_of(colour);
    *red = c5.red;
    *green = c5.green;
    *blue = c5.blue;
    return result;
}

// ---------------------------------------------------------------------------
// Colour stage

// CGWSEL's region codes: 0 never, 1 outside the window, 2 inside, 3 always.
static bool in_region(int code, bool inside) {
    switch (code & 3) {
    case 0: return false;
    case 1: return !inside;
    case 2: return inside;
    default: return true;
    }
}

static int math_component(int main, int operand, bool subtract, bool half) {
    int value = subtract ? main - operand : main + operand;
    if (half) value >>= 1;
    return value < 0 ? 0 : (value > 31 ? 31 : value);
}

static uint32_t expand(int c, int brightness) {
    return (uint32_t)(((c * 8 + c / 4) * brightness) / 15);
}

static uint32_t line_pixel(const Ppu *ppu, int x, int line) {
    const PpuRegisterFile *r = &ppu->regs;
    Colour5 main;
    int layer = ppu_resolve_pixel(ppu, x, line, 0, &main.red, &main.green, &main.blue);
    bool inside = ppu_window_contains(ppu, kPpuLayerColourWindow, x);
    if (in_region(r->cgwsel >> 6, inside)) main = {0, 0, 0};
    bool math = layer <= kPpuLegacyLayerBackdrop && ((r->cgadsub >> layer) & 1) &&
                !in_region(r->cgwsel >> 4, inside);
    if (math) {
        Colour5 operand = colour_of(r->fixed_color);
        bool half = (r->cgadsub & 0x40) != 0;
        if (r->cgwsel & 2) {
            Colour5 sub;
            if (ppu_resolve_pixel(ppu, x, line, 1, &sub.red, &sub.green, &sub.blue) !=
                kPpuLegacyLayerBackdrop)
                operand = sub;
            else
                half = false; // the fixed colour stands in for the sub backdrop, unhalved
        }
        bool subtract = (r->cgadsub & 0x80) != 0;
        main.red = math_component(main.red, operand.red, subtract, half);
        main.green = math_component(main.green, operand.green, subtract, half);
        main.blue = math_component(main.blue, operand.blue, subtract, half);
    }
    int brightness = r->inidisp & 15;
    return expand(main.red, brightness) << 16 | expand(main.green, brightness) << 8 |
           expand(main.blue, brightness);
}

void ppu_draw_whole_line_legacy(Ppu *ppu, int line) {
    if ((ppu->regs.bgmode & 7) == 7) store_mode7_line_start(ppu, line);
    if (!ppu->render_target) return;
    uint32_t *row =
        (uint32_t *)((uint8_t *)ppu->render_target + (size_t)(line - 1) * ppu->render_pitch);
    uint32_t *at_x0 = row + ppu_extra(ppu);
    int first = -ppu_extra_left(ppu), end = 256 + ppu_extra_right(ppu);
    bool blank = (ppu->regs.inidisp & 0x80) != 0;
    for (int x = first; x < end; x++) at_x0[x] = blank ? 0 : line_pixel(ppu, x, line);
}
