// Tests of the screen colour table: QUARNEL_SCREEN and the kinds that build
// or refuse a table, the names, the entries of each screen model against
// values computed independently at configure time, and frame mapping
// (index from the top five bits of each channel, alpha kept, pass-through
// when off).
#include "console/color_lut.h"

#include "color_lut_vectors.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// The table and its on/off state are process-wide, so each test starts and ends with
// QUARNEL_SCREEN unset and the raw kind set, keeping one test's table from reaching the next.
class ColorLutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("QUARNEL_SCREEN");
        snes_color_lut_setup_kind(kColorLutRaw);
    }
    void TearDown() override {
        unsetenv("QUARNEL_SCREEN");
        snes_color_lut_setup_kind(kColorLutRaw);
    }
    static uint32_t map(uint32_t pixel) {
        uint32_t out = 0;
        // Runs one pixel through the current table, or copies it when mapping is off.
        snes_color_lut_map(&pixel, &out, 1);
        return out;
    }
    // A 15-bit colour as a pixel whose channels' low three bits are set,
    // which the index ignores.
    static uint32_t pixel_of(int r, int g, int b) {
        // For example pixel_of(1, 0, 31) has channels $0F, $07 and $FF, so only the top five bits
        // of each carry the colour.
        return (uint32_t)(r << 3 | 7) << 16 | (uint32_t)(g << 3 | 7) << 8 | (uint32_t)(b << 3 | 7);
    }
};

TEST_F(ColorLutTest, ScreenVariableBuildsOnlyTheExactLowerCaseModels) {
    struct Case {
        const char *value; // null: unset
        int built;
    };
    const Case cases[] = {
        {nullptr, 0}, {"", 0},   {"raw", 0}, {"CRT", 0},       {"Crt", 0},
        {"crt ", 0},  {"tv", 0}, {"crt", 1}, {"composite", 1}, {"trinitron", 1},
    };
    // Each value is tried from both states, mapping off and a Trinitron table on, so the check on
    // active covers both outcomes for a value that builds nothing.
    for (bool active_before : {false, true}) {
        for (const Case &c : cases) {
            snes_color_lut_setup_kind(active_before ? kColorLutTrinitron : kColorLutRaw);
            if (c.value)
                setenv("QUARNEL_SCREEN", c.value, 1);
            else
                unsetenv("QUARNEL_SCREEN");
            std::string what = c.value ? std::string("\"") + c.value + "\"" : "unset";
            EXPECT_EQ(snes_color_lut_setup(), c.built) << what;
            EXPECT_EQ(snes_color_lut_active(), c.built ? true : active_before)
                << what << ": a value that builds nothing leaves the state alone";
        }
    }
    // Building from the variable after a Trinitron table must give the CRT table, recognised by
    // CRT black mapping to $0D0D0D.
    setenv("QUARNEL_SCREEN", "crt", 1);
    ASSERT_EQ(snes_color_lut_setup(), 1);
    EXPECT_EQ(map(0), 0x0D0D0Du) << "the CRT model, not the last Trinitron table";
}

TEST_F(ColorLutTest, KindsOutsideTheModelsBuildNothing) {
    ASSERT_EQ(snes_color_lut_setup_kind(kColorLutCrt), 1u);
    // Kind 4, one past the last model, returns $FFFFFFFF and turns mapping off even though CRT was
    // active.
    EXPECT_EQ(snes_color_lut_setup_kind(4), 0xFFFFFFFFu);
    EXPECT_FALSE(snes_color_lut_active()) << "mapping is switched off first";
    EXPECT_EQ(snes_color_lut_setup_kind(0xFFFFFFFFu), 0xFFFFFFFFu);
    ASSERT_EQ(snes_color_lut_setup_kind(kColorLutComposite), 1u);
    // Raw returns 0, builds nothing and also turns mapping off.
    EXPECT_EQ(snes_color_lut_setup_kind(kColorLutRaw), 0u);
    EXPECT_FALSE(snes_color_lut_active());
}

