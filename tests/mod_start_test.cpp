// The mods' part of a start, in the real program: corvath-demo and its
// cartridge in a temporary folder, played headless with packages in
// mods/preloaded. The edition of an enabled feature (an IPS patch that turns
// the demo's dark blue backdrop red or green) is what the screenshot shows,
// with its save folder and its line; one that cannot be built is named and
// the picture is the stock one; the registry's last selection decides among
// several. A package for another game placed by hand is named and the game
// plays without mods. A read-only installation started by another user from
// another working folder plays with the stored choices and a line that they
// cannot be saved. An edition switched on or off in the running game
// restarts without the resume state, and every battery save keeps its bytes.
#include "runtime/sha256.h"
#include "support/host_files.h"
#include "support/patch_writer.h"
#include "support/ppm_file.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;
const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;

Bytes read_bytes(const std::string &path) {
    std::string text = read_text_file(path);
    return Bytes(text.begin(), text.end());
}

void write_bytes(const std::string &path, const Bytes &bytes) {
    write_text_file(path, std::string(bytes.begin(), bytes.end()));
}

// corvath-demo and its cartridge in a folder of their own, and the packages
// written into its mods/preloaded.
struct Demo {
    TempDir dir;
    std::string home; // the installation folder
    Bytes rom;
    size_t backdrop = 0; // the operand of "ldx #$2880", the backdrop colour

    explicit Demo(const std::string &folder = ".") {
        home = dir.file(folder);
        fs::create_directories(home);
        copy_program(kBuild + "/corvath-demo", home + "/corvath-demo");
        rom = read_bytes(kBuild + "/corvath-demo.sfc");
        write_bytes(home + "/corvath-demo.sfc", rom);
        const uint8_t load[] = {0xA2, 0x80, 0x28};
        auto at = std::search(rom.begin(), rom.end(), load, load + sizeof(load));
        EXPECT_NE(at, rom.end());
        backdrop = (size_t)(at - rom.begin()) + 1;
    }

    std::string package_folder(const std::string &id) const {
        return home + "/mods/preloaded/packages/" + id + "/1.0.0";
    }

    // A package of this game (or of `game`) with the given sections.
    void package(const std::string &id, const std::string &sections,
                 const std::string &game = "corvath-demo") {
        fs::create_directories(package_folder(id));
        write_text_file(package_folder(id) + "/manifest.toml",
                        "format_version = 1\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" +
                            id + "\"\n[[target]]\ngame_id = \"" + game + "\"\nrom_sha256 = \"" +
                            hex_sha256(rom) + "\"\n" + sections);
    }

    // A feature whose edition "<feature>-edition" paints the backdrop in the
    // BGR555 colour; `patch` replaces the patch file's bytes when given, and
    // `digest` the declared digest of the patched image.
    std::string edition(const std::string &package_id, const std::string &feature, bool enabled,
                        uint16_t colour, const Bytes *patch = nullptr,
                        const std::string *digest = nullptr) {
        Bytes patched = rom;
        patched[backdrop] = (uint8_t)colour;
        patched[backdrop + 1] = (uint8_t)(colour >> 8);
        Bytes ips = IpsPatch()
                        .record((uint32_t)backdrop, {patched[backdrop], patched[backdrop + 1]})
                        .finish();
        fs::create_directories(package_folder(package_id) + "/patches");
        write_bytes(package_folder(package_id) + "/patches/" + feature + ".ips",
                    patch ? *patch : ips);
        return "[[feature]]\nid = \"" + feature + "\"\nname = \"" + feature +
               "\"\ndefault_enabled = " + (enabled ? "true" : "false") +
               "\n[[patch]]\nfeature = \"" + feature + "\"\nid = \"look\"\nfile = \"patches/" +
               feature + ".ips\"\ntarget_sha256 = \"" + (digest ? *digest : hex_sha256(patched)) +
               "\"\n[[variant]]\nfeature = \"" + feature + "\"\nid = \"" + feature +
               "-edition\"\ndisplay_name = \"The " + feature +
               " edition\"\nmodule = \"main\"\npatch = \"look\"\n";
    }

