// The Cx4 on a bare chip: HG51B programs assembled by testroms/chip_asm.py
// run from a made-up ROM, and what they leave in the registers, the RAM and
// the cartridge SRAM is compared with values worked out by hand from the
// instruction table. Then time (wait states, bus transfers, cache loads,
// suspends), the I/O registers and the CPU window, the DMA lock and its
// release, and save/load in the middle of a program.
#include "coprocessors/cx4.h"
#include "runtime/state_stream.h"
#include "support/bare_chip.h"
#include "support/hg51b_asm.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// The program's ROM: page PB sits at ROM offset PB x 512, which the chip
// reaches at bus address $008000 + PB x 512 (bank $00, LoROM halves).
const uint32_t kCacheBase = 0x008000;

class Cx4Program {
  public:
    Cx4Program() : chip(ChipKind::kCx4, std::vector<uint8_t>(0x8000), 0x8000) {
        cx4 = chip.as<Cx4>();
        chip.sync(now); // the chip's time is known from here
    }

    // Assembles `source` into page `pb` of the ROM (from word `at`).
    void put(const std::string &source, int pb = 0, int at = 0) {
        put_words(hg51b_assemble(source), pb, at);
    }

    void put_words(const std::vector<uint16_t> &words, int pb = 0, int at = 0) {
        ASSERT_FALSE(words.empty());
        for (size_t i = 0; i < words.size(); i++) {
            size_t offset = (size_t)pb * 512 + 2 * (at + i);
            chip.rom[offset] = (uint8_t)words[i];
            chip.rom[offset + 1] = (uint8_t)(words[i] >> 8);
        }
    }

    void io(uint16_t address, uint8_t value) { cx4_write(cx4, address, value); }
    uint8_t io(uint16_t address) { return cx4_read(cx4, address); }

    void set_cache_base(uint32_t base) {
        io(0x7F49, (uint8_t)base);
        io(0x7F4A, (uint8_t)(base >> 8));
        io(0x7F4B, (uint8_t)(base >> 16));
    }

    // Cache base, start PB, then the start PC that starts the chip.
    void start(uint16_t pb = 0, uint8_t pc = 0) {
        set_cache_base(kCacheBase);
        io(0x7F4D, (uint8_t)pb);
        io(0x7F4E, (uint8_t)(pb >> 8));
        io(0x7F4F, pc);
    }

    // Lets exactly `n` more chip cycles become owed, and runs them.
    void cycles(int64_t n) {
        uint64_t clocks = (uint64_t)n * kChipClockMasterHz - cx4->clock.remainder;
        now += (clocks + kCx4ClockHz - 1) / kCx4ClockHz;
        chip.sync(now);
    }

    // Runs until the program halts (a halted chip drops the rest).
    void run() { cycles(200000); }

    // Loads the cache page of PB 0 ahead of the start, so that the program's
    // own cycles can be counted from the start.
    void preload() {
        set_cache_base(kCacheBase);
        io(0x7F48, 0);
        cycles(512 * 4);
        ASSERT_EQ(cx4->clock.owed, 0);
    }

    BareChip chip;
    Cx4 *cx4;
    uint64_t now = 1000;
};

// Flag expectations: -1 means "not looked at".
struct AluCase {
    const char *name;
    const char *source; // "halt" is appended
    uint32_t a;
    int n, z, c, v;
};

