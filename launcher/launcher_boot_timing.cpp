// The launcher's start-up timing trace (see launcher_boot_timing.h). The
// monotonic clock stands in for a performance counter.
#include "launcher/launcher_boot_timing.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

// Stays Undecided until the first mark, so decide() runs exactly once per process.
enum class Timing { Undecided, Off, On };
Timing s_timing = Timing::Undecided;
double s_first_ms, s_previous_ms;

bool clock_ms(double *out) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *out = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return true;
}

// Any value that starts with '0' turns the trace off: "0" and "0x" are off, "1" is on.
void decide() {
    const char *value = getenv("PSX_LAUNCHER_BOOT_TIMING");
    if (!value || !*value) value = getenv("DIZ_BOOT_TIMING");
    s_timing = Timing::Off;
    if (!value || !*value || value[0] == '0') return;
    // If the clock fails here, the trace stays Off for the rest of the run.
    if (!clock_ms(&s_first_ms)) return;
    s_previous_ms = s_first_ms;
    s_timing = Timing::On;
}

} // namespace

void launcher_boot_timing_mark(const char *label) {
    if (s_timing == Timing::Undecided) decide();
    if (s_timing != Timing::On) return;
    double now;
    if (!clock_ms(&now)) return;
    fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", now - s_previous_ms,
            now - s_first_ms, label && *label ? label : "?");
    // Each mark's delta is measured from the previous successful mark.
    s_previous_ms = now;
    fflush(stderr);
}
