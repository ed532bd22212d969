// Activating content variants end to end on the lorom_min test cartridge
// (which stores $A5 in its first battery-RAM byte): a builtin with profile 2
// and a declared variant built from an IPS patch (storing $5A instead, with a
// boot poke) each get their own save folder under "variants", the selection
// file names the last one, and the machine restarted with the returned image
// writes its battery RAM under the new root. Refusals switch nothing.
#include "runtime/content_variants.h"

#include "runtime/battery_ram.h"
#include "runtime/common_rtl.h"
#include "runtime/program_module.h"
#include "runtime/save_paths.h"
#include "support/cart_fixture.h"
#include "support/host_files.h"
#include "support/module_fixture.h"
#include "support/patch_writer.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Prepared {
    int ok;
    uint8_t *image = nullptr;
    size_t length = 0;
    int match = -1;
    char message[160] = "";
};

class VariantActivation : public ::testing::Test {
  protected:
    TempDir dir;
    std::string base;
    Bytes rom, patched;

    void SetUp() override {
        snes_variant_reset_registry();
        base = dir.file("saves");
        RtlSetSaveRoot(base.c_str());
        rom = read_testrom("lorom_min");
        ASSERT_FALSE(rom.empty());
        // lda #$A5 / sta f:$700000 becomes lda #$5A.
        const uint8_t code[] = {0xA9, 0xA5, 0x8F, 0x00, 0x00, 0x70};
        auto at = std::search(rom.begin(), rom.end(), code, code + sizeof(code));
        ASSERT_NE(at, rom.end());
        uint32_t operand = (uint32_t)(at - rom.begin()) + 1;
        patched = rom;
        patched[operand] = 0x5A;
        Bytes ips = IpsPatch().record(operand, {0x5A}).finish();
        write_text_file(dir.file("fix.ips"), std::string(ips.begin(), ips.end()));
        ASSERT_NE(test_module_for_image("fixed-module", patched.data(), patched.size()), nullptr);
    }
    void TearDown() override {
        headless_machine_stop();
        snes_variant_reset_registry();
        snes_variant_set_mod_queries(nullptr);
        snes_program_module_select(nullptr);
        snes_generic_frame_driver_set_boot_policy(nullptr);
        RtlSetSaveRoot(nullptr);
    }

    SnesVariant fixed_record(const char *ns) {
        SnesVariant v = {};
        snprintf(v.id, sizeof(v.id), "fixed");
        snprintf(v.module_id, sizeof(v.module_id), "fixed-module");
        snprintf(v.save_namespace, sizeof(v.save_namespace), "%s", ns);
        snprintf(v.patch_path, sizeof(v.patch_path), "%s", dir.file("fix.ips").c_str());
        v.boot_policy.pokes[0] = {0x7E0100, 0x42, {}};
        v.boot_policy.poke_count = 1;
        return v;
    }

    Prepared prepare(const char *id, int profile, bool with_rom = true) {
        Prepared p;
        testing::internal::CaptureStderr();
        p.ok = snes_variant_prepare(id, profile, with_rom ? rom.data() : nullptr,
                                    with_rom ? rom.size() : 0, &p.image, &p.length, &p.match,
                                    p.message, sizeof(p.message));
        last_stderr = testing::internal::GetCapturedStderr();
        return p;
    }

    // Restarts the machine with the image under the active variant's hooks,
    // runs a few frames and writes battery RAM under the save root.
    void run_and_save(const Prepared &p) {
        ASSERT_TRUE(headless_machine_start(p.image, p.length));
        headless_machine_register_game(snes_variant_game_info_for(snes_variant_active()));
        headless_machine_run_frames(3);
        ASSERT_TRUE(RtlWriteSram());
    }

    std::string last_stderr;
};

const SnesVariantModQueries kAllEnabled = {
    [](const char *, const char *) { return 1; },
    [](const char *, const char *, const char *, char *buffer, size_t size) {
        if (size) buffer[0] = 0;
        return 0;
    }};

