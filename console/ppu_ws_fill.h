// Widescreen fills of a background layer's side columns and the writer of
// overlay surface rows.
//
// A layer line that is not drawn straight into the line buffer is drawn into
// a scratch line buffer of the same layout (800 entries, column 0 at entry
// 272, columns never drawn hold the backdrop word) and merged from there by
// one of the fills below. Every write of a fill is a merge: the entry takes
// the scratch word only where that word is greater. Source columns outside
// the scratch line are skipped, never read; destination columns stay inside
// the line buffer. Nothing allocates.
#pragma once

#include <stdint.h>

struct Ppu;
struct PpuElasticSegment;

// Columns 0-255, then the side columns padded from the console's picture:
// widths E on both sides when `full`, else the drawn extents. Repeat: the
// left side shows the picture's right end (column x from x + 256), the right
// side its left end (256 + k from k). Mirror: column -k from k (column 0 is
// not repeated), 256 + k from 254 - k.
void PpuMergePaddedBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered, bool repeat,
                              bool full);
// The layer mirrored at the edges of a world [start, end) given in the
// layer's scrolled coordinates: with a = start - scroll and b = end -
// scroll, columns left of a show 2a - 1 - x, columns from b on show 2b - 1 -
// x, each only where that source lies inside the world and the drawn span.
void PpuMergeWorldMirroredBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered,
                                     int world_start, int world_end, int scroll);
// Each segment maps source columns [src_start, src_end) onto picture columns
// [dst_start, dst_end) within the drawn span, sampling the centre of each
// destination column; sources outside 0-255 are skipped and columns no
// segment covers keep what they hold.
void PpuMergeElasticBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered,
                               const PpuElasticSegment *segments, int count);
// The stretch fill: the 256 columns spread over the whole allocated width
// -E .. 255 + E (column x from (256 (x + E)) / (256 + 2E), at most 255),
// whatever the drawn extents.
void PpuMergeStretchedBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered);

// Writes one captured line (capture slot 0-3 a background layer, 4 the
// sprites) to row line - 1 of its overlay surface: the capture's columns
// that the surface holds, CGRAM index 0 as 0 (transparent), any other index
// as 0xFF000000 | RGB through the line's brightness table. Nothing without a
// bound surface, a capture rectangle holding line - 1 or a row below 240.
void PpuWriteOverlayRenderLine(const Ppu *ppu, int slot, int line);
