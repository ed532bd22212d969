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

} // namespace
