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

#include "tools/output_file.h"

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
// starts a new session. False (with a "[headless]" line on standard error,
// after the loader's own reason on standard output has been flushed) when
// the cartridge is rejected; an empty image is refused as "not a cartridge
// image (0 bytes)" rather than started without a ROM. A machine still
// running is stopped first.
bool headless_machine_start(const uint8_t *image, size_t size);
// Registers other game hooks on the running machine, as a content variant's
// activation does (the machine, its memory and the session stay as they are;
// the hooks' own reset is the caller's). Frames then run and draw through
// them.
void headless_machine_register_game(const struct RtlGameInfo *info);
// The same as headless_machine_start from a file. A file that cannot be read
// is refused with the reason ("[headless] cannot read PATH: No such file or
// directory"). The path goes to the MSU-1 after the game's registration, as
// the desktop host gives it.
bool headless_machine_start_file(const char *path);
// The render flags handed to the PPU for every drawn frame (bit 0: the line
// renderer, else the per-pixel renderer). Every start begins with the line
// renderer; set the flags after starting.
void headless_machine_set_render_flags(uint32_t flags);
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
// The last picture as a binary PPM (P6, frame width x 224) into an open
// output file. False when the bytes cannot be written.
bool headless_machine_write_ppm(OutputFile *out);
// The 128 KiB of work RAM, bank $7E then $7F.
bool headless_machine_write_wram(OutputFile *out);
// Frees the console and forgets the game.
void headless_machine_stop(void);
