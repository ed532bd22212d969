// Launcher controller sources and captures: source cycles with pad modes,
// pad-mode rules, capture starts and their out-of-range answers, captured
// keys and pad buttons, assist chord bindings, the map-all sequence, and the
// controller page's labels and fixed texts.
#include "launcher/launcher_display.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_sources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>
#include <vector>

namespace {

// Builds a two-player model on the given profile; every other field keeps its value-initialised
// default. That is why the mouse, gyro and pad-mode offers start off and each test turns on only
// the ones it needs.
std::unique_ptr<LauncherModel> model_for(const LauncherSystemProfile *profile) {
    auto m = std::make_unique<LauncherModel>();
    m->system_profile = profile;
    m->player_count = 2;
    return m;
}

TEST(LauncherSources, SourceCyclesAndPadModes) {
    auto m = model_for(&kSystemProfileSnes);
    RedavaLauncherCSettings &s = m->settings;
    m->pad_modes_offered = 1;
    m->pad_mode_switch_offered = 1;
    s.player_source[1] = 0;
    // With both pad-mode offers on, the source cycles 0 → 1 → 2 → 0. Entering source 1 forces pad
    // mode 2 (the keyboard rule below), and entering source 2 sets mode 1.
    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 1), 1);
    EXPECT_EQ(s.pad_mode[1], 2);
    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 1), 2);
    EXPECT_EQ(s.pad_mode[1], 1);
    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 1), 0);

    // Player 9 lands in slot 7 and source 5 is stored as 2. The instance id 3 goes into
    // pad_instance_ids as given but into the settings as 4. With no name, the label falls back to
    // the guid.
    launcher_model_set_source(m.get(), 9, 5, 3, nullptr, "030000005e04");
    EXPECT_EQ(s.player_source[7], 2);
    EXPECT_EQ(s.pad_instance[7], 4);
    EXPECT_EQ(m->pad_instance_ids[7], 3);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "030000005e04");
    // A name, when given, takes the label's place over the guid.
    launcher_model_set_source(m.get(), 7, 2, 3, "Arcade Stick", nullptr);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "Arcade Stick");
    // A negative source clears source, instance and guid, and the label reads "None" even though a
    // name and a guid were passed.
    launcher_model_set_source(m.get(), 7, -1, 0, "x", "y");
    EXPECT_EQ(s.player_source[7], 0);
    EXPECT_EQ(s.pad_instance[7], 0);
    EXPECT_STREQ(s.pad_guid[7], "");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "None");
    launcher_model_set_source(m.get(), 7, 2, 0, "Gamepad", nullptr);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "Gamepad");

    // Pad modes: a keyboard player takes only 2; others are clamped to 1..2.
    launcher_model_set_source(m.get(), 0, 1, 0, nullptr, nullptr);
    // Player 0 is on source 1, so asking for mode 1 leaves mode 2 in place.
    launcher_model_set_pad_mode(m.get(), 0, 1);
    EXPECT_EQ(s.pad_mode[0], 2);
    // Player 5 writes slot 1. Each case traces the clamp: 7 becomes 2, while 0 and -4 become 1.
    s.player_source[1] = 2;
    struct {
        int mode;
        int stored;
    } modes[] = {{7, 2}, {0, 1}, {-4, 1}, {2, 2}};
    for (const auto &c : modes) {
        launcher_model_set_pad_mode(m.get(), 5, c.mode);
        EXPECT_EQ(s.pad_mode[1], c.stored) << c.mode;
    }
    // Without the switch offer, set_pad_mode changes nothing, so the 2 left by the last case
    // stays.
    m->pad_mode_switch_offered = 0;
    launcher_model_set_pad_mode(m.get(), 1, 1);
    EXPECT_EQ(s.pad_mode[1], 2) << "no switch, no change";

    // A profile list takes only its ids and sets the button count.
    static const LauncherPadMode kModes[] = {{3, "Three", 6}, {6, "Six", 9}};
    LauncherSystemProfile listed = kSystemProfileSnes;
    listed.pad_modes = kModes;
    listed.pad_mode_count = 2;
    m->system_profile = &listed;
    m->pad_mode_switch_offered = 1;
    // Mode 2 is not an id in the list {3, 6}, so the call is ignored; 6 is an id and is stored.
    launcher_model_set_pad_mode(m.get(), 1, 2);
    EXPECT_EQ(s.pad_mode[1], 2);
    launcher_model_set_pad_mode(m.get(), 1, 6);
    EXPECT_EQ(s.pad_mode[1], 6);
    // 9 is the button count of the list entry with id 6, the mode slot 1 holds. Player 0's mode 2
    // matches no entry and gets 12, which is also the answer with no profile.
    EXPECT_EQ(launcher_model_active_button_count(m.get(), 4), 9);
    EXPECT_EQ(launcher_model_active_button_count(m.get(), 0), 12);
    m->system_profile = nullptr;
    EXPECT_EQ(launcher_model_active_button_count(m.get(), 0), 12);
}

