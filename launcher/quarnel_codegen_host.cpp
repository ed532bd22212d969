// The native rebuild's host side (see quarnel_codegen_host.h): project-root
// discovery, wiring, the generator run with its progress protocol and log,
// the deferred rebuild script and the relaunch.
#include "launcher/quarnel_codegen_host.h"

#include "host/host_paths.h"
#include "host/rom_resolve.h"
#include "launcher/launcher_core.h"
#include "launcher/quarnel_toolchain.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "platform/platform_process.h"
#include "platform/platform_temporary.h"

#include <errno.h>
#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Absolute project folder found by discovery, or empty when apply found none. The generator gets
// it as --project-root, both child processes run inside it, and the rebuild script receives it as
// ROOT.
char g_project_root[kCodegenPathSize];
// Filled by quarnel_codegen_host_apply from quarnel_exe_dir_path; emptied when that call fails.
char g_exe_dir[kCodegenPathSize];

namespace {

// Used in the log's section header, on stderr and in every failure message.
constexpr const char *kGenerateName = "quarnel generate";
// The helper script is written inside the build folder under this name by host_rebuild_game.
constexpr const char *kScriptName = "redava_deferred_rebuild.sh";
// The rebuild script's text hard-codes the same file name for its own appends, so both names must
// change together.
constexpr const char *kLogName = "quarnel_rebuild.log";

// The unit state (one instance; see the header for the threads using it).
CodegenHostConfig g_cfg;
// Set true only once a project root and its generator script exist. host_prepare_generate and
// host_rebuild_game refuse to run while it is false.
bool g_ready = false;
char g_display[128];
char g_cfg_dir[256];
char g_out_dir[256];
char g_funcs_h[256];
// False only when the config gives an empty funcs_header; null takes the default, and then
// --funcs-h is passed.
bool g_has_funcs_h = false;
char g_cmake_target[256];
bool g_cfg_roots = false;
// An empty hash leaves its --expected-* flag off the generator's command line.
char g_crc32[64];
char g_sha256[128];
char g_cli_path[kCodegenPathSize];
// Emptied when the build path does not fit, which turns off the rebuild and the check of the
// failed-rebuild log.
char g_build_dir[kCodegenPathSize];
char g_exe_path[kCodegenPathSize];
char g_helper_path[kCodegenPathSize];
// Chooses between running the helper script and a plain relaunch at exit. Set only after the
// script was written in full.
bool g_relaunch_is_helper = false;
// Kept once formed even if the log could not be opened; failure messages print it either way.
char g_step_log_path[kCodegenPathSize];
// Opened lazily in append mode and left open until the next apply closes it.
FILE *g_step_log = nullptr;
// Only the first hint of a generate run is kept; host_prepare_generate clears it.
char g_step_hint[256];
// The last kCodegenErrorLines lines that looked like errors, oldest first, each cut to
// kCodegenErrorLineSize - 1 characters.
char g_step_errs[kCodegenErrorLines][kCodegenErrorLineSize];
int g_step_err_n = 0;

// Null and "" both take the fallback. With a null fallback it serves as the test for a non-empty
// text.
const char *pick(const char *value, const char *fallback) {
    return value && value[0] ? value : fallback;
}

// Truncates to size - 1 characters; null copies as an empty string.
void copy_text(char *out, size_t size, const char *text) {
    snprintf(out, size, "%s", text ? text : "");
}

// `path` made absolute against the working folder; false when that fails.
bool absolute_path(const char *path, std::string *out) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // The path is left unchanged and false is returned.
    if (error) return false;
    *out = absolute.lexically_normal().string();
    // "proj/" normalises to "proj/"; the rest of the unit joins with "/".
    while (out->size() > 1 && out->back() == '/') out->pop_back();
    return true;
}

// `a` joined with `b` by one "/"; false when it does not fit.
bool join_path(char *out, size_t size, const char *a, const char *b) {
    size_t length = strlen(a);
    // No separator is added when `a` already ends in '/': "/" and "x" give "/x", "proj" and "x"
    // give "proj/x". An empty `a` gives "/x".
    const char *separator = length && a[length - 1] == '/' ? "" : "/";
    int written = snprintf(out, size, "%s%s%s", a, separator, b);
    // snprintf returns the length it wanted to write, so a value of `size` or more means the text
    // was cut.
    return written >= 0 && (size_t)written < size;
}

