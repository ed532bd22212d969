// The launcher's native file pickers, run against a fake zenity (or kdialog)
// that is the only program on PATH: it records its arguments and prints a
// canned answer with a chosen exit code, over real files in a temporary
// folder. Covers the filter check and its warning, paths that do not fit,
// cancels, dialogs that cannot run, the argument vectors and the self-test.
#include "launcher/launcher_files.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kRejected[] = "That file type is not allowed for this picker.\nPlease choose a file "
                         "matching the filter (for PlayStation discs, select the .cue sheet).";

class Pickers : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(bin().c_str(), 0755), 0);
        const char *path = getenv("PATH");
        saved_path_ = path ? path : "";
        setenv("PATH", bin().c_str(), 1);
        unsetenv("VIREL_PICKER_SELFTEST");
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("VIREL_PICKER_SELFTEST");
    }

    std::string bin() const { return dir_.file("bin"); }

    // The fake dialog program (shell built-ins only): each call appends its
    // arguments to the log as "[arg]..." and a line feed; a warning is
    // acknowledged, any other call prints the answer file and exits with the
    // code in the exit file.
    void install(const char *program = "zenity") {
        std::string script = "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" +
                             dir_.file("dialog.log") + "'\necho >> '" + dir_.file("dialog.log") +
                             "'\n"
                             "case \"$*\" in *--warning*|*--sorry*) exit 0;; esac\n"
                             "while IFS= read -r line; do printf '%s\\n' \"$line\"; done < '" +
                             dir_.file("answer") + "'\nread code < '" + dir_.file("exit") +
                             "'\nexit $code\n";
        write_text_file(bin() + "/" + program, script);
        chmod((bin() + "/" + program).c_str(), 0755);
        answer("", 1);
    }

    void answer(const std::string &text, int exit_code = 0) {
        write_text_file(dir_.file("answer"), text.empty() ? "" : text + "\n");
        write_text_file(dir_.file("exit"), std::to_string(exit_code) + "\n");
    }

    // The calls recorded since the last look.
    std::string calls() {
        std::string log = file_exists(dir_.file("dialog.log"))
                              ? read_text_file(dir_.file("dialog.log"))
                              : std::string();
        write_text_file(dir_.file("dialog.log"), "");
        return log;
    }

    // A real file (or folder) whose full path is exactly `length` bytes long.
    std::string make_path_of_length(size_t length, bool folder = false) {
        std::string path = dir_.file("long");
        mkdir(path.c_str(), 0755);
        while (path.size() + 1 + 200 + 1 + 20 < length) {
            path += "/" + std::string(200, 'd');
            mkdir(path.c_str(), 0755);
        }
        path += "/" + std::string(length - path.size() - 1, folder ? 'e' : 'f');
        if (folder)
            mkdir(path.c_str(), 0755);
        else
            write_text_file(path, "x");
        EXPECT_EQ(path.size(), length);
        return path;
    }

    TempDir dir_;
    std::string saved_path_;
};

// The three dialogs in both forms over a caller's buffer.
struct PickerForm {
    const char *name;
    int (*try_form)(char *out, size_t size);
    int (*plain_form)(char *out, size_t size);
};

const PickerForm kForms[] = {
    {"open",
     [](char *o, size_t s) { return launcher_try_pick_file("T", nullptr, 0, nullptr, o, s); },
     [](char *o, size_t s) { return launcher_pick_file("T", nullptr, 0, nullptr, o, s); }},
    {"save",
     [](char *o, size_t s) { return launcher_try_pick_save_file("T", nullptr, 0, nullptr, o, s); },
     [](char *o, size_t s) { return launcher_pick_save_file("T", nullptr, 0, nullptr, o, s); }},
    {"folder", [](char *o, size_t s) { return launcher_try_pick_folder("T", o, s); },
     [](char *o, size_t s) { return launcher_pick_folder("T", o, s); }},
};

