// The launcher's binding facade on real files: the label rule, the module a
// profile id picks, keybinds.ini beside the program, the SNES pad map in
// config.ini [GamepadMap] (reading, captures, hand edits), the per-pad
// [Controller.<GUID>] profiles and the hydration of players' pads, and the
// [KeyMap] hotkeys.
//
// The generic keyboard file always lives beside the program, so this test
// program first copies itself into a temporary folder and runs there (from a
// working folder of its own): every file it makes is in that folder.
#include "host/config.h"
#include "host/host_keys.h"
#include "host/host_paths.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/binds/snes_gamepad.h"
#include "launcher/binds/virel_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"
#include "launcher/ui/launcher_capture.h"
#include "support/host_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kBesideVariable[] = "CORVATH_BINDS_TEST_BESIDE";

std::string beside_program(const char *name) {
    char path[1024];
    EXPECT_TRUE(quarnel_exe_dir_path(name, path, sizeof(path)));
    return path;
}

std::unique_ptr<LauncherModel> model_with(const LauncherSystemProfile *profile) {
    auto m = std::make_unique<LauncherModel>();
    m->system_profile = profile;
    return m;
}

// Marks every label cell, so that cells nothing wrote keep the mark.
void mark_labels(LauncherModel *m) {
    for (auto *table : {m->key_labels, m->alt_key_labels, m->pad_labels})
        for (int p = 0; p < kRedavaLauncherPlayers; p++)
            for (int b = 0; b < kRedavaLauncherPadButtons; b++) strcpy(table[p][b], "~");
}

bool cells_marked(const char (*table)[kRedavaLauncherPadButtons][kLauncherLabelChars], int first,
                  int last) {
    for (int p = first; p <= last; p++)
        for (int b = 0; b < kRedavaLauncherPadButtons; b++)
            if (strcmp(table[p][b], "~")) return false;
    return true;
}

std::vector<std::string> screen_pad_labels(const LauncherModel &m, int player) {
    return std::vector<std::string>(m.pad_labels[player - 1], m.pad_labels[player - 1] + 12);
}

std::vector<std::string> tokens_of(int player) {
    SnesGamepadTokens tokens;
    snes_gamepad_read_config_order(player, tokens);
    return std::vector<std::string>(tokens, tokens + kSnesGamepadSlots);
}

const std::vector<std::string> kDefaultTokens = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};
const std::vector<std::string> kDefaultPadLabels = {
    "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "B",     "A",
    "Y",        "X",          "L1",         "R1",          "Start", "Back"};

// Each test starts from the keyboard defaults with no keybinds.ini beside the
// program, and gets a folder of its own for config.ini.
class LauncherBinds : public ::testing::Test {
  protected:
    void SetUp() override {
        keybinds = beside_program("keybinds.ini");
        unlink(keybinds.c_str());
        virel_keybinds_reset_player(1);
        virel_keybinds_reset_player(2);
        config = dir.file("config.ini");
    }
    void TearDown() override { launcher_binds_load(nullptr, nullptr, nullptr); }

    // A SNES model loaded with this test's config.ini.
    std::unique_ptr<LauncherModel> loaded_snes(const std::string &config_text = "") {
        if (!config_text.empty()) write_text_file(config, config_text);
        auto m = model_with(&kSystemProfileSnes);
        launcher_binds_load(m.get(), config.c_str(), nullptr);
        return m;
    }

    TempDir dir;
    std::string keybinds, config;
};

TEST(LauncherBindsLabel, FollowsTheKeyCodeRule) {
    const struct {
        int32_t code;
        const char *label;
    } cases[] = {
        {0, "(unbound)"},     {513, "Mouse1"},    {515, "Mouse3"},
        {517, "Mouse5"},      {3, "(unbound)"},   {4, "A"},
        {229, "Right Shift"}, {518, "(unbound)"}, {-7, "(unbound)"},
    };
    for (const auto &c : cases) {
        char label[32];
        memset(label, 'x', sizeof(label));
        launcher_binds_key_label(c.code, label);
        EXPECT_STREQ(label, c.label) << c.code;
    }
}

TEST_F(LauncherBinds, SnesLoadsKeysBesideTheProgramAndTouchesOnlyPlayersOneAndTwo) {
    write_text_file(keybinds, "[player1]\na = Q\nup = W\nselect = None\n"
                              "[player2]\nstart = Space\n");
    write_text_file(config, "[GamepadMap]\nControls = A, B\n[KeyMap]\nReset = F12\n");
    const std::string given = dir.file("mine.ini");
    auto m = model_with(&kSystemProfileSnes);
    mark_labels(m.get());
    launcher_binds_load(m.get(), config.c_str(), given.c_str());

    // Screen order Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select.
    const std::vector<std::string> p1 = {"W", "Down", "Left", "Right", "Q",      "Z",
                                         "S", "A",    "C",    "V",     "Return", "(unbound)"};
    EXPECT_EQ(std::vector<std::string>(m->key_labels[0], m->key_labels[0] + 12), p1);
    EXPECT_STREQ(m->key_labels[1][10], "Space");
    EXPECT_EQ(screen_pad_labels(*m, 1)[0], "A");
    EXPECT_EQ(screen_pad_labels(*m, 1)[1], "B");
    EXPECT_EQ(screen_pad_labels(*m, 2), kDefaultPadLabels);
    EXPECT_STREQ(m->hotkey_labels[1], "F12");
    EXPECT_STREQ(m->hotkey_labels[0], "Alt+Return");
    EXPECT_TRUE(cells_marked(m->key_labels, 2, 7));
    EXPECT_TRUE(cells_marked(m->pad_labels, 2, 7));
    EXPECT_TRUE(cells_marked(m->alt_key_labels, 0, 7));
    EXPECT_STREQ(m->key_labels[0][12], "~");

    // The given bindings path is not the generic file's: nothing goes there
    // or into the working folder.
    EXPECT_FALSE(file_exists(given));
    EXPECT_FALSE(file_exists("keybinds.ini"));

    // A key capture writes the whole file at once; player 3 changes nothing.
    const std::string before = read_text_file(keybinds);
    launcher_binds_set_button(m.get(), 3, 4, 20);
    launcher_binds_set_button(m.get(), 1, 12, 20);
    EXPECT_EQ(read_text_file(keybinds), before);
    EXPECT_TRUE(cells_marked(m->key_labels, 2, 7));
    launcher_binds_set_button(m.get(), 2, 4, 20);
    EXPECT_STREQ(m->key_labels[1][4], "Q");
    launcher_binds_set_button(m.get(), 2, 11, 0);
    EXPECT_STREQ(m->key_labels[1][11], "(unbound)");
    const std::string text = read_text_file(keybinds);
    const size_t player2 = text.find("[player2]");
    ASSERT_NE(player2, std::string::npos) << text;
    EXPECT_NE(text.find("a       = Q\n", player2), std::string::npos) << text;
    EXPECT_NE(text.find("select  = None\n", player2), std::string::npos) << text;

    // Resetting player 2 restores its keys and its pad map.
    launcher_binds_set_pad_button(m.get(), 2, 0, 1, 0, 0);
    launcher_binds_reset_player(m.get(), 2);
    EXPECT_STREQ(m->key_labels[1][4], "X");
    EXPECT_STREQ(m->key_labels[1][11], "Right Shift");
    EXPECT_EQ(tokens_of(1), kDefaultTokens);
    EXPECT_EQ(screen_pad_labels(*m, 2), kDefaultPadLabels);
    EXPECT_NE(read_text_file(config).find("ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, "
                                          "Back, Start, B, A, Y, X, Lb, Rb\n"),
              std::string::npos);
    EXPECT_EQ(tokens_of(0)[0], "A") << "player 1 untouched";
}

