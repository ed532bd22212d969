// Controller ports through the console's registers: serial reads after a
// strobe, the automatic read words, multitaps and the joypad save block.
#include "console/joypad.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/state_stream.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

enum : uint16_t {
    kB = 1 << 0,
    kY = 1 << 1,
    kSelect = 1 << 2,
    kStart = 1 << 3,
    kUp = 1 << 4,
    kDown = 1 << 5,
    kLeft = 1 << 6,
    kRight = 1 << 7,
    kA = 1 << 8,
    kX = 1 << 9,
    kL = 1 << 10,
    kR = 1 << 11,
};

class Joypad : public ::testing::Test {
  protected:
    void strobe() {
        snes_write(snes, 0x004016, 1);
        snes_write(snes, 0x004016, 0);
    }
    uint8_t read_port(int port) { return snes_read(snes, 0x004016 + (uint32_t)port); }

    TestConsole console;
    Snes *snes = console.snes();
};

TEST_F(Joypad, SerialReadsFollowTheButtonOrderThenZerosThenOnes) {
    const struct {
        const char *name;
        uint16_t button;
    } kSerialOrder[] = {{"B", kB},   {"Y", kY},       {"Select", kSelect}, {"Start", kStart},
                        {"Up", kUp}, {"Down", kDown}, {"Left", kLeft},     {"Right", kRight},
                        {"A", kA},   {"X", kX},       {"L", kL},           {"R", kR}};
    for (int port = 0; port < 2; port++) {
        for (int bit = 0; bit < 12; bit++) {
            SCOPED_TRACE(kSerialOrder[bit].name);
            (port ? snes->input2 : snes->input1) = kSerialOrder[bit].button;
            strobe();
            for (int read = 0; read < 20; read++) {
                uint8_t expected = read == bit || read >= 16;
                EXPECT_EQ(read_port(port), expected) << "port " << port << " read " << read;
            }
            EXPECT_EQ(port ? snes->joyBits2 : snes->joyBits1, 16);
            (port ? snes->input2 : snes->input1) = 0;
        }
    }
}

TEST_F(Joypad, WhileStrobedThePortShowsTheLiveBButton) {
    snes_write(snes, 0x004016, 1);
    snes->input1 = kB;
    EXPECT_EQ(read_port(0), 1);
    EXPECT_EQ(read_port(0), 1);
    snes->input1 = kA;
    EXPECT_EQ(read_port(0), 0);
}

TEST_F(Joypad, LatchCopiesThePadsIntoTheConsole) {
    snes->input1 = kA | kStart;
    snes->input2 = kR;
    strobe();
    EXPECT_EQ(snes->joyLatch1, kA | kStart);
    EXPECT_EQ(snes->joyLatch2, kR);
    EXPECT_EQ(joypad_get_pad(0), kA | kStart);
}

TEST_F(Joypad, AutoReadRegistersFollowTheLivePadsWithoutMultitap) {
    snes->input1 = kB;
    snes->input2 = kA | kR;
    EXPECT_EQ(snes_read(snes, 0x004218), 0x00);
    EXPECT_EQ(snes_read(snes, 0x004219), 0x80);
    EXPECT_EQ(snes_read(snes, 0x00421A), 0x90); // A (bit 7), R (bit 4)
    EXPECT_EQ(snes_read(snes, 0x00421B), 0x00);
    EXPECT_EQ(snes_read(snes, 0x00421C), 0x00);
    EXPECT_EQ(snes_read(snes, 0x00421F), 0x00);
}

