// Colour emoji for the launcher's netplay texts: see redava_emoji.h.
#include "launcher/redava_emoji.h"

#include "launcher/launcher_image_decode.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// Debian's colour emoji font (fonts-noto-color-emoji): the system renderer's
// one font.
const char kSystemEmojiFontPath[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// ---------------------------------------------------------------------------
// Code points.

struct Range {
    // Both bounds are inclusive, so a single code point is written as {x, x}.
    uint32_t lo, hi;
};

// Code points shown as emoji on their own.
const Range kDefaultEmoji[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
    {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Symbols shown as text unless U+FE0F follows them.
const Range kTextStyleSymbols[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},
    {0x2122, 0x2122},   {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},
    {0x2328, 0x2328},   {0x23CF, 0x23CF},   {0x23ED, 0x23EF},   {0x23F1, 0x23F2},
    {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},   {0x25B6, 0x25B6},
    {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},
    {0x2622, 0x2623},   {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},
    {0x2638, 0x263A},   {0x2640, 0x2640},   {0x2642, 0x2642},   {0x265F, 0x2660},
    {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},   {0x267B, 0x267B},
    {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1},
    {0x26C8, 0x26CD},   {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},
    {0x26E9, 0x26E9},   {0x26EB, 0x26F1},   {0x26F4, 0x26F4},   {0x26F7, 0x26F9},
    {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},   {0x270F, 0x270F},
    {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x2763, 0x2764},   {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},
    {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},
    {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202}, {0x1F237, 0x1F237},
};

// kReplacement is also what decode returns for a bad byte. It lies in neither range table and is
// not a keycap base, so a bad byte never starts an emoji element.
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kJoiner = 0x200D;
constexpr uint32_t kEmojiSelector = 0xFE0F;
constexpr uint32_t kKeycapMark = 0x20E3;
constexpr uint32_t kCancelTag = 0xE007F;

template <size_t N>
bool in_ranges(const Range (&ranges)[N], uint32_t cp) {
    for (const Range &r : ranges)
        if (cp >= r.lo && cp <= r.hi) return true;
    return false;
}

// The five skin tone modifiers. They fall inside kDefaultEmoji's U+1F300..U+1F64F range, so
// element_at meets them as default emoji too.
bool is_skin_tone(uint32_t cp) {
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}
// The 26 regional indicators, standing for the letters A to Z.
bool is_regional_indicator(uint32_t cp) {
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}
// Tag characters other than kCancelTag, which ends a tag sequence.
bool is_tag(uint32_t cp) {
    return cp >= 0xE0020 && cp <= 0xE007E;
}
// Bytes that become a keycap emoji only when U+20E3 follows, optionally after U+FE0F.
bool is_keycap_base(uint32_t cp) {
    return cp == '#' || cp == '*' || (cp >= '0' && cp <= '9');
}

// One code point at `p` of `left` bytes (at least 1): its value and byte
// length. A malformed or cut sequence is U+FFFD of 1 byte; the value is not
// checked further.
uint32_t decode(const unsigned char *p, size_t left, size_t *len) {
    unsigned char b = p[0];
    *len = 1;
    // ASCII is one byte and its own value.
    if (b < 0x80) return b;
    size_t more;
    uint32_t cp;
    // The lead byte gives the number of continuation bytes and the value's top bits. For example,
    // F0 9F 98 80 gives more = 3 and cp = 0, then 0x1F, 0x7D8 and finally 0x1F600 as the three
    // continuation bytes are shifted in.
    if ((b & 0xE0) == 0xC0) {
        more = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        cp = b & 0x07;
    } else {
        // A stray continuation byte or a lead byte of F8 or above is one replacement byte, so
        // callers still advance by 1.
        return kReplacement;
    }
    // A sequence cut by the end of the text is one replacement byte, and *len stays 1.
    if (left < 1 + more) return kReplacement;
    for (size_t i = 1; i <= more; ++i) {
        // *len is still 1 here, so the byte after the lead is examined again as a possible new
        // lead.
        if ((p[i] & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    *len = 1 + more;
    return cp;
}

// The code point at `pos` when there is one (0 and a length of 0 at the end).
uint32_t peek(const unsigned char *text, size_t length, size_t pos, size_t *len) {
    // Callers test *len, not the value: a NUL byte inside the text decodes to 0 with a length of
    // 1.
    if (pos >= length) {
        *len = 0;
        return 0;
    }
    return decode(text + pos, length - pos, len);
}

// Byte length of the emoji element starting at `pos`, 0 when none does.
size_t element_at(const unsigned char *text, size_t length, size_t pos) {
    size_t len;
    uint32_t cp = peek(text, length, pos, &len);
    if (!len) return 0;
    size_t end = pos + len;
    size_t next_len;
    uint32_t next = peek(text, length, end, &next_len);

    // Pairing is greedy from pos. Three indicators A B C give the element AB, then C alone on the
    // next call; a lone indicator is still an element.
    if (is_regional_indicator(cp)) {
        if (next_len && is_regional_indicator(next)) end += next_len;
        return end - pos;
    }
    // A digit, '#' or '*' alone is plain text. For "#", U+FE0F, U+20E3 the element is 1 + 3 + 3 =
    // 7 bytes; "1" followed by U+FE0F without the mark returns 0.
    if (is_keycap_base(cp)) {
        if (next_len && next == kEmojiSelector) {
            end += next_len;
            next = peek(text, length, end, &next_len);
        }
        if (!next_len || next != kKeycapMark) return 0;
        return end + next_len - pos;
    }
    if (in_ranges(kDefaultEmoji, cp)) {
        if (next_len && next == kEmojiSelector) {
            end += next_len;
            next = peek(text, length, end, &next_len);
        }
        // A skin tone modifier met as the base takes no modifier or tag after it, so it ends after
        // its optional selector.
        if (is_skin_tone(cp)) return end - pos;
        if (next_len && is_skin_tone(next)) {
            end += next_len;
            next = peek(text, length, end, &next_len);
        }
        // A tag sequence counts only when it ends with the cancel tag.
        if (next_len && is_tag(next)) {
            // run starts after the first tag. Reaching the end of the text or a non-tag before
            // kCancelTag leaves every tag out, and the element ends at end.
            size_t run = end + next_len;
            for (;;) {
                uint32_t t = peek(text, length, run, &next_len);
                if (!next_len) break;
                if (t == kCancelTag) return run + next_len - pos;
                if (!is_tag(t)) break;
                run += next_len;
            }
        }
        return end - pos;
    }
    // These symbols are text unless U+FE0F follows. Without it they are not an element, and the
    // scanner steps over them.
    if (in_ranges(kTextStyleSymbols, cp)) {
        if (!next_len || next != kEmojiSelector) return 0;
        end += next_len;
        next = peek(text, length, end, &next_len);
        // A skin tone is taken only after the selector, not in its place.
        if (next_len && is_skin_tone(next)) end += next_len;
        return end - pos;
    }
    // Any other code point starts no element.
    return 0;
}

// ---------------------------------------------------------------------------
// Images.

void zero_image(RedavaEmojiImage *image) {
    // This leaves the zero state that every failed render hands back and that redava_emoji_free
    // leaves after freeing.
    image->width = 0;
    image->height = 0;
    image->pixels = nullptr;
}

// Pixels for a width x height image, or null when the size is not positive,
// too large to count in bytes, or cannot be allocated.
unsigned char *alloc_pixels(int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    // Together with the checks above, this keeps width x height x 4 within size_t, so the product
    // passed to malloc cannot wrap.
    if ((size_t)width > SIZE_MAX / 4 / (size_t)height) return nullptr;
    return (unsigned char *)malloc((size_t)width * (size_t)height * 4);
}

// ---------------------------------------------------------------------------
// System renderer: the colour emoji font through FreeType and HarfBuzz.

constexpr int kSystemMaxSide = 1024;
// The size of the probe render. Only its success is kept, and the image is freed at once.
constexpr int kProbePixels = 16;
const char kProbeText[] = "\xF0\x9F\x98\x80"; // U+1F600

struct SystemFont {
    // tried is set before the first step that can fail, so a failed open is never retried and
    // ready stays false.
    bool tried = false;
    bool ready = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t *font = nullptr;
    int ascender = 0;    // pixels above the baseline at the strike's size
    int line_height = 0; // ascender plus descender, in pixels
};

// The one font shared by system_font_ready, ShapedText and the glyph loading in ShapedText::draw.
SystemFont g_font;

// g_probed latches the single probe. g_backend holds the probe render's 1 or 0, which the backend
// queries and redava_emoji_render read.
int g_probed = 0;
int g_backend = 0;

// Opens the font and selects its largest colour bitmap strike, once per
// process; a failure holds for the rest of it.
bool system_font_ready() {
    if (g_font.tried) return g_font.ready;
    g_font.tried = true;
    if (FT_Init_FreeType(&g_font.library) != 0) return false;
    if (FT_New_Face(g_font.library, kSystemEmojiFontPath, 0, &g_font.face) != 0) return false;
    FT_Face face = g_font.face;
    // Only fixed-size strikes are used. Each glyph is drawn at the strike's own size and resolve
    // scales it down, so the tallest strike gives the most source detail.
    if (!FT_HAS_COLOR(face) || face->num_fixed_sizes < 1) return false;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (face->available_sizes[i].height > face->available_sizes[best].height) best = i;
    if (FT_Select_Size(face, best) != 0) return false;
    // The metrics are 26.6 fixed point, rounded up to whole pixels: 6976 becomes 109, 6980 becomes
    // 110. The descender is negative, so it is negated before being added.
    g_font.ascender = (int)((face->size->metrics.ascender + 63) >> 6);
    g_font.line_height = g_font.ascender + (int)((-face->size->metrics.descender + 63) >> 6);
    // The line height is the divisor in render_system's width and the canvas height that resolve
    // scales from, so it must be positive.
    if (g_font.line_height < 1) return false;
    // The HarfBuzz font keeps its own reference to the face. Shaping and glyph loading then use
    // the same size chosen above.
    g_font.font = hb_ft_font_create_referenced(face);
    g_font.ready = g_font.font != nullptr;
    return g_font.ready;
}

// A premultiplied BGRA canvas at the strike's size.
struct Canvas {
    int width = 0, height = 0;
    std::vector<unsigned char> bgra;
};

// Draws the glyph bitmap FreeType loaded with its top-left corner at (x, y),
// over what is there (premultiplied). Colour bitmaps come as premultiplied
// BGRA; grey and one-bit bitmaps draw in white.
void draw_glyph(Canvas &canvas, const FT_Bitmap &bitmap, int x, int y) {
    // Rows and columns outside the canvas are skipped one by one, so a glyph may hang over any
    // edge.
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        int cy = y + (int)row;
        if (cy < 0 || cy >= canvas.height) continue;
        // The pitch is signed, so the row offset is computed as ptrdiff_t rather than unsigned.
        const unsigned char *src = bitmap.buffer + (ptrdiff_t)row * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            int cx = x + (int)col;
            if (cx < 0 || cx >= canvas.width) continue;
            unsigned char px[4];
            switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_BGRA: memcpy(px, src + col * 4, 4); break;
            // Grey coverage copied into all four bytes is premultiplied white at that coverage.
            case FT_PIXEL_MODE_GRAY: memset(px, src[col], 4); break;
            case FT_PIXEL_MODE_MONO:
                // One-bit bitmaps pack 8 pixels per byte, most significant bit first.
                memset(px, (src[col / 8] & (0x80 >> (col % 8))) ? 255 : 0, 4);
                break;
            // Any other pixel mode stops this glyph's drawing at its first pixel; the pen still
            // advances in draw.
            default: return;
            }
            unsigned char *dst = &canvas.bgra[((size_t)cy * canvas.width + cx) * 4];
            // Premultiplied source-over with rounding: dst = src + dst x (255 − a) / 255. With dst
            // 200, src 100 and a = 128, the result is 100 + (200 x 127 + 127) / 255 = 200. An
            // opaque source replaces dst.
            unsigned keep = 255 - px[3];
            for (int k = 0; k < 4; ++k)
                dst[k] = (unsigned char)(px[k] + (dst[k] * keep + 127) / 255);
        }
    }
}

// The text shaped with the font: its glyphs and their positions, in 1/64
// pixels at the strike's size.
class ShapedText {
  public:
    // Requires a successful system_font_ready, since shaping uses g_font.font.
    ShapedText(const char *text, size_t length) : buffer_(hb_buffer_create()) {
        hb_buffer_add_utf8(buffer_, text, (int)length, 0, (int)length);
        hb_buffer_guess_segment_properties(buffer_);
        hb_shape(g_font.font, buffer_, nullptr, 0);
        infos_ = hb_buffer_get_glyph_infos(buffer_, &count_);
        // Both calls store the same glyph count. infos_ and positions_ point into buffer_, so they
        // live only as long as this object, and copying is deleted so two objects never destroy
        // one buffer.
        positions_ = hb_buffer_get_glyph_positions(buffer_, &count_);
    }
    ~ShapedText() { hb_buffer_destroy(buffer_); }
    ShapedText(const ShapedText &) = delete;
    ShapedText &operator=(const ShapedText &) = delete;

    // The sum of the glyphs' advances.
    long advance() const {
        long total = 0;
        for (unsigned i = 0; i < count_; ++i) total += positions_[i].x_advance;
        return total;
    }

    // Draws the glyphs on a canvas one line high and `advance()` wide. False
    // when no visible pixel was drawn.
    bool draw(Canvas &canvas) const {
        // Width is rounded up to whole pixels, and the height is the strike's full line.
        canvas.width = (int)((advance() + 63) >> 6);
        canvas.height = g_font.line_height;
        // Zero bytes are fully transparent in premultiplied BGRA.
        canvas.bgra.assign((size_t)canvas.width * canvas.height * 4, 0);
        long pen = 0;
        for (unsigned i = 0; i < count_; ++i) {
            // After shaping, each info's codepoint field holds a glyph index. A glyph that fails
            // to load is skipped, but its advance still moves the pen.
            if (FT_Load_Glyph(g_font.face, infos_[i].codepoint, FT_LOAD_COLOR) == 0) {
                FT_GlyphSlot slot = g_font.face->glyph;
                // The horizontal offset and pen are floored to pixels, then the bitmap's own left
                // bearing is added.
                int x = (int)((pen + positions_[i].x_offset) >> 6) + slot->bitmap_left;
                // The top row is the ascender minus bitmap_top. HarfBuzz y offsets grow upward, so
                // they are subtracted.
                int y = g_font.ascender - slot->bitmap_top - (int)(positions_[i].y_offset >> 6);
                draw_glyph(canvas, slot->bitmap, x, y);
            }
            pen += positions_[i].x_advance;
        }
        // Only the alpha bytes are checked; any nonzero one counts as visible.
        for (size_t i = 3; i < canvas.bgra.size(); i += 4)
            if (canvas.bgra[i]) return true;
        return false;
    }

  private:
    hb_buffer_t *buffer_;
    unsigned count_ = 0;
    const hb_glyph_info_t *infos_ = nullptr;
    const hb_glyph_position_t *positions_ = nullptr;
};

// For each output index along one axis, the source indices it covers and
// their shares of it (area weights that sum to 1 for a fully covered pixel).
struct Tap {
    // One source index with its share of an output pixel.
    int index;
    float weight;
};
// Example with scale 2.5, output 1: it spans 2.5..5.0 and takes source 2 at 0.2, 3 at 0.4 and 4 at
// 0.4, summing to 1.
std::vector<std::vector<Tap>> area_taps(int out_size, int src_size, double scale) {
    std::vector<std::vector<Tap>> taps((size_t)out_size);
    for (int o = 0; o < out_size; ++o) {
        double from = o * scale, to = (o + 1) * scale;
        // Sources at or past src_size are dropped, so an output reaching beyond the canvas (the
        // width is rounded up separately) gets weights summing below 1.
        for (int s = (int)floor(from); s < (int)ceil(to) && s < src_size; ++s) {
            double overlap = fmin(to, s + 1.0) - fmax(from, (double)s);
            if (overlap > 0) taps[(size_t)o].push_back({s, (float)(overlap / scale)});
        }
    }
    return taps;
}

// Scales the premultiplied canvas to width x height by area averaging and
// stores it as straight RGBA: a colour c under an alpha a of 1..254 becomes
// min(255, c x 255 / a), alpha 0 and 255 keep their colours.
void resolve(const Canvas &canvas, int width, int height, unsigned char *out) {
    // One scale, the ratio of the canvas height to the output height, serves both axes, so the
    // strike's line maps to the requested height and the glyph keeps its proportions.
    double scale = (double)canvas.height / height;
    auto rows = area_taps(height, canvas.height, scale);
    auto cols = area_taps(width, canvas.width, scale);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap &ty : rows[(size_t)y]) {
                const unsigned char *line = &canvas.bgra[(size_t)ty.index * canvas.width * 4];
                for (const Tap &tx : cols[(size_t)x]) {
                    float w = ty.weight * tx.weight;
                    const unsigned char *p = line + (size_t)tx.index * 4;
                    for (int k = 0; k < 4; ++k) sum[k] += w * p[k];
                }
            }
            unsigned v[4];
            // Each channel is rounded to nearest and clamped to 255 before unpremultiplying.
            for (int k = 0; k < 4; ++k) v[k] = (unsigned)fminf(255.0f, sum[k] + 0.5f);
            unsigned a = v[3];
            // Example: colour 64 under alpha 128 becomes 64 x 255 / 128 = 127.
            if (a >= 1 && a <= 254)
                for (int k = 0; k < 3; ++k) v[k] = v[k] * 255 / a < 255 ? v[k] * 255 / a : 255;
            unsigned char *dst = out + ((size_t)y * width + x) * 4;
            // The canvas is BGRA, so blue and red swap places for the RGBA output.
            dst[0] = (unsigned char)v[2];
            dst[1] = (unsigned char)v[1];
            dst[2] = (unsigned char)v[0];
            dst[3] = (unsigned char)a;
        }
    }
}

