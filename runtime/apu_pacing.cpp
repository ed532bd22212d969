// Storage for the APU pacing counters: see apu_pacing.h.
#include "runtime/apu_pacing.h"

uint64_t g_main_cpu_cycles_estimate;
uint64_t g_apu_pace_cycles_estimate;
