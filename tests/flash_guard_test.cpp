// Flash guard: large jumps of the sampled channel means are softened toward
// the previous output for at most two frames in a row, and for as long as
// the jumps keep reversing direction; the limit switches it off; alpha bytes
// and row padding are left alone; the counters survive resets and new sizes.
#include "presentation/flash_guard.h"
#include "support/padded_frame.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

uint32_t grey(uint32_t level) {
    return level * 0x00010101u;
}

struct Frame {
    int width, height;
    uint32_t colour;
    int want_result;
    uint32_t want_out; // every pixel of the output
};

struct WantStats {
    uint64_t frames_seen, frames_limited, reversals;
    uint32_t max_delta, flicker_active;
};

void expect_stats(const RedavaFlashGuard *guard, const WantStats &want) {
    RedavaFlashGuardStats stats;
    redava_flash_guard_get_stats(guard, &stats);
    EXPECT_EQ(stats.frames_seen, want.frames_seen);
    EXPECT_EQ(stats.frames_limited, want.frames_limited);
    EXPECT_EQ(stats.reversals, want.reversals);
    EXPECT_EQ(stats.max_delta, want.max_delta);
    EXPECT_EQ(stats.flicker_active, want.flicker_active);
}

// Applies a solid frame and checks the result and every output pixel.
void apply_solid(RedavaFlashGuard *guard, const Frame &f) {
    PaddedFrame frame(f.width, f.height, 1, [&](int, int) { return f.colour; });
    EXPECT_EQ(redava_flash_guard_apply(guard, frame.data(), f.width, f.height, frame.pitch()),
              f.want_result);
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++)
            ASSERT_EQ(frame.at(x, y), f.want_out) << std::hex << "pixel " << std::dec << x << ","
                                                  << y << " of 0x" << std::hex << f.colour;
    EXPECT_TRUE(frame.padding_intact());
}

