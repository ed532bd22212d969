// The HG51B as cx4_sync runs it: lifecycle, the step loop with its
// priorities, the page-end rules, the register file and the instruction set.
//
// A step spends at least one cycle (only the end of a DMA may spend none),
// in this priority: locked (1 cycle), suspended (its duration at once, or 1
// cycle until resumed), a requested cache load, a requested DMA, halted
// (1 cycle), else one instruction: the cache is made to hold PB's page, the
// word at PC is fetched and PC advanced (1 cycle), then it executes.
// When PC passes 255 on page 0, page 1 becomes current and, unless page 1
// is locked (which halts), PB := P and the cache must provide PB's page;
// passing 255 on page 1 halts.
#include "coprocessors/cx4_internal.h"

#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Registers and arithmetic are 24 bits wide.
const uint32_t kMask24 = 0xFFFFFF;

// Read-only values returned for register numbers 0x51..0x5F, in order.
const uint32_t kConstants[15] = {0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00,
                                 0x800000, 0x7FFFFF, 0x008000, 0x007FFF, 0xFF7FFF,
                                 0xFFFF7F, 0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};

// Shift applied to A for A<<s, chosen by opcode bits 8-9.
const uint8_t kShiftSelect[4] = {0, 1, 8, 16};

inline uint32_t register_read(Cx4 *cx4, uint8_t r) {
    Cx4Registers *reg = &cx4->reg;
    // Bit 7 is ignored, so numbers 0x80-0xFF alias 0x00-0x7F.
    r &= 0x7F;
    // 0x60-0x7F reach 16 registers, each at two numbers: 0x65 and 0x75 are both gpr[5].
    if (r >= 0x60) return reg->gpr[r & 15];
    switch (r) {
    // mul is 48 bits: 0x01 reads its upper 24 bits and 0x02 its lower 24.
    case 0x01: return (uint32_t)(reg->mul >> 24) & kMask24;
    case 0x02: return (uint32_t)reg->mul & kMask24;
    case 0x03: return reg->mdr;
    case 0x08: return reg->romData;
    case 0x0C: return reg->ramData;
    case 0x13: return reg->mar;
    case 0x1C: return reg->dpr;
    case 0x20: return reg->pc;
    case 0x28: return reg->p;
    // Reading 0x2E or 0x2F starts a bus transfer as a side effect and returns 0; a write to the
    // same numbers starts one with the first argument true.
    case 0x2E: cx4_bus_transfer_start(cx4, false, true); return 0;
    case 0x2F: cx4_bus_transfer_start(cx4, false, false); return 0;
    // Every other number reads 0.
    default: return r >= 0x51 && r <= 0x5F ? kConstants[r - 0x51] : 0;
    }
}

inline void register_write(Cx4 *cx4, uint8_t r, uint32_t value) {
    Cx4Registers *reg = &cx4->reg;
    value &= kMask24;
    r &= 0x7F;
    if (r >= 0x60) {
        reg->gpr[r & 15] = value;
        return;
    }
    switch (r) {
    // Each half of mul is replaced without touching the other half.
    case 0x01: reg->mul = (reg->mul & kMask24) | (uint64_t)value << 24; break;
    case 0x02: reg->mul = (reg->mul & ((uint64_t)kMask24 << 24)) | value; break;
    case 0x03: reg->mdr = value; break;
    case 0x08: reg->romData = value; break;
    case 0x0C: reg->ramData = value; break;
    case 0x13: reg->mar = value; break;
    case 0x1C: reg->dpr = value; break;
    case 0x20: reg->pc = (uint8_t)value; break;
    // P keeps 15 bits.
    case 0x28: reg->p = (uint16_t)(value & 0x7FFF); break;
    case 0x2E: cx4_bus_transfer_start(cx4, true, true); break;
    case 0x2F: cx4_bus_transfer_start(cx4, true, false); break;
    default: break;
    }
}

inline int32_t sign_extend_24(uint32_t value) {
    // Moves bit 23 into the sign bit and shifts back, so 0x800000 becomes -8,388,608.
    return (int32_t)(value << 8) >> 8;
}

inline void set_nz(Cx4Registers *reg, uint32_t result) {
    reg->n = (uint8_t)((result >> 23) & 1);
    reg->z = result == 0;
}

