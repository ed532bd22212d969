// Warning box through SDL and the open-file picker through zenity or kdialog.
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

bool platform_warning_box(const char *title, const char *text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title ? title : "", text ? text : "",
                                    nullptr) == 0;
}

namespace {

// "*.sfc;*.smc" as the blank-separated list both pickers take.
std::string blank_separated(const char *pattern) {
    std::string result(pattern ? pattern : "");
    for (char &c : result)
        if (c == ';') c = ' ';
    return result;
}

std::vector<std::string> zenity_arguments(const std::string &program, const char *title,
                                          const PlatformFileFilter *filters, int count) {
    std::vector<std::string> args = {program, "--file-selection", "--title", title};
    for (int i = 0; i < count; i++) {
        std::string pattern = blank_separated(filters[i].pattern);
        if (pattern == "*.*") pattern = "*";
        args.push_back("--file-filter=" + std::string(filters[i].label) + " | " + pattern);
    }
    return args;
}

std::vector<std::string> kdialog_arguments(const std::string &program, const char *title,
                                           const PlatformFileFilter *filters, int count) {
    std::string filter_text;
    for (int i = 0; i < count; i++) {
        std::string pattern = blank_separated(filters[i].pattern);
        if (pattern == "*.*") pattern = "*";
        if (!filter_text.empty()) filter_text += "\n";
        filter_text += pattern + "|" + filters[i].label;
    }
    char cwd[4096];
    std::string start = getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" : std::string(".");
    return {program, "--title", title, "--getopenfilename", start, filter_text};
}

// Runs the picker and collects what it prints. False when it cannot be
// started or does not end with exit code 0.
bool run_picker(const std::vector<std::string> &args, std::string *output) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child;
    int spawned = posix_spawn(&child, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return false;
    }
    char buffer[1024];
    for (;;) {
        ssize_t got = read(pipe_fds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output->append(buffer, (size_t)got);
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool platform_pick_open_file(const char *title, const PlatformFileFilter *filters, int filter_count,
                             char *out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    std::vector<std::string> args;
    std::string program = platform_find_program("zenity");
    if (!program.empty()) {
        args = zenity_arguments(program, title, filters, filter_count);
    } else if (!(program = platform_find_program("kdialog")).empty()) {
        args = kdialog_arguments(program, title, filters, filter_count);
    } else {
        return false;
    }
    std::string chosen;
    if (!run_picker(args, &chosen)) return false;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    struct stat info;
    if (chosen.empty() || chosen.size() >= size || stat(chosen.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    memcpy(out, chosen.c_str(), chosen.size() + 1);
    return true;
}
