// Header detection and ROM loading: header scores, the choice among the four
// header places with its ties and copier headers, board types with their
// messages, mirroring to a power of two, battery RAM sizing, the test
// cartridges built by ca65, and hostile images.
#include "console/cart.h"
#include "console/cart_load.h"
#include "console/snes.h"
#include "support/cart_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string.h>

namespace {

// Builds an image of the given size with the fields written at one header place and returns only
// the score that readHeader gives. The header starts zeroed, so nothing left over from an earlier
// read can change the result.
int16_t score_of(size_t size, int place, const HeaderFields &fields) {
    std::vector<uint8_t> image = image_with_header(size, place, fields);
    CartHeader header = {};
    readHeader(image.data(), (int)image.size(), place, &header);
    return header.score;
}

// A HiROM header at $FFC0 of a 64 KiB image, with map $21, chips $02 and ROM byte $0C. It reaches
// the same 47 that the LoROM defaults reach in the next test.
TEST(CartHeaderScore, WorkedExampleScores47) {
    HeaderFields f;
    f.mapMode = 0x21;
    f.chipset = 0x02;
    f.romSizeByte = 0x0C;
    f.resetVector = 0x8000;
    f.resetOpcode = 0x78;
    EXPECT_EQ(score_of(0x10000, kCartHeaderHiRom, f), 47);
}

// Each case changes one field of the default fields, so each expected value minus 47 is that
// rule's weight. For example, a broken checksum pair gives 33, which is 14 less. A reset vector
// below $8000 gives 19, a loss of 28, which is more than the vector's 8 and the opcode's 6
// together.
TEST(CartHeaderScore, EachRuleMovesTheScore) {
    // Base: map $20 (+10), chips 0, ROM byte $08 (+7), valid pair (+8),
    // vector $8000 (+8) at SEI (+6): 8 + 39 = 47.
    struct Case {
        const char *what;
        // Captureless lambdas convert to this plain function pointer, and each one edits a fresh
        // copy of the defaults.
        void (*change)(HeaderFields &);
        int expected;
    } cases[] = {
        {"base", [](HeaderFields &) {}, 47},
        {"map mode 5 counts as a known map", [](HeaderFields &f) { f.mapMode = 0x35; }, 47},
        {"map mode 2 with slow speed", [](HeaderFields &f) { f.mapMode = 0x22; }, 47},
        {"known map, speed 0", [](HeaderFields &f) { f.mapMode = 0x00; }, 38},
        {"unknown map, speed 2", [](HeaderFields &f) { f.mapMode = 0x24; }, 40},
        {"unknown map, speed 1", [](HeaderFields &f) { f.mapMode = 0x1A; }, 31},
        {"coprocessor 6", [](HeaderFields &f) { f.chipset = 0x60; }, 40},
        {"coprocessor 13", [](HeaderFields &f) { f.chipset = 0xD0; }, 40},
        {"coprocessor 14 is fine", [](HeaderFields &f) { f.chipset = 0xE0; }, 47},
        {"chips 7", [](HeaderFields &f) { f.chipset = 0x07; }, 40},
        {"chips 10 is fine", [](HeaderFields &f) { f.chipset = 0x0A; }, 47},
        {"chips 11", [](HeaderFields &f) { f.chipset = 0x0B; }, 40},
        {"ROM byte $15", [](HeaderFields &f) { f.romSizeByte = 0x15; }, 40},
        {"ROM byte $14", [](HeaderFields &f) { f.romSizeByte = 0x14; }, 47},
        {"broken checksum pair", [](HeaderFields &f) { f.validChecksum = false; }, 33},
        {"vector below $8000", [](HeaderFields &f) { f.resetVector = 0x7FFF; }, 19},
        {"CLC", [](HeaderFields &f) { f.resetOpcode = 0x18; }, 47},
        {"JMP", [](HeaderFields &f) { f.resetOpcode = 0x4C; }, 44},
        {"JML", [](HeaderFields &f) { f.resetOpcode = 0x5C; }, 44},
        {"STZ", [](HeaderFields &f) { f.resetOpcode = 0x9C; }, 44},
        {"BRK", [](HeaderFields &f) { f.resetOpcode = 0x00; }, 35},
        {"$FF", [](HeaderFields &f) { f.resetOpcode = 0xFF; }, 35},
        {"STP", [](HeaderFields &f) { f.resetOpcode = 0xDB; }, 35},
        {"NOP", [](HeaderFields &f) { f.resetOpcode = 0xEA; }, 41},
    };
    // A new HeaderFields for each case keeps one case's change out of the next.
    for (const Case &c : cases) {
        HeaderFields f;
        c.change(f);
        // Every case is scored at the LoROM place of a 32 KiB image, so the base really is the
        // LoROM default of 47.
        EXPECT_EQ(score_of(0x8000, kCartHeaderLoRom, f), c.expected) << c.what;
    }
}

// Three headers show the three versions. A maker byte of $33 gives version 3 with maker and game
// codes. A zero as the last title byte gives version 2, which has a sub-type but no maker code. A
// plain header gives version 1, with neither.
TEST(CartHeaderScore, ReadsFieldsAndVersions) {
    HeaderFields f;
    // The control byte $01 must come back as '.', and the title must be padded with spaces to its
    // 21 characters.
    f.title = "AB\x01";
    f.mapMode = 0x31;
    f.chipset = 0xF5;
    f.romSizeByte = 0x0A;
    f.ramSizeByte = 0x16; // 1 KiB << 22 wraps to 0
    f.region = 0x11;
    f.maker = 0x33;
    f.subType = 0x10;
    f.expansionRamByte = 0x05;
    std::vector<uint8_t> image = image_with_header(0x10000, kCartHeaderHiRom, f);
    // The six bytes 16 before the header are the two maker characters and the four game-code
    // characters. The $7F at the end must come back as '.'.
    memcpy(&image[kCartHeaderHiRom - 16], "01ABC\x7F", 6);
    CartHeader h = {};
    readHeader(image.data(), (int)image.size(), kCartHeaderHiRom, &h);
    EXPECT_EQ(h.headerVersion, 3);
    EXPECT_STREQ(h.title, "AB.                  ");
    // Map byte $31 splits into speed 3 from its high nibble and map mode 1 from its low nibble.
    // Chipset $F5 splits the same way into coprocessor $F and chips 5.
    EXPECT_EQ(h.speed, 3);
    EXPECT_EQ(h.mapMode, 1);
    EXPECT_EQ(h.coprocessor, 0xF);
    EXPECT_EQ(h.chips, 5);
    // Sizes are 1 KiB shifted left by the size byte, so ROM byte $0A gives 1024 << 10, which is 1
    // MiB.
    EXPECT_EQ(h.romSize, 1024u << 10);
    EXPECT_EQ(h.ramSize, 0u);
    EXPECT_TRUE(h.pal);
    EXPECT_STREQ(h.makerCode, "01");
    EXPECT_STREQ(h.gameCode, "ABC.");
    // Expansion byte $05 gives 1024 << 5, which is 32768.
    EXPECT_EQ(h.expansionRamSize, 32768u);
    EXPECT_EQ(h.chipsetSubType, 0x10);
    EXPECT_EQ(h.cartType, kCartHiRom);

    f.maker = 0x00;
    f.region = 0x01;
    f.title = "TWENTY BYTES OF TITLE";
    image = image_with_header(0x8000, kCartHeaderLoRom, f);
    // The title is 21 bytes, so byte 20 is its last one. Zeroing it turns the 'E' into the '.'
    // expected below and makes this a version-2 header.
    image[kCartHeaderLoRom + 20] = 0;
    h = {};
    readHeader(image.data(), (int)image.size(), kCartHeaderLoRom, &h);
    EXPECT_EQ(h.headerVersion, 2);
    EXPECT_STREQ(h.title, "TWENTY BYTES OF TITL.");
    EXPECT_EQ(h.chipsetSubType, 0x10);
    EXPECT_STREQ(h.makerCode, "") << "only extended headers carry a maker code";
    EXPECT_FALSE(h.pal);
    EXPECT_EQ(h.cartType, kCartLoRom);

    // "PLAIN" is padded to the full title length, so its last title byte is not zero and the
    // header stays at version 1.
    f.title = "PLAIN";
    image = image_with_header(0x8000, kCartHeaderLoRom, f);
    h = {};
    readHeader(image.data(), (int)image.size(), kCartHeaderLoRom, &h);
    EXPECT_EQ(h.headerVersion, 1);
    EXPECT_EQ(h.chipsetSubType, 0) << "plain headers have no sub-type";
}

// The four scores are for the places in the order LoROM, LoROM after a copier header, HiROM, and
// HiROM after a copier header. A score of -50 stands for a place the image is too short to hold.
// In every tie listed here the lower index wins.
TEST(CartHeaderChoice, ComparisonCascadeWithTies) {
    struct Case {
        // s0 to s3 are the scores at places 0 to 3, and place is the index the chooser must
        // return.
        int s0, s1, s2, s3, place;
    } cases[] = {
        {0, -50, -50, -50, 0}, // a 32 KiB image: only $7FC0 was read
        {10, 10, 10, 10, 0},   // all equal: the first place
        {10, 5, 10, -50, 0},   // s0 = s2
        {10, 5, 10, 10, 0},    // s0 = s3
        {10, 5, 9, 11, 3},     // s3 beats s0 while s0 >= s2
        {10, 5, 11, 11, 2},    // s2 = s3
        {10, 5, 11, 12, 3},    // s3 beats s2
        {10, 11, -50, -50, 1}, // copier LoROM
        {10, 11, 11, -50, 1},  // s1 = s2
        {10, 11, 11, 11, 1},   // s1 = s2 = s3
        {10, 11, 10, 12, 3},   // s3 beats s1
        {10, 11, 12, -50, 2},  // s2 beats s1
        {10, 11, 12, 12, 2},   // s2 = s3
        {10, 11, 12, 13, 3},   // s3 beats s2
        {0, -50, 30, -50, 2},  // plain HiROM
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cart_choose_header_place(c.s0, c.s1, c.s2, c.s3), c.place)
            << c.s0 << " " << c.s1 << " " << c.s2 << " " << c.s3;
    }
}

