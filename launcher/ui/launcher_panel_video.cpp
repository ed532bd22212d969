// The "video" panel of the settings page and its rows.
#include "launcher/ui/launcher_panel_video.h"
#include "launcher/ui/launcher_picker.h"

#include "launcher/launcher_display.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_renderer.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_settings_rows.h"
#include "launcher/ui/launcher_shader_presets.h"
#include "launcher/ui/launcher_widgets.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace {

// Pairs a stored setting value with its untranslated label; the label is translated when it is
// drawn.
struct Choice {
    int value;
    const char *label;
};

const Choice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const Choice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const Choice kRunAheadChoices[] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// The table is in display order, not value order: 2 is Off, 1 is On, 3 is Adaptive.
// row_vsync_checkbox relies on 2 meaning Off.
const Choice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
// Parallel to kFloors, index for index: a stored floor of 1080 shows as "1080p", and 1 shows as
// "Native".
const char *const kFloorLabels[] = {"Native", "720p", "1080p", "1440p"};
const int kFloors[] = {1, 720, 1080, 1440};

constexpr float kControlWidth = 150.0f;
constexpr int kDelayNormal = kUiHoverDelayNormal;
constexpr int kDelayNone = kUiHoverDelayNone;

const char *const kVsyncTip =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 "
    "lowest display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it "
    "drops below the refresh rate.\n\nThe runtime still paces frames to the console's own rate "
    "either way, so Off does not run the game fast.";
// The same text as kVsyncTip without the Adaptive line, because the checkbox can only switch
// between on and off.
const char *const kVsyncCheckTip =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 "
    "lowest display latency, may tear.\n\nThe runtime still paces frames to the console's own rate "
    "either way, so Off does not run the game fast.";
const char *const kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n"
    "(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";

// Searches the table in order and returns the translated label of the first entry with the value.
// It returns "" when none matches; for example, 7 in kScaleChoices gives an empty preview.
const char *choice_label(const Choice *table, int count, int value) {
    for (int i = 0; i < count; i++) {
        if (table[i].value == value) return launcher_i18n_text(table[i].label);
    }
    return "";
}

// A combo over a value table; returns the chosen value or `value` unchanged.
int choice_combo(const char *id, const char *preview, const Choice *table, int count, int value) {
    // Each combo built here has the same fixed width, so the value columns of the rows line up.
    ImGui::SetNextItemWidth(kControlWidth);
    if (ImGui::BeginCombo(id, preview)) {
        for (int i = 0; i < count; i++) {
            // Clicking an entry replaces value. Callers compare the result with what they passed
            // in, or hand it straight to a setter.
            if (combo_entry(launcher_i18n_text(table[i].label), table[i].value == value)) {
                value = table[i].value;
            }
        }
        ImGui::EndCombo();
    }
    return value;
}

// Draws the label with room for a checkbox one frame high and returns the checkbox's result.
// Callers take a true result as a click and call the matching toggle.
bool frame_check(const LauncherTheme &theme, const char *label, const char *id, int value) {
    settings_row_label(theme, label, ImGui::GetFrameHeight());
    return settings_row_checkbox(id, value);
}

