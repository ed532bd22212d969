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

#include <type_traits>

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

void superfx_start_rom_buffer(SuperFx *gsu) {
    gsu->sfr |= kSfrR;
    gsu->romBufferClocks = superfx_memory_cost(gsu);
}

void superfx_invalidate_cache(SuperFx *gsu) {
    memset(gsu->cacheValid, 0, sizeof(gsu->cacheValid));
}

// ---------------------------------------------------------------- context

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The record as the step sees it. The fields every step reads and writes
// (instruction count, pending-instruction address, SFR, owed clocks, the
// ROM buffer's countdown) live here while a batch of steps runs and go back
// to the record (spill) before anything outside the step can see it: before
// every call out of the core and when the batch ends. R15 is kept here too
// and written through to the record at once, so that the instructions that
// read it by register number see it. Clsr is the clock speed when a batch
// knows it (0 or 1; -1 reads CLSR).
template <int Clsr>
struct Core {
    SuperFx *g;
    uint64_t steps;
    int32_t pendingPc;
    uint16_t sfr;
    int64_t owed;
    int32_t romClocks; // the RAM buffer's countdown, seldom busy, stays in the record
    uint16_t pc;       // R15, which the record also holds at every point
    uint8_t wrote;     // this step wrote R14 (kWroteR14) or R15 (kWroteR15)

    explicit Core(SuperFx *gsu) : g(gsu) { reload(); }
    ALWAYS_INLINE void reload() {
        steps = g->steps;
        pendingPc = g->pendingPc;
        sfr = g->sfr;
        owed = g->owed;
        romClocks = g->romBufferClocks;
        pc = g->r[15];
    }
    ALWAYS_INLINE void spill() const {
        g->steps = steps;
        g->pendingPc = pendingPc;
        g->sfr = sfr;
        g->owed = owed;
        g->romBufferClocks = romClocks;
    }
    ALWAYS_INLINE int32_t memory_cost() const {
        if constexpr (Clsr < 0) return superfx_memory_cost(g);
        return Clsr ? 5 : 6;
    }
    ALWAYS_INLINE int32_t cache_cost() const {
        if constexpr (Clsr < 0) return superfx_cache_cost(g);
        return Clsr ? 1 : 2;
    }
    ALWAYS_INLINE bool fast_clock() const {
        if constexpr (Clsr < 0) return g->clsr & 1;
        return Clsr != 0;
    }
    // Advances both buffers, then subtracts from owed (superfx_cost.h).
    ALWAYS_INLINE void charge(int32_t clocks) {
        if (romClocks > 0 && (romClocks -= clocks) <= 0) rom_buffer_done();
        if (g->ramBufferClocks > 0 && (g->ramBufferClocks -= clocks) <= 0) ram_buffer_done();
        owed -= clocks;
    }
    ALWAYS_INLINE void rom_buffer_done() {
        romClocks = 0;
        g->romdr = superfx_bus_read_inline(g, (uint32_t)g->rombr << 16 | g->r[14]);
        sfr &= ~kSfrR;
    }
    ALWAYS_INLINE void ram_buffer_done() {
        g->ramBufferClocks = 0;
        if (g->rambr < 2 && g->ramSize) {
            g->ram[((uint32_t)g->rambr << 16 | g->ramBufferAddress) & g->ramMask] =
                g->ramBufferByte;
        }
    }
    ALWAYS_INLINE void wait_rom_buffer() {
        if (romClocks > 0) charge(romClocks);
    }
    ALWAYS_INLINE void wait_ram_buffer() {
        if (g->ramBufferClocks > 0) charge(g->ramBufferClocks);
    }
    ALWAYS_INLINE void start_rom_buffer() {
        sfr |= kSfrR;
        romClocks = memory_cost();
    }
};

