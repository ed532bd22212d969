// Battery RAM on disk and the save paths: the rotation through .tmp and
// .bak, a failed write, the fallback to the backup, migration of the older
// name, and the save root.
#include "runtime/battery_ram.h"

#include "runtime/common_rtl.h"
#include "runtime/save_paths.h"
#include "support/cart_fixture.h"
#include "support/guest_machine.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes read_bytes(const std::string &path) {
    std::string text = read_text_file(path);
    return Bytes(text.begin(), text.end());
}

void write_bytes(const std::string &path, const Bytes &bytes) {
    write_text_file(path, std::string(bytes.begin(), bytes.end()));
}

std::set<std::string> folder_entries(const std::string &path) {
    std::set<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A machine with 8 KiB of battery RAM, run in a temporary working folder.
class BatteryRamTest : public ::testing::Test {
  protected:
    BatteryRamTest() : machine_(read_testrom("state_resume")) {}
    void SetUp() override {
        ASSERT_TRUE(getcwd(cwd_, sizeof(cwd_)));
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        RtlRegisterGame(&kGameInfo);
        RtlSetSaveRoot(nullptr);
        ASSERT_EQ(g_sram_size, 8192u);
    }
    void TearDown() override {
        RtlSetSaveRoot(nullptr);
        ASSERT_EQ(chdir(cwd_), 0);
    }
    Bytes fill(uint8_t value) {
        memset(g_sram, value, g_sram_size);
        return Bytes(g_sram, g_sram + g_sram_size);
    }

    GuestMachine machine_;
    TempDir dir_;
    char cwd_[4096];
};

TEST_F(BatteryRamTest, WritesRotateThroughTheBackup) {
    Bytes first = fill(1);
    ASSERT_TRUE(RtlWriteSram());
    EXPECT_EQ(read_bytes("saves/save.srm"), first);
    EXPECT_EQ(folder_entries("saves"), std::set<std::string>{"save.srm"}) << "no backup yet";
    Bytes second = fill(2);
    ASSERT_TRUE(RtlWriteSram());
    EXPECT_EQ(read_bytes("saves/save.srm"), second);
    EXPECT_EQ(read_bytes("saves/save.srm.bak"), first);

    fill(0);
    RtlReadSram();
    EXPECT_EQ(Bytes(g_sram, g_sram + g_sram_size), second);
}

TEST_F(BatteryRamTest, FailedWriteKeepsTheSaveAndLeavesNothingBehind) {
    Bytes first = fill(1);
    ASSERT_TRUE(RtlWriteSram());
    ASSERT_EQ(mkdir("saves/save.srm.tmp", 0777), 0);
    fill(2);
    EXPECT_FALSE(RtlTryWriteSram());
    EXPECT_EQ(read_bytes("saves/save.srm"), first);
    EXPECT_EQ(folder_entries("saves"), (std::set<std::string>{"save.srm", "save.srm.tmp"}));
    rmdir("saves/save.srm.tmp");
}

TEST_F(BatteryRamTest, ReadFallsBackToTheBackupAndKeepsShortFiles) {
    mkdir("saves", 0777);
    Bytes backup(8192, 0x5A);
    write_bytes("saves/save.srm.bak", backup);
    fill(0);
    RtlReadSram();
    EXPECT_EQ(Bytes(g_sram, g_sram + g_sram_size), backup) << "save.srm missing: the .bak";
    Bytes next = fill(0x5B);
    ASSERT_TRUE(RtlWriteSram());
    EXPECT_EQ(read_bytes("saves/save.srm"), next);
    EXPECT_EQ(read_bytes("saves/save.srm.bak"), backup) << "kept until save.srm was back";
    unlink("saves/save.srm");

    write_bytes("saves/save.srm", Bytes(100, 0x11));
    fill(0x22);
    RtlReadSram();
    EXPECT_EQ(g_sram[99], 0x11);
    EXPECT_EQ(g_sram[100], 0x22) << "a short file fills only its own length";

    unlink("saves/save.srm");
    unlink("saves/save.srm.bak");
    fill(0x33);
    RtlReadSram();
    EXPECT_EQ(g_sram[0], 0x33) << "no file leaves battery RAM as it is";
}

TEST_F(BatteryRamTest, MigrationOnlyForTheRootSaves) {
    mkdir("saves", 0777);
    write_bytes("saves/corvath-thessmoor-usa.srm", Bytes(8192, 0x77));
    RtlSetSaveRoot("saves/variants/x");
    mkdir("saves/variants", 0777);
    fill(0);
    RtlReadSram();
    EXPECT_EQ(g_sram[0], 0) << "no migration for another root";
    EXPECT_FALSE(file_exists("saves/save.srm"));

    RtlSetSaveRoot("saves");
    RtlReadSram();
    EXPECT_EQ(g_sram[0], 0x77);
    EXPECT_EQ(read_bytes("saves/save.srm"), Bytes(8192, 0x77));
    EXPECT_TRUE(file_exists("saves/corvath-thessmoor-usa.srm")) << "the old file stays";

    write_bytes("saves/corvath-thessmoor-usa.srm", Bytes(8192, 0x78));
    RtlReadSram();
    EXPECT_EQ(g_sram[0], 0x77) << "nothing migrates once save.srm exists";
}

TEST_F(BatteryRamTest, SaveRootAndSlotNames) {
    struct {
        const char *set, *root;
    } roots[] = {{"saves/variants/x//", "saves/variants/x"},
                 {"/", "/"},
                 {"", "saves"},
                 {"saves\\", "saves"}};
    for (auto &c : roots) {
        RtlSetSaveRoot(c.set);
        EXPECT_STREQ(RtlSaveRoot(), c.root) << c.set;
    }
    RtlSetSaveRoot("saves/variants/x");
    EXPECT_FALSE(RtlEnsureSaveDir()) << "the parent saves/variants is not created";
    EXPECT_TRUE(file_exists("saves"));
    mkdir("saves/variants", 0777);
    EXPECT_TRUE(RtlEnsureSaveDir());

    RtlSetSaveRoot(nullptr);
    char path[128];
    RtlSaveSlotPath(4, path, sizeof(path));
    EXPECT_STREQ(path, "saves/save4.sav");
    RtlGameInfo no_prefix = kGameInfo;
    no_prefix.save_prefix = nullptr;
    RtlRegisterGame(&no_prefix);
    RtlSaveSlotPath(4, path, sizeof(path));
    EXPECT_STREQ(path, "saves/corvath-thessmoor-usa_save4.sav");
    no_prefix.id = nullptr;
    RtlSaveSlotPath(4, path, sizeof(path));
    EXPECT_STREQ(path, "saves/save4.sav");
    RtlRegisterGame(&kGameInfo);
}

} // namespace
