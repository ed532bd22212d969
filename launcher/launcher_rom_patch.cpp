// The patched-ROM cache and the MSU-1 patch (see launcher_rom_patch.h).
#include "launcher/launcher_rom_patch.h"

#include "launcher/launcher_hash.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_patch.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The patched ROM's name becomes the selected ROM, so it may be no longer
// than the model's ROM path; a name that does not fit is refused before
// anything is written.
enum { kCachePathChars = 512, kMsu1PathChars = kRedavaLauncherPathChars, kMaxKeptExtension = 12 };

void set_status(LauncherModel *model, const char *text) {
    // Every status message in this file goes through here into the fixed-size status buffer.
    safe_copy(model->rom_patch_status, sizeof(model->rom_patch_status), text);
}

void drop_prepared(LauncherModel *model) {
    // Both fields are emptied together, so a prepared path is never left without its digest.
    model->patched_rom_path[0] = '\0';
    model->patched_rom_sha1[0] = '\0';
}

// The file-name part of `path`: after its last / or \.
const char *name_part(const char *path) {
    // With no separator the whole path is the name. A trailing separator gives "". Example:
    // "a/b\c.sfc" gives "c.sfc".
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

void sha1_hex_of(const uint8_t *data, size_t size, char hex[kVirelSha1HexSize]) {
    // Writes the hex text into the caller's buffer of kVirelSha1HexSize characters.
    uint8_t digest[kVirelSha1Size];
    virel_sha1_compute(data, size, digest);
    virel_sha1_hex(digest, hex);
}

// The two whole files, released together.
struct PatchInputs {
    unsigned char *rom = nullptr;
    size_t rom_size = 0;
    unsigned char *patch = nullptr;
    size_t patch_size = 0;
    // Both buffers are released here on every path, including when only the ROM was read.
    ~PatchInputs() {
        delete[] rom;
        delete[] patch;
    }
    bool read(const char *rom_path, const char *patch_path) {
        // The patch is not read if the ROM read fails. A ROM already read is released by the
        // destructor.
        return lm_read_whole_file(rom_path, &rom, &rom_size) &&
               lm_read_whole_file(patch_path, &patch, &patch_size);
    }
};

// Steps 5 to 11 of the preparation over the read files; the patched image
// is released by the caller.
int publish_patched(LauncherModel *model, const uint8_t *image, size_t image_size,
                    const PatchInputs &inputs) {
    char patch_sha1[kVirelSha1HexSize];
    char image_sha1[kVirelSha1HexSize];
    // The patch digest names the cache file. The image digest is checked and remembered.
    sha1_hex_of(inputs.patch, inputs.patch_size, patch_sha1);
    sha1_hex_of(image, image_size, image_sha1);
    // The release check runs only when the host supplies a non-empty expected digest.
    if (model->expected_patched_sha1 && model->expected_patched_sha1[0] &&
        strcmp(model->expected_patched_sha1, image_sha1) != 0) {
        set_status(model, "This executable was built for a different patch release.");
        return 0;
    }
    // Eight lowercase hex digits, zero-padded: a CRC of 0x1a2b is stored as "00001a2b". It is
    // stored before the later steps, so a failure after this point leaves it set.
    snprintf(model->settings.rom_patch_crc32, sizeof(model->settings.rom_patch_crc32), "%08x",
             virel_crc32_compute(image, image_size));
    char path[kCachePathChars];
    if (!lm_rom_patch_cache_path(model, patch_sha1, path, sizeof(path))) {
        set_status(model, "The patched-ROM cache path is too long.");
        return 0;
    }
    // The cache path is under 512 characters, so adding ".tmp" and its NUL always fits the four
    // extra bytes.
    char temporary[kCachePathChars + 4];
    snprintf(temporary, sizeof(temporary), "%s.tmp", path);
    // On a failed write, the partly written temporary file is removed.
    if (platform_write_file_synced(temporary, image, image_size) != kPlatformWriteOk) {
        remove(temporary);
        set_status(model, "Could not write the patched-ROM cache.");
        return 0;
    }
    // The rename replaces an older cache file in one step, so the old file
    // is never removed first (a failed rename keeps it whole).
    if (!platform_move_replace(temporary, path)) {
        remove(temporary);
        set_status(model, "Could not publish the patched-ROM cache.");
        return 0;
    }
    // The prepared path and digests are set only after publishing succeeds. Any earlier failure
    // leaves them empty, as drop_prepared left them.
    safe_copy(model->patched_rom_path, sizeof(model->patched_rom_path), path);
    safe_copy(model->patched_rom_sha1, sizeof(model->patched_rom_sha1), image_sha1);
    safe_copy(model->settings.rom_patch_sha1, sizeof(model->settings.rom_patch_sha1), image_sha1);
    safe_copy(model->settings.rom_patch_source, sizeof(model->settings.rom_patch_source),
              model->rom_path);
    set_status(model, "Patch prepared and checksum-verified.");
    return 1;
}

} // namespace

