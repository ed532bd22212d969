// The SPC700 beyond the public vectors: the opcodes the sample lacks, in
// tables grouped by addressing mode, with their cycle counts; taken and
// untaken branches; the settled points (DIV, ADDW/SUBW half-carry, CLRV,
// direct-page word wrap, 16-bit address wrap, SLEEP/STOP); and, on the APU's
// bus, the read before a register store and the MOVW write order.
#include "console/apu.h"
#include "console/dsp.h"
#include "console/spc.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

const uint16_t kCode = 0x0200;

// PSW bits.
const uint8_t kN = 0x80, kV = 0x40, kP = 0x20, kH = 0x08, kI = 0x04, kZ = 0x02, kC = 0x01;

// The processor on 64 KiB of plain RAM, code at $0200.
struct BareSpc {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    Spc spc{};

    explicit BareSpc(std::initializer_list<uint8_t> code) {
        uint16_t at = kCode;
        for (uint8_t byte : code) ram[at++] = byte;
        spc.pc = kCode;
        spc.sp = 0xEF;
    }
    int step() { return spc_runOpcodeOnRam(&spc, ram.data()); }
    void poke16(uint16_t address, uint16_t value) {
        ram[address] = (uint8_t)value;
        ram[(uint16_t)(address + 1)] = (uint8_t)(value >> 8);
    }
};

// ---------------------------------------------------------------------------
// The arithmetic block: every form of AND, EOR, CMP, ADC and SBC (the sample
// holds OR's forms and only a few of theirs), with A (or the
// destination byte) = $5A and the operand $3C placed only where the form
// must find it. X = $10, Y = $04.

struct AluKindResult {
    uint8_t carry_in;
    uint8_t result; // of $5A op $3C; CMP leaves $5A
    uint8_t psw;    // N V H Z C after
};

// AND, EOR, CMP, ADC, SBC.
const AluKindResult kAnd = {0, 0x18, 0};
const AluKindResult kEor = {0, 0x66, 0};
const AluKindResult kCmp = {0, 0x5A, kC};
const AluKindResult kAdc = {0, 0x96, kN | kV | kH};
const AluKindResult kSbc = {1, 0x1E, kC};

enum class Form { kToA, kToMemory };

struct AluCase {
    uint8_t opcode;
    const AluKindResult *kind;
    std::vector<uint8_t> operands;
    uint16_t operand_at; // where $3C is placed
    int cycles;
    Form form = Form::kToA;
    uint16_t destination = 0; // memory forms: holds $5A, receives the result
};

// Operand places for the fixture: dp $20, dp+X $30, !$1234, !$1234+X $1244,
// !$1234+Y $1238, (X) $10, [$40+X] -> $1300, [$60]+Y -> $1404.
std::vector<AluCase> alu_cases() {
    std::vector<AluCase> cases;
    struct Kind {
        const AluKindResult *result;
        uint8_t row; // opcode of the dp form
    };
    // Forms with A as destination: (low 5 bits of the opcode, operands,
    // operand place, cycles).
    struct ToA {
        uint8_t low;
        std::vector<uint8_t> operands;
        uint16_t at;
        int cycles;
    };
    const std::vector<ToA> to_a = {
        {0x04, {0x20}, 0x0020, 3},
        {0x14, {0x20}, 0x0030, 4},
        {0x05, {0x34, 0x12}, 0x1234, 4},
        {0x15, {0x34, 0x12}, 0x1244, 5},
        {0x16, {0x34, 0x12}, 0x1238, 5},
        {0x06, {}, 0x0010, 3},
        {0x07, {0x40}, 0x1300, 6},
        {0x17, {0x60}, 0x1404, 6},
        {0x08, {0x3C}, 0, 2}, // #imm
    };
    for (Kind kind : {Kind{&kAnd, 0x24}, Kind{&kEor, 0x44}, Kind{&kCmp, 0x64}, Kind{&kAdc, 0x84},
                      Kind{&kSbc, 0xA4}}) {
        uint8_t base = kind.row & 0xE0;
        for (const ToA &f : to_a)
            cases.push_back({(uint8_t)(base | f.low), kind.result, f.operands, f.at, f.cycles});
        // dp, #imm; dp, dp (source $21); (X), (Y) ((Y) = $04).
        cases.push_back(
            {(uint8_t)(base | 0x18), kind.result, {0x3C, 0x20}, 0, 5, Form::kToMemory, 0x0020});
        cases.push_back({(uint8_t)(base | 0x09),
                         kind.result,
                         {0x21, 0x20},
                         0x0021,
                         6,
                         Form::kToMemory,
                         0x0020});
        cases.push_back(
            {(uint8_t)(base | 0x19), kind.result, {}, 0x0004, 5, Form::kToMemory, 0x0010});
    }
    return cases;
}

