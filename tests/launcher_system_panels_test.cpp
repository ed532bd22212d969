// The disc verification checklist and the "system", "solar" and "identity"
// panels, drawn in a headless ImGui window on models the launcher core
// builds for the PlayStation, Game Boy Advance and Nintendo DS profiles (and
// for the SNES profile, whose pages never show them): the texts each model
// state shows (read through ImGui's text log), the marks and status colours
// (read from the frame's vertices), and clicks and typed text that reach the
// model through the core.
#include "launcher/launcher_bios.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_profiles.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_panel_identity.h"
#include "launcher/ui/launcher_panel_solar.h"
#include "launcher/ui/launcher_panel_system.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/launcher_verdict.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <float.h>
#include <functional>
#include <map>
#include <math.h>
#include <memory>
#include <optional>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr float kWidth = 480.0f;
constexpr float kHeight = 320.0f;
constexpr int kEnterKey = 13; // the key index the tests map Enter to

// Models built by the launcher core in a temporary working folder.
class SystemPanelsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cwd_.emplace(dir_.path());
        launcher_theme_by_name(&theme_, "PS");
    }

    // The model of a host naming `system`; `offer` changes the host record.
    LauncherModel &model_for(const char *system,
                             const std::function<void(RedavaLauncherCConfig &)> &offer = {}) {
        RedavaLauncherCConfig config = {};
        config.system_name = system;
        config.display_name = "Probe Game";
        if (offer) offer(config);
        RedavaLauncherCSettings settings = {};
        launcher_model_init(model_.get(), &settings, &config, nullptr);
        return *model_;
    }

    ImU32 colour(int index) const {
        const float *c = theme_.colors[index];
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3]));
    }

    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
    LauncherTheme theme_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

// The texts `draw` shows, after a first frame that gives the children
// growing to their content their height.
std::string settled_text(ImGuiWindowFixture &ui, const std::function<void()> &draw) {
    ui.frame(draw);
    return ui.shown_text(draw);
}

bool shows(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The y of every vertex of the last frame drawn in `col` inside
// [x0, x1) x [y0, y1).
std::vector<float> vertices_of(ImU32 col, float x0, float y0, float x1, float y1) {
    std::vector<float> ys;
    const ImDrawData *data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const ImDrawVert &v : data->CmdLists[i]->VtxBuffer)
            if (v.col == col && v.pos.x >= x0 && v.pos.x < x1 && v.pos.y >= y0 && v.pos.y < y1)
                ys.push_back(v.pos.y);
    return ys;
}

// How many separate marks (vertex groups more than 6 units apart in y) the
// vertices make.
int groups_of(std::vector<float> ys) {
    std::sort(ys.begin(), ys.end());
    int groups = 0;
    for (size_t i = 0; i < ys.size(); ++i)
        if (i == 0 || ys[i] - ys[i - 1] > 6.0f) ++groups;
    return groups;
}

// The centre of every control of the frame (found by hovering the window
// on a grid), by ImGui id; disabled controls are hovered too.
std::map<ImGuiID, ImVec2> controls_of(ImGuiWindowFixture &ui, const std::function<void()> &draw) {
    std::map<ImGuiID, ImRect> seen;
    ImGuiIO &io = ImGui::GetIO();
    for (float y = 1.0f; y < io.DisplaySize.y; y += 4.0f)
        for (float x = 2.0f; x < io.DisplaySize.x; x += 8.0f) {
            io.MousePos = ImVec2(x, y);
            ui.frame(draw);
            const ImGuiID id = GImGui->HoveredId;
            if (!id) continue;
            auto found = seen.find(id);
            if (found == seen.end())
                seen.emplace(id, ImRect(x, y, x, y));
            else
                found->second.Add(ImVec2(x, y));
        }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    std::map<ImGuiID, ImVec2> centres;
    for (const auto &[id, rect] : seen) centres[id] = rect.GetCenter();
    return centres;
}

