// Interpreter profiling: the host's high-resolution clock that the profiling
// counters, the audio lock and the frame-boundary statistics read.
#pragma once

#include <stdint.h>

// Nanoseconds of the host's monotonic high-resolution clock; 0 when it is not
// available.
uint64_t quarnel_host_now_ns(void);
