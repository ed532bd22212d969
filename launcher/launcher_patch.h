// ROM patches the launcher applies to a verified ROM image in memory: IPS,
// its 32-bit-offset variant IPS32, and BPS. Pure functions over buffers:
// they take the source image and the whole patch file and return a new
// image; they never touch files and print nothing (the caller words a
// failure).
//
// Every reader is bounded by the patch, the source and the output written so
// far, so a truncated or hostile patch is refused, never over-read. Outputs
// are capped at kLauncherPatchMaxOutput bytes: an IPS record ending past the
// cap, or a BPS target size above it, is refused before anything is
// allocated (an IPS32 offset or a BPS size field could otherwise ask for
// gigabytes), and a failed allocation is a refusal like any other.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { kLauncherPatchMaxOutput = 128 * 1024 * 1024 };

enum LauncherPatchFormat {
    kLauncherPatchNone = 0,
    kLauncherPatchIps = 1,   // "PATCH", 3-byte offsets, ends with "EOF"
    kLauncherPatchIps32 = 2, // "IPS32", 4-byte offsets, ends with "EEOF"
    kLauncherPatchBps = 3,   // "BPS1"
};

// The format a patch file starts with: IPS and IPS32 need at least 5 bytes,
// BPS 4; anything else, a null patch or fewer than 4 bytes is
// kLauncherPatchNone.
int ips_detect_format(const uint8_t *patch, size_t patch_size);

// All three appliers return 1 with *out a new buffer owned by the caller
// (release it with free) and *out_size its length, or 0 with *out null and
// *out_size 0 (when given) and nothing left allocated. A non-empty source
// needs a buffer; an empty one may be null.

// Applies an IPS or IPS32 patch when the patch starts with "PATCH" or
// "IPS32" (at least 5 bytes), a BPS patch when it starts with "BPS1"; any
// other patch is refused.
int rom_patch_apply(const uint8_t *src, size_t src_size, const uint8_t *patch, size_t patch_size,
                    uint8_t **out, size_t *out_size);

// IPS and IPS32: records write data (or a run of one fill byte) at their
// offset, growing the output with zero bytes when they reach past its end
// (a run of length 0 still grows it to its offset). The output is the
// source's size or the largest record end, whichever is larger. A patch that
// ends after a complete record without its terminator is accepted; bytes
// after the terminator are ignored.
int ips_apply(const uint8_t *src, size_t src_size, const uint8_t *patch, size_t patch_size,
              uint8_t **out, size_t *out_size);

// BPS: the patch's own CRC-32 and the source's CRC-32 and size are checked
// before any action runs; the actions must fill exactly the target size and
// end exactly at the 12-byte footer, and the target must match its CRC-32.
int bps_apply(const uint8_t *src, size_t src_size, const uint8_t *patch, size_t patch_size,
              uint8_t **out, size_t *out_size);
