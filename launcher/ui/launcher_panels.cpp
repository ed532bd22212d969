// The panel registry and the dashboard and settings layouts (see
// launcher_panels.h).
#include "launcher/ui/launcher_panels.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_renderer.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_controller_config.h"
#include "launcher/ui/launcher_game_panel.h"
#include "launcher/ui/launcher_panel_audio.h"
#include "launcher/ui/launcher_panel_controller.h"
#include "launcher/ui/launcher_panel_hotkeys.h"
#include "launcher/ui/launcher_panel_identity.h"
#include "launcher/ui/launcher_panel_solar.h"
#include "launcher/ui/launcher_panel_system.h"
#include "launcher/ui/launcher_panel_video.h"
#include "launcher/ui/launcher_save_panel.h"
#include "launcher/ui/launcher_settings_rows.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

// Rows in page order; a panel is listed once its draw function exists.
const LauncherPanel kPanelRegistry[] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Raised only around one draw_panel call and lowered right after, so it is true only while that
// panel draws. draw_dashboard raises it for the game panel in the wide layout when no save panel
// is on the page.
bool g_game_fill_h = false;
// Raised only while the save panel draws at the bottom of the fixed-height right column, which is
// used when three or more players are visible.
bool g_save_fill_h = false;
// Recomputed from the available width on every draw_settings call; the initial true holds only
// until the first settings draw.
bool g_settings_two_col = true;

// The returned array ends with a row whose id is null, so callers walk it until they reach that
// row.
extern "C" const LauncherPanel *launcher_panels_all(void) {
    return kPanelRegistry;
}

namespace {

// Linear scan that stops at the null-id terminator row. A null id finds nothing, and if two rows
// shared an id only the first would ever be returned.
const LauncherPanel *find_in(const LauncherPanel *registry, const char *id) {
    if (!id) return nullptr;
    for (const LauncherPanel *row = registry; row->id; row++)
        if (strcmp(row->id, id) == 0) return row;
    return nullptr;
}

// list is a null-terminated array of ids. A null list or a null id counts as not listed.
bool listed(const char *const *list, const char *id) {
    if (!list || !id) return false;
    for (; *list; list++)
        if (strcmp(*list, id) == 0) return true;
    return false;
}

} // namespace

extern "C" const LauncherPanel *launcher_panel_find(const char *id) {
    return find_in(kPanelRegistry, id);
}

// A null panel is unavailable, and a panel without a predicate is always available. The
// predicate's result is folded to 0 or 1, and the model is passed to it as given, possibly null.
extern "C" int launcher_panel_available(const LauncherPanel *panel, const LauncherModel *model) {
    if (!panel) return 0;
    if (!panel->available) return 1;
    return panel->available(model) != 0 ? 1 : 0;
}

// A panel is returned only if the profile's list names it, the registry has a row for it and that
// row is available. An id that is listed but not in the registry gives null from find_in, which
// launcher_panel_available turns into 0.
const LauncherPanel *find_composed_in(const LauncherPanel *registry, const char *const *list,
                                      const char *id, const LauncherModel *model) {
    if (!listed(list, id)) return nullptr;
    const LauncherPanel *row = find_in(registry, id);
    return launcher_panel_available(row, model) ? row : nullptr;
}

const LauncherPanel *find_composed(const char *const *list, const char *id,
                                   const LauncherModel *model) {
    return find_composed_in(kPanelRegistry, list, id, model);
}

int avail_identity(const LauncherModel *model) {
    return model && model->identity_offered;
}

// save_kind 2 always offers the panel, save_kind 1 offers it only for a game with battery save,
// and any other kind never offers it.
int avail_save(const LauncherModel *model) {
    if (!model || !model->system_profile) return 0;
    switch (model->system_profile->save_kind) {
    case 2: return 1;
    case 1: return model->has_battery_save != 0;
    default: return 0;
    }
}

// Needs a nonzero pak_panel_mode and at least one port whose pak has a body. With zero ports the
// loop does not run and the result is 0.
int avail_tpak(const LauncherModel *model) {
    if (!model || !model->pak_panel_mode) return 0;
    const int ports = launcher_model_pak_ports(model);
    for (int port = 0; port < ports; ++port)
        if (controller_pak_has_body(model, port)) return 1;
    return 0;
}