// x + y with C the carry out of bit 23 and V as below.
inline uint32_t add_flags(Cx4Registers *reg, uint32_t x, uint32_t y) {
    uint32_t sum = x + y;
    uint32_t z = sum & kMask24;
    // Both inputs are 24-bit, so the sum fits in 32 bits: 0xFFFFFF + 1 = 0x1000000 gives a result
    // of 0 with C and Z set.
    reg->c = sum > kMask24;
    // V is set when x and y share a sign bit and the result's differs: 0x7FFFFF + 1 gives 0x800000
    // with V set.
    reg->v = (uint8_t)((((x ^ z) & ~(x ^ y)) >> 23) & 1);
    set_nz(reg, z);
    return z;
}

// x - y with C meaning no borrow; V uses the addition's expression.
inline uint32_t sub_flags(Cx4Registers *reg, uint32_t x, uint32_t y) {
    uint32_t z = (x - y) & kMask24;
    // 5 - 7 gives 0xFFFFFE with C clear and N set.
    reg->c = x >= y;
    reg->v = (uint8_t)((((x ^ z) & ~(x ^ y)) >> 23) & 1);
    set_nz(reg, z);
    return z;
}

inline uint32_t logic(Cx4Registers *reg, uint32_t result) {
    result &= kMask24;
    set_nz(reg, result);
    return result;
}

// Shifts and rotates by n; n above 24 leaves A (as do a rotate by 0 or 24).
uint32_t shift(uint32_t a, uint32_t kind, uint32_t n) {
    // Callers pass counts 0..31.
    if (n > 24) return a;
    switch (kind) {
    // Kind 0 is a logical right shift, 1 an arithmetic right shift, 2 a rotate right within 24
    // bits and 3 a left shift.
    case 0: return n == 24 ? 0 : a >> n;
    case 1:
        // A count of 24 fills the result with the sign bit.
        return n == 24 ? (a & 0x800000 ? kMask24 : 0)
                       : (uint32_t)(sign_extend_24(a) >> n) & kMask24;
    // 0x000001 rotated right by 4 gives 0x100000.
    case 2: return n == 0 || n == 24 ? a : ((a >> n) | (a << (24 - n))) & kMask24;
    default: return n == 24 ? 0 : (a << n) & kMask24;
    }
}

inline bool flag_of(const Cx4Registers *reg, uint32_t which) {
    // Two bits select the flag: 0 Z, 1 C, 2 N, 3 V.
    switch (which & 3) {
    case 0: return reg->z;
    case 1: return reg->c;
    case 2: return reg->n;
    default: return reg->v;
    }
}

// Passing 255: the page-end rules.
void page_end(Cx4 *cx4) {
    if (cx4->io.cachePage == 0) {
        cx4->io.cachePage = 1;
        if (cx4->io.pageLocked[1]) {
            cx4_halt(cx4);
            return;
        }
        // PB takes P before the cache is loaded for it; a failed load halts the chip.
        cx4->reg.pb = cx4->reg.p;
        if (!cx4_cache(cx4)) cx4_halt(cx4);
    } else {
        cx4_halt(cx4);
    }
}

// PC moves on; passing 255 follows the page-end rules.
inline void advance_pc(Cx4 *cx4) {
    // Only a wrap of the 8-bit PC to 0 means it passed 255.
    if (++cx4->reg.pc == 0) page_end(cx4);
}

void jump(Cx4 *cx4, uint16_t opcode) {
    // The opcode's low byte becomes PC; bit 9 also loads PB from P. A jump costs 2 cycles more.
    cx4->reg.pc = (uint8_t)opcode;
    if (opcode & 0x200) cx4->reg.pb = cx4->reg.p;
    cx4_spend(cx4, 2);
}

void call(Cx4 *cx4, uint16_t opcode) {
    // Pushes by shifting the stack down, so the oldest entry is lost when it is full. Each entry
    // packs PB << 8 | PC, with PC already past the call.
    memmove(&cx4->stack[1], &cx4->stack[0], sizeof(cx4->stack[0]) * (kCx4StackDepth - 1));
    cx4->stack[0] = (uint32_t)cx4->reg.pb << 8 | cx4->reg.pc;
    jump(cx4, opcode);
}

void ret(Cx4 *cx4) {
    uint32_t top = cx4->stack[0];
    memmove(&cx4->stack[0], &cx4->stack[1], sizeof(cx4->stack[0]) * (kCx4StackDepth - 1));
    // A pop clears the bottom entry.
    cx4->stack[kCx4StackDepth - 1] = 0;
    cx4->reg.pb = (uint16_t)((top >> 8) & 0x7FFF);
    cx4->reg.pc = (uint8_t)top;
    cx4_spend(cx4, 2);
}

