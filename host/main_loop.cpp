// The main loop: see main_loop.h.
//
// The overlay loops are in overlay_loops.h; the in-game launcher is opened
// through the launcher hand-off (launcher_handoff.h).
#include "host/main_loop.h"

#include "console/ppu.h"
#include "console/snes.h"
#include "host/audio_output.h"
#include "host/config.h"
#include "host/desktop_host.h"
#include "host/gamepad_input.h"
#include "host/host_clock.h"
#include "host/host_commands.h"
#include "host/host_input.h"
#include "host/host_profile.h"
#include "host/host_report.h"
#include "host/overlay_loops.h"
#include "host/overlay_selftest.h"
#include "host/sdl_platform.h"
#include "host/sdl_renderer.h"
#include "host/test_script.h"
#include "host/video_output.h"
#include "presentation/opengl_renderer.h"
#include "presentation/overlays.h"
#include "presentation/runahead.h"
#include "runtime/audio_lock.h"
#include "runtime/battery_ram.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/crc32.h"
#include "runtime/state_snapshot.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>

uint32_t g_present_frame;
double g_present_alpha = 1.0;

namespace {

const double kDisplayCheckSeconds = 0.25;
// While paused, the timed content of the picture (the on-screen display's
// toast and volume bar, the screenshot's flash) is brought up to date this
// often.
const double kPausedDisplaySeconds = 0.1;
const double kHitchSeconds = 0.05;
// Display pacing: a display whose refresh rate reads more than 0.5 % below
// the game's rate, or presents that hold the loop back over a run of this
// many, make the loop pace the frames by the host clock and present only
// when the display can take a picture. Presents hold the loop back when,
// over the run, the median present blocks for more than half a frame
// period and the median interval between the ends of two presents is more
// than 5 % longer than a frame period: the display takes fewer pictures than
// the game makes. Medians, so that a stall of the machine here and there
// counts for nothing; 5 %, because the ends of blocking presents jitter by
// milliseconds on a busy machine (a display a little slower than the game
// is known by its refresh rate).
const double kSlowDisplayShare = 0.995;
const int kPresentRun = 30;
const double kBlockingShare = 0.5;
const double kHeldBackShare = 1.05;
// Host-paced: the next picture is offered this share of a display period
// after the last present returned (a blocking present returns just after the
// display took the picture), and a backlog of frames older than this is
// dropped instead of caught up.
const double kPresentShare = 0.75;
const double kLongestBacklogSeconds = 0.25;

struct LoopState {
    const DesktopGameHost *game;
    bool audio_open;
    bool audio_paused_applied; // the pause state last given to the device
    bool running;
    const char *end_reason;
    uint32_t frame_count;
    uint32_t launcher_selftest_frame; // 0: no self-test
    uint32_t launcher_selftest_left;  // openings of the self-test still to come
    uint64_t presentations;
    SnesHostClock clock;
    double presentation_hz;
    double next_display_check;
    bool reset_clock;
    // While paused: the frozen picture is to be presented again (drawn again
    // from the machine first with `redraw`), and when the on-screen display
    // is next brought up to date.
    bool repaint, redraw;
    double next_paused_display;
    // Display pacing (see above): on, how it was switched on (the display's
    // rate, else blocking presents), the display rate read when it was, the
    // display's period, and the run of slow presents.
    bool host_paced;
    bool host_paced_by_rate;
    double host_paced_display_hz;
    double display_period;
    int run_presents;                  // presents in the current run (see above)
    double run_intervals[kPresentRun]; // their seconds from the previous present's end
    double run_blocking[kPresentRun];  // their seconds inside the present
    double last_present_end;           // 0: none since the clock was last reset
    uint64_t state_generation;
    bool borderless;
    // Switches.
    uint32_t run_frames;
    FILE *state_trace;
    uint32_t volume_demo_frame;
    bool volume_demo_pending;
    // Totals.
    double start_time;
    clock_t start_cpu;
};

LoopState s_loop;

double display_hz(void) {
    int hz = host_sdl_display_hz(g_window);
    return hz > 0 ? hz : 60.0;
}

double wanted_presentation_hz(void) {
    const DesktopGameHost *game = s_loop.game;
    double hz = game->presentation_hz ? game->presentation_hz(display_hz()) : 0;
    return hz > 0 ? hz : host_video_simulation_hz();
}

void forget_present_run(void) {
    s_loop.run_presents = 0;
}

// Also starts the run of presents afresh: the time a pause, an overlay or a
// restore took is no interval between two presents.
void reset_clock(double now) {
    snes_host_clock_reset(&s_loop.clock, now, host_video_simulation_hz(), s_loop.presentation_hz);
    s_loop.last_present_end = 0;
    forget_present_run();
}

void switch_host_pacing(bool on, double display_hz, bool by_rate, double display_period) {
    s_loop.host_paced = on;
    s_loop.host_paced_by_rate = by_rate;
    s_loop.host_paced_display_hz = display_hz;
    s_loop.display_period = display_period;
    forget_present_run();
    double game_hz = host_video_simulation_hz();
    if (on)
        host_report_breadcrumb("pacing: the display takes %.2f pictures/s, fewer than the "
                               "game's %.2f frames/s: frames follow the host clock, pictures "
                               "the display cannot take are skipped",
                               1.0 / display_period, game_hz);
    else
        host_report_breadcrumb("pacing: the display at %.2f Hz keeps up with the game's %.2f "
                               "frames/s: every frame is presented",
                               display_hz, game_hz);
}

double median_of(double *values, int count) {
    std::sort(values, values + count);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

// Adds a present to the run (see above); at the end of a run of presents
// that held the loop back, switches host pacing on, with the display's
// period taken as the run's median interval.
void note_present_time(double started, double ended, bool watch) {
    double previous = s_loop.last_present_end;
    s_loop.last_present_end = ended;
    if (!watch || s_loop.host_paced || previous <= 0) {
        forget_present_run();
        return;
    }
    int n = s_loop.run_presents++;
    s_loop.run_intervals[n] = ended - previous;
    s_loop.run_blocking[n] = ended - started;
    if (s_loop.run_presents < kPresentRun) return;
    forget_present_run();
    double period = 1.0 / host_video_simulation_hz();
    double display = median_of(s_loop.run_intervals, kPresentRun);
    if (display > period * kHeldBackShare &&
        median_of(s_loop.run_blocking, kPresentRun) > period * kBlockingShare)
        switch_host_pacing(true, display_hz(), false, display);
}

// `watch`: the iteration paces by the display (pacing on, presentation not
// decoupled by the game), so a blocking present counts.
void present(double alpha, double now, bool watch) {
    g_present_alpha = alpha;
    double started = host_sdl_now();
    DrawPpuFrameWithPerf();
    double ended = host_sdl_now();
    s_loop.presentations++;
    snes_host_clock_presentation_done(&s_loop.clock, now);
    if (s_loop.host_paced && watch)
        s_loop.clock.next_presentation = ended + kPresentShare * s_loop.display_period;
    note_present_time(started, ended, watch);
}

double blend_alpha(bool decoupled, double now) {
    if (!decoupled || s_loop.host_paced ||
        s_loop.clock.presentation_hz == s_loop.clock.simulation_hz)
        return 1.0;
    return snes_host_clock_alpha(&s_loop.clock, now);
}

// Every display check: a display slower than the game switches host pacing
// on; one that keeps up again (after a change of display or mode) switches
// it off.
void check_display_pacing(double hz, bool watch) {
    double game_hz = host_video_simulation_hz();
    bool slow = hz < game_hz * kSlowDisplayShare;
    if (!watch) return;
    if (!s_loop.host_paced && slow)
        switch_host_pacing(true, hz, true, 1.0 / hz);
    else if (s_loop.host_paced && !slow &&
             (s_loop.host_paced_by_rate || hz != s_loop.host_paced_display_hz))
        switch_host_pacing(false, hz, false, 1.0 / hz);
}

void pump_events(void) {
    double started = host_profile_begin();
    HostEvent event;
    while (host_sdl_poll_event(&event)) {
        switch (event.type) {
        case kHostEventQuit:
            s_loop.running = false;
            s_loop.end_reason = "SDL_QUIT event";
            break;
        case kHostEventShiftDoubleClick:
            if (g_window && !host_sdl_window_fixed(g_window)) {
                s_loop.borderless = !s_loop.borderless;
                host_sdl_set_bordered(g_window, !s_loop.borderless);
            }
            break;
        case kHostEventCtrlWheel:
            ChangeWindowScale(event.wheel);
            host_loop_request_repaint(false);
            break;
        case kHostEventWindowChanged: host_loop_request_repaint(false); break;
        case kHostEventKeyDown:
        case kHostEventKeyUp: host_input_key(event, host_sdl_keyboard_state(), true); break;
        default: break;
        }
    }
    host_profile_end(kStageEventPump, started);
}

void volume_demo(void) {
    if (!s_loop.volume_demo_pending || s_loop.frame_count + 1 != s_loop.volume_demo_frame) return;
    s_loop.volume_demo_pending = false;
    host_change_volume(-5);
}

void wait_until(double deadline) {
    double started = host_profile_begin();
    double now = host_sdl_now();
    while (deadline > now) {
        double ms = (deadline - now) * 1000.0;
        host_sdl_delay(ms > 1.5 ? (uint32_t)(ms - 0.5) : 0);
        now = host_sdl_now();
    }
    host_profile_end(kStageDeadlineWait, started);
}

// Whether the in-game launcher's self-test opens it at this frame
// (INGAME_LAUNCHER_SELFTEST names the first frame; it opens at as many
// frames one after another as INGAME_LAUNCHER_SELFTEST_OPENINGS says).
bool launcher_selftest_due(uint32_t frame) {
    if (!s_loop.launcher_selftest_frame || frame < s_loop.launcher_selftest_frame ||
        !s_loop.launcher_selftest_left)
        return false;
    s_loop.launcher_selftest_left--;
    printf("[ingame_launcher_selftest] opening the launcher at frame %ld\n", (long)frame);
    return true;
}

// Ends the loop with `reason`.
void end_loop(const char *reason) {
    s_loop.running = false;
    s_loop.end_reason = reason;
}

// Step 14: the overlay self-tests, the browser's filter, the overlay and
// launcher gestures and hotkeys, and the in-game launcher. An overlay that
// opens runs its loop here; true when one ran or the launcher ended the loop
// (the iteration ends after it). The self-test pad is driven here rather
// than before the pacing wait, so that it releases its buttons only on an
// iteration that also looks at the gestures.
bool overlay_requests(void) {
    OverlaySelftestPadFrame();
    OverlaySelftestHooks();
    uint32_t pad = host_input_pad();
    uint32_t filtered = snes_savestate_menu_filter_guest_input(pad);
    if (PadGestureFired(&g_rewind_gesture, pad)) g_rewind_hotkey = true;
    if (PadGestureFired(&g_launcher_gesture, pad)) g_open_launcher_hotkey = true;
    snes_savestate_menu_poll_open(g_savestate_menu_hotkey ? (uint32_t)kOverlaySelectR : filtered);
    bool rewind = g_rewind_hotkey;
    bool launcher = g_open_launcher_hotkey || launcher_selftest_due(s_loop.frame_count + 1);
    g_savestate_menu_hotkey = g_rewind_hotkey = g_open_launcher_hotkey = false;
    // An overlay leaves its own picture in the window; paused, the game's
    // (perhaps of a state loaded there) is shown again when it closes.
    if (snes_savestate_menu_is_open()) {
        if (!host_run_browser_loop()) end_loop("loop ended");
        host_loop_request_repaint(true);
        return true;
    }
    if (rewind && !snes_rewind_is_open() && snes_rewind_open()) {
        if (!host_run_rewind_loop()) end_loop("loop ended");
        host_loop_request_repaint(true);
        return true;
    }
    if (!launcher || !s_loop.game->ingame_launcher) return false;
    const char *reason = nullptr;
    // The launcher hid the window; paused, it shows the game again.
    host_loop_request_repaint(true);
    if (!quarnel_desktop_open_ingame_launcher(&reason)) return false;
    end_loop(reason);
    return true;
}

bool simulate(bool pacing, uint32_t script_buttons) {
    double started = host_profile_begin();
    const DesktopGameHost *game = s_loop.game;
    if (game->before_frame) game->before_frame();
    rtl_audio_set_producer(pacing && s_loop.audio_open);
    uint32_t word = host_build_pad_word(script_buttons, g_script_controllers);
    bool ran = false;
    if (g_turbo || !snes_runahead_run_frame(word)) {
        RtlRunFrame(word);
        ran = true;
    }
    ScriptApplyForcedPokes();
    // Battery RAM reaches the disk once a change has settled, not only at
    // shutdown (outside the audio lock, which the frame has released).
    if (RtlSramFrameTick()) host_report_breadcrumb("battery RAM saved");
    snes_osd_note_frame();
    host_profile_end(kStageGuest, started);
    return ran;
}

void after_frame(double frame_started) {
    const DesktopGameHost *game = s_loop.game;
    uint32_t frame = ++s_loop.frame_count;
    g_present_frame = frame;
    if (game->frame_timing) {
        double started = host_profile_begin();
        DesktopFrameTiming timing = {frame, host_sdl_now() - s_loop.start_time,
                                     host_sdl_now() - frame_started, host_audio_rate()};
        game->frame_timing(&timing);
        host_profile_end(kStageGameHook, started);
    }
    if (frame == 1) host_report_breadcrumb("first frame simulated");
    if (frame % 3600 == 0) host_report_breadcrumb("heartbeat: frame=%u", frame);
    if (g_snes) g_snes->presentSkip = g_turbo && frame % 16 != 0;
    snes_osd_set_turbo(g_turbo);
}

void draw(void) {
    double started = host_profile_begin();
    const DesktopGameHost *game = s_loop.game;
    PreparePpuFrame();
    if (game->before_draw) game->before_draw(s_loop.frame_count);
    if (g_rtl_game_info && g_rtl_game_info->draw_ppu_frame) g_rtl_game_info->draw_ppu_frame();
    if (game->after_draw) game->after_draw((uint32_t *)g_my_pixels, s_loop.frame_count);
    host_profile_end(kStageRasterCapture, started);
}

// The machine's picture: its pixels (row stride = width) and size.
const uint32_t *machine_picture(int *width, int *height) {
    *width = s_loop.game->widescreen ? quarnel_desktop_frame_width() : 256;
    *height = quarnel_desktop_frame_height();
    return (const uint32_t *)g_my_pixels;
}

void note_picture(void) {
    int width, height;
    const uint32_t *pixels = machine_picture(&width, &height);
    snes_savestate_menu_note_frame(pixels, width, height);
    snes_rewind_note_framebuffer(pixels, width, height);
    snes_rewind_note_frame();
}

void trace_state(void) {
    if (!s_loop.state_trace) return;
    double started = host_profile_begin();
    const CpuState &cpu = g_cpu;
    fprintf(s_loop.state_trace, "%u,%08x,%04x,%04x,%04x,%04x,%04x,%02x,%02x,%02x\n",
            s_loop.frame_count, crc32_compute(g_ram, kSnesWramSize), cpu.A, cpu.X, cpu.Y, cpu.S,
            cpu.D, cpu.DB, cpu.PB, cpu.P);
    host_profile_end(kStageStateTrace, started);
}

void check_display(double now, bool watch) {
    if (now >= s_loop.next_display_check) {
        s_loop.next_display_check = now + kDisplayCheckSeconds;
        check_display_pacing(display_hz(), watch);
        double hz = wanted_presentation_hz();
        if (hz != s_loop.presentation_hz) {
            s_loop.presentation_hz = hz;
            s_loop.clock.presentation_hz = hz;
            s_loop.clock.next_presentation = now;
        }
    }
    if (s_loop.reset_clock) {
        reset_clock(now);
        s_loop.reset_clock = false;
    }
}

// While paused: the frozen picture presented again when a command asked for
// it (drawn from the machine first when the machine changed), and while the
// on-screen display or the screenshot's flash has timed content to show or
// take away. The dimmed pause keeps its dimming.
void present_paused(void) {
    double now = host_sdl_now();
    bool timed = snes_osd_needs_present() || OpenGLRenderer_FlashShowing();
    bool display = now >= s_loop.next_paused_display && timed;
    if (!s_loop.repaint && !display) return;
    if (s_loop.redraw) {
        // The machine changed (a state loaded, a reset): a slot saved now
        // keeps this picture, not the one of the last frame that ran.
        draw();
        int width, height;
        const uint32_t *pixels = machine_picture(&width, &height);
        if (g_ppu && g_ppu->render_target) snes_savestate_menu_note_frame(pixels, width, height);
    }
    s_loop.repaint = s_loop.redraw = false;
    s_loop.next_paused_display = now + kPausedDisplaySeconds;
    bool dimmed = host_pause_dimmed() && g_config.OutputMethod != 2;
    if (dimmed) SdlRenderer_SetDim(kPauseDimAlpha);
    g_present_alpha = 1.0;
    DrawPpuFrameWithPerf();
    s_loop.presentations++;
    if (dimmed) SdlRenderer_SetDim(0);
}

// One iteration; false when the loop is to end.
bool iterate(void) {
    uint32_t frame = s_loop.frame_count + 1;
    host_profile_frame(frame, host_sdl_now());
    uint64_t generation = RtlStateGeneration();
    if (generation != s_loop.state_generation) {
        if (s_loop.audio_open) host_audio_reset_output();
        snes_rewind_shutdown();
        snes_rewind_configure();
        s_loop.state_generation = generation;
    }
    host_report_crash_test_tick();
    pump_events();
    if (!s_loop.running) return false;
    volume_demo();
    const bool paused = g_paused;
    if (paused != s_loop.audio_paused_applied) {
        host_audio_pause(paused);
        s_loop.audio_paused_applied = paused;
    }
    if (paused && !g_savestate_menu_hotkey && !g_rewind_hotkey && !g_open_launcher_hotkey) {
        // Taps made while paused are no presses of the first frame after.
        host_input_read(host_sdl_keyboard_state());
        present_paused();
        reset_clock(host_sdl_now());
        host_sdl_delay(16);
        return true;
    }
    // Running, every frame is presented anyway.
    if (!paused) s_loop.repaint = s_loop.redraw = false;
    // Keyboard directions of the last frame win over the sticks.
    if (g_input_state & 0xF0u) g_gamepad[0].stick_dpad = 0;
    if (g_input_state & 0xF0000u) g_gamepad[1].stick_dpad = 0;
    bool pacing = !g_turbo && !g_config.DisableFrameDelay;
    const DesktopGameHost *game = s_loop.game;
    bool game_decoupled = pacing && game->presentation_hz && game->presentation_hz(0.0) > 0;
    // Display pacing applies while the loop paces and the game leaves the
    // presentation rate to the host; host-paced presentation is decoupled.
    bool watch = pacing && !game_decoupled;
    double now = host_sdl_now();
    check_display(now, watch);
    bool host_paced = watch && s_loop.host_paced;
    bool decoupled = game_decoupled || host_paced;
    if (pacing) {
        // A stall between two readings of the clock restarts the schedule;
        // host-paced, the frames of a short stall are caught up instead.
        double again = host_sdl_now();
        double hitch = host_paced ? kLongestBacklogSeconds : kHitchSeconds;
        if (again - now > hitch) s_loop.reset_clock = true;
        now = again;
    }
    if (pacing && !snes_host_clock_simulation_due(&s_loop.clock, now)) {
        if (decoupled && snes_host_clock_presentation_due(&s_loop.clock, now))
            present(blend_alpha(true, now), now, watch);
        wait_until(decoupled ? snes_host_clock_next_deadline(&s_loop.clock)
                             : s_loop.clock.next_simulation);
        return true;
    }
    host_input_read(host_sdl_keyboard_state());
    if (overlay_requests()) return s_loop.running;
    if (paused) return true;
    uint32_t script_buttons = 0;
    if (ScriptActive()) {
        script_buttons = TickScript();
        if (g_script_quit) {
            s_loop.end_reason = g_script_error    ? "script had an error"
                                : g_script_failed ? "script until timed out"
                                                  : "script quit";
            return false;
        }
    }
    double frame_started = host_sdl_now();
    bool ran = simulate(pacing, script_buttons);
    after_frame(frame_started);
    if (ran) draw();
    if (g_ppu && g_ppu->render_target) note_picture();
    rtl_audio_set_producer(false);
    trace_state();
    now = host_sdl_now();
    if (host_paced) {
        // Frames missed while a present blocked are caught up; only a long
        // stall drops them.
        bool keep = s_loop.clock.next_simulation + kLongestBacklogSeconds > now;
        snes_host_clock_simulation_done(&s_loop.clock, now, keep, RtlLastFramePeriods());
    } else if (pacing) {
        bool keep = game->keep_backlog && game->keep_backlog() != 0;
        snes_host_clock_simulation_done(&s_loop.clock, now, keep, RtlLastFramePeriods());
    } else {
        reset_clock(now);
    }
    bool skip = g_snes && g_snes->presentSkip;
    // Host-paced, the last frame of a frame limit is presented all the same:
    // the run ends on its picture (and a screenshot of it).
    bool last = host_paced && s_loop.run_frames && s_loop.frame_count >= s_loop.run_frames;
    if (!skip && (last || !(decoupled && !snes_host_clock_presentation_due(&s_loop.clock, now))))
        present(blend_alpha(decoupled, now), now, watch);
    if (s_loop.run_frames && s_loop.frame_count >= s_loop.run_frames) {
        s_loop.end_reason = "RUN_FRAMES reached";
        return false;
    }
    return true;
}

} // namespace

void host_loop_prepare(const DesktopGameHost *game, bool audio_open) {
    if (s_loop.state_trace) fclose(s_loop.state_trace);
    s_loop = {};
    s_loop.game = game;
    s_loop.audio_open = audio_open;
    s_loop.audio_paused_applied = true; // the device opens paused
    s_loop.running = true;
    s_loop.end_reason = "loop ended";
    const char *run_frames = HostGetenv("RUN_FRAMES");
    s_loop.run_frames = run_frames ? (uint32_t)strtoul(run_frames, nullptr, 10) : 0;
    const char *selftest = HostGetenv("INGAME_LAUNCHER_SELFTEST");
    s_loop.launcher_selftest_frame = selftest ? (uint32_t)strtoul(selftest, nullptr, 10) : 0;
    const char *openings = HostGetenv("INGAME_LAUNCHER_SELFTEST_OPENINGS");
    s_loop.launcher_selftest_left = openings ? (uint32_t)strtoul(openings, nullptr, 10) : 1;
    const char *trace = HostGetenv("STATE_TRACE");
    if (trace) {
        s_loop.state_trace = fopen(trace, "w");
        if (!s_loop.state_trace) host_report_breadcrumb("state trace: cannot open %s", trace);
    }
    const char *volume_demo = HostGetenv("VOLUME_DEMO");
    if (volume_demo) {
        s_loop.volume_demo_frame = (uint32_t)strtoul(volume_demo, nullptr, 0);
        s_loop.volume_demo_pending = true;
    }
    host_profile_configure();
    g_present_frame = 0;
    g_present_alpha = 1.0;
    s_loop.start_time = host_sdl_now();
    s_loop.start_cpu = clock();
    s_loop.presentation_hz = wanted_presentation_hz();
    s_loop.next_display_check = s_loop.start_time + kDisplayCheckSeconds;
    s_loop.state_generation = RtlStateGeneration();
    reset_clock(s_loop.start_time);
}

const char *host_loop_run(void) {
    while (iterate()) {
    }
    return s_loop.end_reason;
}

void host_loop_finish(void) {
    host_profile_finish((uint32_t)s_loop.presentations);
    if (s_loop.state_trace) fclose(s_loop.state_trace);
    s_loop.state_trace = nullptr;
    double seconds = host_sdl_now() - s_loop.start_time;
    clock_t cpu = clock();
    double cpu_seconds = cpu == (clock_t)-1 || s_loop.start_cpu == (clock_t)-1
                             ? -1.0
                             : (double)(cpu - s_loop.start_cpu) / CLOCKS_PER_SEC;
    host_report_breadcrumb("video totals: simulations=%u presentations=%llu seconds=%.3f",
                           s_loop.frame_count, (unsigned long long)s_loop.presentations, seconds);
    host_report_breadcrumb("frame service: implementation=%s seconds=%.9f fps=%.3f "
                           "cpu_seconds=%.9f",
                           "HLE", seconds, seconds > 0 ? s_loop.frame_count / seconds : 0.0,
                           cpu_seconds);
}

uint32_t host_loop_frame_count(void) {
    return s_loop.frame_count;
}

void host_loop_request_clock_reset(void) {
    s_loop.reset_clock = true;
}

void host_loop_request_repaint(bool redraw) {
    s_loop.repaint = true;
    s_loop.redraw = s_loop.redraw || redraw;
}

void host_audio_pause_for_overlay(void) {
    if (!s_loop.audio_open) return;
    host_audio_pause(true);
    s_loop.audio_paused_applied = true;
}

void host_loop_reset_audio(void) {
    if (!s_loop.audio_open) return;
    host_audio_reset_output();
    host_audio_pause(g_paused);
    s_loop.audio_paused_applied = g_paused;
}

void host_loop_note_state_generation(void) {
    s_loop.state_generation = RtlStateGeneration();
}