void draw_quality_rows(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    // Runs before the stored preset is read, every frame this section is drawn.
    launcher_model_quality_track(model);
    settings_row_label(theme, "Graphics preset", kControlWidth);
    ImGui::SetNextItemWidth(90.0f);
    // Preset 0 previews as "Detected". Presets 1..4, and 5 for Custom, preview with their model
    // label.
    const char *preview = s.quality_preset == 0
                              ? launcher_i18n_text("Detected")
                              : launcher_i18n_text(launcher_model_quality_label(s.quality_preset));
    if (ImGui::BeginCombo("##quality_preset", preview)) {
        for (int n = 1; n <= 4; n++) {
            // Preset n is listed only when bit n - 1 of quality_preset_bits is set. For example,
            // bits 0b0101 list presets 1 and 3.
            if (!(model->quality_preset_bits & (1 << (n - 1)))) continue;
            char item[96];
            // The detected preset is marked with a translated "(detected)" after its name.
            if (n == model->detected_preset) {
                snprintf(item, sizeof item, "%s (%s)",
                         launcher_i18n_text(launcher_model_quality_label(n)),
                         launcher_i18n_text("detected"));
            } else {
                snprintf(item, sizeof item, "%s",
                         launcher_i18n_text(launcher_model_quality_label(n)));
            }
            if (combo_entry(item, n == s.quality_preset)) launcher_model_quality_select(model, n);
        }
        // Custom is the current value: the combo opens on it, and choosing it
        // keeps every option as the player set it.
        if (s.quality_preset == 5) combo_entry(launcher_i18n_text("Custom"), true);
        ImGui::EndCombo();
    }
    settings_row_tooltip(
        launcher_i18n_text("Sets every graphics option below for your hardware.\nChange any of "
                           "them and the preset becomes Custom;\nyour choices are then kept until "
                           "you pick a preset again.\nDynamic resolution still steps down if a "
                           "frame runs late."),
        kDelayNormal);
    ImGui::SameLine(0.0f, theme.space_y);
    const bool can_detect = model->quality_detect_hook != nullptr;
    // Re-detect is disabled when the model has no detect hook. AllowWhenDisabled on its tooltip
    // still explains the button while it is greyed out.
    ImGui::BeginDisabled(!can_detect);
    if (ImGui::Button(launcher_i18n_text("Re-detect"), ImVec2(92.0f, 0.0f)))
        launcher_model_quality_redetect(model);
    ImGui::EndDisabled();
    settings_row_tooltip(
        launcher_i18n_text("Detect this computer again and apply the preset it suits."),
        kDelayNormal, ImGuiHoveredFlags_AllowWhenDisabled);
    const char *hardware = model->quality_hardware_text;
    if (hardware && *hardware) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, 12));
        // Only a detected preset in 1..4 is named before the hardware text; any other value shows
        // the hardware text alone.
        if (model->detected_preset >= 1 && model->detected_preset <= 4) {
            ImGui::TextWrapped(
                "%s %s: %s", launcher_i18n_text("Detected"),
                launcher_i18n_text(launcher_model_quality_label(model->detected_preset)), hardware);
        } else {
            ImGui::TextWrapped("%s", hardware);
        }
        const int base = s.quality_preset_before_custom;
        // While the preset is Custom (5), the preset it started from is named, but only when that
        // base is 1..4.
        if (s.quality_preset == 5 && base >= 1 && base <= 4) {
            ImGui::TextWrapped("%s %s", launcher_i18n_text("Custom, based on"),
                               launcher_i18n_text(launcher_model_quality_label(base)));
        }
        ImGui::PopStyleColor();
    }
}

void row_renderer(LauncherModel *model, const LauncherTheme &theme) {
    settings_row_label(theme, "Renderer", kControlWidth);
    ImGui::SetNextItemWidth(kControlWidth);
    const char *current = launcher_i18n_text(launcher_model_renderer_label(model));
    if (ImGui::BeginCombo("##renderer", current)) {
        const int count = launcher_model_renderer_count(model);
        // Entries with a null or empty label are skipped, but i stays the model's own index. A
        // renderer after a gap is therefore still set by its true index.
        for (int i = 0; i < count; i++) {
            const char *label = launcher_model_renderer_label_at(model, i);
            if (!label || !*label) continue;
            if (combo_entry(launcher_i18n_text(label), i == model->settings.renderer_index)) {
                launcher_model_set_renderer(model, i);
            }
        }
        ImGui::EndCombo();
    }
    // The tooltip repeats the current renderer's full translated label, which can be wider than
    // the 150-pixel combo.
    settings_row_tooltip(current, kDelayNormal);
    const char *note = launcher_model_renderer_note(model);
    if (note && *note) ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text(note));
}

