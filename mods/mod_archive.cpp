// Installing a ".snesmod" package archive (a ZIP file) into the catalog's
// package store. The central directory is read here with every bound
// checked in 64-bit arithmetic; deflated entries are inflated by zlib. Every
// entry is written below a private staging folder inside the mods folder,
// the staged manifest names the package, and the staged tree is published
// as packages/<id>/<version> with one rename (an installed version there is
// swapped out in one step where the system can). A failure leaves the store
// as it was and removes the staging folder.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_provider.h"
#include "platform/platform_files.h"
#include "runtime/byte_order.h"
#include "runtime/crc32.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <chrono>
#include <system_error>

namespace Quarnel {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxExpanded = 268435456;
constexpr uint32_t kMaxRecords = 4096;
constexpr size_t kEndRecord = 22;
constexpr size_t kMaxComment = 65535;
// The launcher names a package by the id and version texts of its rows, so
// an installed package must fit them whole: a cut text names nothing.
constexpr size_t kMaxIdBytes = sizeof(RedavaLauncherCModPackage::id) - 1;
constexpr size_t kMaxVersionBytes = sizeof(RedavaLauncherCModPackage::version) - 1;
static_assert(sizeof(RedavaLauncherCModFeature::package_id) - 1 == kMaxIdBytes &&
                  sizeof(RedavaLauncherCModFeature::package_version) - 1 == kMaxVersionBytes &&
                  sizeof(RedavaLauncherCModVersion::version) - 1 == kMaxVersionBytes,
              "every launcher row holds the same id and version lengths");

struct ArchiveEntry {
    std::string name; // backslashes turned into "/", one trailing "/" removed
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_offset = 0;
    bool is_directory = false;
};

bool control_byte(char c) {
    unsigned char b = (unsigned char)c;
    return b < 0x20 || b == 0x7F;
}

bool drive_prefix(std::string_view name) {
    unsigned char c = name.empty() ? 0 : (unsigned char)name[0];
    return name.size() >= 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && name[1] == ':';
}

// A name or version as the messages show it: every control byte as \xHH
// (two lowercase hex digits) and a backslash as \\, so a NUL never cuts the
// message and every text reads back one way; other bytes, UTF-8 included,
// as they are.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (control_byte(c)) {
            char escaped[5];
            snprintf(escaped, sizeof(escaped), "\\x%02x", (unsigned)(unsigned char)c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Reads the central directory into `entries` (steps 3 to 7).
bool read_directory(const std::vector<uint8_t> &file, std::vector<ArchiveEntry> &entries,
                    std::string &error) {
    const uint64_t size = file.size();
    if (size < kEndRecord) {
        error = "not a ZIP archive";
        return false;
    }
    const uint8_t *data = file.data();
    int64_t end = -1;
    const uint64_t lowest = size > kEndRecord + kMaxComment ? size - kEndRecord - kMaxComment : 0;
    for (uint64_t at = size - kEndRecord + 1; at-- > lowest;)
        if (load_le32(data + at) == 0x06054B50) {
            end = (int64_t)at;
            break;
        }
    if (end < 0) {
        error = "ZIP end record is missing";
        return false;
    }
    const uint32_t count = load_le16(data + end + 10);
    const uint64_t directory_size = load_le32(data + end + 12);
    const uint64_t directory_offset = load_le32(data + end + 16);
    if (count > kMaxRecords || directory_offset + directory_size > size) {
        error = "ZIP central directory is invalid";
        return false;
    }
    uint64_t at = directory_offset;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (at + 46 > size || load_le32(data + at) != 0x02014B50) {
            error = "ZIP entry record is invalid";
            return false;
        }
        const uint8_t *record = data + at;
        if (load_le16(record + 8) & 1) {
            error = "encrypted ZIP entries are not supported";
            return false;
        }
        ArchiveEntry entry;
        entry.method = load_le16(record + 10);
        if (entry.method != 0 && entry.method != 8) {
            error = "ZIP compression method is not supported";
            return false;
        }
        entry.crc32 = load_le32(record + 16);
        entry.compressed_size = load_le32(record + 20);
        entry.uncompressed_size = load_le32(record + 24);
        const uint64_t name_length = load_le16(record + 28);
        const uint64_t next =
            at + 46 + name_length + load_le16(record + 30) + load_le16(record + 32);
        if (next > size) {
            error = "ZIP entry name is truncated";
            return false;
        }
        entry.local_offset = load_le32(record + 42);
        entry.name.assign((const char *)record + 46, name_length);
        for (char &c : entry.name)
            if (c == '\\') c = '/';
        if (!entry.name.empty() && entry.name.back() == '/') {
            entry.is_directory = true;
            entry.name.pop_back();
        }
        if (!safe_archive_name(entry.name)) {
            error = "unsafe ZIP path: " + shown(entry.name) + (entry.is_directory ? "/" : "");
            return false;
        }
        total += entry.uncompressed_size;
        if (total > kMaxExpanded) {
            error = "expanded archive exceeds the size limit";
            return false;
        }
        entries.push_back(std::move(entry));
        at = next;
    }
    for (const ArchiveEntry &entry : entries)
        if (!entry.is_directory && entry.name == "manifest.toml") return true;
    error = "archive has no root manifest.toml";
    return false;
}

// Writes one entry below the staging folder (step 9).
bool extract(const std::vector<uint8_t> &file, const ArchiveEntry &entry, const fs::path &staging,
             std::string &error) {
    std::error_code ec;
    const fs::path path = staging / fs::path(entry.name).lexically_normal();
    if (entry.is_directory) {
        ec = make_folders(path);
        if (ec) {
            error = "cannot create archive directory: " + ec.message();
            return false;
        }
        return true;
    }
    const uint64_t size = file.size();
    const uint8_t *data = file.data();
    const uint64_t local = entry.local_offset;
    if (local + 30 > size || load_le32(data + local) != 0x04034B50) {
        error = "ZIP local entry is invalid";
        return false;
    }
    const uint64_t start = local + 30 + load_le16(data + local + 26) + load_le16(data + local + 28);
    if (start + entry.compressed_size > size) {
        error = "ZIP entry payload is invalid";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (entry.method == 8) {
        if (!inflate_deflate(data + start, entry.compressed_size, entry.uncompressed_size, bytes)) {
            error = "cannot inflate ZIP entry: " + shown(entry.name);
            return false;
        }
    } else {
        if (entry.compressed_size != entry.uncompressed_size) {
            error = "stored ZIP entry has inconsistent size";
            return false;
        }
        bytes.assign(data + start, data + start + entry.compressed_size);
    }
    if (crc32_compute(bytes.data(), bytes.size()) != entry.crc32) {
        error = "ZIP entry checksum failed: " + shown(entry.name);
        return false;
    }
    ec = make_folders(path.parent_path());
    if (ec) {
        error = "cannot create archive parent directory: " + ec.message();
        return false;
    }
    FILE *out = fopen(path.c_str(), "wb");
    if (out) platform_keep_owner_access(fileno(out));
    bool written =
        out && (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    if (out && fclose(out) != 0) written = false;
    if (!written) {
        error = "cannot extract archive entry: " + shown(entry.name);
        return false;
    }
    return true;
}

// Flushes the folders whose entries a publish changed, so that the new
// names survive a power loss before anything old is deleted.
void sync_after_rename(const fs::path &staging, const fs::path &target) {
    platform_sync_folder_of(target.c_str());
    if (staging.parent_path() != target.parent_path()) platform_sync_folder_of(staging.c_str());
}

// Puts the staged tree in the place of the installed version at `target`
// so that a kill at any moment leaves one of the two whole there. Where the
// system can, the two are swapped in one step and the old version, now under
// the staging name, is deleted (a kill during that deletion leaves a staging
// folder, which the next start removes). Elsewhere the old version is moved
// aside to ".replacing-<stamp>" first; a kill between the two renames leaves
// no version at `target`, and the next start moves the set-aside copy back
// (mod_leftovers.cpp). The staged tree is on the disk before the swap, and
// the swap is before the old version is deleted, so a power cut leaves one
// whole version too.
bool replace_installed(Runtime &runtime, const fs::path &staging, const fs::path &target,
                       std::string &error) {
    std::error_code ignored;
    if (platform_swap_paths(staging.c_str(), target.c_str())) {
        sync_after_rename(staging, target);
        fs::remove_all(staging, ignored);
        return true;
    }
    const int swap_error = errno;
    if (!platform_swap_unsupported(swap_error)) {
        error = std::string("cannot replace the installed package: ") + strerror(swap_error);
        return false;
    }
    std::error_code ec;
    const fs::path aside = runtime.mods_dir / (".replacing-" + nanosecond_stamp());
    fs::rename(target, aside, ec);
    if (ec) {
        error = "cannot replace the installed package: " + ec.message();
        return false;
    }
    fs::rename(staging, target, ec);
    if (ec) {
        error = "cannot publish installed package: " + ec.message();
        fs::rename(aside, target, ignored);
        return false;
    }
    sync_after_rename(staging, target);
    fs::remove_all(aside, ignored);
    return true;
}

// Moves the staged tree to `target`, or in the place of the version there.
// Every staged file and folder is flushed to the disk first: a rename
// published before its files reach the disk can leave, after a power cut,
// a version whose files are empty or missing.
bool publish(Runtime &runtime, const fs::path &staging, const fs::path &target, bool occupied,
             std::string &error) {
    std::error_code ec = make_folders(target.parent_path());
    if (ec) {
        error = "cannot publish installed package: " + ec.message();
        return false;
    }
    // The staged tree, and the entry of the id's folder (perhaps just made).
    if (!platform_sync_tree(staging.c_str()) ||
        !platform_sync_folder_of(target.parent_path().c_str())) {
        error = std::string("cannot publish installed package: ") + strerror(errno);
        return false;
    }
    if (occupied) return replace_installed(runtime, staging, target, error);
    fs::rename(staging, target, ec);
    if (ec) {
        error = "cannot publish installed package: " + ec.message();
        return false;
    }
    sync_after_rename(staging, target);
    return true;
}

} // namespace

bool usable_version_folder(const std::string &version) {
    if (version.empty() || version == "." || version == ".." || drive_prefix(version)) return false;
    for (char c : version)
        if (c == '/' || c == '\\' || control_byte(c)) return false;
    return true;
}

std::string nanosecond_stamp() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

bool safe_archive_name(std::string_view name) {
    if (name.empty() || name.size() > 512) return false;
    for (char c : name)
        if (control_byte(c)) return false;
    if (name[0] == '/' || drive_prefix(name)) return false;
    // Readers turn a backslash into "/" before this check; one still here
    // is part of a file name that no reader would extract under that name.
    if (name.find('\\') != std::string_view::npos) return false;
    const fs::path normal = fs::path(std::string(name)).lexically_normal();
    if (normal.empty()) return false;
    for (const fs::path &part : normal) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == "..") return false;
    }
    return true;
}