// Calls a function outside the core with the record up to date.
template <class C, class F>
static ALWAYS_INLINE auto outside(C &c, F f) {
    c.spill();
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        c.reload();
    } else {
        auto result = f();
        c.reload();
        return result;
    }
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
template <class C>
static ALWAYS_INLINE uint8_t fetch(C &c, uint16_t address) {
    SuperFx *gsu = c.g;
    uint16_t offset = (uint16_t)(address - gsu->cbr);
    if (offset < 512) {
        uint32_t line = offset >> 4;
        if (gsu->cacheValid[line]) {
            c.charge(c.cache_cost());
        } else {
            outside(c, [gsu, line] { fill_cache_line(gsu, line); });
        }
        return gsu->cache[offset];
    }
    if (gsu->pbr < 0x60) {
        c.wait_rom_buffer();
    } else {
        c.wait_ram_buffer();
    }
    c.charge(c.memory_cost());
    return superfx_bus_read_inline(gsu, (uint32_t)gsu->pbr << 16 | address);
}

uint8_t superfx_fetch(SuperFx *gsu, uint16_t address) {
    Core<-1> c(gsu);
    uint8_t byte = fetch(c, address);
    c.spill();
    return byte;
}

// The pipeline byte as an operand: R15 moves past it and the pipeline
// refills from the next byte.
template <class C>
static ALWAYS_INLINE uint8_t take_operand(C &c) {
    SuperFx *gsu = c.g;
    uint8_t value = gsu->pipeline;
    uint16_t next = ++c.pc;
    gsu->r[15] = next;
    gsu->pipeline = fetch(c, next);
    return value;
}

// ---------------------------------------------------------------- RAM

static uint8_t ram_read(const SuperFx *gsu, uint16_t address) {
    if (gsu->rambr >= 2 || !gsu->ramSize) return 0;
    return gsu->ram[((uint32_t)gsu->rambr << 16 | address) & gsu->ramMask];
}

template <class C>
static ALWAYS_INLINE void ram_store_byte(C &c, uint16_t address, uint8_t value) {
    SuperFx *gsu = c.g;
    c.wait_ram_buffer();
    gsu->ramBufferAddress = address;
    gsu->ramBufferByte = value;
    gsu->ramBufferClocks = c.memory_cost();
}

template <class C>
static ALWAYS_INLINE void ram_store_word(C &c, uint16_t address, uint16_t value) {
    ram_store_byte(c, address, (uint8_t)value);
    c.charge(c.memory_cost());
    ram_store_byte(c, address ^ 1, (uint8_t)(value >> 8));
}

template <class C>
static ALWAYS_INLINE uint16_t ram_load_word(C &c, uint16_t address) {
    const SuperFx *gsu = c.g;
    c.wait_ram_buffer();
    return (uint16_t)(ram_read(gsu, address) | ram_read(gsu, address ^ 1) << 8);
}

template <class C>
static ALWAYS_INLINE uint8_t ram_load_byte(C &c, uint16_t address) {
    const SuperFx *gsu = c.g;
    c.wait_ram_buffer();
    return ram_read(gsu, address);
}

// ---------------------------------------------------------------- helpers

enum { kWroteR14 = 1, kWroteR15 = 2 };

// Writes R[n] and its written flag; the step learns of R14 and R15 from the
// context, with R15's new value.
template <class C>
static ALWAYS_INLINE void set_reg(C &c, int n, uint16_t value) {
    c.g->r[n] = value;
    c.g->written[n] = 1;
    if (n == 14) c.wrote |= kWroteR14;
    if (n == 15) {
        c.wrote |= kWroteR15;
        c.pc = value;
    }
}

template <class C>
static ALWAYS_INLINE void set_flag(C &c, uint16_t flag, bool on) {
    c.sfr = on ? (uint16_t)(c.sfr | flag) : (uint16_t)(c.sfr & ~flag);
}

// S from bit 15, Z from the whole word.
template <class C>
static ALWAYS_INLINE void set_sz(C &c, uint16_t value) {
    c.sfr = (uint16_t)((c.sfr & ~(kSfrS | kSfrZ)) | ((value & 0x8000) ? kSfrS : 0) |
                       (value == 0 ? kSfrZ : 0));
}

// The colour written by COLOR and GETC: POR bit 2 takes the high nibble of
// the value into the low one, bit 3 keeps COLR's high nibble.
static inline uint8_t por_colour(const SuperFx *gsu, uint8_t value) {
    if (gsu->por & 0x04) return (uint8_t)((gsu->colr & 0xF0) | (value >> 4));
    if (gsu->por & 0x08) return (uint8_t)((gsu->colr & 0xF0) | (value & 0x0F));
    return value;
}

