// Finding, fetching, unpacking and activating the portable build-tool pack
// (see quarnel_toolchain.h).
//
// Installing is all or nothing: a zip is unpacked into a fresh hidden folder
// inside the cache base, the pack found in it is renamed into place (the old
// pack moved aside first and removed afterwards) and the hidden folder is
// removed whatever the outcome, so a failed unpack never leaves a half pack
// that a later start would take for a ready one. A downloaded zip is checked
// against the pinned SHA-256 before anything is unpacked.
#include "launcher/quarnel_toolchain.h"

#include "launcher/quarnel_codegen_host.h"

#include "host/host_paths.h"
#include "platform/platform_files.h"
#include "platform/platform_folder.h"
#include "platform/platform_player_file.h"
#include "platform/platform_process.h"
#include "runtime/sha256.h"

#include <ctype.h>
#include <filesystem>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef CORVATH_TOOLCHAIN_URL
// When the build does not define the address, it stays empty, and
// host_ensure_toolchain_with_progress then reports that downloading is not configured in this
// build.
#define CORVATH_TOOLCHAIN_URL ""
#endif
#ifndef CORVATH_TOOLCHAIN_SHA256
#define CORVATH_TOOLCHAIN_SHA256 ""
#endif
#ifndef CORVATH_TOOLCHAIN_VERSION
// When no version is set, host_toolchain_update_available stops after filling the local version
// and offers no update.
#define CORVATH_TOOLCHAIN_VERSION ""
#endif

// The POSIX process environment. activate_toolchain copies it, and toolchain_child_environment
// hands it out as is until a pack is activated.
extern char **environ;

// Both resolve_toolchain_root and resolve_tools empty this first, so it stays empty whenever the
// last search found no pack.
char g_toolchain_root[kToolchainPathSize];
char g_cmake[kToolchainPathSize];
char g_python[kToolchainPythonSize];

