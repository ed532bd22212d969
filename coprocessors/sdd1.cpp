// S-DD1 least form: registers, bank mapping, channel snooping and transfer
// bookkeeping; no decompressor yet.
#include "coprocessors/sdd1.h"

#include "runtime/state_stream.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Sdd1 *sdd1_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
    Sdd1 *sdd1 = (Sdd1 *)calloc(1, sizeof(Sdd1));
    if (!sdd1) return nullptr;
    sdd1->rom = rom;
    sdd1->romSize = rom_size;
    sdd1->ram = ram;
    sdd1->ramSize = ram_size;
    sdd1_reset(sdd1);
    return sdd1;
}

void sdd1_destroy(Sdd1 *sdd1) {
    free(sdd1);
}

void sdd1_reset(Sdd1 *sdd1) {
    if (!sdd1) return;
    sdd1->dmaEnable = 0;
    sdd1->decompressEnable = 0;
    for (uint8_t i = 0; i < 4; i++) sdd1->bank[i] = i;
    memset(sdd1->channel, 0, sizeof(sdd1->channel));
}

void sdd1_sync(Sdd1 *sdd1, uint64_t target) {
    (void)sdd1;
    (void)target;
}

void sdd1_saveload(Sdd1 *sdd1, RtlStateStream *stream) {
    if (!sdd1 || !stream) return;
    rtl_stream_u8(stream, &sdd1->dmaEnable);
    rtl_stream_u8(stream, &sdd1->decompressEnable);
    rtl_stream_bytes(stream, sdd1->bank, sizeof(sdd1->bank));
    for (Sdd1Channel &ch : sdd1->channel) {
        rtl_stream_u32(stream, &ch.sourceAddress);
        rtl_stream_u16(stream, &ch.byteCount);
        rtl_stream_u8(stream, &ch.armed);
        rtl_stream_u32(stream, &ch.armedSource);
        rtl_stream_u32(stream, &ch.bytesLeft);
    }
}

uint8_t sdd1_read(Sdd1 *sdd1, uint16_t address) {
    if (!sdd1 || (address & 8)) return 0;
    switch (address & 0xF) {
    case 0: return sdd1->dmaEnable;
    case 1: return sdd1->decompressEnable;
    case 4:
    case 5:
    case 6:
    case 7: return sdd1->bank[address & 3];
    default: return 0;
    }
}

void sdd1_write(Sdd1 *sdd1, uint16_t address, uint8_t value) {
    if (!sdd1 || (address & 8)) return;
    switch (address & 0xF) {
    case 0: sdd1->dmaEnable = value; break;
    case 1: sdd1->decompressEnable = value; break;
    case 4:
    case 5:
    case 6:
    case 7: sdd1->bank[address & 3] = value; break;
    default: break;
    }
}

// QUARNEL_MMC_MAP, read once: on when set, not empty and not starting
// with "0".
static bool mmc_map_trace_enabled(void) {
    static int enabled = -1;
    if (enabled < 0) {
        const char *value = getenv("QUARNEL_MMC_MAP");
        enabled = value && value[0] && value[0] != '0';
    }
    return enabled == 1;
}

static bool in_traced_mmc_range(uint32_t address) {
    uint32_t page = address & 0xFFF000;
    return page == 0xC20000 || page == 0xC2D000 || page == 0xCA6000;
}

int32_t sdd1_mmc_offset(Sdd1 *sdd1, uint32_t address) {
    uint8_t bank = (address >> 16) & 0xFF;
    if (!sdd1 || bank < 0xC0) return -1;
    uint32_t megabyte = sdd1->bank[(bank >> 4) & 3] & 0x0F;
    uint32_t offset = megabyte << 20 | (uint32_t)(bank & 0x0F) << 16 | (address & 0xFFFF);
    if (in_traced_mmc_range(address) && mmc_map_trace_enabled()) {
        fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n",
                address & 0xFFFFFF, offset, sdd1->bank[0], sdd1->bank[1], sdd1->bank[2],
                sdd1->bank[3]);
    }
    return (int32_t)offset;
}

