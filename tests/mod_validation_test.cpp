// Validation of the player's choices over catalogs filled by hand: the
// diagnostics, verdict and plugin list for enabled features (targets,
// required resources, provided and contested plugins), and the resource
// check over real files (sizes, digests with and without a copier header, a
// sparse file over the limit, the digest memo and its renewal).
#include "mods/mod_catalog_internal.h"
#include "runtime/sha256.h"

#include "support/host_files.h"
#include "support/patch_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace Quarnel;
namespace fs = std::filesystem;

namespace {

// Sixty characters of one letter stand for the selected ROM digest. SetUp gives the runtime this
// value, and package_with gives every target the same value. So features match by default, and
// "wrong.rom" only has to swap in another 64-character value.
const std::string kRom = std::string(64, 'a');
// Validate must produce these exact message texts. Rows are compared as whole arrays, so any
// change in wording fails every clash or missing-plugin case.
const char *const kClash = "Two enabled features claim the same trusted plugin.";
const char *const kMissing = "The executable does not provide this trusted plugin.";

// The bodies are empty because only the addresses matter: plugins() expects each resolved plugin
// to carry a non-null activate.
void activate_p(void) {}
void activate_q(void) {}

// package, feature, other package, other feature, code, message
typedef std::array<std::string, 6> Row;

// Keeps the diagnostics in the order validate emitted them, so each case's expected vector checks
// order as well as content.
std::vector<Row> rows(const Validation &v) {
    std::vector<Row> out;
    for (const Diagnostic &d : v.diagnostics)
        out.push_back(Row{d.package_id, d.feature_id, d.other_package_id, d.other_feature_id,
                          d.code, d.message});
    return out;
}

// "plugin=package/feature" for each resolved plugin.
std::vector<std::string> plugins(const Validation &v) {
    std::vector<std::string> out;
    for (const ResolvedPlugin &p : v.plugins) {
        out.push_back(p.plugin + "=" + p.package_id + "/" + p.feature_id);
        // The plugin registered as "unbound" has a null function, so it is expected to be reported
        // as missing and never to reach this list.
        EXPECT_NE(p.activate, nullptr);
    }
    return out;
}

// A package with enabled features, each naming its plugins.
Package package_with(const std::string &id,
                     std::vector<std::pair<std::string, std::vector<std::string>>> features) {
    Package p;
    p.id = id;
    p.version = "1.0.0";
    // Game id and digest equal the runtime's fields set in SetUp, so the target check passes
    // unless a case edits the target.
    p.targets.push_back(Target{"corvath", kRom});
    for (auto &f : features) {
        Feature feature;
        feature.id = f.first;
        // Enabled by default, so the features count without any selections in the state.
        feature.default_enabled = true;
        feature.plugins = f.second;
        p.features.push_back(feature);
    }
    return p;
}

// An empty format asks for a file; the cases show "folder" and "directory" asking for a folder
// instead. Here required defaults to true.
Resource required_resource(const std::string &feature, const std::string &id,
                           const std::string &format, bool required = true) {
    Resource r;
    r.feature = feature;
    r.id = id;
    r.format = format;
    r.required = required;
    return r;
}

// The bytes go through write_text_file as a string of the same bytes.
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    write_text_file(path, std::string(bytes.begin(), bytes.end()));
}

class ModValidation : public ::testing::Test {
  protected:
    // Resets the global runtime and the plugin registry. It registers "p" and "q" with functions
    // and "unbound" with none, so each test, and each case that calls it again, starts from an
    // empty catalog.
    void SetUp() override {
        state() = Runtime();
        state().game_id = "corvath";
        state().rom_sha256 = kRom;
        state().initialized = true;
        registered_plugins().clear();
        registered_plugins()["p"] = RegisteredPlugin{activate_p, false};
        registered_plugins()["q"] = RegisteredPlugin{activate_q, true};
        registered_plugins()["unbound"] = RegisteredPlugin{nullptr, false};
    }
    void TearDown() override {
        state() = Runtime();
        registered_plugins().clear();
    }
    // Packages are keyed by id and then by version, so installing the same id and version twice
    // replaces the earlier one.
    static void install(const Package &p) { state().packages[p.id][p.version] = p; }
};

} // namespace

