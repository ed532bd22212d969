// The overlay loops and the frozen presentation: see overlay_loops.h.
#include "host/overlay_loops.h"

#include "host/config.h"
#include "host/desktop_host.h"
#include "host/gamepad_input.h"
#include "host/host_commands.h"
#include "host/host_input.h"
#include "host/host_report.h"
#include "host/main_loop.h"
#include "host/overlay_selftest.h"
#include "host/sdl_platform.h"
#include "host/video_output.h"
#include "presentation/overlays.h"
#include "presentation/snes_overlay_draw.h"

#include <stdio.h>
#include <string.h>

namespace {

// SDL's key codes for the filmstrip's keys.
const int32_t kKeyReturn = '\r', kKeySpace = ' ', kKeyEscape = 27;

// One dump request per overlay: `path` comes from the environment and `done` is set on the first
// attempt, so each overlay writes at most one file per run, however often it opens.
struct OverlayDump {
    bool done;
    const char *path;
};
// These live for the whole run, so a dump taken at the first opening is not repeated at later
// ones.
OverlayDump s_browser_dump, s_rewind_dump;
// The environment is read lazily, on the first presented overlay picture, rather than at start-up.
bool s_dumps_read;

void write_dump(OverlayDump *dump, const char *what, const uint8_t *surface, int pitch, int width,
                int height) {
    if (!s_dumps_read) {
        s_dumps_read = true;
        s_browser_dump.path = HostGetenv("OVERLAY_DUMP");
        s_rewind_dump.path = HostGetenv("REWIND_DUMP");
    }
    // `done` is set before the write, so a failed write is not retried on the next pass either;
    // the success line is printed only when WritePpm reports success.
    if (!dump->path || dump->done) return;
    dump->done = true;
    if (WritePpm(dump->path, surface, pitch, width, height, g_present_frame, false))
        printf("[overlay_dump] wrote %s (%dx%d, %s)\n", dump->path, width, height, what);
}

// Seconds from host_sdl_now scaled to milliseconds and cut to 32 bits, so the value wraps after
// about 49.7 days; overlay_repeat_tick's unsigned differences stay correct across the wrap.
uint32_t ticks_ms(void) {
    return (uint32_t)(uint64_t)(host_sdl_now() * 1000.0);
}

// One pass's events: every key event goes through the player's input
// (host_input.h), which carries out no command here; a live key down goes to
// the browser (with its repeat flag) or to RewindKeyDown. False on a quit
// request.
bool pump_overlay_events(bool browser) {
    bool running = true;
    HostEvent event;
    while (host_sdl_poll_event(&event)) {
        switch (event.type) {
        case kHostEventQuit: running = false; break;
        case kHostEventKeyDown:
            // A key only reaches the overlay when host_input_key returns true for it.
            if (!host_input_key(event, host_sdl_keyboard_state(), false)) break;
            if (browser)
                snes_savestate_menu_handle_key(event.keycode, event.repeat);
            else if (!event.repeat)
                RewindKeyDown(event.keycode);
            break;
        // Key releases still go through the player's input, so a key let go inside the overlay is
        // not left held there.
        case kHostEventKeyUp: host_input_key(event, host_sdl_keyboard_state(), false); break;
        default: break;
        }
    }
    return running;
}

// What tells the two loops apart.
struct OverlayLoop {
    // Format strings for host_report_breadcrumb; `closed` takes the pass count as its one %u.
    const char *opened, *closed; // breadcrumbs
    bool browser;
    // Polled before each pass; the loop ends as soon as the overlay reports itself closed.
    int (*is_open)(void);
    // Called only when a quit arrives mid-loop, so the overlay is closed whenever the loop
    // returns.
    void (*close)(void);
    // One pass's pad input: the word, its newly pressed bits, the tick.
    void (*drive)(uint32_t pad, uint32_t newly, uint32_t ms);
    // Whether a state loaded inside counts as seen (a committed rewind is
    // not a new state for the main loop; a slot loaded in the browser is).
    bool state_seen;
};

// The filmstrip's auto-repeat state, shared across passes; host_run_rewind_loop zeroes it at each
// opening.
OverlayRepeat s_repeat;

// The step is applied first, then A commits or B closes; A is tested first, so pressing both in
// one pass commits.
void drive_filmstrip(uint32_t pad, uint32_t newly, uint32_t ms) {
    if (int step = overlay_repeat_tick(&s_repeat, pad, newly, ms)) snes_rewind_step(step);
    if (newly & kOverlayPadA)
        snes_rewind_commit();
    else if (newly & kOverlayPadB)
        snes_rewind_close();
}

// Gets the held word and the tick only; the newly pressed bits are not used here.
void drive_browser(uint32_t pad, uint32_t, uint32_t ms) {
    snes_savestate_menu_poll_nav(pad, ms);
}

// `browser` is false, so keyboard keys reach RewindKeyDown instead of the browser's key handler.
const OverlayLoop kRewindLoop = {
    "rewind filmstrip OPEN - guest frozen until it closes (pad B, or Escape; Left/Right scrub, A "
    "or Enter commits)",
    "rewind filmstrip CLOSED after %u pumps - guest resuming",
    false,
    snes_rewind_is_open,
    snes_rewind_close,
    drive_filmstrip,
    true,
};
// `browser` is true, so key downs, repeats included, go to snes_savestate_menu_handle_key.
const OverlayLoop kBrowserLoop = {
    "save-state browser OPEN - guest frozen until it closes (pad B, or Escape/Backspace on the "
    "keyboard)",
    "save-state browser CLOSED after %u pumps - guest resuming",
    true,
    snes_savestate_menu_is_open,
    snes_savestate_menu_close,
    drive_browser,
    false,
};

// Per pass, in order: events, self-test pad steps, pad read, drive, present, sleep. Returns false
// only when a quit arrived while open.
bool run_overlay_loop(const OverlayLoop &loop) {
    host_report_breadcrumb("%s", loop.opened);
    // Set before the audio pause and cleared only after the loop, so code that checks it sees the
    // overlay as modal for its whole life.
    g_overlay_modal = true;
    host_audio_pause_for_overlay();
    bool running = true;
    // What is held as the overlay opens acts in it only once let go.
    host_input_hold_all(host_sdl_keyboard_state());
    // Starting `previous` at the current pad means a button held as the overlay opens does not
    // count as newly pressed on the first pass.
    uint32_t passes = 0, previous = host_input_pad();
    while (loop.is_open() && running) {
        running = pump_overlay_events(loop.browser);
        // The overlay is closed here so it is not left open once the caller stops the program.
        if (!running) {
            loop.close();
            break;
        }
        // The self-test's virtual presses for this pass go in before the pad is read.
        OverlaySelftestPadTick(passes);
        host_input_read(host_sdl_keyboard_state());
        uint32_t pad = host_input_pad();
        // Newly pressed bits are those set now and not last pass, e.g. pad 0x180 after 0x080 gives
        // 0x100 (A).
        loop.drive(pad, pad & ~previous, ticks_ms());
        previous = pad;
        // Presented after driving, so the picture already shows this pass's step or selection.
        PresentFrozenWithOverlay();
        // With 8 ms per pass the loop runs at most about 125 passes a second.
        host_sdl_delay(kOverlayPassMs);
        passes++;
    }
    g_overlay_modal = false;
    host_loop_reset_audio();
    // Only the rewind loop records the state generation as seen, so the main loop treats a
    // committed rewind as no new state.
    if (loop.state_seen) host_loop_note_state_generation();
    // A second hold after closing keeps keys still down from reaching the game until let go.
    host_input_hold_all(host_sdl_keyboard_state());
    host_report_breadcrumb(loop.closed, passes);
    host_after_state_restored();
    return running;
}

} // namespace

