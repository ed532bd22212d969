// Seeded archive mutations (see archive_mutation.h).
#include "support/archive_mutation.h"

#include <stdint.h>

#include <algorithm>

void mutate_archive(std::string &bytes, const std::vector<size_t> &boundaries,
                    std::mt19937 &random) {
    static const uint32_t edges[] = {0,          1,          0x7FFF, 0xFFFF, 0x10000,
                                     0x7FFFFFFF, 0xFFFFFFFF, 4096,   4097};
    switch (random() % 4) {
    case 0: // flipped bytes
        for (int n = 1 + random() % 4; n > 0; n--)
            bytes[random() % bytes.size()] ^= (char)(1 + random() % 255);
        break;
    case 1: { // cut at a structure boundary, a little before or after
        size_t at = boundaries[random() % boundaries.size()] + random() % 5;
        bytes.resize(std::min(bytes.size(), at >= 2 ? at - 2 : 0));
        break;
    }
    default: { // a 16- or 32-bit field at a structure set to an edge value
        size_t at = boundaries[random() % boundaries.size()] + 2 * (random() % 23);
        uint32_t value = edges[random() % 9];
        for (int i = 0; i < (random() % 2 ? 4 : 2) && at + i < bytes.size(); i++)
            bytes[at + i] = (char)(value >> (8 * i));
        break;
    }
    }
}
