// The launcher's keybinds.ini on real files: the reading rules, the file it
// writes (against a golden text), where the file goes, what it prints, files
// it may not replace, the pad mask, and the same file read back by the host's
// own reader from a program run in another working folder.
#include "launcher/binds/virel_keybinds.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kGolden = std::string(CORVATH_TEST_DATA_DIR) + "/keybinds/launcher_written.ini";

// Both rows as "p1=..." and "p2=..." lines of 16 scancodes.
std::string table_text() {
    std::string text;
    for (int player = 1; player <= 2; player++) {
        text += "p" + std::to_string(player) + "=";
        for (int b = 0; b < virel_keybinds_button_count(); b++)
            text += std::to_string(virel_keybinds_get_button(player, b)) + (b < 15 ? "," : "\n");
    }
    return text;
}

// Runs `body` in a child process that starts from the default table.
ChildRun in_child(const std::string &cwd, const std::function<void()> &body,
                  bool as_nobody = false) {
    ChildOptions options;
    options.cwd = cwd;
    options.as_nobody = as_nobody;
    return run_child_function(options, [&] {
        virel_keybinds_reset_player(1);
        virel_keybinds_reset_player(2);
        body();
        return 0;
    });
}

struct Check {
    int player, button;
    int32_t scancode;
};

TEST(VirelKeybinds, ReadsTheFileByItsRules) {
    const struct {
        const char *name;
        std::string file;
        std::vector<Check> checks;
    } cases[] = {
        {"a capital P selects no player", "[Player1]\na = Q\n", {{1, 0, 27}, {2, 0, 27}}},
        {"player2 without its ]", "[player2\na = Q\n", {{2, 0, 20}, {1, 0, 27}}},
        {"the header is cut at its ]", "[player1] ; first\nb = Q\n", {{1, 1, 20}}},
        {"an inline comment is part of the value and unbinds",
         "[player1]\na = Q # left hand\n",
         {{1, 0, 0}}},
        {"names are lowered; return is 40",
         "[player1]\nA = return\nSTART = Tab\n",
         {{1, 0, 40}, {1, 6, 43}}},
        {"None, an empty value and unknown names unbind",
         "[player1]\na = None\nb =\nx = NoSuchKey\n",
         {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 4}}},
        {"a player1-only file keeps player 2",
         "[player1]\nup = W\nl2 = Tab\n",
         {{1, 8, 26}, {1, 12, 43}, {2, 8, 82}, {2, 12, 20}}},
        {"lines before the first header and under another header are ignored",
         "a = Q\n[player1]\n[keys]\nb = Q\n",
         {{1, 0, 27}, {1, 1, 29}}},
        {"aliases in any case and SDL 3's punctuation names",
         "[player2]\na = esc\nb = RSHIFT\nx = Backquote\ny = enter\nr3 = lctrl\n",
         {{2, 0, 41}, {2, 1, 229}, {2, 2, 53}, {2, 3, 40}, {2, 15, 224}}},
        {"comments, lines without = and unknown names change nothing",
         "[player1]\n# a = Q\n; b = Q\nx Q\nbogus = Q\n",
         {{1, 0, 27}, {1, 1, 29}, {1, 2, 22}}},
        {"values are trimmed and a later line wins",
         "[player1]\n  l2   =   W  \nl2 = Tab\n"
         "\tr3\t=\tSpace\t\r\n",
         {{1, 12, 43}, {1, 15, 44}}},
        {"a byte-order mark before the first header is skipped",
         "\xEF\xBB\xBF[player1]\na = Q\n",
         {{1, 0, 20}}},
        {"a line over 255 characters is read as two",
         "[player1]\n#" + std::string(254, ' ') + "up = W\n",
         {{1, 8, 26}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_text_file(dir.file("keybinds.ini"), c.file);
        ChildRun run = in_child(dir.path(), [&] {
            virel_keybinds_init((dir.path() + "/config.ini").c_str());
            for (const Check &check : c.checks)
                printf("%d ", virel_keybinds_get_button(check.player, check.button));
        });
        std::string expected = "[Keybinds] Loaded " + dir.file("keybinds.ini") + "\n";
        for (const Check &check : c.checks) expected += std::to_string(check.scancode) + " ";
        EXPECT_EQ(run.out, expected) << run.err;
        EXPECT_EQ(read_text_file(dir.file("keybinds.ini")), c.file) << "reading writes nothing";
    }
}

TEST(VirelKeybinds, WritesTheWholeFileAndReadsItBack) {
    TempDir dir;
    std::string path = dir.file("keybinds.ini");
    auto change = [] {
        virel_keybinds_set_button(1, 0, 0);    // a: unbound
        virel_keybinds_set_button(1, 14, 58);  // l3: F1
        virel_keybinds_set_button(2, 8, 26);   // up: W
        virel_keybinds_set_button(2, 15, 224); // r3: Left Ctrl
        virel_keybinds_set_button(1, 16, 4);   // no such button
    };
    // A missing file is written from the table as it stands.
    ChildRun run = in_child(dir.path(), [&] {
        change();
        virel_keybinds_init(path.c_str());
    });
    EXPECT_EQ(run.out, "[Keybinds] Wrote " + path + "\n") << run.err;
    EXPECT_EQ(read_text_file(path), read_text_file(kGolden));
    // Read back over the defaults, then written again unchanged.
    run = in_child(dir.path(), [&] {
        virel_keybinds_init(path.c_str());
        printf("%s", table_text().c_str());
        virel_keybinds_save();
    });
    EXPECT_EQ(run.out, "[Keybinds] Loaded " + path + "\n" +
                           "p1=0,29,22,4,6,25,40,229,82,81,80,79,20,8,58,0\n"
                           "p2=27,29,22,4,6,25,40,229,26,81,80,79,20,8,0,224\n"
                           "[Keybinds] Wrote " +
                           path + "\n")
        << run.err;
    EXPECT_EQ(read_text_file(path), read_text_file(kGolden));
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"keybinds.ini"});
}

