// The mod commit job and its preparation record: see launcher_commit.h.
#include "launcher/ui/launcher_commit.h"

#include <exception>
#include <stdio.h>
#include <string.h>

LauncherModPreparation *s_launch_commit = nullptr;

namespace {

const char kFailed[] = "The mod operation failed.";

void copy_text(char *out, size_t out_size, const char *text) {
    // Does nothing for an empty buffer. Otherwise snprintf cuts the text to fit and terminates it,
    // and a null text becomes empty.
    if (out_size == 0) return;
    snprintf(out, out_size, "%s", text ? text : "");
}

// An exception's message, or the general failure text when it has none.
void exception_text(const std::exception &error, char *out, size_t out_size) {
    const char *what = error.what();
    // An exception whose message is null or empty falls back to the general failure text.
    copy_text(out, out_size, what && what[0] ? what : kFailed);
}

} // namespace

void launcher_mod_error_text(const char *(*last_error)(void *ctx), void *user_data, char *out,
                             size_t out_size) {
    // A missing callback, or a null or empty last error, gives the general failure text.
    const char *text = last_error ? last_error(user_data) : nullptr;
    copy_text(out, out_size, text && text[0] ? text : kFailed);
}

void LauncherModCommitJob::start() {
    // Runs only once per request: the flag is cleared before the thread starts, so later calls do
    // nothing until set_up_job sets it again.
    if (!start_requested) return;
    start_requested = false;
    // Assigning to a std::thread that is still joinable would call std::terminate, so a finished
    // earlier worker is joined first.
    join();
    // The worker uses `this`, so the job must outlive the thread and be joined before it is
    // destroyed.
    thread = std::thread([this] { run(); });
}

void LauncherModCommitJob::run() {
    try {
        // A missing commit counts as a failure. The commit reports success with a nonzero result.
        ok = commit && commit(user_data, rom_path.c_str()) != 0;
        if (!ok) {
            // Its own try block, so a last_error callback that throws still leaves a message in
            // `error`.
            try {
                launcher_mod_error_text(last_error, user_data, error, sizeof(error));
            } catch (const std::exception &failure) {
                exception_text(failure, error, sizeof(error));
            }
        }
    } catch (const std::exception &failure) {
        ok = false;
        exception_text(failure, error, sizeof(error));
    } catch (...) {
        ok = false;
        copy_text(error, sizeof(error), "The mod operation raised an exception.");
    }
    // Stored after `ok` and `error` are written. A UI thread that sees `done` true knows the
    // worker has nothing left to write.
    done.store(true, std::memory_order_release);
}

void LauncherModCommitJob::join() {
    if (thread.joinable()) thread.join();
}

bool LauncherModPreparation::observe(const RedavaLauncherCModProvider *observed_provider,
                                     const char *path, uint64_t observed_revision) {
    try {
        // The string copy can throw, for example on allocation failure. When it does, nothing else
        // in the record changes.
        rom_path = path ? path : "";
    } catch (const std::exception &failure) {
        exception_text(failure, error, sizeof(error));
        return false;
    }
    provider = observed_provider;
    revision = observed_revision;
    observed = true;
    failed = false;
    return true;
}

bool LauncherModPreparation::set_up_job(const RedavaLauncherCModProvider *from, const char *path) {
    try {
        // On a failed copy the job is left as it was and only its error text is written.
        job.rom_path = path ? path : "";
    } catch (const std::exception &failure) {
        exception_text(failure, job.error, sizeof(job.error));
        return false;
    }
    // The provider's callbacks are copied into the job, so the worker never reads the provider
    // record itself.
    job.user_data = from->user_data;
    job.commit = from->commit;
    job.last_error = from->last_error;
    job.error[0] = '\0';
    job.ok = false;
    // A relaxed store is enough here: request refuses to set up while `running`, so no worker of
    // this job is alive.
    job.done.store(false, std::memory_order_relaxed);
    // `running` stays set until the frame loop clears it, which blocks a second set-up through
    // request. `start_requested` makes the next start() launch the worker.
    job.running = true;
    job.start_requested = true;
    return true;
}

int LauncherModPreparation::request(const RedavaLauncherCModProvider *from, const char *path,
                                    bool launch) {
    // Cleared on every call so an earlier failure's text never outlives it. A missing provider or
    // callback returns 3 with `error` left empty.
    error[0] = '\0';
    if (!from || !from->preparation_request) return 3;
    int answer = 0;
    try {
        answer = from->preparation_request(from->user_data, path ? path : "");
    } catch (const std::exception &failure) {
        exception_text(failure, error, sizeof(error));
        failed = true;
        return 3;
    } catch (...) {
        copy_text(error, sizeof(error), "The mod preparation callback raised an exception.");
        failed = true;
        return 3;
    }
    // 1 means already prepared. Any answer other than 0 or 1 is a provider failure, reported with
    // its last error.
    if (answer == 1) return 1;
    if (answer != 0) {
        launcher_mod_error_text(from->last_error, from->user_data, error, sizeof(error));
        return 3;
    }
    // Set before the checks below, so it is updated even when 3 is returned for a job that is
    // already running.
    launch_when_done = launch;
    // A missing commit callback returns 3 with `error` still empty.
    if (job.running || !from->commit) return 3;
    return set_up_job(from, path) ? 2 : 3;
}