void row_internal_resolution(LauncherModel *model, const LauncherTheme &theme) {
    settings_row_label(theme, "Internal resolution", kControlWidth);
    ImGui::SetNextItemWidth(kControlWidth);
    if (ImGui::BeginCombo("##internal_resolution",
                          launcher_model_internal_resolution_label(model))) {
        const int count = launcher_model_internal_resolution_count(model);
        const int index = launcher_model_internal_resolution_index(model);
        for (int i = 0; i < count; i++) {
            const char *label = launcher_model_internal_resolution_label_at(model, i);
            if (!label || !*label) continue;
            // Internal resolution labels are shown as the model gives them, without translation.
            // The checked entry is the model's current index.
            if (combo_entry(label, i == index)) launcher_model_set_internal_resolution(model, i);
        }
        ImGui::EndCombo();
    }
    settings_row_tooltip(
        launcher_i18n_text("Renders the game at this height, not an upscale.\nCost grows with the "
                           "square of the scale.\nMatch display uses your monitor's full "
                           "resolution.\nApplies when the game starts.\nNetplay: your view only; "
                           "other players are unaffected."),
        kDelayNormal);
    const char *note = launcher_model_internal_resolution_note(model);
    if (note && *note) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, 12));
        ImGui::TextWrapped("%s", launcher_i18n_text(note));
        ImGui::PopStyleColor();
    }
}

void rows_dynamic_resolution(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    settings_row_label(theme, "Dynamic resolution", kControlWidth);
    bool on = s.dynamic_resolution != 0;
    // Writes the setting directly instead of through a model setter, as 1 or 0.
    if (ImGui::Checkbox("##dynamic_resolution", &on)) s.dynamic_resolution = on ? 1 : 0;
    settings_row_tooltip(
        "Steps down when the game misses frame budgets, then returns to full resolution when "
        "there is room.",
        kDelayNormal);
    // The floor row appears only while dynamic resolution is on.
    if (!s.dynamic_resolution) return;
    settings_row_label(theme, "Lowest resolution", kControlWidth);
    ImGui::SetNextItemWidth(kControlWidth);
    // A stored floor that matches no entry of kFloors previews as "720p", but no entry is checked.
    // For example, 900 shows "720p" and stays 900 until the player picks an entry.
    const char *preview = "720p";
    for (int i = 0; i < 4; i++) {
        if (kFloors[i] == s.dynamic_resolution_floor) preview = kFloorLabels[i];
    }
    if (ImGui::BeginCombo("##dynamic_resolution_min", preview)) {
        for (int i = 0; i < 4; i++) {
            if (combo_entry(kFloorLabels[i], kFloors[i] == s.dynamic_resolution_floor)) {
                s.dynamic_resolution_floor = kFloors[i];
            }
        }
        ImGui::EndCombo();
    }
}

void row_vsync_combo(LauncherModel *model, const LauncherTheme &theme) {
    settings_row_label(theme, "VSync", kControlWidth);
    const int value = model->settings.vsync;
    const int chosen = choice_combo(
        "##vsync_mode", launcher_i18n_text(launcher_model_vsync_label(model)), kVsync, 3, value);
    // The setter runs only when the combo returned a different value. Reopening the combo and
    // picking the current mode does nothing.
    if (chosen != value) launcher_model_set_vsync(model, chosen);
    settings_row_tooltip(kVsyncTip, kDelayNormal);
}

void row_vsync_checkbox(LauncherModel *model, const LauncherTheme &theme) {
    // Every stored mode other than 2 shows as checked, so Adaptive appears as on; a click calls
    // the model's toggle.
    if (frame_check(theme, "VSync", "##vsync", model->settings.vsync != 2))
        launcher_model_toggle_vsync(model);
    settings_row_tooltip(kVsyncCheckTip, kDelayNormal);
}

void row_frame_blend(LauncherModel *model, const LauncherTheme &theme) {
    if (frame_check(theme, "Frame blending", "##frame_blend", model->settings.frame_blend)) {
        launcher_model_toggle_frame_blend(model);
    }
    settings_row_tooltip(kFrameBlendTip, kDelayNormal);
}

