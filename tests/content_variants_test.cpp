// Content variants: the registry's refusals and defaults, clearing the
// declared entries, namespaces that could point saves elsewhere, the check of
// declared variants against real files (copier header, IPS and BPS patches,
// digests, module match) with the mod runtime's answers given by the test,
// save roots and the selection file.
#include "runtime/content_variants.h"

#include "runtime/common_rtl.h"
#include "runtime/program_module.h"
#include "runtime/sha256.h"
#include "support/host_files.h"
#include "support/module_fixture.h"
#include "support/patch_writer.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Fetches the fixture's test module for this image, passing `native` through; a null result is
// reported with the id, but the test keeps running, so callers may still receive null.
const SnesProgramModule *module_for(const char *id, const Bytes &image, bool native = false) {
    const SnesProgramModule *module = test_module_for_image(id, image.data(), image.size(), native);
    EXPECT_NE(module, nullptr) << id;
    return module;
}

// Each byte is i*7 + seed + (i >> 10), truncated to 8 bits, so the added term makes each 1 KiB
// block differ from the others; for seed 3, byte 0 is 3 and byte 1024 is (7168 + 3 + 1) mod 256 =
// 4.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; i++) bytes[i] = (uint8_t)(i * 7 + seed + (i >> 10));
    return bytes;
}

// Building the string from the byte range keeps its full length, so zero bytes inside the image
// are written out too.
void write_bytes(const std::string &path, const Bytes &bytes) {
    write_text_file(path, std::string(bytes.begin(), bytes.end()));
}

// Bounded by kSnesVariantTextSize, so longer text is cut and still terminated; the field must be
// at least that large.
void set_text(char *field, const char *text) {
    snprintf(field, kSnesVariantTextSize, "%s", text);
}

// Zero-initialised apart from the id, package, feature and module, so the other fields are empty
// and the registry fills in its defaults.
SnesVariant declared(const char *id) {
    SnesVariant v = {};
    set_text(v.id, id);
    set_text(v.package_id, "pkg");
    set_text(v.feature_id, "feat");
    set_text(v.module_id, "main");
    return v;
}

// The test's stand-in for the mod runtime.
struct FakeMods {
    // Returned for every feature query whatever the package and feature; SetUp puts it back to 1.
    static int enabled;
    static std::string resource;
    static int feature_enabled(const char *, const char *) { return enabled; }
    // Reports no path (0, with an empty buffer) when no resource is set or when it would not fit
    // with its terminator; for example, a 10-character path in a 10-byte buffer is refused.
    static int resource_path(const char *, const char *, const char *, char *buffer, size_t size) {
        buffer[0] = 0;
        if (resource.empty() || resource.size() >= size) return 0;
        memcpy(buffer, resource.c_str(), resource.size() + 1);
        return 1;
    }
};
int FakeMods::enabled = 1;
std::string FakeMods::resource;
// The two functions must be listed in the order of SnesVariantModQueries' fields.
const SnesVariantModQueries kFakeMods = {FakeMods::feature_enabled, FakeMods::resource_path};

class ContentVariants : public ::testing::Test {
  protected:
    // Resets the registry and the fake's state before installing the queries; DeclaredCheck's case
    // loop calls this again so each case starts empty.
    void SetUp() override {
        snes_variant_reset_registry();
        FakeMods::enabled = 1;
        FakeMods::resource.clear();
        snes_variant_set_mod_queries(&kFakeMods);
    }
    // Uninstalls the fake queries before emptying the registry, so no later test sees the static
    // fake.
    void TearDown() override {
        snes_variant_set_mod_queries(nullptr);
        snes_variant_reset_registry();
    }
    // Only the id is given; every other argument is null or zero, so the registry's defaults show.
    static SnesVariant *builtin(const char *id) {
        return snes_variant_register_builtin(id, nullptr, nullptr, nullptr, 0, 0, 0, 0);
    }
    // Discards the registration result and returns only what was printed to stderr.
    static std::string stderr_of(SnesVariant *(*fn)(const char *), const char *id) {
        testing::internal::CaptureStderr();
        fn(id);
        return testing::internal::GetCapturedStderr();
    }
};

