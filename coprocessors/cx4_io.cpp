// The Cx4's I/O registers ($7F40-$7FFF, register number = address & $3FF),
// the main CPU's $6000-$7FFF window onto them and the chip's RAM, the vector
// override while the chip owns the bus, the IRQ line and the accessors.
//
//   $7F40-$7F42  DMA source         $7F43-$7F44 DMA length
//   $7F45-$7F47  DMA target; writing $7F47 while halted requests the DMA
//   $7F48        cache page; a write while halted requests a cache load
//   $7F49-$7F4B  cache base         $7F4C page locks (bits 0, 1)
//   $7F4D-$7F4E  start PB (15 bits) $7F4F start PC; a write while halted
//                                   starts the program
//   $7F50        ROM wait << 4 | RAM wait
//   $7F51        IRQ disabled; writing bit 0 also clears I and the IRQ line
//   $7F52        ROM bit            $7F53-$7F5F status reads (not $7F58,
//                                   $7F5A); writes: $7F53 unlock and halt,
//                                   $7F55 suspend, $7F56-$7F5C suspend for
//                                   32-224 cycles, $7F5D resume, $7F5E I := 0
//   $7F60-$7F7F  vector bytes
//   $7F80-$7FAF, $7FC0-$7FEF  GPR (address & $3F) / 3, byte (address & $3F) % 3
#include "coprocessors/cx4_internal.h"

namespace {

enum : uint16_t {
    kIoDmaSource = 0x340,
    kIoDmaLength = 0x343,
    kIoDmaTarget = 0x345,
    kIoCachePage = 0x348,
    kIoCacheBase = 0x349,
    kIoPageLocks = 0x34C,
    kIoStartPb = 0x34D,
    kIoStartPc = 0x34F,
    kIoWaits = 0x350,
    kIoIrqDisable = 0x351,
    kIoRomBit = 0x352,
    kIoUnlock = 0x353,
    kIoSuspend = 0x355,
    kIoSuspendTimed = 0x356, // through $35C
    kIoResume = 0x35D,
    kIoClearI = 0x35E,
    kIoVectors = 0x360,
    kIoGprs = 0x380,
    kIoGprMirror = 0x3C0,
};

uint8_t byte_of(uint32_t value, int index) {
    return (uint8_t)(value >> (8 * index));
}

uint32_t with_byte(uint32_t value, int index, uint8_t byte) {
    return (value & ~(0xFFu << (8 * index))) | (uint32_t)byte << (8 * index);
}

bool is_status(uint16_t reg) {
    return reg >= 0x353 && reg <= 0x35F && reg != 0x358 && reg != 0x35A;
}

uint8_t status(const Cx4 *cx4) {
    const Cx4Io *io = &cx4->io;
    uint8_t value = (uint8_t)((io->suspended ? 0x01 : 0) | (cx4->reg.i ? 0x02 : 0));
    bool busy = io->cacheLoadRequested || io->dmaRequested || (io->busActive && io->busCyclesLeft);
    if (busy) return value | 0xC0;
    return io->halted ? value : value | 0x40;
}

// The GPR byte of $7F80-$7FAF and its mirror; null elsewhere.
uint32_t *gpr_of(Cx4 *cx4, uint16_t reg, int *byte) {
    bool in_gprs =
        (reg >= kIoGprs && reg < kIoGprs + 48) || (reg >= kIoGprMirror && reg < kIoGprMirror + 48);
    if (!in_gprs) return nullptr;
    *byte = (reg & 0x3F) % 3;
    return &cx4->reg.gpr[(reg & 0x3F) / 3];
}

void start_program(Cx4 *cx4) {
    Cx4Io *io = &cx4->io;
    io->halted = 0;
    cx4->reg.pc = io->startPc;
    cx4->reg.pb = io->startPb;
    Cx4RunRecord *record = &cx4->runRing[cx4->runRingCount % kCx4RunRingSize];
    record->sequence = cx4->runRingCount;
    record->startPb = io->startPb;
    record->startPc = io->startPc;
    record->cacheBase = io->cacheBase;
    cx4->runRingCount++;
}

} // namespace

