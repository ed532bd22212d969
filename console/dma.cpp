// Least form of the DMA unit: the channel register file.
#include "console/dma.h"

#include <stdlib.h>

namespace {

DmaChannel *channel_of(Dma *dma, uint16_t adr) {
    return &dma->channel[(adr >> 4) & 7];
}

uint8_t read_control(const DmaChannel *ch) {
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

} // namespace

Dma *dma_init(Snes *snes) {
    Dma *dma = (Dma *)calloc(1, sizeof(Dma));
    if (dma) dma->snes = snes;
    return dma;
}

void dma_free(Dma *dma) {
    free(dma);
}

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
}

uint8_t dma_read(Dma *dma, uint16_t adr) {
    const DmaChannel *ch = channel_of(dma, adr);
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
    DmaChannel *ch = channel_of(dma, adr);
    switch (adr & 0xF) {
    case 0x0: write_control(ch, value); break;
    case 0x1: ch->bAdr = value; break;
    case 0x2: set_low(&ch->aAdr, value); break;
    case 0x3: set_high(&ch->aAdr, value); break;
    case 0x4: ch->aBank = value; break;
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

void dma_startDma(Dma *, uint8_t, bool) {}

bool dma_cycle(Dma *) {
    return false;
}

void dma_initHdma(Dma *) {}

void dma_doHdma(Dma *) {}
