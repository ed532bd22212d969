// Runs a program of the build as a child process, the way a person would
// from a shell, and keeps what it printed on each stream apart.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1; // exit status; -1 when it could not be started or did not exit
    std::string out; // standard output
    std::string err; // standard error
};

ProgramRun run_program(const std::vector<std::string> &argv);
