// Game media of the launcher model (see launcher_media.h).
#include "launcher/launcher_media.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace {

const char kSbiMessage[] = "Select a supported disc first, then select its matching SBI file.";

// Both a null path and a path shorter than four characters give length below 4, so neither is
// taken for an SBI file; the suffix check ignores case, so "GAME.SBI" also counts.
bool ends_with_sbi(const char *path) {
    const size_t length = path ? strlen(path) : 0;
    return length >= 4 && strcasecmp(path + length - 4, ".sbi") == 0;
}

// Disc media is a property of the system profile; without a profile the media counts as a
// cartridge, so it is hashed and checked against digests rather than by disc identity.
bool disc_media(const LauncherModel *model) {
    return model->system_profile && model->system_profile->disc_media;
}

// set_rom writes "--" as the size text when the file could not be opened or sized, so that text
// marks a selection that cannot be played.
bool usable_selection(const LauncherModel *model) {
    return model->rom_selected && model->rom_path[0] && strcmp(model->rom_size_text, "--") != 0;
}

// With the host's states (0 none, 1 accepted, 3 refused), every state other than none and refused
// passes.
bool identity_accepted(const LauncherModel *model) {
    return model->disc_identity.state != 0 && model->disc_identity.state != 3;
}

// The image part of a ROM file: without a 16-byte "NES" header, else without
// a 512-byte copier header.
void image_part(const unsigned char *data, size_t size, const unsigned char **image,
                size_t *image_size) {
    // The size check of at least 17 bytes keeps at least one image byte after a 16-byte header.
    // Example: a 1049088-byte file (1 MiB + 512) has size % 1024 == 512, so 512 bytes are skipped
    // and 1048576 remain.
    size_t skip = 0;
    if (size >= 17 && memcmp(data, "NES\x1a", 4) == 0)
        skip = 16;
    else if (size % 1024 == 512)
        skip = 512;
    *image = data + skip;
    *image_size = size - skip;
}

void verify_image(LauncherModel *model, const unsigned char *image, size_t size) {
    // When the host names no CRC-32, this flag stays 0; lm_identity_matched ignores it in that
    // case.
    model->rom_crc32_ok =
        model->has_expected_crc32 && virel_crc32_compute(image, size) == model->expected_crc32;
    uint8_t sha256[kVirelSha256Size];
    virel_sha256_compute(image, size, sha256);
    // The flag is only ever set to 1 here, never cleared; set_rom clears all three flags before
    // calling this. A match with any one listed digest is enough.
    for (uint64_t i = 0; model->expected_sha256_list && i < model->expected_sha256_count; ++i)
        if (memcmp(model->expected_sha256_list + i * kVirelSha256Size, sha256, kVirelSha256Size) ==
            0)
            model->rom_sha256_ok = 1;
    // The SHA-1 hex text is filled only when the host lists SHA-1 digests, so rom_sha1_hex stays
    // as set_rom cleared it otherwise.
    if (!model->expected_sha1_list || model->expected_sha1_count == 0) return;
    uint8_t sha1[kVirelSha1Size];
    virel_sha1_compute(image, size, sha1);
    virel_sha1_hex(sha1, model->rom_sha1_hex);
    for (uint64_t i = 0; i < model->expected_sha1_count; ++i) {
        const char *entry = model->expected_sha1_list[i];
        // Entries that are not 40 characters long are skipped, and the hex comparison ignores
        // case, so upper-case host digests also match.
        if (entry && strlen(entry) == 40 && strcasecmp(entry, model->rom_sha1_hex) == 0)
            model->rom_sha1_ok = 1;
    }
}

void describe_and_verify(LauncherModel *model) {
    // The file is opened once only to learn its size. An unopenable or empty file leaves
    // rom_size_text empty, and set_rom then turns that into "--".
    FILE *file = platform_open_regular(model->rom_path);
    if (!file) return;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    fclose(file);
    if (size <= 0) return;
    snprintf(model->rom_size_text, sizeof(model->rom_size_text), "%.2f MB (%ld Mbit)",
             static_cast<double>(size) / 1048576.0, size / 131072);
    // Disc images are sized but never read whole or hashed; they are judged later by
    // identify_disc.
    if (disc_media(model)) return;
    unsigned char *data = nullptr;
    size_t bytes = 0;
    if (!lm_read_whole_file(model->rom_path, &data, &bytes)) return;
    const unsigned char *image;
    size_t image_size;
    image_part(data, bytes, &image, &image_size);
    verify_image(model, image, image_size);
    // The buffer comes from lm_read_whole_file, which allocates it with new[], so delete[]
    // matches.
    delete[] data;
}

