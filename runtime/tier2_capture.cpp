// Coverage capture's switch, identity, paths, journal and record formats:
// see tier2_capture.h. The cost table is in tier2_capture_costs.cpp.
#include "runtime/tier2_capture.h"

#include "host/host_paths.h"
#include "platform/platform_files.h"
#include "runtime/sha256.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

// Read by the rest of the runtime as the capture switch; only evaluate writes it here.
int g_tier2_capture_active;

namespace {

enum {
    // Every path buffer uses this size; fits() rejects any snprintf result that would not fit.
    kPathSize = 1024, // paths of at most 1,023 characters
    kCaptureIdSize = 160,
    kTitleSize = 80,
    kRomTitleSize = 128,
    kJournalBufferSize = 65536,
    kBooleanMost = 7, // longer environment values are not booleans
    kTemporaryPathSize = 1100,
};
// 256 MiB, the largest executable digest_executable reads into memory.
constexpr uint64_t kExecutableMost = 256ull << 20;

// The switch.
int s_initialized;
int s_default_enabled;
// The mod's selection; it and the default are the lowest-priority inputs in evaluate.
int s_selection;
// -1 means unset for both the configuration and the launch value; 0 is off and 1 is on.
int s_config = -1;
int s_launch = -1;
int s_exposed;
// Names which input last decided the switch, for the log line and tier2_capture_setting_source.
const char *s_source = "default";
// Called in evaluate when capture turns off, before the journal is flushed.
Tier2CheckpointHook *s_checkpoint_hook;
Tier2EntryProbe *s_entry_probe;

// Identity.
char s_rom[65];
char s_module[128] = "main";
char s_program[65];
char s_mapper[32] = "unknown";
char s_build[65];
// Hex SHA-256 of the executable, 64 characters plus terminator; stays empty when it cannot be
// read.
char s_executable_digest[65];
bool s_executable_digest_tried;
bool s_identity_set;

// Paths and files.
uint32_t s_preparations;
// Takes the form title_seconds_pPID_sN, made unique by the time, the process and the preparation
// count.
char s_capture_id[kCaptureIdSize];
char s_manifest[kPathSize];
char s_journal_path[kPathSize];
bool s_paths_ready;
// True when the paths were prepared while capture was off, so no folders were made; evaluate
// prepares them again when capture turns on.
bool s_paths_disabled;
// Set when the old named manifest could not be archived, so the next name gets the capture id
// appended and the old file is not overwritten.
bool s_preserve_explicit;
FILE *s_journal;
// Allocated once and reused for every reopened journal as its 64 KiB stdio buffer.
char *s_journal_buffer;
int s_journal_failed;
bool s_close_registered;
uint64_t s_sequence;
char s_title[kTitleSize] = "unknown"; // the sanitized title of the last preparation

// Copies `text` with control bytes, double quotes and backslashes made "_",
// so that it can be written into JSON as it is.
void copy_identity_text(char *out, size_t size, const char *text) {
    // Stops one byte short of `size` so the terminator always fits; a null text gives an empty
    // string.
    size_t n = 0;
    for (; text && text[n] && n + 1 < size; n++) {
        unsigned char c = (unsigned char)text[n];
        out[n] = (c < 0x20 || c == '"' || c == '\\') ? '_' : (char)c;
    }
    out[n] = 0;
}

bool is_title_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The title for file names: letters, digits and "-" kept, anything else "_".
void copy_title(char *out, const char *title) {
    // Example: "Super Game!" becomes "Super_Game_".
    if (!title) title = "unknown";
    size_t n = 0;
    for (; title[n] && n + 1 < kTitleSize; n++) out[n] = is_title_char(title[n]) ? title[n] : '_';
    out[n] = 0;
}

const char *set_value(const char *name) {
    const char *value = getenv(name);
    // An empty variable counts as unset.
    return value && value[0] ? value : nullptr;
}

bool explicit_value(const char *name) {
    const char *value = set_value(name);
    return value && strcmp(value, "0") != 0;
}

// The environment's boolean: 1 on, 0 off, -1 none.
int environment_boolean(void) {
    const char *value = set_value("QUARNEL_TIER2_CAPTURE");
    if (!value) value = set_value("QUARNEL_TIER2");
    // Capture's own variable takes precedence over the general one. Values longer than 7
    // characters are rejected before the copy below, so `lowered` always has room.
    if (!value || strlen(value) > kBooleanMost) return -1;
    static const char *const kOn[] = {"1", "true", "on", "yes"};
    static const char *const kOff[] = {"0", "false", "off", "no"};
    for (const char *word : kOn)
        if (strcasecmp(value, word) == 0) return 1;
    for (const char *word : kOff)
        if (strcasecmp(value, word) == 0) return 0;
    // The rejected value is echoed in lower case in the warning.
    char lowered[kBooleanMost + 1];
    size_t n = 0;
    for (; value[n]; n++) lowered[n] = (char)tolower((unsigned char)value[n]);
    lowered[n] = 0;
    fprintf(stderr, "[coverage] invalid boolean '%s'; override ignored\n", lowered);
    return -1;
}

void prepare_paths(const char *title);

// Combines the inputs from lowest to highest priority: selection or default, then config, then
// environment (or the journal variable when the environment boolean is unset), then launch.
// Example: config 1, environment "off", launch -1 gives off, source "environment".
void evaluate(void) {
    int on = s_selection || s_default_enabled;
    const char *source = s_selection ? "mod" : "default";
    if (s_config >= 0) {
        on = s_config != 0;
        source = "config";
    }
    int environment = environment_boolean();
    if (environment >= 0) {
        on = environment;
        source = "environment";
    } else if (explicit_value("QUARNEL_TIER2_JOURNAL")) {
        on = 1;
        source = "journal environment";
    }
    if (s_launch >= 0) {
        on = s_launch != 0;
        source = "launch";
    }
    s_source = source;
    // The hook and flush run only on an on-to-off change, so evaluating twice in a row does
    // nothing extra.
    bool was_on = g_tier2_capture_active != 0;
    if (was_on && !on) {
        // The checkpoint is written while capture still counts as on.
        if (s_checkpoint_hook) s_checkpoint_hook();
        tier2_capture_flush();
    }
    g_tier2_capture_active = on;
    s_initialized = 1;
    // Paths prepared while capture was off made no folders: prepare again.
    if (!was_on && on && s_paths_ready && s_paths_disabled) prepare_paths(nullptr);
}

void hex_text(const uint8_t *bytes, size_t count, char *out) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; i++) {
        // High nibble first, so each byte becomes two lower-case hex digits.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * count] = 0;
}

