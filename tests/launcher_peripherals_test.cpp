// Launcher peripherals and media options: memory-card answers and inspection,
// the multitap and visible players, Transfer Pak ports with an inspection hook
// defined here, solar texts, the capability gates, and the battery save
// imported and cleared on real files.
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The model keeps only the profile pointer, so the profile must outlive it; psx in the multitap
// test is a local that lasts the whole test.
std::unique_ptr<LauncherModel> model_for(const LauncherSystemProfile *profile) {
    auto m = std::make_unique<LauncherModel>();
    m->system_profile = profile;
    m->player_count = 2;
    return m;
}

// Differs from the SNES profile only in its id, and under it the multitap toggle takes effect,
// while under the SNES profile it does not.
LauncherSystemProfile psx_profile() {
    LauncherSystemProfile p = kSystemProfileSnes;
    p.profile_id = "psx";
    return p;
}

// Host hook: refuses any path containing "bad"; otherwise it sets the valid flag in byte 0 and
// ones at bytes 4 and 6, which the model reports as 0x5 blocks used.
int inspect_card(const char *path, void *result) {
    if (strstr(path, "bad")) return 0;
    auto *bytes = static_cast<uint8_t *>(result);
    bytes[0] = 1;     // valid
    bytes[4] = 1;     // block 1
    bytes[4 + 2] = 1; // block 3
    return 1;
}

TEST(LauncherPeripherals, MemoryCardAnswers) {
    auto m = model_for(&kSystemProfileSnes);
    // Without a hook, slots 0 and 1 answer 37 and 9, slot 2 answers 0, and a null model answers 0.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 37);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 9);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 2), 0);
    EXPECT_EQ(launcher_model_memcard_blocks_used(nullptr, 0), 0);
    m->memcard_inspect_hook = inspect_card;
    // Once a hook is set, a slot whose card has not been inspected answers 0.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0) << "the host inspects cards";
    launcher_model_set_memcard_path(m.get(), 1, "card.mcd");
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0x5);
    EXPECT_EQ(m->memcard_valid[1], 1);
    // A card the hook refuses keeps its path but is marked as not inspected.
    launcher_model_set_memcard_path(m.get(), 1, "bad.mcd");
    EXPECT_EQ(m->memcard_inspected[1], 0);
    EXPECT_STREQ(m->settings.memcard_paths[1], "bad.mcd");
    launcher_model_toggle_memcard(m.get(), 0);
    EXPECT_EQ(m->settings.memcard_inserted[0], 1);

    // A new card is written whole; without a host hook its slot answers 0.
    TempDir dir;
    m->memcard_inspect_hook = nullptr;
    const std::string card = dir.file("new.mcd");
    // The new card is 128 KiB, and its path is recorded for slot 0.
    launcher_model_new_memcard(m.get(), 0, card.c_str());
    struct stat st;
    ASSERT_EQ(stat(card.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 128 * 1024);
    EXPECT_STREQ(m->settings.memcard_paths[0], card.c_str());
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);
    // A card that cannot be written changes nothing.
    launcher_model_new_memcard(m.get(), 1, dir.file("missing/x.mcd").c_str());
    EXPECT_STREQ(m->settings.memcard_paths[1], "bad.mcd");
}

