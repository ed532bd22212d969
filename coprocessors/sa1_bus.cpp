// The SA-1 cartridge's two views of one bus: what the main CPU reaches
// (sa1_cpu_read / sa1_cpu_write / sa1_cpu_memory_ptr), what the SA-1
// reaches (sa1_bus_read / sa1_bus_write), and the memory controller, BW-RAM
// and bitmap pixels they share. Every buffer access tests for a missing
// buffer before wrapping its offset.
#include "coprocessors/sa1_internal.h"

enum : uint32_t { kMegabyte = 0x100000 };

// ---------------------------------------------------------------- memory controller

// The ROM offset of bank:address, or false where the controller maps no ROM.
static bool rom_offset(const Sa1 *sa1, uint8_t bank, uint16_t address, uint32_t *offset) {
    const Sa1Registers &r = sa1->reg;
    if (sa1_low_bank(bank) && address >= 0x8000) {
        uint32_t plain =
            (bank >= 0x80 ? 0x200000u : 0u) | (uint32_t)(bank & 0x7F) << 15 | (address & 0x7FFF);
        uint32_t area = plain >> 20;
        *offset = r.bankFollows[area]
                      ? ((uint32_t)r.bank[area] << 20 | (plain & (kMegabyte - 1))) & 0x7FFFFF
                      : plain;
        return true;
    }
    if (bank >= 0xC0) {
        uint32_t area = (uint32_t)(bank - 0xC0) >> 4;
        uint32_t within = ((uint32_t)bank << 16 | address) - 0xC00000;
        *offset = ((uint32_t)r.bank[area] << 20 | (within & (kMegabyte - 1))) & 0x7FFFFF;
        return true;
    }
    return false;
}

// The SNV or SIV byte that replaces the main CPU's NMI or IRQ vector at
// bank $00/$80 $FFEA-$FFEB / $FFEE-$FFEF while its select is set.
static bool vector_override(const Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t *value) {
    if ((bank & 0x7F) != 0) return false;
    uint16_t vector;
    if ((address & 0xFFFE) == 0xFFEA && sa1->reg.snvSelect) {
        vector = sa1->reg.snv;
    } else if ((address & 0xFFFE) == 0xFFEE && sa1->reg.sivSelect) {
        vector = sa1->reg.siv;
    } else {
        return false;
    }
    *value = (uint8_t)(address & 1 ? vector >> 8 : vector);
    return true;
}

static uint8_t *rom_byte(const Sa1 *sa1, uint8_t bank, uint16_t address) {
    uint32_t offset;
    if (!sa1_has_rom(sa1) || !rom_offset(sa1, bank, address, &offset)) return nullptr;
    return &sa1->rom[sa1_wrap(offset, sa1->romSize)];
}

uint8_t sa1_rom_read(const Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t open_bus) {
    uint8_t value;
    if (vector_override(sa1, bank, address, &value)) return value;
    const uint8_t *byte = rom_byte(sa1, bank, address);
    return byte ? *byte : open_bus;
}

// ---------------------------------------------------------------- BW-RAM and bitmap

static uint8_t *bwram_byte(const Sa1 *sa1, uint32_t offset) {
    return sa1_has_bwram(sa1) ? &sa1->bwram[sa1_wrap(offset, sa1->bwramSize)] : nullptr;
}

uint8_t sa1_bwram_read(const Sa1 *sa1, uint32_t offset, uint8_t missing) {
    const uint8_t *byte = bwram_byte(sa1, offset);
    return byte ? *byte : missing;
}

void sa1_bwram_write(Sa1 *sa1, uint32_t offset, uint8_t value) {
    uint8_t *byte = bwram_byte(sa1, offset);
    if (byte && sa1_bwram_writable(sa1, offset)) *byte = value;
}

// Where pixel p lies: 2 bpp (BBF set) byte p >> 2, bits (p & 3) x 2;
// 4 bpp byte p >> 1, bits (p & 1) x 4.
struct PixelPlace {
    uint32_t byte;
    uint8_t shift;
    uint8_t mask; // pixel bits before the shift
};

static PixelPlace pixel_place(const Sa1 *sa1, uint32_t pixel) {
    if (sa1->reg.bitmap2bpp) return {pixel >> 2, (uint8_t)((pixel & 3) * 2), 0x03};
    return {pixel >> 1, (uint8_t)((pixel & 1) * 4), 0x0F};
}

static uint8_t bitmap_read(const Sa1 *sa1, uint32_t pixel, uint8_t missing) {
    PixelPlace at = pixel_place(sa1, pixel);
    const uint8_t *byte = bwram_byte(sa1, at.byte);
    return byte ? (uint8_t)((*byte >> at.shift) & at.mask) : missing;
}

