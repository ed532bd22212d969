// The S-DD1 decompressor: entries of both tables and short streams worked out
// by hand from the algorithm, round trips through the test compressor in
// every header mode and length, and hostile streams that must never read
// outside their input or write outside the output.
#include "coprocessors/sdd1.h"
#include "coprocessors/sdd1_decoder.h"
#include "support/sdd1_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Decodes `length` bytes (1-65,536) of a stream held in memory.
std::vector<uint8_t> decode(const std::vector<uint8_t> &stream, uint32_t length) {
    std::vector<uint8_t> out(length);
    testing::internal::CaptureStderr(); // the decompress line under QUARNEL_SDD1_DEBUG
    sdd1_decompress(out.data(), stream.data(), (uint32_t)stream.size(), (uint16_t)length);
    testing::internal::GetCapturedStderr();
    return out;
}

// Where the input manager stops after `length` bytes of a buffer stream.
uint32_t end_of_stream(const std::vector<uint8_t> &stream, uint16_t length) {
    std::vector<uint8_t> out(length ? length : 0x10000);
    Sdd1InputBuffer in = {stream.data(), (uint32_t)stream.size()};
    Sdd1Decoder decoder;
    sdd1_prepareDecomp(&decoder, sdd1_read_from_buf, &in, 0, length);
    sdd1_ol_launch(&decoder, out.data());
    return decoder.byte_ptr;
}

// One decode of a buffer stream and where the input manager stopped.
struct Decoded {
    std::vector<uint8_t> out;
    uint32_t byte_ptr;
    uint8_t bit_count;
    bool operator==(const Decoded &) const = default;
};

// Decodes through the exact input manager (window < 0) or reading ahead
// with the first `window` bytes of the stream in place, the rest through
// the bounded reader.
Decoded decode_with(const std::vector<uint8_t> &stream, uint16_t length, int window) {
    Decoded d = {std::vector<uint8_t>(length ? length : 0x10000), 0, 0};
    Sdd1InputBuffer in = {stream.data(), (uint32_t)stream.size()};
    Sdd1Decoder decoder;
    sdd1_prepareDecomp(&decoder, sdd1_read_from_buf, &in, 0, length);
    if (window >= 0) sdd1_allow_read_ahead(&decoder, window ? stream.data() : nullptr, window);
    sdd1_ol_launch(&decoder, d.out.data());
    d.byte_ptr = decoder.byte_ptr;
    d.bit_count = decoder.bit_count;
    return d;
}

const uint8_t kHeaders[] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70,
                            0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};

TEST(Sdd1Tables, EntriesWorkedOutFromTheAlgorithm) {
    // Leading 1 and k bits b: (2^k - 1) - (b with its k bits reversed).
    const struct {
        int index;
        uint8_t runs;
    } kRuns[] = {{0, 0}, {1, 0},  {2, 1},      {3, 0},     {5, 1},      {6, 2},     {8, 7},
                 {9, 3}, {17, 7}, {0x80, 127}, {0x81, 63}, {0xC0, 126}, {0xFE, 64}, {0xFF, 0}};
    for (const auto &r : kRuns) EXPECT_EQ(run_count_table[r.index], r.runs) << r.index;
    const struct {
        int state;
        uint8_t row[3];
    } kStates[] = {{0, {0, 25, 25}},  {1, {0, 2, 1}},   {5, {1, 6, 4}},    {17, {4, 18, 16}},
                   {24, {7, 24, 23}}, {25, {0, 26, 1}}, {31, {6, 32, 18}}, {32, {7, 24, 22}}};
    for (const auto &s : kStates) {
        for (int i = 0; i < 3; i++) EXPECT_EQ(evolution_table[s.state][i], s.row[i]) << s.state;
    }
}

TEST(Sdd1Decoder, HeaderFollowedByZerosDecodesToZerosInEveryMode) {
    // Every codeword is "0", a full run of each context's starting MPS, 0.
    for (uint8_t header : kHeaders) {
        std::vector<uint8_t> stream(64, 0);
        stream[0] = header;
        EXPECT_EQ(decode(stream, 300), std::vector<uint8_t>(300, 0)) << (int)header;
    }
}

