// input.cfg of the N64 profile on real files: the strict reading rules, the
// whole file written after changes (against a golden file) and read back
// slot for slot, the display texts, and loading on first use.
#include "launcher/binds/vxl_n64_binds.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The file expected after the sets in the writing test.
const std::string kGolden = std::string(CORVATH_TEST_DATA_DIR) + "/binds/n64_written.cfg";

// Device indices; 2 is past the last and is refused.
enum { kKb = 0, kPad = 1 };
// Input indices used here; 18 is past the last one.
enum { A = 0, B = 1, Z = 2, START = 3, L = 8, C_UP = 10, STICK_RIGHT = 17 };

// An expected slot: device, input and slot, then the kind and code it should hold.
struct Slot {
    int device, input, slot, kind, code;
};

// One slot as "kind:code".
std::string slot_text(const std::string &path, int device, int input, int slot) {
    // -5 marks an output the getter left unset.
    int kind = -5, code = -5;
    vxl_n64_binds_get(path.c_str(), device, input, slot, &kind, &code);
    return std::to_string(kind) + ":" + std::to_string(code);
}

// Every slot of both devices, for comparing tables.
std::vector<std::string> table(const std::string &path) {
    // Order is device, input, slot, so slot s of input i on device d sits at (d * kVxlN64Inputs +
    // i) * 2 + s, the formula pad_b uses below.
    std::vector<std::string> slots;
    for (int d = 0; d < kVxlN64Devices; d++)
        for (int i = 0; i < kVxlN64Inputs; i++)
            for (int s = 0; s < kVxlN64Slots; s++) slots.push_back(slot_text(path, d, i, s));
    return slots;
}

TEST(VxlN64Binds, ReadsLinesByItsStrictRules) {
    // A line must match device.input.slot=kind:code exactly: a leading blank, a blank after '=', a
    // missing or empty part, an unknown device or kind, an extra dotted part, a capitalised None
    // or no '=' makes it ignored, while a blank before '=' is accepted.
    const struct {
        const char *name;
        std::string file;
        std::vector<Slot> expected;
    } cases[] = {
        {"no file line: the defaults",
         "",
         {{kKb, Z, 0, kVxlN64Key, 225},
          {kKb, Z, 1, kVxlN64Key, 44},
          {kPad, Z, 1, kVxlN64AxisPlus, 5},
          {kPad, STICK_RIGHT, 0, kVxlN64AxisPlus, 0}}},
        {"slot 1 before slot 0 is lost",
         "kb.Z.1=key:6\nkb.Z.0=key:5\n",
         {{kKb, Z, 0, kVxlN64Key, 5}, {kKb, Z, 1, kVxlN64None, -1}}},
        {"slot 1 after slot 0 stays",
         "kb.Z.0=key:5\nkb.Z.1=key:6\n",
         {{kKb, Z, 0, kVxlN64Key, 5}, {kKb, Z, 1, kVxlN64Key, 6}}},
        {"input names are case-sensitive, slots are 0 and 1",
         "kb.a.0=key:5\nkb.B.2=key:6\nKB.B.0=key:7\n",
         {{kKb, A, 0, kVxlN64Key, 27}, {kKb, B, 0, kVxlN64Key, 29}, {kKb, B, 1, kVxlN64None, -1}}},
        {"a blank before '=' is harmless, one after it spoils the line",
         "kb.A.0 =key:5\nkb.B.0= key:6\n",
         {{kKb, A, 0, kVxlN64Key, 5}, {kKb, B, 0, kVxlN64Key, 29}}},
        {"none unbinds slot 0 and with it slot 1",
         "kb.START.0=none\npad.A.0=none\n",
         {{kKb, START, 0, kVxlN64None, -1},
          {kKb, START, 1, kVxlN64None, -1},
          {kPad, A, 0, kVxlN64None, -1}}},
        {"every field kind, CRLF endings",
         "pad.A.0=button:3\r\npad.B.0=axis-:4\r\npad.L.0=joybtn:7\r\npad.L.1=joyaxis+:2\r\n"
         "pad.Z.0=joyaxis-:1\r\npad.C_UP.0=axis+:3\r\nkb.L.0=key:300\r\n",
         {{kPad, A, 0, kVxlN64Button, 3},
          {kPad, B, 0, kVxlN64AxisMinus, 4},
          {kPad, L, 0, kVxlN64JoyButton, 7},
          {kPad, L, 1, kVxlN64JoyAxisPlus, 2},
          {kPad, Z, 0, kVxlN64JoyAxisMinus, 1},
          {kPad, Z, 1, kVxlN64None, -1},
          {kPad, C_UP, 0, kVxlN64AxisPlus, 3},
          {kKb, L, 0, kVxlN64Key, 300}}},
        {"lines that do not parse leave the defaults",
         "# kb.A.0=key:1\n kb.A.0=key:2\nkb.A=key:3\nkb..0=key:4\njoy.A.0=key:5\nkb.A.0=key\n"
         "kb.A.0=key:\nkb.A.0=push:1\nkb.A.0=None\nkb.A.0\nkb.A.B.0=key:6\n",
         {{kKb, A, 0, kVxlN64Key, 27}}},
    };
    // Reading slot 0 also clears slot 1, so a slot-1 line counts only after its slot-0 line:
    // kb.Z.1 is lost in the second case, and pad Z slot 1 (default axis+ 5) ends unbound after
    // pad.Z.0. Unbound is kind kVxlN64None with code -1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("input.cfg");
        write_text_file(path, c.file);
        vxl_n64_binds_init(path.c_str());
        for (const Slot &e : c.expected)
            EXPECT_EQ(slot_text(path, e.device, e.input, e.slot),
                      std::to_string(e.kind) + ":" + std::to_string(e.code))
                << "device " << e.device << " input " << e.input << " slot " << e.slot;
        EXPECT_EQ(read_text_file(path), c.file) << "loading never writes";
    }
}