void row_linear_filter(LauncherModel *model, const LauncherTheme &theme) {
    if (frame_check(theme, "Linear filtering", "##filter", model->settings.linear_filtering)) {
        launcher_model_toggle_filter(model);
    }
}

void row_integer_scale(LauncherModel *model, const LauncherTheme &theme) {
    if (frame_check(theme, "Integer scaling", "##intscale", model->settings.integer_scale)) {
        launcher_model_toggle_integer_scale(model);
    }
}

void row_affine(LauncherModel *model, const LauncherTheme &theme) {
    if (frame_check(theme, "Affine background smoothing", "##affine_filter",
                    model->settings.affine_filter)) {
        launcher_model_toggle_affine_filter(model);
    }
}

void row_screen_layout(LauncherModel *model, const LauncherTheme &theme) {
    settings_row_label(theme, "Screen layout", 180.0f);
    // The button shows the model's layout label, and each click steps to the next layout through
    // the model.
    if (settings_value_button("##screen_layout", launcher_model_display_layout_label(model),
                              180.0f))
        launcher_model_cycle_display_layout(model);
}

// The width lets each layout line this button up with its own rows: 150 in the full layout, 180 in
// the compact one.
void row_scaling_filter(LauncherModel *model, const LauncherTheme &theme, float width) {
    settings_row_label(theme, "Scaling filter", width);
    if (settings_value_button("##scaling_filter", launcher_model_scaling_filter_label(model),
                              width))
        launcher_model_cycle_scaling_filter(model);
}

void rows_rewind(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    if (frame_check(theme, "Rewind", "##rewind_enabled", s.rewind_enabled))
        launcher_model_toggle_rewind_enabled(model);
    settings_row_tooltip(
        "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps "
        "whole-machine snapshots in memory,\nwhich costs hundreds of MB and a capture every few "
        "frames.\nTurning it off frees that immediately.",
        kDelayNormal);
    // The depth and interval buttons are always drawn, and disabled while rewind is off, so the
    // rows do not jump when the checkbox changes.
    const bool off = s.rewind_enabled == 0;
    settings_row_label(theme, "Rewind buffer", kControlWidth);
    ImGui::BeginDisabled(off);
    if (settings_value_button("##rewind_depth", launcher_model_rewind_depth_label(model)))
        launcher_model_cycle_rewind_depth(model);
    ImGui::EndDisabled();
    settings_row_tooltip(
        "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of "
        "machine state.\nTakes effect on the next launch.",
        kDelayNormal);
    settings_row_label(theme, "Rewind interval", kControlWidth);
    ImGui::BeginDisabled(off);
    if (settings_value_button("##rewind_interval", launcher_model_rewind_interval_label(model)))
        launcher_model_cycle_rewind_interval(model);
    ImGui::EndDisabled();
    settings_row_tooltip(
        "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 "
        "when this is sparser.\nTakes effect on the next launch.",
        kDelayNormal);
}

