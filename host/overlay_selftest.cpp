// The overlay self-tests: see overlay_selftest.h.
#include "host/overlay_selftest.h"

#include "host/desktop_host.h"
#include "host/host_commands.h"
#include "host/main_loop.h"
#include "host/overlay_loops.h"
#include "host/sdl_gamepad.h"
#include "host/sdl_platform.h"
#include "presentation/overlays.h"

#include <stdio.h>
#include <stdlib.h>

// The pad test's state.
long g_selftest_pad_frame = -1;
// 0 before the first gesture, 1 once the browser's gesture is held, 2 once rewind's is;
// OverlaySelftestPadTick acts only when it is non-zero.
int g_selftest_pad_phase;
// Bit 1 is set when a pass ran inside the browser, bit 2 when one ran inside rewind.
int g_selftest_pad_opened;
// Sticky once set; only OverlaySelftestConfigure clears it.
bool g_selftest_pad_failed;

namespace {

// SDL's gamepad buttons the test presses.
enum {
    kPadSouth = 0,
    kPadBack = 4,
    kPadRightStick = 8,
    kPadRightShoulder = 10,
    kPadDpadDown = 12,
    kPadDpadLeft = 13,
};

// Frozen passes presented before any button word is sent; they are drawn back to back without the
// loop's sleep.
const int kSelftestPresentPasses = 30;
// kPadAWord has the same bit as kOverlayPadA.
const uint32_t kPadXWord = 0x200, kPadAWord = 0x100;

// -1 means switched off; each frame is reset to -1 once its test runs, so each test runs at most
// once.
long s_selftest_frame = -1, s_loadat_frame = -1;
bool s_saveonly, s_saveload;
// OverlaySelftestPadFrame can run several times within one frame, and this keeps it acting once
// per frame.
long s_last_pad_frame = -1;

// strtol with base 0 accepts decimal, 0x hex and leading-0 octal; a negative number turns the
// switch off, while text that is not a number parses as frame 0.
long frame_switch(const char *value) {
    if (!value) return -1;
    long frame = strtol(value, nullptr, 0);
    return frame >= 0 ? frame : -1;
}

// Any phase other than 1 is reported as rewind.
const char *phase_name(void) {
    return g_selftest_pad_phase == 1 ? "save-state browser" : "rewind";
}

uint32_t ticks_ms(void) {
    return (uint32_t)(uint64_t)(host_sdl_now() * 1000.0);
}

// A press, then a release 1 ms later, so the browser's navigation sees one complete press.
void nav_then_release(uint32_t word, uint32_t ms) {
    snes_savestate_menu_poll_nav(word, ms);
    snes_savestate_menu_poll_nav(0, ms + 1);
}

void browser_selftest(long frame) {
    printf("[overlay_selftest] opening save-state browser at frame %ld\n", frame);
    // The gesture word is handed straight to the browser's opener, without going through the pad
    // or the overlay loop.
    if (!snes_savestate_menu_poll_open(kOverlaySelectR)) {
        printf("[overlay_selftest] FAILED: gesture did not open it\n");
        return;
    }
    for (int pass = 0; pass < kSelftestPresentPasses; pass++) PresentFrozenWithOverlay();
    uint32_t ms = ticks_ms();
    if (s_saveonly) {
        printf("[overlay_selftest] pad X (save) only\n");
        nav_then_release(kPadXWord, ms);
    } else if (s_saveload) {
        printf("[overlay_selftest] pad X (save)...\n");
        nav_then_release(kPadXWord, ms);
        PresentFrozenWithOverlay();
        printf("[overlay_selftest] pad A (load)...\n");
        // The time is 2 ms after the first press, so it follows that press's release at ms + 1.
        nav_then_release(kPadAWord, ms + 2);
        printf("[overlay_selftest] after load, menu is %s\n",
               snes_savestate_menu_is_open() ? "open" : "closed");
    }
    // The browser is closed whatever happened before, and the line that follows reports whether
    // the close took.
    snes_savestate_menu_close();
    printf("[overlay_selftest] pumped %d present passes, closed: %s\n", kSelftestPresentPasses,
           snes_savestate_menu_is_open() ? "STILL OPEN" : "ok");
    // Called as run_overlay_loop does after an overlay closes.
    host_after_state_restored();
}

void loadat_selftest(long frame) {
    printf("[overlay_selftest] loading the state saved earlier, at frame %ld\n", frame);
    // A browser that does not open is skipped with no line printed.
    if (!snes_savestate_menu_poll_open(kOverlaySelectR)) return;
    nav_then_release(kPadAWord, ticks_ms());
    snes_savestate_menu_close();
    host_after_state_restored();
    printf("[overlay_selftest] load issued\n");
}

} // namespace

