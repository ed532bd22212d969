// The screen colour table: screen models, the colour-space conversion and
// the frame mapping. See color_lut.h.
#include "console/color_lut.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Chromaticity {
    double x, y;
};

// Primaries and white point of a colour space.
struct ColourSpace {
    Chromaticity red, green, blue, white;
};

// Each level is raised to gamma and scaled by gain before the colour-space conversion. black_level
// lifts every encoded value, including black.
struct ScreenModel {
    const char *id; // the QUARNEL_SCREEN value
    double gamma, black_level, gain;
    ColourSpace space;
};

typedef double Matrix[3][3];

} // namespace

// Indexed by kind, where 0 is the raw mode without a table.
static const char *const names[4] = {"Raw", "CRT", "Composite", "Trinitron"};

// The sRGB primaries and D65 white point, which is the target space of every table.
static const ColourSpace kSrgb = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.329}};

// Kinds 1-3; the screens share every chromaticity but the red and green x.
static const ScreenModel kModels[3] = {
    {"crt", 2.4, 0.004, 0.92, {{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, {0.3127, 0.329}}},
    {"composite", 2.5, 0.012, 0.90, {{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, {0.3127, 0.329}}},
    {"trinitron",
     2.35,
     0.002,
     0.95,
     {{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}, {0.3127, 0.329}}},
};

// Allocated on the first successful setup and reused afterwards. g_active tells snes_color_lut_map
// whether to look values up in it.
static uint32_t *g_lut;
static bool g_active;

// ---------------------------------------------------------------------------
// Matrices

static void xyz_column(Chromaticity c, double *out) {
    // The XYZ of a chromaticity scaled to Y = 1, so only the column's relative scale is left to
    // find.
    out[0] = c.x / c.y;
    out[1] = 1.0;
    out[2] = (1.0 - c.x - c.y) / c.y;
}

// 3 x 3 inverse by cofactors over the determinant.
static void invert(const Matrix m, Matrix out) {
    double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    out[0][0] = c00 / det;
    out[1][0] = c01 / det;
    out[2][0] = c02 / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
}

static void multiply(const Matrix a, const Matrix b, Matrix out) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// Linear RGB to CIE XYZ: the primaries' columns scaled so that RGB (1, 1,
// 1) gives the white point.
static void rgb_to_xyz(const ColourSpace &space, Matrix out) {
    double columns[3][3];
    xyz_column(space.red, columns[0]);
    xyz_column(space.green, columns[1]);
    xyz_column(space.blue, columns[2]);
    Matrix primaries, inverse;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) primaries[r][c] = columns[c][r];
    invert(primaries, inverse);
    double white[3];
    xyz_column(space.white, white);
    // The scales solve primaries × scale = white, so RGB (1, 1, 1) lands exactly on the white
    // point.
    for (int c = 0; c < 3; c++) {
        double scale =
            inverse[c][0] * white[0] + inverse[c][1] * white[1] + inverse[c][2] * white[2];
        for (int r = 0; r < 3; r++) out[r][c] = primaries[r][c] * scale;
    }
}

// ---------------------------------------------------------------------------
// Building

// A linear sRGB value to its 8-bit encoding, lifted by the black level.
static uint32_t encode(double v, double black_level) {
    // Negative values clamp to the black level. With the crt model (0.004), v = 0 gives u = 0.004,
    // encoded 12.92 × 0.004 ≈ 0.052, stored as 13.
    double u = v < 0 ? black_level : fmin(1.0, v) * (1.0 - black_level) + black_level;
    double encoded;
    if (u >= 1.0)
        encoded = 1.0;
    else if (u <= 0.0031308)
        encoded = 12.92 * u;
    else
        encoded = 1.055 * pow(u, 1.0 / 2.4) - 0.055;
    return (uint32_t)(int)(fmin(1.0, encoded) * 255.0 + 0.5);
}

// The index holds three 5-bit levels: bits 0-4 feed the red primary, 5-9 green, 10-14 blue. Each
// entry packs red, green and blue into bits 16-23, 8-15 and 0-7.
static void build_table(const ScreenModel &model, uint32_t *lut) {
    Matrix screen, srgb, srgb_inverse, convert;
    rgb_to_xyz(model.space, screen);
    rgb_to_xyz(kSrgb, srgb);
    invert(srgb, srgb_inverse);
    multiply(srgb_inverse, screen, convert);
    double linear[32];
    // Gain caps the top level. For crt, level 31 gives min(1, 1 × 0.92) = 0.92, so full white is
    // dimmed before conversion.
    for (int c = 0; c < 32; c++) linear[c] = fmin(1.0, pow(c / 31.0, model.gamma) * model.gain);
    for (uint32_t index = 0; index < kColorLutEntries; index++) {
        double in[3] = {linear[index & 31], linear[(index >> 5) & 31], linear[(index >> 10) & 31]};
        uint32_t entry = 0;
        for (int r = 0; r < 3; r++) {
            double v = convert[r][0] * in[0] + convert[r][1] * in[1] + convert[r][2] * in[2];
            entry = entry << 8 | encode(v, model.black_level);
        }
        lut[index] = entry;
    }
}

// ---------------------------------------------------------------------------
// Interface

uint32_t snes_color_lut_setup_kind(uint32_t kind) {
    // Cleared first, so a refused kind or a failed allocation leaves snes_color_lut_map copying.
    g_active = false;
    if (kind == kColorLutRaw) return 0;
    // Returns 0 for raw, all ones for an unknown kind or no memory, and 1 once a table is built.
    if (kind > kColorLutTrinitron) return 0xFFFFFFFFu;
    if (!g_lut) g_lut = (uint32_t *)malloc(kColorLutEntries * sizeof(uint32_t));
    if (!g_lut) return 0xFFFFFFFFu;
    build_table(kModels[kind - 1], g_lut);
    g_active = true;
    return 1;
}

int snes_color_lut_setup(void) {
    const char *value = getenv("QUARNEL_SCREEN");
    uint32_t kind = 0;
    // An unset, unknown or raw value returns 0 without building a table.
    if (!value || !snes_color_lut_kind_from_name(value, &kind) || kind == kColorLutRaw) return 0;
    return snes_color_lut_setup_kind(kind) == 1 ? 1 : 0;
}

bool snes_color_lut_kind_from_name(const char *name, uint32_t *kind) {
    if (!name || !kind) return false;
    if (strcmp(name, "raw") == 0) {
        *kind = kColorLutRaw;
        return true;
    }
    for (uint32_t i = 0; i < 3; i++) {
        if (strcmp(name, kModels[i].id) == 0) {
            *kind = i + 1;
            return true;
        }
    }
    return false;
}

const char *snes_color_lut_kind_name(uint32_t kind) {
    // Any kind out of range reads as "Raw".
    return kind <= kColorLutTrinitron ? names[kind] : names[kColorLutRaw];
}

bool snes_color_lut_active(void) {
    return g_active;
}

void snes_color_lut_map(const uint32_t *src, uint32_t *dst, size_t count) {
    if (!g_active) {
        // memmove allows the two buffers to overlap. The lookup loop also works in place, because
        // each pixel is read before it is written.
        if (src != dst) memmove(dst, src, count * sizeof(uint32_t));
        return;
    }
    for (size_t i = 0; i < count; i++) {
        uint32_t p = src[i];
        // The top five bits of each colour byte form the index, and the alpha byte passes through.
        // For p = $FFF80800, red $F8 gives 31 and green $08 gives 1, so the index is 31 | 1 << 5 =
        // 63.
        uint32_t index = ((p >> 19) & 31) | ((p >> 11) & 31) << 5 | ((p >> 3) & 31) << 10;
        dst[i] = (p & 0xFF000000u) | g_lut[index];
    }
}
