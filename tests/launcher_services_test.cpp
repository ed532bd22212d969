// The launcher's small services: the start-up timing trace (in child
// processes, since it decides once per process), the pass-through language
// texts, and which mod features and packages the mod pages list.
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_lists.h"
#include "support/forked_child.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {

// Counts occurrences of `tag`, not lines, by restarting each search one character past the
// previous hit, so each trace line is expected to hold the tag once. For example, two lines
// starting "[boot-timing] +" give 2.
int count_lines(const std::string &text, const std::string &tag) {
    int lines = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++lines;
    return lines;
}

// The trace decides once per process, so each case runs in its own forked child with a fresh
// environment.
TEST(LauncherBootTiming, PrintsOneLinePerMarkOnlyWhenAskedFor) {
    const auto three_marks = [] {
        launcher_boot_timing_mark("vxl:run_window:enter");
        launcher_boot_timing_mark(nullptr);
        launcher_boot_timing_mark("vxl:platform_closed");
        return 0;
    };
    // One row per case: a name for failure messages, the variables set in the child, and the
    // number of trace lines expected. The later rows show that a non-empty
    // PSX_LAUNCHER_BOOT_TIMING overrides DIZ_BOOT_TIMING, while an empty one leaves the choice to
    // DIZ_BOOT_TIMING.
    struct {
        const char *name;
        std::vector<std::pair<const char *, const char *>> set;
        int lines;
    } cases[] = {
        {"unset", {}, 0},
        {"DIZ_BOOT_TIMING=1", {{"DIZ_BOOT_TIMING", "1"}}, 3},
        {"DIZ_BOOT_TIMING=0", {{"DIZ_BOOT_TIMING", "0"}}, 0},
        {"the first variable decides",
         {{"PSX_LAUNCHER_BOOT_TIMING", "0"}, {"DIZ_BOOT_TIMING", "1"}},
         0},
        {"an empty first variable defers",
         {{"PSX_LAUNCHER_BOOT_TIMING", ""}, {"DIZ_BOOT_TIMING", "yes"}},
         3},
    };
    // Each of the two variables that a case does not set is removed in the child, so the parent's
    // environment cannot switch tracing on. For example, the "DIZ_BOOT_TIMING=1" case unsets only
    // PSX_LAUNCHER_BOOT_TIMING.
    for (const auto &c : cases) {
        std::vector<const char *> unset;
        for (const char *name : {"PSX_LAUNCHER_BOOT_TIMING", "DIZ_BOOT_TIMING"}) {
            bool given = false;
            for (const auto &pair : c.set) given = given || strcmp(pair.first, name) == 0;
            if (!given) unset.push_back(name);
        }
        const ForkedChild child = run_forked(c.set, unset, three_marks);
        EXPECT_EQ(child.exit_code, 0) << c.name;
        // When tracing is on, all three marks, the null one included, give one line each.
        EXPECT_EQ(count_lines(child.err, "[boot-timing] +"), c.lines) << c.name << "\n"
                                                                      << child.err;
        // Each name follows the elapsed time and "ms  ", and a null name is printed as "?".
        if (c.lines) {
            EXPECT_NE(child.err.find("ms  vxl:run_window:enter\n"), std::string::npos) << child.err;
            EXPECT_NE(child.err.find("ms  ?\n"), std::string::npos) << child.err;
        }
    }
}

// EXPECT_EQ compares the pointers here, so the English text must come back as the very pointer
// passed in. A null text gives an empty string instead.
TEST(LauncherI18n, EnglishTextsPassThrough) {
    EXPECT_STREQ(launcher_i18n_language(), "en");
    const char *text = "PLAY";
    EXPECT_EQ(launcher_i18n_text(text), text);
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
}

// A provider over a fixed feature list.
struct Catalog {
    // Passed to the callbacks as `user_data`, so it must outlive every provider built over it.
    std::vector<RedavaLauncherCModFeature> features;
};

// Zeroes the row first, so every field that is not set here reads as 0. `package` must fit in
// `package_id` with its terminator.
RedavaLauncherCModFeature feature(const char *package, int hidden, int enabled) {
    RedavaLauncherCModFeature row;
    memset(&row, 0, sizeof(row));
    strcpy(row.package_id, package);
    row.hidden = hidden;
    row.enabled = enabled;
    return row;
}

// The callbacks are captureless lambdas converted to plain function pointers. They reach the rows
// only through `ctx`, which is the `catalog` stored in `user_data`.
RedavaLauncherCModProvider provider_over(Catalog *catalog, int hide_concealed) {
    RedavaLauncherCModProvider provider;
    memset(&provider, 0, sizeof(provider));
    provider.user_data = catalog;
    provider.hide_concealed = hide_concealed;
    provider.feature_count = [](void *ctx) {
        return static_cast<int>(static_cast<Catalog *>(ctx)->features.size());
    };
    provider.feature_get = [](void *ctx, int index, RedavaLauncherCModFeature *out) {
        *out = static_cast<Catalog *>(ctx)->features[static_cast<size_t>(index)];
        return 1;
    };
    return provider;
}

TEST(LauncherModLists, ConcealedFeaturesAndPackages) {
    Catalog catalog;
    catalog.features = {feature("open", 0, 0), feature("open", 1, 1), feature("secret", 1, 1),
                        feature("secret", 1, 0)};
    const RedavaLauncherCModProvider shows = provider_over(&catalog, 0);
    const RedavaLauncherCModProvider hides = provider_over(&catalog, 1);
    // Each entry holds a reference into `catalog.features`, so that vector must not grow after
    // this point. The three numbers are: listed with `shows`, listed with `hides`, and concealed
    // with `hides`.
    struct {
        const RedavaLauncherCModFeature &row;
        int listed_shown, listed_hidden, concealed_hidden;
    } rows[] = {
        {catalog.features[0], 1, 1, 0}, // plain
        {catalog.features[1], 1, 0, 1}, // concealed, enabled
        {catalog.features[3], 0, 0, 1}, // concealed, disabled
    };
    // A concealed but disabled row is never listed. A concealed enabled row is listed only when
    // the provider does not hide concealed rows. Nothing counts as concealed under `shows`.
    for (const auto &r : rows) {
        EXPECT_EQ(launcher_mod_feature_listed(&shows, &r.row), r.listed_shown);
        EXPECT_EQ(launcher_mod_feature_listed(&hides, &r.row), r.listed_hidden);
        EXPECT_EQ(launcher_mod_feature_concealed(&hides, &r.row), r.concealed_hidden);
        EXPECT_EQ(launcher_mod_feature_concealed(&shows, &r.row), 0);
    }
    EXPECT_EQ(launcher_mod_feature_listed(&shows, nullptr), 0);

    // A package is hidden only when hiding is on and it has concealed rows. "open" stays listed
    // through its plain row. A package with no rows, or a null provider, lists the package.
    EXPECT_EQ(launcher_mod_package_listed(&hides, "secret"), 0);
    EXPECT_EQ(launcher_mod_package_listed(&shows, "secret"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&hides, "open"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&hides, "empty"), 1) << "no rows: still listed";
    EXPECT_EQ(launcher_mod_package_listed(nullptr, "secret"), 1);

    // Under `shows`, every row except features[3] (concealed, disabled) is listed, giving 3. Under
    // `hides`, only the plain features[0] is listed, giving 1.
    EXPECT_EQ(launcher_mod_listed_feature_count(&shows), 3);
    EXPECT_EQ(launcher_mod_listed_feature_count(&hides), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
}

} // namespace
