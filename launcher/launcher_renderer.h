// Renderer settings of the launcher model that the start-up applies: the
// chosen renderer found again by its id, or kept inside the host's list.
#pragma once

struct LauncherModel;

// With the renderer choice offered: with the host's id list, `renderer_index`
// becomes the index of the first id equal to a non-empty `renderer_id` (0
// when none) and `renderer_id` that entry's id; without ids, an index outside
// the label list becomes the first label holding "OpenGL" (else 0), and
// without labels the index becomes 0 or 1.
void launcher_model_apply_renderer_settings(LauncherModel *model);

// The renderer choice and the video options of the settings page. Same
// conventions as launcher_display.h: "model required" operations do nothing
// for a null model, the others answer their stated default; each label has
// one static buffer (main thread only).
int launcher_model_renderer_count(const LauncherModel *model);
int launcher_model_renderer_offered(const LauncherModel *model);
const char *launcher_model_renderer_id(const LauncherModel *model);
void launcher_model_set_renderer_id(LauncherModel *model, const char *id);
const char *launcher_model_renderer_note(const LauncherModel *model);
const char *launcher_model_renderer_label_at(const LauncherModel *model, int i);
const char *launcher_model_renderer_label(const LauncherModel *model);
void launcher_model_set_renderer(LauncherModel *model, int i);
void launcher_model_toggle_renderer(LauncherModel *model);
void launcher_model_cycle_supersampling(LauncherModel *model);
const char *launcher_model_supersampling_label(const LauncherModel *model);
int launcher_model_render_pipeline_offered(const LauncherModel *model);
int launcher_model_render_pipeline_children_enabled(const LauncherModel *model);
int launcher_model_internal_resolution_offered(const LauncherModel *model);
int launcher_model_internal_resolution_count(const LauncherModel *model);
const char *launcher_model_internal_resolution_label_at(const LauncherModel *model, int i);
int launcher_model_internal_resolution_index(const LauncherModel *model);
const char *launcher_model_internal_resolution_label(const LauncherModel *model);
void launcher_model_set_internal_resolution(LauncherModel *model, int i);
void launcher_model_apply_internal_resolution_settings(LauncherModel *model);
const char *launcher_model_internal_resolution_note(const LauncherModel *model);
void launcher_model_cycle_aa(LauncherModel *model);
const char *launcher_model_aa_label(const LauncherModel *model);
void launcher_model_toggle_texture_filter(LauncherModel *model);
const char *launcher_model_texture_filter_label(const LauncherModel *model);
void launcher_model_cycle_fmv_filter(LauncherModel *model);
const char *launcher_model_fmv_filter_label(const LauncherModel *model);
int launcher_model_toggle_geometry_correction(LauncherModel *model);
int launcher_model_geometry_correction_inert(const LauncherModel *model);
void launcher_model_toggle_perspective_texturing(LauncherModel *model);
void launcher_model_toggle_frame_interp(LauncherModel *model);
void launcher_model_cycle_interp_fps(LauncherModel *model);
const char *launcher_model_interp_fps_label(const LauncherModel *model);