static void bitmap_write(Sa1 *sa1, uint32_t pixel, uint8_t value) {
    PixelPlace at = pixel_place(sa1, pixel);
    uint8_t *byte = bwram_byte(sa1, at.byte);
    if (!byte || !sa1_bwram_writable(sa1, at.byte)) return;
    uint8_t bits = (uint8_t)(at.mask << at.shift);
    *byte = (uint8_t)((*byte & ~bits) | ((value << at.shift) & bits));
}

// ---------------------------------------------------------------- main CPU view

// The CPU's BW-RAM windows: $6000-$7FFF of a low bank through BMAPS, and
// banks $40-$4F linearly.
static bool cpu_bwram_offset(const Sa1 *sa1, uint8_t bank, uint16_t address, uint32_t *offset) {
    if (sa1_low_bank(bank) && sa1_in(address, 0x6000, 0x7FFF)) {
        *offset = (uint32_t)sa1->reg.bmaps << 13 | (address & 0x1FFF);
        return true;
    }
    if (bank >= 0x40 && bank <= 0x4F) {
        *offset = (uint32_t)(bank & 0x0F) << 16 | address;
        return true;
    }
    return false;
}

static bool iram_window(uint8_t bank, uint16_t address) {
    return sa1_low_bank(bank) && sa1_in(address, 0x3000, 0x37FF);
}

static bool register_window(uint8_t bank, uint16_t address) {
    return sa1_low_bank(bank) && sa1_in(address, 0x2200, 0x23FF);
}

static uint8_t cpu_read(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t open_bus) {
    if (register_window(bank, address)) {
        uint8_t value;
        return sa1_cpu_register_read(sa1, address, &value) ? value : open_bus;
    }
    if (iram_window(bank, address)) return sa1->iram[address & (kSa1IramSize - 1)];
    uint32_t offset;
    if (cpu_bwram_offset(sa1, bank, address, &offset)) {
        if (sa1->type1Active) return sa1_conversion_read(sa1, offset, open_bus);
        return sa1_bwram_read(sa1, offset, open_bus);
    }
    return sa1_rom_read(sa1, bank, address, open_bus);
}

uint8_t sa1_cpu_read(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t open_bus) {
    if (!sa1) return open_bus;
    sa1->dataBus = open_bus;
    uint8_t value = cpu_read(sa1, bank, address, open_bus);
    sa1->dataBus = value;
    return value;
}

void sa1_cpu_write(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t value) {
    if (!sa1) return;
    sa1->dataBus = value;
    if (register_window(bank, address)) {
        sa1_cpu_register_write(sa1, address, value);
        return;
    }
    if (iram_window(bank, address)) {
        if (sa1->reg.siwp & (1u << ((address >> 8) & 7))) sa1->iram[address & 0x7FF] = value;
        return;
    }
    uint32_t offset;
    if (cpu_bwram_offset(sa1, bank, address, &offset)) sa1_bwram_write(sa1, offset, value);
}

uint8_t *sa1_cpu_memory_ptr(Sa1 *sa1, uint8_t bank, uint16_t address) {
    if (!sa1) return nullptr;
    if (iram_window(bank, address)) return &sa1->iram[address & (kSa1IramSize - 1)];
    uint32_t offset;
    if (cpu_bwram_offset(sa1, bank, address, &offset)) return bwram_byte(sa1, offset);
    uint8_t vector;
    if (vector_override(sa1, bank, address, &vector)) return nullptr;
    return rom_byte(sa1, bank, address);
}

// ---------------------------------------------------------------- SA-1 view

// The CNV (NMI) or CIV (IRQ) byte the SA-1 fetches in place of a vector
// of bank $00 while it enters an interrupt.
static bool sa1_vector_fetch(const Sa1 *sa1, uint32_t address24, uint8_t *value) {
    if (sa1->vectorKind == kSa1VectorNone || address24 < 0xFFEA || address24 > 0xFFFF) {
        return false;
    }
    switch (address24) {
    case 0xFFEA:
    case 0xFFEB:
    case 0xFFEE:
    case 0xFFEF:
    case 0xFFFA:
    case 0xFFFB:
    case 0xFFFE:
    case 0xFFFF: break;
    default: return false;
    }
    uint16_t vector = sa1->vectorKind == kSa1VectorNmi ? sa1->reg.cnv : sa1->reg.civ;
    *value = (uint8_t)(address24 & 1 ? vector >> 8 : vector);
    return true;
}

static bool sa1_iram_window(uint16_t address) {
    return address < 0x0800 || sa1_in(address, 0x3000, 0x37FF);
}

// The BW-RAM window of a low bank for the SA-1: the BMAP block.
static uint32_t sa1_window_offset(const Sa1 *sa1, uint16_t address) {
    return (uint32_t)sa1->reg.bmap << 13 | (address & 0x1FFF);
}

// A ROM access costs the SA-1 a cycle while the main CPU is on ROM too.
static void note_rom_access(Sa1 *sa1) {
    if (sa1_rom_address(sa1->cpuBusAddress)) sa1->extraCycles++;
}

