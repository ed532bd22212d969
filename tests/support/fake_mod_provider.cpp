// The test mod provider of the launcher's mod pages (see fake_mod_provider.h).
#include "support/fake_mod_provider.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Each slot receives the table's user_data, which the constructor sets to the provider, and turns
// it back into the provider here.
FakeModProvider &self(void *ctx) {
    return *static_cast<FakeModProvider *>(ctx);
}

// Copies text into a fixed char array. snprintf truncates to N-1 characters and always ends with a
// terminator, so with N=4, "abcdef" becomes "abc". A null text becomes the empty string.
template <size_t N>
void put(char (&field)[N], const char *text) {
    snprintf(field, N, "%s", text ? text : "");
}

int count(void *ctx) {
    return static_cast<int>(self(ctx).features.size());
}

// Fails for any index outside the list and for the one index the test set in failed_reads_at. The
// default of -1 never matches, because negative indexes are already rejected.
int get(void *ctx, int index, RedavaLauncherCModFeature *out) {
    FakeModProvider &p = self(ctx);
    if (index < 0 || index >= count(ctx) || index == p.failed_reads_at) return 0;
    *out = p.features[static_cast<size_t>(index)].row;
    return 1;
}

// The pointer points into refuse_text, so it stays good only until the test changes that string.
const char *last_error(void *ctx) {
    return self(ctx).refuse_text.c_str();
}

// An unknown feature, or one marked refuse_enable, answers 0 and records no edit. On success `on`
// is stored as given, but the edit log writes any nonzero value as "1".
int enable(void *ctx, const char *package_id, const char *id, int on) {
    FakeModProvider &p = self(ctx);
    FakeModFeature *f = p.find(package_id, id);
    if (!f || f->refuse_enable) return 0;
    f->row.enabled = on;
    p.edits.push_back(std::string("enable ") + package_id + "/" + id + " " + (on ? "1" : "0"));
    return 1;
}

int option_get(void *ctx, const char *package_id, const char *id, int index,
               RedavaLauncherCModOption *out) {
    FakeModFeature *f = self(ctx).find(package_id, id);
    if (!f || index < 0 || index >= static_cast<int>(f->options.size())) return 0;
    *out = f->options[static_cast<size_t>(index)];
    return 1;
}

// The option is matched by its id. The stored value is cut to the field's size by put, but the
// edit log keeps the full text. An unknown option answers 0 and records nothing.
int set_option(void *ctx, const char *package_id, const char *id, const char *option,
               const char *value) {
    FakeModProvider &p = self(ctx);
    FakeModFeature *f = p.find(package_id, id);
    if (!f) return 0;
    for (RedavaLauncherCModOption &o : f->options)
        if (!strcmp(o.id, option)) {
            put(o.value, value);
            p.edits.push_back(std::string("option ") + package_id + "/" + id + "/" + option + " " +
                              value);
            return 1;
        }
    return 0;
}

// An unknown feature answers 0, the same as a known feature with no diagnostics; resource_count
// does the same.
int diagnostic_count(void *ctx, const char *package_id, const char *id) {
    FakeModFeature *f = self(ctx).find(package_id, id);
    return f ? static_cast<int>(f->diagnostics.size()) : 0;
}

int diagnostic_get(void *ctx, const char *package_id, const char *id, int index,
                   RedavaLauncherCModDiagnostic *out) {
    FakeModFeature *f = self(ctx).find(package_id, id);
    if (!f || index < 0 || index >= static_cast<int>(f->diagnostics.size())) return 0;
    *out = f->diagnostics[static_cast<size_t>(index)];
    return 1;
}

int resource_count(void *ctx, const char *package_id, const char *id) {
    FakeModFeature *f = self(ctx).find(package_id, id);
    return f ? static_cast<int>(f->resources.size()) : 0;
}

