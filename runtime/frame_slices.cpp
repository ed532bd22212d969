// The shared frame machinery: see frame_slices.h.
//
// Time: the deadline of a frame is the start of line 225 on the console's
// beam. The main code runs in slices of the interpreter bridge up to that
// deadline; between slices IRQs are delivered and, while the CPU idles
// (halted in WAI or stopped as quiescent), the CPU's clock moves to the next
// timer IRQ point or by one line at most, time that DRAM refresh never
// charges. What is left of the frame after the slices is run on the console
// alone.
//
// The IRQ line is the console's timer IRQ flag or a coprocessor asking for
// an interrupt (SuperFX, Cx4, SA-1, each only when the cartridge has it).
#include "runtime/frame_slices.h"

#include "console/cart.h"
#include "console/dma.h"
#include "console/ppu.h"
#include "console/ppu_raster.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/register_io.h"

namespace {

const int kSliceIterations = 1024; // slice-loop iterations per frame at most
const int kFinishAdvances = 1200;  // console advances that finish a frame at most
const uint32_t kIdleStepCap = kSnesClocksPerLine - 1;
const uint8_t kStatusDecimal = 0x08;
const uint8_t kStatusIrqDisable = 0x04;

uint64_t frame_deadline(void) {
    uint32_t until = snes_master_clocks_until_line(g_snes, kSnesVblankLine);
    return g_snes->masterClock + (until ? until : (uint32_t)kSnesClocksPerField);
}

// A push as the interpreter makes it: in emulation mode S stays in page 1.
void push_stack_byte(uint8_t value) {
    cpu_write8(&g_cpu, 0, g_cpu.S, value);
    g_cpu.S--;
    if (g_cpu.e) g_cpu.S = (uint16_t)(0x0100 | (g_cpu.S & 0xFF));
}

void begin_raster_frame(void) {
    snes_set_hdma_beam_enabled(g_snes, false);
    snes_set_raster_irq_beam_enabled(true);
    ppu_rasterBegin(g_ppu);
}

void start_frame(FrameTask *task, FrameInterruptEntry *enter, uint64_t deadline) {
    if (task->resume_pc == 0) {
        task->resume_pc = frame_read_vector(kFrameResetVector);
        begin_raster_frame();
        return;
    }
    ppu_checkOverscan(g_ppu);
    ppu_handleVblank(g_ppu);
    begin_raster_frame();
    if (!g_snes->nmiEnabled) return;
    g_snes->inNmi = 1;
    task->wai_halted = false;
    enter(task, kFrameNmiVector, deadline);
    g_snes->inNmi = 0;
}

// False when the frame has reached its deadline and the IRQ must wait.
bool deliver_irq(FrameTask *task, FrameInterruptEntry *enter, uint64_t deadline) {
    if (g_cpu.master_clock >= deadline) return false;
    task->wai_halted = false;
    enter(task, kFrameIrqVector, deadline);
    return true;
}

// How far an idle CPU moves: to one clock past the next timer IRQ point, at
// most one line. A point at the beam itself counts (a line-long step may
// end exactly on the point, where the beam has not fired it yet: the next
// step must be the one clock that fires it, not another line).
uint64_t idle_step(void) {
    uint64_t until_irq;
    if (g_snes->irqFlag || !snes_next_irq_master(g_snes, 0, &until_irq)) return kSnesClocksPerLine;
    return (until_irq < kIdleStepCap ? until_irq : kIdleStepCap) + 1;
}

// When no CPU time passed, the idle CPU's clock moves on (idle_step), never
// past the deadline; refresh is not charged for it. Then the console and
// the coprocessors catch up.
void idle_and_sync(uint64_t deadline) {
    if (g_snes->masterClock >= g_cpu.master_clock && g_cpu.master_clock < deadline) {
        uint64_t target = g_cpu.master_clock + idle_step();
        g_cpu.master_clock = target < deadline ? target : deadline;
        snes_refresh_exempt();
    }
    interp_bridge_sync_machine_to_cpu(&g_cpu);
}

bool irq_wanted(void) {
    return !g_cpu.I && snes_irq_line_up(g_snes);
}

void run_main_code_slices(FrameTask *task, FrameInterruptEntry *enter, uint64_t deadline) {
    for (int i = 0; i < kSliceIterations && g_cpu.master_clock < deadline; i++) {
        if (task->wai_halted) {
            if (!snes_irq_line_up(g_snes)) {
                idle_and_sync(deadline);
                continue;
            }
            task->wai_halted = false; // WAI ends whether or not I is set
        }
        if (irq_wanted()) {
            if (!deliver_irq(task, enter, deadline)) break;
            continue;
        }
        frame_run_slice(task, task->resume_pc, deadline);
        if (g_cpu.master_clock >= deadline) break;
        if (irq_wanted()) {
            if (!deliver_irq(task, enter, deadline)) break;
            continue;
        }
        idle_and_sync(deadline);
    }
    if (g_cpu.master_clock < deadline) { // every iteration used up
        g_cpu.master_clock = deadline;
        snes_refresh_exempt();
        interp_bridge_sync_machine_to_cpu(&g_cpu);
    }
}

void finish_frame_on_console(uint64_t deadline) {
    for (int i = 0; i < kFinishAdvances && g_snes->masterClock < deadline; i++) {
        uint64_t gap = deadline - g_snes->masterClock;
        uint64_t before = g_snes->masterClock;
        snes_advance_master_cycles(g_snes, gap > UINT32_MAX ? UINT32_MAX : (uint32_t)gap);
        if (g_snes->masterClock == before) break;
    }
    cart_sync_coprocessors(g_snes->cart, g_cpu.master_clock);
}

} // namespace

