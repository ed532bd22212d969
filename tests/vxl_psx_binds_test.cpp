// The PlayStation's keybinds.ini on real files: another console's file
// replaced by the defaults (against a golden), the reading rules, the slot
// rules of set and set_slot with the file they write (against a golden) read
// back unchanged, key names, and files that cannot be read or written.
#include "launcher/binds/vxl_psx_binds.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

namespace {

const std::string kGoldenDir = std::string(CORVATH_TEST_DATA_DIR) + "/psx_binds/";

enum Input { kUp = 0, kCircle = 5, kCross = 6, kSquare = 7, kL1 = 8, kL2 = 9, kR1 = 10, kL3 = 12 };
enum Key {
    kW = 26,
    kX = 27,
    kZ = 29,
    kUpKey = 82,
    kReturn = 40,
    kRightShift = 229,
    kLeftAlt = 226
};

const int32_t kDefaults[kPsxBindsInputs] = {82, 81, 80, 79,  4,  22, 27, 29, 20, 8, 26, 21,
                                            23, 28, 40, 229, 82, 81, 80, 79, 0,  0, 0,  0};

// The whole table as text: one line per player and slot.
std::string table_text(const std::string &path) {
    std::string text;
    for (int player = 0; player < kPsxBindsPlayers; player++)
        for (int slot = 0; slot < 2; slot++) {
            for (int input = 0; input < kPsxBindsInputs; input++)
                text +=
                    std::to_string(vxl_psx_binds_get_slot(path.c_str(), player, input, slot)) + " ";
            text += "\n";
        }
    return text;
}

std::string defaults_text() {
    std::string primaries, alternates;
    for (int input = 0; input < kPsxBindsInputs; input++) {
        primaries += std::to_string(kDefaults[input]) + " ";
        alternates += "0 ";
    }
    std::string text;
    for (int player = 0; player < kPsxBindsPlayers; player++)
        text += primaries + "\n" + alternates + "\n";
    return text;
}

TEST(PsxBinds, AFileWithoutPlayStationInputsIsReplacedByTheDefaults) {
    const struct {
        const char *name;
        const char *file; // null: no file
    } cases[] = {
        {"no file", nullptr},
        {"an empty file", ""},
        {"the generic keyboard file",
         "# Controller Keybinds\n[player1]\na       = X\nb       = Z\nup      = W\n"
         "start   = Return\n[player2]\nx       = S\n"},
        {"PlayStation inputs only under a sixth player", "[player6]\ncross = W\nl1 = Q\n"},
    };
    const std::string golden = read_text_file(kGoldenDir + "defaults.ini");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("keybinds.ini");
        if (c.file) write_text_file(path, c.file);
        vxl_psx_binds_init(path.c_str());
        EXPECT_EQ(read_text_file(path), golden);
        EXPECT_EQ(table_text(path), defaults_text());
    }
}

struct Check {
    int player, input, slot;
    int32_t code;
};

