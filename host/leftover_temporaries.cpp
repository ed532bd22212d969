// Leftover temporary files removed at start-up (see leftover_temporaries.h).
#include "host/leftover_temporaries.h"

#include "mods/mod_catalog.h"
#include "platform/platform_folder.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Files replaced through a temporary "<name>.XXXXXX" (six letters or
// digits) beside them.
const char *const kReplacedFiles[] = {"config.ini", "keybinds.ini", "rom.cfg"};

bool starts_with(const char *text, const char *prefix, const char **rest) {
    size_t length = strlen(prefix);
    if (strncmp(text, prefix, length) != 0) return false;
    *rest = text + length;
    return true;
}

bool is_random_suffix(const char *text) {
    if (text[0] != '.') return false;
    for (int i = 1; i <= 6; i++)
        if (!isalnum((unsigned char)text[i])) return false;
    return text[7] == 0;
}

// One or more digits, then exactly `tail`.
bool digits_then(const char *text, const char *tail) {
    const char *at = text;
    while (isdigit((unsigned char)*at)) at++;
    return at > text && strcmp(at, tail) == 0;
}

struct Listing {
    const char *folder;
    std::vector<std::string> names;
};

bool collect(const char *name, void *context) {
    Listing *listing = (Listing *)context;
    if (host_is_leftover_temporary(listing->folder, name)) listing->names.push_back(name);
    return true;
}

} // namespace

bool host_is_leftover_temporary(const char *folder, const char *name) {
    const char *rest;
    if (!strcmp(folder, ".")) {
        if (!strcmp(name, "last_run_report.json.tmp")) return true;
        for (const char *file : kReplacedFiles)
            if (starts_with(name, file, &rest) && is_random_suffix(rest)) return true;
        return false;
    }
    if (!strcmp(folder, "saves")) {
        // Battery RAM (also a battery file kept under its size), save-state
        // slots, the restart's resume state and a slot's picture, replaced
        // through "<slot>.sav.thumb.XXXXXX".
        if (!strcmp(name, "save.srm.tmp") || !strcmp(name, "resume.sav.tmp")) return true;
        if (starts_with(name, "save.srm.", &rest) && digits_then(rest, ".tmp")) return true;
        if (!starts_with(name, "save", &rest)) return false;
        const char *slot_end = rest, *suffix;
        while (isdigit((unsigned char)*slot_end)) slot_end++;
        if (slot_end > rest && starts_with(slot_end, ".sav.thumb", &suffix) &&
            is_random_suffix(suffix))
            return true;
        return digits_then(rest, ".sav.tmp");
    }
    return false;
}

int host_remove_leftover_temporaries(const char *mods_folder) {
    int removed = mods_folder ? snes_mod_runtime_remove_leftovers_c(mods_folder) : 0;
    for (const char *folder : {".", "saves"}) {
        Listing listing = {folder, {}};
        platform_list_folder(folder, collect, &listing);
        for (const std::string &name : listing.names) {
            std::string path = !strcmp(folder, ".") ? name : std::string(folder) + "/" + name;
            struct stat info;
            if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            if (unlink(path.c_str()) != 0) continue;
            fprintf(stderr, "Removed leftover temporary file %s\n", path.c_str());
            removed++;
        }
    }
    return removed;
}
