/* The table through which the launcher reads and edits the mod catalog, and
 * the fixed-size rows its getters fill. Plain C, shared by the mod runtime
 * (which supplies the one instance), the host (which hands it over) and the
 * launcher's model and mod pages.
 *
 * Every function receives the table's `user_data` first. Row functions
 * answer 1 when they filled the row and 0 otherwise; edit functions answer 1
 * on success and 0 on failure, leaving a message for `last_error` when the
 * failure has one. A null function is a feature the launcher hides or
 * skips. Texts are NUL-terminated UTF-8; every text field of a row is a
 * fixed byte array holding a NUL-terminated text, cut to its size minus one.
 * Fields the rows call "launcher side" stay zero in every row the mod
 * runtime fills. The layout is pinned below: the rows cross the boundary
 * between separately built subsystems. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RedavaLauncherCModAuthorLink {
    char text[64];
    char url[256];
} RedavaLauncherCModAuthorLink;

typedef struct RedavaLauncherCModPackage {
    char id[96];
    char version[32]; /* the selected version */
    char name[128];
    char author[96];
    RedavaLauncherCModAuthorLink author_links[8]; /* launcher side */
    int32_t author_link_count;                    /* launcher side */
    char description[512];
    char license[64];
    char source_label[128]; /* launcher side */
    char source_url[256];   /* launcher side */
    char status[256];       /* "Needs attention", "Enabled" or "Installed" */
    int32_t any_enabled;
    int32_t option_count;
    int32_t removable;
    int32_t needs_attention;
} RedavaLauncherCModPackage;

typedef struct RedavaLauncherCModVersion {
    char version[32];
    int32_t selected;
    int32_t removable;
} RedavaLauncherCModVersion;

typedef struct RedavaLauncherCModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char package_author[96];
    RedavaLauncherCModAuthorLink author_links[8]; /* launcher side */
    int32_t author_link_count;                    /* launcher side */
    char description[512];
    char source_label[128]; /* launcher side */
    char source_url[256];   /* launcher side */
    char group[96];
    char status[256];
    int32_t enabled;
    int32_t option_count;
    int32_t needs_attention;
    int32_t camera_controls; /* launcher side */
    int32_t hidden;
    int32_t badge; /* launcher side: 1 experimental, 2 developer */
} RedavaLauncherCModFeature;

typedef struct RedavaLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128];
    char default_text[128];
    int32_t kind; /* 0 boolean, 1 choice, 2 integer, 3 free text (never given here) */
    int64_t min;
    int64_t max;
    int64_t step;
    int32_t choice_count;
    int32_t locked; /* launcher side */
} RedavaLauncherCModOption;

typedef struct RedavaLauncherCModChoice {
    char value[128];
    char label[128];
} RedavaLauncherCModChoice;

typedef struct RedavaLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char chosen_path[1024];
    char status[256];
    char file_patterns[128];
    char file_description[128];
    int32_t required;
    int32_t path_ok;
    char format[64];
} RedavaLauncherCModResource;

typedef struct RedavaLauncherCModDiagnostic {
    int32_t severity; /* always 2 */
    char code[192];
    char message[512];
    char other_package_id[96];
    char other_feature_id[96];
} RedavaLauncherCModDiagnostic;

/* A package that could not be loaded: its name and the loader's message
 * (the mod runtime leaves the slots that use it null). */
typedef struct RedavaLauncherCModLoadFailure {
    char package_name[128];
    char message[512];
} RedavaLauncherCModLoadFailure;

