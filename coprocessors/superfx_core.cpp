// The GSU's step: the pipeline, the ALT/WITH prefix state, every opcode of
// the documented instruction set under ALT0-ALT3, the instruction cache and
// the ROM and RAM buffers, with the cost of every access in master clocks
// (the memory map, the costs and the buffers' charge are in superfx_cost.h).
//
// Pipeline. The opcode a step executes was fetched by the step before: a
// step fetches the byte at R15 into the pipeline first, then executes the
// opcode it held, then moves R15 on by one unless the instruction wrote R15.
// So the byte after a jump, branch or LOOP always executes (the delay slot),
// and an immediate operand is taken from the pipeline, which then refills
// from the next byte.
#include "coprocessors/superfx_cost.h"
#include "coprocessors/superfx_plot_inline.h"

#include <string.h>

enum {
    kCfgrFastMultiply = 0x20,
    kCfgrIrqMasked = 0x80,
    kIdleStepClocks = 6,
};

uint8_t superfx_bus_read(const SuperFx *gsu, uint32_t address) {
    return superfx_bus_read_inline(gsu, address);
}

void superfx_bus_write(SuperFx *gsu, uint32_t address, uint8_t value) {
    uint32_t bank = (address >> 16) & 0xFF;
    if ((bank == 0x70 || bank == 0x71) && gsu->ramSize) {
        gsu->ram[(address - 0x700000) & gsu->ramMask] = value;
    }
}

void superfx_charge(SuperFx *gsu, int32_t clocks) {
    superfx_charge_inline(gsu, clocks);
}

static inline void wait_rom_buffer(SuperFx *gsu) {
    if (gsu->romBufferClocks > 0) superfx_charge_inline(gsu, gsu->romBufferClocks);
}

static inline void wait_ram_buffer(SuperFx *gsu) {
    if (gsu->ramBufferClocks > 0) superfx_charge_inline(gsu, gsu->ramBufferClocks);
}

void superfx_start_rom_buffer(SuperFx *gsu) {
    gsu->sfr |= kSfrR;
    gsu->romBufferClocks = superfx_memory_cost(gsu);
}

void superfx_invalidate_cache(SuperFx *gsu) {
    memset(gsu->cacheValid, 0, sizeof(gsu->cacheValid));
}

// ---------------------------------------------------------------- fetch

static void fill_cache_line(SuperFx *gsu, uint32_t line) {
    uint32_t bank = (uint32_t)gsu->pbr << 16;
    for (uint32_t i = 0; i < 16; i++) {
        superfx_charge_inline(gsu, superfx_memory_cost(gsu));
        uint16_t address = (uint16_t)(gsu->cbr + line * 16 + i);
        gsu->cache[line * 16 + i] = superfx_bus_read_inline(gsu, bank | address);
    }
    gsu->cacheValid[line] = 1;
}

// The opcode byte at PBR:address, through the cache when it covers the
// address.
static inline __attribute__((always_inline)) uint8_t fetch(SuperFx *gsu, uint16_t address) {
    uint16_t offset = (uint16_t)(address - gsu->cbr);
    if (offset < 512) {
        uint32_t line = offset >> 4;
        if (gsu->cacheValid[line]) {
            superfx_charge_inline(gsu, superfx_cache_cost(gsu));
        } else {
            fill_cache_line(gsu, line);
        }
        return gsu->cache[offset];
    }
    if (gsu->pbr < 0x60) {
        wait_rom_buffer(gsu);
    } else {
        wait_ram_buffer(gsu);
    }
    superfx_charge_inline(gsu, superfx_memory_cost(gsu));
    return superfx_bus_read_inline(gsu, (uint32_t)gsu->pbr << 16 | address);
}

uint8_t superfx_fetch(SuperFx *gsu, uint16_t address) {
    return fetch(gsu, address);
}

// The pipeline byte as an operand: R15 moves past it and the pipeline
// refills from the next byte.
static inline uint8_t take_operand(SuperFx *gsu) {
    uint8_t value = gsu->pipeline;
    gsu->r[15]++;
    gsu->pipeline = fetch(gsu, gsu->r[15]);
    return value;
}

// ---------------------------------------------------------------- RAM

static uint8_t ram_read(const SuperFx *gsu, uint16_t address) {
    if (gsu->rambr >= 2 || !gsu->ramSize) return 0;
    return gsu->ram[((uint32_t)gsu->rambr << 16 | address) & gsu->ramMask];
}

