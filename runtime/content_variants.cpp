// The content-variant registry: registration, the game-information bindings,
// the check of declared variants, save roots and the selection file (see
// content_variants.h).
#include "runtime/content_variants.h"

#include "mods/mod_runtime.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "runtime/common_rtl.h"
#include "runtime/content_variants_internal.h"
#include "runtime/program_module.h"
#include "runtime/rom_patch.h"
#include "runtime/sha256.h"
#include "runtime/util.h"

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pairs a module id with the game information bound to it. The id is cut to 63 characters by
// copy_text. Lookups compare it with strcmp.
struct Binding {
    char module_id[kSnesVariantTextSize];
    const RtlGameInfo *info;
};

// The first s_count slots are live. snes_variant_clear_declared moves builtins down, so after a
// clear a previously returned pointer names whatever entry now occupies its slot.
SnesVariant s_variants[kSnesVariantCapacity];
int s_count;
// Points into s_variants or is null. It is set by the first builtin registration and by
// snes_variant_set_active, and re-pointed by snes_variant_clear_declared.
SnesVariant *s_active;
// Kept within 1..kSnesVariantProfileMax, because snes_variant_set_active stores it only through
// snes_variant_clamp_profile.
int s_active_profile = 1;
Binding s_bound[kSnesVariantBindingCapacity];
int s_bound_count;
// Empty until snes_variant_remember_base_root stores a root, and emptied again by
// snes_variant_reset_registry. The 96-byte size cuts a longer root to 95 characters.
char s_base_root[kSnesVariantBaseRootSize];

// The default answers come from the mod runtime. snes_variant_set_mod_queries swaps the table that
// s_mod points to.
const SnesVariantModQueries kModRuntimeQueries = {snes_mod_runtime_feature_enabled_c,
                                                  snes_mod_runtime_resource_path_c};
const SnesVariantModQueries *s_mod = &kModRuntimeQueries;

// snes_variant_namespace_refusal also refuses this name as a save namespace, so no variant folder
// can take the selection file's place under "variants".
const char kSelectionFile[] = "last-selection.txt";

// snprintf always terminates the text and cuts it to size - 1 characters, so a 70-character id in
// a 64-byte field keeps 63 characters. A null source becomes an empty text.
void copy_text(char *dst, size_t size, const char *src) {
    snprintf(dst, size, "%s", src ? src : "");
}

// The fallback is used both for a null source and for an empty one.
void copy_or_default(char *dst, size_t size, const char *src, const char *fallback) {
    copy_text(dst, size, src && src[0] ? src : fallback);
}

// One plain folder name: 1-63 of [A-Za-z0-9._-], neither "." nor "..".
bool namespace_plain(const char *ns) {
    // The upper bound is 63, so the name always fits a text field together with its terminator.
    size_t length = strlen(ns);
    if (length < 1 || length > kSnesVariantTextSize - 1) return false;
    if (strcmp(ns, ".") == 0 || strcmp(ns, "..") == 0) return false;
    for (const char *c = ns; *c; c++) {
        bool ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                  (*c >= '0' && *c <= '9') || *c == '.' || *c == '_' || *c == '-';
        if (!ok) return false;
    }
    return true;
}

// refuse_unsafe compares the refusal pointer with this array's address, not its text, to pick the
// wording of its message.
const char kNotPlain[] = "is not one plain folder name";

// Returns true, after logging, when the entry's namespace is refused; the caller then drops the
// entry before taking a slot.
bool refuse_unsafe(const SnesVariant &entry) {
    const char *refusal = snes_variant_namespace_refusal(entry.save_namespace);
    if (!refusal) return false;
    if (refusal == kNotPlain)
        fprintf(stderr, "[variant] unsafe save namespace '%s'; '%s' ignored\n",
                entry.save_namespace, entry.id);
    else
        fprintf(stderr, "[variant] save namespace '%s' %s; '%s' ignored\n", entry.save_namespace,
                refusal, entry.id);
    return true;
}

