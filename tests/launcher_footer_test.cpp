// The launcher footer: PLAY's roads through the mod commit with recording
// fake providers (no provider, synchronous, in game, asynchronous with and
// without the preparation slots, failures and exceptions), the commit
// record's request and worker body, the disabled PLAY's hint, and the footer
// drawn in a headless ImGui window (button places, QUIT GAME, NETPLAY, the
// wizard on a disabled PLAY, the Backspace focus shortcut).
#include "launcher/launcher_display.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_commit.h"
#include "launcher/ui/launcher_footer.h"
#include "runtime/crc32.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/rom_image_bytes.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <stdexcept>
#include <string.h>
#include <string>

namespace {

// A provider whose slots record their calls and answer as told.
struct Fake {
    // The value the commit slot returns once raise() lets it through; the failure cases set 0 so
    // the footer reads last_error, and 1 for success.
    int commit_result = 1;
    // What preparation_request answers; in the request table below, 1 gives request() 1 with no
    // job, 0 gives 2 with a job set up, and 2 or -1 give 3 with last_error's text.
    int request_answer = 0;
    // How a slot raises. kMessage throws a std::runtime_error reading "x", kEmptyMessage one with
    // empty text, and kInt a plain int. The tests expect "x", "The mod operation failed." and the
    // "raised an exception." texts for these.
    enum Throw {
        kNone,
        kMessage,
        kEmptyMessage,
        kInt
    } commit_throws = kNone,
      request_throws = kNone;
    // Text handed back by last_error. With no_error set the slot returns null instead, and the
    // tests expect that to read like an empty message.
    std::string error = "disk full";
    bool no_error = false;
    // Each slot bumps its own counter before answering, so a call that then throws is still
    // counted.
    int commits = 0, requests = 0, observes = 0;
    std::string committed_path;
    // Zero-initialised, so slots the constructor skips stay null; without preparation slots, only
    // commit and last_error are set.
    RedavaLauncherCModProvider table = {};

    // Returns normally for kNone, so a slot with kNone goes on to its configured answer.
    static void raise(Throw how) {
        if (how == kMessage) throw std::runtime_error("x");
        if (how == kEmptyMessage) throw std::runtime_error("");
        if (how == kInt) throw 7;
    }
    // The table carries `this` as user_data, so a Fake must stay where it was built while its
    // table is in use.
    static Fake &of(void *ctx) { return *static_cast<Fake *>(ctx); }

    // The slots are lambdas without captures, so every bit of state they touch reaches them
    // through ctx.
    explicit Fake(bool async, bool preparation_slots = true) {
        table.user_data = this;
        table.async_preparation = async ? 1 : 0;
        table.commit = [](void *ctx, const char *path) {
            Fake &f = of(ctx);
            ++f.commits;
            // A null path is recorded as "(null)" rather than built into a std::string, which null
            // may not be.
            f.committed_path = path ? path : "(null)";
            raise(f.commit_throws);
            return f.commit_result;
        };
        table.last_error = [](void *ctx) -> const char * {
            return of(ctx).no_error ? nullptr : of(ctx).error.c_str();
        };
        // Leaving preparation_request and preparation_observe null is what the "bare" case needs
        // to reach the direct job set-up.
        if (!preparation_slots) return;
        table.preparation_request = [](void *ctx, const char *) {
            Fake &f = of(ctx);
            ++f.requests;
            raise(f.request_throws);
            return f.request_answer;
        };
        // Always 9, which AsynchronousRoads expects to find in prep_.revision after an
        // already-prepared launch.
        table.preparation_observe = [](void *ctx) -> uint64_t {
            ++of(ctx).observes;
            return 9;
        };
    }
};

// A model on a ROM that verifies (so PLAY is enabled) and a commit record
// as the frame loop owns it.
class FooterTest : public ::testing::Test {
  protected:
    // The expected CRC-32 is computed from the very bytes written, so the ROM check passes.
    void SetUp() override {
        const std::string rom = rom_image_pattern(2048, 6);
        rom_path_ = dir_.file("game.sfc");
        write_text_file(rom_path_, rom);
        config_.has_expected_crc32 = 1;
        config_.expected_crc32 = crc32_compute(rom.data(), rom.size());
        config_.config_path = nullptr;
    }
    // Each call re-initialises the one model_, so a reference from an earlier init names the same
    // object; checks on it must come before the next init.
    LauncherModel &init(const RedavaLauncherCModProvider *provider, bool in_game = false) {
        config_.mod_provider = provider;
        config_.in_game = in_game ? 1 : 0;
        launcher_model_init(model_.get(), nullptr, &config_, rom_path_.c_str());
        model_->media_persist_by_host = 1;
        // A non-empty status, so the tests can see the footer clear it or replace it with the
        // failure text.
        strcpy(model_->mod_status, "old status");
        return *model_;
    }

