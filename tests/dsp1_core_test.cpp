// The uPD77C25 interpreter instruction by instruction on a bare DSP-1: each
// case sets registers, runs a program of one to three words from address 0
// and checks what the instruction set's tables say it leaves. Every
// expected value is worked out by hand in the case's comment.
#include "coprocessors/dsp1.h"
#include "support/dsp1_chip.h"
#include "support/upd77c25_code.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace upd;

namespace {

struct Case {
    const char *what;
    std::vector<uint32_t> program;
    std::function<void(Dsp1 *)> setup;
    std::function<void(const Dsp1 *)> check;
};

// Data ROM for every case: entry $123 = $ABCD, entry $3FF = $0F0F.
std::vector<uint16_t> case_data_rom() {
    std::vector<uint16_t> data(1024, 0);
    data[0x123] = 0xABCD;
    data[0x3FF] = 0x0F0F;
    return data;
}

void run_cases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dsp1Chip chip(c.program, case_data_rom());
        if (c.setup) c.setup(chip.get());
        chip.run(c.program.size());
        ASSERT_EQ(dsp1_instructions_executed(chip.get()), c.program.size());
        c.check(chip.get());
    }
}

// Flags as one number for compact checks: OV0 OV1 Z C S0 S1 as six digits.
int flags_of(const Dsp1Flags &f) {
    return f.ov0 * 100000 + f.ov1 * 10000 + f.z * 1000 + f.c * 100 + f.s0 * 10 + f.s1;
}

// A on the ALU with the bus (source K) as P.
uint32_t alu_k(Alu function, Accumulator acc = kAccA) {
    return alu(function, kPBus, acc, kK);
}

TEST(Dsp1Core, AluFunctionsAndTheirFlags) {
    auto a_k = [](uint16_t a, uint16_t k) {
        return [=](Dsp1 *d) {
            d->a = a;
            d->k = k;
        };
    };
    auto a_is = [](uint16_t a, int flags) {
        return [=](const Dsp1 *d) {
            EXPECT_EQ(d->a, a);
            EXPECT_EQ(flags_of(d->flagA), flags) << "OV0 OV1 Z C S0 S1";
            EXPECT_EQ(flags_of(d->flagB), 0) << "B's flags untouched";
        };
    };
    run_cases({
        // Logic: C and OV cleared, S1 follows S0 while OV1 is clear.
        {"OR $F0F0 | $0F0F = $FFFF", {alu_k(kOr)}, a_k(0xF0F0, 0x0F0F), a_is(0xFFFF, 11)},
        {"AND $F0F0 & $0FF0 = $00F0", {alu_k(kAnd)}, a_k(0xF0F0, 0x0FF0), a_is(0x00F0, 0)},
        {"AND to zero sets Z", {alu_k(kAnd)}, a_k(0xF000, 0x0F0F), a_is(0, 1000)},
        {"XOR $FFFF ^ $FFFF = 0", {alu_k(kXor)}, a_k(0xFFFF, 0xFFFF), a_is(0, 1000)},
        // SUB 5 - 7 = -2: borrow, negative, no signed overflow.
        {"SUB borrow", {alu_k(kSub)}, a_k(5, 7), a_is(0xFFFE, 111)},
        // SUB $8000 - 1 = $7FFF: signed overflow; OV1 := OV0, S1 := S0 (0).
        {"SUB overflow", {alu_k(kSub)}, a_k(0x8000, 1), a_is(0x7FFF, 110000)},
        // ADD $FFFF + 1 = 0 with carry, no signed overflow.
        {"ADD carry", {alu_k(kAdd)}, a_k(0xFFFF, 1), a_is(0, 1100)},
        // ADD $7FFF + 1 = $8000: overflow, S0 = S1 = 1.
        {"ADD overflow", {alu_k(kAdd)}, a_k(0x7FFF, 1), a_is(0x8000, 110011)},
        // DEC 0 = $FFFF with borrow; INC $7FFF = $8000 with overflow.
        {"DEC", {alu_k(kDec)}, a_k(0, 0x5555), a_is(0xFFFF, 111)},
        {"INC", {alu_k(kInc)}, a_k(0x7FFF, 0x5555), a_is(0x8000, 110011)},
        {"CMP is the one's complement", {alu_k(kCmp)}, a_k(0x00FF, 0), a_is(0xFF00, 11)},
        // SHR1 $8003: sign kept, bit 0 to C: $C001.
        {"SHR1", {alu_k(kShr1)}, a_k(0x8003, 0), a_is(0xC001, 111)},
        // SHL2 and SHL4 shift in ones and never set Z.
        {"SHL2", {alu_k(kShl2)}, a_k(0xC000, 0), a_is(0x0003, 0)},
        {"SHL4", {alu_k(kShl4)}, a_k(0x1234, 0), a_is(0x234F, 0)},
        {"XCHG swaps the bytes", {alu_k(kXchg)}, a_k(0x1234, 0), a_is(0x3412, 0)},
        {"XCHG of 0 sets Z", {alu_k(kXchg)}, a_k(0, 0), a_is(0, 1000)},
    });
}

