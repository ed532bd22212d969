// The gamepad binding store and the three pad-profile modules on real files:
// the input.ini each spec writes after a fixed run of operations (against
// golden files), the reading, healing and rewriting rules, pad names, label
// fallbacks, the limits of 16 pads and 4 specs, paths that do not fit,
// unreadable files, and the modules' own functions.
#include "launcher/binds/vxl_n64_pad_binds.h"
#include "launcher/binds/vxl_pad_binds.h"
#include "launcher/binds/vxl_psx_pad_binds.h"
#include "launcher/binds/vxl_snes_pad_binds.h"
#include "support/forked_child.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Folder of golden files, each named after a module, as in "psx_input.ini".
const std::string kGoldenDir = std::string(CORVATH_TEST_DATA_DIR) + "/pad_binds/";

// Four pad GUIDs of 32 characters each. The last eight characters of kGuid1 and kGuid4 show up in
// the names shown for pads that have no stored name.
const char kGuid1[] = "030000005e0400008e02000010010000";
const char kGuid2[] = "0300000079000000110000000a000000";
const char kGuid3[] = "050000004c050000cc09000000810000";
const char kGuid4[] = "03000000c82d00000090000011010000";

// SDL's gamepad button and axis numbers used below.
enum { kButtonA = 0, kButtonB = 1, kButtonDpadUp = 11, kAxisLeftY = 1, kAxisTriggerLeft = 4 };

// The forwarding operations of one module.
struct Module {
    // Each field points to one of a module's functions, so a single test body can run against
    // every module.
    const char *name;
    const PadSpec *spec;
    void (*init)(const char *);
    void (*label)(const char *, const char *, int, char *, int);
    void (*set)(const char *, const char *, int, int, int, int);
    void (*reset)(const char *, const char *);
    void (*remember)(const char *, const char *, const char *, int);
    void (*save_profile)(const char *, const char *, const char *, int, int);
    void (*rename)(const char *, const char *, const char *);
    void (*erase)(const char *, const char *);
    int (*known_count)(const char *);
    int (*known_at)(const char *, int, char *, int, char *, int);
    void (*name_of)(const char *, const char *, char *, int);
    int (*name_is_custom)(const char *, const char *);
    int (*deadzone)(const char *, const char *);
};

// Pastes the module prefix onto each operation's name. erase maps to _delete and name_of to _name,
// and LABEL gives the label function's suffix, because the N64 module calls it _source.
#define MODULE(NAME, SPEC, PREFIX, LABEL)                                                          \
    Module {                                                                                       \
        NAME, &SPEC, PREFIX##_init, PREFIX##_##LABEL, PREFIX##_set, PREFIX##_reset,                \
            PREFIX##_remember, PREFIX##_save_profile, PREFIX##_rename, PREFIX##_delete,            \
            PREFIX##_known_count, PREFIX##_known_at, PREFIX##_name, PREFIX##_name_is_custom,       \
            PREFIX##_deadzone                                                                      \
    }

// kPsx and kN64 are picked out by position (0 and 2), and each name also picks the golden file, so
// the order and the names must not change.
const Module kModules[] = {
    MODULE("psx", kPsxPadSpec, vxl_psx_pad_binds, label),
    MODULE("snes", kSnesPadSpec, vxl_snes_pad_binds, label),
    MODULE("n64", kN64PadSpec, vxl_n64_pad_binds, source),
};
const Module &kPsx = kModules[0];
const Module &kN64 = kModules[2];

// Reads one button's label straight from the shared store, using a 64-byte buffer.
std::string label_of(const PadSpec *spec, const std::string &path, const char *guid, int button) {
    char out[64];
    vxl_pad_binds_label(spec, path.c_str(), guid, button, out, sizeof(out));
    return out;
}

// A spec with a button without default, to reach every step of the fallback.
const char *const kFallbackKeys[] = {"one", "two", "three"};
// The missing default for "two" lets the fallback test reach "(unbound)"; the tests below show
// that this spec's default deadzone is 20.
const char *const kFallbackDefaults[] = {"a", nullptr, "x"};
const PadSpec kFallbackSpec = {kFallbackKeys, kFallbackDefaults, 3, 0, 20, 0, "", nullptr, 0};

// A file holding `body`, loaded afresh for the pad spec (in a PlayStation file
// a marker line keeps the load from rewriting it).
std::string loaded_file(const TempDir &dir, const std::string &body,
                        const PadSpec *spec = &kPsxPadSpec) {
    // Every test file is named input.ini inside the folder. Init runs with the given spec, so
    // later calls find that spec's store already loaded.
    std::string path = dir.file("input.ini");
    write_text_file(path, body);
    vxl_pad_binds_init(spec, path.c_str());
    return path;
}