namespace {

// The name the downloaded zip gets inside the cache base's "dl" folder; the zip is removed after
// unpacking, whether installing worked or not.
const char kPackAsset[] = "cmake-clang-v1-linux-x64.zip";
// Read from the active pack's root by host_toolchain_update_available, which takes only its
// "version" string member.
const char kPackMetadata[] = "palvane-toolchain.json";

// quarnel_toolchain_set_source replaces these as a whole; download_pack passes the address to curl
// as its last argument.
std::string s_source_url = CORVATH_TOOLCHAIN_URL;
std::string s_source_sha256 = CORVATH_TOOLCHAIN_SHA256;
std::string s_source_version = CORVATH_TOOLCHAIN_VERSION;

// The activated child environment: the texts and the pointer list over them.
bool s_activated = false;
// Each entry is one "NAME=value" text. set_child_variable edits entries in place, so the copied
// variables keep their order and new names go at the end.
std::vector<std::string> s_env_texts;
// Rebuilt from s_env_texts on every toolchain_child_environment call; its pointers point into
// those strings and go stale once s_env_texts changes.
std::vector<const char *> s_env;

// Joins with "/" unless `first` already ends in a separator.
std::string join_path(const std::string &first, const char *second) {
    // Example: join_path("a/", "b") gives "a/b", and join_path("", "b") gives "/b", because an
    // empty first part also gets the separator.
    if (!first.empty() && (first.back() == '/' || first.back() == '\\')) return first + second;
    return first + "/" + second;
}

// stat follows links, so a link to a regular file counts; folders and missing paths give false.
bool is_file(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Refuses rather than truncates: a text of exactly `size` characters needs size + 1 bytes with its
// terminator, so it fails and `out` is left unchanged.
bool copy_text(const std::string &text, char *out, size_t size) {
    if (!out || size == 0 || text.size() >= size) return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// vsnprintf cuts the message to error_size - 1 characters and terminates it whenever error_size is
// positive.
void set_error(char *error, int error_size, const char *format, ...) {
    if (!error || error_size <= 0) return;
    va_list args;
    va_start(args, format);
    vsnprintf(error, (size_t)error_size, format, args);
    va_end(args);
}

// Every stage report goes through here, so a null progress callback is simply skipped.
void report(RedavaLauncherProgressFn progress, void *job, float fraction, const char *text) {
    if (progress) progress(job, fraction, text);
}

// A variable's value when it is set and not empty, else null.
const char *nonempty(const char *value) {
    return value && value[0] ? value : nullptr;
}

// The value of `name` in the child environment, or null.
const char *child_env_value(const char *name) {
    // Matches "NAME=" exactly: for "PATH", an entry "PATHEXT=..." fails the '=' test at index 4.
    // Reading through toolchain_child_environment means it sees the activated values, and it
    // rebuilds s_env on each call.
    size_t length = strlen(name);
    for (const char *const *entry = toolchain_child_environment(); *entry; entry++)
        if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    return nullptr;
}

// A program found on the children's PATH, or empty.
std::string find_for_children(const char *name) {
    // Searches the children's PATH, not the process's, so after activation the pack's folders come
    // first.
    const char *path = child_env_value("PATH");
    return path ? platform_find_program(name, path) : std::string();
}

// Splits on ':' and compares whole entries: for the list "/a:/ab", folder "/a" matches the first
// entry, while "/b" matches neither. The <= bound lets an empty last entry after a trailing ':' be
// checked too.
bool path_list_contains(const std::string &list, const std::string &folder) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (list.compare(start, end - start, folder) == 0 && end - start == folder.size())
            return true;
        start = end + 1;
    }
    return false;
}

// An entry matches on its name followed by '=', so setting PATH never touches PATHEXT. Only the
// first matching entry is replaced.
void set_child_variable(const char *name, const std::string &value) {
    std::string text = std::string(name) + "=" + value;
    size_t length = strlen(name);
    for (std::string &entry : s_env_texts)
        if (entry.compare(0, length, name) == 0 && entry.size() > length && entry[length] == '=') {
            entry = text;
            return;
        }
    s_env_texts.push_back(text);
}

// Context for the platform_list_folder callback: `dir` is the folder being listed, and `found`
// receives the first sub-folder that holds bin/cmake.
struct FolderSearch {
    std::string dir;
    std::string found;
};

// Returning true continues the listing and false stops it at the first hit. Skipping names that
// start with '.' also keeps install_pack's ".unpack-" and ".old-" folders out of the search.
bool search_sub_folder(const char *name, void *context) {
    FolderSearch *search = (FolderSearch *)context;
    if (name[0] == '.') return true;
    std::string sub = join_path(search->dir, name);
    if (!is_file(sub + "/bin/cmake")) return true;
    search->found = sub;
    return false;
}

// Reads at most `limit` bytes, so a longer file is cut. An empty file gives true with an empty
// text, and `out` changes only when the file opens.
bool read_small_file(const std::string &path, size_t limit, std::string *out) {
    FILE *file = platform_open_regular(path.c_str());
    if (!file) return false;
    out->assign(limit, '\0');
    size_t got = fread(&(*out)[0], 1, limit, file);
    fclose(file);
    out->resize(got);
    return true;
}

// The error_code overload swallows errors, so a missing path or a partial removal never throws.
void remove_tree(const std::string &path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A hex text of any length other than twice the digest size fails, even when the file was read.
bool file_matches_sha256(const std::string &path, const std::string &hex) {
    FILE *file = platform_open_regular(path.c_str());
    if (!file) return false;
    uint8_t digest[kSha256DigestSize];
    bool read = sha256_compute_file(file, digest);
    fclose(file);
    if (!read || hex.size() != 2 * kSha256DigestSize) return false;
    // Each byte gives two digits, high nibble first; case is ignored, so byte 0x3c matches "3c" or
    // "3C".
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < kSha256DigestSize; i++)
        if (tolower((unsigned char)hex[2 * i]) != kHex[digest[i] >> 4] ||
            tolower((unsigned char)hex[2 * i + 1]) != kHex[digest[i] & 15])
            return false;
    return true;
}

// Unpacks `zip` into a hidden sibling inside `base` and renames the pack
// found there to `base`/`name`, replacing an old pack only then.
bool install_pack(const char *zip, const std::string &base, const char *name, char *error,
                  int error_size) {
    // The process id keeps this instance's staging and aside names apart from those of another
    // instance using the same base.
    std::string pid = std::to_string(platform_process_id());
    std::string staging = join_path(base, (".unpack-" + pid).c_str());
    std::string target = join_path(base, name);
    std::string aside = join_path(base, (".old-" + pid + "-" + name).c_str());
    bool installed = false;
    char found[kToolchainPathSize];
    // extract_zip clears the staging folder and unpacks into it. resolve_pack_under then finds the
    // pack inside, which may be the staging folder itself or a sub-folder of it.
    if (extract_zip(zip, staging.c_str(), error, error_size) &&
        resolve_pack_under(staging.c_str(), found, sizeof(found))) {
        // Clears a leftover aside folder with the same name, which would otherwise block the
        // rename below.
        remove_tree(aside);
        bool had_old = platform_is_folder(target.c_str());
        // The old pack moves aside before the new one moves in, and moves back if the second
        // rename fails, so `target` holds a whole pack, old or new.
        if (had_old && rename(target.c_str(), aside.c_str()) != 0) {
            set_error(error, error_size, "Failed to move the old toolchain pack aside.");
        } else if (rename(found, target.c_str()) != 0) {
            if (had_old) rename(aside.c_str(), target.c_str());
            set_error(error, error_size, "Failed to move the unpacked toolchain into place.");
        } else {
            installed = true;
        }
        // Removed only here, after both renames, so it was still there for the move back above.
        remove_tree(aside);
    }
    // Runs on every path, including a failed unpack, so no half-unpacked tree stays in the base.
    remove_tree(staging);
    return installed;
}

// Downloads the pinned pack into `zip` and checks its digest. On failure
// nothing is left at `zip`.
bool download_pack(const std::string &zip, char *error, int error_size) {
    // When curl is not found, the name is empty, nothing runs and the message reports exit 127.
    std::string curl = platform_find_program("curl");
    // --proto allows only https or file addresses for the request and --proto-redir only https for
    // redirects; -f turns HTTP errors into a non-zero exit, so no error page is saved as the zip.
    const char *argv[] = {curl.c_str(),         "-fsSL",  "--proto", "=https,file",
                          "--proto-redir",      "=https", "--retry", "3",
                          "--retry-delay",      "2",      "-o",      zip.c_str(),
                          s_source_url.c_str(), nullptr};
    // Stays 127 when curl could not be started, and the message then prints 127.
    int exit_code = 127; // as a shell reports a program it cannot start
    bool ran = !curl.empty() && platform_run_process(argv, PlatformRunOptions(), &exit_code) == 0;
    if (!ran || exit_code != 0) {
        remove(zip.c_str());
        set_error(error, error_size,
                  "Toolchain download failed (curl exit %lu). Check your network, or pick a "
                  "cmake-clang-v1 zip you downloaded.",
                  (unsigned long)(ran ? exit_code : 127));
        return false;
    }
    if (!is_file(zip)) return false;
    // Checked before anything is unpacked; on a mismatch the zip is deleted, so a later call
    // cannot unpack it.
    if (!file_matches_sha256(zip, s_source_sha256)) {
        remove(zip.c_str());
        set_error(error, error_size,
                  "Toolchain download failed its checksum; nothing was installed.");
        return false;
    }
    return true;
}

} // namespace

