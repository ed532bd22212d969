// The gamepad binding store (see vxl_pad_binds.h): four stores claimed by
// the specs that use them, each loaded from its input.ini, healed, and
// written back whole through a file replacement after every change.
#include "launcher/binds/vxl_pad_binds.h"

#include "launcher/binds/launcher_ini.h"
#include "launcher/binds/launcher_unsaved.h"
#include "launcher/launcher_platform.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "runtime/util.h"

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

namespace {

enum {
    kLineSize = 256, // a longer line is read as several lines
    kKeySize = 32,   // mapping keys are compared in their first 31 characters
    kMinKeyWidth = 11,
    kFormatSize = 1024, // one written line: a key, a GUID, a name or a token
};

const char kDefaultPath[] = "input.ini";
const char kGamepadName[] = "Gamepad";

struct PadMap {
    char guid[kVxlPadGuidSize];
    char name[kVxlPadNameSize];
    int name_custom;
    int deadzone;
    char binds[kVxlPadMaxButtons][kVxlPadTokenSize];
    bool in_use;
};

struct PadStore {
    const PadSpec *spec; // the owner; null while the store is free
    char mapping[kVxlPadMaxButtons][kVxlPadTokenSize];
    PadMap maps[kVxlPadMaxPads];
    bool loaded;
    // The file names more pads than the store has slots for: a rewrite
    // would drop the others, so the file is left as it is.
    bool overfull;
    char path[kVxlPadPathSize];
};

PadStore s_stores[VXL_PAD_MAX_STORES];

// Copies `text` (null: empty) cut to size - 1 characters.
void copy_text(char *out, size_t size, const char *text) {
    snprintf(out, size, "%s", text ? text : "");
}

int clamp_percent(int value) {
    return value < 0 ? 0 : value > 100 ? 100 : value;
}

bool has_line_break(const char *text) {
    return strpbrk(text, "\r\n") != nullptr;
}

void lower(char *text) {
    for (; *text; text++) *text = (char)tolower((unsigned char)*text);
}

int button_count(const PadSpec *spec) {
    return spec->count < 0 ? 0 : spec->count > kVxlPadMaxButtons ? kVxlPadMaxButtons : spec->count;
}

const char *default_token(const PadSpec *spec, int button) {
    const char *token = spec->defaults ? spec->defaults[button] : nullptr;
    return token ? token : "";
}

int key_width(const PadSpec *spec) {
    if (spec->key_width > 0) return spec->key_width;
    int width = kMinKeyWidth;
    for (int b = 0; b < button_count(spec); b++) {
        int length = (int)strlen(spec->key_names[b]);
        if (length > width) width = length;
    }
    return width;
}

// Pads are found by their GUID as the store keeps it (its first 39
// characters), so a longer GUID still finds the pad it created.
PadMap *find_map(PadStore *store, const char *guid) {
    if (!guid || !*guid) return nullptr;
    size_t length = strnlen(guid, kVxlPadGuidSize - 1);
    for (PadMap &map : store->maps)
        if (map.in_use && strlen(map.guid) == length && memcmp(map.guid, guid, length) == 0)
            return &map;
    return nullptr;
}

// The pad's slot, claimed when the GUID is new: the pad spec's deadzone and
// defaults, overwritten by every bound token of [mapping]. Null when all 16
// slots are taken or the GUID is empty.
PadMap *alloc_map(PadStore *store, const char *guid) {
    if (!guid || !*guid) return nullptr;
    if (PadMap *map = find_map(store, guid)) return map;
    for (PadMap &map : store->maps) {
        if (map.in_use) continue;
        map = PadMap{};
        map.in_use = true;
        map.deadzone = store->spec->default_deadzone;
        copy_text(map.guid, sizeof(map.guid), guid);
        for (int b = 0; b < button_count(store->spec); b++) {
            const char *token =
                store->mapping[b][0] ? store->mapping[b] : default_token(store->spec, b);
            copy_text(map.binds[b], sizeof(map.binds[b]), token);
        }
        return &map;
    }
    return nullptr;
}

// Puts back the default of a direction button whose token is another
// direction's default while that direction still holds it: the duplicate a
// swap leaves behind. True when something changed.
bool heal_cardinals(const PadSpec *spec, char table[][kVxlPadTokenSize]) {
    int start = spec->cardinal_start < 0 ? 0 : spec->cardinal_start;
    int end = start + spec->cardinal_count;
    if (end > button_count(spec)) end = button_count(spec);
    bool changed = false;
    for (int i = start; i < end; i++) {
        const char *own_default = default_token(spec, i);
        if (!table[i][0] || strcmp(table[i], own_default) == 0) continue;
        for (int j = start; j < end; j++) {
            if (j == i) continue;
            const char *other_default = default_token(spec, j);
            if (strcmp(other_default, table[i]) == 0 && strcmp(table[j], other_default) == 0) {
                copy_text(table[i], kVxlPadTokenSize, own_default);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// "key = value" of [mapping] or a pad's section into `table`: the key must
// be one of the pad spec's buttons; the value keeps its first source, lower-cased,
// "none" and "disabled" unbound.
void parse_mapping_line(const PadSpec *spec, const char *key, char *value,
                        char table[][kVxlPadTokenSize]) {
    char name[kKeySize];
    copy_text(name, sizeof(name), key);
    lower(name);
    for (int b = 0; b < button_count(spec); b++) {
        if (strcmp(name, spec->key_names[b]) != 0) continue;
        if (char *comma = strchr(value, ',')) *comma = 0;
        char token[kVxlPadTokenSize];
        copy_text(token, sizeof(token), TrimSpace(value));
        lower(token);
        if (!strcmp(token, "none") || !strcmp(token, "disabled")) token[0] = 0;
        copy_text(table[b], kVxlPadTokenSize, token);
        return;
    }
}

// Which part of the file a line belongs to.
enum SectionKind { kForeign, kGamepads, kMapping, kPadMapping };

// The section a header names (taken up to "]" and lower-cased); the GUID of
// a pad's section goes to `guid`.
SectionKind section_of(const char *header, std::string *guid) {
    std::string name(header + 1, strcspn(header + 1, "]"));
    for (char &c : name) c = (char)tolower((unsigned char)c);
    if (name == "gamepads") return kGamepads;
    if (name == "mapping") return kMapping;
    if (name.compare(0, 8, "mapping.") == 0) {
        if (guid) *guid = name.substr(8);
        return kPadMapping;
    }
    return kForeign;
}

bool starts_with_marker(const PadSpec *spec, const char *line) {
    for (const char *const *marker = spec->markers; marker && *marker; marker++)
        if (strncmp(line, *marker, strlen(*marker)) == 0) return true;
    return false;
}

// One line of the file into the store; `pad` is the pad whose section is
// being read (null outside one).
void load_line(PadStore *store, char *raw, SectionKind *section, PadMap **pad, bool *marked) {
    char *line = TrimSpace(raw);
    if (starts_with_marker(store->spec, line)) *marked = true;
    if (!*line || *line == ';' || *line == '#') return;
    if (*line == '[') {
        std::string guid;
        *section = section_of(line, &guid);
        *pad = *section == kPadMapping ? alloc_map(store, guid.c_str()) : nullptr;
        if (*section == kPadMapping && !guid.empty() && !*pad) store->overfull = true;
        return;
    }
    char *equals = strchr(line, '=');
    if (!equals) return;
    *equals = 0;
    char *key = TrimSpace(line), *value = TrimSpace(equals + 1);
    if (*section == kGamepads) {
        lower(key);
        if (PadMap *map = alloc_map(store, key))
            copy_text(map->name, sizeof(map->name), value);
        else if (*key)
            store->overfull = true;
    } else if (*section == kMapping) {
        parse_mapping_line(store->spec, key, value, store->mapping);
    } else if (*section == kPadMapping && *pad) {
        lower(key);
        if (!strcmp(key, "deadzone")) {
            (*pad)->deadzone = clamp_percent(atoi(value));
        } else if (!strcmp(key, "name_custom")) {
            (*pad)->name_custom = atoi(value) != 0;
        } else if (!strcmp(key, "name")) {
            if (!(*pad)->name[0]) copy_text((*pad)->name, sizeof((*pad)->name), value);
        } else {
            parse_mapping_line(store->spec, key, value, (*pad)->binds);
        }
    }
}

// How loading went.
enum LoadResult { kLoadMissing, kLoadUnreadable, kLoadRead };

// The defaults, then the file over them. `marked` tells whether any line
// starts with one of the pad spec's markers.
LoadResult load_ini(PadStore *store, bool *marked) {
    for (int b = 0; b < kVxlPadMaxButtons; b++)
        copy_text(store->mapping[b], kVxlPadTokenSize,
                  b < button_count(store->spec) ? default_token(store->spec, b) : "");
    for (PadMap &map : store->maps) map = PadMap{};
    store->overfull = false;
    *marked = false;
    FILE *file = platform_open_regular(store->path);
    if (!file) {
        int error = errno;
        if (error == ENOENT) return kLoadMissing;
        fprintf(stderr, "[pad_binds] cannot read %s (%s); the file is left as it is\n", store->path,
                platform_open_error_text(error));
        return kLoadUnreadable;
    }
    char line[kLineSize];
    SectionKind section = kForeign;
    PadMap *pad = nullptr;
    while (fgets(line, sizeof(line), file)) load_line(store, line, &section, &pad, marked);
    bool failed = ferror(file);
    fclose(file);
    if (failed) {
        fprintf(stderr, "[pad_binds] cannot read %s; the file is left as it is\n", store->path);
        return kLoadUnreadable;
    }
    if (store->overfull)
        fprintf(stderr, "[pad_binds] %s holds more than %d pads; the file is left as it is\n",
                store->path, (int)kVxlPadMaxPads);
    return kLoadRead;
}

// The old file's lines outside the store's sections, each with a line
// feed; blank lines are dropped.
std::string foreign_lines(const std::string &old) {
    std::string kept;
    bool own = false;
    size_t start = 0;
    while (start < old.size()) {
        size_t end = old.find('\n', start);
        if (end == std::string::npos) end = old.size();
        std::string line = old.substr(start, end - start);
        start = end + 1;
        size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line[at] == '[')
            own = section_of(line.c_str() + at, nullptr) != kForeign;
        if (own || line.find_first_not_of(" \t\r\f\v") == std::string::npos) continue;
        kept += line;
        kept += '\n';
    }
    return kept;
}

void append_format(std::string *text, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void append_format(std::string *text, const char *format, ...) {
    char line[kFormatSize];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    *text += line;
}

void append_buttons(std::string *text, const PadSpec *spec, int width,
                    const char table[][kVxlPadTokenSize]) {
    for (int b = 0; b < button_count(spec); b++)
        append_format(text, "%-*s = %s\n", width, spec->key_names[b],
                      table[b][0] ? table[b] : "none");
}

// The store's sections after the kept lines (or the seed).
std::string file_text(const PadStore *store, const std::string &kept) {
    const PadSpec *spec = store->spec;
    int width = key_width(spec);
    std::string text = kept.empty() ? std::string(spec->seed ? spec->seed : "") : kept;
    bool named = false;
    for (const PadMap &map : store->maps) named = named || (map.in_use && map.name[0]);
    if (named) {
        text += "[gamepads]\n";
        for (const PadMap &map : store->maps)
            if (map.in_use && map.name[0]) append_format(&text, "%s = %s\n", map.guid, map.name);
        text += "\n";
    }
    text += "[mapping]\n";
    append_buttons(&text, spec, width, store->mapping);
    text += "\n";
    for (const PadMap &map : store->maps) {
        if (!map.in_use) continue;
        append_format(&text, "[mapping.%s]\n", map.guid);
        append_format(&text, "%-*s = %d\n", width, "deadzone", clamp_percent(map.deadzone));
        append_format(&text, "%-*s = %d\n", width, "name_custom", map.name_custom ? 1 : 0);
        append_buttons(&text, spec, width, map.binds);
        text += "\n";
    }
    return text;
}

// Rewrites the file from the store. Nothing is written when the old file
// exists but cannot be read (its foreign sections would be lost), names more
// pads than the store holds, or may not be written.
void write_ini(const PadStore *store) {
    if (store->overfull) return;
    try {
        std::string old;
        if (!launcher_ini_read_file(store->path, &old)) return;
        std::string text = file_text(store, foreign_lines(old));
        // Quiet: the screens name a failure once, through the note.
        if (platform_save_file_step(store->path, text.data(), text.size(), -1,
                                    kPlatformSaveQuiet) != kPlatformSaveDone)
            launcher_unsaved_note(store->path, false, errno);
    } catch (const std::bad_alloc &) {
        // the old file stays
    }
}

// The pad spec's store with the file at `path` loaded; null when the pad spec is
// null, no store is free or the path cannot be used.
PadStore *ensure_init(const PadSpec *spec, const char *path, bool force) {
    if (!spec) return nullptr;
    PadStore *store = nullptr;
    for (PadStore &candidate : s_stores)
        if (candidate.spec == spec) store = &candidate;
    for (PadStore &candidate : s_stores) {
        if (store) break;
        if (candidate.spec) continue;
        candidate = PadStore{};
        candidate.spec = spec;
        store = &candidate;
    }
    if (!store) {
        fprintf(stderr, "[pad_binds] no free store for spec %p — raise VXL_PAD_MAX_STORES\n",
                (const void *)spec);
        return nullptr;
    }
    if (!path) path = kDefaultPath;
    size_t length = strlen(path);
    if (length == 0 || length >= sizeof(store->path)) {
        // A cut path would name another file, which would then be rewritten.
        fprintf(stderr, "[pad_binds] %s; nothing done\n",
                length ? "the pad store's path is too long" : "no path for the pad store");
        return nullptr;
    }
    if (!force && store->loaded && strcmp(store->path, path) == 0) return store;
    copy_text(store->path, sizeof(store->path), path);
    store->loaded = false;
    bool marked;
    LoadResult result = load_ini(store, &marked);
    bool healed = heal_cardinals(spec, store->mapping);
    for (PadMap &map : store->maps)
        if (map.in_use && heal_cardinals(spec, map.binds)) healed = true;
    bool unmarked = spec->markers && spec->markers[0] && !marked;
    if (result == kLoadMissing || (result == kLoadRead && (healed || unmarked))) write_ini(store);
    store->loaded = true;
    return store;
}

// Finds or creates the pad of a changing operation.
PadMap *pad_for_change(const PadSpec *spec, const char *path, const char *guid, PadStore **store) {
    if (!guid || !*guid) return nullptr;
    *store = ensure_init(spec, path, false);
    return *store ? alloc_map(*store, guid) : nullptr;
}

// Pad names are written as lines of the file.
bool name_is_writable(const char *name) {
    if (!has_line_break(name)) return true;
    fprintf(stderr, "[pad_binds] a pad name with a line break is refused\n");
    return false;
}

void copy_out(char *out, int out_size, const char *text) {
    if (out && out_size > 0) copy_text(out, (size_t)out_size, text);
}

} // namespace

void vxl_pad_binds_init(const PadSpec *spec, const char *path) {
    ensure_init(spec, path, true);
}

void vxl_pad_binds_remember(const PadSpec *spec, const char *path, const char *guid,
                            const char *name, int deadzone) {
    PadStore *store;
    PadMap *map = pad_for_change(spec, path, guid, &store);
    if (!map) return;
    bool storable = name && *name && strcmp(name, kGamepadName) != 0 && name_is_writable(name);
    if (storable && (!map->name_custom || !map->name[0]))
        copy_text(map->name, sizeof(map->name), name);
    if (deadzone >= 0) map->deadzone = deadzone > 100 ? 100 : deadzone;
    write_ini(store);
}

void vxl_pad_binds_save_profile(const PadSpec *spec, const char *path, const char *guid,
                                const char *name, int name_custom, int deadzone) {
    PadStore *store;
    PadMap *map = pad_for_change(spec, path, guid, &store);
    if (!map) return;
    if (name && *name && name_is_writable(name)) copy_text(map->name, sizeof(map->name), name);
    map->name_custom = name_custom != 0;
    map->deadzone = clamp_percent(deadzone < 0 ? spec->default_deadzone : deadzone);
    write_ini(store);
}

void vxl_pad_binds_rename(const PadSpec *spec, const char *path, const char *guid,
                          const char *name) {
    if (!name || !*name || !name_is_writable(name)) return;
    PadStore *store;
    PadMap *map = pad_for_change(spec, path, guid, &store);
    if (!map) return;
    copy_text(map->name, sizeof(map->name), name);
    map->name_custom = 1;
    write_ini(store);
}

void vxl_pad_binds_delete(const PadSpec *spec, const char *path, const char *guid) {
    PadStore *store = ensure_init(spec, path, false);
    if (!store) return;
    if (PadMap *map = find_map(store, guid)) *map = PadMap{};
    write_ini(store);
}

void vxl_pad_binds_label(const PadSpec *spec, const char *path, const char *guid, int button,
                         char *out, int out_size) {
    if (!out || out_size <= 0) return;
    PadStore *store = ensure_init(spec, path, false);
    if (!store || button < 0 || button >= button_count(spec)) {
        copy_out(out, out_size, "(unbound)");
        return;
    }
    PadMap *map = find_map(store, guid);
    const char *text = map && map->binds[button][0]     ? map->binds[button]
                       : store->mapping[button][0]      ? store->mapping[button]
                       : default_token(spec, button)[0] ? default_token(spec, button)
                                                        : "(unbound)";
    copy_out(out, out_size, text);
}

void vxl_pad_binds_set(const PadSpec *spec, const char *path, const char *guid, int button,
                       int kind, int code, int direction) {
    if (!guid || !*guid || !spec || button < 0 || button >= button_count(spec)) return;
    PadStore *store;
    PadMap *map = pad_for_change(spec, path, guid, &store);
    if (!map) return;
    // Tokens are SDL's short names; SDL 2's game controller names ("a",
    // "dpup", "lefty") are the same texts as SDL 3's gamepad names.
    char *token = map->binds[button];
    if (kind == kVxlPadBindButton) {
        copy_text(token, kVxlPadTokenSize, launcher_platform_gamepad_button_name(code));
    } else if (kind == kVxlPadBindAxis) {
        const char *axis = launcher_platform_gamepad_axis_name(code);
        snprintf(token, kVxlPadTokenSize, "%s%c", *axis ? axis : "axis", direction < 0 ? '-' : '+');
    } else {
        token[0] = 0;
    }
    write_ini(store);
}

void vxl_pad_binds_reset(const PadSpec *spec, const char *path, const char *guid) {
    PadStore *store;
    PadMap *map = pad_for_change(spec, path, guid, &store);
    if (!map) return;
    for (int b = 0; b < button_count(spec); b++)
        copy_text(map->binds[b], kVxlPadTokenSize, default_token(spec, b));
    write_ini(store);
}

int vxl_pad_binds_known_count(const PadSpec *spec, const char *path) {
    PadStore *store = ensure_init(spec, path, false);
    int count = 0;
    if (store)
        for (const PadMap &map : store->maps) count += map.in_use;
    return count;
}

int vxl_pad_binds_known_at(const PadSpec *spec, const char *path, int index, char *guid_out,
                           int guid_size, char *name_out, int name_size) {
    copy_out(guid_out, guid_size, "");
    copy_out(name_out, name_size, "");
    PadStore *store = ensure_init(spec, path, false);
    if (!store || index < 0) return 0;
    for (const PadMap &map : store->maps) {
        if (!map.in_use || index-- > 0) continue;
        copy_out(guid_out, guid_size, map.guid);
        if (map.name[0] && strcmp(map.name, kGamepadName) != 0) {
            copy_out(name_out, name_size, map.name);
        } else {
            size_t length = strlen(map.guid);
            std::string shown = "Controller";
            if (length >= 8) shown += std::string(" \u2026") + (map.guid + length - 8);
            copy_out(name_out, name_size, shown.c_str());
        }
        return 1;
    }
    return 0;
}

void vxl_pad_binds_name(const PadSpec *spec, const char *path, const char *guid, char *out,
                        int out_size) {
    if (!out || out_size <= 0) return;
    PadStore *store = ensure_init(spec, path, false);
    PadMap *map = store ? find_map(store, guid) : nullptr;
    copy_out(out, out_size, map ? map->name : "");
}

int vxl_pad_binds_name_is_custom(const PadSpec *spec, const char *path, const char *guid) {
    PadStore *store = ensure_init(spec, path, false);
    PadMap *map = store ? find_map(store, guid) : nullptr;
    return map && map->name_custom ? 1 : 0;
}

int vxl_pad_binds_deadzone(const PadSpec *spec, const char *path, const char *guid) {
    PadStore *store = ensure_init(spec, path, false);
    PadMap *map = store ? find_map(store, guid) : nullptr;
    if (map) return clamp_percent(map->deadzone);
    return spec ? spec->default_deadzone : 0;
}

void vxl_pad_binds_sibling_path(const char *base, const char *file_name, char *out, int out_size) {
    if (!out || out_size <= 0) return;
    out[0] = 0;
    if (!file_name || !*file_name) return;
    size_t folder = 0;
    if (base) {
        const char *slash = strrchr(base, '/'), *backslash = strrchr(base, '\\');
        if (backslash && (!slash || backslash > slash)) slash = backslash;
        if (slash) folder = (size_t)(slash - base) + 1;
    }
    if (folder + strlen(file_name) >= (size_t)out_size) return;
    snprintf(out, (size_t)out_size, "%.*s%s", (int)folder, folder ? base : "", file_name);
}
