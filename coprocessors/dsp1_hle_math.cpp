// The fixed-point building blocks of the DSP-1's firmware-free commands
// (see dsp1_hle.h): sine and cosine, the normalisations, truncation and the
// reciprocal by Newton steps. Values are 16-bit signed, products 32-bit
// signed; intermediate sums are kept in 64 bits so that nothing overflows
// before a value is cut to 16 bits where the chip would store it.
#include "coprocessors/dsp1_hle.h"

#include <math.h>

namespace {

const double kPi = 3.14159265358979323846;

// A double scaled by 32,768 as a 16-bit value: saturated above and below,
// truncated towards 0 between.
int16_t scaled_to_16(double value) {
    double scaled = value * 32768.0;
    if (scaled >= 32767.0) return 0x7FFF;
    if (scaled <= -32768.0) return -32768;
    return (int16_t)(int32_t)scaled;
}

// The coarse table entries for the angle's high byte: the sine and the
// cosine (the sine a quarter turn on), and the fine angle in radians x
// 32,768.
struct Coarse {
    int16_t s, c;
    double cDouble; // c before conversion, for the cosine's saturation
    int32_t fine;
};

Coarse coarse(int32_t angle) {
    int32_t high = angle & 0xFF00;
    Coarse out;
    out.s = scaled_to_16(sin(high * kPi / 32768.0));
    out.cDouble = sin((high + 0x4000) * kPi / 32768.0);
    out.c = scaled_to_16(out.cDouble);
    out.fine = ((angle & 0xFF) * 102944) >> 15;
    return out;
}

// Shift that brings bit 14 up to the highest set bit of a folded 15-bit
// value; 15 for 0.
int shift_to_bit14(uint32_t folded) {
    int n = 0;
    while (n < 15 && !(folded & (0x4000u >> n))) n++;
    return n;
}

Dsp1HleFloat normalise_folded(uint16_t value, bool negative) {
    uint16_t folded = negative ? (uint16_t)(value ^ 0xFFFF) : value;
    int n = shift_to_bit14(folded & 0x7FFF);
    return {(int16_t)(uint16_t)(value << n), (int16_t)-n};
}

} // namespace

int16_t dsp1_hle_sin(int16_t angle) {
    if (angle < 0) {
        if (angle == -32768) return 0;
        return (int16_t)-dsp1_hle_sin((int16_t)-angle);
    }
    Coarse t = coarse(angle);
    int32_t sum = t.s + ((t.c * t.fine) >> 15);
    return sum >= 32768 ? 0x7FFF : (int16_t)sum;
}

int16_t dsp1_hle_cos(int16_t angle) {
    if (angle == -32768) return -32768;
    int32_t a = angle < 0 ? -angle : angle;
    Coarse t = coarse(a);
    int32_t d = (t.s * t.fine) >> 15;
    if (t.cDouble * 32768.0 >= 32767.0) return (int16_t)(0x7FFF - d);
    int32_t r = t.c - d;
    return r < -32768 ? -32767 : (int16_t)r;
}

Dsp1HleFloat dsp1_hle_normalise(int16_t value) {
    return normalise_folded((uint16_t)value, value < 0);
}

Dsp1HleFloat dsp1_hle_normalise_product(int32_t product) {
    return normalise_folded((uint16_t)(product >> 15), ((uint32_t)product >> 30) & 1);
}

Dsp1HleFloat dsp1_hle_normalise_double(int32_t d) {
    uint32_t folded = d < 0 ? ~(uint32_t)d : (uint32_t)d;
    for (int s = 1; s <= 29; s++) {
        if (!(folded & (1u << (29 - s)))) continue;
        int32_t coefficient = (int32_t)((uint32_t)d << s) >> 15;
        if (s == 4) coefficient -= (d >> 11) & 15;
        return {(int16_t)coefficient, (int16_t)(s - 1)};
    }
    return {(int16_t)((int32_t)((uint32_t)d << 30) >> 15), 29};
}

int32_t dsp1_hle_truncate(int32_t coefficient, int exponent) {
    if (exponent > 0) {
        if (coefficient > 0) return 0x7FFF;
        return coefficient < 0 ? -32767 : 0;
    }
    if (exponent < 0) return -exponent > 15 ? 0 : coefficient >> -exponent;
    return coefficient;
}

int32_t dsp1_hle_newton(int32_t x, int32_t d) {
    int64_t step = ((int64_t)x * d) >> 15;
    return (int32_t)(((((step * -d) >> 15) + d) * 2));
}

int32_t dsp1_hle_estimate(int32_t x) {
    int64_t numerator = ((((int64_t)x >> 1) - 8192) & 0x7FFFFFC0) + 0x20002000;
    int64_t denominator = ((int64_t)x >> 7) << 7;
    int64_t d0 = denominator ? numerator / denominator : 0x7FFF;
    if (d0 > 0x7FFF) d0 = 0x7FFF;
    return dsp1_hle_newton(x, (int32_t)d0);
}

Dsp1HleFloat dsp1_hle_inverse(int16_t value, int16_t exponent) {
    int32_t e = exponent;
    if (value == 0) return {0x7FFF, 47};
    if (value == -32768) return {(int16_t)0xC000, (int16_t)(1 - e)};
    if (value == -16384) return {(int16_t)0xC000, (int16_t)(2 - e)};
    bool negative = value < 0;
    int32_t d = negative ? -value : value;
    if (d >= 0x4000) {
        if (value == 0x4000) return {0x7FFF, (int16_t)(1 - e)};
        int32_t c = dsp1_hle_newton(d, dsp1_hle_estimate(d));
        return {(int16_t)(negative ? -c : c), (int16_t)(1 - e)};
    }
    int k = 0;
    do {
        d *= 2;
        k++;
    } while (d <= 16382);
    int32_t f = d;
    if (f == 0x4000) {
        if (!negative) return {0x7FFF, (int16_t)(1 - e + k)};
        return {(int16_t)0xC000, (int16_t)(1 - e + k + 1)};
    }
    int32_t c = dsp1_hle_newton(f, dsp1_hle_estimate(f));
    return {(int16_t)(negative ? -c : c), (int16_t)(1 - e + k)};
}
