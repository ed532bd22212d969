// The widescreen setters: extents and the bands they drop, HUD split and OAM
// ranges, ignored slots and layers, cleared empty bands, elastic validation
// and split bands, overlay captures and surface bindings with their limits,
// the Mode 2 capture getters and the environment override.
#include "console/ppu.h"
#include "console/ppu_ws_config.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

namespace {

// Fixture that gives each test its own Ppu from ppu_init and frees it afterwards; tests set and
// read the record's fields directly.
class PpuWsConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ppu = ppu_init();
        // An ASSERT in SetUp stops the test before its body runs, so no test ever works on a null
        // record.
        ASSERT_NE(ppu, nullptr);
    }
    void TearDown() override { ppu_free(ppu); }

    // The whole record as bytes, to show that a call changed nothing.
    std::vector<uint8_t> snapshot() const {
        // Copies exactly sizeof(Ppu) bytes, so two snapshots compare equal only if no call wrote
        // any byte of the record.
        const uint8_t *p = (const uint8_t *)ppu;
        return std::vector<uint8_t>(p, p + sizeof(Ppu));
    }

    Ppu *ppu = nullptr;
};

// PpuSetExtraSpace caps each side at 272 and resets the per-layer band settings to their ppu_init
// values, while the HUD, OAM, mask, BG3 and overlay settings keep their values.
TEST_F(PpuWsConfigTest, ExtraSpaceCapsAtTheMaximumAndDropsTheLayerBands) {
    PpuSetExtraSpace(ppu, 300);
    // 300 is past the cap, so the per-side extent and both sides all read 272.
    EXPECT_EQ(ppu->extra_per_side, 272);
    EXPECT_EQ(ppu->extra_left, 272);
    EXPECT_EQ(ppu->extra_right, 272);

    PpuSetExtraSpace(ppu, 64);
    // Each side is clamped into 0..64, the current per-side extent: -5 becomes 0 and 400 becomes
    // 64, while a gap of 99 is stored as 16.
    PpuSetExtraSideSpace(ppu, -5, 400, 99);
    EXPECT_EQ(ppu->extra_left, 0);
    EXPECT_EQ(ppu->extra_right, 64);
    EXPECT_EQ(ppu->side_gap, 16);

    PpuSetExtraSpace(ppu, 200);
    PpuSetExtraSideSpace(ppu, 10, 20, 40);
    // Every per-layer band, and the settings that must survive.
    PpuSetWidescreenLayerClamp(ppu, 1);
    PpuSetWidescreenLayerMirror(ppu, 2);
    PpuSetWidescreenLayerRepeat(ppu, 4);
    PpuSetWidescreenLayerClampBand(ppu, 0, 1, 2);
    PpuSetWidescreenLayerRepeatBand(ppu, 1, 1, 2);
    PpuSetWidescreenLayerStretchBand(ppu, 2, 1, 2);
    PpuSetWidescreenLayerAnchorBandSlot(ppu, 1, 3, 1, 2, 3, 4);
    PpuSetWidescreenLayerMarginGap(ppu, 0, 5, 6);
    PpuSetWidescreenLayerWorldMirrorBandSlot(ppu, 1, 1, 1, 2, 3, 4);
    // Segment fields run source start, source end, destination start, destination end, so this
    // maps columns 0..256 onto 0..256 unchanged.
    PpuElasticSegment identity = {0, 256, 0, 256};
    PpuSetWidescreenLayerElasticBandSlot(ppu, 5, 3, 1, 2, &identity, 1);
    PpuSetWidescreenLayerViewportInset(ppu, 2, 7, 8);
    PpuSetWidescreenWindowExpansion(ppu, 0xFF, 0xFF);
    // From this call down to the overlay capture come the settings the later checks expect to
    // survive the extent change.
    PpuSetWidescreenHudSplit(ppu, 20, 64, 192);
    PpuSetWsHudOamShift(ppu, 10);
    PpuSetWidescreenLayerMask(ppu, 0x03);
    PpuSetWidescreenBg3Widen(ppu, 9);
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 2, 0, 0, 10, 10, 0));

    // A new extent sets both sides to 100 again, replacing the 10 and 20 set above, but leaves the
    // gap of 16 alone.
    PpuSetExtraSpace(ppu, 100);
    EXPECT_EQ(ppu->extra_left, 100);
    EXPECT_EQ(ppu->extra_right, 100);
    EXPECT_EQ(ppu->side_gap, 16) << "the side gap is not a band";

    // A second freshly initialised record is the reference, so "cleared" means equal to ppu_init's
    // bytes, whatever those are.
    Ppu *fresh = ppu_init();
    auto same = [&](const void *a, const void *b, size_t n) { return memcmp(a, b, n) == 0; };