static void ram_store_byte(SuperFx *gsu, uint16_t address, uint8_t value) {
    wait_ram_buffer(gsu);
    gsu->ramBufferAddress = address;
    gsu->ramBufferByte = value;
    gsu->ramBufferClocks = superfx_memory_cost(gsu);
}

static void ram_store_word(SuperFx *gsu, uint16_t address, uint16_t value) {
    ram_store_byte(gsu, address, (uint8_t)value);
    superfx_charge_inline(gsu, superfx_memory_cost(gsu));
    ram_store_byte(gsu, address ^ 1, (uint8_t)(value >> 8));
}

static uint16_t ram_load_word(SuperFx *gsu, uint16_t address) {
    wait_ram_buffer(gsu);
    return (uint16_t)(ram_read(gsu, address) | ram_read(gsu, address ^ 1) << 8);
}

static uint8_t ram_load_byte(SuperFx *gsu, uint16_t address) {
    wait_ram_buffer(gsu);
    return ram_read(gsu, address);
}

// ---------------------------------------------------------------- helpers

static inline void set_reg(SuperFx *gsu, int n, uint16_t value) {
    gsu->r[n] = value;
    gsu->written[n] = 1;
}

static inline void set_flag(SuperFx *gsu, uint16_t flag, bool on) {
    gsu->sfr = on ? (uint16_t)(gsu->sfr | flag) : (uint16_t)(gsu->sfr & ~flag);
}

// S from bit 15, Z from the whole word.
static inline void set_sz(SuperFx *gsu, uint16_t value) {
    gsu->sfr = (uint16_t)((gsu->sfr & ~(kSfrS | kSfrZ)) | ((value & 0x8000) ? kSfrS : 0) |
                          (value == 0 ? kSfrZ : 0));
}

// The colour written by COLOR and GETC: POR bit 2 takes the high nibble of
// the value into the low one, bit 3 keeps COLR's high nibble.
static inline uint8_t por_colour(const SuperFx *gsu, uint8_t value) {
    if (gsu->por & 0x04) return (uint8_t)((gsu->colr & 0xF0) | (value >> 4));
    if (gsu->por & 0x08) return (uint8_t)((gsu->colr & 0xF0) | (value & 0x0F));
    return value;
}

static bool branch_taken(const SuperFx *gsu, uint8_t opcode) {
    uint16_t sfr = gsu->sfr;
    bool s = sfr & kSfrS, ov = sfr & kSfrOv;
    switch (opcode) {
    case 0x05: return true;
    case 0x06: return s == ov;
    case 0x07: return s != ov;
    case 0x08: return !(sfr & kSfrZ);
    case 0x09: return sfr & kSfrZ;
    case 0x0A: return !s;
    case 0x0B: return s;
    case 0x0C: return !(sfr & kSfrCy);
    case 0x0D: return sfr & kSfrCy;
    case 0x0E: return !ov;
    default: return ov; // $0F BVS
    }
}

static void stop(SuperFx *gsu) {
    gsu->sfr &= ~(kSfrGo | kSfrAlt1 | kSfrAlt2 | kSfrB);
    if (!(gsu->cfgr & kCfgrIrqMasked)) {
        gsu->sfr |= kSfrIrq;
        gsu->irqPending = 1;
    }
    gsu->pipeline = 0x01;
    superfx_stop_job(gsu);
}

// ---------------------------------------------------------------- execute

// The ALT mode, 0-3, from SFR's ALT1 and ALT2 bits.
static inline int prefix_alt(const SuperFx *gsu) {
    return (gsu->sfr >> 8) & 3;
}

