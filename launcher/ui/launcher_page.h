// The launcher page: `draw_ui` draws one frame of the page inside the
// launcher's frame loop, between ImGui's new frame and its render: the frame
// window over the viewport, the header with the view buttons, the accent
// rule, the body of the current view, and the confirmation modals in their
// fixed order. Texts that come from the host or the mod provider are drawn
// as they are, never as format strings.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// `width` is the window's logical width, handed on to the dashboard.
void draw_ui(LauncherModel *model, const LauncherTheme &theme, int width);
