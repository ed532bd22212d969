// Starting other programs: the process layer the desktop host's restart, the
// file pickers and the build-tool pipeline use. Every program is started from
// an argument vector (no shell); the child inherits standard input, output and
// error and no other descriptor.
//
// platform_start_process starts a program with the current environment and
// working directory and does not wait. platform_run_process also takes an
// explicit environment, a working folder, a reader for the child's standard
// output and a "detached" switch, and waits for the child unless detached.
// platform_find_program searches a PATH list the way a shell would.
// platform_hangup_as_terminate makes a hang-up a quit request, and
// platform_ignore_broken_pipe keeps a reader of the output that goes away
// from ending the program.
#pragma once

#include <spawn.h>
#include <stddef.h>
#include <string>

// Starts `argv[0]` with `argv` (null-terminated). 0 on success, else the
// error number of the failure.
int platform_start_process(const char *const *argv);

// Receives each piece of the child's standard output as it arrives.
typedef void (*PlatformOutputReader)(const char *data, size_t size, void *user);

struct PlatformRunOptions {
    // "NAME=value" texts, null-terminated; null gives the process environment.
    const char *const *env = nullptr;
    // The child's working folder; null or empty keeps the current one.
    const char *cwd = nullptr;
    // With a reader the child's standard output is a pipe handed to it;
    // without one the child writes to this process's standard output.
    PlatformOutputReader output = nullptr;
    void *output_user = nullptr;
    // Starts the child in a session of its own and does not wait for it (a
    // program that outlives this one); `exit_code` is then left alone, and a
    // thread collects the child's end in the background.
    bool detached = false;
    // Receives the signal that ended the child, 0 when it exited (may be null).
    int *signal_number = nullptr;
};

// Runs `argv[0]` (a path; PATH is not searched) with `argv` as `options` say.
// The child's standard input is /dev/null.
// 0 when the child was started (and, unless detached, has ended), else the
// error number of the failure. `exit_code` (may be null) receives the child's
// exit status, or -1 when a signal ended it.
int platform_run_process(const char *const *argv, const PlatformRunOptions &options,
                         int *exit_code);

// The full path of the executable regular file `name` in the first folder of
// `path_list` (":"-separated; an empty entry is the working folder) that holds
// one; null `path_list` searches the PATH variable. Empty when none does.
std::string platform_find_program(const char *name, const char *path_list = nullptr);

// Makes a hang-up (SIGHUP: the terminal the program was started from is
// closed, or the session ends) act as a terminate request (SIGTERM): the
// handler sends this process SIGTERM, so whoever handles that (the video
// system turns it into a quit event, the game then shuts down and saves)
// handles both, and where nobody does the process ends as SIGTERM ends it.
// A hang-up that is ignored (started under nohup) stays ignored.
void platform_hangup_as_terminate(void);

// Ignores SIGPIPE: a line written to standard output or error after its
// reader went away (`| head`, a closed terminal behind `| tee`) fails with
// EPIPE instead of ending the program before its shutdown. Programs started
// from here get the signal's default back (platform_spawn_attributes_init).
void platform_ignore_broken_pipe(void);

// Initialises `attributes` for posix_spawn so that the child starts with the
// default action of the signals this process ignores for itself (SIGPIPE).
// 0, or the error number of the failure (nothing to destroy then).
int platform_spawn_attributes_init(posix_spawnattr_t *attributes);
