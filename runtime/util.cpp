// Text scanners, whole-file reading, the byte array, packed-block lookups and
// the BPS applier of the shared helpers. Everything here reads outside data
// (configuration text, files, generated blocks, patches), so every lookup is
// bounded by the buffer it was given.
#include "runtime/util.h"

#include "host/host_main.h"
#include "runtime/byte_order.h"
#include "runtime/rom_patch.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Only space and tab; CR and other white space count as text here, unlike in TrimSpace.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

char *skip_blanks(char *text) {
    while (is_blank(*text)) text++;
    return text;
}

char fold_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Copies exactly `length` bytes, so `text` need not end there; it dies rather than returning null.
char *copy_string_or_die(const char *text, size_t length) {
    char *copy = (char *)malloc(length + 1);
    if (!copy) Die("memory allocation failed");
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

} // namespace

// ---- Text -------------------------------------------------------------------

char *NextDelim(char **cursor, int delimiter) {
    if (!*cursor) return nullptr;
    char *token = skip_blanks(*cursor);
    char *found = strchr(token, delimiter);
    // With delimiter 0, strchr finds the terminator itself, so the whole rest is returned and the
    // cursor ends. For "  a ,b" with ',' the token is "a " (trailing blanks kept) and the cursor
    // is "b"; the next call gives "b" and a null cursor.
    if (found && delimiter != 0) {
        *found = 0;
        *cursor = found + 1;
    } else {
        *cursor = nullptr;
    }
    return token;
}