uint8_t sdd1_mmc_read(Sdd1 *sdd1, uint32_t address) {
    int32_t offset = sdd1_mmc_offset(sdd1, address);
    if (offset < 0 || !sdd1->rom || sdd1->romSize == 0) return 0;
    return sdd1->rom[(uint32_t)offset % sdd1->romSize];
}

int32_t sdd1_lorom_window_offset(Sdd1 *sdd1, uint8_t bank, uint16_t address) {
    if (!sdd1 || (bank & 0x40) || address < 0x8000) return -1;
    return (int32_t)((uint32_t)(bank & 0x3F) * 0x8000 + (address & 0x7FFF));
}

static bool valid_channel(int channel) {
    return channel >= 0 && channel < 8;
}

void sdd1_dma_init(Sdd1 *sdd1, int channel, uint32_t source, uint32_t byte_count) {
    if (!sdd1 || !valid_channel(channel)) return;
    uint8_t bit = (uint8_t)(1u << channel);
    if (!(sdd1->dmaEnable & bit) || !(sdd1->decompressEnable & bit)) return;
    Sdd1Channel *ch = &sdd1->channel[channel];
    ch->armed = 1;
    ch->armedSource = source & 0xFFFFFF;
    ch->bytesLeft = byte_count ? byte_count : 0x10000;
}

bool sdd1_dma_active(Sdd1 *sdd1, int channel) {
    return sdd1 && valid_channel(channel) && sdd1->channel[channel].armed;
}

uint8_t sdd1_dma_get_byte(Sdd1 *sdd1, int channel) {
    if (!sdd1_dma_active(sdd1, channel)) return 0;
    Sdd1Channel *ch = &sdd1->channel[channel];
    if (--ch->bytesLeft == 0) {
        ch->armed = 0;
        sdd1->decompressEnable &= (uint8_t) ~(1u << channel);
    }
    return 0; // the decompressor comes with the chip
}

bool sdd1_cpu_read(Sdd1 *sdd1, uint32_t address, uint8_t *out) {
    if (!sdd1 || !out) return false;
    for (int channel = 0; channel < 8; channel++) {
        const Sdd1Channel *ch = &sdd1->channel[channel];
        if (ch->armed && ch->armedSource == (address & 0xFFFFFF)) {
            *out = sdd1_dma_get_byte(sdd1, channel);
            return true;
        }
    }
    return false;
}

static bool channel_debug_enabled(void) {
    static int enabled = -1;
    if (enabled < 0) {
        const char *value = getenv("QUARNEL_SDD1_DEBUG");
        enabled = value && value[0] ? 1 : 0;
    }
    return enabled == 1;
}

void sdd1_dma_channel_write(Sdd1 *sdd1, uint16_t address, uint8_t value) {
    if (!sdd1 || address < 0x4300 || address > 0x437F) return;
    int reg = address & 0xF;
    if (reg < 2 || reg > 6) return;
    Sdd1Channel *ch = &sdd1->channel[(address >> 4) & 7];
    switch (reg) {
    case 2: ch->sourceAddress = (ch->sourceAddress & 0xFFFF00) | value; break;
    case 3: ch->sourceAddress = (ch->sourceAddress & 0xFF00FF) | (uint32_t)value << 8; break;
    case 4: ch->sourceAddress = (ch->sourceAddress & 0x00FFFF) | (uint32_t)value << 16; break;
    case 5: ch->byteCount = (uint16_t)((ch->byteCount & 0xFF00) | value); break;
    case 6: ch->byteCount = (uint16_t)((ch->byteCount & 0x00FF) | value << 8); break;
    }
    static int printed;
    if (channel_debug_enabled() && printed < 30) {
        printed++;
        fprintf(stderr, "[SDD1_CH_WRITE] ch%d $%04X=$%02X\n", (address >> 4) & 7, address, value);
    }
}