// Runs one opcode; returns true when it keeps the prefix state (ALT1, ALT2,
// B, SREG, DREG) for the next instruction.
static inline __attribute__((always_inline)) bool execute(SuperFx *gsu, uint8_t opcode) {
    int n = opcode & 15;
    // Each opcode reads the prefix state it uses (ALT mode, source and
    // destination), so the common ones skip it.
    switch (opcode) {
    case 0x00: stop(gsu); return false;
    case 0x01: return false;
    case 0x02: {
        uint16_t base = gsu->r[15] & 0xFFF0;
        if (gsu->cbr != base) {
            gsu->cbr = base;
            superfx_invalidate_cache(gsu);
        }
        return false;
    }
    case 0x03: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = rs >> 1;
        set_reg(gsu, d, v);
        set_flag(gsu, kSfrCy, rs & 1);
        set_sz(gsu, v);
        return false;
    }
    case 0x04: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)(rs << 1 | ((gsu->sfr & kSfrCy) ? 1 : 0));
        set_reg(gsu, d, v);
        set_flag(gsu, kSfrCy, rs & 0x8000);
        set_sz(gsu, v);
        return false;
    }
    case 0x05 ... 0x0F: {
        int8_t displacement = (int8_t)take_operand(gsu);
        if (branch_taken(gsu, opcode)) set_reg(gsu, 15, (uint16_t)(gsu->r[15] + displacement));
        return true;
    }
    case 0x10 ... 0x1F: {
        const uint16_t rs = gsu->r[gsu->sreg];
        if (gsu->sfr & kSfrB) {
            set_reg(gsu, n, rs); // MOVE
            return false;
        }
        gsu->dreg = (uint8_t)n;
        return true;
    }
    case 0x20 ... 0x2F:
        gsu->sfr |= kSfrB;
        gsu->sreg = gsu->dreg = (uint8_t)n;
        return true;
    case 0x30 ... 0x3B: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        gsu->ramAddress = gsu->r[n];
        if (alt & 1) {
            ram_store_byte(gsu, gsu->r[n], (uint8_t)rs);
        } else {
            ram_store_word(gsu, gsu->r[n], rs);
        }
        return false;
    }
    case 0x3C: {
        uint16_t v = (uint16_t)(gsu->r[12] - 1);
        set_reg(gsu, 12, v);
        set_sz(gsu, v);
        if (v) set_reg(gsu, 15, gsu->r[13]);
        return false;
    }
    case 0x3D: gsu->sfr = (uint16_t)((gsu->sfr & ~kSfrB) | kSfrAlt1); return true;
    case 0x3E: gsu->sfr = (uint16_t)((gsu->sfr & ~kSfrB) | kSfrAlt2); return true;
    case 0x3F: gsu->sfr = (uint16_t)((gsu->sfr & ~kSfrB) | kSfrAlt1 | kSfrAlt2); return true;
    case 0x40 ... 0x4B: {
        const int alt = prefix_alt(gsu);
        const int d = gsu->dreg;
        gsu->ramAddress = gsu->r[n];
        set_reg(gsu, d, (alt & 1) ? ram_load_byte(gsu, gsu->r[n]) : ram_load_word(gsu, gsu->r[n]));
        return false;
    }
    case 0x4C: {
        const int alt = prefix_alt(gsu);
        const int d = gsu->dreg;
        if (alt & 1) {
            uint8_t colour = superfx_rpix(gsu);
            set_reg(gsu, d, colour);
            set_flag(gsu, kSfrS, false);
            set_flag(gsu, kSfrZ, colour == 0);
        } else {
            superfx_plot_inline(gsu);
        }
        return false;
    }
    case 0x4D: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)(rs >> 8 | rs << 8);
        set_reg(gsu, d, v);
        set_sz(gsu, v);
        return false;
    }
    case 0x4E: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        if (alt & 1) {
            gsu->por = rs & 0x1F;
        } else {
            gsu->colr = por_colour(gsu, (uint8_t)rs);
        }
        return false;
    }
    case 0x4F: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)~rs;
        set_reg(gsu, d, v);
        set_sz(gsu, v);
        return false;
    }
    case 0x50 ... 0x5F: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint32_t operand = (alt & 2) ? (uint32_t)n : gsu->r[n];
        uint32_t carry = ((alt & 1) && (gsu->sfr & kSfrCy)) ? 1 : 0;
        uint32_t sum = rs + operand + carry;
        uint16_t v = (uint16_t)sum;
        set_reg(gsu, d, v);
        set_flag(gsu, kSfrOv, (~(rs ^ operand) & (operand ^ v)) & 0x8000);
        set_flag(gsu, kSfrCy, sum >= 0x10000);
        set_sz(gsu, v);
        return false;
    }
    case 0x60 ... 0x6F: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint32_t operand = alt == 2 ? (uint32_t)n : gsu->r[n];
        uint32_t borrow = (alt == 1 && !(gsu->sfr & kSfrCy)) ? 1 : 0;
        int32_t difference = (int32_t)rs - (int32_t)operand - (int32_t)borrow;
        uint16_t v = (uint16_t)difference;
        if (alt != 3) set_reg(gsu, d, v);
        set_flag(gsu, kSfrOv, ((rs ^ operand) & (rs ^ v)) & 0x8000);
        set_flag(gsu, kSfrCy, difference >= 0);
        set_sz(gsu, v);
        return false;
    }
    case 0x70: {
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)((gsu->r[7] & 0xFF00) | gsu->r[8] >> 8);
        set_reg(gsu, d, v);
        set_flag(gsu, kSfrS, v & 0x8080);
        set_flag(gsu, kSfrOv, v & 0xC0C0);
        set_flag(gsu, kSfrCy, v & 0xE0E0);
        set_flag(gsu, kSfrZ, v & 0xF0F0);
        return false;
    }
    case 0x71 ... 0x7F: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t operand = (alt & 2) ? (uint16_t)n : gsu->r[n];
        uint16_t v = (alt & 1) ? (uint16_t)(rs & ~operand) : (uint16_t)(rs & operand);
        set_reg(gsu, d, v);
        set_sz(gsu, v);
        return false;
    }
    case 0x80 ... 0x8F: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t operand = (alt & 2) ? (uint16_t)n : gsu->r[n];
        uint16_t v = (alt & 1) ? (uint16_t)((rs & 0xFF) * (operand & 0xFF))
                               : (uint16_t)((int8_t)rs * (int8_t)operand);
        set_reg(gsu, d, v);
        set_sz(gsu, v);
        if (!(gsu->cfgr & kCfgrFastMultiply)) superfx_charge_inline(gsu, superfx_cache_cost(gsu));
        return false;
    }
    case 0x90: {
        const uint16_t rs = gsu->r[gsu->sreg];
        ram_store_word(gsu, gsu->ramAddress, rs);
        return false;
    }
    case 0x91 ... 0x94: set_reg(gsu, 11, (uint16_t)(gsu->r[15] + n)); return false;
    case 0x95: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)(int8_t)rs;
        set_reg(gsu, d, v);
        set_sz(gsu, v);
        return false;
    }
    case 0x96: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)((int16_t)rs >> 1);
        if ((alt & 1) && rs == 0xFFFF) v = 0; // DIV2
        set_reg(gsu, d, v);
        set_flag(gsu, kSfrCy, rs & 1);
        set_sz(gsu, v);
        return false;
    }
    case 0x97: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)(rs >> 1 | ((gsu->sfr & kSfrCy) ? 0x8000 : 0));
        set_reg(gsu, d, v);
        set_flag(gsu, kSfrCy, rs & 1);
        set_sz(gsu, v);
        return false;
    }
    case 0x98 ... 0x9D: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        if (alt & 1) { // LJMP
            gsu->pbr = gsu->r[n] & 0x7F;
            set_reg(gsu, 15, rs);
            gsu->cbr = rs & 0xFFF0;
            superfx_invalidate_cache(gsu);
        } else {
            set_reg(gsu, 15, gsu->r[n]);
        }
        return false;
    }
    case 0x9E: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = rs & 0xFF;
        set_reg(gsu, d, v);
        set_flag(gsu, kSfrS, v & 0x80);
        set_flag(gsu, kSfrZ, v == 0);
        return false;
    }
    case 0x9F: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint32_t product = (uint32_t)((int32_t)(int16_t)rs * (int32_t)(int16_t)gsu->r[6]);
        if (alt & 1) set_reg(gsu, 4, (uint16_t)product); // LMULT
        uint16_t high = (uint16_t)(product >> 16);
        set_reg(gsu, d, high);
        set_flag(gsu, kSfrCy, product & 0x8000);
        set_flag(gsu, kSfrS, product & 0x80000000u);
        set_flag(gsu, kSfrZ, high == 0);
        bool fast = gsu->cfgr & kCfgrFastMultiply;
        superfx_charge_inline(gsu, (gsu->clsr & 1) ? (fast ? 3 : 7) : (fast ? 6 : 14));
        return false;
    }
    case 0xA0 ... 0xAF: {
        const int alt = prefix_alt(gsu);
        uint8_t immediate = take_operand(gsu);
        if (alt == 0) { // IBT
            set_reg(gsu, n, (uint16_t)(int8_t)immediate);
        } else if (alt == 2) { // SMS
            gsu->ramAddress = (uint16_t)(immediate << 1);
            ram_store_word(gsu, gsu->ramAddress, gsu->r[n]);
        } else { // LMS
            gsu->ramAddress = (uint16_t)(immediate << 1);
            set_reg(gsu, n, ram_load_word(gsu, gsu->ramAddress));
        }
        return false;
    }
    case 0xB0 ... 0xBF: {
        const int d = gsu->dreg;
        if (gsu->sfr & kSfrB) { // MOVES
            uint16_t v = gsu->r[n];
            set_reg(gsu, d, v);
            set_flag(gsu, kSfrOv, v & 0x80);
            set_sz(gsu, v);
            return false;
        }
        gsu->sreg = (uint8_t)n;
        return true;
    }
    case 0xC0: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = rs >> 8;
        set_reg(gsu, d, v);
        set_flag(gsu, kSfrS, v & 0x80);
        set_flag(gsu, kSfrZ, v == 0);
        return false;
    }
    case 0xC1 ... 0xCF: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t operand = (alt & 2) ? (uint16_t)n : gsu->r[n];
        uint16_t v = (alt & 1) ? (uint16_t)(rs ^ operand) : (uint16_t)(rs | operand);
        set_reg(gsu, d, v);
        set_sz(gsu, v);
        return false;
    }
    case 0xD0 ... 0xDE: {
        uint16_t v = (uint16_t)(gsu->r[n] + 1);
        set_reg(gsu, n, v);
        set_sz(gsu, v);
        return false;
    }
    case 0xDF: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        if (alt == 2) { // RAMB
            wait_ram_buffer(gsu);
            gsu->rambr = rs & 1;
        } else if (alt == 3) { // ROMB
            wait_rom_buffer(gsu);
            gsu->rombr = rs & 0x7F;
        } else { // GETC
            wait_rom_buffer(gsu);
            gsu->colr = por_colour(gsu, gsu->romdr);
        }
        return false;
    }
    case 0xE0 ... 0xEE: {
        uint16_t v = (uint16_t)(gsu->r[n] - 1);
        set_reg(gsu, n, v);
        set_sz(gsu, v);
        return false;
    }
    case 0xEF: {
        const int alt = prefix_alt(gsu);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        wait_rom_buffer(gsu);
        uint8_t byte = gsu->romdr;
        uint16_t v;
        switch (alt) {
        case 0: v = byte; break;
        case 1: v = (uint16_t)(byte << 8 | (rs & 0xFF)); break;
        case 2: v = (uint16_t)((rs & 0xFF00) | byte); break;
        default: v = (uint16_t)(int8_t)byte; break;
        }
        set_reg(gsu, d, v);
        return false;
    }
    default: { // $F0-$FF
        const int alt = prefix_alt(gsu);
        uint16_t immediate = take_operand(gsu);
        immediate |= (uint16_t)(take_operand(gsu) << 8);
        if (alt == 0) { // IWT
            set_reg(gsu, n, immediate);
        } else if (alt == 2) { // SM
            gsu->ramAddress = immediate;
            ram_store_word(gsu, immediate, gsu->r[n]);
        } else { // LM
            gsu->ramAddress = immediate;
            set_reg(gsu, n, ram_load_word(gsu, immediate));
        }
        return false;
    }
    }
}