// Positions use integer division: divisor 1 gives a margin of 4, 2 gives 2, 3 gives 1, and 5 or
// more gives 0. With width 512, a 64-wide volume image and divisor 1, the bar's x is 512 - 4 - 64
// = 444.
void ComposeOsd(uint8_t *target, int pitch, int width, int height, int divisor) {
    // Divisors below 1 are treated as 1, which keeps the divisions defined.
    if (divisor < 1) divisor = 1;
    const uint32_t *image;
    int w, h;
    uint32_t *surface = (uint32_t *)target;
    int margin = 4 / divisor;
    // Each image is drawn only when the OSD reports one with a positive size.
    if (snes_osd_image(&image, &w, &h) && w > 0 && h > 0)
        snes_ovl_blit_panel_rect(surface, pitch, width, height, image, w, h, margin, margin,
                                 w / divisor, h / divisor);
    if (snes_osd_volume_image(&image, &w, &h) && w > 0 && h > 0)
        snes_ovl_blit_panel_rect(surface, pitch, width, height, image, w, h,
                                 width - margin - w / divisor, (height - h / divisor) / 2,
                                 w / divisor, h / divisor);
    // Called even when neither image was drawn.
    snes_osd_present_done();
}

void PresentFrozenWithOverlay(void) {
    const uint32_t *image = nullptr;
    int image_w = 0, image_h = 0;
    // The browser wins when both report an image; the filmstrip is asked only when the browser has
    // none.
    bool browser = snes_savestate_menu_overlay_image(&image, &image_w, &image_h) != 0;
    bool filmstrip = !browser && snes_rewind_overlay_image(&image, &image_w, &image_h) != 0;
    // Without a frozen picture the desktop frame's size is used and the picture is cleared to
    // black.
    bool frozen = g_frozen_w > 0 && g_frozen_h > 0;
    int w = frozen ? g_frozen_w : quarnel_desktop_frame_width();
    int h = frozen ? g_frozen_h : quarnel_desktop_frame_height();
    uint8_t *surface = nullptr;
    int pitch = 0;
    // The target is twice the frozen size in each direction.
    g_renderer_funcs.BeginDraw(2 * w, 2 * h, &surface, &pitch);
    // With no surface nothing is drawn, but EndDraw is still called to pair with BeginDraw.
    if (surface) {
        if (frozen)
            snes_ovl_upscale_frame((uint32_t *)surface, pitch, 2 * w, 2 * h,
                                   (const uint32_t *)g_frozen_frame, w * 4, w, h);
        else
            for (int y = 0; y < 2 * h; y++) memset(surface + (size_t)y * pitch, 0, (size_t)w * 8);
        if (browser) {
            snes_ovl_blit_panel_rect((uint32_t *)surface, pitch, 2 * w, 2 * h, image, image_w,
                                     image_h, 0, 0, 2 * w, 2 * h);
        } else if (filmstrip) {
            // The strip keeps its own height when it is between 1 and h; otherwise it takes two
            // thirds of the doubled height. With h = 224, an image 100 high sits at y = 348, and
            // one 300 high is squeezed to 298 rows.
            int strip_h = image_h >= 1 && image_h <= h ? image_h : 2 * h / 3;
            snes_ovl_blit_panel_rect((uint32_t *)surface, pitch, 2 * w, 2 * h, image, image_w,
                                     image_h, 0, 2 * h - strip_h, 2 * w, strip_h);
        }
        // The OSD is halved only when the doubled width is under 511, e.g. w = 200 gives 400 and
        // divisor 2, while w = 256 gives 512 and divisor 1.
        ComposeOsd(surface, pitch, 2 * w, 2 * h, 2 * w < 511 ? 2 : 1);
        // The dumps are taken after the OSD, so the file holds the full presented picture.
        if (browser)
            write_dump(&s_browser_dump, "save-state browser", surface, pitch, 2 * w, 2 * h);
        if (filmstrip) write_dump(&s_rewind_dump, "rewind filmstrip", surface, pitch, 2 * w, 2 * h);
    }
    g_renderer_funcs.EndDraw();
}

