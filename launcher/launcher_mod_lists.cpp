// Mod list visibility (see launcher_mod_lists.h).
#include "launcher/launcher_mod_lists.h"

#include <string.h>

namespace {

// A null provider counts as not hiding, so without a provider no feature is ever treated as
// concealed.
bool hides_concealed(const RedavaLauncherCModProvider *provider) {
    return provider && provider->hide_concealed;
}

// Both slot functions must be present before any caller iterates; a provider with only one of them
// is treated like no provider.
bool has_feature_slots(const RedavaLauncherCModProvider *provider) {
    return provider && provider->feature_count && provider->feature_get;
}

} // namespace

int launcher_mod_feature_concealed(const RedavaLauncherCModProvider *provider,
                                   const RedavaLauncherCModFeature *feature) {
    // Unlike the listed test below, this ignores `enabled`: a concealed but enabled row still
    // counts as concealed when the provider hides.
    return feature && feature->hidden && hides_concealed(provider);
}

int launcher_mod_feature_listed(const RedavaLauncherCModProvider *provider,
                                const RedavaLauncherCModFeature *feature) {
    if (!feature) return 0;
    if (!feature->hidden) return 1;
    // A concealed row shows only while nothing hides and it is enabled; for example, hidden with
    // enabled 0 gives 0 even with a null provider.
    return !hides_concealed(provider) && feature->enabled;
}

int launcher_mod_package_listed(const RedavaLauncherCModProvider *provider,
                                const char *package_id) {
    // Only a hiding provider can drop a package, so every other case lists it.
    if (!has_feature_slots(provider) || !package_id || !hides_concealed(provider)) return 1;
    const int count = provider->feature_count(provider->user_data);
    bool concealed_seen = false;
    for (int i = 0; i < count; ++i) {
        RedavaLauncherCModFeature row;
        memset(&row, 0, sizeof(row));
        // The row is zeroed first, so a getter that fills only part of it leaves the rest empty;
        // rows it refuses are skipped.
        if (!provider->feature_get(provider->user_data, i, &row)) continue;
        if (strncmp(row.package_id, package_id, sizeof(row.package_id)) != 0) continue;
        if (!row.hidden) return 1;
        concealed_seen = true;
    }
    // A package id that matches no row stays listed; only matches that are all concealed drop it.
    return concealed_seen ? 0 : 1;
}

int launcher_mod_listed_feature_count(const RedavaLauncherCModProvider *provider) {
    if (!has_feature_slots(provider)) return 0;
    const int count = provider->feature_count(provider->user_data);
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        RedavaLauncherCModFeature row;
        memset(&row, 0, sizeof(row));
        // Counting uses the same rule as listing, so the count equals the rows the list shows.
        if (provider->feature_get(provider->user_data, i, &row) &&
            launcher_mod_feature_listed(provider, &row))
            ++listed;
    }
    return listed;
}
