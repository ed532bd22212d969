// The empty debugging hooks of the runtime.
#include "runtime/debug_hooks.h"

bool g_debug_block_enter_observed;

void debug_on_block_enter(uint32_t) {}
void debug_on_wram_write_byte(uint32_t, uint8_t, uint8_t) {}
void debug_on_wram_write_word(uint32_t, uint16_t, uint16_t) {}
