// The PlayStation binding tables of the controller page (see
// launcher_controller_psx.h).
#include "launcher/ui/launcher_controller_psx.h"

#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/vxl_psx_binds.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"
#include "launcher/ui/launcher_controller_config.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

constexpr int kActions = kPsxBindsInputs;
constexpr float kPadButtonWidth = 140.0f;
constexpr float kKeyButtonWidth = 112.0f;
constexpr const char *kUnbound = "(unbound)";

// Times (ImGui's clock) until which "Input Profile Saved!" shows.
double s_profile_saved_until = 0.0;
double s_kb_profile_saved_until = 0.0;

void saved_note(const LauncherTheme &theme, double until) {
    if (ImGui::GetTime() >= until) return;
    ImGui::SameLine();
    ImGui::TextColored(theme_color(theme, 10), "%s", launcher_i18n_text("Input Profile Saved!"));
}

// A capture of the page's own tables (not a host shortcut's).
bool table_capture(const LauncherModel *model, bool pad) {
    // Compares capture_is_pad as a bool with pad, so a capture started on the keyboard table never
    // marks a button in the pad table, and the reverse.
    return model->capture_active && !model->capture_assist && (model->capture_is_pad != 0) == pad;
}

const char *map_all_suffix(const LauncherModel *model) {
    // Appended to each capture prompt while Map All runs; the empty string leaves the prompt
    // unchanged otherwise.
    return model->map_all_active ? " \xE2\x80\x94 Map All" : "";
}

// After a pad capture was started: when the player's pad is still held, the
// capture first waits for it to rest, so the press that started it is not
// taken as the binding.
void wait_for_rest(LauncherModel *model, int p) {
    // With no capture active there is nothing to delay, so capture_wait_release is left as it is.
    if (!model->capture_active) return;
    const LauncherGamepadInfo *pad = controller_player_pad(model, p);
    // A null pad (player not on a connected gamepad) also leaves the flag unset, so the capture
    // takes the next input at once.
    if (pad && !launcher_input_gamepad_at_rest(pad->instance_id)) model->capture_wait_release = 1;
}

// The name column's width: the widest action name plus 20, at least 70.
float name_width() {
    // Measured every frame from psx_action_name; e.g. a widest name of 90 px gives 110, and names
    // of at most 50 px give the floor of 70.
    float widest = 0.0f;
    for (int a = 0; a < kActions; ++a)
        widest = std::max(widest, ImGui::CalcTextSize(psx_action_name(a)).x);
    return std::max(widest + 20.0f, 70.0f);
}

void action_name(const LauncherTheme &theme, int action, float name_w) {
    const char *name = psx_action_name(action);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, 12), "%s", name);
    // Pads each name out to name_w so buttons line up across rows; a name wider than name_w still
    // gets a 6 px gap.
    ImGui::SameLine(0.0f, std::max(name_w - ImGui::CalcTextSize(name).x, 6.0f));
}

