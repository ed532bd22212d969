// The mod runtime's instance of the launcher's provider table (see
// mod_provider.h): the getters that fill the launcher's rows from the
// selected version of each package and the latest validation (a feature's
// status also names an edition the game could not play), the edits of
// the player's choices (each followed by a fresh validation), removal of an
// installed version, installation of a package archive, and the commit
// before play. No slot writes "state.toml" except the commit; every slot runs on the main thread.
#include "mods/mod_provider.h"
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "runtime/content_variants.h"
#include "runtime/tier2_capture.h"

#include <string.h>

#include <system_error>

namespace Quarnel {
namespace {

namespace fs = std::filesystem;

// Copies the text into the field, cut to its size minus one and terminated
// (the field is already zero).
template <size_t N>
void put(char (&field)[N], const std::string &text) {
    // Takes the smaller of the text length and N-1, so a char[8] field given "abcdefghij" receives
    // the 7 bytes "abcdefg" with the terminator at index 7. Writing the terminator here keeps the
    // field terminated even when the text is cut.
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(field, text.data(), n);
    field[n] = 0;
}

// What keeps an enabled feature's edition from being played, as the
// content-variant registry found when the game started with it: empty
// while every edition of the feature was played or not yet tried.
std::string edition_refusal(const std::string &package_id, const std::string &feature_id) {
    // Walks the registered variants in registry order and returns on the first match, so when
    // several editions of one feature were refused, only the earliest is reported.
    for (int i = 0; i < snes_variant_count(); i++) {
        const SnesVariant *entry = snes_variant_at(i);
        // Skips built-in editions, editions that became ready, editions with no status text or
        // still "not yet checked", and editions of any other package or feature. What remains is
        // an edition of this feature that was tried and refused.
        if (entry->builtin || entry->ready || !entry->status[0] ||
            strcmp(entry->status, "not yet checked") == 0 || package_id != entry->package_id ||
            feature_id != entry->feature_id)
            continue;
        // For an edition shown as Widescreen with status "missing file", this yields: edition
        // "Widescreen" not played: missing file.
        return std::string("edition \"") + entry->display_name + "\" not played: " + entry->status;
    }
    return "";
}

// The edit succeeded: the diagnostics follow the new choices.
int edited() {
    // Validation is re-run before the error is cleared, so getters that read runtime.validation
    // report diagnostics for the choices as they now stand. It returns 1 so that each edit can end
    // with return edited().
    refresh_validation();
    state().last_error.clear();
    return 1;
}

// Records the text for provider_error and returns 0, the launcher's failure value. The message
// stays until a later successful edit or commit clears it.
int failed(const std::string &text) {
    state().last_error = text;
    return 0;
}

// True when the latest validation holds a diagnostic for the package. When a feature id is given,
// only that feature's diagnostics count; a null feature_id matches diagnostics of every feature.
bool attention(const Runtime &runtime, const std::string &package_id,
               const std::string *feature_id) {
    for (const Diagnostic &diagnostic : runtime.validation.diagnostics)
        if (diagnostic.package_id == package_id &&
            (!feature_id || diagnostic.feature_id == *feature_id))
            return true;
    return false;
}

// Options are stored per package, each tagged with its feature, so counting takes one linear pass
// over the package's options.
int32_t feature_option_count(const Package &package, const std::string &feature_id) {
    int32_t count = 0;
    for (const Option &option : package.options)
        if (option.feature == feature_id) count++;
    return count;
}

// The selection entry of the feature, made concrete: the package selection
// gets the version in use when it has none.
FeatureSelection &concrete(Runtime &runtime, const Package &package, const std::string &feature) {
    // Every feature edit below goes through this helper, so the selection entry exists before
    // enabled, values or resources are written into it.
    return feature_selection(runtime, package, feature);
}

// Switches the feature and, when it goes on, off its plugin rivals.
void switch_feature(Runtime &runtime, const Package &package, const Feature &feature, bool on) {
    FeatureSelection &selection = concrete(runtime, package, feature.id);
    selection.is_explicit = true;
    selection.enabled = on;
    // For an engine-owned package, the switch is also passed to the capture subsystem as 1 for on
    // and 0 for off.
    if (package.engine_owned) tier2_capture_set_selection(on ? 1 : 0);
    // Rivals are turned off only when enabling. Turning a feature off leaves other packages'
    // features as they were.
    if (on) deselect_plugin_rivals(runtime, package, feature);
}

// The package's version in use and its feature; both null when either is
// missing.
std::pair<const Package *, const Feature *> lookup(const char *package_id, const char *feature_id) {
    // selected_package resolves the id to the version in use; a missing package skips the feature
    // lookup.
    const Package *package = selected_package(state(), package_id);
    const Feature *feature = package ? find_feature(*package, feature_id) : nullptr;
    // Returning both pointers as null on any miss lets callers test only the feature pointer
    // before dereferencing the package.
    if (!feature) return {nullptr, nullptr};
    return {package, feature};
}

// The resources of the version that belong to the feature, manifest order.
std::vector<const Resource *> feature_resources(const Package &package,
                                                const std::string &feature) {
    // The pointers refer into package.resources. They are only good while that vector is
    // unchanged, so callers use them within the same call.
    std::vector<const Resource *> resources;
    for (const Resource &resource : package.resources)
        if (resource.feature == feature) resources.push_back(&resource);
    return resources;
}

// ---------------------------------------------------------------- getters

int provider_package_count(void *) {
    try {
        // Counts the same visible_packages list that provider_package_get indexes, so count and
        // index agree as long as nothing edits the catalog between the two calls.
        return (int)visible_packages(state()).size();
    } catch (...) {
        return 0;
    }
}

int provider_package_get(void *, int index, RedavaLauncherCModPackage *out) {
    if (!out || index < 0) return 0;
    try {
        Runtime &runtime = state();
        std::vector<const Package *> packages = visible_packages(runtime);
        // An index past the end returns 0, which the launcher reads as no such row.
        if ((size_t)index >= packages.size()) return 0;
        const Package &package = *packages[(size_t)index];
        // Zeroing first means every field not written below, and the unused tail of each text
        // field, reads as zero.
        memset(out, 0, sizeof(*out));
        put(out->id, package.id);
        put(out->version, package.version);
        put(out->name, package.name);
        put(out->author, package.author);
        put(out->description, package.description);
        put(out->license, package.license);
        // any_enabled is set if any single feature is enabled, and option_count is summed over all
        // features. A package with feature A (2 options) and feature B (3 options) therefore
        // reports 5.
        for (const Feature &feature : package.features) {
            if (feature_enabled(runtime, package, feature)) out->any_enabled = 1;
            out->option_count += feature_option_count(package, feature.id);
        }
        // Engine-owned packages are never offered for removal, and provider_remove refuses them as
        // well.
        out->removable = package.engine_owned ? 0 : 1;
        out->needs_attention = attention(runtime, package.id, nullptr) ? 1 : 0;
        // Attention outranks enabled: a package with any diagnostic shows "Needs attention" even
        // while its features are on.
        put(out->status, out->needs_attention ? "Needs attention"
                         : out->any_enabled   ? "Enabled"
                                              : "Installed");
        return 1;
    } catch (...) {
        return 0;
    }
}

int provider_option_get(void *, const char *, int, RedavaLauncherCModOption *) {
    return 0;
}

int provider_choice_get(void *, const char *, const char *, int, RedavaLauncherCModChoice *) {
    return 0;
}

int provider_version_count(void *, const char *package_id) {
    if (!package_id) return 0;
    // Counts every installed version of the id, not only the selected one; an unknown id yields 0.
    auto versions = state().packages.find(package_id);
    return versions == state().packages.end() ? 0 : (int)versions->second.size();
}

int provider_version_get(void *, const char *package_id, int index,
                         RedavaLauncherCModVersion *out) {
    if (!package_id || !out || index < 0) return 0;
    try {
        Runtime &runtime = state();
        auto versions = runtime.packages.find(package_id);
        if (versions == runtime.packages.end() || (size_t)index >= versions->second.size())
            return 0;
        // Reaches the index-th entry by stepping forward from begin, the same iteration that
        // provider_version_count's size covers.
        auto entry = versions->second.begin();
        std::advance(entry, index);
        const Package *selected = selected_package(runtime, package_id);
        memset(out, 0, sizeof(*out));
        put(out->version, entry->first);
        out->selected = selected && selected->version == entry->first ? 1 : 0;
        // The selected version is marked not removable while any of its features is on, matching
        // the check in provider_remove. Every other installed version is reported removable.
        out->removable = 1;
        if (out->selected)
            for (const Feature &feature : selected->features)
                if (feature_enabled(runtime, *selected, feature)) out->removable = 0;
        return 1;
    } catch (...) {
        return 0;
    }
}

int provider_set_option(void *, const char *, const char *, const char *) {
    // Options are edited per feature, so this package-level setter always fails and leaves its
    // message for provider_error.
    return failed("Package-level options are not used; edit the feature.");
}

const char *provider_error(void *) {
    // The pointer refers to the runtime's own string, which the next edit rewrites, so the
    // launcher must use or copy it before calling another slot.
    return state().last_error.c_str();
}

int provider_feature_count(void *) {
    try {
        // Counts the feature rows of the selected versions, the same list that
        // provider_feature_get indexes.
        return (int)selected_features(state()).size();
    } catch (...) {
        return 0;
    }
}

int provider_feature_get(void *, int index, RedavaLauncherCModFeature *out) {
    if (!out || index < 0) return 0;
    try {
        Runtime &runtime = state();
        auto features = selected_features(runtime);
        if ((size_t)index >= features.size()) return 0;
        const Package &package = *features[(size_t)index].first;
        const Feature &feature = *features[(size_t)index].second;
        memset(out, 0, sizeof(*out));
        put(out->id, feature.id);
        put(out->package_id, package.id);
        put(out->package_version, package.version);
        put(out->package_name, package.name);
        put(out->name, feature.name);
        put(out->package_author, package.author);
        put(out->description, feature.description);
        put(out->group, feature.group);
        out->enabled = feature_enabled(runtime, package, feature) ? 1 : 0;
        out->option_count = feature_option_count(package, feature.id);
        out->needs_attention = attention(runtime, package.id, &feature.id) ? 1 : 0;
        // An engine-owned feature is hidden unless the capture subsystem reports that it is
        // exposed.
        out->hidden = package.engine_owned && !tier2_capture_exposed() ? 1 : 0;
        std::string status;
        // An engine-owned feature shows its capture state followed by the setting's source in
        // parentheses. Any other feature shows "Needs attention" first if it has diagnostics, and
        // otherwise Enabled or Disabled.
        if (package.engine_owned)
            status = std::string(out->enabled ? "Capturing" : "Disabled") + " (" +
                     tier2_capture_setting_source() + ")";
        else if (out->needs_attention)
            status = "Needs attention";
        else
            status = out->enabled ? "Enabled" : "Disabled";
        // Only an enabled feature that is not engine-owned is checked against the variant
        // registry. Any refusal is appended in parentheses, giving for example: Enabled (edition
        // "Widescreen" not played: missing file).
        std::string refusal = out->enabled && !package.engine_owned
                                  ? edition_refusal(package.id, feature.id)
                                  : std::string();
        if (!refusal.empty()) status += " (" + refusal + ")";
        put(out->status, status);
        return 1;
    } catch (...) {
        return 0;
    }
}

int provider_feature_option_get(void *, const char *package_id, const char *feature_id, int index,
                                RedavaLauncherCModOption *out) {
    if (!package_id || !feature_id || !out || index < 0) return 0;
    try {
        Runtime &runtime = state();
        auto [package, feature] = lookup(package_id, feature_id);
        if (!feature) return 0;
        // The counter advances only for options of this feature, because the || short-circuits
        // before at++ when the feature differs. The index is therefore the option's position among
        // the feature's own options, the same numbering that option_count uses.
        int at = 0;
        for (const Option &option : package->options) {
            if (option.feature != feature->id || at++ != index) continue;
            // This is the stored value when the player set one, and otherwise the option's
            // default.
            std::string value = option_current_value(runtime, *package, option);
            memset(out, 0, sizeof(*out));
            put(out->id, option.id);
            put(out->label, option.label);
            put(out->description, option.description);
            put(out->group, option.group);
            put(out->value, value);
            put(out->default_text, option.default_value);
            // kind encodes the option type for the launcher: 0 for boolean, 1 for choice, and 2
            // for the numeric kind that validate_option_value range-checks.
            out->kind = option.type == kOptionBoolean ? 0 : option.type == kOptionChoice ? 1 : 2;
            out->min = option.min;
            out->max = option.max;
            out->step = option.step;
            // choice_count bounds the index that provider_feature_choice_get accepts for this
            // option.
            out->choice_count = (int32_t)option.choices.size();
            return 1;
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

int provider_feature_choice_get(void *, const char *package_id, const char *feature_id,
                                const char *option_id, int index, RedavaLauncherCModChoice *out) {
    if (!package_id || !feature_id || !option_id || !out || index < 0) return 0;
    const Package *package = selected_package(state(), package_id);
    // The option is found in the selected version by feature id and option id together, so no
    // separate feature lookup is needed.
    const Option *option = package ? find_option(*package, feature_id, option_id) : nullptr;
    if (!option || (size_t)index >= option->choices.size()) return 0;
    memset(out, 0, sizeof(*out));
    put(out->value, option->choices[(size_t)index].value);
    put(out->label, option->choices[(size_t)index].label);
    return 1;
}

int provider_diagnostic_count(void *, const char *package_id, const char *feature_id) {
    if (!package_id || !feature_id) return 0;
    int count = 0;
    // Uses the same package-and-feature test as provider_diagnostic_get, so the count and the
    // indexing agree.
    for (const Diagnostic &diagnostic : state().validation.diagnostics)
        if (diagnostic.package_id == package_id && diagnostic.feature_id == feature_id) count++;
    return count;
}

int provider_diagnostic_get(void *, const char *package_id, const char *feature_id, int index,
                            RedavaLauncherCModDiagnostic *out) {
    if (!package_id || !feature_id || !out || index < 0) return 0;
    int at = 0;
    for (const Diagnostic &diagnostic : state().validation.diagnostics) {
        if (diagnostic.package_id != package_id || diagnostic.feature_id != feature_id) continue;
        if (at++ != index) continue;
        memset(out, 0, sizeof(*out));
        // Every diagnostic is reported at severity 2.
        out->severity = 2;
        put(out->code, diagnostic.code);
        put(out->message, diagnostic.message);
        put(out->other_package_id, diagnostic.other_package_id);
        put(out->other_feature_id, diagnostic.other_feature_id);
        return 1;
    }
    return 0;
}

int provider_feature_resource_count(void *, const char *package_id, const char *feature_id) {
    if (!package_id || !feature_id) return 0;
    auto [package, feature] = lookup(package_id, feature_id);
    // lookup returns a non-null package whenever the feature is non-null, so the feature test also
    // guards the dereference.
    return feature ? (int)feature_resources(*package, feature->id).size() : 0;
}

int provider_feature_resource_get(void *, const char *package_id, const char *feature_id, int index,
                                  RedavaLauncherCModResource *out) {
    if (!package_id || !feature_id || !out || index < 0) return 0;
    try {
        Runtime &runtime = state();
        auto [package, feature] = lookup(package_id, feature_id);
        if (!feature) return 0;
        std::vector<const Resource *> resources = feature_resources(*package, feature->id);
        if ((size_t)index >= resources.size()) return 0;
        const Resource &resource = *resources[(size_t)index];
        // The path is resolved and validated on every call, so path_ok and status reflect the file
        // as it is on disk at the time of the call.
        std::string path = resource_path(runtime, *package, *feature, resource);
        std::string status;
        bool ok = validate_resource_file(resource, path, &status);
        memset(out, 0, sizeof(*out));
        put(out->id, resource.id);
        put(out->label, resource.label);
        put(out->description, resource.description);
        put(out->chosen_path, path);
        put(out->status, status);
        put(out->file_patterns, resource.file_patterns);
        put(out->file_description, resource.file_description);
        out->required = resource.required ? 1 : 0;
        out->path_ok = ok ? 1 : 0;
        put(out->format, resource.format);
        return 1;
    } catch (...) {
        return 0;
    }
}

// ---------------------------------------------------------------- edits

int provider_enable(void *, const char *package_id, int enabled) {
    if (!package_id) return 0;
    try {
        Runtime &runtime = state();
        const Package *package = selected_package(runtime, package_id);
        if (!package) return 0;
        for (const Feature &feature : package->features)
            switch_feature(runtime, *package, feature, enabled != 0);
        return edited();
    } catch (...) {
        return 0;
    }
}

int provider_select(void *, const char *package_id, const char *version) {
    if (!package_id || !version) return 0;
    try {
        Runtime &runtime = state();
        auto versions = runtime.packages.find(package_id);
        // Only an installed version can be selected; anything else leaves the selection unchanged
        // and sets an error.
        if (versions == runtime.packages.end() || !versions->second.count(version))
            return failed("Unknown package version.");
        runtime.selections[package_id].version = version;
        return edited();
    } catch (...) {
        return 0;
    }
}

int provider_remove(void *, const char *package_id, const char *version) {
    if (!package_id || !version) return 0;
    try {
        Runtime &runtime = state();
        if (const Package *selected = selected_package(runtime, package_id)) {
            // An engine-owned package refuses removal without recording an error message.
            if (selected->engine_owned) return 0;
            // Enabled features block removal only of the version in use. Another installed version
            // of the same package can be removed while the package is enabled.
            if (selected->version == version)
                for (const Feature &feature : selected->features)
                    if (feature_enabled(runtime, *selected, feature))
                        return failed("Disable this package's features before removing it.");
        }
        auto versions = runtime.packages.find(package_id);
        if (versions == runtime.packages.end() || !versions->second.count(version))
            return failed("Cannot remove package version.");
        // The id and version were read back from the folder names, so the
        // folder lies inside packages/.
        const fs::path folder =
            runtime.mods_dir / "packages" / fs::u8path(package_id) / fs::u8path(version);
        std::error_code ec;
        // symlink_status examines the entry itself, so a symbolic link at this path counts as
        // present, and remove_all then deletes the link rather than its target.
        if (!fs::exists(fs::symlink_status(folder, ec)))
            return failed("Cannot remove package version.");
        // remove_all returns the number of entries removed, or (uintmax_t)-1 when it fails through
        // the error_code overload.
        std::uintmax_t removed = fs::remove_all(folder, ec);
        // The version is dropped from the runtime's tables once remove_all has run, before its
        // outcome is judged below.
        forget_package_version(runtime, package_id, version);
        if (ec || removed == 0 || removed == (std::uintmax_t)-1)
            return failed("Cannot remove package version.");
        std::string error;
        // Rescanning re-reads the catalog from disk, so the lists the getters index match what
        // remains.
        if (!scan(runtime, error)) return failed(error);
        return edited();
    } catch (...) {
        return 0;
    }
}

// Installs the archive, rescans and selects the installed version.
int provider_install(void *, const char *archive_path) {
    if (!archive_path) return 0;
    try {
        Runtime &runtime = state();
        std::string id, version, error;
        // A failed install leaves the selection unchanged and leaves the installer's error for
        // provider_error.
        if (!install_archive(runtime, fs::u8path(archive_path), id, version, error, false))
            return failed(error);
        if (!scan(runtime, error)) return failed(error);
        // The new version is selected only after the rescan succeeds. A failed rescan leaves the
        // archive installed but the selection as it was.
        runtime.selections[id].version = version;
        return edited();
    } catch (...) {
        return 0;
    }
}

int provider_feature_enable(void *, const char *package_id, const char *feature_id, int enabled) {
    if (!package_id || !feature_id) return 0;
    try {
        auto [package, feature] = lookup(package_id, feature_id);
        if (!feature) return 0;
        switch_feature(state(), *package, *feature, enabled != 0);
        return edited();
    } catch (...) {
        return 0;
    }
}

int provider_feature_set_option(void *, const char *package_id, const char *feature_id,
                                const char *option_id, const char *value) {
    if (!package_id || !feature_id || !option_id || !value) return 0;
    try {
        Runtime &runtime = state();
        auto [package, feature] = lookup(package_id, feature_id);
        const Option *option = feature ? find_option(*package, feature_id, option_id) : nullptr;
        if (!option) return 0;
        std::string error;
        // A value that fails validation is not stored, and the previous value stays. For example,
        // a range option with min 0, max 10 and step 5 refuses "7" and accepts "10", since (10 -
        // 0) % 5 == 0.
        if (!validate_option_value(*option, value, &error)) return failed(error);
        // The value is stored exactly as given, as text under the option id, and is later read
        // back by option_current_value.
        concrete(runtime, *package, feature->id).values[option->id] = value;
        return edited();
    } catch (...) {
        return 0;
    }
}

int provider_feature_resource_set_path(void *, const char *package_id, const char *feature_id,
                                       const char *resource_id, const char *path) {
    if (!package_id || !feature_id || !resource_id || !path) return 0;
    try {
        Runtime &runtime = state();
        auto [package, feature] = lookup(package_id, feature_id);
        const Resource *resource =
            feature ? find_resource(*package, feature_id, resource_id) : nullptr;
        if (!resource) return 0;
        // A resource with a shared key stores its path once in runtime.shared_resources, so every
        // resource with that key sees the new path. Otherwise the path is kept in this feature's
        // selection alone.
        if (!resource->shared_key.empty())
            runtime.shared_resources[resource->shared_key] = path;
        else
            concrete(runtime, *package, feature->id).resources[resource->id] = path;
        return edited();
    } catch (...) {
        return 0;
    }
}

int provider_commit(void *, const char *rom_path) {
    try {
        std::string error;
        // A null rom_path is passed on as an empty path.
        if (!mod_runtime_commit(fs::u8path(rom_path ? rom_path : ""), &error)) return failed(error);
        // A successful commit clears the error without re-running validation.
        state().last_error.clear();
        return 1;
    } catch (...) {
        return 0;
    }
}

// The initializer is positional, so each function must stay at its slot's position in the
// launcher's struct. The null slots and zero flags leave those capabilities off, and the two
// strings give the archive extension and its description.
const RedavaLauncherCModProvider provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    ".snesmod",
    "Quarnel mod package (.snesmod)",
    nullptr, // clear_for_match
    provider_feature_resource_count,
    provider_feature_resource_get,
    provider_feature_resource_set_path,
    nullptr, // load_failure_count
    nullptr, // load_failure_get
    0,       // hide_concealed
    0,       // async_preparation
    nullptr, // preparation_request
    nullptr, // preparation_observe
};

} // namespace

// Returns the address of the file's static table, which lives for the whole program.
const RedavaLauncherCModProvider *mod_runtime_launcher_provider() {
    return &provider;
}

} // namespace Quarnel

const RedavaLauncherCModProvider *snes_mod_runtime_launcher_provider_c(void) {
    // Hands out the table only once the runtime is initialized; before that, the launcher gets
    // null and has no mod provider.
    return Quarnel::state().initialized ? Quarnel::mod_runtime_launcher_provider() : nullptr;
}
