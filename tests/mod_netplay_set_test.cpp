// Netplay agreement on the set of mods, through the C entry points over
// catalogs opened from real package folders: the byte-exact set text of two
// catalogs whose choices were made in different orders, the check's results
// and messages, the cosmetic allowlist with package digests, adopting and
// saving a host's choices, the plan rows, and a seeded run of hostile host
// texts.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "runtime/tier2_capture.h"

#include "support/fuzz_cases.h"
#include "support/host_files.h"
#include "support/mod_fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <random>

using namespace Quarnel;
namespace fs = std::filesystem;

namespace {

// Sixty-four characters, the length of a SHA-256 digest in hex; the same text goes into every
// manifest's rom_sha256 and into the initialize call, which is what lets each installed package
// target the opened game.
const std::string kSha = std::string(64, 'a');

// An empty presentation plugin; the cosmetic features in the manifests below name it through their
// [[plugin]] table.
void look_plugin(void) {}
// Registered once, during static initialization, under the id the cosmetic manifests use; SetUp
// asserts the result is 1, so every test starts with the plugin in place.
const int kRegistered = snes_mod_register_presentation_plugin("test.set.look", look_plugin);

std::string head(const std::string &id, const std::string &version,
                 const std::string &name = "Pack") {
    // Values are pasted between quotes without escaping, so the ids, versions and names passed
    // here must hold no quote or line feed; every package gets the one target for "corvath" and
    // kSha.
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" +
           name + "\"\n[[target]]\ngame_id = \"corvath\"\nrom_sha256 = \"" + kSha + "\"\n";
}

std::string feature(const std::string &id, bool on, bool cosmetic = false) {
    // default_enabled decides whether the feature shows in the effective set before any choice is
    // made.
    std::string text = "[[feature]]\nid = \"" + id +
                       "\"\nname = \"F\"\ndefault_enabled = " + (on ? "true" : "false") + "\n";
    // A cosmetic feature is marked presentation_only and tied to the registered plugin; only such
    // features take part in the allowlist tests below.
    if (cosmetic)
        text += "presentation_only = true\n[[plugin]]\nfeature = \"" + id +
                "\"\nid = \"test.set.look\"\n";
    return text;
}

std::string option(const std::string &feature_id, const std::string &id, const std::string &type,
                   const std::string &fallback, const std::vector<std::string> &choices = {}) {
    // The fallback goes in raw, so a string default must carry its own quotes, as alpha() gives
    // for beta, while boolean and integer defaults are bare.
    std::string text = "[[option]]\nfeature = \"" + feature_id + "\"\nid = \"" + id +
                       "\"\nlabel = \"L\"\ntype = \"" + type + "\"\ndefault = " + fallback + "\n";
    // Integer options get the range 0 to 9, which is why the check treats mid=12 as unavailable
    // and adopt cannot set mid=99.
    if (type == "integer") text += "min = 0\nmax = 9\n";
    // Each listed value becomes an allowed choice with a placeholder label.
    for (const std::string &choice : choices)
        text += "[[option.choice]]\nvalue = \"" + choice + "\"\nlabel = \"C\"\n";
    return text;
}

// alpha 1.0: feature a (on) with options written out of id order, b (off);
// beta.pack 1.0 and 2.0: feature c (off); look.pack 1.0: a cosmetic tint (on).
std::string alpha() {
    return head("alpha", "1.0") + feature("a", true) + feature("b", false) +
           option("a", "zeta", "boolean", "false") + option("a", "mid", "integer", "3") +
           option("a", "beta", "choice", "\"x\"", {"x", "y"});
}

// With defaults only, b is off and absent, and a's options come out sorted by id (beta, mid, zeta)
// although alpha() declares them as zeta, mid, beta.
const std::string kAlphaLine = "alpha@1.0/a beta=x mid=3 zeta=false\n";

class ModNetplaySet : public ModCatalogTest {
  protected:
    void SetUp() override {
        ModCatalogTest::SetUp();
        ASSERT_EQ(kRegistered, 1);
    }
    // Packages live at <mods>/packages/<id>/<version>, each version folder holding its
    // manifest.toml.
    fs::path version_folder(const std::string &mods, const std::string &id,
                            const std::string &version) {
        return fs::path(root) / mods / "packages" / id / version;
    }
    void install(const std::string &mods, const std::string &id, const std::string &version,
                 const std::string &text) {
        fs::create_directories(version_folder(mods, id, version));
        // Writing over an existing manifest and reopening is how tests replace a package in place.
        write_text_file((version_folder(mods, id, version) / "manifest.toml").string(), text);
    }
    // Two beta.pack versions make the chosen version visible in a set line; look.pack holds the
    // one cosmetic feature, enabled by default.
    void standard(const std::string &mods) {
        install(mods, "alpha", "1.0", alpha());
        install(mods, "beta.pack", "1.0", head("beta.pack", "1.0") + feature("c", false));
        install(mods, "beta.pack", "2.0", head("beta.pack", "2.0") + feature("c", false));
        install(mods, "look.pack", "1.0", head("look.pack", "1.0") + feature("tint", true, true));
    }
    // Initializing again over another folder replaces the catalog; the returned provider reference
    // is still used after reopening, as the order test does with p.
    const RedavaLauncherCModProvider &open(const std::string &mods) {
        const std::string folder = root + "/" + mods;
        // EXPECT, not ASSERT: ASSERT needs a void function; on failure the runtime's last error is
        // printed and the test goes on.
        EXPECT_EQ(snes_mod_runtime_initialize_c(folder.c_str(), "corvath", kSha.c_str()), 1)
            << snes_mod_runtime_last_error_c();
        return *mod_runtime_launcher_provider();
    }
    std::string effective() {
        // The buffer starts zero-filled and is cut at the first NUL; comparing the returned length
        // with that size checks that the entry point reports what it wrote.
        std::string text(8192, '\0');
        int length = snes_mod_runtime_effective_set_c(text.data(), (uint32_t)text.size());
        text.resize(strlen(text.c_str()));
        EXPECT_EQ((size_t)length, text.size());
        return text;
    }
    std::string exempted() {
        // Fixed 1024-byte buffers; the lists in these tests are much shorter, so no cut is
        // expected here.
        char text[1024];
        snes_mod_runtime_exempted_packages_c(text, sizeof(text));
        return text;
    }
    std::string unapproved() {
        char text[1024];
        snes_mod_runtime_unapproved_cosmetics_c(text, sizeof(text));
        return text;
    }
    std::pair<uint32_t, std::string> check(const char *host) {
        char message[512];
        // The result and the message come back as one pair, to compare with a case table in one
        // expectation.
        uint32_t result = snes_mod_runtime_check_set_c(host, message, sizeof(message));
        return {result, message};
    }
    std::pair<int, std::string> adopt(const char *host) {
        char message[512];
        int result = snes_mod_runtime_adopt_set_c(host, message, sizeof(message));
        return {result, message};
    }
    std::string digest(const char *id) {
        // Starts empty so a refusal leaves an empty string; the version is passed as null and the
        // call must answer 1.
        char out[65] = "";
        EXPECT_EQ(snes_mod_runtime_package_digest_c(id, nullptr, out, sizeof(out)), 1);
        return out;
    }
    // Each test's mods folders are created under here; the hostile test may point it at a folder
    // in memory before installing.
    std::string root = dir.path(); // holds the mods folders
};

// No initialize call is made here, so every query answers from an empty catalog.
TEST_F(ModNetplaySet, ClosedCatalogAnswersAsEmpty) {
    SnesModPackageRow rows[2];
    // Seeded with junk so the test sees the call clear it.
    char buffer[16] = "junk";
    EXPECT_EQ(effective(), "(none)\n");
    EXPECT_EQ(snes_mod_runtime_unapproved_cosmetics_c(buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "");
    // A null buffer with capacity 0 is accepted and reports an empty list as length 0.
    EXPECT_EQ(snes_mod_runtime_exempted_packages_c(nullptr, 0), 0u);
    EXPECT_EQ(snes_mod_runtime_plan_rows_c(rows, 2), 0);
    // The empty set agrees with "(none)", and a host naming any package gets result 1, the
    // missing-mod answer, even without a catalog.
    EXPECT_EQ(check("(none)\n"), std::make_pair(0u, std::string()));
    EXPECT_EQ(check("alpha@1.0/a\n"), std::make_pair(1u, std::string("missing mod: alpha")));
    // Adoption needs an initialized runtime, unlike the check; a null host text is refused first,
    // with its own message.
    EXPECT_EQ(adopt("(none)\n"), std::make_pair(3, std::string("mod runtime is not initialized")));
    EXPECT_EQ(adopt(nullptr), std::make_pair(3, std::string("no set supplied")));
}

TEST_F(ModNetplaySet, SameChoicesGiveTheSameBytesWhateverTheirOrder) {
    // Two folders with identical packages, so the runs differ only in the order of the choices.
    standard("one");
    standard("two");
    const RedavaLauncherCModProvider &p = open("one");
    // Five choices: b on, zeta true, beta.pack pinned to 1.0 with its c on, and mid 7.
    ASSERT_EQ(p.feature_enable(nullptr, "alpha", "b", 1), 1);
    ASSERT_EQ(p.feature_set_option(nullptr, "alpha", "a", "zeta", "true"), 1);
    ASSERT_EQ(p.select_version(nullptr, "beta.pack", "1.0"), 1);
    ASSERT_EQ(p.feature_enable(nullptr, "beta.pack", "c", 1), 1);
    ASSERT_EQ(p.feature_set_option(nullptr, "alpha", "a", "mid", "7"), 1);
    const std::string one = effective();
    // Options in ascending id order, the unset one with its default; the
    // cosmetic feature takes part while no allowlist approves it.
    EXPECT_EQ(one, "alpha@1.0/a beta=x mid=7 zeta=true\nalpha@1.0/b\nbeta.pack@1.0/c\n"
                   "look.pack@1.0/tint\n");
    // A 6-byte buffer: the call still returns the full length and stores the first 5 bytes,
    // "alpha", and a NUL.
    char cut[6];
    EXPECT_EQ(snes_mod_runtime_effective_set_c(cut, sizeof(cut)), (int)one.size());
    EXPECT_STREQ(cut, "alpha");

    // Reopened over the second folder; the same provider reference p now acts on that catalog.
    open("two");
    ASSERT_EQ(p.feature_set_option(nullptr, "alpha", "a", "mid", "7"), 1);
    ASSERT_EQ(p.select_version(nullptr, "beta.pack", "1.0"), 1);
    ASSERT_EQ(p.feature_enable(nullptr, "beta.pack", "c", 1), 1);
    ASSERT_EQ(p.feature_set_option(nullptr, "alpha", "a", "zeta", "true"), 1);
    ASSERT_EQ(p.feature_enable(nullptr, "alpha", "b", 1), 1);
    EXPECT_EQ(effective(), one);
    // The first run's text, taken as the host's, passes the check byte for byte.
    EXPECT_EQ(check(one.c_str()), std::make_pair(0u, std::string()));
}

TEST_F(ModNetplaySet, CheckAnswersWithTheFirstFailingLine) {
    standard("mods");
    open("mods");
    // Default choices only: alpha's a and the cosmetic tint, which counts while no allowlist
    // approves it.
    ASSERT_EQ(effective(), kAlphaLine + "look.pack@1.0/tint\n");
    const std::string local = effective();
    struct Case {
        const char *host;
        uint32_t result;
        std::string message;
    } cases[] = {
        {nullptr, 3, "no set supplied"},
        {local.c_str(), 0, ""},
        {"(none)\n", 3, "your selection differs; match the host's"},
        {"ghost@1.0/f\nalpha@9.9/a\n", 1, "missing mod: ghost"},
        {"alpha@9.9/a\nghost@1.0/f\n", 2, "alpha needs version 9.9"},
        {"alpha@1.0/nope\nghost@1.0/f\n", 3, "alpha has no feature nope"},
        {"alpha@1.0/a nope=1\n", 3, "alpha has no option nope"},
        {"alpha@1.0/a mid=12\n", 3, "mid=12 not available here"},
        {"alpha@1.0/a mid=\n", 3, "mid= not available here"},
        {"alpha@1.0/a zeta=true=x\n", 3, "zeta=true=x not available here"},
        // Lines without "@", or without "/" after it, and tokens without
        // "=" are passed over.
        {"no at sign\nalpha/a\nalpha@1.0 a\n\nghost@1.0/f\n", 1, "missing mod: ghost"},
        {"alpha@1.0/a beta=x bad\tword mid=3\n", 3, "your selection differs; match the host's"},
        // A value with a blank loses its tail: "y" alone is valid here.
        {"alpha@1.0/a beta=y zzz\n", 3, "your selection differs; match the host's"},
        // Byte-exact: the same lines without the last line feed differ.
        {"alpha@1.0/a beta=x mid=3 zeta=false\nlook.pack@1.0/tint", 3,
         "your selection differs; match the host's"},
    };
    // A null host shows as "(null)" in the failure trace.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        EXPECT_EQ(check(c.host), std::make_pair(c.result, c.message));
    }
    // Messages are cut to the buffer; the result stays.
    char small[8];
    memset(small, 'Z', sizeof(small));
    // Capacity 5 of an 8-byte buffer: four message bytes and a NUL, byte 5 keeping its 'Z'; the
    // cut does not change the result.
    EXPECT_EQ(snes_mod_runtime_check_set_c("ghost@1.0/f\n", small, 5), 1u);
    EXPECT_STREQ(small, "miss");
    EXPECT_EQ(small[5], 'Z');
    // A null message buffer still yields the result.
    EXPECT_EQ(snes_mod_runtime_check_set_c("ghost@1.0/f\n", nullptr, 5), 1u);
}

TEST_F(ModNetplaySet, LocalSetsFrom4096BytesAreTooLargeToCompare) {
    // Four features with long option values; the last value pads the text
    // to the length wanted.
    auto manifest = [](size_t pad) {
        // Each feature is on with one choice option whose default is also its only choice, so
        // every value lands in the set; the first three values are 900 bytes, the fourth pad
        // bytes.
        std::string text = head("big", "1.0");
        for (int i = 0; i < 4; i++) {
            std::string id = "f" + std::to_string(i);
            std::string value(i == 3 ? pad : 900, (char)('a' + i));
            text += feature(id, true) + option(id, "o", "choice", "\"" + value + "\"", {value});
        }
        return text;
    };
    // A first install with pad 100 measures the set's length; afterwards only the fourth value
    // changes, so the set grows byte for byte with pad.
    install("mods", "big", "1.0", manifest(100));
    open("mods");
    const size_t measured = effective().size();
    for (size_t length : {4095u, 4096u}) {
        SCOPED_TRACE(length);
        // Pad 100 + length - measured gives the wanted length exactly: had the first set measured
        // 2800 bytes, 4095 would need pad 1395.
        install("mods", "big", "1.0", manifest(100 + length - measured));
        // Rewriting the manifest and reopening replaces the package with the longer value.
        open("mods");
        const std::string local = effective();
        ASSERT_EQ(local.size(), length);
        // At 4095 bytes check and adopt both pass; at 4096 both give result 4 with the same
        // message, whatever the host sent.
        if (length == 4095) {
            EXPECT_EQ(check(local.c_str()), std::make_pair(0u, std::string()));
            EXPECT_EQ(adopt(local.c_str()), std::make_pair(0, std::string()));
        } else {
            const std::pair<uint32_t, std::string> big = {4, "local mod set too large to compare"};
            EXPECT_EQ(check(local.c_str()), big);
            EXPECT_EQ(adopt(local.c_str()), std::make_pair(4, big.second));
        }
    }
}

TEST_F(ModNetplaySet, AllowlistExemptsApprovedCosmeticsByVersionAndDigest) {
    standard("mods");
    // Ships only manifests, so its claim holds, but a folder name that no
    // archive may carry means its digest cannot be computed.
    install("mods", "odd.pack", "1.0", head("odd.pack", "1.0") + feature("glow", false, true));
    fs::create_directories(version_folder("mods", "odd.pack", "1.0") / "bad\ndir");
    write_text_file((version_folder("mods", "odd.pack", "1.0") / "bad\ndir/manifest.toml").string(),
                    "x");
    open("mods");
    // The digest of look.pack's selected version; upper is the same digest in capitals.
    const std::string d = digest("look.pack");
    const std::string wrong = std::string(64, '0');
    std::string upper = d;
    for (char &c : upper) c = (char)toupper((unsigned char)c);
    // Entries split on ';', lose surrounding blanks, tabs, vertical tabs and line ends, and need
    // the exact id@version; a '#' digest, in either case, must be all 64 characters and match, and
    // a wrong digest on one entry does not stop a later matching one. A bare id, a version with a
    // suffix or an empty id approve nothing.
    struct Case {
        std::string allow;
        bool look, odd;
    } cases[] = {
        {"", false, false},
        {"look.pack@1.0", true, false},
        {"look.pack@1.1;look.pack;look.pack@1.0x;@1.0", false, false},
        {"look.pack@1.0#" + upper, true, false},
        {" \tlook.pack@1.0 \v# " + d + "\r\n ;", true, false},
        {";;alpha@1.0; look.pack@1.0 ;", true, false},
        {"look.pack@1.0#" + wrong + ";look.pack@1.0#" + d, true, false},
        {"look.pack@1.0#" + d.substr(0, 63), false, false},
        {"look.pack@1.0#" + d + "0", false, false},
        {"odd.pack@1.0", false, true},
        // The digest cannot be computed: the walk stops there.
        {"odd.pack@1.0#" + d + ";odd.pack@1.0;look.pack@1.0", true, false},
    };
    // References into the runtime's catalog, so cosmetic_allowed is asked directly after each
    // allowlist.
    const Package &look = state().packages["look.pack"]["1.0"];
    const Package &odd = state().packages["odd.pack"]["1.0"];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.allow);
        snes_mod_runtime_set_cosmetic_allow_c(c.allow.c_str());
        EXPECT_EQ(cosmetic_allowed(state(), look), c.look);
        EXPECT_EQ(cosmetic_allowed(state(), odd), c.odd);
    }

    // Allowed: out of the set, among the exempted packages with its digest.
    snes_mod_runtime_set_cosmetic_allow_c(("look.pack@1.0#" + d).c_str());
    // Approved, tint leaves the effective set and only alpha's line remains.
    EXPECT_EQ(effective(), kAlphaLine);
    EXPECT_EQ(exempted(), "look.pack@1.0#" + d + "\n");
    EXPECT_EQ(unapproved(), "");
    // Not allowed: in the set and among the unapproved cosmetics.
    snes_mod_runtime_set_cosmetic_allow_c("alpha@1.0");
    EXPECT_EQ(effective(), kAlphaLine + "look.pack@1.0/tint\n");
    EXPECT_EQ(exempted(), "");
    EXPECT_EQ(unapproved(), "look.pack@1.0/tint\n");
    // The built-in package is exempted, without a digest, while it is on.
    tier2_capture_configure(1, 1, -1);
    EXPECT_EQ(exempted(), std::string(kCoveragePackageId) + "@1.0.0#\n");
    EXPECT_EQ(effective(), kAlphaLine + "look.pack@1.0/tint\n");
    char cut[4];
    // Four bytes: the return is the full length, the id plus "@1.0.0#\n" (8 bytes), while the
    // buffer keeps the id's first three bytes and a NUL.
    EXPECT_EQ(snes_mod_runtime_exempted_packages_c(cut, sizeof(cut)),
              (uint32_t)strlen(kCoveragePackageId) + 8);
    EXPECT_STREQ(cut, "qua");
}

