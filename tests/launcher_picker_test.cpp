// The launcher's pick requests and built-in file browser on real temporary
// folders: ui_pick against a fake zenity first on PATH (paths that fit, do
// not fit, cancels, no dialog program, an unknown kind), the browser's start
// folder, and the browser drawn in a headless ImGui window and driven by
// mouse clicks and typed text (listing order and filters, folder mode, Up at
// the root, a typed missing folder, overwrite confirmation, an over-long
// path, replaced and chained requests).
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_picker.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <float.h>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What completions received: one entry per call, nullopt for null.
using Calls = std::vector<std::optional<std::string>>;

// Null paths are stored as nullopt so a cancel stays distinct from an empty answer. The lambda
// keeps only the pointer, so the vector must outlive every request that may still complete with
// it.
PickDone recorder(Calls *calls) {
    return [calls](const char *path) {
        calls->push_back(path ? std::optional<std::string>(path) : std::nullopt);
    };
}

// The value is copied at once because a later setenv or unsetenv of the same name may invalidate
// the pointer that getenv returned.
void save_env(const char *name, std::optional<std::string> *saved) {
    const char *v = getenv(name);
    *saved = v ? std::optional<std::string>(v) : std::nullopt;
}

// A nullopt means the variable was unset and is removed again. The StartFolder cases reuse this to
// set or clear HOME and REDAVA_APPIMAGE_PATH for each case.
void restore_env(const char *name, const std::optional<std::string> &saved) {
    if (saved)
        setenv(name, saved->c_str(), 1);
    else
        unsetenv(name);
}

// A temporary tree, PATH holding only its bin folder (no dialog program
// until one is installed), the working directory inside it, and HOME and
// REDAVA_APPIMAGE_PATH restored afterwards.
class Picker : public testing::Test {
  protected:
    void SetUp() override {
        // The slot follows the first letter: PATH goes to 0, HOME to 1 and REDAVA_APPIMAGE_PATH to
        // 2. TearDown reads the same three indices back.
        for (const char *name : {"PATH", "HOME", "REDAVA_APPIMAGE_PATH"})
            save_env(name, &saved_[name[0] == 'P' ? 0 : name[0] == 'H' ? 1 : 2]);
        ASSERT_EQ(mkdir(dir_.file("bin").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir_.file("work").c_str(), 0755), 0);
        // With PATH holding only the empty bin folder, no dialog program is found until
        // install_zenity writes one there.
        setenv("PATH", dir_.file("bin").c_str(), 1);
        // The variable is cleared so that a value from the environment running the tests cannot
        // become a start-folder candidate.
        unsetenv("REDAVA_APPIMAGE_PATH");
        cwd_.emplace(dir_.file("work"));
        // The picker state and failure flag are global, so each test starts with the browser
        // closed and the flag clear.
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
    }
    void TearDown() override {
        // The working-directory change is ended first, while the temporary tree still exists.
        cwd_.reset();
        restore_env("PATH", saved_[0]);
        restore_env("HOME", saved_[1]);
        restore_env("REDAVA_APPIMAGE_PATH", saved_[2]);
        // Resetting again drops any open request whose completion still points at a Calls local of
        // the finished test.
        g_picker = BuiltinPickerState();
    }

    // A fake zenity: logs each call, prints the answer file and exits with
    // the code in the exit file.
    void install_zenity() {
        // The script appends its arguments to dialog.log, so the log's existence is what
        // dialog_ran checks. It then prints each line of the answer file and exits with the number
        // read from the exit file.
        const std::string log = dir_.file("dialog.log");
        write_text_file(dir_.file("bin/zenity"),
                        "#!/bin/sh\necho \"$*\" >> '" + log +
                            "'\nwhile IFS= read -r line; do printf '%s\\n' \"$line\"; done < '" +
                            dir_.file("answer") + "'\nread code < '" + dir_.file("exit") +
                            "'\nexit $code\n");
        // Without the execute bit, the file on PATH would not count as a dialog program.
        chmod(dir_.file("bin/zenity").c_str(), 0755);
    }
    void answer(const std::string &text, int exit_code) {
        // An empty answer leaves the file empty, so the fake dialog prints nothing. Any other
        // answer gets exactly one trailing newline.
        write_text_file(dir_.file("answer"), text.empty() ? "" : text + "\n");
        write_text_file(dir_.file("exit"), std::to_string(exit_code) + "\n");
    }
    bool dialog_ran() { return file_exists(dir_.file("dialog.log")); }