// Null arguments become empty texts. An empty address or digest makes
// host_ensure_toolchain_with_progress refuse to download, and an empty address or version stops
// the update check.
void quarnel_toolchain_set_source(const char *url, const char *sha256_hex, const char *version) {
    s_source_url = url ? url : "";
    s_source_sha256 = sha256_hex ? sha256_hex : "";
    s_source_version = version ? version : "";
}

// Example: dir "/t" and name "cmake" check "/t/bin/cmake". The result is also 0 when that path
// does not fit in `size`.
int pack_tool(const char *dir, const char *name, char *out, size_t size) {
    if (!dir || !name) return 0;
    std::string path = join_path(join_path(dir, "bin"), name);
    if (!is_file(path)) return 0;
    return copy_text(path, out, size) ? 1 : 0;
}

int resolve_pack_under(const char *dir, char *out, size_t size) {
    // A pack here is found under "latest" (downloads) before "offline" (the player's zip), so in
    // one cache base a downloaded pack wins.
    if (!dir || !dir[0] || !platform_is_folder(dir)) return 0;
    char tool[kToolchainPathSize];
    // If `dir` itself is a pack but its path does not fit in `out`, the result is 0 and no
    // sub-folder is tried.
    if (pack_tool(dir, "cmake", tool, sizeof(tool))) return copy_text(dir, out, size) ? 1 : 0;
    for (const char *name : {"latest", "offline"}) {
        std::string sub = join_path(dir, name);
        if (pack_tool(sub.c_str(), "cmake", tool, sizeof(tool)))
            return copy_text(sub, out, size) ? 1 : 0;
    }
    FolderSearch search;
    search.dir = dir;
    // The folder's listing order decides which sub-folder wins when several hold bin/cmake.
    platform_list_folder(dir, search_sub_folder, &search);
    if (search.found.empty()) return 0;
    return copy_text(search.found, out, size) ? 1 : 0;
}

