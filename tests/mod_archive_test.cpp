// Installing ".snesmod" archives written on disk at test time: archives made
// by python3's zipfile module and by a small writer here for the malformed
// ones, a table of hostile archives (each refused with its message, leaving
// the whole folder tree as it was), accepted unusual archives and DEFLATE
// streams, a seeded run over mutated archives, and the provider's install
// slot.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "runtime/crc32.h"
#include "runtime/tier2_capture.h"

#include "support/archive_mutation.h"
#include "support/host_files.h"
#include "support/le_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

using namespace Quarnel;
namespace fs = std::filesystem;

namespace {

// The 64-character hash is both every manifest's rom_sha256 and the runtime's ROM hash, so
// packages built here target this ROM unless a test rewrites it.
const std::string kSha = std::string(64, 'a');

// Splices id and version into the TOML text without escaping, so a version holding a backslash
// sequence reaches the manifest parser as TOML source and is decoded there.
std::string manifest(const std::string &id = "test.pack", const std::string &version = "1.0.0") {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version +
           "\"\nname = \"Pack\"\n[[target]]\ngame_id = \"corvath\"\nrom_sha256 = \"" + kSha +
           "\"\n[[feature]]\nid = \"look\"\nname = \"Look\"\ndefault_enabled = false\n";
}

// Window bits of -15 give a raw DEFLATE stream with no zlib header or trailer, which is what a ZIP
// method-8 payload holds. The output is sized from deflateBound plus slack so that one Z_FINISH
// call ends the stream, then trimmed to total_out.
std::string deflate_raw(const std::string &data) {
    z_stream stream = {};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = (Bytef *)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = (Bytef *)out.data();
    stream.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One entry of the test-side writer; the overrides make malformed records.
struct Entry {
    // Written as-is into both the local header and the central record; name_length can change only
    // the length the central record declares.
    std::string name;
    std::string data;
    int method = 0;           // 0 stored, 8 deflated (by zlib unless `raw` is set)
    std::string raw;          // compressed bytes used as they are
    uint16_t flags = 0;       // bit 3 appends a data descriptor
    int64_t usize = -1;       // declared uncompressed size
    int64_t csize = -1;       // declared compressed size
    int64_t crc = -1;         // declared CRC-32
    int64_t local = -1;       // declared local header offset
    int64_t name_length = -1; // declared name length in the record
};

// Lays out local headers with their payloads, then the central directory, then the end record.
// Each field left at -1 is computed from the real layout.
struct Zip {
    std::vector<Entry> entries;
    std::string comment;
    int64_t count = -1;             // declared record count
    int64_t offset = -1;            // declared central directory offset
    std::vector<size_t> boundaries; // offsets where structures start, filled by bytes()

    std::string bytes() {
        std::string out, directory;
        boundaries.clear();
        for (const Entry &e : entries) {
            // Payload choice: raw wins when set, method 8 with no raw deflates data, and any other
            // method stores data unchanged, so an unknown method such as 12 still carries readable
            // bytes.
            std::string payload = e.raw;
            if (e.method == 8 && e.raw.empty()) payload = deflate_raw(e.data);
            if (e.method != 8) payload = e.data;
            // The default CRC is taken over the uncompressed data, never the payload, as ZIP
            // requires.
            uint32_t crc =
                e.crc >= 0 ? (uint32_t)e.crc : crc32_compute(e.data.data(), e.data.size());
            uint32_t csize = e.csize >= 0 ? (uint32_t)e.csize : (uint32_t)payload.size();
            uint32_t usize = e.usize >= 0 ? (uint32_t)e.usize : (uint32_t)e.data.size();
            // By default the local offset is where this entry's header starts, measured before the
            // header is appended.
            uint32_t local = e.local >= 0 ? (uint32_t)e.local : (uint32_t)out.size();
            // Boundaries collect, in order, each local header start, each payload start, each
            // descriptor start, the directory start and the end record start.
            boundaries.push_back(out.size());
            // With flag bit 3 the local header carries zeros for CRC and sizes, and the real
            // values follow the payload in a descriptor.
            bool descriptor = e.flags & 8;
            le32(out, 0x04034B50);
            le16(out, 20);
            le16(out, e.flags);
            le16(out, (uint32_t)e.method);
            // Modification time and date are zero, and the extra field is empty in both record
            // kinds.
            le32(out, 0);
            le32(out, descriptor ? 0 : crc);
            le32(out, descriptor ? 0 : csize);
            le32(out, descriptor ? 0 : usize);
            le16(out, (uint32_t)e.name.size());
            le16(out, 0);
            out += e.name;
            boundaries.push_back(out.size());
            out += payload;
            if (descriptor) {
                boundaries.push_back(out.size());
                le32(out, 0x08074B50);
                le32(out, crc);
                le32(out, csize);
                le32(out, usize);
            }
            le32(directory, 0x02014B50);
            le16(directory, 20);
            le16(directory, 20);
            le16(directory, e.flags);
            le16(directory, (uint32_t)e.method);
            le32(directory, 0);
            le32(directory, crc);
            le32(directory, csize);
            le32(directory, usize);
            // Only the declared length changes; the real name bytes are still appended, so 0xFFFF
            // makes a reader run past the end of the directory.
            le16(directory, e.name_length >= 0 ? (uint32_t)e.name_length : (uint32_t)e.name.size());
            // Extra length, comment length, disk number, internal attributes, then external
            // attributes, all zero.
            le16(directory, 0);
            le16(directory, 0);
            le16(directory, 0);
            le16(directory, 0);
            le32(directory, 0);
            le32(directory, local);
            directory += e.name;
        }
        const size_t at = out.size();
        boundaries.push_back(at);
        out += directory;
        boundaries.push_back(out.size());
        // Disk numbers are zero. The record count is written twice, for this disk and in total,
        // while the directory size is always the real one even when the count is overridden.
        le32(out, 0x06054B50);
        le16(out, 0);
        le16(out, 0);
        const uint32_t n = count >= 0 ? (uint32_t)count : (uint32_t)entries.size();
        le16(out, n);
        le16(out, n);
        le32(out, (uint32_t)directory.size());
        le32(out, offset >= 0 ? (uint32_t)offset : (uint32_t)at);
        le16(out, (uint32_t)comment.size());
        out += comment;
        return out;
    }
};

// Entry 0 is the manifest and entry 1 is a 304-byte file, 300 'x' plus "tail". The hostile table
// edits entry 1 so that the manifest stays readable. The method applies to both entries.
Zip package(const std::string &text = manifest(), int method = 8) {
    Zip zip;
    Entry m;
    m.name = "manifest.toml";
    m.data = text;
    m.method = method;
    Entry f;
    f.name = "art/pic.bin";
    f.data = std::string(300, 'x') + "tail";
    f.method = method;
    zip.entries = {m, f};
    return zip;
}

// Bits least-significant first; Huffman codes most-significant first.
struct BitWriter {
    std::string out;
    uint32_t buffer = 0;
    int count = 0;
    // Packs the low n bits of value into the current byte starting from its lowest free bit, and
    // writes the byte out each time eight bits have gathered.
    void bits(uint32_t value, int n) {
        for (int i = 0; i < n; i++) {
            buffer |= ((value >> i) & 1) << count;
            if (++count == 8) flush();
        }
    }
    // Feeds bits from the most significant down, so a Huffman code reaches the reader in the order
    // it decodes them.
    void code(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; i--) bits((value >> i) & 1, 1);
    }
    void flush() {
        out.push_back((char)buffer);
        buffer = 0;
        count = 0;
    }
    // Pads the partial byte with zeros. A stored block needs this before its LEN and NLEN fields.
    void align() {
        if (count) flush();
    }
    // The fixed literal/length code of DEFLATE: 0–143 use 8 bits from 0x30, 144–255 use 9 bits
    // from 0x190, 256–279 use 7 bits from 0, and 280–287 use 8 bits from 0xC0. For example, symbol
    // 257 becomes the 7-bit code 0000001.
    void fixed(int symbol) {
        if (symbol <= 143)
            code(0x30 + symbol, 8);
        else if (symbol <= 255)
            code(0x190 + symbol - 144, 9);
        else if (symbol <= 279)
            code(symbol - 256, 7);
        else
            code(0xC0 + symbol - 280, 8);
    }
};

void write_bytes(const std::string &path, const std::string &bytes) {
    // Binary mode keeps bytes unaltered. The temporary stream closes at the end of the statement,
    // so the file is complete before anything reads it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

class ModArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        // The capture variables are cleared and the coverage folder points into a temporary
        // directory, so the environment of one run cannot change what another test sees.
        unsetenv("QUARNEL_TIER2_CAPTURE");
        unsetenv("QUARNEL_TIER2");
        setenv("QUARNEL_COVERAGE_DIR", coverage.path().c_str(), 1);
        tier2_capture_configure(0, -1, -1);
        tier2_capture_set_selection(0);
        fs::create_directories(dir.file("in"));
        // The preinstalled other.pack 2.0.0 gives the duplicate checks something to collide with
        // and is part of every listing snapshot.
        fs::create_directories(dir.file("mods/packages/other.pack/2.0.0"));
        write_text_file(dir.file("mods/packages/other.pack/2.0.0/manifest.toml"),
                        manifest("other.pack", "2.0.0"));
        // The runtime targets the same game and ROM hash that manifest() writes, so the default
        // package matches.
        runtime.mods_dir = dir.file("mods");
        runtime.game_id = "corvath";
        runtime.rom_sha256 = kSha;
    }
    void TearDown() override {
        // Resets the shared state() that the provider tests fill through
        // snes_mod_runtime_initialize_c and read back through state().selections.
        state() = Runtime();
        unsetenv("QUARNEL_COVERAGE_DIR");
    }
    // Everything in the temporary folder except the input archives.
    std::set<std::string> listing() {
        // Walks the whole temporary tree and skips only the direct children of in/. Any staging or
        // leftover file under mods, at any depth, therefore changes the set.
        std::set<std::string> names;
        for (const auto &item : fs::recursive_directory_iterator(dir.path()))
            if (item.path().parent_path() != fs::path(dir.file("in")))
                names.insert(item.path().string());
        return names;
    }
    bool install(const std::string &bytes, std::string &error,
                 const std::string &name = "p.snesmod", bool replace = false) {
        // The id and version that install_archive reports land in the fixture members, where
        // Mutations::run uses them to remove what it installed.
        write_bytes(dir.file("in/" + name), bytes);
        return install_archive(runtime, dir.file("in/" + name), id, version, error, replace);
    }
    // Refused with `message`, everything as it was.
    void refused(const std::string &bytes, const std::string &message,
                 const std::string &name = "p.snesmod") {
        // The snapshot is taken after nothing and compared after the refusal, so a partial
        // extraction or a stray folder fails the test.
        const auto before = listing();
        std::string error;
        EXPECT_FALSE(install(bytes, error, name));
        EXPECT_EQ(error, message);
        EXPECT_EQ(listing(), before);
    }
    std::string installed(const std::string &file) {
        return read_text_file(dir.file("mods/packages/test.pack/1.0.0/" + file));
    }
    TempDir dir;
    TempDir coverage;
    Runtime runtime;
    std::string id, version;
};

