// The host clock: see host_clock.h.
#include "host/host_clock.h"

#include <math.h>

namespace {

// These are the display rates snes_host_valid_fps accepts besides 0.
const int kDisplayRates[] = {60, 90, 120, 144, 165, 240, 360};

bool usable_rate(double hz) {
    // isfinite rejects NaN and infinities; together with hz > 0, this also turns away 0 and
    // negative rates.
    return isfinite(hz) && hz > 0;
}

} // namespace

SnesHostClock snes_host_clock_reset(SnesHostClock *clock, double now, double simulation_hz,
                                    double presentation_hz) {
    SnesHostClock fresh = {};
    fresh.simulation_hz = usable_rate(simulation_hz) ? simulation_hz : kSnesHostDefaultSimulationHz;
    fresh.presentation_hz = usable_rate(presentation_hz) ? presentation_hz : 60.0;
    fresh.next_simulation = now;
    fresh.next_presentation = now;
    // The clock may be null; the fresh record is then only returned.
    if (clock) *clock = fresh;
    return fresh;
}

bool snes_host_clock_simulation_due(const SnesHostClock *clock, double now) {
    return now >= clock->next_simulation;
}

double snes_host_clock_simulation_done(SnesHostClock *clock, double now, bool keep_backlog,
                                       double periods) {
    // Advancing from the previous deadline rather than from `now` keeps the average rate exact. At
    // 60.0988 Hz with periods 1, each step adds about 16.64 ms.
    double next = clock->next_simulation + periods / clock->simulation_hz;
    // With a deadline of 1.00 and now at 1.10 at 60 Hz, the next deadline becomes 1.1167 and the
    // missed frames are dropped. keep_backlog instead leaves 1.0167, so frames stay due until the
    // loop catches up.
    if (!keep_backlog && next < now) next = now + 1.0 / clock->simulation_hz;
    clock->next_simulation = next;
    clock->simulated++;
    return clock->simulation_hz;
}

bool snes_host_clock_presentation_due(const SnesHostClock *clock, double now) {
    return now >= clock->next_presentation;
}

double snes_host_clock_presentation_done(SnesHostClock *clock, double now) {
    double period = 1.0 / clock->presentation_hz;
    double late = now - clock->next_presentation;
    // At 60 Hz with a deadline of 1.000 and now at 1.040, late is 0.040 and missed is floor(2.4) =
    // 2. The next deadline becomes 1.000 + 3/60 = 1.050, still in phase with the original slots.
    double missed = floor((late > 0 ? late : 0) / period);
    clock->presented++;
    clock->skipped += (uint64_t)missed;
    clock->next_presentation += (missed + 1) * period;
    return clock->next_presentation;
}

double snes_host_clock_alpha(const SnesHostClock *clock, double now) {
    // The remaining time multiplied by the rate is the fraction of the period still to go. At 60
    // Hz with 5 ms left, alpha is 1 - 0.3 = 0.7; an overdue frame clamps to 1.
    double alpha = 1.0 - (clock->next_simulation - now) * clock->simulation_hz;
    if (alpha < 0) return 0;
    if (alpha > 1) return 1;
    return alpha;
}

double snes_host_clock_next_deadline(const SnesHostClock *clock) {
    return clock->next_simulation < clock->next_presentation ? clock->next_simulation
                                                             : clock->next_presentation;
}

bool snes_host_valid_fps(int rate) {
    if (rate == 0) return true;
    for (int known : kDisplayRates)
        if (rate == known) return true;
    return false;
}

double snes_host_presentation_hz(int rate, double measured) {
    // A rate of 144 returns 144. An unlisted rate such as 75, or 0, falls through to the measured
    // value.
    if (rate != 0 && snes_host_valid_fps(rate)) return rate;
    if (!isfinite(measured) || measured < 1) return 60;
    return measured < 360 ? measured : 360;
}
