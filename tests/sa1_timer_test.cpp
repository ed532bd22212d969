// The SA-1's H/V timer on a bare chip held in reset (the timer runs while
// the chip idles): the documented match cases worked out by hand, the $2302
// latch, and the closed-form advance against the rule applied one master
// clock at a time.
#include "coprocessors/sa1.h"
#include "support/bare_chip.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

class Sa1Timer : public ::testing::Test {
  protected:
    Sa1Timer() : chip(ChipKind::kSa1, std::vector<uint8_t>(0x8000), 0x2000), sa1(chip.as<Sa1>()) {
        chip.sync(0); // anchors the position at 0
    }

    // TMC bits: 0 H match, 1 V match, 7 linear.
    void program(uint8_t tmc, uint16_t hcnt, uint16_t vcnt) {
        sa1_bus_write(sa1, 0x002210, tmc);
        sa1_bus_write(sa1, 0x002212, (uint8_t)hcnt);
        sa1_bus_write(sa1, 0x002213, (uint8_t)(hcnt >> 8));
        sa1_bus_write(sa1, 0x002214, (uint8_t)vcnt);
        sa1_bus_write(sa1, 0x002215, (uint8_t)(vcnt >> 8));
    }
    // Idles the held chip by an even number of master clocks.
    void run(uint64_t clocks) { chip.sync(sa1_master_clock(sa1) + clocks); }
    bool pending() { return (sa1_bus_read(sa1, 0x002301) & 0x40) != 0; }

    BareChip chip;
    Sa1 *sa1;
};

struct MatchCase {
    const char *name;
    uint8_t tmc;
    uint16_t hcnt, vcnt;
    uint32_t h;
    uint16_t v;
    uint64_t quiet;   // clocks that pass without a match
    uint64_t matched; // further clocks after which the match has happened
};

// Every idle step is 2 clocks; the cases start at odd or even H so that
// the match tick falls at the end of the span.
const MatchCase kMatchCases[] = {
    // V only, VCNT 0: the tick where V wraps 261 -> 0 (H 1,362 -> 1,363,
    // then 1,363 -> 0 with V 0).
    {"V-only match on the 261->0 wrap", 0x02, 0, 0, 1362, 261, 0, 2},
    {"V-only waits for its line", 0x02, 0, 0, 1362, 5, 1364 * 256, 2},
    // H only: HCNT 100 matches the tick that makes H 400, on any line.
    {"H-only match at HCNT x 4", 0x01, 100, 0, 390, 7, 8, 2},
    {"H-only next line", 0x01, 100, 0, 402, 7, 1364 - 4, 2},
    // H and V: H 400 on line 3 only.
    {"H+V waits for the line", 0x03, 100, 3, 398, 2, 1364, 2},
    {"H+V on its line", 0x03, 100, 3, 398, 3, 0, 2},
    // Linear mode: H counts to 2,047, V to 511.
    {"linear V-only at line 300", 0x82, 0, 300, 2046, 299, 0, 2},
    {"linear H+V", 0x83, 500, 10, 1998, 10, 0, 2},
};

TEST_F(Sa1Timer, MatchesFallOnTheirTicks) {
    for (const MatchCase &c : kMatchCases) {
        SCOPED_TRACE(c.name);
        program(c.tmc, c.hcnt, c.vcnt);
        sa1->reg.timerIrqPending = 0;
        sa1->hCounter = c.h;
        sa1->vCounter = c.v;
        if (c.quiet) run(c.quiet);
        EXPECT_FALSE(pending()) << "no match yet";
        run(c.matched);
        EXPECT_TRUE(pending()) << "H " << sa1->hCounter << " V " << sa1->vCounter;
    }
}

TEST_F(Sa1Timer, NoMatchWhenNothingIsEnabledOrTheTargetIsOutOfReach) {
    program(0x00, 0, 0);
    run(1364 * 300);
    EXPECT_FALSE(pending());
    program(0x01, 400, 0); // 1,600 > 1,363: never reached in H/V mode
    run(1364 * 300);
    EXPECT_FALSE(pending());
    program(0x02, 0, 262); // no line 262 in H/V mode
    run(1364 * 300);
    EXPECT_FALSE(pending());
}

TEST_F(Sa1Timer, LatchReadsHOverFourAndV) {
    sa1_bus_write(sa1, 0x002211, 0); // H and V := 0
    sa1->hCounter = 1;
    run(1362); // H 1,363 on line 0
    EXPECT_EQ(sa1->hCounter, 1363u);
    EXPECT_EQ(sa1_bus_read(sa1, 0x002302), 340 & 0xFF);
    EXPECT_EQ(sa1_bus_read(sa1, 0x002303), 340 >> 8);
    run(2); // wraps to H 1 of line 1; the latch holds until the next read
    EXPECT_EQ(sa1_bus_read(sa1, 0x002304), 0);
    EXPECT_EQ(sa1_bus_read(sa1, 0x002302), 0);
    EXPECT_EQ(sa1_bus_read(sa1, 0x002304), 1);
}

// The rule one tick at a time, as written down; the closed form must land
// on the same counters and the same pending flag.
struct Reference {
    uint32_t h;
    uint16_t v;
    bool pending;
};

void reference_tick(Reference &t, const Sa1Registers &r) {
    uint32_t dots = r.timerLinear ? 2048 : 1364;
    t.h++;
    bool wrapped = false;
    if (t.h >= dots) {
        t.h = 0;
        wrapped = true;
        if (r.timerLinear) {
            t.v = (uint16_t)((t.v + 1) & 0x1FF);
        } else {
            t.v = (uint16_t)(t.v + 1 >= 262 ? 0 : t.v + 1);
        }
    }
    if (r.timerHEnable) {
        if (t.h == (uint32_t)r.hcnt * 4 && (!r.timerVEnable || t.v == r.vcnt)) t.pending = true;
    } else if (r.timerVEnable && wrapped && t.v == r.vcnt) {
        t.pending = true;
    }
}

TEST_F(Sa1Timer, ClosedFormAdvanceMatchesTickByTick) {
    std::mt19937 rng(1234);
    const uint8_t kModes[] = {0x00, 0x01, 0x02, 0x03, 0x81, 0x82, 0x83};
    for (int trial = 0; trial < 3000; trial++) {
        uint8_t tmc = kModes[rng() % 7];
        bool linear = tmc & 0x80;
        uint16_t hcnt = (uint16_t)(rng() % (linear ? 520 : 345));
        uint16_t vcnt = (uint16_t)(rng() % (linear ? 515 : 265));
        // Counters out of range too (a mode switch leaves them there).
        uint32_t h = rng() % 2100;
        uint16_t v = (uint16_t)(rng() % 520);
        uint64_t span = (trial % 3 == 0 ? rng() % 4000 : rng() % (1364 * 600)) & ~1ull;
        program(tmc, hcnt, vcnt);
        sa1->reg.timerIrqPending = 0;
        sa1->hCounter = h;
        sa1->vCounter = v;
        Reference ref = {h, v, false};
        for (uint64_t i = 0; i < span; i++) reference_tick(ref, sa1->reg);
        run(span); // one closed-form advance over the idle span
        ASSERT_EQ(sa1->hCounter, ref.h) << "trial " << trial;
        ASSERT_EQ(sa1->vCounter, ref.v) << "trial " << trial;
        ASSERT_EQ(sa1->reg.timerIrqPending != 0, ref.pending)
            << "trial " << trial << " tmc " << (int)tmc << " h " << h << " v " << v << " span "
            << span;
    }
}

} // namespace
