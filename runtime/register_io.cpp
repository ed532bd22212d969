// Least form of the register I/O module: its state.
#include "runtime/register_io.h"

uint8_t g_memsel;
uint8_t g_quarnel_last_hdmaen;

namespace {

uint64_t s_refresh_phase;
uint64_t g_refresh_charged_upto;

} // namespace

void snes_refresh_state_get(uint64_t *phase_out, uint64_t *upto_out) {
    if (phase_out) *phase_out = s_refresh_phase;
    if (upto_out) *upto_out = g_refresh_charged_upto;
}

void snes_refresh_state_set(uint64_t phase, uint64_t upto) {
    s_refresh_phase = phase;
    g_refresh_charged_upto = upto;
}
