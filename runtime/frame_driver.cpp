// The per-frame driver: hands the pads to the console, runs the game's frame
// function under the frame watchdog and closes the frame (traces, frame
// counter, coverage, the frame-boundary APU sync and the mods' frame tick);
// the controller entry points; the frame timeline.
//
// The frame timeline maps the CPU's master clock within a frame to the APU's
// guest clock, 17,088 cycles per frame. At every frame boundary the APU is
// run to exactly frame count x 17,088 (with extended frame timing: to the
// frame's scaled length, at least one frame period), whatever the game did
// within the frame.
#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/joypad.h"
#include "console/ppu_dma_trace.h"
#include "mods/mod_runtime.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_traces.h"
#include "runtime/interp816.h"
#include "runtime/interp_bridge.h"
#include "runtime/recomp_stack.h"
#include "runtime/tier2_coverage.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// Called after the game's frame function with the frame number before it is incremented and with
// g_ram.
RtlFrameDumpCallback *g_framedump_callback;

namespace {

// [0] CPU master clock at the frame start, [1] APU guest cycle at the frame
// start, [2] guest cycle the boundary sync ran to, [3] guest cycles of the
// last frame.
uint64_t g_apu_frame_clock[4];
// CPU master clock at the start of the current frame, used by the timeline without extended
// timing. g_apu_frame_time_valid becomes true at the first RtlRunFrame and false again on
// rtl_frame_timeline_reset.
uint64_t g_apu_frame_start_master;
bool g_apu_frame_time_valid;
bool g_extended_frame_timing;
// While this is set, RtlRunFrame skips the APU boundary sync and the mods' frame tick, but still
// advances the frame counter.
bool g_rtl_speculative_frame;
uint64_t s_apu_boundary_calls;
uint64_t s_apu_boundary_ns;

// Work budget for apu_runToGuestCycle. When the APU does not reach the target within it, a timeout
// line is printed and the frame continues.
const uint64_t kBoundarySyncBudget = 1048576;
// The pad word packs 12 bits per player: player 1 in bits 0-11 and player 2 in bits 12-23.
const uint16_t kPadMask = 0x0FFF;
const uint16_t kUpDown = 0x0030;
const uint16_t kLeftRight = 0x00C0;

// Clears both bits of a pair that is pressed together. For example, 0x0030 becomes 0 and 0x0070
// becomes 0x0040, while a single direction is kept.
uint16_t cancel_opposite_directions(uint16_t pad) {
    if ((pad & kUpDown) == kUpDown) pad &= (uint16_t)~kUpDown;
    if ((pad & kLeftRight) == kLeftRight) pad &= (uint16_t)~kLeftRight;
    return pad;
}

// Scales elapsed master clocks proportionally onto 17,088 guest cycles per field. Half a field
// gives 8,544 cycles, and a clock before start gives 0.
uint64_t scaled_guest_cycles(uint64_t master, uint64_t start) {
    if (master < start) return 0;
    return (master - start) * kRtlApuCyclesPerFrame / kSnesClocksPerField;
}

bool text_is_one_of(const char *text, const char *a, const char *b, const char *c) {
    return !strcmp(text, a) || !strcmp(text, b) || (c && !strcmp(text, c));
}

// Reads SNES_MULTITAP once per process. An unset, empty or unrecognized value leaves the multitap
// state as it was.
void apply_multitap_setting_once(void) {
    static bool done;
    if (done) return;
    done = true;
    const char *value = getenv("SNES_MULTITAP");
    if (!value || !value[0]) return;
    bool port1, port2;
    if (text_is_one_of(value, "off", "none", "0")) {
        port1 = port2 = false;
    } else if (text_is_one_of(value, "port1", "1", nullptr)) {
        port1 = true;
        port2 = false;
    } else if (text_is_one_of(value, "port2", "2", nullptr)) {
        port1 = false;
        port2 = true;
    } else if (text_is_one_of(value, "both", "8", nullptr)) {
        port1 = port2 = true;
    } else {
        fprintf(stderr,
                "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) — "
                "ignoring\n",
                value);
        return;
    }
    joypad_set_multitap(0, port1);
    joypad_set_multitap(1, port2);
    fprintf(stderr, "quarnel: multitap port1=%d port2=%d (%d seats)\n", joypad_get_multitap(0),
            joypad_get_multitap(1), joypad_player_count());
}

void hand_pads_to_console(uint32_t pad_word) {
    uint16_t player1 = cancel_opposite_directions(pad_word & kPadMask);
    uint16_t player2 = cancel_opposite_directions((pad_word >> 12) & kPadMask);
    g_snes->input1 = player1;
    g_snes->input2 = player2;
    joypad_set_pad(0, player1);
    joypad_set_pad(1, player2);
}

// The guest cycle at the frame start is the target of the previous boundary sync, so consecutive
// frames join without a gap.
void open_frame_timeline(void) {
    g_apu_frame_time_valid = true;
    g_apu_frame_start_master = g_cpu.master_clock;
    g_apu_frame_clock[0] = g_cpu.master_clock;
    g_apu_frame_clock[1] = g_apu_frame_clock[2];
}

// Kept apart from RtlRunFrame so that no local of the caller lives across
// the watchdog's jump back.
void run_game_frame_under_watchdog(void) {
    WatchdogFrameStart();
    // setjmp returns nonzero when the watchdog jumps back. RtlRunFrame then still closes the
    // frame: traces, counter increment and APU sync.
    if (setjmp(g_watchdog_jmp) != 0) { // the watchdog abandoned the frame
        interp_bridge_abandon_all();   // its runs never reached their restore code
        return;
    }
    if (g_rtl_game_info && g_rtl_game_info->run_frame) g_rtl_game_info->run_frame();
}

// Without extended timing the target is the new frame count times 17,088, so after the first frame
// it is 17,088. With extended timing the target is the start plus the scaled elapsed clocks, at
// least one period, and it is recorded in [2] and [3].
uint64_t boundary_sync_target(void) {
    if (!g_extended_frame_timing) return (uint64_t)snes_frame_counter * kRtlApuCyclesPerFrame;
    uint64_t start = g_apu_frame_clock[1];
    uint64_t target = start + scaled_guest_cycles(g_cpu.master_clock, g_apu_frame_clock[0]);
    if (target < start + kRtlApuCyclesPerFrame) target = start + kRtlApuCyclesPerFrame;
    g_apu_frame_clock[2] = target;
    g_apu_frame_clock[3] = target - start;
    return target;
}

void sync_apu_to_frame_boundary(void) {
    // The environment is checked on every call. Boundary timing accumulates only while
    // QUARNEL_PHASE_MS is set.
    bool timing = getenv("QUARNEL_PHASE_MS") != nullptr;
    uint64_t started = timing ? quarnel_host_now_ns() : 0;
    RtlApuLock();
    audio_trace_set_producer(1);
    Apu *apu = g_snes->apu;
    uint64_t before = apu->apuCycle;
    bool reached = apu_runToGuestCycle(apu, boundary_sync_target(), kBoundarySyncBudget);
    audio_trace_on_guest_sync(1, apu->apuCycle - before);
    audio_trace_set_producer(0);
    if (!reached) fprintf(stderr, "[apu] frame-boundary guest-clock sync timed out\n");
    RtlApuUnlock();
    if (timing) {
        s_apu_boundary_calls++;
        s_apu_boundary_ns += quarnel_host_now_ns() - started;
    }
}

// Prints when the wall-clock second changes. The frame that crosses the boundary is counted in the
// second just printed, and the first report may cover a partial second.
void count_frames_per_second(void) {
    static int enabled = -1;
    static int frames;
    static bool have_second;
    static time_t second;
    if (enabled < 0) enabled = getenv("QUARNEL_FPS") != nullptr;
    if (!enabled) return;
    frames++;
    time_t now = time(nullptr);
    if (have_second && now != second) {
        fprintf(stderr, "[fps] %d fps (frame=%d)\n", frames, (int)snes_frame_counter);
        frames = 0;
    }
    second = now;
    have_second = true;
}

} // namespace

