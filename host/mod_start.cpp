// The mods' part of a start: the commit before play and the enabled edition
// (see mod_start.h).
#include "host/mod_start.h"

#include "mods/mod_catalog.h"
#include "mods/mod_runtime.h"
#include "runtime/common_rtl.h"
#include "runtime/content_variants.h"
#include "runtime/frame_drivers.h"
#include "runtime/save_paths.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

enum { kConflictTextSize = 1024, kMessageSize = 160 };

bool edition_enabled(const SnesVariant *entry) {
    return entry && !entry->builtin &&
           snes_mod_runtime_feature_enabled_c(entry->package_id, entry->feature_id);
}

// The edition to play: the registry's last selection when it is an enabled
// edition, else the first enabled one. Null when none is enabled.
SnesVariant *chosen_edition(int *profile) {
    char last[kSnesVariantTextSize];
    int last_profile = 1;
    if (snes_variant_load_last_selection(RtlSaveRoot(), last, sizeof(last), &last_profile)) {
        SnesVariant *entry = snes_variant_find(last);
        if (edition_enabled(entry)) {
            *profile = last_profile;
            return entry;
        }
    }
    for (int i = 0; i < snes_variant_count(); i++) {
        SnesVariant *entry = snes_variant_at(i);
        if (!edition_enabled(entry)) continue;
        *profile = 1;
        return entry;
    }
    return nullptr;
}

// The game's own information for the delivered module, unless game code
// bound something to it already.
void bind_delivered_module(const RtlGameInfo *game_info) {
    SnesVariant probe = {};
    snprintf(probe.module_id, sizeof(probe.module_id), "main");
    if (game_info &&
        snes_variant_game_info_for(&probe) == snes_generic_frame_driver_game_info(nullptr))
        snes_variant_bind_game_info("main", game_info);
}

} // namespace

bool host_mods_commit(const char *rom_path) {
    if (snes_mod_runtime_commit_c(rom_path)) {
        const char *unsaved = snes_mod_runtime_unsaved_reason_c();
        if (unsaved[0])
            printf("mods: the mod choices cannot be saved (%s); playing with them for this run "
                   "only\n",
                   unsaved);
        return true;
    }
    printf("mods: plan rejected: %s\n", snes_mod_runtime_last_error_c());
    char text[kConflictTextSize];
    for (int i = 0; snes_mod_runtime_conflict_text_c(i, text, sizeof(text)); i++)
        printf("mods: in conflict: %s\n", text);
    printf("mods: playing without mods\n");
    return false;
}

uint8_t *host_mods_edition(const RtlGameInfo *game_info, const uint8_t *rom, size_t length,
                           size_t *out_length) {
    *out_length = 0;
    int profile = 1;
    SnesVariant *entry = chosen_edition(&profile);
    if (!entry) return nullptr;
    bind_delivered_module(game_info);
    uint8_t *image = nullptr;
    size_t image_length = 0;
    int match = 0;
    char message[kMessageSize];
    if (!snes_variant_prepare(entry->id, profile, rom, length, &image, &image_length, &match,
                              message, sizeof(message))) {
        fprintf(stderr, "[variant] cannot play edition '%s' (%s): %s; playing the game as dumped\n",
                entry->id, entry->display_name, message);
        return nullptr;
    }
    if (image == rom) return nullptr; // the launched ROM itself
    *out_length = image_length;
    return image;
}
