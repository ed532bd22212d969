// The mod packages page (see launcher_mod_packages.h).
#include "launcher/ui/launcher_mod_packages.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_lists.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_mod_widgets.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// The same untranslated text is the popup ID for OpenPopup and BeginPopupModal, so both calls must
// use this constant.
const char kRemoveTitle[] = "Remove mod package?";

// A row's text field up to its NUL or its end.
std::string field(const char *text, size_t size) {
    // strnlen bounds the read by the field size, so a field filled to its end without a NUL, e.g.
    // four bytes "abcd", still gives "abcd".
    return std::string(text, strnlen(text, size));
}

// Works on a copy and folds only A-Z; other bytes stay as they are.
std::string ascii_lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Whether `query` occurs in `searched` with ASCII letters folded to lower
// case (an empty query always does).
bool query_in(const char *query, const std::string &searched) {
    if (!query || !query[0]) return true;
    // The query is folded the same way as the searched text.
    return ascii_lower(searched).find(ascii_lower(query)) != std::string::npos;
}

// The provider offers every feature operation: the features page handles
// enabling and options, so this page leaves them out.
bool feature_mode(const RedavaLauncherCModProvider *provider) {
    // The same five slots the features page needs; when all are present this page drops its enable
    // switch, state tags and package options.
    return provider->feature_count && provider->feature_get && provider->feature_option_get &&
           provider->feature_enable && provider->feature_set_option;
}

// Starts a control on the line of the controls before it.
void next_on_line(bool *on_line) {
    // The first control starts the line and each later one follows on it, e.g. the switch, then
    // the version combo, then Remove.
    if (*on_line) ImGui::SameLine();
    *on_line = true;
}

// Tooltip on the last item.
void tooltip(const char *text) {
    // Unlike the features page, the hover test is done here, so callers may call it
    // unconditionally.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
}

void draw_header(LauncherModel *model, const LauncherTheme &theme) {
    draw_mod_install_button(model);
    ImGui::SameLine();
    draw_mod_search_field(model, "Search mods and options...");
    if (model->mod_status[0]) {
        ImGui::SameLine();
        text_colored(theme, LAUNCHER_THEME_WARNING, model->mod_status);
    }
}

// The package list; corrects mod_package_selected to a listed package.
void draw_list(LauncherModel *model, const LauncherTheme &theme, bool features) {
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    ImGui::BeginChild("##mod_list", ImVec2(300.0f, 0.0f), true);
    const char *no_match = launcher_i18n_text("No matching packages.");
    // With no packages at all the list shows the same "No matching packages." text as an empty
    // search result.
    const int count = provider->package_count(provider->user_data);
    if (count < 1) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, no_match);
        ImGui::EndChild();
        return;
    }
    int first_listed = -1;
    bool selected_listed = false;
    bool drawn = false;
    for (int i = 0; i < count; ++i) {
        RedavaLauncherCModPackage row = {};
        if (!provider->package_get(provider->user_data, i, &row)) continue;
        // The id is terminated before launcher_mod_package_listed reads it.
        row.id[sizeof row.id - 1] = '\0';
        if (!launcher_mod_package_listed(provider, row.id)) continue;
        // first_listed and selected_listed are taken before the search test, so a selected package
        // hidden by the search keeps its selection.
        if (first_listed < 0) first_listed = i;
        if (i == model->mod_package_selected) selected_listed = true;
        if (!mod_text_matches(model->mod_search, row)) continue;
        drawn = true;
        const std::string name = field(row.name, sizeof row.name);
        const std::string version = field(row.version, sizeof row.version);
        char label[196];
        // Package mode adds an enabled or disabled tag to the version line; the label is truncated
        // at 196 bytes.
        if (features)
            snprintf(label, sizeof label, "%s\n%s", name.c_str(), version.c_str());
        else
            snprintf(label, sizeof label, "%s\n%s  %s", name.c_str(), version.c_str(),
                     launcher_i18n_text(row.any_enabled ? "[enabled]" : "[disabled]"));
        ImGui::PushID(i);
        // IDs use the provider index and the height of 52 fits the two-line label; clicking stores
        // that index.
        if (text_selectable("##package", label, i == model->mod_package_selected, 0, 0.0f, 52.0f))
            model->mod_package_selected = i;
        ImGui::PopID();
        if (row.needs_attention) {
            const std::string status = field(row.status, sizeof row.status);
            text_colored(theme, LAUNCHER_THEME_WARNING, status.c_str());
        }
    }
    if (!drawn) text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, no_match);
    // An unlisted selection moves to the first listed package; draw_detail runs after this and
    // sees the corrected index in the same frame.
    if (first_listed >= 0 && !selected_listed) model->mod_package_selected = first_listed;
    ImGui::EndChild();
}

