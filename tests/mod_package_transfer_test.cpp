// Sending packages between two catalogs on one machine through the C entry
// points: a package exported from one mods folder and installed into
// another with its digest, the refusals of both entry points with their
// messages (nothing written, nothing left behind), and a seeded run of
// mutated archives installed as a hostile peer would send them.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"
#include "runtime/sha256.h"

#include "support/archive_mutation.h"
#include "support/file_tree.h"
#include "support/fuzz_cases.h"
#include "support/host_files.h"
#include "support/mod_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

using namespace Quarnel;
namespace fs = std::filesystem;

namespace {

// Sixty-four hex characters, given as the game's ROM digest both in each manifest and at
// initialize.
const std::string kSha = std::string(64, 'a');

std::string manifest(const std::string &id, const std::string &version,
                     const std::string &name = "Pack") {
    // Every package gets the same target and one feature, look, off by default.
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" +
           name + "\"\n[[target]]\ngame_id = \"corvath\"\nrom_sha256 = \"" + kSha +
           "\"\n[[feature]]\nid = \"look\"\nname = \"Look\"\ndefault_enabled = false\n";
}

// Every path below `root` with the size of each file: what a test compares
// to see that nothing was written.
std::set<std::string> listing(const fs::path &root) {
    // Folders end in '/', files carry their size, so creating, deleting or resizing anything
    // changes the set.
    std::set<std::string> names;
    for (const auto &item : fs::recursive_directory_iterator(root))
        names.insert(item.path().string() +
                     (item.is_regular_file() ? " " + std::to_string(item.file_size()) : "/"));
    return names;
}

// Names in the mods folder left by an install that did not clean up.
std::vector<std::string> temporaries(const fs::path &mods) {
    std::vector<std::string> left;
    // The error code makes a missing folder give an empty list instead of throwing.
    std::error_code ec;
    for (const auto &item : fs::directory_iterator(mods, ec)) {
        const std::string name = item.path().filename().string();
        // Names starting with one of the three work-in-progress prefixes.
        if (name.rfind(".incoming-", 0) == 0 || name.rfind(".staging-", 0) == 0 ||
            name.rfind(".replacing-", 0) == 0)
            left.push_back(name);
    }
    return left;
}

std::string sha256_hex(const std::string &bytes) {
    uint8_t hash[kSha256DigestSize];
    sha256_compute(bytes.data(), bytes.size(), hash);
    return hex32(hash);
}

// What one export call left: result, archive bytes, digest text and message.
struct Export {
    int result = 0;
    std::string bytes, digest, message;
    bool cleared = false; // block null and size 0
};

Export export_package(const char *id, const char *version, bool with_digest = true,
                      uint32_t digest_capacity = 65) {
    Export out;
    // Starting non-null with size 77 shows whether a refusal resets both to null and 0.
    void *block = (void *)&out; // not null, to see it cleared
    uint32_t size = 77;
    // "junk" in each buffer shows whether the call overwrote it.
    char digest[80] = "junk", message[256] = "junk";
    out.result = snes_mod_runtime_export_package_c(id, version, &block, &size,
                                                   with_digest ? digest : nullptr, digest_capacity,
                                                   message, sizeof(message));
    out.cleared = block == nullptr && size == 0;
    // The block is handed back through free_blob, which is called even when block is null.
    if (block) out.bytes.assign((const char *)block, size);
    snes_mod_runtime_free_blob_c(block);
    out.digest = with_digest ? digest : "";
    out.message = message;
    return out;
}

struct Install {
    int result = 0;
    std::string id, version, message;
};

Install install_blob(const void *data, uint32_t size, const char *digest) {
    Install out;
    // The buffers start as "junk"; the refusal cases expect id and version emptied and the message
    // written.
    char id[128] = "junk", version[64] = "junk", message[256] = "junk";
    out.result = snes_mod_runtime_install_blob_c(data, size, digest, id, sizeof(id), version,
                                                 sizeof(version), message, sizeof(message));
    out.id = id;
    out.version = version;
    out.message = message;
    return out;
}

Install install_blob(const std::string &bytes, const std::string &digest) {
    return install_blob(bytes.data(), (uint32_t)bytes.size(), digest.c_str());
}

// A binary file, a nested path and an empty file, so transfers must keep sizes, folders and
// zero-length entries.
const FileTree kPackage = {{"art/pic.bin", std::string(300, '\x01') + "tail"},
                           {"deep/er/x.txt", "deep"},
                           {"empty.bin", ""}};

class ModPackageTransfer : public ModCatalogTest {
  protected:
    fs::path mods(const std::string &name) { return fs::path(root) / name; }
    fs::path version_folder(const std::string &name, const std::string &id,
                            const std::string &version) {
        return mods(name) / "packages" / id / version;
    }
    void install(const std::string &name, const std::string &id, const std::string &version,
                 FileTree files) {
        // The manifest is always generated from id and version, replacing any manifest.toml in the
        // given tree.
        files["manifest.toml"] = manifest(id, version);
        write_file_tree(version_folder(name, id, version), files);
    }
    void open(const std::string &name) {
        ASSERT_EQ(snes_mod_runtime_initialize_c(mods(name).c_str(), "corvath", kSha.c_str()), 1)
            << snes_mod_runtime_last_error_c();
    }
    // The return value is ignored; a refusal leaves the string empty.
    std::string digest_of(const char *id, const char *version) {
        char out[65] = "";
        snes_mod_runtime_package_digest_c(id, version, out, sizeof(out));
        return out;
    }
    std::string root = dir.path();
};

TEST_F(ModPackageTransfer, PeerToPeerGivesTheSameBytesAndDigest) {
    install("a", "p", "1.0", kPackage);
    // b already has p at 2.0, selected, so the install must also switch the selection.
    install("b", "p", "2.0", {{"other.txt", "newer"}});
    open("a");
    const Export sent = export_package("p", "1.0");
    ASSERT_EQ(sent.result, 1) << sent.message;
    EXPECT_EQ(sent.message, "");
    // The reported digest is the SHA-256 of the exported bytes and equals the catalog's own digest
    // of the package.
    EXPECT_EQ(sent.digest, sha256_hex(sent.bytes));
    EXPECT_EQ(sent.digest, digest_of("p", "1.0"));

    open("b");
    // A sentinel: a successful install must leave the last error alone.
    state().last_error = "left alone";
    ASSERT_EQ(state().selections["p"].version, "2.0");
    const Install got = install_blob(sent.bytes, sent.digest);
    ASSERT_EQ(got.result, 1) << got.message;
    EXPECT_EQ(got.id, "p");
    EXPECT_EQ(got.version, "1.0");
    EXPECT_EQ(got.message, "");
    EXPECT_EQ(state().selections["p"].version, "1.0");
    EXPECT_EQ(selected_package(state(), "p")->version, "1.0");
    EXPECT_EQ(state().last_error, "left alone");
    // The installed folder holds exactly the files of the source folder.
    EXPECT_EQ(read_file_tree(version_folder("b", "p", "1.0")),
              read_file_tree(version_folder("a", "p", "1.0")));
    EXPECT_EQ(digest_of("p", "1.0"), sent.digest);
    // A second export from the receiving catalog gives the same bytes, so exporting the same files
    // is repeatable.
    const Export again = export_package("p", "1.0");
    EXPECT_EQ(again.bytes, sent.bytes);
    EXPECT_EQ(again.digest, sent.digest);
    EXPECT_TRUE(temporaries(mods("b")).empty());
    // The install switches the selection in memory only; no state.toml appears.
    EXPECT_FALSE(fs::exists(mods("b") / "state.toml"));
}

TEST_F(ModPackageTransfer, InstallRefusesWithoutWritingAnything) {
    install("mods", "p", "1.0", {{"old.txt", "old"}});
    install("new", "p", "1.0", {{"new.txt", "new"}});
    // q's manifest is replaced by another file, giving an archive without a root manifest.toml.
    install("none", "q", "1.0", {});
    fs::remove(version_folder("none", "q", "1.0") / "manifest.toml");
    write_text_file((version_folder("none", "q", "1.0") / "a.txt").string(), "no manifest");
    std::vector<uint8_t> packed, unlisted;
    ASSERT_TRUE(zip_store_tree(version_folder("new", "p", "1.0"), packed, nullptr));
    ASSERT_TRUE(zip_store_tree(version_folder("none", "q", "1.0"), unlisted, nullptr));
    const std::string blob(packed.begin(), packed.end());
    const std::string no_manifest(unlisted.begin(), unlisted.end());
    const std::string d = sha256_hex(blob);
    const std::string noise(40, 'Q');
    // Digests that differ from d by a leading blank, a trailing blank or a missing last character;
    // each is a mismatch.
    const std::string spaced = " " + d, trailing = d + " ", short_digest = d.substr(0, 63);
    const std::string noise_digest = sha256_hex(noise), unlisted_digest = sha256_hex(no_manifest);
    open("mods");
    const std::string old_digest = digest_of("p", "1.0");
    // A block larger than any archive; untouched pages cost no memory.
    void *huge = calloc(268435457, 1);
    ASSERT_NE(huge, nullptr);
    const std::string mismatch =
        "the package that arrived is not the one the host sent (digest mismatch); nothing was "
        "installed";
    // Missing data and the size limit are answered with their own messages, not a digest mismatch,
    // and only bytes whose digest matches reach the ZIP reader, as the noise case shows.
    struct Case {
        const void *data;
        uint32_t size;
        const char *digest;
        std::string message;
    } cases[] = {
        {nullptr, 10, d.c_str(), "nothing was received"},
        {blob.data(), 0, d.c_str(), "nothing was received"},
        {blob.data(), (uint32_t)blob.size(), nullptr,
         "refusing to install without a digest to check against"},
        {blob.data(), (uint32_t)blob.size(), "",
         "refusing to install without a digest to check against"},
        {huge, 268435457, d.c_str(), "archive is too large"},
        {blob.data(), (uint32_t)blob.size(), spaced.c_str(), mismatch},
        {blob.data(), (uint32_t)blob.size(), trailing.c_str(), mismatch},
        {blob.data(), (uint32_t)blob.size(), short_digest.c_str(), mismatch},
        {blob.data(), (uint32_t)blob.size(), noise_digest.c_str(), mismatch},
        {noise.data(), (uint32_t)noise.size(), noise_digest.c_str(), "ZIP end record is missing"},
        {no_manifest.data(), (uint32_t)no_manifest.size(), unlisted_digest.c_str(),
         "archive has no root manifest.toml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const auto before = listing(root);
        const Install got = install_blob(c.data, c.size, c.digest);
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.message, c.message);
        EXPECT_EQ(got.id, "");
        EXPECT_EQ(got.version, "");
        // Each refusal leaves every path and size under root as it was.
        EXPECT_EQ(listing(root), before);
    }
    free(huge);

    // The digest in capitals is the same digest; the installed version's
    // files are replaced and its digest follows them.
    std::string upper = d;
    for (char &c : upper) c = (char)toupper((unsigned char)c);
    // The digest in capitals is accepted as the same digest.
    const Install got = install_blob(blob, upper);
    ASSERT_EQ(got.result, 1) << got.message;
    EXPECT_EQ(read_file_tree(version_folder("mods", "p", "1.0")),
              read_file_tree(version_folder("new", "p", "1.0")));
    // p 1.0 already existed with other files, so its digest moves to that of the installed
    // archive.
    EXPECT_NE(old_digest, d);
    EXPECT_EQ(digest_of("p", "1.0"), d);
    EXPECT_TRUE(temporaries(mods("mods")).empty());

    // A mods folder that cannot hold the incoming file (a file stands in
    // its place).
    write_text_file(dir.file("plain-file"), "x");
    // mods_dir now names a plain file, so nothing can be written inside it.
    state().mods_dir = dir.file("plain-file");
    const Install unwritable = install_blob(blob, d);
    EXPECT_EQ(unwritable.result, 0);
    EXPECT_EQ(unwritable.message, "cannot write the incoming package");
    // The file in the way is left unchanged.
    EXPECT_EQ(read_text_file(dir.file("plain-file")), "x");

    // A fresh Runtime is uninitialized, so install refuses with that message.
    state() = Runtime();
    const Install closed = install_blob(blob, d);
    EXPECT_EQ(closed.message, "mod runtime is not initialized");
    EXPECT_EQ(closed.result, 0);
}

TEST_F(ModPackageTransfer, ExportRefusals) {
    install("mods", "p", "1.0", kPackage);
    // Before initialize, export refuses with the runtime's message.
    EXPECT_EQ(export_package("p", "1.0").message, "mod runtime is not initialized");
    open("mods");
    void *block = nullptr;
    uint32_t size = 0;
    // A null block pointer or a null size pointer gives result 0.
    EXPECT_EQ(snes_mod_runtime_export_package_c("p", "1.0", nullptr, &size, nullptr, 0, nullptr, 0),
              0);
    EXPECT_EQ(
        snes_mod_runtime_export_package_c("p", "1.0", &block, nullptr, nullptr, 0, nullptr, 0), 0);
    // A digest buffer needs 65 bytes, 64 hex characters and a NUL, so 64 or 0 is too small, while
    // without a digest buffer capacity 0 is fine; the built-in package at 1.0.0 has no files to
    // export.
    struct Case {
        const char *id, *version;
        bool with_digest;
        uint32_t capacity;
        int result;
        std::string message;
    } cases[] = {
        {nullptr, "1.0", true, 65, 0, "bad arguments"},
        {"p", nullptr, true, 65, 0, "bad arguments"},
        {"ghost", "1.0", true, 65, 0, "not installed: ghost"},
        {"p", "9", true, 65, 0, "p is not installed at version 9"},
        {"p", "", true, 65, 0, "p is not installed at version "},
        {kCoveragePackageId, "1.0.0", true, 65, 0, "package directory is empty"},
        {"p", "1.0", true, 64, 0, "digest buffer too small"},
        {"p", "1.0", true, 0, 0, "digest buffer too small"},
        {"p", "1.0", true, 65, 1, ""},
        {"p", "1.0", false, 0, 1, ""},
    };
    const std::string digest = digest_of("p", "1.0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const Export got = export_package(c.id, c.version, c.with_digest, c.capacity);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.message, c.message);
        if (c.result) {
            // On success the bytes hash to the catalog's digest of the package.
            EXPECT_EQ(sha256_hex(got.bytes), digest);
            if (c.with_digest) {
                EXPECT_EQ(got.digest, digest);
            }
        } else {
            // Every refusal resets block and size.
            EXPECT_TRUE(got.cleared);
            if (c.with_digest && c.capacity) {
                // The digest buffer is emptied on refusal.
                EXPECT_EQ(got.digest, "");
            }
        }
    }
    EXPECT_TRUE(temporaries(mods("mods")).empty());
}

// The files a ZIP archive holds as the archive installer extracts them
// (names normalised, a later duplicate winning); false when the test's own
// reading fails.
bool archive_files(const std::string &zip, FileTree &files) {
    // Little-endian 16- and 32-bit readers, as ZIP stores its integers.
    auto u16 = [&](uint64_t at) {
        return (uint32_t)(uint8_t)zip[at] | ((uint32_t)(uint8_t)zip[at + 1] << 8);
    };
    auto u32 = [&](uint64_t at) { return u16(at) | (u16(at + 2) << 16); };
    // The end record is at least 22 bytes, so the search starts 22 bytes before the end and walks
    // back to its signature; false when offset 0 passes without one.
    uint64_t end = zip.size() - 22;
    while (u32(end) != 0x06054B50)
        if (end-- == 0) return false;
    // The end record gives the central directory's offset at +16 and its entry count at +10.
    uint64_t at = u32(end + 16);
    for (uint32_t i = 0; i < u16(end + 10); i++) {
        // Each central record has 46 fixed bytes, then name, extra field and comment, whose
        // lengths sit at +28, +30 and +32; method, sizes and local header offset come from the
        // fixed part.
        std::string name = zip.substr(at + 46, u16(at + 28));
        const uint32_t method = u16(at + 10), csize = u32(at + 20), usize = u32(at + 24);
        const uint64_t local = u32(at + 42);
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
        std::replace(name.begin(), name.end(), '\\', '/');
        // Names ending in '/' are folders and yield no file.
        if (name.empty() || name.back() == '/') continue;
        const std::string payload =
            zip.substr(local + 30 + u16(local + 26) + u16(local + 28), csize);
        std::string data(usize, '\0');
        // Method 8 is deflate, read as a raw stream with window bits -15; any other method is
        // copied as stored.
        if (method == 8) {
            uLongf length = usize;
            z_stream stream = {};
            inflateInit2(&stream, -15);
            stream.next_in = (Bytef *)payload.data();
            stream.avail_in = (uInt)payload.size();
            stream.next_out = (Bytef *)data.data();
            stream.avail_out = (uInt)length;
            const bool ok = inflate(&stream, Z_FINISH) == Z_STREAM_END;
            inflateEnd(&stream);
            if (!ok) return false;
        } else {
            data = payload;
        }
        // Names are normalised, so a later entry with an equivalent path overwrites an earlier one
        // in the map.
        files[fs::path(name).lexically_normal().generic_string()] = data;
    }
    return true;
}

TEST_F(ModPackageTransfer, HostileTransfersLeaveOneWholeVersionOrNothing) {
    // Each install that passes the digest writes the incoming file flushed
    // to the disk; a folder in memory, where the system has one, keeps
    // that quick.
    char memory[] = "/dev/shm/corvath_transfer_XXXXXX";
    const bool in_memory = mkdtemp(memory) != nullptr;
    if (in_memory) root = memory;
    install("mods", "p", "1.0", kPackage);
    // An untouched copy of p 1.0 to put back after a mutated archive installs over it.
    fs::copy(mods("mods"), mods("pristine"), fs::copy_options::recursive);
    open("mods");
    // The exported archive is the seed every round mutates.
    const std::string seed = export_package("p", "1.0").bytes;
    ASSERT_FALSE(seed.empty());
    // Where the structures start: each local header and its data, each
    // central-directory record, the end record.
    std::vector<size_t> boundaries = {seed.size() - 22};
    {
        // The central directory offset, read from the low three bytes of its field in the end
        // record.
        size_t at = (uint8_t)seed[seed.size() - 6] | (uint8_t)seed[seed.size() - 5] << 8 |
                    (uint8_t)seed[seed.size() - 4] << 16;
        while (at < seed.size() - 22) {
            const size_t name = (uint8_t)seed[at + 28] | (uint8_t)seed[at + 29] << 8;
            const size_t local =
                (uint8_t)seed[at + 42] | (uint8_t)seed[at + 43] << 8 | (uint8_t)seed[at + 44] << 16;
            // For each central record: its start, its local header and the start of that entry's
            // data, taken as 30 + name length, which holds when the local header has no extra
            // field.
            boundaries.insert(boundaries.end(), {at, local, local + 30 + name});
            // Steps by 46 + name length only, which holds while records carry no extra field or
            // comment.
            at += 46 + name;
        }
    }
    // Fixed seed: every run mutates the same way.
    std::mt19937 random(70);
    const int cases = fuzz_case_count(2000);
    int installed = 0;
    for (int round = 0; round < cases && !HasFailure(); round++) {
        std::string bytes = seed;
        mutate_archive(bytes, boundaries, random);
        std::string digest = sha256_hex(bytes);
        // One round in eight flips the low bit of one digest character, so the digest no longer
        // matches the bytes.
        if (random() % 8 == 0) digest[random() % 64] ^= 1; // another digest
        // Capacity 0 to 139 within a 160-byte message buffer; id and version are 64-byte buffers
        // given capacity 48, leaving byte 48 as a sentinel.
        const uint32_t capacity = random() % 140;
        char id[64], version[64], message[160];
        memset(id, 0x7E, sizeof(id));
        memset(version, 0x7E, sizeof(version));
        memset(message, 0x7E, sizeof(message));
        // Taken before the call; after a success is undone, the tree must be back to this.
        const auto before = listing(root);
        const int result =
            snes_mod_runtime_install_blob_c(bytes.data(), (uint32_t)bytes.size(), digest.c_str(),
                                            id, 48, version, 48, message, capacity);
        ASSERT_TRUE(result == 0 || result == 1) << result;
        for (size_t at = capacity; at < sizeof(message); at++)
            ASSERT_EQ(message[at], 0x7E) << "message written past its buffer";
        ASSERT_EQ(id[48], 0x7E);
        ASSERT_EQ(version[48], 0x7E);
        // No work-in-progress names remain after a success or a refusal.
        ASSERT_TRUE(temporaries(mods("mods")).empty());
        if (result == 1) {
            installed++;
            ASSERT_LT(strlen(id), 48u);
            const fs::path folder = version_folder("mods", id, version);
            FileTree expected;
            // The installed folder must hold exactly the files the test reads from the same bytes.
            ASSERT_TRUE(archive_files(bytes, expected));
            EXPECT_EQ(read_file_tree(folder), expected);
            // Undoing the install: p 1.0 is restored from the pristine copy, any other version is
            // removed, and its id folder too once empty.
            fs::remove_all(folder);
            if (std::string(id) == "p" && std::string(version) == "1.0")
                fs::copy(version_folder("pristine", "p", "1.0"), folder,
                         fs::copy_options::recursive);
            else if (fs::is_empty(folder.parent_path()))
                fs::remove(folder.parent_path());
        } else if (capacity) {
            EXPECT_LT(strnlen(message, capacity), capacity);
            // A refusal writes a non-empty message whenever there is room for a byte beyond the
            // NUL.
            EXPECT_TRUE(capacity == 1 || message[0] != 0);
        }
        ASSERT_EQ(listing(root), before) << message;
    }
    // At least one mutated archive must install, or the success path was never checked.
    EXPECT_GT(installed, 0);
    if (in_memory) fs::remove_all(memory);
}

} // namespace
