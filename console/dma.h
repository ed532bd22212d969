// The DMA unit: eight channels, programmed through $4300-$437F, each usable
// for general DMA (started by $420B) or HDMA (enabled by $420C).
//
// General DMA runs at once and completely: the console charges its time
// first, then calls dma_startDma and dma_cycle until it returns 0, all inside
// the $420B write. Only HDMA ends a transfer early: the console works out
// how many bytes of a channel fit before HDMA takes it over and tells the
// unit (dma_end_before_hdma). HDMA runs one line at a time: dma_initHdma at the start of
// a field, dma_doHdma once for each of lines 0-224, driven by the beam or by
// the runtime's draw step. A transfer that HDMA takes back at a field's
// start moves its bytes before that field's HDMA set-up on both drives: the
// beam's set-up waits for them (dma_hold_field_start). Bytes travel between
// the A bus (snes_read / snes_write) and the B bus (snes_readBBus /
// snes_writeBBus); on an S-DD1 cartridge the decompressor may stand in for
// the A bus of a channel.
//
// The A bus of a transfer does not reach the B bus itself ($2100-$21FF), the
// DMA registers ($4300-$437F) or $420B/$420C in banks $00-$3F and $80-$BF:
// there a read gives the CPU's open-bus byte and a write does nothing, so a
// transfer never strikes the side effects of those registers from its A
// side. Every other A-bus address keeps its route.
//
// Guarantees: nothing here fails or allocates after dma_init; every address
// wraps within 16 bits and the bank of a transfer never changes. The unit
// runs on the emulation thread only.
#pragma once

#include <stdint.h>

struct Snes;
struct RtlStateStream;

enum {
    kDmaChannelCount = 8,
    kDmaChannelRecordSize = 26, // one channel in memory and in the stream
    kDmaSaveSize = 222,         // the stream form of the unit
    kDmaOldSaveSize = 216,      // the older form, told apart by look-ahead
};

// One channel. The layout is also the channel's 26-byte stream form.
struct DmaChannel {
    uint8_t bAdr; // $43x1
    uint8_t spare1;
    uint16_t aAdr; // $43x2/$43x3
    uint8_t aBank; // $43x4
    uint8_t spare5;
    uint16_t size;   // $43x5/$43x6: byte count; the indirect address for indirect HDMA
    uint8_t indBank; // $43x7
    uint8_t spare9;
    uint16_t tableAdr;  // $43x8/$43x9
    uint8_t repCount;   // $43xA: HDMA line counter
    uint8_t unusedByte; // $43xB and $43xF
    uint8_t dmaActive;
    uint8_t hdmaActive;
    uint8_t mode;       // $43x0 bits 0-2
    uint8_t fixed;      // $43x0 bit 3
    uint8_t decrement;  // $43x0 bit 4
    uint8_t indirect;   // $43x0 bit 6
    uint8_t fromB;      // $43x0 bit 7: B bus to A bus
    uint8_t unusedBit;  // $43x0 bit 5, kept for reading back
    uint8_t doTransfer; // HDMA: a unit moves on the next line
    uint8_t terminated; // HDMA: done for this field
    uint8_t offIndex;   // byte index within the transfer unit (0-3)
    uint8_t spare25;
};
static_assert(sizeof(DmaChannel) == kDmaChannelRecordSize, "a channel record is 26 bytes");

struct Dma {
    Snes *snes;
    // Bit n: channel n was enabled in $420C while off, so its table starts at
    // its next HDMA line rather than at the field start.
    uint8_t hdmaInitRequested;
    uint8_t spare;
    DmaChannel channel[kDmaChannelCount];
    uint8_t spareTail[2];
    uint32_t dmaTimer; // wait counter of general DMA
    uint8_t dmaBusy;
    // Bytes the running general DMA may still move on each channel before
    // HDMA ends it; set by every $420B start, never saved.
    uint32_t bytesBeforeHdma[kDmaChannelCount];
    // HDMA's field-start set-up held back while a general DMA moves the
    // bytes that come before it, and whether the beam has asked for it
    // meanwhile; never saved.
    uint8_t fieldStartHeld;
    uint8_t fieldStartOwed;
};