    std::string mkdirs(const std::string &rel) {
        const std::string path = dir_.file(rel);
        // This uses EXPECT rather than ASSERT so that a failed mkdir is reported but the path is
        // still returned to the caller.
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
        return path;
    }

    // An absolute path of exactly `length` bytes whose folder exists.
    std::string path_of_length(size_t length) {
        std::string path = dir_.file("long");
        mkdir(path.c_str(), 0755);
        // A further 200-byte folder is added only while room remains for it plus a final name of
        // at least 20 bytes. For example, if the long folder's path were 40 bytes and length 600:
        // 262 < 600 adds one (241 bytes), 463 < 600 adds another (442), 664 stops the loop, and
        // the final name gets 600 − 442 − 1 = 157 bytes.
        while (path.size() + 1 + 200 + 1 + 20 < length) {
            path += "/" + std::string(200, 'd');
            mkdir(path.c_str(), 0755);
        }
        // Only the last component is left uncreated. Every component stays at or under 200 bytes,
        // even when the whole path runs past 511.
        path += "/" + std::string(length - path.size() - 1, 'f');
        EXPECT_EQ(path.size(), length);
        return path;
    }

    TempDir dir_;
    std::optional<std::string> saved_[3];
    std::optional<ScopedCwd> cwd_;
};

// A null calls pointer leaves on_done empty, which is how the tests make a request without a
// completion.
PickRequest request_of(int kind, Calls *calls, std::string default_path = "") {
    PickRequest r;
    r.pick_kind = kind;
    r.default_path = std::move(default_path);
    if (calls) r.on_done = recorder(calls);
    return r;
}

TEST_F(Picker, DesktopDialogAnswersReachTheCompletionWholeOrAsCancel) {
    install_zenity();
    write_text_file(dir_.file("game.sfc"), "x");
    // A 511-byte answer must arrive whole, while a 600-byte one must be refused outright rather
    // than cut down.
    const std::string fits = path_of_length(511);
    const std::string too_long = path_of_length(600);
    struct Case {
        int kind;
        std::string answer;
        int exit_code;
        std::optional<std::string> expected;
    } cases[] = {
        {0, dir_.file("game.sfc"), 0, dir_.file("game.sfc")},
        {2, dir_.file("work"), 0, dir_.file("work")},
        {1, fits, 0, fits},             // all 511 bytes
        {1, dir_.file("x.srm"), 1, {}}, // the player cancelled
        {1, too_long, 0, {}},           // refused, never a 511-byte prefix
    };
    // For every case the dialog must answer exactly once, through the completion. It must never
    // fall back to the browser or set the failure flag.
    for (const Case &c : cases) {
        answer(c.answer, c.exit_code);
        Calls calls;
        ui_pick(nullptr, request_of(c.kind, &calls));
        // The answer's size is streamed as context, since the long paths are too big to print
        // usefully.
        ASSERT_EQ(calls.size(), 1u) << c.answer.size();
        EXPECT_EQ(calls[0], c.expected) << c.answer.size();
        EXPECT_FALSE(g_picker.is_open);
        EXPECT_FALSE(g_native_picker_failed);
    }

    // Without a completion the dialog still runs; the answer is dropped.
    unlink(dir_.file("dialog.log").c_str());
    answer(dir_.file("x.srm"), 0);
    ui_pick(nullptr, request_of(1, nullptr));
    EXPECT_TRUE(dialog_ran());
    EXPECT_FALSE(g_picker.is_open);
}

