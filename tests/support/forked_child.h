// Runs a piece of a test in a forked child process, for code that reads its
// environment or other process-wide state once: the child starts from the
// parent's state, unsets and sets the variables given, runs the body and
// exits with its result; everything it wrote to standard error comes back.
#pragma once

#include <stdio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ForkedChild {
    int exit_code; // -1 when the child did not exit normally
    std::string err;
};

ForkedChild run_forked(const std::vector<std::pair<const char *, const char *>> &env,
                       const std::vector<const char *> &unset, const std::function<int()> &body);

// Checks inside a forked child: a failed one is printed on standard error
// and counted, and the child's body answers g_child_failures ? 1 : 0.
inline int g_child_failures = 0;
#define CHECK_CHILD(condition, detail)                                                             \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            g_child_failures++;                                                                    \
            fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, #condition,                    \
                    std::string(detail).c_str());                                                  \
        }                                                                                          \
    } while (0)
