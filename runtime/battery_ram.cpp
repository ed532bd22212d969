// Battery RAM on disk (see battery_ram.h).
#include "runtime/battery_ram.h"

#include "platform/platform_files.h"
#include "runtime/common_rtl.h"
#include "runtime/save_paths.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

enum { kLegacyPathSize = 64, kSidePathSize = 140, kCopyPiece = 4096 };

bool file_exists(const char *path) {
    return access(path, F_OK) == 0;
}

bool copy_file(FILE *from, FILE *to) {
    uint8_t piece[kCopyPiece];
    size_t got;
    bool ok = true;
    while ((got = fread(piece, 1, sizeof(piece), from)) > 0)
        if (fwrite(piece, 1, got, to) != got) ok = false;
    return ok && !ferror(from);
}

// Reads the battery file at `path` into battery RAM; false when it does not
// open.
bool read_battery_file(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    if (fread(g_sram, 1, g_sram_size, f) != g_sram_size)
        fprintf(stderr, "Error reading %s\n", path);
    fclose(f);
    return true;
}

} // namespace

void RtlMigrateLegacySram(const char *id) {
    if (!id || !id[0] || strcmp(RtlSaveRoot(), "saves") != 0) return;
    char current[kRtlSavePathSize];
    RtlSramFilePath(current, sizeof(current));
    if (FILE *f = fopen(current, "rb")) {
        fclose(f);
        return;
    }
    char legacy[kLegacyPathSize];
    snprintf(legacy, sizeof(legacy), "saves/%s.srm", id);
    if (strcmp(legacy, current) == 0) return;
    FILE *from = fopen(legacy, "rb");
    if (!from) return;
    RtlEnsureSaveDir();
    FILE *to = fopen(current, "wb");
    if (!to) {
        fclose(from);
        return;
    }
    copy_file(from, to);
    fclose(from);
    fclose(to);
    fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, current);
}

void RtlReadSram(void) {
    if (!g_sram || g_sram_size == 0) return;
    if (g_rtl_game_info) RtlMigrateLegacySram(g_rtl_game_info->id);
    char path[kRtlSavePathSize];
    RtlSramFilePath(path, sizeof(path));
    if (read_battery_file(path)) return;
    // A write stopped between its two renames leaves only the backup.
    char bak[kSidePathSize];
    snprintf(bak, sizeof(bak), "%s.bak", path);
    if (!file_exists(path) && file_exists(bak) && read_battery_file(bak))
        fprintf(stderr, "[saves] restored %s from %s\n", path, bak);
}

bool RtlTryWriteSram(void) {
    if (!g_sram || g_sram_size == 0) return true;
    RtlEnsureSaveDir();
    char to[kRtlSavePathSize], bak[kSidePathSize], tmp[kSidePathSize];
    RtlSramFilePath(to, sizeof(to));
    snprintf(bak, sizeof(bak), "%s.bak", to);
    snprintf(tmp, sizeof(tmp), "%s.tmp", to);
    // Written, flushed and committed to the disk before any name changes.
    if (platform_write_file_synced(tmp, g_sram, g_sram_size) != kPlatformWriteOk) {
        fprintf(stderr, "Unable to write %s\n", tmp);
        return false;
    }
    // Without save.srm the backup is the only whole save (a write stopped
    // between its renames): it stays until the new file is in place.
    bool rotated = file_exists(to);
    if (rotated) {
        unlink(bak);
        if (rename(to, bak) != 0) {
            fprintf(stderr, "Unable to rotate %s to %s\n", to, bak);
            unlink(tmp);
            return false;
        }
    }
    if (rename(tmp, to) != 0) {
        fprintf(stderr, "Unable to publish %s\n", to);
        if (rotated) rename(bak, to);
        unlink(tmp);
        platform_sync_folder_of(to);
        return false;
    }
    platform_sync_folder_of(to);
    return true;
}

bool RtlWriteSram(void) {
    return RtlTryWriteSram();
}
