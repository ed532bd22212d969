// The cartridge's mapping generation: a process-wide count that rises every
// time a cartridge record is created, loaded or freed, which are the only
// moments its ROM image, battery RAM, type or size change. A cache built
// from a cartridge's mapping (the interpreter bridge's direct ROM pages)
// stays valid while the count it was built at is still current.
#pragma once

#include <stdint.h>

extern uint32_t g_cart_mapping_generation;
