// IPS and BPS appliers. Both work in a zero-filled buffer whose size starts
// at a power of two (at least 32 KiB) and never passes the caller's limit.
#include "runtime/rom_patch.h"

#include "runtime/crc32.h"

#include <stdlib.h>
#include <string.h>

namespace {

const size_t kMinimumBufferSize = 32768;
const size_t kBpsTrailerSize = 12; // source, target and patch CRC-32
const int kBpsNumberMaxBytes = 9;

uint32_t load_le32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint32_t load_be(const uint8_t *p, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; i++) value = (value << 8) | p[i];
    return value;
}

// The smallest power of two that is at least 32 KiB and at least `needed`,
// but never above `limit` (needed <= limit).
size_t initial_buffer_size(size_t needed, size_t limit) {
    size_t size = kMinimumBufferSize;
    while (size < needed && size <= limit / 2) size *= 2;
    // Worked cases: needed 40000 with a 1 MiB limit doubles 32768 once to 65536; needed 40000 with
    // limit 50000 stops at 32768 (above 50000 / 2), then falls back to 50000; limit 20000 with
    // needed 100 returns 20000, since 32768 exceeds it.
    if (size < needed || size > limit) size = limit;
    return size;
}

// ---- IPS ------------------------------------------------------------------

struct IpsOutput {
    uint8_t *data;
    size_t capacity;
    // Size of the result so far: it starts at the source length, grows only when a record ends
    // past it, and is lowered only by the EOF truncation.
    size_t length;
    size_t limit;
};

// Makes room for bytes up to `end` (end <= limit) by doubling, zero-filling
// the new space.
bool ips_reserve(IpsOutput *out, size_t end) {
    if (end <= out->capacity) return true;
    // Doubling is clamped to limit once capacity passes limit / 2, and callers keep end <= limit,
    // so the loop ends; capacity is at least 1 because the size limit is nonzero.
    size_t capacity = out->capacity;
    while (capacity < end) capacity = capacity > out->limit / 2 ? out->limit : capacity * 2;
    uint8_t *grown = (uint8_t *)realloc(out->data, capacity);
    // On failure the old buffer stays in out->data, where snes_rom_patch_apply frees it.
    if (!grown) return false;
    // Zeroing from the old capacity leaves any gap between the result's end and a later record's
    // offset at 0.
    memset(grown + out->capacity, 0, capacity - out->capacity);
    out->data = grown;
    out->capacity = capacity;
    return true;
}

// Reads one record at *pos and writes it into the output.
int ips_apply_record(const uint8_t *patch, size_t patch_length, size_t *pos, IpsOutput *out) {
    size_t p = *pos;
    // A record header is a 3-byte offset and a 2-byte size; p never passes patch_length, so the
    // subtraction cannot wrap.
    if (patch_length - p < 5) return kRomPatchInvalid;
    size_t offset = load_be(patch + p, 3);
    size_t size = load_be(patch + p + 3, 2);
    p += 5;
    const uint8_t *bytes = nullptr;
    uint8_t fill = 0;
    // A nonzero size means that many literal bytes follow; a zero size marks a run, given as a
    // 2-byte count and one fill byte.
    if (size) {
        if (patch_length - p < size) return kRomPatchInvalid;
        bytes = patch + p;
        p += size;
    } else {
        if (patch_length - p < 3) return kRomPatchInvalid;
        size = load_be(patch + p, 2);
        fill = patch[p + 2];
        p += 3;
        if (size == 0) return kRomPatchInvalid;
    }
    size_t end = offset + size; // both below 2^24
    // The limit is checked before growing, so no record can force a buffer above it.
    if (end > out->limit) return kRomPatchTooLarge;
    if (!ips_reserve(out, end)) return kRomPatchOutOfMemory;
    if (bytes)
        memcpy(out->data + offset, bytes, size);
    else
        memset(out->data + offset, fill, size);
    // Example: a 100-byte source and a 4-byte record at offset 200 give length 204, with bytes 100
    // to 199 left zero.
    if (end > out->length) out->length = end;
    *pos = p;
    return kRomPatchOk;
}

int ips_apply(const uint8_t *source, size_t source_length, const uint8_t *patch,
              size_t patch_length, size_t limit, IpsOutput *out) {
    if (limit < source_length) return kRomPatchTooLarge;
    out->limit = limit;
    out->capacity = initial_buffer_size(source_length, limit);
    out->data = (uint8_t *)calloc(out->capacity, 1);
    if (!out->data) return kRomPatchOutOfMemory;
    if (source_length) memcpy(out->data, source, source_length);
    out->length = source_length;

    // Position 5 skips the "PATCH" magic; snes_rom_patch_apply has already required at least 8
    // bytes.
    size_t pos = 5;
    while (patch_length - pos >= 3) {
        if (memcmp(patch + pos, "EOF", 3) == 0) {
            size_t after = patch_length - pos - 3;
            // Three trailing bytes are a big-endian truncation length, which can only shorten the
            // result, never lengthen it.
            if (after == 3) {
                size_t truncated = load_be(patch + pos + 3, 3);
                if (truncated < out->length) out->length = truncated;
                after = 0;
            }
            return after == 0 ? kRomPatchOk : kRomPatchInvalid;
        }
        int code = ips_apply_record(patch, patch_length, &pos, out);
        if (code != kRomPatchOk) return code;
    }
    // The patch ran out without an "EOF" marker.
    return kRomPatchInvalid;
}