// Where the control `label` was found (the panels draw in child windows of
// their own, so every window's id for the label is tried), or a failure.
ImVec2 where(const std::map<ImGuiID, ImVec2> &controls, const char *label) {
    for (ImGuiWindow *w : GImGui->Windows) {
        auto found = controls.find(w->GetID(label));
        if (found != controls.end()) return found->second;
    }
    ADD_FAILURE() << "no control " << label;
    return ImVec2(-1.0f, -1.0f);
}

// Whether the tooltip shown while the mouse rests on `at` (for longer than
// the normal delay) is `tip`. ImGui's text log ends at the tooltip window,
// so the tooltip is told by its content width, which is its text's.
bool tooltip_is(ImGuiWindowFixture &ui, ImVec2 at, const std::function<void()> &draw,
                const char *tip) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = at;
    for (int i = 0; i < 40; ++i) ui.frame(draw);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    const ImGuiWindow *window = ImGui::FindWindowByName("##Tooltip_00");
    if (!window || !window->Active) return false;
    return fabsf(window->ContentSize.x - ImGui::CalcTextSize(tip).x) < 0.5f;
}

// Types `text` into the active field, one frame.
void type(ImGuiWindowFixture &ui, const char *text, const std::function<void()> &draw) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    ui.frame(draw);
}

void press_enter(ImGuiWindowFixture &ui, const std::function<void()> &draw) {
    ImGuiIO &io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = kEnterKey;
    io.KeysDown[kEnterKey] = true;
    ui.frame(draw);
    io.KeysDown[kEnterKey] = false;
    ui.frame(draw);
}

// A verified single disc whose game needs no subchannel file.
void verified_disc(LauncherModel &model) {
    model.rom_selected = 1;
    snprintf(model.rom_path, sizeof model.rom_path, "%s", "game.cue");
    LauncherDiscIdentity &disc = model.disc_identity;
    disc = LauncherDiscIdentity{};
    snprintf(disc.serial, sizeof disc.serial, "%s", "SCUS-00001");
    snprintf(disc.region, sizeof disc.region, "%s", "NTSC-U");
    disc.identified = 1;
    disc.state = 1;
    disc.sbi_state = 0;
}

// ---- The disc verification checklist ----

TEST_F(SystemPanelsTest, ChecklistRowsFollowTheDiscIdentity) {
    LauncherModel &model = model_for("PLAYSTATION");
    ASSERT_EQ(model.system_profile, &kSystemProfilePsx);
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { draw_verdict_block(&model, theme_, 400.0f); };
    const float mark_x0 = 400.0f - 28.0f, mark_x1 = 400.0f;

    // No disc: the four rows with "—" and no marks anywhere.
    model.rom_selected = 0;
    model.rom_path[0] = '\0';
    std::string text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "No disc selected")) << text;
    for (const char *row : {"Serial", "Region", "ISO header", "SBI File"})
        EXPECT_TRUE(shows(text, row)) << row;
    size_t dashes = 0;
    for (size_t at = text.find("\xE2\x80\x94"); at != std::string::npos;
         at = text.find("\xE2\x80\x94", at + 1))
        ++dashes;
    EXPECT_EQ(dashes, 4u) << text;
    EXPECT_FALSE(shows(text, "Tracks"));
    EXPECT_TRUE(vertices_of(colour(LAUNCHER_THEME_SUCCESS), 0, 0, kWidth, kHeight).empty());
    EXPECT_TRUE(vertices_of(colour(LAUNCHER_THEME_WARNING), 0, 0, kWidth, kHeight).empty());

    // Verified without a needed subchannel file: "N/A" and no mark in its
    // row, checks for serial, region and ISO header.
    verified_disc(model);
    text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "Disc verified")) << text;
    EXPECT_TRUE(shows(text, "SCUS-00001") && shows(text, "NTSC-U") && shows(text, "N/A")) << text;
    EXPECT_EQ(groups_of(vertices_of(colour(LAUNCHER_THEME_SUCCESS), mark_x0, 0, mark_x1, kHeight)),
              3);
    EXPECT_TRUE(vertices_of(colour(LAUNCHER_THEME_WARNING), mark_x0, 0, mark_x1, kHeight).empty());

    // A missing one is a cross; a present one a fourth check.
    struct Case {
        int sbi;
        const char *value;
        int checks, crosses;
    } cases[] = {{1, "Missing", 3, 1}, {2, "OK", 4, 0}};
    for (const Case &c : cases) {
        model.disc_identity.sbi_state = c.sbi;
        text = settled_text(ui, draw);
        EXPECT_TRUE(shows(text, c.value)) << text;
        EXPECT_EQ(
            groups_of(vertices_of(colour(LAUNCHER_THEME_SUCCESS), mark_x0, 0, mark_x1, kHeight)),
            c.checks)
            << c.value;
        EXPECT_EQ(
            groups_of(vertices_of(colour(LAUNCHER_THEME_WARNING), mark_x0, 0, mark_x1, kHeight)),
            c.crosses)
            << c.value;
    }

    // Nothing read: crosses, "—" for serial and region, "Mismatch".
    model.disc_identity = LauncherDiscIdentity{};
    model.disc_identity.state = 0;
    text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "Disc not recognized") && shows(text, "Mismatch")) << text;
    EXPECT_EQ(groups_of(vertices_of(colour(LAUNCHER_THEME_WARNING), mark_x0, 0, mark_x1, kHeight)),
              3);
}

