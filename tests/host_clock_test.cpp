// The host clock: resets with unusable rates, the backlog rule, skipped
// presentation slots, the blend factor and the presentation-rate helper.
#include "host/host_clock.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

// Each case starts from a clock whose members are all nonzero, so the checks show that reset
// rewrites both rates, both deadlines and all three counters. A zero, negative, NaN or infinite
// rate falls back to kSnesHostDefaultSimulationHz for simulation and 60 Hz for presentation, while
// 50 and 75 are kept as given.
TEST(HostClock, ResetReplacesUnusableRates) {
    struct Case {
        double simulation, presentation, want_simulation, want_presentation;
    };
    const Case cases[] = {
        {50.0, 75.0, 50.0, 75.0},
        {0.0, 0.0, kSnesHostDefaultSimulationHz, 60.0},
        {-1.0, NAN, kSnesHostDefaultSimulationHz, 60.0},
        {INFINITY, -INFINITY, kSnesHostDefaultSimulationHz, 60.0},
    };
    for (const Case &c : cases) {
        SnesHostClock clock = {1, 2, 3, 4, 5, 6, 7};
        snes_host_clock_reset(&clock, 10.0, c.simulation, c.presentation);
        EXPECT_EQ(clock.simulation_hz, c.want_simulation);
        EXPECT_EQ(clock.presentation_hz, c.want_presentation);
        EXPECT_EQ(clock.next_simulation, 10.0);
        EXPECT_EQ(clock.next_presentation, 10.0);
        // The counters are unsigned, so a sum of zero here means each of the three was cleared.
        EXPECT_EQ(clock.simulated + clock.presented + clock.skipped, 0u);
    }
}

// Without the keep flag, a late frame moves the deadline to its finish time plus one period,
// dropping the missed slots. With the flag, each frame moves the deadline one period from the last
// one, so frames run back to back until the clock catches up.
TEST(HostClock, LateFrameDropsTheBacklogUnlessKept) {
    const double period = 1.0 / 60.0;
    SnesHostClock clock;
    snes_host_clock_reset(&clock, 0.0, 60.0, 60.0);
    // The frame due at 0 ends 0.3 s late.
    snes_host_clock_simulation_done(&clock, 0.3, false, 1.0);
    // 0.3 + 1/60 ≈ 0.3167, which is past 0.3, so no frame is due at 0.3.
    EXPECT_NEAR(clock.next_simulation, 0.3 + period, 1e-12);
    EXPECT_FALSE(snes_host_clock_simulation_due(&clock, 0.3));

    snes_host_clock_reset(&clock, 0.0, 60.0, 60.0);
    int back_to_back = 0;
    double now = 0.3;
    // Each pass moves the deadline by one period from 0, so the loop stops at the first deadline
    // after 0.3, which is 19/60 ≈ 0.3167.
    while (snes_host_clock_simulation_due(&clock, now)) {
        snes_host_clock_simulation_done(&clock, now, true, 1.0);
        back_to_back++;
    }
    EXPECT_EQ(back_to_back, 19); // deadlines 0, 1/60, ..., 18/60 lie at or before 0.3
    EXPECT_EQ(clock.simulated, 19u);
}

TEST(HostClock, LongerFramesMoveTheDeadlineByTheirPeriods) {
    SnesHostClock clock;
    snes_host_clock_reset(&clock, 5.0, 60.0, 60.0);
    // A frame of 2.5 periods moves the deadline by 2.5/60 ≈ 0.0417 s, giving about 5.0417. The
    // returned value equals the 60 Hz rate given to reset.
    EXPECT_EQ(snes_host_clock_simulation_done(&clock, 5.0, false, 2.5), 60.0);
    EXPECT_NEAR(clock.next_simulation, 5.0 + 2.5 / 60.0, 1e-12);
}

// At 100 Hz the period is 0.01 s. Finishing at 1.025 passes the slots at 1.01 and 1.02, which are
// counted as skipped, and the next slot is 1.03, the first one after the finish time.
TEST(HostClock, LatePresentationCountsSkippedSlots) {
    SnesHostClock clock;
    snes_host_clock_reset(&clock, 1.0, 60.0, 100.0);
    double next = snes_host_clock_presentation_done(&clock, 1.0 + 0.025); // 2.5 periods late
    EXPECT_EQ(clock.presented, 1u);
    EXPECT_EQ(clock.skipped, 2u);
    EXPECT_NEAR(next, 1.03, 1e-12);
    // On time: the next slot, nothing skipped.
    next = snes_host_clock_presentation_done(&clock, 1.03);
    EXPECT_EQ(clock.skipped, 2u);
    EXPECT_NEAR(next, 1.04, 1e-12);
}

