// The interpreter step and the 65816 instruction set: interrupt entry, the
// idle states, and one case per opcode of a 256-way branch with shared address
// and operation functions. Every memory operand is an operand pair (the
// addresses of its low and high byte); 16-bit data, pointer and vector reads
// offer the pair to the owner's word callbacks first, everything else goes
// through read8 and write8. The step allocates nothing and calls nothing
// indirectly but the owner's bus callbacks.
//
// Deliberate differences from the hardware, kept because the rest of the
// system depends on them:
//  1. Emulation-mode stack: every push and pull, including those of PEA, PEI,
//     PER, PHD, PLD, PLB, JSL and RTL, keeps S in page 1 after each byte (a
//     pull wraps S into page 1 before it reads); the hardware lets the newer
//     instructions reach past page 1.
//  2. Direct-page and stack-relative addresses, and the pointers read from
//     them, never wrap inside a 256-byte page, in emulation mode too; they
//     wrap in bank 0 only.
//  3. PEA $C2AE sets Y to 0 before it pushes (every instance, every mode).
//  4. IRQ and NMI push PB, PC and P in both modes (4 bytes) and use the native
//     vectors ($00FFEE, $00FFEA) in emulation mode too; the pushed P carries
//     the X flag in bit 4, so an emulation-mode IRQ or NMI pushes bit 4 set
//     where the hardware pushes a clear break bit. An entry costs 8 cycles in
//     both modes.
//  5. COP pushes PB in emulation mode too, vectors through $00FFE4 in both
//     modes and costs 8 cycles in both modes.
//  6. RTI pulls PB in emulation mode too (matching 4 and 5) and costs 7
//     cycles in both modes.
//  7. BRK costs its base 7 cycles in both modes (the hardware takes 8 in
//     native mode).
//  8. A taken branch costs no extra cycle for crossing a page in emulation
//     mode.
//  9. No dummy reads or writes and no open-bus value: every access is one the
//     instruction needs; the owner's callbacks decide what unmapped addresses
//     return. JSL fetches all three operand bytes before it pushes.
// 10. MVN and MVP move one byte per step (7 cycles each); interrupts are
//     taken between bytes.
#include "runtime/interp816.h"

#include "runtime/interp816_internal.h"
#include "runtime/interp816_lengths.h"

#include <stdio.h>
#include <string.h>

uint32_t g_interp816_cur_pc;

// Cycles of each opcode in its shortest form: 8-bit operands, low byte of D
// zero, no page crossing, branch not taken.
static const uint8_t cyclesPerOpcode[256] = {
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5, // 0_
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5, // 1_
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5, // 2_
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5, // 3_
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5, // 4_
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5, // 5_
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5, // 6_
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5, // 7_
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5, // 8_
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5, // 9_
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5, // A_
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5, // B_
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5, // C_
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5, // D_
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5, // E_
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5, // F_
};

enum {
    kVectorCop = 0x00FFE4,
    kVectorBrkNative = 0x00FFE6,
    kVectorNmi = 0x00FFEA,
    kVectorIrq = 0x00FFEE,
    kVectorBrkEmulation = 0x00FFFE,
    kBrkReportLimit = 8,
};

// BRK reports printed by all instances since start.
static int s_brk_reports;

// ---------------------------------------------------------------------------
// Bus access

struct Pair {
    uint32_t lo, hi;
};

static inline uint8_t read8(Interp816 *p, uint32_t address) {
    return p->read8(p->user, address);
}

static inline void write8(Interp816 *p, uint32_t address, uint8_t value) {
    p->write8(p->user, address, value);
}

static inline uint16_t read_pair16(Interp816 *p, Pair pair) {
    uint16_t value;
    if (p->read16 && p->read16(p->user, pair.lo, pair.hi, &value)) return value;
    uint8_t low = read8(p, pair.lo);
    uint8_t high = read8(p, pair.hi);
    return (uint16_t)(low | high << 8);
}

// A 16-bit store: the word callback first, else two byte writes, low byte
// first or (read-modify-write instructions) high byte first.
static inline void interp816_writeWord(Interp816 *p, Pair pair, uint16_t value,
                                       bool high_byte_first) {
    if (p->write16 && p->write16(p->user, pair.lo, pair.hi, value, high_byte_first)) return;
    if (high_byte_first) {
        write8(p, pair.hi, (uint8_t)(value >> 8));
        write8(p, pair.lo, (uint8_t)value);
    } else {
        write8(p, pair.lo, (uint8_t)value);
        write8(p, pair.hi, (uint8_t)(value >> 8));
    }
}

static inline Pair bank0_pair(uint32_t address) {
    return {address & 0xFFFF, (address + 1) & 0xFFFF};
}

static inline Pair long_pair(uint32_t address) {
    address &= 0xFFFFFF;
    return {address, (address + 1) & 0xFFFFFF};
}

static inline uint32_t program_address(const Interp816 *p, uint16_t offset) {
    return (uint32_t)p->PB << 16 | offset;
}

static inline uint8_t fetch8(Interp816 *p) {
    if (p->fetchLeft) {
        p->fetchLeft--;
        p->PC++;
        return *p->fetchNext++;
    }
    uint8_t value = read8(p, program_address(p, p->PC));
    p->PC++;
    return value;
}

// Two held bytes are taken together: the same bytes, PC and count as two
// fetch8 calls, in fewer loads and stores.
static inline uint16_t fetch16(Interp816 *p) {
    if (p->fetchLeft >= 2) {
        const uint8_t *at = p->fetchNext;
        p->fetchLeft = (uint8_t)(p->fetchLeft - 2);
        p->fetchNext = at + 2;
        p->PC = (uint16_t)(p->PC + 2);
        return (uint16_t)(at[0] | at[1] << 8);
    }
    uint8_t low = fetch8(p);
    uint8_t high = fetch8(p);
    return (uint16_t)(low | high << 8);
}

