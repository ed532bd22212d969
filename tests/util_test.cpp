// Shared helpers: the text scanners as one table of cases, whole-file reading
// (including what is not a regular file), the byte array's growth and its
// fatal failure, the packed-block lookups on well-formed and malformed
// blocks, and ApplyBps with its target cap.
#include "runtime/util.h"

#include "runtime/crc32.h"
#include "support/patch_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The byte array's failure case asks for an impossible size; let it fail with
// null as it does without the sanitizer, so that Die is reached.
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

// ---- Text: every routine runs over a writable copy of the input and its
// outcome is written as text: tokens end with '|', a null result is "null".

std::string or_null(const char *text) {
    return text ? text : "null";
}

// Splits "left|right" (the table's way of passing two texts).
std::string left_of_bar(const char *text) {
    return std::string(text, strchr(text, '|'));
}
const char *right_of_bar(const char *text) {
    return strchr(text, '|') + 1;
}

std::string run_lines(char *text) {
    std::string out;
    for (char *cursor = text; char *line = NextLineStripComments(&cursor);)
        out += line + std::string("|");
    return out;
}

std::string run_comma_delims(char *text) {
    std::string out;
    for (char *cursor = text; char *token = NextDelim(&cursor, ',');)
        out += token + std::string("|");
    return out;
}

std::string run_quoted(char *text) {
    std::string out;
    char *cursor = text;
    for (int guard = 0; guard < 16; guard++) {
        out += NextPossiblyQuotedString(&cursor) + std::string("|");
        if (!*cursor) break;
    }
    return out;
}

std::string run_key_value(char *text) {
    char *value = SplitKeyValue(text);
    return value ? "[" + std::string(text) + "][" + value + "]" : "null";
}

std::string run_parse_bool(char *text) {
    bool from_false = false, from_true = true;
    bool ok = ParseBool(text, &from_false);
    bool ok_again = ParseBool(text, &from_true);
    std::string out = ok ? "ok " : "no ";
    if (ok != ok_again) return "inconsistent";
    if (!ok)
        out += from_false == false && from_true == true ? "untouched" : "stored";
    else
        out += from_false == from_true ? (from_false ? "1" : "0") : "inconsistent";
    return out + (ParseBool(text, nullptr) ? " value 1" : " value 0");
}

std::string run_equals_no_case(char *text) {
    return StringEqualsNoCase(left_of_bar(text).c_str(), right_of_bar(text)) ? "equal" : "differ";
}

std::string run_starts_with_no_case(char *text) {
    std::string left = left_of_bar(text);
    return or_null(StringStartsWithNoCase(left.c_str(), right_of_bar(text)));
}

std::string run_skip_prefix(char *text) {
    std::string left = left_of_bar(text);
    return or_null(SkipPrefix(left.c_str(), right_of_bar(text)));
}

std::string run_replace_filename(char *text) {
    char *path = ReplaceFilenameWithNewPath(left_of_bar(text).c_str(), right_of_bar(text));
    std::string out = path;
    free(path);
    return out;
}

struct TextCase {
    const char *routine;
    std::string (*run)(char *text);
    const char *input;
    const char *expected;
};

