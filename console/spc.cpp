// The SPC700 instruction set: one case per opcode of a 256-way branch, with
// the arithmetic block (OR, AND, EOR, CMP, ADC, SBC over nine addressing
// forms) and the shift block (ASL, ROL, LSR, ROR, DEC, INC over four) decoded
// from the opcode's bits. The executor is a template over its bus, so the
// APU's bus and plain RAM each get their own compiled copy.
//
// Settled behaviour where descriptions of the chip differ:
//  - A register store to memory (MOV mem, A/X/Y in every direct-page,
//    absolute and indexed form), MOV dp, #imm and MOVW dp, YA read the target
//    before writing it (reading a timer counter there clears it); MOV (X)+, A
//    and MOV dp, dp write without that read.
//  - A 16-bit operand in the direct page wraps within the page; MOVW dp, YA
//    writes the low byte first.
//  - ADDW/SUBW: C from bit 16, V the signed 16-bit overflow, H the carry
//    (ADDW) or no-borrow (SUBW) out of bit 11, Z and N from the result;
//    CMPW sets C, Z and N only.
//  - MUL: Z and N from Y, the result's high byte.
//  - DIV: A = YA / X (low 8 bits), Y = YA mod X, V = quotient above 255; by
//    zero A = $FF, Y = the old A, V = 1, Z = 0. H = Y's low nibble >= X's,
//    from the old Y. (The chip's own results for quotients above 511 are
//    not reproduced.)
//  - CLRV clears H too. SLEEP and STOP halt until the APU is reset.
//  - Conditional branches, BBS/BBC, CBNE and DBNZ add 2 cycles when taken.
#include "console/spc.h"

#include "console/apu.h"
#include "console/apu_ipl_rom.h"
#include "runtime/state_stream.h"

#include <initializer_list>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Base cycles per opcode.
const uint8_t kCycles[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6,  8, // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4,  6, // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5,  4, // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3,  8, // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6,  6, // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4,  3, // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5,  5, // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3,  6, // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4,  5, // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5, // 9x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4,  4, // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3,  4, // Bx
    2, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4,  9, // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6,  3, // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4,  3, // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4,  3, // Fx
};

const int kTakenBranchCycles = 2;
const uint16_t kStackPage = 0x0100;
const uint16_t kResetVector = 0xFFFE;
const uint16_t kBrkVector = 0xFFDE;
const uint16_t kPcallPage = 0xFF00;

// ---------------------------------------------------------------------------
// Trace ring

enum { kTraceEntries = 65536 };

int8_t s_trace_on = -1; // < 0: not read yet
uint16_t s_trace_pc[kTraceEntries];
uint8_t s_trace_op[kTraceEntries];
uint32_t s_trace_next;  // free-running
uint32_t s_trace_count; // saturates at kTraceEntries

bool trace_on(void) {
    if (s_trace_on < 0) s_trace_on = getenv("QUARNEL_SPC_TRACE") != nullptr;
    return s_trace_on != 0;
}

void trace_record(uint16_t pc, uint8_t opcode) {
    uint32_t slot = s_trace_next++ & (kTraceEntries - 1);
    s_trace_pc[slot] = pc;
    s_trace_op[slot] = opcode;
    if (s_trace_count < kTraceEntries) s_trace_count++;
}

void trace_dump_halt(uint16_t pc, uint8_t opcode) {
    fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n", pc, opcode,
            opcode == 0xEF ? "SLEEP" : "STOP", s_trace_count);
    for (uint32_t k = s_trace_count; k > 0; k--) {
        uint32_t slot = (s_trace_next - k) & (kTraceEntries - 1);
        fprintf(stderr, "[spc] %04x: %02x\n", s_trace_pc[slot], s_trace_op[slot]);
    }
    s_trace_count = 0;
}

// ---------------------------------------------------------------------------
// Buses

