// The netplay network settings file on disk, in a temporary working folder:
// the round trip, the reader's line rules and the writer's fallbacks.
#include "launcher/ui/launcher_network_settings.h"
#include "platform/platform_files.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <memory>
#include <optional>
#include <stdio.h>
#include <string>
#include <unistd.h>

namespace {

// Fixture that runs each test inside its own temporary folder, so the relative path
// "saves/netplay/network settings" used by the reader and writer lands there and not in the real
// working folder.
class NetworkSettingsTest : public ::testing::Test {
  protected:
    // The working folder moves only once the temporary folder exists. Because cwd_ is declared
    // after dir_, it is destroyed first, so the old folder is restored before the temporary one
    // goes away.
    void SetUp() override { cwd_.emplace(dir_.path()); }
    // The space in "network settings" is part of the file name.
    std::string file() const { return dir_.file("saves/netplay/network settings"); }

    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(NetworkSettingsTest, RoundTripKeepsTheThreeValues) {
    snprintf(model_->lobby_url, sizeof(model_->lobby_url), "%s", "lobby.example:9000/a=b");
    snprintf(model_->preferred_ip, sizeof(model_->preferred_ip), "%s", "192.168.1.20");
    snprintf(model_->host_ip, sizeof(model_->host_ip), "%s", "10.0.0.5");
    snprintf(model_->host_port, sizeof(model_->host_port), "%s", "7780");
    ASSERT_TRUE(np_save_network_settings(model_.get()));
    // The file holds three key=value lines in a fixed order. host_port is stored under
    // preferred_port, and host_ip is not written while preferred_ip is set. The '=' inside the
    // lobby value survives because the value is everything after the first '='.
    EXPECT_EQ(read_text_file(file()), "lobby_url=lobby.example:9000/a=b\n"
                                      "preferred_ip=192.168.1.20\n"
                                      "preferred_port=7780\n");

    auto back = std::make_unique<LauncherModel>();
    ASSERT_TRUE(np_read_network_settings(back.get()));
    EXPECT_STREQ(back->lobby_url, "lobby.example:9000/a=b");
    EXPECT_STREQ(back->host_ip, "192.168.1.20");
    EXPECT_STREQ(back->preferred_ip, "192.168.1.20");
    EXPECT_STREQ(back->host_port, "7780");
}

TEST_F(NetworkSettingsTest, EmptyPreferredAddressStoresTheAdvertisedOne) {
    snprintf(model_->host_ip, sizeof(model_->host_ip), "%s", "10.0.0.5");
    ASSERT_TRUE(np_save_network_settings(model_.get()));
    // With preferred_ip empty, the advertised host_ip is written in its place. Empty fields still
    // get their lines, with empty values.
    EXPECT_EQ(read_text_file(file()), "lobby_url=\npreferred_ip=10.0.0.5\npreferred_port=\n");
}

TEST_F(NetworkSettingsTest, ValueWithLineBreakLeavesItsLineOut) {
    snprintf(model_->lobby_url, sizeof(model_->lobby_url), "%s", "a\npreferred_port=1");
    snprintf(model_->preferred_ip, sizeof(model_->preferred_ip), "%s", "1.2.3.4\r");
    snprintf(model_->host_port, sizeof(model_->host_port), "%s", "7777");
    ASSERT_TRUE(np_save_network_settings(model_.get()));
    // A value holding '\n' or '\r' loses its whole line, so the "preferred_port=1" hidden in the
    // lobby value can never appear as a line of its own. Only the port line is written.
    EXPECT_EQ(read_text_file(file()), "preferred_port=7777\n");
}

TEST_F(NetworkSettingsTest, ReaderLineRules) {
    ASSERT_TRUE(platform_make_folders("saves/netplay"));
    write_text_file(file(), "lobby_url=\r\n"          // empty value: field kept
                            "no equals sign\n"        // skipped
                            " preferred_ip=9.9.9.9\n" // key must match exactly
                            "Preferred_port=1\n"      // so must its case
                            "colour=blue\n"           // unknown key
                            "preferred_port=8000\r\n" // CR cut off
                            "preferred_ip=1.1.1.1\rx\n");
    snprintf(model_->lobby_url, sizeof(model_->lobby_url), "%s", "kept");
    ASSERT_TRUE(np_read_network_settings(model_.get()));
    EXPECT_STREQ(model_->lobby_url, "kept");
    EXPECT_STREQ(model_->host_port, "8000");
    EXPECT_STREQ(model_->host_ip, "1.1.1.1");
    EXPECT_STREQ(model_->preferred_ip, "1.1.1.1");
}

TEST_F(NetworkSettingsTest, LongLineIsReadInPiecesOf319) {
    ASSERT_TRUE(platform_make_folders("saves/netplay"));
    // The first piece is the key with 309 characters of value; the rest of
    // the line comes back as a line of its own, here a valid key.
    std::string value(309, 'u');
    // "lobby_url=" is 10 characters, and with 309 value characters the first piece is exactly 319.
    // The reader then starts afresh at "preferred_port=1234".
    write_text_file(file(), "lobby_url=" + value + "preferred_port=1234\n");
    ASSERT_TRUE(np_read_network_settings(model_.get()));
    // The stored lobby URL keeps at most 255 characters of the 309 read.
    EXPECT_EQ(std::string(model_->lobby_url), value.substr(0, 255));
    EXPECT_STREQ(model_->host_port, "1234");
}

TEST_F(NetworkSettingsTest, MissingFileOrUnwritableFolderChangesNothing) {
    snprintf(model_->host_port, sizeof(model_->host_port), "%s", "7777");
    // A missing file makes the read return false and leaves the fields as they were.
    EXPECT_FALSE(np_read_network_settings(model_.get()));
    EXPECT_STREQ(model_->host_port, "7777");
    write_text_file(dir_.file("saves"), "a file where the folder goes");
    // A plain file named "saves" blocks the folder from being created. The save fails and leaves
    // that file's contents unchanged.
    EXPECT_FALSE(np_save_network_settings(model_.get()));
    EXPECT_EQ(read_text_file(dir_.file("saves")), "a file where the folder goes");
}

} // namespace
