// Launcher navigation, restore defaults and display operations: value tables
// for each cycle and label, the netplay hook on page changes, and the
// capability gates leaving the settings copy untouched.
#include "launcher/launcher_display.h"
#include "launcher/launcher_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>
#include <vector>

namespace {

// Each test gets its own heap model with only the SNES profile set, so flags and settings changed
// in one test never carry into another.
std::unique_ptr<LauncherModel> snes_model() {
    auto m = std::make_unique<LauncherModel>();
    m->system_profile = &kSystemProfileSnes;
    return m;
}

// Holds every argument the netplay hook receives, in call order. It is global because
// record_activate is stored as a plain function taking only an int, so there is nowhere else to
// keep state; each test that uses it clears it first.
std::vector<int> g_activate_calls;
void record_activate(int active) {
    g_activate_calls.push_back(active);
}

TEST(LauncherDisplay, ViewsCallTheNetplayHookOnlyOnItsTransitions) {
    auto m = snes_model();
    m->netplay_enabled = 1;
    m->netplay_activate_hook = record_activate;
    g_activate_calls.clear();
    // An index past the known views is not stored as is; the model lands on the dashboard instead.
    launcher_model_set_view(m.get(), 10);
    EXPECT_EQ(m->view, kLauncherViewDashboard);
    // Moving to view 1 makes no hook call, and neither do 3 and 7 below. Only the move to 8 calls
    // the hook, with 1.
    launcher_model_set_view(m.get(), 1);
    EXPECT_TRUE(g_activate_calls.empty());
    launcher_model_set_view(m.get(), 3);
    launcher_model_set_view(m.get(), 7);
    launcher_model_set_view(m.get(), 8);
    EXPECT_EQ(g_activate_calls, std::vector<int>({1}));
    // The first return to 0 calls the hook once with 0. The repeated 0 adds no call because the
    // view does not change, and netplay_active ends at 0.
    launcher_model_set_view(m.get(), 0);
    launcher_model_set_view(m.get(), 0);
    EXPECT_EQ(g_activate_calls, std::vector<int>({1, 0}));
    EXPECT_EQ(m->netplay_active, 0);
    // Without netplay the netplay pages open without the hook.
    m->netplay_enabled = 0;
    // With netplay disabled, index 9 still opens the sign-in view, but the call count stays at the
    // two calls from before.
    launcher_model_set_view(m.get(), 9);
    EXPECT_EQ(m->view, kLauncherViewNetplaySignIn);
    EXPECT_EQ(g_activate_calls.size(), 2u);
    // Leaving the netplay page forgets that the launcher opened on it.
    m->view = kLauncherViewNetplay;
    m->start_on_netplay = 1;
    // The flag is still set after moving to view 3 and is cleared only by the later move to 4.
    launcher_model_set_view(m.get(), 3);
    EXPECT_EQ(m->start_on_netplay, 1);
    launcher_model_set_view(m.get(), 4);
    EXPECT_EQ(m->start_on_netplay, 0);
    // Config index 12 opens the controller view, and the test expects player 7 rather than 12 to
    // be stored.
    launcher_model_open_config(m.get(), 12);
    EXPECT_EQ(m->view, kLauncherViewController);
    EXPECT_EQ(m->current_player, 7);
    // A null model must simply return.
    launcher_model_set_view(nullptr, 1);
    EXPECT_STREQ(launcher_view_name(5), "Assist Tools");
    // set_view accepts 8 above, yet the name table answers "?" for 8 as it does for -1.
    EXPECT_STREQ(launcher_view_name(8), "?");
    EXPECT_STREQ(launcher_view_name(-1), "?");
}

TEST(LauncherDisplay, RestoreDefaultsBringsRewindAndRunAheadIntoTheirSets) {
    auto m = snes_model();
    // With has_defaults unset, a request leaves the confirm flag at 0 and a restore leaves the
    // settings as they were.
    launcher_model_request_restore_defaults(m.get());
    EXPECT_EQ(m->restore_defaults_confirm, 0);
    m->settings.volume = 3;
    launcher_model_restore_defaults(m.get());
    EXPECT_EQ(m->settings.volume, 3) << "no defaults, nothing restored";
    m->has_defaults = 1;
    m->defaults.volume = 80;
    m->defaults.rewind_interval = 30;
    m->defaults.rewind_depth = 75;
    m->defaults.run_ahead = 9;
    launcher_model_request_restore_defaults(m.get());
    EXPECT_EQ(m->restore_defaults_confirm, 1);
    // The defaults are not copied blindly. Volume 80 arrives unchanged, but interval 30 becomes
    // 15, depth 75 becomes 50 and run-ahead 9 becomes 4. The confirm flag is cleared again.
    launcher_model_restore_defaults(m.get());
    EXPECT_EQ(m->settings.volume, 80);
    EXPECT_EQ(m->settings.rewind_interval, 15);
    EXPECT_EQ(m->settings.rewind_depth, 50);
    EXPECT_EQ(m->settings.run_ahead, 4);
    EXPECT_EQ(m->restore_defaults_confirm, 0);
    m->defaults.run_ahead = -2;
    m->defaults.rewind_interval = 12;
    // Run-ahead -2 is raised to 0, while an interval of 12 is kept as it is.
    launcher_model_restore_defaults(m.get());
    EXPECT_EQ(m->settings.run_ahead, 0);
    EXPECT_EQ(m->settings.rewind_interval, 12);
}

TEST(LauncherDisplay, ScaleWindowSizeAndFullscreenTables) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    struct {
        int in;
        int set;
        int cycled;
    } scales[] = {{0, 1, 1}, {7, 6, 1}, {6, 6, 1}, {-3, 1, -2}, {5, 5, 6}};
    for (const auto &c : scales) {
        // set_scale clamps into 1..6: 0 and -3 give 1, and 7 gives 6.
        launcher_model_set_scale(m.get(), c.in);
        EXPECT_EQ(s.window_scale, c.set) << c.in;
        // The raw input is written back so that the cycle starts from the unclamped value, not
        // from what set_scale stored. Values 6 and 7 wrap to 1, and 5 steps to 6.
        s.window_scale = c.in;
        EXPECT_EQ(launcher_model_cycle_scale(m.get()), c.cycled) << c.in;
    }
    struct {
        int width;
        int next;
    } sizes[] = {{960, 1280}, {1280, 1600}, {1600, 1920}, {1920, 960}, {1000, 1280}, {0, 1280}};
    for (const auto &c : sizes) {
        s.window_width = c.width;
        // The widths cycle 960, 1280, 1600, 1920 and back to 960. An unlisted 1000 moves to 1280.
        // A width of 0 also moves to 1280, consistent with 0 being labelled as 960 below.
        launcher_model_cycle_window_size(m.get());
        EXPECT_EQ(s.window_width, c.next) << c.width;
    }
    struct {
        int width;
        int aspect;
        const char *label;
    } labels[] = {{1600, 2, "1600 \xC3\x97 685"},
                  {1600, 1, "1600 \xC3\x97 900"},
                  {1600, 0, "1600 \xC3\x97 1200"},
                  {0, -1, "960 \xC3\x97 720"},
                  {1280, 5, "1280 \xC3\x97 548"}};
    for (const auto &c : labels) {
        s.window_width = c.width;
        s.display_aspect = c.aspect;
        // The height is derived from the width and the aspect. For 1600: aspect 0 gives 1600*3/4 =
        // 1200, aspect 1 gives 1600*9/16 = 900, and aspect 2 gives 1600*9/21 = 685.7, truncated to
        // 685. Aspect 5 is treated like 2, since 1280*9/21 gives 548. Width 0 with aspect -1 gives
        // 960 at 4:3.
        EXPECT_STREQ(launcher_model_window_size_label(m.get()), c.label);
    }
    struct {
        int in;
        int cycled;
        int toggled;
        const char *label;
    } full[] = {{0, 1, 1, "Off"},
                {1, 2, 0, "Borderless"},
                {2, 0, 0, "Exclusive"},
                {-4, 1, 0, "Off"},
                {3, 0, 0, "Exclusive"}};
    // Out-of-range modes clamp first: -4 acts as 0 and 3 acts as 2. Cycle then wraps 2 to 0, and
    // toggle only turns Off into 1, sending every other mode to 0.
    for (const auto &c : full) {
        s.fullscreen = c.in;
        EXPECT_STREQ(launcher_model_fullscreen_label(m.get()), c.label) << c.in;
        EXPECT_EQ(launcher_model_cycle_fullscreen(m.get()), c.cycled) << c.in;
        s.fullscreen = c.in;
        EXPECT_EQ(launcher_model_toggle_fullscreen(m.get()), c.toggled) << c.in;
    }
    // An out-of-range value is clamped to 2, and a null model makes the scale cycle return 0.
    launcher_model_set_fullscreen(m.get(), 9);
    EXPECT_EQ(s.fullscreen, 2);
    EXPECT_EQ(launcher_model_cycle_scale(nullptr), 0);
}

