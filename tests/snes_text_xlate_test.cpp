// The translation layer through its entry points, with tables written to
// real files: ROM patches applied and restored on a whole machine, RAM
// patches re-applied frame by frame, language fallbacks, glyph encoding,
// guarded VRAM patches, loads that fail, the identity and the debug answer,
// patches that do not fit their memory, and the end-to-end run of a test
// cartridge that writes its text into work RAM and VRAM (by the data ports
// and by DMA) while the pass patches it.
#include "mods/snes_text_xlate.h"

#include "console/cart.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/common_rtl.h"
#include "support/cart_fixture.h"
#include "support/guest_machine.h"
#include "support/host_files.h"
#include "support/test_console.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Fixture for the translation layer, whose state lives behind global C entry points. Each test
// writes its table into its own temporary directory.
class TextXlateTest : public ::testing::Test {
  protected:
    // Shutting the layer down after every test keeps a loaded table or language from leaking into
    // the next test.
    void TearDown() override { snes_text_xlate_shutdown_c(); }

    // Writes the table and loads it for `language`: the load's result.
    int load(const std::string &table, const char *language) {
        // Every load reuses the same file name, so a later load in a test overwrites the earlier
        // table.
        std::string path = dir_.file("table.txt");
        write_text_file(path, table);
        // The load returns 1 on success and 0 on failure.
        return snes_text_xlate_init_c(path.c_str(), language);
    }

    static std::string identity() {
        char buffer[32];
        snes_text_xlate_identity_c(buffer, sizeof buffer);
        return buffer;
    }

    static std::string stats() {
        char buffer[1024];
        // The stats answer is one JSON object; tests search it for a single "key":value pair at a
        // time.
        snes_text_xlate_debug_json_c("stats", buffer, sizeof buffer);
        return buffer;
    }

    static std::string last_error() { return snes_text_xlate_last_error_c(); }

    static Bytes rom(uint32_t offset, size_t length) {
        // Reads straight from the global console's loaded ROM image, the bytes the bus mapping
        // serves.
        const uint8_t *at = g_snes->cart->rom + offset;
        return Bytes(at, at + length);
    }

    // Offsets count from the start of the work RAM buffer, so bank $7F starts at 0x10000.
    static Bytes ram(uint32_t offset, size_t length) {
        return Bytes(g_snes->ram + offset, g_snes->ram + offset + length);
    }

    static void poke_ram(uint32_t offset, const Bytes &bytes) {
        memcpy(g_snes->ram + offset, bytes.data(), bytes.size());
    }

    // VRAM byte address b: the low half of word b / 2 for an even b.
    static Bytes vram(uint32_t address, size_t length) {
        Bytes bytes;
        for (uint32_t b = address; b < address + length; b++) {
            // Odd bytes come from the high half; byte 0x301 is the high byte of word 0x180.
            uint16_t word = g_ppu->vram[b / 2];
            bytes.push_back((uint8_t)(b & 1 ? word >> 8 : word));
        }
        return bytes;
    }

    // Writes at byte addresses and keeps the other half of each touched word, so an odd start does
    // not clobber the neighbouring byte.
    static void poke_vram(uint32_t address, const Bytes &bytes) {
        for (size_t i = 0; i < bytes.size(); i++) {
            uint32_t b = address + (uint32_t)i;
            uint16_t &word = g_ppu->vram[b / 2];
            word = b & 1 ? (uint16_t)((word & 0xFF) | bytes[i] << 8)
                         : (uint16_t)((word & 0xFF00) | bytes[i]);
        }
    }

    TempDir dir_;
};

// ---------------------------------------------------------------------------
// ROM

const char kRomTable[] = R"(# ROM text at $00:8100
[[rom_patch]]
address = 0x100
src_hex = "01 02 03"
es_hex = "11 12 13"
fr = "abc"
[[rom_patch]]
address = 0x200
src_hex = "55"
es_hex = "66"
)";

