// Command-line parsing and the usage text.
#include "host/host_args.h"

#include "host/host_paths.h"
#include "runtime/tier2_capture.h"

#include <stdio.h>
#include <string.h>

namespace {

// The usage line printed just before this text reads "[options] [<rom>]"; the description column
// is padded so that the descriptions line up under one another.
const char kUsageOptions[] =
    "  <rom>                 ROM to run. Optional: the launcher or a\n"
    "                        cached rom.cfg supplies one otherwise.\n"
    "  --rom <path>          the same thing under a flag, for callers\n"
    "                        that build a command line programmatically.\n"
    "  --no-launcher         boot straight into the game.\n"
    "  --launcher            force the launcher even with a ROM given.\n"
    "  --config <path>       use this config.ini instead of anchoring to\n"
    "                        the executable's directory.\n"
    "  --expose-coverage-mod show the optional Coverage Capture mod.\n"
    "  --coverage-capture=on|off override capture for this run.\n"
    "  --paused              start paused.\n"
    "  --script <path>       run an input script.\n"
    "  --framedump <dir>     write frames to this directory.\n"
    "  --resume-state <path> load this save state before the first frame;\n"
    "                        the file is kept, except the in-game\n"
    "                        launcher's own saves/resume.sav of a restart.\n"
    "  --help, -h            this message.\n";

// The prefix is matched with strncmp over sizeof - 1 characters, which is the prefix without its
// terminating null, so the value begins right after the '='.
const char kCoveragePrefix[] = "--coverage-capture=";

// Pairs an option name with a pointer to a HostArgs member, so one loop can store the value of
// whichever name matched through args->*field.
struct PathOption {
    const char *name;
    const char *HostArgs::*field;
};

// Each of these names takes the following argument as its value. Its absolute form is made
// separately, by a make_absolute call at the end of quarnel_host_args_parse.
const PathOption kPathOptions[] = {
    {"--rom", &HostArgs::rom_path},
    {"--config", &HostArgs::config_path},
    {"--script", &HostArgs::script_path},
    {"--framedump", &HostArgs::framedump_dir},
    {"--resume-state", &HostArgs::resume_state_path},
};

// Sets the field of a bare flag to 1 and returns true; repeating a flag only sets it to 1 again.
// False means `arg` is no bare flag, and the caller then tries the prefixed and path forms.
bool set_flag(const char *arg, HostArgs *args) {
    if (!strcmp(arg, "--help") || !strcmp(arg, "-h"))
        args->help = 1;
    else if (!strcmp(arg, "--no-launcher"))
        args->no_launcher = 1;
    else if (!strcmp(arg, "--launcher"))
        args->launcher = 1;
    else if (!strcmp(arg, "--paused"))
        args->paused = 1;
    else if (!strcmp(arg, "--expose-coverage-mod"))
        args->expose_coverage_mod = 1;
    else
        return false;
    return true;
}

// Replaces *path by its absolute form in `buffer` when one can be made.
void make_absolute(const char **path, char *buffer) {
    // A null path is left null. When quarnel_abspath reports success, *path points into `buffer`,
    // whose size is kHostArgsPathSize as in HostArgs; otherwise it keeps pointing at the argument.
    if (*path && quarnel_abspath(*path, buffer, kHostArgsPathSize)) *path = buffer;
}

} // namespace

void quarnel_host_args_usage(const char *program, const char *extra) {
    // When the program name is null or empty, the line shows "<game>" in its place.
    fprintf(stderr, "usage: %s [options] [<rom>]\n\n", program && *program ? program : "<game>");
    fputs(kUsageOptions, stderr);
    if (extra && *extra) fputs(extra, stderr);
}

