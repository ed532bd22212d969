// The translation table parser on real files: one table of small files, each
// with the error it fails with or the records it reads (default language,
// fallbacks, glyphs and the three patch lists, written out as one line).
#include "mods/xlate_table.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace {

using xlate::Bytes;
using xlate::Patch;
using xlate::State;

// Writes each byte as two uppercase hex digits with no separator, so {0x0A, 0xFF} becomes "0AFF";
// an empty vector gives an empty string.
std::string hex(const Bytes &bytes) {
    std::string out;
    char pair[3];
    for (uint8_t b : bytes) {
        // The buffer holds two digits and the NUL, and a uint8_t never needs more than two hex
        // digits, so each byte always fits whole.
        snprintf(pair, sizeof pair, "%02X", b);
        out += pair;
    }
    return out;
}

// Appends one token per patch in list order: " list:kind@ADDR", then src= when there are source
// bytes, each native byte value as lang#HEX, each text as lang=<text>, and a guard part. For
// example, a vram_patch at 0x100 with source 11 22 gives " vram:vram_patch@100 src=1122".
void describe_patches(const char *list, const std::vector<Patch> &patches, std::string &out) {
    char address[16];
    for (const Patch &patch : patches) {
        // The largest address the cases expect, FFFFFFFF, is eight digits, which leaves room in
        // the 16-byte buffer.
        snprintf(address, sizeof address, "%X", patch.address);
        out += std::string(" ") + list + ":" + patch.kind + "@" + address;
        if (!patch.source.empty()) out += " src=" + hex(patch.source);
        for (const auto &native : patch.native)
            out += " " + native.first + "#" + hex(native.second);
        for (const auto &text : patch.texts) out += " " + text.first + "=<" + text.second + ">";
        // The guard is printed when either its address or its bytes are set. A guard at address 0
        // that has bytes still shows, and a patch with neither adds nothing, as in most cases.
        if (patch.guard_address || !patch.guard.empty()) {
            snprintf(address, sizeof address, "%X", patch.guard_address);
            out += std::string(" guard@") + address + "=" + hex(patch.guard);
        }
    }
}

// The records in one line: "lang=en fb:es>en glyph:A=01 rom:rom_patch@10 ...".
std::string describe(const State &state) {
    // The default language comes first, then the fallbacks, the glyphs and the rom, ram and vram
    // lists, always in that order, which every expected string in kCases must follow. An empty
    // file still describes as "lang=en".
    std::string out = "lang=" + state.default_language;
    for (const auto &fallback : state.fallbacks)
        out += " fb:" + fallback.first + ">" + fallback.second;
    for (const auto &glyph : state.glyphs) out += " glyph:" + glyph.text + "=" + hex(glyph.bytes);
    describe_patches("rom", state.rom_patches, out);
    describe_patches("ram", state.ram_patches, out);
    describe_patches("vram", state.vram_patches, out);
    return out;
}

// One file's text with its expected outcome. The records are compared even when the load fails, so
// they list what was kept from the lines before the failing one.
struct TableCase {
    const char *name;
    std::string text;
    const char *error; // "" when the load succeeds
    const char *records;
};

