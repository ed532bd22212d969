// Least form of the MSU-1: always off.
#include "console/msu1.h"

void msu1_init(void) {}

bool msu1_enabled(void) {
    return false;
}

uint8_t msu1_read(uint16_t) {
    return 0;
}

void msu1_write(uint16_t, uint8_t) {}

void msu1_mix(int16_t *, int) {}