// Every switch and all of the pad test's state are reset here, so calling it again starts over.
void OverlaySelftestConfigure(void) {
    s_selftest_frame = frame_switch(HostGetenv("OVERLAY_SELFTEST"));
    s_loadat_frame = frame_switch(HostGetenv("OVERLAY_SELFTEST_LOADAT"));
    s_saveonly = HostGetenv("OVERLAY_SELFTEST_SAVEONLY") != nullptr;
    s_saveload = HostGetenv("OVERLAY_SELFTEST_SAVELOAD") != nullptr;
    g_selftest_pad_frame = frame_switch(HostGetenv("OVERLAY_SELFTEST_PAD"));
    g_selftest_pad_phase = g_selftest_pad_opened = 0;
    g_selftest_pad_failed = false;
    s_last_pad_frame = -1;
    // The virtual pad is attached only when the pad test is switched on.
    if (g_selftest_pad_frame < 0) return;
    bool attached = host_selftest_pad_attach();
    printf("[overlay_selftest_pad] virtual gamepad %s\n",
           attached ? "attached" : "FAILED to attach");
    if (!attached) g_selftest_pad_failed = true;
}

// Schedule from F: Select + R at F, Select + R3 at F + 60, the verdict at F + 120. Every other new
// frame releases all buttons, so each gesture is held for one frame.
void OverlaySelftestPadFrame(void) {
    if (!g_selftest_pad || g_selftest_pad_frame < 0) return;
    long frame = (long)host_loop_frame_count();
    if (frame == s_last_pad_frame) return;
    s_last_pad_frame = frame;
    long start = g_selftest_pad_frame;
    if (frame == start) {
        printf("[overlay_selftest_pad] frame %u: holding Select+R on the pad\n", (unsigned)frame);
        g_selftest_pad_phase = 1;
        host_selftest_pad_button(kPadBack, true);
        host_selftest_pad_button(kPadRightShoulder, true);
    } else if (frame == start + 60) {
        printf("[overlay_selftest_pad] frame %u: holding Select+R3 on the pad\n", (unsigned)frame);
        g_selftest_pad_phase = 2;
        host_selftest_pad_button(kPadBack, true);
        host_selftest_pad_button(kPadRightStick, true);
    } else if (frame == start + 120) {
        // When both are missing, the message names the browser only.
        if (!(g_selftest_pad_opened & 1) || !(g_selftest_pad_opened & 2)) {
            printf("[overlay_selftest_pad] FAIL: %s never opened from the pad gesture\n",
                   !(g_selftest_pad_opened & 1) ? "the save-state browser" : "rewind");
            g_selftest_pad_failed = true;
        }
        printf("[overlay_selftest_pad] %s\n",
               g_selftest_pad_failed
                   ? "FAIL"
                   : "ok: browser and rewind both opened and closed from the pad");
    } else {
        host_selftest_pad_release_all();
    }
}

// Pass schedule inside an overlay: 0 marks it opened, 2 lets the gesture go, 6 to 9 holds Down in
// the browser or Left in rewind, 14 presses South, and 40 fails the test and closes the overlay
// itself.
void OverlaySelftestPadTick(uint32_t pass) {
    if (!g_selftest_pad || !g_selftest_pad_phase) return;
    switch (pass) {
    case 0: g_selftest_pad_opened |= g_selftest_pad_phase == 1 ? 1 : 2; break;
    case 2: host_selftest_pad_release_all(); break;
    case 6:
        host_selftest_pad_button(g_selftest_pad_phase == 1 ? kPadDpadDown : kPadDpadLeft, true);
        break;
    case 9:
        host_selftest_pad_button(g_selftest_pad_phase == 1 ? kPadDpadDown : kPadDpadLeft, false);
        break;
    case 14: host_selftest_pad_button(kPadSouth, true); break;
    case 40:
        printf("[overlay_selftest_pad] FAIL: %s did not close from the pad within 40 pumps\n",
               phase_name());
        g_selftest_pad_failed = true;
        if (g_selftest_pad_phase == 1)
            snes_savestate_menu_close();
        else
            snes_rewind_close();
        break;
    default: break;
    }
}

// The browser test runs before the load test when both fall on the same frame; each switch is
// cleared before its test runs.
void OverlaySelftestHooks(void) {
    long frame = (long)host_loop_frame_count();
    if (frame == s_selftest_frame) {
        s_selftest_frame = -1;
        browser_selftest(frame);
    }
    if (frame == s_loadat_frame) {
        s_loadat_frame = -1;
        loadat_selftest(frame);
    }
}

bool overlay_selftest_pad_failed(void) {
    return g_selftest_pad_failed;
}
