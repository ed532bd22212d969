// The first-run setup wizard drawn in a headless ImGui window over a real
// launcher model whose job hooks are test hooks of the launcher core's own
// configuration (a generator that reports progress lines and writes its
// output into a temporary folder, a rebuild and a toolchain install), run
// on the core's real worker: which page and texts show, which buttons the
// core's gates enable and what they explain, the generate job through the
// progress window to the relaunch answer, Back and Quit; and the progress
// window's message cut and colours.
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_wizard.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";

// What the test hooks do.
std::atomic<bool> g_release{false};        // the generator may finish
std::atomic<bool> g_hold_toolchain{false}; // the toolchain job waits for g_release
std::atomic<int> g_generate_calls{0}, g_rebuild_calls{0}, g_toolchain_calls{0};
std::string g_generated; // the generator's output file
std::string g_program;   // the rebuilt program

// Reports two progress lines, then waits (ten seconds at most) until the
// test lets it finish, and writes its output file.
int generate_hook(const char *input, char *output, int output_size, char *, int,
                  RedavaLauncherProgressFn progress, void *job) {
    ++g_generate_calls;
    progress(job, 0.25f, "Reading the ROM");
    progress(job, 0.5f, "WARNING: DO NOT unplug anything");
    for (int i = 0; i < 10000 && !g_release; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    write_text_file(g_generated, read_text_file(input));
    snprintf(output, output_size, "%s", g_generated.c_str());
    return 1;
}

int rebuild_hook(const char *, char *output, int output_size, char *, int,
                 RedavaLauncherProgressFn progress, void *job) {
    ++g_rebuild_calls;
    progress(job, 0.9f, "Linking");
    write_text_file(g_program, "program");
    snprintf(output, output_size, "%s", g_program.c_str());
    return 1;
}

int toolchain_hook(int, const char *, char *error, int error_size, RedavaLauncherProgressFn,
                   void *) {
    ++g_toolchain_calls;
    for (int i = 0; i < 10000 && g_hold_toolchain && !g_release; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    snprintf(error, error_size, "Toolchain download is not configured in this build.");
    return 0;
}

int g_tools_ready;
int tools_ready(void) {
    return g_tools_ready;
}

// A newer toolchain release than the installed one (no installed version
// known).
int update_available(char *local, int local_size, char *latest, int latest_size) {
    snprintf(local, local_size, "%s", "");
    snprintf(latest, latest_size, "%s", "v1.3");
    return 1;
}

class Wizard : public ::testing::Test {
  protected:
    Wizard() : ui_(800.0f, 600.0f) {
        launcher_theme_by_name(&theme_, "SNES");
        g_release = false;
        g_hold_toolchain = false;
        g_generate_calls = g_rebuild_calls = g_toolchain_calls = 0;
        g_tools_ready = 1;
        g_generated = dir_.file("generated.sfc");
        g_program = dir_.file("corvath");
        write_text_file(dir_.file("game.sfc"), "a readable ROM");
    }
    ~Wizard() override {
        g_release = true;
        // A job still running is collected before the model goes away.
        for (int i = 0; i < 20000 && model_->job_running; ++i) {
            launcher_model_poll_prepare_disc(model_.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        g_picker = BuiltinPickerState();
    }

    // The configuration the native-rebuild host wires, with test hooks.
    RedavaLauncherCConfig config(bool sources_missing) {
        RedavaLauncherCConfig c = {};
        c.system_name = "SUPER NINTENDO";
        c.display_name = "Probe Game";
        c.pipeline_wired = 1;
        c.setup_required = sources_missing ? 1 : 0;
        c.toolchain_step_offered = 1;
        c.toolchain_ready_hook = tools_ready;
        c.toolchain_ensure_hook = toolchain_hook;
        c.generate_progress_hook = generate_hook;
        c.rebuild_hook = rebuild_hook;
        c.auto_rebuild_after_generate = 1;
        c.relaunch_after_build = 1;
        c.setup_generate_offered = 1;
        c.setup_step_label = "2. Generate C sources & rebuild";
        c.generate_button_label = "Generate & rebuild\xE2\x80\xA6";
        c.generate_help = "Regenerates sources with the local quarnel SDK.";
        return c;
    }
    LauncherModel &init(bool sources_missing, const char *rom) {
        const RedavaLauncherCConfig c = config(sources_missing);
        launcher_model_init(model_.get(), nullptr, &c, nullptr);
        model_->media_persist_by_host = 1; // nothing is written beside the test
        if (rom) launcher_model_set_rom(model_.get(), rom);
        return *model_;
    }

    void draw() {
        ui_.frame([this] { draw_setup_wizard_modal(model_.get(), theme_); });
    }
    // Every text one frame renders up to the end of the first popup drawn
    // (ending a window that is not a child ends ImGui's text log).
    std::string texts() {
        draw(); // a window appearing is measured before it is drawn
        const std::string log = dir_.file("frame.txt");
        remove(log.c_str());
        ui_.frame([&] {
            ImGui::LogToFile(-1, log.c_str());
            draw_setup_wizard_modal(model_.get(), theme_);
            ImGui::LogFinish();
        });
        return file_exists(log) ? read_text_file(log) : "";
    }
    static ImGuiID item_id(const char *window, const char *label) {
        ImGuiWindow *w = ImGui::FindWindowByName(window);
        return w ? w->GetID(label) : 0;
    }
    // Where the mouse finds the item, found by moving it over the window.
    bool find(const char *label, ImVec2 *at, const char *window = "First-run setup") {
        draw();
        draw();
        const ImGuiID id = item_id(window, label);
        bool found = false;
        for (float x = 90.0f; x < 720.0f && !found; x += 12.0f)
            for (float y = 2.0f; y < 600.0f && !found; y += 4.0f) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                draw();
                if (id && GImGui->HoveredId == id) {
                    *at = ImVec2(x, y);
                    found = true;
                }
            }
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        draw();
        return found;
    }
    bool shown(const char *label) {
        ImVec2 at;
        return find(label, &at);
    }
    void click(const char *label) {
        ImVec2 at;
        ASSERT_TRUE(find(label, &at)) << label;
        ui_.click(at, [this] {
            draw_setup_wizard_modal(model_.get(), theme_);
            return false;
        });
    }
    // The texts drawn while the mouse rests on the item (its tooltip).
    std::string hover(const char *label) {
        ImVec2 at;
        if (!find(label, &at)) return "(not found)";
        ImGui::GetIO().MousePos = at;
        draw();
        const std::string out = texts();
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return out;
    }
    // Frames until the job ends (ten seconds at most).
    void run_job_to_end() {
        for (int i = 0; i < 10000 && model_->job_running; ++i) {
            draw();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(model_->job_running, 0) << "the job never finished";
        draw();
    }

    TempDir dir_;
    ImGuiWindowFixture ui_;
    LauncherTheme theme_;
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

bool has(const std::string &haystack, const std::string &needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST_F(Wizard, ReadyBuildsOnlyConfirmTheRomAndCloseIntoTheDashboard) {
    LauncherModel &m = init(false, nullptr);
    ASSERT_EQ(m.wizard_open, 1);
    ASSERT_EQ(m.wizard_step, 1) << "usable tools: the media page first";
    launcher_model_set_rom(&m, dir_.file("game.sfc").c_str());
    const std::string page = texts();
    EXPECT_TRUE(has(page, "First-run setup")) << page;
    EXPECT_TRUE(has(page, "Confirm ROM\n")) << page;
    EXPECT_TRUE(has(page, "This build is already ready. Confirm a playable ROM below \xE2\x80\x94 "
                          "the previous pick was cleared from settings."))
        << page;
    EXPECT_TRUE(has(page, "1. ROM image")) << page;
    EXPECT_TRUE(has(page, "OK")) << page;
    EXPECT_FALSE(has(page, "Generate")) << "no generate section: " << page;
    EXPECT_TRUE(shown("Confirm ROM"));
    click("Confirm ROM");
    EXPECT_EQ(m.wizard_open, 0);
    EXPECT_FALSE(has(texts(), "First-run setup"));
    EXPECT_EQ(m.exit_action, 0);
}

TEST_F(Wizard, TheConfirmButtonExplainsWhatIsMissing) {
    LauncherModel &m = init(false, nullptr);
    ASSERT_EQ(m.wizard_open, 1);
    EXPECT_TRUE(has(texts(), "Needed"));
    EXPECT_TRUE(has(hover("Confirm ROM"), "Select a ROM first"));
    click("Confirm ROM");
    EXPECT_EQ(m.wizard_open, 1) << "the disabled button does nothing";
}

TEST_F(Wizard, MissingSourcesGenerateFromAUsableRomOnly) {
    LauncherModel &m = init(true, nullptr);
    ASSERT_EQ(m.wizard_step, 1);
    std::string page = texts();
    EXPECT_TRUE(has(page, "Setup required\n")) << page;
    EXPECT_TRUE(has(page, "Probe Game needs a playable Super Nintendo ROM before you can launch. "
                          "Pick your file below (you must legally own this dump)."))
        << page;
    EXPECT_TRUE(has(page, "2. Generate C sources & rebuild\n")) << page;
    EXPECT_FALSE(has(page, "Confirm")) << "no confirm button: " << page;
    EXPECT_FALSE(has(page, "Continue to launcher")) << page;

    // A file that cannot be read keeps "Needed" and the button disabled.
    launcher_model_set_rom(&m, dir_.file("missing.sfc").c_str());
    EXPECT_TRUE(has(texts(), "Needed"));
    EXPECT_TRUE(has(hover("Generate & rebuild\xE2\x80\xA6"), "Select a verified ROM first"));
    click("Generate & rebuild\xE2\x80\xA6");
    EXPECT_EQ(m.job_running, 0);
    EXPECT_EQ(g_generate_calls, 0);

    launcher_model_set_rom(&m, dir_.file("game.sfc").c_str());
    page = texts();
    EXPECT_TRUE(has(page, "OK")) << page;
    EXPECT_FALSE(has(page, "Needed")) << page;
    EXPECT_FALSE(has(hover("Generate & rebuild\xE2\x80\xA6"), "Select a verified ROM first"));
}

TEST_F(Wizard, GenerateRunsUnderTheProgressWindowAndEndsInTheRelaunchAnswer) {
    LauncherModel &m = init(true, dir_.file("game.sfc").c_str());
    click("Generate & rebuild\xE2\x80\xA6");
    ASSERT_EQ(m.job_running, 1);
    // The progress window replaces the wizard while the generator waits.
    std::string frame;
    for (int i = 0; i < 5000 && !has(frame, "DO NOT"); ++i) {
        frame = texts();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(has(frame, "Setup progress")) << frame;
    EXPECT_FALSE(has(frame, "First-run setup")) << frame;
    EXPECT_TRUE(has(frame, "Please wait \xE2\x80\x94 Probe Game is working. Do not close this "
                           "window."))
        << frame;
    EXPECT_TRUE(has(frame, "WARNING: DO NOT unplug anything")) << frame;
    EXPECT_FLOAT_EQ(m.job_progress, 0.5f);

    g_release = true;
    for (int i = 0; i < 10000 && m.exit_action == 0; ++i) {
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(m.exit_action, 3) << "relaunch after the build";
    EXPECT_EQ(g_generate_calls, 1);
    EXPECT_EQ(g_rebuild_calls, 1);
    EXPECT_STREQ(m.relaunch_path, g_program.c_str());
    EXPECT_EQ(read_text_file(g_generated), "a readable ROM");
    // Setup could finish now, but the relaunch is pending: the wizard stays.
    for (int i = 0; i < 3; ++i) draw();
    EXPECT_EQ(m.wizard_open, 1);
    EXPECT_EQ(m.exit_action, 3);
}

TEST_F(Wizard, AJobEndingBehindAClosedWizardLeavesNoWindowAndIsCollectedWithoutThePipeline) {
    const auto popup_open = [this] {
        bool open = false;
        ui_.frame([&] {
            draw_setup_wizard_modal(model_.get(), theme_);
            open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
        });
        return open;
    };
    for (const bool wired : {true, false}) {
        SCOPED_TRACE(wired ? "pipeline wired" : "no pipeline");
        g_tools_ready = 0; // the toolchain job runs (and fails)
        // It ends only after the first look, however busy the machine.
        g_hold_toolchain = true;
        g_release = false;
        LauncherModel &m = init(false, dir_.file("game.sfc").c_str());
        m.wizard_open = 0;
        m.toolchain_ready = 0;
        launcher_model_start_ensure_toolchain(&m);
        ASSERT_EQ(m.job_running, 1);
        m.pipeline_wired = wired ? 1 : 0;
        EXPECT_EQ(popup_open(), wired) << "the progress window shows while the job runs";
        g_release = true;
        for (int i = 0; i < 10000 && m.job_running; ++i) {
            popup_open();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(m.job_running, 0) << "the finished job is collected";
        EXPECT_FALSE(popup_open()) << "no window is left to take the page's input";
    }
}

TEST_F(Wizard, AFinishedBuildClosesTheWizardWithoutAConfirmButton) {
    LauncherModel &m = init(true, dir_.file("game.sfc").c_str());
    m.relaunch_after_build = 0;
    g_release = true;
    click("Generate & rebuild\xE2\x80\xA6");
    run_job_to_end();
    EXPECT_EQ(m.build_done, 1);
    EXPECT_EQ(m.exit_action, 0);
    EXPECT_EQ(m.wizard_open, 0) << "setup finished by itself";
}

TEST_F(Wizard, BuildToolsOfflineStaysOnItsPageUntilAZipOrTheDownloadBox) {
    g_tools_ready = 0;
    LauncherModel &m = init(true, nullptr);
    ASSERT_EQ(m.wizard_step, 0) << "unusable tools: the build-tools page first";
    std::string page = texts();
    EXPECT_TRUE(has(page, "Build tools\n")) << page;
    EXPECT_TRUE(has(page, "Probe Game builds game sources on your machine.")) << page;
    EXPECT_TRUE(has(page, "Download latest portable toolchain")) << page;
    EXPECT_FALSE(has(page, "##tc")) << "ids are not shown";

    // With the box ticked, Next runs the install, whose failure shows in the
    // page, which stays.
    click("Next##tc_next");
    run_job_to_end();
    EXPECT_EQ(g_toolchain_calls, 1);
    EXPECT_EQ(m.wizard_step, 0);
    EXPECT_TRUE(has(texts(), "Toolchain download is not configured in this build."));

    // Unticked without a zip: Next is disabled and says why.
    click("Download latest portable toolchain##tc");
    EXPECT_EQ(m.toolchain_allow_download, 0);
    page = texts();
    EXPECT_TRUE(has(page, "Toolchain zip")) << page;
    EXPECT_TRUE(has(page, "(none selected)")) << page;
    EXPECT_TRUE(has(hover("Next##tc_next"), "Enable automatic download or select a toolchain zip"));
    click("Next##tc_next");
    EXPECT_EQ(g_toolchain_calls, 1);

    // A zip chosen in the built-in browser (drawn inside the wizard) enables
    // Next and clears the error.
    const std::string zip = dir_.file("cmake-clang-v1-linux.zip");
    write_text_file(zip, "zip");
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir_.path().c_str(), 1); // no dialog program: the built-in browser
    click("Browse zip\xE2\x80\xA6##tc");
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_TRUE(g_picker.nested);
    EXPECT_TRUE(has(texts(), "Select cmake-clang-v1 toolchain zip"));
    builtin_picker_finish(zip.c_str());
    EXPECT_STREQ(m.toolchain_zip_path, zip.c_str());
    EXPECT_STREQ(m.error_text, "");
    EXPECT_FALSE(has(hover("Next##tc_next"), "Enable automatic download"));
}

TEST_F(Wizard, ANewerToolchainIsOfferedAsAnUpdateThatCanBeSkipped) {
    RedavaLauncherCConfig c = config(true);
    c.toolchain_update_hook = update_available;
    launcher_model_init(model_.get(), nullptr, &c, nullptr);
    model_->media_persist_by_host = 1;
    LauncherModel &m = *model_;
    ASSERT_EQ(m.wizard_step, 0);
    const std::string page = texts();
    EXPECT_TRUE(has(page, "Toolchain update\n")) << page;
    EXPECT_TRUE(has(page, "Probe Game found a newer portable cmake/clang pack.")) << page;
    EXPECT_TRUE(has(page, "Installed: \xE2\x80\x94   Latest: v1.3")) << page;
    EXPECT_TRUE(has(page, "Download toolchain update")) << page;
    EXPECT_TRUE(has(page, "[ Update ]")) << page;
    EXPECT_TRUE(
        has(hover("Skip for now##tc_skip"), "Keep the installed toolchain for this session."));
    click("Skip for now##tc_skip");
    EXPECT_EQ(m.toolchain_update_skipped, 1);
    EXPECT_EQ(m.wizard_step, 1);
    EXPECT_TRUE(has(texts(), "Setup required\n"));
    // Back shows the update again.
    click("Back");
    EXPECT_TRUE(has(texts(), "Toolchain update\n"));
}

TEST_F(Wizard, BackReturnsToBuildToolsAndQuitAnswersQuitOnEitherPage) {
    LauncherModel &m = init(true, nullptr);
    ASSERT_EQ(m.wizard_step, 1);
    snprintf(m.status_text, sizeof m.status_text, "done before");
    snprintf(m.error_text, sizeof m.error_text, "failed before");
    std::string page = texts();
    EXPECT_TRUE(has(page, "done before") && has(page, "failed before")) << page;
    click("Back");
    EXPECT_EQ(m.wizard_step, 0);
    page = texts();
    EXPECT_TRUE(has(page, "Build tools\n")) << page;
    EXPECT_FALSE(has(page, "done before") || has(page, "failed before")) << page;
    EXPECT_STREQ(m.status_text, "");
    EXPECT_STREQ(m.error_text, "");

    for (int step : {0, 1}) {
        SCOPED_TRACE(step);
        m.wizard_step = step;
        m.exit_action = 0;
        click("Quit");
        EXPECT_EQ(m.exit_action, 2);
    }
}

TEST(WizardProgress, ALongMessageIsCutToWholeCharactersWithAnEllipsis) {
    // One "line" per 10 bytes: a block of two lines holds 20 bytes.
    const auto height = [](const std::string &s) {
        return static_cast<float>((s.size() + 9) / 10);
    };
    struct Case {
        std::string message, shown;
    };
    const std::string e = kEllipsis;
    const Case cases[] = {
        {"short", "short"},
        {"exactly twenty bytes", "exactly twenty bytes"},
        // 17 bytes and the 3-byte ellipsis fill the block.
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopq" + e},
        // "é" is two bytes: a cut after 17 bytes would split the ninth one.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + e},
        // Four-byte characters: 16 bytes fit before the ellipsis.
        {"\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE"
         "\xF0\x9F\x8E\xAE",
         "\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE" + e},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(setup_progress_fit(c.message.c_str(), 2.0f, height), c.shown);
    }
    // Nothing fits: the ellipsis alone.
    EXPECT_EQ(setup_progress_fit("abc", 0.5f,
                                 [](const std::string &s) { return s == kEllipsis ? 0.0f : 1.0f; }),
              e);
    // At most 259 bytes are considered, ended on a whole character.
    std::string long_message(258, 'x');
    long_message += "\xC3\xA9tail";
    EXPECT_EQ(setup_progress_fit(long_message.c_str(), 1e9f, height), std::string(258, 'x'));
}

TEST(WizardProgress, TheSystemKindComesFromTheConsoleName) {
    const struct {
        const char *name;
        SetupSystemKind kind;
    } cases[] = {
        {"SUPER NINTENDO", kSetupSystemSnes},
        {"Snes", kSetupSystemSnes},
        {"Sony PlayStation", kSetupSystemPlayStation},
        {"psx", kSetupSystemPlayStation},
        {"GAME BOY ADVANCE", kSetupSystemGameBoyAdvance},
        {"Nintendo 64", kSetupSystemGeneric},
        {nullptr, kSetupSystemGeneric},
    };
    for (const auto &c : cases) EXPECT_EQ(setup_system_kind(c.name), c.kind) << c.name;
}

// The progress window's message colour, read from the vertices drawn.
class ProgressColours : public Wizard {
  protected:
    bool drawn_in(const std::string &message, int colour) {
        model_->job_running = 1; // drawn directly: no job is polled
        snprintf(model_->status_text, sizeof model_->status_text, "%s", message.c_str());
        const float *c = theme_.colors[colour];
        const ImU32 packed = ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3]));
        bool found = false;
        for (int frame = 0; frame < 2; ++frame)
            ui_.frame([&] { draw_setup_progress_modal(model_.get(), theme_); });
        const ImDrawData *data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert &v : data->CmdLists[l]->VtxBuffer) found |= v.col == packed;
        model_->job_running = 0;
        return found;
    }
};

TEST_F(ProgressColours, WarningsAreDrawnInTheWarningColour) {
    init(true, nullptr);
    const struct {
        const char *message;
        bool warning;
    } cases[] = {
        {"WARNING: low disk space", true},   {"Building. Do not close the launcher", true},
        {"Linking; DO NOT power off", true}, {"Linking objects", false},
        {"A warning in lower case", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(drawn_in(c.message, LAUNCHER_THEME_WARNING), c.warning) << c.message;
}

// The program end to end: corvath-demo without a cartridge, started with
// --launcher in a folder of its own, finds a project through
// QUARNEL_PROJECT_ROOT whose generator is a python3 stand-in, so the wizard
// opens on the media page (the build tools are on PATH). A fake zenity
// answers "Browse ROM"; "Generate & rebuild…" runs the stand-in, which
// records its arguments, waits until the progress window's screenshot
// exists and exits 3 (a wrong dump); the last screenshot waits long enough
// for python3 to start on a busy machine. Clicks and checks are at the places the
// wizard takes in the 1100 x 880 launcher window with ImGui's own font.
struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

Shot read_shot(const std::string &path) {
    Shot shot;
    int channels = 0;
    if (unsigned char *p = stbi_load(path.c_str(), &shot.width, &shot.height, &channels, 3)) {
        shot.rgb.assign(p, p + static_cast<size_t>(shot.width) * shot.height * 3);
        stbi_image_free(p);
    }
    return shot;
}

// Pixels of the theme colour (within 2 per channel) in [x0, x1) x [y0, y1).
int colour_pixels(const Shot &shot, const float *colour, int x0, int y0, int x1, int y1) {
    int count = 0;
    if (shot.width < x1 || shot.height < y1) return 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            bool match = true;
            for (int c = 0; c < 3; ++c)
                match &= abs(shot.at(x, y)[c] - static_cast<int>(colour[c] * 255.0f + 0.5f)) <= 2;
            count += match;
        }
    return count;
}

bool same_pixel(const Shot &a, int ax, int ay, const Shot &b, int bx, int by) {
    return !a.rgb.empty() && !b.rgb.empty() && memcmp(a.at(ax, ay), b.at(bx, by), 3) == 0;
}

TEST(WizardProgram, ARomIsChosenAndAWrongDumpBringsTheWizardBack) {
    TempDir dir;
    const std::string demo = dir.file("corvath-demo");
    copy_program(std::string(CORVATH_BINARY_DIR) + "/corvath-demo", demo);
    const std::string rom = dir.file("My Game (USA).sfc");
    write_text_file(rom, "rom bytes");
    mkdir(dir.file("bin").c_str(), 0755);
    write_text_file(dir.file("bin/zenity"), "#!/bin/sh\necho '" + rom + "'\n");
    chmod(dir.file("bin/zenity").c_str(), 0755);
    const std::string root = dir.file("project");
    for (const char *sub : {"", "/quarnel", "/redava"}) mkdir((root + sub).c_str(), 0755);
    write_text_file(root + "/redava/bank00.cfg", "");
    write_text_file(root + "/quarnel/quarnel_cli.py",
                    "import os, sys, time\n"
                    "root = sys.argv[sys.argv.index('--project-root') + 1]\n"
                    "with open(os.path.join(root, 'argv.bin'), 'wb') as f:\n"
                    "    f.write(b'\\0'.join(os.fsencode(a) for a in sys.argv))\n"
                    "for _ in range(3000):\n"
                    "    if os.path.exists(os.environ['STANDIN_WAIT_FOR']): break\n"
                    "    time.sleep(0.01)\n"
                    "sys.exit(3)\n");

    const std::string shots[] = {dir.file("needed.png"), dir.file("ok.png"),
                                 dir.file("progress.png"), dir.file("back.png")};
    ChildOptions options = xvfb_child_options(dir.path());
    const char *path = getenv("PATH");
    options.set.push_back({"PATH", dir.file("bin") + ":" + (path ? path : "")});
    options.set.push_back({"QUARNEL_PROJECT_ROOT", root});
    options.set.push_back({"STANDIN_WAIT_FOR", shots[2]});
    options.set.push_back({"DIZ_SCRIPT", "wait:20;shot:" + shots[0] +
                                             ";click:559,430;wait:5;shot:" + shots[1] +
                                             ";click:373,579;wait:5;shot:" + shots[2] +
                                             ";wait:600;shot:" + shots[3] + ";quit"});
    options.unset.insert(options.unset.end(),
                         {"QUARNEL_BUILD_DIR", "QUARNEL_FORCE_SETUP", "PALVANE_TOOLCHAIN_DIR"});
    std::vector<std::string> argv = xvfb_run_argv(demo);
    argv.push_back("--launcher");
    const ChildRun run = run_child(argv, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

    // The stand-in ran on the chosen ROM.
    const std::string args = read_text_file(root + "/argv.bin");
    EXPECT_NE(args.find(std::string("--rom") + '\0' + rom + '\0'), std::string::npos) << args;

    LauncherTheme theme;
    launcher_theme_by_name(&theme, "SNES");
    const float *warning = theme.colors[LAUNCHER_THEME_WARNING];
    const float *success = theme.colors[LAUNCHER_THEME_SUCCESS];
    const Shot needed = read_shot(shots[0]), ok = read_shot(shots[1]);
    const Shot progress = read_shot(shots[2]), back = read_shot(shots[3]);
    // The ROM row: "Needed" in the warning colour, then "OK" in the success
    // colour.
    EXPECT_GT(colour_pixels(needed, warning, 250, 410, 320, 440), 20);
    EXPECT_EQ(colour_pixels(needed, success, 250, 410, 320, 440), 0);
    EXPECT_GT(colour_pixels(ok, success, 250, 410, 320, 440), 0);
    EXPECT_EQ(colour_pixels(ok, warning, 250, 410, 320, 440), 0);
    // While the job ran, the progress window's title bar stood lower and
    // narrower where the wizard's had been.
    EXPECT_TRUE(same_pixel(needed, 600, 213, progress, 600, 333));
    EXPECT_FALSE(same_pixel(needed, 600, 213, progress, 600, 213));
    EXPECT_FALSE(same_pixel(needed, 240, 333, progress, 240, 333));
    // Afterwards the wizard is back with the generator's verdict under the
    // generate button, in the warning colour, and the ROM still chosen.
    EXPECT_TRUE(same_pixel(needed, 600, 213, back, 600, 195));
    EXPECT_GT(colour_pixels(back, warning, 250, 595, 640, 615), 40);
    EXPECT_GT(colour_pixels(back, success, 250, 395, 280, 415), 0);
}

} // namespace
