// The mod catalog's one instance, its id rule and the engine-owned coverage
// package that every catalog holds (see mod_catalog_internal.h).
#include "mods/mod_catalog_internal.h"

namespace Quarnel {

const char kCoveragePackageId[] = "quarnel.diagnostics.coverage";
const char kCoverageFeatureId[] = "capture";

// The function-local static is built on the first call and kept until the program ends, so every
// caller shares the same Runtime.
Runtime &state() {
    static Runtime runtime;
    return runtime;
}

// Only lower-case letters pass. For example, "a.b_c-1" is accepted, while ".a", "a." and "Mod" are
// refused, and a 97-byte text is refused before its bytes are looked at.
bool valid_id(std::string_view text) {
    if (text.empty() || text.size() > 96) return false;
    if (text.front() == '.' || text.back() == '.') return false;
    for (char c : text) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The target copies the runtime's game id and ROM digest as they stand at the call. The root stays
// empty, which marks the package as built in.
Package coverage_package(const Runtime &runtime) {
    Package package;
    package.engine_owned = true;
    package.format_version = 0;
    package.id = kCoveragePackageId;
    package.version = "1.0.0";
    package.name = "Developer diagnostics";
    package.author = "quarnel";
    package.description = "Local diagnostics shared by every SNES game.";
    package.targets.push_back(Target{runtime.game_id, runtime.rom_sha256});
    // The only feature has no plugins, options or resources and is off by default, so
    // feature_enabled decides its state through coverage capture.
    Feature capture;
    capture.id = kCoverageFeatureId;
    capture.name = "Coverage Capture";
    capture.group = "Developer";
    capture.description = "Record interpreted code and AOT candidates to local files. "
                          "Checkpoints are saved automatically during play and on exit.";
    package.features.push_back(capture);
    return package;
}

} // namespace Quarnel