TEST(Dsp1Core, CarryInComesFromTheOtherAccumulator) {
    run_cases({
        // SBB on A: $10 - 1 - C of B (1) = $0E; A's own carry does not count.
        {"SBB on A, B's carry set",
         {alu_k(kSbb)},
         [](Dsp1 *d) {
             d->a = 0x10;
             d->k = 1;
             d->flagB.c = 1;
         },
         [](const Dsp1 *d) { EXPECT_EQ(d->a, 0x0E); }},
        {"SBB on A, only A's carry set",
         {alu_k(kSbb)},
         [](Dsp1 *d) {
             d->a = 0x10;
             d->k = 1;
             d->flagA.c = 1;
         },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->a, 0x0F);
             EXPECT_EQ(d->flagA.c, 0) << "no borrow";
         }},
        // ADC on B: $10 + 1 + C of A (1) = $12.
        {"ADC on B",
         {alu_k(kAdc, kAccB)},
         [](Dsp1 *d) {
             d->b = 0x10;
             d->k = 1;
             d->flagA.c = 1;
         },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->b, 0x12);
             EXPECT_EQ(d->a, 0) << "A untouched";
         }},
        // SHL1 on A: $8001 << 1 | C of B (1) = $0003, bit 15 out to C.
        {"SHL1 on A",
         {alu_k(kShl1)},
         [](Dsp1 *d) {
             d->a = 0x8001;
             d->flagB.c = 1;
         },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->a, 0x0003);
             EXPECT_EQ(d->flagA.c, 1);
         }},
    });
}

TEST(Dsp1Core, OperandSelectAndMultiplier) {
    run_cases({
        // P = data RAM[DP]: B = $0100 + RAM[5] ($0023) = $0123.
        {"P from data RAM, on B",
         {alu(kAdd, kPRam, kAccB)},
         [](Dsp1 *d) {
             d->b = 0x0100;
             d->dp = 5;
             d->dataRam[5] = 0x0023;
         },
         [](const Dsp1 *d) { EXPECT_EQ(d->b, 0x0123); }},
        // K = L = $4000 (0.5): K x L = $10000000; M = that >> 15 = $2000,
        // N = (that << 1) & $FFFF = 0. The first word lets the multiplier run.
        {"P from M",
         {mov(kTrb, kNon), alu(kAdd, kPM, kAccA)},
         [](Dsp1 *d) { d->k = d->l = 0x4000; },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->a, 0x2000);
             EXPECT_EQ(d->m, 0x2000);
             EXPECT_EQ(d->n, 0);
         }},
        // K = 3, L = 5: 15; M = 0, N = 30.
        {"P from N",
         {mov(kTrb, kNon), alu(kAdd, kPN, kAccA)},
         [](Dsp1 *d) {
             d->k = 3;
             d->l = 5;
         },
         [](const Dsp1 *d) { EXPECT_EQ(d->a, 30); }},
        // Signed: -2 x 3 = -6; M = -6 >> 15 = -1, N = -12 = $FFF4.
        {"multiplier is signed",
         {mov(kTrb, kNon)},
         [](Dsp1 *d) {
             d->k = 0xFFFE;
             d->l = 3;
         },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->m, 0xFFFF);
             EXPECT_EQ(d->n, 0xFFF4);
         }},
        // -32768 x -32768 = $40000000: M = $8000, N = 0.
        {"multiplier at its corner",
         {mov(kTrb, kNon)},
         [](Dsp1 *d) { d->k = d->l = 0x8000; },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->m, 0x8000);
             EXPECT_EQ(d->n, 0);
         }},
    });
}

