// The launcher's INI key writer on real files in a temporary folder: which
// line each call changes and that every other line keeps its bytes, the
// calls it refuses, and files it may not replace.
#include "launcher/binds/launcher_ini.h"
#include "launcher/binds/launcher_unsaved.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Both are empty optionals: a row whose before is kNoFile writes no file before the call, and a
// row whose value is kNullValue passes nullptr as the value.
const std::optional<std::string> kNoFile, kNullValue;

// One row of the write table: the file's bytes before the call (absent means no file at all), the
// section, key and value passed, and the exact bytes the file must hold afterwards.
struct WriteCase {
    const char *name;
    std::optional<std::string> before;
    std::string section, key;
    std::optional<std::string> value;
    std::string after;
};

// The rows live in a function-local static, so the long strings are built once and kept by
// reference. The length rows work out as follows: "k = " is 4 characters, so 763 of the 800 'v's
// make a 767-character line, and 93 's's give a 95-character header "[sss…]".
const std::vector<WriteCase> &write_cases() {
    static const std::vector<WriteCase> cases = {
        {"section and key found ignoring case; header kept as written",
         "[General]\nA = 1\n\n[gamepadmap]\ncontrols = old\nOther = 2\n", "GamepadMap", "Controls",
         "A,B", "[General]\nA = 1\n\n[gamepadmap]\nControls = A,B\nOther = 2\n"},
        {"key without blanks around =", "[S]\nkey=1\nx = 2\n", "S", "KEY", "2",
         "[S]\nKEY = 2\nx = 2\n"},
        {"only the first of two equal keys", "[S]\nk = 1\nk = 2\n", "S", "k", "3",
         "[S]\nk = 3\nk = 2\n"},
        {"only the first occurrence of a section, even when the second has the key",
         "[S]\na = 1\n[T]\nx = 1\n[S]\nk = 9\n", "S", "k", "3",
         "[S]\na = 1\nk = 3\n[T]\nx = 1\n[S]\nk = 9\n"},
        {"a commented-out assignment is revived", "[GamepadMap]\n# Controls = x\nOther = 1\n",
         "GamepadMap", "Controls", "A,B", "[GamepadMap]\nControls = A,B\nOther = 1\n"},
        {"a live assignment wins over an earlier commented-out one", "[S]\n  #k = 1\nk = 2\n", "S",
         "k", "3", "[S]\n  #k = 1\nk = 3\n"},
        {"a longer key starting with the key is never matched",
         "[GamepadMap]\nControlsP2 = x\n# ControlsP2 = y\n", "GamepadMap", "Controls", "z",
         "[GamepadMap]\nControlsP2 = x\n# ControlsP2 = y\nControls = z\n"},
        {"a line starting with ; never matches", "[S]\n;k = 1\n", "S", "k", "2",
         "[S]\n;k = 1\nk = 2\n"},
        {"the same key in another section is not this section's", "[A]\n[B]\nk = 1\n", "A", "k",
         "2", "[A]\nk = 2\n[B]\nk = 1\n"},
        {"a new key goes above the blank lines before the next section",
         "[A]\nx = 1\n# note\n\n\n[B]\ny = 2\n", "A", "z", "3",
         "[A]\nx = 1\n# note\nz = 3\n\n\n[B]\ny = 2\n"},
        {"a body of blank lines: the key goes right after the header", "[A]\n\n\n[B]\n", "A", "z",
         "3", "[A]\nz = 3\n\n\n[B]\n"},
        {"a header as the last line", "x = 0\n  [A]", "A", "z", "3", "x = 0\n  [A]\nz = 3\n"},
        {"a header without its ] names no section", "[Sound\nVolume = 50\n", "Sound", "Volume",
         "30", "[Sound\nVolume = 50\n\n[Sound]\nVolume = 30\n"},
        {"a header without its ] ends the section before it and is passed over",
         "[Sound\nVolume = 50\n[Sound]\nx = 1\n[Sound\nVolume = 60\n", "Sound", "Volume", "30",
         "[Sound\nVolume = 50\n[Sound]\nx = 1\nVolume = 30\n[Sound\nVolume = 60\n"},
        {"names inside the brackets are taken verbatim", "[ A ]\nk = 1\n", "A", "k", "2",
         "[ A ]\nk = 1\n\n[A]\nk = 2\n"},
        {"no final line feed and a missing section", "[A]\nx = 1", "B", "k", "v",
         "[A]\nx = 1\n\n[B]\nk = v\n"},
        {"a missing section after an empty last line adds no second one", "[A]\nx = 1\n\n", "B",
         "k", "v", "[A]\nx = 1\n\n[B]\nk = v\n"},
        {"CRLF comes back as LF, lines otherwise unchanged",
         "[A]\r\nx = 1\r\n; note \r\n\r\n[B]\r\ny = 2", "A", "x", "5",
         "[A]\nx = 5\n; note \n\n[B]\ny = 2\n"},
        {"an empty file", "", "S", "k", "v", "[S]\nk = v\n"},
        {"a byte-order mark is kept, and the header after it found",
         "\xEF\xBB\xBF[KeyMap]\nTurbo = F9\n", "KeyMap", "Turbo", "X",
         "\xEF\xBB\xBF[KeyMap]\nTurbo = X\n"},
        {"a file of a byte-order mark alone", "\xEF\xBB\xBF", "S", "k", "v",
         "\xEF\xBB\xBF[S]\nk = v\n"},
        {"no file", kNoFile, "S", "k", "v", "[S]\nk = v\n"},
        {"a null value is an empty one", "[S]\nk = 1\n", "S", "k", kNullValue, "[S]\nk = \n"},
        {"a long value is cut so the line has 767 characters", "[S]\nk = 1\n", "S", "k",
         std::string(800, 'v'), "[S]\nk = " + std::string(763, 'v') + "\n"},
        {"a trailing comment goes with the replaced line", "[S]\nk = 1 # old one\n", "S", "k", "2",
         "[S]\nk = 2\n"},
        {"the longest section name whose header fits", "", std::string(93, 's'), "k", "v",
         "[" + std::string(93, 's') + "]\nk = v\n"},
        {"a config.ini keeps every other line byte for byte",
         "; Corvath settings\n[General]\nSkipLauncher = 0\n\n[KeyMap]\n# Pause = Shift+P\n"
         "Turbo   =   Tab   ; held\nReset = Ctrl+R\n\n[Graphics]\nOutputMethod = SDL\n"
         "\t\n!include config.local.ini\n",
         "KeyMap", "Reset", "Ctrl+T",
         "; Corvath settings\n[General]\nSkipLauncher = 0\n\n[KeyMap]\n# Pause = Shift+P\n"
         "Turbo   =   Tab   ; held\nReset = Ctrl+T\n\n[Graphics]\nOutputMethod = SDL\n"
         "\t\n!include config.local.ini\n"},
    };
    return cases;
}