TEST_F(SystemPanelsTest, TheVerdictLineDrawsItsPictureOrTheMarkInItsPlace) {
    LauncherModel &model = model_for("PLAYSTATION");
    verified_disc(model);
    model.disc_identity.state = 3;
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { draw_verdict_block(&model, theme_, 400.0f); };
    const float line = ImGui::GetIO().Fonts->Fonts[0]->FontSize;

    // Without pictures: the cross, in the warning colour, left of the text
    // in its fixed colour, in the verdict line.
    std::string text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "Disc verification failed")) << text;
    const ImU32 fixed = ImGui::ColorConvertFloat4ToU32(ImVec4(0.945f, 0.322f, 0.322f, 1.0f));
    EXPECT_FALSE(vertices_of(fixed, 0, 0, kWidth, 1.35f * line).empty());
    EXPECT_EQ(groups_of(vertices_of(colour(LAUNCHER_THEME_WARNING), 0, 0, kWidth, 1.35f * line)),
              1);

    // With the picture (twice as wide as high): an image 1.35 lines high and
    // 2.7 wide, no mark.
    const LauncherTexture saved = g_verdict_bad;
    g_verdict_bad = LauncherTexture{77, 40, 20};
    ui.frame(draw);
    g_verdict_bad = saved;
    bool image = false;
    const ImDrawData *data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawCmd &cmd : data->CmdLists[i]->CmdBuffer)
            if (cmd.TextureId == reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(77))) {
                const ImDrawVert *v = data->CmdLists[i]->VtxBuffer.Data + cmd.VtxOffset;
                const ImDrawIdx *idx = data->CmdLists[i]->IdxBuffer.Data + cmd.IdxOffset;
                ImRect box(v[idx[0]].pos, v[idx[0]].pos);
                for (unsigned k = 0; k < cmd.ElemCount; ++k) box.Add(v[idx[k]].pos);
                EXPECT_NEAR(box.GetHeight(), 1.35f * line, 0.01f);
                EXPECT_NEAR(box.GetWidth(), 2.7f * line, 0.01f);
                image = true;
            }
    EXPECT_TRUE(image);
    EXPECT_TRUE(vertices_of(colour(LAUNCHER_THEME_WARNING), 0, 0, kWidth, 1.35f * line).empty());
}

