// The GSU on a bare chip: programs written in mnemonics (assembled by the
// test tree's chip assembler) run over a ROM image and GSU RAM, and leave
// registers, flags, RAM and master-clock costs that are worked out by hand
// from the instruction set and the cost rules in each row's comment.
//
// Programs run at $00:8000 (ROM offset 0), outside the cache (CBR 0), at
// CLSR 0 unless a test says otherwise: every opcode or operand byte costs a
// 6-clock fetch, so a program of N bytes up to the NOP behind its STOP costs
// 6 x N plus what its instructions add.
#include "coprocessors/superfx.h"
#include "support/bare_chip.h"
#include "support/gsu_program.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace {

const uint16_t kFlags = kSfrZ | kSfrCy | kSfrS | kSfrOv;

// ROM of 64 KiB from a program assembled at $8000 (.org $8000 first), so that
// $00:8000 and on (ROM offset 0) hold the program and $01:8000 (offset
// $8000) what the source places at $10000 and on.
std::vector<uint8_t> rom_from_image(const std::vector<uint8_t> &image) {
    std::vector<uint8_t> rom(0x10000, 0);
    for (size_t i = 0x8000; i < image.size() && i - 0x8000 < rom.size(); i++) {
        rom[i - 0x8000] = image[i];
    }
    return rom;
}

std::string at_8000(const std::string &source) {
    return ".org $8000\n" + source;
}

struct Gsu {
    explicit Gsu(const std::vector<uint8_t> &image, size_t ram_size = 0x10000)
        : chip(ChipKind::kSuperFx, rom_from_image(image), ram_size), g(chip.as<SuperFx>()) {}
    explicit Gsu(const std::string &source, size_t ram_size = 0x10000)
        : Gsu(gsu_assemble(at_8000(source)), ram_size) {}

    void start(uint16_t pc = 0x8000) {
        superfx_cpu_write_io(g, 0x301E, (uint8_t)pc);
        superfx_cpu_write_io(g, 0x301F, (uint8_t)(pc >> 8));
    }
    // One step; returns the clocks it cost.
    int64_t step() {
        int64_t before = g->owed;
        superfx_step(g);
        return before - g->owed;
    }
    // Steps until GO clears; returns the clocks spent.
    int64_t run() {
        int64_t clocks = 0;
        for (int i = 0; i < 200000 && (g->sfr & kSfrGo); i++) clocks += step();
        EXPECT_FALSE(g->sfr & kSfrGo) << "the program reached STOP";
        return clocks;
    }

    BareChip chip;
    SuperFx *g;
};

// ---------------------------------------------------------------- table

struct Reg {
    int n;
    uint16_t value;
};
struct Byte {
    uint16_t address;
    uint8_t value;
};

struct InstructionCase {
    const char *name;
    const char *code; // followed by STOP and NOP
    std::vector<Reg> in;
    uint16_t flagsIn;
    std::vector<Byte> ramIn;
    std::vector<Reg> out;
    uint16_t flags; // Z, CY, S and OV after the run
    std::vector<Byte> ramOut;
    int64_t clocks; // 6 x bytes through the NOP, plus what the instruction adds
    uint8_t cfgr = 0;
};

const char *const kGetbData = "\n.org $8100\n.db $F3";

const InstructionCase kInstructions[] = {
    // ADD / ADC / SUB / SBC / CMP: carries and overflow.
    {"ADD overflows",
     "with r1\nadd r2",
     {{1, 0x7FFF}, {2, 1}},
     0,
     {},
     {{1, 0x8000}},
     kSfrS | kSfrOv,
     {},
     6 * 4},
    {"ADD carries out",
     "with r1\nadd r2",
     {{1, 0xFFFF}, {2, 1}},
     0,
     {},
     {{1, 0}},
     kSfrZ | kSfrCy,
     {},
     6 * 4},
    {"ADC adds the carry", "with r1\nadc r2", {{1, 1}, {2, 1}}, kSfrCy, {}, {{1, 3}}, 0, {}, 6 * 5},
    {"ADD #n", "with r1\nadd #15", {{1, 0xFFF5}}, 0, {}, {{1, 4}}, kSfrCy, {}, 6 * 5},
    {"ADC #n overflows",
     "with r1\nadc #3",
     {{1, 0x7FFC}},
     kSfrCy,
     {},
     {{1, 0x8000}},
     kSfrS | kSfrOv,
     {},
     6 * 5},
    {"SUB borrows", "with r1\nsub r2", {{1, 5}, {2, 7}}, 0, {}, {{1, 0xFFFE}}, kSfrS, {}, 6 * 4},
    {"SUB overflows",
     "with r1\nsub r2",
     {{1, 0x8000}, {2, 1}},
     0,
     {},
     {{1, 0x7FFF}},
     kSfrCy | kSfrOv,
     {},
     6 * 4},
    {"SBC without carry takes one more",
     "with r1\nsbc r2",
     {{1, 5}, {2, 2}},
     0,
     {},
     {{1, 2}},
     kSfrCy,
     {},
     6 * 5},
    {"SUB #n", "with r3\nsub #3", {{3, 3}}, 0, {}, {{3, 0}}, kSfrZ | kSfrCy, {}, 6 * 5},
    {"CMP stores nothing",
     "with r1\ncmp r2",
     {{1, 3}, {2, 3}},
     0,
     {},
     {{1, 3}},
     kSfrZ | kSfrCy,
     {},
     6 * 5},
    // MERGE: R7 high byte, R8 high byte; its own four flag rules.
    {"MERGE $8000 / 0",
     "to r3\nmerge",
     {{7, 0x8000}, {8, 0}},
     0,
     {},
     {{3, 0x8000}},
     kSfrS | kSfrOv | kSfrCy | kSfrZ,
     {},
     6 * 4},
    {"MERGE $1234 / $5678",
     "to r3\nmerge",
     {{7, 0x1234}, {8, 0x5678}},
     0,
     {},
     {{3, 0x1256}},
     kSfrOv | kSfrCy | kSfrZ,
     {},
     6 * 4},
    // Logic.
    {"AND", "with r1\nand r2", {{1, 0xF0F0}, {2, 0xFF00}}, 0, {}, {{1, 0xF000}}, kSfrS, {}, 6 * 4},
    {"BIC", "with r1\nbic r2", {{1, 0xF0F0}, {2, 0xFF00}}, 0, {}, {{1, 0x00F0}}, 0, {}, 6 * 5},
    {"AND #n", "with r1\nand #1", {{1, 0xF0F0}}, 0, {}, {{1, 0}}, kSfrZ, {}, 6 * 5},
    {"BIC #n", "with r1\nbic #15", {{1, 0x800F}}, 0, {}, {{1, 0x8000}}, kSfrS, {}, 6 * 5},
    {"OR", "with r1\nor r2", {{1, 0x00F0}, {2, 0x0F00}}, 0, {}, {{1, 0x0FF0}}, 0, {}, 6 * 4},
    {"XOR", "with r1\nxor r2", {{1, 0xFFFF}, {2, 0xFFFF}}, 0, {}, {{1, 0}}, kSfrZ, {}, 6 * 5},
    {"OR #n", "with r1\nor #1", {{1, 0x00F0}}, 0, {}, {{1, 0x00F1}}, 0, {}, 6 * 5},
    {"XOR #n", "with r1\nxor #15", {{1, 0x800F}}, 0, {}, {{1, 0x8000}}, kSfrS, {}, 6 * 5},
    // Multiplies: 2 more clocks at CLSR 0 without fast multiply.
    {"MULT signed",
     "with r1\nmult r2",
     {{1, 0x00FE}, {2, 3}},
     0,
     {},
     {{1, 0xFFFA}},
     kSfrS,
     {},
     6 * 4 + 2},
    {"UMULT", "with r1\numult r2", {{1, 0x00FE}, {2, 3}}, 0, {}, {{1, 0x02FA}}, 0, {}, 6 * 5 + 2},
    {"MULT #n", "with r1\nmult #5", {{1, 0x0080}}, 0, {}, {{1, 0xFD80}}, kSfrS, {}, 6 * 5 + 2},
    {"UMULT #n", "with r1\numult #15", {{1, 0x00FF}}, 0, {}, {{1, 0x0EF1}}, 0, {}, 6 * 5 + 2},
    {"MULT fast",
     "with r1\nmult r2",
     {{1, 0x10}, {2, 0x10}},
     0,
     {},
     {{1, 0x0100}},
     0,
     {},
     6 * 4,
     0x20},
    // FMULT / LMULT: Rs x R6, 14 more clocks (6 with fast multiply).
    {"FMULT",
     "with r1\nfmult",
     {{1, 0x4000}, {6, 0x4000}},
     0,
     {},
     {{1, 0x1000}},
     0,
     {},
     6 * 4 + 14},
    {"FMULT carry is bit 15",
     "with r1\nfmult",
     {{1, 0x0100}, {6, 0x0080}},
     0,
     {},
     {{1, 0}},
     kSfrZ | kSfrCy,
     {},
     6 * 4 + 14},
    {"LMULT",
     "with r1\nlmult",
     {{1, 0xFFFF}, {6, 2}},
     0,
     {},
     {{1, 0xFFFF}, {4, 0xFFFE}},
     kSfrCy | kSfrS,
     {},
     6 * 5 + 14},
    {"FMULT fast",
     "with r1\nfmult",
     {{1, 0xFFFF}, {6, 0xFFFF}},
     0,
     {},
     {{1, 0}},
     kSfrZ,
     {},
     6 * 4 + 6,
     0x20},
    // Shifts and rotates.
    {"DIV2 of $FFFF", "with r1\ndiv2", {{1, 0xFFFF}}, 0, {}, {{1, 0}}, kSfrCy | kSfrZ, {}, 6 * 5},
    {"ASR of $FFFF",
     "with r1\nasr",
     {{1, 0xFFFF}},
     0,
     {},
     {{1, 0xFFFF}},
     kSfrCy | kSfrS,
     {},
     6 * 4},
    {"ASR", "with r1\nasr", {{1, 0x8002}}, 0, {}, {{1, 0xC001}}, kSfrS, {}, 6 * 4},
    {"LSR", "with r1\nlsr", {{1, 0x8001}}, 0, {}, {{1, 0x4000}}, kSfrCy, {}, 6 * 4},
    {"ROL through carry",
     "with r1\nrol",
     {{1, 0x8001}},
     kSfrCy,
     {},
     {{1, 0x0003}},
     kSfrCy,
     {},
     6 * 4},
    {"ROR through carry",
     "with r1\nror",
     {{1, 0x0002}},
     kSfrCy,
     {},
     {{1, 0x8001}},
     kSfrS,
     {},
     6 * 4},
    {"ROR to zero", "with r1\nror", {{1, 0x0001}}, 0, {}, {{1, 0}}, kSfrCy | kSfrZ, {}, 6 * 4},
    // Byte forms.
    {"SWAP", "with r1\nswap", {{1, 0x1234}}, 0, {}, {{1, 0x3412}}, 0, {}, 6 * 4},
    {"NOT", "with r1\nnot", {{1, 0x00FF}}, 0, {}, {{1, 0xFF00}}, kSfrS, {}, 6 * 4},
    {"SEX", "with r1\nsex", {{1, 0x0080}}, 0, {}, {{1, 0xFF80}}, kSfrS, {}, 6 * 4},
    {"LOB", "with r1\nlob", {{1, 0x12F0}}, 0, {}, {{1, 0x00F0}}, kSfrS, {}, 6 * 4},
    {"HIB", "with r1\nhib", {{1, 0x8012}}, 0, {}, {{1, 0x0080}}, kSfrS, {}, 6 * 4},
    {"INC", "inc r5", {{5, 0xFFFF}}, 0, {}, {{5, 0}}, kSfrZ, {}, 6 * 3},
    {"DEC", "dec r5", {{5, 0}}, 0, {}, {{5, 0xFFFF}}, kSfrS, {}, 6 * 3},
    // Immediates: flags unchanged.
    {"IBT sign-extends", "ibt r3, #-128", {}, kSfrZ, {}, {{3, 0xFF80}}, kSfrZ, {}, 6 * 4},
    {"IBT positive", "ibt r3, #$7F", {}, 0, {}, {{3, 0x007F}}, 0, {}, 6 * 4},
    {"IWT", "iwt r3, #$8765", {}, 0, {}, {{3, 0x8765}}, 0, {}, 6 * 5},
    // RAM: loads charge only a pending write; a word store 6 between its
    // bytes (its high byte lands during the STOP step); word high byte at
    // address ^ 1.
    {"LMS", "lms r3, ($10)", {}, 0, {{0x10, 0x34}, {0x11, 0x12}}, {{3, 0x1234}}, 0, {}, 6 * 5},
    {"SMS", "sms ($20), r4", {{4, 0xBEEF}}, 0, {}, {}, 0, {{0x20, 0xEF}, {0x21, 0xBE}}, 6 * 5 + 6},
    {"LM at an odd address",
     "lm r3, ($1235)",
     {},
     0,
     {{0x1235, 0xCD}, {0x1234, 0xAB}},
     {{3, 0xABCD}},
     0,
     {},
     6 * 6},
    {"SM at an odd address",
     "sm ($1235), r4",
     {{4, 0xBEEF}},
     0,
     {},
     {},
     0,
     {{0x1235, 0xEF}, {0x1234, 0xBE}},
     6 * 6 + 6},
    {"LDW",
     "to r3\nldw (r5)",
     {{5, 0x40}},
     0,
     {{0x40, 0x22}, {0x41, 0x11}},
     {{3, 0x1122}},
     0,
     {},
     6 * 4},
    {"LDB zero-extends",
     "to r3\nldb (r5)",
     {{5, 0x40}},
     0,
     {{0x40, 0x92}, {0x41, 0x11}},
     {{3, 0x0092}},
     0,
     {},
     6 * 5},
    {"STW",
     "from r4\nstw (r5)",
     {{4, 0x5566}, {5, 0x41}},
     0,
     {},
     {},
     0,
     {{0x41, 0x66}, {0x40, 0x55}},
     6 * 4 + 6},
    {"STB",
     "from r4\nstb (r5)",
     {{4, 0x5566}, {5, 0x41}},
     0,
     {},
     {},
     0,
     {{0x41, 0x66}, {0x40, 0x00}},
     6 * 5},
    {"SBK stores at the last address",
     "lm r3, ($50)\nfrom r4\nsbk",
     {{4, 0x7788}},
     0,
     {{0x50, 0x01}, {0x51, 0x02}},
     {{3, 0x0201}},
     0,
     {{0x50, 0x88}, {0x51, 0x77}},
     6 * 8 + 6},
    // MOVE keeps the flags; MOVES sets OV from bit 7, S and Z.
    {"MOVE", "move r3, r4", {{4, 0x8000}}, kSfrZ, {}, {{3, 0x8000}}, kSfrZ, {}, 6 * 4},
    {"MOVES", "moves r3, r4", {{4, 0x0080}}, kSfrZ, {}, {{3, 0x0080}}, kSfrOv, {}, 6 * 4},
    // GETB family: R14 written by IWT starts the ROM buffer, whose 6 clocks
    // the next uncached fetch waits out; flags unchanged.
    {"GETB", "iwt r14, #$8100\nto r3\ngetb", {}, kSfrZ, {}, {{3, 0x00F3}}, kSfrZ, {}, 6 * 7 + 6},
    {"GETBH",
     "iwt r14, #$8100\nwith r3\ngetbh",
     {{3, 0x1234}},
     0,
     {},
     {{3, 0xF334}},
     0,
     {},
     6 * 8 + 6},
    {"GETBL",
     "iwt r14, #$8100\nwith r3\ngetbl",
     {{3, 0x1234}},
     0,
     {},
     {{3, 0x12F3}},
     0,
     {},
     6 * 8 + 6},
    {"GETBS",
     "iwt r14, #$8100\nwith r3\ngetbs",
     {{3, 0x1234}},
     0,
     {},
     {{3, 0xFFF3}},
     0,
     {},
     6 * 8 + 6},
    // LINK: R11 := R15 + n, R15 being the byte after LINK.
    {"LINK", "link #4", {}, 0, {}, {{11, 0x8005}}, 0, {}, 6 * 3},
};

