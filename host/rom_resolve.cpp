// ROM resolution: command line, rom.cfg, the picker loop, and the checks.
#include "host/rom_resolve.h"

#include "host/host_paths.h"
#include "platform/platform_dialogs.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "runtime/crc32.h"
#include "runtime/sha256.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace {

// kRomCachePathSize bounds the buffer for the rom.cfg path; kCopierHeader is the header size
// rom_image_load strips when a file's length is 512 bytes over a multiple of 1024.
enum { kRomCachePathSize = 512, kCopierHeader = 512 };

// Falls back to a bare "rom.cfg", relative to the working directory, when no path beside the
// executable can be formed.
void rom_cache_path(char *out, size_t size) {
    if (!quarnel_exe_dir_path("rom.cfg", out, size)) snprintf(out, size, "rom.cfg");
}

// Each byte becomes two lowercase hex digits; snprintf with a size of 3 writes the pair plus a
// terminator, so the last call ends the string at hex[64] and hex needs 65 bytes.
void to_hex(const uint8_t digest[32], char hex[65]) {
    for (int i = 0; i < 32; i++) snprintf(hex + i * 2, 3, "%02x", digest[i]);
}

// The digest covers image.data, so a copier header is left out; the whole buffer is freed, not the
// offset data pointer.
bool image_sha256(const char *path, uint8_t digest[32]) {
    RomImage image;
    if (!rom_image_load(path, &image)) return false;
    sha256_compute(image.data, image.size, digest);
    free(image.buffer);
    return true;
}

// Reports on standard error and in a warning box; the callers then return false, so a remembered
// or picked file is asked for again.
void show_mismatch(const char *text) {
    fprintf(stderr, "[Launcher] %s\n", text);
    fflush(stderr);
    platform_warning_box("Wrong ROM", text);
}

// The first argument after the program name that looks like a path.
const char *command_line_rom(int argc, char **argv) {
    // Skips null and empty arguments and anything starting with '-', so options are not taken as
    // paths; the argv test makes a null vector give nullptr.
    for (int i = 1; i < argc && argv; i++)
        if (argv[i] && argv[i][0] && argv[i][0] != '-') return argv[i];
    return nullptr;
}

void take_command_line_rom(const char *arg, char *out, size_t size) {
    // Keeps the argument as typed when it cannot be made absolute.
    if (!quarnel_abspath(arg, out, size)) snprintf(out, size, "%s", arg);
}

bool accept_rom(char *out) {
    // Remembers the path before reporting it; true is returned even when rom.cfg cannot be
    // written, so a failed write never stops the ROM being used.
    quarnel_rom_cache_write(out);
    printf("[Launcher] ROM: %s\n", out);
    return true;
}

bool cancelled(char *out) {
    fputs("[Launcher] No ROM selected - exiting.\n", stderr);
    // Leaves out empty, so a caller that ignores the false result sees no path.
    out[0] = 0;
    return false;
}

// One signature for both checks so resolve can take either; expected points to 32 digest bytes or
// to one uint32_t CRC.
typedef bool RomCheck(const char *path, const void *expected);

bool check_sha256(const char *path, const void *expected) {
    return quarnel_rom_verify_sha256(path, (const uint8_t *)expected);
}

bool check_crc32(const char *path, const void *expected) {
    return quarnel_rom_verify_crc32(path, *(const uint32_t *)expected);
}

// Order: the command-line path, accepted even on a mismatch with mismatch_warning used as a printf
// format for the path; then rom.cfg if it still passes; then the picker until a passing file is
// picked or the dialog is cancelled.
bool resolve(int argc, char **argv, char *out, size_t size, RomCheck *check, const void *expected,
             const char *mismatch_warning) {
    if (!out || size == 0) return false;
    out[0] = 0;
    const char *arg = command_line_rom(argc, argv);
    if (arg) {
        take_command_line_rom(arg, out, size);
        if (!check(out, expected)) fprintf(stderr, mismatch_warning, out);
        return accept_rom(out);
    }
    // A remembered path that fails the check falls through to the picker, which overwrites out.
    if (quarnel_rom_cache_read(out, size) && check(out, expected)) return accept_rom(out);
    for (;;) {
        if (!quarnel_pick_rom_file(out, size)) return cancelled(out);
        if (check(out, expected)) return accept_rom(out);
    }
}

} // namespace

