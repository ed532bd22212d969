// The DMA unit: channel registers, general DMA, HDMA, the S-DD1 hand-off,
// the save/load form and the QUARNEL_DMA_DEBUG traces.
#include "console/dma.h"

#include "console/cart.h"
#include "console/ppu.h"
#include "console/ppu_wlog.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "coprocessors/sdd1.h"
#include "runtime/cpu_state.h"
#include "runtime/state_stream.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// Bytes per transfer unit and the B-address offset of each unit byte, by
// transfer mode.
const uint8_t kUnitBytes[8] = {1, 2, 2, 4, 4, 4, 2, 4};
// Rows have four entries even for one- or two-byte modes because general DMA steps offIndex
// through 0-3. For example, mode 1 writes bAdr, bAdr+1, bAdr, bAdr+1, and mode 4 writes four
// registers in a row.
const uint8_t kBOffset[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};

// With these values, a $420B start costs 16 / 2 = 8 idle dma_doDma calls before the first byte.
// Each byte then adds three idle calls, and each finished channel adds four more.
const uint32_t kDmaStartWait = 16; // wait counter added by a $420B start
const uint32_t kDmaByteWait = 6;   // per byte moved
const uint32_t kDmaEndWait = 8;    // when a channel finishes
const uint32_t kDmaWaitStep = 2;   // taken off the wait counter per step

// No general DMA moves more than a bank: a budget this large never ends one.
const uint32_t kDmaNoHdmaCut = 0x10000;

// dma_hdmaMasterEstimate multiplies the per-line cost of the enabled channels by these lines and
// adds this base.
const uint64_t kHdmaEstimateLines = 224;
const uint64_t kHdmaEstimateFieldBase = 4160;

// The PPU section that follows the DMA unit in a machine save state; seeing
// it 216 bytes ahead marks the older 216-byte form.
const uint32_t kOldFormProbeTag = kPpuSaveSectionTag;
const uint32_t kOldFormProbeLength = kPpuSaveSectionLength;

// Trace line budgets.
const int kTraceCfgLines = 40; // of each kind
const int kTraceCgramLines = 30;
const int kTraceSdd1ByteLines = 30;
const int kTraceSdd1ArmLines = 20;
const int kTraceChannelLines = 50;

// One hook slot and one off-map warning per process. dma_reset clears neither.
DmaVramNotifyHook *s_vram_hook;
bool s_offmap_warned;

// QUARNEL_DMA_DEBUG is read once, on the first trace check. A later change to the environment is
// not seen.
int s_debug = -1; // -1: QUARNEL_DMA_DEBUG not read yet
// Lines printed so far against each budget. These counts are never reset, so each budget covers
// the whole process.
int s_trace_cfg_lo;
int s_trace_cfg_hi;
int s_trace_cfg_bank;
int s_trace_cgram;
int s_trace_sdd1_bytes;
int s_trace_sdd1_arm;
int s_trace_channels;

bool debug_on(void) {
    if (s_debug < 0) s_debug = getenv("QUARNEL_DMA_DEBUG") != nullptr;
    return s_debug;
}

// Counts one line against a budget; true when it may be printed.
bool take_trace_line(int *used, int budget) {
    // A line is counted only when it may be printed, so a used-up budget stays exactly at its
    // limit.
    if (!debug_on() || *used >= budget) return false;
    (*used)++;
    return true;
}

// Mode and byte index are masked so that a loaded record with stray values
// still indexes inside the tables.
int unit_bytes(const DmaChannel *ch) {
    return kUnitBytes[ch->mode & 7];
}

// The 8-bit cast wraps the register number, so bAdr $FF with offset 1 gives $00.
uint8_t b_register(const DmaChannel *ch, int unit_byte) {
    return (uint8_t)(ch->bAdr + kBOffset[ch->mode & 7][unit_byte & 3]);
}

bool selected(uint8_t value, int c) {
    return (value >> c) & 1;
}

uint32_t long_address(uint8_t bank, uint16_t address) {
    return (uint32_t)bank << 16 | address;
}