static inline uint32_t fetch24(Interp816 *p) {
    uint16_t word = fetch16(p);
    return word | (uint32_t)fetch8(p) << 16;
}

static inline uint16_t read_vector(Interp816 *p, uint32_t vector) {
    return read_pair16(p, {vector, vector + 1});
}

// ---------------------------------------------------------------------------
// Stack: bank 0; kept in page 1 after every byte in emulation mode.

static inline void push8(Interp816 *p, uint8_t value) {
    write8(p, p->S, value);
    p->S--;
    if (p->E) p->S = (uint16_t)(0x0100 | (p->S & 0xFF));
}

static inline uint8_t pull8(Interp816 *p) {
    p->S++;
    if (p->E) p->S = (uint16_t)(0x0100 | (p->S & 0xFF));
    return read8(p, p->S);
}

static inline void push16(Interp816 *p, uint16_t value) {
    push8(p, (uint8_t)(value >> 8));
    push8(p, (uint8_t)value);
}

static inline uint16_t pull16(Interp816 *p) {
    uint8_t low = pull8(p);
    uint8_t high = pull8(p);
    return (uint16_t)(low | high << 8);
}

// ---------------------------------------------------------------------------
// Flags and register widths

static inline void set_nz8(Interp816 *p, uint8_t value) {
    p->N = value >> 7;
    p->Z = value == 0;
}

static inline void set_nz16(Interp816 *p, uint16_t value) {
    p->N = value >> 15;
    p->Z = value == 0;
}

// Writes an accumulator result in the accumulator's width (8-bit keeps the
// high byte) and sets N and Z.
static inline void set_a(Interp816 *p, uint16_t value) {
    if (p->M) {
        p->A = (uint16_t)((p->A & 0xFF00) | (value & 0xFF));
        set_nz8(p, (uint8_t)value);
    } else {
        p->A = value;
        set_nz16(p, value);
    }
}

// Writes an index result in the index width (8-bit clears the high byte) and
// sets N and Z.
static inline void set_index(Interp816 *p, uint16_t *reg, uint16_t value) {
    if (p->flagX) {
        *reg = value & 0xFF;
        set_nz8(p, (uint8_t)value);
    } else {
        *reg = value;
        set_nz16(p, value);
    }
}

// ---------------------------------------------------------------------------
// Addressing. Each function fetches the operand bytes, adds the mode's extra
// cycles and returns the operand pair.

static inline void charge_direct_page(Interp816 *p) {
    if (p->D & 0xFF) p->cycles++;
}

// An indexed read pays one cycle when the index is 16-bit or the sum leaves
// the base's page (a carry out of bit 15 counts too).
static inline void charge_indexed_read(Interp816 *p, uint32_t base, uint32_t sum) {
    if (!p->flagX || (base >> 8) != (sum >> 8)) p->cycles++;
}

// #imm: the operand is in the instruction stream; 16-bit when `wide`.
static inline Pair adrImm(Interp816 *p, bool wide) {
    Pair pair = {program_address(p, p->PC), program_address(p, (uint16_t)(p->PC + 1))};
    p->PC += wide ? 2 : 1;
    return pair;
}

static inline Pair adrDp(Interp816 *p) {
    uint8_t d = fetch8(p);
    charge_direct_page(p);
    return bank0_pair(p->D + d);
}

static inline Pair adrDpIndexed(Interp816 *p, uint16_t index) {
    uint8_t d = fetch8(p);
    charge_direct_page(p);
    return bank0_pair(p->D + d + index);
}

static inline Pair adrSr(Interp816 *p) {
    return bank0_pair(p->S + fetch8(p));
}

static inline Pair adrAbs(Interp816 *p) {
    return long_pair((uint32_t)p->DB << 16 | fetch16(p));
}

// a,X and a,Y; `read` selects the page-crossing surcharge.
static inline Pair adrAbsIndexed(Interp816 *p, uint16_t index, bool read) {
    uint16_t a = fetch16(p);
    if (read) charge_indexed_read(p, a, (uint32_t)a + index);
    return long_pair(((uint32_t)p->DB << 16 | a) + index);
}

static inline Pair interp816_adrAbx(Interp816 *p, bool read) {
    return adrAbsIndexed(p, p->X, read);
}

static inline Pair interp816_adrAby(Interp816 *p, bool read) {
    return adrAbsIndexed(p, p->Y, read);
}

static inline Pair interp816_adrAbl(Interp816 *p) {
    return long_pair(fetch24(p));
}

static inline Pair interp816_adrAlx(Interp816 *p) {
    return long_pair(fetch24(p) + p->X);
}

// (d)
static inline Pair interp816_adrIdp(Interp816 *p) {
    Pair pointer = adrDp(p);
    return long_pair((uint32_t)p->DB << 16 | read_pair16(p, pointer));
}

// (d,X)
static inline Pair interp816_adrIdx(Interp816 *p) {
    Pair pointer = adrDpIndexed(p, p->X);
    return long_pair((uint32_t)p->DB << 16 | read_pair16(p, pointer));
}

// (d),Y
static inline Pair interp816_adrIdy(Interp816 *p, bool read) {
    Pair pointer = adrDp(p);
    uint16_t base = read_pair16(p, pointer);
    if (read) charge_indexed_read(p, base, (uint32_t)base + p->Y);
    return long_pair(((uint32_t)p->DB << 16 | base) + p->Y);
}