// A folder path (ending in "/") of exactly `length` characters inside
// `base`, made of parts of at most 100 characters.
std::string folder_of_length(const std::string &base, size_t length) {
    std::string folder = base + "/";
    while (length - folder.size() > 101) folder += std::string(100, 'd') + "/";
    folder += std::string(length - folder.size() - 1, 'e') + "/";
    return folder;
}

TEST(VirelKeybinds, ChoosesTheFileFromTheGivenPath) {
    TempDir dir;
    const std::string fits = folder_of_length(dir.path(), 498);
    const std::string too_long = folder_of_length(dir.path(), 499);
    ASSERT_EQ(fits.size(), 498u);
    ASSERT_EQ(too_long.size(), 499u);
    std::filesystem::create_directories(fits);
    std::filesystem::create_directories(too_long);
    std::filesystem::create_directories(dir.file("sub"));
    const struct {
        std::string given, chosen;
    } cases[] = {
        {dir.file("sub/config.ini"), dir.file("sub/keybinds.ini")},
        {dir.file("sub/"), dir.file("sub/keybinds.ini")},
        {"input.cfg", "keybinds.ini"},
        {"", "keybinds.ini"},
        {"x\\y.ini", "x\\keybinds.ini"},
        {fits + "k.ini", fits + "keybinds.ini"},
        {too_long + "k.ini", "keybinds.ini"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given.substr(0, 80));
        ChildRun run = in_child(dir.path(), [&] { virel_keybinds_init(c.given.c_str()); });
        EXPECT_EQ(run.out, "[Keybinds] Wrote " + c.chosen + "\n") << run.err;
        std::string written = c.chosen[0] == '/' ? c.chosen : dir.file(c.chosen);
        EXPECT_EQ(read_text_file(written).substr(0, 22), "# Controller Keybinds\n");
        std::filesystem::remove(written);
    }
}

// An existing file that cannot be read may hold the player's keys: it is
// neither replaced by the defaults nor read in part. Run as an unprivileged
// user, so that permissions hold also when the tests run as root.
TEST(VirelKeybinds, AFileThatCannotBeReadOrWrittenIsLeftAsItWas) {
    const std::string before = "[player1]\na = Q\n";
    const struct {
        const char *name;
        mode_t mode;
    } cases[] = {{"unreadable", 0}, {"write-only", 0222}, {"read-only", 0444}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("keybinds.ini");
        write_text_file(path, before);
        chmod(path.c_str(), c.mode);
        chmod(dir.path().c_str(), 0777);
        ChildRun run = in_child(
            dir.path(),
            [&] {
                virel_keybinds_set_button(2, 1, 7);
                virel_keybinds_init(path.c_str());
                printf("%s", table_text().c_str());
                // A key capture afterwards saves at once.
                virel_keybinds_set_button(1, 4, 9);
                virel_keybinds_save();
            },
            true);
        // Only the read-only file is read, and a save leaves each as it is.
        bool read = c.mode == 0444;
        std::string said = read ? "[Keybinds] Loaded " + path + "\n" : "";
        EXPECT_EQ(run.out, said + "p1=" + (read ? "20" : "27") +
                               ",29,22,4,6,25,40,229,82,81,80,79,20,8,0,0\n"
                               "p2=27,7,22,4,6,25,40,229,82,81,80,79,20,8,0,0\n");
        if (!read) {
            EXPECT_EQ(run.err, "[Keybinds] Cannot read " + path +
                                   " (Permission denied); the file is left as it is\n");
        }
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        chmod(path.c_str(), 0644);
        EXPECT_EQ(read_text_file(path), before);
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"keybinds.ini"});
    }
}

