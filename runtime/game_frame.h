// The game's hooks for the runtime: its frame function, its draw function,
// its save-state and execution-state blocks and its session reset.
//
// A frame runs the game's 65816 code on the interpreter against the console,
// cut at the start of vertical blank (line 225): the frame opens with the NMI
// handler (when NMI is enabled), then the main code and its IRQ handlers run
// in slices up to line 225. The main code is a cooperative task: where it
// stopped (its resume PC) and whether it waits in WAI are kept between
// frames. The very first frame of a session starts at the reset vector and
// runs no NMI handler.
//
// The draw step renders the frame just run: it replays the PPU register
// writes recorded line by line, runs HDMA, and draws lines 1-224 into the
// frame buffer the host bound with PpuBeginDrawing. Sprites and colours are
// drawn as they stood when the beam entered line 0 (the scan-out latch),
// not as the main code left them at the end of the frame.
//
// Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RtlStateStream;
struct Snes;

enum {
    kGameStateMagic = 0x434F5256, // "VROC" as a little-endian word
    kGameStateVersion = 3,
    kGameStateHeaderBytes = 16,
    kGameStateBlockBytesV2 = 1076,
    kGameStateCpuBytes = 25,                                            // version 3's tail
    kGameStateBlockBytes = kGameStateBlockBytesV2 + kGameStateCpuBytes, // version 3
    kGameExecStateBytes = 1062,
};

// Runs one frame of the game (see above).
void GameRunOneFrame(void);
// Renders the frame just run into the host's frame buffer.
void GameDrawPpuFrame(void);

// Delivers one interrupt to the main code: pushes PB, the resume address and
// P (PB in emulation mode too, where S stays in page 1: the interpreter's RTI
// pulls all four bytes in both modes), enters the handler at the vector with
// I set and D clear, and runs on past its RTI until the run stops.
void run_interrupt(uint16_t vector, uint64_t deadline);
// The console's beam-line hook: latches OAM, high OAM and CGRAM when the
// running console's beam enters line 0.
void capture_scanout(Snes *snes, int line);

// The game state block of snapshots: "VROC", version 3, resume PC, WAI word,
// latch-valid word and the three latches (version 2 ends here), then the
// main CPU's live registers: A, X, Y, S, D (2 bytes each), DB, PB, P, m, x,
// e, N, V, Z, C, I, Dflag, call_frame, open_bus and $420D's FastROM bit
// (1 byte each), all little-endian. The registers travel with the main
// code's resume PC because a frame cut stops the main code between any two
// instructions. Loading accepts version 1 (header only: the latches are
// zeroed) and version 2 (no registers: the live ones stay as they are), and
// fails the stream on a bad header, latch-valid word or flag byte (anything
// but 0 or 1), leaving the state as it was.
void GameStateSave(RtlStateStream *stream);
void GameStateLoad(RtlStateStream *stream, uint32_t version);

// The session starts over: the next frame begins at the reset vector.
void GameSessionReset(void);

// The 1,062-byte execution-state block of rollback snapshots: resume PC (4),
// WAI (1), latch valid (1), OAM (512), high OAM (32), CGRAM (512).
size_t GameExecStateBound(void);
// Returns 1,062, or 0 (nothing written) when the capacity is smaller.
size_t GameExecStateSave(void *destination, size_t capacity);
// False (nothing changed) when the block is shorter than 1,062 bytes.
bool GameExecStateLoad(const void *source, size_t length);