// memcmp over the field's own size covers scalars, arrays and nested band structs alike, and the
// stringified name marks which field failed.
#define EXPECT_CLEARED(field)                                                                      \
    EXPECT_TRUE(same(&ppu->field, &fresh->field, sizeof(ppu->field))) << #field
    EXPECT_CLEARED(clamp_mask);
    EXPECT_CLEARED(mirror_mask);
    EXPECT_CLEARED(repeat_mask);
    EXPECT_CLEARED(clamp_band_low);
    EXPECT_CLEARED(clamp_band_high);
    EXPECT_CLEARED(repeat_band_high);
    EXPECT_CLEARED(stretch_band_high);
    EXPECT_CLEARED(anchor_bands);
    EXPECT_CLEARED(margin_gap_left);
    EXPECT_CLEARED(margin_gap_right);
    EXPECT_CLEARED(world_mirror_bands);
    EXPECT_CLEARED(elastic_bands);
    EXPECT_CLEARED(viewport_inset_left);
    EXPECT_CLEARED(viewport_inset_right);
    EXPECT_CLEARED(window_expansion_mask);
    EXPECT_CLEARED(window_expansion_mode);
#undef EXPECT_CLEARED
    // The reference is freed before the checks on kept fields, which need only ppu.
    ppu_free(fresh);
    EXPECT_EQ(ppu->hud_sprite_threshold, 20);
    EXPECT_EQ(ppu->oam_shift1_count, 10);
    EXPECT_EQ(ppu->ws_layer_mask, 0x03);
    EXPECT_EQ(ppu->bg3_widen_line, 9);
    EXPECT_EQ(ppu->overlay_captures[2].x1, 10);

    // The centred form sets only the per-side extent and zeroes both side fields.
    PpuSetExtraSpaceCentered(ppu, 64);
    EXPECT_EQ(ppu->extra_per_side, 64);
    EXPECT_EQ(ppu->extra_left, 0);
    EXPECT_EQ(ppu->extra_right, 0);
}

