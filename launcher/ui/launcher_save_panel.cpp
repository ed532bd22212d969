// The save media rows, the memory-card slots and the Transfer Pak body: see
// launcher_save_panel.h.
#include "launcher/ui/launcher_save_panel.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_password.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_widgets.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <imgui.h>

#include <algorithm>
#include <float.h>
#include <stdio.h>
#include <string.h>
#include <utility>

// pak_body_transfer memcpy's the model's LauncherTpakInfo into a TpakCartDescription, so the two
// must have the same size.
static_assert(sizeof(TpakCartDescription) == sizeof(LauncherTpakInfo),
              "the cartridge description fills the host's 152 bytes");

namespace {

// The password editor's buffer and mode, one pair for every password row drawn.
char s_pw_buf[128];
bool s_pw_editing = false;

// Two buttons plus their gaps make the 168 units that the rows below keep free on the right (2 x
// 84).
constexpr float kButtonW = 84.0f, kButtonH = 30.0f;
const char *const kMemcardPatterns[] = {"*.mcd", "*.mcr", "*.mc"};

void muted(const LauncherTheme &theme, const char *text) {
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, text);
}

bool has_text(const char *text) {
    return text && text[0];
}

// Whether the save file opens for reading (a file of 0 bytes counts).
bool save_file_present(const char *path) {
    // A null or empty path is no save.
    if (!has_text(path)) return false;
    FILE *file = platform_open_regular(path);
    if (!file) return false;
    // Only the seek decides; the size is never read, so an empty file counts as present.
    const bool seekable = fseek(file, 0, SEEK_END) == 0;
    fclose(file);
    return seekable;
}

// The x of the window-relative right edge of the content.
float content_right() {
    // Used with std::max on the cursor x, so a right-aligned button moves right but never back
    // over the text before it.
    return ImGui::GetWindowContentRegionMax().x;
}

void draw_password_row(LauncherModel *model, const LauncherTheme &theme) {
    // Falls back from the model's label to its default label, then to "Password".
    const char *label = has_text(model->password_label)           ? model->password_label
                        : has_text(model->password_label_default) ? model->password_label_default
                                                                  : "Password";
    ImGui::AlignTextToFramePadding();
    muted(theme, label);
    ImGui::SameLine(0.0f, theme.pad);
    if (s_pw_editing) {
        // The field takes what is left after two buttons and two gaps, at least 80: with 400
        // available and space_y 8, 400 - 168 - 16 = 216.
        const float width =
            std::max(80.0f, ImGui::GetContentRegionAvail().x - 168.0f - 2.0f * theme.space_y);
        ImGui::SetNextItemWidth(width);
        ImGui::InputText("##pwedit", s_pw_buf, sizeof(s_pw_buf));
        ImGui::SameLine(0.0f, theme.space_y);
        if (ImGui::Button(launcher_i18n_text("Save"), ImVec2(kButtonW, kButtonH))) {
            // Save hands the typed text to the model; Cancel only leaves the editor, so the typed
            // text is dropped.
            launcher_model_password_commit(model, s_pw_buf);
            s_pw_editing = false;
        }
        ImGui::SameLine(0.0f, theme.space_y);
        if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(kButtonW, kButtonH)))
            s_pw_editing = false;
        // While editing, the shown password and the Edit button are not drawn.
        return;
    }
    if (model->password_display[0])
        ImGui::TextUnformatted(model->password_display);
    else
        muted(theme, "(Not set)");
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), content_right() - kButtonW));
    if (ImGui::Button(launcher_i18n_text("Edit"), ImVec2(kButtonW, kButtonH))) {
        // Editing starts from the text currently shown, cut to 127 bytes.
        snprintf(s_pw_buf, sizeof(s_pw_buf), "%s", model->password_display);
        s_pw_editing = true;
    }
}

