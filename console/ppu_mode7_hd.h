// The Mode 7 HD line renderer: draws each picture line into a bound
// high-resolution surface at an integer scale.
//
// Least form: the renderer is not built yet; a bound surface receives
// nothing.
#pragma once

struct Ppu;

// Called by the scanline driver after each line while a surface is bound.
void PpuDrawMode7HdLine(Ppu *ppu, int line);
