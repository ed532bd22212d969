// Warning box through SDL; the file dialogs and their warning through
// zenity or kdialog.
#include "platform/platform_dialogs.h"

#include "platform/platform_process.h"

#include <SDL2/SDL.h>

#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// Returns true only when SDL reports success (0); a null title or text is shown as an empty
// string, and the box has no owner window.
bool platform_warning_box(const char *title, const char *text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title ? title : "", text ? text : "",
                                    nullptr) == 0;
}

namespace {

// The values index kModes in kdialog_arguments, so their order must match that table.
enum DialogKind { kDialogOpen, kDialogSave, kDialogFolder };

// "*.sfc;*.smc" as the blank-separated list both pickers take; "*.*" is
// written "*", which both programs read as every file.
std::string blank_separated(const char *pattern) {
    std::string result;
    std::string text(pattern ? pattern : "");
    size_t start = 0;
    // The test is `<=` so that the piece after the last ';' is still taken. For "*.sfc;*.smc":
    // "*.sfc" (start 0, end 5), then "*.smc" (start 6, end 11), then start becomes 12 and the loop
    // stops, giving "*.sfc *.smc". An empty pattern yields one empty piece, and a trailing ';'
    // leaves a trailing blank.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        if (piece == "*.*") piece = "*";
        if (start > 0) result += ' ';
        result += piece;
        start = end + 1;
    }
    return result;
}

std::vector<std::string> zenity_arguments(const std::string &program, DialogKind kind,
                                          const char *title, const PlatformFileFilter *filters,
                                          int count) {
    std::vector<std::string> args = {program, "--file-selection"};
    if (kind == kDialogSave) args.push_back("--save");
    if (kind == kDialogFolder) args.push_back("--directory");
    // The title comes after the mode flags; a folder dialog gets no filters, and each other filter
    // becomes "--file-filter=LABEL | PATTERNS".
    args.insert(args.end(), {"--title", title});
    for (int i = 0; kind != kDialogFolder && i < count; i++)
        args.push_back("--file-filter=" + std::string(filters[i].label ? filters[i].label : "") +
                       " | " + blank_separated(filters[i].pattern));
    return args;
}

std::vector<std::string> kdialog_arguments(const std::string &program, DialogKind kind,
                                           const char *title, const PlatformFileFilter *filters,
                                           int count) {
    static const char *const kModes[] = {"--getopenfilename", "--getsavefilename",
                                         "--getexistingdirectory"};
    char cwd[4096];
    // The start folder is the working directory with a trailing slash, or "." when getcwd fails
    // (for example when it is longer than the 4096-byte buffer).
    std::string start = getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" : std::string(".");
    // kdialog takes its arguments by position: the mode flag first, then the start folder, then
    // the filter text.
    std::vector<std::string> args = {program, "--title", title, kModes[kind], start};
    if (kind == kDialogFolder) return args;
    std::string filter_text;
    // Filters are joined by line feeds, each as "patterns|label", e.g. "*.sfc *.smc|SNES ROMs
    // (*.sfc;*.smc)".
    for (int i = 0; i < count; i++) {
        if (!filter_text.empty()) filter_text += "\n";
        filter_text +=
            blank_separated(filters[i].pattern) + "|" + (filters[i].label ? filters[i].label : "");
    }
    args.push_back(filter_text);
    return args;
}

// The argument vector of the dialog on the first dialog program found;
// false when neither is installed.
bool dialog_arguments(DialogKind kind, const char *title, const PlatformFileFilter *filters,
                      int count, std::vector<std::string> *args) {
    if (!title) title = "";
    // A negative count or null filters means no filters; zenity is tried before kdialog.
    if (count < 0 || !filters) count = 0;
    std::string program = platform_find_program("zenity");
    if (!program.empty()) {
        *args = zenity_arguments(program, kind, title, filters, count);
        return true;
    }
    program = platform_find_program("kdialog");
    if (program.empty()) return false;
    *args = kdialog_arguments(program, kind, title, filters, count);
    return true;
}