TEST_F(Picker, UnknownKindOrNoDialogProgramOpensTheBuiltInBrowser) {
    // No dialog program: the browser at once, the failure flag left clear.
    Calls calls;
    // With no zenity on PATH the browser opens directly and keeps the filter description. The
    // completion waits for the browser to finish.
    ui_pick_file(nullptr, nullptr, {"*.sfc"}, "SNES games", recorder(&calls));
    EXPECT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Select file");
    EXPECT_EQ(g_picker.filter_desc, "SNES games");
    EXPECT_FALSE(g_native_picker_failed);
    EXPECT_TRUE(calls.empty());

    install_zenity();
    answer(dir_.file("x"), 0);
    // Kind 7 is not a known kind, so the installed dialog is never started. The failure flag is
    // set and the browser opens with kind 7 kept.
    ui_pick(nullptr, request_of(7, &calls));
    EXPECT_FALSE(dialog_ran());
    EXPECT_TRUE(g_native_picker_failed);
    EXPECT_TRUE(g_picker.is_open);
    EXPECT_EQ(g_picker.pick_kind, 7);
    EXPECT_STREQ(g_picker.title, "Select file");
    // Finishing without a path hands null to the completion that came in with the request.
    builtin_picker_finish(nullptr);
    ASSERT_EQ(calls.size(), 1u); // the completion went with the request
    EXPECT_FALSE(calls[0]);

    unlink(dir_.file("bin/zenity").c_str());
    ui_pick_folder(nullptr, "", nullptr);
    EXPECT_STREQ(g_picker.title, "Select folder");
    ui_pick(nullptr, request_of(1, nullptr));
    EXPECT_STREQ(g_picker.title, "Save file");
    PickRequest titled = request_of(0, nullptr);
    titled.title = std::string(120, 't');
    // A 120-byte title is stored cut to its first 95 bytes.
    open_builtin_picker(nullptr, std::move(titled));
    EXPECT_EQ(std::string(g_picker.title), std::string(95, 't'));
}

// The cases trace the fallback order. An existing default file gives its folder, and also its name
// unless the request is for a folder. An existing default folder is used as it is. After that come
// the ROM path, the folder of REDAVA_APPIMAGE_PATH, HOME, and finally the working directory.
TEST_F(Picker, StartFolderComesFromTheFirstUsableCandidate) {
    const std::string roms = mkdirs("roms"), app = mkdirs("app"), home = mkdirs("home");
    const std::string rom = roms + "/game.sfc", cwd = dir_.file("work");
    write_text_file(rom, "x");
    write_text_file(cwd + "/local.sfc", "x");
    auto model = std::make_unique<LauncherModel>();
    struct Case {
        const char *name;
        int kind;
        std::string default_path, rom_path;
        std::optional<std::string> appimage, home_env;
        std::string folder, file_name;
    } cases[] = {
        {"default file", 0, rom, "", {}, home, roms, rom},
        {"default file, folder kind", 2, rom, "", {}, home, roms, ""},
        {"default folder", 1, home, rom, {}, home, home, ""},
        {"missing default, ROM", 0, roms + "/gone.sfc", rom, app + "/x.AppImage", home, roms, rom},
        {"missing ROM, image folder", 0, "", roms + "/gone.sfc", app + "/x.AppImage", home, app,
         ""},
        {"image folder missing, HOME", 0, "", "", dir_.file("nope/x.AppImage"), home, home, ""},
        {"HOME missing", 0, "", "", {}, dir_.file("nope"), cwd, ""},
        {"HOME unset", 0, "", "", {}, {}, cwd, ""},
        {"HOME not UTF-8", 0, "", "", {}, std::string("/\xff\xfe"), cwd, ""},
        {"bare name in the working directory", 0, "local.sfc", "", {}, home, cwd, "local.sfc"},
    };
    for (const Case &c : cases) {
        // rom_path is a fixed buffer, so the case's ROM path is copied into it with snprintf.
        snprintf(model->rom_path, sizeof(model->rom_path), "%s", c.rom_path.c_str());
        restore_env("REDAVA_APPIMAGE_PATH", c.appimage);
        restore_env("HOME", c.home_env);
        // The browser is reopened for each case on the same model, and every open must set
        // focus_name.
        open_builtin_picker(model.get(), request_of(c.kind, nullptr, c.default_path));
        EXPECT_EQ(std::string(g_picker.folder), c.folder) << c.name;
        EXPECT_EQ(std::string(g_picker.file_name), c.file_name) << c.name;
        EXPECT_TRUE(g_picker.focus_name) << c.name;
    }
}

