// keybinds.ini of the runtime, seen from a real program in a temporary folder:
// the default file, names, aliases and case rules, and the pad state.
#include "host/keybinds.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kDefaultFile[] =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n"
    "[player1]\n"
    "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\n"
    "start   = Return\nselect  = Right Shift\nup      = Up\ndown    = Down\n"
    "left    = Left\nright   = Right\n"
    "\n"
    "[player2]\n"
    "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\n"
    "start   = Return\nselect  = Right Shift\nup      = Up\ndown    = Down\n"
    "left    = Left\nright   = Right\n"
    "\n";

const char kDefaultBinds[] = "27,29,22,4,6,25,40,229,82,81,80,79";

TEST(Keybinds, MissingFileIsWrittenBesideTheExecutableWithTheDefaults) {
    TempDir exe_dir, elsewhere;
    std::string probe = copy_host_probe(exe_dir.path(), "game");
    ChildOptions options;
    options.cwd = elsewhere.path();
    options.program = probe;
    // A relative program path that does not lead to the executable's folder
    // from this working directory.
    ChildRun run = run_child({"./game", "keybinds"}, options);
    std::string path = exe_dir.file("keybinds.ini");
    EXPECT_EQ(run.out, "[Keybinds] Wrote " + path + "\npath=" + path +
                           "\nplayer1=" + kDefaultBinds + "\nplayer2=" + kDefaultBinds +
                           "\nrunner=0x008 reversed=0x100\n")
        << run.err;
    EXPECT_EQ(read_text_file(path), kDefaultFile);
    EXPECT_FALSE(file_exists(elsewhere.file("keybinds.ini")));

    // Read back unchanged on the next start.
    run = run_child({probe, "keybinds"}, options);
    EXPECT_EQ(run.out.rfind("[Keybinds] Loaded " + path + "\n", 0), 0u);
    EXPECT_NE(run.out.find(std::string("player1=") + kDefaultBinds), std::string::npos);
}

TEST(Keybinds, NamesAliasesAndCaseRules) {
    TempDir exe_dir;
    std::string probe = copy_host_probe(exe_dir.path(), "game");
    write_text_file(exe_dir.file("keybinds.ini"),
                    "a = Q\n"              // before any section: ignored
                    "[Player1]\nb = Tab\n" // not a player section
                    "[player1]\n"
                    "  A = Space  \n" // keys are lowered
                    "start = Enter\n" // the file's own alias for Return
                    "select = None\n"
                    "x =\n"
                    "y = esc\n"
                    "l = Backquote\n"
                    "r = NoSuchKey\n"
                    "; comment\n"
                    "bogus = Z\n"
                    "no equals sign\n"
                    "[player2]\nup = W\nleft = rctrl\n");
    ChildRun run = run_child({probe, "keybinds"}, {});
    EXPECT_NE(run.out.find("player1=44,29,0,41,53,0,40,0,82,81,80,79\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("player2=27,29,22,4,6,25,40,229,26,81,228,79\n"), std::string::npos);
    EXPECT_NE(run.out.find("runner=0x008 reversed=0x100\n"), std::string::npos);
    // Each mistake is reported once, with its line.
    std::string path = exe_dir.file("keybinds.ini");
    for (const char *said : {
             "line 2: unknown section [Player1] (player1 or player2); its lines are ignored\n",
             "line 11: unknown key name 'NoSuchKey'; r is left unbound\n",
             "line 13: unknown button 'bogus'; line ignored\n",
         }) {
        std::string line = "[Keybinds] " + path + " " + said;
        size_t at = run.out.find(line);
        EXPECT_NE(at, std::string::npos) << line << run.out;
        EXPECT_EQ(run.out.find(line, at + 1), std::string::npos) << line << run.out;
    }
    EXPECT_EQ(run.out.find("'None'"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("'b'"), std::string::npos) << "[Player1]'s lines are not reported";
}

// Lines are read whole: the tail of a long comment is no binding. A line
// with a byte that is not text is reported and changes nothing.
TEST(Keybinds, LongLinesAreReadWholeAndLinesThatAreNotTextAreReported) {
    TempDir exe_dir;
    std::string probe = copy_host_probe(exe_dir.path(), "game");
    write_text_file(exe_dir.file("keybinds.ini"), "[player1]\n# " + std::string(300, ' ') +
                                                      "up = W\n"
                                                      "down = \x01S\n"
                                                      "left = J\n");
    ChildRun run = run_child({probe, "keybinds"}, {});
    EXPECT_NE(run.out.find("player1=27,29,22,4,6,25,40,229,82,81,13,79\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("[Keybinds] " + exe_dir.file("keybinds.ini") +
                           " line 3: not text; line ignored\n"),
              std::string::npos)
        << run.out;
}

// A UTF-8 byte-order mark, which editors of other systems write, does not
// hide the header of line 1; elsewhere it is no blank (the second header is
// none, and its line binds player 1's Up).
TEST(Keybinds, AByteOrderMarkBeforeTheFirstHeaderIsSkipped) {
    TempDir exe_dir;
    std::string probe = copy_host_probe(exe_dir.path(), "game");
    write_text_file(exe_dir.file("keybinds.ini"),
                    "\xEF\xBB\xBF[player1]\nleft = J\n\xEF\xBB\xBF[player2]\nup = W\n");
    ChildRun run = run_child({probe, "keybinds"}, {});
    EXPECT_NE(run.out.find("player1=27,29,22,4,6,25,40,229,26,81,13,79\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("player2=" + std::string(kDefaultBinds) + "\n"), std::string::npos)
        << run.out;
}

TEST(Keybinds, PadStateBitOrders) {
    uint8_t keys[512] = {};
    EXPECT_EQ(keybinds_read_player_runner(nullptr, 1), 0);
    keys[40] = 1; // Return: Start
    EXPECT_EQ(keybinds_read_player_runner(keys, 1), 0x008);
    EXPECT_EQ(keybinds_read_player_runner(keys, 2), 0x008); // both players on the defaults
    EXPECT_EQ(keybinds_read_player(keys, 1), 0x100);
    keys[40] = 0;
    keys[27] = keys[25] = keys[80] = 1; // X: A, V: R, Left
    EXPECT_EQ(keybinds_read_player_runner(keys, 1), 0x100 | 0x800 | 0x040);
    EXPECT_EQ(keybinds_read_player(keys, 1), 0x008 | 0x001 | 0x020);
    keybinds_set_button(2, 0, 0);
    EXPECT_EQ(keybinds_read_player_runner(keys, 2), 0x800 | 0x040);
    EXPECT_EQ(keybinds_read_player_runner(keys, 7), 0x100 | 0x800 | 0x040); // any other: player 1
    keybinds_reset_player(2);
    EXPECT_EQ(keybinds_get_button(2, 0), 27);
    EXPECT_EQ(keybinds_get_button(2, 12), 0);
    EXPECT_STREQ(keybinds_button_name(7), "select");
    EXPECT_STREQ(keybinds_button_name(12), "?");
}

} // namespace
