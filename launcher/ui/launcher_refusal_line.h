// A refused choice of the launcher's pages (a player's switch to the
// keyboard, a reset of a player's keys, Restore Defaults) kept as one
// record with the place it belongs to, and the one routine that draws its
// line: "LINE. HINT" in the warning colour, for as long as the place that
// made it stays on the screen.
#pragma once

#include "launcher/launcher_theme.h"

#include <stddef.h>

struct LauncherModel;

struct RefusalLine {
    bool active;
    int player; // the player whose row refused it (0 for a page-wide choice)
    int view;   // the page it was made on
    int drawn_frame;
    char line[160];
};

// A refusal made now on the model's page for `player`.
RefusalLine refusal_line_make(const LauncherModel *model, int player);

// "LINE. HINT" (the hint passes launcher_i18n_text) into `out` while the
// refusal stays in sight, and false once it has ended: it ends once
// another player's row or another page is shown, or a frame passes
// without it being asked for.
bool refusal_line_text(RefusalLine *refusal, const LauncherModel *model, int player,
                       const char *hint, char *out, size_t out_size);

// Draws a refusal's text, wrapped, in the warning colour.
void refusal_text_draw(const LauncherTheme &theme, const char *text);

// refusal_line_text, drawn where the cursor stands.
void draw_refusal_line(RefusalLine *refusal, const LauncherModel *model, const LauncherTheme &theme,
                       int player, const char *hint);
