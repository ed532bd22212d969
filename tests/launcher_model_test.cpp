// The launcher model: what init builds from null and filled host records
// (profiles, player caps, normalised settings, the netplay table's answers,
// the remembered ROM) and what commit hands back and remembers.
#include "launcher/launcher_model.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs each test in a temporary working folder, where the model looks for
// and writes its remembered-ROM file.
class LauncherModelTest : public ::testing::Test {
  protected:
    // dir_ is declared before cwd_, so the temporary folder exists before the working folder moves
    // into it, and cwd_ is destroyed first, which restores the old folder before dir_ goes away.
    void SetUp() override { cwd_.emplace(dir_.path()); }

    // Each call reinitialises the one fixture model and returns a reference to it, so references
    // kept from an earlier call see the later call's results. A null rom means no ROM is given.
    LauncherModel &init(const RedavaLauncherCSettings *settings,
                        const RedavaLauncherCConfig *config, const char *rom = nullptr) {
        launcher_model_init(model_.get(), settings, config, rom);
        return *model_;
    }

    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
    // Held through a pointer so the C-style init and commit functions can take it with get().
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

// Starts from a zeroed record, so every callback, offer flag and table is null or 0 unless a test
// sets it. Only the system name, display name and a count of two players are filled in.
RedavaLauncherCConfig snes_config() {
    RedavaLauncherCConfig config = {};
    config.system_name = "SUPER NINTENDO";
    config.display_name = "Probe Game";
    config.player_count = 2;
    return config;
}

// With both records null, init fills every field with a fixed default. These expectations pin each
// of those defaults.
TEST_F(LauncherModelTest, NullRecordsGiveTheSnesDefaults) {
    LauncherModel &m = init(nullptr, nullptr);
    EXPECT_EQ(m.system_profile, &kSystemProfileSnes);
    EXPECT_EQ(m.player_count, 2);
    EXPECT_STREQ(m.display_name, "Unknown Game");
    EXPECT_STREQ(m.media_noun, "ROM");
    EXPECT_STREQ(m.region_label, "");
    EXPECT_EQ(m.settings.rewind_depth, 50);
    EXPECT_EQ(m.settings.rewind_interval, 15);
    EXPECT_EQ(m.assist_chord_shortcut, 0);
    EXPECT_EQ(m.assist_speed_min, 2);
    EXPECT_EQ(m.assist_speed_max, 2);
    EXPECT_EQ(m.view, kLauncherViewDashboard);
    EXPECT_EQ(m.exit_action, 0);
    EXPECT_EQ(m.job_progress, -1.0f);
    EXPECT_EQ(m.wizard_step, 1);
    EXPECT_EQ(m.bios_ok, 1);
    EXPECT_FALSE(m.rom_selected);
    EXPECT_STREQ(m.rom_display_name, "(none)");
    EXPECT_STREQ(m.rom_size_text, "--");
    EXPECT_STREQ(m.host_port, "7777");
    EXPECT_STREQ(m.room_public_ip, "Detecting...");
    EXPECT_STREQ(m.direct_host_ip, "127.0.0.1");
    EXPECT_EQ(m.host_max_players, 2);
    EXPECT_EQ(m.netplay_ready, 1);
    // Player 1's keys carry the default names, everything else is unbound,
    // and nothing lies past the profile's twelve buttons.
    const char *first_keys[] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                "S",  "A",    "D",    "C",     "Enter", "RShift"};
    // Checks all twelve of the profile's buttons for player 1's key names. It also samples player
    // 2's keys, player 1's alternate keys, player 8's pad and player 1's alternate pad, all of
    // which must read as unbound.
    for (int b = 0; b < 12; ++b) {
        EXPECT_STREQ(m.key_labels[0][b], first_keys[b]) << b;
        EXPECT_STREQ(m.key_labels[1][b], "(unbound)") << b;
        EXPECT_STREQ(m.alt_key_labels[0][b], "(unbound)") << b;
        EXPECT_STREQ(m.pad_labels[7][b], "(unbound)") << b;
        EXPECT_STREQ(m.alt_pad_labels[0][b], "(unbound)") << b;
    }
    // Past the last profile button the label is an empty string, not the unbound text.
    EXPECT_STREQ(m.key_labels[0][12], "");
}