TEST(SpcAluBlock, EveryFormFindsItsOperandAndSetsTheKindsFlags) {
    for (const AluCase &c : alu_cases()) {
        std::vector<uint8_t> code = {c.opcode};
        code.insert(code.end(), c.operands.begin(), c.operands.end());
        BareSpc m({});
        for (size_t k = 0; k < code.size(); k++) m.ram[kCode + k] = code[k];
        m.spc.x = 0x10;
        m.spc.y = 0x04;
        m.spc.c = c.kind->carry_in;
        m.poke16(0x0050, 0x1300);
        m.poke16(0x0060, 0x1400);
        if (c.operand_at) m.ram[c.operand_at] = 0x3C;
        if (c.form == Form::kToA) {
            m.spc.a = 0x5A;
        } else {
            m.spc.a = 0x77;
            m.ram[c.destination] = 0x5A;
        }
        int cycles = m.step();
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << +c.opcode);
        EXPECT_EQ(cycles, c.cycles);
        EXPECT_EQ(m.spc.pc, kCode + code.size());
        EXPECT_EQ(spc_getPsw(&m.spc) & (kN | kV | kH | kZ | kC), c.kind->psw);
        if (c.form == Form::kToA) {
            EXPECT_EQ(m.spc.a, c.kind->result);
        } else {
            EXPECT_EQ(m.spc.a, 0x77);
            EXPECT_EQ(m.ram[c.destination], c.kind->result);
        }
    }
}

// The immediate operand of dp, #imm comes first; a memory form of CMP
// writes nothing.
TEST(SpcAluBlock, ImmediateToDirectPageTakesTheImmediateFirst) {
    BareSpc m({0x98, 0x01, 0x20, 0x78, 0x5A, 0x21}); // ADC $20, #$01; CMP $21, #$5A
    m.ram[0x20] = 0x10;
    m.ram[0x21] = 0x5A;
    m.step();
    EXPECT_EQ(m.ram[0x20], 0x11);
    EXPECT_EQ(m.ram[0x01], 0x00);
    m.step();
    EXPECT_EQ(m.ram[0x21], 0x5A);
    EXPECT_EQ(m.spc.z, 1);
}

// ---------------------------------------------------------------------------
// The shift block: ASL, ROL, LSR, ROR, DEC, INC on !abs and dp+X, operand
// $81 with C = 1 (X = $10, dp+X = $30).

TEST(SpcShiftBlock, AbsoluteAndIndexedFormsShiftInPlace) {
    struct Case {
        uint8_t opcode;
        bool absolute;
        uint8_t result;
        uint8_t psw; // N Z C after
        int cycles;
    };
    const Case cases[] = {
        {0x0C, true, 0x02, kC, 5},      {0x1B, false, 0x02, kC, 5},      // ASL
        {0x2C, true, 0x03, kC, 5},      {0x3B, false, 0x03, kC, 5},      // ROL
        {0x4C, true, 0x40, kC, 5},      {0x5B, false, 0x40, kC, 5},      // LSR
        {0x6C, true, 0xC0, kN | kC, 5}, {0x7B, false, 0xC0, kN | kC, 5}, // ROR
        {0x8C, true, 0x80, kN | kC, 5}, {0x9B, false, 0x80, kN | kC, 5}, // DEC
        {0xAC, true, 0x82, kN | kC, 5}, {0xBB, false, 0x82, kN | kC, 5}, // INC
    };
    for (const Case &c : cases) {
        BareSpc m(c.absolute ? std::initializer_list<uint8_t>{c.opcode, 0x34, 0x12}
                             : std::initializer_list<uint8_t>{c.opcode, 0x20});
        uint16_t at = c.absolute ? 0x1234 : 0x0030;
        m.spc.x = 0x10;
        m.spc.c = 1;
        m.ram[at] = 0x81;
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << +c.opcode);
        EXPECT_EQ(m.step(), c.cycles);
        EXPECT_EQ(m.ram[at], c.result);
        EXPECT_EQ(spc_getPsw(&m.spc) & (kN | kZ | kC), c.psw);
    }
}

