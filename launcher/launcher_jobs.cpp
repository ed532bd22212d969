// The launcher's background jobs and the BIOS regeneration road (see
// launcher_jobs.h).
#include "launcher/launcher_jobs.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"

#include <stdio.h>
#include <string.h>
#include <system_error>
#include <thread>

// The one record every job reuses; the worker writes it while the job runs, and the poll reads it.
LauncherPrepJob g_prep_job;
std::mutex g_prep_lock;

namespace {

// The worker of the current job; joinable from its start until it is joined
// by the poll that collects it or by the end of the launcher run.
std::thread g_prep_thread;

bool has_text(const char *text) {
    return text && text[0];
}

const char *or_default(const char *text, const char *fallback) {
    return has_text(text) ? text : fallback;
}

// snprintf truncates to size - 1 characters and always terminates the result; a null text becomes
// an empty string.
void set_text(char *out, size_t size, const char *text) {
    snprintf(out, size, "%s", text ? text : "");
}

// A worker is busy when it exists and has not yet stored `done`.
bool worker_busy() {
    return g_prep_thread.joinable() && !g_prep_job.done.load(std::memory_order_acquire);
}

// Joins a finished worker whose result nobody collected (its owner went away).
void join_finished_worker() {
    if (g_prep_thread.joinable() && g_prep_job.done.load(std::memory_order_acquire))
        g_prep_thread.join();
}

void take_hooks(const LauncherModel *model, LauncherPrepJob *job);

// Must run only when no worker is alive (may_start ensures this), because it overwrites fields the
// worker writes. Storing `done` with relaxed order is enough, since starting the thread orders
// these writes before the worker's first read.
void reset_job(LauncherModel *model, int kind) {
    LauncherPrepJob &job = g_prep_job;
    job.owner = model;
    job.input_path[0] = job.output_path[0] = job.error_text[0] = job.message[0] = '\0';
    job.toolchain_zip_path[0] = '\0';
    job.progress = -1.0f;
    job.kind = kind;
    job.mode = 0;
    job.ok = 0;
    job.updated = 0;
    job.done.store(0, std::memory_order_relaxed);
    // Must follow the assignment of `kind`, because take_hooks picks hooks by kind.
    take_hooks(model, &job);
}

// The common start after the record was filled: the model's mirror, then the
// worker.
void launch(LauncherModel *model, const char *title, const char *status) {
    // The model is marked busy before the thread exists. If std::thread throws, the record is
    // disowned and the model is returned to idle with an error, so the poll never waits on a job
    // that did not start.
    model->job_running = 1;
    model->job_progress = -1.0f;
    model->job_spinner_phase = 0.0f;
    model->error_text[0] = '\0';
    set_text(model->job_title, sizeof(model->job_title), title);
    set_text(model->status_text, sizeof(model->status_text), status);
    try {
        g_prep_thread = std::thread(prep_thread_main, &g_prep_job);
    } catch (const std::system_error &) {
        g_prep_job.owner = nullptr;
        model->job_running = 0;
        model->status_text[0] = '\0';
        set_text(model->error_text, sizeof(model->error_text), "Failed to start prepare thread.");
    }
}

// Whether a new job may start: none runs for this model and no worker is
// still alive.
bool may_start(const LauncherModel *model) {
    // A finished worker that was never joined is joined here. Assigning a new std::thread over one
    // that is still joinable would call std::terminate.
    if (!model || model->job_running || worker_busy()) return false;
    join_finished_worker();
    return true;
}

void start_with_input(LauncherModel *model, int kind, const char *input, const char *title,
                      const char *status) {
    reset_job(model, kind);
    set_text(g_prep_job.input_path, sizeof(g_prep_job.input_path), input);
    launch(model, title, status);
}

// Null unless a ROM is both selected and has a non-empty path.
const char *selected_image(const LauncherModel *model) {
    return model->rom_selected && model->rom_path[0] ? model->rom_path : nullptr;
}

// Puts the BIOS path back to the one saved before the pending choice was applied, clears the
// pending, previous and armed state, then refreshes the status and persists the settings.
void rollback_bios(LauncherModel *model) {
    set_text(model->settings.bios_path, sizeof(model->settings.bios_path),
             model->bios_previous_path);
    model->bios_pending_path[0] = '\0';
    model->bios_rollback_armed = 0;
    model->bios_previous_path[0] = '\0';
    launcher_model_refresh_bios_status(model);
    lm_persist_setup_sidecars(model);
}

void rollback_if_armed(LauncherModel *model) {
    if (model->bios_rollback_armed) rollback_bios(model);
}

// A pending BIOS that the finished job made usable stays.
void disarm_rollback(LauncherModel *model) {
    // When rollback is not armed, nothing is cleared or persisted.
    if (!model->bios_rollback_armed) return;
    model->bios_rollback_armed = 0;
    model->bios_previous_path[0] = '\0';
    model->bios_pending_path[0] = '\0';
    model->bios_confirm_open = 0;
    lm_persist_setup_sidecars(model);
}

// The error shown is the job's own text, or `fallback` when that text is empty or null.
void fail(LauncherModel *model, const char *job_error, const char *fallback) {
    model->status_text[0] = '\0';
    set_text(model->error_text, sizeof(model->error_text), or_default(job_error, fallback));
}

// Copies the hook of the job's kind from the model into the record.
void take_hooks(const LauncherModel *model, LauncherPrepJob *job) {
    // All four hooks are cleared first, so only the hook of this kind is non-null. For the default
    // kind, the progress-reporting generate hook is preferred, and the plain generate hook is
    // taken only when that one is absent.
    job->job_hook = nullptr;
    job->generate_hook = nullptr;
    job->toolchain_ensure_hook = nullptr;
    job->bios_prepare_hook = nullptr;
    switch (job->kind) {
    case 1: job->job_hook = model->rebuild_hook; break;
    case 2: job->toolchain_ensure_hook = model->toolchain_ensure_hook; break;
    case 3: job->job_hook = model->pgo_hook; break;
    case 4: job->job_hook = model->fmv_timing_hook; break;
    case 5: job->bios_prepare_hook = model->bios_prepare_hook; break;
    default:
        job->job_hook = model->generate_progress_hook;
        if (!job->job_hook) job->generate_hook = model->generate_hook;
        break;
    }
}

// Kinds 2 and 5, and plain generation, have hooks with their own signatures. Every other case goes
// through `job_hook` with the progress callback. For example, kind 0 with only a progress generate
// hook finds `generate_hook` null and falls through to the `job_hook` call. When no hook exists,
// the kind's "missing" text becomes the error and 0 is returned.
int run_hook(LauncherPrepJob *job) {
    const int out = sizeof(job->output_path), err = sizeof(job->error_text);
    const char *missing;
    switch (job->kind) {
    case 1: missing = "No rebuild callback."; break;
    case 2:
        missing = "No toolchain ensure callback.";
        if (job->toolchain_ensure_hook)
            return job->toolchain_ensure_hook(
                job->mode, job->toolchain_zip_path[0] ? job->toolchain_zip_path : nullptr,
                job->error_text, err, prep_progress_cb, job);
        break;
    case 3: missing = "No PGO optimize callback."; break;
    case 4: missing = "No FMV timing optimize callback."; break;
    case 5:
        missing = "No BIOS prepare callback.";
        if (job->bios_prepare_hook)
            return job->bios_prepare_hook(job->input_path, job->error_text, err, prep_progress_cb,
                                          job);
        break;
    default:
        missing = "No prepare callback.";
        if (job->generate_hook)
            return job->generate_hook(job->input_path, job->output_path, out, job->error_text, err);
        break;
    }
    // Kinds 2 and 5 never fall back to `job_hook`, even if one is set.
    if (job->kind != 2 && job->kind != 5 && job->job_hook)
        return job->job_hook(job->input_path, job->output_path, out, job->error_text, err,
                             prep_progress_cb, job);
    set_text(job->error_text, sizeof(job->error_text), missing);
    return 0;
}

// On success the build tools count as ready, any pending or skipped update is cleared, and the
// wizard moves to step 1.
void publish_toolchain(LauncherModel *model, bool ok, const char *error) {
    model->job_title[0] = '\0';
    if (!ok) {
        fail(model, error, "Toolchain install failed.");
        return;
    }
    model->error_text[0] = '\0';
    model->toolchain_ready = 1;
    model->toolchain_update_pending = model->toolchain_update_skipped = 0;
    model->wizard_step = 1;
    set_text(model->status_text, sizeof(model->status_text),
             "Build tools ready — continue with BIOS and disc.");
}

// On success the pending BIOS is kept (rollback is disarmed); on failure the previous BIOS is
// restored if rollback was armed.
void publish_bios(LauncherModel *model, bool ok, const char *error) {
    model->job_title[0] = '\0';
    if (ok) {
        disarm_rollback(model);
        launcher_model_refresh_bios_status(model);
        model->error_text[0] = '\0';
        set_text(model->status_text, sizeof(model->status_text),
                 or_default(model->bios_ready_text, "BIOS ready."));
    } else {
        rollback_if_armed(model);
        fail(model, error, "BIOS prepare failed.");
    }
}

// Kinds 1, 3 and 4; answers whether the build succeeded.
bool publish_build(LauncherModel *model, int kind, bool ok, const char *output, const char *error) {
    static const char *const done_default[] = {"Build complete.", "FMV optimize complete.",
                                               "FMV timing applied."};
    static const char *const restart[] = {"Build complete — restarting…",
                                          "FMV optimize complete — restarting…",
                                          "FMV timing applied — restarting…"};
    static const char *const failed[] = {"Rebuild failed.", "FMV optimize failed.",
                                         "FMV timing apply failed."};
    // Kind 1 maps to 0 and kind 3 to 1; every other kind (4 here) maps to 2.
    const int index = kind == 1 ? 0 : kind == 3 ? 1 : 2;
    // An empty output path counts as failure even when the hook reported success.
    if (!ok || !output[0]) {
        rollback_if_armed(model);
        fail(model, error, failed[index]);
        return false;
    }
    set_text(model->relaunch_path, sizeof(model->relaunch_path), output);
    disarm_rollback(model);
    model->regen_from_wizard = 0;
    lm_persist_setup_sidecars(model);
    model->build_done = 1;
    const char *host_done = index == 0   ? model->rebuild_done_text
                            : index == 1 ? model->pgo_done_text
                                         : model->fmv_timing_done_text;
    set_text(model->status_text, sizeof(model->status_text),
             or_default(host_done, done_default[index]));
    model->error_text[0] = '\0';
    // The restart text replaces the done text, and exit action 3 is set.
    if (model->relaunch_after_build) {
        set_text(model->status_text, sizeof(model->status_text), restart[index]);
        model->exit_action = 3;
    }
    return true;
}

// On success the generated image becomes the model's ROM. When an automatic rebuild is configured,
// a kind 1 job is chained and an armed rollback stays armed until that rebuild's result disarms or
// applies it. True is returned even when the rebuild cannot start, so the wizard is not reopened.
bool publish_generate(LauncherModel *model, bool ok, const char *output, const char *error) {
    if (!ok || !output[0]) {
        rollback_if_armed(model);
        fail(model, error, "Disc prepare failed.");
        return false;
    }
    launcher_model_set_rom(model, output);
    model->error_text[0] = '\0';
    if (model->auto_rebuild_after_generate && model->rebuild_hook) {
        // The poll clears `job_running` and joins the worker before publishing, so this check
        // normally passes.
        if (!may_start(model)) return true;
        start_with_input(model, 1, model->rom_path, "",
                         or_default(model->rebuild_start_text, "Building game…"));
        return true;
    }
    disarm_rollback(model);
    model->regen_from_wizard = 0;
    model->build_done = 1;
    set_text(model->status_text, sizeof(model->status_text),
             or_default(model->sources_ready_text, "Disc ready."));
    return true;
}

bool update_wanted(const LauncherModel *model) {
    return model->toolchain_update_pending && !model->toolchain_update_skipped;
}

void open_wizard(LauncherModel *model, int step) {
    model->wizard_open = 1;
    model->wizard_step = step;
}

// The shared tail of the three regeneration entries.
void regen_road(LauncherModel *model) {
    // The steps run in this order: prepare the BIOS if a hook and a path exist, then require the
    // build tools when that step is offered, then generate the disc from the selected ROM. When
    // none of these applies, the armed BIOS is rolled back and the wizard opens at step 1. When
    // the pipeline is not wired, only the rollback happens.
    if (!model->pipeline_wired) {
        rollback_if_armed(model);
        return;
    }
    model->wizard_open = 0;
    model->bios_confirm_open = 0;
    model->bios_play_prompt_open = 0;
    // The BIOS job's result is handled in publish_bios, which keeps or rolls back the pending
    // BIOS.
    if (model->bios_prepare_hook && model->settings.bios_path[0]) {
        launcher_model_begin_bios_prepare(model);
        return;
    }
    if (model->toolchain_step_offered) {
        if (model->toolchain_ready_hook && model->toolchain_ready_hook())
            model->toolchain_ready = 1;
        // Without build tools, the wizard opens at its first step when the request came from the
        // wizard or setup is required; otherwise an armed BIOS is rolled back when no wizard is
        // open.
        if (!model->toolchain_ready) {
            if (model->regen_from_wizard || model->setup_required) {
                open_wizard(model, 0);
                model->regen_from_wizard = 0;
            } else if (!model->wizard_open) {
                rollback_if_armed(model);
            }
            return;
        }
    }
    if (model->rom_selected && model->rom_path[0] &&
        (model->generate_hook || model->generate_progress_hook)) {
        lm_persist_setup_sidecars(model);
        // A copy of the path is passed, so the start does not receive a pointer into the model
        // field it may rewrite.
        char rom[kRedavaLauncherPathChars];
        set_text(rom, sizeof(rom), model->rom_path);
        launcher_model_start_prepare_disc(model, rom);
        return;
    }
    rollback_if_armed(model);
    open_wizard(model, 1);
    model->regen_from_wizard = 0;
}

} // namespace