// The 24-bit pointer of [d] and [d],Y: word at the pair, bank byte after it.
static inline uint32_t read_long_pointer(Interp816 *p) {
    uint8_t d = fetch8(p);
    charge_direct_page(p);
    uint32_t low_address = (uint32_t)(p->D + d) & 0xFFFF;
    uint16_t word = read_pair16(p, bank0_pair(low_address));
    return word | (uint32_t)read8(p, (low_address + 2) & 0xFFFF) << 16;
}

// [d]
static inline Pair interp816_adrIdl(Interp816 *p) {
    return long_pair(read_long_pointer(p));
}

// [d],Y
static inline Pair interp816_adrIly(Interp816 *p) {
    return long_pair(read_long_pointer(p) + p->Y);
}

// (d,S),Y
static inline Pair interp816_adrIsy(Interp816 *p) {
    Pair pointer = adrSr(p);
    return long_pair(((uint32_t)p->DB << 16 | read_pair16(p, pointer)) + p->Y);
}

// (a,X) of JMP and JSR: pointer inside the program bank.
static inline uint16_t interp816_adrIax(Interp816 *p) {
    uint16_t at = (uint16_t)(fetch16(p) + p->X);
    return read_pair16(p, {program_address(p, at), program_address(p, (uint16_t)(at + 1))});
}

// ---------------------------------------------------------------------------
// Operations on an operand pair

// Reads a data operand in the accumulator width; 16-bit costs one cycle more.
static inline uint16_t read_data_m(Interp816 *p, Pair pair) {
    if (p->M) return read8(p, pair.lo);
    p->cycles++;
    return read_pair16(p, pair);
}

// Reads a data operand in the index width; 16-bit costs one cycle more.
static inline uint16_t read_data_x(Interp816 *p, Pair pair) {
    if (p->flagX) return read8(p, pair.lo);
    p->cycles++;
    return read_pair16(p, pair);
}

static inline void store(Interp816 *p, Pair pair, uint16_t value, bool eight_bit) {
    if (eight_bit) {
        write8(p, pair.lo, (uint8_t)value);
    } else {
        p->cycles++;
        interp816_writeWord(p, pair, value, false);
    }
}

static inline void interp816_lda(Interp816 *p, Pair pair) {
    set_a(p, read_data_m(p, pair));
}
static inline void interp816_ldx(Interp816 *p, Pair pair) {
    set_index(p, &p->X, read_data_x(p, pair));
}
static inline void interp816_ldy(Interp816 *p, Pair pair) {
    set_index(p, &p->Y, read_data_x(p, pair));
}
static inline void interp816_sta(Interp816 *p, Pair pair) {
    store(p, pair, p->A, p->M);
}
static inline void interp816_stx(Interp816 *p, Pair pair) {
    store(p, pair, p->X, p->flagX);
}
static inline void interp816_sty(Interp816 *p, Pair pair) {
    store(p, pair, p->Y, p->flagX);
}
static inline void interp816_stz(Interp816 *p, Pair pair) {
    store(p, pair, 0, p->M);
}

static inline void interp816_and(Interp816 *p, Pair pair) {
    set_a(p, p->A & read_data_m(p, pair));
}
static inline void interp816_ora(Interp816 *p, Pair pair) {
    set_a(p, p->A | read_data_m(p, pair));
}
static inline void interp816_eor(Interp816 *p, Pair pair) {
    set_a(p, p->A ^ read_data_m(p, pair));
}

// V: the addends share their top bit and the sum's differs from it.
static inline uint8_t overflow(uint32_t a, uint32_t m, int32_t r, uint32_t top) {
    return ((~(a ^ m) & (m ^ (uint32_t)r)) & top) != 0;
}

// Adds m (already inverted for SBC) to A in the accumulator width, binary or
// decimal; `subtract` selects SBC's decimal adjustments.
static void add_with_carry8(Interp816 *p, uint32_t m, bool subtract) {
    uint32_t a = p->A & 0xFF;
    int32_t r;
    if (!p->flagD) {
        r = (int32_t)(a + m + p->C);
    } else if (!subtract) {
        int32_t lo = (int32_t)((a & 0x0F) + (m & 0x0F) + p->C);
        if (lo >= 0x0A) lo = ((lo + 0x06) & 0x0F) + 0x10;
        r = (int32_t)((a & 0xF0) + (m & 0xF0)) + lo;
    } else {
        int32_t lo = (int32_t)((a & 0x0F) + (m & 0x0F) + p->C);
        if (lo <= 0x0F) lo = (lo - 0x06) & 0x0F;
        r = (int32_t)((a & 0xF0) + (m & 0xF0)) + lo;
    }
    p->V = overflow(a, m, r, 0x80);
    if (p->flagD) {
        if (!subtract && r > 0x9F) r += 0x60;
        if (subtract && r < 0x100) r -= 0x60;
    }
    p->C = r > 0xFF;
    set_a(p, (uint16_t)(r & 0xFF));
}