const AluCase kAluCases[] = {
    // Constant $57 is $7FFFFF, $51 $FFFFFF, $5E $000100, $5C $010000,
    // $56 $800000, $53 $FF0000.
    {"add into bit 23 sets V", "ld a, $57\nadd #1", 0x800000, 1, 0, 0, 1},
    {"add carries out of bit 23", "ld a, $51\nadd #1", 0x000000, 0, 1, 1, 0},
    {"add A<<8 + register", "ld a, #$12\nadd $5E, 8", 0x001300, 0, 0, 0, 0},
    // 5 - 7: borrow; V from the addition's expression: (x ^ z) & ~(x ^ y)
    // = $FFFFFB & ~$000002 has bit 23 set.
    {"sub borrows, V as for addition", "ld a, #5\nsub #7", 0xFFFFFE, 1, 0, 0, 1},
    {"subr byte - A<<16", "ld a, #1\nsubr #3, 16", 0xFF0003, 1, 0, 0, 1},
    {"sub register without borrow", "ld a, $5C\nsub $5E", 0x00FF00, 0, 0, 1, 0},
    {"cmp equal keeps A", "ld a, #9\ncmp #9", 0x000009, 0, 1, 1, 0},
    {"cmpr byte below A", "ld a, #1\ncmpr #0", 0x000001, 1, 0, 0, 1},
    // x = y = $800000, z = 0: (x ^ z) & ~(x ^ y) has bit 23 set.
    {"cmp register equal, V as for addition", "ld a, $56\ncmp $56", 0x800000, 0, 1, 1, 1},
    {"xnor", "ld a, #$0F\nxnor #$F0", 0xFFFF00, 1, 0, -1, -1},
    {"xor register with A<<1", "ld a, #$81\nxor $5E, 1", 0x000002, 0, 0, -1, -1},
    {"and byte clears N", "ld a, $51\nand #$F0", 0x0000F0, 0, 0, -1, -1},
    {"and register with A<<16", "ld a, #$F0\nand $53, 16", 0xF00000, 1, 0, -1, -1},
    {"or A<<8", "ld a, #$12\nor #$34, 8", 0x001234, 0, 0, -1, -1},
    {"or giving zero", "ld a, #0\nor #0", 0, 0, 1, -1, -1},
    {"shr 0", "ld a, $56\nshr #0", 0x800000, 1, 0, -1, -1},
    {"shr 1", "ld a, $56\nshr #1", 0x400000, 0, 0, -1, -1},
    {"shr 24", "ld a, $56\nshr #24", 0, 0, 1, -1, -1},
    {"shr 25 leaves A", "ld a, $56\nshr #25", 0x800000, 1, 0, -1, -1},
    {"asr 1 of a negative A", "ld a, $56\nasr #1", 0xC00000, 1, 0, -1, -1},
    {"asr 24 of a negative A", "ld a, $56\nasr #24", 0xFFFFFF, 1, 0, -1, -1},
    {"asr 24 of a positive A", "ld a, $56\nshr #1\nasr #24", 0, 0, 1, -1, -1},
    {"asr 25 leaves A", "ld a, $56\nasr #25", 0x800000, 1, 0, -1, -1},
    {"ror 1", "ld a, #1\nror #1", 0x800000, 1, 0, -1, -1},
    {"ror 4", "ld a, #$12\nor #$34, 8\nor #$56, 8\nror #4", 0x612345, 0, 0, -1, -1},
    {"ror 0 leaves A", "ld a, #$12\nor #$34, 8\nor #$56, 8\nror #0", 0x123456, 0, 0, -1, -1},
    {"ror 24 leaves A", "ld a, #$12\nor #$34, 8\nor #$56, 8\nror #24", 0x123456, 0, 0, -1, -1},
    {"ror 25 leaves A", "ld a, #$12\nor #$34, 8\nor #$56, 8\nror #25", 0x123456, 0, 0, -1, -1},
    {"shl 23", "ld a, #1\nshl #23", 0x800000, 1, 0, -1, -1},
    {"shl 1 drops bit 23", "ld a, $56\nor #1\nshl #1", 0x000002, 0, 0, -1, -1},
    {"shl 24", "ld a, #1\nshl #24", 0, 0, 1, -1, -1},
    {"shl 25 leaves A", "ld a, #1\nshl #25", 0x000001, 0, 0, -1, -1},
    {"shr by a register's value", "ld a, #4\nst $60\nld a, #$40\nshr $60", 0x000004, 0, 0, -1, -1},
    {"shl by a register of 25 leaves A", "ld a, #25\nst $61\nld a, #$40\nshl $61", 0x40, 0, 0, -1,
     -1},
    {"sign-extend a negative byte", "ld a, #$80\nsxb", 0xFFFF80, 1, 0, -1, -1},
    {"sign-extend a positive byte", "ld a, #$12\nor #$7F, 8\nsxb", 0x00007F, 0, 0, -1, -1},
    {"sign-extend a word", "ld a, #$80\nshl #8\nsxw", 0xFF8000, 1, 0, -1, -1},
    // -2 x $7FFFFF = -$FFFFFE: the 48-bit product $FFFFFF000002.
    {"signed multiply, low half", "ld a, #0\nsub #2\nmul $57\nld a, $02", 0x000002, -1, -1, -1, -1},
    {"signed multiply, high half", "ld a, #0\nsub #2\nmul $57\nld a, $01", 0xFFFFFF, -1, -1, -1,
     -1},
    // -3 x 16 = -48: $FFFFFFFFFFD0.
    {"multiply by a byte", "ld a, #0\nsub #3\nmul #16\nld a, $02", 0xFFFFD0, -1, -1, -1, -1},
    // $7FFFFF squared = $3FFFFF000001.
    {"multiply positive, high half", "ld a, $57\nmul $57\nld a, $01", 0x3FFFFF, -1, -1, -1, -1},
    {"P bytes", "ldph #$7F\nldpl #$12\nld a, $28", 0x007F12, -1, -1, -1, -1},
    {"P from a GPR, 15 bits", "ld a, $51\nst $60\nld p, 0\nld a, $28", 0x007FFF, -1, -1, -1, -1},
    {"register write of P keeps 15 bits", "ld a, $51\nst $28\nld a, $28", 0x007FFF, -1, -1, -1, -1},
    {"exchange A and a GPR", "ld a, #5\nst $63\nld a, #9\nxchg 3\nxchg 3\nxchg 3", 5, -1, -1, -1,
     -1},
    {"clear", "ld a, #5\nld p, #3\nclear\nld a, $28", 0, -1, -1, -1, -1},
    {"MAR + 1", "ld mar, #$FF\nincmar\nld a, $13", 0x000100, -1, -1, -1, -1},
    {"register $50 reads 0", "ld a, #7\nld a, $50", 0, -1, -1, -1, -1},
    {"PC written is a jump", "ld a, #6\nst $20\nhalt\nhalt\nhalt\nhalt\nld a, #$77", 0x77, -1, -1,
     -1, -1},
    {"data ROM entry 832 by index", "rdrom #832\nld a, $08", 0x010000, -1, -1, -1, -1},
    {"data ROM entry 257 through A", "ld a, #1\nor #1, 8\nrdrom a\nld a, $08", 0x100000, -1, -1, -1,
     -1},
    // Z set, jz taken to 5; C clear, jc falls through to the halt at 7.
    {"conditional jumps", "ld a, #0\nor #0\njz 5\nld a, #1\nhalt\nld a, #2\njc 8", 2, -1, -1, -1,
     -1},
    // N clear: skipn 0 skips the ld at 2; C clear: skipc 1 does not skip.
    {"skips", "ld a, #1\nskipn 0\nld a, #2\nskipc 1\nadd #4", 5, -1, -1, -1, -1},
};