// The first call renders the probe once. That also opens the font, and every later call returns at
// once.
void probe_backend() {
    if (g_probed) return;
    g_probed = 1;
    RedavaEmojiImage image;
    g_backend = redava_emoji_render_system(kProbeText, sizeof kProbeText - 1, kProbePixels, &image);
    redava_emoji_free(&image);
}

// ---------------------------------------------------------------------------
// Flag sheet.

constexpr int kFlagLetters = 26;

// The decoded sheet, owned here until a new sheet replaces it.
unsigned char *g_sheet = nullptr;
int g_sheet_w = 0;
int g_cell_w = 0;
int g_cell_h = 0;
// Filled by redava_emoji_flags_load: 1 for a cell with any nonzero alpha. Row is the first letter,
// column the second.
unsigned char g_present[kFlagLetters][kFlagLetters];

// The letter's index 0..25 (either case), -1 for anything else.
int letter_index(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

// The sheet is 4 bytes per pixel. With 72-pixel cells, row 1, column 2 at (0, 0) is pixel 72 x
// g_sheet_w + 144. There is no bounds check, so callers keep x and y inside the cell.
const unsigned char *sheet_pixel(int row, int col, int x, int y) {
    size_t px = (size_t)(row * g_cell_h + y) * g_sheet_w + (size_t)(col * g_cell_w + x);
    return g_sheet + px * 4;
}

} // namespace