// Checks that a builtin's display name and namespace default to its id, with module "main" and
// group "default", and that the first registration becomes active.
TEST_F(ContentVariants, BuiltinDefaultsFirstActiveDuplicateAndFullRegistry) {
    SnesVariant *first = builtin("base");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->display_name, "base");
    EXPECT_STREQ(first->module_id, "main");
    EXPECT_STREQ(first->save_namespace, "base");
    EXPECT_STREQ(first->selector_group, "default");
    EXPECT_EQ(first->builtin, 1u);
    EXPECT_EQ(first->ready, 1u);
    EXPECT_EQ(snes_variant_active(), first);
    EXPECT_EQ(builtin(""), nullptr);
    EXPECT_EQ(stderr_of(builtin, "base"), "[variant] duplicate builtin id 'base'\n");
    // Adds v1 to v31, which with base fills all 32 slots, so the next id is dropped and the active
    // entry stays base.
    for (int i = 1; i < kSnesVariantCapacity; i++)
        ASSERT_NE(builtin(("v" + std::to_string(i)).c_str()), nullptr) << i;
    EXPECT_EQ(stderr_of(builtin, "v32"), "[variant] registry full (32); 'v32' dropped\n");
    EXPECT_EQ(snes_variant_count(), 32);
    EXPECT_EQ(snes_variant_active(), first);
}

// A declared id equal to a builtin's is refused. A second declaration of a declared id returns the
// same entry with its fields replaced, not merged.
TEST_F(ContentVariants, DeclaredCollisionReplacementDefaultsAndPokeCap) {
    builtin("base");
    SnesVariant record = declared("base");
    testing::internal::CaptureStderr();
    EXPECT_EQ(snes_variant_register_declared(&record), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[variant] package variant 'base' collides with the title's builtin variant; "
              "ignored\n");

    record = declared("intro");
    set_text(record.display_name, "First");
    SnesVariant *intro = snes_variant_register_declared(&record);
    ASSERT_NE(intro, nullptr);
    // This second record has no display name, so the entry's "First" is replaced by the id default
    // (see the check below).
    record = declared("intro");
    set_text(record.selector_group, "extras");
    record.order = 5;
    record.boot_policy.poke_count = 9;
    record.boot_policy.entry_pc = 0x808000;
    record.ready = 1; // not the caller's to give
    EXPECT_EQ(snes_variant_register_declared(&record), intro);
    EXPECT_EQ(snes_variant_count(), 2);
    EXPECT_STREQ(intro->display_name, "intro");
    EXPECT_STREQ(intro->save_namespace, "intro");
    EXPECT_STREQ(intro->selector_group, "extras");
    EXPECT_EQ(intro->order, 5);
    // The requested 9 pokes are clamped to 8.
    EXPECT_EQ(intro->boot_policy.poke_count, 8u);
    EXPECT_EQ(intro->boot_policy.entry_pc, 0x808000u);
    EXPECT_EQ(intro->builtin, 0u);
    // Readiness is reset to 0 whatever the record said; only a refresh sets it.
    EXPECT_EQ(intro->ready, 0u);
    EXPECT_STREQ(intro->status, "not yet checked");
}

TEST_F(ContentVariants, ClearingDeclaredKeepsBuiltinsInOrderAndMovesActive) {
    SnesVariant record = declared("d1");
    snes_variant_register_declared(&record);
    builtin("b1");
    record = declared("d2");
    snes_variant_register_declared(&record);
    builtin("b2");
    // The first registration was declared, so the first builtin became active.
    ASSERT_STREQ(snes_variant_active()->id, "b1");
    snes_variant_clear_declared();
    // Only the two builtins remain, still in their registration order and now packed at indices 0
    // and 1.
    ASSERT_EQ(snes_variant_count(), 2);
    EXPECT_STREQ(snes_variant_at(0)->id, "b1");
    EXPECT_STREQ(snes_variant_at(1)->id, "b2");
    EXPECT_STREQ(snes_variant_active()->id, "b1");
    EXPECT_EQ(snes_variant_find("d1"), nullptr);
}

