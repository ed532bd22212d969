// The mod runtime's flat entry points into the machine and for game code.
//
// The hooks are still in their least form: no mod is active, so every hook
// answers "nothing": no synthetic battery RAM, no frame callbacks, no
// APU-write callbacks, no enabled feature and no resource. The
// option-value query reads the catalog, which answers nothing until it has
// been opened.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Battery-RAM size a mod asked for the running game; 0 when none was asked.
int32_t snes_mod_runtime_synthetic_sram_size_c(void);
// Calls the active plugins' frame callbacks.
void snes_mod_runtime_frame_tick_c(void);
// 1 when an active plugin took the APU-port write.
int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);
// 1 when the catalog is open, the package is selected and its feature is
// enabled; 0 otherwise (always 0 here: no catalog).
int snes_mod_runtime_feature_enabled_c(const char *package_id, const char *feature_id);
// Clears the buffer, then copies the resolved path of the feature's resource
// into it: 1 on success, 0 otherwise (always 0 here: no catalog).
int snes_mod_runtime_resource_path_c(const char *package_id, const char *feature_id,
                                     const char *resource_id, char *buffer, size_t size);
// Copies the current value of the feature's option (the player's choice,
// else its default) into the buffer, cut to size - 1 bytes and terminated:
// 1 on success; 0 with the buffer untouched when a text or the buffer is
// null, the size is 0, the catalog is not open, the package has no version
// or the version has no such feature or option.
int snes_mod_runtime_feature_option_value_c(const char *package_id, const char *feature_id,
                                            const char *option_id, char *buffer, size_t size);

#ifdef __cplusplus
}
#endif