// The SHA-256 of the running executable, once; empty when it cannot be read
// or is larger than 256 MiB.
void digest_executable(void) {
    // Tried once per run, even when it fails.
    if (s_executable_digest_tried) return;
    s_executable_digest_tried = true;
    char path[kPathSize];
    if (!quarnel_exe_path(path, sizeof(path))) return;
    FILE *file = fopen(path, "rb");
    if (!file) return;
    struct stat info;
    uint8_t *bytes = nullptr;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
        (uint64_t)info.st_size <= kExecutableMost)
        bytes = (uint8_t *)malloc((size_t)info.st_size + 1);
    // Anything short of the whole file leaves the digest empty.
    if (bytes && fread(bytes, 1, (size_t)info.st_size, file) == (size_t)info.st_size) {
        uint8_t digest[kSha256DigestSize];
        sha256_compute(bytes, (size_t)info.st_size, digest);
        hex_text(digest, sizeof(digest), s_executable_digest);
    }
    free(bytes);
    fclose(file);
}

bool fits(int length, size_t size) {
    // snprintf gives a negative result on error and a length of at least `size` when the text was
    // cut, so both count as not fitting.
    return length >= 0 && (size_t)length < size;
}

// The base folder of default manifests, into `out`.
bool default_base(char *out, size_t size) {
    if (const char *dir = set_value("QUARNEL_COVERAGE_DIR"))
        return fits(snprintf(out, size, "%s", dir), size);
    char data[kPathSize];
    // Without a user data folder, the base falls back to the working directory.
    if (!platform_user_data_folder(data, sizeof(data))) snprintf(data, sizeof(data), ".");
    return fits(snprintf(out, size, "%s/quarnel-coverage", data), size);
}

bool make_folder(const char *path) {
    return platform_make_folders(path);
}

