// The controller card, the controller page and the assist tools page drawn
// in a headless ImGui window on models the launcher core builds: SDL's
// virtual game controllers stand in for real pads (polled through the
// launcher's own gamepad list), binding changes are checked in the real
// config.ini and keybinds.ini of a temporary folder, clicks land on the
// controls found by hovering along a line.
#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_profiles.h"
#include "launcher/launcher_sources.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_assist_tools.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_capture.h"
#include "launcher/ui/launcher_controller_config.h"
#include "launcher/ui/launcher_controller_psx.h"
#include "launcher/ui/launcher_panel_controller.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/launcher_widgets.h"
#include "support/fake_mod_provider.h"
#include "support/fake_netplay_table.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/virtual_pad.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <float.h>
#include <functional>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

namespace {

constexpr float kWidth = 720.0f;
constexpr float kHeight = 600.0f;
constexpr int kEscapeIndex = 27;
constexpr int kEnterIndex = 13;
constexpr int kBackspaceIndex = 8;

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A model of the SNES host with its bindings in a temporary folder.
class ControllerScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        config_path_ = dir_.file("config.ini");
        keybinds_path_ = dir_.file("keybinds.ini");
        write_text_file(config_path_, "[General]\n");
        launcher_theme_by_name(&theme_, "SNES");
        ImGuiIO &io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Escape] = kEscapeIndex;
        io.KeyMap[ImGuiKey_Enter] = kEnterIndex;
        io.KeyMap[ImGuiKey_Backspace] = kBackspaceIndex;
    }
    void TearDown() override {
        controller_automap_stop();
        launcher_input_shutdown();
        g_pad_count = 0;
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        SDL_Quit();
    }

    LauncherModel &make_model(int players = 1,
                              const std::function<void(RedavaLauncherCConfig &)> &offer = {}) {
        RedavaLauncherCConfig config = {};
        config.system_name = "SUPER NINTENDO";
        config.display_name = "Probe";
        config.config_path = config_path_.c_str();
        config.player_count = players;
        if (offer) offer(config);
        RedavaLauncherCSettings settings = {};
        settings.player_source[0] = 1;
        launcher_model_init(model_.get(), &settings, &config, nullptr);
        launcher_binds_load(model_.get(), config_path_.c_str(), keybinds_path_.c_str());
        return *model_;
    }

    // Attaches a virtual pad and polls the launcher's list.
    void attach(const char *name) {
        ASSERT_GE(virtual_pad_attach(name), 0) << SDL_GetError();
        poll();
    }
    // A key of ImGui's key map pressed for one frame and released the next.
    void key(int index, const std::function<void()> &draw) {
        ImGuiIO &io = ImGui::GetIO();
        io.KeysDown[index] = true;
        ui_.frame(draw);
        io.KeysDown[index] = false;
        ui_.frame(draw);
    }
    void poll() { g_pad_count = launcher_input_poll(g_pads, 8, 0); }
    // Pad `pad` of the polled list with `button` held or released.
    static void hold(int pad, int button, bool down) {
        SDL_Joystick *joystick =
            SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(g_pads[pad].instance_id));
        ASSERT_NE(joystick, nullptr);
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        SDL_JoystickUpdate();
    }
    // One frame of the frame loop on the controller page: poll, settle the
    // capture, draw.
    std::function<void()> page_frames(LauncherModel &model) {
        return [this, &model] {
            poll();
            launcher_capture_poll(&model, g_pads, g_pad_count);
            draw_controller_config_view(&model, theme_);
        };
    }
    void choose_pad(int player, int pad) {
        const LauncherGamepadInfo &info = g_pads[pad];
        launcher_model_set_source(model_.get(), player, 2, static_cast<int>(info.instance_id),
                                  info.name, info.guid);
    }

    ImGuiWindowFixture ui_{kWidth, kHeight};
    TempDir dir_;
    std::string config_path_, keybinds_path_;
    LauncherTheme theme_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(ControllerScreens, SourceListOffersEachPadOnceAndKeepsAnotherPlayersPadDisabled) {
    LauncherModel &model = make_model(2);
    auto draw = [&] { draw_source_selectables(&model, 0); };
    std::string text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(text, {"None", "Keyboard", "(no gamepad connected)"})) << text;

    attach("Twin Pad");
    attach("Twin Pad");
    attach("Gamepad");
    ASSERT_EQ(g_pad_count, 3);
    ASSERT_STREQ(g_pads[0].guid, g_pads[1].guid); // the same kind of pad twice
    ASSERT_STRNE(g_pads[0].guid, g_pads[2].guid);
    text = shown_text(ui_, draw);
    EXPECT_EQ(count_of(text, "Twin Pad"), 1u) << text;
    EXPECT_TRUE(in_order(text, {"None", "Keyboard", "Twin Pad", "Controller"})) << text;
    EXPECT_EQ(text.find("Gamepad"), std::string::npos) << text;
    EXPECT_EQ(text.find("(no gamepad connected)"), std::string::npos) << text;
    EXPECT_EQ(controls_along(ui_, 40.0f, draw).size(), 4u);

    // Player 2 takes the twin pads: player 1 still sees them, but cannot
    // pick them.
    choose_pad(1, 0);
    EXPECT_EQ(count_of(shown_text(ui_, draw), "Twin Pad"), 1u);
    const std::vector<ImVec2> enabled = controls_along(ui_, 40.0f, draw);
    ASSERT_EQ(enabled.size(), 3u); // None, Keyboard, Controller
    press(ui_, enabled[2], draw);
    EXPECT_EQ(model.settings.player_source[0], 2);
    EXPECT_STREQ(model.settings.pad_guid[0], g_pads[2].guid);
}