inline uint8_t *ram_byte(Cx4 *cx4, uint32_t address) {
    return &cx4->ram[cx4_ram_index(address)];
}

void execute(Cx4 *cx4, uint16_t op) {
    Cx4Registers *reg = &cx4->reg;
    uint8_t b = (uint8_t)op;
    uint8_t r = op & 0x7F;
    uint32_t g = op & 15;
    // Computed for every opcode, even when unused.
    uint32_t as = (reg->a << kShiftSelect[(op >> 8) & 3]) & kMask24; // A<<s
    int k = (op >> 8) & 3; // the byte of the RAM data register
    // The top six bits select the instruction.
    switch (op >> 10) {
    case 0x02: jump(cx4, op); break;
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
        // Opcodes 0x03..0x06 jump when Z, C, N or V is set, respectively.
        if (flag_of(reg, (op >> 10) - 3)) jump(cx4, op);
        break;
    case 0x07:
        // Waits out an active bus transfer by spending its remaining cycles at once.
        if (cx4->io.busActive) cx4_spend(cx4, cx4->io.busCyclesLeft);
        break;
    case 0x09: {
        static const uint8_t kSkipFlag[4] = {3, 1, 0, 2}; // V, C, Z, N
        // Skips the next word when the chosen flag equals bit 0; the skip itself can pass 255 and
        // apply the page-end rules.
        if (flag_of(reg, kSkipFlag[k]) == (op & 1)) {
            advance_pc(cx4);
            cx4_spend(cx4, 1);
        }
        break;
    }
    case 0x0A: call(cx4, op); break;
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
        // Opcodes 0x0B..0x0E call when Z, C, N or V is set, respectively.
        if (flag_of(reg, (op >> 10) - 0x0B)) call(cx4, op);
        break;
    case 0x0F: ret(cx4); break;
    case 0x10: reg->mar = (reg->mar + 1) & kMask24; break;
    // Opcodes 0x12..0x15 compare: they set the flags and leave A unchanged.
    case 0x12: sub_flags(reg, register_read(cx4, r), as); break;
    case 0x13: sub_flags(reg, b, as); break;
    case 0x14: sub_flags(reg, as, register_read(cx4, r)); break;
    case 0x15: sub_flags(reg, as, b); break;
    case 0x16:
        // k 1 sign-extends A's low byte and k 2 its low 16 bits; k 0 and 3 do nothing.
        if (k == 1) {
            reg->a = (uint32_t)(int32_t)(int8_t)reg->a & kMask24;
            set_nz(reg, reg->a);
        } else if (k == 2) {
            reg->a = (uint32_t)(int32_t)(int16_t)reg->a & kMask24;
            set_nz(reg, reg->a);
        }
        break;
    case 0x18:
        switch (k) {
        case 0: reg->a = register_read(cx4, r) & kMask24; break;
        case 1: reg->mdr = register_read(cx4, r) & kMask24; break;
        case 2: reg->mar = register_read(cx4, r) & kMask24; break;
        // k 3 loads P straight from gpr[g], without register_read.
        default: reg->p = (uint16_t)(reg->gpr[g] & 0x7FFF); break;
        }
        break;
    case 0x19:
        switch (k) {
        case 0: reg->a = b; break;
        case 1: reg->mdr = b; break;
        case 2: reg->mar = b; break;
        default: reg->p = b; break;
        }
        break;
    case 0x1A:
        // Loads byte k of ramData from RAM at A; k 3 does nothing.
        if (k < 3)
            reg->ramData = (reg->ramData & ~(0xFFu << (8 * k))) | (uint32_t)*ram_byte(cx4, reg->a)
                                                                      << (8 * k);
        break;
    case 0x1B:
        if (k < 3) {
            // Uses the direct-page address: the immediate byte plus DPR.
            uint8_t value = *ram_byte(cx4, b + reg->dpr);
            reg->ramData = (reg->ramData & ~(0xFFu << (8 * k))) | (uint32_t)value << (8 * k);
        }
        break;
    case 0x1C: cx4_rdrom(cx4, reg->a); break;
    case 0x1D: cx4_rdrom(cx4, op); break;
    case 0x1F:
        // k 0 replaces P's low byte and k 1 its upper 7 bits.
        if (k == 0) reg->p = (uint16_t)((reg->p & 0x7F00) | b);
        if (k == 1) reg->p = (uint16_t)((reg->p & 0x00FF) | r << 8);
        break;
    case 0x20: reg->a = add_flags(reg, as, register_read(cx4, r)); break;
    case 0x21: reg->a = add_flags(reg, as, b); break;
    case 0x22: reg->a = sub_flags(reg, register_read(cx4, r), as); break;
    case 0x23: reg->a = sub_flags(reg, b, as); break;
    case 0x24: reg->a = sub_flags(reg, as, register_read(cx4, r)); break;
    case 0x25: reg->a = sub_flags(reg, as, b); break;
    case 0x26:
        // A signed 48-bit product: A = 0xFFFFFF (-1) times 2 gives 0xFFFFFFFFFFFE.
        reg->mul =
            (uint64_t)((int64_t)sign_extend_24(reg->a) * sign_extend_24(register_read(cx4, r))) &
            0xFFFFFFFFFFFFull;
        break;
    case 0x27:
        // The immediate byte is taken unsigned here.
        reg->mul = (uint64_t)((int64_t)sign_extend_24(reg->a) * b) & 0xFFFFFFFFFFFFull;
        break;
    // XNOR: opcodes 0x28..0x2F compute XNOR, XOR, AND and OR with A<<s, each register then
    // immediate.
    case 0x28: reg->a = logic(reg, ~(register_read(cx4, r) ^ as)); break;
    case 0x29: reg->a = logic(reg, ~((uint32_t)b ^ as)); break;
    case 0x2A: reg->a = logic(reg, register_read(cx4, r) ^ as); break;
    case 0x2B: reg->a = logic(reg, (uint32_t)b ^ as); break;
    case 0x2C: reg->a = logic(reg, register_read(cx4, r) & as); break;
    case 0x2D: reg->a = logic(reg, (uint32_t)b & as); break;
    case 0x2E: reg->a = logic(reg, register_read(cx4, r) | as); break;
    case 0x2F: reg->a = logic(reg, (uint32_t)b | as); break;
    case 0x30:
    case 0x32:
    case 0x34:
    case 0x36:
        // Bits 11-12 select the shift kind, and the count is the register's low 5 bits.
        reg->a = logic(reg, shift(reg->a, (op >> 11) & 3, register_read(cx4, r) & 31));
        break;
    case 0x31:
    case 0x33:
    case 0x35:
    case 0x37: reg->a = logic(reg, shift(reg->a, (op >> 11) & 3, op & 31)); break;
    case 0x38:
        // register_write masks the value and applies the same side effects as an external write.
        if (k == 0) register_write(cx4, r, reg->a);
        if (k == 1) register_write(cx4, r, reg->mdr);
        break;
    case 0x3A:
        if (k < 3) *ram_byte(cx4, reg->a) = (uint8_t)(reg->ramData >> (8 * k));
        break;
    case 0x3B:
        if (k < 3) *ram_byte(cx4, b + reg->dpr) = (uint8_t)(reg->ramData >> (8 * k));
        break;
    case 0x3C: {
        uint32_t a = reg->a;
        // Exchanges A with gpr[g].
        reg->a = reg->gpr[g] & kMask24;
        reg->gpr[g] = a;
        break;
    }
    case 0x3E:
        reg->a = 0;
        reg->p = 0;
        reg->ramData = 0;
        reg->dpr = 0;
        break;
    case 0x3F: cx4_halt(cx4); break;
    default: break; // does nothing
    }
}

