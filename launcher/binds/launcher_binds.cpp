// The launcher's binding facade: paths, the choice of module by profile id,
// the label tables and the capture results (see launcher_binds.h).
#include "launcher/binds/launcher_binds.h"

#include "host/host_keys.h"
#include "launcher/binds/launcher_bind_holders.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/binds/launcher_ini.h"
#include "launcher/binds/launcher_unsaved.h"
#include "launcher/binds/snes_gamepad.h"
#include "launcher/binds/virel_keybinds.h"
#include "launcher/binds/vxl_gb_binds.h"
#include "launcher/binds/vxl_genesis_binds.h"
#include "launcher/binds/vxl_n64_binds.h"
#include "launcher/binds/vxl_n64_pad_binds.h"
#include "launcher/binds/vxl_nes_binds.h"
#include "launcher/binds/vxl_psx_binds.h"
#include "launcher/binds/vxl_psx_pad_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"

#include <stdio.h>
#include <string.h>

namespace {

// The two paths launcher_binds_load was given, kept as pointers.
const char *g_launcher_config_path;
// Null or empty makes each profile with a file of its own fall back to its default file name
// (binds_path_or); launcher_binds_keybinds_path hands the pointer back unchanged, null included.
const char *g_launcher_keybinds_path;

// The module serving a profile id.
enum BindsModule {
    kModuleGeneric, // no profile, no id, or an id of its own: keybinds.ini
    kModuleSnes,
    kModuleGba,
    kModulePsx,
    kModuleN64,
    kModuleNes,
    kModuleGenesis,
    kModuleGb, // "gb" and "gbc"
};

// Screen button -> generic keybinds.ini button (a b x y l r start select up
// down left right).
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// The GBA screen order skips generic buttons 2 and 3: its ten buttons map up, down, left, right,
// A, B, L, R, Start, Select to 8, 9, 10, 11, 0, 1, 4, 5, 6, 7.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// Indexed by the code minus kLauncherBindsMouseFirst in launcher_binds_key_label.
const char *const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

// A null model, a model without a profile, an empty id or any id not in the table all serve the
// generic file; the match is exact and case-sensitive, so "SNES" is generic.
BindsModule module_of(const LauncherModel *model) {
    const char *id = model && model->system_profile ? model->system_profile->profile_id : nullptr;
    if (!id || !id[0]) return kModuleGeneric;
    static const struct {
        const char *id;
        BindsModule module;
    } kIds[] = {
        {"snes", kModuleSnes}, {"gba", kModuleGba}, {"psx", kModulePsx},
        {"n64", kModuleN64},   {"nes", kModuleNes}, {"genesis", kModuleGenesis},
        {"gb", kModuleGb},     {"gbc", kModuleGb},
    };
    for (const auto &entry : kIds)
        if (!strcmp(id, entry.id)) return entry.module;
    return kModuleGeneric;
}

// The generic keybinds.ini file's button orders as a profile shows them.
const int *generic_order(BindsModule module, int *count) {
    *count = module == kModuleGba ? 10 : 12;
    // Only the GBA gets the ten-button table; the generic and SNES modules both use the
    // twelve-entry one, where screen button 0 writes generic button 8.
    return module == kModuleGba ? kGbaKbIndex : kKbIndexSnes;
}

// The bindings file of a profile with a file of its own: the given path, or
// the profile's default name.
const char *binds_path_or(const char *default_name) {
    // A non-empty given path is used by every module as it stands, whatever its default name would
    // have been.
    return g_launcher_keybinds_path && g_launcher_keybinds_path[0] ? g_launcher_keybinds_path
                                                                   : default_name;
}

const char *psx_keys_path() {
    return binds_path_or("keybinds.ini");
}
const char *nes_path() {
    return binds_path_or("keybinds.ini");
}
const char *n64_cfg_path() {
    return binds_path_or("input.cfg");
}
const char *genesis_path() {
    return binds_path_or("settings.ini");
}
const char *gb_path() {
    return binds_path_or("runtime_prefs.ini");
}

// A pad store's path, made again before every use. Empty when it does not
// fit: the operation then does nothing.
struct StorePath {
    char text[kLauncherBindsPathSize];
};

// Built anew from the current path on each call, so the store follows the path the last load set;
// callers test text[0] before any use.
StorePath psx_store() {
    StorePath path;
    vxl_pad_binds_sibling_path(psx_keys_path(), "input.ini", path.text, sizeof(path.text));
    return path;
}

StorePath n64_store() {
    StorePath path;
    vxl_n64_pad_binds_path(n64_cfg_path(), path.text, sizeof(path.text));
    return path;
}

// The module the last load opened: the operations without a model answer
// only for the profile that was loaded.
BindsModule g_loaded_module = kModuleGeneric;

// With host bindings on, the NES keybinds file is not used: button, camera and reset operations
// for the NES then do nothing.
bool nes_file_used(const LauncherModel *model) {
    return !model->host_bindings;
}

// "Gamepad" is the model's placeholder: it and the empty text are no name.
bool is_a_name(const char *name) {
    // Null, empty and "Gamepad" all count as no name, so the default pad name takes their place.
    return name && name[0] && strcmp(name, "Gamepad") != 0;
}

void copy_name(char *out, size_t size, const char *text) {
    snprintf(out, size, "%s", text ? text : "");
}

// "Controller" without a GUID; "Controller <GUID>" for one shorter than 8
// characters; else "Controller …" and the GUID's last 8 characters.
void default_pad_name(const char *guid, char out[64]) {
    // A five-character GUID "abcde" gives "Controller abcde"; a 32-character GUID keeps its
    // characters 24 to 31 after the ellipsis; exactly 8 characters keeps the whole GUID.
    const size_t length = guid ? strlen(guid) : 0;
    if (length == 0)
        snprintf(out, 64, "Controller");
    else if (length < 8)
        snprintf(out, 64, "Controller %s", guid);
    else
        snprintf(out, 64, "Controller \xE2\x80\xA6%s", guid + length - 8);
}

// Player index 0..7 on a gamepad, and with a GUID.
bool on_gamepad(const LauncherModel *model, int index) {
    // Source 2 is a gamepad and source 1 the keyboard; the index here is 0-based, unlike the
    // player numbers of the public calls.
    return model->settings.player_source[index] == 2;
}

const char *guid_of(const LauncherModel *model, int index) {
    return model->settings.pad_guid[index];
}

bool has_guid(const LauncherModel *model, int index) {
    // An empty GUID string is no GUID.
    return guid_of(model, index)[0] != 0;
}

// -5 gives 0, 130 gives 100.
int clamp_percent(int value) {
    return value < 0 ? 0 : value > 100 ? 100 : value;
}

// Players are numbered from 1: player_in(2, 2) is true, player_in(0, 2) false.
bool player_in(int player, int last) {
    return player >= 1 && player <= last;
}

// A button shows its platform name, an axis its name (or "axis") with "+" or "-" by the sign of
// `value`; a nameless button and any other kind show "(unbound)".
void genesis_pad_label(int kind, int code, int value, char out[32]) {
    if (kind == kVxlGenesisPadButton) {
        const char *name = launcher_platform_gamepad_button_name(code);
        snprintf(out, 32, "%s", name && name[0] ? name : "(unbound)");
    } else if (kind == kVxlGenesisPadAxis) {
        const char *name = launcher_platform_gamepad_axis_name(code);
        snprintf(out, 32, "%s%c", name && name[0] ? name : "axis", value < 0 ? '-' : '+');
    } else {
        snprintf(out, 32, "(unbound)");
    }
}

// The label is read back from the file rather than built from the values just written, so it shows
// what the file holds.
void genesis_fill_pad_label(LauncherModel *model, int player, int button) {
    int kind, code, direction;
    vxl_genesis_binds_get_pad(genesis_path(), player - 1, button, &kind, &code, &direction);
    genesis_pad_label(kind, code, direction, model->pad_labels[player - 1][button]);
}

// Reads one player's bindings from the loaded module's store into the model's label tables;
// `player` is 1-based.
void reload_player_display(LauncherModel *model, int player) {
    const BindsModule module = module_of(model);
    if (!player_in(player, kRedavaLauncherPlayers)) return;
    const int p = player - 1;
    switch (module) {
    case kModuleGeneric:
    case kModuleSnes:
    case kModuleGba: {
        // The generic keybinds.ini holds only two players' keyboard pads.
        if (player > 2) return;
        int count;
        const int *order = generic_order(module, &count);
        for (int i = 0; i < count; i++)
            launcher_binds_key_label(virel_keybinds_get_button(player, order[i]),
                                     model->key_labels[p][i]);
        if (module == kModuleSnes) snes_gamepad_fill_labels(model, p);
        return;
    }
    case kModulePsx: {
        for (int a = 0; a < kPsxBindsInputs; a++) {
            launcher_binds_key_label(vxl_psx_binds_get_slot(psx_keys_path(), p, a, 0),
                                     model->key_labels[p][a]);
            launcher_binds_key_label(vxl_psx_binds_get_slot(psx_keys_path(), p, a, 1),
                                     model->alt_key_labels[p][a]);
        }
        // The keyboard labels are already filled when a missing store ends the call early; only
        // the pad labels are left as they were.
        const StorePath store = psx_store();
        if (!store.text[0]) return;
        for (int a = 0; a < kPsxPadButtons; a++)
            vxl_psx_pad_binds_label(store.text, guid_of(model, p), a, model->pad_labels[p][a],
                                    kLauncherLabelChars);
        return;
    }
    case kModuleN64: {
        for (int i = 0; i < kVxlN64Inputs; i++) {
            int kind, code;
            // Every player's keyboard labels come from the same device 0, slot 0 of input.cfg,
            // which is why a change to one is followed by a refresh of all.
            vxl_n64_binds_get(n64_cfg_path(), 0, i, 0, &kind, &code);
            vxl_n64_binds_label(kind, code, model->key_labels[p][i], kLauncherLabelChars);
        }
        const StorePath store = n64_store();
        if (!store.text[0]) return;
        for (int i = 0; i < kN64PadButtons; i++)
            vxl_n64_pad_binds_source(store.text, guid_of(model, p), i, model->pad_labels[p][i],
                                     kLauncherLabelChars);
        return;
    }
    case kModuleNes:
        // With host bindings the NES labels are left as they were.
        if (!nes_file_used(model)) return;
        for (int b = 0; b < kVxlNesButtons; b++)
            launcher_binds_key_label(vxl_nes_binds_get(nes_path(), p, b), model->key_labels[p][b]);
        return;
    case kModuleGenesis:
        for (int b = 0; b < kVxlGenesisButtons; b++) {
            launcher_binds_key_label(vxl_genesis_binds_get_key(genesis_path(), p, b),
                                     model->key_labels[p][b]);
            genesis_fill_pad_label(model, player, b);
        }
        return;
    case kModuleGb:
        // The Game Boy has one player, whose labels go into row 0.
        if (player != 1) return;
        for (int a = 0; a < kVxlGbActions; a++) {
            launcher_binds_key_label(vxl_gb_binds_get_slot(gb_path(), a, 0),
                                     model->key_labels[0][a]);
            launcher_binds_key_label(vxl_gb_binds_get_slot(gb_path(), a, 1),
                                     model->alt_key_labels[0][a]);
        }
        return;
    }
}

bool is_snes(const LauncherModel *model) {
    return model && module_of(model) == kModuleSnes;
}

bool is_psx(const LauncherModel *model) {
    return model && module_of(model) == kModulePsx;
}

bool is_n64(const LauncherModel *model) {
    return model && module_of(model) == kModuleN64;
}

// Every player on a gamepad with this GUID goes to the keyboard.
void switch_pad_players_to_keyboard(LauncherModel *model, const char *guid) {
    // Each such player is set to source 1 with no instance, name or GUID.
    for (int i = 0; i < kRedavaLauncherPlayers; i++)
        if (on_gamepad(model, i) && !strcmp(guid_of(model, i), guid))
            launcher_model_set_source(model, i, 1, 0, nullptr, nullptr);
}

// Whether a gamepad player other than `index` holds the pad with this GUID.
bool pad_taken(const LauncherModel *model, int index, const char *guid) {
    // Only players on a gamepad count: a keyboard player's leftover GUID does not hold a pad.
    for (int i = 0; i < kRedavaLauncherPlayers; i++)
        if (i != index && on_gamepad(model, i) && !strcmp(guid_of(model, i), guid)) return true;
    return false;
}

// A null list or a count of 0 or less finds nothing; the first pad with an equal GUID wins.
const LauncherGamepadInfo *connected_pad(const char *guid, const LauncherGamepadInfo *pads,
                                         int count) {
    for (int i = 0; pads && i < count; i++)
        if (!strcmp(pads[i].guid, guid)) return &pads[i];
    return nullptr;
}

// The settings keep the instance id plus one, so 0 there means no pad; pad instance 0 is stored as
// 1 while pad_instance_ids holds 0, the same value it has without a pad.
void set_instance(LauncherModel *model, int index, const LauncherGamepadInfo *pad) {
    model->pad_instance_ids[index] = pad ? (int32_t)pad->instance_id : 0;
    model->settings.pad_instance[index] = pad ? (int32_t)pad->instance_id + 1 : 0;
}

// A pad with no GUID yet: the first connected pad with a GUID that no
// other gamepad player holds (the first pad when none is free), else the
// first pad the store knows that no other gamepad player holds, offline.
void sync_pad_without_guid(LauncherModel *model, int index, const char *store,
                           const LauncherGamepadInfo *pads, int count) {
    if (pads && count > 0) {
        // Falls back to the first pad even when it is taken or has no GUID, so a gamepad player
        // always gets a connected pad.
        const LauncherGamepadInfo *chosen = &pads[0];
        for (int k = 0; k < count; k++) {
            if (pads[k].guid[0] && !pad_taken(model, index, pads[k].guid)) {
                chosen = &pads[k];
                break;
            }
        }
        launcher_model_set_source(model, index, 2, (int)chosen->instance_id, chosen->name,
                                  chosen->guid);
        return;
    }
    // Offline, the store's known pads are tried in order; when every one is taken the player is
    // left unchanged.
    const int known = vxl_psx_pad_binds_known_count(store);
    for (int k = 0; k < known; k++) {
        char guid[40], name[64];
        vxl_psx_pad_binds_known_at(store, k, guid, sizeof(guid), name, sizeof(name));
        if (pad_taken(model, index, guid)) continue;
        vxl_psx_pad_binds_name(store, guid, name, sizeof(name));
        if (!is_a_name(name)) default_pad_name(guid, name);
        launcher_model_set_source(model, index, 2, 0, name, guid);
        return;
    }
}

// A pad with a GUID: its instance id (0 while unplugged) and its name.
void sync_pad_with_guid(LauncherModel *model, int index, const char *store,
                        const LauncherGamepadInfo *pad) {
    // The shown name is chosen in order: a custom stored name, else the connected pad's own name,
    // else the stored name while unplugged, else the default when nothing shown is a name.
    const char *guid = guid_of(model, index);
    char *shown = model->pad_names[index];
    const size_t size = sizeof(model->pad_names[index]);
    char stored[64];
    vxl_psx_pad_binds_name(store, guid, stored, sizeof(stored));
    set_instance(model, index, pad);
    if (pad) {
        if (vxl_psx_pad_binds_name_is_custom(store, guid)) {
            copy_name(shown, size, stored);
        } else if (is_a_name(pad->name)) {
            copy_name(shown, size, pad->name);
            // The store is written only when the pad's name differs from the stored one, not on
            // every sync.
            if (strcmp(stored, pad->name)) vxl_psx_pad_binds_remember(store, guid, pad->name, -1);
        }
    } else if (is_a_name(stored)) {
        copy_name(shown, size, stored);
    } else if (!is_a_name(shown)) {
        default_pad_name(guid, shown);
    }
}

} // namespace

