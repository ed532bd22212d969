// The dashboard's game panel: see launcher_game_panel.h.
#include "launcher/ui/launcher_game_panel.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_rom_patch.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_media_pick.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/launcher_save_panel.h"
#include "launcher/ui/launcher_verdict.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string>
#include <utility>

namespace {

ImU32 colour_u32(const LauncherTheme &theme, int index) {
    // GetColorU32 applies the current style alpha to the theme colour.
    return ImGui::GetColorU32(theme_color(theme, index));
}

void gap(float height) {
    ImGui::Dummy(ImVec2(0.0f, height));
}

bool disc_profile(const LauncherModel *model) {
    // Any nonzero disc_checklist counts as a disc profile here. The PLAY hint checks only for the
    // value 1.
    return model->system_profile && model->system_profile->disc_checklist;
}

// The selected disc's number when the set has two discs or more, else 0.
int browse_disc_number(const LauncherModel *model) {
    // A single disc gives 0, so no number is added to the browse label. A non-positive disc number
    // also gives 0.
    if (launcher_model_disc_count(model) < 2) return 0;
    const int number = launcher_model_disc_number(model, launcher_model_disc_selected(model));
    return number > 0 ? number : 0;
}

bool bios_note_shown(const LauncherModel *model) {
    return model->required_bios_label && launcher_model_bios_missing(model);
}

// The box art scaled to the art height, or to the width W when that is
// wider, centred, with rounded corners and a border.
void draw_box_art(const LauncherTheme &theme, float width, float art_h) {
    const float iw = static_cast<float>(g_boxart.width), ih = static_cast<float>(g_boxart.height);
    // Fits the art to the height, then to the width if that is too wide. A 600x800 image at art_h
    // 300 gives 225x300. At width 200 it gives 200x266.7.
    float w = art_h * iw / ih, h = art_h;
    if (w > width) {
        w = width;
        h = width * ih / iw;
    }
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - w) * 0.5f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + w, p.y + h);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    // The GL texture id is widened through uintptr_t to fit ImTextureID.
    draw->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(g_boxart.id)), p, q,
                          ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
    draw->AddRect(p, q, colour_u32(theme, LAUNCHER_THEME_BORDER), 4.0f, 0, 1.0f);
    // The draw-list calls do not move the layout cursor, so the Dummy reserves the art's space.
    ImGui::Dummy(ImVec2(w, h));
}

// A drawn cartridge in place of missing box art.
void draw_placeholder_cart(const LauncherTheme &theme, float width, float art_h) {
    // The cartridge body is 72% as wide as it is tall, capped by the panel width.
    const float body_w = std::min(width, 0.72f * art_h);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - body_w) * 0.5f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + body_w, p.y + art_h);
    draw->AddRectFilled(p, q, colour_u32(theme, LAUNCHER_THEME_PANEL_HOVERED), 6.0f);
    draw->AddRect(p, q, colour_u32(theme, LAUNCHER_THEME_BORDER), 6.0f, 0, 1.0f);
    // The label is 52% of the body's width and 4% taller than wide. A 200-pixel body gives a 104 x
    // 108.16 label.
    const float li = 0.52f * body_w, lj = 1.04f * li;
    const float lx = p.x + (body_w - li) * 0.5f, ly = p.y + (art_h - lj) * 0.5f;
    draw->AddRectFilled(ImVec2(lx, ly), ImVec2(lx + li, ly + lj),
                        colour_u32(theme, LAUNCHER_THEME_CTA_FILL), 0.1f * li);
    // Three tabs on the label's top edge, at 20%, 44% and 68% of its width, each 12% wide, rising
    // 5% above it.
    for (int k = 0; k < 3; ++k) {
        const float rx = lx + (0.2f + 0.24f * k) * li;
        draw->AddRectFilled(ImVec2(rx, ly - 0.05f * lj), ImVec2(rx + 0.12f * li, ly + 0.1f * lj),
                            colour_u32(theme, LAUNCHER_THEME_STRONG_ACCENT), 0.03f * li);
    }
    draw->AddRectFilled(ImVec2(lx + 0.16f * li, ly + 0.3f * lj),
                        ImVec2(lx + li - 0.16f * li, ly + lj - 0.16f * lj),
                        colour_u32(theme, LAUNCHER_THEME_PANEL), 0.04f * li);
    ImGui::Dummy(ImVec2(body_w, art_h));
}

// The one-line verdict on the chosen ROM, centred in `width`.
void draw_rom_verdict(LauncherModel *model, const LauncherTheme &theme, float width) {
    const char *noun = launcher_i18n_text(game_media_noun(model));
    const bool verified = model->rom_selected && launcher_model_rom_verified(model);
    // The host's noun is put in whole: no cut can split a character.
    const std::string line = verified              ? std::string(noun) + " verified"
                             : model->rom_selected ? std::string(noun) + " not recognized"
                                                   : "No " + std::string(noun) + " loaded";
    const float h = ImGui::GetTextLineHeight();
    // The row's width is the mark (a line-height square), the 6-pixel gap and the text. The max(0)
    // stops a row wider than the panel from being shifted left.
    const float total = h + 6.0f + ImGui::CalcTextSize(line.c_str()).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - total) * 0.5f));
    state_mark(verified, theme);
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, verified ? LAUNCHER_THEME_SUCCESS
                                                                     : LAUNCHER_THEME_WARNING));
    ImGui::TextUnformatted(line.c_str());
    ImGui::PopStyleColor();
}