// One step of a chip that is locked, suspended, halted or has a cache load
// or DMA requested; returns the cycles it spent.
int64_t waiting_step(Cx4 *cx4) {
    Cx4Io *io = &cx4->io;
    // spent is zeroed so the value returned covers only this step.
    cx4->spent = 0;
    if (io->locked) {
        cx4_spend(cx4, 1);
    } else if (io->suspended) {
        // A known duration is spent in one step, which also ends the suspension; a duration of 0
        // costs a cycle each step until suspended is cleared elsewhere.
        if (io->suspendDuration) {
            cx4_spend(cx4, io->suspendDuration);
            io->suspended = 0;
            io->suspendDuration = 0;
        } else {
            cx4_spend(cx4, 1);
        }
    } else if (io->cacheLoadRequested) {
        // A cache load or DMA spends its own cycles; the end of a DMA may spend none.
        cx4_cache(cx4);
    } else if (io->dmaRequested) {
        cx4_dma(cx4);
    } else {
        cx4_spend(cx4, 1); // halted
    }
    return cx4->spent;
}

// One instruction of a running chip; returns the cycles it spent.
inline int64_t instruction_step(Cx4 *cx4) {
    Cx4Io *io = &cx4->io;
    cx4->spent = 0;
    // The address of PB's page: PB 2 with base 0 gives 0x400.
    uint32_t wanted = ((uint32_t)cx4->reg.pb * 512 + io->cacheBase) & kMask24;
    // The cache is reloaded only when the current page holds another address; a failed load halts
    // the chip for 1 cycle.
    if (io->pageAddress[io->cachePage] != wanted && !cx4_cache(cx4)) {
        cx4_halt(cx4);
        cx4_spend(cx4, 1);
        return cx4->spent;
    }
    // The word is fetched before PC advances, so a page end at 255 cannot change which word runs;
    // a jump sets PC after the advance and so overrides it.
    uint16_t op = cx4->cache[io->cachePage][cx4->reg.pc];
    advance_pc(cx4);
    cx4_spend(cx4, 1);
    cx4->instructions++;
    execute(cx4, op);
    return cx4->spent;
}