TEST_F(VariantActivation, BuiltinAndPatchedVariantKeepTheirSavesApart) {
    ASSERT_NE(snes_variant_register_builtin("base", "Base", nullptr, nullptr, 0, 0, 0, 0), nullptr);
    SnesVariant record = fixed_record("fixedns");
    ASSERT_NE(snes_variant_register_declared(&record), nullptr);
    snes_variant_set_mod_queries(&kAllEnabled);

    Prepared b = prepare("base", 2);
    ASSERT_EQ(b.ok, 1) << b.message;
    EXPECT_EQ(b.image, rom.data());
    EXPECT_EQ(b.match, 0); // lorom_min is not the delivered module's image
    std::string p2 = base + "/variants/base/p2";
    EXPECT_STREQ(RtlSaveRoot(), p2.c_str());
    EXPECT_EQ(last_stderr, "[variant] active 'base' (module main) profile 2 saves=" + p2 + "\n");
    EXPECT_EQ(read_text_file(base + "/variants/last-selection.txt"), "base\n2\n");
    EXPECT_EQ(snes_variant_active_profile(), 2);
    run_and_save(b);
    EXPECT_EQ(read_file_bytes(p2 + "/save.srm").at(0), 0xA5);

    Prepared f = prepare("fixed", 0);
    ASSERT_EQ(f.ok, 1) << f.message;
    ASSERT_NE(f.image, rom.data());
    EXPECT_EQ(Bytes(f.image, f.image + f.length), patched);
    EXPECT_EQ(f.match, 1);
    EXPECT_EQ(snes_program_module_active(), snes_program_module_find("fixed-module"));
    std::string p1 = base + "/variants/fixedns/p1";
    EXPECT_STREQ(RtlSaveRoot(), p1.c_str());
    EXPECT_EQ(read_text_file(base + "/variants/last-selection.txt"), "fixed\n1\n");
    run_and_save(f);
    free(f.image);
    EXPECT_EQ(g_ram[0x100], 0x42); // the boot poke
    EXPECT_EQ(read_file_bytes(p1 + "/save.srm").at(0), 0x5A);
    EXPECT_EQ(read_file_bytes(p2 + "/save.srm").at(0), 0xA5);

    // The mod runtime publishes again: the active declared entry goes.
    snes_variant_clear_declared();
    EXPECT_STREQ(snes_variant_active()->id, "base");
}

TEST_F(VariantActivation, RefusalsSwitchNothing) {
    ASSERT_NE(snes_variant_register_builtin("base", nullptr, nullptr, nullptr, 0, 0, 0, 0),
              nullptr);
    // A namespace of 63 characters puts the root past 95 characters.
    std::string ns(63, 'n');
    SnesVariant record = fixed_record(ns.c_str());
    ASSERT_NE(snes_variant_register_declared(&record), nullptr);
    record = fixed_record("short");
    snprintf(record.id, sizeof(record.id), "off");
    ASSERT_NE(snes_variant_register_declared(&record), nullptr);
    snes_variant_set_mod_queries(&kAllEnabled);

    Prepared invalid;
    EXPECT_EQ(snes_variant_prepare("base", 1, rom.data(), rom.size(), nullptr, &invalid.length,
                                   &invalid.match, invalid.message, sizeof(invalid.message)),
              0);
    EXPECT_STREQ(invalid.message, "invalid variant request");
    struct Case {
        const char *id;
        bool with_rom;
        const char *message;
    } cases[] = {
        {"nobody", true, "unknown variant"},
        {"base", false, "no launched ROM"},
        {"fixed", true, "save folder path too long"},
    };
    for (const Case &c : cases) {
        Prepared p = prepare(c.id, 2, c.with_rom);
        EXPECT_EQ(p.ok, 0) << c.id;
        EXPECT_STREQ(p.message, c.message) << c.id;
        EXPECT_EQ(p.image, nullptr) << c.id;
        EXPECT_STREQ(RtlSaveRoot(), base.c_str()) << c.id;
        EXPECT_STREQ(snes_variant_active()->id, "base") << c.id;
        EXPECT_FALSE(file_exists(base + "/variants")) << c.id;
    }
    snes_variant_set_mod_queries(nullptr); // no catalog: the feature is off
    Prepared off = prepare("off", 1);
    EXPECT_EQ(off.ok, 0);
    EXPECT_STREQ(off.message, "enable it in Mods");
    EXPECT_EQ(snes_variant_find("off")->ready, 0u);
}

} // namespace
