// Widescreen configuration of the picture processor: the operations that set
// the widescreen fields of the `Ppu` record (extra columns per side, HUD
// split and HUD sprite moves, per-layer fill bands, overlay captures and
// surfaces, the Mode 7 HD surface, the line enhancer).
//
// The host calls PpuSetExtraSpace once per drawn frame with the frame's
// (width - 256) / 2; that call also drops every per-layer band, so band
// settings are applied after it and before the frame's lines are drawn. The
// other operations are offered to the game's generated code.
//
// Conventions: layers 0-3 are BG1-BG4 (4 OBJ, 5 the colour window where
// windows are meant); a layer mask has bit n for layer n; a band is the
// half-open line range [low, high), in force only when low < high. Values
// are truncated to their field's width (the uint8_t and uint16_t
// parameters). Setters given a slot or layer out of range change nothing;
// band setters given an empty or inverted band clear the slot; the binding
// and capture operations report a rejection by returning false and leave
// what was there. Main thread only.
#pragma once

#include "console/ppu.h"

#include <stdint.h>

enum {
    kPpuOverlayMinPitch = 1024, // 256 pixels
    kPpuOverlayMaxPitch = 3203, // below 801 pixels
    kPpuOverlayRows = 240,
    kPpuOverlayColumnMin = -272,
    kPpuOverlayColumnEnd = 528,
    kPpuElasticSlots = 6,
    kPpuElasticSegmentsMax = 8,
    kPpuMaxSideGap = 16,
};

// ---------------------------------------------------------------------------
// Extra columns

// Extra per side = min(extra, 272), both drawn extents the same; clears the
// clamp, mirror and repeat masks, every clamp, repeat, stretch, anchor,
// margin-gap, world-mirror and elastic band, the viewport insets and the
// window expansion. HUD, OAM and overlay settings stay.
void PpuSetExtraSpace(Ppu *ppu, uint16_t extra);
// The same, but nothing is drawn into the sides (both extents 0) until
// PpuSetExtraSideSpace.
void PpuSetExtraSpaceCentered(Ppu *ppu, uint16_t extra);
// Drawn extents clamped to 0..extra per side, the side gap to 0..16.
void PpuSetExtraSideSpace(Ppu *ppu, int left, int right, int gap);
// QUARNEL_WS_EXTRA, read once: -1 when unset or empty, else its decimal
// value capped at 272 (no lower limit).
int PpuWsExtraOverride(void);

// ---------------------------------------------------------------------------
// HUD and sprites

// With left_end != 0 and left_end < right_start the HUD sprite threshold is
// threshold & 0x7F, else 0; the HUD line count (bits 0-6 of the HUD lines)
// takes the same value, the always-visible bit stays. The split columns are
// stored either way.
void PpuSetWidescreenHudSplit(Ppu *ppu, uint8_t threshold, uint8_t left_end, uint8_t right_start);
void PpuSetWidescreenHudAlwaysVisible(Ppu *ppu, bool visible);
// Like the HUD split, with the whole 8-bit threshold and the HUD lines left
// alone.
void PpuSetWsHudOamBand(Ppu *ppu, uint8_t threshold, uint8_t left_end, uint8_t right_start);
// OAM shift range 1 = entries 0 .. min(count, 128) - 1.
void PpuSetWsHudOamShift(Ppu *ppu, uint8_t count);
// first >= 128 or count 0 switches the range off; otherwise the count is cut
// to the 128 entries.
void PpuSetWsHudOamShiftRange(Ppu *ppu, uint8_t first, uint8_t count);
void PpuSetWsHudOamShiftRange2(Ppu *ppu, uint8_t first, uint8_t count);
void PpuSetWidescreenBg3Widen(Ppu *ppu, uint8_t line);
// A 16-byte mask (OAM entry i is bit i % 8 of byte i / 8) or null to drop
// the hints.
void PpuWsSetOamLeftHints(Ppu *ppu, const uint8_t *mask);
void PpuWsSetOamRightHints(Ppu *ppu, const uint8_t *mask);

// ---------------------------------------------------------------------------
// Layers

// Layers eligible for the world-mirror and elastic fills (0: all), 4 bits.
void PpuSetWidescreenLayerMask(Ppu *ppu, uint8_t mask);
// n = 0 captures BG1, n = 1 BG2; anything else switches the capture off.
void PpuSetMode2LayerCapture(Ppu *ppu, int n);
// The captured layer (224 rows of 256 bytes), or null while capture is off.
uint8_t *PpuGetMode2LayerCapture(Ppu *ppu);
// BG1's palette plane (224 rows of 256 bytes).
uint8_t *PpuGetMode2Bg1Palette(Ppu *ppu);

void PpuSetWidescreenLayerClamp(Ppu *ppu, uint8_t mask);
void PpuSetWidescreenLayerMirror(Ppu *ppu, uint8_t mask);
void PpuSetWidescreenLayerRepeat(Ppu *ppu, uint8_t mask);
// Layer mask of 6 bits (BG1-BG4, OBJ, colour window); mode bit 0 widens
// window 1, bit 1 window 2.
void PpuSetWidescreenWindowExpansion(Ppu *ppu, uint8_t mask, uint8_t mode);