TEST(LauncherPeripherals, MultitapAndVisiblePlayers) {
    const LauncherSystemProfile psx = psx_profile();
    auto m = model_for(&psx);
    m->player_count = 8;
    // Eight players, but only 2 are visible until the multitap is on.
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);
    launcher_model_toggle_multitap(m.get());
    EXPECT_EQ(launcher_model_multitap_enabled(m.get()), 1);
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 8);
    // Turning the multitap off while player 5 is selected sets the current player back to 1.
    m->current_player = 5;
    launcher_model_toggle_multitap(m.get());
    EXPECT_EQ(m->current_player, 1);
    EXPECT_EQ(launcher_model_multitap_analog_available(m.get()), 1);
    // With default pad mode 2 the multitap analog option is unavailable, so its toggle leaves it
    // at 0.
    m->default_pad_mode = 2;
    EXPECT_EQ(launcher_model_multitap_analog_available(m.get()), 0);
    launcher_model_toggle_multitap_analog(m.get());
    EXPECT_EQ(m->settings.multitap_analog, 0);
    // Not under the SNES profile.
    auto snes = model_for(&kSystemProfileSnes);
    snes->player_count = 5;
    // The SNES profile refuses the multitap, and every configured player stays visible; a null
    // model shows 1.
    launcher_model_toggle_multitap(snes.get());
    EXPECT_EQ(snes->settings.multitap, 0);
    EXPECT_EQ(launcher_model_visible_player_count(snes.get()), 5);
    EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
}

// Record the arguments the last max_players call received, and set what it answers.
int g_room_answer = 0;
int g_room_lan = -1;
int g_room_players = 0;
int room_size(void *, int lan_only, int players) {
    g_room_lan = lan_only;
    g_room_players = players;
    return g_room_answer;
}

TEST(LauncherPeripherals, RoomSizeFromTheNetplayTable) {
    auto m = model_for(&kSystemProfileSnes);
    m->player_count = 1;
    // Without callbacks, 1 player gives a room of 2 and 12 players give 8.
    EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 0), 2);
    m->player_count = 12;
    EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 0), 8);
    RedavaLauncherCNetplayCallbacks np = {};
    np.max_players = room_size;
    m->netplay_callbacks = &np;
    m->netplay_enabled = 1;
    m->player_count = 4;
    g_room_answer = 12;
    // The callback's 12 is reduced to 8, the nonzero lan argument 5 reaches it as 1, and the
    // player count is passed as given.
    EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 5), 8);
    EXPECT_EQ(g_room_lan, 1);
    EXPECT_EQ(g_room_players, 4);
    g_room_answer = 1;
    // When the callback answers 1, the room is the player count, 4.
    EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 0), 4);
    EXPECT_EQ(launcher_model_netplay_room_max_players(nullptr, 0), 2);
}

int g_tpak_calls = 0;
// Counts calls, writes 2 into the result when a save path is given and 1 otherwise, and refuses
// any ROM path containing "bad".
int inspect_tpak(const char *rom, const char *save, void *result) {
    ++g_tpak_calls;
    static_cast<uint8_t *>(result)[0] = save ? 2 : 1;
    return strstr(rom, "bad") == nullptr;
}

