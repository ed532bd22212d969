// Child processes for tests: see run_program.h. The two streams go to
// temporary files, so a chatty child never blocks on a full pipe.
#include "support/run_program.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int temp_file(void) {
    char name[] = "/tmp/corvath_run_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) unlink(name);
    return fd;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, (size_t)got);
    close(fd);
    return text;
}

} // namespace

ProgramRun run_program(const std::vector<std::string> &argv) {
    ProgramRun run;
    int out = temp_file(), err = temp_file();
    if (out < 0 || err < 0 || argv.empty()) {
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        return run;
    }
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = read_all(out);
    run.err = read_all(err);
    return run;
}
