// Frame drivers: frame and draw hooks that run any SNES program on the
// interpreter, for a content variant that runs without the game's own frame
// functions.
//
// The generic driver runs a frame as 357,368 master clocks of interpreter
// slices counted from the CPU's clock, with the NMI handler at the start and
// IRQs between slices, and draws with a simplified software HDMA
// (simple_hdma.h) and the V-IRQ handler run in the middle of drawing, at its
// line. Its first frame applies the boot policy: pokes into memory and an
// entry address instead of the reset vector.
//
// The beam driver is the game's frame function (frame_slices.h) without the
// scan-out latch: cut at line 225, drawn from the recorded PPU writes. Its
// interrupt entry runs the handler up to its RTI and leaves I and D as they
// were.
//
// Both push the interrupt frame with the program bank in both modes (S stays
// in page 1 in emulation mode): the interpreter's RTI pulls four bytes.
//
// Main thread only.
#pragma once

#include <stdint.h>

struct Ppu;
struct RtlGameInfo;

enum { kSnesBootPokeCapacity = 8 };

// One poke: a byte stored at a 24-bit address before the first instruction.
struct SnesBootPoke {
    uint32_t address; // 24-bit
    uint8_t value;
    uint8_t reserved[3]; // zero
};

// A content variant's boot policy, 72 bytes.
struct SnesBootPolicy {
    SnesBootPoke pokes[kSnesBootPokeCapacity];
    uint32_t poke_count; // 0-8
    uint32_t entry_pc;   // 24-bit; 0 = the reset vector
};
static_assert(sizeof(SnesBootPolicy) == 72, "a boot policy is 72 bytes");

// ---------------------------------------------------------------- generic driver

enum { kSnesGenericTitleCapacity = 64 };

// The generic driver's game information: id = the title (a non-empty title
// replaces the one kept, cut to 63 characters; initially "variant"), save
// prefix "save", run_frame, draw_ppu_frame and prepare_reset = the generic
// functions below; every other hook null. The record is the driver's own and
// stays valid for the process.
const RtlGameInfo *snes_generic_frame_driver_game_info(const char *title);
// Copies the policy (poke count capped at 8); null clears it.
void snes_generic_frame_driver_set_boot_policy(const SnesBootPolicy *policy);
const SnesBootPolicy *snes_generic_frame_driver_boot_policy(void);
// The next frame starts the program again (boot policy, then the entry).
void snes_generic_frame_driver_reset(void);
void snes_generic_frame_driver_run_frame(void);
void snes_generic_frame_driver_draw_ppu_frame(void);

// ---------------------------------------------------------------- beam driver

// Called for each drawn line 1-224 instead of rendering it.
typedef void SnesBeamLineObserver(Ppu *ppu, int line, void *user);

void snes_beam_frame_driver_run_frame(void);
void snes_beam_frame_driver_draw_ppu_frame(void);
// The draw step with `observer` in place of the line renderer; a null
// observer renders nothing (the replay and HDMA still run).
void snes_beam_frame_driver_draw_ppu_frame_observed(SnesBeamLineObserver *observer, void *user);
// The next frame starts at the reset vector; no WAI halt.
void snes_beam_frame_driver_reset(void);
// Delivers one interrupt: pushes the interrupt frame and runs the handler at
// the native vector up to its RTI under `deadline`, keeping I and D.
void snes_beam_frame_driver_run_interrupt(uint16_t vector, uint64_t deadline);