TEST(Dsp1Core, OverflowFlagsAcrossOperations) {
    // ADD K then ADD L; K = 1 takes $7FFF to $8000 (overflow).
    auto two_adds = std::vector<uint32_t>{alu(kAdd, kPBus, kAccA, kK), alu(kAdd, kPBus, kAccA, kL)};
    run_cases({
        // Then + 1 = $8001 without overflow: OV0 clears, OV1 and S1 stay.
        {"overflow, then none", two_adds,
         [](Dsp1 *d) {
             d->a = 0x7FFF;
             d->k = 1;
             d->l = 1;
         },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->a, 0x8001);
             EXPECT_EQ(flags_of(d->flagA), 10011);
         }},
        // Then + $8000 = 0 with carry: overflow back the other way.
        // OV1 := (S1 = S0) = (1 = 0) = 0, OV0 := 1, S1 stays 1.
        {"two overflows cancel in OV1", two_adds,
         [](Dsp1 *d) {
             d->a = 0x7FFF;
             d->k = 1;
             d->l = 0x8000;
         },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->a, 0);
             EXPECT_EQ(flags_of(d->flagA), 101101);
         }},
        // OV1 already set with S1 = 0; $8000 + $8000 = 0 overflows with
        // S0 = 0: OV1 := (0 = 0) = 1.
        {"overflow with S1 = S0 keeps OV1",
         {alu(kAdd, kPBus, kAccA, kL)},
         [](Dsp1 *d) {
             d->a = 0x8000;
             d->l = 0x8000;
             d->flagA.ov1 = 1;
         },
         [](const Dsp1 *d) { EXPECT_EQ(flags_of(d->flagA), 111100); }},
        // A logic function clears OV0 and OV1; S1 stays while OV1 was set.
        {"logic after an overflow",
         {alu(kOr, kPBus, kAccA, kK)},
         [](Dsp1 *d) {
             d->a = 0x8000;
             d->flagA.ov0 = d->flagA.ov1 = 1;
         },
         [](const Dsp1 *d) { EXPECT_EQ(flags_of(d->flagA), 10); }},
    });
}

// Registers set to values that tell every source apart.
void distinct_registers(Dsp1 *d) {
    d->trb = 0x1111;
    d->a = 0x2222;
    d->b = 0x3333;
    d->tr = 0x4444;
    d->dp = 0x55;
    d->rp = 0x123;
    d->dr = 0x5678;
    d->si = 0x0BAD;
    d->k = 0x6666;
    d->l = 0x7777;
    d->dataRam[0x55] = 0x8888;
}

TEST(Dsp1Core, EverySource) {
    struct SourceCase {
        Source source;
        uint16_t value;
    } sources[] = {
        {kTrb, 0x1111}, {kA, 0x2222},   {kTr, 0x4444},   {kDp, 0x0055},  {kRp, 0x0123},
        {kRo, 0xABCD},  {kSgn, 0x8000}, {kDrnf, 0x5678}, {kSim, 0x0BAD}, {kSil, 0x0BAD},
        {kK, 0x6666},   {kL, 0x7777},   {kMem, 0x8888},
    };
    std::vector<Case> cases;
    for (const SourceCase &s : sources) {
        cases.push_back(
            {"source to B", {mov(s.source, kToB)}, distinct_registers, [=](const Dsp1 *d) {
                 EXPECT_EQ(d->b, s.value) << "source " << s.source;
                 EXPECT_EQ(d->rqm, 0);
             }});
    }
    cases.push_back({"B to A", {mov(kB, kToA)}, distinct_registers, [](const Dsp1 *d) {
                         EXPECT_EQ(d->a, 0x3333);
                     }});
    cases.push_back({"SGN with S1 of A set",
                     {mov(kSgn, kToA)},
                     [](Dsp1 *d) { d->flagA.s1 = 1; },
                     [](const Dsp1 *d) { EXPECT_EQ(d->a, 0x7FFF); }});
    cases.push_back({"DR sets RQM", {mov(kDr, kToA)}, distinct_registers, [](const Dsp1 *d) {
                         EXPECT_EQ(d->a, 0x5678);
                         EXPECT_EQ(d->rqm, 1);
                     }});
    // RQM 1, DRS 1 with DRC 0, EI, P0: $8000 | $1000 | $0080 | $0001.
    cases.push_back({"status word",
                     {mov(kSr, kToA)},
                     [](Dsp1 *d) { d->rqm = d->drs = d->ei = d->p0 = 1; },
                     [](const Dsp1 *d) { EXPECT_EQ(d->a, 0x9081); }});
    cases.push_back({"status word hides DRS while DRC is set",
                     {mov(kSr, kToA)},
                     [](Dsp1 *d) { d->drs = d->drc = 1; },
                     [](const Dsp1 *d) { EXPECT_EQ(d->a, 0x0400); }});
    run_cases(cases);
}