static void add_with_carry16(Interp816 *p, uint32_t m, bool subtract) {
    uint32_t a = p->A;
    int32_t r;
    if (!p->flagD) {
        r = (int32_t)(a + m + p->C);
    } else if (!subtract) {
        int32_t d = (int32_t)((a & 0x000F) + (m & 0x000F) + p->C);
        if (d >= 0x0A) d = ((d + 0x06) & 0x0F) + 0x10;
        d += (int32_t)((a & 0x00F0) + (m & 0x00F0));
        if (d >= 0xA0) d = ((d + 0x60) & 0xFF) + 0x100;
        d += (int32_t)((a & 0x0F00) + (m & 0x0F00));
        if (d >= 0xA00) d = ((d + 0x600) & 0xFFF) + 0x1000;
        r = (int32_t)((a & 0xF000) + (m & 0xF000)) + d;
    } else {
        int32_t d = (int32_t)((a & 0x000F) + (m & 0x000F) + p->C);
        if (d <= 0x0F) d = (d - 0x06) & 0x0F;
        d += (int32_t)((a & 0x00F0) + (m & 0x00F0));
        if (d <= 0xFF) d = (d - 0x60) & 0xFF;
        d += (int32_t)((a & 0x0F00) + (m & 0x0F00));
        if (d <= 0xFFF) d = (d - 0x600) & 0xFFF;
        r = (int32_t)((a & 0xF000) + (m & 0xF000)) + d;
    }
    p->V = overflow(a, m, r, 0x8000);
    if (p->flagD) {
        if (!subtract && r > 0x9FFF) r += 0x6000;
        if (subtract && r < 0x10000) r -= 0x6000;
    }
    p->C = r > 0xFFFF;
    set_a(p, (uint16_t)r);
}

static inline void interp816_adc(Interp816 *p, Pair pair) {
    uint16_t m = read_data_m(p, pair);
    if (p->M)
        add_with_carry8(p, m, false);
    else
        add_with_carry16(p, m, false);
}

static inline void interp816_sbc(Interp816 *p, Pair pair) {
    uint16_t m = read_data_m(p, pair);
    if (p->M)
        add_with_carry8(p, ~m & 0xFFu, true);
    else
        add_with_carry16(p, ~m & 0xFFFFu, true);
}

// reg - m: C is the carry out of reg + NOT m + 1; N and Z from the result.
static inline void compare(Interp816 *p, uint16_t reg, uint16_t m, bool eight_bit) {
    uint32_t mask = eight_bit ? 0xFF : 0xFFFF;
    uint32_t r = (reg & mask) + (~m & mask) + 1;
    p->C = r > mask;
    if (eight_bit)
        set_nz8(p, (uint8_t)r);
    else
        set_nz16(p, (uint16_t)r);
}

static inline void interp816_cmp(Interp816 *p, Pair pair) {
    compare(p, p->A, read_data_m(p, pair), p->M);
}
static inline void interp816_cpx(Interp816 *p, Pair pair) {
    compare(p, p->X, read_data_x(p, pair), p->flagX);
}
static inline void interp816_cpy(Interp816 *p, Pair pair) {
    compare(p, p->Y, read_data_x(p, pair), p->flagX);
}

// The accumulator's width: its value mask and its top bit.
static inline uint16_t width_mask(const Interp816 *p) {
    return p->M ? 0xFF : 0xFFFF;
}
static inline unsigned top_bit(const Interp816 *p) {
    return p->M ? 7 : 15;
}

// BIT on memory: Z from A AND m, N and V from m's two top bits.
static inline void interp816_bit(Interp816 *p, Pair pair) {
    uint16_t m = read_data_m(p, pair);
    unsigned top = top_bit(p);
    p->Z = (p->A & m & width_mask(p)) == 0;
    p->N = (m >> top) & 1;
    p->V = (m >> (top - 1)) & 1;
}

// BIT #imm: Z only; both bytes of a 16-bit operand come from read8.
static inline void bit_immediate(Interp816 *p) {
    uint16_t m = fetch8(p);
    if (!p->M) {
        p->cycles++;
        m |= (uint16_t)(fetch8(p) << 8);
    }
    p->Z = (p->A & m & width_mask(p)) == 0;
}

// The shifts and steps: the new value in the accumulator width, with N, Z
// and (for the shifts) C.
static inline uint16_t set_nz_width(Interp816 *p, uint16_t r) {
    p->N = (r >> top_bit(p)) & 1;
    p->Z = r == 0;
    return r;
}

static inline uint16_t shift_left(Interp816 *p, uint16_t v, unsigned carry_in) {
    p->C = (v >> top_bit(p)) & 1;
    return set_nz_width(p, (uint16_t)(((v << 1) | carry_in) & width_mask(p)));
}

static inline uint16_t shift_right(Interp816 *p, uint16_t v, unsigned carry_in) {
    v &= width_mask(p);
    p->C = v & 1;
    return set_nz_width(p, (uint16_t)((v >> 1) | (carry_in << top_bit(p))));
}

static inline uint16_t asl_value(Interp816 *p, uint16_t v) {
    return shift_left(p, v, 0);
}
static inline uint16_t rol_value(Interp816 *p, uint16_t v) {
    return shift_left(p, v, p->C);
}
static inline uint16_t lsr_value(Interp816 *p, uint16_t v) {
    return shift_right(p, v, 0);
}
static inline uint16_t ror_value(Interp816 *p, uint16_t v) {
    return shift_right(p, v, p->C);
}
static inline uint16_t inc_value(Interp816 *p, uint16_t v) {
    return set_nz_width(p, (uint16_t)((v + 1) & width_mask(p)));
}
static inline uint16_t dec_value(Interp816 *p, uint16_t v) {
    return set_nz_width(p, (uint16_t)((v - 1) & width_mask(p)));
}
static inline uint16_t tsb_value(Interp816 *p, uint16_t v) {
    p->Z = (p->A & v) == 0;
    return (uint16_t)(v | p->A);
}
static inline uint16_t trb_value(Interp816 *p, uint16_t v) {
    p->Z = (p->A & v) == 0;
    return (uint16_t)(v & ~p->A);
}

typedef uint16_t (*ModifyFn)(Interp816 *p, uint16_t value);