// Bases are packed to the front: with only HOME set, out[0] holds HOME +
// "/.local/share/palvane/toolchains/cmake-clang-v1" and the count is 1. A path of 1400 or more
// characters is dropped.
int collect_cache_bases(char out[kToolchainCacheBaseMax][kToolchainCacheBaseSize]) {
    const struct {
        const char *value;
        const char *below;
    } kBases[kToolchainCacheBaseMax] = {
        {getenv("PALVANE_TOOLCHAIN_CACHE"), nullptr},
        {getenv("PALVANE_DATA_HOME"), "toolchains/cmake-clang-v1"},
        {getenv("LOCALAPPDATA"), "palvane/toolchains/cmake-clang-v1"},
        {getenv("XDG_DATA_HOME"), "palvane/toolchains/cmake-clang-v1"},
        {getenv("HOME"), ".local/share/palvane/toolchains/cmake-clang-v1"},
    };
    int count = 0;
    for (const auto &base : kBases) {
        const char *value = nonempty(base.value);
        if (!value) continue;
        // PALVANE_TOOLCHAIN_CACHE is used as given; every other variable gets its fixed tail
        // appended.
        std::string path = base.below ? join_path(value, base.below) : std::string(value);
        if (copy_text(path, out[count], kToolchainCacheBaseSize)) count++;
    }
    return count;
}

int resolve_toolchain_root(void) {
    // Emptied first, so a failed search never leaves an earlier pack active.
    g_toolchain_root[0] = 0;
    std::vector<std::string> candidates;
    if (const char *dir = nonempty(getenv("PALVANE_TOOLCHAIN_DIR"))) candidates.push_back(dir);
    char beside[kToolchainPathSize];
    if (quarnel_exe_dir_path("toolchain", beside, sizeof(beside))) candidates.push_back(beside);
    // A project tree found by the rebuild pipeline may carry its own pack.
    if (g_project_root[0]) candidates.push_back(std::string(g_project_root) + "/toolchain");
    char bases[kToolchainCacheBaseMax][kToolchainCacheBaseSize];
    int count = collect_cache_bases(bases);
    for (int i = 0; i < count; i++) candidates.push_back(bases[i]);
    // The first candidate that holds a pack wins, even when a later one has a newer pack.
    for (const std::string &candidate : candidates)
        if (resolve_pack_under(candidate.c_str(), g_toolchain_root, sizeof(g_toolchain_root)))
            return 1;
    g_toolchain_root[0] = 0;
    return 0;
}

void activate_toolchain(void) {
    // With no root nothing changes, so toolchain_child_environment returns whatever s_activated
    // already selects.
    if (!g_toolchain_root[0]) return;
    std::string root = g_toolchain_root;
    // Always from the process environment, so a second activation adds
    // nothing twice and an earlier pack's folders do not linger.
    s_env_texts.clear();
    for (char **entry = environ; entry && *entry; entry++) s_env_texts.push_back(*entry);
    s_activated = true;

    // s_activated is already true, so this reads PATH from the fresh copy, not from an older
    // activation.
    const char *old_path = child_env_value("PATH");
    std::string path = old_path ? old_path : "";
    // Prepended in order, so the last one added stands first. With all three folders present and
    // PATH "/usr/bin", the result is "R/python:R/python/bin:R/bin:/usr/bin". The bin folder is
    // added even when it does not exist.
    std::string folders[] = {join_path(root, "bin"), join_path(root, "python/bin"),
                             join_path(root, "python")};
    for (int i = 0; i < 3; i++) {
        if (i > 0 && !platform_is_folder(folders[i].c_str())) continue;
        if (path_list_contains(path, folders[i])) continue;
        // An empty entry would put the working folder on PATH.
        path = path.empty() ? folders[i] : folders[i] + ":" + path;
    }
    set_child_variable("PATH", path);
    set_child_variable("PALVANE_TOOLCHAIN_DIR", root);
    char tool[kToolchainPathSize];
    if (pack_tool(root.c_str(), "clang", tool, sizeof(tool))) set_child_variable("CC", tool);
    if (pack_tool(root.c_str(), "clang++", tool, sizeof(tool))) set_child_variable("CXX", tool);
    std::string sdl = join_path(root, "deps/lib/cmake/SDL3");
    if (platform_is_folder(sdl.c_str())) set_child_variable("SDL3_DIR", sdl);
    if (is_file(join_path(root, "deps/include/zlib.h")))
        set_child_variable("ZLIB_ROOT", join_path(root, "deps"));
    // Stops the pack's Python from adding the user's own site-packages folder to its search path.
    set_child_variable("PYTHONNOUSERSITE", "1");
}

