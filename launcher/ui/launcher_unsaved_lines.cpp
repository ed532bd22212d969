// The page's "Not saved" lines (see launcher_unsaved_lines.h).
#include "launcher/ui/launcher_unsaved_lines.h"

#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_ini.h"
#include "launcher/binds/launcher_unsaved.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>
#include <stdio.h>
#include <string.h>

namespace {

enum { kLines = 4, kLineSize = 192 };

int s_view = -1; // the page the lines belong to
char s_lines[kLines][kLineSize];
int s_count;
RedavaLauncherCSettings s_on_entry; // the settings as the page was entered
bool s_settings_checked;            // a settings change of this page was checked

void add_line(const char *reason) {
    char line[kLineSize];
    snprintf(line, sizeof line, "%s %s", launcher_i18n_text("Not saved:"), reason);
    for (int i = 0; i < s_count; i++)
        if (strcmp(s_lines[i], line) == 0) return;
    if (s_count == kLines) return;
    memcpy(s_lines[s_count++], line, sizeof line);
    fprintf(stderr, "[vxl] %s\n", line);
}

} // namespace

int unsaved_lines_update(const LauncherModel *model) {
    if (!model) return 0;
    if (model->view != s_view) {
        s_view = model->view;
        s_count = 0;
        s_on_entry = model->settings;
        s_settings_checked = false;
    }
    char reason[kLineSize];
    while (launcher_unsaved_take(reason, sizeof reason)) add_line(reason);
    // Settings reach config.ini only when the launcher closes: whether the
    // file will take them is asked once, when this page first changes one.
    if (model->is_snes && !s_settings_checked &&
        launcher_settings_differ(&model->settings, &s_on_entry)) {
        s_settings_checked = true;
        if (launcher_ini_write_refused(launcher_binds_config_path(), reason, sizeof reason))
            add_line(reason);
    }
    return s_count;
}

void unsaved_lines_draw(const LauncherTheme &theme) {
    for (int i = 0; i < s_count; i++)
        ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_WARNING), "%s", s_lines[i]);
}
