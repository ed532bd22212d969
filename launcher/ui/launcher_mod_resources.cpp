// Mod resource pickers and their chain (see launcher_mod_resources.h).
#include "launcher/ui/launcher_mod_resources.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_mod_widgets.h"
#include "launcher/ui/launcher_picker.h"

#include <stdio.h>
#include <string.h>

namespace {

// mod_status from a format with up to two texts, cut to the field.
void set_status(LauncherModel *model, const char *format, const char *a, const char *b = "") {
    // Measuring first with a null buffer lets the whole text be built before the last copy cuts it
    // to mod_status; a negative length is an encoding error and leaves the status as it was.
    const int length = snprintf(nullptr, 0, format, a, b);
    if (length < 0) return;
    std::string text(static_cast<size_t>(length), '\0');
    // The size + 1 counts the terminator, so all `length` characters land in the string.
    snprintf(text.data(), text.size() + 1, format, a, b);
    // Passing the built text through "%s" keeps a '%' inside a label from being read as a format.
    snprintf(model->mod_status, sizeof model->mod_status, "%s", text.c_str());
}

// The resource row whose id is `resource_id`, read afresh; false when the
// provider has none.
bool reread_resource(const RedavaLauncherCModProvider *provider, const char *package_id,
                     const char *feature_id, const char *resource_id,
                     RedavaLauncherCModResource *row) {
    // Without either slot no row can be read back, so the answer is false.
    if (!provider->feature_resource_count || !provider->feature_resource_get) return false;
    const int count = provider->feature_resource_count(provider->user_data, package_id, feature_id);
    for (int i = 0; i < count; ++i) {
        // Clearing before each call means a row the provider refuses or fills only in part carries
        // no text left over from an earlier index.
        memset(row, 0, sizeof *row);
        if (provider->feature_resource_get(provider->user_data, package_id, feature_id, i, row) &&
            strcmp(row->id, resource_id) == 0)
            return true;
    }
    // With no match the row is left cleared: an empty status and a zero path_ok.
    memset(row, 0, sizeof *row);
    return false;
}

} // namespace

std::vector<std::string> mod_resource_patterns(const char *file_patterns) {
    std::vector<std::string> patterns;
    const std::string text = file_patterns ? file_patterns : "";
    size_t start = 0;
    // The `<=` lets the piece after the last comma be read; for "*.a,,*.b," the loop gives "*.a"
    // and "*.b", and an empty text gives no pattern.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) patterns.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

bool mod_resource_is_folder(const RedavaLauncherCModResource &resource) {
    // Exact, case-sensitive comparison; any other format opens the file picker.
    return strcmp(resource.format, "directory") == 0 || strcmp(resource.format, "folder") == 0;
}

void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const RedavaLauncherCModResource &resource, ModResourceDone done) {
    // Without the set_path slot a chosen path could go nowhere, so no picker opens.
    if (!model || !model->mod_provider || !model->mod_provider->feature_resource_set_path) return;
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    // The completion may run in a later frame: it owns every text it needs.
    PickDone picked = [model, provider, package = std::string(package_id ? package_id : ""),
                       feature = std::string(feature_id ? feature_id : ""),
                       id = std::string(resource.id), label = std::string(resource.label),
                       done = std::move(done)](const char *chosen) {
        // A cancel leaves mod_status untouched and tells `done` with a null path.
        if (!chosen) {
            if (done) done(nullptr, false);
            return;
        }
        // The desktop dialogs answer from one buffer that a nested request
        // overwrites.
        const std::string path = chosen;
        // Any non-zero answer from the provider counts as accepted.
        const bool accepted =
            provider->feature_resource_set_path(provider->user_data, package.c_str(),
                                                feature.c_str(), id.c_str(), path.c_str()) != 0;
        if (accepted) {
            RedavaLauncherCModResource row;
            // Verification is read from the row the provider gives after the path is set, not from
            // the set call's answer; a row without status text reads "Not verified".
            if (reread_resource(provider, package.c_str(), feature.c_str(), id.c_str(), &row) &&
                row.path_ok)
                set_status(model, launcher_i18n_text("%s verified. Changes apply on PLAY."),
                           label.c_str());
            else
                set_status(model, "%s: %s", label.c_str(),
                           row.status[0] ? row.status : launcher_i18n_text("Not verified"));
        } else {
            mod_report_failure(model);
        }
        // `done` runs after mod_status is written, so a chained step may replace it; it gets the
        // copied path, not the picker's buffer.
        if (done) done(path.c_str(), accepted);
    };
    if (mod_resource_is_folder(resource)) {
        ui_pick_folder(model, resource.label, std::move(picked));
    } else {
        // An empty filter description is passed as null.
        ui_pick_file(model, resource.label, mod_resource_patterns(resource.file_patterns),
                     resource.file_description[0] ? resource.file_description : nullptr,
                     std::move(picked));
    }
}

void prompt_missing_mod_resources(LauncherModel *model, const std::string &package_id,
                                  const std::string &feature_id, int first) {
    if (!model || !model->mod_provider) return;
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    // The chain reads rows and sets paths, so it needs all three slots.
    if (!provider->feature_resource_count || !provider->feature_resource_get ||
        !provider->feature_resource_set_path)
        return;
    const int count = provider->feature_resource_count(provider->user_data, package_id.c_str(),
                                                       feature_id.c_str());
    RedavaLauncherCModResource row;
    int index = -1;
    // A negative `first` starts at 0. `row` keeps the first required row with no chosen path, and
    // the picker is opened for that row.
    for (int i = first < 0 ? 0 : first; i < count; ++i) {
        memset(&row, 0, sizeof row);
        if (provider->feature_resource_get(provider->user_data, package_id.c_str(),
                                           feature_id.c_str(), i, &row) &&
            row.required && !row.chosen_path[0]) {
            index = i;
            break;
        }
    }
    // Nothing left to ask: the chain ends and the status stays as the last step wrote it.
    if (index < 0) return;
    pick_mod_feature_resource(
        model, package_id.c_str(), feature_id.c_str(), row,
        [model, package_id, feature_id, index, label = std::string(row.label)](const char *path,
                                                                               bool accepted) {
            if (accepted) {
                // Starting past `index` rather than at 0 asks each resource at most once per
                // chain, even if its row still shows no chosen path.
                prompt_missing_mod_resources(model, package_id, feature_id, index + 1);
            } else if (!path) {
                set_status(
                    model,
                    launcher_i18n_text("%s not selected. Select it under Files before PLAY."),
                    label.c_str());
            }
            // A refused path keeps the provider's text and ends the chain.
        });
}