/* The table, in slot order (slots 0 to 33). */
typedef struct RedavaLauncherCModProvider {
    void *user_data;
    int (*package_count)(void *ctx);
    int (*package_get)(void *ctx, int index, RedavaLauncherCModPackage *out);
    int (*option_get)(void *ctx, const char *package_id, int index, RedavaLauncherCModOption *out);
    int (*choice_get)(void *ctx, const char *package_id, const char *option_id, int index,
                      RedavaLauncherCModChoice *out);
    int (*version_count)(void *ctx, const char *package_id);
    int (*version_get)(void *ctx, const char *package_id, int index,
                       RedavaLauncherCModVersion *out);
    int (*install)(void *ctx, const char *archive_path);
    int (*remove)(void *ctx, const char *package_id, const char *version);
    int (*enable)(void *ctx, const char *package_id, int enabled);
    int (*select_version)(void *ctx, const char *package_id, const char *version);
    int (*set_option)(void *ctx, const char *package_id, const char *option_id, const char *value);
    int (*commit)(void *ctx, const char *rom_path);
    const char *(*last_error)(void *ctx);
    int (*feature_count)(void *ctx);
    int (*feature_get)(void *ctx, int index, RedavaLauncherCModFeature *out);
    int (*feature_option_get)(void *ctx, const char *package_id, const char *feature_id, int index,
                              RedavaLauncherCModOption *out);
    int (*feature_choice_get)(void *ctx, const char *package_id, const char *feature_id,
                              const char *option_id, int index, RedavaLauncherCModChoice *out);
    int (*feature_enable)(void *ctx, const char *package_id, const char *feature_id, int enabled);
    int (*feature_set_option)(void *ctx, const char *package_id, const char *feature_id,
                              const char *option_id, const char *value);
    int (*diagnostic_count)(void *ctx, const char *package_id, const char *feature_id);
    int (*diagnostic_get)(void *ctx, const char *package_id, const char *feature_id, int index,
                          RedavaLauncherCModDiagnostic *out);
    const char *archive_extension;
    const char *archive_description;
    int (*clear_for_match)(void *ctx, const char *rom_path);
    int (*feature_resource_count)(void *ctx, const char *package_id, const char *feature_id);
    int (*feature_resource_get)(void *ctx, const char *package_id, const char *feature_id,
                                int index, RedavaLauncherCModResource *out);
    int (*feature_resource_set_path)(void *ctx, const char *package_id, const char *feature_id,
                                     const char *resource_id, const char *path);
    int (*load_failure_count)(void *ctx);
    int (*load_failure_get)(void *ctx, int index, struct RedavaLauncherCModLoadFailure *out);
    int32_t hide_concealed;    /* 1: a hidden feature is never listed */
    int32_t async_preparation; /* 1: the commit may run on a worker thread */
    /* 1 prepared, 0 a commit must run, anything else a failure (last_error). */
    int (*preparation_request)(void *ctx, const char *rom_path);
    /* A revision of the selection that changes whenever the selection does. */
    uint64_t (*preparation_observe)(void *ctx);
} RedavaLauncherCModProvider;

#ifdef __cplusplus
#define CORVATH_MOD_PROVIDER_ASSERT static_assert
#else
#define CORVATH_MOD_PROVIDER_ASSERT _Static_assert
#endif

CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModAuthorLink) == 320, "author link row");
CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModPackage) == 4148, "package row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModPackage, author_link_count) == 2912,
                            "package row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModPackage, status) == 3876, "package row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModPackage, needs_attention) == 4144,
                            "package row");
CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModVersion) == 40, "version row");
CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModFeature) == 4412, "feature row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModFeature, group) == 4036, "feature row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModFeature, hidden) == 4404, "feature row");
CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModOption) == 1128, "option row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModOption, min) == 1096, "option row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModOption, choice_count) == 1120, "option row");
CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModChoice) == 256, "choice row");
CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModResource) == 2344, "resource row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModResource, path_ok) == 2276, "resource row");
CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModDiagnostic) == 900, "diagnostic row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModDiagnostic, code) == 4, "diagnostic row");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModProvider, archive_extension) == 176,
                            "provider table");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModProvider, hide_concealed) == 240,
                            "provider table");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModProvider, async_preparation) == 244,
                            "provider table");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModProvider, preparation_request) == 248,
                            "provider table");
CORVATH_MOD_PROVIDER_ASSERT(offsetof(RedavaLauncherCModProvider, preparation_observe) == 256,
                            "provider table");
CORVATH_MOD_PROVIDER_ASSERT(sizeof(RedavaLauncherCModProvider) == 264, "provider table");

#undef CORVATH_MOD_PROVIDER_ASSERT

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace Quarnel {
// The mod runtime's table, whether or not the catalog has been opened
// (snes_mod_runtime_launcher_provider_c answers null until it is).
const RedavaLauncherCModProvider *mod_runtime_launcher_provider();
} // namespace Quarnel
#endif