int avail_input(const LauncherModel *model) {
    return model && (launcher_model_multitap_available(model) ||
                     launcher_model_multitap_analog_available(model) ||
                     launcher_model_virtual_stylus_available(model));
}

int avail_system(const LauncherModel *model) {
    return model && launcher_model_bios_applies(model);
}

int avail_solar(const LauncherModel *model) {
    return model && model->solar_offered;
}

namespace {

// The wide dashboard's game column: 424 units, wide enough for the game
// panel's longest line ("No desktop file picker (zenity/kdialog) found.",
// 355 units in Lato at 18 pixels) inside the panel's padding (2 x 24) and
// its scroll bar (14) when the panel scrolls; at 400 the line is cut.
const float kGameColumnWidth = 424.0f;

// Page 0 is the dashboard and page 1 is settings; any other value selects the controller list.
// model must be non-null. A missing profile yields a null list, which listed() treats as naming
// nothing.
const char *const *page_list(const LauncherModel *model, int page) {
    const LauncherSystemProfile *profile = model->system_profile;
    if (!profile) return nullptr;
    return page == 0   ? profile->dashboard_panels
           : page == 1 ? profile->settings_panels
                       : profile->controller_panels;
}

// Tolerates a null panel or a row with no draw function, so absent panels can be passed straight
// in.
void draw_panel(const LauncherPanel *panel, LauncherModel *model, const LauncherTheme &theme) {
    if (panel && panel->draw) panel->draw(model, &theme);
}

// A zero-width Dummy item adds g units of vertical space without drawing anything.
void gap(float g) {
    ImGui::Dummy(ImVec2(0.0f, g));
}

// The layouts' own children only place the panels: the arrow keys pass
// through them as if their panels stood in the page itself, so the ring
// goes straight to a panel and Space there reaches the panel's controls
// (a wrapper of a panel's size would take a press that shows nothing).
constexpr ImGuiWindowFlags kLayoutChild = ImGuiWindowFlags_NavFlattened;

// Children of the layouts draw over the page's own background.
struct ClearChildBackground {
    // Push and pop are paired by scope, so the child background colour is restored on every return
    // path of the layouts.
    ClearChildBackground() { ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0)); }
    ~ClearChildBackground() { ImGui::PopStyleColor(); }
};

} // namespace

