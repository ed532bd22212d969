// Controller sources and binding capture of the launcher model: each player's
// input source, pad mode and analog settings, the capture state telling the
// front end what the next key or pad press is for, the map-all sequence, and
// the controller page's labels. Player indices are clamped to 0..7. Label
// texts come from static buffers (main thread only).
#pragma once

#include <stdint.h>

struct LauncherModel;

// The order in which map-all visits the PlayStation pad's 24 buttons.
extern const int32_t kPsxGamepadBindOrder[24];

// Source 0 none, 1 keyboard, 2 gamepad (instance id, name, GUID); negative
// clears the player's pad. With pad modes on, keyboard selects mode 2 and a
// gamepad mode 1.
void launcher_model_set_source(LauncherModel *model, int player, int source, int instance,
                               const char *name, const char *guid);
int launcher_model_cycle_player_src(LauncherModel *model, int player);
void launcher_model_set_pad_mode(LauncherModel *model, int player, int mode);
int launcher_model_active_button_count(const LauncherModel *model, int player);
void launcher_model_deadzone_delta(LauncherModel *model, int player, int delta);
void launcher_model_set_deadzone(LauncherModel *model, int player, int value);
void launcher_model_set_mouse_source(LauncherModel *model, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel *model, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel *model);
void launcher_model_toggle_mouse_invert_y(LauncherModel *model);
void launcher_model_set_mouse_bind(LauncherModel *model, int index, int button);
void launcher_model_set_gyro_sensitivity(LauncherModel *model, float value);
void launcher_model_request_skip_toggle(LauncherModel *model);
void launcher_model_skip_confirm(LauncherModel *model);
void launcher_model_skip_cancel(LauncherModel *model);

// Captures. begin_capture and begin_pad_capture answer 1 when the capture
// started, else the current player's button count.
int launcher_model_begin_capture(LauncherModel *model, int n);
int launcher_model_begin_capture_slot(LauncherModel *model, int n, int slot);
int launcher_model_begin_pad_capture(LauncherModel *model, int n);
void launcher_model_begin_assist_capture(LauncherModel *model, int n, int is_pad);
void launcher_model_set_captured_key(LauncherModel *model, int key);
void launcher_model_set_captured_pad(LauncherModel *model, int button);
// The stored value of pad button `button` on assist shortcut n: 0 for button
// 32 or more, 1000 + 2^button on the chord shortcut, else button + 1.
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *model, int n, int button);
void launcher_model_cancel_capture(LauncherModel *model);
void launcher_model_begin_hk_capture(LauncherModel *model, int n);
void launcher_model_cancel_hk_capture(LauncherModel *model);
void launcher_model_begin_camera_capture(LauncherModel *model, int n);
void launcher_model_cancel_camera_capture(LauncherModel *model);
void launcher_model_reset_player_bindings(LauncherModel *model, int player);
void launcher_model_reset_assist_bindings(LauncherModel *model);

// Map-all (PlayStation profile only): captures every button in
// kPsxGamepadBindOrder, on the pad when the player uses one with a GUID.
void launcher_model_begin_map_all(LauncherModel *model);
void launcher_model_map_all_advance(LauncherModel *model);

const char *launcher_model_scale_label(const LauncherModel *model);
const char *launcher_model_freq_label(const LauncherModel *model);
const char *launcher_model_player_src_label(const LauncherModel *model, int player);
const char *launcher_button_name(int i);
const char *launcher_hotkey_name(int i);
// The text for a netplay start failure code, null for another code.
const char *launcher_model_relay_error_text(const char *code, int variant);
