// ROM resolution and verification: images with and without a copier header,
// and the resolver run as a real program beside its own rom.cfg, with a fake
// picker (or none) on PATH and no display, so nothing ever waits for a person.
#include "host/rom_resolve.h"
#include "runtime/crc32.h"
#include "runtime/sha256.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string make_image(size_t size, uint8_t seed) {
    std::string bytes(size, 0);
    // Each byte is the top byte of a 32-bit state stepped by unsigned multiply-and-add, which
    // wraps modulo 2^32. The result is a fixed pseudo-random image: the same size and seed always
    // give the same bytes. The "+ 1" keeps a zero seed from starting the state at zero.
    uint32_t state = seed * 2654435761u + 1;
    for (char &b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = (char)(state >> 24);
    }
    return bytes;
}

// Returns the 64-character lowercase hex SHA-256 of the bytes, the form the probe takes as its
// expected digest and prints in mismatch messages.
std::string hex_of(const std::string &bytes) {
    uint8_t digest[32];
    sha256_compute(bytes.data(), bytes.size(), digest);
    char hex[65];
    // Size 3 leaves room for two digits plus the terminator; the last write puts the terminator at
    // hex[64], which ends the string for the return.
    for (int i = 0; i < 32; i++) snprintf(hex + i * 2, 3, "%02x", digest[i]);
    return hex;
}

// The headed file is 1049088 bytes: 512 filler bytes followed by the 1048576-byte image. The
// loader must report only the image and leave the header out of every digest.
TEST(RomImage, CopierHeaderIsLeftOutOfTheDigests) {
    TempDir dir;
    std::string bare = make_image(1048576, 1);
    std::string headed = std::string(512, '\x55') + bare;
    write_text_file(dir.file("bare.sfc"), bare);
    write_text_file(dir.file("headed.smc"), headed);
    write_text_file(dir.file("empty.sfc"), "");
    RomImage image;
    ASSERT_TRUE(rom_image_load(dir.file("headed.smc").c_str(), &image));
    EXPECT_EQ(image.size, 1048576u);
    // data points past the header inside the loaded buffer rather than into a separate copy.
    EXPECT_EQ(image.data, image.buffer + 512);
    // The caller owns the allocation; it is freed through buffer, never through the offset data
    // pointer.
    free(image.buffer);

    uint8_t digest[32];
    sha256_compute(bare.data(), bare.size(), digest);
    uint32_t crc = crc32_compute(bare.data(), bare.size());
    // Entry 0 is all zeros and entry 1 is the real digest, so a return of 1 shows the match gives
    // the index of the matching entry, not just true.
    uint8_t list[2][32] = {};
    memcpy(list[1], digest, 32);
    // Both files must pass all three checks alike, since the header is skipped before hashing.
    for (const char *name : {"bare.sfc", "headed.smc"}) {
        std::string path = dir.file(name);
        EXPECT_TRUE(quarnel_rom_verify_sha256(path.c_str(), digest)) << name;
        EXPECT_TRUE(quarnel_rom_verify_crc32(path.c_str(), crc)) << name;
        EXPECT_EQ(quarnel_rom_match_sha256(path.c_str(), list, 2), 1) << name;
    }
    // An empty file fails to load without a message and so without a box; a
    // folder or a missing file cannot be opened as a ROM.
    testing::internal::CaptureStderr();
    // The empty file adds nothing to stderr; the captured text below holds only the two "Cannot
    // open" lines.
    EXPECT_FALSE(quarnel_rom_verify_sha256(dir.file("empty.sfc").c_str(), digest));
    EXPECT_FALSE(quarnel_rom_verify_sha256(dir.path().c_str(), digest)); // a folder
    EXPECT_FALSE(rom_image_load(dir.file("missing.sfc").c_str(), &image));
    // The messages appear in call order: the folder first, then the missing file.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Launcher] Cannot open '" + dir.path() +
                                                          "'\n[Launcher] Cannot open '" +
                                                          dir.file("missing.sfc") + "'\n");
    // A null expected digest passes without reading the file, so even a missing path verifies.
    EXPECT_TRUE(quarnel_rom_verify_sha256(dir.file("missing.sfc").c_str(), nullptr));
}

