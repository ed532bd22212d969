// The program module the program carries as delivered: the "main" tree with
// no compiled routine. Its one dispatch row ($000090) has no entry function
// and its one guard row ($FFFFFFFF) matches no address, so every dispatch
// lookup misses and the whole game runs on the interpreter. A native build
// replaces this file with the generator's output.
#include "runtime/program_module.h"

// The image, program and generation digests are build-time data of the
// generation that produced this tree; they are not known to this source.
static const uint8_t kMainModuleRomSha256Placeholder[32] = {0};
static const char kMainModuleProgramDigestPlaceholder[] =
    "0000000000000000000000000000000000000000000000000000000000000000";
static const char kMainModuleGenerationDigestPlaceholder[] =
    "0000000000000000000000000000000000000000000000000000000000000000";

enum : uint32_t { kMainModuleRomSize = 2097152 };

const DispatchEntry g_dispatch_table[] = {
    {0x000090, 0, {nullptr, nullptr, nullptr, nullptr}, 0, {0}},
};
const uint32_t g_dispatch_table_count = sizeof(g_dispatch_table) / sizeof(g_dispatch_table[0]);

const RamRoutineGuard g_ram_routine_guards[] = {
    {0xFFFFFFFFu, 0, 0},
};
const uint32_t g_ram_routine_guard_count =
    sizeof(g_ram_routine_guards) / sizeof(g_ram_routine_guards[0]);

SnesProgramModule g_program_module;

void snes_program_module_register_generated(void) {
    g_program_module.id = "main";
    g_program_module.label = "";
    g_program_module.dispatch = g_dispatch_table;
    g_program_module.dispatch_count = g_dispatch_table_count;
    g_program_module.guards = g_ram_routine_guards;
    g_program_module.guard_count = g_ram_routine_guard_count;
    g_program_module.rom_size = kMainModuleRomSize;
    for (int i = 0; i < 32; i++)
        g_program_module.rom_sha256[i] = kMainModuleRomSha256Placeholder[i];
    g_program_module.program_digest = kMainModuleProgramDigestPlaceholder;
    g_program_module.generation_digest = kMainModuleGenerationDigestPlaceholder;
    snes_program_module_register(&g_program_module);
}

// Registers the delivered module before main runs.
[[maybe_unused]] static const bool s_main_module_registered =
    (snes_program_module_register_generated(), true);
