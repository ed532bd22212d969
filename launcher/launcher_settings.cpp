// The launcher's config.ini keys (see launcher_settings.h).
#include "launcher/launcher_settings.h"

#include "launcher/binds/launcher_ini.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

using Settings = RedavaLauncherCSettings;
using Config = RedavaLauncherCConfig;

// Expands to the offset and size pair that fill a row's offset and size.
#define FIELD(name) offsetof(Settings, name), sizeof(Settings::name)
// Addresses one element of an array field. Example: ELEMENT(deadzone, 1) is deadzone's offset plus
// one element's size, with that element's size.
#define ELEMENT(name, index)                                                                       \
    offsetof(Settings, name) + sizeof(Settings::name[0]) * (index), sizeof(Settings::name[0])

// The stored value is the index here, and reading and writing use the same order, so values
// round-trip.
const char *const kOutputMethods[] = {"SDL", "SDL-Software", "OpenGL"};

struct Name {
    const char *text;
    int32_t value;
};
// Several spellings read as one value, but saving writes only the kAspectWritten spelling.
// "SquarePixels" reads as 1 and is saved as "8:7".
const Name kAspectNames[] = {{"4:3", 0}, {"CRT", 0},          {"0", 0},
                             {"8:7", 1}, {"SquarePixels", 1}, {"1", 1},
                             {"1:1", 2}, {"SquareFrame", 2},  {"2", 2}};
// "adaptive" reads as 3, "0" or "false" as 2, and "1" or "true" as 1. number_text writes them back
// as "adaptive", "0" and "1".
const Name kVsyncNames[] = {{"adaptive", 3}, {"0", 2}, {"false", 2}, {"1", 1}, {"true", 1}};

const char *const kAspectWritten[] = {"4:3", "8:7", "1:1"};

bool equal(const char *a, const char *b) {
    // Case-insensitive, so sections, keys and every named value match in any case.
    return strcasecmp(a, b) == 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Cuts white space at both ends in place.
char *trim(char *text) {
    while (is_blank(*text)) ++text;
    // The returned pointer may point past the start of the buffer. The trailing blanks are cut in
    // place.
    size_t length = strlen(text);
    while (length > 0 && is_blank(text[length - 1])) text[--length] = '\0';
    return text;
}

bool gate_open(const LauncherSettingRow &row, const Config *config) {
    // The gate is a pointer to a config member. A row without one is always open.
    return !row.gate || config->*row.gate != 0;
}

const char *config_file(const Config *config) {
    // Without a path, or with an empty one, the working folder's "config.ini" is used.
    return config->config_path && config->config_path[0] ? config->config_path : "config.ini";
}

// A base-10 integer taking the whole text, within min..max.
bool parse_integer(const char *text, int32_t min, int32_t max, int32_t *out) {
    if (!*text) return false;
    errno = 0;
    char *end = nullptr;
    const long value = strtol(text, &end, 10);
    // Rejects trailing text, an out-of-range result from strtol, and values outside min..max. For
    // WindowScale (1..8), "12abc" and "9" both fail.
    if (errno || *end || end == text || value < min || value > max) return false;
    // strtol skips leading blanks, which the trimmed value no longer has.
    *out = static_cast<int32_t>(value);
    return true;
}

template <size_t N>
bool parse_name(const char *text, const Name (&names)[N], int32_t *out) {
    // The first matching spelling wins.
    for (const Name &name : names) {
        if (equal(text, name.text)) {
            *out = name.value;
            return true;
        }
    }
    return false;
}

bool parse_value(const LauncherSettingRow &row, char *value, int32_t *out) {
    // Drops an inline comment after # or ;. Text rows never come here, so a text value keeps those
    // characters.
    value[strcspn(value, "#;")] = '\0';
    value = trim(value);
    switch (row.kind) {
    case kSettingBoolean:
        // A boolean also accepts an integer within the row's range. The comma stores the value and
        // then answers true.
        if (equal(value, "true")) return *out = 1, true;
        if (equal(value, "false")) return *out = 0, true;
        return parse_integer(value, row.min, row.max, out);
    case kSettingOutputMethod:
        for (int32_t i = 0; i < 3; ++i)
            if (equal(value, kOutputMethods[i])) return *out = i, true;
        return false;
    case kSettingVsync: return parse_name(value, kVsyncNames, out);
    case kSettingDisplayAspect: return parse_name(value, kAspectNames, out);
    default: return parse_integer(value, row.min, row.max, out);
    }
}

void load_line(char *line, char *section, bool *section_ok, Settings *settings,
               const Config *config) {
    char *text = trim(line);
    if (!*text || *text == '#' || *text == ';') return;
    if (*text == '[') {
        // A "[" line without "]" clears the section and blocks every key until the next valid
        // section line.
        char *close = strchr(text, ']');
        *section_ok = close != nullptr;
        section[0] = '\0';
        if (close) {
            *close = '\0';
            // Section names longer than 63 characters are cut to 63 before matching.
            snprintf(section, 64, "%.63s", trim(text + 1));
        }
        return;
    }
    if (!*section_ok) return;
    char *equals = strchr(text, '=');
    if (!equals) return;
    *equals = '\0';
    const char *key = trim(text);
    char *value = trim(equals + 1);
    // The first row matching section, key and an open gate takes the value. Other lines are
    // ignored.
    for (const LauncherSettingRow &row : kSettings) {
        if (!equal(row.section, section) || !equal(row.key, key) || !gate_open(row, config))
            continue;
        char *field = reinterpret_cast<char *>(settings) + row.offset;
        if (row.kind == kSettingText) {
            const size_t length = strlen(value);
            // A text that does not fit with its NUL leaves the field as it was.
            if (length < row.size) memcpy(field, value, length + 1);
        } else {
            int32_t number;
            // A value that fails to parse leaves the earlier value in place.
            if (parse_value(row, value, &number)) memcpy(field, &number, sizeof(number));
        }
        return;
    }
}

// The text a row writes for `value`, or null when the value is out of range.
const char *number_text(const LauncherSettingRow &row, int32_t value, char *buffer, size_t size) {
    // The range check also keeps the indices into kOutputMethods and kAspectWritten within those
    // three-entry tables.
    if (value < row.min || value > row.max) return nullptr;
    switch (row.kind) {
    case kSettingOutputMethod: return kOutputMethods[value];
    case kSettingDisplayAspect: return kAspectWritten[value];
    case kSettingVsync: return value == 3 ? "adaptive" : value == 2 ? "0" : "1";
    default: snprintf(buffer, size, "%d", value); return buffer;
    }
}

} // namespace

