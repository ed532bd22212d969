// The frame loop's capture table (see launcher_capture.h).
#include "launcher/ui/launcher_capture.h"

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"
#include "launcher/ui/launcher_controller_config.h"

#include <SDL.h>
#include <bit>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The SDL gamepad D-pad buttons (up, down, left, right) that the PlayStation
// profile's first four pad rows accept.
constexpr int kExpect[4] = {11, 12, 13, 14};

// The SDL gamepad button the pad labels call "select".
constexpr int kSelectButton = SDL_CONTROLLER_BUTTON_BACK;

int capture_player(const LauncherModel *m) {
    const int p = m->current_player;
    return p < 0 ? 0 : p > 7 ? 7 : p;
}

bool profile_is(const LauncherModel *m, const char *id) {
    return m->system_profile && m->system_profile->profile_id &&
           strcmp(m->system_profile->profile_id, id) == 0;
}

int binding_slots(const LauncherModel *m) {
    return m->system_profile ? m->system_profile->binding_slots : 1;
}

// The line of the last capture refused because another command holds its
// input, and the capture it belongs to (a hotkey, or a player's pad or
// keyboard row).
enum RefusedCapture { kRefusedHotkey, kRefusedPad, kRefusedKey };
struct Refusal {
    bool active;
    RefusedCapture capture;
    int index, player;
    char line[160];
};
Refusal s_refusal;

// The page the running capture started on (the view while none ran).
int s_capture_view = -1;

bool refusal_is_current(const LauncherModel *m) {
    if (!s_refusal.active) return false;
    if (s_refusal.capture == kRefusedHotkey)
        return m->hk_capture_active && m->hk_capture_index == s_refusal.index;
    return m->capture_active && (m->capture_is_pad != 0) == (s_refusal.capture == kRefusedPad) &&
           m->capture_index == s_refusal.index && capture_player(m) == s_refusal.player;
}

// Keeps a refusal for the running capture (printed when it is new).
bool keep_refusal(const LauncherModel *m, const Refusal &refusal) {
    if (!refusal_is_current(m) || strcmp(s_refusal.line, refusal.line) != 0)
        fprintf(stderr, "[vxl] %s; the capture waits for another input\n", refusal.line);
    s_refusal = refusal;
    return true;
}

// True, with the capture left running and its refusal kept, when another
// command already holds the input; false when the input is free.
bool refused_hotkey(LauncherModel *m, int32_t keycode, uint16_t modifiers) {
    Refusal refusal = {true, kRefusedHotkey, m->hk_capture_index, 0, {}};
    return launcher_binds_hotkey_taken(m, m->hk_capture_index, keycode, modifiers, refusal.line,
                                       sizeof refusal.line) &&
           keep_refusal(m, refusal);
}

bool refused_key(LauncherModel *m, int scancode) {
    Refusal refusal = {true, kRefusedKey, m->capture_index, capture_player(m), {}};
    return launcher_binds_key_taken(m, refusal.player + 1, scancode, refusal.line,
                                    sizeof refusal.line) &&
           keep_refusal(m, refusal);
}

bool refused_pad_input(LauncherModel *m, int kind, int code, int value) {
    Refusal refusal = {true, kRefusedPad, m->capture_index, capture_player(m), {}};
    return launcher_binds_pad_input_taken(m, refusal.player + 1, refusal.index, kind, code, value,
                                          refusal.line, sizeof refusal.line) &&
           keep_refusal(m, refusal);
}

// After a binding stored by a button capture: the next map-all row, or the
// end of the capture.
void button_stored(LauncherModel *m) {
    s_refusal.active = false;
    if (m->map_all_active)
        launcher_model_map_all_advance(m);
    else
        launcher_model_cancel_capture(m);
}

void clear_binding(LauncherModel *m) {
    const int player = capture_player(m) + 1;
    if (m->camera_capture_active) {
        launcher_binds_set_camera(m, m->camera_capture_index, 0);
        launcher_model_cancel_camera_capture(m);
    } else if (m->hk_capture_active) {
        launcher_binds_set_hotkey(m, m->hk_capture_index, 0, 0);
        launcher_model_cancel_hk_capture(m);
    } else if (m->capture_active) {
        if (m->capture_is_pad) {
            if (m->capture_assist)
                launcher_model_set_captured_pad(m, 0);
            else
                launcher_binds_set_pad_button(m, player, m->capture_index, 0, 0, 0);
        } else if (m->capture_assist) {
            launcher_model_set_captured_key(m, 0);
        } else if (binding_slots(m) > 1) {
            // Every profile with two slots clears the slot being captured.
            launcher_binds_set_button_slot(m, player, m->capture_index, m->capture_slot, 0);
        } else {
            launcher_binds_set_button(m, player, m->capture_index, 0);
        }
        button_stored(m);
    }
}

