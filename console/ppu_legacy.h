// The legacy per-pixel line renderer, chosen when render flag bit 0 is
// clear: every pixel resolved on its own by walking the layers of the mode
// from front to back.
//
// Least form: the per-pixel renderer is not built yet. A line asked of it is
// drawn by the fast line renderer instead (ppu_render_line_fast), so a host
// that leaves bit 0 clear still gets a picture.
#pragma once

struct Ppu;

// Draws row line - 1 of the render target.
void ppu_draw_whole_line_legacy(Ppu *ppu, int line);
