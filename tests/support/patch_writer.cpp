// IPS and BPS patch writers for the tests.
#include "support/patch_writer.h"

#include "runtime/crc32.h"
#include "runtime/sha256.h"

#include <stdio.h>

Bytes bytes_of(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

// Each digest byte becomes two lower-case hex digits, in order.
std::string hex_sha256(const Bytes &bytes) {
    uint8_t digest[kSha256DigestSize];
    sha256_compute(bytes.data(), bytes.size(), digest);
    std::string out;
    // Two digits plus the terminator that snprintf writes.
    char two[3];
    for (uint8_t b : digest) {
        snprintf(two, sizeof(two), "%02x", b);
        out += two;
    }
    return out;
}

// Writes the low `count` bytes of value, most significant first. For example, 0x123456 with count
// 3 gives 12 34 56, and with count 2 it gives 34 56.
static void put_be(Bytes *out, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) out->push_back((uint8_t)(value >> (8 * i)));
}

// Little-endian, as the BPS trailer stores its CRCs: 0x11223344 gives 44 33 22 11.
static void put_le32(Bytes *out, uint32_t value) {
    for (int i = 0; i < 4; i++) out->push_back((uint8_t)(value >> (8 * i)));
}

IpsPatch IpsPatch::ips32() {
    IpsPatch patch;
    patch.bytes = bytes_of("IPS32");
    patch.offset_width = 4;
    return patch;
}

// Writes the offset in offset_width bytes, then a 2-byte big-endian length, then the data. A
// length of 0 is what marks a run record (see run).
IpsPatch &IpsPatch::record(uint32_t offset, const Bytes &data) {
    put_be(&bytes, offset, offset_width);
    put_be(&bytes, (uint32_t)data.size(), 2);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

// A zero length marks a run, followed by a 2-byte count and the fill byte. For example, run(0x10,
// 300, 0xFF) with 3-byte offsets writes 00 00 10 00 00 01 2C FF.
IpsPatch &IpsPatch::run(uint32_t offset, uint16_t count, uint8_t fill) {
    put_be(&bytes, offset, offset_width);
    put_be(&bytes, 0, 2);
    put_be(&bytes, count, 2);
    bytes.push_back(fill);
    return *this;
}

// Works on a copy, so the builder can be finished more than once or extended afterwards. The
// terminator follows the variant chosen by offset_width.
Bytes IpsPatch::finish() const {
    Bytes out = bytes;
    const Bytes terminator = bytes_of(offset_width == 4 ? "EEOF" : "EOF");
    out.insert(out.end(), terminator.begin(), terminator.end());
    return out;
}

// The 3-byte length after the terminator gives the size an IPS reader cuts its output to.
Bytes IpsPatch::finish_truncated(uint32_t length) const {
    Bytes out = finish();
    put_be(&out, length, 3);
    return out;
}

// After each 7-bit group the remaining value is decremented, so no number has two encodings. For
// 128: the low group is 0 and 1 remains, so 0x00 is pushed and the remainder drops to 0; next the
// low group is 0 and nothing remains, so 0x80 ends it, giving 00 80.
void bps_put_number(Bytes *out, uint64_t value) {
    for (;;) {
        uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out->push_back(low | 0x80);
            return;
        }
        out->push_back(low);
        value--;
    }
}

// The magnitude is shifted left and the sign goes in bit 0: -3 gives 7 and +3 gives 6, each then
// written as a BPS number.
void bps_put_signed(Bytes *out, int64_t delta) {
    uint64_t magnitude = delta < 0 ? (uint64_t)(-delta) : (uint64_t)delta;
    bps_put_number(out, (magnitude << 1) | (delta < 0 ? 1 : 0));
}

// Header order: magic, source size, target size, metadata length, then the metadata bytes.
BpsPatch::BpsPatch(uint64_t source_size, uint64_t target_size, const std::string &metadata) {
    bytes = bytes_of("BPS1");
    bps_put_number(&bytes, source_size);
    bps_put_number(&bytes, target_size);
    bps_put_number(&bytes, metadata.size());
    bytes.insert(bytes.end(), metadata.begin(), metadata.end());
}

// The length minus one is shifted left by two and the kind fills the low two bits. For example, a
// source copy (kind 2) of length 1 writes 2. The length must be at least 1.
static void put_action(Bytes *out, uint64_t length, int kind) {
    bps_put_number(out, ((length - 1) << 2) | (uint64_t)kind);
}

BpsPatch &BpsPatch::source_read(uint64_t length) {
    put_action(&bytes, length, 0);
    return *this;
}

BpsPatch &BpsPatch::target_read(const Bytes &data) {
    put_action(&bytes, data.size(), 1);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

// The signed relative offset follows the action word.
BpsPatch &BpsPatch::source_copy(int64_t delta, uint64_t length) {
    put_action(&bytes, length, 2);
    bps_put_signed(&bytes, delta);
    return *this;
}

BpsPatch &BpsPatch::target_copy(int64_t delta, uint64_t length) {
    put_action(&bytes, length, 3);
    bps_put_signed(&bytes, delta);
    return *this;
}

// The patch CRC slot is first written as zero, then filled by bps_refresh_patch_crc over
// everything before it, the two CRCs above included.
Bytes BpsPatch::finish(uint32_t source_crc, uint32_t target_crc) const {
    Bytes out = bytes;
    put_le32(&out, source_crc);
    put_le32(&out, target_crc);
    put_le32(&out, 0);
    bps_refresh_patch_crc(&out);
    return out;
}

Bytes BpsPatch::finish(const Bytes &source, const Bytes &target) const {
    return finish(crc32_compute(source.data(), source.size()),
                  crc32_compute(target.data(), target.size()));
}

// After a test changes a patch's body, calling this makes the patch's own CRC match again, so only
// other checks can reject the patch. Fewer than four bytes leaves the patch as it is.
void bps_refresh_patch_crc(Bytes *patch) {
    if (patch->size() < 4) return;
    size_t body = patch->size() - 4;
    uint32_t crc = crc32_compute(patch->data(), body);
    // Stored little-endian, like the other trailer CRCs.
    for (int i = 0; i < 4; i++) (*patch)[body + i] = (uint8_t)(crc >> (8 * i));
}
