// Table-driven CRC-32. The 256-entry table is built by the compiler, so
// there is no first-use initialisation to race on.
#include "runtime/crc32.h"

#include <array>

namespace {

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

// Entry i is the byte i passed through eight one-bit steps of the register.
constexpr std::array<uint32_t, 256> build_crc32_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++)
            value = (value >> 1) ^ ((value & 1) ? kCrc32Polynomial : 0);
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> s_table = build_crc32_table();

static_assert(s_table[1] == 0x77073096u && s_table[255] == 0x2D02EF8Du,
              "CRC-32 table does not match the reflected polynomial");

} // namespace

uint32_t crc32_update(uint32_t crc, const void *data, size_t length) {
    const uint8_t *bytes = (const uint8_t *)data;
    for (size_t i = 0; i < length; i++) crc = (crc >> 8) ^ s_table[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

uint32_t crc32_compute(const void *data, size_t length) {
    return ~crc32_update(0xFFFFFFFFu, data, length);
}