TEST(Cx4Instructions, EachGroupWithItsFlags) {
    std::vector<std::string> sources;
    for (const AluCase &c : kAluCases) sources.push_back(std::string(c.source) + "\nhalt");
    std::vector<std::vector<uint16_t>> programs = hg51b_assemble_each(sources);
    ASSERT_EQ(programs.size(), sources.size());
    for (size_t i = 0; i < programs.size(); i++) {
        const AluCase &c = kAluCases[i];
        SCOPED_TRACE(c.name);
        Cx4Program p;
        p.put_words(programs[i]);
        p.start();
        p.run();
        const Cx4Registers &r = p.cx4->reg;
        ASSERT_TRUE(p.cx4->io.halted);
        EXPECT_EQ(r.a, c.a);
        if (c.n >= 0) {
            EXPECT_EQ(r.n, c.n);
        }
        if (c.z >= 0) {
            EXPECT_EQ(r.z, c.z);
        }
        if (c.c >= 0) {
            EXPECT_EQ(r.c, c.c);
        }
        if (c.v >= 0) {
            EXPECT_EQ(r.v, c.v);
        }
    }
}

TEST(Cx4Instructions, ConstantRegisters) {
    const uint32_t kConstants[] = {0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00,
                                   0x800000, 0x7FFFFF, 0x008000, 0x007FFF, 0xFF7FFF,
                                   0xFFFF7F, 0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};
    Cx4Program p;
    std::string source;
    for (int r = 0x51; r <= 0x5F; r++)
        source += "ld a, " + std::to_string(r) + "\nxchg " + std::to_string(r - 0x51) + "\n";
    p.put(source + "halt");
    p.start();
    p.run();
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(p.cx4->reg.gpr[i], kConstants[i]) << "register $" << std::hex << 0x51 + i;
}

TEST(Cx4Instructions, RamIndicesAboveBFFReachTheBytes1024Lower) {
    Cx4Program p;
    p.cx4->ram[0x805] = 0x5A;
    // A = $C05: RAM data byte 1 := RAM[$805]. DPR = $C00: RAM[$C10] is $810.
    p.put("ld a, #$C0\nshl #4\nor #5\nrdram 1, a\nld a, $0C\nxchg 0\n"
          "ld a, #$C0\nshl #4\nst $1C\nld a, #$AB\nst $0C\nwrram 0, #$10\nhalt");
    p.start();
    p.run();
    EXPECT_EQ(p.cx4->reg.gpr[0], 0x005A00u);
    EXPECT_EQ(p.cx4->ram[0x810], 0xAB);
}

TEST(Cx4Instructions, CallsKeepEightEntriesAndReturnFromEmptyGoesToZero) {
    Cx4Program p;
    // Nine calls at 0, 10, ..., 80 push 1, 11, ..., 81; the first is lost.
    for (int k = 0; k < 9; k++) p.put("call " + std::to_string(10 * k + 10), 0, 10 * k);
    p.put("halt", 0, 90);
    p.start();
    p.run();
    for (int i = 0; i < 8; i++) EXPECT_EQ(p.cx4->stack[i], (uint32_t)(81 - 10 * i)) << i;

    // Returns: to the last caller (one in page 1), then with the stack empty
    // to PB 0, PC 0.
    Cx4Program q;
    q.put("ld a, #$42\nhalt", 0);
    q.put("ld p, #0\ncall 5\nret\nhalt\nhalt\nret", 1);
    q.start(1);
    q.run();
    EXPECT_EQ(q.cx4->reg.a, 0x42u);
    EXPECT_EQ(q.cx4->reg.pb, 0);
    EXPECT_EQ(q.cx4->reg.pc, 2) << "halted after the instruction at 1";
    for (uint32_t entry : q.cx4->stack) EXPECT_EQ(entry, 0u);
}