TEST_F(SystemPanelsTest, OnlyAMultiDiscSetHasTheChooserAndPickingSelectsTheDisc) {
    static const LauncherDiscEntry kOne[] = {{1, "Disc 1", "one.cue"}};
    static const LauncherDiscEntry kTwo[] = {{1, "Disc 1", "one.cue"}, {2, "Disc 2", "two.cue"}};
    LauncherModel &single = model_for("PLAYSTATION", [](RedavaLauncherCConfig &c) {
        c.disc_table = kOne;
        c.disc_table_count = 1;
    });
    ImGuiWindowFixture ui(kWidth, kHeight);
    std::string text = settled_text(ui, [&] { draw_verdict_block(&single, theme_, 400.0f); });
    EXPECT_FALSE(shows(text, "Disc Selection")) << text;

    LauncherModel &set = model_for("PLAYSTATION", [](RedavaLauncherCConfig &c) {
        c.disc_table = kTwo;
        c.disc_table_count = 2;
    });
    ASSERT_EQ(launcher_model_disc_count(&set), 2);
    auto draw = [&] { draw_verdict_block(&set, theme_, 400.0f); };
    text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "Disc Selection")) << text;
    const ImVec2 combo = where(controls_of(ui, draw), "##disc_selection");
    press(ui, combo, draw);
    // The list opens under the combo: the second entry is two lines down.
    press(ui, ImVec2(combo.x, combo.y + 2.0f * ImGui::GetFrameHeight()), draw);
    EXPECT_EQ(launcher_model_disc_selected(&set), 1);
    EXPECT_TRUE(shows(settled_text(ui, draw), "Disc 2"));
}

TEST_F(SystemPanelsTest, NetplayAddsTheTracksRowAndTheNote) {
    LauncherModel &model = model_for("PLAYSTATION");
    verified_disc(model);
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { draw_verdict_block(&model, theme_, 400.0f); };
    struct Case {
        int tracks;
        const char *note;
        int accepted;
        bool row;
        const char *value;
        bool note_shown;
    } cases[] = {
        {12, "", 1, true, "12", false},
        {0, "Use the .cue dump", 0, true, "\xE2\x80\x94", true},
        {0, "", 0, false, "", false},
        {3, "Use the .cue dump", 1, true, "3", false}, // accepted: no note
    };
    for (const Case &c : cases) {
        model.netplay_enabled = 1;
        model.disc_identity.track_count = c.tracks;
        snprintf(model.disc_identity.note, sizeof model.disc_identity.note, "%s", c.note);
        model.disc_identity.second_state = c.accepted;
        const std::string text = settled_text(ui, draw);
        const size_t row = text.find("Tracks");
        EXPECT_EQ(row != std::string::npos, c.row) << text;
        if (c.row) {
            EXPECT_NE(text.find(c.value, row), std::string::npos) << text;
        }
        EXPECT_EQ(shows(text, "Use the .cue dump"), c.note_shown) << text;
    }
    model.netplay_enabled = 0;
    model.disc_identity.track_count = 12;
    EXPECT_FALSE(shows(settled_text(ui, draw), "Tracks"));
}

// ---- The system panel ----