bool is_file(const char *path) {
    struct stat info;
    // Only a regular file counts; folders and missing paths give false. stat follows links.
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool looks_like_project_root(const CodegenHostConfig &cfg, const char *dir) {
    char path[kCodegenPathSize];
    // A path that does not fit in the buffer counts as not a root, as does a missing generator
    // script or root marker.
    return join_path(path, sizeof(path), dir,
                     pick(cfg.generator_script, "quarnel/quarnel_cli.py")) &&
           is_file(path) &&
           join_path(path, sizeof(path), dir, pick(cfg.root_marker, "redava/bank00.cfg")) &&
           is_file(path);
}

// The folder above `dir`: trailing separators, the last name and the
// separators before it dropped; "/" above an absolute top folder, "." when
// nothing is left of a relative one.
std::string parent_of(const std::string &dir) {
    // "/a/b/" gives "/a", "/a" gives "/", "/" stays "/", and "a" or "." gives ".". The unchanged
    // results are what ends climb at the top.
    std::string p = dir;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    while (!p.empty() && p.back() != '/') p.pop_back();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return dir[0] == '/' ? "/" : ".";
    return p;
}

// Tests `start` and up to seven of its parents.
bool climb(const CodegenHostConfig &cfg, const char *start, char *out, size_t size) {
    std::string dir = start;
    // At most eight folders are tested. The empty check also keeps parent_of from reading dir[0]
    // of an empty string.
    for (int i = 0; i < 8 && !dir.empty(); i++) {
        if (looks_like_project_root(cfg, dir.c_str())) {
            copy_text(out, size, dir.c_str());
            return true;
        }
        std::string up = parent_of(dir);
        // Only "/" and "." are their own parents, so the walk ends there.
        if (up == dir) break;
        dir = up;
    }
    return false;
}

bool discover_project_root(const CodegenHostConfig &cfg, char *out, size_t size) {
    // Capped so a found root always fits the callers' kCodegenRootSize buffers.
    if (size > kCodegenRootSize) size = kCodegenRootSize;
    // The search order is the environment variable, then the working folder and its parents, then
    // the program's folder and its parents.
    const char *named = getenv(pick(cfg.project_root_env, "QUARNEL_PROJECT_ROOT"));
    // A relative value is tested against the working folder, the same folder absolute_path
    // resolves it against.
    if (named && named[0] && looks_like_project_root(cfg, named)) {
        // The generator and the rebuild run inside the root, so a relative
        // value must not be handed on as typed.
        std::string absolute;
        // Once the variable names a valid root, a failure here returns false without trying the
        // folder searches.
        if (!absolute_path(named, &absolute) || absolute.size() >= size) return false;
        copy_text(out, size, absolute.c_str());
        return true;
    }
    char here[kCodegenPathSize];
    // A getcwd failure skips straight to the program's folder.
    if (getcwd(here, sizeof(here)) && climb(cfg, here, out, size)) return true;
    char exe_dir[kCodegenPathSize];
    return quarnel_exe_dir_path("", exe_dir, sizeof(exe_dir)) && climb(cfg, exe_dir, out, size);
}

int sources_missing_under(const CodegenHostConfig &cfg, const char *root) {
    char path[kCodegenPathSize];
    // A path that does not fit counts as missing.
    if (!join_path(path, sizeof(path), root, pick(cfg.sources_marker, "src/gen/dispatch_v2.c")))
        return 1;
    // 1 means missing, so the setup is required.
    return is_file(path) ? 0 : 1;
}

void report(RedavaLauncherProgressFn progress, void *job, float fraction, const char *text) {
    // A null callback drops the report. The -1 fraction comes from log lines and from phase lines
    // without "pct".
    if (progress) progress(job, fraction, text);
}

void set_error(char *error, int error_size, const char *text) {
    // Truncates to error_size - 1 characters; a null or zero-sized buffer gets nothing.
    if (error && error_size > 0) snprintf(error, (size_t)error_size, "%s", text);
}

bool open_step_log(void) {
    // Repeated calls reuse the open file.
    if (g_step_log) return true;
    if (!g_build_dir[0]) return false;
    std::error_code ignored;
    // Errors are ignored here; the fopen below reports the result.
    std::filesystem::create_directories(g_build_dir, ignored);
    if (!join_path(g_step_log_path, sizeof(g_step_log_path), g_build_dir, kLogName)) return false;
    // Append mode: each generate run adds a section after the rebuild script's earlier output.
    g_step_log = fopen(g_step_log_path, "a");
    return g_step_log != nullptr;
}

void step_log_line(const char *text) {
    // Each line goes to stderr indented by two spaces, whether or not the log is open.
    fprintf(stderr, "  %s\n", text);
    if (g_step_log) {
        fprintf(g_step_log, "%s\n", text);
        // Flushed per line so the log is current if the process ends mid-run.
        fflush(g_step_log);
    }
    if (strstr(text, "still dirty after 100 tries") && !g_step_hint[0])
        copy_text(g_step_hint, sizeof(g_step_hint),
                  "Files in this folder are dated in the future (zip from another time zone). In "
                  "this folder run: find . -exec touch {} +");
    // Substring matches that are case-sensitive except for the spelled-out variants.
    static const char *const kErrorWords[] = {"error",
                                              "Error",
                                              "ERROR",
                                              "FAILED",
                                              "undefined reference",
                                              "fatal",
                                              "No such file",
                                              "ninja: build stopped"};
    // The break stores a line once, even when several words match it.
    for (const char *word : kErrorWords) {
        if (!strstr(text, word)) continue;
        // When the array is full, every entry moves down one and the oldest is dropped, so the
        // newest always goes last.
        if (g_step_err_n == kCodegenErrorLines) {
            memmove(g_step_errs[0], g_step_errs[1],
                    sizeof(g_step_errs[0]) * (kCodegenErrorLines - 1));
            g_step_err_n--;
        }
        copy_text(g_step_errs[g_step_err_n++], kCodegenErrorLineSize, text);
        break;
    }
}

// The number after `"pct":` (blanks allowed before it); -1 when missing.
float progress_pct(const char *line) {
    // Only the first occurrence is read.
    const char *at = strstr(line, "\"pct\":");
    if (!at) return -1.0f;
    // Skips the six characters of "pct": so a line like {"pct": 0.5} yields 0.5.
    at += 6;
    while (*at == ' ' || *at == '\t') at++;
    char *end = nullptr;
    double value = strtod(at, &end);
    // end equal to at means strtod found no number.
    return end == at ? -1.0f : (float)value;
}

void handle_progress_line(const char *line, RedavaLauncherProgressFn progress, void *job) {
    // Starts empty so the comparisons below see "" when no event is read.
    char event[64] = "";
    json_get_string(line, "event", event, sizeof(event));
    // One static buffer shared by every call keeps 4 KiB off the stack; calls must not overlap.
    static char message[4096];
    // Cleared each time because the static buffer keeps the previous line's text.
    message[0] = '\0';
    json_get_string(line, "message", message, sizeof(message));
    if (!strcmp(event, "phase")) {
        char phase[64] = "";
        json_get_string(line, "phase", phase, sizeof(phase));
        // A phase line shows its message, or the phase name when it has none.
        report(progress, job, progress_pct(line), message[0] ? message : phase);
    } else if (!strcmp(event, "log") || !strcmp(event, "error")) {
        step_log_line(message);
        report(progress, job, -1.0f, message);
    }
}

// Cuts the generator's byte stream into lines: JSON progress lines go to handle_progress_line,
// plain lines to the step log.
struct OutputSplitter {
    RedavaLauncherProgressFn progress;
    void *job;
    std::string line;
    bool cut = false;

    // Lines starting with '{' are dropped entirely when no callback is set; they are not written
    // to the log either.
    void finish_line(void) {
        if (!line.empty()) {
            if (line[0] == '{') {
                if (progress) handle_progress_line(line.c_str(), progress, job);
            } else {
                step_log_line(line.c_str());
            }
        }
        line.clear();
    }
    // '\r' is dropped so lines ending in CRLF parse alike. Characters past kCodegenLineSize - 1
    // are dropped until the next newline, so long lines are cut, not split.
    void feed(const char *data, size_t size) {
        for (size_t i = 0; i < size; i++) {
            char c = data[i];
            if (c == '\n') {
                finish_line();
            } else if (c != '\r' && line.size() < kCodegenLineSize - 1) {
                line.push_back(c);
            }
        }
    }
};

// Hands the pipe's output on in blocks of at most 512 bytes.
void read_generator_output(const char *data, size_t size, void *user) {
    auto *splitter = static_cast<OutputSplitter *>(user);
    while (size) {
        size_t block = size < 512 ? size : 512;
        splitter->feed(data, block);
        data += block;
        size -= block;
    }
}

void append(char *error, int error_size, const char *format, const char *text) {
    // Appends after the text the buffer already holds.
    size_t used = strlen(error);
    // Returns when only the terminator's byte is left.
    if (used + 1 >= (size_t)error_size) return;
    snprintf(error + used, (size_t)error_size - used, format, text);
}

void describe_failure(const char *how, int code, char *error, int error_size) {
    if (error && error_size > 0) {
        // The message is built as a head line, then the hint, then up to two error lines newest
        // first (each cut to 120 characters), then the log path.
        snprintf(error, (size_t)error_size, "%s failed (%s %d).", kGenerateName, how, code);
        size_t left = (size_t)error_size - strlen(error);
        // The hint and error lines are added only when at least 8 bytes remain after the head.
        if (left >= 8) {
            if (g_step_hint[0]) append(error, error_size, "\n%s", g_step_hint);
            for (int i = g_step_err_n - 1, shown = 0; i >= 0 && shown < 2; i--, shown++)
                append(error, error_size, "\n%.120s", g_step_errs[i]);
        }
        // The log line needs at least 12 bytes free. stderr below gets every stored error, oldest
        // first.
        if ((size_t)error_size - strlen(error) >= 12)
            append(error, error_size, "\nLog: %s", g_step_log_path);
    }
    fprintf(stderr, "quarnel-codegen: %s failed (%s %d)\n", kGenerateName, how, code);
    if (g_step_hint[0]) fprintf(stderr, "quarnel-codegen: %s\n", g_step_hint);
    for (int i = 0; i < g_step_err_n; i++)
        fprintf(stderr, "quarnel-codegen:   %s\n", g_step_errs[i]);
    fprintf(stderr, "quarnel-codegen: full log: %s\n", g_step_log_path);
}

int run_generate(const char *rom, char *error, int error_size, RedavaLauncherProgressFn progress,
                 void *job) {
    // g_python runs the generator script with the fixed arguments; optional flags follow.
    std::vector<const char *> argv = {g_python,       g_cli_path,  "generate", "--project-root",
                                      g_project_root, "--rom",     rom,        "--cfg-dir",
                                      g_cfg_dir,      "--out-dir", g_out_dir};
    if (g_has_funcs_h) {
        argv.push_back("--funcs-h");
        argv.push_back(g_funcs_h);
    }
    if (g_cfg_roots) argv.push_back("--cfg-roots");
    if (g_crc32[0]) {
        argv.push_back("--expected-crc32");
        argv.push_back(g_crc32);
    }
    if (g_sha256[0]) {
        argv.push_back("--expected-sha256");
        argv.push_back(g_sha256);
    }
    argv.push_back("--json-progress");
    // The null entry ends the argument list.
    argv.push_back(nullptr);

    // Lives on the stack for the whole run; the output callback reaches it through output_user.
    OutputSplitter splitter{progress, job, std::string(), false};
    PlatformRunOptions options;
    options.env = toolchain_child_environment();
    options.cwd = g_project_root;
    options.output = read_generator_output;
    options.output_user = &splitter;
    int exit_code = 0, signal_number = 0;
    options.signal_number = &signal_number;
    // Flushed so this process's earlier stderr lines come before the child's output.
    fflush(stderr);
    // Non-zero means the process did not start, as opposed to a failing exit.
    if (platform_run_process(argv.data(), options, &exit_code) != 0) {
        set_error(error, error_size, "Failed to spawn quarnel generate.");
        return 0;
    }
    // Handles a last line that ended without a newline.
    splitter.finish_line();
    // A signal is checked first and reported like a failing exit, with the log details.
    if (signal_number) {
        describe_failure("signal", signal_number, error, error_size);
        return 0;
    }
    // Exit code 3 means the ROM did not match the expected hashes. It gets its own short message
    // without log details.
    if (exit_code == 3) {
        set_error(error, error_size, "ROM verification failed (wrong dump).");
        return 0;
    }
    if (exit_code != 0) {
        describe_failure("exit", exit_code, error, error_size);
        return 0;
    }
    return 1;
}

void set_setup_required(RedavaLauncherCConfig *config) {
    // Both flags are always set together.
    config->setup_wizard_on_start = 1;
    config->setup_required = 1;
}

// The line the rebuild script appends to the log when it stops on a failure,
// after the failure's own line for the player.
constexpr const char *kRebuildFailedMarker = "==== rebuild failed ====";

// Whether the log at `path` ends with a failure of the rebuild script: its
// last line that is not empty is the script's failure marker. A log that a
// later generate run or a finished build went on with does not, and neither
// does one older than the running program: the player rebuilt it since, by
// hand, which never writes to this log.
bool last_rebuild_failed(const char *path) {
    std::error_code failed;
    const auto log_time = std::filesystem::last_write_time(path, failed);
    // No log, or an unreadable time, means no failed rebuild.
    if (failed) return false;
    char program[kCodegenPathSize];
    if (quarnel_exe_path(program, sizeof(program))) {
        const auto program_time = std::filesystem::last_write_time(program, failed);
        // A program built after the log was written means a rebuild has succeeded since. When the
        // program's path is unknown, this check is skipped.
        if (!failed && program_time > log_time) return false;
    }
    FILE *file = fopen(path, "rb");
    if (!file) return false;
    char tail[4096];
    size_t length = 0;
    if (fseek(file, 0, SEEK_END) == 0) {
        long size = ftell(file);
        // Only the last 4096 bytes are read: a 10000-byte log is read from offset 5904.
        long start = size > (long)sizeof(tail) ? size - (long)sizeof(tail) : 0;
        // A failed ftell (-1) leaves length 0, so the result is false.
        if (size >= 0 && fseek(file, start, SEEK_SET) == 0)
            length = fread(tail, 1, sizeof(tail), file);
    }
    fclose(file);
    std::string text(tail, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t at = text.find_last_of('\n');
    const std::string last = at == std::string::npos ? text : text.substr(at + 1);
    // The match must be exact; any other text on that line gives false.
    return last == kRebuildFailedMarker;
}

// Positional arguments $1 to $8 must match the order in quarnel_codegen_host_relaunch_or_exit. Its
// log name and failure marker must match kLogName and kRebuildFailedMarker, which
// last_rebuild_failed reads.
const char kScript[] = R"SCRIPT(#!/bin/bash
# Rebuilds the game once the program that wrote this file has exited, then
# starts the new program with --launcher. Every value is an argument:
#   PARENT_PID CMAKE BUILD_DIR EXE ROOT TARGET GAME_TITLE PACK
set -o pipefail
PARENT_PID="$1"
CMAKE="$2"
BUILD_DIR="$3"
EXE="$4"
ROOT="$5"
TARGET="$6"
GAME_TITLE="$7"
PACK="$8"

# A failure is written to the log as well, where the next start finds it.
fail() {
    echo
    echo "$1"
    printf '\n%s\n==== rebuild failed ====\n' "$1" 2>/dev/null >> "$BUILD_DIR/quarnel_rebuild.log"
    if [ -t 0 ]; then
        read -r -p "Press Enter to close..." _
    fi
    exit "$2"
}

printf 'Waiting for %s to exit...\n' "$GAME_TITLE"
while kill -0 "$PARENT_PID" 2>/dev/null; do
    sleep 1
done

mkdir -p -- "$BUILD_DIR" 2>/dev/null
printf '\n==== rebuild ====\n' 2>/dev/null >> "$BUILD_DIR/quarnel_rebuild.log"

if [ -n "$PACK" ] && [ -f "$PACK/env.sh" ]; then
    . "$PACK/env.sh"
fi
cd -- "$ROOT" || fail "Configure failed. Fix the errors above, then retry." 1

# A configure that failed leaves its cache without the build files: it runs
# again then, or no later rebuild could succeed.
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || [ ! -f "$BUILD_DIR/build.ninja" ]; then
    find . -name build -prune -o -type f -newermt now -exec touch -- {} + 2>/dev/null
    echo "Configuring..."
    mkdir -p -- "$BUILD_DIR"
    "$CMAKE" -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release 2>&1 |
        tee -a "$BUILD_DIR/quarnel_rebuild.log" ||
        fail "Configure failed. Fix the errors above, then retry." 1
fi

echo "Building..."
"$CMAKE" --build "$BUILD_DIR" --parallel --target "$TARGET" 2>&1 | tee -a "$BUILD_DIR/quarnel_rebuild.log"
status=$?
if [ "$status" -ne 0 ]; then
    fail "Build failed. Fix the errors above, then rebuild manually." "$status"
fi

printf 'Starting %s...\n' "$GAME_TITLE"
setsid -- "$EXE" --launcher </dev/null &
exit 0
)SCRIPT";

} // namespace

