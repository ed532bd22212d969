// The "solar" panel of the settings page, for cartridges with a solar
// sensor: live sunlight (looked up by postal code and country, scaled by
// the irradiance that reads as a full gauge) or a fixed level.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;

void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