TEST_F(ControllerScreens, PadNamesShowAsWrittenAndEachEntryPicksItsOwnPad) {
    // "##" would hide the rest of an ImGui label, "###" replace its id, and
    // "%" be read as a format.
    const char *const names[] = {"Pad##Hidden", "Pad###Same", "%s Pad###Same"};
    for (const char *name : names) attach(name);
    ASSERT_EQ(g_pad_count, 3);
    for (const char *system : {"SUPER NINTENDO", "NINTENDO ENTERTAINMENT SYSTEM"}) {
        SCOPED_TRACE(system);
        LauncherModel &model =
            make_model(1, [&](RedavaLauncherCConfig &config) { config.system_name = system; });
        auto draw = [&] { draw_source_selectables(&model, 0); };
        const std::string text = shown_text(ui_, draw);
        EXPECT_TRUE(in_order(text, {"Keyboard", names[0], names[1], names[2]})) << text;
        // None, Keyboard, then one entry per pad, each picking its own.
        const std::vector<ImVec2> entries = controls_along(ui_, 40.0f, draw);
        ASSERT_EQ(entries.size(), 5u);
        press(ui_, entries[4], draw);
        EXPECT_STREQ(model.settings.pad_guid[0], g_pads[2].guid);
        press(ui_, entries[3], draw);
        EXPECT_STREQ(model.settings.pad_guid[0], g_pads[1].guid);
        // The card's source combo shows the chosen pad's whole name.
        EXPECT_NE(shown_text(ui_, [&] { panel_controller_draw(&model, &theme_); }).find(names[1]),
                  std::string::npos);
    }
}

TEST_F(ControllerScreens, ChoosingAPadAppliesItsStoredProfileBeforeTheLabelsShow) {
    attach("Profile Pad");
    const std::string guid = g_pads[0].guid;
    write_text_file(config_path_,
                    "[Controller." + guid +
                        "]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, X, Y, "
                        "A, B, Lb, Rb\nDeadzone = 30\nName = Couch pad\n");
    LauncherModel &model = make_model();
    auto draw = [&] { draw_source_selectables(&model, 0); };
    const std::vector<ImVec2> entries = controls_along(ui_, 40.0f, draw);
    ASSERT_EQ(entries.size(), 3u);
    press(ui_, entries[2], draw);
    EXPECT_EQ(model.settings.player_source[0], 2);
    EXPECT_EQ(model.settings.deadzone[0], 30);
    EXPECT_STREQ(model.pad_names[0], "Couch pad");
    EXPECT_STREQ(model.pad_labels[0][4], "X"); // A on the west face button
    EXPECT_NE(read_text_file(config_path_)
                  .find("Controls = DpadUp, DpadDown, DpadLeft, "
                        "DpadRight, Back, Start, X, Y"),
              std::string::npos)
        << read_text_file(config_path_);
}

TEST_F(ControllerScreens, CardShowsOnePlayerOrTabsAndConfigureOpensThePage) {
    LauncherModel &model = make_model();
    auto draw = [&] { panel_controller_draw(&model, &theme_); };
    controller_set_player_tab(3); // left over from a profile with more players
    std::string text = shown_text(ui_, draw);
    EXPECT_EQ(controller_player_tab(), 0);
    // The title is drawn letter by letter; no tab row for one player.
    EXPECT_TRUE(in_order(text, {"Keyboard", "Configure", "connected"})) << text;
    EXPECT_EQ(text.find("PLAYER"), std::string::npos) << text;

    model.settings.player_source[0] = 0;
    EXPECT_NE(shown_text(ui_, draw).find("not assigned"), std::string::npos);

    // The combo, then Configure, along the card's left side.
    const std::vector<ImVec2> controls = controls_along(ui_, 40.0f, draw);
    ASSERT_EQ(controls.size(), 2u);
    press(ui_, controls[1], draw);
    EXPECT_EQ(model.view, kLauncherViewController);
    EXPECT_EQ(model.current_player, 0);

    LauncherModel &two = make_model(2);
    two.view = kLauncherViewDashboard;
    text = shown_text(ui_, [&] { panel_controller_draw(&two, &theme_); });
    EXPECT_TRUE(in_order(text, {"PLAYER 1", "PLAYER 2", "Configure"})) << text;
    // The second tab shows player 2's card; its Configure opens player 2.
    const std::vector<ImVec2> tabs =
        controls_across(ui_, 15.0f, [&] { panel_controller_draw(&two, &theme_); });
    ASSERT_EQ(tabs.size(), 2u);
    press(ui_, tabs[1], [&] { panel_controller_draw(&two, &theme_); });
    EXPECT_EQ(controller_player_tab(), 1);
    auto draw_two = [&] { panel_controller_draw(&two, &theme_); };
    const std::vector<ImVec2> card = controls_along(ui_, 40.0f, draw_two);
    ASSERT_EQ(card.size(), 3u); // tab, combo, Configure
    press(ui_, card[2], draw_two);
    EXPECT_EQ(two.current_player, 1);
    controller_set_player_tab(0);
}

