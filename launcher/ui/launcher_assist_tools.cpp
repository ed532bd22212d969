// The assist tools page (see launcher_assist_tools.h).
#include "launcher/ui/launcher_assist_tools.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_sources.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_panel_hotkeys.h"
#include "launcher/ui/launcher_widgets.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace {

// True only when a system profile is set and its profile_id is "psx"; a null profile or a null id
// counts as not psx.
bool is_psx(const LauncherModel *model) {
    const LauncherSystemProfile *profile = model->system_profile;
    return profile && profile->profile_id && strcmp(profile->profile_id, "psx") == 0;
}

// Bounds the model's assist_count to 0..kRedavaLauncherAssistShortcuts, so a negative count draws
// no rows; for example, -2 gives 0.
int shortcut_count(const LauncherModel *model) {
    return std::clamp(model->assist_count, 0, static_cast<int>(kRedavaLauncherAssistShortcuts));
}

// A row shows its listening text only when an assist capture is active and it matches both the
// row's index and the column's kind. capture_is_pad is turned into a bool before it is compared,
// so any nonzero value means the controller column.
bool capturing(const LauncherModel *model, int index, bool pad) {
    return model->capture_active && model->capture_assist && (model->capture_is_pad != 0) == pad &&
           model->capture_index == index;
}

} // namespace

// Outside "psx", or with no model, the column always shows. Under "psx", player 1's input source
// must be 2, and one connected pad must match. It matches by instance id when one is recorded (0
// means none), otherwise by the saved GUID when that is non-empty. With no pads connected the
// answer is false.
bool assist_pad_column_available(const LauncherModel *model) {
    if (!model || !is_psx(model)) return true;
    const RedavaLauncherCSettings &s = model->settings;
    if (s.player_source[0] != 2) return false;
    for (int i = 0; i < g_pad_count; ++i) {
        const int instance = model->pad_instance_ids[0]; // 0: none
        if (instance != 0 && static_cast<int>(g_pads[i].instance_id) == instance) return true;
        if (s.pad_guid[0][0] && strcmp(g_pads[i].guid, s.pad_guid[0]) == 0) return true;
    }
    return false;
}

// Returns after the first shortcut whose pad code is a single input (1..999). The hint therefore
// appears at most once, however many shortcuts qualify.
void draw_assist_pad_chord_hint(const LauncherModel *model, const LauncherTheme &theme) {
    if (!model || !is_psx(model)) return;
    const int count = shortcut_count(model);
    for (int i = 0; i < count; ++i) {
        const int code = model->settings.assist_pad_binds[i];
        if (code >= 1 && code <= 999) {
            ImGui::TextColored(theme_color(theme, 12), "%s",
                               "Single-button shortcuts fire with Select held; capture two "
                               "buttons together for a chord without Select.");
            return;
        }
    }
}

// A null buffer or a size of 0 or less writes nothing. The prefix is added only under "psx" for a
// single input, and snprintf truncates to out_size.
void assist_pad_code_label(const LauncherModel *model, int code, char *out, int out_size) {
    if (!out || out_size <= 0) return;
    char label[112];
    settings_pad_label(code, label, sizeof label);
    if (model && is_psx(model) && code >= 1 && code <= 999)
        snprintf(out, static_cast<size_t>(out_size), "select + %s", label);
    else
        snprintf(out, static_cast<size_t>(out_size), "%s", label);
}

// Scancode 0, a negative value, a value at or past SDL_NUM_SCANCODES, or a scancode whose SDL name
// is empty all give "(unbound)".
const char *assist_key_label(int scancode) {
    if (scancode > 0 && scancode < SDL_NUM_SCANCODES) {
        const char *name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
        if (name && name[0]) return name;
    }
    return "(unbound)";
}

// A player-1 source of 2 means a gamepad was chosen but is not connected. Any other source, or a
// null model, gets the text asking for a gamepad source.
const char *assist_pad_column_hidden_text(const LauncherModel *model) {
    return model && model->settings.player_source[0] == 2
               ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
               : "Controller shortcuts hidden: set Player 1's input source to a gamepad.";
}

