// Packing package folders on disk into stored archives: the exact bytes of a
// small tree written out here from the format's tables (and read back by
// python3's zipfile), the order and independence from creation order, times
// and permissions, the refusals with their messages, links, a round trip
// through the archive installer, and package digests through the C entry
// point over a real catalog, including versions the program replaces or
// removes on disk.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "runtime/crc32.h"
#include "runtime/sha256.h"

#include "support/host_files.h"
#include "support/le_bytes.h"
#include "support/mod_fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Quarnel;
namespace fs = std::filesystem;

namespace {

const std::string kSha = std::string(64, 'a');

void presentation_plugin(void) {}
const int kRegistered =
    snes_mod_register_presentation_plugin("test.writer.look", presentation_plugin);

std::string manifest(const std::string &id, const std::string &version,
                     const std::string &features = "") {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version +
           "\"\nname = \"Pack\"\n[[target]]\ngame_id = \"corvath\"\nrom_sha256 = \"" + kSha +
           "\"\n[[feature]]\nid = \"look\"\nname = \"Look\"\ndefault_enabled = false\n" + features;
}

std::string text(const std::vector<uint8_t> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void write_file(const fs::path &path, const std::string &content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.data(), (std::streamsize)content.size());
}

std::string sha256_hex(const std::vector<uint8_t> &bytes) {
    uint8_t hash[kSha256DigestSize];
    sha256_compute(bytes.data(), bytes.size(), hash);
    return hex32(hash);
}

// The entry names of a well-formed archive, in central-directory order.
std::vector<std::string> entry_names(const std::vector<uint8_t> &zip) {
    auto u16 = [&](size_t at) { return (uint32_t)zip[at] | ((uint32_t)zip[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    std::vector<std::string> names;
    if (zip.size() < 22) return names;
    const size_t end = zip.size() - 22;
    size_t at = u32(end + 16);
    for (uint32_t i = 0; i < u16(end + 8); i++) {
        const uint32_t length = u16(at + 28);
        names.emplace_back((const char *)zip.data() + at + 46, length);
        at += 46 + length;
    }
    return names;
}

bool pack(const fs::path &root, std::vector<uint8_t> &bytes, std::string &error) {
    bytes.clear();
    error.clear();
    return zip_store_tree(root, bytes, &error);
}

class ModArchiveWriter : public ModCatalogTest {
  protected:
    fs::path at(const std::string &name) { return fs::path(dir.file(name)); }
    fs::path version_folder(const std::string &id, const std::string &version) {
        return at("mods/packages") / id / version;
    }
    void open() {
        ASSERT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), "corvath", kSha.c_str()),
                  1)
            << snes_mod_runtime_last_error_c();
    }
    std::string digest_of(const char *id, const char *version) {
        char out[65] = "junk";
        if (snes_mod_runtime_package_digest_c(id, version, out, sizeof(out)) != 1) return "";
        return out;
    }
    // The archive of a tree made from `files` in a folder of its own.
    std::vector<uint8_t> archive_of(const std::string &name,
                                    const std::vector<std::pair<std::string, std::string>> &files) {
        for (const auto &[path, content] : files) write_file(at(name) / path, content);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(pack(at(name), bytes, error)) << error;
        return bytes;
    }
};

TEST_F(ModArchiveWriter, WritesTheFormatsBytesThatZipfileReads) {
    write_file(at("tree/b.txt"), "bee\n");
    write_file(at("tree/a/c.txt"), "");
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(pack(at("tree"), bytes, error)) << error;

    // Written out from the format's tables: stored entries, in path order.
    struct File {
        std::string name, data;
    } files[] = {{"a/c.txt", ""}, {"b.txt", "bee\n"}};
    std::string expected, directory;
    for (const File &f : files) {
        const uint32_t crc = crc32_compute(f.data.data(), f.data.size());
        const uint32_t offset = (uint32_t)expected.size();
        expected += "PK\x03\x04";
        le16(expected, 20), le16(expected, 0), le16(expected, 0), le16(expected, 0);
        le16(expected, 0), le32(expected, crc), le32(expected, (uint32_t)f.data.size());
        le32(expected, (uint32_t)f.data.size()), le16(expected, (uint32_t)f.name.size());
        le16(expected, 0);
        expected += f.name + f.data;
        directory += "PK\x01\x02";
        le16(directory, 20), le16(directory, 20), le16(directory, 0), le16(directory, 0);
        le16(directory, 0), le16(directory, 0), le32(directory, crc);
        le32(directory, (uint32_t)f.data.size()), le32(directory, (uint32_t)f.data.size());
        le16(directory, (uint32_t)f.name.size()), le16(directory, 0), le16(directory, 0);
        le16(directory, 0), le16(directory, 0), le32(directory, 0), le32(directory, offset);
        directory += f.name;
    }
    const uint32_t directory_offset = (uint32_t)expected.size();
    expected += directory + "PK\x05\x06";
    le16(expected, 0), le16(expected, 0), le16(expected, 2), le16(expected, 2);
    le32(expected, (uint32_t)directory.size()), le32(expected, directory_offset);
    le16(expected, 0);
    EXPECT_EQ(text(bytes), expected);

    write_file(at("out/tree.zip"), text(bytes));
    const std::string check = "python3 -c \"import zipfile,sys\n"
                              "z=zipfile.ZipFile(sys.argv[1])\n"
                              "assert z.testzip() is None\n"
                              "assert z.namelist()==['a/c.txt','b.txt'], z.namelist()\n"
                              "assert z.read('b.txt')==b'bee\\n'\n\" " +
                              dir.file("out/tree.zip");
    EXPECT_EQ(system(check.c_str()), 0);
}

TEST_F(ModArchiveWriter, BytesDependOnlyOnPathsAndContents) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a/z", "z"},
        {"a-b", "dash"},
        {"u/z.txt", "latin"},
        {"u/\xC3\xA9.txt", "e acute"},
        {"u/\xF0\x9F\x98\x80.txt", "beyond the basic plane"},
        {"u/\xEF\xBF\xBD.txt", "replacement character"},
        {"deep/er/still/file.bin", std::string(1000, '\x7F')},
        {"empty", ""},
    };
    for (const auto &[path, content] : files) write_file(at("one") / path, content);
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const fs::path path = at("two") / it->first;
        write_file(path, it->second);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(30000));
        fs::permissions(path, fs::perms::owner_read);
    }
    fs::create_directories(at("two/an/empty/folder"));
    std::vector<uint8_t> one, two;
    std::string error;
    ASSERT_TRUE(pack(at("one"), one, error)) << error;
    ASSERT_TRUE(pack(at("two"), two, error)) << error;
    EXPECT_EQ(text(one), text(two));
    EXPECT_EQ(sha256_hex(one), sha256_hex(two));
    // Component by component in UTF-16 order: a/z before a-b, and the
    // character outside the Basic Multilingual Plane (a surrogate pair)
    // before U+FFFD, as UTF-16 code units sort them.
    EXPECT_EQ(entry_names(one),
              (std::vector<std::string>{"a/z", "a-b", "deep/er/still/file.bin", "empty", "u/z.txt",
                                        "u/\xC3\xA9.txt", "u/\xF0\x9F\x98\x80.txt",
                                        "u/\xEF\xBF\xBD.txt"}));
}