// Falls back to "config.ini" when no path or an empty one was given.
const char *launcher_binds_config_path(void) {
    return g_launcher_config_path && g_launcher_config_path[0] ? g_launcher_config_path
                                                               : "config.ini";
}

const char *launcher_binds_keybinds_path(void) {
    return g_launcher_keybinds_path;
}

// Mouse codes are tried first, then a scancode with a non-empty name; 0, an unnamed code and
// anything else show "(unbound)".
void launcher_binds_key_label(int32_t code, char out[32]) {
    const char *name = "(unbound)";
    if (code >= kLauncherBindsMouseFirst && code <= kLauncherBindsMouseLast)
        name = kMouseNames[code - kLauncherBindsMouseFirst];
    else if (code != 0 && host_keys_scancode_name(code)[0])
        name = host_keys_scancode_name(code);
    snprintf(out, 32, "%s", name);
}

// The paths and module are recorded first, since every path helper and the model-less PSX queries
// read them; the module's files are opened before the unsaved marks are cleared, so a file made by
// the opening is not counted as a change.
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *binds_path) {
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = binds_path;
    // A null model loads the generic file; the files are still opened and the unsaved marks
    // cleared before the null check below stops the label work.
    g_loaded_module = module_of(model);
    switch (g_loaded_module) {
    case kModuleGeneric:
    case kModuleSnes:
    case kModuleGba:
        // The generic file is always the one beside the program.
        virel_keybinds_init(nullptr);
        break;
    case kModulePsx: {
        vxl_psx_binds_init(psx_keys_path());
        const StorePath store = psx_store();
        if (store.text[0]) vxl_psx_pad_binds_init(store.text);
        // Needs the pad store opened just above.
        launcher_binds_hydrate_psx_pad_names(model);
        break;
    }
    case kModuleN64: {
        vxl_n64_binds_init(n64_cfg_path());
        const StorePath store = n64_store();
        if (store.text[0]) vxl_n64_pad_binds_init(store.text);
        break;
    }
    case kModuleNes:
        // With host bindings the light-gun flags come from the settings' overrides, any value 0 or
        // above turning them on.
        if (!nes_file_used(model)) {
            model->light_gun_follows_mouse = model->settings.light_gun_mouse_override >= 0;
            model->light_gun_crosshair = model->settings.light_gun_crosshair_override >= 0;
        } else {
            int mouse = 1, crosshair = 1;
            vxl_nes_binds_init(nes_path());
            vxl_nes_zapper_get(nes_path(), &mouse, &crosshair);
            model->light_gun_follows_mouse = mouse != 0;
            model->light_gun_crosshair = crosshair != 0;
        }
        break;
    case kModuleGenesis: vxl_genesis_binds_init(genesis_path()); break;
    case kModuleGb: vxl_gb_binds_init(gb_path()); break;
    }
    // A file made anew at load is no change of the player's.
    launcher_unsaved_clear();
    if (!model) return;
    launcher_binds_refresh(model);
    launcher_binds_refresh_camera(model);
    launcher_hotkeys_load(model->hotkey_labels, launcher_binds_config_path());
}

