// The Mods view's "Features" page: every feature of the selected version of
// every installed package, grouped by the feature's group and sorted, with
// a search filter, a switch per feature and "Disable all"; the selected
// feature fills a detail pane with its origin, author, source link,
// stability note, description, camera note, its files (pick, clear, open),
// the provider's validation findings and its options.
//
// The page keeps no catalog: every frame it asks the mod provider for the
// count and each row again, so a change made through a slot shows on the
// next frame. Every provider failure lands in the model's mod_status (the
// failure rule); the provider keeps the choices and PLAY commits them.
#pragma once

#include "mods/mod_provider.h"

struct LauncherModel;
struct LauncherTheme;

// One entry of the page's list: the feature's provider index and its row.
struct ModFeatureListItem {
    int index;
    RedavaLauncherCModFeature feature;
};

// The list order: group, name, package id, feature id, each compared byte
// by byte as strcmp does (so "Camera" sorts before "audio", and the empty
// group first). The list is sorted stably: equal items keep provider order.
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b);

// The search test: an empty query matches; otherwise the query, folded to
// ASCII lower case, must occur in the feature's name, id, group, author,
// description, package name, package id, status and stability word
// ("EXPERIMENTAL" or "DEVELOPER"), joined with blanks and folded the same.
bool mod_feature_text_matches(const char *query, const RedavaLauncherCModFeature &feature);

// "Disable all": reads every row first (a failed read changes nothing),
// then switches off each enabled feature that is not concealed, in provider
// order. When one refuses, the ones switched off so far are switched on
// again (last first) and mod_status shows the refusal; otherwise it reads
// "All mod features disabled. Changes apply on PLAY.".
void mod_features_disable_all(LauncherModel *model);

// Draws the page; nothing without a model, a provider or any of its five
// feature slots.
void draw_mod_features(LauncherModel *model, const LauncherTheme &theme);
