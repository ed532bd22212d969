// The Cx4's data ROM: the closed forms at chosen entries against values this
// test works out itself, and the cross-check against data files the test
// writes into a temporary folder from its own values (never an original
// data file). The file search reads QUARNEL_CX4_ROM once per process and
// looks in the working directory, so every load runs in a forked child with
// its own environment and folder.
#include "coprocessors/cx4.h"
#include "support/forked_child.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

struct Entry {
    int index;
    uint32_t value;
};

// Worked out by hand or from the formula directly, without the chip.
std::vector<Entry> expected_entries() {
    return {
        {0, 0xFFFFFF},
        {1, 0x800000},
        {3, 0x2AAAAA},
        {255, 0x8080}, // 8,388,608 / 255 = 32,896.5
        {256, 0},
        {257, 0x100000}, // sqrt(2^40)
        {258, (uint32_t)floor(sqrt(2.0) * 1048576.0)},
        {511, 0xFF7FDF}, // isqrt(255 x 2^40) = 16,744,415
        {512, 0},
        {576, (uint32_t)floor(sin(64 * kPi / 256) * 16777216.0)},
        {639, (uint32_t)floor(sin(127 * kPi / 256) * 16777216.0)},
        {640, 0},
        {704, (uint32_t)floor(asin(64 / 128.0) * 5340353.715440872)},
        {767, (uint32_t)floor(asin(127 / 128.0) * 5340353.715440872)},
        {768, 0},
        {800, (uint32_t)floor(tan(32 * kPi / 256) * 65536.0)},
        {832, 0x10000}, // the formula's floor gives $FFFF
        {895, (uint32_t)floor(tan(127 * kPi / 256) * 65536.0) & 0xFFFFFF},
        {896, 0xFFFFFF}, // cos(0) x 2^24 capped
        {1023, 0x3243A}, // floor(cos(127 pi / 256) x 2^24)
    };
}

struct Chip {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x8000);
    Cx4 *cx4 = cx4_create(rom.data(), (uint32_t)rom.size(), nullptr, 0);
    ~Chip() { cx4_destroy(cx4); }
};

TEST(Cx4DataRom, ClosedFormsAtCheckedEntries) {
    Chip chip;
    EXPECT_EQ(cx4_firmware_loaded(chip.cx4), 0);
    cx4_synthesize_data_rom(chip.cx4);
    EXPECT_EQ(cx4_firmware_loaded(chip.cx4), 1);
    for (const Entry &e : expected_entries())
        EXPECT_EQ(chip.cx4->dataRom[e.index], e.value) << e.index;
    for (uint32_t value : chip.cx4->dataRom) ASSERT_LE(value, 0xFFFFFFu);
}

// A data file: the synthesis as this test computes it where it knows the
// value, the chip's own synthesis elsewhere, three bytes per entry.
std::vector<uint8_t> data_file(size_t size, int changed_index = -1) {
    Chip chip;
    cx4_synthesize_data_rom(chip.cx4);
    std::vector<uint32_t> values(chip.cx4->dataRom, chip.cx4->dataRom + 1024);
    for (const Entry &e : expected_entries()) values[e.index] = e.value;
    if (changed_index >= 0) values[changed_index] ^= 0x000101;
    std::vector<uint8_t> bytes(3072);
    for (int i = 0; i < 1024; i++) {
        bytes[3 * i] = (uint8_t)values[i];
        bytes[3 * i + 1] = (uint8_t)(values[i] >> 8);
        bytes[3 * i + 2] = (uint8_t)(values[i] >> 16);
    }
    bytes.resize(size, 0xEE);
    return bytes;
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    write_text_file(path, std::string(bytes.begin(), bytes.end()));
}

// Loads the data ROM in a child in folder `cwd` with `rom_path`; the child
// exits with 0 when `check` holds for the chip afterwards.
ForkedChild load_in_child(const std::string &cwd, const char *env_path, const std::string &rom_path,
                          std::function<bool(Cx4 *)> check) {
    std::vector<std::pair<const char *, const char *>> env;
    if (env_path) env.push_back({"QUARNEL_CX4_ROM", env_path});
    return run_forked(env, {"QUARNEL_CX4_ROM"}, [&] {
        if (chdir(cwd.c_str()) != 0) return 2;
        Chip chip;
        int result = cx4_load_firmware(chip.cx4, rom_path.empty() ? nullptr : rom_path.c_str());
        return result == 1 && check(chip.cx4) ? 0 : 1;
    });
}

const char *kNoFile = "[cx4] data ROM synthesized from closed forms (no cx4.rom present to "
                      "cross-check against; none is required)\n";