void launcher_binds_refresh(LauncherModel *model) {
    if (!model) return;
    for (int player = 1; player <= kRedavaLauncherPlayers; player++)
        reload_player_display(model, player);
}

void launcher_binds_refresh_camera(LauncherModel *model) {
    // Camera labels exist only for the NES when its own file is used.
    if (!model || module_of(model) != kModuleNes || !nes_file_used(model)) return;
    for (int a = 0; a < kVxlNesCameraActions; a++)
        launcher_binds_key_label(vxl_nes_camera_bind_get(nes_path(), a), model->camera_labels[a]);
}

// The label is built from the code given rather than read back, and the generic file is saved on
// each set.
void launcher_binds_set_button(LauncherModel *model, int player, int button, int32_t code) {
    if (!model) return;
    const BindsModule module = module_of(model);
    switch (module) {
    case kModuleGeneric:
    case kModuleSnes:
    case kModuleGba: {
        int count;
        const int *order = generic_order(module, &count);
        if (!player_in(player, 2) || button < 0 || button >= count) return;
        virel_keybinds_set_button(player, order[button], code);
        virel_keybinds_save();
        launcher_binds_key_label(code, model->key_labels[player - 1][button]);
        return;
    }
    case kModulePsx:
    // PSX and Game Boy keys are written to slot 0, the first of each action's two keys.
    case kModuleGb: launcher_binds_set_button_slot(model, player, button, 0, code); return;
    case kModuleN64:
        if (!player_in(player, kRedavaLauncherPlayers) || button < 0 || button >= kVxlN64Inputs)
            return;
        // Whatever the player, the key goes into device 0 slot 0, shared by all, so all players
        // are refreshed.
        vxl_n64_binds_set(n64_cfg_path(), 0, button, 0, kVxlN64Key, code);
        launcher_binds_refresh(model);
        return;
    case kModuleNes:
        if (!nes_file_used(model) || !player_in(player, kRedavaLauncherPlayers) || button < 0 ||
            button >= kVxlNesButtons)
            return;
        vxl_nes_binds_set(nes_path(), player - 1, button, code);
        reload_player_display(model, player);
        return;
    case kModuleGenesis:
        if (!player_in(player, 2) || button < 0 || button >= kVxlGenesisButtons) return;
        vxl_genesis_binds_set_key(genesis_path(), player - 1, button, code);
        // The label is read back from the file after the write.
        launcher_binds_key_label(vxl_genesis_binds_get_key(genesis_path(), player - 1, button),
                                 model->key_labels[player - 1][button]);
        return;
    }
}