// Each row ties a section and key to a settings field by offset and size, with an optional gate, a
// kind, and a number range (0..0 for text). Saving writes the keys in this order.
const LauncherSettingRow kSettings[26] = {
    {"Graphics", "WindowScale", FIELD(window_scale), nullptr, kSettingInteger, 1, 8},
    {"Graphics", "Fullscreen", FIELD(fullscreen), nullptr, kSettingInteger, 0, 2},
    {"Graphics", "IgnoreAspectRatio", FIELD(ignore_aspect_ratio), nullptr, kSettingBoolean, 0, 1},
    {"Graphics", "LinearFiltering", FIELD(linear_filtering), nullptr, kSettingBoolean, 0, 1},
    {"Graphics", "OutputMethod", FIELD(output_method), nullptr, kSettingOutputMethod, 0, 2},
    {"Graphics", "Shader", FIELD(shader_path), &Config::shader_offered, kSettingText, 0, 0},
    {"Graphics", "DisplayAspect", FIELD(display_aspect), &Config::builtin_aspect_offered,
     kSettingDisplayAspect, 0, 2},
    {"Graphics", "FrameBlend", FIELD(frame_blend), &Config::frame_blend_offered, kSettingBoolean, 0,
     1},
    {"Graphics", "VSync", FIELD(vsync), &Config::vsync_offered, kSettingVsync, 1, 3},
    {"Graphics", "Renderer", FIELD(renderer_id), &Config::renderer_offered, kSettingText, 0, 0},
    {"Sound", "EnableAudio", FIELD(enable_audio), nullptr, kSettingBoolean, 0, 1},
    {"Sound", "AudioFreq", FIELD(audio_freq), nullptr, kSettingInteger, 8000, 96000},
    {"Sound", "Volume", FIELD(volume), nullptr, kSettingInteger, 0, 100},
    {"Sound", "Msu1Enabled", FIELD(msu1_enabled), &Config::msu1_offered, kSettingBoolean, 0, 1},
    {"Sound", "Msu1Dir", FIELD(msu1_dir), &Config::msu1_offered, kSettingText, 0, 0},
    {"General", "SkipLauncher", FIELD(skip_launcher), nullptr, kSettingBoolean, 0, 1},
    {"General", "RunAhead", FIELD(run_ahead), &Config::run_ahead_offered, kSettingInteger, 0, 4},
    {"Rewind", "Enabled", FIELD(rewind_enabled), &Config::rewind_offered, kSettingBoolean, 0, 1},
    {"Rewind", "Depth", FIELD(rewind_depth), &Config::rewind_offered, kSettingInteger, 1, 600},
    {"Rewind", "Interval", FIELD(rewind_interval), &Config::rewind_offered, kSettingInteger, 1, 60},
    {"Controller", "SourceP1", ELEMENT(player_source, 0), nullptr, kSettingInteger, 0, 2},
    {"Controller", "SourceP2", ELEMENT(player_source, 1), nullptr, kSettingInteger, 0, 2},
    {"GamepadMap", "Deadzone", ELEMENT(deadzone, 0), nullptr, kSettingInteger, 0, 100},
    {"GamepadMap", "DeadzoneP2", ELEMENT(deadzone, 1), nullptr, kSettingInteger, 0, 100},
    {"Controller", "GuidP1", ELEMENT(pad_guid, 0), nullptr, kSettingText, 0, 0},
    {"Controller", "GuidP2", ELEMENT(pad_guid, 1), nullptr, kSettingText, 0, 0},
};

