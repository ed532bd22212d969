// The host clock: the two schedules of the main loop, one for simulating
// frames at the game's rate and one for presenting pictures at the display's
// rate, kept apart so that a frame can be simulated without being shown and a
// picture shown between two simulated frames with a blend factor.
//
// Pure functions over a record; times are seconds of the performance counter.
#pragma once

#include <stdint.h>

struct SnesHostClock {
    double next_simulation;
    double next_presentation;
    double simulation_hz;
    double presentation_hz;
    uint64_t simulated;
    uint64_t presented;
    uint64_t skipped;
};

// The console's frame rate, used when a game gives none.
constexpr double kSnesHostDefaultSimulationHz = 60.098811862;

// A simulation rate that is not finite or not above 0 becomes the console's
// rate, a presentation rate likewise becomes 60; both deadlines are `now`
// and the counters 0.
SnesHostClock snes_host_clock_reset(SnesHostClock *clock, double now, double simulation_hz,
                                    double presentation_hz);
bool snes_host_clock_simulation_due(const SnesHostClock *clock, double now);
// Schedules the next frame `periods` frame periods after the last deadline;
// without `keep_backlog` a deadline already passed becomes one period after
// `now`. Returns the simulation rate.
double snes_host_clock_simulation_done(SnesHostClock *clock, double now, bool keep_backlog,
                                       double periods);
bool snes_host_clock_presentation_due(const SnesHostClock *clock, double now);
// Counts the presentation and the whole slots missed since its deadline and
// returns the next presentation deadline.
double snes_host_clock_presentation_done(SnesHostClock *clock, double now);
// How far `now` lies into the current simulation period, 0..1.
double snes_host_clock_alpha(const SnesHostClock *clock, double now);
double snes_host_clock_next_deadline(const SnesHostClock *clock);
// Whether `rate` is one of 0, 60, 90, 120, 144, 165, 240, 360.
bool snes_host_valid_fps(int rate);
// A presentation rate for game glue: `rate` when it is a common display rate,
// else the measured rate held to 1..360 (60 when it cannot be used).
double snes_host_presentation_hz(int rate, double measured);
