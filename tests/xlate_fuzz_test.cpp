// Hostile translation tables: a seeded-random driver mutates a table that
// patches ROM, work RAM and VRAM near their ends (flipped bytes, cut and
// repeated lines, huge addresses and hex lengths, NUL bytes, a 1 MiB line)
// and hands each result to a fuzzer-shaped entry point that loads it and
// runs passes over a whole machine. Beside it, a table of hostile rows with
// their outcomes. Every load either succeeds or fails with one of the
// parser's messages, and no pass may touch memory outside the ROM image,
// work RAM and VRAM: the sanitizer build catches a stray access to the
// heap or globals, and the console's own records (the machine, the
// cartridge, the PPU outside VRAM) are compared byte for byte around every
// pass.
//
// CORVATH_FUZZ_CASES sets the number of mutated tables (default 2,000).
#include "mods/snes_text_xlate.h"

#include "console/cart.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "support/fuzz_cases.h"
#include "support/guest_machine.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

const int kDefaultCases = 2000;

// Patches that fit exactly at the ends of the 32 KiB ROM, of work RAM and
// of VRAM and match fresh memory (zeros), so that unmutated they are written.
const char kSeedTable[] = R"(default_lang = "es"
fallback_es = "en"
fr_fallback = "es"
[[glyph]]
char = "A"
hex = "0A"
[[glyph]]
char = "é"
hex = "0B 0C"
[[rom_patch]]
address = 0x7FB0
src_hex = "00 00 00 00"
es = "AéA"
[[rom_patch]]
address = 0x100
src_hex = "00 00"
en_hex = "EE EE"
[[ram_patch]]
address = 0x7FFFFC
src_hex = "00 00 00 00"
en = "RAMS"
[[entry]]
address = 0x1FFFE
src_hex = "00:00"
es_hex = "12-34"
[[glyph_label]]
address = 0x40
src_hex = "00"
fr = "é"
[[vram_patch]]
address = 0xFFFC
src_hex = "00 00 00 00"
es = "VRAM"
[[vram_patch]]
address = 0x10
src_hex = "00 00"
es_hex = "55 66"
guard_address = 0xFFFE
guard_hex = "00 00"
)";

const char *const kLanguages[] = {"es", "en", "fr", "off", "", "zz"};
const char *const kHugeNumbers[] = {"0xFFFFFFFF", "0xFFFFFFF0", "4294967295", "0x7FFFFF",
                                    "0x1FFFF",    "0xFFFF",     "0x7FFF",     "0x8000",
                                    "0x20000",    "0x10000",    "0x100000000"};

// The console's records with the memories the layer may write cut out: the
// machine, the cartridge and the PPU before and after its VRAM.
struct RecordBytes {
    Bytes snes, cart, ppu_before_vram, ppu_after_vram;
};

size_t vram_start(void) {
    return offsetof(Ppu, vram);
}

size_t vram_end(void) {
    return offsetof(Ppu, vram) + sizeof g_ppu->vram;
}

RecordBytes console_records(void) {
    RecordBytes r;
    const uint8_t *snes = (const uint8_t *)g_snes;
    const uint8_t *cart = (const uint8_t *)g_snes->cart;
    const uint8_t *ppu = (const uint8_t *)g_ppu;
    r.snes.assign(snes, snes + sizeof(Snes));
    r.cart.assign(cart, cart + sizeof(Cart));
    r.ppu_before_vram.assign(ppu, ppu + vram_start());
    r.ppu_after_vram.assign(ppu + vram_end(), ppu + sizeof(Ppu));
    return r;
}

bool same_bytes(const void *at, const Bytes &bytes) {
    return bytes.empty() || memcmp(at, bytes.data(), bytes.size()) == 0;
}

// Compared in place: the passes run thousands of times.
bool console_records_are(const RecordBytes &r) {
    const uint8_t *ppu = (const uint8_t *)g_ppu;
    return same_bytes(g_snes, r.snes) && same_bytes(g_snes->cart, r.cart) &&
           same_bytes(ppu, r.ppu_before_vram) && same_bytes(ppu + vram_end(), r.ppu_after_vram);
}

std::string g_table_path;
const char *g_language = "es";
// The records as they were before the first pass; no pass may change them.
RecordBytes g_records;

bool is_parser_message(const std::string &error) {
    return error.rfind("invalid translation line ", 0) == 0 ||
           error == "cannot open translation table: " + g_table_path;
}