// 32767 is one byte short of 32 KiB. The refusal must print exactly this line and leave no
// cartridge type set.
TEST(CartLoad, TooSmallImageIsRefused) {
    CartConsole console;
    LoadResult r = load_capturing_output(console.snes, blank_image(32767));
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.output, "Failed to load rom: rom to small (32767 bytes)\n");
    EXPECT_EQ(console.snes->cart->type, kCartNone);
}

// The assertion first proves that the header really scores below zero. Even so, a 32 KiB image has
// only the one place to read, so it loads as LoROM and its bytes are kept unchanged.
TEST(CartLoad, PoorLoRomHeaderOfA32KiBImageIsTakenAsIs) {
    HeaderFields f;
    f.mapMode = 0x04;
    f.validChecksum = false;
    f.resetVector = 0x0000;
    f.resetOpcode = 0x00;
    std::vector<uint8_t> image = image_with_header(0x8000, kCartHeaderLoRom, f);
    ASSERT_LT(score_of(0x8000, kCartHeaderLoRom, f), 0);
    CartConsole console;
    LoadResult r = load_capturing_output(console.snes, image);
    ASSERT_TRUE(r.loaded);
    const Cart *cart = console.snes->cart;
    EXPECT_EQ(cart->type, kCartLoRom);
    EXPECT_EQ(cart->romSize, 0x8000u);
    EXPECT_EQ(0, memcmp(cart->rom, image.data(), image.size()));
}