// Each row gets a fresh temporary folder, so no row sees another's file. The file is written only
// when before is set, which is how the no-file row reaches the writer.
TEST(LauncherIni, WritesTheKeyAndKeepsEveryOtherLine) {
    for (const WriteCase &c : write_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("config.ini");
        if (c.before) write_text_file(path, *c.before);
        // A missing value is passed as nullptr, which the null-value row expects to come out as an
        // empty value after "k = ".
        EXPECT_TRUE(launcher_ini_kv_write(path.c_str(), c.section.c_str(), c.key.c_str(),
                                          c.value ? c.value->c_str() : nullptr));
        // Whole-file byte comparison, so a changed blank line, lost byte-order mark or kept CRLF
        // fails the row just as a wrong key line does.
        EXPECT_EQ(read_text_file(path), c.after);
        // Written beside the file and renamed over it: nothing else is left.
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"config.ini"});
    }
}

// A line break would add lines of its own; a section name too long for its
// header would be cut and lose the "]".
TEST(LauncherIni, ALineBreakOrAnUnfitSectionIsRefusedAndTheFileKept) {
    // The CRLF endings matter: a successful write turns them into LF (see the CRLF row), so an
    // unchanged file shows that a refused call did not rewrite it at all.
    const char *const before = "[GamepadMap]\r\nControls = A\r\n";
    // One 's' more than the longest section the write table accepts: the header would be 96
    // characters against the 95 that still fit.
    const std::string long_section(94, 's');
    const struct {
        const char *section, *key, *value;
    } cases[] = {
        {"GamepadMap", "Controls", "A\nB"},       {"GamepadMap", "Controls", "A\r"},
        {"GamepadMap", "Con\ntrols", "A"},        {"Gamepad\rMap", "Controls", "A"},
        {"GamepadMap\n[Other]", "Controls", "A"}, {long_section.c_str(), "Controls", "A"},
    };
    // Each refused argument set is tried twice, on an existing file and on a missing one, because
    // refusing must neither change the first nor create the second.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
        TempDir dir;
        std::string path = dir.file("config.ini");
        write_text_file(path, before);
        EXPECT_FALSE(launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value));
        // The exact CRLF bytes must survive.
        EXPECT_EQ(read_text_file(path), before);
        // A missing file is not created either.
        std::string missing = dir.file("new.ini");
        // The same arguments on a path that does not exist yet must fail the same way.
        EXPECT_FALSE(launcher_ini_kv_write(missing.c_str(), c.section, c.key, c.value));
        EXPECT_FALSE(file_exists(missing));
    }
}

