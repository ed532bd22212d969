// The bridge_run machine fixture: see bridge_machine.h.
#include "support/bridge_machine.h"

#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/register_io.h"
#include "support/cart_fixture.h"

// The cartridge is read from the build tree and must be exactly 32 KiB; a failed ASSERT ends SetUp
// early. The global CPU record starts in native mode with interrupts masked, and the bridge's
// deadline, WAI and quiescent flags, exclusions and hook are cleared so no earlier test leaks into
// this one.
void BridgeMachineTest::SetUp() {
    image = read_testrom("bridge_run");
    ASSERT_EQ(image.size(), 0x8000u);
    machine = std::make_unique<GuestMachine>(image);
    CpuState *cpu = &g_cpu;
    cpu->e = 0;
    cpu->m = cpu->x = 1;
    cpu->I = 1;
    cpu->S = 0x1FF0;
    cpu->D = 0;
    cpu->DB = cpu->PB = 0;
    cpu->master_clock = 1000;
    snes_refresh_state_set(0, cpu->master_clock);
    interp_bridge_set_master_deadline(0);
    interp_bridge_lle_took_wai();
    interp_bridge_lle_took_quiescent();
    interp_bridge_set_scheduler_aot_policy(-1);
    interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    cpu_select_interpreted_program();
    // Taking a baseline of the global step counter lets steps_since_setup count only this test's
    // steps.
    steps_at_setup = g_interp_bridge_steps;
}

void BridgeMachineTest::TearDown() {
    cpu_select_program(nullptr, 0, nullptr, 0);
    machine.reset();
}

// The table holds two little-endian bytes per routine from offset 0; routine 3, for example, reads
// image bytes 6 and 7.
uint32_t BridgeMachineTest::routine(BridgeRoutine n) const {
    return (uint32_t)(image[2 * n] | image[2 * n + 1] << 8);
}

// The high byte goes first, then the low, with S decreasing after each, so the low byte ends at
// the lower address as JSR leaves it.
void BridgeMachineTest::push_return_address(uint16_t pc) {
    g_ram[g_cpu.S] = (uint8_t)(pc >> 8);
    g_cpu.S--;
    g_ram[g_cpu.S] = (uint8_t)pc;
    g_cpu.S--;
}

uint64_t BridgeMachineTest::steps_since_setup(void) const {
    return g_interp_bridge_steps - steps_at_setup;
}
