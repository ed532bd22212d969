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
