// The beam frame driver: see frame_drivers.h.
//
// The frame is the shared frame machinery of frame_slices.h with a task of
// this driver's own and no scan-out latch: sprites and colours are drawn as
// the frame left them. An interrupt runs its handler as an interrupt run up
// to the RTI (not on into the main code) and leaves I and D as the
// interrupted code had them; only the resume PC is taken from the run.
//
// The draw step replays the recorded PPU writes line by line with HDMA run
// by the DMA unit, as the game's draw step does, after priming HDMA's first
// line.
#include "console/dma.h"
#include "console/ppu.h"
#include "console/ppu_raster.h"
#include "console/ppu_render.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/frame_drivers.h"
#include "runtime/frame_slices.h"

namespace {

FrameTask s_task; // resume PC (0: not started) and WAI halt

void enter_interrupt(FrameTask *task, uint16_t vector, uint64_t deadline) {
    frame_push_interrupt_frame(task->resume_pc);
    frame_run_handler(task, vector, deadline);
}

void render_line(Ppu *ppu, int line, void *) {
    ppu_runLine(ppu, line);
}

} // namespace

void snes_beam_frame_driver_run_frame(void) {
    frame_run_to_vblank(&s_task, enter_interrupt);
}

void snes_beam_frame_driver_run_interrupt(uint16_t vector, uint64_t deadline) {
    enter_interrupt(&s_task, vector, deadline);
}

void snes_beam_frame_driver_reset(void) {
    s_task.wai_halted = false;
    s_task.resume_pc = 0;
}

void snes_beam_frame_driver_draw_ppu_frame(void) {
    snes_beam_frame_driver_draw_ppu_frame_observed(render_line, nullptr);
}

void snes_beam_frame_driver_draw_ppu_frame_observed(SnesBeamLineObserver *observer, void *user) {
    snes_set_hdma_beam_enabled(g_snes, false);
    ppu_rasterRenderBegin(g_ppu);
    dma_initHdma(g_dma);
    dma_primeHdmaFirstLine(g_dma);
    ppu_runLine(g_ppu, 0);
    for (int line = 1; line <= kSnesLastVisibleLine; line++) {
        ppu_rasterApplyLine(g_ppu, line - 1);
        frame_start_hdma_met_by_replay();
        if (observer) observer(g_ppu, line, user);
        dma_doHdma(g_dma);
    }
    ppu_rasterRenderEnd(g_ppu);
}
