// The Mods view's features page (see launcher_mod_features.h).
#include "launcher/ui/launcher_mod_features.h"

#include "launcher/launcher_display.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_lists.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_directory_url.h"
#include "launcher/ui/launcher_mod_resources.h"
#include "launcher/ui/launcher_mod_widgets.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Every user-visible literal on this page goes through launcher_i18n_text, including the printf
// formats that status_with and snprintf receive.
const char *tr(const char *text) {
    return launcher_i18n_text(text);
}

// Wraps at 420 pixels and does not test hovering itself, so every caller checks
// ImGui::IsItemHovered before calling it.
void tooltip(const char *text) {
    ImGui::BeginTooltip();
    text_wrapped(text, 420.0f);
    ImGui::EndTooltip();
}

void heading(const LauncherTheme &theme, const char *text) {
    text_colored(theme, LAUNCHER_THEME_STRONG_ACCENT, tr(text));
}

// Truncates to the fixed size of mod_status; the format gets exactly one string argument, so a
// translated format may hold only one %s.
void status_with(LauncherModel *model, const char *format, const char *text) {
    snprintf(model->mod_status, sizeof model->mod_status, format, text);
}

// Badge 1 is EXPERIMENTAL and 2 is DEVELOPER; any other value yields null, which every caller
// reads as "no stability mark", e.g. badge 0 draws neither the list tag nor the detail note.
const char *stability_word(int badge) {
    return badge == 1 ? "EXPERIMENTAL" : badge == 2 ? "DEVELOPER" : nullptr;
}

// Any badge other than 1 gets the developer note; callers only reach it after stability_word
// returned non-null, so here that means badge 2.
const char *stability_note(int badge) {
    return badge == 1 ? "Works, but has not been validated on this game. Expect rough edges, "
                        "and turn it off if something looks wrong."
                      : "A work-in-progress instrument rather than a player feature. Released "
                        "builds do not include it -- you are seeing it because this is a local "
                        "build.";
}

// Badge 1 uses the warning colour and every other badge the accent colour, matching
// stability_note's split.
int stability_color(int badge) {
    return badge == 1 ? LAUNCHER_THEME_WARNING : LAUNCHER_THEME_ACCENT;
}

// All five slots must be non-null for the page to draw at all; the resource and diagnostic slots
// are optional and are checked where they are used.
bool has_feature_slots(const RedavaLauncherCModProvider *p) {
    return p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable &&
           p->feature_set_option;
}

