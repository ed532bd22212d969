// Finding, reading and installing the DSP-1's firmware file.
//
// The file is 2,048 program words of 3 bytes followed by 1,024 data words of
// 2 bytes, exactly 8,192 bytes. The first file that loads wins, in this
// order: the path in QUARNEL_DSP1_ROM (when set and not empty); "dsp1b.rom",
// "dsp1.rom", "dsp1.bin"; the same three under "firmware/" (relative to the
// working directory); then, when a ROM path shorter than 1,004 characters
// was given, the same three in the ROM's folder. A file loads when it is a
// regular file that yields 8,192 bytes and then ends; a shorter or longer
// file is named with the bytes it gave and skipped. The files are opened by
// the reader of every player's file, so anything but a regular file (a
// folder, a FIFO, a device) is named with its reason and skipped without
// being waited on; only a missing file says nothing. Without a file the
// chip falls back to its firmware-free mode.
//
// Two byte orders are accepted, told apart by the first three bytes b0, b1,
// b2 (LE = b2 b1 b0, BE = b0 b1 b2 as 24-bit numbers): the file is stored
// low byte first ("little-endian") when LE is $97C000, or when BE is not $97C000 and
// either LE's top two bits are 11 (an LD) or b0 is below $C0; otherwise it
// is stored high byte first ("reversed"), data words byte-swapped too.
#include "coprocessors/dsp1_core.h"

#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

enum {
    kRomPathLimit = 1004, // longer ROM paths are not searched beside
    kPathBytes = 1024,
    kFirstWordMark = 0x97C000, // JP "RQM set" to 0, the firmware's first word
};

const char *const kFileNames[] = {"dsp1b.rom", "dsp1.rom", "dsp1.bin"};

// Reads the file into `buffer` (room for one byte more than the firmware,
// which tells a longer file from an exact one). True when it held exactly
// the firmware's size; prints why not when something is there.
bool read_firmware_file(const char *path, uint8_t (&buffer)[kDsp1FirmwareBytes + 1]) {
    FILE *file = platform_open_regular(path);
    if (!file) {
        if (errno != ENOENT && errno != ENOTDIR)
            fprintf(stderr, "[dsp1] %s cannot be read (%s) - ignoring\n", path,
                    platform_open_error_text(errno));
        return false;
    }
    size_t got = fread(buffer, 1, sizeof(buffer), file);
    fclose(file);
    if (got == kDsp1FirmwareBytes) return true;
    fprintf(stderr, "[dsp1] %s is %u bytes, expected 8192 - ignoring\n", path, (unsigned)got);
    return false;
}

// Tries one path; on success installs the image and says so.
bool try_path(Dsp1 *dsp1, const char *path) {
    uint8_t buffer[kDsp1FirmwareBytes + 1];
    if (!read_firmware_file(path, buffer)) return false;
    const char *order = dsp1_install_firmware(dsp1, buffer);
    fprintf(stderr, "[dsp1] loaded %s (%s firmware byte order)\n", path, order);
    return true;
}

bool try_folder(Dsp1 *dsp1, const char *folder) {
    char path[kPathBytes];
    for (const char *name : kFileNames) {
        snprintf(path, sizeof(path), "%s%s", folder, name);
        if (try_path(dsp1, path)) return true;
    }
    return false;
}

bool search(Dsp1 *dsp1, const char *rom_path) {
    const char *from_env = dsp1_firmware_path_from_env();
    if (from_env && try_path(dsp1, from_env)) return true;
    if (try_folder(dsp1, "") || try_folder(dsp1, "firmware/")) return true;
    if (!rom_path || strlen(rom_path) >= kRomPathLimit) return false;
    // The ROM's folder: everything up to and including the last separator.
    char folder[kRomPathLimit];
    size_t length = 0;
    for (size_t i = 0; rom_path[i]; i++) {
        if (rom_path[i] == '/' || rom_path[i] == '\\') length = i + 1;
    }
    memcpy(folder, rom_path, length);
    folder[length] = '\0';
    return try_folder(dsp1, folder);
}

} // namespace

bool dsp1_firmware_is_little_endian(const uint8_t *image) {
    uint32_t le = (uint32_t)image[2] << 16 | image[1] << 8 | image[0];
    uint32_t be = (uint32_t)image[0] << 16 | image[1] << 8 | image[2];
    if (le == kFirstWordMark) return true;
    return be != kFirstWordMark && ((le >> 22) == 3 || image[0] < 0xC0);
}

const char *dsp1_install_firmware(Dsp1 *dsp1, const uint8_t *image) {
    bool little = dsp1_firmware_is_little_endian(image);
    for (int i = 0; i < kDsp1ProgramWords; i++) {
        const uint8_t *b = image + 3 * i;
        dsp1->programRom[i] = little ? (uint32_t)b[2] << 16 | b[1] << 8 | b[0]
                                     : (uint32_t)b[0] << 16 | b[1] << 8 | b[2];
    }
    const uint8_t *data = image + 3 * kDsp1ProgramWords;
    for (int i = 0; i < kDsp1DataRomWords; i++) {
        const uint8_t *b = data + 2 * i;
        dsp1->dataRom[i] = little ? (uint16_t)(b[1] << 8 | b[0]) : (uint16_t)(b[0] << 8 | b[1]);
    }
    dsp1_clear_registers(dsp1);
    chip_clock_reset(&dsp1->clock);
    dsp1->clock.last = 0;
    dsp1->firmwareFree = 0;
    dsp1->firmwareLoaded = 1;
    return little ? "little-endian" : "reversed";
}

int dsp1_load_firmware(Dsp1 *dsp1, const char *rom_path) {
    if (!dsp1) return 0;
    dsp1->firmwareLoaded = 0;
    dsp1->firmwareFree = 0;
    if (search(dsp1, rom_path)) return 1;
    dsp1->firmwareFree = 1;
    dsp1_reset(dsp1); // enters the mode with its state cleared
    fputs("[dsp1] no firmware found; using firmware-free HLE. Unverified commands stop execution "
          "and request firmware.\n",
          stderr);
    return 0;
}

const char *dsp1_firmware_path_from_env(void) {
    static bool read;
    static char path[kPathBytes];
    if (!read) {
        read = true;
        const char *value = getenv("QUARNEL_DSP1_ROM");
        // A path that does not fit is no path.
        if (value && strlen(value) < sizeof(path)) strcpy(path, value);
    }
    return path[0] ? path : nullptr;
}

bool dsp1_timing_trace_enabled(void) {
    static int enabled = -1;
    if (enabled < 0) {
        const char *value = getenv("QUARNEL_DSP1_TIMING_TRACE");
        enabled = value && value[0] == '1';
    }
    return enabled == 1;
}