// Before activation the process's own environ is returned. Afterwards the list is rebuilt on every
// call, so a pointer returned earlier should not be kept across calls.
const char *const *toolchain_child_environment(void) {
    if (!s_activated) return (const char *const *)environ;
    s_env.clear();
    for (const std::string &text : s_env_texts) s_env.push_back(text.c_str());
    s_env.push_back(nullptr);
    return s_env.data();
}

// Looks in the pack first, then the CMAKE and PYTHON variables, then the children's PATH. The
// first missing tool decides the message: with no cmake anywhere, the cmake reason is given even
// if python is missing too.
int resolve_tools(char error[64]) {
    const size_t kErrorSize = 64;
    g_toolchain_root[0] = 0;
    // Resetting activation first means that when no pack is found, children get the plain process
    // environment again.
    s_activated = false;
    if (resolve_toolchain_root()) activate_toolchain();
    g_cmake[0] = 0;
    g_python[0] = 0;
    std::string root = g_toolchain_root;
    if (!root.empty()) {
        pack_tool(root.c_str(), "cmake", g_cmake, sizeof(g_cmake));
        // Takes the first of three layouts that exists; with none, g_python stays empty and the
        // PATH search below runs.
        for (const char *candidate :
             {"python/bin/python3", "python/bin/python", "python/python3"}) {
            std::string path = join_path(root, candidate);
            if (is_file(path) && copy_text(path, g_python, sizeof(g_python))) break;
        }
    }
    if (!g_cmake[0]) {
        const char *named = nonempty(getenv("CMAKE"));
        // A CMAKE variable that names something other than a regular file is ignored, and PATH is
        // searched instead.
        std::string found =
            named && is_file(named) ? std::string(named) : find_for_children("cmake");
        // copy_text accepts an empty text, so the separate empty check is what catches "not
        // found".
        if (!copy_text(found, g_cmake, sizeof(g_cmake)) || found.empty()) {
            g_cmake[0] = 0;
            if (error)
                snprintf(error, kErrorSize,
                         "cmake was not found (no toolchain pack, none on PATH).");
            return 0;
        }
    }
    if (!g_python[0]) {
        const char *named = nonempty(getenv("PYTHON"));
        std::string found = named && is_file(named) ? std::string(named) : std::string();
        // Keeps the first hit: python3 before python, and neither is searched for when PYTHON
        // named a file.
        for (const char *name : {"python3", "python"})
            if (found.empty()) found = find_for_children(name);
        if (found.empty() || !copy_text(found, g_python, sizeof(g_python))) {
            g_python[0] = 0;
            if (error)
                snprintf(error, kErrorSize,
                         "python3 was not found (no toolchain pack, none on PATH).");
            return 0;
        }
    }
    char compiler[kToolchainPathSize];
    // The compiler is only checked for, not stored; for a pack, activate_toolchain has already put
    // it in CC.
    bool have_compiler =
        !root.empty() && pack_tool(root.c_str(), "clang", compiler, sizeof(compiler));
    for (const char *name : {"cc", "clang", "gcc"})
        if (!have_compiler) have_compiler = !find_for_children(name).empty();
    if (!have_compiler) {
        if (error) snprintf(error, kErrorSize, "No C compiler found (toolchain pack incomplete?).");
        return 0;
    }
    return 1;
}

