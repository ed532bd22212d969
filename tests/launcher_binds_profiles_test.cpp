// The binding facade under the console profiles with binding files of their
// own (PlayStation, N64, NES, Genesis, Game Boy): models built the way the
// program builds them (by system name), players and pads set through the
// model's source operation, and every change checked in the real files and
// in the model's labels. Each test runs in a temporary working folder.
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/vxl_n64_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Marker that the expected generic pad names put before the tail of a GUID. For GUID
// "0123456789AB" with no name, the first test expects "Controller ", then this marker, then
// "456789AB", the GUID's last eight characters.
const char kEllipsis[] = "\xE2\x80\xA6";

// Fixture that gives each test an empty temporary folder as its working folder. The relative files
// the profiles write (input.ini, keybinds.ini, settings.ini, runtime_prefs.ini) land there, where
// files() can see all of them.
class BindsProfiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The working folder moves into dir before any test body runs. config_path names
        // config.ini there, but the fixture itself never creates that file.
        cwd_.emplace(dir.path());
        config_path = dir.file("config.ini");
    }
    void TearDown() override {
        // The facade is loaded again with no model and no paths while the working folder is still
        // dir. Only after that does cwd_ restore the previous folder.
        launcher_binds_load(nullptr, nullptr, nullptr);
        cwd_.reset();
    }

    // A model of the system, its bindings loaded from `binds` in the folder
    // (the profile's default file when empty).
    std::unique_ptr<LauncherModel> load(const char *system, const std::string &binds = "",
                                        int host_bindings = 0) {
        // The config is zeroed, so every field except the ones set here starts at 0. player_count
        // 8 matches the eight player rows that the tests check in the label tables.
        RedavaLauncherCConfig config = {};
        config.system_name = system;
        config.player_count = 8;
        config.host_bindings = host_bindings;
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &config, nullptr);
        // Set after launcher_model_init, so it replaces whatever value init chose for multitap.
        m->settings.multitap = 1;
        // binds_path is a member so the pointer handed to launcher_binds_load stays valid after
        // this function returns, and the N64 test can read it back. An empty name leaves it empty,
        // and null is passed instead.
        binds_path = binds.empty() ? "" : dir.file(binds);
        launcher_binds_load(m.get(), config_path.c_str(),
                            binds.empty() ? nullptr : binds_path.c_str());
        return m;
    }

    // Every file of the folder with its bytes.
    std::map<std::string, std::string> files() const {
        // Snapshot of the whole folder, mapping each name to its contents. Two equal snapshots
        // mean no file was added, removed or rewritten with other bytes, which is how the
        // no-change tests compare.
        std::map<std::string, std::string> out;
        for (const std::string &name : folder_entries(dir.path()))
            out[name] = read_text_file(dir.file(name));
        return out;
    }

    TempDir dir;
    // binds_path holds the bindings file of the latest load() call, or is empty when the profile's
    // default file was used.
    std::string config_path, binds_path;

  private:
    // Optional so the change of working folder can begin in SetUp, after dir exists, and end
    // explicitly in TearDown.
    std::optional<ScopedCwd> cwd_;
};

// Source 2 is the gamepad source in these tests: deleting a pad turns a player's source to 1, the
// keyboard. index is the 0-based player, and instance 0 is what the sync tests show for an
// unplugged pad.
void plug(LauncherModel *m, int index, const char *guid, const char *name = "", int instance = 0) {
    launcher_model_set_source(m, index, 2, instance, name, guid);
}

// Whether a line of the text reads "<key> = <value>", with any spaces
// around the "=".
bool has_key_line(const std::string &text, const std::string &key, const std::string &value) {
    // Only the first "=" splits the line, so a value may itself contain "=". Only spaces are
    // trimmed: "deadzone  =  100" matches ("deadzone", "100"), but a tab, a trailing space or a
    // "\r" after the value does not.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string left = line.substr(0, equals), right = line.substr(equals + 1);
        // If the key is all spaces, find_last_not_of returns npos and npos + 1 wraps to 0, which
        // empties it. An all-space value likewise erases to empty.
        left.erase(left.find_last_not_of(' ') + 1);
        right.erase(0, right.find_first_not_of(' '));
        if (left == key && right == value) return true;
    }
    return false;
}