    ChildOptions options(int frames, const std::string &cwd) const {
        ChildOptions options;
        options.cwd = cwd;
        options.set = {{"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"QUARNEL_RUN_FRAMES", std::to_string(frames)},
                       {"QUARNEL_SCREENSHOT", dir.file("shot.ppm")},
                       {"QUARNEL_SCREENSHOT_FRAME", std::to_string(frames)}};
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARNEL_MSU1"};
        options.time_limit_seconds = 60;
        return options;
    }

    ChildRun run(int frames = 6) {
        remove(dir.file("shot.ppm").c_str());
        return run_child({home + "/corvath-demo", "--no-launcher"}, options(frames, home));
    }

    // The screenshot's top left pixel: the backdrop.
    uint32_t shown_backdrop() const {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(read_ppm(dir.file("shot.ppm"), &pixels, &width, &height));
        return pixels.empty() ? 0xFFFFFFFFu : pixels[0];
    }
};

// The demo's own dark blue, as a start without mods shows it.
uint32_t stock_backdrop() {
    static uint32_t stock = [] {
        Demo demo;
        EXPECT_EQ(demo.run().exit_code, 0);
        return demo.shown_backdrop();
    }();
    return stock;
}

// Battery RAM past its first byte, where the demo counts its boots.
Bytes after_boot_count(const Bytes &battery) {
    return battery.empty() ? battery : Bytes(battery.begin() + 1, battery.end());
}

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// An enabled edition is played: its patched picture, its save folder and
// its line. One that cannot be built is named with the registry's status and
// the game plays as dumped; a switched-off one is not tried.
TEST(ModStart, TheEnabledEditionIsPlayedOrNamed) {
    ASSERT_NE(stock_backdrop(), kRed);
    const Bytes not_a_patch = bytes_of("PATCH\x01\x02");
    const std::string wrong_digest(64, '0');
    struct Case {
        const char *name;
        bool enabled;
        const Bytes *patch;
        const std::string *digest;
        std::string status; // empty: the edition plays
    } cases[] = {
        {"a patch that applies", true, nullptr, nullptr, ""},
        {"a patch that does not apply", true, &not_a_patch, nullptr,
         "patch is not a valid IPS or BPS file"},
        {"a result that is not the declared one", true, nullptr, &wrong_digest,
         "patched ROM does not match its declared digest"},
        {"switched off", false, nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Demo demo;
        demo.package("red.pack",
                     demo.edition("red.pack", "red", c.enabled, 0x001F, c.patch, c.digest));
        ChildRun run = demo.run();
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_TRUE(has(run.err, "exit: RUN_FRAMES reached after 6 frames")) << run.err;
        EXPECT_FALSE(has(run.out, "mods:")) << run.out;
        const bool plays = c.enabled && c.status.empty();
        EXPECT_EQ(demo.shown_backdrop(), plays ? kRed : stock_backdrop());
        const std::string saves = demo.home + "/saves/variants/red-edition/p1/save.srm";
        EXPECT_EQ(file_exists(saves), plays);
        EXPECT_EQ(has(run.err, "[variant] active 'red-edition' (module main) profile 1 "
                               "saves=saves/variants/red-edition/p1\n"),
                  plays)
            << run.err;
        if (!c.status.empty()) {
            EXPECT_TRUE(has(run.err, "[variant] cannot play edition 'red-edition' (The red "
                                     "edition): " +
                                         c.status + "; playing the game as dumped\n"))
                << run.err;
        }
        if (!c.enabled) {
            EXPECT_FALSE(has(run.err, "[variant]")) << run.err;
        }
    }
}

// Two enabled editions: the first in the registry plays until the
// registry's last selection names the other, whose profile it keeps.
TEST(ModStart, TheLastSelectionDecidesAmongEnabledEditions) {
    Demo demo;
    demo.package("colour.pack", demo.edition("colour.pack", "red", true, 0x001F) +
                                    demo.edition("colour.pack", "green", true, 0x03E0));
    ChildRun run = demo.run();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(demo.shown_backdrop(), kRed);
    const std::string selection = demo.home + "/saves/variants/last-selection.txt";
    EXPECT_EQ(read_text_file(selection), "red-edition\n1\n");

    write_text_file(selection, "green-edition\n2\n");
    run = demo.run();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(demo.shown_backdrop(), kGreen);
    EXPECT_TRUE(has(run.err, "[variant] active 'green-edition' (module main) profile 2 "
                             "saves=saves/variants/green-edition/p2\n"))
        << run.err;
    EXPECT_TRUE(file_exists(demo.home + "/saves/variants/green-edition/p2/save.srm"));

    // A selection that names no enabled edition leaves the choice to the
    // registry's order.
    write_text_file(selection, "gone-edition\n3\n");
    run = demo.run();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(demo.shown_backdrop(), kRed);

    // So does a FIFO in the selection's place: never waited on, named, and
    // left there.
    ASSERT_EQ(remove(selection.c_str()), 0);
    ASSERT_EQ(mkfifo(selection.c_str(), 0644), 0);
    run = demo.run();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(demo.shown_backdrop(), kRed);
    EXPECT_TRUE(has(run.err, "[variant] cannot read saves/variants/last-selection.txt: not a "
                             "regular file\n"))
        << run.err;
    struct stat info;
    ASSERT_EQ(lstat(selection.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Two packages declaring one edition id (the demo's backdrop red in the
// first, green in the second): the enabled one is played, whichever package
// comes first; with both enabled the clash is named at the commit and the
// game plays without mods. An edition saving under the name of the
// registry's own selection file is refused there as well.
TEST(ModStart, EditionsNeverReplaceEachOther) {
    const std::string clash = "Two enabled features declare the same edition.";
    const struct {
        const char *what;
        bool red_on, green_on;
        const char *red_namespace; // null: none given
        uint32_t shown;            // 0: the stock picture
        std::vector<std::string> conflicts;
    } cases[] = {
        {"the first package's is on", true, false, nullptr, kRed, {}},
        {"the second package's is on", false, true, nullptr, kGreen, {}},
        {"both are on",
         true,
         true,
         nullptr,
         0,
         {"package \"b.pack\", feature \"green\": " + clash +
              " (with package \"a.pack\", feature \"red\")",
          "package \"a.pack\", feature \"red\": " + clash +
              " (with package \"b.pack\", feature \"green\")"}},
        {"an edition saving under the selection file's name",
         true,
         false,
         "last-selection.txt",
         0,
         {"package \"a.pack\", feature \"red\": The edition \"one-edition\" saves under "
          "\"last-selection.txt\", which is a name the program keeps under variants for "
          "itself."}},
    };
    // The demo's edition of a feature, under the id "one-edition".
    auto one_edition = [](Demo &demo, const std::string &package, const std::string &feature,
                          bool on, uint16_t colour) {
        std::string text = demo.edition(package, feature, on, colour);
        const std::string from = "id = \"" + feature + "-edition\"";
        text.replace(text.find(from), from.size(), "id = \"one-edition\"");
        return text;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Demo demo;
        std::string red = one_edition(demo, "a.pack", "red", c.red_on, 0x001F);
        if (c.red_namespace) red += "save_namespace = \"" + std::string(c.red_namespace) + "\"\n";
        demo.package("a.pack", red);
        demo.package("b.pack", one_edition(demo, "b.pack", "green", c.green_on, 0x03E0));
        ChildRun run = demo.run();
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_TRUE(has(run.err, "exit: RUN_FRAMES reached after 6 frames")) << run.err;
        EXPECT_EQ(demo.shown_backdrop(), c.shown ? c.shown : stock_backdrop());
        std::string lines;
        if (!c.conflicts.empty()) {
            lines = "mods: plan rejected: Resolve the highlighted mod conflicts before Play.\n";
            for (const std::string &conflict : c.conflicts)
                lines += "mods: in conflict: " + conflict + "\n";
            lines += "mods: playing without mods\n";
        }
        std::string said; // the lines about mods
        for (size_t at = 0, end; at < run.out.size(); at = end + 1) {
            end = std::min(run.out.find('\n', at), run.out.size());
            if (run.out.compare(at, 5, "mods:") == 0) said += run.out.substr(at, end - at) + "\n";
        }
        EXPECT_EQ(said, lines) << run.out;
    }
}

// A package for another game, placed by hand beside an enabled edition: the
// start names it and plays without any mod, the edition included.
TEST(ModStart, APackageForAnotherGameIsNamedAndTheGamePlaysWithoutMods) {
    Demo demo;
    demo.package("red.pack", demo.edition("red.pack", "red", true, 0x001F));
    demo.package("other.pack",
                 "[[feature]]\nid = \"hud\"\nname = \"Hud\"\ndefault_enabled = true\n",
                 "other-game");
    ChildRun run = demo.run();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(has(run.out, "mods: plan rejected: Resolve the highlighted mod conflicts before "
                             "Play.\n"
                             "mods: in conflict: package \"other.pack\", feature \"hud\": This "
                             "feature does not support the selected stock ROM. (made for "
                             "other-game)\n"
                             "mods: playing without mods\n"))
        << run.out;
    EXPECT_TRUE(has(run.err, "exit: RUN_FRAMES reached after 6 frames")) << run.err;
    EXPECT_EQ(demo.shown_backdrop(), stock_backdrop());
    EXPECT_FALSE(has(run.err, "[variant]")) << run.err;
    EXPECT_FALSE(file_exists(demo.home + "/mods/preloaded/state.toml")) << "nothing committed";
}

// An installation whose folder, mods/preloaded included, the player may not
// write (made read-only after a first start; run as nobody when the tests
// run as root) started from the player's own working folder: the stored
// choices are played, the edition with them; nothing changed them, so
// nothing is written and no line says they cannot be saved. Config and
// saves go to the working folder.
TEST(ModStart, AReadOnlyInstallationPlaysWithTheStoredChoices) {
    Demo demo("install");
    demo.package("red.pack", demo.edition("red.pack", "red", true, 0x001F));
    ASSERT_EQ(demo.run().exit_code, 0);
    const std::string state = demo.home + "/mods/preloaded/state.toml";
    const std::string stored = read_text_file(state);
    ASSERT_TRUE(has(stored, "id = \"red\"\nenabled = true")) << stored;
    const std::string work = demo.dir.file("work");
    fs::create_directories(work);
    ASSERT_EQ(chown(work.c_str(), geteuid() == 0 ? 65534 : geteuid(), (gid_t)-1), 0);
    ASSERT_EQ(system(("chmod -R a-w '" + demo.home + "'").c_str()), 0);
    ChildOptions options = demo.options(6, work);
    options.as_nobody = true;
    options.unset.push_back("QUARNEL_SCREENSHOT");
    ChildRun run = run_child({demo.home + "/corvath-demo", "--no-launcher"}, options);
    ASSERT_EQ(system(("chmod -R u+w '" + demo.home + "'").c_str()), 0);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_FALSE(has(run.out, "mods:")) << run.out;
    EXPECT_TRUE(has(run.err, "exit: RUN_FRAMES reached after 6 frames")) << run.err;
    EXPECT_TRUE(has(run.err, "[variant] active 'red-edition'")) << run.err;
    EXPECT_TRUE(file_exists(work + "/saves/variants/red-edition/p1/save.srm"));
    EXPECT_TRUE(file_exists(work + "/config.ini"));
    EXPECT_EQ(read_text_file(state), stored);
    EXPECT_TRUE(temporaries_in(demo.home + "/mods/preloaded").empty());
}

// An ordinary user whose umask leaves the files they make write-only for
// them (0477; nobody when the tests run as root): the stored choice is
// played at every start, and the file that holds it stays readable.
TEST(ModStart, TheStoredChoicesSurviveAUmaskThatHidesNewFiles) {
    Demo demo;
    demo.package("red.pack", demo.edition("red.pack", "red", false, 0x001F));
    const std::string state = demo.home + "/mods/preloaded/state.toml";
    write_text_file(state, "format_version = 1\n\n[[feature]]\npackage_id = \"red.pack\"\nid = "
                           "\"red\"\nenabled = true\n");
    if (geteuid() == 0) {
        ASSERT_EQ(system(("chown -R 65534:65534 '" + demo.dir.path() + "'").c_str()), 0);
    }
    ChildOptions options = demo.options(6, demo.home);
    options.as_nobody = true;
    options.umask = 0477;
    for (const char *start : {"the first start", "the next start"}) {
        SCOPED_TRACE(start);
        remove(demo.dir.file("shot.ppm").c_str());
        ChildRun run = run_child({demo.home + "/corvath-demo", "--no-launcher"}, options);
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_FALSE(has(run.out, "mods:")) << run.out;
        chmod(demo.dir.file("shot.ppm").c_str(), 0644);
        EXPECT_EQ(demo.shown_backdrop(), kRed);
        const std::string stored = read_text_file(state);
        EXPECT_TRUE(has(stored, "id = \"red\"\nenabled = true")) << stored;
        EXPECT_TRUE(temporaries_in(demo.home + "/mods/preloaded").empty());
    }
}

// "state.toml" is written only when the choices change: the player's own
// comment stays byte for byte across a start that plays the stored choice,
// in a file the player made read-only as in a writable one (which keeps its
// inode: not even rewritten with the same bytes). The file a first start
// makes under a umask that keeps new files from others (077) is the
// player's alone.
TEST(ModStart, TheStateFileIsWrittenOnlyWhenTheChoicesChange) {
    const std::string mine = "# my own note: red for the evening\nformat_version = 1\n\n"
                             "[[feature]]\npackage_id = \"red.pack\"\nid = \"red\"\n"
                             "enabled = true\n";
    const struct {
        const char *name;
        int mode; // of the player's file; 0: none there
    } cases[] = {
        {"a read-only file with a comment", 0444},
        {"a writable file with a comment", 0644},
        {"no file, under umask 077", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Demo demo;
        demo.package("red.pack", demo.edition("red.pack", "red", false, 0x001F));
        const std::string state = demo.home + "/mods/preloaded/state.toml";
        struct stat before = {};
        if (c.mode) {
            write_text_file(state, mine);
            ASSERT_EQ(chmod(state.c_str(), (mode_t)c.mode), 0);
            ASSERT_EQ(stat(state.c_str(), &before), 0);
        }
        ChildOptions options = demo.options(6, demo.home);
        if (!c.mode) options.umask = 077;
        ChildRun run = run_child({demo.home + "/corvath-demo", "--no-launcher"}, options);
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_FALSE(has(run.out, "mods:")) << run.out;
        EXPECT_FALSE(has(run.err, "Not saved")) << run.err;
        struct stat after;
        ASSERT_EQ(stat(state.c_str(), &after), 0);
        if (c.mode) {
            EXPECT_EQ(demo.shown_backdrop(), kRed) << "the stored choice is played";
            EXPECT_EQ(read_text_file(state), mine);
            EXPECT_EQ(after.st_mode & 07777, (unsigned)c.mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
        } else {
            EXPECT_TRUE(has(read_text_file(state), "format_version = 1\n"));
            EXPECT_EQ(after.st_mode & 0777, 0600u);
        }
        EXPECT_TRUE(temporaries_in(demo.home + "/mods/preloaded").empty());
    }
}

// An edition switched on or off in the running game (the launcher probe: the
// demo program whose in-game launcher flips the feature in the mod selection
// and answers RESUME) restarts the game. The resume state carries the battery
// RAM of the edition it was taken in, so the restarted edition starts from
// its own battery save instead, with a line: the stock save.srm and the
// edition's keep their bytes, both ways.
TEST(ModStart, SwitchingAnEditionInTheRunningGameKeepsEachBatterySave) {
    for (bool enabled_first : {true, false}) {
        SCOPED_TRACE(enabled_first ? "switched off" : "switched on");
        Demo demo;
        demo.package("red.pack", demo.edition("red.pack", "red", enabled_first, 0x001F));
        ASSERT_EQ(demo.run().exit_code, 0) << "the first start saves the mod selection";
        copy_program(kBuild + "/tests/corvath_launcher_probe", demo.home + "/probe");
        const std::string stock_save = demo.home + "/saves/save.srm";
        const std::string edition_save = demo.home + "/saves/variants/red-edition/p1/save.srm";
        fs::create_directories(demo.home + "/saves/variants/red-edition/p1");
        Bytes stock(8192, 0x5A), edition(8192, 0xA5);
        stock[0] = 0xC3;
        edition[0] = 0x3C;
        write_bytes(stock_save, stock);
        write_bytes(edition_save, edition);

        ChildOptions options = demo.options(40, demo.home);
        options.set.push_back({"CORVATH_LAUNCHER_PROBE_ANSWER", "edition-toggle"});
        options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"});
        options.unset.push_back("QUARNEL_NO_LAUNCHER");
        ASSERT_EQ(run_child({demo.home + "/probe"}, options).exit_code, 0);
        // Each process of the probe writes probe-<pid>.out and .err; the
        // restarted one is started with the resume state.
        std::string parent, child;
        for (int tries = 0; tries < 600 && !has(child, "[probe] exit"); tries++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            parent.clear();
            child.clear();
            for (const auto &entry : fs::directory_iterator(demo.home)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("probe-", 0) != 0 || entry.path().extension() != ".out") continue;
                std::string err = entry.path().string();
                err.replace(err.size() - 4, 4, ".err");
                const std::string text = read_text_file(entry.path()) + read_text_file(err);
                (has(text, "--resume-state") ? child : parent) = text;
            }
        }
        EXPECT_TRUE(has(parent, "in-game launcher: the mods changed, which a running game cannot "
                                "take; restarting from this moment"))
            << parent;
        const std::string edition_root = "saves/variants/red-edition/p1";
        const std::string taken = enabled_first ? edition_root : "saves";
        const std::string played = enabled_first ? "saves" : edition_root;
        EXPECT_TRUE(has(child, "in-game launcher: the resume state was taken in another edition "
                               "of the game (its battery RAM belongs in " +
                                   taken + "); this one starts from its own battery save in " +
                                   played + ", not from that moment\n"))
            << child;
        EXPECT_EQ(has(child, "[variant] active 'red-edition'"), !enabled_first) << child;
        EXPECT_FALSE(has(child, "resume state loaded")) << child;
        EXPECT_TRUE(has(child, "[probe] exit 0")) << child;
        EXPECT_TRUE(after_boot_count(read_bytes(stock_save)) == after_boot_count(stock))
            << "the stock battery save";
        EXPECT_TRUE(after_boot_count(read_bytes(edition_save)) == after_boot_count(edition))
            << "the edition's battery save";
        EXPECT_FALSE(file_exists(demo.home + "/saves/resume.sav"));
        EXPECT_FALSE(file_exists(demo.home + "/saves/resume.sav.game"));
    }
}

// A restart's resume state whose record is there but cannot be read (here a
// folder in its place) belongs to an edition nobody can tell: the state is
// neither loaded nor given up, and a line says so.
TEST(ModStart, AResumeStateWhoseRecordCannotBeReadIsKeptAndNotLoaded) {
    Demo demo;
    ASSERT_EQ(demo.run().exit_code, 0);
    const std::string resume = demo.home + "/saves/resume.sav";
    const Bytes state(64, 0x11);
    write_bytes(resume, state);
    fs::create_directories(resume + ".game");
    ChildRun run = run_child(
        {demo.home + "/corvath-demo", "--no-launcher", "--resume-state", "saves/resume.sav"},
        demo.options(6, demo.home));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(has(run.out, "in-game launcher: the record of the resume state ")) << run.out;
    EXPECT_TRUE(has(run.out, "/saves/resume.sav cannot be read (Is a directory); the state is kept "
                             "and not loaded\n"))
        << run.out;
    EXPECT_TRUE(read_bytes(resume) == state) << "the resume state is kept";
}
