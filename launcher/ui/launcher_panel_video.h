// The settings page's "video" panel: one block of display rows shared by
// every console profile, each row shown only when the host offers the
// feature, reading the settings copy and changing it through the launcher
// core's operations.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;

void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_display_controls(LauncherModel *model, const LauncherTheme &theme);

// Single rows. The three combo rows write their value back through the
// core's setter every frame, so a stored value out of range is brought into
// range as soon as the row is shown.
void row_window_scale(LauncherModel *model, const LauncherTheme &theme);
void row_fullscreen(LauncherModel *model, const LauncherTheme &theme);
void row_run_ahead(LauncherModel *model, const LauncherTheme &theme);
void draw_aspect_row(LauncherModel *model, const LauncherTheme &theme);

// Whether the block uses its full layout (else the compact one).
bool display_controls_full_layout(const LauncherModel &model);