// ---- BPS ------------------------------------------------------------------

struct BpsHeader {
    uint64_t source_size;
    uint64_t target_size;
    const uint8_t *actions;     // first action
    const uint8_t *actions_end; // start of the CRC-32 trailer
    uint32_t source_crc;
    uint32_t target_crc;
};

// Checks the magic and the patch's own CRC-32 and reads the three sizes.
int bps_read_header(const uint8_t *patch, size_t patch_length, BpsHeader *header) {
    // The size numbers are read against the trailer, so a header too short to hold them fails
    // there rather than reading into it.
    if (patch_length < 17 || memcmp(patch, "BPS1", 4) != 0) return kRomPatchInvalid;
    const uint8_t *trailer = patch + patch_length - kBpsTrailerSize;
    // The last 4 bytes hold the CRC-32 of everything before them, so a change anywhere else in the
    // patch, including the two trailer CRCs, fails here.
    if (crc32_compute(patch, patch_length - 4) != load_le32(trailer + 8)) return kRomPatchInvalid;
    header->source_crc = load_le32(trailer);
    header->target_crc = load_le32(trailer + 4);
    header->actions_end = trailer;

    const uint8_t *cursor = patch + 4;
    uint64_t metadata_size;
    if (!snes_rom_patch_read_bps_number(&cursor, trailer, &header->source_size) ||
        !snes_rom_patch_read_bps_number(&cursor, trailer, &header->target_size) ||
        !snes_rom_patch_read_bps_number(&cursor, trailer, &metadata_size))
        return kRomPatchInvalid;
    // Metadata is skipped unread; its size must fit between the cursor and the trailer.
    if (metadata_size > (uint64_t)(trailer - cursor)) return kRomPatchInvalid;
    header->actions = cursor + metadata_size;
    return kRomPatchOk;
}

// Moves a copy position by a signed BPS number (bit 0 sign, rest magnitude).
// The new position must lie below `bound`.
bool bps_move(const uint8_t **cursor, const uint8_t *end, uint64_t *position, uint64_t bound) {
    uint64_t value;
    if (!snes_rom_patch_read_bps_number(cursor, end, &value)) return false;
    // Example: 7 (binary 111) moves back by 3, and 6 moves forward by 3.
    uint64_t magnitude = value >> 1;
    if (value & 1) {
        if (magnitude > *position) return false;
        *position -= magnitude;
    } else {
        // A forward move must end strictly below bound, and a position already at bound cannot
        // move forward even by 0; the subtraction form keeps the sum from overflowing.
        if (*position >= bound || magnitude >= bound - *position) return false;
        *position += magnitude;
    }
    return true;
}

// Runs the actions into `output` (target_size bytes). Every read stays inside
// the source, the action area of the patch or the output already produced.
int bps_run_actions(const BpsHeader *header, const uint8_t *source, uint8_t *output) {
    const uint8_t *cursor = header->actions;
    const uint8_t *end = header->actions_end;
    uint64_t target_size = header->target_size;
    uint64_t output_pos = 0, source_pos = 0, target_pos = 0;
    while (cursor < end) {
        uint64_t value;
        if (!snes_rom_patch_read_bps_number(&cursor, end, &value)) return kRomPatchInvalid;
        // The low 2 bits pick the action and the rest is length - 1; for example, value 13 is
        // action 1 (target read) of (13 >> 2) + 1 = 4 bytes.
        uint64_t length = (value >> 2) + 1;
        // No action may write past target_size, so output_pos + length never overflows and always
        // fits the buffer.
        if (length > target_size - output_pos) return kRomPatchInvalid;
        switch (value & 3) {
        case 0: // source read: the source bytes at the output position
            if (output_pos + length > header->source_size) return kRomPatchInvalid;
            memcpy(output + output_pos, source + output_pos, length);
            break;
        case 1: // target read: bytes carried in the patch
            if (length > (uint64_t)(end - cursor)) return kRomPatchInvalid;
            memcpy(output + output_pos, cursor, length);
            cursor += length;
            break;
        case 2: // source copy: from anywhere in the source
            if (!bps_move(&cursor, end, &source_pos, header->source_size) ||
                length > header->source_size - source_pos)
                return kRomPatchInvalid;
            memcpy(output + output_pos, source + source_pos, length);
            source_pos += length;
            break;
        default: // target copy: byte by byte, so overlaps repeat a pattern
            if (!bps_move(&cursor, end, &target_pos, output_pos)) return kRomPatchInvalid;
            // Example: output_pos 10 and target_pos 9 with length 4 set bytes 10 to 13 all to byte
            // 9, because each read takes a byte written one step earlier; target_pos < output_pos
            // keeps every read inside the output already produced.
            for (uint64_t i = 0; i < length; i++) output[output_pos + i] = output[target_pos + i];
            target_pos += length;
            break;
        }
        output_pos += length;
    }
    // Actions that stop short of target_size fail.
    return output_pos == target_size ? kRomPatchOk : kRomPatchInvalid;
}

