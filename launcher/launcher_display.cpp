// Navigation, restore defaults and display settings (see launcher_display.h).
#include "launcher/launcher_display.h"

#include "launcher/launcher_media_files.h"
#include "launcher/launcher_model.h"

#include <algorithm>
#include <stdio.h>

namespace {

// Indexed directly by view value; launcher_view_name accepts 0 to 9 before indexing, so this table
// must keep exactly ten entries.
const char *const kViewNames[] = {"Dashboard",    "Settings", "Controller", "Netplay", "Mods",
                                  "Assist Tools", "Credits",  "Lobby",      "?",       "?"};
// Fallback aspect labels for a host without a label list: index 0 is native 4:3, 1 is 16:9 and 2
// is 21:9, the same order as the bits tested by permits_16_9 and permits_21_9.
const char *const kAspectNames[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char *const kFullscreenNames[] = {"Off", "Borderless", "Exclusive"};
// Fallback screen kinds for a system profile without its own names; the count of 4 in
// launcher_model_cycle_screen_kind and the clamp to 3 in its label follow this table.
const char *const kScreenKindNames[] = {"Raw", "CRT", "Composite", "Trinitron"};

// The entry at the index clamped into a list of count entries (count > 0);
// a null entry reads as empty.
const char *entry_at(const char *const *list, int count, int index) {
    // Clamping keeps a stored setting that no longer fits the list from reading past it: with
    // count 3, index 7 reads entry 2 and index -1 reads entry 0.
    const char *text = list[std::clamp(index, 0, count - 1)];
    return text ? text : "";
}

// A host label list takes precedence over the aspect bits in the view-mode, aspect-cycle and label
// functions below.
int has_aspect_list(const LauncherModel *m) {
    return m->aspect_labels && m->aspect_count > 0;
}
int aspect_bits(const LauncherModel *m) {
    // Only bit 2 (16:9) and bit 4 (21:9) count; 4:3 is always allowed, so 0 here means no aspect
    // beyond native.
    return m->aspect_flags & 6;
}
int permits_16_9(const LauncherModel *m) {
    return (m->aspect_flags & 2) != 0;
}
int permits_21_9(const LauncherModel *m) {
    return (m->aspect_flags & 4) != 0;
}

// The next index of a list of count entries, wrapping; a negative index goes
// to 1 (the index after the first entry).
int next_in_list(int index, int count) {
    // With count 3: -1 goes to 1, 0 to 1, 1 to 2 and 2 wraps to 0; with count 1 every index goes
    // to 0.
    if (index < 0) return count > 1 ? 1 : 0;
    return index + 1 >= count ? 0 : index + 1;
}

// Linear search; restore defaults uses it to check that a value is one of the allowed steps.
int in_set(int v, const int *set, int n) {
    for (int i = 0; i < n; ++i)
        if (set[i] == v) return 1;
    return 0;
}

} // namespace

const char *launcher_view_name(int32_t view) {
    if (view < 0 || view > 9) return "?";
    return kViewNames[view];
}

void launcher_model_set_view(LauncherModel *model, int32_t view) {
    // An out-of-range view is ignored, so model->view keeps its previous page.
    if (!model || view < 0 || view > 9) return;
    // Going back to the dashboard calls the hook with 0 and clears the flag, so the next netplay
    // page calls it with 1 again.
    if (view == kLauncherViewDashboard && model->netplay_active) {
        if (model->netplay_activate_hook) model->netplay_activate_hook(0);
        model->netplay_active = 0;
    }
    // Four views count as netplay pages; netplay_active keeps the hook from being called again
    // while moving between them, and nothing is activated when netplay is disabled.
    const bool netplay_page = view == kLauncherViewNetplay || view == kLauncherViewLobby ||
                              view == kLauncherViewNetplayMode ||
                              view == kLauncherViewNetplaySignIn;
    if (netplay_page && model->netplay_enabled && !model->netplay_active) {
        if (model->netplay_activate_hook) model->netplay_activate_hook(1);
        model->netplay_active = 1;
    }
    // Leaving the Netplay page for any other view, the lobby included, clears start_on_netplay.
    if (model->view == kLauncherViewNetplay && view != kLauncherViewNetplay)
        model->start_on_netplay = 0;
    model->view = static_cast<LauncherView>(view);
}

void launcher_model_open_config(LauncherModel *model, int player) {
    if (!model) return;
    model->view = kLauncherViewController;
    // Players are numbered 0 to 7; an out-of-range player is clamped rather than rejected.
    model->current_player = std::clamp(player, 0, 7);
}

int launcher_model_can_restore_defaults(const LauncherModel *model) {
    return model && model->has_defaults;
}

void launcher_model_request_restore_defaults(LauncherModel *model) {
    // The confirmation is only raised when defaults exist, so a host without them never shows the
    // confirm step.
    if (model && model->has_defaults) model->restore_defaults_confirm = 1;
}

void launcher_model_cancel_restore_defaults(LauncherModel *model) {
    if (model) model->restore_defaults_confirm = 0;
}

void launcher_model_restore_defaults(LauncherModel *model) {
    if (!model || !model->has_defaults) return;
    RedavaLauncherCSettings &s = model->settings;
    // The whole defaults struct is copied, then three fields are forced into their allowed steps:
    // a rewind depth of 75 becomes 50, an interval of 2 becomes 15 and a run-ahead of 9 becomes 4.
    s = model->defaults;
    static const int kDepths[] = {50, 100, 150, 200};
    static const int kIntervals[] = {1, 4, 8, 12, 15};
    if (!in_set(s.rewind_depth, kDepths, 4)) s.rewind_depth = 50;
    if (!in_set(s.rewind_interval, kIntervals, 5)) s.rewind_interval = 15;
    s.run_ahead = std::clamp(s.run_ahead, 0, 4);
    // Clears the pending confirmation so the prompt closes once the defaults are applied.
    model->restore_defaults_confirm = 0;
}

int launcher_model_cycle_scale(LauncherModel *model) {
    if (!model) return 0;
    int &v = model->settings.window_scale;
    // Scales 1 to 5 step up by one; anything above 5 wraps to 1, so 6 is the largest value the
    // cycle reaches.
    v = v <= 5 ? v + 1 : 1;
    return v;
}

void launcher_model_set_scale(LauncherModel *model, int n) {
    if (model) model->settings.window_scale = std::clamp(n, 1, 6);
}

void launcher_model_toggle_filter(LauncherModel *model) {
    if (!model) return;
    RedavaLauncherCSettings &s = model->settings;
    s.linear_filtering = !s.linear_filtering;
    // Linear and sharp fractional exclude each other only where the scaling filter is offered;
    // elsewhere sharp_fractional is left untouched.
    if (s.linear_filtering && model->scaling_filter_offered) s.sharp_fractional = 0;
}

void launcher_model_cycle_scaling_filter(LauncherModel *model) {
    if (!model || !model->scaling_filter_offered) return;
    RedavaLauncherCSettings &s = model->settings;
    // Three states in two flags, cycling Linear, Sharp fractional, Nearest, Linear; after each
    // step at most one flag is set.
    if (s.linear_filtering) {
        s.linear_filtering = 0;
        s.sharp_fractional = 1;
    } else if (s.sharp_fractional) {
        s.sharp_fractional = 0;
    } else {
        s.linear_filtering = 1;
    }
}

const char *launcher_model_scaling_filter_label(const LauncherModel *model) {
    if (!model) return "Nearest";
    // Sharp fractional is checked first, so it wins if both flags are ever set.
    if (model->settings.sharp_fractional) return "Sharp fractional";
    return model->settings.linear_filtering ? "Linear" : "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel *model) {
    if (model && model->affine_filter_offered)
        model->settings.affine_filter = !model->settings.affine_filter;
}

void launcher_model_toggle_frame_blend(LauncherModel *model) {
    if (model && model->frame_blend_offered)
        model->settings.frame_blend = !model->settings.frame_blend;
}

void launcher_model_set_run_ahead(LauncherModel *model, int n) {
    // Run-ahead stays within 0 to 4, the same range restore defaults enforces.
    if (model && model->run_ahead_offered) model->settings.run_ahead = std::clamp(n, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel *model) {
    if (model && model->widescreen_offered)
        model->settings.widescreen_fixed = !model->settings.widescreen_fixed;
}

void launcher_model_toggle_adaptive_view(LauncherModel *model) {
    if (model && model->adaptive_view_offered)
        model->settings.adaptive_view = !model->settings.adaptive_view;
}

void launcher_model_cycle_view_mode(LauncherModel *model) {
    if (!model) return;
    RedavaLauncherCSettings &s = model->settings;
    const int adaptive_offered = model->adaptive_view_offered;
    // The cycle has three shapes, chosen by what the host supplies: a labelled aspect list, aspect
    // bits, or neither.
    if (has_aspect_list(model)) {
        // Adaptive is the last stop of the cycle; leaving it restarts at the first aspect.
        if (s.adaptive_view && adaptive_offered) {
            s.adaptive_view = 0;
            s.display_aspect = 0;
        } else if (s.adaptive_view) {
            s.display_aspect = s.display_aspect + 1 >= model->aspect_count || s.display_aspect < 0
                                   ? 0
                                   : s.display_aspect + 1;
        } else if (s.display_aspect + 1 >= model->aspect_count || s.display_aspect < 0) {
            if (adaptive_offered)
                s.adaptive_view = 1;
            else
                s.display_aspect = 0;
        } else {
            ++s.display_aspect;
        }
        return;
    }
    // Without a list or aspect bits the order is Native, 16:9 fixed (if offered), Adaptive (if
    // offered), Native; each step clears the flag it leaves.
    if (!aspect_bits(model)) {
        if (s.adaptive_view) {
            s.adaptive_view = 0;
            s.widescreen_fixed = 0;
        } else if (s.widescreen_fixed) {
            s.widescreen_fixed = 0;
            if (adaptive_offered) s.adaptive_view = 1;
        } else if (model->widescreen_offered) {
            s.widescreen_fixed = 1;
        } else if (adaptive_offered) {
            s.adaptive_view = 1;
        }
        return;
    }
    if (s.adaptive_view && adaptive_offered) {
        s.adaptive_view = 0;
        s.display_aspect = 0;
        return;
    }
    // With aspect bits the next permitted aspect after the clamped index is taken; with only 21:9
    // permitted, 0 goes to 2, and 2 goes to adaptive or back to 0.
    const int index = std::clamp(s.display_aspect, 0, 2);
    int next = -1; // -1: past 21:9
    if (index == 0)
        next = permits_16_9(model) ? 1 : permits_21_9(model) ? 2 : -1;
    else if (index == 1)
        next = permits_21_9(model) ? 2 : -1;
    if (next >= 0) {
        s.display_aspect = next;
    } else if (adaptive_offered) {
        s.adaptive_view = 1;
    } else {
        s.display_aspect = 0;
    }
}

const char *launcher_model_view_mode_label(const LauncherModel *model) {
    if (!model) return "Native";
    const RedavaLauncherCSettings &s = model->settings;
    // Same condition as the cycle, so an adaptive flag that is not offered falls through to the
    // aspect label.
    if (model->adaptive_view_offered && s.adaptive_view) return "Adaptive";
    if (has_aspect_list(model))
        return entry_at(model->aspect_labels, model->aspect_count, s.display_aspect);
    if (aspect_bits(model)) return kAspectNames[std::clamp(s.display_aspect, 0, 2)];
    return s.widescreen_fixed ? "16:9 fixed" : "Native";
}

void launcher_model_cycle_display_layout(LauncherModel *model) {
    if (!model || !model->display_layouts || model->display_layout_count <= 0) return;
    int &v = model->settings.display_layout;
    // A negative layout goes to 1, the same as next_in_list does for aspects.
    v = next_in_list(v, model->display_layout_count);
}

const char *launcher_model_display_layout_label(const LauncherModel *model) {
    if (!model || !model->display_layouts || model->display_layout_count <= 0) return "Default";
    return entry_at(model->display_layouts, model->display_layout_count,
                    model->settings.display_layout);
}

int launcher_model_ws_cells_delta(LauncherModel *model, int d) {
    if (!model || !model->system_profile || !model->system_profile->widescreen_cells_option)
        return 0;
    int &v = model->settings.widescreen_cells;
    // A stored 0 stands for the default of 8 cells, so a first step of +1 from 0 gives 9 and -1
    // gives 7; the result stays within 1 to 16.
    v = std::clamp((v == 0 ? 8 : v) + d, 1, 16);
    return v;
}

const char *launcher_model_ws_cells_label(const LauncherModel *model) {
    // One static buffer: each call overwrites the text returned by the previous call.
    static char buffer[16];
    if (!model) return "";
    const int v = model->settings.widescreen_cells;
    // Shows 8 for a stored 0, the same default the delta starts from.
    snprintf(buffer, sizeof(buffer), "%d cells", v == 0 ? 8 : std::clamp(v, 1, 16));
    return buffer;
}

int launcher_model_aspect_offered(const LauncherModel *model, int kind) {
    if (!model) return 0;
    // Kind 0 (4:3) is always offered; kinds 1 and 2 follow the aspect bits even when the host
    // supplies a label list.
    if (kind == 0) return 1;
    if (kind == 1) return permits_16_9(model);
    if (kind == 2) return permits_21_9(model);
    return 0;
}

void launcher_model_cycle_aspect(LauncherModel *model) {
    if (!model) return;
    RedavaLauncherCSettings &s = model->settings;
    // With adaptive view active in fullscreen, the aspect is left unchanged.
    if (model->adaptive_view_offered && s.adaptive_view && s.fullscreen != 0) return;
    if (has_aspect_list(model)) {
        s.display_aspect = next_in_list(s.display_aspect, model->aspect_count);
        return;
    }
    if (!aspect_bits(model)) return;
    // The same order as the bits shape of the view-mode cycle: 0, 16:9, 21:9, 0, skipping aspects
    // not permitted; any other stored value returns to 0.
    if (s.display_aspect == 0) {
        s.display_aspect = permits_16_9(model) ? 1 : permits_21_9(model) ? 2 : 0;
    } else if (s.display_aspect == 1) {
        s.display_aspect = permits_21_9(model) ? 2 : 0;
    } else {
        s.display_aspect = 0;
    }
}

const char *launcher_model_aspect_label(const LauncherModel *model) {
    if (!model) return "";
    if (has_aspect_list(model))
        return entry_at(model->aspect_labels, model->aspect_count, model->settings.display_aspect);
    // Without a list this reads the fixed names even when no aspect bits are set.
    return kAspectNames[std::clamp(model->settings.display_aspect, 0, 2)];
}

void launcher_model_cycle_window_size(LauncherModel *model) {
    if (!model) return;
    int &w = model->settings.window_width;
    // Widths cycle 960, 1280, 1600, 1920, 960; any other stored width jumps to 1280.
    switch (w) {
    case 960: w = 1280; break;
    case 1280: w = 1600; break;
    case 1600: w = 1920; break;
    case 1920: w = 960; break;
    default: w = 1280; break;
    }
}

const char *launcher_model_window_size_label(const LauncherModel *model) {
    static char buffer[32];
    if (!model) return "";
    const int width = model->settings.window_width <= 0 ? 960 : model->settings.window_width;
    const int aspect = model->settings.display_aspect;
    // Integer division; width 1280 gives 960 for 4:3, 720 for 16:9 and 548 for 21:9 (11520 / 21
    // truncated). Every aspect value above 1 uses the 21:9 height.
    const int height = aspect <= 0 ? width * 3 / 4 : aspect == 1 ? width * 9 / 16 : width * 9 / 21;
    snprintf(buffer, sizeof(buffer), "%d \xC3\x97 %d", width, height);
    return buffer;
}

int launcher_model_cycle_fullscreen(LauncherModel *model) {
    if (!model) return 0;
    int &v = model->settings.fullscreen;
    // 0, 1, 2, 0 in turn; a negative value goes to 1.
    v = v < 0 ? 1 : v >= 2 ? 0 : v + 1;
    return v;
}

int launcher_model_toggle_fullscreen(LauncherModel *model) {
    if (!model) return 0;
    int &v = model->settings.fullscreen;
    // Toggles between off and 1; a stored 2 also goes to 0.
    v = v == 0 ? 1 : 0;
    return v;
}

void launcher_model_set_fullscreen(LauncherModel *model, int n) {
    if (model) model->settings.fullscreen = std::clamp(n, 0, 2);
}

const char *launcher_model_fullscreen_label(const LauncherModel *model) {
    if (!model) return "";
    return kFullscreenNames[std::clamp(model->settings.fullscreen, 0, 2)];
}

void launcher_model_cycle_screen_kind(LauncherModel *model) {
    if (!model) return;
    const LauncherSystemProfile *p = model->system_profile;
    // The profile's own names set the count when present; otherwise the four fallback kinds.
    const int count =
        p && p->screen_kind_names && p->screen_kind_count > 0 ? p->screen_kind_count : 4;
    int &v = model->settings.screen_kind;
    // With 4 kinds, 3 wraps to 0; a negative value also restarts at 0.
    v = v < 0 || v + 1 >= count ? 0 : v + 1;
}

const char *launcher_model_screen_kind_label(const LauncherModel *model) {
    if (!model) return "";
    const LauncherSystemProfile *p = model->system_profile;
    if (p && p->screen_kind_names && p->screen_kind_count > 0)
        return entry_at(p->screen_kind_names, p->screen_kind_count, model->settings.screen_kind);
    return kScreenKindNames[std::clamp(model->settings.screen_kind, 0, 3)];
}

void launcher_model_toggle_scanlines(LauncherModel *model) {
    if (!model || !model->scanlines_offered) return;
    RedavaLauncherCSettings &s = model->settings;
    s.scanlines = !s.scanlines;
    // Turning scanlines on with a zero strength sets 50 percent; turning them off keeps the stored
    // strength.
    if (s.scanlines && s.scanline_strength == 0) s.scanline_strength = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel *model, int n) {
    if (model && model->scanlines_offered)
        model->settings.scanline_strength = std::clamp(n, 1, 100);
}

int launcher_model_scanline_strength_pct(const LauncherModel *model) {
    if (!model) return 50;
    const int v = model->settings.scanline_strength;
    // A stored value outside 1 to 100 reads as 50, the same value the toggle gives.
    return v >= 1 && v <= 100 ? v : 50;
}

void launcher_model_set_shader_path(LauncherModel *model, const char *path) {
    if (!model || !model->shader_offered) return;
    RedavaLauncherCSettings &s = model->settings;
    safe_copy(s.shader_path, sizeof(s.shader_path), path);
    // An empty path only clears the stored path; output method and renderer keep their values.
    if (!s.shader_path[0]) return;
    s.output_method = 2;
    s.renderer_index = 1;
    // The renderer id comes from index 1 only when the host lists more than one renderer label.
    const char *id =
        model->renderer_ids && model->renderer_label_count > 1 ? model->renderer_ids[1] : nullptr;
    safe_copy(s.renderer_id, sizeof(s.renderer_id), id);
}

void launcher_model_clear_shader_path(LauncherModel *model) {
    // Clearing the path leaves the output method and renderer that set_shader_path chose.
    if (model && model->shader_offered) model->settings.shader_path[0] = '\0';
}
