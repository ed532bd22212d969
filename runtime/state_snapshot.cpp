// Least form of the snapshot module: the state generation counter.
#include "runtime/state_snapshot.h"

namespace {

uint64_t s_state_generation;

} // namespace

uint64_t RtlStateGeneration(void) {
    return s_state_generation;
}

void rtl_state_generation_advance(void) {
    s_state_generation++;
}
