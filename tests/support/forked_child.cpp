// A test body in a forked child: see forked_child.h.
#include "support/forked_child.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

ForkedChild run_forked(const std::vector<std::pair<const char *, const char *>> &env,
                       const std::vector<const char *> &unset, const std::function<int()> &body) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDERR_FILENO);
        for (const char *name : unset) unsetenv(name);
        for (const auto &[name, value] : env) setenv(name, value, 1);
        int code = body();
        fflush(stderr);
        _exit(code);
    }
    close(pipe_ends[1]);
    ForkedChild result = {-1, ""};
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof(buffer))) > 0) result.err.append(buffer, got);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}
