// The mod catalog's records: the one instance, the id rule and the built-in
// coverage package.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"

#include <gtest/gtest.h>

using namespace Quarnel;

// Each case holds an id and whether valid_id must accept it. Together they show the rule: at most
// 96 bytes and at least one. Only lower-case letters, digits, '-', '_' and '.' are allowed. A dot
// may not start or end the id, but two dots in a row may appear. Upper case, spaces, '/', an
// embedded NUL and bytes above 0x7F are all refused.
TEST(ModCatalogModel, IdRule) {
    struct Case {
        std::string id;
        bool valid;
    };
    // The three-argument string constructor keeps the embedded NUL, so valid_id sees all three
    // bytes; a plain literal would stop at the NUL.
    const std::vector<Case> cases = {
        {std::string(96, 'a'), true},
        {std::string(97, 'a'), false},
        {"", false},
        {".hud", false},
        {"hud.", false},
        {"Hud", false},
        {"h ud", false},
        {"a..b", true},
        {"7", true},
        {"a-b_c.9", true},
        {".", false},
        {"a/b", false},
        {std::string("a\0b", 3), false},
        {"\xc3\xa9", false},
    };
    // Streaming the id names the failing case in the test output.
    for (const Case &c : cases) EXPECT_EQ(valid_id(c.id), c.valid) << c.id;
}

// state() hands back the same Runtime on every call, as the address comparison shows. Before any
// start-up it is closed and has no packages, and its validation and commit results both report ok.
TEST(ModCatalogModel, OneInstanceStartsClosedAndEmpty) {
    Runtime &runtime = state();
    EXPECT_EQ(&runtime, &state());
    EXPECT_FALSE(runtime.initialized);
    EXPECT_TRUE(runtime.packages.empty());
    EXPECT_TRUE(runtime.validation.ok);
    EXPECT_TRUE(runtime.committed.ok);
    // Closed, so the entry points answer nothing.
    char buffer[8] = "keep";
    // Even with a buffer of the right size, a closed runtime returns 0 and writes no byte into the
    // buffer.
    EXPECT_EQ(snes_mod_runtime_feature_option_value_c("a", "b", "c", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
}

// coverage_package copies the runtime's game id and ROM digest into its single target. It is
// engine-owned, has format version 0 and no root folder. Its one feature is off by default and
// names no plugins.
TEST(ModCatalogModel, CoveragePackageTargetsTheCatalogsGame) {
    Runtime runtime;
    runtime.game_id = "corvath";
    runtime.rom_sha256 = std::string(64, 'e');
    Package p = coverage_package(runtime);
    EXPECT_TRUE(p.engine_owned);
    EXPECT_EQ(p.format_version, 0);
    EXPECT_EQ(p.id, "quarnel.diagnostics.coverage");
    EXPECT_EQ(p.version, "1.0.0");
    EXPECT_EQ(p.name, "Developer diagnostics");
    EXPECT_EQ(p.author, "quarnel");
    EXPECT_EQ(p.description, "Local diagnostics shared by every SNES game.");
    EXPECT_TRUE(p.license.empty());
    EXPECT_TRUE(p.root.empty());
    ASSERT_EQ(p.targets.size(), 1u);
    EXPECT_EQ(p.targets[0].game_id, "corvath");
    EXPECT_EQ(p.targets[0].rom_sha256, runtime.rom_sha256);
    ASSERT_EQ(p.features.size(), 1u);
    const Feature &f = p.features[0];
    EXPECT_EQ(f.id, "capture");
    EXPECT_EQ(f.name, "Coverage Capture");
    EXPECT_EQ(f.group, "Developer");
    EXPECT_EQ(f.description, "Record interpreted code and AOT candidates to local files. "
                             "Checkpoints are saved automatically during play and on exit.");
    EXPECT_FALSE(f.default_enabled);
    EXPECT_FALSE(f.presentation_only);
    EXPECT_TRUE(f.plugins.empty());
    EXPECT_TRUE(p.options.empty() && p.resources.empty() && p.variants.empty() &&
                p.patches.empty());
}

// The version map is ordered by plain byte comparison, not by number. "1.10.0" sorts before
// "1.2.0" because at the third byte '1' (0x31) is below '2' (0x32). "1.2.0" then sorts before
// "1.9.0".
TEST(ModCatalogModel, VersionsOrderByteByByte) {
    Runtime runtime;
    // operator[] creates both the package entry and each version entry as it goes.
    for (const char *v : {"1.9.0", "1.10.0", "1.2.0"}) runtime.packages["p"][v].version = v;
    std::vector<std::string> order;
    for (const auto &entry : runtime.packages["p"]) order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::string>{"1.10.0", "1.2.0", "1.9.0"}));
    // Unsigned bytes: a byte above 0x7F sorts after every ASCII byte.
    runtime.packages["\xc3"];
    runtime.packages["z"];
    EXPECT_EQ(runtime.packages.rbegin()->first, "\xc3");
}