// apu_cpuRead and apu_cpuWrite with RAM and the boot ROM inline: only the
// register page ($00F0-$00FF) takes the call.
struct ApuBus {
    Apu *apu;
    uint8_t read(uint16_t address) const {
        if ((address & 0xFFF0) == 0x00F0) return apu_cpuRead(apu, address);
        if (address >= kApuIplRomBase && apu->iplVisible)
            return kApuIplRom[address - kApuIplRomBase];
        return apu->ram[address];
    }
    void write(uint16_t address, uint8_t value) const {
        if ((address & 0xFFF0) == 0x00F0) {
            apu_cpuWrite(apu, address, value);
            return;
        }
        apu->ram[address] = value;
    }
};

struct RamBus {
    uint8_t *ram;
    uint8_t read(uint16_t address) const { return ram[address]; }
    void write(uint16_t address, uint8_t value) const { ram[address] = value; }
};

// ---------------------------------------------------------------------------
// Executor

enum AluKind { kOr, kAnd, kEor, kCmp, kAdc, kSbc };
enum ShiftKind { kAsl, kRol, kLsr, kRor, kDec, kInc };

template <typename Bus>
struct Exec {
    Spc *s;
    Bus bus;

    uint8_t rd(uint16_t address) { return bus.read(address); }
    void wr(uint16_t address, uint8_t value) { bus.write(address, value); }
    // A register store: the target is read first.
    void store(uint16_t address, uint8_t value) {
        rd(address);
        wr(address, value);
    }
    [[gnu::always_inline]] uint8_t fetch() { return rd(s->pc++); }
    uint16_t fetch_word() {
        uint8_t low = fetch();
        return (uint16_t)(low | fetch() << 8);
    }

    // Addresses
    uint16_t dp(uint8_t offset) { return (uint16_t)((s->p ? 0x0100 : 0) | offset); }
    uint16_t dp_word(uint8_t offset) {
        uint8_t low = rd(dp(offset));
        return (uint16_t)(low | rd(dp((uint8_t)(offset + 1))) << 8);
    }
    uint16_t at_dp() { return dp(fetch()); }
    uint16_t at_dp_x() { return dp((uint8_t)(fetch() + s->x)); }
    uint16_t at_dp_y() { return dp((uint8_t)(fetch() + s->y)); }
    uint16_t at_abs_x() { return (uint16_t)(fetch_word() + s->x); }
    uint16_t at_abs_y() { return (uint16_t)(fetch_word() + s->y); }
    uint16_t at_ind_x() { // (X)
        return dp(s->x);
    }
    uint16_t at_dp_x_ind() { // [dp+X]
        return dp_word((uint8_t)(fetch() + s->x));
    }
    uint16_t at_dp_ind_y() { // [dp]+Y
        return (uint16_t)(dp_word(fetch()) + s->y);
    }

    // Flags and stack
    void nz(uint8_t value) {
        s->n = value >> 7;
        s->z = value == 0;
    }
    void nz16(uint16_t value) {
        s->n = value >> 15;
        s->z = value == 0;
    }
    void push(uint8_t value) {
        wr(kStackPage | s->sp, value);
        s->sp--;
    }
    uint8_t pop() {
        s->sp++;
        return rd(kStackPage | s->sp);
    }
    void push_pc() {
        push((uint8_t)(s->pc >> 8));
        push((uint8_t)s->pc);
    }
    void pop_pc() {
        uint8_t low = pop();
        s->pc = (uint16_t)(low | pop() << 8);
    }
    void call(uint16_t target) {
        push_pc();
        s->pc = target;
    }
    // Fetches the displacement; a taken branch adds 2 cycles.
    [[gnu::always_inline]] void branch(bool taken) {
        int8_t displacement = (int8_t)fetch();
        if (!taken) return;
        s->pc = (uint16_t)(s->pc + displacement);
        s->cycles += kTakenBranchCycles;
    }

