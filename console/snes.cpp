// The console record, its lifecycle, the beam and the interrupts it raises.
//
// The beam walks in steps that end at the next event point: h = 1024 on a
// visible line (HDMA), else the end of the line. At the top of every step the
// automatic joypad read of (225, 0) and the timer IRQ are checked; at the end
// of a line the next one starts with its line events.
#include "console/snes.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/cart.h"
#include "console/cpu_regs.h"
#include "console/dma.h"
#include "console/joypad.h"
#include "console/ppu.h"
#include "console/ppu_raster.h"
#include "coprocessors/cx4.h"
#include "coprocessors/sa1.h"
#include "coprocessors/superfx.h"
#include "runtime/debug_hooks.h"
#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

// Builds and frees the console record and its parts, resets it, and moves the beam (hPos, vPos)
// through each field, raising the NMI flag at the vblank line, running HDMA at the HDMA point,
// starting the automatic joypad read and firing or noting the timer IRQ. The master clock moves
// only through snes_advance_master_cycles, snes_sync_master_clock and snes_charge_master_clocks;
// the syncs take a short road inside the beam's current step and otherwise go through advance_beam
// in chunks. The hooks, the raster-IRQ switch, the beam hold and the catch-up counters are
// file-scope statics shared by every record. The prediction functions read the same beam state
// without changing it.
uint32_t snes_frame_counter;

