// DSP-1 as the cartridge sees it: a NEC uPD77C25 signal processor running
// the 8,192-byte firmware file the player supplies, behind a status and a
// data register.
//
// Lifecycle: dsp1_create makes a zeroed chip with no firmware; the cartridge
// follows at once with dsp1_load_firmware, which searches for the firmware
// file (dsp1_firmware.cpp) and either installs it (firmware mode) or falls
// back to the firmware-free mode. In firmware mode every sync runs the
// firmware on the uPD77C25 interpreter (dsp1_core.cpp) at 7,600,000
// instructions per second of master clock (chip_clock.h), and the host
// reads and writes the chip's ports (dsp1_port.cpp).
//
// Without a firmware file the chip runs in its firmware-free mode
// (dsp1_hle.h): the data register drives a command state machine that
// computes the DSP-1's commands directly and models their busy times
// (dsp1_hle_port.cpp); sync only counts a busy time down. An unsupported
// command stops the chip and asks for the firmware file.
//
// Save/load (dsp1_saveload) streams 716 bytes: data RAM (512), the register
// block (76), the flags of A and of B (6 each), owed cycles (8), remainder
// (4) and the firmware-free block (104). The ROMs, the mode, the counters and
// the last synced time are not saved: a load marks the chip's time unknown,
// so the next sync only takes its target as the time and runs nothing, and
// PC, RP, DP and SP are cut to their widths before use.
//
// Emulation thread only.
#pragma once

#include "coprocessors/chip_clock.h"
#include "coprocessors/dsp1_hle.h"

#include <stdint.h>

struct RtlStateStream;

enum {
    kDsp1ClockHz = 7600000,
    kDsp1ProgramWords = 2048, // 24-bit instructions
    kDsp1DataRomWords = 1024,
    kDsp1DataRamWords = 256,
    kDsp1StackDepth = 16,
    kDsp1FirmwareBytes = 8192, // 2,048 program words of 3 bytes, then 1,024 data words of 2
    kDsp1TraceWords = 7,
    kDsp1HostRingSize = 32,
    kDsp1HleBlockBytes = 104,
    kDsp1RegisterBlockBytes = 76,
    kDsp1SaveBytes = 716,
};

// One accumulator's flags.
struct Dsp1Flags {
    uint8_t ov0, ov1, z, c, s0, s1;
};

// One host access as the firmware-free mode records it.
struct Dsp1HostAccess {
    uint64_t masterClock;
    uint8_t value;
    uint8_t write;
    uint8_t status;
    uint8_t phase;
    uint8_t command;
    uint8_t inputIndex;
    uint8_t outputIndex;
};

struct Dsp1 {
    uint32_t programRom[kDsp1ProgramWords]; // 24 bits each
    uint16_t dataRom[kDsp1DataRomWords];
    uint16_t dataRam[kDsp1DataRamWords];

    uint16_t stack[kDsp1StackDepth];
    uint16_t pc; // 11 bits
    uint16_t rp; // 10 bits
    uint16_t dp; // 8 bits
    uint8_t sp;  // 4 bits
    uint16_t si, so, k, l, m, n, a, b, tr, trb, dr;
    // Status register, one byte per flag (0 or 1).
    uint8_t p0, p1, ei, sic, soc, drc, dma, drs, usf0, usf1, rqm;
    uint8_t siack, soack;
    Dsp1Flags flagA, flagB;

    uint8_t firmwareLoaded;  // a firmware file runs on the chip
    uint8_t firmwareFree;    // the firmware-free mode answers the host
    uint8_t missingReported; // "firmware missing" printed for this instance
    ChipClock clock;         // its busy flag stops re-entry

    uint64_t instructions;
    uint64_t hostReads;
    uint64_t hostWrites;
    uint64_t commandCounts[256];

    // Timing trace: the command, its stage (the command byte and each
    // completed 16-bit transfer), the parameter words seen and the
    // instruction count at the last transfer.
    uint8_t traceCommand;
    uint16_t traceStage;
    uint16_t traceWords[kDsp1TraceWords];
    uint8_t traceWordCount;
    uint64_t traceLastTransfer;

    Dsp1HostAccess hostRing[kDsp1HostRingSize];
    uint64_t hostRingCount;
    Dsp1HleState hle; // the firmware-free mode; 104 bytes in the save
};

Dsp1 *dsp1_create(void);
void dsp1_destroy(Dsp1 *dsp1);
// Clears every register, flag and the clock (time unknown); keeps the
// firmware, the mode, data RAM and the counters.
void dsp1_reset(Dsp1 *dsp1);
// Searches for the firmware file (see dsp1_firmware.cpp); 1 when one was
// loaded, 0 when the firmware-free mode was chosen (and for null).
int dsp1_load_firmware(Dsp1 *dsp1, const char *rom_path);
void dsp1_sync(Dsp1 *dsp1, uint64_t target);
void dsp1_saveload(Dsp1 *dsp1, RtlStateStream *stream);
// select bit 0 set: status register; clear: data register.
uint8_t dsp1_read(Dsp1 *dsp1, int select);
// Writes to the status register are ignored.
void dsp1_write(Dsp1 *dsp1, int select, uint8_t value);

// Accessors; 0 for a null instance.
int dsp1_firmware_loaded(const Dsp1 *dsp1);
int dsp1_hle_active(const Dsp1 *dsp1);
int dsp1_hle_failed(const Dsp1 *dsp1);
int dsp1_hle_failed_command(const Dsp1 *dsp1);
uint64_t dsp1_instructions_executed(const Dsp1 *dsp1);
uint64_t dsp1_host_reads(const Dsp1 *dsp1);
uint64_t dsp1_host_writes(const Dsp1 *dsp1);
uint64_t dsp1_command_count(const Dsp1 *dsp1, uint8_t command);
// Data RAM by byte address: word (address >> 1) & $FF, odd addresses its
// high byte.
uint8_t dsp1_read_data_ram(const Dsp1 *dsp1, uint32_t address);
void dsp1_write_data_ram(Dsp1 *dsp1, uint32_t address, uint8_t value);

// Installs an 8,192-byte firmware image (already read from its file):
// decodes it by the byte-order rule, clears registers, flags and clock and
// sets firmware mode. Returns the byte order's name, "little-endian" (program words
// low byte first, data words little-endian) or "reversed" (program words
// high byte first, data words byte-swapped).
const char *dsp1_install_firmware(Dsp1 *dsp1, const uint8_t *image);
// The byte-order rule alone: true when the image's first three bytes mark
// it as stored low byte first.
bool dsp1_firmware_is_little_endian(const uint8_t *image);

// QUARNEL_DSP1_ROM, read once: the firmware file to try first, or null when
// unset or empty.
const char *dsp1_firmware_path_from_env(void);
// QUARNEL_DSP1_TIMING_TRACE, read once: on when its value begins with "1".
bool dsp1_timing_trace_enabled(void);
