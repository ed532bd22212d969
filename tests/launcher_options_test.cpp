// Launcher quality presets and the remaining settings options: presets with
// apply and detect hooks defined here, the value tables of audio, rewind,
// VSync, language and deadzone, light-gun toggles written to a real bindings
// file, and the capability gates leaving the settings copy untouched.
#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_options.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>

namespace {

// Each test builds its own model on the SNES profile, so the capability flags start from the
// model's defaults.
std::unique_ptr<LauncherModel> snes_model() {
    auto m = std::make_unique<LauncherModel>();
    m->system_profile = &kSystemProfileSnes;
    return m;
}

// These two globals are shared by the hooks below: g_detected is what the detect hook reports and
// g_applied records the last preset applied. Tests reset them before the calls they check.
int g_detected = 0;
int g_applied = 0;
// The apply hook sets two tracked fields from the preset number, for example preset 3 gives
// aa_samples 6 and supersampling 3. A later change to either field can then show up as a departure
// from the preset.
void apply_preset(int preset, RedavaLauncherCSettings *settings) {
    g_applied = preset;
    settings->aa_samples = preset * 2;
    settings->supersampling = preset;
}
int detect_preset() {
    return g_detected;
}

TEST(LauncherOptions, QualityPresetsSelectRedetectAndTrackToCustom) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    // Bit n-1 offers preset n: 0x5 sets bits 0 and 2, so Low (1) and High (3) are offered and
    // Medium (2) is not.
    m->quality_preset_bits = 0x5; // Low and High
    // Offer bits alone are not enough: without an apply hook no preset is offered.
    EXPECT_EQ(launcher_model_quality_offered(m.get()), 0) << "no apply hook";
    m->quality_apply_hook = apply_preset;
    m->quality_detect_hook = detect_preset;
    EXPECT_EQ(launcher_model_quality_offered(m.get()), 1);
    g_applied = 0;
    launcher_model_quality_select(m.get(), 2);
    EXPECT_EQ(g_applied, 0) << "Medium is not offered";
    // Selecting an offered preset applies it, records it as the preset to return to from Custom,
    // and snapshots the settings as the baseline later tracking compares against.
    launcher_model_quality_select(m.get(), 3);
    EXPECT_EQ(g_applied, 3);
    EXPECT_EQ(s.quality_preset, 3);
    EXPECT_EQ(s.quality_preset_before_custom, 3);
    EXPECT_EQ(m->quality_baseline_valid, 1);
    EXPECT_EQ(m->quality_baseline.aa_samples, 6);
    // Fields outside the preset's set do not make it Custom.
    s.volume = 17;
    // Tracking compares only the preset's fields with the baseline, so the volume change leaves
    // the preset at 3.
    launcher_model_quality_track(m.get());
    EXPECT_EQ(s.quality_preset, 3);
    s.aa_samples = 8;
    launcher_model_quality_track(m.get());
    // 5 is Custom, while quality_preset_before_custom still remembers 3.
    EXPECT_EQ(s.quality_preset, 5);
    EXPECT_EQ(s.quality_preset_before_custom, 3);
    EXPECT_STREQ(launcher_model_quality_label(s.quality_preset), "Custom");
    // Redetect: an offered preset is applied, another only remembered.
    g_detected = 2;
    g_applied = 0;
    // Detect answered 2, which is not offered, so it is only stored in detected_preset and the
    // hook is not run.
    launcher_model_quality_redetect(m.get());
    EXPECT_EQ(m->detected_preset, 2);
    EXPECT_EQ(g_applied, 0);
    g_detected = 1;
    launcher_model_quality_redetect(m.get());
    EXPECT_EQ(g_applied, 1);
    EXPECT_EQ(s.quality_preset, 1);
    g_detected = 7;
    // Out-of-range detection (7) is ignored, so detected_preset stays at 1.
    launcher_model_quality_redetect(m.get());
    EXPECT_EQ(m->detected_preset, 1);
    // Tracking without a baseline takes one.
    m->quality_baseline_valid = 0;
    s.interp_fps = 144;
    // With no valid baseline, tracking takes a fresh snapshot instead of comparing, so the preset
    // stays 1.
    launcher_model_quality_track(m.get());
    EXPECT_EQ(m->quality_baseline_valid, 1);
    EXPECT_EQ(s.quality_preset, 1);
    // Labels exist only for 1 to 5: 4 is Ultra and 5 is Custom, while 0 and 6 give an empty
    // string.
    EXPECT_STREQ(launcher_model_quality_label(0), "");
    EXPECT_STREQ(launcher_model_quality_label(4), "Ultra");
    EXPECT_STREQ(launcher_model_quality_label(6), "");
}