int host_toolchain_is_ready(void) {
    // Runs the full resolve_tools, so it also finds the pack again and rebuilds the child
    // environment.
    char ignored[64];
    return resolve_tools(ignored);
}

int host_ensure_toolchain_with_progress(int mode, const char *zip, char *error, int error_size,
                                        RedavaLauncherProgressFn progress, void *job) {
    if (error && error_size > 0) error[0] = 0;
    char reason[64] = "";
    // Mode 2 skips this so an update downloads even when the tools work; `reason` is kept for mode
    // 0's message.
    if (mode != 2 && resolve_tools(reason)) return 1;

    char bases[kToolchainCacheBaseMax][kToolchainCacheBaseSize];
    // Installs only into the first base, the one with the highest priority, which must exist or be
    // creatable.
    if (collect_cache_bases(bases) == 0 || !platform_make_folders(bases[0]) ||
        !platform_is_folder(bases[0])) {
        set_error(error, error_size, "No writable toolchain cache (set PALVANE_TOOLCHAIN_CACHE).");
        return 0;
    }
    std::string base = bases[0];
    // A given zip comes before the mode check, so even mode 0 installs it, as "offline".
    if (zip && zip[0]) {
        // The player's own zip: not digest-checked, the player chose it.
        report(progress, job, 0.05f, "Installing toolchain from zip\xE2\x80\xA6");
        if (!install_pack(zip, base, "offline", error, error_size)) return 0;
    } else {
        if (mode == 0) {
            set_error(error, error_size,
                      "No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or "
                      "set PALVANE_TOOLCHAIN_DIR. (%s)",
                      reason);
            return 0;
        }
        if (s_source_url.empty() || s_source_sha256.empty()) {
            set_error(error, error_size, "Toolchain download is not configured in this build.");
            return 0;
        }
        report(progress, job, 0.05f,
               mode == 2 ? "Downloading toolchain update\xE2\x80\xA6"
                         : "Downloading portable cmake/clang (this is large; one time per "
                           "machine)\xE2\x80\xA6");
        std::string dl = join_path(base, "dl");
        platform_make_folders(dl.c_str());
        std::string zip_path = join_path(dl, kPackAsset);
        // A leftover zip from an earlier run is removed before downloading, so it can never be
        // checked or unpacked in place of the new one.
        remove(zip_path.c_str());
        if (!download_pack(zip_path, error, error_size)) return 0;
        // Progress goes 0.05 at the start, 0.70 after the download, 0.95 before the final check
        // and 1.0 at the end.
        report(progress, job, 0.70f, "Unpacking toolchain\xE2\x80\xA6");
        bool installed = install_pack(zip_path.c_str(), base, "latest", error, error_size);
        remove(zip_path.c_str());
        if (!installed) return 0;
    }
    report(progress, job, 0.95f, "Checking toolchain\xE2\x80\xA6");
    // The result is checked through the full search, the same way a later start finds its tools.
    if (!resolve_tools(reason)) {
        set_error(error, error_size, "Toolchain installed but unusable: %s", reason);
        return 0;
    }
    report(progress, job, 1.0f, "Toolchain ready");
    return 1;
}

