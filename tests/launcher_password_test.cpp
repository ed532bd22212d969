// The game password record over real files: entries stored digit by digit
// in the 22-byte record and shown back, refused entries and damaged records,
// the zero padding up to the required size with every other byte kept, and
// the plain text-file form.
#include "launcher/launcher_model.h"
#include "launcher/launcher_password.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>
#include <string>

namespace {

// Filler bytes i*7+3, truncated to a char (index 0 gives 3, index 1 gives 10, index 37 gives 262,
// which wraps to 6), so a byte that is moved or lost shows up when compared.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// The record for the digits of `text` (twelve characters '1'..'8' and
// anything else skipped), built independently of the code under test.
std::string record_for(const char *digits_text, uint8_t version = 1) {
    // Layout: the 8-byte magic with its trailing NUL, one version byte, one byte per digit and one
    // check byte, so twelve digits make 8+1+12+1 = 22 bytes. Characters outside '0'..'9', such as
    // the dashes in an entry, are skipped.
    std::string record("KVTPASS\0", 8);
    record += static_cast<char>(version);
    unsigned h = 0;
    bool first = true;
    for (const char *p = digits_text; *p; ++p) {
        if (*p < '0' || *p > '9') continue;
        const unsigned d = static_cast<unsigned>(*p - '0');
        record += static_cast<char>(d);
        // The first digit seeds h as 0x9A ^ d, and each later digit gives (h*33 ^ d) kept to one
        // byte. For "12": 0x9A^1 = 0x9B, then 0x9B*33 = 0x13FB, ^2 = 0x13F9, which masks to 0xF9.
        h = first ? (0x9Au ^ d) : ((h * 33u) ^ d) & 0xffu;
        first = false;
    }
    record += static_cast<char>(h & 0xff);
    return record;
}

class LauncherPasswordTest : public ::testing::Test {
  protected:
    // Resets the single fixture model to its defaults on each call, so a reference from an earlier
    // call sees the new settings. The paths point into the fixture's strings, which live as long
    // as the model. Without `record` only the text path is set, which selects the plain text form.
    LauncherModel &model(int32_t offset, int32_t minimum, bool record = true) {
        *model_ = LauncherModel{};
        if (record) model_->password_record_path = path_.c_str();
        model_->password_text_path = text_path_.c_str();
        model_->password_record_offset = offset;
        model_->password_file_min_size = minimum;
        return *model_;
    }
    TempDir dir_;
    std::string path_ = dir_.file("save.bin");
    std::string text_path_ = dir_.file("password.txt");
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(LauncherPasswordTest, EntriesAreStoredDigitByDigitAndShownBack) {
    const struct {
        const char *entry;
        bool accepted;
    } cases[] = {
        {"1234-5678-8765", true},   {"1234 5678 8765", true},  {" 12345678\t8765\r\n", true},
        {"1234-5678-8769", false},  {"1234-5678-8760", false}, {"1234-5678-876", false},
        {"1234-5678-87651", false}, {"1234_5678_8765", false}, {"", false},
    };
    // Accepted entries differ only in their separators (dash, space, tab, CRLF), so each one must
    // give the same record. The refusals are a 9, a 0, eleven digits, thirteen digits,
    // underscores, and an empty entry.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        // Each case starts with no file, so a refused entry can be shown to create nothing.
        remove(path_.c_str());
        LauncherModel &m = model(0, 0);
        launcher_model_password_commit(&m, c.entry);
        if (!c.accepted) {
            EXPECT_FALSE(file_exists(path_));
            EXPECT_STREQ(m.password_display, "");
            continue;
        }
        const std::string file = read_text_file(path_);
        // With minimum 0 and no file, the new file is 2048 bytes: the record followed by zeros.
        ASSERT_EQ(file.size(), 2048u) << "missing file created at the default minimum";
        EXPECT_EQ(file.substr(0, 22), record_for("123456788765"));
        EXPECT_EQ(file.substr(22), std::string(2048 - 22, '\0'));
        EXPECT_STREQ(m.password_display, "1234-5678-8765");
    }
    LauncherModel &m = model(0, 0);
    // A null entry with a record path writes no file.
    launcher_model_password_commit(&m, nullptr);
    EXPECT_FALSE(file_exists(path_));
}

TEST_F(LauncherPasswordTest, PaddingKeepsEveryOtherByteAndTheRecordGoesAtItsOffset) {
    const std::string original = pattern(100);
    write_text_file(path_, original);
    // The offset of 4000 is past the 100-byte file, so bytes 100..3999 are zero-filled and the
    // record ends the file at 4000 + 22 = 4022.
    LauncherModel &m = model(4000, 0);
    launcher_model_password_commit(&m, "8888-1111-2345");
    std::string file = read_text_file(path_);
    ASSERT_EQ(file.size(), 4022u);
    EXPECT_EQ(file.substr(0, 100), original);
    EXPECT_EQ(file.substr(100, 3900), std::string(3900, '\0'));
    EXPECT_EQ(file.substr(4000), record_for("888811112345"));
    EXPECT_STREQ(m.password_display, "8888-1111-2345");

    // A larger file is never shortened; bytes around the record stay.
    const std::string big = pattern(9000);
    write_text_file(path_, big);
    // Both the record end (50 + 22 = 72) and the minimum of 5000 are below 9000, so the size stays
    // at 9000 and only bytes 50..71 change.
    LauncherModel &inside = model(50, 5000);
    launcher_model_password_commit(&inside, "1111-2222-3333");
    file = read_text_file(path_);
    ASSERT_EQ(file.size(), 9000u);
    EXPECT_EQ(file.substr(0, 50), big.substr(0, 50));
    EXPECT_EQ(file.substr(50, 22), record_for("111122223333"));
    EXPECT_EQ(file.substr(72), big.substr(72));

    // A minimum above the record's end pads to the minimum; a negative
    // offset counts as 0.
    remove(path_.c_str());
    // An offset of -5 puts the record at 0, and the minimum of 3000 is above its end at 22, so the
    // file is padded to 3000.
    LauncherModel &minimum = model(-5, 3000);
    launcher_model_password_commit(&minimum, "1111-2222-3333");
    file = read_text_file(path_);
    EXPECT_EQ(file.size(), 3000u);
    EXPECT_EQ(file.substr(0, 22), record_for("111122223333"));
}

TEST_F(LauncherPasswordTest, DamagedRecordsDisplayEmpty) {
    struct Case {
        const char *name;
        std::string record;
        const char *display;
    } cases[] = {
        {"valid", record_for("123412341234"), "1234-1234-1234"},
        {"wrong check byte", record_for("123412341234"), ""},
        {"version 2", record_for("123412341234", 2), ""},
        {"digit 0", record_for("123412341230"), ""},
        {"digit 9", record_for("923412341234"), ""},
        {"other magic", "KVTPASX" + record_for("123412341234").substr(7), ""},
        {"cut short", record_for("123412341234").substr(0, 21), ""},
    };
    // Flips the low bit of case 1's check byte at index 21, which the array initializer cannot do.
    cases[1].record[21] = static_cast<char>(cases[1].record[21] ^ 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 30 filler bytes put the record at offset 30, matching the model's offset.
        write_text_file(path_, pattern(30) + c.record);
        LauncherModel &m = model(30, 0);
        // With "old" preset, an empty display proves that the reload cleared it rather than
        // leaving it untouched.
        strcpy(m.password_display, "old");
        launcher_model_password_reload(&m);
        EXPECT_STREQ(m.password_display, c.display);
    }
    // A missing file also reloads as an empty display.
    remove(path_.c_str());
    LauncherModel &m = model(0, 0);
    launcher_model_password_reload(&m);
    EXPECT_STREQ(m.password_display, "");
}

TEST_F(LauncherPasswordTest, TextFormWritesAnyTextAndShowsItsFirstLine) {
    // With no record path, any text is stored as one line, without the digit rules.
    LauncherModel &m = model(0, 0, false);
    launcher_model_password_commit(&m, "not a password 9");
    EXPECT_EQ(read_text_file(text_path_), "not a password 9\n");
    EXPECT_STREQ(m.password_display, "not a password 9");
    // Only the first line is shown, and its "\r\n" is dropped.
    write_text_file(text_path_, "first\r\nsecond\n");
    launcher_model_password_reload(&m);
    EXPECT_STREQ(m.password_display, "first");
    // A null entry writes only the newline and clears the display; the record file is never
    // created.
    launcher_model_password_commit(&m, nullptr);
    EXPECT_EQ(read_text_file(text_path_), "\n");
    EXPECT_STREQ(m.password_display, "");
    EXPECT_FALSE(file_exists(path_));

    // An unwritable text path leaves nothing behind and shows nothing new.
    std::string missing = dir_.file("absent/password.txt");
    // The folder does not exist; afterwards the temporary folder must still hold only
    // password.txt, with no new folder or leftover file.
    m.password_text_path = missing.c_str();
    launcher_model_password_commit(&m, "x");
    EXPECT_FALSE(file_exists(missing));
    EXPECT_EQ(folder_entries(dir_.path()), std::set<std::string>({"password.txt"}));
}

} // namespace
