// The per-frame dump of --framedump DIR: after every simulated frame of a
// range, work RAM with its CRC-32 (frame_NNNNNN.json and
// frame_NNNNNN_wram.bin); with QUARNEL_FRAMEDUMP_PIXELS=1 also each presented
// picture (frame_NNNNNN.bmp) and, with QUARNEL_FRAMEDUMP_VIDEO=1, video
// memory and a PPU register summary. QUARNEL_FRAMEDUMP_START and _END bound
// the range (inclusive; C-notation numbers).
//
// Main thread only.
#pragma once

#include <stdint.h>

struct Ppu;

// Arms the dump: reads the switches, creates the directory and installs
// framedump_callback as the runtime's frame-dump callback.
void FrameDump_Init(const char *directory);
// Writes the work-RAM files of one frame.
void framedump_callback(uint32_t frame, const uint8_t *ram);
// Writes the picture of one frame (pixel dumps only).
void FrameDump_Present(uint32_t frame, const uint8_t *pixels, int pitch, int width, int height);
// Writes video memory and the PPU summary of one frame (pixel and video
// dumps only).
void FrameDump_Ppu(uint32_t frame, const Ppu *ppu);
