// The SA-1's registers at $2200-$23FF as each side sees them: the main
// CPU's writes ($2200-$222F) and its one readable register (SFR, $2300),
// the SA-1's writes ($2209-$225B) and reads ($2301-$230D), and the shared
// DMA registers $2231-$2237 that both sides write. A register a side does
// not own ignores that side's writes.
#include "coprocessors/sa1_internal.h"

#include "runtime/interp816.h"

static inline uint8_t bit(uint8_t value, int n) {
    return (uint8_t)((value >> n) & 1);
}

// Writes one half of a 16-bit register while the other half keeps its byte, so the two writes may
// come in either order.
static inline void set_low(uint16_t *word, uint8_t value) {
    *word = (uint16_t)((*word & 0xFF00) | value);
}

static inline void set_high(uint16_t *word, uint8_t value) {
    *word = (uint16_t)((*word & 0x00FF) | value << 8);
}

// Byte n (0 low) of a 24-bit address register.
static inline void set_address_byte(uint32_t *address, int n, uint8_t value) {
    // With n = 2 the shift is 16, so bits 16-23 are cleared and then take the value.
    uint32_t shift = (uint32_t)n * 8;
    *address = (*address & ~(0xFFu << shift)) | (uint32_t)value << shift;
}

// ---------------------------------------------------------------- main CPU side

bool sa1_cpu_register_read(const Sa1 *sa1, uint16_t address, uint8_t *value) {
    // Returning false tells the caller that the address is not the SA-1's to answer.
    if (address != 0x2300) return false;
    // SFR holds the message in bits 0-3, SNV select in bit 4, conversion IRQ pending in bit 5, SIV
    // select in bit 6 and IRQ to the CPU pending in bit 7.
    const Sa1Registers &r = sa1->reg;
    *value = (uint8_t)(r.messageToCpu | r.snvSelect << 4 | r.conversionIrqPending << 5 |
                       r.sivSelect << 6 | r.irqToCpuPending << 7);
    return true;
}

// CCNT: clearing the reset bit releases the SA-1 at CRV in bank 0, with
// its I-RAM writes shut until it opens them again.
static void write_ccnt(Sa1 *sa1, uint8_t value) {
    Sa1Registers &r = sa1->reg;
    // Only the falling edge of bit 5 restarts the SA-1; writing 0 while it already runs leaves it
    // where it is.
    if (r.sa1Reset && !bit(value, 5)) {
        if (Interp816 *cpu = sa1->cpu) {
            // The interpreter's reset fetches a vector through the SA-1's
            // bus; that fetch is replaced by CRV and leaves no trace on the
            // data bus or in the cycle count.
            uint8_t data_bus = sa1->dataBus;
            uint32_t extra_cycles = sa1->extraCycles;
            interp816_reset(cpu);
            sa1->dataBus = data_bus;
            sa1->extraCycles = extra_cycles;
            cpu->PC = r.crv;
            cpu->PB = 0;
            cpu->waiting = 0;
            cpu->stopped = 0;
        }
        r.ciwp = 0;
        r.nmiDelivered = 0; // the fresh interpreter has not seen a pending NMI
    }
    // The edge test above reads the old reset bit, so it must run before this store.
    r.sa1Reset = bit(value, 5);
    r.messageToSa1 = value & 0x0F;
    r.nmiToSa1 = bit(value, 4);
    r.sa1Wait = bit(value, 6);
    r.irqToSa1 = bit(value, 7);
    // Requests are latched: clearing bit 7 or bit 4 later leaves them pending, and among the
    // register writes only $220B clears them.
    if (r.irqToSa1) r.irqFromCpuPending = 1;
    if (r.nmiToSa1) {
        r.nmiFromCpuPending = 1;
        r.nmiDelivered = 0; // a new event: its request is raised once more
    }
}