TEST(FlashGuard, SoftensLargeJumpsOfSolidFrames) {
    struct Case {
        const char *name;
        int limit;
        std::vector<Frame> frames;
        WantStats stats;
    } cases[] = {
        // 20 -> 220: e = 200, f = 3072 / 200 = 15, 20 + (200 * 15 >> 8) = 31;
        // then e = 189, f = 16, 31 + (189 * 16 >> 8) = 42; then two in a row
        // is the most without flicker.
        {"a jump is softened on two frames, then shown",
         12,
         {{8, 6, grey(20), 0, grey(20)},
          {8, 6, grey(220), 1, grey(31)},
          {8, 6, grey(220), 1, grey(42)},
          {8, 6, grey(220), 0, grey(220)},
          {8, 6, grey(220), 0, grey(220)}},
         {5, 2, 0, 200, 0}},
        // 220 -> 20: the negative product shifts arithmetically (rounds down):
        // 220 + (-200 * 15 >> 8) = 220 - 12.
        {"a jump down rounds toward darker",
         12,
         {{8, 6, grey(220), 0, grey(220)}, {8, 6, grey(20), 1, grey(208)}},
         {2, 1, 0, 200, 0}},
        // A change of exactly the limit is shown as it is, but counts as a
        // large change for flicker: back and forth is a reversal.
        {"changes up to the limit pass",
         12,
         {{8, 6, grey(100), 0, grey(100)},
          {8, 6, grey(112), 0, grey(112)},
          {8, 6, grey(100), 0, grey(100)}},
         {3, 0, 1, 12, 1}},
        {"limit 0 leaves every frame and counts nothing",
         0,
         {{8, 6, grey(20), 0, grey(20)},
          {8, 6, grey(220), 0, grey(220)},
          {8, 6, grey(20), 0, grey(20)}},
         {0, 0, 0, 0, 0}},
        // Red 20 -> 220 and blue 220 -> 20: the deltas sum to 0.
        {"red up with blue down is softened but never flicker",
         12,
         {{8, 6, 0x001464DC, 0, 0x001464DC},
          {8, 6, 0x00DC6414, 1, 0x001F64D0},
          {8, 6, 0x001464DC, 0, 0x001464DC},
          {8, 6, 0x00DC6414, 1, 0x001F64D0},
          {8, 6, 0x00DC6414, 1, 0x002A64C4},
          {8, 6, 0x00DC6414, 0, 0x00DC6414}},
         {6, 3, 0, 200, 0}},
        // A new size starts afresh like a reset; the counters go on.
        {"a size change shows its first frame unchanged",
         12,
         {{8, 6, grey(20), 0, grey(20)},
          {8, 6, grey(220), 1, grey(31)},
          {5, 3, grey(220), 0, grey(220)},
          {5, 3, grey(20), 1, grey(208)},
          {8, 6, grey(220), 0, grey(220)}},
         {5, 2, 0, 200, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RedavaFlashGuard *guard = redava_flash_guard_create();
        ASSERT_NE(guard, nullptr);
        redava_flash_guard_set_limit(guard, c.limit);
        for (size_t i = 0; i < c.frames.size(); i++) {
            SCOPED_TRACE("frame " + std::to_string(i));
            apply_solid(guard, c.frames[i]);
        }
        expect_stats(guard, c.stats);
        redava_flash_guard_destroy(guard);
    }
}

// Dark and bright alternate: the first reversal starts one episode, the
// later ones keep it going, and while it goes on a held bright picture is
// softened for more than two frames in a row. Flicker ends 44 frames after
// the last reversal; a reversal after that starts a second episode.
TEST(FlashGuard, FlickerKeepsSofteningUntil44FramesAfterTheLastReversal) {
    RedavaFlashGuard *guard = redava_flash_guard_create();
    ASSERT_NE(guard, nullptr);
    const uint32_t dark = grey(16), bright = grey(240);
    auto apply = [&](uint32_t colour, uint32_t *out) {
        PaddedFrame frame(8, 4, 0, [&](int, int) { return colour; });
        int result = redava_flash_guard_apply(guard, frame.data(), 8, 4, frame.pitch());
        if (out) *out = frame.at(0, 0);
        return result;
    };
    auto flicker_active = [&] {
        RedavaFlashGuardStats stats;
        redava_flash_guard_get_stats(guard, &stats);
        return stats.flicker_active;
    };

    EXPECT_EQ(apply(dark, nullptr), 0);
    for (int i = 1; i <= 9; i++) {
        uint32_t out = 0;
        int result = apply(i % 2 ? bright : dark, &out);
        if (i % 2) {
            EXPECT_EQ(result, 1) << "bright frame " << i;
            EXPECT_LT(out & 0xFF, 40u) << "bright frame " << i;
        }
        EXPECT_EQ(flicker_active(), i >= 2 ? 1u : 0u) << "frame " << i;
    }
    RedavaFlashGuardStats stats;
    redava_flash_guard_get_stats(guard, &stats);
    EXPECT_EQ(stats.reversals, 1u);

    // The picture now stays bright: softening goes on past two in a row.
    int softened = 0;
    for (int held = 1; held <= 43; held++) {
        softened += apply(bright, nullptr);
        ASSERT_EQ(flicker_active(), 1u) << "held frame " << held;
    }
    EXPECT_GT(softened, 2);
    uint32_t out = 0;
    EXPECT_EQ(apply(bright, &out), 0);
    EXPECT_EQ(out, bright);
    EXPECT_EQ(flicker_active(), 0u);

    apply(dark, nullptr);
    apply(bright, nullptr);
    redava_flash_guard_get_stats(guard, &stats);
    EXPECT_EQ(stats.reversals, 2u);
    EXPECT_EQ(stats.flicker_active, 1u);

    // A reset forgets the flicker but keeps the counters.
    redava_flash_guard_reset(guard);
    EXPECT_EQ(flicker_active(), 0u);
    EXPECT_EQ(apply(dark, &out), 0);
    EXPECT_EQ(out, dark);
    redava_flash_guard_get_stats(guard, &stats);
    EXPECT_EQ(stats.reversals, 2u);
    EXPECT_EQ(stats.frames_seen, 1u + 9u + 44u + 2u + 1u);
    redava_flash_guard_destroy(guard);
}

// Patterned frames with padded rows: the sampled pixels (every fourth of
// every second row) carry the means, the others and the alpha bytes vary
// freely. Each output byte is prev + ((cur - prev) * f >> 8) with f = 15,
// alpha is the current frame's, and the padding stays untouched.
TEST(FlashGuard, SoftensEveryPixelKeepingAlphaAndPadding) {
    const int width = 7, height = 5;
    auto sampled = [](int x, int y) { return x % 4 == 0 && y % 2 == 0; };
    auto make = [&](uint32_t level, uint32_t salt) {
        return PaddedFrame(width, height, 3, [=](int x, int y) {
            uint32_t alpha = (uint32_t)(x * 37 + y * 11 + salt) & 0xFF;
            uint32_t colour = sampled(x, y)
                                  ? grey(level)
                                  : (((uint32_t)(x * 0x2B1D7 + y * 0x91F3) ^ salt) & 0x00FFFFFFu);
            return alpha << 24 | colour;
        });
    };
    RedavaFlashGuard *guard = redava_flash_guard_create();
    ASSERT_NE(guard, nullptr);
    PaddedFrame before = make(20, 0x5A);
    ASSERT_EQ(redava_flash_guard_apply(guard, before.data(), width, height, before.pitch()), 0);
    EXPECT_EQ(before.words, make(20, 0x5A).words);

    PaddedFrame frame = make(220, 0xC3);
    const PaddedFrame input = make(220, 0xC3);
    ASSERT_EQ(redava_flash_guard_apply(guard, frame.data(), width, height, frame.pitch()), 1);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t prev = before.at(x, y), cur = input.at(x, y), want = cur & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                int p = (int)(prev >> shift & 0xFF), c = (int)(cur >> shift & 0xFF);
                want |= (uint32_t)(p + (((c - p) * 15) >> 8)) << shift;
            }
            ASSERT_EQ(frame.at(x, y), want) << "pixel " << x << "," << y;
        }
    EXPECT_TRUE(frame.padding_intact());
    redava_flash_guard_destroy(guard);
}