// A folder holding the probe, the ROMs and a bin folder used as PATH.
class Resolve : public testing::Test {
  protected:
    // The probe is copied in as "game" beside the ROMs. good and wrong have the same size and
    // differ only in seed, so only a digest can tell them apart.
    void SetUp() override {
        probe_ = copy_host_probe(dir_.path(), "game");
        // Later tests install fake pickers into bin, so its creation must succeed before any test
        // runs.
        ASSERT_EQ(mkdir(bin().c_str(), 0755), 0);
        good_ = make_image(65536, 2);
        write_text_file(dir_.file("good.sfc"), good_);
        write_text_file(dir_.file("wrong.sfc"), make_image(65536, 3));
    }

    std::string bin() const { return dir_.file("bin"); }

    // A fake zenity (or kdialog): file-selection calls answer `answers` in turn and then
    // cancel; every call is logged; anything else (the warning box) is
    // acknowledged.
    void install_fake_zenity(const std::vector<std::string> &answers,
                             const char *program = "zenity") {
        // Answers are numbered from 1 to match the script's counter, which is incremented before
        // its first read.
        for (size_t i = 0; i < answers.size(); i++)
            write_text_file(dir_.file("answer" + std::to_string(i + 1)), answers[i] + "\n");
        // Shell built-ins only: PATH holds nothing but this folder.
        std::string script = "#!/bin/sh\n"
                             "echo \"$*\" >> '" +
                             dir_.file("zenity.log") +
                             "'\n"
                             "case \"$*\" in *--file-selection*|*--getopenfilename*) ;;"
                             " *) exit 0;; esac\n"
                             "n=0; [ -f '" +
                             dir_.file("count") + "' ] && read n < '" + dir_.file("count") +
                             "'\n"
                             "n=$((n + 1)); echo $n > '" +
                             dir_.file("count") +
                             "'\n"
                             "[ -f '" +
                             dir_.path() +
                             "/answer'$n ] || exit 1\n"
                             "read answer < '" +
                             dir_.path() +
                             "/answer'$n\n"
                             "echo \"$answer\"\n";
        // The script logs every call. Any call that is not a file selection exits 0, acting as an
        // acknowledged box. The n-th selection prints answer n, or exits 1 (a cancel) once the
        // answers run out.
        write_text_file(bin() + "/" + program, script);
        // Without the execute bit the resolver could not run the script through PATH.
        chmod((bin() + "/" + program).c_str(), 0755);
    }

    // The run uses the temp folder as working folder, so a relative "wrong.sfc" resolves there.
    // PATH is only bin, so the only pickers found are the fake ones, and both display variables
    // are removed.
    ChildRun resolve(const std::vector<std::string> &rom_args, const char *kind = "resolve",
                     const std::string &expected = "") {
        // An empty expected means the good image's digest; callers pass their own text for other
        // kinds or lists.
        std::vector<std::string> argv = {probe_, kind, expected.empty() ? hex_of(good_) : expected};
        argv.insert(argv.end(), rom_args.begin(), rom_args.end());
        ChildOptions options;
        options.cwd = dir_.path();
        options.set = {{"PATH", bin()}};
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        return run_child(argv, options);
    }

    std::string rom_cfg() const { return read_text_file(dir_.file("rom.cfg")); }

    TempDir dir_;
    std::string probe_, good_;
};

