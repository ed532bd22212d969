// Text output that is safe inside a signal handler: a caller-owned record
// with a fixed buffer (reserve it before any crash, never on demand), numbers
// formatted by hand, and the buffer written out with write() whenever it
// fills. Nothing here allocates, locks or calls stdio, so a crash report can
// be written even when the crash happened inside the allocator or while a
// stdio lock was held.
//
// A record bound to a descriptor below 0 keeps the text in its buffer only
// (cut when it fills), for tests and for short texts built in memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { kSafeTextBufferSize = 16384 };

struct SafeText {
    int fd;                               // where full buffers go; below 0: the buffer only
    size_t used;                          // bytes waiting in the buffer
    bool failed;                          // a write to the descriptor failed (the rest is dropped)
    char buffer[kSafeTextBufferSize + 1]; // +1 for the terminator in memory mode
};

// Starts `text` empty, bound to `fd` (below 0: memory only).
void safe_text_begin(SafeText *text, int fd);
void safe_text_put(SafeText *text, const char *string);
void safe_text_put_n(SafeText *text, const char *bytes, size_t count);
void safe_text_char(SafeText *text, char c);
// Decimal numbers.
void safe_text_uint(SafeText *text, uint64_t value);
void safe_text_int(SafeText *text, int64_t value);
// Upper-case hexadecimal, at least `digits` digits (zero-padded).
void safe_text_hex(SafeText *text, uint64_t value, int digits);
// `string` as the inside of a JSON string: '"' and '\' get a backslash, line
// feed, carriage return and tab become \n, \r and \t, other bytes below 0x20
// and bytes that are not part of a complete, valid UTF-8 sequence become
// \u00xx; valid sequences are copied. Null is written as empty.
void safe_text_json(SafeText *text, const char *string);
// `string` quoted and escaped as above.
void safe_text_json_string(SafeText *text, const char *string);
// Writes what is buffered to the descriptor. False once any write failed.
bool safe_text_flush(SafeText *text);
// Memory mode: the text so far, terminated.
const char *safe_text_str(SafeText *text);

// The escaped form of the character sequence at `in` (at most 7 bytes, not
// terminated) in `out`; its length is returned and the bytes of `in` it
// stands for are stored in `*consumed`. `*in` must not be 0.
int safe_json_escape_one(const char *in, char out[8], int *consumed);

// The UTC time `seconds` after 1970 as its parts.
struct SafeUtc {
    int year, month, day, hour, minute, second;
};
void safe_utc_from_seconds(int64_t seconds, SafeUtc *out);