TEST(SuperFxInstructions, EveryRowLeavesItsRegistersFlagsRamAndClocks) {
    std::vector<std::string> sources;
    for (const InstructionCase &c : kInstructions) {
        std::string code = std::string(c.code) + "\nstop\nnop";
        if (strstr(c.code, "getb")) code += kGetbData;
        sources.push_back(at_8000(code));
    }
    std::vector<std::vector<uint8_t>> images = gsu_assemble_all(sources);
    for (size_t i = 0; i < sources.size(); i++) {
        const InstructionCase &c = kInstructions[i];
        SCOPED_TRACE(c.name);
        Gsu gsu(images[i]);
        SuperFx *g = gsu.g;
        g->cfgr = c.cfgr;
        for (const Reg &reg : c.in) g->r[reg.n] = reg.value;
        for (const Byte &b : c.ramIn) gsu.chip.ram[b.address] = b.value;
        g->sfr = c.flagsIn;
        gsu.start();
        EXPECT_EQ(gsu.run(), c.clocks);
        for (const Reg &reg : c.out) EXPECT_EQ(g->r[reg.n], reg.value) << "R" << reg.n;
        EXPECT_EQ(g->sfr & kFlags, c.flags);
        for (const Byte &b : c.ramOut) EXPECT_EQ(gsu.chip.ram[b.address], b.value) << b.address;
        EXPECT_EQ(g->sfr & (kSfrAlt1 | kSfrAlt2 | kSfrB), 0);
    }
}

// Every branch by the flags it tests: the byte after the displacement (INC
// R1) always runs; taken, the program continues at `target` (INC R3), else
// at INC R2.
TEST(SuperFxInstructions, BranchesRunTheirDelaySlotAndFollowTheirFlags) {
    struct Branch {
        const char *op;
        uint16_t flags;
        bool taken;
    };
    const Branch kBranches[] = {
        {"bra", 0, true},      {"bge", 0, true},
        {"bge", kSfrS, false}, {"bge", kSfrS | kSfrOv, true},
        {"blt", kSfrOv, true}, {"blt", 0, false},
        {"bne", 0, true},      {"bne", kSfrZ, false},
        {"beq", kSfrZ, true},  {"beq", 0, false},
        {"bpl", 0, true},      {"bpl", kSfrS, false},
        {"bmi", kSfrS, true},  {"bmi", 0, false},
        {"bcc", 0, true},      {"bcc", kSfrCy, false},
        {"bcs", kSfrCy, true}, {"bcs", 0, false},
        {"bvc", 0, true},      {"bvc", kSfrOv, false},
        {"bvs", kSfrOv, true}, {"bvs", 0, false},
    };
    std::vector<std::string> sources;
    for (const Branch &b : kBranches) {
        sources.push_back(at_8000(
            std::string(b.op) + " target\ninc r1\ninc r2\nstop\nnop\ntarget:\ninc r3\nstop\nnop"));
    }
    std::vector<std::vector<uint8_t>> images = gsu_assemble_all(sources);
    for (size_t i = 0; i < sources.size(); i++) {
        const Branch &b = kBranches[i];
        SCOPED_TRACE(std::string(b.op) + " flags " + std::to_string(b.flags));
        Gsu gsu(images[i]);
        gsu.g->sfr = b.flags;
        gsu.start();
        gsu.run();
        EXPECT_EQ(gsu.g->r[1], 1) << "the delay slot ran";
        EXPECT_EQ(gsu.g->r[2], b.taken ? 0 : 1);
        EXPECT_EQ(gsu.g->r[3], b.taken ? 1 : 0);
    }
}

// LOOP counts R12 down and jumps to R13 while it is not zero; the byte
// behind LOOP runs every round: twice as the delay slot and once on the way
// out.
TEST(SuperFxInstructions, LoopRunsItsDelaySlotEveryRound) {
    Gsu gsu("iwt r12, #3\niwt r13, #body\nbody:\ninc r1\nloop\ninc r2\nstop\nnop");
    gsu.start();
    gsu.run();
    EXPECT_EQ(gsu.g->r[1], 3);
    EXPECT_EQ(gsu.g->r[2], 3);
    EXPECT_EQ(gsu.g->r[12], 0);
}

// LJMP: PBR := R8 & $7F, R15 := R9 (the WITH register), CBR from it. The
// byte behind LJMP (INC R2) still runs from the old bank.
TEST(SuperFxInstructions, LjmpChangesBankAndCacheBase) {
    Gsu gsu("iwt r8, #$81\niwt r9, #$8000\nwith r9\nljmp r8\ninc r2\nstop\nnop\n"
            ".org $10000\nibt r0, #$55\nstop\nnop");
    gsu.start();
    gsu.run();
    EXPECT_EQ(gsu.g->r[0], 0x55) << "ran $01:8000 (ROM offset $8000)";
    EXPECT_EQ(gsu.g->r[2], 1);
    EXPECT_EQ(gsu.g->pbr, 0x01);
    EXPECT_EQ(gsu.g->cbr, 0x8000);
}

// JMP through a register and IWT into R15 jump after their delay slot.
TEST(SuperFxInstructions, JumpsRunTheirDelaySlot) {
    Gsu gsu("iwt r8, #there\njmp r8\ninc r1\ninc r2\nstop\nnop\n"
            "there:\niwt r15, #last\ninc r3\ninc r2\nlast:\nstop\nnop");
    gsu.start();
    gsu.run();
    EXPECT_EQ(gsu.g->r[1], 1);
    EXPECT_EQ(gsu.g->r[2], 0) << "both jumps skipped their INC R2";
    EXPECT_EQ(gsu.g->r[3], 1);
}