TEST_F(SystemPanelsTest, ANamedBiosShowsWhetherItWasFoundInTheStatusColours) {
    LauncherModel &model = model_for("PLAYSTATION", [](RedavaLauncherCConfig &c) {
        c.bios_used = 1;
        c.required_bios_label = "SCPH1001.BIN";
    });
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_system_draw(&model, &theme_); };
    struct Case {
        int ok, needs_prepare;
        const char *value, *status;
        int status_colour;
    } cases[] = {
        {0, 0, "Not selected", "SCPH1001.BIN required", LAUNCHER_THEME_WARNING},
        {1, 0, "Found automatically", "SCPH1001.BIN OK", LAUNCHER_THEME_SUCCESS},
        {1, 1, "Found automatically", "SCPH1001.BIN OK", LAUNCHER_THEME_WARNING},
    };
    for (const Case &c : cases) {
        model.settings.bios_path[0] = '\0';
        model.bios_ok = static_cast<uint8_t>(c.ok);
        model.bios_needs_prepare = static_cast<uint8_t>(c.needs_prepare);
        model.bios_status_text[0] = '\0';
        const std::string text = settled_text(ui, draw);
        EXPECT_TRUE(shows(text, c.value)) << text;
        EXPECT_TRUE(shows(text, c.status)) << text;
        EXPECT_FALSE(shows(text, "Clear")) << "no path, nothing to clear";
        const int other = c.status_colour == LAUNCHER_THEME_SUCCESS ? LAUNCHER_THEME_WARNING
                                                                    : LAUNCHER_THEME_SUCCESS;
        EXPECT_FALSE(vertices_of(colour(c.status_colour), 0, 0, kWidth, kHeight).empty())
            << c.status;
        EXPECT_TRUE(vertices_of(colour(other), 0, 0, kWidth, kHeight).empty()) << c.status;
    }
    // The core's own status text wins; a chosen file shows with "Clear",
    // which forgets it.
    write_text_file("bios.bin", "bios");
    snprintf(model.settings.bios_path, sizeof model.settings.bios_path, "%s", "bios.bin");
    snprintf(model.bios_status_text, sizeof model.bios_status_text, "%s", "Region mismatch.");
    const std::string text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "bios.bin") && shows(text, "Region mismatch.")) << text;
    EXPECT_FALSE(shows(text, "SCPH1001.BIN required")) << text;
    press(ui, where(controls_of(ui, draw), "Clear"), draw);
    EXPECT_STREQ(model.settings.bios_path, "");
}

TEST_F(SystemPanelsTest, UseOpenBiosAndFmvOptimisationAreEnabledOnlyWhenTheyCanRun) {
    auto pgo = [](const char *, char *, int, char *, int, RedavaLauncherProgressFn, void *) {
        return 1;
    };
    LauncherModel &model = model_for("PLAYSTATION", [&](RedavaLauncherCConfig &c) {
        c.bios_used = 1;
        c.pipeline_wired = 1;
        c.pgo_hook = pgo;
    });
    ASSERT_NE(model.pgo_hook, nullptr);
    ImGuiWindowFixture ui(kWidth, 400.0f);
    auto draw = [&] { panel_system_draw(&model, &theme_); };
    std::string text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "OpenBIOS") && shows(text, "Train this PC on the intro FMV")) << text;
    const std::map<ImGuiID, ImVec2> controls = controls_of(ui, draw);
    const ImVec2 openbios = where(controls, "Use OpenBIOS");
    const ImVec2 fmv = where(controls, "Optimize FMV Playback");

    // OpenBIOS in use: the button is disabled and says why.
    EXPECT_TRUE(tooltip_is(ui, openbios, draw, "OpenBIOS is already selected."));

    // No disc, then a job running: disabled with the reason; clicks do
    // nothing.
    struct Case {
        bool disc, job;
        const char *tip;
    } cases[] = {
        {false, false, "Select a disc image first."},
        {true, true, "A build job is already running."},
        {true, false,
         "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing "
         "generated C (no setup wizard)."},
    };
    write_text_file("game.cue", "disc");
    for (const Case &c : cases) {
        launcher_model_set_rom(&model, c.disc ? "game.cue" : "");
        model.job_running = c.job;
        EXPECT_TRUE(tooltip_is(ui, fmv, draw, c.tip)) << c.tip;
        press(ui, fmv, draw);
        EXPECT_EQ(model.pgo_confirm_open, !c.disc || c.job ? 0 : 1) << c.tip;
        model.job_running = 0;
    }

    // A chosen BIOS file: "Use OpenBIOS" goes back to the bundled one.
    write_text_file("scph.bin", "bios");
    launcher_model_request_bios_path(&model, "scph.bin");
    ASSERT_NE(model.settings.bios_path[0], '\0');
    EXPECT_TRUE(tooltip_is(ui, openbios, draw, "Switch to bundled OpenBIOS (no rebuild)."));
    press(ui, openbios, draw);
    EXPECT_STREQ(model.settings.bios_path, "");
}