TEST(LauncherDisplay, AspectCyclesSkipRatiosThatAreNotPermitted) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    auto cycle = [&](int flags, int from) {
        m->aspect_flags = flags;
        s.display_aspect = from;
        launcher_model_cycle_aspect(m.get());
        return s.display_aspect;
    };
    // The flags behave as one bit per aspect index. Flag 4 (1<<2) allows index 2, so 0 and 2
    // alternate. Flag 2 (1<<1) allows index 1. With flag 6, 1 steps to 2. With no bits set, the
    // aspect stays where it is.
    EXPECT_EQ(cycle(4, 0), 2);
    EXPECT_EQ(cycle(4, 2), 0);
    EXPECT_EQ(cycle(2, 0), 1);
    EXPECT_EQ(cycle(2, 1), 0);
    EXPECT_EQ(cycle(6, 1), 2);
    EXPECT_EQ(cycle(0, 1), 1);
    EXPECT_STREQ(launcher_model_aspect_label(m.get()), "16:9 (Widescreen)");
    s.display_aspect = 7;
    // An aspect of 7 is past the built-in labels and is shown with the last one.
    EXPECT_STREQ(launcher_model_aspect_label(m.get()), "21:9 (Ultrawide)");
    EXPECT_EQ(launcher_model_aspect_offered(m.get(), 0), 1);
    m->aspect_flags = 4;
    EXPECT_EQ(launcher_model_aspect_offered(m.get(), 1), 0);
    EXPECT_EQ(launcher_model_aspect_offered(m.get(), 2), 1);
    EXPECT_EQ(launcher_model_aspect_offered(m.get(), 3), 0);
    // Adaptive view in fullscreen holds the aspect.
    m->adaptive_view_offered = 1;
    s.adaptive_view = 1;
    s.fullscreen = 1;
    // While adaptive view is both offered and on in fullscreen, the cycle leaves the aspect at 0
    // even though the flags allow other ratios.
    EXPECT_EQ(cycle(6, 0), 0);
    // A custom list wraps, and a negative index goes to the second entry.
    s.adaptive_view = 0;
    const char *const list[] = {"Full", "Wide", "Tall"};
    m->aspect_labels = list;
    m->aspect_count = 3;
    // With a three-entry list, 2 wraps to 0, and -5 is treated as 0 and then stepped to 1. The
    // label for 9 clamps to the last entry.
    EXPECT_EQ(cycle(0, 2), 0);
    EXPECT_EQ(cycle(0, -5), 1);
    s.display_aspect = 9;
    EXPECT_STREQ(launcher_model_aspect_label(m.get()), "Tall");
}

