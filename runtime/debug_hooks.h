// Debugging contract of the runtime: hooks called at interesting moments of
// guest execution. They are empty in this program and return at once; a
// debugging build may supply real bodies.
#pragma once

#include <stdint.h>

// Before every interpreted instruction, while g_debug_block_enter_observed is
// set; the CPU record then holds the registers of that instruction, and what
// the hook changes there reaches the interpreter. Whoever supplies a body
// that looks at the record sets the flag (false in this program).
void debug_on_block_enter(uint32_t pc);
extern bool g_debug_block_enter_observed;
// After every work-RAM byte store of the console's bus and the CPU's byte
// writes (offset 0-$1FFFF).
void debug_on_wram_write_byte(uint32_t offset, uint8_t old, uint8_t value);
// After every work-RAM word store of the CPU's word writes.
void debug_on_wram_write_word(uint32_t offset, uint16_t old, uint16_t value);