const char *quarnel_codegen_host_build_dir(void) {
    return g_build_dir;
}

// Empty until a generate run has formed the log's path.
const char *quarnel_codegen_host_log_path(void) {
    return g_step_log_path;
}

const char *quarnel_codegen_host_script_text(void) {
    return kScript;
}

void quarnel_codegen_host_apply(RedavaLauncherCConfig *config,
                                const CodegenHostConfig *codegen_config) {
    // Without a target and a program name, nothing changes: the earlier state and the config stay
    // as they were.
    if (!config || !codegen_config || !pick(codegen_config->target_name, nullptr) ||
        !pick(codegen_config->exe_name, nullptr))
        return;
    // 1. The unit state.
    g_project_root[0] = g_cli_path[0] = g_build_dir[0] = g_exe_path[0] = g_helper_path[0] = '\0';
    if (g_step_log) {
        // The log of an earlier apply may belong to another build folder.
        fclose(g_step_log);
        g_step_log = nullptr;
    }
    g_step_log_path[0] = '\0';
    g_cfg = *codegen_config;
    g_ready = false;
    g_relaunch_is_helper = false;
    const CodegenHostConfig &cfg = g_cfg;
    copy_text(g_display, sizeof(g_display), pick(cfg.display_name, "Game"));
    copy_text(g_cfg_dir, sizeof(g_cfg_dir), pick(cfg.cfg_dir, "redava"));
    copy_text(g_out_dir, sizeof(g_out_dir), pick(cfg.out_dir, "src/gen"));
    // Null takes the default header; "" turns the --funcs-h flag off.
    const char *funcs = cfg.funcs_header ? cfg.funcs_header : "redava/funcs.h";
    copy_text(g_funcs_h, sizeof(g_funcs_h), funcs);
    g_has_funcs_h = funcs[0] != '\0';
    copy_text(g_cmake_target, sizeof(g_cmake_target), cfg.target_name);
    g_cfg_roots = cfg.cfg_roots != 0;
    copy_text(g_crc32, sizeof(g_crc32), cfg.expected_crc32_hex);
    copy_text(g_sha256, sizeof(g_sha256), cfg.expected_sha256_hex);
    if (!quarnel_exe_dir_path("", g_exe_dir, sizeof(g_exe_dir))) g_exe_dir[0] = '\0';

    // 2-4. The project tree and the tools.
    if (!discover_project_root(cfg, g_project_root, sizeof(g_project_root))) {
        g_project_root[0] = '\0';
        return;
    }
    // The generator script must exist as a regular file at the joined path.
    if (!join_path(g_cli_path, sizeof(g_cli_path), g_project_root,
                   pick(cfg.generator_script, "quarnel/quarnel_cli.py")) ||
        !is_file(g_cli_path)) {
        g_cli_path[0] = '\0';
        return;
    }
    char ignored[64];
    // The result is ignored here; each generate and rebuild resolves the tools again and reports
    // why they fail.
    resolve_tools(ignored);
    g_ready = true;

    // 5. The hooks and texts.
    config->pipeline_wired = 1;
    config->toolchain_update_hook = host_toolchain_update_available;
    config->generate_progress_hook = host_prepare_generate;
    config->toolchain_ensure_hook = host_ensure_toolchain_with_progress;
    config->toolchain_ready_hook = host_toolchain_is_ready;
    config->toolchain_step_offered = 1;
    config->setup_generate_offered = 1;
    config->setup_step_label = "2. Generate C sources & rebuild";
    config->generate_status_text = "Generating sources…";
    config->sources_ready_text = "Sources ready — building…";

    // 6-7. The build folder, the program and the rebuild texts.
    const char *named_build = getenv(pick(cfg.build_dir_env, "QUARNEL_BUILD_DIR"));
    std::string absolute_build;
    bool fits = named_build && named_build[0]
                    ? absolute_path(named_build, &absolute_build) &&
                          snprintf(g_build_dir, sizeof(g_build_dir), "%s", absolute_build.c_str()) <
                              (int)sizeof(g_build_dir)
                    : join_path(g_build_dir, sizeof(g_build_dir), g_project_root,
                                pick(cfg.build_dir_name, "build"));
    // The program is expected inside the build folder under exe_name.
    fits = fits && join_path(g_exe_path, sizeof(g_exe_path), g_build_dir, cfg.exe_name);
    // When both paths fit, the generate button also rebuilds and relaunches. Otherwise only
    // sources are generated.
    if (fits) {
        config->generate_button_label = "Generate & rebuild…";
        config->generate_help = pick(
            cfg.rebuild_help,
            "Regenerates sources with the local quarnel SDK, then quits and rebuilds via a helper "
            "so the running .exe is not locked. You must legally own this ROM.");
        config->rebuild_hook = host_rebuild_game;
        config->rebuild_start_text = "Scheduling rebuild…";
        config->rebuild_done_text =
            "Exiting for Windows rebuild — a console will finish the build…";
        config->auto_rebuild_after_generate = 1;
        config->relaunch_after_build = 1;
    } else {
        // Emptying these makes host_rebuild_game refuse and skips the failed-log check below.
        g_build_dir[0] = g_exe_path[0] = '\0';
        config->generate_button_label = "Generate sources…";
        config->generate_help =
            pick(cfg.manual_help,
                 "Regenerates sources with the local quarnel SDK. CMake/build dir not found — "
                 "rebuild manually with cmake --build, then relaunch.");
        config->sources_ready_text = "Sources generated. Rebuild manually, then relaunch.";
    }

    // 8. First-run setup. A rebuild that failed left the program as it was
    // before: the setup wizard is offered again with the log's path.
    char log_path[kCodegenPathSize];
    // A failed rebuild is reported only when a build folder is known and the log's path fits.
    if (g_build_dir[0] && join_path(log_path, sizeof(log_path), g_build_dir, kLogName) &&
        last_rebuild_failed(log_path)) {
        // Static because config keeps this pointer after apply returns.
        static char notice[kCodegenPathSize + 128];
        snprintf(notice, sizeof(notice),
                 "The last rebuild failed. Fix the errors in its log, then Generate & rebuild "
                 "again. Log: %s",
                 log_path);
        fprintf(stderr, "quarnel-codegen: the last rebuild failed; full log: %s\n", log_path);
        config->setup_error_text = notice;
        set_setup_required(config);
    }
    // Missing sources already require setup, so the force variable is not read.
    if (sources_missing_under(cfg, g_project_root)) {
        set_setup_required(config);
        return;
    }
    const char *force = getenv(pick(cfg.force_setup_env, "QUARNEL_FORCE_SETUP"));
    // Any value not starting with '0' forces the setup: "1" or "yes" do, "0" or "" do not.
    if (force && force[0] && force[0] != '0') set_setup_required(config);
}