TEST_F(ModArchive, InstallsArchivesWrittenByPythonZipfile) {
    write_text_file(dir.file("in/manifest.toml"), manifest());
    // In archive a, the C++ literal art\\\\pic.bin becomes Python source art\\pic.bin, which names
    // art\pic.bin with a real backslash; it must install as art/pic.bin. The comment of 65535
    // bytes is the longest ZIP allows, so the end record sits as far from the end of the file as
    // it can. Pipe has no seek or tell, so zipfile writes archive b with data descriptors.
    const std::string script =
        "import zipfile,sys\n"
        "class Pipe:\n"
        "    def __init__(s,f): s.f=f\n"
        "    def write(s,b): return s.f.write(b)\n"
        "    def flush(s): s.f.flush()\n"
        "m=open(sys.argv[1]+'/manifest.toml','rb').read()\n"
        "with zipfile.ZipFile(sys.argv[1]+'/a.snesmod','w') as z:\n"
        "    z.writestr('manifest.toml',m,zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('art\\\\pic.bin',b'stored'*50,zipfile.ZIP_STORED)\n"
        "    z.writestr('empty.bin',b'',zipfile.ZIP_DEFLATED)\n"
        "    z.comment=b'c'*65535\n"
        "with open(sys.argv[1]+'/b.snesmod','wb') as f:\n"
        "    with zipfile.ZipFile(Pipe(f),'w') as z:\n"
        "        with z.open(zipfile.ZipInfo('manifest.toml'),'w') as e: e.write(m)\n"
        "        zi=zipfile.ZipInfo('deep/x.txt'); zi.compress_type=zipfile.ZIP_DEFLATED\n"
        "        with z.open(zi,'w') as e: e.write(b'abc'*1000)\n";
    write_text_file(dir.file("in/make.py"), script);
    // Needs python3 on the PATH; a status of 0 means the script wrote both archives.
    ASSERT_EQ(system(("python3 " + dir.file("in/make.py") + " " + dir.file("in")).c_str()), 0);
    std::string error;
    ASSERT_TRUE(install_archive(runtime, dir.file("in/a.snesmod"), id, version, error, false))
        << error;
    EXPECT_EQ(id, "test.pack");
    EXPECT_EQ(version, "1.0.0");
    // The stored entry holds 'stored' times 50, which is 6 × 50 = 300 bytes.
    EXPECT_EQ(installed("art/pic.bin").size(), 300u);
    EXPECT_TRUE(file_exists(dir.file("mods/packages/test.pack/1.0.0/empty.bin")));
    EXPECT_EQ(installed("manifest.toml"), manifest());
    // Data descriptors (written to a stream that cannot seek) install, and
    // with replace the installed version gives way.
    ASSERT_TRUE(install_archive(runtime, dir.file("in/b.snesmod"), id, version, error, true))
        << error;
    // 'abc' times 1000 is 3000 bytes.
    EXPECT_EQ(installed("deep/x.txt").size(), 3000u);
    // Archive b has no art/pic.bin, so its absence shows the old 1.0.0 folder was replaced rather
    // than merged into.
    EXPECT_FALSE(file_exists(dir.file("mods/packages/test.pack/1.0.0/art/pic.bin")));
    // No dot-named entry may remain directly under mods after the two installs.
    for (const auto &item : fs::directory_iterator(dir.file("mods")))
        EXPECT_EQ(item.path().filename().string()[0] == '.', false) << item.path();
}