LauncherGamepadInfo pad(uint32_t instance, const char *guid, const char *name) {
    LauncherGamepadInfo info = {};
    info.instance_id = instance;
    // snprintf cuts a longer GUID or name to the size of the field and always terminates it.
    snprintf(info.guid, sizeof(info.guid), "%s", guid);
    snprintf(info.name, sizeof(info.name), "%s", name);
    return info;
}

TEST_F(BindsProfiles, PsxNamesPadsByDefaultAndDeletingMovesItsPlayersToKeyboard) {
    auto m = load("PLAYSTATION", "keys.ini");
    EXPECT_STREQ(m->key_labels[0][0], "Up");
    EXPECT_STREQ(m->alt_key_labels[0][0], "(unbound)");
    EXPECT_STREQ(m->key_labels[7][0], "(unbound)"); // the file has five players

    // Players 1 and 3 share one GUID. Player 2's GUID is only five characters and is shown whole,
    // and player 4 brings its own device name.
    plug(m.get(), 0, "0123456789AB");
    plug(m.get(), 1, "ABCDE");
    plug(m.get(), 2, "0123456789AB", "Gamepad");
    plug(m.get(), 3, "FFFF0000FFFF", "Arcade Stick");
    launcher_binds_hydrate_psx_pad_names(m.get());
    EXPECT_EQ(std::string(m->pad_names[0]), std::string("Controller ") + kEllipsis + "456789AB");
    EXPECT_STREQ(m->pad_names[1], "Controller ABCDE");
    // Player 3's device name "Gamepad" does not survive: player 3 gets the same generic name as
    // player 1, while "Arcade Stick" is kept.
    EXPECT_STREQ(m->pad_names[2], m->pad_names[0]);
    EXPECT_STREQ(m->pad_names[3], "Arcade Stick");

    // Saving writes the pad's profile into input.ini beside the keys file.
    m->settings.deadzone[0] = 140;
    // The argument is a 1-based player. Player 1 saves the shared pad, whose deadzone of 140 is
    // stored as 100, and player 4 saves "Arcade Stick"; two GUIDs make the known count 2.
    launcher_binds_save_psx_gamepad(m.get(), 1);
    launcher_binds_save_psx_gamepad(m.get(), 4);
    const std::string store = read_text_file(dir.file("input.ini"));
    EXPECT_TRUE(has_key_line(store, "deadzone", "100")) << store;
    EXPECT_NE(store.find("Arcade Stick"), std::string::npos) << store;
    EXPECT_EQ(launcher_binds_psx_known_count(), 2);
    char guid[40], name[64];
    // Here index 1 gives the "Arcade Stick" entry and the call returns 1.
    EXPECT_EQ(launcher_binds_psx_known_at(1, guid, sizeof(guid), name, sizeof(name)), 1);
    EXPECT_STREQ(name, "Arcade Stick");

    launcher_binds_rename_psx_gamepad(m.get(), 1, "Left hand");
    EXPECT_STREQ(m->pad_names[0], "Left hand");
    // The rename marks this GUID's name as custom, while an empty GUID reports 0.
    EXPECT_EQ(launcher_binds_psx_name_is_custom("0123456789AB"), 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
    // Both the empty name and the name with a line break are refused, so the earlier custom name
    // stays.
    launcher_binds_rename_psx_gamepad(m.get(), 1, "");
    launcher_binds_rename_psx_gamepad(m.get(), 1, "two\nlines");
    EXPECT_STREQ(m->pad_names[0], "Left hand");

    // Players 1 and 3 shared the pad: both go to the keyboard.
    launcher_binds_delete_psx_gamepad(m.get(), 1);
    EXPECT_EQ(m->settings.player_source[0], 1);
    EXPECT_EQ(m->settings.player_source[2], 1);
    // Players 2 and 4 keep source 2. The deleted profile leaves the store, which drops the count
    // to 1 and removes its name from input.ini.
    EXPECT_EQ(m->settings.player_source[1], 2);
    EXPECT_EQ(m->settings.player_source[3], 2);
    EXPECT_EQ(launcher_binds_psx_known_count(), 1);
    EXPECT_EQ(read_text_file(dir.file("input.ini")).find("Left hand"), std::string::npos);
}

TEST_F(BindsProfiles, PsxSyncGivesDistinctPadsKeepsUnpluggedOnesAndFallsBackOffline) {
    auto m = load("PLAYSTATION");
    // The first pad has no GUID and is passed over; the other two have distinct GUIDs.
    LauncherGamepadInfo pads[3] = {pad(4, "", "No id"), pad(7, "AAAA1111", "Pad A"),
                                   pad(9, "BBBB2222", "Pad B")};
    launcher_model_set_source(m.get(), 0, 2, 0, nullptr, "");
    launcher_model_set_source(m.get(), 1, 2, 0, nullptr, "");
    // The GUIDs are cleared by hand so that the sync has to choose a pad for both players.
    m->settings.pad_guid[0][0] = m->settings.pad_guid[1][0] = 0;
    // Players 1 and 2 get distinct pads in order, AAAA1111 and then BBBB2222 (instance 9), and the
    // GUID-less pad is skipped. The sync also writes the names it sees into input.ini.
    launcher_binds_sync_psx_pad_sources(m.get(), pads, 3);
    EXPECT_STREQ(m->settings.pad_guid[0], "AAAA1111");
    EXPECT_STREQ(m->settings.pad_guid[1], "BBBB2222");
    EXPECT_EQ(m->pad_instance_ids[1], 9);
    launcher_binds_sync_psx_pad_sources(m.get(), pads, 3); // names remembered
    EXPECT_STREQ(m->pad_names[0], "Pad A");
    EXPECT_NE(read_text_file(dir.file("input.ini")).find("Pad B"), std::string::npos);

    // Unplugged: GUID and name stay, the instance id becomes 0.
    launcher_binds_sync_psx_pad_sources(m.get(), pads, 1);
    EXPECT_STREQ(m->settings.pad_guid[1], "BBBB2222");
    EXPECT_STREQ(m->pad_names[1], "Pad B");
    EXPECT_EQ(m->pad_instance_ids[1], 0);

    // A custom name wins over the device's own.
    launcher_binds_rename_psx_gamepad(m.get(), 1, "Mine");
    launcher_binds_sync_psx_pad_sources(m.get(), pads, 3);
    EXPECT_STREQ(m->pad_names[0], "Mine");
    EXPECT_EQ(m->pad_instance_ids[0], 7);

    // No pad connected: a new gamepad player takes a stored profile no one
    // else holds, offline.
    launcher_model_set_source(m.get(), 2, 2, 0, nullptr, "");
    m->settings.pad_guid[2][0] = 0;
    launcher_model_set_source(m.get(), 1, 1, 0, nullptr, nullptr);
    launcher_binds_sync_psx_pad_sources(m.get(), nullptr, 0);
    EXPECT_STREQ(m->settings.pad_guid[2], "BBBB2222");
    EXPECT_STREQ(m->pad_names[2], "Pad B");
    EXPECT_EQ(m->pad_instance_ids[2], 0);
}

TEST_F(BindsProfiles, PsxPrepareLaunchWritesAProfilePerGamepadPlayer) {
    auto m = load("PLAYSTATION");
    LauncherGamepadInfo pads[2] = {pad(3, "AAAA1111", "Pad A"), pad(5, "BBBB2222", "Gamepad")};
    // Players 1, 2 and 4 go onto gamepads with no GUID, and player 3 keeps what load() gave it.
    for (int i : {0, 1, 3}) {
        launcher_model_set_source(m.get(), i, 2, 0, nullptr, "");
        m->settings.pad_guid[i][0] = 0;
    }
    // The stored value is clamped: -20 becomes 0 in the profile, as the deadzone check below
    // shows.
    m->settings.deadzone[1] = -20;
    launcher_binds_prepare_psx_launch(m.get(), pads, 2);
    EXPECT_STREQ(m->settings.pad_guid[0], "AAAA1111");
    EXPECT_STREQ(m->settings.pad_guid[1], "BBBB2222");
    EXPECT_STREQ(m->settings.pad_guid[3], "AAAA1111"); // all used: the first pad
    EXPECT_EQ(launcher_binds_psx_known_count(), 2);
    const std::string store = read_text_file(dir.file("input.ini"));
    EXPECT_NE(store.find("Pad A"), std::string::npos) << store;
    // The device name "Gamepad" is not stored. The profile gets the generic "Controller" name
    // built from the GUID instead.
    EXPECT_NE(store.find(std::string("Controller ") + kEllipsis + "BBBB2222"), std::string::npos)
        << store;
    EXPECT_TRUE(has_key_line(store, "deadzone", "0")) << store;

    // Pad captures go to the store by GUID; a reset takes the pad's
    // defaults, or the keyboard's for a player without a pad.
    launcher_binds_set_pad_button(m.get(), 2, 6, 1, 3, 0);
    EXPECT_STREQ(m->pad_labels[1][6], "y");
    const std::string label = m->pad_labels[1][6];
    launcher_binds_reset_player(m.get(), 2);
    EXPECT_STRNE(m->pad_labels[1][6], label.c_str());
    // Slot 1 is the second key of button 4, shown as the alternate "Q". set_button then fills the
    // first slot, and keybinds.ini lists the first slot first, as "R, Q".
    launcher_binds_set_button_slot(m.get(), 3, 4, 1, 20);
    EXPECT_STREQ(m->alt_key_labels[2][4], "Q");
    launcher_binds_set_button(m.get(), 3, 4, 21);
    EXPECT_STREQ(m->key_labels[2][4], "R");
    EXPECT_NE(read_text_file(dir.file("keybinds.ini")).find("R, Q"), std::string::npos);
    // Player 3 has no pad, so the reset takes the keyboard defaults and clears the alternate key.
    launcher_binds_reset_player(m.get(), 3);
    EXPECT_STREQ(m->alt_key_labels[2][4], "(unbound)");
}

TEST_F(BindsProfiles, N64WritesInputCfgDevicesAndRebuildsEveryPlayer) {
    auto m = load("NINTENDO 64", "n64.cfg");
    const std::string cfg = binds_path;
    plug(m.get(), 1, "CAFE0001", "Stick");
    int kind, code;
    // A pad axis with a negative value: kind 4; a clear: kind 0, -1.
    launcher_binds_set_pad_button(m.get(), 2, 14, 2, 1, -1);
    // vxl_n64_binds_get takes a 0-based device, so player 2's pad is device 1. Slot 0 is the ".0"
    // of "pad.STICK_UP.0", and value -1 makes the kind axis-minus.
    vxl_n64_binds_get(cfg.c_str(), 1, 14, 0, &kind, &code);
    EXPECT_EQ(kind, kVxlN64AxisMinus);
    EXPECT_EQ(code, 1);
    EXPECT_NE(read_text_file(cfg).find("pad.STICK_UP.0=axis-:1"), std::string::npos);
    EXPECT_STREQ(m->pad_labels[1][14], "lefty-");
    // Kind 1 with code 2 makes button 0 a plain pad button.
    launcher_binds_set_pad_button(m.get(), 2, 0, 1, 2, 0);
    vxl_n64_binds_get(cfg.c_str(), 1, 0, 0, &kind, &code);
    EXPECT_EQ(kind, kVxlN64Button);
    launcher_binds_set_pad_button(m.get(), 2, 14, 0, 0, 0);
    vxl_n64_binds_get(cfg.c_str(), 1, 14, 0, &kind, &code);
    EXPECT_EQ(kind, kVxlN64None);
    EXPECT_EQ(code, -1);
    // The capture also stored player 2's pad profile, with the name "Stick", in input.ini.
    EXPECT_NE(read_text_file(dir.file("input.ini")).find("Stick"), std::string::npos);

    // set_field: kind 1 is always the keyboard; other kinds follow the
    // player's source.
    const struct { int player, kind, device; } fields[] = {{2, 1, 0}, {2, 5, 1}, {1, 5, 0}};
    // Traced through the cases: player 2 with kind 1 lands on device 0; player 2 with kind 5 lands
    // on device 1, its pad; player 1, who is not on a pad, lands on device 0 with kind 5. Each
    // case clears its field afterwards (kind 0, code -1), so the next one starts empty.
    for (const auto &f : fields) {
        launcher_binds_set_field(m.get(), f.player, 3, 1, f.kind, 9);
        vxl_n64_binds_get(cfg.c_str(), f.device, 3, 1, &kind, &code);
        EXPECT_EQ(kind, f.kind) << f.player << " " << f.kind;
        EXPECT_EQ(code, 9);
        launcher_binds_set_field(m.get(), f.player, 3, 1, 0, -1);
    }

    // A key capture shows on every player.
    launcher_binds_set_button(m.get(), 5, 2, 4);
    for (int p = 0; p < 8; p++) EXPECT_STREQ(m->key_labels[p][2], "A") << p;
    launcher_binds_reset_player(m.get(), 1);
    for (int p = 0; p < 8; p++) EXPECT_STRNE(m->key_labels[p][2], "A") << p;

    // Save, rename and delete take a 1-based player. Deleting player 2's pad moves that player to
    // the keyboard and removes "Blue" from input.ini.
    launcher_binds_save_n64_gamepad(m.get(), 2);
    launcher_binds_rename_n64_gamepad(m.get(), 2, "Blue");
    EXPECT_NE(read_text_file(dir.file("input.ini")).find("Blue"), std::string::npos);
    launcher_binds_delete_n64_gamepad(m.get(), 2);
    EXPECT_EQ(m->settings.player_source[1], 1);
    EXPECT_EQ(read_text_file(dir.file("input.ini")).find("Blue"), std::string::npos);
}

TEST_F(BindsProfiles, NesUsesItsFileUnlessTheHostKeepsTheBindings) {
    // The [zapper] section turns the mouse flag off, and player 1's "a" key is Q, which the model
    // shows at button 4.
    write_text_file(dir.file("keybinds.ini"), "[zapper]\nmouse = false\n[player1]\na = Q\n");
    auto m = load("NINTENDO ENTERTAINMENT SYSTEM");
    EXPECT_EQ(m->light_gun_follows_mouse, 0);
    EXPECT_EQ(m->light_gun_crosshair, 1);
    EXPECT_STREQ(m->key_labels[0][4], "Q");
    launcher_binds_set_button(m.get(), 2, 5, 4);
    EXPECT_STREQ(m->key_labels[1][5], "A");
    // Camera action 11 is bound to key 20 ("Q") and is written into keybinds.ini as the toggle
    // line.
    launcher_binds_set_camera(m.get(), 11, 20);
    EXPECT_STREQ(m->camera_labels[11], "Q");
    EXPECT_NE(read_text_file(dir.file("keybinds.ini")).find("toggle = Q"), std::string::npos);
    launcher_binds_reset_camera(m.get());
    EXPECT_STRNE(m->camera_labels[11], "Q");
    launcher_binds_reset_player(m.get(), 1);
    EXPECT_STRNE(m->key_labels[0][4], "Q");

    // The host keeps the bindings: no file is opened, the flags come from
    // the settings.
    unlink(dir.file("keybinds.ini").c_str());
    // A new model with host_bindings 1, and with the overrides set both in the settings passed to
    // init and in m->settings after init.
    RedavaLauncherCConfig config = {};
    config.system_name = "NINTENDO ENTERTAINMENT SYSTEM";
    config.host_bindings = 1;
    RedavaLauncherCSettings settings = {};
    settings.light_gun_mouse_override = -1;
    settings.light_gun_crosshair_override = 0;
    m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &config, nullptr);
    m->settings.light_gun_mouse_override = -1;
    m->settings.light_gun_crosshair_override = 0;
    // "~" marks the cell so that any write to it would show. The mark survives every call below,
    // and no keybinds.ini appears.
    strcpy(m->key_labels[0][0], "~");
    launcher_binds_load(m.get(), config_path.c_str(), nullptr);
    // With no file read, mouse override -1 gives follows-mouse 0 and crosshair override 0 gives
    // crosshair 1.
    EXPECT_EQ(m->light_gun_follows_mouse, 0);
    EXPECT_EQ(m->light_gun_crosshair, 1);
    launcher_binds_set_button(m.get(), 1, 0, 4);
    launcher_binds_set_camera(m.get(), 0, 4);
    launcher_binds_reset_player(m.get(), 1);
    launcher_binds_reset_camera(m.get());
    EXPECT_STREQ(m->key_labels[0][0], "~");
    EXPECT_FALSE(file_exists(dir.file("keybinds.ini")));
}

