/*
 * Creates a console over its own work RAM, hard-resets it and installs it as g_snes, g_ppu and
 * g_dma, putting the previous console back when destroyed. Hooks and switches are reset on both
 * creation and destruction, so no test inherits another's settings.
 */
#include "support/test_console.h"

#include "console/joypad.h"
#include "runtime/common_rtl.h"

#include <gtest/gtest.h>

namespace {

void reset_console_switches(void) {
    snes_set_beam_line_hook(nullptr);
    snes_set_master_clock_charge_hook(nullptr);
    snes_set_wram_write_log_hook(nullptr);
    snes_set_raster_irq_beam_enabled(true);
    snes_beam_hold(0);
    joypad_set_multitap(0, false);
    joypad_set_multitap(1, false);
}

} // namespace

// ram_ is declared before snes_, so the buffer exists when snes_init receives its pointer.
TestConsole::TestConsole()
    : ram_(kSnesWramSize), snes_(snes_init(ram_.data())), saved_snes_(g_snes) {
    reset_console_switches();
    if (!snes_) {
        ADD_FAILURE() << "snes_init failed";
        return;
    }
    snes_reset(snes_, true);
    g_snes = snes_;
    g_ppu = snes_->ppu;
    g_dma = snes_->dma;
}

TestConsole::~TestConsole() {
    reset_console_switches();
    g_snes = saved_snes_;
    g_ppu = saved_snes_ ? saved_snes_->ppu : nullptr;
    g_dma = saved_snes_ ? saved_snes_->dma : nullptr;
    snes_free(snes_);
}

void TestConsole::place_beam(int line, int h) {
    snes_->vPos = (uint16_t)line;
    snes_->hPos = (uint16_t)h;
}
