// Test helper: GSU code for the bare-chip tests, assembled by the test
// tree's chip assembler (testroms/chip_asm.py --hex), so a test writes
// mnemonics and the bytes come from the same tool the cartridges use.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Each source assembled on its own from address 0 (gaps left by .org are
// zero). Fails the calling test (and returns empty images) when the
// assembler reports an error.
std::vector<std::vector<uint8_t>> gsu_assemble_all(const std::vector<std::string> &sources);
std::vector<uint8_t> gsu_assemble(const std::string &source);
