// The files a netplay lobby's mods need from the player's own copies of other
// games: the list of those this machine has not supplied yet, and readable
// labels for a member's needed-files text ("package/feature" pieces separated
// by ";"). The room's "Mod files needed" dialog is drawn from the same list.
#pragma once

#include "launcher/launcher_model.h"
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
// supplied. Until the room's mod pages read the lobby's mods, the list is
// empty.
std::vector<LobbyMissingFile>
lobby_local_missing_files(const LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table);

// The labels of a member's needed-files text joined with ", ": per piece the
// labels of the feature's required resources from the mod provider, or the
// feature id when it names none; pieces without "/" add nothing, repeats are
// dropped.
std::string lobby_files_labels(const LauncherModel *model, const char *text);
