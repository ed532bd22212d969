// The overlay self-tests, switched on from the environment (each read once
// through HostGetenv, frame numbers compared with the frames simulated so
// far):
// - OVERLAY_SELFTEST_PAD = F: a virtual gamepad holds Select + R at frame F
//   (the browser's gesture) and Select + R3 at F + 60 (rewind's); inside
//   each overlay loop it moves once and presses B to close; at F + 120 it
//   reports whether both opened and closed.
// - OVERLAY_SELFTEST = N: opens the browser at frame N, presents 30 frozen
//   passes and, with OVERLAY_SELFTEST_SAVEONLY or _SAVELOAD, saves (and
//   loads) the selected slot through the browser's pad navigation.
// - OVERLAY_SELFTEST_LOADAT = N: opens the browser at frame N and loads the
//   selected slot.
// Their lines go to standard output.
//
// Main thread only.
#pragma once

#include <stdint.h>

// Start-up: reads the switches and attaches the self-test pad when asked.
void OverlaySelftestConfigure(void);
// Once per main-loop iteration (acts on each new frame): the pad test's
// schedule.
void OverlaySelftestPadFrame(void);
// One pass of an overlay loop: the pad test's steps inside the overlay.
void OverlaySelftestPadTick(uint32_t pass);
// Once per simulated-frame iteration, before the gestures: the browser
// self-tests.
void OverlaySelftestHooks(void);
// Whether the pad test failed (for tests and the report).
bool overlay_selftest_pad_failed(void);