// The HD pack folder's last component (or "(none selected)") after the
// checkbox, hovering it shows the whole folder.
void row_hd_textures(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    bool on = s.hdpack_enabled != 0;
    if (ImGui::Checkbox(launcher_i18n_text("HD textures"), &on))
        launcher_model_toggle_hdpack(model);
    ImGui::SameLine(0.0f, 14.0f);
    const char *dir = s.hdpack_dir;
    const char *name = launcher_i18n_text("(none selected)");
    // name moves past each '/' or '\' that is followed by a character, so a trailing separator is
    // kept. For example, "packs/mario/" shows "mario/".
    if (*dir) {
        name = dir;
        for (const char *p = dir; *p; p++) {
            if ((*p == '/' || *p == '\\') && p[1]) name = p + 1;
        }
    }
    char shown[kRedavaLauncherPathChars];
    elide_left(name, ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    ImGui::TextColored(theme_color(theme, 12), "%s", shown);
    // The full folder appears on hover only when one is set, never for the placeholder.
    if (*dir && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", dir);
}

void row_hd_pack_compact(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    bool on = s.hdpack_enabled != 0;
    if (ImGui::Checkbox(launcher_i18n_text("HD texture pack"), &on))
        launcher_model_toggle_hdpack(model);
    ImGui::SameLine(0.0f, 14.0f);
    // The room for the path is the available width minus the 78-pixel Browse button and its gap,
    // and never below 50.
    const float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - theme.space_y);
    char shown[kRedavaLauncherPathChars];
    elide_left(*s.hdpack_dir ? s.hdpack_dir : launcher_i18n_text("(not set)"), room, shown,
               sizeof shown);
    ImGui::TextColored(theme_color(theme, 12), "%s", shown);
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
    if (ImGui::Button(launcher_i18n_text("Browse"), ImVec2(78.0f, 30.0f)))
        ui_pick_folder(model, "Select HD pack folder (contains hires.txt)",
                       [model](const char *path) {
                           if (path) launcher_model_set_hdpack_dir(model, path);
                       });
}

void rows_pipeline(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    settings_row_label(theme, "Render thread", kControlWidth);
    bool on = s.render_pipeline != 0;
    // Writes the setting directly as 1 or 0; per the tooltip, the change applies at the next
    // launch.
    if (ImGui::Checkbox("##render_thread", &on)) s.render_pipeline = on ? 1 : 0;
    settings_row_tooltip(
        "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off "
        "if you see stutter or glitches. Applies at next launch.",
        kDelayNormal);
    // The Present thread and Smooth motion rows stay visible but are disabled when the model
    // reports their children disabled. Their tooltips pass AllowWhenDisabled so the "Needs Render
    // thread" hint still shows.
    const bool children = launcher_model_render_pipeline_children_enabled(model) != 0;
    ImGui::BeginDisabled(!children);
    settings_row_label(theme, "Present thread", kControlWidth);
    on = s.present_thread != 0;
    if (ImGui::Checkbox("##present_thread", &on)) s.present_thread = on ? 1 : 0;
    settings_row_tooltip(
        "Shows finished frames from another thread so waiting for the display never stalls "
        "drawing.\nNeeds Render thread. Applies at next launch.",
        kDelayNormal, ImGuiHoveredFlags_AllowWhenDisabled);
    settings_row_label(theme, "Smooth motion", kControlWidth);
    on = s.frame_generation != 0;
    if (ImGui::Checkbox("##frame_generation", &on)) s.frame_generation = on ? 1 : 0;
    settings_row_tooltip(
        "Adds extra in-between frames up to your display's refresh rate, made from the "
        "camera.\nAdds up to one frame of delay. Needs Render thread. Applies at next launch.",
        kDelayNormal, ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
}

bool aspect_row_shown(const LauncherModel &model) {
    // The row is shown when the model has a non-empty label list, or when any aspect flag is set.
    return (model.aspect_labels && model.aspect_count > 0) || model.aspect_flags != 0;
}

void draw_full_layout(LauncherModel *model, const LauncherTheme &theme) {
    RedavaLauncherCSettings &s = model->settings;
    // A host offering window sizes gets a cycling button; otherwise the scale combo is shown.
    if (model->window_size_offered) {
        settings_row_label(theme, "Window size", kControlWidth);
        if (settings_value_button("##window_size", launcher_model_window_size_label(model)))
            launcher_model_cycle_window_size(model);
    } else {
        row_window_scale(model, theme);
    }
    if (model->integer_scale_offered) row_integer_scale(model, theme);
    if (launcher_model_renderer_offered(model)) row_renderer(model, theme);
    // Internal resolution takes precedence, so supersampling is shown only when internal
    // resolution is not offered.
    if (launcher_model_internal_resolution_offered(model)) {
        row_internal_resolution(model, theme);
    } else if (model->supersampling_offered) {
        settings_row_label(theme, "Supersampling", kControlWidth);
        if (settings_value_button("##supersampling", launcher_model_supersampling_label(model)))
            launcher_model_cycle_supersampling(model);
        settings_row_tooltip(
            "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay "
            "(OpenGL): present quality via GPU FBO;\nCPU VRAM authority stays at 1x for "
            "snaps/digests.",
            kDelayNormal);
    }
    // The dynamic resolution rows also depend on the stored renderer index and internal
    // resolution, not only on the offer. Changing either setting can hide them in the next frame.
    if (model->dynamic_resolution_offered && s.renderer_index == 1 && s.internal_resolution != 1) {
        rows_dynamic_resolution(model, theme);
    }
    row_fullscreen(model, theme);
    if (model->display_layout_count > 0) row_screen_layout(model, theme);
    draw_aspect_row(model, theme);
    // Exactly one filter row is drawn: the scaling filter when offered, otherwise the texture
    // filter, otherwise the linear filtering checkbox.
    if (model->scaling_filter_offered) {
        row_scaling_filter(model, theme, kControlWidth);
    } else if (model->texture_filter_offered) {
        settings_row_label(theme, "Texture filtering", kControlWidth);
        if (settings_value_button("##texture_filter", launcher_model_texture_filter_label(model)))
            launcher_model_toggle_texture_filter(model);
    } else {
        row_linear_filter(model, theme);
    }
    if (model->frame_blend_offered) row_frame_blend(model, theme);
    if (model->antialiasing_offered) {
        settings_row_label(theme, "Antialiasing", kControlWidth);
        if (settings_value_button("##antialiasing", launcher_model_aa_label(model)))
            launcher_model_cycle_aa(model);
    }
    if (model->fmv_filter_offered) {
        settings_row_label(theme, "FMV filtering", kControlWidth);
        // When antialiasing is offered and aa_samples is 0, the FMV button is disabled and shows
        // "Nearest" instead of the model's label. The extra "!hard" test also keeps a click from
        // cycling the filter.
        const bool hard = model->antialiasing_offered && s.aa_samples == 0;
        ImGui::BeginDisabled(hard);
        if (settings_value_button("##fmv_filter",
                                  hard ? "Nearest" : launcher_model_fmv_filter_label(model)) &&
            !hard) {
            launcher_model_cycle_fmv_filter(model);
        }
        ImGui::EndDisabled();
        if (hard) {
            settings_row_tooltip("Antialiasing is off, so video is presented with hard pixels.",
                                 kDelayNormal, ImGuiHoveredFlags_AllowWhenDisabled);
        }
    }
    if (model->affine_filter_offered) row_affine(model, theme);
    if (model->shader_offered) draw_shader_row(model, theme);
    if (model->perspective_texturing_offered) {
        if (frame_check(theme, "Perspective textures", "##persptex", s.perspective_texturing)) {
            launcher_model_toggle_perspective_texturing(model);
        }
        settings_row_tooltip(
            "Interpolates textures with perspective, which stops large floors and walls from "
            "warping as the camera moves.\n\nApplied only to polygons the runtime can prove came "
            "from the 3D pipeline, so 2D art and menus are left alone.",
            kDelayNone);
    }
    if (model->screen_kind_offered) {
        settings_row_label(theme, "Screen model", 220.0f);
        if (settings_value_button("##screen_kind", launcher_model_screen_kind_label(model), 220.0f))
            launcher_model_cycle_screen_kind(model);
    }
    if (model->scanlines_offered) {
        // Scanlines draws its own label with AlignTextToFramePadding and space_x instead of
        // settings_row_label.
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text("Scanlines"));
        ImGui::SameLine(0.0f, theme.space_x);
        if (settings_row_checkbox("##scanlines", s.scanlines))
            launcher_model_toggle_scanlines(model);
        settings_row_tooltip(
            "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
            "scanline pitch; cleanest when the\nwindow is at least twice the console's line count "
            "tall.",
            kDelayNormal);
        if (s.scanlines) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(theme_color(theme, 12), "%s",
                               launcher_i18n_text("Scanline strength"));
            ImGui::SameLine(0.0f, theme.space_x);
            // The pushed id scopes the strength slider for the span of its own row.
            ImGui::PushID("scanline_strength");
            int pct = launcher_model_scanline_strength_pct(model);
            ImGui::SetNextItemWidth(kControlWidth);
            // The slider keeps 1..100 percent, so a strength of 0 cannot be chosen here; the
            // setter runs only when the slider moves.
            if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%")) {
                launcher_model_set_scanline_strength_pct(model, pct);
            }
            ImGui::PopID();
        }
    }
    // Frame interpolation is hidden for renderer index 0. The presentation target row appears only
    // while interpolation is on.
    if (model->frame_interp_offered && s.renderer_index != 0) {
        if (frame_check(theme, "Frame interpolation", "##fi", s.frame_interp))
            launcher_model_toggle_frame_interp(model);
        if (s.frame_interp) {
            settings_row_label(theme, "Presentation target", kControlWidth);
            if (settings_value_button("##interp_fps", launcher_model_interp_fps_label(model)))
                launcher_model_cycle_interp_fps(model);
        }
    }
    if (model->vsync_offered) row_vsync_combo(model, theme);
    if (model->skip_fmv_offered) {
        if (frame_check(theme, "Skip FMVs", "##skipfmv", s.skip_fmv))
            launcher_model_toggle_skip_fmv(model);
    }
    if (model->rewind_offered) rows_rewind(model, theme);
    if (model->run_ahead_offered) row_run_ahead(model, theme);
    if (model->hdpack_offered) row_hd_textures(model, theme);
}

