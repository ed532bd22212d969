// The disc verification checklist (see launcher_verdict.h). It reads the
// model's disc identity: `state` is the verdict (0 not recognised, 1
// verified, 2 verified with warnings, 3 failed), `identified` the ISO header
// check, `sbi_state` the subchannel file (0 not needed, 1 missing, 2
// present), `second_state` the netplay acceptance and `note` the netplay
// note.
#include "launcher/ui/launcher_verdict.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_media_pick.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <stdint.h>
#include <stdio.h>

namespace {

const char kNone[] = "\xE2\x80\x94"; // "—"

// What verdict_line needs for one state: the untranslated text key, its colour and a picture.
// Every branch of verdict_of points the picture at one of the g_verdict_* textures, so
// verdict_line dereferences it without a null check.
struct Verdict {
    const char *text;
    ImVec4 color;
    const LauncherTexture *picture;
};

// No selected disc comes first, whatever the identity holds. After that, states 1, 2 and 3 give
// verified, verified with warnings and failed, and any other value reads as not recognised with
// the neutral picture.
Verdict verdict_of(const LauncherModel &model, const LauncherTheme &theme) {
    if (!model.rom_selected)
        return {"No disc selected", theme_color(theme, LAUNCHER_THEME_MUTED_TEXT), &g_verdict_none};
    switch (model.disc_identity.state) {
    case 1: return {"Disc verified", theme_color(theme, LAUNCHER_THEME_SUCCESS), &g_verdict_ok};
    case 2:
        return {"Disc verified (warnings)", theme_color(theme, LAUNCHER_THEME_WARNING),
                &g_verdict_warn};
    case 3:
        return {"Disc verification failed", ImVec4(0.945f, 0.322f, 0.322f, 1.0f), &g_verdict_bad};
    default:
        return {"Disc not recognized", theme_color(theme, LAUNCHER_THEME_WARNING), &g_verdict_none};
    }
}

// Picture (or mark), a gap of 6 and the text, centred as one unit.
void verdict_line(LauncherModel *model, const LauncherTheme &theme, float width) {
    const Verdict verdict = verdict_of(*model, theme);
    const char *text = launcher_i18n_text(verdict.text);
    const float line = ImGui::GetTextLineHeight();
    // The picture is 1.35 line heights tall and its width follows the texture's aspect ratio. For
    // example, a 64x48 texture at a 20-unit line gives pic_h 27 and pic_w 36. Without a usable
    // texture the slot is a 27x27 square.
    const float pic_h = 1.35f * line;
    const LauncherTexture &picture = *verdict.picture;
    const bool has_picture = picture.id != 0 && picture.width > 0 && picture.height > 0;
    const float pic_w =
        has_picture ? pic_h * static_cast<float>(picture.width) / picture.height : pic_h;
    const float unit = pic_w + 6.0f + ImGui::CalcTextSize(text).x;

    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Centres the unit in `width`, but a unit wider than `width` starts at the cursor instead of
    // left of it. For example, width 300 and unit 200 start it 50 in.
    const ImVec2 at(start.x + std::max(0.0f, (width - unit) * 0.5f), start.y);
    ImGui::SetCursorScreenPos(at);
    if (has_picture) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(picture.id)),
                     ImVec2(pic_w, pic_h));
    } else {
        // The fallback mark appears only when a disc is selected. state_mark gets true only for
        // state 1, so warnings and failures get the same mark.
        if (model->rom_selected) {
            // The mark (one line high) in the middle of the picture's square.
            const float inset = (pic_h - line) * 0.5f;
            ImGui::SetCursorScreenPos(ImVec2(at.x + inset, at.y + inset));
            state_mark(model->disc_identity.state == 1, theme);
            // Back to the slot's corner so the Dummy reserves the whole picture box from its
            // top-left, wherever the mark left the cursor.
            ImGui::SetCursorScreenPos(at);
        }
        ImGui::Dummy(ImVec2(pic_w, pic_h));
    }
    ImGui::SameLine(0.0f, 6.0f);
    // Moves the text down by half the gap between picture and line height, so it sits level with
    // the picture's middle.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y + (pic_h - line) * 0.5f));
    ImGui::TextColored(verdict.color, "%s", text);
    // Back to the block's left edge just under the picture, then 8 units of space before the
    // chooser or table.
    ImGui::SetCursorScreenPos(ImVec2(start.x, at.y + pic_h));
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