// Where the page has room for three columns of bindings the twelve keys
// read row by row Up A L / Down B R / Left X Start / Right Y Select; in a
// narrower page (this window) the grid's columns wrap, L, R, Start and
// Select standing under Right, two whole buttons a row.
TEST_F(ControllerScreens, KeyboardPlayerSeesTwelveKeysColumnByColumnAndNoProfileButtons) {
    LauncherModel &model = make_model();
    model.view = kLauncherViewController;
    auto draw = [&] { draw_controller_config_view(&model, theme_); };
    const struct {
        float width;
        std::vector<std::string> order;
        size_t across; // binding buttons on Up's row
    } cases[] = {
        {900.0f,
         {"INPUT BINDINGS - PLAYER 1", "Up", "A", "L", "Down", "B", "R", "Left", "X", "Start",
          "Right", "Y", "Select", "Auto Map All", "Reset to Defaults"},
         3},
        {kWidth,
         {"INPUT BINDINGS - PLAYER 1", "Up", "A", "Down", "B", "Left", "X", "Right", "Y", "L", "R",
          "Start", "Select", "Auto Map All", "Reset to Defaults"},
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        ImGui::GetIO().DisplaySize = ImVec2(c.width, kHeight);
        const std::string text = shown_text(ui_, draw);
        EXPECT_TRUE(in_order(text, {"CONTROLLER - PLAYER 1", "Save Profile", "Rename",
                                    "Delete Profile", "Deadzone"}))
            << text;
        EXPECT_TRUE(in_order(text, c.order)) << text;
        // The source combo, the deadzone and Up's binding down the left;
        // only the source combo is enabled on the source row.
        const std::vector<ImVec2> left = controls_along(ui_, 150.0f, draw);
        ASSERT_GE(left.size(), 3u);
        EXPECT_EQ(controls_across(ui_, left[0].y, draw).size(), 1u);
        EXPECT_EQ(controls_across(ui_, left[2].y, draw).size(), c.across);
    }
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
}

// SDL names two keys with "#", which an ImGui label would take for the
// start of an id: the binding buttons show them whole.
TEST_F(ControllerScreens, KeyNamesWithHashShowWholeOnTheirBindingButtons) {
    const struct {
        SDL_Scancode code;
        const char *shown;
    } cases[] = {{SDL_SCANCODE_KP_HASH, "Keypad #"}, {SDL_SCANCODE_NONUSHASH, "#"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        LauncherModel &model = make_model();
        model.view = kLauncherViewController;
        launcher_binds_set_button(&model, 1, 0, c.code);
        ASSERT_STREQ(model.key_labels[0][0], c.shown);
        auto draw = [&] { draw_controller_config_view(&model, theme_); };
        const std::string text = shown_text(ui_, draw);
        EXPECT_TRUE(in_order(text, {"Up", c.shown, "A"})) << text;
    }
}

TEST_F(ControllerScreens, PadPlayerSeesPadLabelsAndSavesRenamesAndDeletesItsProfile) {
    attach("Save Pad");
    LauncherModel &model = make_model();
    choose_pad(0, 0);
    const std::string guid = g_pads[0].guid;
    auto draw = [&] { draw_controller_config_view(&model, theme_); };
    const std::string text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(text, {"D-Pad Up", "B", "A"})) << text;
    EXPECT_EQ(text.find("(unbound)"), std::string::npos) << text;

    const std::vector<ImVec2> left = controls_along(ui_, 150.0f, draw);
    ASSERT_FALSE(left.empty());
    const std::vector<ImVec2> row = controls_across(ui_, left[0].y, draw);
    ASSERT_EQ(row.size(), 4u); // combo, Save Profile, Rename, Delete Profile
    press(ui_, row[1], draw);
    const std::string section = "[Controller." + guid + "]";
    EXPECT_NE(read_text_file(config_path_).find(section), std::string::npos)
        << read_text_file(config_path_);

    // Rename: OK stays disabled for an empty name, Enter confirms.
    press(ui_, row[2], draw);
    ui_.frame(draw);
    ui_.frame(draw);
    for (size_t i = 0; i < strlen("Save Pad"); ++i) key(kBackspaceIndex, draw);
    const std::vector<ImVec2> dialog = controls_along(ui_, kWidth / 2 - 100.0f, draw);
    ASSERT_EQ(dialog.size(), 2u);                                  // the name field and Cancel
    EXPECT_EQ(controls_across(ui_, dialog[1].y, draw).size(), 1u); // OK is disabled
    ImGui::GetIO().AddInputCharacter('D');
    ui_.frame(draw);
    EXPECT_EQ(controls_across(ui_, dialog[1].y, draw).size(), 2u);
    key(kEnterIndex, draw);
    EXPECT_NE(read_text_file(config_path_).find("Name = D\n"), std::string::npos)
        << read_text_file(config_path_);
    EXPECT_STREQ(model.pad_names[0], "D");

    // Delete forgets the profile again.
    EXPECT_EQ(launcher_binds_snes_profile_exists(&model, 1), 1);
    press(ui_, row[3], draw);
    EXPECT_EQ(launcher_binds_snes_profile_exists(&model, 1), 0) << read_text_file(config_path_);
}

TEST_F(ControllerScreens, DeadzoneSliderReachesHundredOnlyWhileALargerValueIsLoaded) {
    LauncherModel &model = make_model();
    auto draw = [&] { draw_controller_config_view(&model, theme_); };
    struct Case {
        int loaded, after_right_end;
    } cases[] = {{80, 100}, {40, 50}, {50, 50}};
    for (const Case &c : cases) {
        model.settings.deadzone[0] = c.loaded;
        const std::vector<ImVec2> left = controls_along(ui_, 150.0f, draw);
        ASSERT_GE(left.size(), 2u); // the source combo, then the slider
        const std::vector<ImVec2> slider = controls_across(ui_, left[1].y, draw);
        ASSERT_EQ(slider.size(), 1u);
        // The slider is 240 wide: its right end takes the range's top.
        press(ui_, ImVec2(slider[0].x + 118.0f, slider[0].y), draw);
        EXPECT_EQ(model.settings.deadzone[0], c.after_right_end) << c.loaded;
    }
}

TEST_F(ControllerScreens, AutoMapWaitsForThePadToRestBindsTheNextRowAndEscapeEndsIt) {
    attach("Spare Pad"); // the second pad's instance id is above 0 ("none")
    attach("Map Pad");
    LauncherModel &model = make_model();
    choose_pad(0, 1);
    const SDL_JoystickID id = static_cast<SDL_JoystickID>(g_pads[1].instance_id);
    ASSERT_GT(id, 0);
    auto hold = [&](int button, bool down) { ControllerScreens::hold(1, button, down); };
    const auto draw = page_frames(model);
    ui_.frame(draw);
    const std::vector<ImVec2> left = controls_along(ui_, 30.0f, draw);
    ASSERT_EQ(left.size(), 1u); // Auto Map All
    hold(SDL_CONTROLLER_BUTTON_A, true);
    press(ui_, left[0], draw);
    EXPECT_EQ(controller_automap_player(), 0);
    std::string text = shown_text(ui_, draw);
    EXPECT_NE(text.find("Auto Map - release the controller to continue"), std::string::npos)
        << text;
    EXPECT_EQ(model.capture_active, 0);

    hold(SDL_CONTROLLER_BUTTON_A, false);
    text = shown_text(ui_, draw);
    EXPECT_EQ(model.capture_active, 1);
    EXPECT_EQ(model.capture_is_pad, 1);
    EXPECT_EQ(model.capture_index, 0);
    EXPECT_NE(text.find("Auto Map 1/12 - press Up on the controller"), std::string::npos) << text;

    // The pad's D-pad down answers the first row.
    ui_.frame(draw);
    hold(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    SDL_Event event = {};
    event.cbutton.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.which = id;
    event.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    event.cbutton.state = SDL_PRESSED;
    launcher_capture_event(&model, event, g_pads, g_pad_count);
    EXPECT_EQ(model.capture_active, 0);
    text = shown_text(ui_, draw);
    EXPECT_STREQ(model.pad_labels[0][0], "D-Pad Down");
    EXPECT_EQ(model.capture_active, 0); // still held: no next capture yet
    EXPECT_NE(text.find("release the controller"), std::string::npos) << text;
    hold(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    ui_.frame(draw);
    EXPECT_EQ(model.capture_active, 1);
    EXPECT_EQ(model.capture_index, 1);
    EXPECT_EQ(controller_automap_item(), 2);
    EXPECT_NE(read_text_file(config_path_).find("Controls = DpadDown"), std::string::npos)
        << read_text_file(config_path_);

    // Escape while the next capture runs: the frame loop hands the key to
    // the capture (ImGui never sees it), which ends Auto Map too.
    ASSERT_EQ(model.capture_active, 1);
    launcher_capture_key(&model, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, false);
    ui_.frame(draw);
    EXPECT_EQ(model.capture_active, 0);
    EXPECT_EQ(controller_automap_item(), -1);
    EXPECT_EQ(controller_automap_player(), -1);
    EXPECT_NE(shown_text(ui_, draw).find("Auto Map All"), std::string::npos);
}

// A host offering shortcuts, as a host's configuration record gives them.
const char *const kAssistNames[] = {"Infinite health", "Warp"};
const int32_t kAssistKeys[8] = {SDL_SCANCODE_F1, 0};
const int32_t kAssistPads[8] = {5, 1000 + (1 << 0) + (1 << 1)};

void offer_assist(RedavaLauncherCConfig &config) {
    config.assist_tools_offered = 1;
    config.host_bindings = 1;
    config.assist_labels = kAssistNames;
    config.assist_count = 2;
    config.assist_default_key_binds = kAssistKeys;
    config.assist_default_pad_binds = kAssistPads;
    config.assist_speed_min = 2;
    config.assist_speed_max = 8;
}

TEST_F(ControllerScreens, AssistPageShowsWhatTheHostOffers) {
    LauncherModel &model = make_model(1, offer_assist);
    model.settings.assist_key_binds[0] = SDL_SCANCODE_F1;
    model.settings.assist_pad_binds[0] = 5;
    model.settings.assist_pad_binds[1] = 1000 + 3;
    auto draw = [&] { draw_assist_tools(&model, theme_); };
    std::string text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(text, {"Enable Assist Tools / Cheats", "This optional host mode",
                                "FAST-FORWARD SPEED", "ASSIST CONTROLS", "Action", "Keyboard",
                                "Controller", "Infinite health", "F1", "[ select ]", "Warp",
                                "(unbound)", "a + b", "Reset Assist Controls"}))
        << text;

    // One speed only: no slider. No shortcuts: no section.
    model.assist_speed_max = model.assist_speed_min;
    model.assist_count = 0;
    text = shown_text(ui_, draw);
    EXPECT_EQ(text.find("FAST-FORWARD"), std::string::npos) << text;
    EXPECT_EQ(text.find("ASSIST CONTROLS"), std::string::npos) << text;
    EXPECT_NE(text.find("This optional host mode"), std::string::npos) << text;

    // A click on the switch stores it; a click on a key starts its capture.
    model.assist_count = 2;
    const std::vector<ImVec2> left = controls_along(ui_, 10.0f, draw);
    ASSERT_FALSE(left.empty());
    press(ui_, left[0], draw);
    EXPECT_EQ(model.settings.assist_enabled, 1);
    // The switch, the slider, then the two key buttons.
    const std::vector<ImVec2> keys = controls_along(ui_, 200.0f, draw);
    ASSERT_EQ(keys.size(), 4u);
    press(ui_, keys[3], draw);
    EXPECT_EQ(model.capture_active, 1);
    EXPECT_EQ(model.capture_assist, 1);
    EXPECT_EQ(model.capture_index, 1);
    text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(text, {"Warp", "[ press a key... ]", "Listening..."})) << text;
}

TEST_F(ControllerScreens, AssistShortcutsUnderThePlayStationProfileNeedPlayerOnesPad) {
    LauncherModel &model = make_model(1, offer_assist);
    model.system_profile = &kSystemProfilePsx;
    model.settings.assist_pad_binds[0] = 5;
    model.settings.assist_pad_binds[1] = 1000 + 3;
    auto draw = [&] { draw_assist_tools(&model, theme_); };
    std::string text = shown_text(ui_, draw);
    EXPECT_EQ(text.find("| Controller |"), std::string::npos) << text;
    EXPECT_NE(text.find("Controller shortcuts hidden: set Player 1's input source to a gamepad."),
              std::string::npos)
        << text;

    attach("Assist Pad");
    choose_pad(0, 0);
    EXPECT_TRUE(assist_pad_column_available(&model));
    text = shown_text(ui_, draw);
    // Code 5 is button 4 (back, shown as select) with Select held.
    EXPECT_TRUE(in_order(
        text, {"| Controller |", "[ select + select ]", "[ a + b ]", "Single-button shortcuts"}))
        << text;

    // The pad pulled out: its GUID no longer matches a connected pad.
    launcher_input_shutdown();
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
    poll();
    EXPECT_FALSE(assist_pad_column_available(&model));
    EXPECT_NE(shown_text(ui_, draw).find("Player 1's gamepad is not connected."),
              std::string::npos);
}

TEST_F(ControllerScreens, OtherHostsBlocksDrawFromTheModelAndNeverForThisHost) {
    LauncherModel &model = make_model();
    auto draw = [&] { draw_controller_config_view(&model, theme_); };
    std::string text = shown_text(ui_, draw);
    for (const char *block : {"MOUSE", "MOTION", "ZAPPER", "SHORTCUTS", "CONTROLLER PAK", "Analog"})
        EXPECT_EQ(text.find(block), std::string::npos) << block << "\n" << text;

    model.mouse_offered = 1;
    model.gyro_offered = 1;
    model.light_gun_offered = 1;
    model.light_gun_follows_mouse = 0;
    model.assist_count = 1;
    model.assist_labels = kAssistNames;
    text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(text, {"Sensitivity", "Invert X", "Left click", "Right click",
                                "Middle click", "Gyro sensitivity", "No gyro controller detected",
                                "Output +0 / 1536", "ZAPPER (LIGHT GUN)",
                                "Mouse acts as the Zapper", "HOST SHORTCUTS", "Infinite health"}))
        << text;

    model.bindings_editor_hidden = 1;
    text = shown_text(ui_, draw);
    EXPECT_NE(text.find("Deadzone"), std::string::npos);
    EXPECT_EQ(text.find("INPUT BINDINGS"), std::string::npos) << text;
    EXPECT_EQ(text.find("ZAPPER"), std::string::npos) << text;
}

