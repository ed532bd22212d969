// Cx4 least form: data RAM and register window; no program execution yet.
#include "coprocessors/cx4.h"

#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

Cx4 *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
    Cx4 *cx4 = (Cx4 *)calloc(1, sizeof(Cx4));
    if (!cx4) return nullptr;
    cx4->rom = rom;
    cx4->romSize = rom_size;
    cx4->ram = ram;
    cx4->ramSize = ram_size;
    cx4_reset(cx4);
    return cx4;
}

void cx4_destroy(Cx4 *cx4) {
    free(cx4);
}

void cx4_reset(Cx4 *cx4) {
    if (!cx4) return;
    memset(cx4->registers, 0, sizeof(cx4->registers));
    chip_clock_reset(&cx4->clock);
    cx4->halted = 1;
    cx4->irqPending = 0;
    cx4->ownsBus = 0;
}

int cx4_load_firmware(Cx4 *cx4, const char *rom_path) {
    (void)cx4;
    (void)rom_path;
    return 1;
}

// One step of the HG51B; the processor does not execute yet, so a running
// chip (never reached while the program cannot start) only waits a cycle.
static int64_t cx4_step(void *chip) {
    (void)chip;
    return 1;
}

void cx4_sync(Cx4 *cx4, uint64_t target) {
    if (!cx4 || !chip_clock_enter(&cx4->clock)) return;
    if (chip_clock_advance(&cx4->clock, target, kCx4ClockHz) > 0) {
        if (cx4->halted) cx4->clock.owed = 0; // idle: nothing to step through
        chip_clock_run(&cx4->clock, cx4, cx4_step, kChipClockCx4);
    }
    chip_clock_leave(&cx4->clock);
}

void cx4_saveload(Cx4 *cx4, RtlStateStream *stream) {
    if (!cx4 || !stream) return;
    rtl_stream_bytes(stream, cx4->dataRam, sizeof(cx4->dataRam));
    rtl_stream_bytes(stream, cx4->registers, sizeof(cx4->registers));
    rtl_stream_u8(stream, &cx4->irqPending);
    rtl_stream_u8(stream, &cx4->ownsBus);
}

static uint8_t *register_ptr(Cx4 *cx4, uint16_t address) {
    if (address < kCx4RegisterBase) return nullptr;
    return &cx4->registers[address - kCx4RegisterBase];
}

uint8_t *cx4_ram_ptr(Cx4 *cx4, uint16_t address) {
    if (!cx4 || address < 0x6000 || address > 0x7FFF) return nullptr;
    uint16_t offset = address & 0xFFF;
    if (offset >= kCx4DataRamSize) return nullptr;
    return &cx4->dataRam[offset];
}

uint8_t cx4_read(Cx4 *cx4, uint16_t address) {
    if (!cx4) return 0;
    if (uint8_t *byte = cx4_ram_ptr(cx4, address)) return *byte;
    if (uint8_t *reg = register_ptr(cx4, address)) return *reg;
    return 0;
}

void cx4_write(Cx4 *cx4, uint16_t address, uint8_t value) {
    if (!cx4) return;
    if (uint8_t *byte = cx4_ram_ptr(cx4, address)) {
        *byte = value;
    } else if (uint8_t *reg = register_ptr(cx4, address)) {
        *reg = value;
    }
}

bool cx4_owns_bus(Cx4 *cx4) {
    return cx4 && cx4->ownsBus;
}

// Reached only while the chip holds the bus, which the least form never
// does; the override table comes with the chip.
uint8_t cx4_read_vector_override(Cx4 *cx4, uint16_t address) {
    (void)cx4;
    (void)address;
    return 0;
}

uint8_t cx4_irq_pending(Cx4 *cx4) {
    return cx4 ? cx4->irqPending : 0;
}

void cx4_saveload_clock(Cx4 *cx4, RtlStateStream *stream) {
    if (!cx4 || !stream) return;
    rtl_stream_u64(stream, &cx4->clock.last);
    if (!RtlStateStreamSaving(stream)) cx4->clock.timeKnown = 1;
}

const char *cx4_data_rom_path_from_env(void) {
    static bool read;
    static char path[1024];
    if (!read) {
        read = true;
        const char *value = getenv("QUARNEL_CX4_ROM");
        // A path that does not fit is no path.
        if (value && strlen(value) < sizeof(path)) strcpy(path, value);
    }
    return path[0] ? path : nullptr;
}
