// The mod resource pickers against a test provider, answered by a fake
// zenity first on PATH (the desktop dialog, answering inside the call, so
// the chain runs nested) and by the built-in browser (answering in a later
// call, after the ids the chain was started with are gone): the order of
// the pickers, the patterns and the folder picker, cancel and refusal
// ending the chain, and "verified" said only of a file the provider found
// good; and the ROM patch picker's completion.
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_mod_resources.h"
#include "launcher/ui/launcher_picker.h"
#include "support/fake_mod_provider.h"
#include "support/fake_zenity.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class ModResources : public testing::Test {
  protected:
    void SetUp() override {
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
        model->mod_provider = &provider.table;
        // One feature: required A (two patterns), optional O, required B.
        FakeModFeature &f = provider.add("pkg", "feat");
        provider.add_resource(f, "a", "Disc A", true, "*.bin,,*.rom");
        provider.add_resource(f, "o", "Extra", false);
        provider.add_resource(f, "b", "Disc B", true, "*.bin");
        for (const char *name : {"a.bin", "b.bin"}) write_text_file(dir.file(name), "x");
    }
    void TearDown() override { g_picker = BuiltinPickerState(); }

    std::string title(const char *label) const { return std::string("[--title][") + label + "]"; }

    TempDir dir;
    FakeZenity zenity{dir.path()};
    ScopedPath path{zenity.bin()};
    FakeModProvider provider;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
};

TEST_F(ModResources, SwitchingOnAsksForEachRequiredFileInTurn) {
    zenity.answer({dir.file("a.bin"), dir.file("b.bin")});
    prompt_missing_mod_resources(model.get(), "pkg", "feat", 0);
    const Lines calls = zenity.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The empty piece between the commas is dropped.
    EXPECT_EQ(calls[0],
              "[--file-selection]" + title("Disc A") + "[--file-filter=Game files | *.bin *.rom]")
        << calls[0];
    EXPECT_NE(calls[1].find(title("Disc B")), std::string::npos) << calls[1];
    EXPECT_EQ(provider.edits, Lines({"path pkg/feat/a " + dir.file("a.bin"),
                                     "path pkg/feat/b " + dir.file("b.bin")}));
    EXPECT_STREQ(model->mod_status, "Disc B verified. Changes apply on PLAY.");

    // Both have paths now: nothing more is asked.
    zenity.answer({});
    prompt_missing_mod_resources(model.get(), "pkg", "feat", 0);
    EXPECT_TRUE(zenity.calls().empty());
}

TEST_F(ModResources, ACancelOrARefusalEndsTheChainAndSaysWhy) {
    const struct {
        const char *name;
        bool refuse;
        std::string answer;
        const char *status;
    } cases[] = {
        {"cancel", false, "", "Disc A not selected. Select it under Files before PLAY."},
        {"refusal", true, dir.file("a.bin"), "Unknown resource."},
    };
    for (const auto &c : cases) {
        provider.refuse_paths = c.refuse;
        provider.refuse_text = "Unknown resource.";
        zenity.answer({c.answer, dir.file("b.bin")});
        prompt_missing_mod_resources(model.get(), "pkg", "feat", 0);
        EXPECT_EQ(zenity.calls().size(), 1u) << c.name;
        EXPECT_TRUE(provider.edits.empty()) << c.name;
        EXPECT_STREQ(model->mod_status, c.status) << c.name;
    }
}

TEST_F(ModResources, AStoredFileIsVerifiedOnlyWhenTheProviderFindsItGood) {
    // The provider stores any path and checks the file when the row is read
    // again: a wrong file is accepted and named with the row's status, and
    // the chain continues.
    provider.wrong_paths.insert(dir.file("a.bin"));
    zenity.answer({dir.file("a.bin"), dir.file("b.bin")});
    prompt_missing_mod_resources(model.get(), "pkg", "feat", 0);
    EXPECT_EQ(zenity.calls().size(), 2u);
    EXPECT_EQ(provider.edits.size(), 2u);
    EXPECT_STREQ(model->mod_status, "Disc B verified. Changes apply on PLAY.");

    // A single pick (the Files section's button) says the same of each.
    RedavaLauncherCModResource row = provider.features[0].resources[0];
    write_text_file(dir.file("c.bin"), "x");
    for (const auto &[answer, status] :
         {std::pair<std::string, std::string>{dir.file("a.bin"),
                                              "Disc A: File size does not match"},
          {dir.file("c.bin"), "Disc A verified. Changes apply on PLAY."}}) {
        zenity.answer({answer});
        std::vector<std::pair<std::string, bool>> done;
        pick_mod_feature_resource(model.get(), "pkg", "feat", row,
                                  [&](const char *p, bool accepted) {
                                      done.push_back({p ? p : "(null)", accepted});
                                  });
        EXPECT_STREQ(model->mod_status, status.c_str());
        EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{{answer, true}}));
    }
}