// 0x8200 is 32 KiB plus a 512-byte copier header. The first 512 bytes are filled with $EE, so the
// ROM matches only if the loader skipped them. The recorded image length leaves them out.
TEST(CartLoad, CopierHeaderOf8200ByteImageIsDropped) {
    std::vector<uint8_t> image = image_with_header(0x8200, kCartHeaderLoRomCopier, HeaderFields{});
    for (int i = 0; i < 0x200; i++) image[i] = 0xEE; // the copier header
    CartConsole console;
    LoadResult r = load_capturing_output(console.snes, image);
    ASSERT_TRUE(r.loaded);
    const Cart *cart = console.snes->cart;
    EXPECT_EQ(cart->romSize, 0x8000u);
    EXPECT_EQ(cart->imageLength, 0x8000u);
    EXPECT_EQ(0, memcmp(cart->rom, image.data() + 0x200, 0x8000));
}

// 0x10200 is 64 KiB plus 512 bytes, with the header at the last of the four places. Both the image
// length and the ROM size leave out the copier bytes.
TEST(CartLoad, HiRomWithCopierHeaderChoosesTheLastPlace) {
    HeaderFields f;
    f.mapMode = 0x21;
    std::vector<uint8_t> image = image_with_header(0x10200, kCartHeaderHiRomCopier, f);
    CartConsole console;
    LoadResult r = load_capturing_output(console.snes, image);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(console.snes->cart->type, kCartHiRom);
    EXPECT_EQ(console.snes->cart->imageLength, 0x10000u);
    EXPECT_EQ(console.snes->cart->romSize, 0x10000u);
}