void draw_battery_row(LauncherModel *model, const LauncherTheme &theme) {
    const float row_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    muted(theme, launcher_i18n_text("Save"));
    // The value column starts 76 units right of the row's start.
    ImGui::SameLine(row_x + 76.0f);
    const bool present = save_file_present(model->save_path);
    if (present) {
        // The name gets what is left after the two buttons and their gaps.
        const float room =
            ImGui::GetContentRegionAvail().x - 168.0f - theme.space_y - theme.space_x;
        char name[256];
        elide_right(save_file_name(model->save_path), room, name, sizeof(name));
        ImGui::TextUnformatted(name);
    } else {
        muted(theme, "no save yet");
    }
    ImGui::SameLine();
    // Import and Clear sit together at the right edge: 84 + gap + 84.
    ImGui::SetCursorPosX(
        std::max(ImGui::GetCursorPosX(), content_right() - 168.0f - theme.space_y));
    if (ImGui::Button("Import", ImVec2(kButtonW, kButtonH))) {
        // The completion keeps the model pointer and ignores a cancel (null path).
        ui_pick_file(model, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                     [model](const char *path) {
                         if (path) launcher_model_import_sram(model, path);
                     });
    }
    ImGui::SameLine(0.0f, theme.space_y);
    // Clear is offered only while a save file opens.
    ImGui::BeginDisabled(!present);
    if (ImGui::Button(launcher_i18n_text("Clear"), ImVec2(kButtonW, kButtonH)))
        launcher_model_clear_sram(model);
    ImGui::EndDisabled();
}

// A memory-card request of `kind` (0 open, 1 save to) for `slot`.
void memcard_request(LauncherModel *model, int slot, bool create) {
    // Both kinds filter on all three memory-card patterns; `create` chooses a save request with
    // its own title and description.
    PickRequest request;
    request.pick_kind = create ? 1 : 0;
    request.title = create ? "Create new memory card" : "Select memory card image";
    request.patterns.assign(std::begin(kMemcardPatterns), std::end(kMemcardPatterns));
    request.filter_desc = create ? "PS1 memory card (.mcd)" : "PS1 memory card (.mcd .mcr .mc)";
    // Slot and create are captured by value, so the answer goes to the slot that asked.
    request.on_done = [model, slot, create](const char *path) {
        if (!path) return;
        if (create)
            launcher_model_new_memcard(model, slot, path);
        else
            launcher_model_set_memcard_path(model, slot, path);
    };
    ui_pick(model, std::move(request));
}

int used_blocks(LauncherModel *model, int slot) {
    const unsigned word = static_cast<unsigned>(launcher_model_memcard_blocks_used(model, slot));
    int used = 0;
    // Counts the set bits among the low 15 of the word; 0x0007 gives 3, and higher bits are
    // ignored.
    for (int bit = 0; bit < 15; ++bit) used += (word >> bit) & 1u;
    return used;
}

// The picture's height while the card fills its column.
float filling_picture_height() {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Half the width times a fixed ratio, kept at least 110 below the remaining height, then held
    // in 92 to 200: with 300 by 400 available, about 166.
    float h = std::min(0.5f * avail.x * 1.1081082f, avail.y - 110.0f);
    if (h < 92.0f) h = 92.0f;
    return std::min(h, 200.0f);
}

} // namespace

