// Packing an installed package version back into a ".snesmod" archive in
// memory, and the package digest: the SHA-256 of that archive, which netplay
// peers compare to know they hold the same files.
//
// The archive depends only on the files' relative paths and contents: every
// file is a stored entry, the entries are sorted by path, every time,
// attribute and flag is zero, the version fields are 20, and there are no
// extra fields and no comment. So two installations of the same files give
// the same bytes on any machine. The writer is this module's own because a
// ZIP library would put the host system's made-by value, DOS dates and extra
// fields into the header fields that make the bytes.
//
// The walk does not enter directory links; a link to a file is packed under
// its own path when the file it finally refers to lies inside the package,
// and left out otherwise, so no file from elsewhere on the machine (say, a
// key in the player's home folder) can travel to a peer inside a package.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"
#include "runtime/byte_order.h"
#include "runtime/crc32.h"
#include "runtime/sha256.h"

#include <string.h>

#include <algorithm>
#include <system_error>

namespace Quarnel {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxFiles = 4096;
constexpr uint64_t kMaxArchive = 268435456; // 256 MiB

// One file to pack.
struct PackFile {
    fs::path path;                  // as the walk found it
    fs::path read_from;             // the file itself, or the resolved target of a link
    fs::path relative;              // to the package root
    std::vector<std::string> order; // per component, see order_component
};

struct PackedEntry {
    std::string name;
    uint32_t crc = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// The component with its bytes renamed so that plain byte order is the order
// of its UTF-16 code units. UTF-8 byte order is code-point order; UTF-16
// differs only in putting the characters above the Basic Multilingual Plane
// (surrogate pairs, 0xD800-0xDFFF) before U+E000-U+FFFF. In UTF-8 those two
// groups start with the lead bytes F0-F4 and EE-EF, bytes that never occur
// inside a sequence, so moving F0-F4 down to EE-F2 and EE-EF up to F3-F4
// gives the UTF-16 order. The renaming is one-to-one, so names that are not
// valid UTF-8 still get one fixed order.
std::string order_component(const std::string &component) {
    std::string key = component;
    for (char &c : key) {
        unsigned char b = (unsigned char)c;
        if (b >= 0xF0 && b <= 0xF4)
            c = (char)(b - 2);
        else if (b == 0xEE || b == 0xEF)
            c = (char)(b + 5);
    }
    return key;
}

// Whether `path` (resolved) lies below `root` (resolved).
bool lies_inside(const fs::path &path, const fs::path &root) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end() && p != path.end();
}

// The fields the local header and the central-directory record share, from
// the version needed to the extra field's length.
void put_entry_fields(std::vector<uint8_t> &bytes, const PackedEntry &entry) {
    put16(bytes, 20); // version needed
    put16(bytes, 0);  // flags
    put16(bytes, 0);  // method: stored
    put16(bytes, 0);  // time
    put16(bytes, 0);  // date
    put32(bytes, entry.crc);
    put32(bytes, entry.size); // compressed
    put32(bytes, entry.size);
    put16(bytes, (uint16_t)entry.name.size());
    put16(bytes, 0); // extra field length
}

bool fail(std::string *error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Every regular file below `root`, and every link to one inside it, with its
// read path; false with the walk's error.
bool collect_files(const fs::path &root, std::vector<PackFile> &files, std::string *error) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return true; // nothing to pack: the caller says the folder is empty
    const fs::path resolved_root = fs::canonical(root, ec);
    if (ec) return true;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        std::error_code type_ec;
        const fs::file_status own = it->symlink_status(type_ec);
        PackFile file;
        file.path = it->path();
        if (fs::is_regular_file(own)) {
            file.read_from = file.path;
        } else if (fs::is_symlink(own) || own.type() == fs::file_type::unknown) {
            const fs::path target = fs::canonical(file.path, type_ec);
            if (type_ec || !fs::is_regular_file(fs::status(target, type_ec)) ||
                !lies_inside(target, resolved_root))
                continue;
            file.read_from = target;
        } else {
            continue;
        }
        file.relative = file.path.lexically_relative(root);
        for (const fs::path &part : file.relative) file.order.push_back(order_component(part));
        files.push_back(std::move(file));
    }
    if (ec) return fail(error, "cannot walk the package: " + ec.message());
    return true;
}

} // namespace

void put16(std::vector<uint8_t> &bytes, uint16_t value) {
    bytes.push_back((uint8_t)value);
    bytes.push_back((uint8_t)(value >> 8));
}