TEST_F(Pickers, OpenDialogEnforcesItsFilterAfterTheChoice) {
    install();
    write_text_file(dir_.file("GAME.SFC"), "x");
    write_text_file(dir_.file("game.sfc.bak"), "x");
    ASSERT_EQ(mkdir(dir_.file("x.d").c_str(), 0755), 0);
    write_text_file(dir_.file("x.d/README"), "x");
    struct Case {
        const char *file;
        std::vector<const char *> patterns;
        int expected;
    } cases[] = {
        {"GAME.SFC", {"*.sfc", "*.smc"}, 1},
        {"game.sfc.bak", {"*.sfc", "*.smc"}, 0},
        {"GAME.SFC", {"sfc"}, 0},       // not of the form "*.ext"
        {"GAME.SFC", {"*."}, 0},        // no extension after "*."
        {"GAME.SFC", {"*.sfc.bak"}, 0}, // the extension runs from the last '.'
        {"game.sfc.bak", {"*.BAK"}, 1}, // any letter case
        {"GAME.SFC", {nullptr, "", "*.sfc"}, 1},
        {"x.d/README", {"*"}, 1},
        {"x.d/README", {"*.*"}, 1},
        {"x.d/README", {"*.d"}, 0}, // a folder's '.' is not the file's
        {"x.d/README", {"*.sfc", "*"}, 1},
    };
    for (const Case &c : cases) {
        std::string path = dir_.file(c.file);
        answer(path);
        char out[512] = "stale";
        int got = launcher_try_pick_file("Pick a ROM", c.patterns.data(), (int)c.patterns.size(),
                                         "SNES ROM", out, sizeof(out));
        EXPECT_EQ(got, c.expected) << c.file << " " << c.patterns.back();
        EXPECT_EQ(std::string(out), c.expected ? path : "") << c.file;
        std::string log = calls();
        std::string warning =
            std::string("[--warning][--title][Pick a ROM][--text][") + kRejected + "]\n";
        EXPECT_EQ(log.find(warning) != std::string::npos, c.expected == 0) << c.file << log;
    }

    // The dialog shows the patterns as one filter; without a description
    // the patterns name it. The warning's title falls back to "Select file".
    const char *patterns[] = {"*.sfc", "*.*"};
    answer(dir_.file("game.sfc.bak"));
    char out[512];
    EXPECT_EQ(launcher_try_pick_file("Pick a ROM", patterns, 1, "SNES ROM", out, sizeof(out)), 0);
    EXPECT_EQ(calls(), "[--file-selection][--title][Pick a ROM][--file-filter=SNES ROM | *.sfc]\n"
                       "[--warning][--title][Pick a ROM][--text][" +
                           std::string(kRejected) + "]\n");
    EXPECT_EQ(launcher_try_pick_file("", patterns, 1, nullptr, out, sizeof(out)), 0);
    EXPECT_EQ(calls(), "[--file-selection][--title][][--file-filter=*.sfc | *.sfc]\n"
                       "[--warning][--title][Select file][--text][" +
                           std::string(kRejected) + "]\n");
    EXPECT_EQ(launcher_pick_file(nullptr, patterns, 2, nullptr, out, sizeof(out)), 1);
    EXPECT_EQ(calls(),
              "[--file-selection][--title][Select file][--file-filter=*.sfc;*.* | *.sfc *]\n");
    // Without a positive count nothing is checked.
    for (int count : {0, -1}) {
        EXPECT_EQ(launcher_try_pick_file("T", patterns, count, "D", out, sizeof(out)), 1);
        EXPECT_EQ(calls(), "[--file-selection][--title][T]\n");
    }
}

