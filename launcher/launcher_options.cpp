// Quality presets and the remaining settings options (see launcher_options.h).
#include "launcher/launcher_options.h"

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"

#include <algorithm>
#include <stdio.h>

namespace {

// Presets count as offered only when the host set at least one of the four low bits of
// quality_preset_bits (one bit per preset 1..4) and gave an apply hook. A null model answers 0.
int presets_offered(const LauncherModel *m) {
    return m && (m->quality_preset_bits & 0xF) != 0 && m->quality_apply_hook != nullptr;
}

// The hook edits the settings copy first, and only then is the whole copy taken as the baseline.
// The next track call therefore compares against the hook's own output and does not flip at once
// to Custom.
void apply_preset(LauncherModel *m, int preset) {
    m->quality_apply_hook(preset, &m->settings);
    m->settings.quality_preset = preset;
    m->settings.quality_preset_before_custom = preset;
    m->quality_baseline = m->settings;
    m->quality_baseline_valid = 1;
}

// The fields a quality preset sets.
bool preset_fields_differ(const RedavaLauncherCSettings &a, const RedavaLauncherCSettings &b) {
    // Only these preset-controlled fields count, so edits to anything else (volume, language,
    // rewind) leave the active preset as it is.
    return a.internal_resolution != b.internal_resolution || a.supersampling != b.supersampling ||
           a.dynamic_resolution != b.dynamic_resolution ||
           a.dynamic_resolution_floor != b.dynamic_resolution_floor ||
           a.render_pipeline != b.render_pipeline || a.present_thread != b.present_thread ||
           a.frame_generation != b.frame_generation || a.aa_samples != b.aa_samples ||
           a.texture_filter != b.texture_filter || a.fmv_filter != b.fmv_filter ||
           a.geometry_correction != b.geometry_correction ||
           a.perspective_texturing != b.perspective_texturing || a.frame_interp != b.frame_interp ||
           a.interp_fps != b.interp_fps;
}

// Steps through a table of values; a value not in it becomes `other`.
int next_in(const int *table, int n, int v, int other) {
    // Wraps from the last entry to the first: with kRewindDepths, 200 gives 50. A value not in the
    // table, such as 75, gives `other`.
    for (int i = 0; i < n; ++i)
        if (table[i] == v) return table[(i + 1) % n];
    return other;
}

int in_table(const int *table, int n, int v) {
    for (int i = 0; i < n; ++i)
        if (table[i] == v) return 1;
    return 0;
}

// Shared by the cycle and label functions. A label shows a fixed default, rather than the stored
// value, for a value outside its table.
const int kRewindDepths[] = {50, 100, 150, 200};
const int kRewindIntervals[] = {1, 4, 8, 12, 15, 30};

} // namespace

int launcher_model_quality_offered(const LauncherModel *model) {
    return presets_offered(model);
}

const char *launcher_model_quality_label(int preset) {
    static const char *const kNames[] = {"", "Low", "Medium", "High", "Ultra", "Custom"};
    // Preset 0 and any value outside 0..5 give an empty label.
    return preset >= 0 && preset <= 5 ? kNames[preset] : "";
}

void launcher_model_quality_select(LauncherModel *model, int preset) {
    // Preset p needs bit p - 1. With quality_preset_bits 0xB, Low, Medium and Ultra are offered,
    // and High (bit 2, value 4) is refused.
    if (!presets_offered(model) || preset < 1 || preset > 4) return;
    if (!(model->quality_preset_bits & (1 << (preset - 1)))) return;
    apply_preset(model, preset);
}

void launcher_model_quality_redetect(LauncherModel *model) {
    if (!presets_offered(model) || !model->quality_detect_hook) return;
    const int preset = model->quality_detect_hook();
    // A hook answer outside 1..4 changes nothing. An answer inside that range is remembered even
    // when its bit is not offered, but then the settings are left untouched.
    if (preset < 1 || preset > 4) return;
    model->detected_preset = preset;
    if (model->quality_preset_bits & (1 << (preset - 1))) apply_preset(model, preset);
}

void launcher_model_quality_track(LauncherModel *model) {
    if (!presets_offered(model)) return;
    RedavaLauncherCSettings &s = model->settings;
    // Tracking works only while a concrete preset is active. Once the preset is Custom (5), it
    // stays Custom until select or redetect applies a preset again.
    if (s.quality_preset < 1 || s.quality_preset > 4) return;
    // With no baseline yet, the current settings become the baseline and the preset stays as it
    // is.
    if (!model->quality_baseline_valid) {
        model->quality_baseline = s;
        model->quality_baseline_valid = 1;
        return;
    }
    if (preset_fields_differ(s, model->quality_baseline)) {
        // Remembers the preset that was left: editing High (3) gives quality_preset 5 with
        // quality_preset_before_custom 3.
        s.quality_preset_before_custom = s.quality_preset;
        s.quality_preset = 5;
    }
}

void launcher_model_cycle_freq(LauncherModel *model) {
    static const int kFreqs[] = {32000, 44100, 48000, 32040};
    // An unlisted rate becomes 32000, and 32040 wraps to 32000.
    if (model) model->settings.audio_freq = next_in(kFreqs, 4, model->settings.audio_freq, 32000);
}

void launcher_model_volume_delta(LauncherModel *model, int d) {
    // Clamped to 0..100: volume 95 with d = 10 gives 100, and 3 with d = -10 gives 0.
    if (model) model->settings.volume = std::clamp(model->settings.volume + d, 0, 100);
}

void launcher_model_toggle_spu_hq(LauncherModel *model) {
    if (model) model->settings.spu_hq = !model->settings.spu_hq;
}

