// The "audio" panel of the settings page.
#include "launcher/ui/launcher_panel_audio.h"
#include "launcher/ui/launcher_picker.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_sources.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_settings_rows.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

// Draws the audio rows in a fixed order: sample rate, volume, output device, high-quality SPU,
// MSU-1, then localization. Every row except volume depends on a model flag, count or profile.
// Clicks never write the settings directly; they go through the launcher_model_* functions, and
// the settings reference is only read.
void draw_audio_controls(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    eyebrow_tracked(launcher_i18n_text("AUDIO"));

    // The sample-rate row is hidden only when a system profile exists and sets hides_sample_rate;
    // with no profile it is shown.
    if (!(model->system_profile && model->system_profile->hides_sample_rate)) {
        settings_row_label(theme, "Sample rate", 150.0f);
        if (settings_value_button("##sample_rate", launcher_model_freq_label(model)))
            launcher_model_cycle_freq(model);
    }

    settings_row_label(theme, "Volume", 150.0f);
    ImGui::PushID("vol");
    if (ImGui::Button("-", ImVec2(32.0f, 30.0f))) launcher_model_volume_delta(model, -5);
    ImGui::SameLine(0.0f, 6.0f);
    char value[16];
    // The percent sign is passed as an argument so no escaping is needed; a volume of 75 prints
    // "75%".
    snprintf(value, sizeof value, "%d%s", s.volume, "%");
    const float slot_x = ImGui::GetCursorPosX();
    const float text_width = ImGui::CalcTextSize(value).x;
    // Centres the value in a 74-pixel slot: text 30 pixels wide starts at slot_x + 22, and text
    // wider than the slot is clamped to start at slot_x.
    ImGui::SetCursorPosX(slot_x + std::max(0.0f, (74.0f - text_width) * 0.5f));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(value);
    ImGui::SameLine(0.0f, 0.0f);
    // The "+" button is placed at a fixed offset from the slot, so it does not move as the value's
    // width changes.
    ImGui::SetCursorPosX(slot_x + 74.0f + 6.0f);
    if (ImGui::Button("+", ImVec2(32.0f, 30.0f))) launcher_model_volume_delta(model, 5);
    ImGui::PopID();

    // Both the count and the array must be present before the list is indexed.
    if (model->audio_device_count > 0 && model->audio_devices) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text("Output device"));
        ImGui::SameLine(0.0f, theme.space_x);
        ImGui::SetNextItemWidth(-1.0f);
        if (ImGui::BeginCombo("##audiodev",
                              launcher_i18n_text(launcher_model_audio_device_label(model)))) {
            // An empty audio_device string means the system default, and choosing that entry
            // passes nullptr to the model.
            if (combo_entry(launcher_i18n_text("(system default)"), s.audio_device[0] == '\0')) {
                launcher_model_set_audio_device(model, nullptr);
            }
            for (int i = 0; i < model->audio_device_count; i++) {
                const char *name = model->audio_devices[i];
                // Null or empty device names are skipped and never offered.
                if (!name || !*name) continue;
                // The index ID keeps entries with the same name distinct for ImGui.
                ImGui::PushID(i);
                if (combo_entry(name, strcmp(name, s.audio_device) == 0)) {
                    launcher_model_set_audio_device(model, name);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }

    if (model->spu_hq_offered) {
        settings_row_label(theme, "High-quality SPU", ImGui::GetFrameHeight());
        if (settings_row_checkbox("##spuhq", s.spu_hq)) launcher_model_toggle_spu_hq(model);
    }

    if (model->msu1_offered) {
        // The int setting is copied into a local bool for the checkbox; the change itself is made
        // by the toggle call, not by writing the local back.
        bool on = s.msu1_enabled != 0;
        if (ImGui::Checkbox(launcher_i18n_text("Enable MSU-1 music"), &on))
            launcher_model_toggle_msu1(model);
        if (model->msu1_note && *model->msu1_note) {
            ImGui::SameLine(0.0f, 6.0f);
            ImGui::TextColored(theme_color(theme, 7), "(?)");
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                text_wrapped(model->msu1_note, 360.0f);
                ImGui::EndTooltip();
            }
        }
        ImGui::SameLine(0.0f, 14.0f);
        // Leaves room for the 78-pixel Browse button plus spacing, but never less than 50 pixels
        // for the path.
        const float room =
            std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - theme.space_y);
        char shown[kRedavaLauncherPathChars];
        elide_left(*s.msu1_dir ? s.msu1_dir : launcher_i18n_text("(not set)"), room, shown,
                   sizeof shown);
        ImGui::TextColored(theme_color(theme, 12), "%s", shown);
        // Right-aligns Browse against the content region's right edge.
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
        if (ImGui::Button(launcher_i18n_text("Browse"), ImVec2(78.0f, 30.0f)))
            ui_pick_folder(model, "Select MSU-1 music folder", [model](const char *path) {
                // A null path leaves the MSU-1 folder unchanged.
                if (path) launcher_model_set_msu1_dir(model, path);
            });
    }

    if (model->language_count >= 1) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        eyebrow_tracked(launcher_i18n_text("LOCALIZATION"));
        settings_row_label(theme, "Language", 150.0f);
        if (settings_value_button("##language", launcher_model_language_label(model)))
            launcher_model_cycle_language(model);
    }
}

void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme) {
    // Returns early on null input. Otherwise it picks a container: if an optional row or a
    // single-column layout can change the height, the child sizes itself to its content. Otherwise
    // it uses a fixed bordered child with scrolling turned off.
    if (!model || !theme) return;
    const bool grows = model->spu_hq_offered || model->language_count > 0 ||
                       model->audio_device_count > 0 || !settings_rows_two_columns();
    if (grows) {
        ui_begin_child_auto_bordered("audio", 0.0f);
        draw_audio_controls(model, *theme);
        ui_end_child_auto();
        return;
    }
    ImGui::BeginChild("audio", ImVec2(0.0f, 0.0f), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    draw_audio_controls(model, *theme);
    ImGui::EndChild();
}
