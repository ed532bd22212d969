// Least form of the MSU-1: always off.
#include "console/msu1.h"

void msu1_init(void) {}

bool msu1_enabled(void) {
    return false;
}
