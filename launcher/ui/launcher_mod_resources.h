// Mod resource files: the files or folders a mod feature needs from the
// player's own copies of other games. pick_mod_feature_resource opens the
// file or folder picker for one resource and hands the chosen path to the
// mod provider; prompt_missing_mod_resources asks, one picker after another,
// for every required resource of a feature that has no path yet. Each step
// of that chain owns copies of the ids it needs, so it works whether the
// picker answers inside the call (a desktop dialog: the steps run nested)
// or in a later frame (the built-in browser), and after the page that
// started it has gone. Every outcome is written to the model's mod_status.
// UI thread only.
#pragma once

#include "mods/mod_provider.h"

#include <functional>
#include <string>
#include <vector>

struct LauncherModel;

// What a resource pick ended with: the chosen path (null when the player
// cancelled) and whether the provider took it.
using ModResourceDone = std::function<void(const char *path, bool accepted)>;

// The picker patterns of a resource's comma-separated `file_patterns`:
// empty pieces are dropped, blanks are kept as written.
std::vector<std::string> mod_resource_patterns(const char *file_patterns);

// Whether the resource names a folder (`format` exactly "directory" or
// "folder") rather than a file.
bool mod_resource_is_folder(const RedavaLauncherCModResource &resource);

// Opens the picker for `resource` of the feature: the folder picker for a
// folder resource, else the file picker titled with the label, with the
// resource's patterns and filter description. A chosen path goes to
// feature_resource_set_path; the provider checks the file when the row is
// read again, so the row is re-read at once: mod_status then says
// "<label> verified. Changes apply on PLAY." only when the row's path is
// good, else "<label>: <the row's status>". A refusal writes the
// provider's error (the failure rule). `done` (may be empty) follows with
// the path and whether it was accepted. Nothing happens without a model, a
// provider or its feature_resource_set_path slot.
void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const RedavaLauncherCModResource &resource, ModResourceDone done);

// Asks for the first required resource at index `first` or later that has
// no path, then, after each accepted path, for the next one. A cancel stops
// the chain with "<label> not selected. Select it under Files before
// PLAY."; a refusal stops it with the provider's text.
void prompt_missing_mod_resources(LauncherModel *model, const std::string &package_id,
                                  const std::string &feature_id, int first);
