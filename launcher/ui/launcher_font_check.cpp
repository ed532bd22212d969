// Whether a font file can go into the launcher's font atlas: see
// launcher_font_check.h.
#include "launcher/ui/launcher_font_check.h"

#include "runtime/byte_order.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

// FreeType's messages by error code (its library is built without them).
const struct {
    int code;
    const char *message;
} kFreeTypeErrors[] = {
#undef FTERRORS_H_
#define FT_ERRORDEF(code, value, message) {value, message},
#define FT_ERROR_START_LIST
#define FT_ERROR_END_LIST
#include FT_ERRORS_H
};

const char *freetype_message(FT_Error error) {
    for (const auto &row : kFreeTypeErrors)
        if (row.code == error) return row.message;
    return "unknown FreeType error";
}

// The builder's load flags (hinted, outlines only) and size request (the
// font's ascender to descender as the pixel size).
const FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;

FT_Error request_size(FT_Face face, float pixel_size) {
    FT_Size_RequestRec request = {};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = (FT_Long)(unsigned)pixel_size * 64;
    return FT_Request_Size(face, &request);
}

// A glyph taller or wider than this many times the font size is no text:
// real fonts stay within about two, while a damaged outline can reach tens
// of thousands of pixels, more than the atlas texture can place.
const float kLargestGlyph = 4.0f;

bool check_face(FT_Face face, float pixel_size, const ImWchar *ranges, char *reason,
                size_t reason_size) {
    FT_Error error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0) {
        snprintf(reason, reason_size, "no Unicode character map");
        return false;
    }
    error = request_size(face, pixel_size);
    if (error != 0) {
        snprintf(reason, reason_size, "size %g: %s", pixel_size, freetype_message(error));
        return false;
    }
    const long largest = lroundf(kLargestGlyph * pixel_size) * 64; // 26.6 fixed point
    // The builder sets a font up only from the glyphs it finds in it: a main
    // font with none stays unset, and the merged fonts and sprites then
    // write into it.
    long supplied = 0;
    for (const ImWchar *range = ranges; range && range[0] && range[1]; range += 2) {
        for (unsigned codepoint = range[0]; codepoint <= range[1]; codepoint++) {
            const FT_UInt index = FT_Get_Char_Index(face, codepoint);
            if (index == 0) continue;
            supplied++;
            error = FT_Load_Glyph(face, index, kLoadFlags);
            if (error == 0 && face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                snprintf(reason, reason_size, "U+%04X: not an outline", codepoint);
                return false;
            }
            if (error != 0) {
                snprintf(reason, reason_size, "U+%04X: %s", codepoint, freetype_message(error));
                return false;
            }
            const FT_Glyph_Metrics &metrics = face->glyph->metrics;
            if (metrics.width > largest || metrics.height > largest || metrics.width < 0 ||
                metrics.height < 0) {
                snprintf(reason, reason_size, "U+%04X: %ld x %ld pixels", codepoint,
                         (long)(metrics.width / 64), (long)(metrics.height / 64));
                return false;
            }
        }
    }
    if (supplied == 0) {
        snprintf(reason, reason_size, "supplies none of the characters asked of it");
        return false;
    }
    return true;
}

// Whether the first font's table directory, and every table it lists, lie
// inside the data (a TrueType or OpenType font, or the first font of a
// collection; other formats are left to FreeType). FreeType reads the
// glyphs of a font cut short as empty ones rather than failing, so a cut
// file would draw blanks.
bool tables_inside(const unsigned char *data, size_t size, char *reason, size_t reason_size) {
    if (size < 12) return true; // FreeType says what it is not
    uint64_t offset = 0;
    if (memcmp(data, "ttcf", 4) == 0) {
        if (size < 16) return true;
        offset = load_be32(data + 12);
    } else if (memcmp(data, "\x00\x01\x00\x00", 4) != 0 && memcmp(data, "true", 4) != 0 &&
               memcmp(data, "OTTO", 4) != 0) {
        return true;
    }
    const uint64_t tables = offset + 12 <= size ? load_be16(data + offset + 4) : 0;
    if (offset + 12 + 16 * tables > size) {
        snprintf(reason, reason_size, "cut short: its table directory runs past the end");
        return false;
    }
    // The cut is named by the first table (in file order) it falls into.
    const unsigned char *cut = nullptr;
    for (uint64_t i = 0; i < tables; i++) {
        const unsigned char *record = data + offset + 12 + 16 * i;
        if ((uint64_t)load_be32(record + 8) + load_be32(record + 12) > size &&
            (!cut || load_be32(record + 8) < load_be32(cut + 8)))
            cut = record;
    }
    if (cut) {
        char tag[5] = {};
        for (int k = 0; k < 4; k++) tag[k] = cut[k] >= 0x20 && cut[k] < 0x7F ? (char)cut[k] : '?';
        snprintf(reason, reason_size, "cut short: table '%s' runs past the end", tag);
        return false;
    }
    return true;
}

} // namespace

bool launcher_font_check(const void *data, size_t size, float pixel_size, const ImWchar *ranges,
                         char *reason, size_t reason_size) {
    if (!tables_inside((const unsigned char *)data, size, reason, reason_size)) return false;
    FT_Library library = nullptr;
    FT_Error error = FT_Init_FreeType(&library);
    if (error != 0) {
        snprintf(reason, reason_size, "FreeType: %s", freetype_message(error));
        return false;
    }
    FT_Face face = nullptr;
    error = FT_New_Memory_Face(library, (const FT_Byte *)data, (FT_Long)size, 0, &face);
    bool ok = false;
    if (error != 0)
        snprintf(reason, reason_size, "%s", freetype_message(error));
    else
        ok = check_face(face, pixel_size, ranges, reason, reason_size);
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}