void sa1_cpu_register_write(Sa1 *sa1, uint16_t address, uint8_t value) {
    Sa1Registers &r = sa1->reg;
    switch (address) {
    case 0x2200: write_ccnt(sa1, value); break;
    case 0x2201:
        r.sa1IrqToCpuEnable = bit(value, 7);
        r.conversionIrqEnable = bit(value, 5);
        break;
    case 0x2202:
        // A set bit clears its pending flag, and 0 bits change nothing.
        if (bit(value, 5)) r.conversionIrqPending = 0;
        if (bit(value, 7)) r.irqToCpuPending = 0;
        break;
    case 0x2203: set_low(&r.crv, value); break;
    case 0x2204: set_high(&r.crv, value); break;
    case 0x2205: set_low(&r.cnv, value); break;
    case 0x2206: set_high(&r.cnv, value); break;
    case 0x2207: set_low(&r.civ, value); break;
    case 0x2208: set_high(&r.civ, value); break;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223:
        r.bank[address - 0x2220] = value & 7;
        r.bankFollows[address - 0x2220] = bit(value, 7);
        // The read pages are rebuilt at once, so the next ROM read sees the new bank.
        sa1_map_read_pages(sa1);
        break;
    case 0x2224: r.bmaps = value & 0x1F; break;
    case 0x2226: r.sbwe = bit(value, 7); break;
    case 0x2228: r.bwpa = value & 0x0F; break;
    case 0x2229: r.siwp = value; break;
    default:
        // The main CPU reaches the shared DMA registers but not DCNT or DTC, which only the SA-1
        // writes.
        if (address >= 0x2231 && address <= 0x2237) {
            sa1_shared_register_write(sa1, address, value);
        }
        break;
    }
}

// ---------------------------------------------------------------- shared

