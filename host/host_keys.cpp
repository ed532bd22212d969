// SDL key-name lookups with the SDL 3 names of the punctuation keys.
#include "host/host_keys.h"

#include <SDL2/SDL.h>

// Converts key names to SDL keycodes and scancodes, and reports scancode names and the kHostKey*
// flags of Ctrl, Shift and Alt. Each name lookup asks SDL 2 first and tries the table of SDL 3
// punctuation names only when SDL gives nothing. The static_assert keeps the header's
// kHostKeyScancodes equal to SDL_NUM_SCANCODES, so the range checks below and anything sized by
// that constant agree. The functions share no state.
static_assert((int)kHostKeyScancodes == (int)SDL_NUM_SCANCODES, "one entry a scancode");

namespace {

struct KeyAlias {
    const char *name;
    SDL_Scancode scancode;
};

// SDL 3 names of keys that SDL 2 names only by their character.
const KeyAlias kNewerKeyNames[] = {
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equals", SDL_SCANCODE_EQUALS},
    {"LeftBracket", SDL_SCANCODE_LEFTBRACKET},
    {"RightBracket", SDL_SCANCODE_RIGHTBRACKET},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Apostrophe", SDL_SCANCODE_APOSTROPHE},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
};

// Linear, case-insensitive search of the eleven aliases. It returns SDL_SCANCODE_UNKNOWN, which is
// 0, when none matches, so callers can pass that on as their own "unknown" result.
SDL_Scancode newer_name_scancode(const char *name) {
    for (const KeyAlias &alias : kNewerKeyNames)
        if (SDL_strcasecmp(name, alias.name) == 0) return alias.scancode;
    return SDL_SCANCODE_UNKNOWN;
}

} // namespace

int32_t host_keys_keycode_from_name(const char *name) {
    if (!name || !*name) return 0;
    SDL_Keycode key = SDL_GetKeyFromName(name);
    if (key != SDLK_UNKNOWN) return key;
    // An alias such as "Comma" becomes SDL_SCANCODE_COMMA, and SDL 2's name for that scancode is
    // then looked up again as a key name.
    SDL_Scancode scancode = newer_name_scancode(name);
    // By SDL 2's own name of the same key, which needs no keyboard state.
    return scancode == SDL_SCANCODE_UNKNOWN ? 0 : SDL_GetKeyFromName(SDL_GetScancodeName(scancode));
}

int32_t host_keys_scancode_from_name(const char *name) {
    if (!name || !*name) return 0;
    SDL_Scancode scancode = SDL_GetScancodeFromName(name);
    if (scancode != SDL_SCANCODE_UNKNOWN) return scancode;
    return newer_name_scancode(name);
}

int32_t host_keys_keycode_of_scancode(int32_t scancode) {
    // Scancode 0 is SDL's unknown scancode, and anything at or past SDL_NUM_SCANCODES has no
    // entry, so both give 0 without calling SDL.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return SDL_GetKeyFromScancode((SDL_Scancode)scancode);
}

const char *host_keys_scancode_name(int32_t scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return "";
    return SDL_GetScancodeName((SDL_Scancode)scancode);
}

int host_keys_modifier_of_scancode(int32_t scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return kHostKeyCtrl;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return kHostKeyShift;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return kHostKeyAlt;
    default: return 0;
    }
}

// Each modifier is tested on its own. With state KMOD_LCTRL|KMOD_LSHIFT and keycode SDLK_LCTRL,
// Ctrl is skipped as the pressed key itself, and the result is kHostKeyShift (2).
int host_keys_held_modifiers(int32_t keycode, uint16_t modifier_state) {
    int held = 0;
    if ((modifier_state & KMOD_CTRL) && keycode != SDLK_LCTRL && keycode != SDLK_RCTRL)
        held |= kHostKeyCtrl;
    if ((modifier_state & KMOD_SHIFT) && keycode != SDLK_LSHIFT && keycode != SDLK_RSHIFT)
        held |= kHostKeyShift;
    if ((modifier_state & KMOD_ALT) && keycode != SDLK_LALT && keycode != SDLK_RALT)
        held |= kHostKeyAlt;
    return held;
}