bool inflate_deflate(const uint8_t *compressed, size_t length, size_t expected,
                     std::vector<uint8_t> &out) {
    out.assign(expected, 0);
    uint8_t none = 0;
    z_stream stream = {};
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    stream.next_in = const_cast<Bytef *>(compressed);
    stream.avail_in = (uInt)length;
    stream.next_out = expected ? out.data() : &none;
    stream.avail_out = (uInt)expected;
    const int result = inflate(&stream, Z_FINISH);
    const bool ok = result == Z_STREAM_END && stream.total_out == expected;
    inflateEnd(&stream);
    return ok;
}

bool install_archive(Runtime &runtime, const fs::path &archive, std::string &id,
                     std::string &version, std::string &error, bool replace) {
    if (archive.filename().extension() != ".snesmod") {
        error = "SNES mod archives must use the .snesmod extension";
        return false;
    }
    std::vector<uint8_t> file;
    if (!read_file(archive, file, &error)) return false;
    std::vector<ArchiveEntry> entries;
    if (!read_directory(file, entries, error)) return false;

    std::error_code ec = make_folders(runtime.mods_dir);
    const fs::path staging = runtime.mods_dir / (".staging-" + nanosecond_stamp());
    // A plain mkdir: two installs never share a staging folder.
    if (!ec && !fs::create_directory(staging, ec) && !ec)
        ec = std::make_error_code(std::errc::file_exists);
    if (!ec) {
        // Its owner lists and enters it whatever the umask.
        fs::permissions(staging, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    if (ec) {
        error = "cannot create staging directory: " + ec.message();
        return false;
    }
    auto fail = [&](const std::string &message) {
        error = message;
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return false;
    };
    std::string message;
    for (const ArchiveEntry &entry : entries)
        if (!extract(file, entry, staging, message)) return fail(message);
    file.clear();
    file.shrink_to_fit();

    Package package;
    if (!read_manifest(staging / "manifest.toml", package, &message)) return fail(message);
    if (package.id == kCoveragePackageId)
        return fail("Coverage Capture is an engine-owned mod; it cannot be replaced by a package.");
    if (!usable_version_folder(package.version))
        return fail("package version cannot be used as a folder name: " + shown(package.version));
    if (package.id.size() > kMaxIdBytes)
        return fail("package id is longer than " + std::to_string(kMaxIdBytes) +
                    " bytes: " + package.id);
    if (package.version.size() > kMaxVersionBytes)
        return fail("package version is longer than " + std::to_string(kMaxVersionBytes) +
                    " bytes: " + package.version);
    // A package for another game (or another ROM of this one) could never
    // be switched on without stopping PLAY: it is not taken in at all.
    if (!supports_catalog_target(runtime, package)) {
        const std::string made_for = package_made_for(runtime, package);
        const bool other_rom = made_for.rfind("another ROM", 0) == 0;
        return fail("This package is made for " + made_for + " and cannot be used with " +
                    (other_rom ? std::string("this ROM") : "this game (" + runtime.game_id + ")") +
                    ".");
    }
    const fs::path target =
        runtime.mods_dir / "packages" / fs::u8path(package.id) / fs::u8path(package.version);
    const bool occupied = fs::exists(fs::symlink_status(target, ec));
    if (occupied && !replace)
        return fail(package.id + " " + package.version + " is already installed");
    // Whatever happens next, the files at the target may change: what was
    // learnt about the version there no longer holds.
    forget_package_version(runtime, package.id, package.version);
    if (!publish(runtime, staging, target, occupied, message)) return fail(message);
    id = package.id;
    version = package.version;
    return true;
}

} // namespace Quarnel
