// Colour emoji: the cluster scanner over a table of texts, the flag sheet
// from PNG files the test writes, and the system renderer drawing the real
// colour emoji font.
#include "launcher/redava_emoji.h"

#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Clusters = std::vector<std::pair<size_t, size_t>>;

// Every cluster of the text, scanning on from the end of the previous one.
Clusters scan_all(const std::string &text) {
    Clusters found;
    size_t offset = 0, start = 0, length = 0;
    while (redava_emoji_scan(text.data(), text.size(), offset, &start, &length)) {
        found.push_back({start, length});
        offset = start + length;
    }
    return found;
}

const std::string kGrin = "\xF0\x9F\x98\x80";      // U+1F600
const std::string kHeart = "\xE2\x9D\xA4";         // U+2764
const std::string kSelector = "\xEF\xB8\x8F";      // U+FE0F
const std::string kJoiner = "\xE2\x80\x8D";        // U+200D
const std::string kFire = "\xF0\x9F\x94\xA5";      // U+1F525
const std::string kKeycap = "\xE2\x83\xA3";        // U+20E3
const std::string kMedium = "\xF0\x9F\x8F\xBD";    // U+1F3FD
const std::string kThumb = "\xF0\x9F\x91\x8D";     // U+1F44D
const std::string kBlackFlag = "\xF0\x9F\x8F\xB4"; // U+1F3F4
const std::string kCancelTag = "\xF3\xA0\x81\xBF"; // U+E007F
const std::string kHeartOnFire = kHeart + kSelector + kJoiner + kFire;