    // Operations
    uint8_t adc(uint8_t a, uint8_t b) {
        unsigned r = a + b + s->c;
        s->v = ((~(a ^ b) & (a ^ r)) >> 7) & 1;
        s->h = ((a ^ b ^ r) >> 4) & 1;
        s->c = r > 0xFF;
        nz((uint8_t)r);
        return (uint8_t)r;
    }
    void compare(uint8_t a, uint8_t b) {
        s->c = a >= b;
        nz((uint8_t)(a - b));
    }
    // CMP returns `a` unchanged.
    uint8_t alu(unsigned kind, uint8_t a, uint8_t b) {
        uint8_t r;
        switch (kind) {
        case kOr: r = a | b; break;
        case kAnd: r = a & b; break;
        case kEor: r = a ^ b; break;
        case kCmp: compare(a, b); return a;
        case kAdc: return adc(a, b);
        default: return adc(a, (uint8_t)~b);
        }
        nz(r);
        return r;
    }
    uint8_t shift(unsigned kind, uint8_t v) {
        uint8_t r;
        switch (kind) {
        case kAsl:
            s->c = v >> 7;
            r = (uint8_t)(v << 1);
            break;
        case kRol:
            r = (uint8_t)(v << 1 | s->c);
            s->c = v >> 7;
            break;
        case kLsr:
            s->c = v & 1;
            r = v >> 1;
            break;
        case kRor:
            r = (uint8_t)(v >> 1 | s->c << 7);
            s->c = v & 1;
            break;
        case kDec: r = (uint8_t)(v - 1); break;
        default: r = (uint8_t)(v + 1); break;
        }
        nz(r);
        return r;
    }

    // Rows 0-B, columns 4-9: OR, AND, EOR, CMP, ADC, SBC (kind = row / 2).
    void alu_block(uint8_t op) {
        unsigned kind = op >> 5;
        uint16_t address;
        switch (op & 0x1F) {
        case 0x04: address = at_dp(); break;
        case 0x14: address = at_dp_x(); break;
        case 0x05: address = fetch_word(); break;
        case 0x15: address = at_abs_x(); break;
        case 0x06: address = at_ind_x(); break;
        case 0x16: address = at_abs_y(); break;
        case 0x07: address = at_dp_x_ind(); break;
        case 0x17: address = at_dp_ind_y(); break;
        case 0x08: s->a = alu(kind, s->a, fetch()); return;
        case 0x18: { // dp, #imm
            uint8_t imm = fetch();
            uint16_t target = at_dp();
            alu_to_memory(kind, target, imm);
            return;
        }
        case 0x09: { // dp, dp
            uint8_t source = rd(at_dp());
            alu_to_memory(kind, at_dp(), source);
            return;
        }
        default: { // (X), (Y)
            uint8_t source = rd(dp(s->y));
            alu_to_memory(kind, at_ind_x(), source);
            return;
        }
        }
        s->a = alu(kind, s->a, rd(address));
    }
    void alu_to_memory(unsigned kind, uint16_t target, uint8_t source) {
        uint8_t r = alu(kind, rd(target), source);
        if (kind != kCmp) wr(target, r);
    }

    // Rows 0-B, columns B-C: ASL, ROL, LSR, ROR, DEC, INC (kind = row / 2).
    void shift_block(uint8_t op) {
        unsigned kind = op >> 5;
        uint16_t address;
        switch (op & 0x1F) {
        case 0x0B: address = at_dp(); break;
        case 0x1B: address = at_dp_x(); break;
        case 0x0C: address = fetch_word(); break;
        default: s->a = shift(kind, s->a); return;
        }
        wr(address, shift(kind, rd(address)));
    }

    // OR1, AND1, EOR1, MOV1, NOT1 on a 13-bit address and a bit number.
    void bit_op(uint8_t op) {
        uint16_t operand = fetch_word();
        uint16_t address = operand & 0x1FFF;
        uint8_t bit = (uint8_t)(operand >> 13);
        uint8_t value = rd(address);
        uint8_t m = (value >> bit) & 1;
        switch (op) {
        case 0x0A: s->c |= m; break;
        case 0x2A: s->c |= m ^ 1; break;
        case 0x4A: s->c &= m; break;
        case 0x6A: s->c &= m ^ 1; break;
        case 0x8A: s->c ^= m; break;
        case 0xAA: s->c = m; break;
        case 0xCA: wr(address, (uint8_t)((value & ~(1 << bit)) | s->c << bit)); break;
        default: wr(address, (uint8_t)(value ^ 1 << bit)); break; // NOT1
        }
    }