TEST(LauncherSources, MouseDeadzoneAndSkipLauncher) {
    auto m = model_for(&kSystemProfileSnes);
    RedavaLauncherCSettings &s = m->settings;
    launcher_model_set_source(m.get(), 0, 2, 1, "Pad", "g");
    // While mouse_offered is 0 the call is ignored and player 0 keeps its pad source.
    launcher_model_set_mouse_source(m.get(), 1);
    EXPECT_EQ(s.player_source[0], 2) << "mouse not offered";
    m->mouse_offered = 1;
    // Once offered, the mouse puts player 0 on source 1 and drops the pad guid.
    launcher_model_set_mouse_source(m.get(), 1);
    EXPECT_EQ(s.player_source[0], 1);
    EXPECT_STREQ(s.pad_guid[0], "");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "Keyboard + Mouse");
    // The setters limit their input: sensitivity 2.0 ends as 0.5, bind -7 as -1, gyro 0.1 as 0.25,
    // deadzone 0 + 130 as 100, and -5 as 0.
    launcher_model_set_mouse_sensitivity(m.get(), 2.0f);
    EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.5f);
    launcher_model_set_mouse_bind(m.get(), 1, -7);
    EXPECT_EQ(s.mouse_binds[1], -1);
    launcher_model_set_gyro_sensitivity(m.get(), 9.0f);
    EXPECT_FLOAT_EQ(s.gyro_sensitivity, 0.0f) << "gyro not offered";
    m->gyro_offered = 1;
    launcher_model_set_gyro_sensitivity(m.get(), 0.1f);
    EXPECT_FLOAT_EQ(s.gyro_sensitivity, 0.25f);
    launcher_model_deadzone_delta(m.get(), 3, 130);
    EXPECT_EQ(s.deadzone[3], 100);
    launcher_model_set_deadzone(m.get(), 3, -5);
    EXPECT_EQ(s.deadzone[3], 0);

    // Turning skip on goes through a confirmation; turning it off takes effect at once, with no
    // dialog.
    launcher_model_request_skip_toggle(m.get());
    EXPECT_EQ(m->skip_confirm_open, 1);
    launcher_model_skip_confirm(m.get());
    EXPECT_EQ(s.skip_launcher, 1);
    EXPECT_EQ(m->skip_confirm_open, 0);
    launcher_model_request_skip_toggle(m.get());
    EXPECT_EQ(s.skip_launcher, 0);
    EXPECT_EQ(m->skip_confirm_open, 0);
}