void quarnel_codegen_host_autowire(RedavaLauncherCConfig *config, const char *display_name) {
    // Static so the texts stay valid after this call, since g_cfg keeps the pointers.
    static char name[256];
    static char title[128];
    // Without the program's base name, nothing is wired.
    if (!config || !quarnel_exe_basename(name, sizeof(name))) return;
    copy_text(title, sizeof(title), display_name);
    CodegenHostConfig cfg;
    cfg.display_name = title;
    // Both the CMake target and the built program take the running program's base name.
    cfg.target_name = name;
    cfg.exe_name = name;
    cfg.cfg_roots = 1;
    quarnel_codegen_host_apply(config, &cfg);
}

int quarnel_codegen_host_sources_missing(const CodegenHostConfig *codegen_config) {
    // An incomplete config, or a root that cannot be found, reports 0 (not missing). Only the
    // given config is used; the unit state is not touched.
    if (!codegen_config || !pick(codegen_config->target_name, nullptr) ||
        !pick(codegen_config->exe_name, nullptr))
        return 0;
    char root[kCodegenRootSize];
    if (!discover_project_root(*codegen_config, root, sizeof(root))) return 0;
    return sources_missing_under(*codegen_config, root);
}

int host_prepare_generate(const char *rom, char *output, int output_size, char *error,
                          int error_size, RedavaLauncherProgressFn progress, void *job) {
    // Requires an earlier successful quarnel_codegen_host_apply.
    if (!g_ready) {
        set_error(error, error_size, "Local codegen tools are not available.");
        return 0;
    }
    if (!rom || !rom[0]) {
        set_error(error, error_size, "No ROM selected.");
        return 0;
    }
    char reason[64];
    // Tools are resolved again on each run, and their failure reason becomes the error text.
    if (!resolve_tools(reason)) {
        set_error(error, error_size, reason);
        return 0;
    }
    // Cleared so the hint and error lines describe this run only.
    g_step_hint[0] = '\0';
    g_step_err_n = 0;
    // A log that cannot be opened does not stop the run; lines still reach stderr.
    if (open_step_log()) {
        fprintf(g_step_log, "\n==== %s ====\n", kGenerateName);
        fflush(g_step_log);
    }
    fprintf(stderr, "quarnel-codegen: ==== %s ====\n", kGenerateName);
    report(progress, job, 0.02f, "Starting quarnel generate…");
    if (!run_generate(rom, error, error_size, progress, job)) return 0;
    // On success, output receives the ROM path unchanged.
    if (output && output_size > 0) snprintf(output, (size_t)output_size, "%s", rom);
    report(progress, job, 1.0f, "Generate complete");
    return 1;
}