// The callback, the PPU snapshot and the traces see the frame number before the increment. The APU
// sync then uses the incremented count as its boundary. The function always returns 0.
int RtlRunFrame(uint32_t pad_word) {
    apply_multitap_setting_once();
    hand_pads_to_console(pad_word);
    open_frame_timeline();
    run_game_frame_under_watchdog();
    if (g_framedump_callback) g_framedump_callback(snes_frame_counter, g_ram);
    ppudma_frame_snapshot(snes_frame_counter);
    rtl_frame_traces_write();
    snes_frame_counter++;
    Tier2CoverageTick();
    if (!g_rtl_speculative_frame) {
        sync_apu_to_frame_boundary();
        snes_mod_runtime_frame_tick_c();
    }
    count_frames_per_second();
    return 0;
}

// The state is masked and its opposite directions are cancelled before use. The joypad is updated
// even when there is no console, in which case null is returned.
Snes *RtlSetPadState(int pad, uint16_t state) {
    state = cancel_opposite_directions(state & kPadMask);
    joypad_set_pad(pad, state);
    if (!g_snes) return nullptr;
    if (pad == 0) g_snes->input1 = state;
    if (pad == 1) g_snes->input2 = state;
    return g_snes;
}

uint16_t RtlGetPadState(int pad) {
    return joypad_get_pad(pad);
}

