// The boot ROM's bytes, embedded at build time from console/data (see the
// README there for their provenance).
#include "console/apu_ipl_rom.h"

const uint8_t kApuIplRom[kApuIplRomSize] = {
#include "apu_ipl_rom_bytes.inc"
};