// The row as the provider reads it again: the status follows the file.
int resource_get(void *ctx, const char *package_id, const char *id, int index,
                 RedavaLauncherCModResource *out) {
    FakeModProvider &p = self(ctx);
    FakeModFeature *f = p.find(package_id, id);
    if (!f || index < 0 || index >= static_cast<int>(f->resources.size())) return 0;
    *out = f->resources[static_cast<size_t>(index)];
    // The status is worked out again from the stored chosen_path on every read, so creating or
    // deleting the file between reads changes the answer.
    struct stat st;
    const char *path = out->chosen_path;
    // An empty path gives path_ok 0 and an empty status. An existing file that is not listed in
    // wrong_paths gives 1 and "Selected". A path listed in wrong_paths always reports "File size
    // does not match", even when the file is missing. Only an unlisted missing file reports "File
    // not found".
    out->path_ok = path[0] && stat(path, &st) == 0 && !p.wrong_paths.count(path) ? 1 : 0;
    put(out->status, !path[0]                    ? ""
                     : out->path_ok              ? "Selected"
                     : p.wrong_paths.count(path) ? "File size does not match"
                                                 : "File not found");
    return 1;
}

// refuse_paths is checked before the resource is looked up. The path is stored without any check;
// its status appears only at the next resource_get.
int resource_set_path(void *ctx, const char *package_id, const char *id, const char *resource,
                      const char *path) {
    FakeModProvider &p = self(ctx);
    FakeModFeature *f = p.find(package_id, id);
    if (!f || p.refuse_paths) return 0;
    for (RedavaLauncherCModResource &r : f->resources)
        if (!strcmp(r.id, resource)) {
            put(r.chosen_path, path);
            p.edits.push_back(std::string("path ") + package_id + "/" + id + "/" + resource + " " +
                              path);
            return 1;
        }
    return 0;
}

} // namespace

// The memset leaves every slot that is not assigned below as null. user_data points at this
// object, which is why copying is deleted.
FakeModProvider::FakeModProvider() {
    memset(&table, 0, sizeof table);
    table.user_data = this;
    table.last_error = last_error;
    table.feature_count = count;
    table.feature_get = get;
    table.feature_option_get = option_get;
    table.feature_enable = enable;
    table.feature_set_option = set_option;
    table.diagnostic_count = diagnostic_count;
    table.diagnostic_get = diagnostic_get;
    table.feature_resource_count = resource_count;
    table.feature_resource_get = resource_get;
    table.feature_resource_set_path = resource_set_path;
    table.archive_extension = ".snesmod";
    table.archive_description = "Test packages (.snesmod)";
}

// The returned reference points into `features`. A later add may reallocate the vector and leave
// it dangling, and the same goes for pointers from find.
FakeModFeature &FakeModProvider::add(const char *package_id, const char *id, const char *group,
                                     bool enabled) {
    FakeModFeature f;
    memset(&f.row, 0, sizeof f.row);
    put(f.row.package_id, package_id);
    put(f.row.id, id);
    put(f.row.name, (std::string("F ") + id).c_str());
    put(f.row.group, group);
    f.row.enabled = enabled ? 1 : 0;
    features.push_back(f);
    return features.back();
}

// The returned reference has the same limit: another add_resource on the same feature may
// invalidate it. file_description is always "Game files".
RedavaLauncherCModResource &FakeModProvider::add_resource(FakeModFeature &feature, const char *id,
                                                          const char *label, bool required,
                                                          const char *patterns,
                                                          const char *format) {
    RedavaLauncherCModResource r;
    memset(&r, 0, sizeof r);
    put(r.id, id);
    put(r.label, label);
    put(r.file_patterns, patterns);
    put(r.file_description, "Game files");
    put(r.format, format);
    r.required = required ? 1 : 0;
    feature.resources.push_back(r);
    return feature.resources.back();
}

// A linear search on the pair of package id and feature id. If two features share the pair, the
// first one added wins.
FakeModFeature *FakeModProvider::find(const char *package_id, const char *id) {
    for (FakeModFeature &f : features)
        if (!strcmp(f.row.package_id, package_id) && !strcmp(f.row.id, id)) return &f;
    return nullptr;
}
