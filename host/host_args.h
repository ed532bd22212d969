// The program's command line: the host's start-up choices (ROM, configuration
// file, script, frame-dump folder, resume state, launcher flags, coverage
// override), the usage text and the check for options nobody knows.
#pragma once

enum { kHostArgsPathSize = 1024 };

struct HostArgs {
    // Null when not given; each points at its absolute form in the buffers
    // below when one could be made, else at the argument itself.
    const char *rom_path;
    const char *config_path;
    const char *script_path;
    const char *framedump_dir;
    const char *resume_state_path;
    int paused;
    int launcher;
    int no_launcher;
    int expose_coverage_mod;
    int coverage_capture; // -1 not given, 0 off, 1 on
    int help;
    char rom_abs[kHostArgsPathSize];
    char config_abs[kHostArgsPathSize];
    char script_abs[kHostArgsPathSize];
    char framedump_abs[kHostArgsPathSize];
    char resume_state_abs[kHostArgsPathSize];
};

// Parses the arguments into `args`. Options it knows are taken out of the
// vector, which is compacted to the program name and the arguments left over
// (ended by a null entry, count adjusted). With --help or -h it returns true at
// once. False, after printing why, for a bad --coverage-capture value, a
// missing path, or --launcher together with --no-launcher. Hands the coverage
// settings to coverage capture.
bool quarnel_host_args_parse(int *argc, char ***argv, HostArgs *args);

// Prints the usage on standard error; `extra` follows when not empty.
void quarnel_host_args_usage(const char *program, const char *extra);

// False, after printing "unknown option: ..." and the usage, when an argument
// left in the vector looks like an option ('-' and at least one more
// character).
bool quarnel_host_args_reject_unknown(int argc, char **argv, const char *program,
                                      const char *extra);