TEST(Cx4Instructions, FarJumpTakesPbFromP) {
    Cx4Program p;
    p.put("ld p, #2\njmp 7, far", 0);
    p.put("ld a, #$33\nhalt", 2, 7);
    p.start();
    p.run();
    EXPECT_EQ(p.cx4->reg.a, 0x33u);
    EXPECT_EQ(p.cx4->reg.pb, 2);
}

// A load goes into the page that is not current, unless that one is locked.
// PB 0's page preloaded into page 0 with page 0 then locked: the page end
// of page 0 makes page 1 current, PB := P, and PB 1's page loads there.
void start_on_locked_page_zero(Cx4Program &p) {
    p.set_cache_base(kCacheBase);
    p.io(0x7F48, 1); // current page 1: the load goes into page 0
    p.cycles(512 * 4);
    ASSERT_EQ(p.cx4->io.cachePage, 0);
    p.io(0x7F4C, 1);
    p.start();
}

// A skip at index 254 passes the page end like a fetch: the word at 255 is
// skipped, page 1 becomes current with PB := P.
TEST(Cx4Instructions, SkipAcrossThePageEnd) {
    Cx4Program p;
    p.put("ld p, #1\njmp 254", 0);
    p.put("skipz 0\nld a, #$99\n", 0, 254); // Z is clear: skipped
    p.put("ld a, #$77\nhalt", 1);
    start_on_locked_page_zero(p);
    p.run();
    EXPECT_EQ(p.cx4->reg.a, 0x77u);
    EXPECT_EQ(p.cx4->reg.pb, 1);
    EXPECT_EQ(p.cx4->io.cachePage, 1);
}

// Off the end of page 0 into PB 1 on page 1, then off the end of page 1:
// the chip halts with the IRQ unless it is disabled.
TEST(Cx4Time, RunningOffPageOneHalts) {
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "IRQ disabled" : "IRQ enabled");
        Cx4Program p;
        p.put("ld p, #1", 0); // the rest of both pages: $0000, which does nothing
        p.io(0x7F51, disabled ? 1 : 0);
        start_on_locked_page_zero(p);
        p.run();
        EXPECT_TRUE(p.cx4->io.halted);
        EXPECT_EQ(p.cx4->reg.pb, 1);
        EXPECT_EQ(cx4_instructions_executed(p.cx4), 512u);
        EXPECT_EQ(cx4_irq_pending(p.cx4), disabled ? 0 : 1);
        EXPECT_EQ(p.io(0x7F53), disabled ? 0x00 : 0x02) << "halted, I flag";
        if (!disabled) {
            p.io(0x7F51, 1);
            EXPECT_EQ(cx4_irq_pending(p.cx4), 0) << "$7F51 bit 0 clears the line";
            EXPECT_EQ(p.cx4->reg.i, 0);
        }
    }
    // Page 1 locked: passing the end of page 0 halts at once.
    Cx4Program p;
    p.put("ld p, #1", 0);
    start_on_locked_page_zero(p);
    p.io(0x7F4C, 2);
    p.run();
    EXPECT_TRUE(p.cx4->io.halted);
    EXPECT_EQ(cx4_instructions_executed(p.cx4), 256u);
    EXPECT_EQ(p.cx4->reg.pb, 0);
}

// A cache load costs each byte's wait states: 512 bytes at ROM wait + 1
// or RAM wait + 1 cycles.
TEST(Cx4Time, CacheLoadCostsTheWaitStatesOfItsArea) {
    struct Case {
        uint32_t base;
        uint8_t waits; // $7F50: ROM wait << 4 | RAM wait
        int64_t cost;
    } cases[] = {
        {0x008000, 0x33, 512 * 4}, {0x008000, 0x52, 512 * 6}, {0xC00000, 0x07, 512 * 1},
        {0x700000, 0x52, 512 * 3}, {0x006000, 0x77, 512 * 1}, // the chip's own RAM
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        Cx4Program p;
        p.io(0x7F50, c.waits);
        p.set_cache_base(c.base);
        p.io(0x7F48, 0);
        EXPECT_TRUE(cx4_owns_bus(p.cx4));
        EXPECT_EQ(p.io(0x7F53), 0xC0) << "busy and running while the load is pending";
        p.cycles(1);
        EXPECT_EQ(p.cx4->clock.owed, 1 - c.cost);
        EXPECT_FALSE(cx4_owns_bus(p.cx4));
        EXPECT_EQ(p.cx4->io.pageAddress[1], c.base) << "loaded into the other page";
    }
}

