// Mode 7 HD line renderer, least form: see ppu_mode7_hd.h.
#include "console/ppu_mode7_hd.h"

void PpuDrawMode7HdLine(Ppu *ppu, int line) {
    (void)ppu;
    (void)line;
}
