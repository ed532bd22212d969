// The shader preset list and the video panel's "Shader" row.
#include "launcher/ui/launcher_shader_presets.h"
#include "launcher/ui/launcher_picker.h"

#include "launcher/launcher_display.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_asset.h"
#include "launcher/ui/launcher_settings_rows.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string.h>
#include <system_error>

namespace fs = std::filesystem;

// Cleared and refilled by every refresh_shader_presets; draw_shader_row rescans before each read,
// so the entries match the folder as it stood that frame.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

const std::string &preset_root() {
    // A function-local static: asset() is resolved on the first call only, and later scans and
    // stored forms keep that root.
    static const std::string root = asset("assets/shaders");
    return root;
}

std::string lowered(std::string text) {
    for (char &c : text) {
        // Lowers ASCII letters only, which is enough for ".GLSLP" to compare equal to ".glslp".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string preset_label(const fs::path &relative) {
    fs::path stem = relative;
    // Worked through: "crt/crt-royale.glslp" loses its extension to "crt/crt-royale", the
    // separators become spaces ("crt crt royale"), and each lowercase ASCII letter at the start or
    // after a space is raised, giving "Crt Crt Royale"; capitals already there stay.
    stem.replace_extension();
    std::string label = stem.generic_string();
    for (char &c : label) {
        if (c == '-' || c == '_' || c == '/') c = ' ';
    }
    for (size_t i = 0; i < label.size(); i++) {
        if ((i == 0 || label[i - 1] == ' ') && label[i] >= 'a' && label[i] <= 'z') {
            label[i] = static_cast<char>(label[i] - 'a' + 'A');
        }
    }
    return label;
}

bool hidden_component(const fs::path &relative) {
    // Checks every component, so "_old/a.glsl" and "crt/.b.glslp" are both skipped.
    for (const fs::path &part : relative) {
        const std::string text = part.string();
        if (!text.empty() && (text[0] == '_' || text[0] == '.')) return true;
    }
    return false;
}

bool same_file(const std::string &a, const std::string &b) {
    std::error_code error;
    // fs::equivalent sets an error when either path does not exist; counting that as "not the
    // same" means a stored path to a missing file matches no preset.
    const bool same = fs::equivalent(fs::path(a), fs::path(b), error);
    return !error && same;
}

void store_preset(LauncherModel *model, const std::string &path) {
    const std::string stored = shader_preset_stored_form(*model, path);
    launcher_model_set_shader_path(model, stored.c_str());
}

} // namespace

void refresh_shader_presets(void) {
    g_shader_presets.clear();
    const fs::path root(preset_root());
    std::error_code error;
    if (!fs::exists(root, error) || error) return;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    // increment(error) instead of ++ so a failure ends the walk through the loop condition,
    // keeping the entries found so far, rather than throwing.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry &entry = *it;
        std::error_code type_error;
        if (!entry.is_regular_file(type_error) || type_error) continue;
        const std::string extension = lowered(entry.path().extension().string());
        if (extension != ".glsl" && extension != ".glslp") continue;
        std::error_code relative_error;
        const fs::path relative = fs::relative(entry.path(), root, relative_error);
        if (relative_error || relative.empty()) continue;
        if (hidden_component(relative)) continue;
        g_shader_presets.push_back({preset_label(relative), entry.path().generic_string()});
    }
    // std::string's < compares bytes, so capitals sort before lowercase letters.
    std::sort(
        g_shader_presets.begin(), g_shader_presets.end(),
        [](const ShaderPresetEntry &a, const ShaderPresetEntry &b) { return a.label < b.label; });
}

bool shader_path_matches(const std::string &preset_path, const char *stored) {
    if (!stored || !*stored) return false;
    // First as given (absolute or relative to the working directory), then through asset(), which
    // covers the "assets/shaders/..." form stored under the SNES profile.
    if (same_file(preset_path, stored)) return true;
    return same_file(preset_path, asset(stored));
}

