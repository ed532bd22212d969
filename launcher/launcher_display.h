// Page navigation, restoring the host's defaults and the display settings of
// the launcher model. Each operation edits only the model's settings copy
// (the entry compares it at exit) and keeps values inside the host's set.
// Operations documented as "model required" do nothing for a null model; the
// others do nothing or answer their stated default. Labels come from one
// static buffer each, so they are for the main thread only.
#pragma once

#include <stdint.h>

struct LauncherModel;

// The page name of a view ("?" for the netplay chooser, the sign-in wait and
// values outside the table).
const char *launcher_view_name(int32_t view);

// Navigation and defaults (model required).
void launcher_model_set_view(LauncherModel *model, int32_t view);
void launcher_model_open_config(LauncherModel *model, int player);
int launcher_model_can_restore_defaults(const LauncherModel *model);
void launcher_model_request_restore_defaults(LauncherModel *model);
void launcher_model_cancel_restore_defaults(LauncherModel *model);
void launcher_model_restore_defaults(LauncherModel *model);

// Display settings.
int launcher_model_cycle_scale(LauncherModel *model);
void launcher_model_set_scale(LauncherModel *model, int n);
void launcher_model_toggle_filter(LauncherModel *model);
void launcher_model_cycle_scaling_filter(LauncherModel *model);
const char *launcher_model_scaling_filter_label(const LauncherModel *model);
void launcher_model_toggle_affine_filter(LauncherModel *model);
void launcher_model_toggle_frame_blend(LauncherModel *model);
void launcher_model_set_run_ahead(LauncherModel *model, int n);
void launcher_model_toggle_widescreen(LauncherModel *model);
void launcher_model_toggle_adaptive_view(LauncherModel *model);
void launcher_model_cycle_view_mode(LauncherModel *model);
const char *launcher_model_view_mode_label(const LauncherModel *model);
void launcher_model_cycle_display_layout(LauncherModel *model);
const char *launcher_model_display_layout_label(const LauncherModel *model);
int launcher_model_ws_cells_delta(LauncherModel *model, int d);
const char *launcher_model_ws_cells_label(const LauncherModel *model);
int launcher_model_aspect_offered(const LauncherModel *model, int kind);
void launcher_model_cycle_aspect(LauncherModel *model);
const char *launcher_model_aspect_label(const LauncherModel *model);
void launcher_model_cycle_window_size(LauncherModel *model);
const char *launcher_model_window_size_label(const LauncherModel *model);
int launcher_model_cycle_fullscreen(LauncherModel *model);
int launcher_model_toggle_fullscreen(LauncherModel *model);
void launcher_model_set_fullscreen(LauncherModel *model, int n);
const char *launcher_model_fullscreen_label(const LauncherModel *model);
void launcher_model_cycle_screen_kind(LauncherModel *model);
const char *launcher_model_screen_kind_label(const LauncherModel *model);
void launcher_model_toggle_scanlines(LauncherModel *model);
void launcher_model_set_scanline_strength_pct(LauncherModel *model, int n);
int launcher_model_scanline_strength_pct(const LauncherModel *model);
// Stores the shader path (null: empty); a non-empty path switches the output
// to OpenGL: output method 2, renderer 1 and the host's second renderer id
// when it lists more than one.
void launcher_model_set_shader_path(LauncherModel *model, const char *path);
void launcher_model_clear_shader_path(LauncherModel *model);