void place_in_disc_set(LauncherModel *model) {
    if (model->disc_count <= 0) {
        model->disc_current = -1;
        return;
    }
    // An out-of-range current index is pulled back to the first disc before any match is tried, so
    // the fallback copy below always writes a valid slot.
    if (model->disc_current < 0 || model->disc_current >= model->disc_count)
        model->disc_current = 0;
    if (model->rom_selected) {
        int match = -1;
        // The search runs in two passes: an exact path match first, then a match on the
        // lower-cased stem without its extension. For example, "Game.cue" matches a set entry
        // "game.bin".
        for (int i = 0; i < model->disc_count && match < 0; ++i)
            if (strcmp(launcher_model_disc_path(model, i), model->rom_path) == 0) match = i;
        // lm_path_stem writes at most 127 characters plus the terminator, which fits these
        // 128-byte buffers.
        char stem[128];
        lm_path_stem(model->rom_path, stem);
        for (int i = 0; i < model->disc_count && match < 0; ++i) {
            char other[128];
            lm_path_stem(launcher_model_disc_path(model, i), other);
            if (strcmp(other, stem) == 0) match = i;
        }
        // A selection that matches no disc replaces the path of the current disc, so choosing a
        // file always lands in the set.
        if (match >= 0)
            model->disc_current = match;
        else
            safe_copy(model->disc_paths[model->disc_current],
                      sizeof(model->disc_paths[model->disc_current]), model->rom_path);
    }
    // The setting follows the index chosen here, giving the table's own number or a 1-based
    // position.
    model->settings.disc_number = launcher_model_disc_number(model, model->disc_current);
}

void identify_disc(LauncherModel *model) {
    LauncherDiscIdentity &identity = model->disc_identity;
    // The identity is reset on every call, so a cartridge or a failed identification never keeps
    // the previous disc's serial, title or state.
    identity = LauncherDiscIdentity{};
    if (!disc_media(model)) return;
    bool found = false;
    // The host hook is used only while a path is selected; otherwise the profile's own identify
    // function is tried. disc_media has already ensured the profile exists.
    if (model->disc_identify_hook && model->rom_selected) {
        LauncherDiscIdentifyResult result = {};
        if (model->disc_identify_hook(model->rom_path, &result)) {
            safe_copy(identity.serial, sizeof(identity.serial), result.serial);
            safe_copy(identity.region, sizeof(identity.region), result.region);
            identity.state = result.state;
            identity.second_state = result.second_state;
            identity.identified = result.identified;
            safe_copy(identity.title, sizeof(identity.title), result.title);
            safe_copy(identity.note, sizeof(identity.note), result.note);
            found = true;
        }
    } else if (model->system_profile->disc_identify) {
        found = model->system_profile->disc_identify(model, model->rom_path) != 0;
    }
    // When neither way identified the disc, a selected disc is still accepted (state 1) with the
    // model's region label, or "NTSC-U" when that label is missing or empty.
    if (found || !model->rom_selected) return;
    const char *region =
        model->region_label && model->region_label[0] ? model->region_label : "NTSC-U";
    safe_copy(identity.region, sizeof(identity.region), region);
    identity.identified = 1;
    identity.state = 1;
}

// `found` with every "word sep number" token (word in any case, number not
// followed by a digit) renumbered to `to`; 0 when nothing was replaced or the
// result does not fit.
int renumber(const char *found, const char *word, const char *sep, int from, int to, char *out,
             size_t size) {
    // Example: found "Game (Disc 1).cue", word "disc", sep " ", from 1, to 2 writes "Game (Disc
    // 2).cue" and returns 1. The matched word keeps its case because it is copied from `found`.
    char number[16];
    char replacement[16];
    snprintf(number, sizeof(number), "%d", from);
    snprintf(replacement, sizeof(replacement), "%d", to);
    const size_t word_length = strlen(word);
    const size_t sep_length = strlen(sep);
    const size_t number_length = strlen(number);
    size_t written = 0;
    int replaced = 0;
    for (const char *p = found; *p;) {
        const char *digits = p + word_length + sep_length;
        // The digit test after the number stops "Disc 12" from matching when the number sought is
        // 1.
        if (strncasecmp(p, word, word_length) == 0 &&
            strncmp(p + word_length, sep, sep_length) == 0 &&
            strncmp(digits, number, number_length) == 0 &&
            !isdigit(static_cast<unsigned char>(digits[number_length]))) {
            const size_t keep = word_length + sep_length;
            const size_t need = keep + strlen(replacement);
            // Every write keeps one byte free for the terminator. Running out of space returns 0,
            // even if some tokens were already replaced.
            if (written + need >= size) return 0;
            memcpy(out + written, p, keep);
            memcpy(out + written + keep, replacement, strlen(replacement));
            written += need;
            p = digits + number_length;
            ++replaced;
            continue;
        }
        if (written + 1 >= size) return 0;
        out[written++] = *p++;
    }
    out[written] = '\0';
    return replaced;
}

} // namespace

