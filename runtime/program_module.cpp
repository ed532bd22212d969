// The program-module registry: see program_module.h.
#include "runtime/program_module.h"

#include "runtime/dispatch.h"
#include "runtime/sha256.h"

#include <stdio.h>
#include <string.h>

// The registry stores the callers' pointers in registration order, not copies, so each registered
// descriptor must stay alive while the registry is used; the count only grows.
static const SnesProgramModule *s_modules[kProgramModuleCapacity];
static uint32_t s_module_count;
// The selected module, null until snes_program_module_select is called; selecting does not check
// that the module was ever registered.
static const SnesProgramModule *s_active;

int snes_program_module_register(const SnesProgramModule *module) {
    // A null module or a null or empty id is refused before any lookup, so the table never holds
    // an entry whose id snes_program_module_find cannot compare.
    if (!module || !module->id || !module->id[0]) {
        fprintf(stderr, "[program-module] refusing a module with no id\n");
        return 0;
    }
    // The first module registered under an id wins; a later one with the same id is refused, not
    // swapped in.
    if (snes_program_module_find(module->id)) {
        fprintf(stderr,
                "[program-module] duplicate module id '%s' -- two generated trees claim the same "
                "identity; the second is ignored\n",
                module->id);
        return 0;
    }
    if (s_module_count >= kProgramModuleCapacity) {
        fprintf(stderr, "[program-module] registry full (%u); module '%s' dropped\n",
                (unsigned)kProgramModuleCapacity, module->id);
        return 0;
    }
    s_modules[s_module_count++] = module;
    return 1;
}

uint32_t snes_program_module_count(void) {
    return s_module_count;
}

const SnesProgramModule *snes_program_module_at(uint32_t index) {
    return index < s_module_count ? s_modules[index] : nullptr;
}

const SnesProgramModule *snes_program_module_find(const char *id) {
    if (!id) return nullptr;
    for (uint32_t i = 0; i < s_module_count; i++) {
        if (strcmp(s_modules[i]->id, id) == 0) return s_modules[i];
    }
    return nullptr;
}

int snes_program_module_rom_matches(const SnesProgramModule *module, const uint8_t *image,
                                    size_t size) {
    if (!module || !image || size == 0) return 0;
    // A nonzero rom_size that differs from the image size rejects the image without hashing it; a
    // rom_size of 0 goes straight to the digest comparison.
    if (module->rom_size != 0 && module->rom_size != size) return 0;
    uint8_t digest[32];
    sha256_compute(image, size, digest);
    return memcmp(digest, module->rom_sha256, sizeof(digest)) == 0 ? 1 : 0;
}

int snes_program_module_interprets_all(const SnesProgramModule *module) {
    if (!module) return 0;
    // Any non-null pointer in any of a row's four entry slots makes the result 0; a module with no
    // dispatch rows at all counts as interpreting everything.
    for (uint32_t i = 0; i < module->dispatch_count; i++)
        for (DispatchEntryFn entry : module->dispatch[i].entry)
            if (entry) return 0;
    return 1;
}

void snes_program_module_select(const SnesProgramModule *module) {
    s_active = module;
    if (module) {
        cpu_select_program(module->dispatch, module->dispatch_count, module->guards,
                           module->guard_count);
    } else {
        // Deselecting clears the active module and hands empty tables to cpu_select_program.
        cpu_select_program(nullptr, 0, nullptr, 0);
    }
}

const SnesProgramModule *snes_program_module_active(void) {
    return s_active;
}
