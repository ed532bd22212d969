// The dashboard's "game" panel: which game file the launcher will start,
// whether it is the expected dump, and the buttons that choose another one.
//
// Drawn from the model every frame; it keeps no state and changes the model
// only through the launcher core (choosing a file, the MSU-1 patch offer).
// Disc-image profiles get the disc checklist's place (the verdict line is
// left out) and a browse button numbered by disc; profiles with a BIOS get a
// note while it is missing; the save rows follow when the host names save
// media.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// The registry's draw function: draw_game_panel with g_game_fill_h.
void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
// Draws the panel in the bordered child "game": with `fill` it takes the
// rest of the column, otherwise the full width and the height of its
// content.
void draw_game_panel(LauncherModel *model, const LauncherTheme &theme, bool fill);

// The box art's height for `available` height below the panel's top: the
// available height less what the rest of the panel needs (a fixed reserve
// for the rows shown, or what they took in the last frame drawn when that
// is more), within 248..368.
float game_panel_art_height(const LauncherModel *model, float available);
