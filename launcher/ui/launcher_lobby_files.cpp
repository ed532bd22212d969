// The lobby mods' missing files, their dialog and the needed-file labels:
// see launcher_lobby_files.h.
#include "launcher/ui/launcher_lobby_files.h"

#include "launcher/ui/launcher_emoji_text.h"
#include "launcher/ui/launcher_mod_resources.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <string.h>

namespace {

// The key of the missing list last seen (empty: none was), and whether the
// dialog should be open; the flag is also the dialog's close button.
std::string s_lobby_files_seen;
bool s_lobby_files_open = false;

// The same string is the popup's id and its caption, so OpenPopup, IsPopupOpen and BeginPopupModal
// must all use this constant to refer to one dialog.
const char kDialogTitle[] = "Mod files needed";

// Turns a fixed char array into a string read to at most N bytes, so a field the client filled to
// its last byte without a terminator is not read past its end; for example, a char[8] holding
// "abcdefgh" with no NUL gives eight characters.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Matches by label text alone, not by package or resource id, so two different resources with the
// same label count as one; the label passed in and those stored must already end inside their
// fields.
bool label_listed(const std::vector<LobbyMissingFile> &files, const char *label) {
    for (const LobbyMissingFile &file : files)
        if (strcmp(file.resource.label, label) == 0) return true;
    return false;
}

} // namespace

std::vector<LobbyMissingFile>
lobby_local_missing_files(const LauncherModel *model,
                          const RedavaLauncherCNetplayCallbacks *table) {
    std::vector<LobbyMissingFile> files;
    const RedavaLauncherCModProvider *provider = model ? model->mod_provider : nullptr;
    // All four slots are checked before any is called, so a provider or table lacking any one of
    // them gives an empty list instead of a call through a null pointer.
    if (!provider || !provider->feature_resource_count || !provider->feature_resource_get ||
        !table || !table->lobby_mod_count || !table->lobby_mod_get)
        return files;
    // A zero or negative count skips the loop.
    const int mods = table->lobby_mod_count(table->user_data);
    for (int i = 0; i < mods; i++) {
        RedavaLauncherCNetplayLobbyMod mod;
        // Zeroed first, so any field the client leaves unset reads as 0 or an empty text; for
        // instance, an unset installed flag skips the mod.
        memset(&mod, 0, sizeof(mod));
        if (!table->lobby_mod_get(table->user_data, i, &mod) || !mod.installed) continue;
        // The client's texts need not end inside their fields.
        const std::string package = field_text(mod.package_id);
        const std::string title = field_text(mod.title);
        const std::string features = field_text(mod.feature_ids);
        size_t start = 0;
        // Splits the comma list: "a,,b" gives "a", "" (skipped) and "b"; after the last piece
        // `start` is past the end, so a trailing comma adds nothing.
        while (start < features.size()) {
            size_t end = features.find(',', start);
            if (end == std::string::npos) end = features.size();
            const std::string feature = features.substr(start, end - start);
            start = end + 1;
            if (feature.empty()) continue;
            const int count = provider->feature_resource_count(provider->user_data, package.c_str(),
                                                               feature.c_str());
            for (int r = 0; r < count; r++) {
                RedavaLauncherCModResource row;
                memset(&row, 0, sizeof(row));
                // Rows that cannot be read, are optional, or already have an accepted path are not
                // listed.
                if (!provider->feature_resource_get(provider->user_data, package.c_str(),
                                                    feature.c_str(), r, &row) ||
                    !row.required || row.path_ok)
                    continue;
                // The label is ended at its last byte before label_listed compares it and before
                // the row is stored.
                row.label[sizeof(row.label) - 1] = '\0';
                if (label_listed(files, row.label)) continue;
                // The braces follow the struct's field order: package, feature, mod title, then
                // the resource row.
                files.push_back({package, feature, title, row});
            }
        }
    }
    return files;
}

