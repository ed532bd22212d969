// Memory and file backends of the save/load stream and the little-endian
// field helpers.
#include "runtime/state_stream.h"

#include <string.h>

// Moves `length` bytes between `data` and the buffer at `position`, in the stream's direction.
// Every failure path sets `failed` and leaves `position` where it was, so later transfers return
// at once and `position` still marks where the first failure happened.
void memory_sli_func(RtlStateStream *stream, void *data, size_t length) {
    if (stream->failed) return;
    uint64_t end = stream->position + length;
    // The sum wraps only when `length` is close to 2^64. This comparison catches that before `end`
    // is used as a bound.
    if (end < stream->position) {
        stream->failed = 1;
        return;
    }
    // With no buffer a saving stream only counts: `position` grows by each length, so after a dry
    // run it equals the bytes a real save needs. A loading stream with no buffer has nothing to
    // read and fails.
    if (!stream->buffer) {
        if (stream->saving)
            stream->position = end;
        else
            stream->failed = 1;
        return;
    }
    // A transfer that would cross `capacity` moves nothing, not a partial copy. Example: capacity
    // 10, position 8, length 4 gives end 12, so the stream fails and position stays 8.
    if (end > stream->capacity) {
        stream->failed = 1;
        return;
    }
    // A zero length skips memcpy, so `data` may then be null.
    if (length) {
        if (stream->saving)
            memcpy(stream->buffer + stream->position, data, length);
        else
            memcpy(data, stream->buffer + stream->position, length);
    }
    stream->position = end;
}

// Copies bytes that start `offset` past `position` without moving `position`. A false result
// leaves the stream's `failed` flag untouched, so callers can probe ahead and then decide.
bool memory_sli_peek(RtlStateStream *stream, uint64_t offset, void *destination, size_t length) {
    if (stream->saving || stream->failed || !stream->buffer) return false;
    uint64_t start = stream->position + offset;
    uint64_t end = start + length;
    // The first two tests catch wraparound of each addition; the last keeps the whole range inside
    // the buffer.
    if (start < stream->position || end < start || end > stream->capacity) return false;
    if (length) memcpy(destination, stream->buffer + start, length);
    return true;
}

// Uses stdio's own file offset as the position. A short fwrite or fread, from end of file or an
// error, fails the stream; the bytes already moved stay moved.
void file_sli_func(RtlStateStream *stream, void *data, size_t length) {
    if (stream->failed) return;
    if (!stream->file) {
        stream->failed = 1;
        return;
    }
    if (length == 0) return;
    size_t done = stream->saving ? fwrite(data, 1, length, stream->file)
                                 : fread(data, 1, length, stream->file);
    if (done != length) stream->failed = 1;
}

// Reads ahead by seeking from the current offset and then seeking back. It returns true only when
// the read is complete and the return seek succeeds.
bool file_sli_peek(RtlStateStream *stream, uint64_t offset, void *destination, size_t length) {
    if (stream->saving || stream->failed || !stream->file) return false;
    long here = ftell(stream->file);
    if (here < 0) return false;
    uint64_t target = (uint64_t)here + offset;
    // Keeps the target within a 32-bit signed long, so the cast for fseek cannot wrap where `long`
    // has 32 bits.
    if (target > 2147483647u) return false;
    if (fseek(stream->file, (long)target, SEEK_SET) != 0) return false;
    size_t done = length ? fread(destination, 1, length, stream->file) : 0;
    // The return seek is tried even after a short read, so a failed peek still tries to leave the
    // file where it was.
    bool restored = fseek(stream->file, here, SEEK_SET) == 0;
    return restored && done == length;
}

void RtlStateStreamInitMemory(RtlStateStream *stream, void *buffer, uint64_t capacity,
                              bool saving) {
    // Zeroing clears `position`, `failed` and the other backend's fields, so a reused struct
    // starts fresh.
    memset(stream, 0, sizeof(*stream));
    stream->transfer = memory_sli_func;
    stream->peek = memory_sli_peek;
    stream->buffer = (uint8_t *)buffer;
    // A null buffer gets capacity 0, so the byte count and the fast path in stream_uint see no
    // room.
    stream->capacity = buffer ? capacity : 0;
    stream->saving = saving ? 1 : 0;
}

void RtlStateStreamInitFile(RtlStateStream *stream, FILE *file, bool saving) {
    memset(stream, 0, sizeof(*stream));
    stream->transfer = file_sli_func;
    stream->peek = file_sli_peek;
    stream->file = file;
    stream->saving = saving ? 1 : 0;
}

void RtlStateStreamFail(RtlStateStream *stream) {
    if (stream) stream->failed = 1;
}

bool RtlStateStreamFailed(const RtlStateStream *stream) {
    return !stream || stream->failed;
}

bool RtlStateStreamSaving(const RtlStateStream *stream) {
    return stream && stream->saving;
}

