// Controller sources and binding capture (see launcher_sources.h).
#include "launcher/launcher_sources.h"

#include "launcher/launcher_media_files.h"
#include "launcher/launcher_model.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

// Map-all uses this as its visiting order: step k captures button kPsxGamepadBindOrder[k], so step
// 4 captures button 16 and step 8 captures button 6. Each index from 0 to 23 appears exactly once,
// so a full run reaches every button slot once.
const int32_t kPsxGamepadBindOrder[24] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                          20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};

namespace {

// Read only through launcher_button_name, which bounds its index to 0..11 to match these twelve
// entries.
const char *const kButtonNames[] = {"Up", "Down", "Left", "Right", "A",     "B",
                                    "X",  "Y",    "L",    "R",     "Start", "Select"};
// Read only through launcher_hotkey_name. Its bound of 0..17 matches these eighteen entries and
// the range that launcher_model_begin_hk_capture accepts.
const char *const kHotkeyNames[] = {"Fullscreen",
                                    "Reset",
                                    "Pause",
                                    "Pause (dimmed)",
                                    "Fast-forward",
                                    "Window bigger",
                                    "Window smaller",
                                    "Volume up",
                                    "Volume down",
                                    "FPS readout",
                                    "Toggle renderer",
                                    "Solar level up",
                                    "Solar level down",
                                    "Resume live solar",
                                    "Rewind",
                                    "Save states menu",
                                    "Open launcher",
                                    "Fast-forward toggle"};

// Clamps rather than rejects a bad player number: -3 becomes 0 and 9 becomes 7. An out-of-range
// caller therefore acts on an end slot.
int player_index(int player) {
    return std::clamp(player, 0, 7);
}

// Returns the list only when a profile exists with a non-null list and a positive count. In that
// case *count receives the length. Otherwise it returns null and leaves *count untouched, so
// callers preset it to 0.
const LauncherPadMode *profile_pad_modes(const LauncherModel *m, int *count) {
    const LauncherSystemProfile *p = m->system_profile;
    if (!p || !p->pad_modes || p->pad_mode_count <= 0) return nullptr;
    *count = p->pad_mode_count;
    return p->pad_modes;
}

// Both pad-mode switches are on and the profile has no pad-mode list.
int pad_modes_on(const LauncherModel *m) {
    // The count is needed only as an out-parameter; only whether a list exists matters here.
    int count = 0;
    return m->pad_modes_offered && m->pad_mode_switch_offered && !profile_pad_modes(m, &count);
}

// Drops player p's pad from the model's live state (instance id and display name) and from the
// settings record (stored instance and GUID). Afterwards neither the screen nor the settings keep
// the old pad.
void clear_pad(LauncherModel *m, int p) {
    m->pad_instance_ids[p] = 0;
    m->settings.pad_instance[p] = 0;
    m->pad_names[p][0] = '\0';
    m->settings.pad_guid[p][0] = '\0';
}

// Only acts in the generic two-mode case. Keyboard (source 1) forces mode 2 and gamepad (source 2)
// forces mode 1. Source 0 leaves the mode as it was.
void follow_source_with_mode(LauncherModel *m, int p) {
    if (!pad_modes_on(m)) return;
    const int source = m->settings.player_source[p];
    if (source == 1)
        m->settings.pad_mode[p] = 2;
    else if (source == 2)
        m->settings.pad_mode[p] = 1;
}

// Shared start for button and assist captures. It turns off hotkey and camera capture so only one
// capture kind is live. It also clears capture_assist, so an assist capture must set that flag
// again after this call.
void start_capture(LauncherModel *m) {
    m->capture_active = 1;
    m->capture_assist = 0;
    m->hk_capture_active = 0;
    m->camera_capture_active = 0;
    m->capture_wait_release = 1;
}

// Any slot other than 1 is stored as 0, so slot 5 captures into slot 0.
void start_button_capture(LauncherModel *m, int n, int slot, int is_pad) {
    start_capture(m);
    m->capture_index = n;
    m->capture_slot = slot == 1 ? 1 : 0;
    m->capture_is_pad = static_cast<uint8_t>(is_pad);
}

// True only for the current player when its source is gamepad and a GUID is stored. Map-all uses
// this to choose pad capture over key capture.
int uses_pad_with_guid(const LauncherModel *m) {
    const int p = player_index(m->current_player);
    return m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0] != '\0';
}

