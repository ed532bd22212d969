// Frame blending: the first frame of a size is only stored (result 0), later
// ones are averaged per byte (rounded down) with the previous unblended frame
// (result 1), holding mode blends without storing and never stores, the
// buffer grows but never shrinks, rows honour the pitch, and bad arguments
// are refused without touching the stored frame.
#include "presentation/frame_blend.h"
#include "support/padded_frame.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string>
#include <vector>

namespace {

// Byte-by-byte average rounded down, worked out one byte at a time.
uint32_t byte_average(uint32_t a, uint32_t b) {
    // Each byte pair sums to at most 0x1FE, so halving keeps it within 8 bits and the shift back
    // never spills into the next byte; the top byte is averaged like the others.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
    return out;
}

// A patterned frame that differs per seed in every byte of every pixel.
PaddedFrame patterned(int width, int height, uint32_t seed) {
    return PaddedFrame(width, height, 2, [seed](int x, int y) {
        return (seed * 0x9E3779B1u) ^ ((uint32_t)x * 0x01030507u) ^ ((uint32_t)y * 0x0B0D1113u);
    });
}

// 0xFF with 0x00 gives 255 / 2 = 127, so 0x7F; in the last case each byte gives 1 / 2 = 0, whereas
// halving the whole 32-bit sum would give 0x00808080.
TEST(FrameBlend, AveragesEveryByteRoundedDown) {
    struct Case {
        uint32_t a, b, want;
    } cases[] = {
        {0x00FF0000, 0x00000000, 0x007F0000},
        {0x00010101, 0x00020202, 0x00010101},
        {0x80808080, 0x7F7F7F7F, 0x7F7F7F7F},
        {0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFE},
        // A low bit must not leak into the byte below.
        {0x01010100, 0x00000000, 0x00000000},
    };
    for (const Case &c : cases) {
        RedavaFrameBlend *blend = redava_frame_blend_create();
        ASSERT_NE(blend, nullptr);
        // The first call only stores b and returns 0; the second overwrites a in place with its
        // average against the stored b.
        uint32_t first = c.b, second = c.a;
        EXPECT_EQ(redava_frame_blend_apply(blend, &first, 1, 1, 4), 0);
        EXPECT_EQ(redava_frame_blend_apply(blend, &second, 1, 1, 4), 1);
        EXPECT_EQ(second, c.want) << std::hex << c.a << " with " << c.b;
        redava_frame_blend_destroy(blend);
    }
}

enum Op { kApply, kHolding, kReset };

// One action against the blend state; a kReset step passes no frame and only its capacity check
// applies.
struct Step {
    Op op;
    int width, height;
    uint32_t seed; // the frame passed in
    int want_result;
    // Seeds start at 1 in every case, so 0 is free to mean "no partner".
    uint32_t with;        // 0: frame left as it was; else averaged with this seed's frame
    // Capacity counts pixels, not bytes: 4 by 3 gives 12, 6 by 4 gives 24, 7 by 4 gives 28.
    size_t want_capacity; // 0: not checked
};

struct BlendCase {
    const char *name;
    std::vector<Step> steps;
};

TEST(FrameBlend, StoresBlendsAndHoldsAsTheFramesCome) {
    // In the holding case, the last apply blends seed 4 with seed 1 because holding never stored
    // seeds 2 or 3; after a 3 by 2 frame, 6 by 4 is again a new size, so it stores once (result 0)
    // before blending, and the capacity stays 24 until 7 by 4 needs 28.
    const BlendCase cases[] = {
        {"first stores, then each frame blends with the previous unblended one",
         {{kApply, 4, 3, 1, 0, 0, 12}, {kApply, 4, 3, 2, 1, 1, 0}, {kApply, 4, 3, 3, 1, 2, 0}}},
        {"a reset makes the next apply only store",
         {{kApply, 4, 3, 1, 0, 0, 0},
          {kApply, 4, 3, 2, 1, 1, 0},
          {kReset, 0, 0, 0, 0, 0, 12},
          {kApply, 4, 3, 3, 0, 0, 0},
          {kApply, 4, 3, 4, 1, 3, 0}}},
        {"a new size is stored, not blended, and its next frame blends",
         {{kApply, 4, 3, 1, 0, 0, 0}, {kApply, 5, 2, 2, 0, 0, 12}, {kApply, 5, 2, 3, 1, 2, 0}}},
        {"holding blends with the stored frame and keeps it",
         {{kApply, 4, 3, 1, 0, 0, 0},
          {kHolding, 4, 3, 2, 1, 1, 0},
          {kHolding, 4, 3, 3, 1, 1, 0},
          {kApply, 4, 3, 4, 1, 1, 0}}},
        {"holding a new size stores nothing, so the next apply only stores",
         {{kApply, 4, 3, 1, 0, 0, 0},
          {kApply, 4, 3, 2, 1, 1, 0},
          {kHolding, 5, 2, 3, 0, 0, 12},
          {kHolding, 5, 2, 4, 0, 0, 0},
          {kApply, 5, 2, 5, 0, 0, 0},
          {kApply, 5, 2, 6, 1, 5, 0}}},
        {"holding with no stored frame leaves the frame",
         {{kHolding, 4, 3, 1, 0, 0, 12},
          {kApply, 4, 3, 2, 0, 0, 0},
          {kReset, 0, 0, 0, 0, 0, 0},
          {kHolding, 4, 3, 3, 0, 0, 0},
          {kApply, 4, 3, 4, 0, 0, 0},
          {kApply, 4, 3, 5, 1, 4, 0}}},
        {"a smaller frame keeps the buffer, and the larger one blends again after one store",
         {{kApply, 6, 4, 1, 0, 0, 24},
          {kApply, 6, 4, 2, 1, 1, 0},
          {kApply, 3, 2, 3, 0, 0, 24},
          {kApply, 3, 2, 4, 1, 3, 24},
          {kApply, 6, 4, 5, 0, 0, 24},
          {kApply, 6, 4, 6, 1, 5, 24},
          {kApply, 7, 4, 7, 0, 0, 28}}},
    };
    for (const BlendCase &c : cases) {
        SCOPED_TRACE(c.name);
        RedavaFrameBlend *blend = redava_frame_blend_create();
        ASSERT_NE(blend, nullptr);
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step &s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            if (s.op == kReset) {
                // The capacity of 12 checked after a reset shows that reset forgets the stored
                // frame but keeps its buffer.
                redava_frame_blend_reset(blend);
            } else {
                // The call overwrites this frame in place, so the expected pixels come from fresh
                // copies built below.
                PaddedFrame frame = patterned(s.width, s.height, s.seed);
                int result = s.op == kApply
                                 ? redava_frame_blend_apply(blend, frame.data(), s.width, s.height,
                                                            frame.pitch())
                                 : redava_frame_blend_apply_holding(blend, frame.data(), s.width,
                                                                    s.height, frame.pitch());
                EXPECT_EQ(result, s.want_result);
                // patterned is deterministic, so rebuilding it with the same seed yields the
                // untouched input again.
                PaddedFrame input = patterned(s.width, s.height, s.seed);
                PaddedFrame other = patterned(s.width, s.height, s.with);
                for (int y = 0; y < s.height; y++)
                    for (int x = 0; x < s.width; x++) {
                        uint32_t want =
                            s.with ? byte_average(input.at(x, y), other.at(x, y)) : input.at(x, y);
                        ASSERT_EQ(frame.at(x, y), want) << "pixel " << x << "," << y;
                    }
                // Writes must stay within width pixels of each row; the bytes past them up to the
                // pitch must survive.
                EXPECT_TRUE(frame.padding_intact());
            }
            if (s.want_capacity) {
                EXPECT_EQ(blend->capacity, s.want_capacity);
            }
        }
        redava_frame_blend_destroy(blend);
    }
}