// One hostile table: loaded and, when it loads, run through passes in three
// languages with a VRAM notice between them. 0 as a fuzzer entry expects.
int xlate_fuzz_one(const uint8_t *data, size_t size) {
    write_text_file(g_table_path, std::string((const char *)data, size));
    int loaded = snes_text_xlate_init_c(g_table_path.c_str(), g_language);
    if (!loaded) {
        EXPECT_TRUE(is_parser_message(snes_text_xlate_last_error_c()))
            << snes_text_xlate_last_error_c();
    }
    for (const char *language : {g_language, "fr", "off"}) {
        snes_text_xlate_on_frame_c();
        snes_text_xlate_on_vram_write_c(0);
        snes_text_xlate_set_language_c(language);
    }
    snes_text_xlate_on_frame_c();
    char answer[512];
    int length = snes_text_xlate_debug_json_c("stats", answer, sizeof answer);
    EXPECT_GT(length, 0);
    EXPECT_EQ(strncmp(answer, "{\"ok\":true,", 11), 0);
    EXPECT_TRUE(console_records_are(g_records)) << "a pass wrote into the console's records";
    snes_text_xlate_shutdown_c();
    return 0;
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string join_lines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string long_hex(size_t digits) {
    std::string hex(digits + 2, '0');
    for (size_t i = 0; i < digits; i++) hex[i + 1] = "0123456789ABCDEF"[i % 16];
    hex.front() = hex.back() = '"';
    return hex;
}

// The text with every "@" made a NUL byte.
std::string with_nul(std::string text) {
    for (char &c : text)
        if (c == '@') c = '\0';
    return text;
}

// One mutation of the table's text.
void mutate(std::string &text, std::mt19937 &random) {
    auto pick = [&](size_t n) { return n ? (size_t)(random() % n) : 0; };
    std::vector<std::string> lines = split_lines(text);
    switch (random() % 8) {
    case 0: // flip bytes
        for (int i = 0, n = 1 + (int)pick(8); i < n && !text.empty(); i++)
            text[pick(text.size())] ^= (char)(1u << pick(8));
        return;
    case 1: // cut the file
        text.resize(pick(text.size() + 1));
        return;
    case 2: // drop a line
        if (!lines.empty()) lines.erase(lines.begin() + (long)pick(lines.size()));
        break;
    case 3: // repeat a line
        if (!lines.empty()) {
            size_t at = pick(lines.size());
            lines.insert(lines.begin() + (long)at, lines[at]);
        }
        break;
    case 4: { // a huge or edge address
        std::vector<size_t> numbered;
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].find("address") != std::string::npos) numbered.push_back(i);
        if (numbered.empty()) return;
        std::string &line = lines[numbered[pick(numbered.size())]];
        line = line.substr(0, line.find('=') + 1) + " " +
               kHugeNumbers[pick(sizeof kHugeNumbers / sizeof *kHugeNumbers)];
        break;
    }
    case 5: { // a long hex value
        std::vector<size_t> hexes;
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].find("_hex") != std::string::npos) hexes.push_back(i);
        if (hexes.empty()) return;
        std::string &line = lines[hexes[pick(hexes.size())]];
        // The ROM's size and one more, VRAM's and one more, a short run, odd.
        const size_t digits[] = {2 * 0x8000, 2 * 0x8001, 2 * 0x10000 + 2, 2 * 5, 3};
        line = line.substr(0, line.find('=') + 1) + " " + long_hex(digits[pick(5)]);
        break;
    }
    case 6: // NUL bytes
        for (int i = 0, n = 1 + (int)pick(3); i < n; i++)
            text.insert(pick(text.size() + 1), 1, '\0');
        return;
    case 7: // a 1 MiB line now and then, else a line of noise
        if (pick(200) == 0) {
            lines.insert(lines.begin() + (long)pick(lines.size() + 1),
                         "es = \"" + std::string(1 << 20, 'A') + "\"");
        } else {
            std::string noise;
            for (size_t i = 0, n = pick(40); i < n; i++) noise += (char)pick(256);
            lines.insert(lines.begin() + (long)pick(lines.size() + 1), noise);
        }
        break;
    }
    text = join_lines(lines);
}

class XlateFuzzTest : public ::testing::Test {
  protected:
    void SetUp() override { g_table_path = dir_.file("table.txt"); }
    void TearDown() override { snes_text_xlate_shutdown_c(); }
    TempDir dir_;
};