// ---------------------------------------------------------------------------
// Bit forms on the direct page: SET1/CLR1 and BBS/BBC for every bit.

TEST(SpcDirectPageBits, SetAndClearTouchOnlyTheirBit) {
    for (int bit = 0; bit < 8; bit++) {
        uint8_t set1 = (uint8_t)(0x02 | bit << 5), clr1 = (uint8_t)(0x12 | bit << 5);
        BareSpc m({set1, 0x20, clr1, 0x21});
        m.ram[0x21] = 0xFF;
        EXPECT_EQ(m.step(), 4);
        EXPECT_EQ(m.step(), 4);
        EXPECT_EQ(m.ram[0x20], 1 << bit) << bit;
        EXPECT_EQ(m.ram[0x21], (uint8_t) ~(1 << bit)) << bit;
    }
}

TEST(SpcDirectPageBits, BranchOnBitCostsTwoMoreWhenTaken) {
    for (int bit = 0; bit < 8; bit++) {
        uint8_t bbs = (uint8_t)(0x03 | bit << 5), bbc = (uint8_t)(0x13 | bit << 5);
        for (uint8_t value : {(uint8_t)(1 << bit), (uint8_t) ~(1 << bit)}) {
            bool set = value & (1 << bit);
            BareSpc s({bbs, 0x20, 0x10});
            BareSpc c({bbc, 0x20, 0x10});
            s.ram[0x20] = c.ram[0x20] = value;
            EXPECT_EQ(s.step(), set ? 7 : 5) << bit;
            EXPECT_EQ(s.spc.pc, kCode + 3 + (set ? 0x10 : 0)) << bit;
            EXPECT_EQ(c.step(), set ? 5 : 7) << bit;
            EXPECT_EQ(c.spc.pc, kCode + 3 + (set ? 0 : 0x10)) << bit;
        }
    }
}

// ---------------------------------------------------------------------------
// TCALL n: vector at $FFDE - 2n, return address pushed high byte first.

TEST(SpcCalls, TcallTakesItsVectorAndPushesTheReturnAddress) {
    for (int n = 0; n < 16; n++) {
        BareSpc m({(uint8_t)(0x01 | n << 4)});
        uint16_t vector = (uint16_t)(0xFFDE - 2 * n);
        m.poke16(vector, (uint16_t)(0x3000 + n));
        EXPECT_EQ(m.step(), 8) << n;
        EXPECT_EQ(m.spc.pc, 0x3000 + n) << n;
        EXPECT_EQ(m.spc.sp, 0xED) << n;
        EXPECT_EQ(m.ram[0x01EF], 0x02) << n; // return address $0201
        EXPECT_EQ(m.ram[0x01EE], 0x01) << n;
    }
}

TEST(SpcCalls, PcallBrkAndRetiRoundTrip) {
    // PCALL $80 at $0200; BRK at $FF80; RETI at the BRK vector $4000.
    BareSpc m({0x4F, 0x80});
    m.ram[0xFF80] = 0x0F;
    m.poke16(0xFFDE, 0x4000);
    m.ram[0x4000] = 0x7F;
    m.spc.i = 1;
    m.spc.c = 1;
    EXPECT_EQ(m.step(), 6);
    EXPECT_EQ(m.spc.pc, 0xFF80);
    EXPECT_EQ(m.step(), 8);
    EXPECT_EQ(m.spc.pc, 0x4000);
    EXPECT_EQ(m.spc.b, 1);
    EXPECT_EQ(m.spc.i, 0);
    EXPECT_EQ(m.ram[0x01EB], kI | kC) << "PSW pushed before B was set";
    EXPECT_EQ(m.step(), 6);
    EXPECT_EQ(m.spc.pc, 0xFF81);
    EXPECT_EQ(m.spc.i, 1);
    EXPECT_EQ(m.spc.b, 0);
    EXPECT_EQ(m.spc.sp, 0xED);
}