// Every name here sits under a folder, and "xreadme.txt" not matching "readme.txt" shows the
// pattern is compared against the whole last component. An empty list, "*", "*.*" and "" all match
// anything; any other "*" or "?" is matched as a literal character.
TEST(PickerMatches, OnlyALeadingStarIsAWildcardAndCaseDoesNotMatter) {
    struct Case {
        std::vector<std::string> patterns;
        const char *name;
        bool matches;
    } cases[] = {
        {{}, "anything.bin", true},
        {{"*.SFC"}, "Game.sfc", true},
        {{"*.sfc"}, "GAME.SFC", true},
        {{"*.sfc"}, "game.sfc.bak", false},
        {{"*.sfc", "*.smc"}, "game.smc", true},
        {{"*"}, "noext", true},
        {{"*.*"}, "noext", true},
        {{""}, "noext", true},
        {{"Readme.TXT"}, "README.txt", true},
        {{"readme.txt"}, "xreadme.txt", false},
        {{"g?me.sfc"}, "game.sfc", false},
        {{"g?me.sfc"}, "g?me.sfc", true},
        {{"*.s*c"}, "game.sfc", false},
        {{"*.s*c"}, "game.s*c", true},
    };
    for (const Case &c : cases) {
        g_picker.patterns = c.patterns;
        EXPECT_EQ(builtin_picker_matches(std::string("/some/folder/") + c.name), c.matches)
            << c.name;
    }
    // This is a plain TEST with no fixture TearDown, so the global patterns are cleared here.
    g_picker = BuiltinPickerState();
}

// The browser drawn in a headless window, driven by the mouse and keyboard.
class Browser : public Picker {
  protected:
    Browser() : ui_(800.0f, 760.0f) { launcher_theme_by_name(&theme_, nullptr); }

    void draw() {
        // Each call draws one frame of the browser contents inside the fixture's window.
        ui_.frame([this] { draw_builtin_rom_picker_contents(nullptr, theme_, false); });
    }

    // The widgets are drawn straight into the "fixture" window, so their IDs come from that
    // window's ID stack.
    ImGuiID id_in_window(const char *label) {
        return ImGui::FindWindowByName("fixture")->GetID(label);
    }
    // The listing is a child window whose generated name contains "##builtin_picker_entries",
    // hence the substring search. At least one frame must have been drawn since the last open.
    ImGuiID row_id(const std::string &label) {
        for (ImGuiWindow *w : GImGui->Windows)
            if (strstr(w->Name, "##builtin_picker_entries")) return w->GetID(label.c_str());
        ADD_FAILURE() << "no listing";
        return 0;
    }
    // Row labels end in "##" plus the full path, so the ID depends on g_picker.folder at the
    // moment of the call.
    std::string row(const std::string &name, bool folder = false) {
        const std::string full = std::string(g_picker.folder) + "/" + name;
        return (folder ? "[Folder] " + name : name) + "##" + full;
    }

    // The items under the mouse from the top of the window to its bottom
    // along the column `x`, each once, in order.
    std::vector<ImGuiID> column(float x) {
        std::vector<ImGuiID> ids;
        // Hover is computed while a frame is drawn, so each 3-pixel step draws a frame.
        // Consecutive duplicates are collapsed, so each item is recorded once.
        for (float y = 1.0f; y < 760.0f; y += 3.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            draw();
            const ImGuiID id = GImGui->HoveredId;
            if (id && (ids.empty() || ids.back() != id)) ids.push_back(id);
        }
        // The mouse is parked off-screen so that later frames hover nothing.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return ids;
    }

