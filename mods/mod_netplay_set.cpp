// Agreement on the set of mods between netplay peers: the mod-set text a
// peer publishes (one line per feature that takes part in the comparison,
// with its options), the comparison of a host's text with the local one,
// adopting and saving the host's choices, the lists of cosmetic features the
// host has not approved and of packages left out of the comparison, and the
// per-package rows a client shows while planning what to fetch.
//
// Players must run the same mods, except for cosmetic features (an
// admissible presentation-only claim) of packages on the host's cosmetic
// allowlist, and the built-in package. The text is byte-exact: peers
// compare it whole, so it depends only on the choices, never on the order
// they were made in.
//
// The host's text and allowlist come from another machine: they are read
// with bounds everywhere and never trusted for lengths, and option values
// from them reach the selection only through the provider's option edit,
// which checks each value against its option.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"

#include <string.h>

#include <algorithm>

namespace Quarnel {
namespace {

constexpr uint32_t kLocalSetBuffer = 4096;
constexpr uint32_t kAdoptCheckMessage = 96;

// copy_text for the 32-bit lengths of these entry points.
uint32_t copy_out(std::string_view text, char *buffer, uint32_t capacity) {
    return (uint32_t)std::min<size_t>(copy_text(text, buffer, capacity), UINT32_MAX);
}

// One line of a mod-set text as read.
struct SetLine {
    std::string_view id, version, feature;
    std::vector<std::pair<std::string_view, std::string_view>> options; // id, value
};

bool c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one line; false for a line that is skipped.
bool read_line(std::string_view line, SetLine &out) {
    if (line.empty() || line == "(none)") return false;
    const size_t at = line.find('@');
    if (at == std::string_view::npos) return false;
    const size_t slash = line.find('/', at + 1);
    if (slash == std::string_view::npos) return false;
    out = SetLine();
    out.id = line.substr(0, at);
    out.version = line.substr(at + 1, slash - at - 1);
    std::string_view rest = line.substr(slash + 1);
    const size_t blank = rest.find(' ');
    out.feature = rest.substr(0, blank);
    if (blank == std::string_view::npos) return true;
    rest = rest.substr(blank + 1);
    while (!rest.empty()) {
        size_t start = 0;
        while (start < rest.size() && c_space(rest[start])) start++;
        size_t end = start;
        while (end < rest.size() && !c_space(rest[end])) end++;
        const std::string_view token = rest.substr(start, end - start);
        rest = rest.substr(end);
        const size_t equals = token.find('=');
        if (equals == std::string_view::npos) continue;
        out.options.emplace_back(token.substr(0, equals), token.substr(equals + 1));
    }
    return true;
}

// The lines of a host text that are read, in order.
std::vector<SetLine> read_set(std::string_view text) {
    std::vector<SetLine> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        SetLine line;
        if (read_line(text.substr(0, end), line)) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text = text.substr(end + 1);
    }
    return lines;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The versions in use of the package ids that have a selection entry, in id
// order; ids with no installed version are passed over.
std::vector<const Package *> selection_packages(const Runtime &runtime) {
    std::vector<const Package *> packages;
    for (const auto &entry : runtime.selections)
        if (const Package *package = selected_package(runtime, entry.first))
            packages.push_back(package);
    return packages;
}

// An enabled feature whose presentation-only claim holds.
bool cosmetic(Runtime &runtime, const Package &package, const Feature &feature) {
    return claim_admissible(runtime, package, feature);
}

// An enabled feature left out of the comparison as approved cosmetics.
bool exempt(Runtime &runtime, const Package &package, const Feature &feature) {
    return cosmetic(runtime, package, feature) && cosmetic_allowed(runtime, package);
}

// The enabled features of the version in use that take part in the
// comparison, in manifest order.
std::vector<const Feature *> effective_features(Runtime &runtime, const Package &package) {
    std::vector<const Feature *> features;
    for (const Feature &feature : package.features) {
        if (!feature_enabled(runtime, package, feature)) continue;
        if (package.engine_owned || exempt(runtime, package, feature)) continue;
        features.push_back(&feature);
    }
    return features;
}

// The version the player's selection records for the package.
const std::string &recorded_version(Runtime &runtime, const Package &package) {
    return runtime.selections[package.id].version;
}

std::string effective_set(Runtime &runtime) {
    std::string text;
    if (!runtime.initialized) return "(none)\n";
    for (const Package *package : selection_packages(runtime)) {
        for (const Feature *feature : effective_features(runtime, *package)) {
            text += package->id + "@" + recorded_version(runtime, *package) + "/" + feature->id;
            std::vector<const Option *> options;
            for (const Option &option : package->options)
                if (option.feature == feature->id) options.push_back(&option);
            std::sort(options.begin(), options.end(),
                      [](const Option *a, const Option *b) { return a->id < b->id; });
            for (const Option *option : options)
                text += " " + option->id + "=" + option_current_value(runtime, *package, *option);
            text += "\n";
        }
    }
    return text.empty() ? "(none)\n" : text;
}

const Package *installed_version(const Runtime &runtime, std::string_view id,
                                 std::string_view version) {
    auto versions = runtime.packages.find(std::string(id));
    if (versions == runtime.packages.end()) return nullptr;
    auto package = versions->second.find(std::string(version));
    return package == versions->second.end() ? nullptr : &package->second;
}

// The comparison; the message goes into `message`.
uint32_t check_set(Runtime &runtime, const char *host, std::string &message) {
    message.clear();
    if (!host) {
        message = "no set supplied";
        return 3;
    }
    char local[kLocalSetBuffer];
    if (copy_out(effective_set(runtime), local, sizeof(local)) >= kLocalSetBuffer) {
        message = "local mod set too large to compare";
        return 4;
    }
    if (strcmp(host, local) == 0) return 0;
    for (const SetLine &line : read_set(host)) {
        const std::string id(line.id);
        auto versions = runtime.packages.find(id);
        if (versions == runtime.packages.end() || versions->second.empty()) {
            message = "missing mod: " + id;
            return 1;
        }
        const Package *package = installed_version(runtime, line.id, line.version);
        if (!package) {
            message = id + " needs version " + std::string(line.version);
            return 2;
        }
        if (!find_feature(*package, line.feature)) {
            message = id + " has no feature " + std::string(line.feature);
            return 3;
        }
        for (const auto &[option_id, value] : line.options) {
            const Option *option = find_option(*package, line.feature, option_id);
            if (!option) {
                message = id + " has no option " + std::string(option_id);
                return 3;
            }
            if (!validate_option_value(*option, value, nullptr)) {
                message = std::string(option_id) + "=" + std::string(value) + " not available here";
                return 3;
            }
        }
    }
    message = "your selection differs; match the host's";
    return 3;
}

// Makes the selection match the host's text and saves it.
int adopt_set(Runtime &runtime, const char *host, std::string &message) {
    message.clear();
    if (!host) {
        message = "no set supplied";
        return 3;
    }
    // Nothing to adopt into and no folder to save in.
    if (!runtime.initialized) {
        message = "mod runtime is not initialized";
        return 3;
    }
    std::string checked;
    const uint32_t result = check_set(runtime, host, checked);
    if (result != 3) {
        char cut[kAdoptCheckMessage];
        copy_out(checked, cut, sizeof(cut));
        message = cut;
        return (int)result;
    }
    const RedavaLauncherCModProvider &provider = *mod_runtime_launcher_provider();
    // Off with everything that is not an approved cosmetic; the built-in
    // package keeps its state. The ids are taken first: each edit refreshes
    // the validation, which may add selection entries.
    for (const Package *package : selection_packages(runtime)) {
        if (package->engine_owned) continue;
        for (const Feature &feature : package->features)
            if (!cosmetic(runtime, *package, feature) || !cosmetic_allowed(runtime, *package))
                provider.feature_enable(nullptr, package->id.c_str(), feature.id.c_str(), 0);
    }
    for (const SetLine &line : read_set(host)) {
        const std::string id(line.id), version(line.version), feature(line.feature);
        if (installed_version(runtime, id, version)) runtime.selections[id].version = version;
        if (!provider.feature_enable(nullptr, id.c_str(), feature.c_str(), 1)) {
            message = "could not enable " + id + "/" + feature;
            return 3;
        }
        for (const auto &[option_id, value] : line.options) {
            const std::string option(option_id), text(value);
            if (!provider.feature_set_option(nullptr, id.c_str(), feature.c_str(), option.c_str(),
                                             text.c_str())) {
                message = "could not set " + option + "=" + text;
                return 3;
            }
        }
    }
    std::string error;
    if (!save_state(runtime, error)) {
        if (!error.empty()) runtime.last_error = error;
        message =
            runtime.last_error.empty() ? "could not save the adopted settings" : runtime.last_error;
        return 3;
    }
    return 0;
}

std::string unapproved_cosmetics(Runtime &runtime) {
    std::string text;
    for (const Package *package : selection_packages(runtime))
        for (const Feature &feature : package->features)
            if (feature_enabled(runtime, *package, feature) &&
                cosmetic(runtime, *package, feature) && !cosmetic_allowed(runtime, *package))
                text += package->id + "@" + recorded_version(runtime, *package) + "/" + feature.id +
                        "\n";
    return text;
}

std::string exempted_packages(Runtime &runtime) {
    std::string text;
    for (const Package *package : selection_packages(runtime)) {
        bool listed = false;
        for (const Feature &feature : package->features)
            if (!listed && feature_enabled(runtime, *package, feature) &&
                (package->engine_owned || exempt(runtime, *package, feature)))
                listed = true;
        if (!listed) continue;
        std::string digest;
        if (!package_digest(runtime, package->id, package->version, digest)) digest.clear();
        text += package->id + "@" + package->version + "#" + digest + "\n";
    }
    return text;
}

// Copies the text into the field only when it fits whole with its NUL.
template <size_t N>
bool fits(char (&field)[N], const std::string &text) {
    if (text.size() >= N) return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

int plan_rows(Runtime &runtime, SnesModPackageRow *rows, int count) {
    int written = 0;
    for (const Package *package : selection_packages(runtime)) {
        if (written == count) break;
        std::string features;
        for (const Feature *feature : effective_features(runtime, *package))
            features += (features.empty() ? "" : ",") + feature->id;
        if (features.empty()) continue;
        SnesModPackageRow &row = rows[written];
        memset(&row, 0, sizeof(row));
        if (!fits(row.id, package->id) || !fits(row.version, recorded_version(runtime, *package))) {
            memset(&row, 0, sizeof(row));
            continue;
        }
        if (!fits(row.name, package->name.empty() ? package->id : package->name)) row.name[0] = 0;
        copy_out(features, row.features, sizeof(row.features));
        written++;
    }
    return written;
}

} // namespace

bool cosmetic_allowed(Runtime &runtime, const Package &package) {
    if (runtime.cosmetic_allow.empty() || package.id.empty() || package.version.empty())
        return false;
    const std::string key = package.id + "@" + package.version;
    std::string_view rest = runtime.cosmetic_allow;
    while (true) {
        const size_t end = rest.find(';');
        const std::string entry = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t hash = entry.find('#');
        const std::string name = hash == std::string::npos ? entry : trim(entry.substr(0, hash));
        const std::string wanted = hash == std::string::npos ? "" : trim(entry.substr(hash + 1));
        if (!entry.empty() && name == key) {
            if (wanted.empty()) return true;
            std::string digest;
            if (!package_digest(runtime, package.id, package.version, digest)) return false;
            if (equal_ignoring_case(digest, wanted)) return true;
        }
        if (end == std::string_view::npos) return false;
    }
}

} // namespace Quarnel

using Quarnel::copy_out;
using Quarnel::state;

int snes_mod_runtime_effective_set_c(char *buffer, uint32_t capacity) {
    try {
        return (int)copy_out(Quarnel::effective_set(state()), buffer, capacity);
    } catch (...) {
        return (int)copy_out("", buffer, capacity);
    }
}

namespace {

// Runs a comparison or adoption, its message cut into the caller's buffer.
template <typename Result>
Result answer(Result (*run)(Quarnel::Runtime &, const char *, std::string &), const char *host,
              char *message, uint32_t capacity) {
    copy_out("", message, capacity);
    try {
        std::string text;
        const Result result = run(state(), host, text);
        copy_out(text, message, capacity);
        return result;
    } catch (...) {
        return 3;
    }
}

// Writes one of the catalog's lists; 0 and an empty buffer while closed.
uint32_t list_out(std::string (*list)(Quarnel::Runtime &), char *buffer, uint32_t capacity) {
    copy_out("", buffer, capacity);
    try {
        if (!state().initialized) return 0;
        return copy_out(list(state()), buffer, capacity);
    } catch (...) {
        return 0;
    }
}

} // namespace

uint32_t snes_mod_runtime_check_set_c(const char *host_set, char *message, uint32_t capacity) {
    return answer(Quarnel::check_set, host_set, message, capacity);
}

int snes_mod_runtime_adopt_set_c(const char *host_set, char *message, uint32_t capacity) {
    return answer(Quarnel::adopt_set, host_set, message, capacity);
}

uint32_t snes_mod_runtime_unapproved_cosmetics_c(char *buffer, uint32_t capacity) {
    return list_out(Quarnel::unapproved_cosmetics, buffer, capacity);
}

uint32_t snes_mod_runtime_exempted_packages_c(char *buffer, uint32_t capacity) {
    return list_out(Quarnel::exempted_packages, buffer, capacity);
}

int snes_mod_runtime_plan_rows_c(SnesModPackageRow *rows, int count) {
    if (!rows || count < 1 || !state().initialized) return 0;
    try {
        return Quarnel::plan_rows(state(), rows, count);
    } catch (...) {
        return 0;
    }
}