// The HUD threshold 0xC8 has bit 7 set, and its low seven bits, 0x48, become the stored threshold
// and the HUD line count, while hud_lines keeps its existing 0x80 bit.
TEST_F(PpuWsConfigTest, HudSplitAndOamRanges) {
    ppu->hud_lines = 0x80;
    // A left end of 0 means there is no left part, so the threshold is 0 and hud_lines keeps its
    // prior 0x80.
    PpuSetWidescreenHudSplit(ppu, 0xC8, 0, 200);
    EXPECT_EQ(ppu->hud_sprite_threshold, 0) << "no left part: no HUD sprites";
    EXPECT_EQ(ppu->hud_split_left_end, 0);
    EXPECT_EQ(ppu->hud_split_right_start, 200);
    EXPECT_EQ(ppu->hud_lines, 0x80);

    PpuSetWidescreenHudSplit(ppu, 0xC8, 48, 200);
    EXPECT_EQ(ppu->hud_sprite_threshold, 0x48);
    EXPECT_EQ(ppu->hud_lines, 0x80 | 0x48) << "line count set, always-visible bit kept";
    // The left end, 200, is not before the right start, 200, so the split is refused and the
    // threshold drops to 0.
    PpuSetWidescreenHudSplit(ppu, 30, 200, 200);
    EXPECT_EQ(ppu->hud_sprite_threshold, 0) << "left end not before the right start";

    PpuSetWidescreenHudAlwaysVisible(ppu, false);
    // The OAM band form stores the whole 0xC8, bit 7 included. hud_lines reads 0 only because the
    // always-visible call just before cleared it.
    PpuSetWsHudOamBand(ppu, 0xC8, 48, 200);
    EXPECT_EQ(ppu->hud_sprite_threshold, 0xC8) << "the whole threshold";
    EXPECT_EQ(ppu->hud_lines, 0) << "HUD lines untouched";
    // Turning always-visible back on sets only the 0x80 bit, with no line count.
    PpuSetWidescreenHudAlwaysVisible(ppu, true);
    EXPECT_EQ(ppu->hud_lines, 0x80);

    // A count of 200 is capped to all 128 OAM entries, starting at entry 0.
    PpuSetWsHudOamShift(ppu, 200);
    EXPECT_EQ(ppu->oam_shift1_first, 0);
    EXPECT_EQ(ppu->oam_shift1_count, 128);

    // A range running past entry 127 is cut: 120 plus 20 keeps 8 entries. A first entry of 128 or
    // a count of 0 leaves 0 and 0, and ranges that fit are kept as given.
    struct Case {
        int first, count, want_first, want_count;
    } cases[] = {{120, 20, 120, 8}, {128, 5, 0, 0}, {5, 0, 0, 0}, {0, 128, 0, 128}, {3, 4, 3, 4}};
    for (const Case &c : cases) {
        // Setting 7,7 before each case means a result of 0,0 shows the call cleared the range
        // rather than leaving an earlier value.
        PpuSetWsHudOamShiftRange(ppu, 7, 7);
        PpuSetWsHudOamShiftRange(ppu, (uint8_t)c.first, (uint8_t)c.count);
        EXPECT_EQ(ppu->oam_shift1_first, c.want_first) << c.first << "," << c.count;
        EXPECT_EQ(ppu->oam_shift1_count, c.want_count) << c.first << "," << c.count;
        // The second shift range follows the same cutting and clearing rules as the first.
        PpuSetWsHudOamShiftRange2(ppu, (uint8_t)c.first, (uint8_t)c.count);
        EXPECT_EQ(ppu->oam_shift2_first, c.want_first);
        EXPECT_EQ(ppu->oam_shift2_count, c.want_count);
    }

    uint8_t mask[16];
    // i * 17 gives 0x00, 0x11, up to 0xFF, so every byte is distinct and the last is non-zero.
    for (int i = 0; i < 16; i++) mask[i] = (uint8_t)(i * 17);
    PpuWsSetOamLeftHints(ppu, mask);
    EXPECT_EQ(ppu->oam_left_hints_valid, 1);
    EXPECT_EQ(memcmp(ppu->oam_left_hints, mask, 16), 0);
    PpuWsSetOamRightHints(ppu, mask);
    // Null clears the left hints: the valid flag goes to 0 and the bytes are zeroed, so the last
    // byte, 0xFF, reads 0. The right hints stay valid, so the two sets are independent.
    PpuWsSetOamLeftHints(ppu, nullptr);
    EXPECT_EQ(ppu->oam_left_hints_valid, 0);
    EXPECT_EQ(ppu->oam_left_hints[15], 0);
    EXPECT_EQ(ppu->oam_right_hints_valid, 1);
}

// The layer mask keeps 4 bits, the window expansion mask 6, the expansion mode 2, and the mirror
// mask all 8.
TEST_F(PpuWsConfigTest, MasksAreCutToTheirWidths) {
    PpuSetWidescreenLayerMask(ppu, 0xFF);
    EXPECT_EQ(ppu->ws_layer_mask, 0x0F);
    PpuSetWidescreenWindowExpansion(ppu, 0xFF, 0xFF);
    EXPECT_EQ(ppu->window_expansion_mask, 0x3F);
    EXPECT_EQ(ppu->window_expansion_mode, 3);
    PpuSetWidescreenLayerMirror(ppu, 0xF0);
    EXPECT_EQ(ppu->mirror_mask, 0xF0) << "all 8 bits kept";
}

