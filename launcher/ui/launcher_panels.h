// The panels the launcher's dashboard, settings and controller pages are
// built from: the static registry `kPanelRegistry` (id, page, column, an
// optional availability test and the draw function), the lookups that join
// it with a console profile's page lists, and the dashboard and settings
// layouts that arrange the panels found.
//
// A panel joins the registry in the same change that builds its draw
// function: add one row to kPanelRegistry in launcher_panels.cpp.
#pragma once

struct LauncherModel;
struct LauncherTheme;

struct LauncherPanel {
    const char *id;
    int page;   // 0 dashboard, 1 settings, 2 controller page
    int column; // 0 left, 1 right, 2 full width (read by the settings page)
    int (*available)(const LauncherModel *model); // null: always available
    void (*draw)(LauncherModel *model, const LauncherTheme *theme);
};

// Ended by a row whose id is null.
extern const LauncherPanel kPanelRegistry[];

// Written by the layouts, read by the panels.
extern bool g_game_fill_h;      // the game panel may fill the remaining height
extern bool g_save_fill_h;      // the save panel may fill the remaining height
extern bool g_settings_two_col; // the settings page uses two columns

extern "C" {
// The first row of kPanelRegistry.
const LauncherPanel *launcher_panels_all(void);
// The row whose id equals `id` (whole text, case-sensitive), or null (also
// for a null id).
const LauncherPanel *launcher_panel_find(const char *id);
// 0 for a null panel; 1 without a test; else 1 when the test answers
// non-zero.
int launcher_panel_available(const LauncherPanel *panel, const LauncherModel *model);
}

// The row of `registry` (ended by a null id) for `id` when `id` stands in the
// null-ended page `list`, the row exists and it is available; else null.
const LauncherPanel *find_composed_in(const LauncherPanel *registry, const char *const *list,
                                      const char *id, const LauncherModel *model);
// find_composed_in over kPanelRegistry.
const LauncherPanel *find_composed(const char *const *list, const char *id,
                                   const LauncherModel *model);

// The availability tests of the registry's rows.
int avail_identity(const LauncherModel *model);
int avail_save(const LauncherModel *model);
int avail_tpak(const LauncherModel *model);
int avail_input(const LauncherModel *model);
int avail_system(const LauncherModel *model);
int avail_solar(const LauncherModel *model);

// The dashboard (view 0) for a window `width` logical units wide, and the
// settings page (view 1), from the profile's page lists.
void draw_dashboard(LauncherModel *model, const LauncherTheme &theme, int width);
void draw_settings(LauncherModel *model, const LauncherTheme &theme);
