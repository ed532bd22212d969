// The player's choices on disk: "state.toml" in the mods folder, written
// whole through a temporary (".state.toml.tmp-XXXXXX") and a rename (a reader never sees half a
// file, and a file that cannot be replaced keeps the old choices) and read back by a lenient line
// reader that skips whatever it does not understand, so a damaged file costs single choices, never
// start-up; the bytes of a damaged file are kept in a copy beside it before anything writes over
// them.
#include "mods/mod_catalog_internal.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <system_error>

namespace Quarnel {
namespace {

// ---------------------------------------------------------------- reader

enum class Section { kNone, kShared, kPackage, kFeature, kValues, kResource };

// The reader's position: the current section and the ids its records named.
class StateReader {
  public:
    explicit StateReader(Runtime &runtime) : runtime_(runtime) {}

    void line(std::string_view raw) {
        std::string text = trim(cut_comment(raw));
        if (text.empty()) return;
        if (text == "[[package]]" || text == "[[feature]]" || text == "[[resource]]") {
            section_ = text == "[[package]]"   ? Section::kPackage
                       : text == "[[feature]]" ? Section::kFeature
                                               : Section::kResource;
            package_id_.clear();
            feature_id_.clear();
            record_id_.clear();
            return;
        }
        if (text == "[[shared_resource]]") {
            section_ = Section::kShared;
            record_id_.clear();
            return;
        }
        if (text == "[feature.values]") {
            section_ = Section::kValues;
            return;
        }
        size_t eq = text.find('=');
        if (eq == std::string::npos) return; // another header: the section stays
        std::string key = trim(std::string_view(text).substr(0, eq));
        std::string_view value = std::string_view(text).substr(eq + 1);
        switch (section_) {
        case Section::kNone: break;
        case Section::kShared: shared_key(key, value); break;
        case Section::kPackage: package_key(key, value); break;
        case Section::kFeature: feature_key(key, value); break;
        case Section::kValues: value_key(key, value); break;
        case Section::kResource: resource_key(key, value); break;
        }
    }

  private:
    FeatureSelection &current_feature() {
        return runtime_.selections[package_id_].features[feature_id_];
    }

    void take_package(std::string_view value) {
        std::string text;
        if (!parse_string(value, text)) return;
        package_id_ = std::move(text);
        runtime_.selections[package_id_];
    }

    // The feature id of "[[feature]]" and of "[[resource]]"'s feature_id.
    void take_feature(std::string_view value) {
        std::string text;
        if (!parse_string(value, text)) return;
        feature_id_ = std::move(text);
        if (!package_id_.empty()) current_feature();
    }

    void shared_key(const std::string &key, std::string_view value) {
        std::string text;
        if (!parse_string(value, text)) return;
        if (key == "id") record_id_ = std::move(text);
        if (key == "path" && !record_id_.empty())
            runtime_.shared_resources[record_id_] = std::move(text);
    }

    void package_key(const std::string &key, std::string_view value) {
        std::string text;
        if (key == "id") take_package(value);
        if (key == "version" && !package_id_.empty() && parse_string(value, text))
            runtime_.selections[package_id_].version = std::move(text);
    }

    void feature_key(const std::string &key, std::string_view value) {
        if (key == "package_id") take_package(value);
        if (key == "id") take_feature(value);
        bool enabled = false;
        if (key == "enabled" && !package_id_.empty() && !feature_id_.empty() &&
            parse_bool(value, enabled)) {
            FeatureSelection &selection = current_feature();
            selection.enabled = enabled;
            selection.is_explicit = true;
        }
    }

    void value_key(const std::string &key, std::string_view value) {
        std::string text;
        if (package_id_.empty() || feature_id_.empty() || !parse_string(value, text)) return;
        current_feature().values[key] = std::move(text);
    }

    void resource_key(const std::string &key, std::string_view value) {
        if (key == "package_id") take_package(value);
        if (key == "feature_id") take_feature(value);
        std::string text;
        if (key == "id" && parse_string(value, text)) {
            record_id_ = std::move(text);
            if (package_id_.empty()) return;
            if (feature_id_.empty()) feature_id_ = declaring_feature(record_id_);
            if (!feature_id_.empty()) current_feature().resources.emplace(record_id_, "");
        }
        if (key == "path" && !package_id_.empty() && !feature_id_.empty() && !record_id_.empty() &&
            parse_string(value, text))
            current_feature().resources[record_id_] = std::move(text);
    }

    // The first feature of the package's version in use declaring the
    // resource id; empty when none.
    std::string declaring_feature(const std::string &resource_id) const {
        const Package *package = selected_package(runtime_, package_id_);
        if (!package) return std::string();
        for (const Feature &feature : package->features)
            if (find_resource(*package, feature.id, resource_id)) return feature.id;
        return std::string();
    }