// PSX takes any player, the Game Boy player 1 only; other modules and out-of-range actions do
// nothing.
void launcher_binds_set_button_slot(LauncherModel *model, int player, int action, int slot,
                                    int32_t code) {
    if (!model) return;
    const BindsModule module = module_of(model);
    if (module == kModulePsx && player_in(player, kRedavaLauncherPlayers) && action >= 0 &&
        action < kPsxBindsInputs) {
        vxl_psx_binds_set_slot(psx_keys_path(), player - 1, action, slot, code);
        reload_player_display(model, player);
    } else if (module == kModuleGb && player == 1 && action >= 0 && action < kVxlGbActions) {
        vxl_gb_binds_set_slot(gb_path(), action, slot, code);
        reload_player_display(model, player);
    }
}

void launcher_binds_set_pad_button(LauncherModel *model, int player, int button, int kind, int code,
                                   int value) {
    if (!model) return;
    const BindsModule module = module_of(model);
    // SNES and Genesis pads are kept per player; the other modules keep pad bindings per pad GUID
    // and need one.
    if (module == kModuleSnes) {
        if (player_in(player, 2))
            snes_gamepad_set_button(model, player - 1, button, kind, code, value);
        return;
    }
    if (module == kModuleGenesis) {
        if (!player_in(player, 2) || button < 0 || button >= kVxlGenesisButtons) return;
        vxl_genesis_binds_set_pad(genesis_path(), player - 1, button, kind, code, value);
        genesis_fill_pad_label(model, player, button);
        return;
    }
    // A player without a GUID has no pad profile to write, so nothing happens.
    if (!player_in(player, kRedavaLauncherPlayers) || !has_guid(model, player - 1)) return;
    const char *guid = guid_of(model, player - 1);
    const char *name = model->pad_names[player - 1];
    char *cell = model->pad_labels[player - 1][button < 0 ? 0 : button];
    if (module == kModulePsx && button >= 0 && button < kPsxPadButtons) {
        const StorePath store = psx_store();
        if (!store.text[0]) return;
        vxl_psx_pad_binds_set(store.text, guid, button, kind, code, value);
        // The pad's name is remembered with each set so the profile carries the current name.
        vxl_psx_pad_binds_remember(store.text, guid, name, -1);
        vxl_psx_pad_binds_label(store.text, guid, button, cell, kLauncherLabelChars);
    } else if (module == kModuleN64 && button >= 0 && button < kN64PadButtons) {
        const StorePath store = n64_store();
        if (!store.text[0]) return;
        vxl_n64_pad_binds_set(store.text, guid, button, kind, code, value);
        vxl_n64_pad_binds_remember(store.text, guid, name, -1);
        // input.cfg's pad device follows: a button, an axis by its sign, or
        // a clear.
        int cfg_kind = kVxlN64None, cfg_code = -1;
        if (kind == kVxlPadBindButton) {
            cfg_kind = kVxlN64Button;
            cfg_code = code;
        } else if (kind == kVxlPadBindAxis) {
            cfg_kind = value < 0 ? kVxlN64AxisMinus : kVxlN64AxisPlus;
            cfg_code = code;
        }
        // Written to device 1, slot 0, of input.cfg next to the pad store.
        vxl_n64_binds_set(n64_cfg_path(), 1, button, 0, cfg_kind, cfg_code);
        vxl_n64_pad_binds_source(store.text, guid, button, cell, kLauncherLabelChars);
    }
}