TEST(VirelKeybinds, PadMaskOrderAndTableAccess) {
    virel_keybinds_reset_player(1);
    virel_keybinds_reset_player(2);
    // The default key of each button in table order, and the mask bit it sets.
    const struct {
        int32_t key;
        uint16_t bit;
    } buttons[] = {{27, 1u << 3}, {29, 1u << 11}, {22, 1u << 2},  {4, 1u << 10}, {6, 1u << 1},
                   {25, 1u << 0}, {40, 1u << 8},  {229, 1u << 9}, {82, 1u << 7}, {81, 1u << 6},
                   {80, 1u << 5}, {79, 1u << 4},  {20, 0},        {8, 0}};
    uint8_t keys[512] = {};
    EXPECT_EQ(virel_keybinds_read_player(nullptr, 1), 0);
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.key);
        keys[b.key] = 1;
        EXPECT_EQ(virel_keybinds_read_player(keys, 1), b.bit);
        EXPECT_EQ(virel_keybinds_read_player(keys, 2), b.bit);
        keys[b.key] = 0;
    }
    // Player 2 has its own row; any other player value is player 1.
    virel_keybinds_set_button(2, 0, 44);
    keys[44] = 1;
    EXPECT_EQ(virel_keybinds_read_player(keys, 2), 1u << 3);
    EXPECT_EQ(virel_keybinds_read_player(keys, 1), 0);
    EXPECT_EQ(virel_keybinds_read_player(keys, 7), 0);
    // Unbound and mouse codes are never down (and read nothing past the keys).
    virel_keybinds_set_button(7, 1, 0);
    virel_keybinds_set_button(1, 2, 513);
    keys[0] = 1;
    EXPECT_EQ(virel_keybinds_read_player(keys, 1), 0);
    EXPECT_EQ(virel_keybinds_get(), &virel_keybinds_get()[0]);
    EXPECT_EQ(virel_keybinds_get()[1], 0);
    EXPECT_EQ(virel_keybinds_get()[16], 44);
    EXPECT_EQ(virel_keybinds_get_button(1, 2), 513);
    EXPECT_EQ(virel_keybinds_get_button(1, 16), 0);
    EXPECT_EQ(virel_keybinds_get_button(1, -1), 0);
    virel_keybinds_reset_player(3); // player 1's row
    EXPECT_EQ(virel_keybinds_get_button(1, 1), 29);
    EXPECT_EQ(virel_keybinds_get_button(2, 0), 44);
    virel_keybinds_reset_player(2);
    EXPECT_EQ(virel_keybinds_get_button(2, 0), 27);
    EXPECT_EQ(virel_keybinds_button_count(), 16);
    EXPECT_STREQ(virel_keybinds_button_name(12), "l2");
    EXPECT_STREQ(virel_keybinds_button_name(15), "r3");
    EXPECT_STREQ(virel_keybinds_button_name(16), "?");
    EXPECT_STREQ(virel_keybinds_button_name(-1), "?");
}

// The launcher opens keybinds.ini without a path; the host reads the one
// beside the executable. From a working folder that is not the program's,
// both use the file beside the program.
TEST(VirelKeybinds, TheHostReadsTheKeysTheLauncherWrote) {
    TempDir exe_dir, elsewhere;
    std::string probe = copy_host_probe(exe_dir.path(), "game");
    std::string path = exe_dir.file("keybinds.ini");
    ChildOptions options;
    options.cwd = elsewhere.path();
    // The host writes its 12-button file first.
    ChildRun run = run_child({probe, "keybinds"}, options);
    ASSERT_EQ(run.out.rfind("[Keybinds] Wrote " + path + "\n", 0), 0u) << run.out << run.err;
    // The launcher reads it and writes it back whole, with l2 to r3.
    run = run_child({probe, "launcher-keybinds", "1:0=4", "1:11=7", "2:8=26", "2:13=44"}, options);
    EXPECT_EQ(run.out, "[Keybinds] Loaded " + path + "\n[Keybinds] Wrote " + path + "\n")
        << run.err;
    std::string text = read_text_file(path);
    EXPECT_EQ(text.rfind("# Controller Keybinds\n", 0), 0u);
    for (const char *line : {"[player1]\na       = A\n",
                             "right   = D\nl2      = Q\n"
                             "r2      = E\nl3      = None\n"
                             "r3      = None\n\n[player2]\n",
                             "up      = W\n", "l2      = Q\nr2      = Space\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The host reads the same 12 keys back.
    run = run_child({probe, "keybinds"}, options);
    EXPECT_EQ(run.out, "[Keybinds] Loaded " + path + "\npath=" + path +
                           "\nplayer1=4,29,22,4,6,25,40,229,82,81,80,7"
                           "\nplayer2=27,29,22,4,6,25,40,229,26,81,80,79"
                           "\nrunner=0x008 reversed=0x100\n")
        << run.err;
    EXPECT_TRUE(folder_entries(elsewhere.path()).empty());
}

} // namespace