const char *save_file_name(const char *path) {
    // A null path gives an empty name.
    if (!path) return "";
    const char *name = path;
    for (const char *c = path; *c; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
}

void draw_save_row(LauncherModel *model, const LauncherTheme &theme) {
    // The password row comes first when either password path is set; the 4-unit gap is only drawn
    // when a battery row follows.
    if (model->password_text_path || model->password_record_path) {
        draw_password_row(model, theme);
        if (!model->has_battery_save) return;
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    if (model->has_battery_save) draw_battery_row(model, theme);
}

void draw_memcard_slot(LauncherModel *model, const LauncherTheme &theme, int slot) {
    // Only slots 0 and 1 are drawn.
    if (slot < 0 || slot > 1) return;
    RedavaLauncherCSettings &s = model->settings;
    const bool filling = g_save_fill_h;
    const bool inserted = s.memcard_inserted[slot] != 0;
    const int used = used_blocks(model, slot);

    const float pic_h = filling ? filling_picture_height() : 108.0f;
    // The picture keeps the texture's aspect when one is loaded, else a fixed ratio.
    const float pic_w = g_memcard.id && g_memcard.height > 0
                            ? pic_h * static_cast<float>(g_memcard.width) / g_memcard.height
                            : pic_h * 0.902439f;
    const ImVec2 top = ImGui::GetCursorPos();
    image_fit(g_memcard, pic_w, pic_h);
    const float bottom = ImGui::GetCursorPosY();

    // The text group sits beside the picture, 14 units to its right, from the picture's top.
    ImGui::SetCursorPos(ImVec2(top.x + pic_w + 14.0f, top.y));
    ImGui::BeginGroup();
    ImGui::PushID(slot);
    // The checkbox draws a copy; a click asks the model to toggle instead of writing the value.
    bool enabled = inserted;
    if (ImGui::Checkbox(launcher_i18n_text("Enabled"), &enabled))
        launcher_model_toggle_memcard(model, slot);
    char name[40];
    // An empty path shows "Memory Card N", with N counted from 1.
    if (s.memcard_paths[slot][0])
        elide_right(save_file_name(s.memcard_paths[slot]), FLT_MAX, name, sizeof(name));
    else
        snprintf(name, sizeof(name), "%s %d", launcher_i18n_text("Memory Card"), slot + 1);
    text_colored(theme, inserted ? LAUNCHER_THEME_STRONG_ACCENT : LAUNCHER_THEME_MUTED_TEXT, name);
    char count[24];
    snprintf(count, sizeof(count), "%d / 15", used);
    muted(theme, count);
    ImGui::EndGroup();

    // The blocks start 14 below whichever is lower, the picture or the text group.
    ImGui::SetCursorPos(ImVec2(top.x, std::max(bottom, ImGui::GetCursorPosY()) + 14.0f));
    // A card that is not inserted draws its blocks and buttons at 40% alpha; the matching pop
    // comes before PopID.
    if (!inserted) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.4f);
    // Fifteen squares with 14 gaps of 4 (56 units) must fit, at most 18 each: 256 available gives
    // (256 - 56) / 15, about 13.3.
    const float side = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56.0f) / 15.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const unsigned word = static_cast<unsigned>(launcher_model_memcard_blocks_used(model, slot));
    for (int i = 0; i < 15; ++i) {
        const ImVec2 a(p.x + i * (side + 4.0f), p.y), b(a.x + side, a.y + side);
        const bool block_used = (word >> i) & 1u;
        // A used block is filled in the strong accent, a free one in the control colour, and both
        // get the border.
        draw->AddRectFilled(
            a, b,
            ImGui::GetColorU32(theme_color(theme, block_used ? LAUNCHER_THEME_STRONG_ACCENT
                                                             : LAUNCHER_THEME_CONTROL)),
            3.0f);
        draw->AddRect(a, b, ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_BORDER)), 3.0f);
    }
    // The squares are drawn straight to the draw list, so this reserves their space for the
    // layout, never negative.
    ImGui::Dummy(ImVec2(std::max(0.0f, 15.0f * (side + 4.0f) - 4.0f), std::max(side, 0.0f)));
    const float spacer =
        filling ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f - 32.0f) : 16.0f;
    ImGui::Dummy(ImVec2(0.0f, spacer));
    // Browse and New split the width, one gap between them.
    const float half = (ImGui::GetContentRegionAvail().x - theme.space_y) * 0.5f;
    if (ImGui::Button(launcher_i18n_text("Browse"), ImVec2(half, 32.0f)))
        memcard_request(model, slot, false);
    ImGui::SameLine(0.0f, theme.space_y);
    if (ImGui::Button(launcher_i18n_text("New"), ImVec2(half, 32.0f)))
        memcard_request(model, slot, true);
    if (!inserted) ImGui::PopStyleVar();
    ImGui::PopID();
}