    // INCW/DECW: low byte read and written, then the high byte.
    void step_word(int delta) {
        uint8_t offset = fetch();
        uint16_t low_at = dp(offset), high_at = dp((uint8_t)(offset + 1));
        uint8_t low = rd(low_at);
        uint16_t word = (uint16_t)((low | rd(high_at) << 8) + delta);
        wr(low_at, (uint8_t)word);
        wr(high_at, (uint8_t)(word >> 8));
        nz16(word);
    }
    uint16_t ya() { return (uint16_t)(s->y << 8 | s->a); }
    void set_ya(uint16_t value) {
        s->a = (uint8_t)value;
        s->y = (uint8_t)(value >> 8);
    }
    void addw(uint16_t m) {
        uint16_t old = ya();
        unsigned r = old + m;
        s->c = r > 0xFFFF;
        s->v = ((~(old ^ m) & (old ^ r)) >> 15) & 1;
        s->h = ((old ^ m ^ r) >> 12) & 1;
        set_ya((uint16_t)r);
        nz16((uint16_t)r);
    }
    void subw(uint16_t m) {
        uint16_t old = ya();
        unsigned r = (unsigned)old - m;
        s->c = old >= m;
        s->v = (((old ^ m) & (old ^ r)) >> 15) & 1;
        s->h = (((old ^ m ^ r) >> 12) & 1) ^ 1;
        set_ya((uint16_t)r);
        nz16((uint16_t)r);
    }
    void div() {
        uint16_t dividend = ya();
        uint8_t old_a = s->a;
        s->h = (s->y & 0x0F) >= (s->x & 0x0F);
        if (s->x) {
            unsigned quotient = dividend / s->x;
            s->y = (uint8_t)(dividend % s->x);
            s->a = (uint8_t)quotient;
            s->v = quotient > 0xFF;
            s->z = s->a == 0;
        } else {
            s->a = 0xFF;
            s->y = old_a;
            s->v = 1;
            s->z = 0;
        }
        s->n = s->a >> 7;
    }
    void daa() {
        if (s->c || s->a > 0x99) {
            s->a += 0x60;
            s->c = 1;
        }
        if (s->h || (s->a & 0x0F) > 9) s->a += 6;
        nz(s->a);
    }
    void das() {
        if (!s->c || s->a > 0x99) {
            s->a -= 0x60;
            s->c = 0;
        }
        if (!s->h || (s->a & 0x0F) > 9) s->a -= 6;
        nz(s->a);
    }
    uint8_t load(uint8_t value) {
        nz(value);
        return value;
    }

    // Inlined into run_opcode (the decode switch is the step itself).
    [[gnu::always_inline]] inline void spc_doOpcode(uint8_t op);
};