namespace {

// The text a row's changed value is written as; null when the value is
// unchanged or is never written (out of range, a text holding a line break
// or without its NUL).
const char *changed_text(const LauncherSettingRow &row, const RedavaLauncherCSettings *current,
                         const RedavaLauncherCSettings *snapshot, char *buffer, size_t size) {
    // One offset addresses the same field in both structures.
    const char *now = reinterpret_cast<const char *>(current) + row.offset;
    const char *before = reinterpret_cast<const char *>(snapshot) + row.offset;
    if (row.kind == kSettingText) {
        // A text field with no NUL inside its size is neither compared nor written.
        if (!memchr(now, '\0', row.size) || !memchr(before, '\0', row.size)) return nullptr;
        // A line break would split the ini line, so such text is never written.
        return strcmp(now, before) == 0 || strpbrk(now, "\r\n") ? nullptr : now;
    }
    int32_t value, old;
    // Numeric fields are read as 32-bit integers with memcpy, using the row's byte offset.
    memcpy(&value, now, sizeof(value));
    memcpy(&old, before, sizeof(old));
    // A changed value outside the row's range is treated like an unchanged one and is not written.
    return value == old ? nullptr : number_text(row, value, buffer, size);
}

} // namespace

bool launcher_settings_differ(const RedavaLauncherCSettings *current,
                              const RedavaLauncherCSettings *before) {
    if (!current || !before) return false;
    // Gates are not checked here, unlike in saving, so a change in a hidden row still counts.
    for (const LauncherSettingRow &row : kSettings) {
        // Sixteen bytes hold any 32-bit decimal with its sign and NUL.
        char buffer[16];
        if (changed_text(row, current, before, buffer, sizeof(buffer))) return true;
    }
    return false;
}

int launcher_settings_supported(const RedavaLauncherCConfig *config) {
    // Loading and saving do nothing unless the system name equals "SUPER NINTENDO", compared
    // case-insensitively.
    return config && config->system_name && equal(config->system_name, "SUPER NINTENDO");
}

void launcher_settings_load(RedavaLauncherCSettings *settings,
                            const RedavaLauncherCConfig *config) {
    if (!settings || !launcher_settings_supported(config)) return;
    FILE *file = platform_open_regular(config_file(config));
    // A missing file leaves every setting as it was.
    if (!file) return;
    char line[2048];
    char section[64] = "";
    bool section_ok = false; // keys before the first section line are ignored
    while (fgets(line, sizeof(line), file)) {
        const size_t length = strlen(line);
        // A line with no newline that is not at end of file is longer than the buffer. The rest of
        // it is read and dropped, so no tail is parsed as a line of its own. A last line without a
        // newline is still parsed.
        if (length > 0 && line[length - 1] != '\n' && !feof(file)) {
            // Too long: skip it whole, up to its line end.
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
            continue;
        }
        load_line(line, section, &section_ok, settings, config);
    }
    fclose(file);
}

int launcher_settings_save(const RedavaLauncherCSettings *current,
                           const RedavaLauncherCSettings *snapshot,
                           const RedavaLauncherCConfig *config) {
    if (!current || !snapshot || !launcher_settings_supported(config)) return 0;
    const char *path = config_file(config);
    int written = 0;
    // Only gated-in rows whose value changed are written, one key per call. The answer counts the
    // keys written.
    for (const LauncherSettingRow &row : kSettings) {
        if (!gate_open(row, config)) continue;
        char buffer[16];
        const char *text = changed_text(row, current, snapshot, buffer, sizeof(buffer));
        if (!text) continue;
        launcher_ini_kv_write(path, row.section, row.key, text);
        ++written;
    }
    static const char *const kEnableKeys[] = {"EnableGamepad1", "EnableGamepad2"};
    for (int player = 0; player < 2; ++player) {
        // A changed source also writes that player's EnableGamepad key, "true" only when the new
        // source is 2. Example: SourceP2 going from 0 to 2 also writes EnableGamepad2=true.
        if (current->player_source[player] == snapshot->player_source[player]) continue;
        launcher_ini_kv_write(path, "GamepadMap", kEnableKeys[player],
                              current->player_source[player] == 2 ? "true" : "false");
        ++written;
    }
    return written;
}
