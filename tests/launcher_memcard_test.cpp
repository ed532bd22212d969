// The memory-card formatter over real files: the layout of a new card
// frame by frame, replacing an older card, and failures that must leave an
// older card whole (no folder, a file-size limit that cuts the write short).
#include "launcher/launcher_memcard.h"

#include "support/host_files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

namespace {

const int kFrames = kVirelMemcardBlockSize / kVirelMemcardFrameSize; // 64

std::string frame_of(const std::string &card, int index) {
    return card.substr((size_t)index * kVirelMemcardFrameSize, kVirelMemcardFrameSize);
}

int entries_in(const std::string &folder) {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        count++;
    }
    return count;
}

TEST(LauncherMemcard, NewCardLayout) {
    TempDir dir;
    std::string path = dir.file("card1.mcd");
    ASSERT_EQ(virel_memcard_format_file(path.c_str()), 0);
    std::string card = read_text_file(path);
    ASSERT_EQ(card.size(), (size_t)kVirelMemcardSize);
    const uint8_t *bytes = (const uint8_t *)card.data();

    // Every frame of block 0 ends with the exclusive-or of its other bytes.
    for (int f = 0; f < kFrames; f++) {
        const uint8_t *frame = bytes + f * kVirelMemcardFrameSize;
        uint8_t sum = 0;
        for (int i = 0; i < kVirelMemcardFrameSize - 1; i++) sum ^= frame[i];
        EXPECT_EQ(frame[kVirelMemcardFrameSize - 1], sum) << "frame " << f;
    }

    // The frames as laid out: {first frame, last frame, bytes set to a
    // value (offset, count, value), checksum}; every other byte is zero.
    struct Bytes {
        int at, count;
        uint8_t value;
    };
    struct Case {
        const char *name;
        int first, last;
        std::vector<Bytes> set;
        uint8_t checksum;
    } cases[] = {
        {"header", 0, 0, {{0, 1, 'M'}, {1, 1, 'C'}}, 0x0E},
        {"directory", 1, 15, {{0, 1, 0xA0}, {8, 2, 0xFF}}, 0xA0},
        {"broken sectors", 16, 35, {{0, 4, 0xFF}, {8, 2, 0xFF}}, 0x00},
        {"unused", 36, 62, {}, 0x00},
        {"header copy", 63, 63, {{0, 1, 'M'}, {1, 1, 'C'}}, 0x0E},
    };
    for (const Case &c : cases) {
        for (int f = c.first; f <= c.last; f++) {
            SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(f));
            std::string expected(kVirelMemcardFrameSize, '\0');
            for (const Bytes &b : c.set) memset(&expected[b.at], b.value, b.count);
            expected[kVirelMemcardFrameSize - 1] = (char)c.checksum;
            EXPECT_TRUE(frame_of(card, f) == expected);
        }
    }
    EXPECT_EQ(frame_of(card, 63), frame_of(card, 0));

    // Blocks 1..15 are all 0xFF.
    EXPECT_EQ(card.find_first_not_of('\xFF', kVirelMemcardBlockSize), std::string::npos);
}

TEST(LauncherMemcard, ReplacesAnOlderFile) {
    TempDir dir;
    std::string path = dir.file("card.mcd");
    write_text_file(path, std::string(200000, 'x'));
    ASSERT_EQ(virel_memcard_format_file(path.c_str()), 0);
    std::string card = read_text_file(path);
    EXPECT_EQ(card.size(), (size_t)kVirelMemcardSize);
    EXPECT_EQ(card.substr(0, 2), "MC");
    EXPECT_EQ(entries_in(dir.path()), 1);
}

TEST(LauncherMemcard, EmptyOrNullPathCreatesNothing) {
    TempDir dir;
    ChildOptions options;
    options.cwd = dir.path();
    ChildRun run = run_child_function(options, [] {
        return virel_memcard_format_file("") == -1 && virel_memcard_format_file(nullptr) == -1 ? 0
                                                                                               : 1;
    });
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(entries_in(dir.path()), 0);
}

TEST(LauncherMemcard, FailedWritesLeaveTheOldCardWhole) {
    TempDir dir;
    EXPECT_EQ(virel_memcard_format_file(dir.file("missing/card.mcd").c_str()), -1);
    EXPECT_FALSE(file_exists(dir.file("missing")));

    // A file-size limit below the card's size cuts the write short.
    std::string path = dir.file("card.mcd");
    write_text_file(path, "old card");
    ChildRun run = run_child_function(ChildOptions(), [&] {
        signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        struct rlimit limit = {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return virel_memcard_format_file(path.c_str()) == -1 ? 0 : 1;
    });
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "Not saved: " + path +
                           " could not be written (File too large); the file is left as it is\n");
    EXPECT_EQ(read_text_file(path), "old card");
    EXPECT_EQ(entries_in(dir.path()), 1); // no partial file beside it
}

} // namespace