TEST(FlashGuard, LimitAndStatsEdges) {
    RedavaFlashGuard *guard = redava_flash_guard_create();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(redava_flash_guard_get_limit(guard), 12);
    const struct { int set, want; } limits[] = {{300, 255}, {-5, 0}, {40, 40}, {0, 0}, {255, 255}};
    for (const auto &l : limits) {
        redava_flash_guard_set_limit(guard, l.set);
        EXPECT_EQ(redava_flash_guard_get_limit(guard), l.want) << "set " << l.set;
    }
    redava_flash_guard_set_limit(nullptr, 5);
    EXPECT_EQ(redava_flash_guard_get_limit(nullptr), 0);

    RedavaFlashGuardStats stats;
    memset(&stats, 0xA5, sizeof(stats));
    redava_flash_guard_get_stats(nullptr, &stats);
    EXPECT_EQ(stats.frames_seen, 0u);
    EXPECT_EQ(stats.max_delta, 0u);
    EXPECT_EQ(stats.flicker_active, 0u);
    redava_flash_guard_get_stats(guard, nullptr);

    // Refused frames change nothing and are not counted.
    uint32_t pixels[8] = {};
    EXPECT_EQ(redava_flash_guard_apply(nullptr, pixels, 2, 2, 8), 0);
    EXPECT_EQ(redava_flash_guard_apply(guard, nullptr, 2, 2, 8), 0);
    EXPECT_EQ(redava_flash_guard_apply(guard, pixels, 0, 2, 8), 0);
    EXPECT_EQ(redava_flash_guard_apply(guard, pixels, 2, 2, 4), 0);
    EXPECT_EQ(redava_flash_guard_apply(guard, pixels, 2, 2, 10), 0);
    expect_stats(guard, {0, 0, 0, 0, 0});

    // The buffer grows with the frames and never shrinks.
    redava_flash_guard_set_limit(guard, 12);
    std::vector<uint32_t> big(6 * 4), small(3 * 2);
    redava_flash_guard_apply(guard, big.data(), 6, 4, 24);
    redava_flash_guard_apply(guard, small.data(), 3, 2, 12);
    EXPECT_EQ(guard->capacity, 24u);
    EXPECT_EQ(guard->width, 3);
    redava_flash_guard_destroy(guard);
    redava_flash_guard_destroy(nullptr);
    redava_flash_guard_reset(nullptr);
}

} // namespace
