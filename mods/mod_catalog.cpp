// Opening the mod catalog (see mod_catalog.h): the target, the installed
// package versions found under mods/packages, the built-in package, the
// player's choices from "state.toml", validation and the declared variants;
// and the temporary selection of a netplay match, which puts the player's
// choices aside and brings them back afterwards.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>

#include <system_error>

namespace Quarnel {
namespace {

namespace fs = std::filesystem;

bool valid_target(const std::string &game_id, const std::string &rom_sha256) {
    if (game_id.empty() || rom_sha256.size() != 64) return false;
    for (char c : rom_sha256)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Whether `path` is a directory after following links; an entry that cannot
// be looked at is not one.
bool is_folder(const fs::path &path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Reads one version folder's manifest into the catalog; false with the
// reason when the whole scan must fail.
bool scan_version(Runtime &runtime, const fs::path &id_folder, const fs::path &version_folder,
                  std::string &error) {
    const fs::path manifest = version_folder / "manifest.toml";
    std::error_code ec;
    if (!fs::is_regular_file(manifest, ec)) return true;
    Package package;
    if (!read_manifest(manifest, package, &error)) return false;
    if (package.id != id_folder.filename().string() ||
        package.version != version_folder.filename().string()) {
        error = "package directory does not match manifest: " + manifest.string();
        return false;
    }
    if (package.id == kCoveragePackageId) {
        error = "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.";
        return false;
    }
    package.root = version_folder;
    runtime.packages[package.id][package.version] = std::move(package);
    return true;
}

// Lists the folders inside `folder` (following links), in listing order.
bool list_folders(const fs::path &folder, std::vector<fs::path> &out, std::string &error) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (is_folder(it->path())) out.push_back(it->path());
    if (!ec) return true;
    error = "cannot scan mods directory: " + ec.message();
    return false;
}

bool fail(Runtime &runtime, std::string *error, std::string text) {
    runtime.last_error = std::move(text);
    if (error) *error = runtime.last_error;
    return false;
}

// Reads "state.toml" when there is an entry of that name; false when it
// cannot be opened or read, `error` then naming the file and why. `whole`
// tells whether a file was read and was not damaged.
bool read_state_file(Runtime &runtime, bool *whole, std::string &error) {
    *whole = false;
    const fs::path path = runtime.mods_dir / "state.toml";
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) return true;
    // Read whole or not at all: a short read must not pass for the file's
    // bytes, neither as a damaged file's copy nor as the choices.
    std::string text;
    error = "cannot read mod state";
    if (!platform_read_regular(path.c_str(), &text)) {
        error +=
            std::string(" from ") + path.c_str() + " (" + platform_open_error_text(errno) + ")";
        return false;
    }
    if (!keep_damaged_state(path, text, whole)) return false;
    read_state_text(runtime, text);
    return true;
}

} // namespace

std::error_code make_folders(const fs::path &path) {
    if (platform_make_folders(path.c_str())) return {};
    return std::error_code(errno, std::generic_category());
}

bool scan(Runtime &runtime, std::string &error) {
    runtime.packages.clear();
    const fs::path packages = runtime.mods_dir / "packages";
    std::error_code ec = make_folders(packages);
    if (ec) {
        error = "cannot create mods directory: " + ec.message();
        return false;
    }
    std::vector<fs::path> id_folders;
    if (!list_folders(packages, id_folders, error)) return false;
    for (const fs::path &id_folder : id_folders) {
        std::vector<fs::path> version_folders;
        if (!list_folders(id_folder, version_folders, error)) return false;
        for (const fs::path &version_folder : version_folders)
            if (!scan_version(runtime, id_folder, version_folder, error)) return false;
    }
    runtime.packages[kCoveragePackageId]["1.0.0"] = coverage_package(runtime);
    return true;
}

bool mod_runtime_initialize(const fs::path &mods_dir, const std::string &game_id,
                            const std::string &rom_sha256, std::string *error) {
    Runtime &runtime = state();
    runtime = Runtime();
    runtime.mods_dir = mods_dir;
    runtime.game_id = game_id;
    runtime.rom_sha256 = rom_sha256;
    if (!valid_target(game_id, rom_sha256))
        return fail(runtime, error, "invalid SNES mod target identity");
    std::string reason;
    if (!scan(runtime, reason)) return fail(runtime, error, reason);
    runtime.selections.clear();
    runtime.shared_resources.clear();
    bool whole = false;
    if (!read_state_file(runtime, &whole, reason)) return fail(runtime, error, reason);
    runtime.validation = validate(runtime);
    publish_variants(runtime);
    // The choices as the file holds them, with every feature's default the
    // queries above filled in: a commit of the same choices writes nothing.
    // A damaged file is written anew at the next save, whatever it holds.
    if (whole)
        runtime.state_on_disk = state_file_text(runtime.selections, runtime.shared_resources);
    runtime.initialized = true;
    runtime.last_error.clear();
    return true;
}

} // namespace Quarnel

int snes_mod_runtime_initialize_c(const char *mods_folder, const char *game_id,
                                  const char *expected_sha256_hex) {
    try {
        return Quarnel::mod_runtime_initialize(
                   std::filesystem::u8path(mods_folder ? mods_folder : "mods"),
                   game_id ? game_id : "", expected_sha256_hex ? expected_sha256_hex : "", nullptr)
                   ? 1
                   : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

int snes_mod_runtime_commit_c(const char *rom_path) {
    try {
        return Quarnel::mod_runtime_commit(std::filesystem::u8path(rom_path ? rom_path : ""),
                                           nullptr)
                   ? 1
                   : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

int snes_mod_runtime_begin_temporary_c(void) {
    Quarnel::Runtime &runtime = Quarnel::state();
    if (!runtime.initialized) return 0;
    if (runtime.temporary) return 1;
    try {
        runtime.saved_selections = runtime.selections;
    } catch (const std::exception &) {
        return 0;
    }
    runtime.temporary = true;
    return 1;
}

void snes_mod_runtime_end_temporary_c(void) {
    Quarnel::Runtime &runtime = Quarnel::state();
    if (!runtime.temporary) return;
    try {
        Quarnel::merge_live_resources(runtime.selections, runtime.saved_selections);
        runtime.selections = std::move(runtime.saved_selections);
        runtime.saved_selections.clear();
        runtime.temporary = false;
        runtime.committed = Quarnel::Validation();
        runtime.cosmetic_allow.clear();
        Quarnel::refresh_validation();
    } catch (const std::exception &) {
    }
}

const char *snes_mod_runtime_last_error_c(void) {
    return Quarnel::state().last_error.c_str();
}