TEST_F(ModNetplaySet, ReplacedPackageLosesItsApproval) {
    standard("mods");
    open("mods");
    // The digest of the package as first installed; the allowlist names this digest only.
    const std::string a = digest("look.pack");
    snes_mod_runtime_set_cosmetic_allow_c(("look.pack@1.0#" + a).c_str());
    // With the first package approved, the host's set leaves tint out.
    const std::string host = effective();
    ASSERT_EQ(host, kAlphaLine);
    // B: the same id and version with other files, installed over A.
    install("b", "look.pack", "1.0",
            head("look.pack", "1.0", "Changed") + feature("tint", true, true));
    std::vector<uint8_t> bytes;
    // The changed version folder is packed into an archive, installed over the first through the
    // internal installer, and the catalog rescanned so the new files are read.
    ASSERT_TRUE(zip_store_tree(version_folder("b", "look.pack", "1.0"), bytes, nullptr));
    write_text_file(dir.file("b.snesmod"), std::string(bytes.begin(), bytes.end()));
    std::string id, version, error;
    ASSERT_TRUE(install_archive(state(), dir.file("b.snesmod"), id, version, error, true)) << error;
    ASSERT_TRUE(scan(state(), error)) << error;
    // Same id and version, other bytes, so the digest differs.
    EXPECT_NE(digest("look.pack"), a);
    // The allowlist still names the old digest, so tint is unapproved, reappears in the local set
    // and makes it differ from the host's.
    EXPECT_EQ(check(host.c_str()),
              std::make_pair(3u, std::string("your selection differs; match the host's")));
    EXPECT_EQ(unapproved(), "look.pack@1.0/tint\n");
}