int redava_emoji_scan(const char *text, size_t length, size_t offset, size_t *cluster_start,
                      size_t *cluster_length) {
    // An offset at or past length finds nothing. An offset inside a multibyte sequence walks its
    // continuation bytes one at a time as replacements.
    if (!text || !cluster_start || !cluster_length) return 0;
    const unsigned char *t = (const unsigned char *)text;
    size_t pos = offset;
    while (pos < length) {
        size_t len = element_at(t, length, pos);
        // Not an element: step over one whole code point, or one bad byte, and try again.
        if (!len) {
            size_t step;
            decode(t + pos, length - pos, &step);
            pos += step;
            continue;
        }
        // Joined elements belong to the cluster.
        for (;;) {
            size_t joiner_len;
            uint32_t next = peek(t, length, pos + len, &joiner_len);
            // A joiner not followed by an element is left out, and the cluster ends before it.
            if (!joiner_len || next != kJoiner) break;
            size_t more = element_at(t, length, pos + len + joiner_len);
            if (!more) break;
            len += joiner_len + more;
        }
        *cluster_start = pos;
        *cluster_length = len;
        return 1;
    }
    return 0;
}

const char *redava_emoji_backend_name(void) {
    probe_backend();
    return g_backend ? "freetype" : "none";
}

int redava_emoji_backend_available(void) {
    probe_backend();
    return g_backend;
}

