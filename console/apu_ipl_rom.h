// The sound unit's 64-byte boot ROM, which the APU overlays on $FFC0-$FFFF
// while it is visible. It clears $01-$EF, signals readiness with $AA/$BB on
// output ports 0/1 and runs the standard upload protocol through the ports;
// its reset vector points to $FFC0.
#pragma once

#include <stdint.h>

enum { kApuIplRomBase = 0xFFC0, kApuIplRomSize = 64 };

extern const uint8_t kApuIplRom[kApuIplRomSize];