void launcher_binds_set_field(LauncherModel *model, int player, int input, int slot, int kind,
                              int value) {
    if (!is_n64(model) || !player_in(player, kRedavaLauncherPlayers) || input < 0 ||
        input >= kVxlN64Inputs)
        return;
    // Keys always go to device 0; other kinds go to device 1 only while the player is on a
    // gamepad.
    const int device = kind == kVxlN64Key ? 0 : on_gamepad(model, player - 1) ? 1 : 0;
    vxl_n64_binds_set(n64_cfg_path(), device, input, slot, kind, value);
    launcher_binds_refresh(model);
}

namespace {

// Whether the profile keeps its keyboard keys in the generic keybinds.ini,
// the file the host reads.
bool uses_keybinds_file(const LauncherModel *model) {
    const BindsModule module = module_of(model);
    return module == kModuleGeneric || module == kModuleSnes || module == kModuleGba;
}

// Whether the host reads player `player`'s (1 or 2) keyboard pad: the
// player plays on the keyboard.
bool keyboard_pad_read(const LauncherModel *model, int player) {
    // `player` is 1 or 2; source 1 is the keyboard.
    return uses_keybinds_file(model) && model->settings.player_source[player - 1] == 1;
}

// Always true, so a caller can return the call directly.
bool taken_line(const char *text, const char *holder, char *line, size_t line_size) {
    snprintf(line, line_size, "%s is already used by %s", text, holder);
    return true;
}

} // namespace

// The config.ini holders are asked first, then each keyboard pad the host reads; false leaves
// `line` untouched, as does keycode 0 or a chord with no text.
bool launcher_binds_hotkey_taken(LauncherModel *model, int hotkey, int32_t keycode,
                                 uint16_t modifiers, char *line, size_t line_size) {
    char text[kLauncherHotkeyTextSize], holder[64];
    if (!model || !line || keycode == 0 || !launcher_hotkeys_text(keycode, modifiers, text))
        return false;
    if (launcher_hotkey_holder(launcher_binds_config_path(), hotkey, text, holder, sizeof holder))
        return taken_line(text, holder, line, line_size);
    for (int player = 1; player <= 2; player++)
        if (keyboard_pad_read(model, player) &&
            launcher_keyboard_pad_holder(player, text, holder, sizeof holder))
            return taken_line(text, holder, line, line_size);
    return false;
}

// Only for the generic keybinds.ini modules and players 1 and 2; the label is the key's scancode
// name.
bool launcher_binds_key_taken(LauncherModel *model, int player, int32_t scancode, char *line,
                              size_t line_size) {
    char holder[64], label[32], text[kLauncherHotkeyTextSize];
    if (!model || !line || !uses_keybinds_file(model) || !player_in(player, 2)) return false;
    launcher_binds_key_label(scancode, label);
    if (launcher_pad_key_holder(launcher_binds_config_path(), scancode, holder, sizeof holder))
        return taken_line(label, holder, line, line_size);
    // While both players play on the keyboard, one press would move both
    // pads.
    const int32_t keycode = launcher_platform_key_of_scancode(scancode);
    return keyboard_pad_read(model, player) && keyboard_pad_read(model, 3 - player) &&
           keycode != 0 && launcher_hotkeys_text(keycode, 0, text) &&
           launcher_keyboard_pad_holder(3 - player, text, holder, sizeof holder) &&
           taken_line(label, holder, line, line_size);
}

namespace {

// Whether the keys the table holds for player `player`'s (1 or 2) keyboard
// pad give a key two commands, as a switch of the player to the keyboard
// would have it, the other player's pad counting when `other_read` (the
// other player plays on the keyboard); then the line names the first such
// key.
bool keyboard_pad_clashes(int player, bool other_read, char *line, size_t line_size) {
    // `line` may be null or of size 0: the clash is then found but not described.
    LauncherKeyClash clash;
    if (!launcher_keyboard_pad_clash(launcher_binds_config_path(), player, other_read, &clash))
        return false;
    if (line && line_size)
        snprintf(line, line_size, "%s (%s) is already used by %s", clash.key, clash.button,
                 clash.holder);
    return true;
}

} // namespace

// The other player's pad counts only while that player already plays on the keyboard.
bool launcher_binds_keyboard_source_taken(LauncherModel *model, int player, char *line,
                                          size_t line_size) {
    return model && line && uses_keybinds_file(model) && player_in(player, 2) &&
           keyboard_pad_clashes(player, keyboard_pad_read(model, 3 - player), line, line_size);
}

bool launcher_binds_sources_taken(LauncherModel *model, const int32_t sources[2], char *line,
                                  size_t line_size) {
    // A source of 1 is the keyboard; for player 1 the other player's new source is sources[1], for
    // player 2 sources[0].
    if (!model || !sources || !line || !uses_keybinds_file(model)) return false;
    // A player the sources leave where it is adds no key: the keys it plays
    // with were held to the rule when it came to the keyboard. A newcomer's
    // check covers both pads when both end on the keyboard.
    for (int player = 1; player <= 2; player++)
        if (sources[player - 1] == 1 && !keyboard_pad_read(model, player) &&
            keyboard_pad_clashes(player, sources[2 - player] == 1, line, line_size))
            return true;
    return false;
}

