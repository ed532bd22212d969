// The translation runtime: the one translation state, the entry points of
// snes_text_xlate.h and the per-frame pass over the console's ROM image,
// work RAM and VRAM.
//
// Every pass resolves each patch afresh (language chain, glyph lookups, text
// encoding); nothing is cached, so a table's patches always act on what the
// table says for the language chosen now. Every "address + length fits"
// test is made as length <= size && address <= size - length, so that no
// address from a table, however large, reaches outside the buffers.
#include "mods/snes_text_xlate.h"

#include "console/cart.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "mods/xlate_state.h"
#include "mods/xlate_table.h"
#include "runtime/common_rtl.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace xlate {

namespace {

const size_t kMaxChainLength = 8;
const uint32_t kVramBytes = kPpuVramWords * 2;
const char kUnsupportedCommand[] = "{\"ok\":false,\"error\":\"unsupported xlate command\"}";
static_assert(sizeof kUnsupportedCommand - 1 == 48, "the unsupported-command answer is 48 bytes");

State &state() {
    static State the_state;
    return the_state;
}

void reset_state() {
    state() = State();
}

std::string language_or_off(const char *language) {
    return language && *language ? std::string(language) : std::string(kLanguageOff);
}

bool fits(uint64_t address, size_t length, uint64_t size) {
    return length <= size && address <= size - length;
}

// The languages to try for `language`: itself, then its fallbacks in order,
// ending at "off", at a name already listed or after eight names.
std::vector<std::string> language_chain(const State &s, const std::string &language) {
    std::vector<std::string> chain;
    std::string current = language.empty() ? s.default_language : language;
    while (chain.size() < kMaxChainLength) {
        if (current.empty() || current == kLanguageOff ||
            std::find(chain.begin(), chain.end(), current) != chain.end())
            break;
        chain.push_back(current);
        auto fallback = s.fallbacks.find(current);
        if (fallback == s.fallbacks.end()) break;
        current = fallback->second;
    }
    return chain;
}

// The length of the UTF-8 character that starts with `lead` when `left`
// bytes remain: 2, 3 or 4 for a lead byte with enough bytes after it, else 1.
// Continuation bytes are not examined.
size_t character_length(uint8_t lead, size_t left) {
    size_t length = 1;
    if ((lead & 0xE0) == 0xC0) length = 2;
    if ((lead & 0xF0) == 0xE0) length = 3;
    if ((lead & 0xF8) == 0xF0) length = 4;
    return length <= left ? length : 1;
}

// The text in the game's bytes: each character's first glyph, or a plain
// ASCII character itself. False with `error` set at a character neither
// covers.
bool encode_text(const State &s, const std::string &text, Bytes &out, std::string &error) {
    Bytes bytes;
    for (size_t i = 0; i < text.size();) {
        size_t length = character_length((uint8_t)text[i], text.size() - i);
        const Glyph *glyph = nullptr;
        for (const Glyph &candidate : s.glyphs) {
            if (candidate.text.size() == length &&
                candidate.text.compare(0, length, text, i, length) == 0) {
                glyph = &candidate;
                break;
            }
        }
        if (glyph) {
            bytes.insert(bytes.end(), glyph->bytes.begin(), glyph->bytes.end());
        } else if (length == 1 && (uint8_t)text[i] < 0x80) {
            bytes.push_back((uint8_t)text[i]);
        } else {
            error = "missing glyph mapping for '" + text.substr(i, length) + "'";
            return false;
        }
        i += length;
    }
    out.swap(bytes);
    return true;
}

// The bytes `patch` should hold for `language`: the first language of its
// chain with native bytes or a text that encodes. A text that does not
// encode leaves its message as the last error.
bool patch_native_target(State &s, const Patch &patch, const std::string &language, Bytes &out) {
    if (language.empty() || language == kLanguageOff) return false;
    for (const std::string &name : language_chain(s, language)) {
        auto native = patch.native.find(name);
        if (native != patch.native.end()) {
            out = native->second;
            return true;
        }
        auto text = patch.texts.find(name);
        if (text == patch.texts.end()) continue;
        std::string error;
        if (encode_text(s, text->second, out, error)) return true;
        s.last_error = error;
    }
    return false;
}

bool same_bytes(const Bytes &bytes, const uint8_t *at, size_t length) {
    return bytes.size() == length && (length == 0 || memcmp(bytes.data(), at, length) == 0);
}

// Whether `length` bytes at `at` are a state the patch knows: its source, or
// any language's native bytes or encoded text.
bool patch_matches_any_target(const State &s, const Patch &patch, const uint8_t *at,
                              size_t length) {
    if (same_bytes(patch.source, at, length)) return true;
    for (const auto &native : patch.native) {
        if (same_bytes(native.second, at, length)) return true;
    }
    for (const auto &text : patch.texts) {
        Bytes encoded;
        std::string error;
        if (encode_text(s, text.second, encoded, error) && same_bytes(encoded, at, length))
            return true;
    }
    return false;
}

std::string json_escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
    return out;
}