// Folds only A-Z, so bytes of non-ASCII text are compared unchanged and their letters match
// case-sensitively.
void ascii_lower(std::string &text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// ---- Header ----------------------------------------------------------------

void draw_header(LauncherModel *model, const LauncherTheme &theme) {
    draw_mod_install_button(model);
    ImGui::SameLine();
    if (ImGui::Button(tr("Disable all"))) mod_features_disable_all(model);
    if (ImGui::IsItemHovered()) tooltip(tr("Disable every installed mod feature"));
    ImGui::SameLine();
    draw_mod_search_field(model, "Search features, groups, packages...");
    // The page never clears mod_status; a message stays until a later action overwrites it.
    if (model->mod_status[0])
        text_wrapped_colored(theme, LAUNCHER_THEME_WARNING, model->mod_status);
}

// ---- List ------------------------------------------------------------------

struct FeatureList {
    // Only features that pass both the listed test and the search, sorted by mod_feature_less; the
    // detail pane still works by provider index.
    std::vector<ModFeatureListItem> items;
    // True when any feature is listed, search aside; it picks between the two empty-list messages
    // and gates the detail pane.
    bool any_listed = false;
};

// This frame's list, with mod_feature_selected corrected on the way.
FeatureList build_list(LauncherModel *model, const RedavaLauncherCModProvider *provider, int n) {
    FeatureList list;
    // With no features, the selection resets to 0 and the list stays empty with any_listed false.
    if (n < 1) {
        model->mod_feature_selected = 0;
        return list;
    }
    // Clamps a selection left over from a larger count, e.g. n 5 and selection 7 becomes 4 before
    // the loop.
    if (model->mod_feature_selected >= n) model->mod_feature_selected = n - 1;
    int first_listed = -1;
    bool selected_listed = false;
    for (int i = 0; i < n; ++i) {
        ModFeatureListItem item;
        // Zeroed so fields the provider leaves unwritten read as empty strings.
        memset(&item, 0, sizeof item);
        item.index = i;
        // Rows the provider fails to return and rows launcher_mod_feature_listed rejects are
        // skipped entirely; they count neither as listed nor as selected.
        if (!provider->feature_get(provider->user_data, i, &item.feature) ||
            !launcher_mod_feature_listed(provider, &item.feature))
            continue;
        // first_listed and selected_listed are taken before the search test, so a selected feature
        // hidden only by the search keeps its selection.
        if (first_listed < 0) first_listed = i;
        if (i == model->mod_feature_selected) selected_listed = true;
        if (mod_feature_text_matches(model->mod_search, item.feature)) list.items.push_back(item);
    }
    // stable_sort keeps provider order for rows equal in group, name, package id and feature id.
    std::stable_sort(list.items.begin(), list.items.end(), mod_feature_less);
    list.any_listed = first_listed >= 0;
    // An unlisted selection moves to the first shown item, or to the first listed one when the
    // search hides all; e.g. sorted indices [2, 0] move selection 4 to 2.
    if (list.any_listed && !selected_listed)
        model->mod_feature_selected = list.items.empty() ? first_listed : list.items[0].index;
    return list;
}

// A text drawn over the last item from `offset`, as written: an outside
// text in an ImGui label would lose what follows a "##".
void label_over_item(const char *text, ImVec2 offset) {
    // The cursor is saved and restored so the layout continues below the item as if the text had
    // not been drawn.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    const ImVec2 at = ImGui::GetItemRectMin();
    ImGui::SetCursorScreenPos(ImVec2(at.x + offset.x, at.y + offset.y));
    ImGui::TextUnformatted(text);
    ImGui::SetCursorScreenPos(after);
}

void draw_row(LauncherModel *model, const LauncherTheme &theme,
              const RedavaLauncherCModProvider *provider, const ModFeatureListItem &item) {
    const RedavaLauncherCModFeature &f = item.feature;
    // Package id then feature id, so equal feature ids in two packages still get distinct checkbox
    // and selectable IDs.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    // The checkbox edits a local copy; f.enabled is not updated here, so the new state shows once
    // the row is read again next frame.
    if (ImGui::Checkbox("##enabled", &on)) {
        // A refused switch goes to mod_report_failure; a successful enable then asks for any
        // missing resources of that feature.
        if (!provider->feature_enable(provider->user_data, f.package_id, f.id, on ? 1 : 0))
            mod_report_failure(model);
        else if (on)
            prompt_missing_mod_resources(model, f.package_id, f.id, 0);
    }
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::Text("%s %s", tr(on ? "Disable" : "Enable"), f.name);
        ImGui::EndTooltip();
    }
    if (f.needs_attention) {
        ImGui::SameLine();
        text_colored(theme, LAUNCHER_THEME_WARNING, "!");
        // The status tooltip appears only when the provider gave a status text.
        if (f.status[0] && ImGui::IsItemHovered()) tooltip(f.status);
    }
    if (const char *word = stability_word(f.badge)) {
        ImGui::SameLine();
        // The list shows the short tag; the full word and its note go into a tooltip truncated to
        // 512 bytes.
        text_colored(theme, stability_color(f.badge), f.badge == 1 ? "EXP" : "DEV");
        if (ImGui::IsItemHovered()) {
            char text[512];
            snprintf(text, sizeof text, "%s\n%s", tr(word), tr(stability_note(f.badge)));
            tooltip(text);
        }
    }
    ImGui::SameLine();
    char label[320];
    // Two lines: the name, then the package name (or its id when the name is empty) and, only with
    // a version, two blanks and the version, e.g. id "pkg" and version "1.2" give "pkg  1.2".
    snprintf(label, sizeof label, "%s\n%s%s%s", f.name,
             f.package_name[0] ? f.package_name : f.package_id, f.package_version[0] ? "  " : "",
             f.package_version);
    // Height 44 fits the two-line label; clicking stores the provider index, not the list
    // position.
    if (text_selectable("##select", label, item.index == model->mod_feature_selected, 0, 0.0f,
                        44.0f))
        model->mod_feature_selected = item.index;
    ImGui::PopID();
    ImGui::PopID();
}

