// The launcher's patched-ROM cache and MSU-1 patch over real files: a
// verified ROM with a chosen patch is prepared into the cache (named after
// both digests, rebuilt every time, published by a rename), every refusal
// keeps PLAY on the unpatched ROM with its message, and the MSU-1 offer is
// applied beside the ROM or declined for the rest of the run.
#include "launcher/launcher_hash.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_rom_patch.h"
#include "support/host_files.h"
#include "support/patch_writer.h"
#include "support/rom_image_bytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctype.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Copies the bytes one for one into a string, so a built patch can be written with write_text_file
// and hashed with rom_sha1_hex_of like any other file content.
std::string text_of(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A 512-byte copier header followed by a 2,048-byte image: the identity is
// the image's, the patch applies to the file as stored.
class LauncherRomPatchTest : public ::testing::Test {
  protected:
    // The stored file is the 512-byte header followed by the image, but the single expected SHA-1
    // is the image's alone. The IPS patch has one record at offset 0, which lands in the header,
    // and one at offset 600, which is 88 bytes into the image.
    void SetUp() override {
        header_ = std::string(512, '\x11');
        image_ = rom_image_pattern(2048, 3);
        write_text_file(rom(), header_ + image_);
        image_sha1_ = rom_sha1_hex_of(image_);
        patch_ = text_of(IpsPatch().record(0, {0xAA}).record(600, {1, 2, 3}).finish());
        write_text_file(dir_.file("fix.ips"), patch_);
        // The cache folder must exist before any preparation; the refusal cases point the config
        // at other folders instead of removing this one.
        mkdir(cache_.c_str(), 0755);
        // The list holds a pointer into image_sha1_, so that string must stay unchanged while
        // config_ is in use.
        sha1_list_[0] = image_sha1_.c_str();
        config_.expected_sha1_list = sha1_list_;
        config_.expected_sha1_count = 1;
        config_.rom_patch_offered = 1;
        config_.patched_rom_cache_dir = cache_.c_str();
    }

    // Re-initialises the same model on each call, so one test can build several models from the
    // current config_. Selecting fix.ips after init switches the patch on, which the switch-off
    // test checks as its starting state.
    LauncherModel &init() {
        launcher_model_init(model_.get(), nullptr, &config_, rom().c_str());
        model_->media_persist_by_host = 1;
        launcher_model_set_rom_patch(model_.get(), dir_.file("fix.ips").c_str());
        return *model_;
    }

    std::string rom() const { return dir_.file("game.sfc"); }
    // A folder path of `length` characters in the temporary folder (two
    // levels, each name within the file system's limit).
    std::string long_folder(size_t length) const {
        const std::string first = dir_.file(std::string(200, 'a'));
        return first + "/" + std::string(length - first.size() - 1, 'b');
    }
    // Applies the two IPS records by hand to the stored bytes. This is the exact content every
    // successful preparation or MSU-1 write is compared against.
    std::string patched_file() const {
        std::string bytes = header_ + image_;
        bytes[0] = '\xAA';
        bytes[600] = 1, bytes[601] = 2, bytes[602] = 3;
        return bytes;
    }
    // The source digest comes from the image without its header, the patch digest from the whole
    // patch file, and the extension from the ROM name (game.sfc).
    std::string cache_name() const {
        return cache_ + "/" + image_sha1_ + "-" + rom_sha1_hex_of(patch_) + ".sfc";
    }

    TempDir dir_;
    std::string cache_ = dir_.file("cache");
    std::string header_, image_, image_sha1_, patch_;
    const char *sha1_list_[1] = {};
    RedavaLauncherCConfig config_ = {};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(LauncherRomPatchTest, PreparesTheSameCacheFileEveryTimeAndStartsFromIt) {
    LauncherModel &m = init();
    ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1) << m.rom_patch_status;
    EXPECT_STREQ(m.rom_patch_status, "Patch prepared and checksum-verified.");
    EXPECT_EQ(launcher_model_effective_rom_path(&m), cache_name());
    const std::string patched = patched_file();
    EXPECT_EQ(read_text_file(cache_name()), patched) << "header byte 0 patched as stored";
    EXPECT_EQ(m.patched_rom_sha1, rom_sha1_hex_of(patched));
    EXPECT_EQ(m.settings.rom_patch_sha1, rom_sha1_hex_of(patched));
    EXPECT_EQ(m.settings.rom_patch_source, rom());
    // Nine bytes hold eight zero-padded lower-case hex digits plus the terminator, the form the
    // settings field is compared in.
    char crc[9];
    snprintf(crc, sizeof(crc), "%08x", virel_crc32_compute(patched.data(), patched.size()));
    EXPECT_STREQ(m.settings.rom_patch_crc32, crc);

    // A damaged earlier copy is never trusted: the second preparation
    // rebuilds the same name with the same bytes and leaves nothing else.
    write_text_file(cache_name(), "stale");
    // The stale content under the expected name must be replaced. If it were reused because the
    // name matched, the read on the next line would return "stale".
    ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
    EXPECT_EQ(launcher_model_effective_rom_path(&m), cache_name());
    EXPECT_EQ(read_text_file(cache_name()), patched);
    // Exactly one entry, the published name, shows that the temporary file used for the rename did
    // not survive.
    EXPECT_EQ(folder_entries(cache_),
              std::set<std::string>({cache_name().substr(cache_.size() + 1)}));
}

TEST_F(LauncherRomPatchTest, RefusalsKeepPlayOnTheUnpatchedRom) {
    // This is the right patched digest in upper case, so its refusal shows that the expected
    // patched SHA-1 is compared by exact text, not case-insensitively.
    const std::string upper_sha1 = [&] {
        std::string text = rom_sha1_hex_of(patched_file());
        for (char &c : text) c = static_cast<char>(toupper(c));
        return text;
    }();
    // A folder whose cache path (folder, "/", two digests, "-", ".sfc")
    // reaches 512 characters.
    const std::string long_cache = long_folder(512 - 86);
    const std::string absent = dir_.file("absent");
    // The BPS patch is built for a different source than this ROM, so it must be rejected while
    // the patch is applied, not while its file is read.
    const std::string bps = text_of(BpsPatch(9, 1).target_read({7}).finish(0x1234, 0));
    write_text_file(dir_.file("wrong.bps"), bps);
    // host changes the config before init and player changes the model after it; either may be
    // null.
    struct Case {
        const char *name;
        std::function<void(RedavaLauncherCConfig &)> host;
        std::function<void(LauncherModel &)> player;
        const char *status;
    } cases[] = {
        {"only CRC-32 and SHA-256 named",
         [&](RedavaLauncherCConfig &c) {
             // The CRC-32 matches the image, yet preparation is refused: only the SHA-1 list
             // counts as verification for a patch.
             c.expected_sha1_count = 0;
             c.has_expected_crc32 = 1;
             c.expected_crc32 = virel_crc32_compute(image_.data(), image_.size());
         },
         nullptr, "The source ROM must verify before applying a patch."},
        {"no identity at all", [](RedavaLauncherCConfig &c) { c.expected_sha1_count = 0; }, nullptr,
         "The source ROM must verify before applying a patch."},
        {"SHA-1 differs", [](RedavaLauncherCConfig &c) { c.expected_sha1_list = nullptr; }, nullptr,
         "The source ROM must verify before applying a patch."},
        {"no cache folder", [](RedavaLauncherCConfig &c) { c.patched_rom_cache_dir = ""; }, nullptr,
         "Patch file or cache directory is unavailable."},
        {"switch on without a patch path", nullptr,
         [](LauncherModel &m) {
             m.settings.rom_patch_path[0] = '\0';
             m.settings.rom_patch_enabled = 1;
         },
         "Patch file or cache directory is unavailable."},
        {"missing patch file", nullptr,
         [&](LauncherModel &m) {
             launcher_model_set_rom_patch(&m, dir_.file("missing.ips").c_str());
         },
         "Could not read the source ROM or patch file."},
        {"patch for another source", nullptr,
         [&](LauncherModel &m) {
             launcher_model_set_rom_patch(&m, dir_.file("wrong.bps").c_str());
         },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"expected patched SHA-1 in upper case",
         [&](RedavaLauncherCConfig &c) { c.expected_patched_sha1 = upper_sha1.c_str(); }, nullptr,
         "This executable was built for a different patch release."},
        {"cache path of 512 characters",
         [&](RedavaLauncherCConfig &c) { c.patched_rom_cache_dir = long_cache.c_str(); }, nullptr,
         "The patched-ROM cache path is too long."},
        {"cache folder missing",
         [&](RedavaLauncherCConfig &c) { c.patched_rom_cache_dir = absent.c_str(); }, nullptr,
         "Could not write the patched-ROM cache."},
        {"cache name taken by a folder", nullptr,
         [&](LauncherModel &) {
             // A non-empty folder already holds the cache name, so writing the temporary file
             // works but the rename that publishes it fails.
             mkdir(cache_name().c_str(), 0755);
             write_text_file(cache_name() + "/keep", "x");
         },
         "Could not publish the patched-ROM cache."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the fixture's config and restores it afterwards, so changes to the
        // config never carry over to the next case.
        const RedavaLauncherCConfig saved = config_;
        if (c.host) c.host(config_);
        LauncherModel &m = init();
        if (c.player) c.player(m);
        EXPECT_EQ(launcher_model_prepare_rom_patch(&m), 0);
        EXPECT_STREQ(m.rom_patch_status, c.status);
        EXPECT_EQ(launcher_model_effective_rom_path(&m), rom());
        // The staging name is the cache name plus ".tmp". Every refusal, including the failed
        // rename, must leave no staging file behind.
        EXPECT_FALSE(file_exists(cache_name() + ".tmp"));
        config_ = saved;
    }
}

TEST_F(LauncherRomPatchTest, ACachePathJustBelow512CharactersIsUsed) {
    // A 425-character folder plus the 86-character suffix gives a 511-character path, the longest
    // that is accepted. The two levels are created by hand because long_folder only builds the
    // name.
    const std::string folder = long_folder(512 - 87);
    mkdir(dir_.file(std::string(200, 'a')).c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    config_.patched_rom_cache_dir = folder.c_str();
    LauncherModel &m = init();
    ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1) << m.rom_patch_status;
    EXPECT_EQ(strlen(launcher_model_effective_rom_path(&m)), 511u);
    EXPECT_EQ(read_text_file(launcher_model_effective_rom_path(&m)), patched_file());
}

TEST_F(LauncherRomPatchTest, SwitchOffPlaysTheRomAndTheChoiceOperationsFollowTheirGates) {
    LauncherModel &m = init();
    EXPECT_EQ(m.settings.rom_patch_enabled, 1);
    launcher_model_toggle_rom_patch(&m);
    EXPECT_EQ(m.settings.rom_patch_enabled, 0);
    // With the switch off, preparation still succeeds, but it records the source ROM and empties
    // any earlier patched digest ("old" becomes "").
    safe_copy(m.settings.rom_patch_sha1, sizeof(m.settings.rom_patch_sha1), "old");
    EXPECT_EQ(launcher_model_prepare_rom_patch(&m), 1);
    EXPECT_EQ(m.settings.rom_patch_source, rom());
    EXPECT_STREQ(m.settings.rom_patch_sha1, "");
    EXPECT_EQ(launcher_model_effective_rom_path(&m), rom());

    launcher_model_toggle_rom_patch(&m);
    ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
    // Switching off after a successful preparation must at once send PLAY back to the unpatched
    // ROM, without a new preparation.
    launcher_model_toggle_rom_patch(&m);
    EXPECT_EQ(launcher_model_effective_rom_path(&m), rom()) << "switching off drops the copy";

    // Clearing drops the switch, the patch path and the recorded source. Toggling afterwards is
    // refused with a message and leaves the switch off.
    launcher_model_clear_rom_patch(&m);
    EXPECT_EQ(m.settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m.settings.rom_patch_path, "");
    EXPECT_STREQ(m.settings.rom_patch_source, "");
    launcher_model_toggle_rom_patch(&m);
    EXPECT_STREQ(m.rom_patch_status, "Select a patch file first.");
    EXPECT_EQ(m.settings.rom_patch_enabled, 0);
    // A null choice leaves the switch off and empties the status text.
    launcher_model_set_rom_patch(&m, nullptr);
    EXPECT_EQ(m.settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m.rom_patch_status, "");

    // A host without patches ignores the choice and always plays the ROM.
    config_.rom_patch_offered = 0;
    // init still calls launcher_model_set_rom_patch, but the path stays empty because the host
    // does not offer patches. Forcing the switch on afterwards changes nothing.
    LauncherModel &plain = init();
    EXPECT_STREQ(plain.settings.rom_patch_path, "");
    plain.settings.rom_patch_enabled = 1;
    EXPECT_EQ(launcher_model_prepare_rom_patch(&plain), 1);
    EXPECT_EQ(launcher_model_effective_rom_path(&plain), rom());
    // A null model is treated as nothing to prepare and reports success.
    EXPECT_EQ(launcher_model_prepare_rom_patch(nullptr), 1);
}

TEST_F(LauncherRomPatchTest, AReadOnlyCacheFolderLeavesNoTemporaryFile) {
    // The folder is made read-only, and the child runs as nobody so that the permission applies to
    // the write.
    chmod(cache_.c_str(), 0555);
    ChildOptions options;
    options.as_nobody = true;
    const ChildRun run = run_child_function(options, [&] {
        LauncherModel &m = init();
        const int answer = launcher_model_prepare_rom_patch(&m);
        // The child reports its answer and status on stderr, where the parent can read them after
        // the child exits.
        fprintf(stderr, "%d %s\n", answer, m.rom_patch_status);
        return 0;
    });
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "0 Could not write the patched-ROM cache.\n");
    // The folder must be empty afterwards, with no temporary file and no partial cache copy.
    EXPECT_TRUE(folder_entries(cache_).empty());
}

TEST(LauncherRomPatchNames, CacheAndMsu1Names) {
    auto model = std::make_unique<LauncherModel>();
    LauncherModel &m = *model;
    // The source digest is taken from the model's rom_sha1_hex, and the patch digest is passed in
    // the call.
    safe_copy(m.rom_sha1_hex, sizeof(m.rom_sha1_hex), "aa");
    struct Case {
        const char *folder, *rom, *expected;
    } cases[] = {
        {"cache", "dir/Game.sfc", "cache/aa-bb.sfc"},
        {"cache/", "Game.sfc", "cache/aa-bb.sfc"},
        {"C:\\cache\\", "C:\\roms\\Game.smc", "C:\\cache\\aa-bb.smc"},
        {"cache", "Game.abcdefghijk", "cache/aa-bb.abcdefghijk"}, // 12 with the dot
        {"cache", "Game.abcdefghijkl", "cache/aa-bb.rom"},
        {"cache", "Game", "cache/aa-bb.rom"},
        {"cache", "dir.v2/Game", "cache/aa-bb.rom"},
    };
    for (const Case &c : cases) {
        m.patched_rom_cache_dir = c.folder;
        safe_copy(m.rom_path, sizeof(m.rom_path), c.rom);
        char out[512];
        ASSERT_TRUE(lm_rom_patch_cache_path(&m, "bb", out, sizeof(out))) << c.rom;
        EXPECT_STREQ(out, c.expected) << c.folder << " " << c.rom;
    }
    const struct {
        const char *rom, *expected;
    } msu1[] = {
        {"dir/Game.sfc", "dir/Game.msu1.sfc"},
        {"Game", "Game.msu1"},
        {"a.b\\Game", "a.b\\Game.msu1"},
        {"x/y.tar.gz", "x/y.tar.msu1.gz"},
    };
    for (const auto &c : msu1) {
        char out[600];
        ASSERT_TRUE(lm_msu1_output_path(c.rom, out, sizeof(out)));
        EXPECT_STREQ(out, c.expected);
    }
    char small[8];
    // "Game.msu1.sfc" needs 14 bytes with its terminator, so an 8-byte buffer makes the call fail.
    EXPECT_FALSE(lm_msu1_output_path("Game.sfc", small, sizeof(small)));
}

class LauncherMsu1Test : public LauncherRomPatchTest {
  protected:
    // The offer is configured with a CRC-32 identity and no SHA-1 list, and it still appears. The
    // checked offer is the precondition for every MSU-1 test.
    LauncherModel &offer(const std::string &patch) {
        write_text_file(dir_.file("msu1.ips"), patch);
        config_.has_expected_crc32 = 1;
        config_.expected_crc32 = virel_crc32_compute(image_.data(), image_.size());
        config_.expected_sha1_count = 0;
        config_.msu1_offered = 1;
        msu1_path_ = dir_.file("msu1.ips");
        config_.msu1_patch_path = msu1_path_.c_str();
        LauncherModel &m = init();
        EXPECT_EQ(m.msu1_patch_offer, 1);
        return m;
    }
    std::string msu1_path_;
    // The MSU-1 result is expected beside game.sfc, with ".msu1" before the extension.
    std::string output_ = dir_.file("game.msu1.sfc");
};

TEST_F(LauncherMsu1Test, AppliedPatchIsWrittenBesideTheRomAndSelected) {
    LauncherModel &m = offer(patch_);
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(&m);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launcher: wrote MSU-1 patched ROM: " + output_ + "\n");
    EXPECT_EQ(read_text_file(output_), patched_file());
    EXPECT_EQ(launcher_model_rom_path(&m), output_);
    EXPECT_EQ(m.msu1_patch_offer, 0);
    // Choosing the original ROM again does not bring the offer back; once applied, it stays
    // settled for the rest of the run.
    launcher_model_set_rom(&m, rom().c_str());
    EXPECT_EQ(m.msu1_patch_offer, 0) << "settled for this run";
}

// The patched ROM becomes the selected ROM: a name longer than the model's
// ROM path is refused before anything is written, keeping the offer.
TEST_F(LauncherMsu1Test, ANameTheRomPathCannotHoldIsRefusedBeforeWriting) {
    LauncherModel &m = offer(patch_);
    // Three levels, each name within the file system's limit.
    const std::string base = dir_.file(std::string(200, 'a')) + "/" + std::string(200, 'b');
    // Sized so that folder + "/game.sfc" exactly fills rom_path, leaving no room for the five more
    // characters of ".msu1".
    const std::string folder =
        base + "/" +
        std::string(sizeof(m.rom_path) - 1 - strlen("/game.sfc") - base.size() - 1, 'c');
    std::filesystem::create_directories(folder);
    const std::string rom_path = folder + "/game.sfc";
    ASSERT_EQ(rom_path.size(), sizeof(m.rom_path) - 1);
    write_text_file(rom_path, read_text_file(rom()));
    launcher_model_set_rom(&m, rom_path.c_str());
    ASSERT_EQ(launcher_model_rom_path(&m), rom_path);
    ASSERT_EQ(m.msu1_patch_offer, 1);
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(&m);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launcher: MSU-1 patched ROM name too long (" + rom_path + ")\n");
    EXPECT_EQ(launcher_model_rom_path(&m), rom_path);
    EXPECT_EQ(m.msu1_patch_offer, 1);
    // Only the copied ROM is in the folder, so the refusal happened before any file was created.
    EXPECT_EQ(folder_entries(folder), std::set<std::string>({"game.sfc"}));
}

TEST_F(LauncherMsu1Test, DeclinedOfferStaysDeclined) {
    LauncherModel &m = offer(patch_);
    launcher_model_skip_msu1_patch(&m);
    EXPECT_EQ(m.msu1_patch_offer, 0);
    launcher_model_set_rom(&m, rom().c_str());
    EXPECT_EQ(m.msu1_patch_offer, 0);
    launcher_model_apply_msu1_patch(&m);
    EXPECT_FALSE(file_exists(output_));
}

TEST_F(LauncherMsu1Test, FailuresWriteNothingAndKeepTheOffer) {
    // BPS bytes are stored under the IPS name, so applying them as IPS fails and the failure is
    // logged with the patch path.
    const std::string bps = text_of(BpsPatch(2560, 1).target_read({7}).finish(0, 0));
    LauncherModel &m = offer(bps);
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(&m);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launcher: IPS patch failed (" + msu1_path_ + ")\n");
    EXPECT_FALSE(file_exists(output_));

    LauncherModel &again = offer(patch_);
    // A non-empty folder takes the output name, so the final write fails with the system's error
    // text.
    mkdir(output_.c_str(), 0755);
    write_text_file(output_ + "/keep", "x");
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(&again);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Not saved: " + output_ +
                  " could not be written (Is a directory); the file is left as it is\n");
    EXPECT_EQ(again.msu1_patch_offer, 1);
    EXPECT_EQ(launcher_model_rom_path(&again), rom());
    // The listing shows that the failed write left no temporary or partial file beside the ROM;
    // game.msu1.sfc here is the blocking folder.
    EXPECT_EQ(folder_entries(dir_.path()),
              std::set<std::string>({"cache", "fix.ips", "game.msu1.sfc", "game.sfc", "msu1.ips"}));
}

} // namespace