// ---------------------------------------------------------------------------
// Moves and stack forms the sample lacks (X = $10, Y = $04).

TEST(SpcMoves, IndexedAndAbsoluteRegisterMoves) {
    struct Case {
        std::vector<uint8_t> code;
        uint16_t at; // memory byte involved
        bool store;  // register to memory
        uint8_t Spc::*reg;
        int cycles;
    };
    const Case cases[] = {
        {{0xC9, 0x34, 0x12}, 0x1234, true, &Spc::x, 5},  // MOV !abs, X
        {{0xCC, 0x34, 0x12}, 0x1234, true, &Spc::y, 5},  // MOV !abs, Y
        {{0xD9, 0x20}, 0x0024, true, &Spc::x, 5},        // MOV dp+Y, X
        {{0xDB, 0x20}, 0x0030, true, &Spc::y, 5},        // MOV dp+X, Y
        {{0xE9, 0x34, 0x12}, 0x1234, false, &Spc::x, 4}, // MOV X, !abs
        {{0xEC, 0x34, 0x12}, 0x1234, false, &Spc::y, 4}, // MOV Y, !abs
        {{0xF9, 0x20}, 0x0024, false, &Spc::x, 4},       // MOV X, dp+Y
        {{0xFB, 0x20}, 0x0030, false, &Spc::y, 4},       // MOV Y, dp+X
    };
    for (const Case &c : cases) {
        BareSpc m({});
        for (size_t k = 0; k < c.code.size(); k++) m.ram[kCode + k] = c.code[k];
        m.spc.x = 0x10;
        m.spc.y = 0x04;
        if (c.store)
            m.spc.*c.reg = 0xC3;
        else
            m.ram[c.at] = 0x80;
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << +c.code[0]);
        EXPECT_EQ(m.step(), c.cycles);
        if (c.store) {
            EXPECT_EQ(m.ram[c.at], 0xC3);
            EXPECT_EQ(spc_getPsw(&m.spc), 0) << "a store sets no flags";
        } else {
            EXPECT_EQ(m.spc.*c.reg, 0x80);
            EXPECT_EQ(spc_getPsw(&m.spc), kN);
        }
    }
}

TEST(SpcMoves, PushAndPopXAndY) {
    BareSpc m({0x4D, 0x6D, 0xCE, 0xEE}); // PUSH X; PUSH Y; POP X; POP Y
    m.spc.x = 0x11;
    m.spc.y = 0x80;
    EXPECT_EQ(m.step(), 4);
    EXPECT_EQ(m.step(), 4);
    EXPECT_EQ(m.ram[0x01EF], 0x11);
    EXPECT_EQ(m.ram[0x01EE], 0x80);
    EXPECT_EQ(m.step(), 4);
    EXPECT_EQ(m.step(), 4);
    EXPECT_EQ(m.spc.x, 0x80);
    EXPECT_EQ(m.spc.y, 0x11);
    EXPECT_EQ(m.spc.sp, 0xEF);
    EXPECT_EQ(spc_getPsw(&m.spc), 0) << "POP X/Y set no flags";
}

TEST(SpcFlags, InterruptEnableAndClrvWhichAlsoClearsH) {
    BareSpc m({0xA0, 0xC0, 0xE0}); // EI; DI; CLRV
    spc_setPsw(&m.spc, kN | kV | kH | kZ | kC);
    EXPECT_EQ(m.step(), 2);
    EXPECT_EQ(m.spc.i, 1);
    EXPECT_EQ(m.step(), 2);
    EXPECT_EQ(m.spc.i, 0);
    EXPECT_EQ(m.step(), 2);
    EXPECT_EQ(spc_getPsw(&m.spc), kN | kZ | kC);
}

// ---------------------------------------------------------------------------
// Branches and loops: 2 more cycles when taken.