// Needs an exact, case-sensitive match with "psx". A missing profile or profile id answers 0.
int is_psx(const LauncherModel *m) {
    return m->system_profile && m->system_profile->profile_id &&
           strcmp(m->system_profile->profile_id, "psx") == 0;
}

} // namespace

// A negative source sets source 0 and clears the pad, and a source above 2 is capped at 2. For a
// gamepad, pad_instance keeps instance + 1, so instance 0 is stored as 1 and 0 means no pad. A
// null name becomes "Gamepad". Sources 0 and 1 clear any pad. Finally the pad mode follows the new
// source.
void launcher_model_set_source(LauncherModel *model, int player, int source, int instance,
                               const char *name, const char *guid) {
    if (!model) return;
    const int p = player_index(player);
    RedavaLauncherCSettings &s = model->settings;
    if (source < 0) {
        s.player_source[p] = 0;
        clear_pad(model, p);
        return;
    }
    s.player_source[p] = std::min(source, 2);
    if (s.player_source[p] == 2) {
        model->pad_instance_ids[p] = instance;
        s.pad_instance[p] = instance + 1;
        safe_copy(model->pad_names[p], sizeof(model->pad_names[p]), name ? name : "Gamepad");
        safe_copy(s.pad_guid[p], sizeof(s.pad_guid[p]), guid);
    } else {
        clear_pad(model, p);
    }
    follow_source_with_mode(model, p);
}

int launcher_model_cycle_player_src(LauncherModel *model, int player) {
    if (!model) return 0;
    const int p = player_index(player);
    int &source = model->settings.player_source[p];
    // Steps 0→1→2→0. The added 3 and second modulo keep the result in 0..2 even when the stored
    // source is negative. For example, -2 gives (-1 % 3 + 3) % 3 = 2.
    source = ((source + 1) % 3 + 3) % 3;
    follow_source_with_mode(model, p);
    return source;
}

// Only two players have pad modes: a player of 0 or less maps to 0, and any other player maps to
// 1. With a profile list, the mode changes only when it equals a listed id. Without a list, a
// keyboard player accepts only mode 2. Others get the mode clamped to 1..2, so 0 or -1 gives 1 and
// 7 gives 2.
void launcher_model_set_pad_mode(LauncherModel *model, int player, int mode) {
    if (!model || !model->pad_modes_offered || !model->pad_mode_switch_offered) return;
    const int p = player <= 0 ? 0 : 1;
    int count = 0;
    if (const LauncherPadMode *modes = profile_pad_modes(model, &count)) {
        for (int i = 0; i < count; ++i) {
            if (modes[i].id == mode) {
                model->settings.pad_mode[p] = mode;
                return;
            }
        }
        return;
    }
    if (model->settings.player_source[p] == 1) {
        if (mode == 2) model->settings.pad_mode[p] = 2;
        return;
    }
    model->settings.pad_mode[p] = mode <= 0 ? 1 : std::min(mode, 2);
}

// Starts from the profile's pad_button_count. When the profile lists modes, the count is replaced
// by the button_count of the mode matching the player's pad mode; if ids repeat, the last match
// wins. The result is clamped to 0..kRedavaLauncherPadButtons. With no model or profile the answer
// is 12.
int launcher_model_active_button_count(const LauncherModel *model, int player) {
    if (!model || !model->system_profile) return 12;
    int count = model->system_profile->pad_button_count;
    int mode_count = 0;
    if (const LauncherPadMode *modes = profile_pad_modes(model, &mode_count)) {
        const int mode = model->settings.pad_mode[player <= 0 ? 0 : 1];
        for (int i = 0; i < mode_count; ++i)
            if (modes[i].id == mode) count = modes[i].button_count;
    }
    return std::clamp(count, 0, static_cast<int>(kRedavaLauncherPadButtons));
}

void launcher_model_deadzone_delta(LauncherModel *model, int player, int delta) {
    if (!model) return;
    int &v = model->settings.deadzone[player_index(player)];
    // Keeps the deadzone within 0..100: 95 plus 10 gives 100, and 3 minus 10 gives 0.
    v = std::clamp(v + delta, 0, 100);
}

