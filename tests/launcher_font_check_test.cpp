// Damaged font files in the launcher's font atlas: fonts made here from
// Lato, cut short or with their glyph, glyph-location, character-map,
// glyph-count and header tables mutated, and files that are no fonts at all
// (a FIFO, a dangling symbolic link, a gigabyte of zeros), each given to
// apply_scale as the main font and as a merged one. None may crash or hang
// the atlas build (FreeType's builder skips a glyph it cannot load but then
// writes out of bounds, stops the program on an outline too large to place,
// and leaves a main font without glyphs unset for the merged fonts to write
// into; opening a FIFO waits for a writer): a damaged file is left out with
// one line naming it and the reason, and the atlas is built without it.
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_style.h"
#include "support/host_files.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <stdint.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kLato[] = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";

uint32_t be16(const std::string &b, size_t at) {
    return (uint32_t)(uint8_t)b[at] << 8 | (uint8_t)b[at + 1];
}
uint32_t be32(const std::string &b, size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}
void put16(std::string &b, size_t at, uint32_t value) {
    b[at] = (char)(value >> 8);
    b[at + 1] = (char)value;
}
void put32(std::string &b, size_t at, uint32_t value) {
    put16(b, at, value >> 16);
    put16(b, at + 2, value);
}

// A TrueType font's bytes with its tables found by tag and its glyphs by
// the location table.
struct Font {
    std::string bytes;
    struct Table {
        size_t offset, length;
    };
    std::map<std::string, Table> tables;

    explicit Font(std::string data) : bytes(std::move(data)) {
        for (size_t i = 0; i < be16(bytes, 4); i++) {
            const size_t record = 12 + 16 * i;
            tables[bytes.substr(record, 4)] = {be32(bytes, record + 8), be32(bytes, record + 12)};
        }
    }
    const Table &table(const char *tag) const { return tables.at(tag); }
    bool long_locations() const { return be16(bytes, table("head").offset + 50) != 0; }
    size_t glyph_count() const { return be16(bytes, table("maxp").offset + 4); }
    size_t location(size_t glyph) const {
        const size_t at = table("loca").offset;
        return long_locations() ? be32(bytes, at + 4 * glyph) : 2 * be16(bytes, at + 2 * glyph);
    }
    void set_location(size_t glyph, size_t value) {
        const size_t at = table("loca").offset;
        if (long_locations())
            put32(bytes, at + 4 * glyph, (uint32_t)value);
        else
            put16(bytes, at + 2 * glyph, (uint32_t)(value / 2));
    }
    // Calls `change` with the offset of every simple glyph (one with
    // contours) in the file.
    template <typename F>
    void each_simple_glyph(F change) {
        const size_t glyf = table("glyf").offset;
        for (size_t g = 0; g < glyph_count(); g++) {
            const size_t at = glyf + location(g);
            if (location(g + 1) > location(g) && (int16_t)be16(bytes, at) > 0) change(at);
        }
    }
    // Each unicode subtable of the character map, by its offset.
    template <typename F>
    void each_cmap_subtable(F change) {
        const size_t cmap = table("cmap").offset;
        for (size_t i = 0; i < be16(bytes, cmap + 2); i++)
            change(cmap + be32(bytes, cmap + 8 + 8 * i));
    }
};

// Every 16-bit x offset of a simple glyph's points (as opposed to the one-
// byte and repeated ones) set to the largest step, so the outline is
// thousands of pixels wide.
void stretch_outline(Font &font, size_t at) {
    std::string &b = font.bytes;
    const size_t contours = be16(b, at);
    const size_t points = be16(b, at + 10 + 2 * (contours - 1)) + 1;
    size_t p = at + 12 + 2 * contours + be16(b, at + 10 + 2 * contours);
    std::vector<uint8_t> flags;
    while (flags.size() < points) {
        const uint8_t flag = (uint8_t)b[p++];
        flags.push_back(flag);
        if (flag & 8)
            for (int repeat = (uint8_t)b[p++]; repeat > 0; repeat--) flags.push_back(flag);
    }
    for (size_t i = 0; i < points; i++) {
        if (flags[i] & 2)
            p += 1;
        else if (!(flags[i] & 16)) {
            put16(b, p, 0x7FFF);
            p += 2;
        }
    }
}

struct Damage {
    const char *name;
    void (*apply)(Font &); // null: Lato as it is
    const char *reason;    // the left-out line's reason begins so; null: kept
    // Puts something under the font's name in place of the font's bytes.
    bool (*place)(const std::string &path) = nullptr;
};