// Writes the rebuild helper (the program's own script, not a player's file)
// whole beside its name and renames it over the name: a failed write leaves
// no half script, and a link planted at the name is replaced, not followed.
static bool write_helper_script() {
    // Room for the helper path plus the suffix platform_create_temporary adds.
    char temporary[sizeof(g_helper_path) + kPlatformTemporaryExtra + 1];
    // Mode 0644 is enough: bash is given the script as an argument, so it need not be executable.
    const int fd = platform_create_temporary(g_helper_path, temporary, sizeof(temporary), 0644);
    if (fd < 0) return false;
    // Closed at once; the file is written again by its path.
    close(fd);
    bool written =
        platform_write_file_synced(temporary, kScript, sizeof(kScript) - 1) == kPlatformWriteOk;
    written = written && platform_move_replace(temporary, g_helper_path);
    // Saved because unlink may change errno, and host_rebuild_game prints strerror(errno).
    const int error = errno;
    // A half-written or unmoved temporary is removed.
    if (!written) unlink(temporary);
    errno = error;
    return written;
}

int host_rebuild_game(const char *input, char *output, int output_size, char *error, int error_size,
                      RedavaLauncherProgressFn progress, void *job) {
    (void)input;
    // Reset first so any failure below falls back to a plain relaunch.
    g_relaunch_is_helper = false;
    if (!g_ready || !g_build_dir[0]) {
        set_error(error, error_size, "Project tree is not available.");
        return 0;
    }
    char reason[64];
    // Missing tools trigger a fetch; the rebuild stops if the fetch fails.
    if (!resolve_tools(reason)) {
        report(progress, job, 0.02f, "Toolchain missing — fetching…");
        if (!host_ensure_toolchain_with_progress(1, nullptr, error, error_size, progress, job))
            return 0;
    }
    // CMake must be known, since the script runs it.
    if (!g_cmake[0]) {
        set_error(error, error_size, "CMake build environment is not available.");
        return 0;
    }
    report(progress, job, 0.40f, "Scheduling Windows rebuild after exit…");
    if (!join_path(g_helper_path, sizeof(g_helper_path), g_build_dir, kScriptName)) {
        g_helper_path[0] = '\0';
        set_error(error, error_size, "Failed to form helper path.");
        return 0;
    }
    std::error_code ignored;
    // Errors are ignored; the script write below fails if the folder is missing.
    std::filesystem::create_directories(g_build_dir, ignored);
    // The job hands the script's path on through `output`: one that does not
    // fit would name another file, so it is refused before anything is written.
    if (!output || output_size <= 0 || strlen(g_helper_path) >= (size_t)output_size) {
        set_error(error, error_size, "Failed to form helper path.");
        return 0;
    }
    if (!write_helper_script()) {
        if (error && error_size > 0)
            snprintf(error, (size_t)error_size, "Failed to write rebuild helper: %s",
                     strerror(errno));
        return 0;
    }
    // Set only after the script is in place, so the relaunch runs it.
    g_relaunch_is_helper = true;
    // The path fits: its length was checked before the write.
    snprintf(output, (size_t)output_size, "%s", g_helper_path);
    report(progress, job, 1.0f, "Exiting so Windows can rebuild safely…");
    return 1;
}