TEST_F(BindsProfiles, GenesisAndGameBoyLabels) {
    auto m = load("SEGA GENESIS");
    // Kind 2 (an axis) with code 0 and value -1 shows as "leftx-".
    launcher_binds_set_pad_button(m.get(), 2, 4, 2, 0, -1);
    EXPECT_STREQ(m->pad_labels[1][4], "leftx-");
    launcher_binds_set_pad_button(m.get(), 1, 5, 1, 1, 0);
    EXPECT_STREQ(m->pad_labels[0][5], "b");
    launcher_binds_set_button(m.get(), 1, 0, 20);
    EXPECT_STREQ(m->key_labels[0][0], "Q");
    EXPECT_NE(read_text_file(dir.file("settings.ini")).find("pad.A = axis:0:-"), std::string::npos);
    launcher_binds_reset_player(m.get(), 2);
    EXPECT_STRNE(m->pad_labels[1][4], "leftx-");

    // "gb": player 1 only; "gbc" is served alike.
    for (const char *system : {"GAME BOY", "GAME BOY COLOR"}) {
        // The file is removed on each pass so the check below sees only this profile's writes.
        unlink(dir.file("runtime_prefs.ini").c_str());
        m = load(system);
        strcpy(m->key_labels[1][0], "~");
        // A write for player 2 is ignored here: the marked cell stays and runtime_prefs.ini is not
        // created.
        launcher_binds_set_button_slot(m.get(), 2, 0, 0, 20);
        EXPECT_STREQ(m->key_labels[1][0], "~");
        EXPECT_FALSE(file_exists(dir.file("runtime_prefs.ini")));
        // Button 7 in slot 1 is written as "keyboard.select.1=key:20", with the slot as the line's
        // suffix.
        launcher_binds_set_button_slot(m.get(), 1, 7, 1, 20);
        EXPECT_STREQ(m->alt_key_labels[0][7], "Q") << system;
        EXPECT_NE(read_text_file(dir.file("runtime_prefs.ini")).find("keyboard.select.1=key:20"),
                  std::string::npos);
    }
}

