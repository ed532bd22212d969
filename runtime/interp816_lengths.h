// Instruction lengths of the 65816: the bytes of every opcode's instruction,
// the accumulator and index immediates whose width follows the M and X
// flags, and which of those immediates the interpreter reads as data rather
// than fetches from the instruction stream. The bridge's run loop and the
// interpreter share them.
#pragma once

#include <stdint.h>

// Instruction lengths with one-byte immediates; the accumulator and index
// immediates grow by one byte in 16-bit mode.
constexpr uint8_t kInterp816Length[256] = {
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    3, 2, 4, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    1, 2, 2, 2, 3, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 2, 2, 3, 2, 2, 2, 1, 3, 1, 1, 4, 3, 3, 4,
    1, 2, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    2, 2, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 2, 2, 3, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,
};

// Immediates that grow by one byte with a 16-bit accumulator or index.
enum : uint8_t { kGrowsWithM = 1, kGrowsWithX = 2 };

constexpr uint8_t immediate_growth(uint8_t opcode) {
    switch (opcode) {
    case 0x09:
    case 0x29:
    case 0x49:
    case 0x69:
    case 0x89:
    case 0xA9:
    case 0xC9:
    case 0xE9: return kGrowsWithM;
    case 0xA0:
    case 0xA2:
    case 0xC0:
    case 0xE0: return kGrowsWithX;
    default: return 0;
    }
}

// Whether the opcode's immediate is read as data through the bus callbacks
// (every growing immediate but BIT #, which is fetched).
constexpr bool immediate_read_as_data(uint8_t opcode) {
    return immediate_growth(opcode) != 0 && opcode != 0x89;
}
