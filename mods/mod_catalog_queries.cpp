// The questions the rest of the mod runtime asks the catalog: lookups inside
// a package version, the version in use, the packages and features the
// player sees, whether a feature is enabled, which path a resource points
// to, which features give way when a feature is switched on, whether a
// feature may call itself presentation-only, and the state file's quoting.
// Two of them are also entry points for the content-variant code.
//
// The enablement and path questions create the selection entries they look
// at, filling an empty selected version; none of them writes the state file.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"
#include "runtime/tier2_capture.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <system_error>

namespace Quarnel {
namespace {

// True when the folder holds no regular file other than files named
// "manifest.toml", at any depth. Directory links are not followed; a
// folder that cannot be opened or walked answers false, since another file
// could not be ruled out.
bool ships_only_its_manifest(const std::filesystem::path &root) {
    namespace fs = std::filesystem;
    // The error_code overloads report failures through `ec` and do not throw. A folder that cannot
    // be opened answers false at once.
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return false;
    // A step of the walk that fails leaves `ec` set, and the final return turns that into false.
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        std::error_code status_ec;
        // The status follows links; a link to nothing is passed over.
        if (!fs::is_regular_file(it->status(status_ec))) continue;
        // Any regular file with another name ends the walk, for example "sprites/a.png" beside the
        // manifest. A second "manifest.toml" in a subfolder does not.
        if (it->path().filename() != "manifest.toml") return false;
    }
    return !ec;
}

// For example, plugins {"x","y"} against {"y"} answer true. An empty list on either side answers
// false.
bool shares_a_plugin(const Feature &a, const Feature &b) {
    for (const std::string &plugin : a.plugins)
        if (std::find(b.plugins.begin(), b.plugins.end(), plugin) != b.plugins.end()) return true;
    return false;
}

} // namespace

// The features are searched in manifest order and the first with the id is returned.
const Feature *find_feature(const Package &package, std::string_view feature_id) {
    for (const Feature &feature : package.features)
        if (feature.id == feature_id) return &feature;
    return nullptr;
}

// Both the feature and the id must match, so the same option id under two features names two
// options.
const Option *find_option(const Package &package, std::string_view feature_id,
                          std::string_view option_id) {
    for (const Option &option : package.options)
        if (option.feature == feature_id && option.id == option_id) return &option;
    return nullptr;
}

const Resource *find_resource(const Package &package, std::string_view feature_id,
                              std::string_view resource_id) {
    for (const Resource &resource : package.resources)
        if (resource.feature == feature_id && resource.id == resource_id) return &resource;
    return nullptr;
}

// The map orders versions by bytes, not by number. With "1.10.0" and "1.9.0" installed and no
// usable choice, "1.9.0" sorts last and is returned. A chosen version that is not installed falls
// back the same way.
const Package *selected_package(const Runtime &runtime, std::string_view package_id) {
    auto versions = runtime.packages.find(std::string(package_id));
    if (versions == runtime.packages.end() || versions->second.empty()) return nullptr;
    auto selection = runtime.selections.find(versions->first);
    if (selection != runtime.selections.end() && !selection->second.version.empty()) {
        auto chosen = versions->second.find(selection->second.version);
        if (chosen != versions->second.end()) return &chosen->second;
    }
    return &versions->second.rbegin()->second;
}

// operator[] creates any missing entries. An empty version is filled with this package's version,
// so the first touch fixes the version in use. A version already set is kept even when it differs
// from `package`.
FeatureSelection &feature_selection(Runtime &runtime, const Package &package,
                                    const std::string &feature_id) {
    PackageSelection &selection = runtime.selections[package.id];
    if (selection.version.empty()) selection.version = package.version;
    return selection.features[feature_id];
}

// The walk follows the id order of `packages`. An id whose version map is empty yields no entry.
std::vector<const Package *> selected_packages(const Runtime &runtime) {
    std::vector<const Package *> packages;
    for (const auto &entry : runtime.packages)
        if (const Package *package = selected_package(runtime, entry.first))
            packages.push_back(package);
    return packages;
}

std::vector<std::pair<const Package *, const Feature *>> selected_features(const Runtime &runtime) {
    std::vector<std::pair<const Package *, const Feature *>> features;
    for (const Package *package : selected_packages(runtime))
        for (const Feature &feature : package->features) features.emplace_back(package, &feature);
    return features;
}

// The engine-owned package is dropped unless capture is exposed or already switched on. The latter
// may follow a choice that feature_enabled handed over earlier.
std::vector<const Package *> visible_packages(const Runtime &runtime) {
    std::vector<const Package *> packages = selected_packages(runtime);
    if (tier2_capture_exposed() || tier2_capture_enabled()) return packages;
    packages.erase(std::remove_if(packages.begin(), packages.end(),
                                  [](const Package *package) { return package->engine_owned; }),
                   packages.end());
    return packages;
}

// Until the choice is explicit, `enabled` is copied from the default on every call, so a changed
// default is followed. For the engine-owned package, the stored choice is handed to coverage
// capture, and capture's own switch is the answer, which may differ from the stored choice.
bool feature_enabled(Runtime &runtime, const Package &package, const Feature &feature) {
    FeatureSelection &selection = feature_selection(runtime, package, feature.id);
    if (!selection.is_explicit) selection.enabled = feature.default_enabled;
    bool value = selection.enabled;
    if (!package.engine_owned) return value;
    // Coverage capture weighs the choice with its own settings.
    tier2_capture_set_selection(value ? 1 : 0);
    return tier2_capture_enabled() != 0;
}

bool resource_is_directory(const Resource &resource) {
    return resource.format == "directory" || resource.format == "folder";
}

