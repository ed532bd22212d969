// Battery RAM on disk and the save paths: the rotation through .tmp and
// .bak, a failed write, a missing save not brought back from its backup,
// another cartridge's save.srm, a save that cannot be read, migration of the
// older name, and the save root.
#include "runtime/battery_ram.h"

#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "platform/platform_temporary.h"
#include "runtime/common_rtl.h"
#include "runtime/save_paths.h"
#include "support/cart_fixture.h"
#include "support/forked_child.h"
#include "support/guest_machine.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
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

// A machine with 8 KiB of battery RAM, run in a temporary working folder.
class BatteryRamTest : public ::testing::Test {
  protected:
    BatteryRamTest() : machine_(read_testrom("state_resume")) {}
    void SetUp() override {
        cwd_.emplace(dir_.path());
        RtlRegisterGame(&kGameInfo);
        RtlSetSaveRoot(nullptr);
        ASSERT_EQ(g_sram_size, 8192u);
    }
    void TearDown() override { RtlSetSaveRoot(nullptr); }
    Bytes fill(uint8_t value) {
        memset(g_sram, value, g_sram_size);
        return Bytes(g_sram, g_sram + g_sram_size);
    }

    GuestMachine machine_;
    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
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

// A write that fails part-way (the file size limit stops it after 4 KiB of
// the 8 KiB) keeps the save and removes its temporary; the line names the
// save and the reason once, however often the write is tried again.
TEST_F(BatteryRamTest, FailedWriteKeepsTheSaveAndLeavesNothingBehind) {
    Bytes first = fill(1);
    ASSERT_TRUE(RtlWriteSram());
    ForkedChild child = run_forked({}, {}, [&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        fill(2);
        return RtlTryWriteSram() || RtlTryWriteSram() ? 1 : 0;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(child.err, "Not saved: saves/save.srm could not be written (File too large); the "
                         "file is left as it is\n");
    EXPECT_EQ(read_bytes("saves/save.srm"), first);
    EXPECT_EQ(folder_entries("saves"), (std::set<std::string>{"save.srm"}));
    EXPECT_TRUE(temporaries_in("saves").empty());
}

// A missing save.srm was removed, by the player or by the launcher's Clear
// (a write only ever renames over it): its .bak, the copy kept of it, is not
// read back, nor is a legacy file migrated in its place. The next write makes
// save.srm anew; the .bak stays until a write rotates it.
TEST_F(BatteryRamTest, AMissingSaveIsNotBroughtBackFromItsBackup) {
    mkdir("saves", 0777);
    Bytes backup(8192, 0x5A);
    write_bytes("saves/save.srm.bak", backup);
    write_bytes("saves/corvath-thessmoor-usa.srm", Bytes(8192, 0x77));
    fill(0x33);
    testing::internal::CaptureStderr();
    RtlReadSram();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_sram[0], 0x33) << "no file leaves battery RAM as it is";
    EXPECT_FALSE(file_exists("saves/save.srm"));
    Bytes next = fill(0x5B);
    ASSERT_TRUE(RtlWriteSram());
    EXPECT_EQ(read_bytes("saves/save.srm"), next);
    EXPECT_EQ(read_bytes("saves/save.srm.bak"), backup);
}

// A save.srm of another size (another cartridge's, an empty dump's) is
// neither read nor overwritten, nor is its backup rotated away: this
// cartridge's battery RAM goes beside it as save.srm.<size>, and one line
// says so.
TEST_F(BatteryRamTest, AnotherCartridgesSaveIsLeftByteForByte) {
    struct Case {
        const char *name;
        size_t size;
        bool with_backup;
    } cases[] = {{"shorter", 2048, true}, {"longer", 32768, false}, {"empty", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mkdir("saves", 0777);
        Bytes other(c.size, 0x44), other_bak(c.size, 0x45);
        write_bytes("saves/save.srm", other);
        if (c.with_backup) write_bytes("saves/save.srm.bak", other_bak);
        Bytes before = fill(0x22);
        testing::internal::CaptureStderr();
        RtlReadSram();
        EXPECT_EQ(Bytes(g_sram, g_sram + g_sram_size), before) << "not read into the machine";
        Bytes first = fill(1);
        ASSERT_TRUE(RtlWriteSram());
        Bytes second = fill(2);
        ASSERT_TRUE(RtlWriteSram());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_bytes("saves/save.srm"), other);
        if (c.with_backup) {
            EXPECT_EQ(read_bytes("saves/save.srm.bak"), other_bak);
        }
        EXPECT_EQ(read_bytes("saves/save.srm.8192"), second);
        EXPECT_EQ(read_bytes("saves/save.srm.8192.bak"), first);
        EXPECT_EQ(err, "[saves] saves/save.srm holds " + std::to_string(c.size) +
                           " bytes, not this cartridge's 8192: it is left as it is and battery "
                           "RAM is kept in saves/save.srm.8192\n");
        fill(0);
        RtlReadSram();
        EXPECT_EQ(Bytes(g_sram, g_sram + g_sram_size), second) << "the next run reads it back";
        for (const std::string &name : folder_entries("saves")) unlink(("saves/" + name).c_str());
    }
}

// Once the other cartridge's save.srm and its backup are gone, this
// cartridge's battery RAM stays in save.srm.<size>: read from it (its backup
// alone is not read back), written to it, and no save.srm appears, also
// beside a legacy file that could be migrated.
TEST_F(BatteryRamTest, TheFileBesideStaysInUseOnceTheOtherSaveIsGone) {
    struct Case {
        const char *name, *fixture;
        bool legacy;
    } cases[] = {{"beside file", "saves/save.srm.8192", false},
                 {"its backup", "saves/save.srm.8192.bak", false},
                 {"with a legacy file", "saves/save.srm.8192", true}};
    const std::string backup = "saves/save.srm.8192.bak";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mkdir("saves", 0777);
        Bytes kept(8192, 0x3C);
        write_bytes(c.fixture, kept);
        if (c.legacy) write_bytes("saves/corvath-thessmoor-usa.srm", Bytes(8192, 0x77));
        fill(0);
        RtlReadSram();
        EXPECT_EQ(Bytes(g_sram, g_sram + g_sram_size), c.fixture == backup ? Bytes(8192, 0) : kept);
        Bytes next = fill(0x3D);
        ASSERT_TRUE(RtlTryWriteSram());
        EXPECT_EQ(read_bytes("saves/save.srm.8192"), next);
        EXPECT_FALSE(file_exists("saves/save.srm"));
        for (const std::string &name : folder_entries("saves")) unlink(("saves/" + name).c_str());
    }
}

// A save.srm that is there but cannot be read is named and never replaced:
// every battery write of the run fails and touches no file, and a legacy
// file beside it is not migrated over it. Root reads any file, so the run
// drops to nobody, in a folder nobody may write to.
TEST_F(BatteryRamTest, AnUnreadableSaveIsLeftUntouched) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "with a legacy file" : "alone");
        mkdir("saves", 0777);
        ASSERT_EQ(chmod("saves", 0777), 0);
        Bytes save(8192, 0xAB);
        write_bytes("saves/save.srm", save);
        if (legacy) write_bytes("saves/corvath-thessmoor-usa.srm", Bytes(8192, 0x77));
        ASSERT_EQ(chmod("saves/save.srm", 0200), 0);
        std::set<std::string> before = folder_entries("saves");
        ChildOptions options;
        options.as_nobody = true;
        ChildRun run = run_child_function(options, [&] {
            RtlReadSram();
            fill(5);
            CHECK_CHILD(!RtlTryWriteSram(), "a write after the failed read");
            for (int frame = 0; frame < 400; frame++) RtlSramFrameTick();
            CHECK_CHILD(!RtlWriteSram(), "the write at shutdown");
            CHECK_CHILD(!RtlWriteSram(), "a second one");
            return g_child_failures ? 1 : 0;
        });
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "[saves] cannot read saves/save.srm (Permission denied); battery RAM is "
                           "not saved this run and the file is left untouched\n");
        EXPECT_EQ(folder_entries("saves"), before) << "no .bak";
        EXPECT_TRUE(temporaries_in("saves").empty());
        chmod("saves/save.srm", 0600);
        EXPECT_EQ(read_bytes("saves/save.srm"), save);
        for (const std::string &name : folder_entries("saves")) unlink(("saves/" + name).c_str());
    }
}