void quarnel_codegen_host_relaunch_or_exit(const char *rom_path) {
    char path[kCodegenPathSize];
    // Any failure here ends the process with status 1; this function never returns.
    if (!redava_launcher_relaunch_exe(path, sizeof(path))) {
        fputs("quarnel-codegen: relaunch requested but no path\n", stderr);
        fflush(stdout);
        exit(1);
    }
    // Failing to remember the ROM only prints a warning; the relaunch goes on.
    if (rom_path && rom_path[0] && !quarnel_rom_cache_write(rom_path))
        fputs("quarnel-codegen: the ROM path was not remembered in rom.cfg\n", stderr);

    char pid[32];
    // The script polls this process ID with kill -0 and starts building only after this process
    // has exited.
    snprintf(pid, sizeof(pid), "%ld", (long)getpid());
    std::string bash = platform_find_program("bash");
    // Falls back to /bin/bash when no bash is found on the search path.
    if (bash.empty()) bash = "/bin/bash";
    std::vector<const char *> argv;
    if (g_relaunch_is_helper) {
        fputs("quarnel-codegen: starting deferred rebuild helper\n", stderr);
        // bash runs `path` as the script with its eight arguments in the script's $1 to $8 order.
        argv = {
            bash.c_str(),   path,           pid,       g_cmake,          g_build_dir, g_exe_path,
            g_project_root, g_cmake_target, g_display, g_toolchain_root, nullptr};
    } else {
        fprintf(stderr, "quarnel-codegen: relaunching %s\n", path);
        // A plain relaunch starts `path` straight into the launcher.
        argv = {path, "--launcher", nullptr};
    }
    PlatformRunOptions options;
    options.env = toolchain_child_environment();
    options.cwd = g_project_root;
    // Detached so the child outlives the exit below.
    options.detached = true;
    fflush(stdout);
    // Both streams are flushed before the child starts and before exit.
    fflush(stderr);
    if (platform_run_process(argv.data(), options, nullptr) != 0) {
        fputs("quarnel-codegen: CreateProcess failed\n", stderr);
        exit(1);
    }
    // Exiting is what ends the script's wait loop and lets the build replace the program.
    exit(0);
}