    // A left click on the item `id` found along the column `x`.
    void click(ImGuiID id, float x = 40.0f) {
        // The sweep first finds a y where the item is hovered and clicks there. The extra frame
        // afterwards lets the click's result reach g_picker.
        for (float y = 1.0f; y < 760.0f; y += 3.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            draw();
            if (GImGui->HoveredId == id) {
                ui_.click(ImVec2(x, y), [this] {
                    draw_builtin_rom_picker_contents(nullptr, theme_, false);
                    return false;
                });
                draw();
                return;
            }
        }
        ADD_FAILURE() << "item not found at x " << x;
    }
    void click_button(const char *label, float x = 40.0f) { click(id_in_window(label), x); }
    // The confirming button, whose label follows the request and the
    // overwrite warning ("Use selected file", "Save here", "Overwrite",
    // "Use this folder").
    static constexpr const char *kConfirm = "##confirm";

    void type(const char *text, bool enter) {
        ImGuiIO &io = ImGui::GetIO();
        // The queued characters go to whichever field holds keyboard focus on the next frame.
        io.AddInputCharactersUTF8(text);
        draw();
        if (enter) {
            // Enter uses the legacy KeyMap and KeysDown arrays. It is held for one frame and
            // released on the next, giving a single press.
            io.KeyMap[ImGuiKey_Enter] = 13;
            io.KeysDown[13] = true;
            draw();
            io.KeysDown[13] = false;
            draw();
        }
    }

    ImGuiWindowFixture ui_;
    LauncherTheme theme_;
};

