// Sprite evaluation and drawing, sprite history, extra objects and the
// object-window merge. See ppu_sprites.h.
#include "console/ppu_sprites.h"

#include "console/ppu.h"
#include "console/ppu_line.h"
#include "console/ppu_window.h"

#include <stdlib.h>
#include <string.h>

// Small and large sprite size by OBSEL bits 5-7.
static const uint8_t kSpriteSizes[8][2] = {{8, 16},  {8, 32},  {8, 64},  {16, 32},
                                           {16, 64}, {32, 64}, {16, 32}, {16, 32}};

// A line takes at most 32 sprites and draws at most 34 eight-pixel tiles unless sprite limits are
// off; a sprite that moved a little keeps its history for four examinations.
enum {
    kSpriteLimit = 32,
    kTileLimit = 34,
    kCountdownFrames = 4,
};

// One sprite as the evaluation sees it.
struct SpriteView {
    int index;
    int x; // screen x after the 9-bit rule and HUD moves
    int y;
    int size;
    uint16_t attr; // tile, palette, priority, flips
    bool edge_clip;
};

static bool mask_bit(const uint8_t *mask, int index) {
    return (mask[index >> 3] >> (index & 7)) & 1;
}

// High OAM packs two bits per sprite, four sprites a byte: bit 0 is x bit 8 and bit 1 the size
// bit, so sprite 5 reads bits 2 and 3 of byte 1.
static int sprite_large(const Ppu *ppu, int index) {
    return (ppu->high_oam[index >> 2] >> ((index & 3) * 2 + 1)) & 1;
}

static int sprite_x9(const Ppu *ppu, int index) {
    int high = (ppu->high_oam[index >> 2] >> ((index & 3) * 2)) & 1;
    // OAM word 2i holds x in its low byte and y in its high byte; word 2i + 1 holds the
    // attributes.
    return (ppu->oam[2 * index] & 0xFF) | high << 8;
}

static int sprite_y(const Ppu *ppu, int index) {
    return ppu->oam[2 * index] >> 8;
}

// The 9-bit position taken as x - 512 past the right edge, or past column 255
// for a sprite the right hints do not keep on the right side.
static int sprite_screen_x(const Ppu *ppu, int index, int x9) {
    // With extra_right 64, x9 = 400 lies past 319 and becomes -112; a position from 256 to 319
    // stays right unless right hints exist and its bit is clear, so 300 can become -212.
    if (x9 > 255 + ppu_extra_right(ppu)) return x9 - 512;
    if (x9 > 255 && ppu->oam_right_hints_valid && !mask_bit(ppu->oam_right_hints, index))
        return x9 - 512;
    return x9;
}

static bool history_valid(const Ppu *ppu, int index) {
    return mask_bit(ppu->sprite_history_valid, index);
}

static void examine_sprite_history(Ppu *ppu) {
    for (int i = 0; i < kPpuSpriteCount; i++) {
        // The signature joins attributes, y and size bit, so a sprite counts as unchanged only
        // when all three match the last examination.
        uint32_t signature = (uint32_t)ppu->oam[2 * i + 1] << 16 | (uint32_t)sprite_y(ppu, i) << 8 |
                             (uint32_t)sprite_large(ppu, i);
        int x = sprite_screen_x(ppu, i, sprite_x9(ppu, i));
        if (history_valid(ppu, i) && ppu->sprite_signature[i] == signature) {
            // A move of 1 to 31 pixels restarts the countdown; no move or a larger jump lets it
            // run down by one.
            int moved = abs(x - ppu->sprite_last_x[i]);
            if (moved >= 1 && moved <= 31)
                ppu->sprite_countdown[i] = kCountdownFrames;
            else if (ppu->sprite_countdown[i] > 0)
                ppu->sprite_countdown[i]--;
        } else {
            ppu->sprite_countdown[i] = 0;
            ppu->sprite_history_valid[i >> 3] |= (uint8_t)(1u << (i & 7));
        }
        ppu->sprite_signature[i] = signature;
        ppu->sprite_last_x[i] = (int16_t)x;
    }
}

void ppu_sprites_track_history(Ppu *ppu, int line) {
    int last = ppu->history_line;
    if (last < 0 || line < last || (line == 0 && last != 0)) examine_sprite_history(ppu);
    ppu->history_line = (int16_t)line;
}

// ---------------------------------------------------------------------------
// Evaluation

static bool in_oam_shift_range(const Ppu *ppu, int index) {
    int f1 = ppu->oam_shift1_first, c1 = ppu->oam_shift1_count;
    int f2 = ppu->oam_shift2_first, c2 = ppu->oam_shift2_count;
    return (index >= f1 && index < f1 + c1) || (index >= f2 && index < f2 + c2);
}