TEST(Dsp1Core, EveryDestination) {
    // The bus carries SI = $1234 (SI is no destination); DP = 5, RP = $123.
    auto setup = [](Dsp1 *d) {
        d->si = 0x1234;
        d->dp = 5;
        d->rp = 0x123;
        d->dataRam[0x45] = 0x4545;
    };
    using Check = std::function<void(const Dsp1 *)>;
    struct DestinationCase {
        Destination destination;
        Check check;
    } destinations[] = {
        {kNon, [](const Dsp1 *d) { EXPECT_EQ(d->a | d->b | d->tr | d->k | d->l | d->dr, 0); }},
        {kToA, [](const Dsp1 *d) { EXPECT_EQ(d->a, 0x1234); }},
        {kToB, [](const Dsp1 *d) { EXPECT_EQ(d->b, 0x1234); }},
        {kToTr, [](const Dsp1 *d) { EXPECT_EQ(d->tr, 0x1234); }},
        {kToDp, [](const Dsp1 *d) { EXPECT_EQ(d->dp, 0x34); }},
        {kToRp, [](const Dsp1 *d) { EXPECT_EQ(d->rp, 0x234); }},
        {kToDr,
         [](const Dsp1 *d) {
             EXPECT_EQ(d->dr, 0x1234);
             EXPECT_EQ(d->rqm, 1);
         }},
        {kSol, [](const Dsp1 *d) { EXPECT_EQ(d->so, 0x1234); }},
        {kSom, [](const Dsp1 *d) { EXPECT_EQ(d->so, 0x1234); }},
        {kToK, [](const Dsp1 *d) { EXPECT_EQ(d->k, 0x1234); }},
        // K := bus, L := data ROM[RP].
        {kKlr,
         [](const Dsp1 *d) {
             EXPECT_EQ(d->k, 0x1234);
             EXPECT_EQ(d->l, 0xABCD);
         }},
        // L := bus, K := data RAM[DP | $40].
        {kKlm,
         [](const Dsp1 *d) {
             EXPECT_EQ(d->l, 0x1234);
             EXPECT_EQ(d->k, 0x4545);
         }},
        {kToL, [](const Dsp1 *d) { EXPECT_EQ(d->l, 0x1234); }},
        {kToTrb, [](const Dsp1 *d) { EXPECT_EQ(d->trb, 0x1234); }},
        {kToMem, [](const Dsp1 *d) { EXPECT_EQ(d->dataRam[5], 0x1234); }},
    };
    std::vector<Case> cases;
    for (const DestinationCase &c : destinations) {
        cases.push_back({"OP to the destination", {mov(kSim, c.destination)}, setup, c.check});
        cases.push_back({"LD to the destination", {ld(0x1234, c.destination)}, setup, c.check});
    }
    // The status register takes only $6F83 of the value: all ones sets
    // USF1, USF0, DMA, DRC, SOC, SIC, EI, P1, P0; RQM and DRS keep theirs.
    cases.push_back({"status register",
                     {ld(0xFFFF, kToSr)},
                     [](Dsp1 *d) { d->drs = 1; },
                     [](const Dsp1 *d) {
                         EXPECT_EQ(d->rqm, 0);
                         EXPECT_EQ(d->drs, 1);
                         EXPECT_EQ(d->drc, 1);
                         EXPECT_EQ(dsp1_read(const_cast<Dsp1 *>(d), 1), 0x6F);
                     }});
    cases.push_back({"status register keeps a set RQM",
                     {ld(0x0000, kToSr)},
                     [](Dsp1 *d) {
                         d->rqm = 1;
                         d->usf1 = d->ei = 1;
                     },
                     [](const Dsp1 *d) {
                         EXPECT_EQ(d->rqm, 1);
                         EXPECT_EQ(d->usf1 | d->ei, 0);
                     }});
    run_cases(cases);
}

