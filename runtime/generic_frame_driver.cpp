// The generic frame driver: see frame_drivers.h.
//
// A frame is at most 64 slices of the main code on the interpreter, up to
// 357,368 master clocks past the CPU's clock at the frame's start, opened by
// the NMI handler when NMI is enabled; an IRQ pending with I clear is taken
// after a slice, and a WAI ends the frame. The console's beam is never
// pushed to a line: the frame is as long as the program runs.
//
// Interrupts enter their handler as a 65816 does, with I set and D clear,
// and run as interrupt runs up to the handler's RTI.
//
// The draw step walks the HDMA tables of the channels enabled by the last
// $420C write with SimpleHdma, line by line, and runs the V-IRQ handler at
// its line after that line's HDMA and before the line is rendered.
#include "console/dma.h"
#include "console/ppu_render.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_drivers.h"
#include "runtime/frame_slices.h"
#include "runtime/register_io.h"
#include "runtime/simple_hdma.h"

#include <stdio.h>

namespace {

const int kSlicesPerFrame = 64;
const uint32_t kAddressMask24 = 0xFFFFFF;

RtlGameInfo s_game_info;
char s_title[kSnesGenericTitleCapacity] = "variant";
SnesBootPolicy s_boot;
FrameTask s_task; // the resume PC (0: not started); the WAI flag of the last slice

void enter_interrupt(uint16_t vector, uint64_t deadline) {
    frame_enter_handler_status(frame_push_interrupt_frame(s_task.resume_pc));
    frame_run_handler(&s_task, vector, deadline);
}

void start_program(void) {
    s_task.resume_pc = frame_read_vector(kFrameResetVector);
    for (uint32_t i = 0; i < s_boot.poke_count; i++)
        snes_write(g_snes, s_boot.pokes[i].address & kAddressMask24, s_boot.pokes[i].value);
    if (s_boot.entry_pc) s_task.resume_pc = s_boot.entry_pc & kAddressMask24;
    if (s_boot.entry_pc || s_boot.poke_count)
        fprintf(stderr, "[frame-driver] boot policy: %u poke(s), entry $%06X\n",
                (unsigned)s_boot.poke_count, (unsigned)s_task.resume_pc);
}

int v_irq_line(void) {
    return g_snes->vIrqEnabled ? g_snes->vTimer : -1;
}

} // namespace

const RtlGameInfo *snes_generic_frame_driver_game_info(const char *title) {
    s_game_info = RtlGameInfo{};
    if (title && title[0]) snprintf(s_title, sizeof(s_title), "%s", title);
    s_game_info.id = s_title;
    s_game_info.save_prefix = "save";
    s_game_info.run_frame = snes_generic_frame_driver_run_frame;
    s_game_info.draw_ppu_frame = snes_generic_frame_driver_draw_ppu_frame;
    s_game_info.prepare_reset = snes_generic_frame_driver_reset;
    return &s_game_info;
}

void snes_generic_frame_driver_set_boot_policy(const SnesBootPolicy *policy) {
    s_boot = policy ? *policy : SnesBootPolicy{};
    if (s_boot.poke_count > kSnesBootPokeCapacity) s_boot.poke_count = kSnesBootPokeCapacity;
}

const SnesBootPolicy *snes_generic_frame_driver_boot_policy(void) {
    return &s_boot;
}

void snes_generic_frame_driver_reset(void) {
    s_task.resume_pc = 0;
}

void snes_generic_frame_driver_run_frame(void) {
    uint64_t deadline = g_cpu.master_clock + kSnesClocksPerField;
    if (s_task.resume_pc == 0) {
        start_program();
    } else if (g_snes->nmiEnabled) {
        g_snes->inNmi = 1;
        enter_interrupt(kFrameNmiVector, deadline);
        g_snes->inNmi = 0;
    }
    for (int slices = 0; slices < kSlicesPerFrame && g_cpu.master_clock < deadline; slices++) {
        s_task.wai_halted = false;
        frame_run_slice(&s_task, s_task.resume_pc, deadline);
        if (g_snes->irqFlag && !g_cpu.I) {
            enter_interrupt(kFrameIrqVector, deadline);
            slices++;
        } else if (s_task.wai_halted) {
            break;
        }
    }
}

void snes_generic_frame_driver_draw_ppu_frame(void) {
    SimpleHdma hdma[kDmaChannelCount];
    dma_startDma(g_dma, g_quarnel_last_hdmaen, true);
    for (int c = 0; c < kDmaChannelCount; c++) SimpleHdma_Init(&hdma[c], &g_dma->channel[c]);
    int irq_line = v_irq_line();
    for (int line = 0; line <= kSnesLastVisibleLine; line++) {
        for (int c = 0; c < kDmaChannelCount; c++) SimpleHdma_DoLine(&hdma[c]);
        if (line == irq_line) {
            g_snes->irqFlag = 1;
            enter_interrupt(kFrameIrqVector, 0);
            g_snes->irqFlag = 0;
            irq_line = v_irq_line();
        }
        ppu_runLine(g_ppu, line);
    }
}