Cart *cart_of(const Dma *dma) {
    return dma->snes ? dma->snes->cart : nullptr;
}

// The S-DD1 chip when the cartridge is an S-DD1 cartridge that has one.
Sdd1 *sdd1_of(const Dma *dma) {
    Cart *cart = cart_of(dma);
    return cart && cart->type == kCartSdd1 ? cart->sdd1 : nullptr;
}

// ---------------------------------------------------------------------------
// Registers

uint8_t read_control(const DmaChannel *ch) {
    // The bits are packed exactly as write_control unpacks them, bit 5 included, so a written
    // $43x0 value reads back unchanged.
    return (uint8_t)(ch->mode | ch->fixed << 3 | ch->decrement << 4 | ch->unusedBit << 5 |
                     ch->indirect << 6 | ch->fromB << 7);
}

void write_control(DmaChannel *ch, uint8_t value) {
    ch->mode = value & 7;
    ch->fixed = (value >> 3) & 1;
    ch->decrement = (value >> 4) & 1;
    ch->unusedBit = (value >> 5) & 1;
    ch->indirect = (value >> 6) & 1;
    ch->fromB = (value >> 7) & 1;
}

void set_low(uint16_t *word, uint8_t value) {
    *word = (uint16_t)((*word & 0xFF00) | value);
}

void set_high(uint16_t *word, uint8_t value) {
    *word = (uint16_t)((*word & 0x00FF) | value << 8);
}

// Register 2 is the low byte and 3 the high byte. Each half has its own budget, so one half cannot
// use up the other's lines.
void trace_address_write(int c, int reg, uint8_t value, const DmaChannel *ch) {
    bool low = reg == 2;
    if (!take_trace_line(low ? &s_trace_cfg_lo : &s_trace_cfg_hi, kTraceCfgLines)) return;
    fprintf(stderr, "[DMA_CFG] ch%d $43%01X(%s)=$%02X -> aAdr=$%04X\n", c, reg,
            low ? "aAdr_lo" : "aAdr_hi", value, ch->aAdr);
}

void trace_bank_write(int c, int reg, uint8_t value, uint8_t old_bank, const DmaChannel *ch) {
    if (!take_trace_line(&s_trace_cfg_bank, kTraceCfgLines)) return;
    fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n", c, reg,
            value, old_bank, value, ch->aAdr);
}

// ---------------------------------------------------------------------------
// Moving bytes

// Whether an address lies where the A bus of a transfer does not reach: the
// B bus ($2100-$21FF), $420B/$420C and the DMA registers ($4300-$437F) of
// banks $00-$3F and $80-$BF. One range test lets nearly every address
// through: all of them lie within $2100-$437F.
inline bool out_of_a_bus_reach(uint8_t bank, uint16_t address) {
    // Banks with bit 6 set ($40-$7F, $C0-$FF) are always reachable. The unsigned subtraction wraps
    // addresses below $2100 to large offsets, so they fail the range test too. For example, $2118
    // gives offset $18 and is out of reach, while $8000 passes the range test early.
    if (bank & 0x40) return false;
    uint16_t offset = (uint16_t)(address - 0x2100);
    if (offset > 0x437F - 0x2100) return false;
    return offset < 0x100 || (address & 0xFF80) == 0x4300 || address == 0x420B || address == 0x420C;
}

// An A-bus read of a transfer: out of reach, the bus keeps its open value.
uint8_t read_a_bus(Dma *dma, uint8_t bank, uint16_t address) {
    // The open-bus byte comes from the CPU state, not from the bus, so no device sees the read.
    if (out_of_a_bus_reach(bank, address)) return g_cpu.open_bus;
    return snes_read(dma->snes, long_address(bank, address));
}

void trace_cgram_byte(int c, uint8_t reg, uint8_t value, uint8_t bank, uint16_t address) {
    // Only bytes bound for B registers $21 and $22 are traced.
    if (reg != 0x21 && reg != 0x22) return;
    if (!take_trace_line(&s_trace_cgram, kTraceCgramLines)) return;
    fprintf(stderr, "[DMA_CGRAM] ch%d bAdr=$%02X val=$%02X src=%02X:%04X fullAddr=%06X\n", c, reg,
            value, bank, address, long_address(bank, address));
}

