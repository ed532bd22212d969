// Leftover temporary files removed at start-up (see leftover_temporaries.h).
#include "host/leftover_temporaries.h"

#include "host/instance_lock.h"
#include "mods/mod_catalog.h"
#include "platform/platform_files.h"
#include "platform/platform_folder.h"
#include "platform/platform_player_file.h"
#include "platform/platform_temporary.h"

#include <ctype.h>
#include <errno.h>
#include <map>
#include <set>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Files replaced in the program's own folder: the settings (config.ini by
// the host and the launcher, keybinds.ini), the remembered media (rom.cfg,
// disc.cfg, bios.cfg), the last run's report, the launcher window's size
// and the launcher's moderation list.
const char *const kReplacedFiles[] = {
    "config.ini", "keybinds.ini",         "rom.cfg",        "disc.cfg",
    "bios.cfg",   "last_run_report.json", "moderation.ini", "launcher-window.ini"};

// The mods' state file, replaced in the mods folder (which the mod catalog
// tidies itself; only a temporary beside the file a link there names is
// left to the clean-up here).
const char kModStateFile[] = "state.toml";

// Files replaced in "saves/netplay": the launcher's network settings.
const char *const kNetplayFiles[] = {"network settings"};
// Files replaced in "saves/variants": the edition chosen last.
const char *const kVariantsFiles[] = {"last-selection.txt"};

template <size_t N>
bool one_of(const char *name, const char *const (&names)[N]) {
    for (const char *one : names)
        if (!strcmp(name, one)) return true;
    return false;
}

bool starts_with(const char *text, const char *prefix, const char **rest) {
    size_t length = strlen(prefix);
    if (strncmp(text, prefix, length) != 0) return false;
    *rest = text + length;
    return true;
}

// One or more digits, then exactly `tail`.
bool digits_then(const char *text, const char *tail) {
    const char *at = text;
    while (isdigit((unsigned char)*at)) at++;
    return at > text && strcmp(at, tail) == 0;
}

// The files replaced in "saves": battery RAM ("save.srm", or
// "save.srm.<size>" when kept beside another cartridge's) and the copy the
// launcher keeps of it when it imports or clears one ("save.srm.bak",
// "save.srm.<size>.bak"), the save-state slots "save<N>.sav" with their
// pictures "save<N>.sav.thumb", and the restart's resume state with the
// record of the game it was taken in.
bool is_saves_file(const char *name) {
    const char *rest;
    if (!strcmp(name, "save.srm") || !strcmp(name, "save.srm.bak") || !strcmp(name, "resume.sav") ||
        !strcmp(name, "resume.sav.game"))
        return true;
    if (starts_with(name, "save.srm.", &rest))
        return digits_then(rest, "") || digits_then(rest, ".bak");
    if (!starts_with(name, "save", &rest)) return false;
    return digits_then(rest, ".sav") || digits_then(rest, ".sav.thumb");
}

// An edition's save folder, "saves/variants/<namespace>/p<profile>": it holds
// the edition's battery RAM and save-state slots under the names "saves"
// gives them.
bool is_edition_folder(const char *folder) {
    const char *rest;
    if (!starts_with(folder, "saves/variants/", &rest)) return false;
    const char *slash = strchr(rest, '/');
    if (!slash || slash == rest || *rest == '.' || strchr(slash + 1, '/')) return false;
    return slash[1] == 'p' && digits_then(slash + 2, "");
}

