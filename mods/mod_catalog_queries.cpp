// The questions the rest of the mod runtime asks the catalog: lookups inside
// a package version, the version in use and the selection entries behind a
// feature.
#include "mods/mod_catalog_internal.h"

namespace Quarnel {

const Feature *find_feature(const Package &package, std::string_view feature_id) {
    for (const Feature &feature : package.features)
        if (feature.id == feature_id) return &feature;
    return nullptr;
}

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

FeatureSelection &feature_selection(Runtime &runtime, const Package &package,
                                    const std::string &feature_id) {
    PackageSelection &selection = runtime.selections[package.id];
    if (selection.version.empty()) selection.version = package.version;
    return selection.features[feature_id];
}

} // namespace Quarnel