// One byte from the A bus (or the S-DD1 decompressor serving channel c) to
// B-bus register $21xx.
void move_a_to_b(Dma *dma, int c, uint8_t bank, uint16_t address, uint8_t reg) {
    // While the decompressor serves channel c, the A address is not read at all. The bank and
    // address are only passed on to the trace.
    Sdd1 *sdd1 = sdd1_of(dma);
    uint8_t value;
    if (sdd1 && sdd1_dma_active(sdd1, c)) {
        value = sdd1_dma_get_byte(sdd1, c);
        if (take_trace_line(&s_trace_sdd1_bytes, kTraceSdd1ByteLines))
            fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", c, reg, value);
    } else {
        value = read_a_bus(dma, bank, address);
    }
    trace_cgram_byte(c, reg, value, bank, address);
    snes_writeBBus(dma->snes, reg, value);
}

// The B side is read in any case; out of the A bus's reach the byte goes
// nowhere.
void move_b_to_a(Dma *dma, uint8_t bank, uint16_t address, uint8_t reg) {
    uint8_t value = snes_readBBus(dma->snes, reg);
    if (!out_of_a_bus_reach(bank, address))
        snes_write(dma->snes, long_address(bank, address), value);
}

// One byte in either direction with the PPU write-log origin set around it.
void move_byte(Dma *dma, int c, bool from_b, uint8_t bank, uint16_t address, uint8_t reg,
               uint8_t source) {
    // The origin is set before the move and put back to the CPU afterwards. This way PPU writes
    // made by the transfer are logged as DMA or HDMA, and later CPU writes are not.
    g_ppu_wlog_src = source;
    if (from_b)
        move_b_to_a(dma, bank, address, reg);
    else
        move_a_to_b(dma, c, bank, address, reg);
    g_ppu_wlog_src = kPpuWlogSrcCpu;
}

// ---------------------------------------------------------------------------
// General DMA

void warn_offmap_once(const Dma *dma, uint8_t value) {
    // The flag is set only when a warning is printed, so a start without a cartridge or without an
    // off-map channel leaves it clear. Only the lowest selected off-map channel is reported.
    const Cart *cart = cart_of(dma);
    if (s_offmap_warned || !cart) return;
    for (int c = 0; c < kDmaChannelCount; c++) {
        const DmaChannel *ch = &dma->channel[c];
        if (!selected(value, c) ||
            !dma_source_is_offmap(cart->type, ch->fromB, ch->aBank, ch->aAdr))
            continue;
        s_offmap_warned = true;
        fprintf(stderr,
                "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge "
                "(%u bytes to $21%02X)\n",
                c, ch->aBank, ch->aAdr, (unsigned)ch->size, ch->bAdr);
        return;
    }
}

// The word is 0 when there is no console or no PPU, which only affects traces and the hook.
uint16_t ppu_vram_word(const Dma *dma) {
    const Ppu *ppu = dma->snes ? dma->snes->ppu : nullptr;
    return ppu ? ppu->vram_address : 0;
}

// $2118 and $2119 are the low and high VRAM data ports.
bool aimed_at_vram(const DmaChannel *ch) {
    return ch->bAdr == 0x18 || ch->bAdr == 0x19;
}

void trace_start(const Dma *dma, uint8_t value) {
    if (!debug_on()) return;
    Sdd1 *sdd1 = sdd1_of(dma);
    for (int c = 0; c < kDmaChannelCount; c++) {
        const DmaChannel *ch = &dma->channel[c];
        if (!selected(value, c)) continue;
        if (sdd1 && take_trace_line(&s_trace_sdd1_arm, kTraceSdd1ArmLines))
            fprintf(stderr,
                    "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X "
                    "r4800=$%02X r4801=$%02X\n",
                    c, ch->mode, ch->bAdr, ch->aBank, ch->aAdr, ch->size, sdd1_read(sdd1, 0x4800),
                    sdd1_read(sdd1, 0x4801));
        // Only channels aimed at VRAM or at B registers $21/$22 spend the channel trace budget.
        bool watched = aimed_at_vram(ch) || ch->bAdr == 0x21 || ch->bAdr == 0x22;
        if (watched && take_trace_line(&s_trace_channels, kTraceChannelLines))
            fprintf(stderr,
                    "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X "
                    "fixed=%d dec=%d fromB=%d\n",
                    c, ch->mode, ch->bAdr, ch->aBank, ch->aAdr, ch->size, ppu_vram_word(dma),
                    ch->fixed, ch->decrement, ch->fromB);
    }
}

