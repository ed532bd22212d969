// The page shell's netplay dialogs in the real frame loop, with the scripted
// fake client set on the model: "Report Message" sends or keeps its text on
// a refused send, and "Ignored & Blocked" removes an entry; Escape closes
// either as its Cancel or Close does.
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LauncherFrameRun run_page(const TempDir &dir, const std::vector<std::string> &args,
                          const std::string &script) {
    std::vector<std::string> all = {"page"};
    all.insert(all.end(), args.begin(), args.end());
    return launcher_frame_run(dir.path(), all, {{"DIZ_SCRIPT", script}});
}

TEST(LauncherNetplayModals, ReportSendsOrKeepsTheDialogWithItsError) {
    struct Case {
        const char *client;
        const char *click;
        const char *open;
        const char *reports;
        const char *error;
        const char *status;
    } cases[] = {
        {"netplay=refuse", "click:375,451", "1", "1",
         "Could not send the report. Are you still connected?", ""}, // Send Report
        {"netplay=1", "click:375,451", "0", "1", "", "Report sent to the moderation queue."},
        {"netplay=1", "click:224,451", "0", "0", "", ""}, // Cancel
        {"netplay=1", "key:escape", "0", "0", "", ""},    // Escape, as Cancel
    };
    for (const Case &c : cases) {
        TempDir dir;
        LauncherFrameRun run = run_page(dir, {c.client, "open=report"},
                                        std::string("wait:3;") + c.click + ";wait:3;quit");
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        EXPECT_EQ(run.value("report_open"), c.open) << c.client << " " << c.click;
        EXPECT_EQ(run.value("reports"), c.reports) << c.client << " " << c.click;
        EXPECT_EQ(run.value("report_error"), c.error) << c.client << " " << c.click;
        EXPECT_EQ(run.value("netplay_status"), c.status) << c.client << " " << c.click;
    }
}

TEST(LauncherNetplayModals, ModerationListRemovesAnEntryOrCloses) {
    // The list holds one ignored account, "Rude".
    struct Case {
        const char *click;
        const char *open;
        const char *count;
    } cases[] = {{"click:588,329", "1", "0"},
                 {"click:224,373", "0", "1"},
                 {"key:escape", "0", "1"}}; // Remove, Close, Escape as Close
    for (const Case &c : cases) {
        TempDir dir;
        LauncherFrameRun run = run_page(dir, {"netplay=1", "open=moderation"},
                                        std::string("wait:3;") + c.click + ";wait:3;quit");
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        EXPECT_EQ(run.value("moderation_list_open"), c.open) << c.click;
        EXPECT_EQ(run.value("moderation_count"), c.count) << c.click;
    }
}

} // namespace
