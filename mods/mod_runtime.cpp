// Least form of the mod runtime: no mods.
#include "mods/mod_runtime.h"

int32_t snes_mod_runtime_synthetic_sram_size_c(void) {
    return 0;
}

void snes_mod_runtime_frame_tick_c(void) {}

int snes_mod_runtime_filter_apu_write_c(uint16_t, uint8_t) {
    return 0;
}

int snes_mod_runtime_feature_enabled_c(const char *, const char *) {
    return 0;
}

int snes_mod_runtime_resource_path_c(const char *, const char *, const char *, char *buffer,
                                     size_t size) {
    if (buffer && size) buffer[0] = 0;
    return 0;
}