TEST_F(ModResources, AFolderResourceOpensTheFolderPicker) {
    FakeModFeature &f = provider.add("pkg", "dirs");
    provider.add_resource(f, "d", "Track folder", true, "*.bin", "directory");
    provider.add_resource(f, "e", "Other folder", true, "*.bin", "folder");
    ASSERT_EQ(mkdir(dir.file("tracks").c_str(), 0755), 0);
    zenity.answer({dir.file("tracks"), ""});
    prompt_missing_mod_resources(model.get(), "pkg", "dirs", 0);
    EXPECT_EQ(zenity.calls(), Lines({"[--file-selection][--directory]" + title("Track folder"),
                                     "[--file-selection][--directory]" + title("Other folder")}));
    EXPECT_STREQ(model->mod_status,
                 "Other folder not selected. Select it under Files before PLAY.");
}

// Without a dialog program the built-in browser answers later; the chain
// holds its own copies of the ids by then.
TEST_F(ModResources, TheChainGoesOnWhenTheBrowserAnswersInALaterFrame) {
    ScopedPath nothing(dir.file("no-bin"));
    {
        const std::string package = "pkg", feature = "feat";
        prompt_missing_mod_resources(model.get(), package, feature, 0);
    }
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Disc A");
    EXPECT_EQ(g_picker.patterns, Lines({"*.bin", "*.rom"}));
    builtin_picker_finish(dir.file("a.bin").c_str());
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Disc B");
    EXPECT_STREQ(model->mod_status, "Disc A verified. Changes apply on PLAY.");
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(g_picker.is_open);
    EXPECT_STREQ(model->mod_status, "Disc B not selected. Select it under Files before PLAY.");
    EXPECT_EQ(provider.edits, Lines({"path pkg/feat/a " + dir.file("a.bin")}));
}

TEST_F(ModResources, NothingHappensWithoutAProviderOrItsSlots) {
    zenity.answer({dir.file("a.bin")});
    provider.table.feature_resource_set_path = nullptr;
    prompt_missing_mod_resources(model.get(), "pkg", "feat", 0);
    pick_mod_feature_resource(model.get(), "pkg", "feat", provider.features[0].resources[0], {});
    model->mod_provider = nullptr;
    prompt_missing_mod_resources(model.get(), "pkg", "feat", 0);
    prompt_missing_mod_resources(nullptr, "pkg", "feat", 0);
    EXPECT_TRUE(zenity.calls().empty());
    EXPECT_STREQ(model->mod_status, "");
}

TEST(ModResourcePatterns, EmptyPiecesAreDroppedAndBlanksKept) {
    const struct {
        const char *text;
        Lines patterns;
    } cases[] = {
        {"*.bin,,*.rom", {"*.bin", "*.rom"}},
        {",*.a, *.b ,", {"*.a", " *.b "}},
        {"", {}},
        {nullptr, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mod_resource_patterns(c.text), c.patterns) << (c.text ? c.text : "null");
}

// The ROM patch block of the Mods view, in the real frame loop (the frame
// probe's page, 800 x 600): a chosen patch is
// stored and switched on; a cancelled pick afterwards keeps it.
TEST(RomPatchPicker, ACancelledRomPatchPickKeepsTheStoredPatch) {
    TempDir dir;
    write_text_file(dir.file("fix.ips"), "PATCHEOF");
    FakeZenity zenity(dir.path());
    zenity.answer({dir.file("fix.ips"), ""});
    const char *path = getenv("PATH");
    LauncherFrameRun run =
        launcher_frame_run(dir.path(), {"page", "view=4", "patch=1", "provider=features"},
                           {{"DIZ_SCRIPT", "wait:3;click:625,180;wait:3;click:625,180;wait:3;quit"},
                            {"PATH", zenity.bin() + ":" + (path ? path : "/usr/bin:/bin")}});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    const Lines calls = zenity.calls();
    ASSERT_EQ(calls.size(), 2u) << run.output();
    EXPECT_EQ(calls[1], "[--file-selection][--title][Select ROM patch]"
                        "[--file-filter=ROM patches | *.ips *.ips32 *.bps]");
    ASSERT_NE(run.model, nullptr);
    EXPECT_STREQ(run.model->settings.rom_patch_path, dir.file("fix.ips").c_str());
    EXPECT_EQ(run.model->settings.rom_patch_enabled, 1);
}

} // namespace
