// The DSP-1's firmware file: size checks, the byte-order rule, the search
// order (QUARNEL_DSP1_ROM, the working directory, "firmware/", the ROM's
// folder), and a DSP-1 cartridge running its firmware on the whole machine
// through the headless runner. The variable is read once per process, so
// every search runs in a child process of its own (a fresh process, not a
// fork), inside a temporary folder it makes and removes; the firmware files
// are made up by the tests.
#include "coprocessors/dsp1.h"
#include "support/bare_chip.h"
#include "support/regex_quote.h"
#include "support/run_program.h"
#include "support/upd77c25_code.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace upd;
namespace fs = std::filesystem;

namespace {

const char kNoFirmware[] = "[dsp1] no firmware found; using firmware-free HLE. Unverified "
                           "commands stop execution and request firmware.\n";

// The smallest firmware: wait while RQM is set ($97C000, bytes 00 C0 97
// stored low byte first), put $1234 in DR, jump back. `mark` tells the
// files of a search apart: it becomes data ROM word 0.
std::vector<uint8_t> marked_firmware(uint16_t mark, bool reversed = false) {
    return dsp1_firmware_image({jp(kJrqm, 0), ld(0x1234, kToDr), jp(kJmp, 0)}, {mark}, reversed);
}

struct SearchFile {
    std::string path; // relative to the child's working directory
    std::vector<uint8_t> bytes;
    bool directory = false;
};

struct Search {
    Search(std::vector<SearchFile> files_, const char *variable_ = nullptr,
           std::string rom_path = "")
        : files(std::move(files_)), variable(variable_), romPath(std::move(rom_path)) {}
    std::vector<SearchFile> files;
    const char *variable; // QUARNEL_DSP1_ROM, unset when null
    std::string romPath;  // given to dsp1_load_firmware when not empty
};

// The child's side: makes the files in a fresh folder, searches from
// there and reports what was loaded after the loader's own lines.
[[noreturn]] void search_in_child(const Search &search) {
    fs::path dir = fs::temp_directory_path() / ("corvath_dsp1_fw_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    for (const SearchFile &f : search.files) {
        fs::create_directories(fs::path(f.path).parent_path().empty()
                                   ? fs::path(".")
                                   : fs::path(f.path).parent_path());
        if (f.directory) {
            fs::create_directories(f.path);
        } else {
            write_binary_file(f.path, f.bytes);
        }
    }
    if (search.variable) {
        setenv("QUARNEL_DSP1_ROM", search.variable, 1);
    } else {
        unsetenv("QUARNEL_DSP1_ROM");
    }
    Dsp1 *d = dsp1_create();
    int loaded = dsp1_load_firmware(d, search.romPath.empty() ? nullptr : search.romPath.c_str());
    fprintf(stderr, "loaded=%d first=%06x mark=%04x\n", loaded, d->programRom[0], d->dataRom[0]);
    dsp1_destroy(d);
    fs::current_path(dir.parent_path());
    fs::remove_all(dir);
    exit(0);
}

std::string loaded_line(const std::string &path, const char *order) {
    return "[dsp1] loaded " + path + " (" + order + " firmware byte order)\n";
}

std::string ignored_line(const std::string &path, unsigned bytes) {
    return "[dsp1] " + path + " is " + std::to_string(bytes) + " bytes, expected 8192 - ignoring\n";
}

std::string unread_line(const std::string &path, const char *reason) {
    return "[dsp1] " + path + " cannot be read (" + reason + ") - ignoring\n";
}

std::string found(uint16_t mark) {
    char text[64];
    snprintf(text, sizeof(text), "loaded=1 first=97c000 mark=%04x\n", mark);
    return text;
}

const char kNothing[] = "loaded=0 first=000000 mark=0000\n";

struct SearchCase {
    const char *what;
    Search search;
    std::string said; // everything the child prints on standard error
};

void run_search_cases(const std::vector<SearchCase> &cases) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(search_in_child(c.search), testing::ExitedWithCode(0),
                    "^" + regex_quote(c.said) + "$");
    }
}

TEST(Dsp1Firmware, OnlyExactlySizedFilesLoad) {
    std::vector<uint8_t> longer = marked_firmware(1);
    longer.push_back(0);
    std::vector<uint8_t> shorter = marked_firmware(1);
    shorter.pop_back();
    run_search_cases({
        {"one byte more",
         {{{"big.rom", longer}}, "big.rom"},
         ignored_line("big.rom", 8193) + kNoFirmware + kNothing},
        {"one byte less",
         {{{"small.rom", shorter}}, "small.rom"},
         ignored_line("small.rom", 8191) + kNoFirmware + kNothing},
        {"a directory",
         {{{"folder", {}, true}}, "folder"},
         unread_line("folder", "Is a directory") + kNoFirmware + kNothing},
        {"an endless device",
         {{}, "/dev/zero"},
         unread_line("/dev/zero", "not a regular file") + kNoFirmware + kNothing},
        {"an empty device",
         {{}, "/dev/null"},
         unread_line("/dev/null", "not a regular file") + kNoFirmware + kNothing},
        {"a missing file says nothing", {{}, "missing.rom"}, kNoFirmware + std::string(kNothing)},
        {"an empty variable is unset", {{}, ""}, kNoFirmware + std::string(kNothing)},
    });
}

