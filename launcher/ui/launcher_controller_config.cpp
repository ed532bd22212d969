// The controller page (see launcher_controller_config.h).
#include "launcher/ui/launcher_controller_config.h"

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_assist_tools.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_controller_psx.h"
#include "launcher/ui/launcher_panel_controller.h"
#include "launcher/ui/launcher_panel_hotkeys.h"
#include "launcher/ui/launcher_refusal_line.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace {

// The rename dialogs of the per-pad profiles.
char s_snes_rename_buf[64];
// Each rename dialog has its own buffer and open flag. The buffer is filled from the pad's current
// name when its Rename button is clicked.
bool s_snes_rename_open = false;
char s_n64_rename_buf[64];
bool s_n64_rename_open = false;
char s_rename_buf[64];
bool s_rename_open = false;
// Times (ImGui's clock) until which "Input Profile Saved!" shows.
double s_n64_saved_until = 0.0;
// Auto Map: the next item and the player it runs for, -1 when idle.
int s_automap_i = -1;
// While item k is captured, `s_automap_i` holds k + 1, because draw_automap advances it as soon as
// the capture begins.
int s_automap_player = -1;
// The player whose page hydrated the PlayStation pad names last.
int s_psx_hydrated_player = -1;

// The last Reset to Defaults refused because a default key belongs to
// another command: shown between the page's body and its footer until the
// next reset, another player's page or the page left.
RefusalLine s_reset_refusal;

// Shown under the binding table and the camera and assist tables while their capture runs.
constexpr const char *kListening = "Listening... (Esc cancels, Backspace unbinds)";
constexpr const char *kMouseRows[3] = {"Left click", "Right click", "Middle click"};

// A missing profile or profile id never matches.
bool profile_is(const LauncherModel *model, const char *id) {
    const LauncherSystemProfile *profile = model->system_profile;
    return profile && profile->profile_id && strcmp(profile->profile_id, id) == 0;
}

// The profile's name for the button when its table has that index, otherwise the launcher's
// generic name for it.
const char *button_name(const LauncherModel *model, int button) {
    const LauncherSystemProfile *profile = model->system_profile;
    if (profile && profile->pad_buttons && button < profile->pad_button_count)
        return profile->pad_buttons[button].name;
    return launcher_button_name(button);
}

// Source 2 with a remembered pad guid. The Save, Rename and Delete buttons of every profile are
// enabled only then.
bool has_pad_profile(const LauncherModel *model, int p) {
    return model->settings.player_source[p] == 2 && model->settings.pad_guid[p][0] != '\0';
}

// A button drawn disabled unless `enabled`; true when the enabled button
// was clicked.
bool gated_button(const char *label, bool enabled, float width = 0.0f) {
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(label, ImVec2(width, 0.0f));
    if (!enabled) ImGui::EndDisabled();
    // A disabled button returns false even if ImGui reports a press.
    return pressed && enabled;
}