void disc_chooser(LauncherModel *model, const LauncherTheme &theme, float width) {
    const int count = launcher_model_disc_count(model);
    // A single-disc or empty set draws nothing here, not even the spacing.
    if (count <= 1) return;
    const int selected = launcher_model_disc_selected(model);
    ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_MUTED_TEXT), "%s",
                       launcher_i18n_text("Disc Selection"));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::SetNextItemWidth(width);
    // A negative selection or a null label gives an empty preview. The "##" id shows no label
    // beside the combo.
    const char *preview = selected >= 0 ? launcher_model_disc_label(model, selected) : "";
    if (ImGui::BeginCombo("##disc_selection", preview ? preview : "")) {
        for (int i = 0; i < count; ++i) {
            // The index-based ID keeps entries with equal labels apart. A choice calls
            // launcher_model_select_disc during the frame.
            ImGui::PushID(i);
            const char *label = launcher_model_disc_label(model, i);
            if (combo_entry(label ? label : "", i == selected))
                launcher_model_select_disc(model, i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
}

// The third column of a row: kNoMark leaves it empty, and the others call state_mark with true for
// kCheck and false for kCross.
enum Mark { kNoMark, kCross, kCheck };

void table_row(const LauncherTheme &theme, const char *label, const char *value, Mark mark) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_MUTED_TEXT), "%s",
                       launcher_i18n_text(label));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
    ImGui::TableSetColumnIndex(2);
    if (mark != kNoMark) state_mark(mark == kCheck, theme);
}

void checklist(LauncherModel *model, const LauncherTheme &theme, float width) {
    if (!ImGui::BeginTable("verdict_checklist", 3, 0, ImVec2(width, 0.0f))) return;
    // The key column is at least 96 wide, or the translated "ISO header" width plus 18 when that
    // is more. For example, a 110-wide label gives 128.
    const float key_w =
        std::max(96.0f, ImGui::CalcTextSize(launcher_i18n_text("ISO header")).x + 18.0f);
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_w);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    // The mark column is fixed at 28 and the value column stretches over the rest of `width`.
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);

    const LauncherDiscIdentity &disc = model->disc_identity;
    if (!model->rom_selected) {
        // Without a disc the four basic rows still show, with the placeholder and no marks.
        for (const char *label : {"Serial", "Region", "ISO header", "SBI File"})
            table_row(theme, label, kNone, kNoMark);
        ImGui::EndTable();
        return;
    }
    // Serial and region are only tested for being non-empty; an empty one shows the placeholder
    // and a cross.
    table_row(theme, "Serial", disc.serial[0] ? disc.serial : kNone,
              disc.serial[0] ? kCheck : kCross);
    table_row(theme, "Region", disc.region[0] ? disc.region : kNone,
              disc.region[0] ? kCheck : kCross);
    table_row(theme, "ISO header", disc.identified ? "OK" : "Mismatch",
              disc.identified ? kCheck : kCross);
    // sbi_state 2 is present and 1 is missing; any other value counts as not needed and gets no
    // mark.
    switch (disc.sbi_state) {
    case 2: table_row(theme, "SBI File", "OK", kCheck); break;
    case 1: table_row(theme, "SBI File", "Missing", kCross); break;
    default: table_row(theme, "SBI File", "N/A", kNoMark); break;
    }
    // The Tracks row exists only with netplay on, and its mark is the netplay acceptance. With no
    // tracks and no note the row is left out entirely.
    if (model->netplay_enabled) {
        const Mark accepted = disc.second_state ? kCheck : kCross;
        if (disc.track_count > 0) {
            char tracks[16];
            snprintf(tracks, sizeof tracks, "%d", static_cast<int>(disc.track_count));
            table_row(theme, "Tracks", tracks, accepted);
        } else if (disc.note[0]) {
            table_row(theme, "Tracks", kNone, accepted);
        }
    }
    ImGui::EndTable();
}

} // namespace

// The three parts are drawn in order, each leaving the cursor below itself for the next.
void draw_verdict_block(LauncherModel *model, const LauncherTheme &theme, float width) {
    if (!model) return;
    verdict_line(model, theme, width);
    disc_chooser(model, theme, width);
    checklist(model, theme, width);
    const LauncherDiscIdentity &disc = model->disc_identity;
    // The note shows only when netplay is on, a disc is selected and the netplay check did not
    // accept it. The wrap edge is the cursor's window x plus `width`.
    if (model->netplay_enabled && model->rom_selected && !disc.second_state && disc.note[0]) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        text_wrapped_colored(theme, LAUNCHER_THEME_WARNING, disc.note,
                             ImGui::GetCursorPosX() + width);
    }
}
