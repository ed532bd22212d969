// The DSP-1's firmware-free mode. The fixed-point building blocks against
// values computed here from their definitions (double and 64-bit
// arithmetic) and against the real functions they approximate; the command
// table through the pure entry points, with one projection viewpoint
// followed by hand; the host port on a bare chip without firmware, clocked
// one DSP cycle at a time so that every busy time shows as the number of
// cycles before RQM returns; the stop with its report; save and load in
// every phase; foreign save blocks; and a test cartridge on the whole
// machine with no firmware file anywhere.
#include "coprocessors/dsp1.h"
#include "coprocessors/dsp1_hle.h"
#include "support/bare_chip.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Angles in these tests are signed 16-bit values with one unit equal to kPi / 32,768 radians, so
// $4000 is a quarter turn and -32,768 a half turn.
const double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Building blocks

// A double x 32,768 as the coarse table stores it.
int64_t table_value(double v) {
    // Saturates at the top instead of wrapping: a quarter-turn sine scales to exactly 32,768 and
    // is stored as 32,767. Anything inside the range is truncated toward zero, so sin(pi / 4) x
    // 32,768 = 23,170.47 becomes 23,170.
    double scaled = v * 32768.0;
    if (scaled >= 32767.0) return 32767;
    if (scaled <= -32768.0) return -32768;
    return (int64_t)trunc(scaled);
}

// Negative angles use odd symmetry. The one exception is -32,768, whose negation does not fit in
// 16 bits; it is a half turn, so its sine is 0 directly.
int64_t reference_sin(int64_t a) {
    if (a < 0) return a == -32768 ? 0 : -reference_sin(-a);
    // The high byte picks the table entry. The low byte times 102,944 >> 15 (about pi) turns the
    // rest of the angle into radians x 32,768; for example, low byte $FF gives 26,250,720 >> 15 =
    // 801.
    int64_t coarse = a & 0xFF00, fine = ((a & 0xFF) * 102944) >> 15;
    int64_t s = table_value(sin(coarse * kPi / 32768.0));
    // A quarter turn ($4000) ahead of the coarse angle, so this is the table's cosine of the
    // coarse angle.
    int64_t c = table_value(sin((coarse + 0x4000) * kPi / 32768.0));
    // First-order correction sin(coarse + f) = sin(coarse) + cos(coarse) x f, with the product
    // scaled back by >> 15. A sum that reaches 32,768 is clamped to 32,767.
    int64_t sum = s + ((c * fine) >> 15);
    return sum >= 32768 ? 32767 : sum;
}

// Cosine is even, so negative angles fold onto positive ones. -32,768, which cannot be negated, is
// a half turn and returns -32,768 at once.
int64_t reference_cos(int64_t a) {
    if (a == -32768) return -32768;
    if (a < 0) a = -a;
    int64_t coarse = a & 0xFF00, fine = ((a & 0xFF) * 102944) >> 15;
    int64_t s = table_value(sin(coarse * kPi / 32768.0));
    // Kept as a double so that the saturating case can be recognised before table_value clamps it.
    double c = sin((coarse + 0x4000) * kPi / 32768.0);
    // The correction term for cos(coarse + f) = cos(coarse) - sin(coarse) x f, scaled back by >>
    // 15.
    int64_t d = (s * fine) >> 15;
    // Where the scaled cosine would saturate, the result is 32,767 minus the correction. Angle 0,
    // for example, gives s = 0, d = 0 and so $7FFF.
    if (c * 32768.0 >= 32767.0) return 32767 - d;
    int64_t r = table_value(c) - d;
    return r < -32768 ? -32767 : r;
}

// 256 evenly spaced coarse angles over the whole signed range. Added to these are angles with
// nonzero low bytes and angles next to quadrant edges, where the fine correction and the sign
// folding both matter.
std::vector<int> test_angles() {
    std::vector<int> angles;
    for (int a = -0x8000; a < 0x8000; a += 0x100) angles.push_back(a);
    for (int a : {0x0001, 0x0080, 0x00FF, 0x1234, 0x3FFF, 0x4001, 0x5A5A, 0x7FFF, -0x0001, -0x00FF,
                  -0x4000, -0x7FFF, -0x1234}) {
        angles.push_back(a);
    }
    return angles;
}

// Fixed points come first. After that, every test angle must match the reference bit for bit and
// also lie within 14 of the true value scaled by 32,768.
TEST(Dsp1HleMath, SinAndCosFollowTheTableAndTheFineCorrection) {
    EXPECT_EQ(dsp1_hle_sin(-32768), 0);
    EXPECT_EQ(dsp1_hle_cos(-32768), -32768);
    EXPECT_EQ(dsp1_hle_sin(0), 0);
    EXPECT_EQ(dsp1_hle_cos(0), 0x7FFF);
    EXPECT_EQ(dsp1_hle_sin(0x4000), 0x7FFF);
    for (int a : test_angles()) {
        SCOPED_TRACE(a);
        EXPECT_EQ(dsp1_hle_sin((int16_t)a), reference_sin(a));
        EXPECT_EQ(dsp1_hle_cos((int16_t)a), reference_cos(a));
        // Within the table's reach of the true values: the fine step is at
        // most 255 x pi / 32,768 radians, a second-order error of under 10,
        // plus a few truncations.
        EXPECT_NEAR(dsp1_hle_sin((int16_t)a), 32768.0 * sin(a * kPi / 32768.0), 14.0);
        EXPECT_NEAR(dsp1_hle_cos((int16_t)a), 32768.0 * cos(a * kPi / 32768.0), 14.0);
    }
}

// The shift that brings bit 14 level with the highest bit of |v| (folded).
int reference_shift(int64_t folded) {
    // Scans down from bit 14 and returns the distance of the first set bit from bit 14. For
    // example, 1 has only bit 0 set, giving 14. A folded value of 0 (from 0 or from -1) has no set
    // bit and gives 15.
    for (int n = 0; n < 15; n++) {
        if (folded & (0x4000 >> n)) return n;
    }
    return 15;
}

// Tests values on both sides of every bit boundary: 1 << b, all ones up to bit b, and the two
// matching negatives, plus 0, -1 and both 16-bit extremes.
TEST(Dsp1HleMath, NormaliseAroundEveryBit) {
    std::vector<int> values = {0, -1, 0x7FFF, -0x8000};
    for (int b = 0; b < 15; b++) {
        for (int v : {1 << b, (2 << b) - 1, -(1 << b), -(1 << b) - 1}) values.push_back(v);
    }
    for (int v : values) {
        SCOPED_TRACE(v);
        // Negative values are folded with ~v, so leading sign bits count like leading zeros. For
        // example, -4 folds to 3, whose top bit is bit 1, so n = 13 and the coefficient is -4 x
        // 8,192 = -32,768.
        int n = reference_shift(v < 0 ? ~v : v);
        Dsp1HleFloat got = dsp1_hle_normalise((int16_t)v);
        EXPECT_EQ(got.exponent, -n);
        // The coefficient is v shifted left by n and cut to 16 bits. For 0 and for -1, n is 15,
        // giving coefficients 0 and -32,768.
        EXPECT_EQ(got.coefficient, (int16_t)(v * (1 << n)));
        // 0 and -1 have no significant bit to bring up, so the magnitude check applies only to the
        // other values.
        if (v != 0 && v != -1) {
            EXPECT_GE(abs(got.coefficient), 0x3FFF) << "normalised to bit 14";
        }
    }
    // A product: P >> 15 with the sign of bit 30, so -32,768 squared
    // ($4000_0000) folds to $7FFF and keeps its $8000.
    Dsp1HleFloat square = dsp1_hle_normalise_product(0x40000000);
    EXPECT_EQ(square.coefficient, -32768);
    EXPECT_EQ(square.exponent, 0);
    // 3 x $1000 x $7FFF >> 15 = 12,287 ($2FFF): one shift.
    Dsp1HleFloat product = dsp1_hle_normalise_product(3 * 0x1000 * 0x7FFF);
    // 12,287 has its top bit at 13, so one left shift gives 24,574 with exponent -1.
    EXPECT_EQ(product.coefficient, 24574);
    EXPECT_EQ(product.exponent, -1);
}

