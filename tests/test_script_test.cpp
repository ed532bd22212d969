// The test-script runner: its frame semantics as per-frame tables, the
// button and byte parsers, the loader's messages for malformed lines, the
// forced pokes; and end to end through corvath-demo under SDL's dummy
// drivers: exit codes 0 and 3, the dump set, and the per-frame dump.
#include "console/snes.h"
#include "host/host_commands.h"
#include "host/test_script.h"
#include "runtime/common_rtl.h"
#include "runtime/crc32.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The build folder, from a compile definition; run_demo copies corvath-demo and its cartridge from
// here into each test's own folder.
const std::string kBuild = CORVATH_BINARY_DIR;

class Script : public ::testing::Test {
  protected:
    // Script entries, host commands, work RAM and the frame counter are globals, so each test
    // starts from an empty script, zeroed RAM and frame 0.
    void SetUp() override {
        ScriptClear();
        host_commands_reset();
        memset(g_ram, 0, kSnesWramSize);
        snes_frame_counter = 0;
    }
    // Cleared again so no entry or flag from this test reaches the next test in the same process.
    void TearDown() override {
        ScriptClear();
        host_commands_reset();
        snes_frame_counter = 0;
    }
    // Loads `text` as a script; returns what the loader printed.
    std::string load(const std::string &text) {
        // The script is written into the fixture's temporary folder and loaded from there, with
        // stdout captured around ScriptLoad alone.
        write_text_file(dir_.file("script.txt"), text);
        testing::internal::CaptureStdout();
        ScriptLoad(dir_.file("script.txt").c_str());
        return testing::internal::GetCapturedStdout();
    }
    // One frame of the main loop: the tick, then the frame counter moves on
    // as a simulated frame would move it.
    uint32_t frame(void) {
        // The tick runs before the increment, so on the nth call the script sees frame n - 1; this
        // is why the first frame's messages read f=0.
        uint32_t buttons = TickScript();
        snes_frame_counter++;
        return buttons;
    }
    TempDir dir_;
};

TEST_F(Script, WaitThenPressTakesItsFramesAndOneFreeFrame) {
    // Text after '#' is a comment, so the second line is just a three-frame press of A.
    load("wait 10\npress a 3   # hold A\npress b\n");
    // Index 0 is unused so want[f] is the f-th frame: wait 10 fills frames 1-10, A is held on
    // 11-13, 14 is the press's free frame with no buttons, B's single frame is 15, and its free
    // frame is checked after the loop.
    std::vector<uint32_t> want(16, 0);
    want[11] = want[12] = want[13] = 0x100;
    want[15] = 0x1;
    for (int f = 1; f < (int)want.size(); f++) EXPECT_EQ(frame(), want[f]) << "frame " << f;
    EXPECT_EQ(frame(), 0u);
    // Only player-one buttons were pressed, so one controller.
    EXPECT_EQ(g_script_controllers, 1u);
}

// The p2: prefix moves a button 12 bits up: start is 0x8 for player one (select+start gives 0xC
// below) and 0x8000 here; using it raises the controller count to 2, and the pad word is then
// built for two pads.
TEST_F(Script, PlayerTwoPressDrivesPlayerTwo) {
    load("press p2:start\n");
    uint32_t buttons = frame();
    EXPECT_EQ(buttons, 0x8000u);
    EXPECT_EQ(g_script_controllers, 2u);
    EXPECT_EQ(host_build_pad_word(buttons, g_script_controllers), 0x80008000u);
}

