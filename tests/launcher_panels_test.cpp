// The panel registry's rows, lookups and availability tests.
#include "launcher/launcher_model.h"
#include "launcher/launcher_profiles.h"
#include "launcher/ui/launcher_controller_config.h"
#include "launcher/ui/launcher_game_panel.h"
#include "launcher/ui/launcher_panel_audio.h"
#include "launcher/ui/launcher_panel_controller.h"
#include "launcher/ui/launcher_panel_hotkeys.h"
#include "launcher/ui/launcher_panel_identity.h"
#include "launcher/ui/launcher_panel_solar.h"
#include "launcher/ui/launcher_panel_system.h"
#include "launcher/ui/launcher_panel_video.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/launcher_save_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>
#include <string>
#include <vector>

namespace {

int answer_no(const LauncherModel *) {
    return 0;
}
int answer_yes(const LauncherModel *) {
    return 7;
}
void draw_nothing(LauncherModel *, const LauncherTheme *) {}

// A small registry for the lookup tests, with fields in the order id, page, column, test, draw.
// Like the real one, it ends at a row with a null id.
const LauncherPanel kRows[] = {
    {"game", 0, 0, nullptr, draw_nothing},
    {"hidden", 0, 1, answer_no, draw_nothing},
    {"shown", 0, 1, answer_yes, draw_nothing},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Other code walks launcher_panels_all() in this order: every row, its
// place, page, column, test and draw function.
TEST(LauncherPanels, TheRegistryHoldsItsRowsInOrder) {
    const LauncherPanel want[] = {
        {"game", 0, 0, nullptr, panel_game_draw},
        {"controller", 0, 1, nullptr, panel_controller_draw},
        {"identity", 0, 1, avail_identity, panel_identity_draw},
        {"save", 0, 2, avail_save, panel_save_draw},
        {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
        {"video", 1, 0, nullptr, panel_video_draw},
        {"audio", 1, 1, nullptr, panel_audio_draw},
        {"input", 1, 1, avail_input, panel_input_draw},
        {"system", 1, 1, avail_system, panel_system_draw},
        {"solar", 1, 1, avail_solar, panel_solar_draw},
        {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
        {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    };
    const LauncherPanel *row = launcher_panels_all();
    for (const LauncherPanel &w : want) {
        // ASSERT stops the loop so a short registry is never read past its terminating row.
        ASSERT_NE(row->id, nullptr) << "the registry ends before " << w.id;
        SCOPED_TRACE(w.id);
        EXPECT_STREQ(row->id, w.id);
        EXPECT_EQ(row->page, w.page);
        EXPECT_EQ(row->column, w.column);
        // Tests and draw functions are compared by address, so each row must name the exact
        // function.
        EXPECT_EQ(row->available, w.available);
        EXPECT_EQ(row->draw, w.draw);
        ++row;
    }
    // After the twelve expected rows the next must be the terminator.
    EXPECT_EQ(row->id, nullptr) << "one row too many: " << row->id;
    EXPECT_EQ(row->draw, nullptr);
}

TEST(LauncherPanels, LookupsAnswerNullForNoIdAndZeroForNoPanel) {
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    EXPECT_EQ(launcher_panel_find(""), nullptr);
    // A row with no test counts as available even for a null model, and a null row never counts.
    EXPECT_EQ(launcher_panel_available(nullptr, nullptr), 0);
    EXPECT_EQ(launcher_panel_available(&kRows[0], nullptr), 1)
        << "no test: available for any model";
    EXPECT_EQ(launcher_panel_available(&kRows[1], nullptr), 0);
    EXPECT_EQ(launcher_panel_available(&kRows[2], nullptr), 1) << "any non-zero answer counts";
    // Every registry row can be found by its id and draws something.
    for (const LauncherPanel *row = launcher_panels_all(); row->id; ++row) {
        EXPECT_EQ(launcher_panel_find(row->id), row) << row->id;
        EXPECT_NE(row->draw, nullptr) << row->id;
    }
}

// find_composed_in returns a row only when the id appears in the list, the registry has that row
// and its test passes. A null list or id, or a different case or a prefix of the id, yields null.
TEST(LauncherPanels, ComposedNeedsTheListTheRowAndItsTest) {
    const char *const list[] = {"game", "hidden", "shown", "missing", nullptr};
    const char *const game_only[] = {"game", nullptr};
    struct Case {
        const char *const *list;
        const char *id;
        const LauncherPanel *want;
    };
    const Case cases[] = {
        {list, "game", &kRows[0]},     {list, "shown", &kRows[2]},
        {list, "hidden", nullptr},     // its test answers 0
        {list, "missing", nullptr},    // listed, not in the registry
        {game_only, "shown", nullptr}, // in the registry, not listed
        {nullptr, "game", nullptr},    {list, "GAME", nullptr},
        {list, "gam", nullptr},        {list, nullptr, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find_composed_in(kRows, c.list, c.id, nullptr), c.want)
            << (c.id ? c.id : "(null)");
}

TEST(LauncherPanels, SaveFollowsTheProfilesSaveKind) {
    auto model = std::make_unique<LauncherModel>();
    // Zeroing leaves system_profile null and every offered flag and battery flag clear.
    memset(model.get(), 0, sizeof *model);
    EXPECT_EQ(avail_save(model.get()), 0) << "no profile";
    EXPECT_EQ(avail_save(nullptr), 0);
    // A local copy of the profile lets save_kind change without touching the shared
    // kSystemProfileSnes.
    LauncherSystemProfile profile = kSystemProfileSnes;
    model->system_profile = &profile;
    struct Case {
        int save_kind, battery, want;
    };
    // save_kind 2 always offers the save panel, 1 needs a battery save, and 0 never offers it.
    for (const Case c : {Case{2, 0, 1}, Case{1, 0, 0}, Case{1, 1, 1}, Case{0, 1, 0}}) {
        profile.save_kind = c.save_kind;
        model->has_battery_save = static_cast<uint8_t>(c.battery);
        EXPECT_EQ(avail_save(model.get()), c.want) << c.save_kind << "/" << c.battery;
    }
    EXPECT_EQ(avail_identity(model.get()), 0);
    model->identity_offered = 1;
    EXPECT_EQ(avail_identity(model.get()), 1);
    EXPECT_EQ(avail_solar(model.get()), 0);
    model->solar_offered = 1;
    EXPECT_EQ(avail_solar(model.get()), 1);
}

TEST(LauncherPanels, TheSnesPagesAreComposedFromTheRegistry) {
    // A SNES model without a battery save, online identity, solar sensor,
    // BIOS or multitap: every page shows exactly the panels listed here.
    auto model = std::make_unique<LauncherModel>();
    memset(model.get(), 0, sizeof *model);
    model->system_profile = &kSystemProfileSnes;
    struct Case {
        const char *const *list;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {kSystemProfileSnes.dashboard_panels, {"game", "controller"}},
        {kSystemProfileSnes.settings_panels, {"video", "audio", "hotkeys"}},
        {kSystemProfileSnes.controller_panels, {"controller_config"}},
    };
    // Walking the registry builds each page in registry order, so the expected lists also fix the
    // order of the panels.
    for (const Case &c : cases) {
        std::vector<std::string> composed;
        for (const LauncherPanel *row = launcher_panels_all(); row->id; ++row)
            if (find_composed(c.list, row->id, model.get()) == row) composed.push_back(row->id);
        EXPECT_EQ(composed, c.want);
    }
}

} // namespace
