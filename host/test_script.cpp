// The test-script runner: see test_script.h.
#include "host/test_script.h"

#include "console/snes.h"
#include "host/desktop_host.h"
#include "host/host_commands.h"
#include "host/host_main.h"
#include "host/host_report.h"
#include "host/state_dump.h"
#include "host/video_output.h"
#include "runtime/common_rtl.h"
#include "runtime/state_snapshot.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

ScriptEntry *g_script_entries;
int g_script_count;
int g_script_index;
int g_script_phase;
uint32_t g_script_counter;
uint32_t g_script_controllers;
bool g_script_quit, g_script_failed;

namespace {

enum {
    kLineSize = 256,
    kWordSize = 64,
    kPieceChars = 31,
    kFirstEntryRoom = 64,
    kFirstForcePokeRoom = 8,
};

int s_entry_cap;
ScriptForcePoke *g_script_force_pokes;
int g_script_force_poke_count, g_script_force_poke_cap;

struct ButtonName {
    const char *name;
    uint32_t mask;
};
const ButtonName kButtonNames[] = {
    {"b", 0x1},     {"y", 0x2},      {"select", 0x4}, {"start", 0x8}, {"up", 0x10}, {"down", 0x20},
    {"left", 0x40}, {"right", 0x80}, {"a", 0x100},    {"x", 0x200},   {"l", 0x400}, {"r", 0x800},
};

uint32_t parse_button_name(const char *name) {
    int shift = 0;
    if (!strncasecmp(name, "p1:", 3)) {
        name += 3;
    } else if (!strncasecmp(name, "p2:", 3)) {
        name += 3;
        shift = 12;
    }
    for (const ButtonName &button : kButtonNames)
        if (!strcasecmp(name, button.name)) return button.mask << shift;
    return 0;
}

bool is_separator(char c) {
    return c == '+' || c == ',' || c == '|';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = (char)tolower((unsigned char)c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

ScriptEntry *add_entry(void) {
    if (g_script_count == s_entry_cap) {
        s_entry_cap = s_entry_cap ? s_entry_cap * 2 : kFirstEntryRoom;
        g_script_entries =
            (ScriptEntry *)realloc(g_script_entries, sizeof(ScriptEntry) * (size_t)s_entry_cap);
        if (!g_script_entries) Die("script: out of memory");
    }
    ScriptEntry *entry = &g_script_entries[g_script_count++];
    *entry = {};
    return entry;
}

void add_force_poke(const ScriptEntry &entry) {
    if (g_script_force_poke_count == g_script_force_poke_cap) {
        g_script_force_poke_cap =
            g_script_force_poke_cap ? g_script_force_poke_cap * 2 : kFirstForcePokeRoom;
        g_script_force_pokes = (ScriptForcePoke *)realloc(
            g_script_force_pokes, sizeof(ScriptForcePoke) * (size_t)g_script_force_poke_cap);
        if (!g_script_force_pokes) Die("script: out of memory");
    }
    g_script_force_pokes[g_script_force_poke_count++] = {entry.address, entry.bytes,
                                                         entry.byte_count};
}

void write_ram(uint32_t address, const uint8_t *bytes, uint32_t count) {
    if ((uint64_t)address + count <= kScriptWramSize) memcpy(g_ram + address, bytes, count);
}

// Prints a script line as read, ending it with one line feed.
void print_line(const char *format, const char *word, const char *line) {
    size_t length = strlen(line);
    const char *newline = length && line[length - 1] == '\n' ? "" : "\n";
    if (word)
        printf(format, word, line);
    else
        printf(format, line);
    fputs(newline, stdout);
}

// The bytes entries: poke, pokefor (with its count) and forcepoke.
void parse_poke(const char *line, uint32_t kind, bool with_count, uint32_t wait) {
    unsigned address = 0;
    char text[kLineSize];
    int count = 0;
    int got = sscanf(line, "%*s %x %255s %d", &address, text, &count);
    if (got < 2) return;
    uint32_t size = 0;
    uint8_t *bytes = ParseHexBytes(address, text, &size);
    if (!bytes) return;
    ScriptEntry *entry = add_entry();
    entry->kind = kind;
    entry->wait = wait;
    entry->address = address;
    entry->bytes = bytes;
    entry->byte_count = size;
    entry->frames = with_count ? (got == 3 && count >= 1 ? (uint32_t)count : 1) : 1;
}

bool parse_until(const char *line, const char *keyword, int width, uint32_t wait) {
    unsigned address = 0, value = 0;
    char op[kWordSize] = "";
    int timeout = kScriptDefaultTimeout;
    int got = sscanf(line, "%*s %x %63s %x %d", &address, op, &value, &timeout);
    bool equal = !strcmp(op, "=="), not_equal = !strcmp(op, "!=");
    if (got < 3 || (uint64_t)address + width > kScriptWramSize || (!equal && !not_equal)) {
        print_line("script: bad %s line: %s", keyword, line);
        return false;
    }
    ScriptEntry *entry = add_entry();
    entry->kind = kScriptKindUntil;
    entry->wait = wait;
    entry->address = address;
    entry->until_width = (uint8_t)width;
    entry->until_not_equal = not_equal;
    entry->until_value = (uint16_t)value;
    entry->until_timeout = got == 4 ? (uint32_t)timeout : kScriptDefaultTimeout;
    entry->frames = 1;
    return true;
}

// One line; false when it added nothing (the wait then carries on).
bool parse_line(const char *raw, uint32_t wait, uint32_t *wait_add) {
    char line[kLineSize];
    snprintf(line, sizeof(line), "%s", raw);
    if (char *comment = strchr(line, '#')) *comment = 0;
    char keyword[kWordSize], word[kWordSize];
    int number = 0;
    int got = sscanf(line, "%63s %63s %d", keyword, word, &number);
    if (got < 1) return false;
    if (!strcmp(keyword, "wait")) {
        int frames = 0;
        if (sscanf(line, "%*s %d", &frames) == 1 && frames > 0) *wait_add = (uint32_t)frames;
        return false;
    }
    if (!strcmp(keyword, "press")) {
        uint32_t mask = got >= 2 ? ParseButtonMask(word) : 0;
        if (!mask) printf("script: unknown button '%s'\n", got >= 2 ? word : "");
        if (mask & 0xFFFu) g_script_controllers |= 1;
        if (mask & 0xFFF000u) g_script_controllers |= 2;
        ScriptEntry *entry = add_entry();
        entry->kind = mask;
        entry->wait = wait;
        entry->frames = got == 3 ? (uint32_t)(number < 0 ? 0 : number) : 1;
        return true;
    }
    if (!strcmp(keyword, "poke") || !strcmp(keyword, "pokefor") || !strcmp(keyword, "forcepoke")) {
        int before = g_script_count;
        uint32_t kind = !strcmp(keyword, "forcepoke") ? kScriptKindForcePoke : kScriptKindPoke;
        parse_poke(line, kind, !strcmp(keyword, "pokefor"), wait);
        return g_script_count != before;
    }
    if (!strcmp(keyword, "until") || !strcmp(keyword, "until16"))
        return parse_until(line, keyword, !strcmp(keyword, "until") ? 1 : 2, wait);
    ScriptEntry entry = {};
    entry.wait = wait;
    entry.frames = 1;
    if (!strcmp(keyword, "loadstate")) {
        int slot = 0;
        sscanf(line, "%*s %d", &slot);
        entry.kind = kScriptKindLoadState | ((uint32_t)slot & 15u);
    } else if (!strcmp(keyword, "reset")) {
        entry.kind = kScriptKindReset;
    } else if (!strcmp(keyword, "quit")) {
        entry.kind = kScriptKindQuit;
    } else if (!strcmp(keyword, "turbo")) {
        bool on = got >= 2 && !strcmp(word, "on"), off = got >= 2 && !strcmp(word, "off");
        if (!on && !off) {
            print_line("script: expected 'turbo on' or 'turbo off': %s", nullptr, raw);
            g_script_failed = g_script_quit = true;
            return false;
        }
        entry.kind = kScriptKindTurbo | (on ? 1u : 0u);
    } else if (!strcmp(keyword, "dump")) {
        if (got < 2) return false;
        entry.kind = kScriptKindDump;
        entry.dump_name = strdup(word);
        if (!entry.dump_name) Die("script: out of memory");
    } else {
        printf("script: unknown command '%s'\n", keyword);
        return false;
    }
    *add_entry() = entry;
    return true;
}

void advance(void) {
    g_script_index++;
    g_script_phase = 1;
    g_script_counter = g_script_index < g_script_count ? g_script_entries[g_script_index].wait : 0;
}

// Runs an until entry; true when its condition holds.
bool until_holds(ScriptEntry &entry) {
    uint32_t value = g_ram[entry.address];
    if (entry.until_width == 2) value |= (uint32_t)g_ram[entry.address + 1] << 8;
    return (value == entry.until_value) != (entry.until_not_equal != 0);
}

void run_dump(const ScriptEntry &entry) {
    const char *folder = getenv("QUARNEL_DUMP_DIR");
    int result = snes_state_dump(folder ? folder : "", entry.dump_name, g_my_pixels,
                                 host_video_frame_pitch(), host_video_widescreen_margin(),
                                 quarnel_desktop_frame_height(), snes_frame_counter);
    printf("script f=%u dump %s %s\n", snes_frame_counter, entry.dump_name,
           result == 0 ? "ok" : "partial");
}

} // namespace

uint32_t ParseButtonMask(const char *text) {
    if (!strpbrk(text, "+,|")) return parse_button_name(text);
    uint32_t mask = 0;
    const char *cursor = text;
    while (*cursor) {
        size_t length = 0;
        while (cursor[length] && !is_separator(cursor[length])) length++;
        if (length < 1 || length > kPieceChars) return 0;
        char piece[kPieceChars + 1];
        memcpy(piece, cursor, length);
        piece[length] = 0;
        uint32_t bits = parse_button_name(piece);
        if (!bits) return 0;
        mask |= bits;
        cursor += length;
        if (*cursor) cursor++; // the separator; one at the very end ends the list
    }
    return mask;
}

uint8_t *ParseHexBytes(uint32_t address, const char *text, uint32_t *size_out) {
    size_t length = strlen(text);
    if (length == 0 || length % 2 != 0) return nullptr;
    uint32_t count = (uint32_t)(length / 2);
    if ((uint64_t)address + count > kScriptWramSize) return nullptr;
    uint8_t *bytes = (uint8_t *)malloc(count);
    if (!bytes) return nullptr;
    for (uint32_t i = 0; i < count; i++) {
        int high = hex_digit(text[i * 2]), low = hex_digit(text[i * 2 + 1]);
        if (high < 0 || low < 0) {
            free(bytes);
            return nullptr;
        }
        bytes[i] = (uint8_t)(high << 4 | low);
    }
    *size_out = count;
    return bytes;
}

void ScriptClear(void) {
    // The forced-poke list points at its entries' bytes.
    for (int i = 0; i < g_script_count; i++) {
        free(g_script_entries[i].bytes);
        free(g_script_entries[i].dump_name);
    }
    free(g_script_entries);
    free(g_script_force_pokes);
    g_script_entries = nullptr;
    g_script_force_pokes = nullptr;
    g_script_count = s_entry_cap = g_script_index = g_script_phase = 0;
    g_script_force_poke_count = g_script_force_poke_cap = 0;
    g_script_counter = g_script_controllers = 0;
    g_script_quit = g_script_failed = false;
}

void ScriptLoad(const char *path) {
    ScriptClear();
    FILE *file = fopen(path, "r");
    if (!file) {
        printf("script: cannot open '%s'\n", path);
        return;
    }
    char line[kLineSize];
    uint32_t wait = 0;
    while (fgets(line, sizeof(line), file)) {
        uint32_t wait_add = 0;
        if (parse_line(line, wait, &wait_add))
            wait = 0;
        else
            wait += wait_add;
    }
    fclose(file);
    if (g_script_count > 0) {
        printf("script: loaded %d entries from '%s'\n", g_script_count, path);
        g_script_index = 0;
        g_script_phase = 1;
        g_script_counter = g_script_entries[0].wait;
    }
}

bool ScriptActive(void) {
    return g_script_count > 0 || g_script_quit;
}

void ScriptApplyForcedPokes(void) {
    for (int i = 0; i < g_script_force_poke_count; i++)
        write_ram(g_script_force_pokes[i].address, g_script_force_pokes[i].bytes,
                  g_script_force_pokes[i].count);
}

uint32_t TickScript(void) {
    ScriptApplyForcedPokes();
    if (g_script_quit) return 0;
    while (g_script_index < g_script_count) {
        ScriptEntry &entry = g_script_entries[g_script_index];
        if (g_script_phase == 1) {
            if (g_script_counter > 0) {
                g_script_counter--;
                return 0;
            }
            g_script_phase = 0;
            g_script_counter = entry.frames;
        }
        uint32_t kind = entry.kind;
        if (kind == kScriptKindUntil) {
            if (!until_holds(entry)) {
                if (++entry.until_waited > entry.until_timeout) {
                    printf("script f=%u until %05X timed out after %d frames\n", snes_frame_counter,
                           entry.address, (int)entry.until_timeout);
                    g_script_failed = g_script_quit = true;
                }
                return 0;
            }
            printf("script f=%u until %05X ok after %d frames\n", snes_frame_counter, entry.address,
                   (int)entry.until_waited);
            advance();
            continue;
        }
        if (kind == kScriptKindDump) {
            run_dump(entry);
            advance();
            continue;
        }
        if (kind == kScriptKindQuit) {
            printf("script f=%u quit\n", snes_frame_counter);
            g_script_quit = true;
            advance();
            return 0;
        }
        if ((kind & ~1u) == kScriptKindTurbo) {
            g_turbo = kind & 1u;
            printf("script f=%u turbo %s\n", snes_frame_counter, g_turbo ? "on" : "off");
            advance();
            continue;
        }
        if (g_script_counter == 0) {
            advance();
            return 0;
        }
        g_script_counter--;
        if (kind & kScriptKindLoadState) {
            RtlSaveLoad(0, (int)(kind & 15u));
            host_after_state_restored();
        } else if (kind == kScriptKindPoke) {
            write_ram(entry.address, entry.bytes, entry.byte_count);
        } else if (kind == kScriptKindForcePoke) {
            add_force_poke(entry);
        } else if (kind == kScriptKindReset) {
            host_report_breadcrumb("console reset");
            RtlReset(kRtlResetKeepBatteryRam);
            host_after_state_restored();
        } else {
            return kind; // a press
        }
        return 0;
    }
    return 0;
}
