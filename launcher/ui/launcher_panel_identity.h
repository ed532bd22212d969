// The "identity" panel of the dashboard: the player name other players see
// online (the console nickname), with the host's note under it.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;

void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme);
