// The game's launcher hook (see game_launcher.h).
#include "runtime/game_launcher.h"

#include "launcher/launcher_records.h"

void configure_launcher(void *launcher_config) {
    if (launcher_config) ((RedavaLauncherCConfig *)launcher_config)->run_ahead_offered = 0;
}