namespace {

SnesBeamLineHook *s_line_hook;
SnesMasterClockChargeHook *s_charge_hook;
SnesWramWriteLogHook *s_wram_hook;
// Set through snes_set_raster_irq_beam_enabled(false): the beam then neither fires the timer IRQ
// nor notes it late, and snes_next_event_master ignores it.
bool s_raster_irq_off;
// Nonzero freezes syncing: snes_sync_master_clock returns this value without moving the beam, and
// snes_next_event_master returns the current clock.
uint32_t s_beam_hold;
// Totals added by snes_count_catchups and read back by snes_catchup_stats.
uint64_t s_catchup_calls;
uint64_t s_catchup_cycles;

void call_line_hook(Snes *snes, int line) {
    if (s_line_hook) s_line_hook(snes, line);
}

bool any_timer_irq_enabled(const Snes *snes) {
    return snes->hIrqEnabled || snes->vIrqEnabled;
}

// The h position of the timer IRQ on the beam's line, or -1 when the line
// has none: 4 x HTIME with H enabled (none past 1363), else 0; on every line
// with H only, on line VTIME only when V is enabled.
int irq_position_on_line(const Snes *snes, int line) {
    // Example: H enabled with HTIME 100 gives position 400 on every line, or only on line VTIME
    // when V is enabled too; V alone gives position 0 on line VTIME.
    if (!any_timer_irq_enabled(snes)) return -1;
    int position = snes->hIrqEnabled ? 4 * snes->hTimer : 0;
    if (position >= kSnesClocksPerLine) return -1;
    if (snes->vIrqEnabled && line != snes->vTimer) return -1;
    return position;
}

bool auto_joypad_read_due(const Snes *snes) {
    // Due only at exactly h = 0 of the vblank line; every line starts with a step at h = 0, so
    // advance_beam's check at the top of a step meets it once per field.
    return snes->autoJoyRead && snes->vPos == kSnesVblankLine && snes->hPos == 0;
}

void start_auto_joypad_read_if_due(Snes *snes) {
    if (auto_joypad_read_due(snes)) {
        snes->autoJoyTimer = kSnesAutoJoyClocks;
        joypad_auto_read(snes);
    }
}

void count_down_auto_joypad(Snes *snes, uint32_t step) {
    // Saturates at 0 instead of wrapping when the step is longer than the time left.
    snes->autoJoyTimer = snes->autoJoyTimer > step ? (uint16_t)(snes->autoJoyTimer - step) : 0;
}

void note_late_irq(Snes *snes, int position) {
    if (snes->irqFiredThisField) return;
    uint32_t key = (uint32_t)snes->vPos * 65536u + (uint32_t)position;
    if (key == snes->irqLateKey) return;
    snes->irqLateKey = key;
    snes->irqLateCount++;
    snes->irqLateLine = snes->vPos;
    snes->irqLateBy = (uint16_t)(snes->hPos - position);
}

void end_field_books(Snes *snes) {
    // At the field's end HDMA is set up again unless it is driven off the beam, and an enabled
    // timer IRQ that never fired during the field counts as a missed frame.
    if (!snes->hdmaNotByBeam) dma_initHdma(snes->dma);
    if (any_timer_irq_enabled(snes) && !snes->irqFiredThisField) {
        snes->irqMissedFrames++;
        snes->irqMissedVTimer = snes->vTimer;
    }
}

// The beam has reached the end of its line: start the next one. The full
// advance also keeps the field's HDMA start and missed-IRQ books.
void enter_next_line(Snes *snes, bool full) {
    // The vblank line raises the NMI flag and marks the raster's field boundary; wrapping past the
    // last line clears the NMI flag and the fired mark. Only the full advance keeps the field
    // books; the poll advance passes false. The hook sees the new line.
    snes->hPos = 0;
    snes->vPos++;
    if (snes->vPos == kSnesVblankLine) {
        snes->nmiFlag = 1;
        ppu_rasterFieldBoundary();
    } else if (snes->vPos >= kSnesLinesPerField) {
        snes->nmiFlag = 0;
        if (full) end_field_books(snes);
        snes->irqFiredThisField = 0;
        snes->vPos = 0;
    }
    call_line_hook(snes, snes->vPos);
}

uint32_t clocks_to_step_end(const Snes *snes) {
    // On a visible line before the HDMA point the step ends there, so the beam lands exactly on
    // it; otherwise it ends at the line's end.
    bool before_hdma = snes->vPos <= kSnesLastVisibleLine && snes->hPos < kSnesHdmaPosition;
    return (before_hdma ? kSnesHdmaPosition : kSnesClocksPerLine) - snes->hPos;
}

void store_in_vblank(Snes *snes) {
    snes->inVblank = snes->vPos > kSnesLastVisibleLine;
}

// The timer IRQ fires at `position` of the beam's line: the beam stops one
// clock after it.
void fire_timer_irq(Snes *snes, int position) {
    snes->irqCount++;
    snes->irqFlag = 1;
    snes->irqFiredThisField = 1;
    // The beam stops one clock past the IRQ. Example: hPos 300, position 400: the caller's part is
    // 400 + 1 - 300 = 101 and hPos becomes 401.
    snes->hPos = (uint16_t)(position + 1);
    store_in_vblank(snes);
}

// Moves the beam; returns the clocks consumed (fewer than asked when a timer
// IRQ fired). Leaves the master clock alone.
uint32_t advance_beam(Snes *snes, uint32_t clocks) {
    // Each pass takes the shorter of the clocks left and the distance to the step's end, so HDMA
    // and the line change fall at step ends and never inside a step.
    uint32_t left = clocks;
    while (left > 0) {
        uint32_t to_end = clocks_to_step_end(snes);
        uint32_t step = to_end < left ? to_end : left;
        // The joypad read is started before the IRQ check, so it begins even when the IRQ cuts
        // this step short.
        start_auto_joypad_read_if_due(snes);
        count_down_auto_joypad(snes, step);
        if (!s_raster_irq_off) {
            int position = irq_position_on_line(snes, snes->vPos);
            // The IRQ fires only when its position lies inside [hPos, hPos + step); the return
            // adds the clocks used by earlier passes (clocks - left) to the part that reaches it.
            if (position >= snes->hPos && position < snes->hPos + (int)step) {
                uint32_t part = (uint32_t)(position + 1 - snes->hPos);
                fire_timer_irq(snes, position);
                return clocks - left + part;
            }
            if (position >= 0 && position < snes->hPos) note_late_irq(snes, position);
        }
        snes->hPos = (uint16_t)(snes->hPos + step);
        left -= step;
        // The HDMA point is met by equality because clocks_to_step_end makes a step end exactly
        // there on visible lines.
        if (!snes->hdmaNotByBeam && snes->vPos <= kSnesLastVisibleLine &&
            snes->hPos == kSnesHdmaPosition)
            dma_doHdma(snes->dma);
        if (snes->hPos >= kSnesClocksPerLine) enter_next_line(snes, true);
    }
    store_in_vblank(snes);
    return clocks;
}

// One step of the beam that ends before the step's event point (no HDMA
// point, no line end) and does not start with the automatic joypad read:
// the timer IRQ is the only event it can meet. Returns the clocks consumed,
// as advance_beam.
inline uint32_t advance_inside_step(Snes *snes, uint32_t step) {
    // The caller guarantees step < clocks_to_step_end and no joypad read due, so neither HDMA nor
    // a line change can happen and only the IRQ needs checking.
    count_down_auto_joypad(snes, step);
    if (!s_raster_irq_off && any_timer_irq_enabled(snes)) {
        int position = irq_position_on_line(snes, snes->vPos);
        if (position >= snes->hPos && position < snes->hPos + (int)step) {
            uint32_t part = (uint32_t)(position + 1 - snes->hPos);
            fire_timer_irq(snes, position);
            return part;
        }
        if (position >= 0 && position < snes->hPos) note_late_irq(snes, position);
    }
    snes->hPos = (uint16_t)(snes->hPos + step);
    store_in_vblank(snes);
    return step;
}

// Each part is checked before it is freed, so a record that snes_init built only partly can be
// freed too.
void free_parts(Snes *snes) {
    if (snes->cpu) cpu_free(snes->cpu);
    if (snes->apu) apu_free(snes->apu);
    if (snes->dma) dma_free(snes->dma);
    if (snes->ppu) ppu_free(snes->ppu);
    if (snes->cart) cart_free(snes->cart);
}

uint32_t clamp_to_u32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : (uint32_t)value;
}