static bool branch_taken(uint16_t sfr, uint8_t opcode) {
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

template <class C>
static ALWAYS_INLINE void stop(C &c) {
    SuperFx *gsu = c.g;
    c.sfr &= ~(kSfrGo | kSfrAlt1 | kSfrAlt2 | kSfrB);
    if (!(gsu->cfgr & kCfgrIrqMasked)) {
        c.sfr |= kSfrIrq;
        gsu->irqPending = 1;
    }
    gsu->pipeline = 0x01;
    outside(c, [gsu] { superfx_stop_job(gsu); });
}

// ---------------------------------------------------------------- execute

// PLOT: the pixel caches inline; moving a row on (which may write the
// secondary row to RAM) and a redirected plot run outside.
template <class C>
static ALWAYS_INLINE void plot(C &c) {
    SuperFx *gsu = c.g;
    if (__builtin_expect(gsu->ws.plotRedirect, 0)) {
        outside(c, [gsu] { superfx_plot_redirected(gsu); });
        return;
    }
    superfx_plot_pixel(gsu, [&c, gsu] {
        // Writing the secondary row out charges clocks: only then does the
        // record need to be up to date.
        if (gsu->secondary.mask) {
            outside(c, [gsu] { superfx_retire_primary(gsu); });
        } else {
            superfx_retire_primary(gsu);
        }
    });
}

// The ALT mode, 0-3, from SFR's ALT1 and ALT2 bits.
template <class C>
static ALWAYS_INLINE int prefix_alt(const C &c) {
    return (c.sfr >> 8) & 3;
}

// Runs one opcode; returns true when it keeps the prefix state (ALT1, ALT2,
// B, SREG, DREG) for the next instruction.
template <class C>
static ALWAYS_INLINE bool execute(C &c, uint8_t opcode) {
    SuperFx *gsu = c.g;
    int n = opcode & 15;
    // Each opcode reads the prefix state it uses (ALT mode, source and
    // destination), so the common ones skip it.
    switch (opcode) {
    case 0x00: stop(c); return false;
    case 0x01: return false;
    case 0x02: {
        uint16_t base = c.pc & 0xFFF0;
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
        set_reg(c, d, v);
        set_flag(c, kSfrCy, rs & 1);
        set_sz(c, v);
        return false;
    }
    case 0x04: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)(rs << 1 | ((c.sfr & kSfrCy) ? 1 : 0));
        set_reg(c, d, v);
        set_flag(c, kSfrCy, rs & 0x8000);
        set_sz(c, v);
        return false;
    }
    case 0x05 ... 0x0F: {
        int8_t displacement = (int8_t)take_operand(c);
        if (branch_taken(c.sfr, opcode)) set_reg(c, 15, (uint16_t)(c.pc + displacement));
        return true;
    }
    case 0x10 ... 0x1F: {
        const uint16_t rs = gsu->r[gsu->sreg];
        if (c.sfr & kSfrB) {
            set_reg(c, n, rs); // MOVE
            return false;
        }
        gsu->dreg = (uint8_t)n;
        return true;
    }
    case 0x20 ... 0x2F:
        c.sfr |= kSfrB;
        gsu->sreg = gsu->dreg = (uint8_t)n;
        return true;
    case 0x30 ... 0x3B: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        gsu->ramAddress = gsu->r[n];
        if (alt & 1) {
            ram_store_byte(c, gsu->r[n], (uint8_t)rs);
        } else {
            ram_store_word(c, gsu->r[n], rs);
        }
        return false;
    }
    case 0x3C: {
        uint16_t v = (uint16_t)(gsu->r[12] - 1);
        set_reg(c, 12, v);
        set_sz(c, v);
        if (v) set_reg(c, 15, gsu->r[13]);
        return false;
    }
    case 0x3D: c.sfr = (uint16_t)((c.sfr & ~kSfrB) | kSfrAlt1); return true;
    case 0x3E: c.sfr = (uint16_t)((c.sfr & ~kSfrB) | kSfrAlt2); return true;
    case 0x3F: c.sfr = (uint16_t)((c.sfr & ~kSfrB) | kSfrAlt1 | kSfrAlt2); return true;
    case 0x40 ... 0x4B: {
        const int alt = prefix_alt(c);
        const int d = gsu->dreg;
        gsu->ramAddress = gsu->r[n];
        set_reg(c, d, (alt & 1) ? ram_load_byte(c, gsu->r[n]) : ram_load_word(c, gsu->r[n]));
        return false;
    }
    case 0x4C: {
        const int alt = prefix_alt(c);
        const int d = gsu->dreg;
        if (alt & 1) {
            uint8_t colour = outside(c, [gsu] { return superfx_rpix(gsu); });
            set_reg(c, d, colour);
            set_flag(c, kSfrS, false);
            set_flag(c, kSfrZ, colour == 0);
        } else {
            plot(c);
        }
        return false;
    }
    case 0x4D: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)(rs >> 8 | rs << 8);
        set_reg(c, d, v);
        set_sz(c, v);
        return false;
    }
    case 0x4E: {
        const int alt = prefix_alt(c);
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
        set_reg(c, d, v);
        set_sz(c, v);
        return false;
    }
    case 0x50 ... 0x5F: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint32_t operand = (alt & 2) ? (uint32_t)n : gsu->r[n];
        uint32_t carry = ((alt & 1) && (c.sfr & kSfrCy)) ? 1 : 0;
        uint32_t sum = rs + operand + carry;
        uint16_t v = (uint16_t)sum;
        set_reg(c, d, v);
        set_flag(c, kSfrOv, (~(rs ^ operand) & (operand ^ v)) & 0x8000);
        set_flag(c, kSfrCy, sum >= 0x10000);
        set_sz(c, v);
        return false;
    }
    case 0x60 ... 0x6F: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint32_t operand = alt == 2 ? (uint32_t)n : gsu->r[n];
        uint32_t borrow = (alt == 1 && !(c.sfr & kSfrCy)) ? 1 : 0;
        int32_t difference = (int32_t)rs - (int32_t)operand - (int32_t)borrow;
        uint16_t v = (uint16_t)difference;
        if (alt != 3) set_reg(c, d, v);
        set_flag(c, kSfrOv, ((rs ^ operand) & (rs ^ v)) & 0x8000);
        set_flag(c, kSfrCy, difference >= 0);
        set_sz(c, v);
        return false;
    }
    case 0x70: {
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)((gsu->r[7] & 0xFF00) | gsu->r[8] >> 8);
        set_reg(c, d, v);
        set_flag(c, kSfrS, v & 0x8080);
        set_flag(c, kSfrOv, v & 0xC0C0);
        set_flag(c, kSfrCy, v & 0xE0E0);
        set_flag(c, kSfrZ, v & 0xF0F0);
        return false;
    }
    case 0x71 ... 0x7F: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t operand = (alt & 2) ? (uint16_t)n : gsu->r[n];
        uint16_t v = (alt & 1) ? (uint16_t)(rs & ~operand) : (uint16_t)(rs & operand);
        set_reg(c, d, v);
        set_sz(c, v);
        return false;
    }
    case 0x80 ... 0x8F: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t operand = (alt & 2) ? (uint16_t)n : gsu->r[n];
        uint16_t v = (alt & 1) ? (uint16_t)((rs & 0xFF) * (operand & 0xFF))
                               : (uint16_t)((int8_t)rs * (int8_t)operand);
        set_reg(c, d, v);
        set_sz(c, v);
        if (!(gsu->cfgr & kCfgrFastMultiply)) c.charge(c.cache_cost());
        return false;
    }
    case 0x90: {
        const uint16_t rs = gsu->r[gsu->sreg];
        ram_store_word(c, gsu->ramAddress, rs);
        return false;
    }
    case 0x91 ... 0x94: set_reg(c, 11, (uint16_t)(c.pc + n)); return false;
    case 0x95: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)(int8_t)rs;
        set_reg(c, d, v);
        set_sz(c, v);
        return false;
    }
    case 0x96: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)((int16_t)rs >> 1);
        if ((alt & 1) && rs == 0xFFFF) v = 0; // DIV2
        set_reg(c, d, v);
        set_flag(c, kSfrCy, rs & 1);
        set_sz(c, v);
        return false;
    }
    case 0x97: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = (uint16_t)(rs >> 1 | ((c.sfr & kSfrCy) ? 0x8000 : 0));
        set_reg(c, d, v);
        set_flag(c, kSfrCy, rs & 1);
        set_sz(c, v);
        return false;
    }
    case 0x98 ... 0x9D: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        if (alt & 1) { // LJMP
            gsu->pbr = gsu->r[n] & 0x7F;
            set_reg(c, 15, rs);
            gsu->cbr = rs & 0xFFF0;
            superfx_invalidate_cache(gsu);
        } else {
            set_reg(c, 15, gsu->r[n]);
        }
        return false;
    }
    case 0x9E: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = rs & 0xFF;
        set_reg(c, d, v);
        set_flag(c, kSfrS, v & 0x80);
        set_flag(c, kSfrZ, v == 0);
        return false;
    }
    case 0x9F: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint32_t product = (uint32_t)((int32_t)(int16_t)rs * (int32_t)(int16_t)gsu->r[6]);
        if (alt & 1) set_reg(c, 4, (uint16_t)product); // LMULT
        uint16_t high = (uint16_t)(product >> 16);
        set_reg(c, d, high);
        set_flag(c, kSfrCy, product & 0x8000);
        set_flag(c, kSfrS, product & 0x80000000u);
        set_flag(c, kSfrZ, high == 0);
        bool fast = gsu->cfgr & kCfgrFastMultiply;
        c.charge(c.fast_clock() ? (fast ? 3 : 7) : (fast ? 6 : 14));
        return false;
    }
    case 0xA0 ... 0xAF: {
        const int alt = prefix_alt(c);
        uint8_t immediate = take_operand(c);
        if (alt == 0) { // IBT
            set_reg(c, n, (uint16_t)(int8_t)immediate);
        } else if (alt == 2) { // SMS
            gsu->ramAddress = (uint16_t)(immediate << 1);
            ram_store_word(c, gsu->ramAddress, gsu->r[n]);
        } else { // LMS
            gsu->ramAddress = (uint16_t)(immediate << 1);
            set_reg(c, n, ram_load_word(c, gsu->ramAddress));
        }
        return false;
    }
    case 0xB0 ... 0xBF: {
        const int d = gsu->dreg;
        if (c.sfr & kSfrB) { // MOVES
            uint16_t v = gsu->r[n];
            set_reg(c, d, v);
            set_flag(c, kSfrOv, v & 0x80);
            set_sz(c, v);
            return false;
        }
        gsu->sreg = (uint8_t)n;
        return true;
    }
    case 0xC0: {
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t v = rs >> 8;
        set_reg(c, d, v);
        set_flag(c, kSfrS, v & 0x80);
        set_flag(c, kSfrZ, v == 0);
        return false;
    }
    case 0xC1 ... 0xCF: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        uint16_t operand = (alt & 2) ? (uint16_t)n : gsu->r[n];
        uint16_t v = (alt & 1) ? (uint16_t)(rs ^ operand) : (uint16_t)(rs | operand);
        set_reg(c, d, v);
        set_sz(c, v);
        return false;
    }
    case 0xD0 ... 0xDE: {
        uint16_t v = (uint16_t)(gsu->r[n] + 1);
        set_reg(c, n, v);
        set_sz(c, v);
        return false;
    }
    case 0xDF: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        if (alt == 2) { // RAMB
            c.wait_ram_buffer();
            gsu->rambr = rs & 1;
        } else if (alt == 3) { // ROMB
            c.wait_rom_buffer();
            gsu->rombr = rs & 0x7F;
        } else { // GETC
            c.wait_rom_buffer();
            gsu->colr = por_colour(gsu, gsu->romdr);
        }
        return false;
    }
    case 0xE0 ... 0xEE: {
        uint16_t v = (uint16_t)(gsu->r[n] - 1);
        set_reg(c, n, v);
        set_sz(c, v);
        return false;
    }
    case 0xEF: {
        const int alt = prefix_alt(c);
        const uint16_t rs = gsu->r[gsu->sreg];
        const int d = gsu->dreg;
        c.wait_rom_buffer();
        uint8_t byte = gsu->romdr;
        uint16_t v;
        switch (alt) {
        case 0: v = byte; break;
        case 1: v = (uint16_t)(byte << 8 | (rs & 0xFF)); break;
        case 2: v = (uint16_t)((rs & 0xFF00) | byte); break;
        default: v = (uint16_t)(int8_t)byte; break;
        }
        set_reg(c, d, v);
        return false;
    }
    default: { // $F0-$FF
        const int alt = prefix_alt(c);
        uint16_t immediate = take_operand(c);
        immediate |= (uint16_t)(take_operand(c) << 8);
        if (alt == 0) { // IWT
            set_reg(c, n, immediate);
        } else if (alt == 2) { // SM
            gsu->ramAddress = immediate;
            ram_store_word(c, immediate, gsu->r[n]);
        } else { // LM
            gsu->ramAddress = immediate;
            set_reg(c, n, ram_load_word(c, immediate));
        }
        return false;
    }
    }
}

