// The launcher's remembered media and its file helpers (see
// launcher_media_files.h).
#include "launcher/launcher_media_files.h"

#include "host/host_paths.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <ctype.h>
#include <errno.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <strings.h>

namespace {

// The longest disc.cfg content: eight paths and their separators.
constexpr size_t kDiscListChars = 4158;

// The first line of `path` without its CR/LF when it names a readable file.
bool read_remembered(const char *path, char *out, size_t size) {
    FILE *file = platform_open_regular(path);
    if (!file) return false;
    char line[1024];
    const bool got = fgets(line, sizeof(line), file) != nullptr;
    fclose(file);
    if (!got) return false;
    line[strcspn(line, "\r\n")] = '\0';
    if (!line[0] || !lm_file_readable(line) || strlen(line) >= size) return false;
    safe_copy(out, size, line);
    return true;
}

bool has_line_break(const char *text) {
    return text && strpbrk(text, "\r\n") != nullptr;
}

// Replaces `path` with `value` and a newline, or removes it for an empty
// value. A value with a line break would make the reader find another file,
// so the file is left as it was; `lines` takes a disc list whose paths were
// each checked, joined by "\n".
void write_line_file(const char *path, const char *value, bool lines = false) {
    if (!lines && has_line_break(value)) {
        fprintf(stderr,
                "[launcher] Not remembering a media path with a line break in it; %s is left as "
                "it was.\n",
                lm_file_name_part(path));
        return;
    }
    // No value: the file goes (the one a link names; the link stays). A file
    // the player may not write (read-only, a FIFO) is kept, and the remover
    // names it.
    if (!value || !value[0]) {
        platform_remove_file(path, 0);
        return;
    }
    char line[kDiscListChars + 2];
    const int length = snprintf(line, sizeof(line), "%s\n", value);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(line)) return;
    platform_save_file(path, line, static_cast<size_t>(length));
}

// The executable's folder without its trailing separator.
bool exe_folder(char *out, size_t size) {
    if (!quarnel_exe_dir_path("", out, size)) return false;
    size_t length = strlen(out);
    while (length > 1 && (out[length - 1] == '/' || out[length - 1] == '\\')) out[--length] = '\0';
    return length > 0;
}

void write_sidecar(const char *dir, const char *name, const char *value, bool lines) {
    if (!name || !name[0]) return;
    char path[1100];
    int length;
    if (!dir || !dir[0]) {
        length = snprintf(path, sizeof(path), "%s", name);
    } else {
        const char last = dir[strlen(dir) - 1];
        length = snprintf(path, sizeof(path), "%s%s%s", dir, last == '/' || last == '\\' ? "" : "/",
                          name);
    }
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(path)) return;
    write_line_file(path, value, lines);
}

// `discs` is either the ROM path or a set's joined disc list (`joined`).
void write_three(const char *dir, const char *rom, const char *discs, bool joined,
                 const char *bios) {
    write_sidecar(dir, "rom.cfg", rom, false);
    write_sidecar(dir, "disc.cfg", discs, joined);
    write_sidecar(dir, "bios.cfg", bios, false);
}

} // namespace

void lm_persist_setup_sidecars(LauncherModel *model) {
    if (!model) return;
    const char *rom = model->rom_path;
    const char *bios = model->bios_used ? model->settings.bios_path : "";
    const int count = model->disc_count < kLauncherDiscs ? model->disc_count : kLauncherDiscs;
    char joined[kDiscListChars + 1];
    const char *discs = rom;
    bool joined_list = false;
    if (count >= 2) {
        size_t length = 0;
        bool fits = true;
        for (int i = 0; i < count && fits; ++i) {
            const char *path = launcher_model_disc_path(model, i);
            const size_t need = strlen(path) + (i > 0 ? 1 : 0);
            // A path with a line break of its own would split into two discs.
            if (length + need > kDiscListChars || has_line_break(path)) {
                fits = false;
                break;
            }
            if (i > 0) joined[length++] = '\n';
            memcpy(joined + length, path, strlen(path));
            length += strlen(path);
        }
        joined[fits ? length : 0] = '\0';
        if (fits && launcher_model_discs_ready_count(model) > 0) {
            discs = joined;
            joined_list = true;
        }
    }
    if (!model->media_persist_by_host) {
        write_three(nullptr, rom, discs, joined_list, bios);
        char dir[1024];
        if (exe_folder(dir, sizeof(dir))) write_three(dir, rom, discs, joined_list, bios);
        const char *slash = strrchr(model->relaunch_path, '/');
        const char *back = strrchr(model->relaunch_path, '\\');
        const char *cut = slash > back ? slash : back;
        if (cut) {
            // A program at the root keeps its "/" (an empty folder would be
            // the working directory).
            const size_t length = static_cast<size_t>(cut - model->relaunch_path);
            if (length < sizeof(dir)) {
                const size_t kept = length ? length : 1;
                memcpy(dir, model->relaunch_path, kept);
                dir[kept] = '\0';
                write_three(dir, rom, discs, joined_list, bios);
            }
        }
    }
    if (count >= 2 && model->persist_discs_hook) {
        const char *paths[kLauncherDiscs];
        for (int i = 0; i < count; ++i) paths[i] = launcher_model_disc_path(model, i);
        model->persist_discs_hook(model->host_user_data, paths, count, bios);
    } else if (model->persist_media_hook) {
        model->persist_media_hook(model->host_user_data, rom, bios);
    }
}