// The remembered path is stored with a CRLF ending. The expected rom_path has no line ending, so
// init trims it.
TEST_F(LauncherModelTest, NullRecordsTakeTheRememberedRom) {
    write_text_file(dir_.file("game.sfc"), std::string(1536, 'x'));
    write_text_file(dir_.file("rom.cfg"), dir_.file("game.sfc") + "\r\n");
    LauncherModel &m = init(nullptr, nullptr);
    EXPECT_TRUE(m.rom_selected);
    EXPECT_EQ(std::string(m.rom_path), dir_.file("game.sfc"));
    EXPECT_STREQ(m.rom_display_name, "game.sfc");
    // 1536 bytes is about 0.0015 MB and 0.012 Mbit, and both round down to zero in the size text.
    EXPECT_STREQ(m.rom_size_text, "0.00 MB (0 Mbit)");

    // A given ROM that opens wins over the remembered one; one that does not
    // open falls back to it.
    write_text_file(dir_.file("other.sfc"), "y");
    // The relative name opens because the working folder is the temporary folder, and rom_path
    // keeps it exactly as given.
    EXPECT_STREQ(init(nullptr, nullptr, "other.sfc").rom_path, "other.sfc");
    // A given ROM that cannot be opened leaves the remembered full path in place.
    EXPECT_EQ(std::string(init(nullptr, nullptr, "missing.sfc").rom_path), dir_.file("game.sfc"));
}

// A host count of 0 takes the profile's default of 2 for both systems shown. A larger count is cut
// to the profile's maximum: 2 for SNES, 8 for PSX, 4 for N64. The Game Boy allows only 1.
TEST_F(LauncherModelTest, PlayerCountsAreCappedByTheProfile) {
    struct {
        const char *system;
        int host, players;
    } cases[] = {
        {"SUPER NINTENDO", 0, 2}, {"SUPER NINTENDO", 12, 2}, {"SUPER NINTENDO", 3, 2},
        {"SUPER NINTENDO", 1, 1}, {"PLAYSTATION", 0, 2},     {"PLAYSTATION", 12, 8},
        {"PLAYSTATION", 3, 3},    {"NINTENDO 64", 12, 4},    {"GAME BOY", 3, 1},
    };
    // Each case starts from a fresh configuration, so only the system name and host count differ
    // between cases.
    for (const auto &c : cases) {
        RedavaLauncherCConfig config = snes_config();
        config.system_name = c.system;
        config.player_count = c.host;
        LauncherModel &m = init(nullptr, &config);
        EXPECT_EQ(m.player_count, c.players) << c.system << " " << c.host;
        // host_max_players is the player count raised to at least 2, so a one-player profile still
        // offers a two-seat room.
        EXPECT_EQ(m.host_max_players, c.players < 2 ? 2 : c.players) << c.system << " " << c.host;
    }
}

// An exact name in any letter case picks its profile whatever the renderer flag says. A longer
// name that starts with a known one picks that profile only when no renderer is offered. With a
// renderer offered, any unmatched name, null included, gives the PSX profile. Without a renderer
// offer, an empty name gives SNES.
TEST_F(LauncherModelTest, SystemNamesChooseTheProfile) {
    struct {
        const char *name;
        bool renderer_choice;
        const LauncherSystemProfile *profile;
    } cases[] = {
        {"SUPER NINTENDO", false, &kSystemProfileSnes},
        {"super nintendo", true, &kSystemProfileSnes},
        {"SUPER NINTENDO ENTERTAINMENT", false, &kSystemProfileSnes},
        {"SUPER NINTENDO ENTERTAINMENT", true, &kSystemProfilePsx},
        {"SUPER NINTEND", true, &kSystemProfilePsx},
        {nullptr, true, &kSystemProfilePsx},
        {"", false, &kSystemProfileSnes},
        {"NINTENDO", false, &kSystemProfileNes},
        {"famicom disk system", false, &kSystemProfileNes},
        {"genesis", false, &kSystemProfileGenesis},
        {"GAME BOY", false, &kSystemProfileGb},
        {"Game Boy Color", false, &kSystemProfileGbc},
        {"VIRTUAL BOY", false, &kSystemProfile_vb},
    };
    for (const auto &c : cases) {
        RedavaLauncherCConfig config = snes_config();
        config.system_name = c.name;
        // The renderer_choice column is what drives renderer_offered.
        config.renderer_offered = c.renderer_choice;
        EXPECT_EQ(init(nullptr, &config).system_profile, c.profile)
            << (c.name ? c.name : "(null)") << " renderer " << c.renderer_choice;
    }
    // Spot checks of the static SNES profile table: the name of button 11, the raw hotkey mask, a
    // panel list that ends in null after three entries, and the fourth file pattern.
    const LauncherSystemProfile &snes = kSystemProfileSnes;
    EXPECT_STREQ(snes.pad_buttons[11].name, "Select");
    EXPECT_EQ(snes.hotkey_mask, 0xC7FFu);
    EXPECT_STREQ(snes.settings_panels[2], "hotkeys");
    EXPECT_EQ(snes.settings_panels[3], nullptr);
    EXPECT_STREQ(snes.file_patterns[3], "*.swc");
}

