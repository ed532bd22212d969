// Finding the ROM to play and checking it is the dump the game was built for:
// the command line, the path remembered in rom.cfg beside the executable, or
// an open-file dialog asked again until a matching dump is chosen.
//
// A command-line ROM is never refused (a mismatch shows the "Wrong ROM" box
// and a warning); a remembered or picked one must match; only cancelling the
// dialog ends the search. Digests are taken over the image data without a
// copier header.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RomImage {
    uint8_t *buffer;     // owned by the caller (free)
    const uint8_t *data; // after a 512-byte copier header, if any
    size_t size;
};

bool quarnel_launcher_resolve_rom_sha256(int argc, char **argv, char *out, size_t size,
                                         const uint8_t *expected_sha256);
bool quarnel_launcher_resolve_rom(int argc, char **argv, char *out, size_t size,
                                  uint32_t expected_crc32);
bool quarnel_launcher_resolve_rom_sha256_multi(int argc, char **argv, char *out, size_t size,
                                               const uint8_t (*digests)[32], int count);

// rom.cfg: the first line is the ROM path. The writer replaces the file
// whole; it refuses (false, the file left as it was) an empty path, and with
// one line on standard error a path holding a carriage return or line feed,
// which the reader could not give back.
bool quarnel_rom_cache_read(char *out, size_t size);
bool quarnel_rom_cache_write(const char *path);

// The open-file dialog; false when it was cancelled.
bool quarnel_pick_rom_file(char *out, size_t size);

bool rom_image_load(const char *path, RomImage *image);
bool quarnel_rom_is_readable(const char *path);
bool quarnel_rom_verify_sha256(const char *path, const uint8_t *expected_sha256);
bool quarnel_rom_verify_crc32(const char *path, uint32_t expected_crc32);
// Index of the first digest equal to the ROM's, or -1.
int quarnel_rom_match_sha256(const char *path, const uint8_t (*digests)[32], int count);
