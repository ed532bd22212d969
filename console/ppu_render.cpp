// Scanline driver, least form: stamps the write log with the line and, at
// line 0, starts the field (interlace field toggled, mosaic restarted, the
// sprite overflow flags of $213E cleared). No pixels are drawn yet.
#include "console/ppu_render.h"

#include "console/ppu.h"
#include "console/ppu_wlog.h"

void ppu_runLine(Ppu *ppu, int line) {
    ppu_wlog_stamp_line(line);
    if (line != 0) return;
    ppu->interlace_field ^= 1;
    ppu->mosaic_start_line = 1;
    ppu->time_over = false;
    ppu->range_over = false;
}