// Layers outside 0..3, anchor and world-mirror slots outside 0..1, elastic slots outside 0..5, and
// capture or surface indexes of 5 or -1 are all refused without any write.
TEST_F(PpuWsConfigTest, OutOfRangeSlotsAndLayersChangeNothing) {
    PpuElasticSegment identity = {0, 256, 0, 256};
    std::vector<uint8_t> before = snapshot();
    // -1, 4 and 99 fall on both sides of the four layers 0..3.
    for (int bad : {-1, 4, 99}) {
        PpuSetWidescreenLayerClampBand(ppu, bad, 1, 2);
        PpuSetWidescreenLayerRepeatBand(ppu, bad, 1, 2);
        PpuSetWidescreenLayerStretchBand(ppu, bad, 1, 2);
        PpuSetWidescreenLayerAnchorBand(ppu, bad, 1, 2, 3, 4);
        PpuSetWidescreenLayerMarginGap(ppu, bad, 1, 2);
        PpuSetWidescreenLayerViewportInset(ppu, bad, 1, 2);
        PpuSetWidescreenLayerWorldMirrorBand(ppu, bad, 1, 2, 3, 4);
        PpuSetWidescreenLayerElasticBand(ppu, bad, 1, 2, &identity, 1);
        EXPECT_FALSE(
            PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 0, bad, 1, 2, 40, 60, 196, 216));
    }
    // Anchor and world-mirror bands have only slots 0 and 1.
    for (int bad : {-1, 2}) {
        PpuSetWidescreenLayerAnchorBandSlot(ppu, bad, 0, 1, 2, 3, 4);
        PpuSetWidescreenLayerWorldMirrorBandSlot(ppu, bad, 0, 1, 2, 3, 4);
    }
    // Elastic bands have slots 0 to 5. The split form returns false on a bad slot, while the plain
    // form returns nothing.
    for (int bad : {-1, 6}) {
        PpuSetWidescreenLayerElasticBandSlot(ppu, bad, 0, 1, 2, &identity, 1);
        EXPECT_FALSE(
            PpuSetWidescreenLayerElasticSplitBandSlot(ppu, bad, 0, 1, 2, 40, 60, 196, 216));
    }
    EXPECT_FALSE(PpuSetOverlayCapture(ppu, 5, 0, 0, 10, 10, 0));
    EXPECT_FALSE(PpuSetOverlayCapture(ppu, -1, 0, 0, 10, 10, 0));
    uint32_t pixels[4];
    EXPECT_FALSE(PpuBindOverlaySurface(ppu, 5, pixels, 1024));
    EXPECT_FALSE(PpuBindOverlaySurface(ppu, -1, nullptr, 0));
    // Comparing the whole record catches partial writes made before a refusal, not just writes to
    // the targeted field.
    EXPECT_TRUE(snapshot() == before);
}

// A slot is cleared when low equals high, when x0 is 0, or when x0 equals x1. Slots are indexed
// slot first, then layer.
TEST_F(PpuWsConfigTest, EmptyOrInvertedBandsClearTheirSlot) {
    PpuSetWidescreenLayerAnchorBandSlot(ppu, 1, 2, 10, 20, 30, 40);
    EXPECT_EQ(ppu->anchor_bands[1][2].x1, 40);
    struct AnchorCase {
        uint8_t low, high, x0, x1;
    } anchors[] = {{20, 20, 30, 40}, {10, 20, 0, 40}, {10, 20, 40, 40}};
    for (const AnchorCase &c : anchors) {
        // The slot is refilled before each case, so the zeros that follow show that this call
        // cleared it.
        PpuSetWidescreenLayerAnchorBandSlot(ppu, 1, 2, 10, 20, 30, 40);
        PpuSetWidescreenLayerAnchorBandSlot(ppu, 1, 2, c.low, c.high, c.x0, c.x1);
        EXPECT_EQ(ppu->anchor_bands[1][2].high, 0);
        EXPECT_EQ(ppu->anchor_bands[1][2].x1, 0);
    }
    // The form without a slot writes slot 0 of the given layer, here anchor_bands[0][0].
    PpuSetWidescreenLayerAnchorBand(ppu, 0, 1, 2, 3, 4);
    EXPECT_EQ(ppu->anchor_bands[0][0].x0, 3);

    // The plain form writes slot 0 of layer 3. A world start equal to its end, 1000 and 1000,
    // clears the band.
    PpuSetWidescreenLayerWorldMirrorBand(ppu, 3, 0, 224, 100, 1000);
    EXPECT_EQ(ppu->world_mirror_bands[0][3].world_end, 1000);
    PpuSetWidescreenLayerWorldMirrorBand(ppu, 3, 0, 224, 1000, 1000);
    EXPECT_EQ(ppu->world_mirror_bands[0][3].world_end, 0);
    PpuSetWidescreenLayerWorldMirrorBandSlot(ppu, 1, 3, 0, 224, 100, 1000);
    // Equal low and high rows, 50 and 50, also clear a world-mirror slot.
    PpuSetWidescreenLayerWorldMirrorBandSlot(ppu, 1, 3, 50, 50, 100, 1000);
    EXPECT_EQ(ppu->world_mirror_bands[1][3].world_end, 0);

    // Plain bands are stored as given.
    PpuSetWidescreenLayerClampBand(ppu, 1, 50, 10);
    // Unlike anchor and world-mirror bands, clamp bands keep inverted rows, low 50 above high 10.
    EXPECT_EQ(ppu->clamp_band_low[1], 50);
    EXPECT_EQ(ppu->clamp_band_high[1], 10);
}