void launcher_model_toggle_rewind_enabled(LauncherModel *model) {
    if (model && model->rewind_offered)
        model->settings.rewind_enabled = !model->settings.rewind_enabled;
}

void launcher_model_cycle_rewind_depth(LauncherModel *model) {
    if (!model || !model->rewind_offered) return;
    int &v = model->settings.rewind_depth;
    // An unlisted depth becomes 100.
    v = next_in(kRewindDepths, 4, v, 100);
}

const char *launcher_model_rewind_depth_label(const LauncherModel *model) {
    // One static buffer, so each call overwrites the text an earlier call returned.
    static char buffer[16];
    const int v = model ? model->settings.rewind_depth : 50;
    snprintf(buffer, sizeof(buffer), "%d", in_table(kRewindDepths, 4, v) ? v : 50);
    return buffer;
}

void launcher_model_cycle_rewind_interval(LauncherModel *model) {
    if (!model || !model->rewind_offered) return;
    int &v = model->settings.rewind_interval;
    // An unlisted interval becomes 30, and 30 wraps to 1.
    v = next_in(kRewindIntervals, 6, v, 30);
}

const char *launcher_model_rewind_interval_label(const LauncherModel *model) {
    static char buffer[16];
    const int v = model ? model->settings.rewind_interval : 15;
    snprintf(buffer, sizeof(buffer), "%d", in_table(kRewindIntervals, 6, v) ? v : 15);
    return buffer;
}

void launcher_model_set_vsync(LauncherModel *model, int v) {
    // The words are 1 On, 2 Off and 3 Adaptive, as the label reads them. Any other value is
    // ignored.
    if (model && model->vsync_offered && v >= 1 && v <= 3) model->settings.vsync = v;
}

void launcher_model_toggle_vsync(LauncherModel *model) {
    // Only Off (2) becomes On. On, Adaptive or any unlisted value becomes Off.
    if (model && model->vsync_offered) model->settings.vsync = model->settings.vsync == 2 ? 1 : 2;
}

void launcher_model_cycle_vsync(LauncherModel *model) {
    if (!model || !model->vsync_offered) return;
    int &v = model->settings.vsync;
    // Cycles On 1 → Off 2 → Adaptive 3 → On 1. Any other stored value goes to Off (2).
    v = v >= 1 && v <= 2 ? v + 1 : v == 3 ? 1 : 2;
}

const char *launcher_model_vsync_label(const LauncherModel *model) {
    if (!model) return "On";
    return model->settings.vsync == 2 ? "Off" : model->settings.vsync == 3 ? "Adaptive" : "On";
}

void launcher_model_toggle_skip_fmv(LauncherModel *model) {
    if (model) model->settings.skip_fmv = !model->settings.skip_fmv;
}

int launcher_model_toggle_turbo_loads(LauncherModel *model) {
    if (!model) return 0;
    model->settings.turbo_loads = !model->settings.turbo_loads;
    // Answers the new state, or 0 for a null model.
    return model->settings.turbo_loads;
}

void launcher_model_cycle_language(LauncherModel *model) {
    if (!model || model->language_count <= 0) return;
    int &v = model->settings.language_index;
    // Steps past the last language back to index 0. The added count keeps a negative stored index
    // in range: with 3 languages, -5 gives (-4 % 3 + 3) % 3 = 2.
    v = ((v + 1) % model->language_count + model->language_count) % model->language_count;
}

const char *launcher_model_language_label(const LauncherModel *model) {
    if (!model || !model->language_names || model->language_count <= 0) return "";
    // A stored index out of range shows the nearest language, and a null name shows an empty text.
    const char *name = model->language_names[std::clamp(model->settings.language_index, 0,
                                                        model->language_count - 1)];
    return name ? name : "";
}

int launcher_model_cycle_deadzone_pct(LauncherModel *model) {
    if (!model) return 0;
    // Rounds down to a multiple of 5, steps by 5 and wraps past 50 to 0: 23 gives 25, and 50 gives
    // 0. Both deadzone entries get the value taken from the first.
    int v = std::clamp(model->settings.deadzone[0], 0, 50) / 5 * 5 + 5;
    if (v > 50) v = 0;
    model->settings.deadzone[0] = v;
    model->settings.deadzone[1] = v;
    return v;
}

const char *launcher_model_deadzone_pct_label(const LauncherModel *model) {
    static char buffer[8];
    if (!model) return "";
    snprintf(buffer, sizeof(buffer), "%d%%", std::clamp(model->settings.deadzone[0], 0, 50));
    return buffer;
}

void launcher_model_toggle_zapper_mouse(LauncherModel *model) {
    if (!model || !model->light_gun_offered) return;
    model->light_gun_follows_mouse = !model->light_gun_follows_mouse;
    // The bindings call takes both flags, so the unchanged crosshair flag is written again
    // together with the new mouse flag.
    if (!model->host_bindings)
        launcher_binds_set_zapper(model->light_gun_follows_mouse, model->light_gun_crosshair);
    else
        model->settings.light_gun_mouse_override = model->light_gun_follows_mouse ? 1 : -1;
}

void launcher_model_toggle_zapper_crosshair(LauncherModel *model) {
    if (!model || !model->light_gun_offered) return;
    model->light_gun_crosshair = !model->light_gun_crosshair;
    // Mirrors the mouse toggle; the mouse flag is passed through unchanged.
    if (!model->host_bindings)
        launcher_binds_set_zapper(model->light_gun_follows_mouse, model->light_gun_crosshair);
    else
        model->settings.light_gun_crosshair_override = model->light_gun_crosshair ? 1 : -1;
}
