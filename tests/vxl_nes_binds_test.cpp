// The NES profile's keybinds.ini on real files: the new file (against a
// golden text), an older file that gains the camera keys and keeps every
// other byte, the reading rules, and the key-by-key writes of players,
// Zapper switches and camera keys.
#include "launcher/binds/vxl_nes_binds.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kData = std::string(CORVATH_TEST_DATA_DIR) + "/binds/";

enum { UP = 0, DOWN, LEFT, RIGHT, A, B, START, SELECT };

// A first init on a path with no file writes the whole default file, compared byte for byte
// against the golden text. The second init must leave those bytes alone, which shows a complete
// file gets no keys appended.
TEST(VxlNesBinds, AMissingFileIsCreatedWholeWithTheDefaults) {
    TempDir dir;
    std::string path = dir.file("keybinds.ini");
    vxl_nes_binds_init(path.c_str());
    EXPECT_EQ(read_text_file(path), read_text_file(kData + "nes_new_file.ini"));
    // The new file reads back as the defaults, and a second load adds nothing.
    vxl_nes_binds_init(path.c_str());
    EXPECT_EQ(read_text_file(path), read_text_file(kData + "nes_new_file.ini"));
    // The defaults as read back: player 1 select is 49, player 2 select is 229, and player 3 has A
    // unbound, which reads as 0.
    EXPECT_EQ(vxl_nes_binds_get(path.c_str(), 0, SELECT), 49);
    EXPECT_EQ(vxl_nes_binds_get(path.c_str(), 1, SELECT), 229);
    EXPECT_EQ(vxl_nes_binds_get(path.c_str(), 2, A), 0);
    EXPECT_EQ(vxl_nes_camera_bind_get(path.c_str(), 6), 87);
    int mouse = -1, crosshair = -1;
    vxl_nes_zapper_get(path.c_str(), &mouse, &crosshair);
    // Folding both Zapper switches into one number checks them together: mouse 1 and crosshair 1
    // give 1 * 10 + 1 = 11, so both start on.
    EXPECT_EQ(mouse * 10 + crosshair, 11);
}

// An existing file that has no camera keys gets them added, and the golden "after" text shows that
// every byte it had is still there.
TEST(VxlNesBinds, AnOlderFileGainsTheCameraKeysAndKeepsItsLines) {
    TempDir dir;
    std::string path = dir.file("keybinds.ini");
    write_text_file(path, read_text_file(kData + "nes_old_before.ini"));
    vxl_nes_binds_init(path.c_str());
    EXPECT_EQ(read_text_file(path), read_text_file(kData + "nes_old_after.ini"));
    // Player 1's A and B come from the file (B is unbound there, so it reads 0), while UP is not
    // in the file and keeps its default of 82.
    EXPECT_EQ(vxl_nes_binds_get(path.c_str(), 0, A), 44);
    EXPECT_EQ(vxl_nes_binds_get(path.c_str(), 0, B), 0);
    EXPECT_EQ(vxl_nes_binds_get(path.c_str(), 0, UP), 82) << "keys not in the file keep defaults";

    // Camera keys already there are kept; only the missing ones are added,
    // inside the section, above the blank line before the next one.
    write_text_file(path, "[camera]\nlook_up = I\nToggle = T\n\n[gamepad1]\na = a\n");
    // Key names are matched without regard to case: "Toggle = T" counts as the toggle key, so only
    // the other camera keys are added, in their default order, after the last line of the section.
    vxl_nes_binds_init(path.c_str());
    EXPECT_EQ(read_text_file(path),
              "[camera]\nlook_up = I\nToggle = T\nlook_down = Keypad 2\nlook_left = Keypad 4\n"
              "look_right = Keypad 6\nroll_left = Keypad 7\nroll_right = Keypad 9\n"
              "zoom_in = Keypad +\nzoom_out = Keypad -\nsprite_smaller = Keypad 1\n"
              "sprite_larger = Keypad 3\nreset = Keypad 5\n\n[gamepad1]\na = a\n");
    EXPECT_EQ(vxl_nes_camera_bind_get(path.c_str(), 0), 12);
    EXPECT_EQ(vxl_nes_camera_bind_get(path.c_str(), 11), 23);
}