// The image is zeroed before any check, so every 0 return leaves it empty.
int redava_emoji_render(const char *text, size_t length, int pixel_size, RedavaEmojiImage *out) {
    if (!out) return 0;
    zero_image(out);
    if (!text || !length || pixel_size < 1) return 0;
    char first, second;
    // A flag missing from the sheet falls through to the system renderer.
    if (redava_emoji_flags_code(text, length, &first, &second) &&
        redava_emoji_flags_has(first, second))
        return redava_emoji_flags_render(first, second, pixel_size, out);
    probe_backend();
    if (!g_backend) return 0;
    return redava_emoji_render_system(text, length, pixel_size, out);
}

// A null image is ignored. A zeroed image passes a null pointer to free, which does nothing.
void redava_emoji_free(RedavaEmojiImage *image) {
    if (!image) return;
    free(image->pixels);
    zero_image(image);
}

int redava_emoji_render_system(const char *text, size_t length, int pixel_size,
                               RedavaEmojiImage *out) {
    if (!out) return 0;
    zero_image(out);
    // HarfBuzz takes the length as int, hence the INT_MAX limit.
    if (!text || !length || length > INT_MAX || pixel_size < 1) return 0;
    if (!system_font_ready()) return 0;
    // The line is scaled to the pixel size; the width follows the advances,
    // rounded up.
    ShapedText shaped(text, length);
    int height = pixel_size;
    // The advance is converted to strike pixels, then scaled by pixel_size over the line height.
    // For an advance of 8192 (128 pixels), a line height of 128 and a size of 32, the width is
    // 32.0.
    double width_exact = (double)shaped.advance() / 64.0 * pixel_size / g_font.line_height;
    // Both sides are checked before the canvas is drawn and the output allocated.
    if (height > kSystemMaxSide || width_exact > kSystemMaxSide) return 0;
    int width = (int)ceil(width_exact);
    // Text whose glyphs have no advance gets a width of 0 and is refused.
    if (width < 1) return 0;
    Canvas canvas;
    // A canvas with no visible pixel gives 0, so text that draws nothing visible fails.
    if (!shaped.draw(canvas)) return 0;
    unsigned char *pixels = alloc_pixels(width, height);
    if (!pixels) return 0;
    resolve(canvas, width, height, pixels);
    out->width = width;
    out->height = height;
    out->pixels = pixels;
    return 1;
}