void launcher_model_set_deadzone(LauncherModel *model, int player, int value) {
    if (model) model->settings.deadzone[player_index(player)] = std::clamp(value, 0, 100);
}

// Ignored unless a mouse is offered. It forces player 0 to keyboard, drops its pad and, in the
// generic pad-mode case, sets mode 2. This happens even when `on` is 0, so turning the mouse off
// still leaves player 0 on keyboard.
void launcher_model_set_mouse_source(LauncherModel *model, int on) {
    if (!model || !model->mouse_offered) return;
    model->settings.player_source[0] = 1;
    clear_pad(model, 0);
    if (pad_modes_on(model)) model->settings.pad_mode[0] = 2;
    model->settings.mouse_source = on != 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel *model, float value) {
    // Sensitivity is clamped to 0.01..0.5.
    if (model) model->settings.mouse_sensitivity = std::clamp(value, 0.01f, 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel *model) {
    if (model) model->settings.mouse_invert_x = !model->settings.mouse_invert_x;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel *model) {
    if (model) model->settings.mouse_invert_y = !model->settings.mouse_invert_y;
}

void launcher_model_set_mouse_bind(LauncherModel *model, int index, int button) {
    // Only mouse binds 0..2 are accepted. Any negative button is stored as -1.
    if (!model || index < 0 || index > 2) return;
    model->settings.mouse_binds[index] = button < 0 ? -1 : button;
}

// Ignored unless gyro is offered; the value is clamped to 0.25..4.0.
void launcher_model_set_gyro_sensitivity(LauncherModel *model, float value) {
    if (model && model->gyro_offered)
        model->settings.gyro_sensitivity = std::clamp(value, 0.25f, 4.0f);
}

// Turning skip off takes effect at once. Turning it on only opens the confirmation;
// launcher_model_skip_confirm then sets the flag and closes the confirmation.
void launcher_model_request_skip_toggle(LauncherModel *model) {
    if (!model) return;
    if (model->settings.skip_launcher)
        model->settings.skip_launcher = 0;
    else
        model->skip_confirm_open = 1;
}

void launcher_model_skip_confirm(LauncherModel *model) {
    if (!model) return;
    model->settings.skip_launcher = 1;
    model->skip_confirm_open = 0;
}

void launcher_model_skip_cancel(LauncherModel *model) {
    if (model) model->skip_confirm_open = 0;
}

// When n is outside the active button count, nothing starts and the count itself is returned: with
// 12 buttons, n = 12 returns 12.
int launcher_model_begin_capture_slot(LauncherModel *model, int n, int slot) {
    if (!model) return 0;
    const int count = launcher_model_active_button_count(model, model->current_player);
    if (n < 0 || n >= count) return count;
    start_button_capture(model, n, slot, 0);
    return 1;
}

int launcher_model_begin_capture(LauncherModel *model, int n) {
    return launcher_model_begin_capture_slot(model, n, 0);
}

// An out-of-range n starts nothing. However, if a capture is already active, it is switched to
// expect a pad press.
int launcher_model_begin_pad_capture(LauncherModel *model, int n) {
    if (!model) return 0;
    const int count = launcher_model_active_button_count(model, model->current_player);
    if (n < 0 || n >= count) {
        if (model->capture_active) model->capture_is_pad = 1;
        return count;
    }
    start_button_capture(model, n, 0, 1);
    return 1;
}

// Requires host bindings. n must be below both assist_count and kRedavaLauncherAssistShortcuts.
// The assist flag is set after start_button_capture because start_capture clears it.
void launcher_model_begin_assist_capture(LauncherModel *model, int n, int is_pad) {
    if (!model || !model->host_bindings) return;
    if (n < 0 ||
        n >= std::min(model->assist_count, static_cast<int32_t>(kRedavaLauncherAssistShortcuts)))
        return;
    start_button_capture(model, n, 0, is_pad != 0);
    model->capture_assist = 1;
}

// Acts only while a key capture (not a pad capture) is active. An assist capture writes that
// shortcut's key. Otherwise the key goes into the current player's bindings, and only when the
// index is below that player's active button count. The capture itself is left active.
void launcher_model_set_captured_key(LauncherModel *model, int key) {
    if (!model || !model->capture_active || model->capture_is_pad) return;
    const int n = model->capture_index;
    if (model->capture_assist) {
        if (n >= 0 && n < kRedavaLauncherAssistShortcuts) model->settings.assist_key_binds[n] = key;
        return;
    }
    const int p = player_index(model->current_player);
    if (n >= 0 && n < launcher_model_active_button_count(model, p))
        model->settings.key_binds[p][n] = key;
}

// Pad counterpart of launcher_model_set_captured_key: it acts only while a pad capture is active
// and applies the same index checks.
void launcher_model_set_captured_pad(LauncherModel *model, int button) {
    if (!model || !model->capture_active || !model->capture_is_pad) return;
    const int n = model->capture_index;
    if (model->capture_assist) {
        if (n >= 0 && n < kRedavaLauncherAssistShortcuts)
            model->settings.assist_pad_binds[n] = button;
        return;
    }
    const int p = player_index(model->current_player);
    if (n >= 0 && n < launcher_model_active_button_count(model, p))
        model->settings.pad_binds[p][n] = button;
}

// assist_chord_shortcut is stored 1-based, and 0 or less means there is no chord shortcut. On the
// chord shortcut, button 3 gives 1000 + 8 = 1008. On any other shortcut, button 3 gives 4.
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *model, int n,
                                                     int button) {
    if (button < 0 || button >= 32) return 0;
    if (model && model->assist_chord_shortcut > 0 && n == model->assist_chord_shortcut - 1)
        return 1000 + (1 << button);
    return button + 1;
}