// The loop steps by 0.5 ms for one second, so the clock sees about two presentation slots per
// simulation frame. Alpha must stay within 0..1 at every present.
TEST(HostClock, DecoupledPresentationAt120HzBlendsBetweenFrames) {
    const double sim = kSnesHostDefaultSimulationHz;
    SnesHostClock clock;
    snes_host_clock_reset(&clock, 0.0, sim, 120.0);
    int presented = 0, simulated = 0;
    double last_alpha_before_frame = -1;
    for (double now = 0.0; now < 1.0; now += 0.0005) {
        if (snes_host_clock_simulation_due(&clock, now)) {
            snes_host_clock_simulation_done(&clock, now, false, 1.0);
            simulated++;
        }
        if (snes_host_clock_presentation_due(&clock, now)) {
            double alpha = snes_host_clock_alpha(&clock, now);
            EXPECT_GE(alpha, 0.0);
            EXPECT_LE(alpha, 1.0);
            last_alpha_before_frame = alpha;
            snes_host_clock_presentation_done(&clock, now);
            presented++;
        }
    }
    EXPECT_NEAR(simulated, 60, 1);
    EXPECT_NEAR(presented, 120, 1);
    EXPECT_GE(last_alpha_before_frame, 0.0);
    // Halfway through a simulation period alpha is one half; at its start 0.
    snes_host_clock_reset(&clock, 0.0, 60.0, 120.0);
    // After this frame the next simulation deadline is 1/60, so 1/120 lies halfway through the
    // period and gives 0.5. At 1.0, well past the deadline, alpha stops at 1.
    snes_host_clock_simulation_done(&clock, 0.0, false, 1.0);
    EXPECT_NEAR(snes_host_clock_alpha(&clock, 1.0 / 120.0), 0.5, 1e-9);
    EXPECT_EQ(snes_host_clock_alpha(&clock, 0.0), 0.0);
    EXPECT_EQ(snes_host_clock_alpha(&clock, 1.0), 1.0);
}

TEST(HostClock, NextDeadlineIsTheEarlierOne) {
    SnesHostClock clock;
    snes_host_clock_reset(&clock, 0.0, 60.0, 120.0);
    // Presentation is still due at 0, which is earlier than the simulation deadline of 1/60.
    snes_host_clock_simulation_done(&clock, 0.0, false, 1.0);
    EXPECT_EQ(snes_host_clock_next_deadline(&clock), 0.0);
    snes_host_clock_presentation_done(&clock, 0.0);
    // Once the presentation at 0 is done, its next slot is 1/120, which is now earlier than 1/60.
    EXPECT_NEAR(snes_host_clock_next_deadline(&clock), 1.0 / 120.0, 1e-12);
}

// A rate that snes_host_valid_fps accepts, such as 60, 144 or 165, is used as given. A rate it
// rejects (0, 75, 361) defers to the measured value, which is capped at 360, and NaN or 0.5 give
// 60. For example, 75 with 74.9 measured gives 74.9, and 0 with 500 measured gives 360.
TEST(HostClock, PresentationRateHelper) {
    struct Case {
        int rate;
        double measured, want;
    };
    const Case cases[] = {
        {75, 74.9, 74.9}, {0, 500, 360}, {144, 0, 144},   {60, 59.94, 60},
        {0, NAN, 60},     {0, 0.5, 60},  {361, 200, 200}, {165, 1000, 165},
    };
    for (const Case &c : cases)
        EXPECT_EQ(snes_host_presentation_hz(c.rate, c.measured), c.want) << c.rate;
    for (int rate : {0, 60, 90, 120, 144, 165, 240, 360}) EXPECT_TRUE(snes_host_valid_fps(rate));
    for (int rate : {30, 59, 75, 100, 361, -60}) EXPECT_FALSE(snes_host_valid_fps(rate));
}

} // namespace
