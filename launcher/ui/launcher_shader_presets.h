// The video panel's "Shader" row: the GLSL presets found under the
// program's assets/shaders folder, matched against the stored setting, and
// the row that chooses one, opens the folder or clears the choice.
#pragma once

#include "launcher/launcher_theme.h"

#include <string>
#include <vector>

struct LauncherModel;

struct ShaderPresetEntry {
    std::string label; // "Crt Crt Royale" for crt/crt-royale.glslp
    std::string path;  // the file's full path, components joined by "/"
};

// Rebuilt by every scan, sorted by label byte by byte.
extern std::vector<ShaderPresetEntry> g_shader_presets;

// Walks asset("assets/shaders") (the root fixed at the first scan) without
// following linked folders: regular ".glsl"/".glslp" files (extension in any
// case) whose relative path has no component starting with "_" or ".".
void refresh_shader_presets(void);

// Whether `stored` names the preset's file: the same existing file as
// given, or as resolved through asset(). Null or empty matches nothing.
bool shader_path_matches(const std::string &preset_path, const char *stored);

// The form a chosen preset is stored in: "assets/shaders/<relative>" under
// the SNES profile (system name "SUPER NINTENDO"), else the path relative to
// the working directory; the full path when no relative form exists.
std::string shader_preset_stored_form(const LauncherModel &model, const std::string &preset_path);

// The row; drawn only with a model whose host offers shaders.
void draw_shader_row(LauncherModel *model, const LauncherTheme &theme);
