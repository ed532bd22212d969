// The launcher's binding facade: paths, the choice of module by profile id,
// the label tables and the capture results (see launcher_binds.h).
#include "launcher/binds/launcher_binds.h"

#include "host/host_keys.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/binds/launcher_ini.h"
#include "launcher/binds/snes_gamepad.h"
#include "launcher/binds/virel_keybinds.h"
#include "launcher/launcher_model.h"

#include <stdio.h>
#include <string.h>

namespace {

// The two paths launcher_binds_load was given, kept as pointers.
const char *g_launcher_config_path;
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
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

const char *const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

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
    return module == kModuleGba ? kGbaKbIndex : kKbIndexSnes;
}

bool uses_generic_file(BindsModule module) {
    return module == kModuleGeneric || module == kModuleSnes || module == kModuleGba;
}

void reload_player_display(LauncherModel *model, int player) {
    const BindsModule module = module_of(model);
    if (!uses_generic_file(module) || player < 1 || player > 2) return;
    int count;
    const int *order = generic_order(module, &count);
    for (int i = 0; i < count; i++)
        launcher_binds_key_label(virel_keybinds_get_button(player, order[i]),
                                 model->key_labels[player - 1][i]);
    if (module == kModuleSnes) snes_gamepad_fill_labels(model, player - 1);
}

bool is_snes(const LauncherModel *model) {
    return model && module_of(model) == kModuleSnes;
}

} // namespace

const char *launcher_binds_config_path(void) {
    return g_launcher_config_path && g_launcher_config_path[0] ? g_launcher_config_path
                                                               : "config.ini";
}

const char *launcher_binds_keybinds_path(void) {
    return g_launcher_keybinds_path;
}

void launcher_binds_key_label(int32_t code, char out[32]) {
    const char *name = "(unbound)";
    if (code >= kLauncherBindsMouseFirst && code <= kLauncherBindsMouseLast)
        name = kMouseNames[code - kLauncherBindsMouseFirst];
    else if (code != 0 && host_keys_scancode_name(code)[0])
        name = host_keys_scancode_name(code);
    snprintf(out, 32, "%s", name);
}

void launcher_binds_load(LauncherModel *model, const char *config_path, const char *binds_path) {
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = binds_path;
    switch (module_of(model)) {
    case kModuleGeneric:
    case kModuleSnes:
    case kModuleGba:
        // The generic file is always the one beside the program.
        virel_keybinds_init(nullptr);
        break;
    case kModulePsx:
    case kModuleN64:
    case kModuleNes:
    case kModuleGenesis:
    case kModuleGb: break;
    }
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
    (void)model;
}

void launcher_binds_set_button(LauncherModel *model, int player, int button, int32_t code) {
    const BindsModule module = module_of(model);
    if (!model || !uses_generic_file(module) || player < 1 || player > 2) return;
    int count;
    const int *order = generic_order(module, &count);
    if (button < 0 || button >= count) return;
    virel_keybinds_set_button(player, order[button], code);
    virel_keybinds_save();
    launcher_binds_key_label(code, model->key_labels[player - 1][button]);
}

void launcher_binds_set_button_slot(LauncherModel *model, int player, int action, int slot,
                                    int32_t code) {
    (void)model, (void)player, (void)action, (void)slot, (void)code;
}

void launcher_binds_set_pad_button(LauncherModel *model, int player, int button, int kind, int code,
                                   int value) {
    if (is_snes(model) && player >= 1 && player <= 2)
        snes_gamepad_set_button(model, player - 1, button, kind, code, value);
}

void launcher_binds_set_field(LauncherModel *model, int player, int input, int slot, int kind,
                              int value) {
    (void)model, (void)player, (void)input, (void)slot, (void)kind, (void)value;
}

void launcher_binds_set_hotkey(LauncherModel *model, int hotkey, int32_t keycode,
                               uint16_t modifiers) {
    if (!model) return;
    launcher_hotkeys_set(model->hotkey_labels, launcher_binds_config_path(), hotkey, keycode,
                         modifiers);
}

void launcher_binds_set_camera(LauncherModel *model, int action, int32_t code) {
    (void)model, (void)action, (void)code;
}

void launcher_binds_reset_camera(LauncherModel *model) {
    (void)model;
}

void launcher_binds_set_zapper(int follows_mouse, int crosshair) {
    const char *path = g_launcher_keybinds_path && g_launcher_keybinds_path[0]
                           ? g_launcher_keybinds_path
                           : "keybinds.ini";
    launcher_ini_kv_write(path, "zapper", "mouse", follows_mouse ? "true" : "false");
    launcher_ini_kv_write(path, "zapper", "crosshair", crosshair ? "true" : "false");
}

void launcher_binds_reset_player(LauncherModel *model, int player) {
    const BindsModule module = module_of(model);
    if (!model || !uses_generic_file(module) || player < 1 || player > 2) return;
    virel_keybinds_reset_player(player);
    virel_keybinds_save();
    if (module == kModuleSnes) snes_gamepad_reset_player(player - 1);
    reload_player_display(model, player);
}

void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherGamepadInfo *pads,
                                           int count) {
    if (is_snes(model)) snes_gamepad_hydrate(model, pads, count);
}

void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherGamepadInfo *pads,
                                         int count) {
    (void)model, (void)pads, (void)count;
}

void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherGamepadInfo *pads,
                                       int count) {
    (void)model, (void)pads, (void)count;
}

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
    if (is_snes(model) && snes_gamepad_apply_profile(model, player - 1))
        reload_player_display(model, player);
}

// The PlayStation and N64 profile operations belong to their pad stores.
void launcher_binds_hydrate_psx_pad_names(LauncherModel *model) {
    (void)model;
}

void launcher_binds_apply_psx_pad_profile(LauncherModel *model, int player_index) {
    (void)model, (void)player_index;
}

void launcher_binds_save_psx_gamepad(LauncherModel *model, int player) {
    (void)model, (void)player;
}

void launcher_binds_rename_psx_gamepad(LauncherModel *model, int player, const char *name) {
    (void)model, (void)player, (void)name;
}

void launcher_binds_delete_psx_gamepad(LauncherModel *model, int player) {
    (void)model, (void)player;
}

void launcher_binds_save_psx_keyboard(LauncherModel *model, int player) {
    (void)model, (void)player;
}

int launcher_binds_psx_known_count(void) {
    return 0;
}

int launcher_binds_psx_known_at(int index, char *guid, int guid_size, char *name, int name_size) {
    (void)index, (void)guid, (void)guid_size, (void)name, (void)name_size;
    return 0;
}

int launcher_binds_psx_name_is_custom(const char *guid) {
    (void)guid;
    return 0;
}

void launcher_binds_save_n64_gamepad(LauncherModel *model, int player) {
    (void)model, (void)player;
}

void launcher_binds_rename_n64_gamepad(LauncherModel *model, int player, const char *name) {
    (void)model, (void)player, (void)name;
}

void launcher_binds_delete_n64_gamepad(LauncherModel *model, int player) {
    (void)model, (void)player;
}