TEST(SpcBranches, ConditionalFormsCostTwoMoreWhenTaken) {
    struct Case {
        std::vector<uint8_t> code;
        uint8_t psw;
        bool taken;
        int cycles;
    };
    const Case cases[] = {
        {{0xD0, 0x10}, 0, true, 4},        // BNE, Z clear
        {{0xD0, 0x10}, kZ, false, 2},      // BNE, Z set
        {{0xF0, 0x10}, kZ, true, 4},       // BEQ
        {{0x10, 0x10}, kN, false, 2},      // BPL
        {{0x30, 0x10}, kN, true, 4},       // BMI
        {{0x50, 0x10}, 0, true, 4},        // BVC
        {{0x70, 0x10}, 0, false, 2},       // BVS
        {{0x90, 0x10}, kC, false, 2},      // BCC
        {{0xB0, 0x10}, kC, true, 4},       // BCS
        {{0x2F, 0x10}, 0, true, 4},        // BRA: always 4
        {{0x2E, 0x20, 0x10}, 0, true, 7},  // CBNE dp: A $01 != $00
        {{0xDE, 0x20, 0x10}, 0, false, 6}, // CBNE dp+X: A $01 == [$30]
        {{0x6E, 0x21, 0x10}, 0, true, 7},  // DBNZ dp: $21 = 5 -> 4
        {{0xFE, 0x10}, 0, false, 4},       // DBNZ Y: Y = 1 -> 0
    };
    for (const Case &c : cases) {
        BareSpc m({});
        for (size_t k = 0; k < c.code.size(); k++) m.ram[kCode + k] = c.code[k];
        spc_setPsw(&m.spc, c.psw);
        m.spc.a = 0x01;
        m.spc.x = 0x10;
        m.spc.y = 0x01;
        m.ram[0x30] = 0x01;
        m.ram[0x21] = 5;
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << +c.code[0]);
        EXPECT_EQ(m.step(), c.cycles);
        EXPECT_EQ(m.spc.pc, kCode + c.code.size() + (c.taken ? 0x10 : 0));
    }
}

TEST(SpcBranches, BackwardDisplacementWrapsAtSixteenBits) {
    BareSpc m({});
    m.spc.pc = 0x0001;
    m.ram[0x0001] = 0x2F; // BRA -8 from $0003
    m.ram[0x0002] = 0xF8;
    m.step();
    EXPECT_EQ(m.spc.pc, 0xFFFB);
}

// ---------------------------------------------------------------------------
// Settled arithmetic

TEST(SpcArithmetic, DivideSettledCases) {
    struct Case {
        uint16_t ya;
        uint8_t x;
        uint8_t a, y;
        uint8_t psw; // N V H Z
    };
    const Case cases[] = {
        {0x1234, 0x10, 0x23, 0x04, kV | kH},      // quotient $123: V, low 8 bits
        {0x0056, 0x00, 0xFF, 0x56, kN | kV | kH}, // by zero: A $FF, Y the old A
        {0x0064, 0x0A, 0x0A, 0x00, 0},            // 100 / 10: H from Y 0 < X's 10
        {0x0000, 0x07, 0x00, 0x00, kZ},
        {0x0A00, 0x0B, 0xE8, 0x08, kN}, // 2560 / 11 = 232 r 8; Y's $A < X's $B
    };
    for (const Case &c : cases) {
        BareSpc m({0x9E});
        m.spc.y = (uint8_t)(c.ya >> 8);
        m.spc.a = (uint8_t)c.ya;
        m.spc.x = c.x;
        SCOPED_TRACE(testing::Message() << std::hex << c.ya << " / " << +c.x);
        EXPECT_EQ(m.step(), 12);
        EXPECT_EQ(m.spc.a, c.a);
        EXPECT_EQ(m.spc.y, c.y);
        EXPECT_EQ(spc_getPsw(&m.spc) & (kN | kV | kH | kZ), c.psw);
    }
}

