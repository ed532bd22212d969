// Colour emoji for the launcher's netplay texts: finds emoji clusters in
// UTF-8 text (an emoji with its presentation selector, skin tone and tag
// sequence, a keycap, a pair of regional indicators, and chains of these
// joined by U+200D) and renders one cluster at a time into an RGBA image that
// the launcher screens copy into their own sprites.
//
// Two sources draw: a flag sheet (a PNG image of 26 x 26 cells, one per pair
// of regional-indicator letters, row = first letter, column = second) for
// the flags it holds, and the system renderer for everything else: the
// system's colour emoji font, shaped with HarfBuzz (so that a joined
// sequence, a keycap or a flag becomes the font's one glyph for it) and
// drawn through FreeType. Without the font file the system renderer is
// missing: the backend is "none" and every render that is not a sheet flag
// fails.
//
// File-local state, created on first use and kept for the process; the
// launcher's main thread only.
#pragma once

#include <stddef.h>

// A rendered image: width x height pixels of 4 bytes R, G, B, A (straight,
// not premultiplied, alpha), rows top to bottom, allocated with malloc. It
// owns its pixels until redava_emoji_free.
struct RedavaEmojiImage {
    int width;
    int height;
    unsigned char *pixels;
};

// The next emoji cluster at or after byte `offset` of `text` (`length`
// bytes): 1 with its start offset and byte length stored, 0 when there is
// none (or for a null text or output).
int redava_emoji_scan(const char *text, size_t length, size_t offset, size_t *cluster_start,
                      size_t *cluster_length);

// The system renderer's name: "freetype" when it works, else "none". It is
// probed once per process, by rendering U+1F600 at 16 pixels.
const char *redava_emoji_backend_name(void);
// 1 when the system renderer works, else 0.
int redava_emoji_backend_available(void);

// Renders one cluster `pixel_size` pixels high: a flag pair the sheet holds
// from the sheet, anything else with the system renderer. 1 with the image
// filled; 0 on failure with the image zeroed (also for a null text, a length
// of 0, a size below 1 or a null image).
int redava_emoji_render(const char *text, size_t length, int pixel_size, RedavaEmojiImage *out);

// Releases the image's pixels; width, height and pixels become 0.
void redava_emoji_free(RedavaEmojiImage *image);

// The system renderer alone: the text shaped and drawn from the colour emoji
// font, its line height scaled to `pixel_size` (the width follows the
// glyphs' advances), at most 1,024 pixels either way. 1, or 0 with the image
// zeroed when the font cannot be used, the text draws nothing visible or the
// image would be too large.
int redava_emoji_render_system(const char *text, size_t length, int pixel_size,
                               RedavaEmojiImage *out);

// A second font renderer of the launcher's design that this program does not
// have: always 0, and "none".
int redava_emoji_render_freetype(void);
const char *redava_emoji_freetype_name(void);

// Loads the flag sheet from a PNG file: 1 when loaded; 0 when the file cannot
// be decoded or its sizes are not multiples of 26 larger than 25, and then an
// earlier sheet stays in place.
int redava_emoji_flags_load(const char *path);
// 1 while a sheet is loaded.
int redava_emoji_flags_available(void);
// 1 when the sheet has a cell with a visible pixel for the letter pair (ASCII
// letters in either case).
int redava_emoji_flags_has(char first, char second);
// 1 when `text` is exactly one pair of regional indicators (8 bytes); the
// letters ("A" to "Z") are stored where the pointers are not null.
int redava_emoji_flags_code(const char *text, size_t length, char *first, char *second);
// Draws the pair's flag `pixel_height` pixels high from the sheet (the width
// keeps the cell's proportions), with a box filter over the cell: 1, or 0
// with the image zeroed.
int redava_emoji_flags_render(char first, char second, int pixel_height, RedavaEmojiImage *out);