TEST(Dsp1Firmware, BothByteOrdersLoad) {
    run_search_cases({
        // Stored low byte first: 00 C0 97.
        {"little-endian",
         {{{"fw.bin", marked_firmware(0xA1B2)}}, "fw.bin"},
         loaded_line("fw.bin", "little-endian") + found(0xA1B2)},
        // Every word high byte first: 97 C0 00, data word B2 A1 read back.
        {"reversed",
         {{{"fw.bin", marked_firmware(0xA1B2, true)}}, "fw.bin"},
         loaded_line("fw.bin", "reversed") + found(0xA1B2)},
    });
}

TEST(Dsp1Firmware, SearchOrder) {
    std::vector<uint8_t> bad(100, 0);
    // ROM paths of 1,003 and 1,004 characters into the folder "roms".
    std::string folder = "roms/";
    for (int i = 0; i < 495; i++) folder += "./";
    std::string searched = folder + "game.sfc";
    std::string not_searched = folder + "game1.sfc";
    run_search_cases({
        {"firmware/ when the working directory has none",
         {{{"firmware/dsp1.bin", marked_firmware(3)}}},
         loaded_line("firmware/dsp1.bin", "little-endian") + found(3)},
        {"the working directory before firmware/",
         {{{"dsp1.bin", marked_firmware(1)}, {"firmware/dsp1b.rom", marked_firmware(2)}}},
         loaded_line("dsp1.bin", "little-endian") + found(1)},
        {"dsp1b.rom, dsp1.rom, dsp1.bin in that order",
         {{{"dsp1.bin", marked_firmware(3)},
           {"dsp1.rom", marked_firmware(2)},
           {"dsp1b.rom", marked_firmware(1)}}},
         loaded_line("dsp1b.rom", "little-endian") + found(1)},
        {"a bad file is named and passed over",
         {{{"dsp1b.rom", bad}, {"dsp1.rom", marked_firmware(2)}}},
         ignored_line("dsp1b.rom", 100) + loaded_line("dsp1.rom", "little-endian") + found(2)},
        {"the variable wins over both folders",
         {{{"dsp1b.rom", marked_firmware(1)},
           {"firmware/dsp1b.rom", marked_firmware(2)},
           {"mine/fw.rom", marked_firmware(9)}},
          "mine/fw.rom"},
         loaded_line("mine/fw.rom", "little-endian") + found(9)},
        {"a variable that does not load falls back to the search",
         {{{"dsp1.rom", marked_firmware(2)}}, "missing.rom"},
         loaded_line("dsp1.rom", "little-endian") + found(2)},
        {"the ROM's folder",
         {{{"roms/dsp1.rom", marked_firmware(4)}, {"roms/dsp1.bin", marked_firmware(5)}},
          nullptr,
          "roms/game.sfc"},
         loaded_line("roms/dsp1.rom", "little-endian") + found(4)},
        {"the ROM's folder after firmware/",
         {{{"roms/dsp1b.rom", marked_firmware(4)}, {"firmware/dsp1.bin", marked_firmware(6)}},
          nullptr,
          "roms/game.sfc"},
         loaded_line("firmware/dsp1.bin", "little-endian") + found(6)},
        {"a ROM path of 1,003 characters is searched beside",
         {{{"roms/dsp1.bin", marked_firmware(5)}}, nullptr, searched},
         loaded_line(folder + "dsp1.bin", "little-endian") + found(5)},
        {"a ROM path of 1,004 characters is not",
         {{{"roms/dsp1.bin", marked_firmware(5)}}, nullptr, not_searched},
         kNoFirmware + std::string(kNothing)},
        {"no ROM path, no firmware",
         {{{"roms/dsp1.bin", marked_firmware(5)}}},
         kNoFirmware + std::string(kNothing)},
    });
}

TEST(Dsp1Firmware, ByteOrderRule) {
    struct Case {
        uint8_t b0, b1, b2;
        bool little;
    } cases[] = {
        {0x00, 0xC0, 0x97, true},  // the first word $97C000 stored low byte first
        {0x97, 0xC0, 0x00, false}, // the same reversed
        {0x07, 0x00, 0xC1, true},  // an LD stored low byte first ($C10007)
        {0xC1, 0x00, 0x07, false}, // the same LD stored high byte first
        {0x12, 0x34, 0x56, true},  // b0 below $C0
        {0xD0, 0x00, 0x11, false}, // b0 $D0, LE $1100D0 is no LD: read as reversed
        {0xC0, 0x00, 0xC0, true},  // LE $C000C0 is an LD
    };
    for (const Case &c : cases) {
        uint8_t image[8192] = {c.b0, c.b1, c.b2};
        EXPECT_EQ(dsp1_firmware_is_little_endian(image), c.little)
            << std::hex << +c.b0 << " " << +c.b1 << " " << +c.b2;
    }
}