// An unshared resource reads only its own feature's map. A shared key first takes a non-empty
// remembered path. It then takes the first non-empty choice found over the selected packages, in
// id order, and their resources, in manifest order. For example, if "a" and "b" share key "rom",
// "a" chose nothing and "b" chose "/x.sfc", the answer is "/x.sfc", which is remembered for later
// calls. Selection entries of the packages searched are created along the way.
std::string resource_path(Runtime &runtime, const Package &package, const Feature &feature,
                          const Resource &resource) {
    if (resource.shared_key.empty()) {
        FeatureSelection &selection = feature_selection(runtime, package, feature.id);
        auto chosen = selection.resources.find(resource.id);
        return chosen != selection.resources.end() ? chosen->second : std::string();
    }
    auto shared = runtime.shared_resources.find(resource.shared_key);
    if (shared != runtime.shared_resources.end() && !shared->second.empty()) return shared->second;
    for (const Package *other : selected_packages(runtime)) {
        for (const Resource &candidate : other->resources) {
            if (candidate.shared_key != resource.shared_key) continue;
            FeatureSelection &selection = feature_selection(runtime, *other, candidate.feature);
            auto chosen = selection.resources.find(candidate.id);
            if (chosen == selection.resources.end() || chosen->second.empty()) continue;
            std::string path = chosen->second;
            runtime.shared_resources[resource.shared_key] = path;
            return path;
        }
    }
    return std::string();
}

// The feature itself is skipped, as are rivals with no shared plugin and rivals not currently
// enabled. A rival that is switched off is also marked explicit, so that its default cannot enable
// it again. An engine-owned rival also turns coverage capture off.
void deselect_plugin_rivals(Runtime &runtime, const Package &package, const Feature &feature) {
    for (const Package *other : selected_packages(runtime)) {
        for (const Feature &rival : other->features) {
            if (other->id == package.id && rival.id == feature.id) continue;
            if (rival.plugins.empty() || !shares_a_plugin(rival, feature)) continue;
            if (!feature_enabled(runtime, *other, rival)) continue;
            FeatureSelection &selection = feature_selection(runtime, *other, rival.id);
            selection.enabled = false;
            selection.is_explicit = true;
            if (other->engine_owned) tier2_capture_set_selection(0);
        }
    }
}

// The checks run in order: the claim itself, then every plugin registered with an activation
// function and as presentation, then the folder's contents. A feature that claims the flag but
// names no plugins passes the plugin check.
bool claim_admissible(Runtime &runtime, const Package &package, const Feature &feature) {
    if (!feature.presentation_only) return false;
    const std::map<std::string, RegisteredPlugin> &registry = registered_plugins();
    for (const std::string &plugin : feature.plugins) {
        auto entry = registry.find(plugin);
        if (entry != registry.end() && entry->second.activate && entry->second.presentation)
            continue;
        fprintf(stderr,
                "mods: %s/%s claims presentation_only, but this build does not classify plugin "
                "'%s' as presentation -- the claim is refused and the feature is treated as "
                "simulation-affecting\n",
                package.id.c_str(), feature.id.c_str(), plugin.c_str());
        return false;
    }
    // Verdicts, refusals included, are cached by "id@version". A folder that changes later is only
    // seen again after forget_package_version drops the key.
    std::string key = package.id + "@" + package.version;
    auto cached = runtime.claim_cache.find(key);
    bool only_manifest = cached != runtime.claim_cache.end()
                             ? cached->second
                             : ships_only_its_manifest(package.root);
    // The verdict is stored whether it came from the cache or from a fresh walk.
    runtime.claim_cache[key] = only_manifest;
    if (!only_manifest) {
        fprintf(stderr,
                "mods: %s claims presentation_only but ships files beyond its manifest -- the "
                "claim is refused\n",
                package.id.c_str());
        return false;
    }
    return true;
}

// Only tab, line feed, carriage return, double quote and backslash are escaped, which matches the
// escapes parse_string reads. All other bytes are copied as they are. For example, the text C:\x
// becomes "C:\\x" with its quotes.
std::string quote_toml(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '\t': quoted += "\\t"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        default: quoted += c; break;
        }
    }
    return quoted + "\"";
}

} // namespace Quarnel

// Answers 0 for a null id, a catalog that is not open, a package or feature not found in the
// version in use, or any exception. Otherwise it gives feature_enabled's answer, which may create
// selection entries and pass the choice to coverage capture.
int snes_mod_runtime_feature_enabled_c(const char *package_id, const char *feature_id) {
    using namespace Quarnel;
    if (!package_id || !feature_id) return 0;
    try {
        Runtime &runtime = state();
        if (!runtime.initialized) return 0;
        const Package *package = selected_package(runtime, package_id);
        const Feature *feature = package ? find_feature(*package, feature_id) : nullptr;
        if (!feature) return 0;
        return feature_enabled(runtime, *package, *feature) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// The buffer is emptied first whenever it can hold a byte, so every 0 answer that is given a
// buffer leaves an empty text there.
int snes_mod_runtime_resource_path_c(const char *package_id, const char *feature_id,
                                     const char *resource_id, char *buffer, size_t size) {
    using namespace Quarnel;
    if (buffer && size) buffer[0] = 0;
    if (!package_id || !feature_id || !resource_id || !buffer || size == 0) return 0;
    try {
        Runtime &runtime = state();
        if (!runtime.initialized) return 0;
        const Package *package = selected_package(runtime, package_id);
        const Feature *feature = package ? find_feature(*package, feature_id) : nullptr;
        const Resource *resource =
            feature ? find_resource(*package, feature_id, resource_id) : nullptr;
        if (!resource) return 0;
        std::string path = resource_path(runtime, *package, *feature, *resource);
        // Only a whole path is of use to the caller.
        if (path.empty() || path.size() >= size) return 0;
        memcpy(buffer, path.c_str(), path.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}