TEST_F(Resolve, MismatchedCommandLineRomWarnsAndIsPlayed) {
    install_fake_zenity({});
    // The ROM is given on the command line as a relative name; the output below shows it reported
    // as the absolute path in the temp folder.
    ChildRun run = resolve({"wrong.sfc"});
    std::string wrong = dir_.file("wrong.sfc");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "[Launcher] ROM: " + wrong + "\nresult=1 path=" + wrong + "\n");
    EXPECT_NE(run.err.find("[Launcher] ROM SHA-256 mismatch.\n\nExpected:\n" + hex_of(good_) +
                           "\n\nGot:\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("[Launcher] Warning: SHA-256 mismatch for '" + wrong +
                           "' - continuing anyway\n"),
              std::string::npos);
    // The warning box goes through the same fake program, which logs its title and acknowledges
    // it.
    EXPECT_NE(read_text_file(dir_.file("zenity.log")).find("--title Wrong ROM"), std::string::npos);
    // A mismatched dump that is played anyway is still written to rom.cfg.
    EXPECT_EQ(rom_cfg(), wrong + "\n");
}

TEST_F(Resolve, RememberedRomWithCarriageReturnIsUsed) {
    // The trailing CR must be stripped, or the path would not open; the rewritten rom.cfg ends in
    // a plain newline.
    write_text_file(dir_.file("rom.cfg"), dir_.file("good.sfc") + "\r\n");
    ChildRun run = resolve({});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "[Launcher] ROM: " + dir_.file("good.sfc") +
                           "\nresult=1 path=" + dir_.file("good.sfc") + "\n");
    EXPECT_EQ(rom_cfg(), dir_.file("good.sfc") + "\n");
}

TEST_F(Resolve, MissingRememberedRomWithoutAPickerEndsInTheCancelPath) {
    write_text_file(dir_.file("rom.cfg"), dir_.file("gone.sfc") + "\n");
    // No fake picker is installed and PATH holds only the empty bin, so the failed remembered path
    // leads straight to the cancel path.
    ChildRun run = resolve({});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "result=0 path=\n");
    EXPECT_EQ(run.err, "[Launcher] Cannot open '" + dir_.file("gone.sfc") +
                           "'\n[Launcher] No ROM selected - exiting.\n");
}

TEST_F(Resolve, PickerIsAskedAgainAfterAWrongDumpUntilCancelled) {
    // The first pick is the wrong dump. The second picker call finds no answer2 and exits 1, which
    // the resolver treats as a cancel.
    install_fake_zenity({dir_.file("wrong.sfc")});
    ChildRun run = resolve({});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "result=0 path=\n");
    EXPECT_NE(run.err.find("[Launcher] ROM SHA-256 mismatch."), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n[Launcher] No ROM selected - exiting.\n")) << run.err;
    std::string log = read_text_file(dir_.file("zenity.log"));
    const std::string picker = "--file-selection --title Select SNES ROM "
                               "--file-filter=SNES ROMs (*.sfc;*.smc) | *.sfc *.smc "
                               "--file-filter=All Files (*.*) | *\n";
    size_t first = log.find(picker);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching again past the first match proves the picker was shown a second time.
    EXPECT_NE(log.find(picker, first + 1), std::string::npos) << log;
    // No matching ROM was ever accepted, so rom.cfg is never created.
    EXPECT_FALSE(file_exists(dir_.file("rom.cfg")));
}

TEST_F(Resolve, PickedMatchingDumpIsRemembered) {
    // The wrong pick is rejected, the picker is asked again, and only the matching second pick is
    // written.
    install_fake_zenity({dir_.file("wrong.sfc"), dir_.file("good.sfc")});
    ChildRun run = resolve({});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(rom_cfg(), dir_.file("good.sfc") + "\n");
}

// The reader gives back the first line only, so a path with a line break in
// it is never written: rom.cfg keeps the ROM remembered before.
TEST_F(Resolve, RomPathWithALineBreakIsNotRemembered) {
    const std::string before = dir_.file("good.sfc") + "\n";
    // A newline in the middle of a path, a carriage return in a name and a lone newline are all
    // refused; a CR counts as a line break too.
    for (const std::string &path :
         {dir_.file("good.sfc") + "\n/etc/passwd", dir_.file("x\r.sfc"), std::string("\n")}) {
        write_text_file(dir_.file("rom.cfg"), before);
        ChildRun run = run_child({probe_, "remember", path}, {});
        EXPECT_EQ(run.exit_code, 1) << path;
        EXPECT_EQ(run.out, "written=0\n");
        EXPECT_EQ(run.err, "[Launcher] Not remembering a ROM path with a line break in it; "
                           "rom.cfg is left as it was.\n");
        EXPECT_EQ(rom_cfg(), before) << path;
    }
    // A plain path replaces the earlier entry even though it is the wrong dump, since remember
    // does no digest check.
    ChildRun run = run_child({probe_, "remember", dir_.file("wrong.sfc")}, {});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(rom_cfg(), dir_.file("wrong.sfc") + "\n");
}

