// Peripheral inspection through the host's hooks (see launcher_peripherals.h).
#include "launcher/launcher_peripherals.h"

#include "launcher/launcher_media_files.h"
#include "launcher/launcher_memcard.h"
#include "launcher/launcher_model.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <algorithm>
#include <errno.h>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a memory-card inspection hook fills.
struct MemcardInspection {
    // Nonzero when the hook judged the card image well formed; only the zero/nonzero test is used,
    // and it lands in `memcard_valid`.
    int32_t valid;
    // Any nonzero byte counts as a used block; entry i becomes bit i of the 15-bit usage word
    // built in lm_inspect_memcard.
    uint8_t block_used[15]; // data blocks 1..15
};

// A missing profile or a null id reads as not psx, so the multitap stays unavailable until a
// profile with id "psx" is loaded.
int is_psx(const LauncherModel *m) {
    return m->system_profile && m->system_profile->profile_id &&
           strcmp(m->system_profile->profile_id, "psx") == 0;
}

// Only the pointer and the range 0..1 are checked; nothing in the model's state narrows the slots.
int valid_slot(const LauncherModel *m, int slot) {
    return m && slot >= 0 && slot <= 1;
}

// The bound follows launcher_model_pak_ports, so a port accepted now is refused once fewer players
// are visible or the multitap is turned off.
int valid_port(const LauncherModel *m, int port) {
    return m && port >= 0 && port < launcher_model_pak_ports(m);
}

// Copies `text` with blanks and tabs removed at both ends, cut to the size.
void copy_trimmed(char *out, size_t size, const char *text) {
    // A null text copies as empty. Example: "  12345 \t" with size 6 gives "12345"; with size 4 it
    // gives "123".
    if (!text) text = "";
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    // One byte is kept for the terminator; a longer text is cut, not refused.
    if (n > size - 1) n = size - 1;
    memcpy(out, text, n);
    out[n] = '\0';
}

int file_exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// Holds a buffer filled by lm_read_whole_file and releases it with delete[] when it leaves scope,
// so each early return in the import and clear paths drops the bytes it read.
struct FileBytes {
    unsigned char *data = nullptr;
    size_t size = 0;
    ~FileBytes() { delete[] data; }
};

// The ".bak" name of the save, or 0 when it does not fit.
int backup_path(const char *save, char *out, size_t size) {
    // snprintf reports the whole length it wanted, so a result at or past `size` means the name
    // was cut; 0 is then returned and the caller writes no backup.
    const int n = snprintf(out, size, "%s.bak", save);
    return n > 0 && static_cast<size_t>(n) < size;
}

} // namespace

void lm_inspect_memcard(LauncherModel *model, int slot) {
    if (!model || slot < 0 || slot > 1 || !model->memcard_inspect_hook) return;
    const char *path = model->settings.memcard_paths[slot];
    if (!path[0]) return;
    // Zeroed so that fields the hook leaves alone read as unused blocks and an invalid card.
    MemcardInspection result = {};
    // On a failing hook the slot's earlier word and flags are left as they were;
    // launcher_model_set_memcard_path clears them before calling.
    if (!model->memcard_inspect_hook(path, &result)) return;
    uint16_t used = 0;
    // Example: entries 0 and 2 nonzero give used = 0b101 = 5.
    for (int i = 0; i < 15; ++i)
        if (result.block_used[i]) used = static_cast<uint16_t>(used | (1u << i));
    model->memcard_blocks_used[slot] = used;
    model->memcard_inspected[slot] = 1;
    model->memcard_valid[slot] = result.valid != 0;
}

int lm_inspect_tpak(LauncherModel *model, int port) {
    if (!model || port < 0 || port >= kLauncherPakPorts) return 0;
    // Cleared before the hook and path checks, so a port without a hook or cartridge path ends
    // uninspected with an empty description rather than an old one.
    memset(&model->tpak_info[port], 0, sizeof(model->tpak_info[port]));
    model->tpak_inspected[port] = 0;
    const char *rom = model->settings.tpak_rom_paths[port];
    if (!model->tpak_inspect_hook || !rom[0]) return 0;
    const char *save = model->settings.tpak_save_paths[port];
    LauncherTpakInfo info = {};
    // An empty save path reaches the hook as null.
    const int answer = model->tpak_inspect_hook(rom, save[0] ? save : nullptr, &info);
    // On a zero answer the hook's partly filled `info` is dropped and the zeroed description
    // stays.
    if (answer) {
        model->tpak_info[port] = info;
        model->tpak_inspected[port] = 1;
    }
    return answer;
}