// The unbound slots whose defaults are bindings are written as "none", so
// the table reads back exactly as it was left.
TEST(VxlN64Binds, WritesTheWholeFileAndReadsItBackAsItWas) {
    TempDir dir;
    std::string path = dir.file("input.cfg");
    vxl_n64_binds_init(path.c_str());
    EXPECT_FALSE(file_exists(path)) << "loading does not create the file";

    // These sets write the file, so it exists after them.
    const char *p = path.c_str();
    vxl_n64_binds_set(p, kKb, A, 0, kVxlN64Key, 44);
    // Unbinding kb Z slot 1, whose default is key 44, must be written as none for it to read back
    // unbound.
    vxl_n64_binds_set(p, kKb, Z, 1, kVxlN64None, -1);
    vxl_n64_binds_set(p, kKb, START, 0, kVxlN64None, -1);
    vxl_n64_binds_set(p, kPad, L, 1, kVxlN64JoyButton, 4);
    vxl_n64_binds_set(p, kPad, C_UP, 0, kVxlN64AxisPlus, 3);
    // Kind 12 has no name in the file; after the final set, pad B slot 0 holds 12:9 in memory.
    vxl_n64_binds_set(p, kPad, B, 0, 12, 9); // a kind without a name
    vxl_n64_binds_set(p, kPad, B, 0, 2, 1);
    vxl_n64_binds_set(p, kPad, B, 0, 12, 9);
    // Out of range: no change, no write.
    vxl_n64_binds_set(p, 2, A, 0, kVxlN64Key, 5);
    vxl_n64_binds_set(p, kKb, 18, 0, kVxlN64Key, 5);
    vxl_n64_binds_set(p, kKb, A, 2, kVxlN64Key, 5);
    EXPECT_EQ(read_text_file(path), read_text_file(kGolden));

    std::vector<std::string> written = table(path);
    const size_t pad_b = ((size_t)kVxlN64Inputs + (size_t)B) * 2; // pad B slot 0
    EXPECT_EQ(written[pad_b], "12:9") << "kept in memory as set";
    // Reloading from the written file must reproduce every slot except the unnamed kind, which
    // comes back unbound.
    vxl_n64_binds_init(path.c_str());
    std::vector<std::string> read_back = table(path);
    written[pad_b] = "0:-1"; // written "none"
    EXPECT_EQ(read_back, written);

    // A reset restores one device and writes the file again.
    vxl_n64_binds_reset_device(p, kKb);
    // Device 2 is out of range and changes nothing.
    vxl_n64_binds_reset_device(p, 2);
    vxl_n64_binds_init(path.c_str());
    // kb START slot 0 is back to key 40 (kind 1), and kb.Z.1 is written as its default key 44
    // again.
    EXPECT_EQ(slot_text(path, kKb, START, 0), "1:40");
    EXPECT_EQ(slot_text(path, kPad, L, 1), "5:4") << "the other device is kept";
    EXPECT_NE(read_text_file(path).find("kb.Z.1=key:44\n"), std::string::npos);

    // Out-of-range reads give an unbound slot; null outputs are skipped.
    EXPECT_EQ(slot_text(path, kPad, -1, 0), "0:-1");
    EXPECT_EQ(slot_text(path, kVxlN64Devices, A, 0), "0:-1");
    vxl_n64_binds_get(p, kPad, A, 0, nullptr, nullptr);
}

