// The tests' child processes: see child_process.h.
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The file is unlinked as soon as it is open, so it disappears once the last descriptor closes,
// yet the child still inherits the descriptor.
int unlinked_temp_file(void) {
    char name[] = "/tmp/corvath_child_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) unlink(name);
    return fd;
}

std::string read_and_close(int fd) {
    std::string text;
    char buffer[4096];
    // Parent and child share the file offset through fork, so it sits at the end of the child's
    // output and must be rewound before reading.
    lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, (size_t)got);
    close(fd);
    return text;
}

// In the child: streams, folder, environment, user, umask, address-space
// limit and alarm, in that order.
bool set_up_child(int out_fd, int err_fd, const ChildOptions &options) {
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    if (!options.input.empty()) {
        int in_fd = open(options.input.c_str(), O_RDONLY);
        if (in_fd < 0 || dup2(in_fd, STDIN_FILENO) < 0) return false;
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) return false;
    // Unsets run after sets, so a name listed in both ends up removed.
    for (const auto &entry : options.set) setenv(entry.first.c_str(), entry.second.c_str(), 1);
    for (const std::string &name : options.unset) unsetenv(name.c_str());
    // Root's own supplementary groups are dropped with it.
    if (options.as_nobody && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        return false;
    if (options.umask >= 0) umask((mode_t)options.umask);
    if (options.address_space) {
        // Soft and hard limits are set to the same value, so the child cannot raise its own limit.
        const struct rlimit limit = {(rlim_t)options.address_space, (rlim_t)options.address_space};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    }
    // An argument of 0 schedules no alarm; otherwise the default SIGALRM action ends the child,
    // and the parent reports it as a signal.
    alarm((unsigned)options.time_limit_seconds); // survives exec: a hung child is ended
    return true;
}

} // namespace

ChildRun run_child_function(const ChildOptions &options, const std::function<int()> &in_child) {
    ChildRun run;
    int out_fd = unlinked_temp_file(), err_fd = unlinked_temp_file();
    pid_t child = -1;
    if (out_fd >= 0 && err_fd >= 0) {
        fflush(nullptr); // nothing buffered in the parent is written twice
        child = fork();
    }
    // Only the child sees 0; if either temp file failed there is no fork, and the run returns exit
    // code -1 with empty output.
    if (child == 0) {
        int code = set_up_child(out_fd, err_fd, options) ? in_child() : 126;
        fflush(nullptr);
        // _exit skips the parent's atexit handlers and static destructors, which must not run
        // twice; stdio is flushed first because _exit does not flush it.
        _exit(code);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        // A child ended by the alarm gives exit_code -1 and signal SIGALRM.
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    if (out_fd >= 0) run.out = read_and_close(out_fd);
    if (err_fd >= 0) run.err = read_and_close(err_fd);
    return run;
}

ChildRun run_child(const std::vector<std::string> &argv, const ChildOptions &options) {
    if (argv.empty()) return ChildRun();
    std::vector<char *> args;
    // The pointers refer to argv's own strings, which outlive the synchronous child run.
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const char *program = options.program.empty() ? args[0] : options.program.c_str();
    return run_child_function(options, [&] {
        execv(program, args.data());
        // execv returns only when it fails to start the program.
        return 127;
    });
}
