// The program-module registry: the delivered "main" module registered before
// main, the refusals (no id, duplicate id, registry full), lookups, ROM
// matching by size and digest, and selection handing the tables to dispatch.
#include "runtime/dispatch.h"
#include "runtime/program_module.h"
#include "runtime/sha256.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Its only role is to be a non-null entry function in the dispatch rows below; what it returns
// matters to none of the assertions shown.
int native_stub(CpuState *, uint64_t) {
    return 1;
}

// Every field but id and label is zero-initialised, so rom_size is 0 and the module has no
// dispatch rows and no guards; the empty label matches the delivered module's.
SnesProgramModule module_named(const char *id) {
    SnesProgramModule module = {};
    module.id = id;
    module.label = "";
    return module;
}

// The delivered module is found by id and is also at index 0, so it was registered before any test
// ran. Its one dispatch row at 0x000090 has no function in any entry slot. Both digests are 64
// characters long, the length of a SHA-256 written in hex.
TEST(ProgramModule, DeliveredModuleIsRegisteredBeforeMain) {
    const SnesProgramModule *main_module = snes_program_module_find("main");
    ASSERT_EQ(main_module, &g_program_module);
    EXPECT_EQ(snes_program_module_at(0), main_module);
    EXPECT_STREQ(main_module->label, "");
    EXPECT_EQ(main_module->rom_size, 2097152u);
    ASSERT_EQ(main_module->dispatch_count, 1u);
    EXPECT_EQ(main_module->dispatch[0].address, 0x000090u);
    for (DispatchEntryFn entry : main_module->dispatch[0].entry) EXPECT_EQ(entry, nullptr);
    ASSERT_EQ(main_module->guard_count, 1u);
    EXPECT_EQ(main_module->guards[0].address, 0xFFFFFFFFu);
    EXPECT_EQ(main_module->guards[0].length, 0u);
    EXPECT_EQ(strlen(main_module->program_digest), 64u);
    EXPECT_EQ(strlen(main_module->generation_digest), 64u);
}

// Lookup is exact and case-sensitive: "MAIN" and the prefix "mai" both miss, and a null id gives
// null. The index equal to the count is one past the last module, so it also gives null.
TEST(ProgramModule, FindIsExactAndAtStopsAtTheCount) {
    EXPECT_EQ(snes_program_module_find("MAIN"), nullptr);
    EXPECT_EQ(snes_program_module_find("mai"), nullptr);
    EXPECT_EQ(snes_program_module_find(nullptr), nullptr);
    EXPECT_EQ(snes_program_module_at(snes_program_module_count()), nullptr);
}

TEST(ProgramModule, ModulesWithoutAnIdAreRefused) {
    static const SnesProgramModule no_id = module_named(nullptr);
    static const SnesProgramModule empty_id = module_named("");
    uint32_t count = snes_program_module_count();
    // The three cases are a null module, a null id and an empty id. Each logs the same line, and
    // the count afterwards shows that none was added.
    for (const SnesProgramModule *module :
         {(const SnesProgramModule *)nullptr, &no_id, &empty_id}) {
        CaptureStderr();
        EXPECT_EQ(snes_program_module_register(module), 0);
        EXPECT_EQ(GetCapturedStderr(), "[program-module] refusing a module with no id\n");
    }
    EXPECT_EQ(snes_program_module_count(), count);
}

TEST(ProgramModule, SecondMainIsIgnored) {
    // Registering a second "main" fails, and the first registration keeps the id.
    static const SnesProgramModule impostor = module_named("main");
    CaptureStderr();
    EXPECT_EQ(snes_program_module_register(&impostor), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "[program-module] duplicate module id 'main' -- two generated trees claim the same "
              "identity; the second is ignored\n");
    EXPECT_EQ(snes_program_module_find("main"), &g_program_module);
}

TEST(ProgramModule, SeventeenthModuleIsDropped) {
    // These are static because the registry keeps pointers to the modules and to their id strings.
    // Without the reserve, vector growth would move the short strings and leave the stored id
    // pointers dangling.
    static std::vector<std::string> ids;
    static std::vector<SnesProgramModule> modules(kProgramModuleCapacity);
    ids.reserve(kProgramModuleCapacity + 1);
    int made = 0;
    // The loop fills whatever room is left, whichever tests registered modules before it.
    while (snes_program_module_count() < kProgramModuleCapacity) {
        ids.push_back("extra-" + std::to_string(made));
        modules[made] = module_named(ids.back().c_str());
        ASSERT_EQ(snes_program_module_register(&modules[made]), 1);
        made++;
    }
    static const SnesProgramModule late = module_named("late");
    CaptureStderr();
    EXPECT_EQ(snes_program_module_register(&late), 0);
    EXPECT_EQ(GetCapturedStderr(), "[program-module] registry full (16); module 'late' dropped\n");
    EXPECT_EQ(snes_program_module_find("late"), nullptr);
    // A duplicate is still named as such when the registry is full.
    CaptureStderr();
    // A second "main" is reported as a duplicate even when the registry is full.
    EXPECT_EQ(snes_program_module_register(&g_program_module), 0);
    EXPECT_NE(GetCapturedStderr().find("duplicate module id 'main'"), std::string::npos);
}