TEST(LauncherSources, CapturesStoreIntoTheBindingTables) {
    auto m = model_for(&kSystemProfileSnes);
    RedavaLauncherCSettings &s = m->settings;
    m->current_player = 1;
    m->hk_capture_active = 1;
    // An out-of-range index is refused, and the call answers with 12 instead of the index.
    EXPECT_EQ(launcher_model_begin_capture(m.get(), 12), 12);
    EXPECT_EQ(m->capture_active, 0);
    // Starting a slot capture also stops the hotkey capture. It waits for keys to be released
    // before taking input.
    EXPECT_EQ(launcher_model_begin_capture_slot(m.get(), 4, 1), 1);
    EXPECT_EQ(m->capture_active, 1);
    EXPECT_EQ(m->capture_slot, 1);
    EXPECT_EQ(m->capture_wait_release, 1);
    EXPECT_EQ(m->hk_capture_active, 0);
    // While capture_is_pad is 0, pad buttons are ignored and only a key is stored.
    launcher_model_set_captured_pad(m.get(), 9);
    EXPECT_EQ(s.pad_binds[1][4], 0) << "a key capture takes no pad button";
    launcher_model_set_captured_key(m.get(), 65);
    EXPECT_EQ(s.key_binds[1][4], 65);
    // An out-of-range pad capture switches the running capture to the pad.
    EXPECT_EQ(launcher_model_begin_pad_capture(m.get(), -1), 12);
    EXPECT_EQ(m->capture_is_pad, 1);
    launcher_model_set_captured_pad(m.get(), 9);
    EXPECT_EQ(s.pad_binds[1][4], 9);
    // After a cancel, a key press no longer reaches the table.
    launcher_model_cancel_capture(m.get());
    launcher_model_set_captured_key(m.get(), 66);
    EXPECT_EQ(s.key_binds[1][4], 65);

    // Assist shortcuts: only with host bindings and inside the list.
    m->assist_count = 3;
    // Refused without host_bindings; index 3 is refused too, because assist_count is 3 and the
    // valid indexes are 0..2.
    launcher_model_begin_assist_capture(m.get(), 1, 1);
    EXPECT_EQ(m->capture_active, 0);
    m->host_bindings = 1;
    launcher_model_begin_assist_capture(m.get(), 3, 1);
    EXPECT_EQ(m->capture_active, 0);
    launcher_model_begin_assist_capture(m.get(), 2, 1);
    EXPECT_EQ(m->capture_assist, 1);
    launcher_model_set_captured_pad(m.get(), 7);
    EXPECT_EQ(s.assist_pad_binds[2], 7);
    m->assist_chord_shortcut = 2;
    // With assist_chord_shortcut set, the chord form (1) gives 1008 for button 3, the plain form
    // (0) gives 4, and button 32 gives 0.
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), 1, 3), 1008);
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), 0, 3), 4);
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), 1, 32), 0);

    // Hotkey and camera captures stop each other and the button capture.
    launcher_model_begin_hk_capture(m.get(), 18);
    EXPECT_EQ(m->hk_capture_active, 0);
    launcher_model_begin_hk_capture(m.get(), 17);
    EXPECT_EQ(m->capture_active, 0);
    EXPECT_EQ(m->hk_capture_index, 17);
    launcher_model_begin_camera_capture(m.get(), 11);
    EXPECT_EQ(m->hk_capture_active, 0);
    EXPECT_EQ(m->camera_capture_active, 1);

    // Resets from the host's defaults.
    m->has_defaults = 1;
    m->defaults.key_binds[1][4] = 90;
    m->assist_default_key_binds[0] = 44;
    // With has_defaults set, a reset copies the key binds from the host's defaults and zeroes the
    // pad binds. The assist reset does the same with the assist tables.
    launcher_model_reset_player_bindings(m.get(), 1);
    EXPECT_EQ(s.key_binds[1][4], 90);
    EXPECT_EQ(s.pad_binds[1][4], 0);
    launcher_model_reset_assist_bindings(m.get());
    EXPECT_EQ(s.assist_key_binds[0], 44);
    EXPECT_EQ(s.assist_pad_binds[2], 0);
}

