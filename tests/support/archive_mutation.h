// Seeded changes to ZIP archives for the tests that feed hostile archives
// to the package installer, shaped like a fuzzer's mutations.
#pragma once

#include <stddef.h>

#include <random>
#include <string>
#include <vector>

// Makes one change to `bytes`: one to four flipped bytes, a cut a little
// before or after one of the `boundaries` (offsets where structures start),
// or a 16- or 32-bit field near a boundary set to an edge value (0, 1,
// 0x7FFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 4096 or 4097).
void mutate_archive(std::string &bytes, const std::vector<size_t> &boundaries,
                    std::mt19937 &random);