// Read-modify-write on memory: a 16-bit one costs two cycles more and is
// written high byte first.
template <ModifyFn modify>
static inline void read_modify_write(Interp816 *p, Pair pair) {
    if (p->M) {
        uint8_t value = read8(p, pair.lo);
        write8(p, pair.lo, (uint8_t)modify(p, value));
    } else {
        p->cycles += 2;
        uint16_t value = read_pair16(p, pair);
        interp816_writeWord(p, pair, modify(p, value), true);
    }
}

// The accumulator forms (no extra cycles; 8-bit keeps A's high byte).
template <ModifyFn modify>
static inline void modify_a(Interp816 *p) {
    if (p->M)
        p->A = (uint16_t)((p->A & 0xFF00) | modify(p, p->A & 0xFF));
    else
        p->A = modify(p, p->A);
}

// INX, INY, DEX, DEY.
static inline void step_index(Interp816 *p, uint16_t *reg, int delta) {
    set_index(p, reg, (uint16_t)(*reg + delta));
}

// ---------------------------------------------------------------------------
// Control flow and the stack instructions

static inline void branch_if(Interp816 *p, bool taken) {
    int8_t offset = (int8_t)fetch8(p);
    if (taken) {
        p->cycles++;
        p->PC = (uint16_t)(p->PC + offset);
    }
}

static inline void push_a_width(Interp816 *p, uint16_t value, bool eight_bit) {
    if (eight_bit) {
        push8(p, (uint8_t)value);
    } else {
        p->cycles++;
        push16(p, value);
    }
}

static inline uint16_t pull_width(Interp816 *p, bool eight_bit) {
    if (eight_bit) return pull8(p);
    p->cycles++;
    return pull16(p);
}

// Pushes PB, PC and P and enters the handler at the vector (I set, D clear,
// PB 0). BRK leaves PB off the frame in emulation mode.
static void enter_handler(Interp816 *p, uint32_t vector, bool push_bank, uint8_t status) {
    if (push_bank) push8(p, p->PB);
    push16(p, p->PC);
    push8(p, status);
    p->I = 1;
    p->flagD = 0;
    p->PB = 0;
    p->PC = read_vector(p, vector);
}

// IRQ and NMI: the native frame and vectors in both modes; 1 cycle more.
static void interp816_doInterrupt(Interp816 *p, uint32_t vector) {
    enter_handler(p, vector, true, interp816_pack_flags(p));
    p->cycles++;
}

static void report_brk(const Interp816 *p) {
    if (!p->brkReportEnabled || s_brk_reports >= kBrkReportLimit) return;
    s_brk_reports++;
    fprintf(stderr,
            "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- vectoring; a guest "
            "that reaches BRK is off the rails\n",
            p->PB, (uint16_t)(p->PC - 1), p->M, p->flagX, p->E, p->S);
}

static void brk(Interp816 *p) {
    report_brk(p);
    fetch8(p); // signature byte
    uint8_t status = (uint8_t)(interp816_pack_flags(p) | (p->E ? 0x10 : 0));
    enter_handler(p, p->E ? kVectorBrkEmulation : kVectorBrkNative, !p->E, status);
}

static void cop(Interp816 *p) {
    fetch8(p); // signature byte
    enter_handler(p, kVectorCop, true, interp816_pack_flags(p));
    p->cycles++;
}

static void rti(Interp816 *p) {
    interp816_unpack_flags(p, pull8(p));
    p->PC = pull16(p);
    p->PB = pull8(p);
    p->cycles++;
}

// MVN (step +1) and MVP (step -1): one byte per step; the instruction repeats
// itself until A has run down past zero.
static void block_move(Interp816 *p, int step) {
    uint8_t destination = fetch8(p);
    uint8_t source = fetch8(p);
    p->DB = destination;
    uint8_t value = read8(p, (uint32_t)source << 16 | p->X);
    write8(p, (uint32_t)destination << 16 | p->Y, value);
    p->A--;
    p->X = (uint16_t)(p->X + step);
    p->Y = (uint16_t)(p->Y + step);
    if (p->flagX) {
        p->X &= 0xFF;
        p->Y &= 0xFF;
    }
    if (p->A != 0xFFFF) p->PC -= 3;
}

static inline void rep_sep(Interp816 *p, bool set) {
    uint8_t bits = fetch8(p);
    uint8_t status = interp816_pack_flags(p);
    interp816_unpack_flags(p, set ? (uint8_t)(status | bits) : (uint8_t)(status & ~bits));
}

static inline void exchange_carry_emulation(Interp816 *p) {
    uint8_t carry = p->C;
    p->C = p->E;
    p->E = carry;
    interp816_apply_width_rule(p);
}

// TCS and TXS: S takes all 16 bits, or only the low byte in emulation mode.
static inline void set_stack_pointer(Interp816 *p, uint16_t value) {
    p->S = p->E ? (uint16_t)(0x0100 | (value & 0xFF)) : value;
}

// TAX, TAY, TXY, TYX, TSX: copy in the index width.
static inline void transfer_to_index(Interp816 *p, uint16_t *reg, uint16_t value) {
    set_index(p, reg, value);
}

// A 16-bit register of TCD, TDC, TSC and PLD: all 16 bits, N and Z from them.
static inline uint16_t with_nz16(Interp816 *p, uint16_t value) {
    set_nz16(p, value);
    return value;
}

static void push_effective_address(Interp816 *p) {
    uint16_t value = fetch16(p);
    if (value == 0xC2AE) p->Y = 0; // the game relies on this (see the list above)
    push16(p, value);
}

