// The [input.pN] sections of the Genesis runtime's settings.ini on real
// files: one player's section rewritten inside the runtime's file (golden
// before and after), a section added to a file without one, the reading
// rules, and a player's reset.
#include "launcher/binds/vxl_genesis_binds.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds genesis_before.ini and its expected rewrite genesis_after.ini.
const std::string kData = std::string(CORVATH_TEST_DATA_DIR) + "/binds/";

// Button indices 0 to 11; 12 is past the last and is refused below.
enum { UP = 0, DOWN, LEFT, RIGHT, A, B, C, START, X, Y, Z, MODE };

// Turns each LF into CRLF so the same content can be tried with both line endings.
std::string crlf(const std::string &text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// "kind:code:direction" of a pad binding.
std::string pad_text(const std::string &path, int player, int button) {
    // -5 marks an output the getter did not fill.
    int kind = -5, code = -5, direction = -5;
    vxl_genesis_binds_get_pad(path.c_str(), player, button, &kind, &code, &direction);
    return std::to_string(kind) + ":" + std::to_string(code) + ":" + std::to_string(direction);
}

TEST(VxlGenesisBinds, RewritesOnlyThePlayersSectionInsideTheRuntimesFile) {
    const std::string before = read_text_file(kData + "genesis_before.ini");
    const std::string after = read_text_file(kData + "genesis_after.ini");
    // Both endings must give genesis_after.ini byte for byte, so the line ends written do not
    // depend on those read.
    for (const std::string &text : {before, crlf(before)}) {
        SCOPED_TRACE(text == before ? "LF" : "CRLF");
        TempDir dir;
        std::string path = dir.file("settings.ini");
        write_text_file(path, text);
        vxl_genesis_binds_init(path.c_str());
        EXPECT_EQ(read_text_file(path), text) << "loading never writes";
        // Player 2's pad A to the left stick's negative X direction.
        vxl_genesis_binds_set_pad(path.c_str(), 1, A, kVxlGenesisPadAxis, 0, -7);
        // Player index 1 is the [input.p2] section; the golden shows every other section and line
        // kept.
        EXPECT_EQ(read_text_file(path), after);
        vxl_genesis_binds_init(path.c_str());
        // The pad reads back as kind 2 with direction -1, so only the sign of -7 is stored.
        EXPECT_EQ(pad_text(path, 1, A), "2:0:-1");
        // B keeps button 0 and up's key stays 12, so the rest of the section survives the rewrite.
        EXPECT_EQ(pad_text(path, 1, B), "1:0:0");
        EXPECT_EQ(vxl_genesis_binds_get_key(path.c_str(), 1, UP), 12);
    }
}

TEST(VxlGenesisBinds, AFileWithoutTheSectionGainsItAtTheEnd) {
    // Player 1's whole section as written: 12 key lines, then 12 pad lines, in button order, all
    // defaults except key.A, set to 44 below (its default is 29, as the reading cases show).
    const char *const p1 = "[input.p1]\nkey.Up = 82\nkey.Down = 81\nkey.Left = 80\nkey.Right = 79\n"
                           "key.A = 44\nkey.B = 27\nkey.C = 6\nkey.Start = 40\nkey.X = 4\n"
                           "key.Y = 22\nkey.Z = 7\nkey.Mode = 42\n"
                           "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\n"
                           "pad.Right = button:14\npad.A = button:1\npad.B = button:0\n"
                           "pad.C = button:2\npad.Start = button:6\npad.X = button:3\n"
                           "pad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n";
    const struct {
        const char *name;
        std::string before, after;
    } cases[] = {
        {"after one empty line", "[video]\nscale = 3", std::string("[video]\nscale = 3\n\n") + p1},
        {"no second empty line", "[video]\nscale = 3\n\n",
         std::string("[video]\nscale = 3\n\n") + p1},
        {"a missing file", "", p1},
    };
    // A file without a final newline gets one plus a blank line before the section; a file already
    // ending in a blank line gets no second one; a missing file is created holding the section
    // alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("settings.ini");
        if (!c.before.empty()) write_text_file(path, c.before);
        vxl_genesis_binds_init(path.c_str());
        EXPECT_EQ(file_exists(path), !c.before.empty()) << "loading creates no file";
        // Changing one key writes the player's whole section, not only key.A.
        vxl_genesis_binds_set_key(path.c_str(), 0, A, 44);
        vxl_genesis_binds_set_key(path.c_str(), 4, A, 45);  // out of range
        vxl_genesis_binds_set_key(path.c_str(), 0, 12, 45); // out of range
        // The two refused calls add nothing, so only the p1 section appears.
        EXPECT_EQ(read_text_file(path), c.after);
    }
}