// Appends a slot at the end; this is the only place s_count grows. When the registry is full it
// logs and returns null, and the registry is left unchanged.
SnesVariant *take_slot(const char *id) {
    if (s_count >= kSnesVariantCapacity) {
        fprintf(stderr, "[variant] registry full (%u); '%s' dropped\n",
                (unsigned)kSnesVariantCapacity, id);
        return nullptr;
    }
    return &s_variants[s_count++];
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Both a null root and an empty root mean the relative folder "saves".
const char *base_or_saves(const char *base_root) {
    return base_root && base_root[0] ? base_root : "saves";
}

void set_status(SnesVariant *entry, const char *text) {
    copy_text(entry->status, sizeof(entry->status), text);
}

// A source ROM from the mod runtime's resource file (a 512-byte copier
// header skipped), or the launched ROM. Null with the status set.
const uint8_t *load_source(SnesVariant *entry, const uint8_t *rom, size_t length, uint8_t **owned,
                           size_t *source_length) {
    *owned = nullptr;
    *source_length = 0;
    // With no resource id, the launched ROM is returned itself, not copied. *owned stays null, so
    // the caller's free(owned) does nothing.
    if (!entry->source_resource_id[0]) {
        if (!rom || !length) {
            set_status(entry, "no source ROM");
            return nullptr;
        }
        *source_length = length;
        return rom;
    }
    char path[kSnesVariantPathSize];
    // A failed lookup and an empty path both mean that no ROM has been chosen for the resource.
    if (!s_mod->resource_path(entry->package_id, entry->feature_id, entry->source_resource_id, path,
                              sizeof(path)) ||
        !path[0]) {
        set_status(entry, "select the required ROM in Mods");
        return nullptr;
    }
    size_t file_length = 0;
    uint8_t *file = (uint8_t *)platform_read_file(path, &file_length);
    if (!file) {
        set_status(entry, "ROM file not found");
        return nullptr;
    }
    // For example, a 1,049,088-byte file leaves 512 after % 1024, so 512 bytes are skipped and the
    // source is 1,048,576 bytes. A file of exactly 512 bytes is all header and is refused just
    // below.
    size_t skip = file_length % 1024 == 512 ? 512 : 0;
    if (file_length <= skip) {
        free(file);
        set_status(entry, "no source ROM");
        return nullptr;
    }
    *owned = file;
    *source_length = (size_t)(file_length - skip);
    // The returned pointer lies inside the owned buffer. The caller frees *owned, never the
    // returned pointer.
    return file + skip;
}

// The source with the entry's patch applied (or a copy of it); null with the
// status set.
uint8_t *build_image(SnesVariant *entry, const uint8_t *source, size_t source_length,
                     size_t *image_length) {
    *image_length = 0;
    // Even without a patch the result is a fresh copy, so the caller owns and frees the image in
    // both cases. source_length is nonzero here, because load_source refuses empty sources.
    if (!entry->patch_path[0]) {
        uint8_t *copy = (uint8_t *)malloc(source_length);
        if (!copy) {
            set_status(entry, "out of memory");
            return nullptr;
        }
        memcpy(copy, source, source_length);
        *image_length = source_length;
        return copy;
    }
    size_t patch_length = 0;
    uint8_t *patch = (uint8_t *)platform_read_file(entry->patch_path, &patch_length);
    if (!patch) {
        set_status(entry, "patch file missing");
        return nullptr;
    }
    uint8_t *image = nullptr;
    // Passes the 16 MiB kSnesVariantPatchLimit to the patcher. A failure code becomes the status
    // through snes_rom_patch_status_text.
    int code = snes_rom_patch_apply(source, source_length, patch, (size_t)patch_length,
                                    kSnesVariantPatchLimit, &image, image_length);
    free(patch);
    if (code != kRomPatchOk) {
        set_status(entry, snes_rom_patch_status_text(code));
        return nullptr;
    }
    // This checks the digest of the patched result. The source digest was already checked by
    // snes_variant_check_declared before the patch was applied.
    if (entry->has_patched_sha256) {
        uint8_t digest[kSha256DigestSize];
        sha256_compute(image, *image_length, digest);
        if (memcmp(digest, entry->patched_sha256, sizeof(digest)) != 0) {
            free(image);
            *image_length = 0;
            set_status(entry, "patched ROM does not match its declared digest");
            return nullptr;
        }
    }
    return image;
}

} // namespace

