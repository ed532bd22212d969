// The "system" panel (see launcher_panel_system.h). A host that names its
// BIOS (`required_bios_label`) gets the named form: the file or whether it
// was found automatically, its status line and "Clear". Otherwise the
// console profile decides: a retail BIOS the player must supply, or the
// bundled OpenBIOS that a chosen file replaces.
#include "launcher/ui/launcher_panel_system.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_media_pick.h"
#include "launcher/ui/launcher_settings_rows.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace {

// Height of every button in this panel; draw_system_controls also widens their frame padding.
constexpr float kButtonHeight = 34.0f;

// The picker's title outlives the frame that asked for it.
char s_picker_title[160];

// True only when a profile exists, it has an id, and that id equals id exactly.
bool profile_is(const LauncherModel &model, const char *id) {
    return model.system_profile && model.system_profile->profile_id &&
           strcmp(model.system_profile->profile_id, id) == 0;
}

void tooltip(const char *text, ImGuiHoveredFlags flags = 0) {
    settings_row_tooltip(text, kUiHoverDelayNormal, flags);
}

// The muted "BIOS" label and, after space_x, the value elided from the left
// to max(50, available width - reserve); answers the value column's x.
float bios_value(const LauncherTheme &theme, const char *value, int value_color, float reserve) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_MUTED_TEXT), "%s",
                       launcher_i18n_text("BIOS"));
    ImGui::SameLine(0.0f, theme.space_x);
    const float value_x = ImGui::GetCursorPosX();
    char shown[kRedavaLauncherPathChars];
    // The width is the available room minus reserve, but never below 50. For example, 500
    // available with a reserve of 128 leaves 372; at 150 available the floor of 50 holds.
    elide_left(value, std::max(50.0f, ImGui::GetContentRegionAvail().x - reserve), shown,
               sizeof shown);
    ImGui::TextColored(theme_color(theme, value_color), "%s", shown);
    return value_x;
}

// Puts a button flush with the right edge of the window's content area, on the current line.
bool right_button(const char *label, float width) {
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - width);
    return ImGui::Button(label, ImVec2(width, kButtonHeight));
}

// The value shows the chosen path in normal text. Without a path it shows "Found automatically"
// when bios_ok is set, else "Not selected", both muted.
void named_bios(LauncherModel *model, const LauncherTheme &theme) {
    const char *name = model->required_bios_label;
    const char *path = model->settings.bios_path;
    const char *value = path[0]          ? path
                        : model->bios_ok ? launcher_i18n_text("Found automatically")
                                         : launcher_i18n_text("Not selected");
    bios_value(theme, value, path[0] ? LAUNCHER_THEME_TEXT : LAUNCHER_THEME_MUTED_TEXT,
               120.0f + theme.space_y);
    if (right_button("Select BIOS...", 120.0f)) {
        // The title goes into the file-scope buffer rather than a local, because the picker reads
        // it after this frame returns.
        snprintf(s_picker_title, sizeof s_picker_title, "Select %s", name);
        request_bios_picker(model, s_picker_title, false);
    }

    // Sized for the host's status text plus 64 for the fallback. A non-empty status text is shown
    // as it is; otherwise the line is the BIOS name followed by "OK" or "required".
    char status[sizeof(model->bios_status_text) + 64];
    if (model->bios_status_text[0])
        snprintf(status, sizeof status, "%s", model->bios_status_text);
    else
        snprintf(status, sizeof status, "%s %s", name,
                 launcher_i18n_text(model->bios_ok ? "OK" : "required"));
    // A BIOS that still needs preparing passed with a warning.
    const bool passed = model->bios_ok && !model->bios_needs_prepare;
    text_wrapped_colored(theme, passed ? LAUNCHER_THEME_SUCCESS : LAUNCHER_THEME_WARNING, status);

    // Clear appears only when a path is set. Requesting an empty path sends the host back to its
    // automatic lookup, as the tooltip says.
    if (!path[0]) return;
    if (ImGui::Button(launcher_i18n_text("Clear"), ImVec2(0.0f, kButtonHeight)))
        launcher_model_request_bios_path(model, "");
    char clear_tip[256];
    snprintf(clear_tip, sizeof clear_tip,
             "Forget this file and look for %s automatically (beside the game, then in bios/).",
             name);
    tooltip(clear_tip);
}