int launcher_model_memcard_blocks_used(LauncherModel *model, int slot) {
    if (!valid_slot(model, slot)) return 0;
    // An inspected slot always answers its own word, even 0.
    if (model->memcard_inspected[slot]) return model->memcard_blocks_used[slot];
    // A freshly formatted card (status set) or a host hook that has not yet inspected this slot
    // answers 0 rather than a guessed count.
    if (model->memcard_status[slot] || model->memcard_inspect_hook) return 0;
    const LauncherSystemProfile *p = model->system_profile;
    if (p && p->memcard_usage) {
        const int used = p->memcard_usage(model, slot);
        if (used >= 0) return used;
    }
    // Last fallback, used when no profile counter exists or it answers a negative count.
    return slot == 0 ? 37 : 9;
}

void launcher_model_set_memcard_path(LauncherModel *model, int slot, const char *path) {
    if (!valid_slot(model, slot)) return;
    safe_copy(model->settings.memcard_paths[slot], sizeof(model->settings.memcard_paths[slot]),
              path);
    // All three are reset before inspecting, so without a hook or with a failing one the slot
    // stays uninspected and blocks_used falls back.
    model->memcard_status[slot] = 0;
    model->memcard_inspected[slot] = 0;
    model->memcard_valid[slot] = 0;
    lm_inspect_memcard(model, slot);
}

void launcher_model_new_memcard(LauncherModel *model, int slot, const char *path) {
    if (!valid_slot(model, slot) || !path || !path[0]) return;
    // A nonzero answer from the formatter leaves the path and flags untouched.
    if (virel_memcard_format_file(path) != 0) return;
    launcher_model_set_memcard_path(model, slot, path);
    // Without a hook the status flag makes blocks_used answer 0 for the new card instead of the
    // profile's or the fixed counts.
    if (!model->memcard_inspect_hook) model->memcard_status[slot] = 1;
}

void launcher_model_toggle_memcard(LauncherModel *model, int slot) {
    if (!valid_slot(model, slot)) return;
    // Only the inserted flag flips; the path and the inspection state stay.
    int32_t &inserted = model->settings.memcard_inserted[slot];
    inserted = !inserted;
}

int launcher_model_multitap_available(const LauncherModel *model) {
    // Needs more than two players and a psx profile.
    return model && model->player_count > 2 && is_psx(model);
}

int launcher_model_multitap_enabled(const LauncherModel *model) {
    return launcher_model_multitap_available(model) && model->settings.multitap;
}

void launcher_model_toggle_multitap(LauncherModel *model) {
    // The same test as launcher_model_multitap_available, spelled out.
    if (!model || model->player_count < 3 || !is_psx(model)) return;
    model->settings.multitap = !model->settings.multitap;
    // Example: 5 players with the multitap turned off gives visible = 2, so a selected player 4
    // moves to 1; turning it on gives min(5, 8) = 5.
    const int visible = model->settings.multitap ? std::min(model->player_count, 8) : 2;
    if (model->current_player >= visible) model->current_player = visible - 1;
}

int launcher_model_multitap_analog_available(const LauncherModel *model) {
    // Available unless no pad-mode switch is offered while the default pad mode is 2.
    return launcher_model_multitap_available(model) &&
           !(!model->pad_mode_switch_offered && model->default_pad_mode == 2);
}

int launcher_model_multitap_analog_enabled(const LauncherModel *model) {
    return launcher_model_multitap_analog_available(model) && model->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel *model) {
    if (!launcher_model_multitap_analog_available(model)) return;
    model->settings.multitap_analog = !model->settings.multitap_analog;
}

int launcher_model_netplay_room_max_players(const LauncherModel *model, int lan_only) {
    // No model answers 2, the smallest room.
    if (!model) return 2;
    const RedavaLauncherCNetplayCallbacks *np = model->netplay_callbacks;
    // The netplay table is asked only when netplay is enabled and the table has a max_players
    // entry.
    if (model->netplay_enabled && np && np->max_players) {
        const int answer = np->max_players(np->user_data, lan_only != 0, model->player_count);
        // An answer of 1 or less falls through to the player count; 12 is capped to 8.
        if (answer > 1) return std::min(answer, 8);
    }
    // A one-player game still opens a room of 2.
    if (model->player_count == 1) return 2;
    return std::min(model->player_count, 8);
}