// The same idea for 32-bit values: values next to every bit up to bit 16, plus ±65,535.
TEST(Dsp1HleMath, NormaliseDoubleAroundEveryBit) {
    std::vector<int32_t> values = {0, -1, 65535, -65535};
    for (int b = 0; b < 17; b++) {
        for (int32_t v : {1 << b, (2 << b) - 1, -(1 << b), -(1 << b) - 1}) values.push_back(v);
    }
    for (int32_t d : values) {
        SCOPED_TRACE(d);
        // Folded in 64 bits: the value is widened first and then complemented, exactly as in the
        // 16-bit case.
        int64_t folded = d < 0 ? ~(int64_t)d : d;
        int s = 30;
        // s is the shift that moves the highest set bit (searched from bit 28 down) up to bit 29.
        // A value with no set bit, 0 or -1, gets s = 30.
        for (int bit = 28; bit >= 0; bit--) {
            if (folded & (1ll << bit)) {
                s = 29 - bit;
                break;
            }
        }
        Dsp1HleFloat got = dsp1_hle_normalise_double(d);
        int64_t scaled = s == 30 ? (int64_t)d * (1ll << 30) : (int64_t)d * (1ll << s);
        // The coefficient is the top 16 bits of the shifted value. For d = 1, s = 29 and 2^29 >>
        // 15 = $4000 with exponent 28. For d = 65,535, s = 14 and 65,535 x 16,384 >> 15 gives
        // 32,767 with exponent 13.
        EXPECT_EQ(got.coefficient, (int16_t)(int32_t)(scaled >> 15));
        // In every case this works out to s - 1, so the empty values 0 and -1 report 29.
        EXPECT_EQ(got.exponent, s == 30 ? 29 : s - 1);
    }
}

// The cases fix Truncate(c, e). A nonzero c with a positive e saturates to 32,767 or -32,767, and
// zero stays zero. A negative e is a right shift rounding toward minus infinity (-5 >> 15 = -1,
// -$4001 >> 1 = -$2001). At e = -16 even a negative c gives 0.
TEST(Dsp1HleMath, Truncate) {
    struct Case {
        int32_t c;
        int e;
        int32_t out;
    } cases[] = {
        {100, 1, 0x7FFF}, {-100, 3, -32767}, {0, 5, 0},     {0x4000, -3, 0x800},
        {-5, -15, -1},    {-0x4000, -16, 0}, {123, 0, 123}, {-0x4001, -1, -0x2001},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dsp1_hle_truncate(c.c, c.e), c.out) << c.c << " " << c.e;
    }
}

// Three examples from the table. Zero has no inverse and gives the largest value, $7FFF x 2^47,
// whatever its exponent. -1 x 2^3 = -8 gives -1/8 = -16,384 x 2^-2. $3000 x 2^5 = 12 gives 1/12,
// that is 21,846 x 2^-3.
TEST(Dsp1HleMath, InverseAcrossSignsAndPowersOfTwo) {
    struct Special {
        int16_t v, e, coefficient, exponent;
    } specials[] = {
        {0, 0, 0x7FFF, 47},      {0, -9, 0x7FFF, 47},    {-32768, 3, -16384, -2},
        {-16384, 3, -16384, -1}, {0x4000, 0, 0x7FFF, 1}, {1, 0, 0x7FFF, 15},
        {-1, 0, -16384, 16},     {0x3000, 5, 21846, -3}, {23170, 0, 23170, 1},
        {181, 7, 23172, 1},      {26880, 0, 19972, 1},
    };
    for (const Special &s : specials) {
        Dsp1HleFloat got = dsp1_hle_inverse(s.v, s.e);
        EXPECT_EQ(got.coefficient, s.coefficient) << s.v << " " << s.e;
        EXPECT_EQ(got.exponent, s.exponent) << s.v << " " << s.e;
    }
    // Tests powers of two, their neighbours, three times each power and runs of ones, each with
    // both signs. 3 << 14 does not fit in 16 bits, so the range check drops it.
    std::vector<int> values;
    for (int b = 0; b < 15; b++) {
        for (int v : {1 << b, 3 << b, (1 << b) + 1, 0x7FFF >> b}) {
            if (v < 0x8000) values.push_back(v), values.push_back(-v);
        }
    }
    for (int v : values) {
        for (int e : {0, 4, -3}) {
            Dsp1HleFloat got = dsp1_hle_inverse((int16_t)v, (int16_t)e);
            // Reads the result back as coefficient / 32,768 x 2^exponent and requires it to match
            // the true inverse to within 1/2,048, relative.
            double value = got.coefficient / 32768.0 * pow(2.0, got.exponent);
            double expected = 1.0 / (v / 32768.0 * pow(2.0, e));
            EXPECT_NEAR(value / expected, 1.0, 1.0 / 2048) << v << " x 2^" << e;
        }
    }
}

// ---------------------------------------------------------------------------
// Commands

struct CommandCase {
    const char *what;
    uint8_t command;
    // The words sent after the command byte. results holds every word the command returns, so an
    // empty list means it returns none.
    std::vector<uint16_t> parameters;
    std::vector<uint16_t> results;
};

// Worked by hand from the definitions (Sin($4000) = $7FFF, Cos($4000) = 0,
// Cos(0) = $7FFF).
const CommandCase kCommands[] = {
    {"multiply", 0x00, {0x4000, 0x4000}, {0x2000}},
    {"multiply, OR 1", 0x20, {0x4000, 0x4000}, {0x2001}},
    {"multiply, negative", 0x00, {0xC000, 0x3000}, {0xE800}},
    {"inverse of 0", 0x10, {0, 3}, {0x7FFF, 47}},
    {"inverse of 3/8 x 2^5: 2/3 x 2^-3", 0x10, {0x3000, 5}, {21846, 0xFFFD}},
    {"radius 3, 4, 12", 0x08, {3, 4, 12}, {338, 0}},
    {"radius wraps in 32 bits", 0x08, {0x8000, 0x8000, 0x8000}, {0x0000, 0x8000}},
    {"triangle at 0", 0x04, {0, 1000}, {0, 999}},
    {"triangle at 90 degrees", 0x04, {0x4000, (uint16_t)-1000}, {(uint16_t)-1000, 0}},
    {"rotation by 0", 0x0C, {0, 1000, (uint16_t)-2000}, {999, (uint16_t)-2000}},
    {"rotation by 90 degrees",
     0x0C,
     {0x4000, 1000, (uint16_t)-2000},
     {(uint16_t)-2000, (uint16_t)-999}},
    {"range 0", 0x18, {3, 4, 12, 13}, {0}},
    {"range", 0x18, {1000, 2000, 0, 0}, {152}},
    {"range wraps in 32 bits", 0x18, {0x8000, 0x8000, 0x8000, 0}, {0x8000}},
    // U = 169,000,000, first bit 27: s = 2, H = 20,629, i = 40; roots
    // 25,904 and 26,226; 25,904 + (149 x 322 >> 9) = 25,997, >> 1.
    {"distance 13,000", 0x28, {3000, 4000, 12000}, {12998}},
    // U = 529,000,000, s = 1, H = 16,143 ($3F0F, bit 9 set), i = 31; roots
    // 22,804 and 23,169; 22,804 + (271 x 365 >> 9) = 22,997.
    {"distance 23,000", 0x28, {23000, 0, 0}, {22997}},
    {"distance 0", 0x28, {0, 0, 0}, {0}},
    {"nothing", 0x80, {}, {}},
};