// Also ends any map-all run and resets its step. Hotkey and camera capture are left as they are.
void launcher_model_cancel_capture(LauncherModel *model) {
    if (!model) return;
    model->capture_active = 0;
    model->capture_assist = 0;
    model->capture_is_pad = 0;
    model->map_all_active = 0;
    model->map_all_on_pad = 0;
    model->map_all_step = 0;
}

// Accepts 0..17, the same range as the hotkey names. It switches off button and camera capture.
void launcher_model_begin_hk_capture(LauncherModel *model, int n) {
    if (!model || n < 0 || n > 17) return;
    model->capture_active = 0;
    model->camera_capture_active = 0;
    model->hk_capture_active = 1;
    model->hk_capture_index = n;
}

void launcher_model_cancel_hk_capture(LauncherModel *model) {
    if (model) model->hk_capture_active = 0;
}

void launcher_model_begin_camera_capture(LauncherModel *model, int n) {
    // Accepts 0..11, and switches off button and hotkey capture.
    if (!model || n < 0 || n > 11) return;
    model->capture_active = 0;
    model->capture_is_pad = 0;
    model->hk_capture_active = 0;
    model->camera_capture_active = 1;
    model->camera_capture_index = n;
}

void launcher_model_cancel_camera_capture(LauncherModel *model) {
    if (model) model->camera_capture_active = 0;
}

// Needs host bindings and a stored defaults record. It copies one player's default key and pad
// bindings over that player's current ones.
void launcher_model_reset_player_bindings(LauncherModel *model, int player) {
    if (!model || !model->host_bindings || !model->has_defaults) return;
    const int p = player_index(player);
    memcpy(model->settings.key_binds[p], model->defaults.key_binds[p],
           sizeof(model->settings.key_binds[p]));
    memcpy(model->settings.pad_binds[p], model->defaults.pad_binds[p],
           sizeof(model->settings.pad_binds[p]));
}

// Unlike the per-player reset, this does not require has_defaults; it copies from the model's
// assist default arrays.
void launcher_model_reset_assist_bindings(LauncherModel *model) {
    if (!model || !model->host_bindings) return;
    memcpy(model->settings.assist_key_binds, model->assist_default_key_binds,
           sizeof(model->settings.assist_key_binds));
    memcpy(model->settings.assist_pad_binds, model->assist_default_pad_binds,
           sizeof(model->settings.assist_pad_binds));
}

// Runs only under the "psx" profile. It starts at step 0, and kPsxGamepadBindOrder[0] is button 0,
// so it begins a capture of button 0 on the pad or the keyboard.
void launcher_model_begin_map_all(LauncherModel *model) {
    if (!model || !is_psx(model)) return;
    model->map_all_step = 0;
    model->map_all_active = 1;
    model->map_all_on_pad = 0;
    if (uses_pad_with_guid(model))
        launcher_model_begin_pad_capture(model, 0);
    else
        launcher_model_begin_capture(model, 0);
}