template <typename Bus>
void Exec<Bus>::spc_doOpcode(uint8_t op) {
    switch (op) {
    // Column 0: NOP, branches, flag operations
    case 0x00: break;
    case 0x10: branch(!s->n); break;
    case 0x30: branch(s->n); break;
    case 0x50: branch(!s->v); break;
    case 0x70: branch(s->v); break;
    case 0x90: branch(!s->c); break;
    case 0xB0: branch(s->c); break;
    case 0xD0: branch(!s->z); break;
    case 0xF0: branch(s->z); break;
    case 0x20: s->p = 0; break;
    case 0x40: s->p = 1; break;
    case 0x60: s->c = 0; break;
    case 0x80: s->c = 1; break;
    case 0xA0: s->i = 1; break;
    case 0xC0: s->i = 0; break;
    case 0xE0: s->v = s->h = 0; break;

    // Column 1: TCALL n
    case 0x01:
    case 0x11:
    case 0x21:
    case 0x31:
    case 0x41:
    case 0x51:
    case 0x61:
    case 0x71:
    case 0x81:
    case 0x91:
    case 0xA1:
    case 0xB1:
    case 0xC1:
    case 0xD1:
    case 0xE1:
    case 0xF1: {
        uint16_t vector = (uint16_t)(kBrkVector - 2 * (op >> 4));
        uint8_t low = rd(vector);
        call((uint16_t)(low | rd((uint16_t)(vector + 1)) << 8));
        break;
    }

    // Column 2: SET1 / CLR1 dp.bit
    case 0x02:
    case 0x22:
    case 0x42:
    case 0x62:
    case 0x82:
    case 0xA2:
    case 0xC2:
    case 0xE2: {
        uint16_t address = at_dp();
        wr(address, (uint8_t)(rd(address) | 1 << (op >> 5)));
        break;
    }
    case 0x12:
    case 0x32:
    case 0x52:
    case 0x72:
    case 0x92:
    case 0xB2:
    case 0xD2:
    case 0xF2: {
        uint16_t address = at_dp();
        wr(address, (uint8_t)(rd(address) & ~(1 << (op >> 5))));
        break;
    }

    // Column 3: BBS / BBC dp.bit, rel
    case 0x03:
    case 0x23:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0xA3:
    case 0xC3:
    case 0xE3: branch((rd(at_dp()) >> (op >> 5)) & 1); break;
    case 0x13:
    case 0x33:
    case 0x53:
    case 0x73:
    case 0x93:
    case 0xB3:
    case 0xD3:
    case 0xF3: branch(!((rd(at_dp()) >> (op >> 5)) & 1)); break;

    // Rows C-F, columns 4-9: moves
    case 0xC4: store(at_dp(), s->a); break;
    case 0xD4: store(at_dp_x(), s->a); break;
    case 0xE4: s->a = load(rd(at_dp())); break;
    case 0xF4: s->a = load(rd(at_dp_x())); break;
    case 0xC5: store(fetch_word(), s->a); break;
    case 0xD5: store(at_abs_x(), s->a); break;
    case 0xE5: s->a = load(rd(fetch_word())); break;
    case 0xF5: s->a = load(rd(at_abs_x())); break;
    case 0xC6: store(at_ind_x(), s->a); break;
    case 0xD6: store(at_abs_y(), s->a); break;
    case 0xE6: s->a = load(rd(at_ind_x())); break;
    case 0xF6: s->a = load(rd(at_abs_y())); break;
    case 0xC7: store(at_dp_x_ind(), s->a); break;
    case 0xD7: store(at_dp_ind_y(), s->a); break;
    case 0xE7: s->a = load(rd(at_dp_x_ind())); break;
    case 0xF7: s->a = load(rd(at_dp_ind_y())); break;
    case 0xC8: compare(s->x, fetch()); break;
    case 0xD8: store(at_dp(), s->x); break;
    case 0xE8: s->a = load(fetch()); break;
    case 0xF8: s->x = load(rd(at_dp())); break;
    case 0xC9: store(fetch_word(), s->x); break;
    case 0xD9: store(at_dp_y(), s->x); break;
    case 0xE9: s->x = load(rd(fetch_word())); break;
    case 0xF9: s->x = load(rd(at_dp_y())); break;

    // Column A: bit operations on memory, word operations, MOV dp, dp
    case 0x0A:
    case 0x2A:
    case 0x4A:
    case 0x6A:
    case 0x8A:
    case 0xAA:
    case 0xCA:
    case 0xEA: bit_op(op); break;
    case 0x1A: step_word(-1); break;
    case 0x3A: step_word(1); break;
    case 0x5A: {
        uint16_t m = dp_word(fetch());
        uint16_t old = ya();
        s->c = old >= m;
        nz16((uint16_t)(old - m));
        break;
    }
    case 0x7A: addw(dp_word(fetch())); break;
    case 0x9A: subw(dp_word(fetch())); break;
    case 0xBA:
        set_ya(dp_word(fetch()));
        nz16(ya());
        break;
    case 0xDA: {
        uint8_t offset = fetch();
        rd(dp(offset));
        wr(dp(offset), s->a);
        wr(dp((uint8_t)(offset + 1)), s->y);
        break;
    }
    case 0xFA: {
        uint8_t value = rd(at_dp());
        wr(at_dp(), value);
        break;
    }

    // Rows C-F, columns B-C
    case 0xCB: store(at_dp(), s->y); break;
    case 0xDB: store(at_dp_x(), s->y); break;
    case 0xEB: s->y = load(rd(at_dp())); break;
    case 0xFB: s->y = load(rd(at_dp_x())); break;
    case 0xCC: store(fetch_word(), s->y); break;
    case 0xDC: s->y = load((uint8_t)(s->y - 1)); break;
    case 0xEC: s->y = load(rd(fetch_word())); break;
    case 0xFC: s->y = load((uint8_t)(s->y + 1)); break;

    // Column D: stack pushes, register moves
    case 0x0D: push(spc_getPsw(s)); break;
    case 0x2D: push(s->a); break;
    case 0x4D: push(s->x); break;
    case 0x6D: push(s->y); break;
    case 0x1D: s->x = load((uint8_t)(s->x - 1)); break;
    case 0x3D: s->x = load((uint8_t)(s->x + 1)); break;
    case 0x5D: s->x = load(s->a); break;
    case 0x7D: s->a = load(s->x); break;
    case 0x8D: s->y = load(fetch()); break;
    case 0x9D: s->x = load(s->sp); break;
    case 0xAD: compare(s->y, fetch()); break;
    case 0xBD: s->sp = s->x; break;
    case 0xCD: s->x = load(fetch()); break;
    case 0xDD: s->a = load(s->y); break;
    case 0xED: s->c ^= 1; break;
    case 0xFD: s->y = load(s->a); break;

    // Column E
    case 0x0E:
    case 0x4E: { // TSET1 / TCLR1 !abs
        uint16_t address = fetch_word();
        uint8_t value = rd(address);
        nz((uint8_t)(s->a - value));
        wr(address, op == 0x0E ? (uint8_t)(value | s->a) : (uint8_t)(value & ~s->a));
        break;
    }
    case 0x1E: compare(s->x, rd(fetch_word())); break;
    case 0x3E: compare(s->x, rd(at_dp())); break;
    case 0x5E: compare(s->y, rd(fetch_word())); break;
    case 0x7E: compare(s->y, rd(at_dp())); break;
    case 0x2E: branch(s->a != rd(at_dp())); break;
    case 0xDE: branch(s->a != rd(at_dp_x())); break;
    case 0x6E: {
        uint16_t address = at_dp();
        uint8_t value = (uint8_t)(rd(address) - 1);
        wr(address, value);
        branch(value != 0);
        break;
    }
    case 0xFE:
        s->y--;
        branch(s->y != 0);
        break;
    case 0x8E: spc_setPsw(s, pop()); break;
    case 0xAE: s->a = pop(); break;
    case 0xCE: s->x = pop(); break;
    case 0xEE: s->y = pop(); break;
    case 0x9E: div(); break;
    case 0xBE: das(); break;

    // Column F
    case 0x0F: { // BRK
        push_pc();
        push(spc_getPsw(s));
        s->b = 1;
        s->i = 0;
        uint8_t low = rd(kBrkVector);
        s->pc = (uint16_t)(low | rd(kBrkVector + 1) << 8);
        break;
    }
    case 0x1F: { // JMP [!abs+X]
        uint16_t pointer = at_abs_x();
        uint8_t low = rd(pointer);
        s->pc = (uint16_t)(low | rd((uint16_t)(pointer + 1)) << 8);
        break;
    }
    case 0x2F: { // BRA: always taken, its 4 cycles are the base count
        int8_t displacement = (int8_t)fetch();
        s->pc = (uint16_t)(s->pc + displacement);
        break;
    }
    case 0x3F: {
        uint16_t target = fetch_word();
        call(target);
        break;
    }
    case 0x4F: {
        uint8_t offset = fetch();
        call(kPcallPage | offset);
        break;
    }
    case 0x5F: s->pc = fetch_word(); break;
    case 0x6F: pop_pc(); break;
    case 0x7F:
        spc_setPsw(s, pop());
        pop_pc();
        break;
    case 0x8F: {
        uint8_t imm = fetch();
        store(at_dp(), imm);
        break;
    }
    case 0x9F: s->a = load((uint8_t)(s->a >> 4 | s->a << 4)); break;
    case 0xAF:
        wr(at_ind_x(), s->a);
        s->x++;
        break;
    case 0xBF:
        s->a = load(rd(at_ind_x()));
        s->x++;
        break;
    case 0xCF: {
        uint16_t product = (uint16_t)(s->y * s->a);
        set_ya(product);
        nz(s->y);
        break;
    }
    case 0xDF: daa(); break;
    case 0xEF:
    case 0xFF: s->stopped = 1; break;

    // Rows 0-B: the arithmetic block (columns 4-9) and the shift block
    // (columns B-C).
    default:
        if ((op & 0x0F) <= 0x09)
            alu_block(op);
        else
            shift_block(op);
        break;
    }
}