void draw_list(LauncherModel *model, const LauncherTheme &theme,
               const RedavaLauncherCModProvider *provider, const FeatureList &list) {
    ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), true);
    const bool searching = model->mod_search[0] != '\0';
    // Relies on the list being sorted by group first, so each group is one contiguous run [at,
    // end), e.g. groups "", "", "Camera" give runs [0, 2) and [2, 3).
    for (size_t at = 0; at < list.items.size();) {
        const char *group = list.items[at].feature.group;
        size_t end = at;
        while (end < list.items.size() && strcmp(list.items[end].feature.group, group) == 0) ++end;
        // The empty group gets its own ID so the header open state of the "General" group is kept
        // apart from named groups.
        ImGui::PushID(group[0] ? group : "##general");
        // While searching, every header is forced open so a match is never hidden inside a
        // collapsed group.
        if (searching) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        // The header label is ID-only; the visible name is drawn by label_over_item so a group
        // name containing "##" shows in full.
        const bool open = ImGui::CollapsingHeader("###mod_group", ImGuiTreeNodeFlags_DefaultOpen);
        const ImGuiStyle &style = ImGui::GetStyle();
        label_over_item(
            group[0] ? group : tr("General"),
            ImVec2(style.FramePadding.x * 2.0f + ImGui::GetFontSize(), style.FramePadding.y));
        if (open)
            for (size_t k = at; k < end; ++k) draw_row(model, theme, provider, list.items[k]);
        ImGui::PopID();
        at = end;
    }
    // The message depends on any_listed: features exist but the search hides them, or none is
    // installed.
    if (list.items.empty())
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     tr(list.any_listed ? "No matching features." : "No mod features installed."));
    ImGui::EndChild();
}

// ---- Detail pane -----------------------------------------------------------

void open_resource_folder(LauncherModel *model, const RedavaLauncherCModResource &resource) {
    std::string url, error;
    // launcher_directory_url fills `error` when it fails; if it fails with an empty error, nothing
    // is reported.
    if (launcher_directory_url(resource.chosen_path, url, error)) {
        char reason[256];
        if (ui_open_folder_url(url.c_str(), reason, sizeof reason)) {
            status_with(model, tr("%s opened."), resource.label);
            return;
        }
        // An opener failure with an empty reason falls back to a generic text.
        error = reason[0] ? reason : tr("The system folder opener failed.");
    }
    if (!error.empty()) status_with(model, tr("Could not open folder: %s"), error.c_str());
}