// STOP: GO, ALT and B cleared, IRQ raised unless CFGR bit 7 masks it,
// the pipeline refilled with NOP.
TEST(SuperFxInstructions, StopRaisesTheIrqUnlessMasked) {
    for (uint8_t cfgr : {0x00, 0x80}) {
        SCOPED_TRACE(cfgr);
        Gsu gsu("alt1\nstop\nibt r1, #1");
        superfx_cpu_write_io(gsu.g, 0x3037, cfgr);
        gsu.start();
        gsu.run();
        bool raised = cfgr == 0;
        EXPECT_EQ((gsu.g->sfr & kSfrIrq) != 0, raised);
        EXPECT_EQ(gsu.g->irqPending, raised ? 1 : 0);
        EXPECT_EQ(gsu.g->sfr & (kSfrAlt1 | kSfrAlt2 | kSfrB | kSfrGo), 0);
        EXPECT_EQ(gsu.g->pipeline, 0x01);
        EXPECT_EQ(gsu.g->r[1], 0) << "the byte fetched behind STOP did not run";
        if (raised) {
            EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x3031) & 0x80, 0x80);
            EXPECT_EQ(gsu.g->irqPending, 0) << "reading $3031 drops the line";
        }
    }
}

// RAM writes through bank 2 and above land nowhere, loads there read 0;
// RAMB picks bank 1; a board without GSU RAM reads 0 and drops writes.
TEST(SuperFxMemory, RamBanksAndMissingRam) {
    Gsu banked("iwt r4, #$BEEF\nibt r1, #1\nfrom r1\nramb\nsm ($10), r4\nstop\nnop", 0x20000);
    banked.start();
    banked.run();
    EXPECT_EQ(banked.chip.ram[0x10010], 0xEF);
    EXPECT_EQ(banked.chip.ram[0x10011], 0xBE);
    EXPECT_EQ(banked.chip.ram[0x10], 0);

    Gsu outside("iwt r4, #$BEEF\nsm ($10), r4\nlm r3, ($20)\nstop\nnop");
    outside.chip.ram[0x20] = 0x11;
    outside.g->rambr = 2;
    outside.g->r[3] = 0x5555;
    outside.start();
    outside.run();
    EXPECT_EQ(outside.chip.ram[0x10], 0);
    EXPECT_EQ(outside.g->r[3], 0) << "bank $72 reads 0";

    Gsu none("iwt r4, #$BEEF\nsm ($10), r4\nlm r3, ($10)\nibt r1, #0\nplot\nrpix\nstop\nnop", 0);
    none.g->r[3] = 0x5555;
    none.start();
    none.run();
    EXPECT_EQ(none.g->r[3], 0);
}

// ---------------------------------------------------------------- costs

// A PLOT in a running program charges the row it writes out: the ninth
// PLOT starts another row and the full one goes out (4 plane bytes, 6
// clocks each) on top of the program's 14 fetches. Stepping and a batch of
// the run loop charge the same.
TEST(SuperFxCosts, PlotChargesTheRowItWritesOut) {
    std::string source = "ibt r0, #1\ncolor\n";
    for (int i = 0; i < 9; i++) source += "plot\n";
    source += "stop\nnop";
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "steps");
        Gsu gsu(source);
        superfx_cpu_write_io(gsu.g, 0x303A, 0x01); // 4 bpp
        gsu.start();
        int64_t clocks = 0;
        if (batch) {
            gsu.g->owed = 1000;
            superfx_run(gsu.g, 100);
            clocks = 1000 - gsu.g->owed;
        } else {
            clocks = gsu.run();
        }
        EXPECT_FALSE(gsu.g->sfr & kSfrGo);
        EXPECT_EQ(clocks, 6 * 14 + 4 * 6);
        EXPECT_EQ(gsu.chip.ram[0], 0xFF) << "plane 0 of the row";
    }
}

// Uncached fetches cost 6 at CLSR 0 and 5 at CLSR 1; CACHE at $8000 sets
// CBR to $8000, the next fetch fills line 0 (16 fetches), later fetches in
// the line hit for 2 or 1.
TEST(SuperFxCosts, CacheFillAndHitsAtBothClockRates) {
    // $8000 CACHE, $8001-$800C 12 NOPs, $800D STOP, $800E NOP.
    std::string source = "cache\n";
    for (int i = 0; i < 12; i++) source += "nop\n";
    source += "stop\nnop";
    for (uint8_t clsr : {0, 1}) {
        SCOPED_TRACE(clsr);
        Gsu gsu(source);
        superfx_cpu_write_io(gsu.g, 0x3039, clsr);
        int64_t access = clsr ? 5 : 6, hit = clsr ? 1 : 2;
        gsu.start();
        EXPECT_EQ(gsu.step(), access) << "NOP step fetches $8000 (CBR 0: outside the cache)";
        EXPECT_EQ(gsu.step(), access) << "CACHE's step fetches $8001 before CBR moves";
        EXPECT_EQ(gsu.g->cbr, 0x8000);
        EXPECT_EQ(gsu.step(), 16 * access) << "$8002 fills line 0";
        EXPECT_EQ(gsu.run(), 12 * hit) << "$8003-$800E hit";
    }
}

// R14 written starts the ROM buffer (6 clocks at CLSR 0); a cache hit
// advances it by 2 and GETB waits out the other 4.
TEST(SuperFxCosts, GetbWaitsForTheRomBufferRightAfterR14) {
    Gsu gsu("cache\niwt r14, #$8100\ngetb\nstop\nnop\n.org $8100\n.db $5A");
    gsu.start();
    EXPECT_EQ(gsu.step(), 6);
    EXPECT_EQ(gsu.step(), 6);
    EXPECT_EQ(gsu.step(), 16 * 6 + 2 + 2) << "IWT: fill line 0, two operand hits";
    EXPECT_EQ(gsu.g->romBufferClocks, 6);
    EXPECT_TRUE(gsu.g->sfr & kSfrR);
    EXPECT_EQ(gsu.step(), 2 + 4) << "GETB: hit, then the buffer's last 4 clocks";
    EXPECT_EQ(gsu.g->r[0], 0x5A);
    EXPECT_FALSE(gsu.g->sfr & kSfrR);
}

// A program the CPU wrote into the cache RAM ($3100-$310F, one whole line)
// runs from the cache at CBR 0: every fetch a 2-clock hit, the ROM (all
// STOP) never read.
TEST(SuperFxCosts, ProgramUploadedIntoTheCacheRunsFromIt) {
    Gsu gsu("");
    std::vector<uint8_t> program = gsu_assemble("ibt r1, #$12\nstop\nnop");
    program.resize(16, 0x01);
    for (size_t i = 0; i < program.size(); i++) {
        superfx_cpu_write_io(gsu.g, (uint16_t)(0x3100 + i), program[i]);
    }
    gsu.start(0x0000);
    EXPECT_EQ(gsu.run(), 4 * 2) << "fetches of $0000-$0003, through the NOP behind STOP";
    EXPECT_EQ(gsu.g->r[1], 0x12);
}

// What the CPU's register writes do to the core: R14 starts the ROM buffer,
// a write of PBR empties the cache, clearing GO stops the GSU and moves the
// cache back to CBR 0.
TEST(SuperFxWindow, CpuWritesReachTheBuffersAndTheCache) {
    Gsu gsu("cache\nbody:\nbra body\nnop\n.org $8123\n.db $77");
    superfx_cpu_write_io(gsu.g, 0x301C, 0x23);
    superfx_cpu_write_io(gsu.g, 0x301D, 0x81);
    EXPECT_TRUE(gsu.g->sfr & kSfrR);
    superfx_charge(gsu.g, 6);
    EXPECT_EQ(gsu.g->romdr, 0x77) << "R14 = $8123 read after 6 clocks";
    EXPECT_FALSE(gsu.g->sfr & kSfrR);

    gsu.start();
    for (int i = 0; i < 10; i++) gsu.step();
    EXPECT_EQ(gsu.g->cbr, 0x8000);
    EXPECT_EQ(gsu.g->cacheValid[0], 1);
    superfx_cpu_write_io(gsu.g, 0x3030, 0x00);
    EXPECT_FALSE(gsu.g->sfr & kSfrGo);
    EXPECT_EQ(gsu.g->cbr, 0);
    EXPECT_EQ(gsu.g->cacheValid[0], 0);
    gsu.g->cacheValid[3] = 1;
    superfx_cpu_write_io(gsu.g, 0x3034, 0x01);
    EXPECT_EQ(gsu.g->pbr, 0x01);
    EXPECT_EQ(gsu.g->cacheValid[3], 0);
}

// ---------------------------------------------------------------- sync

// Sync owes master clocks and steps while 6 or more are owed; a running
// program's steps overshoot by less than one step; a target behind drops
// what was owed.
TEST(SuperFxSync, RunsProgramsOnOwedClocks) {
    Gsu gsu("body:\ninc r1\nbra body\nnop");
    gsu.start();
    gsu.chip.sync(1000);
    // The NOP step (6), then rounds of INC (6), BRA with its displacement
    // (12) and the NOP in its delay slot (6).
    gsu.chip.sync(1000 + 6 + 24 * 10);
    EXPECT_EQ(gsu.g->r[1], 10);
    EXPECT_EQ(gsu.g->owed, 0);
    EXPECT_EQ(gsu.g->steps, 31u);
    gsu.chip.sync(1000 + 6 + 24 * 10 + 5);
    EXPECT_EQ(gsu.g->steps, 31u) << "5 clocks owed: no step";
    gsu.chip.sync(500);
    EXPECT_EQ(gsu.g->owed, 0);
    EXPECT_EQ(gsu.g->lastSync, 500u);
}

// An idle GSU charges its whole span at once; the result is the one of
// stepping 6 clocks at a time, pending buffers included.
// The run loop keeps the busiest fields in locals while it steps: batches
// of any length leave the record as many single steps do, the diagnostic
// ring, the step count and the pending-instruction address included. The
// loop reads the ROM table (GETC after INC R14), plots, stores, multiplies
// and branches from the cache at CLSR 1.
TEST(SuperFxSync, BatchesEqualSingleSteps) {
    const char *source = "iwt r5, #$8000\niwt r14, #$8100\niwt r12, #300\niwt r13, #body\n"
                         "cache\nbody:\ngetc\ninc r14\nwith r3\nadd r12\nplot\nfrom r3\n"
                         "stw (r5)\nwith r7\numult r12\ninc r5\nloop\ninc r5\nstop\nnop";
    std::vector<uint8_t> image = gsu_assemble(at_8000(source));
    Gsu batched(image), stepped(image);
    for (Gsu *gsu : {&batched, &stepped}) {
        superfx_cpu_write_io(gsu->g, 0x3039, 1);
        superfx_cpu_write_io(gsu->g, 0x303A, 0x01); // 4 bpp
        gsu->start();
        gsu->g->owed = 1 << 30;
    }
    auto same = [&] {
        EXPECT_EQ(batched.chip.save(), stepped.chip.save());
        EXPECT_EQ(batched.chip.ram, stepped.chip.ram);
        EXPECT_EQ(batched.g->steps, stepped.g->steps);
        EXPECT_EQ(batched.g->pendingPc, stepped.g->pendingPc);
        // The last entry is the last step: its count and its PBR:R15 (the
        // address its fetch put in the pipeline).
        const SuperFxTraceEntry &last = batched.g->trace[(batched.g->steps - 1) % 256];
        EXPECT_EQ(last.count, batched.g->steps - 1);
        EXPECT_EQ(batched.g->pendingPc,
                  (int32_t)((uint32_t)last.pbr << 16 | (last.sfrPc & 0xFFFF)));
        for (int i = 0; i < kSuperFxTraceEntries; i++) {
            const SuperFxTraceEntry &a = batched.g->trace[i], &b = stepped.g->trace[i];
            ASSERT_TRUE(a.count == b.count && a.sfrPc == b.sfrPc && a.pbr == b.pbr &&
                        a.opcode == b.opcode)
                << "ring entry " << i;
        }
    };
    const uint32_t kBatches[] = {1, 2, 7, 64, 300, 1000};
    for (int round = 0; batched.g->sfr & kSfrGo; round++) {
        ASSERT_LT(round, 1000);
        uint32_t ran = superfx_run(batched.g, kBatches[round % 6]);
        for (uint32_t i = 0; i < ran; i++) superfx_step(stepped.g);
        same();
    }
    EXPECT_FALSE(stepped.g->sfr & kSfrGo);
}