// `capacity` counts pixels; the product is taken in long long so a large frame cannot overflow the
// check. `width` and `height` are written only on success.
int ComposeStateThumbnail(uint32_t *pixels, int capacity, int *width, int *height) {
    const DesktopGameHost *game = quarnel_desktop_game();
    int w = quarnel_desktop_frame_width(), h = quarnel_desktop_frame_height();
    // Without a game host or its present_frame hook there is no thumbnail, and 0 is returned.
    if (!game || !game->present_frame || !pixels || (long long)w * h > capacity) return 0;
    // The frame is composed at its own size with a pitch of w * 4 bytes, straight into the
    // caller's buffer.
    if (!game->present_frame((uint8_t *)pixels, w * 4, (const uint32_t *)g_my_pixels, w, h, 1.0))
        return 0;
    *width = w;
    *height = h;
    return 1;
}

void RewindKeyDown(int32_t key) {
    if (key == kKeyReturn || key == kKeySpace)
        snes_rewind_commit();
    else if (key == kKeyEscape)
        snes_rewind_close();
}

// Pressing Left and Right newly in the same pass cancels to 0. Right pressed at 1000 ms gives +1;
// the timers restart there, so repeats follow at 1350, 1440, 1530 and so on while Right stays the
// only direction held.
int overlay_repeat_tick(OverlayRepeat *repeat, uint32_t held, uint32_t newly, uint32_t ms) {
    int step = ((newly & kOverlayPadRight) ? 1 : 0) - ((newly & kOverlayPadLeft) ? 1 : 0);
    bool left = held & kOverlayPadLeft, right = held & kOverlayPadRight;
    int direction = left == right ? 0 : left ? -1 : 1;
    // Any change of the held direction, to none included, restarts both timers and returns only
    // the newly pressed step.
    if (direction != repeat->direction) {
        repeat->direction = direction;
        repeat->since = repeat->last_step = ms;
        return step;
    }
    // A repeat needs both the first delay since the direction began and the repeat interval since
    // the last step; unsigned subtraction keeps this right across a wrap of `ms`.
    if (direction && ms - repeat->since >= kOverlayRepeatFirstMs &&
        ms - repeat->last_step >= kOverlayRepeatNextMs) {
        repeat->last_step = ms;
        step += direction;
    }
    return step;
}

bool host_run_rewind_loop(void) {
    // Zeroing sets the direction to none, so the first direction held counts as a change and
    // starts fresh timers.
    s_repeat = {};
    return run_overlay_loop(kRewindLoop);
}

// The browser keeps no repeat state here, so nothing is reset.
bool host_run_browser_loop(void) {
    return run_overlay_loop(kBrowserLoop);
}
