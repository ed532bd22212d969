// The Cx4's data ROM: 1,024 values of 24 bits built from closed forms, a
// cross-check against an optional 3,072-byte file (1,024 entries of three
// bytes, low byte first) whose values win when they differ, and the
// bookkeeping of every read the chip's instructions make.
//
// Closed forms (floor rounds the double towards minus infinity; every value
// is taken to 24 bits):
//   [0] = $FFFFFF, [i] = $800000 / i for 1-255, [256] = 0
//   [257 + i] = isqrt((i + 1) x 2^40)                    i = 0-254
//   [512 + i] = floor(sin(i pi / 256) x 2^24)             i = 0-127
//   [640 + i] = floor(asin(i / 128) x 5,340,353.715440872)
//   [768 + i] = floor(tan(i pi / 256) x 65,536), [832] = $10000
//   [896 + i] = floor(cos(i pi / 256) x 2^24), at most $FFFFFF
#include "coprocessors/cx4_internal.h"

#include "platform/platform_player_file.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const uint32_t kMask24 = 0xFFFFFF;
const size_t kMaxRomPathForSearch = 1007;

uint32_t floor_24(double value) {
    return (uint32_t)(int64_t)floor(value) & kMask24;
}

// The largest r with r * r <= n (n below 2^50).
uint64_t integer_sqrt(uint64_t n) {
    uint64_t r = (uint64_t)sqrt((double)n);
    while (r * r > n) r--;
    while ((r + 1) * (r + 1) <= n) r++;
    return r;
}

// Reads up to 3,072 bytes; returns how many were read, or -1 when the file
// does not open. The reader of every player's file opens it: anything but a
// regular file (a folder, a FIFO, a device) is named with its reason and
// never waited on; a missing file says nothing.
long read_data_file(const char *path, uint8_t bytes[kCx4DataRomFileBytes]) {
    FILE *file = platform_open_regular(path);
    if (!file) {
        if (errno != ENOENT && errno != ENOTDIR)
            fprintf(stderr, "[cx4] %s cannot be read (%s) — ignoring\n", path,
                    platform_open_error_text(errno));
        return -1;
    }
    size_t got = fread(bytes, 1, kCx4DataRomFileBytes, file);
    fclose(file);
    return (long)got;
}

// Tries one candidate file: false when it does not open or is short (the
// search goes on), true once it was compared (and won, when it differs).
bool cross_check(Cx4 *cx4, const char *path) {
    uint8_t bytes[kCx4DataRomFileBytes];
    long got = read_data_file(path, bytes);
    if (got < 0) return false;
    if (got < kCx4DataRomFileBytes) {
        fprintf(stderr, "[cx4] %s is %u bytes, expected 3072 — ignoring\n", path, (unsigned)got);
        return false;
    }
    uint32_t file_values[kCx4DataRomEntries];
    uint32_t differing = 0, first = 0;
    for (int i = 0; i < kCx4DataRomEntries; i++) {
        file_values[i] = bytes[3 * i] | bytes[3 * i + 1] << 8 | (uint32_t)bytes[3 * i + 2] << 16;
        if (file_values[i] != cx4->dataRom[i] && differing++ == 0) first = (uint32_t)i;
    }
    if (differing == 0) {
        fprintf(stderr, "[cx4] data ROM synthesis VERIFIED bit-exact against %s (1024/1024)\n",
                path);
        return true;
    }
    fprintf(stderr,
            "[cx4] ***  SYNTHESIS MISMATCH  ***\n"
            "[cx4] %u of 1024 entries differ from %s\n"
            "[cx4] first difference at index %u: synthesized $%06X, file $%06X\n"
            "[cx4] Trusting the FILE and continuing.\n",
            (unsigned)differing, path, (unsigned)first, (unsigned)cx4->dataRom[first],
            (unsigned)file_values[first]);
    memcpy(cx4->dataRom, file_values, sizeof(file_values));
    return true;
}

} // namespace