TEST_F(ModNetplaySet, AdoptTakesTheHostsChoicesAndSavesThem) {
    standard("mods");
    const RedavaLauncherCModProvider &p = open("mods");
    // An allowlist entry without a digest approves look.pack 1.0 whatever its bytes.
    snes_mod_runtime_set_cosmetic_allow_c("look.pack@1.0");
    // Adopt saves the selection here; its absence shows that refused adopts wrote nothing.
    const fs::path saved = fs::path(dir.file("mods")) / "state.toml";

    // Results 1, 2 and 4 change nothing; messages are cut to 95 bytes.
    const std::string long_id(200, 'g');
    // "missing mod: " plus the 200-byte id is 213 bytes, yet even with a 512-byte buffer the
    // message stops at 95.
    EXPECT_EQ(adopt((long_id + "@1.0/f\n").c_str()),
              std::make_pair(1, ("missing mod: " + long_id).substr(0, 95)));
    EXPECT_EQ(adopt("alpha@2.0/a\n"), std::make_pair(2, std::string("alpha needs version 2.0")));
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_EQ(effective(), kAlphaLine);

    // A host line at an installed version is taken with its options, the
    // version selected; the approved cosmetic keeps its state.
    const std::string host = "alpha@1.0/a beta=y mid=5 zeta=true\nbeta.pack@1.0/c\n";
    // Result 0: a takes the host's option values, beta.pack moves to 1.0 with c on, and the
    // effective set equals the host's text byte for byte.
    EXPECT_EQ(adopt(host.c_str()), std::make_pair(0, std::string()));
    EXPECT_EQ(effective(), host);
    // The approved cosmetic is outside the comparison, so adoption leaves it enabled.
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("look.pack", "tint"), 1);
    ASSERT_TRUE(fs::exists(saved));
    // Reopening reads the saved state, which restores choices but not the allowlist.
    open("mods");
    EXPECT_EQ(effective(), host + "look.pack@1.0/tint\n"); // no allowlist after reopening

    snes_mod_runtime_set_cosmetic_allow_c("look.pack@1.0");
    // Adopting the empty set turns off every feature the set covers; the approved tint stays on
    // and is saved so, as the reopened set shows.
    EXPECT_EQ(adopt("(none)\n"), std::make_pair(0, std::string()));
    EXPECT_EQ(effective(), "(none)\n");
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("look.pack", "tint"), 1);
    open("mods");
    EXPECT_EQ(effective(), "look.pack@1.0/tint\n");

    // Failures part way leave the changes in memory, unsaved.
    const std::string on_disk = read_text_file(saved.string());
    // After the reopen above no allowlist holds, so adoption turns tint off before it fails on
    // mid=99, outside 0 to 9.
    EXPECT_EQ(adopt("alpha@1.0/a mid=99\n"),
              std::make_pair(3, std::string("could not set mid=99")));
    // tint off and a on: the steps taken before the failure stay in memory.
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("look.pack", "tint"), 0);
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("alpha", "a"), 1);
    EXPECT_EQ(adopt("alpha@1.0/nope\n"),
              std::make_pair(3, std::string("could not enable alpha/nope")));
    // The saved file is byte for byte what it was before either failure.
    EXPECT_EQ(read_text_file(saved.string()), on_disk);

    // During a temporary selection the player's own choices stay on disk.
    open("mods");
    // The player's own choice, b on, saved explicitly before the temporary selection begins.
    ASSERT_EQ(p.feature_enable(nullptr, "alpha", "b", 1), 1);
    std::string error;
    ASSERT_TRUE(save_state(state(), error)) << error;
    // From here adoptions change the selection in memory without replacing the saved one.
    ASSERT_EQ(snes_mod_runtime_begin_temporary_c(), 1);
    EXPECT_EQ(adopt(kAlphaLine.c_str()), std::make_pair(0, std::string()));
    EXPECT_EQ(effective(), kAlphaLine);
    open("mods");
    // Reopened, the saved choices return: b from this test, a off from the adopted empty set, and
    // tint on.
    EXPECT_EQ(effective(), "alpha@1.0/b\nlook.pack@1.0/tint\n");
}

