// The screen colour table: turns the console's 15-bit colours into display
// colours as a chosen kind of television shows them, and maps finished
// frames through it.
//
// One table of 32,768 entries (15-bit colour: red bits 0-4, green 5-9, blue
// 10-14 -> 0x00RRGGBB sRGB) is built for one of three screen models (1 CRT,
// 2 composite, 3 Trinitron) from the model's primaries, gamma, gain and
// black level; kind 0 ("Raw") builds nothing and frames pass through
// unchanged. The table is allocated on the first build and kept for the
// process; a model change rebuilds it in place. Nothing in the program
// applies it yet: this is the contract offered to the presentation path.
// Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    kColorLutRaw = 0,
    kColorLutCrt = 1,
    kColorLutComposite = 2,
    kColorLutTrinitron = 3,
    kColorLutEntries = 32768,
};

// Reads QUARNEL_SCREEN: "crt", "composite" or "trinitron" (exact, lower case)
// build that model and switch mapping on (1 when built, else 0 with mapping
// off); unset, empty, "raw" or any other value return 0 and change nothing.
int snes_color_lut_setup(void);
// Switches mapping off, then builds kinds 1-3 (1, mapping on). Kind 0 gives
// 0; a kind above 3 or a failed allocation gives 0xFFFFFFFF.
uint32_t snes_color_lut_setup_kind(uint32_t kind);
// "raw", "crt", "composite", "trinitron" -> 0-3 and true; false for anything
// else or a null argument (the kind is left alone).
bool snes_color_lut_kind_from_name(const char *name, uint32_t *kind);
// "Raw", "CRT", "Composite", "Trinitron"; "Raw" for a kind above 3.
const char *snes_color_lut_kind_name(uint32_t kind);
// Whether a table is built and mapping is on.
bool snes_color_lut_active(void);
// Maps count pixels 0xAARRGGBB: with mapping on each becomes its alpha byte
// over the table entry of the top five bits of R, G and B; with mapping off
// src is copied to dst (nothing when they are the same buffer).
void snes_color_lut_map(const uint32_t *src, uint32_t *dst, size_t count);
