// DSP-1 as the cartridge sees it: creation, firmware lookup, the data and
// status ports, clock syncing and save/load.
//
// This is the chip's least form: it accepts data-port writes (counting them
// and keeping the last byte), answers status with the request-for-master bit
// set (ready) and data with 0. It neither loads firmware nor runs commands
// yet; dsp1_load_firmware reports that nothing was loaded. Sync only records
// the master-clock target.
#pragma once

#include <stdint.h>

struct RtlStateStream;

struct Dsp1 {
    uint8_t status;
    uint8_t dataOut;
    uint8_t lastDataIn;
    uint32_t dataWrites;
    uint64_t lastSync;
};

Dsp1 *dsp1_create(void);
void dsp1_destroy(Dsp1 *dsp1);
void dsp1_reset(Dsp1 *dsp1);
int dsp1_load_firmware(Dsp1 *dsp1, const char *rom_path);
void dsp1_sync(Dsp1 *dsp1, uint64_t target);
void dsp1_saveload(Dsp1 *dsp1, RtlStateStream *stream);
// select 1: status register; select 0: data register.
uint8_t dsp1_read(Dsp1 *dsp1, int select);
void dsp1_write(Dsp1 *dsp1, int select, uint8_t value);
