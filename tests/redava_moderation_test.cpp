// The moderation list over real moderation.ini files in temporary folders:
// what a load reads, the exact written form, the table edits, the blocked
// list, and ids and labels that must not change the file's structure.
#include "launcher/redava_moderation.h"

#include "support/host_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// The exact text every save writes before any section. Later tests compare whole files against it
// plus the expected sections, so it must match the module's header byte for byte; the missing-file
// test also pins its length at 561 bytes.
const char kHeader[] = "# Players you have chosen not to hear from, or not to meet.\n"
                       "#\n"
                       "# The key on the left is an opaque account id from the lobby server.\n"
                       "# The name on the right is only a LABEL, so this file is readable --\n"
                       "# it is never matched on, and it is whatever the player was last\n"
                       "# called. Renaming does not escape this list, and nobody inherits an\n"
                       "# entry by taking a name.\n"
                       "#\n"
                       "#   [ignored]  their chat is hidden\n"
                       "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
                       "#              pair you\n"
                       "#\n"
                       "# Written by the launcher; safe to edit by hand while it is closed.\n";

// One row as redava_moderation_get reports it. In these tests level 1 is ignored and 2 is blocked.
// The defaulted == lets whole vectors be compared with EXPECT_EQ.
struct Entry {
    std::string id, label;
    int level;
    bool operator==(const Entry &) const = default;
};

// Lets gtest print an Entry when a vector comparison fails.
std::ostream &operator<<(std::ostream &os, const Entry &e) {
    return os << "{" << e.id << ", " << e.label << ", " << e.level << "}";
}

// Snapshots the table in index order by asking for every index from 0 to count - 1. The order is
// part of what the tests check, because removal reorders rows.
std::vector<Entry> entries() {
    std::vector<Entry> all;
    for (int i = 0; i < redava_moderation_count(); ++i) {
        char id[kModerationIdSize], label[kModerationLabelSize];
        // Starts at -1 so that a get which never sets the level shows up as a mismatch.
        int level = -1;
        EXPECT_EQ(redava_moderation_get(i, id, sizeof id, label, sizeof label, &level), 1);
        all.push_back({id, label, level});
    }
    return all;
}

// A folder holding moderation.ini with `text`, loaded.
struct LoadedList {
    // Declared before path so that path's initializer can use it, since members are initialised in
    // declaration order.
    TempDir dir;
    std::string path = dir.file("moderation.ini");
    // The load takes the folder, not the file. With write false the folder has no moderation.ini
    // at all, which is how the missing-file case is built.
    explicit LoadedList(const std::string &text = "", bool write = true) {
        if (write) write_text_file(path, text);
        redava_moderation_load(dir.path().c_str());
    }
    // Rereads the disk on each call, so a test sees what the last set or save actually wrote.
    std::string file() const { return read_text_file(path); }
};

