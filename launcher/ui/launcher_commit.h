// The mod commit of PLAY and of the background preparation: the provider's
// commit runs on one worker thread while the frame loop shows "Preparing
// game". `LauncherModPreparation` is the one record of it (the frame loop
// owns the only instance and publishes it in `s_launch_commit`): the commit
// job, what the preparation last observed of the provider, and how the run
// ends when the job is done.
//
// Threads: the UI thread sets the job up and starts the worker; while
// `running` is set it touches only `done` (an atomic flag the worker sets
// last, with release order) and reads `ok` and the error text only after
// joining the worker.
#pragma once

#include "mods/mod_provider.h"

#include <atomic>
#include <stdint.h>
#include <string>
#include <thread>

struct LauncherModCommitJob {
    std::thread thread;
    std::atomic<bool> done{false};
    bool running = false;
    bool start_requested = false;
    bool ok = false;
    int (*commit)(void *ctx, const char *rom_path) = nullptr;
    const char *(*last_error)(void *ctx) = nullptr;
    void *user_data = nullptr;
    std::string rom_path;
    char error[1024] = "";

    // Starts the worker for a job set up by `request` (or PLAY) and clears
    // `start_requested`; nothing when no start was requested.
    void start();
    // The worker's body: calls the commit, writes `ok` and the error text,
    // sets `done` last.
    void run();
    // Joins a worker that is still attached.
    void join();
};

struct LauncherModPreparation {
    LauncherModCommitJob job;
    const RedavaLauncherCModProvider *provider = nullptr; // last observed
    std::string rom_path;                                 // last observed
    uint64_t revision = 0;                                // last observed
    bool observed = false;
    bool launch_when_done = false; // the commit was started by PLAY
    bool failed = false;           // preparation_request raised an exception
    char error[1024] = "";
    bool close_when_done = false; // the window closed while the commit ran

    // Remembers what was observed and clears `failed`; false (with the
    // message in `error`) when the path cannot be copied.
    bool observe(const RedavaLauncherCModProvider *provider, const char *rom_path,
                 uint64_t revision);
    // Asks the provider whether the selection is prepared: 1 ready, 2 the
    // commit job is set up (the frame loop starts it at the end of this
    // frame), 3 failure with the text in `error` or the job's error.
    int request(const RedavaLauncherCModProvider *provider, const char *rom_path,
                bool launch_when_done);
    // Sets the commit job up for the provider's commit of `rom_path`; false
    // (with the text in the job's error) when that fails.
    bool set_up_job(const RedavaLauncherCModProvider *provider, const char *rom_path);
};

// The loop's record while launcher_backend_run runs, null before and after.
extern LauncherModPreparation *s_launch_commit;

// The provider's last error, or "The mod operation failed." when it has
// none or it is empty, into `out` (cut to its size).
void launcher_mod_error_text(const char *(*last_error)(void *ctx), void *user_data, char *out,
                             size_t out_size);