// The general sync: chunks of the stepping advance until the target, or
// until a chunk comes back short because an IRQ fired.
__attribute__((noinline)) uint32_t sync_by_steps(Snes *snes, uint64_t target) {
    // Returns the clocks of the last chunk only, not the total; a chunk shorter than asked means
    // an IRQ fired and the sync stops there.
    uint32_t consumed = 0;
    while (snes->masterClock < target) {
        uint32_t chunk = clamp_to_u32(target - snes->masterClock);
        consumed = snes_advance_master_cycles(snes, chunk);
        if (consumed < chunk) break;
    }
    return consumed;
}

} // namespace

Snes *snes_init(uint8_t *ram) {
    // Each part is created only if the one before it exists; the cart comes last, so a missing
    // cart covers every failure. The RAM is borrowed and never freed here.
    Snes *snes = (Snes *)calloc(1, sizeof(Snes));
    if (!snes) return nullptr;
    snes->ram = ram;
    snes->cpu = cpu_init();
    if (snes->cpu) snes->apu = apu_init();
    if (snes->apu) snes->dma = dma_init(snes);
    if (snes->dma) snes->ppu = ppu_init();
    if (snes->ppu) snes->cart = cart_init(snes);
    if (!snes->cart) {
        free_parts(snes);
        free(snes);
        return nullptr;
    }
    return snes;
}

void snes_free(Snes *snes) {
    if (!snes) return;
    free_parts(snes);
    free(snes);
}