// RAM is zero, so the until is met at once; it, turbo and dump are instant, so they and the press
// all run in the first tick, which returns the press's 0x100, while quit waits behind the press's
// frame and its free frame.
TEST_F(Script, InstantEntriesChainInOneFrame) {
    std::string out = load("until 100 == 00\nturbo on\ndump x\npress a\nquit\n");
    EXPECT_NE(out.find("script: loaded 5 entries from '"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    // The dump folder is set only around the tick that runs the dump, so x.wram.bin lands in the
    // test folder.
    setenv("QUARNEL_DUMP_DIR", dir_.path().c_str(), 1);
    EXPECT_EQ(frame(), 0x100u);
    unsetenv("QUARNEL_DUMP_DIR");
    EXPECT_TRUE(g_turbo);
    EXPECT_FALSE(g_script_quit);
    EXPECT_EQ(frame(), 0u); // the press's free frame
    EXPECT_FALSE(g_script_quit);
    EXPECT_EQ(frame(), 0u);
    // Quit runs on the third tick, when the counter was 2, matching the f=2 line checked below.
    EXPECT_TRUE(g_script_quit);
    EXPECT_FALSE(g_script_failed);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("script f=0 until 00100 ok after 0 frames\nscript f=0 turbo on\n"
                       "script f=0 dump x "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("script f=2 quit\n"), std::string::npos) << out;
    EXPECT_TRUE(file_exists(dir_.file("x.wram.bin")));
}

// The limit is 60 frames: ticks 1-60 (counter 0-59) keep waiting, and the 61st tick, with the
// counter at 60, reports the timeout, sets quit and marks the script failed.
TEST_F(Script, UntilTimesOutOnTheFrameAfterItsLimit) {
    load("until 1F000 != 00 60\n");
    testing::internal::CaptureStdout();
    for (int f = 1; f <= 60; f++) {
        frame();
        ASSERT_FALSE(g_script_quit) << f;
    }
    frame();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_script_quit);
    EXPECT_TRUE(g_script_failed);
    EXPECT_EQ(out, "script f=60 until 1F000 timed out after 60 frames\n");
}

// The word is low byte first: with $BE at $1234 and $EF at $1235 it reads $EFBE and keeps waiting;
// swapped, it reads $BEEF, is met, and the quit after it runs in the same tick.
TEST_F(Script, Until16ReadsTheLittleEndianWord) {
    load("until16 1234 == BEEF 5\nquit\n");
    g_ram[0x1234] = 0xBE;
    g_ram[0x1235] = 0xEF;
    frame();
    EXPECT_FALSE(g_script_quit);
    g_ram[0x1234] = 0xEF;
    g_ram[0x1235] = 0xBE;
    // The met until's message is captured and discarded.
    testing::internal::CaptureStdout();
    frame();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_script_quit);
    EXPECT_FALSE(g_script_failed);
}

// $1FFFF is the last byte of the 128 KiB work RAM, so a one-byte poke there is accepted.
TEST_F(Script, PokesStayInsideWorkRam) {
    load("poke 1FFFF C3\npokefor 300 11 3\n");
    EXPECT_EQ(g_script_count, 2);
    frame();
    EXPECT_EQ(g_ram[0x1FFFF], 0xC3);
    frame(); // the poke's free frame
    // RAM is zeroed before each tick; the first three ticks here are the pokefor's three frames
    // and write $11, and the fourth leaves the byte at 0.
    for (int f = 0; f < 4; f++) {
        g_ram[0x300] = 0;
        frame();
        EXPECT_EQ(g_ram[0x300], f < 3 ? 0x11 : 0) << f;
    }
}

TEST_F(Script, ForcedPokesHoldEveryFrame) {
    // The forcepoke is not counted as a script entry, so only the wait is; its two bytes go to
    // $200 and $201, $7F then $80.
    load("forcepoke 200 7F80\nwait 5\n");
    EXPECT_EQ(g_script_count, 1);
    frame();
    g_ram[0x200] = 0;
    g_ram[0x201] = 0;
    ScriptApplyForcedPokes(); // the loop's write after the frame
    EXPECT_EQ(g_ram[0x200], 0x7F);
    // Only $201 is cleared here, so the next tick alone must restore it, which shows the tick
    // applies the forced pokes too.
    g_ram[0x201] = 0;
    frame();
    EXPECT_EQ(g_ram[0x201], 0x80);
}

