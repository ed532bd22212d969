// The lobby mods' missing files and needed-file labels: see
// launcher_lobby_files.h.
#include "launcher/ui/launcher_lobby_files.h"

#include <algorithm>
#include <string.h>

std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel *,
                                                        const RedavaLauncherCNetplayCallbacks *) {
    return {};
}

std::string lobby_files_labels(const LauncherModel *model, const char *text) {
    std::vector<std::string> labels;
    const auto add = [&labels](std::string label) {
        if (std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(std::move(label));
    };
    const RedavaLauncherCModProvider *provider = model ? model->mod_provider : nullptr;
    const bool has_resources =
        provider && provider->feature_resource_count && provider->feature_resource_get;
    const std::string all = text ? text : "";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        const std::string piece = all.substr(start, end - start);
        start = end + 1;
        const size_t slash = piece.find('/');
        if (piece.empty() || slash == std::string::npos) continue;
        const std::string package = piece.substr(0, slash), feature = piece.substr(slash + 1);
        bool named = false;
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
            if (!row.label[0]) continue;
            add(row.label);
            named = true;
        }
        if (!named && !feature.empty()) add(feature);
    }
    std::string joined;
    for (const std::string &label : labels) {
        if (!joined.empty()) joined += ", ";
        joined += label;
    }
    return joined;
}
