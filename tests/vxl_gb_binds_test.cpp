// The Game Boy runtime's runtime_prefs.ini on real files: the 16 key lines
// replaced where they stand or appended while every other line stays (golden
// before and after), the reading rules with duplicate removal, one key per
// slot on every change, and the refused codes.
#include "launcher/binds/vxl_gb_binds.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Golden files gb_before.ini and gb_after.ini live here; the second is the first after the one
// set_slot call in the first test.
const std::string kData = std::string(CORVATH_TEST_DATA_DIR) + "/binds/";

// Actions in table order; the tests address slot s of action a as index a * 2 + s in the 16-entry
// tables, so a slot 0 is 8 and b slot 1 is 11.
enum { UP = 0, DOWN, LEFT, RIGHT, A, B, START, SELECT };

// All 16 slots, action by action.
std::vector<int> slots(const char *path) {
    // Action-major order matches kDefaults and the a * 2 + s indexing, e.g. start slot 1 lands at
    // 6 * 2 + 1 = 13.
    std::vector<int> codes;
    for (int action = 0; action < kVxlGbActions; action++)
        for (int slot = 0; slot < kVxlGbSlots; slot++)
            codes.push_back(vxl_gb_binds_get_slot(path, action, slot));
    return codes;
}

// The table after loading a file with no key lines, slots 0 and 1 of up, down, and so on to
// select; 0 is an empty slot, so start has a single key, and 82, 26 and 29 are the Up, W and Z of
// the comments below.
const std::vector<int> kDefaults = {82, 26, 81, 22, 80, 4, 79, 7, 29, 13, 27, 14, 40, 0, 42, 229};

TEST(VxlGbBinds, ReplacesItsLinesWhereTheyStandAndKeepsTheRest) {
    TempDir dir;
    std::string path = dir.file("runtime_prefs.ini");
    const std::string before = read_text_file(kData + "gb_before.ini");
    write_text_file(path, before);
    vxl_gb_binds_init(path.c_str());
    EXPECT_EQ(read_text_file(path), before) << "loading never writes";
    // The before file leaves b slot 1 unbound, though its default is 14.
    EXPECT_EQ(vxl_gb_binds_get_slot(path.c_str(), B, 1), 0);
    // Z moves from a slot 0 to b slot 1.
    vxl_gb_binds_set_slot(path.c_str(), B, 1, 29);
    // The written file must match the after golden byte for byte, so the changed key lines are
    // rewritten in place and no other line moves.
    EXPECT_EQ(read_text_file(path), read_text_file(kData + "gb_after.ini"));
    std::vector<int> expected = kDefaults;
    // Taking code 29 into b slot 1 empties a slot 0, its previous holder.
    expected[A * 2] = 0;
    expected[B * 2 + 1] = 29;
    EXPECT_EQ(slots(path.c_str()), expected);
    // Reloading what was written must give the same 16 codes.
    vxl_gb_binds_init(path.c_str());
    EXPECT_EQ(slots(path.c_str()), expected) << "the file reads back as written";
}

TEST(VxlGbBinds, ReadsItsLinesByItsRules) {
    // In the first case 82 is up slot 0's default, so binding it to a slot 0 leaves up slot 0 at
    // 0. In the third, code 4 (left slot 1's default) ends in a slot 0 and b slot 0 is emptied:
    // the earlier action in table order keeps a key named twice, not the earlier line.
    const struct {
        const char *name;
        std::string file;
        std::vector<int> changed; // pairs of slot index (action * 2 + slot) and code
    } cases[] = {
        {"a key in its default slot and another loses the default one",
         "keyboard.a.0=key:82\n",
         {UP * 2, 0, A * 2, 82}},
        {"the same the other way round", "keyboard.down.0=key:82\n", {UP * 2, 0, DOWN * 2, 82}},
        {"of two chosen places the first wins",
         "keyboard.b.0=key:4\nkeyboard.a.0=key:4\n",
         {LEFT * 2 + 1, 0, A * 2, 4, B * 2, 0}},
        {"names are case-sensitive", "keyboard.UP.0=key:5\nKeyboard.up.0=key:5\n", {}},
        {"blanks around '=' and the value", "  keyboard.up.1 \t=  key:9 \r\n", {UP * 2 + 1, 9}},
        {"none unbinds", "keyboard.select.1=none\n", {SELECT * 2 + 1, 0}},
        {"key codes from 0 to 511 only",
         "keyboard.up.0=key:9999\nkeyboard.up.1=key:-1\nkeyboard.down.0=key:\n"
         "keyboard.down.1=key:511\nkeyboard.left.0=key:0\nkeyboard.left.1=key:512\n",
         {DOWN * 2 + 1, 511, LEFT * 2, 0}},
        {"a number ends where the digits end", "keyboard.start.1=key:12x\n", {START * 2 + 1, 12}},
        {"other values and comments are ignored",
         "keyboard.up.0=None\nkeyboard.up.0=82\n#keyboard.a.0=key:5\n;keyboard.a.0=key:5\n"
         "keyboard.a.0\n",
         {}},
    };
    // In the range case only down slot 1 (511) and left slot 0 (0, which unbinds) take effect;
    // 9999, -1, 512 and an empty number leave the defaults.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("runtime_prefs.ini");
        write_text_file(path, c.file);
        vxl_gb_binds_init(path.c_str());
        std::vector<int> expected = kDefaults;
        // The i + 1 bound skips an odd trailing entry; an empty list expects the defaults
        // unchanged.
        for (size_t i = 0; i + 1 < c.changed.size(); i += 2)
            expected[c.changed[i]] = c.changed[i + 1];
        EXPECT_EQ(slots(path.c_str()), expected);
    }
}