// Out-of-range players, buttons and actions, and players without a pad,
// change neither a file nor a label.
TEST_F(BindsProfiles, IgnoredArgumentsChangeNothing) {
    using Op = std::function<void(LauncherModel *)>;
    // Each case names a profile, a text for failure messages, and a call that must do nothing, for
    // example player 9 of eight, player 0, Genesis player 3 or Game Boy player 2.
    const struct {
        const char *system;
        const char *what;
        Op op;
    } cases[] = {
        {"PLAYSTATION", "slot player 9",
         [](LauncherModel *m) { launcher_binds_set_button_slot(m, 9, 0, 0, 4); }},
        {"PLAYSTATION", "slot action 24",
         [](LauncherModel *m) { launcher_binds_set_button_slot(m, 1, 24, 0, 4); }},
        {"PLAYSTATION", "pad without GUID",
         [](LauncherModel *m) { launcher_binds_set_pad_button(m, 1, 0, 1, 0, 0); }},
        {"PLAYSTATION", "pad button 24",
         [](LauncherModel *m) { launcher_binds_set_pad_button(m, 2, 24, 1, 0, 0); }},
        {"PLAYSTATION", "reset player 0",
         [](LauncherModel *m) { launcher_binds_reset_player(m, 0); }},
        {"NINTENDO 64", "key input 18",
         [](LauncherModel *m) { launcher_binds_set_button(m, 1, 18, 4); }},
        {"NINTENDO 64", "field player 9",
         [](LauncherModel *m) { launcher_binds_set_field(m, 9, 0, 0, 1, 4); }},
        {"NINTENDO 64", "pad input 18",
         [](LauncherModel *m) { launcher_binds_set_pad_button(m, 2, 18, 1, 0, 0); }},
        {"NINTENDO ENTERTAINMENT SYSTEM", "button 8",
         [](LauncherModel *m) { launcher_binds_set_button(m, 1, 8, 4); }},
        {"NINTENDO ENTERTAINMENT SYSTEM", "camera 12",
         [](LauncherModel *m) { launcher_binds_set_camera(m, 12, 4); }},
        {"SEGA GENESIS", "key player 3",
         [](LauncherModel *m) { launcher_binds_set_button(m, 3, 0, 4); }},
        {"SEGA GENESIS", "pad button 12",
         [](LauncherModel *m) { launcher_binds_set_pad_button(m, 1, 12, 1, 0, 0); }},
        {"SEGA GENESIS", "reset player 3",
         [](LauncherModel *m) { launcher_binds_reset_player(m, 3); }},
        {"GAME BOY", "action 8",
         [](LauncherModel *m) { launcher_binds_set_button_slot(m, 1, 8, 0, 4); }},
        {"GAME BOY", "reset player 2", [](LauncherModel *m) { launcher_binds_reset_player(m, 2); }},
    };
    for (const auto &c : cases) {
        auto m = load(c.system);
        launcher_binds_set_button(m.get(), 1, 0, 20); // makes the files exist
        // Player 2 is on a pad and has one capture, so the pad stores exist too and a stray write
        // to them would show.
        plug(m.get(), 1, "CAFE0002", "Pad");
        launcher_binds_set_pad_button(m.get(), 2, 0, 1, 0, 0);
        const auto before = files();
        // The model is copied before the call so the label tables can be compared byte for byte
        // afterwards. memcmp covers the whole arrays, including the bytes after each terminator.
        auto copy = std::make_unique<LauncherModel>(*m);
        c.op(m.get());
        EXPECT_EQ(files(), before) << c.system << ": " << c.what;
        EXPECT_EQ(memcmp(m->key_labels, copy->key_labels, sizeof(m->key_labels)), 0) << c.what;
        EXPECT_EQ(memcmp(m->alt_key_labels, copy->alt_key_labels, sizeof(m->alt_key_labels)), 0)
            << c.what;
        EXPECT_EQ(memcmp(m->pad_labels, copy->pad_labels, sizeof(m->pad_labels)), 0) << c.what;
        EXPECT_EQ(memcmp(m->camera_labels, copy->camera_labels, sizeof(m->camera_labels)), 0)
            << c.what;
        // Every file is removed so that the next case's load starts from an empty folder.
        for (const auto &entry : before) unlink(dir.file(entry.first).c_str());
    }
}