// ---------------------------------------------------------------- registry

const char *snes_variant_namespace_refusal(const char *save_namespace) {
    // The plain-name test runs first, so "." and ".." get kNotPlain. A name such as ".tmp" passes
    // that test and is refused by the hidden-name rule below.
    if (!save_namespace || !namespace_plain(save_namespace)) return kNotPlain;
    // The selection file, and the hidden names its temporaries take (which
    // the start-up clean-up passes over as no edition's folder).
    if (!strcmp(save_namespace, kSelectionFile) || save_namespace[0] == '.')
        return "is a name the program keeps under variants for itself";
    return nullptr;
}

SnesVariant *snes_variant_register_builtin(const char *id, const char *display_name,
                                           const char *module_id, const char *group, int32_t order,
                                           uint32_t gate_on, uint32_t gate_offset,
                                           uint8_t gate_value) {
    if (!id || !id[0]) return nullptr;
    // The duplicate test covers every registered id, declared entries included.
    if (snes_variant_find(id)) {
        fprintf(stderr, "[variant] duplicate builtin id '%s'\n", id);
        return nullptr;
    }
    // The entry is built on the stack, so a refused namespace or a full registry leaves every slot
    // untouched.
    SnesVariant entry = {};
    copy_text(entry.id, sizeof(entry.id), id);
    copy_or_default(entry.display_name, sizeof(entry.display_name), display_name, entry.id);
    copy_or_default(entry.module_id, sizeof(entry.module_id), module_id, "main");
    copy_text(entry.save_namespace, sizeof(entry.save_namespace), entry.id);
    copy_or_default(entry.selector_group, sizeof(entry.selector_group), group, "default");
    entry.order = order;
    entry.selector_gate_on = gate_on;
    entry.selector_gate_offset = gate_offset;
    entry.selector_gate_value = gate_value;
    entry.builtin = 1;
    entry.ready = 1;
    if (refuse_unsafe(entry)) return nullptr;
    SnesVariant *slot = take_slot(entry.id);
    if (!slot) return nullptr;
    *slot = entry;
    // Only the first successful builtin becomes active. Later builtins never take over from it.
    if (!s_active) s_active = slot;
    return slot;
}

SnesVariant *snes_variant_register_declared(const SnesVariant *record) {
    if (!record) return nullptr;
    SnesVariant entry = {};
    // Only the caller's fields before `builtin` are copied, so the registry-kept fields (builtin,
    // ready, status, module) start at zero whatever the record holds.
    memcpy(&entry, record, offsetof(SnesVariant, builtin));
    // The caller's texts need not end inside their buffers.
    char *texts[] = {entry.id,
                     entry.display_name,
                     entry.module_id,
                     entry.save_namespace,
                     entry.selector_group,
                     entry.package_id,
                     entry.feature_id,
                     entry.source_resource_id};
    // Forcing the last byte to NUL turns 64 unterminated bytes into a 63-character text.
    for (char *text : texts) text[kSnesVariantTextSize - 1] = 0;
    entry.patch_path[sizeof(entry.patch_path) - 1] = 0;
    if (!entry.id[0]) return nullptr;
    SnesVariant *existing = snes_variant_find(entry.id);
    if (existing && existing->builtin) {
        fprintf(stderr,
                "[variant] package variant '%s' collides with the title's builtin variant; "
                "ignored\n",
                entry.id);
        return nullptr;
    }
    if (!entry.display_name[0]) copy_text(entry.display_name, kSnesVariantTextSize, entry.id);
    if (!entry.save_namespace[0]) copy_text(entry.save_namespace, kSnesVariantTextSize, entry.id);
    if (!entry.selector_group[0]) copy_text(entry.selector_group, kSnesVariantTextSize, "default");
    // Capping the count keeps any later walk over the pokes inside the array.
    if (entry.boot_policy.poke_count > kSnesBootPokeCapacity)
        entry.boot_policy.poke_count = kSnesBootPokeCapacity;
    entry.builtin = 0;
    // The entry is not ready until snes_variant_refresh or snes_variant_check_declared runs the
    // full check.
    entry.ready = 0;
    set_status(&entry, "not yet checked");
    entry.module = nullptr;
    if (refuse_unsafe(entry)) return nullptr;
    // When an existing entry is reused and it is the active one, s_active keeps pointing at the
    // slot, which now holds the new record.
    SnesVariant *slot = existing ? existing : take_slot(entry.id);
    if (!slot) return nullptr;
    *slot = entry;
    return slot;
}

