// ROM patches in the IPS and BPS formats, applied in memory under a size
// limit. Every outcome is a status code with a fixed text that content
// variants show as their status. Patches come from outside files, so every
// read is bounded by the patch, the source and the output produced so far;
// a truncated or hostile patch gets a failure code, never an over-read or an
// allocation above the limit. No files, no shared state.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum SnesRomPatchStatus {
    kRomPatchOk = 0,
    kRomPatchInvalid = 1,     // not a valid IPS or BPS file
    kRomPatchWrongSource = 2, // made for a different source ROM
    kRomPatchBadChecksum = 3, // result failed its own checksum
    kRomPatchTooLarge = 4,    // result exceeds the size limit
    kRomPatchOutOfMemory = 5,
};

enum SnesRomPatchKind { kRomPatchNone = 0, kRomPatchIps = 1, kRomPatchBps = 2 };

// 1 (IPS) for "PATCH" and at least 8 bytes, 2 (BPS) for "BPS1" and at least
// 16 bytes, 0 otherwise.
int snes_rom_patch_detect(const uint8_t *data, size_t length);

// The fixed text of a status code ("unknown patch error" for other codes).
const char *snes_rom_patch_status_text(int code);

// Applies an IPS or BPS patch to the source. On kRomPatchOk *out_result is a
// new malloc'd buffer of *out_length bytes owned by the caller; on any other
// code they are null and 0. The result never exceeds `size_limit` bytes.
int snes_rom_patch_apply(const uint8_t *source, size_t source_length, const uint8_t *patch,
                         size_t patch_length, size_t size_limit, uint8_t **out_result,
                         size_t *out_length);

// The BPS half of snes_rom_patch_apply, for callers that take BPS only.
int snes_rom_patch_apply_bps(const uint8_t *source, size_t source_length, const uint8_t *patch,
                             size_t patch_length, size_t size_limit, uint8_t **out_result,
                             size_t *out_length);

// Reads one BPS number at *cursor (7 bits a byte, lowest group first, bit 7
// ends it, each continuation adds the next power of 128), at most 9 bytes and
// never at or past `end`. Moves the cursor past it; false when it runs out or
// is longer.
bool snes_rom_patch_read_bps_number(const uint8_t **cursor, const uint8_t *end, uint64_t *value);