TEST(Dsp1Core, DataPointerModifiersAndRpDecrement) {
    auto dp_op = [](DpLow dpl, uint8_t dph, Destination destination = kNon) {
        Op f;
        f.dpl = dpl;
        f.dph = dph;
        f.destination = destination;
        return op(f);
    };
    auto dp_from = [](uint16_t dp) { return [=](Dsp1 *d) { d->dp = dp; }; };
    auto dp_is = [](uint16_t dp) { return [=](const Dsp1 *d) { EXPECT_EQ(d->dp, dp); }; };
    Op rp_dec;
    rp_dec.rpdec = true;
    Op rp_dec_to_rp = rp_dec;
    rp_dec_to_rp.destination = kToRp;
    rp_dec_to_rp.source = kTrb;
    run_cases({
        {"increment wraps in the low nibble", {dp_op(kDpInc, 0)}, dp_from(0x3F), dp_is(0x30)},
        {"decrement wraps in the low nibble", {dp_op(kDpDec, 0)}, dp_from(0x30), dp_is(0x3F)},
        {"clear the low nibble", {dp_op(kDpClr, 0)}, dp_from(0x37), dp_is(0x30)},
        {"XOR the high nibble", {dp_op(kDpInc, 5)}, dp_from(0x37), dp_is(0x68)},
        // A move to DP takes the value (TRB, 0) and no modifier.
        {"no modifier after a move to DP",
         {dp_op(kDpInc, 0xF, kToDp)},
         [](Dsp1 *d) { d->dp = 0x37; },
         dp_is(0x00)},
        {"RP decrement wraps at 10 bits",
         {op(rp_dec)},
         [](Dsp1 *d) { d->rp = 0; },
         [](const Dsp1 *d) { EXPECT_EQ(d->rp, 0x3FF); }},
        {"no decrement after a move to RP",
         {op(rp_dec_to_rp)},
         [](Dsp1 *d) { d->trb = 0x0200; },
         [](const Dsp1 *d) { EXPECT_EQ(d->rp, 0x200); }},
        // Source ROM reads data ROM[RP] before the decrement: entry $3FF.
        {"data ROM read before the decrement",
         {[] {
             Op f;
             f.source = kRo;
             f.destination = kToA;
             f.rpdec = true;
             return op(f);
         }()},
         [](Dsp1 *d) { d->rp = 0x3FF; },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->a, 0x0F0F);
             EXPECT_EQ(d->rp, 0x3FE);
         }},
    });
}

TEST(Dsp1Core, JumpsCallsAndReturn) {
    auto pc_is = [](uint16_t pc) { return [=](const Dsp1 *d) { EXPECT_EQ(d->pc, pc); }; };
    Op ret;
    ret.rt = true;
    run_cases({
        {"JMP", {jp(kJmp, 0x123)}, nullptr, pc_is(0x123)},
        {"JMPSO takes SO's low 11 bits",
         {jp(kJmpso, 0x123)},
         [](Dsp1 *d) { d->so = 0xFFFF; },
         pc_is(0x7FF)},
        // CALL from 0 pushes 1; with 16 entries on the stack SP wraps to 0.
        {"CALL with a full stack",
         {jp(kCall, 0x200)},
         [](Dsp1 *d) { d->sp = 15; },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->pc, 0x200);
             EXPECT_EQ(d->stack[15], 1);
             EXPECT_EQ(d->sp, 0);
         }},
        {"RT pops",
         {op(ret)},
         [](Dsp1 *d) {
             d->sp = 3;
             d->stack[2] = 0x0456;
         },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->pc, 0x456);
             EXPECT_EQ(d->sp, 2);
         }},
        {"RT from SP 0 wraps to entry 15",
         {op(ret)},
         [](Dsp1 *d) { d->stack[15] = 0xF812; },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->pc, 0x012);
             EXPECT_EQ(d->sp, 15);
         }},
        // CALL at 0 to 2, RT at 2 (with a move) back to 1, then JMP 5.
        {"CALL then RT",
         {jp(kCall, 2), jp(kJmp, 5),
          [] {
              Op f;
              f.rt = true;
              f.source = kK;
              f.destination = kToA;
              return op(f);
          }()},
         [](Dsp1 *d) { d->k = 0x77; },
         [](const Dsp1 *d) {
             EXPECT_EQ(d->pc, 5);
             EXPECT_EQ(d->sp, 0);
             EXPECT_EQ(d->a, 0x77);
         }},
    });
}