void meta_row(const LauncherTheme &theme, const char *label, const char *value) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, LAUNCHER_THEME_MUTED_TEXT));
    ImGui::TextUnformatted(launcher_i18n_text(label));
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
}

// The Region (when the host names one) and File rows.
void draw_meta_table(LauncherModel *model, const LauncherTheme &theme, bool with_region) {
    // Nothing is drawn when the table is clipped. EndTable is only called for a table that began.
    if (!ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    // The Region row needs both the caller's flag and a non-empty label. Disc profiles pass false.
    if (with_region && model->region_label && model->region_label[0])
        meta_row(theme, "Region", model->region_label);
    meta_row(theme, "File", model->rom_display_name);
    ImGui::EndTable();
}

void select_rom(LauncherModel *model, PickRequest *request) {
    // A null path, meaning the pick was cancelled, leaves the ROM unchanged. The lambda holds the
    // model pointer, so the model must outlive the request.
    request->on_done = [model](const char *path) {
        if (path) launcher_model_set_rom(model, path);
    };
}

// The browse button, and the built-in browser's button when the desktop
// dialog is missing or failed.
void draw_browse(LauncherModel *model, const LauncherTheme &theme, float width) {
    const char *noun = launcher_i18n_text(game_media_noun(model));
    const int disc = browse_disc_number(model);
    const std::string sbi = model->sbi_hook ? " / SBI" : "";
    // The host's noun is put in whole and drawn as written: a "##" in it
    // neither hides the rest nor changes the buttons' ids.
    std::string label = std::string(launcher_i18n_text("Browse For")) + " " + noun;
    std::string title = std::string("Select ") + noun;
    // For example, noun "Disc", disc 2 and an SBI hook give "Browse For Disc 2 / SBI" and the
    // title "Select Disc 2 / SBI".
    if (disc > 0) {
        label += " " + std::to_string(disc);
        title += " " + std::to_string(disc);
    }
    label += sbi;
    title += sbi;
    const MediaFilter filter = game_media_filter(model);
    // The fixed "##" ids keep both buttons' identity steady while their labels change with disc
    // and noun.
    if (text_button("##browse", label.c_str(), ImVec2(width, 34.0f)))
        request_rom_picker(model, title.c_str(), filter.patterns, filter.count, filter.description,
                           false);

    const char *why = nullptr;
    // The built-in browser is offered only after the desktop picker failed or when none is
    // available. A failure takes precedence in the message.
    if (g_native_picker_failed)
        why = "The desktop file picker could not run.";
    else if (!launcher_native_file_picker_available())
        why = "No desktop file picker (zenity/kdialog) found.";
    if (!why) return;
    ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, LAUNCHER_THEME_MUTED_TEXT));
    ImGui::TextUnformatted(launcher_i18n_text(why));
    ImGui::PopStyleColor();
    const std::string builtin =
        std::string(launcher_i18n_text("Browse For")) + " " + noun + " (built-in)";
    if (text_button("##builtin", builtin.c_str(), ImVec2(width, 28.0f))) {
        // The built-in picker's title is rebuilt without the disc number or SBI suffix.
        title = std::string("Select ") + noun;
        PickRequest request = rom_pick_request(model, title.c_str(), filter.patterns, filter.count,
                                               filter.description, false);
        // on_done is attached after rom_pick_request builds the request, then the request is moved
        // to the picker.
        select_rom(model, &request);
        open_builtin_picker(model, std::move(request));
    }
}

void draw_bios_note(LauncherModel *model, const LauncherTheme &theme, float width) {
    gap(10.0f);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    const std::string line =
        std::string(model->required_bios_label ? model->required_bios_label : "") + " " +
        launcher_i18n_text("required");
    text_colored(theme, LAUNCHER_THEME_WARNING, line.c_str());
    if (model->bios_status_text[0])
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, model->bios_status_text);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                 launcher_i18n_text("Select it in Settings > System."));
    ImGui::PopTextWrapPos();
}