TEST(LauncherOptions, AudioRewindVsyncAndDeadzoneTables) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    struct {
        int in;
        int next;
    } freqs[] = {{22050, 32000}, {32000, 44100}, {44100, 48000}, {48000, 32040}, {32040, 32000}};
    for (const auto &c : freqs) {
        s.audio_freq = c.in;
        launcher_model_cycle_freq(m.get());
        EXPECT_EQ(s.audio_freq, c.next) << c.in;
    }
    // Volume is clamped to 0..100 at both ends: 95+10 gives 100 and 3-10 gives 0.
    s.volume = 95;
    launcher_model_volume_delta(m.get(), 10);
    EXPECT_EQ(s.volume, 100);
    s.volume = 3;
    launcher_model_volume_delta(m.get(), -10);
    EXPECT_EQ(s.volume, 0);

    m->rewind_offered = 1;
    struct {
        int in;
        const char *label;
        int next;
    } intervals[] = {{30, "30", 1}, {7, "15", 30}, {15, "15", 30}, {1, "1", 4}};
    for (const auto &c : intervals) {
        s.rewind_interval = c.in;
        EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), c.label) << c.in;
        launcher_model_cycle_rewind_interval(m.get());
        EXPECT_EQ(s.rewind_interval, c.next) << c.in;
    }
    struct {
        int in;
        const char *label;
        int next;
    } depths[] = {{200, "200", 50}, {75, "50", 100}, {50, "50", 100}};
    for (const auto &c : depths) {
        s.rewind_depth = c.in;
        EXPECT_STREQ(launcher_model_rewind_depth_label(m.get()), c.label) << c.in;
        launcher_model_cycle_rewind_depth(m.get());
        EXPECT_EQ(s.rewind_depth, c.next) << c.in;
    }

    m->vsync_offered = 1;
    struct {
        int in;
        int cycled;
        int toggled;
        const char *label;
    } vsync[] = {
        {1, 2, 2, "On"}, {2, 3, 1, "Off"}, {3, 1, 2, "Adaptive"}, {0, 2, 2, "On"}, {7, 2, 2, "On"}};
    for (const auto &c : vsync) {
        s.vsync = c.in;
        EXPECT_STREQ(launcher_model_vsync_label(m.get()), c.label) << c.in;
        launcher_model_cycle_vsync(m.get());
        EXPECT_EQ(s.vsync, c.cycled) << c.in;
        s.vsync = c.in;
        launcher_model_toggle_vsync(m.get());
        EXPECT_EQ(s.vsync, c.toggled) << c.in;
    }
    s.vsync = 1;
    // set_vsync rejects 4 and keeps the old value, but takes 3.
    launcher_model_set_vsync(m.get(), 4);
    EXPECT_EQ(s.vsync, 1);
    launcher_model_set_vsync(m.get(), 3);
    EXPECT_EQ(s.vsync, 3);

    struct {
        int in;
        int next;
    } zones[] = {{47, 50}, {50, 0}, {-3, 5}, {12, 15}, {90, 0}};
    for (const auto &c : zones) {
        s.deadzone[0] = c.in;
        s.deadzone[1] = 99;
        EXPECT_EQ(launcher_model_cycle_deadzone_pct(m.get()), c.next) << c.in;
        EXPECT_EQ(s.deadzone[0], c.next);
        EXPECT_EQ(s.deadzone[1], c.next);
    }
    s.deadzone[0] = 80;
    // The label caps at 50%, so 80 shows as "50%".
    EXPECT_STREQ(launcher_model_deadzone_pct_label(m.get()), "50%");

    launcher_model_cycle_language(m.get());
    // With no language names, cycling leaves the index at 0.
    EXPECT_EQ(s.language_index, 0) << "no languages";
    const char *const languages[] = {"English", "Deutsch",
                                     "Fran\xC3\xA7"
                                     "ais"};
    m->language_names = languages;
    m->language_count = 3;
    s.language_index = 2;
    launcher_model_cycle_language(m.get());
    EXPECT_EQ(s.language_index, 0);
    EXPECT_STREQ(launcher_model_language_label(m.get()), "English");
    // An index past the end shows the last name, Français.
    s.language_index = 9;
    EXPECT_STREQ(launcher_model_language_label(m.get()), "Fran\xC3\xA7"
                                                         "ais");
    // The toggle returns the new state, here 1.
    EXPECT_EQ(launcher_model_toggle_turbo_loads(m.get()), 1);
}