// Under the SNES profile these operations return at once: no file of the
// folder changes and no pad store appears.
TEST_F(BindsProfiles, SnesLeavesTheOtherProfilesFilesAlone) {
    // Files whose names the other profiles use are filled with content, so any rewrite or
    // truncation would change the snapshot.
    write_text_file(dir.file("input.ini"), "[mapping]\na = b\n");
    write_text_file(dir.file("input.cfg"), "kb.A.0=key:4\n");
    write_text_file(dir.file("keybinds.ini"), "[player1]\na = Q\n");
    auto m = load("SUPER NINTENDO", "keybinds.ini");
    plug(m.get(), 0, "CAFE0003", "Pad");
    plug(m.get(), 2, "CAFE0004", "Pad");
    const auto before = files();
    LauncherGamepadInfo pads[1] = {pad(2, "CAFE0005", "Other")};
    launcher_binds_sync_psx_pad_sources(m.get(), pads, 1);
    launcher_binds_prepare_psx_launch(m.get(), pads, 1);
    launcher_binds_hydrate_psx_pad_names(m.get());
    launcher_binds_apply_psx_pad_profile(m.get(), 0);
    launcher_binds_save_psx_gamepad(m.get(), 1);
    launcher_binds_rename_psx_gamepad(m.get(), 1, "X");
    launcher_binds_save_psx_keyboard(m.get(), 1);
    launcher_binds_save_n64_gamepad(m.get(), 1);
    launcher_binds_rename_n64_gamepad(m.get(), 1, "X");
    launcher_binds_set_field(m.get(), 1, 0, 0, 1, 4);
    launcher_binds_set_button_slot(m.get(), 1, 0, 1, 4);
    launcher_binds_set_camera(m.get(), 0, 4);
    launcher_binds_reset_camera(m.get());
    launcher_binds_delete_psx_gamepad(m.get(), 1);
    launcher_binds_delete_n64_gamepad(m.get(), 3);
    // Even though input.ini exists, the PlayStation store reports nothing under SNES, and player 3
    // keeps its pad after the N64 delete.
    EXPECT_EQ(launcher_binds_psx_known_count(), 0);
    EXPECT_EQ(launcher_binds_psx_name_is_custom("CAFE0003"), 0);
    EXPECT_EQ(files(), before);
    EXPECT_STREQ(m->pad_names[0], "Pad");
    EXPECT_EQ(m->settings.player_source[2], 2);
}

} // namespace