TEST(LauncherSources, MapAllWalksThePsxOrderAndEnds) {
    auto snes = model_for(&kSystemProfileSnes);
    // The SNES profile has no map-all order, so begin does nothing.
    launcher_model_begin_map_all(snes.get());
    EXPECT_EQ(snes->map_all_active, 0);

    auto m = model_for(&kSystemProfilePsx);
    launcher_model_set_source(m.get(), 0, 2, 0, "Pad", "guid");
    // A pad source starts the walk on the pad. The start plus 23 advances visit all 24 entries of
    // kPsxGamepadBindOrder in order.
    launcher_model_begin_map_all(m.get());
    EXPECT_EQ(m->map_all_active, 1);
    EXPECT_EQ(m->capture_is_pad, 1);
    std::vector<int> visited = {m->capture_index};
    for (int i = 0; i < 23; ++i) {
        launcher_model_map_all_advance(m.get());
        visited.push_back(m->capture_index);
        EXPECT_EQ(m->map_all_on_pad, 1);
    }
    EXPECT_EQ(visited, std::vector<int>(kPsxGamepadBindOrder, kPsxGamepadBindOrder + 24));
    // One advance past the end stops the walk, stops the capture and resets the step to 0.
    launcher_model_map_all_advance(m.get());
    EXPECT_EQ(m->map_all_active, 0);
    EXPECT_EQ(m->capture_active, 0);
    EXPECT_EQ(m->map_all_step, 0);

    // Buttons beyond the player's count are skipped without a capture.
    LauncherSystemProfile small = kSystemProfilePsx;
    // With pad_button_count cut to 16, order entries naming buttons 16 and up are passed over. A
    // keyboard source makes the walk capture keys.
    small.pad_button_count = 16;
    m->system_profile = &small;
    launcher_model_set_source(m.get(), 0, 1, 0, nullptr, nullptr);
    launcher_model_begin_map_all(m.get());
    EXPECT_EQ(m->capture_is_pad, 0);
    for (int i = 0; i < 4; ++i) launcher_model_map_all_advance(m.get());
    EXPECT_EQ(m->capture_index, 3) << "16..19 are skipped";
    launcher_model_map_all_advance(m.get());
    EXPECT_EQ(m->capture_index, 3);
}

TEST(LauncherSources, LabelsAndFixedTexts) {
    auto m = model_for(&kSystemProfileSnes);
    // Scale index 0 is labelled "1x".
    m->settings.window_scale = 0;
    EXPECT_STREQ(launcher_model_scale_label(m.get()), "1x");
    m->settings.audio_freq = 32040;
    EXPECT_STREQ(launcher_model_freq_label(m.get()), "32040 Hz");
    // Button 11 is the last one named and hotkey 17 the last hotkey; past them the names are "?".
    EXPECT_STREQ(launcher_button_name(11), "Select");
    EXPECT_STREQ(launcher_button_name(12), "?");
    EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
    EXPECT_STREQ(launcher_hotkey_name(18), "?");
    EXPECT_STREQ(launcher_view_name(7), "Lobby");
    EXPECT_STREQ(launcher_model_relay_error_text("host_relay_spectators", 0),
                 "A match carried by the host can't include spectators. Remove them and press "
                 "Play again.");
    // The second argument picks a different text for the same code. Unknown codes, empty strings
    // and null give nullptr.
    EXPECT_STREQ(launcher_model_relay_error_text("relay_unavailable", 1),
                 "Couldn't start through the host. A guest has no connection to you yet. Wait "
                 "for each seat to show connected and remove any spectators.");
    EXPECT_NE(strstr(launcher_model_relay_error_text("relay_unavailable", 0), "UPnP"), nullptr);
    EXPECT_NE(launcher_model_relay_error_text("ice_not_connected", 0), nullptr);
    EXPECT_NE(launcher_model_relay_error_text("host_relay_unproven", 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text("other", 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text("", 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text(nullptr, 1), nullptr);
}

} // namespace
