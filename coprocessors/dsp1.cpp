// DSP-1 lifecycle, clocking, accessors and save/load (see dsp1.h). The
// interpreter is in dsp1_core.cpp, the host port in dsp1_port.cpp, the
// firmware search in dsp1_firmware.cpp and the firmware-free mode in
// dsp1_hle_port.cpp and dsp1_commands.cpp.
#include "coprocessors/dsp1_core.h"

#include "runtime/state_stream.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// calloc leaves firmwareLoaded and firmwareFree at 0, so the reset below takes the
// register-clearing path. This returns null when the allocation fails.
Dsp1 *dsp1_create(void) {
    Dsp1 *dsp1 = (Dsp1 *)calloc(1, sizeof(Dsp1));
    if (dsp1) dsp1_reset(dsp1);
    return dsp1;
}

void dsp1_destroy(Dsp1 *dsp1) {
    free(dsp1);
}

// In firmware-free mode, dsp1_hle_enter does the whole reset and the register clear here is
// skipped. The clock's last time is set to 0 after chip_clock_reset.
void dsp1_reset(Dsp1 *dsp1) {
    if (!dsp1) return;
    if (dsp1->firmwareFree) {
        dsp1_hle_enter(dsp1);
        return;
    }
    dsp1_clear_registers(dsp1);
    chip_clock_reset(&dsp1->clock);
    dsp1->clock.last = 0;
}

// Three cases. With firmware, the interpreter runs in batches up to the target, and the traced
// runner is chosen on each call. In firmware-free mode, the HLE counts down busy time. With
// neither, time only advances.
void dsp1_sync(Dsp1 *dsp1, uint64_t target) {
    if (!dsp1) return;
    if (dsp1->firmwareLoaded) {
        ChipClockRunFn run = dsp1_timing_trace_enabled() ? dsp1_core_run_traced : dsp1_core_run;
        chip_clock_sync_batched(&dsp1->clock, target, kDsp1ClockHz, dsp1, run, kChipClockDsp1);
        return;
    }
    if (dsp1->firmwareFree) {
        dsp1_hle_sync(dsp1, target);
        return;
    }
    // chip_clock_enter refuses while the clock is already busy, so a sync reached from inside a
    // run returns here.
    if (!chip_clock_enter(&dsp1->clock)) return;
    chip_clock_advance(&dsp1->clock, target, kDsp1ClockHz);
    if (!dsp1->missingReported) {
        dsp1->missingReported = 1;
        fputs("[dsp1] firmware missing; DSP-1 will not execute. Set QUARNEL_DSP1_ROM or place "
              "dsp1b.rom/dsp1.rom nearby.\n",
              stderr);
    }
    // Nothing executes without firmware, so the cycles the advance credited are dropped instead of
    // piling up for a later run.
    dsp1->clock.owed = 0;
    chip_clock_leave(&dsp1->clock);
}

namespace {

enum { kStatusFlags = 13, kAccumulatorFlags = 6, kWordRegisters = 11 };

// The status flags in the order of the register block.
void status_flags(Dsp1 *d, uint8_t *(&out)[kStatusFlags]) {
    // This order is the order in the saved register block, and sanitize_loaded uses it too.
    // Reordering it changes the save format.
    uint8_t *flags[kStatusFlags] = {&d->p0,  &d->p1,    &d->ei,   &d->sic,  &d->soc,
                                    &d->drc, &d->dma,   &d->drs,  &d->usf0, &d->usf1,
                                    &d->rqm, &d->siack, &d->soack};
    memcpy(out, flags, sizeof(flags));
}

void accumulator_flags(Dsp1Flags *f, uint8_t *(&out)[kAccumulatorFlags]) {
    uint8_t *flags[kAccumulatorFlags] = {&f->ov0, &f->ov1, &f->z, &f->c, &f->s0, &f->s1};
    memcpy(out, flags, sizeof(flags));
}

void stream_accumulator_flags(RtlStateStream *stream, Dsp1Flags *f) {
    uint8_t *flags[kAccumulatorFlags];
    accumulator_flags(f, flags);
    for (uint8_t *flag : flags) rtl_stream_u8(stream, flag);
}

// The 76-byte register block.
void stream_registers(RtlStateStream *stream, Dsp1 *d) {
    // The layout is 16 stack words (32 bytes), PC, RP and DP (6), SP plus a pad byte (2), 11 word
    // registers (22), then 13 flags plus a pad byte (14), for 76 bytes in all.
    for (uint16_t &entry : d->stack) rtl_stream_u16(stream, &entry);
    rtl_stream_u16(stream, &d->pc);
    rtl_stream_u16(stream, &d->rp);
    rtl_stream_u16(stream, &d->dp);
    rtl_stream_u8(stream, &d->sp);
    rtl_stream_zeros(stream, 1);
    uint16_t *words[kWordRegisters] = {&d->si, &d->so, &d->k,  &d->l,   &d->m, &d->n,
                                       &d->a,  &d->b,  &d->tr, &d->trb, &d->dr};
    for (uint16_t *word : words) rtl_stream_u16(stream, word);
    uint8_t *flags[kStatusFlags];
    status_flags(d, flags);
    for (uint8_t *flag : flags) rtl_stream_u8(stream, flag);
    rtl_stream_zeros(stream, 1);
}

// A loaded block may come from elsewhere: registers are cut to their
// widths before they index the program ROM, data ROM, data RAM or stack,
// and flags become 0 or 1.
void sanitize_loaded(Dsp1 *d) {
    // For example, a loaded PC of $0900 becomes $0100.
    d->pc &= 0x7FF;
    d->rp &= 0x3FF;
    d->dp &= 0xFF;
    d->sp &= 15;
    uint8_t *flags[kStatusFlags];
    status_flags(d, flags);
    // Any nonzero stored flag, such as 2, becomes 1.
    for (uint8_t *flag : flags) *flag = *flag != 0;
    Dsp1Flags *sets[] = {&d->flagA, &d->flagB};
    for (Dsp1Flags *set : sets) {
        uint8_t *accumulator[kAccumulatorFlags];
        accumulator_flags(set, accumulator);
        for (uint8_t *flag : accumulator) *flag = *flag != 0;
    }
}

} // namespace