TEST_F(TextXlateTest, RomPatchIsAppliedAndRestoredOnOffAndOnALanguageWithoutTarget) {
    GuestMachine machine(lorom_image(0));
    // The image holds the source bytes of the first patch.
    machine.poke_rom(0x100, {1, 2, 3});
    machine.poke_rom(0x200, {0x77}); // bytes the second patch does not know
    // A load makes a ROM pass due, so the next frame hook applies it.
    ASSERT_EQ(load(kRomTable, "es"), 1);
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(0x100, 3), (Bytes{0x11, 0x12, 0x13}));
    // $00:8101 is ROM offset 0x101 through the mapping, the second patched byte.
    EXPECT_EQ(snes_read(g_snes, 0x008101), 0x12) << "the mapping reads the patched image";
    EXPECT_EQ(rom(0x200, 1), Bytes{0x77}) << "unknown bytes are left alone";

    // The source bytes are put back behind the layer's back to see whether the pass runs again
    // unprompted.
    machine.poke_rom(0x100, {1, 2, 3});
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(0x100, 3), (Bytes{1, 2, 3})) << "the ROM pass runs only when due";

    struct Step {
        const char *language;
        Bytes bytes;
    };
    // Each language change makes a pass due. fr has text; de has no target, so the source is
    // written back; off and a null language restore it as well.
    const Step steps[] = {
        {"fr", {'a', 'b', 'c'}}, {"de", {1, 2, 3}},          {"es", {0x11, 0x12, 0x13}},
        {"off", {1, 2, 3}},      {"es", {0x11, 0x12, 0x13}}, {nullptr, {1, 2, 3}},
    };
    for (const Step &step : steps) {
        snes_text_xlate_set_language_c(step.language);
        snes_text_xlate_on_frame_c();
        EXPECT_EQ(rom(0x100, 3), step.bytes) << (step.language ? step.language : "null");
    }
    // Seven matches the load's pass plus the six steps. The patch at 0x200 never matches, so it
    // cannot add to the count.
    EXPECT_NE(stats().find("\"rom_applies\":7,"), std::string::npos) << stats();
}

TEST_F(TextXlateTest, LoadingWithOffRestoresKnownTranslationsOnTheFirstPass) {
    GuestMachine machine(lorom_image(0));
    // The ROM already holds the es translations, as an earlier run would have left it.
    machine.poke_rom(0x100, {0x11, 0x12, 0x13});
    machine.poke_rom(0x200, {0x66});
    ASSERT_EQ(load(kRomTable, "off"), 1);
    EXPECT_EQ(identity(), "off");
    // With off, the first pass still runs and writes each source over bytes that match a known
    // translation, for both patches.
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(0x100, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(rom(0x200, 1), Bytes{0x55});
}

TEST_F(TextXlateTest, PassBeforeTheConsoleExistsEndsThePendingRomPass) {
    ASSERT_EQ(g_snes, nullptr);
    ASSERT_EQ(load(kRomTable, "es"), 1);
    // With no console, the pass still uses up the one the load made due.
    snes_text_xlate_on_frame_c(); // no console: nothing to write
    GuestMachine machine(lorom_image(0));
    machine.poke_rom(0x100, {1, 2, 3});
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(0x100, 3), (Bytes{1, 2, 3})) << "the ROM pass is no longer due";
    // Setting the language, even to the one already chosen, makes a pass due again.
    snes_text_xlate_set_language_c("es");
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(0x100, 3), (Bytes{0x11, 0x12, 0x13}));
}

TEST_F(TextXlateTest, ShutdownLeavesPatchedBytesAndForgetsTheTable) {
    GuestMachine machine(lorom_image(0));
    machine.poke_rom(0x100, {1, 2, 3});
    ASSERT_EQ(load(kRomTable, "es"), 1);
    snes_text_xlate_on_frame_c();
    // Shutdown writes nothing back, so the translated bytes stay in ROM.
    snes_text_xlate_shutdown_c();
    snes_text_xlate_set_language_c("off");
    // With no table, the frame hook changes nothing, the identity reads off and the patch count is
    // 0.
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(0x100, 3), (Bytes{0x11, 0x12, 0x13}));
    EXPECT_EQ(identity(), "off");
    EXPECT_NE(stats().find("\"rom_patches\":0,"), std::string::npos) << stats();
}