void snes_variant_clear_declared(void) {
    // active_id serves only as a flag: it is non-null when the active entry is a builtin that will
    // survive the clear.
    const char *active_id = s_active && s_active->builtin ? s_active->id : nullptr;
    int kept = 0;
    int active_index = -1;
    // This is a stable compaction. For example, [B0, D1, B2, D3] with B2 active becomes [B0, B2]
    // with active_index 1. If D1 had been active, the active entry falls back to B0.
    for (int i = 0; i < s_count; i++) {
        if (!s_variants[i].builtin) continue;
        if (active_id && s_active == &s_variants[i]) active_index = kept;
        if (kept != i) s_variants[kept] = s_variants[i];
        kept++;
    }
    // Vacated slots are zeroed, so stale records never remain past s_count.
    for (int i = kept; i < s_count; i++) s_variants[i] = SnesVariant{};
    s_count = kept;
    if (active_index >= 0)
        s_active = &s_variants[active_index];
    else
        s_active = s_count ? &s_variants[0] : nullptr;
}

int snes_variant_count(void) {
    return s_count;
}

SnesVariant *snes_variant_at(int index) {
    return index >= 0 && index < s_count ? &s_variants[index] : nullptr;
}

SnesVariant *snes_variant_find(const char *id) {
    if (!id) return nullptr;
    for (int i = 0; i < s_count; i++)
        if (strcmp(s_variants[i].id, id) == 0) return &s_variants[i];
    return nullptr;
}

SnesVariant *snes_variant_active(void) {
    return s_active;
}

int snes_variant_active_profile(void) {
    return s_active_profile;
}

// A null module id is ignored. A known id has its information replaced, even by null. A
// seventeenth new id is silently dropped.
void snes_variant_bind_game_info(const char *module_id, const RtlGameInfo *info) {
    if (!module_id) return;
    for (int i = 0; i < s_bound_count; i++) {
        if (strcmp(s_bound[i].module_id, module_id) == 0) {
            s_bound[i].info = info;
            return;
        }
    }
    if (s_bound_count >= kSnesVariantBindingCapacity) return;
    copy_text(s_bound[s_bound_count].module_id, kSnesVariantTextSize, module_id);
    s_bound[s_bound_count].info = info;
    s_bound_count++;
}

// module_id must not be null, because it goes straight to strcmp. Bindings whose information is
// null are skipped.
const RtlGameInfo *snes_variant_bound_game_info(const char *module_id) {
    for (int i = 0; i < s_bound_count; i++)
        if (strcmp(s_bound[i].module_id, module_id) == 0 && s_bound[i].info) return s_bound[i].info;
    return nullptr;
}

const RtlGameInfo *snes_variant_game_info_for(const SnesVariant *entry) {
    const RtlGameInfo *info = entry ? snes_variant_bound_game_info(entry->module_id) : nullptr;
    // Entries with no binding, and a null entry, get the generic frame driver's information.
    return info ? info : snes_generic_frame_driver_game_info(nullptr);
}