bool quarnel_host_args_parse(int *argc, char ***argv, HostArgs *args) {
    if (!argc || !argv || !*argv || !args) return false;
    // Zeroing clears every pointer and flag. coverage_capture then needs -1 ("not given"), because
    // 0 already means off.
    memset(args, 0, sizeof(*args));
    args->coverage_capture = -1;
    char **vector = *argv;
    int count = *argc;
    const char *program = count > 0 && vector[0] ? vector[0] : "<game>";
    const char *positional = nullptr;
    // `kept` is the write index used to compact the vector. Slot 0 keeps the program name. With
    // count 0 nothing is written at all.
    int kept = count > 0 ? 1 : 0;
    for (int i = 1; i < count; i++) {
        char *arg = vector[i];
        // A null entry is dropped from the vector rather than kept.
        if (!arg) continue;
        if (set_flag(arg, args)) continue;
        // "--coverage-capture=on" gives 1 and "=off" gives 0. A bare "--coverage-capture" has no
        // '=' and fails this match, so it stays in the vector as a leftover argument.
        if (!strncmp(arg, kCoveragePrefix, sizeof(kCoveragePrefix) - 1)) {
            // Only the exact values count: "=moon" is not "on".
            const char *value = arg + sizeof(kCoveragePrefix) - 1;
            if (!strcmp(value, "on"))
                args->coverage_capture = 1;
            else if (!strcmp(value, "off"))
                args->coverage_capture = 0;
            else {
                fputs("--coverage-capture requires on or off\n", stderr);
                return false;
            }
            continue;
        }
        const PathOption *option = nullptr;
        for (const PathOption &candidate : kPathOptions)
            if (!strcmp(arg, candidate.name)) option = &candidate;
        if (option) {
            // A path option given as the last argument, such as "game --rom", has i + 1 == count.
            // It gets the message and the usage.
            if (i + 1 >= count || !vector[i + 1]) {
                fprintf(stderr, "%s requires a path\n\n", option->name);
                quarnel_host_args_usage(program, nullptr);
                return false;
            }
            // The field points into argv itself and is not a copy. ++i consumes the value, so it
            // can never become the positional ROM or a leftover.
            args->*option->field = vector[++i];
            continue;
        }
        // Only the first non-empty argument without a leading '-' becomes the positional ROM. For
        // "game a.sfc b.sfc", a.sfc is taken and b.sfc stays in the vector.
        if (arg[0] != '-' && arg[0] != 0 && !positional) {
            positional = arg;
            continue;
        }
        // Unknown options, extra positionals and empty strings move down to `kept`. Since kept <=
        // i, no entry that is still unread gets overwritten.
        vector[kept++] = arg;
    }
    if (count > 0) {
        // kept is at most count, so the terminator lands at index count at most, the slot where a
        // main-style argv ends.
        vector[kept] = nullptr;
        *argc = kept;
    }
    // With --help the function returns before the launcher conflict check, before any path is made
    // absolute and before capture is configured. The vector has already been compacted at this
    // point.
    if (args->help) return true;
    if (args->launcher && args->no_launcher) {
        fputs("--launcher and --no-launcher are mutually exclusive\n\n", stderr);
        quarnel_host_args_usage(program, nullptr);
        return false;
    }
    // When both a --rom and a positional ROM are given and they differ, --rom wins after this
    // note. Identical strings produce no note.
    if (args->rom_path && positional && strcmp(args->rom_path, positional) != 0)
        fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", args->rom_path,
                positional);
    if (!args->rom_path) args->rom_path = positional;
    // When no --rom was given, rom_path now points at the positional argument, so that argument is
    // made absolute here too.
    make_absolute(&args->rom_path, args->rom_abs);
    make_absolute(&args->config_path, args->config_abs);
    make_absolute(&args->script_path, args->script_abs);
    make_absolute(&args->framedump_dir, args->framedump_abs);
    make_absolute(&args->resume_state_path, args->resume_state_abs);
    // An absent --coverage-capture reaches this call as -1.
    tier2_capture_configure(args->expose_coverage_mod, -1, args->coverage_capture);
    return true;
}

bool quarnel_host_args_reject_unknown(int argc, char **argv, const char *program,
                                      const char *extra) {
    // The scan starts after the program name, and a null argv passes. A lone "-" and anything
    // without a leading '-' are not reported.
    for (int i = 1; i < argc && argv; i++) {
        const char *arg = argv[i];
        if (arg && arg[0] == '-' && arg[1] != 0) {
            fprintf(stderr, "unknown option: %s\n\n", arg);
            quarnel_host_args_usage(program, extra);
            return false;
        }
    }
    return true;
}