// Every mistake in a script is reported with its line and fails the script
// before its first frame; the lines after it are still read and reported.
TEST_F(Script, MistakesFailTheScriptAndNameTheirLine) {
    const char *cases[][2] = {
        {"until16 1FFFF == 00", "bad until16 line: until16 1FFFF == 00"},
        {"until 20000 == 00", "bad until line: until 20000 == 00"},
        {"until 100 < 00", "bad until line: until 100 < 00"},
        {"until 100", "bad until line: until 100"},
        {"until 100 == 0 ten", "bad until line: until 100 == 0 ten"},
        {"untill 100 == 00", "unknown command 'untill'"},
        {"poke 1FFFF A5B6", "bad poke line: poke 1FFFF A5B6"}, // past the end of work RAM
        {"poke 10 zz", "bad poke line: poke 10 zz"},
        {"poke 10 ABC", "bad poke line: poke 10 ABC"},
        {"pokefor 10 AB x", "bad pokefor line: pokefor 10 AB x"},
        {"forcepoke 10", "bad forcepoke line: forcepoke 10"},
        {"forcepoke 1FFFF 0102", "bad forcepoke line: forcepoke 1FFFF 0102"},
        {"press a+q 2", "unknown button 'a+q'"},
        {"press a two", "bad press line: press a two"},
        {"wait soon", "bad wait line: wait soon"},
        {"loadstate", "bad loadstate line: loadstate"},
        {"dump", "bad dump name '': one name of letters, digits, '-', '_' and '.', not "
                 "starting with '.'"},
        {"dump ../x", "bad dump name '../x': one name of letters, digits, '-', '_' and '.', "
                      "not starting with '.'"},
        {"dump .hidden", "bad dump name '.hidden': one name of letters, digits, '-', '_' and "
                         "'.', not starting with '.'"},
        {"turbo maybe", "expected 'turbo on' or 'turbo off': turbo maybe"},
    };
    for (const auto &c : cases) {
        // Cleared between cases so each load starts from an empty script and clear flags.
        ScriptClear();
        std::string out = load(std::string("wait 1\n") + c[0] + "\nquit\n");
        EXPECT_EQ(out, std::string("script: line 2: ") + c[1] + "\n") << c[0];
        EXPECT_TRUE(g_script_failed && g_script_quit && g_script_error) << c[0];
        // The failed script yields no buttons, even on the frame its valid wait would have
        // covered.
        EXPECT_EQ(frame(), 0u) << c[0];
    }
    ScriptClear();
    std::string out = load("jump\n\nhop 3\n");
    EXPECT_EQ(out, "script: line 1: unknown command 'jump'\n"
                   "script: line 3: unknown command 'hop'\n");
    // An empty file prints nothing and leaves no active script.
    EXPECT_EQ(load(""), "");
    EXPECT_FALSE(ScriptActive());
}

// Lines are read whole: a long comment's tail is no command, and a poke's
// bytes are not cut short.
TEST_F(Script, LongLinesAreReadWhole) {
    std::string bytes(254, 'A'); // 127 bytes of $AA on a line of 263 characters
    // The comment line is 306 characters; if the loader split it, its tail "quit" would become an
    // entry and the count below would be 2.
    std::string out = load("# " + std::string(300, ' ') + "quit\npoke 100 " + bytes + "\n");
    EXPECT_EQ(g_script_count, 1) << out;
    frame();
    EXPECT_FALSE(g_script_quit);
    // The bytes land at $100..$17E: offset 126 is the last of the 127, and offset 127 stays zero.
    EXPECT_EQ(g_ram[0x100 + 126], 0xAA);
    EXPECT_EQ(g_ram[0x100 + 127], 0);
}

TEST(ScriptParsers, ButtonMask) {
    struct Case {
        const char *text;
        uint32_t mask;
    } cases[] = {
        {"a", 0x100},
        {"p2:start", 0x8000},
        {"p1:up", 0x10},
        {"a+b+", 0x101},
        {"a++b", 0},
        {"+a", 0},
        {"up,left|x+p2:r", 0x10 | 0x40 | 0x200 | 0x800000},
        {"select+start", 0xC},
        {"q", 0},
        {"", 0},
        {"a+abcdefghijklmnopqrstuvwxyzabcdef", 0},
    };
    // A bad name anywhere gives 0 for the whole text: an empty name between or before '+' does, a
    // trailing '+' does not, and ',' and '|' separate names as '+' does.
    for (const Case &c : cases) EXPECT_EQ(ParseButtonMask(c.text), c.mask) << c.text;
}

TEST(ScriptParsers, HexBytes) {
    struct Case {
        uint32_t address;
        const char *text;
        std::vector<uint8_t> bytes; // empty: rejected
    } cases[] = {
        {0x1FFFF, "A5B6", {}},
        {0x1FFFF, "a5", {0xA5}},
        {0, "00ff7F", {0x00, 0xFF, 0x7F}},
        {0, "ABC", {}},
        {0, "", {}},
        {0, "G0", {}},
        {0x1FFFE, "0102", {1, 2}},
    };
    // The address limits the length: from $1FFFF only one byte fits in work RAM, from $1FFFE two.
    // Odd digit counts, empty text and non-hex digits are rejected, and both letter cases are
    // read.
    for (const Case &c : cases) {
        uint32_t size = 0;
        uint8_t *bytes = ParseHexBytes(c.address, c.text, &size);
        if (c.bytes.empty()) {
            EXPECT_EQ(bytes, nullptr) << c.text;
        } else {
            ASSERT_NE(bytes, nullptr) << c.text;
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), c.bytes) << c.text;
        }
        // The result is released with free, the null result too, which free accepts.
        free(bytes);
    }
}