// A binding button with a fixed id, in colour 7 while it captures.
bool binding_button(const LauncherTheme &theme, const char *label, float width, bool capturing) {
    // The three colours pushed here are popped by count below; both steps test the same flag, so
    // the style stack stays balanced.
    if (capturing)
        for (ImGuiCol slot : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
            ImGui::PushStyleColor(slot, theme_color(theme, 7));
    // The id is the same for every button, so callers' PushID(action) and PushID(slot) are what
    // keep ids apart.
    const bool pressed = text_button("##bind", label, ImVec2(width, 0.0f));
    if (capturing) ImGui::PopStyleColor(3);
    return pressed;
}

// Map All, Reset to Defaults and Save Profile under a table; the pad
// table's Map All waits for the pad to rest like a click on one action.
void table_buttons(LauncherModel *model, const LauncherTheme &theme, int p, bool pad) {
    // Binding calls take the player number from 1, while model arrays are indexed from 0.
    const int P = p + 1;
    if (ImGui::Button(launcher_i18n_text("Map All Bindings"))) {
        launcher_model_begin_map_all(model);
        // Only the pad table waits; the keyboard table has no held pad to let go of.
        if (pad) wait_for_rest(model, p);
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Reset to Defaults")))
        launcher_binds_reset_player(model, P);
    ImGui::SameLine();
    // A reference, so the Save below stamps only this table's time and the note shows under the
    // table that saved.
    double &until = pad ? s_profile_saved_until : s_kb_profile_saved_until;
    if (ImGui::Button(launcher_i18n_text("Save Profile"))) {
        if (pad)
            launcher_binds_save_psx_gamepad(model, P);
        else
            launcher_binds_save_psx_keyboard(model, P);
        until = ImGui::GetTime() + 2.5;
    }
    saved_note(theme, until);
}

void draw_pad_table(LauncherModel *model, const LauncherTheme &theme, int p) {
    const int P = p + 1;
    ImGui::TextColored(theme_color(theme, 10), "GAMEPAD BINDINGS - PLAYER %d", P);
    const float name_w = name_width();
    const bool capture = table_capture(model, true);
    // Actions fill three columns, row by row, as TableNextColumn wraps.
    if (ImGui::BeginTable("psx_pad_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
        for (int a = 0; a < kActions; ++a) {
            ImGui::TableNextColumn();
            ImGui::PushID(a);
            action_name(theme, a, name_w);
            const bool capturing = capture && model->capture_index == a;
            const char *cell = model->pad_labels[p][a];
            // Idle cells show the pad label, or "(unbound)" when it is empty; the capturing cell
            // asks for a release while capture_wait_release is set, then for a press.
            const char *label = !capturing                    ? (cell[0] ? cell : kUnbound)
                                : model->capture_wait_release ? "[ release button... ]"
                                                              : "[ press a button... ]";
            if (binding_button(theme, launcher_i18n_text(label), kPadButtonWidth, capturing)) {
                // Clicking one action ends Map All mode before capturing just that action.
                model->map_all_active = 0;
                launcher_model_begin_pad_capture(model, a);
                wait_for_rest(model, p);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    table_buttons(model, theme, p, true);
    // Checked after table_buttons, so a Map All started this frame already shows its prompt.
    if (!table_capture(model, true)) return;
    if (model->capture_wait_release)
        ImGui::TextColored(theme_color(theme, 14),
                           "Release Button (Esc cancels, Backspace unbinds)%s",
                           map_all_suffix(model));
    else
        ImGui::TextColored(theme_color(theme, 14),
                           "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                           psx_action_name(model->capture_index), map_all_suffix(model));
}

// The player's 24 primary and 24 alternate labels, for spotting the keys
// bound more than once.
struct KeyLabels {
    // Pointers into the model's primary and alternate key labels; slot 0 is primary, slot 1
    // alternate.
    const char *cell[2][kActions];

    KeyLabels(const LauncherModel *model, int p) {
        for (int a = 0; a < kActions; ++a) {
            cell[0][a] = model->key_labels[p][a];
            cell[1][a] = model->alt_key_labels[p][a];
        }
    }
    // An empty label and the literal "(unbound)" both count as unbound, so neither is reported as
    // a duplicate.
    static bool bound(const char *label) { return label[0] && strcmp(label, kUnbound) != 0; }
    // The other actions bound to the same key as (action, slot), ", "
    // between them; empty when the key occurs once or is unbound.
    std::string others(int action, int slot) const {
        const char *label = cell[slot][action];
        std::string list;
        // An unbound cell never lists others, even when many cells are unbound.
        if (!bound(label)) return list;
        for (int a = 0; a < kActions; ++a) {
            bool listed = false;
            for (int s = 0; s < 2 && !listed; ++s) {
                // Skips only the queried cell itself, so an action holding the same key in both
                // slots lists its own name. E.g. Cross primary "Space" and Circle alternate
                // "Space": others(Cross, 0) gives Circle's name.
                if ((a == action && s == slot) || strcmp(cell[s][a], label) != 0) continue;
                if (!list.empty()) list += ", ";
                list += psx_action_name(a);
                // Stops the slot loop, so an action matching in both slots is named once.
                listed = true;
            }
        }
        return list;
    }
};

void key_button(LauncherModel *model, const LauncherTheme &theme, int p, const KeyLabels &labels,
                int action, int slot) {
    // Both action and slot must match, so only one of the two key buttons highlights.
    const bool capturing = table_capture(model, false) && model->capture_index == action &&
                           model->capture_slot == slot;
    const char *cell = labels.cell[slot][action];
    const bool bound = KeyLabels::bound(cell);
    // An unbound alternate shows "-", an unbound primary "(unbound)".
    const char *shown = capturing ? "[ press... ]" : bound ? cell : slot == 1 ? "-" : kUnbound;
    const std::string others = labels.others(action, slot);
    if (!others.empty()) ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, 14));
    ImGui::PushID(slot);
    const bool pressed = binding_button(theme, shown, kKeyButtonWidth, capturing);
    ImGui::PopID();
    if (!others.empty()) ImGui::PopStyleColor();
    // The binding button is still the last item, since PopID and PopStyleColor add none, so hover
    // and tooltip apply to it.
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", psx_key_bind_tooltip(model, p, action, slot).c_str());
        // Right-click release clears the slot by setting it to 0, but not while any capture runs,
        // nor on an unbound cell.
        if (bound && !model->capture_active && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
            launcher_binds_set_button_slot(model, p + 1, action, slot, 0);
    }
    if (pressed) launcher_model_begin_capture_slot(model, action, slot);
}

void draw_key_table(LauncherModel *model, const LauncherTheme &theme, int p) {
    const int P = p + 1;
    ImGui::TextColored(theme_color(theme, 10), "KEYBOARD BINDINGS - PLAYER %d", P);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextColored(theme_color(theme, 12), "%s",
                       "  (click to rebind, right-click to clear; yellow = bound more than once)");
    const float name_w = name_width();
    // Name column, two key buttons, the 6 px gap between them and 16 px spare; e.g. name_w 110
    // gives 110 + 224 + 22 = 356, so 800 px of room fits 2 columns.
    const float cell_w = name_w + 2.0f * kKeyButtonWidth + 6.0f + 16.0f;
    const int columns =
        std::min(3, std::max(1, static_cast<int>(ImGui::GetContentRegionAvail().x / cell_w)));
    // Built once per frame, before any button is drawn, and shared by every key button and its
    // duplicate check.
    const KeyLabels labels(model, p);
    if (ImGui::BeginTable("psx_key_binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < columns; ++c)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell_w);
        for (int a = 0; a < kActions; ++a) {
            ImGui::TableNextColumn();
            ImGui::PushID(a);
            action_name(theme, a, name_w);
            key_button(model, theme, p, labels, a, 0);
            ImGui::SameLine(0.0f, 6.0f);
            key_button(model, theme, p, labels, a, 1);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    table_buttons(model, theme, p, false);
    if (!table_capture(model, false)) return;
    // Slot 1 asks for an alternate key or mouse button, any other slot for a key.
    ImGui::TextColored(theme_color(theme, 14), "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                       model->capture_slot == 1 ? "an alternate key / mouse button" : "a key",
                       psx_action_name(model->capture_index), map_all_suffix(model));
}

} // namespace

std::string psx_key_bind_tooltip(const LauncherModel *model, int p, int action, int slot) {
    // A null model or out-of-range action gives an empty tooltip rather than reading outside the
    // label arrays.
    if (!model || action < 0 || action >= kActions) return std::string();
    const KeyLabels labels(model, p);
    // Any slot other than 1 is read as primary, here and in the others lookup.
    const char *cell = labels.cell[slot == 1 ? 1 : 0][action];
    std::string tip = slot == 1 ? "Alternate" : "Primary";
    tip += " bind: ";
    tip += KeyLabels::bound(cell) ? cell : kUnbound;
    const std::string others = labels.others(action, slot == 1 ? 1 : 0);
    if (!others.empty()) tip += "\nAlso bound to: " + others;
    return tip + "\nClick to rebind (key or mouse button), right-click to clear";
}

const char *psx_action_name(int action) {
    const char *name = vxl_psx_binds_input_name(action);
    // An action the binds table gives no name for shows "?", so callers can always print the
    // result.
    return name ? name : "?";
}

void draw_psx_binding_tables(LauncherModel *model, const LauncherTheme &theme, int p) {
    if (!model) return;
    const RedavaLauncherCSettings &s = model->settings;
    // The pad table needs both source value 2 and a stored pad GUID; any other case, including
    // source 2 without a GUID, draws the keyboard table.
    if (s.player_source[p] == 2 && s.pad_guid[p][0])
        draw_pad_table(model, theme, p);
    else
        draw_key_table(model, theme, p);
}
