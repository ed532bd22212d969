// Simplified software HDMA: see simple_hdma.h.
//
// Whether an address is ROM is asked of the cartridge's mapping, which
// answers null for what it does not map; the runtime's RomPtr is not used,
// since it turns an unmapped address into the start of the ROM image and
// would make a table in the I/O area look valid.
#include "runtime/simple_hdma.h"

#include "console/cart.h"
#include "console/dma.h"
#include "console/ppu.h"
#include "console/ppu_wlog.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"

namespace {

const uint8_t kUnitBytes[8] = {1, 2, 2, 4, 4, 4, 2, 4};
const uint8_t kBBusOffsets[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
const uint8_t kModeMask = 0x07;
const uint8_t kCountMask = 0x7F;
const uint16_t kLowWramEnd = 0x2000;

bool is_system_bank(uint8_t bank) {
    return (bank & 0x40) == 0;
}

// Work RAM or the cartridge's ROM at bank:address; null for anything else.
const uint8_t *resolve(uint8_t bank, uint16_t address) {
    if (bank == 0x7E || bank == 0x7F) return &g_ram[(uint32_t)(bank & 1) << 16 | address];
    if (is_system_bank(bank) && address < kLowWramEnd) return &g_ram[address];
    return g_snes ? cart_getRomPtr(g_snes->cart, bank, address) : nullptr;
}

bool in_rom_image(const uint8_t *p) {
    const Cart *cart = g_snes ? g_snes->cart : nullptr;
    return cart && cart->rom && p >= cart->rom && p < cart->rom + cart->romSize;
}

bool readable(const uint8_t *p) {
    return p && ((p >= g_ram && p < g_ram + kSnesWramSize) || in_rom_image(p));
}

// Reads the byte at *cursor and moves past it; false when it lies outside
// work RAM and the ROM image.
bool take_byte(const uint8_t **cursor, uint8_t *out) {
    if (!readable(*cursor)) return false;
    *out = **cursor;
    (*cursor)++;
    return true;
}

// The next entry: its line counter and, in indirect mode, its data address.
// False when the table ends or leaves readable memory.
bool load_entry(SimpleHdma *hdma) {
    uint8_t counter, low, high;
    if (!take_byte(&hdma->table, &counter) || counter == 0) return false;
    hdma->line_counter = counter;
    if (!(hdma->control & kSimpleHdmaIndirect)) return true;
    if (!take_byte(&hdma->table, &low) || !take_byte(&hdma->table, &high)) return false;
    hdma->indirect = resolve(hdma->indirect_bank, (uint16_t)(high << 8 | low));
    return hdma->indirect != nullptr;
}

// One unit of the mode to the PPU; false when the data leaves readable
// memory.
bool transfer_unit(SimpleHdma *hdma) {
    int mode = hdma->control & kModeMask;
    const uint8_t **source = (hdma->control & kSimpleHdmaIndirect) ? &hdma->indirect : &hdma->table;
    uint8_t saved_source = g_ppu_wlog_src;
    bool complete = true;
    for (int i = 0; i < kUnitBytes[mode]; i++) {
        uint8_t value;
        if (!take_byte(source, &value)) {
            complete = false;
            break;
        }
        g_ppu_wlog_src = kPpuWlogSrcHdma;
        ppu_write(g_ppu, (uint8_t)(hdma->b_register + kBBusOffsets[mode][i]), value);
        g_ppu_wlog_src = saved_source;
    }
    return complete;
}

} // namespace

void SimpleHdma_Init(SimpleHdma *hdma, const DmaChannel *channel) {
    if (g_snes) snes_set_hdma_beam_enabled(g_snes, false);
    *hdma = SimpleHdma{};
    if (!channel->hdmaActive) return;
    hdma->table = resolve(channel->aBank, channel->aAdr);
    hdma->control = (uint8_t)((channel->indirect ? kSimpleHdmaIndirect : 0) | channel->mode);
    hdma->b_register = channel->bAdr;
    hdma->indirect_bank = channel->indBank;
}

void SimpleHdma_DoLine(SimpleHdma *hdma) {
    if (!hdma->table) return;
    if (hdma->line_counter & kCountMask) {
        if (!(hdma->line_counter & kSimpleHdmaRepeat)) {
            hdma->line_counter--;
            return;
        }
    } else if (!load_entry(hdma)) {
        hdma->table = nullptr;
        return;
    }
    if (!transfer_unit(hdma)) {
        hdma->table = nullptr;
        return;
    }
    hdma->line_counter--;
}
