// The overlay loops and the frozen presentation: while the save-state
// browser or the rewind filmstrip is open the main loop stops simulating,
// pauses the audio device and runs one of these loops instead, which feeds
// the overlay with player 1's pad as the game reads it (host_input.h) and
// the overlay's own keys, presents the last game picture
// enlarged two times with the overlay on top and sleeps 8 ms per pass. Also
// the placement of the on-screen display over every picture and the
// browser's thumbnail hook.
//
// Main thread only.
#pragma once

#include <stdint.h>

// Pad bits the loops read (SnesPadWord, player 1).
enum {
    kOverlayPadB = 0x1,
    kOverlayPadLeft = 0x40,
    kOverlayPadRight = 0x80,
    kOverlayPadA = 0x100,
    kOverlaySelectR = 0x804,
    kOverlayRepeatFirstMs = 350,
    kOverlayRepeatNextMs = 90,
    kOverlayPassMs = 8,
};

// Lays the OSD's images over a picture drawn at 1 / divisor of the OSD's
// size: the text panel at (4 / d, 4 / d), the volume bar vertically centred
// 4 / d in from the right edge; then tells the OSD it was presented.
void ComposeOsd(uint8_t *target, int pitch, int width, int height, int divisor);
// Presents the frozen picture enlarged two times (black without one) with
// the browser's panel over all of it or the filmstrip along the bottom, and
// the OSD; writes OVERLAY_DUMP / REWIND_DUMP once per run.
void PresentFrozenWithOverlay(void);
// The browser's thumbnail hook: the game's present_frame hook into the
// caller's pixels at scale 1.0; 1 with the frame size when it composed.
int ComposeStateThumbnail(uint32_t *pixels, int capacity, int *width, int *height);
// The filmstrip's own keys: Return or Space commits, Escape closes. It steps
// with player 1's Left and Right, on whatever keys the player gave them.
void RewindKeyDown(int32_t key);

// The filmstrip's Left/Right auto-repeat, as a function of a millisecond
// time: while exactly one direction is held, a step every 90 ms once it has
// been held 350 ms; holding neither or both stops it.
struct OverlayRepeat {
    int direction; // -1 Left, +1 Right, 0 none
    uint32_t since, last_step;
};
// The steps to take now (-1, 0 or +1): the newly pressed directions, plus a
// repeat step when one is due.
int overlay_repeat_tick(OverlayRepeat *repeat, uint32_t held, uint32_t newly, uint32_t ms);

// The loops. Each returns after its overlay closed; false when the program
// was asked to stop inside it. What is held as an overlay opens acts in it
// only once let go and pressed again; what is held as it closes reaches the
// game only once let go.
bool host_run_rewind_loop(void);
bool host_run_browser_loop(void);
