// The DSP-1's commands as the firmware-free mode computes them (see
// dsp1_hle.h): the command table with each command's parameter and result
// word counts, and the computation of each command from the fixed-point
// building blocks (dsp1_hle_math.cpp). The timing trace of firmware mode
// uses the table too, to tell when a command's parameters are all in.
//
// One mend to the square root of $28: the table lookup interpolates between
// the roots at i = H >> 9 and i + 1 by the low 9 bits of H; an extra "minus
// the step when bit 9 of H is set" would pull every other interval one
// whole step low (the root of $4200 x $8000 would come out 23,175 instead
// of 23,529), so it is left out.
#include "coprocessors/dsp1_hle.h"

#include <math.h>
#include <string.h>

namespace {

struct CommandShape {
    uint8_t command;
    uint8_t parameters;
    uint8_t results;
};

const CommandShape kShapes[] = {
    {0x00, 2, 1}, // multiply
    {0x20, 2, 1}, // multiply, result OR 1
    {0x02, 7, 4}, // projection parameters
    {0x04, 2, 2}, // triangle
    {0x06, 3, 3}, // projection of a point
    {0x08, 3, 2}, // radius
    {0x0A, 1, 4}, // raster line coefficients
    {0x0C, 3, 2}, // rotation
    {0x10, 2, 2}, // inverse
    {0x18, 4, 1}, // range
    {0x28, 3, 1}, // distance
    {0x80, 0, 0}, // nothing
};

// (a x b) >> 15 of two 16-bit values, as a 32-bit value.
int32_t mul15(int32_t a, int32_t b) {
    return (int32_t)(((int64_t)a * b) >> 15);
}

int16_t word(const uint16_t *p, int i) {
    return (int16_t)p[i];
}

// The sum of three squares as the chip's 32-bit register holds it.
uint32_t sum_of_squares(int16_t x, int16_t y, int16_t z) {
    return (uint32_t)(x * x) + (uint32_t)(y * y) + (uint32_t)(z * z);
}

uint64_t integer_sqrt(uint64_t v) {
    uint64_t r = (uint64_t)sqrtl((long double)v);
    while (r * r > v) r--;
    while ((r + 1) * (r + 1) <= v) r++;
    return r;
}

bool distance(const uint16_t *p, uint16_t *r) {
    uint32_t u = sum_of_squares(word(p, 0), word(p, 1), word(p, 2));
    if (u == 0) {
        r[0] = 0;
        return true;
    }
    uint32_t folded = (int32_t)u < 0 ? ~u : u;
    int s = 0;
    while (s < 30 && !(folded & (1u << (29 - s)))) s++;
    uint16_t h;
    if (s == 30) {
        h = (uint16_t)((u << 15) & 0x8000);
    } else if (s == 0) {
        h = (uint16_t)(u >> 15);
    } else {
        uint32_t y = (u << s) >> 15;
        if (s == 4) {
            h = (uint16_t)(y - ((u & 0x7FFF) >> 11));
        } else {
            h = (uint16_t)(s & 1 ? (uint16_t)y >> 1 : y);
        }
    }
    if (h < 8192) return false;
    uint64_t i = h >> 9;
    uint16_t r0 = (uint16_t)integer_sqrt((i * 0x3FFF0005ull) >> 6);
    uint16_t r1 = (uint16_t)integer_sqrt(((i + 1) * 0x3FFF0005ull) >> 6);
    int16_t d = (int16_t)(r1 - r0);
    int32_t root = r0 + (((h & 0x1FF) * d) >> 9);
    r[0] = (uint16_t)(root >> (s >> 1));
    return true;
}

bool projection_parameters(Dsp1HleProjection *st, const uint16_t *p, uint16_t *r) {
    st->valid = 0;
    int16_t zenith = word(p, 6);
    if (zenith < -0x3800 || zenith > 0x3800) return false;
    int16_t p3 = word(p, 3), p4 = word(p, 4);
    int32_t sA = dsp1_hle_sin(word(p, 5)), cA = dsp1_hle_cos(word(p, 5));
    int32_t sZ = dsp1_hle_sin(zenith), cZ = dsp1_hle_cos(zenith);
    st->sinAzimuth = (int16_t)sA;
    st->cosAzimuth = (int16_t)cA;
    st->sinZenith = (int16_t)sZ;
    st->cosZenith = (int16_t)cZ;
    st->nx = (int16_t)mul15(sZ, -sA);
    st->ny = (int16_t)mul15(sZ, cA);
    st->nz = (int16_t)mul15(cZ, 0x7FFF);
    // The eye, then the screen centre in front of it.
    int32_t cx = word(p, 0) + mul15(st->nx, p3);
    int32_t cy = word(p, 1) + mul15(st->ny, p3);
    int32_t cz = word(p, 2) + mul15(st->nz, p3);
    st->gx = (int16_t)(cx - mul15(st->nx, p4));
    st->gy = (int16_t)(cy - mul15(st->ny, p4));
    st->gz = (int16_t)(cz - mul15(st->nz, p4));

    Dsp1HleFloat distanceN = dsp1_hle_normalise(p4);
    st->distanceCoef = distanceN.coefficient;
    st->distanceExp = distanceN.exponent;
    st->distance = p4;
    Dsp1HleFloat height = dsp1_hle_normalise((int16_t)cz);
    st->heightCoef = height.coefficient;
    st->heightExp = height.exponent;

    // Where the line of sight meets the ground: the height times the
    // tangent of the zenith angle away from the eye.
    Dsp1HleFloat invCos = dsp1_hle_inverse((int16_t)cZ, 0);
    Dsp1HleFloat t = dsp1_hle_normalise((int16_t)mul15(height.coefficient, invCos.coefficient));
    int32_t k =
        mul15(sZ, dsp1_hle_truncate(t.coefficient, invCos.exponent + height.exponent + t.exponent));
    r[2] = (uint16_t)(cx + mul15(k, sA));
    r[3] = (uint16_t)(cy - mul15(cA, k));

    // The horizon's offset: minus the distance times the cotangent.
    st->distanceCosZenith = (int16_t)mul15(p4, cZ);
    Dsp1HleFloat invSin = dsp1_hle_inverse((int16_t)sZ, 0);
    Dsp1HleFloat w = dsp1_hle_normalise(st->distanceCosZenith);
    int32_t z = invSin.coefficient * w.coefficient;
    int g = -dsp1_hle_normalise_product(z).exponent;
    int32_t shifted = (int32_t)(-(int64_t)(z >> 15) * (1 << g));
    r[1] = (uint16_t)dsp1_hle_truncate(shifted, invSin.exponent + w.exponent - g);
    r[0] = 0;

    st->invCosZenithCoef = invCos.coefficient;
    st->invCosZenithExp = invCos.exponent;
    st->valid = 1;
    return true;
}

// The (R, exponent) pair of $06's depth.
Dsp1HleFloat normalise_depth(int64_t depth) {
    int64_t folded = depth < 0 ? ~depth : depth;
    if (folded & (1ll << 29)) return {(int16_t)(depth >> 15), -15};
    for (int i = 1; i <= 29; i++) {
        if (!(folded & (1ll << (29 - i)))) continue;
        int64_t coefficient = (int64_t)((uint64_t)depth << i) >> 15;
        if (i == 4) coefficient -= (depth & 0x7FFF) >> 11;
        return {(int16_t)coefficient, (int16_t)(i - 15)};
    }
    return {(int16_t)((int64_t)((uint64_t)depth << 30) >> 15), 15};
}

// Truncate of a 32-bit product normalised, with `base` added to its
// exponent.
int32_t scaled_product(int32_t scale, int32_t u, int base) {
    Dsp1HleFloat n = dsp1_hle_normalise_product((int32_t)((int64_t)scale * u));
    return dsp1_hle_truncate(n.coefficient, base + n.exponent);
}

bool project_point(const Dsp1HleProjection *st, const uint16_t *p, uint16_t *r) {
    const int16_t g[3] = {st->gx, st->gy, st->gz};
    Dsp1HleFloat n[3];
    int m = 29;
    for (int i = 0; i < 3; i++) {
        n[i] = dsp1_hle_normalise_double((int32_t)word(p, i) - g[i]);
        if (n[i].exponent < m) m = n[i].exponent;
    }
    int sh = 16 - m;
    int32_t q[3];
    for (int i = 0; i < 3; i++) {
        int d = n[i].exponent - m;
        int32_t half = n[i].coefficient >> 1;
        q[i] = d <= 0 ? mul15(half, 0x7FFF) : d < 16 ? half >> d : 0;
    }
    int16_t dot = (int16_t)(-mul15(q[0], st->nx) - mul15(q[1], st->ny) - mul15(q[2], st->nz));
    int64_t a = sh >= 0 ? (int64_t)dot * ((int64_t)1 << sh) : (int64_t)dot >> -sh;
    int64_t depth = a == -1 ? (int64_t)(uint16_t)st->distance : st->distance + (a >> 1);
    Dsp1HleFloat rn = normalise_depth(depth);
    Dsp1HleFloat inverse = dsp1_hle_inverse(rn.coefficient, 0);
    int32_t scale = mul15(inverse.coefficient, st->distanceCoef);
    int base = sh + st->distanceExp + rn.exponent;

    int32_t sA = st->sinAzimuth, cA = st->cosAzimuth;
    int32_t sZ = st->sinZenith, cZ = st->cosZenith;
    int16_t h = (int16_t)(mul15(q[0], mul15(cA, 0x7FFF)) + mul15(q[1], mul15(sA, 0x7FFF)));
    r[0] = (uint16_t)scaled_product(scale, h, base);
    int16_t v = (int16_t)(mul15(q[0], mul15(cZ, -sA)) + mul15(q[1], mul15(cZ, cA)) +
                          mul15(q[2], mul15(-sZ, 0x7FFF)));
    r[1] = (uint16_t)scaled_product(scale, v, base);
    Dsp1HleFloat s = dsp1_hle_normalise((int16_t)scale);
    r[2] = (uint16_t)dsp1_hle_truncate(s.coefficient, rn.exponent + inverse.exponent +
                                                          st->distanceExp + s.exponent - 7);
    return true;
}

void raster_line(const Dsp1HleProjection *st, const uint16_t *p, uint16_t *r) {
    int32_t sA = st->sinAzimuth, cA = st->cosAzimuth;
    int16_t line = (int16_t)(mul15(st->sinZenith, word(p, 0)) + st->distanceCosZenith);
    Dsp1HleFloat inverse = dsp1_hle_inverse(line, 7);
    int32_t q = inverse.coefficient * st->heightCoef;
    int32_t a = scaled_product(1, q, inverse.exponent + st->heightExp);
    r[0] = (uint16_t)mul15(a, cA);
    r[2] = (uint16_t)mul15(a, sA);
    int32_t b = scaled_product(q >> 15, st->invCosZenithCoef,
                               inverse.exponent + st->heightExp + st->invCosZenithExp);
    r[1] = (uint16_t)mul15(b, -sA);
    r[3] = (uint16_t)mul15(b, cA);
}

bool compute(Dsp1HleProjection *st, uint8_t command, const uint16_t *p, uint16_t *r) {
    switch (command) {
    case 0x00: r[0] = (uint16_t)mul15(word(p, 0), word(p, 1)); return true;
    case 0x20: r[0] = (uint16_t)(mul15(word(p, 0), word(p, 1)) | 1); return true;
    case 0x02: return st && projection_parameters(st, p, r);
    case 0x04: {
        int16_t angle = word(p, 0), radius = word(p, 1);
        r[0] = (uint16_t)mul15(radius, dsp1_hle_sin(angle));
        r[1] = (uint16_t)mul15(radius, dsp1_hle_cos(angle));
        return true;
    }
    case 0x06: return st && st->valid && project_point(st, p, r);
    case 0x08: {
        uint32_t twice = sum_of_squares(word(p, 0), word(p, 1), word(p, 2)) * 2;
        r[0] = (uint16_t)twice;
        r[1] = (uint16_t)(twice >> 16);
        return true;
    }
    case 0x0A:
        if (!st || !st->valid) return false;
        raster_line(st, p, r);
        return true;
    case 0x0C: {
        int32_t s = dsp1_hle_sin(word(p, 0)), c = dsp1_hle_cos(word(p, 0));
        int16_t x = word(p, 1), y = word(p, 2);
        r[0] = (uint16_t)(mul15(s, y) + mul15(c, x));
        r[1] = (uint16_t)(mul15(c, y) - mul15(s, x));
        return true;
    }
    case 0x10: {
        Dsp1HleFloat inverse = dsp1_hle_inverse(word(p, 0), word(p, 1));
        r[0] = (uint16_t)inverse.coefficient;
        r[1] = (uint16_t)inverse.exponent;
        return true;
    }
    case 0x18: {
        int16_t radius = word(p, 3);
        uint32_t range =
            sum_of_squares(word(p, 0), word(p, 1), word(p, 2)) - (uint32_t)(radius * radius);
        r[0] = (uint16_t)((int32_t)range >> 15);
        return true;
    }
    case 0x28: return distance(p, r);
    case 0x80: return true;
    default: return false;
    }
}

} // namespace

