// Signal-safe text output (see safe_text.h).
#include "runtime/safe_text.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {

// Length of the valid UTF-8 sequence at `text`, or 0 when it is not one.
int utf8_sequence_length(const unsigned char *text) {
    // Each check stops at the first out-of-range byte, and 0 is never a valid continuation byte,
    // so a terminator ends the scan and no byte past it is read.
    unsigned char lead = text[0];
    int length;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    // C0, C1 and leads from F5 up are rejected; E0 and F0 raise the second byte's low end to
    // refuse overlong forms, and F4 lowers its high end to stay at or below U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text[1] < low || text[1] > high) return 0;
    for (int i = 2; i < length; i++)
        if (text[i] < 0x80 || text[i] > 0xBF) return 0;
    return length;
}

const char kHexDigits[] = "0123456789ABCDEF";

} // namespace

void safe_text_begin(SafeText *text, int fd) {
    text->fd = fd;
    text->used = 0;
    text->failed = false;
}

bool safe_text_flush(SafeText *text) {
    if (text->fd < 0) return true;
    size_t done = 0;
    while (!text->failed && done < text->used) {
        ssize_t wrote = write(text->fd, text->buffer + done, text->used - done);
        // An interrupted write is retried; a write of 0 counts as a failure, so the loop cannot
        // spin.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
            text->failed = true;
        else
            done += (size_t)wrote;
    }
    // The buffer is emptied even after a failure, so later output is dropped instead of piling up.
    text->used = 0;
    return !text->failed;
}

void safe_text_put_n(SafeText *text, const char *bytes, size_t count) {
    while (count > 0) {
        if (text->used == kSafeTextBufferSize) {
            if (text->fd < 0) return; // memory mode: cut
            safe_text_flush(text);
        }
        size_t room = kSafeTextBufferSize - text->used;
        size_t piece = count < room ? count : room;
        memcpy(text->buffer + text->used, bytes, piece);
        text->used += piece;
        bytes += piece;
        count -= piece;
    }
}

void safe_text_put(SafeText *text, const char *string) {
    if (string) safe_text_put_n(text, string, strlen(string));
}

void safe_text_char(SafeText *text, char c) {
    safe_text_put_n(text, &c, 1);
}

void safe_text_uint(SafeText *text, uint64_t value) {
    char digits[24];
    // 24 bytes hold the 20 digits of the largest uint64_t; the do-while writes "0" for zero.
    int at = sizeof(digits);
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    safe_text_put_n(text, digits + at, sizeof(digits) - (size_t)at);
}

void safe_text_int(SafeText *text, int64_t value) {
    if (value < 0) {
        safe_text_char(text, '-');
        // Negating in unsigned arithmetic gives 2^63 for INT64_MIN, which has no positive int64_t.
        safe_text_uint(text, (uint64_t)0 - (uint64_t)value);
    } else {
        safe_text_uint(text, (uint64_t)value);
    }
}

void safe_text_hex(SafeText *text, uint64_t value, int digits) {
    char out[16];
    int at = sizeof(out);
    do {
        out[--at] = kHexDigits[value & 15];
        value >>= 4;
    } while (value || (int)sizeof(out) - at < digits);
    safe_text_put_n(text, out + at, sizeof(out) - (size_t)at);
}

int safe_json_escape_one(const char *in, char out[8], int *consumed) {
    unsigned char c = (unsigned char)in[0];
    *consumed = 1;
    if (c == '"' || c == '\\') {
        out[0] = '\\';
        out[1] = (char)c;
        return 2;
    }
    if (c == '\n' || c == '\r' || c == '\t') {
        out[0] = '\\';
        out[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        return 2;
    }
    if (c >= 0x80) {
        int length = utf8_sequence_length((const unsigned char *)in);
        if (length) {
            memcpy(out, in, (size_t)length);
            *consumed = length;
            return length;
        }
    }
    if (c < 0x20 || c >= 0x80) {
        const char lower[] = "0123456789abcdef";
        memcpy(out, "\\u00", 4);
        out[4] = lower[c >> 4];
        out[5] = lower[c & 15];
        return 6;
    }
    // Everything else, 0x7F included, is copied as it is.
    out[0] = (char)c;
    return 1;
}

void safe_text_json(SafeText *text, const char *string) {
    if (!string) return;
    while (*string) {
        char escaped[8];
        int consumed;
        int length = safe_json_escape_one(string, escaped, &consumed);
        safe_text_put_n(text, escaped, (size_t)length);
        string += consumed;
    }
}

void safe_text_json_string(SafeText *text, const char *string) {
    safe_text_char(text, '"');
    safe_text_json(text, string);
    safe_text_char(text, '"');
}

const char *safe_text_str(SafeText *text) {
    // The extra byte in buffer leaves room for this terminator even when used equals
    // kSafeTextBufferSize.
    text->buffer[text->used] = 0;
    return text->buffer;
}

void safe_utc_from_seconds(int64_t seconds, SafeUtc *out) {
    // The adjustment turns truncation into floor division: -1 second gives day -1 with 86399
    // seconds left, which is 23:59:59 on the day before the epoch.
    int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    out->hour = (int)(rest / 3600);
    out->minute = (int)(rest / 60 % 60);
    out->second = (int)(rest % 60);
    // Days to a civil date (the proleptic Gregorian calendar).
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t day_of_era = days - era * 146097;
    int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_index = (5 * day_of_year + 2) / 153;
    out->day = (int)(day_of_year - (153 * month_index + 2) / 5 + 1);
    out->month = (int)(month_index < 10 ? month_index + 3 : month_index - 9);
    out->year = (int)(year_of_era + era * 400 + (out->month <= 2 ? 1 : 0));
}