void cx4_synthesize_data_rom(Cx4 *cx4) {
    if (!cx4) return;
    uint32_t *rom = cx4->dataRom;
    const double pi = 3.14159265358979323846;
    rom[0] = kMask24;
    for (uint32_t i = 1; i < 256; i++) rom[i] = 0x800000 / i;
    rom[256] = 0;
    for (uint64_t i = 0; i < 255; i++)
        rom[257 + i] = (uint32_t)integer_sqrt((i + 1) << 40) & kMask24;
    for (int i = 0; i < 128; i++) {
        rom[512 + i] = floor_24(sin(i * pi / 256) * 16777216.0);
        rom[640 + i] = floor_24(asin(i / 128.0) * 5340353.715440872);
        rom[768 + i] = floor_24(tan(i * pi / 256) * 65536.0);
        double cosine = floor(cos(i * pi / 256) * 16777216.0);
        rom[896 + i] = cosine > kMask24 ? kMask24 : (uint32_t)cosine;
    }
    rom[768 + 64] = 0x10000; // tan(pi/4) falls just short of 1 in doubles
    cx4->dataRomReady = 1;
}

int cx4_load_firmware(Cx4 *cx4, const char *rom_path) {
    if (!cx4) return 0;
    cx4_synthesize_data_rom(cx4);
    const char *fixed[] = {cx4_data_rom_path_from_env(), "cx4.rom", "cx4.data.rom",
                           "firmware/cx4.rom"};
    for (const char *path : fixed) {
        if (path && cross_check(cx4, path)) return 1;
    }
    if (rom_path && strlen(rom_path) <= kMaxRomPathForSearch) {
        char beside[kMaxRomPathForSearch + 16];
        const char *slash = strrchr(rom_path, '/');
        const char *backslash = strrchr(rom_path, '\\');
        if (backslash > slash) slash = backslash;
        size_t dir_length = slash ? (size_t)(slash - rom_path) + 1 : 0;
        memcpy(beside, rom_path, dir_length);
        strcpy(beside + dir_length, "cx4.rom");
        if (cross_check(cx4, beside)) return 1;
    }
    fputs("[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check "
          "against; none is required)\n",
          stderr);
    return 1;
}

void cx4_rdrom(Cx4 *cx4, uint32_t index) {
    index &= kCx4DataRomEntries - 1;
    if (!cx4->dataRomReady && !cx4->rdromWarned) {
        cx4->rdromWarned = 1;
        fputs("[cx4] RDROM executed before the HG51B S169 data ROM was initialized —\n"
              "[cx4] every result derived from it will be wrong (reading zeros).\n"
              "[cx4] Call cx4_load_firmware() during cartridge initialization.\n",
              stderr);
    }
    cx4->rdromHits++;
    cx4->rdromSeen[index >> 3] |= (uint8_t)(1 << (index & 7));
    cx4->rdromBlockHits[index >> 8]++;
    if (!cx4->rdromAny || index < cx4->rdromLowest) cx4->rdromLowest = (uint16_t)index;
    if (!cx4->rdromAny || index > cx4->rdromHighest) cx4->rdromHighest = (uint16_t)index;
    cx4->rdromAny = 1;
    cx4->reg.romData = cx4->dataRom[index] & kMask24;
}

uint32_t cx4_rdrom_distinct(Cx4 *cx4) {
    if (!cx4) return 0;
    uint32_t count = 0;
    for (uint8_t byte : cx4->rdromSeen) count += (uint32_t)__builtin_popcount(byte);
    return count;
}

void cx4_rdrom_index_range(Cx4 *cx4, uint32_t *lowest, uint32_t *highest) {
    bool any = cx4 && cx4->rdromAny;
    if (lowest) *lowest = any ? cx4->rdromLowest : 0;
    if (highest) *highest = any ? cx4->rdromHighest : 0;
}

uint32_t cx4_rdrom_hits(Cx4 *cx4) {
    return cx4 ? cx4->rdromHits : 0;
}

uint32_t cx4_rdrom_block_hits(Cx4 *cx4, int block) {
    return cx4 && block >= 0 && block < 4 ? cx4->rdromBlockHits[block] : 0;
}

int cx4_firmware_loaded(Cx4 *cx4) {
    return cx4 ? cx4->dataRomReady : 0;
}

const char *cx4_data_rom_path_from_env(void) {
    static bool read;
    static char path[1024];
    if (!read) {
        read = true;
        const char *value = getenv("QUARNEL_CX4_ROM");
        // A path that does not fit is no path.
        if (value && strlen(value) < sizeof(path)) strcpy(path, value);
    }
    return path[0] ? path : nullptr;
}
