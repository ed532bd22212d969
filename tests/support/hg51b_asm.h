// HG51B programs for the chip tests, written in the assembly language of
// testroms/chip_asm.py and assembled by it (the same generator the test
// cartridges use), returned as the 16-bit instruction words in order.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Assembles `source` (one statement per line); fails the calling test and
// returns nothing when the assembler refuses it.
std::vector<uint16_t> hg51b_assemble(const std::string &source);
// Several programs in one run of the assembler (each one starting at word
// 0 of its own), returned in order.
std::vector<std::vector<uint16_t>> hg51b_assemble_each(const std::vector<std::string> &sources);