TEST_F(ModArchive, RefusesHostileArchivesLeavingEverythingAsItWas) {
    // Builds the default package, applies one change to the Zip description, and serialises it.
    auto with = [](std::function<void(Zip &)> change, const std::string &text = manifest()) {
        Zip zip = package(text);
        change(zip);
        return zip.bytes();
    };
    auto named = [&](const std::string &name) {
        return with([&](Zip &z) { z.entries[1].name = name; });
    };
    const std::string good = package().bytes();
    // The extension check is case-sensitive, and a name that is only the extension is refused as
    // well.
    refused(good, "SNES mod archives must use the .snesmod extension", "p.SNESMOD");
    refused(good, "SNES mod archives must use the .snesmod extension", ".snesmod");
    // 21 bytes is one fewer than the 22-byte end record.
    refused(std::string(21, 'P'), "not a ZIP archive");
    // Long enough to hold an end record, but the signature is absent.
    refused(std::string(22, '\0'), "ZIP end record is missing");
    // 65536 trailing bytes push the end record beyond the farthest point a 65535-byte comment
    // allows.
    refused(good + std::string(65536, 'c'), "ZIP end record is missing");
    // Declares 4097 records while only two are written.
    refused(with([](Zip &z) { z.count = 4097; }), "ZIP central directory is invalid");
    refused(with([](Zip &z) { z.offset = 0xFFFFFFF0; }), "ZIP central directory is invalid");
    // The declared sizes total 134,217,728 + 134,217,729 = 268,435,457 bytes, one past 256 MiB.
    // The message shows the total is refused, not an inflate failure.
    refused(with([](Zip &z) {
                z.entries[0].usize = 134217728;
                z.entries[1].usize = 134217729;
            }),
            "expanded archive exceeds the size limit");
    // A third record is declared, but only two exist before the end record.
    refused(with([](Zip &z) { z.count = 3; }), "ZIP entry record is invalid");
    refused(with([](Zip &z) { z.entries[1].name_length = 0xFFFF; }), "ZIP entry name is truncated");
    refused(with([](Zip &z) { z.entries[1].local = 0xFFFFFFF0; }), "ZIP local entry is invalid");
    // The offset lies 29 bytes before the end of the file, one byte short of the 30-byte fixed
    // local header. Calling z.bytes() here is sound because the size does not depend on the
    // offset.
    refused(with([&](Zip &z) { z.entries[1].local = (int64_t)z.bytes().size() - 29; }),
            "ZIP local entry is invalid");
    refused(with([](Zip &z) { z.entries[1].csize = 0xFFFFFFFF; }), "ZIP entry payload is invalid");
    // Flag bit 0 marks an encrypted entry.
    refused(with([](Zip &z) { z.entries[1].flags = 1; }),
            "encrypted ZIP entries are not supported");
    refused(with([](Zip &z) { z.entries[1].method = 12; }),
            "ZIP compression method is not supported");
    refused(with([](Zip &z) { z.entries[1].crc = 7; }), "ZIP entry checksum failed: art/pic.bin");
    // A stored entry whose compressed size, 10, differs from its uncompressed size, 304.
    refused(with([](Zip &z) {
                z.entries[1].method = 0;
                z.entries[1].csize = 10;
            }),
            "stored ZIP entry has inconsistent size");
    // The stream yields 304 bytes; a declared 305 is one too many, and a declared 303 one too few.
    refused(with([](Zip &z) { z.entries[1].usize = 305; }),
            "cannot inflate ZIP entry: art/pic.bin");
    refused(with([](Zip &z) { z.entries[1].usize = 303; }),
            "cannot inflate ZIP entry: art/pic.bin");
    // A one-byte payload that ends just after its block header.
    refused(with([](Zip &z) { z.entries[1].raw = "\x03"; }),
            "cannot inflate ZIP entry: art/pic.bin");
    // Each name leaves the root, starts at the root, carries a drive prefix, has an empty segment,
    // or is only a dot. The message repeats the name.
    for (const std::string &name :
         std::vector<std::string>{"../a", "a/../..", "/a", "C:a", "a//", "."})
        refused(named(name), "unsafe ZIP path: " + name);
    // A backslash is read as a separator before the check, so the message shows the converted name
    // /a.
    refused(named("\\a"), "unsafe ZIP path: /a");
    // Control bytes are shown as \xHH: a NUL never cuts the message.
    const std::pair<std::string, std::string> shown[] = {
        {std::string("a\0b.txt", 7), "a\\x00b.txt"},
        {"a\nb", "a\\x0ab"},
        {"\x01", "\\x01"},
        {"d\x7f/", "d\\x7f/"},
        {"\xC3\xA9\x1f", "\xC3\xA9\\x1f"},
    };
    // Bytes below 0x20 and 0x7F appear as lowercase \xHH, while bytes of 0x80 and above pass
    // through unchanged.
    for (const auto &[name, text] : shown) refused(named(name), "unsafe ZIP path: " + text);
    // The manifest must sit at the root, and a directory entry named manifest.toml/ does not
    // count.
    refused(with([](Zip &z) { z.entries[0].name = "sub/manifest.toml"; }),
            "archive has no root manifest.toml");
    refused(with([](Zip &z) {
                z.entries[0].name = "manifest.toml/";
                z.entries[0].data = "";
            }),
            "archive has no root manifest.toml");
    refused(with([](Zip &z) { z.entries.clear(); }), "archive has no root manifest.toml");
    refused(package(manifest("test.pack", "..")).bytes(),
            "package version cannot be used as a folder name: ..");
    refused(package(manifest("test.pack", "a/b")).bytes(),
            "package version cannot be used as a folder name: a/b");
    // The version as the manifest spells it, and as the message shows it: a
    // backslash doubled, so a version spelling "\x01" itself reads
    // differently from one holding the byte.
    const std::pair<std::string, std::string> versions[] = {
        {std::string("1\0", 2), "1\\x00"}, {"1\x01", "1\\x01"},  {"1\\n", "1\\x0a"},
        {"1\\\\x01", "1\\\\x01"},          {"a\\\\b", "a\\\\b"},
    };
    // The C++ text "1\\n" is the TOML source 1\n, which decodes to a newline and is shown as \x0a.
    // The C++ text "1\\\\x01" decodes to 1\x01 with a literal backslash, which the message shows
    // doubled.
    for (const auto &[version, text] : versions)
        refused(package(manifest("test.pack", version)).bytes(),
                "package version cannot be used as a folder name: " + text);
    // The reserved id is refused whatever its version.
    refused(package(manifest("quarnel.diagnostics.coverage")).bytes(),
            "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.");
    // The id and version match the package SetUp preinstalled.
    refused(package(manifest("other.pack", "2.0.0")).bytes(),
            "other.pack 2.0.0 is already installed");
    // Made for another game, or for another ROM of this one: nothing could
    // ever switch it on.
    auto retargeted = [](const std::string &from, const std::string &to) {
        std::string text = manifest();
        text.replace(text.find(from), from.size(), to);
        return package(text).bytes();
    };
    refused(retargeted("game_id = \"corvath\"", "game_id = \"other-game\""),
            "This package is made for other-game and cannot be used with this game (corvath).");
    // Two targets, neither for corvath; the message joins their game ids with ", ".
    refused(retargeted("[[target]]\ngame_id = \"corvath\"",
                       "[[target]]\ngame_id = \"one\"\nrom_sha256 = \"" + kSha +
                           "\"\n[[target]]\ngame_id = \"two\""),
            "This package is made for one, two and cannot be used with this game (corvath).");
    // The game matches but the ROM hash does not, which gives a different message.
    refused(retargeted(kSha, std::string(64, 'b')),
            "This package is made for another ROM of corvath and cannot be used with this ROM.");
}

