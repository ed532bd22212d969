// The key map and the gamepad map of the configuration, and the lookups the
// main loop makes in them for every key and pad button.
//
// Key map: entries in one growing array, chained per bucket (encoded key
// modulo 255) through 1-based indices. Gamepad map: one chain per button id,
// ordered by the number of held buttons so that the richest chord wins.
#include "host/config.h"

#include "host/host_keys.h"
#include "host/host_main.h"
#include "runtime/util.h"

#include <stdlib.h>
#include <string.h>

namespace {

// The key map grows 256 entries at a time and dies once another step would pass 10,000, so it
// holds at most 9,984; the pad map stops at 960. An encoded key keeps the keycode's low nine bits,
// bit 9 for the scancode flag and bits 10 to 12 for Alt, Shift and Ctrl.
enum {
    kKeyMapBuckets = 255,
    kKeyMapGrowth = 256,
    kKeyMapLimit = 10000,
    kJoyMapGrowth = 64,
    kJoyMapLimit = 1000,
    kKeyCodeBits = 0x1ff,
    kKeyScancodeBit = 1 << 9,
    kKeyAltBit = 1 << 10,
    kKeyShiftBit = 1 << 11,
    kKeyCtrlBit = 1 << 12,
};

// `next` is the 1-based index of the next entry in the bucket; 0 ends the chain and marks an empty
// bucket head.
struct KeyMapEntry {
    uint16_t key, command, next;
};

struct JoyMapEntry {
    uint32_t held;
    uint16_t command, next;
};

// Capacity is the used size rounded up to a multiple of 256, so the add grows the array exactly
// when the size is such a multiple.
KeyMapEntry *keymap_hash;
int keymap_hash_size;
uint16_t keymap_hash_first[kKeyMapBuckets];

JoyMapEntry *joymap_ents;
int joymap_size;
uint16_t joymap_first[kGamepadButtonIds];

// Load is 25..44 and Save 45..64, so this range takes both slot groups.
bool is_slot_command(int command) {
    return command >= kCmdLoad && command < kCmdSave + 20;
}

bool is_overlay_command(int command) {
    return command == kCmdSaveStateMenu || command == kCmdRewind;
}

int bit_count(uint32_t mask) {
    return __builtin_popcount(mask);
}

// Example: keycode 114 with Ctrl gives 114 | 0x1000 = 4210, which lands in bucket 4210 % 255 =
// 130.
uint16_t encode_key(int32_t keycode, int modifiers) {
    uint16_t key = (uint16_t)(keycode & kKeyCodeBits);
    if (keycode & kHostKeyScancodeMask) key |= kKeyScancodeBit;
    if (modifiers & kHostKeyAlt) key |= kKeyAltBit;
    if (modifiers & kHostKeyShift) key |= kKeyShiftBit;
    if (modifiers & kHostKeyCtrl) key |= kKeyCtrlBit;
    return key;
}

} // namespace

bool KeyMapHash_Add(uint16_t key, uint16_t command) {
    // Set before the clash check, so a key refused as a duplicate still marks the player as having
    // keyboard controls.
    if (command == kCmdControls) g_config.keyboard_controls |= 1;
    if (command == kCmdControlsP2) g_config.keyboard_controls |= 2;
    uint16_t bucket = key % kKeyMapBuckets;
    uint16_t last = 0;
    for (uint16_t index = keymap_hash_first[bucket]; index; index = keymap_hash[index - 1].next) {
        KeyMapEntry *entry = &keymap_hash[index - 1];
        // A second binding of a key is refused, except for a slot and an overlay command, which
        // leave one entry holding the overlay command whichever came first.
        if (entry->key == key) {
            if (ConfigKeysClash(entry->command, command)) return false;
            if (is_overlay_command(command)) entry->command = command;
            return true;
        }
        last = index;
    }
    if (keymap_hash_size % kKeyMapGrowth == 0) {
        if (keymap_hash_size + kKeyMapGrowth > kKeyMapLimit) Die("Too many keys");
        void *grown =
            realloc(keymap_hash, sizeof(KeyMapEntry) * (keymap_hash_size + kKeyMapGrowth));
        if (!grown) Die("Too many keys");
        keymap_hash = (KeyMapEntry *)grown;
    }
    keymap_hash[keymap_hash_size] = {key, command, 0};
    uint16_t added = (uint16_t)++keymap_hash_size;
    if (last)
        keymap_hash[last - 1].next = added;
    else
        keymap_hash_first[bucket] = added;
    return true;
}