// The decompressor takes over the source of every selected A-to-B channel
// that reads from banks $C0-$FF.
void arm_sdd1_channels(const Dma *dma, uint8_t value) {
    // This runs while the channels still hold their start addresses and sizes, so the decompressor
    // is set up before the first byte is stepped.
    Sdd1 *sdd1 = sdd1_of(dma);
    if (!sdd1) return;
    for (int c = 0; c < kDmaChannelCount; c++) {
        const DmaChannel *ch = &dma->channel[c];
        if (selected(value, c) && !ch->fromB && ch->aBank >= 0xC0)
            sdd1_dma_init(sdd1, c, long_address(ch->aBank, ch->aAdr), ch->size);
    }
}

void notify_vram_transfers(const Dma *dma, uint8_t value) {
    // With no hook, no console or no PPU, or a zero value, nothing is reported.
    if (!value || !dma->snes || !dma->snes->ppu || !s_vram_hook) return;
    for (int c = 0; c < kDmaChannelCount; c++) {
        const DmaChannel *ch = &dma->channel[c];
        if (selected(value, c) && aimed_at_vram(ch))
            s_vram_hook(ch->aBank, ch->aAdr, ppu_vram_word(dma), ch->size);
    }
}

// Warnings and traces come first, while the records are untouched. Every channel's dmaActive is
// rewritten, so unselected channels stop. Each cut is reset to no cut, because dma_end_before_hdma
// is expected to follow this call. A zero value clears busy and adds no start wait.
void start_general_dma(Dma *dma, uint8_t value) {
    warn_offmap_once(dma, value);
    trace_start(dma, value);
    for (int c = 0; c < kDmaChannelCount; c++) {
        dma->channel[c].dmaActive = selected(value, c);
        dma->bytesBeforeHdma[c] = kDmaNoHdmaCut;
    }
    dma->dmaBusy = value != 0;
    if (value) dma->dmaTimer += kDmaStartWait;
    arm_sdd1_channels(dma, value);
    notify_vram_transfers(dma, value);
}

// A set bit requests a table start only for a channel that was off. Rewriting a bit that is
// already set leaves the request alone, and clearing a bit drops any pending request. For example,
// $01 written twice while channel 0 starts off requests once.
void enable_hdma(Dma *dma, uint8_t value) {
    for (int c = 0; c < kDmaChannelCount; c++) {
        DmaChannel *ch = &dma->channel[c];
        uint8_t bit = (uint8_t)(1u << c);
        if (!selected(value, c))
            dma->hdmaInitRequested &= (uint8_t)~bit;
        else if (!ch->hdmaActive)
            dma->hdmaInitRequested |= bit;
        ch->hdmaActive = selected(value, c);
    }
}

// Channels run strictly lowest number first. Channel 1 moves nothing until channel 0 has finished.
int lowest_active_channel(const Dma *dma) {
    for (int c = 0; c < kDmaChannelCount; c++)
        if (dma->channel[c].dmaActive) return c;
    return -1;
}

// ---------------------------------------------------------------------------
// HDMA

uint8_t read_table_byte(Dma *dma, DmaChannel *ch) {
    // The post-increment wraps within 16 bits, so the table address never leaves its bank.
    return read_a_bus(dma, ch->aBank, ch->tableAdr++);
}

