// What an interrupted run leaves in the mods folder, tidied at the next
// start: the staging folder of an install (".staging-<stamp>", which can
// hold a whole expanded archive), the file of a package that arrived from a
// peer (".incoming-<stamp>.snesmod") and the state file's temporary
// (".state.toml.tmp-XXXXXX", platform_temporary.h) are removed; an installed version set aside
// while it was being replaced (".replacing-<stamp>") goes back to its place when that place is
// empty, and is removed otherwise. Only these exact names, and only entries of the kind the
// installer makes (folders for the first and the last, regular files for the others), are touched.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "platform/platform_temporary.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string_view>
#include <system_error>

namespace Quarnel {
namespace {

namespace fs = std::filesystem;

enum class Leftover { None, Staging, Replacing, Incoming, StateTemporary };

// `prefix`, one or more decimal digits (a nanosecond stamp), then `suffix`.
bool stamped(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return false;
    for (char c : name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

Leftover leftover_kind(std::string_view name, const struct stat &info) {
    const bool folder = S_ISDIR(info.st_mode), file = S_ISREG(info.st_mode);
    if (folder && stamped(name, ".staging-", "")) return Leftover::Staging;
    if (folder && stamped(name, ".replacing-", "")) return Leftover::Replacing;
    if (file && stamped(name, ".incoming-", ".snesmod")) return Leftover::Incoming;
    char target[sizeof("state.toml")];
    if (file && platform_temporary_target(std::string(name).c_str(), target, sizeof(target)) &&
        !strcmp(target, "state.toml"))
        return Leftover::StateTemporary;
    return Leftover::None;
}

// Where the set-aside version belongs, from its own manifest; empty when
// the manifest cannot be read (the copy was being deleted) or names no
// usable folder.
fs::path home_of_set_aside(const fs::path &mods_dir, const fs::path &aside) {
    Package package;
    // The manifest reader holds the id to its rule (no separators, no dot
    // folders); the version is checked as the installer checks it.
    if (!read_manifest(aside / "manifest.toml", package, nullptr) ||
        !usable_version_folder(package.version))
        return {};
    return mods_dir / "packages" / fs::u8path(package.id) / fs::u8path(package.version);
}

enum class SetAside { Restored, Superseded, Kept };

// Moves the set-aside version back when its place is empty. Superseded:
// its place holds the version that replaced it (or its manifest is gone),
// so the copy is only waiting to be deleted. Kept: it could not be moved
// back, and stays for the next start rather than being lost.
SetAside restore_set_aside(const fs::path &mods_dir, const fs::path &aside) {
    const fs::path home = home_of_set_aside(mods_dir, aside);
    std::error_code ec;
    if (home.empty() || fs::exists(fs::symlink_status(home, ec))) return SetAside::Superseded;
    ec = make_folders(home.parent_path());
    if (!ec) fs::rename(aside, home, ec);
    if (ec) {
        fprintf(stderr, "Cannot restore %s from %s: %s\n", home.c_str(), aside.c_str(),
                ec.message().c_str());
        return SetAside::Kept;
    }
    fprintf(stderr, "Restored %s, set aside by an interrupted replacement\n", home.c_str());
    return SetAside::Restored;
}

} // namespace

int remove_mod_leftovers(const fs::path &mods_dir) {
    std::error_code ec;
    std::vector<std::pair<fs::path, Leftover>> found;
    for (fs::directory_iterator it(mods_dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat info;
        if (lstat(it->path().c_str(), &info) != 0) continue;
        const std::string name = it->path().filename().native();
        Leftover kind = leftover_kind(name, info);
        if (kind != Leftover::None) found.push_back({it->path(), kind});
    }
    int tidied = 0;
    for (const auto &[path, kind] : found) {
        if (kind == Leftover::Replacing) {
            const SetAside outcome = restore_set_aside(mods_dir, path);
            if (outcome == SetAside::Restored) tidied++;
            if (outcome != SetAside::Superseded) continue;
        }
        const bool folder = kind == Leftover::Staging || kind == Leftover::Replacing;
        std::error_code failed;
        if (folder)
            fs::remove_all(path, failed);
        else
            fs::remove(path, failed);
        if (failed) continue;
        fprintf(stderr, "Removed leftover temporary %s %s\n", folder ? "folder" : "file",
                path.c_str());
        tidied++;
    }
    return tidied;
}

} // namespace Quarnel

int snes_mod_runtime_remove_leftovers_c(const char *mods_folder) {
    if (!mods_folder || !mods_folder[0]) return 0;
    try {
        return Quarnel::remove_mod_leftovers(std::filesystem::u8path(mods_folder));
    } catch (const std::exception &) {
        return 0;
    }
}
