// The build-tool pack: a fixture pack made by the test (scripts that run the
// system's cmake, cc, c++ and python3), zipped one folder deep and served
// from a file:// address, installed through the real curl and unzip into a
// cache folder of the test's own; the environment handed to children, seen
// by a real child; and the tables of the metadata reader, the version
// comparison, the search order and the cache bases.
//
// Every case runs in a forked child with its own PALVANE_TOOLCHAIN_CACHE and
// HOME and the other pack variables unset, because the unit keeps
// process-wide state and reads the environment.
#include "launcher/quarnel_codegen_host.h"
#include "launcher/quarnel_toolchain.h"

#include "platform/platform_process.h"
#include "support/forked_child.h"
#include "support/host_files.h"
#include "support/run_program.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// The variables cleared in every forked child, so nothing from the runner's shell can steer which
// pack, cache base or compiler the unit picks. run_case still hands PALVANE_TOOLCHAIN_CACHE and
// HOME values of its own through its extra pairs.
const std::vector<const char *> kPackVariables = {"PALVANE_TOOLCHAIN_DIR",
                                                  "PALVANE_DATA_HOME",
                                                  "LOCALAPPDATA",
                                                  "XDG_DATA_HOME",
                                                  "CMAKE",
                                                  "PYTHON",
                                                  "CC",
                                                  "CXX",
                                                  "PALVANE_TOOLCHAIN_CACHE"};