void tooltip(const char *text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void saved_note(const LauncherTheme &theme, double until) {
    // For example, a save at ImGui time 10.0 sets `until` to 12.5, and the note shows until then.
    if (ImGui::GetTime() >= until) return;
    ImGui::SameLine();
    ImGui::TextColored(theme_color(theme, 10), "%s", launcher_i18n_text("Input Profile Saved!"));
}

// The modal that renames a pad profile while `open` is set; `rename` runs
// with the non-empty text on OK or Enter.
void rename_modal(const char *title, const char *prompt, const char *field, char *buf, size_t size,
                  bool *open, LauncherModel *model, int player,
                  void (*rename)(LauncherModel *, int, const char *)) {
    // `open` is also passed to BeginPopupModal below, so the title bar's close button clears it.
    if (*open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!*open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::TextUnformatted(prompt);
    ImGui::SetNextItemWidth(320.0f);
    // Focus goes to the field only on the modal's first frame, so clicks on the buttons are not
    // pulled back to it.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const bool enter = ImGui::InputText(field, buf, size, ImGuiInputTextFlags_EnterReturnsTrue);
    bool done = false;
    if (dialog_cancel_button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) {
        *open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool ok = gated_button(launcher_i18n_text("OK"), buf[0] != '\0', 120.0f);
    // Enter with an empty field is ignored, just like the disabled OK, so `rename` never gets an
    // empty name.
    if ((ok || enter) && buf[0]) done = true;
    if (done) {
        rename(model, player, buf);
        *open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_source_block(LauncherModel *model, const LauncherTheme &theme, int p) {
    // The binds functions and labels take 1-based player numbers, while the model's arrays take
    // the 0-based `p`.
    const int P = p + 1;
    ui_begin_child_auto_bordered("cfg_src", 0.0f);
    ImGui::TextColored(theme_color(theme, 10), "%s %d", launcher_i18n_text("CONTROLLER - PLAYER"),
                       P);
    ImGui::Spacing();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text("Input source"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200.0f);
    if (text_begin_combo("##csrc", launcher_i18n_text(launcher_model_player_src_label(model, p)))) {
        draw_source_selectables(model, p);
        ImGui::EndCombo();
    }
    const bool pad_profile = has_pad_profile(model, p);

    if (profile_is(model, "snes")) {
        ImGui::SameLine();
        if (gated_button("Save Profile", pad_profile)) launcher_binds_save_snes_gamepad(model, P);
        if (pad_profile)
            tooltip("Store this controller's mapping, name and deadzone so it comes back next "
                    "time it is selected");
        ImGui::SameLine();
        if (gated_button("Rename", pad_profile)) {
            snprintf(s_snes_rename_buf, sizeof s_snes_rename_buf, "%s", model->pad_names[p]);
            s_snes_rename_open = true;
        }
        // At the row's right edge, as wide as its label needs with the
        // launcher's font; on a line of its own (still at the right edge)
        // when the row has no room left for it.
        const float delete_w = button_width_for("Delete Profile", 130.0f);
        const float region_right = ImGui::GetWindowContentRegionMax().x;
        ImGui::SameLine();
        if (ImGui::GetCursorPosX() + delete_w > region_right) ImGui::NewLine();
        const float right = region_right - delete_w;
        if (ImGui::GetCursorPosX() < right) ImGui::SetCursorPosX(right);
        if (gated_button("Delete Profile", pad_profile, delete_w))
            launcher_binds_delete_snes_gamepad(model, P);
        if (pad_profile)
            tooltip("Forget this controller's saved profile. The mapping in use is not changed.");
        rename_modal("Rename Controller", "Display name for this controller:", "##snes_rename_pad",
                     s_snes_rename_buf, sizeof s_snes_rename_buf, &s_snes_rename_open, model, P,
                     launcher_binds_rename_snes_gamepad);
    } else if (profile_is(model, "n64")) {
        ImGui::SameLine();
        if (gated_button(launcher_i18n_text("Save Profile"), pad_profile)) {
            launcher_binds_save_n64_gamepad(model, P);
            // Shows "Input Profile Saved!" beside the buttons for 2.5 seconds of ImGui time.
            s_n64_saved_until = ImGui::GetTime() + 2.5;
        }
        if (pad_profile)
            tooltip("Store this controller's mapping, name and deadzone so it comes back next "
                    "time it is selected");
        ImGui::SameLine();
        if (gated_button(launcher_i18n_text("Rename Gamepad"), pad_profile)) {
            snprintf(s_n64_rename_buf, sizeof s_n64_rename_buf, "%s", model->pad_names[p]);
            s_n64_rename_open = true;
        }
        ImGui::SameLine();
        if (gated_button(launcher_i18n_text("Delete Gamepad"), pad_profile))
            launcher_binds_delete_n64_gamepad(model, P);
        if (pad_profile) tooltip("Forget this controller's saved mapping, name and deadzone.");
        saved_note(theme, s_n64_saved_until);
        rename_modal(launcher_i18n_text("Rename Gamepad"),
                     launcher_i18n_text("Display name for this gamepad:"), "##n64_rename_pad",
                     s_n64_rename_buf, sizeof s_n64_rename_buf, &s_n64_rename_open, model, P,
                     launcher_binds_rename_n64_gamepad);
    } else if (profile_is(model, "psx")) {
        // Names are loaded once per change of player. The player is recorded on every frame, so
        // staying on the same player never reloads them, and loading happens only when a profile
        // exists but its name is still empty.
        if (pad_profile && !model->pad_names[p][0] && s_psx_hydrated_player != p)
            launcher_binds_hydrate_psx_pad_names(model);
        s_psx_hydrated_player = p;
        ImGui::SameLine();
        if (gated_button(launcher_i18n_text("Rename Gamepad"), pad_profile)) {
            snprintf(s_rename_buf, sizeof s_rename_buf, "%s", model->pad_names[p]);
            s_rename_open = true;
        }
        ImGui::SameLine();
        if (gated_button(launcher_i18n_text("Delete Gamepad"), pad_profile))
            launcher_binds_delete_psx_gamepad(model, P);
        rename_modal(launcher_i18n_text("Rename Gamepad"),
                     launcher_i18n_text("Display name for this gamepad:"), "##rename_pad",
                     s_rename_buf, sizeof s_rename_buf, &s_rename_open, model, P,
                     launcher_binds_rename_psx_gamepad);
    }
    // Any refused source change shows directly under the source row.
    draw_source_refusal(model, theme, p);

    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text("Deadzone"));
    ImGui::SameLine();
    int deadzone = model->settings.deadzone[p];
    ImGui::SetNextItemWidth(240.0f);
    // The slider goes to 50, or to 100 once the value is already above 50. For example, 40 gives 0
    // to 50 and 70 gives 0 to 100, so a value above 50 stays visible and editable.
    if (ImGui::SliderInt("##dz", &deadzone, 0, controller_deadzone_max(deadzone), "%d%%",
                         ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_deadzone(model, p, deadzone);
    ui_end_child_auto();
}

// The grid a profile lays its buttons in, when the count fits it.
bool uses_grid(const LauncherModel *model, int count) {
    const LauncherSystemProfile *profile = model->system_profile;
    // A grid is used only when the button count fills it exactly. A 4 x 3 grid needs 12 buttons;
    // any other count lays the buttons out in index order.
    return profile && profile->bind_grid_order && profile->bind_grid_columns > 0 &&
           profile->bind_grid_rows > 0 &&
           count == profile->bind_grid_columns * profile->bind_grid_rows;
}

// The button Auto Map's item `item` binds.
int automap_button(const LauncherModel *model, int count, int item) {
    // With a grid, Auto Map follows the profile's grid order; without one, item n binds button n.
    return uses_grid(model, count) ? model->system_profile->bind_grid_order[item] : item;
}

struct BindingLayout {
    // Taken from the profile's binding_slots, and 1 for the host's tables. Each slot is a separate
    // button in the cell.
    int slots;      // keyboard bindings per button
    bool pad_cells; // the cells show pad bindings
    bool host;      // the host's own tables
    // The width of the name column, shared by every cell so the buttons line up.
    float name_w;
    float button_w;
};

void binding_cell(LauncherModel *model, const LauncherTheme &theme, int p, int button,
                  const BindingLayout &layout) {
    // Every cell reuses "##bind" for its buttons, so each button and each slot are given their own
    // IDs.
    ImGui::PushID(button);
    const char *name = launcher_i18n_text(button_name(model, button));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, 12), "%s", name);
    // The buttons start at the name column's end, at least 6 units on.
    const float name_w = ImGui::CalcTextSize(name).x;
    // For example, a 90-wide column with a 50-wide name leaves a gap of 40. A name wider than the
    // column still gets 6.
    ImGui::SameLine(0.0f, std::max(layout.name_w - name_w, 6.0f));
    // Assist captures share `capture_index` with assist rows, so they are excluded here to keep an
    // assist capture from highlighting a button cell.
    const bool key_capture = model->capture_active && !model->capture_is_pad &&
                             !model->capture_assist && model->capture_index == button;
    const bool pad_capture = model->capture_active && model->capture_is_pad &&
                             !model->capture_assist && model->capture_index == button;
    const RedavaLauncherCSettings &s = model->settings;
    for (int slot = 0; slot < layout.slots; ++slot) {
        if (slot > 0) ImGui::SameLine(0.0f, 6.0f);
        ImGui::PushID(slot);
        // Pad cells have one binding per button. For keys, the slot matters only when there are
        // several.
        const bool capturing =
            layout.pad_cells ? pad_capture
                             : key_capture && (layout.slots == 1 || model->capture_slot == slot);
        char label[112];
        if (capturing) {
            snprintf(label, sizeof label, "%s",
                     launcher_i18n_text(layout.pad_cells ? "[ press a button... ]"
                                                         : "[ press a key... ]"));
        } else if (layout.host && layout.pad_cells) {
            // The host's tables are read straight from the settings instead of the model's label
            // arrays.
            settings_pad_label(s.pad_binds[p][button], label, sizeof label);
        } else if (layout.host) {
            snprintf(label, sizeof label, "%s", assist_key_label(s.key_binds[p][button]));
        } else {
            // Slot 0 shows the primary key labels, and any later slot shows the alternate labels.
            // An empty label shows "(unbound)".
            const char *cell = layout.pad_cells ? model->pad_labels[p][button]
                               : slot == 0      ? model->key_labels[p][button]
                                                : model->alt_key_labels[p][button];
            snprintf(label, sizeof label, "%s", cell[0] ? cell : launcher_i18n_text("(unbound)"));
        }
        // The button being captured stays in colour 7, hovered or not.
        if (capturing)
            for (ImGuiCol slot : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
                ImGui::PushStyleColor(slot, theme_color(theme, 7));
        // Key names are drawn as written ("#" and "Keypad #" are SDL's).
        const bool pressed = text_button("##bind", label, ImVec2(layout.button_w, 0.0f));
        // Pops the three colours pushed for a capturing cell.
        if (capturing) ImGui::PopStyleColor(3);
        if (pressed) {
            // The click starts a capture of the kind the cell shows: pad, single key, or one key
            // slot.
            if (layout.pad_cells)
                launcher_model_begin_pad_capture(model, button);
            else if (layout.slots == 1)
                launcher_model_begin_capture(model, button);
            else
                launcher_model_begin_capture_slot(model, button, slot);
        }
        ImGui::PopID();
    }
    ImGui::PopID();
}

void reset_player(LauncherModel *model, int p) {
    // The host's bindings are reset through the model, with no refusal to show.
    if (model->host_bindings) {
        launcher_model_reset_player_bindings(model, p);
        return;
    }
    RefusalLine refusal = refusal_line_make(model, p);
    // On a refusal, launcher_binds_reset_player writes its line into `refusal.line`. A success
    // clears any refusal still shown.
    if (launcher_binds_reset_player(model, p + 1, refusal.line, sizeof refusal.line)) {
        s_reset_refusal.active = false;
        return;
    }
    // The refusal is printed only when it is new or its text changed, so clicking Reset again with
    // the same conflict prints nothing more.
    if (!s_reset_refusal.active || strcmp(s_reset_refusal.line, refusal.line) != 0)
        fprintf(stderr, "[vxl] %s; player %d's keys are not reset\n", refusal.line, p + 1);
    s_reset_refusal = refusal;
}

void draw_automap(LauncherModel *model, const LauncherTheme &theme, int p, int count) {
    const RedavaLauncherCSettings &s = model->settings;
    const bool pad_player = s.player_source[p] == 2;
    const LauncherGamepadInfo *pad = pad_player ? controller_player_pad(model, p) : nullptr;
    const bool has_instance = pad != nullptr;
    const uint32_t instance = pad ? pad->instance_id : 0;
    // The Escape is taken from page navigation so it does not also leave the page.
    if (ui_key_pressed(ImGuiKey_Escape, false)) {
        // The Escape stops the run only; the page stays.
        ui_nav_escape_take();
        controller_automap_stop();
    } else if (!model->capture_active) {
        // The run ends once every item has been captured.
        if (s_automap_i >= count) {
            controller_automap_stop();
        } else if (!has_instance || launcher_input_gamepad_at_rest(instance)) {
            const int button = automap_button(model, count, s_automap_i);
            if (pad_player)
                launcher_model_begin_pad_capture(model, button);
            else
                launcher_model_begin_capture(model, button);
            ++s_automap_i;
        }
    }
    // The run may have stopped above in this same frame, and then none of its controls are drawn.
    if (s_automap_i < 0) return;
    if (ImGui::Button(launcher_i18n_text("Cancel Auto Map"))) controller_automap_stop();
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Reset to Defaults"))) reset_player(model, p);
    // Instead of a prompt, the player is told to let go of the controller.
    if (has_instance && !model->capture_active && !launcher_input_gamepad_at_rest(instance)) {
        ImGui::TextColored(theme_color(theme, 14), "%s",
                           launcher_i18n_text("Auto Map - release the controller to continue"));
        return;
    }
    // The item being captured is one behind the counter. Before the first capture the counter is
    // 0, so item 0 is shown. With count 12 and a counter of 3, the prompt reads "Auto Map 3/12"
    // with item 2's button.
    int item = s_automap_i - 1;
    if (item < 0 || item >= count) item = 0;
    ImGui::TextColored(theme_color(theme, 7), "Auto Map %d/%d - press %s%s", s_automap_i, count,
                       launcher_i18n_text(button_name(model, automap_button(model, count, item))),
                       pad_player ? " on the controller" : "");
}

void draw_binding_block(LauncherModel *model, const LauncherTheme &theme, int p) {
    const LauncherSystemProfile *profile = model->system_profile;
    // Labels are refreshed before the cells read them.
    launcher_binds_refresh(model);
    // The PlayStation profile draws its own tables, unless the host's bindings are in use.
    if (profile_is(model, "psx") && !model->host_bindings) {
        draw_psx_binding_tables(model, theme, p);
        return;
    }
    BindingLayout layout;
    layout.host = model->host_bindings != 0;
    layout.slots = layout.host ? 1 : std::max(1, profile ? profile->binding_slots : 1);
    const bool on_page = layout.host || (profile && profile->pad_bindings_on_page);
    // Cells show pad bindings only on pages that show pads, and only for a source 2 player.
    layout.pad_cells = on_page && model->settings.player_source[p] == 2;
    const int P = p + 1;
    ImGui::TextColored(theme_color(theme, 10),
                       on_page ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d", P);

    const int count = launcher_model_active_button_count(model, p);
    float widest = 0.0f;
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, ImGui::CalcTextSize(launcher_i18n_text(button_name(model, i))).x);
    // The widest translated name plus 20, and at least 70.
    layout.name_w = std::max(widest + 20.0f, 70.0f);
    // One binding a button: 180 wide (the design's 160 cuts the pad
    // capture's "[ press a button... ]", 148 units in Lato, inside the
    // frame padding of 2 x 16).
    layout.button_w = layout.slots == 1 ? 180.0f : 118.0f;
    // For example, a name column of 90 gives 90 + 180 + 16 = 286 for one slot, and 90 + 236 + 22 =
    // 348 for two.
    const float cell_w = layout.slots == 1 ? layout.name_w + layout.button_w + 16.0f
                                           : layout.name_w + 2.0f * layout.button_w + 22.0f;

    // As many columns as the block has room for whole cells (the table
    // puts a cell's padding on each side of a column between them).
    const float between = 2.0f * ImGui::GetStyle().CellPadding.x;
    // For example, 900 available, 286-wide cells and 8 between them give (900 + 8) / (286 + 8) = 3
    // columns, and never fewer than 1.
    const int fit = std::max(
        1, static_cast<int>((ImGui::GetContentRegionAvail().x + between) / (cell_w + between)));
    const bool grid = uses_grid(model, count);
    // The grid's own column count, or 4 without a grid, limited by how many whole cells fit.
    const int columns = std::min(grid ? profile->bind_grid_columns : 4, fit);
    // A grid wider than that wraps: its columns go in bands of `columns`,
    // one band under the other, each grid column kept whole (at 800 wide
    // L, R, Start and Select stand under Up, Down, Left and Right).
    const int rows = grid ? profile->bind_grid_rows : 0;
    const int band = columns * rows;
    // The cells needed to hold every band. For example, a grid of 4 columns by 3 rows with 2
    // columns fitting gives bands of 6 cells, 2 bands and 12 cells.
    const int cells = grid ? band * ((profile->bind_grid_columns + columns - 1) / columns) : count;
    if (count > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < columns; ++c)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell_w);
        for (int j = 0; j < cells; ++j) {
            ImGui::TableNextColumn();
            if (!grid) {
                binding_cell(model, theme, p, j, layout);
                continue;
            }
            // The grid column that table cell j falls in. With bands of 6 cells and 2 columns, j =
            // 7 is column 1 * 2 + 1 = 3. Its row is 7 % 6 / 2 = 0, so with 3 rows it shows grid
            // order entry 0 + 3 * 3 = 9.
            const int column = j / band * columns + j % columns;
            // When the grid's column count is not a multiple of `columns`, the last band has
            // columns past the grid, and those cells stay empty.
            if (column < profile->bind_grid_columns)
                binding_cell(model, theme, p,
                             profile->bind_grid_order[j % band / columns + column * rows], layout);
        }
        ImGui::EndTable();
    }

    if (s_automap_i >= 0 && s_automap_player == p) draw_automap(model, theme, p, count);
    // draw_automap can stop the run, for example through Escape, Cancel or the last item. The
    // check is made again so that a stopped run falls through to the normal buttons in the same
    // frame.
    if (s_automap_i >= 0 && s_automap_player == p) return;
    if (ImGui::Button(launcher_i18n_text("Auto Map All"))) {
        // The first capture begins when draw_automap next runs for this player.
        s_automap_i = 0;
        s_automap_player = p;
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Reset to Defaults"))) reset_player(model, p);
    if (model->capture_active)
        ImGui::TextColored(theme_color(theme, 14), "%s", launcher_i18n_text(kListening));
}

void draw_pak_block(LauncherModel *model, const LauncherTheme &theme, int p) {
    ui_begin_child_auto_bordered("cfg_pak", 0.0f);
    eyebrow_tracked(launcher_i18n_text("CONTROLLER PAK"));
    const float width = ImGui::GetContentRegionAvail().x;
    pak_kind_picker(model, p, width);
    // The pak kind chosen for the player selects the entry of kPakKinds whose body is drawn.
    const LauncherPakKind &kind = kPakKinds[controller_pak_kind(model, p)];
    if (launcher_model_tpak_enabled(model, p) && kind.body) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        kind.body(model, theme, p);
    }
    ui_end_child_auto();
}

void draw_mouse_block(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    ui_begin_child_auto_bordered("cfg_mouse", 0.0f);
    eyebrow_tracked(launcher_i18n_text("MOUSE"));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text("Sensitivity"));
    ImGui::SameLine();
    // The slider edits a copy. Only a change goes through the model's setter.
    float sensitivity = s.mouse_sensitivity;
    if (ImGui::SliderFloat("##msens", &sensitivity, 0.01f, 0.5f, "%.2f"))
        launcher_model_set_mouse_sensitivity(model, sensitivity);
    bool invert_x = s.mouse_invert_x != 0;
    if (ImGui::Checkbox(launcher_i18n_text("Invert X"), &invert_x))
        launcher_model_toggle_mouse_invert_x(model);
    ImGui::SameLine();
    bool invert_y = s.mouse_invert_y != 0;
    if (ImGui::Checkbox(launcher_i18n_text("Invert Y"), &invert_y))
        launcher_model_toggle_mouse_invert_y(model);
    // The mouse rows list player 0's buttons, whatever page the block is on.
    const int buttons = launcher_model_active_button_count(model, 0);
    for (int row = 0; row < 3; ++row) {
        ImGui::PushID(row);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text(kMouseRows[row]));
        ImGui::SameLine(120.0f);
        const int current = s.mouse_binds[row];
        // A negative or out-of-range binding shows as "None", and None is then the selected entry.
        // Choosing it stores -1.
        const char *preview = current >= 0 && current < buttons
                                  ? launcher_i18n_text(button_name(model, current))
                                  : launcher_i18n_text("None");
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##mbtn", preview)) {
            if (combo_entry(launcher_i18n_text("None"), current < 0 || current >= buttons))
                launcher_model_set_mouse_bind(model, row, -1);
            for (int i = 0; i < buttons; ++i) {
                ImGui::PushID(i);
                if (combo_entry(launcher_i18n_text(button_name(model, i)), current == i))
                    launcher_model_set_mouse_bind(model, row, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    ui_end_child_auto();
}

void draw_motion_block(LauncherModel *model, const LauncherTheme &theme) {
    ui_begin_child_auto_bordered("cfg_motion", 0.0f);
    eyebrow_tracked(launcher_i18n_text("MOTION"));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text("Gyro sensitivity"));
    ImGui::SameLine();
    float sensitivity = model->settings.gyro_sensitivity;
    if (ImGui::SliderFloat("##gyrosens", &sensitivity, 0.25f, 4.0f, "%.2fx"))
        launcher_model_set_gyro_sensitivity(model, sensitivity);

    // Motion always reads player 0's pad, and only when that player's source has one.
    const LauncherGamepadInfo *pad = controller_player_pad(model, 0);
    const bool sensor = pad && pad->has_gyro;
    ImGui::TextUnformatted(!pad     ? "No gyro controller detected"
                           : sensor ? pad->name
                                    : "Selected controller has no gyro sensor");
    const float reading = sensor ? pad->gyro_rate : 0.0f;
    // + 0.0f: no reading shows as +0, not -0.
    const float output =
        std::clamp(reading * -128.0f * model->settings.gyro_sensitivity, -1536.0f, 1536.0f) + 0.0f;

    const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, 26.0f));
    ImDrawList *draw = ImGui::GetWindowDrawList();
    auto u32 = [&](int index) { return ImGui::ColorConvertFloat4ToU32(theme_color(theme, index)); };
    const ImVec2 end(at.x + w, at.y + 26.0f);
    draw->AddRectFilled(at, end, u32(4));
    draw->AddRect(at, end, u32(6));
    const float centre = at.x + w * 0.5f;
    // Ticks at 0.2 and 0.4 of the width on each side of the centre. The bar's full half-width
    // stands for an output of 1536.
    for (float tick : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
        const float x = centre + tick * w;
        const bool middle = tick == 0.0f;
        draw->AddLine(ImVec2(x, at.y), ImVec2(x, end.y), u32(middle ? 12 : 6),
                      middle ? 2.0f : 1.0f);
    }
    // For example, an output of 768 on a 360-wide bar puts the marker 768 / 1536 * 180 = 90 units
    // right of the centre.
    const float x = centre + output / 1536.0f * w * 0.5f;
    // The fill runs from the centre to the marker, on whichever side the output lies, and is
    // skipped for zero.
    if (output != 0.0f)
        draw->AddRectFilled(ImVec2(std::min(centre, x), at.y + 4.0f),
                            ImVec2(std::max(centre, x), end.y - 4.0f), u32(7));
    draw->AddLine(ImVec2(x, at.y), ImVec2(x, end.y), u32(sensor ? 13 : 14), 3.0f);
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, reading);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(theme_color(theme, 12), "%s",
                       "A compatible controller motion sensor is used automatically. Mouse drag "
                       "remains available as a fallback.");
    ImGui::PopTextWrapPos();
    ui_end_child_auto();
}