// The lines of `text` that start a section.
std::vector<std::string> headers(const std::string &text) {
    // A line counts as a header only when its first character is '[', and a trailing '\r' stays on
    // it, so "[controller]\r" shows up as written.
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line with no newline is still looked at.
        if (end == std::string::npos) end = text.size();
        if (text[start] == '[') found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

// Each module writes its file after the same run of operations: a new file,
// pads remembered, bound, renamed, reset, deleted and replaced in their slot.
TEST(PadBindsStore, EachSpecWritesItsGoldenFile) {
    // Every module runs the same operations, so the golden files differ only by what each spec
    // brings.
    for (const Module &m : kModules) {
        SCOPED_TRACE(m.name);
        TempDir dir;
        std::string file = dir.file("input.ini");
        const char *path = file.c_str();
        m.init(path);
        m.remember(path, kGuid1, "Test Pad One", 25);
        m.set(path, kGuid1, 0, kVxlPadBindButton, kButtonB, 0);
        m.remember(path, kGuid2, "Gamepad", -1);
        m.set(path, kGuid2, 4, kVxlPadBindButton, 99, 0); // no SDL name: unbound
        m.save_profile(path, kGuid3, "Spare", 0, 150);
        m.rename(path, kGuid2, "Couch pad");
        // kGuid2 was renamed just before, so this driver name is ignored, but its deadzone of 5
        // still applies (see the table below).
        m.remember(path, kGuid2, "Renamed by the driver", 5);
        m.set(path, kGuid3, 5, kVxlPadBindButton, kButtonDpadUp, 0);
        // Reset leaves the name "Spare" and the deadzone alone: after the reload, kGuid3 still
        // shows both.
        m.reset(path, kGuid3);
        // Deleting kGuid1 frees slot 0, which the next new pad takes.
        m.erase(path, kGuid1);
        m.remember(path, kGuid4, "", 40); // takes the first slot, freed above
        m.set(path, kGuid4, 0, kVxlPadBindButton, kButtonB, 0);
        // Axis binds carry a direction: -1 here and +1 on the next line.
        m.set(path, kGuid4, 1, kVxlPadBindAxis, kAxisLeftY, -1);
        m.set(path, kGuid4, 2, kVxlPadBindAxis, kAxisTriggerLeft, 1);
        m.set(path, kGuid4, 3, kVxlPadBindUnbind, 0, 0);
        m.set(path, kGuid4, 4, kVxlPadBindAxis, 99, 0); // no SDL name: "axis"
        std::string golden = kGoldenDir + m.name + "_input.ini";
        EXPECT_EQ(read_text_file(file), read_text_file(golden)) << "golden: " << golden;

        // Read back, the file gives the same pads and is left as it is; named
        // pads come first now, as [gamepads] is read before the pad sections.
        m.init(path);
        EXPECT_EQ(read_text_file(file), read_text_file(golden));
        EXPECT_EQ(m.known_count(path), 3);
        char guid[40], name[64];
        const struct {
            const char *guid, *name;
            int custom, deadzone;
        } pads[] = {{kGuid2, "Couch pad", 1, 5},
                    {kGuid3, "Spare", 0, 100},
                    {kGuid4, "Controller \u202611010000", 0, 40}};
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(m.known_at(path, i, guid, sizeof(guid), name, sizeof(name)), 1);
            EXPECT_STREQ(guid, pads[i].guid);
            EXPECT_STREQ(name, pads[i].name);
            EXPECT_EQ(m.name_is_custom(path, guid), pads[i].custom);
            EXPECT_EQ(m.deadzone(path, guid), pads[i].deadzone);
        }
        // An index past the last pad returns 0 and leaves the GUID buffer empty.
        EXPECT_EQ(m.known_at(path, 3, guid, sizeof(guid), name, sizeof(name)), 0);
        EXPECT_STREQ(guid, "");
        // A deleted pad answers with the spec's default deadzone.
        EXPECT_EQ(m.deadzone(path, kGuid1), m.spec->default_deadzone);
        m.name_of(path, kGuid4, name, sizeof(name));
        // name_of gives only a stored name, so it is empty here, even though known_at showed the
        // made-up "Controller …" name.
        EXPECT_STREQ(name, "");
        char label[16];
        m.label(path, kGuid2, 4, label, sizeof(label));
        // Button 4 of kGuid2 was bound to 99, which has no SDL name, so it is unbound and its
        // label falls back to the spec default.
        EXPECT_STREQ(label, m.spec->defaults[4]) << "an unbound pad button shows the default";
    }
}

// Each module seeds a new file with its own opening comment. Only the PlayStation seed has a
// [controller] section with enabled, device and deadzone ahead of [mapping].
TEST(PadBindsStore, ANewFileStartsWithTheSpecsSeed) {
    const struct {
        const Module *module;
        const char *first_line;
        bool controller;
    } cases[] = {
        {&kPsx, "; Halvrek input mapping. PSX buttons are active when any listed\n", true},
        {&kModules[1], "; quarnel input mapping. A SNES button is active when any listed\n", false},
        {&kN64, "; tessik input mapping. An N64 input is active when its listed source is\n",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.module->name);
        TempDir dir;
        std::string path = dir.file("input.ini");
        c.module->init(path.c_str());
        std::string text = read_text_file(path);
        // rfind with a start of 0 only matches at the very beginning, so this checks that the file
        // starts with the expected line.
        EXPECT_EQ(text.rfind(c.first_line, 0), 0u) << text;
        EXPECT_EQ(text.find("\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n"
                            "[mapping]\n") != std::string::npos,
                  c.controller)
            << text;
        // The header list shows the seed has no sections besides these.
        EXPECT_EQ(headers(text),
                  (c.controller ? std::vector<std::string>{"[controller]", "[mapping]"}
                                : std::vector<std::string>{"[mapping]"}));
    }
}