TEST_F(ModNetplaySet, PlanRowsNameThePackagesOfTheSet) {
    // Ids and versions one byte apart: a 96-byte id or a 32-byte version leaves its package out of
    // the rows, while 95 and 31 bytes fit.
    const std::string long_id(96, 'i'), short_id(95, 'j');
    const std::string long_version(32, '1'), short_version(31, '2');
    // A 64-byte name, and three enabled features with 90-byte ids whose comma-joined list is 272
    // bytes.
    std::string many = head("many", "1.0", std::string(64, 'N'));
    for (char c : std::string("abc")) many += feature(std::string(90, c), true);
    install("mods", long_id, "1.0", head(long_id, "1.0") + feature("f", true));
    install("mods", short_id, short_version, head(short_id, short_version) + feature("f", true));
    install("mods", "many", "1.0", many);
    install("mods", "named", "1.0",
            head("named", "1.0", std::string(63, 'M')) + feature("f", true));
    // quiet has no enabled feature, so it gets no row.
    install("mods", "quiet", "1.0", head("quiet", "1.0") + feature("f", false));
    install("mods", "wide", long_version, head("wide", long_version) + feature("f", true));
    open("mods");
    SnesModPackageRow rows[8];
    // Filled with 0x55 to see which rows the call writes.
    memset(rows, 0x55, sizeof(rows));
    // Three rows, short_id, many and named, in byte order of id; the long id, the long version and
    // quiet are left out.
    ASSERT_EQ(snes_mod_runtime_plan_rows_c(rows, 8), 3);
    EXPECT_EQ(rows[0].id, short_id);
    EXPECT_EQ(rows[0].version, short_version);
    EXPECT_EQ(rows[0].name, std::string("Pack"));
    EXPECT_EQ(rows[0].features, std::string("f"));
    EXPECT_EQ(rows[1].id, std::string("many"));
    EXPECT_EQ(rows[1].name, std::string()); // 64 bytes do not fit
    const std::string features =
        std::string(90, 'a') + "," + std::string(90, 'b') + "," + std::string(90, 'c');
    // The feature list keeps only its first 191 bytes.
    EXPECT_EQ(rows[1].features, features.substr(0, 191));
    EXPECT_EQ(rows[2].name, std::string(63, 'M'));
    EXPECT_EQ(rows[4].id[0], 0x55); // one row beyond those written may be cleared, no more
    // Capacity 1 writes only the first row.
    EXPECT_EQ(snes_mod_runtime_plan_rows_c(rows, 1), 1);
    EXPECT_EQ(snes_mod_runtime_plan_rows_c(rows, 0), 0);
    EXPECT_EQ(snes_mod_runtime_plan_rows_c(nullptr, 8), 0);
}

