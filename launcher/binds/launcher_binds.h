// The launcher's input bindings as the launcher entry and the light-gun
// settings use them: loading the bindings into the model and writing the
// light-gun flags.
//
// Least form: loading remembers the bindings file and leaves the model's
// labels as the model's start-up gave them; the light-gun flags are kept
// and written to the bindings file.
#pragma once

struct LauncherModel;

// Loads the bindings for the model's console profile from config.ini and
// the bindings file (null paths: the default file names).
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *binds_path);

// Stores both light-gun flags and writes them as "mouse" and "crosshair"
// ("true"/"false") of section "zapper" into the bindings file the launcher
// was given, or "keybinds.ini".
void launcher_binds_set_zapper(int follows_mouse, int crosshair);