// ---------------------------------------------------------------------------
// RAM

TEST_F(TextXlateTest, RamPatchFollowsTheGameFrameByFrameAtEitherAddressForm) {
    struct Case {
        const char *address;
        uint32_t offset;
    };
    // Bank form and plain offsets name the same buffer. 0x7E0040 and decimal 64 are offset 0x40,
    // 0x7F0010 is 0x10010, and 0x1FFFE holds the last two bytes.
    const Case cases[] = {
        {"0x7E0040", 0x40},
        {"64", 0x40},
        {"0x7F0010", 0x10010},
        {"0x1FFFE", 0x1FFFE},
    };
    GuestMachine machine(lorom_image(0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        // An [[entry]] section is read as a RAM patch, and en here is a text target.
        std::string table = std::string("[[entry]]\naddress = ") + c.address +
                            "\nsrc_hex = \"01 02\"\nen = \"HI\"\n";
        poke_ram(c.offset, {1, 2});
        // Each case loads the table anew. The apply count starts again with each load, as the
        // check of 2 in every case shows.
        ASSERT_EQ(load(table, "en"), 1);
        snes_text_xlate_on_frame_c();
        EXPECT_EQ(ram(c.offset, 2), (Bytes{'H', 'I'}));
        // Unlike ROM, RAM is checked every frame, so whenever the source bytes reappear they are
        // replaced again.
        poke_ram(c.offset, {1, 2}); // the game writes its text again
        snes_text_xlate_on_frame_c();
        EXPECT_EQ(ram(c.offset, 2), (Bytes{'H', 'I'}));
        // Bytes that match neither the source nor the target are left as the game wrote them.
        poke_ram(c.offset, {9, 9}); // the game writes something else there
        snes_text_xlate_on_frame_c();
        EXPECT_EQ(ram(c.offset, 2), (Bytes{9, 9}));
        poke_ram(c.offset, {'H', 'I'});
        snes_text_xlate_set_language_c("off");
        snes_text_xlate_on_frame_c();
        EXPECT_EQ(ram(c.offset, 2), (Bytes{'H', 'I'})) << "RAM is never restored";
        // The two applies are the first frame and the frame after the rewrite; the frame with
        // other bytes and the frame with off add none.
        EXPECT_NE(stats().find("\"ram_applies\":2,"), std::string::npos) << stats();
    }
}

// ---------------------------------------------------------------------------
// Languages and glyphs

TEST_F(TextXlateTest, FallbacksGiveTheFirstLanguageOfTheChainThatHasBytes) {
    // Both spellings name a fallback: fallback_X = "Y" and X_fallback = "Y". The chain a, b, a
    // loops, and l1 to l9 is longer than the walk goes.
    const char table[] = R"(fallback_es = "en"
en_fallback = "off"
fallback_a = "b"
b_fallback = "a"
fallback_l1 = "l2"
fallback_l2 = "l3"
fallback_l3 = "l4"
fallback_l4 = "l5"
fallback_l5 = "l6"
fallback_l6 = "l7"
fallback_l7 = "l8"
fallback_l8 = "l9"
[[ram_patch]]
address = 0x100
src_hex = "00 01"
en = "EN"
[[ram_patch]]
address = 0x110
src_hex = "00 01"
b = "BB"
[[ram_patch]]
address = 0x120
src_hex = "00 01"
l8 = "L8"
[[ram_patch]]
address = 0x130
src_hex = "00 01"
l9 = "L9"
)";
    struct Case {
        const char *language;
        Bytes at_100, at_110, at_120, at_130;
        const char *effective;
    };
    // es has no bytes, so en's are used. a resolves to b and stops there. l1 reaches l8, the
    // eighth name counting l1, but not l9. zz has no fallback and keeps its own name.
    const Case cases[] = {
        {"es", {'E', 'N'}, {0, 1}, {0, 1}, {0, 1}, "en"},
        {"a", {0, 1}, {'B', 'B'}, {0, 1}, {0, 1}, "b"},   // a, b and no further
        {"l1", {0, 1}, {0, 1}, {'L', '8'}, {0, 1}, "l8"}, // eight names at most
        {"zz", {0, 1}, {0, 1}, {0, 1}, {0, 1}, "zz"},
    };
    GuestMachine machine(lorom_image(0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Each case starts from the source bytes, so earlier cases leave no translation behind.
        for (uint32_t offset : {0x100u, 0x110u, 0x120u, 0x130u}) poke_ram(offset, {0, 1});
        ASSERT_EQ(load(table, c.language), 1);
        snes_text_xlate_on_frame_c();
        EXPECT_EQ(ram(0x100, 2), c.at_100);
        EXPECT_EQ(ram(0x110, 2), c.at_110);
        EXPECT_EQ(ram(0x120, 2), c.at_120);
        EXPECT_EQ(ram(0x130, 2), c.at_130);
        // effective_language names the language the chain reached, or the requested one when
        // nothing in its chain has bytes.
        EXPECT_NE(stats().find(std::string("\"effective_language\":\"") + c.effective + "\""),
                  std::string::npos)
            << stats();
    }
}

TEST_F(TextXlateTest, GlyphsEncodeTextAndAMissingGlyphFailsThatLanguage) {
    // "A" has two glyph entries, and the first (01) wins. fr falls back to es, and the two-byte
    // character in the es text maps to two glyph bytes (60 61).
    const char table[] =
        "fallback_fr = \"es\"\n"
        "[[glyph]]\nchar = \"A\"\nhex = \"01\"\n"
        "[[glyph]]\nchar = \"\xC3\xA9\"\nhex = \"60 61\"\n"
        "[[glyph]]\nchar = \"A\"\nhex = \"02\"\n"
        "[[ram_patch]]\naddress = 0x100\nsrc_hex = \"00 00 00 00\"\n"
        "es = \"AB\xC3\xA9\"\n"
        "[[ram_patch]]\naddress = 0x110\nsrc_hex = \"00 00\"\nes = \"ok\"\n"
        "fr = \"\xC3\xBC!\"\n"
        "[[ram_patch]]\naddress = 0x120\nsrc_hex = \"00 00\"\nfr = \"\xC3\xBC!\"\n";
    GuestMachine machine(lorom_image(0));
    ASSERT_EQ(load(table, "fr"), 1);
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(ram(0x100, 4), (Bytes{0x01, 'B', 0x60, 0x61}))
        << "first glyph of a character, plain ASCII without one";
    // fr's text at 0x110 holds a character with no glyph, so fr fails for that patch and es's "ok"
    // is written as plain ASCII.
    EXPECT_EQ(ram(0x110, 2), (Bytes{'o', 'k'})) << "a text that fails moves on down the chain";
    // At 0x120 only fr has text, and it fails the same way; with nothing from es, the source
    // stays.
    EXPECT_EQ(ram(0x120, 2), (Bytes{0, 0}));
    // The error names the character that had no glyph.
    EXPECT_EQ(last_error(), "missing glyph mapping for '\xC3\xBC'");
}

// ---------------------------------------------------------------------------
// VRAM

TEST_F(TextXlateTest, GuardedVramPatchIsWrittenWheneverItsGuardMatches) {
    // The first patch applies only while the two bytes at guard address 0x200 match. The second
    // has no guard and starts at an odd byte address.
    const char table[] = R"([[vram_patch]]
address = 0x100
src_hex = "AA BB"
en_hex = "CC DD"
guard_address = 0x200
guard_hex = "12 34"
[[vram_patch]]
address = 0x301
src_hex = "AA BB"
en_hex = "CC DD"
)";
    TestConsole console;
    poke_vram(0x100, {0x55, 0x66}); // not a state the patch knows
    poke_vram(0x301, {0xAA, 0xBB});
    ASSERT_EQ(load(table, "en"), 1);
    // The load's pass writes the unguarded patch at 0x301.
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(vram(0x100, 2), (Bytes{0x55, 0x66})) << "guard does not match";
    // The poke left 0xAA in the high half of word 0x180, and the patch turns it into 0xCC. Byte
    // 0x302 is the low half of word 0x181.
    EXPECT_EQ(g_ppu->vram[0x180], 0xCC00) << "odd address: high half of word $180";
    EXPECT_EQ(g_ppu->vram[0x181] & 0xFF, 0xDD);

    // The guard matches now, but VRAM is only revisited after a write notice.
    poke_vram(0x200, {0x12, 0x34});
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(vram(0x100, 2), (Bytes{0x55, 0x66})) << "no VRAM pass without a notice";
    // The notice makes a VRAM pass due. The guarded patch is written although 55 66 is not its
    // source, because its guard matches.
    snes_text_xlate_on_vram_write_c(0x100);
    snes_text_xlate_on_frame_c();
    // Even byte 0x100 is the low half of word 0x80 and byte 0x101 its high half, giving 0xDDCC.
    EXPECT_EQ(g_ppu->vram[0x80], 0xDDCC);
    // The count of 2 matches the two writes seen in this test.
    EXPECT_NE(stats().find("\"vram_applies\":2}"), std::string::npos) << stats();
}

