// The uPD77C25 interpreter the DSP-1's firmware runs on. Each instruction is
// one 24-bit program word and one cycle; bits 23-22 pick the format:
//
//   00 OP  ALU operation with a move     01 RT  the same, then return
//   10 JP  jump, call or branch          11 LD  16-bit immediate to a register
//
// OP/RT fields: P select 21-20, ALU function 19-16, accumulator 15 (0 A,
// 1 B), DP low modifier 14-13, DP high XOR 12-9, RP decrement 8, source
// 7-4, destination 3-0. JP: condition 21-13, target 12-2. LD: immediate
// 21-6, destination 3-0.
//
// An OP reads its source onto the internal bus, runs the ALU on the chosen
// accumulator, stores the bus value in its destination, then steps DP and
// RP. After every instruction the multiplier sets M and N from K and L.
// The serial port is register state only.
#include "coprocessors/dsp1_core.h"

namespace {

enum { kPcMask = 0x7FF, kRpMask = 0x3FF, kDpMask = 0xFF, kSpMask = 15 };

// The status bits a move to the status register takes: USF1, USF0, DMA,
// DRC, SOC, SIC, EI, P1, P0 (RQM and DRS keep their values).
const uint16_t kStatusWritable = 0x6F83;

void set_status_word(Dsp1 *d, uint16_t value) {
    value &= kStatusWritable;
    d->usf1 = value >> 14 & 1;
    d->usf0 = value >> 13 & 1;
    d->dma = value >> 11 & 1;
    d->drc = value >> 10 & 1;
    d->soc = value >> 9 & 1;
    d->sic = value >> 8 & 1;
    d->ei = value >> 7 & 1;
    d->p1 = value >> 1 & 1;
    d->p0 = value & 1;
}

// The interpreter's pieces are inlined into its run loops.
#define DSP1_INLINE inline __attribute__((always_inline))

// M and N from K and L (signed): M = (K x L) >> 15, N = (K x L) << 1.
DSP1_INLINE void multiply(Dsp1 *d) {
    int32_t product = (int32_t)(int16_t)d->k * (int16_t)d->l;
    d->m = (uint16_t)(product >> 15);
    d->n = (uint16_t)((uint32_t)product << 1);
}

DSP1_INLINE uint16_t read_source(Dsp1 *d, unsigned source) {
    switch (source) {
    case 0: return d->trb;
    case 1: return d->a;
    case 2: return d->b;
    case 3: return d->tr;
    case 4: return d->dp;
    case 5: return d->rp;
    case 6: return d->dataRom[d->rp & kRpMask];
    case 7: return d->flagA.s1 ? 0x7FFF : 0x8000;
    case 8: d->rqm = 1; return d->dr;
    case 9: return d->dr;
    case 10: return dsp1_status_word(d);
    case 11:
    case 12: return d->si;
    case 13: return d->k;
    case 14: return d->l;
    default: return d->dataRam[d->dp & kDpMask];
    }
}

DSP1_INLINE void write_destination(Dsp1 *d, unsigned destination, uint16_t value) {
    switch (destination) {
    case 0: break;
    case 1: d->a = value; break;
    case 2: d->b = value; break;
    case 3: d->tr = value; break;
    case 4: d->dp = value & kDpMask; break;
    case 5: d->rp = value & kRpMask; break;
    case 6:
        d->dr = value;
        d->rqm = 1;
        break;
    case 7: set_status_word(d, value); break;
    case 8:
    case 9: d->so = value; break;
    // The multiplier runs after every instruction; its inputs change only
    // here, so it runs here (after the ALU has read M and N).
    case 10:
        d->k = value;
        multiply(d);
        break;
    case 11:
        d->k = value;
        d->l = d->dataRom[d->rp & kRpMask];
        multiply(d);
        break;
    case 12:
        d->l = value;
        d->k = d->dataRam[(d->dp | 0x40) & kDpMask];
        multiply(d);
        break;
    case 13:
        d->l = value;
        multiply(d);
        break;
    case 14: d->trb = value; break;
    default: d->dataRam[d->dp & kDpMask] = value; break;
    }
}

// OV0, OV1 and S1 after an ALU operation. OV1 remembers an overflow until
// an overflow the other way cancels it; S1 holds the sign it left.
DSP1_INLINE void update_overflow(Dsp1Flags *f, bool arithmetic, bool overflow) {
    if (!arithmetic) {
        f->ov0 = 0;
        if (!f->ov1) f->s1 = f->s0;
        f->ov1 = 0;
    } else if (!f->ov1) {
        f->ov0 = overflow;
        f->ov1 = overflow;
        f->s1 = f->s0;
    } else if (overflow) {
        f->ov1 = f->s1 == f->s0;
        f->ov0 = 1;
    } else {
        f->ov0 = 0;
    }
}

DSP1_INLINE void run_alu(Dsp1 *d, uint32_t word, uint16_t bus) {
    unsigned function = word >> 16 & 15;
    if (!function) return;
    bool on_b = word >> 15 & 1;
    Dsp1Flags *f = on_b ? &d->flagB : &d->flagA;
    uint32_t carry_in = on_b ? d->flagA.c : d->flagB.c; // the other accumulator's carry
    uint16_t *acc = on_b ? &d->b : &d->a;
    uint32_t q = *acc;
    uint32_t p;
    switch (word >> 20 & 3) {
    case 0: p = d->dataRam[d->dp & kDpMask]; break;
    case 1: p = bus; break;
    case 2: p = d->m; break;
    default: p = d->n; break;
    }
    uint32_t r;
    uint8_t carry = 0;
    bool arithmetic = false, overflow = false;
    switch (function) {
    case 1: r = q | p; break;
    case 2: r = q & p; break;
    case 3: r = q ^ p; break;
    case 4: // SUB
    case 6: // SBB
    case 8: // DEC
        if (function == 8) p = 1;
        r = q - p - (function == 6 ? carry_in : 0);
        carry = r >> 16 & 1;
        arithmetic = true;
        overflow = (q ^ p) & (q ^ r) & 0x8000;
        break;
    case 5: // ADD
    case 7: // ADC
    case 9: // INC
        if (function == 9) p = 1;
        r = q + p + (function == 7 ? carry_in : 0);
        carry = r >> 16 & 1;
        arithmetic = true;
        overflow = ~(q ^ p) & (q ^ r) & 0x8000;
        break;
    case 10: r = ~q; break;
    case 11: // SHR1, arithmetic
        r = q >> 1 | (q & 0x8000);
        carry = q & 1;
        break;
    case 12: // SHL1
        r = q << 1 | carry_in;
        carry = q >> 15 & 1;
        break;
    case 13: r = q << 2 | 3; break;
    case 14: r = q << 4 | 0xF; break;
    default: r = q >> 8 | q << 8; break; // XCHG
    }
    *acc = (uint16_t)r;
    f->s0 = *acc >> 15;
    f->z = function == 13 || function == 14 ? 0 : *acc == 0;
    f->c = carry;
    update_overflow(f, arithmetic, overflow);
}

DSP1_INLINE bool flag_condition(const Dsp1 *d, unsigned condition) {
    const Dsp1Flags &f = condition & 4 ? d->flagB : d->flagA;
    bool want = condition & 2;
    switch (condition & 0x1F8) {
    case 0x080: return f.c == want;
    case 0x088: return f.z == want;
    case 0x090: return f.ov0 == want;
    case 0x098: return f.ov1 == want;
    case 0x0A0: return f.s0 == want;
    case 0x0A8: return f.s1 == want;
    default: break;
    }
    switch (condition) {
    case 0x0B0: return (d->dp & 0xF) == 0;
    case 0x0B1: return (d->dp & 0xF) != 0;
    case 0x0B2: return (d->dp & 0xF) == 0xF;
    case 0x0B3: return (d->dp & 0xF) != 0xF;
    case 0x0B4: return !d->siack;
    case 0x0B6: return d->siack;
    case 0x0B8: return !d->soack;
    case 0x0BA: return d->soack;
    case 0x0BC: return !d->rqm;
    case 0x0BE: return d->rqm;
    default: return false;
    }
}

DSP1_INLINE void jump(Dsp1 *d, uint32_t word, uint16_t &pc) {
    unsigned condition = word >> 13 & 0x1FF;
    uint16_t target = word >> 2 & kPcMask;
    switch (condition) {
    case 0x000: pc = d->so & kPcMask; return; // JMPSO
    case 0x100:
    case 0x101: pc = target; return;
    case 0x140:
    case 0x141: // CALL: PC already points past the call
        d->stack[d->sp & kSpMask] = pc;
        d->sp = (d->sp + 1) & kSpMask;
        pc = target;
        return;
    default:
        // The flag conditions sit at $080-$0BE: odd codes below $0B0 name
        // nothing.
        if (condition < 0x080 || condition > 0x0BE) return;
        if (condition < 0x0B0 && (condition & 1)) return;
        if (flag_condition(d, condition)) pc = target;
        return;
    }
}

DSP1_INLINE void operation(Dsp1 *d, uint32_t word) {
    unsigned destination = word & 15;
    uint16_t bus = read_source(d, word >> 4 & 15);
    run_alu(d, word, bus);
    write_destination(d, destination, bus);
    if (destination != 4) {
        unsigned low = d->dp & 0xF;
        switch (word >> 13 & 3) {
        case 1: low = (low + 1) & 0xF; break;
        case 2: low = (low - 1) & 0xF; break;
        case 3: low = 0; break;
        default: break;
        }
        d->dp = ((d->dp & 0xF0) ^ ((word >> 9 & 0xF) << 4)) | low;
    }
    if (destination != 5 && (word >> 8 & 1)) d->rp = (d->rp - 1) & kRpMask;
}

// One instruction. The multiplier's inputs change only through moves to
// K and L, which run it (write_destination); the run loops run it once
// more after their first instruction, which makes M and N right even when
// K and L were set from outside (a load, a test). No instruction clears RQM
// (a move to the status register keeps it), so an instruction raised RQM
// exactly when it is set afterwards and was clear before; a jump on RQM
// therefore sees the value from before the instruction.
DSP1_INLINE void step(Dsp1 *d, uint16_t &pc) {
    uint32_t word = d->programRom[pc & kPcMask];
    pc = (pc + 1) & kPcMask;
    switch (word >> 22 & 3) {
    case 0: operation(d, word); break;
    case 1:
        operation(d, word);
        d->sp = (d->sp - 1) & kSpMask;
        pc = d->stack[d->sp] & kPcMask;
        break;
    case 2: jump(d, word, pc); break;
    default: write_destination(d, word & 15, (uint16_t)(word >> 6)); break;
    }
}

DSP1_INLINE uint64_t steps_owed(int64_t owed, uint64_t max_steps) {
    if (owed <= 0) return 0;
    return (uint64_t)owed < max_steps ? (uint64_t)owed : max_steps;
}

} // namespace