void snes_reset(Snes *snes, bool hard) {
    cart_reset(snes->cart);
    cpu_reset(snes->cpu);
    apu_reset(snes->apu);
    dma_reset(snes->dma);
    ppu_reset(snes->ppu);
    ppu_rasterReset();
    // A hard reset clears kSnesWramSize bytes of the RAM given to snes_init; the master clock and
    // the IRQ counters are left as they are.
    if (hard) memset(snes->ram, 0, kSnesWramSize);
    snes->hIrqEnabled = 0;
    snes->vIrqEnabled = 0;
    snes->nmiEnabled = 0;
    snes->ramAdr = 0;
    snes->hPos = 0;
    snes->vPos = 0;
    snes->apuCatchupCycles = 0.0;
    snes->nmiFlag = 0;
    snes->inNmi = 0;
    snes->irqFlag = 0;
    snes->inVblank = 0;
    snes->autoJoyRead = 0;
    snes->autoJoyTimer = 0;
    snes->joyStrobe = 0;
    snes->joyBits1 = 0;
    snes->joyBits2 = 0;
    snes->joyLatch1 = 0;
    snes->joyLatch2 = 0;
    snes->hTimer = 0x1FF;
    snes->vTimer = 0x1FF;
    joypad_reset_state();
    snes->ppuLatch = 0;
    snes->multiplyA = 0xFF;
    snes->multiplyResult = 0xFE01;
    snes->divideA = 0xFFFF;
    snes->divideResult = 0x0101;
}

void snes_set_beam_line_hook(SnesBeamLineHook *fn) {
    s_line_hook = fn;
}

void snes_set_master_clock_charge_hook(SnesMasterClockChargeHook *fn) {
    s_charge_hook = fn;
}

void snes_set_wram_write_log_hook(SnesWramWriteLogHook *fn) {
    s_wram_hook = fn;
}

void snes_set_hdma_beam_enabled(Snes *snes, bool enabled) {
    snes->hdmaNotByBeam = !enabled;
}

void snes_set_raster_irq_beam_enabled(bool enabled) {
    s_raster_irq_off = !enabled;
}

uint32_t snes_advance_master_cycles(Snes *snes, uint32_t clocks) {
    uint32_t consumed = advance_beam(snes, clocks);
    snes->masterClock += consumed;
    return consumed;
}

uint32_t snes_sync_master_clock(Snes *snes, uint64_t target) {
    // A target behind the clock moves the clock back without moving the beam.
    if (s_beam_hold) return s_beam_hold;
    if (target < snes->masterClock) {
        snes->masterClock = target;
        return 0;
    }
    uint64_t distance = target - snes->masterClock;
    if (distance == 0) return 0;
    // The interpreter syncs after every instruction, nearly always to a
    // point inside the beam's current step: that takes the short road.
    if (distance < clocks_to_step_end(snes) && !auto_joypad_read_due(snes)) {
        // Skipped when the joypad read is due, so that the read starts only through advance_beam's
        // step loop.
        uint32_t consumed = advance_inside_step(snes, (uint32_t)distance);
        snes->masterClock += consumed;
        return consumed;
    }
    return sync_by_steps(snes, target);
}

uint64_t snes_next_event_master(const Snes *snes) {
    uint64_t now = snes->masterClock;
    // Returning now asks the caller to sync at once: the beam hold is in force or the joypad read
    // is waiting at this position.
    if (s_beam_hold || auto_joypad_read_due(snes)) return now;
    uint32_t distance = clocks_to_step_end(snes);
    if (!s_raster_irq_off && any_timer_irq_enabled(snes)) {
        int position = irq_position_on_line(snes, snes->vPos);
        // Otherwise the event is the earlier of the step's end and the clock just after the IRQ
        // fires (position + 1 - hPos away).
        if (position >= snes->hPos) {
            uint32_t to_irq = (uint32_t)(position + 1 - snes->hPos);
            if (to_irq < distance) distance = to_irq;
        } else if (position >= 0 && !snes->irqFiredThisField &&
                   (uint32_t)snes->vPos * 65536u + (uint32_t)position != snes->irqLateKey) {
            // A passed IRQ position not yet recorded makes the event immediate, so the next sync
            // runs note_late_irq.
            return now;
        }
    }
    return now + distance;
}

void snes_beam_hold(uint32_t value) {
    s_beam_hold = value;
}