// Where byte i of the mirrored image comes from: the image splits at its
// highest set length bit; the rest repeats to fill the other half.
uint32_t mirrored_source(uint32_t i, uint32_t length) {
    // high becomes the largest power of two not above length. For example, for length 40000, byte
    // 50000 lies in the upper half (50000 mod 65536 is at least 32768). It therefore recurses into
    // the 7232-byte rest: 17232 mod 8192 is 848, so the source is 32768 + 848 = 33616.
    uint32_t high = 1;
    while (high * 2 <= length) high *= 2;
    // A length that is already a power of two just wraps. This is also where the recursion ends,
    // because each step passes a shorter rest.
    if (high == length) return i % length;
    i %= 2 * high;
    if (i < high) return i;
    return high + mirrored_source(i - high, length - high);
}

// i*7 alone repeats every 256 bytes. The (i >> 15) * 13 term shifts each 32 KiB block, so a byte
// taken from the wrong block shows up as a mismatch. The LoROM header is written on top so that
// the image loads.
std::vector<uint8_t> patterned_image(uint32_t length) {
    std::vector<uint8_t> image(length);
    for (uint32_t i = 0; i < length; i++) image[i] = (uint8_t)(i * 7 + (i >> 15) * 13);
    write_header(image, kCartHeaderLoRom, HeaderFields{});
    return image;
}

// A length of 0x8000 stays as it is, while 40000 and 0x9800 grow to 64 KiB. 2.5 MiB and 3 MiB both
// grow to 4 MiB, each by a different mirror pattern.
TEST(CartLoad, MirrorsToAPowerOfTwo) {
    const uint32_t MiB = 1 << 20;
    struct Case {
        uint32_t length, size;
    } cases[] = {{0x8000, 0x8000},
                 {40000, 0x10000},
                 {0x9800, 0x10000},
                 {5 * MiB / 2, 4 * MiB},
                 {3 * MiB, 4 * MiB}};
    for (const Case &c : cases) {
        std::vector<uint8_t> image = patterned_image(c.length);
        CartConsole console;
        LoadResult r = load_capturing_output(console.snes, image);
        ASSERT_TRUE(r.loaded) << c.length;
        const Cart *cart = console.snes->cart;
        ASSERT_EQ(cart->romSize, c.size) << c.length;
        EXPECT_EQ(cart->imageLength, c.length);
        uint32_t mismatches = 0;
        for (uint32_t i = 0; i < c.size; i++) {
            // Each ROM byte is compared with the image byte that mirrored_source names. Mismatches
            // are counted rather than reported one by one, so a bad mirror gives one failure, not
            // millions.
            if (cart->rom[i] != image[mirrored_source(i, c.length)]) mismatches++;
        }
        EXPECT_EQ(mismatches, 0u) << c.length;
    }
}

// For 2.5 MiB, the first 2 MiB is the split. The 0.5 MiB rest repeats from 2.5 to 3 MiB, and then
// 3 to 4 MiB copies 2 to 3 MiB. For 3 MiB, the 1 MiB rest repeats once to fill 3 to 4 MiB.
TEST(CartLoad, MirrorRangesOf2Point5And3MiB) {
    const uint32_t MiB = 1 << 20;
    auto same = [](const uint8_t *a, const uint8_t *b, uint32_t n) { return !memcmp(a, b, n); };

    std::vector<uint8_t> image = patterned_image(5 * MiB / 2);
    CartConsole a;
    ASSERT_TRUE(load_capturing_output(a.snes, image).loaded);
    const uint8_t *rom = a.snes->cart->rom;
    EXPECT_TRUE(same(rom, image.data(), 5 * MiB / 2));
    EXPECT_TRUE(same(rom + 5 * MiB / 2, image.data() + 2 * MiB, MiB / 2));
    EXPECT_TRUE(same(rom + 3 * MiB, rom + 2 * MiB, MiB));
    // Thanks to the block term in patterned_image, bytes at 2.5 MiB cannot equal the image start
    // by chance.
    EXPECT_FALSE(same(rom + 5 * MiB / 2, image.data(), MiB / 2))
        << "a plain wrap to the image start must look different";

    image = patterned_image(3 * MiB);
    CartConsole b;
    ASSERT_TRUE(load_capturing_output(b.snes, image).loaded);
    rom = b.snes->cart->rom;
    EXPECT_TRUE(same(rom, image.data(), 3 * MiB));
    EXPECT_TRUE(same(rom + 3 * MiB, image.data() + 2 * MiB, MiB));
}

// Builds the load line the loader is expected to print. The title is left-aligned in 21 columns
// and the maker is two hex digits, which fits well inside 160 bytes.
std::string load_line(const char *title, int coproc, int chips, int maker, int type) {
    char line[160];
    snprintf(line, sizeof(line),
             "[snes_load] name=%-21s coproc=%d chips=%d maker=%02x -> cartType=%d\n", title, coproc,
             chips, maker, type);
    return line;
}

