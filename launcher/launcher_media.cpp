// Game media of the launcher model (see launcher_media.h).
#include "launcher/launcher_media.h"

#include "host/host_paths.h"
#include "launcher/launcher_model.h"
#include "platform/platform_path.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace {

const char *file_name_part(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

bool readable(const char *path) {
    if (!path || !*path) return false;
    FILE *file = fopen(path, "rb");
    if (!file) return false;
    fclose(file);
    return true;
}

// The first line of `path` without its CR/LF when it names a readable file.
bool read_remembered(const char *path, char *out, size_t size) {
    FILE *file = fopen(path, "rb");
    if (!file) return false;
    char line[1024];
    const bool got = fgets(line, sizeof(line), file) != nullptr;
    fclose(file);
    if (!got) return false;
    line[strcspn(line, "\r\n")] = '\0';
    if (!line[0] || !readable(line) || strlen(line) >= size) return false;
    safe_copy(out, size, line);
    return true;
}

void write_remembered(const char *path, const char *rom) {
    char line[1100];
    const int length = snprintf(line, sizeof(line), "%s\n", rom);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(line)) return;
    platform_replace_file(path, line, static_cast<size_t>(length));
}

// The executable's folder without its trailing separator.
bool exe_folder(char *out, size_t size) {
    if (!quarnel_exe_dir_path("", out, size)) return false;
    size_t length = strlen(out);
    while (length > 1 && (out[length - 1] == '/' || out[length - 1] == '\\')) out[--length] = '\0';
    return length > 0;
}

} // namespace

void launcher_model_set_rom(LauncherModel *model, const char *path) {
    if (!model) return;
    model->error_text[0] = '\0';
    safe_copy(model->rom_path, sizeof(model->rom_path), path);
    model->rom_selected = model->rom_path[0] != '\0';
    model->rom_sha1_hex[0] = '\0';
    model->patched_rom_path[0] = '\0';
    model->patched_rom_sha1[0] = '\0';
    safe_copy(model->rom_display_name, sizeof(model->rom_display_name),
              model->rom_selected ? file_name_part(model->rom_path) : "(none)");
    model->rom_size_text[0] = '\0';
    model->rom_crc32_ok = model->rom_sha256_ok = model->rom_sha1_ok = 0;
    if (model->rom_selected) {
        FILE *file = fopen(model->rom_path, "rb");
        if (file) {
            long size = -1;
            if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
            fclose(file);
            if (size > 0)
                snprintf(model->rom_size_text, sizeof(model->rom_size_text), "%.2f MB (%ld Mbit)",
                         static_cast<double>(size) / 1048576.0, size / 131072);
        }
    }
    if (!model->rom_size_text[0])
        safe_copy(model->rom_size_text, sizeof(model->rom_size_text), "--");
    if (model->disc_count > 0) {
        if (model->disc_current < 0 || model->disc_current >= model->disc_count)
            model->disc_current = 0;
    } else {
        model->disc_current = -1;
    }
    model->msu1_patch_offer = model->msu1_offered && model->msu1_patch_path &&
                              model->msu1_patch_path[0] && model->rom_selected &&
                              model->rom_crc32_ok && !model->msu1_patch_settled;
}

const char *launcher_model_effective_rom_path(const LauncherModel *model) {
    if (!model) return "";
    return model->patched_rom_path[0] ? model->patched_rom_path : model->rom_path;
}

int lm_identity_matched(const LauncherModel *model) {
    if (!model) return 0;
    if (model->has_expected_crc32 && !model->rom_crc32_ok) return 0;
    if (model->expected_sha256_count > 0 && model->expected_sha256_list && !model->rom_sha256_ok)
        return 0;
    if (model->expected_sha1_count > 0 && model->expected_sha1_list && !model->rom_sha1_ok)
        return 0;
    return 1;
}

void lm_persist_cart_rom(LauncherModel *model) {
    if (!model || model->pipeline_wired || model->disc_count > 1) return;
    if (model->system_profile && model->system_profile->disc_media) return;
    if (!readable(model->rom_path) || !lm_identity_matched(model)) return;
    char full[1024];
    if (!quarnel_abspath(model->rom_path, full, sizeof(full))) return;
    const char *name =
        model->rom_cache_name && model->rom_cache_name[0] ? model->rom_cache_name : "rom.cfg";
    char path[1100];
    if (lm_cache_candidate_path(nullptr, name, path, sizeof(path))) write_remembered(path, full);
    char exe_dir[1024];
    if (exe_folder(exe_dir, sizeof(exe_dir)) &&
        lm_cache_candidate_path(exe_dir, name, path, sizeof(path)))
        write_remembered(path, full);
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

int lm_same_cache_name(const char *a, const char *b) {
    if (!a || !b || !*a || !*b) return 0;
    return strcasecmp(file_name_part(a), file_name_part(b)) == 0;
}

void safe_copy(char *out, size_t size, const char *text) {
    if (!out || size == 0) return;
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length) memcpy(out, text, length);
    out[length] = '\0';
}
