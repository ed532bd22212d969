// The host's high-resolution clock.
#include "runtime/interp_profile.h"

#include <time.h>

uint64_t quarnel_host_now_ns(void) {
    struct timespec now;
    // A failed read yields 0, which callers take to mean no clock.
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    // Seconds are widened before scaling, so 5 s gives 5,000,000,000 ns without a 32-bit wrap.
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}