TEST_F(LauncherBinds, TheProfileIdPicksTheModule) {
    LauncherSystemProfile gbx = kSystemProfileSnes, gb = kSystemProfileSnes,
                          none = kSystemProfileSnes;
    gbx.profile_id = "gbx";
    gb.profile_id = "gb";
    none.profile_id = "";
    write_text_file(keybinds, "[player1]\nl = Q\n");
    write_text_file(config, "[GamepadMap]\nControls = A\n");

    // "gb" is the Game Boy module: the generic file is not opened, and only
    // player 1 has labels.
    auto m = model_with(&gb);
    mark_labels(m.get());
    unlink(keybinds.c_str());
    launcher_binds_load(m.get(), config.c_str(), nullptr);
    EXPECT_FALSE(file_exists(keybinds));
    EXPECT_STREQ(m->key_labels[0][0], "Up");
    EXPECT_TRUE(cells_marked(m->key_labels, 1, 7));

    // A longer id, an empty one and no profile use the generic file: 12 key
    // labels, no pad labels, no pad captures.
    const LauncherSystemProfile *generic[] = {&gbx, &none, nullptr};
    for (const LauncherSystemProfile *profile : generic) {
        write_text_file(keybinds, "[player1]\nl = Q\n");
        m = model_with(profile);
        mark_labels(m.get());
        launcher_binds_load(m.get(), config.c_str(), nullptr);
        EXPECT_STREQ(m->key_labels[0][8], "Q");
        EXPECT_STREQ(m->key_labels[1][0], "Up");
        EXPECT_STREQ(m->key_labels[0][12], "~");
        EXPECT_TRUE(cells_marked(m->pad_labels, 0, 7));
        launcher_binds_set_pad_button(m.get(), 1, 0, 1, 3, 0);
        launcher_binds_apply_snes_pad_profile(m.get(), 1);
        EXPECT_EQ(tokens_of(0)[0], "A");
        launcher_binds_set_button(m.get(), 1, 11, 44);
        EXPECT_STREQ(m->key_labels[0][11], "Space");
        EXPECT_EQ(virel_keybinds_get_button(1, 7), 44);
    }

    // "gba" shows 10 buttons: Up, Down, Left, Right, A, B, L, R, Start,
    // Select.
    LauncherSystemProfile gba = kSystemProfileSnes;
    gba.profile_id = "gba";
    write_text_file(keybinds, "[player1]\nl = Q\nselect = Tab\n");
    m = model_with(&gba);
    mark_labels(m.get());
    launcher_binds_load(m.get(), config.c_str(), nullptr);
    EXPECT_STREQ(m->key_labels[0][6], "Q");
    EXPECT_STREQ(m->key_labels[0][9], "Tab");
    EXPECT_STREQ(m->key_labels[0][10], "~");
    launcher_binds_set_button(m.get(), 2, 7, 21);
    EXPECT_EQ(virel_keybinds_get_button(2, 5), 21);
    launcher_binds_set_button(m.get(), 2, 10, 21);
    EXPECT_STREQ(m->key_labels[1][10], "~");
}