TEST(Dsp1Core, ConditionalJumpsOnEachFlag) {
    using Setter = void (*)(Dsp1 *, uint8_t);
    struct FlagCase {
        Condition clear;
        Setter set;
    } flags[] = {
        {kJnca, [](Dsp1 *d, uint8_t v) { d->flagA.c = v; }},
        {kJncb, [](Dsp1 *d, uint8_t v) { d->flagB.c = v; }},
        {kJnza, [](Dsp1 *d, uint8_t v) { d->flagA.z = v; }},
        {kJnzb, [](Dsp1 *d, uint8_t v) { d->flagB.z = v; }},
        {kJnov0a, [](Dsp1 *d, uint8_t v) { d->flagA.ov0 = v; }},
        {kJnov0b, [](Dsp1 *d, uint8_t v) { d->flagB.ov0 = v; }},
        {kJnov1a, [](Dsp1 *d, uint8_t v) { d->flagA.ov1 = v; }},
        {kJnov1b, [](Dsp1 *d, uint8_t v) { d->flagB.ov1 = v; }},
        {kJns0a, [](Dsp1 *d, uint8_t v) { d->flagA.s0 = v; }},
        {kJns0b, [](Dsp1 *d, uint8_t v) { d->flagB.s0 = v; }},
        {kJns1a, [](Dsp1 *d, uint8_t v) { d->flagA.s1 = v; }},
        {kJns1b, [](Dsp1 *d, uint8_t v) { d->flagB.s1 = v; }},
        {kJnsiak, [](Dsp1 *d, uint8_t v) { d->siack = v; }},
        {kJnsoak, [](Dsp1 *d, uint8_t v) { d->soack = v; }},
        {kJnrqm, [](Dsp1 *d, uint8_t v) { d->rqm = v; }},
    };
    // "Jump when clear" is the code; "jump when set" the code + 2. A jump
    // not taken goes on at 1.
    for (const FlagCase &f : flags) {
        for (int set_variant = 0; set_variant < 2; set_variant++) {
            for (uint8_t value = 0; value < 2; value++) {
                SCOPED_TRACE(testing::Message() << "condition $" << std::hex
                                                << f.clear + 2 * set_variant << " flag " << +value);
                Dsp1Chip chip({jp((Condition)(f.clear + 2 * set_variant), 0x300)});
                f.set(chip.get(), value);
                chip.run(1);
                bool taken = value == set_variant;
                EXPECT_EQ(chip->pc, taken ? 0x300 : 1);
            }
        }
    }
    // DP's low nibble: 0, not 0, $F, not $F.
    struct DpCase {
        Condition condition;
        uint16_t dp;
        bool taken;
    } dp_cases[] = {
        {kJdpl0, 0x20, true}, {kJdpl0, 0x21, false}, {kJdplr0, 0x21, true}, {kJdplr0, 0x30, false},
        {kJdplf, 0x4F, true}, {kJdplf, 0x4E, false}, {kJdplnf, 0x4E, true}, {kJdplnf, 0x4F, false},
    };
    for (const DpCase &c : dp_cases) {
        SCOPED_TRACE(testing::Message()
                     << "condition $" << std::hex << c.condition << " DP $" << c.dp);
        Dsp1Chip chip({jp(c.condition, 0x300)});
        chip->dp = c.dp;
        chip.run(1);
        EXPECT_EQ(chip->pc, c.taken ? 0x300 : 1);
    }
    // Codes that name nothing never jump, whatever the flags.
    for (uint16_t code : {0x081, 0x0A3, 0x0B5, 0x0BF, 0x0C0, 0x1FF, 0x102, 0x142}) {
        SCOPED_TRACE(testing::Message() << "condition $" << std::hex << code);
        Dsp1Chip chip({jp((Condition)code, 0x300)});
        chip->flagA = Dsp1Flags{1, 1, 1, 1, 1, 1};
        chip->rqm = chip->siack = chip->soack = 1;
        chip.run(1);
        EXPECT_EQ(chip->pc, 1);
        EXPECT_EQ(chip->sp, 0) << "and push nothing";
    }
}

} // namespace
