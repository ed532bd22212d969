// The launcher page: `draw_ui` draws one frame of the page inside the
// launcher's frame loop, between ImGui's new frame and its render.
//
// Least form: the page is empty. It opens one frame window over the whole
// viewport without a background of its own, so the frame loop's clear
// colour (the theme's background) is the page.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// `width` is the window's logical width.
void draw_ui(LauncherModel *model, const LauncherTheme &theme, int width);