uint32_t snes_master_clocks_until_line(const Snes *snes, int line) {
    if (!snes || line < 0 || line >= kSnesLinesPerField) return 0;
    if (line == snes->vPos && snes->hPos == 0) return 0;
    int lines_ahead =
        line > snes->vPos ? line - snes->vPos : line - snes->vPos + kSnesLinesPerField;
    return (uint32_t)(lines_ahead * kSnesClocksPerLine - snes->hPos);
}

uint32_t snes_master_clocks_until_irq(const Snes *snes) {
    // 0 stands both for no IRQ to come and for an IRQ already flagged.
    if (!snes || snes->irqFlag || !any_timer_irq_enabled(snes)) return 0;
    uint64_t position = snes->hIrqEnabled ? 4u * snes->hTimer : 0;
    if (position >= kSnesClocksPerLine) return 0;
    uint64_t h = snes->hPos;
    if (!snes->vIrqEnabled)
        return (uint32_t)(h < position ? position - h : position + kSnesClocksPerLine - h);
    if (snes->vTimer >= kSnesLinesPerField) return 0;
    uint64_t lines_ahead;
    if (snes->vTimer > snes->vPos)
        lines_ahead = snes->vTimer - snes->vPos;
    else if (snes->vTimer < snes->vPos)
        lines_ahead = snes->vTimer + kSnesLinesPerField - snes->vPos;
    else
        lines_ahead = h < position ? 0 : kSnesLinesPerField;
    return clamp_to_u32(lines_ahead * kSnesClocksPerLine + position - h);
}

bool snes_next_irq_master(const Snes *snes, uint64_t now, uint64_t *out) {
    if (!snes || !out || !any_timer_irq_enabled(snes)) return false;
    int position = snes->hIrqEnabled ? 4 * snes->hTimer : 0;
    if (position >= kSnesClocksPerLine) return false;
    // Equality counts as still to come, giving a distance of 0.
    if (irq_position_on_line(snes, snes->vPos) >= 0 && snes->hPos <= position) {
        *out = now + (uint64_t)(position - snes->hPos);
        return true;
    }
    uint64_t to_next_line = (uint64_t)(kSnesClocksPerLine - snes->hPos);
    // Scans up to a whole field ahead; k = kSnesLinesPerField comes back to the current line one
    // field later. The time is the rest of this line, k - 1 whole lines, then the position.
    for (int k = 1; k <= kSnesLinesPerField; k++) {
        int line = (snes->vPos + k) % kSnesLinesPerField;
        if (irq_position_on_line(snes, line) < 0) continue;
        *out = now + to_next_line + (uint64_t)(k - 1) * kSnesClocksPerLine + (uint64_t)position;
        return true;
    }
    return false;
}

void snes_catchupApu(Snes *snes) {
    uint32_t run = snes_takeApuCatchup(snes);
    // The APU runs with the audio trace producer set to 1 and restored to 0 afterwards.
    audio_trace_set_producer(1);
    apu_runCycles(snes->apu, run);
    audio_trace_set_producer(0);
}

uint32_t snes_takeApuCatchup(Snes *snes) {
    // Takes the whole cycles due from the fractional account and counts one catch-up call with
    // them.
    uint32_t run = snes_take_from_account(&snes->apuCatchupCycles);
    snes_count_catchups(1, run);
    return run;
}

void snes_count_catchups(uint64_t calls, uint64_t cycles) {
    s_catchup_calls += calls;
    s_catchup_cycles += cycles;
}

void snes_catchup_stats(uint64_t *calls_out, uint64_t *cycles_out) {
    if (calls_out) *calls_out = s_catchup_calls;
    if (cycles_out) *cycles_out = s_catchup_cycles;
}