TEST_F(ControllerScreens, OtherProfilesGetTheirProfileButtonsPadModesAndPakPicker) {
    attach("N64 Pad");
    LauncherModel &model = make_model();
    model.system_profile = &kSystemProfileN64;
    model.tpak_port_count = 1;
    model.pad_modes_offered = 1;
    model.pad_mode_switch_offered = 1;
    choose_pad(0, 0);
    std::string text = shown_text(ui_, [&] { draw_controller_config_view(&model, theme_); });
    // The pak block's kind combo comes before the bindings.
    EXPECT_TRUE(in_order(text, {"Save Profile", "Rename Gamepad", "Delete Gamepad", "Deadzone",
                                "{ None }", "INPUT BINDINGS - PLAYER 1", "Auto Map All"}))
        << text;
    EXPECT_EQ(text.find("Delete Profile"), std::string::npos) << text;

    // The card: the two default pad modes, the source, Configure and the
    // pak kind combo; a click on "D-Pad" sets the mode.
    auto card = [&] { panel_controller_draw(&model, &theme_); };
    text = shown_text(ui_, card);
    EXPECT_TRUE(in_order(text, {"Analog", "D-Pad", "N64 Pad", "Configure", "None"})) << text;
    // The card takes the left half (room for a pak card beside it).
    const std::vector<ImVec2> right = controls_along(ui_, 300.0f, card);
    ASSERT_GE(right.size(), 1u);
    press(ui_, right[0], card);
    EXPECT_EQ(model.settings.pad_mode[0], 2);
}