// Reads the entry at the table address: the line counter and, for indirect
// HDMA, the address of the entry's data.
void load_hdma_entry(Dma *dma, DmaChannel *ch) {
    // A zero counter ends the table for the field. For indirect HDMA the next two bytes, low then
    // high, become the data address in size. doTransfer is set for every live entry, so its first
    // line always moves a unit.
    ch->repCount = read_table_byte(dma, ch);
    ch->terminated = ch->repCount == 0;
    if (ch->indirect && !ch->terminated) {
        uint8_t low = read_table_byte(dma, ch);
        uint8_t high = read_table_byte(dma, ch);
        ch->size = (uint16_t)(low | high << 8);
    }
    ch->doTransfer = !ch->terminated;
}

// The table restarts from the $43x2/$43x3 address. tableAdr then points past the entry header.
void start_hdma_table(Dma *dma, DmaChannel *ch) {
    ch->tableAdr = ch->aAdr;
    load_hdma_entry(dma, ch);
    ch->offIndex = 0;
}

// One transfer unit, always A to B: from the table itself, or from the
// indirect bank and address.
void transfer_hdma_unit(Dma *dma, int c) {
    DmaChannel *ch = &dma->channel[c];
    // Indirect data advances size, while direct data is read in place from the table, advancing
    // tableAdr past the data.
    for (int j = 0; j < unit_bytes(ch); j++) {
        uint8_t reg = b_register(ch, j);
        if (ch->indirect)
            move_byte(dma, c, false, ch->indBank, ch->size++, reg, kPpuWlogSrcHdma);
        else
            move_byte(dma, c, false, ch->aBank, ch->tableAdr++, reg, kPpuWlogSrcHdma);
    }
}

// The field start covers any pending per-channel start, so those requests are dropped. Channels
// that are not enabled keep theirs.
void start_field_hdma(Dma *dma) {
    dma->fieldStartOwed = 0;
    for (int c = 0; c < kDmaChannelCount; c++) {
        DmaChannel *ch = &dma->channel[c];
        if (!ch->hdmaActive) continue;
        dma->hdmaInitRequested &= (uint8_t) ~(1u << c);
        start_hdma_table(dma, ch);
    }
}

// A pending start uses the whole line: the table is loaded but nothing moves until the next line.
void run_hdma_line(Dma *dma, int c) {
    DmaChannel *ch = &dma->channel[c];
    uint8_t bit = (uint8_t)(1u << c);
    if (dma->hdmaInitRequested & bit) {
        dma->hdmaInitRequested &= (uint8_t)~bit;
        start_hdma_table(dma, ch);
        return;
    }
    if (ch->terminated) return;
    // The counter then works like this. With bit 7 clear, only the entry's first line transfers.
    // With bit 7 set, every line does. For example, $03 gives three lines with one transfer, $83
    // gives three lines with three transfers, and $80 gives 128 lines with one transfer.
    if (ch->doTransfer) transfer_hdma_unit(dma, c);
    ch->repCount--;
    ch->doTransfer = (ch->repCount & 0x80) != 0;
    if ((ch->repCount & 0x7F) == 0) load_hdma_entry(dma, ch);
}

// ---------------------------------------------------------------------------
// Save/load

void saveload_channel(DmaChannel *ch, RtlStateStream *stream) {
    // The order follows the struct layout field for field, with zeros in the spare bytes. That is
    // 14 bytes of addresses and counters, 11 flag bytes and one pad byte, 26 in all.
    rtl_stream_u8(stream, &ch->bAdr);
    rtl_stream_zeros(stream, 1);
    rtl_stream_u16(stream, &ch->aAdr);
    rtl_stream_u8(stream, &ch->aBank);
    rtl_stream_zeros(stream, 1);
    rtl_stream_u16(stream, &ch->size);
    rtl_stream_u8(stream, &ch->indBank);
    rtl_stream_zeros(stream, 1);
    rtl_stream_u16(stream, &ch->tableAdr);
    rtl_stream_u8(stream, &ch->repCount);
    rtl_stream_u8(stream, &ch->unusedByte);
    rtl_stream_u8(stream, &ch->dmaActive);
    rtl_stream_u8(stream, &ch->hdmaActive);
    rtl_stream_u8(stream, &ch->mode);
    rtl_stream_u8(stream, &ch->fixed);
    rtl_stream_u8(stream, &ch->decrement);
    rtl_stream_u8(stream, &ch->indirect);
    rtl_stream_u8(stream, &ch->fromB);
    rtl_stream_u8(stream, &ch->unusedBit);
    rtl_stream_u8(stream, &ch->doTransfer);
    rtl_stream_u8(stream, &ch->terminated);
    rtl_stream_u8(stream, &ch->offIndex);
    rtl_stream_zeros(stream, 1);
}

