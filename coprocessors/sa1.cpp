// SA-1 least form: the main CPU's memory map and register storage; the SA-1
// CPU itself does not run yet.
#include "coprocessors/sa1.h"

#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

enum { kMegabyte = 0x100000 };

Sa1 *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
    Sa1 *sa1 = (Sa1 *)calloc(1, sizeof(Sa1));
    if (!sa1) return nullptr;
    sa1->rom = rom;
    sa1->romSize = rom_size;
    sa1->bwram = ram;
    sa1->bwramSize = ram_size;
    sa1_reset(sa1);
    return sa1;
}

void sa1_destroy(Sa1 *sa1) {
    free(sa1);
}

void sa1_reset(Sa1 *sa1) {
    if (!sa1) return;
    memset(sa1->iram, 0, sizeof(sa1->iram));
    memset(sa1->registers, 0, sizeof(sa1->registers));
    for (uint8_t i = 0; i < 4; i++) sa1->mmcBank[i] = i;
    sa1->bwramBlock = 0;
    sa1->irqToCpu = 0;
    sa1->position = 0;
    sa1->positionKnown = 0;
}

void sa1_set_cpu_bus_address(Sa1 *sa1, uint32_t address) {
    if (sa1) sa1->cpuBusAddress = address;
}

void sa1_sync(Sa1 *sa1, uint64_t target) {
    if (!sa1) return;
    if (!sa1->positionKnown) {
        sa1->position = target;
        sa1->positionKnown = 1;
        return;
    }
    if (target <= sa1->position) return;
    // Held in reset: 2 master clocks per idle step until the target is
    // reached or passed; the overshoot stays in the position.
    uint64_t idle_steps = (target - sa1->position + 1) / 2;
    sa1->position += idle_steps * 2;
    sa1->steps += idle_steps;
}

void sa1_saveload(Sa1 *sa1, RtlStateStream *stream) {
    if (!sa1 || !stream) return;
    rtl_stream_bytes(stream, sa1->iram, sizeof(sa1->iram));
    rtl_stream_bytes(stream, sa1->registers, sizeof(sa1->registers));
    rtl_stream_bytes(stream, sa1->mmcBank, sizeof(sa1->mmcBank));
    rtl_stream_u8(stream, &sa1->bwramBlock);
    rtl_stream_u8(stream, &sa1->irqToCpu);
    rtl_stream_u64(stream, &sa1->position);
    if (!RtlStateStreamSaving(stream)) sa1->positionKnown = 1;
}

static bool in_system_bank(uint8_t bank) {
    return (bank & 0x40) == 0;
}

// ROM byte through the MMC: banks $00-$1F/$20-$3F/$80-$9F/$A0-$BF at
// $8000-$FFFF select CXB/DXB/EXB/FXB, LoROM-style; banks $C0-$CF/$D0-$DF/
// $E0-$EF/$F0-$FF select them HiROM-style.
static uint8_t *rom_byte(Sa1 *sa1, uint8_t bank, uint16_t address) {
    if (!sa1->rom || sa1->romSize == 0) return nullptr;
    uint32_t offset;
    if (in_system_bank(bank) && address >= 0x8000) {
        int which = ((bank >> 5) & 1) | ((bank >> 6) & 2);
        offset = (uint32_t)(sa1->mmcBank[which] & 7) * kMegabyte +
                 (uint32_t)(bank & 0x1F) * 0x8000 + (address & 0x7FFF);
    } else if (bank >= 0xC0) {
        int which = (bank >> 4) & 3;
        offset = (uint32_t)(sa1->mmcBank[which] & 7) * kMegabyte +
                 (uint32_t)(bank & 0x0F) * 0x10000 + address;
    } else {
        return nullptr;
    }
    return &sa1->rom[offset % sa1->romSize];
}

static uint8_t *bwram_byte(Sa1 *sa1, uint8_t bank, uint16_t address) {
    if (!sa1->bwram || sa1->bwramSize == 0) return nullptr;
    uint32_t offset;
    if (in_system_bank(bank) && address >= 0x6000 && address <= 0x7FFF) {
        offset = (uint32_t)(sa1->bwramBlock & 0x1F) * 0x2000 + (address & 0x1FFF);
    } else if (bank >= 0x40 && bank <= 0x4F) {
        offset = (uint32_t)(bank & 0x0F) * 0x10000 + address;
    } else {
        return nullptr;
    }
    return &sa1->bwram[offset % sa1->bwramSize];
}

static uint8_t *iram_byte(Sa1 *sa1, uint8_t bank, uint16_t address) {
    if (!in_system_bank(bank) || address < 0x3000 || address > 0x37FF) return nullptr;
    return &sa1->iram[address & (kSa1IramSize - 1)];
}

uint8_t *sa1_cpu_memory_ptr(Sa1 *sa1, uint8_t bank, uint16_t address) {
    if (!sa1) return nullptr;
    if (uint8_t *byte = iram_byte(sa1, bank, address)) return byte;
    if (uint8_t *byte = bwram_byte(sa1, bank, address)) return byte;
    return rom_byte(sa1, bank, address);
}

static bool is_register(uint8_t bank, uint16_t address) {
    return in_system_bank(bank) && address >= 0x2200 && address <= 0x23FF;
}

uint8_t sa1_cpu_read(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t open_bus) {
    if (!sa1) return open_bus;
    if (is_register(bank, address)) {
        // Only $2300-$230F are readable by the main CPU.
        if (address >= 0x2300 && address <= 0x230F) return sa1->registers[address - 0x2200];
        return open_bus;
    }
    uint8_t *byte = sa1_cpu_memory_ptr(sa1, bank, address);
    return byte ? *byte : open_bus;
}

void sa1_cpu_write(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t value) {
    if (!sa1) return;
    if (is_register(bank, address)) {
        sa1->registers[address - 0x2200] = value;
        if (address >= 0x2220 && address <= 0x2223) sa1->mmcBank[address - 0x2220] = value;
        if (address == 0x2224) sa1->bwramBlock = value;
        return;
    }
    if (uint8_t *byte = iram_byte(sa1, bank, address)) {
        *byte = value;
    } else if (uint8_t *byte = bwram_byte(sa1, bank, address)) {
        *byte = value;
    }
}

uint8_t sa1_cpu_irq_pending(Sa1 *sa1) {
    return sa1 ? sa1->irqToCpu : 0;
}

uint64_t sa1_master_clock(Sa1 *sa1) {
    return sa1 ? sa1->position : 0;
}
