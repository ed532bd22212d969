// DSP-1 as the cartridge sees it: creation, firmware lookup, the data and
// status ports, clock syncing and save/load.
//
// This is the chip's least form: it accepts data-port writes (counting them
// and keeping the last byte), answers status with the request-for-master bit
// set (ready) and data with 0. It neither loads firmware nor runs commands
// yet: dsp1_load_firmware puts it into firmware-free mode and reports that
// nothing was loaded. Sync keeps the chip's clock at 7,600,000 Hz
// (chip_clock.h) and drops the cycles it converts, since no command is
// ever busy; before dsp1_load_firmware has run it says once that the
// firmware is missing.
#pragma once

#include "coprocessors/chip_clock.h"

#include <stdint.h>

struct RtlStateStream;

struct Dsp1 {
    uint8_t status;
    uint8_t dataOut;
    uint8_t lastDataIn;
    uint32_t dataWrites;
    ChipClock clock;
    uint8_t firmwareLoaded;  // a firmware file runs on the chip
    uint8_t firmwareFree;    // the built-in command emulation answers
    uint8_t missingReported; // "firmware missing" printed for this instance
};

enum { kDsp1ClockHz = 7600000 };

Dsp1 *dsp1_create(void);
void dsp1_destroy(Dsp1 *dsp1);
void dsp1_reset(Dsp1 *dsp1);
int dsp1_load_firmware(Dsp1 *dsp1, const char *rom_path);
void dsp1_sync(Dsp1 *dsp1, uint64_t target);
void dsp1_saveload(Dsp1 *dsp1, RtlStateStream *stream);
// select 1: status register; select 0: data register.
uint8_t dsp1_read(Dsp1 *dsp1, int select);
void dsp1_write(Dsp1 *dsp1, int select, uint8_t value);

// QUARNEL_DSP1_ROM, read once: the firmware file to try first, or null when
// unset or empty.
const char *dsp1_firmware_path_from_env(void);
// QUARNEL_DSP1_TIMING_TRACE, read once: on when its value begins with "1".
bool dsp1_timing_trace_enabled(void);
