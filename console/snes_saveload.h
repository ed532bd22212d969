// The machine's section of a save state. Every part streams its state through
// one RtlStateStream; the stream version tells older layouts apart so that
// older save states load with the fields they had.
//
// Section layout in stream order (v = the stream version): the CPU register
// record (24), the APU with the S-DSP and the SPC700, the DMA unit (222, or
// 216 in the old form), the PPU section "PPU0", the cartridge (battery RAM and
// coprocessors), the 96-byte console block (v > 5), work RAM (131,072), the
// WRAM port address (4), the serial joypad fields (7, v >= 7), the joypad
// block (58, v >= 8) and the NMI flag (1, v >= 10).
//
// Streams of version 7 and older whose DMA piece is the old 216-byte form
// (found by looking 216 bytes ahead for the PPU section's tag and length)
// carry a 40-byte console block after the cartridge instead.
#pragma once

struct Snes;
struct RtlStateStream;

// Process-wide stream version used by the parts' save/load routines; 10 at
// start. Setting 0 selects the current version (10).
enum { kSnesSaveloadVersion = 10, kSnesOldConsoleBlockSize = 40 };
void snes_saveload_set_version(int version);
int snes_saveload_get_version(void);

// Saves or loads the whole machine in the stream's direction at the current
// version. Checks nothing itself: a short or bad stream fails inside the
// stream and the caller discards the load. Afterwards the CPU register
// record's E flag is 0 in both directions.
void snes_saveload(Snes *snes, RtlStateStream *stream);