void copy_text(const std::string &text, char *buffer, int size) {
    size_t length = std::min(text.size(), (size_t)size - 1);
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// ROM patches: the language's bytes, or the game's own where the language
// has none, over ROM bytes the patch knows.
void rom_pass(State &s, const std::string &language) {
    for (const Patch &patch : s.rom_patches) {
        if (!g_snes) break;
        const Cart *cart = g_snes->cart;
        size_t length = patch.source.size();
        if (!cart || !cart->rom || length == 0 || !fits(patch.address, length, cart->romSize))
            continue;
        Bytes target;
        if (!patch_native_target(s, patch, language, target)) target = patch.source;
        if (target.size() != length) continue;
        uint8_t *at = cart->rom + patch.address;
        if (!patch_matches_any_target(s, patch, at, length)) continue;
        if (memcmp(target.data(), at, length) != 0) {
            memcpy(at, target.data(), length);
            s.rom_applies++;
        }
    }
    s.rom_pass_due = false;
}

// The work-RAM offset of a RAM patch address: bank $7E/$7F addresses stand
// for their offset, anything else is the offset itself.
uint32_t work_ram_offset(uint32_t address) {
    return address >= 0x7E0000 && address <= 0x7FFFFF ? address & 0x1FFFF : address;
}

// RAM patches: the language's bytes over RAM bytes the patch knows; never
// restored.
void ram_pass(State &s, const std::string &language) {
    for (const Patch &patch : s.ram_patches) {
        if (!g_snes) break;
        size_t length = patch.source.size();
        uint32_t offset = work_ram_offset(patch.address);
        if (!g_snes->ram || length == 0 || !fits(offset, length, kSnesWramSize)) continue;
        Bytes target;
        if (!patch_native_target(s, patch, language, target) || target.size() != length) continue;
        uint8_t *at = g_snes->ram + offset;
        if (!patch_matches_any_target(s, patch, at, length)) continue;
        if (memcmp(target.data(), at, length) != 0) {
            memcpy(at, target.data(), length);
            s.ram_applies++;
        }
    }
}

// VRAM byte `b` (below 64 KiB): the low half of word b / 2 for an even b,
// the high half for an odd one.
uint8_t vram_byte(const Ppu *ppu, uint32_t b) {
    uint16_t word = ppu->vram[(b >> 1) & (kPpuVramWords - 1)];
    return (uint8_t)(b & 1 ? word >> 8 : word);
}

void set_vram_byte(Ppu *ppu, uint32_t b, uint8_t value) {
    uint16_t &word = ppu->vram[(b >> 1) & (kPpuVramWords - 1)];
    word = b & 1 ? (uint16_t)((word & 0x00FF) | value << 8) : (uint16_t)((word & 0xFF00) | value);
}

Bytes vram_bytes(const Ppu *ppu, uint32_t address, size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; i++) bytes[i] = vram_byte(ppu, address + (uint32_t)i);
    return bytes;
}

