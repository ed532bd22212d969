// Starting and running other programs with posix_spawn (see
// platform_process.h).
#include "platform/platform_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

extern char **environ;

int platform_start_process(const char *const *argv) {
    if (!argv || !argv[0]) return EINVAL;
    posix_spawnattr_t attributes;
    int error = platform_spawn_attributes_init(&attributes);
    if (error) return error;
    posix_spawn_file_actions_t actions;
    error = posix_spawn_file_actions_init(&actions);
    if (error) {
        posix_spawnattr_destroy(&attributes);
        return error;
    }
    // Only standard input, output and error reach the child.
    error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    if (!error)
        error = posix_spawn(&child, argv[0], &actions, &attributes, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

namespace {

// Reads the pipe until the child closes its end, handing every piece on.
void read_output(int fd, const PlatformRunOptions &options) {
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        options.output(buffer, (size_t)got, options.output_user);
    }
}

} // namespace

int platform_run_process(const char *const *argv, const PlatformRunOptions &options,
                         int *exit_code) {
    if (!argv || !argv[0]) return EINVAL;
    bool piped = options.output && !options.detached;
    int pipe_fds[2] = {-1, -1};
    if (piped && pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = posix_spawn_file_actions_init(&actions);
    if (!error) {
        error = platform_spawn_attributes_init(&attributes);
        if (error) posix_spawn_file_actions_destroy(&actions);
    }
    if (error) {
        if (piped) {
            close(pipe_fds[0]);
            close(pipe_fds[1]);
        }
        return error;
    }
    if (piped) error = posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    // Standard input is empty: a child that stops to ask a question (unzip
    // when two entries unpack to one name) reads end of file instead of
    // waiting for an answer nobody gives.
    if (!error) error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Only standard input, output and error reach the child.
    if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!error && options.cwd && options.cwd[0])
        error = posix_spawn_file_actions_addchdir_np(&actions, options.cwd);
    if (!error && options.detached) {
        short flags = 0;
        error = posix_spawnattr_getflags(&attributes, &flags);
        if (!error) error = posix_spawnattr_setflags(&attributes, flags | POSIX_SPAWN_SETSID);
    }
    pid_t child = 0;
    if (!error) {
        char *const *env = options.env ? (char *const *)options.env : environ;
        error = posix_spawn(&child, argv[0], &actions, &attributes, (char *const *)argv, env);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
        close(pipe_fds[1]);
        if (!error) read_output(pipe_fds[0], options);
        close(pipe_fds[0]);
    }
    if (error) return error;
    if (options.detached) {
        // Nobody waits for a detached child here: a thread of its own
        // collects its end, so that it leaves no zombie behind however long
        // this program runs on.
        try {
            std::thread([child] {
                while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error &) {
            // No thread to spare: the child is collected when this program ends.
        }
        return 0;
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (options.signal_number) *options.signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return 0;
}

std::string platform_find_program(const char *name, const char *path_list) {
    if (!name || !name[0]) return std::string();
    const char *path = path_list ? path_list : getenv("PATH");
    if (!path) return std::string();
    std::string folders(path);
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = end > start ? folders.substr(start, end - start) : std::string(".");
        candidate.append("/").append(name);
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

namespace {

void on_hangup(int) {
    const int saved = errno;
    kill(getpid(), SIGTERM); // async-signal-safe
    errno = saved;
}

} // namespace

void platform_hangup_as_terminate(void) {
    struct sigaction old;
    if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = on_hangup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

void platform_ignore_broken_pipe(void) {
    signal(SIGPIPE, SIG_IGN);
}

int platform_spawn_attributes_init(posix_spawnattr_t *attributes) {
    int error = posix_spawnattr_init(attributes);
    if (error) return error;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    error = posix_spawnattr_setsigdefault(attributes, &defaults);
    if (!error) error = posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF);
    if (error) posix_spawnattr_destroy(attributes);
    return error;
}