TEST(ProgramModule, RomMatchesBySizeAndDigest) {
    std::vector<uint8_t> image(4096);
    // Each byte is the low 8 bits of i*31. For example, i=9 gives 279, which is stored as 23.
    for (size_t i = 0; i < image.size(); i++) image[i] = (uint8_t)(i * 31);
    SnesProgramModule module = module_named("rom-check");
    sha256_compute(image.data(), image.size(), module.rom_sha256);

    // With rom_size 0 the size is not compared, so the digest alone decides. An equal size still
    // matches, one byte more is refused, and a single flipped digest bit is refused.
    EXPECT_EQ(snes_program_module_rom_matches(&module, image.data(), image.size()), 1);
    module.rom_size = (uint32_t)image.size();
    EXPECT_EQ(snes_program_module_rom_matches(&module, image.data(), image.size()), 1);
    module.rom_size = (uint32_t)image.size() + 1;
    EXPECT_EQ(snes_program_module_rom_matches(&module, image.data(), image.size()), 0);
    module.rom_size = 0;
    module.rom_sha256[31] ^= 1;
    EXPECT_EQ(snes_program_module_rom_matches(&module, image.data(), image.size()), 0);
    module.rom_sha256[31] ^= 1;
    // A null module, a null image and a zero length are each refused.
    EXPECT_EQ(snes_program_module_rom_matches(nullptr, image.data(), image.size()), 0);
    EXPECT_EQ(snes_program_module_rom_matches(&module, nullptr, image.size()), 0);
    EXPECT_EQ(snes_program_module_rom_matches(&module, image.data(), 0), 0);

    // This image is one byte short of the delivered module's 2097152.
    std::vector<uint8_t> short_image(2097151);
    EXPECT_EQ(
        snes_program_module_rom_matches(&g_program_module, short_image.data(), short_image.size()),
        0);
}

// Only a module without any native routine leaves every image to the
// interpreter: the delivered one (a row without entry functions), an empty
// table, but not a table with one entry function for any register width.
TEST(ProgramModule, InterpretsAllOnlyWithoutNativeRoutines) {
    // A null module gives 0, not 1. A module with no dispatch table counts as fully interpreted.
    EXPECT_EQ(snes_program_module_interprets_all(&g_program_module), 1);
    EXPECT_EQ(snes_program_module_interprets_all(nullptr), 0);
    SnesProgramModule module = module_named("interpreted");
    EXPECT_EQ(snes_program_module_interprets_all(&module), 1);
    // Each pass puts one function in a different width slot of the second row only. A single entry
    // anywhere in the table is enough to give 0.
    for (int width = 0; width < 4; width++) {
        DispatchEntry rows[2] = {{0x008000, 0, {}, 0, {0}}, {0x008100, 0, {}, 0, {0}}};
        rows[1].entry[width] = native_stub;
        module.dispatch = rows;
        module.dispatch_count = 2;
        EXPECT_EQ(snes_program_module_interprets_all(&module), 0) << width;
    }
}

TEST(ProgramModule, SelectionHandsTheTablesToDispatch) {
    static const DispatchEntry rows[] = {
        {0x000090, 0, {native_stub, native_stub, native_stub, native_stub}, 5, {0}},
    };
    static SnesProgramModule module = module_named("selected");
    module.dispatch = rows;
    module.dispatch_count = 1;
    // Selecting the module makes dispatch read its rows. The 5 inline argument bytes come from the
    // row, and width 3 has an entry function, so the reason reported for it is the compiled-entry
    // one.
    snes_program_module_select(&module);
    EXPECT_EQ(snes_program_module_active(), &module);
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x000090), 5);
    EXPECT_STREQ(cpu_dispatch_entry_reason(0x000090, 3), "compiled_entry_available_check_policy");

    // Selecting null clears the active module and puts dispatch back on the built-in table.
    snes_program_module_select(nullptr);
    EXPECT_EQ(snes_program_module_active(), nullptr);
    // Back on the built-in table: its one row has no entry for any mode.
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x000090), 0);
    EXPECT_STREQ(cpu_dispatch_entry_reason(0x000090, 3), "missing_exact_variant");
}

} // namespace