TEST_F(ModArchive, AcceptsUnusualButSafeArchives) {
    // Uses stored entries, so each file's bytes appear literally in the archive.
    Zip zip = package(manifest(), 0);
    Entry dot, back, first, later, empty;
    dot.name = "a/./b";
    dot.data = "dot";
    // A name that steps out of x and back inside the root is accepted and normalised to c, and no
    // x folder is created.
    back.name = "x/../c";
    back.data = "back";
    first.name = "dup.txt";
    first.data = "first";
    // Two entries share a name; the later one in the archive wins.
    later.name = "dup.txt";
    later.data = "later";
    later.method = 8;
    empty.name = "empty.bin";
    // Deflating empty data still produces a final block, so this entry's payload is not empty.
    empty.method = 8;
    zip.entries.insert(zip.entries.end(), {dot, back, first, later, empty});
    // Entry 1, art/pic.bin, gets a data descriptor between stored entries.
    zip.entries[1].flags = 8;
    std::string error;
    ASSERT_TRUE(install(zip.bytes(), error)) << error;
    EXPECT_EQ(installed("a/b"), "dot");
    EXPECT_EQ(installed("c"), "back");
    EXPECT_FALSE(fs::exists(dir.file("mods/packages/test.pack/1.0.0/x")));
    EXPECT_EQ(installed("dup.txt"), "later");
    EXPECT_EQ(installed("empty.bin"), "");
}