TEST_F(SystemPanelsTest, AGameBoyAdvanceNeedsARetailBiosThatClearForgets) {
    LauncherModel &model =
        model_for("GAME BOY ADVANCE", [](RedavaLauncherCConfig &c) { c.bios_used = 1; });
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_system_draw(&model, &theme_); };
    std::string text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "Retail GBA BIOS required") && shows(text, "Browse")) << text;
    EXPECT_FALSE(shows(text, "Use OpenBIOS") || shows(text, "Clear")) << text;

    write_text_file("gba_bios.bin", "bios");
    launcher_model_request_bios_path(&model, "gba_bios.bin");
    text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "gba_bios.bin")) << text;
    const ImVec2 clear = where(controls_of(ui, draw), "Clear");
    EXPECT_TRUE(tooltip_is(
        ui, clear, draw,
        "Remove this selection. A retail GBA BIOS is required before the game can launch."));
    press(ui, clear, draw);
    EXPECT_STREQ(model.settings.bios_path, "");
}

// ---- The solar panel ----

TEST_F(SystemPanelsTest, SolarSourceButtonsStoreTheSourceAndShowItsRows) {
    LauncherModel &model =
        model_for("GAME BOY ADVANCE", [](RedavaLauncherCConfig &c) { c.solar_offered = 1; });
    model.settings.solar_source = 1;
    model.settings.solar_full_sun = 0;
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_solar_draw(&model, &theme_); };
    std::string text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "Live \xE2\x9C\x93") && shows(text, "Postal code")) << text;
    EXPECT_TRUE(shows(text, "(not set \xE2\x80\x94 sensor stays dark)") && shows(text, "us"))
        << text;
    EXPECT_TRUE(shows(text, "900 W/m\xC2\xB2")) << "a stored 0 starts at 900: " << text;
    EXPECT_FALSE(shows(text, "Level")) << text;

    const std::map<ImGuiID, ImVec2> controls = controls_of(ui, draw);
    press(ui, where(controls, "###solar_fixed"), draw);
    EXPECT_EQ(model.settings.solar_source, 0);
    text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "Fixed \xE2\x9C\x93") && shows(text, "Level")) << text;
    EXPECT_FALSE(shows(text, "Postal code")) << text;

    press(ui, where(controls, "###solar_live"), draw);
    EXPECT_EQ(model.settings.solar_source, 1);
    EXPECT_TRUE(shows(settled_text(ui, draw), "Postal code"));
}

TEST_F(SystemPanelsTest, EnterInThePostalCodeCommitsLikeSaveAndCancelKeepsTheStoredCode) {
    LauncherModel &model =
        model_for("GAME BOY ADVANCE", [](RedavaLauncherCConfig &c) { c.solar_offered = 1; });
    model.settings.solar_source = 1;
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_solar_draw(&model, &theme_); };
    ui.frame(draw);
    const ImVec2 edit = where(controls_of(ui, draw), "Edit");
    press(ui, edit, draw);
    // Editing: the field, "Save" and "Cancel" stand in the row.
    const std::map<ImGuiID, ImVec2> editing = controls_of(ui, draw);
    const ImVec2 field = where(editing, "##solarzip");
    press(ui, field, draw);
    type(ui, "80302", draw);
    EXPECT_STREQ(model.settings.solar_zip, "") << "nothing stored before Enter";
    press_enter(ui, draw);
    EXPECT_STREQ(model.settings.solar_zip, "80302");
    EXPECT_TRUE(shows(settled_text(ui, draw), "80302"));

    // Edit starts from the stored code; Cancel leaves it; Save stores.
    press(ui, edit, draw);
    press(ui, field, draw);
    type(ui, "9", draw);
    press(ui, where(editing, "Cancel"), draw);
    EXPECT_STREQ(model.settings.solar_zip, "80302");
    press(ui, edit, draw);
    press(ui, field, draw);
    type(ui, "1", draw);
    press(ui, where(editing, "Save"), draw);
    EXPECT_STREQ(model.settings.solar_zip, "803021");
}

