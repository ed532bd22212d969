// The player's choices in "state.toml": the written bytes against a golden
// file, round trips of awkward texts through a real start-up, the lenient
// reader's table of odd files, the ways a replacement fails (the old file
// always kept), and damaged files that start-up must survive.
#include "mods/mod_catalog_internal.h"

#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "support/forked_child.h"
#include "support/fuzz_cases.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <random>

using namespace Quarnel;
namespace fs = std::filesystem;

namespace {

const std::string kSha = std::string(64, 'a');
const std::string kGolden = std::string(CORVATH_TEST_DATA_DIR) + "/mod_state/golden.toml";

// The choices the golden file holds.
void fill_golden(Runtime &runtime) {
    runtime.shared_resources = {{"msu.pack", "/packs/one"}, {"empty.key", ""}};
    PackageSelection &a = runtime.selections["a.pack"];
    a.version = "1.0.0";
    FeatureSelection &hud = a.features["hud"];
    hud.enabled = true;
    hud.is_explicit = true;
    hud.values = {{"show", "true"}, {"scale", "3"}};
    hud.resources = {{"font", "/fonts/a # b.bin"}, {"unset", ""}};
    a.features["music"].enabled = false;
    runtime.selections["b.pack"].features["x"].enabled = true;
}

// The selection as one line: "pkg@version feature:on!{key=value}[id=path]"
// ('!' when explicit), packages joined by "; ", then the shared paths.
std::string dump(const Runtime &runtime) {
    std::string out;
    for (const auto &package : runtime.selections) {
        out += (out.empty() ? "" : "; ") + package.first + "@" + package.second.version;
        for (const auto &feature : package.second.features) {
            const FeatureSelection &selection = feature.second;
            out += " " + feature.first + ":" + (selection.enabled ? "on" : "off") +
                   (selection.is_explicit ? "!" : "");
            for (const auto &value : selection.values)
                out += "{" + value.first + "=" + value.second + "}";
            for (const auto &resource : selection.resources)
                out += "[" + resource.first + "=" + resource.second + "]";
        }
    }
    for (const auto &shared : runtime.shared_resources)
        out += " shared " + shared.first + "=" + shared.second;
    return out;
}

// A runtime whose catalog holds "p.pack" 1.0.0 with features "first" and
// "second", only the second declaring resource "r".
Runtime catalog_with_package() {
    Runtime runtime;
    Package package;
    package.id = "p.pack";
    package.version = "1.0.0";
    package.features.resize(2);
    package.features[0].id = "first";
    package.features[1].id = "second";
    Resource resource;
    resource.feature = "second";
    resource.id = "r";
    package.resources.push_back(resource);
    runtime.packages["p.pack"]["1.0.0"] = package;
    return runtime;
}

std::string read_back(std::string_view text) {
    Runtime runtime = catalog_with_package();
    read_state_text(runtime, text);
    return dump(runtime);
}

} // namespace

TEST(ModStateFile, WrittenBytesMatchTheGoldenFileAndReadBack) {
    TempDir dir;
    Runtime &runtime = state();
    runtime = Runtime();
    runtime.mods_dir = dir.file("new/mods");
    fill_golden(runtime);
    std::string error;
    ASSERT_TRUE(save_state(runtime, error)) << error;
    const std::string golden = read_text_file(kGolden);
    EXPECT_EQ(read_text_file(dir.file("new/mods/state.toml")), golden);
    EXPECT_TRUE(temporaries_in(dir.file("new/mods")).empty());
    // Read back: every choice, explicit; the empty resource path is gone.
    const std::string expected = "a.pack@1.0.0 hud:on!{scale=3}{show=true}[font=/fonts/a # b.bin]"
                                 " music:off!; b.pack@ x:on! shared empty.key= shared "
                                 "msu.pack=/packs/one";
    EXPECT_EQ(read_back(golden), expected);
    std::string crlf;
    for (char c : golden) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(read_back(crlf), expected) << "carriage return and line feed read the same";
}