bool quarnel_launcher_resolve_rom_sha256(int argc, char **argv, char *out, size_t size,
                                         const uint8_t *expected_sha256) {
    return resolve(argc, argv, out, size, check_sha256, expected_sha256,
                   "[Launcher] Warning: SHA-256 mismatch for '%s' - continuing anyway\n");
}

bool quarnel_launcher_resolve_rom(int argc, char **argv, char *out, size_t size,
                                  uint32_t expected_crc32) {
    return resolve(argc, argv, out, size, check_crc32, &expected_crc32,
                   "[Launcher] Warning: CRC mismatch for '%s' - continuing anyway\n");
}

// Unlike resolve, a remembered or picked file only has to open as a regular file; matching none of
// the count digests only brings a warning, and a count of 0 skips hashing.
bool quarnel_launcher_resolve_rom_sha256_multi(int argc, char **argv, char *out, size_t size,
                                               const uint8_t (*digests)[32], int count) {
    if (!out || size == 0) return false;
    out[0] = 0;
    const char *arg = command_line_rom(argc, argv);
    if (arg) {
        take_command_line_rom(arg, out, size);
    } else {
        bool have = quarnel_rom_cache_read(out, size);
        for (;;) {
            // have is true only on the first pass, so the remembered path is tried once and every
            // later pass opens the dialog.
            if (!have && !quarnel_pick_rom_file(out, size)) return cancelled(out);
            if (quarnel_rom_is_readable(out)) break;
            fprintf(stderr, "[Launcher] '%s' is not readable - pick again.\n", out);
            have = false;
        }
    }
    // The match also returns -1 when the image cannot be loaded, which gives the same warning.
    if (count > 0 && quarnel_rom_match_sha256(out, digests, count) < 0)
        fprintf(stderr,
                "[Launcher] Warning: '%s' is not a recognized ROM for this build - loading "
                "anyway; the game may misbehave.\n",
                out);
    return accept_rom(out);
}

bool quarnel_rom_cache_read(char *out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    char path[kRomCachePathSize];
    rom_cache_path(path, sizeof(path));
    FILE *file = platform_open_regular(path);
    if (!file) {
        if (errno != ENOENT)
            fprintf(stderr, "[Launcher] Cannot read %s (%s)\n", path,
                    platform_open_error_text(errno));
        return false;
    }
    // fgets takes an int, so a size past INT_MAX is clamped; it stops after the first newline, so
    // only the first line is read.
    char *line = fgets(out, (int)(size > 0x7fffffff ? 0x7fffffff : size), file);
    fclose(file);
    if (!line) {
        out[0] = 0;
        return false;
    }
    size_t length = strlen(out);
    while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == '\r')) out[--length] = 0;
    return length > 0;
}

bool quarnel_rom_cache_write(const char *rom_path) {
    if (!rom_path || !*rom_path) return false;
    // The reader takes the first line, so such a path would come back as
    // another file.
    if (strpbrk(rom_path, "\r\n")) {
        fputs("[Launcher] Not remembering a ROM path with a line break in it; rom.cfg is left as "
              "it was.\n",
              stderr);
        return false;
    }
    char path[kRomCachePathSize];
    rom_cache_path(path, sizeof(path));
    // A rom.cfg the player may not write (read-only, a FIFO) is kept, and
    // one that cannot be written is named, by the writer of every player's
    // file.
    std::string text = rom_path;
    // Adds the line end the reader strips.
    text += '\n';
    return platform_save_file(path, text.data(), text.size());
}

