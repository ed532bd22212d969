// The launcher's input bindings (see launcher_binds.h).
#include "launcher/binds/launcher_binds.h"

#include "launcher/binds/launcher_ini.h"

#include <stdio.h>

namespace {

char s_binds_path[1024];
int s_zapper_follows_mouse, s_zapper_crosshair;

} // namespace

void launcher_binds_load(LauncherModel *model, const char *config_path, const char *binds_path) {
    (void)model;
    (void)config_path;
    snprintf(s_binds_path, sizeof(s_binds_path), "%s", binds_path ? binds_path : "");
}

void launcher_binds_set_zapper(int follows_mouse, int crosshair) {
    s_zapper_follows_mouse = follows_mouse != 0;
    s_zapper_crosshair = crosshair != 0;
    const char *path = s_binds_path[0] ? s_binds_path : "keybinds.ini";
    launcher_ini_kv_write(path, "zapper", "mouse", s_zapper_follows_mouse ? "true" : "false");
    launcher_ini_kv_write(path, "zapper", "crosshair", s_zapper_crosshair ? "true" : "false");
}
