// The overlays' drawing primitives: rectangles, discs, the 8 x 8 font, the
// pad-button badge, and the scaled copies that put a frame or an ARGB panel
// onto a surface. Stateless; nothing here allocates.
//
// Pixels are 0xAARRGGBB (alpha 0 transparent, 255 opaque). The drawing
// routines take a canvas with packed rows (stride = width pixels) and clip
// everything to [0, width) x [0, height). The scaling routines address their
// destination (and the upscale its source) with a row pitch in bytes.
//
// Text: 'a'-'z' draw the glyphs of 'A'-'Z', bytes 0x20-0x5A their own glyph
// and every other byte the glyph of '?'.
#pragma once

#include <stdint.h>

enum {
    kSnesOverlayFontFirst = 0x20,
    kSnesOverlayFontGlyphs = 95, // 0x20..0x7E; the overlay text uses 0x20..0x5A
};

// The public-domain 8 x 8 font: byte k of a glyph is pixel row k from the
// top, bit b pixel column b from the left.
extern const uint8_t kSnesOverlayFont[kSnesOverlayFontGlyphs][8];

void snes_ovl_fill_rect(uint32_t *pixels, int width, int height, int x, int y, int w, int h,
                        uint32_t colour);
// A 1-pixel outline of the rectangle (w, h >= 1).
void snes_ovl_stroke_rect(uint32_t *pixels, int width, int height, int x, int y, int w, int h,
                          uint32_t colour);
// Every (cx + dx, cy + dy) with dx*dx + dy*dy <= r*r; nothing for r < 0.
void snes_ovl_fill_disc(uint32_t *pixels, int width, int height, int cx, int cy, int r,
                        uint32_t colour);
// One glyph (8 bytes, bit 0 leftmost); each set bit fills a scale x scale
// block, clear bits leave the canvas untouched.
void snes_ovl_draw_glyph(uint32_t *pixels, int width, int height, int x, int y,
                         const uint8_t glyph[8], uint32_t colour, int scale);
void snes_ovl_draw_char(uint32_t *pixels, int width, int height, int x, int y, char character,
                        uint32_t colour, int scale);
// Character by character, advancing x by 8 * scale; a null text draws nothing.
void snes_ovl_draw_text(uint32_t *pixels, int width, int height, int x, int y, const char *text,
                        uint32_t colour, int scale);
// The 19 x 19 badge of a pad button: a coloured rim, a dark disc and the
// label's glyph.
void snes_ovl_draw_button(uint32_t *pixels, int width, int height, int x, int y, char label,
                          uint32_t colour);

// Nearest-neighbour scaling of a whole frame to the destination size.
void snes_ovl_upscale_frame(uint32_t *destination, int destination_pitch, int width, int height,
                            const uint32_t *source, int source_pitch, int source_width,
                            int source_height);
// The panel scaled by nearest neighbour into the rectangle (x, y, drawn
// width x drawn height), clipped to the target: alpha 0 skipped, 255 copied,
// other alphas blended per channel as (image * a + target * (255 - a)) / 255
// and written opaque.
void snes_ovl_blit_panel_rect(uint32_t *target, int target_pitch, int target_width,
                              int target_height, const uint32_t *panel, int panel_width,
                              int panel_height, int x, int y, int drawn_width, int drawn_height);
// The whole panel fitted to the target with its aspect kept, centred.
void snes_ovl_blit_panel(uint32_t *target, int target_pitch, int target_width, int target_height,
                         const uint32_t *panel, int panel_width, int panel_height);

// Hands an overlay's image out through the optional out pointers: 1 with
// the image and its size, or 0 with null and zero sizes for a null image.
int snes_ovl_hand_out(const uint32_t *image, int image_width, int image_height,
                      const uint32_t **pixels, int *width, int *height);
