// The SA-1's arithmetic unit driven through its registers from the SA-1's
// side: MCNT, MA, MB (the write of MB's high byte starts the operation),
// MR read back as five bytes at $2306-$230A and OF at $230B. Expected
// results worked out by hand.
#include "coprocessors/sa1.h"
#include "support/bare_chip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ArithmeticCase {
    const char *name;
    uint8_t mcnt;       // $2250, written first (bit 1 clears MR)
    uint64_t mr_before; // MR set after MCNT, before the operation
    uint16_t ma, mb;
    uint64_t mr; // MR after
    uint8_t of;  // $230B bit 7
    uint16_t ma_after, mb_after;
};

const ArithmeticCase kCases[] = {
    {"multiply -1 x 1: the 32-bit pattern, byte 4 0", 0x00, 0, 0xFFFF, 1, 0x00FFFFFFFFull, 0,
     0xFFFF, 0},
    {"multiply -300 x 200", 0x00, 0, (uint16_t)-300, 200, 0x00FFFF15A0ull, 0, (uint16_t)-300, 0},
    {"multiply 32767 x 32767", 0x00, 0, 0x7FFF, 0x7FFF, 0x3FFF0001ull, 0, 0x7FFF, 0},
    {"divide -7 / 2: remainder 1, quotient -4", 0x01, 0, (uint16_t)-7, 2, 0x1FFFCull, 0, 0, 0},
    {"divide 7 / 2", 0x01, 0, 7, 2, 0x10003ull, 0, 0, 0},
    {"divide -32768 / 65535: divisor unsigned", 0x01, 0, 0x8000, 0xFFFF, 0x7FFFFFFFull, 0, 0, 0},
    {"divide by 0", 0x01, 0x1234567890ull, 1234, 0, 0, 0, 0, 0},
    {"sum -1 x 1 onto 0 overflows", 0x02, 0, 0xFFFF, 1, 0xFFFFFFFFFFull, 0x80, 0xFFFF, 0},
    {"sum 2 x 3 onto 10", 0x02, 10, 2, 3, 16, 0, 2, 0},
    {"sum past 40 bits", 0x02, 0xFFFFFFFFF0ull, 4, 5, 4, 0x80, 4, 0},
    {"sum takes precedence over division", 0x03, 0, 3, 4, 12, 0, 3, 0},
};

TEST(Sa1Arithmetic, OperationsThroughTheRegisters) {
    for (const ArithmeticCase &c : kCases) {
        SCOPED_TRACE(c.name);
        BareChip chip(ChipKind::kSa1, std::vector<uint8_t>(0x8000), 0x2000);
        Sa1 *sa1 = chip.as<Sa1>();
        sa1_bus_write(sa1, 0x002250, c.mcnt);
        sa1->reg.mr = c.mr_before;
        sa1_bus_write(sa1, 0x002251, (uint8_t)c.ma);
        sa1_bus_write(sa1, 0x002252, (uint8_t)(c.ma >> 8));
        sa1_bus_write(sa1, 0x002253, (uint8_t)c.mb);
        EXPECT_EQ(sa1->reg.mr, c.mr_before) << "nothing before MB's high byte";
        sa1_bus_write(sa1, 0x002254, (uint8_t)(c.mb >> 8));
        uint64_t mr = 0;
        for (int i = 0; i < 5; i++) mr |= (uint64_t)sa1_bus_read(sa1, 0x002306u + i) << (8 * i);
        EXPECT_EQ(mr, c.mr) << std::hex << mr;
        EXPECT_EQ(sa1_bus_read(sa1, 0x00230B), c.of);
        EXPECT_EQ(sa1->reg.ma, c.ma_after);
        EXPECT_EQ(sa1->reg.mb, c.mb_after);
    }
}

} // namespace
