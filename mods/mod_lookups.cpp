// The small entry points other modules use to look into the mod catalog: the
// cosmetic allowlist of a netplay match, whether a package version is
// installed, a version's folder, the installed versions as fixed rows, the
// release of blocks the runtime hands out (see mod_runtime.h), and the copy
// of texts into callers' buffers that the flat entry points share.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Copies the text into the field only when it fits whole with its
// terminator; answers whether it did.
bool copy_whole(const std::string &text, char *buffer, size_t size) {
    // A text of exactly `size` bytes is refused because its terminator would not fit; with size 8,
    // at most 7 characters are copied, and a refusal writes nothing.
    if (text.size() >= size) return false;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

namespace Quarnel {

// Copies as much of the text as fits, terminated, and always returns the full length, so the
// caller can detect a cut when the result is at least `capacity`. For example, "packages" into
// capacity 5 stores "pack" and returns 8. A null buffer or zero capacity only measures.
size_t copy_text(std::string_view text, char *buffer, size_t capacity) {
    if (buffer && capacity) {
        size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
        memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return text.size();
}

} // namespace Quarnel

// A null pointer clears the allowlist. An unchanged value returns before the log line, so repeated
// calls print nothing. Any exception is swallowed because callers are on the C side.
void snes_mod_runtime_set_cosmetic_allow_c(const char *allow) {
    try {
        std::string text = allow ? allow : "";
        std::string &current = Quarnel::state().cosmetic_allow;
        if (text == current) return;
        current = text;
        fprintf(stderr, "mods: cosmetic allowlist = %s\n",
                text.empty() ? "(nothing exempt)" : text.c_str());
    } catch (...) {
    }
}

// Returns the full length, so a caller can pass a null buffer first to learn the size it needs.
size_t snes_mod_runtime_get_cosmetic_allow_c(char *buffer, size_t size) {
    const std::string &allow = Quarnel::state().cosmetic_allow;
    Quarnel::copy_text(allow, buffer, size);
    return allow.size();
}

// Answers -1 when the id is not installed, 1 when it is installed at `version` (or at any version
// when none is given), and 0 when only other versions are installed. The name comes from the
// version map's first entry, and it is cleared first so every -1 leaves empty text.
int snes_mod_runtime_have_package_c(const char *package_id, const char *version, char *name,
                                    size_t size) {
    Quarnel::copy_text("", name, size);
    if (!package_id) return -1;
    const Quarnel::Runtime &runtime = Quarnel::state();
    auto versions = runtime.packages.find(package_id);
    // An id whose version map is empty counts as not installed.
    if (versions == runtime.packages.end() || versions->second.empty()) return -1;
    const Quarnel::Package &lowest = versions->second.begin()->second;
    Quarnel::copy_text(lowest.name.empty() ? lowest.id : lowest.name, name, size);
    if (!version || !*version) return 1;
    return versions->second.count(version) ? 1 : 0;
}

// With a version, the answer is that exact installed version's folder; without one, it is the
// selected version's folder. The folder is written only when it fits whole, otherwise the result
// is 0 with an empty buffer.
int snes_mod_runtime_package_root_c(const char *package_id, const char *version, char *buffer,
                                    size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    if (!package_id) return 0;
    try {
        const Quarnel::Runtime &runtime = Quarnel::state();
        if (!runtime.initialized) return 0;
        const Quarnel::Package *package = nullptr;
        if (version && *version) {
            auto versions = runtime.packages.find(package_id);
            if (versions == runtime.packages.end()) return 0;
            auto found = versions->second.find(version);
            if (found == versions->second.end()) return 0;
            package = &found->second;
        } else {
            package = Quarnel::selected_package(runtime, package_id);
        }
        if (!package) return 0;
        // The UTF-8 bytes are carried unchanged into a std::string for the caller.
        std::u8string root = package->root.u8string();
        return copy_whole(std::string(root.begin(), root.end()), buffer, size) ? 1 : 0;
    } catch (...) {
        buffer[0] = 0;
        return 0;
    }
}

// Fills up to `count` rows from every installed version in map order, skipping the coverage
// package, and returns how many were written. A row whose id or version does not fit whole is
// zeroed and reused for the next version. A name that does not fit is left empty, but its row is
// kept.
int snes_mod_runtime_installed_rows_c(SnesModPackageRow *rows, int count) {
    const Quarnel::Runtime &runtime = Quarnel::state();
    if (!rows || count <= 0 || !runtime.initialized) return 0;
    int written = 0;
    for (const auto &versions : runtime.packages) {
        if (versions.first == Quarnel::kCoveragePackageId) continue;
        for (const auto &entry : versions.second) {
            if (written == count) return written;
            const Quarnel::Package &package = entry.second;
            SnesModPackageRow &row = rows[written];
            memset(&row, 0, sizeof(row));
            if (!copy_whole(package.id, row.id, sizeof(row.id)) ||
                !copy_whole(package.version, row.version, sizeof(row.version))) {
                memset(&row, 0, sizeof(row));
                continue;
            }
            if (!copy_whole(package.name.empty() ? package.id : package.name, row.name,
                            sizeof(row.name)))
                row.name[0] = 0;
            written++;
        }
    }
    return written;
}

// Releases with free; a null pointer is accepted, as free allows.
void snes_mod_runtime_free_blob_c(void *blob) {
    free(blob);
}
