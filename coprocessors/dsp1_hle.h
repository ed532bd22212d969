// The DSP-1's firmware-free mode: its commands computed directly in 16-bit
// fixed point, without the player's firmware file.
//
// Command table (16-bit words in and out, each sent low byte first):
//   $00 multiply (a x b) >> 15           2 in, 1 out
//   $20 the same, result OR 1             2 in, 1 out
//   $02 projection parameters             7 in, 4 out
//   $04 triangle (angle, radius)          2 in, 2 out
//   $06 projection of a point             3 in, 3 out
//   $08 radius, 32-bit (x2+y2+z2) x 2     3 in, 2 out
//   $0A raster line coefficients          1 in, 4 out (repeats)
//   $0C rotation (angle, x, y)            3 in, 2 out
//   $10 inverse (coefficient, exponent)   2 in, 2 out
//   $18 range (x2+y2+z2-r2) >> 15         4 in, 1 out
//   $28 distance (square root)            3 in, 1 out
//   $80 nothing                           0 in, 0 out
// Every other command byte is unsupported and stops the chip, asking for
// the firmware file.
//
// Arithmetic: a product of two 16-bit values is a 32-bit signed integer,
// ">> 15" is an arithmetic shift, and a result keeps its low 16 bits only
// where it is stored into a word.
//
// $02 leaves a projection state (38 bytes in the save block) that $06 and
// $0A use; both fail until a $02 succeeded. The pure entry points below
// compute one command; the host port's state machine (dsp1_hle_port.cpp)
// drives them behind dsp1_read and dsp1_write.
#pragma once

#include <stdint.h>

struct Dsp1;
struct RtlStateStream;

enum {
    kDsp1HleParameterWords = 7,
    kDsp1HleResultWords = 4,
    kDsp1HleProjectionBytes = 38,
};

// Phases of the state machine.
enum Dsp1HlePhase : uint8_t {
    kDsp1HleWaiting = 0,    // for a command byte
    kDsp1HleParameters = 1, // taking parameter bytes
    kDsp1HleResults = 2,    // giving result bytes
    kDsp1HleStopped = 3,    // an unsupported or failed command; waits for ever
};

// What command $02 leaves for $06 and $0A (offsets in the save block).
struct Dsp1HleProjection {
    int16_t sinAzimuth;        // 0
    int16_t cosAzimuth;        // 2
    int16_t sinZenith;         // 4
    int16_t cosZenith;         // 6
    int16_t nx, ny, nz;        // 8, 10, 12: the view direction
    int16_t gx, gy, gz;        // 14, 16, 18: the screen centre
    int16_t distanceCoef;      // 20: eye-to-screen distance normalised
    int16_t distanceExp;       // 22
    int16_t distance;          // 24: eye-to-screen distance
    int16_t heightCoef;        // 26: centre height normalised
    int16_t heightExp;         // 28
    int16_t distanceCosZenith; // 30: (distance x cos zenith) >> 15
    int16_t invCosZenithCoef;  // 32: inverse of the zenith cosine
    int16_t invCosZenithExp;   // 34
    uint8_t valid;             // 36
};

// The mode's whole state: the 104-byte block of the save.
struct Dsp1HleState {
    Dsp1HleProjection projection;                          // 0
    uint16_t parameters[kDsp1HleParameterWords];           // 38
    uint16_t results[kDsp1HleResultWords];                 // 52
    uint8_t phase;                                         // 60
    uint8_t command;                                       // 61
    uint8_t parameterCount;                                // 62
    uint8_t resultCount;                                   // 63
    uint8_t parameterIndex;                                // 64: bytes taken
    uint8_t resultIndex;                                   // 65: bytes given
    uint8_t hostWrote;                                     // 66: during the result phase
    uint8_t failedCommand;                                 // 67
    uint32_t busy;                                         // 68: DSP cycles before RQM returns
    uint16_t projectionParameters[kDsp1HleParameterWords]; // 72: the last $02's
    uint64_t lastAccess; // 88: master clock of the last data access
    uint8_t accessSeen;  // 96
};

// The command table: 1 for a known command, with its parameter and result
// word counts (either out may be null); else 0.
int dsp1_hle_command_shape(uint8_t command, int *parameters, int *results);
// Computes one command. 1 when computed; 0 when it failed: the parameter
// count differs from the table's, the results do not fit, $02 has no state
// to fill or a zenith outside -$3800..$3800, $06/$0A find no valid state,
// $28's normalised value is below 8,192, or the command is unknown.
int dsp1_hle_execute_state(Dsp1HleProjection *state, uint8_t command, const uint16_t *parameters,
                           int parameter_count, uint16_t *results, int result_capacity,
                           int *result_count);
// The same without a projection state: $02, $06 and $0A give 0.
int dsp1_hle_execute(uint8_t command, const uint16_t *parameters, int parameter_count,
                     uint16_t *results, int result_capacity, int *result_count);
// Clears the projection state (not valid).
void dsp1_hle_state_reset(Dsp1HleProjection *state);

// The fixed-point building blocks.
struct Dsp1HleFloat {
    int16_t coefficient;
    int16_t exponent;
};
// Sine and cosine of a 16-bit angle ($8000 = -pi), scaled by 32,768: a
// coarse table entry (from double precision) with a fine correction.
int16_t dsp1_hle_sin(int16_t angle);
int16_t dsp1_hle_cos(int16_t angle);
// Shifts a 16-bit value left until bit 14 differs from the sign; exponent
// is minus the shift (15 for 0 and -1).
Dsp1HleFloat dsp1_hle_normalise(int16_t value);
// Normalises P >> 15 of a 32-bit product P, with the sign from bit 30.
Dsp1HleFloat dsp1_hle_normalise_product(int32_t product);
// For the 32-bit difference of two 16-bit values: coefficient and the
// count (shift - 1; 29 when no bit below 29 is set).
Dsp1HleFloat dsp1_hle_normalise_double(int32_t difference);
// coefficient x 2^exponent back to a plain value, saturated above.
int32_t dsp1_hle_truncate(int32_t coefficient, int exponent);
// One Newton step towards 1/x from d; Estimate gives the first guess.
int32_t dsp1_hle_newton(int32_t x, int32_t d);
int32_t dsp1_hle_estimate(int32_t x);
// The reciprocal of value x 2^exponent; Inverse(0, e) is ($7FFF, 47).
Dsp1HleFloat dsp1_hle_inverse(int16_t value, int16_t exponent);

// The host port in firmware-free mode (dsp1_hle_port.cpp).
// Enters the mode: registers, clock and state cleared, ready for a command.
void dsp1_hle_enter(Dsp1 *dsp1);
// Counts the converted cycles off a running busy time.
void dsp1_hle_sync(Dsp1 *dsp1, uint64_t target);
uint8_t dsp1_hle_read_data(Dsp1 *dsp1);
void dsp1_hle_write_data(Dsp1 *dsp1, uint8_t value);
// The 104-byte block, field by field; a loaded block that would index
// outside its words resets the mode to waiting for a command.
void dsp1_hle_saveload(Dsp1 *dsp1, RtlStateStream *stream);