void draw_resource(LauncherModel *model, const LauncherTheme &theme,
                   const RedavaLauncherCModProvider *provider, const RedavaLauncherCModFeature &f,
                   const RedavaLauncherCModResource &r) {
    ImGui::PushID(r.id);
    if (r.required) {
        ImGui::TextUnformatted(r.label);
    } else {
        char label[200];
        // Optional resources get a translated "(optional)" suffix, truncated at 200 bytes.
        snprintf(label, sizeof label, "%s %s", r.label, tr("(optional)"));
        ImGui::TextUnformatted(label);
    }
    if (r.description[0]) text_wrapped(r.description);
    const bool has_path = r.chosen_path[0] != '\0';
    // Accent when the path checks out; warning when the resource is required or a chosen path
    // failed; muted only for an optional resource with nothing chosen.
    const int status_color = r.path_ok                ? LAUNCHER_THEME_ACCENT
                             : r.required || has_path ? LAUNCHER_THEME_WARNING
                                                      : LAUNCHER_THEME_MUTED_TEXT;
    text_colored(theme, status_color, r.status[0] ? r.status : tr("Not selected"));
    if (has_path) {
        const char *name = r.chosen_path;
        // Keeps the text after the last "/" or "\", so "C:\mods/a.png" shows "a.png"; the full
        // path is in the tooltip.
        for (const char *p = r.chosen_path; *p; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, name);
        if (ImGui::IsItemHovered()) tooltip(r.chosen_path);
    }
    const bool folder = mod_resource_is_folder(r);
    const char *pick = folder ? (has_path ? "Change folder" : "Select folder")
                              : (has_path ? "Change file" : "Select file");
    if (ImGui::Button(tr(pick))) pick_mod_feature_resource(model, f.package_id, f.id, r, {});
    // Clear appears only for optional resources that have a path; it sets the path to "", while
    // required ones can only be changed.
    if (!r.required && has_path) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Clear selection"))) {
            if (provider->feature_resource_set_path(provider->user_data, f.package_id, f.id, r.id,
                                                    ""))
                status_with(model, tr("%s selection cleared. Changes apply on PLAY."), r.label);
            else
                mod_report_failure(model);
        }
    }
    if (folder && has_path) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Open folder"))) open_resource_folder(model, r);
    }
    ImGui::Spacing();
    ImGui::PopID();
}

void draw_resources(LauncherModel *model, const LauncherTheme &theme,
                    const RedavaLauncherCModProvider *provider,
                    const RedavaLauncherCModFeature &f) {
    // The Files section needs all three resource slots; without one it is left out.
    if (!provider->feature_resource_count || !provider->feature_resource_get ||
        !provider->feature_resource_set_path)
        return;
    const int count = provider->feature_resource_count(provider->user_data, f.package_id, f.id);
    if (count <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    heading(theme, "Files");
    for (int k = 0; k < count; ++k) {
        RedavaLauncherCModResource row;
        memset(&row, 0, sizeof row);
        // A resource row the provider fails to return is skipped without a report.
        if (!provider->feature_resource_get(provider->user_data, f.package_id, f.id, k, &row))
            continue;
        draw_resource(model, theme, provider, f, row);
    }
}

void draw_diagnostics(const LauncherTheme &theme, const RedavaLauncherCModProvider *provider,
                      const RedavaLauncherCModFeature &f) {
    // Validation findings are optional slots; without them the section is left out.
    if (!provider->diagnostic_count || !provider->diagnostic_get) return;
    const int count = provider->diagnostic_count(provider->user_data, f.package_id, f.id);
    if (count <= 0) return;
    ImGui::Spacing();
    heading(theme, "Validation");
    ImGui::Separator();
    for (int k = 0; k < count; ++k) {
        RedavaLauncherCModDiagnostic row;
        memset(&row, 0, sizeof row);
        if (!provider->diagnostic_get(provider->user_data, f.package_id, f.id, k, &row)) continue;
        ImGui::PushID(k);
        // Severity 2 draws in the warning colour; every other severity is muted.
        text_wrapped_colored(theme,
                             row.severity == 2 ? LAUNCHER_THEME_WARNING : LAUNCHER_THEME_MUTED_TEXT,
                             row.message);
        char line[512];
        if (row.code[0]) {
            snprintf(line, sizeof line, tr("Resource: %s"), row.code);
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, line);
        }
        if (row.other_feature_id[0]) {
            // The package id and " / " appear only when a package id is given, e.g. "p" and "f"
            // give "p / f", an empty package gives "f".
            snprintf(line, sizeof line, tr("Also involved: %s%s%s"), row.other_package_id,
                     row.other_package_id[0] ? " / " : "", row.other_feature_id);
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, line);
        }
        ImGui::PopID();
    }
}