// One host or settings change per row, and what init makes of it.
TEST_F(LauncherModelTest, InitBringsSettingsIntoTheOfferedSet) {
    // The third entry has an empty path. The disc row below expects only the two entries before it
    // to be counted.
    static const LauncherDiscEntry kDiscs[] = {{1, "Disc 1", "one.cue"},
                                               {2, "Disc 2", "two.cue"},
                                               {3, nullptr, ""},
                                               {4, nullptr, "four.cue"}};
    // The name feeds SCOPED_TRACE. The change edits the settings and configuration before init,
    // and the check inspects the model that init returns.
    struct Row {
        const char *name;
        std::function<void(RedavaLauncherCSettings &, RedavaLauncherCConfig &)> change;
        std::function<void(const LauncherModel &)> check;
    };
    const Row rows[] = {
        {"interval 30 becomes 15", [](auto &s, auto &) { s.rewind_interval = 30; },
         [](const LauncherModel &m) { EXPECT_EQ(m.settings.rewind_interval, 15); }},
        {"depth 150 stays", [](auto &s, auto &) { s.rewind_depth = 150; },
         [](const LauncherModel &m) { EXPECT_EQ(m.settings.rewind_depth, 150); }},
        {"width 1000 becomes 960",
         [](auto &s, auto &c) {
             // The width is only brought to an offered value when the configuration offers window
             // sizes. Here 1000 becomes 960.
             s.window_width = 1000;
             c.window_size_offered = 1;
         },
         [](const LauncherModel &m) { EXPECT_EQ(m.settings.window_width, 960); }},
        {"deadzone 47 becomes 45 for both players",
         [](auto &s, auto &) {
             // In both deadzone rows, player 2's checked value equals player 1's normalised value,
             // whether player 2 started at 90 or at 0.
             s.deadzone[0] = 47;
             s.deadzone[1] = 90;
         },
         [](const LauncherModel &m) {
             EXPECT_EQ(m.settings.deadzone[0], 45);
             EXPECT_EQ(m.settings.deadzone[1], 45);
         }},
        {"deadzone 80 becomes 50", [](auto &s, auto &) { s.deadzone[0] = 80; },
         [](const LauncherModel &m) { EXPECT_EQ(m.settings.deadzone[1], 50); }},
        {"assist range 0/0 is 2..2", [](auto &s, auto &) { s.assist_fast_forward_speed = 7; },
         [](const LauncherModel &m) {
             // With a zero minimum and maximum in the configuration, the range becomes 2..2, so a
             // stored speed of 7 is pulled down to 2.
             EXPECT_EQ(m.assist_speed_min, 2);
             EXPECT_EQ(m.assist_speed_max, 2);
             EXPECT_EQ(m.settings.assist_fast_forward_speed, 2);
         }},
        {"assist speed clamped into 3..6",
         [](auto &s, auto &c) {
             // A speed of 9 above the host's maximum of 6 is clamped to 6.
             s.assist_fast_forward_speed = 9;
             c.assist_speed_min = 3;
             c.assist_speed_max = 6;
         },
         [](const LauncherModel &m) { EXPECT_EQ(m.settings.assist_fast_forward_speed, 6); }},
        {"chord shortcut 3 of 2 is none",
         [](auto &, auto &c) {
             // A shortcut number above assist_count is cleared to 0. The next row shows that a
             // number equal to the count is kept, so valid numbers run from 1 to the count.
             c.assist_count = 2;
             c.assist_chord_shortcut = 3;
         },
         [](const LauncherModel &m) { EXPECT_EQ(m.assist_chord_shortcut, 0); }},
        {"chord shortcut 2 of 2 stays",
         [](auto &, auto &c) {
             c.assist_count = 2;
             c.assist_chord_shortcut = 2;
         },
         [](const LauncherModel &m) { EXPECT_EQ(m.assist_chord_shortcut, 2); }},
        {"default pad mode 5 is used as 2",
         [](auto &s, auto &c) {
             // Player 4's stored mode of 1 does not survive. With an out-of-range default of 5,
             // all eight players end at mode 2.
             s.pad_mode[3] = 1;
             c.pad_modes_offered = 1;
             c.default_pad_mode = 5;
         },
         [](const LauncherModel &m) {
             for (int p = 0; p < 8; ++p) EXPECT_EQ(m.settings.pad_mode[p], 2) << p;
         }},
        {"a third disc without path leaves two discs",
         [](auto &s, auto &c) {
             // The disc table stops at the entry with an empty path. Disc number 4 lies beyond the
             // two discs that remain, so the current disc becomes 1.
             c.disc_table = kDiscs;
             c.disc_table_count = 5;
             s.disc_number = 4;
         },
         [](const LauncherModel &m) {
             EXPECT_EQ(m.disc_count, 2);
             EXPECT_EQ(m.disc_current, 1);
         }},
        {"patch switch without the patch offer is cleared",
         [](auto &s, auto &) {
             // Without a patch offer in the configuration, the switch, the path and the hash are
             // all cleared together.
             s.rom_patch_enabled = 1;
             strcpy(s.rom_patch_path, "fix.ips");
             strcpy(s.rom_patch_sha1, "abc");
         },
         [](const LauncherModel &m) {
             EXPECT_EQ(m.settings.rom_patch_enabled, 0);
             EXPECT_STREQ(m.settings.rom_patch_path, "");
             EXPECT_STREQ(m.settings.rom_patch_sha1, "");
         }},
        {"mouse settings never set get their defaults",
         [](auto &s, auto &c) {
             // A zeroed settings record has never set the mouse. With the mouse offered, init
             // fills in the sensitivity, inversion and bind defaults checked below, and player 1's
             // source of 2 comes back as 1.
             s.player_source[0] = 2;
             c.mouse_offered = 1;
         },
         [](const LauncherModel &m) {
             EXPECT_EQ(m.settings.player_source[0], 1);
             EXPECT_EQ(m.settings.mouse_source, 1);
             EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.06f);
             EXPECT_EQ(m.settings.mouse_invert_y, 1);
             EXPECT_EQ(m.settings.mouse_binds[1], 2);
             EXPECT_EQ(m.settings.mouse_binds[2], -1);
         }},
        {"16:9 not permitted falls back, 21:9 to 16:9",
         [](auto &s, auto &c) {
             // An aspect value of 5 under aspect_flags 2 ends at 1.
             s.display_aspect = 5;
             c.aspect_flags = 2;
         },
         [](const LauncherModel &m) { EXPECT_EQ(m.settings.display_aspect, 1); }},
        {"an unset memory card counts as inserted",
         [](auto &s, auto &) {
             // Zero is treated as never set, so the card counts as inserted. -1 is an explicit
             // removal and becomes 0.
             s.memcard_inserted[0] = 0;
             s.memcard_inserted[1] = -1;
         },
         [](const LauncherModel &m) {
             EXPECT_EQ(m.settings.memcard_inserted[0], 1);
             EXPECT_EQ(m.settings.memcard_inserted[1], 0);
         }},
        {"renderer by id",
         [](auto &s, auto &c) {
             // The stored id is looked up in the host's id table. Its position, 1, replaces the
             // stored index of 0.
             static const char *const kLabels[] = {"Software", "OpenGL"};
             static const char *const kIds[] = {"sw", "gl"};
             c.renderer_offered = 1;
             c.renderer_labels = kLabels;
             c.renderer_ids = kIds;
             c.renderer_label_count = 2;
             s.renderer_index = 0;
             strcpy(s.renderer_id, "gl");
         },
         [](const LauncherModel &m) { EXPECT_EQ(m.settings.renderer_index, 1); }},
        {"vsync outside 1..3 becomes on",
         [](auto &s, auto &c) {
             // A vsync value of 0 lies outside 1..3 and is replaced by 1 when vsync is offered.
             s.vsync = 0;
             c.vsync_offered = 1;
         },
         [](const LauncherModel &m) { EXPECT_EQ(m.settings.vsync, 1); }},
    };
    // Every row rebuilds its records from scratch, so no row's change carries into the next. The
    // trace names the failing row.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RedavaLauncherCSettings settings = {};
        // The rewind baseline matches the defaults that init gives for null records.
        settings.rewind_depth = 50;
        settings.rewind_interval = 15;
        RedavaLauncherCConfig config = snes_config();
        row.change(settings, config);
        row.check(init(&settings, &config));
    }
}