// Every character the main and the symbol font are asked for maps to no
// glyph: the character map holds one subtable whose one segment maps U+FFFF
// to glyph 0.
void map_nothing(Font &f) {
    const uint16_t cmap[] = {0, 1, 3, 1, 0, 12, 4, 24, 0, 2, 2, 0, 0, 0xFFFF, 0, 0xFFFF, 1, 0};
    for (size_t i = 0; i < sizeof cmap / sizeof cmap[0]; i++)
        put16(f.bytes, f.table("cmap").offset + 2 * i, cmap[i]);
}

const Damage kDamages[] = {
    // Cut short inside each table: FreeType would read the glyphs past the
    // cut as empty ones.
    {"cut in glyf",
     [](Font &f) { f.bytes.resize(f.table("glyf").offset + f.table("glyf").length / 2); },
     "cut short: table 'glyf'"},
    {"cut in loca", [](Font &f) { f.bytes.resize(f.table("loca").offset + 10); },
     "cut short: table 'loca'"},
    {"cut in cmap", [](Font &f) { f.bytes.resize(f.table("cmap").offset + 100); },
     "cut short: table 'cmap'"},
    {"cut in head", [](Font &f) { f.bytes.resize(f.table("head").offset + 20); },
     "cut short: table 'head'"},
    // The glyph table.
    {"glyf all 0xFF",
     [](Font &f) {
         f.bytes.replace(f.table("glyf").offset, f.table("glyf").length, f.table("glyf").length,
                         '\xFF');
     },
     "U+0021: invalid composite glyph"},
    {"glyf contour counts 32767",
     [](Font &f) { f.each_simple_glyph([&](size_t at) { put16(f.bytes, at, 0x7FFF); }); },
     "U+0021: "},
    {"glyf last point 65520",
     [](Font &f) {
         f.each_simple_glyph(
             [&](size_t at) { put16(f.bytes, at + 10 + 2 * (be16(f.bytes, at) - 1), 0xFFF0); });
     },
     "U+0021: invalid outline"},
    {"glyf instructions 65535 bytes",
     [](Font &f) {
         f.each_simple_glyph(
             [&](size_t at) { put16(f.bytes, at + 10 + 2 * be16(f.bytes, at), 0xFFFF); });
     },
     "U+0021: "},
    {"glyf outlines 32767 units wide",
     [](Font &f) { f.each_simple_glyph([&](size_t at) { stretch_outline(f, at); }); }, "U+0022: "},
    // The glyph locations.
    {"loca shifted",
     [](Font &f) {
         for (size_t g = 1; g < f.glyph_count(); g++) f.set_location(g, f.location(g) + 6);
     },
     "U+0021: invalid outline"},
    {"loca reversed",
     [](Font &f) {
         std::vector<size_t> at;
         for (size_t g = 0; g <= f.glyph_count(); g++) at.push_back(f.location(g));
         for (size_t g = 0; g <= f.glyph_count(); g++) f.set_location(g, at[f.glyph_count() - g]);
     },
     "U+0024: invalid composite glyph"},
    // Every glyph past the end of the glyph table: FreeType reads them as
    // empty, safely.
    {"loca all past glyf",
     [](Font &f) {
         for (size_t g = 0; g <= f.glyph_count(); g++) f.set_location(g, 0x1FFF0);
     },
     nullptr},
    // The character map: a subtable FreeType cannot trust is dropped, and
    // Lato names no glyphs to make one from.
    {"cmap subtables past the end",
     [](Font &f) {
         const size_t cmap = f.table("cmap").offset;
         for (size_t i = 0; i < be16(f.bytes, cmap + 2); i++)
             put32(f.bytes, cmap + 8 + 8 * i, 0xFFFFFFF0);
     },
     "no Unicode character map"},
    {"cmap segment count 32767",
     [](Font &f) {
         f.each_cmap_subtable([&](size_t at) {
             if (be16(f.bytes, at) == 4) put16(f.bytes, at + 6, 0xFFFE);
         });
     },
     "no Unicode character map"},
    {"cmap range offsets past the end",
     [](Font &f) {
         f.each_cmap_subtable([&](size_t at) {
             if (be16(f.bytes, at) != 4) return;
             const size_t segments = be16(f.bytes, at + 6) / 2;
             for (size_t s = 0; s < segments; s++)
                 put16(f.bytes, at + 16 + 6 * segments + 2 * s, 0xFFFE);
         });
     },
     "no Unicode character map"},
    // The header.
    {"head units per em 0", [](Font &f) { put16(f.bytes, f.table("head").offset + 18, 0); },
     "broken table"},
    {"head units per em 16", [](Font &f) { put16(f.bytes, f.table("head").offset + 18, 16); },
     "size "},
    {"head short locations", [](Font &f) { put16(f.bytes, f.table("head").offset + 50, 0); }, "U+"},
    {"head magic number 0", [](Font &f) { put32(f.bytes, f.table("head").offset + 12, 0); },
     nullptr},
    // Fonts that open but supply none of the characters asked of them: the
    // builder would leave the main font unset.
    {"maxp glyph count 0", [](Font &f) { put16(f.bytes, f.table("maxp").offset + 4, 0); },
     "supplies none of the characters asked of it"},
    {"maxp glyph count 1", [](Font &f) { put16(f.bytes, f.table("maxp").offset + 4, 1); },
     "supplies none of the characters asked of it"},
    {"maxp lost from the table directory",
     [](Font &f) {
         for (size_t i = 0; i < be16(f.bytes, 4); i++)
             if (f.bytes.compare(12 + 16 * i, 4, "maxp") == 0)
                 f.bytes.replace(12 + 16 * i, 4, "xaxp");
     },
     "supplies none of the characters asked of it"},
    {"cmap maps nothing", map_nothing, "supplies none of the characters asked of it"},
    // Files that are no fonts: refused before they are read.
    {"FIFO", nullptr, "not a regular file",
     [](const std::string &path) { return mkfifo(path.c_str(), 0600) == 0; }},
    {"dangling symbolic link", nullptr, "dangling symbolic link",
     [](const std::string &path) { return symlink((path + ".gone").c_str(), path.c_str()) == 0; }},
    {"a gigabyte of zeros", nullptr, "too large: 1073741824 bytes",
     [](const std::string &path) {
         write_text_file(path, "");
         return truncate(path.c_str(), 1L << 30) == 0;
     }},
};