uint32_t le32(const uint8_t *bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
           (uint32_t)bytes[3] << 24;
}

// A loading stream whose PPU section starts 216 bytes ahead holds the older
// form of the unit.
bool stream_holds_old_form(RtlStateStream *stream) {
    // Only a loading stream that can peek is probed. A failed peek counts as the newer form. The
    // probe runs before any channel byte is consumed, so the offset counts from the start of the
    // unit.
    if (RtlStateStreamSaving(stream) || !stream->peek) return false;
    uint8_t probe[8];
    if (!stream->peek(stream, kDmaOldSaveSize, probe, sizeof(probe))) return false;
    return le32(probe) == kOldFormProbeTag && le32(probe + 4) == kOldFormProbeLength;
}

} // namespace

Dma *dma_init(Snes *snes) {
    Dma *dma = (Dma *)calloc(1, sizeof(Dma));
    if (dma) dma->snes = snes;
    return dma;
}

void dma_free(Dma *dma) {
    free(dma);
}

// DmaChannel{} clears dmaActive, hdmaActive and the HDMA state. Every register then reads $FF,
// including $43x0, through the control bits. The console pointer is kept.
void dma_reset(Dma *dma) {
    for (DmaChannel &ch : dma->channel) {
        ch = DmaChannel{};
        ch.bAdr = 0xFF;
        ch.aAdr = 0xFFFF;
        ch.aBank = 0xFF;
        ch.size = 0xFFFF;
        ch.indBank = 0xFF;
        ch.tableAdr = 0xFFFF;
        ch.repCount = 0xFF;
        ch.unusedByte = 0xFF;
        write_control(&ch, 0xFF);
    }
    dma->hdmaInitRequested = 0;
    dma->dmaTimer = 0;
    dma->dmaBusy = 0;
    for (uint32_t &bytes : dma->bytesBeforeHdma) bytes = kDmaNoHdmaCut;
    dma->fieldStartHeld = 0;
    dma->fieldStartOwed = 0;
}

uint8_t dma_read(Dma *dma, uint16_t adr) {
    // For example, $4312 selects channel 1, register 2, which is the low byte of aAdr.
    const DmaChannel *ch = &dma->channel[(adr >> 4) & 7];
    switch (adr & 0xF) {
    case 0x0: return read_control(ch);
    case 0x1: return ch->bAdr;
    case 0x2: return (uint8_t)ch->aAdr;
    case 0x3: return (uint8_t)(ch->aAdr >> 8);
    case 0x4: return ch->aBank;
    case 0x5: return (uint8_t)ch->size;
    case 0x6: return (uint8_t)(ch->size >> 8);
    case 0x7: return ch->indBank;
    case 0x8: return (uint8_t)ch->tableAdr;
    case 0x9: return (uint8_t)(ch->tableAdr >> 8);
    case 0xA: return ch->repCount;
    case 0xB:
    case 0xF: return ch->unusedByte;
    default: return 0;
    }
}

void dma_write(Dma *dma, uint16_t adr, uint8_t value) {
    int c = (adr >> 4) & 7;
    int reg = adr & 0xF;
    DmaChannel *ch = &dma->channel[c];
    switch (reg) {
    case 0x0: write_control(ch, value); break;
    case 0x1: ch->bAdr = value; break;
    case 0x2:
        set_low(&ch->aAdr, value);
        trace_address_write(c, reg, value, ch);
        break;
    case 0x3:
        set_high(&ch->aAdr, value);
        trace_address_write(c, reg, value, ch);
        break;
    case 0x4: {
        uint8_t old_bank = ch->aBank;
        ch->aBank = value;
        trace_bank_write(c, reg, value, old_bank, ch);
        break;
    }
    case 0x5: set_low(&ch->size, value); break;
    case 0x6: set_high(&ch->size, value); break;
    case 0x7: ch->indBank = value; break;
    case 0x8: set_low(&ch->tableAdr, value); break;
    case 0x9: set_high(&ch->tableAdr, value); break;
    case 0xA: ch->repCount = value; break;
    case 0xB:
    case 0xF: ch->unusedByte = value; break;
    default: break;
    }
}