TEST_F(XlateFuzzTest, MutatedTablesLoadOrFailAndPassesStayInsideTheMemories) {
    GuestMachine machine(lorom_image(0));
    ASSERT_EQ(g_snes->cart->romSize, 0x8000u);
    g_records = console_records();
    // The seed itself writes at the ends of all three memories.
    write_text_file(g_table_path, kSeedTable);
    ASSERT_EQ(snes_text_xlate_init_c(g_table_path.c_str(), "es"), 1);
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(Bytes(g_snes->cart->rom + 0x7FB0, g_snes->cart->rom + 0x7FB4),
              (Bytes{0x0A, 0x0B, 0x0C, 0x0A}));
    EXPECT_EQ(Bytes(g_snes->ram + 0x1FFFC, g_snes->ram + 0x20000), (Bytes{'R', 0x0A, 'M', 'S'}))
        << "A has a glyph";
    EXPECT_EQ(g_ppu->vram[0x7FFF], 'M' << 8 | 0x0A);
    snes_text_xlate_shutdown_c();

    std::mt19937 random(0x7E0100);
    int cases = fuzz_case_count(kDefaultCases);
    for (int i = 0; i < cases; i++) {
        std::string text = kSeedTable;
        for (int m = 0, n = 1 + (int)(random() % 3); m < n; m++) mutate(text, random);
        g_language = kLanguages[random() % (sizeof kLanguages / sizeof *kLanguages)];
        SCOPED_TRACE("case " + std::to_string(i));
        xlate_fuzz_one((const uint8_t *)text.data(), text.size());
        if (HasFailure()) break;
    }
}

TEST_F(XlateFuzzTest, HostileRowsLoadWithTheirOutcome) {
    std::string glyphs;
    for (int i = 0; i < 200000; i++) glyphs += "[[glyph]]\nchar = \"Z\"\nhex = \"01\"\n";
    glyphs += "[[glyph]]\nchar = \"Q\"\nhex = \"7F\"\n"
              "[[ram_patch]]\naddress = 0x300\nsrc_hex = \"00 00\"\nes = \"QZ\"\n";
    std::string mib_hex = long_hex(1 << 20);
    struct Row {
        const char *name;
        std::string table;
        uint32_t ram_offset; // work RAM after the passes, from here on
        Bytes ram;
        const char *stats; // a part of the debug answer
    };
    const Row rows[] = {
        {"NUL inside a quoted value",
         with_nul("[[ram_patch]]\naddress = 0x200\nsrc_hex = \"00 00 00\"\nes = \"A@B\"\n"),
         0x200,
         {'A', 0, 'B'},
         "\"ram_applies\":1,"},
        {"NUL inside a key",
         with_nul("fallback_e@s = \"x\"\n[[ram_patch]]\naddress = 0x210\nsrc_hex = \"00\"\n"
                  "e@s = \"C\"\nes = \"D\"\n"),
         0x210,
         {'D'},
         "\"language_fallbacks\":1,"},
        {"1 MiB hex values",
         "[[rom_patch]]\nsrc_hex = " + mib_hex +
             "\nes = \"x\"\n[[ram_patch]]\nsrc_hex = " + mib_hex + "\nes_hex = " + mib_hex +
             "\n[[vram_patch]]\nsrc_hex = " + mib_hex + "\nes_hex = " + mib_hex + "\n",
         0, Bytes(16, 0), "\"ram_applies\":0,\"vram_applies\":0}"},
        {"200,000 glyph sections", glyphs, 0x300, {0x7F, 0x01}, "\"glyphs\":200001,"},
        {"RAM address 0xFFFFFFFF",
         "[[ram_patch]]\naddress = 0xFFFFFFFF\nsrc_hex = \"00\"\nes_hex = \"01\"\n", 0,
         Bytes(16, 0), "\"ram_applies\":0,"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GuestMachine machine(lorom_image(0));
        Bytes rom_before(g_snes->cart->rom, g_snes->cart->rom + g_snes->cart->romSize);
        write_text_file(g_table_path, row.table);
        ASSERT_EQ(snes_text_xlate_init_c(g_table_path.c_str(), "es"), 1);
        RecordBytes records = console_records();
        snes_text_xlate_on_frame_c();
        snes_text_xlate_on_frame_c();
        EXPECT_TRUE(console_records_are(records));
        EXPECT_EQ(Bytes(g_snes->cart->rom, g_snes->cart->rom + g_snes->cart->romSize), rom_before);
        EXPECT_EQ(
            Bytes(g_snes->ram + row.ram_offset, g_snes->ram + row.ram_offset + row.ram.size()),
            row.ram);
        char answer[512];
        snes_text_xlate_debug_json_c("stats", answer, sizeof answer);
        EXPECT_NE(strstr(answer, row.stats), nullptr) << answer;
        snes_text_xlate_shutdown_c();
    }
}

} // namespace