// The names of the real folders (not links) inside `folder`, "." and ".."
// and hidden names left out.
std::vector<std::string> subfolders(const std::string &folder) {
    std::vector<std::string> names;
    platform_list_folder(
        folder.c_str(),
        [](const char *name, void *context) {
            if (name[0] != '.') ((std::vector<std::string> *)context)->push_back(name);
            return true;
        },
        &names);
    std::vector<std::string> folders;
    for (const std::string &name : names) {
        struct stat info;
        if (lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            folders.push_back(name);
    }
    return folders;
}

// The folders the program replaces files in: its own, "saves",
// "saves/netplay", "saves/variants" and each edition's save folder.
std::vector<std::string> replaced_folders() {
    std::vector<std::string> folders = {".", "saves", "saves/netplay", "saves/variants"};
    for (const std::string &space : subfolders("saves/variants"))
        for (const std::string &profile : subfolders("saves/variants/" + space)) {
            std::string folder = "saves/variants/" + space + "/" + profile;
            if (is_edition_folder(folder.c_str())) folders.push_back(folder);
        }
    return folders;
}

// True when `name` is a file the program replaces in `folder`.
bool is_replaced_file(const char *folder, const char *name) {
    if (!strcmp(folder, ".")) return one_of(name, kReplacedFiles);
    if (!strcmp(folder, "saves/netplay")) return one_of(name, kNetplayFiles);
    if (!strcmp(folder, "saves/variants")) return one_of(name, kVariantsFiles);
    return (!strcmp(folder, "saves") || is_edition_folder(folder)) && is_saves_file(name);
}

// The path of `name` in `folder` ("." is left out).
std::string in_folder(const std::string &folder, const std::string &name) {
    return folder == "." ? name : folder + "/" + name;
}

// The files the program's own files kept as symbolic links lead to, by
// folder: a write through such a link leaves its temporary beside the file
// the link names, in the player's other folder.
typedef std::map<std::string, std::set<std::string>> LinkTargets;

// Adds the file the link `path` leads to (when it is a link) to `targets`.
void add_link_target(const std::string &path, LinkTargets *targets) {
    struct stat info;
    std::string target;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
        !platform_follow_links(path.c_str(), &target))
        return;
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        (*targets)["."].insert(target);
    else if (slash + 1 < target.size())
        (*targets)[slash == 0 ? "/" : target.substr(0, slash)].insert(target.substr(slash + 1));
}

struct Listing {
    const std::string &folder;
    // The temporaries found, and the program's files there kept as links.
    std::vector<std::string> names;
    LinkTargets *targets;
};

bool collect(const char *name, void *context) {
    Listing *listing = (Listing *)context;
    if (host_is_leftover_temporary(listing->folder.c_str(), name))
        listing->names.push_back(name);
    else if (listing->targets && is_replaced_file(listing->folder.c_str(), name))
        add_link_target(in_folder(listing->folder, name), listing->targets);
    return true;
}

// The same in a folder a link leads to: temporaries made for the files the
// links name there, and no others.
bool collect_beside_target(const char *name, void *context) {
    Listing *listing = (Listing *)context;
    char target[256];
    const auto names = listing->targets->find(listing->folder);
    if (platform_temporary_target(name, target, sizeof(target)) &&
        names != listing->targets->end() && names->second.count(target))
        listing->names.push_back(name);
    return true;
}

// Removes the temporaries `listing` found that are regular files, one line
// for each; how many went.
int remove_listed(const Listing &listing) {
    int removed = 0;
    for (const std::string &name : listing.names) {
        const std::string path = in_folder(listing.folder, name);
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (unlink(path.c_str()) != 0) continue;
        fprintf(stderr, "Removed leftover temporary file %s\n", path.c_str());
        removed++;
    }
    return removed;
}

} // namespace

bool host_is_leftover_temporary(const char *folder, const char *name) {
    char target[256];
    return platform_temporary_target(name, target, sizeof(target)) &&
           is_replaced_file(folder, target);
}

int host_remove_leftover_temporaries(const char *mods_folder) {
    switch (host_instance_lock_take()) {
    case kHostInstanceAlone: break;
    case kHostInstanceShared:
        fprintf(stderr, "Another instance is running in this folder: leftover temporary files "
                        "are left for a later start\n");
        return 0;
    case kHostInstanceUnknown:
        fprintf(stderr,
                "Cannot lock %s (%s): leftover temporary files are left for a later start\n",
                host_instance_lock_file(), platform_open_error_text(errno));
        return 0;
    case kHostInstanceNotAlone:
        fprintf(stderr,
                "Cannot lock %s alone (%s): this instance holds the shared lock, and leftover "
                "temporary files are left for a later start\n",
                host_instance_lock_file(), platform_open_error_text(errno));
        return 0;
    }
    int removed = mods_folder ? snes_mod_runtime_remove_leftovers_c(mods_folder) : 0;
    LinkTargets targets;
    if (mods_folder) add_link_target(std::string(mods_folder) + "/" + kModStateFile, &targets);
    for (const std::string &folder : replaced_folders()) {
        Listing listing = {folder, {}, &targets};
        platform_list_folder(folder.c_str(), collect, &listing);
        removed += remove_listed(listing);
    }
    for (const auto &target : targets) {
        Listing listing = {target.first, {}, &targets};
        platform_list_folder(target.first.c_str(), collect_beside_target, &listing);
        removed += remove_listed(listing);
    }
    host_instance_lock_share();
    return removed;
}