// The version rollback combo, when the package has more than one version.
void draw_versions(LauncherModel *model, const RedavaLauncherCModPackage &row, bool *on_line) {
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    // Rollback needs all three version slots; with one version or fewer there is nothing to roll
    // back to.
    if (!provider->version_count || !provider->version_get || !provider->select_version) return;
    const int count = provider->version_count(provider->user_data, row.id);
    if (count <= 1) return;
    next_on_line(on_line);
    ImGui::SetNextItemWidth(170.0f);
    const std::string current = field(row.version, sizeof row.version);
    const bool open = text_begin_combo("##mod_version", current.c_str());
    // The hint shows only while the combo is closed.
    if (!open) tooltip(launcher_i18n_text("Select an installed version (rollback)"));
    if (!open) return;
    for (int k = 0; k < count; ++k) {
        RedavaLauncherCModVersion version = {};
        if (!provider->version_get(provider->user_data, row.id, k, &version)) continue;
        const std::string text = field(version.version, sizeof version.version);
        ImGui::PushID(k);
        // Picking any entry, including the selected one, calls select_version with that version
        // text; the combo shows the new version once the row is read again.
        if (text_selectable("##version", text.c_str(), version.selected != 0) &&
            !provider->select_version(provider->user_data, row.id, text.c_str()))
            mod_report_failure(model);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void draw_remove(LauncherModel *model, const RedavaLauncherCModPackage &row, bool *on_line) {
    if (!row.removable) return;
    next_on_line(on_line);
    // The button opens the modal, which is drawn in this same call while it stays open.
    if (ImGui::Button(launcher_i18n_text("Remove"))) ImGui::OpenPopup(kRemoveTitle);
    if (!ImGui::BeginPopupModal(kRemoveTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char question[512];
    snprintf(question, sizeof question, launcher_i18n_text("Remove %s %s from this installation?"),
             field(row.name, sizeof row.name).c_str(),
             field(row.version, sizeof row.version).c_str());
    // The wrap position is absolute, so text wraps 420 pixels right of the current cursor.
    text_wrapped(question, ImGui::GetCursorPosX() + 420.0f);
    if (dialog_cancel_button(launcher_i18n_text("Cancel"), ImVec2(110.0f, 0.0f)))
        ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Remove"), ImVec2(110.0f, 0.0f))) {
        const RedavaLauncherCModProvider *provider = model->mod_provider;
        // Removes the shown version of the package; without a remove slot this counts as a
        // failure.
        if (provider->remove && provider->remove(provider->user_data, row.id, row.version)) {
            // On success the selection steps back one index (0 stays 0), e.g. removing index 2
            // selects 1; draw_list corrects it next frame if that package is not listed.
            if (model->mod_package_selected > 0) --model->mod_package_selected;
        } else {
            mod_report_failure(model);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The package-level options (package mode only).
void draw_options(LauncherModel *model, const LauncherTheme &theme,
                  const RedavaLauncherCModPackage &row) {
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    std::string group;
    for (int k = 0; k < row.option_count; ++k) {
        RedavaLauncherCModOption option = {};
        if (!provider->option_get || !provider->option_get(provider->user_data, row.id, k, &option))
            continue;
        // Each option text is terminated inside its field before it is copied or searched.
        option.id[sizeof option.id - 1] = '\0';
        option.label[sizeof option.label - 1] = '\0';
        option.description[sizeof option.description - 1] = '\0';
        option.group[sizeof option.group - 1] = '\0';
        option.value[sizeof option.value - 1] = '\0';
        // The package's searched text with the option's label for the name
        // and its description and group for the description.
        const std::string searched = std::string(option.label) + " " + row.id + " " + row.author +
                                     " " + option.description + " " + option.group;
        if (!query_in(model->mod_search, searched)) continue;
        // Same heading rule as the features page, but an empty group after a named one is headed
        // "General".
        if (group != option.group) {
            group = option.group;
            ImGui::Spacing();
            text_colored(theme, LAUNCHER_THEME_STRONG_ACCENT,
                         group.empty() ? launcher_i18n_text("General") : group.c_str());
            ImGui::Separator();
        }
        ImGui::PushID(option.id);
        // The editor works on a local copy; the provider sees the value only when the editor
        // reports a change.
        char value[kModOptionValueSize];
        snprintf(value, sizeof value, "%s", option.value);
        ModChoiceGet get;
        // Without a choice_get slot, `get` stays empty for the editor.
        if (provider->choice_get)
            get = [&](int index, RedavaLauncherCModChoice *out) {
                return provider->choice_get(provider->user_data, row.id, option.id, index, out);
            };
        const bool changed = draw_mod_option_editor(option, value, get);
        // A missing set_option slot counts as a failure just like a refusal.
        if (changed && !(provider->set_option &&
                         provider->set_option(provider->user_data, row.id, option.id, value)))
            mod_report_failure(model);
        ImGui::PopID();
    }
}

void draw_detail(LauncherModel *model, const LauncherTheme &theme, bool features) {
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), true);
    RedavaLauncherCModPackage row = {};
    // The row is zeroed first, so the terminations below also hold when package_get fails.
    const bool shown =
        provider->package_get(provider->user_data, model->mod_package_selected, &row) != 0;
    // Every text of the row ends inside its field from here on.
    row.id[sizeof row.id - 1] = '\0';
    row.version[sizeof row.version - 1] = '\0';
    row.name[sizeof row.name - 1] = '\0';
    row.author[sizeof row.author - 1] = '\0';
    row.description[sizeof row.description - 1] = '\0';
    row.license[sizeof row.license - 1] = '\0';
    row.source_label[sizeof row.source_label - 1] = '\0';
    row.source_url[sizeof row.source_url - 1] = '\0';
    if (!shown || !launcher_mod_package_listed(provider, row.id)) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     launcher_i18n_text("Install or select a package to configure it."));
        ImGui::EndChild();
        return;
    }
    text_colored(theme, LAUNCHER_THEME_ACCENT, row.name);
    ImGui::SameLine();
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, row.version);
    if (row.author[0]) {
        // At most 8 author links are passed on, whatever count the provider gives.
        const int links = row.author_link_count < 8 ? row.author_link_count : 8;
        draw_linkified_mod_author(row.author, row.author_links, links, theme);
    }
    if (row.description[0]) text_wrapped(row.description);
    if (row.source_url[0]) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, launcher_i18n_text("Source: "));
        ImGui::SameLine(0.0f, 0.0f);
        // A separate ID scope for the source link.
        ImGui::PushID("##source");
        ui_text_link_open_url(row.source_label[0] ? row.source_label
                                                  : launcher_i18n_text("Project page"),
                              row.source_url);
        ImGui::PopID();
    }
    if (row.license[0]) {
        char license[96];
        // The license line is truncated at 96 bytes.
        snprintf(license, sizeof license, launcher_i18n_text("License: %s"), row.license);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, license);
    }
    ImGui::Spacing();
    // The row of controls: the enable switch (package mode), the version
    // rollback and removal, each after the previous one on the line.
    bool on_line = false;
    // The enable switch exists only in package mode; a missing enable slot counts as a failure.
    if (!features) {
        next_on_line(&on_line);
        bool enabled = row.any_enabled != 0;
        if (ImGui::Checkbox(launcher_i18n_text("Enabled"), &enabled) &&
            !(provider->enable && provider->enable(provider->user_data, row.id, enabled ? 1 : 0)))
            mod_report_failure(model);
    }
    draw_versions(model, row, &on_line);
    draw_remove(model, row, &on_line);
    ImGui::Separator();
    // Package options show only in package mode; in feature mode the features page handles
    // options.
    if (!features && row.option_count > 0) draw_options(model, theme, row);
    ImGui::EndChild();
}

} // namespace

bool mod_text_matches(const char *query, const RedavaLauncherCModPackage &package) {
    // Name, id, author and description joined with single blanks, each bounded by its field size.
    return query_in(query, field(package.name, sizeof package.name) + " " +
                               field(package.id, sizeof package.id) + " " +
                               field(package.author, sizeof package.author) + " " +
                               field(package.description, sizeof package.description));
}

void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme) {
    if (!model || !model->mod_provider) return;
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    // The page needs package_count and package_get; the other package slots are checked where they
    // are used.
    if (!provider->package_count || !provider->package_get) return;
    // Feature mode is decided every frame from the provider's slots.
    const bool features = feature_mode(provider);
    draw_header(model, theme);
    draw_list(model, theme, features);
    ImGui::SameLine();
    draw_detail(model, theme, features);
}
