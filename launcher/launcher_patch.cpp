// IPS, IPS32 and BPS appliers: see launcher_patch.h. The IPS output grows by
// doubling its capacity (never past the cap); the BPS output is allocated
// once at its declared target size.
#include "launcher/launcher_patch.h"

#include "runtime/byte_order.h"
#include "runtime/crc32.h"

#include <stdlib.h>
#include <string.h>

static bool starts_with(const uint8_t *bytes, size_t size, const char *magic) {
    size_t length = strlen(magic);
    return size >= length && memcmp(bytes, magic, length) == 0;
}

int ips_detect_format(const uint8_t *patch, size_t patch_size) {
    if (!patch || patch_size < 4) return kLauncherPatchNone;
    if (starts_with(patch, patch_size, "PATCH")) return kLauncherPatchIps;
    if (starts_with(patch, patch_size, "IPS32")) return kLauncherPatchIps32;
    if (starts_with(patch, patch_size, "BPS1")) return kLauncherPatchBps;
    return kLauncherPatchNone;
}

int rom_patch_apply(const uint8_t *src, size_t src_size, const uint8_t *patch, size_t patch_size,
                    uint8_t **out, size_t *out_size) {
    if (ips_detect_format(patch, patch_size) == kLauncherPatchBps)
        return bps_apply(src, src_size, patch, patch_size, out, out_size);
    return ips_apply(src, src_size, patch, patch_size, out, out_size);
}

// Clears the caller's result and releases a half-built output: every refusal
// ends here.
static int refuse(uint8_t *output, uint8_t **out, size_t *out_size) {
    free(output);
    if (out) *out = NULL;
    if (out_size) *out_size = 0;
    return 0;
}

static uint32_t load_be(const uint8_t *p, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; i++) value = (value << 8) | p[i];
    return value;
}

// The IPS output under construction: `length` bytes are valid, `capacity`
// are allocated.
struct IpsOutput {
    uint8_t *bytes;
    size_t length, capacity;
};

// Makes room for a record ending at `end` (at most the cap): doubles the
// capacity until it fits, never past the cap, and zero-fills from the old
// length to `end`. False when the memory cannot be had.
static bool ips_reach(IpsOutput *output, size_t end) {
    if (end > output->capacity) {
        size_t capacity = output->capacity;
        while (capacity < end)
            capacity = capacity > kLauncherPatchMaxOutput / 2 ? (size_t)kLauncherPatchMaxOutput
                                                              : capacity * 2;
        uint8_t *grown = (uint8_t *)realloc(output->bytes, capacity);
        if (!grown) return false;
        output->bytes = grown;
        output->capacity = capacity;
    }
    if (end > output->length) {
        memset(output->bytes + output->length, 0, end - output->length);
        output->length = end;
    }
    return true;
}

int ips_apply(const uint8_t *src, size_t src_size, const uint8_t *patch, size_t patch_size,
              uint8_t **out, size_t *out_size) {
    if (!out || !out_size || (src_size && !src) || !patch || patch_size <= 4)
        return refuse(NULL, out, out_size);
    int format = ips_detect_format(patch, patch_size);
    if (format != kLauncherPatchIps && format != kLauncherPatchIps32)
        return refuse(NULL, out, out_size);
    const size_t offset_width = format == kLauncherPatchIps32 ? 4 : 3;
    const char *terminator = format == kLauncherPatchIps32 ? "EEOF" : "EOF";
    // The output starts as the source and never shrinks, so a source above
    // the cap cannot give an output within it.
    if (patch_size < 5 + offset_width || src_size > kLauncherPatchMaxOutput)
        return refuse(NULL, out, out_size);

    IpsOutput output;
    output.length = src_size;
    output.capacity = src_size ? src_size : 4096;
    output.bytes = (uint8_t *)malloc(output.capacity);
    if (!output.bytes) return refuse(NULL, out, out_size);
    if (src_size) memcpy(output.bytes, src, src_size);

    size_t at = 5;
    while (memcmp(patch + at, terminator, offset_width) != 0) {
        size_t offset = load_be(patch + at, offset_width);
        at += offset_width;
        if (patch_size - at < 2) return refuse(output.bytes, out, out_size);
        size_t count = load_be(patch + at, 2); // data bytes; 0 for a run record
        at += 2;
        const uint8_t *data = patch + at;
        if (count) {
            if (patch_size - at < count) return refuse(output.bytes, out, out_size);
            at += count;
        } else {
            if (patch_size - at < 3) return refuse(output.bytes, out, out_size);
            count = load_be(patch + at, 2);
            data = NULL; // a run of the fill byte
            at += 3;
        }
        if (offset > kLauncherPatchMaxOutput - count || !ips_reach(&output, offset + count))
            return refuse(output.bytes, out, out_size);
        if (data)
            memcpy(output.bytes + offset, data, count);
        else
            memset(output.bytes + offset, patch[at - 1], count);
        // A patch that ends here without its terminator is complete.
        if (patch_size - at < offset_width) break;
    }
    *out = output.bytes;
    *out_size = output.length;
    return 1;
}