TEST_F(ModArchive, InflatesMixedBlocksFarMatchesAndOverlappingRuns) {
    // A stored block of 32,768 bytes, then a fixed block copying 3 bytes
    // from 32,768 back and a run of 258 at distance 1.
    std::mt19937 random(7);
    std::string data(32768, '\0');
    for (char &c : data) c = (char)random();
    BitWriter w;
    // The stored block header: BFINAL 0 and BTYPE 00, then alignment. LEN 0x8000 and its
    // complement 0x7FFF follow, little-endian.
    w.bits(0, 1);
    w.bits(0, 2);
    w.align();
    w.out += std::string("\x00\x80\xff\x7f", 4);
    w.out += data;
    // BFINAL 1 and BTYPE 01 start the fixed-code block.
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixed(257); // length 3
    // Distance code 29 covers distances 24577–32768 with 13 extra bits. An extra value of 8191
    // gives 32768, the window's far edge, which points at byte 0.
    w.code(29, 5);
    w.bits(32768 - 24577, 13);
    // Length 258 with distance 1 overlaps its own output and repeats the last byte written,
    // data[2].
    w.fixed(285); // length 258
    w.code(0, 5); // distance 1
    w.fixed(256);
    w.align();
    std::string expected = data + data.substr(0, 3) + std::string(258, data[2]);
    std::vector<uint8_t> out;
    // The expected size is 32768 + 3 + 258 = 33029 bytes.
    ASSERT_TRUE(inflate_deflate((const uint8_t *)w.out.data(), w.out.size(), expected.size(), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
    // Asking for one byte more than the stream produces, or giving the stream one byte short, must
    // fail.
    EXPECT_FALSE(
        inflate_deflate((const uint8_t *)w.out.data(), w.out.size(), expected.size() + 1, out));
    EXPECT_FALSE(
        inflate_deflate((const uint8_t *)w.out.data(), w.out.size() - 1, expected.size(), out));

    // zlib switching between stored, fixed and dynamic blocks in one stream.
    z_stream stream = {};
    // Starts at level 0. deflateParams then switches to fixed codes and to dynamic codes for later
    // thirds of the text.
    ASSERT_EQ(deflateInit2(&stream, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string text;
    for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i % 97) + "\n";
    std::string packed(200000, '\0');
    stream.next_out = (Bytef *)packed.data();
    stream.avail_out = (uInt)packed.size();
    // Each row holds a compression level and its strategy, one row for each third of the text.
    const int levels[3][2] = {{0, Z_DEFAULT_STRATEGY}, {9, Z_FIXED}, {9, Z_DEFAULT_STRATEGY}};
    const size_t third = text.size() / 3;
    for (int part = 0; part < 3; part++) {
        ASSERT_EQ(deflateParams(&stream, levels[part][0], levels[part][1]), Z_OK);
        stream.next_in = (Bytef *)text.data() + part * third;
        // The last part takes the remainder, so no bytes are lost when the size is not divisible
        // by three.
        stream.avail_in = (uInt)(part == 2 ? text.size() - 2 * third : third);
        // Z_FULL_FLUSH closes each part on a byte boundary. The 200,000-byte buffer is far larger
        // than the roughly 24,000-byte text, so one call per part suffices.
        ASSERT_NE(deflate(&stream, part == 2 ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
    }
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    ASSERT_TRUE(inflate_deflate((const uint8_t *)packed.data(), packed.size(), text.size(), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
    EXPECT_TRUE(safe_archive_name("a/./b"));
    // A 513-byte name is refused.
    EXPECT_FALSE(safe_archive_name(std::string(513, 'a')));
}

// Shaped like a fuzzer's entry point: one archive in, the after-checks of
// the hostile table out.
class Mutations : public ModArchive {
  protected:
    // Each archive either installs, after which its version folder and an emptied id folder are
    // removed, or is refused with a non-empty message. Either way the tree must then equal the
    // snapshot, and the ASSERT makes a mismatch fatal so the loop stops.
    void run(const uint8_t *data, size_t size) {
        const auto before = listing();
        std::string error;
        if (install(std::string((const char *)data, size), error)) {
            const fs::path folder = fs::path(dir.file("mods/packages")) / id;
            fs::remove_all(folder / version);
            if (fs::is_empty(folder)) fs::remove(folder);
        } else {
            EXPECT_FALSE(error.empty());
        }
        ASSERT_EQ(listing(), before) << error;
    }
};

TEST_F(Mutations, SeededMutationsLeaveNothingBehind) {
    // A fixed seed makes every run mutate the same bytes.
    std::mt19937 random(20261215);
    std::vector<std::pair<std::string, std::vector<size_t>>> seeds;
    // One seed is stored; the other is deflated and has a descriptor on entry 1. The layout
    // boundaries of each are kept so mutate_archive receives where the structures start.
    for (int method : {0, 8}) {
        Zip zip = package(manifest(), method);
        zip.entries[1].flags = method ? 8 : 0;
        std::string bytes = zip.bytes();
        seeds.push_back({bytes, zip.boundaries});
    }
    for (int round = 0; round < 2000 && !HasFatalFailure(); round++) {
        // Rounds alternate between the two seeds.
        const auto &[seed, boundaries] = seeds[round % 2];
        std::string bytes = seed;
        mutate_archive(bytes, boundaries, random);
        run((const uint8_t *)bytes.data(), bytes.size());
    }
}

TEST_F(ModArchive, ProviderInstallsAndSelectsTheVersion) {
    ASSERT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), "corvath", kSha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    const RedavaLauncherCModProvider *p = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->install, nullptr);
    // Null arguments make install return 0.
    EXPECT_EQ(p->install(nullptr, nullptr), 0);
    write_bytes(dir.file("in/p.snesmod"), package().bytes());
    // A successful install leaves last_error as an empty string.
    ASSERT_EQ(p->install(nullptr, dir.file("in/p.snesmod").c_str()), 1) << p->last_error(nullptr);
    EXPECT_STREQ(p->last_error(nullptr), "");
    RedavaLauncherCModVersion row;
    // A freshly installed package has one version, and that version is selected both in the
    // provider's row and in the runtime's selections.
    ASSERT_EQ(p->version_count(nullptr, "test.pack"), 1);
    ASSERT_EQ(p->version_get(nullptr, "test.pack", 0, &row), 1);
    EXPECT_STREQ(row.version, "1.0.0");
    EXPECT_EQ(row.selected, 1);
    EXPECT_EQ(state().selections["test.pack"].version, "1.0.0");
    RedavaLauncherCModFeature feature;
    bool found = false;
    // feature_get returns 0 past the last feature, which ends the loop.
    for (int i = 0; p->feature_get(nullptr, i, &feature); i++)
        if (std::string(feature.package_id) == "test.pack") {
            found = true;
            EXPECT_STREQ(feature.id, "look");
            EXPECT_STREQ(feature.name, "Look");
        }
    EXPECT_TRUE(found);
    const auto before = listing();
    // The same archive a second time is refused, and the tree is unchanged.
    EXPECT_EQ(p->install(nullptr, dir.file("in/p.snesmod").c_str()), 0);
    EXPECT_STREQ(p->last_error(nullptr), "test.pack 1.0.0 is already installed");
    EXPECT_EQ(listing(), before);
}

// The launcher names a package by the id and version of its rows (95 and
// 31 bytes of text): what fits installs and can be removed by its row, what
// does not is refused whole.
TEST_F(ModArchive, ProviderInstallsOnlyWhatTheLaunchersRowsHold) {
    ASSERT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), "corvath", kSha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    const RedavaLauncherCModProvider *p = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(p, nullptr);
    const std::string version31 = "1.0.0-beta.1+build.202612151234";
    // The id is "long." plus 90 characters, 95 bytes in all, the most a row holds.
    const std::string id95 = "long." + std::string(90, 'x');
    struct Case {
        std::string id, version, error; // an empty error: installs
    } cases[] = {
        {"test.pack", version31, ""},
        {"test.pack", version31 + "5",
         "package version is longer than 31 bytes: " + version31 + "5"},
        {id95, "1.0.0", ""},
        {id95 + "x", "1.0.0", "package id is longer than 95 bytes: " + id95 + "x"},
    };
    ASSERT_EQ(version31.size(), 31u);
    ASSERT_EQ(id95.size(), 95u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id + "@" + c.version);
        write_bytes(dir.file("in/p.snesmod"), package(manifest(c.id, c.version)).bytes());
        const auto before = listing();
        if (!c.error.empty()) {
            EXPECT_EQ(p->install(nullptr, dir.file("in/p.snesmod").c_str()), 0);
            EXPECT_EQ(p->last_error(nullptr), c.error);
            EXPECT_EQ(listing(), before);
            continue;
        }
        ASSERT_EQ(p->install(nullptr, dir.file("in/p.snesmod").c_str()), 1)
            << p->last_error(nullptr);
        RedavaLauncherCModPackage row = {};
        // Stops at the row whose id matches. If none does, row keeps the last row read, and the
        // next ASSERT fails.
        for (int i = 0; p->package_get(nullptr, i, &row); i++)
            if (row.id == c.id) break;
        ASSERT_EQ(row.id, c.id);
        EXPECT_EQ(row.version, c.version);
        // Removal uses the strings copied into the row, so a cut-off id or version would not find
        // the folder to remove.
        EXPECT_EQ(p->remove(nullptr, row.id, row.version), 1) << p->last_error(nullptr);
        EXPECT_FALSE(fs::exists(fs::path(dir.file("mods/packages")) / c.id / c.version));
    }
}

} // namespace
