// Environment switches of the presentation layers: see env_switch.h.
#include "presentation/env_switch.h"

#include <stdlib.h>

const char *snes_env_given(const char *value) {
    return value && *value ? value : nullptr;
}

long long snes_env_number(const char *text, long long low, long long high) {
    // strtoll saturates at its own limits, which lie outside every field's.
    long long value = strtoll(text, nullptr, 10);
    return value < low ? low : value > high ? high : value;
}