// ---- The identity panel ----

TEST_F(SystemPanelsTest, TypedPlayerNameLandsInTheIdentityTextCutAt63Characters) {
    LauncherModel &model = model_for("NINTENDO DS", [](RedavaLauncherCConfig &c) {
        c.identity_offered = 1;
        c.identity_note = "Shown to other players.";
    });
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_identity_draw(&model, &theme_); };
    const std::string text = settled_text(ui, draw);
    EXPECT_TRUE(shows(text, "Player name") && shows(text, "Shown to other players.")) << text;
    press(ui, where(controls_of(ui, draw), "##identity_name"), draw);
    type(ui, "Ada", draw);
    EXPECT_STREQ(model.settings.identity_text, "Ada");
    type(ui, std::string(70, 'x').c_str(), draw);
    EXPECT_EQ(strlen(model.settings.identity_text), 63u);
    EXPECT_EQ(std::string(model.settings.identity_text), "Ada" + std::string(60, 'x'));
}

// ---- Pages ----

TEST_F(SystemPanelsTest, ProfilesListThePanelsAndTheSnesPagesNeverDrawThem) {
    auto offer_all = [](RedavaLauncherCConfig &c) {
        c.bios_used = 1;
        c.solar_offered = 1;
        c.identity_offered = 1;
    };
    struct Case {
        const char *system;
        bool system_panel, solar, identity;
    } cases[] = {
        {"PLAYSTATION", true, false, false},
        {"GAME BOY ADVANCE", true, true, false},
        {"NINTENDO DS", false, false, true},
        {"SUPER NINTENDO", false, false, false},
    };
    for (const Case &c : cases) {
        LauncherModel &model = model_for(c.system, offer_all);
        const LauncherSystemProfile *profile = model.system_profile;
        EXPECT_EQ(find_composed(profile->settings_panels, "system", &model) != nullptr,
                  c.system_panel)
            << c.system;
        EXPECT_EQ(find_composed(profile->settings_panels, "solar", &model) != nullptr, c.solar)
            << c.system;
        EXPECT_EQ(find_composed(profile->dashboard_panels, "identity", &model) != nullptr,
                  c.identity)
            << c.system;
        ImGuiWindowFixture ui(800.0f, 900.0f);
        const std::string settings = settled_text(ui, [&] { draw_settings(&model, theme_); });
        const std::string dashboard =
            settled_text(ui, [&] { draw_dashboard(&model, theme_, 600); });
        EXPECT_EQ(shows(settings, "BIOS"), c.system_panel) << c.system;
        EXPECT_EQ(shows(settings, "Light source"), c.solar) << c.system;
        EXPECT_EQ(shows(dashboard, "Player name"), c.identity) << c.system;
    }
    // The lists as the profiles give them.
    auto list = [](const char *const *ids) {
        std::string all;
        for (; ids && *ids; ++ids) all += std::string(*ids) + " ";
        return all;
    };
    EXPECT_EQ(list(kSystemProfilePsx.dashboard_panels), "game controller save ");
    EXPECT_EQ(list(kSystemProfilePsx.settings_panels), "video audio system input hotkeys ");
    EXPECT_EQ(list(kSystemProfileGba.settings_panels), "video audio system solar hotkeys ");
    EXPECT_EQ(list(kSystemProfileNds.dashboard_panels), "game controller identity ");
    EXPECT_EQ(list(kSystemProfileNds.settings_panels), "video audio hotkeys ");
    EXPECT_EQ(list(kSystemProfileSnes.settings_panels), "video audio hotkeys ");
}

} // namespace
