// The commit before play: proves the ROM is the catalog's target, refuses
// while validation reports anything, saves the choices (choices that cannot
// be saved are played all the same, with the reason kept), freezes the plugins
// to activate, points the MSU-1 at the chosen pack (QUARNEL_MSU1, read when
// the console's MSU-1 starts, so this runs before the machine exists) and
// declares the packages' content variants. Also the count of features
// whose required files are missing.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "runtime/content_variants.h"

#include <stdlib.h>
#include <string.h>

namespace Quarnel {
namespace {

template <size_t N>
void copy_text(char (&out)[N], const std::string &text) {
    size_t length = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(out, text.data(), length);
    out[length] = 0;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The 32 bytes of a 64-digit digest into `out`, with `*flag` set; both left
// zero when the text is not 64 hexadecimal digits.
void copy_digest(uint8_t (&out)[32], uint32_t *flag, const std::string &hex) {
    if (hex.size() != 64) return;
    uint8_t bytes[32];
    for (size_t i = 0; i < 32; ++i) {
        int high = hex_digit(hex[2 * i]), low = hex_digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return;
        bytes[i] = (uint8_t)(high << 4 | low);
    }
    memcpy(out, bytes, sizeof(bytes));
    *flag = 1;
}

const PatchDecl *find_patch(const Package &package, const std::string &feature_id,
                            const std::string &patch_id) {
    for (const PatchDecl &patch : package.patches)
        if (patch.feature == feature_id && patch.id == patch_id) return &patch;
    return nullptr;
}

SnesVariant variant_record(const Package &package, const VariantDecl &variant) {
    SnesVariant record;
    memset(&record, 0, sizeof(record));
    copy_text(record.id, variant.id);
    copy_text(record.display_name, variant.display_name);
    copy_text(record.module_id, variant.module);
    copy_text(record.save_namespace, variant.save_namespace);
    copy_text(record.selector_group, variant.selector_group);
    int64_t order = variant.selector_order;
    record.order = (int32_t)(order < INT32_MIN ? INT32_MIN : order > INT32_MAX ? INT32_MAX : order);
    record.selector_gate_on = variant.has_selector_wram ? 1 : 0;
    record.selector_gate_offset = variant.selector_wram_address;
    record.selector_gate_value = variant.selector_wram_value;
    copy_text(record.package_id, package.id);
    copy_text(record.feature_id, variant.feature);
    copy_text(record.source_resource_id, variant.source_rom);
    if (const Resource *source = find_resource(package, variant.feature, variant.source_rom))
        copy_digest(record.source_sha256, &record.has_source_sha256, source->sha256);
    if (!variant.patch.empty()) {
        if (const PatchDecl *patch = find_patch(package, variant.feature, variant.patch)) {
            copy_text(record.patch_path, (package.root / patch->file).string());
            copy_digest(record.patched_sha256, &record.has_patched_sha256, patch->target_sha256);
        }
    }
    size_t count = variant.boot_pokes.size() < (size_t)kSnesBootPokeCapacity
                       ? variant.boot_pokes.size()
                       : (size_t)kSnesBootPokeCapacity;
    for (size_t i = 0; i < count; ++i) {
        record.boot_policy.pokes[i].address = variant.boot_pokes[i].address;
        record.boot_policy.pokes[i].value = variant.boot_pokes[i].value;
    }
    record.boot_policy.poke_count = (uint32_t)count;
    record.boot_policy.entry_pc = variant.boot_entry;
    return record;
}

bool fail(Runtime &runtime, std::string *error, std::string text) {
    runtime.last_error = std::move(text);
    if (error) *error = runtime.last_error;
    return false;
}

// Chooses the MSU-1 pack of the enabled features: every pack is tested, the
// first passing path wins. False with the failing pack's status.
bool choose_msu1_pack(Runtime &runtime, std::string &pack, std::string &error) {
    for (const Package *package : selected_packages(runtime)) {
        for (const Feature &feature : package->features) {
            if (!feature_enabled(runtime, *package, feature)) continue;
            for (const Resource &resource : package->resources) {
                if (resource.feature != feature.id || resource.identity != "snes.msu1.pack")
                    continue;
                std::string path = resource_path(runtime, *package, feature, resource);
                if (!validate_resource_file(resource, path, &error)) return false;
                if (pack.empty() && !path.empty()) pack = path;
            }
        }
    }
    return true;
}

} // namespace

void publish_variants(Runtime &runtime) {
    snes_variant_clear_declared();
    // The registry holds one edition per id, and a later declaration
    // replaces an earlier one: an edition whose feature is off never takes
    // the place of another, and of two enabled ones (a clash validation
    // names) the first stays.
    std::map<std::string, bool> declared; // id: its feature is on
    for (const Package *package : selected_packages(runtime)) {
        for (const VariantDecl &variant : package->variants) {
            const Feature *feature = find_feature(*package, variant.feature);
            const bool enabled = feature && feature_enabled(runtime, *package, *feature);
            auto earlier = declared.find(variant.id);
            if (earlier != declared.end() && (!enabled || earlier->second)) continue;
            SnesVariant record = variant_record(*package, variant);
            if (snes_variant_register_declared(&record)) declared[variant.id] = enabled;
        }
    }
}

bool mod_runtime_commit(const std::filesystem::path &rom_path, std::string *error) {
    Runtime &runtime = state();
    if (!runtime.initialized) return true;
    if (!rom_path.empty()) {
        std::string digest, reason;
        if (!sha256_file(rom_path, digest, &reason)) return fail(runtime, error, reason);
        if (digest != runtime.rom_sha256)
            return fail(runtime, error, "The selected ROM does not match this mod catalog target.");
    }
    runtime.validation = validate(runtime);
    if (!runtime.validation.ok)
        return fail(runtime, error, "Resolve the highlighted mod conflicts before Play.");
    // Choices that cannot be saved (a mods folder the player may not write,
    // a full disk) are still played: the game starts with them, and the
    // host says that they were not kept.
    std::string reason;
    runtime.state_not_saved.clear();
    if (!save_state(runtime, reason)) runtime.state_not_saved = reason;
    reason.clear();
    runtime.committed = runtime.validation;
    std::string pack;
    if (!choose_msu1_pack(runtime, pack, reason)) return fail(runtime, error, reason);
    if (!pack.empty() && setenv("QUARNEL_MSU1", pack.c_str(), 1) != 0)
        return fail(runtime, error, "cannot set MSU-1 resource environment");
    if (pack.empty() && setenv("QUARNEL_MSU1", "", 1) != 0)
        return fail(runtime, error, "cannot clear MSU-1 resource environment");
    publish_variants(runtime);
    runtime.last_error.clear();
    return true;
}

} // namespace Quarnel

unsigned snes_mod_runtime_missing_files_c(const char *package_id, char *out, unsigned out_size) {
    using namespace Quarnel;
    const bool buffer = out && out_size > 0;
    if (buffer) out[0] = 0;
    if (!package_id) return 0;
    try {
        Runtime &runtime = state();
        const Package *package = selected_package(runtime, package_id);
        if (!package || package->resources.empty()) return 0;
        unsigned count = 0;
        size_t used = 0; // bytes of text in the buffer
        for (const Feature &feature : package->features) {
            bool missing = false;
            for (const Resource &resource : package->resources) {
                if (missing || resource.feature != feature.id || !resource.required) continue;
                std::string path = resource_path(runtime, *package, feature, resource);
                missing = !validate_resource_file(resource, path, nullptr);
            }
            if (!missing) continue;
            ++count;
            if (!buffer) continue;
            size_t need = (used ? 1 : 0) + feature.id.size() + 1;
            if (used + need > out_size) continue;
            if (used) out[used++] = ',';
            memcpy(out + used, feature.id.data(), feature.id.size());
            used += feature.id.size();
            out[used] = 0;
        }
        return count;
    } catch (const std::exception &) {
        return 0;
    }
}

const char *snes_mod_runtime_unsaved_reason_c(void) {
    return Quarnel::state().state_not_saved.c_str();
}

int snes_mod_runtime_conflict_text_c(int index, char *out, unsigned out_size) {
    using namespace Quarnel;
    if (out && out_size > 0) out[0] = 0;
    try {
        Runtime &runtime = state();
        if (!runtime.initialized || index < 0 ||
            (size_t)index >= runtime.validation.diagnostics.size())
            return 0;
        const Diagnostic &found = runtime.validation.diagnostics[(size_t)index];
        std::string text = "package \"" + found.package_id + "\", feature \"" + found.feature_id +
                           "\": " + found.message;
        if (!found.other_package_id.empty())
            text += " (with package \"" + found.other_package_id + "\", feature \"" +
                    found.other_feature_id + "\")";
        const Package *package = selected_package(runtime, found.package_id);
        if (package && found.code.rfind("target:", 0) == 0)
            text += " (made for " + package_made_for(runtime, *package) + ")";
        if (out && out_size > 0) {
            size_t length = text.size() < out_size - 1 ? text.size() : out_size - 1;
            memcpy(out, text.data(), length);
            out[length] = 0;
        }
        return 1;
    } catch (const std::exception &) {
        return 0;
    }
}
