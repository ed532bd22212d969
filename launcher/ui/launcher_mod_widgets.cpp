// The mod pages' shared widgets (see launcher_mod_widgets.h).
#include "launcher/ui/launcher_mod_widgets.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_commit.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_map>

namespace {

constexpr float kEditorX = 260.0f;
constexpr float kEditorWidth = 230.0f;

// Copies `text` into a value buffer, cut to its size.
void set_value(char *value, const char *text) {
    snprintf(value, kModOptionValueSize, "%s", text ? text : "");
}

// A row's text field as a NUL-terminated text even when the row filled it
// to the last byte.
std::string field(const char *text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The option's label, then the editor's place: at its column where the
// label ends before it and the pane has room there for `least` (what the
// editor needs to show its value and buttons whole), else under the label
// (a field squeezed at the pane's edge shows no value, its + button cut
// off yet still reachable from the keyboard). The editor is as wide as
// the pane has room for, up to its own width.
void editor_label(const RedavaLauncherCModOption &option, float least) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(option.label);
    const float label_end = ImGui::GetItemRectMax().x;
    ImGui::SameLine(kEditorX);
    if (ImGui::GetContentRegionAvail().x < std::min(least, kEditorWidth) ||
        ImGui::GetCursorScreenPos().x < label_end + ImGui::GetStyle().ItemSpacing.x)
        ImGui::NewLine();
    ImGui::SetNextItemWidth(
        std::max(1.0f, std::min(kEditorWidth, ImGui::GetContentRegionAvail().x)));
}

// The width a framed editor needs for the text `text`.
float framed_width(const std::string &text) {
    return ImGui::CalcTextSize(text.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// The text being edited and the id of the field it belongs to (0: none).
ImGuiID s_text_owner = 0;
char s_text_edit[kModOptionValueSize] = {};

// The number each integer widget edits, and the option text it was last
// taken from.
struct IntegerEdit {
    int64_t value = 0;
    std::string source;
};
std::unordered_map<ImGuiID, IntegerEdit> s_integer_edits;

} // namespace

void mod_report_failure(LauncherModel *model) {
    if (!model) return;
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    launcher_mod_error_text(provider ? provider->last_error : nullptr,
                            provider ? provider->user_data : nullptr, model->mod_status,
                            sizeof model->mod_status);
}

const char *mod_archive_extension(const RedavaLauncherCModProvider *provider) {
    const char *extension = provider ? provider->archive_extension : nullptr;
    return extension && extension[0] ? extension : ".orlith";
}

const char *mod_archive_description(const RedavaLauncherCModProvider *provider) {
    const char *description = provider ? provider->archive_description : nullptr;
    return description && description[0] ? description : "Halvrek mod package (.orlith)";
}

void mod_install_archive(LauncherModel *model, const char *path) {
    if (!model || !path) return;
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    if (provider && provider->install && provider->install(provider->user_data, path)) {
        snprintf(model->mod_status, sizeof model->mod_status, "%s",
                 launcher_i18n_text("Package installed. Changes apply when you press PLAY."));
    } else {
        mod_report_failure(model);
    }
}

void draw_mod_install_button(LauncherModel *model) {
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    const char *extension = mod_archive_extension(provider);
    char label[96];
    snprintf(label, sizeof label, "%s %s###mod_install", launcher_i18n_text("Install"), extension);
    if (!ImGui::Button(label)) return;
    char pattern[64];
    snprintf(pattern, sizeof pattern, "*%s", extension);
    ui_pick_file(model, launcher_i18n_text("Install Mod Package"), {pattern},
                 mod_archive_description(provider),
                 [model](const char *path) { mod_install_archive(model, path); });
}

void draw_mod_search_field(LauncherModel *model, const char *hint) {
    const char *shown = launcher_i18n_text(hint);
    // A field's hint needs the room a button's label of the same text needs.
    ImGui::SetNextItemWidth(button_width_for(shown, 300.0f));
    ImGui::InputTextWithHint("##mod_search", shown, model->mod_search, sizeof model->mod_search);
}

bool draw_mod_bool_option(const RedavaLauncherCModOption &option, char *value) {
    bool ticked = strcmp(option.value, "true") == 0;
    // The label is drawn beside an unlabelled box, so a "##" in it shows.
    const bool toggled = ImGui::Checkbox("##bool", &ticked);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(option.label);
    if (toggled) set_value(value, ticked ? "true" : "false");
    return toggled;
}

bool draw_mod_choice_option(const RedavaLauncherCModOption &option, char *value,
                            const ModChoiceGet &get) {
    const int count = get ? option.choice_count : 0;
    const std::string current = field(option.value, sizeof option.value);
    std::string preview = current;
    // Room for the widest entry beside the arrow, so that the combo keeps
    // its place whichever entry it shows.
    float least = framed_width(current);
    bool found = false;
    for (int j = 0; j < count; ++j) {
        RedavaLauncherCModChoice choice = {};
        if (!get(j, &choice)) continue;
        const std::string label = field(choice.label, sizeof choice.label);
        least = std::max(least, framed_width(label));
        if (found || field(choice.value, sizeof choice.value) != current) continue;
        found = true;
        if (!label.empty()) preview = label;
    }
    editor_label(option, least + ImGui::GetFrameHeight());
    bool changed = false;
    if (text_begin_combo("##choice", preview.c_str())) {
        for (int j = 0; j < count; ++j) {
            RedavaLauncherCModChoice choice = {};
            if (!get(j, &choice)) continue;
            const std::string choice_value = field(choice.value, sizeof choice.value);
            const bool current = choice_value == field(option.value, sizeof option.value);
            ImGui::PushID(j);
            const std::string label = field(choice.label, sizeof choice.label);
            if (text_selectable("##choice_item", label.c_str(), current)) {
                set_value(value, choice_value.c_str());
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

bool draw_mod_text_option(const RedavaLauncherCModOption &option, char *value) {
    // A field scrolls its text: half the editor's width shows enough of it.
    editor_label(option, 0.5f * kEditorWidth);
    const ImGuiID id = ImGui::GetID("##text");
    if (s_text_owner != id) set_value(s_text_edit, option.value);
    ImGui::InputText("##text", s_text_edit, sizeof s_text_edit);
    if (ImGui::IsItemActive()) s_text_owner = id;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        set_value(value, s_text_edit);
        if (s_text_owner == id) s_text_owner = 0;
        return true;
    }
    if (ImGui::IsItemDeactivated() && s_text_owner == id) s_text_owner = 0;
    return false;
}

int64_t mod_integer_parse(const char *text, int64_t min) {
    if (!text) return min;
    errno = 0;
    char *end = nullptr;
    const long long parsed = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || *end != '\0') return min;
    return parsed;
}

int64_t mod_integer_step(int64_t step) {
    return step > 0 ? step : 1;
}

int64_t mod_integer_clamp(int64_t value, int64_t min, int64_t max) {
    if (value > max) value = max;
    if (value < min) value = min;
    return value;
}

int64_t mod_integer_commit(int64_t value, int64_t min, int64_t max, int64_t step) {
    const int64_t v = mod_integer_clamp(value, min, max);
    // v - ((v - min) mod step) in unsigned arithmetic: v >= min, so the
    // difference is exact modulo 2^64 even where v - min overflows int64,
    // and v - remainder never falls below min.
    const uint64_t offset = static_cast<uint64_t>(v) - static_cast<uint64_t>(min);
    const uint64_t remainder = offset % static_cast<uint64_t>(mod_integer_step(step));
    return static_cast<int64_t>(static_cast<uint64_t>(v) - remainder);
}

bool draw_mod_integer_option(const RedavaLauncherCModOption &option, char *value) {
    // Room for the longer of the bounds beside the - and + buttons (square,
    // a frame high, each after an inner gap).
    const float buttons = 2.0f * (ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x);
    editor_label(option, buttons + std::max(framed_width(std::to_string(option.min)),
                                            framed_width(std::to_string(option.max))));
    // Keyed by an id of its own beside the input's: asking ImGui for the
    // input's own id would keep it alive before the input's group, and the
    // group would then miss that its input is active.
    IntegerEdit &edit = s_integer_edits[ImGui::GetID("##integer_edit")];
    const std::string text = field(option.value, sizeof option.value);
    if (edit.source != text) {
        edit.value =
            mod_integer_clamp(mod_integer_parse(text.c_str(), option.min), option.min, option.max);
        edit.source = text;
    }
    const int64_t step = mod_integer_step(option.step);
    const bool changed =
        ImGui::InputScalar("##integer", ImGuiDataType_S64, &edit.value, &step, nullptr, "%lld");
    const bool commit = ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive());
    if (!commit) return false;
    edit.value = mod_integer_commit(edit.value, option.min, option.max, option.step);
    snprintf(value, kModOptionValueSize, "%lld", static_cast<long long>(edit.value));
    edit.source = value;
    return true;
}

void mod_option_tooltip(const RedavaLauncherCModOption &option) {
    if (!option.description[0] || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(420.0f);
    ImGui::TextUnformatted(option.description);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool draw_mod_option_editor(const RedavaLauncherCModOption &option, char *value,
                            const ModChoiceGet &choices) {
    bool changed = false;
    ImGui::BeginGroup();
    switch (option.kind) {
    case 0: changed = draw_mod_bool_option(option, value); break;
    case 1: changed = draw_mod_choice_option(option, value, choices); break;
    case 3: changed = draw_mod_text_option(option, value); break;
    default: changed = draw_mod_integer_option(option, value); break;
    }
    ImGui::EndGroup();
    mod_option_tooltip(option);
    return changed;
}

void draw_mod_feature_option(LauncherModel *model, const RedavaLauncherCModFeature &feature,
                             const RedavaLauncherCModOption &option) {
    if (!model) return;
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    ImGui::PushID(option.id);
    char value[kModOptionValueSize];
    set_value(value, option.value);
    const bool locked = option.locked != 0;
    if (locked) ImGui::BeginDisabled();
    ModChoiceGet get;
    if (provider && provider->feature_choice_get)
        get = [&](int index, RedavaLauncherCModChoice *out) {
            return provider->feature_choice_get(provider->user_data, feature.package_id, feature.id,
                                                option.id, index, out);
        };
    const bool changed = draw_mod_option_editor(option, value, get);
    if (locked) ImGui::EndDisabled();
    if (changed && !locked) {
        const bool sent = provider && provider->feature_set_option &&
                          provider->feature_set_option(provider->user_data, feature.package_id,
                                                       feature.id, option.id, value);
        if (!sent) mod_report_failure(model);
    }
    ImGui::PopID();
}

std::vector<ModAuthorSegment>
mod_author_segments(const char *author, const RedavaLauncherCModAuthorLink *links, int count) {
    std::vector<ModAuthorSegment> segments;
    if (!author || !author[0]) return segments;
    const std::string text = author;
    if (!links) count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t best_at = std::string::npos;
        int best = -1;
        size_t best_length = 0;
        for (int i = 0; i < count; ++i) {
            const std::string link_text = field(links[i].text, sizeof links[i].text);
            if (link_text.empty() || !links[i].url[0]) continue;
            const size_t at = text.find(link_text, pos);
            if (at == std::string::npos || at >= best_at) continue;
            best_at = at;
            best = i;
            best_length = link_text.size();
        }
        if (best < 0) {
            segments.push_back({text.substr(pos), -1});
            break;
        }
        if (best_at > pos) segments.push_back({text.substr(pos, best_at - pos), -1});
        segments.push_back({text.substr(best_at, best_length), best});
        pos = best_at + best_length;
    }
    return segments;
}

void draw_linkified_mod_author(const char *author, const RedavaLauncherCModAuthorLink *links,
                               int count, const LauncherTheme &theme) {
    if (!author || !author[0]) return;
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, launcher_i18n_text("by: "));
    const std::vector<ModAuthorSegment> segments = mod_author_segments(author, links, count);
    for (size_t i = 0; i < segments.size(); ++i) {
        ImGui::SameLine(0.0f, 0.0f);
        const ModAuthorSegment &segment = segments[i];
        if (segment.link < 0) {
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, segment.text.c_str());
            continue;
        }
        const std::string url = field(links[segment.link].url, sizeof links[segment.link].url);
        ImGui::PushID(static_cast<int>(i));
        ui_text_link_open_url(segment.text.c_str(), url.c_str());
        ImGui::PopID();
    }
}