TEST_F(LauncherBinds, ReadsThePadMapByItsOwnRules) {
    std::vector<std::string> three = kDefaultTokens;
    three[0] = "Y", three[1] = "X", three[2] = "B";
    std::vector<std::string> gaps = kDefaultTokens;
    gaps[1] = gaps[2] = "";
    std::vector<std::string> many = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    std::vector<std::string> cut = kDefaultTokens;
    cut[0] = std::string(47, 'T');
    std::vector<std::string> hash = kDefaultTokens;
    hash[0] = "A";
    const struct {
        const char *name;
        std::string file;
        int player;
        std::vector<std::string> tokens;
    } cases[] = {
        {"no section", "[KeyMap]\nControls = A\n", 0, kDefaultTokens},
        {"three tokens", "[GamepadMap]\nControls = Y, X ,B\n", 0, three},
        {"empty pieces", "[GamepadMap]\r\nControls=DpadUp,, \t,DpadRight\r\n", 0, gaps},
        {"a twelfth piece ends at its comma",
         "[GamepadMap]\nControls = a,b,c,d,e,f,g,h,i,j,k,l,m,n\n", 0, many},
        {"pieces cut to 47", "[GamepadMap]\nControls = " + std::string(60, 'T') + "\n", 0, cut},
        {"# cuts the value", "[GamepadMap]\nControls = A # B, C\n", 0, hash},
        {"header and key ignore case, first line wins",
         "[gamepadmap]\n  controls   = Y, X, B\nControls = A\n", 0, three},
        {"a header without its ] is no [GamepadMap]", "[GamepadMap\nControls = Y, X, B\n", 0,
         kDefaultTokens},
        {"ControlsP2 is not Controls", "[GamepadMap]\nControlsP2 = Y, X, B\n", 0, kDefaultTokens},
        {"ControlsP2 for player 2", "[GamepadMap]\nControls = A\nControlsP2 = Y, X, B\n", 1, three},
        {"# lines and other sections are skipped",
         "Controls = A\n# Controls = A\n[Controller.1]\nControls = A\n[GamepadMapX]\n"
         "Controls = A\n[GamepadMap]\n#Controls = A\n; Controls = A\nControls = Y, X, B\n",
         0, three},
    };
    for (const auto &c : cases) {
        write_text_file(config, c.file);
        auto m = loaded_snes();
        EXPECT_EQ(tokens_of(c.player), c.tokens) << c.name;
    }
    unlink(config.c_str());
    EXPECT_EQ(tokens_of(1), kDefaultTokens) << "no file";

    // Labels: an empty token is unbound, shoulders and triggers by name.
    auto m = loaded_snes("[GamepadMap]\nControls = lb, , dpadleft, ZZ, l2, rB, r1, start, "
                         "Foo, guide, l3, " +
                         std::string(40, 'Q') + "\n");
    const std::vector<std::string> labels = {
        "L1",    "(unbound)", "D-Pad Left",         "ZZ", "R1", "Start", "Foo",
        "Guide", "L3",        std::string(31, 'Q'), "R1", "L2"};
    EXPECT_EQ(screen_pad_labels(*m, 1), labels);
}

TEST_F(LauncherBinds, PadCapturesWriteTheMapAtOnce) {
    // No section yet: the first capture writes the full line.
    auto m = loaded_snes("[Video]\nScale = 3\n");
    EXPECT_EQ(screen_pad_labels(*m, 1), kDefaultPadLabels);
    launcher_binds_set_pad_button(m.get(), 1, 0, 1, 10, 0);
    EXPECT_EQ(read_text_file(config), "[Video]\nScale = 3\n\n[GamepadMap]\nControls = Rb, "
                                      "DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, "
                                      "Lb, Rb\n");
    EXPECT_STREQ(m->pad_labels[0][0], "R1");

    // Player 2's screen A to the south button: slot 6 of ControlsP2.
    write_text_file(config, "[GamepadMap]\nControls = Y, X, B\n");
    launcher_binds_set_pad_button(m.get(), 2, 4, 1, 0, 0);
    EXPECT_STREQ(m->pad_labels[1][4], "A");
    EXPECT_EQ(read_text_file(config), "[GamepadMap]\nControls = Y, X, B\nControlsP2 = DpadUp, "
                                      "DpadDown, DpadLeft, DpadRight, Back, Start, A, A, Y, X, "
                                      "Lb, Rb\n");

    // A trigger pulled to its plus side; a clear.
    launcher_binds_set_pad_button(m.get(), 2, 9, 2, 5, 1);
    EXPECT_STREQ(m->pad_labels[1][9], "R2");
    EXPECT_EQ(tokens_of(1)[11], "R2");
    launcher_binds_set_pad_button(m.get(), 2, 11, 0, 0, 0);
    EXPECT_STREQ(m->pad_labels[1][11], "(unbound)");
    EXPECT_EQ(tokens_of(1)[4], "");

    // Inputs without a token, and players or buttons out of range.
    const std::string before = read_text_file(config);
    const struct {
        int player, button, kind, code, value;
    } nothing[] = {
        {1, 0, 2, 0, 1}, {1, 0, 2, 4, -1}, {1, 0, 2, 6, 1},  {1, 0, 1, 15, 0}, {1, 0, 1, -1, 0},
        {1, 0, 3, 0, 0}, {3, 0, 1, 0, 0},  {1, 12, 1, 0, 0}, {0, 0, 0, 0, 0},
    };
    strcpy(m->pad_labels[0][0], "~");
    for (const auto &c : nothing)
        launcher_binds_set_pad_button(m.get(), c.player, c.button, c.kind, c.code, c.value);
    EXPECT_EQ(read_text_file(config), before);
    EXPECT_STREQ(m->pad_labels[0][0], "~");

    // Every token of the capture table.
    const char *const buttons[15] = {"A",     "B",      "X",        "Y",        "Back",
                                     "Guide", "Start",  "L3",       "R3",       "Lb",
                                     "Rb",    "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
    for (int code = 0; code < 15; code++)
        EXPECT_STREQ(snes_gamepad_capture_token(1, code, 0), buttons[code]);
    EXPECT_STREQ(snes_gamepad_capture_token(2, 4, 0), "L2");

    // A hand edit shows at the next refresh.
    write_text_file(config, "[GamepadMap]\nControlsP2 = Guide\n");
    launcher_binds_refresh(m.get());
    EXPECT_STREQ(m->pad_labels[1][0], "Guide");
}

TEST_F(LauncherBinds, PadProfilesSaveRenameDeleteAndApply) {
    auto m = loaded_snes("[GamepadMap]\nControls = Y, X, B\n");
    // Without a GUID nothing is written.
    launcher_binds_save_snes_gamepad(m.get(), 1);
    launcher_binds_rename_snes_gamepad(m.get(), 1, "Couch");
    launcher_binds_delete_snes_gamepad(m.get(), 1);
    EXPECT_EQ(read_text_file(config), "[GamepadMap]\nControls = Y, X, B\n");
    EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 0);

    strcpy(m->settings.pad_guid[0], "03000000abcd");
    strcpy(m->pad_names[0], "Pad One");
    m->settings.deadzone[0] = 150;
    launcher_binds_save_snes_gamepad(m.get(), 1);
    const std::string map = "Y, X, B, DpadRight, Back, Start, B, A, Y, X, Lb, Rb";
    std::string expected = "[GamepadMap]\nControls = Y, X, B\n\n[Controller.03000000abcd]\n"
                           "Controls = " +
                           map + "\nDeadzone = 100\nName = Pad One\n";
    EXPECT_EQ(read_text_file(config), expected);
    EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 1);

    // Saving without a name keeps the stored one.
    m->pad_names[0][0] = 0;
    m->settings.deadzone[0] = -3;
    launcher_binds_save_snes_gamepad(m.get(), 1);
    EXPECT_NE(read_text_file(config).find("Deadzone = 0\nName = Pad One\n"), std::string::npos);

    launcher_binds_rename_snes_gamepad(m.get(), 1, "Couch");
    EXPECT_STREQ(m->pad_names[0], "Couch");
    expected = "[GamepadMap]\nControls = Y, X, B\n\n[Controller.03000000abcd]\nControls = " + map +
               "\nDeadzone = 0\nName = Couch\nNameCustom = 1\n";
    EXPECT_EQ(read_text_file(config), expected);
    // A name with a line break is refused: profile and model stay.
    launcher_binds_rename_snes_gamepad(m.get(), 1, "Bad\nName = x");
    launcher_binds_rename_snes_gamepad(m.get(), 1, "Bad\r");
    launcher_binds_rename_snes_gamepad(m.get(), 1, "");
    EXPECT_EQ(read_text_file(config), expected);
    EXPECT_STREQ(m->pad_names[0], "Couch");

    // Delete empties the keys and leaves the map in use and the model.
    launcher_binds_delete_snes_gamepad(m.get(), 1);
    EXPECT_EQ(read_text_file(config), "[GamepadMap]\nControls = Y, X, B\n\n"
                                      "[Controller.03000000abcd]\nControls = \nDeadzone = \n"
                                      "Name = \nNameCustom = 0\n");
    EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 0);
    m->settings.deadzone[0] = 55;
    strcpy(m->pad_labels[0][0], "~");
    launcher_binds_apply_snes_pad_profile(m.get(), 1);
    EXPECT_EQ(m->settings.deadzone[0], 10);
    EXPECT_STREQ(m->pad_names[0], "Couch");
    EXPECT_EQ(tokens_of(0)[0], "Y");
    EXPECT_STREQ(m->pad_labels[0][0], "Y") << "labels rebuilt";
}

