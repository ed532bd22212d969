// The save root and the save file names (see save_paths.h).
#include "runtime/save_paths.h"

#include "platform/platform_files.h"
#include "runtime/common_rtl.h"

#include <stdio.h>
#include <string.h>

namespace {

char s_save_root[kRtlSaveRootSize] = "saves";

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

void RtlSetSaveRoot(const char *path) {
    // snprintf cuts a longer path at 95 characters; the strip below keeps at least one character,
    // so "/" stays "/".
    if (!path || !path[0]) path = "saves";
    snprintf(s_save_root, sizeof(s_save_root), "%s", path);
    size_t length = strlen(s_save_root);
    while (length > 1 && is_separator(s_save_root[length - 1])) s_save_root[--length] = 0;
}

const char *RtlSaveRoot(void) {
    return s_save_root;
}

bool RtlEnsureSaveDir(void) {
    // Only a root such as "saves/x" matches; "savesx" does not, because the sixth character must
    // be a separator.
    if (strncmp(s_save_root, "saves", 5) == 0 && is_separator(s_save_root[5]))
        platform_make_folder("saves");
    return platform_make_folder(s_save_root);
}

int RtlSaveSlotPath(int slot, char *buffer, size_t size) {
    const RtlGameInfo *info = g_rtl_game_info;
    if (info && info->save_prefix)
        return snprintf(buffer, size, "%s/%s%d.sav", s_save_root, info->save_prefix, slot);
    if (info && info->id)
        return snprintf(buffer, size, "%s/%s_save%d.sav", s_save_root, info->id, slot);
    return snprintf(buffer, size, "%s/save%d.sav", s_save_root, slot);
}

int RtlSramFilePath(char *buffer, size_t size) {
    return snprintf(buffer, size, "%s/save.srm", s_save_root);
}