// Runs `body` in a child whose cache is `cache` and whose HOME is `home`.
void run_case(const std::string &cache, const std::string &home, const std::function<void()> &body,
              std::vector<std::pair<const char *, const char *>> more = {}) {
    // `more` is taken by value, so these pushes never reach the caller's vector. The c_str
    // pointers stay valid because `cache` and `home` outlive the call, and run_forked returns only
    // with the child's result.
    more.push_back({"PALVANE_TOOLCHAIN_CACHE", cache.c_str()});
    more.push_back({"HOME", home.c_str()});
    // The lambda runs only in the child, and its return value becomes the child's exit code. Any
    // failed CHECK_CHILD makes it 1, and the EXPECT below then shows the child's stderr in the
    // parent's report.
    ForkedChild child = run_forked(more, kPackVariables, [&] {
        // Starts the count from zero, so only failures seen in this child decide its exit code.
        g_child_failures = 0;
        body();
        return g_child_failures ? 1 : 0;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
}

// An empty result is reported as a test failure but still returned. A script written from it would
// then exec nothing useful, and later checks fail too.
std::string system_program(const char *name) {
    std::string path = platform_find_program(name);
    EXPECT_FALSE(path.empty()) << name << " is not installed";
    return path;
}

// `exec` replaces the shell, so the pack's tool has the system program's exit status and output,
// and "$@" passes every argument through unchanged. Mode 0755 lets the unit run the script and
// find it executable as bin/cmake.
void write_script(const std::string &path, const std::string &program) {
    write_text_file(path, "#!/bin/sh\nexec " + program + " \"$@\"\n");
    chmod(path.c_str(), 0755);
}

// A pack at `root`: bin/cmake, bin/clang, bin/clang++ and python/bin/python3
// running the system's programs, and the metadata with `version`.
void make_pack(const std::string &root, const std::string &version = "1.2") {
    // Return values are ignored, so a folder that already exists is reused.
    mkdir(root.c_str(), 0755);
    mkdir((root + "/bin").c_str(), 0755);
    mkdir((root + "/python").c_str(), 0755);
    mkdir((root + "/python/bin").c_str(), 0755);
    write_script(root + "/bin/cmake", system_program("cmake"));
    write_script(root + "/bin/clang", system_program("cc"));
    write_script(root + "/bin/clang++", system_program("c++"));
    write_script(root + "/python/bin/python3", system_program("python3"));
    // The version member has no blank after its colon. json_get_string only reads a value that
    // follows the colon directly: "version":"1.2" gives 1.2, while "version": "1.2" gives nothing.
    write_text_file(root + "/palvane-toolchain.json",
                    "{\"name\": \"cmake-clang-v1\", \"version\":\"" + version + "\"}\n");
}

// Runs the system python3 with `args`, records a failure on a nonzero status, and returns whatever
// it printed to stdout.
std::string python(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {system_program("python3")};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramRun run = run_program(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// Zips the folder `root` (its name becomes the archive's top folder).
void zip_folder(const std::string &zip, const std::string &root) {
    // The zipfile module stores the folder under its base name, so every entry sits under one top
    // folder, for example cmake-clang-v1/bin/cmake.
    python({"-m", "zipfile", "-c", zip, root});
}

// sha256sum prints the 64 hex digits first, then a blank and the file name, so the first 64
// characters are the digest alone.
std::string sha256_of(const std::string &path) {
    ProgramRun run = run_program({system_program("sha256sum"), path});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out.substr(0, 64);
}

// The names in `folder`, sorted, without "." and "..".
std::string folder_names(const std::string &folder) {
    // The error_code overload turns a missing folder into an empty listing instead of an
    // exception. A folder that is missing and a folder that is empty therefore both give "".
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    // The names are joined with single blanks, for example "dl latest", so a whole folder is
    // compared as one string.
    for (const std::string &name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// Output callback for platform_run_process; `user` carries the std::string the output is appended
// to.
void append_output(const char *data, size_t size, void *user) {
    ((std::string *)user)->append(data, size);
}

// Runs a program as the pipeline does, with the pack's environment: its exit
// status (-1 when it did not start or a signal ended it) and its output.
int run_for_pipeline(std::vector<const char *> argv, std::string *out) {
    // platform_run_process takes a null-terminated argv array, so the terminator is added to the
    // by-value copy.
    argv.push_back(nullptr);
    PlatformRunOptions options;
    // Children get the environment the unit builds for them. ChildrenGetThePackFirstOnPathOnce
    // checks what that environment holds.
    options.env = toolchain_child_environment();
    options.output = append_output;
    options.output_user = out;
    int exit_code = -1;
    // A nonzero return means the process could not be run at all; that is reported as -1, the same
    // as a signal ending it.
    if (platform_run_process(argv.data(), options, &exit_code) != 0) return -1;
    return exit_code;
}

// Collects each progress report as a (fraction, text) pair, in the order it arrived.
struct Progress {
    std::vector<std::pair<float, std::string>> steps;
};

// Progress callback; `job` is the Progress passed beside it to
// host_ensure_toolchain_with_progress.
void record_progress(void *job, float fraction, const char *text) {
    ((Progress *)job)->steps.push_back({fraction, text});
}

// The curl exit code follows this prefix, so messages are matched by prefix and by their fixed
// tail, never as a whole.
const char kDownloadFailed[] = "Toolchain download failed (curl exit ";

// A fixture pack zipped one folder deep, with its address and digest; made
// once for all the cases.
struct PackZip {
    // The TempDir holds the pack folder and its zip for as long as this object lives.
    TempDir dir;
    std::string zip, url, sha256;
    PackZip() {
        // The folder name becomes the archive's top folder and the name the unit looks for in its
        // messages.
        make_pack(dir.file("cmake-clang-v1"));
        zip = dir.file("cmake-clang-v1-linux-x64.zip");
        zip_folder(zip, dir.file("cmake-clang-v1"));
        url = "file://" + zip;
        sha256 = sha256_of(zip);
    }
};

const PackZip &fixture_pack() {
    // Built once, in the parent, on first use, before any fork, so each child inherits the same
    // files. The children end with _exit and run no static destructors, so none of them deletes
    // the shared folder.
    static const PackZip pack; // removed at exit (the forked cases end with _exit)
    return pack;
}

TEST(QuarnelToolchain, DownloadInstallsTheVerifiedPackAtLatest) {
    const PackZip &pack = fixture_pack();
    TempDir home;
    std::string cache = home.file("cache");
    run_case(cache, home.path(), [&] {
        // Pins the address, the digest and the latest tag. Mode 2 with no zip path then downloads
        // from this source.
        quarnel_toolchain_set_source(pack.url.c_str(), pack.sha256.c_str(), "1.2");
        Progress progress;
        char error[512] = "";
        // Returns 1 on success and fills `error` otherwise. The progress callback receives
        // &progress on each step.
        int ok = host_ensure_toolchain_with_progress(2, nullptr, error, sizeof(error),
                                                     record_progress, &progress);
        CHECK_CHILD(ok == 1, error);
        std::string latest = cache + "/latest";
        // On success the globals name the installed pack under cache/latest, not the download
        // folder.
        CHECK_CHILD(std::string(g_toolchain_root) == latest, g_toolchain_root);
        CHECK_CHILD(std::string(g_cmake) == latest + "/bin/cmake", g_cmake);
        CHECK_CHILD(std::string(g_python) == latest + "/python/bin/python3", g_python);
        // The pack's own folder came up to latest; the download is gone and
        // no unpacking folder is left.
        CHECK_CHILD(folder_names(cache) == "dl latest", folder_names(cache));
        CHECK_CHILD(folder_names(cache + "/dl").empty(), folder_names(cache + "/dl"));
        // Fractions and texts are compared exactly, floats included, so any added step, reordered
        // step or changed wording fails the check.
        std::vector<std::pair<float, std::string>> expected = {
            {0.05f, "Downloading toolchain update\xE2\x80\xA6"},
            {0.70f, "Unpacking toolchain\xE2\x80\xA6"},
            {0.95f, "Checking toolchain\xE2\x80\xA6"},
            {1.0f, "Toolchain ready"}};
        CHECK_CHILD(progress.steps == expected, std::to_string(progress.steps.size()) + " steps");

        // The pack's cmake runs as a child with the pack's environment.
        std::string out;
        // The pack's cmake script must start and find the system cmake under the child
        // environment, not this process's own.
        CHECK_CHILD(run_for_pipeline({g_cmake, "--version"}, &out) == 0, out);
        CHECK_CHILD(out.find("cmake version") != std::string::npos, out);

        char local[64], latest_tag[64];
        // The local version is read from the installed metadata as 1.2 and the latest tag is 1.2
        // as well, so no update is reported and the result is 0.
        CHECK_CHILD(host_toolchain_update_available(local, 64, latest_tag, 64) == 0, local);
        CHECK_CHILD(std::string(local) == "1.2" && std::string(latest_tag) == "1.2",
                    std::string(local) + " " + latest_tag);
        quarnel_toolchain_set_source(pack.url.c_str(), pack.sha256.c_str(), "v1.2.1");
        // After the source's tag changes to v1.2.1, the comparison reports it as newer than the
        // local 1.2, as the VersionComparison table also shows.
        CHECK_CHILD(host_toolchain_update_available(local, 64, latest_tag, 64) == 1, latest_tag);
        CHECK_CHILD(std::string(latest_tag) == "v1.2.1", latest_tag);
    });
}

TEST(QuarnelToolchain, FailedDownloadsInstallNothingAndKeepTheOldPack) {
    const PackZip &pack = fixture_pack();
    TempDir home;
    std::string cache = home.file("cache");
    std::string wrong(64, '0');
    std::string missing = "file://" + pack.dir.file("no-such.zip");
    run_case(cache, home.path(), [&] {
        char error[512] = "";
        // No pinned source.
        quarnel_toolchain_set_source("", "", "");
        CHECK_CHILD(!host_ensure_toolchain_with_progress(2, nullptr, error, sizeof(error), nullptr,
                                                         nullptr),
                    error);
        CHECK_CHILD(std::string(error) == "Toolchain download is not configured in this build.",
                    error);

        // A file that is not the pinned one.
        quarnel_toolchain_set_source(pack.url.c_str(), wrong.c_str(), "1.2");
        CHECK_CHILD(!host_ensure_toolchain_with_progress(2, nullptr, error, sizeof(error), nullptr,
                                                         nullptr),
                    error);
        CHECK_CHILD(std::string(error) ==
                        "Toolchain download failed its checksum; nothing was installed.",
                    error);
        // After a digest mismatch nothing is installed: no latest folder, and the download is gone
        // from dl.
        CHECK_CHILD(folder_names(cache) == "dl", folder_names(cache));
        CHECK_CHILD(folder_names(cache + "/dl").empty(), folder_names(cache + "/dl"));

        // Installed once, then an address that cannot be fetched.
        quarnel_toolchain_set_source(pack.url.c_str(), pack.sha256.c_str(), "1.2");
        // The first download succeeds; the next, failing download must leave this pack in place.
        CHECK_CHILD(
            host_ensure_toolchain_with_progress(2, nullptr, error, sizeof(error), nullptr, nullptr),
            error);
        quarnel_toolchain_set_source(missing.c_str(), pack.sha256.c_str(), "1.3");
        CHECK_CHILD(!host_ensure_toolchain_with_progress(2, nullptr, error, sizeof(error), nullptr,
                                                         nullptr),
                    error);
        std::string text = error;
        // rfind at position 0 is a prefix test; the curl code between the prefix and the tail is
        // not pinned.
        CHECK_CHILD(text.rfind(kDownloadFailed, 0) == 0 &&
                        text.find("). Check your network, or pick a cmake-clang-v1 zip you "
                                  "downloaded.") != std::string::npos,
                    text);
        // The failed fetch keeps the earlier latest and leaves dl empty, so the pack is still
        // ready and the root still names it.
        CHECK_CHILD(folder_names(cache) == "dl latest", folder_names(cache));
        CHECK_CHILD(folder_names(cache + "/dl").empty(), folder_names(cache + "/dl"));
        CHECK_CHILD(host_toolchain_is_ready() == 1, "");
        CHECK_CHILD(std::string(g_toolchain_root) == cache + "/latest", g_toolchain_root);
    });
}

TEST(QuarnelToolchain, PlayersZipReplacesThePackOnlyWhenItUnpacks) {
    const PackZip &pack = fixture_pack();
    TempDir home;
    std::string cache = home.file("cache");
    std::string corrupt = home.file("corrupt.zip");
    // Starts like a zip but holds no archive, so extraction itself fails.
    write_text_file(corrupt, "PK\x03\x04 this is not a zip archive");
    std::string empty_root = home.file("empty");
    mkdir(empty_root.c_str(), 0755);
    write_text_file(empty_root + "/readme.txt", "no tools here");
    std::string no_pack = home.file("no-pack.zip");
    // An archive whose only top folder has a readme and no bin/cmake.
    zip_folder(no_pack, empty_root);
    // "../x" and "/abs-x" entries beside a pack.
    std::string climbing = home.file("climbing.zip");
    // Two entries climb out with ../ and one holds pack/bin/cmake. Setting external_attr to 0o755
    // << 16 puts a Unix executable mode in the entry's high bits.
    python({"-c",
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
            "z.writestr('../x', 'outside')\n"
            "z.writestr('../../y', 'outside')\n"
            "i = zipfile.ZipInfo('pack/bin/cmake'); i.external_attr = 0o755 << 16\n"
            "z.writestr(i, '#!/bin/sh\\n')\n"
            "z.close()\n",
            climbing});
    run_case(cache, home.path(), [&] {
        char error[512] = "";
        // A zip path given to mode 2 installs into cache/offline rather than cache/latest.
        CHECK_CHILD(host_ensure_toolchain_with_progress(2, pack.zip.c_str(), error, sizeof(error),
                                                        nullptr, nullptr),
                    error);
        CHECK_CHILD(std::string(g_toolchain_root) == cache + "/offline", g_toolchain_root);
        struct Case {
            const std::string &zip;
            const char *error;
        } cases[] = {
            {corrupt, "Failed to extract the toolchain zip (tar/unzip)."},
            {no_pack, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake)."},
        };
        // Each bad zip fails with its exact message and leaves the offline pack untouched,
        // metadata included.
        for (const Case &c : cases) {
            CHECK_CHILD(!host_ensure_toolchain_with_progress(2, c.zip.c_str(), error, sizeof(error),
                                                             nullptr, nullptr),
                        c.zip);
            CHECK_CHILD(std::string(error) == c.error, error);
            CHECK_CHILD(folder_names(cache) == "offline", folder_names(cache));
            CHECK_CHILD(file_exists(cache + "/offline/palvane-toolchain.json"), c.zip);
        }
        std::string missing = home.file("missing.zip");
        CHECK_CHILD(!host_ensure_toolchain_with_progress(2, missing.c_str(), error, sizeof(error),
                                                         nullptr, nullptr),
                    error);
        // The message carries the path exactly as it was given.
        CHECK_CHILD(std::string(error) == "Toolchain zip not found: " + missing, error);

        // Entries that climb out land inside the unpacking folder (or
        // nowhere); nothing appears beside or above the cache.
        host_ensure_toolchain_with_progress(2, climbing.c_str(), error, sizeof(error), nullptr,
                                            nullptr);
        // The cache is home/cache, so one and two levels up from an unpacking folder inside it
        // land in cache or home. None of these names may appear there.
        CHECK_CHILD(!file_exists(cache + "/x") && !file_exists(home.file("x")) &&
                        !file_exists(home.file("y")),
                    folder_names(home.path()));
        CHECK_CHILD(folder_names(cache) == "offline", folder_names(cache));
    });
}

TEST(QuarnelToolchain, WithoutZipOrPackModeZeroSaysWhy) {
    TempDir home;
    std::string cache = home.file("cache");
    // PATH is set to the empty home folder, so no cmake can be found on PATH. Mode 0 then has
    // nothing to offer and gives the combined message.
    run_case(cache, home.path(),
             [&] {
                 char error[512] = "";
                 CHECK_CHILD(!host_ensure_toolchain_with_progress(0, nullptr, error, sizeof(error),
                                                                  nullptr, nullptr),
                             error);
                 CHECK_CHILD(
                     std::string(error) ==
                         "No portable toolchain found. Enable download, pick a cmake-clang-v1 "
                         "zip, or set PALVANE_TOOLCHAIN_DIR. (cmake was not found (no "
                         "toolchain pack, none on PATH).)",
                     error);
             },
             {{"PATH", home.path().c_str()}});
}

TEST(QuarnelToolchain, ChildrenGetThePackFirstOnPathOnce) {
    TempDir dir;
    std::string root = dir.file("pack");
    make_pack(root);
    // PATH already holds the pack's bin, so only the two python folders should be added in front.
    std::string with_bin = "/usr/bin:" + root + "/bin";
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"/usr/bin:/bin", root + "/python:" + root + "/python/bin:" + root + "/bin:/usr/bin:/bin"},
        // Already on PATH: not added again.
        {with_bin, root + "/python:" + root + "/python/bin:" + with_bin},
    };
    for (const Case &c : cases) {
        run_case(dir.file("cache"), dir.path(),
                 [&] {
                     // Taken before activation to show that activate_toolchain changes only what
                     // children receive.
                     std::string path_before = getenv("PATH");
                     // The pack is found through PALVANE_TOOLCHAIN_DIR, which points at `root`.
                     CHECK_CHILD(host_toolchain_is_ready() == 1, "");
                     activate_toolchain();
                     std::string out;
                     CHECK_CHILD(run_for_pipeline({"/usr/bin/env"}, &out) == 0, out);
                     // Each variable must be a whole line of env's output: either after a newline
                     // or at the very start.
                     for (const std::string &line :
                          {"PATH=" + c.expected, "CC=" + root + "/bin/clang",
                           "CXX=" + root + "/bin/clang++", "PALVANE_TOOLCHAIN_DIR=" + root,
                           std::string("PYTHONNOUSERSITE=1")})
                         CHECK_CHILD(out.find("\n" + line + "\n") != std::string::npos ||
                                         out.rfind(line + "\n", 0) == 0,
                                     line + " in\n" + out);
                     // Only the pack's own variables are added; SDL3_DIR must not appear.
                     CHECK_CHILD(out.find("SDL3_DIR=") == std::string::npos, out);
                     // This process's own environment is untouched.
                     CHECK_CHILD(path_before == getenv("PATH"), getenv("PATH"));
                     // The pack's compilers and PYTHONNOUSERSITE exist only in the children's
                     // environment.
                     CHECK_CHILD(!getenv("CC") && !getenv("PYTHONNOUSERSITE"), "CC set");
                 },
                 {{"PALVANE_TOOLCHAIN_DIR", root.c_str()}, {"PATH", c.path.c_str()}});
    }
}

TEST(QuarnelToolchain, SearchOrderAndCacheBases) {
    TempDir dir;
    // bare has a bin folder without bin/cmake, so it never counts as a pack.
    std::string cache = dir.file("cache"), direct = dir.file("direct"), bare = dir.file("bare");
    mkdir(cache.c_str(), 0755);
    make_pack(cache + "/latest");
    make_pack(cache + "/offline");
    make_pack(cache + "/another");
    make_pack(direct);
    mkdir(bare.c_str(), 0755);
    mkdir((bare + "/bin").c_str(), 0755);
    // A project tree carrying its own pack, and one without.
    std::string project = dir.file("project"), plain = dir.file("plain");
    mkdir(project.c_str(), 0755);
    make_pack(project + "/toolchain");
    mkdir(plain.c_str(), 0755);
    struct Case {
        // Null leaves PALVANE_TOOLCHAIN_DIR out of the child's environment entirely.
        const char *dir;          // PALVANE_TOOLCHAIN_DIR; null leaves it unset
        std::string project_root; // g_project_root; empty when not known
        std::string expected;
    } cases[] = {
        {direct.c_str(), "", direct},
        {bare.c_str(), "", cache + "/latest"}, // no bin/cmake: passed over
        {nullptr, "", cache + "/latest"},
        {cache.c_str(), "", cache + "/latest"},
        {nullptr, project, project + "/toolchain"}, // before the cache bases
        {direct.c_str(), project, direct},          // after the named folder
        {nullptr, plain, cache + "/latest"},
    };
    for (const Case &c : cases) {
        std::vector<std::pair<const char *, const char *>> env;
        // Only set when the case names a folder; otherwise the child keeps it cleared.
        if (c.dir) env.push_back({"PALVANE_TOOLCHAIN_DIR", c.dir});
        run_case(
            cache, dir.path(),
            [&] {
                // Set inside the child only, so no case's project root reaches the next case or
                // the parent.
                snprintf(g_project_root, sizeof(g_project_root), "%s", c.project_root.c_str());
                // Returns 1 and stores the chosen folder in g_toolchain_root.
                CHECK_CHILD(resolve_toolchain_root() == 1, c.expected);
                CHECK_CHILD(g_toolchain_root == c.expected, g_toolchain_root);
            },
            env);
    }

    // Within one folder: latest, then offline, then any other not starting
    // with "."; nothing at all gives 0.
    TempDir other;
    // A name starting with "." is skipped, so this folder alone yields 0.
    make_pack(other.file(".hidden"));
    char out[kToolchainPathSize] = "untouched";
    EXPECT_EQ(resolve_pack_under(other.path().c_str(), out, sizeof(out)), 0);
    make_pack(other.file("some-pack"));
    // Any other pack is used when neither latest nor offline exists.
    EXPECT_EQ(resolve_pack_under(other.path().c_str(), out, sizeof(out)), 1);
    EXPECT_EQ(std::string(out), other.file("some-pack"));
    make_pack(other.file("offline"));
    // offline takes precedence over some-pack as soon as it appears.
    EXPECT_EQ(resolve_pack_under(other.path().c_str(), out, sizeof(out)), 1);
    EXPECT_EQ(std::string(out), other.file("offline"));
    // A folder that does not exist yields 0.
    EXPECT_EQ(resolve_pack_under(other.file("missing").c_str(), out, sizeof(out)), 0);

    // Cache bases in order, each only when set and not empty.
    std::string long_home(1400, 'h');
    struct BaseCase {
        std::vector<std::pair<const char *, const char *>> env;
        std::vector<std::string> expected;
    } bases[] = {
        {{{"PALVANE_TOOLCHAIN_CACHE", "/c"},
          {"PALVANE_DATA_HOME", "/d/"},
          {"LOCALAPPDATA", "/l"},
          {"XDG_DATA_HOME", "/x"},
          {"HOME", "/h"}},
         {"/c", "/d/toolchains/cmake-clang-v1", "/l/palvane/toolchains/cmake-clang-v1",
          "/x/palvane/toolchains/cmake-clang-v1",
          "/h/.local/share/palvane/toolchains/cmake-clang-v1"}},
        {{{"PALVANE_TOOLCHAIN_CACHE", ""}, {"XDG_DATA_HOME", "/x\\"}, {"HOME", "/h"}},
         {"/x\\palvane/toolchains/cmake-clang-v1",
          "/h/.local/share/palvane/toolchains/cmake-clang-v1"}},
        {{{"PALVANE_TOOLCHAIN_CACHE", ""}, {"HOME", long_home.c_str()}}, {}},
    };
    for (const BaseCase &b : bases) {
        ForkedChild child = run_forked(b.env, kPackVariables, [&] {
            g_child_failures = 0;
            // HOME is not among the variables run_forked clears, so the parent's value is dropped
            // here. Only the case's own pairs are then set.
            unsetenv("HOME");
            for (const auto &[name, value] : b.env) setenv(name, value, 1);
            char out_bases[kToolchainCacheBaseMax][kToolchainCacheBaseSize];
            // Fills one row per base and returns how many rows it filled, in the order they are
            // searched.
            int count = collect_cache_bases(out_bases);
            std::vector<std::string> got(out_bases, out_bases + count);
            CHECK_CHILD(got == b.expected, std::to_string(count) + " bases");
            return g_child_failures ? 1 : 0;
        });
        EXPECT_EQ(child.exit_code, 0) << child.err;
    }
}

TEST(QuarnelToolchain, JsonStringMembers) {
    struct Case {
        const char *text, *name;
        int result;
        const char *out; // "untouched" when the member is missing
        // Defaults to the whole buffer. One case passes 4, so at most 3 characters, "abc", are
        // copied.
        size_t size = 64;
    } cases[] = {
        {"{\"version\":\"1.2\"}", "version", 1, "1.2"},
        {"{\"version\": \"1.2\"}", "version", 0, "untouched"}, // a blank after the colon
        {"{\"version\":\"\"}", "version", 0, ""},              // empty: emptied
        {"{\"tag_name\":\"v2\"}", "version", 0, "untouched"},  // missing
        {"{\"a\":\"x\\\"y\\\\z\\/\"}", "a", 1, "x\"y\\z/"},    // escaped quote, backslash
        {"{\"a\":\"\\t\\n\\b\\f\\r\"}", "a", 1, "\t\n\b\f\r"},
        {"{\"a\":\"\\u0041\\u00e9\\u001f\"}", "a", 1, "A??"}, // outside 32..126: "?"
        {"{\"a\":\"\\u00zz\"}", "a", 1, "?zz"},               // a broken escape
        {"{\"a\":\"unterminated", "a", 1, "unterminated"},
        {"{\"a\":\"abcdef\"}", "a", 1, "abc", 4}, // at most size - 1
        {"{\"name\":\"first\",\"name\":\"second\"}", "name", 1, "first"},
    };
    for (const Case &c : cases) {
        char out[64] = "untouched";
        // The first value is the return code: 1 when the member has a value, 0 when it is missing
        // or empty.
        EXPECT_EQ(json_get_string(c.text, c.name, out, c.size), c.result) << c.text;
        EXPECT_STREQ(out, c.out) << c.text;
    }
}

TEST(QuarnelToolchain, VersionComparison) {
    struct Case {
        const char *local, *latest;
        int newer;
    } cases[] = {
        {"1.2", "v1.2.1", 1}, {"1.10", "1.9", 0}, {"1.2", "1.2", 0},     {"1.0-rc1", "1.0-rc1", 0},
        {"V1.9", "1.10", 1},  {"", "", 0},        {"v", "V", 0},         {"1.2.1", "1.2", 0},
        {"", "1", 1},         {"2", "10", 1},     {"1.2", "1.2-rc1", 1},
    };
    // A leading v or V is ignored, and parts compare as numbers: 1.9 against 1.10 is newer, 1.10
    // against 1.9 is not, and 2 against 10 is newer.
    for (const Case &c : cases)
        EXPECT_EQ(toolchain_version_is_newer(c.local, c.latest), c.newer)
            << c.local << " vs " << c.latest;
}

} // namespace
