// The console's CPU register record: power-on values, flag packing and its
// 24-byte save layout.
#include "console/cpu_regs.h"
#include "runtime/state_stream.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// The values set here are overwritten by cpu_reset.
TEST(CpuRegs, ResetGivesEmulationModePowerOnValues) {
    CpuRegs *regs = cpu_init();
    ASSERT_NE(regs, nullptr);
    regs->a = 0x1234;
    regs->c = 1;
    cpu_reset(regs);
    EXPECT_EQ(regs->a, 0);
    EXPECT_EQ(regs->sp, 0x0100);
    // The expected value adds up the three bits: 0x20 + 0x10 + 0x04 = 0x34.
    EXPECT_EQ(cpu_getFlags(regs), 0x34); // M, X, I
    EXPECT_EQ(regs->e, 1);
    cpu_free(regs);
}

TEST(CpuRegs, FlagsPackInNVMXDIZCOrder) {
    CpuRegs regs = {};
    // Each single bit must come back on its own, so each flag is kept in exactly one bit.
    for (int bit = 0; bit < 8; bit++) {
        cpu_setFlags(&regs, (uint8_t)(1 << bit));
        EXPECT_EQ(cpu_getFlags(&regs), 1 << bit);
    }
    // 0xC3 is 0x80 | 0x40 | 0x02 | 0x01, which sets N, V, Z and C.
    cpu_setFlags(&regs, 0xC3);
    EXPECT_EQ(regs.n, 1);
    EXPECT_EQ(regs.v, 1);
    EXPECT_EQ(regs.z, 1);
    EXPECT_EQ(regs.c, 1);
}

// With e set, even a flag byte of 0 forces mf and xf to 1. It also cuts sp to page 1 (0x1FEE
// becomes 0x01EE) and x and y to their low bytes.
TEST(CpuRegs, SetFlagsKeepsEmulationModeAndNarrowIndexRegisters) {
    CpuRegs regs = {};
    regs.e = 1;
    regs.sp = 0x1FEE;
    regs.x = 0x1234;
    regs.y = 0xABCD;
    cpu_setFlags(&regs, 0x00);
    EXPECT_EQ(regs.sp, 0x01EE);
    EXPECT_EQ(regs.mf, 1);
    EXPECT_EQ(regs.xf, 1);
    EXPECT_EQ(regs.x, 0x34);
    EXPECT_EQ(regs.y, 0xCD);

    // With e clear, x keeps all 16 bits until bit 0x10 is set, and sp is never trimmed.
    regs = {};
    regs.sp = 0x1FEE;
    regs.x = 0x1234;
    cpu_setFlags(&regs, 0x00);
    EXPECT_EQ(regs.x, 0x1234);
    cpu_setFlags(&regs, 0x10);
    EXPECT_EQ(regs.x, 0x34);
    EXPECT_EQ(regs.sp, 0x1FEE);
}

TEST(CpuRegs, SaveLayoutIs24Bytes) {
    // The fields take these values in declaration order, which ends with the flag bytes from 0 to
    // 1.
    CpuRegs regs = {0x1122, 0x3344, 0x5566, 0x7788, 0x99AA, 0xBBCC, 0xDD, 0xEE, 1,
                    0,      1,      0,      1,      0,      1,      0,    1};
    uint8_t block[24];
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, block, sizeof(block), true);
    cpu_saveload(&regs, &stream);
    ASSERT_EQ(stream.position, 24u);
    // The six 16-bit values go out low byte first, for 12 bytes; 0x1122 is stored as 0x22 then
    // 0x11. Two single bytes and ten flag bytes follow, for 24 bytes in all.
    const uint8_t expected[24] = {0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88, 0x77,
                                  0xAA, 0x99, 0xCC, 0xBB, 0xDD, 0xEE, 1,    0,
                                  1,    0,    1,    0,    1,    0,    1,    0};
    EXPECT_EQ(memcmp(block, expected, 24), 0);

    CpuRegs loaded = {};
    // The same bytes are reopened with false and read back into a zeroed record.
    RtlStateStreamInitMemory(&stream, block, sizeof(block), false);
    cpu_saveload(&loaded, &stream);
    EXPECT_EQ(loaded.pc, 0x99AA);
    EXPECT_EQ(loaded.db, 0xEE);
    // The packed flag bytes are compared, not each flag field.
    EXPECT_EQ(cpu_getFlags(&loaded), cpu_getFlags(&regs));
    EXPECT_EQ(loaded.e, 1);
}

} // namespace