TEST_F(Browser, ListsFoldersFirstByCaseFreeNameAndDropsBrokenLinks) {
    const std::string base = mkdirs("list");
    mkdirs("list/Game");
    mkdirs("list/b");
    for (const char *f : {"game", "game.sfc", "B.SFC", "a.sfc", "notes.txt"})
        write_text_file(base + "/" + f, "x");
    ASSERT_EQ(symlink("b", (base + "/link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (base + "/broken").c_str()), 0);
    PickRequest r = request_of(0, nullptr, base);
    // With the patterns "*.SFC" and "GAME", notes.txt is filtered out, while both "game" and
    // "game.sfc" are kept.
    r.patterns = {"*.SFC", "GAME"};
    open_builtin_picker(nullptr, std::move(r));
    draw();

    std::vector<ImGuiID> rows;
    // The expected order puts folders first: b, Game, and link, which is a symlink to a folder and
    // counts as one. The matching files follow. Both groups are sorted without regard to case, and
    // the broken link appears nowhere.
    for (const std::string &label : {row("b", true), row("Game", true), row("link", true),
                                     row("a.sfc"), row("B.SFC"), row("game"), row("game.sfc")})
        rows.push_back(row_id(label));
    std::vector<ImGuiID> seen;
    // At x 300 the sweep also crosses the directory and selected-path fields, which are dropped
    // before comparing.
    for (ImGuiID id : column(300.0f))
        if (id != id_in_window("##builtin_picker_directory") &&
            id != id_in_window("##builtin_picker_selected"))
            seen.push_back(id);
    EXPECT_EQ(seen, rows);

    // Folder mode lists only folders; a click enters one, and the confirm
    // answers the folder being listed.
    Calls calls;
    open_builtin_picker(nullptr, request_of(2, &calls, base));
    draw();
    rows.clear();
    // Folder mode shows only the three folder rows and hides every file.
    for (const std::string &label : {row("b", true), row("Game", true), row("link", true)})
        rows.push_back(row_id(label));
    seen = column(300.0f);
    seen.erase(std::remove(seen.begin(), seen.end(), id_in_window("##builtin_picker_directory")),
               seen.end());
    EXPECT_EQ(seen, rows);
    click(row_id(row("Game", true)));
    // A click on a folder row in folder mode enters it rather than answering it.
    EXPECT_EQ(std::string(g_picker.folder), base + "/Game");
    click_button(kConfirm); // Use this folder
    EXPECT_FALSE(g_picker.is_open);
    EXPECT_EQ(calls, Calls{base + "/Game"});
}

TEST_F(Browser, FolderNavigationKeepsItsMessages) {
    open_builtin_picker(nullptr, request_of(0, nullptr, "/"));
    // A file name and a status are planted so the test can see Up clear them.
    snprintf(g_picker.file_name, sizeof(g_picker.file_name), "x");
    snprintf(g_picker.status_text, sizeof(g_picker.status_text), "old");
    draw();
    click_button("Up");
    // Up at the root stays at "/" but still clears the file name and the status.
    EXPECT_STREQ(g_picker.folder, "/");
    EXPECT_STREQ(g_picker.file_name, "");
    EXPECT_STREQ(g_picker.status_text, "");

    // A folder that cannot be listed.
    snprintf(g_picker.folder, sizeof(g_picker.folder), "%s", dir_.file("gone").c_str());
    draw();
    // The message appears on the next drawn frame, when the folder fails to list.
    EXPECT_STREQ(g_picker.status_text, "Unable to open this folder.");

    // A typed missing folder keeps its own message over the listing's.
    g_picker.status_text[0] = '\0';
    snprintf(g_picker.folder, sizeof(g_picker.folder), "%s", dir_.file("work").c_str());
    draw();
    click(id_in_window("##builtin_picker_directory"), 300.0f);
    // The click on the directory field leaves its text in place, so "/missing" is appended to the
    // work folder before Enter applies it.
    type("/missing", true);
    EXPECT_EQ(std::string(g_picker.folder), dir_.file("work/missing"));
    EXPECT_STREQ(g_picker.status_text, "That folder does not exist or cannot be opened.");
    // The next frame's listing would fail too, but the typed folder's own message must survive it.
    draw();
    EXPECT_STREQ(g_picker.status_text, "That folder does not exist or cannot be opened.");
}

TEST_F(Browser, SavingOverAnExistingFileTakesTwoPresses) {
    const std::string base = mkdirs("saves");
    write_text_file(base + "/a.srm", "x");
    write_text_file(base + "/b.srm", "x");
    Calls calls;
    open_builtin_picker(nullptr, request_of(1, &calls, base));
    draw();
    // After two frames the name field holds focus, so typed text lands in file_name without a
    // click.
    draw();
    type("a.srm", false); // the file field holds the focus on opening
    EXPECT_STREQ(g_picker.file_name, "a.srm");
    // The name exists, so the first press only arms the overwrite and shows the warning, without
    // finishing.
    click_button(kConfirm); // Save here
    EXPECT_TRUE(g_picker.overwrite_armed);
    EXPECT_STREQ(g_picker.status_text, "That file already exists. Press Overwrite to replace it.");
    // Choosing another file from the list keeps the confirmation armed.
    click(row_id(row("b.srm")));
    // Picking a row puts its full path in file_name, and the overwrite stays armed.
    EXPECT_EQ(std::string(g_picker.file_name), base + "/b.srm");
    EXPECT_TRUE(calls.empty());
    click_button(kConfirm); // Overwrite
    EXPECT_EQ(calls, Calls{base + "/b.srm"});

    // Typing disarms: the next press saves the typed (new) name.
    calls.clear();
    open_builtin_picker(nullptr, request_of(1, &calls, base));
    draw();
    draw();
    type("a.srm", false);
    click_button(kConfirm); // Save here
    ASSERT_TRUE(g_picker.overwrite_armed);
    // Clicking the selected-path field and typing appends to the name, giving "a.srmx", and
    // disarms the confirmation.
    click(id_in_window("##builtin_picker_selected"), 300.0f);
    type("x", false);
    EXPECT_FALSE(g_picker.overwrite_armed);
    click_button(kConfirm); // Save here
    EXPECT_EQ(calls, Calls{base + "/a.srmx"});
}

TEST_F(Browser, RefusedChoicesKeepTheBrowserOpenWithTheirMessage) {
    const std::string base = mkdirs("roms");
    write_text_file(base + "/game.sfc", "x");
    write_text_file(dir_.file("work/local.sfc"), "x");
    struct Case {
        const char *name;
        int kind;
        std::string folder, file_name, filter_desc;
        const char *status; // null: finishes with `expected`
        std::string expected;
    } cases[] = {
        {"open: no match, described", 0, base, base + "/notes.txt", "SNES games",
         "Select an existing file matching: SNES games", ""},
        {"open: missing file", 0, base, base + "/gone.sfc", "",
         "Select an existing file of the right type.", ""},
        {"open: relative to the working directory", 0, base, "local.sfc", "", nullptr, "local.sfc"},
        {"save: no file part", 1, base, "sub/", "", "Type a file name to save as.", ""},
        {"save: missing folder", 1, base, "nope/x.srm", "", "That folder does not exist.", ""},
        {"save: relative to the folder", 1, base, "new.srm", "", nullptr, base + "/new.srm"},
        {"save: too long", 1, base, path_of_length(600), "",
         "That path is too long (511 bytes at most).", ""},
        {"folder: missing", 2, dir_.file("gone"), "", "", "Open an existing folder first.", ""},
    };
    // notes.txt exists, so the first case is refused for its pattern and not because the file is
    // missing.
    write_text_file(base + "/notes.txt", "x");
    for (const Case &c : cases) {
        Calls calls;
        PickRequest r = request_of(c.kind, &calls, base);
        r.patterns = {"*.sfc"};
        r.filter_desc = c.filter_desc;
        open_builtin_picker(nullptr, std::move(r));
        // Folder and name are forced after opening, and focus_name is cleared, so the first frame
        // does not move focus into the name field.
        snprintf(g_picker.folder, sizeof(g_picker.folder), "%s", c.folder.c_str());
        snprintf(g_picker.file_name, sizeof(g_picker.file_name), "%s", c.file_name.c_str());
        g_picker.focus_name = false;
        draw();
        // The missing-folder case writes a listing message during draw, so the status is emptied
        // to leave only the confirm's own message.
        g_picker.status_text[0] = '\0'; // a listing message of the missing folder
        click_button(kConfirm);
        // A case with a status must stay open, show that message and never call the completion. A
        // case without one must finish once with the expected path, which for an open is the
        // relative name as typed and for a save is the name joined to the folder.
        if (c.status) {
            EXPECT_TRUE(g_picker.is_open) << c.name;
            EXPECT_STREQ(g_picker.status_text, c.status) << c.name;
            EXPECT_TRUE(calls.empty()) << c.name;
        } else {
            EXPECT_FALSE(g_picker.is_open) << c.name;
            EXPECT_EQ(calls, Calls{c.expected}) << c.name;
        }
    }
}

TEST_F(Browser, ANewRequestDropsTheOpenOneAndACompletionMayOpenAnother) {
    Calls first, second, third;
    open_builtin_picker(nullptr, request_of(0, &first));
    // The second open replaces the first, whose completion is never called at all.
    open_builtin_picker(nullptr, request_of(0, &second));
    draw();
    click_button("Cancel", 200.0f);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, Calls{std::nullopt});

    PickRequest chained = request_of(2, nullptr);
    // This completion opens a new request from inside the finish of the old one.
    chained.on_done = [&third](const char *) {
        PickRequest next = request_of(1, &third);
        next.title = "Next";
        open_builtin_picker(nullptr, std::move(next));
    };
    open_builtin_picker(nullptr, std::move(chained));
    draw();
    click_button("Cancel", 200.0f);
    // The cancel runs the chained completion, and the browser left open is the new request, not
    // the finished one.
    EXPECT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Next");
    EXPECT_EQ(g_picker.pick_kind, 1);
}

} // namespace