// The pad a pad capture listens to: the player's pad instance (the SDL
// instance id in pad_instance_ids; the settings copy's pad_instance holds
// the id + 1), else the first connected pad with the player's pad GUID.
// False: any pad counts.
bool capture_pad(const LauncherModel *m, const LauncherGamepadInfo *pads, int count,
                 uint32_t *instance) {
    const int p = capture_player(m);
    if (m->pad_instance_ids[p] != 0) {
        *instance = static_cast<uint32_t>(m->pad_instance_ids[p]);
        return true;
    }
    if (m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0] != '\0' && pads) {
        for (int i = 0; i < count; ++i)
            if (strcmp(pads[i].guid, m->settings.pad_guid[p]) == 0) {
                *instance = pads[i].instance_id;
                return true;
            }
    }
    return false;
}

// The PlayStation profile's row rules for a pad button.
bool psx_accepts_button(int row, int button) {
    if (row >= 0 && row < 4) return button == kExpect[row];
    for (int expect : kExpect)
        if (button == expect) return false;
    return true;
}

void assist_pad_event(LauncherModel *m, const SDL_Event &e) {
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e.cbutton.button;
        uint32_t mask = launcher_input_gamepad_button_mask(static_cast<uint32_t>(e.cbutton.which));
        if (button < 32) mask |= 1u << button;
        if (std::popcount(mask) > 1) {
            launcher_model_set_captured_pad(m, 1000 + static_cast<int>(mask));
        } else {
            if (button == kSelectButton) return;
            launcher_model_set_captured_pad(
                m, launcher_model_assist_pad_button_capture_binding(m, m->capture_index, button));
        }
        launcher_model_cancel_capture(m);
    } else if (e.type == SDL_CONTROLLERAXISMOTION &&
               abs(e.caxis.value) >= kLauncherCaptureAxisThreshold) {
        launcher_model_set_captured_pad(m, 100 + 2 * e.caxis.axis + (e.caxis.value > 0 ? 1 : 0));
        launcher_model_cancel_capture(m);
    }
}

void pad_event(LauncherModel *m, const SDL_Event &e, const LauncherGamepadInfo *pads, int count) {
    SDL_JoystickID which;
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP)
        which = e.cbutton.which;
    else if (e.type == SDL_CONTROLLERAXISMOTION)
        which = e.caxis.which;
    else
        return;
    uint32_t instance = 0;
    const bool known = capture_pad(m, pads, count, &instance);
    const bool psx = profile_is(m, "psx");
    if (!known && (psx || profile_is(m, "n64"))) return;
    if (known && static_cast<uint32_t>(which) != instance) return;
    if (m->capture_wait_release) {
        if (launcher_input_gamepad_at_rest(static_cast<uint32_t>(which)))
            m->capture_wait_release = 0;
        return;
    }
    const int player = capture_player(m) + 1;
    const int row = m->capture_index;
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e.cbutton.button;
        if (psx && !psx_accepts_button(row, button)) return;
        if (refused_pad_input(m, 1, button, 0)) return;
        launcher_binds_set_pad_button(m, player, row, 1, button, 0);
        button_stored(m);
    } else if (e.type == SDL_CONTROLLERAXISMOTION &&
               abs(e.caxis.value) >= kLauncherCaptureAxisThreshold) {
        const int axis = e.caxis.axis;
        if (psx && !(row >= 16 && row <= 23) && axis <= 3) return;
        if (refused_pad_input(m, 2, axis, e.caxis.value < 0 ? -1 : 1)) return;
        launcher_binds_set_pad_button(m, player, row, 2, axis, e.caxis.value < 0 ? -1 : 1);
        button_stored(m);
    }
}

// Ends every capture (binding, hotkey and camera) and the refusal line
// shown for one.
void cancel_all_captures(LauncherModel *m) {
    launcher_model_cancel_capture(m);
    launcher_model_cancel_hk_capture(m);
    launcher_model_cancel_camera_capture(m);
    s_refusal.active = false;
}

} // namespace

int launcher_capture_any(const LauncherModel *model) {
    return model && (model->capture_active || model->hk_capture_active ||
                     model->camera_capture_active)
               ? 1
               : 0;
}

