// The launcher's game media: choosing a ROM over real files (header skip,
// size text, the identity checks and the PLAY gate), disc sets with host
// tables and hooks defined here, the remembered media files written by the
// host probe run from a folder of its own, and the BIOS gates.
#include "launcher/launcher_bios.h"
#include "launcher/launcher_hash.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "runtime/crc32.h"
#include "runtime/sha256.h"
#include "support/host_files.h"
#include "support/rom_image_bytes.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The expected SHA-256 list is raw bytes, 32 per entry, so each digest is returned as a 32-byte
// vector and passed in through data().
std::vector<uint8_t> sha256_of(const std::string &bytes) {
    std::vector<uint8_t> digest(32);
    sha256_compute(bytes.data(), bytes.size(), digest.data());
    return digest;
}

class LauncherMediaTest : public ::testing::Test {
  protected:
    // A non-null rom is selected during init itself. Each call re-initialises the one model, so
    // earlier references see the new configuration.
    LauncherModel &init(const RedavaLauncherCConfig *config, const char *rom = nullptr) {
        launcher_model_init(model_.get(), nullptr, config, rom);
        // The in-process tests never write beside the test program.
        model_->media_persist_by_host = 1;
        return *model_;
    }

    TempDir dir_;
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(LauncherMediaTest, SelectionDescribesAndHashesTheImagePart) {
    // image is 1048576 bytes, and headered puts a 512-byte header in front of it. The expected
    // hashes cover image alone, so the header is not hashed.
    const std::string image = rom_image_pattern(1048576, 1);
    const std::string headered = rom_image_pattern(512, 9) + image;
    const std::string nes_body = rom_image_pattern(1536 - 16, 2);
    // A 16-byte header ("NES\x1a" plus 12 bytes) followed by a 1520-byte body. Only the body is
    // hashed, and its size text rounds down to "0.00 MB (0 Mbit)".
    const std::string nes = std::string("NES\x1a", 4) + rom_image_pattern(12, 3) + nes_body;
    const std::string tiny =
        std::string("NES\x1a", 4) + rom_image_pattern(12, 4); // 16 bytes: whole
    write_text_file(dir_.file("headered.sfc"), headered);
    write_text_file(dir_.file("game.nes"), nes);
    write_text_file(dir_.file("tiny.nes"), tiny);
    write_text_file(dir_.file("empty.sfc"), "");
    struct Case {
        std::string path, name, size;
        std::string hashed; // the bytes that must be hashed; empty: no match possible
    } cases[] = {
        {dir_.file("headered.sfc"), "headered.sfc", "1.00 MB (8 Mbit)", image},
        {dir_.file("game.nes"), "game.nes", "0.00 MB (0 Mbit)", nes_body},
        {dir_.file("tiny.nes"), "tiny.nes", "0.00 MB (0 Mbit)", tiny},
        {dir_.file("empty.sfc"), "empty.sfc", "--", ""},
        {dir_.file("missing.sfc"), "missing.sfc", "--", ""},
        {"", "(none)", "--", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with no hashed bytes still get expected digests, computed over "x". No file in
        // those cases holds exactly that, so every identity check must fail.
        const std::string hashed = c.hashed.empty() ? std::string("x") : c.hashed;
        const std::vector<uint8_t> sha256 = sha256_of(hashed);
        const std::string sha1 = rom_sha1_hex_of(hashed);
        const char *sha1_list[] = {sha1.c_str()};
        RedavaLauncherCConfig config = {};
        config.expected_crc32 = crc32_compute(hashed.data(), hashed.size());
        config.has_expected_crc32 = 1;
        config.expected_sha256_list = sha256.data();
        config.expected_sha256_count = 1;
        config.expected_sha1_list = sha1_list;
        config.expected_sha1_count = 1;
        LauncherModel &m = init(&config, nullptr);
        launcher_model_set_rom(&m, c.path.c_str());
        EXPECT_STREQ(m.rom_display_name, c.name.c_str());
        EXPECT_STREQ(m.rom_size_text, c.size.c_str());
        // A selection is recorded for any non-empty path, even a missing or empty file. Launching
        // is governed separately by the identity match.
        EXPECT_EQ(m.rom_selected, !c.path.empty());
        const int match = !c.hashed.empty();
        EXPECT_EQ(m.rom_crc32_ok, match);
        EXPECT_EQ(m.rom_sha256_ok, match);
        EXPECT_EQ(m.rom_sha1_ok, match);
        EXPECT_STREQ(m.rom_sha1_hex, match ? sha1.c_str() : "");
        EXPECT_EQ(launcher_model_rom_verified(&m), match);
        // With all three identities named, PLAY needs every one to match. The missing and empty
        // files can therefore never launch.
        EXPECT_EQ(launcher_model_can_launch(&m), match);
    }
}

// A path the model cannot hold whole would be cut to another file's name:
// the selection stays as it was and the player is told.
TEST_F(LauncherMediaTest, APathLongerThanTheRecordLeavesTheSelection) {
    write_text_file(dir_.file("game.sfc"), rom_image_pattern(4096, 1));
    RedavaLauncherCConfig config = {};
    LauncherModel &m = init(&config, dir_.file("game.sfc").c_str());
    ASSERT_EQ(m.rom_selected, 1);
    // The string has exactly sizeof(rom_path) characters. With its terminator it needs one byte
    // more than the buffer holds.
    const std::string too_long = "/" + std::string(sizeof(m.rom_path) - 1, 'r');
    launcher_model_set_rom(&m, too_long.c_str());
    EXPECT_EQ(launcher_model_rom_path(&m), dir_.file("game.sfc"));
    EXPECT_STREQ(m.error_text, "ROM path is too long.");
    launcher_model_set_rom(&m, dir_.file("game.sfc").c_str());
    // The next accepted selection clears the earlier error text.
    EXPECT_STREQ(m.error_text, "");
}

TEST_F(LauncherMediaTest, EveryNamedIdentityMustMatchForPlay) {
    const std::string rom = rom_image_pattern(4096, 5);
    write_text_file(dir_.file("game.sfc"), rom);
    const std::vector<uint8_t> right = sha256_of(rom), wrong = sha256_of("other");
    const std::string sha1 = rom_sha1_hex_of(rom);
    std::string upper = sha1;
    for (char &ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const std::string longer = sha1 + "0";
    const char *upper_list[] = {"not a digest", upper.c_str()};
    const char *long_list[] = {longer.c_str()};
    struct Case {
        const char *what;
        int crc;                         // -1 none, 0 wrong, 1 right
        const std::vector<uint8_t> *sha; // null: none
        const char *const *sha1;
        int sha1_count;
        int play, verified;
    } cases[] = {
        {"no identity accepts any readable file", -1, nullptr, nullptr, 0, 1, 0},
        {"CRC right, SHA-256 wrong", 1, &wrong, nullptr, 0, 0, 0},
        {"CRC wrong, SHA-256 right", 0, &right, nullptr, 0, 0, 0},
        {"CRC and SHA-256 right", 1, &right, nullptr, 0, 1, 1},
        {"upper-case SHA-1 entry", -1, nullptr, upper_list, 2, 1, 1},
        {"41-character SHA-1 entry", -1, nullptr, long_list, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RedavaLauncherCConfig config = {};
        config.has_expected_crc32 = c.crc >= 0;
        // For the "wrong" case the expected CRC is the true one plus 1, so it differs from the
        // file's CRC while everything else stays equal.
        config.expected_crc32 = crc32_compute(rom.data(), rom.size()) + (c.crc == 0 ? 1 : 0);
        config.expected_sha256_list = c.sha ? c.sha->data() : nullptr;
        config.expected_sha256_count = c.sha ? 1 : 0;
        config.expected_sha1_list = c.sha1;
        // The upper-case list starts with an invalid entry. Any one matching entry is enough, and
        // letter case is ignored. The 41-character entry is one digit too long and matches
        // nothing.
        config.expected_sha1_count = static_cast<uint64_t>(c.sha1_count);
        LauncherModel &m = init(&config, dir_.file("game.sfc").c_str());
        EXPECT_EQ(launcher_model_can_launch(&m), c.play);
        EXPECT_EQ(launcher_model_rom_verified(&m), c.verified);
        // The SHA-1 hex text is filled only when a SHA-1 list is configured. When no identity is
        // named, PLAY is allowed but the ROM never counts as verified.
        EXPECT_STREQ(m.rom_sha1_hex, c.sha1 ? sha1.c_str() : "") << "SHA-1 only when asked";
    }
}

TEST_F(LauncherMediaTest, PatchSwitchJobAndMsu1OfferFollowTheSelection) {
    const std::string rom = rom_image_pattern(2048, 6);
    write_text_file(dir_.file("game.sfc"), rom);
    RedavaLauncherCConfig config = {};
    config.has_expected_crc32 = 1;
    config.expected_crc32 = crc32_compute(rom.data(), rom.size());
    config.rom_patch_offered = 1;
    config.msu1_offered = 1;
    config.msu1_patch_path = "msu1.bps";
    LauncherModel &m = init(&config, dir_.file("game.sfc").c_str());
    // The offer follows the matched CRC-32: the configured value equals this file's CRC.
    EXPECT_EQ(m.msu1_patch_offer, 1);
    EXPECT_EQ(launcher_model_can_launch(&m), 1);
    m.settings.rom_patch_enabled = 1;
    // The patch switch on its own blocks PLAY until settings.rom_patch_path names a patch.
    EXPECT_EQ(launcher_model_can_launch(&m), 0) << "patch switch on without a patch file";
    safe_copy(m.settings.rom_patch_path, sizeof(m.settings.rom_patch_path), "fix.bps");
    EXPECT_EQ(launcher_model_can_launch(&m), 1);
    m.job_running = 1;
    EXPECT_EQ(launcher_model_can_launch(&m), 0);
    m.job_running = 0;

    // A patch prepared for the old choice is dropped by a new one.
    safe_copy(m.patched_rom_path, sizeof(m.patched_rom_path), "patched.sfc");
    EXPECT_STREQ(launcher_model_effective_rom_path(&m), "patched.sfc");
    m.msu1_patch_settled = 1;
    // Even re-selecting the same file drops the patched path, so the effective path goes back to
    // the plain ROM. Because msu1_patch_settled is set, the offer is not raised again.
    launcher_model_set_rom(&m, dir_.file("game.sfc").c_str());
    EXPECT_STREQ(launcher_model_effective_rom_path(&m), dir_.file("game.sfc").c_str());
    EXPECT_EQ(m.msu1_patch_offer, 0) << "settled";
    m.msu1_patch_settled = 0;
    write_text_file(dir_.file("other.sfc"), "other");
    launcher_model_set_rom(&m, dir_.file("other.sfc").c_str());
    // "other" has a different CRC-32 from the configured one, so the offer stays off.
    EXPECT_EQ(m.msu1_patch_offer, 0) << "CRC-32 not matched";
}

// Hooks of a disc console's host, defined here.
std::string g_sbi_output;
int g_sbi_calls;
// The hook ignores both paths it receives. It only counts calls and answers from g_sbi_output, so
// each test sets the outcome directly.
int sbi_hook(const char *disc, const char *sbi, char *output, int output_size, char *error,
             int error_size) {
    ++g_sbi_calls;
    (void)disc;
    (void)sbi;
    if (g_sbi_output.empty()) {
        snprintf(error, static_cast<size_t>(error_size), "no match");
        return 0;
    }
    snprintf(output, static_cast<size_t>(output_size), "%s", g_sbi_output.c_str());
    return 1;
}

// Any path containing "refused" gets state 3 with no serial. Every other path is identified with a
// fixed serial and title, with both states set to 1.
int identify_hook(const char *path, void *out) {
    auto *result = static_cast<LauncherDiscIdentifyResult *>(out);
    if (strstr(path, "refused")) {
        result->state = 3;
        return 1;
    }
    snprintf(result->serial, sizeof(result->serial), "SLUS-00001");
    snprintf(result->title, sizeof(result->title), "Probe Disc");
    result->state = 1;
    result->second_state = 1;
    result->identified = 1;
    return 1;
}

TEST_F(LauncherMediaTest, DiscSetsNameFindAndFillTheirDiscs) {
    const std::string one = dir_.file("Game (Disc 1).bin");
    const std::string two = dir_.file("Game (Disc 2).bin");
    const std::string three_default = dir_.file("missing/Game (DISC 3).bin");
    const std::string two_default = dir_.file("nowhere/Game (Disc 2).bin");
    write_text_file(one, "disc one");
    write_text_file(two, "disc two");
    write_text_file(dir_.file("Game (Disc 3).bin"), "disc three");
    // Entries are {number, label, default path}. Number 0 takes the position (index 1 becomes
    // "Disc 2"). An empty or null label becomes "Disc N". The third default sits in a missing
    // folder and spells "DISC".
    const LauncherDiscEntry table[] = {
        {0, "First", one.c_str()},
        {0, nullptr, two_default.c_str()},
        {7, "", three_default.c_str()},
    };
    RedavaLauncherCConfig config = {};
    config.disc_table = table;
    config.disc_table_count = 3;
    config.sbi_hook = sbi_hook;
    LauncherModel &m = init(&config);
    ASSERT_EQ(launcher_model_disc_count(&m), 3);
    EXPECT_STREQ(launcher_model_disc_label(&m, 0), "First");
    EXPECT_STREQ(launcher_model_disc_label(&m, 1), "Disc 2");
    EXPECT_STREQ(launcher_model_disc_label(&m, 2), "Disc 7");
    // An index past the table gives an empty label and number 0.
    EXPECT_STREQ(launcher_model_disc_label(&m, 3), "");
    EXPECT_EQ(launcher_model_disc_number(&m, 2), 7);
    EXPECT_EQ(launcher_model_disc_number(&m, 3), 0);
    EXPECT_STREQ(launcher_model_disc_suggested_name(&m, 1), "Game (Disc 2).bin");
    // Only disc one exists on disk. The defaults for discs 2 and 3 point into missing folders.
    EXPECT_EQ(launcher_model_discs_ready_count(&m), 1);

    // A subchannel file without a selected disc changes nothing.
    EXPECT_FALSE(m.rom_selected);
    // An .SBI path in upper case is still treated as a subchannel file. With no disc selected, the
    // hook is never called.
    launcher_model_set_rom(&m, dir_.file("game.SBI").c_str());
    EXPECT_STREQ(m.error_text, "Select a supported disc first, then select its matching SBI file.");
    EXPECT_FALSE(m.rom_selected);
    EXPECT_EQ(g_sbi_calls, 0);

    // Disc 2 is found from disc 1's name; disc 3's number is 7, so its token
    // "Disc 7" never occurs and it stays missing.
    EXPECT_EQ(launcher_model_autofill_sibling_discs(&m), 1);
    EXPECT_STREQ(launcher_model_disc_path(&m, 1), two.c_str());
    EXPECT_EQ(launcher_model_discs_ready_count(&m), 2);

    // Choosing a file named like a disc of the set selects that disc.
    launcher_model_set_rom(&m, two.c_str());
    EXPECT_EQ(launcher_model_disc_selected(&m), 1);
    EXPECT_EQ(m.settings.disc_number, 2);
    // Selecting a disc copies its slot path even though that file is missing. The size text is
    // "--", and disc_number takes the slot's number, 7.
    launcher_model_select_disc(&m, 2);
    EXPECT_STREQ(m.rom_path, three_default.c_str());
    EXPECT_EQ(m.settings.disc_number, 7);
    EXPECT_STREQ(m.rom_size_text, "--");

    // With a disc selected the subchannel file goes to the host's hook.
    g_sbi_output = dir_.file("Game (Disc 3).bin");
    launcher_model_set_rom(&m, "subchannel.sbi");
    EXPECT_EQ(g_sbi_calls, 1);
    EXPECT_STREQ(m.rom_path, g_sbi_output.c_str());
    // The stems "Game (Disc 3)" and "Game (DISC 3)" match regardless of letter case, which ties
    // the hook's path to slot index 2.
    EXPECT_EQ(launcher_model_disc_selected(&m), 2) << "the same stem as disc 3";
    g_sbi_output.clear();
    // A subchannel file given for a slot also goes through the hook. When the hook refuses, the
    // slot keeps its earlier path and the hook's error is shown.
    launcher_model_set_disc_path(&m, 0, "x.sbi");
    EXPECT_STREQ(m.error_text, "no match");
    EXPECT_STREQ(launcher_model_disc_path(&m, 0), one.c_str());
    // The call counter is reset, so a repeated run starts from zero as the no-disc check above
    // expects.
    g_sbi_calls = 0;
}

TEST_F(LauncherMediaTest, AutofillRenumbersOnlyWholeDiscNumbers) {
    struct Case {
        const char *found, *wanted; // wanted: the file that exists for disc 2
        int filled;
    } cases[] = {
        {"Quest Disc 1 (USA).cue", "Quest Disc 2 (USA).cue", 1},
        {"quest_cd1.cue", "quest_cd2.cue", 1},
        {"Quest disc1 and DISC 1.cue", "Quest disc1 and DISC 2.cue", 1},
        {"Quest Disc 12.cue", "Quest Disc 22.cue", 0},
        {"Quest 1.cue", "Quest 2.cue", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.found);
        // Each case gets its own folder, so a file written for an earlier case cannot satisfy a
        // later one.
        TempDir dir;
        const std::string found = dir.file(c.found), wanted = dir.file(c.wanted);
        write_text_file(found, "1");
        write_text_file(wanted, "2");
        const std::string absent = dir.file("absent.cue");
        const LauncherDiscEntry table[] = {{1, nullptr, found.c_str()},
                                           {2, nullptr, absent.c_str()}};
        RedavaLauncherCConfig config = {};
        config.disc_table = table;
        config.disc_table_count = 2;
        LauncherModel &m = init(&config);
        EXPECT_EQ(launcher_model_autofill_sibling_discs(&m), c.filled);
        EXPECT_STREQ(launcher_model_disc_path(&m, 1), c.filled ? wanted.c_str() : absent.c_str());
    }
}

TEST_F(LauncherMediaTest, DiscMediaGatesFollowTheIdentity) {
    // The SNES profile is copied and marked as disc media. The pointer is swapped in after init,
    // which would otherwise install the profile from the config.
    LauncherSystemProfile disc_profile = kSystemProfileSnes;
    disc_profile.disc_media = 1;
    write_text_file(dir_.file("good.bin"), "a disc");
    write_text_file(dir_.file("refused.bin"), "a disc");
    RedavaLauncherCConfig config = {};
    config.netplay_enabled = 0;
    LauncherModel &m = init(&config);
    m.system_profile = &disc_profile;
    // Without any hook a selected disc is accepted under the host's region.
    launcher_model_set_rom(&m, dir_.file("good.bin").c_str());
    EXPECT_EQ(m.disc_identity.state, 1);
    EXPECT_STREQ(m.disc_identity.region, "NTSC-U");
    EXPECT_EQ(m.rom_crc32_ok, 0) << "disc images are not hashed";
    EXPECT_EQ(launcher_model_can_launch(&m), 1);
    EXPECT_EQ(launcher_model_can_finish_setup(&m), 1);
    // An empty path clears the disc identity back to state 0.
    launcher_model_set_rom(&m, "");
    EXPECT_EQ(m.disc_identity.state, 0);

    m.disc_identify_hook = identify_hook;
    launcher_model_set_rom(&m, dir_.file("refused.bin").c_str());
    EXPECT_EQ(m.disc_identity.state, 3);
    EXPECT_EQ(launcher_model_can_launch(&m), 0);
    EXPECT_EQ(launcher_model_can_finish_setup(&m), 0);
    launcher_model_set_rom(&m, dir_.file("good.bin").c_str());
    EXPECT_STREQ(m.disc_identity.serial, "SLUS-00001");
    EXPECT_EQ(launcher_model_can_launch(&m), 1);
    EXPECT_EQ(launcher_model_netplay_disc_ok(&m), 0) << "netplay off";
    m.netplay_enabled = 1;
    // The netplay disc check needs netplay on and a non-empty identified title.
    EXPECT_EQ(launcher_model_netplay_disc_ok(&m), 1);
    m.disc_identity.title[0] = '\0';
    EXPECT_EQ(launcher_model_netplay_disc_ok(&m), 0);

    // Finishing setup closes the wizard and clears its texts.
    m.wizard_open = 1;
    safe_copy(m.status_text, sizeof(m.status_text), "working");
    // setup_required is set so that finishing setup has something to settle. While build_done is 0
    // the wizard stays open.
    m.setup_required = 1;
    launcher_model_finish_setup(&m);
    EXPECT_EQ(m.wizard_open, 1) << "the build is not done";
    m.build_done = 1;
    launcher_model_finish_setup(&m);
    EXPECT_EQ(m.wizard_open, 0);
    EXPECT_STREQ(m.status_text, "");
}

TEST(LauncherMediaHelpers, PathsNamesAndFileCopies) {
    struct {
        const char *dir, *name, *out;
        int ok;
    } candidates[] = {
        {"/exe", "rom.cfg", "/exe/rom.cfg", 1},
        {nullptr, "rom.cfg", "rom.cfg", 1},
        {"/exe", "saved/rom.cfg", "saved/rom.cfg", 1},
        {"/exe", "C:rom.cfg", "C:rom.cfg", 1},
        {nullptr, "", "", 0},
        {"/a-long-folder", "rom.cfg", "", 0},
    };
    for (const auto &c : candidates) {
        char out[16];
        // out holds 16 bytes. "/exe/rom.cfg" (12 characters) fits, but "/a-long-folder/rom.cfg"
        // (22) does not, so that call fails and leaves out empty. A name with its own folder or a
        // drive prefix is used as given, and an empty name fails.
        EXPECT_EQ(lm_cache_candidate_path(c.dir, c.name, out, sizeof(out)), c.ok) << c.name;
        EXPECT_STREQ(out, c.out) << c.name;
    }
    // Only the final name is compared, letter case is ignored, and either slash separates folders.
    // An empty name never matches.
    EXPECT_EQ(lm_same_cache_name("/a/ROM.CFG", "b\\rom.cfg"), 1);
    EXPECT_EQ(lm_same_cache_name("rom.cfg", ""), 0);
    EXPECT_EQ(lps_streq_ci("Disc.CFG", "disc.cfg"), 1);
    EXPECT_EQ(lps_streq_ci("disc.cfg", "disc.cf"), 0);
    struct {
        const char *path, *stem;
    } stems[] = {{"/x/Game (Disc 1).BIN", "game (disc 1)"},
                 {"C:\\x\\a.b.cue", "a.b"},
                 {"/x/.hidden", ".hidden"},
                 {"plain", "plain"}};
    for (const auto &c : stems) {
        char stem[128];
        // The stem is the final name, lower-cased, without its last extension. A leading dot is
        // part of the name, so ".hidden" keeps it.
        lm_path_stem(c.path, stem);
        EXPECT_STREQ(stem, c.stem);
    }

    // A copy over several chunks is whole; an empty file reads as size 0.
    TempDir dir;
    // 8192 * 2 + 77 = 16461 bytes, so the copy must carry a partial final piece as well as whole
    // ones.
    const std::string bytes = rom_image_pattern(8192 * 2 + 77, 8);
    write_text_file(dir.file("from"), bytes);
    lm_copy_file(dir.file("from").c_str(), dir.file("to").c_str());
    unsigned char *data = nullptr;
    size_t size = 0;
    ASSERT_EQ(lm_read_whole_file(dir.file("to").c_str(), &data, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), size), bytes);
    delete[] data;
    write_text_file(dir.file("empty"), "");
    ASSERT_EQ(lm_read_whole_file(dir.file("empty").c_str(), &data, &size), 1);
    EXPECT_EQ(size, 0u);
    // An empty file still yields a non-null buffer that the caller frees. A missing file returns 0
    // and leaves data null.
    EXPECT_NE(data, nullptr);
    delete[] data;
    EXPECT_EQ(lm_read_whole_file(dir.file("missing").c_str(), &data, &size), 0);
    EXPECT_EQ(data, nullptr);
}

// The host probe, copied into a folder of its own, run from a second folder.
class LauncherMediaFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The probe is copied into exe_ under the name "game". It runs with cwd_ as its working
        // directory, so files beside the program and files in the working directory can be told
        // apart.
        probe_ = copy_host_probe(exe_.path(), "game");
        write_text_file(cwd_.file("game.sfc"), "rom bytes");
    }
    ChildRun run(const std::vector<std::string> &args) {
        std::vector<std::string> argv = {probe_};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildOptions options;
        options.cwd = cwd_.path();
        return run_child(argv, options);
    }
    // Joins the working-directory copy and the copy beside the program with "|", so one comparison
    // checks both places.
    std::string both(const std::string &name) {
        return read_text_file(cwd_.file(name)) + "|" + read_text_file(exe_.file(name));
    }

    TempDir exe_, cwd_;
    std::string probe_;
};

TEST_F(LauncherMediaFiles, SetupWritesRomAndDiscInBothPlacesAndClearingRemovesThem) {
    ChildRun r = run({"media-persist", "game.sfc"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "hook user=probe rom=game.sfc bios=\n");
    EXPECT_EQ(both("rom.cfg"), "game.sfc\n|game.sfc\n");
    EXPECT_EQ(both("disc.cfg"), "game.sfc\n|game.sfc\n");
    // With an empty BIOS, bios.cfg is not written.
    EXPECT_FALSE(file_exists(cwd_.file("bios.cfg")));

    r = run({"media-persist", ""});
    EXPECT_EQ(r.out, "hook user=probe rom= bios=\n");
    for (const char *name : {"rom.cfg", "disc.cfg"}) {
        EXPECT_FALSE(file_exists(cwd_.file(name))) << name;
        EXPECT_FALSE(file_exists(exe_.file(name))) << name;
    }

    // A host that keeps the media gets it through its hook only.
    r = run({"media-persist", "game.sfc", "host"});
    EXPECT_EQ(r.out, "hook user=probe rom=game.sfc bios=\n");
    // The "host" mode leaves both folders as they were, holding only the ROM and the probe, while
    // the hook still receives the ROM.
    EXPECT_EQ(folder_entries(cwd_.path()), std::set<std::string>{"game.sfc"});
    EXPECT_EQ(folder_entries(exe_.path()), std::set<std::string>{"game"});

    // The rebuilt program's folder gets its own copy.
    TempDir rebuilt;
    // A fourth argument names a rebuilt program, and rom.cfg and disc.cfg are written into that
    // program's folder.
    r = run({"media-persist", "game.sfc", "-", rebuilt.file("next-game")});
    EXPECT_EQ(read_text_file(rebuilt.file("rom.cfg")), "game.sfc\n");
    EXPECT_EQ(read_text_file(rebuilt.file("disc.cfg")), "game.sfc\n");
}

// A disc set is remembered as its paths one per line, in place of an older
// disc.cfg; a disc path with a line break of its own would split the list,
// so the ROM path stands in for it.
TEST_F(LauncherMediaFiles, ADiscSetIsRememberedOnePathPerLine) {
    write_text_file(cwd_.file("d1.bin"), "disc one");
    write_text_file(cwd_.file("d2.bin"), "disc two");
    write_text_file(cwd_.file("disc.cfg"), "old-single.bin\n");
    ChildRun r = run({"media-persist-discs", "d1.bin", "d2.bin"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "discs hook count=2 first=d1.bin\n");
    // The two-line list replaces the older single-entry disc.cfg in both places, and rom.cfg holds
    // the first disc.
    EXPECT_EQ(both("disc.cfg"), "d1.bin\nd2.bin\n|d1.bin\nd2.bin\n");
    EXPECT_EQ(both("rom.cfg"), "d1.bin\n|d1.bin\n");

    // The second path holds a line break, so disc.cfg falls back to the ROM path d1.bin alone.
    r = run({"media-persist-discs", "d1.bin", "a\nb.bin"});
    EXPECT_EQ(both("disc.cfg"), "d1.bin\n|d1.bin\n");
}

TEST_F(LauncherMediaFiles, CommitRemembersTheFullPathAndTheNextStartFindsIt) {
    ChildRun r = run({"media-commit", "game.sfc"});
    EXPECT_EQ(r.out, "selected=game.sfc\n");
    // Commit stores the path joined to the working directory, not the relative name it was given.
    const std::string full = cwd_.file("game.sfc") + "\n";
    EXPECT_EQ(both("rom.cfg"), full + "|" + full);

    // A working-directory rom.cfg naming a missing file falls back to the
    // copy beside the executable.
    write_text_file(cwd_.file("rom.cfg"), cwd_.file("gone.sfc") + "\r\n");
    r = run({"media-cached", "rom.cfg"});
    EXPECT_EQ(r.out, "found=1 path=" + full);
    // An empty path makes commit take the remembered file, and both copies are rewritten with the
    // full path.
    r = run({"media-commit", "", "rom.cfg"});
    EXPECT_EQ(r.out, "selected=" + cwd_.file("game.sfc") + "\n");
    EXPECT_EQ(both("rom.cfg"), full + "|" + full);
    write_text_file(cwd_.file("rom.cfg"), cwd_.file("gone.sfc") + "\n");
    remove(exe_.file("rom.cfg").c_str());
    // With the copy beside the program removed and the local one naming a missing file, nothing is
    // found and the probe exits with 1.
    r = run({"media-cached", "rom.cfg"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "found=0 path=\n");
}

TEST_F(LauncherMediaFiles, APathWithALineBreakIsNeverWritten) {
    write_text_file(cwd_.file("rom.cfg"), "kept\n");
    write_text_file(exe_.file("disc.cfg"), "kept too\n");
    ChildRun r = run({"media-persist", "a\nb.sfc"});
    EXPECT_EQ(read_text_file(cwd_.file("rom.cfg")), "kept\n");
    EXPECT_EQ(read_text_file(exe_.file("disc.cfg")), "kept too\n");
    EXPECT_FALSE(file_exists(cwd_.file("disc.cfg")));
    EXPECT_FALSE(file_exists(exe_.file("rom.cfg")));
    const std::string line = "[launcher] Not remembering a media path with a line break in it; ";
    // The notice appears twice for each of rom.cfg and disc.cfg, and every file keeps what it held
    // before.
    EXPECT_EQ(r.err, line + "rom.cfg is left as it was.\n" + line +
                         "disc.cfg is left as it was.\n" + line + "rom.cfg is left as it was.\n" +
                         line + "disc.cfg is left as it was.\n");

    // A real ROM file whose name holds a carriage return is played but not
    // remembered at commit.
    write_text_file(cwd_.file("odd\r.sfc"), "rom bytes");
    // The file exists, so it is selected and played. The carriage return alone keeps it out of
    // rom.cfg.
    r = run({"media-commit", "odd\r.sfc"});
    EXPECT_EQ(r.out, "selected=odd\r.sfc\n");
    EXPECT_EQ(read_text_file(cwd_.file("rom.cfg")), "kept\n");
    EXPECT_FALSE(file_exists(exe_.file("rom.cfg")));
    EXPECT_EQ(r.err, line + "rom.cfg is left as it was.\n" + line + "rom.cfg is left as it was.\n");
}

// BIOS hooks of a disc console's host, defined here.
struct BiosAnswer {
    int answer;
    BiosCheckResult result;
};
BiosAnswer g_bios;
int g_bios_calls;
std::string g_bios_checked;
// The hook records how often it is called and which path it checked, so tests can see whether a
// choice reached it at all.
int bios_hook(const char *path, void *out) {
    ++g_bios_calls;
    g_bios_checked = path;
    *static_cast<BiosCheckResult *>(out) = g_bios.result;
    return g_bios.answer;
}
// The prepare and generate hooks always succeed. The regeneration checks only look at whether they
// are installed.
int prepare_hook(const char *, char *, int, RedavaLauncherProgressFn, void *) {
    return 1;
}
int generate_hook(const char *, char *, int, char *, int, RedavaLauncherProgressFn, void *) {
    return 1;
}

TEST_F(LauncherMediaTest, SnesUsesNoBios) {
    // A null config gives the SNES setup, where the BIOS is always fine and every BIOS gate stays
    // closed. The prepare texts still have fixed defaults.
    LauncherModel &m = init(nullptr);
    EXPECT_EQ(m.bios_ok, 1);
    EXPECT_EQ(launcher_model_bios_applies(&m), 0);
    EXPECT_EQ(launcher_model_bios_missing(&m), 0);
    EXPECT_EQ(launcher_model_bios_blocks_play(&m), 0);
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(&m), nullptr);
    EXPECT_STREQ(launcher_model_bios_prepare_button(&m), "Prepare BIOS");
    EXPECT_STREQ(launcher_model_bios_prepare_title(&m), "Prepare this BIOS");
}

TEST_F(LauncherMediaTest, BiosChoicesAreCheckedKeptOrMadePending) {
    write_text_file(dir_.file("Good.bin"), "bios");
    write_text_file(dir_.file("retail.bin"), "bios");
    RedavaLauncherCConfig config = {};
    config.bios_used = 1;
    LauncherModel &m = init(&config);

    // Without hooks: the file's presence decides.
    struct {
        std::string path;
        int ok;
        const char *status;
    } plain[] = {{dir_.file("missing.bin"), 0, "BIOS file not found."},
                 {"", 1, "Using OpenBIOS."},
                 {dir_.file("Good.bin"), 1, ""}};
    for (const auto &c : plain) {
        launcher_model_set_bios_path(&m, c.path.c_str());
        EXPECT_EQ(m.bios_ok, c.ok) << c.path;
        EXPECT_STREQ(m.bios_status_text, c.status) << c.path;
    }
    EXPECT_EQ(launcher_model_bios_missing(&m), 0);

    m.bios_check_hook = bios_hook;
    g_bios_calls = 0;
    std::string upper = dir_.file("GOOD.BIN");
    // The request differs from the current BIOS only in letter case. It is treated as the same
    // file, so the hook is skipped and the stored spelling stays.
    launcher_model_request_bios_path(&m, upper.c_str());
    EXPECT_EQ(g_bios_calls, 0) << "the same file in other letter case";
    EXPECT_STREQ(m.settings.bios_path, dir_.file("Good.bin").c_str());

    // A rejected file keeps the current BIOS.
    g_bios = {1, {}};
    launcher_model_request_bios_path(&m, dir_.file("retail.bin").c_str());
    EXPECT_STREQ(m.bios_status_text, "That file is not a usable BIOS.");
    EXPECT_EQ(m.bios_rejected, 1);
    EXPECT_STREQ(m.settings.bios_path, dir_.file("Good.bin").c_str());

    // One that needs preparing opens the confirmation; cancel drops it.
    g_bios = {1, {}};
    g_bios.result.needs_preparing = 1;
    launcher_model_request_bios_path(&m, dir_.file("retail.bin").c_str());
    EXPECT_EQ(m.bios_confirm_open, 1);
    EXPECT_STREQ(m.bios_pending_path, dir_.file("retail.bin").c_str());
    EXPECT_EQ(strncmp(m.bios_status_text, "This retail BIOS is not compiled", 32), 0);
    // The flag is set so the cancel is seen returning to the wizard. The cancel reopens the wizard
    // and clears the flag.
    m.regen_from_wizard = 1;
    launcher_model_bios_confirm_cancel(&m);
    EXPECT_EQ(m.bios_confirm_open, 0);
    EXPECT_STREQ(m.bios_pending_path, "");
    EXPECT_EQ(m.wizard_open, 1);
    EXPECT_EQ(m.regen_from_wizard, 0);

    // In the wizard it becomes current with a rollback to the old BIOS.
    launcher_model_request_bios_path(&m, dir_.file("retail.bin").c_str());
    EXPECT_STREQ(m.settings.bios_path, dir_.file("retail.bin").c_str());
    EXPECT_STREQ(m.bios_previous_path, dir_.file("Good.bin").c_str());
    EXPECT_EQ(m.bios_rollback_armed, 1);
    EXPECT_EQ(m.bios_needs_prepare, 1);

    // It blocks PLAY once a usable ROM is chosen; OpenBIOS from the prompt
    // clears it.
    EXPECT_EQ(launcher_model_bios_blocks_play(&m), 0);
    write_text_file(dir_.file("game.bin"), "disc");
    launcher_model_set_rom(&m, dir_.file("game.bin").c_str());
    EXPECT_EQ(launcher_model_bios_blocks_play(&m), 1);
    EXPECT_EQ(launcher_model_can_launch(&m), 0);
    launcher_model_bios_play_prompt(&m);
    EXPECT_EQ(m.bios_play_prompt_open, 1);
    g_bios = {1, {}};
    // The hook now reports OpenBIOS, so choosing it from the prompt clears the path, disarms the
    // rollback and lets PLAY through.
    g_bios.result.openbios = 1;
    launcher_model_bios_play_use_openbios(&m);
    EXPECT_EQ(m.bios_play_prompt_open, 0);
    EXPECT_STREQ(m.settings.bios_path, "");
    EXPECT_EQ(m.bios_rollback_armed, 0);
    EXPECT_EQ(m.bios_ok, 1);
    EXPECT_STREQ(m.bios_status_text, "Using OpenBIOS.");
    EXPECT_EQ(launcher_model_bios_applies(&m), 0);
    EXPECT_EQ(launcher_model_can_launch(&m), 1);

    // A refusing hook: "BIOS verification failed." on the check.
    g_bios = {0, {}};
    launcher_model_set_bios_path(&m, dir_.file("Good.bin").c_str());
    EXPECT_STREQ(m.bios_status_text, "BIOS verification failed.");
    EXPECT_EQ(m.bios_ok, 0);
}

TEST_F(LauncherMediaTest, RegenerationBlockersComeInOrder) {
    RedavaLauncherCConfig config = {};
    config.bios_used = 1;
    config.pipeline_wired = 1;
    LauncherModel &m = init(&config);
    safe_copy(m.settings.bios_path, sizeof(m.settings.bios_path), "/retail.bin");
    m.bios_needs_prepare = 1;
    EXPECT_EQ(launcher_model_setup_needs_bios_regen(&m), 1);
    // Without a generate hook, the missing project or SDK is reported before any other blocker.
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(&m),
                 "Generate is unavailable (project/SDK not found)");
    m.generate_progress_hook = generate_hook;
    // With generation possible, a disc image is still needed until a prepare hook is installed.
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(&m), "Select a disc image first");
    EXPECT_EQ(launcher_model_can_start_bios_regen(&m), 0);
    m.job_running = 1;
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(&m), "Wait for the current job to finish");
    m.job_running = 0;
    m.bios_prepare_hook = prepare_hook;
    // The prepare hook clears every blocker. Regeneration then starts and media setup needs only
    // confirmation.
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(&m), nullptr) << "no disc needed";
    EXPECT_EQ(launcher_model_can_start_bios_regen(&m), 1);
    EXPECT_EQ(launcher_model_bios_prepare_available(&m), 1);
    EXPECT_EQ(launcher_model_setup_media_confirm_only(&m), 1);
    m.bios_needs_prepare = 0;
    // Once bios_needs_prepare is off, regeneration cannot start even with every hook present.
    EXPECT_EQ(launcher_model_can_start_bios_regen(&m), 0);
}

} // namespace