TEST(LauncherPeripherals, TransferPakPortsAndState) {
    auto m = model_for(&kSystemProfileSnes);
    m->tpak_port_count = 1;
    EXPECT_EQ(launcher_model_pak_ports(m.get()), 1);
    m->tpak_port_count = 4;
    m->player_count = 6;
    // The port count stays 4 with 6 players.
    EXPECT_EQ(launcher_model_pak_ports(m.get()), 4);
    LauncherSystemProfile own = kSystemProfileSnes;
    own.own_pak_list = 1;
    m->system_profile = &own;
    m->tpak_port_count = 0;
    // A profile with its own pak list gives 4 ports even when the count is 0.
    EXPECT_EQ(launcher_model_pak_ports(m.get()), 4);
    m->system_profile = &kSystemProfileSnes;
    m->tpak_port_count = 2;
    m->tpak_inspect_hook = inspect_tpak;
    g_tpak_calls = 0;
    // With 2 ports, port 2 is out of range, so the hook is never called.
    launcher_model_set_tpak_rom(m.get(), 2, "cart.gb");
    EXPECT_EQ(g_tpak_calls, 0) << "port 2 is beyond the ports";
    launcher_model_set_tpak_rom(m.get(), 1, "cart.gb");
    EXPECT_EQ(m->settings.tpak_state[1], 1);
    EXPECT_EQ(m->tpak_inspected[1], 1);
    EXPECT_EQ(m->tpak_info[1].bytes[0], 1);
    // Setting a save inspects the port again, and the hook now writes 2.
    launcher_model_set_tpak_save(m.get(), 1, "cart.sav");
    EXPECT_EQ(m->tpak_info[1].bytes[0], 2);
    // A cartridge with state 0 counts as inserted; toggling removes it.
    m->settings.tpak_state[1] = 0;
    EXPECT_EQ(launcher_model_tpak_enabled(m.get(), 1), 1);
    launcher_model_toggle_tpak(m.get(), 1);
    EXPECT_EQ(m->settings.tpak_state[1], -1);
    launcher_model_toggle_tpak(m.get(), 1);
    EXPECT_EQ(m->settings.tpak_state[1], 1);
    launcher_model_set_tpak_rom(m.get(), 0, "bad.gb");
    EXPECT_EQ(m->tpak_inspected[0], 0);
    // Clearing resets the state, the ROM path, the inspected flag and the info bytes.
    launcher_model_clear_tpak(m.get(), 1);
    EXPECT_EQ(m->settings.tpak_state[1], 0);
    EXPECT_STREQ(m->settings.tpak_rom_paths[1], "");
    EXPECT_EQ(m->tpak_inspected[1], 0);
    EXPECT_EQ(m->tpak_info[1].bytes[0], 0);
    EXPECT_EQ(launcher_model_tpak_enabled(m.get(), 1), 0);
}

TEST(LauncherPeripherals, TextsSolarAndGates) {
    auto m = model_for(&kSystemProfileSnes);
    RedavaLauncherCSettings &s = m->settings;
    EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "(system default)");
    launcher_model_set_audio_device(m.get(), "USB Audio");
    EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "USB Audio");
    // Filling the settings with 0x44 makes any write visible in the memcmp below; solar_zip is
    // left empty.
    memset(&s, 0x44, sizeof(s));
    s.solar_zip[0] = '\0';
    const RedavaLauncherCSettings before = s;
    // With no solar or stylus offer, every setter and toggle here must leave the settings
    // byte-for-byte unchanged.
    launcher_model_set_solar_zip(m.get(), "12345");
    launcher_model_set_solar_country(m.get(), "DE");
    launcher_model_set_solar_source(m.get(), 0);
    launcher_model_set_solar_manual_step(m.get(), 3);
    launcher_model_set_solar_full_sun(m.get(), 500);
    launcher_model_toggle_msu1(m.get());
    launcher_model_toggle_integer_scale(m.get());
    launcher_model_toggle_hdpack(m.get());
    launcher_model_toggle_virtual_stylus(m.get());
    EXPECT_EQ(memcmp(&before, &s, sizeof(s)), 0);

    m->solar_offered = 1;
    // Surrounding whitespace is trimmed and the zip is cut to 15 digits.
    launcher_model_set_solar_zip(m.get(), "  \t12345678901234567890 \t");
    EXPECT_STREQ(s.solar_zip, "123456789012345");
    launcher_model_set_solar_country(m.get(), "\t Deutschland ");
    EXPECT_STREQ(s.solar_country, "Deutsch");
    // 100 is raised to 300, step 12 is lowered to 8, and source 7 becomes 1.
    launcher_model_set_solar_full_sun(m.get(), 100);
    EXPECT_EQ(s.solar_full_sun, 300);
    launcher_model_set_solar_manual_step(m.get(), 12);
    EXPECT_EQ(s.solar_manual_step, 8);
    launcher_model_set_solar_source(m.get(), 7);
    EXPECT_EQ(s.solar_source, 1);
    m->virtual_stylus_offered = 1;
    // A value of -1 counts as disabled, and toggling it gives 1.
    s.virtual_stylus = -1;
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m.get()), 0);
    launcher_model_toggle_virtual_stylus(m.get());
    EXPECT_EQ(s.virtual_stylus, 1);
}

