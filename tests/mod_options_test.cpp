// Feature option values: what each kind accepts with its messages, and the
// entry point through which game code reads an option's current value from
// a catalog filled by hand.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"

#include <gtest/gtest.h>

using namespace Quarnel;

namespace {

// Builds an integer option; per the table below, accepted values run from min to max in steps of
// step counted from min.
Option integer_option(int64_t min, int64_t max, int64_t step) {
    Option option;
    option.label = "Level";
    option.type = kOptionInteger;
    option.min = min;
    option.max = max;
    option.step = step;
    return option;
}

} // namespace

TEST(ModOptions, ValueTable) {
    // A default-constructed Option is treated as boolean: the table expects the true-or-false
    // message for it.
    Option boolean;
    boolean.label = "Flag";
    Option choice;
    choice.label = "Mode";
    choice.type = kOptionChoice;
    choice.choices = {{"fast", "Fast"}, {"slow", "Slow"}};
    const Option ten = integer_option(0, 10, 5);
    const Option odd = integer_option(-3, 3, 2);
    // The full int64 range: max - min is 2^64 - 1, a multiple of 3, so max is a whole number of
    // steps from min while max - 1 is not.
    const Option wide = integer_option(INT64_MIN, INT64_MAX, 3);
    const Option no_step = integer_option(0, 10, 0);
    // Type 7 is no known kind; the table shows it checked like an integer.
    Option unknown_kind = integer_option(0, 4, 2);
    unknown_kind.type = 7;

    struct Case {
        const Option *option;
        std::string value;
        std::string error; // empty: accepted
    };
    const std::string bad_flag = "Flag must be true or false";
    const std::string bad_mode = "Mode has an unknown choice";
    const std::string bad_level = "Level is outside its allowed range";
    // Integers accept surrounding blanks, booleans do not; for ten, 5 = 0 + 1*5 passes while 3 is
    // no step from 0; for odd, -1 = -3 + 2 passes and 0 fails; a value past INT64_MAX and a step
    // of 0 both count as out of range.
    const std::vector<Case> cases = {
        {&boolean, "true", ""},
        {&boolean, "false", ""},
        {&boolean, "True", bad_flag},
        {&boolean, "1", bad_flag},
        {&boolean, "yes", bad_flag},
        {&boolean, " true", bad_flag},
        {&choice, "slow", ""},
        {&choice, "Slow", bad_mode},
        {&choice, "", bad_mode},
        {&ten, "0", ""},
        {&ten, "5", ""},
        {&ten, "10", ""},
        {&ten, " 5 ", ""},
        {&ten, "3", bad_level},
        {&ten, "11", bad_level},
        {&ten, "-5", bad_level},
        {&ten, "five", bad_level},
        {&odd, "-1", ""},
        {&odd, "3", ""},
        {&odd, "-3", ""},
        {&odd, "0", bad_level},
        {&wide, "9223372036854775807", ""}, // 2^64 - 1 from min, divisible by 3
        {&wide, "-9223372036854775808", ""},
        {&wide, "9223372036854775806", bad_level},
        {&wide, "9223372036854775808", bad_level},
        {&no_step, "0", bad_level},
        {&unknown_kind, "4", ""},
        {&unknown_kind, "true", bad_level},
    };
    for (const Case &c : cases) {
        // Accepted values must leave the error text as it was, so it starts as a sentinel.
        std::string error = "untouched";
        bool ok = validate_option_value(*c.option, c.value, &error);
        EXPECT_EQ(ok, c.error.empty()) << c.option->label << " '" << c.value << "'";
        EXPECT_EQ(error, c.error.empty() ? "untouched" : c.error) << c.value;
    }
    // A null error pointer is allowed; the result alone reports the refusal.
    EXPECT_FALSE(validate_option_value(boolean, "no", nullptr));
}

class ModOptionEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts from a fresh runtime filled by hand, with no scan.
        state() = Runtime();
        Package p;
        p.id = "demo.pack";
        p.version = "1.0.0";
        Feature f;
        f.id = "hud";
        p.features.push_back(f);
        Option name;
        name.feature = "hud";
        name.id = "name";
        name.type = kOptionChoice;
        name.default_value = "ghost";
        name.choices = {{"ghost", "Ghost"}, {"knight", "Knight"}};
        p.options.push_back(name);
        state().packages["demo.pack"]["1.0.0"] = p;
        // The same package copied as 0.9.0 with default "older", so each test can tell which
        // version's option was read.
        p.version = "0.9.0";
        p.options[0].default_value = "older";
        state().packages["demo.pack"]["0.9.0"] = p;
        state().initialized = true;
    }
    // Reset so the hand-made catalog does not reach other tests.
    void TearDown() override { state() = Runtime(); }
};

TEST_F(ModOptionEntry, CopiesTheDefaultAndLeavesSelectionEntries) {
    char buffer[16] = "x";
    // With no selection yet, the call takes the last version in byte order, "1.0.0" after "0.9.0",
    // and copies its default.
    ASSERT_EQ(
        snes_mod_runtime_feature_option_value_c("demo.pack", "hud", "name", buffer, sizeof(buffer)),
        1);
    EXPECT_STREQ(buffer, "ghost"); // the last version by byte order
    // The read leaves a selection for the package and the feature: feature off, not explicit, no
    // stored values.
    const PackageSelection &selection = state().selections.at("demo.pack");
    EXPECT_EQ(selection.version, "1.0.0");
    const FeatureSelection &feature = selection.features.at("hud");
    EXPECT_FALSE(feature.enabled);
    EXPECT_FALSE(feature.is_explicit);
    EXPECT_TRUE(feature.values.empty());
}

TEST_F(ModOptionEntry, CopiesTheStoredValueOfTheSelectedVersion) {
    // Selecting 0.9.0 makes its default "older" the answer.
    state().selections["demo.pack"].version = "0.9.0";
    char buffer[16];
    ASSERT_EQ(
        snes_mod_runtime_feature_option_value_c("demo.pack", "hud", "name", buffer, sizeof(buffer)),
        1);
    EXPECT_STREQ(buffer, "older");
    // A stored value takes precedence over the default.
    state().selections["demo.pack"].features["hud"].values["name"] = "knight";
    ASSERT_EQ(
        snes_mod_runtime_feature_option_value_c("demo.pack", "hud", "name", buffer, sizeof(buffer)),
        1);
    EXPECT_STREQ(buffer, "knight");
}

TEST_F(ModOptionEntry, CutsToTheBuffer) {
    char buffer[8] = "zzzzzzz";
    // Capacity 4: three bytes and a NUL; byte 4 keeps its 'z'.
    ASSERT_EQ(snes_mod_runtime_feature_option_value_c("demo.pack", "hud", "name", buffer, 4), 1);
    EXPECT_STREQ(buffer, "gho");
    EXPECT_EQ(buffer[4], 'z');
}

TEST_F(ModOptionEntry, RefusalsLeaveTheBufferUntouched) {
    struct Case {
        const char *package, *feature, *option;
        size_t size;
        bool null_buffer;
    };
    // Null names, a null buffer, size 0 and an unknown package, feature or option each return 0
    // without writing.
    const std::vector<Case> cases = {
        {nullptr, "hud", "name", 8, false},      {"demo.pack", nullptr, "name", 8, false},
        {"demo.pack", "hud", nullptr, 8, false}, {"demo.pack", "hud", "name", 8, true},
        {"demo.pack", "hud", "name", 0, false},  {"other", "hud", "name", 8, false},
        {"demo.pack", "map", "name", 8, false},  {"demo.pack", "hud", "size", 8, false},
    };
    for (const Case &c : cases) {
        char buffer[8] = "keep";
        EXPECT_EQ(snes_mod_runtime_feature_option_value_c(c.package, c.feature, c.option,
                                                          c.null_buffer ? nullptr : buffer, c.size),
                  0);
        EXPECT_STREQ(buffer, "keep");
    }
    // An uninitialized runtime refuses too, though the catalog is still in memory.
    state().initialized = false;
    char buffer[8] = "keep";
    EXPECT_EQ(snes_mod_runtime_feature_option_value_c("demo.pack", "hud", "name", buffer, 8), 0);
    EXPECT_STREQ(buffer, "keep");
}