TEST(LauncherDisplay, ViewModeCyclesAndLabels) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    std::vector<std::string> seen;
    auto walk = [&](int steps) {
        seen.clear();
        for (int i = 0; i < steps; ++i) {
            seen.push_back(launcher_model_view_mode_label(m.get()));
            launcher_model_cycle_view_mode(m.get());
        }
    };
    // No list, no permission bits: Native, 16:9 fixed, Adaptive.
    m->widescreen_offered = 1;
    m->adaptive_view_offered = 1;
    // With widescreen and adaptive offered but no flag bits, the walk is Native, "16:9 fixed",
    // Adaptive and back.
    walk(4);
    EXPECT_EQ(seen, std::vector<std::string>({"Native", "16:9 fixed", "Adaptive", "Native"}));
    // Permission bits: 4:3, 21:9, Adaptive.
    m->aspect_flags = 4;
    walk(4);
    EXPECT_EQ(seen, std::vector<std::string>(
                        {"4:3 (Native)", "21:9 (Ultrawide)", "Adaptive", "4:3 (Native)"}));
    m->adaptive_view_offered = 0;
    s.display_aspect = 2;
    // With adaptive no longer offered, cycling from aspect 2 wraps straight to 0 instead of
    // entering adaptive mode.
    launcher_model_cycle_view_mode(m.get());
    EXPECT_EQ(s.display_aspect, 0);
    // A custom list: past its end to Adaptive, then back to the first entry.
    const char *const list[] = {"A", "B"};
    m->aspect_labels = list;
    m->aspect_count = 2;
    m->adaptive_view_offered = 1;
    s.adaptive_view = 0;
    s.display_aspect = 0;
    // The custom list walks A, B, Adaptive, then A, so adaptive mode sits after the last list
    // entry.
    walk(4);
    EXPECT_EQ(seen, std::vector<std::string>({"A", "B", "Adaptive", "A"}));
    EXPECT_STREQ(launcher_model_view_mode_label(nullptr), "Native");
}