// Runs on the worker thread under `g_prep_lock`. An empty message keeps the previous one, and
// `updated` stays set until the poll consumes it.
void prep_progress_cb(void *job, float fraction, const char *message) {
    if (!job) return;
    auto *record = static_cast<LauncherPrepJob *>(job);
    std::lock_guard<std::mutex> hold(g_prep_lock);
    record->progress = fraction;
    if (has_text(message)) set_text(record->message, sizeof(record->message), message);
    record->updated = 1;
}

// A kind outside 0..5 is run as kind 0 (disc generation). Kinds 2 and 5 produce no path, so "ok"
// is recorded as their output on success.
void prep_thread_main(LauncherPrepJob *job) {
    job->output_path[0] = '\0';
    job->error_text[0] = '\0';
    job->ok = 0;
    if (job->kind < 0 || job->kind > 5) job->kind = 0;
    if (run_hook(job)) {
        job->ok = 1;
        if (job->kind == 2 || job->kind == 5)
            set_text(job->output_path, sizeof(job->output_path), "ok");
    }
    // The last byte is forced to NUL in case a hook filled a buffer without terminating it.
    job->output_path[sizeof(job->output_path) - 1] = '\0';
    job->error_text[sizeof(job->error_text) - 1] = '\0';
    // Stored last, with release order, so the poll's acquire load sees every result field written
    // above.
    job->done.store(1, std::memory_order_release);
}