static uint8_t sa1_read(Sa1 *sa1, uint32_t address24) {
    uint8_t bank = (uint8_t)(address24 >> 16);
    uint16_t address = (uint16_t)address24;
    uint8_t value;
    if (sa1_vector_fetch(sa1, address24, &value)) return value;
    if (sa1_low_bank(bank)) {
        if (sa1_iram_window(address)) return sa1->iram[address & (kSa1IramSize - 1)];
        if (sa1_in(address, 0x2200, 0x23FF)) return sa1_register_read(sa1, address);
        if (sa1_in(address, 0x6000, 0x7FFF)) {
            sa1->extraCycles++;
            uint32_t offset = sa1_window_offset(sa1, address);
            if (sa1->reg.bmapBitmap) return bitmap_read(sa1, offset, sa1->dataBus);
            return sa1_bwram_read(sa1, offset, sa1->dataBus);
        }
    } else if (bank <= 0x5F) {
        sa1->extraCycles++;
        return sa1_bwram_read(sa1, address24 - 0x400000, sa1->dataBus);
    } else if (bank <= 0x6F) {
        sa1->extraCycles++;
        return bitmap_read(sa1, address24 - 0x600000, sa1->dataBus);
    } else if (bank <= 0x7F) {
        return sa1->dataBus;
    }
    note_rom_access(sa1);
    return sa1_rom_read(sa1, bank, address, sa1->dataBus);
}

// Pages of plain bytes: I-RAM in every low bank, and ROM pages whose 2 KiB
// lie whole in the ROM image. Pages the full path must see stay null: bank
// $00/$80 $F800-$FFFF (the SA-1's vector fetch and the SNV/SIV bytes), and
// everything else (registers, BW-RAM with its extra cycle and bitmap view,
// open bus).
void sa1_map_read_pages(Sa1 *sa1) {
    const uint32_t page_size = 1u << kSa1ReadPageShift;
    for (uint32_t page = 0; page < (uint32_t)kSa1ReadPages; page++) {
        uint32_t address24 = page << kSa1ReadPageShift;
        uint8_t bank = (uint8_t)(address24 >> 16);
        uint16_t address = (uint16_t)address24;
        const uint8_t *bytes = nullptr;
        if (sa1_low_bank(bank) && sa1_iram_window(address)) {
            bytes = sa1->iram;
        } else if (sa1_rom_address(address24) && !((bank & 0x7F) == 0 && address >= 0xF800)) {
            uint32_t offset;
            if (sa1_has_rom(sa1) && rom_offset(sa1, bank, address, &offset)) {
                uint32_t start = sa1_wrap(offset, sa1->romSize);
                if (start + page_size <= sa1->romSize) bytes = sa1->rom + start;
            }
        }
        sa1->readPages[page] = bytes;
    }
}

uint8_t sa1_bus_read(void *user, uint32_t address) {
    Sa1 *sa1 = (Sa1 *)user;
    if (!sa1) return 0xFF;
    address &= 0xFFFFFF;
    uint8_t value;
    if (const uint8_t *page = sa1->readPages[address >> kSa1ReadPageShift]) {
        if (sa1_rom_address(address)) note_rom_access(sa1);
        value = page[address & ((1u << kSa1ReadPageShift) - 1)];
    } else {
        value = sa1_read(sa1, address);
    }
    sa1->dataBus = value;
    return value;
}

void sa1_bus_write(void *user, uint32_t address, uint8_t value) {
    Sa1 *sa1 = (Sa1 *)user;
    if (!sa1) return;
    address &= 0xFFFFFF;
    sa1->dataBus = value;
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t low = (uint16_t)address;
    if (sa1_low_bank(bank)) {
        if (sa1_iram_window(low)) {
            if (sa1->reg.ciwp & (1u << ((low >> 8) & 7))) sa1->iram[low & 0x7FF] = value;
        } else if (sa1_in(low, 0x2200, 0x23FF)) {
            sa1_register_write(sa1, low, value);
        } else if (sa1_in(low, 0x6000, 0x7FFF)) {
            sa1->extraCycles++;
            uint32_t offset = sa1_window_offset(sa1, low);
            if (sa1->reg.bmapBitmap) {
                bitmap_write(sa1, offset, value);
            } else {
                sa1_bwram_write(sa1, offset, value);
            }
        } else if (low >= 0x8000) {
            note_rom_access(sa1);
        }
    } else if (bank >= 0x40 && bank <= 0x5F) {
        sa1->extraCycles++;
        sa1_bwram_write(sa1, address - 0x400000, value);
    } else if (bank >= 0x60 && bank <= 0x6F) {
        sa1->extraCycles++;
        bitmap_write(sa1, address - 0x600000, value);
    } else if (bank >= 0xC0) {
        note_rom_access(sa1);
    }
}