// Battery RAM reaches the disk while the game runs once a change has stayed
// for 60 frames, at most once every 300 frames; counted by the temporary
// files written.
int s_battery_writes;
void count_battery_writes(const char *path, size_t written, size_t total) {
    const char *slash = strrchr(path, '/');
    char target[16];
    if (written == total && platform_temporary_target(slash ? slash + 1 : path, target, 16) &&
        !strcmp(target, "save.srm"))
        s_battery_writes++;
}

TEST_F(BatteryRamTest, SettledChangesAreWrittenAtMostEveryFiveSeconds) {
    platform_set_write_hook(count_battery_writes);
    fill(0);
    RtlReadSram(); // nothing on disk yet
    auto run = [&](int frames, int change_every) {
        s_battery_writes = 0;
        for (int frame = 1; frame <= frames; frame++) {
            if (change_every && frame % change_every == 0) g_sram[frame % 64]++;
            RtlSramFrameTick();
        }
        return s_battery_writes;
    };
    EXPECT_EQ(run(600, 0), 0) << "nothing changed";
    g_sram[0] = 7;
    EXPECT_EQ(run(60, 0), 0) << "seen changed, then 59 frames unchanged";
    EXPECT_EQ(run(1, 0), 1) << "settled for one second";
    EXPECT_EQ(read_bytes("saves/save.srm")[0], 7);
    EXPECT_EQ(run(1200, 1), 0) << "changing every frame never settles";
    EXPECT_EQ(run(61, 0), 1);
    // A change every 70 frames settles each time, but the writes are spaced
    // by 300 frames: 3000 frames allow 10.
    int writes = run(3000, 70);
    EXPECT_GE(writes, 8);
    EXPECT_LE(writes, 10);
    platform_set_write_hook(nullptr);
}

// A migration whose copy fails part-way (the file size limit stops writes
// after 4 KiB) leaves no save.srm, says so, and is tried again next time.
TEST_F(BatteryRamTest, FailedMigrationLeavesNoSaveAndRetries) {
    mkdir("saves", 0777);
    Bytes legacy(8192, 0x66);
    write_bytes("saves/corvath-thessmoor-usa.srm", legacy);
    ForkedChild child = run_forked({}, {}, [] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        RtlMigrateLegacySram("corvath-thessmoor-usa");
        return 0;
    });
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_THAT(child.err,
                testing::MatchesRegex("Not saved: saves/save\\.srm could not be written \\(File "
                                      "too large\\); the file is left as it is\n"
                                      "\\[saves\\] could not migrate legacy "
                                      "saves/corvath-thessmoor-usa\\.srm -> saves/save\\.srm\n"));
    EXPECT_EQ(folder_entries("saves"), std::set<std::string>{"corvath-thessmoor-usa.srm"});
    EXPECT_TRUE(temporaries_in("saves").empty());
    testing::internal::CaptureStderr();
    RtlMigrateLegacySram("corvath-thessmoor-usa");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[saves] migrated legacy"),
              std::string::npos);
    EXPECT_EQ(read_bytes("saves/save.srm"), legacy);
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
