// APU catch-up, timed APU-port writes and the port observers.
#include "runtime/apu_sync.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "console/snes.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"

#include <stdio.h>
#include <stdlib.h>

uint64_t g_apu_last_sync_master;
uint64_t g_apu_pace_cycles_estimate;
uint64_t g_apu_last_sync_cycles;
uint64_t g_main_cpu_cycles_estimate;
// Set by the interpreter when it times the APU itself; while set, catch_up_by_account skips
// crediting port touches and a sync stays plannable even outside a frame.
bool g_interp_apu_driving;

namespace {

// Each list is a fixed array of this many observers; nothing is allocated.
enum { kObserverCapacity = 8 };
const uint64_t kSyncBudget = 1048576;

template <typename Fn>
struct ObserverList {
    Fn *fns[kObserverCapacity];
    int count;

    // Null is refused with 0, and a function already listed returns 1 without a second entry, so
    // it is never called twice per access; a full list refuses with 0.
    int add(Fn *fn) {
        if (!fn) return 0;
        for (int i = 0; i < count; i++)
            if (fns[i] == fn) return 1;
        if (count == kObserverCapacity) return 0;
        fns[count++] = fn;
        return 1;
    }

    // Shifts the later entries down over the first match so registration order is kept; a function
    // not in the list leaves it unchanged.
    void remove(Fn *fn) {
        for (int i = 0; i < count; i++) {
            if (fns[i] != fn) continue;
            for (int j = i + 1; j < count; j++) fns[j - 1] = fns[j];
            count--;
            return;
        }
    }
};

ObserverList<RtlApuPortReadObserver> s_read_observers;
ObserverList<RtlApuPortObserver> s_write_observers;

double s_touch_scale = -1.0; // < 0: not read yet

// Reads the variable once: the pacing counter grows by 256 per touch, so the scale is the
// configured cycles per touch over 256 (512 gives 2.0); unset, unparsable or non-positive values
// give 1.0.
double touch_scale(void) {
    if (s_touch_scale < 0.0) {
        const char *value = getenv("QUARNEL_APU_TOUCH_CYCLES");
        double cycles = value ? atof(value) : 0.0;
        s_touch_scale = cycles > 0.0 ? cycles / 256.0 : 1.0;
    }
    return s_touch_scale;
}

// Wall-clock drive of the catch-up account, for when nothing consumes
// audio: the S-DSP ring's read counter last seen, the wall time it was seen
// to move and the wall time of the last call.
uint32_t s_last_sample_read;
uint64_t s_consume_seen_ms;
uint64_t s_wall_last_ms;
// A consumer counts as quiet once the read counter has not moved for 250 ms; each quiet call
// credits at most 32 ms at 1,024 APU cycles per ms.
const uint64_t kConsumerQuietMs = 250, kMaxWallStepMs = 32;
const uint64_t kApuCyclesPerMs = 1024;
const uint64_t kPaceCheckMasterClocks = 1024;

// Run-ahead is never active in this program (its settings layer is a stub),
// so the wall clock always drives when the consumer is quiet.
void drive_by_wall_clock(void) {
    // s_wall_last_ms is updated on every call, active or quiet, so the first quiet call credits
    // only the time since the previous call, capped: 100 ms gives 32 × 1,024 = 32,768 cycles.
    uint64_t now = audio_trace_wall_ms();
    Dsp *dsp = g_snes->apu->dsp;
    uint32_t read = dsp->ringRead;
    bool consumer_active;
    if (read != s_last_sample_read) {
        s_last_sample_read = read;
        s_consume_seen_ms = now;
        consumer_active = true;
    } else {
        consumer_active = now - s_consume_seen_ms < kConsumerQuietMs;
    }
    uint64_t credited = 0;
    if (!consumer_active) {
        uint64_t elapsed = now - s_wall_last_ms;
        credited = (elapsed < kMaxWallStepMs ? elapsed : kMaxWallStepMs) * kApuCyclesPerMs;
        g_snes->apuCatchupCycles += (double)credited;
    }
    s_wall_last_ms = now;
    audio_trace_on_pace(consumer_active, credited);
}

void catch_up_by_account(void) {
    // Port touches are credited only when the interpreter is not timing the APU; the account is
    // then handed to snes_catchupApu either way.
    if (!g_interp_apu_driving) rtl_accumulate_apu_catchup();
    snes_catchupApu(g_snes);
}

uint64_t frame_guest_target(void) {
    return rtl_apu_frame_guest_cycle(g_cpu.master_clock);
}

} // namespace

void rtl_apu_catchup_reset(uint64_t master) {
    g_apu_last_sync_master = master;
    g_main_cpu_cycles_estimate = 0;
    g_apu_pace_cycles_estimate = 0;
    g_apu_last_sync_cycles = 0;
}