void dma_startDma(Dma *dma, uint8_t value, bool hdma) {
    if (hdma)
        enable_hdma(dma, value);
    else
        start_general_dma(dma, value);
}

bool dma_cycle(Dma *dma) {
    if (!dma->dmaBusy) return false;
    dma_doDma(dma);
    return true;
}

// The wait counter is consumed before any byte moves, so a step either waits or moves exactly one
// byte. busy clears only on a step that finds no active channel, after the final waits have run
// down.
void dma_doDma(Dma *dma) {
    if (dma->dmaTimer) {
        // A loaded odd counter stops at 0 instead of wrapping.
        dma->dmaTimer = dma->dmaTimer > kDmaWaitStep ? dma->dmaTimer - kDmaWaitStep : 0;
        return;
    }
    int c = lowest_active_channel(dma);
    if (c < 0) {
        dma->dmaBusy = 0;
        return;
    }
    DmaChannel *ch = &dma->channel[c];
    uint8_t reg = b_register(ch, ch->offIndex);
    // offIndex is raised before the move and masked after it, so the pattern row repeats every
    // four bytes.
    ch->offIndex++;
    move_byte(dma, c, ch->fromB, ch->aBank, ch->aAdr, reg, kPpuWlogSrcDma);
    ch->offIndex &= 3;
    dma->dmaTimer += kDmaByteWait;
    if (!ch->fixed) ch->aAdr = (uint16_t)(ch->aAdr + (ch->decrement ? -1 : 1));
    // A size of 0 at the start wraps to $FFFF here, so it moves 65,536 bytes. The cut counter is
    // decremented only while size is still nonzero, so a byte can end a channel at most once.
    ch->size--;
    if (ch->size == 0 || --dma->bytesBeforeHdma[c] == 0) {
        ch->offIndex = 0;
        ch->dmaActive = 0;
        dma->dmaTimer += kDmaEndWait;
    }
}

// The call is ignored for a channel that is not running. A cut of 0 stops the channel at once,
// without the end wait, leaving size and aAdr untouched.
void dma_end_before_hdma(Dma *dma, int channel, uint32_t bytes) {
    DmaChannel *ch = &dma->channel[channel & 7];
    if (!ch->dmaActive) return;
    dma->bytesBeforeHdma[channel & 7] = bytes;
    if (bytes == 0) {
        ch->offIndex = 0;
        ch->dmaActive = 0;
    }
}

// Because channels run lowest first, finding the lowest active channel above `last`, or none,
// means channels 0 to `last` are done. The wait steps are run through here as well.
void dma_run_channels_through(Dma *dma, int last) {
    for (;;) {
        int c = lowest_active_channel(dma);
        if (c < 0 || c > last) return;
        dma_doDma(dma);
    }
}

void dma_initHdma(Dma *dma) {
    if (dma->fieldStartHeld)
        dma->fieldStartOwed = 1;
    else
        start_field_hdma(dma);
}

void dma_hold_field_start(Dma *dma) {
    dma->fieldStartHeld = 1;
}

void dma_release_field_start(Dma *dma) {
    dma->fieldStartHeld = 0;
    if (dma->fieldStartOwed) start_field_hdma(dma);
}

// A set-up owed by a held field start runs before this line's transfers, so the tables start from
// the addresses the general DMA left.
void dma_doHdma(Dma *dma) {
    if (dma->fieldStartOwed) start_field_hdma(dma);
    for (int c = 0; c < kDmaChannelCount; c++)
        if (dma->channel[c].hdmaActive) run_hdma_line(dma, c);
}

