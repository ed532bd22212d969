// The execution policy, each case in a child process of its own (the policy
// is resolved once per process): the environment's overrides and their
// messages, the first resolution sticking, the registry of optimizations
// and the thinned-out fallback reports.
#include "runtime/execution_mode.h"
#include "support/forked_child.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs `body` in a forked child with the execution switches unset and `env`
// set; the child's exit code is body's result.
ForkedChild run_child(const std::vector<std::pair<const char *, const char *>> &env,
                      const std::function<int()> &body) {
    // Both execution switches are named for clearing because a value inherited from the parent
    // would otherwise decide the child's policy, and each case needs the unresolved
    // once-per-process state that only a fresh child gives.
    return run_forked(env, {"QUARNEL_EXECUTION_MODE", "QUARNEL_FORCE_FLOOR"}, body);
}

// Builds the exact line the runtime prints when it resolves the policy, so cases compare stderr
// text byte for byte, escaped separator bytes included; policy_line("off", "on",
// "QUARNEL_EXECUTION_MODE", "blocked", "floor", 0) is what the "LLE" case expects.
std::string policy_line(const char *mode, const char *build_default, const char *source,
                        const char *optimized, const char *publishes, unsigned registered) {
    // Every line built here is well under 256 bytes, so snprintf never cuts one short.
    char line[256];
    snprintf(line, sizeof(line),
             "[execution_mode] policy=%s (default %s, from %s) \xE2\x80\x94 optimized=%s "
             "publishes=%s registered=%u\n",
             mode, build_default, source, optimized, publishes, registered);
    return line;
}

// Printed last when nothing is registered; sizeof counts the terminating NUL, so
// sizeof(kNoneRegistered) - 1 is the text length used to take the tail of stderr.
const char kNoneRegistered[] = "[execution_mode] no optimized replacements are registered in "
                               "this build \xE2\x80\x94 every policy runs the faithful floor.\n";

TEST(ExecutionModeTest, EnvironmentChoosesTheMode) {
    // The argument passed to quarnel_execution_mode is the build default (the call below passes 1,
    // "on"), and the returned number, 0 off up to 4 auto, becomes the exit code.
    struct Case {
        const char *mode_text; // QUARNEL_EXECUTION_MODE, null: unset
        const char *floor;     // QUARNEL_FORCE_FLOOR, null: unset
        uint32_t expected;
        std::string first_line;
    };
    // Values match without regard to case ("Verify" gives 3); "hle" maps to on and "LLE" to off;
    // an empty value counts as unset; QUARNEL_FORCE_FLOOR=1 overrides "force" to off and is named
    // as the source, while "0" leaves the mode alone.
    const Case cases[] = {
        {nullptr, nullptr, 1, policy_line("on", "on", "build default", "allowed", "optimized", 0)},
        {"Verify", nullptr, 3,
         policy_line("verify", "on", "QUARNEL_EXECUTION_MODE", "allowed", "floor", 0)},
        {"hle", nullptr, 1,
         policy_line("on", "on", "QUARNEL_EXECUTION_MODE", "allowed", "optimized", 0)},
        {"LLE", nullptr, 0,
         policy_line("off", "on", "QUARNEL_EXECUTION_MODE", "blocked", "floor", 0)},
        {"verified", nullptr, 1,
         "[execution_mode] ignoring QUARNEL_EXECUTION_MODE='verified' (expected "
         "off|on|force|verify|auto)\n"},
        {"", nullptr, 1, policy_line("on", "on", "build default", "allowed", "optimized", 0)},
        {"force", "0", 2,
         policy_line("force", "on", "QUARNEL_EXECUTION_MODE", "allowed", "optimized", 0)},
        {"force", "1", 0, policy_line("off", "on", "QUARNEL_FORCE_FLOOR", "blocked", "floor", 0)},
        {nullptr, "", 1, policy_line("on", "on", "build default", "allowed", "optimized", 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode_text ? c.mode_text : "(unset)") + " / " +
                     (c.floor ? c.floor : "(unset)"));
        std::vector<std::pair<const char *, const char *>> env;
        if (c.mode_text) env.push_back({"QUARNEL_EXECUTION_MODE", c.mode_text});
        if (c.floor) env.push_back({"QUARNEL_FORCE_FLOOR", c.floor});
        // The resolved mode crosses the process boundary only as this exit code.
        ForkedChild child = run_child(env, [] { return (int)quarnel_execution_mode(1); });
        EXPECT_EQ(child.exit_code, (int)c.expected);
        // Only the first line is compared, because later lines depend on the registry, not on the
        // case.
        EXPECT_EQ(child.err.substr(0, c.first_line.size()), c.first_line) << child.err;
        EXPECT_EQ(child.err.substr(child.err.size() - (sizeof(kNoneRegistered) - 1)),
                  kNoneRegistered);
    }
}

