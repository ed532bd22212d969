// Feature options: what each kind of option accepts, an option's current
// value, and the entry point through which game code reads it.
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"

#include <stdio.h>

namespace Quarnel {

bool validate_option_value(const Option &option, std::string_view value, std::string *error) {
    const char *reason = nullptr;
    if (option.type == kOptionBoolean) {
        if (value != "true" && value != "false") reason = " must be true or false";
    } else if (option.type == kOptionChoice) {
        reason = " has an unknown choice";
        for (const Choice &choice : option.choices)
            if (choice.value == value) reason = nullptr;
    } else {
        int64_t number = 0;
        // (number - min) in unsigned arithmetic: min <= number is checked
        // first, and the difference of a wide range does not fit a signed
        // 64-bit integer.
        bool ok = parse_int(value, number) && option.step > 0 && option.min <= number &&
                  number <= option.max &&
                  ((uint64_t)number - (uint64_t)option.min) % (uint64_t)option.step == 0;
        if (!ok) reason = " is outside its allowed range";
    }
    if (!reason) return true;
    if (error) *error = option.label + reason;
    return false;
}

std::string option_current_value(Runtime &runtime, const Package &package, const Option &option) {
    FeatureSelection &selection = feature_selection(runtime, package, option.feature);
    auto stored = selection.values.find(option.id);
    return stored != selection.values.end() ? stored->second : option.default_value;
}

} // namespace Quarnel

int snes_mod_runtime_feature_option_value_c(const char *package_id, const char *feature_id,
                                            const char *option_id, char *buffer, size_t size) {
    using namespace Quarnel;
    if (!package_id || !feature_id || !option_id || !buffer || size == 0) return 0;
    try {
        Runtime &runtime = state();
        if (!runtime.initialized) return 0;
        const Package *package = selected_package(runtime, package_id);
        if (!package || !find_feature(*package, feature_id)) return 0;
        const Option *option = find_option(*package, feature_id, option_id);
        if (!option) return 0;
        std::string value = option_current_value(runtime, *package, *option);
        snprintf(buffer, size, "%s", value.c_str());
        return 1;
    } catch (...) {
        return 0;
    }
}
