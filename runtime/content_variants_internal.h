// What the variant activation (variant_activation.cpp) shares with the
// registry (content_variants.cpp): the check of a declared variant, the
// active entry and the base save root.
#pragma once

#include "runtime/content_variants.h"

// Builds and checks a declared variant: 1 with the image (the caller frees
// it) when ready, else 0 with the entry's status set and no image.
int snes_variant_check_declared(SnesVariant *entry, const uint8_t *rom, size_t length,
                                uint8_t **out_image, size_t *out_length);
// The first binding of the module id with information, else null.
const RtlGameInfo *snes_variant_bound_game_info(const char *module_id);
void snes_variant_set_active(SnesVariant *entry, int profile);
// The save root in force before the first activation: empty until taken.
const char *snes_variant_base_root(void);
// Null or empty: "saves".
void snes_variant_remember_base_root(const char *root);
int snes_variant_clamp_profile(int profile);
// Creates each folder of `path` from the top, one level at a time; true
// when the whole path exists afterwards.
bool snes_variant_make_folders(const char *path);