std::string shader_preset_stored_form(const LauncherModel &model, const std::string &preset_path) {
    const bool snes = model.system_name && strcmp(model.system_name, "SUPER NINTENDO") == 0;
    std::error_code error;
    const fs::path base = snes ? fs::path(preset_root()) : fs::current_path(error);
    if (error) return preset_path;
    // lexically_relative compares text only: a preset outside the base gets a "../" form, and
    // paths on different roots give an empty result, for which the full path is kept.
    const fs::path relative = fs::path(preset_path).lexically_relative(base);
    if (relative.empty()) return preset_path;
    // With root ".../assets/shaders" and preset ".../assets/shaders/crt/a.glslp" this yields
    // "assets/shaders/crt/a.glslp".
    if (snes) return (fs::path("assets/shaders") / relative).generic_string();
    return relative.generic_string();
}

void draw_shader_row(LauncherModel *model, const LauncherTheme &theme) {
    if (!model || !model->shader_offered) return;
    const char *stored = model->settings.shader_path;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text("Shader"));
    ImGui::SameLine(0.0f, theme.space_x);
    const float room = ImGui::GetContentRegionAvail().x;

    // Rescanning while drawing lets files added through Folder show up without a restart; the open
    // popup rescans again before listing.
    refresh_shader_presets();
    const char *custom = launcher_i18n_text("Custom");
    // The preview is "None" with nothing stored, the first matching preset's label, or "Custom"
    // when the stored path matches none.
    std::string preview = *stored ? custom : launcher_i18n_text("None");
    for (const ShaderPresetEntry &preset : g_shader_presets) {
        if (shader_path_matches(preset.path, stored)) {
            preview = preset.label;
            break;
        }
    }
    // The three buttons (78, 72, 64) and their three gaps are taken off the remaining width, with
    // 120 as the least the combo gets.
    ImGui::SetNextItemWidth(std::max(120.0f, room - 78.0f - 72.0f - 64.0f - 3.0f * theme.space_y));
    if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
        refresh_shader_presets();
        if (combo_entry(launcher_i18n_text("None"), *stored == '\0'))
            launcher_model_clear_shader_path(model);
        for (const ShaderPresetEntry &preset : g_shader_presets) {
            if (combo_entry(preset.label.c_str(), shader_path_matches(preset.path, stored))) {
                store_preset(model, preset.path);
            }
            settings_row_tooltip(preset.path.c_str(), kUiHoverDelayNormal);
        }
        // A shader of the player's own: the combo opens on it, and choosing
        // it keeps the file.
        if (*stored && preview == custom) combo_entry(custom, true);
        ImGui::EndCombo();
    }
    if (*stored) settings_row_tooltip(stored, kUiHoverDelayNormal);
    ImGui::SameLine(0.0f, theme.space_y);
    if (ImGui::Button(launcher_i18n_text("Browse"), ImVec2(78.0f, 30.0f)))
        ui_pick_file(model, "Select GLSL shader", {"*.glsl", "*.glslp"},
                     "GLSL shader (.glsl .glslp)", [model](const char *path) {
                         // A null path leaves the setting alone; a browsed file is stored as
                         // returned, without the stored form presets get.
                         if (path) launcher_model_set_shader_path(model, path);
                     });
    ImGui::SameLine(0.0f, theme.space_y);
    if (ImGui::Button(launcher_i18n_text("Folder"), ImVec2(72.0f, 30.0f))) {
        std::error_code error;
        // The folder is created first so it can be opened on a fresh install; a creation error is
        // ignored.
        fs::create_directories(fs::path(preset_root()), error);
        ui_open_folder(preset_root().c_str());
    }
    settings_row_tooltip("Open assets/shaders to add presets.", kUiHoverDelayNormal);
    ImGui::SameLine(0.0f, theme.space_y);
    // Clear is disabled while nothing is stored.
    ImGui::BeginDisabled(*stored == '\0');
    if (ImGui::Button(launcher_i18n_text("Clear"), ImVec2(64.0f, 30.0f)))
        launcher_model_clear_shader_path(model);
    ImGui::EndDisabled();
}