void lm_persist_cart_rom(LauncherModel *model) {
    if (!model || model->pipeline_wired || model->disc_count > 1) return;
    if (model->system_profile && model->system_profile->disc_media) return;
    if (!lm_file_readable(model->rom_path) || !lm_identity_matched(model)) return;
    char full[1024];
    if (!quarnel_abspath(model->rom_path, full, sizeof(full))) return;
    // The next start selects what is remembered: it must fit the ROM path.
    if (strlen(full) >= sizeof(model->rom_path)) return;
    const char *name =
        model->rom_cache_name && model->rom_cache_name[0] ? model->rom_cache_name : "rom.cfg";
    char path[1100];
    if (lm_cache_candidate_path(nullptr, name, path, sizeof(path))) write_line_file(path, full);
    char exe_dir[1024];
    if (exe_folder(exe_dir, sizeof(exe_dir)) &&
        lm_cache_candidate_path(exe_dir, name, path, sizeof(path)))
        write_line_file(path, full);
}

int lm_try_cached_rom_name(const char *name, char *out) {
    if (!out) return 0;
    out[0] = '\0';
    if (!name || !*name) return 0;
    if (read_remembered(name, out, 1024)) return 1;
    char exe_dir[1024];
    char path[1100];
    if (exe_folder(exe_dir, sizeof(exe_dir)) &&
        lm_cache_candidate_path(exe_dir, name, path, sizeof(path)) &&
        read_remembered(path, out, 1024))
        return 1;
    out[0] = '\0';
    return 0;
}

int lm_cache_candidate_path(const char *dir, const char *name, char *out, size_t size) {
    if (!name || !out || size == 0) return 0;
    const bool has_folder =
        strchr(name, '/') || strchr(name, '\\') || (strlen(name) > 2 && name[1] == ':');
    int length;
    if (has_folder || !dir || !*dir)
        length = snprintf(out, size, "%s", name);
    else
        length = snprintf(out, size, "%s/%s", dir, name);
    if (length <= 0 || static_cast<size_t>(length) >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

void lm_write_sidecar_in_dir(const char *dir, const char *name, const char *value) {
    write_sidecar(dir, name, value, false);
}

int lm_same_cache_name(const char *a, const char *b) {
    if (!a || !b || !*a || !*b) return 0;
    return strcasecmp(lm_file_name_part(a), lm_file_name_part(b)) == 0;
}

int lps_streq_ci(const char *a, const char *b) {
    if (!a || !b) return a == b;
    return strcasecmp(a, b) == 0;
}

int lm_read_whole_file(const char *path, unsigned char **out, size_t *out_size) {
    if (!out || !out_size) return 0;
    *out = nullptr;
    *out_size = 0;
    if (!path || !path[0]) return 0;
    size_t size = 0;
    char *bytes = platform_read_file(path, &size);
    if (!bytes) return 0;
    unsigned char *buffer = new (std::nothrow) unsigned char[size ? size : 1];
    if (buffer && size) memcpy(buffer, bytes, size);
    free(bytes);
    if (!buffer) return 0;
    *out = buffer;
    *out_size = size;
    return 1;
}

void lm_path_stem(const char *path, char *out) {
    if (!out) return;
    out[0] = '\0';
    if (!path) return;
    const char *name = lm_file_name_part(path);
    const char *dot = strrchr(name, '.');
    size_t length = dot && dot != name ? static_cast<size_t>(dot - name) : strlen(name);
    if (length > 127) length = 127;
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>(tolower(static_cast<unsigned char>(name[i])));
    out[length] = '\0';
}

void lm_copy_file(const char *from, const char *to) {
    if (!from || !to) return;
    // Read without waiting on a FIFO, and written through the writer of a
    // player's file: a failed copy leaves the target as it was.
    size_t size = 0;
    char *bytes = platform_read_file(from, &size);
    if (!bytes) return;
    platform_save_file(to, bytes, size);
    free(bytes);
}

void safe_copy(char *out, size_t size, const char *text) {
    if (!out || size == 0) return;
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length) memcpy(out, text, length);
    out[length] = '\0';
}

const char *lm_file_name_part(const char *path) {
    if (!path) return "";
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

int lm_file_readable(const char *path) {
    if (!path || !*path) return 0;
    FILE *file = platform_open_regular(path);
    if (!file) return 0;
    fclose(file);
    return 1;
}
