// Test fixture: uPD77C25 program words and DSP-1 firmware images made up by
// the tests. The encoders cover the four instruction formats with the names
// testroms/chip_asm.py uses; a firmware image is the 8,192-byte file the
// DSP-1 loads (program words then data words), stored low byte first or
// reversed. Nothing here stands for the real firmware.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace upd {

enum Source { kTrb, kA, kB, kTr, kDp, kRp, kRo, kSgn, kDr, kDrnf, kSr, kSim, kSil, kK, kL, kMem };
enum Destination {
    kNon,
    kToA,
    kToB,
    kToTr,
    kToDp,
    kToRp,
    kToDr,
    kToSr,
    kSol,
    kSom,
    kToK,
    kKlr,
    kKlm,
    kToL,
    kToTrb,
    kToMem
};
enum Alu {
    kNop,
    kOr,
    kAnd,
    kXor,
    kSub,
    kAdd,
    kSbb,
    kAdc,
    kDec,
    kInc,
    kCmp,
    kShr1,
    kShl1,
    kShl2,
    kShl4,
    kXchg
};
enum PSelect { kPRam, kPBus, kPM, kPN };
enum Accumulator { kAccA, kAccB };
enum DpLow { kDpNop, kDpInc, kDpDec, kDpClr };

// Jump condition codes (bits 21-13 of a JP word).
enum Condition : uint16_t {
    kJmpso = 0x000,
    kJmp = 0x100,
    kCall = 0x140,
    kJnca = 0x080,
    kJca = 0x082,
    kJncb = 0x084,
    kJcb = 0x086,
    kJnza = 0x088,
    kJza = 0x08A,
    kJnzb = 0x08C,
    kJzb = 0x08E,
    kJnov0a = 0x090,
    kJov0a = 0x092,
    kJnov0b = 0x094,
    kJov0b = 0x096,
    kJnov1a = 0x098,
    kJov1a = 0x09A,
    kJnov1b = 0x09C,
    kJov1b = 0x09E,
    kJns0a = 0x0A0,
    kJs0a = 0x0A2,
    kJns0b = 0x0A4,
    kJs0b = 0x0A6,
    kJns1a = 0x0A8,
    kJs1a = 0x0AA,
    kJns1b = 0x0AC,
    kJs1b = 0x0AE,
    kJdpl0 = 0x0B0,
    kJdplr0 = 0x0B1,
    kJdplf = 0x0B2,
    kJdplnf = 0x0B3,
    kJnsiak = 0x0B4,
    kJsiak = 0x0B6,
    kJnsoak = 0x0B8,
    kJsoak = 0x0BA,
    kJnrqm = 0x0BC,
    kJrqm = 0x0BE,
};

// OP (or RT) fields; the defaults move nothing and leave DP and RP alone.
struct Op {
    Source source = kTrb;
    Destination destination = kNon;
    Alu alu = kNop;
    PSelect p = kPRam;
    Accumulator acc = kAccA;
    DpLow dpl = kDpNop;
    uint8_t dph = 0; // XOR into DP's high nibble
    bool rpdec = false;
    bool rt = false; // return afterwards
};

uint32_t op(const Op &fields);
uint32_t mov(Source source, Destination destination); // an OP that only moves
uint32_t alu(Alu function, PSelect p, Accumulator acc, Source source = kTrb);
uint32_t ld(uint16_t immediate, Destination destination);
uint32_t jp(Condition condition, uint16_t target);

} // namespace upd

// The 8,192-byte firmware file: program words (the rest zero) then data
// words, low byte first, or with every word's bytes reversed.
std::vector<uint8_t> dsp1_firmware_image(const std::vector<uint32_t> &program,
                                         const std::vector<uint16_t> &data = {},
                                         bool reversed = false);
void write_binary_file(const std::string &path, const std::vector<uint8_t> &bytes);
