// The launcher's mod provider table driven only through its function
// pointers over catalogs opened from real package folders: the rows it
// fills (built-in package, diagnostics, versions, options, truncation of
// every text field), the edits of the player's choices (rivals, versions,
// removal on disk, resource paths, option values, commit), and the small C
// entry points (cosmetic allowlist, package lookups, installed rows).
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "runtime/tier2_capture.h"

#include "support/host_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <functional>

using namespace Quarnel;
namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Sixty-four characters, the length of a hex SHA-256 digest. The same string goes into every
// manifest target built by head and into snes_mod_runtime_initialize_c, so every test package
// targets the catalog that open() starts.
const std::string kSha = std::string(64, 'a');

// An empty function. Its address is the activation plugin that manifests reach through the id
// "test.provider".
void shared_plugin(void) {}
// Registered at namespace scope so it happens during static initialisation, before any test runs.
// SetUp asserts the result is 1. Features that name "test.provider" share this plugin, which makes
// them rivals in the tests below.
const int kRegistered = snes_mod_register_activation_plugin("test.provider", shared_plugin);

// Builds the manifest head: format, id, version, display name (defaulting to "P") and one
// [[target]] for game "corvath" with kSha. Rows and lookups read these fields.
std::string head(const std::string &id, const std::string &version, const std::string &name = "P") {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" +
           name + "\"\n[[target]]\ngame_id = \"corvath\"\nrom_sha256 = \"" + kSha + "\"\n";
}

// Appends a [[feature]] whose name is "F " plus its id. Only when plugin is non-empty does it also
// bind that plugin to the feature with a [[plugin]] entry.
std::string feature(const std::string &id, bool enabled, const std::string &plugin = "") {
    std::string text = "[[feature]]\nid = \"" + id + "\"\nname = \"F " + id +
                       "\"\ndefault_enabled = " + (enabled ? "true" : "false") + "\n";
    if (!plugin.empty()) text += "[[plugin]]\nfeature = \"" + id + "\"\nid = \"" + plugin + "\"\n";
    return text;
}

// Appends a [[resource]] with no required key and no path. The resource tests read such resources
// back with required = 1, so an enabled feature holding one needs attention until a path is
// chosen.
std::string resource(const std::string &feature_id, const std::string &id) {
    return "[[resource]]\nfeature = \"" + feature_id + "\"\nid = \"" + id + "\"\nlabel = \"R\"\n";
}

// Each test gets a fresh mods folder (dir) and coverage folder. The catalog is opened only through
// open(), and state() is reset afterwards, so no selection leaks between tests.
class ModProvider : public ::testing::Test {
  protected:
    // Clears the tier-2 and MSU-1 environment switches and points QUARNEL_COVERAGE_DIR at a
    // private folder. Capture is reset to configure(0, -1, -1), which hides the built-in coverage
    // package (see the first row test), so counts start from installed packages only.
    void SetUp() override {
        ASSERT_EQ(kRegistered, 1);
        unsetenv("QUARNEL_TIER2_CAPTURE");
        unsetenv("QUARNEL_TIER2");
        unsetenv("QUARNEL_TIER2_JOURNAL");
        unsetenv("QUARNEL_MSU1");
        setenv("QUARNEL_COVERAGE_DIR", coverage.path().c_str(), 1);
        tier2_capture_configure(0, -1, -1);
        tier2_capture_set_selection(0);
    }
    // Resets capture and replaces the global runtime with a default Runtime. The next test's
    // initialize then starts with no packages or selections.
    void TearDown() override {
        tier2_capture_configure(0, -1, -1);
        tier2_capture_set_selection(0);
        state() = Runtime();
        unsetenv("QUARNEL_COVERAGE_DIR");
    }
    // mods/packages/<id>/<version>/manifest.toml
    void install(const std::string &id, const std::string &version, const std::string &text) {
        // The folder layout the scan reads: one folder per id, one subfolder per version, each
        // holding manifest.toml. Repeated calls with the same id add versions side by side.
        fs::path folder = fs::path(dir.file("mods/packages")) / id / version;
        fs::create_directories(folder);
        write_text_file((folder / "manifest.toml").string(), text);
    }
    // Opens the catalog and answers the launcher's table.
    const RedavaLauncherCModProvider &open() {
        // Initializes against dir's mods folder for "corvath" and kSha. On failure the runtime's
        // last error is streamed into the expectation message.
        EXPECT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), "corvath", kSha.c_str()),
                  1)
            << snes_mod_runtime_last_error_c();
        const RedavaLauncherCModProvider *table = snes_mod_runtime_launcher_provider_c();
        EXPECT_NE(table, nullptr);
        // Static so the returned reference stays valid after open() returns. It is a zeroed table
        // used only when the runtime hands back none.
        static RedavaLauncherCModProvider none = {};
        return table ? *table : none;
    }
    // Rows are found by their ids as the rows hold them (cut to 95 bytes).
    RedavaLauncherCModFeature feature_row(const RedavaLauncherCModProvider &p,
                                          const std::string &package_id, const std::string &id) {
        // Walks feature_get from index 0 until it returns 0. Both ids are compared on their first
        // 95 bytes, because a longer id appears in the row only in cut form. On a miss it records
        // a failure and returns a zeroed row, so the calling test can go on.
        RedavaLauncherCModFeature row;
        for (int i = 0; p.feature_get(nullptr, i, &row); i++)
            if (package_id.substr(0, 95) == row.package_id && id.substr(0, 95) == row.id)
                return row;
        ADD_FAILURE() << "no feature row " << package_id << "/" << id;
        memset(&row, 0, sizeof(row));
        return row;
    }
    // Same walk over package_get, matching only the package id on its first 95 bytes.
    RedavaLauncherCModPackage package_row(const RedavaLauncherCModProvider &p,
                                          const std::string &id) {
        RedavaLauncherCModPackage row;
        for (int i = 0; p.package_get(nullptr, i, &row); i++)
            if (id.substr(0, 95) == row.id) return row;
        ADD_FAILURE() << "no package row " << id;
        memset(&row, 0, sizeof(row));
        return row;
    }
    // dir holds the mods tree and any loose files the tests point at. coverage is the folder named
    // by QUARNEL_COVERAGE_DIR.
    TempDir dir;
    TempDir coverage;
};