struct Capture {
    std::string err;
    template <typename F>
    explicit Capture(F run) {
        testing::internal::CaptureStderr();
        run();
        err = testing::internal::GetCapturedStderr();
    }
};

TEST(DamagedFonts, AreLeftOutWithTheirLineAndTheAtlasIsBuiltWithoutThem) {
    TempDir dir;
    const std::string lato = read_text_file(kLato);
    ASSERT_GT(lato.size(), 100000u);
    LauncherTheme theme;
    launcher_theme_by_name(&theme, nullptr);
    for (const Damage &damage : kDamages) {
        SCOPED_TRACE(damage.name);
        Font font(lato);
        if (damage.apply) {
            damage.apply(font);
            ASSERT_NE(font.bytes, lato);
        }
        for (const bool merged : {false, true}) {
            SCOPED_TRACE(merged ? "merged" : "main");
            // A file of its own for each use: the line is printed once a run.
            const std::string path =
                dir.file(std::string(damage.name) + (merged ? "-m" : "") + ".ttf");
            if (damage.place)
                ASSERT_TRUE(damage.place(path)) << path;
            else
                write_text_file(path, font.bytes);
            ImGuiWindowFixture ui;
            const Capture run([&] {
                // Merged as the symbol font over the default font, which
                // lacks the dashes and quotes Lato brings.
                if (merged)
                    apply_scale(theme, 1.0f, nullptr, nullptr, path.c_str(), nullptr);
                else
                    apply_scale(theme, 1.0f, path.c_str(), nullptr, nullptr, nullptr);
            });
            const std::string line = "[vxl] font left out: " + path + " (";
            const size_t at = run.err.find(line);
            if (damage.reason) {
                ASSERT_NE(at, std::string::npos) << run.err;
                // As the symbol font the first glyph asked for is U+2010.
                const std::string reason =
                    merged && damage.reason[0] == 'U' ? "U+20" : damage.reason;
                EXPECT_EQ(run.err.compare(at + line.size(), reason.size(), reason), 0) << run.err;
            } else {
                EXPECT_EQ(at, std::string::npos) << run.err;
            }
            // The atlas is built, from the good fonts (or the default font).
            ImFontAtlas *atlas = ImGui::GetIO().Fonts;
            ASSERT_TRUE(atlas->IsBuilt());
            ASSERT_EQ(atlas->Fonts.Size, 1);
            const bool kept = damage.reason == nullptr;
            EXPECT_EQ(atlas->Fonts[0]->ConfigDataCount, merged && kept ? 2 : 1);
            EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback('A'), nullptr);
            ui.frame([] { ImGui::TextUnformatted("Delete Profile"); });
        }
    }
}

} // namespace