// ---------------------------------------------------------------------------
// Loads, identity and the debug answer

TEST_F(TextXlateTest, FailedLoadsSetTheErrorAndLeaveTheLayerInactive) {
    GuestMachine machine(lorom_image(0));
    machine.poke_rom(0x100, {1, 2, 3});
    std::string missing = dir_.file("none.txt");
    // A null path and an empty path both report a missing path; a file that does not exist puts
    // its full path in the error.
    EXPECT_EQ(snes_text_xlate_init_c(nullptr, "es"), 0);
    EXPECT_EQ(last_error(), "missing translation table path");
    EXPECT_EQ(snes_text_xlate_init_c("", "es"), 0);
    EXPECT_EQ(last_error(), "missing translation table path");
    EXPECT_EQ(snes_text_xlate_init_c(missing.c_str(), "es"), 0);
    EXPECT_EQ(last_error(), "cannot open translation table: " + missing);

    // The patch is read before the bad line, but the layer stays inactive.
    EXPECT_EQ(load(std::string(kRomTable) + "not a key line\n", "es"), 0);
    EXPECT_EQ(last_error(), "invalid translation line 11");
    EXPECT_EQ(identity(), "off");
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(0x100, 3), (Bytes{1, 2, 3}));
    // The two patches read before the bad line are still counted in the stats.
    EXPECT_NE(stats().find("\"rom_patches\":2,"), std::string::npos) << stats();
}

