// Small shared routines: line-based text scanning for the configuration and
// preset readers, a growable byte array, lookups into the
// packed data blocks generated code may carry, and a BPS patch applier.
//
// The scanners work on NUL-terminated text that the caller owns: they cut
// tokens in place by writing NUL bytes and advance a cursor, which becomes
// null once the text is used up. Allocation failures of the byte array end
// the program through Die.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- Text -------------------------------------------------------------------

// Skips spaces and tabs and returns the text up to `delimiter`, which is cut
// off; the cursor moves past it, or becomes null when there is none. A null
// cursor gives null.
char *NextDelim(char **cursor, int delimiter);

// The length of the UTF-8 byte-order mark (3) that `text` of `length` bytes
// starts with, or 0 when it starts without one. Editors of other systems
// write one; it is no part of the first line.
size_t ByteOrderMarkLength(const char *text, size_t length);

// Returns the next line without its '#' comment, trailing blanks (spaces, tabs,
// carriage returns) and leading blanks; the cursor moves to the following line
// or becomes null after the last one. A null cursor gives null.
char *NextLineStripComments(char **cursor);

// Returns the next blank-separated token, or the text between double quotes
// (to the closing quote or the end) when it starts with one, and leaves the
// cursor on the token after it. At the end of the text: an empty token.
char *NextPossiblyQuotedString(char **cursor);

// Cuts "key = value" at the first '=': the key loses the blanks before '=',
// and the returned value starts after the blanks following it. Null when the
// line holds no '='.
char *SplitKeyValue(char *line);

// Cuts white space (space, tab, CR, LF, vertical tab, form feed) off both
// ends in place: the end by a NUL, the start by the pointer returned.
char *TrimSpace(char *text);

// Compares with ASCII letters folded (A-Z equals a-z); nothing else folds.
bool StringEqualsNoCase(const char *a, const char *b);
// The rest of `text` after `prefix` (letters folded), or null.
const char *StringStartsWithNoCase(const char *text, const char *prefix);
// The rest of `text` after the case-sensitive `prefix`, or null.
const char *SkipPrefix(const char *text, const char *prefix);

// Replaces the heap string in *slot with a copy of `text` (null: none) and
// frees the old one.
void StrSet(char **slot, const char *text);

// The directory part of `path` (through its last '/' or '\') followed by
// `name`; a copy of `name` when the path has no directory part. The caller
// frees the result.
char *ReplaceFilenameWithNewPath(const char *path, const char *name);

// Parses "0", "1", "true", "false", "yes", "no", "on" or "off" in any letter
// case. With `out`: stores the value and returns true, or returns false and
// stores nothing for other text. With a null `out`: returns the value itself
// (false for unrecognised text).
bool ParseBool(const char *text, bool *out);

// ---- Byte array ---------------------------------------------------------------

struct ByteArray {
    uint8_t *data;
    uint64_t size;
    uint64_t capacity;
};

// Sets the size to n; a smaller capacity grows to max(n, capacity * 1.5 + 8).
void ByteArray_Resize(ByteArray *array, uint64_t n);
// Appends n bytes, growing the same way.
void ByteArray_AppendData(ByteArray *array, const uint8_t *bytes, uint64_t n);
// Frees the data and empties the array.
void ByteArray_Destroy(ByteArray *array);

// ---- Packed data blocks -------------------------------------------------------

struct MemBlk {
    const uint8_t *ptr;
    size_t size;
};

// Stores element `index` of a packed block (an offset table, optionally with
// an index remapping table at the end) in *result, or {null, 0} when there is
// no such element or the block is malformed.
void FindIndexInMemblk(MemBlk *result, MemBlk block, size_t index);

// Looks an address up in a block of ascending 24-bit keys and base offsets:
// the greatest key not above `address` gives base + (address - key). Null
// when the address lies below the first key or the result is outside the
// block.
const uint8_t *FindAddrInMemblk(MemBlk block, uint32_t address);

// ---- Patch ------------------------------------------------------------------

// The largest image ApplyBps builds; a patch declaring more is refused.
enum { kApplyBpsTargetLimit = 16 * 1024 * 1024 };

// Applies a BPS patch and returns the new image (the caller frees it) with
// its size in *target_size_out when given; null, with a size of 0, for a
// patch that is malformed, made for another source, fails a checksum or
// declares more than kApplyBpsTargetLimit bytes.
uint8_t *ApplyBps(const uint8_t *source, size_t source_length, const uint8_t *patch,
                  size_t patch_length, size_t *target_size_out);