void draw_lobby_mod_files_popup(LauncherModel *model, const LauncherTheme &theme,
                                const RedavaLauncherCNetplayCallbacks *table, bool is_host) {
    // The list is rebuilt every frame, so choosing a file removes it from the dialog on the next
    // frame.
    const std::vector<LobbyMissingFile> files = lobby_local_missing_files(model, table);
    std::string key;
    // The key joins "package/resource-id;" per file, for example "p/a;p/b;", and it is what is
    // compared between frames to notice changes.
    for (const LobbyMissingFile &file : files)
        key += file.package_id + "/" + field_text(file.resource.id) + ";";
    // With nothing missing the dialog closes and the remembered key is cleared, so the next list
    // to appear counts as new and opens the dialog.
    if (files.empty()) {
        s_lobby_files_open = false;
        s_lobby_files_seen.clear();
    }
    if (key != s_lobby_files_seen) {
        // New files are needed: a shorter list only means one was supplied.
        if (key.size() > s_lobby_files_seen.size() || s_lobby_files_seen.empty())
            s_lobby_files_open = true;
        // The key is stored even when the dialog stays closed, so a list the player dismissed with
        // "Later" does not reopen it again on the next frame.
        s_lobby_files_seen = key;
    }
    // It waits while another modal is open (the room's "Swap seats?" too):
    // opening beside it would close that one, and the two would take turns
    // every frame.
    if (s_lobby_files_open && !g_picker.is_open && !ImGui::IsPopupOpen(kDialogTitle) &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        ImGui::OpenPopup(kDialogTitle);
    // Centred on the viewport only when the dialog appears; the 0.5 pivot puts the window's middle
    // on that point, and the player may move it afterwards.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // Passing the flag's address gives the modal a close button that sets it to false; the call
    // returns false while the dialog is not open, so nothing below is drawn.
    if (!ImGui::BeginPopupModal(kDialogTitle, &s_lobby_files_open,
                                ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // One wrap column, 520 pixels right of the current cursor, is shared by the introduction and
    // every description so they wrap at the same edge.
    const float wrap = ImGui::GetCursorPosX() + 520.0f;
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(is_host ? "Mods enabled for this lobby use files from your own copy "
                                     "of other games. Select them before you start the match."
                                   : "The host enabled mods that use files from your own copy of "
                                     "other games. Select them so the match can start.");
    ImGui::PopTextWrapPos();
    for (const LobbyMissingFile &file : files) {
        const RedavaLauncherCModResource &resource = file.resource;
        // Each row gets its own id scope from package and resource id; without it, every row's
        // "##file" button would share one id and clicks would be confused.
        ImGui::PushID((file.package_id + "/" + field_text(resource.id)).c_str());
        ImGui::Separator();
        ImGui::TextUnformatted(resource.label);
        ImGui::SameLine();
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, ("(" + file.mod_title + ")").c_str());
        const std::string description = field_text(resource.description);
        if (!description.empty()) {
            ImGui::PushTextWrapPos(wrap);
            ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, LAUNCHER_THEME_MUTED_TEXT));
            ImGui::TextUnformatted(description.c_str());
            ImGui::PopStyleColor();
            ImGui::PopTextWrapPos();
        }
        const std::string status = field_text(resource.status);
        text_colored(theme, LAUNCHER_THEME_WARNING,
                     status.empty() ? "Not selected" : status.c_str());
        // A non-empty chosen_path means a file was picked but not accepted, hence "Change file".
        if (text_button("##file", resource.chosen_path[0] ? "Change file" : "Select file"))
            pick_mod_feature_resource(model, file.package_id.c_str(), file.feature_id.c_str(),
                                      resource, nullptr);
        ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::Spacing();
    // "Later" clears the flag as well as closing the popup, so the open check above does not
    // reopen it until the key grows.
    if (dialog_cancel_button("Later", ImVec2(120.0f, 0.0f))) {
        s_lobby_files_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

std::string lobby_files_labels(const LauncherModel *model, const char *text) {
    std::vector<std::string> labels;
    // Keeps the first occurrence of each label and drops later repeats, preserving the order in
    // which they were found.
    const auto add = [&labels](std::string label) {
        if (std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(std::move(label));
    };
    const RedavaLauncherCModProvider *provider = model ? model->mod_provider : nullptr;
    const bool has_resources =
        provider && provider->feature_resource_count && provider->feature_resource_get;
    // A null text is treated as empty, which yields an empty result.
    const std::string all = text ? text : "";
    size_t start = 0;
    // Using `<=` also handles the piece after the last ';': "p/f;q/g" gives "p/f" and "q/g", while
    // "p/f;" gives "p/f" and then an empty piece that is skipped.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        const std::string piece = all.substr(start, end - start);
        start = end + 1;
        // Split at the first slash, so "p/a/b" names package "p" and feature "a/b".
        const size_t slash = piece.find('/');
        if (piece.empty() || slash == std::string::npos) continue;
        const std::string package = piece.substr(0, slash), feature = piece.substr(slash + 1);
        bool named = false;
        // Without the provider's slots the count is 0, and each piece falls back to its feature id
        // below.
        const int count = has_resources ? provider->feature_resource_count(
                                              provider->user_data, package.c_str(), feature.c_str())
                                        : 0;
        for (int r = 0; r < count; r++) {
            RedavaLauncherCModResource row;
            memset(&row, 0, sizeof(row));
            if (!provider->feature_resource_get(provider->user_data, package.c_str(),
                                                feature.c_str(), r, &row) ||
                !row.required)
                continue;
            row.label[sizeof(row.label) - 1] = '\0';
            // Required rows with empty labels add nothing and do not count as named.
            if (!row.label[0]) continue;
            add(row.label);
            named = true;
        }
        // The feature id stands in only when no required resource supplied a label; a piece such
        // as "p/" with an empty feature adds nothing.
        if (!named && !feature.empty()) add(feature);
    }
    std::string joined;
    for (const std::string &label : labels) {
        if (!joined.empty()) joined += ", ";
        joined += label;
    }
    return joined;
}