// ---------------------------------------------------------------------------
// The 256-way branch

// The eight ALU groups share their 15 addressing forms; `read` is false only
// for STA (no page-crossing surcharge).
#define INTERP816_ALU_GROUP(base, op, read)                                                        \
    case base + 0x01: op(p, interp816_adrIdx(p)); break;                                           \
    case base + 0x03: op(p, adrSr(p)); break;                                                      \
    case base + 0x05: op(p, adrDp(p)); break;                                                      \
    case base + 0x07: op(p, interp816_adrIdl(p)); break;                                           \
    case base + 0x0D: op(p, adrAbs(p)); break;                                                     \
    case base + 0x0F: op(p, interp816_adrAbl(p)); break;                                           \
    case base + 0x11: op(p, interp816_adrIdy(p, read)); break;                                     \
    case base + 0x12: op(p, interp816_adrIdp(p)); break;                                           \
    case base + 0x13: op(p, interp816_adrIsy(p)); break;                                           \
    case base + 0x15: op(p, adrDpIndexed(p, p->X)); break;                                         \
    case base + 0x17: op(p, interp816_adrIly(p)); break;                                           \
    case base + 0x19: op(p, interp816_adrAby(p, read)); break;                                     \
    case base + 0x1D: op(p, interp816_adrAbx(p, read)); break;                                     \
    case base + 0x1F: op(p, interp816_adrAlx(p)); break;

// The shift and rotate groups: d, A, a, d,X, a,X.
#define INTERP816_SHIFT_GROUP(base, modify)                                                        \
    case base + 0x06: read_modify_write<modify>(p, adrDp(p)); break;                               \
    case base + 0x0A: modify_a<modify>(p); break;                                                  \
    case base + 0x0E: read_modify_write<modify>(p, adrAbs(p)); break;                              \
    case base + 0x16: read_modify_write<modify>(p, adrDpIndexed(p, p->X)); break;                  \
    case base + 0x1E: read_modify_write<modify>(p, interp816_adrAbx(p, false)); break;

