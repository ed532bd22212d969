// Sending a package version to a netplay peer and installing what arrives:
// the host packs an installed version with the deterministic writer and
// hands out the archive with its package digest; the guest refuses any
// bytes whose SHA-256 differs from the digest the host announced, and
// installs the rest with the archive installer, replacing an installed copy
// of the same id and version, re-reading the catalog and selecting it.
// Because the writer is deterministic, the guest's digest of the installed
// version then equals the host's.
//
// The received bytes and digest come from another machine: nothing touches
// the disk before the size is within the archive limit and the digest
// matches, and the archive installer is what finally accepts or refuses
// the bytes. The incoming file lives only during the call.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "runtime/sha256.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace Quarnel {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMaxArchive = 268435456; // the archive reader's limit

std::string sha256_hex(const void *data, size_t size) {
    uint8_t hash[kSha256DigestSize];
    sha256_compute(data, size, hash);
    return hex32(hash);
}

// Packs the version into a newly allocated block; false with the message.
bool export_package(Runtime &runtime, const char *id, const char *version, void **block,
                    uint32_t *size, char *digest, uint32_t digest_capacity, std::string &message) {
    if (!id || !version || !block || !size) {
        message = "bad arguments";
        return false;
    }
    if (!runtime.initialized) {
        message = "mod runtime is not initialized";
        return false;
    }
    auto versions = runtime.packages.find(id);
    if (versions == runtime.packages.end()) {
        message = std::string("not installed: ") + id;
        return false;
    }
    auto package = versions->second.find(version);
    if (package == versions->second.end()) {
        message = std::string(id) + " is not installed at version " + version;
        return false;
    }
    std::vector<uint8_t> archive;
    std::string error;
    if (!zip_store_tree(package->second.root, archive, &error)) {
        message = error.empty() ? "could not pack the package" : error;
        return false;
    }
    if (digest && digest_capacity < 65) {
        message = "digest buffer too small";
        return false;
    }
    void *copy = malloc(archive.size());
    if (!copy) {
        message = "out of memory packing the package";
        return false;
    }
    memcpy(copy, archive.data(), archive.size());
    copy_text(sha256_hex(archive.data(), archive.size()), digest, digest_capacity);
    *block = copy;
    *size = (uint32_t)archive.size();
    return true;
}

// Checks and installs the received bytes; false with the message.
bool install_blob(Runtime &runtime, const void *data, uint32_t size, const char *expected,
                  std::string &id, std::string &version, std::string &message) {
    if (!data || size == 0) {
        message = "nothing was received";
        return false;
    }
    if (!expected || !*expected) {
        message = "refusing to install without a digest to check against";
        return false;
    }
    if (!runtime.initialized) {
        message = "mod runtime is not initialized";
        return false;
    }
    // The reader refuses larger archives anyway; refusing them here keeps
    // up to 4 GiB of a peer's bytes from being hashed and written first.
    if (size > kMaxArchive) {
        message = "archive is too large";
        return false;
    }
    std::string wanted = expected;
    for (char &c : wanted)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (sha256_hex(data, size) != wanted) {
        message = "the package that arrived is not the one the host sent (digest mismatch); "
                  "nothing was installed";
        return false;
    }
    platform_make_folders(runtime.mods_dir.c_str()); // a failure shows when writing
    const fs::path incoming = runtime.mods_dir / (".incoming-" + nanosecond_stamp() + ".snesmod");
    if (platform_write_file_synced(incoming.c_str(), data, size) != kPlatformWriteOk) {
        message = "cannot write the incoming package";
        return false;
    }
    std::string error;
    bool installed = false;
    try {
        installed = install_archive(runtime, incoming, id, version, error, true);
    } catch (...) {
        remove(incoming.c_str());
        throw;
    }
    remove(incoming.c_str());
    if (!installed) {
        message = error.empty() ? "the package could not be installed" : error;
        return false;
    }
    if (!scan(runtime, error)) {
        message = error.empty() ? "installed, but the mod catalog could not be re-read" : error;
        return false;
    }
    runtime.selections[id].version = version;
    refresh_validation();
    return true;
}

} // namespace
} // namespace Quarnel

int snes_mod_runtime_export_package_c(const char *package_id, const char *version, void **block,
                                      uint32_t *size, char *digest, uint32_t digest_capacity,
                                      char *message, uint32_t message_capacity) {
    using namespace Quarnel;
    if (block) *block = nullptr;
    if (size) *size = 0;
    copy_text("", digest, digest_capacity);
    copy_text("", message, message_capacity);
    std::string text;
    try {
        if (export_package(state(), package_id, version, block, size, digest, digest_capacity,
                           text))
            return 1;
    } catch (...) {
        text = "out of memory packing the package";
    }
    copy_text(text, message, message_capacity);
    return 0;
}

int snes_mod_runtime_install_blob_c(const void *data, uint32_t size, const char *expected_digest,
                                    char *id, uint32_t id_capacity, char *version,
                                    uint32_t version_capacity, char *message,
                                    uint32_t message_capacity) {
    using namespace Quarnel;
    copy_text("", id, id_capacity);
    copy_text("", version, version_capacity);
    copy_text("", message, message_capacity);
    std::string installed_id, installed_version, text;
    try {
        if (install_blob(state(), data, size, expected_digest, installed_id, installed_version,
                         text)) {
            copy_text(installed_id, id, id_capacity);
            copy_text(installed_version, version, version_capacity);
            return 1;
        }
    } catch (...) {
        text = "the package could not be installed";
    }
    copy_text(text, message, message_capacity);
    return 0;
}