int redava_emoji_render_freetype(void) {
    return 0;
}

const char *redava_emoji_freetype_name(void) {
    return "none";
}

int redava_emoji_flags_load(const char *path) {
    int w = 0, h = 0;
    // The pixels are RGBA and are released with launcher_image_decode_free.
    unsigned char *pixels = launcher_image_decode_rgba(path, &w, &h);
    if (!pixels) return 0;
    // Each side must be a nonzero multiple of 26, so every cell is at least one pixel on each
    // side.
    if (w <= 25 || h <= 25 || w % kFlagLetters || h % kFlagLetters) {
        launcher_image_decode_free(pixels);
        return 0;
    }
    // The old sheet is released only after the new one has passed the checks, so a rejected file
    // leaves it in place.
    launcher_image_decode_free(g_sheet);
    g_sheet = pixels;
    g_sheet_w = w;
    g_cell_w = w / kFlagLetters;
    g_cell_h = h / kFlagLetters;
    for (int row = 0; row < kFlagLetters; ++row) {
        for (int col = 0; col < kFlagLetters; ++col) {
            unsigned char present = 0;
            // The scan of each cell stops at its first nonzero alpha.
            for (int y = 0; y < g_cell_h && !present; ++y)
                for (int x = 0; x < g_cell_w && !present; ++x)
                    present = sheet_pixel(row, col, x, y)[3] != 0;
            g_present[row][col] = present;
        }
    }
    return 1;
}

