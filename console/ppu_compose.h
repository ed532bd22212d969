// Per-line layer composition of the line renderer: brings the line's
// sprites into a screen's line buffer and draws the background layers of
// the current mode with their depth words, so that the depth comparison of
// the line buffer yields the console's layer order.
//
// Depth words per mode (high byte = depth byte, low byte = CGRAM base; the
// first of a pair for tiles with the priority bit):
//
//   mode 0: BG1 $C000/$8000, BG2 $B120/$7120, BG3 $3240/$1240, BG4 $3160/$1160
//   mode 1: BG1 $C000/$8000, BG2 $B100/$7100, BG3 $F200 (BGMODE bit 3) or
//           $3200 / $1200
//   mode 2: BG1 $C000/$8000, BG2 $B100/$7100 (offset-per-tile)
//   mode 3: BG1 $C000/$8000 (8bpp), BG2 $B100/$7100
//   modes 4-7: BG1 of Mode 7, $5000 + pixel
//
// Objects have $24/$64/$A4/$E4 by priority (see the sprite unit) and the
// backdrop $05.
//
// Deliberate limitations of this renderer (the legacy per-pixel renderer
// covers them):
//   - modes 4, 5 and 6 take the Mode 7 path; hires and offset-per-tile of
//     modes 4 and 6 and the extended background of Mode 7 are not drawn;
//   - direct colour (CGWSEL bit 0) is not applied;
//   - Mode 3's BG1 ignores the tilemap entry's palette bits;
//   - in mode 0 BG4's depth byte carries layer number 1, so colour math
//     treats BG4 pixels with BG2's enable bit;
//   - in modes 2 and 3 the depth words above put BG2's priority tiles in
//     front of priority-2 objects and BG1's plain tiles behind them, and
//     priority-1 objects behind both planes of BG1 and BG2.
#pragma once

struct Ppu;

// Composes screen 0 (main) or 1 (sub) of the line into its line buffer.
void PpuDrawBackgrounds(Ppu *ppu, int line, int screen);