TEST(SuperFxSync, IdleSpanEqualsIdleSteps) {
    Gsu skipped("stop\nnop"), stepped("stop\nnop");
    for (Gsu *gsu : {&skipped, &stepped}) {
        gsu->g->r[14] = 0x8001;
        superfx_start_rom_buffer(gsu->g);
        gsu->g->ramBufferClocks = 4;
        gsu->g->ramBufferAddress = 0x33;
        gsu->g->ramBufferByte = 0x77;
        gsu->chip.sync(100);
    }
    skipped.chip.sync(100 + 6 * 7 + 5);
    stepped.g->owed = 6 * 7 + 5;
    while (stepped.g->owed >= 6) superfx_step(stepped.g);
    stepped.g->lastSync = 100 + 6 * 7 + 5;
    EXPECT_EQ(skipped.chip.save(), stepped.chip.save());
    EXPECT_EQ(skipped.chip.ram, stepped.chip.ram);
    EXPECT_EQ(skipped.chip.ram[0x33], 0x77);
    EXPECT_EQ(skipped.g->romdr, 0x01) << "ROM offset 1: the NOP behind STOP";
}

// ---------------------------------------------------------------- PLOT

// A bare record for PLOT and RPIX called directly: 128 KiB of RAM filled
// with `fill`, CLSR 0.
struct Plotter {
    explicit Plotter(uint8_t scmr, uint8_t por = 0, uint8_t fill = 0)
        : chip(ChipKind::kSuperFx, std::vector<uint8_t>(0x8000), 0x20000), g(chip.as<SuperFx>()) {
        std::fill(chip.ram.begin(), chip.ram.end(), fill);
        g->scmr = scmr;
        g->por = por;
    }
    // Plots at x, y; returns the clocks it cost.
    int64_t plot(uint16_t x, uint16_t y, uint8_t colour) {
        g->r[1] = x;
        g->r[2] = y;
        g->colr = colour;
        int64_t before = g->owed;
        superfx_plot(g);
        EXPECT_EQ(g->r[1], (uint16_t)(x + 1)) << "R1 advances, drawn or not";
        return before - g->owed;
    }
    BareChip chip;
    SuperFx *g;
};

const uint8_t kDepth2 = 0, kDepth4 = 1, kDepth8 = 3;

// Transparency by depth and POR bits, then dither (by (x ^ y) & 1, not in
// 8 bpp mode): what one PLOT leaves in the primary cache.
TEST(SuperFxPlot, TransparencyAndDither) {
    struct Case {
        const char *what;
        uint8_t scmr, por, colour;
        uint16_t x, y;
        bool drawn;
        uint8_t stored;
    };
    const Case kCases[] = {
        {"4 bpp, low nibble 0", kDepth4, 0x00, 0x10, 0, 0, false, 0},
        {"4 bpp", kDepth4, 0x00, 0x01, 0, 0, true, 0x01},
        {"4 bpp, POR bit 0 plots it", kDepth4, 0x01, 0x10, 0, 0, true, 0x10},
        {"2 bpp, low nibble 0", kDepth2, 0x00, 0xF0, 0, 0, false, 0},
        {"2 bpp", kDepth2, 0x00, 0xF3, 0, 0, true, 0xF3},
        {"8 bpp, colour $10", kDepth8, 0x00, 0x10, 0, 0, true, 0x10},
        {"8 bpp, colour 0", kDepth8, 0x00, 0x00, 0, 0, false, 0},
        {"8 bpp, freeze high: low nibble 0", kDepth8, 0x08, 0x10, 0, 0, false, 0},
        {"8 bpp, freeze high", kDepth8, 0x08, 0x11, 0, 0, true, 0x11},
        {"dither, even pixel: low nibble", kDepth4, 0x02, 0x12, 0, 0, true, 0x02},
        {"dither, odd pixel: high nibble", kDepth4, 0x02, 0x12, 1, 0, true, 0x01},
        {"dither, x ^ y even", kDepth4, 0x02, 0x12, 1, 1, true, 0x02},
        {"dither tests transparency first", kDepth4, 0x02, 0x10, 1, 0, false, 0},
        {"no dither in 8 bpp", kDepth8, 0x02, 0x12, 1, 0, true, 0x12},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Plotter p(c.scmr, c.por);
        EXPECT_EQ(p.plot(c.x, c.y, c.colour), 0);
        uint8_t slot = (uint8_t)(7 - (c.x & 7));
        EXPECT_EQ(p.g->primary.mask, c.drawn ? 1 << slot : 0);
        if (c.drawn) {
            EXPECT_EQ(p.g->primary.colour[slot], c.stored);
            EXPECT_EQ(p.g->primary.key, (uint16_t)(c.y << 5 | c.x >> 3));
        }
    }
}

// 8 PLOTs fill a tile row, which moves whole into the secondary cache
// without touching RAM; a PLOT in another row writes it: one byte per plane
// (2, 4 or 8), 6 clocks each, nothing read. Colour $A5 has planes 0, 2, 5
// and 7 set.
TEST(SuperFxPlot, FullRowMovesToTheSecondaryCacheAndIsWrittenWithoutReading) {
    for (uint8_t depth : {kDepth2, kDepth4, kDepth8}) {
        int planes = depth == kDepth2 ? 2 : depth == kDepth4 ? 4 : 8;
        SCOPED_TRACE(planes);
        Plotter p(depth, 0x00, 0xAA);
        for (uint16_t x = 0; x < 8; x++) EXPECT_EQ(p.plot(x, 0, 0xA5), 0);
        EXPECT_EQ(p.g->primary.key, 0xFFFF);
        EXPECT_EQ(p.g->secondary.key, 0);
        EXPECT_EQ(p.g->secondary.mask, 0xFF);
        EXPECT_EQ(std::count(p.chip.ram.begin(), p.chip.ram.end(), 0xAA), (long)p.chip.ram.size());
        EXPECT_EQ(p.plot(0, 8, 0xA5), planes * 6);
        std::vector<uint8_t> expected(p.chip.ram.size(), 0xAA);
        for (int i = 0; i < planes; i++) {
            expected[(i & 1) + (i >> 1) * 16] = ((0xA5 >> i) & 1) ? 0xFF : 0x00;
        }
        EXPECT_EQ(p.chip.ram, expected);
        EXPECT_EQ(p.g->primary.key, 8 << 5) << "the primary starts again";
        EXPECT_EQ(p.g->primary.mask, 0x80);
    }
}

// A row with gaps reads each plane byte before writing it (6 + 6 clocks)
// and changes only its pixels' bits.
TEST(SuperFxPlot, PartialRowReadsFirst) {
    Plotter p(kDepth4, 0x00, 0xAA);
    for (uint16_t x = 0; x < 4; x++) p.plot(x, 0, 0x05);
    EXPECT_EQ(p.plot(0, 8, 0x05), 0) << "the row moves into the empty secondary cache";
    EXPECT_EQ(p.plot(0, 16, 0x05), 4 * (6 + 6));
    EXPECT_EQ(p.chip.ram[0], 0xFA);
    EXPECT_EQ(p.chip.ram[1], 0x0A);
    EXPECT_EQ(p.chip.ram[16], 0xFA);
    EXPECT_EQ(p.chip.ram[17], 0x0A);
}

// A RAM-buffer write pending while a row goes out lands when its clocks run
// out, between the row's bytes: at 4 clocks before the first plane byte
// (which then overwrites it), at 8 after it (6 clocks per byte).
TEST(SuperFxPlot, PendingRamWriteLandsBetweenTheRowsBytes) {
    struct Case {
        int32_t clocks;
        uint8_t expected;
    };
    for (const Case &c : {Case{4, 0xFF}, Case{8, 0x55}}) {
        SCOPED_TRACE(c.clocks);
        Plotter p(kDepth4);
        for (uint16_t x = 0; x < 8; x++) p.plot(x, 0, 0x01);
        p.g->ramBufferClocks = c.clocks;
        p.g->ramBufferAddress = 0;
        p.g->ramBufferByte = 0x55;
        EXPECT_EQ(p.plot(0, 8, 0x01), 4 * 6);
        EXPECT_EQ(p.chip.ram[0], c.expected);
        EXPECT_EQ(p.g->ramBufferClocks, 0);
    }
}

// Only banks $70-$71 are RAM: a screen base of $FF x 1,024 puts the row at
// $73:FC00, which costs its writes but lands nowhere (masking the address
// alone would wrap it into RAM at $1FC00).
TEST(SuperFxPlot, RowsOutsideBanks70And71LandNowhere) {
    Plotter p(kDepth4);
    p.g->scbr = 0xFF;
    for (uint16_t x = 0; x < 8; x++) p.plot(x, 0, 0x0F);
    EXPECT_EQ(p.plot(0, 8, 0x0F), 4 * 6);
    EXPECT_EQ(std::count(p.chip.ram.begin(), p.chip.ram.end(), 0), (long)p.chip.ram.size());
}

// RPIX flushes both caches and reads the colour back; a blank pixel reads
// 0 with Z set. Colour 9 at (3, 2): row 2 of tile 0 (offset 4), bit 4 of
// planes 0 and 3.
TEST(SuperFxPlot, RpixReadsWhatPlotDrew) {
    Gsu gsu("ibt r1, #3\nibt r2, #2\nibt r0, #9\ncolor\nplot\nibt r1, #3\nto r4\nrpix\n"
            "ibt r1, #4\nto r5\nrpix\nstop\nnop");
    superfx_cpu_write_io(gsu.g, 0x303A, kDepth4);
    gsu.g->r[5] = 0x5555;
    gsu.start();
    gsu.run();
    EXPECT_EQ(gsu.g->r[4], 9);
    EXPECT_EQ(gsu.g->r[5], 0);
    EXPECT_TRUE(gsu.g->sfr & kSfrZ);
    EXPECT_FALSE(gsu.g->sfr & kSfrS);
    EXPECT_EQ(gsu.chip.ram[4], 0x10);
    EXPECT_EQ(gsu.chip.ram[5], 0x00);
    EXPECT_EQ(gsu.chip.ram[20], 0x00);
    EXPECT_EQ(gsu.chip.ram[21], 0x10);
}