// The manifest path; false when it does not fit or a folder cannot be made.
bool choose_manifest(const char *title) {
    // A manifest named by the environment is used as given, or with the capture id added once
    // after a failed archive; no folders are made for it.
    if (const char *named = set_value("QUARNEL_TIER2_MANIFEST")) {
        int length = s_preserve_explicit
                         ? snprintf(s_manifest, kPathSize, "%s.%s.json", named, s_capture_id)
                         : snprintf(s_manifest, kPathSize, "%s", named);
        s_preserve_explicit = false;
        return fits(length, kPathSize);
    }
    char base[kPathSize], folder[kPathSize];
    if (!default_base(base, sizeof(base))) return false;
    if (!fits(snprintf(folder, sizeof(folder), "%s/%s", base, title), sizeof(folder))) return false;
    // The default layout is base/title/capture_id.json.
    if (!fits(snprintf(s_manifest, kPathSize, "%s/%s.json", folder, s_capture_id), kPathSize))
        return false;
    // Folders are made only while capture is on, so checking a path with capture off creates
    // nothing on disk.
    if (!g_tier2_capture_active) return true;
    return make_folder(base) && make_folder(folder);
}

bool choose_journal(void) {
    if (explicit_value("QUARNEL_TIER2_JOURNAL"))
        return fits(snprintf(s_journal_path, kPathSize, "%s", getenv("QUARNEL_TIER2_JOURNAL")),
                    kPathSize);
    size_t length = strlen(s_manifest);
    // The journal sits beside the manifest: a.json gives a.jsonl, and x.txt gives x.txt.jsonl.
    if (length >= 5 && strcmp(s_manifest + length - 5, ".json") == 0) length -= 5;
    return fits(snprintf(s_journal_path, kPathSize, "%.*s.jsonl", (int)length, s_manifest),
                kPathSize);
}

void close_journal(void) {
    if (s_journal) fclose(s_journal);
    s_journal = nullptr;
}

// Null `title` keeps the title of the last preparation.
void prepare_paths(const char *title) {
    if (g_tier2_capture_active && !s_executable_digest[0]) digest_executable();
    // Closing first makes the next tier2_capture_journal call open the journal at the new path.
    close_journal();
    s_journal_failed = 0;
    if (title) copy_title(s_title, title);
    const char *clean = s_title;
    s_preparations++;
    snprintf(s_capture_id, sizeof(s_capture_id), "%s_%lld_p%ld_s%u", clean,
             (long long)time(nullptr), platform_process_id(), s_preparations);
    s_paths_ready = true;
    s_paths_disabled = !g_tier2_capture_active;
    // On failure both paths are emptied and the journal is marked failed, so tier2_capture_journal
    // returns null until the paths are prepared again.
    if (!choose_manifest(clean) || !choose_journal()) {
        s_manifest[0] = 0;
        s_journal_path[0] = 0;
        s_journal_failed = 1;
        fprintf(stderr, "[coverage] cannot create capture directory/path\n");
    }
    fprintf(stderr, "[coverage] %s (%s); export: %s\n",
            g_tier2_capture_active ? "enabled" : "disabled", s_source, s_manifest);
}

void ensure_paths(const char *title) {
    if (!s_initialized) evaluate();
    // Paths are prepared lazily on first use, after the switch has been evaluated at least once.
    if (!s_paths_ready) prepare_paths(title ? title : "unknown");
}

// Archives a manifest named by QUARNEL_TIER2_MANIFEST before a new capture
// would overwrite it.
void archive_explicit_manifest(void) {
    // Runs before set_identity clears the paths, so `s_manifest` and `s_capture_id` still name the
    // earlier capture.
    if (!s_identity_set || !s_paths_ready || !s_manifest[0]) return;
    if (!set_value("QUARNEL_TIER2_MANIFEST")) return;
    struct stat info;
    if (stat(s_manifest, &info) != 0) return;
    char archived[kPathSize + kCaptureIdSize + 16];
    // Example: out.json becomes out.json.<id>.previous.json, where <id> is the earlier capture id.
    snprintf(archived, sizeof(archived), "%s.%s.previous.json", s_manifest, s_capture_id);
    if (rename(s_manifest, archived) == 0) return;
    fprintf(stderr, "[coverage] could not archive prior checkpoint: %s\n", s_manifest);
    s_preserve_explicit = true;
}

} // namespace

// ---------------------------------------------------------------- the switch

void tier2_capture_set_default_enabled(int enabled) {
    s_default_enabled = enabled != 0;
    evaluate();
}

void tier2_capture_set_selection(int enabled) {
    s_selection = enabled != 0;
    evaluate();
}

void tier2_capture_configure(int expose, int config_value, int launch_value) {
    s_exposed = expose != 0;
    s_config = config_value;
    s_launch = launch_value;
    evaluate();
}

int tier2_capture_enabled(void) {
    if (!s_initialized) evaluate();
    return g_tier2_capture_active;
}

