// Least form of the mod runtime: no mods.
#include "mods/mod_runtime.h"

int32_t snes_mod_runtime_synthetic_sram_size_c(void) {
    return 0;
}

void snes_mod_runtime_frame_tick_c(void) {}

int snes_mod_runtime_filter_apu_write_c(uint16_t, uint8_t) {
    return 0;
}

void snes_mod_audio_stop_all(void) {}

void snes_mod_audio_mix(int16_t *, int, int, int) {}