// Texts a hostile host might send: mutated valid sets, long lines, noise
// without NUL bytes, many lines, huge tokens.
std::string hostile_text(std::mt19937 &random, const std::vector<std::string> &seeds) {
    // random() % n gives 0 to n - 1.
    auto pick = [&](size_t n) { return (size_t)(random() % n); };
    // Every kind starts from one valid seed; the long-text kinds then replace it.
    std::string text = seeds[pick(seeds.size())];
    // Thousands of lines and huge tokens cost the most; they come rarely.
    size_t kind = pick(24);
    // Kinds 6 to 23 fold onto 0 to 3 by kind % 4, so out of 24 draws cases 0 and 1 get 5 each,
    // cases 2 and 3 get 6 each, and case 4 and the default get 1 each.
    switch (kind < 6 ? kind : kind % 4) {
    case 0: // flipped bytes
        // One to six bytes, each set to a value from 1 to 255; never NUL, since the text reaches
        // the entry points as a C string.
        for (int n = 1 + (int)pick(6); n > 0 && !text.empty(); n--)
            text[pick(text.size())] = (char)(1 + pick(255));
        break;
    case 1: { // pieces of structure spliced in
        static const char *pieces[] = {"@",     "/",   "=",    " ",      "\n", "(none)", "#",
                                       "alpha", "1.0", "mid=", "beta=y", "\t", "@@//",   "=="};
        for (int n = 1 + (int)pick(8); n > 0; n--)
            text.insert(pick(text.size() + 1), pieces[pick(14)]);
        break;
    }
    case 2: // one very long line
        // After a valid prefix, 100000 to 100999 copies of one of 'x', '=' or a blank, with no
        // line feed.
        text = "alpha@1.0/a " + std::string(100000 + pick(1000), "x= "[pick(3)]);
        break;
    case 3: // noise without NUL bytes
        // 1 to 3000 bytes of noise.
        text.assign(1 + pick(3000), ' ');
        for (char &c : text) c = (char)(1 + pick(255));
        break;
    case 4: // thousands of lines
        text.clear();
        // 2000 to 2999 whole seed lines, each seed ending in a line feed.
        for (int n = 2000 + (int)pick(1000); n > 0; n--) text += seeds[pick(seeds.size())];
        break;
    default: // a huge token
        // A 50000-digit option value, then a 70000-byte run of one structural character.
        text = "alpha@1.0/a mid=" + std::string(50000, '7') + " " +
               std::string(70000, "ab=@/"[pick(5)]) + "\n";
        break;
    }
    return text;
}