// Run as an unprivileged user, so that permissions hold also when the tests
// run as root.
// Each refused or failed write is noted for the screens with its reason,
// and foreseen before writing (the settings page's line comes from there).
TEST(LauncherIni, AFileThatCannotBeReadOrReplacedIsLeftAsItWas) {
    // The file's contents, compared byte for byte after each failed write.
    const std::string before = "[Sound]\nVolume = 12\n";
    const struct {
        const char *name;
        mode_t file_mode, folder_mode;
        const char *reason;
        bool foreseen;
    } cases[] = {
        {"unreadable file", 0, 0777, "config.ini could not be read (Permission denied)", true},
        {"write-only file", 0222, 0777, "config.ini could not be read (Permission denied)", true},
        {"read-only file", 0444, 0777, "config.ini could not be written (Permission denied)", true},
        {"writable file in a read-only folder", 0666, 0555,
         "config.ini could not be written (Permission denied)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("config.ini");
        write_text_file(path, before);
        // Mode 0 and mode 0222 deny reading, 0444 denies writing, and a 0555 folder blocks
        // creating the file written beside config.ini even though the file itself is writable.
        chmod(path.c_str(), c.file_mode);
        chmod(dir.path().c_str(), c.folder_mode);
        ChildOptions options;
        options.as_nobody = true;
        // The body runs in a child process and reports through its exit code. 1 means the write
        // wrongly succeeded, 2 means the note is missing or wrong, and 3 means the prediction
        // differs.
        ChildRun run = run_child_function(options, [&] {
            char noted[160] = "", foreseen[160] = "";
            // The prediction is taken before the write, under the same permissions, so that both
            // see the same file and folder modes.
            const bool refused =
                launcher_ini_write_refused(path.c_str(), foreseen, sizeof foreseen);
            if (launcher_ini_kv_write(path.c_str(), "Sound", "Volume", "3")) return 1;
            // The write must leave exactly one note, and its text must equal the case's reason.
            // strcmp returning nonzero means the text differs.
            if (!launcher_unsaved_take(noted, sizeof noted) || strcmp(noted, c.reason)) return 2;
            // The flag must match foreseen, and when a refusal was foreseen its text must also
            // equal the reason the write actually noted.
            return refused != c.foreseen || (refused && strcmp(foreseen, c.reason)) ? 3 : 0;
        });
        EXPECT_EQ(run.exit_code, 0) << "1: the call reported success, 2: no or another note, "
                                       "3: not foreseen as it went";
        // The folder is opened again first, and then the file, so that the parent can read the
        // file back and list the folder.
        chmod(dir.path().c_str(), 0700);
        chmod(path.c_str(), 0644);
        EXPECT_EQ(read_text_file(path), before);
        // No file may be left over from the failed write.
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"config.ini"});
    }
    // A folder in the file's place is no file.
    TempDir dir;
    std::string path = dir.file("config.ini");
    // A directory takes the file's name, so reading fails with "Is a directory".
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    char foreseen[160] = "", noted[160] = "";
    EXPECT_TRUE(launcher_ini_write_refused(path.c_str(), foreseen, sizeof foreseen));
    EXPECT_STREQ(foreseen, "config.ini could not be read (Is a directory)");
    EXPECT_FALSE(launcher_ini_kv_write(path.c_str(), "Sound", "Volume", "3"));
    EXPECT_TRUE(launcher_unsaved_take(noted, sizeof noted));
    EXPECT_STREQ(noted, foreseen);
    // Taking the note consumes it, so a second take finds nothing.
    EXPECT_FALSE(launcher_unsaved_take(noted, sizeof noted)) << "one note per failure";
    // A missing file is made, so nothing is foreseen.
    EXPECT_FALSE(
        launcher_ini_write_refused(dir.file("new.ini").c_str(), foreseen, sizeof foreseen));
    // The failed write must not have replaced the directory with a file.
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

} // namespace
