// Battery RAM on disk (see battery_ram.h).
#include "runtime/battery_ram.h"

#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "runtime/common_rtl.h"
#include "runtime/save_paths.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum {
    kLegacyPathSize = 64,
    kSidePathSize = 140,
    kLegacyLimit = 16 << 20, // far above any cartridge's battery RAM
    kSettleFrames = 60,      // one second of play without a change
    kWriteSpacingFrames = 300,
};

bool s_beside_reported; // once per read of battery RAM
// A battery file that is there could not be read: writing would rotate the
// player's save away to the backup (and the run after would delete it), so
// no battery file is written until the next read.
bool s_write_blocked;
// The settled-write state: the battery RAM as last written (or read) and as
// seen one frame ago, and the frames counted since.
uint8_t *s_written, *s_seen;
uint32_t s_copy_size;
uint32_t s_frames_unchanged, s_frames_since_write = kWriteSpacingFrames;
// A battery file that cannot be written is named once, not at every retry,
// until a write goes through again.
bool s_write_failure_reported;
// The same for the backup beside it.
bool s_backup_failure_reported;

bool file_exists(const char *path) {
    return access(path, F_OK) == 0;
}

// The size of the file at `path`, or -1 when there is none.
long long file_size(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 ? (long long)info.st_size : -1;
}

// save.srm.<size>: this cartridge's battery file beside a save.srm of
// another size.
void beside_path(char *out, size_t size) {
    char main_path[kRtlSavePathSize];
    RtlSramFilePath(main_path, sizeof(main_path));
    snprintf(out, size, "%s.%u", main_path, (unsigned)g_sram_size);
}

// True when save.srm.<size> or its backup is there.
bool beside_save_exists(void) {
    if (!g_sram || g_sram_size == 0) return false;
    char beside[kSidePathSize], bak[kSidePathSize + 8];
    beside_path(beside, sizeof(beside));
    snprintf(bak, sizeof(bak), "%s.bak", beside);
    return file_exists(beside) || file_exists(bak);
}

// The battery file of this cartridge: save.srm, unless the save that is
// there (save.srm, else its backup) has another size. That one belongs to
// another cartridge and is neither read nor overwritten; this cartridge's
// battery RAM is kept beside it as save.srm.<size>, and stays there once the
// other cartridge's save.srm and backup are gone.
void battery_path(char *out, size_t size) {
    char main_path[kRtlSavePathSize], bak[kSidePathSize];
    RtlSramFilePath(main_path, sizeof(main_path));
    // A save.srm that is not a regular file (a FIFO, a folder) holds no
    // other cartridge's save: it is named when read and never written over.
    struct stat info;
    if (stat(main_path, &info) == 0 && !S_ISREG(info.st_mode)) {
        snprintf(out, size, "%s", main_path);
        return;
    }
    snprintf(bak, sizeof(bak), "%s.bak", main_path);
    long long existing = file_size(main_path);
    const char *which = main_path;
    if (existing < 0) {
        existing = file_size(bak);
        which = bak;
    }
    if (existing < 0 && beside_save_exists()) {
        beside_path(out, size);
        return;
    }
    if (existing < 0 || existing == (long long)g_sram_size) {
        snprintf(out, size, "%s", main_path);
        return;
    }
    beside_path(out, size);
    if (s_beside_reported) return;
    s_beside_reported = true;
    fprintf(stderr,
            "[saves] %s holds %lld bytes, not this cartridge's %u: it is left as it is and "
            "battery RAM is kept in %s\n",
            which, existing, (unsigned)g_sram_size, out);
}

// Reads the battery file at `path` into battery RAM; false when it does not
// open. A file that is there but does not open (no read permission, not a
// regular file) is named and left untouched: battery writes stop for the run.
bool read_battery_file(const char *path) {
    FILE *f = platform_open_regular(path);
    if (!f) {
        int error = errno;
        if (error != ENOENT) {
            fprintf(stderr,
                    "[saves] cannot read %s (%s); battery RAM is not saved this run and the file "
                    "is left untouched\n",
                    path, platform_open_error_text(error));
            s_write_blocked = true;
        }
        return false;
    }
    if (fread(g_sram, 1, g_sram_size, f) != g_sram_size)
        fprintf(stderr, "Error reading %s\n", path);
    fclose(f);
    return true;
}

// The whole legacy file in a buffer (freed by the caller); null when it
// cannot be read whole.
uint8_t *read_legacy(const char *path, size_t *size) {
    FILE *from = platform_open_regular(path);
    if (!from) return nullptr;
    uint8_t *data = (uint8_t *)malloc(kLegacyLimit);
    size_t got = data ? fread(data, 1, kLegacyLimit, from) : 0;
    bool ok = data && !ferror(from) && got < (size_t)kLegacyLimit;
    fclose(from);
    if (!ok) {
        free(data);
        return nullptr;
    }
    *size = got;
    return data;
}

// Names the battery file `path` that could not be written and the reason
// (`error`), as the settings writer does; once until a write succeeds.
void report_not_saved(const char *path, int error) {
    if (s_write_failure_reported) return;
    s_write_failure_reported = true;
    platform_report_not_saved(path, error);
}

