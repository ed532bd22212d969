// The PPU write log: a ring of the last 131,072 PPU register writes (and
// $420C writes), each with the frame, the line stamp and the origin of the
// write, for the diagnostic state dump. Appending is a fixed-size store into
// a static ring; nothing allocates. The log lives for the process and is
// never cleared. Main thread only.
#pragma once

#include <stdint.h>

constexpr uint32_t kPpuWlogCapacity = 131072;
// Line of a previous frame's vertical-blank write in a collection.
constexpr uint16_t kPpuWlogLineVblank = 0xFFFF;

// Origin of the PPU write in progress (g_ppu_wlog_src).
enum {
    kPpuWlogSrcCpu = 0,
    kPpuWlogSrcDma = 1,
    kPpuWlogSrcHdma = 2,
    kPpuWlogSrcReplay = 3,
};

struct PpuWriteLogEntry {
    uint32_t frame; // snes_frame_counter at the write
    uint16_t line;  // line stamp: last rendered line + 1 in this frame, else 0
    uint16_t reg;   // $2100-$213F or $420C
    uint8_t value;
    uint8_t source; // kPpuWlogSrc*
};
static_assert(sizeof(PpuWriteLogEntry) == 12, "write log entry is 12 bytes");

// Set by the DMA unit, the frame drivers' HDMA and the raster replay around
// their writes; 0 (CPU) otherwise.
extern uint8_t g_ppu_wlog_src;

// The scanline driver stamps each line it renders (line + 1 with the current
// frame counter); later writes of the same frame carry that stamp.
void ppu_wlog_stamp_line(int line);

// Appends one entry with the current frame, line stamp and source.
void ppu_wlog_note_reg(uint16_t reg, uint8_t value);

// Returns snes_frame_counter; stores it and the current line stamp through
// the pointers that are not null.
uint32_t ppu_wlog_position(uint32_t *frame_out, uint16_t *line_out);

// Copies, oldest first and at most `capacity`, the writes that belong to the
// picture of `frame`: frame - 1's writes with a line above 224 (reported as
// frame `frame`, line kPpuWlogLineVblank), then `frame`'s writes of lines up
// to 224. *lost_out (when not null) is 1 when the ring has wrapped and its
// oldest kept entry already belongs to that picture. Returns the count.
int ppu_wlog_collect(uint32_t frame, PpuWriteLogEntry *entries, int capacity, int *lost_out);