// A table is refused if a destination starts left of the previous destination's end, if a source
// is empty, negative or past 256, if a destination is inverted, if the count is outside 1..8, if
// the rows are empty, or if the table is null. Any refusal clears the whole slot.
TEST_F(PpuWsConfigTest, ElasticBandValidation) {
    // Destinations may leave 0..256: here columns 0..128 spread over -64..100 and 128..256 over
    // 100..320.
    const PpuElasticSegment good[2] = {{0, 128, -64, 100}, {128, 256, 100, 320}};
    PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, good, 2);
    const PpuElasticBand &band = ppu->elastic_bands[3][1];
    ASSERT_EQ(band.count, 2);
    EXPECT_EQ(band.low, 10);
    EXPECT_EQ(band.high, 20);
    EXPECT_EQ(band.segments[1].dst_end, 320);
    // Entries past the stored count are zeroed.
    EXPECT_EQ(band.segments[2].dst_end, 0) << "unused segments zero";

    struct Case {
        const char *what;
        PpuElasticSegment second;
        int count;
        uint8_t low, high;
    } cases[] = {
        {"second starts left of the first's end", {128, 256, 99, 320}, 2, 10, 20},
        {"empty source", {128, 128, 100, 320}, 2, 10, 20},
        {"inverted destination", {128, 256, 320, 100}, 2, 10, 20},
        {"source past 256", {128, 257, 100, 320}, 2, 10, 20},
        {"no segments", {128, 256, 100, 320}, 0, 10, 20},
        {"nine segments", {128, 256, 100, 320}, 9, 10, 20},
        {"empty band", {128, 256, 100, 320}, 2, 20, 20},
    };
    for (const Case &c : cases) {
        // Entries after the second get values unlike the good table, so the nine-entry case has
        // non-zero data beyond the eighth slot.
        PpuElasticSegment segments[9] = {good[0], c.second};
        for (int i = 2; i < 9; i++) segments[i] = {0, 1, (int16_t)(400 + i), (int16_t)(401 + i)};
        // The good band is reloaded each time, so count, high and the first segment reading 0 show
        // that this call cleared the slot.
        PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, good, 2);
        PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, c.low, c.high, segments, c.count);
        EXPECT_EQ(band.count, 0) << c.what;
        EXPECT_EQ(band.high, 0) << c.what;
        EXPECT_EQ(band.segments[0].dst_end, 0) << c.what;
    }
    PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, good, 2);
    // A null table with a count of 2 still clears the slot.
    PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, nullptr, 2);
    EXPECT_EQ(band.count, 0) << "null table";
    const PpuElasticSegment negative_source = {-1, 10, 0, 10};
    // The form without a slot writes elastic_bands[0][layer]. A source start of -1 is refused.
    PpuSetWidescreenLayerElasticBand(ppu, 1, 10, 20, &negative_source, 1);
    EXPECT_EQ(ppu->elastic_bands[0][1].count, 0);
}

// The four columns split the picture into five parts. With extents of 64: 0..40 moves by -64 to
// -64..-24, 40..60 stretches to -24..60, 60..196 stays, 196..216 stretches to 196..280, and
// 216..256 moves by +64 to 280..320.
TEST_F(PpuWsConfigTest, ElasticSplitBandsFromFourColumns) {
    PpuSetExtraSpace(ppu, 64);
    ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 2, 1, 0, 224, 40, 60, 196, 216));
    const PpuElasticBand &band = ppu->elastic_bands[2][1];
    const PpuElasticSegment want[5] = {{0, 40, -64, -24},
                                       {40, 60, -24, 60},
                                       {60, 196, 60, 196},
                                       {196, 216, 196, 280},
                                       {216, 256, 280, 320}};
    ASSERT_EQ(band.count, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(band.segments[i].src_start, want[i].src_start) << i;
        EXPECT_EQ(band.segments[i].src_end, want[i].src_end) << i;
        EXPECT_EQ(band.segments[i].dst_start, want[i].dst_start) << i;
        EXPECT_EQ(band.segments[i].dst_end, want[i].dst_end) << i;
    }

    // Split columns at the picture's edges and touching: no outer segments,
    // no middle one; uneven extents.
    PpuSetExtraSideSpace(ppu, 32, 16, 0);
    // With extents 32 left and 16 right and columns at 0, 128, 128, 256, there are no outer or
    // middle parts. 0..128 maps to -32..128 and 128..256 to 128..272.
    ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 0, 0, 0, 224, 0, 128, 128, 256));
    const PpuElasticBand &edges = ppu->elastic_bands[0][0];
    ASSERT_EQ(edges.count, 2);
    EXPECT_EQ(edges.segments[0].dst_start, -32);
    EXPECT_EQ(edges.segments[0].dst_end, 128);
    EXPECT_EQ(edges.segments[1].dst_start, 128);
    EXPECT_EQ(edges.segments[1].dst_end, 272);

    // When a equals b and c equals d, nothing stretches, leaving one unchanged segment over
    // 0..256.
    ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 1, 0, 0, 224, 60, 60, 200, 200));
    ASSERT_EQ(ppu->elastic_bands[1][0].count, 1) << "no stretch: the layer stays in 0-255";
    EXPECT_EQ(ppu->elastic_bands[1][0].segments[0].dst_start, 0);
    EXPECT_EQ(ppu->elastic_bands[1][0].segments[0].dst_end, 256);

    struct Case {
        const char *what;
        int a, b, c, d;
        uint8_t low, high;
    } rejected[] = {
        {"left stretch only", 40, 60, 200, 200, 0, 224},
        {"right stretch only", 60, 60, 196, 216, 0, 224},
        {"middle inverted", 40, 100, 60, 216, 0, 224},
        {"past the picture", 40, 60, 196, 300, 0, 224},
        {"negative left end", -8, 60, 196, 216, 0, 224},
        {"empty band", 40, 60, 196, 216, 30, 30},
    };
    for (const Case &c : rejected) {
        // A valid split band is reloaded first, so a count of 0 shows that each refused call also
        // cleared the slot.
        ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 5, 3, 0, 224, 40, 60, 196, 216));
        EXPECT_FALSE(
            PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 5, 3, c.low, c.high, c.a, c.b, c.c, c.d))
            << c.what;
        EXPECT_EQ(ppu->elastic_bands[5][3].count, 0) << c.what;
    }
}