// The camera actions in the bindings file's order, and what the gamepad
// does for each by default (the right stick looks around).
constexpr const char *kActionLabels[kLauncherCameraActions] = {
    "Look up", "Look down", "Look left",       "Look right",     "Roll left",    "Roll right",
    "Zoom in", "Zoom out",  "Sprites smaller", "Sprites larger", "Reset camera", "Toggle camera"};
constexpr const char *kPadDefaults[kLauncherCameraActions] = {
    "Right stick up", "Right stick down", "Right stick left", "Right stick right",
    "\xE2\x80\x94",   "\xE2\x80\x94",     "\xE2\x80\x94",     "\xE2\x80\x94",
    "\xE2\x80\x94",   "\xE2\x80\x94",     "\xE2\x80\x94",     "\xE2\x80\x94"};

// Whether the mod provider lists an enabled feature with camera controls.
bool camera_feature_enabled(const LauncherModel *model) {
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    // A provider without its feature callbacks offers no camera block.
    if (!provider || !provider->feature_count || !provider->feature_get) return false;
    const int count = provider->feature_count(provider->user_data);
    for (int i = 0; i < count; ++i) {
        // Zeroed so that a feature the callback does not fill has no flags set.
        RedavaLauncherCModFeature feature = {};
        if (provider->feature_get(provider->user_data, i, &feature) && feature.enabled &&
            feature.camera_controls)
            return true;
    }
    return false;
}