// A type of -1 means the load must fail, print only its failure line, and leave no cartridge type.
// Some boards are picked by title: "STAR OCEANS" still loads as S-DD1, but "STAR OCEA" and "STREET
// FIGHTER ALPHA" do not. "CUSTOM HIROM" has a plain header, so its warning prints sub-type 00 even
// though the field holds $02.
TEST(CartLoad, BoardTypesAndMessages) {
    struct Case {
        const char *title;
        uint8_t mapMode, chipset, maker, subType;
        int place;
        int type; // -1: refused
        std::string output;
    } cases[] = {
        {"PLAIN LOROM", 0x20, 0x02, 0, 0, kCartHeaderLoRom, kCartLoRom,
         load_line("PLAIN LOROM", 0, 2, 0, 1)},
        {"PLAIN HIROM", 0x21, 0x00, 0, 0, kCartHeaderHiRom, kCartHiRom,
         load_line("PLAIN HIROM", 0, 0, 0, 2)},
        {"GSU BOARD", 0x20, 0x15, 0, 0, kCartHeaderLoRom, kCartSuperFx,
         load_line("GSU BOARD", 1, 5, 0, 3)},
        {"SA1 BOARD", 0x23, 0x35, 0, 0, kCartHeaderLoRom, kCartSa1,
         load_line("SA1 BOARD", 3, 5, 0, 7)},
        {"CX4 BOARD", 0x20, 0xF3, 0x33, 0x10, kCartHeaderLoRom, kCartCx4,
         load_line("CX4 BOARD", 15, 3, 0x33, 4)},
        {"CUSTOM BOARD", 0x20, 0xF5, 0x33, 0x02, kCartHeaderLoRom, kCartLoRom,
         "Warning! Unmodelled custom coprocessor ($FFBF sub-type 02) \u2014 its register window "
         "is unbacked; expect off-rails reads.\n" +
             load_line("CUSTOM BOARD", 15, 5, 0x33, 1)},
        {"CUSTOM HIROM", 0x21, 0xF5, 0x00, 0x02, kCartHeaderHiRom, kCartHiRom,
         "Warning! Unmodelled custom coprocessor ($FFBF sub-type 00) \u2014 its register window "
         "is unbacked; expect off-rails reads.\n" +
             load_line("CUSTOM HIROM", 15, 5, 0, 2)},
        {"DSP LOROM", 0x20, 0x03, 0, 0, kCartHeaderLoRom, kCartDsp1LoRom,
         load_line("DSP LOROM", 0, 3, 0, 5)},
        {"SUPER MARIO KART", 0x31, 0x05, 0, 0, kCartHeaderHiRom, kCartDsp1HiRom,
         load_line("SUPER MARIO KART", 0, 5, 0, 6)},
        {"SUPER MARIO KART", 0x31, 0x03, 0, 0, kCartHeaderHiRom, -1,
         "Failed to load rom: unsupported NEC DSP board (map=31, cartridge type=03)\n"},
        {"OTHER DSP HIROM", 0x31, 0x05, 0, 0, kCartHeaderHiRom, -1,
         "Failed to load rom: unsupported NEC DSP board (map=31, cartridge type=05)\n"},
        {"DSP FAST LOROM", 0x30, 0x03, 0, 0, kCartHeaderLoRom, -1,
         "Failed to load rom: unsupported NEC DSP board (map=30, cartridge type=03)\n"},
        {"SDD1 BOARD", 0x22, 0x43, 0x33, 0, kCartHeaderLoRom, kCartSdd1,
         load_line("SDD1 BOARD", 4, 3, 0x33, 8)},
        {"SDD1 OLD MAKER", 0x22, 0x45, 0x00, 0, kCartHeaderLoRom, kCartLoRom,
         load_line("SDD1 OLD MAKER", 4, 5, 0, 1)},
        {"STAR OCEAN", 0x20, 0x00, 0, 0, kCartHeaderLoRom, kCartSdd1,
         load_line("STAR OCEAN", 0, 0, 0, 8)},
        {"STAR OCEANS", 0x21, 0x02, 0, 0, kCartHeaderHiRom, kCartSdd1,
         load_line("STAR OCEANS", 0, 2, 0, 8)},
        {"STREET FIGHTER ALPHA2", 0x20, 0x15, 0, 0, kCartHeaderLoRom, kCartSdd1,
         load_line("STREET FIGHTER ALPHA2", 1, 5, 0, 8)},
        {"STREET FIGHTER ZERO2", 0x20, 0x35, 0, 0, kCartHeaderLoRom, kCartSdd1,
         load_line("STREET FIGHTER ZERO2", 3, 5, 0, 8)},
        {"STREET FIGHTER ALPHA", 0x20, 0x00, 0, 0, kCartHeaderLoRom, kCartLoRom,
         load_line("STREET FIGHTER ALPHA", 0, 0, 0, 1)},
        {"STAR OCEA", 0x20, 0x00, 0, 0, kCartHeaderLoRom, kCartLoRom,
         load_line("STAR OCEA", 0, 0, 0, 1)},
    };
    for (const Case &c : cases) {
        HeaderFields f;
        f.title = c.title;
        f.mapMode = c.mapMode;
        f.chipset = c.chipset;
        f.maker = c.maker;
        f.subType = c.subType;
        // The image size is chosen so that the header place lies inside it: 64 KiB for $FFC0 and
        // 32 KiB otherwise.
        size_t size = c.place == kCartHeaderHiRom ? 0x10000 : 0x8000;
        CartConsole console;
        LoadResult r = load_capturing_output(console.snes, image_with_header(size, c.place, f));
        EXPECT_EQ(r.loaded, c.type >= 0) << c.title;
        EXPECT_EQ(r.output, c.output) << c.title;
        EXPECT_EQ(console.snes->cart->type, c.type >= 0 ? c.type : kCartNone) << c.title;
    }
}