    TempDir dir_;
    std::string rom_path_;
    RedavaLauncherCConfig config_ = {};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
    // Shared by every call in a test unless the test makes its own record.
    LauncherModPreparation prep_;
};

TEST_F(FooterTest, PlayLaunchesWhenNothingOrASynchronousCommitSucceeds) {
    LauncherModel &plain = init(nullptr);
    ASSERT_EQ(launcher_model_can_launch(&plain), 1);
    // With no provider, PLAY launches at once and clears the status.
    launcher_footer_play(&plain, &prep_);
    EXPECT_EQ(plain.exit_action, 1);
    EXPECT_STREQ(plain.mod_status, "");

    Fake sync(false);
    LauncherModel &m = init(&sync.table);
    launcher_footer_play(&m, &prep_);
    EXPECT_EQ(m.exit_action, 1);
    EXPECT_EQ(sync.commits, 1);
    EXPECT_EQ(sync.committed_path, rom_path_);
    EXPECT_STREQ(m.mod_status, "");

    // In a running game even an asynchronous provider commits at once.
    Fake async(true);
    // in_game set: the asynchronous provider's commit runs at once and its request slot is never
    // called.
    LauncherModel &g = init(&async.table, true);
    launcher_footer_play(&g, &prep_);
    EXPECT_EQ(g.exit_action, 1);
    EXPECT_EQ(async.commits, 1);
    EXPECT_EQ(async.requests, 0);
    EXPECT_FALSE(prep_.job.running);
}

TEST_F(FooterTest, AsynchronousRoads) {
    // Already prepared: launch without a worker.
    Fake ready(true);
    // Answer 1 means the mods are already prepared; observe is read once, and no commit runs.
    ready.request_answer = 1;
    LauncherModel &m = init(&ready.table);
    launcher_footer_play(&m, &prep_);
    EXPECT_EQ(m.exit_action, 1);
    EXPECT_EQ(ready.observes, 1);
    EXPECT_EQ(ready.commits, 0);
    EXPECT_FALSE(prep_.job.running);
    EXPECT_EQ(prep_.revision, 9u);

    // A commit must run: the job is set up for the frame loop, which starts
    // the worker; the launch waits for it.
    Fake pending(true);
    LauncherModel &p = init(&pending.table);
    launcher_footer_play(&p, &prep_);
    // exit_action stays 0; the launch waits for the worker.
    EXPECT_EQ(p.exit_action, 0);
    EXPECT_TRUE(prep_.job.running && prep_.job.start_requested && prep_.launch_when_done);
    EXPECT_EQ(pending.commits, 0);
    // A second click while the job runs does nothing.
    launcher_footer_play(&p, &prep_);
    EXPECT_EQ(pending.requests, 1);
    // The test plays the frame loop's part: start runs the worker and join waits for it before
    // done, ok and the commit are checked.
    prep_.job.start();
    prep_.job.join();
    EXPECT_TRUE(prep_.job.done.load());
    EXPECT_TRUE(prep_.job.ok);
    EXPECT_EQ(pending.commits, 1);
    EXPECT_EQ(pending.committed_path, rom_path_);

    // Without the preparation slots the job is set up directly.
    LauncherModPreparation direct;
    // Asynchronous but without the preparation slots.
    Fake bare(true, false);
    LauncherModel &b = init(&bare.table);
    launcher_footer_play(&b, &direct);
    EXPECT_TRUE(direct.job.running && direct.job.start_requested && direct.launch_when_done);
    EXPECT_EQ(direct.job.rom_path, rom_path_);
    EXPECT_EQ(b.exit_action, 0);
    direct.job.start();
    direct.job.join();
    EXPECT_EQ(bare.commits, 1);
}

// Each case uses a fresh record.
TEST_F(FooterTest, FailuresStayOnTheModsViewWithTheReason) {
    struct Case {
        const char *name;
        bool async;
        int commit_result, request_answer;
        Fake::Throw commit_throws, request_throws;
        bool no_error;
        const char *error;
        const char *status;
    } cases[] = {
        {"sync fails", false, 0, 0, Fake::kNone, Fake::kNone, false, "disk full", "disk full"},
        {"sync empty error", false, 0, 0, Fake::kNone, Fake::kNone, false, "",
         "The mod operation failed."},
        {"sync no error slot text", false, 0, 0, Fake::kNone, Fake::kNone, true, "",
         "The mod operation failed."},
        {"sync throws x", false, 1, 0, Fake::kMessage, Fake::kNone, false, "", "x"},
        {"sync throws int", false, 1, 0, Fake::kInt, Fake::kNone, false, "",
         "The mod operation raised an exception."},
        {"request fails", true, 1, 5, Fake::kNone, Fake::kNone, false, "bad pack", "bad pack"},
        {"request throws x", true, 1, 0, Fake::kNone, Fake::kMessage, false, "", "x"},
        {"request throws int", true, 1, 0, Fake::kNone, Fake::kInt, false, "",
         "The mod preparation callback raised an exception."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LauncherModPreparation prep;
        Fake fake(c.async);
        fake.commit_result = c.commit_result;
        fake.request_answer = c.request_answer;
        fake.commit_throws = c.commit_throws;
        fake.request_throws = c.request_throws;
        fake.no_error = c.no_error;
        fake.error = c.error;
        LauncherModel &m = init(&fake.table);
        launcher_footer_play(&m, &prep);
        EXPECT_EQ(m.exit_action, 0);
        EXPECT_EQ(m.view, kLauncherViewMods);
        EXPECT_STREQ(m.mod_status, c.status);
        EXPECT_FALSE(prep.job.running);
        // failed is set only when the request slot threw.
        EXPECT_EQ(prep.failed, c.request_throws != Fake::kNone);
    }
}

// The patch is enabled with a fix.bps that was never written. Preparing it fails before any
// commit, so commits stays 0 and the launcher stays on the Mods view.
TEST_F(FooterTest, FailedPatchPreparationKeepsTheLauncherOpen) {
    Fake sync(false);
    LauncherModel &m = init(&sync.table);
    m.rom_patch_offered = 1;
    m.settings.rom_patch_enabled = 1;
    strcpy(m.settings.rom_patch_path, dir_.file("fix.bps").c_str());
    launcher_footer_play(&m, &prep_);
    EXPECT_EQ(m.exit_action, 0);
    EXPECT_EQ(m.view, kLauncherViewMods);
    EXPECT_EQ(sync.commits, 0);
}

// The commit record without a window: request's answers and the worker body.
TEST(LauncherModCommit, RequestAnswersAndWorkerBody) {
    // expect is request()'s answer: 1 already prepared, 2 job set up, 3 no launch. set_up is the
    // job's start_requested.
    struct RequestCase {
        int answer;
        Fake::Throw throws;
        bool running_already;
        int expect;
        const char *error;
        bool failed, set_up;
    } requests[] = {
        {1, Fake::kNone, false, 1, "", false, false},
        {0, Fake::kNone, false, 2, "", false, true},
        {0, Fake::kNone, true, 3, "", false, false},
        {2, Fake::kNone, false, 3, "disk full", false, false},
        {-1, Fake::kNone, false, 3, "disk full", false, false},
        {0, Fake::kMessage, false, 3, "x", true, false},
        {0, Fake::kEmptyMessage, false, 3, "The mod operation failed.", true, false},
        {0, Fake::kInt, false, 3, "The mod preparation callback raised an exception.", true, false},
    };
    for (const RequestCase &c : requests) {
        // The trace key is answer * 10 + throws: answer 0 with kInt (3) gives 3, and -1 gives -10.
        // The two answer-0, kNone cases both show 0 and differ only by running_already.
        SCOPED_TRACE(c.answer * 10 + c.throws);
        LauncherModPreparation prep;
        // A job already running makes request() answer 3 with no error and nothing set up.
        prep.job.running = c.running_already;
        Fake fake(true);
        fake.request_answer = c.answer;
        fake.request_throws = c.throws;
        EXPECT_EQ(prep.request(&fake.table, "a.sfc", true), c.expect);
        EXPECT_STREQ(prep.error, c.error);
        EXPECT_EQ(prep.failed, c.failed);
        EXPECT_EQ(prep.job.start_requested, c.set_up);
        if (c.set_up) {
            EXPECT_EQ(prep.job.rom_path, "a.sfc");
        }
    }

    // The worker keeps only the first 1023 characters of a longer error, as the fifth case
    // expects.
    const std::string long_error(2000, 'e');
    struct WorkerCase {
        int result;
        Fake::Throw throws;
        std::string error;
        bool no_error;
        bool ok;
        std::string text;
    } workers[] = {
        {1, Fake::kNone, "disk full", false, true, ""},
        {0, Fake::kNone, "disk full", false, false, "disk full"},
        {0, Fake::kNone, "", false, false, "The mod operation failed."},
        {0, Fake::kNone, "", true, false, "The mod operation failed."},
        {0, Fake::kNone, long_error, false, false, long_error.substr(0, 1023)},
        {1, Fake::kMessage, "", false, false, "x"},
        {1, Fake::kEmptyMessage, "", false, false, "The mod operation failed."},
        {1, Fake::kInt, "", false, false, "The mod operation raised an exception."},
    };
    for (const WorkerCase &c : workers) {
        SCOPED_TRACE(c.text);
        LauncherModPreparation prep;
        Fake fake(true);
        fake.commit_result = c.result;
        fake.commit_throws = c.throws;
        fake.error = c.error;
        fake.no_error = c.no_error;
        // A null ROM path still sets up a job (answer 2), whose rom_path is then empty.
        ASSERT_EQ(prep.request(&fake.table, nullptr, true), 2);
        EXPECT_EQ(prep.job.rom_path, "");
        prep.job.start();
        // start() clears start_requested, so the frame loop does not start the same job twice.
        EXPECT_FALSE(prep.job.start_requested);
        prep.job.join();
        EXPECT_TRUE(prep.job.done.load());
        EXPECT_EQ(prep.job.ok, c.ok);
        EXPECT_EQ(std::string(prep.job.error), c.text);
    }
}

// The cases show the checks' priority: a named missing BIOS wins over an unselected ROM, and a
// ready BIOS falls through to the job hint.
TEST_F(FooterTest, DisabledPlayHintFollowsTheModelInOrder) {
    // The case setters are plain function pointers, so their lambdas cannot capture. A static
    // profile is reachable from them and outlives each case.
    static LauncherSystemProfile checklist = {};
    checklist.disc_checklist = 1;
    struct Case {
        const char *name;
        void (*set)(LauncherModel &);
        const char *hint;
    } cases[] = {
        {"no media", [](LauncherModel &m) { m.rom_selected = 0; }, "Select a valid ROM first"},
        {"no size", [](LauncherModel &m) { strcpy(m.rom_size_text, "--"); },
         "Select a valid ROM first"},
        {"noun",
         [](LauncherModel &m) {
             m.rom_selected = 0;
             m.media_noun = "disc image";
         },
         "Select a valid disc image first"},
        {"unverified disc",
         [](LauncherModel &m) {
             // A disc-checklist profile with an unverified (3) or absent (0) identity asks for a
             // verified ROM.
             m.system_profile = &checklist;
             m.disc_identity.state = 3;
         },
         "Select a verified ROM first"},
        {"no verdict",
         [](LauncherModel &m) {
             m.system_profile = &checklist;
             m.disc_identity.state = 0;
         },
         "Select a verified ROM first"},
        {"job", [](LauncherModel &m) { m.job_running = 1; },
         "Wait for the current setup job to finish"},
        {"otherwise", [](LauncherModel &) {}, "Select a valid ROM first"},
        {"named BIOS missing",
         [](LauncherModel &m) {
             m.bios_used = 1;
             m.bios_ok = 0;
             m.required_bios_label = "SCPH1001.BIN";
             // The ROM is also unselected, yet the hint names the BIOS, so the BIOS check comes
             // first.
             m.rom_selected = 0;
         },
         "Select the SCPH1001.BIN first"},
        {"BIOS not ready",
         [](LauncherModel &m) {
             m.bios_used = 1;
             m.bios_ok = 0;
         },
         "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
        {"BIOS ready",
         [](LauncherModel &m) {
             m.bios_used = 1;
             m.bios_ok = 1;
             // BIOS ready, so the running job decides the hint.
             m.job_running = 1;
         },
         "Wait for the current setup job to finish"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LauncherModel &m = init(nullptr);
        c.set(m);
        char hint[256];
        EXPECT_STREQ(launcher_footer_play_hint(&m, hint, sizeof(hint)), c.hint);
    }
}

// The footer drawn in a 1000 x 640 window with its top at y 540: PLAY at
// 790..1000 x 563.75..609.75, the side button at 608..778.
class FooterDrawTest : public FooterTest {
  protected:
    ImGuiWindowFixture ui_{1000.0f, 640.0f};
    // The buttons' centres from the geometry above: (790 + 1000) / 2 = 895 and (608 + 778) / 2 =
    // 693, with y 586 inside 563.75..609.75.
    const ImVec2 play_{895.0f, 586.0f}, side_{693.0f, 586.0f};
    LauncherTheme theme_ = {};

    void draw() {
        // Placing the footer's top at y 540 is what puts the buttons where play_ and side_ point.
        ImGui::SetCursorScreenPos(ImVec2(0.0f, 540.0f));
        draw_footer(model_.get(), theme_);
    }
    void click(ImVec2 at) {
        ui_.click(at, [&] {
            draw();
            return false;
        });
    }
};

TEST_F(FooterDrawTest, ButtonsByViewAndGame) {
    // PLAY needs a commit record to launch. The pointer is cleared at the end so nothing keeps
    // pointing at this fixture's prep_.
    s_launch_commit = &prep_;
    LauncherModel &m = init(nullptr);
    click(play_);
    EXPECT_EQ(m.exit_action, 1);

    // In game: QUIT GAME beside RESUME answers 2.
    LauncherModel &g = init(nullptr, true);
    // In game the side button is QUIT GAME, which sets exit_action 2.
    click(side_);
    EXPECT_EQ(g.exit_action, 2);

    // NETPLAY on the dashboard with netplay on; the mode chooser has no PLAY.
    LauncherModel &n = init(nullptr);
    n.netplay_enabled = 1;
    click(side_);
    EXPECT_EQ(n.view, kLauncherViewNetplayMode);
    // The mode chooser draws no PLAY, so a click there leaves exit_action at 0.
    click(play_);
    EXPECT_EQ(n.exit_action, 0);
    // No NETPLAY on the Mods view.
    launcher_model_set_view(&n, kLauncherViewMods);
    click(side_);
    EXPECT_EQ(n.view, kLauncherViewMods);
    s_launch_commit = nullptr;
}

TEST_F(FooterDrawTest, DisabledPlayOpensTheWizardWhenThePipelineIsWired) {
    // A disabled PLAY opens the wizard only when pipeline_wired is set; either way nothing
    // launches.
    for (int wired : {0, 1}) {
        LauncherModel &m = init(nullptr);
        m.rom_selected = 0;
        m.rom_path[0] = '\0';
        m.pipeline_wired = static_cast<uint8_t>(wired);
        ASSERT_EQ(launcher_model_can_launch(&m), 0);
        click(play_);
        EXPECT_EQ(m.exit_action, 0);
        EXPECT_EQ(m.wizard_open, wired);
    }
}

TEST_F(FooterDrawTest, BackspaceFocusesPlayUnlessATextFieldHasFocus) {
    LauncherModel &m = init(nullptr);
    ImGuiIO &io = ImGui::GetIO();
    // Maps Backspace to key index 8, which press_backspace holds down through io.KeysDown.
    io.KeyMap[ImGuiKey_Backspace] = 8;
    ImGuiID play_id = 0;
    static char text[32] = "abc";
    auto frame = [&] {
        ui_.frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(20.0f, 100.0f));
            ImGui::InputText("##field", text, sizeof(text));
            draw();
            // Read inside the frame, so the ID is hashed in the same window as the footer's
            // button.
            play_id = ImGui::GetID("##play");
        });
    };
    // Held for one frame, then released for two, before the navigation focus is checked.
    auto press_backspace = [&] {
        io.KeysDown[8] = true;
        frame();
        io.KeysDown[8] = false;
        frame();
        frame();
    };
    frame();
    press_backspace();
    EXPECT_EQ(GImGui->NavId, play_id);

    // Typing in the field: Backspace edits the text and the focus stays.
    ui_.click(ImVec2(60.0f, 108.0f), [&] {
        ImGui::SetCursorScreenPos(ImVec2(20.0f, 100.0f));
        ImGui::InputText("##field", text, sizeof(text));
        draw();
        return false;
    });
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    press_backspace();
    // With the field active, Backspace edits text, so PLAY does not take focus and nothing
    // launches.
    EXPECT_NE(GImGui->NavId, play_id);
    EXPECT_EQ(m.exit_action, 0);
}

} // namespace
