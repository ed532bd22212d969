// Child processes for the tests: the one place that forks. The child's
// standard output and error go to temporary files (a chatty child never
// blocks on a full pipe); it gets its own working directory, environment,
// user, umask, address-space limit and time limit, then either starts a program or runs a function,
// and how it ended comes back with what it printed on each stream.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ChildRun {
    int exit_code = -1; // -1 when the child did not exit normally
    int signal = 0;     // the signal that ended it, 0 when it exited
    std::string out, err;
};

struct ChildOptions {
    std::string program;                                  // empty: argv[0]
    std::string cwd;                                      // empty: inherit
    std::vector<std::pair<std::string, std::string>> set; // variables to set
    std::vector<std::string> unset;                       // variables to remove (after `set`)
    bool as_nobody = false;      // drop root to uid/gid 65534, no other groups, before starting
    int umask = -1;              // the child's file-mode mask; -1: inherit
    int time_limit_seconds = 30; // 0: no limit
    std::string input;           // file read as standard input; empty: inherit
    unsigned long long address_space = 0; // the child's address-space limit in bytes; 0: inherit
};

// Starts `argv` (the program is options.program, or argv[0]) as a child set
// up as `options` says and waits for it; a program that cannot be started
// exits with 127, a set-up that fails with 126.
ChildRun run_child(const std::vector<std::string> &argv, const ChildOptions &options);

// Forks without starting a program: the child, set up as `options` says,
// runs `in_child` and exits with its result.
ChildRun run_child_function(const ChildOptions &options, const std::function<int()> &in_child);