TEST(VxlGenesisBinds, ReadsTheSectionsByItsRules) {
    const struct {
        const char *name;
        std::string file;
        int player, button;
        int key;
        const char *pad;
    } cases[] = {
        {"button names are case-sensitive", "[input.p1]\nkey.a = 5\npad.a = none\n", 0, A, 29,
         "1:1:0"},
        {"blanks around name and value", "[input.p1]\n\tkey.A\t=  5 \r\n  pad.A=button:3  \n", 0, A,
         5, "1:3:0"},
        {"an axis without a sign is positive", "[input.p2]\npad.A = axis:1\n", 1, A, 17, "2:1:1"},
        {"an axis with a minus", "[input.p4]\npad.Mode = axis:5:-\n", 3, MODE, 0, "2:5:-1"},
        {"none unbinds", "[input.p1]\npad.C = none\n", 0, C, 6, "0:0:0"},
        {"an unreadable value unbinds", "[input.p1]\npad.C = trigger\n", 0, C, 6, "0:0:0"},
        {"another section stops the player's", "[input.p1]\n[video]\nkey.A = 5\npad.A = none\n", 0,
         A, 29, "1:1:0"},
        {"a header after blanks", "  [input.p3]\nkey.Z = 9\n", 2, Z, 9, "1:10:0"},
        {"comments", "[input.p1]\n;key.A = 5\n# pad.A = none\n", 0, A, 29, "1:1:0"},
        {"a key is read as a number", "[input.p1]\nkey.A = 12abc\n", 0, A, 12, "1:1:0"},
    };
    // Kinds read back as 0 unbound, 1 button, 2 axis. Defaults seen here: player 1 key A 29 with
    // pad button 1 and key C 6, player 2 key A 17, player 4 key Mode 0, player 3 pad Z button 10.
    // A lower-case name, a commented line or a line under [video] keeps the default, and "12abc"
    // reads as 12.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("settings.ini");
        write_text_file(path, c.file);
        vxl_genesis_binds_init(path.c_str());
        EXPECT_EQ(vxl_genesis_binds_get_key(path.c_str(), c.player, c.button), c.key);
        EXPECT_EQ(pad_text(path, c.player, c.button), c.pad);
    }
    // Out-of-range players or buttons read as key 0 and an unbound pad, with every output written,
    // whatever the path.
    EXPECT_EQ(vxl_genesis_binds_get_key(nullptr, 4, 0), 0);
    EXPECT_EQ(pad_text("", 0, 12), "0:0:0");
}

TEST(VxlGenesisBinds, AResetWritesThePlayersDefaults) {
    TempDir dir;
    std::string path = dir.file("settings.ini");
    const std::string p4 = "[input.p4]\nkey.A = 8\n";
    write_text_file(path, "[input.p3]\nkey.A = 9\npad.A = axis:2:+\n\n" + p4);
    // Player index 2 is the [input.p3] section.
    vxl_genesis_binds_init(path.c_str());
    EXPECT_EQ(vxl_genesis_binds_get_key(path.c_str(), 2, A), 9);
    vxl_genesis_binds_reset(path.c_str(), 2);
    vxl_genesis_binds_reset(path.c_str(), 4); // out of range
    // The two lines already there are replaced where they stand; the other
    // 22 follow them, above the blank line.
    EXPECT_EQ(read_text_file(path),
              "[input.p3]\nkey.A = 0\npad.A = button:1\n"
              "key.Up = 0\nkey.Down = 0\nkey.Left = 0\nkey.Right = 0\nkey.B = 0\nkey.C = 0\n"
              "key.Start = 0\nkey.X = 0\nkey.Y = 0\nkey.Z = 0\nkey.Mode = 0\n"
              "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\n"
              "pad.Right = button:14\npad.B = button:0\npad.C = button:2\npad.Start = button:6\n"
              "pad.X = button:3\npad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n"
              "\n" +
                  p4);
    // Player 3's keys default to 0 and its pad A to button 1.
    EXPECT_EQ(vxl_genesis_binds_get_key(path.c_str(), 2, A), 0);
    EXPECT_EQ(pad_text(path, 2, A), "1:1:0");
    EXPECT_EQ(vxl_genesis_binds_get_key(path.c_str(), 3, A), 8) << "player 4 is kept";
}

} // namespace
