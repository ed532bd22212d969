// The cartridge bus as the Cx4 sees it, with its wait states, and the work
// done over it: bus transfers started through registers $2E/$2F, program
// cache loads and DMA.
//
// Map (24-bit addresses): ROM in banks with bit 6 clear at $8000-$FFFF and in
// banks $C0-$FF, offset ((address >> 1) & $1F8000) | (address & $7FFF)
// modulo the ROM size; SRAM in banks $70-$77 at $0000-$7FFF, offset
// ((address >> 1) & $38000) | (address & $7FFF) modulo the SRAM size; in
// banks with bit 6 clear, $6000-$6BFF and $7000-$7BFF the chip's RAM and
// $6C00-$6FFF and $7C00-$7FFF its I/O registers. Everything else reads 0,
// ROM ignores writes, and a missing buffer reads 0.
#include "coprocessors/cx4_internal.h"

namespace {

enum Area { kAreaNone, kAreaRom, kAreaSram, kAreaRam, kAreaIo };

Area area_of(uint32_t address) {
    uint32_t bank = (address >> 16) & 0xFF;
    uint32_t low = address & 0xFFFF;
    if (bank >= 0xC0) return kAreaRom;
    if (bank >= 0x70 && bank <= 0x77 && low < 0x8000) return kAreaSram;
    if (bank & 0x40) return kAreaNone;
    if (low >= 0x8000) return kAreaRom;
    if (low >= 0x6000) return (low & 0xFFF) < 0xC00 ? kAreaRam : kAreaIo;
    return kAreaNone;
}

uint32_t rom_offset(uint32_t address) {
    return ((address >> 1) & 0x1F8000) | (address & 0x7FFF);
}

uint32_t sram_offset(uint32_t address) {
    return ((address >> 1) & 0x38000) | (address & 0x7FFF);
}

} // namespace

uint8_t cx4_bus_read(Cx4 *cx4, uint32_t address) {
    switch (area_of(address)) {
    case kAreaRom:
        return cx4->rom && cx4->romSize ? cx4->rom[rom_offset(address) % cx4->romSize] : 0;
    case kAreaSram:
        return cx4->sram && cx4->sramSize ? cx4->sram[sram_offset(address) % cx4->sramSize] : 0;
    case kAreaRam: return cx4->ram[address & 0xFFF];
    case kAreaIo: return cx4_io_read(cx4, address & 0x3FF);
    case kAreaNone: break;
    }
    return 0;
}

void cx4_bus_write(Cx4 *cx4, uint32_t address, uint8_t value) {
    switch (area_of(address)) {
    case kAreaSram:
        if (cx4->sram && cx4->sramSize) cx4->sram[sram_offset(address) % cx4->sramSize] = value;
        break;
    case kAreaRam: cx4->ram[address & 0xFFF] = value; break;
    case kAreaIo: cx4_io_write(cx4, address & 0x3FF, value); break;
    case kAreaRom:
    case kAreaNone: break;
    }
}

int cx4_bus_cost(const Cx4 *cx4, uint32_t address) {
    switch (area_of(address)) {
    case kAreaRom: return cx4->io.romWait + 1;
    case kAreaSram: return cx4->io.ramWait + 1;
    default: return 1;
    }
}

void cx4_bus_transfer_start(Cx4 *cx4, bool write, bool rom) {
    Cx4Io *io = &cx4->io;
    io->busActive = 1;
    io->busReads = write ? 0 : 1;
    io->busWrites = write ? 1 : 0;
    io->busCyclesLeft = (uint8_t)((rom ? io->romWait : io->ramWait) + 1);
    io->busAddress = cx4->reg.mar & 0xFFFFFF;
}

void cx4_bus_transfer_finish(Cx4 *cx4) {
    Cx4Io *io = &cx4->io;
    io->busActive = 0;
    io->busCyclesLeft = 0;
    if (io->busReads) cx4->reg.mdr = cx4_bus_read(cx4, io->busAddress);
    if (io->busWrites) cx4_bus_write(cx4, io->busAddress, (uint8_t)cx4->reg.mdr);
    io->busReads = 0;
    io->busWrites = 0;
}

bool cx4_cache(Cx4 *cx4) {
    Cx4Io *io = &cx4->io;
    io->cacheLoadRequested = 0;
    uint32_t wanted = ((uint32_t)cx4->reg.pb * 512 + io->cacheBase) & 0xFFFFFF;
    uint8_t page = io->cachePage & 1;
    if (io->pageAddress[page] == wanted) return true;
    if (io->pageAddress[page ^ 1] == wanted) {
        io->cachePage = page ^ 1;
        return true;
    }
    uint8_t chosen = page ^ 1;
    if (io->pageLocked[chosen]) chosen = page;
    if (io->pageLocked[chosen]) return false;
    io->pageAddress[chosen] = wanted;
    uint16_t *words = cx4->cache[chosen];
    uint32_t address = wanted;
    for (int i = 0; i < kCx4PageWords; i++) {
        uint32_t low_at = address, high_at = (address + 1) & 0xFFFFFF;
        address = (address + 2) & 0xFFFFFF;
        uint8_t low = cx4_bus_read(cx4, low_at);
        cx4_spend(cx4, cx4_bus_cost(cx4, low_at));
        uint8_t high = cx4_bus_read(cx4, high_at);
        cx4_spend(cx4, cx4_bus_cost(cx4, high_at));
        words[i] = (uint16_t)(low | high << 8);
    }
    io->cachePage = chosen;
    return true;
}

void cx4_dma(Cx4 *cx4) {
    Cx4Io *io = &cx4->io;
    for (uint32_t i = 0; i < io->dmaLength; i++) {
        uint32_t source = (io->dmaSource + i) & 0xFFFFFF;
        uint32_t target = (io->dmaTarget + i) & 0xFFFFFF;
        Area from = area_of(source), to = area_of(target);
        if (from == to && (from == kAreaRom || from == kAreaSram)) {
            io->locked = 1; // refused; the request stays until $7F53
            return;
        }
        uint8_t value = cx4_bus_read(cx4, source);
        cx4_spend(cx4, cx4_bus_cost(cx4, source));
        cx4_bus_write(cx4, target, value);
        cx4_spend(cx4, cx4_bus_cost(cx4, target));
    }
    io->dmaRequested = 0;
}

void cx4_halt(Cx4 *cx4) {
    cx4->io.halted = 1;
    if (!cx4->io.irqDisabled) {
        cx4->reg.i = 1;
        cx4->irqLine = 1;
    }
}
