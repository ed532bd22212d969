// Run-ahead: running frames ahead speculatively to hide input latency. This
// game's build switches it off: the host always runs its frames itself, and a
// request for run-ahead frames is answered with a line saying so.
#pragma once

#include <stdint.h>

// The host's operation that draws a frame for run-ahead (mode 0: the game's
// draw step only; other modes the host's whole draw step for frame *frame + 1).
typedef int RunaheadCaptureFn(uint32_t *frame, int mode);

// Whether a run-ahead pass is running: never.
int snes_runahead_active(void);
// A positive count is refused with a line; a stored count is dropped to 0.
int snes_runahead_set_frames(int frames);
// The active run-ahead frame count: always 0.
int snes_runahead_frames(void);
void snes_runahead_set_capture(RunaheadCaptureFn *capture);
// Reads QUARNEL_RUNAHEAD when set and not empty (a decimal number read as
// strtol reads it, saturated to the int range); a positive value is refused
// like set_frames.
void snes_runahead_configure(void);
// Frees run-ahead's buffer.
void snes_runahead_shutdown(void);
// Always 0: the host runs the frame itself.
int snes_runahead_run_frame(uint32_t pad_word);