// What loading a PlayStation file reads, and whether it writes the file back.
TEST(PadBindsStore, LoadingReadsHealsAndRewritesByTheRules) {
    // The pad "abc" is never remembered, so its labels show what [mapping] holds, or the spec
    // defaults where [mapping] leaves a button unbound.
    const struct {
        const char *name;
        std::string file;
        bool rewritten;
        std::vector<std::pair<int, std::string>> labels; // button -> label of pad "abc"
        std::string written_start;                       // when rewritten
    } cases[] = {
        {"two sources keep the first; none and disabled unbind",
         "[mapping]\nls_up = lefty-\ncross = A , b\ncircle = disabled\nsquare = NONE\n",
         false,
         {{6, "a"}, {5, "b"}, {7, "x"}, {16, "lefty-"}},
         ""},
        {"keys are lower-cased, unknown keys and foreign sections ignored",
         "[Mapping]\nls_up = dpup\nCROSS = leftshoulder\nbogus = a\n[controller]\ncross = y\n",
         false,
         {{6, "leftshoulder"}, {16, "dpup"}},
         ""},
        {"no ls_ or rs_ line: rewritten, foreign sections kept",
         "[controller]\nenabled = false\n[mapping]\nup = dpup\n",
         true,
         {{0, "dpup"}},
         "[controller]\nenabled = false\n[mapping]\nup        = dpup\n"},
        {"up holding down's token while down keeps it heals",
         "[mapping]\nls_up = lefty-\nup = dpdown\ndown = dpdown\n",
         true,
         {{0, "dpup"}, {1, "dpdown"}},
         "; Halvrek input mapping."},
        {"a swap of up and down is kept",
         "[mapping]\nls_up = lefty-\nup = dpdown\ndown = dpup\n",
         false,
         {{0, "dpdown"}, {1, "dpup"}},
         ""},
        {"a pad's own table heals too",
         "[mapping.abc]\nrs_up = righty-\nleft = dpright\nright = dpright\n",
         true,
         {{2, "dpleft"}, {3, "dpright"}},
         "; Halvrek input mapping."},
        {"a direction on a non-direction token is kept",
         "[mapping]\nls_up = lefty-\nup = a\n",
         false,
         {{0, "a"}},
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = loaded_file(dir, c.file);
        std::string after = read_text_file(path);
        // A rewrite is detected as any change in the file's bytes.
        EXPECT_EQ(after != c.file, c.rewritten) << after;
        for (const auto &[button, label] : c.labels)
            EXPECT_EQ(label_of(&kPsxPadSpec, path, "abc", button), label) << button;
        if (c.rewritten) {
            EXPECT_EQ(after.rfind(c.written_start, 0), 0u) << after;
            // Every rewritten file carries an ls_up line padded to the column, whether or not the
            // original had one.
            EXPECT_NE(after.find("\nls_up     = "), std::string::npos) << after;
        }
    }
}

// Kept in order: the comment, [controller] with its CRLF header and [audio]. Blank and
// whitespace-only lines are dropped. [mapping], [Mapping.Old] (even when indented and in another
// case) and [gamepads] are dropped along with their contents.
TEST(PadBindsStore, ForeignLinesSurviveEveryRewriteInOrderWithoutBlankLines) {
    TempDir dir;
    std::string path = loaded_file(dir, "; kept comment\n"
                                        "\n"
                                        "[controller]\r\n"
                                        "enabled = true\n"
                                        "   \n"
                                        "\n"
                                        "device = 0\n"
                                        "[mapping]\n"
                                        "; dropped with its section\n"
                                        "ls_up = lefty-\n"
                                        "  [Mapping.Old]\n"
                                        "cross = a\n"
                                        "[audio]\n"
                                        "volume = 7\n"
                                        "[gamepads]\n"
                                        "old = Old pad\n");
    const std::string kept = "; kept comment\n[controller]\r\nenabled = true\ndevice = 0\n"
                             "[audio]\nvolume = 7\n";
    // Each of these three calls rewrites the file; deleting the pad "old" also drops its name
    // line.
    vxl_psx_pad_binds_remember(path.c_str(), kGuid1, "First", -1);
    vxl_psx_pad_binds_set(path.c_str(), kGuid1, 6, kVxlPadBindButton, kButtonA, 0);
    vxl_psx_pad_binds_delete(path.c_str(), "old");
    std::string text = read_text_file(path);
    EXPECT_EQ(text.substr(0, kept.size()), kept) << text;
    // [gamepads] is written because kGuid1 now has the name "First", and it comes before [mapping]
    // and the pad section.
    EXPECT_EQ(headers(text),
              (std::vector<std::string>{"[controller]\r", "[audio]", "[gamepads]", "[mapping]",
                                        std::string("[mapping.") + kGuid1 + "]"}))
        << "the store's sections are written anew after the kept lines";
}

TEST(PadBindsStore, PadNamesFollowTheRememberAndRenameRules) {
    TempDir dir;
    std::string file = dir.file("input.ini");
    const char *path = file.c_str();
    vxl_psx_pad_binds_init(path);
    auto shown = [&](int index) {
        char guid[40], name[64];
        vxl_psx_pad_binds_known_at(path, index, guid, sizeof(guid), name, sizeof(name));
        return std::string(name);
    };
    auto stored = [&](const char *guid) {
        char name[64];
        vxl_psx_pad_binds_name(path, guid, name, sizeof(name));
        return std::string(name);
    };
    // The driver name "Gamepad" is not stored, so the shown name is made up from the last eight
    // characters of the GUID, "10010000".
    vxl_psx_pad_binds_remember(path, kGuid1, "Gamepad", -1);
    EXPECT_EQ(stored(kGuid1), "");
    EXPECT_EQ(shown(0), "Controller \u202610010000");
    // With no named pad, no [gamepads] section is written.
    EXPECT_EQ(read_text_file(file).find("\n[gamepads]"), std::string::npos) << "no pad has a name";
    // The first real driver name is stored, and the later "Gamepad" and empty names do not replace
    // it.
    vxl_psx_pad_binds_remember(path, kGuid1, "Driver name", -1);
    vxl_psx_pad_binds_remember(path, kGuid1, "Gamepad", -1);
    vxl_psx_pad_binds_remember(path, kGuid1, "", -1);
    EXPECT_EQ(stored(kGuid1), "Driver name");
    // A rename marks the name as chosen by the player, so later driver names leave it alone, and
    // an empty rename is ignored.
    vxl_psx_pad_binds_rename(path, kGuid1, "Mine");
    vxl_psx_pad_binds_remember(path, kGuid1, "Driver name", -1);
    EXPECT_EQ(stored(kGuid1), "Mine") << "a name the player chose stays";
    vxl_psx_pad_binds_rename(path, kGuid1, "");
    EXPECT_EQ(stored(kGuid1), "Mine");
    // A custom profile without a name takes the driver's, but only that once.
    vxl_psx_pad_binds_save_profile(path, kGuid2, nullptr, 1, -1);
    vxl_psx_pad_binds_remember(path, kGuid2, "First driver name", -1);
    vxl_psx_pad_binds_remember(path, kGuid2, "Second driver name", -1);
    EXPECT_EQ(stored(kGuid2), "First driver name");
    // A deadzone of -1 gives 10, the same value a new PlayStation pad is written with in the next
    // test.
    EXPECT_EQ(vxl_psx_pad_binds_deadzone(path, kGuid2), 10);
    // A short GUID has no last 8 characters to show.
    vxl_psx_pad_binds_remember(path, "abc", "Gamepad", -1);
    // "abc" is the third pad remembered, so it sits at index 2.
    EXPECT_EQ(shown(2), "Controller");
    // After a reload, the chosen name and its custom flag are read back from the file.
    vxl_psx_pad_binds_init(path);
    EXPECT_EQ(stored(kGuid1), "Mine");
    EXPECT_EQ(vxl_psx_pad_binds_name_is_custom(path, kGuid1), 1);
    EXPECT_EQ(vxl_psx_pad_binds_name_is_custom(path, "abc"), 0);
    // A GUID longer than the 39 characters kept finds its pad again.
    const std::string long_guid(45, 'e');
    vxl_psx_pad_binds_remember(path, long_guid.c_str(), "Long", -1);
    vxl_psx_pad_binds_rename(path, long_guid.c_str(), "Longer");
    // The count stays at 4 (kGuid1, kGuid2, "abc" and the long GUID), so the rename found the pad
    // that was already stored instead of adding a new one.
    EXPECT_EQ(vxl_psx_pad_binds_known_count(path), 4);
    EXPECT_EQ(stored(long_guid.c_str()), "Longer");
}

TEST(PadBindsStore, ANewPadStartsFromTheMappingSectionAndResetGivesTheDefaults) {
    TempDir dir;
    // A new pad copies [mapping]: cross = x gives "x". square is disabled there, so its label
    // shows the default "x", while the file keeps it unbound as "none".
    std::string path =
        loaded_file(dir, "[mapping]\nls_up = lefty-\ncross = x\nsquare = disabled\n");
    vxl_psx_pad_binds_remember(path.c_str(), kGuid1, "Pad", -1);
    EXPECT_EQ(label_of(&kPsxPadSpec, path, kGuid1, 6), "x");
    EXPECT_EQ(label_of(&kPsxPadSpec, path, kGuid1, 7), "x") << "unbound in [mapping]: default";
    EXPECT_NE(read_text_file(path).find("\nsquare    = none\n"), std::string::npos)
        << "unbound is written as none";
    // A new pad's section starts with deadzone 10 and name_custom 0, then its buttons in spec
    // order, beginning with up.
    EXPECT_NE(read_text_file(path).find("[mapping." + std::string(kGuid1) +
                                        "]\ndeadzone  = 10\nname_custom = 0\nup        = dpup\n"),
              std::string::npos);
    // Reset brings back the spec defaults, so cross reads "a" again.
    vxl_psx_pad_binds_reset(path.c_str(), kGuid1);
    EXPECT_EQ(label_of(&kPsxPadSpec, path, kGuid1, 6), "a");
    // Resetting a pad that is not yet known adds it, which makes the count 2.
    vxl_psx_pad_binds_reset(path.c_str(), kGuid2);
    EXPECT_EQ(label_of(&kPsxPadSpec, path, kGuid2, 6), "a") << "reset creates the pad";
    EXPECT_EQ(vxl_psx_pad_binds_known_count(path.c_str()), 2);
}

// A label is looked up in order: the pad's own value, then [mapping], then the spec default, and
// finally "(unbound)".
TEST(PadBindsStore, LabelsFallBackFromThePadToMappingToTheDefault) {
    TempDir dir;
    const PadSpec *spec = &kFallbackSpec;
    std::string path = loaded_file(dir,
                                   "[mapping]\none = none\nthree = b\n[mapping.pad]\none = y\n"
                                   "[mapping.bare]\none = none\ntwo = none\nthree = none\n",
                                   spec);
    const struct {
        const char *guid;
        int button;
        const char *label;
    } cases[] = {
        {"pad", 0, "y"},     {"bare", 0, "a"},  {"bare", 1, "(unbound)"}, {"bare", 2, "b"},
        {"missing", 0, "a"}, {nullptr, 2, "b"}, {"pad", 3, "(unbound)"},  {"pad", -1, "(unbound)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(label_of(spec, path, c.guid, c.button), c.label)
            << (c.guid ? c.guid : "null") << " " << c.button;
    // A 3-byte buffer holds "b" whole but cuts "(unbound)" to "(u". With a size of 0 nothing is
    // written, so the old "(u" stays.
    char small[3] = "??";
    vxl_pad_binds_label(spec, path.c_str(), "pad", 2, small, sizeof(small));
    EXPECT_STREQ(small, "b");
    vxl_pad_binds_label(spec, path.c_str(), "bare", 1, small, sizeof(small));
    EXPECT_STREQ(small, "(u");
    vxl_pad_binds_label(spec, path.c_str(), "bare", 1, small, 0);
    EXPECT_STREQ(small, "(u") << "nothing for a size of 0";
}

TEST(PadBindsStore, DeadzonesAreKeptWithin0To100) {
    TempDir dir;
    const PadSpec *spec = &kFallbackSpec;
    std::string path = loaded_file(dir,
                                   "[mapping.high]\ndeadzone = 250\n[mapping.low]\ndeadzone = -4\n"
                                   "[mapping.set]\nname_custom = 7\n",
                                   spec);
    // Deadzones read from the file are capped: 250 becomes 100 and -4 becomes 0.
    EXPECT_EQ(vxl_pad_binds_deadzone(spec, path.c_str(), "high"), 100);
    EXPECT_EQ(vxl_pad_binds_deadzone(spec, path.c_str(), "low"), 0);
    EXPECT_EQ(vxl_pad_binds_deadzone(spec, path.c_str(), "set"), 20) << "the pad spec's default";
    // Any nonzero name_custom, here 7, counts as custom.
    EXPECT_EQ(vxl_pad_binds_name_is_custom(spec, path.c_str(), "set"), 1);
    // A deadzone of 400 passed to remember is capped at 100, and -1 passed to save_profile gives
    // the spec default of 20.
    vxl_pad_binds_remember(spec, path.c_str(), "set", nullptr, 400);
    vxl_pad_binds_save_profile(spec, path.c_str(), "low", nullptr, 0, -1);
    EXPECT_EQ(vxl_pad_binds_deadzone(spec, path.c_str(), "set"), 100);
    EXPECT_EQ(vxl_pad_binds_deadzone(spec, path.c_str(), "low"), 20);
    EXPECT_NE(read_text_file(path).find("[mapping.set]\ndeadzone    = 100\nname_custom = 1\n"),
              std::string::npos);
}

// A store holds 16 pads. Here the 17th is ignored by remember, set and save_profile: the file
// stays the same and its label falls back to the default.
TEST(PadBindsStore, ASeventeenthPadIsNeitherRememberedNorBound) {
    TempDir dir;
    std::string file = dir.file("input.ini");
    const char *path = file.c_str();
    vxl_n64_pad_binds_init(path);
    for (int i = 0; i < 16; i++)
        vxl_n64_pad_binds_remember(path, ("pad" + std::to_string(i)).c_str(), "Pad", -1);
    std::string full = read_text_file(file);
    vxl_n64_pad_binds_remember(path, "pad16", "Pad", -1);
    vxl_n64_pad_binds_set(path, "pad16", 0, kVxlPadBindButton, kButtonB, 0);
    vxl_n64_pad_binds_save_profile(path, "pad16", "Pad", 1, 50);
    EXPECT_EQ(vxl_n64_pad_binds_known_count(path), 16);
    EXPECT_EQ(read_text_file(file), full);
    EXPECT_EQ(label_of(&kN64PadSpec, file, "pad16", 0), "a");
    // Deleting one frees its slot for the next pad.
    vxl_n64_pad_binds_delete(path, "pad3");
    vxl_n64_pad_binds_remember(path, "pad16", "Pad", -1);
    char guid[40];
    // A null name buffer with a size of 0 is accepted, so only the GUID is read.
    vxl_n64_pad_binds_known_at(path, 3, guid, sizeof(guid), nullptr, 0);
    EXPECT_STREQ(guid, "pad16");
}

// A file the runtimes filled with more pads than the store holds: the pads
// beyond the 16th (sections and names) outlive every change, which stays in
// memory.
TEST(PadBindsStore, AFileWithMorePadsThanSlotsIsLeftAsItIs) {
    TempDir dir;
    std::string names = "[gamepads]\n", sections;
    for (int i = 1; i <= 17; i++) {
        char guid[40];
        // Each GUID is 26 characters plus a 6-digit number, 32 in all.
        snprintf(guid, sizeof(guid), "03000000000000000000000000%06d", i);
        names += std::string(guid) + " = Pad " + std::to_string(i) + "\n";
        sections += "[mapping." + std::string(guid) + "]\ndeadzone = 20\ncross = x\n\n";
    }
    const std::string before = "# written by the runtimes\n" + names + "\n" + sections;
    std::string path = dir.file("input.ini");
    write_text_file(path, before);
    testing::internal::CaptureStderr();
    vxl_psx_pad_binds_init(path.c_str());
    vxl_psx_pad_binds_rename(path.c_str(), "03000000000000000000000000000001", "Mine");
    // Only one warning is printed, at load time. The rename after it adds none, and it does not
    // write the file.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[pad_binds] " + path + " holds more than 16 pads; the file is left as it is\n");
    const std::string after = read_text_file(path);
    EXPECT_NE(after.find("03000000000000000000000000000017 = Pad 17\n"), std::string::npos);
    EXPECT_NE(after.find("[mapping.03000000000000000000000000000017]\ndeadzone = 20\ncross = x\n"),
              std::string::npos);
    EXPECT_EQ(after, before);
    char name[64];
    vxl_psx_pad_binds_name(path.c_str(), "03000000000000000000000000000001", name, sizeof(name));
    EXPECT_STREQ(name, "Mine") << "the change stays in memory";
}

TEST(PadBindsStore, AFifthSpecGetsNoStore) {
    // Two copies of kFallbackSpec at different addresses count as two more specs, because stores
    // are told apart by the spec's address.
    static const PadSpec extra[2] = {kFallbackSpec, kFallbackSpec};
    TempDir dir;
    std::string path = dir.file("input.ini");
    // Working in a forked child keeps the parent's store table as it was for the tests that
    // follow.
    ForkedChild child = run_forked({}, {}, [&] {
        // The module specs and one more take the four stores (earlier tests
        // may have given one to kFallbackSpec already).
        vxl_psx_pad_binds_known_count(dir.file("a.ini").c_str());
        vxl_snes_pad_binds_known_count(dir.file("b.ini").c_str());
        vxl_n64_pad_binds_known_count(dir.file("c.ini").c_str());
        vxl_pad_binds_known_count(&extra[0], dir.file("d.ini").c_str());
        // Only the output after this marker is checked: if kFallbackSpec already took the fourth
        // store, extra[0] prints its own warning before the marker.
        fprintf(stderr, "--\n");
        const PadSpec *fifth = &extra[1];
        vxl_pad_binds_init(fifth, path.c_str());
        vxl_pad_binds_remember(fifth, path.c_str(), "pad", "Pad", 5);
        // With no store, the fifth spec gets empty answers: a count of 0, a deadzone of 20, and
        // "(unbound)" even for a button whose default is "a".
        CHECK_CHILD(vxl_pad_binds_known_count(fifth, path.c_str()) == 0, "");
        CHECK_CHILD(vxl_pad_binds_deadzone(fifth, path.c_str(), "pad") == 20, "");
        char label[16];
        vxl_pad_binds_label(fifth, path.c_str(), "pad", 0, label, sizeof(label));
        CHECK_CHILD(strcmp(label, "(unbound)") == 0, label);
        CHECK_CHILD(!file_exists(path), "no file for the fifth spec");
        return g_child_failures ? 1 : 0;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    char expected[128];
    snprintf(expected, sizeof(expected),
             "[pad_binds] no free store for spec %p \u2014 raise VXL_PAD_MAX_STORES\n",
             (const void *)&extra[1]);
    std::string line = expected, five;
    for (int i = 0; i < 5; i++) five += line; // one line for each of its five calls
    EXPECT_EQ(child.err.substr(child.err.find("--\n") + 3), five) << child.err;
}

// The base's last part, after whichever of '/' and '\\' comes last, is replaced by the file name.
// A null base gives just the file name, and an empty or null file name gives an empty path.
TEST(PadBindsStore, SiblingPathsStayBesideTheBaseOrAreEmpty) {
    const std::string long_base = "/tmp/" + std::string(1025, 'd') + "/input.cfg";
    const struct {
        const char *base, *file_name;
        int size;
        std::string expected;
    } cases[] = {
        {"/games/n64/input.cfg", "input.ini", 1024, "/games/n64/input.ini"},
        {"C:\\games\\input.cfg", "input.ini", 1024, "C:\\games\\input.ini"},
        {"a\\b/c\\keys.ini", "input.ini", 1024, "a\\b/c\\input.ini"},
        {"a/b\\c/keys.ini", "input.ini", 1024, "a/b\\c/input.ini"},
        {"/input.cfg", "input.ini", 1024, "/input.ini"},
        {"input.cfg", "input.ini", 1024, "input.ini"},
        {nullptr, "input.ini", 1024, "input.ini"},
        {"/games/input.cfg", "", 1024, ""},
        {"/games/input.cfg", nullptr, 1024, ""},
        {"/games/input.cfg", "input.ini", 17, "/games/input.ini"},
        {"/games/input.cfg", "input.ini", 16, ""},
        {long_base.c_str(), "input.ini", 1024, ""},
    };
    for (const auto &c : cases) {
        char out[1024];
        // Filling the buffer with 'x' first makes any result left without its terminator show up.
        memset(out, 'x', sizeof(out));
        vxl_pad_binds_sibling_path(c.base, c.file_name, out, c.size);
        EXPECT_EQ(out, c.expected) << (c.base ? c.base : "null") << " " << c.size;
    }
}

// A path that does not fit (or an empty one) names no file: nothing is read
// or written, and one line says so.
TEST(PadBindsStore, APathThatDoesNotFitWritesNothing) {
    TempDir dir;
    // A real folder of 1,020 characters: a path cut to 1,023 would name
    // "<folder>/in" there.
    std::string folder = dir.path();
    while (1020 - folder.size() > 201) folder += "/" + std::string(199, 'f');
    // The loop adds 200-character parts, each under the usual 255-byte limit for a name, and this
    // last part brings the folder to exactly 1020 characters.
    folder += "/" + std::string(1020 - folder.size() - 1, 'g');
    std::filesystem::create_directories(folder);
    std::string base = folder + "/input.cfg";
    ASSERT_EQ(base.size(), 1030u);
    char path[1024];
    // The sibling path would be 1030 characters, too long for 1024 bytes, so it comes back empty.
    vxl_n64_pad_binds_path(base.c_str(), path, sizeof(path));
    EXPECT_STREQ(path, "");
    std::string full = folder + "/input.ini";
    ForkedChild child = run_forked({}, {}, [&] {
        // The empty path from above gives the "no path" line, and each of the three calls with the
        // 1030-character path gives one "too long" line.
        vxl_n64_pad_binds_remember(path, kGuid1, "Pad", 5);
        vxl_n64_pad_binds_init(full.c_str());
        vxl_n64_pad_binds_set(full.c_str(), kGuid1, 0, kVxlPadBindButton, kButtonB, 0);
        CHECK_CHILD(vxl_n64_pad_binds_known_count(full.c_str()) == 0, "");
        return g_child_failures ? 1 : 0;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(child.err, "[pad_binds] no path for the pad store; nothing done\n"
                         "[pad_binds] the pad store's path is too long; nothing done\n"
                         "[pad_binds] the pad store's path is too long; nothing done\n"
                         "[pad_binds] the pad store's path is too long; nothing done\n");
    // Nothing was created in the folder; the temp folder holds only its first part.
    EXPECT_EQ(folder_entries(folder), std::set<std::string>{});
    EXPECT_EQ(folder_entries(dir.path()).size(), 1u);
}

// An input.ini that exists but cannot be read holds sections of the
// runtimes: it is neither replaced by the seed nor by a change. Run as an
// unprivileged user, so that permissions hold when the tests run as root.
TEST(PadBindsStore, AnUnreadableFileIsLeftAsItIs) {
    TempDir dir;
    std::string path = dir.file("input.ini");
    const std::string before = "[controller]\nenabled = true\n";
    write_text_file(path, before);
    // Write-only for everyone, and the folder is open to all, so the user the child runs as could
    // write the file or add new files beside it but cannot read the file.
    chmod(path.c_str(), 0222);
    chmod(dir.path().c_str(), 0777);
    ChildOptions options;
    options.as_nobody = true;
    ChildRun run = run_child_function(options, [&] {
        vxl_psx_pad_binds_init(path.c_str());
        vxl_psx_pad_binds_remember(path.c_str(), kGuid1, "Pad", 5);
        vxl_psx_pad_binds_set(path.c_str(), kGuid1, 0, kVxlPadBindButton, kButtonB, 0);
        char label[16];
        vxl_psx_pad_binds_label(path.c_str(), kGuid1, 0, label, sizeof(label));
        printf("%s %d\n", label, vxl_psx_pad_binds_known_count(path.c_str()));
        return 0;
    });
    // The change is kept in memory: label "b" and a count of 1.
    EXPECT_EQ(run.out, "b 1\n") << "the change stays in memory";
    EXPECT_EQ(run.err, "[pad_binds] cannot read " + path +
                           " (Permission denied); the file is left as it is\n");
    chmod(path.c_str(), 0644);
    EXPECT_EQ(read_text_file(path), before);
    // No new or temporary file appears beside input.ini either.
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"input.ini"});
}

// Names come from drivers and players; a line break would add lines to the
// file.
TEST(PadBindsStore, ANameWithALineBreakIsRefused) {
    TempDir dir;
    std::string file = dir.file("input.ini");
    const char *path = file.c_str();
    vxl_psx_pad_binds_init(path);
    vxl_psx_pad_binds_remember(path, kGuid1, "Before", -1);
    vxl_psx_pad_binds_remember(path, kGuid2, "Gamepad", -1);
    testing::internal::CaptureStderr();
    vxl_psx_pad_binds_rename(path, kGuid1, "Evil\n[mapping]\ncross = start");
    // "\r" counts as a line break too. The name is refused, but the deadzone of 30 in the same
    // call still applies.
    vxl_psx_pad_binds_remember(path, kGuid2, "Driver\rname", 30);
    // The name is refused and "Before" stays, while the deadzone of 40 is still set.
    vxl_psx_pad_binds_save_profile(path, kGuid1, "New\nline", 1, 40);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[pad_binds] a pad name with a line break is refused\n"
                   "[pad_binds] a pad name with a line break is refused\n"
                   "[pad_binds] a pad name with a line break is refused\n");
    char name[64];
    vxl_psx_pad_binds_name(path, kGuid1, name, sizeof(name));
    EXPECT_STREQ(name, "Before");
    vxl_psx_pad_binds_name(path, kGuid2, name, sizeof(name));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(vxl_psx_pad_binds_deadzone(path, kGuid2), 30) << "the rest of the call holds";
    EXPECT_EQ(vxl_psx_pad_binds_deadzone(path, kGuid1), 40);
    std::string text = read_text_file(file);
    EXPECT_EQ(text.find("Evil"), std::string::npos);
    EXPECT_EQ(text.find("Driver"), std::string::npos);
}

// Legacy tokens map to current names in any case. The current names, unknown names, empty input,
// null input and the 24-character input all give null.
TEST(PadProfileModules, LegacyTokensAndSnesRows) {
    const struct {
        const char *token, *expected;
    } tokens[] = {
        {"dpadup", "dpup"},
        {"DpAdUp", "dpup"},
        {"DPADRIGHT", "dpright"},
        {"lb", "leftshoulder"},
        {"R1", "rightshoulder"},
        {"r3", "rightstick"},
        {"guide", "guide"},
        {"select", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
        {"dpup", nullptr},
        {"aaaaaaaaaaaaaaaaaaaaaaaa", nullptr}, // 24 characters
    };
    for (const auto &t : tokens) {
        const char *got = vxl_snes_pad_binds_legacy_token(t.token);
        EXPECT_STREQ(got, t.expected) << (t.token ? t.token : "null");
    }
    // Each pair maps a row number to a spec button index. Rows 0 to 3 stay the same, 4 maps to 6,
    // 10 maps to 5, and 12 or -1 gives -1.
    const int rows[][2] = {{0, 0},  {3, 3},  {4, 6},   {5, 7},  {9, 11},
                           {10, 5}, {11, 4}, {12, -1}, {-1, -1}};
    for (const auto &row : rows)
        EXPECT_EQ(vxl_snes_pad_binds_index_from_ui(row[0]), row[1]) << row[0];
}

TEST(PadProfileModules, TheN64StoreLiesBesideInputCfg) {
    char out[1024];
    vxl_n64_pad_binds_path("/home/player/n64/input.cfg", out, sizeof(out));
    EXPECT_STREQ(out, "/home/player/n64/input.ini");
    vxl_n64_pad_binds_path("input.cfg", out, sizeof(out));
    EXPECT_STREQ(out, "input.ini");
    // A direction run that starts at button 4 heals there.
    TempDir dir;
    // dpad_up holds dpright while dpad_right keeps it, so dpad_up heals to "dpup" even though the
    // direction run starts at button 4. a = dpdown is not a direction button and is kept.
    std::string path = loaded_file(
        dir, "[mapping]\ndpad_up = dpright\ndpad_right = dpright\na = dpdown\n", &kN64PadSpec);
    // A null GUID reads [mapping].
    EXPECT_EQ(label_of(&kN64PadSpec, path, nullptr, 4), "dpup");
    EXPECT_EQ(label_of(&kN64PadSpec, path, nullptr, 0), "dpdown");
    EXPECT_NE(read_text_file(path).find("dpad_up     = dpup\n"), std::string::npos);
}

} // namespace