int launcher_model_visible_player_count(const LauncherModel *model) {
    if (!model) return 1;
    // Example: a player count of 0 reads as 1, 10 reads as 8.
    const int players = std::clamp(model->player_count, 1, 8);
    // Reads the setting directly; `players > 2` together with is_psx is the same test
    // multitap_available makes.
    if (players > 2 && is_psx(model) && !model->settings.multitap) return 2;
    return players;
}

int launcher_model_virtual_stylus_available(const LauncherModel *model) {
    return model && model->virtual_stylus_offered;
}

int launcher_model_virtual_stylus_enabled(const LauncherModel *model) {
    // The setting is a signed switch: negative is off, 0 or above is on.
    return launcher_model_virtual_stylus_available(model) && model->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel *model) {
    if (!launcher_model_virtual_stylus_available(model)) return;
    int32_t &v = model->settings.virtual_stylus;
    // Toggling always stores 1 or -1, so a stored 0 (on) turns off on the first toggle.
    v = v < 0 ? 1 : -1;
}

int launcher_model_pak_ports(const LauncherModel *model) {
    if (!model) return 0;
    int ports = launcher_model_visible_player_count(model);
    // Example: 4 visible players and a host count of 2 give 2 ports, unless the profile lists its
    // own paks.
    if (!model->system_profile || !model->system_profile->own_pak_list)
        ports = std::min(ports, model->tpak_port_count);
    // The result stays within 0..4 whichever limit applied.
    return std::clamp(ports, 0, 4);
}

void launcher_model_set_tpak_rom(LauncherModel *model, int port, const char *path) {
    if (!valid_port(model, port)) return;
    char *rom = model->settings.tpak_rom_paths[port];
    safe_copy(rom, sizeof(model->settings.tpak_rom_paths[port]), path);
    // A non-empty cartridge switches the pak on explicitly; an empty path leaves the state as it
    // was.
    if (rom[0]) model->settings.tpak_state[port] = 1;
    // The port is inspected again so its description matches the new cartridge.
    lm_inspect_tpak(model, port);
}

void launcher_model_set_tpak_save(LauncherModel *model, int port, const char *path) {
    if (!valid_port(model, port)) return;
    safe_copy(model->settings.tpak_save_paths[port], sizeof(model->settings.tpak_save_paths[port]),
              path);
    // The save alone changes, but the hook sees the pair, so the port is inspected again.
    lm_inspect_tpak(model, port);
}

void launcher_model_clear_tpak(LauncherModel *model, int port) {
    if (!valid_port(model, port)) return;
    model->settings.tpak_rom_paths[port][0] = '\0';
    model->settings.tpak_save_paths[port][0] = '\0';
    // State 0 means "follow the cartridge path", which is now empty, so the pak reads as off.
    model->settings.tpak_state[port] = 0;
    lm_inspect_tpak(model, port);
}

int launcher_model_tpak_enabled(const LauncherModel *model, int port) {
    if (!valid_port(model, port)) return 0;
    const int state = model->settings.tpak_state[port];
    // `tpak_state` has three values: above 0 forces on, below 0 forces off, 0 follows whether a
    // cartridge path is set.
    return state > 0 || (state == 0 && model->settings.tpak_rom_paths[port][0] != '\0');
}

void launcher_model_toggle_tpak(LauncherModel *model, int port) {
    if (!valid_port(model, port)) return;
    // Toggling always stores an explicit 1 or -1, so the port stops following its cartridge path.
    model->settings.tpak_state[port] = launcher_model_tpak_enabled(model, port) ? -1 : 1;
}

void launcher_model_set_audio_device(LauncherModel *model, const char *name) {
    if (model) safe_copy(model->settings.audio_device, sizeof(model->settings.audio_device), name);
}

const char *launcher_model_audio_device_label(const LauncherModel *model) {
    // An empty setting reads as the system default, not as an empty label.
    if (!model || !model->settings.audio_device[0]) return "(system default)";
    return model->settings.audio_device;
}