void snes_saveload_console_block(Snes *snes, RtlStateStream *stream) {
    // Field order, widths and the fixed zero runs set the block's layout; changing any of them
    // changes what saved streams hold.
    rtl_stream_u16(stream, &snes->hPos);
    rtl_stream_u16(stream, &snes->vPos);
    rtl_stream_zeros(stream, 4);
    rtl_stream_f64(stream, &snes->apuCatchupCycles);
    rtl_stream_u8(stream, &snes->hIrqEnabled);
    rtl_stream_u8(stream, &snes->vIrqEnabled);
    rtl_stream_u8(stream, &snes->nmiEnabled);
    rtl_stream_zeros(stream, 1);
    rtl_stream_u16(stream, &snes->hTimer);
    rtl_stream_u16(stream, &snes->vTimer);
    rtl_stream_u8(stream, &snes->inNmi);
    rtl_stream_u8(stream, &snes->irqFlag);
    rtl_stream_zeros(stream, 2);
    rtl_stream_u32(stream, &snes->irqCount);
    rtl_stream_u32(stream, &snes->irqMissedFrames);
    rtl_stream_u16(stream, &snes->irqMissedVTimer);
    rtl_stream_u8(stream, &snes->irqFiredThisField);
    rtl_stream_zeros(stream, 1);
    rtl_stream_u32(stream, &snes->irqLateCount);
    rtl_stream_u32(stream, &snes->irqLateKey);
    rtl_stream_u16(stream, &snes->irqLateLine);
    rtl_stream_u16(stream, &snes->irqLateBy);
    rtl_stream_u32(stream, &snes->vTimerBehindCount);
    rtl_stream_u32(stream, &snes->vTimerBehindKey);
    rtl_stream_zeros(stream, 20);
    rtl_stream_u8(stream, &snes->inVblank);
    rtl_stream_u8(stream, &snes->hdmaNotByBeam);
    rtl_stream_u8(stream, &snes->autoJoyRead);
    rtl_stream_zeros(stream, 1);
    rtl_stream_u16(stream, &snes->autoJoyTimer);
    rtl_stream_u8(stream, &snes->ppuLatch);
    rtl_stream_u8(stream, &snes->multiplyA);
    rtl_stream_u16(stream, &snes->multiplyResult);
    rtl_stream_u16(stream, &snes->divideA);
    rtl_stream_u16(stream, &snes->divideResult);
    rtl_stream_zeros(stream, 2);
}

void snes_advance_beam_for_poll(Snes *snes, uint32_t clocks) {
    uint32_t left = clocks;
    while (left > 0) {
        // Steps end only at line ends: no HDMA, no timer IRQ, and the line change skips the field
        // books.
        uint32_t to_end = (uint32_t)(kSnesClocksPerLine - snes->hPos);
        uint32_t step = to_end < left ? to_end : left;
        start_auto_joypad_read_if_due(snes);
        count_down_auto_joypad(snes, step);
        snes->hPos = (uint16_t)(snes->hPos + step);
        left -= step;
        if (snes->hPos >= kSnesClocksPerLine) enter_next_line(snes, false);
    }
    store_in_vblank(snes);
}

void snes_charge_master_clocks(Snes *snes, uint64_t clocks) {
    // A charge hook replaces the advance entirely; without one the clocks go through the beam in
    // chunks of at most UINT32_MAX.
    if (s_charge_hook) {
        s_charge_hook(snes, clocks);
        return;
    }
    while (clocks > 0) {
        uint32_t chunk = clamp_to_u32(clocks);
        snes_advance_master_cycles(snes, chunk);
        clocks -= chunk;
    }
}

void snes_note_wram_write(uint32_t offset, uint8_t value, const char *tag, uint8_t old) {
    // The log hook, when set, sees the write first; the debug hook always sees it.
    if (s_wram_hook) s_wram_hook(offset, value, tag, old);
    debug_on_wram_write_byte(offset, old, value);
}

bool snes_irq_line_up(const Snes *snes) {
    if (!snes) return false;
    // The IRQ line is up while the timer flag is set or any coprocessor on the cart has an IRQ
    // pending.
    if (snes->irqFlag) return true;
    const Cart *cart = snes->cart;
    if (!cart) return false;
    if (cart->superfx && cart->superfx->irqPending) return true;
    if (cart->cx4 && cx4_irq_pending(cart->cx4)) return true;
    return cart->sa1 && sa1_cpu_irq_pending(cart->sa1);
}