// Where a pixel lands, from the screen's description rather than the
// chip's formula: columns of 16, 20 or 24 tiles top to bottom, or (OBJ
// layout) four 128 x 128 quadrants of 16 x 16 tiles in rows.
uint32_t expected_row_offset(int height_lines, bool obj, int bytes_per_tile, int scbr, int x,
                             int y) {
    int tile;
    if (obj) {
        int quadrant = (x >= 128 ? 1 : 0) + (y >= 128 ? 2 : 0);
        tile = quadrant * 256 + (y % 128 / 8) * 16 + (x % 128 / 8);
    } else {
        tile = (x / 8) * (height_lines / 8) + y / 8;
    }
    return (uint32_t)(scbr * 1024 + tile * bytes_per_tile + (y % 8) * 2);
}

// PLOT then RPIX of the same registers, for R1 and R2 beyond the screen
// too: the pixel is at the low bytes of R1 and R2 (the screen is at most
// 256 wide), RPIX reads back what was plotted, and RAM changes only in that
// pixel's bits. Every depth and height, over RAM filled with a pattern.
TEST(SuperFxPlot, PlotThenRpixReadsBackForEveryR1AndR2) {
    struct Screen {
        const char *what;
        uint8_t scmr, por;
        int lines;
        bool obj;
    };
    const Screen kScreens[] = {
        {"2 bpp, 128 lines", 0x00, 0, 128, false},     {"4 bpp, 160 lines", 0x05, 0, 160, false},
        {"4 bpp (2), 192 lines", 0x22, 0, 192, false}, {"8 bpp, 192 lines", 0x23, 0, 192, false},
        {"4 bpp, OBJ by height", 0x25, 0, 256, true},  {"8 bpp, OBJ by POR", 0x03, 0x10, 256, true},
    };
    const uint16_t kR1[] = {0, 255, 256, 263, 0x7FFF, 0xFFFF};
    const uint16_t kR2[] = {0, 6, 7, 255};
    for (const Screen &screen : kScreens) {
        int planes = (screen.scmr & 3) == 0 ? 2 : (screen.scmr & 3) == 3 ? 8 : 4;
        uint8_t colour = (uint8_t)(0xA5 & ((1 << planes) - 1));
        for (uint16_t r1 : kR1) {
            for (uint16_t r2 : kR2) {
                SCOPED_TRACE(testing::Message() << screen.what << " R1 " << r1 << " R2 " << r2);
                Plotter p(screen.scmr, (uint8_t)(screen.por | 0x01));
                for (size_t i = 0; i < p.chip.ram.size(); i++) p.chip.ram[i] = (uint8_t)(i * 37);
                std::vector<uint8_t> expected = p.chip.ram;
                int x = r1 & 0xFF, y = r2 & 0xFF;
                // A line below a column layout's screen is the tile row
                // further down the column (the next column's top rows).
                uint32_t row = expected_row_offset(screen.lines, screen.obj, planes * 8, 0, x, y);
                for (int i = 0; i < planes; i++) {
                    uint8_t &byte = expected[row + (i & 1) + (i >> 1) * 16];
                    uint8_t bit = (uint8_t)(0x80 >> (x % 8));
                    byte = (uint8_t)(((colour >> i) & 1) ? byte | bit : byte & ~bit);
                }
                p.plot(r1, r2, colour);
                p.g->r[1] = r1;
                EXPECT_EQ(superfx_rpix(p.g), colour);
                EXPECT_EQ(p.chip.ram, expected);
            }
        }
    }
}

TEST(SuperFxPlot, PixelsLandWhereEachLayoutPutsThem) {
    struct Layout {
        const char *what;
        uint8_t heightBits; // SCMR bits 2 and 5
        uint8_t por;
        int lines;
        bool obj;
    };
    const Layout kLayouts[] = {
        {"128 lines", 0x00, 0, 128, false},          {"160 lines", 0x04, 0, 160, false},
        {"192 lines", 0x20, 0, 192, false},          {"OBJ by height code 3", 0x24, 0, 256, true},
        {"OBJ by POR bit 4", 0x00, 0x10, 256, true},
    };
    const int kPoints[][2] = {{0, 0},     {7, 7},     {8, 0},     {13, 100}, {255, 127},
                              {200, 150}, {130, 191}, {255, 255}, {100, 200}};
    for (const Layout &layout : kLayouts) {
        for (uint8_t depth : {kDepth2, kDepth4, kDepth8}) {
            int planes = depth == kDepth2 ? 2 : depth == kDepth4 ? 4 : 8;
            for (const auto &point : kPoints) {
                int x = point[0], y = point[1];
                if (y >= layout.lines) continue;
                SCOPED_TRACE(std::string(layout.what) + " planes " + std::to_string(planes) +
                             " at " + std::to_string(x) + "," + std::to_string(y));
                Plotter p((uint8_t)(depth | layout.heightBits), (uint8_t)(layout.por | 0x01));
                p.g->scbr = 3;
                p.plot((uint16_t)x, (uint16_t)y, 0xFF);
                superfx_flush_pixel_cache(p.g, &p.g->primary);
                std::vector<uint8_t> expected(p.chip.ram.size(), 0);
                uint32_t row = expected_row_offset(layout.lines, layout.obj, planes * 8, 3, x, y);
                for (int i = 0; i < planes; i++) {
                    expected[row + (i & 1) + (i >> 1) * 16] = (uint8_t)(0x80 >> (x % 8));
                }
                EXPECT_EQ(p.chip.ram, expected);
            }
        }
    }
}

// ---------------------------------------------------------------- save block

// Each field at its offset of the block.
TEST(SuperFxSaveBlock, FieldsSitAtTheirOffsets) {
    Gsu gsu("stop\nnop");
    SuperFx *g = gsu.g;
    g->r[3] = 0x1234;
    g->written[3] = 1;
    g->sfr = 0x8421;
    g->pbr = 0x11;
    g->rombr = 0x22;
    g->rambr = 1;
    g->cbr = 0x3450;
    g->scbr = 0x33;
    g->scmr = 0x24;
    g->colr = 0x44;
    g->por = 0x15;
    g->bramr = 1;
    g->cfgr = 0xA0;
    g->clsr = 1;
    g->pipeline = 0x9F;
    g->ramAddress = 0x5678;
    g->sreg = 7;
    g->dreg = 9;
    g->romBufferClocks = 5;
    g->romdr = 0x66;
    g->ramBufferClocks = 4;
    g->ramBufferAddress = 0x789A;
    g->ramBufferByte = 0x77;
    g->cache[0] = 0x88;
    g->cache[511] = 0x99;
    g->cacheValid[31] = 1;
    g->primary.key = 0x0123;
    g->primary.mask = 0xF0;
    g->primary.colour[7] = 0x0E;
    g->secondary.key = 0x0456;
    g->lastSync = 0x0102030405060708ull;
    g->owed = -3;
    g->irqPending = 1;
    uint8_t block[kSuperFxBlockBytes];
    superfx_pack_block(g, block);
    const std::pair<int, uint8_t> kBytes[] = {
        {12, 0x34},  {13, 0x12},  {14, 1},     {64, 0x21},  {65, 0x84},  {66, 0x11},  {67, 0x22},
        {68, 1},     {70, 0x50},  {71, 0x34},  {72, 0x33},  {73, 0x24},  {74, 0x44},  {75, 0x15},
        {76, 1},     {77, 4},     {78, 0xA0},  {79, 1},     {80, 0x9F},  {82, 0x78},  {83, 0x56},
        {84, 7},     {85, 9},     {88, 5},     {92, 0x66},  {96, 4},     {100, 0x9A}, {101, 0x78},
        {102, 0x77}, {103, 0x88}, {614, 0x99}, {646, 1},    {648, 0x23}, {649, 0x01}, {650, 0xF0},
        {658, 0x0E}, {660, 0x56}, {661, 0x04}, {672, 0x08}, {679, 0x01}, {680, 0xFD}, {687, 0xFF},
        {688, 1},
    };
    for (const auto &[offset, value] : kBytes) EXPECT_EQ(block[offset], value) << offset;
    std::vector<uint8_t> saved = gsu.chip.save();
    ASSERT_EQ(saved.size(), (size_t)kSuperFxBlockBytes);
    EXPECT_EQ(memcmp(saved.data(), block, kSuperFxBlockBytes), 0);
}

// A foreign block may hold any byte as SREG and DREG: they index R0-R15.
TEST(SuperFxSaveBlock, LoadTakesRegisterNumbersToSixteen) {
    Gsu gsu("stop\nnop");
    std::vector<uint8_t> block = gsu.chip.save();
    block[84] = 0x37;
    block[85] = 0xF2;
    ASSERT_TRUE(gsu.chip.load(block));
    EXPECT_EQ(gsu.g->sreg, 7);
    EXPECT_EQ(gsu.g->dreg, 2);
}

// Saved in the middle of a loop (that plots, stores and multiplies through
// the cache), loaded into a fresh record with a copy of the RAM: both run
// on to the same RAM, registers and block.
TEST(SuperFxSaveBlock, RoundTripResumesIdentically) {
    const char *source = "iwt r5, #$8000\niwt r12, #200\niwt r13, #body\ncache\n"
                         "body:\nwith r3\nadd r12\nfrom r3\ncolor\nplot\nfrom r3\nstw (r5)\n"
                         "with r7\numult r12\ninc r5\nloop\ninc r5\nstop\nnop";
    std::vector<uint8_t> image = gsu_assemble(at_8000(source));
    Gsu original(image);
    superfx_cpu_write_io(original.g, 0x303A, kDepth4);
    original.start();
    original.chip.sync(0);
    original.chip.sync(7919);
    ASSERT_TRUE(original.g->sfr & kSfrGo) << "still in the loop";
    ASSERT_GT(original.g->r[1], 10) << "some rounds ran";
    std::vector<uint8_t> block = original.chip.save();

    Gsu copy(image);
    copy.chip.ram = original.chip.ram;
    ASSERT_TRUE(copy.chip.load(block));
    EXPECT_EQ(copy.g->pendingPc, (int32_t)(copy.g->r[15] - 1)) << "PBR 0: re-armed from R15 - 1";
    copy.g->pendingPc = 0x123456;
    ASSERT_TRUE(copy.chip.load(block));
    EXPECT_EQ(copy.g->pendingPc, 0x123456) << "a load that changed nothing keeps it";

    for (uint64_t t = 20000; t <= 200000; t += 20000) {
        original.chip.sync(t);
        copy.chip.sync(t);
    }
    EXPECT_FALSE(original.g->sfr & kSfrGo);
    EXPECT_EQ(original.chip.save(), copy.chip.save());
    EXPECT_EQ(original.chip.ram, copy.chip.ram);
    EXPECT_EQ(original.g->r[1], 200) << "200 PLOTs";
}

// ---------------------------------------------------------------- window

