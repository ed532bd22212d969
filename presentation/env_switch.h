// Reading the presentation layers' environment switches: a variable counts
// only when it is set and not empty, and a number is read as strtol reads
// it (leading blanks and a sign, the digits that follow, trailing text
// ignored) and then saturated to the range the caller stores it in, so a
// value too large for the field ends at its limit instead of wrapping.
//
// Callers pass getenv("NAME") with the name written out, so that the
// environment table's check (docs/environment.md) sees every name read.
#pragma once

// The value getenv gave, or null when the variable is unset or empty.
const char *snes_env_given(const char *value);
// The decimal number at the start of `text` (0 when none), saturated to
// [low, high].
long long snes_env_number(const char *text, long long low, long long high);