TEST_F(ContentVariants, UnsafeNamespacesAreRefused) {
    struct Case {
        const char *id, *ns;
        bool accepted;
        bool kept = false; // a name the registry keeps for itself
    } cases[] = {
        {"a", "../x", false},
        {"b", "..", false},
        {"c", "a/b", false},
        {"d", "a\\b", false},
        {"..", "", false},
        {"e", ".", false},
        {"f", "/etc", false},
        {"g", "ok.ns-1_", true},
        {"with blank", "safe", true},
        {"h", "last-selection.txt", false, true},
        {"i", ".last-selection.txt.tmp-Ab12Cd", false, true},
        {"j", "last-selection.txt.old", true},
    };
    // Each case prints either nothing (accepted) or exactly one refusal line.
    for (const Case &c : cases) {
        SnesVariant record = declared(c.id);
        set_text(record.save_namespace, c.ns);
        testing::internal::CaptureStderr();
        SnesVariant *entry = snes_variant_register_declared(&record);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(entry != nullptr, c.accepted) << c.id << " " << c.ns;
        // An empty namespace falls back to the id, so the "..", "" case is refused under the name
        // "..".
        std::string ns = c.ns[0] ? c.ns : c.id;
        std::string line; // the refusal
        if (c.kept)
            line = "[variant] save namespace '" + ns +
                   "' is a name the program keeps under variants for itself; '" + c.id +
                   "' ignored\n";
        else if (!c.accepted)
            line = "[variant] unsafe save namespace '" + ns + "'; '" + c.id + "' ignored\n";
        EXPECT_EQ(err, line);
    }
    // A builtin's namespace is its id.
    testing::internal::CaptureStderr();
    EXPECT_EQ(builtin("../up"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[variant] unsafe save namespace '../up'; '../up' ignored\n");
    // As a builtin, "with blank" is also the namespace, and it is refused even though the same id
    // was accepted as a declared variant with namespace "safe".
    EXPECT_EQ(builtin("with blank"), nullptr);
}

TEST_F(ContentVariants, SaveRoots) {
    SnesVariant *base = builtin("base");
    SnesVariant record = declared("mod");
    set_text(record.save_namespace, "modns");
    SnesVariant *mod = snes_variant_register_declared(&record);
    struct Case {
        const SnesVariant *entry;
        int profile;
        const char *base;
        const char *root;
    } cases[] = {
        {nullptr, 2, "", "saves"},
        {base, 1, nullptr, "saves"},
        {base, 0, "root", "root"},
        {base, 2, "saves", "saves/variants/base/p2"},
        {base, 7, "saves", "saves/variants/base/p3"},
        {mod, 1, "r", "r/variants/modns/p1"},
        {mod, -4, "r", "r/variants/modns/p1"},
    };
    for (const Case &c : cases) {
        char out[128];
        EXPECT_EQ(snes_variant_save_root(c.entry, c.profile, c.base, out, sizeof(out)),
                  (int)strlen(c.root));
        EXPECT_STREQ(out, c.root);
    }
    // 95 characters fit; 96 are refused rather than cut.
    std::string base95(95 - strlen("/variants/modns/p1"), 'b');
    char out[128];
    EXPECT_EQ(snes_variant_save_root(mod, 1, base95.c_str(), out, sizeof(out)), 95);
    std::string base96 = base95 + "b";
    testing::internal::CaptureStderr();
    EXPECT_EQ(snes_variant_save_root(mod, 1, base96.c_str(), out, sizeof(out)), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[variant]"), std::string::npos);
    EXPECT_STREQ(out, "");
    // "r/variants/modns/p1" is 19 characters and cannot fit in 8 bytes, so it is refused.
    EXPECT_EQ(snes_variant_save_root(mod, 1, "r", out, 8), -1);
}

TEST_F(ContentVariants, SelectionFile) {
    TempDir dir;
    SnesVariant *base = builtin("base");
    std::string root = dir.file("deep/saves");
    // The missing "deep/saves/variants" folders are created by the store.
    ASSERT_EQ(snes_variant_store_last_selection(root.c_str(), base, 2), 1);
    EXPECT_EQ(read_text_file(root + "/variants/last-selection.txt"), "base\n2\n");
    // The write leaves no temporary file with this fixed name beside the result.
    EXPECT_FALSE(file_exists(root + "/variants/last-selection.txt.tmp"));
    char id[64];
    int profile = 0;
    EXPECT_EQ(snes_variant_load_last_selection(root.c_str(), id, sizeof(id), &profile), 1);
    EXPECT_STREQ(id, "base");
    EXPECT_EQ(profile, 2);

    struct Case {
        const char *text;
        int result, profile;
        const char *id;
    } cases[] = {
        {"base\r\n5\r\n", 1, 1, "base"}, {"base\n", 1, 1, "base"}, {"base\n3", 1, 3, "base"},
        {"gone\n2\n", 0, 2, "gone"},     {"\r\n2\n", 0, -1, ""},
    };
    for (const Case &c : cases) {
        write_text_file(root + "/variants/last-selection.txt", c.text);
        id[0] = 0;
        profile = -1;
        EXPECT_EQ(snes_variant_load_last_selection(root.c_str(), id, sizeof(id), &profile),
                  c.result)
            << c.text;
        EXPECT_EQ(profile, c.profile) << c.text;
        EXPECT_STREQ(id, c.id) << c.text;
    }
    // Only the first 127 characters of a longer first line count as the id.
    write_text_file(root + "/variants/last-selection.txt", std::string(130, 'x') + "\n3\n");
    // The id buffer is 64 bytes, so 63 characters are stored; the result is 0 because no variant
    // has that id, yet the profile is still read.
    EXPECT_EQ(snes_variant_load_last_selection(root.c_str(), id, sizeof(id), &profile), 0);
    EXPECT_EQ(std::string(id), std::string(63, 'x'));
    EXPECT_EQ(profile, 3);
    // Without an id buffer, the load returns 0.
    EXPECT_EQ(snes_variant_load_last_selection(root.c_str(), nullptr, 0, &profile), 0);
    EXPECT_EQ(snes_variant_load_last_selection(dir.file("none").c_str(), id, 64, &profile), 0);
    // A folder where the file should go cannot be written.
    std::string blocked = dir.file("blocked");
    write_text_file(blocked, "a file, not a folder");
    testing::internal::CaptureStderr();
    EXPECT_EQ(snes_variant_store_last_selection(blocked.c_str(), base, 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[variant] cannot write"),
              std::string::npos);
}

// ---------------------------------------------------------------- the check

class DeclaredCheck : public ContentVariants {
  public: // the failure table's changes reach the fixture's files
    // Public so the failure table's lambdas can reach the directory through the fixture reference.
    TempDir dir;
    Bytes source = pattern(1024 * 1024, 3);
    Bytes patched;
    Bytes ips, bps;

    void SetUp() override {
        ContentVariants::SetUp();
        patched = source;
        // The patched image differs from the source only at 0x100 and 0x101.
        patched[0x100] = 0xAA;
        patched[0x101] = 0xBB;
        ips = IpsPatch().record(0x100, {0xAA, 0xBB}).finish();
        BpsPatch b(source.size(), patched.size());
        // The three reads cover 0x100 + 2 + (size - 0x102) bytes, exactly the target's size.
        b.source_read(0x100).target_read({0xAA, 0xBB}).source_read(source.size() - 0x102);
        bps = b.finish(source, patched);
        // Only the patched image matches "patched-module", and only the plain source matches
        // "source-module".
        module_for("patched-module", patched);
        module_for("source-module", source, true);
        // The source ROM with a 512-byte copier header in front.
        Bytes headered(512 + source.size(), 0xEE);
        std::copy(source.begin(), source.end(), headered.begin() + 512);
        write_bytes(dir.file("source.sfc"), headered);
        write_bytes(dir.file("fix.ips"), ips);
        write_bytes(dir.file("fix.bps"), bps);
        // The mod runtime's resource is the headered file, while the declared source digest is of
        // the bare 1 MiB, so the check must drop the 512-byte header to match.
        FakeMods::resource = dir.file("source.sfc");
    }

    // Declares digests for both the bare source and the patched result; the check compares the
    // images it builds against these.
    SnesVariant patched_variant(const char *patch) {
        SnesVariant v = declared("fixed");
        set_text(v.module_id, "patched-module");
        set_text(v.source_resource_id, "rom");
        sha256_compute(source.data(), source.size(), v.source_sha256);
        v.has_source_sha256 = 1;
        snprintf(v.patch_path, sizeof(v.patch_path), "%s", dir.file(patch).c_str());
        sha256_compute(patched.data(), patched.size(), v.patched_sha256);
        v.has_patched_sha256 = 1;
        return v;
    }

    // Registers, refreshes against `rom` and gives the status ("" = ready).
    std::string check(const SnesVariant &record, const Bytes &rom = Bytes()) {
        // If the id is already registered, this returns that entry with its fields replaced, which
        // lets tests and loop cases reuse the id "fixed".
        SnesVariant *entry = snes_variant_register_declared(&record);
        EXPECT_NE(entry, nullptr);
        if (!entry) return "not registered";
        // An empty `rom` is passed as null, meaning no launched ROM.
        snes_variant_refresh(rom.empty() ? nullptr : rom.data(), rom.size());
        EXPECT_EQ(entry->ready, entry->status[0] ? 0u : 1u) << entry->status;
        return entry->status;
    }
};

TEST_F(DeclaredCheck, HeaderedSourcePatchedByIpsAndBps) {
    EXPECT_EQ(check(patched_variant("fix.ips")), "");
    // Registering "fixed" again replaces the IPS entry with the BPS one before its check.
    EXPECT_EQ(check(patched_variant("fix.bps")), "");
    EXPECT_EQ(snes_variant_find("fixed")->module, snes_program_module_find("patched-module"));
}

// Each case changes one thing in a record that otherwise passes, so the status named is that
// step's own refusal.
TEST_F(DeclaredCheck, FailuresInOrder) {
    struct Case {
        const char *name;
        void (*change)(SnesVariant &v, DeclaredCheck &t);
        const char *status;
    } cases[] = {
        {"feature off", [](SnesVariant &, DeclaredCheck &) { FakeMods::enabled = 0; },
         "enable it in Mods"},
        {"module missing", [](SnesVariant &v, DeclaredCheck &) { set_text(v.module_id, "absent"); },
         "module 'absent' is not part of this build"},
        {"no resource path", [](SnesVariant &, DeclaredCheck &) { FakeMods::resource.clear(); },
         "select the required ROM in Mods"},
        {"unreadable source",
         [](SnesVariant &, DeclaredCheck &t) { FakeMods::resource = t.dir.file("none.sfc"); },
         "ROM file not found"},
        {"header only",
         [](SnesVariant &, DeclaredCheck &t) {
             // After the 512-byte header is removed, nothing is left to use as a source.
             write_bytes(t.dir.file("header.sfc"), Bytes(512, 0));
             FakeMods::resource = t.dir.file("header.sfc");
         },
         "no source ROM"},
        {"launched ROM missing",
         [](SnesVariant &v, DeclaredCheck &) { v.source_resource_id[0] = 0; }, "no source ROM"},
        {"wrong source", [](SnesVariant &v, DeclaredCheck &) { v.source_sha256[0] ^= 1; },
         "ROM does not match the required image"},
        {"patch missing",
         [](SnesVariant &v, DeclaredCheck &t) {
             snprintf(v.patch_path, sizeof(v.patch_path), "%s", t.dir.file("none.ips").c_str());
         },
         "patch file missing"},
        {"patch invalid",
         [](SnesVariant &v, DeclaredCheck &t) {
             write_text_file(t.dir.file("bad.ips"), "not a patch");
             snprintf(v.patch_path, sizeof(v.patch_path), "%s", t.dir.file("bad.ips").c_str());
         },
         "patch is not a valid IPS or BPS file"},
        {"wrong patched", [](SnesVariant &v, DeclaredCheck &) { v.patched_sha256[5] ^= 1; },
         "patched ROM does not match its declared digest"},
        {"image not the module's",
         [](SnesVariant &v, DeclaredCheck &) { set_text(v.module_id, "source-module"); },
         "image does not match module 'source-module'"},
        {"the delivered module interprets any image",
         [](SnesVariant &v, DeclaredCheck &) { set_text(v.module_id, "main"); }, ""},
        {"no patch, copy suits",
         [](SnesVariant &v, DeclaredCheck &) {
             // Without a patch, the source image itself is matched against the module, and the
             // status is ready even though the patched digest is still declared.
             v.patch_path[0] = 0;
             set_text(v.module_id, "source-module");
         },
         ""},
    };
    for (const Case &c : cases) {
        // Called again without TearDown: it empties the registry, restores the fake's state and
        // rewrites the files in the same directory.
        SetUp();
        SnesVariant v = patched_variant("fix.bps");
        c.change(v, *this);
        EXPECT_EQ(check(v), c.status) << c.name;
    }
    // The launched ROM as the source.
    SetUp();
    SnesVariant v = patched_variant("fix.ips");
    // With the resource id cleared, the bare source passed to the refresh serves as the source,
    // and no header has to be stripped.
    v.source_resource_id[0] = 0;
    EXPECT_EQ(check(v, source), "");
}

TEST_F(ContentVariants, RefreshMakesBuiltinsReadyAndBindsTheirModules) {
    SnesVariant *base = builtin("base");
    // The fields are made stale first, so the refresh must restore both readiness and status.
    base->ready = 0;
    set_text(base->status, "stale");
    snes_variant_refresh(nullptr, 0);
    EXPECT_EQ(base->ready, 1u);
    EXPECT_STREQ(base->status, "");
    EXPECT_EQ(base->module, snes_program_module_find("main"));
}

TEST_F(ContentVariants, GameInfoBindings) {
    static const RtlGameInfo kFirst = {}, kSecond = {};
    SnesVariant *base = builtin("base");
    // An unbound module still gets a non-null generic info.
    const RtlGameInfo *generic = snes_variant_game_info_for(base);
    EXPECT_NE(generic, nullptr);
    // Binding null leaves the generic info in place.
    snes_variant_bind_game_info("main", nullptr);
    EXPECT_EQ(snes_variant_game_info_for(base), generic);
    snes_variant_bind_game_info("main", &kFirst);
    EXPECT_EQ(snes_variant_game_info_for(base), &kFirst);
    snes_variant_bind_game_info("main", &kSecond); // rebound
    EXPECT_EQ(snes_variant_game_info_for(base), &kSecond);
    // With "main", these make 21 binding attempts; only the first 16 modules (main plus m0 to m14)
    // are kept, so m15 gets the generic info.
    for (int i = 0; i < 20; i++)
        snes_variant_bind_game_info(("m" + std::to_string(i)).c_str(), &kFirst);
    // Registration order does not matter; each entry's info depends on whether its module's
    // binding was kept.
    SnesVariant *late = snes_variant_register_builtin("late", nullptr, "m15", nullptr, 0, 0, 0, 0);
    SnesVariant *early =
        snes_variant_register_builtin("early", nullptr, "m14", nullptr, 0, 0, 0, 0);
    EXPECT_EQ(snes_variant_game_info_for(early), &kFirst);
    EXPECT_EQ(snes_variant_game_info_for(late), generic); // the seventeenth binding was ignored
}

} // namespace
