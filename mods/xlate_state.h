// The translation layer's one record: the table it loaded (languages and
// their fallbacks, glyphs, ROM, RAM and VRAM patches) and what the per-frame
// pass keeps between frames (the requested language, which passes are due,
// how many patch writes it made). The table parser fills it
// (mods/xlate_table.h) and the runtime owns the one instance
// (mods/snes_text_xlate.cpp).
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace xlate {

typedef std::vector<uint8_t> Bytes;

// One character of the game's text engine: the UTF-8 character and the
// bytes the engine uses for it.
struct Glyph {
    std::string text;
    Bytes bytes;
};

// One place in ROM, work RAM or VRAM that may hold a known run of bytes.
struct Patch {
    std::string kind; // the section that created it; informational only
    uint32_t address = 0;
    Bytes source;                             // the untranslated game's bytes
    std::map<std::string, Bytes> native;      // language -> bytes given directly
    std::map<std::string, std::string> texts; // language -> UTF-8 text
    uint32_t guard_address = 0;               // VRAM byte address
    Bytes guard;                              // VRAM patches only
};

struct State {
    std::string table_path;
    std::string default_language = "en";
    std::string requested_language = "off";
    std::map<std::string, std::string> fallbacks;
    std::string last_error;
    std::vector<Glyph> glyphs;
    std::vector<Patch> rom_patches;
    std::vector<Patch> ram_patches;
    std::vector<Patch> vram_patches;
    bool active = false;
    bool rom_pass_due = true;
    bool vram_pass_due = true;
    uint64_t ram_applies = 0;
    uint64_t rom_applies = 0;
    uint64_t vram_applies = 0;
};

// The language name that means no translation.
inline constexpr const char *kLanguageOff = "off";

} // namespace xlate
