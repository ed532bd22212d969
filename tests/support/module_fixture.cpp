// Program modules made for tests (see module_fixture.h).
#include "support/module_fixture.h"

#include "runtime/program_module.h"
#include "runtime/sha256.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Empty dispatch and guard tables. Each has one element so that the module's pointers are never
// null, and a module built on kNoRows reports a dispatch count of 0.
const DispatchEntry kNoRows[1] = {};
// The body of the single routine returns 0 without touching the CPU state.
int never_reached(CpuState *, uint64_t) {
    return 0;
}
// A routine at $FFFFFF, an address no call reaches.
const DispatchEntry kOneRoutine[1] = {
    {0xFFFFFF, 0, {never_reached, nullptr, nullptr, nullptr}, 0, {0}}};
const RamRoutineGuard kNoGuards[1] = {};
const char kNoDigest[] = "0000000000000000000000000000000000000000000000000000000000000000";

} // namespace

const SnesProgramModule *test_module_for_image(const char *id, const uint8_t *image, size_t size,
                                               bool native_routine) {
    // A later call with an id already registered returns that module unchanged, whatever image it
    // passes, so the first call's image decides.
    if (const SnesProgramModule *found = snes_program_module_find(id)) return found;
    // Value-initialised with {}, so every field not set below starts as zero or null.
    SnesProgramModule *module = new SnesProgramModule{};
    // The id is copied because the registry keeps the module after the caller's string is gone. It
    // is freed only when registration fails.
    module->id = strdup(id);
    module->label = "";
    module->dispatch = native_routine ? kOneRoutine : kNoRows;
    module->dispatch_count = native_routine ? 1 : 0;
    module->guards = kNoGuards;
    module->rom_size = (uint32_t)size;
    // rom_size and this digest are what tie the module to exactly this image.
    sha256_compute(image, size, module->rom_sha256);
    module->program_digest = kNoDigest;
    module->generation_digest = kNoDigest;
    if (snes_program_module_register(module)) return module; // the registry keeps it
    // When registration is refused, both allocations are released and the caller gets nullptr.
    free((void *)module->id);
    delete module;
    return nullptr;
}
