// The in-game settings menu drawn with Dear ImGui: see runtime_ui_imgui.h.
//
// Metrics come from the launcher theme by position: space_y (8), space_x
// (16), pad (24), frame_rounding (6), window_rounding (14) and row_height
// (44); the touch layout multiplies them by one factor k. This is Debian's
// ImGui 1.86: where a newer release names a call differently the newer name
// is given beside it.
#include "presentation/runtime_ui_imgui.h"

#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace {

// The metrics the menu uses, scaled in the touch layout.
struct Metrics {
    // theme_metrics and the touch rescaling in draw_menu both fill these fields by position, so
    // their order must stay in step with both.
    float m2, m3, m4, m5, m6, m7;
};

Metrics theme_metrics(const LauncherTheme &theme) {
    return {theme.space_y,        theme.space_x,         theme.pad,
            theme.frame_rounding, theme.window_rounding, theme.row_height};
}

// Scales only the alpha channel; the theme color rows hold four floats each.
ImVec4 color(const LauncherTheme &theme, int index, float alpha_scale = 1.0f) {
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3] * alpha_scale);
}

ImU32 color_u32(const LauncherTheme &theme, int index, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(color(theme, index, alpha_scale));
}

// An out-of-range section yields an empty heading rather than an out-of-bounds read.
const char *section_name(const RedavaRuntimeUi *ui, size_t section) {
    return section < ui->section_count ? ui->section_names[section] : "";
}

// Makes a section current from the pointer; inside a section this enters it.
void point_at_section(RedavaRuntimeUi *ui, size_t section) {
    // Returning on the current section means hovering a row every frame does not re-enter it.
    if (section == ui->current_section) return;
    if (ui->in_section)
        redava_runtime_ui_enter_section(ui, section);
    else
        ui->current_section = section;
}

// The value text of an item row (up to 127 characters).
void value_text(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item, char *out,
                size_t size) {
    if (item->kind == REDAVA_RUNTIME_UI_ACTION) {
        snprintf(out, size, "OPEN");
        return;
    }
    // A text item with an empty value shows "(not set)".
    if (item->kind == REDAVA_RUNTIME_UI_TEXT) {
        redava_runtime_ui_current_text(ui, item, out, size);
        if (!out[0]) snprintf(out, size, "(not set)");
        return;
    }
    int value = 0;
    // Every kind other than action and text needs a readable value; if the read fails, the row
    // shows "Unavailable".
    if (!redava_runtime_ui_current_value(ui, item, &value)) {
        snprintf(out, size, "Unavailable");
        return;
    }
    if (item->kind == REDAVA_RUNTIME_UI_TOGGLE) {
        snprintf(out, size, "%s", value ? "On" : "Off");
    } else if (item->kind == REDAVA_RUNTIME_UI_CHOICE) {
        const char *label = redava_runtime_ui_choice_label(item, value);
        snprintf(out, size, "%s", label ? label : "Unavailable");
    } else if (item->id && strcmp(item->id, "input.gyro_sensitivity") == 0) {
        // This setting is stored in hundredths, so 150 shows as "1.50x".
        snprintf(out, size, "%.2fx", value / 100.0);
    } else {
        snprintf(out, size, "%d", value);
    }
}

// Selects the row's item and marks the menu as inside the section.
void point_at_item(RedavaRuntimeUi *ui, size_t n) {
    ui->selected_item = n;
    ui->in_section = 1;
}

// Any kind outside these four is treated as a range and gets - and + buttons.
bool is_range(int kind) {
    return kind != REDAVA_RUNTIME_UI_TOGGLE && kind != REDAVA_RUNTIME_UI_CHOICE &&
           kind != REDAVA_RUNTIME_UI_ACTION && kind != REDAVA_RUNTIME_UI_TEXT;
}