void launcher_model_set_rom_patch(LauncherModel *model, const char *path) {
    if (!model || !model->rom_patch_offered) return;
    safe_copy(model->settings.rom_patch_path, sizeof(model->settings.rom_patch_path),
              path ? path : "");
    // Patching is switched on exactly when the stored path is non-empty.
    model->settings.rom_patch_enabled = model->settings.rom_patch_path[0] != '\0';
    drop_prepared(model);
    model->rom_patch_status[0] = '\0';
}

void launcher_model_clear_rom_patch(LauncherModel *model) {
    // Runs even when the host does not offer patches, so old choices can always be forgotten.
    if (!model) return;
    model->settings.rom_patch_enabled = 0;
    model->settings.rom_patch_path[0] = '\0';
    model->settings.rom_patch_source[0] = '\0';
    model->settings.rom_patch_sha1[0] = '\0';
    model->settings.rom_patch_crc32[0] = '\0';
    drop_prepared(model);
    model->rom_patch_status[0] = '\0';
}

void launcher_model_toggle_rom_patch(LauncherModel *model) {
    if (!model || !model->rom_patch_offered) return;
    if (!model->settings.rom_patch_path[0]) {
        set_status(model, "Select a patch file first.");
        model->settings.rom_patch_enabled = 0;
        return;
    }
    // A flip in either direction means the cached copy must be rebuilt before play.
    drop_prepared(model);
    model->settings.rom_patch_enabled = !model->settings.rom_patch_enabled;
}

bool lm_rom_patch_cache_path(const LauncherModel *model, const char *patch_sha1_hex, char *out,
                             size_t size) {
    // A null folder is treated as empty, which still gets the "/" prefix, so the result is "/"
    // followed by the two digests.
    const char *folder = model->patched_rom_cache_dir ? model->patched_rom_cache_dir : "";
    const size_t folder_length = strlen(folder);
    const bool ends_in_separator = folder_length > 0 && (folder[folder_length - 1] == '/' ||
                                                         folder[folder_length - 1] == '\\');
    // The extension is searched in the name part only, so a dot in a folder name is not taken.
    // "roms.v2/game" gets ".rom".
    const char *extension = strrchr(name_part(model->rom_path), '.');
    if (!extension || strlen(extension) > kMaxKeptExtension) extension = ".rom";
    const int written = snprintf(out, size, "%s%s%s-%s%s", folder, ends_in_separator ? "" : "/",
                                 model->rom_sha1_hex, patch_sha1_hex, extension);
    // The path must fit both the caller's size and the 512-character cache limit.
    return written >= 0 && static_cast<size_t>(written) < size && written < kCachePathChars;
}

