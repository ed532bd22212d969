// Game-media and BIOS pick requests and the verdict glyph: see
// launcher_media_pick.h.
#include "launcher/ui/launcher_media_pick.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_settings_rows.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

// Null and empty paths fail before stat; directories and paths that do not exist fail too, because
// only a regular file passes.
bool names_regular_file(const char *path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A null array adds nothing, a count of 0 or less runs no loop, and null entries are skipped.
void add_patterns(PickRequest *request, const char *const *patterns, int count) {
    if (!patterns) return;
    for (int i = 0; i < count; ++i)
        if (patterns[i]) request->patterns.emplace_back(patterns[i]);
}

} // namespace

// "ROM" is used when the model gives no noun or an empty one.
const char *game_media_noun(const LauncherModel *model) {
    return model && model->media_noun && model->media_noun[0] ? model->media_noun : "ROM";
}

// The model's own picker patterns take precedence over the system profile's; with neither, the
// filter is returned as default-constructed.
MediaFilter game_media_filter(const LauncherModel *model) {
    MediaFilter filter;
    if (!model) return filter;
    if (model->rom_picker_patterns && model->rom_picker_pattern_count > 0) {
        filter.patterns = model->rom_picker_patterns;
        filter.count = model->rom_picker_pattern_count;
        filter.description = model->rom_picker_label;
    } else if (const LauncherSystemProfile *profile = model->system_profile;
               profile && profile->file_patterns && profile->file_pattern_count > 0) {
        filter.patterns = profile->file_patterns;
        filter.count = profile->file_pattern_count;
        filter.description = profile->file_filter_desc;
    }
    return filter;
}

// The browser starts at the current game file if that names a regular file, else at the
// REDAVA_DISC_HINT path if that does, else with no default.
PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns,
                             int count, const char *description, bool nested) {
    PickRequest request;
    request.pick_kind = 0;
    request.title = title && title[0] ? title : "Select game file";
    add_patterns(&request, patterns, count);
    if (description) request.filter_desc = description;
    const char *hint = getenv("REDAVA_DISC_HINT");
    if (model && names_regular_file(model->rom_path))
        request.default_path = model->rom_path;
    else if (names_regular_file(hint))
        request.default_path = hint;
    request.nested = nested;
    return request;
}

void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns,
                        int count, const char *description, bool nested) {
    PickRequest request = rom_pick_request(model, title, patterns, count, description, nested);
    // The callback keeps the model pointer, so the model must outlive the pick; a null path leaves
    // the game unchanged.
    request.on_done = [model](const char *path) {
        if (path) launcher_model_set_rom(model, path);
    };
    ui_pick(model, std::move(request));
}

void request_disc_slot_picker(LauncherModel *model, int slot, const char *title,
                              const char *const *patterns, int count, const char *description,
                              bool nested) {
    PickRequest request = rom_pick_request(model, title, patterns, count, description, nested);
    // The slot is captured by value, so the chosen path goes to the disc slot that was asked for
    // when the pick began.
    request.on_done = [model, slot](const char *path) {
        if (path) launcher_model_set_disc_path(model, slot, path);
    };
    ui_pick(model, std::move(request));
}

void request_bios_picker(LauncherModel *model, const char *title, bool nested) {
    PickRequest request;
    request.pick_kind = 0;
    request.title = title && title[0] ? title : "Select BIOS file";
    // The model's BIOS patterns are used when given, with "BIOS image" as the label if none is
    // set; otherwise .bin and .rom files are offered.
    if (model && model->bios_picker_patterns && model->bios_picker_pattern_count > 0) {
        add_patterns(&request, model->bios_picker_patterns, model->bios_picker_pattern_count);
        request.filter_desc = model->bios_picker_label ? model->bios_picker_label : "BIOS image";
    } else {
        request.patterns = {"*.bin", "*.rom"};
        request.filter_desc = "BIOS image (.bin .rom)";
    }
    if (model && model->settings.bios_path[0]) request.default_path = model->settings.bios_path;
    request.nested = nested;
    request.on_done = [model](const char *path) {
        if (path) launcher_model_request_bios_path(model, path);
    };
    ui_pick(model, std::move(request));
}

void lobby_pick_game_rom(LauncherModel *model) {
    // The noun put in whole: no cut can split a character.
    const std::string title = std::string("Select ") + game_media_noun(model);
    const MediaFilter filter = game_media_filter(model);
    request_rom_picker(model, title.c_str(), filter.patterns, filter.count, filter.description,
                       false);
}

// Draws a check or a cross in a square the height of a text line at the cursor, then the Dummy
// advances the layout by that square. With h=16, the check runs from (x+2.56, y+8) to the knee
// (x+6.4, y+12.16) and up to (x+13.44, y+3.84).
void state_mark(bool ok, const LauncherTheme &theme) {
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float x = p.x, y = p.y, c = y + 0.5f * h;
    ImDrawList *draw = ImGui::GetWindowDrawList();
    if (ok) {
        const ImU32 col = ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_SUCCESS));
        const ImVec2 knee(x + 0.4f * h, c + 0.26f * h);
        draw->AddLine(ImVec2(x + 0.16f * h, y + 0.5f * h), knee, col, 2.0f);
        draw->AddLine(knee, ImVec2(x + 0.84f * h, c - 0.26f * h), col, 2.0f);
    } else {
        const ImU32 col = ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_WARNING));
        draw->AddLine(ImVec2(x + 0.22f * h, c - 0.24f * h), ImVec2(x + 0.78f * h, c + 0.24f * h),
                      col, 2.0f);
        draw->AddLine(ImVec2(x + 0.22f * h, c + 0.24f * h), ImVec2(x + 0.78f * h, c - 0.24f * h),
                      col, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}