const TextCase kTextCases[] = {
    {"lines", run_lines, "key = value   # comment\r\nnext", "key = value|next|"},
    {"lines", run_lines, "  a\t\n\n# only a comment\nb\r\r \t", "a|||b|"},
    {"lines", run_lines, "last line ends\n", "last line ends||"},
    {"lines", run_lines, "", "|"},
    {"delims", run_comma_delims, " a,\tb ,c", "a|b |c|"},
    {"delims", run_comma_delims, ",", "||"},
    {"quoted", run_quoted, "\"my file.txt\" next", "my file.txt|next|"},
    {"quoted", run_quoted, "  plain\t  \"open quote", "plain|open quote|"},
    {"quoted", run_quoted, "\"\" x", "|x|"},
    {"quoted", run_quoted, "   ", "|"},
    {"key value", run_key_value, "name \t= value", "[name][value]"},
    {"key value", run_key_value, "a = b = c", "[a][b = c]"},
    {"key value", run_key_value, "k=", "[k][]"},
    {"key value", run_key_value, " =x", "[][x]"},
    {"key value", run_key_value, "no equals sign", "null"},
    {"bool", run_parse_bool, "On", "ok 1 value 1"},
    {"bool", run_parse_bool, "YES", "ok 1 value 1"},
    {"bool", run_parse_bool, "tRuE", "ok 1 value 1"},
    {"bool", run_parse_bool, "1", "ok 1 value 1"},
    {"bool", run_parse_bool, "OFF", "ok 0 value 0"},
    {"bool", run_parse_bool, "No", "ok 0 value 0"},
    {"bool", run_parse_bool, "False", "ok 0 value 0"},
    {"bool", run_parse_bool, "0", "ok 0 value 0"},
    {"bool", run_parse_bool, "2", "no untouched value 0"},
    {"bool", run_parse_bool, "", "no untouched value 0"},
    {"bool", run_parse_bool, "onx", "no untouched value 0"},
    {"bool", run_parse_bool, "yes ", "no untouched value 0"},
    {"bool", run_parse_bool, "\x11", "no untouched value 0"}, // '1' with its case bit cleared
    {"equals", run_equals_no_case, "Hello|hELLO", "equal"},
    {"equals", run_equals_no_case, "ab|abc", "differ"},
    {"equals", run_equals_no_case, "[|{", "differ"}, // differ only in the case bit
    {"equals", run_equals_no_case, "@|`", "differ"},
    {"starts", run_starts_with_no_case, "Controller.1|controller.", "1"},
    {"starts", run_starts_with_no_case, "abc|", "abc"},
    {"starts", run_starts_with_no_case, "ab|abc", "null"},
    {"starts", run_starts_with_no_case, "X[|x{", "null"},
    {"prefix", run_skip_prefix, "Controller.1|Controller.", "1"},
    {"prefix", run_skip_prefix, "controller.1|Controller.", "null"},
    {"prefix", run_skip_prefix, "abc|", "abc"},
    {"filename", run_replace_filename, "dir/sub/old.cfg|new.png", "dir/sub/new.png"},
    {"filename", run_replace_filename, "C:\\dir\\old.cfg|new.png", "C:\\dir\\new.png"},
    {"filename", run_replace_filename, "a/b\\c|n", "a/b\\n"},
    {"filename", run_replace_filename, "a\\b/c|n", "a\\b/n"},
    {"filename", run_replace_filename, "old.cfg|new.png", "new.png"},
    {"filename", run_replace_filename, "dir/|n", "dir/n"},
    {"filename", run_replace_filename, "a.ini|a-name-much-longer-than-the-path-it-replaces.ini",
     "a-name-much-longer-than-the-path-it-replaces.ini"},
};

TEST(Util, TextRoutines) {
    for (const TextCase &c : kTextCases) {
        std::string text = c.input;
        EXPECT_EQ(c.run(text.data()), c.expected) << c.routine << " on \"" << c.input << "\"";
    }
}

TEST(Util, NullCursorsGiveNull) {
    char *cursor = nullptr;
    EXPECT_EQ(NextDelim(&cursor, ','), nullptr);
    EXPECT_EQ(NextLineStripComments(&cursor), nullptr);
}

TEST(Util, StrSetReplacesAndFrees) {
    char *slot = nullptr;
    char text[] = "first";
    StrSet(&slot, text);
    text[0] = 'X'; // the slot holds a copy
    EXPECT_STREQ(slot, "first");
    StrSet(&slot, "second");
    EXPECT_STREQ(slot, "second");
    StrSet(&slot, nullptr); // the leak checker catches a copy left behind
    EXPECT_EQ(slot, nullptr);
}

// ---- Byte array

TEST(Util, ByteArrayGrowsByHalfPlusEightAndKeepsData) {
    ByteArray array = {};
    ByteArray_Resize(&array, 1);
    EXPECT_EQ(array.size, 1u);
    EXPECT_EQ(array.capacity, 8u); // max(1, 0 + 0 + 8)
    array.data[0] = 0xA5;

    Bytes more = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ByteArray_AppendData(&array, more.data(), more.size());
    EXPECT_EQ(array.size, 11u);
    EXPECT_EQ(array.capacity, 20u); // max(11, 8 + 4 + 8)

    ByteArray_Resize(&array, 5); // shrinking keeps the capacity and the bytes
    EXPECT_EQ(array.capacity, 20u);
    ByteArray_Resize(&array, 100);
    EXPECT_EQ(array.capacity, 100u); // max(100, 20 + 10 + 8)
    EXPECT_EQ(Bytes(array.data, array.data + 5), (Bytes{0xA5, 1, 2, 3, 4}));

    ByteArray_AppendData(&array, more.data(), 0);
    EXPECT_EQ(array.size, 100u);
    ByteArray_Destroy(&array);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.size, 0u);
}