TEST_F(Joypad, MultitapShowsTwoPadsThenTheirConnectedFlags) {
    joypad_set_multitap(0, true);
    joypad_set_pad(0, kB | kL);
    joypad_set_pad(1, kY);
    joypad_set_pad(2, kSelect);
    joypad_set_pad(3, kStart);
    joypad_set_connected(1, false);
    snes_writeReg(snes, 0x4201, 0x40); // port 0 I/O bit 1: pads 0 and 1
    strobe();
    EXPECT_EQ(read_port(0), 0x01); // B of pad 0
    EXPECT_EQ(read_port(0), 0x02); // Y of pad 1
    for (int read = 2; read < 16; read++) EXPECT_EQ(read_port(0), read == 10 ? 0x01 : 0) << read;
    EXPECT_EQ(read_port(0), 0x01); // pad 0 connected, pad 1 not
    EXPECT_EQ(read_port(0), 0x03);

    snes_writeReg(snes, 0x4201, 0x00); // I/O bit 0: pads 2 and 3
    EXPECT_EQ(read_port(0), 0x00);     // this pair has its own index, latched at the strobe
    EXPECT_EQ(read_port(0), 0x00);
    EXPECT_EQ(read_port(0), 0x01); // Select of pad 2
    EXPECT_EQ(read_port(0), 0x02); // Start of pad 3

    snes_write(snes, 0x004016, 1);
    EXPECT_EQ(read_port(0), 0x02);
}

TEST_F(Joypad, AutoReadFillsTheWordsOfTheSelectedPairs) {
    joypad_set_multitap(0, true);
    joypad_set_multitap(1, true);
    for (int pad = 0; pad < 8; pad++) joypad_set_pad(pad, (uint16_t)(1 << pad));
    EXPECT_EQ(snes_readReg(snes, 0x4218), 0); // not valid before the first read
    snes_writeReg(snes, 0x4201, 0x40);        // port 0 first pair, port 1 second pair
    joypad_auto_read(snes);
    uint16_t words[4];
    for (int k = 0; k < 4; k++)
        words[k] = (uint16_t)(snes_readReg(snes, (uint16_t)(0x4218 + 2 * k)) |
                              snes_readReg(snes, (uint16_t)(0x4219 + 2 * k)) << 8);
    EXPECT_EQ(words[0], joypad_auto_read_word(1 << 0)); // JOY1: pad 0
    EXPECT_EQ(words[1], joypad_auto_read_word(1 << 6)); // JOY2: pad 6
    EXPECT_EQ(words[2], joypad_auto_read_word(1 << 1)); // JOY3: pad 1
    EXPECT_EQ(words[3], joypad_auto_read_word(1 << 7)); // JOY4: pad 7
    EXPECT_EQ(snes->joyBits1, 16);
    // The serial index of the pair that was read stands at 16: connected flags.
    EXPECT_EQ(read_port(0), 0x03);
}

TEST_F(Joypad, SecondPortPadDependsOnTheMultitaps) {
    joypad_set_multitap(0, true);
    joypad_set_pad(4, kB);
    joypad_set_pad(1, 0);
    strobe();
    EXPECT_EQ(read_port(1), 1); // port 1 carries pad 4 when only port 0 has a multitap
    joypad_set_multitap(0, false);
    joypad_set_multitap(1, true);
    joypad_set_pad(1, kY);
    joypad_set_pad(2, kY);
    snes_writeReg(snes, 0x4201, 0x80);
    strobe();
    EXPECT_EQ(read_port(1), 0);
    EXPECT_EQ(read_port(1), 0x03); // pads 1 and 2
}

TEST_F(Joypad, MultitapSwitchMarksPadsConnectedOnlyOnAChange) {
    EXPECT_EQ(joypad_player_count(), 2);
    joypad_set_multitap(0, true);
    EXPECT_EQ(joypad_player_count(), 5);
    for (int pad = 0; pad < 8; pad++) EXPECT_EQ(joypad_get_connected(pad), pad < 5) << pad;
    joypad_set_connected(3, false);
    joypad_set_multitap(0, true);
    EXPECT_FALSE(joypad_get_connected(3));
    joypad_set_multitap(0, false);
    EXPECT_EQ(joypad_player_count(), 2);
    EXPECT_TRUE(joypad_get_connected(2));
    EXPECT_TRUE(joypad_get_connected(4));
    joypad_set_multitap(1, true);
    joypad_set_multitap(0, true);
    EXPECT_EQ(joypad_player_count(), 8);
    EXPECT_TRUE(joypad_get_connected(7));
}