int launcher_model_import_sram(LauncherModel *model, const char *path) {
    // Both the host's save path and the chosen file must be non-empty.
    if (!model || !model->save_path || !model->save_path[0] || !path || !path[0]) return 0;
    const char *save = model->save_path;
    char bak[600];
    FileBytes chosen;
    // The chosen file is read first, so a file that cannot be read leaves the existing save
    // untouched.
    if (!lm_read_whole_file(path, &chosen.data, &chosen.size)) {
        fprintf(stderr, "[launcher] cannot read the save to import: %s\n", path);
        return 0;
    }
    // With no save yet there is nothing to back up and the chosen bytes are written straight away.
    if (file_exists(save)) {
        FileBytes old;
        // Name, read and backup write run in order; any failure returns before the save itself is
        // touched.
        if (!backup_path(save, bak, sizeof(bak)) ||
            !lm_read_whole_file(save, &old.data, &old.size) ||
            !platform_save_file(bak, old.data, old.size)) {
            fprintf(stderr, "[launcher] cannot keep a copy of the save; nothing imported: %s\n",
                    save);
            return 0;
        }
    }
    if (!platform_save_file(save, chosen.data, chosen.size)) return 0; // named by the writer
    return 1;
}

int launcher_model_clear_sram(LauncherModel *model) {
    // No save path configured means nothing to clear.
    if (!model || !model->save_path || !model->save_path[0]) return 0;
    const char *save = model->save_path;
    // A missing save answers 0 and creates no backup.
    if (!file_exists(save)) return 0;
    // A save the player locked (read-only, a FIFO) is left, and its copy
    // is not touched either.
    if (!platform_may_replace(save)) {
        // errno is passed as it stands right after the replace check.
        platform_report_not_saved(save, errno);
        return 0;
    }
    char bak[600];
    FileBytes old;
    // The save is removed only after its backup has been written whole, so a failure here leaves
    // the save in place.
    if (!backup_path(save, bak, sizeof(bak)) || !lm_read_whole_file(save, &old.data, &old.size) ||
        !platform_save_file(bak, old.data, old.size)) {
        fprintf(stderr, "[launcher] cannot keep a copy of the save; it was not cleared: %s\n",
                save);
        return 0;
    }
    // Through the door: a save kept as a link loses the file it names, and
    // the link stays for the next save.
    return platform_remove_file(save, 0) ? 1 : 0;
}

void launcher_model_toggle_msu1(LauncherModel *model) {
    // The toggle is ignored unless the host offers the option.
    if (model && model->msu1_offered) model->settings.msu1_enabled = !model->settings.msu1_enabled;
}

void launcher_model_set_msu1_dir(LauncherModel *model, const char *dir) {
    // Stored even when the option is not offered.
    if (model) safe_copy(model->settings.msu1_dir, sizeof(model->settings.msu1_dir), dir);
}

void launcher_model_set_solar_zip(LauncherModel *model, const char *text) {
    // Trimmed copies keep stray blanks from pasted text out of the stored value.
    if (model && model->solar_offered)
        copy_trimmed(model->settings.solar_zip, sizeof(model->settings.solar_zip), text);
}

void launcher_model_set_solar_country(LauncherModel *model, const char *text) {
    if (model && model->solar_offered)
        copy_trimmed(model->settings.solar_country, sizeof(model->settings.solar_country), text);
}

void launcher_model_set_solar_source(LauncherModel *model, int value) {
    // Any nonzero value is stored as 1.
    if (model && model->solar_offered) model->settings.solar_source = value != 0;
}

void launcher_model_set_solar_manual_step(LauncherModel *model, int value) {
    // Example: 11 is stored as 8, -3 as 0.
    if (model && model->solar_offered) model->settings.solar_manual_step = std::clamp(value, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel *model, int value) {
    // Example: 250 is stored as 300, 5000 as 1200.
    if (model && model->solar_offered)
        model->settings.solar_full_sun = std::clamp(value, 300, 1200);
}

void launcher_model_toggle_integer_scale(LauncherModel *model) {
    // Ignored unless the host offers integer scaling.
    if (model && model->integer_scale_offered)
        model->settings.integer_scale = !model->settings.integer_scale;
}

void launcher_model_toggle_hdpack(LauncherModel *model) {
    // Ignored unless the host offers the option.
    if (model && model->hdpack_offered)
        model->settings.hdpack_enabled = !model->settings.hdpack_enabled;
}

void launcher_model_set_hdpack_dir(LauncherModel *model, const char *dir) {
    // Stored even when the option is not offered.
    if (model) safe_copy(model->settings.hdpack_dir, sizeof(model->settings.hdpack_dir), dir);
}