uint16_t dsp1_status_word(const Dsp1 *d) {
    return (uint16_t)(d->rqm << 15 | d->usf1 << 14 | d->usf0 << 13 | (d->drs && !d->drc) << 12 |
                      d->dma << 11 | d->drc << 10 | d->soc << 9 | d->sic << 8 | d->ei << 7 |
                      d->p1 << 1 | d->p0);
}

void dsp1_clear_registers(Dsp1 *d) {
    for (uint16_t &entry : d->stack) entry = 0;
    d->pc = d->rp = d->dp = 0;
    d->sp = 0;
    d->si = d->so = d->k = d->l = d->m = d->n = d->a = d->b = d->tr = d->trb = d->dr = 0;
    d->p0 = d->p1 = d->ei = d->sic = d->soc = d->drc = d->dma = d->drs = 0;
    d->usf0 = d->usf1 = d->rqm = d->siack = d->soack = 0;
    d->flagA = Dsp1Flags{};
    d->flagB = Dsp1Flags{};
}

uint64_t dsp1_core_run(void *chip, int64_t *owed, uint64_t max_steps) {
    Dsp1 *d = (Dsp1 *)chip;
    uint64_t count = steps_owed(*owed, max_steps);
    if (!count) return 0;
    // PC lives in a register for the run (nothing else reads it meanwhile).
    uint16_t pc = d->pc;
    step(d, pc);
    multiply(d);
    for (uint64_t i = 1; i < count; i++) step(d, pc);
    d->pc = pc;
    *owed -= (int64_t)count;
    d->instructions += count;
    return count;
}

uint64_t dsp1_core_run_traced(void *chip, int64_t *owed, uint64_t max_steps) {
    Dsp1 *d = (Dsp1 *)chip;
    uint64_t count = steps_owed(*owed, max_steps);
    uint16_t pc = d->pc;
    for (uint64_t i = 0; i < count; i++) {
        bool waiting = !d->rqm;
        step(d, pc);
        if (i == 0) multiply(d);
        d->instructions++;
        if (waiting && d->rqm) dsp1_trace_request(d);
    }
    d->pc = pc;
    *owed -= (int64_t)count;
    return count;
}