// Captures are clipped to x -272..528 and y 0..240. Here x -300 with width 100 spans -300..-200
// and clips to -272..-200, and y 230 with height 40 clips to 230..240.
TEST_F(PpuWsConfigTest, OverlayCapturesClipToTheFrame) {
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 1, -300, 230, 100, 40, 1));
    const PpuOverlayCapture &c = ppu->overlay_captures[1];
    EXPECT_EQ(c.x0, -272);
    EXPECT_EQ(c.x1, -200);
    EXPECT_EQ(c.y0, 230);
    EXPECT_EQ(c.y1, 240);
    EXPECT_EQ(c.exclusive, 1);
    EXPECT_EQ(c.oam_count, 0);

    struct Case {
        int x, y, width, height;
    } rejected[] = {{0, 0, 0, 10},    {0, 0, 10, 0},           {0, 0, -5, 10},
                    {528, 0, 10, 10}, {-400, 0, 100, 10},      {0, 240, 10, 10},
                    {0, -50, 10, 40}, {2147483600, 0, 100, 10}};
    for (const Case &r : rejected)
        EXPECT_FALSE(PpuSetOverlayCapture(ppu, 1, r.x, r.y, r.width, r.height, 0))
            << r.x << "," << r.y << "," << r.width << "," << r.height;
    // A refused capture writes nothing, so the clipped rectangle from above remains.
    EXPECT_EQ(c.x1, -200) << "a rejected capture leaves the old one";

    // At index 4 the 600 by 300 rectangle clips to 528 and 240, the last argument 2 leaves
    // exclusive at 0, and the OAM range starts as all 128 entries.
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 4, 0, 0, 600, 300, 2));
    const PpuOverlayCapture &obj = ppu->overlay_captures[4];
    EXPECT_EQ(obj.x1, 528);
    EXPECT_EQ(obj.y1, 240);
    EXPECT_EQ(obj.exclusive, 0);
    EXPECT_EQ(obj.oam_first, 0);
    EXPECT_EQ(obj.oam_count, 128);

    struct RangeCase {
        int first, count;
        bool ok;
    } ranges[] = {{120, 20, false}, {128, 5, false}, {5, 0, false},
                  {-1, 5, false},   {120, 8, true},  {0, 128, true}};
    for (const RangeCase &r : ranges) {
        // Recreating capture 4 resets its range to 0 and 128, so a refused range shows up as that
        // default rather than as cleared fields.
        ASSERT_TRUE(PpuSetOverlayCapture(ppu, 4, 0, 0, 10, 10, 0));
        EXPECT_EQ(PpuSetOverlayOamRange(ppu, r.first, r.count), r.ok) << r.first << "," << r.count;
        EXPECT_EQ(obj.oam_first, r.ok ? r.first : 0);
        EXPECT_EQ(obj.oam_count, r.ok ? r.count : 128);
    }
    PpuClearOverlayCaptures(ppu);
    EXPECT_EQ(obj.x1, 0);
    // Once the captures are cleared, index 4 has no rectangle, so the OAM range call has nothing
    // to apply to and fails.
    EXPECT_FALSE(PpuSetOverlayOamRange(ppu, 0, 8)) << "no rectangle";
}

