// Least form of the snapshot module: see state_snapshot.h.
#include "runtime/state_snapshot.h"

#include "host/host_report.h"
#include "runtime/common_rtl.h"

#include <stdio.h>

namespace {

uint64_t s_state_generation;

const char kSaveRoot[] = "saves";

} // namespace

uint64_t RtlStateGeneration(void) {
    return s_state_generation;
}

void rtl_state_generation_advance(void) {
    s_state_generation++;
}

int RtlSaveSlotPath(int slot, char *buffer, int size) {
    const RtlGameInfo *info = g_rtl_game_info;
    if (info && info->save_prefix)
        return snprintf(buffer, (size_t)size, "%s/%s%d.sav", kSaveRoot, info->save_prefix, slot);
    if (info && info->id)
        return snprintf(buffer, (size_t)size, "%s/%s_save%d.sav", kSaveRoot, info->id, slot);
    return snprintf(buffer, (size_t)size, "%s/save%d.sav", kSaveRoot, slot);
}

int RtlSaveLoad(int command, int slot) {
    char path[128];
    RtlSaveSlotPath(slot, path, sizeof(path));
    bool save = command == 1;
    printf("*** %s slot %d: %s\n", save ? "Saving" : "Loading", slot, path);
    host_report_breadcrumb("savestate %s: %s", save ? "save" : "load", path);
    return 0;
}
