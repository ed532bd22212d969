// The reader of a package version's "manifest.toml": a small line-based
// subset of TOML (top-level keys, [[section]] headers, quoted strings,
// booleans and integers) read into a `Package`, then checked as a whole.
// A manifest arrives inside downloaded archives, so every byte sequence is
// either read or refused with one message; nothing here reads past its
// input. The value parsers serve the selection-state reader as well.
#include "mods/mod_catalog_internal.h"

#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <stdio.h>

#include <set>
#include <utility>

namespace Quarnel {
namespace {

// The same six characters that isspace accepts in the C locale, without depending on the current
// locale.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `length` lower-case hexadecimal digits.
bool is_lower_hex(const std::string &text, size_t length) {
    // Upper-case digits are refused, so digests can later be compared as plain text.
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Digit value of `c` in `base`, or -1.
int digit_value(char c, unsigned base) {
    // For example, 'f' gives 15 in base 16 but -1 in base 10, and '8' gives -1 in base 8.
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v >= 0 && (unsigned)v < base ? v : -1;
}

// A string value stored only when it parses whole.
bool set_string(std::string_view value, std::string &field) {
    // The field keeps its old value when the text is refused, because parsing goes into a
    // temporary first.
    std::string text;
    if (!parse_string(value, text)) return false;
    field = std::move(text);
    return true;
}

bool set_bool(std::string_view value, bool &field) {
    return parse_bool(value, field);
}

// The string-valued keys of one record kind.
template <typename Record>
struct StringKey {
    const char *key;
    std::string Record::*field;
};

// 1 stored, 0 refused value, -1 not a string key of the record.
template <typename Record, size_t N>
int apply_string_key(Record &record, const StringKey<Record> (&keys)[N], const std::string &key,
                     std::string_view value) {
    // -1 lets the caller go on to try the record's typed keys; 0 means the key matched but its
    // value was not a valid string.
    for (const StringKey<Record> &entry : keys)
        if (key == entry.key) return set_string(value, record.*(entry.field)) ? 1 : 0;
    return -1;
}

// Each table lists only string fields; typed keys (booleans, integers, addresses) are handled by
// the apply_*_key functions that follow.
const StringKey<Package> kPackageKeys[] = {
    {"id", &Package::id},
    {"version", &Package::version},
    {"name", &Package::name},
    {"author", &Package::author},
    {"description", &Package::description},
    {"license", &Package::license},
};
const StringKey<Target> kTargetKeys[] = {
    {"game_id", &Target::game_id},
    {"rom_sha256", &Target::rom_sha256},
};
const StringKey<Feature> kFeatureKeys[] = {
    {"id", &Feature::id},
    {"name", &Feature::name},
    {"description", &Feature::description},
    {"group", &Feature::group},
};
const StringKey<Option> kOptionKeys[] = {
    {"feature", &Option::feature},         {"id", &Option::id},       {"label", &Option::label},
    {"description", &Option::description}, {"group", &Option::group},
};
const StringKey<Choice> kChoiceKeys[] = {
    {"value", &Choice::value},
    {"label", &Choice::label},
};
const StringKey<Resource> kResourceKeys[] = {
    {"feature", &Resource::feature},
    {"id", &Resource::id},
    {"label", &Resource::label},
    {"description", &Resource::description},
    {"format", &Resource::format},
    {"identity", &Resource::identity},
    {"normalized_sha1", &Resource::normalized_sha1},
    {"sha256", &Resource::sha256},
    {"normalized_sha256", &Resource::normalized_sha256},
    {"shared_key", &Resource::shared_key},
    {"file_patterns", &Resource::file_patterns},
    {"file_description", &Resource::file_description},
};
const StringKey<VariantDecl> kVariantKeys[] = {
    {"feature", &VariantDecl::feature},
    {"id", &VariantDecl::id},
    {"display_name", &VariantDecl::display_name},
    {"module", &VariantDecl::module},
    {"save_namespace", &VariantDecl::save_namespace},
    {"selector_group", &VariantDecl::selector_group},
    {"source_rom", &VariantDecl::source_rom},
    {"patch", &VariantDecl::patch},
};
const StringKey<PatchDecl> kPatchKeys[] = {
    {"feature", &PatchDecl::feature},
    {"id", &PatchDecl::id},
    {"file", &PatchDecl::file},
    {"target_sha256", &PatchDecl::target_sha256},
};

// Any key not named here refuses the line, so an unknown package key fails the whole manifest.
bool apply_package_key(Package &package, const std::string &key, std::string_view value) {
    int result = apply_string_key(package, kPackageKeys, key, value);
    if (result >= 0) return result == 1;
    std::string text;
    if (key == "format_version") {
        int64_t version = 0;
        // Only format version 1 is accepted; 2 or a non-integer refuses the line.
        if (!parse_int(value, version) || version != 1) return false;
        package.format_version = 1;
        return true;
    }
    // resolver and save_compatibility are checked but not stored: resolver must be exactly
    // "declarative", and save_compatibility may be any string.
    if (key == "resolver") return parse_string(value, text) && text == "declarative";
    if (key == "save_compatibility") return parse_string(value, text);
    return false;
}

bool apply_feature_key(Feature &feature, const std::string &key, std::string_view value) {
    int result = apply_string_key(feature, kFeatureKeys, key, value);
    if (result >= 0) return result == 1;
    if (key == "default_enabled") return set_bool(value, feature.default_enabled);
    if (key == "presentation_only") return set_bool(value, feature.presentation_only);
    return false;
}

// The default kind: a string, else a boolean, else an integer, as text.
bool parse_default(std::string_view value, std::string &out) {
    std::string text;
    bool flag = false;
    int64_t number = 0;
    if (parse_string(value, text)) {
        out = std::move(text);
    } else if (parse_bool(value, flag)) {
        out = flag ? "true" : "false";
    } else if (parse_int(value, number)) {
        out = std::to_string(number);
    } else {
        return false;
    }
    return true;
}

bool apply_option_key(Option &option, const std::string &key, std::string_view value) {
    int result = apply_string_key(option, kOptionKeys, key, value);
    if (result >= 0) return result == 1;
    // The type must be one of the three names; any other name refuses the line.
    if (key == "type") {
        std::string text;
        if (!parse_string(value, text)) return false;
        if (text == "boolean")
            option.type = kOptionBoolean;
        else if (text == "choice")
            option.type = kOptionChoice;
        else if (text == "integer")
            option.type = kOptionInteger;
        else
            return false;
        return true;
    }
    if (key == "default") return parse_default(value, option.default_value);
    // min, max and step are stored as read; how they relate to each other is not checked here.
    if (key == "min") return parse_int(value, option.min);
    if (key == "max") return parse_int(value, option.max);
    if (key == "step") return parse_int(value, option.step);
    return false;
}

bool apply_resource_key(Resource &resource, const std::string &key, std::string_view value) {
    int result = apply_string_key(resource, kResourceKeys, key, value);
    if (result >= 0) return result == 1;
    if (key == "size") {
        int64_t size = 0;
        // Zero or a negative size refuses the line.
        if (!parse_int(value, size) || size <= 0) return false;
        resource.size = size;
        return true;
    }
    if (key == "required") return set_bool(value, resource.required);
    return false;
}

// ADDRESS=VALUE, each side a number.
bool parse_pair(std::string_view text, uint32_t &address, uint32_t &value) {
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    return parse_hex_u32(text.substr(0, eq), address) && parse_hex_u32(text.substr(eq + 1), value);
}

// The value is a quoted, comma-separated list. Empty pieces are skipped, so "a=b,,c=d" and a
// trailing comma are fine. Each address must fit in 24 bits, each byte in 0xFF, and there may be
// at most kMaxBootPokes entries. The list is cleared first, so a second boot_pokes line replaces
// the first.
bool parse_boot_pokes(std::string_view value, std::vector<BootPoke> &pokes) {
    std::string text;
    if (!parse_string(value, text)) return false;
    pokes.clear();
    std::string_view rest = text;
    while (true) {
        size_t comma = rest.find(',');
        std::string piece = trim(rest.substr(0, comma));
        if (!piece.empty()) {
            uint32_t address = 0, byte = 0;
            if (!parse_pair(piece, address, byte) || address > 0xFFFFFF || byte > 0xFF)
                return false;
            if (pokes.size() >= kMaxBootPokes) return false;
            pokes.push_back(BootPoke{address, (uint8_t)byte});
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return true;
}

bool apply_variant_key(VariantDecl &variant, const std::string &key, std::string_view value) {
    int result = apply_string_key(variant, kVariantKeys, key, value);
    if (result >= 0) return result == 1;
    if (key == "selector_order") return parse_int(value, variant.selector_order);
    if (key == "selector_wram") {
        std::string text;
        uint32_t address = 0, byte = 0;
        if (!parse_string(value, text) || !parse_pair(text, address, byte)) return false;
        // The address must be at most 0x1FFFF, so "0x1FFFF=0xFF" is the highest pair accepted.
        if (address > 0x1FFFF || byte > 0xFF) return false;
        variant.has_selector_wram = true;
        variant.selector_wram_address = address;
        variant.selector_wram_value = (uint8_t)byte;
        return true;
    }
    if (key == "boot_pokes") return parse_boot_pokes(value, variant.boot_pokes);
    if (key == "boot_entry") {
        uint32_t entry = 0;
        // Accepted bare or quoted, in any base parse_hex_u32 reads, and it must be below 0x1000000
        // (24 bits).
        if (!parse_hex_u32(value, entry) || entry >= 0x1000000) return false;
        variant.boot_entry = entry;
        return true;
    }
    return false;
}

// Package is both the starting section and the section set once a plugin is settled.
enum class Section { Package, Target, Feature, Option, Choice, Plugin, Resource, Variant, Patch };

// One read of one manifest.
class ManifestReader {
  public:
    ManifestReader(Package &package, std::string *error) : package_(package), error_(error) {}

    // Lines are split on '\n' only; a trailing '\r' is dropped by trim. A last line without a
    // newline is still read, and the empty line after a final newline is skipped. A plugin still
    // pending at the end is settled before the checks. The checks stop at the first failure, and
    // check_variants runs last because it looks up resources and patches.
    bool read(std::string_view text) {
        uint64_t line_number = 0;
        size_t pos = 0;
        while (true) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            ++line_number;
            if (!read_line(text.substr(pos, end - pos), line_number)) return false;
            if (end == text.size()) break;
            pos = end + 1;
        }
        if (!settle_plugin()) return false;
        return check_package() && check_targets() && check_features() && check_options() &&
               check_resources() && check_patches() && check_variants();
    }

  private:
    // Only the message is kept, and `error_` may be null.
    bool fail(std::string message) {
        if (error_) *error_ = std::move(message);
        return false;
    }

    // The comment is cut before trimming. A header needs "[[" and "]]" around something, so "[[]]"
    // reaches start_section with an empty name and fails there. A single-bracket "[x]" has no '='
    // and fails as an invalid line. Because the split is at the first '=', a value may itself
    // contain '='.
    bool read_line(std::string_view raw, uint64_t line_number) {
        std::string line = trim(cut_comment(raw));
        if (line.empty()) return true;
        if (line.size() > 3 && line.compare(0, 2, "[[") == 0 &&
            line.compare(line.size() - 2, 2, "]]") == 0)
            return start_section(trim(std::string_view(line).substr(2, line.size() - 4)));
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("invalid manifest line " + std::to_string(line_number));
        std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        if (!apply_key(key, value))
            return fail("invalid or unsupported manifest field '" + key + "' on line " +
                        std::to_string(line_number));
        return true;
    }

    // A [[plugin]] being left is settled first, so its feature must be declared earlier in the
    // text. Each record header appends a fresh record for the following keys to fill.
    // "option.choice" attaches to the most recent option, and "external_rom" is another name for a
    // resource.
    bool start_section(const std::string &name) {
        if (section_ == Section::Plugin && !settle_plugin()) return false;
        if (name == "target") {
            section_ = Section::Target;
            package_.targets.emplace_back();
        } else if (name == "feature") {
            section_ = Section::Feature;
            package_.features.emplace_back();
        } else if (name == "option") {
            section_ = Section::Option;
            package_.options.emplace_back();
        } else if (name == "option.choice") {
            if (package_.options.empty()) return fail("option.choice appears before option");
            section_ = Section::Choice;
            package_.options.back().choices.emplace_back();
        } else if (name == "plugin") {
            section_ = Section::Plugin;
            plugin_feature_.clear();
            plugin_id_.clear();
        } else if (name == "resource" || name == "external_rom") {
            section_ = Section::Resource;
            package_.resources.emplace_back();
        } else if (name == "variant") {
            section_ = Section::Variant;
            package_.variants.emplace_back();
        } else if (name == "patch") {
            section_ = Section::Patch;
            package_.patches.emplace_back();
        } else {
            return fail("unsupported manifest section [[" + name + "]]");
        }
        return true;
    }

    // Binds the pending [[plugin]] to a feature read earlier.
    bool settle_plugin() {
        if (section_ != Section::Plugin) return true;
        section_ = Section::Package; // settled once
        if (plugin_feature_.empty() && plugin_id_.empty()) return true;
        for (Feature &feature : package_.features) {
            if (feature.id != plugin_feature_) continue;
            if (!valid_id(plugin_id_)) break;
            feature.plugins.push_back(plugin_id_);
            plugin_feature_.clear();
            plugin_id_.clear();
            return true;
        }
        return fail("plugin has an invalid feature or id");
    }

    // Keys always go to the last record appended, which start_section created. Target, Choice and
    // Patch have only string keys, so any result other than 1 is a refusal.
    bool apply_key(const std::string &key, std::string_view value) {
        switch (section_) {
        case Section::Package: return apply_package_key(package_, key, value);
        case Section::Target: {
            Target &target = package_.targets.back();
            return apply_string_key(target, kTargetKeys, key, value) == 1;
        }
        case Section::Feature: return apply_feature_key(package_.features.back(), key, value);
        case Section::Option: return apply_option_key(package_.options.back(), key, value);
        case Section::Choice: {
            Choice &choice = package_.options.back().choices.back();
            return apply_string_key(choice, kChoiceKeys, key, value) == 1;
        }
        case Section::Plugin:
            if (key == "feature") return set_string(value, plugin_feature_);
            if (key == "id") return set_string(value, plugin_id_);
            return false;
        case Section::Resource: return apply_resource_key(package_.resources.back(), key, value);
        case Section::Variant: return apply_variant_key(package_.variants.back(), key, value);
        case Section::Patch: {
            PatchDecl &patch = package_.patches.back();
            return apply_string_key(patch, kPatchKeys, key, value) == 1;
        }
        }
        return false;
    }

    // A manifest needs format version 1, a valid id, a non-empty version and name, and at least
    // one target and one feature.
    bool check_package() {
        const Package &p = package_;
        if (p.format_version != 1 || !valid_id(p.id) || p.version.empty() || p.name.empty() ||
            p.targets.empty() || p.features.empty())
            return fail("manifest is missing required package fields");
        return true;
    }

    // Each target needs a game_id and a 64-digit lower-case rom_sha256.
    bool check_targets() {
        for (const Target &target : package_.targets)
            if (target.game_id.empty() || !is_lower_hex(target.rom_sha256, 64))
                return fail("manifest has an invalid target");
        return true;
    }

    // Feature ids must be unique within the package.
    bool check_features() {
        std::set<std::string> seen;
        for (const Feature &feature : package_.features)
            if (!valid_id(feature.id) || feature.name.empty() || !seen.insert(feature.id).second)
                return fail("manifest has an invalid or duplicate feature");
        return true;
    }

    // Options are unique per (feature, id) pair, so two features may share an option id. The
    // default must pass validate_option_value for its option. A choice option needs at least one
    // choice, and every choice needs both a value and a label.
    bool check_options() {
        std::set<std::pair<std::string, std::string>> seen;
        for (const Option &option : package_.options) {
            if (!find_feature(package_, option.feature) || !valid_id(option.id) ||
                option.label.empty() || !seen.emplace(option.feature, option.id).second)
                return fail("manifest has an invalid option");
            std::string message;
            if (!validate_option_value(option, option.default_value, &message))
                return fail(message.empty() ? "manifest has an invalid option" : message);
            if (option.type != kOptionChoice) continue;
            bool valid = !option.choices.empty();
            for (const Choice &choice : option.choices)
                if (choice.value.empty() || choice.label.empty()) valid = false;
            if (!valid) return fail("choice option has no valid choices");
        }
        return true;
    }

    // This check also fills defaults, which is why the resources are taken by non-const reference.
    // Resource ids are unique per feature.
    bool check_resources() {
        std::set<std::pair<std::string, std::string>> seen;
        for (Resource &resource : package_.resources) {
            if ((!resource.shared_key.empty() && !valid_id(resource.shared_key)) ||
                (!resource.normalized_sha256.empty() &&
                 !is_lower_hex(resource.normalized_sha256, 64)))
                return fail("manifest has an invalid shared resource key or sha256");
            if (!find_feature(package_, resource.feature) || !valid_id(resource.id) ||
                resource.label.empty() || !seen.emplace(resource.feature, resource.id).second)
                return fail("manifest has an invalid resource");
            if (!resource.normalized_sha1.empty() && !is_lower_hex(resource.normalized_sha1, 40))
                return fail("manifest has an invalid resource sha1");
            if (!resource.sha256.empty() && !is_lower_hex(resource.sha256, 64))
                return fail("manifest has an invalid resource sha256");
            // For example, format "n64" with no patterns gets "*.z64,*.v64,*.n64", an empty format
            // gets "*", and "folder" keeps empty patterns. Because the n64 branch sets both fields
            // first, the generic branch that follows leaves them alone.
            if (resource.format == "n64") {
                if (resource.file_patterns.empty()) resource.file_patterns = "*.z64,*.v64,*.n64";
                if (resource.file_description.empty())
                    resource.file_description = "Nintendo 64 ROM";
            }
            if (resource.format != "directory" && resource.format != "folder") {
                if (resource.file_patterns.empty()) resource.file_patterns = "*";
                if (resource.file_description.empty()) resource.file_description = "Owner resource";
            }
        }
        return true;
    }

    // The patch file must be a relative path: "patches/a.bps" passes, while "../a.bps", "C:a.bps"
    // and "/a.bps" are refused. target_sha256 is optional, but when present it must be 64
    // lower-case digits.
    bool check_patches() {
        std::set<std::pair<std::string, std::string>> seen;
        for (const PatchDecl &patch : package_.patches) {
            const std::string &file = patch.file;
            bool file_ok = !file.empty() && file.find("..") == std::string::npos &&
                           file.find(':') == std::string::npos && file[0] != '/' && file[0] != '\\';
            if (!file_ok || !find_feature(package_, patch.feature) || !valid_id(patch.id) ||
                !seen.emplace(patch.feature, patch.id).second)
                return fail("manifest has an invalid patch");
            if (!patch.target_sha256.empty() && !is_lower_hex(patch.target_sha256, 64))
                return fail("manifest has an invalid patch target_sha256");
        }
        return true;
    }

    bool declares_patch(const std::string &feature, const std::string &id) const {
        for (const PatchDecl &patch : package_.patches)
            if (patch.feature == feature && patch.id == id) return true;
        return false;
    }

    // Variant ids are unique across the whole package, not just per feature. display_name and
    // save_namespace default to the id. A source_rom or patch must belong to the variant's own
    // feature.
    bool check_variants() {
        std::set<std::string> seen;
        for (VariantDecl &variant : package_.variants) {
            if (!find_feature(package_, variant.feature) || !valid_id(variant.id) ||
                variant.module.empty() || !seen.insert(variant.id).second)
                return fail("manifest has an invalid or duplicate variant");
            if (variant.display_name.empty()) variant.display_name = variant.id;
            if (variant.save_namespace.empty()) variant.save_namespace = variant.id;
            if (!variant.source_rom.empty() &&
                !find_resource(package_, variant.feature, variant.source_rom))
                return fail("variant '" + variant.id +
                            "' names a source_rom that is not an external_rom of its feature");
            if (!variant.patch.empty() && !declares_patch(variant.feature, variant.patch))
                return fail("variant '" + variant.id +
                            "' names a patch that is not declared by its feature");
        }
        return true;
    }

    Package &package_;
    std::string *error_;
    Section section_ = Section::Package;
    std::string plugin_feature_; // the pending [[plugin]] reference
    std::string plugin_id_;
};

} // namespace

// Quotes are tracked so that a '#' inside a string is kept, and a backslash inside a string skips
// the next character so that \" does not end it. For example, `name = "a#b" # note` becomes `name
// = "a#b" `.
std::string_view cut_comment(std::string_view line) {
    bool in_string = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (in_string && c == '\\') {
            ++i;
        } else if (c == '"') {
            in_string = !in_string;
        } else if (!in_string && c == '#') {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

bool parse_string(std::string_view text, std::string &out) {
    std::string value = trim(text);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    out.clear();
    size_t last = value.size() - 1; // the closing quote
    for (size_t i = 1; i < last; ++i) {
        char c = value[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // For example, "abc\" is refused, because its backslash would escape the closing quote.
        if (++i >= last) return false; // a backslash before the closing quote
        switch (value[i]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        default: return false;
        }
    }
    return true;
}

// Only the lower-case words true and false are accepted.
bool parse_bool(std::string_view text, bool &out) {
    std::string value = trim(text);
    if (value == "true")
        out = true;
    else if (value == "false")
        out = false;
    else
        return false;
    return true;
}

// Only decimal digits with an optional sign are read: no hexadecimal and no underscores, and a
// lone sign is refused. The overflow test relies on magnitude*10+digit ≤ limit exactly when
// magnitude ≤ (limit-digit)/10. So "9223372036854775808" is refused, while "-9223372036854775808"
// is accepted.
bool parse_int(std::string_view text, int64_t &out) {
    std::string value = trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    if (i == value.size()) return false;
    // The magnitude in unsigned arithmetic, so that -2^63 fits.
    const uint64_t limit = negative ? (uint64_t)1 << 63 : ((uint64_t)1 << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < value.size(); ++i) {
        int digit = digit_value(value[i], 10);
        if (digit < 0) return false;
        if (magnitude > (limit - (uint64_t)digit) / 10) return false;
        magnitude = magnitude * 10 + (uint64_t)digit;
    }
    // The negation is done in unsigned arithmetic, modulo 2^64, so a magnitude of 2^63 comes out
    // as the most negative int64_t.
    out = negative ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
    return true;
}

// Accepts a bare or a quoted number, with an optional '+' but no minus. The base comes from the
// prefix: "0x10" gives 16, "010" gives 8, "10" gives 10, and a lone "0" stays decimal. The range
// is checked after each digit, which cannot overflow 64 bits since at most 0xFFFFFFFF*16+15 is
// reached.
bool parse_hex_u32(std::string_view text, uint32_t &out) {
    std::string value = trim(text);
    if (value.size() >= 2 && value[0] == '"') {
        std::string inner;
        if (!parse_string(value, inner)) return false;
        value = trim(inner);
    }
    if (value.empty() || value[0] == '\'') return false;
    size_t i = 0;
    if (value[i] == '+') ++i;
    unsigned base = 10;
    if (value.size() - i >= 2 && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (value.size() - i >= 2 && value[i] == '0') {
        base = 8;
        i += 1;
    }
    // A bare "0x" leaves no digits and is refused.
    if (i == value.size()) return false;
    uint64_t number = 0;
    for (; i < value.size(); ++i) {
        int digit = digit_value(value[i], base);
        if (digit < 0) return false;
        number = number * base + (uint64_t)digit;
        if (number > 0xFFFFFFFFu) return false;
    }
    out = (uint32_t)number;
    return true;
}

// On failure `package` may already hold some of the fields that were read.
bool read_manifest_text(std::string_view text, Package &package, std::string *error) {
    ManifestReader reader(package, error);
    return reader.read(text);
}

// The error names the path when the file cannot be opened. Otherwise the whole file is read into
// memory in 16 KiB chunks before parsing.
bool read_manifest(const std::filesystem::path &path, Package &package, std::string *error) {
    FILE *file = platform_open_regular(path.c_str());
    if (!file) {
        if (error) *error = "cannot open manifest: " + path.string();
        return false;
    }
    // A read error ends the text where it happened, as the end of the file.
    std::string text;
    char chunk[16384];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, got);
    fclose(file);
    return read_manifest_text(text, package, error);
}

} // namespace Quarnel