void draw_compact_layout(LauncherModel *model, const LauncherTheme &theme) {
    // The compact layout always shows the window scale combo and the shader row, where the full
    // layout checks window_size_offered and shader_offered first.
    row_window_scale(model, theme);
    if (launcher_model_render_pipeline_offered(model)) rows_pipeline(model, theme);
    row_fullscreen(model, theme);
    if (model->display_layout_count > 0) row_screen_layout(model, theme);
    draw_aspect_row(model, theme);
    if (model->integer_scale_offered) row_integer_scale(model, theme);
    if (model->scaling_filter_offered) {
        row_scaling_filter(model, theme, 180.0f);
    } else {
        row_linear_filter(model, theme);
    }
    if (model->affine_filter_offered) row_affine(model, theme);
    if (model->frame_blend_offered) row_frame_blend(model, theme);
    if (model->run_ahead_offered) row_run_ahead(model, theme);
    if (model->vsync_offered) row_vsync_checkbox(model, theme);
    draw_shader_row(model, theme);
    // The compact pack row shows the whole folder path with its own Browse button, unlike the full
    // layout's name-only row.
    if (model->hdpack_offered) row_hd_pack_compact(model, theme);
}

} // namespace

bool display_controls_full_layout(const LauncherModel &model) {
    // Any one of these offers selects the full layout. Otherwise draw_display_controls falls back
    // to the compact one.
    return model.window_size_offered || launcher_model_renderer_offered(&model) ||
           model.supersampling_offered || model.antialiasing_offered ||
           model.texture_filter_offered || model.screen_kind_offered || model.scanlines_offered ||
           model.fmv_filter_offered || model.frame_interp_offered || model.skip_fmv_offered ||
           model.perspective_texturing_offered || model.rewind_offered;
}