template <typename Bus>
int run_opcode(Spc *spc, Bus bus) {
    spc->cycles = 0;
    if (spc->stopped) return 1;
    Exec<Bus> exec{spc, bus};
    uint16_t at = spc->pc;
    uint8_t op = exec.fetch();
    bool tracing = trace_on();
    if (tracing) trace_record(at, op);
    spc->cycles = kCycles[op];
    exec.spc_doOpcode(op);
    if (spc->stopped && tracing) trace_dump_halt(at, op);
    return spc->cycles;
}

} // namespace

bool spc_tracing(void) {
    return trace_on();
}

Spc *spc_init(Apu *apu) {
    Spc *spc = (Spc *)calloc(1, sizeof(Spc));
    if (spc) spc->apu = apu;
    return spc;
}

void spc_free(Spc *spc) {
    free(spc);
}

void spc_reset(Spc *spc) {
    Apu *apu = spc->apu;
    *spc = Spc{};
    spc->apu = apu;
    uint8_t low = apu_cpuRead(apu, kResetVector);
    spc->pc = (uint16_t)(low | apu_cpuRead(apu, kResetVector + 1) << 8);
}

int spc_runOpcode(Spc *spc) {
    return run_opcode(spc, ApuBus{spc->apu});
}

int spc_runOpcodeOnRam(Spc *spc, uint8_t *ram) {
    return run_opcode(spc, RamBus{ram});
}