// Only the SNES pad checks its inputs; every other module answers false.
bool launcher_binds_pad_input_taken(LauncherModel *model, int player, int button, int kind,
                                    int code, int value, char *line, size_t line_size) {
    return module_of(model) == kModuleSnes && player_in(player, 2) &&
           snes_gamepad_input_taken(player - 1, button, kind, code, value, line, line_size);
}

// A null model is not refused: true is returned and nothing is written; otherwise the hotkey
// module's answer is passed on.
bool launcher_binds_set_hotkey(LauncherModel *model, int hotkey, int32_t keycode,
                               uint16_t modifiers) {
    if (!model) return true;
    return launcher_hotkeys_set(model->hotkey_labels, launcher_binds_config_path(), hotkey, keycode,
                                modifiers);
}

void launcher_binds_set_camera(LauncherModel *model, int action, int32_t code) {
    if (!model || module_of(model) != kModuleNes || !nes_file_used(model) || action < 0 ||
        action >= kVxlNesCameraActions)
        return;
    vxl_nes_camera_bind_set(nes_path(), action, code);
    // The label is read back from the file after the write.
    launcher_binds_key_label(vxl_nes_camera_bind_get(nes_path(), action),
                             model->camera_labels[action]);
}

void launcher_binds_reset_camera(LauncherModel *model) {
    if (!model || module_of(model) != kModuleNes || !nes_file_used(model)) return;
    vxl_nes_camera_bind_reset(nes_path());
    launcher_binds_refresh_camera(model);
}

// Needs no model and checks no module: both keys are written to the given file or keybinds.ini,
// one write each.
void launcher_binds_set_zapper(int follows_mouse, int crosshair) {
    const char *path = g_launcher_keybinds_path && g_launcher_keybinds_path[0]
                           ? g_launcher_keybinds_path
                           : "keybinds.ini";
    launcher_ini_kv_write(path, "zapper", "mouse", follows_mouse ? "true" : "false");
    launcher_ini_kv_write(path, "zapper", "crosshair", crosshair ? "true" : "false");
}

// Cleared first, so an empty line on return means no message; false only when the generic reset
// was refused for a clash, true for every other case including ignored players.
bool launcher_binds_reset_player(LauncherModel *model, int player, char *line, size_t line_size) {
    if (line && line_size) line[0] = '\0';
    if (!model) return true;
    const BindsModule module = module_of(model);
    const int p = player - 1;
    switch (module) {
    case kModuleGeneric:
    case kModuleSnes:
    case kModuleGba: {
        if (!player_in(player, 2)) return true;
        // The keys are kept before the reset so a refused reset can put them back.
        int32_t kept[kVirelKeybindsButtons];
        for (int button = 0; button < kVirelKeybindsButtons; button++)
            kept[button] = virel_keybinds_get_button(player, button);
        // The reset is not saved until the clash check below has passed.
        virel_keybinds_reset_player(player);
        // The defaults are held to the rule of a switch to the keyboard:
        // while the host reads the player's keyboard pad, a default key
        // another command holds keeps the player's keys as they were.
        if (keyboard_pad_read(model, player) &&
            keyboard_pad_clashes(player, keyboard_pad_read(model, 3 - player), line, line_size)) {
            for (int button = 0; button < kVirelKeybindsButtons; button++)
                virel_keybinds_set_button(player, button, kept[button]);
            // Nothing is saved: the restored keys are the ones the file already held.
            return false;
        }
        virel_keybinds_save();
        if (module == kModuleSnes) snes_gamepad_reset_player(p);
        break;
    }
    case kModulePsx:
        if (!player_in(player, kRedavaLauncherPlayers)) return true;
        // A GUID selects the pad profile, whether or not the player is on a gamepad; without one
        // the keyboard keys are reset.
        if (has_guid(model, p)) {
            const StorePath store = psx_store();
            if (!store.text[0]) return true;
            vxl_psx_pad_binds_reset(store.text, guid_of(model, p));
        } else {
            vxl_psx_binds_reset(psx_keys_path(), p);
        }
        break;
    case kModuleN64:
        if (!player_in(player, kRedavaLauncherPlayers)) return true;
        // Unlike PSX, the N64 resets its pad side only for a player on a gamepad with a GUID, and
        // then also clears input.cfg's device 1.
        if (on_gamepad(model, p) && has_guid(model, p)) {
            const StorePath store = n64_store();
            if (!store.text[0]) return true;
            vxl_n64_pad_binds_reset(store.text, guid_of(model, p));
            vxl_n64_binds_reset_device(n64_cfg_path(), 1);
        } else {
            vxl_n64_binds_reset_device(n64_cfg_path(), 0);
        }
        // All players are refreshed because device 0 is shared; the return skips the single-player
        // reload below.
        launcher_binds_refresh(model);
        return true;
    case kModuleNes:
        if (!nes_file_used(model) || !player_in(player, kRedavaLauncherPlayers)) return true;
        vxl_nes_binds_reset(nes_path(), p);
        break;
    case kModuleGenesis:
        if (!player_in(player, 2)) return true;
        vxl_genesis_binds_reset(genesis_path(), p);
        break;
    case kModuleGb:
        if (player != 1) return true;
        vxl_gb_binds_reset(gb_path());
        break;
    }
    // Every module that broke out of the switch shows the reset player's new bindings.
    reload_player_display(model, player);
    return true;
}

void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherGamepadInfo *pads,
                                           int count) {
    if (is_snes(model)) snes_gamepad_hydrate(model, pads, count);
}

