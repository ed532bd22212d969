// The installed packages page in the real program: corvath-demo --launcher
// in a temporary copy (its own fresh mods/preloaded) under Xvfb, driven by
// the launcher's automation script, with a fake zenity answering the install
// request. Installing writes packages/<id>/<version>; a broken archive
// leaves the store as it was; "Remove" and the confirmation delete the
// version. The real mod provider's texts are checked in process as well.
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_mod_packages.h"
#include "launcher/ui/launcher_mod_widgets.h"
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "support/child_process.h"
#include "support/golden_image.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/launcher_frame_fixture.h"
#include "support/mod_fixture.h"
#include "support/xvfb_child.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;

// The 1100 x 880 launcher window's places: the header's Mods button, the
// "Installed packages" radio button, "Install .snesmod", the detail pane's
// "Remove" (under the name, author and description lines; no version combo
// before it) and the centred modal's "Remove".
const char kToPackages[] = "wait:3;click:1020,47;wait:3;click:174,132;wait:3;";
const char kInstall[] = "click:120,174;wait:3;";
const char kRemove[] = "click:409,326;wait:3;click:569,479;wait:3;";

std::string manifest(const std::string &game_id, const std::string &sha) {
    return "format_version = 1\nid = \"demo.pack\"\nversion = \"1.2.0\"\nname = \"Demo Pack\"\n"
           "author = \"Alpha\"\ndescription = \"A test package.\"\n"
           "[[target]]\ngame_id = \"" +
           game_id + "\"\nrom_sha256 = \"" + sha +
           "\"\n[[feature]]\nid = \"hud\"\nname = \"Hud\"\ndefault_enabled = false\n";
}

// Writes a .snesmod archive (a zip holding manifest.toml) with python3.
void write_archive(const std::string &path, const std::string &manifest_text) {
    write_text_file(path + ".toml", manifest_text);
    ChildOptions options;
    const ChildRun run =
        run_child({"/usr/bin/python3", "-c",
                   "import sys,zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                   "    z.write(sys.argv[1]+'.toml','manifest.toml')\n",
                   path},
                  options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
}

// corvath-demo and its cartridge in a temporary folder, with a fake zenity
// first on PATH that logs its arguments and answers the file `answer`.
struct DemoLauncher {
    TempDir dir;
    std::string sha;

    DemoLauncher() {
        for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
            write_text_file(dir.file(name), read_text_file(kBuild + "/" + name));
            chmod(dir.file(name).c_str(), 0755);
        }
        std::string error;
        EXPECT_TRUE(Quarnel::sha256_file(dir.file("corvath-demo.sfc"), sha, &error)) << error;
        fs::create_directories(dir.file("bin"));
        write_text_file(dir.file("bin/zenity"), "#!/bin/sh\necho \"$*\" >> '" +
                                                    dir.file("dialog.log") + "'\ncat '" +
                                                    dir.file("answer") + "'\n");
        chmod(dir.file("bin/zenity").c_str(), 0755);
    }
    void answer(const std::string &path) { write_text_file(dir.file("answer"), path + "\n"); }
    // A zenity that logs its arguments and fails to run, so that the
    // launcher falls back to its built-in browser.
    void no_desktop_dialog() {
        write_text_file(dir.file("bin/zenity"),
                        "#!/bin/sh\necho \"$*\" >> '" + dir.file("dialog.log") + "'\nexit 5\n");
    }
    std::string version_folder() const {
        return dir.file("mods/preloaded/packages/demo.pack/1.2.0");
    }
    ChildRun run(const std::string &script) {
        ChildOptions options = xvfb_child_options(dir.path());
        const char *path = getenv("PATH");
        options.set.push_back({"PATH", dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin")});
        options.set.push_back({"DIZ_SCRIPT", script + "quit"});
        options.unset.insert(options.unset.end(), {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES",
                                                   "DIZ_TEST_HIDDEN", "QUARNEL_MSU1"});
        std::vector<std::string> argv = xvfb_run_argv(dir.file("corvath-demo"));
        argv.push_back("--launcher");
        return run_child(argv, options);
    }
};

TEST(ModPackagesProgram, InstallsRefusesABrokenArchiveAndRemoves) {
    DemoLauncher demo;
    // A package for another game is not taken in.
    write_archive(demo.dir.file("elsewhere.snesmod"), manifest("other-game", demo.sha));
    demo.answer(demo.dir.file("elsewhere.snesmod"));
    ChildRun run = demo.run(std::string(kToPackages) + kInstall);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(folder_entries(demo.dir.file("mods/preloaded/packages")).empty());

    write_archive(demo.dir.file("pack.snesmod"), manifest("corvath-demo", demo.sha));
    demo.answer(demo.dir.file("pack.snesmod"));
    run = demo.run(std::string(kToPackages) + kInstall);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string request = "--file-selection --title Install Mod Package "
                                "--file-filter=Quarnel mod package (.snesmod) | *.snesmod\n";
    EXPECT_EQ(read_text_file(demo.dir.file("dialog.log")), request + request);
    ASSERT_TRUE(file_exists(demo.version_folder() + "/manifest.toml")) << run.out << run.err;

    // A broken archive changes nothing in the store; then the installed
    // version is removed through the confirmation.
    write_text_file(demo.dir.file("broken.snesmod"), "PK\x03\x04 not really a zip");
    demo.answer(demo.dir.file("broken.snesmod"));
    const std::set<std::string> before = folder_entries(demo.dir.file("mods/preloaded/packages"));
    run = demo.run(std::string(kToPackages) + kInstall);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string asked = read_text_file(demo.dir.file("dialog.log"));
    EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), 3) << "every install ran";
    EXPECT_EQ(folder_entries(demo.dir.file("mods/preloaded/packages")), before);
    EXPECT_TRUE(file_exists(demo.version_folder() + "/manifest.toml"));
    run = demo.run(std::string(kToPackages) + kRemove);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_FALSE(file_exists(demo.version_folder())) << run.out << run.err;
}