TEST(LauncherDisplay, ListsLabelsAndFilters) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    EXPECT_STREQ(launcher_model_display_layout_label(m.get()), "Default");
    const char *const layouts[] = {"Stacked", "Side", "Single"};
    m->display_layouts = layouts;
    m->display_layout_count = 3;
    s.display_layout = -1;
    // A layout of -1 is treated as 0 before stepping, so it reaches 1. Index 2 wraps to 0 in a
    // three-entry list, and 8 is labelled as the last entry.
    launcher_model_cycle_display_layout(m.get());
    EXPECT_EQ(s.display_layout, 1);
    s.display_layout = 2;
    launcher_model_cycle_display_layout(m.get());
    EXPECT_EQ(s.display_layout, 0);
    s.display_layout = 8;
    EXPECT_STREQ(launcher_model_display_layout_label(m.get()), "Single");

    s.screen_kind = 3;
    EXPECT_STREQ(launcher_model_screen_kind_label(m.get()), "Trinitron");
    // Screen kind 3 is the last kind, so cycling wraps it to 0.
    launcher_model_cycle_screen_kind(m.get());
    EXPECT_EQ(s.screen_kind, 0);
    EXPECT_STREQ(launcher_model_screen_kind_label(m.get()), "Raw");

    // Nearest, Linear, Sharp fractional, Nearest.
    m->scaling_filter_offered = 1;
    const char *expected[] = {"Nearest", "Linear", "Sharp fractional", "Nearest"};
    for (const char *label : expected) {
        EXPECT_STREQ(launcher_model_scaling_filter_label(m.get()), label);
        launcher_model_cycle_scaling_filter(m.get());
    }
    s.linear_filtering = 0;
    s.sharp_fractional = 1;
    // Toggling with linear off and sharp on sets linear and clears sharp, so both are never left
    // on together.
    launcher_model_toggle_filter(m.get());
    EXPECT_EQ(s.linear_filtering, 1);
    EXPECT_EQ(s.sharp_fractional, 0);

    // The SNES profile rejects the cell change and reports 0. A stored 40 is still labelled as 16
    // cells.
    EXPECT_EQ(launcher_model_ws_cells_delta(m.get(), 1), 0) << "the SNES has no cells option";
    EXPECT_STREQ(launcher_model_ws_cells_label(m.get()), "8 cells");
    s.widescreen_cells = 40;
    EXPECT_STREQ(launcher_model_ws_cells_label(m.get()), "16 cells");

    m->scanlines_offered = 1;
    s.scanline_strength = 0;
    // Turning scanlines on from zero strength also sets the strength to 50.
    launcher_model_toggle_scanlines(m.get());
    EXPECT_EQ(s.scanlines, 1);
    EXPECT_EQ(s.scanline_strength, 50);
    // A percentage of 0 stores 1, not 0. A stored strength of 300 reads back as 50 percent.
    launcher_model_set_scanline_strength_pct(m.get(), 0);
    EXPECT_EQ(s.scanline_strength, 1);
    s.scanline_strength = 300;
    EXPECT_EQ(launcher_model_scanline_strength_pct(m.get()), 50);
}