// A BPS number at *at, read no further than `end`: each byte adds its low
// seven bits times the current shift; bit 7 ends the number, otherwise the
// shift grows by 128 and is added too. At most 10 bytes; false when the
// number overflows 64 bits, is longer, or does not end before `end`.
static bool bps_read_number(const uint8_t *patch, size_t *at, size_t end, uint64_t *value) {
    uint64_t sum = 0, shift = 1;
    for (int i = 0; i < 10 && *at < end; i++) {
        uint8_t x = patch[(*at)++];
        uint64_t part;
        if (__builtin_mul_overflow((uint64_t)(x & 0x7F), shift, &part) ||
            __builtin_add_overflow(sum, part, &sum))
            return false;
        if (x & 0x80) {
            *value = sum;
            return true;
        }
        if (__builtin_mul_overflow(shift, (uint64_t)128, &shift) ||
            __builtin_add_overflow(sum, shift, &sum))
            return false;
    }
    return false;
}

// Moves a copy cursor by a signed offset number (bit 0 the sign, the rest
// the magnitude); false when the number is malformed or the cursor would go
// below 0 or overflow.
static bool bps_move_cursor(const uint8_t *patch, size_t *at, size_t end, uint64_t *cursor) {
    uint64_t number;
    if (!bps_read_number(patch, at, end, &number)) return false;
    uint64_t magnitude = number >> 1;
    if (number & 1) {
        if (magnitude > *cursor) return false;
        *cursor -= magnitude;
        return true;
    }
    return !__builtin_add_overflow(*cursor, magnitude, cursor);
}

enum { kBpsFooterSize = 12, kBpsSourceRead = 0, kBpsTargetRead = 1, kBpsSourceCopy = 2 };

int bps_apply(const uint8_t *src, size_t src_size, const uint8_t *patch, size_t patch_size,
              uint8_t **out, size_t *out_size) {
    if (!out || !out_size || (src_size && !src) || !patch || patch_size < 19 ||
        !starts_with(patch, patch_size, "BPS1"))
        return refuse(NULL, out, out_size);
    const size_t footer = patch_size - kBpsFooterSize;
    if (load_le32(patch + patch_size - 4) != crc32_compute(patch, patch_size - 4) ||
        load_le32(patch + footer) != crc32_compute(src, src_size))
        return refuse(NULL, out, out_size);

    size_t at = 4;
    uint64_t source_size, target_size, metadata_size;
    if (!bps_read_number(patch, &at, footer, &source_size) ||
        !bps_read_number(patch, &at, footer, &target_size) ||
        !bps_read_number(patch, &at, footer, &metadata_size) || source_size != src_size ||
        metadata_size > footer - at || target_size > kLauncherPatchMaxOutput)
        return refuse(NULL, out, out_size);
    at += (size_t)metadata_size;

    uint8_t *target = (uint8_t *)malloc(target_size ? (size_t)target_size : 1);
    if (!target) return refuse(NULL, out, out_size);
    uint64_t written = 0, source_cursor = 0, target_cursor = 0;
    while (written < target_size) {
        uint64_t action;
        if (!bps_read_number(patch, &at, footer, &action)) return refuse(target, out, out_size);
        uint64_t length = (action >> 2) + 1;
        if (length > target_size - written) return refuse(target, out, out_size);
        switch (action & 3) {
        case kBpsSourceRead:
            if (written > src_size || length > src_size - written)
                return refuse(target, out, out_size);
            memcpy(target + written, src + written, (size_t)length);
            break;
        case kBpsTargetRead:
            if (length > footer - at) return refuse(target, out, out_size);
            memcpy(target + written, patch + at, (size_t)length);
            at += (size_t)length;
            break;
        case kBpsSourceCopy:
            if (!bps_move_cursor(patch, &at, footer, &source_cursor) || source_cursor > src_size ||
                length > src_size - source_cursor)
                return refuse(target, out, out_size);
            memcpy(target + written, src + source_cursor, (size_t)length);
            source_cursor += length;
            break;
        default: // target copy: may read the bytes this action writes
            if (!bps_move_cursor(patch, &at, footer, &target_cursor) || target_cursor >= written)
                return refuse(target, out, out_size);
            for (uint64_t i = 0; i < length; i++) target[written + i] = target[target_cursor++];
            break;
        }
        written += length;
    }
    if (at != footer || load_le32(patch + footer + 4) != crc32_compute(target, (size_t)target_size))
        return refuse(target, out, out_size);
    *out = target;
    *out_size = (size_t)target_size;
    return 1;
}