static void interp816_doOpcode(Interp816 *p, uint8_t opcode) {
    switch (opcode) {
        INTERP816_ALU_GROUP(0x00, interp816_ora, true)
        INTERP816_ALU_GROUP(0x20, interp816_and, true)
        INTERP816_ALU_GROUP(0x40, interp816_eor, true)
        INTERP816_ALU_GROUP(0x60, interp816_adc, true)
        INTERP816_ALU_GROUP(0x80, interp816_sta, false)
        INTERP816_ALU_GROUP(0xA0, interp816_lda, true)
        INTERP816_ALU_GROUP(0xC0, interp816_cmp, true)
        INTERP816_ALU_GROUP(0xE0, interp816_sbc, true)

        INTERP816_SHIFT_GROUP(0x00, asl_value)
        INTERP816_SHIFT_GROUP(0x20, rol_value)
        INTERP816_SHIFT_GROUP(0x40, lsr_value)
        INTERP816_SHIFT_GROUP(0x60, ror_value)

    // Immediate forms of the accumulator operations.
    case 0x09: interp816_ora(p, adrImm(p, !p->M)); break;
    case 0x29: interp816_and(p, adrImm(p, !p->M)); break;
    case 0x49: interp816_eor(p, adrImm(p, !p->M)); break;
    case 0x69: interp816_adc(p, adrImm(p, !p->M)); break;
    case 0x89: bit_immediate(p); break;
    case 0xA9: interp816_lda(p, adrImm(p, !p->M)); break;
    case 0xC9: interp816_cmp(p, adrImm(p, !p->M)); break;
    case 0xE9: interp816_sbc(p, adrImm(p, !p->M)); break;

    // Index loads, stores and compares.
    case 0xA0: interp816_ldy(p, adrImm(p, !p->flagX)); break;
    case 0xA2: interp816_ldx(p, adrImm(p, !p->flagX)); break;
    case 0xA4: interp816_ldy(p, adrDp(p)); break;
    case 0xA6: interp816_ldx(p, adrDp(p)); break;
    case 0xAC: interp816_ldy(p, adrAbs(p)); break;
    case 0xAE: interp816_ldx(p, adrAbs(p)); break;
    case 0xB4: interp816_ldy(p, adrDpIndexed(p, p->X)); break;
    case 0xB6: interp816_ldx(p, adrDpIndexed(p, p->Y)); break;
    case 0xBC: interp816_ldy(p, interp816_adrAbx(p, true)); break;
    case 0xBE: interp816_ldx(p, interp816_adrAby(p, true)); break;
    case 0x84: interp816_sty(p, adrDp(p)); break;
    case 0x86: interp816_stx(p, adrDp(p)); break;
    case 0x8C: interp816_sty(p, adrAbs(p)); break;
    case 0x8E: interp816_stx(p, adrAbs(p)); break;
    case 0x94: interp816_sty(p, adrDpIndexed(p, p->X)); break;
    case 0x96: interp816_stx(p, adrDpIndexed(p, p->Y)); break;
    case 0xC0: interp816_cpy(p, adrImm(p, !p->flagX)); break;
    case 0xC4: interp816_cpy(p, adrDp(p)); break;
    case 0xCC: interp816_cpy(p, adrAbs(p)); break;
    case 0xE0: interp816_cpx(p, adrImm(p, !p->flagX)); break;
    case 0xE4: interp816_cpx(p, adrDp(p)); break;
    case 0xEC: interp816_cpx(p, adrAbs(p)); break;

    // STZ, BIT, TSB, TRB.
    case 0x64: interp816_stz(p, adrDp(p)); break;
    case 0x74: interp816_stz(p, adrDpIndexed(p, p->X)); break;
    case 0x9C: interp816_stz(p, adrAbs(p)); break;
    case 0x9E: interp816_stz(p, interp816_adrAbx(p, false)); break;
    case 0x24: interp816_bit(p, adrDp(p)); break;
    case 0x2C: interp816_bit(p, adrAbs(p)); break;
    case 0x34: interp816_bit(p, adrDpIndexed(p, p->X)); break;
    case 0x3C: interp816_bit(p, interp816_adrAbx(p, true)); break;
    case 0x04: read_modify_write<tsb_value>(p, adrDp(p)); break;
    case 0x0C: read_modify_write<tsb_value>(p, adrAbs(p)); break;
    case 0x14: read_modify_write<trb_value>(p, adrDp(p)); break;
    case 0x1C: read_modify_write<trb_value>(p, adrAbs(p)); break;

    // INC and DEC.
    case 0x1A: modify_a<inc_value>(p); break;
    case 0x3A: modify_a<dec_value>(p); break;
    case 0xE6: read_modify_write<inc_value>(p, adrDp(p)); break;
    case 0xEE: read_modify_write<inc_value>(p, adrAbs(p)); break;
    case 0xF6: read_modify_write<inc_value>(p, adrDpIndexed(p, p->X)); break;
    case 0xFE: read_modify_write<inc_value>(p, interp816_adrAbx(p, false)); break;
    case 0xC6: read_modify_write<dec_value>(p, adrDp(p)); break;
    case 0xCE: read_modify_write<dec_value>(p, adrAbs(p)); break;
    case 0xD6: read_modify_write<dec_value>(p, adrDpIndexed(p, p->X)); break;
    case 0xDE: read_modify_write<dec_value>(p, interp816_adrAbx(p, false)); break;
    case 0xE8: step_index(p, &p->X, 1); break;
    case 0xC8: step_index(p, &p->Y, 1); break;
    case 0xCA: step_index(p, &p->X, -1); break;
    case 0x88: step_index(p, &p->Y, -1); break;

    // Branches.
    case 0x10: branch_if(p, !p->N); break;
    case 0x30: branch_if(p, p->N); break;
    case 0x50: branch_if(p, !p->V); break;
    case 0x70: branch_if(p, p->V); break;
    case 0x90: branch_if(p, !p->C); break;
    case 0xB0: branch_if(p, p->C); break;
    case 0xD0: branch_if(p, !p->Z); break;
    case 0xF0: branch_if(p, p->Z); break;
    case 0x80: {
        int8_t offset = (int8_t)fetch8(p);
        p->PC = (uint16_t)(p->PC + offset);
        break;
    }
    case 0x82: {
        uint16_t offset = fetch16(p);
        p->PC = (uint16_t)(p->PC + offset);
        break;
    }

    // Jumps, calls and returns.
    case 0x4C: p->PC = fetch16(p); break;
    case 0x5C: {
        uint32_t target = fetch24(p);
        p->PC = (uint16_t)target;
        p->PB = (uint8_t)(target >> 16);
        break;
    }
    case 0x6C: p->PC = read_pair16(p, bank0_pair(fetch16(p))); break;
    case 0x7C: p->PC = interp816_adrIax(p); break;
    case 0xDC: {
        uint16_t a = fetch16(p);
        uint16_t target = read_pair16(p, bank0_pair(a));
        p->PB = read8(p, (uint16_t)(a + 2));
        p->PC = target;
        break;
    }
    case 0x20: {
        uint16_t target = fetch16(p);
        push16(p, (uint16_t)(p->PC - 1));
        p->PC = target;
        break;
    }
    case 0xFC: {
        uint16_t target = interp816_adrIax(p);
        push16(p, (uint16_t)(p->PC - 1));
        p->PC = target;
        break;
    }
    case 0x22: {
        uint32_t target = fetch24(p);
        push8(p, p->PB);
        push16(p, (uint16_t)(p->PC - 1));
        p->PC = (uint16_t)target;
        p->PB = (uint8_t)(target >> 16);
        break;
    }
    case 0x60: p->PC = (uint16_t)(pull16(p) + 1); break;
    case 0x6B:
        p->PC = (uint16_t)(pull16(p) + 1);
        p->PB = pull8(p);
        break;
    case 0x40: rti(p); break;
    case 0x00: brk(p); break;
    case 0x02: cop(p); break;

    // Stack.
    case 0x48: push_a_width(p, p->A, p->M); break;
    case 0xDA: push_a_width(p, p->X, p->flagX); break;
    case 0x5A: push_a_width(p, p->Y, p->flagX); break;
    case 0x68: set_a(p, pull_width(p, p->M)); break;
    case 0xFA: set_index(p, &p->X, pull_width(p, p->flagX)); break;
    case 0x7A: set_index(p, &p->Y, pull_width(p, p->flagX)); break;
    case 0x8B: push8(p, p->DB); break;
    case 0x4B: push8(p, p->PB); break;
    case 0x0B: push16(p, p->D); break;
    case 0x08: push8(p, interp816_pack_flags(p)); break;
    case 0xAB:
        p->DB = pull8(p);
        set_nz8(p, p->DB);
        break;
    case 0x2B: p->D = with_nz16(p, pull16(p)); break;
    case 0x28: interp816_unpack_flags(p, pull8(p)); break;
    case 0xF4: push_effective_address(p); break;
    case 0xD4: push16(p, read_pair16(p, adrDp(p))); break;
    case 0x62: {
        uint16_t offset = fetch16(p);
        push16(p, (uint16_t)(p->PC + offset));
        break;
    }

    // Transfers.
    case 0xAA: transfer_to_index(p, &p->X, p->A); break;
    case 0xA8: transfer_to_index(p, &p->Y, p->A); break;
    case 0x9B: transfer_to_index(p, &p->Y, p->X); break;
    case 0xBB: transfer_to_index(p, &p->X, p->Y); break;
    case 0xBA: transfer_to_index(p, &p->X, p->S); break;
    case 0x8A: set_a(p, p->X); break;
    case 0x98: set_a(p, p->Y); break;
    case 0x5B: p->D = with_nz16(p, p->A); break;
    case 0x7B: p->A = with_nz16(p, p->D); break;
    case 0x3B: p->A = with_nz16(p, p->S); break;
    case 0x1B: set_stack_pointer(p, p->A); break;
    case 0x9A: set_stack_pointer(p, p->X); break;
    case 0xEB:
        p->A = (uint16_t)(p->A >> 8 | p->A << 8);
        set_nz8(p, (uint8_t)p->A);
        break;

    // Flags and modes.
    case 0x18: p->C = 0; break;
    case 0x38: p->C = 1; break;
    case 0x58: p->I = 0; break;
    case 0x78: p->I = 1; break;
    case 0xD8: p->flagD = 0; break;
    case 0xF8: p->flagD = 1; break;
    case 0xB8: p->V = 0; break;
    case 0xC2: rep_sep(p, false); break;
    case 0xE2: rep_sep(p, true); break;
    case 0xFB: exchange_carry_emulation(p); break;

    // Block moves and the rest.
    case 0x54: block_move(p, 1); break;
    case 0x44: block_move(p, -1); break;
    case 0xEA: break;
    case 0x42: fetch8(p); break;
    case 0xCB: p->waiting = 1; break;
    case 0xDB: p->stopped = 1; break;
    }
}