int extract_zip(const char *zip, const char *dest, char *error, int error_size) {
    if (!zip || !is_file(zip)) {
        set_error(error, error_size, "Toolchain zip not found: %s", zip ? zip : "");
        return 0;
    }
    size_t length = dest ? strlen(dest) : 0;
    const char kExtractFailed[] = "Failed to extract the toolchain zip (tar/unzip).";
    // `dest` must be 1 to 1399 characters long; anything else fails before any folder is touched.
    if (length < 1 || length > 1399) {
        set_error(error, error_size, kExtractFailed);
        return 0;
    }
    // remove_all deletes a link, never what it points to.
    if (platform_is_folder(dest)) remove_tree(dest);
    if (!platform_make_folders(dest)) {
        set_error(error, error_size, kExtractFailed);
        return 0;
    }
    // unzip skips entries that climb out with "../" or start with "/".
    std::string unzip = platform_find_program("unzip");
    // Run as an argument vector with no shell: -q keeps it quiet and -d names the destination.
    const char *argv[] = {unzip.c_str(), "-q", zip, "-d", dest, nullptr};
    int exit_code = -1;
    if (unzip.empty() || platform_run_process(argv, PlatformRunOptions(), &exit_code) != 0 ||
        exit_code != 0) {
        set_error(error, error_size, kExtractFailed);
        return 0;
    }
    char found[kToolchainPathSize];
    // After unzip succeeds, a zip with no bin/cmake at its top, in latest or offline, or in a
    // non-hidden first-level sub-folder is rejected.
    if (!resolve_pack_under(dest, found, sizeof(found))) {
        set_error(error, error_size,
                  "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
        return 0;
    }
    return 1;
}

int host_toolchain_update_available(char *local_version, int local_size, char *latest_tag,
                                    int tag_size) {
    if (local_version && local_size > 0) local_version[0] = 0;
    if (latest_tag && tag_size > 0) latest_tag[0] = 0;
    // Resolving and activating here changes g_toolchain_root and the child environment as a side
    // effect of the check.
    if (!resolve_toolchain_root()) return 0;
    activate_toolchain();
    std::string metadata;
    // Reads at most 4095 bytes of metadata, so a version member past that point is not found.
    if (!read_small_file(join_path(g_toolchain_root, kPackMetadata), 4095, &metadata)) return 0;
    char version[64];
    if (!json_get_string(metadata.c_str(), "version", version, sizeof(version))) return 0;
    if (local_version && local_size > 0) snprintf(local_version, (size_t)local_size, "%s", version);
    // The newest pack this build can install checked is the pinned one.
    if (s_source_version.empty() || s_source_url.empty()) return 0;
    if (latest_tag && tag_size > 0)
        snprintf(latest_tag, (size_t)tag_size, "%s", s_source_version.c_str());
    return toolchain_version_is_newer(version, s_source_version.c_str());
}

// Example: "v1.2" against "1.10" drops the v, finds 1 equal to 1, skips both dots, then 2 is less
// than 10, so the result is 1; "2.0" against "1.9" gives 0 at the first part.
int toolchain_version_is_newer(const char *local, const char *latest) {
    if (!local || !latest) return 0;
    if (*local == 'v' || *local == 'V') local++;
    if (*latest == 'v' || *latest == 'V') latest++;
    if (!*local && !*latest) return 0;
    for (;;) {
        unsigned long long a = 0, b = 0;
        while (isdigit((unsigned char)*local)) a = a * 10 + (unsigned)(*local++ - '0');
        while (isdigit((unsigned char)*latest)) b = b * 10 + (unsigned)(*latest++ - '0');
        if (a != b) return a < b ? 1 : 0;
        if (*local == '.') local++;
        if (*latest == '.') latest++;
        if (!*local) return *latest ? 1 : 0;
        if (!*latest) return 0;
        // Stops when neither side goes on with a digit: "1-rc" against "1-beta" match on 1,
        // neither has a '.', both go on with '-', so the result is 0.
        if (!isdigit((unsigned char)*local) && !isdigit((unsigned char)*latest)) return 0;
    }
}

// Finds only the exact text "name":" (a space after the colon is missed), and its first occurrence
// counts even if it sits inside another value.
int json_get_string(const char *text, const char *name, char *out, size_t size) {
    if (!text || !name || !out || size == 0) return 0;
    std::string key = std::string("\"") + name + "\":\"";
    const char *p = strstr(text, key.c_str());
    if (!p) return 0;
    p += key.size();
    size_t n = 0;
    // Stops at the first unescaped quote or when `out` is full, so longer values are cut to size -
    // 1 characters.
    while (*p && *p != '"' && n + 1 < size) {
        char c = *p++;
        if (c == '\\') {
            // A backslash at the very end of the text ends the read.
            if (!*p) break;
            char e = *p++;
            switch (e) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u': {
                unsigned code = 0;
                int digits = 0;
                while (digits < 4 && isxdigit((unsigned char)*p)) {
                    char h = *p++;
                    code =
                        code * 16 +
                        (unsigned)(isdigit((unsigned char)h) ? h - '0' : (tolower(h) - 'a' + 10));
                    digits++;
                }
                c = digits == 4 && code >= 32 && code <= 126 ? (char)code : '?';
                break;
            }
            default: c = e; break;
            }
        }
        out[n++] = c;
    }
    out[n] = 0;
    return n > 0 ? 1 : 0;
}