void RtlSetPadConnected(int pad, bool on) {
    joypad_set_connected(pad, on);
}

bool RtlGetPadConnected(int pad) {
    return joypad_get_connected(pad);
}

void RtlSetMultitap(int port, bool on) {
    joypad_set_multitap(port, on);
}

bool RtlGetMultitap(int port) {
    return joypad_get_multitap(port);
}

int RtlPlayerCount(void) {
    return joypad_player_count();
}

void RtlSetSpeculativeFrame(bool speculative) {
    g_rtl_speculative_frame = speculative;
}

bool RtlSpeculativeFrame(void) {
    return g_rtl_speculative_frame;
}

void RtlEnableExtendedFrameTiming(void) {
    g_extended_frame_timing = true;
}

bool rtl_apu_extended_frame_timing(void) {
    return g_extended_frame_timing;
}

double RtlLastFramePeriods(void) {
    // Returns 1.0 without extended timing or before any boundary has been recorded. For example, a
    // last frame of 25,632 guest cycles gives 1.5.
    if (!g_extended_frame_timing || !g_apu_frame_clock[3]) return 1.0;
    return (double)g_apu_frame_clock[3] / (double)kRtlApuCyclesPerFrame;
}

bool rtl_apu_frame_timeline_active(void) {
    return g_apu_frame_time_valid;
}

// Without extended timing the elapsed time is clamped to one clock short of a field, so the result
// stays below the next frame's base. For example, half a field into frame N gives N x 17,088 +
// 8,544.
uint64_t rtl_apu_frame_guest_cycle(uint64_t master) {
    if (g_extended_frame_timing)
        return g_apu_frame_clock[1] + scaled_guest_cycles(master, g_apu_frame_clock[0]);
    uint64_t elapsed = master < g_apu_frame_start_master ? 0 : master - g_apu_frame_start_master;
    if (elapsed > kSnesClocksPerField - 1) elapsed = kSnesClocksPerField - 1;
    return elapsed * kRtlApuCyclesPerFrame / kSnesClocksPerField +
           (uint64_t)snes_frame_counter * kRtlApuCyclesPerFrame;
}

// With extended timing this is the last recorded boundary target [2]. Otherwise it is the current
// frame count times 17,088.
uint64_t rtl_apu_next_frame_guest_cycle(void) {
    if (g_extended_frame_timing) return g_apu_frame_clock[2];
    return (uint64_t)snes_frame_counter * kRtlApuCyclesPerFrame;
}

// Clearing the valid flag makes rtl_apu_frame_timeline_active report false until the next
// RtlRunFrame reopens the timeline.
void rtl_frame_timeline_reset(uint64_t master) {
    memset(g_apu_frame_clock, 0, sizeof(g_apu_frame_clock));
    snes_frame_counter = 0;
    g_apu_frame_start_master = master;
    g_apu_frame_time_valid = false;
}

// A null output pointer is skipped.
void rtl_apu_snapshot_pacing(uint64_t *start_out, bool *valid_out) {
    if (start_out) *start_out = g_apu_frame_start_master;
    if (valid_out) *valid_out = g_apu_frame_time_valid;
}

void rtl_apu_restore_pacing(uint64_t start, bool valid) {
    g_apu_frame_start_master = start;
    g_apu_frame_time_valid = valid;
}

// Gives the caller direct read and write access to all four timeline words.
uint64_t *rtl_apu_frame_clock_words(void) {
    return g_apu_frame_clock;
}

// Both totals stay at zero unless QUARNEL_PHASE_MS was set during boundary syncs.
void rtl_apu_perf_snapshot(uint64_t *ns_out, uint64_t *calls_out) {
    if (ns_out) *ns_out = s_apu_boundary_ns;
    if (calls_out) *calls_out = s_apu_boundary_calls;
}