void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherGamepadInfo *pads,
                                         int count) {
    if (!is_psx(model)) return;
    const StorePath store = psx_store();
    if (!store.text[0]) return;
    // Only the players the model shows are synced; hidden ones keep their sources.
    const int players = launcher_model_visible_player_count(model);
    for (int i = 0; i < players; i++) {
        if (!on_gamepad(model, i)) continue;
        if (!has_guid(model, i))
            sync_pad_without_guid(model, i, store.text, pads, count);
        else
            sync_pad_with_guid(model, i, store.text, connected_pad(guid_of(model, i), pads, count));
    }
}

// Two passes in order: first every gamepad player without a GUID gets a pad, then every gamepad
// player with a GUID gets its profile saved.
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherGamepadInfo *pads,
                                       int count) {
    if (!is_psx(model)) return;
    const StorePath store = psx_store();
    if (!store.text[0]) return;
    // Pads for gamepad players without one, in player order.
    for (int i = 0; pads && count > 0 && i < kRedavaLauncherPlayers; i++) {
        if (!on_gamepad(model, i) || has_guid(model, i)) continue;
        const LauncherGamepadInfo *chosen = &pads[0];
        // A pad counts as used only by an earlier player: player 0 always takes the first pad, and
        // with pads A and B two GUID-less players get A then B; when all are used the first pad is
        // taken again.
        for (int k = 0; i > 0 && k < count; k++) {
            bool used = false;
            for (int j = 0; j < i && !used; j++)
                used = on_gamepad(model, j) && !strcmp(guid_of(model, j), pads[k].guid);
            if (!used) {
                chosen = &pads[k];
                break;
            }
        }
        launcher_model_set_source(model, i, 2, (int)chosen->instance_id, chosen->name,
                                  chosen->guid);
    }
    // A profile for every gamepad player, so the game finds each pad.
    for (int i = 0; i < kRedavaLauncherPlayers; i++) {
        if (!on_gamepad(model, i) || !has_guid(model, i)) continue;
        const char *guid = guid_of(model, i);
        if (const LauncherGamepadInfo *pad = connected_pad(guid, pads, count)) {
            // A connected pad's name replaces the shown one, even the placeholder, which the name
            // choice below then passes over.
            copy_name(model->pad_names[i], sizeof(model->pad_names[i]), pad->name);
            set_instance(model, i, pad);
        }
        char name[64];
        const int custom = vxl_psx_pad_binds_name_is_custom(store.text, guid);
        if (custom) {
            vxl_psx_pad_binds_name(store.text, guid, name, sizeof(name));
            // A custom name that reads back empty gives way to the default pad name.
            if (!name[0]) default_pad_name(guid, name);
        } else if (is_a_name(model->pad_names[i])) {
            copy_name(name, sizeof(name), model->pad_names[i]);
        } else {
            default_pad_name(guid, name);
        }
        // The deadzone is saved clamped to 0..100 whatever the settings hold.
        vxl_psx_pad_binds_save_profile(store.text, guid, name, custom,
                                       clamp_percent(model->settings.deadzone[i]));
    }
}

// Non-SNES profiles answer 0; the 1-based player is passed on 0-based.
int launcher_binds_snes_profile_exists(LauncherModel *model, int player) {
    return is_snes(model) ? snes_gamepad_profile_exists(model, player - 1) : 0;
}

void launcher_binds_save_snes_gamepad(LauncherModel *model, int player) {
    if (is_snes(model)) snes_gamepad_save_profile(model, player - 1);
}

void launcher_binds_rename_snes_gamepad(LauncherModel *model, int player, const char *name) {
    if (is_snes(model)) snes_gamepad_rename_profile(model, player - 1, name);
}

void launcher_binds_delete_snes_gamepad(LauncherModel *model, int player) {
    if (is_snes(model)) snes_gamepad_delete_profile(model, player - 1);
}

void launcher_binds_apply_snes_pad_profile(LauncherModel *model, int player) {
    // The display is reloaded only when applying the profile succeeded.
    if (is_snes(model) && snes_gamepad_apply_profile(model, player - 1))
        reload_player_display(model, player);
}

// The PlayStation's pad profiles live in input.ini beside its keybinds.ini.
void launcher_binds_hydrate_psx_pad_names(LauncherModel *model) {
    if (!is_psx(model)) return;
    const StorePath store = psx_store();
    if (!store.text[0]) return;
    for (int i = 0; i < kRedavaLauncherPlayers; i++) {
        // Only players on a gamepad with a GUID and no usable name are filled; a name already
        // shown is kept.
        if (!on_gamepad(model, i) || !has_guid(model, i) || is_a_name(model->pad_names[i]))
            continue;
        char name[64];
        vxl_psx_pad_binds_name(store.text, guid_of(model, i), name, sizeof(name));
        if (!is_a_name(name)) default_pad_name(guid_of(model, i), name);
        copy_name(model->pad_names[i], sizeof(model->pad_names[i]), name);
    }
}

void launcher_binds_apply_psx_pad_profile(LauncherModel *model, int player_index) {
    if (!is_psx(model)) return;
    // This takes a 0-based index, clamped to 0..7, unlike the 1-based players of the other calls.
    const int i = player_index < 0 ? 0 : player_index > 7 ? 7 : player_index;
    if (!on_gamepad(model, i) || !has_guid(model, i)) return;
    const StorePath store = psx_store();
    if (!store.text[0]) return;
    char name[64];
    vxl_psx_pad_binds_name(store.text, guid_of(model, i), name, sizeof(name));
    if (is_a_name(name)) copy_name(model->pad_names[i], sizeof(model->pad_names[i]), name);
    // The deadzone is taken from the store as it is, without clamping.
    model->settings.deadzone[i] = vxl_psx_pad_binds_deadzone(store.text, guid_of(model, i));
    reload_player_display(model, i + 1);
}