void panel_save_draw(LauncherModel *model, const LauncherTheme *theme_ptr) {
    const LauncherTheme &theme = *theme_ptr;
    const LauncherSystemProfile *profile = model->system_profile;
    // Without a profile, or with a save kind other than 2, the panel is one bordered SAVES card.
    if (!profile || profile->save_kind != 2) {
        if (ui_begin_child_auto_bordered("save", 0.0f)) {
            eyebrow_tracked(launcher_i18n_text("SAVES"));
            draw_save_row(model, theme);
        }
        ui_end_child_auto();
        return;
    }
    // Any slot count other than 1 draws two cards.
    const int slots = profile->memcard_slots == 1 ? 1 : 2;
    const float avail_w = ImGui::GetContentRegionAvail().x;
    // Cards are 300 wide when two fit with their gaps, else as wide as there is room: 640
    // available with space_y 8 gives 300 and two per row, 500 gives 300 and one per row.
    const float card_w =
        avail_w >= 2.0f * (300.0f + theme.space_y) ? 300.0f : std::min(avail_w, 300.0f);
    const int per_row = std::max(1, static_cast<int>(avail_w / (card_w + theme.space_y)));
    // The layout's request to fill is kept only with over 180 units of height left, and written
    // back so draw_memcard_slot reads the result.
    const bool fill = g_save_fill_h && ImGui::GetContentRegionAvail().y > 180.0f;
    g_save_fill_h = fill;
    for (int slot = 0; slot < slots; ++slot) {
        if (slot > 0) {
            if (per_row > 1)
                ImGui::SameLine(0.0f, theme.space_y);
            else
                ImGui::Dummy(ImVec2(0.0f, theme.space_y));
        }
        char outer[8], inner[8];
        snprintf(outer, sizeof(outer), "mcc%d", slot);
        snprintf(inner, sizeof(inner), "mcp%d", slot);
        // The transparent background is popped right after the outer child begins, so only the
        // outer child uses it and the inner bordered card keeps the theme's.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        if (fill) {
            ImGui::BeginChild(outer, ImVec2(card_w, 0.0f), false);
            ImGui::PopStyleColor();
            ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_NoScrollbar);
            draw_memcard_slot(model, theme, slot);
            ImGui::EndChild();
            ImGui::EndChild();
        } else {
            ui_begin_child_auto(outer, card_w);
            ImGui::PopStyleColor();
            if (ui_begin_child_auto_bordered(inner, 0.0f)) draw_memcard_slot(model, theme, slot);
            ui_end_child_auto();
            ui_end_child_auto();
        }
    }
    // Cleared after drawing, so the layout must ask for filling again on each frame.
    g_save_fill_h = false;
}