void draw_msu1_offer(LauncherModel *model, const LauncherTheme &theme, float width) {
    gap(10.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme_color(theme, LAUNCHER_THEME_PANEL_HOVERED));
    ImGui::PushStyleColor(ImGuiCol_Border, theme_color(theme, LAUNCHER_THEME_WARNING));
    // ui_end_child_auto and the two-colour pop below run whether or not the child opened, matching
    // the two pushes above.
    if (ui_begin_child_auto_bordered("msu1_patch_block", width)) {
        text_colored(theme, LAUNCHER_THEME_WARNING, "MSU-1 patch available");
        // The host's offer text is used when non-empty, else this built-in wording.
        const char *text = model->msu1_offer_text && model->msu1_offer_text[0]
                               ? model->msu1_offer_text
                               : "An MSU-1 patch exists for this game. Patch a copy beside your "
                                 "ROM (the original is never modified)?";
        ImGui::PushTextWrapPos(0.0f);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, text);
        ImGui::PopTextWrapPos();
        gap(8.0f);
        // A width of -1 stretches the button across the child.
        if (ImGui::Button(launcher_i18n_text("Patch ROM"), ImVec2(-1.0f, 32.0f)))
            launcher_model_apply_msu1_patch(model);
        gap(theme.space_xs);
        if (ImGui::Button(launcher_i18n_text("Skip (Play Unpatched)"), ImVec2(-1.0f, 32.0f)))
            launcher_model_skip_msu1_patch(model);
    }
    ui_end_child_auto();
    ImGui::PopStyleColor(2);
}

// How tall the panel's content under the art was in the last frame drawn
// (0 before the first). With the launcher's fonts and spacing it can be
// taller than the fixed reserve (the built-in browser's line and button
// alone take some 60 pixels), and the art then gives up the difference so
// that a panel with room for it shows no scroll bar.
float s_below_art_h = 0.0f;

} // namespace

float game_panel_art_height(const LauncherModel *model, float available) {
    // The reserve is the height kept under the art: 198 (318 for disc profiles) plus each shown
    // block. A cartridge with a battery save reserves 294. With 700 available, 406 clamps to 368.
    // With 500 available, 206 clamps to 248. Last frame's measured height replaces the reserve
    // when larger.
    float reserve = disc_profile(model) ? 318.0f : 198.0f;
    if (launcher_model_disc_count(model) > 1) reserve += 62.0f;
    if (model->has_battery_save) reserve += 96.0f;
    if (model->password_text_path) reserve += 96.0f;
    if (bios_note_shown(model)) reserve += 110.0f;
    if (model->msu1_patch_offer) reserve += 198.0f;
    return std::clamp(available - std::max(reserve, s_below_art_h), 248.0f, 368.0f);
}

void panel_game_draw(LauncherModel *model, const LauncherTheme *theme) {
    // g_game_fill_h picks between a panel filling its space and one sized to its content.
    draw_game_panel(model, *theme, g_game_fill_h);
}

void draw_game_panel(LauncherModel *model, const LauncherTheme &theme, bool fill) {
    // A panel that grows to its content measures the room left around it.
    const float outer_h = ImGui::GetContentRegionAvail().y;
    // A fill panel is a fixed child taking all remaining space. Otherwise the child grows to its
    // content.
    const bool open = fill ? ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), true)
                           : ui_begin_child_auto_bordered("game", 0.0f);
    if (open) {
        const float width = ImGui::GetContentRegionAvail().x;
        // A fill panel measures its own inner height. An auto-sized one uses the room measured
        // before it opened.
        const float art_h =
            game_panel_art_height(model, fill ? ImGui::GetContentRegionAvail().y : outer_h);
        // Box art is drawn only with a texture and positive dimensions, which also keeps
        // draw_box_art from dividing by zero.
        if (g_boxart.id && g_boxart.width > 0 && g_boxart.height > 0)
            draw_box_art(theme, width, art_h);
        else
            draw_placeholder_cart(theme, width, art_h);
        // The start of the content under the art, used to measure its height for next frame's
        // reserve.
        const float below_art_y = ImGui::GetCursorPosY();
        gap(10.0f);
        // Disc profiles show the verdict block and omit the Region row. Other media show the
        // one-line verdict with Region.
        if (disc_profile(model)) {
            draw_verdict_block(model, theme, width);
            gap(10.0f);
            draw_meta_table(model, theme, false);
        } else {
            draw_rom_verdict(model, theme, width);
            gap(10.0f);
            draw_meta_table(model, theme, true);
        }
        gap(12.0f);
        draw_browse(model, theme, width);
        if (bios_note_shown(model)) draw_bios_note(model, theme, width);
        if (model->error_text[0]) {
            ImGui::PushTextWrapPos(0.0f);
            text_colored(theme, LAUNCHER_THEME_WARNING, model->error_text);
            ImGui::PopTextWrapPos();
        }
        if (model->msu1_patch_offer) draw_msu1_offer(model, theme, width);
        // Either password path is enough to show the save row, as is a battery save.
        if (model->has_battery_save || model->password_record_path || model->password_text_path) {
            gap(8.0f);
            ImGui::PushStyleColor(ImGuiCol_Separator, theme_color(theme, LAUNCHER_THEME_BORDER));
            ImGui::Separator();
            ImGui::PopStyleColor();
            gap(6.0f);
            draw_save_row(model, theme);
        }
        // Stored only when the child opened. A clipped frame keeps the previous measurement.
        s_below_art_h = ImGui::GetCursorPosY() - below_art_y;
    }
    // Each begin is paired with its own end, called whether or not the child opened.
    if (fill)
        ImGui::EndChild();
    else
        ui_end_child_auto();
}
