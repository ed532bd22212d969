// The SA-1's H/V timer: an H counter in master clocks and a V counter of
// lines, ticked once per master clock, with a match that marks the timer
// IRQ pending.
//
// One tick: H := H + 1; in H/V mode (TMC bit 7 clear) H passes 1,363 to 0
// and V then passes 261 to 0; in linear mode H passes 2,047 to 0 and V
// counts modulo 512. A counter found beyond its range (after a mode switch
// or a load) goes to 0 at its next step. With the H match enabled, a tick
// whose new H equals HCNT x 4 (and, with the V match too, whose V equals
// VCNT) matches; with only the V match enabled, a tick where H wraps to 0
// and the new V equals VCNT matches.
//
// The counters advance in closed form: a span that does not wrap H is one
// addition and one comparison, whatever it covers (inline, in
// sa1_internal.h), and a span that wraps is a few divisions. Nothing here
// loops per tick, so idling over a whole frame costs the same as one
// instruction.
#include "coprocessors/sa1_internal.h"

namespace {

enum : uint32_t {
    kHvLines = 262,     // H/V mode: V counts 0-261
    kLinearLines = 512, // linear mode: V counts modulo 512
};

struct TimerCounters {
    uint32_t h;
    uint16_t v;
};

uint32_t dots_per_line(const Sa1 *sa1) {
    return sa1->reg.timerLinear ? kSa1TimerLinearDots : kSa1TimerHvDots;
}

// V after `lines` line steps.
uint16_t step_lines(const Sa1 *sa1, uint16_t v, uint64_t lines) {
    if (lines == 0) return v;
    if (sa1->reg.timerLinear) return (uint16_t)((v + (lines & (kLinearLines - 1))) & 0x1FF);
    if (v >= kHvLines) { // beyond the range: the first step goes to 0
        v = 0;
        lines--;
    }
    return (uint16_t)((v + lines % kHvLines) % kHvLines);
}

// Ticks until H next wraps to 0 (the tick of the wrap included).
uint32_t ticks_to_wrap(uint32_t h, uint32_t dots) {
    return h < dots ? dots - h : 1;
}

TimerCounters counters_after(const Sa1 *sa1, TimerCounters c, uint64_t ticks) {
    uint32_t dots = dots_per_line(sa1);
    uint32_t wrap = ticks_to_wrap(c.h, dots);
    if (ticks < wrap) return {c.h + (uint32_t)ticks, c.v};
    ticks -= wrap;
    return {(uint32_t)(ticks % dots), step_lines(sa1, c.v, 1 + ticks / dots)};
}

// Line steps from v until V equals `line` (at least 1); 0 when it never
// does.
uint64_t lines_until(const Sa1 *sa1, uint16_t v, uint32_t line) {
    if (sa1->reg.timerLinear) {
        if (line >= kLinearLines) return 0;
        return ((line - v - 1u) & (kLinearLines - 1)) + 1;
    }
    if (line >= kHvLines) return 0;
    if (v >= kHvLines) return line + 1u;
    return (line + kHvLines - v - 1u) % kHvLines + 1;
}

// The H value a matching tick leaves: HCNT x 4 with the H match, 0 (the
// wrap) with only the V match.
uint32_t match_dot(const Sa1 *sa1) {
    return sa1->reg.timerHEnable ? (uint32_t)sa1->reg.hcnt * 4 : 0;
}

bool match_enabled(const Sa1 *sa1) {
    return sa1->reg.timerHEnable || sa1->reg.timerVEnable;
}

} // namespace

uint64_t sa1_timer_ticks_to_match(const Sa1 *sa1) {
    if (!match_enabled(sa1)) return UINT64_MAX;
    uint32_t dots = dots_per_line(sa1);
    uint32_t target = match_dot(sa1);
    if (target >= dots) return UINT64_MAX; // H never holds it
    uint32_t h = sa1->hCounter;
    // First tick whose new H is the target; then one every line.
    uint64_t first = h < dots ? (uint64_t)(target + dots - h - 1) % dots + 1 : (uint64_t)target + 1;
    if (!sa1->reg.timerVEnable) return first;
    TimerCounters at = counters_after(sa1, {h, sa1->vCounter}, first);
    if (at.v == sa1->reg.vcnt) return first;
    uint64_t lines = lines_until(sa1, at.v, sa1->reg.vcnt);
    if (lines == 0) return UINT64_MAX;
    return first + lines * dots;
}

void sa1_timer_advance_across_lines(Sa1 *sa1, uint64_t clocks) {
    if (!sa1->reg.timerIrqPending && match_enabled(sa1) &&
        sa1_timer_ticks_to_match(sa1) <= clocks) {
        sa1->reg.timerIrqPending = 1;
    }
    TimerCounters after = counters_after(sa1, {sa1->hCounter, sa1->vCounter}, clocks);
    sa1->hCounter = after.h;
    sa1->vCounter = after.v;
}