TEST_F(ModNetplaySet, HostileHostTextsStayInBounds) {
    // Every adopt that gets through saves "state.toml" flushed to the disk;
    // a folder in memory, where the system has one, keeps that quick.
    char memory[] = "/dev/shm/corvath_set_XXXXXX";
    // When the folder in memory cannot be made, root stays at the fixture's folder.
    const bool in_memory = mkdtemp(memory) != nullptr;
    if (in_memory) root = memory;
    standard("mods");
    open("mods");
    // With tint approved, seeds such as kAlphaLine match the local set, so some adopts succeed and
    // save.
    snes_mod_runtime_set_cosmetic_allow_c("look.pack@1.0");
    const std::vector<std::string> seeds = {
        kAlphaLine, "alpha@1.0/a beta=y mid=5 zeta=true\nbeta.pack@1.0/c\n", "(none)\n",
        "beta.pack@2.0/c\nlook.pack@1.0/tint\n", "alpha@1.0/b\n"};
    // A fixed seed makes every run draw the same texts and capacities.
    std::mt19937 random(69);
    const int cases = fuzz_case_count(2000);
    // The loop stops at the first failure instead of repeating it thousands of times.
    for (int i = 0; i < cases && !HasFailure(); i++) {
        const std::string text = hostile_text(random, seeds);
        // Capacity 0 to 129, always below the 160-byte buffer, so the bytes from capacity on must
        // keep their fill.
        const uint32_t capacity = (uint32_t)(random() % 130);
        char message[160];
        // Each text is checked, then adopted; a successful adoption changes what later texts are
        // compared with.
        for (int adopting = 0; adopting < 2; adopting++) {
            memset(message, 0x7E, sizeof(message));
            // Cast to long so both result types compare with 0 and 4 alike.
            const long result =
                adopting ? snes_mod_runtime_adopt_set_c(text.c_str(), message, capacity)
                         : (long)snes_mod_runtime_check_set_c(text.c_str(), message, capacity);
            EXPECT_GE(result, 0) << text.substr(0, 200);
            EXPECT_LE(result, 4) << text.substr(0, 200);
            for (size_t at = capacity; at < sizeof(message); at++)
                ASSERT_EQ(message[at], 0x7E) << "written past the buffer at " << at;
            if (capacity) {
                // Within its capacity the message is NUL-terminated before the end.
                EXPECT_LT(strnlen(message, capacity), capacity);
            }
        }
    }
    if (in_memory) fs::remove_all(memory);
}

} // namespace