void draw_assist_tools(LauncherModel *model, const LauncherTheme &theme) {
    if (!model) return;
    RedavaLauncherCSettings &s = model->settings;
    const ImVec4 muted = theme_color(theme, 12);
    const ImVec4 accent = theme_color(theme, 10);
    // Everything on the page sits inside one bordered auto-height child, which ui_end_child_auto
    // closes at the end. Every path after the null check reaches that close.
    ui_begin_child_auto_bordered("assist_tools_page", 0.0f);
    eyebrow_tracked(launcher_i18n_text("ASSIST TOOLS / CHEATS"));

    bool enabled = s.assist_enabled != 0;
    // The checkbox edits a local bool, and the setting is written back as 0 or 1 only on the frame
    // it changes.
    if (ImGui::Checkbox(launcher_i18n_text("Enable Assist Tools / Cheats"), &enabled))
        s.assist_enabled = enabled ? 1 : 0;
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    // A null or empty description from the model falls back to the built-in text.
    const char *description = model->assist_description && model->assist_description[0]
                                  ? model->assist_description
                                  : "This optional host mode enables game-specific convenience "
                                    "features. The game window should disclose when it is active.";
    ImGui::PushTextWrapPos(0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, muted);
    ImGui::TextUnformatted(description);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();

    // The slider appears only when the model gives a real range; equal bounds (e.g. 1 and 1) hide
    // it. The setting is written back only when the slider reports a change.
    if (model->assist_speed_max > model->assist_speed_min) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        ImGui::TextColored(accent, "%s", launcher_i18n_text("FAST-FORWARD SPEED"));
        ImGui::TextColored(muted, "%s",
                           "Target emulation speed while Fast-forward is held or latched.");
        int speed = s.assist_fast_forward_speed;
        ImGui::SetNextItemWidth(360.0f);
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, model->assist_speed_min,
                             model->assist_speed_max, "%dx"))
            s.assist_fast_forward_speed = speed;
    }

    const int count = shortcut_count(model);
    if (model->host_bindings) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        // The shortcuts table needs host bindings, at least one shortcut and a label array;
        // otherwise the page ends after the speed slider.
        if (count > 0 && model->assist_labels) {
            const bool offered = model->assist_tools_offered != 0;
            ImGui::TextColored(accent, "%s", offered ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
            ImGui::TextColored(muted, "%s",
                               offered ? "Global controls; they only operate while Assist Tools is "
                                         "enabled."
                                       : "Press a controller button or chord.");
            const bool pad_column = assist_pad_column_available(model);
            // The column count follows assist_pad_column_available: 3 columns with the controller
            // column, 2 without it.
            if (ImGui::BeginTable("assist_binds", pad_column ? 3 : 2,
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
                ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150.0f);
                ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180.0f);
                if (pad_column)
                    ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180.0f);
                ImGui::TableHeadersRow();
                for (int i = 0; i < count; ++i) {
                    // The row's PushID(i), nested with "key" or "pad", gives each "##bind" button
                    // its own id. Without it, every row's buttons would share one id.
                    ImGui::PushID(i);
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::AlignTextToFramePadding();
                    const char *name = model->assist_labels[i];
                    ImGui::TextUnformatted(name ? name : "");
                    ImGui::TableNextColumn();
                    ImGui::PushID("key");
                    const char *key = capturing(model, i, false)
                                          ? "[ press a key... ]"
                                          : assist_key_label(s.assist_key_binds[i]);
                    // A click starts a key capture (kind 0) for this row; the controller button at
                    // 447 uses kind 1.
                    if (text_button("##bind", key, ImVec2(170.0f, 0.0f)))
                        launcher_model_begin_assist_capture(model, i, 0);
                    ImGui::PopID();
                    if (pad_column) {
                        ImGui::TableNextColumn();
                        ImGui::PushID("pad");
                        char label[112];
                        if (capturing(model, i, true))
                            snprintf(label, sizeof label, "%s", "[ press a button... ]");
                        else
                            assist_pad_code_label(model, s.assist_pad_binds[i], label,
                                                  sizeof label);
                        if (text_button("##bind", label, ImVec2(170.0f, 0.0f)))
                            launcher_model_begin_assist_capture(model, i, 1);
                        ImGui::PopID();
                    }
                    ImGui::PopID();
                }
                ImGui::EndTable();
            }
            // Below the table, the chord hint stands in for the controller column when it shows,
            // and the hidden-column explanation when it does not.
            if (pad_column)
                draw_assist_pad_chord_hint(model, theme);
            else
                ImGui::TextColored(muted, "%s", assist_pad_column_hidden_text(model));
            if (ImGui::Button(offered ? "Reset Assist Controls" : "Reset Host Shortcuts"))
                launcher_model_reset_assist_bindings(model);
            // The listening line appears while any assist capture runs; Esc and Backspace are the
            // keys named for cancelling and unbinding.
            if (model->capture_active && model->capture_assist)
                ImGui::TextColored(theme_color(theme, 14), "%s",
                                   "Listening... (Esc cancels, Backspace unbinds)");
        }
    }
    ui_end_child_auto();
}
