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
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

// State shared with the host. Phase 1 counts `counter` down through the current entry's wait, and
// phase 0 runs the entry with `counter` as its remaining frames. Bit 0 of g_script_controllers
// marks player-one buttons and bit 1 player-two. quit stops ticking, failed marks the outcome and
// error marks a script that never starts.
ScriptEntry *g_script_entries;
int g_script_count;
int g_script_index;
int g_script_phase;
uint32_t g_script_counter;
uint32_t g_script_controllers;
bool g_script_quit, g_script_failed, g_script_error;

namespace {

enum {
    // kLineSize caps a poke's hex word at 255 characters, kWordSize caps dump names at 63
    // characters, and kPieceChars caps each name in a button list. The last two are the first
    // capacities of the growable arrays.
    kLineSize = 256,
    kWordSize = 64,
    kPieceChars = 31,
    kFirstEntryRoom = 64,
    kFirstForcePokeRoom = 8,
};

// Capacity of g_script_entries. The forced-poke list grows separately and keeps pointers into the
// entries' byte buffers.
int s_entry_cap;
ScriptForcePoke *g_script_force_pokes;
int g_script_force_poke_count, g_script_force_poke_cap;

struct ButtonName {
    const char *name;
    uint32_t mask;
};
// One controller's twelve buttons occupy bits 0-11; a player-two name is shifted into bits 12-23.
const ButtonName kButtonNames[] = {
    {"b", 0x1},     {"y", 0x2},      {"select", 0x4}, {"start", 0x8}, {"up", 0x10}, {"down", 0x20},
    {"left", 0x40}, {"right", 0x80}, {"a", 0x100},    {"x", 0x200},   {"l", 0x400}, {"r", 0x800},
};

// The prefix is matched without case, and no prefix means player one: "P2:Start" gives 0x8 << 12 =
// 0x8000. An unknown name returns 0, which callers treat as a mistake.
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

// Returns -1 for any character that is not a hex digit, so callers can reject the whole word.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = (char)tolower((unsigned char)c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Capacity starts at 64 and doubles, and running out of memory ends the program through Die. The
// returned slot is zeroed. A pointer to it is invalidated by the next add, since realloc may move
// the array.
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

// The bytes are not copied, so they stay owned by the entry and are freed in ScriptClear. A
// forcepoke entry run again is appended again.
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
    // The sum is taken in 64 bits so a huge address cannot wrap. A write that would run past work
    // RAM is skipped without a message.
    if ((uint64_t)address + count <= kScriptWramSize) memcpy(g_ram + address, bytes, count);
}

// The words of a line without its comment.
std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> words;
    // A '#' anywhere starts the comment, even in the middle of a word.
    std::string text = line.substr(0, line.find('#'));
    size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t\r\n\v\f", at);
        if (at == std::string::npos) break;
        size_t end = text.find_first_of(" \t\r\n\v\f", at);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// A whole word as a number in `base`; false when any of it is not.
bool parse_number(const std::string &word, int base, long *out) {
    if (word.empty()) return false;
    char *end = nullptr;
    // errno is cleared first so an earlier error is not mistaken for this one. The whole word must
    // be consumed: "12x" fails, while "-5" parses in base 10.
    errno = 0;
    long value = strtol(word.c_str(), &end, base);
    if (*end || errno) return false;
    *out = value;
    return true;
}

bool parse_hex(const std::string &word, uint32_t *out) {
    long value = 0;
    // Negative values and values beyond 32 bits are rejected, which matters where long is 64 bits.
    if (!parse_number(word, 16, &value) || value < 0 || value > 0xFFFFFFFFL) return false;
    *out = (uint32_t)value;
    return true;
}