void draw_dashboard(LauncherModel *model, const LauncherTheme &theme, int width) {
    const char *const *list = page_list(model, 0);
    const LauncherPanel *game = find_composed(list, "game", model);
    const LauncherPanel *controller = find_composed(list, "controller", model);
    const LauncherPanel *save = find_composed(list, "save", model);
    const LauncherPanel *tpak = find_composed(list, "tpak", model);
    const LauncherPanel *identity = find_composed(list, "identity", model);
    const float g = theme.space_x;
    ClearChildBackground clear;

    // Narrow windows stack the present panels in one column in the order game, controller, tpak,
    // identity, save. Spacing goes between panels but not before the first one.
    if (width < 820) {
        g_game_fill_h = false;
        bool first = true;
        for (const LauncherPanel *panel : {game, controller, tpak, identity, save}) {
            if (!panel) continue;
            if (!first) ImGui::Spacing();
            first = false;
            draw_panel(panel, model, theme);
        }
        return;
    }

    const bool has_save = save != nullptr;
    if (game) {
        // With no save panel, the game column is a child of height 0, which fills the remaining
        // height. With a save panel it is sized to its content.
        g_game_fill_h = !has_save;
        if (has_save) {
            ui_begin_child_auto("dash_l", kGameColumnWidth, kLayoutChild);
            draw_panel(game, model, theme);
            ui_end_child_auto();
        } else {
            ImGui::BeginChild("dash_l", ImVec2(kGameColumnWidth, 0.0f), false, kLayoutChild);
            draw_panel(game, model, theme);
            ui_end_child();
        }
        g_game_fill_h = false;
        // Returning before SameLine when there is no controller avoids leaving a pending same-line
        // placement with nothing after it.
        if (!controller) return;
        ImGui::SameLine(0.0f, g);
    }
    if (!controller) return;

    // With no save panel, the right column takes all remaining width and height.
    if (!has_save) {
        ImGui::BeginChild("dash_r", ImVec2(0.0f, 0.0f), false, kLayoutChild);
        draw_panel(controller, model, theme);
        for (const LauncherPanel *panel : {tpak, identity}) {
            if (!panel) continue;
            gap(g);
            draw_panel(panel, model, theme);
        }
        ui_end_child();
        return;
    }
    // With fewer than three visible players, the right column sizes to its content and the save
    // panel is simply appended at the end.
    if (launcher_model_visible_player_count(model) < 3) {
        ui_begin_child_auto("dash_r", 0.0f, kLayoutChild);
        draw_panel(controller, model, theme);
        for (const LauncherPanel *panel : {tpak, identity, save}) {
            if (!panel) continue;
            gap(g);
            draw_panel(panel, model, theme);
        }
        ui_end_child_auto();
        return;
    }
    // With three or more players, the right column is fixed to the remaining height (at least 80).
    // The controller panel gets its own scrolling child and leaves 300 plus g below it. For
    // example, 700 available with g 12 gives ctrl_h 388, while 350 available would give 38 and is
    // clamped up to 100.
    const float right_h = std::max(80.0f, ImGui::GetContentRegionAvail().y);
    ImGui::BeginChild("dash_r", ImVec2(0.0f, right_h), false, ImGuiWindowFlags_NoScrollbar);
    const float ctrl_h = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - g);
    ImGui::BeginChild("dash_ctrl", ImVec2(0.0f, ctrl_h), false);
    draw_panel(controller, model, theme);
    ImGui::EndChild();
    for (const LauncherPanel *panel : {tpak, identity}) {
        if (!panel) continue;
        gap(g);
        draw_panel(panel, model, theme);
    }
    gap(g);
    g_save_fill_h = true;
    draw_panel(save, model, theme);
    g_save_fill_h = false;
    ImGui::EndChild();
}

namespace {

// True when the video panel has nothing optional to show: no renderer choice, no aspect choices or
// flags, no display layouts, and every feature flag off. In two-column mode such a panel gets a
// fixed 240-unit height.
bool video_panel_short(const LauncherModel *model) {
    return !launcher_model_renderer_offered(model) && model->aspect_count <= 0 &&
           model->aspect_flags == 0 && model->display_layout_count == 0 &&
           !model->window_size_offered && !model->supersampling_offered &&
           !model->antialiasing_offered && !model->texture_filter_offered &&
           !model->screen_kind_offered && !model->scanlines_offered && !model->fmv_filter_offered &&
           !model->frame_interp_offered && !model->skip_fmv_offered &&
           !model->perspective_texturing_offered && !model->rewind_offered &&
           !model->shader_offered && !model->scaling_filter_offered &&
           !model->affine_filter_offered && !model->frame_blend_offered && !model->vsync_offered &&
           !model->run_ahead_offered && !model->integer_scale_offered && !model->hdpack_offered;
}

// Any of these rows makes the audio panel tall enough to size to its content; otherwise it is
// fixed at 240 units in two-column mode.
bool audio_panel_tall(const LauncherModel *model) {
    return model->spu_hq_offered || model->language_count > 0 || model->audio_device_count > 0;
}

// A child `width` wide: `fixed_height` high when above 0, else as tall as
// its content.
void panel_child(const char *id, float width, float fixed_height, const LauncherPanel *panel,
                 LauncherModel *model, const LauncherTheme &theme) {
    if (fixed_height > 0.0f) {
        ImGui::BeginChild(id, ImVec2(width, fixed_height), false, kLayoutChild);
        draw_panel(panel, model, theme);
        ui_end_child();
    } else {
        ui_begin_child_auto(id, width, kLayoutChild);
        draw_panel(panel, model, theme);
        ui_end_child_auto();
    }
}

} // namespace