// One instruction of a running GSU.
static inline __attribute__((always_inline)) void step_instruction(SuperFx *gsu) {
    if (__builtin_expect(gsu->hookCount != 0, 0) && superfx_run_pc_hook(gsu)) return;
    uint8_t opcode = gsu->pipeline;
    uint16_t pc = gsu->r[15];
    uint32_t bank_pc = (uint32_t)gsu->pbr << 16 | pc;
    uint64_t count = gsu->steps++;
    gsu->trace[count % kSuperFxTraceEntries] =
        SuperFxTraceEntry{count, (uint32_t)gsu->sfr << 16 | pc, gsu->pbr, opcode};
    gsu->pendingPc = (int32_t)bank_pc;
    gsu->written[15] = 0;
    gsu->written[14] = 0;
    gsu->pipeline = fetch(gsu, pc);
    if (!execute(gsu, opcode)) {
        gsu->sfr &= ~(kSfrAlt1 | kSfrAlt2 | kSfrB);
        gsu->sreg = gsu->dreg = 0;
    }
    if (gsu->written[14]) superfx_start_rom_buffer(gsu);
    if (!gsu->written[15]) gsu->r[15]++;
}

void superfx_step(SuperFx *gsu) {
    if (!(gsu->sfr & kSfrGo)) {
        superfx_charge_inline(gsu, kIdleStepClocks);
        gsu->steps++;
        return;
    }
    step_instruction(gsu);
}

uint32_t superfx_run(SuperFx *gsu, uint32_t max_steps) {
    uint32_t steps = 0;
    while (steps < max_steps && (gsu->sfr & kSfrGo) && gsu->owed >= kIdleStepClocks) {
        step_instruction(gsu);
        steps++;
    }
    return steps;
}

bool superfx_run_copy(SuperFx *copy, uint32_t max_steps) {
    for (uint32_t i = 0; i < max_steps && (copy->sfr & kSfrGo); i++) step_instruction(copy);
    return !(copy->sfr & kSfrGo);
}