// Each call advances one step. The call after step 23 ends both the run and the capture. Step k
// targets kPsxGamepadBindOrder[k]; if that button is at or above the active count, no new capture
// is started for the step. The pad-or-key choice is made again at every step.
void launcher_model_map_all_advance(LauncherModel *model) {
    if (!model || !model->map_all_active) return;
    model->map_all_step += 1;
    if (model->map_all_step > 23) {
        model->map_all_on_pad = 0;
        model->map_all_step = 0;
        model->capture_active = 0;
        model->capture_is_pad = 0;
        model->map_all_active = 0;
        return;
    }
    const int button = kPsxGamepadBindOrder[model->map_all_step];
    if (button >= launcher_model_active_button_count(model, model->current_player)) return;
    if (uses_pad_with_guid(model)) {
        model->map_all_on_pad = 1;
        launcher_model_begin_pad_capture(model, button);
    } else {
        model->map_all_on_pad = 0;
        launcher_model_begin_capture(model, button);
    }
}

const char *launcher_model_scale_label(const LauncherModel *model) {
    // The returned text lives in this static buffer and is overwritten by the next call. A missing
    // model, or a scale of 0 or less, shows "1x".
    static char buffer[16];
    const int scale = model ? model->settings.window_scale : 1;
    snprintf(buffer, sizeof(buffer), "%dx", scale > 0 ? scale : 1);
    return buffer;
}

const char *launcher_model_freq_label(const LauncherModel *model) {
    static char buffer[24];
    // A missing model shows "0 Hz".
    snprintf(buffer, sizeof(buffer), "%d Hz", model ? model->settings.audio_freq : 0);
    return buffer;
}

// Player 0 on keyboard reads "Keyboard + Mouse" only when a mouse is both offered and chosen. For
// a gamepad, a real device name comes first. If the name is empty or is the "Gamepad" placeholder,
// the stored GUID is shown, and failing that, "Gamepad".
const char *launcher_model_player_src_label(const LauncherModel *model, int player) {
    if (!model) return "None";
    const int p = player_index(player);
    const int source = model->settings.player_source[p];
    if (source <= 0) return "None";
    if (source == 1)
        return p == 0 && model->mouse_offered && model->settings.mouse_source ? "Keyboard + Mouse"
                                                                              : "Keyboard";
    const char *name = model->pad_names[p];
    if (name[0] && strcmp(name, "Gamepad") != 0) return name;
    if (model->settings.pad_guid[p][0]) return model->settings.pad_guid[p];
    return "Gamepad";
}

const char *launcher_button_name(int i) {
    return i >= 0 && i < 12 ? kButtonNames[i] : "?";
}

const char *launcher_hotkey_name(int i) {
    return i >= 0 && i < 18 ? kHotkeyNames[i] : "?";
}

// A null or empty code, or any code not listed here, gives null. For "relay_unavailable", a
// nonzero variant selects the text about a guest with no connection; zero selects the text about
// ports and endpoints.
const char *launcher_model_relay_error_text(const char *code, int variant) {
    if (!code || !code[0]) return nullptr;
    if (strcmp(code, "ice_not_connected") == 0)
        return "Couldn't start: not every player has a connection to the host yet. Wait for each "
               "seat to show connected, remove anyone stuck, and press Play again. Spectators "
               "can't join a match carried by the host.";
    if (strcmp(code, "host_relay_unproven") == 0)
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for "
               "every seat to show connected, then press Play again.";
    if (strcmp(code, "host_relay_spectators") == 0)
        return "A match carried by the host can't include spectators. Remove them and press Play "
               "again.";
    if (strcmp(code, "relay_unavailable") == 0)
        return variant ? "Couldn't start through the host. A guest has no connection to you yet. "
                         "Wait for each seat to show connected and remove any spectators."
                       : "Couldn't start through the host. A guest can't reach your port, or no "
                         "public endpoint was found. Check port forwarding/UPnP and remove any "
                         "spectators.";
    return nullptr;
}
