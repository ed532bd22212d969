// Legacy per-pixel line renderer, least form: see ppu_legacy.h.
#include "console/ppu_legacy.h"

#include "console/ppu_render.h"

void ppu_draw_whole_line_legacy(Ppu *ppu, int line) {
    ppu_render_line_fast(ppu, line);
}