TEST(Dsp1Firmware, BothByteOrdersRunIdentically) {
    // Waits while RQM is set, then copies data ROM words 3, 2, 1, 0 into
    // data RAM while A sums them, over and over.
    Op sum;
    sum.source = kRo;
    sum.destination = kToMem;
    sum.alu = kAdd;
    sum.p = kPBus;
    sum.rpdec = true;
    sum.dpl = kDpInc;
    std::vector<uint32_t> program = {jp(kJrqm, 0), ld(3, kToRp), op(sum),    op(sum),
                                     op(sum),      op(sum),      jp(kJmp, 1)};
    std::vector<uint16_t> data = {0x0001, 0x7FFF, 0x8000, 0x1234};
    std::vector<std::vector<uint8_t>> blocks;
    for (bool reversed : {false, true}) {
        testing::internal::CaptureStderr();
        BareChip chip(ChipKind::kDsp1, {}, 0);
        testing::internal::GetCapturedStderr();
        Dsp1 *d = chip.as<Dsp1>();
        const char *order =
            dsp1_install_firmware(d, dsp1_firmware_image(program, data, reversed).data());
        EXPECT_STREQ(order, reversed ? "reversed" : "little-endian");
        chip.sync(0);
        chip.sync(3000); // 1,061 instructions
        // Each round stores data ROM words 3, 2, 1, 0 at the next four
        // data RAM words (DP's low nibble wraps within the first 16).
        const uint16_t round[4] = {0x1234, 0x8000, 0x7FFF, 0x0001};
        for (int i = 0; i < 16; i++) EXPECT_EQ(d->dataRam[i], round[i % 4]) << i;
        blocks.push_back(chip.save());
    }
    EXPECT_EQ(blocks[0], blocks[1]);
}

// The whole machine: the headless runner runs the DSP-1 cartridge with the
// multiply firmware named by QUARNEL_DSP1_ROM (a copy in a temporary
// folder, which is also the runner's working directory), and without it.
class Dsp1CartridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvath_dsp1_cart_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        fs::copy_file(std::string(CORVATH_BINARY_DIR) + "/testroms/dsp1_multiply.bin",
                      dir_ / "multiply.bin");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs 6 frames; returns work RAM $7E:0000-$7E:00FF.
    std::vector<uint8_t> run(const std::vector<std::string> &environment, ProgramRun *out) {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "-C",
                                         dir_.string(),
                                         "-u",
                                         "QUARNEL_DSP1_ROM",
                                         "-u",
                                         "QUARNEL_DSP1_TIMING_TRACE"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {std::string(CORVATH_BINARY_DIR) + "/tools/corvath_headless",
                                 std::string(CORVATH_BINARY_DIR) + "/testroms/dsp1_command.sfc",
                                 "6", (dir_ / "out.ppm").string(), (dir_ / "out.wram").string()});
        *out = run_program(argv);
        std::ifstream file(dir_ / "out.wram", std::ios::binary);
        std::vector<uint8_t> wram(256);
        file.read((char *)wram.data(), wram.size());
        return wram;
    }

    fs::path dir_;
};

TEST_F(Dsp1CartridgeTest, FirmwareAnswersTheCommandBehindTheStatusAndDataPorts) {
    ProgramRun runner;
    std::vector<uint8_t> wram = run({"QUARNEL_DSP1_ROM=multiply.bin"}, &runner);
    ASSERT_EQ(runner.status, 0) << runner.err;
    EXPECT_NE(runner.err.find(loaded_line("multiply.bin", "little-endian")), std::string::npos)
        << runner.err;
    EXPECT_EQ(wram[0x20], 0xA5) << "the chip talk finished";
    EXPECT_EQ(wram[0x40], 0x84) << "asked for the command: RQM, 8-bit port";
    EXPECT_EQ(wram[0x41], 0x80) << "asked for a word: RQM, 16-bit port";
    // ((a x b) >> 15) + data ROM[0] = ($4000 x $3000 >> 15) + $0100.
    EXPECT_EQ(wram[0x42] | wram[0x43] << 8, 0x1900);
    EXPECT_EQ(wram[0x44], 0x84) << "ready for the next command";
    EXPECT_GE(wram[0x30] | wram[0x31] << 8, 3) << "NMI ran every frame after it";
}

TEST_F(Dsp1CartridgeTest, WithoutFirmwareTheFirmwareFreeModeAnswers) {
    ProgramRun runner;
    std::vector<uint8_t> wram = run({}, &runner);
    ASSERT_EQ(runner.status, 0) << runner.err;
    EXPECT_NE(runner.err.find(kNoFirmware), std::string::npos) << runner.err;
    EXPECT_EQ(wram[0x20], 0xA5);
    EXPECT_EQ(wram[0x40], 0x84) << "waiting for a command";
    EXPECT_EQ(wram[0x41], 0x80) << "waiting for a word";
    EXPECT_EQ(wram[0x42] | wram[0x43] << 8, 0x1800) << "$4000 x $3000 >> 15, no firmware offset";
    EXPECT_EQ(wram[0x44], 0x84) << "ready for the next command";
}

} // namespace