bool outs_are_usable(const uint8_t *source, const uint8_t *patch, size_t size_limit,
                     uint8_t **out_result, size_t *out_length) {
    // The outputs are cleared first, so a failing call still leaves null and 0 in any pointer that
    // was given.
    if (out_result) *out_result = nullptr;
    if (out_length) *out_length = 0;
    return source && patch && size_limit && out_result && out_length;
}

} // namespace

bool snes_rom_patch_read_bps_number(const uint8_t **cursor, const uint8_t *end, uint64_t *value) {
    const uint8_t *p = *cursor;
    // A byte with bit 7 set ends the number; otherwise shift grows by 7 bits and is also added, so
    // no value has two encodings. Example: 0x05 0x81 gives 5, then 5 + 128 = 133, then 133 + 1 *
    // 128 = 261.
    uint64_t result = 0, shift = 1;
    for (int count = 1; p < end; count++) {
        uint8_t byte = *p++;
        result += (uint64_t)(byte & 0x7F) * shift;
        if (byte & 0x80) {
            *value = result;
            *cursor = p;
            return true;
        }
        // Nine bytes at most keeps the top group within 64 bits, since shift is 2^56 at the ninth
        // byte.
        if (count == kBpsNumberMaxBytes) return false;
        shift <<= 7;
        result += shift;
    }
    // Reaching end without a byte that has bit 7 set fails and leaves *cursor and *value
    // untouched.
    return false;
}

int snes_rom_patch_detect(const uint8_t *data, size_t length) {
    if (!data) return kRomPatchNone;
    // 8 bytes fit the "PATCH" magic and the 3-byte "EOF" marker.
    if (length >= 8 && memcmp(data, "PATCH", 5) == 0) return kRomPatchIps;
    if (length >= 16 && memcmp(data, "BPS1", 4) == 0) return kRomPatchBps;
    return kRomPatchNone;
}

const char *snes_rom_patch_status_text(int code) {
    switch (code) {
    case kRomPatchOk: return "ok";
    case kRomPatchInvalid: return "patch is not a valid IPS or BPS file";
    case kRomPatchWrongSource: return "patch was made for a different source ROM";
    case kRomPatchBadChecksum: return "patched result failed its own checksum";
    case kRomPatchTooLarge: return "patched result exceeds the size limit";
    case kRomPatchOutOfMemory: return "out of memory";
    default: return "unknown patch error";
    }
}

int snes_rom_patch_apply_bps(const uint8_t *source, size_t source_length, const uint8_t *patch,
                             size_t patch_length, size_t size_limit, uint8_t **out_result,
                             size_t *out_length) {
    if (!outs_are_usable(source, patch, size_limit, out_result, out_length))
        return kRomPatchInvalid;
    BpsHeader header;
    int code = bps_read_header(patch, patch_length, &header);
    if (code != kRomPatchOk) return code;
    // The source is checked before any output is allocated; a size or CRC-32 mismatch rejects a
    // patch made for another ROM.
    if (header.source_size != source_length ||
        crc32_compute(source, source_length) != header.source_crc)
        return kRomPatchWrongSource;
    if (header.target_size > size_limit) return kRomPatchTooLarge;

    size_t target_size = (size_t)header.target_size;
    // The buffer may be rounded up, but initial_buffer_size never makes it smaller than
    // target_size, because target_size <= size_limit; only target_size bytes are reported.
    uint8_t *output = (uint8_t *)calloc(initial_buffer_size(target_size, size_limit), 1);
    if (!output) return kRomPatchOutOfMemory;
    code = bps_run_actions(&header, source, output);
    if (code == kRomPatchOk && crc32_compute(output, target_size) != header.target_crc)
        code = kRomPatchBadChecksum;
    if (code != kRomPatchOk) {
        free(output);
        return code;
    }
    *out_result = output;
    *out_length = target_size;
    return kRomPatchOk;
}

int snes_rom_patch_apply(const uint8_t *source, size_t source_length, const uint8_t *patch,
                         size_t patch_length, size_t size_limit, uint8_t **out_result,
                         size_t *out_length) {
    // Under 8 bytes neither format can hold its magic and an ending, so this check comes before
    // detection.
    if (!outs_are_usable(source, patch, size_limit, out_result, out_length) || patch_length < 8)
        return kRomPatchInvalid;
    switch (snes_rom_patch_detect(patch, patch_length)) {
    case kRomPatchIps: {
        IpsOutput out = {};
        int code = ips_apply(source, source_length, patch, patch_length, size_limit, &out);
        // ips_apply can fail after allocating, so its buffer is freed here.
        if (code != kRomPatchOk) {
            free(out.data);
            return code;
        }
        *out_result = out.data;
        *out_length = out.length;
        return kRomPatchOk;
    }
    case kRomPatchBps:
        return snes_rom_patch_apply_bps(source, source_length, patch, patch_length, size_limit,
                                        out_result, out_length);
    default: return kRomPatchInvalid;
    }
}