TEST_F(ControllerScreens, RegistryListsTheControllerPanelsAndPaksNeedTheirOwnPanelMode) {
    LauncherModel &model = make_model();
    const LauncherPanel *card = launcher_panel_find("controller");
    const LauncherPanel *page = launcher_panel_find("controller_config");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(card->page, 0);
    EXPECT_EQ(page->page, 2);
    const char *const dashboard[] = {"controller", "tpak", nullptr};
    EXPECT_EQ(find_composed(dashboard, "controller", &model), card);
    EXPECT_EQ(find_composed(dashboard, "tpak", &model), nullptr);
    // Paks on the card: the card draws; with their own panel the card
    // draws nothing.
    EXPECT_FALSE(shown_text(ui_, [&] { panel_controller_draw(&model, &theme_); }).empty());
    model.pak_panel_mode = 1;
    EXPECT_TRUE(shown_text(ui_, [&] { panel_controller_draw(&model, &theme_); }).empty());
}

TEST_F(ControllerScreens, TheNetplaySeatComesFromTheMatchElseFromTheMemberOfTheLocalName) {
    LauncherModel &model = make_model();
    EXPECT_EQ(controller_card_local_seat(&model), 1) << "no table";
    const auto member = [](int index, const char *name) {
        RedavaLauncherCNetplayMember m = {};
        m.index = index;
        snprintf(m.name, sizeof m.name, "%s", name);
        return m;
    };
    struct Case {
        int valid, seat;      // the negotiated match (launch_fetch)
        const char *settings; // the settings' netplay name
        const char *client;   // the client's player name
        bool members;         // the client lists the room's members
        int want;
    } cases[] = {
        {1, 2, "Ada", "", true, 3},    // a match: its seat wins
        {1, -1, "Ada", "", true, 2},   // a match without a seat: by name
        {0, 5, "Bob", "", true, 3},    // no match: Bob's member index + 1
        {0, 0, "", "Ada", true, 2},    // the client's name stands in
        {0, 0, "Cy", "", true, 4},     // a negative index: position + 1
        {0, 0, "Nobody", "", true, 1}, // no member of that name
        {0, 0, "", "", true, 1},       // no name at all
        {0, 0, "Ada", "", false, 1},   // no member slots
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.settings) + "/" + c.client);
        FakeNetplayTable fake;
        memcpy(fake.launch.bytes, &c.valid, sizeof c.valid);
        memcpy(fake.launch.bytes + 4, &c.seat, sizeof c.seat);
        fake.player_name = c.client;
        fake.members = {member(0, ""), member(1, "Ada"), member(2, "Bob"), member(-1, "Cy")};
        if (!c.members) fake.slots().member_get = nullptr;
        snprintf(model.settings.netplay_name, sizeof model.settings.netplay_name, "%s", c.settings);
        model.netplay_callbacks = fake.table();
        EXPECT_EQ(controller_card_local_seat(&model), c.want);
        model.netplay_callbacks = nullptr;
    }
}