void draw_settings(LauncherModel *model, const LauncherTheme &theme) {
    const char *const *list = page_list(model, 1);
    // On the psx profile, hotkeys joins the panels stacked under the right column instead of being
    // drawn last on its own.
    const bool psx = model->system_profile && model->system_profile->profile_id &&
                     strcmp(model->system_profile->profile_id, "psx") == 0;
    const float g = theme.space_x;
    const float w = ImGui::GetContentRegionAvail().x;
    const float two_col_c = (w - g) / 2.0f;
    // Two columns are used only when each column is at least as wide as that label plus 150 plus
    // three gaps. For example, w 1000 and g 16 give columns of 492; with a 200-unit label the
    // threshold is 398, so two columns are used.
    g_settings_two_col =
        two_col_c >= ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * g;
    // Passes the same decision to the row helpers so the rows inside the panels match the page
    // layout.
    settings_rows_set_two_columns(g_settings_two_col);
    const float c = g_settings_two_col ? two_col_c : w;

    const LauncherPanel *video = find_composed(list, "video", model);
    const LauncherPanel *audio = find_composed(list, "audio", model);
    const LauncherPanel *hotkeys = find_composed(list, "hotkeys", model);
    ClearChildBackground clear;

    // The origin and the column bottoms are kept so later panels can be placed by absolute
    // position and the cursor can be restored afterwards.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float left_bottom = origin.y;
    float right_x = origin.x;
    float right_bottom = origin.y;
    bool right_used = false;
    if (video) {
        const float h = g_settings_two_col && video_panel_short(model) ? 240.0f : 0.0f;
        panel_child("set_l", c, h, video, model, theme);
        left_bottom = ImGui::GetItemRectMax().y;
    }
    if (audio) {
        if (g_settings_two_col) {
            // SameLine puts audio beside video. Without video, audio starts at the left edge but
            // still counts as the right column.
            if (video) ImGui::SameLine(0.0f, g);
            right_used = true;
        } else if (video) {
            gap(g);
        }
        const float h = g_settings_two_col && !audio_panel_tall(model) ? 240.0f : 0.0f;
        panel_child("set_r", c, h, audio, model, theme);
        right_x = ImGui::GetItemRectMin().x;
        right_bottom = ImGui::GetItemRectMax().y;
        // In a single column, audio sits below video, so its bottom becomes the bottom of the
        // whole stack.
        if (!g_settings_two_col) left_bottom = right_bottom;
    }

    bool further = false;
    // Walks the profile's list in order. Video and audio are skipped because they are already
    // drawn, and hotkeys is skipped unless the profile is psx.
    for (const char *const *id = list; id && *id; id++) {
        if (strcmp(*id, "video") == 0 || strcmp(*id, "audio") == 0) continue;
        const bool is_hotkeys = strcmp(*id, "hotkeys") == 0;
        if (is_hotkeys && !psx) continue;
        const LauncherPanel *panel = find_composed(list, *id, model);
        // Only column-1 panels are stacked here. psx hotkeys is let through even though its
        // registry column is 2.
        if (!panel || (panel->column != 1 && !(psx && is_hotkeys))) continue;
        // When audio exists, each panel is placed g below the previous bottom at audio's x, as an
        // auto-height child with a unique "set_r_<id>" id. Without audio, panels are drawn in
        // place at the current cursor.
        if (audio) {
            char child_id[64];
            snprintf(child_id, sizeof child_id, "set_r_%s", *id);
            ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + g));
            ui_begin_child_auto(child_id, c, kLayoutChild);
            draw_panel(panel, model, theme);
            ui_end_child_auto();
            right_bottom = ImGui::GetItemRectMax().y;
            further = true;
        } else {
            draw_panel(panel, model, theme);
        }
    }
    // Stacking moved the cursor into the right column, so it is put back at the left edge below
    // the taller column. The Dummy submits an item there so the window's extent reaches that
    // position.
    if (right_used && further) {
        ImGui::SetCursorScreenPos(ImVec2(origin.x, std::max(left_bottom, right_bottom) + g));
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
    }

    // On other profiles, hotkeys is drawn last at full width wherever the cursor ended up.
    if (!psx && hotkeys) draw_panel(hotkeys, model, theme);
}