TEST_F(TextXlateTest, IdentityIsTheLanguageOnlyWhileATableIsActive) {
    char buffer[8];
    snes_text_xlate_set_language_c("es");
    // A language set while no table is loaded does not show in the identity.
    EXPECT_EQ(identity(), "off") << "no table";
    // An empty table loads, and its language becomes the identity.
    ASSERT_EQ(load("", "pt-BR"), 1);
    EXPECT_EQ(identity(), "pt-BR");
    memset(buffer, 'x', sizeof buffer);
    // A size of 3 gives two characters and a terminator, and the byte after them is left
    // untouched.
    snes_text_xlate_identity_c(buffer, 3);
    EXPECT_EQ(std::string(buffer, 4), std::string("pt\0x", 4));
    snes_text_xlate_identity_c(buffer, 1);
    EXPECT_EQ(buffer[0], '\0');
    buffer[0] = 'x';
    // A size of 0 or a null buffer writes nothing.
    snes_text_xlate_identity_c(buffer, 0);
    snes_text_xlate_identity_c(nullptr, 8);
    EXPECT_EQ(buffer[0], 'x');
    // An empty language name reads as off.
    snes_text_xlate_set_language_c("");
    EXPECT_EQ(identity(), "off");
}

TEST_F(TextXlateTest, DebugAnswerIsTruncatedLikeSnprintfAndReturnsItsFullLength) {
    // The file name holds a quote, a backslash and a tab, which the answer must escape.
    std::string path = dir_.file("odd \"name\"\\\t.txt");
    // Empty sections still count: [[ram_patch]] and [[entry]] together make ram_patches 2.
    write_text_file(path, "fallback_es = \"en\"\n[[glyph]]\nchar = \"A\"\nhex = \"01\"\n"
                          "[[rom_patch]]\n[[ram_patch]]\n[[entry]]\n[[vram_patch]]\n");
    ASSERT_EQ(snes_text_xlate_init_c(path.c_str(), "es"), 1);
    std::string expected = "{\"ok\":true,\"language\":\"es\",\"effective_language\":\"en\","
                           "\"table\":\"" +
                           dir_.path() +
                           "/odd \\\"name\\\"\\\\\\t.txt\",\"rom_patches\":1,\"ram_patches\":2,"
                           "\"vram_patches\":1,\"glyphs\":1,\"language_fallbacks\":1,"
                           "\"rom_applies\":0,\"ram_applies\":0,\"vram_applies\":0}";
    EXPECT_EQ(stats(), expected);
    char small[20];
    memset(small, 'x', sizeof small);
    // A null command gives the stats answer. The return value is the full length, although only 15
    // characters and a terminator fit in 16 bytes, and byte 16 is left as it was.
    EXPECT_EQ(snes_text_xlate_debug_json_c(nullptr, small, 16), (int)expected.size());
    EXPECT_EQ(std::string(small, 17), expected.substr(0, 15) + std::string("\0x", 2));
    memset(small, 'x', sizeof small);
    // An unknown command answers with a 48-character error object, cut the same way.
    EXPECT_EQ(snes_text_xlate_debug_json_c("dump", small, 16), 48);
    EXPECT_EQ(std::string(small, 17), std::string("{\"ok\":false,\"er\0x", 17));
    // A null buffer or a zero size writes nothing and returns 0, not the length.
    EXPECT_EQ(snes_text_xlate_debug_json_c("stats", nullptr, 16), 0);
    EXPECT_EQ(snes_text_xlate_debug_json_c("stats", small, 0), 0);
    char big[64];
    EXPECT_EQ(snes_text_xlate_debug_json_c("dump", big, sizeof big), 48);
    EXPECT_STREQ(big, "{\"ok\":false,\"error\":\"unsupported xlate command\"}");
}