// Converts the pacing units since the last call into APU cycles at 2/7 each, after truncating the
// scaled count to a whole number: 1,024 units at scale 1.0 add 1,024 × 2 / 7 ≈ 292.6 cycles.
void rtl_accumulate_apu_catchup(void) {
    uint64_t touches = g_apu_pace_cycles_estimate - g_apu_last_sync_cycles;
    g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
    double scaled = (double)(uint64_t)((double)touches * touch_scale());
    g_snes->apuCatchupCycles += 2.0 * scaled / 7.0;
    g_apu_last_sync_master = g_cpu.master_clock;
    drive_by_wall_clock();
}

void rtl_apu_pace_check(void) {
    // Before the first frame no sync happens; afterwards syncs are spaced at least 1,024 master
    // clocks apart (last sync at 5,000, clock at 5,800: nothing happens).
    if (snes_frame_counter == 0) return;
    if (g_cpu.master_clock - g_apu_last_sync_master < kPaceCheckMasterClocks) return;
    RtlApuLock();
    g_apu_last_sync_master = g_cpu.master_clock;
    rtl_sync_apu_to_cpu_locked();
    RtlApuUnlock();
}

void rtl_sync_apu_to_cpu_locked(void) {
    rtl_sync_apu_to_master_locked(g_cpu.master_clock);
}

void rtl_sync_apu_to_master_locked(uint64_t master) {
    if (!rtl_apu_frame_timeline_active()) {
        catch_up_by_account();
        return;
    }
    // Inside a frame the cycles are counted into a plan first and then run, with the trace's
    // producer mark set only around the run.
    ApuPlan plan = apu_planStart(g_snes->apu);
    rtl_plan_apu_sync_to_master_locked(master, &plan); // in a frame: plannable
    audio_trace_set_producer(1);
    apu_runCycles(g_snes->apu, plan.cycles);
    audio_trace_set_producer(0);
}

bool rtl_apu_sync_plannable(void) {
    return g_interp_apu_driving || rtl_apu_frame_timeline_active();
}

void rtl_plan_apu_sync_to_master_locked(uint64_t master, ApuPlan *plan) {
    Apu *apu = g_snes->apu;
    if (!rtl_apu_frame_timeline_active()) {
        // Outside a frame the plan takes the whole catch-up account, emptying it.
        apu_planCycles(apu, plan, snes_takeApuCatchup(g_snes));
        return;
    }
    // Without a port write to anchor the APU to the guest's time there is
    // nothing to run.
    if (!apu->anchorValid) return;
    // Remembered so the trace gets only the cycles this sync added to a plan that may already hold
    // some.
    uint64_t before = plan->cycles;
    // The run toward the guest cycle is limited to 1,048,576 cycles; when it stops short the
    // shortfall is only logged.
    bool reached = apu_planToGuestCycle(apu, plan, rtl_apu_frame_guest_cycle(master), kSyncBudget);
    audio_trace_on_guest_sync(0, plan->cycles - before);
    if (!reached) fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
}

void rtl_apu_anchor_after_load_locked(void) {
    Apu *apu = g_snes->apu;
    // An anchor a port write already set is kept.
    if (!apu->anchorValid) apu_anchorGuestClock(apu, rtl_apu_next_frame_guest_cycle());
}

void RtlApuWrite(uint16_t address, uint8_t value) {
    // Observers see the write before the lock is taken; a write any of them takes neither reaches
    // the APU nor advances its catch-up.
    if (rtl_apu_port_observers_filter(address, value)) return;
    RtlApuLock();
    Apu *apu = g_snes->apu;
    // The four ports repeat across the range: $2141 and $2145 both give port 1.
    uint8_t port = address & 3;
    bool timed = rtl_apu_frame_timeline_active();
    // Outside a frame the APU first runs its owed cycles, so the write lands after them rather
    // than before.
    if (!timed) catch_up_by_account();
    audio_trace_on_cpu_port_write(port, value);
    if (timed) {
        // When the scheduler refuses the write the APU is stepped one cycle and the write offered
        // again, until it is accepted.
        uint64_t target = frame_guest_target();
        while (!apu_schedulePortWrite(apu, port, value, target)) apu_cycle(apu);
    } else {
        apu_writePortNow(apu, port, value);
    }
    RtlApuUnlock();
}

int RtlAddApuPortReadObserver(RtlApuPortReadObserver *fn) {
    return s_read_observers.add(fn);
}

void RtlRemoveApuPortReadObserver(RtlApuPortReadObserver *fn) {
    s_read_observers.remove(fn);
}

int RtlAddApuPortObserver(RtlApuPortObserver *fn) {
    return s_write_observers.add(fn);
}

void RtlRemoveApuPortObserver(RtlApuPortObserver *fn) {
    s_write_observers.remove(fn);
}

uint8_t rtl_apu_port_observers_read(uint16_t address, uint8_t value) {
    // Stops at the first observer that reports handling the read; later observers are skipped, and
    // each sees the byte as earlier ones left it.
    for (int i = 0; i < s_read_observers.count; i++)
        if (s_read_observers.fns[i](address, &value)) break;
    return value;
}

int rtl_apu_port_observers_filter(uint16_t address, uint8_t value) {
    int taken = 0;
    for (int i = 0; i < s_write_observers.count; i++)
        if (s_write_observers.fns[i](address, value)) taken = 1;
    return taken;
}