// out is filled with $AAAA and count with -1 beforehand, so a result word the call did not write,
// or a count it did not set, shows up as a mismatch.
TEST(Dsp1HleCommands, TableOfResults) {
    for (const CommandCase &c : kCommands) {
        SCOPED_TRACE(c.what);
        uint16_t out[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
        int count = -1;
        ASSERT_EQ(dsp1_hle_execute(c.command, c.parameters.data(), (int)c.parameters.size(), out, 4,
                                   &count),
                  1);
        ASSERT_EQ(count, (int)c.results.size());
        for (size_t i = 0; i < c.results.size(); i++) EXPECT_EQ(out[i], c.results[i]) << i;
    }
}

TEST(Dsp1HleCommands, FailuresAndShapes) {
    uint16_t p[7] = {0, 0, 0, 1000, 256, 0, 0x2000};
    uint16_t out[4];
    int count = -1;
    // (-32,768)^2 = 2^30 normalises to nothing below 8,192.
    const uint16_t far[3] = {0x8000, 0, 0};
    // A failed call still sets the count, to 0, so no stale results are read.
    EXPECT_EQ(dsp1_hle_execute(0x28, far, 3, out, 4, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dsp1_hle_execute(0x02, p, 7, out, 4, &count), 0) << "no state to fill";
    // $06 and $0A need the projection state too, so the stateless entry refuses them as it does
    // $02.
    EXPECT_EQ(dsp1_hle_execute(0x06, p, 3, out, 4, &count), 0);
    EXPECT_EQ(dsp1_hle_execute(0x0A, p, 1, out, 4, &count), 0);
    EXPECT_EQ(dsp1_hle_execute(0x00, p, 3, out, 4, &count), 0) << "wrong parameter count";
    // $10 returns two words, but the room given here is only one.
    EXPECT_EQ(dsp1_hle_execute(0x10, p, 2, out, 1, &count), 0) << "results do not fit";
    EXPECT_EQ(dsp1_hle_execute(0x1A, p, 0, out, 4, &count), 0) << "unknown";

    Dsp1HleProjection state;
    dsp1_hle_state_reset(&state);
    // A freshly reset state is invalid, so a projection fails until a $02 has been accepted.
    EXPECT_EQ(dsp1_hle_execute_state(&state, 0x06, p, 3, out, 4, &count), 0) << "not valid yet";
    // One step past the accepted zenith range on each side: $3801, and $C7FF, which is -$3801.
    // Both are refused and leave the state invalid.
    for (uint16_t zenith : {0x3801, 0xC7FF}) {
        p[6] = zenith;
        EXPECT_EQ(dsp1_hle_execute_state(&state, 0x02, p, 7, out, 4, &count), 0) << zenith;
        EXPECT_EQ(state.valid, 0);
    }
    // The edges themselves, $3800 and $C800 (-$3800), are accepted and make the state valid.
    for (uint16_t zenith : {0x3800, 0xC800}) {
        p[6] = zenith;
        EXPECT_EQ(dsp1_hle_execute_state(&state, 0x02, p, 7, out, 4, &count), 1) << zenith;
        EXPECT_EQ(state.valid, 1);
    }
    dsp1_hle_state_reset(&state);
    EXPECT_EQ(state.valid, 0);

    int in = -1, results = -1;
    // $02 takes seven words and gives four. The second call shows the parameter-count pointer may
    // be null when only the result count is wanted.
    EXPECT_EQ(dsp1_hle_command_shape(0x02, &in, &results), 1);
    EXPECT_EQ(in, 7);
    EXPECT_EQ(results, 4);
    EXPECT_EQ(dsp1_hle_command_shape(0x0A, nullptr, &results), 1);
    EXPECT_EQ(results, 4);
    // $01 is not in the command table.
    EXPECT_EQ(dsp1_hle_command_shape(0x01, &in, &results), 0);
}

// One viewpoint: base (0, 0, 0), base to eye 1,000, eye to screen 256,
// azimuth 0, zenith $2000 (45 degrees). Followed by hand:
//   sA = 0, cA = $7FFF, sZ = cZ = 23,170; n = (0, 23,169, 23,169);
//   eye (0, 707, 707); centre g = (0, 526, 526);
//   (CL, EL) = (16,384, -6); (CZ, EZ) = Normalise(707) = (22,624, -5);
//   Inverse(23,170, 0) = (23,170, 1); t = 15,997 -> (31,994, -1);
//   k = 23,170 x (31,994 >> 5) >> 15 = 706; centre (0, 707 - 705) = (0, 2);
//   w = 181 -> (23,168, -7); z = 23,170 x 23,168, g = 1;
//   result 1 = Truncate(-32,762, 1 - 7 - 1) = -256.
std::vector<uint16_t> viewpoint() {
    // The seven $02 parameters in order: base X, Y, Z, base-to-eye distance, eye-to-screen
    // distance, azimuth, zenith.
    return {0, 0, 0, 1000, 256, 0, 0x2000};
}

// $02 returns the traced results: result 1 is -256 (written $FF00) and results 2 and 3 are the
// centre (0, 2). The state fields checked next are the trace's intermediate values, so a mismatch
// shows which step moved.
TEST(Dsp1HleCommands, ProjectionFollowedByHand) {
    Dsp1HleProjection state;
    dsp1_hle_state_reset(&state);
    uint16_t out[4];
    int count = 0;
    ASSERT_EQ(dsp1_hle_execute_state(&state, 0x02, viewpoint().data(), 7, out, 4, &count), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0xFF00);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 2);
    EXPECT_EQ(state.ny, 23169);
    EXPECT_EQ(state.gy, 526);
    EXPECT_EQ(state.gz, 526);
    EXPECT_EQ(state.heightCoef, 22624);
    EXPECT_EQ(state.heightExp, -5);
    EXPECT_EQ(state.distanceCosZenith, 181);
    EXPECT_EQ(state.invCosZenithCoef, 23170);
    EXPECT_EQ(state.invCosZenithExp, 1);

    struct Point {
        uint16_t x, y, z;
        uint16_t h, v, m;
    } points[] = {
        // 64 across: all at depth 256, H = 32,752 >> 9 = 63, M = 32,766 >> 7.
        {64, 526, 526, 63, 0, 255},
        // 64 up: depth 256 - 46 = 210, Inverse(26,880) = (19,972, 1), scale
        // 9,986; V = 28,224 >> 9 = 55, M = 19,972 >> 6 = 312.
        {0, 590, 526, 0, 55, 312},
    };
    // Each point is projected by $06 from the stored viewpoint and gives three words: H, V and M.
    for (const Point &p : points) {
        const uint16_t in[3] = {p.x, p.y, p.z};
        ASSERT_EQ(dsp1_hle_execute_state(&state, 0x06, in, 3, out, 4, &count), 1);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(out[0], p.h) << p.x << "," << p.y;
        EXPECT_EQ(out[1], p.v) << p.x << "," << p.y;
        EXPECT_EQ(out[2], p.m) << p.x << "," << p.y;
    }

    // Line 0: Inverse(181, 7) = (23,172, 1); Q = 23,172 x 22,624 ->
    // (31,996, -1), A = 31,996 >> 5 = 999; Q2 = 15,998 x 23,170 ->
    // (22,624, -1), B = 22,624 >> 4 = 1,414.
    const uint16_t line[1] = {0};
    // $0A takes one raster line number and fills four result words from the same state.
    ASSERT_EQ(dsp1_hle_execute_state(&state, 0x0A, line, 1, out, 4, &count), 1);
    EXPECT_EQ(out[0], 998);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 1413);
}