void draw_camera_block(LauncherModel *model, const LauncherTheme &theme) {
    // Labels are refreshed before the table reads them.
    launcher_binds_refresh_camera(model);
    ui_begin_child_auto_bordered("cfg_camera", 0.0f);
    eyebrow_tracked(launcher_i18n_text("3D CAMERA"));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(theme_color(theme, 12), "%s",
                       "Active while the enabled Voxel mod is running. Right-stick look is the "
                       "gamepad default; keyboard actions use the numpad.");
    ImGui::PopTextWrapPos();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("Action");
        ImGui::TableSetupColumn("Keyboard");
        ImGui::TableSetupColumn("Gamepad default");
        ImGui::TableHeadersRow();
        for (int row = 0; row < kLauncherCameraActions; ++row) {
            ImGui::PushID(row);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(kActionLabels[row]);
            ImGui::TableNextColumn();
            const bool capturing =
                model->camera_capture_active && model->camera_capture_index == row;
            if (capturing)
                for (ImGuiCol slot :
                     {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
                    ImGui::PushStyleColor(slot, theme_color(theme, 7));
            const bool pressed = text_button("##key",
                                             capturing ? launcher_i18n_text("[ press a key... ]")
                                                       : model->camera_labels[row],
                                             ImVec2(160.0f, 0.0f));
            if (capturing) ImGui::PopStyleColor(3);
            // The click starts a key capture for this action. The gamepad column is text only and
            // cannot be rebound here.
            if (pressed) launcher_model_begin_camera_capture(model, row);
            ImGui::TableNextColumn();
            ImGui::TextColored(theme_color(theme, 12), "%s", kPadDefaults[row]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button(launcher_i18n_text("Reset Camera Bindings")))
        launcher_binds_reset_camera(model);
    if (model->camera_capture_active)
        ImGui::TextColored(theme_color(theme, 14), "%s", launcher_i18n_text(kListening));
    ui_end_child_auto();
}

void draw_zapper_block(LauncherModel *model, const LauncherTheme &theme) {
    ui_begin_child_auto_bordered("cfg_zapper", 0.0f);
    ImGui::TextColored(theme_color(theme, 7), "%s", "ZAPPER (LIGHT GUN)");
    ImGui::TextColored(theme_color(theme, 12), "%s",
                       "The mouse is the Zapper: move to aim, left-click to fire.");
    bool follows = model->light_gun_follows_mouse != 0;
    if (ImGui::Checkbox("Mouse acts as the Zapper", &follows))
        launcher_model_toggle_zapper_mouse(model);
    bool crosshair = model->light_gun_crosshair != 0;
    if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &crosshair))
        launcher_model_toggle_zapper_crosshair(model);
    ui_end_child_auto();
}

void draw_assist_binds_block(LauncherModel *model, const LauncherTheme &theme) {
    const RedavaLauncherCSettings &s = model->settings;
    // Rows are limited to the size of the settings' assist arrays, whatever count the model
    // reports.
    const int count =
        std::min(model->assist_count, static_cast<int>(kRedavaLauncherAssistShortcuts));
    const bool offered = model->assist_tools_offered != 0;
    ui_begin_child_auto_bordered("cfg_assist_binds", 0.0f);
    ImGui::TextColored(theme_color(theme, 10), "%s",
                       offered ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    ImGui::TextColored(theme_color(theme, 12), "%s",
                       offered ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    const bool pad_column = assist_pad_column_available(model);
    if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2,
                          ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action");
        ImGui::TableSetupColumn("Keyboard");
        if (pad_column) ImGui::TableSetupColumn("Controller");
        ImGui::TableHeadersRow();
        for (int row = 0; row < count; ++row) {
            ImGui::PushID(row);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            const char *name = model->assist_labels ? model->assist_labels[row] : nullptr;
            ImGui::TextUnformatted(name ? name : "");
            // One capture flag covers both columns. `capture_is_pad` decides whether the key or
            // the pad button shows the prompt.
            const bool capture =
                model->capture_active && model->capture_assist && model->capture_index == row;
            ImGui::TableNextColumn();
            const char *key = capture && !model->capture_is_pad
                                  ? "[ key... ]"
                                  : assist_key_label(s.assist_key_binds[row]);
            // The third argument picks the column to capture: 0 for the key and 1 for the
            // controller button.
            if (text_button("##key", key)) launcher_model_begin_assist_capture(model, row, 0);
            if (pad_column) {
                ImGui::TableNextColumn();
                char label[112];
                if (capture && model->capture_is_pad)
                    snprintf(label, sizeof label, "%s", "[ button... ]");
                else
                    assist_pad_code_label(model, s.assist_pad_binds[row], label, sizeof label);
                if (text_button("##pad", label)) launcher_model_begin_assist_capture(model, row, 1);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // Below the table: the chord hint when the controller column shows, otherwise the text
    // explaining why it is hidden.
    if (pad_column)
        draw_assist_pad_chord_hint(model, theme);
    else
        ImGui::TextColored(theme_color(theme, 12), "%s", assist_pad_column_hidden_text(model));
    if (model->capture_active && model->capture_assist)
        ImGui::TextColored(theme_color(theme, 14), "%s", kListening);
    ui_end_child_auto();
}

} // namespace

const LauncherGamepadInfo *controller_player_pad(const LauncherModel *model, int p) {
    const RedavaLauncherCSettings &s = model->settings;
    // Only players on source 2 have a pad.
    if (s.player_source[p] != 2) return nullptr;
    const int instance = model->pad_instance_ids[p];
    for (int i = 0; i < g_pad_count; ++i) {
        // A player with a recorded instance id is matched by that id. Without one (0), the saved
        // guid is matched, and an empty guid matches nothing.
        if (instance != 0 ? static_cast<int>(g_pads[i].instance_id) == instance
                          : s.pad_guid[p][0] && strcmp(g_pads[i].guid, s.pad_guid[p]) == 0)
            return &g_pads[i];
    }
    return nullptr;
}

int controller_deadzone_max(int value) {
    // Lets the deadzone slider reach 100 once the value already exceeds 50.
    return value > 50 ? 100 : 50;
}

int controller_automap_item(void) {
    return s_automap_i;
}

int controller_automap_player(void) {
    return s_automap_player;
}

void controller_automap_stop(void) {
    // Clears both fields, so draw_binding_block shows the idle Auto Map All button again.
    s_automap_i = -1;
    s_automap_player = -1;
}

void controller_automap_step_back(void) {
    // While item k is captured the counter holds k + 1. Stepping back to k makes draw_automap
    // begin item k again. A counter of 0 stays at 0.
    if (s_automap_i > 0) --s_automap_i;
}

void draw_controller_config_view(LauncherModel *model, const LauncherTheme &theme) {
    if (!model) return;
    // The current player is clamped into the players' range before it indexes any per-player
    // array.
    const int p = std::clamp(model->current_player, 0, kRedavaLauncherPlayers - 1);
    const float gap = theme.space_y;
    draw_source_block(model, theme, p);
    // The pak block appears only for players that have a pak port.
    if (p < launcher_model_pak_ports(model)) {
        ImGui::Dummy(ImVec2(0.0f, gap));
        draw_pak_block(model, theme, p);
    }
    if (model->mouse_offered && model->settings.player_source[p] == 1) {
        ImGui::Dummy(ImVec2(0.0f, gap));
        draw_mouse_block(model, theme);
    }
    // Motion and camera blocks appear only on player 1's page.
    if (p == 0 && model->gyro_offered) {
        ImGui::Dummy(ImVec2(0.0f, gap));
        draw_motion_block(model, theme);
    }
    if (p == 0 && camera_feature_enabled(model)) {
        ImGui::Dummy(ImVec2(0.0f, gap));
        draw_camera_block(model, theme);
    }
    // Hiding the bindings editor also hides the Zapper and assist blocks that follow it.
    if (model->bindings_editor_hidden) return;
    ImGui::Dummy(ImVec2(0.0f, gap));
    ui_begin_child_auto_bordered("cfg_binds", 0.0f);
    draw_binding_block(model, theme, p);
    ui_end_child_auto();
    if (model->light_gun_offered) {
        ImGui::Dummy(ImVec2(0.0f, gap));
        draw_zapper_block(model, theme);
    }
    if (model->assist_count > 0) {
        ImGui::Dummy(ImVec2(0.0f, gap));
        draw_assist_binds_block(model, theme);
    }
}

bool controller_reset_refusal_text(const LauncherModel *model, char *out, size_t out_size) {
    if (!model) return false;
    const int p = std::clamp(model->current_player, 0, kRedavaLauncherPlayers - 1);
    // The refusal line for the current player's page, if there is one, followed by the advice to
    // rebind one of the two keys.
    return refusal_line_text(&s_reset_refusal, model, p,
                             "Rebind one of the two to reset these keys.", out, out_size);
}

void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme) {
    // A null model or theme draws nothing.
    if (model && theme) draw_controller_config_view(model, *theme);
}