// Example: Load slot 7 (31) and Rewind (78) may share a key, Rewind keeping it; two slots, or
// Rewind and Pause, may not.
bool ConfigKeysClash(int held, int command) {
    return !(is_overlay_command(command) && is_slot_command(held)) &&
           !(is_overlay_command(held) && is_slot_command(command));
}

void KeyMapHash_Clear(void) {
    free(keymap_hash);
    keymap_hash = nullptr;
    keymap_hash_size = 0;
    memset(keymap_hash_first, 0, sizeof(keymap_hash_first));
    g_config.keyboard_controls = 0;
}

int FindCmdForSdlKey(int32_t keycode, uint16_t modifier_state) {
    // Only the low nine bits and bit 30 (0x40000000) may be set; a keycode with any other bit
    // cannot be in the map.
    if ((uint32_t)keycode & 0xBFFFFE00u) return 0;
    uint16_t key = encode_key(keycode, host_keys_held_modifiers(keycode, modifier_state));
    for (uint16_t index = keymap_hash_first[key % kKeyMapBuckets]; index;) {
        const KeyMapEntry &entry = keymap_hash[index - 1];
        if (entry.key == key) return entry.command;
        index = entry.next;
    }
    return 0;
}

bool ConfigEncodeKeyName(const char *item, uint16_t *key_out, const char **name_out) {
    static const struct {
        const char *prefix;
        int flag;
    } kPrefixes[] = {{"Shift+", kHostKeyShift}, {"Ctrl+", kHostKeyCtrl}, {"Alt+", kHostKeyAlt}};
    int modifiers = 0;
    // Prefixes are stripped until none matches, so "Ctrl+Shift+x" and "shift+ctrl+x" encode alike.
    for (bool more = true; more;) {
        more = false;
        for (const auto &prefix : kPrefixes) {
            const char *rest = StringStartsWithNoCase(item, prefix.prefix);
            if (rest) {
                modifiers |= prefix.flag;
                item = rest;
                more = true;
            }
        }
    }
    if (name_out) *name_out = item;
    int32_t keycode = host_keys_keycode_from_name(item);
    if (!keycode) return false;
    *key_out = encode_key(keycode, modifiers);
    return true;
}

void GamepadMap_Add(int button, uint32_t held_mask, uint16_t command) {
    if (button < 0 || button >= kGamepadButtonIds) return;
    if (joymap_size % kJoyMapGrowth == 0) {
        if (joymap_size + kJoyMapGrowth > kJoyMapLimit) Die("Too many joypad keys");
        void *grown = realloc(joymap_ents, sizeof(JoyMapEntry) * (joymap_size + kJoyMapGrowth));
        if (!grown) Die("realloc failure");
        joymap_ents = (JoyMapEntry *)grown;
    }
    // The walk stops before the first entry with no held buttons or with no more than this one, so
    // chains run from most held buttons to fewest, a new entry goes ahead of equals, and
    // button-alone entries stay last.
    uint16_t *link = &joymap_first[button];
    int bits = bit_count(held_mask);
    while (*link) {
        const JoyMapEntry &entry = joymap_ents[*link - 1];
        if (entry.held == 0 || bit_count(entry.held) <= bits) break;
        link = &joymap_ents[*link - 1].next;
    }
    joymap_ents[joymap_size] = {held_mask, command, *link};
    *link = (uint16_t)++joymap_size;
}

void GamepadMap_Clear(void) {
    free(joymap_ents);
    joymap_ents = nullptr;
    joymap_size = 0;
    memset(joymap_first, 0, sizeof(joymap_first));
}

int FindCmdForGamepadButton(int button, uint32_t held) {
    if (button < 0 || button >= kGamepadButtonIds) return 0;
    for (uint16_t index = joymap_first[button]; index;) {
        const JoyMapEntry &entry = joymap_ents[index - 1];
        // The first entry whose held mask is covered wins: the richest matching chord, extra held
        // buttons allowed, a button-alone entry matching any held state.
        if ((entry.held & ~held) == 0) return entry.command;
        index = entry.next;
    }
    return 0;
}