// The RAM size depends on the board. LoROM with RAM uses 1 KiB shifted by the RAM byte, while
// ROM-only LoROM gets none. SA-1 and DSP-1 get none for RAM byte 0, where LoROM gets 1 KiB.
// SuperFX with maker $33 takes the expansion byte only from $01 to $08 and otherwise falls back to
// 8192. SuperFX with no RAM byte gets 65536.
TEST(CartLoad, BatteryRamSizeByBoard) {
    struct Case {
        const char *what;
        uint8_t chipset, ramByte, maker, expansionByte;
        uint32_t size;
    } cases[] = {
        {"LoROM with RAM", 0x02, 0x03, 0, 0, 8192},
        {"LoROM with 1 KiB", 0x02, 0x00, 0, 0, 1024},
        {"LoROM ROM only", 0x00, 0x03, 0, 0, 0},
        {"LoROM size wrapping to 0", 0x02, 0x16, 0, 0, 0},
        {"SuperFX expansion RAM", 0x15, 0x03, 0x33, 0x05, 32768},
        {"SuperFX expansion RAM at the top", 0x15, 0x03, 0x33, 0x08, 262144},
        {"SuperFX expansion RAM too big", 0x15, 0x03, 0x33, 0x09, 8192},
        {"SuperFX expansion RAM of 1 KiB", 0x15, 0x03, 0x33, 0x00, 8192},
        {"SuperFX plain header", 0x15, 0x05, 0, 0x05, 32768},
        {"SuperFX without RAM", 0x15, 0x00, 0, 0, 65536},
        {"SA-1 with RAM", 0x35, 0x03, 0, 0, 8192},
        {"SA-1 with 1 KiB", 0x35, 0x00, 0, 0, 0},
        {"Cx4 ignores the header", 0xF3, 0x03, 0x33, 0, 0},
        {"DSP-1 with RAM", 0x03, 0x01, 0, 0, 2048},
        {"DSP-1 with 1 KiB", 0x03, 0x00, 0, 0, 0},
        {"S-DD1 with RAM", 0x45, 0x03, 0x33, 0, 8192},
    };
    for (const Case &c : cases) {
        HeaderFields f;
        f.chipset = c.chipset;
        f.ramSizeByte = c.ramByte;
        f.maker = c.maker;
        f.expansionRamByte = c.expansionByte;
        // Sub-type $10 is set so that the chipset $F3, maker $33 case is taken as a Cx4 board, as
        // in the board test.
        f.subType = 0x10;
        CartConsole console;
        // The header is at $7FC0, the LoROM place, in a 32 KiB image.
        LoadResult r = load_capturing_output(console.snes, image_with_header(0x8000, 0x7FC0, f));
        ASSERT_TRUE(r.loaded) << c.what;
        EXPECT_EQ(console.snes->cart->ramSize, c.size) << c.what;
        // A RAM buffer must exist exactly when the size is nonzero.
        EXPECT_EQ(console.snes->cart->ram != nullptr, c.size != 0) << c.what;
    }
}