// Reading register $2E starts a bus read of MAR that takes ROM wait + 1
// cycles; MDR holds the byte once they are spent, by time or by `wait`.
TEST(Cx4Time, BusTransferFinishesByTimeOrByWait) {
    struct Case {
        const char *name;
        const char *between; // after the start, before reading MDR
        uint8_t waits;
        bool done;
    } cases[] = {
        {"2 cycles of 4", "nop\n", 0x30, false},
        {"4 cycles of 4", "nop\nnop\nnop\n", 0x30, true},
        {"4 cycles of 6", "nop\nnop\nnop\n", 0x50, false},
        {"wait", "wait\n", 0x70, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cx4Program p;
        p.chip.rom[0x100] = 0xC7;
        // MAR = $008100 (ROM offset $100); the read of MDR comes after.
        p.put(std::string("ld a, #$81\nor #$00, 8\nst $13\nld a, $2E\n") + c.between +
              "ld a, $03\nhalt");
        p.io(0x7F50, c.waits);
        p.start();
        p.run();
        EXPECT_EQ(p.cx4->reg.a, c.done ? 0xC7u : 0u);
    }
    // A write through $2F (RAM wait + 1 cycles) stores MDR's low byte in SRAM.
    Cx4Program p;
    p.put("ld a, #$70\nshl #16\nor #5\nst $13\nld mdr, #$5A\nld a, $03\nst $2F\nwait\nhalt");
    p.start();
    p.run();
    EXPECT_EQ(p.chip.ram[5], 0x5A);
    EXPECT_FALSE(cx4_owns_bus(p.cx4));
}

TEST(Cx4Time, WaitSpendsOnlyWhatTheTransferHasLeft) {
    Cx4Program p;
    p.put("ld a, $2E\nwait\nhalt");
    p.preload();
    p.start();
    p.cycles(1); // ld: the transfer starts with 4 cycles left
    EXPECT_EQ(p.cx4->io.busCyclesLeft, 4);
    EXPECT_TRUE(cx4_owns_bus(p.cx4));
    p.cycles(1); // wait: 1 to fetch, then the 3 left
    EXPECT_EQ(p.cx4->clock.owed, -3);
    EXPECT_FALSE(p.cx4->io.busActive);
}

TEST(Cx4Time, SuspendForItsDurationOrUntilResumed) {
    for (int i = 0; i < 7; i++) {
        Cx4Program p;
        p.io((uint16_t)(0x7F56 + i), 0);
        EXPECT_EQ(p.io(0x7F53), 0x01) << "suspended, halted";
        p.cycles(1);
        EXPECT_EQ(p.cx4->clock.owed, 1 - 32 * (i + 1));
        EXPECT_EQ(p.cx4->io.suspended, 0);
    }
    Cx4Program p;
    p.put("ld a, #1\nhalt");
    p.start();
    p.io(0x7F55, 0);
    p.cycles(5000);
    EXPECT_EQ(cx4_instructions_executed(p.cx4), 0u) << "suspended until resumed";
    EXPECT_EQ(p.cx4->clock.owed, 0);
    p.io(0x7F5D, 0);
    p.run();
    EXPECT_EQ(p.cx4->reg.a, 1u);
}

TEST(Cx4Time, InstructionsCostOneCycleAndJumpsThree) {
    Cx4Program p;
    p.put("nop\njmp 3\nhalt\nld a, #1\nret\nhalt");
    p.preload();
    p.start();
    p.cycles(1);
    EXPECT_EQ(cx4_instructions_executed(p.cx4), 1u);
    p.cycles(1); // the jump: 1 + 2
    EXPECT_EQ(p.cx4->clock.owed, -2);
    p.cycles(2);
    EXPECT_EQ(cx4_instructions_executed(p.cx4), 2u);
    p.cycles(2); // ld, then ret (1 + 2)
    EXPECT_EQ(cx4_instructions_executed(p.cx4), 4u);
    EXPECT_EQ(p.cx4->clock.owed, -2);
}

TEST(Cx4Dma, MovesBytesAtTheWaitStatesOfBothEnds) {
    Cx4Program p;
    for (int i = 0; i < 16; i++) p.chip.ram[0x100 + i] = (uint8_t)(0x30 + i);
    p.io(0x7F50, 0x12); // ROM wait 1, RAM wait 2
    // SRAM $70:0100 -> the chip's RAM through $6000: 16 x (3 + 1) cycles.
    const uint8_t regs[] = {0x00, 0x01, 0x70, 0x10, 0x00, 0x00, 0x60, 0x00};
    for (int i = 0; i < 8; i++) p.io((uint16_t)(0x7F40 + i), regs[i]);
    EXPECT_TRUE(p.cx4->io.dmaRequested) << "$7F47 written while halted";
    p.cycles(1);
    EXPECT_EQ(p.cx4->clock.owed, 1 - 64);
    for (int i = 0; i < 16; i++) EXPECT_EQ(p.cx4->ram[i], 0x30 + i);
    EXPECT_FALSE(cx4_owns_bus(p.cx4));
}

// A ROM-to-ROM DMA is refused: the chip locks, only spends cycles and keeps
// the bus until $7F53, which unlocks it, drops the request and halts.
TEST(Cx4Dma, RefusedDmaLocksUntil7F53) {
    Cx4Program p;
    p.io(0x7F60, 0x34); // vector byte 0
    const uint8_t regs[] = {0x00, 0x80, 0x00, 0x04, 0x00, 0x00, 0x90, 0x00};
    for (int i = 0; i < 8; i++) p.io((uint16_t)(0x7F40 + i), regs[i]);
    p.cycles(10);
    EXPECT_EQ(cx4_locked(p.cx4), 1);
    EXPECT_EQ(p.cx4->clock.owed, 0) << "1 cycle per locked step";
    p.cycles(100000);
    EXPECT_EQ(cx4_locked(p.cx4), 1);
    EXPECT_TRUE(cx4_owns_bus(p.cx4));
    EXPECT_EQ(cx4_read_vector_override(p.cx4, 0xFFE0), 0x34);
    EXPECT_EQ(p.io(0x7F53) & 0xC0, 0xC0);
    p.io(0x7F53, 0);
    EXPECT_EQ(cx4_locked(p.cx4), 0);
    EXPECT_FALSE(cx4_owns_bus(p.cx4));
    p.cycles(100000);
    EXPECT_EQ(cx4_locked(p.cx4), 0) << "the request is gone";
    EXPECT_TRUE(p.cx4->io.halted);
    EXPECT_EQ(p.io(0x7F53), 0x00);
}

TEST(Cx4Io, StatusWhileADmaIsRequested) {
    Cx4Program p;
    p.put("halt");
    p.start();
    p.run(); // halting raises I
    p.io(0x7F55, 0);
    p.io(0x7F47, 0x00); // DMA requested
    EXPECT_EQ(p.io(0x7F53), 0xC3);
    EXPECT_EQ(p.io(0x7F5F), 0xC3);
    EXPECT_EQ(p.io(0x7F58), 0x00);
    p.io(0x7F5E, 0);
    EXPECT_EQ(p.io(0x7F53), 0xC1) << "I cleared";
    EXPECT_EQ(cx4_irq_pending(p.cx4), 1) << "the line stays";
    cx4_irq_acknowledge(p.cx4);
    EXPECT_EQ(cx4_irq_pending(p.cx4), 0);
}

TEST(Cx4Io, StartPcWhileRunningIsOnlyStored) {
    Cx4Program p;
    p.put("ld a, #1\njmp 1");
    p.start();
    p.cycles(1000);
    ASSERT_FALSE(p.cx4->io.halted);
    uint8_t pc = p.cx4->reg.pc;
    p.io(0x7F4F, 0x40);
    EXPECT_EQ(p.io(0x7F4F), 0x40);
    EXPECT_EQ(p.cx4->reg.pc, pc);
    EXPECT_EQ(cx4_run_ring_count(p.cx4), 1u);
    EXPECT_EQ(p.io(0x7F53), 0x40) << "running";
    Cx4RunRecord records[2];
    ASSERT_EQ(cx4_run_ring_copy(p.cx4, records, 2), 1u);
    EXPECT_EQ(records[0].startPc, 0);
    EXPECT_EQ(records[0].cacheBase, kCacheBase);
}

// Every start while halted adds a record; the ring keeps the last 4,096.
TEST(Cx4Io, RunRingKeepsTheLastStarts) {
    Cx4Program p;
    for (uint32_t i = 0; i < 4100; i++) {
        p.io(0x7F4D, (uint8_t)(i >> 8));
        p.io(0x7F4F, (uint8_t)i); // starts
        p.io(0x7F4F, 0xEE);       // running: only stored
        p.io(0x7F53, 0);          // halts
    }
    EXPECT_EQ(cx4_run_ring_count(p.cx4), 4100u);
    std::vector<Cx4RunRecord> records(5000);
    ASSERT_EQ(cx4_run_ring_copy(p.cx4, records.data(), 5000), 4096u);
    EXPECT_EQ(records[0].sequence, 4u);
    EXPECT_EQ(records[0].startPc, 4);
    EXPECT_EQ(records[4095].sequence, 4099u);
    EXPECT_EQ(records[4095].startPb, 4099 >> 8);
    EXPECT_EQ(records[4095].startPc, 4099 & 0xFF);
    ASSERT_EQ(cx4_run_ring_copy(p.cx4, records.data(), 2), 2u);
    EXPECT_EQ(records[0].sequence, 4098u) << "the last two, oldest first";
    EXPECT_EQ(cx4_run_ring_copy(p.cx4, records.data(), 0), 0u);
    EXPECT_EQ(cx4_run_ring_copy(p.cx4, nullptr, 4), 0u);
}

TEST(Cx4Io, RdromBookkeeping) {
    Cx4Program p;
    p.put("rdrom #5\nrdrom #5\nrdrom #700\nhalt");
    p.start();
    p.run();
    EXPECT_EQ(cx4_rdrom_hits(p.cx4), 3u);
    EXPECT_EQ(cx4_rdrom_distinct(p.cx4), 2u);
    uint32_t lowest = 0, highest = 0;
    cx4_rdrom_index_range(p.cx4, &lowest, &highest);
    EXPECT_EQ(lowest, 5u);
    EXPECT_EQ(highest, 700u);
    cx4_rdrom_index_range(p.cx4, nullptr, &highest);
    EXPECT_EQ(cx4_rdrom_block_hits(p.cx4, 0), 2u);
    EXPECT_EQ(cx4_rdrom_block_hits(p.cx4, 2), 1u);
    EXPECT_EQ(cx4_rdrom_block_hits(p.cx4, 4), 0u);
    // Entry 700 = 640 + 60: floor(asin(60 / 128) x 5,340,353.715440872).
    EXPECT_EQ(p.cx4->reg.romData, (uint32_t)floor(asin(60 / 128.0) * 5340353.715440872));
}

TEST(Cx4Io, RdromBeforeTheDataRomWarnsOnce) {
    std::vector<uint8_t> rom(0x8000);
    Cx4 *cx4 = cx4_create(rom.data(), (uint32_t)rom.size(), nullptr, 0);
    std::vector<uint16_t> words = hg51b_assemble("rdrom #1\nrdrom #2\nhalt");
    for (size_t i = 0; i < words.size(); i++) {
        rom[2 * i] = (uint8_t)words[i];
        rom[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
    testing::internal::CaptureStderr();
    cx4_sync(cx4, 1);
    cx4_write(cx4, 0x7F4A, 0x80);
    cx4_write(cx4, 0x7F4F, 0);
    cx4_sync(cx4, 100000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[cx4] RDROM executed before the HG51B S169 data ROM was initialized \xE2\x80\x94\n"
              "[cx4] every result derived from it will be wrong (reading zeros).\n"
              "[cx4] Call cx4_load_firmware() during cartridge initialization.\n");
    EXPECT_EQ(cx4_rdrom_hits(cx4), 2u);
    EXPECT_EQ(cx4_firmware_loaded(cx4), 0);
    cx4_destroy(cx4);
}

TEST(Cx4Io, RegistersAndTheWindow) {
    Cx4Program p;
    struct Case {
        uint16_t address;
        uint8_t value, read;
    } cases[] = {
        {0x7F40, 0x12, 0x12}, {0x7F44, 0x34, 0x34}, {0x7F4B, 0x56, 0x56},
        {0x7F4C, 0xFF, 0x03}, {0x7F4E, 0xFF, 0x7F}, {0x7F50, 0xFF, 0x77},
        {0x7F52, 0x02, 0x00}, {0x7F54, 0xFF, 0x00}, {0x7F48, 0x03, 0x01},
        {0x7F54, 0x00, 0xC0}, // a load requested
        {0x7F7F, 0x9A, 0x9A}, {0x7F30, 0xFF, 0x00}, {0x7FB0, 0xFF, 0x00},
        {0x6F40, 0x21, 0x21}, // the I/O registers at $6C00-$6FFF too
        {0x6BFF, 0x77, 0x77}, {0x7C00, 0x55, 0x00},
    };
    for (const Case &c : cases) {
        p.io(c.address, c.value);
        EXPECT_EQ(p.io(c.address), c.read) << std::hex << c.address;
    }
    EXPECT_EQ(p.cx4->io.dmaSource, 0x21u) << "$6F40 is $7F40";
    EXPECT_EQ(p.cx4->ram[0xBFF], 0x77);
    EXPECT_EQ(p.io(0x7BFF), 0x77) << "RAM mirrors at $7000";
    EXPECT_EQ(cx4_ram_ptr(p.cx4, 0x7BFF), &p.cx4->ram[0xBFF]);
    EXPECT_EQ(cx4_ram_ptr(p.cx4, 0x6C00), nullptr);
    EXPECT_EQ(cx4_ram_ptr(p.cx4, 0x5FFF), nullptr);
    // GPR 5 byte 2 at $7F80 + 17 and its mirror at $7FC0 + 17.
    p.io(0x7F91, 0xAB);
    EXPECT_EQ(p.cx4->reg.gpr[5], 0xAB0000u);
    EXPECT_EQ(p.io(0x7FD1), 0xAB);
}

TEST(Cx4Io, VectorOverride) {
    Cx4Program p;
    for (int i = 0; i < 32; i++) p.io((uint16_t)(0x7F60 + i), (uint8_t)(0xA0 + i));
    p.io(0x7F40, 0x11);
    p.io(0x7F48, 1); // cache page 1 (and a load request: busy)
    p.io(0x7F50, 0x25);
    struct Case {
        uint16_t address;
        uint8_t read;
    } cases[] = {
        {0xFFE0, 0xA0}, {0xFFFF, 0xBF}, {0xFFEA, 0xAA}, {0xFFC0, 0x11}, {0xFFC8, 0x01},
        {0xFFD0, 0x25}, {0xFFD3, 0xC0}, {0xFFD7, 0xC0}, {0xFFD8, 0x00}, {0xFFD9, 0xC0},
        {0xFFDA, 0x00}, {0xFFDB, 0xC0}, {0xFFDF, 0xC0}, {0xFFBF, 0x00},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cx4_read_vector_override(p.cx4, c.address), c.read) << std::hex << c.address;
    }
}

// A program saved in the middle (a bus transfer under way, a call on the
// stack) resumes in a fresh chip exactly as it goes on in the first.
TEST(Cx4State, SaveLoadMidProgramResumesIdentically) {
    const char *source = "ld a, #0\nst $60\ncall 5\nhalt\nhalt\n"
                         "ld a, $60\nadd #3\nst $60\nld a, $2F\nrdrom a\nld a, $60\n"
                         "cmp #$90\njz 16\njmp 5\nhalt\nhalt\nret";
    Cx4Program a, b;
    a.put(source);
    b.put(source);
    a.start();
    a.cycles(2048 + 40);
    ASSERT_FALSE(a.cx4->io.halted);
    std::vector<uint8_t> block = a.chip.save();
    ASSERT_EQ(block.size(), (size_t)kCx4StateBytes);
    ASSERT_TRUE(b.chip.load(block));
    b.now = a.now; // as the runtime streams it with cx4_saveload_clock
    b.cx4->clock.last = a.cx4->clock.last;
    for (int i = 0; i < 20; i++) {
        a.cycles(7);
        b.cycles(7);
        ASSERT_EQ(a.chip.save(), b.chip.save()) << "after " << i + 1 << " rounds";
    }
    a.run();
    b.run();
    EXPECT_EQ(a.cx4->reg.gpr[0], 0x90u);
    EXPECT_EQ(a.chip.save(), b.chip.save());
}

TEST(Cx4State, BlocksKeepTheirOffsetsAndLoadsAreTakenToRange) {
    Cx4Program p;
    p.cx4->reg.a = 0x123456;
    p.cx4->reg.gpr[15] = 0xABCDEF;
    p.cx4->io.cacheBase = 0x00C0DE;
    p.cx4->io.busCyclesLeft = 9;
    uint8_t regs[kCx4RegisterBlockSize], io[kCx4IoBlockSize];
    cx4_pack_registers(p.cx4, regs);
    cx4_pack_io(p.cx4, io);
    EXPECT_EQ(regs[8] | regs[9] << 8 | regs[10] << 16, 0x123456);
    EXPECT_EQ(regs[104] | regs[105] << 8 | regs[106] << 16, 0xABCDEF);
    EXPECT_EQ(io[1], 1) << "halted";
    EXPECT_EQ(io[3], 1) << "ROM bit";
    EXPECT_EQ(io[36], 3);
    EXPECT_EQ(io[52] | io[53] << 8, 0xC0DE);
    EXPECT_EQ(io[79], 9);

    // A foreign block: a page number, wait states and registers out of range.
    memset(regs, 0xFF, sizeof(regs));
    io[41] = 7;
    io[36] = 0xFF;
    io[37] = 0x09;
    cx4_unpack_registers(p.cx4, regs);
    cx4_unpack_io(p.cx4, io);
    EXPECT_EQ(p.cx4->io.cachePage, 1);
    EXPECT_EQ(p.cx4->io.romWait, 7);
    EXPECT_EQ(p.cx4->io.ramWait, 1);
    EXPECT_EQ(p.cx4->reg.a, 0xFFFFFFu);
    EXPECT_EQ(p.cx4->reg.mar, 0xFFFFFFu);
    EXPECT_EQ(p.cx4->reg.dpr, 0xFFFFFFu);
    EXPECT_EQ(p.cx4->reg.gpr[3], 0xFFFFFFu);
}

TEST(Cx4State, ResetKeepsTheDataRomAndHalts) {
    Cx4Program p;
    p.put("ld a, #1\njmp 1");
    p.start();
    p.cycles(3000);
    p.cx4->ram[7] = 9;
    cx4_reset(p.cx4);
    EXPECT_TRUE(p.cx4->io.halted);
    EXPECT_EQ(p.cx4->io.romWait, 3);
    EXPECT_EQ(p.cx4->ram[7], 0);
    EXPECT_EQ(p.cx4->dataRom[257], 0x100000u);
    EXPECT_EQ(cx4_firmware_loaded(p.cx4), 1);
}

} // namespace