TEST(ModStateFile, AwkwardTextsSurviveAWriteAndAStartUp) {
    TempDir dir;
    const std::string awkward = "a#b\tc\nd\re\"f\\g\\";
    Runtime &runtime = state();
    runtime = Runtime();
    runtime.mods_dir = dir.file("mods");
    runtime.shared_resources[awkward] = awkward + "path";
    PackageSelection &package = runtime.selections[awkward + "pkg"];
    package.version = awkward;
    FeatureSelection &feature = package.features[awkward + "feat"];
    feature.enabled = true;
    feature.values["opt"] = awkward;
    feature.resources[awkward + "res"] = awkward + "file\\";
    runtime.selections["gone.pack"].version = "2.0.0"; // not installed: kept
    const std::string before = dump(runtime);
    std::string error;
    ASSERT_TRUE(save_state(runtime, error)) << error;
    ASSERT_TRUE(mod_runtime_initialize(dir.file("mods"), "corvath", kSha, &error)) << error;
    Runtime &opened = state();
    opened.selections.erase(kCoveragePackageId); // none before the start-up
    // The feature comes back explicit.
    EXPECT_EQ(dump(opened), before.substr(0, before.find(":on")) + ":on!" +
                                before.substr(before.find(":on") + 3));
}

TEST(ModStateFile, TheReaderSkipsWhatItDoesNotUnderstand) {
    struct Row {
        const char *name;
        std::string text;
        std::string expected; // dump() after reading
    };
    const std::vector<Row> rows = {
        {"empty file", "", ""},
        {"another format version only", "format_version = 2\n", ""},
        {"value line before any section", "id = \"x\"\n[[package]]\nid = \"a\"\n", "a@"},
        {"unknown header keeps the section",
         "[[package]]\nid = \"a\"\n[[other]]\nversion = \"2\"\nid = \"b\"\n", "a@2; b@"},
        {"comment after a quoted '#'",
         "[[shared_resource]]\nid = \"k\" # note\npath = \"a#b\" # the \"rest\"\n",
         " shared k=a#b"},
        {"escaped quote does not end the string",
         "[[shared_resource]]\nid = \"k\"\npath = \"a\\\"#b\"\n", " shared k=a\"#b"},
        {"bad escape and backslash before the closing quote are ignored",
         "[[shared_resource]]\nid = \"k\"\npath = \"a\\q\"\npath = \"a\\\"\n", ""},
        {"shared path before its id", "[[shared_resource]]\npath = \"p\"\nid = \"k\"\n", ""},
        {"invalid values and unknown keys",
         "[[feature]]\npackage_id = a\npackage_id = \"a\"\nid = \"f\"\nenabled = yes\n"
         "colour = \"red\"\n",
         "a@ f:off"},
        {"enabled without package id", "[[feature]]\nid = \"f\"\nenabled = true\n", ""},
        {"values without a preceding feature", "[feature.values]\nx = \"1\"\n", ""},
        {"values after a package section", "[[package]]\nid = \"a\"\n[feature.values]\nx = \"1\"\n",
         "a@"},
        {"values keep the feature's ids",
         "[[feature]]\npackage_id = \"a\"\nid = \"f\"\n[feature.values]\nx = \"1\"\n"
         "a b = \"2\"\nflag = true\n",
         "a@ f:off{a b=2}{x=1}"},
        {"resource without feature_id attaches to the declaring feature",
         "[[resource]]\npackage_id = \"p.pack\"\nid = \"r\"\npath = \"/x\"\n",
         "p.pack@ second:off[r=/x]"},
        {"resource no feature declares is dropped",
         "[[resource]]\npackage_id = \"p.pack\"\nid = \"none\"\npath = \"/x\"\n", "p.pack@"},
        {"resource id alone creates an empty path",
         "[[resource]]\npackage_id = \"a\"\nfeature_id = \"f\"\nid = \"r\"\n", "a@ f:off[r=]"},
        {"a new record forgets the ids",
         "[[feature]]\npackage_id = \"a\"\nid = \"f\"\n[[feature]]\nenabled = true\n", "a@ f:off"},
        {"NUL bytes inside values",
         "[[feature]]\npackage_id = \"a\"\nid = \"f\"\n[feature.values]\nx = \"1" +
             std::string(1, '\0') + "2\"\n",
         "a@ f:off{x=1" + std::string(1, '\0') + "2}"},
        {"a 64 KiB key",
         "[[feature]]\npackage_id = \"a\"\nid = \"f\"\n[feature.values]\n" +
             std::string(65536, 'k') + " = \"v\"\n",
         "a@ f:off{" + std::string(65536, 'k') + "=v}"},
        {"line ends with spaces and tabs", "  [[package]] \t\r\n\tid = \"a\"\t\r\n", "a@"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read_back(row.text), row.expected);
    }
}

