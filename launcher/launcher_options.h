// Quality presets, audio, rewind, VSync, language, stick deadzone and light
// gun options of the launcher model. Same conventions as launcher_display.h:
// only the settings copy is edited, "model required" operations do nothing
// for a null model, and each label has one static buffer (main thread only).
#pragma once

struct LauncherModel;

// Quality presets 1 Low, 2 Medium, 3 High, 4 Ultra; 5 Custom.
int launcher_model_quality_offered(const LauncherModel *model);
const char *launcher_model_quality_label(int preset);
// Applies an offered preset through the host's hook and takes the result as
// the baseline the tracking compares with.
void launcher_model_quality_select(LauncherModel *model, int preset);
// Asks the host's detect hook for a preset, remembers it and applies it when
// offered.
void launcher_model_quality_redetect(LauncherModel *model);
// Called each frame: a preset-controlled field that differs from the baseline
// turns the preset into Custom, remembering the preset it left.
void launcher_model_quality_track(LauncherModel *model);

void launcher_model_cycle_freq(LauncherModel *model);
void launcher_model_volume_delta(LauncherModel *model, int d);
void launcher_model_toggle_spu_hq(LauncherModel *model);
void launcher_model_toggle_rewind_enabled(LauncherModel *model);
void launcher_model_cycle_rewind_depth(LauncherModel *model);
const char *launcher_model_rewind_depth_label(const LauncherModel *model);
void launcher_model_cycle_rewind_interval(LauncherModel *model);
const char *launcher_model_rewind_interval_label(const LauncherModel *model);
void launcher_model_set_vsync(LauncherModel *model, int v);
void launcher_model_toggle_vsync(LauncherModel *model);
void launcher_model_cycle_vsync(LauncherModel *model);
const char *launcher_model_vsync_label(const LauncherModel *model);
void launcher_model_toggle_skip_fmv(LauncherModel *model);
int launcher_model_toggle_turbo_loads(LauncherModel *model);
void launcher_model_cycle_language(LauncherModel *model);
const char *launcher_model_language_label(const LauncherModel *model);
int launcher_model_cycle_deadzone_pct(LauncherModel *model);
const char *launcher_model_deadzone_pct_label(const LauncherModel *model);
// Light gun: flips the model's flag; without host bindings the pair is
// written to the bindings file, else the override word is set (1 on, -1 off).
void launcher_model_toggle_zapper_mouse(LauncherModel *model);
void launcher_model_toggle_zapper_crosshair(LauncherModel *model);