TEST_F(Resolve, KdialogIsUsedWhenZenityIsMissing) {
    // Only kdialog is on PATH. Its call takes the start folder with a trailing slash and filters
    // separated by a newline; one log line shows a single matching pick and no box.
    install_fake_zenity({dir_.file("good.sfc")}, "kdialog");
    ChildRun run = resolve({});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_text_file(dir_.file("zenity.log")),
              "--title Select SNES ROM --getopenfilename " + dir_.path() +
                  "/ *.sfc *.smc|SNES ROMs (*.sfc;*.smc)\n*|All Files (*.*)\n");
}

TEST_F(Resolve, WithoutAnExpectedDigestTheRememberedPathIsTakenUnread) {
    write_text_file(dir_.file("rom.cfg"), dir_.file("gone.sfc") + "\n");
    // "-" means no expected digest, so the remembered path is returned without being opened and
    // nothing reaches stderr, even though the file is missing.
    ChildRun run = run_child({probe_, "resolve", "-"}, {});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "[Launcher] ROM: " + dir_.file("gone.sfc") +
                           "\nresult=1 path=" + dir_.file("gone.sfc") + "\n");
}

TEST_F(Resolve, CrcCheckWarnsWithItsOwnTexts) {
    install_fake_zenity({});
    char crc[9];
    // The expected CRC is given as eight uppercase hex digits; the buffer of 9 holds the
    // terminator.
    snprintf(crc, sizeof(crc), "%08X", crc32_compute(good_.data(), good_.size()));
    ChildRun run = resolve({"wrong.sfc"}, "resolve-crc", crc);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("[Launcher] ROM CRC32 mismatch.\n\nExpected: ") + crc +
                           "\nGot:      "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("[Launcher] Warning: CRC mismatch for '" + dir_.file("wrong.sfc") +
                           "' - continuing anyway\n"),
              std::string::npos);
    // A matching CRC resolves silently.
    run = resolve({"good.sfc"}, "resolve-crc", crc);
    EXPECT_EQ(run.err, "");
}

TEST_F(Resolve, DigestListAcceptsAnyKnownDumpAndLoadsOthersWithAWarning) {
    // Entries are comma-separated. The first is the digest of a 10-byte image no file holds, so
    // good.sfc can only match the second entry.
    std::string list = hex_of(make_image(10, 9)) + "," + hex_of(good_);
    ChildRun run = resolve({"good.sfc"}, "resolve-multi", list);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    // A dump matching no entry still loads with exit 0, with a warning rather than a rejection.
    run = resolve({"wrong.sfc"}, "resolve-multi", list);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.err.find("[Launcher] Warning: '" + dir_.file("wrong.sfc") +
                           "' is not a recognized ROM for this build - loading anyway; the game "
                           "may misbehave.\n"),
              std::string::npos)
        << run.err;
    // An unreadable remembered path sends the player to the picker.
    write_text_file(dir_.file("rom.cfg"), dir_.file("gone.sfc") + "\n");
    run = resolve({}, "resolve-multi", list);
    EXPECT_EQ(run.exit_code, 1);
    // In list mode a failed remembered path gets its own "pick again" text instead of "Cannot
    // open". With no picker on PATH, it then ends in the cancel path with exit 1.
    EXPECT_EQ(run.err,
              "[Launcher] '" + dir_.file("gone.sfc") +
                  "' is not readable - pick again.\n[Launcher] No ROM selected - exiting.\n");
}

} // namespace