// A dump name is one path component: letters, digits, '-', '_' and '.',
// not starting with '.', so that the dump stays inside its folder.
bool dump_name_ok(const std::string &name) {
    if (name.empty() || name.size() > kWordSize - 1 || name[0] == '.') return false;
    for (char c : name)
        if (!isalnum((unsigned char)c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

// A mistake in the script: says so with the line's number and fails the
// script, which then ends before its first frame (exit code 3).
void mistake(int number, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Parsing goes on after a mistake, so every bad line is reported in one load. The error flag then
// keeps ScriptLoad from starting the script.
void mistake(int number, const char *format, ...) {
    printf("script: line %d: ", number);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fputc('\n', stdout);
    g_script_failed = g_script_quit = g_script_error = true;
}

// The line as read, for messages.
std::string shown(const std::string &line) {
    // Only the trailing newline and carriage returns are removed, so the message shows the line as
    // written.
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The bytes entries: poke, pokefor (with its count) and forcepoke.
bool parse_poke(const std::vector<std::string> &w, const std::string &line, int number,
                ScriptEntry *entry) {
    const std::string &keyword = w[0];
    bool with_count = keyword == "pokefor";
    uint32_t address = 0, size = 0;
    long count = 1;
    uint8_t *bytes = nullptr;
    // The forms are "poke ADDR HEX" and "pokefor ADDR HEX [COUNT]". Extra words are ignored, and
    // ParseHexBytes checks the digits and the work-RAM range. "pokefor 10 0102 5" writes 01 02 at
    // 0x10-0x11 on each of 5 frames; a count below 1 becomes 1.
    if (w.size() < 3 || !parse_hex(w[1], &address) || w[2].size() > kLineSize - 1 ||
        (with_count && w.size() >= 4 && !parse_number(w[3], 10, &count)) ||
        !(bytes = ParseHexBytes(address, w[2].c_str(), &size))) {
        mistake(number, "bad %s line: %s", keyword.c_str(), shown(line).c_str());
        return false;
    }
    entry->kind = keyword == "forcepoke" ? kScriptKindForcePoke : kScriptKindPoke;
    entry->address = address;
    entry->bytes = bytes;
    entry->byte_count = size;
    entry->frames = with_count && count >= 1 ? (uint32_t)count : 1;
    return true;
}

bool parse_until(const std::vector<std::string> &w, const std::string &line, int number,
                 ScriptEntry *entry) {
    const std::string &keyword = w[0];
    // until reads one byte and until16 two, low first. The form is "until ADDR ==|!= VALUE
    // [TIMEOUT]". The address range is checked here, so until_holds never reads past work RAM; the
    // value is kept as 16 bits.
    int width = keyword == "until" ? 1 : 2;
    uint32_t address = 0, value = 0;
    long timeout = kScriptDefaultTimeout;
    bool equal = w.size() >= 3 && w[2] == "==", not_equal = w.size() >= 3 && w[2] == "!=";
    if (w.size() < 4 || !parse_hex(w[1], &address) || !parse_hex(w[3], &value) ||
        (w.size() >= 5 && !parse_number(w[4], 10, &timeout)) ||
        (uint64_t)address + (uint64_t)width > kScriptWramSize || (!equal && !not_equal)) {
        mistake(number, "bad %s line: %s", keyword.c_str(), shown(line).c_str());
        return false;
    }
    entry->kind = kScriptKindUntil;
    entry->address = address;
    entry->until_width = (uint8_t)width;
    entry->until_not_equal = not_equal;
    entry->until_value = (uint16_t)value;
    entry->until_timeout = (uint32_t)timeout;
    entry->frames = 1;
    return true;
}

// The entry of one line into `entry`; false when the line adds none (a
// blank line, a comment, a wait or a mistake). A wait adds its frames to
// `*wait_add`.
bool parse_line(const std::string &line, int number, uint32_t *wait_add, ScriptEntry *entry) {
    std::vector<std::string> w = words_of(line);
    if (w.empty()) return false;
    const std::string &keyword = w[0];
    const char *word = w.size() >= 2 ? w[1].c_str() : "";
    long value = 0;
    entry->line = (uint32_t)number;
    entry->frames = 1;
    if (keyword == "wait") {
        if (w.size() < 2 || !parse_number(w[1], 10, &value)) {
            mistake(number, "bad %s line: %s", keyword.c_str(), shown(line).c_str());
            return false;
        }
        // The wait is handed back rather than stored, and ScriptLoad adds it to the next entry's
        // wait. A zero or negative wait adds nothing.
        if (value > 0) *wait_add = (uint32_t)value;
        return false;
    }
    if (keyword == "press") {
        // A press line still yields an entry after a mistake, but the error flag keeps the script
        // from starting.
        uint32_t mask = w.size() >= 2 ? ParseButtonMask(word) : 0;
        if (!mask) mistake(number, "unknown button '%s'", word);
        if (w.size() >= 3 && !parse_number(w[2], 10, &value))
            mistake(number, "bad %s line: %s", keyword.c_str(), shown(line).c_str());
        // Records which controllers the script drives, judged by whether any button falls in each
        // player's twelve bits.
        if (mask & 0xFFFu) g_script_controllers |= 1;
        if (mask & 0xFFF000u) g_script_controllers |= 2;
        entry->kind = mask;
        // A press stores its mask as the kind, and TickScript hands it back on each of its frames.
        // An explicit count below 0 gives 0 frames, and the entry then passes without a press.
        entry->frames = w.size() >= 3 ? (uint32_t)(value < 0 ? 0 : value) : 1;
        return true;
    }
    if (keyword == "poke" || keyword == "pokefor" || keyword == "forcepoke")
        return parse_poke(w, line, number, entry);
    if (keyword == "until" || keyword == "until16") return parse_until(w, line, number, entry);
    if (keyword == "loadstate") {
        if (w.size() < 2 || !parse_number(w[1], 10, &value)) {
            mistake(number, "bad %s line: %s", keyword.c_str(), shown(line).c_str());
            return false;
        }
        // Only the low 4 bits become the slot: "loadstate 17" loads slot 1.
        entry->kind = kScriptKindLoadState | ((uint32_t)value & 15u);
    } else if (keyword == "reset") {
        entry->kind = kScriptKindReset;
    } else if (keyword == "quit") {
        entry->kind = kScriptKindQuit;
    } else if (keyword == "turbo") {
        bool on = !strcmp(word, "on"), off = !strcmp(word, "off");
        if (!on && !off) {
            mistake(number, "expected 'turbo on' or 'turbo off': %s", shown(line).c_str());
            return false;
        }
        entry->kind = kScriptKindTurbo | (on ? 1u : 0u);
    } else if (keyword == "dump") {
        if (!dump_name_ok(word)) {
            mistake(number,
                    "bad dump name '%s': one name of letters, digits, '-', '_' and '.', not "
                    "starting with '.'",
                    word);
            return false;
        }
        entry->kind = kScriptKindDump;
        // The name is copied because the word's storage ends with this call; ScriptClear frees it.
        entry->dump_name = strdup(word);
        if (!entry->dump_name) Die("script: out of memory");
    } else {
        mistake(number, "unknown command '%s'", keyword.c_str());
        return false;
    }
    return true;
}

// Moves to the next entry and starts counting down its wait. Past the last entry the counter is 0
// and the while loop in TickScript ends.
void advance(void) {
    g_script_index++;
    g_script_phase = 1;
    g_script_counter = g_script_index < g_script_count ? g_script_entries[g_script_index].wait : 0;
}

// Runs an until entry; true when its condition holds.
bool until_holds(ScriptEntry &entry) {
    uint32_t value = g_ram[entry.address];
    if (entry.until_width == 2) value |= (uint32_t)g_ram[entry.address + 1] << 8;
    // The comparison result is flipped for !=. For until16 with bytes 34 12, the value is 0x1234,
    // so "== 1234" holds.
    return (value == entry.until_value) != (entry.until_not_equal != 0);
}

void run_dump(const ScriptEntry &entry) {
    // Without QUARNEL_DUMP_DIR the dump goes to the working directory. Only the raw-file result
    // decides between "ok" and "partial".
    const char *folder = getenv("QUARNEL_DUMP_DIR");
    int result = snes_state_dump(folder ? folder : "", entry.dump_name, g_my_pixels,
                                 host_video_frame_pitch(), host_video_widescreen_margin(),
                                 quarnel_desktop_frame_height(), snes_frame_counter);
    printf("script f=%u dump %s %s\n", snes_frame_counter, entry.dump_name,
           result == 0 ? "ok" : "partial");
}

} // namespace

uint32_t ParseButtonMask(const char *text) {
    // Text without separators is one name. Otherwise each piece must be 1-31 characters, so "a++b"
    // or a leading separator returns 0, while "a+b+" gives 0x100 | 0x1 = 0x101. Any unknown piece
    // makes the whole mask 0.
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
    // Two hex digits per byte, and the range is checked before allocating: "0A1f" at address 0
    // gives {0x0A, 0x1F}. The caller owns the returned buffer.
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
    // All flags are reset too, so a later load starts without an earlier failure.
    g_script_count = s_entry_cap = g_script_index = g_script_phase = 0;
    g_script_force_poke_count = g_script_force_poke_cap = 0;
    g_script_counter = g_script_controllers = 0;
    g_script_quit = g_script_failed = g_script_error = false;
}

bool ScriptLoad(const char *path) {
    ScriptClear();
    FILE *file = fopen(path, "r");
    if (!file) {
        printf("script: cannot open '%s'\n", path);
        return false;
    }
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    // Waits collect until the next entry: "wait 10", "wait 5", "press a" give the press a wait of
    // 15. Waits after the last entry are dropped.
    uint32_t wait = 0;
    int number = 0;
    // Lines are read whole, however long.
    while ((length = getline(&buffer, &capacity, file)) >= 0) {
        uint32_t wait_add = 0;
        ScriptEntry entry = {};
        if (parse_line(std::string(buffer, (size_t)length), ++number, &wait_add, &entry)) {
            entry.wait = wait;
            *add_entry() = entry;
            wait = 0;
        } else {
            wait += wait_add;
        }
    }
    free(buffer);
    fclose(file);
    // A script with mistakes or no entries is loaded but never started. The function still returns
    // true, as it does for any file it could open.
    if (g_script_count > 0 && !g_script_error) {
        printf("script: loaded %d entries from '%s'\n", g_script_count, path);
        g_script_index = 0;
        g_script_phase = 1;
        g_script_counter = g_script_entries[0].wait;
    }
    return true;
}

bool ScriptActive(void) {
    // A failed script stays active through its quit flag, so the host still sees the quit.
    return g_script_count > 0 || g_script_quit;
}

void ScriptApplyForcedPokes(void) {
    // Every forced poke is rewritten each tick, before the current entry runs, from the frame its
    // entry first ran until ScriptClear.
    for (int i = 0; i < g_script_force_poke_count; i++)
        write_ram(g_script_force_pokes[i].address, g_script_force_pokes[i].bytes,
                  g_script_force_pokes[i].count);
}

// Called once per frame; returns the press mask for this frame, or 0. Until, dump and turbo
// entries finish within the call and the loop goes on to the next entry. Quit, loadstate, poke,
// reset and press spend the frame.
uint32_t TickScript(void) {
    ScriptApplyForcedPokes();
    if (g_script_quit) return 0;
    while (g_script_index < g_script_count) {
        ScriptEntry &entry = g_script_entries[g_script_index];
        if (g_script_phase == 1) {
            // With a wait of 3, three calls return 0 and the entry first runs on the fourth.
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
                // until_waited counts unmet frames, and the entry times out once that count
                // exceeds the timeout, so timeout 0 fails on the first unmet frame. A timeout
                // fails the script without marking it an error.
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
        // A counted entry whose frames are used up advances but returns 0, so one idle frame falls
        // between it and the next entry.
        if (g_script_counter == 0) {
            advance();
            return 0;
        }
        g_script_counter--;
        if (kind & kScriptKindLoadState) {
            int slot = (int)(kind & 15u);
            // A failed load ends the script and marks it an error.
            if (!RtlSaveLoad(0, slot)) {
                printf("script: line %u: loadstate %d: slot %d could not be loaded\n", entry.line,
                       slot, slot);
                g_script_failed = g_script_quit = g_script_error = true;
                return 0;
            }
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
            // A press returns its mask on each of its frames.
            return kind; // a press
        }
        return 0;
    }
    return 0;
}