TEST(LauncherDisplay, AShaderPathSwitchesTheOutputToOpenGl) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    m->shader_offered = 1;
    const char *const one[] = {"gl"};
    m->renderer_ids = one;
    m->renderer_label_count = 1;
    strcpy(s.renderer_id, "old");
    // With one renderer id, setting a shader switches the output method to 2 and renderer_index to
    // 1, and the test expects an empty id rather than "gl". With the two ids below, the id
    // "opengl" is chosen.
    launcher_model_set_shader_path(m.get(), "crt.glslp");
    EXPECT_STREQ(s.shader_path, "crt.glslp");
    EXPECT_EQ(s.output_method, 2);
    EXPECT_EQ(s.renderer_index, 1);
    EXPECT_STREQ(s.renderer_id, "");
    const char *const two[] = {"soft", "opengl"};
    m->renderer_ids = two;
    m->renderer_label_count = 2;
    launcher_model_set_shader_path(m.get(), "crt.glslp");
    EXPECT_STREQ(s.renderer_id, "opengl");
    // An empty path only empties the path.
    s.output_method = 0;
    // A null path empties the stored path and leaves the output method alone.
    launcher_model_set_shader_path(m.get(), nullptr);
    EXPECT_STREQ(s.shader_path, "");
    EXPECT_EQ(s.output_method, 0);
    std::string long_path(700, 'p');
    // The 700-character path is cut to 511 characters.
    launcher_model_set_shader_path(m.get(), long_path.c_str());
    EXPECT_EQ(strlen(s.shader_path), 511u);
    launcher_model_clear_shader_path(m.get());
    EXPECT_STREQ(s.shader_path, "");
}

TEST(LauncherDisplay, GatedOperationsChangeNothingWhenNotOffered) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    // The whole struct is filled with 0x11 so that any byte a gated call writes shows up in the
    // memcmp. shader_path is then terminated at index 10 so that it reads as a valid string. No
    // offered flag is set on this fresh model, so every call below must leave all bytes unchanged.
    memset(&s, 0x11, sizeof(s));
    s.shader_path[10] = '\0';
    const RedavaLauncherCSettings before = s;
    launcher_model_cycle_scaling_filter(m.get());
    launcher_model_toggle_affine_filter(m.get());
    launcher_model_toggle_frame_blend(m.get());
    launcher_model_set_run_ahead(m.get(), 2);
    launcher_model_toggle_widescreen(m.get());
    launcher_model_toggle_adaptive_view(m.get());
    launcher_model_cycle_display_layout(m.get());
    launcher_model_ws_cells_delta(m.get(), 3);
    launcher_model_toggle_scanlines(m.get());
    launcher_model_set_scanline_strength_pct(m.get(), 30);
    launcher_model_set_shader_path(m.get(), "x.glslp");
    launcher_model_clear_shader_path(m.get());
    EXPECT_EQ(memcmp(&before, &s, sizeof(s)), 0);
}

} // namespace
