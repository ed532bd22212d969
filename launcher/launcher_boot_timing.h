// A start-up timing trace of the launcher: when PSX_LAUNCHER_BOOT_TIMING (or,
// when that is unset or empty, DIZ_BOOT_TIMING) is on, every mark prints one
// "[boot-timing]" line on standard error with the time since the previous
// mark and since the first. Decided once, on the first mark.
#pragma once

void launcher_boot_timing_mark(const char *label);
