// Validation of the player's choices: for every enabled feature of every
// package in use, the target game and ROM, each required resource file or
// folder (by size and SHA-256), every trusted plugin it names, which the
// executable must provide and no other enabled feature may claim, and every
// edition it declares, whose id no other enabled feature may declare and
// whose save folder must be one the content-variant registry accepts. Also the
// subsystem's whole-file read and file digest.
//
// Validation changes no choice: every problem becomes a diagnostic, and the
// commit before play refuses to go on while there is one. A chosen ROM is
// hashed once while its path, size and last-write time stay the same.
#include "mods/mod_catalog_internal.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "runtime/content_variants.h"
#include "runtime/sha256.h"

#include <stdio.h>
#include <sys/types.h>

#include <algorithm>
#include <system_error>

namespace Quarnel {
namespace {

const uint64_t kMaxDigestedFile = 64ull << 20; // 64 MiB
const int64_t kMaxReadFile = 256ll << 20;      // 256 MiB

struct DigestMemo {
    uintmax_t size;
    std::filesystem::file_time_type time;
    std::string digest;
};

// Digests by path text, for the life of the process.
std::map<std::string, DigestMemo> &memo() {
    static std::map<std::string, DigestMemo> entries;
    return entries;
}

void raise(Validation &validation, const std::string &package_id, const std::string &feature_id,
           const std::string &other_package_id, const std::string &other_feature_id,
           std::string code, std::string message) {
    validation.diagnostics.push_back(Diagnostic{package_id, feature_id, other_package_id,
                                                other_feature_id, std::move(code),
                                                std::move(message)});
}

bool fail(std::string *out, std::string text) {
    if (out) *out = std::move(text);
    return false;
}

bool pass(std::string *out, std::string text) {
    if (out) *out = std::move(text);
    return true;
}

// The enabled feature that declared each edition id first.
using EditionOwners = std::map<std::string, std::pair<std::string, std::string>>;

// The editions of an enabled feature: each must save in a folder the
// content-variant registry accepts, and its id must be no other enabled
// feature's edition (the registry holds one edition per id; the first
// declarer keeps it, and the clash is raised from both sides).
void check_editions(Validation &validation, EditionOwners &owners, const Package &package,
                    const Feature &feature) {
    for (const VariantDecl &variant : package.variants) {
        if (variant.feature != feature.id) continue;
        const std::string code = "variant:" + variant.id;
        // As the registry receives it: cut to its text size.
        const std::string space = variant.save_namespace.substr(0, kSnesVariantTextSize - 1);
        if (const char *refusal = snes_variant_namespace_refusal(space.c_str()))
            raise(validation, package.id, feature.id, "", "", code,
                  "The edition \"" + variant.id + "\" saves under \"" + space + "\", which " +
                      refusal + ".");
        auto earlier = owners.find(variant.id);
        if (earlier == owners.end()) {
            owners[variant.id] = {package.id, feature.id};
            continue;
        }
        const std::pair<std::string, std::string> first = earlier->second;
        const char *clash = "Two enabled features declare the same edition.";
        raise(validation, package.id, feature.id, first.first, first.second, code, clash);
        raise(validation, first.first, first.second, package.id, feature.id, code, clash);
    }
}

} // namespace

bool supports_catalog_target(const Runtime &runtime, const Package &package) {
    for (const Target &target : package.targets)
        if (target.game_id == runtime.game_id && target.rom_sha256 == runtime.rom_sha256)
            return true;
    return false;
}

std::string package_made_for(const Runtime &runtime, const Package &package) {
    std::vector<std::string> games; // each once, in manifest order
    for (const Target &target : package.targets) {
        if (target.game_id == runtime.game_id) return "another ROM of " + runtime.game_id;
        if (std::find(games.begin(), games.end(), target.game_id) == games.end())
            games.push_back(target.game_id);
    }
    std::string text;
    for (const std::string &game : games) text += (text.empty() ? "" : ", ") + game;
    return text;
}

Validation validate(Runtime &runtime) {
    Validation validation;
    std::map<std::string, ResolvedPlugin> claimed;
    EditionOwners editions;
    const std::map<std::string, RegisteredPlugin> &registry = registered_plugins();
    for (const Package *package : selected_packages(runtime)) {
        for (const Feature &feature : package->features) {
            if (!feature_enabled(runtime, *package, feature)) continue;
            const std::string &package_id = package->id;
            if (!supports_catalog_target(runtime, *package)) {
                raise(validation, package_id, feature.id, "", "", "target:" + runtime.game_id,
                      "This feature does not support the selected stock ROM.");
                continue;
            }
            for (const Resource &resource : package->resources) {
                if (resource.feature != feature.id || !resource.required) continue;
                std::string status;
                std::string path = resource_path(runtime, *package, feature, resource);
                if (!validate_resource_file(resource, path, &status))
                    raise(validation, package_id, feature.id, "", "", "resource:" + resource.id,
                          status);
            }
            for (const std::string &name : feature.plugins) {
                std::string code = "plugin:" + name;
                auto entry = registry.find(name);
                if (entry == registry.end() || !entry->second.activate) {
                    raise(validation, package_id, feature.id, "", "", code,
                          "The executable does not provide this trusted plugin.");
                    continue;
                }
                auto earlier = claimed.find(name);
                if (earlier == claimed.end()) {
                    claimed[name] =
                        ResolvedPlugin{name, package_id, feature.id, entry->second.activate};
                    continue;
                }
                // Seen from both sides; the earlier claimant keeps the plugin.
                const ResolvedPlugin first = earlier->second;
                const char *clash = "Two enabled features claim the same trusted plugin.";
                raise(validation, package_id, feature.id, first.package_id, first.feature_id, code,
                      clash);
                raise(validation, first.package_id, first.feature_id, package_id, feature.id, code,
                      clash);
            }
            check_editions(validation, editions, *package, feature);
        }
    }
    validation.ok = validation.diagnostics.empty();
    for (auto &entry : claimed) validation.plugins.push_back(entry.second);
    return validation;
}

void refresh_validation() {
    Runtime &runtime = state();
    runtime.validation = validate(runtime);
}

bool validate_resource_file(const Resource &resource, const std::string &path,
                            std::string *status) {
    namespace fs = std::filesystem;
    const bool folder = resource_is_directory(resource);
    if (path.empty()) {
        if (!resource.required) return pass(status, "Not selected");
        return fail(status, folder ? "Required: select a folder" : "Required: select a file");
    }
    std::error_code ec;
    if (folder && !fs::is_directory(path, ec)) return fail(status, "Folder not found");
    if (!folder && !fs::is_regular_file(path, ec)) return fail(status, "File not found");
    if (resource.size > 0 && !folder) {
        uintmax_t size = fs::file_size(path, ec);
        if (ec || size != (uintmax_t)resource.size) return fail(status, "File size does not match");
    }
    if (resource.normalized_sha256.empty()) {
        if (!resource.normalized_sha1.empty())
            return pass(status, "Selected; identity verified at launch");
        return pass(status, "Selected");
    }
    uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxDigestedFile) return fail(status, "ROM size is invalid");
    fs::file_time_type time = fs::last_write_time(path, ec);
    if (ec) return fail(status, "Cannot read ROM");
    std::string digest;
    auto known = memo().find(path);
    if (known != memo().end() && known->second.size == size && known->second.time == time) {
        digest = known->second.digest;
    } else {
        if (!sha256_file(path, digest, nullptr)) return fail(status, "Cannot read ROM");
        memo()[path] = DigestMemo{size, time, digest};
    }
    if (digest == resource.normalized_sha256) return pass(status, "ROM verified");
    return fail(status, "Wrong ROM: select the original supported version");
}

bool sha256_file(const std::filesystem::path &path, std::string &digest, std::string *error) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes, error)) return false;
    // A copier header in front of a cartridge image is left out.
    size_t skip = bytes.size() >= 512 && bytes.size() % 32768 == 512 ? 512 : 0;
    uint8_t hash[kSha256DigestSize];
    sha256_compute(bytes.data() + skip, bytes.size() - skip, hash);
    digest = hex32(hash);
    return true;
}

bool read_file(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string *error) {
    bytes.clear();
    FILE *file = platform_open_regular(path.c_str());
    if (!file) return fail(error, "cannot open " + path.string());
    off_t length = -1;
    if (fseeko(file, 0, SEEK_END) == 0) length = ftello(file);
    bool ok = length >= 0 && fseeko(file, 0, SEEK_SET) == 0;
    if (ok && length > kMaxReadFile) {
        fclose(file);
        return fail(error, "archive is too large");
    }
    if (ok) {
        bytes.resize((size_t)length);
        ok = length == 0 || fread(bytes.data(), 1, (size_t)length, file) == (size_t)length;
    }
    fclose(file);
    if (!ok) {
        bytes.clear();
        return fail(error, "cannot read " + path.string());
    }
    return true;
}

} // namespace Quarnel