// The CPU's reads and writes of the register window: what each register
// reads back after a write, with its mask; unused registers read 0.
TEST(SuperFxWindow, RegistersReadBackThroughTheirMasks) {
    Gsu gsu("stop\nnop");
    struct Case {
        uint16_t address;
        uint8_t written, read; // what a write of `written` reads back
    };
    const Case kCases[] = {
        {0x3000, 0x34, 0x34}, {0x3001, 0x12, 0x12}, {0x301A, 0xCD, 0xCD}, {0x3033, 0xFF, 0x00},
        {0x3034, 0xFF, 0x7F}, {0x3036, 0x55, 0x00}, {0x303B, 0x00, 0x04}, {0x303C, 0x01, 0x00},
        {0x3037, 0xFF, 0x00}, {0x3038, 0xFF, 0x00}, {0x3039, 0xFF, 0x00}, {0x303A, 0xFF, 0x00},
        {0x3032, 0x77, 0x00}, {0x3035, 0x77, 0x00}, {0x303D, 0x77, 0x00},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.address);
        superfx_cpu_write_io(gsu.g, c.address, c.written);
        EXPECT_EQ(superfx_cpu_read_io(gsu.g, c.address), c.read);
    }
    // The write-only registers keep their masked values.
    EXPECT_EQ(gsu.g->bramr, 1);
    EXPECT_EQ(gsu.g->cfgr, 0xA0);
    EXPECT_EQ(gsu.g->scbr, 0xFF);
    EXPECT_EQ(gsu.g->clsr, 1);
    EXPECT_EQ(gsu.g->scmr, 0x3F);
    EXPECT_EQ(gsu.g->r[0], 0x1234);
    EXPECT_TRUE(gsu.g->written[0]);
    gsu.g->rombr = 0x45;
    gsu.g->rambr = 1;
    EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x3036), 0x45);
    EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x303C), 1);
}

// STOP raises SFR bit 15 and the IRQ line; reading $3031 returns the byte
// with bit 7 still set and clears both afterwards.
TEST(SuperFxWindow, ReadingSfrHighClearsTheIrqAfterReturningIt) {
    Gsu gsu("stop\nnop");
    gsu.start();
    gsu.run();
    ASSERT_EQ(gsu.g->irqPending, 1);
    EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x3031), 0x80);
    EXPECT_EQ(gsu.g->irqPending, 0);
    EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x3031), 0x00);
}

// The cache RAM seen through $3100-$32FF starts at CBR: after CACHE at
// $8010 (CBR $8010) the line at $8010 sits at cache[0], which the CPU reads
// at $3100 + $1F0; CBR low and high read back.
TEST(SuperFxWindow, CacheWindowIsRelativeToTheCacheBase) {
    Gsu gsu("iwt r15, #there\nnop\n.org $8010\nthere:\ncache\nstop\nnop");
    gsu.start();
    gsu.run();
    ASSERT_EQ(gsu.g->cbr, 0x8010);
    EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x303E), 0x10);
    EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x303F), 0x80);
    EXPECT_EQ(gsu.g->cache[0], 0x02) << "CACHE's own byte";
    EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x32F0), 0x02);
    superfx_cpu_write_io(gsu.g, 0x3101, 0x99);
    EXPECT_EQ(gsu.g->cache[0x11], 0x99);
    EXPECT_EQ(superfx_cpu_read_io(gsu.g, 0x3101), 0x99);
}

// A 32-byte program written through $3100-$311F (both lines valid once
// their last bytes are written) runs from the cache over a ROM of STOPs.
TEST(SuperFxWindow, ProgramWrittenThroughTheWindowRunsFromTheCache) {
    Gsu gsu(std::vector<uint8_t>(0x10000, 0x00));
    std::vector<uint8_t> program = gsu_assemble("iwt r1, #$1234\niwt r15, #$0012\nnop\n"
                                                ".org $12\ninc r1\nstop\nnop");
    program.resize(32, 0x01);
    for (size_t i = 0; i < program.size(); i++) {
        superfx_cpu_write_io(gsu.g, (uint16_t)(0x3100 + i), program[i]);
    }
    EXPECT_EQ(gsu.g->cacheValid[0], 1);
    EXPECT_EQ(gsu.g->cacheValid[1], 1);
    gsu.start(0x0000);
    gsu.run();
    EXPECT_EQ(gsu.g->r[1], 0x1235);
}

// While GO and RON are set the CPU reads the fixed vector table over the
// whole ROM; while GO and RAN are set RAM reads the open-bus value. Writes
// to RAM always land.
TEST(SuperFxWindow, BusOwnershipShowsTheVectorTableAndOpenBus) {
    Gsu gsu("body:\nbra body\nnop");
    gsu.chip.rom[0x1235] = 0xEE;
    gsu.chip.ram[0x20] = 0x5A;
    superfx_cpu_write_io(gsu.g, 0x303A, 0x18);
    gsu.start();
    const uint8_t kTable[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
    for (uint32_t offset : {0x0000u, 0x1230u, 0x7FF0u, 0xFFF0u}) {
        for (uint32_t i = 0; i < 16; i++) {
            EXPECT_EQ(superfx_cpu_read_rom(gsu.g, offset + i, 0), kTable[i]) << offset + i;
        }
    }
    EXPECT_EQ(superfx_cpu_read_ram(gsu.g, 0x20, 0xC3), 0xC3);
    superfx_cpu_write_ram(gsu.g, 0x21, 0x66);
    EXPECT_EQ(gsu.chip.ram[0x21], 0x66);
    superfx_cpu_write_io(gsu.g, 0x303A, 0x00);
    EXPECT_EQ(superfx_cpu_read_rom(gsu.g, 0x1235, 0), 0xEE);
    EXPECT_EQ(superfx_cpu_read_ram(gsu.g, 0x20, 0xC3), 0x5A);
    superfx_cpu_write_io(gsu.g, 0x303A, 0x18);
    superfx_cpu_write_io(gsu.g, 0x3030, 0x00); // the CPU stops the GSU
    EXPECT_EQ(superfx_cpu_read_rom(gsu.g, 0x1235, 0), 0xEE);
    EXPECT_EQ(superfx_cpu_read_ram(gsu.g, 0x20, 0xC3), 0x5A);
}

// ---------------------------------------------------------------- job log

// 5,000 jobs, each started at its own PC: the log keeps the last 4,096,
// oldest (job 905) first.
TEST(SuperFxJobLog, KeepsTheLast4096JobsOldestFirst) {
    Gsu gsu("stop\nnop");
    for (int job = 1; job <= 5000; job++) {
        gsu.start((uint16_t)job);
        superfx_cpu_write_io(gsu.g, 0x3030, 0x00);
    }
    std::vector<SuperFxJobRecord> records(5000);
    ASSERT_EQ(superfx_job_log(records.data(), 5000), 4096);
    EXPECT_EQ(records[0].startPc, 905u);
    EXPECT_EQ(records[4095].startPc, 5000u);
    SuperFxJobRecord last[3];
    ASSERT_EQ(superfx_job_log(last, 3), 3);
    EXPECT_EQ(last[0].startPc, 4998u);
    EXPECT_EQ(superfx_job_log(last, -1), 0);
}

// A job starts at the GSU's last sync and stops where STOP left its clock:
// the last sync less what it still owed. Synced to 1,100 with the job
// started at 1,000: the NOP in the pipeline and STOP (6 clocks each) leave
// 88 owed, so the job stopped at 1,012.
TEST(SuperFxJobLog, StopTimeIsTheSyncLessTheOwedClocks) {
    Gsu gsu("stop\nnop");
    gsu.chip.sync(1000);
    gsu.start();
    gsu.chip.sync(1100);
    SuperFxJobRecord record;
    ASSERT_EQ(superfx_job_log(&record, 1), 1);
    EXPECT_EQ(record.startMaster, 1000u);
    EXPECT_EQ(record.stopMaster, 1012u);
    EXPECT_EQ(record.startPc, 0x008000u);
}

// Only the GSU that opened the newest record closes it: a record left open
// by a destroyed GSU stays open through another GSU's STOP.
TEST(SuperFxJobLog, ADestroyedGsuLeavesItsRecordOpen) {
    {
        Gsu first("body:\nbra body\nnop");
        first.chip.sync(50);
        first.start(0x8000);
    }
    Gsu second("stop\nnop");
    second.chip.sync(70);
    second.g->sfr |= kSfrGo; // running without a job of its own
    second.run();
    SuperFxJobRecord record;
    ASSERT_EQ(superfx_job_log(&record, 1), 1);
    EXPECT_EQ(record.startMaster, 50u);
    EXPECT_EQ(record.stopMaster, 0u) << "still open";
}

// ---------------------------------------------------------------- widescreen

// A drawing job that reads its bounds from RAM: left at $0100, right at
// $0102, the line from $0010; it plots colour 7 from left to right and
// writes its pixel caches back.
const char *const kBoundedRow = "lm r1, ($0100)\nlm r12, ($0102)\nwith r12\nsub r1\ninc r12\n"
                                "lm r2, ($0010)\nibt r0, #7\ncolor\niwt r13, #body\n"
                                "body:\nloop\nplot\nrpix\nstop\nnop";

// Widescreen test GSU: a 4 bpp screen of 192 lines at RAM $2000 (SCBR 8),
// bounds `left` and `right`, line word `line`.
struct WideGsu : Gsu {
    WideGsu(const char *source, uint16_t left, uint16_t right, uint16_t line = 1)
        : WideGsu(gsu_assemble(at_8000(source)), left, right, line) {}
    WideGsu(const std::vector<uint8_t> &image, uint16_t left, uint16_t right, uint16_t line = 1)
        : Gsu(image) {
        superfx_cpu_write_io(g, 0x303A, 0x21);
        superfx_cpu_write_io(g, 0x3038, 8);
        superfx_cpu_write_io(g, 0x3037, 0x80);
        set_word(0x0100, left);
        set_word(0x0102, right);
        set_word(0x0010, line);
        superfx_set_enhancement_mode(g, kSuperFxEnhanceWidescreen);
        chip.sync(0);
    }
    void set_word(uint16_t address, uint16_t value) {
        chip.ram[address] = (uint8_t)value;
        chip.ram[address + 1] = (uint8_t)(value >> 8);
    }
    // Starts the job at $8000 and syncs until it (and its render) is done.
    void run_job() {
        start();
        chip.sync(4000000);
    }
};

// Right bound 255 with 32 extra columns gives planes 320 wide. The live job
// draws line 1 (x 0-255) in RAM; the copy runs with its line word zeroed
// and its bounds pushed out (32 and 319), so it draws line 0 from x 32 to
// 319 into the planes. The back planes start with the job's picture before
// it ran (one pixel of colour 3 at (5, 1)), moved right by 32.
TEST(SuperFxWidescreen, RenderDrawsTheWideCopyIntoTheFrontPlanesAfterALatch) {
    WideGsu gsu(kBoundedRow, 0, 255);
    gsu.chip.ram[0x2002] = 0x04; // pixel (5, 1), planes 0 and 1: colour 3
    gsu.chip.ram[0x2003] = 0x04;
    superfx_set_widescreen(gsu.g, 32, 0x00, 0x8000, 0x0100, 0x0102, 2);
    const uint16_t zero[] = {0x0010};
    superfx_set_widescreen_replay_zero_words(gsu.g, zero, 1);
    gsu.run_job();
    EXPECT_EQ(gsu.g->ws.width, 320);
    EXPECT_EQ(gsu.g->ws.frameReady, 1);
    const uint8_t *colour = nullptr, *coverage = nullptr;
    int width = 0, height = 0;
    EXPECT_EQ(superfx_get_widescreen_frame(gsu.g, &colour, &coverage, &width, &height), 0)
        << "nothing before the latch";
    superfx_latch_widescreen_frame(gsu.g);
    ASSERT_EQ(superfx_get_widescreen_frame(gsu.g, &colour, &coverage, &width, &height), 1);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 2);
    for (int x = 0; x < 320; x++) {
        SCOPED_TRACE(x);
        bool drawn = x >= 32;
        EXPECT_EQ(colour[x], drawn ? 7 : 0);
        EXPECT_EQ(coverage[x], drawn ? 1 : 0);
        EXPECT_EQ(colour[320 + x], x == 37 ? 3 : 0);
        EXPECT_EQ(coverage[320 + x], 0);
    }
    // The live job drew line 1 in RAM; its bound words are untouched.
    EXPECT_EQ(superfx_peek_pixel(gsu.g, 5, 1), 7);
    EXPECT_EQ(superfx_peek_pixel(gsu.g, 255, 1), 7);
    EXPECT_EQ(superfx_peek_pixel(gsu.g, 5, 0), 0);
    EXPECT_EQ(superfx_ram_peek(gsu.g, 0x0102), 255);
}

