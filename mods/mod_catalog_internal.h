// The mod catalog's records and the operations the files of mods/ share:
// the one `Runtime`, the installed package versions read from their
// "manifest.toml", the player's selection, validation results, the id rule,
// the manifest reader with its value parsers, and the option-value check.
//
// Private to mods/ (and its tests): the host, the runtime and game code
// reach the catalog only through the C entry points of mod_catalog.h and
// mod_runtime.h. Every ordered map compares its keys byte by byte as
// unsigned bytes, a shorter prefix first (std::string's own order), and
// every walk follows that order. The catalog takes no lock: main thread only.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace Quarnel {

// ---------------------------------------------------------------- records

// A registered plugin's activation function; it may only register hooks
// and ask for battery RAM.
typedef void (*ModPluginActivate)(void);

struct Target {
    std::string game_id;
    std::string rom_sha256;
};

struct Feature {
    std::string id;
    std::string name;
    std::string description;
    std::string group = "General";
    bool default_enabled = false;
    bool presentation_only = false;
    // In the order the [[plugin]] sections name them; repeats kept.
    std::vector<std::string> plugins;
};

struct Choice {
    std::string value;
    std::string label;
};

enum OptionType : int32_t { kOptionBoolean = 0, kOptionChoice = 1, kOptionInteger = 2 };

struct Option {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group;
    int32_t type = kOptionBoolean;
    std::string default_value = "false";
    int64_t min = 0;
    int64_t max = 1;
    int64_t step = 1;
    std::vector<Choice> choices;
};

// Written by both [[resource]] and [[external_rom]]. A `format` of exactly
// "directory" or "folder" stands for a folder, anything else for a file.
struct Resource {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string format;
    std::string identity;
    std::string normalized_sha1;
    std::string normalized_sha256;
    std::string shared_key;
    std::string file_patterns;
    std::string file_description;
    int64_t size = 0; // 0: not given
    bool required = true;
    std::string sha256;
};

struct BootPoke {
    uint32_t address = 0; // at most 0xFFFFFF
    uint8_t value = 0;
};

enum { kMaxBootPokes = 8 };

struct VariantDecl {
    std::string feature;
    std::string id;
    std::string display_name;
    std::string module;
    std::string save_namespace;
    std::string selector_group;
    int64_t selector_order = 0;
    bool has_selector_wram = false;
    uint32_t selector_wram_address = 0; // at most 0x1FFFF
    uint8_t selector_wram_value = 0;
    std::string source_rom;
    std::string patch;
    std::vector<BootPoke> boot_pokes; // at most kMaxBootPokes
    uint32_t boot_entry = 0;          // below 0x1000000
};

struct PatchDecl {
    std::string feature;
    std::string id;
    std::string file;
    std::string target_sha256;
};

// One installed version of one package.
struct Package {
    bool engine_owned = false;
    int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::string description;
    std::string license;
    std::filesystem::path root; // packages/<id>/<version>; empty when built in
    std::vector<Target> targets;
    std::vector<Feature> features;   // manifest order
    std::vector<Option> options;     // manifest order
    std::vector<Resource> resources; // manifest order
    std::vector<VariantDecl> variants;
    std::vector<PatchDecl> patches;
};

struct FeatureSelection {
    bool enabled = false;
    // True once the player or an automatic rule has set `enabled`; while
    // false, `enabled` mirrors the feature's default.
    bool is_explicit = false;
    std::map<std::string, std::string> values;    // option id -> value text
    std::map<std::string, std::string> resources; // resource id -> chosen path
};

struct PackageSelection {
    std::string version; // empty: no version chosen yet
    std::map<std::string, FeatureSelection> features;
};

struct Diagnostic {
    std::string package_id;
    std::string feature_id;
    std::string other_package_id;
    std::string other_feature_id;
    std::string code; // "target:", "resource:", "plugin:" or "variant:" and the subject
    std::string message;
};

// An enabled feature's plugin bound to its registered code.
struct ResolvedPlugin {
    std::string plugin;
    std::string package_id;
    std::string feature_id;
    ModPluginActivate activate = nullptr;
};

struct RegisteredPlugin {
    ModPluginActivate activate = nullptr;
    bool presentation = false;
};

struct Validation {
    bool ok = true;
    std::vector<Diagnostic> diagnostics; // in the order raised
    std::vector<ResolvedPlugin> plugins; // ascending by plugin name
};

