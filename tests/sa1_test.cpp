// The SA-1's lifecycle, run bare: release from reset at CRV, and the save
// block in its documented layout (interpreter registers, register block,
// I-RAM, then clocks, counters and bus state), loaded back whole.
#include "coprocessors/sa1.h"
#include "runtime/interp816.h"
#include "support/bare_chip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const uint8_t kOpenBus = 0x5A;

TEST(Sa1Lifecycle, LeavingResetEntersAtCrvInBankZero) {
    BareChip chip(ChipKind::kSa1, std::vector<uint8_t>(0x8000, 0xA0), 0x2000);
    Sa1 *sa1 = chip.as<Sa1>();
    sa1_cpu_write(sa1, 0x00, 0x2203, 0x34);
    sa1_cpu_write(sa1, 0x00, 0x2204, 0x12);
    sa1->cpu->PB = 0x55;
    sa1->cpu->stopped = 1;
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x20);
    EXPECT_EQ(sa1->cpu->PB, 0x55) << "still held in reset";
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x00);
    EXPECT_EQ(sa1->dataBus, 0x00) << "the write's value, not the vector the reset fetched";
    EXPECT_EQ(sa1->reg.sa1Reset, 0);
    EXPECT_EQ(sa1->cpu->PC, 0x1234);
    EXPECT_EQ(sa1->cpu->PB, 0);
    EXPECT_EQ(sa1->cpu->stopped, 0);
    EXPECT_EQ(sa1->cpu->E, 1) << "the interpreter was reset";
}

// The save block: the interpreter's registers, then the register block at
// offset 28, I-RAM, and the rest; a reset chip loads it back whole.
TEST(Sa1SaveLoad, BlockLayoutAndRoundTrip) {
    BareChip chip(ChipKind::kSa1, std::vector<uint8_t>(0x100000, 0xA0), 0x2000);
    Sa1 *sa1 = chip.as<Sa1>();
    sa1_cpu_write(sa1, 0x00, 0x2229, 0xFF);
    sa1_cpu_write(sa1, 0x00, 0x3005, 0xC5);
    sa1_cpu_write(sa1, 0x00, 0x2203, 0x21);
    sa1_cpu_write(sa1, 0x00, 0x2220, 0x83);
    sa1->vCounter = 0x0123;
    sa1->dataBus = 0x4D;
    sa1_set_cpu_bus_address(sa1, 0xFF123456);
    chip.sync(1000);
    std::vector<uint8_t> block = chip.save();
    ASSERT_EQ(block.size(), (size_t)kSa1StateBytes);
    const size_t regs = kInterp816StateBytes, iram = regs + kSa1RegisterBlockSize;
    const size_t tail = iram + kSa1IramSize;
    EXPECT_EQ(block[regs + 2], 1) << "held in reset";
    EXPECT_EQ(block[regs + 8], 0x21) << "CRV low";
    EXPECT_EQ(block[regs + 34], 1) << "CXB follows";
    EXPECT_EQ(block[regs + 38], 3) << "CXB";
    EXPECT_EQ(block[regs + 47], 15) << "BWPA";
    EXPECT_EQ(block[regs + 106], 16) << "bit length";
    EXPECT_EQ(block[iram + 5], 0xC5);
    EXPECT_EQ(block[tail], 1000 & 0xFF) << "position";
    EXPECT_EQ(block[tail + 1], 1000 >> 8);
    EXPECT_EQ(block[tail + 20], 0x23) << "V counter";
    EXPECT_EQ(block[tail + 21], 0x01);
    EXPECT_EQ(block[tail + 24], 0x4D) << "data-bus byte";
    EXPECT_EQ(std::vector<uint8_t>(block.end() - 4, block.end()),
              (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x00}))
        << "the main CPU's bus address, 24 bits";

    chip.reset();
    ASSERT_TRUE(chip.load(block));
    EXPECT_EQ(chip.save(), block);
    EXPECT_EQ(sa1_cpu_read(sa1, 0x00, 0x8000, kOpenBus), 0xA0) << "CXB 3 wraps in 1 MiB";
    EXPECT_EQ(sa1->iram[5], 0xC5);
}

} // namespace