static bool is_hud_sprite(const Ppu *ppu, int y) {
    int h = ppu->hud_sprite_threshold;
    // A threshold of 0 turns HUD sprites off; y of 224 or more also counts, because the mod-256
    // row test puts such a sprite on the top lines.
    return h != 0 && (y < h || y >= 224);
}

// Moves a HUD sprite of a shift range into the side areas; returns the left
// edge its visibility is judged against.
static int place_hud_sprite(const Ppu *ppu, SpriteView *s) {
    int visible_left = -ppu_extra_left(ppu);
    // Only HUD sprites of a shift range at x 0 or more move: left of hud_split_left_end they go
    // left, from hud_split_right_start to 255 right. With the HUD always visible both shifts are
    // e, so with e = 64 x 10 on the left moves to -54.
    if (!is_hud_sprite(ppu, s->y) || !in_oam_shift_range(ppu, s->index) || s->x < 0)
        return visible_left;
    bool always = ppu_hud_always_visible(ppu);
    int shift_left = always ? ppu_extra(ppu) : ppu_extra_left(ppu);
    int shift_right = always ? ppu_extra(ppu) : ppu_extra_right(ppu);
    if (s->x < ppu->hud_split_left_end)
        s->x -= shift_left;
    else if (s->x >= ppu->hud_split_right_start && s->x <= 255)
        s->x += shift_right;
    return always ? -ppu_extra(ppu) : visible_left;
}

static bool history_keeps(const Ppu *ppu, int index) {
    return ppu->oam_history_on && ppu->sprite_countdown[index] != 0;
}

// With left hints, a sprite lying wholly in the left side area is taken only
// when its hint bit is set or the history keeps it.
static bool left_hints_allow(const Ppu *ppu, const SpriteView *s) {
    // Only a sprite whose right edge falls in (-extra_left, 0] needs a hint: with extra_left 64, a
    // 16-pixel sprite at -40 ends at -24 and is judged.
    if (!ppu->oam_left_hints_valid || s->x >= 0) return true;
    int right_edge = s->x + s->size;
    if (right_edge <= -ppu_extra_left(ppu) || right_edge > 0) return true;
    return mask_bit(ppu->oam_left_hints, s->index) || history_keeps(ppu, s->index);
}

static bool edge_clip_switch_on(void) {
    static int on = -1;
    // The environment is read once and cached; the switch is off only when the variable starts
    // with '0', so an unset variable leaves it on.
    if (on < 0) {
        const char *text = getenv("QUARNEL_WS_OBJ_EDGE_CLIP");
        on = (text && text[0] == '0') ? 0 : 1;
    }
    return on != 0;
}

static bool sprite_edge_clipped(const Ppu *ppu, int index) {
    return ppu->oam_left_hints_valid && !mask_bit(ppu->oam_left_hints, index) &&
           ppu->sprite_countdown[index] == 0 && edge_clip_switch_on();
}

int ppu_first_sprite(const Ppu *ppu) {
    // With OAMADDH bit 7 set, evaluation starts at sprite (OAMADDL >> 1) & 127, so OAMADDL 0x2A
    // starts at 21; otherwise it starts at sprite 0.
    return (ppu->regs.oamaddh & 0x80) ? (ppu->regs.oamaddl >> 1) & 127 : 0;
}

// Every sprite's Y and size bit, kept between lines: a line checks the OAM
// they were read from against the PPU's (whoever changed it) and reads them
// again only after a change. With them the line's range test runs over two
// byte arrays, which the compiler does many sprites at a time.
struct SpriteRows {
    bool valid;
    uint16_t oam[sizeof(Ppu::oam) / sizeof(uint16_t)];
    uint8_t high_oam[sizeof(Ppu::high_oam)];
    uint8_t y[kPpuSpriteCount];
    uint8_t large[kPpuSpriteCount];
};
static SpriteRows s_rows;

static const SpriteRows &sprite_rows(const Ppu *ppu) {
    SpriteRows &r = s_rows;
    if (r.valid && memcmp(r.oam, ppu->oam, sizeof(r.oam)) == 0 &&
        memcmp(r.high_oam, ppu->high_oam, sizeof(r.high_oam)) == 0) {
        return r;
    }
    memcpy(r.oam, ppu->oam, sizeof(r.oam));
    memcpy(r.high_oam, ppu->high_oam, sizeof(r.high_oam));
    for (int i = 0; i < kPpuSpriteCount; i++) {
        r.y[i] = (uint8_t)sprite_y(ppu, i);
        r.large[i] = (uint8_t)sprite_large(ppu, i);
    }
    r.valid = true;
    return r;
}