TEST(CartLoad, HugeBatteryRamClaimsAreCapped) {
    // 1024 << 11 is 2 MiB and 1024 << 21 is 2 GiB. Both are above the cap, and both still fit in
    // an unsigned value for the warning text.
    for (uint8_t ram_byte : {0x0B, 0x15}) { // 2 MiB and 2 GiB
        HeaderFields f;
        f.chipset = 0x02;
        f.ramSizeByte = ram_byte;
        CartConsole console;
        LoadResult r = load_capturing_output(console.snes, image_with_header(0x8000, 0x7FC0, f));
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(console.snes->cart->ramSize, kCartMaxBatterySize);
        char warning[120];
        snprintf(warning, sizeof(warning),
                 "Warning! Battery RAM size %u from the header is above 1048576 bytes; using "
                 "1048576.\n",
                 1024u << ram_byte);
        EXPECT_NE(r.output.find(warning), std::string::npos) << r.output;
    }
}

TEST(CartLoad, ImagesAbove16MiBAreRefused) {
    // One 32 KiB step over the maximum makes 16777216 + 32768 = 16809984 bytes, the number the
    // message must show.
    std::vector<uint8_t> image = image_with_header(kCartMaxImageSize + 0x8000, 0x7FC0, {});
    CartConsole console;
    LoadResult r = load_capturing_output(console.snes, image);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.output, "Failed to load rom: rom too large (16809984 bytes, at most 16777216)\n");
    EXPECT_EQ(console.snes->cart->rom, nullptr);

    // Cutting the image down to exactly the maximum keeps the header at $7FC0. The same console
    // that refused the larger image must now accept this one.
    image.resize(kCartMaxImageSize);
    r = load_capturing_output(console.snes, image);
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(console.snes->cart->romSize, (uint32_t)kCartMaxImageSize);
}

// An SA-1 cartridge with RAM is loaded first, then a ROM-only one. The second load must leave
// neither the SA-1 nor a RAM buffer from the first.
TEST(CartLoad, ReloadReplacesTheCartridge) {
    CartConsole console;
    HeaderFields f;
    f.chipset = 0x35;
    f.ramSizeByte = 3;
    ASSERT_TRUE(load_capturing_output(console.snes, image_with_header(0x8000, 0x7FC0, f)).loaded);
    EXPECT_NE(console.snes->cart->sa1, nullptr);
    f.chipset = 0x00;
    ASSERT_TRUE(load_capturing_output(console.snes, image_with_header(0x8000, 0x7FC0, f)).loaded);
    EXPECT_EQ(console.snes->cart->sa1, nullptr);
    EXPECT_EQ(console.snes->cart->ram, nullptr);
}

// ---------------------------------------------------------------- ca65 cartridges

std::vector<uint8_t> with_copier_header(const std::vector<uint8_t> &image) {
    // Puts 512 zero bytes before the image, the size of copier header the loader drops.
    std::vector<uint8_t> out(512 + image.size(), 0);
    std::copy(image.begin(), image.end(), out.begin() + 512);
    return out;
}

uint16_t reset_vector(Cart *cart) {
    // Reads the two reset-vector bytes at bank 0 through the cartridge mapping, low byte first.
    return cart_read(cart, 0, 0xFFFC) | cart_read(cart, 0, 0xFFFD) << 8;
}