TEST(SpcArithmetic, WordAddAndSubtractHalfCarryFromBitEleven) {
    struct Case {
        uint8_t opcode; // ADDW or SUBW YA, $20
        uint16_t ya, m;
        uint16_t result;
        uint8_t psw; // N V H Z C
    };
    const Case cases[] = {
        {0x7A, 0x0FFF, 0x0001, 0x1000, kH},           {0x7A, 0x0FFE, 0x0001, 0x0FFF, 0},
        {0x7A, 0x7FFF, 0x0001, 0x8000, kN | kV | kH}, {0x7A, 0xFFFF, 0x0001, 0x0000, kH | kZ | kC},
        {0x9A, 0x1000, 0x0001, 0x0FFF, kC}, // borrow out of bit 11: H clear
        {0x9A, 0x1001, 0x0001, 0x1000, kH | kC},      {0x9A, 0x0000, 0x0001, 0xFFFF, kN},
        {0x9A, 0x8000, 0x0001, 0x7FFF, kV | kC},
    };
    for (const Case &c : cases) {
        BareSpc m({c.opcode, 0x20});
        m.spc.y = (uint8_t)(c.ya >> 8);
        m.spc.a = (uint8_t)c.ya;
        m.poke16(0x20, c.m);
        spc_setPsw(&m.spc, kC); // the carry does not take part
        SCOPED_TRACE(testing::Message() << std::hex << +c.opcode << " " << c.ya << " " << c.m);
        EXPECT_EQ(m.step(), 5);
        EXPECT_EQ(m.spc.y << 8 | m.spc.a, c.result);
        EXPECT_EQ(spc_getPsw(&m.spc) & (kN | kV | kH | kZ | kC), c.psw);
    }
}

TEST(SpcArithmetic, MultiplyTakesZAndNFromTheHighByte) {
    BareSpc m({0xCF, 0xCF});
    m.spc.y = 0x10;
    m.spc.a = 0x10; // $0100: Y = 1, A = 0
    EXPECT_EQ(m.step(), 9);
    EXPECT_EQ(m.spc.y, 0x01);
    EXPECT_EQ(m.spc.a, 0x00);
    EXPECT_EQ(spc_getPsw(&m.spc) & (kN | kZ), 0) << "Z from Y, not from A";
    m.spc.y = 0x02;
    m.spc.a = 0x40; // $0080: Y = 0
    m.step();
    EXPECT_EQ(spc_getPsw(&m.spc) & (kN | kZ), kZ);
}

// ---------------------------------------------------------------------------
// Wrapping

TEST(SpcWrap, DirectPageWordsWrapInsideTheirPage) {
    // INCW $FF: low byte at $FF, high byte at $00 (page 0), then page 1.
    for (uint8_t p : {0, 1}) {
        BareSpc m({0x3A, 0xFF, 0xBA, 0xFF}); // INCW $FF; MOVW YA, $FF
        uint16_t page = p ? 0x0100 : 0x0000;
        m.spc.p = p;
        m.ram[page | 0xFF] = 0xFF;
        m.ram[page] = 0x12;
        m.step();
        EXPECT_EQ(m.ram[page | 0xFF], 0x00) << +p;
        EXPECT_EQ(m.ram[page], 0x13) << +p;
        if (!p) {
            EXPECT_EQ(m.ram[0x0100], 0x00) << "no carry out of the page";
        }
        m.step();
        EXPECT_EQ(m.spc.y << 8 | m.spc.a, 0x1300) << +p;
    }
}

TEST(SpcWrap, IndexedAbsoluteAndIndirectAddressesWrapAtSixteenBits) {
    BareSpc m({0xF5, 0xF8, 0xFF, 0xF7, 0x60}); // MOV A, !$FFF8+X; MOV A, [$60]+Y
    m.spc.x = 0x10;
    m.spc.y = 0x20;
    m.ram[0x0008] = 0x11;
    m.poke16(0x60, 0xFFF0);
    m.ram[0x0010] = 0x22;
    m.step();
    EXPECT_EQ(m.spc.a, 0x11);
    m.step();
    EXPECT_EQ(m.spc.a, 0x22);
}

// ---------------------------------------------------------------------------
// SLEEP and STOP

TEST(SpcHalt, SleepAndStopHaltUntilReset) {
    for (uint8_t opcode : {0xEF, 0xFF}) {
        BareSpc m({opcode});
        EXPECT_EQ(m.step(), 3);
        EXPECT_EQ(m.spc.stopped, 1);
        uint16_t pc = m.spc.pc;
        for (int k = 0; k < 3; k++) EXPECT_EQ(m.step(), 1);
        EXPECT_EQ(m.spc.pc, pc);
    }
}

// ---------------------------------------------------------------------------
// On the APU's bus

class SpcOnApu : public ::testing::Test {
  protected:
    void SetUp() override {
        apu = apu_init();
        ASSERT_NE(apu, nullptr);
        apu_reset(apu);
        spc = apu->spc;
    }
    void TearDown() override { apu_free(apu); }

