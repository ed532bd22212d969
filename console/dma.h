// The DMA unit: eight channels for general DMA ($420B) and HDMA ($420C),
// programmed through $4300-$437F.
//
// This is the least form of the DMA unit: the channel registers read and
// write back as on the console and reset to their power-on values, but no
// byte is moved: a started transfer ends at once and HDMA does nothing. The
// transfer engine comes with the full DMA unit.
#pragma once

#include <stdint.h>

struct Snes;

enum { kDmaChannelCount = 8 };

struct DmaChannel {
    uint8_t bAdr;
    uint16_t aAdr;
    uint8_t aBank;
    uint16_t size; // byte count; the indirect address for indirect HDMA
    uint8_t indBank;
    uint16_t tableAdr;
    uint8_t repCount;
    uint8_t unusedByte; // $43xB and $43xF
    uint8_t dmaActive;
    uint8_t hdmaActive;
    uint8_t mode;
    uint8_t fixed;
    uint8_t decrement;
    uint8_t indirect;
    uint8_t fromB;
    uint8_t unusedBit; // $43x0 bit 5
    uint8_t doTransfer;
    uint8_t terminated;
    uint8_t offIndex;
};

struct Dma {
    Snes *snes;
    uint8_t hdmaInitRequested;
    DmaChannel channel[kDmaChannelCount];
    uint32_t dmaTimer;
    uint8_t dmaBusy;
};

// A zeroed DMA unit, or null when memory is exhausted.
Dma *dma_init(Snes *snes);
void dma_free(Dma *dma);
void dma_reset(Dma *dma);
uint8_t dma_read(Dma *dma, uint16_t adr);
void dma_write(Dma *dma, uint16_t adr, uint8_t value);
void dma_startDma(Dma *dma, uint8_t value, bool hdma);
// One step of general DMA; 0 once nothing is busy.
bool dma_cycle(Dma *dma);
void dma_initHdma(Dma *dma);
void dma_doHdma(Dma *dma);