// A path needing more than size - 1 bytes is refused whole in every dialog,
// never cut into the name of another file.
TEST_F(Pickers, PathThatDoesNotFitIsRefusedNeverCut) {
    install();
    for (const PickerForm &form : kForms) {
        bool folder = !strcmp(form.name, "folder");
        for (size_t length : {511u, 512u, 600u}) {
            std::string path = make_path_of_length(length, folder);
            answer(path);
            for (auto call : {form.try_form, form.plain_form}) {
                char out[512] = "stale";
                testing::internal::CaptureStderr();
                int got = call(out, sizeof(out));
                std::string err = testing::internal::GetCapturedStderr();
                if (length == 511) {
                    EXPECT_EQ(got, 1) << form.name;
                    EXPECT_EQ(std::string(out), path) << form.name;
                    EXPECT_EQ(err, "");
                } else {
                    EXPECT_EQ(got, 0) << form.name << " " << length;
                    EXPECT_EQ(out[0], 0) << form.name << " " << length;
                    EXPECT_EQ(err, "[launcher] T: the chosen path is longer than 511 bytes; "
                                   "nothing was chosen\n")
                        << form.name;
                }
            }
        }
    }
}

// Exit 1, or exit 0 with nothing printed, is a cancel (0); another exit is a
// dialog that could not run (-1 from the "try" forms, 0 from the plain ones).
// The answer ends at the first line feed.
TEST_F(Pickers, CancelsAndDialogsThatCannotRun) {
    install();
    write_text_file(dir_.file("game.sfc"), "x");
    const std::string file = dir_.file("game.sfc");
    struct Case {
        std::string text;
        int exit_code, try_answer, plain_answer;
        std::string out;
    } cases[] = {
        {"", 1, 0, 0, ""},    {"", 0, 0, 0, ""},      {file, 1, 0, 0, ""},
        {file, 2, -1, 0, ""}, {file, 255, -1, 0, ""}, {file + "\n/elsewhere", 0, 1, 1, file},
    };
    for (const PickerForm &form : kForms) {
        for (const Case &c : cases) {
            answer(c.text, c.exit_code);
            char out[512] = "stale";
            EXPECT_EQ(form.try_form(out, sizeof(out)), c.try_answer) << form.name << c.exit_code;
            EXPECT_EQ(std::string(out), c.out) << form.name;
            strcpy(out, "stale");
            EXPECT_EQ(form.plain_form(out, sizeof(out)), c.plain_answer) << form.name;
            EXPECT_EQ(std::string(out), c.out) << form.name;
        }
    }
    // An open dialog's answer must be an existing file; save and folder
    // answers are taken as they are.
    answer(dir_.file("missing.sfc"));
    char out[512];
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, out, sizeof(out)), 0);
    EXPECT_EQ(launcher_try_pick_save_file("T", nullptr, 0, nullptr, out, sizeof(out)), 1);
    EXPECT_EQ(std::string(out), dir_.file("missing.sfc"));

    // A buffer that cannot hold an answer opens no dialog.
    calls();
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, nullptr, 512), -1);
    EXPECT_EQ(launcher_try_pick_save_file("T", nullptr, 0, nullptr, out, 0), -1);
    EXPECT_EQ(launcher_try_pick_folder("T", nullptr, 512), -1);
    EXPECT_EQ(launcher_pick_file("T", nullptr, 0, nullptr, out, 0), 0);
    EXPECT_EQ(launcher_pick_save_file("T", nullptr, 0, nullptr, nullptr, 512), 0);
    EXPECT_EQ(launcher_pick_folder("T", out, 0), 0);
    EXPECT_EQ(launcher_pick_rom(nullptr, 512), 0);
    EXPECT_EQ(calls(), "");

    // A program that cannot be started cannot run a dialog.
    write_text_file(bin() + "/zenity", "#!/nonexistent/shell\n");
    EXPECT_EQ(launcher_native_file_picker_available(), 1);
    for (const PickerForm &form : kForms) {
        EXPECT_EQ(form.try_form(out, sizeof(out)), -1) << form.name;
        EXPECT_EQ(form.plain_form(out, sizeof(out)), 0) << form.name;
    }
}

