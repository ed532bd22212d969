// Which mod features and packages the launcher's mod pages list, given each
// feature's concealed flag (`hidden`) and the provider's choice to hide
// concealed features (`hide_concealed`).
#pragma once

#include "mods/mod_provider.h"

// 1 when the row is concealed and the provider hides concealed features.
int launcher_mod_feature_concealed(const RedavaLauncherCModProvider *provider,
                                   const RedavaLauncherCModFeature *feature);

// 0 for a null row; 1 for a row that is not concealed; a concealed row only
// when the provider does not hide concealed features and it is enabled.
int launcher_mod_feature_listed(const RedavaLauncherCModProvider *provider,
                                const RedavaLauncherCModFeature *feature);

// 1 unless the provider hides concealed features and the package has
// features, all of them concealed (1 also without a provider, its feature
// slots or a package id).
int launcher_mod_package_listed(const RedavaLauncherCModProvider *provider, const char *package_id);

// The number of features the feature list shows; 0 without a provider or its
// feature slots.
int launcher_mod_listed_feature_count(const RedavaLauncherCModProvider *provider);