// ---------------------------------------------------------------------------
// Bounds: every patch below reaches past the end of its memory (some only
// with 32-bit wrap-around sums) and must be skipped; the sanitizer build
// catches a stray read or write, and the buffers must stay as they were.

TEST_F(TextXlateTest, PatchesThatDoNotFitTheirMemoryAreSkipped) {
    // 64 hex digits make 32 bytes. At 0xFFFFFFF0 that end wraps in 32 bits to 0x10, a sum that
    // looks in range.
    std::string zeros32 = "\"" + std::string(64, '0') + "\"";
    std::string ees32 = "\"" + std::string(64, 'E') + "\"";
    std::string table;
    // Appends one section with a source and an en target, plus any extra lines such as a guard.
    auto patch = [&](const char *section, const char *address, const std::string &src,
                     const std::string &target, const char *extra = "") {
        table += std::string("[[") + section + "]]\naddress = " + address + "\nsrc_hex = " + src +
                 "\nen_hex = " + target + "\n" + extra;
    };
    patch("rom_patch", "0xFFFFFFF0", zeros32, ees32);
    // These two ROM patches straddle or start at 0x8000, where the image has ended.
    patch("rom_patch", "0x7FFF", "\"0000\"", "\"EEEE\"");
    patch("rom_patch", "0x8000", "\"00\"", "\"EE\"");
    patch("ram_patch", "0xFFFFFFF0", zeros32, ees32);
    // 0xFFFFFFFF plus one byte wraps to 0. 0x1FFFF plus two bytes ends one past work RAM, and
    // 0x7FFFFF, in bank form, is the same offset.
    patch("ram_patch", "0xFFFFFFFF", "\"00\"", "\"EE\"");
    patch("ram_patch", "0x1FFFF", "\"0000\"", "\"EEEE\"");
    patch("ram_patch", "0x7FFFFF", "\"0000\"", "\"EEEE\"");
    patch("vram_patch", "0xFFFFFFF0", zeros32, ees32);
    // 0xFFFF plus two bytes ends past VRAM. The two guarded patches that follow fit their target
    // but not their guard.
    patch("vram_patch", "0xFFFF", "\"0000\"", "\"EEEE\"");
    patch("vram_patch", "0x10", "\"00\"", "\"EE\"",
          ("guard_address = 0xFFFFFFF0\nguard_hex = " + zeros32 + "\n").c_str());
    patch("vram_patch", "0x20", "\"00\"", "\"EE\"",
          "guard_address = 0xFFFF\nguard_hex = \"0000\"\n");

    GuestMachine machine(lorom_image(0));
    // The whole of all three memories is copied before the load and compared after.
    Bytes rom_before = rom(0, g_snes->cart->romSize);
    Bytes ram_before = ram(0, kSnesWramSize);
    Bytes vram_before = vram(0, kPpuVramWords * 2);
    ASSERT_EQ(load(table, "en"), 1);
    snes_text_xlate_on_frame_c();
    // A second frame repeats the RAM check, which runs on every frame.
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(0, g_snes->cart->romSize), rom_before);
    EXPECT_EQ(ram(0, kSnesWramSize), ram_before);
    EXPECT_EQ(vram(0, kPpuVramWords * 2), vram_before);
    EXPECT_NE(stats().find("\"rom_applies\":0,\"ram_applies\":0,\"vram_applies\":0}"),
              std::string::npos)
        << stats();
}