namespace {

// The save of a pad profile, alike for both stores: the player's own name
// (or the default pad name), whether the stored name is the player's, the
// deadzone in 0..100.
using SaveProfileFn = void (*)(const char *, const char *, const char *, int, int);
using IsCustomFn = int (*)(const char *, const char *);

// The name is resolved once and written both to the store and back to the model, so a placeholder
// is replaced by the default name on screen too.
void save_pad_profile(LauncherModel *model, int player, const StorePath &store, SaveProfileFn save,
                      IsCustomFn is_custom) {
    const int i = player - 1;
    const char *guid = guid_of(model, i);
    char name[64];
    if (is_a_name(model->pad_names[i]))
        copy_name(name, sizeof(name), model->pad_names[i]);
    else
        default_pad_name(guid, name);
    // The stored custom flag is kept as the store has it, so saving does not turn a pad's own name
    // into a custom one.
    save(store.text, guid, name, is_custom(store.text, guid),
         clamp_percent(model->settings.deadzone[i]));
    copy_name(model->pad_names[i], sizeof(model->pad_names[i]), name);
}

// A rename needs a GUID and a name the file can hold on one line.
bool rename_allowed(const LauncherModel *model, int player, const char *name) {
    // Line breaks are refused so the name stays on one line of the store; being on a gamepad is
    // not required.
    return player_in(player, kRedavaLauncherPlayers) && has_guid(model, player - 1) && name &&
           name[0] && !strpbrk(name, "\r\n");
}

// The pad's profile is forgotten and its players go to the keyboard.
void delete_pad_profile(LauncherModel *model, int player, const StorePath &store,
                        void (*forget)(const char *, const char *)) {
    // The GUID is copied out of the model before any player's source changes, so every comparison
    // uses the deleted pad's GUID.
    char guid[sizeof(model->settings.pad_guid[0])];
    copy_name(guid, sizeof(guid), guid_of(model, player - 1));
    forget(store.text, guid);
    switch_pad_players_to_keyboard(model, guid);
    launcher_binds_refresh(model);
}

bool gamepad_with_guid(const LauncherModel *model, int player) {
    return player_in(player, kRedavaLauncherPlayers) && on_gamepad(model, player - 1) &&
           has_guid(model, player - 1);
}

} // namespace

// Needs the player on a gamepad with a GUID, unlike delete, which needs only the GUID.
void launcher_binds_save_psx_gamepad(LauncherModel *model, int player) {
    if (!is_psx(model) || !gamepad_with_guid(model, player)) return;
    const StorePath store = psx_store();
    if (!store.text[0]) return;
    save_pad_profile(model, player, store, vxl_psx_pad_binds_save_profile,
                     vxl_psx_pad_binds_name_is_custom);
    reload_player_display(model, player);
}

void launcher_binds_rename_psx_gamepad(LauncherModel *model, int player, const char *name) {
    if (!is_psx(model) || !rename_allowed(model, player, name)) return;
    const StorePath store = psx_store();
    if (!store.text[0]) return;
    // The store is renamed first, then the shown name follows.
    vxl_psx_pad_binds_rename(store.text, guid_of(model, player - 1), name);
    copy_name(model->pad_names[player - 1], sizeof(model->pad_names[0]), name);
}

void launcher_binds_delete_psx_gamepad(LauncherModel *model, int player) {
    if (!is_psx(model) || !player_in(player, kRedavaLauncherPlayers) ||
        !has_guid(model, player - 1))
        return;
    const StorePath store = psx_store();
    if (store.text[0]) delete_pad_profile(model, player, store, vxl_psx_pad_binds_delete);
}

// Saves the whole PSX keys file, then shows this player's bindings.
void launcher_binds_save_psx_keyboard(LauncherModel *model, int player) {
    if (!is_psx(model) || !player_in(player, kRedavaLauncherPlayers)) return;
    vxl_psx_binds_save(psx_keys_path());
    reload_player_display(model, player);
}

int launcher_binds_psx_known_count(void) {
    // Answers for the loaded profile, not the model's current one: 0 unless the last load was PSX.
    if (g_loaded_module != kModulePsx) return 0;
    const StorePath store = psx_store();
    return store.text[0] ? vxl_psx_pad_binds_known_count(store.text) : 0;
}

// On refusal both outputs are emptied, when given room, and 0 is returned.
int launcher_binds_psx_known_at(int index, char *guid, int guid_size, char *name, int name_size) {
    const StorePath store = psx_store();
    if (g_loaded_module != kModulePsx || !store.text[0]) {
        if (guid && guid_size > 0) guid[0] = 0;
        if (name && name_size > 0) name[0] = 0;
        return 0;
    }
    return vxl_psx_pad_binds_known_at(store.text, index, guid, guid_size, name, name_size);
}

// A null or empty GUID is never custom.
int launcher_binds_psx_name_is_custom(const char *guid) {
    if (g_loaded_module != kModulePsx || !guid || !guid[0]) return 0;
    const StorePath store = psx_store();
    return store.text[0] ? vxl_psx_pad_binds_name_is_custom(store.text, guid) : 0;
}

// The N64's pad profiles live in input.ini beside its input.cfg.
void launcher_binds_save_n64_gamepad(LauncherModel *model, int player) {
    // All players are refreshed since their keyboard labels share input.cfg's device 0.
    if (!is_n64(model) || !gamepad_with_guid(model, player)) return;
    const StorePath store = n64_store();
    if (!store.text[0]) return;
    save_pad_profile(model, player, store, vxl_n64_pad_binds_save_profile,
                     vxl_n64_pad_binds_name_is_custom);
    launcher_binds_refresh(model);
}

void launcher_binds_rename_n64_gamepad(LauncherModel *model, int player, const char *name) {
    if (!is_n64(model) || !rename_allowed(model, player, name)) return;
    const StorePath store = n64_store();
    if (!store.text[0]) return;
    vxl_n64_pad_binds_rename(store.text, guid_of(model, player - 1), name);
    copy_name(model->pad_names[player - 1], sizeof(model->pad_names[0]), name);
}

void launcher_binds_delete_n64_gamepad(LauncherModel *model, int player) {
    if (!is_n64(model) || !player_in(player, kRedavaLauncherPlayers) ||
        !has_guid(model, player - 1))
        return;
    const StorePath store = n64_store();
    if (store.text[0]) delete_pad_profile(model, player, store, vxl_n64_pad_binds_delete);
}