TEST_F(ModArchiveWriter, RefusesWhatCannotBePackedWithItsMessage) {
    fs::create_directories(at("empty"));
    fs::create_directories(at("folders/a/b"));
    fs::create_directories(at("folders/c"));
    write_file(at("unsafe/ok.txt"), "ok");
    write_file(at("unsafe/bad\nname"), "x");
    // A reader would extract this name as the file b.txt in a folder a.
    write_file(at("backslash/a\\b.txt"), "x");
    // Larger than any archive may be; sparse, so it costs no disk.
    write_file(at("huge/manifest.toml"), "m");
    write_file(at("huge/big.bin"), "");
    fs::resize_file(at("huge/big.bin"), 268435457);
    for (int i = 0; i < 4097; i++) write_file(at("many") / ("f" + std::to_string(i)), "");
    struct Case {
        const char *root;
        std::string message;
    } cases[] = {
        {"empty", "package directory is empty"},
        {"folders", "package directory is empty"},
        {"missing", "package directory is empty"},
        {"many", "package has too many files"},
        {"unsafe", "unsafe path in package: bad\nname"},
        {"huge", "archive is too large"},
        {"backslash", "unsafe path in package: a\\b.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.root);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(pack(at(c.root), bytes, error));
        EXPECT_EQ(error, c.message);
    }
    if (geteuid() != 0) { // the superuser reads every file
        write_file(at("locked/secret"), "s");
        fs::permissions(at("locked/secret"), fs::perms::none);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(pack(at("locked"), bytes, error));
        EXPECT_EQ(error, "cannot open " + at("locked/secret").string());
    }
    // Exactly 4,096 files are packed.
    fs::remove(at("many/f4096"));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(pack(at("many"), bytes, error)) << error;
    EXPECT_EQ(entry_names(bytes).size(), 4096u);
}

TEST_F(ModArchiveWriter, LinksStayInsideThePackage) {
    write_file(at("pkg/real/f.txt"), "inside");
    write_file(at("secret.key"), "private key");
    fs::create_directory_symlink(at("pkg/real"), at("pkg/folder-link"));
    fs::create_symlink("real/f.txt", at("pkg/alias.txt"));
    fs::create_symlink(at("secret.key"), at("pkg/key-link"));
    fs::create_symlink("key-link", at("pkg/hop-link"));
    fs::create_symlink("../pkg/real/../../secret.key", at("pkg/dotted-link"));
    fs::create_symlink("nothing-there", at("pkg/dangling"));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(pack(at("pkg"), bytes, error)) << error;
    EXPECT_EQ(entry_names(bytes), (std::vector<std::string>{"alias.txt", "real/f.txt"}));
    const std::string all = text(bytes);
    EXPECT_EQ(all.find("private key"), std::string::npos);
    // The linked file's bytes appear under both names.
    EXPECT_NE(all.find("alias.txtinside"), std::string::npos);
    EXPECT_NE(all.find("real/f.txtinside"), std::string::npos);
    // A package root reached through a link is walked like any other.
    fs::create_directory_symlink(at("pkg"), at("pkg-link"));
    std::vector<uint8_t> again;
    ASSERT_TRUE(pack(at("pkg-link"), again, error)) << error;
    EXPECT_EQ(text(again), all);
}

TEST_F(ModArchiveWriter, InstalledArchiveRepacksToTheSameBytes) {
    write_file(at("in/manifest.toml"), manifest("test.pack", "1.0.0"));
    const std::string script =
        "import zipfile,sys\n"
        "m=open(sys.argv[1]+'/manifest.toml','rb').read()\n"
        "with zipfile.ZipFile(sys.argv[1]+'/a.snesmod','w') as z:\n"
        "    z.writestr('z/last.bin',b'\\x00\\xff'*700,zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('art/',b'')\n"
        "    z.writestr('manifest.toml',m,zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('art\\\\pic.bin',b'pixels'*50,zipfile.ZIP_STORED)\n"
        "    z.writestr('empty.bin',b'')\n"
        "    z.comment=b'written elsewhere'\n";
    write_file(at("in/make.py"), script);
    ASSERT_EQ(system(("python3 " + dir.file("in/make.py") + " " + dir.file("in")).c_str()), 0);
    Runtime first, second;
    first.mods_dir = at("first");
    second.mods_dir = at("second");
    for (Runtime *runtime : {&first, &second}) {
        runtime->game_id = "corvath";
        runtime->rom_sha256 = kSha;
    }
    std::string id, version, error;
    // The entry stored with a backslash separator installs as art/pic.bin.
    ASSERT_TRUE(install_archive(first, at("in/a.snesmod"), id, version, error, false)) << error;
    std::vector<uint8_t> packed;
    ASSERT_TRUE(pack(at("first/packages/test.pack/1.0.0"), packed, error)) << error;
    EXPECT_EQ(entry_names(packed), (std::vector<std::string>{"art/pic.bin", "empty.bin",
                                                             "manifest.toml", "z/last.bin"}));
    write_file(at("in/b.snesmod"), text(packed));
    ASSERT_TRUE(install_archive(second, at("in/b.snesmod"), id, version, error, false)) << error;
    std::vector<uint8_t> repacked;
    ASSERT_TRUE(pack(at("second/packages/test.pack/1.0.0"), repacked, error)) << error;
    EXPECT_EQ(text(repacked), text(packed));
}

TEST_F(ModArchiveWriter, DigestEntryPoint) {
    ASSERT_EQ(kRegistered, 1);
    write_file(version_folder("p", "1.0") / "manifest.toml", manifest("p", "1.0"));
    write_file(version_folder("p", "1.0") / "data.bin", "A");
    write_file(version_folder("p", "2.0") / "manifest.toml", manifest("p", "2.0"));
    write_file(version_folder("broken", "1.0") / "manifest.toml", manifest("broken", "1.0"));
    write_file(version_folder("broken", "1.0") / "bad\nname", "x");
    char out[65];
    // Nothing before the catalog is open.
    EXPECT_EQ(snes_mod_runtime_package_digest_c("p", "1.0", out, sizeof(out)), 0);
    open();
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(pack(version_folder("p", "1.0"), archive, error)) << error;
    const std::string expected = sha256_hex(archive);
    const std::string digest = digest_of("p", "1.0");
    EXPECT_EQ(digest, expected);
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The version in use is the highest until another is selected.
    EXPECT_NE(digest_of("p", nullptr), digest);
    state().selections["p"].version = "1.0";
    EXPECT_EQ(digest_of("p", ""), digest);
    struct Case {
        const char *id, *version;
        uint32_t capacity;
        bool buffer;
        int result;
        const char *left;
    } cases[] = {
        {"p", "1.0", 65, true, 1, digest.c_str()},
        {"p", "1.0", 64, true, 0, ""},
        {"p", "1.0", 1, true, 0, ""},
        {"p", "1.0", 0, true, 1, "junk"},
        {"p", "1.0", 65, false, 1, nullptr},
        {nullptr, "1.0", 65, true, 0, ""},
        {"p", "3.0", 65, true, 0, ""},
        {"absent", nullptr, 65, true, 0, ""},
        {kCoveragePackageId, nullptr, 65, true, 0, ""}, // no folder to pack
        {"broken", "1.0", 65, true, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id ? c.id : "(null)") + " " + std::to_string(c.capacity));
        char buffer[65] = "junk";
        EXPECT_EQ(snes_mod_runtime_package_digest_c(c.id, c.version, c.buffer ? buffer : nullptr,
                                                    c.capacity),
                  c.result);
        if (c.left) {
            EXPECT_STREQ(buffer, c.left);
        }
    }
    // A failed digest is not tried again while the catalog stays open,
    // even once the files could be packed.
    fs::remove(version_folder("broken", "1.0") / "bad\nname");
    EXPECT_EQ(digest_of("broken", "1.0"), "");
    open();
    EXPECT_EQ(digest_of("broken", "1.0").size(), 64u);
}