// The capture needs the trigger, bound words inside the RAM (both bytes),
// right >= left and a width of at most 800. A bound word at $FFFF of a
// 64 KiB RAM would be read past its end: the capture stays unarmed.
TEST(SuperFxWidescreen, CaptureArmsOnlyForBoundsItCanUse) {
    struct Case {
        const char *what;
        uint16_t pc, leftAddress, rightAddress, left, right, extra;
        bool armed;
    };
    const Case kCases[] = {
        {"at the trigger", 0x8000, 0x0100, 0x0102, 0, 255, 32, true},
        {"another PC", 0x8001, 0x0100, 0x0102, 0, 255, 32, false},
        {"right below left", 0x8000, 0x0100, 0x0102, 10, 9, 32, false},
        {"exactly 800 wide", 0x8000, 0x0100, 0x0102, 0, 223, 288, true},
        {"801 wide", 0x8000, 0x0100, 0x0102, 0, 224, 288, false},
        {"last word inside the RAM", 0x8000, 0xFFFE, 0x0102, 0, 255, 32, true},
        {"left word past the RAM", 0x8000, 0xFFFF, 0x0102, 0, 255, 32, false},
        {"right word past the RAM", 0x8000, 0x0100, 0xFFFF, 0, 255, 32, false},
    };
    std::vector<uint8_t> image = gsu_assemble(at_8000("body:\nbra body\nnop"));
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        WideGsu gsu(image, 0, 0);
        if (c.leftAddress < 0xFFFF) gsu.set_word(c.leftAddress, c.left);
        if (c.rightAddress < 0xFFFF) gsu.set_word(c.rightAddress, c.right);
        superfx_set_widescreen(gsu.g, c.extra, 0x00, c.pc, c.leftAddress, c.rightAddress, 192);
        gsu.start(0x8000);
        EXPECT_EQ(gsu.g->ws.captureArmed, c.armed ? 1 : 0);
        superfx_cpu_write_io(gsu.g, 0x3030, 0x00);
    }
}

// Widescreen set-up: only in mode 1, height capped at 192 and extra columns
// at 288; extra 0 switches it off; a mode of 3 or more counts as 0.
TEST(SuperFxWidescreen, SetUpCapsAndModes) {
    WideGsu gsu("stop\nnop", 0, 255);
    superfx_set_widescreen(gsu.g, 999, 0x01, 0x8123, 0x0100, 0x0102, 250);
    EXPECT_EQ(gsu.g->ws.extra, 288);
    EXPECT_EQ(gsu.g->ws.height, 192);
    EXPECT_NE(gsu.g->ws.planes[kSuperFxFrontColour], nullptr);
    const uint16_t words[10] = {};
    superfx_set_widescreen_replay_zero_words(gsu.g, words, 10);
    EXPECT_EQ(gsu.g->ws.zeroWordCount, 8);
    superfx_set_widescreen(gsu.g, 0, 0x01, 0x8123, 0x0100, 0x0102, 100);
    EXPECT_EQ(gsu.g->ws.extra, 0);
    EXPECT_EQ(gsu.g->ws.height, 100);
    superfx_set_enhancement_mode(gsu.g, 7);
    EXPECT_EQ(superfx_get_enhancement_mode(gsu.g), kSuperFxEnhanceOff);
    EXPECT_EQ(gsu.g->ws.zeroWordCount, 0);
    superfx_set_widescreen(gsu.g, 32, 0x01, 0x8123, 0x0100, 0x0102, 100);
    EXPECT_EQ(gsu.g->ws.extra, 0) << "not in mode 0";
    superfx_set_widescreen_replay_zero_words(gsu.g, words, 3);
    EXPECT_EQ(gsu.g->ws.zeroWordCount, 0);
}

// More extra columns set between the capture and the render than the
// captured width allows for: the back-plane indices k + j x width + extra
// run past the 800 x 192 planes on the last lines, and are dropped there.
TEST(SuperFxWidescreen, ExtraColumnsChangedBeforeTheRenderStayInsideThePlanes) {
    WideGsu gsu("iwt r1, #0\nstop\nnop", 0, 797);
    gsu.chip.ram[0x2000] = 0x04; // pixel (5, 0): colour 3
    gsu.chip.ram[0x2001] = 0x04;
    superfx_set_widescreen(gsu.g, 1, 0x00, 0x8000, 0x0100, 0x0102, 192);
    gsu.start();
    ASSERT_EQ(gsu.g->ws.captureArmed, 1);
    ASSERT_EQ(gsu.g->ws.width, 800);
    superfx_set_widescreen(gsu.g, 288, 0x00, 0x8000, 0x0100, 0x0102, 192);
    gsu.chip.sync(100000);
    superfx_latch_widescreen_frame(gsu.g);
    const uint8_t *colour = nullptr, *coverage = nullptr;
    int width = 0, height = 0;
    ASSERT_EQ(superfx_get_widescreen_frame(gsu.g, &colour, &coverage, &width, &height), 1);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(colour[5 + 288], 3);
}

// A job whose copy never stops (its line word zeroed sends it into a loop)
// is cut off after 20,000,000 steps with a message, and no frame is ready.
TEST(SuperFxWidescreen, RenderThatNeverStopsHitsTheGuard) {
    WideGsu gsu("lm r1, ($0010)\ninc r1\ndec r1\nbeq spin\nnop\nstop\nnop\nspin:\nbra spin\nnop", 0,
                255);
    superfx_set_widescreen(gsu.g, 32, 0x00, 0x8000, 0x0100, 0x0102, 8);
    const uint16_t zero[] = {0x0010};
    superfx_set_widescreen_replay_zero_words(gsu.g, zero, 1);
    testing::internal::CaptureStderr();
    gsu.run_job();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[superfx] widescreen replay exceeded guard\n"), std::string::npos);
    EXPECT_FALSE(gsu.g->sfr & kSfrGo) << "the live job stopped";
    EXPECT_EQ(gsu.g->ws.frameReady, 0);
}

// ---------------------------------------------------------------- replay

// What the replay callbacks saw.
struct ReplayWatch {
    SuperFx *live = nullptr;
    int starts = 0, finishes = 0;
    bool arm = true;
    bool spin = false;            // the start callback sends the copy into a loop
    uint8_t counterAtStart = 0;   // the buffer's counter the start callback saw
    bool copyReady = false;       // the replay record was the job's start
    SuperFx *finished = nullptr;  // the record the finish callback got
    uint16_t finishedCounter = 0; // its RAM's counter
};

int watch_start(void *user, SuperFx *gsu, uint8_t *ram) {
    ReplayWatch *w = (ReplayWatch *)user;
    w->starts++;
    w->counterAtStart = ram[0x20];
    SuperFx *copy = &gsu->replay->gsu;
    w->copyReady = gsu == w->live && copy->ram == ram && copy->r[15] == 0x8000 &&
                   (copy->sfr & kSfrGo) && copy->replay == nullptr && copy->enhancementMode == 0;
    if (w->spin) ram[0x10] = 0;
    return w->arm ? 1 : 0;
}

void watch_finish(void *user, SuperFx *replay) {
    ReplayWatch *w = (ReplayWatch *)user;
    w->finishes++;
    w->finished = replay;
    if (replay) w->finishedCounter = replay->ram[0x20];
}

// Counts RAM $0020 up by one; with word $0010 zero it loops for ever.
const char *const kCountJob = "lm r1, ($0010)\ninc r1\ndec r1\nbeq spin\nnop\n"
                              "lm r0, ($0020)\ninc r0\nsm ($0020), r0\nstop\nnop\n"
                              "spin:\nbra spin\nnop";

struct ReplayGsu : Gsu {
    ReplayGsu() : Gsu(kCountJob) {
        chip.ram[0x10] = 1;
        chip.ram[0x20] = 5;
        superfx_set_enhancement_mode(g, kSuperFxEnhanceReplay);
        watch.live = g;
        chip.sync(0);
    }
    ReplayWatch watch;
};

// The start callback sees the live GSU and the copy of its RAM taken when
// the job started; after the live job's STOP the copy runs the job again
// on that buffer and the finish callback gets it.
TEST(SuperFxReplay, RunsTheJobAgainOnTheCopyAfterTheLiveStop) {
    ReplayGsu gsu;
    ASSERT_EQ(
        superfx_set_presentation_replay(gsu.g, 0x00, 0x8000, watch_start, watch_finish, &gsu.watch),
        1);
    gsu.start();
    EXPECT_EQ(gsu.watch.starts, 1);
    EXPECT_TRUE(gsu.watch.copyReady);
    EXPECT_EQ(gsu.watch.counterAtStart, 5);
    gsu.chip.sync(100000);
    EXPECT_EQ(gsu.chip.ram[0x20], 6);
    ASSERT_EQ(gsu.watch.finishes, 1);
    ASSERT_EQ(gsu.watch.finished, &gsu.g->replay->gsu);
    EXPECT_EQ(gsu.watch.finishedCounter, 6) << "the copy counted from 5 on its own RAM";
    EXPECT_EQ(gsu.chip.ram[0x20], 6) << "the live RAM counted once";
    EXPECT_EQ(gsu.g->replay->runRequested, 0);

    gsu.start(0x8001);
    gsu.chip.sync(200000);
    EXPECT_EQ(gsu.watch.starts, 1) << "another PC: no replay";
}

