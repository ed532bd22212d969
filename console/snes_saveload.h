// The machine's section of a save state. Every part streams its state through
// one RtlStateStream; the stream version tells older layouts apart so that
// older save states load with the fields they had.
#pragma once

// Process-wide stream version used by the parts' save/load routines; 10 at
// start. Setting 0 selects the current version (10).
enum { kSnesSaveloadVersion = 10 };
void snes_saveload_set_version(int version);
int snes_saveload_get_version(void);
