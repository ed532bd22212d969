// Writing the program's own settings back into config.ini, and the default
// config.ini text.
//
// The writer owns 26 section/key rows. It rewrites the first line of each of
// those keys in its section (a commented-out line becomes active), adds the
// missing ones at the end of their section or in new sections at the end of
// the file, and copies every other line as the player wrote it. The result
// replaces the file through a temporary file and a rename, so a failed write
// leaves the old file whole; a file the player may not write is not
// replaced at all, and one that already holds the result is not written.
// Content that cannot be built (a file too large for the memory the process
// may use) is named in the one "Not saved" line, and the game goes on.
#include "host/config.h"

#include "host/host_main.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "runtime/util.h"

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

const char kDefaultConfigIniContent[] =
    "[General]\n"
    "# Automatically save state on quit and reload on start\n"
    "Autosave = 0\n"
    "# Disable the SDL_Delay that happens each frame (slightly better\n"
    "# perf if your display is set to exactly 60hz)\n"
    "DisableFrameDelay = 0\n"
    "\n"
    "[Graphics]\n"
    "# Window size (Auto or WidthxHeight)\n"
    "WindowSize = Auto\n"
    "# Fullscreen mode (0=windowed, 1=desktop fullscreen, 2=fullscreen w/mode change)\n"
    "Fullscreen = 0\n"
    "# Window scale (1=100%, 2=200%, 3=300%, etc.)\n"
    "WindowScale = 3\n"
    "# Use the optimized SNES PPU implementation\n"
    "NewRenderer = 1\n"
    "# Don't keep the aspect ratio\n"
    "IgnoreAspectRatio = 0\n"
    "# Remove the sprite limits per scan line\n"
    "NoSpriteLimits = 1\n"
    "\n"
    "[Sound]\n"
    "EnableAudio = 1\n"
    "# 0..100; VolumeUp / VolumeDown move it in 5% steps and show a bar.\n"
    "Volume = 100\n"
    "AudioFreq = 32000\n"
    "AudioChannels = 2\n"
    "AudioSamples = 512\n"
    "\n"
    "[KeyMap]\n"
    "# This section is for system-level shortcuts (save/load state,\n"
    "# fullscreen, pause, etc.). The 12 SNES controller buttons live\n"
    "# in keybinds.ini next to the executable.\n"
    "Fullscreen = Alt+Return\n"
    "Reset = Ctrl+r\n"
    "Pause = Shift+p\n"
    "PauseDimmed = p\n"
    "Turbo = Tab\n"
    "WindowBigger = Ctrl+Up\n"
    "WindowSmaller = Ctrl+Down\n"
    "VolumeUp = Keypad +\n"
    "VolumeDown = Keypad -\n"
    "DisplayPerf = f\n"
    "ToggleRenderer = r\n"
    "SaveStateMenu = F11\n"
    "Rewind = F12\n"
    "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n"
    "Save = Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,"
    "Shift+F10\n"
    "\n"
    "[GamepadMap]\n"
    "# Enable each player's gamepad slot. SDL_GameController-compatible\n"
    "# controllers (Xbox, PlayStation, Switch Pro, etc.) auto-detect\n"
    "# when plugged in. Set to false to force keyboard-only.\n"
    "EnableGamepad1 = true\n"
    "EnableGamepad2 = true\n"
    "\n"
    "# Default Xbox-layout mapping. Order matches kKeys_Controls:\n"
    "#   Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R\n"
    "# Edit + restart to rebind. Shoulder = L1/Lb (top), trigger = L2.\n"
    "Controls =   DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "\n";

bool ConfigStateMenuDefaultText(char *out, int size) {
    static const char kMenuLines[] =
        "SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n";
    const char *text = kDefaultConfigIniContent;
    const char *cut = strstr(text, "ToggleRenderer = r\n") + strlen("ToggleRenderer = r\n");
    const char *save = strstr(text, "Save = Shift+F1");
    int written =
        snprintf(out, (size_t)size, "%.*s%s%s", (int)(cut - text), text, kMenuLines, save);
    return written >= 0 && written < size;
}