TEST(Cx4DataRomFile, NoFileKeepsTheSynthesis) {
    TempDir dir;
    ForkedChild child = load_in_child(dir.path(), nullptr, dir.file("game.sfc"), [](Cx4 *cx4) {
        return cx4->dataRom[832] == 0x10000 && cx4_firmware_loaded(cx4);
    });
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(child.err, kNoFile);
    EXPECT_EQ(cx4_load_firmware(nullptr, nullptr), 0);
}

TEST(Cx4DataRomFile, ShortFileIsIgnoredWithItsSize) {
    TempDir dir;
    write_bytes(dir.file("cx4.rom"), data_file(3000, 5));
    ForkedChild child = load_in_child(dir.path(), nullptr, dir.file("game.sfc"),
                                      [](Cx4 *cx4) { return cx4->dataRom[5] == 0x800000 / 5; });
    EXPECT_EQ(child.exit_code, 0) << "the short file's values are not used";
    EXPECT_EQ(child.err,
              "[cx4] cx4.rom is 3000 bytes, expected 3072 \xE2\x80\x94 ignoring\n[cx4] " +
                  dir.file("cx4.rom") + " is 3000 bytes, expected 3072 \xE2\x80\x94 ignoring\n" +
                  kNoFile)
        << "found in the working directory and again beside the ROM";
}

TEST(Cx4DataRomFile, EqualFileIsVerified) {
    TempDir dir;
    std::vector<uint8_t> file = data_file(3072);
    file.resize(4000, 0x11); // bytes after the first 3,072 are not looked at
    write_bytes(dir.file("cx4.rom"), file);
    ForkedChild child = load_in_child(dir.path(), nullptr, "", [](Cx4 *) { return true; });
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(child.err,
              "[cx4] data ROM synthesis VERIFIED bit-exact against cx4.rom (1024/1024)\n");
}

TEST(Cx4DataRomFile, DifferingFileWins) {
    TempDir dir;
    mkdir(dir.file("games").c_str(), 0755);
    write_bytes(dir.file("games/cx4.rom"), data_file(3072, 700));
    uint32_t synthesized = (uint32_t)floor(asin(60 / 128.0) * 5340353.715440872);
    uint32_t from_file = synthesized ^ 0x000101;
    ForkedChild child = load_in_child(dir.path(), nullptr, dir.file("games/game.sfc"),
                                      [&](Cx4 *cx4) { return cx4->dataRom[700] == from_file; });
    EXPECT_EQ(child.exit_code, 0) << "the file's value replaced the synthesis";
    char first[128];
    snprintf(first, sizeof(first), "index 700: synthesized $%06X, file $%06X", synthesized,
             from_file);
    EXPECT_EQ(child.err.rfind("[cx4] ***  SYNTHESIS MISMATCH  ***\n", 0), 0u) << child.err;
    EXPECT_NE(child.err.find("1 of 1024 entries differ from " + dir.file("games/cx4.rom")),
              std::string::npos)
        << child.err;
    EXPECT_NE(child.err.find(first), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("Trusting the FILE and continuing.\n"), std::string::npos);
}

// QUARNEL_CX4_ROM comes first; the working directory's names follow in
// their order; a ROM path longer than 1,007 characters is not searched.
TEST(Cx4DataRomFile, SearchOrder) {
    TempDir dir;
    write_bytes(dir.file("chosen.bin"), data_file(3072));
    write_bytes(dir.file("cx4.rom"), data_file(3072, 1));
    ForkedChild child = load_in_child(dir.path(), dir.file("chosen.bin").c_str(), "",
                                      [](Cx4 *cx4) { return cx4->dataRom[1] == 0x800000; });
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(child.err, "[cx4] data ROM synthesis VERIFIED bit-exact against " +
                             dir.file("chosen.bin") + " (1024/1024)\n");

    TempDir second;
    mkdir(second.file("firmware").c_str(), 0755);
    write_bytes(second.file("cx4.data.rom"), data_file(3072));
    write_bytes(second.file("firmware/cx4.rom"), data_file(3072, 2));
    child = load_in_child(second.path(), "", "", [](Cx4 *) { return true; });
    EXPECT_EQ(child.err,
              "[cx4] data ROM synthesis VERIFIED bit-exact against cx4.data.rom (1024/1024)\n")
        << "an empty variable is no path";

    TempDir third;
    std::string deep = third.path();
    while (deep.size() < 1005) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    write_bytes(deep + "/cx4.rom", data_file(3072));
    std::string long_rom = deep + "/g.sfc"; // over 1,007 characters
    child = load_in_child(third.path(), nullptr, long_rom, [](Cx4 *) { return true; });
    EXPECT_EQ(child.err, kNoFile);
}

} // namespace
