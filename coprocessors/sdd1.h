// S-DD1 as the cartridge and DMA see it: the registers at $4800-$4807, the
// memory controller that maps banks $C0-$FF through four bank registers, the
// copy of the DMA channel registers it snoops, and decompression armed per
// DMA channel.
//
// This is the chip's least form: registers, the bank mapping of $C0-$FF,
// channel snooping and the arming and counting of a decompression transfer
// are real; the decompressor itself is not built yet, so a transfer yields
// zero bytes. The LoROM window of banks $00-$BF maps the plain LoROM way.
#pragma once

#include <stdint.h>

struct RtlStateStream;

struct Sdd1Channel {
    uint32_t sourceAddress; // 24-bit, as written to $43x2-$43x4
    uint16_t byteCount;     // $43x5-$43x6, 0 = 65,536
    uint8_t armed;
    uint32_t armedSource;
    uint32_t bytesLeft;
};

struct Sdd1 {
    uint8_t *rom;
    uint32_t romSize;
    uint8_t *ram;
    uint32_t ramSize;
    uint8_t dmaEnable;        // $4800
    uint8_t decompressEnable; // $4801
    uint8_t bank[4];          // $4804-$4807
    Sdd1Channel channel[8];
};

Sdd1 *sdd1_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void sdd1_destroy(Sdd1 *sdd1);
void sdd1_reset(Sdd1 *sdd1);
void sdd1_sync(Sdd1 *sdd1, uint64_t target);
void sdd1_saveload(Sdd1 *sdd1, RtlStateStream *stream);
uint8_t sdd1_read(Sdd1 *sdd1, uint16_t address);
void sdd1_write(Sdd1 *sdd1, uint16_t address, uint8_t value);
bool sdd1_cpu_read(Sdd1 *sdd1, uint32_t address, uint8_t *out);
uint8_t sdd1_mmc_read(Sdd1 *sdd1, uint32_t address);
// ROM offset of a $C0-$FF address, or -1.
int32_t sdd1_mmc_offset(Sdd1 *sdd1, uint32_t address);
// ROM offset of a LoROM $8000-$FFFF address of banks $00-$3F/$80-$BF, or -1.
int32_t sdd1_lorom_window_offset(Sdd1 *sdd1, uint8_t bank, uint16_t address);
void sdd1_dma_init(Sdd1 *sdd1, int channel, uint32_t source, uint32_t byte_count);
bool sdd1_dma_active(Sdd1 *sdd1, int channel);
uint8_t sdd1_dma_get_byte(Sdd1 *sdd1, int channel);
void sdd1_dma_channel_write(Sdd1 *sdd1, uint16_t address, uint8_t value);