TEST(LauncherOptions, LightGunTogglesWriteTheBindingsFileOrTheOverrides) {
    TempDir dir;
    const std::string binds = dir.file("keybinds.ini");
    // Points the bindings module at a file in the temporary folder; the file appears only when a
    // toggle writes it.
    launcher_binds_load(nullptr, nullptr, binds.c_str());
    auto m = snes_model();
    launcher_model_toggle_zapper_mouse(m.get());
    // When light gun is not offered, the toggle writes nothing, so no file is created.
    EXPECT_FALSE(file_exists(binds)) << "light gun not offered";
    m->light_gun_offered = 1;
    launcher_model_toggle_zapper_mouse(m.get());
    EXPECT_EQ(m->light_gun_follows_mouse, 1);
    const std::string text = read_text_file(binds);
    EXPECT_NE(text.find("[zapper]"), std::string::npos) << text;
    EXPECT_NE(text.find("\nmouse = true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ncrosshair = false\n"), std::string::npos) << text;
    // When the file is written, the override stays 0.
    EXPECT_EQ(m->settings.light_gun_mouse_override, 0);
    // A host keeping its own bindings gets the overrides instead.
    m->host_bindings = 1;
    launcher_model_toggle_zapper_crosshair(m.get());
    launcher_model_toggle_zapper_mouse(m.get());
    EXPECT_EQ(m->settings.light_gun_crosshair_override, 1);
    // The overrides flip the effective value: crosshair was false in the file and becomes 1, mouse
    // was true and becomes -1. The file stays as it was.
    EXPECT_EQ(m->settings.light_gun_mouse_override, -1);
    EXPECT_EQ(read_text_file(binds), text);
    // Clears the bindings path so later tests write no file here.
    launcher_binds_load(nullptr, nullptr, nullptr);
}

TEST(LauncherOptions, GatedOperationsChangeNothingWhenNotOffered) {
    auto m = snes_model();
    m->quality_preset_bits = 0xF; // no apply hook
    m->quality_detect_hook = detect_preset;
    RedavaLauncherCSettings &s = m->settings;
    // Filling the settings with 0x33 bytes makes any write by a gated operation show up in the
    // memcmp below.
    memset(&s, 0x33, sizeof(s));
    s.quality_preset = 2;
    const RedavaLauncherCSettings before = s;
    launcher_model_quality_select(m.get(), 2);
    launcher_model_quality_redetect(m.get());
    launcher_model_quality_track(m.get());
    launcher_model_toggle_rewind_enabled(m.get());
    launcher_model_cycle_rewind_depth(m.get());
    launcher_model_cycle_rewind_interval(m.get());
    launcher_model_set_vsync(m.get(), 1);
    launcher_model_toggle_vsync(m.get());
    launcher_model_cycle_vsync(m.get());
    launcher_model_toggle_zapper_mouse(m.get());
    launcher_model_toggle_zapper_crosshair(m.get());
    EXPECT_EQ(memcmp(&before, &s, sizeof(s)), 0);
    // Gated quality calls do not take a baseline either.
    EXPECT_EQ(m->quality_baseline_valid, 0);
}

} // namespace
