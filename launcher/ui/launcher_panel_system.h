// The "system" panel of the settings page, for consoles that need a BIOS:
// the BIOS in use with its chooser and status, going back to the BIOS the
// build includes, and the offer to optimise FMV playback for this PC.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;

void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_system_controls(LauncherModel *model, const LauncherTheme &theme);