#undef INTERP816_ALU_GROUP
#undef INTERP816_SHIFT_GROUP

// ---------------------------------------------------------------------------
// The step

// Handles the interrupt lines and the idle states. Returns the step's cycles
// when it ends the step, or 0 when an instruction is to run.
static int take_request_or_idle(Interp816 *p) {
    if (p->stopped) return 1;
    if (p->nmiPending) {
        p->waiting = 0;
        p->nmiPending = 0;
        p->cycles = 7;
        interp816_doInterrupt(p, kVectorNmi);
        return p->cycles;
    }
    if (p->irqPending) {
        p->waiting = 0;
        if (!p->I) {
            p->irqPending = 0;
            p->cycles = 7;
            interp816_doInterrupt(p, kVectorIrq);
            return p->cycles;
        }
        return 0; // masked: the request stays and an instruction runs
    }
    return p->waiting ? 1 : 0;
}

static inline uint32_t request_and_halt_lines(const Interp816 *p) {
    static_assert(offsetof(Interp816, nmiPending) == offsetof(Interp816, irqPending) + 1 &&
                      offsetof(Interp816, waiting) == offsetof(Interp816, irqPending) + 2 &&
                      offsetof(Interp816, stopped) == offsetof(Interp816, irqPending) + 3,
                  "the four line bytes must be consecutive");
    uint32_t lines;
    memcpy(&lines, &p->irqPending, sizeof(lines));
    return lines;
}

// The instruction whose opcode was read at pc24: its cycles, after the
// profile counters.
static inline int run_instruction(Interp816 *p, uint32_t pc24, uint8_t opcode) {
    p->PC++;
    g_interp816_cur_pc = pc24;
    p->cycles = cyclesPerOpcode[opcode];
    if (s_oh_on && interp816_profile_timer_due()) {
        uint64_t start = quarnel_host_now_ns();
        interp816_doOpcode(p, opcode);
        interp816_profile_record_opcode_time(opcode, quarnel_host_now_ns() - start);
    } else {
        interp816_doOpcode(p, opcode);
    }

    uint32_t cycles = p->cycles;
    s_interp816_insns++;
    s_interp816_cycles += cycles;
    s_interp_page_insns[pc24 >> 8]++;
    s_interp_page_cycles[pc24 >> 8] += cycles;
    return (int)cycles;
}

int interp816_runOpcode(Interp816 *p) {
    s_interp816_opcodes_run++;
    p->cycles = 0;
    if (s_phase_ms) interp816_profile_offer_pc(program_address(p, p->PC));
    if (request_and_halt_lines(p)) {
        int cycles = take_request_or_idle(p);
        if (cycles) return cycles;
    }

    uint32_t pc24 = program_address(p, p->PC);
    return run_instruction(p, pc24, read8(p, pc24));
}

static inline int run_fetched(Interp816 *p, uint8_t opcode) {
    s_interp816_opcodes_run++;
    p->cycles = 0;
    if (s_phase_ms) interp816_profile_offer_pc(program_address(p, p->PC));
    return run_instruction(p, program_address(p, p->PC), opcode);
}

int interp816_runFetchedOpcode(Interp816 *p, uint8_t opcode) {
    return run_fetched(p, opcode);
}

int interp816_runFetchedInstruction(Interp816 *p, uint8_t opcode, const uint8_t *operands,
                                    int count) {
    p->fetchNext = operands;
    p->fetchLeft = (uint8_t)count;
    int cycles = run_fetched(p, opcode);
    p->fetchLeft = 0;
    p->fetchNext = nullptr;
    return cycles;
}

int interp816_fetched_operand_bytes(uint8_t opcode, bool m) {
    if (immediate_read_as_data(opcode)) return 0;
    return kInterp816Length[opcode] - 1 + (opcode == 0x89 && !m);
}