// Each case writes a one-section file, loads it and reads one button. Player 1's default A is 29,
// so the last three cases show lines that were ignored: a [gamepad1] section, comment lines, and a
// key that comes before any section.
TEST(VxlNesBinds, ReadsKeyNamesAndSwitchesByItsRules) {
    const struct {
        const char *name;
        std::string file;
        int player, button, code;
    } keys[] = {
        {"an SDL name", "[player1]\na = Left Ctrl\n", 0, A, 224},
        {"an alias, any case", "[player1]\na = LCtrl\n", 0, A, 224},
        {"an unknown name unbinds", "[player1]\na = foo\n", 0, A, 0},
        {"None unbinds", "[player2]\nup = None\n", 1, UP, 0},
        {"blanks and case around the key", "[player3]\n  START\t=  Tab  \n", 2, START, 43},
        {"section names ignore case", "[PLAYER4]\nselect = Space\n", 3, SELECT, 44},
        {"a gamepad section is not a player", "[gamepad1]\na = a,b\n", 0, A, 29},
        {"comment lines", "[player1]\n; a = Q\n# a = Q\n", 0, A, 29},
        {"a key before any section", "a = Q\n", 0, A, 29},
    };
    // Each case gets its own folder, so no file carries over from one case to the next.
    for (const auto &c : keys) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("keybinds.ini");
        write_text_file(path, c.file);
        vxl_nes_binds_init(path.c_str());
        EXPECT_EQ(vxl_nes_binds_get(path.c_str(), c.player, c.button), c.code);
    }
    const struct {
        const char *value;
        int on;
    } switches[] = {{"Yes", 1}, {"1", 1}, {"TRUE", 1}, {"on", 0}, {"", 0}, {"yes please", 0}};
    // Only yes, 1 and true are read as on, in any case. "on", an empty value and a value with
    // extra words all read as off.
    for (const auto &c : switches) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        std::string path = dir.file("keybinds.ini");
        write_text_file(path, std::string("[zapper]\nmouse = ") + c.value + "\n");
        vxl_nes_binds_init(path.c_str());
        int mouse = -1, crosshair = -1;
        vxl_nes_zapper_get(path.c_str(), &mouse, &crosshair);
        EXPECT_EQ(mouse, c.on);
        EXPECT_EQ(crosshair, 1) << "a switch missing from the file stays on";
    }
}

TEST(VxlNesBinds, ChangesWriteOnlyTheirKeys) {
    TempDir dir;
    std::string path = dir.file("keybinds.ini");
    const std::string before = "# mine\n[player1]\na = Q\n\n[gamepad1]\na = a\n";
    write_text_file(path, before);
    vxl_nes_binds_init(path.c_str());
    // Init appends the camera block after the original bytes; it is kept here so the expected text
    // can be built without spelling it out again.
    const std::string camera = read_text_file(path).substr(before.size());
    const char *p = path.c_str();

    vxl_nes_binds_set(p, 0, A, 29);
    vxl_nes_binds_set(p, 2, A, 29);
    vxl_nes_binds_set(p, 4, A, 29); // out of range: nothing
    // Button 8 is one past SELECT (7), so this write also changes nothing.
    vxl_nes_binds_set(p, 0, 8, 29);
    // Player 1's existing "a = Q" is rewritten in place as "a = Z" (code 29). Player 3 had no
    // section, so one is appended at the end, with a blank line before it.
    std::string after =
        "# mine\n[player1]\na = Z\n\n[gamepad1]\na = a\n" + camera + "\n[player3]\na = Z\n";
    EXPECT_EQ(read_text_file(path), after);

    // Resetting player 4 (index 3) writes every button as None, in the order a, b, select, start,
    // up, down, left, right.
    vxl_nes_binds_reset(p, 3);
    after += "\n[player4]\na = None\nb = None\nselect = None\nstart = None\nup = None\n"
             "down = None\nleft = None\nright = None\n";
    EXPECT_EQ(read_text_file(path), after);

    // Resetting player 1 rewrites its section in place with the defaults. Zapper crosshair 5 is
    // written as "true", and camera key 11 set to 44 is written as "toggle = Space".
    vxl_nes_binds_reset(p, 0);
    vxl_nes_zapper_set(p, 0, 5);
    vxl_nes_camera_bind_set(p, 11, 44);
    vxl_nes_camera_bind_set(p, 12, 44); // out of range: nothing
    std::string text = read_text_file(path);
    // The block starts exactly where "[player1]" is found, so the reset section kept its place
    // before [gamepad1].
    EXPECT_EQ(text.find("[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\n"
                        "down = Down\nleft = Left\nright = Right\n\n[gamepad1]"),
              text.find("[player1]"))
        << text;
    EXPECT_NE(text.find("\n[zapper]\nmouse = false\ncrosshair = true\n"), std::string::npos);
    EXPECT_NE(text.find("toggle = Space\n"), std::string::npos);

    // What was written is what the next load reads.
    vxl_nes_binds_init(p);
    int mouse = -1, crosshair = -1;
    vxl_nes_zapper_get(p, &mouse, &crosshair);
    // Mouse 0 and crosshair 1 give 0 * 10 + 1 = 1.
    EXPECT_EQ(mouse * 10 + crosshair, 1);
    EXPECT_EQ(vxl_nes_camera_bind_get(p, 11), 44);
    EXPECT_EQ(vxl_nes_binds_get(p, 2, A), 29);
    EXPECT_EQ(vxl_nes_binds_get(p, 0, SELECT), 49);

    // The camera reset writes the default toggle, "Keypad 0", which reads back as 98.
    vxl_nes_camera_bind_reset(p);
    EXPECT_NE(read_text_file(path).find("toggle = Keypad 0\n"), std::string::npos);
    EXPECT_EQ(vxl_nes_camera_bind_get(p, 11), 98);
}

} // namespace
