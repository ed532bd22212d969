// APU pacing counters that the main CPU's bus accessors feed: 256 per access
// to the I/O space and 256 more per access to an APU port. Least form: the
// catch-up that reads them is built with the APU runtime.
#pragma once

#include <stdint.h>

extern uint64_t g_main_cpu_cycles_estimate;
extern uint64_t g_apu_pace_cycles_estimate;