TEST(VxlGbBinds, ChangesKeepEachKeyInOneSlot) {
    TempDir dir;
    std::string path = dir.file("runtime_prefs.ini");
    const char *p = path.c_str();
    // No file exists yet, so loading gives the defaults.
    vxl_gb_binds_init(p);
    EXPECT_FALSE(file_exists(path)) << "loading never writes";

    // The one-argument set fills start slot 0, dropping its 40, and clears W's old place, up slot
    // 1.
    vxl_gb_binds_set(p, START, 26);      // W, from up slot 1
    // Moving 82 from up slot 0 into up slot 1 leaves slot 0 empty rather than swapping the two.
    vxl_gb_binds_set_slot(p, UP, 1, 82); // Up, from the other slot of its own action
    std::vector<int> expected = kDefaults;
    expected[UP * 2] = 0;
    expected[UP * 2 + 1] = 82;
    expected[START * 2] = 26;
    EXPECT_EQ(slots(p), expected);
    // Refused: codes outside 0..511 and slots out of range.
    for (int code : {512, 600, -1}) vxl_gb_binds_set_slot(p, A, 0, code);
    vxl_gb_binds_set_slot(p, 8, 0, 5);
    vxl_gb_binds_set_slot(p, A, 2, 5);
    vxl_gb_binds_set_slot(p, -1, 0, 5);
    // Each refused call leaves the table as it was.
    EXPECT_EQ(slots(p), expected);
    vxl_gb_binds_set_slot(p, SELECT, 1, 0); // 0 unbinds
    expected[SELECT * 2 + 1] = 0;
    EXPECT_EQ(slots(p), expected);
    // The sets above wrote the file, so a reload reproduces the table.
    vxl_gb_binds_init(p);
    EXPECT_EQ(slots(p), expected) << read_text_file(path);
    // The one-argument get returns slot 0, here 26, and 0 for an action past select.
    EXPECT_EQ(vxl_gb_binds_get(p, START), 26);
    EXPECT_EQ(vxl_gb_binds_get(p, 8), 0);

    // A reset writes all 16 default lines in action order, with the empty start slot 1 as none.
    vxl_gb_binds_reset(p);
    EXPECT_EQ(read_text_file(path),
              "keyboard.up.0=key:82\nkeyboard.up.1=key:26\nkeyboard.down.0=key:81\n"
              "keyboard.down.1=key:22\nkeyboard.left.0=key:80\nkeyboard.left.1=key:4\n"
              "keyboard.right.0=key:79\nkeyboard.right.1=key:7\nkeyboard.a.0=key:29\n"
              "keyboard.a.1=key:13\nkeyboard.b.0=key:27\nkeyboard.b.1=key:14\n"
              "keyboard.start.0=key:40\nkeyboard.start.1=none\nkeyboard.select.0=key:42\n"
              "keyboard.select.1=key:229\n");
}

// Without a path nothing is read or written, in whichever folder it runs.
TEST(VxlGbBinds, NoPathReadsAndWritesNothing) {
    // The child runs with the temp folder as working folder, so any file read or written relative
    // to it would show here.
    TempDir dir;
    write_text_file(dir.file("runtime_prefs.ini"), "keyboard.up.0=key:5\n");
    ChildOptions here;
    here.cwd = dir.path();
    ChildRun run = run_child_function(here, [] {
        vxl_gb_binds_init(nullptr);
        // The return counts mismatches: up keeps 82 though the folder's file binds 5, and after
        // the set and the reset a still reads its default 29.
        int failures = vxl_gb_binds_get(nullptr, UP) != 82;
        vxl_gb_binds_set(nullptr, A, 5);
        vxl_gb_binds_reset("");
        failures += vxl_gb_binds_get(nullptr, A) != 29;
        return failures;
    });
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Besides a zero exit, the folder must hold only the file, untouched.
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"runtime_prefs.ini"});
    EXPECT_EQ(read_text_file(dir.file("runtime_prefs.ini")), "keyboard.up.0=key:5\n");
}

} // namespace