int64_t RtlStateBytesRemaining(RtlStateStream *stream) {
    if (!stream || stream->saving || stream->failed) return -1;
    // The backend is told apart by comparing `transfer` with the two functions here; any other
    // transfer function gives -1.
    if (stream->transfer == memory_sli_func) {
        // Position normally stays within capacity; this guard keeps the unsigned subtraction from
        // wrapping.
        if (stream->position > stream->capacity) return 0;
        return (int64_t)(stream->capacity - stream->position);
    }
    if (stream->transfer == file_sli_func && stream->file) {
        long here = ftell(stream->file);
        // Measures the file by seeking to its end and back. Example: offset 100 in a 160-byte file
        // leaves 60.
        if (here < 0 || fseek(stream->file, 0, SEEK_END) != 0) return -1;
        long size = ftell(stream->file);
        if (fseek(stream->file, here, SEEK_SET) != 0 || size < 0) return -1;
        return size >= here ? (int64_t)(size - here) : 0;
    }
    return -1;
}

void rtl_stream_bytes(RtlStateStream *stream, void *data, size_t length) {
    // Raw bytes, with no byte-order conversion.
    stream->transfer(stream, data, length);
}

// Moves an unsigned value of `size` bytes (at most 8) in little-endian order.
__attribute__((always_inline)) static inline void stream_uint(RtlStateStream *stream,
                                                              uint64_t *value, size_t size) {
    // Memory streams with room move the bytes in place: snapshots are mostly
    // small values, and rollback saves and loads them every frame.
    if (stream->transfer == memory_sli_func && stream->buffer && !stream->failed &&
        stream->position <= stream->capacity && size <= stream->capacity - stream->position) {
        // Fast path: a memory stream whose buffer has room writes or reads the bytes in place,
        // with no call through `transfer`.
        uint8_t *at = stream->buffer + stream->position;
        stream->position += size;
        if (stream->saving) {
            // Least significant byte first: 0x1234 with size 2 is stored as 34 12.
            for (size_t i = 0; i < size; i++) at[i] = (uint8_t)(*value >> (8 * i));
            return;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < size; i++) v |= (uint64_t)at[i] << (8 * i);
        *value = v;
        return;
    }
    // Slow path for file streams, count-only saves and memory streams without room; in that last
    // case `transfer` marks the failure.
    uint8_t bytes[8] = {0};
    if (stream->saving) {
        for (size_t i = 0; i < size; i++) bytes[i] = (uint8_t)(*value >> (8 * i));
        stream->transfer(stream, bytes, size);
        return;
    }
    // A stream that was already failed reads nothing, so `value` must not be overwritten from the
    // zeroed bytes.
    bool was_failed = stream->failed;
    stream->transfer(stream, bytes, size);
    if (was_failed || stream->failed) return;
    uint64_t v = 0;
    for (size_t i = 0; i < size; i++) v |= (uint64_t)bytes[i] << (8 * i);
    *value = v;
}

void rtl_stream_u8(RtlStateStream *stream, uint8_t *value) {
    uint64_t v = *value;
    stream_uint(stream, &v, 1);
    *value = (uint8_t)v;
}

void rtl_stream_u16(RtlStateStream *stream, uint16_t *value) {
    uint64_t v = *value;
    stream_uint(stream, &v, 2);
    *value = (uint16_t)v;
}

void rtl_stream_u32(RtlStateStream *stream, uint32_t *value) {
    uint64_t v = *value;
    stream_uint(stream, &v, 4);
    *value = (uint32_t)v;
}

void rtl_stream_u64(RtlStateStream *stream, uint64_t *value) {
    stream_uint(stream, value, 8);
}

void rtl_stream_i8(RtlStateStream *stream, int8_t *value) {
    // Signed values go through the unsigned type of the same width, so the bytes are two's
    // complement and loading restores the sign: -2 as i16 is 0xFFFE, stored as FE FF.
    uint64_t v = (uint8_t)*value;
    stream_uint(stream, &v, 1);
    *value = (int8_t)(uint8_t)v;
}

void rtl_stream_i16(RtlStateStream *stream, int16_t *value) {
    uint64_t v = (uint16_t)*value;
    stream_uint(stream, &v, 2);
    *value = (int16_t)(uint16_t)v;
}

void rtl_stream_i32(RtlStateStream *stream, int32_t *value) {
    uint64_t v = (uint32_t)*value;
    stream_uint(stream, &v, 4);
    *value = (int32_t)(uint32_t)v;
}

void rtl_stream_bool(RtlStateStream *stream, bool *value) {
    uint64_t v = *value ? 1 : 0;
    // A single byte; when loading, any nonzero byte becomes true.
    stream_uint(stream, &v, 1);
    *value = v != 0;
}

void rtl_stream_f64(RtlStateStream *stream, double *value) {
    uint64_t bits;
    // Copying the bit pattern, rather than converting, keeps NaN payloads and -0.0 exact.
    memcpy(&bits, value, sizeof(bits));
    stream_uint(stream, &bits, 8);
    memcpy(value, &bits, sizeof(bits));
}

void rtl_stream_zeros(RtlStateStream *stream, size_t length) {
    // Moves 64 bytes at a time. Example: 150 bytes go as 64, 64 and 22. When loading, the bytes
    // read land in `zeros` and are dropped.
    uint8_t zeros[64] = {0};
    while (length > 0) {
        size_t n = length < sizeof(zeros) ? length : sizeof(zeros);
        stream->transfer(stream, zeros, n);
        length -= n;
    }
}
