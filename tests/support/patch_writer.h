// Small writers for IPS and BPS patches, so that tests build the exact patch
// a case needs instead of carrying binary files.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

Bytes bytes_of(const std::string &text);

// The SHA-256 of `bytes` in lower-case hexadecimal, as a patch's source and
// target digests are written in a manifest.
std::string hex_sha256(const Bytes &bytes);

// IPS: "PATCH", records with 3-byte offsets, "EOF" and an optional
// truncation length. ips32() starts the 4-byte-offset variant instead:
// "IPS32", records with 4-byte offsets, "EEOF".
struct IpsPatch {
    Bytes bytes = bytes_of("PATCH");
    int offset_width = 3;
    static IpsPatch ips32();
    IpsPatch &record(uint32_t offset, const Bytes &data);
    IpsPatch &run(uint32_t offset, uint16_t count, uint8_t fill);
    Bytes finish() const;
    Bytes finish_truncated(uint32_t length) const;
};

// BPS numbers: 7 bits a byte, lowest group first, bit 7 on the last byte.
void bps_put_number(Bytes *out, uint64_t value);
// Signed numbers of the copy actions: bit 0 sign, the rest the magnitude.
void bps_put_signed(Bytes *out, int64_t delta);

// BPS: header, actions, then the CRC-32 trailer.
struct BpsPatch {
    Bytes bytes;
    BpsPatch(uint64_t source_size, uint64_t target_size, const std::string &metadata = "");
    BpsPatch &source_read(uint64_t length);
    BpsPatch &target_read(const Bytes &data);
    BpsPatch &source_copy(int64_t delta, uint64_t length);
    BpsPatch &target_copy(int64_t delta, uint64_t length);
    // Appends the CRC-32 of the source, of the target and of the patch.
    Bytes finish(uint32_t source_crc, uint32_t target_crc) const;
    Bytes finish(const Bytes &source, const Bytes &target) const;
};

// Rewrites the last four bytes with the CRC-32 of everything before them.
void bps_refresh_patch_crc(Bytes *patch);