TEST(VxlN64Binds, LabelsNameEveryKind) {
    const struct {
        int kind, code;
        const char *label;
    } cases[] = {
        {kVxlN64Key, 27, "X"},
        {kVxlN64Key, 88, "Keypad Enter"},
        {kVxlN64Key, 300, "Key 300"},
        {kVxlN64Key, -3, "Key -3"},
        {kVxlN64Button, 0, "A"},
        {kVxlN64Button, 9, "LB"},
        {kVxlN64Button, 14, "D-Pad Right"},
        {kVxlN64Button, 15, "Button"},
        {kVxlN64AxisPlus, 0, "L-Stick Right"},
        {kVxlN64AxisPlus, 3, "R-Stick Down"},
        {kVxlN64AxisPlus, 5, "RT"},
        {kVxlN64AxisPlus, 6, "Axis+"},
        {kVxlN64AxisMinus, 1, "L-Stick Up"},
        {kVxlN64AxisMinus, 4, "LT"},
        {kVxlN64AxisMinus, -1, "Axis-"},
        {kVxlN64JoyButton, 4, "Btn 4"},
        {kVxlN64JoyAxisPlus, 2, "Axis 2+"},
        {kVxlN64JoyAxisMinus, 3, "Axis 3-"},
        {kVxlN64None, -1, "\xE2\x80\x94"},
        {8, 1, "\xE2\x80\x94"},
    };
    // Known button and axis codes get names; past them a button reads as Button and an axis as
    // Axis+ or Axis-, a key without a name as Key n, and the unbound kind and the unknown kind 8
    // share one text.
    for (const auto &c : cases) {
        // Prefilled so that a call writing nothing fails the check.
        char out[32] = "unchanged";
        vxl_n64_binds_label(c.kind, c.code, out, sizeof(out));
        EXPECT_STREQ(out, c.label) << "kind " << c.kind << " code " << c.code;
    }
    // With 4 bytes, Key 300 is cut to three characters and a terminator.
    char small[4] = "abc";
    vxl_n64_binds_label(kVxlN64Key, 300, small, sizeof(small));
    EXPECT_STREQ(small, "Key");
    // Size 0 writes nothing, so the earlier text stays.
    vxl_n64_binds_label(kVxlN64Key, 300, small, 0);
    EXPECT_STREQ(small, "Key");
    // A null buffer must be tolerated.
    vxl_n64_binds_label(kVxlN64Key, 300, nullptr, 8);
}

// The table is read once; later calls use their path only for writing. No
// path means input.cfg in the working folder.
TEST(VxlN64Binds, ReadsOnceAndWritesWhereItIsTold) {
    TempDir dir;
    std::string first = dir.file("input.cfg"), second = dir.file("other.cfg");
    write_text_file(first, "kb.A.0=key:5\n");
    write_text_file(second, "kb.A.0=key:6\n");
    // Loads the table from the first file.
    vxl_n64_binds_init(first.c_str());
    // The set writes the full table to second without reading it, so A slot 0 carries first's 5,
    // not second's 6.
    vxl_n64_binds_set(second.c_str(), kKb, B, 0, kVxlN64Key, 7);
    int kind = 0, code = 0;
    vxl_n64_binds_get(second.c_str(), kKb, A, 0, &kind, &code);
    EXPECT_EQ(code, 5);
    EXPECT_NE(read_text_file(second).find("kb.A.0=key:5\nkb.B.0=key:7\n"), std::string::npos);
    // The first file is left as it was.
    EXPECT_EQ(read_text_file(first), "kb.A.0=key:5\n");

    ChildOptions here;
    here.cwd = dir.path();
    // A child process gets a fresh table, loaded with no path from input.cfg in the temp folder,
    // the first file.
    ChildRun run = run_child_function(here, [] {
        vxl_n64_binds_init(nullptr);
        int kind = 0, code = 0;
        vxl_n64_binds_get(nullptr, kKb, A, 0, &kind, &code);
        // An empty path writes to that same input.cfg, adding kb.A.1.
        vxl_n64_binds_set("", kKb, A, 1, kVxlN64Key, 9);
        return code == 5 ? 0 : 1;
    });
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(read_text_file(first).find("kb.A.0=key:5\nkb.A.1=key:9\n"), std::string::npos);
}

} // namespace