// Bands stored unchecked (an empty band is simply never in force).
void PpuSetWidescreenLayerClampBand(Ppu *ppu, int layer, uint8_t low, uint8_t high);
void PpuSetWidescreenLayerRepeatBand(Ppu *ppu, int layer, uint8_t low, uint8_t high);
void PpuSetWidescreenLayerStretchBand(Ppu *ppu, int layer, uint8_t low, uint8_t high);
// Anchor band of slot 0 (or `slot`, 0-1): cleared when low >= high, x0 = 0
// or x0 >= x1.
void PpuSetWidescreenLayerAnchorBand(Ppu *ppu, int layer, uint8_t low, uint8_t high, uint8_t x0,
                                     uint8_t x1);
void PpuSetWidescreenLayerAnchorBandSlot(Ppu *ppu, int slot, int layer, uint8_t low, uint8_t high,
                                         uint8_t x0, uint8_t x1);
void PpuSetWidescreenLayerMarginGap(Ppu *ppu, int layer, uint8_t left, uint8_t right);
void PpuSetWidescreenLayerViewportInset(Ppu *ppu, int layer, uint8_t left, uint8_t right);
// World-mirror band of slot 0 (or `slot`, 0-1), world edges in the layer's
// scrolled coordinates: cleared when low >= high or start >= end.
void PpuSetWidescreenLayerWorldMirrorBand(Ppu *ppu, int layer, uint8_t low, uint8_t high,
                                          uint16_t world_start, uint16_t world_end);
void PpuSetWidescreenLayerWorldMirrorBandSlot(Ppu *ppu, int slot, int layer, uint8_t low,
                                              uint8_t high, uint16_t world_start,
                                              uint16_t world_end);
// Elastic band of slot 0 (or `slot`, 0-5): stored when 1 <= count <= 8,
// segments is not null, low < high and every segment has src_start <
// src_end, dst_start < dst_end, 0 <= src_start, src_end <= 256 and starts at
// or right of the previous segment's destination end; else the slot is
// cleared.
void PpuSetWidescreenLayerElasticBand(Ppu *ppu, int layer, uint8_t low, uint8_t high,
                                      const PpuElasticSegment *segments, int count);
void PpuSetWidescreenLayerElasticBandSlot(Ppu *ppu, int slot, int layer, uint8_t low, uint8_t high,
                                          const PpuElasticSegment *segments, int count);
// Elastic segments from split columns a <= b <= c <= d of the console's
// picture and the current drawn extents L and R: left of a moves out to the
// left edge, [a, b) stretches over the gap, [b, c) stays, [c, d) stretches
// to the right and d on moves out to the right edge. a >= b and c >= d keep
// the layer inside columns 0-255; one stretch without the other, b > c or
// d > 256 clear the slot. True when the slot holds the segments.
bool PpuSetWidescreenLayerElasticSplitBandSlot(Ppu *ppu, int slot, int layer, uint8_t low,
                                               uint8_t high, int16_t a, int16_t b, int16_t c,
                                               int16_t d);

// ---------------------------------------------------------------------------
// Overlay captures and surfaces

// Capture rectangle of slot 0-3 (BG1-BG4) or 4 (sprites): columns
// max(x, -272) .. min(x + width, 528), lines max(y, 0) .. min(y + height,
// 240), both half-open; exclusive (bit 0) keeps the captured pixels out of
// the picture. Slot 4 takes every OAM entry. False for an empty rectangle.
bool PpuSetOverlayCapture(Ppu *ppu, int slot, int x, int y, int width, int height, int exclusive);
// The OAM entries first .. first + count - 1 of the sprite capture, which
// must have a rectangle.
bool PpuSetOverlayOamRange(Ppu *ppu, int first, int count);
void PpuClearOverlayCaptures(Ppu *ppu);
// The captures and the five surface bindings.
void PpuClearOverlayBindings(Ppu *ppu);
// Binds surface slot 0-4: 32-bit ARGB pixels, pitch a multiple of 4 from
// 1,024 to 3,200 bytes (256-800 pixels, picture column 0 at surface column
// (pitch / 4 - 256) / 2). The binding holds no height: the surface must
// have 240 rows, the ones the renderer clears and writes (row line - 1 for
// lines 1-239). Null pixels unbind the slot and clear its capture.
bool PpuBindOverlaySurface(Ppu *ppu, int slot, uint32_t *pixels, uint32_t pitch);
// Binds the Mode 7 HD surface: width 256-800 and even, height 1-240, scale
// 1-4, pixels and pitch multiples of 4, pitch >= width x scale x 4 and
// capacity >= pitch x scale x height. Null pixels unbind it (true); a null
// record is refused.
bool PpuBindMode7HdSurface(Ppu *ppu, uint32_t *pixels, uint64_t capacity, uint64_t pitch,
                           uint32_t width, uint32_t height, uint32_t scale);

// Installs (or with null removes) the function called after a line's
// backgrounds are drawn while a side is drawn. Returns 0.
int PpuSetWidescreenLineEnhancer(Ppu *ppu, PpuLineEnhancerFn fn, uintptr_t context);