uint16_t frame_read_vector(uint16_t address) {
    uint8_t low = snes_read(g_snes, address);
    uint8_t high = snes_read(g_snes, (uint32_t)address + 1);
    return (uint16_t)(high << 8 | low);
}

uint8_t frame_push_interrupt_frame(uint32_t resume_pc) {
    uint8_t status = cpu_packed_status(&g_cpu);
    push_stack_byte((uint8_t)(resume_pc >> 16));
    push_stack_byte((uint8_t)(resume_pc >> 8));
    push_stack_byte((uint8_t)resume_pc);
    push_stack_byte(status);
    return status;
}

void frame_enter_handler_status(uint8_t pushed_status) {
    g_cpu.P = (uint8_t)((pushed_status & ~kStatusDecimal) | kStatusIrqDisable);
    g_cpu.Dflag = 0;
    g_cpu.I = 1;
}

void frame_run_handler(FrameTask *task, uint16_t vector, uint64_t deadline) {
    interp_bridge_set_master_deadline(deadline);
    interp_bridge_run_interrupt(&g_cpu, frame_read_vector(vector));
    interp_bridge_set_master_deadline(0);
    uint32_t resume = interp_bridge_lle_resume_pc();
    if (resume) task->resume_pc = resume;
}

void frame_run_slice(FrameTask *task, uint32_t entry, uint64_t deadline) {
    interp_bridge_set_master_deadline(deadline);
    interp_bridge_run_until_quiescent(&g_cpu, entry);
    interp_bridge_set_master_deadline(0);
    uint32_t resume = interp_bridge_lle_resume_pc();
    if (resume) task->resume_pc = resume;
    if (interp_bridge_lle_took_wai()) task->wai_halted = true;
}

void frame_run_to_vblank(FrameTask *task, FrameInterruptEntry *enter) {
    uint64_t deadline = frame_deadline();
    start_frame(task, enter, deadline);
    run_main_code_slices(task, enter, deadline);
    finish_frame_on_console(deadline);
}

void frame_start_hdma_met_by_replay(void) {
    uint8_t enable;
    if (ppu_rasterTakeHdmaen(&enable)) dma_startDma(g_dma, enable, true);
}