    Runtime &runtime_;
    Section section_ = Section::kNone;
    std::string package_id_;
    std::string feature_id_;
    std::string record_id_;
};

bool is_state_value(std::string_view value) {
    std::string text;
    bool flag;
    int64_t number;
    const std::string trimmed = trim(value);
    return parse_string(trimmed, text) || parse_bool(trimmed, flag) || parse_int(trimmed, number);
}

// Why the bytes cannot be a state file as this program writes it or a
// player edits it; empty when they can. (Bytes that are not UTF-8 are no
// sign: a resource path is written as the file system names it.)
std::string state_damage(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return "NUL bytes";
    int number = 0;
    for (size_t start = 0; start < text.size(); number++) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = trim(cut_comment(text.substr(start, end - start)));
        start = end + 1;
        if (line.empty() || (line.front() == '[' && line.back() == ']')) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos || trim(std::string_view(line).substr(0, eq)).empty() ||
            !is_state_value(std::string_view(line).substr(eq + 1)))
            return "line " + std::to_string(number + 1) + " is not a setting";
    }
    return std::string();
}

} // namespace

bool keep_damaged_state(const std::filesystem::path &path, std::string_view text, bool *whole) {
    const std::string damage = state_damage(text);
    *whole = damage.empty();
    if (damage.empty()) return true;
    std::string copy(path.string().size() + 32, '\0');
    if (!platform_keep_copy(path.c_str(), text.data(), text.size(), "damaged", copy.data(),
                            copy.size())) {
        fprintf(stderr,
                "mods: %s is damaged (%s) and no copy of it can be kept (%s); it is left as it "
                "is and the mods stay off\n",
                path.c_str(), damage.c_str(), strerror(errno));
        return false;
    }
    fprintf(stderr,
            "mods: %s is damaged (%s); its bytes are kept in %s, and the choices that could not "
            "be read are back to their defaults\n",
            path.c_str(), damage.c_str(), copy.c_str());
    return true;
}

void read_state_text(Runtime &runtime, std::string_view text) {
    StateReader reader(runtime);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        reader.line(text.substr(start, end - start));
        start = end + 1;
    }
}

// ---------------------------------------------------------------- writer

void merge_live_resources(const std::map<std::string, PackageSelection> &live,
                          std::map<std::string, PackageSelection> &saved) {
    for (const auto &package : live)
        for (const auto &feature : package.second.features)
            saved[package.first].features[feature.first].resources = feature.second.resources;
}

std::map<std::string, PackageSelection> selection_to_save(const Runtime &runtime) {
    if (!runtime.temporary) return runtime.selections;
    std::map<std::string, PackageSelection> merged = runtime.saved_selections;
    merge_live_resources(runtime.selections, merged);
    return merged;
}

std::string state_file_text(const std::map<std::string, PackageSelection> &selections,
                            const std::map<std::string, std::string> &shared_resources) {
    std::string out = "format_version = 1\n";
    for (const auto &shared : shared_resources)
        out += "\n[[shared_resource]]\nid = " + quote_toml(shared.first) +
               "\npath = " + quote_toml(shared.second) + "\n";
    for (const auto &package : selections)
        out += "\n[[package]]\nid = " + quote_toml(package.first) +
               "\nversion = " + quote_toml(package.second.version) + "\n";
    for (const auto &package : selections) {
        const std::string package_id = quote_toml(package.first);
        for (const auto &feature : package.second.features) {
            const std::string feature_id = quote_toml(feature.first);
            const FeatureSelection &selection = feature.second;
            out += "\n[[feature]]\npackage_id = " + package_id + "\nid = " + feature_id +
                   "\nenabled = " + (selection.enabled ? "true" : "false") + "\n";
            if (!selection.values.empty()) {
                out += "\n[feature.values]\n";
                for (const auto &value : selection.values)
                    out += value.first + " = " + quote_toml(value.second) + "\n";
            }
            for (const auto &resource : selection.resources) {
                if (resource.second.empty()) continue;
                out += "\n[[resource]]\npackage_id = " + package_id +
                       "\nfeature_id = " + feature_id + "\nid = " + quote_toml(resource.first) +
                       "\npath = " + quote_toml(resource.second) + "\n";
            }
        }
    }
    return out;
}

bool save_state(Runtime &runtime, std::string &error) {
    std::string text = state_file_text(selection_to_save(runtime), runtime.shared_resources);
    const std::string final_path = (runtime.mods_dir / "state.toml").string();
    // The same choices are not written again: the player's own lines
    // (comments, the order of the records) stay, and a file the player
    // made read-only is not touched at every start.
    struct stat info;
    if (text == runtime.state_on_disk && lstat(final_path.c_str(), &info) == 0) return true;
    make_folders(runtime.mods_dir);
    // The player's file is never removed to make room: when the new one
    // cannot take its place (a folder in the way, a failed flush or move)
    // the old choices stay on disk as they were.
    // A file the player may not write (read-only, a FIFO) is left as it is;
    // the writer names every file it did not write.
    switch (platform_save_file_step(final_path.c_str(), text.data(), text.size(), -1, 0)) {
    case kPlatformSaveDone: runtime.state_on_disk = std::move(text); return true;
    case kPlatformSaveRefused:
        error = std::string("cannot write mod state: ") + platform_open_error_text(errno);
        break;
    case kPlatformSaveNotOpened: error = "cannot write mod state"; break;
    case kPlatformSaveNotWritten: error = "cannot finish writing mod state"; break;
    case kPlatformSaveNotMoved:
        error = std::string("cannot publish mod state: ") + strerror(errno);
        break;
    }
    return false;
}

} // namespace Quarnel