// Halted, neither locked nor suspended, with nothing pending: nothing to
// step through.
inline bool idle(const Cx4 *cx4) {
    const Cx4Io *io = &cx4->io;
    // An active bus transfer keeps a halted chip stepping.
    return io->halted && !io->locked && !io->suspended && !io->cacheLoadRequested &&
           !io->dmaRequested && !io->busActive;
}

void clear_state(Cx4 *cx4) {
    memset(cx4->cache, 0, sizeof(cx4->cache));
    memset(cx4->ram, 0, sizeof(cx4->ram));
    memset(&cx4->reg, 0, sizeof(cx4->reg));
    memset(&cx4->io, 0, sizeof(cx4->io));
    memset(cx4->stack, 0, sizeof(cx4->stack));
    // The chip starts halted with both wait counts at 3.
    cx4->io.halted = 1;
    cx4->io.romBit = 1;
    cx4->io.romWait = 3;
    cx4->io.ramWait = 3;
    cx4->irqLine = 0;
    chip_clock_reset(&cx4->clock);
    // timeKnown is already 0, so the next sync only takes its target.
    cx4->clock.last = 0;
}

} // namespace

Cx4 *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *sram, uint32_t sram_size) {
    // calloc zeroes the block; rom and sram are borrowed, and cx4_destroy frees only the struct.
    Cx4 *cx4 = (Cx4 *)calloc(1, sizeof(Cx4));
    if (!cx4) return nullptr;
    cx4->rom = rom;
    cx4->romSize = rom_size;
    cx4->sram = sram;
    cx4->sramSize = sram_size;
    clear_state(cx4);
    return cx4;
}

void cx4_destroy(Cx4 *cx4) {
    free(cx4);
}

void cx4_reset(Cx4 *cx4) {
    if (cx4) clear_state(cx4);
}

void cx4_sync(Cx4 *cx4, uint64_t target) {
    // A null chip or a sync arriving during a sync returns at once.
    if (!cx4 || !chip_clock_enter(&cx4->clock)) return;
    ChipClock *clock = &cx4->clock;
    // Runs only when this advance added cycles: a first sync or a target at or behind the chip
    // runs nothing, even when cycles are still owed.
    if (chip_clock_advance(clock, target, kCx4ClockHz) > 0 && clock->owed > 0) {
        // The same limit of owed + 4,096 that the shared run uses.
        uint64_t limit = (uint64_t)clock->owed + kChipClockStepSlack;
        const Cx4Io *io = &cx4->io;
        for (uint64_t steps = 0; clock->owed > 0; steps++) {
            if (steps == limit) {
                chip_clock_guard_trip(clock, kChipClockCx4);
                break;
            }
            // Any waiting condition routes the step to waiting_step.
            if (io->locked | io->suspended | io->cacheLoadRequested | io->dmaRequested |
                io->halted) {
                if (idle(cx4)) {
                    // An idle chip owes nothing, so time does not pile up while it is halted.
                    clock->owed = 0; // nothing to step through
                    break;
                }
                clock->owed -= waiting_step(cx4);
            } else {
                clock->owed -= instruction_step(cx4);
            }
        }
    }
    chip_clock_leave(clock);
}

uint32_t cx4_register_read(Cx4 *cx4, uint8_t r) {
    // A null chip reads 0. Reading 0x2E or 0x2F still starts a transfer.
    return cx4 ? register_read(cx4, r) : 0;
}

void cx4_register_write(Cx4 *cx4, uint8_t r, uint32_t value) {
    if (cx4) register_write(cx4, r, value);
}