TEST(UtilDeathTest, ByteArrayThatCannotGrowEndsTheProgram) {
    ByteArray array = {};
    ByteArray_Resize(&array, 4);
    EXPECT_EXIT(ByteArray_Resize(&array, UINT64_MAX - 1), testing::ExitedWithCode(1),
                "Error: memory allocation failed");
    EXPECT_EXIT(ByteArray_AppendData(&array, array.data, UINT64_MAX - 1),
                testing::ExitedWithCode(1), "Error: memory allocation failed");
    ByteArray_Destroy(&array);
}

// ---- Packed data blocks

void put_le(Bytes *out, uint64_t value, int count) {
    for (int i = 0; i < count; i++) out->push_back((uint8_t)(value >> (8 * i)));
}

// A block of elements behind an offset table (16- or 32-bit entries), ending
// in the descriptor word; with `remap`, the index remapping table and the
// element count come before it.
Bytes packed_block(const std::vector<std::string> &elements, int width,
                   const std::vector<uint16_t> &remap = {}) {
    Bytes block;
    size_t count = elements.size() - 1, end = 0;
    for (size_t i = 0; i < count; i++) put_le(&block, end += elements[i].size(), width);
    for (const std::string &e : elements) block.insert(block.end(), e.begin(), e.end());
    uint16_t descriptor = (uint16_t)((width == 2 ? 0x8000 : 0) | (count & 0xFFF));
    if (!remap.empty()) {
        for (uint16_t entry : remap) put_le(&block, entry, count < 256 ? 1 : 2);
        put_le(&block, count, 2);
        descriptor = (uint16_t)((width == 2 ? 0xC000 : 0x4000) | (remap.size() - 1));
    }
    put_le(&block, descriptor, 2);
    return block;
}

std::string element(const Bytes &block, size_t index) {
    Bytes exact(block); // exactly sized, so a read past either end is caught
    MemBlk found = {exact.data(), 1};
    FindIndexInMemblk(&found, MemBlk{exact.data(), exact.size()}, index);
    if (!found.ptr) return found.size == 0 ? "none" : "none with a size";
    return std::string((const char *)found.ptr, found.size);
}

TEST(Util, FindIndexInMemblk) {
    const std::vector<std::string> abc = {"ab", "cde", "", "fg"};
    for (int width : {2, 4}) {
        Bytes block = packed_block(abc, width);
        EXPECT_EQ(element(block, 0), "ab");
        EXPECT_EQ(element(block, 1), "cde");
        EXPECT_EQ(element(block, 2), "");
        EXPECT_EQ(element(block, 3), "fg"); // the last runs to the descriptor
        EXPECT_EQ(element(block, 4), "none");
    }
    EXPECT_EQ(element(packed_block({"whole"}, 2), 0), "whole");
    EXPECT_EQ(element(packed_block({"whole"}, 2), 1), "none");

    // Remapped through a byte table (fewer than 256 elements).
    Bytes remapped = packed_block(abc, 2, {3, 0, 1});
    EXPECT_EQ(element(remapped, 0), "fg");
    EXPECT_EQ(element(remapped, 1), "ab");
    EXPECT_EQ(element(remapped, 2), "cde");
    EXPECT_EQ(element(remapped, 3), "none");                  // beyond the remap table
    EXPECT_EQ(element(packed_block(abc, 2, {4}), 0), "none"); // remapped past the count

    // Remapped through a 16-bit table (256 elements or more).
    std::vector<std::string> many;
    for (int i = 0; i < 300; i++) many.push_back(std::string(1, (char)('a' + i % 26)));
    Bytes wide = packed_block(many, 2, {299, 27});
    EXPECT_EQ(element(wide, 0), std::string(1, (char)('a' + 299 % 26)));
    EXPECT_EQ(element(wide, 1), "b");
}