TEST(PsxBinds, ReadsTheFileByItsRules) {
    const std::string all_none = [] {
        const char *keys[] = {"up",      "down",     "left",  "right",   "triangle", "circle",
                              "cross",   "square",   "l1",    "l2",      "r1",       "r2",
                              "l3",      "r3",       "start", "select",  "ls_up",    "ls_down",
                              "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
        std::string text = "[player2]\n";
        for (const char *key : keys) text += std::string(key) + " = None\n";
        return text + "up = None, W\n";
    }();
    const struct {
        const char *name;
        std::string file;
        std::vector<Check> checks;
    } cases[] = {
        {"a primary and an alternate; None and a missing comma unbind the alternate",
         "[player1]\nup = W, Up\ncross = None, X\ncross = Z\ncircle = None\n",
         {{0, kUp, 0, kW},
          {0, kUp, 1, kUpKey},
          {0, kCross, 0, kZ},
          {0, kCross, 1, 0},
          {0, kCircle, 0, 0}}},
        {"mouse names and their aliases",
         "[player3]\nl1 = Mouse1, MOUSE5\nr1 = lmb, mmb\nl2 = RMB\ncross = mouse6\n",
         {{2, kL1, 0, 513},
          {2, kL1, 1, 517},
          {2, kR1, 0, 513},
          {2, kR1, 1, 514},
          {2, kL2, 0, 515},
          {2, kCross, 0, 0}}},
        {"other players and sections are ignored",
         "[player6]\nup = W\n[player0]\nup = W\n[controls]\nup = W\n[player1\nup = W\n"
         "[player5]\ncross = W\nup = W\n",
         {{0, kUp, 0, kUpKey}, {4, kCross, 0, kW}, {4, kUp, 0, kW}}},
        {"an all-unbound player gets the default primaries, alternates kept",
         "[player1]\ncross = W\n" + all_none,
         {{1, kUp, 0, kUpKey},
          {1, kUp, 1, kW},
          {1, kCross, 0, kX},
          {1, kCircle, 1, 0},
          {0, kCross, 0, kW}}},
        {"keys in any case, comments, blanks and aliases",
         "  ; cross = W\n[player1]\n# cross = W\n\t CROSS\t=\tenter ,  RSHIFT \r\n"
         "square = lalt\nl3 = Return\nbogus = W\nl1 W\n",
         {{0, kCross, 0, kReturn},
          {0, kCross, 1, kRightShift},
          {0, kSquare, 0, kLeftAlt},
          {0, kL3, 0, kReturn},
          {0, kL1, 0, 20}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("keybinds.ini");
        write_text_file(path, c.file);
        vxl_psx_binds_init(path.c_str());
        for (const Check &check : c.checks)
            EXPECT_EQ(vxl_psx_binds_get_slot(path.c_str(), check.player, check.input, check.slot),
                      check.code)
                << check.player << " " << check.input << " " << check.slot;
        EXPECT_EQ(read_text_file(path), c.file) << "a PlayStation file is not rewritten on load";
    }
}

TEST(PsxBinds, SlotRulesWriteTheFileThatReadsBackTheSame) {
    TempDir dir;
    std::string file = dir.file("keybinds.ini");
    const char *path = file.c_str();
    vxl_psx_binds_init(path);
    // The alternate takes the primary's key: only the alternate is bound.
    vxl_psx_binds_set_slot(path, 0, kCross, 1, kX);
    EXPECT_EQ(vxl_psx_binds_get(path, 0, kCross), 0);
    EXPECT_EQ(vxl_psx_binds_get_slot(path, 0, kCross, 1), kX);
    // And back: the primary takes the alternate's key.
    vxl_psx_binds_set(path, 0, kCross, kX);
    EXPECT_EQ(vxl_psx_binds_get(path, 0, kCross), kX);
    EXPECT_EQ(vxl_psx_binds_get_slot(path, 0, kCross, 1), 0);
    // Unbinding a slot leaves the other slot alone.
    vxl_psx_binds_set_slot(path, 1, kUp, 1, kW);
    vxl_psx_binds_set_slot(path, 1, kUp, 0, 0);
    EXPECT_EQ(vxl_psx_binds_get_slot(path, 1, kUp, 1), kW);
    vxl_psx_binds_set_slot(path, 1, kUp, 7, kUpKey); // any slot but 1 is the primary
    for (int mouse = 0; mouse < 5; mouse++) vxl_psx_binds_set_slot(path, 2, mouse, 1, 513 + mouse);
    vxl_psx_binds_set(path, 3, kL1, 58);        // F1
    vxl_psx_binds_set_slot(path, 3, 20, 1, 44); // rs_up: unbound primary, Space
    vxl_psx_binds_set(path, 3, kSquare, 9999);  // no SDL name: written None
    vxl_psx_binds_set(path, 4, kCircle, 0);
    vxl_psx_binds_set(path, 4, kCircle + 1, kW);
    vxl_psx_binds_reset(path, 4);
    EXPECT_EQ(vxl_psx_binds_get(path, 4, kCircle + 1), kX);
    const std::string golden = read_text_file(kGoldenDir + "changed.ini");
    EXPECT_EQ(read_text_file(file), golden);

    // Out of range: nothing changes and nothing is written.
    vxl_psx_binds_set(path, 5, 0, kW);
    vxl_psx_binds_set(path, -1, 0, kW);
    vxl_psx_binds_set_slot(path, 0, 24, 1, kW);
    vxl_psx_binds_reset(path, 5);
    EXPECT_EQ(vxl_psx_binds_get(path, 0, -1), 0);
    EXPECT_EQ(vxl_psx_binds_get_slot(path, 5, 0, 1), 0);
    EXPECT_EQ(read_text_file(file), golden);
    vxl_psx_binds_set(path, 3, kSquare, 0); // as the file reads back
    std::string table = table_text(file);

    // Read back: the same table, and the same file when saved again.
    write_text_file(file, golden);
    vxl_psx_binds_init(path);
    EXPECT_EQ(table_text(file), table);
    EXPECT_EQ(vxl_psx_binds_get(path, 3, kSquare), 0);
    remove(path);
    vxl_psx_binds_save(path);
    EXPECT_EQ(read_text_file(file), golden);
}

TEST(PsxBinds, KeyNamesAndAliases) {
    const struct {
        const char *name;
        int32_t code;
    } cases[] = {
        {"W", kW},
        {"w", kW},
        {"Right Shift", kRightShift},
        {"Keypad Enter", 88},
        {"enter", kReturn},
        {"RETURN", kReturn},
        {"esc", 41},
        {"Escape", 41},
        {"lalt", kLeftAlt},
        {"RALT", 230},
        {"lctrl", 224},
        {"backslash", 49},
        {"mouse1", 513},
        {"Mouse5", 517},
        {"mouse0", 0},
        {"mouse6", 0},
        {"mouse12", 0},
        {"lmb", 513},
        {"MMB", 514},
        {"rmb", 515},
        {"None", 0},
        {"", 0},
        {nullptr, 0},
        {"no such key", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(psx_kb_name_to_scancode(c.name), c.code) << (c.name ? c.name : "null");
}

// The comma key as primary and as alternate comes back from the file after a
// fresh load; the keypad comma, whose name would be split, is refused and
// the old binding stays.
TEST(PsxBinds, CommaKeysReadBackOrAreRefused) {
    enum { kComma = 54, kKeypadComma = 133 };
    const struct {
        const char *name;
        int slot;
        int32_t code, kept; // kept: what the slot holds afterwards
    } cases[] = {
        {"comma primary", 0, kComma, kComma},
        {"comma alternate", 1, kComma, kComma},
        {"keypad comma primary", 0, kKeypadComma, kX},
        {"keypad comma alternate", 1, kKeypadComma, kW},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.file("keybinds.ini");
        const char *path = file.c_str();
        vxl_psx_binds_init(path);
        vxl_psx_binds_set_slot(path, 0, kCross, 1, kW); // X, W
        testing::internal::CaptureStderr();
        vxl_psx_binds_set_slot(path, 0, kCross, c.slot, c.code);
        const std::string said = testing::internal::GetCapturedStderr();
        vxl_psx_binds_init(path);
        EXPECT_EQ(vxl_psx_binds_get_slot(path, 0, kCross, c.slot), c.kept);
        EXPECT_EQ(vxl_psx_binds_get_slot(path, 0, kCross, 1 - c.slot), c.slot == 1 ? kX : kW);
        EXPECT_EQ(said, c.code == c.kept ? ""
                                         : "[psx_binds] the key Keypad , cannot be written; cross "
                                           "is left as it was\n");
    }
}

// A file that cannot be read is neither replaced by the defaults nor by a
// change; a read-only one is read but never replaced. Run as an unprivileged
// user, so that permissions hold when the tests run as root.
TEST(PsxBinds, FilesThatCannotBeReadOrWrittenAreLeftAsTheyAre) {
    const std::string before = "[player1]\ncross = W\n";
    const struct {
        mode_t mode;
        int32_t cross; // player 1's cross after loading
        const char *err;
    } cases[] = {
        {0222, kX, " (Permission denied); the file is left as it is\n"},
        {0444, kW, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        std::string path = dir.file("keybinds.ini");
        write_text_file(path, before);
        chmod(path.c_str(), c.mode);
        chmod(dir.path().c_str(), 0777);
        ChildOptions options;
        options.as_nobody = true;
        ChildRun run = run_child_function(options, [&] {
            vxl_psx_binds_init(path.c_str());
            printf("%d ", vxl_psx_binds_get(path.c_str(), 0, kCross));
            vxl_psx_binds_set(path.c_str(), 0, kUp, kW);
            vxl_psx_binds_save(path.c_str());
            printf("%d\n", vxl_psx_binds_get(path.c_str(), 0, kUp));
            return 0;
        });
        EXPECT_EQ(run.out, std::to_string(c.cross) + " 26\n") << "changes stay in memory";
        EXPECT_EQ(run.err, c.err ? "[psx_binds] cannot read " + path + c.err : "");
        chmod(path.c_str(), 0644);
        EXPECT_EQ(read_text_file(path), before);
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"keybinds.ini"});
    }
    // A null or empty path names no file at all.
    TempDir dir;
    ChildOptions options;
    options.cwd = dir.path();
    ChildRun run = run_child_function(options, [&] {
        vxl_psx_binds_init(nullptr);
        vxl_psx_binds_set(nullptr, 0, kUp, kW);
        vxl_psx_binds_save("");
        return vxl_psx_binds_get(nullptr, 0, kUp) == kW ? 0 : 1;
    });
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{});
}

} // namespace
