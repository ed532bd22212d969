// Execution policy: see execution_mode.h.
#include "runtime/execution_mode.h"

#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

namespace {

struct ModeName {
    const char *text;
    uint32_t mode;
};

// Each name maps to a policy, and "lle" and "hle" are aliases for off and on. Because find_mode
// compares without regard to case, "Verify" and "VERIFY" both select verify.
const ModeName kModeNames[] = {
    {"off", kExecutionModeOff},       {"on", kExecutionModeOn},     {"force", kExecutionModeForce},
    {"verify", kExecutionModeVerify}, {"auto", kExecutionModeAuto}, {"lle", kExecutionModeOff},
    {"hle", kExecutionModeOn},
};

// Sets when quarnel_execution_note_fallback prints. Totals 1 to 8 are printed, 9 to 255 are
// silent, and then 256, 512, 768 and so on are printed.
const uint32_t kQuietFallbacks = 8;
const uint32_t kFallbackReportPeriod = 256;

// Holds the callers' name pointers, not copies. Only the first kExecutionOptimizationSlots
// registrations are stored, while s_optimization_count keeps counting past that.
const char *s_optimizations[kExecutionOptimizationSlots];
uint32_t s_optimization_count;
uint32_t s_fallbacks;

bool find_mode(const char *text, uint32_t *mode) {
    for (const ModeName &entry : kModeNames) {
        if (strcasecmp(text, entry.text) == 0) {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

// Applies the layers in order: the build default, then QUARNEL_EXECUTION_MODE when it names a
// known mode, then QUARNEL_FORCE_FLOOR over both. For example, MODE=force with FORCE_FLOOR=1 gives
// off, reported as coming from QUARNEL_FORCE_FLOOR. A FORCE_FLOOR of "0" or "0abc" is ignored.
uint32_t resolve(uint32_t build_default) {
    uint32_t mode = build_default;
    const char *source = "build default";
    const char *asked = getenv("QUARNEL_EXECUTION_MODE");
    if (asked && asked[0]) {
        if (find_mode(asked, &mode))
            source = "QUARNEL_EXECUTION_MODE";
        else
            fprintf(stderr,
                    "[execution_mode] ignoring QUARNEL_EXECUTION_MODE='%s' (expected "
                    "off|on|force|verify|auto)\n",
                    asked);
    }
    const char *floor = getenv("QUARNEL_FORCE_FLOOR");
    if (floor && floor[0] && floor[0] != '0') {
        mode = kExecutionModeOff;
        source = "QUARNEL_FORCE_FLOOR";
    }
    fprintf(stderr,
            "[execution_mode] policy=%s (default %s, from %s) \u2014 optimized=%s publishes=%s "
            "registered=%u\n",
            quarnel_execution_mode_name(mode), quarnel_execution_mode_name(build_default), source,
            quarnel_execution_optimized_allowed(mode) ? "allowed" : "blocked",
            quarnel_execution_publishes_floor(mode) ? "floor" : "optimized",
            (unsigned)s_optimization_count);
    // Reflects only the registrations made before the first quarnel_execution_mode call, since the
    // report is printed once.
    if (s_optimization_count == 0) {
        fprintf(stderr, "[execution_mode] no optimized replacements are registered in this build "
                        "\u2014 every policy runs the faithful floor.\n");
    }
    // Both bounds are needed because the count can exceed the stored slots. With 40 registrations,
    // only 32 names are listed.
    for (uint32_t i = 0; i < s_optimization_count && i < kExecutionOptimizationSlots; i++)
        fprintf(stderr, "[execution_mode]   optimization[%u]=%s\n", (unsigned)i,
                s_optimizations[i]);
    return mode;
}

} // namespace

uint32_t quarnel_execution_mode(uint32_t build_default) {
    // After the first call the result is cached, so later build_default arguments have no effect.
    // No locking guards this first-call check.
    static bool resolved;
    static uint32_t mode;
    if (!resolved) {
        mode = resolve(build_default);
        resolved = true;
    }
    return mode;
}

const char *quarnel_execution_mode_name(uint32_t mode) {
    switch (mode) {
    case kExecutionModeOn: return "on";
    case kExecutionModeForce: return "force";
    case kExecutionModeVerify: return "verify";
    case kExecutionModeAuto: return "auto";
    // This branch covers kExecutionModeOff and every unknown value.
    default: return "off";
    }
}

bool quarnel_execution_optimized_allowed(uint32_t mode) {
    // Any value other than off, including an out-of-range one, counts as allowed.
    return mode != kExecutionModeOff;
}

bool quarnel_execution_publishes_floor(uint32_t mode) {
    return mode == kExecutionModeOff || mode == kExecutionModeVerify;
}

bool quarnel_execution_fallback_is_failure(uint32_t mode) {
    return mode == kExecutionModeForce;
}

void quarnel_execution_register_optimization(const char *name) {
    if (!name || !name[0]) return;
    if (s_optimization_count < kExecutionOptimizationSlots)
        s_optimizations[s_optimization_count] = name;
    // This counts even when the slots are full, so quarnel_execution_optimization_count can exceed
    // the number of stored names.
    s_optimization_count++;
    fprintf(stderr, "[execution_mode] registered optimization: %s\n", name);
}

uint32_t quarnel_execution_optimization_count(void) {
    return s_optimization_count;
}

uint32_t quarnel_execution_note_fallback(const char *name) {
    s_fallbacks++;
    if (s_fallbacks <= kQuietFallbacks || s_fallbacks % kFallbackReportPeriod == 0) {
        fprintf(stderr, "[execution_mode] FALLBACK to floor: %s (total %u)\n",
                name ? name : "(unnamed)", (unsigned)s_fallbacks);
    }
    return s_fallbacks;
}

uint32_t quarnel_execution_fallback_count(void) {
    return s_fallbacks;
}
