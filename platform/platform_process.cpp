// Starting another program with posix_spawn (see platform_process.h).
#include "platform/platform_process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

extern char **environ;

int platform_start_process(const char *const *argv) {
    if (!argv || !argv[0]) return EINVAL;
    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error) return error;
    // Only standard input, output and error reach the child.
    error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    if (!error)
        error = posix_spawn(&child, argv[0], &actions, nullptr, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}