// With the launcher's own fonts and no desktop dialog the install request
// opens the built-in browser,
// whose title bar names the request (a golden of the bar); Escape closes it
// as Cancel does (the page takes the next click on Install); and its file
// field starts empty rather than holding the selected ROM, which the
// request's "*.snesmod" refuses: a name typed into the field after a click
// there is the whole choice, and it installs. The browser, 720 wide and
// centred: its title bar spans x 191..909, y 115..147; the file field is on
// y 669, "Use selected file" at (304, 724).
TEST(ModPackagesProgram, TheBuiltInBrowserIsTitledClosesOnEscapeAndStartsWithoutTheRom) {
    DemoLauncher demo;
    ASSERT_TRUE(launcher_assets_link(demo.dir.path()));
    demo.no_desktop_dialog();
    write_archive(demo.dir.file("pack.snesmod"), manifest("corvath-demo", demo.sha));
    const std::string shot = demo.dir.file("browser.png");
    ChildRun run = demo.run(std::string(kToPackages) + kInstall + "key:Escape;wait:3;" + kInstall +
                            "shot:" + shot +
                            ";click:700,669;wait:2;text:pack.snesmod;wait:2;click:304,724;wait:3;");
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string asked = read_text_file(demo.dir.file("dialog.log"));
    EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), 2)
        << "Install answered again after Escape: " << asked;
    EXPECT_TRUE(file_exists(demo.version_folder() + "/manifest.toml"))
        << "the typed name alone was chosen\n"
        << run.out << run.err;

    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = golden_image_read_png(shot, &width, &height);
    ASSERT_EQ(width, 1100) << run.out << run.err;
    ASSERT_EQ(height, 880);
    // Inside the bar's rounded corners, where the page dimmed behind the
    // popup (its dimming fades in over time) shows through.
    const int left = 200, top = 117, right = 900, bottom = 146;
    EXPECT_TRUE(golden_image_matches_drawn(std::string(CORVATH_TEST_DATA_DIR) +
                                               "/golden/launcher_picker_title.png",
                                           pixels.data() + static_cast<size_t>(top) * width + left,
                                           right - left, bottom - top, width));

    // At 800 x 600 the list gives up height so that the whole browser fits
    // the window: its top (x 40..760 from y 3: the title bar, the title, the
    // note and the filter line) stays in sight instead of scrolling away to
    // the focused file field (a golden from x 52, y 14, clear of the
    // popup's rounded corners). The header's Mods button is at (720, 47).
    const std::string small = demo.dir.file("small.png");
    run = demo.run("size:800x600;wait:4;click:720,47;wait:3;click:174,132;wait:3;" +
                   std::string(kInstall) + "shot:" + small + ";");
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::vector<uint32_t> narrow = golden_image_read_png(small, &width, &height);
    ASSERT_EQ(width, 800) << run.out << run.err;
    EXPECT_TRUE(golden_image_matches_drawn(
        std::string(CORVATH_TEST_DATA_DIR) + "/golden/launcher_picker_800.png",
        narrow.data() + static_cast<size_t>(14) * width + 52, 696, 122, width));
}

