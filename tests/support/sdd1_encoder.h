// A small S-DD1 compressor for the tests and the benchmark, written from the
// reference note on the chip's decompression algorithm and independent of the
// chip's own decoder: it walks the data in the order the chip decides its
// bits, mirrors the context model and the probability estimation, collects
// each code size's runs (a full run of 2^k more probable symbols is the
// codeword "0", a shorter run ended by a less probable symbol is "1" and k
// bits) and writes the codewords in the order the decoder asks for them (the
// order in which the runs started), closing the runs still open at the end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Compresses 1 to 65,536 bytes. `header` holds the bit-plane mode ($00, $40,
// $80 or $C0) and the context-bit mode ($00-$30); the stream starts with it.
std::vector<uint8_t> sdd1_encode(const std::vector<uint8_t> &data, uint8_t header);

// Data shaped like 2, 4 or 8 bits-per-pixel tiles (rows of a few shapes and
// flat areas), the same for the same length and seed.
std::vector<uint8_t> sdd1_tile_like_data(size_t length, uint32_t seed);
