// SA-1 lifecycle: creation with its interpreter, reset state, the IRQ line
// toward the main CPU and save/load in the documented byte layout. A loaded
// block is taken to the widths its fields document before anything uses
// it. The step loop is in sa1_exec.cpp.
#include "coprocessors/sa1.h"

#include "coprocessors/sa1_internal.h"
#include "runtime/interp816.h"
#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

// The reset state of the register block and everything around it; the
// interpreter is reset first, while the registers are all clear.
static void enter_reset_state(Sa1 *sa1) {
    memset(&sa1->reg, 0, sizeof(sa1->reg));
    memset(sa1->iram, 0, sizeof(sa1->iram));
    if (sa1->cpu) interp816_reset(sa1->cpu);
    Sa1Registers &r = sa1->reg;
    r.sa1Reset = 1;
    for (uint8_t i = 0; i < 4; i++) r.bank[i] = i;
    r.bwpa = 15;
    r.vbdLength = 16;
    sa1->dataBus = 0xFF;
    sa1->position = 0;
    sa1->positionKnown = 0;
    sa1->instructions = 0;
    sa1->hCounter = 0;
    sa1->vCounter = 0;
    sa1->type2Row = 0;
    sa1->type1Active = 0;
    sa1->vectorKind = kSa1VectorNone;
    sa1->extraCycles = 0;
    sa1_map_read_pages(sa1);
}

Sa1 *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
    Sa1 *sa1 = (Sa1 *)calloc(1, sizeof(Sa1));
    if (!sa1) return nullptr;
    sa1->rom = rom;
    sa1->romSize = rom_size;
    sa1->bwram = ram;
    sa1->bwramSize = ram_size;
    sa1->cpu = interp816_init(sa1, sa1_bus_read, sa1_bus_write);
    if (!sa1->cpu) {
        free(sa1);
        return nullptr;
    }
    interp816_set_brk_hook_enabled(sa1->cpu, false);
    enter_reset_state(sa1);
    return sa1;
}

void sa1_destroy(Sa1 *sa1) {
    if (!sa1) return;
    interp816_free(sa1->cpu);
    free(sa1);
}

void sa1_reset(Sa1 *sa1) {
    if (sa1) enter_reset_state(sa1);
}

void sa1_set_cpu_bus_address(Sa1 *sa1, uint32_t address) {
    if (sa1) sa1->cpuBusAddress = address & 0xFFFFFF;
}

int sa1_cpu_irq_pending(Sa1 *sa1) {
    if (!sa1) return 0;
    const Sa1Registers &r = sa1->reg;
    if (r.sa1IrqToCpuEnable && r.irqToCpuPending) return 1;
    return r.conversionIrqEnable ? r.conversionIrqPending : 0;
}

// After a load: the fields outside the register block to their widths, and
// the interpreter's flags to 0 or 1 with its mode rules applied again (E = 1
// makes M and X 1 and keeps S in page 1).
static void take_loaded_state_to_widths(Sa1 *sa1) {
    sa1->type2Row &= 15;
    sa1->type1Active &= 1;
    if (sa1->vectorKind > kSa1VectorIrq) sa1->vectorKind = kSa1VectorNone;
    sa1->cpuBusAddress &= 0xFFFFFF;
    sa1->positionKnown = 1;
    sa1_map_read_pages(sa1);
    if (Interp816 *cpu = sa1->cpu) {
        uint8_t *lines[] = {&cpu->C,          &cpu->Z,
                            &cpu->V,          &cpu->N,
                            &cpu->I,          &cpu->flagD,
                            &cpu->flagX,      &cpu->M,
                            &cpu->E,          &cpu->irqPending,
                            &cpu->nmiPending, &cpu->waiting,
                            &cpu->stopped,    &cpu->brkReportEnabled};
        for (uint8_t *line : lines) *line &= 1;
        interp816_setFlags(cpu, interp816_getFlags(cpu));
    }
}

void sa1_saveload(Sa1 *sa1, RtlStateStream *stream) {
    if (!sa1 || !stream) return;
    if (sa1->cpu) {
        interp816_saveload(sa1->cpu, stream);
    } else {
        rtl_stream_zeros(stream, kInterp816StateBytes);
    }
    uint8_t block[kSa1RegisterBlockSize];
    bool saving = RtlStateStreamSaving(stream);
    if (saving) sa1_registers_pack(&sa1->reg, block);
    rtl_stream_bytes(stream, block, sizeof(block));
    if (!saving && !RtlStateStreamFailed(stream)) sa1_registers_unpack(&sa1->reg, block);
    rtl_stream_bytes(stream, sa1->iram, sizeof(sa1->iram));
    rtl_stream_u64(stream, &sa1->position);
    rtl_stream_u64(stream, &sa1->instructions);
    rtl_stream_u32(stream, &sa1->hCounter);
    rtl_stream_u16(stream, &sa1->vCounter);
    rtl_stream_u8(stream, &sa1->type2Row);
    rtl_stream_u8(stream, &sa1->type1Active);
    rtl_stream_u8(stream, &sa1->dataBus);
    rtl_stream_u8(stream, &sa1->vectorKind);
    rtl_stream_u32(stream, &sa1->extraCycles);
    rtl_stream_u32(stream, &sa1->cpuBusAddress);
    if (!saving) take_loaded_state_to_widths(sa1);
}

uint64_t sa1_master_clock(Sa1 *sa1) {
    return sa1 ? sa1->position : 0;
}