uint8_t spc_getPsw(const Spc *spc) {
    return (uint8_t)(spc->n << 7 | spc->v << 6 | spc->p << 5 | spc->b << 4 | spc->h << 3 |
                     spc->i << 2 | spc->z << 1 | spc->c);
}

void spc_setPsw(Spc *spc, uint8_t psw) {
    spc->n = psw >> 7;
    spc->v = (psw >> 6) & 1;
    spc->p = (psw >> 5) & 1;
    spc->b = (psw >> 4) & 1;
    spc->h = (psw >> 3) & 1;
    spc->i = (psw >> 2) & 1;
    spc->z = (psw >> 1) & 1;
    spc->c = psw & 1;
}

void spc_saveload(Spc *spc, RtlStateStream *stream) {
    rtl_stream_u8(stream, &spc->a);
    rtl_stream_u8(stream, &spc->x);
    rtl_stream_u8(stream, &spc->y);
    rtl_stream_u8(stream, &spc->sp);
    rtl_stream_u16(stream, &spc->pc);
    for (uint8_t *flag : {&spc->c, &spc->z, &spc->v, &spc->n, &spc->i, &spc->h, &spc->p, &spc->b})
        rtl_stream_u8(stream, flag);
    rtl_stream_u8(stream, &spc->stopped);
    if (RtlStateStreamSaving(stream)) return;
    for (uint8_t *flag :
         {&spc->c, &spc->z, &spc->v, &spc->n, &spc->i, &spc->h, &spc->p, &spc->b, &spc->stopped})
        *flag = *flag != 0;
}