uint8_t cx4_io_read(Cx4 *cx4, uint16_t reg) {
    const Cx4Io *io = &cx4->io;
    reg &= 0x3FF;
    if (reg >= kIoDmaSource && reg < kIoDmaSource + 3)
        return byte_of(io->dmaSource, reg - kIoDmaSource);
    if (reg >= kIoDmaLength && reg < kIoDmaLength + 2)
        return byte_of(io->dmaLength, reg - kIoDmaLength);
    if (reg >= kIoDmaTarget && reg < kIoDmaTarget + 3)
        return byte_of(io->dmaTarget, reg - kIoDmaTarget);
    if (reg >= kIoCacheBase && reg < kIoCacheBase + 3)
        return byte_of(io->cacheBase, reg - kIoCacheBase);
    if (reg >= kIoStartPb && reg < kIoStartPb + 2) return byte_of(io->startPb, reg - kIoStartPb);
    if (reg >= kIoVectors && reg < kIoVectors + 32) return io->vectors[reg - kIoVectors];
    if (is_status(reg)) return status(cx4);
    int byte;
    if (uint32_t *gpr = gpr_of(cx4, reg, &byte)) return byte_of(*gpr, byte);
    switch (reg) {
    case kIoCachePage: return io->cachePage;
    case kIoPageLocks: return (uint8_t)(io->pageLocked[0] | io->pageLocked[1] << 1);
    case kIoStartPc: return io->startPc;
    case kIoWaits: return (uint8_t)(io->romWait << 4 | io->ramWait);
    case kIoIrqDisable: return io->irqDisabled;
    case kIoRomBit: return io->romBit;
    default: return 0;
    }
}

void cx4_io_write(Cx4 *cx4, uint16_t reg, uint8_t value) {
    Cx4Io *io = &cx4->io;
    reg &= 0x3FF;
    if (reg >= kIoDmaSource && reg < kIoDmaSource + 3) {
        io->dmaSource = with_byte(io->dmaSource, reg - kIoDmaSource, value);
    } else if (reg >= kIoDmaLength && reg < kIoDmaLength + 2) {
        io->dmaLength = (uint16_t)with_byte(io->dmaLength, reg - kIoDmaLength, value);
    } else if (reg >= kIoDmaTarget && reg < kIoDmaTarget + 3) {
        io->dmaTarget = with_byte(io->dmaTarget, reg - kIoDmaTarget, value);
        if (reg == kIoDmaTarget + 2 && io->halted) io->dmaRequested = 1;
    } else if (reg >= kIoCacheBase && reg < kIoCacheBase + 3) {
        io->cacheBase = with_byte(io->cacheBase, reg - kIoCacheBase, value);
    } else if (reg >= kIoSuspendTimed && reg < kIoSuspendTimed + 7) {
        io->suspended = 1;
        io->suspendDuration = (uint8_t)((reg - kIoSuspendTimed + 1) * 32);
    } else if (reg >= kIoVectors && reg < kIoVectors + 32) {
        io->vectors[reg - kIoVectors] = value;
    } else {
        int byte;
        if (uint32_t *gpr = gpr_of(cx4, reg, &byte)) {
            *gpr = with_byte(*gpr, byte, value);
            return;
        }
        switch (reg) {
        case kIoCachePage:
            io->cachePage = value & 1;
            if (io->halted) io->cacheLoadRequested = 1;
            break;
        case kIoPageLocks:
            io->pageLocked[0] = value & 1;
            io->pageLocked[1] = (value >> 1) & 1;
            break;
        case kIoStartPb: io->startPb = (uint16_t)((io->startPb & 0x7F00) | value); break;
        case kIoStartPb + 1:
            io->startPb = (uint16_t)((io->startPb & 0xFF) | (value & 0x7F) << 8);
            break;
        case kIoStartPc:
            io->startPc = value;
            if (io->halted) start_program(cx4);
            break;
        case kIoWaits:
            io->romWait = (value >> 4) & 7;
            io->ramWait = value & 7;
            break;
        case kIoIrqDisable:
            io->irqDisabled = value & 1;
            if (value & 1) {
                cx4->reg.i = 0;
                cx4->irqLine = 0;
            }
            break;
        case kIoRomBit: io->romBit = value & 1; break;
        case kIoUnlock:
            // The refused DMA's request goes too: left in place, the next
            // step would find it and lock the chip again for good.
            io->locked = 0;
            io->dmaRequested = 0;
            io->halted = 1;
            break;
        case kIoSuspend:
            io->suspended = 1;
            io->suspendDuration = 0;
            break;
        case kIoResume:
            io->suspended = 0;
            io->suspendDuration = 0;
            break;
        case kIoClearI: cx4->reg.i = 0; break;
        default: break;
        }
    }
}