// An ignored value falls back to the caller's default, here 4 (auto); find is used because the
// "ignoring" line comes before the policy line.
TEST(ExecutionModeTest, RejectedValueKeepsTheBuildDefault) {
    ForkedChild child = run_child({{"QUARNEL_EXECUTION_MODE", "verified"}},
                                  [] { return (int)quarnel_execution_mode(4); });
    EXPECT_EQ(child.exit_code, 4);
    EXPECT_NE(
        child.err.find(policy_line("auto", "auto", "build default", "allowed", "optimized", 0)),
        std::string::npos)
        << child.err;
}

TEST(ExecutionModeTest, FirstResolvedModeSticks) {
    ForkedChild child = run_child({}, [] {
        uint32_t first = quarnel_execution_mode(1);
        uint32_t second = quarnel_execution_mode(2);
        // Packs both results: 11 means the second call returned the first mode, while 12 would
        // mean it resolved again with the new default.
        return (int)(first * 10 + second);
    });
    EXPECT_EQ(child.exit_code, 11);
    EXPECT_EQ(child.err,
              policy_line("on", "on", "build default", "allowed", "optimized", 0) + kNoneRegistered)
        << "resolved and reported once";
}

// These helpers take the mode as an argument, so no child is needed; only force treats a fallback
// as a failure, and off and verify publish the floor.
TEST(ExecutionModeTest, ModeProperties) {
    struct Case {
        uint32_t mode;
        const char *name;
        bool allowed, floor, failure;
    };
    const Case cases[] = {
        {0, "off", false, true, false},  {1, "on", true, false, false},
        {2, "force", true, false, true}, {3, "verify", true, true, false},
        {4, "auto", true, false, false}, {9, "off", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_STREQ(quarnel_execution_mode_name(c.mode), c.name);
        EXPECT_EQ(quarnel_execution_optimized_allowed(c.mode), c.allowed);
        EXPECT_EQ(quarnel_execution_publishes_floor(c.mode), c.floor);
        EXPECT_EQ(quarnel_execution_fallback_is_failure(c.mode), c.failure);
    }
}

TEST(ExecutionModeTest, RegistryListsThirtyTwoAndCountsEveryRegistration) {
    ForkedChild child = run_child({}, [] {
        // Static storage keeps the strings valid for the child's whole life, whatever the registry
        // does with the pointers.
        static char names[33][16];
        quarnel_execution_register_optimization(nullptr);
        quarnel_execution_register_optimization("");
        for (int i = 0; i < 33; i++) {
            snprintf(names[i], sizeof(names[i]), "opt%d", i);
            quarnel_execution_register_optimization(names[i]);
        }
        // Resolving with default 0 prints the policy line with registered=33 but lists only
        // indices 0 to 31; "late" still gets a line and is counted after resolution, so null and
        // "" alone are dropped: 33 + 1 = 34.
        quarnel_execution_mode(0);
        quarnel_execution_register_optimization("late");
        return (int)quarnel_execution_optimization_count();
    });
    EXPECT_EQ(child.exit_code, 34) << "empty names ignored; the 33rd and later counted";
    std::string expected;
    for (int i = 0; i < 33; i++)
        expected += "[execution_mode] registered optimization: opt" + std::to_string(i) + "\n";
    expected += policy_line("off", "off", "build default", "blocked", "floor", 33);
    for (int i = 0; i < 32; i++) {
        expected += "[execution_mode]   optimization[" + std::to_string(i) + "]=opt" +
                    std::to_string(i) + "\n";
    }
    expected += "[execution_mode] registered optimization: late\n";
    EXPECT_EQ(child.err, expected);
}

TEST(ExecutionModeTest, FallbackReportsAreThinnedOut) {
    ForkedChild child = run_child({}, [] {
        quarnel_execution_note_fallback(nullptr);
        // The loop starts at 2 because the null call above was total 1; reports appear for totals
        // 1 to 8, then only at 256 and 512 of the 600.
        for (int i = 2; i <= 600; i++) quarnel_execution_note_fallback("blit");
        // Exit code 1 proves the unnamed fallback was counted along with the 599 named ones.
        return (int)(quarnel_execution_fallback_count() == 600);
    });
    EXPECT_EQ(child.exit_code, 1);
    std::string expected = "[execution_mode] FALLBACK to floor: (unnamed) (total 1)\n";
    for (unsigned total : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 256u, 512u})
        expected +=
            "[execution_mode] FALLBACK to floor: blit (total " + std::to_string(total) + ")\n";
    EXPECT_EQ(child.err, expected);
}

} // namespace