void pak_body_transfer(LauncherModel *model, const LauncherTheme &theme, int port) {
    // Ports outside the model's pak ports draw nothing.
    if (port < 0 || port >= kLauncherPakPorts) return;
    RedavaLauncherCSettings &s = model->settings;
    TpakCartDescription info;
    memcpy(&info, &model->tpak_info[port], sizeof(info));
    // Each text field of the copy is ended at its last byte, so the texts below stay inside their
    // fields whatever the model's bytes hold.
    info.title[sizeof(info.title) - 1] = '\0';
    info.save_text[sizeof(info.save_text) - 1] = '\0';
    info.id[sizeof(info.id) - 1] = '\0';
    // The description is used only when the port was inspected and the description says it is
    // valid.
    const bool inspected = model->tpak_inspected[port] && info.valid;
    const bool has_cart = s.tpak_rom_paths[port][0] != '\0';
    const float box = std::min(ImGui::GetContentRegionAvail().x, 420.0f);
    ImGui::PushID(port);

    const ImVec2 top = ImGui::GetCursorPos();
    image_fit(g_tpak, 88.0f, 112.0f);
    const float below = ImGui::GetCursorPosY();
    ImGui::SetCursorPos(ImVec2(top.x + 88.0f + 12.0f, top.y));
    // Icon 0 unless a cartridge is inserted, inspected, and of kind 1 to 4.
    const int kind = has_cart && inspected && info.kind >= 1 && info.kind <= 4 ? info.kind : 0;
    image_fit(g_cart[kind], 28.0f, 28.0f);
    ImGui::SameLine();
    ImGui::BeginGroup();
    const float text_w = std::max(48.0f, box - 132.0f);
    char line[256];
    if (has_cart) {
        // The inspected title, or else the cartridge's file name, cut on the left to fit.
        elide_left(inspected && info.title[0] ? info.title : save_file_name(s.tpak_rom_paths[port]),
                   text_w, line, sizeof(line));
        text_colored(theme, LAUNCHER_THEME_TEXT, line);
        char save[128];
        if (inspected && info.save_text[0] && info.id[0])
            snprintf(save, sizeof(save), "%s  \xC2\xB7  ID %s", info.save_text, info.id);
        else
            snprintf(save, sizeof(save), "%s",
                     inspected && info.save_text[0] ? info.save_text : "No save data");
        elide_left(save, text_w, line, sizeof(line));
        muted(theme, line);
    } else {
        muted(theme, launcher_i18n_text("Empty"));
        muted(theme, launcher_i18n_text("No cartridge"));
    }
    ImGui::EndGroup();

    ImGui::SetCursorPosX(top.x + 88.0f + 12.0f);
    const float button_w = std::max(80.0f, box - 100.0f);
    if (text_button("##cartridge",
                    launcher_i18n_text(has_cart ? "Change cartridge..." : "Insert cartridge..."),
                    ImVec2(button_w, 28.0f))) {
        ui_pick_file(model, "Select Game Boy cartridge", {"*.gb", "*.gbc"},
                     "Game Boy cartridge (.gb .gbc)", [model, port](const char *path) {
                         if (path) launcher_model_set_tpak_rom(model, port, path);
                     });
    }
    if (has_cart) {
        ImGui::SetCursorPosX(top.x + 88.0f + 12.0f);
        if (ImGui::Button(launcher_i18n_text("Remove"), ImVec2(button_w, 26.0f))) {
            launcher_model_clear_tpak(model, port);
            // After removing the cartridge, the pak is switched back on if it is now off.
            if (!launcher_model_tpak_enabled(model, port)) launcher_model_toggle_tpak(model, port);
        }
    }

    // The save rows start below whichever is lower, the pak picture or the cartridge rows.
    ImGui::SetCursorPosY(std::max(below, ImGui::GetCursorPosY()));
    muted(theme, launcher_i18n_text("Battery save"));
    // An empty save path shows the default label instead of a name.
    elide_left(s.tpak_save_paths[port][0] ? save_file_name(s.tpak_save_paths[port])
                                          : launcher_i18n_text("Default (runtime chooses)"),
               box, line, sizeof(line));
    ImGui::TextUnformatted(line);
    const float half = (box - theme.space_y) * 0.5f;
    if (ImGui::Button(launcher_i18n_text("Browse save..."), ImVec2(half, 26.0f))) {
        ui_pick_file(model, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)",
                     [model, port](const char *path) {
                         if (path) launcher_model_set_tpak_save(model, port, path);
                     });
    }
    ImGui::SameLine(0.0f, theme.space_y);
    if (ImGui::Button(launcher_i18n_text("Use default"), ImVec2(half, 26.0f)))
        launcher_model_set_tpak_save(model, port, "");
    ImGui::PopID();
}