TEST(Util, FindIndexInMemblkRefusesMalformedBlocks) {
    const std::vector<std::string> abc = {"ab", "cde", "fg"};
    Bytes decreasing = packed_block(abc, 2);
    decreasing[2] = 1; // element 1 ends before it starts
    Bytes beyond = packed_block(abc, 2);
    beyond[2] = 60;                                   // element 1 ends past the data
    Bytes oversized_table = {0x10, 0x00, 0xFF, 0x8F}; // 0xFFF entries in 4 bytes
    // Remap tables one entry too long for the block: their first entry would
    // lie before the block's start.
    Bytes byte_remap = {0x00, 0x00, 0x00, 0x40};    // count 0, 1 entry, 4 bytes
    Bytes word_remap = {0, 0x00, 0x01, 0x00, 0x40}; // count 256, one 2-byte entry, 5 bytes
    struct Case {
        const char *what;
        Bytes block;
        size_t index;
    } cases[] = {
        {"empty", {}, 0},
        {"one byte", {0}, 0},
        {"end before start", decreasing, 1},
        {"end beyond data", beyond, 1},
        {"table larger than block", oversized_table, 0},
        {"byte remap table past the start", byte_remap, 0},
        {"word remap table past the start", word_remap, 0},
        {"remap without count", {0x00, 0x40}, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(element(c.block, c.index), "none") << c.what;
}

TEST(Util, FindAddrInMemblk) {
    // Keys $008000, $018000 and $7E0000 with base offsets 20, 30 and 40
    // into a 50-byte block.
    Bytes block;
    put_le(&block, 3, 2);
    for (uint32_t key : {0x008000u, 0x018000u, 0x7E0000u}) put_le(&block, key, 3);
    for (uint32_t base : {20u, 30u, 40u}) put_le(&block, base, 3);
    block.resize(50, 0xEE);
    MemBlk blk = {block.data(), block.size()};
    const uint8_t *start = block.data();
    struct Case {
        uint32_t address;
        long offset; // -1: nothing
    } cases[] = {
        {0x007FFF, -1}, {0x008000, 20}, {0x008009, 29}, {0x017FFF, -1}, // 20 + $7FFF: outside
        {0x018000, 30}, {0x018005, 35}, {0x7E0000, 40}, {0x7E0009, 49}, {0x7E000A, -1},
    };
    for (const Case &c : cases) {
        const uint8_t *found = FindAddrInMemblk(blk, c.address);
        EXPECT_EQ(found ? found - start : -1, c.offset) << std::hex << c.address;
    }
    EXPECT_EQ(FindAddrInMemblk(MemBlk{block.data(), 2 + 6 * 3 - 1}, 0x008000), nullptr);
    Bytes no_keys = {0, 0, 1, 2};
    EXPECT_EQ(FindAddrInMemblk(MemBlk{no_keys.data(), no_keys.size()}, 0), nullptr);
    EXPECT_EQ(FindAddrInMemblk(MemBlk{block.data(), 1}, 0x008000), nullptr);
}

// ---- ApplyBps

TEST(Util, ApplyBpsBuildsTheTarget) {
    const Bytes source = {10, 20, 30, 40, 50};
    const Bytes target = {10, 20, 7, 50, 40, 10, 20, 7};
    auto writer = [](const std::string &metadata) {
        BpsPatch p(5, 8, metadata);
        p.source_read(2).target_read({7}).source_copy(4, 1).source_copy(-2, 1).target_copy(0, 3);
        return p;
    };
    for (const char *metadata : {"", "author=someone"}) {
        Bytes patch = writer(metadata).finish(source, target);
        size_t size = 0;
        uint8_t *image = ApplyBps(source.data(), source.size(), patch.data(), patch.size(), &size);
        ASSERT_NE(image, nullptr) << metadata;
        EXPECT_EQ(Bytes(image, image + size), target) << metadata;
        free(image);
    }

    Bytes wrong_source = writer("").finish(crc32_compute(source.data(), 4),
                                           crc32_compute(target.data(), target.size()));
    size_t size = 99;
    EXPECT_EQ(ApplyBps(source.data(), 5, wrong_source.data(), wrong_source.size(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    Bytes ips = IpsPatch().finish();
    EXPECT_EQ(ApplyBps(source.data(), 5, ips.data(), ips.size(), nullptr), nullptr);
}

TEST(Util, ApplyBpsCapsTheTargetAt16MiB) {
    // One byte then a target copy that repeats it: a tiny patch for a target
    // of exactly the cap, and the same one byte longer.
    const Bytes source = {1};
    for (uint64_t target_size :
         {(uint64_t)kApplyBpsTargetLimit, (uint64_t)kApplyBpsTargetLimit + 1}) {
        Bytes target(target_size, 0x5A);
        Bytes patch = BpsPatch(1, target_size)
                          .target_read({0x5A})
                          .target_copy(0, target_size - 1)
                          .finish(source, target);
        size_t size = 0;
        uint8_t *image = ApplyBps(source.data(), 1, patch.data(), patch.size(), &size);
        if (target_size <= (uint64_t)kApplyBpsTargetLimit) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(size, target_size);
            EXPECT_TRUE(memcmp(image, target.data(), size) == 0);
        } else {
            EXPECT_EQ(image, nullptr);
        }
        free(image);
    }
}

} // namespace