size_t ByteOrderMarkLength(const char *text, size_t length) {
    return length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

char *NextLineStripComments(char **cursor) {
    char *line = NextDelim(cursor, '\n');
    if (!line) return nullptr;
    // The first '#' cuts the line even inside quotes: name = "a#b" leaves name = "a.
    char *comment = strchr(line, '#');
    if (comment) *comment = 0;
    size_t length = strlen(line);
    while (length > 0 && (is_blank(line[length - 1]) || line[length - 1] == '\r')) length--;
    line[length] = 0;
    return line;
}

char *NextPossiblyQuotedString(char **cursor) {
    // `*cursor` must not be null.
    char *start = skip_blanks(*cursor);
    char *end;
    if (*start == '"') {
        start++;
        end = strchr(start, '"');
        if (!end) end = start + strlen(start);
    } else {
        end = start;
        while (*end && !is_blank(*end)) end++;
    }
    // At the terminator the cursor stays on it, so further calls return empty tokens. For `"a b"
    // c` the token is a b and the cursor is on c.
    if (*end) {
        *end = 0;
        end = skip_blanks(end + 1);
    }
    *cursor = end;
    return start;
}

char *SplitKeyValue(char *line) {
    char *equals = strchr(line, '=');
    if (!equals) return nullptr;
    // Only the first '=' cuts: "a = b=c" gives key "a" and value "b=c"; blanks after the value are
    // not cut here.
    char *key_end = equals;
    while (key_end > line && is_blank(key_end[-1])) key_end--;
    *key_end = 0;
    return skip_blanks(equals + 1);
}

char *TrimSpace(char *text) {
    while (isspace((unsigned char)*text)) text++;
    size_t length = strlen(text);
    while (length > 0 && isspace((unsigned char)text[length - 1])) length--;
    text[length] = 0;
    return text;
}

bool StringEqualsNoCase(const char *a, const char *b) {
    // A mismatch is tested before the end, so texts of different length fail at the shorter one's
    // NUL.
    for (;; a++, b++) {
        if (fold_ascii(*a) != fold_ascii(*b)) return false;
        if (*a == 0) return true;
    }
}

const char *StringStartsWithNoCase(const char *text, const char *prefix) {
    for (; *prefix; text++, prefix++)
        if (fold_ascii(*text) != fold_ascii(*prefix)) return nullptr;
    return text;
}

const char *SkipPrefix(const char *text, const char *prefix) {
    size_t length = strlen(prefix);
    return strncmp(text, prefix, length) == 0 ? text + length : nullptr;
}

void StrSet(char **slot, const char *text) {
    // The copy is made before the free, so `text` may point into *slot's own string.
    char *copy = text ? copy_string_or_die(text, strlen(text)) : nullptr;
    free(*slot);
    *slot = copy;
}

char *ReplaceFilenameWithNewPath(const char *path, const char *name) {
    const char *slash = strrchr(path, '/');
    const char *backslash = strrchr(path, '\\');
    // Whichever separator comes last wins: "a\b/c" is cut after '/', "a/b\c" after '\'.
    if (!slash || (backslash && backslash > slash)) slash = backslash;
    size_t dir_length = slash ? (size_t)(slash - path) + 1 : 0;
    size_t name_length = strlen(name);
    // Only the folder part is read from `path`: the name may be the longer.
    char *result = copy_string_or_die(path, dir_length);
    char *joined = (char *)realloc(result, dir_length + name_length + 1);
    if (!joined) Die("memory allocation failed");
    memcpy(joined + dir_length, name, name_length + 1);
    return joined;
}

bool ParseBool(const char *text, bool *out) {
    static const char *const kTrueWords[] = {"1", "true", "yes", "on"};
    static const char *const kFalseWords[] = {"0", "false", "no", "off"};
    for (int i = 0; i < 4; i++) {
        bool value;
        if (StringEqualsNoCase(text, kTrueWords[i]))
            value = true;
        else if (StringEqualsNoCase(text, kFalseWords[i]))
            value = false;
        else
            continue;
        if (!out) return value;
        *out = value;
        return true;
    }
    return false;
}

// ---- Byte array ---------------------------------------------------------------

void ByteArray_Resize(ByteArray *array, uint64_t n) {
    if (n > array->capacity) {
        uint64_t capacity = array->capacity;
        // capacity * 1.5 + 8 would overflow above the guard, so UINT64_MAX is asked for instead.
        // From 0, a resize to 5 gives capacity 8 and a resize to 9 gives 20. Capacity never
        // shrinks.
        uint64_t grown =
            capacity > (UINT64_MAX - 8) / 3 * 2 ? UINT64_MAX : capacity + capacity / 2 + 8;
        capacity = n > grown ? n : grown;
        // Above SIZE_MAX (32-bit hosts) nothing is allocated and Die is reached.
        uint8_t *data =
            capacity <= SIZE_MAX ? (uint8_t *)realloc(array->data, (size_t)capacity) : nullptr;
        if (!data) Die("memory allocation failed");
        array->data = data;
        array->capacity = capacity;
    }
    array->size = n;
}

void ByteArray_AppendData(ByteArray *array, const uint8_t *bytes, uint64_t n) {
    uint64_t old_size = array->size;
    // old_size + n must not wrap.
    if (n > UINT64_MAX - old_size) Die("memory allocation failed");
    ByteArray_Resize(array, old_size + n);
    if (n) memcpy(array->data + old_size, bytes, (size_t)n);
}

void ByteArray_Destroy(ByteArray *array) {
    free(array->data);
    array->data = nullptr;
    array->size = 0;
    array->capacity = 0;
}

// ---- Packed data blocks -------------------------------------------------------

// Layout: an offset table (16- or 32-bit entries) at the start, the element
// data, and a 16-bit descriptor word at the end. With descriptor bit 14 the
// descriptor is preceded by the element count and by a table that remaps the
// index (byte entries for fewer than 256 elements, else 16-bit entries).
void FindIndexInMemblk(MemBlk *result, MemBlk block, size_t index) {
    *result = MemBlk{nullptr, 0};
    const uint8_t *p = block.ptr;
    size_t s = block.size;
    if (!p || s <= 1) return;
    uint32_t descriptor = load_le16(p + s - 2);
    size_t count, usable;
    if (descriptor & 0x4000) {
        if (s < 4) return;
        count = load_le16(p + s - 4);
        size_t last = descriptor & 0xFFF; // the remap table has last + 1 entries
        if (index > last) return;
        if (count < 256) {
            // A byte table of last + 1 entries plus the count and the descriptor take last + 5
            // bytes. With s 100 and last 9, the table sits at 86..95 and usable is 86.
            if (last + 5 > s) return;
            usable = s - last - 5;
            index = p[usable + index];
        } else {
            // The 16-bit table takes 2 * (last + 1) bytes, which makes 2 * last + 6 with the
            // trailer.
            if (2 * last + 6 > s) return;
            usable = s - 2 * last - 6;
            index = load_le16(p + usable + 2 * index);
        }
    } else {
        count = descriptor & 0xFFF;
        usable = s - 2;
    }
    size_t width = (descriptor & 0x8000) ? 2 : 4;
    // The `count` offsets hold element ends, so there are count + 1 elements and `index` may equal
    // count. With count 2, offsets 3 and 7 and 10 data bytes, element 0 is 0..3, element 1 is 3..7
    // and element 2 is 7..10.
    if (index > count || count > usable / width) return;
    const uint8_t *table = p;
    const uint8_t *data = p + count * width;
    size_t data_size = usable - count * width;
    auto entry = [&](size_t i) -> size_t {
        return width == 2 ? load_le16(table + 2 * i) : load_le32(table + 4 * i);
    };
    size_t start = index == 0 ? 0 : entry(index - 1);
    size_t end = index < count ? entry(index) : data_size;
    if (end < start || end > data_size) return;
    *result = MemBlk{data + start, end - start};
}

const uint8_t *FindAddrInMemblk(MemBlk block, uint32_t address) {
    const uint8_t *p = block.ptr;
    if (!p || block.size < 2) return nullptr;
    size_t n = load_le16(p);
    // Needs the 16-bit count, n 3-byte keys and n 3-byte bases.
    if (n == 0 || block.size < 2 + 6 * n) return nullptr;
    const uint8_t *keys = p + 2;
    const uint8_t *bases = keys + 3 * n;
    // Keys must ascend for the search. With keys 0x8000 and 0xC000 and bases 14 and 0x100, address
    // 0x8010 ends with low 1 and gives offset 14 + 0x10 = 30.
    size_t low = 0, high = n; // first key above the address
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (load_le24(keys + 3 * mid) <= address)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == 0) return nullptr;
    size_t found = low - 1;
    // The offset counts from the block start and is summed in 64 bits; only its first byte is
    // checked to lie inside the block.
    uint64_t offset =
        (uint64_t)load_le24(bases + 3 * found) + (address - load_le24(keys + 3 * found));
    return offset < block.size ? p + offset : nullptr;
}

// ---- Patch ------------------------------------------------------------------

uint8_t *ApplyBps(const uint8_t *source, size_t source_length, const uint8_t *patch,
                  size_t patch_length, size_t *target_size_out) {
    if (target_size_out) *target_size_out = 0;
    uint8_t *target;
    size_t target_size;
    if (snes_rom_patch_apply_bps(source, source_length, patch, patch_length, kApplyBpsTargetLimit,
                                 &target, &target_size) != kRomPatchOk)
        return nullptr;
    if (target_size_out) *target_size_out = target_size;
    return target;
}
