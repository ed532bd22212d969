// Frame blending: the first picture is only stored, later ones are averaged
// per channel (rounded down) with the previous unblended one, holding mode
// keeps the stored picture, and bad arguments are refused.
#include "presentation/frame_blend.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FrameBlend, AveragesWithThePreviousUnblendedPicture) {
    RedavaFrameBlend *blend = redava_frame_blend_create();
    ASSERT_NE(blend, nullptr);
    // 2 x 2 pixels in rows 3 pixels apart; the third column must stay.
    std::vector<uint32_t> first = {0x00FF0000, 0x000000FF, 0xDEADBEEF,
                                   0x00010101, 0x00FFFFFF, 0xDEADBEEF};
    ASSERT_EQ(redava_frame_blend_apply(blend, first.data(), 2, 2, 12), 1);
    EXPECT_EQ(first[0], 0x00FF0000u); // only stored

    std::vector<uint32_t> second = {0x00000000, 0x000000FE, 0xDEADBEEF,
                                    0x00020202, 0x00000000, 0xDEADBEEF};
    ASSERT_EQ(redava_frame_blend_apply(blend, second.data(), 2, 2, 12), 1);
    EXPECT_EQ(second[0], 0x007F0000u); // (255 + 0) / 2 rounded down
    EXPECT_EQ(second[1], 0x000000FEu);
    EXPECT_EQ(second[2], 0xDEADBEEFu);
    EXPECT_EQ(second[3], 0x00010101u); // (1 + 2) / 2
    EXPECT_EQ(second[4], 0x007F7F7Fu);

    // The same emulated frame again: blended with the stored (unblended)
    // second picture, which stays stored.
    std::vector<uint32_t> again = {0x00FFFFFF, 0x00FFFFFF, 0, 0x00FFFFFF, 0x00FFFFFF, 0};
    ASSERT_EQ(redava_frame_blend_apply_holding(blend, again.data(), 2, 2, 12), 1);
    EXPECT_EQ(again[0], 0x007F7F7Fu);
    std::vector<uint32_t> third = {0x00000000, 0, 0, 0, 0, 0};
    ASSERT_EQ(redava_frame_blend_apply(blend, third.data(), 2, 2, 12), 1);
    EXPECT_EQ(third[1], 0x0000007Fu); // against the second picture's 0xFE

    // After a reset, or at another size, the picture is only stored.
    redava_frame_blend_reset(blend);
    std::vector<uint32_t> fresh = {0x00FFFFFF, 0x00FFFFFF, 0, 0x00FFFFFF, 0x00FFFFFF, 0};
    ASSERT_EQ(redava_frame_blend_apply(blend, fresh.data(), 2, 2, 12), 1);
    EXPECT_EQ(fresh[0], 0x00FFFFFFu);
    std::vector<uint32_t> wide = {0, 0, 0};
    ASSERT_EQ(redava_frame_blend_apply(blend, wide.data(), 3, 1, 12), 1);
    EXPECT_EQ(wide[0], 0u);
    redava_frame_blend_destroy(blend);
}

TEST(FrameBlend, RefusesBadArguments) {
    RedavaFrameBlend *blend = redava_frame_blend_create();
    uint32_t pixels[4] = {};
    EXPECT_EQ(redava_frame_blend_apply(nullptr, pixels, 2, 2, 8), 0);
    EXPECT_EQ(redava_frame_blend_apply(blend, nullptr, 2, 2, 8), 0);
    EXPECT_EQ(redava_frame_blend_apply(blend, pixels, 0, 2, 8), 0);
    EXPECT_EQ(redava_frame_blend_apply(blend, pixels, 2, -1, 8), 0);
    EXPECT_EQ(redava_frame_blend_apply(blend, pixels, 2, 2, 4), 0); // pitch below the width
    EXPECT_EQ(redava_frame_blend_apply_holding(blend, pixels, 2, 2, 4), 0);
    redava_frame_blend_destroy(blend);
    redava_frame_blend_destroy(nullptr);
    redava_frame_blend_reset(nullptr);
}

} // namespace