TEST_F(ColorLutTest, NamesAndKinds) {
    struct Case {
        const char *name;
        bool known;
        uint32_t kind;
    };
    const Case cases[] = {
        {"raw", true, 0},  {"crt", true, 1},  {"composite", true, 2}, {"trinitron", true, 3},
        {"Raw", false, 9}, {"CRT", false, 9}, {"", false, 9},         {"crt2", false, 9},
    };
    for (const Case &c : cases) {
        // 9 matches no kind, so a failed lookup is seen to leave the output untouched; names match
        // only in lower case.
        uint32_t kind = 9;
        EXPECT_EQ(snes_color_lut_kind_from_name(c.name, &kind), c.known) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    uint32_t kind = 9;
    // A null name or a null output both fail.
    EXPECT_FALSE(snes_color_lut_kind_from_name(nullptr, &kind));
    EXPECT_FALSE(snes_color_lut_kind_from_name("crt", nullptr));
    // Unknown kinds, including $FFFFFFFF, are named Raw.
    const char *expected[] = {"Raw", "CRT", "Composite", "Trinitron", "Raw", "Raw"};
    const uint32_t kinds[] = {0, 1, 2, 3, 4, 0xFFFFFFFFu};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(snes_color_lut_kind_name(kinds[i]), expected[i]) << kinds[i];
}

TEST_F(ColorLutTest, EntriesMatchAnIndependentConversion) {
    // Each known answer sets its own kind first, so answers for different models can be mixed in
    // the table.
    for (const ColorLutKnownAnswer &answer : kColorLutKnownAnswers) {
        ASSERT_EQ(snes_color_lut_setup_kind(answer.kind), 1u);
        EXPECT_EQ(map(pixel_of(answer.red, answer.green, answer.blue)), answer.rgb)
            << snes_color_lut_kind_name(answer.kind) << " " << answer.red << ", " << answer.green
            << ", " << answer.blue;
    }
    ASSERT_EQ(snes_color_lut_setup_kind(kColorLutCrt), 1u);
    EXPECT_EQ(map(0), 0x0D0D0Du) << "black shows the CRT's black level, 13 of 255";
}

TEST_F(ColorLutTest, MappingKeepsAlphaAndPassesThroughWhenOff) {
    // With mapping off, frames are copied whole, alpha included, and mapping in place leaves them
    // as they are.
    std::vector<uint32_t> frame = {0x80FFFFFFu, 0x00000000u, 0xFF808080u, 0x12F8F8F8u};
    std::vector<uint32_t> out(frame.size(), 0xDEADBEEFu);
    snes_color_lut_map(frame.data(), out.data(), frame.size());
    EXPECT_EQ(out, frame) << "off: copied";
    snes_color_lut_map(frame.data(), frame.data(), frame.size());
    EXPECT_EQ(out, frame) << "off, in place: unchanged";

    // With mapping on, the top byte passes through and only the low 24 bits are replaced: $808080
    // has intensity 16 in each channel, and $F8 and $FF both give 31.
    ASSERT_EQ(snes_color_lut_setup_kind(kColorLutCrt), 1u);
    uint32_t white = map(0x00FFFFFFu);
    EXPECT_EQ(white, 0xF6F6F6u);
    snes_color_lut_map(frame.data(), out.data(), frame.size());
    EXPECT_EQ(out[0], 0x80000000u | white) << "alpha 0x80 kept";
    EXPECT_EQ(out[1], 0x000D0D0Du);
    EXPECT_EQ(out[2], 0xFF000000u | map(0x808080u));
    EXPECT_EQ(out[3], 0x12000000u | white) << "0xF8 is already intensity 31";
    snes_color_lut_map(frame.data(), frame.data(), frame.size());
    EXPECT_EQ(frame, out) << "in place";
}

} // namespace
