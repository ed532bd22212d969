// Facts about a cartridge record that the interpreter bridge tests after
// every instruction, cheaply and inline:
// - the mapping generation, a process-wide count that rises every time a
//   cartridge record is created, loaded or freed, which are the only
//   moments its ROM image, battery RAM, type, size or chips change; a cache
//   built from a cartridge's mapping (the bridge's direct ROM pages) stays
//   valid while the count it was built at is still current;
// - whether the board carries a coprocessor at all (without one there is
//   nothing to bring up to the CPU's clock).
#pragma once

#include "console/cart.h"

#include <stdint.h>

extern uint32_t g_cart_mapping_generation;

inline bool cart_has_chip(const Cart *cart) {
    return ((uintptr_t)cart->superfx | (uintptr_t)cart->cx4 | (uintptr_t)cart->dsp1 |
            (uintptr_t)cart->sdd1 | (uintptr_t)cart->sa1) != 0;
}