TEST_F(PpuWsConfigTest, OverlaySurfacePitchesAndUnbinding) {
    std::vector<uint32_t> pixels(800 * 240);
    struct Case {
        uint32_t pitch;
        bool ok;
    } cases[] = {{3204, false}, {1020, false}, {3200, true}, {1024, true},
                 {1026, false}, {3203, false}, {2048, true}, {0, false}};
    for (const Case &c : cases) {
        // The surface is unbound before each case, so a refused bind reads back as a null pointer
        // and a pitch of 0.
        PpuBindOverlaySurface(ppu, 2, nullptr, 0);
        EXPECT_EQ(PpuBindOverlaySurface(ppu, 2, pixels.data(), c.pitch), c.ok) << c.pitch;
        EXPECT_EQ(ppu->overlay_pitch[2], c.ok ? c.pitch : 0u);
        EXPECT_EQ(ppu->overlay_pixels[2], c.ok ? pixels.data() : nullptr);
    }
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 2, 0, 0, 10, 10, 0));
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 3, 0, 0, 10, 10, 0));
    // A null pointer unbinds whatever the pitch, returns true, and drops that index's capture too,
    // here 2, while capture 3 stays.
    EXPECT_TRUE(PpuBindOverlaySurface(ppu, 2, nullptr, 1234));
    EXPECT_EQ(ppu->overlay_pixels[2], nullptr);
    EXPECT_EQ(ppu->overlay_pitch[2], 0u);
    EXPECT_EQ(ppu->overlay_captures[2].x1, 0) << "its capture goes with it";
    EXPECT_EQ(ppu->overlay_captures[3].x1, 10);

    ASSERT_TRUE(PpuBindOverlaySurface(ppu, 0, pixels.data(), 1024));
    // Clearing all bindings also clears the captures, including capture 3, which was never bound.
    PpuClearOverlayBindings(ppu);
    EXPECT_EQ(ppu->overlay_pixels[0], nullptr);
    EXPECT_EQ(ppu->overlay_captures[3].x1, 0);
}

// A surface needs an even width in 254..802 exclusive, a height of 1..240, a scale of 1..4, a
// pitch that is a multiple of 4 and at least width times 4 times scale, a 4-byte aligned pointer,
// and a capacity of at least pitch times height times scale. A null Ppu is refused.
TEST_F(PpuWsConfigTest, Mode7HdSurfaceLimits) {
    std::vector<uint32_t> pixels(16);
    uint32_t *p = pixels.data();
    const uint64_t big = ~(uint64_t)0;
    EXPECT_FALSE(PpuBindMode7HdSurface(nullptr, p, big, 3200, 800, 224, 1));
    struct Case {
        const char *what;
        uint32_t *pixels;
        uint64_t capacity, pitch;
        uint32_t width, height, scale;
        bool ok;
    } cases[] = {
        {"odd width", p, big, 2048, 257, 224, 1, false},
        {"narrow", p, big, 2048, 254, 224, 1, false},
        {"wide", p, big, 4096, 802, 224, 1, false},
        {"scale 4 at 800 needs 12,800", p, big, 12796, 800, 224, 4, false},
        {"scale 4 at 800", p, big, 12800, 800, 224, 4, true},
        {"scale 0", p, big, 3200, 800, 224, 0, false},
        {"scale 5", p, big, 16000, 800, 224, 5, false},
        {"height 0", p, big, 3200, 800, 0, 1, false},
        {"height 241", p, big, 3200, 800, 241, 1, false},
        {"pitch not a multiple of 4", p, big, 3202, 800, 224, 1, false},
        {"pixels not a multiple of 4", (uint32_t *)((uint8_t *)p + 2), big, 3200, 800, 224, 1,
         false},
        {"capacity one row short", p, 3200ull * 223, 3200, 800, 224, 1, false},
        {"pitch too small for scale 2", p, big, 3200, 800, 224, 2, false},
        {"capacity a byte short", p, 6400ull * 224 * 2 - 1, 6400, 800, 224, 2, false},
        {"capacity for scale 2", p, 6400ull * 224 * 2, 6400, 800, 224, 2, true},
        {"product past 64 bits", p, big, 1ull << 62, 800, 240, 4, false},
    };
    for (const Case &c : cases) {
        // Zeroing the binding before each case means the pointer read afterwards comes only from
        // this call.
        ppu->mode7_hd = {};
        EXPECT_EQ(
            PpuBindMode7HdSurface(ppu, c.pixels, c.capacity, c.pitch, c.width, c.height, c.scale),
            c.ok)
            << c.what;
        EXPECT_EQ(ppu->mode7_hd.pixels, c.ok ? c.pixels : nullptr) << c.what;
    }
    // A refused bind leaves the previous binding as it was, while an all-null, all-zero bind
    // unbinds and reports success.
    ASSERT_TRUE(PpuBindMode7HdSurface(ppu, p, big, 2048, 512, 224, 1));
    EXPECT_FALSE(PpuBindMode7HdSurface(ppu, p, big, 2048, 257, 224, 1));
    EXPECT_EQ(ppu->mode7_hd.width, 512u) << "a refused binding leaves the old one";
    EXPECT_EQ(ppu->mode7_hd.pitch, 2048u);
    EXPECT_TRUE(PpuBindMode7HdSurface(ppu, nullptr, 0, 0, 0, 0, 0));
    EXPECT_EQ(ppu->mode7_hd.pixels, nullptr);
    EXPECT_EQ(ppu->mode7_hd.width, 0u);
}