int launcher_model_prepare_rom_patch(LauncherModel *model) {
    if (!model) return 1;
    // No earlier preparation is trusted: the copy is rebuilt every time.
    drop_prepared(model);
    // When not patching, the plain ROM is recorded as the source, its patch digests are cleared,
    // and the game may start.
    if (!model->rom_patch_offered || !model->settings.rom_patch_enabled) {
        safe_copy(model->settings.rom_patch_source, sizeof(model->settings.rom_patch_source),
                  model->rom_path);
        model->settings.rom_patch_sha1[0] = '\0';
        model->settings.rom_patch_crc32[0] = '\0';
        return 1;
    }
    // A verified ROM with its SHA-1 is needed, because that digest is part of the cache name.
    if (!launcher_model_rom_verified(model) || !model->rom_sha1_hex[0]) {
        set_status(model, "The source ROM must verify before applying a patch.");
        return 0;
    }
    if (!model->settings.rom_patch_path[0] || !model->patched_rom_cache_dir ||
        !model->patched_rom_cache_dir[0]) {
        set_status(model, "Patch file or cache directory is unavailable.");
        return 0;
    }
    PatchInputs inputs;
    if (!inputs.read(model->rom_path, model->settings.rom_patch_path)) {
        set_status(model, "Could not read the source ROM or patch file.");
        return 0;
    }
    // rom_patch_apply allocates the image, and it is released with free once publishing is over,
    // whatever the answer.
    uint8_t *image = nullptr;
    size_t image_size = 0;
    if (!rom_patch_apply(inputs.rom, inputs.rom_size, inputs.patch, inputs.patch_size, &image,
                         &image_size)) {
        set_status(model, "Patch rejected: wrong source, invalid data, or checksum failure.");
        return 0;
    }
    const int answer = publish_patched(model, image, image_size, inputs);
    free(image);
    return answer;
}

bool lm_msu1_output_path(const char *rom_path, char *out, size_t size) {
    // Example: "dir/Game.v1.sfc" gives "dir/Game.v1.msu1.sfc". The last dot of the name splits it,
    // and a name without a dot, such as "dir/Game", gives "dir/Game.msu1".
    const char *name = name_part(rom_path);
    const char *dot = strrchr(name, '.');
    const char *extension = dot ? dot : "";
    const size_t stem_length = dot ? static_cast<size_t>(dot - name) : strlen(name);
    // The first %.*s copies the folder part, up to and including the last separator.
    const int written = snprintf(out, size, "%.*s%.*s.msu1%s", static_cast<int>(name - rom_path),
                                 rom_path, static_cast<int>(stem_length), name, extension);
    return written >= 0 && static_cast<size_t>(written) < size;
}

void launcher_model_apply_msu1_patch(LauncherModel *model) {
    if (!model->msu1_patch_offer || !model->rom_selected || !model->msu1_patch_path ||
        !model->msu1_patch_path[0])
        return;
    PatchInputs inputs;
    // A failed read leaves the offer pending and prints nothing.
    if (!inputs.read(model->rom_path, model->msu1_patch_path)) return;
    uint8_t *image = nullptr;
    size_t image_size = 0;
    if (!ips_apply(inputs.rom, inputs.rom_size, inputs.patch, inputs.patch_size, &image,
                   &image_size)) {
        fprintf(stderr, "launcher: IPS patch failed (%s)\n", model->msu1_patch_path);
        return;
    }
    char output[kMsu1PathChars] = "";
    if (!lm_msu1_output_path(model->rom_path, output, sizeof(output))) {
        free(image);
        fprintf(stderr, "launcher: MSU-1 patched ROM name too long (%s)\n", model->rom_path);
        return;
    }
    // Written through a temporary file renamed over the name, so a failed or
    // short write leaves no half-written ROM (and any older one whole).
    // The writer names a file it could not write.
    const bool written = platform_save_file(output, image, image_size);
    free(image);
    if (!written) return;
    fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", output);
    // The offer counts as settled only after the file is written. The new file then becomes the
    // selected ROM.
    model->msu1_patch_settled = 1;
    launcher_model_set_rom(model, output);
}

void launcher_model_skip_msu1_patch(LauncherModel *model) {
    // Does nothing unless the offer is showing.
    if (!model->msu1_patch_offer) return;
    model->msu1_patch_offer = 0;
    model->msu1_patch_settled = 1;
}