TEST_F(Pickers, WithoutZenityOrKdialogNoDialogRuns) {
    EXPECT_EQ(launcher_native_file_picker_available(), 0);
    for (const PickerForm &form : kForms) {
        char out[512] = "stale";
        EXPECT_EQ(form.try_form(out, sizeof(out)), -1) << form.name;
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(form.plain_form(out, sizeof(out)), 0) << form.name;
    }
    char out[512];
    EXPECT_EQ(launcher_pick_rom(out, sizeof(out)), 0);
    install("kdialog");
    EXPECT_EQ(launcher_native_file_picker_available(), 1);
}

// Each dialog's argument vector on either program; kdialog starts in the
// working folder and shows the rejection with --sorry.
TEST_F(Pickers, ArgumentVectorsOfBothPrograms) {
    install();
    write_text_file(dir_.file("a.txt"), "x");
    const char *patterns[] = {"*.srm", "*.sav"};
    char out[512];
    answer(dir_.file("a.txt"));
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, patterns, 2, "Saves", out, sizeof(out)), 1);
    EXPECT_EQ(launcher_try_pick_folder(nullptr, out, sizeof(out)), 1);
    EXPECT_EQ(launcher_pick_rom(out, sizeof(out)), 1);
    EXPECT_EQ(calls(), "[--file-selection][--save][--title][Save file][--file-filter=Saves | "
                       "*.srm *.sav]\n"
                       "[--file-selection][--directory][--title][Select folder]\n"
                       "[--file-selection][--title][Select game file]\n");

    unlink((bin() + "/zenity").c_str());
    install("kdialog");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::string start = std::string(cwd) + "/";
    answer(dir_.file("a.txt"));
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, patterns, 2, "Saves", out, sizeof(out)), 1);
    EXPECT_EQ(launcher_try_pick_folder("Music", out, sizeof(out)), 1);
    EXPECT_EQ(launcher_try_pick_file("Pick", patterns, 2, nullptr, out, sizeof(out)), 0);
    EXPECT_EQ(calls(), "[--title][Save file][--getsavefilename][" + start +
                           "][*.srm *.sav|Saves]\n"
                           "[--title][Music][--getexistingdirectory][" +
                           start +
                           "]\n"
                           "[--title][Pick][--getopenfilename][" +
                           start + "][*.srm *.sav|*.srm;*.sav]\n[--title][Pick][--sorry][" +
                           kRejected + "]\n");
}

TEST_F(Pickers, SelfTestPrintsItsThreeLines) {
    install();
    write_text_file(dir_.file("game.sfc"), "x");
    answer(dir_.file("game.sfc"));
    for (const char *off : {"", "0", "false"}) {
        setenv("VIREL_PICKER_SELFTEST", off, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(launcher_file_picker_selftest(), 0) << off;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    unsetenv("VIREL_PICKER_SELFTEST");
    EXPECT_EQ(launcher_file_picker_selftest(), 0);
    EXPECT_EQ(calls(), "");

    struct Case {
        std::string answer;
        bool installed;
        std::string lines;
    } cases[] = {
        {dir_.file("game.sfc"), true,
         "native_available=1\n[picker-selftest] result=1 path=[" + dir_.file("game.sfc") + "]\n"},
        {"", true, "native_available=1\n[picker-selftest] result=0 path=[]\n"},
        {"/" + std::string(4100, 'a'), true,
         "native_available=1\n[picker-selftest] result=0 path=[]\n"},
        {"", false, "native_available=0\n[picker-selftest] result=0 path=[]\n"},
    };
    setenv("VIREL_PICKER_SELFTEST", "1", 1);
    for (const Case &c : cases) {
        answer(c.answer);
        if (!c.installed) unlink((bin() + "/zenity").c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(launcher_file_picker_selftest(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[picker-selftest] " + c.lines + "[picker-selftest] builtin_fallback=no\n");
        testing::internal::GetCapturedStderr();
    }
}

} // namespace
