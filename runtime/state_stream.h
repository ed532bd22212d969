// The save/load stream. Every part of the machine has one routine that both
// saves and loads its state through an RtlStateStream: the stream knows its
// direction, so the same sequence of transfers writes on save and reads on
// load. A stream that runs short or meets bad data becomes failed and stays
// failed; the caller then discards the load.
//
// Records are streamed field by field in little-endian order with the
// rtl_stream_* helpers below, never as a raw copy of a C++ struct, so the
// byte layout is exactly the documented one.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct RtlStateStream;

// Copies `length` bytes from `data` into the stream (saving) or from the
// stream into `data` (loading).
typedef void (*RtlStateTransferFn)(RtlStateStream *stream, void *data, size_t length);
// Reads ahead without moving (loading streams only).
typedef bool (*RtlStatePeekFn)(RtlStateStream *stream, uint64_t offset, void *destination,
                               size_t length);

struct RtlStateStream {
    RtlStateTransferFn transfer;
    RtlStatePeekFn peek;
    // Memory backend: buffer (null: only count bytes when saving), capacity
    // and position.
    uint8_t *buffer;
    uint64_t capacity;
    uint64_t position;
    // File backend.
    FILE *file;
    uint8_t saving;
    uint8_t failed;
};

void memory_sli_func(RtlStateStream *stream, void *data, size_t length);
bool memory_sli_peek(RtlStateStream *stream, uint64_t offset, void *destination, size_t length);
void file_sli_func(RtlStateStream *stream, void *data, size_t length);
bool file_sli_peek(RtlStateStream *stream, uint64_t offset, void *destination, size_t length);

// Sets up a memory stream over `buffer` (may be null for size counting when
// saving), starting at position 0.
void RtlStateStreamInitMemory(RtlStateStream *stream, void *buffer, uint64_t capacity, bool saving);
// Sets up a file stream over an open file, at the file's current position.
void RtlStateStreamInitFile(RtlStateStream *stream, FILE *file, bool saving);

// Marks the stream failed (null is ignored).
void RtlStateStreamFail(RtlStateStream *stream);
bool RtlStateStreamFailed(const RtlStateStream *stream);
bool RtlStateStreamSaving(const RtlStateStream *stream);
// Bytes left to read, or -1 when unknown (null, saving, failed, unmeasurable).
int64_t RtlStateBytesRemaining(RtlStateStream *stream);

// Field helpers: each moves one little-endian value in the stream's
// direction. On a failed load the value is left unchanged.
void rtl_stream_bytes(RtlStateStream *stream, void *data, size_t length);
void rtl_stream_u8(RtlStateStream *stream, uint8_t *value);
void rtl_stream_u16(RtlStateStream *stream, uint16_t *value);
void rtl_stream_u32(RtlStateStream *stream, uint32_t *value);
void rtl_stream_u64(RtlStateStream *stream, uint64_t *value);
void rtl_stream_i8(RtlStateStream *stream, int8_t *value);
void rtl_stream_i16(RtlStateStream *stream, int16_t *value);
void rtl_stream_i32(RtlStateStream *stream, int32_t *value);
void rtl_stream_bool(RtlStateStream *stream, bool *value);
void rtl_stream_f64(RtlStateStream *stream, double *value);
// Writes `length` zero bytes when saving; skips them when loading.
void rtl_stream_zeros(RtlStateStream *stream, size_t length);