// ---------------------------------------------------------------------------
// End to end: the xlate_text cartridge writes "WORLD" into work RAM, "START "
// into VRAM through $2118/$2119 and "PAUSED" by DMA, and reads "HELLO" from
// ROM every frame (letter codes, A = $01).

class TextXlateCartridgeTest : public TextXlateTest {
  protected:
    // The layer is shut down before the machine stops.
    void TearDown() override {
        TextXlateTest::TearDown();
        headless_machine_stop();
    }
};

// This table's default_lang does not apply to a load with a null language. ROM address 16 is read
// at $00:8010, the entry at 0x7E0100 is work RAM 0x100, and VRAM bytes 0x2000 and 0x4000 are words
// 0x1000 and 0x2000.
const char kCartridgeTable[] = R"(default_lang = "es"
[[glyph]]
char = "A"
hex = "01"
[[glyph]]
char = "C"
hex = "03"
[[glyph]]
char = "D"
hex = "04"
[[glyph]]
char = "E"
hex = "05"
[[glyph]]
char = "H"
hex = "08"
[[glyph]]
char = "I"
hex = "09"
[[glyph]]
char = "L"
hex = "0C"
[[glyph]]
char = "M"
hex = "0D"
[[glyph]]
char = "N"
hex = "0E"
[[glyph]]
char = "O"
hex = "0F"
[[glyph]]
char = "P"
hex = "10"
[[glyph]]
char = "R"
hex = "12"
[[glyph]]
char = "S"
hex = "13"
[[glyph]]
char = "U"
hex = "15"
[[glyph]]
char = " "
hex = "00"
[[rom_patch]]   # "HELLO" at $00:8010
address = 16
src_hex = "08 05 0C 0C 0F"
es = "HOLA "
[[entry]]       # "WORLD"
address = 0x7E0100
src_hex = "17 0F 12 0C 04"
es = "MUNDO"
[[vram_patch]]  # "START " through the data ports, VRAM word $1000
address = 0x2000
src_hex = "13 14 01 12 14 00"
es = "INICIO"
[[vram_patch]]  # "PAUSED" by DMA, VRAM word $2000
address = 0x4000
src_hex = "10 01 15 13 05 04"
es = "PAUSA "
)";