    void load(std::initializer_list<uint8_t> code) {
        uint16_t at = kCode;
        for (uint8_t byte : code) apu->ram[at++] = byte;
        spc->pc = kCode;
    }

    Apu *apu = nullptr;
    Spc *spc = nullptr;
};

TEST_F(SpcOnApu, ResetStartsAtTheBootRomsEntry) {
    spc->a = 0x55;
    spc->stopped = 1;
    spc_reset(spc);
    EXPECT_EQ(spc->pc, 0xFFC0);
    EXPECT_EQ(spc->a, 0);
    EXPECT_EQ(spc->stopped, 0);
    EXPECT_EQ(spc->apu, apu);
}

// A register store reads its target first, so a timer counter there is
// cleared; MOV (X)+, A and MOV dp, dp write without reading.
TEST_F(SpcOnApu, RegisterStoresReadTheTargetFirst) {
    struct Case {
        const char *name;
        std::vector<uint8_t> code;
        bool reads;
    };
    // X = $FD, Y = $00; pointers at $40 and $60 both name $00FD.
    const std::vector<Case> cases = {
        {"MOV dp, A", {0xC4, 0xFD}, true},
        {"MOV dp+X, A", {0xD4, 0x00}, true},
        {"MOV !abs, A", {0xC5, 0xFD, 0x00}, true},
        {"MOV !abs+X, A", {0xD5, 0x00, 0x00}, true},
        {"MOV !abs+Y, A", {0xD6, 0xFD, 0x00}, true},
        {"MOV (X), A", {0xC6}, true},
        {"MOV [dp+X], A", {0xC7, 0x43}, true},
        {"MOV [dp]+Y, A", {0xD7, 0x60}, true},
        {"MOV dp, X", {0xD8, 0xFD}, true},
        {"MOV dp+Y, X", {0xD9, 0xFD}, true},
        {"MOV !abs, X", {0xC9, 0xFD, 0x00}, true},
        {"MOV dp, Y", {0xCB, 0xFD}, true},
        {"MOV dp+X, Y", {0xDB, 0x00}, true},
        {"MOV !abs, Y", {0xCC, 0xFD, 0x00}, true},
        {"MOV dp, #imm", {0x8F, 0x07, 0xFD}, true},
        {"MOVW dp, YA", {0xDA, 0xFD}, true},
        {"MOV (X)+, A", {0xAF}, false},
        {"MOV dp, dp", {0xFA, 0x30, 0xFD}, false},
    };
    for (const Case &c : cases) {
        for (size_t k = 0; k < c.code.size(); k++) apu->ram[kCode + k] = c.code[k];
        spc->pc = kCode;
        spc->x = 0xFD;
        spc->y = 0x00;
        apu->ram[0x40] = 0xFD; // [$43+X] wraps to $40
        apu->ram[0x41] = 0x00;
        apu->ram[0x60] = 0xFD;
        apu->ram[0x61] = 0x00;
        apu->timers[0].counter = 5;
        apu->timers[1].counter = 6;
        spc_runOpcode(spc);
        EXPECT_EQ(apu->timers[0].counter, c.reads ? 0 : 5) << c.name;
        EXPECT_EQ(apu->timers[1].counter, 6) << c.name << ": only the low byte is read";
    }
}

// MOVW $F2, YA sets the DSP address before the data byte reaches it.
TEST_F(SpcOnApu, WordStoreWritesTheLowByteFirst) {
    load({0xDA, 0xF2});
    spc->a = 0x05;
    spc->y = 0x77;
    spc_runOpcode(spc);
    EXPECT_EQ(apu->dspAdr, 0x05);
    EXPECT_EQ(dsp_read(apu->dsp, 0x05), 0x77);
    EXPECT_EQ(dsp_read(apu->dsp, 0x00), 0x00);
}

TEST_F(SpcOnApu, AHaltedProcessorTouchesNoMemory) {
    load({0xEF});
    spc_runOpcode(spc);
    spc->pc = 0x00FD; // a fetch here would clear timer 0's counter
    apu->timers[0].counter = 9;
    EXPECT_EQ(spc_runOpcode(spc), 1);
    EXPECT_EQ(apu->timers[0].counter, 9);
}

} // namespace