bool quarnel_pick_rom_file(char *out, size_t size) {
    static const PlatformFileFilter kFilters[] = {
        {"SNES ROMs (*.sfc;*.smc)", "*.sfc;*.smc"},
        {"All Files (*.*)", "*.*"},
    };
    // The count of 2 is the number of entries in kFilters.
    return platform_pick_open_file("Select SNES ROM", kFilters, 2, out, size);
}

bool rom_image_load(const char *path, RomImage *image) {
    // The image is all zero on every failure path; on success the caller owns image->buffer.
    memset(image, 0, sizeof(*image));
    // Only a regular file has a size to read (a folder opens but does not,
    // and a FIFO would wait for a writer).
    FILE *file = platform_open_regular(path);
    if (!file) {
        fprintf(stderr, "[Launcher] Cannot open '%s'\n", path);
        return false;
    }
    // ftell runs only when the seek to the end worked, -1 otherwise; an empty file (length 0) is
    // refused too.
    long length = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    if (length <= 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return false;
    }
    uint8_t *buffer = (uint8_t *)malloc((size_t)length);
    if (!buffer || fread(buffer, 1, (size_t)length, file) != (size_t)length) {
        free(buffer);
        fclose(file);
        return false;
    }
    fclose(file);
    // Example: a 1048576-byte dump with a header is 1049088 bytes; 1049088 % 1024 is 512, so data
    // starts 512 bytes in and size is 1048576. A 1048576-byte file has remainder 0 and is used
    // whole.
    size_t skip = (length % 1024 == kCopierHeader) ? kCopierHeader : 0;
    image->buffer = buffer;
    image->data = buffer + skip;
    image->size = (size_t)length - skip;
    return true;
}

bool quarnel_rom_is_readable(const char *path) {
    // Only opening is checked; nothing is read.
    FILE *file = path ? platform_open_regular(path) : nullptr;
    if (!file) return false;
    fclose(file);
    return true;
}

bool quarnel_rom_verify_sha256(const char *path, const uint8_t *expected_sha256) {
    // A null expected digest passes any path without reading it.
    if (!expected_sha256) return true;
    uint8_t digest[32];
    // A file that cannot be loaded fails without the warning box.
    if (!image_sha256(path, digest)) return false;
    if (memcmp(digest, expected_sha256, 32) == 0) return true;
    char expected_hex[65], got_hex[65], text[512];
    to_hex(expected_sha256, expected_hex);
    to_hex(digest, got_hex);
    snprintf(text, sizeof(text),
             "ROM SHA-256 mismatch.\n\nExpected:\n%s\n\nGot:\n%s\n\nPlease select the correct ROM "
             "file.",
             expected_hex, got_hex);
    show_mismatch(text);
    return false;
}

bool quarnel_rom_verify_crc32(const char *path, uint32_t expected_crc32) {
    // An expected CRC of 0 passes any path without reading it.
    if (expected_crc32 == 0) return true;
    RomImage image;
    if (!rom_image_load(path, &image)) return false;
    uint32_t crc = crc32_compute(image.data, image.size);
    free(image.buffer);
    if (crc == expected_crc32) return true;
    char text[256];
    snprintf(text, sizeof(text),
             "ROM CRC32 mismatch.\n\nExpected: %08X\nGot:      %08X\n\nPlease select the correct "
             "ROM file.",
             expected_crc32, crc);
    show_mismatch(text);
    return false;
}

// Returns the first index when digests repeat; on no match the file's own digest is printed; a
// load failure returns -1 without that line.
int quarnel_rom_match_sha256(const char *path, const uint8_t (*digests)[32], int count) {
    uint8_t digest[32];
    if (!image_sha256(path, digest)) return -1;
    for (int i = 0; i < count; i++)
        if (memcmp(digest, digests[i], 32) == 0) return i;
    char hex[65];
    to_hex(digest, hex);
    fprintf(stderr, "[Launcher] ROM SHA-256 %s matches no known hash.\n", hex);
    return -1;
}