// Called when a general DMA towards $2118/$2119 starts: the channel's A bank
// and address, the PPU's VRAM word address and the byte count register.
typedef void DmaVramNotifyHook(uint8_t bank, uint16_t address, uint16_t vram_word,
                               uint16_t byte_count);

// A zeroed DMA unit of the console, or null when memory is exhausted.
Dma *dma_init(Snes *snes);
void dma_free(Dma *dma);
// Power-on register values on every channel; no transfer, no HDMA pending.
void dma_reset(Dma *dma);

// $43x0-$43xF: channel = address bits 4-6, register = bits 0-3. Registers
// $C-$E read 0 and ignore writes.
uint8_t dma_read(Dma *dma, uint16_t adr);
void dma_write(Dma *dma, uint16_t adr, uint8_t value);

// $420C (hdma true): enables HDMA channels; a newly enabled channel starts
// its table at its next HDMA line. $420B (hdma false): arms general DMA on
// the selected channels; dma_cycle then moves the bytes.
void dma_startDma(Dma *dma, uint8_t value, bool hdma);
// HDMA ends the channel's general DMA just started after `bytes` more
// bytes (0: at once): the byte count and the A address stay where the
// transfer stopped. Call after dma_startDma, before the steps.
void dma_end_before_hdma(Dma *dma, int channel, uint32_t bytes);
// One step of general DMA; false once nothing is busy.
bool dma_cycle(Dma *dma);
// Steps general DMA until channels 0 to `last` have moved all their bytes;
// later channels are left to dma_cycle.
void dma_run_channels_through(Dma *dma, int last);
// dma_cycle without the leading busy test.
void dma_doDma(Dma *dma);

// HDMA field start: every enabled channel reads its first table entry.
// While the set-up is held it is only noted as owed.
void dma_initHdma(Dma *dma);
// Holding the field-start set-up lets a general DMA that HDMA takes back at
// the field start move its bytes first, the set-up then reading each table
// from the A address the transfer left. Releasing runs an owed set-up; an
// HDMA line reached while one is owed runs it first.
void dma_hold_field_start(Dma *dma);
void dma_release_field_start(Dma *dma);
// One HDMA line over channels 0-7.
void dma_doHdma(Dma *dma);
// Moves the first line's units of every channel due to transfer, then puts
// every channel record back: the PPU sees line 0's values, the tables stay.
void dma_primeHdmaFirstLine(Dma *dma);

// The pending-init mask, kept by the rollback residue (null: 0 / ignored).
uint8_t dma_hdma_pending_init_get(const Dma *dma);
void dma_hdma_pending_init_set(Dma *dma, uint8_t mask);

// Lines of HDMA that channel c's table gives from its start ($43x2-$43x4)
// before its ending entry, counted up to `limit`. Only counter bytes in work
// RAM or on the cartridge are read; a table elsewhere counts as `limit`.
uint32_t dma_hdma_table_lines(Dma *dma, int c, uint32_t limit);

// Estimated master clocks HDMA takes per field; 0 with no channel enabled.
uint64_t dma_hdmaMasterEstimate(const Dma *dma);

// True for an A-to-B transfer (from_b false) on a LoROM or DSP-1 LoROM
// cartridge whose source lies in banks $80-$FF below $8000, where those
// boards map no ROM.
bool dma_source_is_offmap(uint8_t cart_type, bool from_b, uint8_t bank, uint16_t address);

// One slot; null switches the notification off.
void dma_set_vram_notify_hook(DmaVramNotifyHook *fn);

// The 222-byte form: bytes 0-207 the channel records, 208-209 zero, 210-213
// the wait counter, 214 busy, 215-221 zero. A load whose stream shows the
// PPU section ("PPU0" and its length) 216 bytes ahead reads the older
// 216-byte form instead: channels, wait counter at 208, busy at 212, 213-215
// ignored; it clears the pending-init mask. Neither form holds the mask.
void dma_saveload(Dma *dma, RtlStateStream *stream);