// in_range[i] = 1 when sprite i covers the line (its row (line - 1 - Y) mod
// 256 under its height), else 0.
static void sprites_in_range(const Ppu *ppu, int line, const int heights[2],
                             uint8_t in_range[kPpuSpriteCount]) {
    const SpriteRows &r = sprite_rows(ppu);
    uint8_t row0 = (uint8_t)(line - 1);
    uint8_t small_height = (uint8_t)heights[0], large_height = (uint8_t)heights[1];
    for (int i = 0; i < kPpuSpriteCount; i++) {
        uint8_t row = (uint8_t)(row0 - r.y[i]);
        uint8_t height = r.large[i] ? large_height : small_height;
        in_range[i] = row < height;
    }
}

// Fills `taken` in evaluation order; returns how many were taken.
static int evaluate_sprites(Ppu *ppu, int line, SpriteView *taken, int *visible_left_out) {
    bool no_limits = (ppu->render_flags & kPpuRenderNoSpriteLimits) != 0;
    bool interlace = (ppu->regs.setini & 2) != 0;
    int first = ppu_first_sprite(ppu);
    const uint8_t *sizes = kSpriteSizes[ppu->regs.obsel >> 5];
    int heights[2] = {interlace ? sizes[0] / 2 : sizes[0], interlace ? sizes[1] / 2 : sizes[1]};
    alignas(8) uint8_t in_range[kPpuSpriteCount];
    sprites_in_range(ppu, line, heights, in_range);
    int n = 0;
    for (int k = 0; k < kPpuSpriteCount; k++) {
        int index = (first + k) & 127;
        // Eight entries are tested as one 64-bit word only from an index on a multiple of 8, which
        // keeps the bytes within in_range, and with 8 or more sprites left, so the block holds no
        // sprite already examined.
        if ((index & 7) == 0 && k + 8 <= kPpuSpriteCount) {
            // Eight sprites in a row, none on the line: all skipped at once.
            uint64_t eight;
            memcpy(&eight, in_range + index, sizeof(eight));
            if (eight == 0) {
                k += 7;
                continue;
            }
        }
        if (!in_range[index]) continue;
        SpriteView s;
        s.index = index;
        s.y = sprite_y(ppu, index);
        int large = sprite_large(ppu, s.index);
        s.size = sizes[large];
        s.x = sprite_screen_x(ppu, s.index, sprite_x9(ppu, s.index));
        int visible_left = place_hud_sprite(ppu, &s);
        // A sprite wholly left of its visible edge or refused by the left hints is dropped without
        // counting toward the limit.
        if (s.x + s.size <= visible_left || !left_hints_allow(ppu, &s)) continue;
        if (n == kSpriteLimit && !no_limits) {
            ppu->range_over = true;
            break;
        }
        s.attr = ppu->oam[2 * s.index + 1];
        s.edge_clip = sprite_edge_clipped(ppu, s.index);
        visible_left_out[n] = visible_left;
        taken[n++] = s;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Drawing

struct ObjCapture {
    bool on;
    bool exclusive;
    int x0, x1;
    int oam_first, oam_count;
};

// Capture uses overlay slot 4, and only when that slot has pixels and a pitch, the rectangle has
// width and row line - 1 lies from y0 up to y1.
static ObjCapture object_capture(const Ppu *ppu, int line) {
    ObjCapture c = {};
    const PpuOverlayCapture *rect = &ppu->overlay_captures[4];
    if (!ppu->overlay_pixels[4] || !ppu->overlay_pitch[4]) return c;
    if (rect->x0 >= rect->x1 || line - 1 < rect->y0 || line - 1 >= rect->y1) return c;
    c.on = true;
    c.exclusive = rect->exclusive & 1;
    c.x0 = rect->x0;
    c.x1 = rect->x1;
    c.oam_first = rect->oam_first;
    c.oam_count = rect->oam_count;
    return c;
}

static uint64_t sprite_tile_pixels(const Ppu *ppu, const SpriteView *s, int row, int column) {
    uint16_t attr = s->attr;
    // Tiles below 256 use the name base at OBSEL bits 0-2 times 8K words; tiles from 256 add
    // (OBSEL bits 3-4 + 1) times 4K words.
    int tile = attr & 0x1FF;
    int name_base = (ppu->regs.obsel & 7) << 13;
    if (tile & 0x100) name_base += (((ppu->regs.obsel >> 3) & 3) + 1) << 12;
    // Tiles form rows of 16: every 8 pixel rows move down one tile row and the column wraps within
    // its row, so tile 0x1E at row 9, column 3 is 0x10 + 16 + 1 = 33.
    int number = (tile & 0xF0) + (row >> 3) * 16 + ((tile + column) & 0xF);
    int word = number * 16 + name_base + (row & 7);
    uint64_t pixels = ppu_planes_of_word(ppu->vram[word & 0x7FFF]) |
                      ppu_planes_of_word(ppu->vram[(word + 8) & 0x7FFF]) << 2;
    return (attr & 0x4000) ? ppu_flip_pixels(pixels) : pixels;
}

struct SpriteLineTarget {
    uint16_t *obj_line;
    uint64_t *depth_line; // null without extra objects
    uint16_t *capture_line;
    ObjCapture capture;
    int first;
};

static void put_sprite_pixels(const SpriteLineTarget *t, const SpriteView *s, int x,
                              uint64_t pixels, uint16_t word_base) {
    bool captured = t->capture.on && s->index >= t->capture.oam_first &&
                    s->index < t->capture.oam_first + t->capture.oam_count;
    bool inside = x >= kPpuLineFirstX && x + 8 <= kPpuLineEndX;
    // The group of eight is written at once only when nothing per pixel applies: no capture, no
    // edge clip, no depth line and the whole group inside the buffer.
    if (!captured && !s->edge_clip && !t->depth_line && inside) {
        if (pixels) ppu_put_group(ppu_line_at(t->obj_line, x), pixels, word_base, 0x10000);
        return;
    }
    // The key ranks the sprite by its distance from the first sprite, in the upper 32 bits, so
    // extra objects can be sorted against it.
    uint64_t key = (uint64_t)((s->index - t->first) & 127) << 32;
    for (int i = 0; i < 8; i++, pixels >>= 8) {
        int p = (int)(pixels & 0xFF);
        int px = x + i;
        if (!p || px < kPpuLineFirstX || px >= kPpuLineEndX || (s->edge_clip && px < 0)) continue;
        uint16_t word = (uint16_t)(word_base + p);
        if (captured && px >= t->capture.x0 && px < t->capture.x1) {
            *ppu_line_at(t->capture_line, px) = word;
            if (t->capture.exclusive) continue;
        }
        *ppu_line_at(t->obj_line, px) = word;
        if (t->depth_line) t->depth_line[px + kPpuLineGuard] = key;
    }
}

bool ppu_sprites_draw_line(Ppu *ppu, int line) {
    SpriteView taken[kPpuSpriteCount];
    int visible_left[kPpuSpriteCount];
    int n = evaluate_sprites(ppu, line, taken, visible_left);

    bool no_limits = (ppu->render_flags & kPpuRenderNoSpriteLimits) != 0;
    bool interlace = (ppu->regs.setini & 2) != 0;
    SpriteLineTarget target = {ppu->obj_line, ppu->extra_objects ? ppu->extra_depth_line : nullptr,
                               ppu->overlay_obj_line, object_capture(ppu, line),
                               ppu_first_sprite(ppu)};
    if (target.capture.on)
        ppu_fill_line(ppu->overlay_obj_line, -ppu_extra(ppu), 256 + ppu_extra(ppu),
                      kPpuBackdropWord);

    int right_limit = 255 + ppu_extra_right(ppu);
    int tiles = 0;
    // Drawn last to first, so sprites earlier in evaluation order overwrite later ones on the
    // object line.
    for (int j = n - 1; j >= 0; j--) {
        const SpriteView *s = &taken[j];
        int row = (line - 1 - s->y) & 255;
        // In interlace the halved row is doubled and the field picks the row: field bit 0 clear
        // gives row * 2 + 1.
        if (interlace) row = row * 2 + (1 - (ppu->interlace_field & 1));
        if (s->attr & 0x8000) row = s->size - row - 1;
        int palette = (s->attr >> 9) & 7;
        // Priority bits 12-13 set the depth and palettes 0-3 carry the no-math bit; the low byte
        // is 128 + palette * 16 plus the pixel, so palette 5 starts at 208.
        int depth = kPpuObjDepthBase + ((s->attr >> 12) & 3) * kPpuObjDepthStep +
                    (palette < 4 ? kPpuObjNoMathBit : 0);
        uint16_t word_base = (uint16_t)(depth << 8 | (128 + palette * 16));
        int columns = s->size / 8;
        for (int c = 0; c < columns; c++) {
            int x = s->x + c * 8;
            // A tile wholly left of the visible edge or starting past the right side area is
            // skipped and not counted.
            if (x <= visible_left[j] - 8 || x > right_limit) continue;
            // The 35th tile sets time_over and stops drawing, so the lost tiles belong to the
            // sprites earliest in evaluation order.
            if (tiles == kTileLimit && !no_limits) {
                ppu->time_over = true;
                return true;
            }
            tiles++;
            int column = (s->attr & 0x4000) ? columns - 1 - c : c;
            put_sprite_pixels(&target, s, x, sprite_tile_pixels(ppu, s, row, column), word_base);
        }
    }
    return tiles > 0;
}

// ---------------------------------------------------------------------------
// Extra objects

void PpuSetExtraObjects(Ppu *ppu, const PpuExtraObject *objects, uint32_t count) {
    // The PPU keeps the pointer, so the array must stay valid while set; a null pointer clears the
    // count.
    ppu->extra_objects = objects;
    ppu->extra_object_count = objects ? count : 0;
}

static bool extra_object_usable(const PpuExtraObject *o, int line_index) {
    // An object is skipped without pixels, with sort key 0, priority above 3, a negative OAM slot
    // or a stride below its width, and on lines outside its height.
    if (!o->pixels || o->sort_key == 0 || o->priority > 3 || o->oam_slot < 0) return false;
    if (o->stride < o->width) return false;
    return line_index >= o->top_line && line_index < o->top_line + (int)o->height;
}

bool PpuComposeExtraObjects(const PpuExtraObject *objects, uint32_t count, int line_index, int left,
                            int width, int first_sprite, uint16_t *colour_line,
                            uint16_t *object_line, uint64_t *depth_line) {
    bool wrote = false;
    // Columns are clipped to the line buffer's guarded range and to the span from left over width.
    int from = left < kPpuLineFirstX ? kPpuLineFirstX : left;
    int to = left + width;
    if (to > kPpuLineEndX) to = kPpuLineEndX;
    for (uint32_t k = 0; objects && k < count; k++) {
        const PpuExtraObject *o = &objects[k];
        if (!extra_object_usable(o, line_index)) continue;
        const uint16_t *row = o->pixels + (size_t)(line_index - o->top_line) * o->stride;
        // Objects rank by OAM slot distance from the first sprite, then by sort key; a sprite at
        // the same slot has the same upper bits and low bits 0, so it stays in front.
        uint64_t key = (uint64_t)((o->oam_slot - first_sprite) & 127) << 32 | o->sort_key;
        int depth = kPpuObjDepthBase + o->priority * kPpuObjDepthStep;
        uint16_t word = o->color_math ? (uint16_t)(depth << 8 | 0xC0)
                                      : (uint16_t)((depth + kPpuObjNoMathBit) << 8 | 0x80);
        for (int i = 0; i < o->width; i++) {
            int x = o->x + i;
            // Bit 15 marks an opaque pixel; at the depth test a smaller key is in front, and an
            // equal or greater one leaves the column as it is.
            if (x < from || x >= to || !(row[i] & 0x8000)) continue;
            int e = x + kPpuLineGuard;
            if (key >= depth_line[e]) continue;
            object_line[e] = word;
            colour_line[e] = row[i];
            depth_line[e] = key;
            wrote = true;
        }
    }
    return wrote;
}

// ---------------------------------------------------------------------------
// Object window merge

void PpuDrawSprites(Ppu *ppu, int line, int screen, int copy) {
    if (!ppu->line_has_sprites || !ppu_layer_enabled(ppu, kPpuLayerObj, screen)) return;
    int e = ppu_extra(ppu);
    PpuWindowSegments segments;
    PpuWindows_ForLayer(&segments, ppu, kPpuLayerObj, line, screen);
    // A single window segment is widened to the whole row on HUD sprite lines when the HUD is
    // always visible.
    if (segments.count == 1 && e > 0 && ppu_hud_always_visible(ppu) &&
        ppu_hud_sprite_line(ppu, line)) {
        segments.bounds[0] = (int16_t)-e;
        segments.bounds[1] = (int16_t)(256 + e);
    }
    uint16_t *dst = screen ? ppu->sub_line : ppu->main_line;
    for (int s = 0; s < segments.count; s++) {
        if ((segments.mask >> s) & 1) continue;
        int x0 = segments.bounds[s], n = segments.bounds[s + 1] - x0;
        const uint16_t *src = ppu_line_at(ppu->obj_line, x0);
        uint16_t *d = ppu_line_at(dst, x0);
        // copy overwrites the screen line with the object line; otherwise the greater word, the
        // one in front, wins at each column.
        if (copy) {
            memcpy(d, src, (size_t)n * sizeof(*d));
            continue;
        }
        for (int i = 0; i < n; i++)
            if (src[i] > d[i]) d[i] = src[i];
    }
}
