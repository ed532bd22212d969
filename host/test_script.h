// The test-script runner: `--script PATH` runs the game under a small text
// script that presses buttons for some frames, waits, pokes bytes into work
// RAM (once, for some frames, or before and after every frame), loads save
// states, resets the console, switches turbo, writes machine-state dumps,
// waits until a work-RAM byte or word reaches a value, and quits.
//
// Frame semantics: a frame entry (press, poke, pokefor, forcepoke,
// loadstate, reset) takes its N frames and then one free frame while the
// runner moves on; instant entries (until, dump, quit, turbo) run at once and
// chain in the same frame. `wait N` adds N empty frames before the next
// entry. An `until` that times out fails the script, and so does a mistake
// in the script itself (a line that does not parse, an unknown command or
// button, a `dump` name that is not one plain file name, a `loadstate` whose
// slot cannot be loaded): each is reported with its line number, and the
// program then ends with exit code 3. Lines are read whole, however long.
//
// Main thread only; entries live for the run.
#pragma once

#include <stdint.h>

enum {
    kScriptKindLoadState = 0x80000000,
    kScriptKindPoke = 0x40000000,
    kScriptKindForcePoke = 0x20000000,
    kScriptKindReset = 0x10000000,
    kScriptKindUntil = 0x08000000,
    kScriptKindDump = 0x04000000,
    kScriptKindQuit = 0x02000000,
    kScriptKindTurbo = 0x01000000,
    kScriptWramSize = 0x20000,
    kScriptDefaultTimeout = 36000,
};

struct ScriptEntry {
    uint32_t kind; // the button mask of a press, else a kScriptKind flag
    uint32_t frames;
    uint32_t wait;
    uint32_t address;
    uint8_t *bytes;
    uint32_t byte_count;
    uint8_t until_width; // 1 byte, 2 word
    uint8_t until_not_equal;
    uint16_t until_value;
    uint32_t until_timeout;
    uint32_t until_waited;
    char *dump_name;
    uint32_t line; // the script line it came from, for messages
};

struct ScriptForcePoke {
    uint32_t address;
    uint8_t *bytes;
    uint32_t count;
};

extern ScriptEntry *g_script_entries;
extern int g_script_count;
extern int g_script_index;
extern int g_script_phase; // 1 waiting before the entry, 0 running it
extern uint32_t g_script_counter;
extern uint32_t g_script_controllers; // bit 0 player 1 driven, bit 1 player 2
// Failed: an until timed out or the script has a mistake (then also error).
extern bool g_script_quit, g_script_failed, g_script_error;

// Reads the script; false (and no script) when the file cannot be opened.
// A mistake in it fails the script before its first frame.
bool ScriptLoad(const char *path);
// Forgets the script and the forced pokes.
void ScriptClear(void);
bool ScriptActive(void);
// Once per simulated frame, before the frame: the script's buttons.
uint32_t TickScript(void);
// Writes every forced poke that fits into work RAM (also after each frame).
void ScriptApplyForcedPokes(void);

// "a+b", "p2:start", "up,left": the mask, 0 when a name is not recognised
// or a piece is empty.
uint32_t ParseButtonMask(const char *text);
// Hex digit pairs into a new array (freed by the caller with free); null
// for an empty or odd text, a non-hex character, or bytes past work RAM.
uint8_t *ParseHexBytes(uint32_t address, const char *text, uint32_t *size_out);