TEST_F(LauncherBinds, ApplyingAProfileTakesItsMapDeadzoneAndName) {
    const struct {
        const char *deadzone;
        int expected;
    } cases[] = {{"42", 42}, {"250", 100}, {"-5", 0}, {"x", 0}, {"", 10}, {nullptr, 10}};
    for (const auto &c : cases) {
        std::string profile = "[controller.G1]\n; Controls = B\nControls = L2 , R2 # kept\n";
        if (c.deadzone) profile += std::string("Deadzone = ") + c.deadzone + "\n";
        auto m = loaded_snes("[GamepadMap]\nControls = A\n" + profile);
        strcpy(m->settings.pad_guid[1], "G1");
        strcpy(m->pad_names[1], "Device");
        launcher_binds_apply_snes_pad_profile(m.get(), 2);
        EXPECT_EQ(m->settings.deadzone[1], c.expected) << (c.deadzone ? c.deadzone : "none");
        EXPECT_STREQ(m->pad_names[1], "Device");
        EXPECT_NE(read_text_file(config).find("ControlsP2 = L2 , R2 # kept\n"), std::string::npos);
        EXPECT_EQ(tokens_of(1)[1], "R2");
        EXPECT_STREQ(m->pad_labels[1][0], "L2");
    }

    // The profile reader's own rules: the first line with the key decides.
    write_text_file(config, "[Controller.G2]\n  name  =   \nName = Late\n"
                            "[Controller.G2x]\nControls = A\n");
    char value[8] = "?";
    EXPECT_EQ(snes_profile_get("G2", "Name", value, sizeof(value)), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(snes_profile_get("G2", "Controls", value, sizeof(value)), 0);
    EXPECT_EQ(snes_profile_get("", "Name", value, sizeof(value)), 0);
    write_text_file(config, "[Controller.G2]\nName = A very long name\n");
    EXPECT_EQ(snes_profile_get("G2", "Name", value, sizeof(value)), 1);
    EXPECT_STREQ(value, "A very ");
}

TEST_F(LauncherBinds, HydrationGivesFreePadsAndShowsTheirNames) {
    LauncherGamepadInfo pads[3] = {};
    pads[0].instance_id = 7;
    strcpy(pads[0].name, "No Guid");
    pads[1].instance_id = 4;
    strcpy(pads[1].name, "Pad A");
    strcpy(pads[1].guid, "gA");
    pads[2].instance_id = 9;
    strcpy(pads[2].name, "Pad B");
    strcpy(pads[2].guid, "gB");

    auto m = loaded_snes("[Controller.gB]\nDeadzone = 30\n");
    m->settings.player_source[0] = m->settings.player_source[1] = 2;
    launcher_binds_hydrate_snes_pad_names(m.get(), pads, 3);
    EXPECT_STREQ(m->settings.pad_guid[0], "gA");
    EXPECT_STREQ(m->pad_names[0], "Pad A");
    EXPECT_EQ(m->pad_instance_ids[0], 4);
    EXPECT_STREQ(m->settings.pad_guid[1], "gB");
    EXPECT_STREQ(m->pad_names[1], "Pad B");
    EXPECT_EQ(m->pad_instance_ids[1], 9);
    EXPECT_EQ(m->settings.deadzone[0], 10);
    EXPECT_EQ(m->settings.deadzone[1], 30) << "profile applied";

    // One pad: only player 1 gets it.
    m = loaded_snes();
    m->settings.player_source[0] = m->settings.player_source[1] = 2;
    launcher_binds_hydrate_snes_pad_names(m.get(), pads + 1, 1);
    EXPECT_STREQ(m->settings.pad_guid[0], "gA");
    EXPECT_STREQ(m->settings.pad_guid[1], "");
    // Player 2 already holding the only pad: player 1 waits.
    m = loaded_snes();
    m->settings.player_source[0] = 2;
    m->settings.player_source[1] = 2;
    strcpy(m->settings.pad_guid[1], "gA");
    launcher_binds_hydrate_snes_pad_names(m.get(), pads + 1, 1);
    EXPECT_STREQ(m->settings.pad_guid[0], "");
    EXPECT_EQ(m->pad_instance_ids[1], 4);

    // A profile's Name overrides the device name every frame, connected or
    // not; a player on the keyboard is left alone.
    write_text_file(config, "[Controller.gA]\nName = Couch\n");
    m->settings.player_source[0] = 1;
    launcher_binds_hydrate_snes_pad_names(m.get(), pads, 3);
    EXPECT_STREQ(m->pad_names[1], "Couch");
    strcpy(m->pad_names[1], "Other");
    launcher_binds_hydrate_snes_pad_names(m.get(), nullptr, 0);
    EXPECT_STREQ(m->pad_names[1], "Couch");
    EXPECT_STREQ(m->settings.pad_guid[0], "");

    // Only under "snes".
    LauncherSystemProfile gbx = kSystemProfileSnes;
    gbx.profile_id = "gbx";
    m->system_profile = &gbx;
    strcpy(m->pad_names[1], "Other");
    m->settings.player_source[0] = 2;
    launcher_binds_hydrate_snes_pad_names(m.get(), pads, 3);
    EXPECT_STREQ(m->pad_names[1], "Other");
    EXPECT_STREQ(m->settings.pad_guid[0], "");
}

TEST_F(LauncherBinds, HotkeyLabelsComeFromKeyMap) {
    const struct {
        const char *name;
        std::string file;
        std::vector<std::pair<int, const char *>> labels;
    } cases[] = {
        {"no file", "", {{0, "Alt+Return"}, {5, ""}, {7, "Keypad +"}, {17, "F9"}}},
        {"values",
         "[KeyMap]\nReset = none\nPause = Ctrl+r\nTurbo = F2  # fast\nLoad = F1\nSave = F2\n"
         "WindowBigger =\nsolarlive = (UNBOUND)\nRewind=  F3\n",
         {{1, "(unbound)"},
          {2, "Ctrl+r"},
          {4, "F2"},
          {5, "(unbound)"},
          {6, ""},
          {13, "(unbound)"},
          {14, "F3"},
          {15, "F11"}}},
        {"a later line wins, in any [KeyMap]",
         "[keymap]\nFullscreen = F11\n[Video]\nFullscreen = F1\n[KeyMap]\nFullscreen = F12\n"
         "# Pause = F4\nPauseX = F5\n",
         {{0, "F12"}, {2, "Shift+p"}}},
        {"a header without its ] is no [KeyMap]",
         "[KeyMap]\nPause = F4\n[KeyMap\nPause = F5\nReset = F6\n",
         {{1, "Ctrl+r"}, {2, "F4"}}},
        // A line the file leaves out shows the key the host binds for it,
        // not the launcher's other layout (F8 and F7 load slots 7 and 6).
        {"an older file without Rewind and SaveStateMenu",
         "[KeyMap]\nTurbo = Tab\nLoad = F1,F2,F3,F4,F5,F6,F7,F8\n",
         {{14, "F12"}, {15, "F11"}, {4, "Tab"}}},
        {"an empty file", "\n", {{14, "F12"}, {15, "F11"}, {1, "Ctrl+r"}, {9, "f"}, {16, ""}}},
        // As the host reads it: the mark of an editor of another system
        // does not hide the header after it.
        {"a byte-order mark before [KeyMap]", "\xEF\xBB\xBF[KeyMap]\nTurbo = F9\n", {{4, "F9"}}},
        {"cut to 31",
         "[KeyMap]\nReset = " + std::string(40, 'k') + "\n",
         {{1, "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"}}},
    };
    for (const auto &c : cases) {
        unlink(config.c_str());
        auto m = loaded_snes(c.file);
        for (const auto &[index, label] : c.labels)
            EXPECT_STREQ(m->hotkey_labels[index], label) << c.name << " " << index;
    }
}

TEST_F(LauncherBinds, HotkeyCapturesWriteTheChord) {
    const int32_t f5 = host_keys_keycode_from_name("F5");
    const int32_t ret = host_keys_keycode_from_name("Return");
    auto m = loaded_snes("[KeyMap]\nLoad = F1\nSave = F2\n");
    // Out-of-range hotkeys change nothing.
    launcher_binds_set_hotkey(m.get(), 18, f5, 0);
    launcher_binds_set_hotkey(m.get(), -1, f5, 0);
    EXPECT_EQ(read_text_file(config), "[KeyMap]\nLoad = F1\nSave = F2\n");

    const struct {
        int hotkey;
        int32_t key;
        uint16_t modifiers;
        const char *written, *label;
    } cases[] = {
        {3, f5, 0x0040 | 0x0002, "Ctrl+Shift+F5", "Ctrl+Shift+F5"},
        {3, f5, 0x0001 | 0x0080, "Ctrl+Shift+F5", "Ctrl+Shift+F5"},
        {0, ret, 0x0200 | 0x0080 | 0x0001, "Ctrl+Alt+Shift+Return", "Ctrl+Alt+Shift+Return"},
        {1, 0, 0x0040, "None", "(unbound)"},
        {2, 0x40000000 | 1, 0x0040, "None", "(unbound)"},
        {17, host_keys_keycode_from_name("Keypad +"), 0x1000, "Keypad +", "Keypad +"},
    };
    for (const auto &c : cases) {
        launcher_binds_set_hotkey(m.get(), c.hotkey, c.key, c.modifiers);
        const std::string line = std::string(kHotkeyKey[c.hotkey]) + " = " + c.written + "\n";
        EXPECT_NE(read_text_file(config).find(line), std::string::npos) << line;
        EXPECT_STREQ(m->hotkey_labels[c.hotkey], c.label) << line;
    }
    const std::string text = read_text_file(config);
    EXPECT_EQ(text.rfind("[KeyMap]\nLoad = F1\nSave = F2\n", 0), 0u) << text;
    // A reload shows what was written.
    auto again = loaded_snes();
    EXPECT_STREQ(again->hotkey_labels[0], "Ctrl+Alt+Shift+Return");
    EXPECT_STREQ(again->hotkey_labels[1], "(unbound)");
    EXPECT_STREQ(launcher_platform_key_name(0x40000000 | 1), "") << "the nameless key above";
}

// A captured hotkey is read back by the host's own config reader: the comma
// key under the name the host knows, and a key whose name the host would cut
// or split is refused, the old line and label kept and the capture open.
TEST_F(LauncherBinds, CapturedHotkeysAreWhatTheHostReads) {
    const std::string before = "[KeyMap]\nPause = F4\n";
    const struct {
        const char *name;
        int32_t key;
        uint16_t modifiers;
        const char *written; // null: refused
    } cases[] = {
        {"comma", SDLK_COMMA, 0, "Comma"},
        {"shift+comma", SDLK_COMMA, KMOD_LSHIFT, "Shift+Comma"},
        {"hash", SDLK_HASH, 0, nullptr},
        {"shift+hash", SDLK_HASH, KMOD_RSHIFT, nullptr},
        {"keypad comma", SDLK_KP_COMMA, 0, nullptr},
        {"control: ctrl+F5", SDLK_F5, KMOD_LCTRL, "Ctrl+F5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = loaded_snes(before);
        launcher_model_begin_hk_capture(m.get(), 2);
        launcher_capture_key(m.get(), c.key, SDL_GetScancodeFromKey(c.key), c.modifiers, false);
        testing::internal::CaptureStderr();
        ParseConfigFile(config.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        if (c.written) {
            EXPECT_EQ(read_text_file(config), std::string("[KeyMap]\nPause = ") + c.written + "\n");
            EXPECT_STREQ(m->hotkey_labels[2], c.written);
            EXPECT_EQ(FindCmdForSdlKey(c.key, c.modifiers), kCmdPause);
            EXPECT_FALSE(m->hk_capture_active);
        } else {
            EXPECT_EQ(read_text_file(config), before);
            EXPECT_STREQ(m->hotkey_labels[2], "F4");
            EXPECT_EQ(FindCmdForSdlKey(SDLK_F4, 0), kCmdPause);
            EXPECT_TRUE(m->hk_capture_active);
        }
    }
}

// A hotkey capture refuses a chord another command holds, exactly where the
// host's reader would drop one of the two ("Duplicate key", or a default
// key of a line the file leaves out, dropped in silence) or one press would
// fire both (a key of player 1's keyboard pad while player 1 plays on the
// keyboard): the file and label stay, the capture waits and shows who holds
// the chord. Whatever the capture writes, the host reads without a
// duplicate.
TEST_F(LauncherBinds, HotkeyCaptureRefusesAChordAnotherCommandHolds) {
    // The keyboard pad's keys come from SDL's keymap, set up with its video.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const struct {
        const char *name, *config;
        int hotkey;
        int32_t key;
        uint16_t modifiers;
        const char *refusal; // null: written
        int source = 0;      // player 1's input source
        int source2 = 0;     // player 2's
    } cases[] = {
        {"a load slot", "[KeyMap]\nLoad = F1, F2,F3,F4,F5\n", 9, SDLK_F5, 0,
         "F5 is already used by Load slot 5"},
        {"its own key", "[KeyMap]\nDisplayPerf = K\n", 9, SDLK_k, 0, nullptr},
        {"an overlay takes a slot's key", "[KeyMap]\nLoad = F1,F2,F3,F4,F5\n", 14, SDLK_F5, 0,
         nullptr},
        {"another modifier", "[KeyMap]\nSave = Shift+F1\nLoad = None\n", 9, SDLK_F1, 0, nullptr},
        {"the same modifier", "[KeyMap]\nSave = Shift+F1\n", 9, SDLK_F1, KMOD_LSHIFT,
         "Shift+F1 is already used by Save slot 1"},
        {"any case", "[keymap]\nreset = ctrl+r\n", 3, SDLK_r, KMOD_RCTRL,
         "Ctrl+R is already used by Reset"},
        {"a key the host has alone", "[KeyMap]\nToggleWidescreen = P\n", 3, SDLK_p, 0,
         "P is already used by Toggle widescreen"},
        {"a comment", "[KeyMap]\n# Turbo = K\nTurbo = Tab # K\n", 9, SDLK_k, 0, nullptr},
        {"another section", "[Graphics]\nTurbo = K\n[KeyMap]\n", 9, SDLK_k, 0, nullptr},
        {"a default of a line the file leaves out", "[KeyMap]\nSaveStateMenu = F11\n", 4, SDLK_F12,
         0, "F12 is already used by Rewind"},
        {"a line in place of the default", "[KeyMap]\nRewind = F8\n", 4, SDLK_F12, 0, nullptr},
        {"a keyboard pad key", "", 4, SDLK_x, 0, "X is already used by Player 1 A", 1},
        {"a keyboard pad key with Ctrl", "", 4, SDLK_x, KMOD_LCTRL, nullptr, 1},
        {"a keyboard pad key while on a gamepad", "", 4, SDLK_x, 0, nullptr, 2},
        {"a key of player 2's keyboard pad", "", 4, SDLK_x, 0, "X is already used by Player 2 A", 2,
         1},
        {"a key of player 2's pad while player 2 plays on a gamepad", "", 4, SDLK_x, 0, nullptr, 2,
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = loaded_snes(c.config);
        m->settings.player_source[0] = c.source;
        m->settings.player_source[1] = c.source2;
        launcher_model_begin_hk_capture(m.get(), c.hotkey);
        launcher_capture_key(m.get(), c.key, SDL_GetScancodeFromKey(c.key), c.modifiers, false);
        const char *refusal = launcher_capture_refusal(m.get());
        EXPECT_STREQ(refusal, c.refusal);
        EXPECT_EQ(m->hk_capture_active != 0, c.refusal != nullptr);
        if (c.refusal) {
            EXPECT_EQ(read_text_file(config), c.config);
        }
        testing::internal::CaptureStderr();
        ParseConfigFile(config.c_str());
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(messages.find("Duplicate key"), std::string::npos) << messages;
        launcher_model_cancel_hk_capture(m.get());
        unlink(config.c_str());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The refusal names a slot as the save-state browser numbers it, from 1:
// F5 is "Load slot 5" (the file saves/save4.sav), Shift+F10 "Save slot 10",
// for every slot key of both rows.
TEST_F(LauncherBinds, SlotKeysAreNamedAsTheSaveStateBrowserNumbersThem) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::string load = "Load = F1", save = "Save = Shift+F1";
    for (int n = 2; n <= 10; n++) {
        load += ",F" + std::to_string(n);
        save += ",Shift+F" + std::to_string(n);
    }
    const std::string text = "[KeyMap]\n" + load + "\n" + save + "\n";
    for (int n = 1; n <= 10; n++) {
        for (const bool saving : {false, true}) {
            const std::string key = (saving ? "Shift+F" : "F") + std::to_string(n);
            SCOPED_TRACE(key);
            auto m = loaded_snes(text);
            launcher_model_begin_hk_capture(m.get(), 9);
            const int32_t code = SDLK_F1 + n - 1;
            launcher_capture_key(m.get(), code, SDL_GetScancodeFromKey(code),
                                 saving ? KMOD_LSHIFT : 0, false);
            const char *refusal = launcher_capture_refusal(m.get());
            EXPECT_EQ(std::string(refusal ? refusal : ""), key + " is already used by " +
                                                               (saving ? "Save" : "Load") +
                                                               " slot " + std::to_string(n));
            launcher_model_cancel_hk_capture(m.get());
            unlink(config.c_str());
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A keyboard pad capture refuses a key that a hotkey or slot fires when it
// is pressed alone, from config.ini or as a default the host adds for a
// line the file leaves out: keybinds.ini and the label stay and the capture
// waits. A chord with the key, and the older controller line of [KeyMap],
// do not hold it.
TEST_F(LauncherBinds, KeyboardPadCaptureRefusesAKeyAHotkeyHolds) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const struct {
        const char *name, *config;
        SDL_Scancode key;
        const char *refusal; // null: written
        int source2 = 0;     // player 2's input source
    } cases[] = {
        {"a slot's default", "[KeyMap]\nTurbo = Tab\n", SDL_SCANCODE_F5,
         "F5 is already used by Load slot 5"},
        {"a hotkey of the file", "[KeyMap]\nTurbo = K\n", SDL_SCANCODE_K,
         "K is already used by Fast-forward"},
        {"a chord with it", "[KeyMap]\nReset = Ctrl+K\n", SDL_SCANCODE_K, nullptr},
        {"the older controller line", "[KeyMap]\nControls = K\n", SDL_SCANCODE_K, nullptr},
        // Player 2's defaults are player 1's keys: S is its X.
        {"player 2's pad on the keyboard", "", SDL_SCANCODE_S, "S is already used by Player 2 X",
         1},
        {"player 2's pad on a gamepad", "", SDL_SCANCODE_S, nullptr, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = loaded_snes(c.config);
        const std::string before = read_text_file(keybinds);
        m->settings.player_source[0] = 1;
        m->settings.player_source[1] = c.source2;
        launcher_model_begin_capture(m.get(), 0);
        launcher_capture_key(m.get(), SDL_GetKeyFromScancode(c.key), c.key, 0, false);
        EXPECT_STREQ(launcher_capture_refusal(m.get()), c.refusal);
        EXPECT_EQ(m->capture_active != 0, c.refusal != nullptr);
        EXPECT_EQ(virel_keybinds_get_button(1, 8), c.refusal ? SDL_SCANCODE_UP : c.key);
        EXPECT_STREQ(m->key_labels[0][0], c.refusal ? "Up" : SDL_GetScancodeName(c.key));
        const std::string written = read_text_file(keybinds);
        if (c.refusal)
            EXPECT_EQ(written, before);
        else
            EXPECT_NE(written.find(std::string("\nup      = ") + SDL_GetScancodeName(c.key) + "\n"),
                      std::string::npos)
                << written;
        launcher_model_cancel_capture(m.get());
        virel_keybinds_reset_player(1);
        unlink(keybinds.c_str());
        unlink(config.c_str());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A switch of a player to the keyboard is refused when one of its keyboard
// pad's keys, pressed alone, fires a hotkey or slot (from config.ini or a
// default the host adds), or, while the other player plays on the keyboard,
// moves the other pad; the line names the key, its button and the holder.
TEST_F(LauncherBinds, KeyboardSourceRefusedWhenAPadKeyHasAnotherCommand) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const struct {
        const char *name, *config;
        int player, other_source;
        const char *line; // null: the switch is free
    } cases[] = {
        {"the defaults", "", 1, 0, nullptr},
        {"a hotkey on a pad key", "[KeyMap]\nTurbo = X\n", 1, 0,
         "X (Player 1 A) is already used by Fast-forward"},
        {"a chord with a pad key", "[KeyMap]\nTurbo = Ctrl+X\n", 1, 0, nullptr},
        {"a slot key of player 2's pad", "[KeyMap]\nLoad = F1,F2,F3,F4,Left\n", 2, 0,
         "Left (Player 2 Left) is already used by Load slot 5"},
        {"the other pad on the keyboard", "", 2, 1, "X (Player 2 A) is already used by Player 1 A"},
        {"the other pad on a gamepad", "", 2, 2, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = loaded_snes(c.config);
        m->settings.player_source[2 - c.player] = c.other_source;
        char line[160] = "";
        EXPECT_EQ(launcher_binds_keyboard_source_taken(m.get(), c.player, line, sizeof line),
                  c.line != nullptr);
        if (c.line) {
            EXPECT_STREQ(line, c.line);
        }
        unlink(config.c_str());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The same rule for both players' sources changed at once (Restore
// Defaults): judged for each player the change brings to the keyboard, with
// the other pad counting when the change has both on it; a player left on
// the keyboard adds nothing.
TEST_F(LauncherBinds, SourcesChangeRefusedWhenItBringsAClash) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const struct {
        const char *name, *config;
        int32_t now[2], next[2];
        const char *line; // null: the change is free
    } cases[] = {
        {"player 1 back on the keyboard onto a hotkey",
         "[KeyMap]\nPauseDimmed = Left\n",
         {0, 0},
         {1, 0},
         "Left (Player 1 Left) is already used by Pause (dimmed)"},
        {"player 1 left on the keyboard",
         "[KeyMap]\nPauseDimmed = Left\n",
         {1, 0},
         {1, 0},
         nullptr},
        {"player 1 to a gamepad", "[KeyMap]\nPauseDimmed = Left\n", {0, 0}, {2, 0}, nullptr},
        {"both to the keyboard on the same keys",
         "",
         {0, 0},
         {1, 1},
         "X (Player 1 A) is already used by Player 2 A"},
        {"player 2 joins player 1",
         "",
         {1, 0},
         {1, 1},
         "X (Player 2 A) is already used by Player 1 A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = loaded_snes(c.config);
        for (int p = 0; p < 2; p++) m->settings.player_source[p] = c.now[p];
        char line[160] = "";
        EXPECT_EQ(launcher_binds_sources_taken(m.get(), c.next, line, sizeof line),
                  c.line != nullptr);
        if (c.line) {
            EXPECT_STREQ(line, c.line);
        }
        unlink(config.c_str());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A pad capture under SNES refuses an input a host command of [GamepadMap]
// uses on the same pad; the buttons of the player's own map may share one
// (a swap, Auto Map), and the other pad's inputs and chords are others.
TEST_F(LauncherBinds, PadCaptureRefusesAnInputAHostCommandUses) {
    const struct {
        const char *name, *config;
        int player, button, kind, code, value;
        const char *line; // null: free
    } cases[] = {
        {"a host command", "[GamepadMap]\nTurbo = R2\n", 1, 8, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
         1, "R2 is already used by Fast-forward"},
        {"under another name", "[GamepadMap]\nLoad = Y, L1\n", 1, 9, 1,
         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, "L1 is already used by Load slot 2"},
        {"another button of the map", "", 1, 4, 1, SDL_CONTROLLER_BUTTON_A, 0, nullptr},
        {"the other pad", "[GamepadMap]\nTurbo = R2\n", 2, 8, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
         1, nullptr},
        {"player 2's own", "[GamepadMap]\nControlsP2 = Guide\nTurbo = Guide\n", 2, 3, 1,
         SDL_CONTROLLER_BUTTON_GUIDE, 0, nullptr},
        {"a chord of it", "[GamepadMap]\nLoad = L2+Guide\n", 1, 0, 1, SDL_CONTROLLER_BUTTON_GUIDE,
         0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = loaded_snes(c.config);
        char line[160] = "";
        EXPECT_EQ(launcher_binds_pad_input_taken(m.get(), c.player, c.button, c.kind, c.code,
                                                 c.value, line, sizeof line),
                  c.line != nullptr);
        if (c.line) {
            EXPECT_STREQ(line, c.line);
        }
        unlink(config.c_str());
    }
}

TEST_F(LauncherBinds, WithoutAConfigPathItIsConfigIniInTheWorkingFolder) {
    write_text_file("config.ini", "[KeyMap]\nReset = F6\n[GamepadMap]\nControls = X\n");
    auto m = model_with(&kSystemProfileSnes);
    launcher_binds_load(m.get(), "", nullptr);
    EXPECT_STREQ(m->hotkey_labels[1], "F6");
    EXPECT_STREQ(m->pad_labels[0][0], "X");
    launcher_binds_set_hotkey(m.get(), 2, host_keys_keycode_from_name("F4"), 0);
    EXPECT_NE(read_text_file("config.ini").find("Pause = F4\n"), std::string::npos);
    unlink("config.ini");
}

} // namespace

// Runs the tests from a copy of this program in a temporary folder (see the
// top of the file), unless this already is that copy.
int main(int argc, char **argv) {
    if (getenv(kBesideVariable)) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    TempDir folder;
    const std::string copy = folder.file("launcher_binds_test");
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error ||
        (link(self.c_str(), copy.c_str()) != 0 && !std::filesystem::copy_file(self, copy, error))) {
        fprintf(stderr, "cannot copy the test program to %s\n", copy.c_str());
        return 1;
    }
    const std::string work = folder.file("work");
    mkdir(work.c_str(), 0755);
    std::vector<std::string> args = {copy};
    for (int i = 1; i < argc; i++) args.push_back(argv[i]);
    ChildOptions options;
    options.cwd = work;
    options.set = {{kBesideVariable, "1"}};
    options.time_limit_seconds = 300;
    ChildRun run = run_child(args, options);
    fputs(run.out.c_str(), stdout);
    fputs(run.err.c_str(), stderr);
    if (run.exit_code == 0 && !folder_entries(work).empty()) {
        fprintf(stderr, "files left in the working folder\n");
        return 1;
    }
    return run.exit_code == -1 ? 1 : run.exit_code;
}