// Runs the dialog program and collects what it prints. Its exit code, or -1
// when it could not be started or did not exit normally.
int run_program(const std::vector<std::string> &args, std::string *output) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawnattr_t attributes;
    if (platform_spawn_attributes_init(&attributes) != 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end becomes the child's standard output; both original ends are then closed
    // in the child, so only its fd 1 refers to the pipe.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char *> argv;
    // argv points into the strings of `args`, which must outlive the spawn; the vector ends with
    // the null that posix_spawn requires.
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child;
    // posix_spawn does not search PATH, so args[0] must be the program's full path as
    // platform_find_program returned it.
    int spawned = posix_spawn(&child, args[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end is closed before reading; while it stayed open, read would never see
    // end of file.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return -1;
    }
    char buffer[1024];
    for (;;) {
        ssize_t got = read(pipe_fds[0], buffer, sizeof(buffer));
        // An interrupted read is retried; end of file or any other error ends the collection.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output->append(buffer, (size_t)got);
    }
    close(pipe_fds[0]);
    int status = 0;
    // The child is reaped only after its output was drained, so it cannot block on a full pipe; a
    // signal-killed child gives -1.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool is_regular_file(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

PlatformDialogResult run_file_dialog(DialogKind kind, const char *title,
                                     const PlatformFileFilter *filters, int count, char *out,
                                     size_t size) {
    // `out` is emptied before anything else, so every result but kPlatformDialogChosen leaves an
    // empty string.
    if (!out || size == 0) return kPlatformDialogFailed;
    out[0] = 0;
    std::vector<std::string> args;
    if (!dialog_arguments(kind, title, filters, count, &args)) return kPlatformDialogFailed;
    std::string output;
    int exit_code = run_program(args, &output);
    // Exit code 1 counts as cancellation; any other nonzero code, or -1 from run_program, is a
    // failure.
    if (exit_code == 1) return kPlatformDialogCancelled;
    if (exit_code != 0) return kPlatformDialogFailed;
    // Only the first line is the answer; with no line feed, the whole output is used.
    std::string answer = output.substr(0, output.find('\n'));
    if (answer.empty()) return kPlatformDialogCancelled;
    // Never cut: a shortened path names another file.
    if (answer.size() >= size) return kPlatformDialogTooLong;
    // Only the open dialog checks its answer: stat follows links and must find a regular file;
    // save and folder answers are taken as printed.
    if (kind == kDialogOpen && !is_regular_file(answer.c_str())) return kPlatformDialogCancelled;
    // The size check above guarantees that the path and its NUL fit.
    memcpy(out, answer.c_str(), answer.size() + 1);
    return kPlatformDialogChosen;
}

} // namespace

bool platform_pick_open_file(const char *title, const PlatformFileFilter *filters, int filter_count,
                             char *out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    std::vector<std::string> args;
    if (!dialog_arguments(kDialogOpen, title, filters, filter_count, &args)) return false;
    std::string chosen;
    // Unlike run_file_dialog, any nonzero exit is simply false, and only trailing CR and LF
    // characters are stripped, so a line feed inside the output stays part of the path.
    if (run_program(args, &chosen) != 0) return false;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (chosen.empty() || chosen.size() >= size || !is_regular_file(chosen.c_str())) return false;
    memcpy(out, chosen.c_str(), chosen.size() + 1);
    return true;
}

bool platform_file_dialogs_available(void) {
    // Both programs are looked up afresh on every call.
    return !platform_find_program("zenity").empty() || !platform_find_program("kdialog").empty();
}

PlatformDialogResult platform_dialog_open_file(const char *title, const PlatformFileFilter *filters,
                                               int filter_count, char *out, size_t size) {
    return run_file_dialog(kDialogOpen, title, filters, filter_count, out, size);
}

PlatformDialogResult platform_dialog_save_file(const char *title, const PlatformFileFilter *filters,
                                               int filter_count, char *out, size_t size) {
    return run_file_dialog(kDialogSave, title, filters, filter_count, out, size);
}

PlatformDialogResult platform_dialog_folder(const char *title, char *out, size_t size) {
    return run_file_dialog(kDialogFolder, title, nullptr, 0, out, size);
}

bool platform_dialog_warning(const char *title, const char *text) {
    std::string heading = title ? title : "", body = text ? text : "";
    std::vector<std::string> args;
    std::string program = platform_find_program("zenity");
    if (!program.empty()) {
        args = {program, "--warning", "--title", heading, "--text", body};
    } else if (!(program = platform_find_program("kdialog")).empty()) {
        args = {program, "--title", heading, "--sorry", body};
    } else {
        return false;
    }
    std::string output;
    // Only exit code 0 counts as shown; whatever the program prints is discarded.
    return run_program(args, &output) == 0;
}