void row_window_scale(LauncherModel *model, const LauncherTheme &theme) {
    int value = model->settings.window_scale;
    settings_row_label(theme, "Window scale", kControlWidth);
    // Stored values below 2 preview as "1x", and the combo is given at least 1, so a stored 0
    // shows 1x as checked.
    const char *preview = value < 2 ? "1x" : choice_label(kScaleChoices, 6, value);
    value = choice_combo("##window_scale", preview, kScaleChoices, 6, std::max(value, 1));
    // The setter runs every frame with the combo's result, whether or not it changed;
    // row_fullscreen and row_run_ahead do the same.
    launcher_model_set_scale(model, value);
}

void row_fullscreen(LauncherModel *model, const LauncherTheme &theme) {
    int value = model->settings.fullscreen;
    settings_row_label(theme, "Fullscreen", kControlWidth);
    // A fullscreen value outside 0..2 previews empty and leaves every entry unchecked.
    value = choice_combo("##fullscreen", choice_label(kFullscreenChoices, 3, value),
                         kFullscreenChoices, 3, value);
    launcher_model_set_fullscreen(model, value);
}

void row_run_ahead(LauncherModel *model, const LauncherTheme &theme) {
    int value = model->settings.run_ahead;
    settings_row_label(theme, "Run-ahead", kControlWidth);
    // A run-ahead value outside 0..4 previews empty until the player picks a depth.
    value = choice_combo("##run_ahead", choice_label(kRunAheadChoices, 5, value), kRunAheadChoices,
                         5, value);
    // The tooltip follows the combo, so it belongs to the combo drawn just before it.
    settings_row_tooltip(
        "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. "
        "Each frame of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the "
        "runtime turns it off during netplay,\nwhere a peer's input cannot be predicted.",
        kDelayNormal);
    launcher_model_set_run_ahead(model, value);
}