void launcher_model_set_rom(LauncherModel *model, const char *path) {
    if (!model) return;
    // An SBI file is not selected itself. It goes to the host hook with the currently selected
    // disc, and the path the hook writes to `output` is then selected instead.
    if (ends_with_sbi(path)) {
        model->error_text[0] = '\0';
        if (!model->rom_selected || !model->sbi_hook) {
            safe_copy(model->error_text, sizeof(model->error_text), kSbiMessage);
            return;
        }
        char disc[sizeof(model->rom_path)];
        safe_copy(disc, sizeof(disc), model->rom_path);
        char output[512] = {};
        if (model->sbi_hook(disc, path, output, sizeof(output), model->error_text,
                            sizeof(model->error_text))) {
            // The hook's output is terminated here regardless of what the hook wrote, so the
            // recursive call always gets a bounded string.
            output[sizeof(output) - 1] = '\0';
            launcher_model_set_rom(model, output);
        }
        return;
    }
    // A path the record cannot hold whole would be cut to another file's
    // name: the selection stays as it was.
    if (path && strlen(path) >= sizeof(model->rom_path)) {
        safe_copy(model->error_text, sizeof(model->error_text), "ROM path is too long.");
        return;
    }
    // All facts derived from the previous file are cleared before the new one is described, so a
    // failed read leaves no stale match flags or patch paths.
    model->error_text[0] = '\0';
    safe_copy(model->rom_path, sizeof(model->rom_path), path);
    // A null or empty path gives an empty rom_path, which means nothing is selected.
    model->rom_selected = model->rom_path[0] != '\0';
    model->rom_sha1_hex[0] = '\0';
    model->patched_rom_path[0] = '\0';
    model->patched_rom_sha1[0] = '\0';
    safe_copy(model->rom_display_name, sizeof(model->rom_display_name),
              model->rom_selected ? lm_file_name_part(model->rom_path) : "(none)");
    model->rom_size_text[0] = '\0';
    model->rom_crc32_ok = model->rom_sha256_ok = model->rom_sha1_ok = 0;
    if (model->rom_selected) describe_and_verify(model);
    if (!model->rom_size_text[0])
        safe_copy(model->rom_size_text, sizeof(model->rom_size_text), "--");
    // Order matters here: the disc set is updated before identification, and the MSU-1 offer below
    // reads the CRC-32 flag that describe_and_verify just set.
    place_in_disc_set(model);
    identify_disc(model);
    // The MSU-1 offer needs a CRC-32 match, so a host that names no CRC-32 never makes the offer.
    model->msu1_patch_offer = model->msu1_offered && model->msu1_patch_path &&
                              model->msu1_patch_path[0] && model->rom_selected &&
                              model->rom_crc32_ok && !model->msu1_patch_settled;
    // The BIOS status is refreshed last, after the selection and disc identity are final.
    if (model->bios_used && model->bios_check_game_hook) launcher_model_refresh_bios_status(model);
}

const char *launcher_model_rom_path(const LauncherModel *model) {
    return model->rom_path;
}

const char *launcher_model_effective_rom_path(const LauncherModel *model) {
    if (!model) return "";
    return model->patched_rom_path[0] ? model->patched_rom_path : model->rom_path;
}

int launcher_model_rom_verified(const LauncherModel *model) {
    // Unlike lm_identity_matched, this requires the host to name at least one kind of digest; with
    // none named, the ROM counts as unverified.
    const bool named = model->has_expected_crc32 ||
                       (model->expected_sha256_list && model->expected_sha256_count > 0) ||
                       (model->expected_sha1_list && model->expected_sha1_count > 0);
    return model->rom_selected && named && lm_identity_matched(model);
}