typedef std::map<std::string, Package> PackageVersions; // version -> package

// The one catalog of the process.
struct Runtime {
    std::filesystem::path mods_dir;
    std::string game_id;
    std::string rom_sha256;
    std::map<std::string, PackageVersions> packages;
    std::map<std::string, PackageSelection> selections;
    std::map<std::string, PackageSelection> saved_selections;
    bool temporary = false;
    std::map<std::string, std::string> shared_resources; // shared key -> path
    Validation validation;
    Validation committed;
    std::string last_error;
    // Why the last successful commit could not write "state.toml" (a
    // read-only or full mods folder): the choices were played all the same.
    // Empty when they were saved.
    std::string state_not_saved;
    // The text save_state would write for the choices "state.toml" holds:
    // as read at the start (empty when there was no file, or a damaged one)
    // or as last written. A save of the same choices leaves the file alone.
    std::string state_on_disk;
    bool initialized = false;
    std::string cosmetic_allow;
    std::map<std::string, std::string> digest_cache; // "id@version" -> digest
    std::map<std::string, bool> claim_cache;         // "id@version" -> verdict
};

// ---------------------------------------------------------------- the catalog

// The one instance, created on first use.
Runtime &state();

// The id rule of every package, feature, option, resource, plugin, variant
// and patch id and shared key: 1 to 96 bytes of a-z, 0-9, '-', '.', '_',
// neither first nor last byte '.'.
bool valid_id(std::string_view text);

extern const char kCoveragePackageId[]; // "quarnel.diagnostics.coverage"
extern const char kCoverageFeatureId[]; // "capture"

// The engine-owned coverage package every catalog holds, targeting the
// runtime's own game id and ROM digest.
Package coverage_package(const Runtime &runtime);

// ---------------------------------------------------------------- manifests

// Reads one "manifest.toml" into `package` (passed in its default state):
// true when the file passes every check, with the defaults filled; else
// false with the first failure's message in `*error` (when given), the
// package partly filled. Leaves `root` and `engine_owned` alone.
bool read_manifest(const std::filesystem::path &path, Package &package, std::string *error);
// The same over the file's bytes, already read.
bool read_manifest_text(std::string_view text, Package &package, std::string *error);

// The line up to a '#' outside double quotes; inside quotes a backslash
// hides the byte after it.
std::string_view cut_comment(std::string_view line);
// The text without leading and trailing space, tab, line feed, vertical tab,
// form feed and carriage return.
std::string trim(std::string_view text);
// A double-quoted string with the escapes \" \\ \n \r \t. `out` is emptied
// once both quotes are found and filled while reading, so a failure may
// leave part of the text behind.
bool parse_string(std::string_view text, std::string &out);
// Exactly "true" or "false"; `out` written only on success.
bool parse_bool(std::string_view text, bool &out);
// A whole base-10 signed 64-bit integer; `out` written only on success.
bool parse_int(std::string_view text, int64_t &out);
// A number below 2^32 in C notation (0x hexadecimal, leading 0 octal, else
// decimal), bare or inside double quotes; `out` written only on success.
bool parse_hex_u32(std::string_view text, uint32_t &out);

// ---------------------------------------------------------------- options

// True when `value` is accepted for the option's kind; else false with the
// option's label and the reason in `*error` (when given).
bool validate_option_value(const Option &option, std::string_view value, std::string *error);

// The option's current value: the selection's stored text, else its default.
// Creates the package's and the feature's selection entries when missing.
std::string option_current_value(Runtime &runtime, const Package &package, const Option &option);

// ---------------------------------------------------------------- queries

const Feature *find_feature(const Package &package, std::string_view feature_id);
const Option *find_option(const Package &package, std::string_view feature_id,
                          std::string_view option_id);
const Resource *find_resource(const Package &package, std::string_view feature_id,
                              std::string_view resource_id);

// The version of the package in use: the selected one when it is installed,
// else the installed version whose text sorts last. Null when none.
const Package *selected_package(const Runtime &runtime, std::string_view package_id);

// The feature's selection entry, creating it (and the package's, whose empty
// version becomes the package's) when missing.
FeatureSelection &feature_selection(Runtime &runtime, const Package &package,
                                    const std::string &feature_id);