uint8_t *cx4_ram_ptr(Cx4 *cx4, uint16_t address) {
    if (!cx4 || address < 0x6000 || address > 0x7FFF) return nullptr;
    uint16_t offset = address & 0xFFF;
    if (offset >= kCx4RamSize) return nullptr;
    return &cx4->ram[offset];
}

uint8_t cx4_read(Cx4 *cx4, uint16_t address) {
    if (!cx4 || address < 0x6000 || address > 0x7FFF) return 0;
    if (uint8_t *byte = cx4_ram_ptr(cx4, address)) return *byte;
    return cx4_io_read(cx4, address & 0x3FF);
}

void cx4_write(Cx4 *cx4, uint16_t address, uint8_t value) {
    if (!cx4 || address < 0x6000 || address > 0x7FFF) return;
    if (uint8_t *byte = cx4_ram_ptr(cx4, address)) {
        *byte = value;
    } else {
        cx4_io_write(cx4, address & 0x3FF, value);
    }
}

bool cx4_owns_bus(Cx4 *cx4) {
    return cx4 && (cx4->io.cacheLoadRequested || cx4->io.dmaRequested || cx4->io.busActive);
}

uint8_t cx4_read_vector_override(Cx4 *cx4, uint16_t address) {
    if (!cx4 || address < 0xFFC0) return 0;
    if (address >= 0xFFE0) return cx4->io.vectors[address & 0x1F];
    if (address == 0xFFD8 || address == 0xFFDA) return 0;
    if (address >= 0xFFD3) return status(cx4);
    return cx4_io_read(cx4, (uint16_t)(kIoDmaSource + (address & 0x1F)));
}

uint8_t cx4_irq_pending(Cx4 *cx4) {
    return cx4 ? cx4->irqLine : 0;
}

void cx4_irq_acknowledge(Cx4 *cx4) {
    if (cx4) cx4->irqLine = 0;
}

int cx4_locked(Cx4 *cx4) {
    return cx4 ? cx4->io.locked : 0;
}

uint64_t cx4_instructions_executed(Cx4 *cx4) {
    return cx4 ? cx4->instructions : 0;
}

uint32_t cx4_run_ring_count(Cx4 *cx4) {
    return cx4 ? cx4->runRingCount : 0;
}

uint32_t cx4_run_ring_copy(Cx4 *cx4, Cx4RunRecord *records, uint32_t n) {
    if (!cx4 || !records || n == 0) return 0;
    uint32_t kept = cx4->runRingCount < (uint32_t)kCx4RunRingSize ? cx4->runRingCount
                                                                  : (uint32_t)kCx4RunRingSize;
    uint32_t count = n < kept ? n : kept;
    uint32_t first = cx4->runRingCount - count;
    for (uint32_t i = 0; i < count; i++) records[i] = cx4->runRing[(first + i) % kCx4RunRingSize];
    return count;
}