TEST_F(TextXlateCartridgeTest, TextWrittenByTheGameIsPatchedAndPatchedAgainAfterARewrite) {
    std::vector<uint8_t> image = read_testrom("xlate_text");
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(headless_machine_start(image.data(), image.size()));
    // Six frames give the cartridge time to write all its text before anything is checked.
    headless_machine_run_frames(6);
    // Glyph bytes of each text; "HOLA " is 08 0F 0C 01 00 by the table's glyphs for H, O, L, A and
    // space.
    const Bytes hello = {0x08, 0x05, 0x0C, 0x0C, 0x0F}, hola = {0x08, 0x0F, 0x0C, 0x01, 0x00};
    const Bytes world = {0x17, 0x0F, 0x12, 0x0C, 0x04}, mundo = {0x0D, 0x15, 0x0E, 0x04, 0x0F};
    const Bytes start = {0x13, 0x14, 0x01, 0x12, 0x14, 0x00};
    const Bytes inicio = {0x09, 0x0E, 0x09, 0x03, 0x09, 0x0F};
    const Bytes paused = {0x10, 0x01, 0x15, 0x13, 0x05, 0x04};
    const Bytes pausa = {0x10, 0x01, 0x15, 0x13, 0x01, 0x00};
    ASSERT_EQ(ram(0x0100, 5), world);
    // Work RAM 0x200 holds the game's copy of the ROM text.
    ASSERT_EQ(ram(0x0200, 5), hello);
    ASSERT_EQ(vram(0x2000, 6), start);
    ASSERT_EQ(vram(0x4000, 6), paused);

    ASSERT_EQ(load(kCartridgeTable, nullptr), 1) << last_error(); // "off" until chosen
    // With the layer off, the first pass leaves the text as the game wrote it.
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(vram(0x2000, 6), start);
    snes_text_xlate_set_language_c("es");
    // Choosing es makes every pass due, so ROM, RAM and VRAM are all patched on this one frame.
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(rom(16, 5), hola);
    EXPECT_EQ(ram(0x0100, 5), mundo);
    EXPECT_EQ(vram(0x2000, 6), inicio);
    EXPECT_EQ(vram(0x4000, 6), pausa);
    headless_machine_run_frame(0);
    EXPECT_EQ(ram(0x0200, 5), hola) << "the game reads the patched ROM through the mapping";
    EXPECT_EQ(vram(0x2000, 6), inicio) << "drawing the frame keeps the patched VRAM";

    // VRAM bytes changed behind the PPU's ports give no notice: the pass
    // leaves VRAM alone until the game writes through the ports again.
    poke_vram(0x2000, start);
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(vram(0x2000, 6), start);

    // Setting work RAM byte 0x30 asks the cartridge to rewrite its text, and byte 0x31 reads 1
    // once it has.
    g_ram[0x30] = 1; // the cartridge writes all its text again in the next frame
    headless_machine_run_frame(0);
    ASSERT_EQ(g_ram[0x31], 1);
    // The rewrite restores the game's own text. Its port and DMA writes give the notices that make
    // the next VRAM pass due.
    EXPECT_EQ(ram(0x0100, 5), world);
    EXPECT_EQ(vram(0x4000, 6), paused);
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(ram(0x0100, 5), mundo);
    // Both VRAM texts, the one from the data ports and the one from DMA, are patched again.
    EXPECT_EQ(vram(0x2000, 6), inicio);
    EXPECT_EQ(vram(0x4000, 6), pausa);
}

} // namespace