TEST_F(ModArchiveWriter, VersionsTheProgramReplacesGetFreshIdentity) {
    ASSERT_EQ(kRegistered, 1);
    const std::string look = "[[plugin]]\nfeature = \"look\"\nid = \"test.writer.look\"\n"
                             "[[feature]]\nid = \"tint\"\nname = \"Tint\"\n"
                             "presentation_only = true\n"
                             "[[plugin]]\nfeature = \"tint\"\nid = \"test.writer.look\"\n";
    write_file(version_folder("p", "1.0") / "manifest.toml", manifest("p", "1.0", look));
    open();
    const std::string a = digest_of("p", "1.0");
    ASSERT_EQ(a.size(), 64u);
    const Package &before = state().packages["p"]["1.0"];
    ASSERT_TRUE(claim_admissible(state(), before, *find_feature(before, "tint")));

    // B: the same id and version, shipping a file beside its manifest.
    const std::vector<uint8_t> b =
        archive_of("b", {{"manifest.toml", manifest("p", "1.0", look)}, {"art/extra.bin", "B"}});
    write_file(at("in/b.snesmod"), text(b));
    std::string id, version, error;
    ASSERT_TRUE(install_archive(state(), at("in/b.snesmod"), id, version, error, true)) << error;
    std::string message;
    ASSERT_TRUE(scan(state(), message)) << message;
    EXPECT_EQ(digest_of("p", "1.0"), sha256_hex(b));
    const Package &replaced = state().packages["p"]["1.0"];
    EXPECT_FALSE(claim_admissible(state(), replaced, *find_feature(replaced, "tint")));

    // Removed through the launcher's table, then installed again as C.
    const RedavaLauncherCModProvider *p = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->remove(nullptr, "p", "1.0"), 1) << p->last_error(nullptr);
    const std::vector<uint8_t> c = archive_of("c", {{"manifest.toml", manifest("p", "1.0", look)}});
    write_file(at("in/c.snesmod"), text(c));
    ASSERT_EQ(p->install(nullptr, dir.file("in/c.snesmod").c_str()), 1) << p->last_error(nullptr);
    EXPECT_EQ(digest_of("p", "1.0"), sha256_hex(c));
    EXPECT_EQ(sha256_hex(c), a); // the same files as the first version
    const Package &again = state().packages["p"]["1.0"];
    EXPECT_TRUE(claim_admissible(state(), again, *find_feature(again, "tint")));
}

} // namespace