namespace {

enum { kRowCount = 26, kRowValueSize = 600, kSectionNameLimit = 63 };

struct CfgRow {
    const char *section;
    const char *key;
    char value[kRowValueSize];
    bool done;
};

// The new content. A buffer that cannot grow (a file too large for the
// memory the process may use) stops taking text and is marked: the file is
// then not written, and the game goes on.
struct CfgBuf {
    char *data;
    size_t size, capacity;
    bool failed;
};

void CfgBuf_Append(CfgBuf *buffer, const char *text, size_t length) {
    if (buffer->failed) return;
    if (buffer->size + length + 1 > buffer->capacity) {
        size_t capacity = buffer->capacity ? buffer->capacity : 4096;
        while (capacity < SIZE_MAX / 2 && buffer->size + length + 1 > capacity) capacity *= 2;
        char *grown = buffer->size + length + 1 > capacity
                          ? nullptr
                          : (char *)realloc(buffer->data, capacity);
        if (!grown) {
            buffer->failed = true;
            return;
        }
        buffer->data = grown;
        buffer->capacity = capacity;
    }
    memcpy(buffer->data + buffer->size, text, length);
    buffer->size += length;
    buffer->data[buffer->size] = 0;
}

void CfgBuf_AppendText(CfgBuf *buffer, const char *text) {
    CfgBuf_Append(buffer, text, strlen(text));
}

void CfgBuf_EmitKV(CfgBuf *buffer, const CfgRow *row) {
    CfgBuf_AppendText(buffer, row->key);
    CfgBuf_AppendText(buffer, " = ");
    CfgBuf_AppendText(buffer, row->value);
    CfgBuf_AppendText(buffer, "\n");
}

void CfgSet(CfgRow *rows, const char *section, const char *key, const char *format, ...) {
    for (int i = 0; i < kRowCount; i++) {
        if (strcmp(rows[i].section, section) != 0 || strcmp(rows[i].key, key) != 0) continue;
        va_list list;
        va_start(list, format);
        vsnprintf(rows[i].value, sizeof(rows[i].value), format, list);
        va_end(list);
        return;
    }
    Die("WriteConfigFile: no kvs row for the requested key");
}

const char *const kRowNames[kRowCount][2] = {
    {"Graphics", "WindowScale"},
    {"Graphics", "Fullscreen"},
    {"Graphics", "DisplayAspect"},
    {"Graphics", "OutputMethod"},
    {"Graphics", "LinearFiltering"},
    {"Graphics", "Shader"},
    {"Graphics", "Widescreen"},
    {"Sound", "EnableAudio"},
    {"Sound", "AudioFreq"},
    {"GamepadMap", "EnableGamepad1"},
    {"GamepadMap", "EnableGamepad2"},
    {"General", "SkipLauncher"},
    {"GamepadMap", "GamepadDeadzone"},
    {"Netplay", "PlayerName"},
    {"Graphics", "FrameBlend"},
    {"Graphics", "VSync"},
    {"Graphics", "Renderer"},
    {"General", "RunAhead"},
    {"Sound", "Volume"},
    {"Controller", "SourceP1"},
    {"Controller", "SourceP2"},
    {"Rewind", "Enabled"},
    {"Rewind", "Depth"},
    {"Rewind", "Interval"},
    {"KeyMap", "VolumeUp"},
    {"KeyMap", "VolumeDown"},
};

void fill_rows(CfgRow *rows) {
    for (int i = 0; i < kRowCount; i++) {
        rows[i].section = kRowNames[i][0];
        rows[i].key = kRowNames[i][1];
        rows[i].value[0] = 0;
        rows[i].done = false;
    }
    static const char *const kAspects[] = {"4:3", "8:7", "1:1"};
    static const char *const kOutputs[] = {"SDL", "SDL-Software", "OpenGL"};
    const HostConfig &c = g_config;
    CfgSet(rows, "Graphics", "WindowScale", "%d", c.WindowScale ? c.WindowScale : 3);
    CfgSet(rows, "Graphics", "Fullscreen", "%d", c.Fullscreen);
    CfgSet(rows, "Graphics", "DisplayAspect", "%s",
           kAspects[c.DisplayAspect <= 2 ? c.DisplayAspect : 0]);
    CfgSet(rows, "Graphics", "OutputMethod", "%s",
           kOutputs[c.OutputMethod <= 2 ? c.OutputMethod : 0]);
    CfgSet(rows, "Graphics", "LinearFiltering", "%d", c.LinearFiltering ? 1 : 0);
    CfgSet(rows, "Graphics", "Shader", "%s", c.Shader ? c.Shader : "");
    CfgSet(rows, "Graphics", "Widescreen", "%d", c.Widescreen);
    CfgSet(rows, "Sound", "EnableAudio", "%d", c.EnableAudio);
    CfgSet(rows, "Sound", "AudioFreq", "%d", c.AudioFreq);
    CfgSet(rows, "GamepadMap", "EnableGamepad1", "%s", c.EnableGamepad1 ? "true" : "false");
    CfgSet(rows, "GamepadMap", "EnableGamepad2", "%s", c.EnableGamepad2 ? "true" : "false");
    CfgSet(rows, "General", "SkipLauncher", "%d", c.SkipLauncher);
    CfgSet(rows, "GamepadMap", "GamepadDeadzone", "%d", c.GamepadDeadzone);
    CfgSet(rows, "Netplay", "PlayerName", "%s", c.PlayerName);
    CfgSet(rows, "Graphics", "FrameBlend", "%d", c.FrameBlend);
    CfgSet(rows, "Graphics", "VSync", "%s", c.VSync == 2 ? "adaptive" : c.VSync ? "1" : "0");
    CfgSet(rows, "Graphics", "Renderer", "%s", c.Renderer[0] ? c.Renderer : "auto");
    CfgSet(rows, "General", "RunAhead", "%d", c.RunAhead);
    CfgSet(rows, "Sound", "Volume", "%d", c.Volume);
    CfgSet(rows, "Controller", "SourceP1", "%d", c.SourceP1);
    CfgSet(rows, "Controller", "SourceP2", "%d", c.SourceP2);
    CfgSet(rows, "Rewind", "Enabled", "%d", c.Rewind.Enabled);
    CfgSet(rows, "Rewind", "Depth", "%d", c.Rewind.Depth);
    CfgSet(rows, "Rewind", "Interval", "%d", c.Rewind.Interval);
    CfgSet(rows, "KeyMap", "VolumeUp", "%s", "Keypad +");
    CfgSet(rows, "KeyMap", "VolumeDown", "%s", "Keypad -");
    bool rewind = ConfigRewindKeysEnabled(), migrated = ConfigKeyMapMigrated();
    for (int i = 21; i < 24; i++) rows[i].done = !rewind;
    for (int i = 24; i < 26; i++) rows[i].done = !migrated;
    // A source no file names stays unnamed while it is the reader's own
    // default (player 1 on the keyboard, player 2 on none): the game then
    // goes on reading the keyboard and, with the pad switch on, the pad
    // alike, and the launcher shows a connected pad for an unnamed source.
    rows[19].done = !ConfigHasPlayerSource(0) && c.SourceP1 == 1;
    rows[20].done = !ConfigHasPlayerSource(1) && c.SourceP2 == 0;
}

const char *skip_blanks(const char *text) {
    while (*text == ' ' || *text == '\t') text++;
    return text;
}

// True when `text` (after an optional '#' and blanks) is `key` followed by
// optional blanks and '='.
bool line_sets_key(const char *text, const char *key) {
    if (*text == '#') text = skip_blanks(text + 1);
    const char *rest = StringStartsWithNoCase(text, key);
    return rest && *skip_blanks(rest) == '=';
}

void emit_section_rest(CfgBuf *out, CfgRow *rows, const char *section) {
    if (!*section) return;
    for (int i = 0; i < kRowCount; i++) {
        if (rows[i].done || !StringEqualsNoCase(rows[i].section, section)) continue;
        CfgBuf_EmitKV(out, &rows[i]);
        rows[i].done = true;
    }
}

// Handles one input line (without its line feed) inside or outside a section.
void rewrite_line(CfgBuf *out, CfgRow *rows, char *section, const char *line, size_t length) {
    const char *text = skip_blanks(line);
    if (*text == '[') {
        emit_section_rest(out, rows, section);
        const char *name = text + 1;
        size_t name_length = 0;
        while (name[name_length] && name[name_length] != ']' && name_length < kSectionNameLimit)
            name_length++;
        memcpy(section, name, name_length);
        section[name_length] = 0;
    } else if (*section) {
        for (int i = 0; i < kRowCount; i++) {
            if (rows[i].done || !StringEqualsNoCase(rows[i].section, section)) continue;
            if (!line_sets_key(text, rows[i].key)) continue;
            CfgBuf_EmitKV(out, &rows[i]);
            rows[i].done = true;
            return;
        }
        if (StringEqualsNoCase(section, "Sound") &&
            (line_sets_key(text, "Msu1Enabled") || line_sets_key(text, "Msu1Dir")))
            return;
    }
    CfgBuf_Append(out, line, length);
    CfgBuf_AppendText(out, "\n");
}

} // namespace

