// The raster record: the game's code runs a whole frame before anything is
// drawn, so every PPU register write is recorded with the beam line it
// happened on, and the draw step replays the recorded writes line by line
// while it renders. Two fields of up to 4,096 writes alternate at every
// line 225: one is being recorded, the other holds the last completed field.
//
// Recorded: $2100-$2133 except the data and address ports ($2104, $2115-
// $2119, $2121, $2122; VRAM, CGRAM and OAM are drawn with their end-of-frame
// contents) and $420C, which the replay hands out through
// `ppu_rasterTakeHdmaen` instead of writing it. Nothing is recorded while a
// replay is in progress or while a replayed write is being made. Lines are
// keyed from the start of vertical blank: beam line 225 is 0, 261 is 36,
// 0 is 37 and 224 is 261. Fixed arrays; nothing allocates. Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Ppu;

enum { kPpuRasterFieldCapacity = 4096 };

// Starts recording on the first call (field 0, based on the PPU's current
// registers); later calls only end a replay left open.
void ppu_rasterBegin(Ppu *ppu);
// The console's beam entered line 225: the field being recorded becomes the
// completed one and a new field starts from the console PPU's registers.
void ppu_rasterFieldBoundary(void);
// Disarms the record (console reset).
void ppu_rasterReset(void);
// Offers one register write at a beam line (see the recorded set above).
void ppu_rasterRecord(uint16_t reg, int beam_line, uint8_t value);

// Loads the replay field's base registers and latches into the PPU and sets
// its OAM port aside. The replay field is the completed field, or the one
// still being recorded before the first field boundary.
void ppu_rasterRenderBegin(Ppu *ppu);
// Replays, in order, the writes recorded up to `line`.
void ppu_rasterApplyLine(Ppu *ppu, int line);
// A $420C value met by the replay, handed out once.
bool ppu_rasterTakeHdmaen(uint8_t *out);
// Replays the writes made since the last field boundary and restores the
// OAM port, so the live PPU again holds the game's state.
void ppu_rasterRenderEnd(Ppu *ppu);

// A JSON text of the record's state in at most `size` characters including
// the terminating NUL; returns the characters written.
int ppu_rasterDebugDump(char *buffer, size_t size);
