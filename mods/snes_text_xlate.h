// Text translation layer: game code loads a translation table
// (mods/xlate_table.h), picks a language and runs the per-frame pass, which
// writes the language's bytes over the game's own text in the cartridge ROM
// image, in work RAM and in VRAM wherever those places still hold bytes the
// table knows. Switching to "off" (or to a language a ROM patch lacks)
// restores ROM patches to the game's bytes; RAM and VRAM keep what they hold
// until the game rewrites them.
//
// One process-wide state; no lock: every entry point runs on the emulation
// thread. The program itself calls only the VRAM-write notice (from the
// PPU); the other entry points are offered to game code.
//
// Texts are NUL-terminated UTF-8; results are 1 for success and 0 for
// failure, with the failure's text kept for snes_text_xlate_last_error_c.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Resets the state and loads the table at `table_path` for `language` (null
// or empty: "off"). 0 with the last error "missing translation table path",
// "cannot open translation table: PATH" or "invalid translation line N";
// the layer then stays inactive.
int snes_text_xlate_init_c(const char *table_path, const char *language);
// Forgets the table and everything else (the layer becomes inactive); the
// bytes already patched stay as they are.
void snes_text_xlate_shutdown_c(void);
// Chooses the language (null or empty: "off") and makes the next pass look
// at the ROM and VRAM patches again.
void snes_text_xlate_set_language_c(const char *language);
// Writes the requested language while a table is active, else "off", cut to
// `size` - 1 bytes and NUL-terminated; nothing for a null buffer or a size
// below 1.
void snes_text_xlate_identity_c(char *buffer, int size);
// The text of the last failure ("" when none); valid until the next call
// that changes it.
const char *snes_text_xlate_last_error_c(void);
// Answers a debug command with a JSON object, written with snprintf
// semantics. "stats" (or a null command) gives the languages, the table
// path, the record counts and the patch writes so far, and returns the full
// length of that answer; any other command writes
// {"ok":false,"error":"unsupported xlate command"} and returns 48. A null
// buffer or a size below 1 returns 0 and writes nothing.
int snes_text_xlate_debug_json_c(const char *command, char *buffer, int size);
// The per-frame pass: ROM patches when due, RAM patches on every frame,
// VRAM patches when due. Nothing while inactive.
void snes_text_xlate_on_frame_c(void);
// Told after every byte written through the VRAM data ports ($2118/$2119,
// and so by DMA); while a table is active the next pass checks every VRAM
// patch again. The address is not used.
void snes_text_xlate_on_vram_write_c(uint16_t word_address);

#ifdef __cplusplus
}
#endif
