// Sprites of the line renderer: evaluation of the 128 OAM entries for one
// line (first-sprite rotation, size table, the 9-bit x rule, 32 sprites and
// 34 tiles with the range-over and time-over flags), drawing into the
// object line, the widescreen sprite history, host-supplied extra objects,
// and the merge of the object line into a screen through the object window.
#pragma once

#include <stdint.h>

struct Ppu;
struct PpuExtraObject;

// The sprite evaluation starts from: 0, or OAMADDL / 2 when OAMADDH bit 7
// (first-sprite rotation) is set.
int ppu_first_sprite(const Ppu *ppu);

// Once per frame (at the first line drawn, or when the lines start again),
// notes each sprite's signature and position so that a small move keeps a
// sprite near the left edge visible for a few frames.
void ppu_sprites_track_history(Ppu *ppu, int line);

// Evaluates the sprites on line L (row L - 1) and draws them into the object
// line, the first taken sprite in front. Returns true when at least one
// sprite tile was counted.
bool ppu_sprites_draw_line(Ppu *ppu, int line);

// Merges the object line into the main (screen 0) or sub (screen 1) line
// buffer over the object window's unmasked spans: copy = 1 copies the
// entries, copy = 0 keeps the greater word. Does nothing unless the line has
// sprites and objects are enabled on that screen.
void PpuDrawSprites(Ppu *ppu, int line, int screen, int copy);

// Binds the host's objects drawn with the sprites of every line; a null
// array sets the count to 0.
void PpuSetExtraObjects(Ppu *ppu, const PpuExtraObject *objects, uint32_t count);

// Composes the extra objects into the object line for the line index (line -
// 1), over screen x from `left` to `left + width - 1`; an object pixel wins
// where its depth key is smaller than the key stored there. True when any
// pixel was written.
bool PpuComposeExtraObjects(const PpuExtraObject *objects, uint32_t count, int line_index, int left,
                            int width, int first_sprite, uint16_t *colour_line,
                            uint16_t *object_line, uint64_t *depth_line);