// The PlayStation profile's tables, drawn from the real keybinds.ini and pad
// store of the temporary folder.
void offer_psx(RedavaLauncherCConfig &config) {
    config.system_name = "PLAYSTATION";
}

TEST_F(ControllerScreens,
       PlayStationKeyboardTableMarksKeysBoundTwiceClearsOnRightClickAndCaptures) {
    LauncherModel &model = make_model(1, offer_psx);
    ASSERT_STREQ(model.system_profile->profile_id, "psx");
    auto draw = [&] { draw_controller_config_view(&model, theme_); };
    std::string text = shown_text(ui_, draw);
    // The default keys: the arrows serve the d-pad and the left stick.
    EXPECT_TRUE(in_order(text, {"KEYBOARD BINDINGS - PLAYER 1",
                                "(click to rebind, right-click to clear; yellow = bound more than "
                                "once)",
                                "up", "[ Up ]", "[ - ]", "down", "triangle", "[ A ]", "rs_right",
                                "Map All Bindings", "Reset to Defaults", "Save Profile"}))
        << text;
    EXPECT_EQ(text.find("Auto Map All"), std::string::npos) << text;
    EXPECT_EQ(psx_key_bind_tooltip(&model, 0, 0, 0),
              "Primary bind: Up\nAlso bound to: ls_up\nClick to rebind (key or mouse button), "
              "right-click to clear");
    EXPECT_EQ(psx_key_bind_tooltip(&model, 0, 4, 1),
              "Alternate bind: (unbound)\nClick to rebind (key or mouse button), right-click to "
              "clear");

    // Along the primaries' column: the source combo, the deadzone, twelve
    // rows of two actions (up, left, triangle, ...), Map All.
    const std::vector<ImVec2> column = controls_along(ui_, 150.0f, draw);
    ASSERT_EQ(column.size(), 15u);
    const ImVec2 up = column[2], triangle = column[4], ls_up = column[10];
    const ImU32 yellow = ImGui::ColorConvertFloat4ToU32(theme_color(theme_, 14));
    auto yellow_at = [&](ImVec2 at) {
        ui_.frame(draw);
        return drawn_in_color(yellow, ImVec2(at.x - 50.0f, at.y - 6.0f),
                              ImVec2(at.x + 50.0f, at.y + 6.0f));
    };
    EXPECT_TRUE(yellow_at(up));
    EXPECT_TRUE(yellow_at(ls_up));
    EXPECT_FALSE(yellow_at(triangle));

    // A right-click clears the binding in the file; ls_up is then bound once.
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = up;
    for (bool down : {false, true, false}) {
        io.MouseDown[1] = down;
        ui_.frame(draw);
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    EXPECT_NE(read_text_file(keybinds_path_).find("\nup        = None\n"), std::string::npos)
        << read_text_file(keybinds_path_);
    EXPECT_EQ(psx_key_bind_tooltip(&model, 0, 16, 0).find("Also bound to"), std::string::npos);
    EXPECT_FALSE(yellow_at(ls_up));

    // A click starts the capture of that slot; the alternate's to its right.
    press(ui_, triangle, draw);
    EXPECT_EQ(model.capture_active, 1);
    EXPECT_EQ(model.capture_is_pad, 0);
    EXPECT_EQ(model.capture_index, 4);
    EXPECT_EQ(model.capture_slot, 0);
    text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(text, {"triangle", "[ [ press... ] ]",
                                "Map a key to triangle (Esc cancels, Backspace unbinds)"}))
        << text;
    press(ui_, ImVec2(triangle.x + 118.0f, triangle.y), draw);
    EXPECT_EQ(model.capture_index, 4);
    EXPECT_EQ(model.capture_slot, 1);
    EXPECT_NE(shown_text(ui_, draw).find("Map an alternate key / mouse button to triangle"),
              std::string::npos);
}

