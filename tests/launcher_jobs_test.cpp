// The launcher's background jobs with host hooks defined here, run on the
// real worker thread and collected by polling the model until `job_running`
// clears: the result table over every kind, progress forwarding, the chained
// generate and rebuild with relaunch, the build-tools decisions, and the BIOS
// regeneration road with its rollback.
#include "launcher/launcher_bios.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <string>
#include <thread>

namespace {

// What the test hooks answer.
int g_answer;
// g_output and g_error are copied into the hook's output and error buffers. g_last_input records
// the path the last hook was given.
std::string g_output, g_error, g_last_input;
// Atomic because the hooks increment it on the worker thread while the test thread reads it.
std::atomic<int> g_calls{0};
int g_last_mode;
// The toolchain hook stores "(null)" for a null zip so that the test can compare it as a string.
std::string g_last_zip;

// snprintf cuts each text to its buffer. The output is skipped when null, as the toolchain and
// BIOS hooks have no output buffer.
void fill(char *output, int output_size, char *error, int error_size) {
    if (output) snprintf(output, output_size, "%s", g_output.c_str());
    snprintf(error, error_size, "%s", g_error.c_str());
}

// Stands in for the generate, PGO, FMV-timing and rebuild hooks. It counts the call, records the
// input, fills the buffers and returns g_answer, where 1 is success and 0 is failure.
int job_hook(const char *input, char *output, int output_size, char *error, int error_size,
             RedavaLauncherProgressFn, void *) {
    ++g_calls;
    g_last_input = input;
    fill(output, output_size, error, error_size);
    return g_answer;
}

// Records the mode and the zip path the model chose, so that the decisions test can check which
// install road was taken.
int toolchain_hook(int mode, const char *zip, char *error, int error_size, RedavaLauncherProgressFn,
                   void *) {
    ++g_calls;
    g_last_mode = mode;
    g_last_zip = zip ? zip : "(null)";
    fill(nullptr, 0, error, error_size);
    return g_answer;
}

// Records the BIOS path so that a test can check which file was sent to be prepared.
int bios_prepare_hook(const char *bios, char *error, int error_size, RedavaLauncherProgressFn,
                      void *) {
    ++g_calls;
    g_last_input = bios;
    fill(nullptr, 0, error, error_size);
    return g_answer;
}

// The answer of ready_hook, used as the toolchain-ready hook. 1 makes the ensure step treat the
// tools as present without a job.
int g_tools_ready;
int ready_hook(void) {
    return g_tools_ready;
}

// A BIOS whose name holds "retail" needs preparing; any other is usable.
int bios_check(const char *bios, void *result) {
    auto *r = static_cast<BiosCheckResult *>(result);
    r->valid = 1;
    r->recognised = 1;
    r->needs_preparing = strstr(bios, "retail") ? 1 : 0;
    return 1;
}

// Each poll lets the model collect the worker's progress and results. The 1 ms sleep happens only
// while the job is still running, and after 20000 polls the ASSERT stops the test instead of
// hanging it.
void poll_until_idle(LauncherModel &m) {
    for (int i = 0; i < 20000 && m.job_running; ++i) {
        launcher_model_poll_prepare_disc(&m);
        if (m.job_running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(m.job_running, 0) << "the job never finished";
}

class LauncherJobsTest : public ::testing::Test {
  protected:
    // The hooks share globals across tests, so every answer and record is reset. Four small files
    // give the tests a ROM, a generated output and two BIOS images.
    void SetUp() override {
        g_answer = 1;
        g_output.clear();
        g_error.clear();
        g_last_input.clear();
        g_calls = 0;
        g_tools_ready = 0;
        write_text_file(dir_.file("game.sfc"), "rom");
        write_text_file(dir_.file("gen.sfc"), "generated");
        write_text_file(dir_.file("Good.bin"), "bios");
        write_text_file(dir_.file("retail.bin"), "bios");
    }
    // Reinitialises the same heap model each time, so table rows start from a fresh model.
    LauncherModel &init(const RedavaLauncherCConfig &config) {
        launcher_model_init(model_.get(), nullptr, &config, nullptr);
        // The in-process tests never write beside the test program.
        model_->media_persist_by_host = 1;
        return *model_;
    }

    TempDir dir_;
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(LauncherJobsTest, EveryKindPublishesItsResult) {
    // kFailText fails with an error text, kFailPlain fails without one, so the kind's default
    // message is expected. kEmptyOutput returns 1 but with an empty output path, and the rows
    // expect it to be treated as a failure.
    enum Outcome { kSuccess, kFailText, kFailPlain, kEmptyOutput };
    struct {
        int kind;
        Outcome outcome;
        const char *status;
        const char *error;
        int wizard_open; // setup is required in every row
    } cases[] = {
        {0, kSuccess, "Disc ready.", "", 0},
        {0, kFailText, "", "generator said no", 1},
        {0, kFailPlain, "", "Disc prepare failed.", 1},
        {0, kEmptyOutput, "", "Disc prepare failed.", 1},
        {1, kSuccess, "Build complete.", "", 0},
        {1, kFailText, "", "generator said no", 1},
        {1, kFailPlain, "", "Rebuild failed.", 1},
        {1, kEmptyOutput, "", "Rebuild failed.", 1},
        {2, kSuccess, "Build tools ready — continue with BIOS and disc.", "", 0},
        {2, kFailText, "", "generator said no", 0},
        {2, kFailPlain, "", "Toolchain install failed.", 0},
        {3, kSuccess, "FMV optimize complete.", "", 0},
        {3, kFailPlain, "", "FMV optimize failed.", 1},
        {3, kEmptyOutput, "", "FMV optimize failed.", 1},
        {4, kSuccess, "FMV timing applied.", "", 0},
        {4, kFailText, "", "generator said no", 1},
        {4, kFailPlain, "", "FMV timing apply failed.", 1},
        {4, kEmptyOutput, "", "FMV timing apply failed.", 1},
        {5, kSuccess, "BIOS ready.", "", 1},
        {5, kFailText, "", "generator said no", 1},
        {5, kFailPlain, "", "BIOS prepare failed.", 1},
    };
    // One config wires every hook that kinds 0 to 5 reach. The rebuild hook is set on the model
    // per row instead.
    RedavaLauncherCConfig config = {};
    config.pipeline_wired = 1;
    config.generate_progress_hook = job_hook;
    config.pgo_hook = job_hook;
    config.fmv_timing_hook = job_hook;
    config.toolchain_step_offered = 1;
    config.toolchain_ensure_hook = toolchain_hook;
    config.bios_prepare_hook = bios_prepare_hook;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " outcome " << c.outcome);
        LauncherModel &m = init(config);
        // Only the rebuild row gets a rebuild hook on the model.
        m.rebuild_hook = c.kind == 1 ? job_hook : nullptr;
        launcher_model_set_rom(&m, dir_.file("game.sfc").c_str());
        snprintf(m.settings.bios_path, sizeof(m.settings.bios_path), "%s",
                 dir_.file("Good.bin").c_str());
        // With setup required and the wizard closed, a failure is expected to open the wizard at
        // step 1. Toolchain failures leave it closed, and a BIOS success opens it as well.
        m.setup_required = 1;
        m.wizard_open = 0;
        m.wizard_step = 0;
        // Download is allowed, so the ensure-toolchain row starts a job; without a download or a
        // zip it would only set an error.
        m.toolchain_allow_download = 1;
        // An empty output still returns success from the hook, so the failure must come from the
        // model checking the path.
        g_answer = c.outcome == kSuccess || c.outcome == kEmptyOutput;
        g_output = c.outcome == kEmptyOutput ? "" : dir_.file("gen.sfc");
        g_error = c.outcome == kFailText ? "generator said no" : "";
        // Resets the count after init, so the later check sees only this row's hook call.
        g_calls = 0;
        // The kinds as the rows use them: 0 prepare disc, 1 rebuild, 2 ensure toolchain, 3 accept
        // PGO, 4 accept FMV timing, 5 prepare BIOS.
        switch (c.kind) {
        case 0: launcher_model_start_prepare_disc(&m, dir_.file("game.sfc").c_str()); break;
        case 1: launcher_model_start_rebuild(&m); break;
        case 2: launcher_model_start_ensure_toolchain(&m); break;
        case 3: launcher_model_pgo_confirm_accept(&m); break;
        case 4: launcher_model_fmv_timing_confirm_accept(&m); break;
        case 5: launcher_model_begin_bios_prepare(&m); break;
        }
        // Each starter must mark the job running before returning, or the polling below would end
        // at once.
        ASSERT_EQ(m.job_running, 1);
        poll_until_idle(m);
        EXPECT_EQ(g_calls, 1);
        EXPECT_STREQ(m.status_text, c.status);
        EXPECT_STREQ(m.error_text, c.error);
        EXPECT_EQ(m.wizard_open, c.wizard_open);
        if (c.wizard_open) {
            EXPECT_EQ(m.wizard_step, 1);
        }
        // After finishing, the fraction goes back to -1.
        EXPECT_FLOAT_EQ(m.job_progress, -1.0f);
        // A relaunch path is expected only after a successful rebuild, PGO or FMV-timing run.
        // build_done is also set by a successful disc prepare, which selects its output as the
        // ROM.
        const bool built = c.outcome == kSuccess && (c.kind == 1 || c.kind == 3 || c.kind == 4);
        EXPECT_STREQ(m.relaunch_path, built ? dir_.file("gen.sfc").c_str() : "");
        EXPECT_EQ(m.build_done, built || (c.kind == 0 && c.outcome == kSuccess) ? 1 : 0);
        if (c.kind == 0 && c.outcome == kSuccess) {
            EXPECT_STREQ(m.rom_path, dir_.file("gen.sfc").c_str()) << "the output is selected";
        }
        if (c.kind == 2) {
            EXPECT_EQ(m.toolchain_ready, c.outcome == kSuccess ? 1 : 0);
        }
        if (c.kind == 5) {
            EXPECT_STREQ(g_last_input.c_str(), dir_.file("Good.bin").c_str());
        }
    }
}

// Runs the worker body directly on the test thread, without a model. Each kind gets stale output
// and ok=1 so that the test sees the worker overwrite both. Kind 6 expects the generate text, the
// same as kind 0.
TEST_F(LauncherJobsTest, TheWorkerNamesAMissingHookAndRunsUnknownKindsAsGenerate) {
    const char *texts[] = {"No prepare callback.",
                           "No rebuild callback.",
                           "No toolchain ensure callback.",
                           "No PGO optimize callback.",
                           "No FMV timing optimize callback.",
                           "No BIOS prepare callback.",
                           "No prepare callback."};
    for (int kind = 0; kind <= 6; ++kind) {
        g_prep_job.kind = kind;
        g_prep_job.job_hook = nullptr;
        g_prep_job.generate_hook = nullptr;
        g_prep_job.toolchain_ensure_hook = nullptr;
        g_prep_job.bios_prepare_hook = nullptr;
        snprintf(g_prep_job.output_path, sizeof(g_prep_job.output_path), "stale");
        g_prep_job.ok = 1;
        g_prep_job.done = 0;
        prep_thread_main(&g_prep_job);
        EXPECT_STREQ(g_prep_job.error_text, texts[kind]) << kind;
        EXPECT_STREQ(g_prep_job.output_path, "") << kind;
        EXPECT_EQ(g_prep_job.ok, 0) << kind;
        EXPECT_EQ(g_prep_job.done.load(), 1) << kind;
    }
    // An out-of-range kind with job_hook still null falls back to generate_hook. The worker
    // rewrites the kind to 0 and succeeds with that hook's output.
    g_prep_job.kind = 9;
    g_prep_job.generate_hook = [](const char *, char *out, int size, char *, int) {
        snprintf(out, size, "plain");
        return 1;
    };
    prep_thread_main(&g_prep_job);
    EXPECT_EQ(g_prep_job.kind, 0);
    EXPECT_STREQ(g_prep_job.output_path, "plain");
    EXPECT_EQ(g_prep_job.ok, 1);
}

// The staged hook raises g_stage after each progress report and then waits for the test to raise
// g_go. This keeps worker and test in lockstep, so each poll sees exactly one report.
std::atomic<int> g_stage{0}, g_go{0};

// Spins without a limit, so the test must raise g_go to every value the hook waits for.
void wait_go(int value) {
    while (g_go.load() < value) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Reports 0.3 with "a", then -1 with "", then 0.6 with a null message, pausing after each report,
// and only then writes its output.
int staged_hook(const char *, char *output, int output_size, char *, int,
                RedavaLauncherProgressFn progress, void *job) {
    ++g_calls;
    progress(job, 0.3f, "a");
    g_stage = 1;
    wait_go(1);
    progress(job, -1.0f, "");
    g_stage = 2;
    wait_go(2);
    progress(job, 0.6f, nullptr);
    g_stage = 3;
    wait_go(3);
    snprintf(output, output_size, "%s", g_output.c_str());
    return 1;
}

// Bounded like poll_until_idle. The ASSERT fails the test if the hook never reached the stage.
void wait_stage(int value) {
    for (int i = 0; i < 20000 && g_stage.load() < value; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(g_stage.load(), value);
}

TEST_F(LauncherJobsTest, ProgressKeepsTheLastFractionAndMessageAndOneJobRuns) {
    RedavaLauncherCConfig config = {};
    config.pipeline_wired = 1;
    config.generate_progress_hook = staged_hook;
    config.generate_status_text = "Generating";
    LauncherModel &m = init(config);
    g_output = dir_.file("gen.sfc");
    g_stage = 0;
    g_go = 0;
    // The second prepare and the rebuild arrive while a job runs and must start nothing; g_calls
    // stays 1.
    launcher_model_start_prepare_disc(&m, dir_.file("game.sfc").c_str());
    launcher_model_start_prepare_disc(&m, dir_.file("game.sfc").c_str());
    launcher_model_start_rebuild(&m);
    // Before the worker's first report, the status is the configured generate text and the
    // fraction is -1.
    EXPECT_STREQ(m.status_text, "Generating");
    EXPECT_FLOAT_EQ(m.job_progress, -1.0f);

    wait_stage(1);
    launcher_model_poll_prepare_disc(&m);
    EXPECT_FLOAT_EQ(m.job_progress, 0.3f);
    EXPECT_STREQ(m.status_text, "a");
    g_go = 1;
    wait_stage(2);
    launcher_model_poll_prepare_disc(&m);
    EXPECT_FLOAT_EQ(m.job_progress, 0.3f) << "a negative fraction keeps the last";
    EXPECT_STREQ(m.status_text, "a") << "an empty message keeps the last";
    g_go = 2;
    wait_stage(3);
    launcher_model_poll_prepare_disc(&m);
    EXPECT_FLOAT_EQ(m.job_progress, 0.6f);
    EXPECT_STREQ(m.status_text, "a");
    EXPECT_EQ(m.job_running, 1);
    // Each poll while running advances the spinner.
    EXPECT_GT(m.job_spinner_phase, 0.0f);
    g_go = 3;
    poll_until_idle(m);
    EXPECT_EQ(g_calls, 1) << "the second starter started nothing";
    EXPECT_STREQ(m.status_text, "Disc ready.");

    // The spinner wraps past 1; a null job is ignored by the callback.
    m.job_running = 1;
    m.job_spinner_phase = 0.995f;
    g_prep_job.owner = nullptr;
    launcher_model_poll_prepare_disc(&m);
    EXPECT_FLOAT_EQ(m.job_spinner_phase, 0.0f);
    EXPECT_EQ(m.job_running, 1) << "a job of another owner is left alone";
    m.job_running = 0;
    // The callback is given a null job and must return without touching anything.
    prep_progress_cb(nullptr, 0.5f, "x");
}

TEST_F(LauncherJobsTest, GenerateChainsTheRebuildAndAsksForTheRelaunch) {
    // Static because the rebuild hook is a captureless lambda converted to a function pointer.
    static std::string rebuild_input;
    RedavaLauncherCConfig config = {};
    config.pipeline_wired = 1;
    config.generate_progress_hook = job_hook;
    config.rebuild_hook = [](const char *input, char *output, int size, char *, int,
                             RedavaLauncherProgressFn, void *) {
        rebuild_input = input;
        snprintf(output, size, "/opt/game/rebuilt");
        return 1;
    };
    config.auto_rebuild_after_generate = 1;
    config.relaunch_after_build = 1;
    config.rebuild_start_text = "Rebuilding now";
    LauncherModel &m = init(config);
    g_output = dir_.file("gen.sfc");
    launcher_model_start_prepare_disc(&m, dir_.file("game.sfc").c_str());
    // The chained rebuild starts from a poll after the generate finishes, so polling continues
    // until the status shows the configured rebuild text.
    for (int i = 0; i < 20000 && strcmp(m.status_text, "Rebuilding now") != 0; ++i) {
        launcher_model_poll_prepare_disc(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_STREQ(m.status_text, "Rebuilding now");
    poll_until_idle(m);
    EXPECT_STREQ(m.rom_path, dir_.file("gen.sfc").c_str());
    // The rebuild is fed the generated file, which is also selected as the ROM.
    EXPECT_EQ(rebuild_input, dir_.file("gen.sfc"));
    EXPECT_STREQ(m.relaunch_path, "/opt/game/rebuilt");
    EXPECT_STREQ(m.status_text, "Build complete — restarting…");
    EXPECT_EQ(m.exit_action, 3);
    EXPECT_EQ(m.build_done, 1);
}

TEST_F(LauncherJobsTest, EnsureToolchainDecisions) {
    struct {
        const char *name;
        bool offered, ready, update, skipped, hook, download, zip;
        int tools_ready_hook;
        // Judging by the rows, mode 0 installs from the zip, 1 downloads, and 2 updates.
        int mode; // -1: no job
        const char *title;
        const char *status;
        const char *error;
        int wizard_step;
    } cases[] = {
        {"step not offered", false, false, false, false, true, true, false, 0, -1, "", "", "", 1},
        {"ready, no update", true, true, false, false, true, true, false, 0, -1, "",
         "Using existing portable toolchain.", "", 1},
        {"ready hook answers", true, false, false, false, true, false, false, 1, -1, "",
         "Using existing portable toolchain.", "", 1},
        {"update skipped", true, true, true, true, true, true, false, 0, -1, "",
         "Using existing portable toolchain.", "", 1},
        {"no hook", true, false, false, false, false, true, false, 0, -1, "", "",
         "Toolchain install is not available in this build.", 0},
        {"no download, no zip", true, false, false, false, true, false, false, 0, -1, "", "",
         "Select a cmake-clang-v1 toolchain zip, or enable automatic download.", 0},
        {"zip", true, false, false, false, true, false, true, 0, 0, "Installing build tools…",
         "Installing toolchain from zip…", "", 0},
        {"download", true, false, false, false, true, true, false, 0, 1, "Installing build tools…",
         "Downloading portable cmake/clang…", "", 0},
        {"update pending", true, true, true, false, true, true, false, 0, 2,
         "Updating build tools…", "Downloading toolchain update…", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RedavaLauncherCConfig config = {};
        config.pipeline_wired = 1;
        config.toolchain_step_offered = c.offered;
        config.toolchain_ready_hook = ready_hook;
        config.toolchain_ensure_hook = c.hook ? toolchain_hook : nullptr;
        LauncherModel &m = init(config);
        m.toolchain_ready = c.ready;
        m.toolchain_update_pending = c.update;
        m.toolchain_update_skipped = c.skipped;
        m.toolchain_allow_download = c.download;
        snprintf(m.toolchain_zip_path, sizeof(m.toolchain_zip_path), "%s",
                 c.zip ? "/tmp/tools.zip" : "");
        m.wizard_step = 0;
        m.status_text[0] = m.error_text[0] = '\0';
        g_tools_ready = c.tools_ready_hook;
        g_calls = 0;
        g_answer = 0; // keep the shown texts of the start
        launcher_model_start_ensure_toolchain(&m);
        // Whether a job runs, and its title and texts, are decided synchronously by the starter
        // and checked before polling.
        EXPECT_EQ(m.job_running, c.mode >= 0 ? 1 : 0);
        EXPECT_STREQ(m.job_title, c.title);
        EXPECT_STREQ(m.status_text, c.status);
        EXPECT_STREQ(m.error_text, c.error);
        EXPECT_EQ(m.wizard_step, c.wizard_step);
        // When no job is needed and there is no error, the model marks the tools ready itself.
        if (c.mode < 0 && c.error[0] == '\0') {
            EXPECT_EQ(m.toolchain_ready, 1);
        }
        // Also polls rows without a job; the loop ends at once when job_running is 0.
        poll_until_idle(m);
        EXPECT_EQ(g_calls, c.mode >= 0 ? 1 : 0);
        if (c.mode >= 0) {
            EXPECT_EQ(g_last_mode, c.mode);
            // The zip path reaches the hook only in zip mode; the others pass null.
            EXPECT_EQ(g_last_zip, c.zip ? "/tmp/tools.zip" : "(null)");
        }
    }
}

TEST_F(LauncherJobsTest, AdvanceAndSkipOfTheBuildToolsStep) {
    RedavaLauncherCConfig config = {};
    LauncherModel &m = init(config);
    // Download is off, so only a zip path or ready tools can let the step advance.
    m.toolchain_allow_download = 0;
    EXPECT_EQ(launcher_model_can_advance_toolchain(&m), 1) << "step not offered";
    m.toolchain_step_offered = 1;
    m.toolchain_ready = 0;
    m.toolchain_zip_path[0] = '\0';
    EXPECT_EQ(launcher_model_can_advance_toolchain(&m), 0);
    // Any non-empty zip path counts; only its first character is set.
    m.toolchain_zip_path[0] = 'z';
    EXPECT_EQ(launcher_model_can_advance_toolchain(&m), 1);
    m.job_running = 1;
    EXPECT_EQ(launcher_model_can_advance_toolchain(&m), 0);
    m.job_running = 0;
    m.toolchain_zip_path[0] = '\0';
    m.toolchain_ready = 1;
    m.toolchain_update_pending = 1;
    EXPECT_EQ(launcher_model_can_advance_toolchain(&m), 0) << "an update is wanted";
    // Skipping the update marks it skipped, moves the wizard to step 1 and makes the step
    // advanceable again.
    launcher_model_skip_toolchain_update(&m);
    EXPECT_EQ(m.toolchain_update_skipped, 1);
    EXPECT_EQ(m.wizard_step, 1);
    EXPECT_STREQ(m.status_text, "Keeping current toolchain — continue with BIOS and disc.");
    EXPECT_EQ(launcher_model_can_advance_toolchain(&m), 1);
}

TEST_F(LauncherJobsTest, BiosRegenerationRollsBackAFailedPrepare) {
    RedavaLauncherCConfig config = {};
    config.pipeline_wired = 1;
    config.bios_used = 1;
    config.bios_check_hook = bios_check;
    config.bios_prepare_hook = bios_prepare_hook;
    // Failure runs first, then success, each on a freshly initialised model.
    for (const bool succeed : {false, true}) {
        SCOPED_TRACE(succeed ? "prepared" : "failed");
        LauncherModel &m = init(config);
        launcher_model_set_bios_path(&m, dir_.file("Good.bin").c_str());
        m.wizard_open = 0;
        // bios_check says retail.bin needs preparing, so the request opens a confirmation instead
        // of switching the BIOS.
        launcher_model_request_bios_path(&m, dir_.file("retail.bin").c_str());
        ASSERT_EQ(m.bios_confirm_open, 1);
        g_answer = succeed;
        g_error = succeed ? "" : "cannot compile";
        launcher_model_bios_confirm_accept(&m);
        EXPECT_EQ(m.bios_confirm_open, 0);
        ASSERT_EQ(m.job_running, 1);
        EXPECT_STREQ(m.job_title, "Prepare this BIOS");
        EXPECT_STREQ(m.status_text, "Compiling your BIOS for this build…");
        // While the prepare runs, the rollback is armed. On finish it is disarmed and the pending
        // and previous paths are cleared, whatever the outcome.
        EXPECT_EQ(m.bios_rollback_armed, 1);
        poll_until_idle(m);
        EXPECT_EQ(g_last_input, dir_.file("retail.bin"));
        EXPECT_EQ(m.bios_rollback_armed, 0);
        EXPECT_STREQ(m.bios_pending_path, "");
        EXPECT_STREQ(m.bios_previous_path, "");
        // Success keeps the new BIOS, while failure restores Good.bin.
        EXPECT_STREQ(m.settings.bios_path, dir_.file(succeed ? "retail.bin" : "Good.bin").c_str());
        EXPECT_STREQ(m.status_text, succeed ? "BIOS ready." : "");
        EXPECT_STREQ(m.error_text, succeed ? "" : "cannot compile");
        if (!succeed) {
            EXPECT_EQ(m.bios_needs_prepare, 0) << "the status was refreshed for the old BIOS";
        }
    }
}

// Without a prepare hook, regeneration goes through the generate hook, which needs a ROM.
TEST_F(LauncherJobsTest, RegenerationWithoutAPrepareHookGeneratesOrRollsBack) {
    RedavaLauncherCConfig config = {};
    config.pipeline_wired = 1;
    config.bios_used = 1;
    config.bios_check_hook = bios_check;
    config.generate_progress_hook = job_hook;
    LauncherModel &m = init(config);
    launcher_model_set_bios_path(&m, dir_.file("Good.bin").c_str());
    m.wizard_open = 0;
    launcher_model_request_bios_path(&m, dir_.file("retail.bin").c_str());
    ASSERT_EQ(m.bios_confirm_open, 1);
    // No ROM: the road rolls back and opens the wizard at the media step.
    launcher_model_bios_confirm_accept(&m);
    EXPECT_EQ(m.job_running, 0);
    EXPECT_STREQ(m.settings.bios_path, dir_.file("Good.bin").c_str());
    EXPECT_EQ(m.wizard_open, 1);
    EXPECT_EQ(m.wizard_step, 1);

    // With a ROM a failing generate restores the old BIOS.
    launcher_model_set_rom(&m, dir_.file("game.sfc").c_str());
    m.wizard_open = 0;
    launcher_model_request_bios_path(&m, dir_.file("retail.bin").c_str());
    ASSERT_EQ(m.bios_confirm_open, 1);
    g_answer = 0;
    launcher_model_bios_confirm_accept(&m);
    EXPECT_EQ(m.wizard_open, 0);
    ASSERT_EQ(m.job_running, 1);
    // The new BIOS is already set while the generate runs; the failure below puts the old one
    // back.
    EXPECT_STREQ(m.settings.bios_path, dir_.file("retail.bin").c_str());
    poll_until_idle(m);
    EXPECT_STREQ(m.settings.bios_path, dir_.file("Good.bin").c_str());
    // g_error is empty, so the default disc-prepare text is expected.
    EXPECT_STREQ(m.error_text, "Disc prepare failed.");
}

} // namespace