void snes_variant_refresh(const uint8_t *rom, size_t length) {
    for (int i = 0; i < s_count; i++) {
        SnesVariant *entry = &s_variants[i];
        // Builtins are marked ready without any check, even when their module id finds no module.
        if (entry->builtin) {
            entry->module = snes_program_module_find(entry->module_id);
            entry->ready = 1;
            entry->status[0] = 0;
            continue;
        }
        // Passing no out pointers makes the check free the image it builds, so a refresh keeps no
        // buffers.
        entry->ready = (uint32_t)snes_variant_check_declared(entry, rom, length, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- the check

int snes_variant_check_declared(SnesVariant *entry, const uint8_t *rom, size_t length,
                                uint8_t **out_image, size_t *out_length) {
    // The module is looked up before any early return, so entry->module stays current even when a
    // later step fails.
    entry->module = snes_program_module_find(entry->module_id);
    if (out_image) *out_image = nullptr;
    if (out_length) *out_length = 0;
    // The steps run in a fixed order: feature on, module present, source loaded, source digest,
    // image built, image suits the module. The first failure sets the status and returns 0.
    if (!s_mod->feature_enabled(entry->package_id, entry->feature_id)) {
        set_status(entry, "enable it in Mods");
        return 0;
    }
    if (!entry->module) {
        snprintf(entry->status, sizeof(entry->status), "module '%s' is not part of this build",
                 entry->module_id);
        return 0;
    }
    uint8_t *owned = nullptr;
    size_t source_length = 0;
    const uint8_t *source = load_source(entry, rom, length, &owned, &source_length);
    if (!source) return 0;
    // The digest covers the source after any 512-byte header has been skipped.
    if (entry->has_source_sha256) {
        uint8_t digest[kSha256DigestSize];
        sha256_compute(source, source_length, digest);
        if (memcmp(digest, entry->source_sha256, sizeof(digest)) != 0) {
            free(owned);
            set_status(entry, "ROM does not match the required image");
            return 0;
        }
    }
    size_t image_length = 0;
    uint8_t *image = build_image(entry, source, source_length, &image_length);
    // The source buffer can be freed at once, because build_image always returns a separate
    // buffer, either a copy or the patch output.
    free(owned);
    if (!image) return 0;
    // Native routines run only on the image they were made from; a module
    // without any leaves the whole image to the interpreter.
    if (!snes_program_module_rom_matches(entry->module, image, image_length) &&
        !snes_program_module_interprets_all(entry->module)) {
        free(image);
        snprintf(entry->status, sizeof(entry->status), "image does not match module '%s'",
                 entry->module_id);
        return 0;
    }
    entry->status[0] = 0;
    // The image is handed over only when both out pointers are given; with either one missing it
    // is freed here.
    if (out_image && out_length) {
        *out_image = image;
        *out_length = image_length;
    } else {
        free(image);
    }
    return 1;
}

// ---------------------------------------------------------------- activation state

void snes_variant_set_active(SnesVariant *entry, int profile) {
    s_active = entry;
    s_active_profile = snes_variant_clamp_profile(profile);
}

const char *snes_variant_base_root(void) {
    return s_base_root;
}

void snes_variant_remember_base_root(const char *root) {
    // The root is stored after the null/empty-to-"saves" rule and is cut to 95 characters by the
    // buffer size.
    copy_text(s_base_root, sizeof(s_base_root), base_or_saves(root));
}

// For example, 0 becomes 1 and 5 becomes 3.
int snes_variant_clamp_profile(int profile) {
    if (profile < 1) return 1;
    return profile > kSnesVariantProfileMax ? kSnesVariantProfileMax : profile;
}

bool snes_variant_make_folders(const char *path) {
    char prefix[kSnesVariantPathSize];
    size_t length = strlen(path);
    if (!length || length >= sizeof(prefix)) return false;
    // The loop starts at index 1, so the leading separator of "/a/b" never yields an empty prefix.
    // Failures on intermediate folders are ignored; only the result for the full path is returned.
    for (size_t i = 1; i < length; i++) {
        if (!is_separator(path[i])) continue;
        memcpy(prefix, path, i);
        prefix[i] = 0;
        platform_make_folder(prefix);
    }
    return platform_make_folder(path);
}

// ---------------------------------------------------------------- save roots

int snes_variant_save_root(const SnesVariant *entry, int profile, const char *base_root, char *out,
                           size_t size) {
    const char *base = base_or_saves(base_root);
    int written;
    char root[kSnesVariantPathSize];
    // A builtin's profile 1 (or less) uses the base root itself. A declared variant always gets
    // its own folder, even on profile 1. For example, namespace "deluxe" with profile 5 and no
    // base root gives "saves/variants/deluxe/p3".
    if (!entry || (entry->builtin && profile < 2))
        written = snprintf(root, sizeof(root), "%s", base);
    else
        written = snprintf(root, sizeof(root), "%s/variants/%s/p%d", base, entry->save_namespace,
                           snes_variant_clamp_profile(profile));
    // A root over 95 characters is refused, not cut, including one snprintf truncated in the
    // 1024-byte buffer. A null or too-small output is refused too, and the output is emptied
    // whenever it can hold a byte.
    if (written < 0 || written > kSnesVariantSaveRootMax || !out || (size_t)written >= size) {
        fprintf(stderr, "[variant] save root for '%s' does not fit in %d characters\n",
                entry ? entry->id : "", (int)kSnesVariantSaveRootMax);
        if (out && size) out[0] = 0;
        return -1;
    }
    // written + 1 copies the terminator as well.
    memcpy(out, root, (size_t)written + 1);
    return written;
}

// ---------------------------------------------------------------- selection file

int snes_variant_store_last_selection(const char *base_root, const SnesVariant *entry,
                                      int profile) {
    char folder[kSnesVariantPathSize];
    char path[kSnesVariantPathSize + 32];
    char text[kSnesVariantTextSize + 16];
    snprintf(folder, sizeof(folder), "%s/variants", base_or_saves(base_root));
    snprintf(path, sizeof(path), "%s/%s", folder, kSelectionFile);
    // The result of creating the folder is not checked; a missing folder shows up as a failed
    // write below.
    snes_variant_make_folders(folder);
    // Through the door of every player's file: a read-only file or a FIFO
    // is kept as it is, a link followed, the temporary flushed before it
    // takes the name.
    const int length = snprintf(text, sizeof(text), "%s\n%d\n", entry ? entry->id : "", profile);
    if (platform_save_file_step(path, text, (size_t)length, -1, kPlatformSaveQuiet) !=
        kPlatformSaveDone) {
        fprintf(stderr, "[variant] cannot write %s: %s\n", path, platform_open_error_text(errno));
        return 0;
    }
    return 1;
}

int snes_variant_load_last_selection(const char *base_root, char *id_out, size_t id_size,
                                     int *profile_out) {
    char path[kSnesVariantPathSize + 32];
    snprintf(path, sizeof(path), "%s/variants/%s", base_or_saves(base_root), kSelectionFile);
    // A missing file is the normal first-run case, so ENOENT is not logged.
    FILE *file = platform_open_regular(path); // never waits on a FIFO
    if (!file) {
        if (errno != ENOENT)
            fprintf(stderr, "[variant] cannot read %s: %s\n", path,
                    platform_open_error_text(errno));
        return 0;
    }
    char line[128];
    char second[32];
    if (!fgets(line, sizeof(line), file)) line[0] = 0;
    size_t length = strlen(line);
    // Draining the rest of an over-long first line lets the next fgets read the profile line. Such
    // a cut id, 127 characters long, cannot equal a registered id of at most 63 characters.
    if (length && line[length - 1] != '\n') { // a longer first line: skip its rest
        int c;
        while ((c = fgetc(file)) != EOF && c != '\n') {
        }
    }
    while (length && (line[length - 1] == '\r' || line[length - 1] == '\n')) line[--length] = 0;
    if (!line[0]) {
        fclose(file);
        return 0;
    }
    // A missing or non-numeric profile gives 0 from atoi. That value, like any outside 1-3 such as
    // 7, is stored as 1.
    int profile = fgets(second, sizeof(second), file) ? atoi(second) : 0;
    fclose(file);
    // The id is copied out even when it is not registered; only the return value tells whether it
    // was found.
    if (id_out && id_size) copy_text(id_out, id_size, line);
    if (profile_out) *profile_out = profile >= 1 && profile <= kSnesVariantProfileMax ? profile : 1;
    return id_out && snes_variant_find(line) ? 1 : 0;
}

// ---------------------------------------------------------------- for tests

void snes_variant_set_mod_queries(const SnesVariantModQueries *queries) {
    // A null argument restores the mod runtime's own answers.
    s_mod = queries ? queries : &kModRuntimeQueries;
}

void snes_variant_reset_registry(void) {
    // Only the live slots are zeroed. The bindings keep their contents but are forgotten by
    // resetting the count, and s_mod is left as it is.
    for (int i = 0; i < s_count; i++) s_variants[i] = SnesVariant{};
    s_count = 0;
    s_active = nullptr;
    s_active_profile = 1;
    s_bound_count = 0;
    s_base_root[0] = 0;
}
