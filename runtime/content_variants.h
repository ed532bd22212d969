// Content variants: the playable editions of the title in one registry.
//
// A variant is the game as dumped, or an edition built from another ROM, from
// an IPS/BPS patch applied to a ROM, or run by another program module. Game
// code registers builtin variants; the mod runtime declares the variants of
// the committed mod set (clearing the previous ones first). The registry
// checks whether each declared variant can be built here (mod feature on,
// source ROM present and matching, patch applying, result suiting its
// module: the module's own image, or any image for a module without native
// routines, which leaves everything to the interpreter) and activates one: it selects the program
// module, hands the generic frame driver its boot policy, registers the game information and moves
// the save root to the variant's own folder
// "<base root>/variants/<save namespace>/p<profile>" (builtins keep the base
// root for profile 1), remembering the choice in
// "<base root>/variants/last-selection.txt".
//
// A save namespace is a folder name taken from outside input (a mod
// package), so only one plain component is accepted: 1-63 characters of
// A-Z a-z 0-9 . _ -, and neither "." nor "..", and none of the names the
// registry keeps under "variants" for itself ("last-selection.txt", and
// the hidden names its temporaries take). A variant with any other
// namespace is refused at registration. A save root longer than 95
// characters is refused as well rather than cut, so that two variants can
// never share a folder.
//
// Messages go to standard error, tagged "[variant]". Main thread only.
#pragma once

#include "runtime/frame_drivers.h"

#include <stddef.h>
#include <stdint.h>

struct RtlGameInfo;
struct SnesProgramModule;

enum {
    kSnesVariantCapacity = 32,
    kSnesVariantBindingCapacity = 16,
    kSnesVariantTextSize = 64,
    kSnesVariantPathSize = 1024,
    kSnesVariantStatusSize = 160,
    kSnesVariantBaseRootSize = 96,
    kSnesVariantSaveRootMax = 95, // characters of a save root
    kSnesVariantGateOffsetMax = 0x1FFFF,
    kSnesVariantProfileMax = 3,
    kSnesVariantPatchLimit = 16 * 1024 * 1024,
};

// One registry entry. Texts are NUL-terminated; longer texts are cut. A
// declared variant's record is taken up to and including `boot_policy`.
struct SnesVariant {
    char id[kSnesVariantTextSize];
    char display_name[kSnesVariantTextSize];   // empty: the id
    char module_id[kSnesVariantTextSize];      // builtins: "main" when empty
    char save_namespace[kSnesVariantTextSize]; // empty: the id
    char selector_group[kSnesVariantTextSize]; // empty: "default"
    int32_t order;                             // ascending within the group
    uint32_t selector_gate_on;
    uint32_t selector_gate_offset; // work-RAM offset, 0-$1FFFF
    uint8_t selector_gate_value;
    char package_id[kSnesVariantTextSize];
    char feature_id[kSnesVariantTextSize];
    char source_resource_id[kSnesVariantTextSize]; // empty: the launched ROM
    uint8_t source_sha256[32];
    uint32_t has_source_sha256;
    char patch_path[kSnesVariantPathSize]; // empty: no patch
    uint8_t patched_sha256[32];
    uint32_t has_patched_sha256;
    SnesBootPolicy boot_policy;
    // Kept by the registry.
    uint32_t builtin;
    uint32_t ready; // the last check succeeded
    char status[kSnesVariantStatusSize];
    const SnesProgramModule *module;
};

// ---------------------------------------------------------------- registry

// Null for an empty id, a registered id, an unsafe namespace or a full
// registry. Namespace = id, builtin and ready = 1; the first entry becomes
// active when none is.
SnesVariant *snes_variant_register_builtin(const char *id, const char *display_name,
                                           const char *module_id, const char *group, int32_t order,
                                           uint32_t gate_on, uint32_t gate_offset,
                                           uint8_t gate_value);
// Adds a declared variant, or replaces the declared entry with its id. Null
// for a null record, an empty id, a builtin's id, an unsafe namespace or a
// full registry. The entry is "not yet checked" until refreshed.
SnesVariant *snes_variant_register_declared(const SnesVariant *record);
// Why `save_namespace` cannot name a variant's save folder under
// "<base>/variants" ("is not one plain folder name", or "is a name the
// program keeps under variants for itself"); null when it can. The mod
// runtime's validation asks the same before a commit.
const char *snes_variant_namespace_refusal(const char *save_namespace);
// Removes the declared entries; the builtins keep their order. When the
// active entry went, the first remaining one becomes active.
void snes_variant_clear_declared(void);

int snes_variant_count(void);
SnesVariant *snes_variant_at(int index);
SnesVariant *snes_variant_find(const char *id);
SnesVariant *snes_variant_active(void);
int snes_variant_active_profile(void); // 1-3

// The game information for variants of `module_id`; a known module id is
// rebound, bindings past the sixteenth are ignored.
void snes_variant_bind_game_info(const char *module_id, const RtlGameInfo *info);
// The entry's bound information, else the generic frame driver's.
const RtlGameInfo *snes_variant_game_info_for(const SnesVariant *entry);

// Re-checks every entry against the launched ROM: builtins become ready,
// declared entries are built and checked (ready and status).
void snes_variant_refresh(const uint8_t *rom, size_t length);

// Writes the entry's save root: the base root ("saves" when null or empty)
// for no entry or a builtin below profile 2, else
// "<base>/variants/<namespace>/p<profile>" with the profile held to 1-3.
// Returns the length, or -1 with a "[variant]" line when the root is longer
// than 95 characters or does not fit the buffer.
int snes_variant_save_root(const SnesVariant *entry, int profile, const char *base_root, char *out,
                           size_t size);

// Activates the variant `id` with a profile (held to 1-3). The out image is
// the launched ROM itself for a builtin and a new buffer the caller frees for
// a declared variant; *out_match is 1 when the image is the one the
// variant's module was made from. Returns 1, or 0 with the reason in `message` (nothing switched).
// The caller resets the machine with the image afterwards.
int snes_variant_prepare(const char *id, int profile, const uint8_t *rom, size_t length,
                         uint8_t **out_image, size_t *out_length, int *out_match, char *message,
                         size_t message_size);

// "<base>/variants/last-selection.txt": the id, then the profile. Loading
// returns 1 only when `id_out` is given and the id is registered.
int snes_variant_load_last_selection(const char *base_root, char *id_out, size_t id_size,
                                     int *profile_out);
int snes_variant_store_last_selection(const char *base_root, const SnesVariant *entry, int profile);

// ---------------------------------------------------------------- for tests

// The two mod-runtime questions the check asks (see mods/mod_runtime.h).
struct SnesVariantModQueries {
    int (*feature_enabled)(const char *package_id, const char *feature_id);
    int (*resource_path)(const char *package_id, const char *feature_id, const char *resource_id,
                         char *buffer, size_t size);
};
// Replaces the mod runtime's answers; null puts them back.
void snes_variant_set_mod_queries(const SnesVariantModQueries *queries);
// Empties the registry, the bindings and the remembered base root.
void snes_variant_reset_registry(void);