// Each ca65 image must load the same way with and without a copier header. It must give the same
// load line, the same image length without the 512 bytes, and the same ROM bytes.
TEST(CartLoadTestRoms, LoadWithAndWithoutCopierHeader) {
    struct Case {
        const char *name;
        size_t size;
        CartType type;
        uint32_t ram_size;
        const char *line;
    } cases[] = {
        {"lorom_min", 0x8000, kCartLoRom, 8192,
         "[snes_load] name=LOROM MIN TEST        coproc=0 chips=2 maker=00 -> cartType=1\n"},
        {"hirom_min", 0x10000, kCartHiRom, 0,
         "[snes_load] name=HIROM MIN TEST        coproc=0 chips=0 maker=00 -> cartType=2\n"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> image = read_testrom(c.name);
        ASSERT_EQ(image.size(), c.size) << c.name;
        for (bool copier : {false, true}) {
            CartConsole console;
            LoadResult r =
                load_capturing_output(console.snes, copier ? with_copier_header(image) : image);
            ASSERT_TRUE(r.loaded) << c.name << " copier " << copier;
            EXPECT_EQ(r.output, c.line) << c.name << " copier " << copier;
            Cart *cart = console.snes->cart;
            EXPECT_EQ(cart->type, c.type) << c.name;
            EXPECT_EQ(cart->imageLength, c.size) << c.name;
            EXPECT_EQ(cart->ramSize, c.ram_size) << c.name;
            EXPECT_EQ(0, memcmp(cart->rom, image.data(), image.size())) << c.name;
            uint16_t reset = reset_vector(cart);
            // The code at the reset vector, read through the mapping, must start with $78, which
            // is SEI.
            EXPECT_EQ(cart_read(cart, 0, reset), 0x78) << c.name << ": SNES_INIT starts with SEI";
            if (c.type == kCartHiRom) {
                // Bank $C0 from address 0 must read this marker string, in order, from the HiROM
                // image.
                const char marker[] = "HIROM LOW HALF";
                for (int i = 0; marker[i]; i++) EXPECT_EQ(cart_read(cart, 0xC0, i), marker[i]);
            }
        }
    }
}

// ---------------------------------------------------------------- hostile images

// Touches every mapped region so the sanitizers see any stray access.
void sweep_bus(Cart *cart) {
    // Every third bank is visited, in address steps of 0x3FF. Because the step is not a power of
    // two, the low address bits change from one sample to the next. Reads, writes and ROM pointers
    // are all exercised.
    for (int bank = 0; bank < 256; bank += 3) {
        for (int address = 0; address < 0x10000; address += 0x3FF) {
            cart_read(cart, bank, address);
            cart_write(cart, bank, address, 0x5A);
            cart_getRomPtr(cart, bank, address);
        }
    }
}

// Every prefix of the HiROM image is loaded into one console. Lengths go up in steps of 1 to 32
// KiB and in steps of 61 after that. A load must succeed exactly from 32 KiB on. Stdout is
// captured only to silence the load messages.
TEST(CartLoadHostile, TruncatedImagesNeverCrash) {
    std::vector<uint8_t> image = read_testrom("hirom_min");
    CartConsole console;
    testing::internal::CaptureStdout();
    int loads = 0;
    for (size_t length = 0; length <= image.size(); length += length < 0x8000 ? 1 : 61) {
        std::vector<uint8_t> part(image.begin(), image.begin() + length);
        bool loaded = snes_loadRom(console.snes, part.data(), (int)part.size());
        EXPECT_EQ(loaded, length >= 0x8000) << length;
        // Only the 1st, 17th, 33rd and so on successful loads are swept, which keeps the run
        // short.
        if (loaded && loads++ % 16 == 0) sweep_bus(console.snes->cart);
    }
    // Flushing before the capture ends makes sure buffered output goes into the capture, where it
    // is thrown away.
    fflush(stdout);
    testing::internal::GetCapturedStdout();
}

TEST(CartLoadHostile, RandomBytesAndOversizeClaimsNeverCrash) {
    // A fixed seed makes every run build the same images.
    std::mt19937 rng(20240611);
    CartConsole console;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 120; round++) {
        // Lengths run from 32 KiB up to less than 32 KiB + 0x12000, so some images cover all four
        // header places and some cover fewer.
        size_t length = 0x8000 + rng() % 0x12000;
        std::vector<uint8_t> image(length);
        for (uint8_t &byte : image) byte = (uint8_t)rng();
        // In odd rounds a header that claims huge ROM, RAM and expansion sizes is written over the
        // random bytes. Every fourth round also claims maker $33.
        if (round % 2) {
            // Headers that claim everything at every place that fits.
            for (int place : {0x7FC0, 0x81C0, 0xFFC0, 0x101C0}) {
                // A place is skipped when the 64 bytes from it would run past the end of the
                // image.
                if ((size_t)place + 64 > length) continue;
                HeaderFields f;
                f.mapMode = (uint8_t)rng();
                f.chipset = (uint8_t)rng();
                f.romSizeByte = 0xFF;
                // RAM bytes from $0C to $1F all ask for more than 1 MiB.
                f.ramSizeByte = (uint8_t)(0x0C + rng() % 0x14);
                f.maker = round % 4 == 1 ? 0x33 : 0x00;
                f.expansionRamByte = 0xFF;
                f.subType = (uint8_t)rng();
                f.resetVector = (uint16_t)rng();
                f.resetOpcode = (uint8_t)rng();
                write_header(image, place, f);
            }
        }
        // Any image that does load must keep battery RAM within the cap and a ROM size with a
        // single bit set, and must survive the bus sweep.
        if (snes_loadRom(console.snes, image.data(), (int)image.size())) {
            Cart *cart = console.snes->cart;
            EXPECT_LE(cart->ramSize, kCartMaxBatterySize);
            EXPECT_EQ(cart->romSize & (cart->romSize - 1), 0u);
            sweep_bus(cart);
        }
    }
    fflush(stdout);
    testing::internal::GetCapturedStdout();
}

} // namespace
