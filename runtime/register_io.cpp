// Least form of the register routing and its state: see register_io.h.
#include "runtime/register_io.h"

#include "console/cart.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"

uint8_t g_memsel;
uint8_t g_quarnel_last_hdmaen;

namespace {

uint64_t s_refresh_phase;
uint64_t g_refresh_charged_upto;

} // namespace

uint8_t ReadRegOpenBus(uint16_t address, uint8_t open_bus) {
    (void)address;
    return open_bus;
}

uint16_t ReadRegWord(uint16_t address) {
    uint8_t low = ReadRegOpenBus(address, g_cpu.open_bus);
    uint8_t high = ReadRegOpenBus((uint16_t)(address + 1), low);
    g_cpu.open_bus = high;
    return (uint16_t)(high << 8 | low);
}

void WriteReg(uint16_t address, uint8_t value) {
    if (address == 0x420D) g_memsel = value & 1;
}

void WriteRegWord(uint16_t address, uint16_t value) {
    WriteReg(address, (uint8_t)value);
    WriteReg((uint16_t)(address + 1), (uint8_t)(value >> 8));
}

uint8_t *RomPtr(uint32_t address) {
    if (g_snes && g_snes->cart) {
        uint8_t *p = cart_getRomPtr(g_snes->cart, (uint8_t)(address >> 16), (uint16_t)address);
        if (p) return p;
    }
    return g_rom;
}

void snes_refresh_charge(void) {}

void snes_refresh_exempt(void) {}

void snes_refresh_state_get(uint64_t *phase_out, uint64_t *upto_out) {
    if (phase_out) *phase_out = s_refresh_phase;
    if (upto_out) *upto_out = g_refresh_charged_upto;
}

void snes_refresh_state_set(uint64_t phase, uint64_t upto) {
    s_refresh_phase = phase;
    g_refresh_charged_upto = upto;
}