int tier2_capture_exposed(void) {
    return s_exposed;
}

const char *tier2_capture_setting_source(void) {
    return s_source;
}

void tier2_capture_set_checkpoint_hook(Tier2CheckpointHook *hook) {
    s_checkpoint_hook = hook;
}

void tier2_capture_set_entry_probe(Tier2EntryProbe *probe) {
    s_entry_probe = probe;
}

const char *tier2_capture_entry_reason(uint32_t target, uint8_t mxe) {
    // Only the two low bits are passed, the M and X part of the mode code.
    return s_entry_probe ? s_entry_probe(target, mxe & 3) : "exact_entry_unavailable";
}

// ---------------------------------------------------------------- identity

void tier2_capture_set_identity(const char *rom_sha256, const char *module_id,
                                const char *program_digest, const char *mapper) {
    // The journal is closed and the old manifest archived before the paths are cleared; the next
    // path request prepares new ones for the new identity.
    close_journal();
    archive_explicit_manifest();
    s_paths_ready = false;
    s_manifest[0] = 0;
    s_journal_path[0] = 0;
    // Costs belong to one identity, so they are cleared with it.
    tier2_capture_clear_costs();
    copy_identity_text(s_rom, sizeof(s_rom), rom_sha256);
    copy_identity_text(s_module, sizeof(s_module), module_id ? module_id : "main");
    copy_identity_text(s_program, sizeof(s_program), program_digest);
    copy_identity_text(s_mapper, sizeof(s_mapper), mapper);
    s_identity_set = true;
}

void tier2_capture_set_build_digest(const char *digest) {
    copy_identity_text(s_build, sizeof(s_build), digest);
}

int tier2_capture_has_identity(void) {
    // Only the ROM digest counts: a null or empty ROM text leaves the identity unset.
    return s_rom[0] != 0;
}

// ---------------------------------------------------------------- files

const char *tier2_capture_manifest_path(const char *title) {
    ensure_paths(title);
    return s_manifest;
}

const char *tier2_capture_journal_path(const char *title) {
    ensure_paths(title);
    return s_journal_path;
}

uint64_t tier2_capture_next_sequence(void) {
    // Pre-increment, so the first sequence number is 1.
    return ++s_sequence;
}

int tier2_capture_journal_failed(void) {
    return s_journal_failed;
}

FILE *tier2_capture_journal(const char *title) {
    if (!tier2_capture_enabled()) return nullptr;
    ensure_paths(title);
    if (s_journal_failed) return nullptr;
    if (s_journal) return s_journal;
    // Append mode keeps lines from earlier runs that used the same path.
    s_journal = fopen(s_journal_path, "a");
    if (!s_journal) {
        fprintf(stderr, "[coverage] cannot open journal: %s\n", s_journal_path);
        s_journal_failed = 1;
        return nullptr;
    }
    if (!s_journal_buffer) s_journal_buffer = (char *)malloc(kJournalBufferSize);
    if (s_journal_buffer) setvbuf(s_journal, s_journal_buffer, _IOFBF, kJournalBufferSize);
    // The exit handler is registered only once, however often the journal is reopened.
    if (!s_close_registered) {
        s_close_registered = true;
        atexit(tier2_capture_close);
    }
    return s_journal;
}

int tier2_capture_write_header(FILE *file, const char *title, int discovery) {
    char rom_title[kRomTitleSize];
    copy_identity_text(rom_title, sizeof(rom_title), title ? title : "unknown");
    // Leaves the JSON object open with a trailing ", " for the caller to continue. The sequence
    // written is the current one, so callers advance it first. The build_digest field carries the
    // executable's SHA-256 and generation_digest carries the text from set_build_digest.
    return fprintf(file,
                   "{\"schema\": \"quarnel tier2 %s v2\", \"capture_id\": \"%s\", "
                   "\"rom_title\": \"%s\", \"sequence\": %llu, \"identity\": {\"rom_sha256\": "
                   "\"%s\", \"module_id\": \"%s\", \"program_digest\": \"%s\", "
                   "\"build_digest\": \"%s\", \"generation_digest\": \"%s\", \"mapper\": \"%s\"}, ",
                   discovery ? "discovery" : "coverage", s_capture_id, rom_title,
                   (unsigned long long)s_sequence, s_rom, s_module, s_program, s_executable_digest,
                   s_build, s_mapper);
}