int lm_identity_matched(const LauncherModel *model) {
    if (!model) return 0;
    // Each kind of digest is checked only when the host gives it, so a host that gives none
    // matches any selection.
    if (model->has_expected_crc32 && !model->rom_crc32_ok) return 0;
    if (model->expected_sha256_count > 0 && model->expected_sha256_list && !model->rom_sha256_ok)
        return 0;
    if (model->expected_sha1_count > 0 && model->expected_sha1_list && !model->rom_sha1_ok)
        return 0;
    return 1;
}

int launcher_model_disc_count(const LauncherModel *model) {
    return model ? model->disc_count : 0;
}

int launcher_model_disc_selected(const LauncherModel *model) {
    if (!model || model->disc_count <= 0) return -1;
    // A negative index reads as the first disc, and an index past the end reads as the last, so
    // the screens always get a valid index while discs exist.
    if (model->disc_current < 0) return 0;
    return model->disc_current < model->disc_count ? model->disc_current : model->disc_count - 1;
}

int launcher_model_disc_number(const LauncherModel *model, int i) {
    if (!model || !model->disc_table || i < 0 || i >= model->disc_count) return 0;
    // A table number of 0 or below falls back to the 1-based position, so disc 0 reads as 1.
    return model->disc_table[i].number > 0 ? model->disc_table[i].number : i + 1;
}

const char *launcher_model_disc_label(LauncherModel *model, int i) {
    if (!model || i < 0 || i >= model->disc_count) return "";
    const char *label = model->disc_table ? model->disc_table[i].label : nullptr;
    if (label && label[0]) return label;
    // The text is built into the model's per-disc buffer, so the returned pointer stays valid
    // until the next call for the same disc.
    snprintf(model->disc_labels[i], sizeof(model->disc_labels[i]), "Disc %d",
             launcher_model_disc_number(model, i));
    return model->disc_labels[i];
}

const char *launcher_model_disc_path(const LauncherModel *model, int i) {
    if (!model || i < 0 || i >= model->disc_count) return "";
    // A path the player chose takes priority over the table's default path.
    if (model->disc_paths[i][0]) return model->disc_paths[i];
    const char *fallback = model->disc_table ? model->disc_table[i].default_path : nullptr;
    return fallback ? fallback : "";
}

const char *launcher_model_disc_suggested_name(const LauncherModel *model, int i) {
    if (!model || !model->disc_table || i < 0 || i >= model->disc_count) return "";
    const char *fallback = model->disc_table[i].default_path;
    return fallback ? lm_file_name_part(fallback) : "";
}

int launcher_model_disc_ready(const LauncherModel *model, int i) {
    return lm_file_readable(launcher_model_disc_path(model, i));
}

int launcher_model_discs_ready_count(const LauncherModel *model) {
    int ready = 0;
    for (int i = 0; model && i < model->disc_count; ++i)
        ready += launcher_model_disc_ready(model, i);
    return ready;
}

void launcher_model_select_disc(LauncherModel *model, int i) {
    // Choosing the disc that is already current does nothing, so the selection is not verified
    // again.
    if (!model || i < 0 || i >= model->disc_count || i == model->disc_current) return;
    model->disc_current = i;
    // The path is copied first because set_rom rewrites the model's path fields, and
    // place_in_disc_set may write into the disc path the returned pointer refers to.
    char path[sizeof(model->rom_path)];
    safe_copy(path, sizeof(path), launcher_model_disc_path(model, i));
    launcher_model_set_rom(model, path);
}

void launcher_model_set_disc_path(LauncherModel *model, int i, const char *path) {
    if (!model || i < 0 || i >= model->disc_count) return;
    // The SBI file goes with this disc's own path, not with the selected ROM. A failing hook
    // leaves the disc path unchanged and leaves its message in error_text.
    if (ends_with_sbi(path)) {
        char disc[sizeof(model->rom_path)];
        safe_copy(disc, sizeof(disc), launcher_model_disc_path(model, i));
        if (!disc[0] || !model->sbi_hook) {
            safe_copy(model->error_text, sizeof(model->error_text), kSbiMessage);
            return;
        }
        char output[512] = {};
        if (!model->sbi_hook(disc, path, output, sizeof(output), model->error_text,
                             sizeof(model->error_text)))
            return;
        output[sizeof(output) - 1] = '\0';
        safe_copy(model->disc_paths[i], sizeof(model->disc_paths[i]), output);
    } else {
        safe_copy(model->disc_paths[i], sizeof(model->disc_paths[i]), path);
    }
    // Changing the current disc reselects it, so the match flags and identity follow the new file.
    if (i == model->disc_current) {
        char current[sizeof(model->rom_path)];
        safe_copy(current, sizeof(current), launcher_model_disc_path(model, i));
        launcher_model_set_rom(model, current);
    }
}