void draw_options(LauncherModel *model, const LauncherTheme &theme,
                  const RedavaLauncherCModProvider *provider, const RedavaLauncherCModFeature &f) {
    if (f.option_count <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    // Starting from "" means leading options in the empty group get no heading, while an empty
    // group after a named one gets "Configuration".
    std::string group; // a heading when the group changes ("" at the start)
    for (int k = 0; k < f.option_count; ++k) {
        RedavaLauncherCModOption option;
        memset(&option, 0, sizeof option);
        // Option rows the provider fails to return are skipped; this page draws every option,
        // search aside.
        if (!provider->feature_option_get(provider->user_data, f.package_id, f.id, k, &option))
            continue;
        if (group != option.group) {
            group = option.group;
            ImGui::Spacing();
            text_colored(theme, LAUNCHER_THEME_STRONG_ACCENT,
                         group.empty() ? tr("Configuration") : group.c_str());
            ImGui::Separator();
        }
        draw_mod_feature_option(model, f, option);
    }
}

void draw_detail(LauncherModel *model, const LauncherTheme &theme,
                 const RedavaLauncherCModProvider *provider, bool any_listed) {
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), true);
    RedavaLauncherCModFeature f;
    memset(&f, 0, sizeof f);
    // The feature is read again by index rather than taken from the list, so the selected feature
    // shows even when the search hides it from the list.
    if (!any_listed ||
        !provider->feature_get(provider->user_data, model->mod_feature_selected, &f) ||
        !launcher_mod_feature_listed(provider, &f)) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     tr("Install or select a feature to configure it."));
        ImGui::EndChild();
        return;
    }
    const char *word = stability_word(f.badge);
    text_colored(theme, LAUNCHER_THEME_ACCENT, f.name);
    if (word) {
        ImGui::SameLine();
        text_colored(theme, stability_color(f.badge), tr(word));
    }
    if (f.group[0]) {
        ImGui::SameLine();
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, f.group);
    }
    char line[512];
    // "From" plus the package name (or id) and, only with a version, a blank and the version.
    snprintf(line, sizeof line, "%s %s%s%s", tr("From"),
             f.package_name[0] ? f.package_name : f.package_id, f.package_version[0] ? " " : "",
             f.package_version);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, line);
    draw_linkified_mod_author(f.package_author, f.author_links, f.author_link_count, theme);
    if (f.source_url[0]) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, tr("Source: "));
        ImGui::SameLine(0.0f, 0.0f);
        ui_text_link_open_url(f.source_label[0] ? f.source_label : tr("Project page"),
                              f.source_url);
    }
    if (word) {
        text_wrapped_colored(theme, stability_color(f.badge), tr(stability_note(f.badge)));
        ImGui::Spacing();
    }
    if (f.description[0]) text_wrapped(f.description);
    ImGui::Spacing();
    // The camera section's text and button depend on whether the feature is enabled; the button
    // appears only when it is.
    if (f.camera_controls) {
        ImGui::Separator();
        ImGui::Spacing();
        heading(theme, "3D camera controls");
        text_wrapped(tr(f.enabled ? "This mod adds live camera input. Review the current "
                                    "right-stick and keyboard bindings before playing."
                                  : "Enable this feature to expose its camera bindings on the "
                                    "Controller page."));
        if (f.enabled && ImGui::Button(tr("Review Camera Bindings")))
            launcher_model_open_config(model, 0);
        ImGui::Spacing();
    }
    // Order of the pane: files, status, validation findings, then options.
    draw_resources(model, theme, provider, f);
    if (f.status[0]) {
        ImGui::Spacing();
        text_colored(theme, f.needs_attention ? LAUNCHER_THEME_WARNING : LAUNCHER_THEME_MUTED_TEXT,
                     f.status);
    }
    draw_diagnostics(theme, provider, f);
    draw_options(model, theme, provider, f);
    ImGui::EndChild();
}

} // namespace

bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b) {
    const RedavaLauncherCModFeature &x = a.feature, &y = b.feature;
    int order = strcmp(x.group, y.group);
    if (order == 0) order = strcmp(x.name, y.name);
    if (order == 0) order = strcmp(x.package_id, y.package_id);
    if (order == 0) order = strcmp(x.id, y.id);
    return order < 0;
}

bool mod_feature_text_matches(const char *query, const RedavaLauncherCModFeature &feature) {
    if (!query || !query[0]) return true;
    std::string text;
    // Fields are joined with single blanks, so a query can span a boundary, e.g. name "Free Cam"
    // and id "freecam" give "free cam freecam", which "cam free" matches.
    for (const char *part :
         {feature.name, feature.id, feature.group, feature.package_author, feature.description,
          feature.package_name, feature.package_id, feature.status}) {
        if (!text.empty()) text += ' ';
        text += part;
    }
    // The stability word is searchable, so "experimental" finds every badge 1 feature.
    if (const char *word = stability_word(feature.badge)) (text += ' ') += word;
    std::string needle = query;
    ascii_lower(text);
    ascii_lower(needle);
    return text.find(needle) != std::string::npos;
}

void mod_features_disable_all(LauncherModel *model) {
    const RedavaLauncherCModProvider *provider = model ? model->mod_provider : nullptr;
    if (!provider || !provider->feature_count || !provider->feature_get ||
        !provider->feature_enable)
        return;
    // Translated before any switch so the success message is ready once the loop finishes.
    const char *done = tr("All mod features disabled. Changes apply on PLAY.");
    const int count = provider->feature_count(provider->user_data);
    // All rows are copied first so a failed read aborts before anything is switched; a count of 0
    // or less yields an empty vector and the success message.
    std::vector<RedavaLauncherCModFeature> rows(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        memset(&rows[i], 0, sizeof rows[i]);
        if (!provider->feature_get(provider->user_data, i, &rows[i])) {
            mod_report_failure(model);
            return;
        }
    }
    // Pointers into `rows`, which is not resized after this point, so they stay valid for the
    // rollback.
    std::vector<const RedavaLauncherCModFeature *> switched;
    for (const RedavaLauncherCModFeature &row : rows) {
        // Concealed features and ones already off are left alone and are never re-enabled by a
        // rollback.
        if (launcher_mod_feature_concealed(provider, &row) || !row.enabled) continue;
        if (provider->feature_enable(provider->user_data, row.package_id, row.id, 0)) {
            switched.push_back(&row);
            continue;
        }
        // The provider's error is copied before the rollback calls, so the message reports the
        // refusal rather than anything the rollback leaves behind.
        char saved[256] = "";
        const char *error =
            provider->last_error ? provider->last_error(provider->user_data) : nullptr;
        if (error && error[0]) snprintf(saved, sizeof saved, "%s", error);
        // Re-enables the switched rows last first; the results of these calls are not checked.
        for (auto it = switched.rbegin(); it != switched.rend(); ++it)
            provider->feature_enable(provider->user_data, (*it)->package_id, (*it)->id, 1);
        if (saved[0])
            status_with(model, "%s", saved);
        else
            mod_report_failure(model);
        return;
    }
    status_with(model, "%s", done);
}

void draw_mod_features(LauncherModel *model, const LauncherTheme &theme) {
    const RedavaLauncherCModProvider *provider = model ? model->mod_provider : nullptr;
    if (!provider || !has_feature_slots(provider)) return;
    // The count is read once per frame and shared by build_list and, through the selection, the
    // detail pane.
    const int n = provider->feature_count(provider->user_data);
    draw_header(model, theme);
    // build_list corrects mod_feature_selected before draw_detail reads it, so the pane shows a
    // listed feature in the same frame.
    const FeatureList list = build_list(model, provider, n);
    draw_list(model, theme, provider, list);
    // Puts the detail pane to the right of the 330-pixel list.
    ImGui::SameLine();
    draw_detail(model, theme, provider, list.any_listed);
}