// The whole record is restored, but the bus reads and the B-register writes of the moved units
// have already happened.
void dma_primeHdmaFirstLine(Dma *dma) {
    for (int c = 0; c < kDmaChannelCount; c++) {
        DmaChannel *ch = &dma->channel[c];
        if (!ch->hdmaActive || ch->terminated || !ch->doTransfer) continue;
        DmaChannel saved = *ch;
        transfer_hdma_unit(dma, c);
        *ch = saved;
    }
}

// The walk reads counters from memory without touching any channel state. For example, counter $05
// in mode 1 counts 5 lines and skips 1 + 2 bytes. Counter $83 in mode 0 counts 3 lines and skips 1
// + 3. An indirect entry always skips 3. Overshooting `limit` returns `limit`.
uint32_t dma_hdma_table_lines(Dma *dma, int c, uint32_t limit) {
    const DmaChannel *ch = &dma->channel[c & 7];
    uint16_t address = ch->aAdr;
    uint32_t lines = 0;
    while (lines < limit) {
        uint32_t at = long_address(ch->aBank, address);
        SnesBusPart part = snes_bus_part(at, false);
        if (part != kSnesBusWram && part != kSnesBusCart) return limit;
        uint8_t counter = snes_read(dma->snes, at);
        if (counter == 0) return lines;
        // A counter of $80 or $00 in its low seven bits stands for 128 lines. The zero byte that
        // ends the table is caught earlier.
        uint32_t count = counter & 0x7F ? counter & 0x7F : 0x80;
        lines += count;
        uint32_t units = counter & 0x80 ? count : 1;
        uint32_t data = ch->indirect ? 2 : units * (uint32_t)unit_bytes(ch);
        address = (uint16_t)(address + 1 + data);
    }
    return limit;
}

uint8_t dma_hdma_pending_init_get(const Dma *dma) {
    return dma ? dma->hdmaInitRequested : 0;
}

void dma_hdma_pending_init_set(Dma *dma, uint8_t mask) {
    if (dma) dma->hdmaInitRequested = mask;
}

// For example, one direct mode 1 channel costs 8 + 16 = 24 clocks a line. That gives 224 × 24 +
// 4160 = 9536.
uint64_t dma_hdmaMasterEstimate(const Dma *dma) {
    uint64_t per_line = 0;
    bool any = false;
    for (const DmaChannel &ch : dma->channel) {
        if (!ch.hdmaActive) continue;
        any = true;
        per_line += 8 + 8 * (uint64_t)unit_bytes(&ch) + (ch.indirect ? 16 : 0);
    }
    return any ? kHdmaEstimateLines * per_line + kHdmaEstimateFieldBase : 0;
}

bool dma_source_is_offmap(uint8_t cart_type, bool from_b, uint8_t bank, uint16_t address) {
    bool lorom_board = cart_type == kCartLoRom || cart_type == kCartDsp1LoRom;
    return !from_b && lorom_board && bank >= 0x80 && address < 0x8000;
}

void dma_set_vram_notify_hook(DmaVramNotifyHook *fn) {
    s_vram_hook = fn;
}

// The probe must come before the channel records are streamed, because it measures from the unit's
// start. A saving stream always writes the 222-byte form. The older form's busy byte is normalised
// to 0 or 1.
void dma_saveload(Dma *dma, RtlStateStream *stream) {
    bool old_form = stream_holds_old_form(stream);
    for (DmaChannel &ch : dma->channel) saveload_channel(&ch, stream);
    if (old_form) {
        rtl_stream_u32(stream, &dma->dmaTimer);
        rtl_stream_u8(stream, &dma->dmaBusy);
        rtl_stream_zeros(stream, 3);
        dma->dmaBusy = dma->dmaBusy != 0;
        dma->hdmaInitRequested = 0;
        return;
    }
    rtl_stream_zeros(stream, 2);
    rtl_stream_u32(stream, &dma->dmaTimer);
    rtl_stream_u8(stream, &dma->dmaBusy);
    rtl_stream_zeros(stream, 7);
}