// The version in use of every installed package id, in id order.
std::vector<const Package *> selected_packages(const Runtime &runtime);
// Every feature of those versions, in id and then manifest order.
std::vector<std::pair<const Package *, const Feature *>> selected_features(const Runtime &runtime);
// selected_packages without the built-in package unless coverage capture is
// exposed or switched on.
std::vector<const Package *> visible_packages(const Runtime &runtime);

// Whether the feature is enabled: the player's choice once made, else its
// default (stored into the selection). The built-in feature passes the
// choice to coverage capture, whose switch answers.
bool feature_enabled(Runtime &runtime, const Package &package, const Feature &feature);

// The resource stands for a folder ("directory" or "folder").
bool resource_is_directory(const Resource &resource);
// The chosen path of the resource, empty when none; a shared key adopts the
// path another selected package chose for it and remembers it.
std::string resource_path(Runtime &runtime, const Package &package, const Feature &feature,
                          const Resource &resource);

// Switches off every other enabled feature that claims one of the feature's
// plugins.
void deselect_plugin_rivals(Runtime &runtime, const Package &package, const Feature &feature);
// Whether the feature may call itself presentation-only: every plugin
// registered as a presentation plugin, and nothing in the package beside its
// manifest. A refusal of a claim is explained on standard error.
bool claim_admissible(Runtime &runtime, const Package &package, const Feature &feature);

// The text as a double-quoted state-file string that parse_string reads back.
std::string quote_toml(std::string_view text);

// ---------------------------------------------------------------- validation

// Whether the choices can be played: diagnostics, verdict and the plugins a
// commit would activate.
Validation validate(Runtime &runtime);
// Whether one of the package's targets is the catalog's game and ROM.
bool supports_catalog_target(const Runtime &runtime, const Package &package);
// What a package that does not support the catalog's target is made for:
// its games' ids joined by ", ", or "another ROM of <game id>" when it names
// the catalog's game with other ROMs only.
std::string package_made_for(const Runtime &runtime, const Package &package);
// Replaces the runtime's `validation` with a fresh one.
void refresh_validation();
// The verdict on one chosen path of a resource, with its status text.
bool validate_resource_file(const Resource &resource, const std::string &path, std::string *status);
// The SHA-256 of a file (without a 512-byte copier header) as 64 lower-case
// hexadecimal digits.
bool sha256_file(const std::filesystem::path &path, std::string &digest, std::string *error);
// The whole file, at most 256 MiB.
bool read_file(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string *error);

// ---------------------------------------------------------------- package archives

// Installs a ".snesmod" archive as packages/<id>/<version> of the mods
// folder; with `replace` an installed version of that id and version is
// replaced. A package whose id or version is longer than the launcher's
// rows hold, or whose targets are all another game or another ROM, is
// refused. Neither rescans nor changes the selection. False
// with one message in `error`; the package store is then as it was.
bool install_archive(Runtime &runtime, const std::filesystem::path &archive, std::string &id,
                     std::string &version, std::string &error, bool replace);
// Whether an archive entry name (backslashes already "/", one trailing "/"
// removed) stays inside the folder it is extracted to, under that same name:
// a name still holding a backslash is refused.
bool safe_archive_name(std::string_view name);
// Whether a package version can name one folder inside its id folder: not
// empty, "." or "..", no separator, drive prefix, NUL or control byte (which
// would cut or alter the path the system sees).
bool usable_version_folder(const std::string &version);
// Puts back or removes what an interrupted install, transfer or state write
// left in the mods folder (mod_leftovers.cpp), one line on standard error
// for each; answers how many were tidied.
int remove_mod_leftovers(const std::filesystem::path &mods_dir);
// The current system time in nanoseconds since 1970 as decimal digits: the
// suffix that makes the names of temporary files and folders unique.
std::string nanosecond_stamp();
// Decodes one raw DEFLATE stream that must yield exactly `expected` bytes.
bool inflate_deflate(const uint8_t *compressed, size_t length, size_t expected,
                     std::vector<uint8_t> &out);

// Appends the stored archive of every file below `root` to `bytes` (callers
// pass an empty vector): entries sorted by path, every time, attribute and
// optional field zero, so the bytes depend only on the files' relative paths
// and contents. False with one message in `*error` (when given); `bytes`
// then holds a partial archive to throw away.
bool zip_store_tree(const std::filesystem::path &root, std::vector<uint8_t> &bytes,
                    std::string *error);