int launcher_model_autofill_sibling_discs(LauncherModel *model) {
    // A set of fewer than two discs has no sibling discs to fill.
    if (!model || model->disc_count < 2) return 0;
    int source = -1;
    // The first readable disc becomes the source. Discs that share its number or are already
    // readable are left alone.
    for (int i = 0; i < model->disc_count && source < 0; ++i)
        if (launcher_model_disc_ready(model, i)) source = i;
    if (source < 0) return 0;
    char found[sizeof(model->rom_path)];
    safe_copy(found, sizeof(found), launcher_model_disc_path(model, source));
    const int found_number = launcher_model_disc_number(model, source);
    static const char *const kWords[] = {"disc", "cd"};
    static const char *const kSeparators[] = {" ", ""};
    int filled = 0;
    for (int i = 0; i < model->disc_count; ++i) {
        const int number = launcher_model_disc_number(model, i);
        if (i == source || number == found_number || launcher_model_disc_ready(model, i)) continue;
        bool done = false;
        // Patterns are tried in order: "disc ", "disc", "cd ", "cd". The first candidate that is
        // readable wins. Example: source "Game (CD1).bin" with number 1 gives "Game (CD2).bin" for
        // disc 2 through "cd" with no separator.
        for (const char *word : kWords) {
            for (const char *sep : kSeparators) {
                char candidate[sizeof(model->rom_path)];
                if (done ||
                    !renumber(found, word, sep, found_number, number, candidate, sizeof(candidate)))
                    continue;
                if (!lm_file_readable(candidate)) continue;
                launcher_model_set_disc_path(model, i, candidate);
                done = true;
            }
        }
        filled += done;
    }
    return filled;
}

int launcher_model_can_launch(const LauncherModel *model) {
    if (!model || !usable_selection(model)) return 0;
    if (model->rom_patch_offered && model->settings.rom_patch_enabled &&
        !model->settings.rom_patch_path[0])
        return 0;
    // Disc media is gated by the identity state, while cartridges are gated by the digests the
    // host names.
    if (disc_media(model) ? !identity_accepted(model) : !lm_identity_matched(model)) return 0;
    if (model->bios_used && !model->bios_ok) return 0;
    return !model->job_running;
}

int launcher_model_can_finish_setup(const LauncherModel *model) {
    if (!model || model->job_running || !model->rom_selected || !model->rom_path[0]) return 0;
    if (model->bios_used && !model->bios_ok) return 0;
    // A multi-disc set can finish setup only when every disc path is readable, not just the
    // selected one.
    if (model->disc_count >= 2 && launcher_model_discs_ready_count(model) < model->disc_count)
        return 0;
    if (model->setup_required && !model->build_done) return 0;
    if (disc_media(model)) {
        if (!identity_accepted(model)) return 0;
        // Netplay also needs the identity's second state to be nonzero.
        if (model->netplay_enabled && !model->disc_identity.second_state) return 0;
    }
    return 1;
}

void launcher_model_finish_setup(LauncherModel *model) {
    // The same gate as the screens is checked again, so sidecars are written only for a setup that
    // can be finished.
    if (!launcher_model_can_finish_setup(model)) return;
    lm_persist_setup_sidecars(model);
    model->wizard_open = 0;
    model->status_text[0] = '\0';
    model->error_text[0] = '\0';
}

int launcher_model_netplay_disc_ok(const LauncherModel *model) {
    if (!model || !model->netplay_enabled) return 0;
    // Cartridges need nothing more once netplay is on. A disc must be accepted (state 1),
    // identified, and titled.
    if (!disc_media(model)) return 1;
    const LauncherDiscIdentity &identity = model->disc_identity;
    return model->rom_selected && identity.state == 1 && identity.identified && identity.title[0];
}