// The same commands against a perspective worked in floating point: the
// eye above the base, the screen in front of it, depth R along the line of
// sight; H and V are the point's screen offsets times distance / R, M is
// 256 x distance / R; a raster line at v meets the ground at height /
// (distance cos Z + v sin Z), its matrix 256 times that.
TEST(Dsp1HleCommands, ProjectionAgreesWithFloatingPointPerspective) {
    // Three viewpoints with different azimuths, zeniths and distances, all from the base (100,
    // -50, 0).
    struct View {
        int azimuth, zenith, lfe, les;
    } views[] = {
        {0x1000, 0x2000, 600, 256}, {-0x3000, 0x1800, 900, 200}, {0x6000, 0x3000, 400, 128}};
    for (const View &view : views) {
        SCOPED_TRACE(view.azimuth);
        Dsp1HleProjection state;
        dsp1_hle_state_reset(&state);
        uint16_t p[7] = {100,
                         (uint16_t)-50,
                         0,
                         (uint16_t)view.lfe,
                         (uint16_t)view.les,
                         (uint16_t)view.azimuth,
                         (uint16_t)view.zenith};
        uint16_t out[4];
        int count;
        ASSERT_EQ(dsp1_hle_execute_state(&state, 0x02, p, 7, out, 4, &count), 1);
        double A = view.azimuth * kPi / 32768, Z = view.zenith * kPi / 32768;
        // n is the unit line of sight. The eye sits lfe along it from the base, and the screen
        // centre g lies les back along it from the eye.
        double n[3] = {-sin(Z) * sin(A), sin(Z) * cos(A), cos(Z)};
        double eye[3] = {100 + n[0] * view.lfe, -50 + n[1] * view.lfe, n[2] * view.lfe};
        double g[3];
        for (int i = 0; i < 3; i++) g[i] = eye[i] - n[i] * view.les;
        // Result 1 is checked against -les x cot Z. Results 2 and 3 are checked against the point
        // where the line through the eye along n meets the ground z = 0.
        EXPECT_NEAR((int16_t)out[1], -view.les * cos(Z) / sin(Z), 2.0);
        EXPECT_NEAR((int16_t)out[2], eye[0] - n[0] * eye[2] / n[2], 4.0);
        EXPECT_NEAR((int16_t)out[3], eye[1] - n[1] * eye[2] / n[2], 4.0);

        const int points[][3] = {{0, 0, 0}, {150, -300, 0}, {-400, 200, 40}, {50, 80, -20}};
        for (const auto &pt : points) {
            uint16_t in[3] = {(uint16_t)pt[0], (uint16_t)pt[1], (uint16_t)pt[2]};
            ASSERT_EQ(dsp1_hle_execute_state(&state, 0x06, in, 3, out, 4, &count), 1);
            double d[3] = {pt[0] - g[0], pt[1] - g[1], pt[2] - g[2]};
            // The distance of the point in front of the eye along the line of sight. les / depth
            // is the perspective scale.
            double depth = view.les - (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]);
            double scale = view.les / depth;
            // The point's offset, taken along the screen's horizontal and vertical axes, then
            // scaled. Tolerances are 2 plus 1 percent.
            double h = (d[0] * cos(A) + d[1] * sin(A)) * scale;
            double v = (-d[0] * cos(Z) * sin(A) + d[1] * cos(Z) * cos(A) - d[2] * sin(Z)) * scale;
            EXPECT_NEAR((int16_t)out[0], h, 2.0 + fabs(h) / 100) << pt[0] << "," << pt[1];
            EXPECT_NEAR((int16_t)out[1], v, 2.0 + fabs(v) / 100) << pt[0] << "," << pt[1];
            EXPECT_NEAR((int16_t)out[2], 256 * scale, 2.0 + 256 * scale / 100);
        }
        // Lines well below the horizon; distance x cos Z is kept as an
        // integer, so the denominator is off by up to 2 (relative 2 / den).
        for (int line = -96; line <= 96; line += 16) {
            double den = view.les * cos(Z) + line * sin(Z);
            if (den < view.les * cos(Z) / 2) continue;
            uint16_t in[1] = {(uint16_t)line};
            ASSERT_EQ(dsp1_hle_execute_state(&state, 0x0A, in, 1, out, 4, &count), 1);
            // t is the ground's scale on that line. Each of the four matrix words is t times a
            // rotation term.
            double t = 256 * eye[2] / den;
            double expected[4] = {t * cos(A), -t / cos(Z) * sin(A), t * sin(A),
                                  t / cos(Z) * cos(A)};
            for (int i = 0; i < 4; i++) {
                double tolerance = 2.0 + fabs(expected[i]) * (0.01 + 2 / den);
                EXPECT_NEAR((int16_t)out[i], expected[i], tolerance)
                    << "line " << line << " result " << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The host port

const int kStatus = 1;
// Port selectors passed to dsp1_read and dsp1_write: 1 is the status register and 0 the data
// register.
const int kData = 0;

// A bare DSP-1 whose firmware search found nothing, clocked in whole DSP
// cycles from master-clock time 0.
class HleChip {
  public:
    // Members are built in declaration order. hush_ therefore starts capturing standard error
    // before chip_ runs its firmware search, and this body drops the captured line.
    HleChip() : chip_(ChipKind::kDsp1, {}, 0) {
        testing::internal::GetCapturedStderr(); // "no firmware found"
        chip_.sync(0);
    }

    Dsp1 *get() const { return chip_.as<Dsp1>(); }
    BareChip &bare() { return chip_; }
    // clock_ is master-clock time and cycles_ the DSP cycles it was derived from. step and anchor
    // keep the two together.
    uint64_t clock() const { return clock_; }
    uint64_t cycles() const { return cycles_; }
    // After a load: the chip takes the time of `cycles` as its own.
    void anchor(uint64_t cycles) {
        cycles_ = cycles;
        clock_ = master_clock_for(cycles_);
        chip_.sync(clock_);
    }

    // Converts DSP cycles to master-clock ticks at 21,477,272 : 7,600,000, rounding up. For
    // example, one cycle gives (21,477,272 + 7,599,999) / 7,600,000 = 3, the first whole tick not
    // before that cycle's end.
    static uint64_t master_clock_for(uint64_t cycles) {
        return (cycles * 21477272ull + 7599999) / 7600000;
    }
    void step(uint64_t cycles = 1) {
        // Time is converted from the running cycle total each step, not added up tick by tick, so
        // rounding never accumulates.
        cycles_ += cycles;
        clock_ = master_clock_for(cycles_);
        chip_.sync(clock_);
    }
    // Cycles until RQM rises (-1 when it does not within 2,000).
    int wait() {
        // Status is checked before each step, so 0 means RQM was already set. At most 2,000
        // single-cycle steps are taken.
        for (int n = 0; n <= 2000; n++) {
            if (status() & 0x80) return n;
            step();
        }
        return -1;
    }
    uint8_t status() { return dsp1_read(get(), kStatus); }
    uint8_t read() { return dsp1_read(get(), kData); }
    void write(uint8_t value) { dsp1_write(get(), kData, value); }
    // A word low byte first, then the cycles until RQM rises.
    int send(uint16_t word) {
        write((uint8_t)word);
        write((uint8_t)(word >> 8));
        return wait();
    }
    // Reads the low byte first. busy receives the cycles until RQM rises again, as after a
    // parameter word.
    uint16_t receive(int *busy) {
        uint16_t word = read();
        word |= read() << 8;
        *busy = wait();
        return word;
    }

    // One whole command: the busy times after the command byte, after each
    // parameter word and after each result word, and the results.
    struct Exchange {
        std::vector<int> busy;
        std::vector<uint16_t> results;
    };
    // First waits out any busy time left from earlier, so the command byte always arrives while
    // the chip is waiting. The number of result words read comes from the command table's shape.
    Exchange command(uint8_t command, const std::vector<uint16_t> &parameters) {
        Exchange e;
        wait();
        write(command);
        e.busy.push_back(wait());
        for (uint16_t word : parameters) e.busy.push_back(send(word));
        int results = 0;
        dsp1_hle_command_shape(command, nullptr, &results);
        for (int i = 0; i < results; i++) {
            int busy;
            e.results.push_back(receive(&busy));
            e.busy.push_back(busy);
        }
        return e;
    }

  private:
    // Exists only for its constructor. It must stay declared above chip_, or the firmware search's
    // line would reach standard error uncaptured.
    struct Hush {
        Hush() { testing::internal::CaptureStderr(); }
    } hush_;
    BareChip chip_;
    // Both totals start at 0 to match the sync(0) in the constructor.
    uint64_t cycles_ = 0;
    uint64_t clock_ = 0;
};

// Right after construction with no firmware: the firmware-free mode is active and has not stopped,
// and no firmware is loaded.
TEST(Dsp1HlePort, WaitsForACommandAfterTheFirmwareSearch) {
    HleChip chip;
    EXPECT_EQ(dsp1_hle_active(chip.get()), 1);
    EXPECT_EQ(dsp1_hle_failed(chip.get()), 0);
    EXPECT_EQ(dsp1_firmware_loaded(chip.get()), 0);
    EXPECT_EQ(chip.status(), 0x84) << "RQM, 8-bit port";
    EXPECT_EQ(chip.read(), 0) << "no result in phase 0";
    EXPECT_EQ(chip.status(), 0x84) << "and nothing changed";
    // These queries accept a null chip and report 0.
    EXPECT_EQ(dsp1_hle_active(nullptr), 0);
    EXPECT_EQ(dsp1_hle_failed_command(nullptr), 0);
}

struct BusyCase {
    const char *what;
    uint8_t command;
    std::vector<uint16_t> parameters;
    int busy; // after the last parameter byte
};

// A single chip runs all cases in turn, so each command starts right after the previous one ended.
// The $02 cases differ only in base X and azimuth, and those change its busy time.
TEST(Dsp1HlePort, EveryCommandsBytesAndBusyTimes) {
    const std::vector<uint16_t> distance = {3000, 4000, 12000};
    const BusyCase cases[] = {
        {"$00", 0x00, {0x4000, 0x3000}, 4},
        {"$20", 0x20, {0x4000, 0x3000}, 4},
        {"$04", 0x04, {0x1234, 500}, 4},
        {"$0C", 0x0C, {0x1234, 500, 600}, 4},
        {"$08", 0x08, {3, 4, 12}, 6},
        {"$18", 0x18, {3, 4, 12, 13}, 6},
        {"$10", 0x10, {0x3000, 5}, 40},
        {"$28", 0x28, distance, 65},
        {"$02 any base X", 0x02, {0, 0, 0, 1000, 256, 0, 0x2000}, 503},
        {"$02 X 2,176", 0x02, {2176, 0, 0, 1000, 256, 0, 0x2000}, 529},
        {"$02 X 2,048", 0x02, {2048, 0, 0, 1000, 256, 0, 0x2000}, 483},
        {"$02 X 3,808, azimuth $8000", 0x02, {3808, 0, 0, 1000, 256, 0x8000, 0x2000}, 505},
        {"$02 X 3,808, azimuth 192", 0x02, {3808, 0, 0, 1000, 256, 192, 0x2000}, 517},
        {"$02 X 3,808, other azimuth", 0x02, {3808, 0, 0, 1000, 256, 0, 0x2000}, 521},
    };
    HleChip chip;
    for (const BusyCase &c : cases) {
        SCOPED_TRACE(c.what);
        HleChip::Exchange e = chip.command(c.command, c.parameters);
        int results = 0;
        dsp1_hle_command_shape(c.command, nullptr, &results);
        // The expected shape: 2 cycles after the command byte and after each parameter but the
        // last, then the case's time, 2 between result words and 3 after the last. For example,
        // $00 gives {2, 2, 4, 3}.
        std::vector<int> expected = {2};
        for (size_t i = 1; i < c.parameters.size(); i++) expected.push_back(2);
        expected.push_back(c.busy);
        for (int i = 1; i < results; i++) expected.push_back(2);
        expected.push_back(3);
        EXPECT_EQ(e.busy, expected);
        // The port hands back what the pure entry point computes.
        Dsp1HleProjection state;
        dsp1_hle_state_reset(&state);
        uint16_t out[4];
        int count;
        ASSERT_EQ(dsp1_hle_execute_state(&state, c.command, c.parameters.data(),
                                         (int)c.parameters.size(), out, 4, &count),
                  1);
        EXPECT_EQ(e.results, std::vector<uint16_t>(out, out + count));
        EXPECT_EQ(chip.status(), 0x84) << "ready for the next command";
    }
    // Six $02 cases ran on this one chip.
    EXPECT_EQ(dsp1_command_count(chip.get(), 0x02), 6u);
}

struct ProjectionBusy {
    uint16_t q0, q5; // the $02's base X and azimuth
    uint16_t x, y;
    int busy;
};

// Each case sets a viewpoint with its own base X and azimuth, then projects (x, y, 0). The seven
// busy times cover the command byte, three parameters and three results. Index 3, after z, is the
// one these inputs change.
TEST(Dsp1HlePort, ProjectionBusyTimesFollowTheLastParameters) {
    const ProjectionBusy cases[] = {
        {0, 0, 100, 100, 338},        {2048, 0, 100, 2831, 336},    {2048, 0, 100, 2832, 334},
        {3808, 192, 1072, 0, 327},    {3808, 0x8000, 0, 0, 339},    {3808, 5, 1000, 0, 334},
        {3808, 192, 3680, 0x80, 351}, {3808, 192, 3680, 0x7F, 353}, {3808, 0x8000, 3680, 0, 353},
        {3808, 5, 3680, 0, 356},      {3808, 0x8000, 3808, 0, 321}, {3808, 5, 3808, 3024, 298},
        {3808, 5, 3808, 0, 338},      {3808, 192, 3808, 3024, 346}, {3808, 192, 3808, 2832, 346},
        {3808, 192, 3808, 2640, 342}, {3808, 192, 3808, 0, 344},    {3808, 192, 2000, 0, 338},
    };
    HleChip chip;
    for (const ProjectionBusy &c : cases) {
        chip.command(0x02, {c.q0, 0, 0, 1000, 256, c.q5, 0x2000});
        HleChip::Exchange e = chip.command(0x06, {c.x, c.y, 0});
        ASSERT_EQ(e.busy.size(), 7u);
        EXPECT_EQ(e.busy[3], c.busy) << c.q0 << " " << c.q5 << " " << c.x << " " << c.y;
    }
}

TEST(Dsp1HlePort, RasterLinesRepeatUntilTheHostWrites) {
    HleChip chip;
    chip.command(0x02, viewpoint());
    Dsp1HleProjection state;
    dsp1_hle_state_reset(&state);
    uint16_t out[4];
    int count;
    // The pure state is brought to the same viewpoint, so it can give the expected words for each
    // later line.
    ASSERT_EQ(dsp1_hle_execute_state(&state, 0x02, viewpoint().data(), 7, out, 4, &count), 1);

    HleChip::Exchange first = chip.command(0x0A, {0});
    // The first 2 is the command byte, 130 follows the line number, and three result words take 2
    // each. The fourth is followed by 121 instead of 3, because the chip moves on to the next line
    // by itself.
    EXPECT_EQ(first.busy, (std::vector<int>{2, 130, 2, 2, 2, 121})) << "repeats after 121";
    EXPECT_EQ(first.results, (std::vector<uint16_t>{998, 0, 0, 1413}));
    for (uint16_t line = 1; line <= 3; line++) {
        const uint16_t in[1] = {line};
        ASSERT_EQ(dsp1_hle_execute_state(&state, 0x0A, in, 1, out, 4, &count), 1);
        for (int i = 0; i < 4; i++) {
            int busy;
            EXPECT_EQ(chip.receive(&busy), out[i]) << "line " << line << " word " << i;
            EXPECT_EQ(busy, i < 3 ? 2 : 121);
        }
    }
    // Line 4: after the first word the host writes one (result word 1 is
    // passed over); the last word then ends the command.
    const uint16_t in[1] = {4};
    ASSERT_EQ(dsp1_hle_execute_state(&state, 0x0A, in, 1, out, 4, &count), 1);
    int busy;
    EXPECT_EQ(chip.receive(&busy), out[0]);
    EXPECT_EQ(chip.send(0), 2);
    EXPECT_EQ(chip.receive(&busy), out[2]);
    EXPECT_EQ(busy, 2);
    EXPECT_EQ(chip.receive(&busy), out[3]);
    EXPECT_EQ(busy, 3);
    // Back to waiting for a command, 8-bit port.
    EXPECT_EQ(chip.status(), 0x84);
    // The chip takes an ordinary command straight after the repeat ends.
    EXPECT_EQ(chip.command(0x00, {0x4000, 0x4000}).results, (std::vector<uint16_t>{0x2000}));
}

TEST(Dsp1HlePort, NothingCommandCompletesAtOnce) {
    HleChip chip;
    chip.write(0x80);
    EXPECT_EQ(chip.status(), 0x04) << "busy for the command byte, 8-bit port";
    EXPECT_EQ(chip.wait(), 2);
    EXPECT_EQ(chip.status(), 0x84) << "waiting for the next command";
    EXPECT_EQ(chip.read(), 0);
    // Counted once, even though it has neither parameters nor results.
    EXPECT_EQ(dsp1_command_count(chip.get(), 0x80), 1u);
    EXPECT_EQ(chip.command(0x20, {0x4000, 0x4000}).results, (std::vector<uint16_t>{0x2001}));
}

TEST(Dsp1HlePort, BackToBackAccessesSpendSixCycles) {
    HleChip chip;
    // Only the command byte goes through command(). The two parameter words, $3000 and 5, follow
    // by hand, so that no cycles pass after the last byte.
    chip.command(0x10, {}); // the command byte only
    chip.send(0x3000);
    chip.write(0x05);
    chip.write(0x00); // the last byte: busy 40
    EXPECT_EQ(chip.status(), 0x00);
    // No chip time passes: each data read spends 6 of the 40 cycles; the
    // seventh finds 4 left, ends the countdown and is answered.
    for (int i = 0; i < 6; i++) EXPECT_EQ(chip.read(), 0) << i;
    // The first six reads spend 6 x 6 = 36 of the 40 cycles. $5556 = 21,846 is the inverse of
    // $3000 x 2^5 from the table above.
    EXPECT_EQ(chip.read(), 0x56) << "low byte of $5556";
    EXPECT_EQ(chip.read(), 0x55);
    EXPECT_EQ(chip.status(), 0x00) << "busy 2 before the second word";
    chip.step(1);
    EXPECT_EQ(chip.status(), 0x00);
    chip.step(1);
    EXPECT_EQ(chip.status(), 0x80);
    // Status reads never spend cycles.
    EXPECT_EQ(chip.read(), 0xFD);
    EXPECT_EQ(chip.read(), 0xFF);
    for (int i = 0; i < 10; i++) chip.status();
    // After the last result the port returns to 8 bits but is busy for 3 cycles before RQM rises.
    EXPECT_EQ(chip.status(), 0x04);
    EXPECT_EQ(chip.wait(), 3);
}

// Builds the trace line printed for each host access before a stop: master time, R or W with the
// byte, and the status, phase, command and byte indices as they stood when the access arrived.
std::string host_line(uint64_t master, char direction, int value, int status, int phase,
                      int command, int in, int out) {
    char line[160];
    snprintf(line, sizeof(line),
             "[dsp1-host] master=%llu %c=%02x sr=%02x phase=%u command=%02x input_byte=%u "
             "output_byte=%u\n",
             (unsigned long long)master, direction, value, status, phase, command, in, out);
    return line;
}

// The stop report names the command as two hex digits.
std::string stop_line(int command) {
    char line[120];
    snprintf(line, sizeof(line),
             "[dsp1] HLE stopped on unsupported or invalid command %02x; provide DSP-1 firmware to "
             "continue\n",
             command);
    return line;
}

// $06 arrives with no valid viewpoint. All its accesses are reported in order, then the stop line.
// Both byte writes of a word share a master time because send steps only afterwards. Status shows
// $80 before the low byte and $90 before the high byte, and input_byte counts 0 to 5.
TEST(Dsp1HlePort, ProjectionBeforeItsParametersStopsWithTheHostAccesses) {
    HleChip chip;
    testing::internal::CaptureStderr();
    chip.write(0x06);
    std::string expected = host_line(0, 'W', 0x06, 0x84, 0, 0x00, 0, 0);
    ASSERT_EQ(chip.wait(), 2);
    for (int word = 0; word < 3; word++) {
        uint64_t at = chip.clock();
        expected += host_line(at, 'W', 0x11, 0x80, 1, 0x06, 2 * word, 0);
        expected += host_line(at, 'W', 0x22, 0x90, 1, 0x06, 2 * word + 1, 0);
        int busy = chip.send(0x2211);
        // Only the first two words are checked. The stop comes after the third, and from then on
        // RQM stays clear, so waiting never ends.
        if (word < 2) {
            EXPECT_EQ(busy, 2);
        }
    }
    expected += stop_line(0x06);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(dsp1_hle_failed(chip.get()), 1);
    EXPECT_EQ(dsp1_hle_failed_command(chip.get()), 0x06);

    // Waits for ever: RQM stays clear, writes are ignored, reads give 0.
    chip.step(100000);
    EXPECT_EQ(chip.status(), 0x04);
    chip.write(0x00);
    EXPECT_EQ(chip.read(), 0);
    chip.step(100);
    EXPECT_EQ(chip.status(), 0x04);

    // It survives a save and a load into a fresh chip; a reset leaves it.
    HleChip fresh;
    // The fresh chip's state is replaced by the stopped chip's save block.
    ASSERT_TRUE(fresh.bare().load(chip.bare().save()));
    EXPECT_EQ(dsp1_hle_failed_command(fresh.get()), 0x06);
    EXPECT_EQ(fresh.status(), 0x04);
    fresh.bare().reset();
    EXPECT_EQ(dsp1_hle_failed(fresh.get()), 0);
    EXPECT_EQ(fresh.status(), 0x84);
    // So does a new firmware search that again finds none.
    testing::internal::CaptureStderr();
    // Standard error is captured around the search's own "no firmware found" line.
    EXPECT_EQ(dsp1_load_firmware(chip.get(), nullptr), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dsp1_hle_failed(chip.get()), 0);
    EXPECT_EQ(chip.status(), 0x84);
}

// 40 reads go in before the capture. The report holds 32 accesses, so it shows only the last 31
// reads and the write of $1A. No time has passed, so every entry shows master time 0.
TEST(Dsp1HlePort, AnUnsupportedCommandStopsAtOnceAndReportsTheLast32Accesses) {
    HleChip chip;
    for (int i = 0; i < 40; i++) chip.read();
    testing::internal::CaptureStderr();
    chip.write(0x1A);
    std::string expected;
    for (int i = 0; i < 31; i++) expected += host_line(0, 'R', 0, 0x84, 0, 0, 0, 0);
    expected += host_line(0, 'W', 0x1A, 0x84, 0, 0, 0, 0) + stop_line(0x1A);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    // The stop comes on the command byte itself, with no parameters taken.
    EXPECT_EQ(chip.status(), 0x04);
    EXPECT_EQ(dsp1_hle_failed_command(chip.get()), 0x1A);
    EXPECT_EQ(dsp1_command_count(chip.get(), 0x1A), 1u);
}

// The same input the pure entry refuses above. Through the port, the chip stops once the
// parameters are in.
TEST(Dsp1HlePort, ADistanceTooSmallToNormaliseStops) {
    HleChip chip;
    testing::internal::CaptureStderr();
    chip.command(0x28, {0x8000, 0, 0});
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(stop_line(0x28)), std::string::npos) << said;
    EXPECT_EQ(dsp1_hle_failed_command(chip.get()), 0x28);
}

// ---------------------------------------------------------------------------
// Save and load

// One host action: a data write, a data read, or DSP cycles passing.
struct Action {
    enum Kind { kWrite, kRead, kStep } kind;
    uint16_t value; // the byte written, or the cycles
};

// Appends one command paced as the busy tests measured: 2 cycles after the command byte and two
// single steps after each parameter word. Then `wait` cycles follow the last word, 2 after each
// result word's high byte, and 3 more. result_bytes counts bytes, two per word.
void add_command(std::vector<Action> &script, uint8_t command, const std::vector<uint16_t> &words,
                 int result_bytes, int wait) {
    script.push_back({Action::kWrite, command});
    script.push_back({Action::kStep, 2});
    for (uint16_t w : words) {
        script.push_back({Action::kWrite, (uint8_t)w});
        script.push_back({Action::kWrite, (uint8_t)(w >> 8)});
        script.push_back({Action::kStep, 1});
        script.push_back({Action::kStep, 1});
    }
    // Added on top of the two single steps already taken after the last word.
    script.push_back({Action::kStep, (uint16_t)wait});
    for (int i = 0; i < result_bytes; i++) {
        script.push_back({Action::kRead, 0});
        if (i & 1) script.push_back({Action::kStep, 2});
    }
    script.push_back({Action::kStep, 3});
}

// $02, $06, $0A twice round (a write ends it), $80, a back-to-back $00,
// then an unsupported command.
std::vector<Action> session() {
    std::vector<Action> script;
    add_command(script, 0x02, viewpoint(), 8, 503);
    // The second $02 waits 600 cycles, longer than its busy time, so the chip also sits idle with
    // results ready.
    add_command(script, 0x02, viewpoint(), 8, 600);
    add_command(script, 0x06, {0, 590, 526}, 6, 338);
    add_command(script, 0x0A, {0}, 8, 130);
    script.push_back({Action::kStep, 121});
    for (int i = 0; i < 2; i++) script.push_back({Action::kRead, 0});
    script.push_back({Action::kWrite, 0});
    script.push_back({Action::kWrite, 0});
    script.push_back({Action::kStep, 2});
    for (int i = 0; i < 4; i++) script.push_back({Action::kRead, 0});
    script.push_back({Action::kStep, 3});
    script.push_back({Action::kWrite, 0x80});
    script.push_back({Action::kStep, 2});
    // $00 without waiting: every access after the command byte is back to
    // back with the one before.
    for (uint16_t v : {0x00, 0x00, 0x40, 0x00, 0x30}) script.push_back({Action::kWrite, v});
    for (int i = 0; i < 4; i++) script.push_back({Action::kRead, 0});
    script.push_back({Action::kStep, 10});
    // $1A is unsupported, so the session ends in the stopped phase.
    script.push_back({Action::kWrite, 0x1A});
    script.push_back({Action::kStep, 10});
    return script;
}

// Runs actions [from, to) and returns what the reads and status gave.
std::vector<uint8_t> play(HleChip &chip, const std::vector<Action> &script, size_t from,
                          size_t to) {
    // Records the status after every action and the byte from every read, so that two runs compare
    // action by action.
    std::vector<uint8_t> seen;
    for (size_t i = from; i < to; i++) {
        const Action &a = script[i];
        if (a.kind == Action::kWrite) chip.write((uint8_t)a.value);
        if (a.kind == Action::kRead) seen.push_back(chip.read());
        if (a.kind == Action::kStep) chip.step(a.value);
        seen.push_back(chip.status());
    }
    return seen;
}

TEST(Dsp1HleSaveLoad, ResumesIdenticallyInAFreshChipFromEveryPoint) {
    std::vector<Action> script = session();
    HleChip whole;
    testing::internal::CaptureStderr();
    // The whole script on one chip gives the reference observations and the final save block.
    std::vector<uint8_t> expected = play(whole, script, 0, script.size());
    std::vector<uint8_t> final_block = whole.bare().save();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(dsp1_hle_failed_command(whole.get()), 0x1A) << "the session ends stopped";

    std::vector<int> phases_seen(4, 0);
    // Tries every cut point, including before the first action and after the last.
    for (size_t cut = 0; cut <= script.size(); cut++) {
        SCOPED_TRACE(cut);
        HleChip before, after;
        testing::internal::CaptureStderr(); // the stop's report
        std::vector<uint8_t> seen = play(before, script, 0, cut);
        // The phase at each cut is noted. Phase 3 is the stopped phase the final $1A reaches.
        phases_seen[before.get()->hle.phase & 3] = 1;
        bool loaded = after.bare().load(before.bare().save());
        // A fresh chip starts at time 0, so anchor moves it to the saved chip's cycle count before
        // the rest of the script runs.
        after.anchor(before.cycles());
        std::vector<uint8_t> rest = play(after, script, cut, script.size());
        testing::internal::GetCapturedStderr();
        // Checked only after the capture is closed, so a failure does not leave standard error
        // captured.
        ASSERT_TRUE(loaded);
        seen.insert(seen.end(), rest.begin(), rest.end());
        EXPECT_EQ(seen, expected);
        // Resuming must also reproduce the final save block byte for byte.
        EXPECT_EQ(after.bare().save(), final_block);
    }
    EXPECT_EQ(phases_seen, (std::vector<int>{1, 1, 1, 1})) << "cuts in every phase";
}

// Offsets of the firmware-free block within the 716-byte save block.
enum { kBlock = 612, kPhase = kBlock + 60, kBusy = kBlock + 68 };

struct Foreign {
    const char *what;
    // phase, command, parameter count, result count, parameter index,
    // result index
    uint8_t fields[6];
    // True when the block is consistent and must load silently with its phase kept. False when it
    // must be refused and reset.
    bool sound;
    uint32_t busy = 0; // the busy countdown
};

TEST(Dsp1HleSaveLoad, ForeignBlocksThatWouldIndexOutsideTheWordsReset) {
    const Foreign cases[] = {
        {"phase 4", {4, 0, 0, 0, 0, 0}, false},
        {"parameter index at the end", {1, 0x10, 2, 2, 4, 0}, false},
        {"parameter count beyond the table", {1, 0x00, 7, 1, 4, 0}, false},
        {"result index past the words", {2, 0x0A, 1, 4, 8, 8}, false},
        {"result count beyond the table", {2, 0x00, 2, 4, 4, 2}, false},
        {"parameters of an unsupported command", {1, 0x1A, 0, 0, 0, 0}, false},
        {"index past a zero count", {0, 0x00, 0, 0, 3, 0}, false},
        {"stopped on an unsupported command", {3, 0x1A, 0, 0, 0, 0}, true},
        {"halfway through a result", {2, 0x00, 2, 1, 4, 1}, true},
        {"halfway through the parameters", {1, 0x02, 7, 4, 13, 0}, true},
        {"a busy time longer than any command's", {0, 0, 0, 0, 0, 0}, false, 1000000000},
        {"the longest busy time ($02)", {0, 0, 0, 0, 0, 0}, true, 529},
    };
    for (const Foreign &c : cases) {
        SCOPED_TRACE(c.what);
        HleChip chip;
        std::vector<uint8_t> block = chip.bare().save();
        // The six fields are single bytes in the listed order from kPhase. The busy countdown
        // takes four bytes, lowest first.
        for (int i = 0; i < 6; i++) block[kPhase + i] = c.fields[i];
        for (int i = 0; i < 4; i++) block[kBusy + i] = (uint8_t)(c.busy >> (8 * i));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(chip.bare().load(block));
        std::string said = testing::internal::GetCapturedStderr();
        if (c.sound) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(chip.get()->hle.phase, c.fields[0]);
            continue;
        }
        // A refused block prints one line and comes back waiting for a command, with no parameters
        // counted.
        EXPECT_EQ(said, "[dsp1] firmware-free state in the save was invalid; reset\n");
        EXPECT_EQ(chip.status(), 0x84) << "waiting for a command";
        EXPECT_EQ(chip.get()->hle.parameterCount, 0);
    }
}

TEST(Dsp1HleSaveLoad, ABlockOfAllOnesLoadsAsReset) {
    HleChip chip;
    chip.command(0x02, viewpoint());
    std::vector<uint8_t> block = chip.bare().save();
    // Overwrites every byte from the firmware-free block to the end of the save block.
    for (size_t i = kBlock; i < block.size(); i++) block[i] = 0xFF;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(chip.bare().load(block));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[dsp1] firmware-free state in the save was invalid; reset\n");
    // The load leaves the chip's own time untouched; anchor resyncs at the current count.
    chip.anchor(chip.cycles());
    EXPECT_EQ(chip.status(), 0x84);
    // Reads and writes stay inside the words; the chip works on.
    for (int i = 0; i < 20; i++) EXPECT_EQ(chip.read(), 0);
    EXPECT_EQ(chip.command(0x00, {0x4000, 0x4000}).results, (std::vector<uint16_t>{0x2000}));
    testing::internal::CaptureStderr();
    chip.command(0x06, {0, 0, 0});
    EXPECT_NE(testing::internal::GetCapturedStderr().find(stop_line(0x06)), std::string::npos)
        << "the projection state went with the rest";
}

// ---------------------------------------------------------------------------
// The whole machine

// The headless runner on the firmware-free test cartridge, in a fresh
// temporary folder as its working directory and with QUARNEL_DSP1_ROM
// unset, so that no firmware file can be found.
TEST(Dsp1HleCartridge, CommandsThroughThePortsLeaveTheirAnswersInWorkRam) {
    // The process id in the name keeps separate test processes out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("corvath_dsp1_hle_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // env -C makes the folder the runner's working directory, and -u removes both variables from
    // its environment. The runner plays 8 frames, then writes a screen dump and a work RAM dump.
    ProgramRun run = run_program({"/usr/bin/env", "-C", dir.string(), "-u", "QUARNEL_DSP1_ROM",
                                  "-u", "QUARNEL_DSP1_TIMING_TRACE",
                                  std::string(CORVATH_BINARY_DIR) + "/tools/corvath_headless",
                                  std::string(CORVATH_BINARY_DIR) + "/testroms/dsp1_hle.sfc", "8",
                                  (dir / "out.ppm").string(), (dir / "out.wram").string()});
    std::vector<uint8_t> wram(256);
    std::ifstream file(dir / "out.wram", std::ios::binary);
    // Only the first 256 bytes of work RAM are checked.
    file.read((char *)wram.data(), wram.size());
    file.close();
    // The folder is removed before any assertion, so a failing one does not leave it behind.
    fs::remove_all(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("[dsp1] no firmware found; using firmware-free HLE."), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("HLE stopped"), std::string::npos) << run.err;
    // Two work RAM bytes read as a little-endian word.
    auto word = [&](int address) { return wram[address] | wram[address + 1] << 8; };
    EXPECT_EQ(wram[0x20], 0xA5) << "the chip talk finished";
    EXPECT_EQ(word(0x40), 0xE800) << "$00: $C000 x $3000 >> 15";
    EXPECT_EQ(word(0x42), 21846) << "$10: 1 / (3/8 x 2^5) = 2/3 x 2^-3";
    EXPECT_EQ(word(0x44), 0xFFFD);
    // $02 and $06 of the viewpoint followed by hand above.
    const int projection[] = {0x0000, 0xFF00, 0x0000, 0x0002, 0, 55, 312};
    for (int i = 0; i < 7; i++) EXPECT_EQ(word(0x46 + 2 * i), projection[i]) << i;
    EXPECT_EQ(wram[0x54], 0x84) << "waiting for the next command";
    EXPECT_GE(word(0x30), 3) << "NMI ran every frame after it";
}

} // namespace