// Append a little-endian value.
void put16(std::vector<uint8_t> &bytes, uint16_t value);
void put32(std::vector<uint8_t> &bytes, uint32_t value);
// A 32-byte digest as 64 lower-case hexadecimal digits.
std::string hex32(const uint8_t digest[32]);
// The package digest of an installed version: the SHA-256 of its stored
// archive, as hex32 writes it. Cached in `digest_cache` for the life of the
// catalog, failures too (they are not retried).
bool package_digest(Runtime &runtime, const std::string &id, const std::string &version,
                    std::string &digest);
// Forgets the cached digest and presentation-only verdict of a version whose
// folder this program has just replaced or deleted.
void forget_package_version(Runtime &runtime, const std::string &id, const std::string &version);

// ---------------------------------------------------------------- flat entry points

// Copies the text into a caller's buffer when it is given with a non-zero
// capacity, cut to capacity - 1 bytes and a NUL; answers the whole length.
size_t copy_text(std::string_view text, char *buffer, size_t capacity);

// ---------------------------------------------------------------- netplay mod sets

// Whether the package version is on the cosmetic allowlist: an entry
// "id@version" (blanks around it ignored), or "id@version#digest" whose
// digest equals the package digest ignoring case. A digest that cannot be
// computed ends the search: not allowed.
bool cosmetic_allowed(Runtime &runtime, const Package &package);

// ---------------------------------------------------------------- start-up and state file

// Opens the catalog of `mods_dir` for the target: installed packages, the
// choices of "state.toml", validation and the declared variants. False with
// the reason in `last_error` and `*error` (when given).
bool mod_runtime_initialize(const std::filesystem::path &mods_dir, const std::string &game_id,
                            const std::string &rom_sha256, std::string *error);
// Creates `path` and the folders above it as platform_make_folders does (the
// owner may always list, enter and write them, whatever the umask); the
// reason as an error code, empty when the folder is there.
std::error_code make_folders(const std::filesystem::path &path);
// Rebuilds `packages` from mods_dir/packages/<id>/<version>/manifest.toml
// and adds the built-in package; false with the reason in `error`.
bool scan(Runtime &runtime, std::string &error);
// The selection "state.toml" records: the live one, or while a temporary
// selection is in force the saved one with the live resource maps.
std::map<std::string, PackageSelection> selection_to_save(const Runtime &runtime);
// The bytes of "state.toml" for the selection and shared paths.
std::string state_file_text(const std::map<std::string, PackageSelection> &selections,
                            const std::map<std::string, std::string> &shared_resources);
// Writes mods_dir/state.toml through a temporary beside it, unless the file
// holds these choices already (see Runtime::state_on_disk); false with the
// reason in `error`.
bool save_state(Runtime &runtime, std::string &error);
// Applies the lines of a "state.toml" to `selections` and `shared_resources`.
void read_state_text(Runtime &runtime, std::string_view text);
// Before a damaged "state.toml" (bytes this program never writes: NUL bytes,
// a statement that is neither a header nor "key = value" of the format's
// kinds) is read and later written over with
// what could be read of it, its bytes are kept beside it and a line on
// standard error names both files. False, with a line, when no copy can be
// kept: the catalog is then not opened and the file stays as it is.
// `whole` tells whether the file was whole (nothing to keep).
bool keep_damaged_state(const std::filesystem::path &path, std::string_view text, bool *whole);
// Copies every live feature's resource map over the same entry of `saved`.
void merge_live_resources(const std::map<std::string, PackageSelection> &live,
                          std::map<std::string, PackageSelection> &saved);

// ---------------------------------------------------------------- commit

// Proves the ROM, validates, saves the choices, freezes the plugins, sets
// QUARNEL_MSU1 and declares the variants; false with the reason in
// `last_error` and `*error` (when given). Nothing while not initialised.
bool mod_runtime_commit(const std::filesystem::path &rom_path, std::string *error);
// Declares every variant of every package's version in use to the
// content-variant registry, after removing the previously declared ones.
void publish_variants(Runtime &runtime);

// ---------------------------------------------------------------- hooks

// Every plugin the executable registered, by name.
std::map<std::string, RegisteredPlugin> &registered_plugins();
// Runs the reset callbacks and then the committed plugins' activation
// functions, with fresh frame and APU-write hooks and no battery-RAM request.
void mod_runtime_activate_plugins();

} // namespace Quarnel