void tier2_capture_flush(void) {
    if (!s_journal || fflush(s_journal) == 0) return;
    fprintf(stderr, "[coverage] journal flush failed\n");
    // A failed flush stops all later journal writes.
    s_journal_failed = 1;
}

void tier2_capture_close(void) {
    if (!s_journal) return;
    tier2_capture_flush();
    close_journal();
}

int tier2_capture_replace(const char *temporary_path, const char *final_path) {
    return platform_move_replace(temporary_path, final_path) ? 1 : 0;
}

int tier2_capture_publish_manifest(const char *path, const char *title, Tier2ManifestBody *body,
                                   void *context) {
    if (!path || !path[0]) return 0;
    char temporary[kTemporaryPathSize];
    // Writes to path.tmp and only then replaces the manifest, so a failed write leaves the
    // previous export in place.
    if (!fits(snprintf(temporary, sizeof(temporary), "%s.tmp", path), sizeof(temporary))) return 0;
    FILE *file = fopen(temporary, "w");
    if (!file) {
        fprintf(stderr, "[coverage] cannot write checkpoint: %s\n", temporary);
        return 0;
    }
    platform_keep_owner_access(fileno(file));
    tier2_capture_next_sequence();
    bool ok = tier2_capture_write_header(file, title, 0) >= 0;
    ok = ok && body(file, context);
    // Errors are checked first, and fclose runs even when an earlier step failed, so the file is
    // always closed.
    ok = !ferror(file) && ok;
    ok = fclose(file) == 0 && ok;
    ok = ok && tier2_capture_replace(temporary, path);
    if (ok) return 1;
    remove(temporary);
    fprintf(stderr, "[coverage] checkpoint failed; previous export retained: %s\n", path);
    return 0;
}

int tier2_capture_write_row(FILE *file, const Tier2Row *row) {
    return fprintf(file,
                   "{\"site_pc24\": \"0x%06X\", \"target_pc24\": \"0x%06X\", \"entry_mx\": \"%s\", "
                   "\"emulation\": %d, \"site_kind\": \"%s\", \"fallback_reason\": \"%s\", "
                   "\"observed_hits\": %llu, \"completed_hits\": %llu, \"yielded_hits\": %llu, "
                   "\"pending_hits\": %llu, \"bail_hits\": %llu, \"sequence\": %llu, "
                   "\"first_frame\": %d, \"last_frame\": %d}",
                   row->site & 0xFFFFFF, row->target & 0xFFFFFF, row->entry_mx, row->emulation,
                   row->site_kind, row->fallback_reason, (unsigned long long)row->observed,
                   (unsigned long long)row->completed, (unsigned long long)row->yielded,
                   (unsigned long long)row->pending, (unsigned long long)row->bail,
                   (unsigned long long)row->sequence, row->first_frame, row->last_frame);
}

int tier2_capture_write_journal_line(FILE *file, const char *title, const Tier2Row *row) {
    if (tier2_capture_write_header(file, title, 1) < 0 || fputs("\"row\": ", file) < 0 ||
        tier2_capture_write_row(file, row) < 0 || fputs("}\n", file) < 0)
        return -1;
    return 0;
}

int tier2_capture_append_discovery(const char *title, uint32_t site, uint32_t target,
                                   const char *entry_mx, const char *site_kind, int outcome,
                                   int32_t frame) {
    // With capture off, nothing needs writing, so the call reports success.
    if (!tier2_capture_enabled()) return 1;
    FILE *journal = tier2_capture_journal(title);
    if (!journal) return 0;
    char mx[8], kind[32];
    copy_identity_text(mx, sizeof(mx), entry_mx ? entry_mx : "M0X0");
    copy_identity_text(kind, sizeof(kind), site_kind ? site_kind : "");
    // "M1X0" names mode index 2, as (m << 1) | x.
    uint8_t mode = strlen(mx) == 4 ? (uint8_t)((mx[1] == '1') * 2 + (mx[3] == '1')) : 0;
    // Each outcome sets exactly one counter to 1: 2 observed, 1 completed, 3 yielded, -1 pending,
    // 0 bail. First and last frame are both the current frame.
    Tier2Row row = {site,         target,
                    mx,           0,
                    kind,         tier2_capture_entry_reason(target, mode),
                    outcome == 2, outcome == 1,
                    outcome == 3, outcome == -1,
                    outcome == 0, tier2_capture_next_sequence(),
                    frame,        frame};
    return tier2_capture_write_journal_line(journal, title, &row) == 0 ? 1 : 0;
}