// ---------------------------------------------------------------- writing fails

// The system's flush and rename, interposed for this program: while set,
// each fails with EIO (a disk that reports an error).
namespace {
bool s_fail_flush, s_fail_move;
} // namespace

extern "C" int fsync(int fd) {
    if (s_fail_flush) {
        errno = EIO;
        return -1;
    }
    return (int)syscall(SYS_fsync, fd);
}

extern "C" int rename(const char *from, const char *to) noexcept {
    if (s_fail_move) {
        errno = EIO;
        return -1;
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

// Lowers the file-size limit to what was written after the first piece, so
// the next piece fails.
void stop_after_first_piece(const char *, size_t written, size_t total) {
    if (written >= total) return;
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = written;
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace

// Whatever keeps the new file from taking the old one's place, the old one
// (or what the player put under its name) stays as it was, the reason is
// given, and no temporary is left behind.
TEST(ModStateFile, AStateFileThatCannotBeReplacedIsKept) {
    const std::string old_text = "format_version = 1\n# the old choices\n";
    enum Way { kStopped, kFlushFails, kMoveFails, kNoTemporary, kEmptyFolder, kFullFolder, kFifo };
    const struct {
        const char *what;
        Way way;
        std::string error;
    } cases[] = {
        {"stopped part-way (a full disk)", kStopped, "cannot finish writing mod state"},
        {"the flush fails", kFlushFails, "cannot finish writing mod state"},
        {"the move fails", kMoveFails, "cannot publish mod state: Input/output error"},
        {"no temporary can be made (the mods folder is a file)", kNoTemporary,
         "cannot write mod state: Not a directory"},
        {"an empty folder named state.toml", kEmptyFolder,
         "cannot write mod state: Is a directory"},
        {"a folder named state.toml with a file in it", kFullFolder,
         "cannot write mod state: Is a directory"},
        {"a FIFO named state.toml", kFifo, "cannot write mod state: not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Runtime &runtime = state();
        runtime = Runtime();
        runtime.mods_dir = dir.path();
        for (int i = 0; i < 400; ++i)
            runtime.selections["a"].features["f"].values["v" + std::to_string(i)] = "value";
        const std::string path = dir.file("state.toml");
        if (c.way == kEmptyFolder || c.way == kFullFolder)
            fs::create_directory(path);
        else if (c.way == kFifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else
            write_text_file(path, old_text);
        if (c.way == kFullFolder) write_text_file(path + "/inside", "mine");
        if (c.way == kNoTemporary) runtime.mods_dir = path;

        struct rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
        if (c.way == kStopped) platform_set_write_hook(stop_after_first_piece);
        s_fail_flush = c.way == kFlushFails;
        s_fail_move = c.way == kMoveFails;
        std::string error;
        const bool written = save_state(runtime, error);
        s_fail_flush = s_fail_move = false;
        platform_set_write_hook(nullptr);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, old_handler);

        EXPECT_FALSE(written);
        EXPECT_EQ(error, c.error);
        if (c.way == kEmptyFolder || c.way == kFullFolder) {
            EXPECT_TRUE(fs::is_directory(path));
            EXPECT_EQ(file_exists(path + "/inside"), c.way == kFullFolder);
        } else if (c.way == kFifo) {
            EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
        } else {
            EXPECT_EQ(read_text_file(path), old_text);
        }
        EXPECT_TRUE(temporaries_in(dir.path()).empty());
    }
}

// A replacement keeps the permissions of the file it replaces, and is
// flushed through the descriptor it was written with: an ordinary user
// whose umask leaves new files write-only for them (0477) still gets the
// new choices in a file they can read. A file they may not write is not
// replaced.
TEST(ModStateFile, AReplacementKeepsTheOldFilesPermissionsWhateverTheUmask) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("state.toml");
    write_text_file(path, "format_version = 1\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0); // the player's own file
    }
    // Saves package "a" at `version` as nobody, printing why it failed.
    auto save_as_nobody = [&](const char *version) {
        ChildOptions options;
        options.as_nobody = true;
        options.umask = 0477;
        return run_child_function(options, [&] {
            Runtime &runtime = state();
            runtime = Runtime();
            runtime.mods_dir = dir.path();
            runtime.selections["a"].version = version;
            std::string error;
            if (!save_state(runtime, error)) fprintf(stderr, "%s\n", error.c_str());
            return 0;
        });
    };
    const ChildRun run = save_as_nobody("2.0.0");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_text_file(path),
              "format_version = 1\n\n[[package]]\nid = \"a\"\nversion = \"2.0.0\"\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(temporaries_in(dir.path()).empty());

    // Changed choices and a file the player made read-only: the file is
    // left byte for byte, with the one line naming it.
    const std::string locked = "# mine\nformat_version = 1\n";
    write_text_file(path, locked);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const ChildRun refused = save_as_nobody("3.0.0");
    EXPECT_EQ(refused.err, "Not saved: " + path +
                               " could not be written (Permission denied); the file is left as it "
                               "is\ncannot write mod state: Permission denied\n");
    EXPECT_EQ(read_text_file(path), locked);
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// ---------------------------------------------------------------- damaged files

TEST(ModStateFile, DamagedStateFilesNeverStopStartUp) {
    const std::string golden = read_text_file(kGolden);
    std::mt19937 rng(0x5eed63);
    auto pick = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
    const int total = fuzz_case_count(2000);
    std::vector<std::string> kept; // a few for real start-ups
    for (int i = 0; i < total; ++i) {
        std::string text = golden;
        switch (i % 5) {
        case 0: // flip bits
            for (int n = 1 + (int)pick(8); n > 0; --n)
                text[pick(text.size())] ^= (char)(1u << pick(8));
            break;
        case 1: text.resize(pick(text.size() + 1)); break;
        case 2: // NUL bytes
            for (int n = 1 + (int)pick(4); n > 0; --n) text.insert(pick(text.size() + 1), 1, '\0');
            break;
        case 3: { // move a piece elsewhere
            size_t from = pick(text.size()), length = pick(80);
            std::string piece = text.substr(from, length);
            text.insert(pick(text.size() + 1), piece);
            break;
        }
        case 4: // stray quotes, backslashes and brackets
            for (int n = 1 + (int)pick(6); n > 0; --n)
                text.insert(pick(text.size() + 1), 1, "\"\\[]=#\n"[pick(7)]);
            break;
        }
        Runtime runtime = catalog_with_package();
        runtime.game_id = "corvath";
        runtime.rom_sha256 = kSha;
        read_state_text(runtime, text);
        Validation validation = validate(runtime);
        std::string written = state_file_text(runtime.selections, runtime.shared_resources);
        EXPECT_EQ(written.rfind("format_version = 1\n", 0), 0u);
        if (i % 400 == 0) kept.push_back(text);
    }
    for (const std::string &text : kept) {
        TempDir dir;
        fs::create_directories(dir.file("mods"));
        write_text_file(dir.file("mods/state.toml"), text);
        std::string error;
        EXPECT_TRUE(mod_runtime_initialize(dir.file("mods"), "corvath", kSha, &error)) << error;
    }
    // 1 MiB lines: as a whole line, as a value, and as a line of quotes
    // before the golden lines (each line is read on its own).
    struct Huge {
        std::string text;
        size_t shared;
    };
    const Huge huge[] = {
        {std::string(1 << 20, 'x'), 0},
        {"[[shared_resource]]\nid = \"k\"\npath = \"" + std::string(1 << 20, '#') + "\"\n", 1},
        {std::string((1 << 20) + 1, '"') + "\n" + golden, 2},
    };
    for (const Huge &row : huge) {
        TempDir dir;
        fs::create_directories(dir.file("mods"));
        write_text_file(dir.file("mods/state.toml"), row.text);
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(dir.file("mods"), "corvath", kSha, &error)) << error;
        EXPECT_EQ(state().shared_resources.size(), row.shared);
    }
    EXPECT_EQ(state().selections["a.pack"].features["hud"].resources["font"], "/fonts/a # b.bin");
}

// A damaged state file (bytes the program never writes) is kept byte for
// byte beside it before start-up reads what it can of it (and a commit
// later writes over it), and one line names both files. The same damage
// read again reuses its copy; other damage gets a copy of its own. A file
// that is whole gets none. Where no copy can be made the catalog stays shut
// and the file as it is.
TEST(ModStateFile, ADamagedStateFileIsKeptBesideItWithALine) {
    const std::string golden = read_text_file(kGolden);
    std::mt19937 rng(0xda7a6e);
    std::string random(4096, '\0'), big(10 << 20, '\0');
    for (char &c : random) c = (char)rng();
    for (char &c : big) c = (char)rng();
    const struct {
        const char *what;
        std::string text;
        const char *damage; // null: whole
    } cases[] = {
        {"random bytes", random, "NUL bytes"},
        {"10 MiB of random bytes", big, "NUL bytes"},
        {"a zero-filled block", golden.substr(0, 40) + std::string(512, '\0') + golden.substr(40),
         "NUL bytes"},
        {"a line that is no setting", golden + "lost words\n", "line "},
        {"the golden file", golden, nullptr},
        {"edited by hand", "# mine\r\n[[package]]\r\n  id = \"a\"  # a\r\n\r\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.file("mods"));
        const std::string path = dir.file("mods/state.toml");
        write_text_file(path, c.text);
        for (int start = 0; start < 2; start++) {
            ForkedChild run = run_forked({}, {}, [&] {
                std::string error;
                return mod_runtime_initialize(dir.file("mods"), "corvath", kSha, &error) ? 0 : 1;
            });
            EXPECT_EQ(run.exit_code, 0) << run.err;
            if (!c.damage) {
                EXPECT_EQ(run.err, "");
                continue;
            }
            EXPECT_EQ(run.err.rfind("mods: " + path + " is damaged (" + c.damage, 0), 0u)
                << run.err;
            EXPECT_NE(run.err.find("; its bytes are kept in " + path + ".damaged, and the choices"),
                      std::string::npos)
                << run.err;
        }
        EXPECT_EQ(file_exists(path + ".damaged"), c.damage != nullptr);
        if (c.damage) {
            EXPECT_TRUE(read_text_file(path + ".damaged") == c.text);
        }
        EXPECT_FALSE(file_exists(path + ".damaged-2")) << "the same bytes are kept once";
        EXPECT_TRUE(read_text_file(path) == c.text);
        EXPECT_TRUE(temporaries_in(dir.file("mods")).empty());
    }

    // Other damage beside an earlier copy gets the next name.
    TempDir dir;
    fs::create_directories(dir.file("mods"));
    const std::string path = dir.file("mods/state.toml");
    write_text_file(path + ".damaged", "an earlier copy");
    write_text_file(path, random);
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(dir.file("mods"), "corvath", kSha, &error)) << error;
    EXPECT_EQ(read_text_file(path + ".damaged"), "an earlier copy");
    EXPECT_TRUE(read_text_file(path + ".damaged-2") == random);

    // No copy can be made (a folder the player may not write): the catalog
    // stays shut, so that no commit writes over the file.
    fs::remove(path + ".damaged-2");
    fs::remove(path + ".damaged");
    ASSERT_EQ(chmod(dir.file("mods").c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ChildOptions options;
    options.as_nobody = true;
    const ChildRun run = run_child_function(options, [&] {
        std::string reason;
        const bool opened = mod_runtime_initialize(dir.file("mods"), "corvath", kSha, &reason);
        fprintf(stderr, "%s\n", reason.c_str());
        return opened ? 0 : 1;
    });
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "mods: " + path +
                           " is damaged (NUL bytes) and no copy of it can be kept (Permission "
                           "denied); it is left as it is and the mods stay off\n"
                           "cannot read mod state\n");
    EXPECT_TRUE(read_text_file(path) == random);
    EXPECT_FALSE(file_exists(path + ".damaged"));
}