// A netplay client defined here: it answers from its own record and counts
// the calls it gets.
struct ProbeClient {
    int max_players_answer = 12;
    int ready_answer = 0;
    int in_lobby = 1;
    int seats = 1;
    int rollback = 1;
    int activations = 0;
    int max_players_game = -1;
    int ready_size = -1;
};
// The activate hook is a plain function pointer that takes no user data, so it reaches the probe
// through this global.
ProbeClient *s_client;

// The callbacks are lambdas without captures, which convert to C function pointers. Per-client
// state therefore travels only through user_data.
RedavaLauncherCNetplayCallbacks probe_table(ProbeClient *client) {
    RedavaLauncherCNetplayCallbacks table = {};
    table.user_data = client;
    table.get_lobby_url = [](void *) -> const char * { return "lobby.invalid:7000"; };
    table.get_player_name = [](void *) -> const char * { return "Mira"; };
    table.in_lobby = [](void *user) { return static_cast<ProbeClient *>(user)->in_lobby; };
    // The input-delay callback answers with the seats field. The netplay test below expects an
    // answer of 1 to give an input delay of 6.
    table.get_input_delay = [](void *user) { return static_cast<ProbeClient *>(user)->seats; };
    table.get_rollback = [](void *user) { return static_cast<ProbeClient *>(user)->rollback; };
    // Fails the test if the model asks for a LAN-only size, and records the game's player count it
    // was given.
    table.max_players = [](void *user, int lan_only, int game_players) {
        ProbeClient *client = static_cast<ProbeClient *>(user);
        EXPECT_EQ(lan_only, 0);
        client->max_players_game = game_players;
        return client->max_players_answer;
    };
    // Records the room size the model settles on. The returned answer decides netplay_ready in the
    // test below.
    table.set_max_players = [](void *user, int players) {
        ProbeClient *client = static_cast<ProbeClient *>(user);
        client->ready_size = players;
        return client->ready_answer;
    };
    return table;
}