// A selected ROM whose size text is "--" does not count as a disc image.
bool disc_image_selected(const LauncherModel &model) {
    return model.rom_selected && model.rom_path[0] && strcmp(model.rom_size_text, "--") != 0;
}

void fmv_optimisation(LauncherModel *model, const LauncherTheme &theme) {
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    text_wrapped_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                         "Train this PC on the intro FMV, then rebuild with profile-guided "
                         "optimization. Safe for rollback netplay \xE2\x80\x94 each peer may "
                         "optimize independently.");
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // The button is disabled without a disc image or while a job runs. AllowWhenDisabled lets the
    // tooltip explain which of the two applies.
    const bool enabled = disc_image_selected(*model) && !model->job_running;
    ImGui::BeginDisabled(!enabled);
    if (ImGui::Button("Optimize FMV Playback", ImVec2(0.0f, kButtonHeight)))
        launcher_model_request_pgo_optimize(model);
    ImGui::EndDisabled();
    tooltip(enabled ? "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. "
                      "Uses existing generated C (no setup wizard)."
            : model->job_running ? "A build job is already running."
                                 : "Select a disc image first.",
            ImGuiHoveredFlags_AllowWhenDisabled);
}

void profile_bios(LauncherModel *model, const LauncherTheme &theme) {
    const bool gba = profile_is(*model, "gba");
    const bool psx = profile_is(*model, "psx");
    const char *path = model->settings.bios_path;
    // With no path set, GBA asks for a retail BIOS; every other profile reports the bundled
    // OpenBIOS.
    const char *value = path[0] ? path
                        : gba   ? launcher_i18n_text("Retail GBA BIOS required")
                                : "OpenBIOS";
    const float value_x =
        bios_value(theme, value, path[0] ? LAUNCHER_THEME_TEXT : LAUNCHER_THEME_MUTED_TEXT,
                   96.0f + theme.space_y);
    if (right_button("Browse", 96.0f))
        request_bios_picker(
            model, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
    // A non-PSX profile with no chosen file has nothing to clear, so it stops after Browse.
    if (!psx && !path[0]) return;

    // Puts the buttons below the value column instead of under the "BIOS" label.
    ImGui::SetCursorPosX(value_x);
    // PSX never gets Clear. "Use OpenBIOS" is enabled only while a file is set, and the FMV
    // section is shown only when pgo_hook is set.
    if (psx) {
        ImGui::BeginDisabled(!path[0]);
        if (ImGui::Button("Use OpenBIOS", ImVec2(0.0f, kButtonHeight)))
            launcher_model_request_bios_path(model, "");
        ImGui::EndDisabled();
        tooltip(path[0] ? "Switch to bundled OpenBIOS (no rebuild)."
                        : "OpenBIOS is already selected.",
                ImGuiHoveredFlags_AllowWhenDisabled);
        if (model->pgo_hook) fmv_optimisation(model, theme);
        return;
    }
    if (ImGui::Button(launcher_i18n_text("Clear"), ImVec2(0.0f, kButtonHeight)))
        launcher_model_request_bios_path(model, "");
    tooltip(gba ? "Remove this selection. A retail GBA BIOS is required before the game can "
                  "launch."
                : "Stop using this BIOS and go back to the one included with this build.");
}

} // namespace

void draw_system_controls(LauncherModel *model, const LauncherTheme &theme) {
    eyebrow_tracked(launcher_i18n_text("SYSTEM"));
    // The wider frame padding covers both forms and must be popped on every path, so both branches
    // return here before PopStyleVar.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
    // A non-empty required_bios_label selects the host's named form; a null or empty one falls
    // back to the profile's form.
    if (model->required_bios_label && model->required_bios_label[0])
        named_bios(model, theme);
    else
        profile_bios(model, theme);
    ImGui::PopStyleVar();
}

void panel_system_draw(LauncherModel *model, const LauncherTheme *theme) {
    // Does nothing when either pointer is null; otherwise wraps the controls in an auto-sized
    // bordered child.
    if (!model || !theme) return;
    ui_begin_child_auto_bordered("system", 0.0f);
    draw_system_controls(model, *theme);
    ui_end_child_auto();
}