// Writes `size` bytes as the new content of `to`, keeping what it held as
// "<to>.bak". Both go through the door of every player's file: each is
// replaced whole by a rename (so at every moment save.srm holds the old or
// the new save, and the backup the old one), a link under either name is
// followed to the file it names and stays a link. A backup that cannot be
// written is named once, when the save itself went through (otherwise the
// save's own line tells the reason).
bool write_through_backup(const char *to, const void *data, size_t size) {
    char bak[kSidePathSize];
    snprintf(bak, sizeof(bak), "%s.bak", to);
    size_t old_size = 0;
    char *old = platform_read_file(to, &old_size);
    int backup_error = 0;
    if (old &&
        platform_save_file_step(bak, old, old_size, -1, kPlatformSaveQuiet) != kPlatformSaveDone)
        backup_error = errno ? errno : EIO;
    free(old);
    if (platform_save_file_step(to, data, size, -1, kPlatformSaveQuiet) != kPlatformSaveDone) {
        report_not_saved(to, errno);
        return false;
    }
    if (backup_error && !s_backup_failure_reported) platform_report_not_saved(bak, backup_error);
    s_backup_failure_reported = backup_error != 0;
    s_write_failure_reported = false;
    return true;
}

// Remembers the battery RAM as it now stands on disk; `wrote` starts the
// spacing between two writes.
void note_written(bool wrote) {
    if (s_copy_size != g_sram_size) {
        free(s_written);
        free(s_seen);
        s_written = (uint8_t *)malloc(g_sram_size);
        s_seen = (uint8_t *)malloc(g_sram_size);
        s_copy_size = s_written && s_seen ? g_sram_size : 0;
        if (!s_copy_size) return;
    }
    memcpy(s_written, g_sram, g_sram_size);
    memcpy(s_seen, g_sram, g_sram_size);
    s_frames_unchanged = 0;
    s_frames_since_write = wrote ? 0 : kWriteSpacingFrames;
}

} // namespace

void RtlMigrateLegacySram(const char *id) {
    if (!id || !id[0] || strcmp(RtlSaveRoot(), "saves") != 0) return;
    char current[kRtlSavePathSize];
    RtlSramFilePath(current, sizeof(current));
    // A save of this cartridge is already there, readable or not (the read
    // reports one it cannot open), or kept beside another cartridge's, or
    // was there and cleared (its .bak remains): nothing is brought back.
    char current_bak[kSidePathSize];
    snprintf(current_bak, sizeof(current_bak), "%s.bak", current);
    if (file_exists(current) || file_exists(current_bak) || beside_save_exists()) return;
    char legacy[kLegacyPathSize];
    snprintf(legacy, sizeof(legacy), "saves/%s.srm", id);
    if (strcmp(legacy, current) == 0) return;
    size_t size = 0;
    uint8_t *data = read_legacy(legacy, &size);
    if (!data) {
        if (file_exists(legacy)) fprintf(stderr, "[saves] cannot read legacy %s\n", legacy);
        return;
    }
    RtlEnsureSaveDir();
    // The same crash-safe path as every battery write: a copy that fails
    // part-way leaves no save.srm, and the next start tries again.
    if (write_through_backup(current, data, size))
        fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, current);
    else
        fprintf(stderr, "[saves] could not migrate legacy %s -> %s\n", legacy, current);
    free(data);
}

void RtlReadSram(void) {
    if (!g_sram || g_sram_size == 0) return;
    if (g_rtl_game_info) RtlMigrateLegacySram(g_rtl_game_info->id);
    s_beside_reported = false;
    s_write_blocked = false;
    s_write_failure_reported = false;
    s_backup_failure_reported = false;
    char path[kSidePathSize];
    battery_path(path, sizeof(path));
    // The battery file is only ever replaced by a rename, never removed: a
    // missing one was removed by the player or cleared by the launcher, and
    // the .bak beside it is the copy kept of it, not a save to bring back.
    read_battery_file(path);
    note_written(false);
}

bool RtlTryWriteSram(void) {
    if (!g_sram || g_sram_size == 0) return true;
    if (s_write_blocked) return false;
    char to[kSidePathSize];
    battery_path(to, sizeof(to));
    // A save folder that cannot be made (a read-only installation), or a
    // save.srm the player may not write (kept as it is, as config.ini is),
    // is the reason the file is not written.
    if (!RtlEnsureSaveDir() || !platform_may_replace(to)) {
        report_not_saved(to, errno);
        return false;
    }
    if (!write_through_backup(to, g_sram, g_sram_size)) return false;
    note_written(true);
    return true;
}

bool RtlWriteSram(void) {
    return RtlTryWriteSram();
}

bool RtlSramFrameTick(void) {
    if (!g_sram || g_sram_size == 0 || s_write_blocked) return false;
    if (s_copy_size != g_sram_size) {
        note_written(false); // no read happened: start from what is there now
        return false;
    }
    if (s_frames_since_write < kWriteSpacingFrames) s_frames_since_write++;
    if (memcmp(s_seen, g_sram, g_sram_size) != 0) {
        memcpy(s_seen, g_sram, g_sram_size);
        s_frames_unchanged = 0;
        return false;
    }
    if (s_frames_unchanged < kSettleFrames) s_frames_unchanged++;
    if (s_frames_unchanged < kSettleFrames || s_frames_since_write < kWriteSpacingFrames)
        return false;
    if (memcmp(s_written, g_sram, g_sram_size) == 0) return false;
    if (RtlTryWriteSram()) return true;
    s_frames_since_write = 0; // a failed write is tried again later
    return false;
}
