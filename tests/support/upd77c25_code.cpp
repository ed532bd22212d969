// uPD77C25 words and DSP-1 firmware images for the tests: see upd77c25_code.h.
#include "support/upd77c25_code.h"

#include <fstream>

namespace upd {

// Field positions: rt bit 22, P 20-21, ALU 16-19, accumulator 15, DPL 13-14, DPH's low nibble
// 9-12, RP decrement 8, source 4-7, destination 0-3; bit 23 stays clear.
uint32_t op(const Op &f) {
    return (uint32_t)(f.rt ? 1 : 0) << 22 | (uint32_t)f.p << 20 | (uint32_t)f.alu << 16 |
           (uint32_t)f.acc << 15 | (uint32_t)f.dpl << 13 | (uint32_t)(f.dph & 15) << 9 |
           (uint32_t)f.rpdec << 8 | (uint32_t)f.source << 4 | (uint32_t)f.destination;
}

uint32_t mov(Source source, Destination destination) {
    Op f;
    f.source = source;
    f.destination = destination;
    return op(f);
}

uint32_t alu(Alu function, PSelect p, Accumulator acc, Source source) {
    Op f;
    f.alu = function;
    f.p = p;
    f.acc = acc;
    f.source = source;
    return op(f);
}

// LD: 11 in bits 23-22, the immediate in 6-21, the destination in 0-3.
uint32_t ld(uint16_t immediate, Destination destination) {
    return 3u << 22 | (uint32_t)immediate << 6 | (uint32_t)destination;
}

// JP: 10 in bits 23-22, the condition in 13-21, the target's low 11 bits in 2-12.
uint32_t jp(Condition condition, uint16_t target) {
    return 2u << 22 | (uint32_t)condition << 13 | (uint32_t)(target & 0x7FF) << 2;
}

} // namespace upd

std::vector<uint8_t> dsp1_firmware_image(const std::vector<uint32_t> &program,
                                         const std::vector<uint16_t> &data, bool reversed) {
    // Program words take three bytes from offset 0 (2,048 words fill 6,144 bytes), data words two
    // from 6144; extra entries are dropped. Word 0x123456 is stored 56 34 12, or 12 34 56 when
    // reversed.
    std::vector<uint8_t> image(8192, 0);
    for (size_t i = 0; i < program.size() && i < 2048; i++) {
        uint8_t bytes[3] = {(uint8_t)program[i], (uint8_t)(program[i] >> 8),
                            (uint8_t)(program[i] >> 16)};
        for (int b = 0; b < 3; b++) image[3 * i + b] = bytes[reversed ? 2 - b : b];
    }
    for (size_t i = 0; i < data.size() && i < 1024; i++) {
        uint8_t bytes[2] = {(uint8_t)data[i], (uint8_t)(data[i] >> 8)};
        for (int b = 0; b < 2; b++) image[6144 + 2 * i + b] = bytes[reversed ? 1 - b : b];
    }
    return image;
}

void write_binary_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), bytes.size());
}