void draw_aspect_row(LauncherModel *model, const LauncherTheme &theme) {
    if (!aspect_row_shown(*model)) return;
    // A non-empty host title replaces the translated "Aspect ratio" label.
    const char *label = model->aspect_title && *model->aspect_title
                            ? model->aspect_title
                            : launcher_i18n_text("Aspect ratio");
    float reserved = 180.0f;
    // The label reserves room for the button, plus the EXPERIMENTAL badge and its 8-pixel gap when
    // that badge is shown, so both fit on the row.
    if (model->aspect_experimental) reserved += ImGui::CalcTextSize("EXPERIMENTAL").x + 8.0f;
    settings_row_label(theme, label, reserved);
    ImGui::PushID("aspect_ratio");
    if (settings_value_button("##value", launcher_model_aspect_label(model), 180.0f))
        launcher_model_cycle_aspect(model);
    // The host's help appears only when the help text is non-empty and the value button is
    // hovered.
    if (model->aspect_help && *model->aspect_help && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", model->aspect_help);
    }
    ImGui::PopID();
    if (model->aspect_experimental) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_color(theme, 14), "EXPERIMENTAL");
    }
}

void draw_display_controls(LauncherModel *model, const LauncherTheme &theme) {
    eyebrow_tracked(launcher_i18n_text("DISPLAY"));
    // The quality rows, when offered, come first because a preset sets the display options listed
    // below them.
    if (launcher_model_quality_offered(model)) draw_quality_rows(model, theme);
    if (display_controls_full_layout(*model)) {
        draw_full_layout(model, theme);
    } else {
        draw_compact_layout(model, theme);
    }
}

void panel_video_draw(LauncherModel *model, const LauncherTheme *theme) {
    if (!model || !theme) return;
    const LauncherModel &m = *model;
    // The panel sizes itself to its content when any optional row could appear or the settings
    // rows are in one column.
    const bool grows = display_controls_full_layout(m) || aspect_row_shown(m) || m.shader_offered ||
                       m.scaling_filter_offered || m.affine_filter_offered ||
                       m.frame_blend_offered || m.vsync_offered || m.run_ahead_offered ||
                       m.display_layout_count > 0 || m.integer_scale_offered || m.hdpack_offered ||
                       !settings_rows_two_columns();
    if (grows) {
        ui_begin_child_auto_bordered("disp", 0.0f);
        draw_display_controls(model, *theme);
        ui_end_child_auto();
        return;
    }
    // Otherwise the child fills the space it is given, with scrolling turned off.
    ImGui::BeginChild("disp", ImVec2(0.0f, 0.0f), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    draw_display_controls(model, *theme);
    ImGui::EndChild();
}
