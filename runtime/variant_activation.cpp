// Activating a content variant: its image, its program module, the generic
// frame driver's boot policy, the game information and its save root, all
// switched together once every check has passed (see content_variants.h).
#include "runtime/common_rtl.h"
#include "runtime/content_variants.h"
#include "runtime/content_variants_internal.h"
#include "runtime/program_module.h"
#include "runtime/save_paths.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// Always returns 0, the failure result. snprintf truncates to the buffer, and "%s" keeps the text
// from being read as a format.
int refuse(char *message, size_t size, const char *text) {
    if (message && size) snprintf(message, size, "%s", text);
    return 0;
}

} // namespace

int snes_variant_prepare(const char *id, int profile, const uint8_t *rom, size_t length,
                         uint8_t **out_image, size_t *out_length, int *out_match, char *message,
                         size_t message_size) {
    // Emptied first, so a success leaves an empty message.
    if (message && message_size) message[0] = 0;
    if (!id || !out_image || !out_length || !out_match)
        return refuse(message, message_size, "invalid variant request");
    SnesVariant *entry = snes_variant_count() ? snes_variant_find(id) : nullptr;
    if (!entry) return refuse(message, message_size, "unknown variant");

    uint8_t *image = nullptr;
    size_t image_length = 0;
    bool owned = false;
    // A built-in variant runs the launched ROM itself, which this function does not own. A
    // declared one gets a checked image that is freed on a later failure and otherwise handed to
    // the caller.
    if (entry->builtin) {
        entry->module = snes_program_module_find(entry->module_id);
        if (!rom || !length) return refuse(message, message_size, "no launched ROM");
        image = (uint8_t *)rom;
        image_length = length;
    } else {
        if (!snes_variant_check_declared(entry, rom, length, &image, &image_length)) {
            // A failed check marks the entry not ready and reports its status text.
            entry->ready = 0;
            return refuse(message, message_size, entry->status);
        }
        owned = true;
    }
    entry->ready = 1;
    profile = snes_variant_clamp_profile(profile);

    // The base root is taken once, before any variant changes the save root, so later activations
    // derive from it rather than from a previous variant's folder.
    if (!snes_variant_base_root()[0]) snes_variant_remember_base_root(RtlSaveRoot());
    char root[kRtlSaveRootSize];
    // The root is built before anything is switched, so a too-long path leaves the current variant
    // in place.
    if (snes_variant_save_root(entry, profile, snes_variant_base_root(), root, sizeof(root)) < 0) {
        if (owned) free(image);
        return refuse(message, message_size, "save folder path too long");
    }

    // The order is module, boot policy (none for built-ins), driver reset, then the game
    // information: the module's bound one, else the generic driver's for this id.
    snes_program_module_select(entry->module);
    snes_generic_frame_driver_set_boot_policy(entry->builtin ? nullptr : &entry->boot_policy);
    snes_generic_frame_driver_reset();
    const RtlGameInfo *info = snes_variant_bound_game_info(entry->module_id);
    if (!info) info = snes_generic_frame_driver_game_info(entry->id);
    RtlRegisterGame(info);
    if (info->prepare_reset) info->prepare_reset();

    snes_variant_make_folders(root);
    RtlSetSaveRoot(root);
    RtlEnsureSaveDir();

    snes_variant_set_active(entry, profile);
    snes_variant_store_last_selection(snes_variant_base_root(), entry, profile);
    fprintf(stderr, "[variant] active '%s' (module %s) profile %d saves=%s\n", entry->id,
            entry->module ? entry->module->id : "default", profile, RtlSaveRoot());

    *out_image = image;
    *out_length = image_length;
    *out_match = snes_program_module_rom_matches(entry->module, image, image_length);
    return 1;
}