void launcher_capture_key(LauncherModel *m, int32_t keycode, int scancode, uint16_t modifiers,
                          bool repeat) {
    if (!m) return;
    if (keycode == SDLK_ESCAPE) {
        // Escape during a capture never reaches ImGui, so it ends the
        // controller page's Auto Map run here as well.
        controller_automap_stop();
        cancel_all_captures(m);
        return;
    }
    if (keycode == SDLK_BACKSPACE && !repeat) {
        clear_binding(m);
        return;
    }
    if (m->camera_capture_active) {
        launcher_binds_set_camera(m, m->camera_capture_index, scancode);
        launcher_model_cancel_camera_capture(m);
    } else if (m->capture_active) {
        if (m->capture_is_pad) return;
        if (m->map_all_active && repeat) return;
        const int player = capture_player(m) + 1;
        if (m->capture_assist && m->host_bindings) {
            launcher_model_set_captured_key(m, scancode);
        } else if (binding_slots(m) > 1) {
            launcher_binds_set_button_slot(m, player, m->capture_index, m->capture_slot, scancode);
        } else {
            // A key a hotkey or slot holds would fire both at one press:
            // the old key stays and the capture waits for another.
            if (!m->capture_assist && refused_key(m, scancode)) return;
            launcher_binds_set_button(m, player, m->capture_index, scancode);
        }
        button_stored(m);
    } else if (m->hk_capture_active) {
        // The eight modifier keys alone bind nothing: the capture waits for
        // the key they modify.
        if (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) return;
        // Nor does a chord another [KeyMap] command holds (the host would
        // drop one of the two), nor a key config.ini cannot hold: the old
        // binding stays and the capture waits for another key.
        if (refused_hotkey(m, keycode, modifiers)) return;
        if (!launcher_binds_set_hotkey(m, m->hk_capture_index, keycode, modifiers)) return;
        s_refusal.active = false;
        launcher_model_cancel_hk_capture(m);
    }
}

void launcher_capture_event(LauncherModel *m, const SDL_Event &e, const LauncherGamepadInfo *pads,
                            int pad_count) {
    if (!m || !m->capture_active || m->camera_capture_active) return;
    if (m->capture_assist && m->host_bindings && m->capture_is_pad) {
        assist_pad_event(m, e);
    } else if (m->capture_is_pad) {
        pad_event(m, e, pads, pad_count);
    } else if (e.type == SDL_MOUSEBUTTONDOWN) {
        const int button = e.button.button;
        if (binding_slots(m) > 1 && m->capture_mouse_ok && button >= 1 && button <= 5) {
            launcher_binds_set_button_slot(m, capture_player(m) + 1, m->capture_index,
                                           m->capture_slot, 512 + button);
            button_stored(m);
        }
    }
}

void launcher_capture_follow_page(LauncherModel *m) {
    if (!m) return;
    const int view = static_cast<int>(m->view);
    if (!launcher_capture_any(m) || s_capture_view < 0 || view == s_capture_view) {
        s_capture_view = view;
        return;
    }
    if (m->capture_active && !m->capture_assist && controller_automap_item() > 0)
        controller_automap_step_back();
    cancel_all_captures(m);
    s_capture_view = view;
}

const char *launcher_capture_refusal(const LauncherModel *model) {
    return model && refusal_is_current(model) ? s_refusal.line : nullptr;
}

void launcher_capture_poll(LauncherModel *m, const LauncherGamepadInfo *pads, int pad_count) {
    launcher_capture_follow_page(m);
    if (m && !refusal_is_current(m)) s_refusal.active = false;
    if (!m || !m->capture_active || !m->capture_is_pad) return;
    const int p = capture_player(m);
    if (m->capture_wait_release) {
        if (m->pad_instance_ids[p] != 0 &&
            launcher_input_gamepad_at_rest(static_cast<uint32_t>(m->pad_instance_ids[p])))
            m->capture_wait_release = 0;
        return;
    }
    const int row = m->capture_index;
    if (!profile_is(m, "psx") || row < 0 || row >= 4) return;
    uint32_t instance = 0;
    if (!capture_pad(m, pads, pad_count, &instance)) return;
    if ((launcher_input_gamepad_button_mask(instance) >> kExpect[row] & 1u) == 0) return;
    launcher_binds_set_pad_button(m, p + 1, row, 1, kExpect[row], 0);
    button_stored(m);
}