namespace {

// Reads the whole file into *text (NUL appended) and *size. A missing file is
// empty input; a file that exists but cannot be read whole (not a regular
// file, too large for memory) gives false with errno set, so the writer never
// replaces lines it could not see.
bool read_config_input(const char *path, char **text, size_t *size) {
    *size = 0;
    *text = platform_read_file(path, size);
    return *text || errno == ENOENT;
}

} // namespace

void WriteConfigFile(const char *path) {
    if (!path) path = "config.ini";
    CfgRow rows[kRowCount];
    fill_rows(rows);
    char *input;
    size_t input_size;
    // A file that cannot be read is not written; named once in the run (the
    // reader said it at the start).
    if (!read_config_input(path, &input, &input_size)) {
        const int error = errno;
        if (platform_first_report(path, error)) platform_report_not_saved(path, error);
        return;
    }
    CfgBuf out = {};
    char section[kSectionNameLimit + 1] = "";
    // Lines are copied whole, however long; the rewrite never cuts a line. A
    // byte-order mark is kept, and the header after it read as the reader
    // reads it.
    const size_t first = ByteOrderMarkLength(input, input_size);
    if (first) CfgBuf_Append(&out, input, first);
    for (size_t start = first; start < input_size;) {
        char *line = input + start;
        char *end = (char *)memchr(line, '\n', input_size - start);
        size_t length = end ? (size_t)(end - line) : input_size - start;
        start += length + (end ? 1 : 0);
        if (length > 0 && line[length - 1] == '\r') length--;
        line[length] = 0;
        rewrite_line(&out, rows, section, line, length);
    }
    free(input);
    emit_section_rest(&out, rows, section);
    for (int i = 0; i < kRowCount; i++) {
        if (rows[i].done) continue;
        CfgBuf_AppendText(&out, "\n[");
        CfgBuf_AppendText(&out, rows[i].section);
        CfgBuf_AppendText(&out, "]\n");
        for (int j = i; j < kRowCount; j++) {
            if (rows[j].done || strcmp(rows[j].section, rows[i].section) != 0) continue;
            CfgBuf_EmitKV(&out, &rows[j]);
            rows[j].done = true;
        }
    }
    if (out.failed)
        platform_report_not_saved(path, ENOMEM);
    else
        platform_save_file(path, out.data ? out.data : "", out.size);
    free(out.data);
}