// Refuses to start without a free worker, a generate hook or a non-empty path. The model's ROM is
// switched only when the path differs, and the settings are persisted before the kind 0 job
// starts.
void launcher_model_start_prepare_disc(LauncherModel *model, const char *path) {
    if (!may_start(model) || !(model->generate_hook || model->generate_progress_hook)) return;
    if (!has_text(path)) return;
    char input[kRedavaLauncherPathChars];
    set_text(input, sizeof(input), path);
    if (strcmp(input, model->rom_path) != 0) launcher_model_set_rom(model, input);
    lm_persist_setup_sidecars(model);
    start_with_input(model, 0, input, "",
                     or_default(model->generate_status_text, "Preparing disc image…"));
}

// Needs a selected ROM; otherwise it sets an error and starts nothing.
void launcher_model_start_rebuild(LauncherModel *model) {
    if (!may_start(model) || !model->rebuild_hook) return;
    const char *rom = selected_image(model);
    if (!rom) {
        set_text(model->error_text, sizeof(model->error_text), "Select a ROM before rebuilding.");
        return;
    }
    start_with_input(model, 1, rom, "", or_default(model->rebuild_start_text, "Building game…"));
}

// No job starts when the toolchain step is not offered, or when the tools are already ready and no
// update is wanted. Otherwise the mode follows the source: with download allowed it is 2 for an
// update and 1 for a fresh install, without download a chosen zip gives mode 0, and with neither
// an error is shown. For example, download allowed with an update pending and not skipped gives
// mode 2.
void launcher_model_start_ensure_toolchain(LauncherModel *model) {
    if (!model) return;
    if (!model->toolchain_step_offered) {
        model->toolchain_ready = 1;
        model->wizard_step = 1;
        return;
    }
    if (!may_start(model)) return;
    const bool update = update_wanted(model);
    if (!update && (model->toolchain_ready ||
                    (model->toolchain_ready_hook && model->toolchain_ready_hook()))) {
        model->toolchain_ready = 1;
        model->wizard_step = 1;
        set_text(model->status_text, sizeof(model->status_text),
                 "Using existing portable toolchain.");
        return;
    }
    if (!model->toolchain_ensure_hook) {
        set_text(model->error_text, sizeof(model->error_text),
                 "Toolchain install is not available in this build.");
        return;
    }
    int mode;
    const char *status;
    if (model->toolchain_allow_download) {
        mode = update ? 2 : 1;
        status = update ? "Downloading toolchain update…" : "Downloading portable cmake/clang…";
    } else if (model->toolchain_zip_path[0]) {
        mode = 0;
        status = "Installing toolchain from zip…";
    } else {
        set_text(model->error_text, sizeof(model->error_text),
                 "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    // The mode and zip path are set after reset_job, because it clears them.
    reset_job(model, 2);
    g_prep_job.mode = mode;
    if (mode == 0)
        set_text(g_prep_job.toolchain_zip_path, sizeof(g_prep_job.toolchain_zip_path),
                 model->toolchain_zip_path);
    launch(model, update ? "Updating build tools…" : "Installing build tools…", status);
}

// Only opens the confirmation; the job starts when the confirmation is accepted.
void launcher_model_request_pgo_optimize(LauncherModel *model) {
    if (model && !model->job_running && model->pgo_hook) model->pgo_confirm_open = 1;
}

void launcher_model_pgo_confirm_cancel(LauncherModel *model) {
    if (model) model->pgo_confirm_open = 0;
}

void launcher_model_request_fmv_timing_optimize(LauncherModel *model) {
    if (model && !model->job_running && model->fmv_timing_hook) model->fmv_timing_confirm_open = 1;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel *model) {
    if (model) model->fmv_timing_confirm_open = 0;
}

// The confirmation closes even when no image is selected; the error then explains why nothing
// started.
void launcher_model_pgo_confirm_accept(LauncherModel *model) {
    if (!may_start(model) || !model->pgo_hook) return;
    model->pgo_confirm_open = 0;
    const char *image = selected_image(model);
    if (!image) {
        set_text(model->error_text, sizeof(model->error_text),
                 "Select a disc image before optimizing FMV.");
        return;
    }
    start_with_input(
        model, 3, image, "Optimize FMV Playback",
        or_default(model->pgo_status_text, "Optimizing FMV (instrument → train → rebuild)…"));
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel *model) {
    if (!may_start(model) || !model->fmv_timing_hook) return;
    model->fmv_timing_confirm_open = 0;
    const char *image = selected_image(model);
    if (!image) {
        set_text(model->error_text, sizeof(model->error_text),
                 "Select a disc image before applying FMV timing.");
        return;
    }
    start_with_input(
        model, 4, image, "Apply FMV Timing Opt",
        or_default(model->fmv_timing_status_text, "Regenerating sources and rebuilding…"));
}

// Starts nothing when no BIOS path is set or no prepare hook exists.
void launcher_model_begin_bios_prepare(LauncherModel *model) {
    if (!may_start(model) || !model->bios_prepare_hook || !model->settings.bios_path[0]) return;
    start_with_input(
        model, 5, model->settings.bios_path,
        or_default(model->bios_prepare_title, "Prepare this BIOS"),
        or_default(model->bios_prepare_status_text, "Compiling your BIOS for this build…"));
}

// Applies the pending BIOS at once while remembering the previous one, and arms rollback so that a
// failed or abandoned regeneration can restore it. `job_running` is checked again after the
// refresh, before the regeneration road is taken.
void launcher_model_bios_confirm_accept(LauncherModel *model) {
    if (!model || model->job_running) return;
    model->bios_confirm_open = 0;
    set_text(model->bios_previous_path, sizeof(model->bios_previous_path),
             model->settings.bios_path);
    set_text(model->settings.bios_path, sizeof(model->settings.bios_path),
             model->bios_pending_path);
    model->bios_rollback_armed = 1;
    launcher_model_refresh_bios_status(model);
    if (model->job_running) return;
    regen_road(model);
}

void launcher_model_setup_start_bios_regen(LauncherModel *model) {
    if (!launcher_model_can_start_bios_regen(model)) return;
    // Marking the request as coming from the wizard lets a failure reopen the wizard.
    if (model->wizard_open) model->regen_from_wizard = 1;
    if (model->job_running) return;
    regen_road(model);
}

void launcher_model_bios_play_generate(LauncherModel *model) {
    if (!model || model->job_running) return;
    model->bios_play_prompt_open = 0;
    regen_road(model);
}

// Answers 1 when the step is not offered, when the tools are ready and no update is wanted, or
// when a download or a zip can supply them. It answers 0 while a job runs.
int launcher_model_can_advance_toolchain(const LauncherModel *model) {
    if (!model) return 0;
    if (!model->toolchain_step_offered) return 1;
    if (model->job_running) return 0;
    if (model->toolchain_ready && !update_wanted(model)) return 1;
    return model->toolchain_allow_download || model->toolchain_zip_path[0] ? 1 : 0;
}

// Acts only when the tools are ready and an update is pending; the update is marked skipped and
// the wizard moves on.
void launcher_model_skip_toolchain_update(LauncherModel *model) {
    if (!model || !model->toolchain_step_offered || !model->toolchain_ready ||
        !model->toolchain_update_pending)
        return;
    model->toolchain_update_skipped = 1;
    model->wizard_step = 1;
    model->error_text[0] = '\0';
    set_text(model->status_text, sizeof(model->status_text),
             "Keeping current toolchain — continue with BIOS and disc.");
}

void launcher_model_poll_prepare_disc(LauncherModel *model) {
    if (!model || !model->job_running) return;
    // The phase rises by 0.02 per call and wraps to 0 once it passes 1, which makes about 50 calls
    // per cycle.
    model->job_spinner_phase += 0.02f;
    if (model->job_spinner_phase > 1.0f) model->job_spinner_phase = 0.0f;
    // A record owned by another model, or already collected, is left untouched.
    if (g_prep_job.owner != model) return;
    {
        std::lock_guard<std::mutex> hold(g_prep_lock);
        if (g_prep_job.updated) {
            // A negative progress, meaning no fraction has been reported yet, leaves the model's
            // bar as it was.
            if (g_prep_job.progress >= 0.0f) model->job_progress = g_prep_job.progress;
            if (g_prep_job.message[0])
                set_text(model->status_text, sizeof(model->status_text), g_prep_job.message);
            g_prep_job.updated = 0;
        }
    }
    if (!g_prep_job.done.load(std::memory_order_acquire)) return;
    if (g_prep_thread.joinable()) g_prep_thread.join();
    char output[kRedavaLauncherPathChars];
    char error[256];
    set_text(output, sizeof(output), g_prep_job.output_path);
    set_text(error, sizeof(error), g_prep_job.error_text);
    const bool ok = g_prep_job.ok != 0;
    const int kind = g_prep_job.kind;
    // The results are copied and the model is marked idle before publishing, so publish_generate
    // can chain a rebuild through may_start.
    g_prep_job.owner = nullptr;
    model->job_running = 0;
    model->job_progress = -1.0f;

    if (kind == 2) {
        publish_toolchain(model, ok, error);
        return;
    }
    // Kind 5 always takes the wizard path; kinds 0, 1, 3 and 4 take it only on failure. The wizard
    // reopens at step 1 only when the request came from the wizard or setup is required.
    bool reopen = false;
    if (kind == 5) {
        publish_bios(model, ok, error);
        reopen = true;
    } else if (kind == 0) {
        reopen = !publish_generate(model, ok, output, error);
    } else {
        reopen = !publish_build(model, kind, ok, output, error);
    }
    if (reopen && (model->regen_from_wizard || model->setup_required)) open_wizard(model, 1);
    if (reopen) model->regen_from_wizard = 0;
}

// Blocks until the worker ends; the waiting line is printed only when the worker has not finished.
void launcher_jobs_join_worker(void) {
    if (!g_prep_thread.joinable()) return;
    if (!g_prep_job.done.load(std::memory_order_acquire))
        fprintf(stderr, "[launcher] waiting for the background job to finish\n");
    g_prep_thread.join();
}
