// Widescreen fills of a background layer's side columns and the writer of
// overlay surface rows.
//
// Least form: the side fills are not built yet. Every merge brings the
// console's 256 columns of the rendered layer line into the line buffer
// (the greater word wins) and leaves the side columns as they are, which is
// exact for a picture without extra columns. The overlay writer writes
// nothing.
#pragma once

#include <stdint.h>

struct Ppu;
struct PpuElasticSegment;

// Merge a layer line rendered into a scratch line buffer into the real one.
void PpuMergePaddedBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered, bool repeat,
                              bool full);
void PpuMergeWorldMirroredBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered,
                                     int world_start, int world_end, int scroll);
void PpuMergeElasticBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered,
                               const PpuElasticSegment *segments, int count);
// The stretch fill: the 256 columns spread over the whole allocated width.
void PpuMergeStretchedBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered);

// Writes one captured line (capture slot 0-4) to its overlay surface.
void PpuWriteOverlayRenderLine(const Ppu *ppu, int slot, int line);
