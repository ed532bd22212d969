// The headless runner as a person runs it: its refusals (each one line on
// standard error after any reason of the loader, exit status 1, and an
// existing output left as it was) and a good run that writes both outputs.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Both paths hang off the build folder that CORVATH_BINARY_DIR names.
const std::string kRunner = std::string(CORVATH_BINARY_DIR) + "/tools/corvath_headless";
const std::string kCartridge = std::string(CORVATH_BINARY_DIR) + "/testroms/latch.sfc";

std::string read_text(const fs::path &path) {
    // The whole file is read as bytes; a file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_text(const fs::path &path, const std::string &text) {
    // Writing "" still creates an empty file, which the empty-cartridge case needs.
    std::ofstream(path, std::ios::binary) << text;
}

class HeadlessRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps runs of this test in separate processes apart.
        dir_ = fs::temp_directory_path() / ("corvath_runner_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const char *name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(HeadlessRunnerTest, RefusalsExitWithStatusOneAndSayWhy) {
    write_text(at("empty.sfc"), "");
    // 100 bytes is not an empty file, so this image gets past the runner's zero-length refusal and
    // reaches the loader, which rejects it.
    write_text(at("junk.sfc"), std::string(100, 'x'));
    fs::create_directories(at("folder"));
    struct Case {
        const char *what;
        std::string rom, output;
        std::string line; // the runner's line on standard error
    } cases[] = {
        {"empty file", at("empty.sfc"), at("out.ppm"),
         "[headless] " + at("empty.sfc") + ": not a cartridge image (0 bytes)\n"},
        {"directory", at("folder"), at("out.ppm"),
         "[headless] cannot read " + at("folder") + ": Is a directory\n"},
        {"missing file", at("missing.sfc"), at("out.ppm"),
         "[headless] cannot read " + at("missing.sfc") + ": No such file or directory\n"},
        {"output in a missing folder", kCartridge, at("missing/out.ppm"),
         "[headless] cannot write " + at("missing/out.ppm") + ": No such file or directory\n"},
        {"output is a directory", kCartridge, at("folder"),
         "[headless] cannot write " + at("folder") + ": Is a directory\n"},
        {"rejected by the loader", at("junk.sfc"), at("out.ppm"),
         "[headless] " + at("junk.sfc") + ": the cartridge image was rejected\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An old picture is put back before each case, so each refusal can be checked for leaving
        // an existing output unchanged.
        write_text(at("out.ppm"), "old picture");
        ProgramRun run = run_program({kRunner, c.rom, "3", c.output});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // This assertion must come first: without it the size subtraction below could underflow
        // and substr would throw.
        ASSERT_GE(run.err.size(), c.line.size()) << run.err;
        // Only the tail is compared, because the loader may write its own reason before the
        // runner's line.
        EXPECT_EQ(run.err.substr(run.err.size() - c.line.size()), c.line) << "the last line";
        EXPECT_EQ(read_text(at("out.ppm")), "old picture");
        EXPECT_FALSE(fs::exists(at("out.ppm.tmp")));
    }
    // The loader's reason comes first, on the same stream as the runner's line.
    ProgramRun run = run_program({kRunner, at("junk.sfc"), "3", at("out.ppm")});
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(run.err.rfind("Failed to load rom: ", 0), 0u) << run.err;
    // Exactly two newlines means the loader's one line followed by the runner's one line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

TEST_F(HeadlessRunnerTest, UsageErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{kRunner, "--help"}, 0},
        {{kRunner}, 1},
        {{kRunner, kCartridge, "0", at("out.ppm")}, 1},
        {{kRunner, kCartridge, "ten", at("out.ppm")}, 1},
    };
    for (const Case &c : cases) {
        ProgramRun run = run_program(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.size();
        // Asking for help prints the usage on standard output with status 0, while usage errors
        // print it on standard error.
        const std::string &usage = c.status == 0 ? run.out : run.err;
        EXPECT_EQ(usage.rfind("usage: corvath_headless ROM FRAMES OUT.ppm [OUT.wram]\n", 0), 0u)
            << usage;
    }
    // None of the usage cases creates the picture file.
    EXPECT_FALSE(fs::exists(at("out.ppm")));
}

TEST_F(HeadlessRunnerTest, GoodRunWritesThePictureAndWorkRam) {
    write_text(at("out.ppm"), "old picture");
    ProgramRun run = run_program({kRunner, kCartridge, "3", at("out.ppm"), at("out.wram")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[headless] 3 frames of " + kCartridge + ": picture in " + at("out.ppm") +
                           ", work RAM in " + at("out.wram") + "\n");
    std::string picture = read_text(at("out.ppm"));
    const std::string header = "P6\n256 224\n255\n";
    // A binary PPM is its 15-byte header plus 256 * 224 * 3 = 172032 RGB bytes.
    ASSERT_EQ(picture.size(), header.size() + 256 * 224 * 3);
    EXPECT_EQ(picture.substr(0, header.size()), header);
    EXPECT_EQ(picture.substr(header.size(), 3), "\xFF\x00\x00"s) << "the latch cartridge's red";
    std::string wram = read_text(at("out.wram"));
    // Work RAM is dumped whole, 128 KiB = 131072 bytes.
    ASSERT_EQ(wram.size(), 128u * 1024);
    // After 3 frames the counter at offset 0x10 must be at least 2.
    EXPECT_GE((uint8_t)wram[0x10], 2) << "frames in which the main code ran (its counter)";
    EXPECT_FALSE(fs::exists(at("out.ppm.tmp")));
    EXPECT_FALSE(fs::exists(at("out.wram.tmp")));
}

} // namespace
