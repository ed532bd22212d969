// The test compressor (see sdd1_encoder.h).
#include "support/sdd1_encoder.h"

namespace {

// Per state: code size, next state after a full run, next state after a
// run ended by a less probable symbol.
const uint8_t kCodeSize[33] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                               4, 4, 5, 5, 6, 6, 7, 7, 0, 1, 2, 3, 4, 5, 6, 7};
const uint8_t kAfterFullRun[33] = {25, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                   23, 24, 24, 26, 27, 28, 29, 30, 31, 32, 24};
const uint8_t kAfterLessProbable[33] = {25, 1,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                        10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                        21, 22, 23, 1,  2,  4,  8,  12, 16, 18, 22};
// Context masks of the context-bit modes: the high bits shifted right by 5,
// the low bits as they are.
const uint16_t kHighMask[4] = {0x01C0, 0x0180, 0x00C0, 0x0180};
const uint16_t kLowMask[4] = {0x0001, 0x0001, 0x0001, 0x0003};

struct Codeword {
    uint8_t length; // bits
    uint8_t bits;   // right-aligned, sent from the most significant
};

uint8_t reverse_bits(uint8_t value, int count) {
    uint8_t reversed = 0;
    for (int i = 0; i < count; i++) reversed = (uint8_t)(reversed << 1 | ((value >> i) & 1));
    return reversed;
}

class Compressor {
  public:
    explicit Compressor(uint8_t header) : header_(header) {
        int mode = (header >> 4) & 3;
        high_ = kHighMask[mode];
        low_ = kLowMask[mode];
        for (int &slot : open_) slot = -1;
    }

    void decide(int plane, int bit) {
        uint16_t history = previous_[plane];
        int context = (plane & 1) << 4 | (history & high_) >> 5 | (history & low_);
        int state = state_[context];
        int k = kCodeSize[state];
        if (open_[k] < 0) {
            open_[k] = (int)codewords_.size();
            codewords_.push_back({0, 0});
            run_[k] = 0;
        }
        if (bit == mps_[context]) {
            if (++run_[k] == 1 << k) {
                close(k, {1, 0});
                state_[context] = kAfterFullRun[state];
            }
        } else {
            // The decoder's table turns (1 << k) | b into (2^k - 1) - rev(b).
            uint8_t b = reverse_bits((uint8_t)((1 << k) - 1 - run_[k]), k);
            close(k, {(uint8_t)(k + 1), (uint8_t)(1 << k | b)});
            if (state < 2) mps_[context] ^= 1;
            state_[context] = kAfterLessProbable[state];
        }
        previous_[plane] = (uint16_t)(history << 1 | bit);
    }

    std::vector<uint8_t> finish() {
        for (int k = 0; k < 8; k++) {
            if (open_[k] >= 0) close(k, {1, 0}); // more than the decoder will ask for
        }
        std::vector<bool> bits;
        for (const Codeword &c : codewords_) {
            for (int i = c.length - 1; i >= 0; i--) bits.push_back((c.bits >> i) & 1);
        }
        // The header's low nibble holds the first four bits.
        std::vector<uint8_t> out(1, header_ & 0xF0);
        for (size_t i = 0; i < bits.size(); i++) {
            size_t position = i + 4;
            if (position / 8 >= out.size()) out.push_back(0);
            if (bits[i]) out[position / 8] |= (uint8_t)(0x80 >> (position % 8));
        }
        return out;
    }

  private:
    void close(int k, Codeword codeword) {
        codewords_[(size_t)open_[k]] = codeword;
        open_[k] = -1;
    }

    uint8_t header_;
    uint16_t high_, low_;
    uint8_t state_[32] = {};
    uint8_t mps_[32] = {};
    uint16_t previous_[8] = {};
    int open_[8];
    int run_[8] = {};
    std::vector<Codeword> codewords_;
};

} // namespace

std::vector<uint8_t> sdd1_encode(const std::vector<uint8_t> &data, uint8_t header) {
    Compressor compressor(header);
    size_t length = data.size();
    if ((header & 0xC0) == 0xC0) {
        for (uint8_t byte : data) {
            for (int plane = 0; plane < 8; plane++) compressor.decide(plane, (byte >> plane) & 1);
        }
        return compressor.finish();
    }
    const int planes = (header & 0xC0) == 0x00 ? 2 : (header & 0xC0) == 0x40 ? 8 : 4;
    int plane = 0, row = 0;
    for (size_t i = 0; i < length; i += 2) {
        // An odd length still decides the last row's second plane.
        uint8_t first = data[i], second = i + 1 < length ? data[i + 1] : 0;
        for (int bit = 7; bit >= 0; bit--) {
            compressor.decide(plane, (first >> bit) & 1);
            compressor.decide(plane + 1, (second >> bit) & 1);
        }
        if (++row == 8) {
            row = 0;
            plane = (plane + 2) & (planes - 1);
        }
    }
    return compressor.finish();
}

std::vector<uint8_t> sdd1_tile_like_data(size_t length, uint32_t seed) {
    std::vector<uint8_t> out(length);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    };
    size_t i = 0;
    while (i < length) {
        // A tile of 32 bytes: one of a few shapes, its plane bytes repeating
        // down the rows, or a flat area.
        uint32_t kind = next() % 4;
        uint8_t colour = (uint8_t)next();
        for (int b = 0; b < 32 && i < length; b++, i++) {
            int row = (b / 2) % 8;
            switch (kind) {
            case 0: out[i] = (b & 1) ? 0x00 : 0xFF; break;
            case 1: out[i] = (uint8_t)(0x3C >> (row & 3)); break;
            case 2: out[i] = (uint8_t)((colour >> (b & 7)) & 1 ? 0x81 << (row & 1) : 0); break;
            default: out[i] = (uint8_t)(row < 4 ? colour : ~colour); break;
            }
        }
    }
    return out;
}