int redava_emoji_flags_available(void) {
    return g_sheet ? 1 : 0;
}

int redava_emoji_flags_has(char first, char second) {
    int row = letter_index(first), col = letter_index(second);
    // With no sheet loaded, no pair is present.
    if (!g_sheet || row < 0 || col < 0) return 0;
    return g_present[row][col];
}

int redava_emoji_flags_code(const char *text, size_t length, char *first, char *second) {
    if (!text || length != 8) return 0;
    const unsigned char *t = (const unsigned char *)text;
    for (int half = 0; half < 2; ++half) {
        const unsigned char *p = t + half * 4;
        // Each half must be the four-byte UTF-8 form of a regional indicator; only the last byte
        // varies.
        if (p[0] != 0xF0 || p[1] != 0x9F || p[2] != 0x87 || p[3] < 0xA6 || p[3] > 0xBF) return 0;
    }
    // The last byte minus 0xA6 is the letter index: 0xA6 gives 'A', 0xBF gives 'Z'. Letters are
    // always stored in upper case.
    if (first) *first = (char)('A' + (t[3] - 0xA6));
    if (second) *second = (char)('A' + (t[7] - 0xA6));
    return 1;
}

int redava_emoji_flags_render(char first, char second, int pixel_height, RedavaEmojiImage *out) {
    if (!out) return 0;
    zero_image(out);
    int row = letter_index(first), col = letter_index(second);
    if (row < 0 || col < 0 || !g_sheet || !g_present[row][col] || pixel_height < 1) return 0;
    int h = pixel_height;
    // The width keeps the cell's proportions, rounded to nearest: a 128 x 96 cell at height 24
    // gives 32. A result of 0 makes alloc_pixels fail.
    float w_exact = (float)g_cell_w * (float)h / (float)g_cell_h + 0.5f;
    // Written as a negation so that a NaN is refused too.
    if (!(w_exact < (float)INT_MAX)) return 0;
    int w = (int)w_exact;
    unsigned char *pixels = alloc_pixels(w, h);
    if (!pixels) return 0;

    // Box filter in single precision: each output pixel averages the cell's
    // pixels under it, weighted by their alpha.
    float step_x = (float)g_cell_w / (float)w, step_y = (float)g_cell_h / (float)h;
    for (int i = 0; i < h; ++i) {
        // The source rows under output row i, at least one and clipped to the cell. With step 3.0,
        // row 2 covers rows 6 to 8. Below a step of 1, rows repeat a single source row.
        int y0 = (int)floorf((float)i * step_y);
        int y1 = (int)floorf((float)(i + 1) * step_y);
        if (y1 < y0 + 1) y1 = y0 + 1;
        if (y1 > g_cell_h) y1 = g_cell_h;
        for (int j = 0; j < w; ++j) {
            // Columns follow the same rule as the rows.
            int x0 = (int)floorf((float)j * step_x);
            int x1 = (int)floorf((float)(j + 1) * step_x);
            if (x1 < x0 + 1) x1 = x0 + 1;
            if (x1 > g_cell_w) x1 = g_cell_w;
            float weight_sum = 0, r = 0, g = 0, b = 0;
            int count = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const unsigned char *p = sheet_pixel(row, col, x, y);
                    // Alpha weighting keeps the colours of transparent pixels from bleeding into
                    // the average.
                    float weight = (float)p[3] / 255.0f;
                    weight_sum += weight;
                    r += (float)p[0] * weight;
                    g += (float)p[1] * weight;
                    b += (float)p[2] * weight;
                    ++count;
                }
            }
            unsigned char *dst = pixels + ((size_t)i * w + j) * 4;
            // An area with no visible pixel becomes fully transparent black.
            if (count == 0 || !(weight_sum > 0)) {
                memset(dst, 0, 4);
                continue;
            }
            dst[0] = (unsigned char)(r / weight_sum + 0.5f);
            dst[1] = (unsigned char)(g / weight_sum + 0.5f);
            dst[2] = (unsigned char)(b / weight_sum + 0.5f);
            // The alpha is the mean alpha of the area. Alphas 255, 255, 0 and 0 give 2 / 4 x 255 +
            // 0.5, which is 128, and the colour averages only the two opaque pixels.
            dst[3] = (unsigned char)(weight_sum / (float)count * 255.0f + 0.5f);
        }
    }
    out->width = w;
    out->height = h;
    out->pixels = pixels;
    return 1;
}