void sa1_shared_register_write(Sa1 *sa1, uint16_t address, uint8_t value) {
    Sa1Registers &r = sa1->reg;
    switch (address) {
    case 0x2231: {
        uint8_t depth = value & 3;
        uint8_t width = (value >> 2) & 7;
        // A depth of 3 becomes 2 and a width of 6 or 7 becomes 5. For example, $9F gives depth 2,
        // width 5 and the end bit, which also ends a type-1 conversion.
        r.cdmaDepth = depth == 3 ? 2 : depth;
        r.cdmaWidth = width > 5 ? 5 : width;
        r.cdmaEnd = bit(value, 7);
        if (r.cdmaEnd) sa1->type1Active = 0;
        break;
    }
    case 0x2232:
    case 0x2233:
    case 0x2234: set_address_byte(&r.sda, address - 0x2232, value); break;
    case 0x2235: set_address_byte(&r.dda, 0, value); break;
    case 0x2236:
        set_address_byte(&r.dda, 1, value);
        if (!r.dmaEnable) break;
        // A type-1 conversion only becomes active here. A normal DMA to I-RAM starts on this
        // middle byte, while one to BW-RAM waits for the bank byte at $2237. A type-2 conversion
        // starts nothing on a DDA write.
        if (r.dmaConversion && r.dmaType1) {
            sa1->type1Active = 1;
            r.conversionIrqPending = 1;
        } else if (!r.dmaConversion && r.dmaDestination == 0) {
            sa1_dma_run(sa1);
        }
        break;
    case 0x2237:
        set_address_byte(&r.dda, 2, value);
        if (r.dmaEnable && !r.dmaConversion && r.dmaDestination == 1) sa1_dma_run(sa1);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- SA-1 side

void sa1_bit_reader_advance(Sa1 *sa1, uint8_t n) {
    Sa1Registers &r = sa1->reg;
    uint32_t s = (uint32_t)r.bitOffset + n;
    // With bitOffset 5 and n 12, s is 17: VDA moves 2 bytes and the bit offset becomes 1.
    r.vda = (r.vda + (s >> 3)) & 0xFFFFFF;
    r.bitOffset = (uint8_t)(s & 7);
}

// The bit reader's own map, read without side effects: no data-bus byte,
// no extra cycles.
static uint8_t bit_reader_byte(const Sa1 *sa1, uint32_t address24) {
    uint8_t bank = (uint8_t)(address24 >> 16);
    uint16_t address = (uint16_t)address24;
    // ROM goes through the memory controller, with $FF for what it leaves unmapped.
    if (sa1_rom_address(address24)) return sa1_rom_read(sa1, bank, address, 0xFF);
    if (sa1_low_bank(bank)) {
        if (sa1_in(address, 0x6000, 0x7FFF)) {
            // BMAPS picks the 8 KiB BW-RAM block shown at $6000-$7FFF, so BMAPS 3 and $6010 give
            // offset $6010.
            return sa1_bwram_read(sa1, (uint32_t)sa1->reg.bmaps << 13 | (address & 0x1FFF),
                                  sa1->dataBus);
        }
        if (address < 0x0800 || sa1_in(address, 0x3000, 0x37FF)) {
            return sa1->iram[address & (kSa1IramSize - 1)];
        }
    } else if (bank >= 0x40 && bank <= 0x4F) {
        // Banks $40-$4F reach BW-RAM linearly from offset 0.
        return sa1_bwram_read(sa1, address24 - 0x400000, sa1->dataBus);
    }
    return 0xFF;
}

// The 24 bits at VDA shifted right by the bit offset.
static uint32_t bit_reader_window(const Sa1 *sa1) {
    uint32_t vda = sa1->reg.vda;
    // Three bytes leave at least 17 valid bits after a shift of up to 7, enough for the 16 bits
    // the two data registers show.
    uint32_t bits = bit_reader_byte(sa1, vda) | bit_reader_byte(sa1, (vda + 1) & 0xFFFFFF) << 8 |
                    bit_reader_byte(sa1, (vda + 2) & 0xFFFFFF) << 16;
    return bits >> sa1->reg.bitOffset;
}

uint8_t sa1_register_read(Sa1 *sa1, uint16_t address) {
    Sa1Registers &r = sa1->reg;
    switch (address) {
    case 0x2301:
        return (uint8_t)(r.messageToSa1 | r.nmiFromCpuPending << 4 | r.dmaIrqPending << 5 |
                         r.timerIrqPending << 6 | r.irqFromCpuPending << 7);
    case 0x2302:
        // Reading $2302 latches both counters, and $2303-$2305 give the latched values, so $2302
        // must be read first. H counts master clocks and is divided by 4, so an H of 1,000 latches
        // 250.
        r.hcrLatch = (uint16_t)(sa1->hCounter >> 2);
        r.vcrLatch = sa1->vCounter;
        return (uint8_t)r.hcrLatch;
    case 0x2303: return (uint8_t)(r.hcrLatch >> 8);
    case 0x2304: return (uint8_t)r.vcrLatch;
    case 0x2305: return (uint8_t)(r.vcrLatch >> 8);
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    // Each address gives byte n of the 40-bit result: $2306 is bits 0-7 and $230A is bits 32-39.
    case 0x230A: return (uint8_t)(r.mr >> ((address - 0x2306) * 8));
    case 0x230B: return (uint8_t)(r.overflow << 7);
    case 0x230C: return (uint8_t)bit_reader_window(sa1);
    case 0x230D: {
        // The value is taken from the window before the advance, so auto-increment moves VDA past
        // the bits just returned.
        uint8_t value = (uint8_t)(bit_reader_window(sa1) >> 8);
        if (r.vbdAutoIncrement) sa1_bit_reader_advance(sa1, r.vbdLength);
        return value;
    }
    default: return 0xFF;
    }
}

static void write_dcnt(Sa1 *sa1, uint8_t value) {
    Sa1Registers &r = sa1->reg;
    r.dmaEnable = bit(value, 7);
    r.dmaPriority = bit(value, 6);
    r.dmaConversion = bit(value, 5);
    r.dmaType1 = bit(value, 4);
    r.dmaDestination = bit(value, 2);
    r.dmaSource = value & 3;
    // Turning DMA off resets type2Row to 0.
    if (!r.dmaEnable) sa1->type2Row = 0;
}

static void write_vbd(Sa1 *sa1, uint8_t value) {
    Sa1Registers &r = sa1->reg;
    // A length of 0 means 16. Without auto-increment the write itself advances the reader; with
    // it, each $230D read does.
    r.vbdLength = (value & 0x0F) ? (value & 0x0F) : 16;
    r.vbdAutoIncrement = bit(value, 7);
    if (!r.vbdAutoIncrement) sa1_bit_reader_advance(sa1, r.vbdLength);
}

void sa1_register_write(Sa1 *sa1, uint16_t address, uint8_t value) {
    Sa1Registers &r = sa1->reg;
    if (address >= 0x2240 && address <= 0x224F) {
        r.brf[address - 0x2240] = value;
        // $2247 and $224F end the two 8-byte halves of BRF, and each half is one row of a type-2
        // conversion.
        if (address == 0x2247 || address == 0x224F) sa1_conversion_row(sa1);
        return;
    }
    switch (address) {
    case 0x2209:
        r.messageToCpu = value & 0x0F;
        r.snvSelect = bit(value, 4);
        r.sivSelect = bit(value, 6);
        r.irqToCpu = bit(value, 7);
        // The IRQ to the CPU stays pending until the main CPU's $2202 bit 7 clears it.
        if (r.irqToCpu) r.irqToCpuPending = 1;
        break;
    case 0x220A:
        r.irqFromCpuEnable = bit(value, 7);
        r.timerIrqEnable = bit(value, 6);
        r.dmaIrqEnable = bit(value, 5);
        r.nmiFromCpuEnable = bit(value, 4);
        break;
    case 0x220B:
        if (bit(value, 4)) {
            r.nmiFromCpuPending = 0;
            // Clearing the NMI also clears nmiDelivered, so a later NMI is delivered afresh.
            r.nmiDelivered = 0;
        }
        if (bit(value, 5)) r.dmaIrqPending = 0;
        if (bit(value, 6)) r.timerIrqPending = 0;
        if (bit(value, 7)) r.irqFromCpuPending = 0;
        break;
    case 0x220C: set_low(&r.snv, value); break;
    case 0x220D: set_high(&r.snv, value); break;
    case 0x220E: set_low(&r.siv, value); break;
    case 0x220F: set_high(&r.siv, value); break;
    case 0x2210:
        r.timerHEnable = bit(value, 0);
        r.timerVEnable = bit(value, 1);
        r.timerLinear = bit(value, 7);
        break;
    case 0x2211:
        // This resets both timer counters and leaves the match registers untouched.
        sa1->hCounter = 0;
        sa1->vCounter = 0;
        break;
    case 0x2212: set_low(&r.hcnt, value); break;
    case 0x2213: set_high(&r.hcnt, value); break;
    case 0x2214: set_low(&r.vcnt, value); break;
    case 0x2215: set_high(&r.vcnt, value); break;
    case 0x2225:
        r.bmapBitmap = bit(value, 7);
        r.bmap = value & 0x7F;
        break;
    case 0x2227: r.cbwe = bit(value, 7); break;
    case 0x222A: r.ciwp = value; break;
    case 0x2230: write_dcnt(sa1, value); break;
    case 0x2231:
    case 0x2232:
    case 0x2233:
    case 0x2234:
    case 0x2235:
    case 0x2236:
    case 0x2237: sa1_shared_register_write(sa1, address, value); break;
    case 0x2238: set_low(&r.dtc, value); break;
    case 0x2239: set_high(&r.dtc, value); break;
    case 0x223F: r.bitmap2bpp = bit(value, 7); break;
    case 0x2250:
        r.mathDivide = bit(value, 0);
        r.mathCumulative = bit(value, 1);
        if (r.mathCumulative) r.mr = 0;
        break;
    case 0x2251: set_low(&r.ma, value); break;
    case 0x2252: set_high(&r.ma, value); break;
    case 0x2253: set_low(&r.mb, value); break;
    case 0x2254:
        set_high(&r.mb, value);
        // Writing MB's high byte starts the operation, so MA and MB's low byte must be written
        // before it.
        sa1_arithmetic_start(sa1);
        break;
    case 0x2258: write_vbd(sa1, value); break;
    case 0x2259:
    case 0x225A: set_address_byte(&r.vda, address - 0x2259, value); break;
    case 0x225B:
        set_address_byte(&r.vda, 2, value);
        // Only the bank byte resets the bit offset, so a new VDA starts at bit 0 once $225B is
        // written last.
        r.bitOffset = 0;
        break;
    default: break;
    }
}
