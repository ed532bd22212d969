// The colour stage of the line renderer, pixel by pixel: clip to black,
// colour math with the sub screen or the fixed colour (add, subtract, half)
// and brightness, turning a main-screen and a sub-screen line-buffer word
// into a 0x00RRGGBB pixel. The scanline driver decides the rules once per
// span of the colour window (ppu_math_rules) and applies them to each pixel
// of the span; the Mode 7 HD renderer applies the same rules to each of its
// samples, so both draw a pixel the same way. Everything here is inline and
// allocation-free.
#pragma once

#include "console/ppu.h"
#include "console/ppu_line.h"

#include <stdint.h>

// CGWSEL's region codes: 0 never, 1 outside the window, 2 inside, 3 always.
inline bool ppu_region_applies(int code, bool inside) {
    switch (code) {
    case 0: return false;
    case 1: return !inside;
    case 2: return inside;
    default: return true;
    }
}

// The sub screen takes part only when colour math may use it.
inline bool ppu_sub_screen_needed(const Ppu *ppu) {
    uint8_t cgwsel = ppu->regs.cgwsel;
    return (cgwsel & 0x30) != 0x30 && (cgwsel & 2) && (ppu->regs.cgadsub & 0x3F);
}

// The rules of one side of the colour window.
struct PpuMathRules {
    unsigned layers; // CGADSUB bits 0-5: the layers that take part (0: no math)
    bool clip;       // main colour replaced by black
    bool subtract;
    bool sub_operand; // CGWSEL bit 1: the sub screen, else the fixed colour
    uint16_t fixed;
    const uint8_t *table; // A, or B when halving
};

// The rules inside or outside the colour window; sub_on says whether the
// sub screen was drawn.
inline PpuMathRules ppu_math_rules(const Ppu *ppu, bool inside, bool sub_on) {
    uint8_t cgwsel = ppu->regs.cgwsel, cgadsub = ppu->regs.cgadsub;
    bool half = (cgadsub & 0x40) != 0;
    PpuMathRules m;
    m.clip = ppu_region_applies(cgwsel >> 6, inside);
    m.layers = ppu_region_applies((cgwsel >> 4) & 3, inside) ? 0 : (cgadsub & 0x3F);
    m.fixed = ppu->regs.fixed_color;
    if (m.fixed == 0 && !half && !sub_on) m.layers = 0; // adding or subtracting 0 changes nothing
    m.subtract = (cgadsub & 0x80) != 0;
    m.sub_operand = (cgwsel & 2) != 0;
    m.table = half ? ppu->half_table : ppu->brightness_table;
    return m;
}

// The colour of a line-buffer word at screen x: CGRAM, or an extra object's
// own colour.
template <bool kExtra>
inline uint16_t ppu_word_colour(const Ppu *ppu, uint16_t word, int x) {
    if constexpr (kExtra) {
        int layer = (word >> 8) & 15;
        uint16_t extra = ppu->extra_color_line[x + kPpuLineGuard];
        if ((layer == kPpuLayerObj || layer == kPpuLayerObjNoMath) && (extra & 0x8000))
            return extra;
    }
    return ppu->cgram[word & 0xFF];
}

inline uint32_t ppu_pack_pixel(const uint8_t *table, int r, int g, int b) {
    return (uint32_t)table[r] << 16 | (uint32_t)table[g] << 8 | table[b];
}

// A pixel without colour math: the main colour through table A.
template <bool kExtra>
inline uint32_t ppu_plain_pixel(const Ppu *ppu, uint16_t main, int x) {
    uint16_t c = ppu_word_colour<kExtra>(ppu, main, x);
    return ppu_pack_pixel(ppu->brightness_table, c & 31, (c >> 5) & 31, (c >> 10) & 31);
}

// A pixel under the rules: main and sub are the line-buffer words at x (sub
// is read only when the rules take the sub screen as the operand).
template <bool kExtra>
inline uint32_t ppu_math_pixel(const Ppu *ppu, const PpuMathRules &m, uint16_t main, uint16_t sub,
                               int x) {
    const uint8_t *a = ppu->brightness_table;
    uint16_t c = m.clip ? 0 : ppu_word_colour<kExtra>(ppu, main, x);
    int r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
    if (!((m.layers >> ((main >> 8) & 15)) & 1)) return ppu_pack_pixel(a, r, g, b);
    uint16_t operand = m.fixed;
    const uint8_t *table = m.table;
    if (m.sub_operand) {
        if (sub & 0xFF)
            operand = ppu_word_colour<kExtra>(ppu, sub, x);
        else
            table = a; // the fixed colour stands in for the backdrop, not halved
    }
    int or_ = operand & 31, og = (operand >> 5) & 31, ob = (operand >> 10) & 31;
    if (m.subtract) {
        r = r > or_ ? r - or_ : 0;
        g = g > og ? g - og : 0;
        b = b > ob ? b - ob : 0;
    } else {
        r += or_;
        g += og;
        b += ob;
    }
    return ppu_pack_pixel(table, r, g, b);
}