// The cases cover comment and quote scanning, escapes, hex separators, number forms, section
// headers, glyph and fallback keys, and failures named by line number. Each expected string
// depends on the token order that describe writes.
const TableCase kCases[] = {
    {"no sections", "default_lang = \"de\"\n", "", "lang=de"},
    {"empty file", "", "", "lang=en"},
    {"hash inside quotes, then a comment", "[[rom_patch]]\nes = \"a#b\" # note\n", "",
     "lang=en rom:rom_patch@0 es=<a#b>"},
    {"escaped quote keeps the scan inside the string",
     "[[rom_patch]]\nes = \"a\\\"#b\"\nfr = \"say \"hi\"\"\n", "",
     "lang=en rom:rom_patch@0 es=<a\"#b> fr=<say \"hi\">"},
    {"escaped backslash ends before the closing quote", "[[rom_patch]]\nes = \"a\\\\\" # c\n", "",
     "lang=en rom:rom_patch@0 es=<a\\>"},
    {"escapes", "[[rom_patch]]\nes = \"1\\n2\\r3\\t4\"\n", "",
     "lang=en rom:rom_patch@0 es=<1\n2\r3\t4>"},
    {"bad escape and a trailing backslash are ignored",
     "[[rom_patch]]\nes = \"a\\qb\"\nfr = \"a\\\"\nit = \"\"\n", "",
     "lang=en rom:rom_patch@0 it=<>"},
    {"zz in src_hex is a language text", "[[rom_patch]]\nsrc_hex = \"zz\"\n", "",
     "lang=en rom:rom_patch@0 src_hex=<zz>"},
    {"hex separators and an odd digit count",
     "[[rom_patch]]\nsrc_hex = \"A9-01:8D_00 0A\t21\"\nes_hex = \"A9 0\"\nfr_hex = \"ab\"\n"
     "_hex = \"01\"\n",
     "", "lang=en rom:rom_patch@0 src=A9018D000A21 fr#AB _hex=<01> es_hex=<A9 0>"},
    {"number forms",
     "[[ram_patch]]\naddress = $7E0010\n[[ram_patch]]\naddr = 0X7e0010\n[[ram_patch]]\n"
     "address = 010\n[[ram_patch]]\naddress = 4294967295\n[[ram_patch]]\naddress = 4294967296\n"
     "[[ram_patch]]\naddress = 0x\n[[ram_patch]]\naddress = -1\n[[ram_patch]]\naddress = \"12\"\n",
     "",
     "lang=en ram:ram_patch@0 ram:ram_patch@7E0010 ram:ram_patch@A ram:ram_patch@FFFFFFFF "
     "ram:ram_patch@0 ram:ram_patch@0 ram:ram_patch@0 ram:ram_patch@0 address=<12>"},
    {"patch keys, repeated keys replace",
     "[[vram_patch]]\naddress = 0x100\nsource_hex = \"11 22\"\nguard_address = 0x40\n"
     "guard_hex = \"AA\"\nen_hex = \"01 02\"\nen_hex = \"03 04\"\nes = \"x\"\nes = \"yz\"\n"
     "Address = 7\nnote = 5\n",
     "", "lang=en vram:vram_patch@100 src=1122 en#0304 es=<yz> guard@40=AA"},
    {"every section kind",
     "[[rom_patch]]\n[[ram_patch]]\n[[entry]]\n[[glyph_label]]\n[[vram_patch]]\n", "",
     "lang=en rom:rom_patch@0 ram:ram_patch@0 ram:entry@0 ram:glyph_label@0 vram:vram_patch@0"},
    {"single brackets on line 5 fail the load, earlier records stay",
     "[[glyph]]\nchar = \"A\"\nhex = \"41\"\n# comment\n[glyph]\nchar = \"B\"\n",
     "invalid translation line 5", "lang=en glyph:A=41"},
    {"a line without = inside an ignored section fails too", "[[glyphs]]\n\njust words\n",
     "invalid translation line 3", "lang=en"},
    {"three brackets are not a header", "[[glyph]\n", "invalid translation line 1", "lang=en"},
    {"spaced header name, unknown section swallows its keys",
     "[[  glyph  ]]\nchar = \"A\"\nhex = \"01\"\n[[glyphs]]\nchar = \"B\"\nhex = \"02\"\n", "",
     "lang=en glyph:A=01"},
    {"empty header names return to the top level",
     "[[rom_patch]]\ndefault_lang = \"fr\"\n[[]]\nfallback_es = \"en\"\n[[glyph]]\n[[   ]]\n"
     "default_lang = \"pt\"\n",
     "", "lang=pt fb:es>en rom:rom_patch@0 default_lang=<fr>"},
    {"glyph keys; glyphs without text or bytes dropped",
     "[[glyph]]\nchar = \"A\"\n[[glyph]]\nhex = \"02\"\n[[glyph]]\nutf8 = \"\xC3\xA9\"\n"
     "bytes_hex = \"60\"\n[[glyph]]\nchar = \"ab\"\nhex = \"7071\"\n[[glyph]]\nchar = \"\"\n"
     "hex = \"03\"\n[[glyph]]\nchar = \"C\"\nhex = \"0\"\n[[glyph]]\nchar = \"D\"\nhex = \"\"\n",
     "", "lang=en glyph:\xC3\xA9=60 glyph:ab=7071"},
    {"both fallback spellings, the later wins",
     "fallback_es = \"en\"\nes_fallback = \"pt\"\nfr_fallback = \"es\"\nfallback_fr = \"en\"\n"
     "_fallback = \"x\"\nfallback_it = en\n",
     "", "lang=en fb:es>pt fb:fr>en"},
    {"key lines split at the first =, CR line ends trimmed",
     "[[rom_patch]]\r\nes = \"a=b\"\r\n  addr=  16  \r\n", "", "lang=en rom:rom_patch@10 es=<a=b>"},
    {"byte-order mark before a comment fails line 1", "\xEF\xBB\xBF# table\n",
     "invalid translation line 1", "lang=en"},
};

// Each case rewrites the same path in one temporary folder, so the previous case's file is
// replaced before parsing. A fresh State and error for each case keep records and messages from
// carrying over.
TEST(XlateTableTest, FilesGiveTheirRecordsOrTheirError) {
    TempDir dir;
    for (const TableCase &c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("table.txt");
        write_text_file(path, c.text);
        State state;
        std::string error;
        bool loaded = xlate::parse_table(path, state, error);
        // Success is inferred from an empty expected error. On success the error text is swapped
        // for an empty string before the comparison, so whatever it holds is not checked.
        EXPECT_EQ(loaded, c.error[0] == '\0');
        EXPECT_EQ(loaded ? std::string() : error, c.error);
        EXPECT_EQ(describe(state), c.records);
    }
}

// A missing file and a folder both fail with the same message, which names the path exactly as it
// was passed in.
TEST(XlateTableTest, UnreadablePathsAreNamedInTheError) {
    TempDir dir;
    State state;
    std::string error;
    EXPECT_FALSE(xlate::parse_table(dir.file("missing.txt"), state, error));
    EXPECT_EQ(error, "cannot open translation table: " + dir.file("missing.txt"));
    // The state and error from the first call are reused here, so the second message must replace
    // the first rather than append to it.
    EXPECT_FALSE(xlate::parse_table(dir.path(), state, error)) << "a folder is not a table";
    EXPECT_EQ(error, "cannot open translation table: " + dir.path());
}

} // namespace
