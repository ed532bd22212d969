// Least form of coverage capture: settings and identity, capture off.
#include "runtime/tier2_capture.h"

#include <stdio.h>

namespace {

int s_default_enabled;
int s_exposed;
int s_config = -1;
int s_launch = -1;
Tier2CheckpointHook *s_checkpoint_hook;
Tier2EntryProbe *s_entry_probe;
char s_rom[65];
char s_module[128] = "main";
char s_program[65];
char s_mapper[32] = "unknown";
char s_build[65];

void copy_text(char *destination, size_t size, const char *text, const char *fallback) {
    snprintf(destination, size, "%s", text ? text : fallback);
}

} // namespace

void tier2_capture_set_default_enabled(int enabled) {
    s_default_enabled = enabled != 0;
}

void tier2_capture_configure(int expose, int config_value, int launch_value) {
    s_exposed = expose != 0;
    s_config = config_value;
    s_launch = launch_value;
}

int tier2_capture_exposed(void) {
    return s_exposed;
}

int tier2_capture_enabled(void) {
    return 0;
}

void tier2_capture_set_checkpoint_hook(Tier2CheckpointHook *hook) {
    s_checkpoint_hook = hook;
}

void tier2_capture_set_entry_probe(Tier2EntryProbe *probe) {
    s_entry_probe = probe;
}

void tier2_capture_set_identity(const char *rom_sha256, const char *module_id,
                                const char *program_digest, const char *mapper) {
    copy_text(s_rom, sizeof(s_rom), rom_sha256, "");
    copy_text(s_module, sizeof(s_module), module_id, "main");
    copy_text(s_program, sizeof(s_program), program_digest, "");
    copy_text(s_mapper, sizeof(s_mapper), mapper, "");
}

void tier2_capture_set_build_digest(const char *digest) {
    copy_text(s_build, sizeof(s_build), digest, "");
}

int tier2_capture_has_identity(void) {
    return s_rom[0] != 0;
}

int tier2_capture_instruction(uint32_t, uint8_t, uint8_t, int) {
    return 0;
}

int g_tier2_capture_active;

void tier2_capture_cpu_instruction(int, uint32_t, uint8_t, uint8_t, int) {}