void dsp1_saveload(Dsp1 *dsp1, RtlStateStream *stream) {
    if (!dsp1 || !stream) return;
    for (uint16_t &word : dsp1->dataRam) rtl_stream_u16(stream, &word);
    stream_registers(stream, dsp1);
    stream_accumulator_flags(stream, &dsp1->flagA);
    stream_accumulator_flags(stream, &dsp1->flagB);
    // Owed is signed and travels as its unsigned bit pattern. The write-back happens on save too,
    // where it changes nothing.
    uint64_t owed = (uint64_t)dsp1->clock.owed;
    rtl_stream_u64(stream, &owed);
    dsp1->clock.owed = (int64_t)owed;
    rtl_stream_u32(stream, &dsp1->clock.remainder);
    // The firmware-free block is streamed in both modes because the mode itself is not saved.
    dsp1_hle_saveload(dsp1, stream);
    // Saving returns before the clean-up, so the live chip is left untouched.
    if (RtlStateStreamSaving(stream)) return;
    // A refused owed count only marks the stream failed. The loaded values stay in place and are
    // still reduced and sanitised below.
    if (!chip_clock_owed_loadable(dsp1->clock.owed, kDsp1ClockHz)) RtlStateStreamFail(stream);
    dsp1->clock.remainder %= kChipClockMasterHz;
    sanitize_loaded(dsp1);
    // The last synced time is not in the block: the next sync only takes
    // its target as the time, so a load never runs the time between.
    dsp1->clock.timeKnown = 0;
}

int dsp1_firmware_loaded(const Dsp1 *dsp1) {
    return dsp1 ? dsp1->firmwareLoaded : 0;
}

int dsp1_hle_active(const Dsp1 *dsp1) {
    return dsp1 ? dsp1->firmwareFree : 0;
}

int dsp1_hle_failed(const Dsp1 *dsp1) {
    // This is true only in firmware-free mode after the command state machine has reached its
    // stopped phase.
    return dsp1_hle_active(dsp1) && dsp1->hle.phase == kDsp1HleStopped;
}

int dsp1_hle_failed_command(const Dsp1 *dsp1) {
    return dsp1_hle_failed(dsp1) ? dsp1->hle.failedCommand : 0;
}

uint64_t dsp1_instructions_executed(const Dsp1 *dsp1) {
    return dsp1 ? dsp1->instructions : 0;
}

uint64_t dsp1_host_reads(const Dsp1 *dsp1) {
    return dsp1 ? dsp1->hostReads : 0;
}

uint64_t dsp1_host_writes(const Dsp1 *dsp1) {
    return dsp1 ? dsp1->hostWrites : 0;
}

// Any uint8_t command indexes within the 256 counters.
uint64_t dsp1_command_count(const Dsp1 *dsp1, uint8_t command) {
    return dsp1 ? dsp1->commandCounts[command] : 0;
}

uint8_t dsp1_read_data_ram(const Dsp1 *dsp1, uint32_t address) {
    if (!dsp1) return 0;
    // The shift binds before the mask, so byte address $203 gives word $01, and its odd bit
    // selects the high byte.
    uint16_t word = dsp1->dataRam[address >> 1 & 0xFF];
    return (uint8_t)(address & 1 ? word >> 8 : word);
}

void dsp1_write_data_ram(Dsp1 *dsp1, uint32_t address, uint8_t value) {
    if (!dsp1) return;
    uint16_t &word = dsp1->dataRam[address >> 1 & 0xFF];
    // Only the addressed half of the word changes. An odd address replaces bits 8 to 15 and keeps
    // the low byte.
    word = (uint16_t)(address & 1 ? (word & 0x00FF) | value << 8 : (word & 0xFF00) | value);
}