int dsp1_hle_command_shape(uint8_t command, int *parameters, int *results) {
    for (const CommandShape &shape : kShapes) {
        if (shape.command != command) continue;
        if (parameters) *parameters = shape.parameters;
        if (results) *results = shape.results;
        return 1;
    }
    return 0;
}

int dsp1_hle_execute_state(Dsp1HleProjection *state, uint8_t command, const uint16_t *parameters,
                           int parameter_count, uint16_t *results, int result_capacity,
                           int *result_count) {
    if (result_count) *result_count = 0;
    int in = 0, out = 0;
    if (!dsp1_hle_command_shape(command, &in, &out)) return 0;
    if (parameter_count != in || result_capacity < out) return 0;
    if ((in && !parameters) || (out && !results)) return 0;
    uint16_t computed[kDsp1HleResultWords] = {};
    if (!compute(state, command, parameters, computed)) return 0;
    if (out) memcpy(results, computed, out * sizeof(uint16_t));
    if (result_count) *result_count = out;
    return 1;
}

int dsp1_hle_execute(uint8_t command, const uint16_t *parameters, int parameter_count,
                     uint16_t *results, int result_capacity, int *result_count) {
    return dsp1_hle_execute_state(nullptr, command, parameters, parameter_count, results,
                                  result_capacity, result_count);
}

void dsp1_hle_state_reset(Dsp1HleProjection *state) {
    if (state) *state = Dsp1HleProjection{};
}
