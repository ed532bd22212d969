// A whole machine without a window: a cartridge image brought up with this
// game's hooks registered, run frame by frame through the per-frame driver
// and the game's draw step into a frame buffer that this module owns, as the
// desktop host will. Used by the headless runner, the tests and the
// benchmarks.
//
// The frame buffer is 256 x 224 pixels of 0x00RRGGBB, rows 1,024 bytes
// apart; row r holds PPU line r + 1. One machine at a time (the runtime's
// globals are the machine); main thread only.
#pragma once

#include "tools/output_file.h"

#include <stddef.h>
#include <stdint.h>

enum {
    kHeadlessWidth = 256,
    kHeadlessHeight = 224,
    kHeadlessPitchBytes = 1024,
};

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
// directory").
bool headless_machine_start_file(const char *path);
// The render flags handed to the PPU for every drawn frame (bit 0: the line
// renderer, else the per-pixel renderer). Every start begins with the line
// renderer; set the flags after starting.
void headless_machine_set_render_flags(uint32_t flags);
// Runs one frame with the pad word (RtlRunFrame) and draws it.
void headless_machine_run_frame(uint32_t pad_word);
void headless_machine_run_frames(int frames);
// Row r (0-223) of the last drawn picture, 256 pixels.
const uint32_t *headless_machine_row(int row);
// The last picture as a binary PPM (P6, 256 x 224) into an open output
// file. False when the bytes cannot be written.
bool headless_machine_write_ppm(OutputFile *out);
// The 128 KiB of work RAM, bank $7E then $7F.
bool headless_machine_write_wram(OutputFile *out);
// Frees the console and forgets the game.
void headless_machine_stop(void);