void draw_items(RedavaRuntimeUi *ui, const LauncherTheme &theme, const Metrics &m, bool touch) {
    const size_t section = ui->current_section;
    const size_t count = redava_runtime_ui_section_item_count(ui, section);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const float line = ImGui::GetTextLineHeight();
    for (size_t n = 0; n < count; n++) {
        const RedavaRuntimeUiItem *item = redava_runtime_ui_section_item(ui, section, n);
        const bool enabled = redava_runtime_ui_item_enabled(ui, item) != 0;
        const bool has_help = item->help && item->help[0];
        // Rows with a help line grow by m2 (space_y) to make room for it.
        const float row_height = m.m7 + (has_help ? m.m2 : 0.0f);
        const bool selected = ui->in_section && ui->selected_item == n;
        char value[128];
        value_text(ui, item, value, sizeof(value));

        // The per-row ID keeps every "##setting", "##edit", "-" and "+" widget unique across rows.
        ImGui::PushID((int)n);
        if (!enabled) ImGui::BeginDisabled();
        // 1.89.7 and later: ImGuiSelectableFlags_AllowOverlap.
        const bool clicked = ImGui::Selectable(
            "##setting", selected, ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0.0f, row_height));
        // 1.89.7 and later: SetNextItemAllowOverlap() before the row.
        ImGui::SetItemAllowOverlap();
        const bool hovered = ImGui::IsItemHovered();
        // Saved before the controls move the cursor, so the next row can be laid out from
        // after_row.
        const ImVec2 row_min = ImGui::GetItemRectMin(), row_max = ImGui::GetItemRectMax();
        const ImVec2 after_row = ImGui::GetCursorScreenPos();
        const float row_width = row_max.x - row_min.x;
        // A click on a toggle, choice, action or text row adjusts it by +1, while range rows
        // change only through their buttons. Hover alone moves the selection.
        if (clicked) {
            point_at_item(ui, n);
            if (!is_range(item->kind)) redava_runtime_ui_adjust_current(ui, 1, 1, 0);
        } else if (hovered) {
            point_at_item(ui, n);
        }

        const ImU32 label_color = enabled ? color_u32(theme, LAUNCHER_THEME_TEXT)
                                          : color_u32(theme, LAUNCHER_THEME_MUTED_TEXT, 0.65f);
        // Text goes straight to the draw list so it overlays the row without affecting layout.
        draw->AddText(ImVec2(row_min.x + m.m3, row_min.y + m.m2), label_color,
                      item->label ? item->label : "");
        if (has_help)
            draw->AddText(ImVec2(row_min.x + m.m3, row_min.y + m.m2 + line + 2.0f),
                          color_u32(theme, LAUNCHER_THEME_MUTED_TEXT), item->help);

        // On touch, buttons are at least 76 wide or 0.9 of the row height, whichever is larger.
        const float button_width = touch ? std::max(76.0f, 0.9f * row_height) : 38.0f;
        const float gap = touch ? 12.0f : 6.0f;
        // For range rows, reserve shifts the value text left of the two buttons.
        const float reserve = is_range(item->kind) ? 2.0f * button_width + gap + m.m2 : 0.0f;
        const float control_height =
            touch ? std::max(0.72f * row_height, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
        const bool editing =
            ui->text_editing && selected && enabled && item->kind == REDAVA_RUNTIME_UI_TEXT;
        if (editing) {
            const float width = touch ? std::clamp(0.42f * row_width, 240.0f, 520.0f) : 200.0f;
            ImGui::SetCursorScreenPos(
                ImVec2(row_max.x - m.m3 - width, row_min.y + (row_height - control_height) * 0.5f));
            // Vertical frame padding is set so the field reaches control_height: half the height
            // left above one text line.
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                ImVec2(ImGui::GetStyle().FramePadding.x,
                                       std::max(0.0f, (control_height - line) * 0.5f)));
            ImGui::SetNextItemWidth(width);
            // Focus is forced only while no widget is active, so the field grabs the keyboard when
            // editing starts but is not pulled back after another widget takes over.
            const bool focus_now = !ImGui::IsAnyItemActive();
            if (focus_now) ImGui::SetKeyboardFocusHere();
            const bool entered = ImGui::InputText(
                "##edit", ui->text_buffer, sizeof(ui->text_buffer),
                ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
            // Another widget becoming active ends editing without committing, as Escape does; only
            // Enter commits the buffer.
            const bool other_active =
                !focus_now && ImGui::IsAnyItemActive() && !ImGui::IsItemActive();
            ImGui::PopStyleVar();
            if (entered) {
                redava_runtime_ui_commit_text(ui, item, ui->text_buffer);
                ui->text_editing = 0;
            } else if (ui_key_pressed(ImGuiKey_Escape, false) || other_active) {
                ui->text_editing = 0;
            }
        } else {
            const ImVec2 size = ImGui::CalcTextSize(value);
            const ImU32 value_color = selected && enabled
                                          ? color_u32(theme, LAUNCHER_THEME_ACCENT)
                                          : color_u32(theme, LAUNCHER_THEME_MUTED_TEXT);
            draw->AddText(ImVec2(row_max.x - m.m3 - reserve - size.x, row_min.y + m.m2),
                          value_color, value);
        }
        if (enabled && is_range(item->kind)) {
            // Both buttons sit against the right edge, inset by m2, and are centred vertically in
            // the row.
            const float x = row_max.x - m.m2 - 2.0f * button_width - gap;
            const float y = row_min.y + (row_height - control_height) * 0.5f;
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            if (ImGui::Button("-", ImVec2(button_width, control_height))) {
                point_at_item(ui, n);
                redava_runtime_ui_adjust_current(ui, -1, 1, 0);
            }
            ImGui::SetCursorScreenPos(ImVec2(x + button_width + gap, y));
            if (ImGui::Button("+", ImVec2(button_width, control_height))) {
                point_at_item(ui, n);
                redava_runtime_ui_adjust_current(ui, 1, 1, 0);
            }
        }
        // Restores the cursor so the next row starts below this one and not after the last
        // control.
        ImGui::SetCursorScreenPos(after_row);
        if (!enabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
}

// The sections as selectable rows; entering on click only in the single
// column, where the rows stand alone.
void draw_sections(RedavaRuntimeUi *ui, const Metrics &m, bool click_enters) {
    // In the two-column layout a click or hover only selects a section; in the single column a
    // click enters it.
    for (size_t s = 0; s < ui->section_count; s++) {
        ImGui::PushID((int)s);
        const bool clicked = ImGui::Selectable(ui->section_names[s], ui->current_section == s, 0,
                                               ImVec2(0.0f, m.m7));
        if (clicked && click_enters)
            redava_runtime_ui_enter_section(ui, s);
        else if (clicked || ImGui::IsItemHovered())
            point_at_section(ui, s);
        ImGui::PopID();
    }
}

// m is taken by reference: touch rescales it, and the caller reuses the scaled values for the
// toast.
void draw_menu(RedavaRuntimeUi *ui, const LauncherTheme &theme, Metrics &m, bool touch) {
    ImGuiIO &io = ImGui::GetIO();
    const float W = io.DisplaySize.x, H = io.DisplaySize.y;
    if (W <= 0.0f || H <= 0.0f) return;
    const float S = std::min(W, H);

    // backdrop_dim 0.5 gives alpha (int)(127.5 + 0.5) = 128.
    const int dim_alpha = (int)(255.0f * ui->backdrop_dim + 0.5f);
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), ImVec2(W, H),
                                                  IM_COL32(0, 0, 0, dim_alpha));

    ImVec2 size;
    float split;
    if (touch) {
        // One factor k brings the row height to 0.085 * S, clamped to 92..124. With S = 1080 that
        // is 91.8, raised to 92; with a row height of 44, k is about 2.09, and every metric is
        // multiplied by it.
        const float k = std::clamp(0.085f * S, 92.0f, 124.0f) / m.m7;
        m = {m.m2 * k, m.m3 * k, m.m4 * k, m.m5 * k, m.m6 * k, m.m7 * k};
        const float margin = std::max(20.0f, 0.025f * S);
        size =
            ImVec2(std::clamp(W - 2.0f * margin, 0.0f, W), std::clamp(H - 2.0f * margin, 0.0f, H));
        split = 900.0f;
    } else {
        // The desktop panel keeps a 24-pixel margin per side and is capped at 780 x 680.
        size = ImVec2(std::min(W - 48.0f, 780.0f), std::min(H - 48.0f, 680.0f));
        split = 640.0f;
    }

    ImGui::SetNextWindowPos(ImVec2(W * 0.5f, H * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    // Counting pushes keeps PopStyleVar matched whether or not the two touch-only variables were
    // pushed.
    int vars = 0;
    auto push_var = [&vars](ImGuiStyleVar var, auto value) {
        ImGui::PushStyleVar(var, value);
        vars++;
    };
    push_var(ImGuiStyleVar_WindowRounding, m.m6);
    push_var(ImGuiStyleVar_ChildRounding, m.m5);
    push_var(ImGuiStyleVar_FrameRounding, m.m5);
    push_var(ImGuiStyleVar_WindowPadding, ImVec2(m.m4, m.m4));
    push_var(ImGuiStyleVar_ItemSpacing, ImVec2(m.m2, m.m2));
    if (touch) {
        const float grab = std::max(30.0f, 1.5f * m.m4);
        push_var(ImGuiStyleVar_ScrollbarSize, grab);
        push_var(ImGuiStyleVar_GrabMinSize, grab);
    }
    const float opacity = ui->panel_opacity;
    const struct {
        ImGuiCol slot;
        ImVec4 value;
    } colors[] = {
        {ImGuiCol_WindowBg, color(theme, LAUNCHER_THEME_BACKGROUND, 0.98f * opacity)},
        {ImGuiCol_ChildBg, color(theme, LAUNCHER_THEME_PANEL, 0.96f * opacity)},
        {ImGuiCol_Border, color(theme, LAUNCHER_THEME_BORDER)},
        {ImGuiCol_Text, color(theme, LAUNCHER_THEME_TEXT)},
        {ImGuiCol_TextDisabled, color(theme, LAUNCHER_THEME_MUTED_TEXT)},
        {ImGuiCol_Header, color(theme, LAUNCHER_THEME_CONTROL_HOVERED)},
        {ImGuiCol_HeaderHovered, color(theme, LAUNCHER_THEME_PANEL_HOVERED)},
        {ImGuiCol_HeaderActive, color(theme, LAUNCHER_THEME_CTA_FILL)},
        {ImGuiCol_Button, color(theme, LAUNCHER_THEME_CONTROL)},
        {ImGuiCol_ButtonHovered, color(theme, LAUNCHER_THEME_CONTROL_HOVERED)},
        {ImGuiCol_ButtonActive, color(theme, LAUNCHER_THEME_CTA_FILL)},
    };
    // These colors are popped by the table's length after End.
    for (const auto &c : colors) ImGui::PushStyleColor(c.slot, c.value);

    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings;
    // Navigation comes from the menu's own input actions, except in text entry.
    if (!ui->text_editing) flags |= ImGuiWindowFlags_NoNav;
    // End below runs whether or not Begin returns true, as ImGui requires.
    if (ImGui::Begin("##recomp-runtime-ui", nullptr, flags)) {
        if (touch) {
            // The window font scale of 1.86; releases from 1.92 on size
            // fonts per window with PushFont(nullptr, size) instead.
            const float font =
                ImGui::GetFont()->FontSize * ImGui::GetFont()->Scale * io.FontGlobalScale;
            const float target = std::clamp(0.036f * S, 34.0f, 48.0f);
            // The scale reaches 0.036 * S clamped to 34..48 pixels, kept within 1..4. At S = 1080
            // the target is 38.88, so a 13-pixel font scales by about 2.99.
            ImGui::SetWindowFontScale(std::clamp(font > 0.0f ? target / font : 1.0f, 1.0f, 4.0f));
        }
        const ImVec4 accent = color(theme, LAUNCHER_THEME_ACCENT);
        ImGui::TextColored(accent, "%s", ui->config.title ? ui->config.title : "Settings");
        const char *subtitle = ui->config.subtitle;
        if (subtitle && subtitle[0]) {
            ImGui::SameLine();
            const float right = ImGui::GetWindowContentRegionMax().x;
            ImGui::SetCursorPosX(
                std::max(ImGui::GetCursorPosX(), right - ImGui::CalcTextSize(subtitle).x));
            ImGui::TextDisabled("%s", subtitle);
        }
        ImGui::Separator();

        // A zero height on desktop lets the Resume button take ImGui's default height.
        const float footer_button_height =
            touch ? std::max(0.82f * m.m7, ImGui::GetFrameHeight()) : 0.0f;
        const float remaining = ImGui::GetContentRegionAvail().y;
        // Leaves room under the content for the separator, the footer line and the button.
        const float content_height =
            touch ? remaining - (2.0f * m.m2 + footer_button_height)
                  : remaining - (ImGui::GetTextLineHeightWithSpacing() + m.m4 + 2.0f);
        const float window_width = ImGui::GetWindowWidth();
        // 1.90 and later: ImGuiChildFlags_Border in BeginChild's child flags.
        if (window_width >= split) {
            const float sections_width =
                touch ? std::clamp(0.2f * window_width, 280.0f, 520.0f) : 190.0f;
            ImGui::BeginChild("##sections", ImVec2(sections_width, content_height), true);
            draw_sections(ui, m, false);
            ImGui::EndChild();
            ImGui::SameLine();
            ImGui::BeginChild("##items", ImVec2(0.0f, content_height), true);
            ImGui::TextColored(accent, "%s", section_name(ui, ui->current_section));
            ImGui::Separator();
            draw_items(ui, theme, m, touch);
            ImGui::EndChild();
        } else {
            ImGui::BeginChild("##content", ImVec2(0.0f, content_height), true);
            if (ui->in_section) {
                if (ImGui::SmallButton("< Back")) redava_runtime_ui_leave_section(ui);
                ImGui::SameLine();
                ImGui::TextColored(accent, "%s", section_name(ui, ui->current_section));
                ImGui::Separator();
                // Checked again because the Back button may have left the section this frame.
                if (ui->in_section) draw_items(ui, theme, m, touch);
            } else {
                draw_sections(ui, m, true);
            }
            ImGui::EndChild();
        }

        ImGui::Separator();
        if (touch) {
            ImGui::TextDisabled("Tap a section or setting");
        } else {
            const char *select = ui->config.select_label ? ui->config.select_label : "Select";
            const char *back = ui->config.back_label ? ui->config.back_label : "Back";
            ImGui::TextDisabled("%s  Select    %s  Back    D-pad / Arrows  Navigate", select, back);
        }
        if (ui->status_frames > 0) {
            ImGui::SameLine();
            ImGui::TextColored(accent, "%s", ui->status);
            // The status line counts down once per frame the menu is drawn.
            ui->status_frames--;
        }
        float resume_width = ImGui::CalcTextSize("Resume").x + 2.0f * m.m4;
        if (touch) resume_width = std::max(320.0f, resume_width);
        ImGui::SameLine();
        // Right-aligns Resume unless the footer text already runs past that point.
        ImGui::SetCursorPosX(
            std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - resume_width));
        if (ImGui::Button("Resume", ImVec2(resume_width, footer_button_height)))
            redava_runtime_ui_close(ui);
    }
    ImGui::End();
    ImGui::PopStyleColor((int)(sizeof(colors) / sizeof(colors[0])));
    ImGui::PopStyleVar(vars);
}

// Anchored at the top centre by its top edge. It takes no input or focus, so it never blocks the
// game or the menu.
void draw_toast(const RedavaRuntimeUi *ui, const LauncherTheme &theme, const Metrics &m) {
    ImGuiIO &io = ImGui::GetIO();
    if (io.DisplaySize.x <= 0.0f || io.DisplaySize.y <= 0.0f) return;
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, m.m4), ImGuiCond_Always,
                            ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.92f * ui->panel_opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m.m6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.m4, m.m3));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, color(theme, LAUNCHER_THEME_PANEL));
    ImGui::PushStyleColor(ImGuiCol_Border, color(theme, LAUNCHER_THEME_ACCENT, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, color(theme, LAUNCHER_THEME_TEXT));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("##recomp-runtime-ui-toast", nullptr, flags)) {
        // Without a title only the body is shown; with a title the body follows under a separator
        // if present.
        if (ui->toast_title[0]) {
            ImGui::TextColored(color(theme, LAUNCHER_THEME_ACCENT), "%s", ui->toast_title);
            if (ui->toast_body[0]) {
                ImGui::Separator();
                ImGui::TextUnformatted(ui->toast_body);
            }
        } else {
            ImGui::TextUnformatted(ui->toast_body);
        }
    }
    ImGui::End();
    // Pops exactly the three colors and three variables pushed above.
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

} // namespace

void redava_runtime_ui_render_imgui(RedavaRuntimeUi *ui) {
    // Does nothing without an ImGui context, so it is safe to call before ImGui is set up.
    if (!ui || !ImGui::GetCurrentContext()) return;
    LauncherTheme theme;
    launcher_theme_by_name(&theme, ui->config.system_name);
    const bool touch = (ui->config.flags & REDAVA_RUNTIME_UI_FLAG_TOUCH) != 0;
    Metrics menu_metrics = theme_metrics(theme);
    // Kept unscaled because draw_menu rescales menu_metrics in the touch layout.
    const Metrics plain = menu_metrics;
    bool drew_menu = false;
    if (ui->open) {
        draw_menu(ui, theme, menu_metrics, touch);
        drew_menu = true;
    }
    // After a touch menu the toast takes the menu's scaled metrics.
    if (redava_runtime_ui_toast_visible(ui))
        draw_toast(ui, theme, drew_menu && touch ? menu_metrics : plain);
}
