// The row layout the settings page's panels share: a muted label aligned
// with the framed controls, the control pushed to the right edge, and
// tooltips shown after ImGui's hover delays. Also whether the settings page
// stands in two columns, which decides whether a bordered panel fills its
// column or grows to its content.
#pragma once

#include "launcher/launcher_theme.h"

#include <imgui.h>

// Set by the settings page each frame before its panels draw (true at start).
void settings_rows_set_two_columns(bool two_columns);
bool settings_rows_two_columns(void);

// The translated label in colour 12, aligned with the framed controls; the
// cursor then stays on the line, moved right by max(space_x, available
// width - control_width) so that a control that wide ends at the right edge.
void settings_row_label(const LauncherTheme &theme, const char *label, float control_width);

// A value button, `width` x 30: the translated core label of the current
// value centred on it. Its identity is `id` (within the current ID stack),
// never the label, so a press that changes what it shows leaves the focus
// ring on it and the next press reaches it. True when pressed (the caller
// calls the core's cycle operation).
bool settings_value_button(const char *id, const char *label, float width = 150.0f);

// A tooltip for the last item: `delay` is one of the compat layer's hover
// delays, `flags` may carry ImGuiHoveredFlags_AllowWhenDisabled.
void settings_row_tooltip(const char *text, int delay, ImGuiHoveredFlags flags = 0);

// A checkbox bound to an int setting: drawn checked when it is non-zero;
// true when pressed (the caller calls the core's toggle).
bool settings_row_checkbox(const char *id, int value);
