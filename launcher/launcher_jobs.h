// The launcher's background jobs: the long host tasks (generating sources,
// rebuilding, installing the build tools, the two movie-playback
// optimisations, preparing a BIOS) run one at a time on a worker thread that
// reports progress into one job record; the model's starters fill the record
// and the per-frame poll publishes the finished result into the model. Also
// the BIOS regeneration road that ends in one of these jobs.
#pragma once

#include "launcher/launcher_records.h"

#include <atomic>
#include <mutex>

struct LauncherModel;

// The single background-job record. Between a start and `done` only the
// worker touches it (progress fields under `g_prep_lock`); `done` is stored
// with release order after every result field and read with acquire.
struct LauncherPrepJob {
    LauncherModel *owner; // null once the result has been collected
    char input_path[kRedavaLauncherPathChars];
    char output_path[kRedavaLauncherPathChars];
    char error_text[256];
    char message[256];
    char toolchain_zip_path[kRedavaLauncherPathChars];
    float progress; // -1 while no fraction has been reported
    int kind;       // 0..5
    int mode;       // kind 2: 0 from the zip, 1 download, 2 download an update
    int ok;
    std::atomic<int> done;
    int updated;
    // The hooks of the job, copied from the model at the start so that the
    // worker never reads the model.
    RedavaLauncherJobHook job_hook;
    decltype(RedavaLauncherCConfig::generate_hook) generate_hook;
    decltype(RedavaLauncherCConfig::toolchain_ensure_hook) toolchain_ensure_hook;
    decltype(RedavaLauncherCConfig::bios_prepare_hook) bios_prepare_hook;
};

extern LauncherPrepJob g_prep_job;
// Guards the job's progress fields, message and `updated`.
extern std::mutex g_prep_lock;

// The progress callback handed to every hook: stores the fraction, keeps a
// non-empty message, marks an update. A null job is ignored.
void prep_progress_cb(void *job, float fraction, const char *message);
// The worker's body: calls the hook of the job's kind and publishes `done`.
void prep_thread_main(LauncherPrepJob *job);

void launcher_model_start_prepare_disc(LauncherModel *model, const char *path);
void launcher_model_start_rebuild(LauncherModel *model);
void launcher_model_start_ensure_toolchain(LauncherModel *model);
void launcher_model_request_pgo_optimize(LauncherModel *model);
void launcher_model_pgo_confirm_accept(LauncherModel *model);
void launcher_model_pgo_confirm_cancel(LauncherModel *model);
void launcher_model_request_fmv_timing_optimize(LauncherModel *model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *model);
void launcher_model_begin_bios_prepare(LauncherModel *model);

void launcher_model_bios_confirm_accept(LauncherModel *model);
void launcher_model_setup_start_bios_regen(LauncherModel *model);
void launcher_model_bios_play_generate(LauncherModel *model);

int launcher_model_can_advance_toolchain(const LauncherModel *model);
void launcher_model_skip_toolchain_update(LauncherModel *model);

// Once per frame: advances the spinner, copies progress and, when the worker
// has finished, joins it and publishes the result by kind.
void launcher_model_poll_prepare_disc(LauncherModel *model);

// Joins a worker still alive (printing the waiting line once when it has not
// finished yet), so that no worker outlives the launcher run.
void launcher_jobs_join_worker(void);