TEST_F(LauncherModelTest, NetplayTableSizesTheRoomAndNamesTheLobby) {
    ProbeClient client;
    // Must be set before init, because init may call the activate hook.
    s_client = &client;
    RedavaLauncherCNetplayCallbacks table = probe_table(&client);
    RedavaLauncherCConfig config = snes_config();
    config.system_name = "PLAYSTATION";
    config.player_count = 4;
    config.netplay_enabled = 1;
    config.netplay_callbacks = &table;
    config.netplay_join_address = "192.0.2.7:7777";
    // Fails the test unless the hook is called to activate, and counts each call.
    config.netplay_activate_hook = [](int active) {
        EXPECT_EQ(active, 1);
        ++s_client->activations;
    };

    // The client's answer of 12 is capped at the PSX maximum of 8, and 8 is what set_max_players
    // receives. Its answer of 0 becomes netplay_ready 0. The lobby name is built as the nickname
    // followed by "'s Lobby". Without start_on_netplay the view stays on the dashboard and the
    // hook is not called.
    LauncherModel &m = init(nullptr, &config);
    EXPECT_TRUE(m.netplay_enabled);
    EXPECT_EQ(client.max_players_game, 4);
    EXPECT_EQ(m.host_max_players, 8) << "12 seats are capped at 8";
    EXPECT_EQ(client.ready_size, 8);
    EXPECT_EQ(m.netplay_ready, 0);
    EXPECT_STREQ(m.netplay_nickname, "Mira");
    EXPECT_STREQ(m.host_lobby_name, "Mira's Lobby");
    EXPECT_STREQ(m.lobby_url, "lobby.invalid:7000");
    EXPECT_EQ(m.view, kLauncherViewDashboard);
    EXPECT_EQ(client.activations, 0);

    // The settings' own nickname wins; a negative ready answer leaves the
    // flag; opening on the netplay page while in a room takes the room text,
    // the ready flag and the seat count (1 becomes 6).
    RedavaLauncherCSettings settings = {};
    // A nickname stored in the settings is used instead of the client's player name.
    strcpy(settings.netplay_name, "Oren");
    // An answer of 1 falls back to the configured player count of 4.
    client.max_players_answer = 1;
    client.ready_answer = -1;
    // Opening on the netplay page while in_lobby is 1 calls the hook once, switches the view and
    // copies the join address into lan_room_address.
    config.start_on_netplay = 1;
    // n refers to the same model object as m.
    LauncherModel &n = init(&settings, &config);
    EXPECT_STREQ(n.host_lobby_name, "Oren's Lobby");
    EXPECT_EQ(n.host_max_players, 4) << "an answer of 1 keeps the player count";
    EXPECT_EQ(client.activations, 1);
    EXPECT_EQ(n.view, kLauncherViewNetplay);
    EXPECT_STREQ(n.lan_room_address, "192.0.2.7:7777");
    EXPECT_EQ(n.netplay_ready, 1);
    EXPECT_EQ(n.input_delay, 6);

    // Without the host's netplay switch the table is never asked.
    client = ProbeClient{};
    // The table still points at client, so the reset record is what the model would see.
    // max_players_game staying at -1 proves the table was never asked.
    config.netplay_enabled = 0;
    LauncherModel &off = init(nullptr, &config);
    EXPECT_FALSE(off.netplay_enabled);
    EXPECT_EQ(client.max_players_game, -1);
    EXPECT_EQ(off.host_max_players, 4);
    EXPECT_EQ(client.activations, 0);
}