// A no-op callback with the enhancer's signature, so the test has a real function address to
// store.
void enhance(Ppu *, int, int, uintptr_t) {}

// A null function also zeroes the context, even when 77 is passed. Both calls return 0.
TEST_F(PpuWsConfigTest, LineEnhancerKeepsItsContextOnlyWithAFunction) {
    EXPECT_EQ(PpuSetWidescreenLineEnhancer(ppu, enhance, 77), 0);
    EXPECT_EQ(ppu->line_enhancer, enhance);
    EXPECT_EQ(ppu->line_enhancer_context, 77u);
    EXPECT_EQ(PpuSetWidescreenLineEnhancer(ppu, nullptr, 77), 0);
    EXPECT_EQ(ppu->line_enhancer, nullptr);
    EXPECT_EQ(ppu->line_enhancer_context, 0u);
}

// The capture getter returns null until a capture is set. The BG1 palette pointer is
// mode2_capture_area[1][0][0] from the start.
TEST_F(PpuWsConfigTest, Mode2CaptureGetters) {
    EXPECT_EQ(PpuGetMode2LayerCapture(ppu), nullptr);
    EXPECT_EQ(PpuGetMode2Bg1Palette(ppu), &ppu->mode2_capture_area[1][0][0]);
    for (int n : {0, 1}) {
        // Layer 0 or 1 is stored as n + 1, and either way the capture points at area [0][0][0].
        // Any other value resets it to 0 and the getter to null.
        PpuSetMode2LayerCapture(ppu, n);
        EXPECT_EQ(ppu->mode2_capture, n + 1);
        EXPECT_EQ(PpuGetMode2LayerCapture(ppu), &ppu->mode2_capture_area[0][0][0]);
    }
    for (int n : {2, -1}) {
        PpuSetMode2LayerCapture(ppu, 1);
        PpuSetMode2LayerCapture(ppu, n);
        EXPECT_EQ(ppu->mode2_capture, 0);
        EXPECT_EQ(PpuGetMode2LayerCapture(ppu), nullptr);
    }
}

// The override is read once per process, so each case runs in a child of
// its own that exits with the value's low byte.
TEST(PpuWsExtraOverrideTest, UnsetEmptyCappedAndNegative) {
    // Unset and empty give -1, 500 is capped to 272, negatives are kept, and "7x" reads as 7 from
    // its leading digits. The exit code is the low byte, so -1 is 255 and -40 is 216.
    struct Case {
        const char *text; // null: unset
        int want;
    } cases[] = {{nullptr, -1}, {"", -1}, {"64", 64}, {"500", 272}, {"-40", -40}, {"7x", 7}};
    for (const Case &c : cases) {
        // The child sets the variable to 100 after the first read. Getting the same value again
        // shows the result was cached, and a mismatch exits with 99.
        EXPECT_EXIT(
            {
                if (c.text)
                    setenv("QUARNEL_WS_EXTRA", c.text, 1);
                else
                    unsetenv("QUARNEL_WS_EXTRA");
                int first = PpuWsExtraOverride();
                setenv("QUARNEL_WS_EXTRA", "100", 1);
                exit(PpuWsExtraOverride() == first ? first & 0xFF : 99);
            },
            ::testing::ExitedWithCode(c.want & 0xFF), "")
            << (c.text ? c.text : "unset");
    }
}

} // namespace