TEST_F(ControllerScreens, PlayStationPadTableWaitsForThePadToRestAndSavesTheProfile) {
    attach("Spare Pad"); // the second pad's instance id is above 0 ("none")
    attach("Psx Pad");
    LauncherModel &model = make_model(1, offer_psx);
    choose_pad(0, 1);
    auto hold = [&](bool down) { ControllerScreens::hold(1, SDL_CONTROLLER_BUTTON_A, down); };
    const auto draw = page_frames(model);
    std::string text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(text, {"GAMEPAD BINDINGS - PLAYER 1", "up", "down", "left", "rs_right",
                                "Map All Bindings", "Reset to Defaults", "Save Profile"}))
        << text;
    EXPECT_EQ(text.find("(unbound)"), std::string::npos) << "every action has a default\n" << text;

    // Along the first column: the combo, the deadzone, eight rows of three
    // actions (up first), Map All.
    const std::vector<ImVec2> column = controls_along(ui_, 120.0f, draw);
    ASSERT_EQ(column.size(), 11u);
    const ImVec2 up = column[2];

    // Clicked with a button held: the capture waits for the pad to rest.
    hold(true);
    press(ui_, up, draw);
    EXPECT_EQ(model.capture_active, 1);
    EXPECT_EQ(model.capture_is_pad, 1);
    EXPECT_EQ(model.capture_index, 0);
    EXPECT_EQ(model.capture_wait_release, 1);
    text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(
        text, {"[ [ release button... ] ]", "Release Button (Esc cancels, Backspace unbinds)"}))
        << text;
    hold(false);
    text = shown_text(ui_, draw);
    EXPECT_EQ(model.capture_wait_release, 0);
    EXPECT_TRUE(in_order(
        text, {"[ [ press a button... ] ]", "Map an input to up (Esc cancels, Backspace unbinds)"}))
        << text;
    EXPECT_EQ(text.find("Map All"), text.find("Map All Bindings")) << text;

    // Map All marks the status line; a click on one action leaves Map All.
    launcher_model_begin_map_all(&model);
    EXPECT_NE(shown_text(ui_, draw).find("Map an input to up (Esc cancels, Backspace unbinds) "
                                         "\xE2\x80\x94 Map All"),
              std::string::npos);
    press(ui_, column[3], draw);
    EXPECT_EQ(model.map_all_active, 0);
    EXPECT_EQ(model.capture_index, 3);
    launcher_model_cancel_capture(&model);

    // Save Profile writes the pad's profile into the store beside the keys.
    const std::vector<ImVec2> buttons = controls_across(ui_, column.back().y, draw);
    ASSERT_EQ(buttons.size(), 3u) << "Map All, Reset, Save";
    press(ui_, buttons[2], draw);
    const std::string store = read_text_file(dir_.file("input.ini"));
    EXPECT_NE(store.find(g_pads[1].guid), std::string::npos) << store;
    EXPECT_NE(shown_text(ui_, draw).find("Input Profile Saved!"), std::string::npos);
}