// U+E0020 + c for a lower-case tag letter.
std::string tag(char c) {
    unsigned cp = 0xE0000 + (unsigned char)c;
    std::string s(4, '\0');
    s[0] = (char)(0xF0 | (cp >> 18));
    s[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    s[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    s[3] = (char)(0x80 | (cp & 0x3F));
    return s;
}

// The regional indicator of an upper-case letter.
std::string indicator(char letter) {
    return std::string("\xF0\x9F\x87") + (char)(0xA6 + (letter - 'A'));
}

TEST(RedavaEmoji, ScannerFindsClusters) {
    std::string man = "\xF0\x9F\x91\xA8", woman = "\xF0\x9F\x91\xA9", girl = "\xF0\x9F\x91\xA7";
    std::string gbeng = tag('g') + tag('b') + tag('e') + tag('n') + tag('g');
    struct Case {
        const char *what;
        std::string text;
        Clusters want;
    } cases[] = {
        {"emoji between letters", "a" + kGrin + "b", {{1, 4}}},
        {"text-style heart alone", kHeart, {}},
        {"heart with selector", kHeart + kSelector, {{0, 6}}},
        {"heart on fire", kHeartOnFire, {{0, 13}}},
        {"family", man + kJoiner + woman + kJoiner + girl, {{0, 18}}},
        {"trailing joiner", man + kJoiner, {{0, 4}}},
        {"joiner before a letter", man + kJoiner + "x", {{0, 4}}},
        {"thumb with two tones", kThumb + kMedium + kMedium, {{0, 8}, {8, 4}}},
        {"two tones", kMedium + kMedium, {{0, 4}, {4, 4}}},
        {"digit alone", "5", {}},
        {"keycap", "5" + kSelector + kKeycap, {{0, 7}}},
        {"keycap without selector", "#" + kKeycap, {{0, 4}}},
        {"digit with selector only", "5" + kSelector, {}},
        {"tag sequence", kBlackFlag + gbeng + kCancelTag, {{0, 28}}},
        {"tags without cancel", kBlackFlag + gbeng, {{0, 4}}},
        {"four indicators",
         indicator('U') + indicator('S') + indicator('J') + indicator('P'),
         {{0, 8}, {8, 8}}},
        {"lone indicator", "x" + indicator('U'), {{1, 4}}},
        {"bad byte first", "\xFF" + kGrin, {{1, 4}}},
        {"cut sequence", kGrin.substr(0, 3) + "a", {}},
        {"two-byte symbol with selector and tone", "\xC2\xA9" + kSelector + kMedium, {{0, 9}}},
        {"two-byte symbol alone", "\xC2\xA9", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(scan_all(c.text), c.want) << c.what;

    size_t start = 99, length = 99;
    std::string two = kGrin + kGrin;
    ASSERT_EQ(redava_emoji_scan(two.data(), two.size(), 1, &start, &length), 1);
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(redava_emoji_scan(two.data(), two.size(), 8, &start, &length), 0);
    EXPECT_EQ(redava_emoji_scan(nullptr, 4, 0, &start, &length), 0);
    EXPECT_EQ(redava_emoji_scan(two.data(), two.size(), 0, nullptr, &length), 0);
}

TEST(RedavaEmoji, FlagCodeNeedsExactlyOnePair) {
    char first = 0, second = 0;
    std::string us = indicator('U') + indicator('S');
    ASSERT_EQ(redava_emoji_flags_code(us.data(), us.size(), &first, &second), 1);
    EXPECT_EQ(first, 'U');
    EXPECT_EQ(second, 'S');
    std::string az = indicator('A') + indicator('Z');
    ASSERT_EQ(redava_emoji_flags_code(az.data(), az.size(), nullptr, &second), 1);
    EXPECT_EQ(second, 'Z');
    EXPECT_EQ(redava_emoji_flags_code(us.data(), 7, &first, &second), 0);
    std::string three = us + indicator('J');
    EXPECT_EQ(redava_emoji_flags_code(three.data(), three.size(), &first, &second), 0);
    std::string mixed = indicator('U') + kGrin;
    EXPECT_EQ(redava_emoji_flags_code(mixed.data(), mixed.size(), &first, &second), 0);
    EXPECT_EQ(redava_emoji_flags_code(nullptr, 8, &first, &second), 0);
}

// A sheet of width x height pixels, all transparent except the cells given.
struct Sheet {
    int width, height;
    std::vector<unsigned char> rgba;
    Sheet(int w, int h) : width(w), height(h), rgba((size_t)w * h * 4, 0) {}
    unsigned char *at(int x, int y) { return &rgba[((size_t)y * width + x) * 4]; }
    // Pixel (x, y) of the cell of row `first`, column `second`.
    unsigned char *cell(char first, char second, int x, int y) {
        int cw = width / 26, ch = height / 26;
        return at((second - 'A') * cw + x, (first - 'A') * ch + y);
    }
    std::string write(const TempDir &dir, const char *name) const {
        std::string path = dir.file(name);
        EXPECT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0);
        return path;
    }
};

void set(unsigned char *p, int r, int g, int b, int a) {
    p[0] = (unsigned char)r;
    p[1] = (unsigned char)g;
    p[2] = (unsigned char)b;
    p[3] = (unsigned char)a;
}

// A 260 x 260 sheet (10 x 10 cells) with a US cell whose every pixel differs
// and a JP cell holding one faint pixel.
Sheet us_sheet() {
    Sheet sheet(260, 260);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) set(sheet.cell('U', 'S', x, y), x * 20, y * 20, 100, 255);
    // The top-left 2 x 2 box: two opaque colours beside two transparent
    // pixels whose colour must not count.
    set(sheet.cell('U', 'S', 0, 0), 200, 0, 0, 255);
    set(sheet.cell('U', 'S', 1, 0), 0, 200, 0, 255);
    set(sheet.cell('U', 'S', 0, 1), 0, 0, 255, 0);
    set(sheet.cell('U', 'S', 1, 1), 0, 0, 255, 0);
    set(sheet.cell('J', 'P', 9, 9), 1, 1, 1, 1);
    return sheet;
}

TEST(RedavaEmoji, FlagSheetLoadsOnlyWhole26By26Grids) {
    TempDir dir;
    Sheet good = us_sheet();
    ASSERT_EQ(redava_emoji_flags_load(good.write(dir, "flags.png").c_str()), 1);
    EXPECT_EQ(redava_emoji_flags_available(), 1);
    EXPECT_EQ(redava_emoji_flags_has('U', 'S'), 1);
    EXPECT_EQ(redava_emoji_flags_has('u', 's'), 1);
    EXPECT_EQ(redava_emoji_flags_has('J', 'P'), 1);
    EXPECT_EQ(redava_emoji_flags_has('S', 'U'), 0);
    EXPECT_EQ(redava_emoji_flags_has('A', 'A'), 0);
    EXPECT_EQ(redava_emoji_flags_has('1', 'S'), 0);

    // Refused images leave the sheet in place.
    Sheet wrong(260, 250), small(25, 25);
    EXPECT_EQ(redava_emoji_flags_load(wrong.write(dir, "wrong.png").c_str()), 0);
    EXPECT_EQ(redava_emoji_flags_load(small.write(dir, "small.png").c_str()), 0);
    write_text_file(dir.file("text.png"), "not an image");
    EXPECT_EQ(redava_emoji_flags_load(dir.file("text.png").c_str()), 0);
    EXPECT_EQ(redava_emoji_flags_load(dir.file("missing.png").c_str()), 0);
    EXPECT_EQ(redava_emoji_flags_load(""), 0);
    EXPECT_EQ(redava_emoji_flags_load(nullptr), 0);
    EXPECT_EQ(redava_emoji_flags_has('U', 'S'), 1);

    // The smallest sheet has cells of one pixel; it replaces the earlier one.
    Sheet tiny(26, 26);
    set(tiny.cell('A', 'B', 0, 0), 9, 9, 9, 255);
    ASSERT_EQ(redava_emoji_flags_load(tiny.write(dir, "tiny.png").c_str()), 1);
    EXPECT_EQ(redava_emoji_flags_has('A', 'B'), 1);
    EXPECT_EQ(redava_emoji_flags_has('U', 'S'), 0);
}

TEST(RedavaEmoji, FlagRenderBoxFiltersTheCell) {
    TempDir dir;
    Sheet sheet = us_sheet();
    ASSERT_EQ(redava_emoji_flags_load(sheet.write(dir, "flags.png").c_str()), 1);

    // Twice the cell's size: every source pixel covers a 2 x 2 block.
    RedavaEmojiImage image;
    ASSERT_EQ(redava_emoji_flags_render('u', 's', 20, &image), 1);
    ASSERT_EQ(image.width, 20);
    ASSERT_EQ(image.height, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const unsigned char *src = sheet.cell('U', 'S', x / 2, y / 2);
            const unsigned char *dst = image.pixels + ((size_t)y * 20 + x) * 4;
            if (src[3] == 0) {
                EXPECT_EQ(std::vector<int>(dst, dst + 4), std::vector<int>({0, 0, 0, 0}))
                    << x << "," << y;
            } else {
                EXPECT_EQ(std::vector<int>(dst, dst + 4),
                          std::vector<int>({src[0], src[1], src[2], src[3]}))
                    << x << "," << y;
            }
        }
    redava_emoji_free(&image);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.pixels, nullptr);

    // Half the size: the top-left box averages its opaque pixels' colours,
    // and its alpha is the share of coverage.
    ASSERT_EQ(redava_emoji_flags_render('U', 'S', 5, &image), 1);
    ASSERT_EQ(image.width, 5);
    EXPECT_EQ(std::vector<int>(image.pixels, image.pixels + 4),
              std::vector<int>({100, 100, 0, 128}));
    redava_emoji_free(&image);

    // The drawn flag is what the cluster renderer gives for the pair.
    std::string us = indicator('U') + indicator('S');
    RedavaEmojiImage direct, via_render;
    ASSERT_EQ(redava_emoji_flags_render('U', 'S', 13, &direct), 1);
    ASSERT_EQ(redava_emoji_render(us.data(), us.size(), 13, &via_render), 1);
    ASSERT_EQ(via_render.width, direct.width);
    ASSERT_EQ(via_render.height, 13);
    EXPECT_EQ(memcmp(via_render.pixels, direct.pixels, (size_t)direct.width * 13 * 4), 0);
    redava_emoji_free(&direct);
    redava_emoji_free(&via_render);

    image.width = 7;
    EXPECT_EQ(redava_emoji_flags_render('A', 'A', 20, &image), 0);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(redava_emoji_flags_render('U', 'S', 0, &image), 0);
    EXPECT_EQ(redava_emoji_flags_render('U', '!', 20, &image), 0);
    EXPECT_EQ(redava_emoji_flags_render('U', 'S', 20, nullptr), 0);
}

// The share of visible pixels, and whether some of them are clearly
// coloured (not grey).
struct Look {
    int visible = 0;
    int coloured = 0;
    bool hidden_colour = false; // a colour under alpha 0
};

Look look_at(const RedavaEmojiImage &image) {
    Look look;
    for (int i = 0; i < image.width * image.height; ++i) {
        const unsigned char *p = image.pixels + (size_t)i * 4;
        if (p[3] == 0) {
            if (p[0] || p[1] || p[2]) look.hidden_colour = true;
            continue;
        }
        ++look.visible;
        int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        if (p[3] > 200 && hi - lo > 80) ++look.coloured;
    }
    return look;
}

// Renders `text` at `size` pixels and checks that it is one glyph: `size`
// high, about as wide, mostly visible, with no colour under transparent
// pixels, and (when `coloured`) a good share of clearly coloured pixels.
void expect_one_glyph(const std::string &text, int size, const char *what, bool coloured = true) {
    RedavaEmojiImage image;
    ASSERT_EQ(redava_emoji_render(text.data(), text.size(), size, &image), 1) << what;
    EXPECT_EQ(image.height, size) << what;
    EXPECT_GE(image.width, size * 4 / 5) << what;
    EXPECT_LE(image.width, size * 5 / 4) << what;
    Look look = look_at(image);
    EXPECT_GT(look.visible, size * size / 3) << what;
    if (coloured) {
        EXPECT_GT(look.coloured, size * size / 8) << what;
    }
    EXPECT_FALSE(look.hidden_colour) << what;
    redava_emoji_free(&image);
}

TEST(RedavaEmoji, SystemRendererDrawsTheColourFont) {
    ASSERT_EQ(redava_emoji_backend_available(), 1)
        << "the colour emoji font (fonts-noto-color-emoji) is missing";
    EXPECT_STREQ(redava_emoji_backend_name(), "freetype");

    expect_one_glyph(kGrin, 32, "grinning face");
    // Joined, the heart and the fire are the font's one glyph for the
    // sequence; side by side they are two.
    expect_one_glyph(kHeartOnFire, 32, "heart on fire");
    std::string apart = kHeart + kSelector + kFire;
    RedavaEmojiImage image;
    ASSERT_EQ(redava_emoji_render(apart.data(), apart.size(), 32, &image), 1);
    EXPECT_GE(image.width, 60);
    redava_emoji_free(&image);
    expect_one_glyph("5" + kSelector + kKeycap, 64, "keycap (grey and white)", false);
}

TEST(RedavaEmoji, FlagMissingFromTheSheetFallsBackToTheFont) {
    TempDir dir;
    Sheet sheet = us_sheet();
    ASSERT_EQ(redava_emoji_flags_load(sheet.write(dir, "flags.png").c_str()), 1);
    ASSERT_EQ(redava_emoji_flags_has('F', 'R'), 0);
    expect_one_glyph(indicator('F') + indicator('R'), 24, "flag of France");
}

TEST(RedavaEmoji, RenderRefusesWhatItCannotDraw) {
    struct Case {
        const char *what;
        std::string text;
        int size;
    } cases[] = {
        {"joiner alone", kJoiner, 32},
        {"blank", " ", 32},
        {"letter the font lacks", "a", 32},
        {"size 0", kGrin, 0},
        {"over 1024 pixels high", kGrin, 1025},
        {"over 1024 pixels wide", kGrin + kGrin + kGrin + kGrin, 300},
    };
    for (const Case &c : cases) {
        RedavaEmojiImage image;
        image.width = 5;
        image.pixels = nullptr;
        EXPECT_EQ(redava_emoji_render(c.text.data(), c.text.size(), c.size, &image), 0) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
    RedavaEmojiImage image;
    EXPECT_EQ(redava_emoji_render(kGrin.data(), 0, 32, &image), 0);
    EXPECT_EQ(redava_emoji_render(nullptr, 4, 32, &image), 0);
    EXPECT_EQ(redava_emoji_render(kGrin.data(), kGrin.size(), 32, nullptr), 0);
    ASSERT_EQ(redava_emoji_render(kGrin.data(), kGrin.size(), 960, &image), 1);
    EXPECT_EQ(image.height, 960);
    EXPECT_LE(image.width, 1024);
    redava_emoji_free(&image);
    redava_emoji_free(nullptr);

    EXPECT_EQ(redava_emoji_render_freetype(), 0);
    EXPECT_STREQ(redava_emoji_freetype_name(), "none");
}

} // namespace