// Battery saves on real files in a temporary folder.
class BatterySaveTest : public ::testing::Test {
  protected:
    // The save path points into save_, which lives as long as the fixture; tests that reassign
    // save_ must also reset the path.
    void SetUp() override {
        model_->system_profile = &kSystemProfileSnes;
        save_ = dir_.file("game.srm");
        model_->save_path = save_.c_str();
    }
    TempDir dir_;
    std::string save_;
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(BatterySaveTest, ImportKeepsTheOldSaveAsBak) {
    write_text_file(save_, "old save");
    const std::string chosen = dir_.file("other.srm");
    write_text_file(chosen, "new save bytes");
    // The chosen file's bytes replace the save, the old save is kept as game.srm.bak, and the
    // chosen file stays where it was.
    EXPECT_EQ(launcher_model_import_sram(model_.get(), chosen.c_str()), 1);
    EXPECT_EQ(read_text_file(save_), "new save bytes");
    EXPECT_EQ(read_text_file(save_ + ".bak"), "old save");
    EXPECT_EQ(folder_entries(dir_.path()),
              std::set<std::string>({"game.srm", "game.srm.bak", "other.srm"}));
    // Onto itself: intact.
    EXPECT_EQ(launcher_model_import_sram(model_.get(), save_.c_str()), 1);
    EXPECT_EQ(read_text_file(save_), "new save bytes");
    // A chosen file that cannot be read changes nothing.
    EXPECT_EQ(launcher_model_import_sram(model_.get(), dir_.file("nothing.srm").c_str()), 0);
    EXPECT_EQ(read_text_file(save_), "new save bytes");
    // Without a save path nothing happens.
    model_->save_path = nullptr;
    EXPECT_EQ(launcher_model_import_sram(model_.get(), chosen.c_str()), 0);
}

TEST_F(BatterySaveTest, ClearKeepsACopyAndNoSaveChangesNothing) {
    // With no save, clearing returns 0 and creates nothing, not even a .bak.
    EXPECT_EQ(launcher_model_clear_sram(model_.get()), 0);
    EXPECT_TRUE(folder_entries(dir_.path()).empty());
    write_text_file(save_, "progress");
    // Clearing removes the save and keeps its bytes in game.srm.bak.
    EXPECT_EQ(launcher_model_clear_sram(model_.get()), 1);
    EXPECT_FALSE(file_exists(save_));
    EXPECT_EQ(read_text_file(save_ + ".bak"), "progress");
}

TEST_F(BatterySaveTest, AFolderWithoutWritePermissionLeavesTheSaveUnchanged) {
    const std::string folder = dir_.file("saves");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    save_ = folder + "/game.srm";
    model_->save_path = save_.c_str();
    write_text_file(save_, "keep me");
    const std::string chosen = dir_.file("other.srm");
    write_text_file(chosen, "replacement");
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(chosen.c_str(), 0644), 0);
    ASSERT_EQ(chmod(save_.c_str(), 0644), 0);
    // The folder is read and search only, so no file can be created, renamed or removed in it,
    // while the files themselves stay writable.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Root writes anywhere: the child drops to nobody first.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root ignores permission bits, so the child moves to user and group 65534 first, and
        // exits with 3 if it cannot.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const int imported = launcher_model_import_sram(model_.get(), chosen.c_str());
        const int cleared = launcher_model_clear_sram(model_.get());
        // Exits 0 only if both the import and the clear are refused.
        _exit(imported == 0 && cleared == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_text_file(save_), "keep me");
    // Neither the save nor the folder gained a .bak or any other file.
    EXPECT_EQ(folder_entries(folder), std::set<std::string>({"game.srm"}));
    // Write permission is restored so the temporary folder can be removed.
    chmod(folder.c_str(), 0755);
}

} // namespace
