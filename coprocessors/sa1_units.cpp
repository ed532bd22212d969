// Entries into the SA-1's DMA unit, character conversions and arithmetic
// unit, called by the register writes that start them.
//
// Least form: the units themselves run with the SA-1's execution, which is
// not built yet. Until then a started normal DMA moves nothing, a type-2
// row write converts nothing, an MB-high write computes nothing (MR keeps
// what it holds), and the main CPU reads BW-RAM as it stands while a type-1
// conversion is active. The register side around them is whole: DDA writes
// start a DMA only under the DCNT conditions, the $2236 write of a type-1
// conversion makes it active with its IRQ pending, and $2231 bit 7 ends it.
#include "coprocessors/sa1_internal.h"

void sa1_dma_run(Sa1 *sa1, bool by_sa1) {
    (void)sa1;
    (void)by_sa1;
}

uint8_t sa1_conversion_read(Sa1 *sa1, uint32_t offset, uint8_t open_bus) {
    return sa1_bwram_read(sa1, offset, open_bus);
}

void sa1_conversion_row(Sa1 *sa1) {
    (void)sa1;
}

void sa1_arithmetic_start(Sa1 *sa1) {
    (void)sa1;
}
