// The Mode 7 HD line renderer: draws each picture line into the bound
// high-resolution surface (PpuBindMode7HdSurface) at an integer scale s of 1
// to 4.
//
// Picture line n (1-based) fills surface rows s x (n - 1) .. s x n - 1;
// picture column x (-E .. 255 + E, E the extra columns per side) fills
// surface columns s x (x + E) .. s x (x + E) + s - 1. On a Mode 7 line the
// renderer samples BG1's plane s x s times per picture pixel in double
// precision (no 6-bit truncation of the matrix products), and composes each
// sample with the line's sprites, windows, colour math and brightness by the
// scanline driver's own rules (console/ppu_colour_math.h), so the plane is
// smooth while everything else looks as in the picture. Lines it cannot
// draw that way (scale 1, other modes, forced blank, EXTBG, hires,
// interlace, direct colour, BG1 mosaic, a line enhancer, the HUD's
// always-visible bit, an overlay capture holding the line) are copied from
// the picture's row, each pixel repeated s x s times. Without a frame
// target, with a surface width other than 256 + 2E or a frame pitch too
// small for that width, the surface lines are cleared instead.
//
// The renderer writes only rows s x (line - 1) .. s x line - 1 and the
// first s x W columns of the surface; it allocates nothing (the column
// flags and a cache of composed pixels live on the stack).
#pragma once

struct Ppu;

// Called by the scanline driver after each line while a surface is bound;
// nothing for line 0 or a line below the surface's height.
void PpuDrawMode7HdLine(Ppu *ppu, int line);

// The plane position of a line's samples: the sample at picture column
// x + j / s of sub-row i lies at u = u_start + du X + bu Y, v = v_start +
// dv X + bv Y, with X = x + j / s and Y = i / s (flips already applied).
struct PpuMode7HdGeometry {
    double u_start, v_start;
    double du, dv; // per picture column
    double bu, bv; // per picture line
};

// The geometry of a line from the Mode 7 registers.
PpuMode7HdGeometry ppu_mode7_hd_geometry(const Ppu *ppu, int line);

// The Mode 7 path of a line with the given geometry (the registers still
// give everything else). Lines whose corner samples lie within the 32-bit
// range take the integer fast path; the others reduce far coordinates
// modulo 1,024 (so that they land on the plane whatever M7SEL says).
// PpuDrawMode7HdLine calls it with the registers' geometry; tests call it
// with geometries the registers cannot produce.
void ppu_mode7_hd_draw_plane(Ppu *ppu, int line, const PpuMode7HdGeometry &geometry);
