// The "solar" panel (see launcher_panel_solar.h). The settings' stored
// `solar_source` is 1 for live sunlight and 0 for a fixed level; the
// buttons, the check mark and the rows shown follow that stored meaning, so
// what the player sees is what the game reads. The postal code and the
// country are edited in buffers of their own and reach the model only when
// saved (the button or Enter).
#include "launcher/ui/launcher_panel_solar.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_settings_rows.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>

namespace {

// Height shared by every button in this panel: Save, Cancel, Edit, Live and Fixed.
constexpr float kButtonHeight = 28.0f;

// Edit buffers live at file scope so typed text survives from frame to frame. Each flag beside a
// buffer picks which form its row draws: the input with Save and Cancel, or the stored value with
// Edit.
char s_zip_buf[16];
bool s_zip_editing = false;
char s_cc_buf[8];
bool s_cc_editing = false;

// Draws the translated label muted and aligned to frame padding. It leaves the cursor on the same
// line after space_x, so the row's control follows.
void row_label(const LauncherTheme &theme, const char *label) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_MUTED_TEXT), "%s",
                       launcher_i18n_text(label));
    ImGui::SameLine(0.0f, theme.space_x);
}

void gap(float height) {
    ImGui::Dummy(ImVec2(0.0f, height));
}

// One editable text row: ImGui ids and button labels, the edit buffer with its size and flag, the
// narrowest input allowed, the stored value to show, and the setter that Save calls.
struct TextRow {
    const char *label;
    const char *input_id;
    const char *save, *cancel, *edit;
    char *buffer;
    size_t buffer_size;
    bool *editing;
    float min_width;
    const char *stored;
    const char *unset; // shown muted when nothing is stored
    void (*commit)(LauncherModel *, const char *);
};

// While editing, Enter or Save passes the buffer to commit and leaves edit mode. Cancel only
// leaves edit mode, so the typed text never reaches the model. Each path returns before the stored
// value is drawn.
void text_row(LauncherModel *model, const LauncherTheme &theme, const TextRow &row) {
    row_label(theme, row.label);
    if (*row.editing) {
        // The input takes the room left after two 78-pixel buttons and their gaps. For example,
        // 400 available with space_y 8 gives 400 - 156 - 16 = 228. It is never narrower than
        // min_width.
        ImGui::SetNextItemWidth(std::max(row.min_width, ImGui::GetContentRegionAvail().x - 156.0f -
                                                            2.0f * theme.space_y));
        const bool entered = ImGui::InputText(row.input_id, row.buffer, row.buffer_size,
                                              ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0.0f, theme.space_y);
        const bool saved = ImGui::Button(row.save, ImVec2(78.0f, kButtonHeight));
        ImGui::SameLine(0.0f, theme.space_y);
        const bool cancelled = ImGui::Button(row.cancel, ImVec2(78.0f, kButtonHeight));
        if (entered || saved) {
            row.commit(model, row.buffer);
            *row.editing = false;
        } else if (cancelled) {
            *row.editing = false;
        }
        return;
    }
    // An empty stored value shows the row's unset text, muted.
    if (row.stored[0])
        ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_TEXT), "%s", row.stored);
    else
        ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_MUTED_TEXT), "%s", row.unset);
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
    if (ImGui::Button(row.edit, ImVec2(78.0f, kButtonHeight))) {
        // Edit seeds the buffer from the stored value, cut to the buffer size, so the player edits
        // what is saved rather than an old draft.
        snprintf(row.buffer, row.buffer_size, "%s", row.stored);
        *row.editing = true;
    }
}

void light_source(LauncherModel *model, const LauncherTheme &theme) {
    row_label(theme, "Light source");
    // Only a stored 1 counts as live; every other value puts the check mark on Fixed.
    const bool live = model->settings.solar_source == 1;
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 192.0f - theme.space_y);
    // The text after "###" is the widget id, so the button keeps one id whether or not the check
    // mark is in its label.
    if (ImGui::Button(live ? "Live \xE2\x9C\x93###solar_live" : "Live###solar_live",
                      ImVec2(96.0f, kButtonHeight)))
        launcher_model_set_solar_source(model, 1);
    settings_row_tooltip("Read the current sunlight where you are.", kUiHoverDelayNormal);
    ImGui::SameLine(0.0f, theme.space_y);
    if (ImGui::Button(live ? "Fixed###solar_fixed" : "Fixed \xE2\x9C\x93###solar_fixed",
                      ImVec2(96.0f, kButtonHeight)))
        launcher_model_set_solar_source(model, 0);
    settings_row_tooltip("Hold a chosen level. Makes no network request.", kUiHoverDelayNormal);
    gap(4.0f);
}

void draw_solar_controls(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    eyebrow_tracked(launcher_i18n_text("SOLAR SENSOR"));
    light_source(model, theme);

    // A fixed source shows only the 0..8 level slider and returns early, so the postal code,
    // country and full-sun rows are hidden.
    if (s.solar_source != 1) {
        row_label(theme, "Level");
        int level = s.solar_manual_step;
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8"))
            launcher_model_set_solar_manual_step(model, level);
        return;
    }

    text_row(model, theme,
             {"Postal code", "##solarzip", "Save", "Cancel", "Edit", s_zip_buf, sizeof s_zip_buf,
              &s_zip_editing, 80.0f, s.solar_zip, "(not set \xE2\x80\x94 sensor stays dark)",
              launcher_model_set_solar_zip});
    gap(4.0f);
    text_row(model, theme,
             {"Country", "##solarcc", "Save##cc", "Cancel##cc", "Edit##cc", s_cc_buf,
              sizeof s_cc_buf, &s_cc_editing, 60.0f, s.solar_country, "us",
              launcher_model_set_solar_country});
    gap(4.0f);
    row_label(theme, "Full sun");
    // A stored value of 0 or less shows as 900. That value reaches the model only when the slider
    // is moved within 300..1200.
    int full_sun = s.solar_full_sun > 0 ? s.solar_full_sun : 900;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderInt("##solarfullsun", &full_sun, 300, 1200, "%d W/m\xC2\xB2"))
        launcher_model_set_solar_full_sun(model, full_sun);
    settings_row_tooltip(
        "Irradiance that reads as a full gauge. Lower it in winter or at high latitude.",
        kUiHoverDelayNormal);
}

} // namespace

// Does nothing when either pointer is null; otherwise wraps the controls in an auto-sized bordered
// child.
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme) {
    if (!model || !theme) return;
    ui_begin_child_auto_bordered("solar", 0.0f);
    draw_solar_controls(model, *theme);
    ui_end_child_auto();
}