// ---- End to end through corvath-demo -----------------------------------------

ChildRun run_demo(const TempDir &dir, const std::string &script,
                  std::vector<std::pair<std::string, std::string>> extra = {},
                  std::vector<std::string> args = {}) {
    // Each run gets its own copy of the program, the cartridge beside it and the script, all in
    // the run's folder, which is also its working folder.
    copy_program(kBuild + "/corvath-demo", dir.file("corvath-demo"));
    write_text_file(dir.file("corvath-demo.sfc"), read_text_file(kBuild + "/corvath-demo.sfc"));
    write_text_file(dir.file("script.txt"), script);
    ChildOptions options;
    options.cwd = dir.path();
    // Dummy SDL drivers need no display; the extra pairs are appended after these two.
    options.set = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
    for (auto &pair : extra) options.set.push_back(pair);
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARNEL_RUN_FRAMES"};
    options.time_limit_seconds = 120;
    std::vector<std::string> argv = {dir.file("corvath-demo")};
    for (auto &arg : args) argv.push_back(arg);
    // Extra arguments go before --script and its path.
    argv.push_back("--script");
    argv.push_back(dir.file("script.txt"));
    return run_child(argv, options);
}

TEST(ScriptProgram, UntilMetExitsZero) {
    TempDir dir;
    // The until is met on its first check, so the run quits and exits with 0.
    ChildRun run = run_demo(dir, "wait 30\npoke 1F000 A5\nuntil 1F000 == A5 10\nquit\n");
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("until 1F000 ok"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("exit: script quit after "), std::string::npos) << run.err;
}

// The demo's sprite ($7E:0010 X, $7E:0011 Y, from 124 / 140) moves a pixel
// a frame while the first pad's d-pad is held: the script's buttons reach
// the game through the pad word.
TEST(ScriptProgram, PressMovesTheDemoSprite) {
    TempDir dir;
    // The sprite starts at X 124 and Y 140; after 20 frames of right+down, X is 144 ($90) and Y is
    // 160 ($A0). A limit of 0 makes each until pass only if it is already met.
    ChildRun run =
        run_demo(dir, "wait 5\npress right+down 20\nuntil 10 == 90 0\nuntil 11 == A0 0\nquit\n");
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("until 00011 ok after 0 frames"), std::string::npos) << run.out;
}

