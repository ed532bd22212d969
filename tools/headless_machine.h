// A whole machine without a window: a cartridge image brought up with this
// game's hooks registered, run frame by frame through the per-frame driver
// and the game's draw step into a frame buffer that this module owns, as the
// desktop host will. Used by the headless runner, the tests and the
// benchmarks.
//
// The frame buffer is 224 rows of 0x00RRGGBB pixels, 256 wide (rows 1,024
// bytes apart) unless a wider frame is asked for: then rows are width x 4
// bytes apart and the PPU draws (width - 256) / 2 extra columns on each side,
// given to it before every drawn frame as the host gives its frame's margin.
// Row r holds PPU line r + 1. One machine at a time (the runtime's globals
// are the machine); main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    kHeadlessWidth = 256,
    kHeadlessHeight = 224,
    kHeadlessPitchBytes = 1024,
    kHeadlessMaxWidth = 800,
};

// Called before each frame is drawn, after the PPU has its frame buffer and
// its extra space: where a test applies widescreen settings (or its own
// PpuSetExtraSpace and then band settings) as the game's code would.
typedef void (*HeadlessBeforeDraw)(void *context);

// Registers the game, brings the machine up over a copy of the image and
// starts a new session. False (with a "[headless]" line on standard error)
// when the cartridge is rejected. A machine still running is stopped first.
bool headless_machine_start(const uint8_t *image, size_t size);
// The same from a file.
bool headless_machine_start_file(const char *path);
// Runs one frame with the pad word (RtlRunFrame) and draws it.
void headless_machine_run_frame(uint32_t pad_word);
void headless_machine_run_frames(int frames);
// The width of the frames drawn from now on, 256-800 pixels; false (and
// nothing changes) for any other width. Back to 256 when the machine stops
// (and so when one starts).
bool headless_machine_set_frame_width(int width);
int headless_machine_frame_width(void);
// Null removes the callback; cleared when the machine stops or starts.
void headless_machine_set_before_draw(HeadlessBeforeDraw fn, void *context);
// Row r (0-223) of the last drawn picture, frame width pixels.
const uint32_t *headless_machine_row(int row);
// The last picture as a binary PPM (P6, frame width x 224). False when the
// file cannot be written.
bool headless_machine_write_ppm(const char *path);
// The 128 KiB of work RAM, bank $7E then $7F.
bool headless_machine_write_wram(const char *path);
// Frees the console and forgets the game.
void headless_machine_stop(void);