// Only headers that trim to exactly [ignored] or [blocked] open a section; "[ignored ]" does not,
// so its "hidden" line is dropped. Lines before any section, other sections, comments, blanks and
// "= no id" are skipped. Ids and labels are trimmed, an id-only line gets an empty label, and the
// line splits at its first '='.
TEST(RedavaModeration, LoadReadsOnlyTheIgnoredAndBlockedSections) {
    std::string id39(39, 'i'), id40(40, 'j');
    LoadedList list("early = before any section\n"
                    "[friends]\n"
                    "f1 = Friend\n"
                    "  [ignored]  \t\r\n"
                    "# a comment\n"
                    "; another\n"
                    "\n"
                    "  id1 =  Label One \t\r\n"
                    "idonly\n"
                    "= no id\n" +
                    id40 + " = too long\n" + id39 + " = " + std::string(70, 'L') +
                    "\n"
                    "[blocked]\n"
                    "b1=B=C\n"
                    "[ignored ]\n"
                    "hidden = x\n");
    // The 70-byte label comes back as 63 bytes. The 39-byte id is kept, while the 40-byte one is
    // dropped whole on load; set cuts such an id instead.
    std::vector<Entry> want = {
        {"id1", "Label One", 1},
        {"idonly", "", 1},
        {id39, std::string(63, 'L'), 1},
        {"b1", "B=C", 2},
    };
    EXPECT_EQ(entries(), want);
    EXPECT_EQ(redava_moderation_level("f1"), 0);
    EXPECT_EQ(redava_moderation_level("hidden"), 0);
    EXPECT_EQ(redava_moderation_level(id40.c_str()), 0);
    // Index 4 equals the count, so it is out of range and fails even before the null buffers
    // matter.
    EXPECT_EQ(redava_moderation_get(4, nullptr, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(redava_moderation_get(-1, nullptr, 0, nullptr, 0, nullptr), 0);
}

TEST(RedavaModeration, LongLineIsReadAsOneLine) {
    // The line is read up to 511 bytes; the rest of it is not taken for a
    // line of its own (here it would start a section).
    LoadedList list("[ignored]\nid = " + std::string(511 - 5, 'x') + "[blocked]\nnext = N\n");
    std::vector<Entry> want = {{"id", std::string(63, 'x'), 1}, {"next", "N", 1}};
    EXPECT_EQ(entries(), want);
}

TEST(RedavaModeration, MissingFileLoadsEmptyAndSavesTheHeaderOnly) {
    LoadedList list("", false);
    EXPECT_EQ(redava_moderation_count(), 0);
    EXPECT_FALSE(file_exists(list.path));
    // With no file and an empty table, save still succeeds and writes only the header.
    ASSERT_EQ(redava_moderation_save(), 0);
    EXPECT_EQ(list.file(), kHeader);
    EXPECT_EQ(list.file().size(), 561u);
}

// No explicit save is called here: every set writes the file at once. Sections come out ignored
// first, then blocked, each after a blank line. A null label is written as an empty one.
TEST(RedavaModeration, SetWritesEachSectionOnlyWhenItHasEntries) {
    LoadedList list;
    redava_moderation_set("acct-1", "Alice", kModerationIgnored);
    EXPECT_EQ(list.file(), std::string(kHeader) + "\n[ignored]\nacct-1 = Alice\n");
    redava_moderation_set("acct-2", nullptr, kModerationBlocked);
    EXPECT_EQ(list.file(),
              std::string(kHeader) + "\n[ignored]\nacct-1 = Alice\n\n[blocked]\nacct-2 = \n");

    // Blocking the ignored id changes it in place; the empty ignored section
    // is no longer written. An empty label keeps the old one.
    redava_moderation_set("acct-1", "", kModerationBlocked);
    // The changed row keeps its index, so acct-1 stays ahead of acct-2.
    EXPECT_EQ(list.file(), std::string(kHeader) + "\n[blocked]\nacct-1 = Alice\nacct-2 = \n");
    redava_moderation_set("acct-2", "Bob", kModerationBlocked);
    EXPECT_EQ(redava_moderation_is_blocked("acct-1"), 1);
    // A blocked id also counts as ignored.
    EXPECT_EQ(redava_moderation_is_ignored("acct-1"), 1);
    EXPECT_EQ(redava_moderation_level("acct-2"), 2);
    EXPECT_EQ(redava_moderation_level(""), 0);
    EXPECT_EQ(redava_moderation_level(nullptr), 0);

    // What was written loads back the same.
    std::vector<Entry> before = entries();
    // Reloading what was written must give the same rows in the same order.
    redava_moderation_load(list.dir.path().c_str());
    EXPECT_EQ(entries(), before);

    // Level 0 for an id not listed, and a null or empty id, change nothing.
    std::string file = list.file();
    // None of these three calls may touch the table or the file.
    redava_moderation_set("acct-9", "x", kModerationNone);
    redava_moderation_set("", "x", kModerationBlocked);
    redava_moderation_set(nullptr, "x", kModerationBlocked);
    EXPECT_EQ(redava_moderation_count(), 2);
    EXPECT_EQ(list.file(), file);
}

// Removing index 0 moves the last row, third, into the gap rather than shifting the others up.
TEST(RedavaModeration, RemovalMovesTheLastEntryIntoTheGap) {
    LoadedList list("[ignored]\nfirst = 1\nsecond = 2\nthird = 3\n");
    redava_moderation_set("first", nullptr, kModerationNone);
    std::vector<Entry> want = {{"third", "3", 1}, {"second", "2", 1}};
    EXPECT_EQ(entries(), want);
    EXPECT_EQ(list.file(), std::string(kHeader) + "\n[ignored]\nthird = 3\nsecond = 2\n");
}

// Both rows load. A lookup answers from the first match, and removal drops only that one, so the
// blocked twin then shows through.
TEST(RedavaModeration, DuplicateIdsAnswerWithTheFirstAndRemoveOneAtATime) {
    LoadedList list("[ignored]\ntwin = one\n[blocked]\ntwin = two\n");
    EXPECT_EQ(redava_moderation_count(), 2);
    EXPECT_EQ(redava_moderation_level("twin"), 1);
    redava_moderation_set("twin", nullptr, kModerationNone);
    EXPECT_EQ(redava_moderation_count(), 1);
    EXPECT_EQ(redava_moderation_level("twin"), 2);
}

// Set cuts the id to 39 bytes. The lookup compares the full 40-byte key, so it misses the stored
// copy.
TEST(RedavaModeration, LongIdIsStoredCut) {
    LoadedList list;
    std::string id40(40, 'a');
    redava_moderation_set(id40.c_str(), std::string(80, 'n').c_str(), kModerationIgnored);
    EXPECT_EQ(redava_moderation_level(id40.c_str()), 0);
    EXPECT_EQ(redava_moderation_level(id40.substr(0, 39).c_str()), 1);
    std::vector<Entry> want = {{id40.substr(0, 39), std::string(63, 'n'), 1}};
    EXPECT_EQ(entries(), want);
}

// Load keeps the first kModerationMaxEntries ids and ignores the rest. Here id0 to id511 stay,
// which makes 512 rows. A full table still lets existing ids change level.
TEST(RedavaModeration, FullTableRefusesNewIds) {
    std::string text = "[blocked]\n";
    for (int i = 0; i < 600; ++i) text += "id" + std::to_string(i) + "\n";
    LoadedList list(text);
    EXPECT_EQ(redava_moderation_count(), kModerationMaxEntries);
    EXPECT_EQ(redava_moderation_level("id511"), 2);
    EXPECT_EQ(redava_moderation_level("id512"), 0);
    redava_moderation_set("newcomer", "N", kModerationIgnored);
    EXPECT_EQ(redava_moderation_level("newcomer"), 0);
    redava_moderation_set("id0", "changed", kModerationIgnored);
    EXPECT_EQ(redava_moderation_level("id0"), 1);
}

// Blocked ids are joined with ';' in table order, with ignored ids left out, and the full length
// is always returned: 4 + 1 + 10 = 15. Only whole ids that fit with their terminator are copied.
// Size 16 fits both, sizes 5 to 15 fit only "abcd", and size 4 gives "".
TEST(RedavaModeration, BlockedListJoinsWholeIdsThatFit) {
    LoadedList list("[blocked]\nabcd\n[ignored]\nquiet\n[blocked]\n0123456789\n");
    char buf[64];
    struct Case {
        size_t size;
        const char *want;
    } cases[] = {{64, "abcd;0123456789"},
                 {16, "abcd;0123456789"},
                 {15, "abcd"},
                 {10, "abcd"},
                 {5, "abcd"},
                 {4, ""},
                 {1, ""}};
    for (const Case &c : cases) {
        // Fills the buffer with 'z' so that a missing terminator or a stray write would show.
        memset(buf, 'z', sizeof buf);
        EXPECT_EQ(redava_moderation_blocked_list(buf, c.size), 15u) << c.size;
        EXPECT_STREQ(buf, c.want) << c.size;
    }
    memset(buf, 'z', sizeof buf);
    // Size 0 writes nothing at all, yet still reports the length needed.
    EXPECT_EQ(redava_moderation_blocked_list(buf, 0), 15u);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_EQ(redava_moderation_blocked_list(nullptr, 64), 15u);

    // Loading an empty folder replaces the table, so no blocked ids remain.
    LoadedList empty;
    EXPECT_EQ(redava_moderation_blocked_list(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "");
}

// The lobby's ids are opaque: one the file cannot read back as itself is
// still honoured for this run, and never changes the file's structure.
TEST(RedavaModeration, IdsTheFileCannotHoldAreKeptForTheRunOnly) {
    // Each of these ids would not parse back as itself: it holds a newline or '=', starts with
    // '[', '#' or ';', or has blanks at either end. Such ids stay in the table, but no line is
    // written for them, so the file stays header-only.
    LoadedList list;
    const char *memory_only[] = {
        "a\nb", "line\n[blocked]", "a=b", "[blocked]", "#x", ";x", " lead", "tab\t", "cr\r", "  ",
    };
    for (const char *id : memory_only) {
        redava_moderation_set(id, "x", kModerationBlocked);
        EXPECT_EQ(redava_moderation_is_blocked(id), 1) << id;
    }
    EXPECT_EQ(redava_moderation_count(), 10);
    EXPECT_EQ(list.file(), kHeader);
    redava_moderation_set("a=b", nullptr, kModerationNone);
    EXPECT_EQ(redava_moderation_level("a=b"), 0) << "a memory-only entry can be removed";
    EXPECT_EQ(redava_moderation_count(), 9);

    // These ids survive a reload, so they are written verbatim: '[' or '#' not first, ';' or a
    // space inside, UTF-8, DEL, and a control byte mid-id. That makes 9 written plus 9
    // memory-only, 18 rows in all.
    const std::vector<std::string> written = {"a[b",     "x#",         "!~",
                                              "user;42", "a b",        "\xC3\xA9t\xC3\xA9",
                                              "del\x7F", "ctl\x01mid", "\xE3\x83\xA6\xE3\x83\xBC"};
    std::string section = "\n[ignored]\n";
    for (const std::string &id : written) {
        redava_moderation_set(id.c_str(), "ok", kModerationIgnored);
        section += id + " = ok\n";
    }
    EXPECT_EQ(list.file(), kHeader + section);
    EXPECT_EQ(redava_moderation_count(), 18);

    // After a reload only the nine written ids come back, in their original order.
    redava_moderation_load(list.dir.path().c_str());
    std::vector<Entry> want;
    for (const std::string &id : written) want.push_back({id, "ok", kModerationIgnored});
    EXPECT_EQ(entries(), want);
}

// Each newline, CR and 0x01 in a label becomes a blank, so a label cannot open a section. On
// reload the trailing two blanks are trimmed away.
TEST(RedavaModeration, ControlCharactersInLabelsBecomeBlanks) {
    LoadedList list;
    redava_moderation_set("victim", "Victim", kModerationIgnored);
    redava_moderation_set("evil", "Evil\n[blocked]\nvictim\r\x01", kModerationIgnored);
    EXPECT_EQ(list.file(), std::string(kHeader) +
                               "\n[ignored]\nvictim = Victim\nevil = Evil [blocked] victim  \n");
    redava_moderation_load(list.dir.path().c_str());
    std::vector<Entry> want = {{"victim", "Victim", 1}, {"evil", "Evil [blocked] victim", 1}};
    EXPECT_EQ(entries(), want);
    // Relabelling goes through the same rule.
    redava_moderation_set("victim", "\nx", kModerationIgnored);
    // "\nx" becomes " x", so the line ends up with two spaces after '='.
    EXPECT_NE(list.file().find("\nvictim =  x\n"), std::string::npos);
}

// A 100-byte limit is far below the 561-byte header, so every attempt to write the new file fails.
TEST(RedavaModeration, FailedSaveLeavesTheFileOnDiskWhole) {
    LoadedList list("[ignored]\nkeep = Keep\n");
    std::string before = list.file();
    // A file-size limit below the new content makes every write fail, as a
    // full disk would.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 100;
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default. Ignoring it makes
    // the write return an error instead.
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    redava_moderation_set("new", "New", kModerationBlocked);
    int result = redava_moderation_save();
    // The limit is restored before any check, so no later test runs under it.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    // The save made by set fails too, but set has no result to report it. The explicit save does
    // report -1.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(list.file(), before);
    EXPECT_EQ(redava_moderation_level("new"), 2); // changed in memory only
    EXPECT_EQ(redava_moderation_save(), 0);
    EXPECT_NE(list.file().find("new = New"), std::string::npos);
}

// A folder whose list path would be cut keeps no list: saving is refused
// instead of replacing the file the cut path names.
TEST(RedavaModeration, AFolderPathTooLongKeepsNoList) {
    // The folder is built to exactly 1010 characters. Its full list path is then 1025 characters,
    // while the first 1023 name the decoy "moderation.i" written below.
    TempDir dir;
    // Nested names of at most 200 characters up to the length wanted.
    const size_t wanted = 1023 - strlen("/moderation.i");
    std::string folder = dir.path();
    while (folder.size() < wanted) {
        // Each step adds a slash plus up to 200 'f's. The "- 1" accounts for the slash, so the
        // folder lands on exactly the wanted length.
        folder += "/" + std::string(std::min<size_t>(200, wanted - folder.size() - 1), 'f');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
    }
    const std::string cut = folder + "/moderation.i";
    ASSERT_EQ(cut.size(), 1023u);
    write_text_file(cut, "keep\n");
    testing::internal::CaptureStderr();
    redava_moderation_load(folder.c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
    // After the "too long" report the module keeps no path. Both the explicit save and the one
    // made by set are refused.
    EXPECT_EQ(redava_moderation_save(), -1);
    redava_moderation_set("id", "label", kModerationBlocked);
    EXPECT_EQ(read_text_file(cut), "keep\n");
    // The only entry is the decoy: no other file was created in the folder.
    EXPECT_EQ(folder_entries(folder), std::set<std::string>({"moderation.i"}));
}

TEST(RedavaModeration, SaveBeforeAnyLoadIsRefused) {
    TempDir dir;
    std::string here = dir.path();
    // The threadsafe style re-runs the test binary for the child, so no list is loaded there
    // whatever earlier tests did.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so no earlier test has loaded a list.
    EXPECT_EXIT(
        {
            if (chdir(here.c_str()) != 0) _exit(2);
            int saved = redava_moderation_save();
            redava_moderation_set("id", "label", kModerationBlocked);
            _exit(saved == -1 && !file_exists("moderation.ini") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // If the child's save had fallen back to the current directory, the file would have appeared
    // here.
    EXPECT_FALSE(file_exists(dir.file("moderation.ini")));
}

} // namespace