TEST(ScriptProgram, UntilTimeOutExitsThree) {
    TempDir dir;
    // The test expects the byte never to read $5A within the 20 frames; the timeout gives exit
    // code 3.
    ChildRun run = run_demo(dir, "until 1F001 == 5A 20\nquit\n");
    EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
    EXPECT_NE(run.out.find("until 1F001 timed out after 20 frames"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("exit: script until timed out after 20 frames"), std::string::npos)
        << run.err;
}

// A script with a mistake ends the run before its first frame with exit
// code 3, naming the line; a dump named outside its folder writes nothing.
TEST(ScriptProgram, MistakesEndTheRunBeforeTheFirstFrame) {
    const char *cases[][2] = {
        {"press a 5\nturbo fast\n", "script: line 2: expected 'turbo on' or 'turbo off'"},
        {"wait 5\nuntill 100 == 00\nquit\n", "script: line 2: unknown command 'untill'"},
        {"wait 5\n\nuntil 100 = 00\nquit\n", "script: line 3: bad until line"},
        {"poke 100 XY\nquit\n", "script: line 1: bad poke line"},
        {"wait 2\ndump ../x\nquit\n", "script: line 2: bad dump name '../x'"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::string dumps = dir.file("dumps");
        // The dump folder exists, so a dump could write there; '../x' would resolve to x in the
        // test folder, which is checked below.
        mkdir(dumps.c_str(), 0755);
        ChildRun run = run_demo(dir, c[0], {{"QUARNEL_DUMP_DIR", dumps}});
        EXPECT_EQ(run.exit_code, 3) << c[0] << run.out << run.err;
        EXPECT_NE(run.out.find(c[1]), std::string::npos) << c[0] << run.out;
        EXPECT_NE(run.err.find("exit: script had an error after 0 frames"), std::string::npos)
            << c[0] << run.err;
        EXPECT_FALSE(file_exists(dir.file("x.wram.bin"))) << c[0];
    }
}

// A script that cannot be opened ends start-up with exit code 2; a
// loadstate of a slot that was never saved fails the script at its frame.
TEST(ScriptProgram, MissingScriptAndMissingSaveState) {
    TempDir dir;
    // The wait covers frames 0-2, so the loadstate fails on the fourth tick and the exit message
    // reports 3 frames.
    ChildRun run = run_demo(dir, "wait 3\nloadstate 7\nquit\n");
    EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
    EXPECT_NE(run.out.find("script: line 2: loadstate 7: slot 7 could not be loaded\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("exit: script had an error after 3 frames"), std::string::npos)
        << run.err;

    // This run reuses the program copy that run_demo left in the folder and names a script file
    // that does not exist.
    ChildOptions options;
    options.cwd = dir.path();
    options.set = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARNEL_RUN_FRAMES"};
    std::string missing = dir.file("no-such-script.txt");
    run = run_child({dir.file("corvath-demo"), "--no-launcher", "--script", missing}, options);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("script: cannot open '" + missing + "'\n"), std::string::npos)
        << run.out;
}

TEST(ScriptProgram, DumpWritesTheNamedSet) {
    TempDir dir;
    // The dump folder is the test folder itself, so every file is named state plus its suffix
    // there.
    ChildRun run = run_demo(dir, "wait 20\ndump state\nquit\n", {{"QUARNEL_DUMP_DIR", dir.path()}});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("script f=20 dump state ok"), std::string::npos) << run.out;
    // A 256 x 224 picture: the raw file uses 4 bytes a pixel, 1024 a row; the BMP uses 3 bytes,
    // 768 a row, after a 54-byte header.
    struct File {
        const char *suffix;
        size_t size; // 0: not checked
    } files[] = {{".fb.bgrx", 224 * 1024}, {".fb.bmp", 54 + 224 * 768},
                 {".wram.bin", 131072},    {".vram.bin", 65536},
                 {".cgram.bin", 512},      {".oam.bin", 544},
                 {".sram.bin", 8192},      {".regs.json", 0},
                 {".ppuw.tsv", 0},         {".dma.tsv", 0},
                 {".apu.tsv", 0},          {".info.json", 0}};
    for (const File &file : files) {
        std::string path = dir.file(std::string("state") + file.suffix);
        ASSERT_TRUE(file_exists(path)) << path;
        if (file.size) {
            EXPECT_EQ(read_text_file(path).size(), file.size) << path;
        }
    }
    // This cartridge's dump set has no GSU file.
    EXPECT_FALSE(file_exists(dir.file("state.gsu.tsv")));
    std::string info = read_text_file(dir.file("state.info.json"));
    EXPECT_EQ(info.rfind("{\"frame\": 20, \"fb_width\": 256, \"fb_height\": 224, ", 0), 0u) << info;
    EXPECT_NE(info.find("\"sram_size\": 8192"), std::string::npos);
    // The DMA table holds only its header row.
    EXPECT_EQ(read_text_file(dir.file("state.dma.tsv")),
              "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize\n");
    std::string regs = read_text_file(dir.file("state.regs.json"));
    EXPECT_EQ(regs.rfind("{\n  \"frame\": 20,\n  \"inidisp\": ", 0), 0u) << regs;
    EXPECT_NE(regs.find("{\"ch\": 7, "), std::string::npos);
    // The picture files hold the same pixels: the BMP bottom-up, 3 bytes each.
    std::string raw = read_text_file(dir.file("state.fb.bgrx"));
    std::string bmp = read_text_file(dir.file("state.fb.bmp"));
    // For y = 0 and x = 128, the BMP byte sits at 54 + 223 * 768 + 384 and the raw byte at 512,
    // compared for each of the first three colour bytes.
    for (int y : {0, 100, 223})
        for (int x : {0, 128, 255})
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(bmp[54 + (223 - y) * 768 + x * 3 + c], raw[y * 1024 + x * 4 + c]);
}

// Two runs: pixels and video memory on ("1"), and pixels asked for with
// "true", which does not count as on.
TEST(ScriptProgram, FrameDumpWritesItsRange) {
    // The end 0x6 is read as hexadecimal, giving the range 5..6 that the log reports.
    struct Run {
        const char *pixels;
        bool pictures;
    } runs[] = {{"1", true}, {"true", false}};
    for (const Run &r : runs) {
        TempDir dir;
        ChildRun run = run_demo(dir, "wait 12\nquit\n",
                                {{"QUARNEL_FRAMEDUMP_START", "5"},
                                 {"QUARNEL_FRAMEDUMP_END", "0x6"},
                                 {"QUARNEL_FRAMEDUMP_PIXELS", r.pixels},
                                 {"QUARNEL_FRAMEDUMP_VIDEO", "1"}},
                                {"--framedump", dir.file("frames")});
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("framedump: writing to '" + dir.file("frames") + "' frames 5..6"),
                  std::string::npos)
            << run.err;
        // Every frame 0..12 is checked: only 5 and 6 have a JSON file, and only the run with
        // pixels on has the picture and PPU files.
        for (int frame = 0; frame <= 12; frame++) {
            char name[64];
            snprintf(name, sizeof(name), "frames/frame_%06d", frame);
            std::string base = dir.file(name);
            bool wanted = frame == 5 || frame == 6;
            ASSERT_EQ(file_exists(base + ".json"), wanted) << base;
            EXPECT_EQ(file_exists(base + ".bmp"), wanted && r.pictures) << base;
            EXPECT_EQ(file_exists(base + "_ppu.json"), wanted && r.pictures) << base;
            if (!wanted) continue;
            std::string ram = read_text_file(base + "_wram.bin");
            ASSERT_EQ(ram.size(), 131072u);
            char crc[16];
            // The JSON must match byte for byte, with the CRC-32 of the work-RAM file written
            // beside it.
            snprintf(crc, sizeof(crc), "0x%08X", crc32_compute(ram.data(), ram.size()));
            char json[160];
            snprintf(json, sizeof(json),
                     "{\n  \"frame\": %d,\n  \"wram_size\": 131072,\n  \"crc32_wram\": "
                     "\"%s\"\n}\n",
                     frame, crc);
            EXPECT_EQ(read_text_file(base + ".json"), json);
            if (!r.pictures) continue;
            // The frame dump's BMP uses 4 bytes a pixel, unlike the dump set's 3.
            EXPECT_EQ(read_text_file(base + ".bmp").size(), 54u + 256 * 224 * 4);
            EXPECT_EQ(read_text_file(base + "_vram.bin").size(), 65536u);
            EXPECT_EQ(read_text_file(base + "_cgram.bin").size(), 512u);
            std::string ppu = read_text_file(base + "_ppu.json");
            EXPECT_EQ(ppu.rfind("{\"frame\":" + std::to_string(frame) + ",\"bgmode\":1,", 0), 0u)
                << ppu;
        }
    }
}

TEST(ScriptProgram, FrameBmpDirectoryEverySixtiethFrame) {
    TempDir dir;
    mkdir(dir.file("bmp").c_str(), 0755);
    // A step of 0 still gives every 60th frame, and the single-picture setting writes one.bmp at
    // frame 100 alongside.
    ChildRun run = run_demo(dir, "wait 130\nquit\n",
                            {{"QUARNEL_FRAME_BMP_DIR", dir.file("bmp")},
                             {"QUARNEL_FRAME_BMP_STEP", "0"},
                             {"QUARNEL_FRAME_BMP", dir.file("one.bmp")},
                             {"QUARNEL_FRAME_BMP_FRAME", "100"}});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(read_text_file(dir.file("one.bmp")).size(), 54u + 256 * 224 * 4);
    // Of frames 0..130, only 0, 60 and 120 have a picture in the folder.
    for (int frame = 0; frame <= 130; frame++) {
        char name[64];
        snprintf(name, sizeof(name), "bmp/frame_%06d.bmp", frame);
        EXPECT_EQ(file_exists(dir.file(name)), frame % 60 == 0) << name;
    }
    std::string bmp = read_text_file(dir.file("bmp/frame_000060.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 256 * 224 * 4);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    int32_t height;
    // The BMP height at byte 22, read in host byte order; a negative value means the rows are
    // stored top first.
    memcpy(&height, bmp.data() + 22, 4);
    EXPECT_EQ(height, -224); // top-down
}

} // namespace