// A copy that never stops: the finish callback gets null after 20,000,000
// steps. A start callback that declines leaves the replay unarmed.
TEST(SuperFxReplay, FinishGetsNullAtTheLimitAndADeclinedStartRunsNothing) {
    ReplayGsu spinning;
    spinning.watch.spin = true;
    superfx_set_presentation_replay(spinning.g, 0x00, 0x8000, watch_start, watch_finish,
                                    &spinning.watch);
    spinning.start();
    spinning.chip.sync(100000);
    ASSERT_EQ(spinning.watch.finishes, 1);
    EXPECT_EQ(spinning.watch.finished, nullptr);

    ReplayGsu declined;
    declined.watch.arm = false;
    superfx_set_presentation_replay(declined.g, 0x00, 0x8000, watch_start, watch_finish,
                                    &declined.watch);
    declined.start();
    declined.chip.sync(100000);
    EXPECT_EQ(declined.watch.starts, 1);
    EXPECT_EQ(declined.watch.finishes, 0);
}

// Replay set-up only in mode 2; a mode change disarms it, and so does reset,
// which keeps the replay record itself.
TEST(SuperFxReplay, SetUpNeedsModeTwoAndResetDisarms) {
    ReplayGsu gsu;
    superfx_set_enhancement_mode(gsu.g, kSuperFxEnhanceWidescreen);
    EXPECT_EQ(superfx_set_presentation_replay(gsu.g, 0, 0x8000, watch_start, nullptr, nullptr), 0);
    superfx_set_enhancement_mode(gsu.g, kSuperFxEnhanceReplay);
    ASSERT_EQ(
        superfx_set_presentation_replay(gsu.g, 0, 0x8000, watch_start, watch_finish, &gsu.watch),
        1);
    gsu.start();
    ASSERT_EQ(gsu.g->replay->armed, 1);
    SuperFxReplay *replay = gsu.g->replay;
    gsu.chip.reset();
    EXPECT_EQ(gsu.g->replay, replay);
    EXPECT_EQ(replay->armed, 0);
    EXPECT_EQ(superfx_get_enhancement_mode(gsu.g), kSuperFxEnhanceReplay);
}

// A snapshot runs a copy of the GSU as it stands on the caller's buffer; it
// is refused on the live RAM, into the live record or outside mode 2.
TEST(SuperFxReplay, SnapshotRunsFromWhereTheGsuStands) {
    ReplayGsu gsu;
    gsu.start();
    gsu.chip.sync(30); // a few steps into the job
    ASSERT_TRUE(gsu.g->sfr & kSfrGo);
    std::vector<uint8_t> buffer = gsu.chip.ram;
    buffer[0x20] = 40;
    SuperFx out;
    EXPECT_EQ(superfx_replay_snapshot(gsu.g, gsu.chip.ram.data(), &out), 0);
    EXPECT_EQ(superfx_replay_snapshot(gsu.g, buffer.data(), gsu.g), 0);
    ASSERT_EQ(superfx_replay_snapshot(gsu.g, buffer.data(), &out), 1);
    EXPECT_EQ(buffer[0x20], 41);
    EXPECT_FALSE(out.sfr & kSfrGo);
    EXPECT_EQ(out.hooks, nullptr);
    EXPECT_TRUE(gsu.g->sfr & kSfrGo) << "the live GSU did not move";
    EXPECT_EQ(gsu.chip.ram[0x20], 5);
    superfx_set_enhancement_mode(gsu.g, kSuperFxEnhanceOff);
    EXPECT_EQ(superfx_replay_snapshot(gsu.g, buffer.data(), &out), 0);
}

// ---------------------------------------------------------------- PC hooks

struct HookWatch {
    int calls = 0;
    uint32_t address = 0;
    uint16_t redirectTo = 0; // 0: no redirect
    bool grow = false;       // adds many hooks from inside the callback
    void *userSeen = nullptr;
};

void watch_hook(SuperFx *gsu, uint32_t address, void *user, const SuperFxPcHook *hook) {
    HookWatch *w = (HookWatch *)user;
    w->calls++;
    w->address = address;
    if (w->grow) {
        for (uint32_t a = 0; a < 100; a++) superfx_set_pc_hook(gsu, 0x400000 + a, watch_hook, w);
    }
    w->userSeen = hook->user; // read after the table may have moved
    if (w->redirectTo) superfx_hook_redirect(gsu, w->redirectTo);
}

// Hook at INC R1 ($8003): called with its address before it runs; a
// redirect to `skip` turns the step into a jump, so INC R1 never runs. The
// callback may grow the table it was called from.
const char *const kHookJob = "ibt r2, #0\nnop\ninc r1\ninc r3\nskip:\ninc r2\nstop\nnop";

TEST(SuperFxHooks, HookRedirectsTheStep) {
    for (bool redirect : {false, true}) {
        SCOPED_TRACE(redirect);
        Gsu gsu(kHookJob);
        HookWatch watch;
        watch.grow = true;
        watch.redirectTo = redirect ? 0x8005 : 0;
        ASSERT_EQ(superfx_set_pc_hook(gsu.g, 0x008003, watch_hook, &watch), 1);
        gsu.start();
        gsu.run();
        EXPECT_EQ(watch.calls, 1);
        EXPECT_EQ(watch.address, 0x008003u);
        EXPECT_EQ(watch.userSeen, &watch);
        EXPECT_EQ(gsu.g->r[1], redirect ? 0 : 1);
        EXPECT_EQ(gsu.g->r[3], redirect ? 0 : 1);
        EXPECT_EQ(gsu.g->r[2], 1);
        EXPECT_EQ(gsu.g->hookCount, 101);
    }
}

// The table: replacing an address keeps one entry, a null callback removes
// it (the last entry takes its place), and a new entry is refused at 65,535.
TEST(SuperFxHooks, TableReplacesRemovesAndStopsAt65535) {
    Gsu gsu("stop\nnop");
    HookWatch a, b;
    superfx_set_pc_hook(gsu.g, 0x1000, watch_hook, &a);
    superfx_set_pc_hook(gsu.g, 0x2000, watch_hook, &a);
    superfx_set_pc_hook(gsu.g, 0x1000, watch_hook, &b);
    ASSERT_EQ(gsu.g->hookCount, 2);
    EXPECT_EQ(gsu.g->hooks[0].user, &b);
    superfx_set_pc_hook(gsu.g, 0x1000, nullptr, nullptr);
    ASSERT_EQ(gsu.g->hookCount, 1);
    EXPECT_EQ(gsu.g->hooks[0].address, 0x2000u);
    superfx_set_pc_hook(gsu.g, 0x3000, nullptr, nullptr);
    EXPECT_EQ(gsu.g->hookCount, 1) << "a null callback adds nothing";
    // Filled to 65,534 entries directly (adding them one by one searches the
    // table each time), then the last one added through the call.
    SuperFxPcHook *table = (SuperFxPcHook *)malloc(65536 * sizeof(SuperFxPcHook));
    ASSERT_NE(table, nullptr);
    for (uint32_t i = 0; i < 65534; i++) table[i] = SuperFxPcHook{0x100000 + i, watch_hook, &a};
    free(gsu.g->hooks);
    gsu.g->hooks = table;
    gsu.g->hookCount = 65534;
    gsu.g->hookCapacity = 65536;
    EXPECT_EQ(superfx_set_pc_hook(gsu.g, 0x2FFFFF, watch_hook, &a), 1);
    EXPECT_EQ(gsu.g->hookCount, 65535);
    EXPECT_EQ(superfx_set_pc_hook(gsu.g, 0x300000, watch_hook, &a), 0);
    EXPECT_EQ(gsu.g->hookCount, 65535);
    superfx_clear_pc_hooks(gsu.g);
    EXPECT_EQ(gsu.g->hookCount, 0);
}

// A snapshot with its own hooks runs them on the copy; a list with an entry
// without callback, or a null list with a count, is refused.
TEST(SuperFxHooks, SnapshotRunsItsOwnHooks) {
    Gsu gsu(kHookJob);
    superfx_set_enhancement_mode(gsu.g, kSuperFxEnhanceReplay);
    gsu.start();
    std::vector<uint8_t> buffer = gsu.chip.ram;
    HookWatch watch;
    watch.redirectTo = 0x8005;
    SuperFxPcHook hooks[2] = {{0x008003, watch_hook, &watch}, {0x008004, nullptr, nullptr}};
    SuperFx out;
    EXPECT_EQ(superfx_replay_snapshot_with_hooks(gsu.g, buffer.data(), &out, hooks, 2), 0);
    EXPECT_EQ(superfx_replay_snapshot_with_hooks(gsu.g, buffer.data(), &out, nullptr, 1), 0);
    EXPECT_EQ(watch.calls, 0);
    ASSERT_EQ(superfx_replay_snapshot_with_hooks(gsu.g, buffer.data(), &out, hooks, 1), 1);
    EXPECT_EQ(watch.calls, 1);
    EXPECT_EQ(out.r[1], 0) << "redirected past INC R1";
    EXPECT_EQ(out.r[2], 1);
    EXPECT_EQ(gsu.g->hookCount, 0) << "the live GSU has no hooks";
}

// ---------------------------------------------------------------- accessors

// superfx_set_reg leaves the written flag alone and starts the ROM buffer
// for R14; superfx_ram_peek sees a pending RAM buffer write; reset keeps
// the host's set-up (mode, extra columns, planes, hooks) and clears the
// widescreen trigger and sizes.
TEST(SuperFxAccessors, RegistersRamPeekAndWhatResetKeeps) {
    WideGsu gsu("body:\nbra body\nnop", 0, 255);
    superfx_set_reg(gsu.g, 16 + 3, 0xBEEF);
    EXPECT_EQ(superfx_reg(gsu.g, 3), 0xBEEF);
    EXPECT_FALSE(gsu.g->written[3]);
    superfx_set_reg(gsu.g, 14, 0x8001);
    EXPECT_TRUE(gsu.g->sfr & kSfrR);
    gsu.chip.ram[0x44] = 0x11;
    EXPECT_EQ(superfx_ram_peek(gsu.g, 0x44), 0x11);
    gsu.g->ramBufferClocks = 3;
    gsu.g->ramBufferAddress = 0x44;
    gsu.g->ramBufferByte = 0x22;
    EXPECT_EQ(superfx_ram_peek(gsu.g, 0x44), 0x22);
    EXPECT_EQ(superfx_ram_peek(gsu.g, 0x45), 0);
    EXPECT_EQ(superfx_is_running(gsu.g), 0);
    gsu.start();
    EXPECT_EQ(superfx_is_running(gsu.g), 1);

    superfx_set_widescreen(gsu.g, 32, 0x00, 0x8000, 0x0100, 0x0102, 100);
    HookWatch watch;
    superfx_set_pc_hook(gsu.g, 0x123456, watch_hook, &watch);
    uint8_t *plane = gsu.g->ws.planes[kSuperFxBackColour];
    gsu.chip.reset();
    EXPECT_EQ(superfx_get_enhancement_mode(gsu.g), kSuperFxEnhanceWidescreen);
    EXPECT_EQ(gsu.g->ws.extra, 32);
    EXPECT_EQ(gsu.g->ws.planes[kSuperFxBackColour], plane);
    EXPECT_EQ(gsu.g->hookCount, 1);
    EXPECT_EQ(gsu.g->ws.height, 0);
    EXPECT_EQ(gsu.g->ws.triggerPc, 0);
    EXPECT_EQ(gsu.g->ws.width, 0);
    EXPECT_EQ(gsu.g->vcr, 4);
}

} // namespace