// The page in the launcher frame loop (the frame probe's 800 x 600 window)
// over a fake provider without feature operations, from a stale selection:
// a click picks the second package (its name holds hashes), and a refused
// removal leaves the provider's text and the selection.
TEST(ModPackagesFrame, SelectsRemovesAndShowsTheRefusal) {
    TempDir dir;
    // The second entry of the list, "Remove" beside "Enabled", the modal's
    // "Remove".
    const std::string script =
        "wait:3;click:170,255;wait:3;click:533,232;wait:3;click:420,339;wait:3;quit";
    LauncherFrameRun run = launcher_frame_run(
        dir.path(), {"page", "provider=catalog", "view=4", "selected=5"}, {{"DIZ_SCRIPT", script}});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    EXPECT_EQ(run.value("mod_page"), "1") << "no feature operations: the packages page";
    EXPECT_EQ(run.value("mod_status"), "Cannot remove package version.");
    EXPECT_EQ(run.value("mod_package_selected"), "1") << "picked, and kept after the refusal";
}

// The page over the mod runtime's own table in process: the installer's
// refusal text reaches the status line, and an installed package is listed
// and shown on the next frame.
class ModPackagesRealProvider : public ModCatalogTest {};

TEST_F(ModPackagesRealProvider, TheInstallersTextsReachTheStatusLine) {
    const std::string sha(64, 'a');
    ASSERT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), "corvath", sha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    auto model = std::make_unique<LauncherModel>();
    memset(model.get(), 0, sizeof(LauncherModel));
    model->mod_provider = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(model->mod_provider, nullptr);
    model->mod_page = 1;
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "snes");
    ImGuiWindowFixture ui(800.0f, 400.0f);
    auto shown = [&] {
        std::string text;
        ui.frame([&] {
            ImGui::LogToBuffer();
            draw_mod_packages(model.get(), theme);
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    };

    write_text_file(dir.file("broken.snesmod"), "PK\x03\x04 not really a zip");
    mod_install_archive(model.get(), dir.file("broken.snesmod").c_str());
    const std::string refusal = model->mod_status;
    EXPECT_FALSE(refusal.empty());
    EXPECT_NE(refusal, "The mod operation failed.") << "the installer's own text";
    EXPECT_NE(shown().find(refusal), std::string::npos);

    // A package for another game is refused with the game it is for.
    write_archive(dir.file("elsewhere.snesmod"), manifest("other-game", sha));
    mod_install_archive(model.get(), dir.file("elsewhere.snesmod").c_str());
    EXPECT_STREQ(
        model->mod_status,
        "This package is made for other-game and cannot be used with this game (corvath).");
    EXPECT_NE(shown().find(model->mod_status), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("mods/packages/demo.pack")));

    std::string text = manifest("corvath", sha);
    write_archive(dir.file("pack.snesmod"), text);
    mod_install_archive(model.get(), dir.file("pack.snesmod").c_str());
    EXPECT_STREQ(model->mod_status, "Package installed. Changes apply when you press PLAY.");
    text = shown();
    EXPECT_NE(text.find("Demo Pack\n1.2.0"), std::string::npos) << "listed: " << text;
    EXPECT_NE(text.find("Remove"), std::string::npos) << text;
    EXPECT_EQ(text.find("Install or select"), std::string::npos) << text;
}

} // namespace
