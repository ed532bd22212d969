// The shared row layout of the settings page's panels.
#include "launcher/ui/launcher_settings_rows.h"

#include "launcher/launcher_i18n.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_widgets.h"

#include <algorithm>

namespace {
// Read by the settings page's panels through settings_rows_two_columns; it starts true, so a panel
// drawn before the page's first set call lays out as if in two columns.
bool g_two_columns = true;
} // namespace

void settings_rows_set_two_columns(bool two_columns) {
    g_two_columns = two_columns;
}

bool settings_rows_two_columns(void) {
    return g_two_columns;
}

void settings_row_label(const LauncherTheme &theme, const char *label, float control_width) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_color(theme, 12), "%s", launcher_i18n_text(label));
    ImGui::SameLine();
    const float room = ImGui::GetContentRegionAvail().x - control_width;
    // std::max keeps at least space_x between label and control: with 400 available and a 150-wide
    // control the cursor moves right by 250, but with 100 available room is -50, so it moves only
    // space_x and the control runs past the right edge.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(theme.space_x, room));
}

bool settings_value_button(const char *id, const char *label, float width) {
    return text_button(id, launcher_i18n_text(label), ImVec2(width, 30.0f));
}

void settings_row_tooltip(const char *text, int delay, ImGuiHoveredFlags flags) {
    if (!text || !*text) return;
    if (ui_is_item_hovered(flags, static_cast<UiHoverDelay>(delay))) ImGui::SetTooltip("%s", text);
}

bool settings_row_checkbox(const char *id, int value) {
    // The checkbox edits this local copy only, so the setting itself changes only when the caller
    // acts on the returned true.
    bool on = value != 0;
    return ImGui::Checkbox(id, &on);
}