TEST_F(ModValidation, DiagnosticsVerdictAndPlugins) {
    struct Case {
        const char *what;
        std::vector<Package> packages;
        std::vector<Row> diagnostics;
        std::vector<std::string> plugins;
    };
    // Its only feature is disabled, so nothing is checked and both lists stay empty.
    Package off = package_with("off.pack", {{"f", {"p"}}});
    off.features[0].default_enabled = false;
    // This package targets another game, and the case expects only target diagnostics, one per
    // feature. That holds even for "g", which names no plugin, while the unknown plugin "zz" and
    // the unset required resource raise nothing.
    Package elsewhere = package_with("other.game", {{"f", {"zz"}}, {"g", {}}});
    elsewhere.targets[0].game_id = "another";
    elsewhere.resources = {required_resource("f", "r", "")};
    Package wrong_rom = package_with("wrong.rom", {{"f", {}}});
    wrong_rom.targets[0].rom_sha256 = std::string(64, 'b');
    // The optional resource raises nothing, and neither does the one tied to "g", a feature this
    // package lacks. Only the two required resources of "f" are reported.
    Package needs = package_with("needs.pack", {{"f", {}}});
    needs.resources = {required_resource("f", "file", ""), required_resource("f", "dir", "folder"),
                       required_resource("f", "optional", "", false),
                       required_resource("g", "elsewhere", "")};

    // A clash is reported as a pair: the later claimant first, then the claimant met first, which
    // keeps the plugin. With three claimants, each later one pairs only with the first (no b/c
    // pair), and a feature naming a plugin twice clashes with itself. The resolved list follows
    // plugin name order, so "p" from b.pack precedes "q" from a.pack.
    const std::vector<Case> cases = {
        {"nothing enabled", {off}, {}, {}},
        {"two claimants",
         {package_with("a.pack", {{"f", {"p"}}}), package_with("b.pack", {{"g", {"p"}}})},
         {{"b.pack", "g", "a.pack", "f", "plugin:p", kClash},
          {"a.pack", "f", "b.pack", "g", "plugin:p", kClash}},
         {"p=a.pack/f"}},
        {"three claimants",
         {package_with("a.pack", {{"f", {"p"}}}), package_with("b.pack", {{"g", {"p"}}}),
          package_with("c.pack", {{"h", {"p"}}})},
         {{"b.pack", "g", "a.pack", "f", "plugin:p", kClash},
          {"a.pack", "f", "b.pack", "g", "plugin:p", kClash},
          {"c.pack", "h", "a.pack", "f", "plugin:p", kClash},
          {"a.pack", "f", "c.pack", "h", "plugin:p", kClash}},
         {"p=a.pack/f"}},
        {"manifest order inside a package",
         {package_with("a.pack", {{"first", {"p"}}, {"second", {"p"}}})},
         {{"a.pack", "second", "a.pack", "first", "plugin:p", kClash},
          {"a.pack", "first", "a.pack", "second", "plugin:p", kClash}},
         {"p=a.pack/first"}},
        {"one feature naming a plugin twice",
         {package_with("a.pack", {{"f", {"p", "p"}}})},
         {{"a.pack", "f", "a.pack", "f", "plugin:p", kClash},
          {"a.pack", "f", "a.pack", "f", "plugin:p", kClash}},
         {"p=a.pack/f"}},
        {"unregistered and unbound plugins",
         {package_with("a.pack", {{"f", {"zz", "unbound"}}}),
          package_with("b.pack", {{"g", {"zz"}}})},
         {{"a.pack", "f", "", "", "plugin:zz", kMissing},
          {"a.pack", "f", "", "", "plugin:unbound", kMissing},
          {"b.pack", "g", "", "", "plugin:zz", kMissing}},
         {}},
        {"plugins listed by name",
         {package_with("a.pack", {{"f", {"q"}}}), package_with("b.pack", {{"g", {"p"}}})},
         {},
         {"p=b.pack/g", "q=a.pack/f"}},
        {"another game: targets only",
         {elsewhere},
         {{"other.game", "f", "", "", "target:corvath",
           "This feature does not support the selected stock ROM."},
          {"other.game", "g", "", "", "target:corvath",
           "This feature does not support the selected stock ROM."}},
         {}},
        {"another ROM",
         {wrong_rom},
         {{"wrong.rom", "f", "", "", "target:corvath",
           "This feature does not support the selected stock ROM."}},
         {}},
        {"required resources without a path",
         {needs},
         {{"needs.pack", "f", "", "", "resource:file", "Required: select a file"},
          {"needs.pack", "f", "", "", "resource:dir", "Required: select a folder"}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the state so packages installed by the previous case do not leak into this one.
        SetUp();
        for (const Package &p : c.packages) install(p);
        Validation v = validate(state());
        // The verdict is expected to be exactly "no diagnostics".
        EXPECT_EQ(v.ok, c.diagnostics.empty());
        EXPECT_EQ(rows(v), c.diagnostics);
        EXPECT_EQ(plugins(v), c.plugins);
    }
    // refresh_validation keeps the result, and leaves the last error alone.
    state().last_error = "kept";
    // The state still holds the last case, needs.pack, whose two resource diagnostics
    // refresh_validation stores in state().validation.
    refresh_validation();
    EXPECT_FALSE(state().validation.ok);
    EXPECT_EQ(state().validation.diagnostics.size(), 2u);
    EXPECT_EQ(state().last_error, "kept");
}

TEST_F(ModValidation, ChosenPathsAreCheckedOnDisk) {
    TempDir dir;
    fs::create_directories(dir.file("pack"));
    write_text_file(dir.file("five.bin"), "12345");
    // A symlink to the folder, to show that the folder check follows links.
    fs::create_directory_symlink(dir.file("pack"), dir.file("pack-link"));

    // Each variant copies the plain file resource and changes one field.
    Resource file = required_resource("f", "r", "");
    Resource sized = file;
    sized.size = 5;
    Resource wrong_size = file;
    wrong_size.size = 6;
    Resource with_sha1 = file;
    with_sha1.normalized_sha1 = std::string(40, 'c');
    Resource folder = required_resource("f", "d", "directory");
    folder.size = 99; // ignored for a folder
    Resource optional = required_resource("f", "o", "", false);

    struct Case {
        const Resource *resource;
        std::string path, status;
        bool verdict;
    };
    // A folder given for a file reads "File not found", and a file given for a folder reads
    // "Folder not found". The SHA-1 of repeated 'c' still passes, so the SHA-1 is not compared
    // here.
    const std::vector<Case> cases = {
        {&optional, "", "Not selected", true},
        {&file, dir.file("five.bin"), "Selected", true},
        {&file, dir.file("none.bin"), "File not found", false},
        {&file, dir.file("pack"), "File not found", false},
        {&sized, dir.file("five.bin"), "Selected", true},
        {&wrong_size, dir.file("five.bin"), "File size does not match", false},
        {&with_sha1, dir.file("five.bin"), "Selected; identity verified at launch", true},
        {&folder, dir.file("pack"), "Selected", true},
        {&folder, dir.file("pack-link"), "Selected", true},
        {&folder, dir.file("five.bin"), "Folder not found", false},
    };
    for (const Case &c : cases) {
        std::string status;
        EXPECT_EQ(validate_resource_file(*c.resource, c.path, &status), c.verdict) << c.path;
        EXPECT_EQ(status, c.status) << c.path;
    }

    // Through validation: a chosen path that checks out raises nothing.
    Package p = package_with("a.pack", {{"f", {}}});
    p.resources = {sized};
    install(p);
    // Selections go from package, then feature, then resource id to the chosen path; the second
    // assignment replaces the first.
    state().selections["a.pack"].features["f"].resources["r"] = dir.file("five.bin");
    EXPECT_TRUE(validate(state()).ok);
    state().selections["a.pack"].features["f"].resources["r"] = dir.file("none.bin");
    // The diagnostic's message is the resource check's status text.
    EXPECT_EQ(rows(validate(state())),
              (std::vector<Row>{{"a.pack", "f", "", "", "resource:r", "File not found"}}));
}

TEST_F(ModValidation, RomDigestsSkipACopierHeaderAndAreRemembered) {
    TempDir dir;
    // A fixed seed makes the image the same on every run: 98,304 random bytes.
    std::mt19937 rng(62);
    std::vector<uint8_t> image(3 * 32768);
    for (uint8_t &b : image) b = (uint8_t)rng();
    // The file is 98,816 bytes, 512 over a multiple of 32,768, and must verify against the bare
    // image's digest.
    std::vector<uint8_t> headered(512 + image.size(), 0xEE);
    std::copy(image.begin(), image.end(), headered.begin() + 512);
    std::vector<uint8_t> other = image;
    // One flipped bit, so the digest differs while the size stays the same.
    other[100] ^= 1;
    write_bytes(dir.file("bare.sfc"), image);
    write_bytes(dir.file("headered.smc"), headered);
    write_bytes(dir.file("other.sfc"), other);
    write_bytes(dir.file("header-only.bin"), std::vector<uint8_t>(512, 7));
    write_text_file(dir.file("big.sfc"), ""); // grown sparse
    // The file is grown to 67,108,865 bytes without writing data, one byte over 64 MiB. The check
    // refuses it by size rather than by digest.
    fs::resize_file(dir.file("big.sfc"), (64u << 20) + 1);

    Resource rom = required_resource("f", "rom", "sfc");
    rom.normalized_sha256 = hex_sha256(image);
    struct Case {
        const char *file, *status;
        bool verdict;
    };
    const Case cases[] = {
        {"bare.sfc", "ROM verified", true},
        {"headered.smc", "ROM verified", true},
        {"other.sfc", "Wrong ROM: select the original supported version", false},
        {"big.sfc", "ROM size is invalid", false},
    };
    for (const Case &c : cases) {
        std::string status;
        EXPECT_EQ(validate_resource_file(rom, dir.file(c.file), &status), c.verdict) << c.file;
        EXPECT_EQ(status, c.status) << c.file;
    }
    std::string digest;
    // The error output may be null. A 512-byte file of header bytes alone still hashes, to the
    // fixed digest expected below.
    ASSERT_TRUE(sha256_file(dir.file("header-only.bin"), digest, nullptr));
    EXPECT_EQ(digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Same path, size and time: the remembered digest, whatever the bytes.
    std::string path = dir.file("swap.sfc");
    write_bytes(path, image);
    std::string status;
    ASSERT_TRUE(validate_resource_file(rom, path, &status)) << status;
    // The time is taken after the first verification because writing the other bytes changes it.
    // Restoring it makes path, size and time match the remembered entry.
    fs::file_time_type verified_at = fs::last_write_time(path);
    write_bytes(path, other);
    fs::last_write_time(path, verified_at);
    EXPECT_TRUE(validate_resource_file(rom, path, &status)) << "the digest was not computed again";
    EXPECT_EQ(status, "ROM verified");
    // Moving the time two seconds forward forces a fresh digest, which now sees the flipped bit.
    fs::last_write_time(path, verified_at + std::chrono::seconds(2));
    EXPECT_FALSE(validate_resource_file(rom, path, &status)) << "a touched file is hashed again";
    EXPECT_EQ(status, "Wrong ROM: select the original supported version");
}

TEST_F(ModValidation, WholeFileReads) {
    TempDir dir;
    // The vector is prefilled so the checks below show that a successful read replaces the
    // contents rather than appending.
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(read_file(dir.file("none"), bytes, &error));
    EXPECT_EQ(error, "cannot open " + dir.file("none"));
    write_text_file(dir.file("empty"), "");
    EXPECT_TRUE(read_file(dir.file("empty"), bytes, &error));
    EXPECT_TRUE(bytes.empty());
    write_text_file(dir.file("abc"), "abc");
    EXPECT_TRUE(read_file(dir.file("abc"), bytes, &error));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
    write_text_file(dir.file("huge"), ""); // grown sparse
    // The file is 268,435,457 bytes, one over 256 MiB, so both the reader and the digest refuse it
    // before reading.
    fs::resize_file(dir.file("huge"), (256u << 20) + 1);
    EXPECT_FALSE(read_file(dir.file("huge"), bytes, &error));
    EXPECT_EQ(error, "archive is too large");
    // The same string serves as the digest output and the error output; only the message is
    // expected in it afterward.
    EXPECT_FALSE(sha256_file(dir.file("huge"), error, &error));
    EXPECT_EQ(error, "archive is too large");
    // A folder opens but is refused.
    EXPECT_FALSE(read_file(dir.path(), bytes, &error));
    // The vector held "abc" before, so even the refused folder read has cleared it.
    EXPECT_TRUE(bytes.empty());
}