TEST_F(Joypad, OutOfRangePadsAndPorts) {
    joypad_set_pad(8, kB);
    EXPECT_EQ(joypad_get_pad(8), 0);
    EXPECT_EQ(joypad_get_pad(-1), 0);
    EXPECT_FALSE(joypad_get_connected(9));
    joypad_set_pad(0, 0xFFFF);
    EXPECT_EQ(joypad_get_pad(0), 0x0FFF);
    EXPECT_EQ(joypad_read_port(snes, 2), 1);
    EXPECT_EQ(joypad_read_port(nullptr, 0), 1);
}

TEST_F(Joypad, SaveBlockIs58BytesInItsLayout) {
    joypad_set_multitap(1, true);
    joypad_set_pad(7, 0x0ABC);
    snes_writeReg(snes, 0x4201, 0xC0);
    joypad_auto_read(snes);
    uint8_t block[kJoypadStreamSize];
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, block, sizeof(block), true);
    joypad_saveload(&stream);
    ASSERT_EQ(stream.position, 58u);
    EXPECT_EQ(block[14] | block[15] << 8, 0x0ABC); // pad 7
    EXPECT_EQ(block[16 + 4], 1);                   // pad 4 connected
    EXPECT_EQ(block[24], 0);                       // multitap port 0
    EXPECT_EQ(block[25], 1);                       // multitap port 1
    EXPECT_EQ(block[26], 1);                       // I/O bits
    EXPECT_EQ(block[27], 1);
    EXPECT_EQ(block[46], 16); // port 1 group 0 read by the automatic read
    EXPECT_EQ(block[56], 1);  // words valid

    joypad_set_multitap(1, false);
    joypad_reset_state();
    RtlStateStreamInitMemory(&stream, block, sizeof(block), false);
    joypad_saveload(&stream);
    EXPECT_TRUE(joypad_get_multitap(1));
    EXPECT_EQ(joypad_get_pad(7), 0x0ABC);
    joypad_saveload(nullptr);
}

// A save block from elsewhere may hold any byte where a flag belongs: the
// load keeps each flag as on or off, so at most eight pads are counted and
// marked connected, and the rest of the state stays in place.
TEST_F(Joypad, LoadedFlagsAreOnOrOff) {
    uint8_t block[kJoypadStreamSize];
    memset(block, 0xFF, sizeof(block));
    block[0] = 0x34; // pad 0
    block[1] = 0x02;
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, block, sizeof(block), false);
    joypad_saveload(&stream);
    ASSERT_FALSE(RtlStateStreamFailed(&stream));
    EXPECT_TRUE(joypad_get_multitap(0));
    EXPECT_TRUE(joypad_get_multitap(1));
    EXPECT_EQ(joypad_player_count(), kJoypadPadCount);
    EXPECT_EQ(joypad_read_iobit(), 0xC0);
    joypad_set_multitap(0, true); // already on: nothing changes
    joypad_reset_state();         // marks the pads of both multitaps connected
    for (int pad = 0; pad < kJoypadPadCount; pad++) EXPECT_TRUE(joypad_get_connected(pad)) << pad;
    EXPECT_EQ(joypad_get_pad(0), 0);

    uint8_t saved[kJoypadStreamSize];
    RtlStateStreamInitMemory(&stream, saved, sizeof(saved), true);
    joypad_saveload(&stream);
    EXPECT_EQ(saved[24], 1); // the flags go out as 0 or 1 again
    EXPECT_EQ(saved[25], 1);
    joypad_set_multitap(0, false);
    joypad_set_multitap(1, false);
}

} // namespace