// The NES profile's camera table: drawn only while an enabled mod feature
// asks for camera controls.
TEST_F(ControllerScreens, CameraTableShowsForAnEnabledCameraFeatureCapturesAndResets) {
    LauncherModel &model = make_model(1, [](RedavaLauncherCConfig &config) {
        config.system_name = "NINTENDO ENTERTAINMENT SYSTEM";
    });
    ASSERT_STREQ(model.system_profile->profile_id, "nes");
    FakeModProvider mods;
    mods.add("voxel", "camera", "", true);
    model.mod_provider = &mods.table;
    auto draw = [&] { draw_controller_config_view(&model, theme_); };
    const char *note = "Active while the enabled Voxel mod is running. Right-stick look is the "
                       "gamepad default; keyboard actions use the numpad.";
    EXPECT_EQ(shown_text(ui_, draw).find(note), std::string::npos) << "no camera controls";
    mods.features[0].row.camera_controls = 1;
    mods.features[0].row.enabled = 0;
    EXPECT_EQ(shown_text(ui_, draw).find(note), std::string::npos) << "not enabled";
    mods.features[0].row.enabled = 1;
    std::string text = shown_text(ui_, draw);
    EXPECT_TRUE(in_order(text, {note, "| Action | Keyboard | Gamepad default |",
                                "| Look up | [ Keypad 8 ] | Right stick up |",
                                "| Look right | [ Keypad 6 ] | Right stick right |",
                                "| Toggle camera | [ Keypad 0 ] |", "[ Reset Camera Bindings ]",
                                "INPUT BINDINGS - PLAYER 1"}))
        << text;
    EXPECT_EQ(count_of(text, "| [ Keypad"), 12u) << text;
    // Player 2's page has no camera block.
    model.current_player = 1;
    EXPECT_EQ(shown_text(ui_, draw).find(note), std::string::npos);
    model.current_player = 0;

    // Along the keyboard column: the combo, the deadzone, the table's
    // header, twelve keys, Reset, then the binding grid.
    const std::vector<ImVec2> column = controls_along(ui_, 160.0f, draw);
    ASSERT_GE(column.size(), 16u);
    press(ui_, column[4], draw); // Look down
    EXPECT_EQ(model.camera_capture_active, 1);
    EXPECT_EQ(model.camera_capture_index, 1);
    EXPECT_TRUE(in_order(shown_text(ui_, draw),
                         {"| Look down | [ [ press a key... ] ] |", "[ Reset Camera Bindings ]",
                          "Listening... (Esc cancels, Backspace unbinds)"}));
    launcher_model_cancel_camera_capture(&model);

    // A changed key goes back to the numpad default on Reset, in the file too.
    launcher_binds_set_camera(&model, 1, SDL_SCANCODE_K);
    EXPECT_NE(shown_text(ui_, draw).find("| Look down | [ K ] |"), std::string::npos);
    EXPECT_NE(read_text_file(keybinds_path_).find("look_down = K\n"), std::string::npos);
    press(ui_, column[15], draw); // Reset Camera Bindings
    EXPECT_NE(shown_text(ui_, draw).find("| Look down | [ Keypad 2 ] |"), std::string::npos);
    EXPECT_NE(read_text_file(keybinds_path_).find("look_down = Keypad 2\n"), std::string::npos)
        << read_text_file(keybinds_path_);
}

} // namespace