// Every value is already inside its normalised range, so init has nothing to change.
TEST_F(LauncherModelTest, CommitHandsBackAnUnchangedRecordByteForByte) {
    RedavaLauncherCSettings settings;
    // memset instead of a braced initialiser also zeroes padding bytes, so the byte-for-byte
    // comparison is meaningful.
    memset(&settings, 0, sizeof(settings));
    settings.output_method = 2;
    settings.window_scale = 3;
    settings.volume = 77;
    settings.audio_freq = 48000;
    settings.player_source[0] = 1;
    settings.player_source[1] = 2;
    settings.deadzone[0] = settings.deadzone[1] = 25;
    settings.deadzone[5] = 33;
    strcpy(settings.msu1_dir, "msu/pack");
    strcpy(settings.pad_guid[1], "030000005e0400008e02000010010000");
    strcpy(settings.identity_text, "Nick");
    strcpy(settings.shader_path, "shaders/crt.glslp");
    settings.memcard_inserted[0] = settings.memcard_inserted[1] = 1;
    settings.mouse_sensitivity = 0.2f;
    for (int b = 0; b < kRedavaLauncherPadButtons; ++b) settings.key_binds[0][b] = 4 + b;
    settings.assist_fast_forward_speed = 2;
    settings.rewind_depth = 100;
    settings.rewind_interval = 4;
    settings.vsync = 3;
    settings.render_pipeline = 1;
    settings.frame_generation = 2;
    settings.quality_preset = 5;

    RedavaLauncherCConfig config = snes_config();
    config.renderer_offered = 1; // without labels: the index stays 0 or 1
    config.vsync_offered = 1;
    config.rewind_offered = 1;
    init(&settings, &config);
    RedavaLauncherCSettings back;
    // Filling with 0xA5 means equality can only hold if commit wrote every byte of the record,
    // padding included.
    memset(&back, 0xA5, sizeof(back));
    launcher_model_commit(model_.get(), &back);
    EXPECT_EQ(memcmp(&back, &settings, sizeof(settings)), 0);

    // Without a configuration the settings still come back as they were.
    init(&settings, nullptr);
    // Refilled so the second commit has to rewrite every byte again.
    memset(&back, 0xA5, sizeof(back));
    launcher_model_commit(model_.get(), &back);
    EXPECT_EQ(memcmp(&back, &settings, sizeof(settings)), 0);
}

TEST_F(LauncherModelTest, CommitWithoutARecordStillRemembersTheRom) {
    write_text_file(dir_.file("game.sfc"), "rom bytes");
    // The remembered file sits in a subfolder. The folder is made first so the file can be written
    // there.
    const std::string remembered = dir_.file("saved/remembered.cfg");
    ASSERT_EQ(mkdir(dir_.file("saved").c_str(), 0755), 0);
    RedavaLauncherCConfig config = snes_config();
    config.rom_cache_name = remembered.c_str(); // a folder part: one file

    // game.sfc is given relative to the temporary working folder. The expected file content is the
    // full path.
    init(nullptr, &config, "game.sfc");
    launcher_model_commit(model_.get(), nullptr);
    EXPECT_EQ(read_text_file(remembered), dir_.file("game.sfc") + "\n")
        << "the relative path is remembered in full";

    // With the rebuild pipeline wired the pipeline remembers it instead.
    remove(remembered.c_str());
    // With the pipeline wired, commit writes no cache file, so the file removed above must stay
    // absent.
    config.pipeline_wired = 1;
    init(nullptr, &config, "game.sfc");
    launcher_model_commit(model_.get(), nullptr);
    EXPECT_FALSE(file_exists(remembered));
}

} // namespace