// One instruction of a running GSU. Hooks: whether the record may have PC
// hooks (a batch without them at its start gets none while it runs).
template <bool Hooks, class C>
static ALWAYS_INLINE void step_instruction(C &c) {
    SuperFx *gsu = c.g;
    if (Hooks && __builtin_expect(gsu->hookCount != 0, 0) &&
        outside(c, [gsu] { return superfx_run_pc_hook(gsu); })) {
        return;
    }
    uint8_t opcode = gsu->pipeline;
    uint16_t pc = c.pc;
    uint32_t bank_pc = (uint32_t)gsu->pbr << 16 | pc;
    uint64_t count = c.steps++;
    gsu->trace[count % kSuperFxTraceEntries] =
        SuperFxTraceEntry{count, (uint32_t)c.sfr << 16 | pc, gsu->pbr, opcode};
    c.pendingPc = (int32_t)bank_pc;
    gsu->written[15] = 0;
    gsu->written[14] = 0;
    c.wrote = 0;
    gsu->pipeline = fetch(c, pc);
    if (!execute(c, opcode)) {
        c.sfr &= ~(kSfrAlt1 | kSfrAlt2 | kSfrB);
        gsu->sreg = gsu->dreg = 0;
    }
    if (c.wrote & kWroteR14) c.start_rom_buffer();
    if (!(c.wrote & kWroteR15)) gsu->r[15] = ++c.pc;
}