// VRAM patches: the language's bytes where the guard matches, or without a
// guard over VRAM bytes the patch knows; never restored.
void vram_pass(State &s, const std::string &language) {
    for (const Patch &patch : s.vram_patches) {
        Ppu *ppu = g_ppu;
        if (!ppu) break;
        size_t length = patch.source.size();
        if (length == 0 || !fits(patch.address, length, kVramBytes)) continue;
        Bytes target;
        if (!patch_native_target(s, patch, language, target) || target.size() != length) continue;
        Bytes current = vram_bytes(ppu, patch.address, length);
        if (!patch.guard.empty()) {
            if (!fits(patch.guard_address, patch.guard.size(), kVramBytes) ||
                vram_bytes(ppu, patch.guard_address, patch.guard.size()) != patch.guard)
                continue;
        } else if (!patch_matches_any_target(s, patch, current.data(), length)) {
            continue;
        }
        if (target != current) {
            for (size_t i = 0; i < length; i++)
                set_vram_byte(ppu, patch.address + (uint32_t)i, target[i]);
            s.vram_applies++;
        }
    }
    s.vram_pass_due = false;
}

} // namespace

} // namespace xlate

using namespace xlate;

extern "C" int snes_text_xlate_init_c(const char *table_path, const char *language) {
    reset_state();
    State &s = state();
    if (!table_path || !*table_path) {
        s.last_error = "missing translation table path";
        return 0;
    }
    s.table_path = table_path;
    s.requested_language = language_or_off(language);
    std::string error;
    if (!parse_table(s.table_path, s, error)) {
        s.last_error = error;
        return 0;
    }
    s.active = true;
    s.vram_pass_due = true;
    return 1;
}

extern "C" void snes_text_xlate_shutdown_c(void) {
    reset_state();
}

extern "C" void snes_text_xlate_set_language_c(const char *language) {
    State &s = state();
    s.requested_language = language_or_off(language);
    s.rom_pass_due = true;
    s.vram_pass_due = true;
}

extern "C" void snes_text_xlate_identity_c(char *buffer, int size) {
    if (!buffer || size < 1) return;
    const State &s = state();
    bool translating = s.active && !s.requested_language.empty();
    copy_text(translating ? s.requested_language : std::string(kLanguageOff), buffer, size);
}

extern "C" const char *snes_text_xlate_last_error_c(void) {
    return state().last_error.c_str();
}

extern "C" int snes_text_xlate_debug_json_c(const char *command, char *buffer, int size) {
    if (!buffer || size < 1) return 0;
    if (command && strcmp(command, "stats") != 0) {
        snprintf(buffer, (size_t)size, "%s", kUnsupportedCommand);
        return (int)(sizeof kUnsupportedCommand - 1);
    }
    const State &s = state();
    std::vector<std::string> chain = language_chain(s, s.requested_language);
    std::string effective = !chain.empty()                  ? chain.back()
                            : !s.requested_language.empty() ? s.requested_language
                                                            : s.default_language;
    return snprintf(buffer, (size_t)size,
                    "{\"ok\":true,\"language\":\"%s\",\"effective_language\":\"%s\","
                    "\"table\":\"%s\",\"rom_patches\":%zu,\"ram_patches\":%zu,"
                    "\"vram_patches\":%zu,\"glyphs\":%zu,\"language_fallbacks\":%zu,"
                    "\"rom_applies\":%llu,\"ram_applies\":%llu,\"vram_applies\":%llu}",
                    json_escape(s.requested_language).c_str(), json_escape(effective).c_str(),
                    json_escape(s.table_path).c_str(), s.rom_patches.size(), s.ram_patches.size(),
                    s.vram_patches.size(), s.glyphs.size(), s.fallbacks.size(),
                    (unsigned long long)s.rom_applies, (unsigned long long)s.ram_applies,
                    (unsigned long long)s.vram_applies);
}

extern "C" void snes_text_xlate_on_frame_c(void) {
    State &s = state();
    if (!s.active) return;
    const std::string &language =
        s.requested_language.empty() ? s.default_language : s.requested_language;
    if (s.rom_pass_due) rom_pass(s, language);
    ram_pass(s, language);
    if (s.vram_pass_due) vram_pass(s, language);
}

extern "C" void snes_text_xlate_on_vram_write_c(uint16_t word_address) {
    (void)word_address;
    State &s = state();
    if (s.active) s.vram_pass_due = true;
}