// Worked by hand. Mode $C0, length 1: plane p of the byte is bit p. Planes
// 0, 2, 4, 6 share context 0 and planes 1, 3, 5, 7 context 16 (no earlier
// bits of any plane). Codewords "1" "1" "1" "0" "1" "0" "0":
//   p0 ctx0 s0 k0 "1": LPS, 1; MPS turns 1, state 25
//   p1 ctx16 s0 "1": LPS, 1; MPS 1, state 25
//   p2 ctx0 s25 "1": LPS of MPS 1, 0; state 1 (MPS kept, s >= 2)
//   p3 ctx16 s25 "0": MPS, 1; state 26 (code size 1)
//   p4 ctx0 s1 "1": LPS, 0; MPS turns 0, state 1
//   p5 ctx16 s26 k1 "0": run of 2 MPS, 1
//   p6 ctx0 s1 "0": MPS, 0; state 2
//   p7 ctx16 k1: the run's second MPS, 1
// Bits 1 1 0 1 0 1 0 1 from bit 0 up: $AB. Seven code bits: four in the
// header ($C0 | 1110), three in the next byte (100): $CE $80.
//
// Modes $00/$40/$80, length 2: the first row of the first pair of planes,
// plane 0 and plane 1 alternating. Codewords "1" then all "0":
//   p0 ctx0 "1": 1; ctx0 MPS 1, state 25     p1 ctx16 "0": 0; state 25
//   p0 history 1 -> ctx1 "0": 0; state 25   p1 ctx16 s25 "0": 0; state 26
//   p0 history 10 -> ctx0 s25 "0": MPS 1    p1 ctx16 k1 "0": run of 2 MPS 0
//   p0 history 101 -> ctx1 "0": 0           p1: run's second 0
//   p0 history 1010 -> ctx0 s26 k1 "0": 1   p1 ctx16 s27 k2 "0": run of 4
//   p0 history 10101 -> ctx1 s26: 0         p1: 0
//   p0 history 101010 -> ctx0 "0" (k1): 1   p1: 0
//   p0 history 1010101 -> ctx 2 | 1 = 3: 0  p1: 0
// Plane 0 from bit 7 down: 10101010 = $AA; plane 1: $00.
TEST(Sdd1Decoder, ShortStreamsWorkedOutByHand) {
    const struct {
        std::vector<uint8_t> stream;
        uint32_t length;
        std::vector<uint8_t> out;
    } kCases[] = {
        {{0xCE, 0x80}, 1, {0xAB}},       // least significant bit first
        {{0x08, 0x00}, 2, {0xAA, 0x00}}, // two planes
        {{0x48, 0x00}, 2, {0xAA, 0x00}}, // eight planes: same first pair
        {{0x88, 0x00}, 2, {0xAA, 0x00}}, // four planes
        {{0x08, 0x00}, 1, {0xAA}},       // odd length ends after the even byte
        {{0x08}, 2, {0xAA, 0x00}},       // bytes past the input read 0
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(decode(c.stream, c.length), c.out) << std::hex << (int)c.stream[0];
    }
    // The input manager stops inside the byte after the header (7 and 11 code
    // bits), never a byte ahead.
    EXPECT_EQ(end_of_stream({0xCE, 0x80}, 1), 1u);
    EXPECT_EQ(end_of_stream({0x08, 0x00}, 2), 1u);
}

TEST(Sdd1Decoder, RoundTripsThroughTheTestCompressorInEveryMode) {
    std::mt19937 random(38);
    std::vector<std::pair<const char *, std::vector<uint8_t>>> kinds;
    const uint32_t kLengths[] = {1, 2, 3, 255, 4096, 65536};
    for (uint32_t length : kLengths) {
        std::vector<uint8_t> noise(length);
        for (uint8_t &byte : noise) byte = (uint8_t)random();
        kinds = {{"tiles", sdd1_tile_like_data(length, length)},
                 {"zeros", std::vector<uint8_t>(length, 0x00)},
                 {"ones", std::vector<uint8_t>(length, 0xFF)},
                 {"random", noise}};
        for (uint8_t header : kHeaders) {
            for (const auto &[name, data] : kinds) {
                if (length == 65536 && name != std::string("tiles") && (header & 0x30)) continue;
                std::vector<uint8_t> stream = sdd1_encode(data, header);
                ASSERT_EQ(decode(stream, length), data)
                    << name << " length " << length << " header " << std::hex << (int)header;
            }
        }
    }
}

TEST(Sdd1Decoder, TileLikeDataCompresses) {
    std::vector<uint8_t> tiles = sdd1_tile_like_data(4096, 1);
    EXPECT_LT(sdd1_encode(tiles, 0x00).size(), tiles.size() / 2);
}

// Reading ahead gives the exact input manager's output and end point: on
// random streams in every header mode that run past their input (which
// reads 0), on compressed data, and with the in-place window ending early
// so that the rest comes through the reader.
TEST(Sdd1Decoder, ReadingAheadMatchesTheExactInputManager) {
    std::mt19937 random(12);
    std::vector<std::vector<uint8_t>> streams;
    for (uint8_t header : kHeaders) {
        for (int i = 0; i < 6; i++) {
            std::vector<uint8_t> stream(1 + random() % 300);
            for (uint8_t &byte : stream) byte = (uint8_t)(random() >> (random() % 8));
            stream[0] = (uint8_t)(header | (stream[0] & 0x0F));
            streams.push_back(stream);
        }
        streams.push_back(sdd1_encode(sdd1_tile_like_data(2048, header), header));
    }
    for (const std::vector<uint8_t> &stream : streams) {
        uint16_t length = (uint16_t)(1 + random() % 2048);
        Decoded exact = decode_with(stream, length, -1);
        const int size = (int)stream.size();
        for (int window : {size, size / 2, 7, 0}) {
            ASSERT_EQ(decode_with(stream, length, window), exact)
                << "header " << std::hex << (int)stream[0] << std::dec << " window " << window;
        }
    }
}

// Random streams at every length from 1 to 600 into exact-size buffers: the
// sanitizer build catches any read outside the input or write past the end.
TEST(Sdd1Decoder, HostileStreamsStayInsideTheirBuffers) {
    std::mt19937 random(7);
    for (uint32_t length = 1; length <= 600; length++) {
        std::vector<uint8_t> stream(1 + random() % 40);
        for (uint8_t &byte : stream) byte = (uint8_t)random();
        std::vector<uint8_t> out(length);
        sdd1_decompress(out.data(), stream.data(), (uint32_t)stream.size(), (uint16_t)length);
    }
    // All ones: every codeword of size 7 needs 8 bits, the most input a bit
    // can take; a stream of one byte runs out at once.
    std::vector<uint8_t> ones(3, 0xFF);
    std::vector<uint8_t> out(0x10000);
    sdd1_decompress(out.data(), ones.data(), (uint32_t)ones.size(), 0);
    sdd1_decompress(out.data(), ones.data(), 1, 0);
    sdd1_decompress(nullptr, ones.data(), 3, 1);
    sdd1_decompress(out.data(), nullptr, 3, 1);
}

} // namespace
