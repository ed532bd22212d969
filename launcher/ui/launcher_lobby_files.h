// The files a netplay lobby's mods need from the player's own copies of other
// games: the list of those this machine has not supplied yet, the room's
// "Mod files needed" dialog drawn from that list, and readable labels for a
// member's needed-files text ("package/feature" pieces separated by ";").
// UI thread only.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "mods/mod_provider.h"

#include <string>
#include <vector>

struct LobbyMissingFile {
    std::string package_id;
    std::string feature_id;
    std::string mod_title;
    RedavaLauncherCModResource resource;
};

// The required resources of the lobby's mods that this machine has not
// supplied (no file chosen, or one the provider does not accept), in the
// order of the lobby's mods and their comma-separated feature ids. Mods the
// player has not installed add nothing; a resource whose label is already
// listed is left out, so a file several mods ask for appears once, under the
// first. Empty without the model's mod provider and its resource slots, or
// without the table's lobby-mod slots.
std::vector<LobbyMissingFile>
lobby_local_missing_files(const LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table);

// The room's "Mod files needed" dialog, drawn every frame while the room
// shows: opened whenever the list of missing files grows (or appears), not
// again when it only shrinks after "Later" or the close button, never while
// the built-in file browser is open; closed once the list is empty. Each
// file offers "Select file" or "Change file". `is_host` picks the
// explanation.
void draw_lobby_mod_files_popup(LauncherModel *model, const LauncherTheme &theme,
                                const RedavaLauncherCNetplayCallbacks *table, bool is_host);

// The labels of a member's needed-files text joined with ", ": per piece the
// labels of the feature's required resources from the mod provider, or the
// feature id when it names none; pieces without "/" add nothing, repeats are
// dropped.
std::string lobby_files_labels(const LauncherModel *model, const char *text);