// Runs first in this program: nothing has opened the catalog yet.
TEST(ModProviderEntry, NoTableAndNoErrorBeforeStartUp) {
    // Before any initialize, the C entry returns no table, and the last error is an empty string
    // rather than null. The C++ accessor still hands out a static table with install set, the
    // optional hooks null and both flags zero.
    EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), nullptr);
    ASSERT_NE(snes_mod_runtime_last_error_c(), nullptr);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
    const RedavaLauncherCModProvider *table = mod_runtime_launcher_provider();
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->install, nullptr);
    EXPECT_EQ(table->clear_for_match, nullptr);
    EXPECT_EQ(table->load_failure_count, nullptr);
    EXPECT_EQ(table->load_failure_get, nullptr);
    EXPECT_EQ(table->preparation_request, nullptr);
    EXPECT_EQ(table->preparation_observe, nullptr);
    EXPECT_EQ(table->hide_concealed, 0);
    EXPECT_EQ(table->async_preparation, 0);
    EXPECT_STREQ(table->archive_extension, ".snesmod");
    EXPECT_STREQ(table->archive_description, "Quarnel mod package (.snesmod)");
}

// ---------------------------------------------------------------- rows

TEST_F(ModProvider, BuiltInPackageRowsFollowCoverageCapture) {
    // Trace of the cases: with expose 0 the package list is empty but the capture feature row
    // still exists, marked hidden. With expose 1 the package shows, not removable, disabled by
    // default. Adding config 1 turns the feature on, and the status names its source, "Capturing
    // (config)".
    const RedavaLauncherCModProvider &p = open();
    struct Case {
        int expose, config;
        int packages, hidden, enabled;
        const char *status;
    } cases[] = {
        {0, -1, 0, 1, 0, "Disabled (default)"},
        {1, -1, 1, 0, 0, "Disabled (default)"},
        {1, 1, 1, 0, 1, "Capturing (config)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        tier2_capture_configure(c.expose, c.config, -1);
        EXPECT_EQ(p.package_count(nullptr), c.packages);
        // Stays at 1 in every case: no packages are installed, and hiding the built-in feature
        // sets its hidden flag instead of dropping the row.
        EXPECT_EQ(p.feature_count(nullptr), 1);
        RedavaLauncherCModFeature row = feature_row(p, kCoveragePackageId, "capture");
        EXPECT_EQ(row.hidden, c.hidden);
        EXPECT_EQ(row.enabled, c.enabled);
        EXPECT_STREQ(row.status, c.status);
        EXPECT_STREQ(row.name, "Coverage Capture");
        EXPECT_STREQ(row.group, "Developer");
        if (c.packages) {
            RedavaLauncherCModPackage package = package_row(p, kCoveragePackageId);
            EXPECT_EQ(package.removable, 0);
            EXPECT_EQ(package.any_enabled, c.enabled);
        }
        RedavaLauncherCModPackage beyond;
        // Index c.packages is one past the last row, so package_get must refuse it, and it must
        // refuse -1 as well.
        EXPECT_EQ(p.package_get(nullptr, c.packages, &beyond), 0);
        EXPECT_EQ(p.package_get(nullptr, -1, &beyond), 0);
    }
}

// p.diag enables a and b by default. Feature a has a required resource with no path, so only a
// carries a diagnostic, and that one diagnostic lifts the whole package to "Needs attention".
// p.calm has nothing enabled and reads plain "Installed".
TEST_F(ModProvider, OneFeaturesDiagnosticMarksThePackageAndThatFeature) {
    install("p.diag", "1.0.0",
            head("p.diag", "1.0.0") + feature("a", true) + feature("b", true) +
                feature("c", false) + resource("a", "data"));
    install("p.calm", "1.0.0", head("p.calm", "1.0.0") + feature("x", false));
    const RedavaLauncherCModProvider &p = open();
    ASSERT_EQ(p.package_count(nullptr), 2);
    RedavaLauncherCModPackage diag = package_row(p, "p.diag");
    EXPECT_STREQ(diag.status, "Needs attention");
    EXPECT_EQ(diag.needs_attention, 1);
    EXPECT_EQ(diag.any_enabled, 1);
    EXPECT_EQ(diag.removable, 1);
    RedavaLauncherCModPackage calm = package_row(p, "p.calm");
    EXPECT_STREQ(calm.status, "Installed");
    EXPECT_EQ(calm.needs_attention, 0);

    struct Case {
        const char *feature;
        const char *status;
        int attention, diagnostics;
    } cases[] = {{"a", "Needs attention", 1, 1}, {"b", "Enabled", 0, 0}, {"c", "Disabled", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feature);
        RedavaLauncherCModFeature row = feature_row(p, "p.diag", c.feature);
        EXPECT_STREQ(row.status, c.status);
        EXPECT_EQ(row.needs_attention, c.attention);
        EXPECT_EQ(p.diagnostic_count(nullptr, "p.diag", c.feature), c.diagnostics);
    }
    RedavaLauncherCModDiagnostic d;
    ASSERT_EQ(p.diagnostic_get(nullptr, "p.diag", "a", 0, &d), 1);
    // Severity 2 with code "resource:<id>" is how the missing path on resource "data" is reported.
    // The message text is only checked to be non-empty.
    EXPECT_EQ(d.severity, 2);
    EXPECT_STREQ(d.code, "resource:data");
    EXPECT_STRNE(d.message, "");
    EXPECT_EQ(p.diagnostic_get(nullptr, "p.diag", "a", 1, &d), 0);
    // A null feature id asks for package-level diagnostics; here there are none, even though
    // feature a has one.
    EXPECT_EQ(p.diagnostic_count(nullptr, "p.diag", nullptr), 0);
    EXPECT_EQ(p.feature_resource_count(nullptr, "p.diag", "a"), 1);
    EXPECT_EQ(p.feature_resource_count(nullptr, "p.diag", "b"), 0);
}

// With no selection, the package row shows the newer version. Version rows list "1.0.0" before
// "2.0.0", and both are removable until a feature is enabled.
TEST_F(ModProvider, VersionRowsInByteOrderWithTheNewerSelected) {
    install("p.two", "1.0.0", head("p.two", "1.0.0") + feature("f", false));
    install("p.two", "2.0.0", head("p.two", "2.0.0") + feature("f", false));
    const RedavaLauncherCModProvider &p = open();
    EXPECT_STREQ(package_row(p, "p.two").version, "2.0.0");
    ASSERT_EQ(p.version_count(nullptr, "p.two"), 2);
    EXPECT_EQ(p.version_count(nullptr, "p.none"), 0);
    auto versions = [&] {
        std::vector<std::string> out;
        RedavaLauncherCModVersion row;
        for (int i = 0; p.version_get(nullptr, "p.two", i, &row); i++)
            out.push_back(std::string(row.version) + " selected=" + std::to_string(row.selected) +
                          " removable=" + std::to_string(row.removable));
        return out;
    };
    EXPECT_EQ(versions(), (std::vector<std::string>{"1.0.0 selected=0 removable=1",
                                                    "2.0.0 selected=1 removable=1"}));
    // Enabling a feature makes 2.0.0 the in-use version. Its row then turns non-removable while
    // 1.0.0 stays removable, which is the rule the removal test depends on.
    ASSERT_EQ(p.feature_enable(nullptr, "p.two", "f", 1), 1);
    EXPECT_EQ(versions(), (std::vector<std::string>{"1.0.0 selected=0 removable=1",
                                                    "2.0.0 selected=1 removable=0"}));
    RedavaLauncherCModVersion row;
    EXPECT_EQ(p.version_get(nullptr, "p.none", 0, &row), 0);
    EXPECT_EQ(p.version_get(nullptr, "p.two", 2, &row), 0);
}

// Every id is 96 bytes and every free text 1200 bytes, so each fixed-width field in every row kind
// has to cut. fx and fy both default on and bind "test.provider". That rivalry gives fy a
// diagnostic whose other_package_id and other_feature_id point at fx, which puts those two fields
// under test as well.
TEST_F(ModProvider, EveryTextFieldIsCutToItsWidthAndTerminated) {
    const std::string pid(96, 'p');
    const std::string fx(96, 'f'), fy(96, 'g');
    const std::string rid(96, 'r');
    const std::string long_text(1200, 'L');
    const std::string manifest =
        "format_version = 1\nid = \"" + pid + "\"\nversion = \"1.0.0\"\nname = \"" + long_text +
        "\"\nauthor = \"" + long_text + "\"\ndescription = \"" + long_text + "\"\nlicense = \"" +
        long_text + "\"\n[[target]]\ngame_id = \"corvath\"\nrom_sha256 = \"" + kSha + "\"\n" +
        "[[feature]]\nid = \"" + fx + "\"\nname = \"" + long_text + "\"\ndescription = \"" +
        long_text + "\"\ngroup = \"" + long_text +
        "\"\ndefault_enabled = true\n[[plugin]]\nfeature = \"" + fx +
        "\"\nid = \"test.provider\"\n[[feature]]\nid = \"" + fy +
        "\"\nname = \"F\"\ndefault_enabled = true\n[[plugin]]\nfeature = \"" + fy +
        "\"\nid = \"test.provider\"\n[[option]]\nfeature = \"" + fx + "\"\nid = \"" + rid +
        "\"\nlabel = \"" + long_text + "\"\ndescription = \"" + long_text + "\"\ngroup = \"" +
        long_text + "\"\ntype = \"choice\"\ndefault = \"" + long_text +
        "\"\n[[option.choice]]\nvalue = \"" + long_text + "\"\nlabel = \"" + long_text +
        "\"\n[[resource]]\nfeature = \"" + fx + "\"\nid = \"" + rid + "\"\nlabel = \"" + long_text +
        "\"\ndescription = \"" + long_text + "\"\nformat = \"" + long_text +
        "\"\nfile_patterns = \"" + long_text + "\"\nfile_description = \"" + long_text +
        "\"\nrequired = false\n";
    install(pid, "1.0.0", manifest);
    const RedavaLauncherCModProvider &p = open();
    // A 2001-byte absolute path: longer than the resource row's chosen_path field, but short
    // enough for the 4096-byte buffer checked at the end.
    const std::string path(2000, 'x');
    ASSERT_EQ(p.feature_resource_set_path(nullptr, pid.c_str(), fx.c_str(), rid.c_str(),
                                          ("/" + path).c_str()),
              1);

    RedavaLauncherCModPackage package = package_row(p, pid);
    RedavaLauncherCModFeature feat = feature_row(p, pid, fx);
    RedavaLauncherCModOption option;
    ASSERT_EQ(p.feature_option_get(nullptr, pid.c_str(), fx.c_str(), 0, &option), 1);
    RedavaLauncherCModChoice choice;
    ASSERT_EQ(p.feature_choice_get(nullptr, pid.c_str(), fx.c_str(), rid.c_str(), 0, &choice), 1);
    RedavaLauncherCModResource res;
    ASSERT_EQ(p.feature_resource_get(nullptr, pid.c_str(), fx.c_str(), 0, &res), 1);
    RedavaLauncherCModDiagnostic diag;
    ASSERT_EQ(p.diagnostic_get(nullptr, pid.c_str(), fy.c_str(), 0, &diag), 1);

    struct Field {
        const char *what;
        const char *bytes;
        size_t size;
        std::string full;
    };
// Captures each field's label, its bytes, the size of its array and the full source text. Since
// sizeof is taken of the member array, the check below follows each field's real width.
#define FIELD(row, name, full)                                                                     \
    { #row "." #name, row.name, sizeof(row.name), full }
    const Field fields[] = {
        FIELD(package, id, pid),
        FIELD(package, name, long_text),
        FIELD(package, author, long_text),
        FIELD(package, description, long_text),
        FIELD(package, license, long_text),
        FIELD(feat, id, fx),
        FIELD(feat, package_id, pid),
        FIELD(feat, package_name, long_text),
        FIELD(feat, name, long_text),
        FIELD(feat, package_author, long_text),
        FIELD(feat, description, long_text),
        FIELD(feat, group, long_text),
        FIELD(option, id, rid),
        FIELD(option, label, long_text),
        FIELD(option, description, long_text),
        FIELD(option, group, long_text),
        FIELD(option, value, long_text),
        FIELD(option, default_text, long_text),
        FIELD(choice, value, long_text),
        FIELD(choice, label, long_text),
        FIELD(res, id, rid),
        FIELD(res, label, long_text),
        FIELD(res, description, long_text),
        FIELD(res, chosen_path, "/" + path),
        FIELD(res, file_patterns, long_text),
        FIELD(res, file_description, long_text),
        FIELD(res, format, long_text),
        FIELD(diag, other_package_id, pid),
        FIELD(diag, other_feature_id, fx),
    };
#undef FIELD
    // For each field, the source must be longer than the width minus one, so that a cut really
    // happens. The last byte must be the terminator, and the contents must be exactly the first
    // width-1 bytes. For example, a 96-byte array would hold 95 'p' and a zero.
    for (const Field &f : fields) {
        SCOPED_TRACE(f.what);
        ASSERT_GT(f.full.size(), f.size - 1);
        EXPECT_EQ(f.bytes[f.size - 1], 0);
        EXPECT_EQ(std::string(f.bytes), f.full.substr(0, f.size - 1));
    }
    // The row is cut, the choice is not.
    char whole[4096];
    // The C entry copies the chosen path into the caller's buffer. With 4096 bytes it gets all
    // 2001 bytes back, showing the cut exists only in the row.
    ASSERT_EQ(snes_mod_runtime_resource_path_c(pid.c_str(), fx.c_str(), rid.c_str(), whole,
                                               sizeof(whole)),
              1);
    EXPECT_EQ(std::string(whole), "/" + path);
}

// Feature f gets an integer option (kind 2, range -3..3, step 2, default 3) and a two-way choice
// option (kind 1). Feature g gets an untyped option with a boolean default, which reads back as
// kind 0 and value "true". Every value starts out equal to default_text.
TEST_F(ModProvider, OptionRowsCarryTheDefaultUntilSet) {
    install("p.opt", "1.0.0",
            head("p.opt", "1.0.0") + feature("f", false) + feature("g", false) +
                "[[option]]\nfeature = \"f\"\nid = \"scale\"\nlabel = \"Scale\"\n"
                "type = \"integer\"\nmin = -3\nmax = 3\nstep = 2\ndefault = 3\n"
                "[[option]]\nfeature = \"f\"\nid = \"track\"\nlabel = \"Track\"\n"
                "type = \"choice\"\ndefault = \"b\"\n[[option.choice]]\nvalue = \"a\"\n"
                "label = \"A\"\n[[option.choice]]\nvalue = \"b\"\nlabel = \"B\"\n"
                "[[option]]\nfeature = \"g\"\nid = \"show\"\nlabel = \"Show\"\ndefault = true\n");
    const RedavaLauncherCModProvider &p = open();
    // The package row counts options across all its features (2 on f plus 1 on g). The feature row
    // counts only its own.
    EXPECT_EQ(package_row(p, "p.opt").option_count, 3);
    EXPECT_EQ(feature_row(p, "p.opt", "f").option_count, 2);
    RedavaLauncherCModOption row;
    ASSERT_EQ(p.feature_option_get(nullptr, "p.opt", "f", 0, &row), 1);
    EXPECT_STREQ(row.id, "scale");
    EXPECT_STREQ(row.value, "3");
    EXPECT_STREQ(row.default_text, "3");
    EXPECT_EQ(row.kind, 2);
    EXPECT_EQ(row.min, -3);
    EXPECT_EQ(row.max, 3);
    EXPECT_EQ(row.step, 2);
    ASSERT_EQ(p.feature_option_get(nullptr, "p.opt", "f", 1, &row), 1);
    EXPECT_EQ(row.kind, 1);
    EXPECT_EQ(row.choice_count, 2);
    EXPECT_EQ(p.feature_option_get(nullptr, "p.opt", "f", 2, &row), 0);
    ASSERT_EQ(p.feature_option_get(nullptr, "p.opt", "g", 0, &row), 1);
    EXPECT_EQ(row.kind, 0);
    EXPECT_STREQ(row.value, "true");
    RedavaLauncherCModChoice choice;
    ASSERT_EQ(p.feature_choice_get(nullptr, "p.opt", "f", "track", 1, &choice), 1);
    EXPECT_STREQ(choice.value, "b");
    EXPECT_STREQ(choice.label, "B");
    EXPECT_EQ(p.feature_choice_get(nullptr, "p.opt", "f", "track", 2, &choice), 0);
    // Package-level options are never offered.
    EXPECT_EQ(p.option_get(nullptr, "p.opt", 0, &row), 0);
    EXPECT_EQ(p.choice_get(nullptr, "p.opt", "track", 0, &choice), 0);
    EXPECT_EQ(p.set_option(nullptr, "p.opt", "scale", "1"), 0);
    EXPECT_STREQ(p.last_error(nullptr), "Package-level options are not used; edit the feature.");

    // A value the option refuses changes nothing; an accepted one shows.
    EXPECT_EQ(p.feature_set_option(nullptr, "p.opt", "f", "scale", "2"), 0);
    EXPECT_STREQ(p.last_error(nullptr), "Scale is outside its allowed range");
    EXPECT_EQ(p.feature_set_option(nullptr, "p.opt", "f", "nothing", "1"), 0);
    ASSERT_EQ(p.feature_set_option(nullptr, "p.opt", "f", "scale", "-1"), 1);
    EXPECT_STREQ(p.last_error(nullptr), "");
    ASSERT_EQ(p.feature_option_get(nullptr, "p.opt", "f", 0, &row), 1);
    EXPECT_STREQ(row.value, "-1");
    EXPECT_STREQ(row.default_text, "3");
    // Setting an option does not switch its feature on; f stays at its default off.
    EXPECT_EQ(feature_row(p, "p.opt", "f").enabled, 0);
}

// ---------------------------------------------------------------- edits

TEST_F(ModProvider, EnablingAPackageSwitchesOffItsPluginRivals) {
    // p.a's a1 starts enabled on "test.provider". Enabling p.b turns on b1, then b2 (both on the
    // same plugin), then b3 (no plugin).
    install("p.a", "1.0.0", head("p.a", "1.0.0") + feature("a1", true, "test.provider"));
    install("p.b", "1.0.0",
            head("p.b", "1.0.0") + feature("b1", false, "test.provider") +
                feature("b2", false, "test.provider") + feature("b3", false));
    const RedavaLauncherCModProvider &p = open();
    ASSERT_EQ(p.enable(nullptr, "p.b", 1), 1);
    EXPECT_EQ(feature_row(p, "p.a", "a1").enabled, 0);
    // The rival that was switched off is stored as an explicit choice. That is why disabling p.b
    // below does not bring a1 back.
    EXPECT_TRUE(state().selections["p.a"].features["a1"].is_explicit);
    // Each feature switched on in turn switches off the earlier one.
    EXPECT_EQ(feature_row(p, "p.b", "b1").enabled, 0);
    // b2 wins over b1 because it was switched on later. Once b1 is off, b2 has no rival left, so
    // it carries no diagnostic.
    EXPECT_EQ(feature_row(p, "p.b", "b2").enabled, 1);
    EXPECT_EQ(feature_row(p, "p.b", "b3").enabled, 1);
    EXPECT_EQ(p.diagnostic_count(nullptr, "p.b", "b2"), 0);
    ASSERT_EQ(p.enable(nullptr, "p.b", 0), 1);
    EXPECT_EQ(feature_row(p, "p.a", "a1").enabled, 0);
    EXPECT_STREQ(package_row(p, "p.b").status, "Installed");
    EXPECT_EQ(p.enable(nullptr, "p.none", 1), 0);
    EXPECT_EQ(p.enable(nullptr, nullptr, 1), 0);
}

// Enabling f pins the selection to the version then shown, 1.0.0. A later install of 2.0.0 plus a
// rescan must not move it, unlike the unpinned case in the version-row test.
TEST_F(ModProvider, SelectionBecomesConcreteAndSurvivesAGreaterInstall) {
    install("p.c", "1.0.0", head("p.c", "1.0.0") + feature("f", false));
    const RedavaLauncherCModProvider &p = open();
    ASSERT_EQ(p.feature_enable(nullptr, "p.c", "f", 1), 1);
    EXPECT_EQ(state().selections["p.c"].version, "1.0.0");
    install("p.c", "2.0.0", head("p.c", "2.0.0") + feature("f", false));
    std::string error;
    ASSERT_TRUE(scan(state(), error)) << error;
    EXPECT_STREQ(package_row(p, "p.c").version, "1.0.0");

    // A refused version change reports "Unknown package version." and leaves the pinned version
    // unchanged. A successful one clears the error and moves the package row.
    EXPECT_EQ(p.select_version(nullptr, "p.c", "9.9.9"), 0);
    EXPECT_STREQ(p.last_error(nullptr), "Unknown package version.");
    EXPECT_EQ(state().selections["p.c"].version, "1.0.0");
    EXPECT_EQ(p.select_version(nullptr, "p.none", "1.0.0"), 0);
    ASSERT_EQ(p.select_version(nullptr, "p.c", "2.0.0"), 1);
    EXPECT_STREQ(p.last_error(nullptr), "");
    EXPECT_STREQ(package_row(p, "p.c").version, "2.0.0");
    EXPECT_EQ(p.feature_enable(nullptr, "p.c", "nothing", 1), 0);
}

// Enabling f pins 2.0.0 (the newest at that moment). The cases run in order against the same
// state, and versions_after tracks what is left on disk after each step.
TEST_F(ModProvider, RemovalDeletesOneVersionFolder) {
    install("p.r", "1.0.0", head("p.r", "1.0.0") + feature("f", false));
    install("p.r", "2.0.0", head("p.r", "2.0.0") + feature("f", false));
    const RedavaLauncherCModProvider &p = open();
    const fs::path id_folder = fs::path(dir.file("mods/packages/p.r"));
    ASSERT_EQ(p.feature_enable(nullptr, "p.r", "f", 1), 1);
    struct Case {
        const char *id, *version;
        int result;
        const char *error;
        int versions_after;
    } cases[] = {
        {"p.r", "2.0.0", 0, "Disable this package's features before removing it.", 2},
        {"p.r", "3.0.0", 0, "Cannot remove package version.", 2},
        {"p.none", "1.0.0", 0, "Cannot remove package version.", 2},
        {"p.r", "1.0.0", 1, "", 1}, // not the selected one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + "@" + c.version);
        EXPECT_EQ(p.remove(nullptr, c.id, c.version), c.result);
        EXPECT_STREQ(p.last_error(nullptr), c.error);
        EXPECT_EQ(p.version_count(nullptr, "p.r"), c.versions_after);
    }
    EXPECT_FALSE(fs::exists(id_folder / "1.0.0"));
    EXPECT_TRUE(fs::exists(id_folder / "2.0.0/manifest.toml"));
    // The built-in package cannot be removed; its single version row remains.
    EXPECT_EQ(p.remove(nullptr, kCoveragePackageId, "1.0.0"), 0);
    EXPECT_EQ(p.version_count(nullptr, kCoveragePackageId), 1);

    // The last version: the id folder stays, empty, and so do the choices.
    ASSERT_EQ(p.feature_enable(nullptr, "p.r", "f", 0), 1);
    // Once f is off, the last version may go. Its folder is deleted, but the id folder stays
    // behind, empty.
    ASSERT_EQ(p.remove(nullptr, "p.r", "2.0.0"), 1);
    EXPECT_TRUE(fs::is_directory(id_folder));
    EXPECT_TRUE(fs::is_empty(id_folder));
    EXPECT_EQ(p.version_count(nullptr, "p.r"), 0);
    // Zero because p.r has no version left and the built-in package is hidden under SetUp's
    // capture configuration.
    EXPECT_EQ(p.package_count(nullptr), 0);
    // The player's choices for p.r outlive its files.
    EXPECT_EQ(state().selections.count("p.r"), 1u);
}

// Both resources are required and start without a path. A path to a missing file is still stored
// (set_path returns 1 with no error), but the row shows path_ok 0 with "File not found", and both
// resources raise diagnostics. A present file clears data's diagnostic, leaving only extra's.
TEST_F(ModProvider, ResourcePathsAndRowBounds) {
    install("p.res", "1.0.0",
            head("p.res", "1.0.0") + feature("f", true) + resource("f", "data") +
                resource("f", "extra"));
    write_text_file(dir.file("present.bin"), "x");
    const RedavaLauncherCModProvider &p = open();
    ASSERT_EQ(p.feature_resource_count(nullptr, "p.res", "f"), 2);
    struct Case {
        const char *path;
        const char *status;
        int path_ok, diagnostics;
    };
    const std::string present = dir.file("present.bin");
    const std::string missing = dir.file("missing.bin");
    const Case cases[] = {{missing.c_str(), "File not found", 0, 2}, {present.c_str(), "", 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(p.feature_resource_set_path(nullptr, "p.res", "f", "data", c.path), 1);
        EXPECT_STREQ(p.last_error(nullptr), "");
        RedavaLauncherCModResource row;
        ASSERT_EQ(p.feature_resource_get(nullptr, "p.res", "f", 0, &row), 1);
        EXPECT_STREQ(row.id, "data");
        EXPECT_STREQ(row.chosen_path, c.path);
        EXPECT_EQ(row.path_ok, c.path_ok);
        EXPECT_EQ(row.required, 1);
        if (*c.status) {
            EXPECT_STREQ(row.status, c.status);
        }
        EXPECT_EQ(p.diagnostic_count(nullptr, "p.res", "f"), c.diagnostics);
    }
    // Puts the missing path back so diagnostic 0 belongs to data, and its message repeats the
    // row's status text.
    ASSERT_EQ(p.feature_resource_set_path(nullptr, "p.res", "f", "data", missing.c_str()), 1);
    RedavaLauncherCModDiagnostic d;
    ASSERT_EQ(p.diagnostic_get(nullptr, "p.res", "f", 0, &d), 1);
    EXPECT_STREQ(d.code, "resource:data");
    EXPECT_STREQ(d.message, "File not found");

    // Past the last row, or an unknown resource: nothing is written.
    RedavaLauncherCModResource untouched;
    // The 0x5a fill shows whether a refused get wrote anything into the row; memcmp must find it
    // byte for byte unchanged.
    memset(&untouched, 0x5a, sizeof(untouched));
    RedavaLauncherCModResource row = untouched;
    EXPECT_EQ(p.feature_resource_get(nullptr, "p.res", "f", 2, &row), 0);
    EXPECT_EQ(p.feature_resource_get(nullptr, "p.res", "f", -1, &row), 0);
    EXPECT_EQ(p.feature_resource_get(nullptr, "p.res", "g", 0, &row), 0);
    EXPECT_EQ(memcmp(&row, &untouched, sizeof(row)), 0);
    // Setting a path is refused for an unknown resource id and for a null path.
    EXPECT_EQ(p.feature_resource_set_path(nullptr, "p.res", "f", "nothing", "x"), 0);
    EXPECT_EQ(p.feature_resource_set_path(nullptr, "p.res", "f", "data", nullptr), 0);
}

// A ROM file whose contents do not match the catalog target is refused, and state.toml is not
// written. Passing no ROM path is accepted here, and the commit writes state.toml naming the
// enabled package.
TEST_F(ModProvider, CommitSlotReportsTheCommitsText) {
    install("p.k", "1.0.0", head("p.k", "1.0.0") + feature("f", true));
    write_text_file(dir.file("other.sfc"), "not the game");
    const RedavaLauncherCModProvider &p = open();
    EXPECT_EQ(p.commit(nullptr, dir.file("other.sfc").c_str()), 0);
    EXPECT_STREQ(p.last_error(nullptr), "The selected ROM does not match this mod catalog target.");
    EXPECT_FALSE(file_exists(dir.file("mods/state.toml")));
    ASSERT_EQ(p.commit(nullptr, nullptr), 1);
    EXPECT_STREQ(p.last_error(nullptr), "");
    EXPECT_NE(read_text_file(dir.file("mods/state.toml")).find("id = \"p.k\""), std::string::npos);
}

// ---------------------------------------------------------------- C entry points

TEST_F(ModProvider, CosmeticAllowlistAnnouncesEachChange) {
    // Only changes are announced: the repeated "p.a,p.b" prints nothing. Null prints "(nothing
    // exempt)", and the following "" prints nothing, so the two are treated as the same empty
    // list.
    CaptureStderr();
    snes_mod_runtime_set_cosmetic_allow_c("p.a,p.b");
    snes_mod_runtime_set_cosmetic_allow_c("p.a,p.b");
    snes_mod_runtime_set_cosmetic_allow_c(nullptr);
    snes_mod_runtime_set_cosmetic_allow_c("");
    snes_mod_runtime_set_cosmetic_allow_c("p.c");
    EXPECT_EQ(GetCapturedStderr(), "mods: cosmetic allowlist = p.a,p.b\n"
                                   "mods: cosmetic allowlist = (nothing exempt)\n"
                                   "mods: cosmetic allowlist = p.c\n");
    // Returns the full length (3 for "p.c") whatever the buffer size. A 3-byte buffer gets two
    // characters and a terminator, so a caller can size the buffer from a first call with no
    // buffer.
    EXPECT_EQ(snes_mod_runtime_get_cosmetic_allow_c(nullptr, 0), 3u);
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(snes_mod_runtime_get_cosmetic_allow_c(small, sizeof(small)), 3u);
    EXPECT_STREQ(small, "p.");
    snes_mod_runtime_end_temporary_c(); // no temporary selection: unchanged
    EXPECT_EQ(snes_mod_runtime_get_cosmetic_allow_c(nullptr, 0), 3u);
}

// p.l has two versions with different names, and p.u's name is cleared after open. Each lookup
// starts from a buffer holding "junk", so the cases show that the name is always rewritten, even
// on failure.
TEST_F(ModProvider, PackageLookups) {
    install("p.l", "1.0.0", head("p.l", "1.0.0", "Lowest") + feature("f", false));
    install("p.l", "2.0.0", head("p.l", "2.0.0", "Newer") + feature("f", false));
    install("p.u", "1.0.0", head("p.u", "1.0.0", "U") + feature("f", false));
    open();
    // Clearing the name forces the lookup's fallback of reporting the id itself.
    state().packages["p.u"]["1.0.0"].name.clear(); // only built-in records lack one
    struct Case {
        const char *id, *version;
        int result;
        const char *name;
    } cases[] = {
        {"p.none", nullptr, -1, ""},
        {nullptr, nullptr, -1, ""},
        {"p.l", "3.0.0", 0, "Lowest"},
        {"p.l", "2.0.0", 1, "Lowest"},
        {"p.l", "", 1, "Lowest"},
        {"p.u", nullptr, 1, "p.u"},
        {kCoveragePackageId, "1.0.0", 1, "Developer diagnostics"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id ? c.id : "(null)");
        char name[64];
        strcpy(name, "junk");
        EXPECT_EQ(snes_mod_runtime_have_package_c(c.id, c.version, name, sizeof(name)), c.result);
        EXPECT_STREQ(name, c.name);
    }
    char cut[4];
    // A 4-byte buffer receives three characters and a terminator.
    EXPECT_EQ(snes_mod_runtime_have_package_c("p.l", nullptr, cut, sizeof(cut)), 1);
    EXPECT_STREQ(cut, "Low");

    // With no version given, the root is the newest version's folder. A buffer of exactly
    // root.size()+1 bytes fits it; one byte less fails and leaves an empty string rather than a
    // partial path.
    const std::string root = (fs::path(dir.file("mods/packages")) / "p.l" / "2.0.0").string();
    std::vector<char> buffer(root.size() + 1, 'x');
    EXPECT_EQ(snes_mod_runtime_package_root_c("p.l", nullptr, buffer.data(), buffer.size()), 1);
    EXPECT_EQ(std::string(buffer.data()), root);
    EXPECT_EQ(snes_mod_runtime_package_root_c("p.l", nullptr, buffer.data(), buffer.size() - 1), 0);
    EXPECT_STREQ(buffer.data(), "");
    std::vector<char> big(4096);
    ASSERT_EQ(snes_mod_runtime_package_root_c("p.l", "1.0.0", big.data(), big.size()), 1);
    EXPECT_EQ(fs::path(big.data()).filename(), "1.0.0");
    EXPECT_EQ(snes_mod_runtime_package_root_c("p.l", "9.0.0", big.data(), big.size()), 0);
    EXPECT_EQ(snes_mod_runtime_package_root_c("p.none", nullptr, big.data(), big.size()), 0);
    // Set non-empty first so the check shows the built-in package's root is written as an empty
    // string while the call still returns 1.
    big[0] = 'x';
    EXPECT_EQ(snes_mod_runtime_package_root_c(kCoveragePackageId, nullptr, big.data(), big.size()),
              1);
    EXPECT_STREQ(big.data(), "");
}

TEST_F(ModProvider, InstalledRowsLeaveOutTheBuiltInPackage) {
    // The 96-character id and the 64-character name test the limits of SnesModPackageRow. The 0x5a
    // fill shows which rows get written.
    const std::string long_id(96, 'z');
    const std::string long_name(64, 'N');
    install("p.a", "1.0.0", head("p.a", "1.0.0", "Alpha") + feature("f", false));
    install("p.a", "1.1.0", head("p.a", "1.1.0", long_name) + feature("f", false));
    install("p.b", "0.1.0", head("p.b", "0.1.0", "B") + feature("f", false));
    install(long_id, "1.0.0", head(long_id, "1.0.0") + feature("f", false));
    open();
    state().packages["p.b"]["0.1.0"].name.clear();
    SnesModPackageRow rows[8];
    memset(rows, 0x5a, sizeof(rows));
    ASSERT_EQ(snes_mod_runtime_installed_rows_c(rows, 8), 3);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; i++) {
        seen.push_back(std::string(rows[i].id) + "@" + rows[i].version + " " + rows[i].name);
        EXPECT_STREQ(rows[i].features, "");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"p.a@1.0.0 Alpha", "p.a@1.1.0 ", "p.b@0.1.0 p.b"}));
    // The capacity caps the count: one slot gets only the first row. Zero capacity or a null array
    // gives 0.
    EXPECT_EQ(snes_mod_runtime_installed_rows_c(rows, 1), 1);
    EXPECT_STREQ(rows[0].id, "p.a");
    EXPECT_EQ(snes_mod_runtime_installed_rows_c(rows, 0), 0);
    EXPECT_EQ(snes_mod_runtime_installed_rows_c(nullptr, 8), 0);
    // Accepts null, and a block from malloc.
    snes_mod_runtime_free_blob_c(nullptr);
    snes_mod_runtime_free_blob_c(malloc(16));
}

} // namespace
