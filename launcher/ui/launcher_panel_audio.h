// The settings page's "audio" panel: sample rate, volume and the optional
// output device, high-quality sound processor, MSU-1 and language rows,
// each value changed through the launcher core.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;

void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_audio_controls(LauncherModel *model, const LauncherTheme &theme);