void put32(std::vector<uint8_t> &bytes, uint32_t value) {
    uint8_t field[4];
    store_le32(field, value);
    bytes.insert(bytes.end(), field, field + 4);
}

std::string hex32(const uint8_t digest[32]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 32; i++) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

bool zip_store_tree(const fs::path &root, std::vector<uint8_t> &bytes, std::string *error) {
    std::vector<PackFile> files;
    if (!collect_files(root, files, error)) return false;
    if (files.empty()) return fail(error, "package directory is empty");
    std::sort(files.begin(), files.end(),
              [](const PackFile &a, const PackFile &b) { return a.order < b.order; });
    if (files.size() > kMaxFiles) return fail(error, "package has too many files");

    std::vector<PackedEntry> entries;
    std::vector<uint8_t> data;
    for (const PackFile &file : files) {
        if (file.relative.empty() || file.relative == ".")
            return fail(error, "cannot relativize " + file.path.string());
        PackedEntry entry;
        entry.name = file.relative.generic_string();
        if (!safe_archive_name(entry.name))
            return fail(error, "unsafe path in package: " + entry.name);
        if (!read_file(file.read_from, data, error)) return false;
        if (bytes.size() + data.size() > kMaxArchive)
            return fail(error, "package exceeds the archive size limit");
        entry.crc = crc32_compute(data.data(), data.size());
        entry.size = (uint32_t)data.size();
        entry.offset = (uint32_t)bytes.size();
        put32(bytes, 0x04034B50);
        put_entry_fields(bytes, entry);
        bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        entries.push_back(std::move(entry));
    }

    const uint32_t directory = (uint32_t)bytes.size();
    for (const PackedEntry &entry : entries) {
        put32(bytes, 0x02014B50);
        put16(bytes, 20); // version made by
        put_entry_fields(bytes, entry);
        put16(bytes, 0); // comment length
        put16(bytes, 0); // disk number start
        put16(bytes, 0); // internal attributes
        put32(bytes, 0); // external attributes
        put32(bytes, entry.offset);
        bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
    }
    const uint32_t directory_size = (uint32_t)bytes.size() - directory;
    put32(bytes, 0x06054B50);
    put16(bytes, 0); // this disk
    put16(bytes, 0); // disk holding the directory
    put16(bytes, (uint16_t)entries.size());
    put16(bytes, (uint16_t)entries.size());
    put32(bytes, directory_size);
    put32(bytes, directory);
    put16(bytes, 0); // comment length
    return true;
}

bool package_digest(Runtime &runtime, const std::string &id, const std::string &version,
                    std::string &digest) {
    const std::string key = id + "@" + version;
    auto cached = runtime.digest_cache.find(key);
    if (cached != runtime.digest_cache.end()) {
        digest = cached->second;
        return !digest.empty();
    }
    // A failed attempt is remembered as the empty digest and not repeated.
    std::string &entry = runtime.digest_cache[key];
    auto versions = runtime.packages.find(id);
    if (versions == runtime.packages.end()) return false;
    auto package = versions->second.find(version);
    if (package == versions->second.end()) return false;
    std::vector<uint8_t> archive;
    if (!zip_store_tree(package->second.root, archive, nullptr)) return false;
    uint8_t hash[kSha256DigestSize];
    sha256_compute(archive.data(), archive.size(), hash);
    entry = hex32(hash);
    digest = entry;
    return true;
}

void forget_package_version(Runtime &runtime, const std::string &id, const std::string &version) {
    const std::string key = id + "@" + version;
    runtime.digest_cache.erase(key);
    runtime.claim_cache.erase(key);
}

} // namespace Quarnel

int snes_mod_runtime_package_digest_c(const char *package_id, const char *version, char *out,
                                      uint32_t capacity) {
    using namespace Quarnel;
    if (out && capacity) out[0] = 0;
    if (!package_id) return 0;
    try {
        Runtime &runtime = state();
        if (!runtime.initialized) return 0;
        std::string chosen = version ? version : "";
        if (chosen.empty()) {
            const Package *selected = selected_package(runtime, package_id);
            if (!selected) return 0;
            chosen = selected->version;
        }
        std::string digest;
        if (!package_digest(runtime, package_id, chosen, digest)) return 0;
        if (!out || capacity == 0) return 1;
        if (capacity < 65) return 0;
        memcpy(out, digest.c_str(), digest.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}