// Refused calls return 0 and leave both the frame and the stored frame alone.
TEST(FrameBlend, RefusesBadArgumentsAndKeepsTheStoredFrame) {
    RedavaFrameBlend *blend = redava_frame_blend_create();
    ASSERT_NE(blend, nullptr);
    PaddedFrame stored = patterned(2, 2, 1);
    // Storing seed 1 here lets the final apply show whether any refused call disturbed the stored
    // frame.
    ASSERT_EQ(redava_frame_blend_apply(blend, stored.data(), 2, 2, stored.pitch()), 0);

    struct Case {
        const char *name;
        bool null_blend, null_pixels;
        int width, height, pitch;
    } cases[] = {
        {"no state", true, false, 2, 2, 16},
        {"no pixels", false, true, 2, 2, 16},
        {"no width", false, false, 0, 2, 16},
        {"negative height", false, false, 2, -1, 16},
        {"pitch below the row", false, false, 2, 2, 4},
        // Rows must start on a 32-bit word.
        {"pitch not a multiple of 4", false, false, 2, 2, 10},
        // width * 4 does not fit an int.
        {"row wider than any pitch", false, false, 1 << 30, 1, INT_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaddedFrame frame = patterned(2, 2, 2);
        uint32_t *pixels = c.null_pixels ? nullptr : frame.data();
        RedavaFrameBlend *target = c.null_blend ? nullptr : blend;
        EXPECT_EQ(redava_frame_blend_apply(target, pixels, c.width, c.height, c.pitch), 0);
        // The holding entry point refuses the same arguments and returns 0 in the same way.
        EXPECT_EQ(redava_frame_blend_apply_holding(target, pixels, c.width, c.height, c.pitch), 0);
        EXPECT_EQ(frame.words, patterned(2, 2, 2).words);
    }

    PaddedFrame next = patterned(2, 2, 3);
    // A result of 1 means the state still holds a 2 by 2 frame, and the averaged pixel shows it is
    // still seed 1's.
    EXPECT_EQ(redava_frame_blend_apply(blend, next.data(), 2, 2, next.pitch()), 1);
    EXPECT_EQ(next.at(1, 1), byte_average(patterned(2, 2, 3).at(1, 1), stored.at(1, 1)));
    redava_frame_blend_destroy(blend);
    // Destroy and reset are called with null here, and the test expects both calls to return
    // normally.
    redava_frame_blend_destroy(nullptr);
    redava_frame_blend_reset(nullptr);
}

} // namespace