void superfx_step(SuperFx *gsu) {
    if (!(gsu->sfr & kSfrGo)) {
        superfx_charge_inline(gsu, kIdleStepClocks);
        gsu->steps++;
        return;
    }
    Core<-1> c(gsu);
    step_instruction<true>(c);
    c.spill();
}

// Steps while GO is set, at most max_steps times, and (Owed) while 6 or more
// clocks are owed.
template <int Clsr, bool Hooks, bool Owed>
static uint32_t run_batch(SuperFx *gsu, uint32_t max_steps) {
    Core<Clsr> c(gsu);
    uint32_t steps = 0;
    while (steps < max_steps && (c.sfr & kSfrGo) && (!Owed || c.owed >= kIdleStepClocks)) {
        step_instruction<Hooks>(c);
        steps++;
    }
    c.spill();
    return steps;
}

// A batch specialised on the clock speed when no hooks can run (a hook
// may change CLSR).
template <bool Owed>
static uint32_t run_specialised(SuperFx *gsu, uint32_t max_steps) {
    if (gsu->hookCount) return run_batch<-1, true, Owed>(gsu, max_steps);
    if (gsu->clsr & 1) return run_batch<1, false, Owed>(gsu, max_steps);
    return run_batch<0, false, Owed>(gsu, max_steps);
}

uint32_t superfx_run(SuperFx *gsu, uint32_t max_steps) {
    return run_specialised<true>(gsu, max_steps);
}

bool superfx_run_copy(SuperFx *copy, uint32_t max_steps) {
    run_specialised<false>(copy, max_steps);
    return !(copy->sfr & kSfrGo);
}
