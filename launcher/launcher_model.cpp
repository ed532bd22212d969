// Building the launcher model from the host's records and handing the
// settings back (see launcher_model.h). Init runs its steps in a fixed order:
// copy the host's offer, take the settings, bring every setting into the set
// the host supports, choose the console profile, then the media, BIOS,
// netplay, setup and binding-label state.
#include "launcher/launcher_model.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_password.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_renderer.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace {

// Default key names of player 1's first twelve buttons.
const char *const kP1Defaults[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                     "S",  "A",    "D",    "C",     "Enter", "RShift"};

// Null and "" both count as no text, which is how every "offered only when given" fallback below
// decides.
bool has_text(const char *text) {
    return text && text[0];
}

int clamp_int(int value, int low, int high) {
    return std::min(std::max(value, low), high);
}

bool one_of(int value, std::initializer_list<int> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Only tests that the path opens as a regular file; the handle is closed at once and nothing is
// read.
bool readable(const char *path) {
    if (!has_text(path)) return false;
    FILE *file = platform_open_regular(path);
    if (!file) return false;
    fclose(file);
    return true;
}

// Step 3: everything the host offers, switches turned into bytes.
void copy_config(LauncherModel *m, const RedavaLauncherCConfig *c) {
    // Missing names get fixed defaults, so later code can use display_name, region_label and
    // rom_cache_name without null checks.
    m->display_name = has_text(c->display_name) ? c->display_name : "Unknown Game";
    m->region_label = c->region_label ? c->region_label : "";
    m->system_name = c->system_name;
    m->rom_cache_name = has_text(c->rom_cache_name) ? c->rom_cache_name : "rom.cfg";
    m->widescreen_offered = c->widescreen_offered != 0;
    m->msu1_offered = c->msu1_offered != 0;
    m->msu1_note = c->msu1_note;
    m->msu1_patch_path = c->msu1_patch_path;
    // A battery save is assumed exactly when the host gives a non-empty save path.
    m->has_battery_save = has_text(c->save_path);
    m->save_path = c->save_path;
    m->in_game = c->in_game != 0;
    m->in_game_launcher = c->in_game_launcher != 0;
    m->start_on_netplay = c->start_on_netplay != 0;
    m->setup_wizard_on_start = c->setup_wizard_on_start != 0;
    m->aspect_experimental = c->aspect_experimental != 0;
    m->password_text_path = c->password_text_path;
    m->password_label_default = c->password_label_default;
    m->password_record_path = c->password_record_path;
    m->password_label = c->password_label;
    m->password_file_min_size = c->password_file_min_size;
    m->password_record_offset = c->password_record_offset;
    m->light_gun_offered = c->light_gun_offered != 0;
    m->disc_identify_hook = c->disc_identify_hook;
    m->sbi_hook = c->sbi_hook;
    m->memcard_inspect_hook = c->memcard_inspect_hook;
    m->bios_check_hook = c->bios_check_hook;
    m->bios_check_game_hook = c->bios_check_game_hook;
    m->bios_check_game_user = c->bios_check_game_user;
    m->media_persist_by_host = c->media_persist_by_host != 0;
    m->persist_media_hook = c->persist_media_hook;
    m->persist_discs_hook = c->persist_discs_hook;
    m->host_user_data = c->host_user_data;

    m->pipeline_wired = c->pipeline_wired != 0;
    // The build-pipeline hooks and texts are taken only when the pipeline is wired; otherwise they
    // stay null from the zeroing in init, and every later hook test sees no hook.
    if (m->pipeline_wired) {
        m->generate_hook = c->generate_hook;
        m->generate_progress_hook = c->generate_progress_hook;
        m->rebuild_hook = c->rebuild_hook;
        m->bios_prepare_hook = c->bios_prepare_hook;
        m->toolchain_ready_hook = c->toolchain_ready_hook;
        m->toolchain_ensure_hook = c->toolchain_ensure_hook;
        m->toolchain_update_hook = c->toolchain_update_hook;
        m->toolchain_note_hook = c->toolchain_note_hook;
        m->setup_generate_offered = c->setup_generate_offered != 0;
        m->auto_rebuild_after_generate = c->auto_rebuild_after_generate != 0;
        m->relaunch_after_build = c->relaunch_after_build != 0;
        m->toolchain_step_offered = c->toolchain_step_offered != 0;
        m->setup_step_label = c->setup_step_label;
        m->generate_help = c->generate_help;
        m->generate_button_label = c->generate_button_label;
        m->generate_status_text = c->generate_status_text;
        m->sources_ready_text = c->sources_ready_text;
        m->rebuild_start_text = c->rebuild_start_text;
        m->rebuild_done_text = c->rebuild_done_text;
        m->setup_error_text = c->setup_error_text;
        m->bios_prepare_title = c->bios_prepare_title;
        m->bios_prepare_note = c->bios_prepare_note;
        m->bios_prepare_button = c->bios_prepare_button;
        m->bios_prepare_status_text = c->bios_prepare_status_text;
        m->bios_ready_text = c->bios_ready_text;
    }
    m->pgo_hook = c->pgo_hook;
    m->fmv_timing_hook = c->fmv_timing_hook;
    m->pgo_status_text = c->pgo_status_text;
    m->pgo_done_text = c->pgo_done_text;
    m->fmv_timing_status_text = c->fmv_timing_status_text;
    m->fmv_timing_done_text = c->fmv_timing_done_text;

    m->tpak_port_count = clamp_int(c->tpak_port_count, 0, kLauncherPakPorts);
    m->tpak_inspect_hook = c->tpak_inspect_hook;
    m->renderer_labels = c->renderer_labels;
    m->renderer_label_count = c->renderer_label_count;
    m->renderer_ids = c->renderer_ids;
    m->renderer_note = c->renderer_note;
    m->internal_resolution_labels = c->internal_resolution_labels;
    m->internal_resolution_values = c->internal_resolution_values;
    m->internal_resolution_count = c->internal_resolution_count;
    m->internal_resolution_note = c->internal_resolution_note;
    m->dynamic_resolution_offered = c->dynamic_resolution_offered != 0;
    m->render_pipeline_offered = c->render_pipeline_offered != 0;
    m->quality_preset_bits = c->quality_preset_bits;
    m->detected_preset = c->detected_preset;
    m->quality_hardware_text = c->quality_hardware_text;
    m->quality_apply_hook = c->quality_apply_hook;
    m->quality_detect_hook = c->quality_detect_hook;

    m->bindings_editor_hidden = c->bindings_editor_hidden != 0;
    m->mouse_offered = c->mouse_offered != 0;
    m->gyro_offered = c->gyro_offered != 0;
    m->scaling_filter_offered = c->scaling_filter_offered != 0;
    m->affine_filter_offered = c->affine_filter_offered != 0;
    m->frame_blend_offered = c->frame_blend_offered != 0;
    m->run_ahead_offered = c->run_ahead_offered != 0;
    m->shader_offered = c->shader_offered != 0;
    // Netplay counts as enabled only with a callbacks record, which size_netplay_room relies on
    // when it calls through `np` under this flag alone.
    m->netplay_enabled = c->netplay_enabled && c->netplay_callbacks;
    m->netplay_activate_hook = c->netplay_activate_hook;
    // Views are kept only with netplay enabled; otherwise the view count stays 0, and init then
    // forces netplay_mode_choice to 0.
    if (m->netplay_enabled && c->netplay_views) {
        m->netplay_views = c->netplay_views;
        m->netplay_view_count = clamp_int(c->netplay_view_count, 0, kLauncherNetplayViews);
    }
    m->netplay_callbacks = c->netplay_callbacks;
    m->mod_provider = c->mod_provider;

    m->rom_patch_offered = c->rom_patch_offered != 0;
    m->rom_patch_note = c->rom_patch_note;
    m->patched_rom_cache_dir = c->patched_rom_cache_dir;
    m->expected_patched_sha1 = c->expected_patched_sha1;

    m->aspect_labels = c->aspect_labels;
    // A null label array forces its count to 0, and a negative count becomes 0, so loops over
    // these tables never read through null.
    m->aspect_count = c->aspect_labels ? std::max(c->aspect_count, 0) : 0;
    m->aspect_title = c->aspect_title;
    m->aspect_help = c->aspect_help;
    m->display_layouts = c->display_layouts;
    m->display_layout_count = c->display_layouts ? std::max(c->display_layout_count, 0) : 0;
    m->assist_tools_offered = c->assist_tools_offered != 0;
    m->assist_labels = c->assist_labels;
    m->assist_count = clamp_int(c->assist_count, 0, kRedavaLauncherAssistShortcuts);
    m->assist_chord_shortcut = c->assist_chord_shortcut;
    m->assist_description = c->assist_description;
    // Both default tables must be given; they are copied into the model's own arrays, sized by the
    // model's fields.
    if (c->assist_default_key_binds && c->assist_default_pad_binds) {
        m->has_assist_defaults = 1;
        memcpy(m->assist_default_key_binds, c->assist_default_key_binds,
               sizeof(m->assist_default_key_binds));
        memcpy(m->assist_default_pad_binds, c->assist_default_pad_binds,
               sizeof(m->assist_default_pad_binds));
    }
    // 0 means the host gave no count and becomes 2; other values are clamped to 1..8, so 12
    // becomes 8 and -3 becomes 1.
    m->player_count = c->player_count == 0 ? 2 : clamp_int(c->player_count, 1, 8);
    m->expected_crc32 = c->expected_crc32;
    m->has_expected_crc32 = c->has_expected_crc32 != 0;
    m->expected_sha256_list = c->expected_sha256_list;
    m->expected_sha256_count = c->expected_sha256_list ? c->expected_sha256_count : 0;
    m->expected_sha1_list = c->expected_sha1_list;
    m->expected_sha1_count = c->expected_sha1_list ? c->expected_sha1_count : 0;
    m->pad_modes_offered = c->pad_modes_offered != 0;
    m->pad_mode_switch_offered = c->pad_mode_switch_offered != 0;
    m->default_pad_mode = clamp_int(c->default_pad_mode, 0, 2);
    m->tpak_offered = c->tpak_offered != 0;
    m->aspect_flags = c->aspect_flags;
    m->window_size_offered = c->window_size_offered != 0;
    m->renderer_offered = c->renderer_offered != 0;
    m->supersampling_offered = c->supersampling_offered != 0;
    m->antialiasing_offered = c->antialiasing_offered != 0;
    m->texture_filter_offered = c->texture_filter_offered != 0;
    m->screen_kind_offered = c->screen_kind_offered != 0;
    m->frame_interp_offered = c->frame_interp_offered != 0;
    m->spu_hq_offered = c->spu_hq_offered != 0;
    m->skip_fmv_offered = c->skip_fmv_offered != 0;
    m->integer_scale_offered = c->integer_scale_offered != 0;
    m->hdpack_offered = c->hdpack_offered != 0;
    m->perspective_texturing_offered = c->perspective_texturing_offered != 0;
    m->rewind_offered = c->rewind_offered != 0;
    m->vsync_offered = c->vsync_offered != 0;
    m->fmv_filter_offered = c->fmv_filter_offered != 0;
    m->builtin_aspect_offered = c->builtin_aspect_offered != 0;
    m->scanlines_offered = c->scanlines_offered != 0;
    m->virtual_stylus_offered = c->virtual_stylus_offered != 0;
    m->adaptive_view_offered = c->adaptive_view_offered != 0;
    m->solar_offered = c->solar_offered != 0;
    m->bios_used = c->bios_used != 0;
    m->required_bios_label = c->required_bios_label;
    // Pattern lists are taken only with at least one pattern; otherwise the fields keep their
    // zeroed values.
    if (c->rom_picker_patterns && c->rom_picker_pattern_count >= 1) {
        m->rom_picker_patterns = c->rom_picker_patterns;
        m->rom_picker_pattern_count = c->rom_picker_pattern_count;
    }
    m->rom_picker_label = c->rom_picker_label;
    if (c->bios_picker_patterns && c->bios_picker_pattern_count >= 1) {
        m->bios_picker_patterns = c->bios_picker_patterns;
        m->bios_picker_pattern_count = c->bios_picker_pattern_count;
    }
    m->bios_picker_label = c->bios_picker_label;
    m->identity_offered = c->identity_offered != 0;
    m->identity_note = c->identity_note;
    m->host_bindings = c->host_bindings != 0;
    m->media_noun = has_text(c->media_noun) ? c->media_noun : "ROM";
    m->language_names = c->language_names;
    m->language_count = c->language_names ? std::max(c->language_count, 0) : 0;
    m->audio_devices = c->audio_devices;
    m->audio_device_count = c->audio_devices ? std::max(c->audio_device_count, 0) : 0;
    m->boxart_path = c->boxart_path;
    m->credits_text = c->credits_text;
    m->netplay_join_address = c->netplay_join_address;
    m->setup_required = c->setup_required != 0;

    // The disc set: the leading entries that name a default path.
    const LauncherDiscEntry *discs = static_cast<const LauncherDiscEntry *>(c->disc_table);
    // The set is the leading run of entries with a default path, at most kLauncherDiscs; for
    // entries A, "", C the count is 1. A count of 0 leaves disc_table null.
    const int offered = std::min(c->disc_table_count, static_cast<int32_t>(kLauncherDiscs));
    int count = 0;
    while (discs && count < offered && has_text(discs[count].default_path)) ++count;
    if (count > 0) {
        m->disc_table = discs;
        m->disc_count = count;
    }
}

// Step 5: every setting brought into the set the host supports.
void normalise_settings(LauncherModel *m, const RedavaLauncherCConfig *c) {
    RedavaLauncherCSettings &s = m->settings;
    // Values outside the offered lists fall back to 50 frames of depth and an interval of 15.
    if (!one_of(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
    if (!one_of(s.rewind_interval, {1, 4, 8, 12, 15})) s.rewind_interval = 15;
    if (m->rom_patch_offered) {
        // A patch stays enabled only with a path; without the patch option both are cleared.
        s.rom_patch_enabled = s.rom_patch_enabled && s.rom_patch_path[0];
    } else {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = '\0';
    }
    // The source and hash texts are cleared on every init, whatever the stored settings held.
    s.rom_patch_source[0] = '\0';
    s.rom_patch_sha1[0] = '\0';
    s.rom_patch_crc32[0] = '\0';
    const int host_min = c ? c->assist_speed_min : 0;
    const int host_max = c ? c->assist_speed_max : 0;
    // A host minimum below 1 becomes 2, and the maximum is never below the minimum: host 0 and 1
    // give a range of 2..2. A stored speed below 1 takes the minimum; 10 in a 2..8 range becomes
    // 8.
    m->assist_speed_min = host_min < 1 ? 2 : host_min;
    m->assist_speed_max = std::max(m->assist_speed_min, host_max);
    s.assist_fast_forward_speed =
        s.assist_fast_forward_speed < 1
            ? m->assist_speed_min
            : clamp_int(s.assist_fast_forward_speed, m->assist_speed_min, m->assist_speed_max);
    // The chord shortcut is 1-based into the assist list; anything outside 1..assist_count turns
    // it off with 0.
    if (m->assist_chord_shortcut < 1 || m->assist_chord_shortcut > m->assist_count)
        m->assist_chord_shortcut = 0;
    if (m->has_assist_defaults) {
        for (int i = 0; i < kRedavaLauncherAssistShortcuts; ++i) {
            // Only unset (zero) binds take the host default; binds the user chose are kept.
            if (s.assist_key_binds[i] == 0) s.assist_key_binds[i] = m->assist_default_key_binds[i];
            if (s.assist_pad_binds[i] == 0) s.assist_pad_binds[i] = m->assist_default_pad_binds[i];
        }
    }
    if (m->scaling_filter_offered) {
        s.linear_filtering = s.linear_filtering != 0;
        // Linear filtering is forced to 0 or 1, and turning it on clears sharp_fractional, so both
        // are never on together.
        if (s.linear_filtering) s.sharp_fractional = 0;
    }
    if (m->frame_blend_offered) s.frame_blend = s.frame_blend != 0;
    if (m->run_ahead_offered) s.run_ahead = clamp_int(s.run_ahead, 0, 4);
}

// Step 6: the netplay page's texts and counters.
void start_netplay_texts(LauncherModel *m) {
    const RedavaLauncherCNetplayCallbacks *np = m->netplay_callbacks;
    char nickname[64];
    // The stored nickname wins; the callback is asked only when it is empty, and a null answer
    // copies as empty.
    safe_copy(nickname, sizeof(nickname), m->settings.netplay_name);
    if (!nickname[0] && np && np->get_player_name)
        safe_copy(nickname, sizeof(nickname), np->get_player_name(np->user_data));
    safe_copy(m->netplay_nickname, sizeof(m->netplay_nickname), nickname);
    if (np && np->get_lobby_url)
        safe_copy(m->lobby_url, sizeof(m->lobby_url), np->get_lobby_url(np->user_data));
    // The lobby name is made only with a nickname; "p1" gives "p1's Lobby".
    if (nickname[0])
        snprintf(m->host_lobby_name, sizeof(m->host_lobby_name), "%s's Lobby", nickname);
    safe_copy(m->host_port, sizeof(m->host_port), "7777");
    safe_copy(m->direct_port, sizeof(m->direct_port), "7777");
    safe_copy(m->room_public_ip, sizeof(m->room_public_ip), "Detecting...");
    safe_copy(m->direct_host_ip, sizeof(m->direct_host_ip), "127.0.0.1");
    // These are starting values; size_netplay_room may change netplay_ready and open_netplay_page
    // may change input_delay and netplay_ready.
    m->input_delay = 6;
    m->input_prediction = 10;
    m->netplay_ready = 1;
}

// Step 9: the room size and the client's ready answer for it.
void size_netplay_room(LauncherModel *m, const RedavaLauncherCConfig *c) {
    const RedavaLauncherCNetplayCallbacks *np = m->netplay_callbacks;
    // The room holds at least 2 and at most 8; a host answer above 1 replaces that, still capped
    // at 8, so 1 is ignored and 16 gives 8.
    int size = clamp_int(m->player_count < 2 ? 2 : m->player_count, 2, 8);
    if (m->netplay_enabled && np->max_players) {
        // The host gets its own raw player count here, not the clamped model count.
        const int answer = np->max_players(np->user_data, 0, c ? c->player_count : 0);
        if (answer > 1) size = std::min(answer, 8);
    }
    m->host_max_players = size;
    if (m->netplay_enabled && np->set_max_players) {
        const int ready = np->set_max_players(np->user_data, size);
        // A negative reply leaves netplay_ready as it was; 0 or a positive reply sets it.
        if (ready >= 0) m->netplay_ready = ready != 0;
    }
}

// Step 10: pad modes, then the Transfer Pak ports.
void fit_pad_modes(LauncherModel *m) {
    RedavaLauncherCSettings &s = m->settings;
    if (m->pad_modes_offered) {
        const LauncherSystemProfile *profile = m->system_profile;
        for (int p = 0; p < kRedavaLauncherPlayers; ++p) {
            int &mode = s.pad_mode[p];
            if (!m->pad_mode_switch_offered) {
                // Without mode switching, every player is given the host's default mode, whatever
                // was stored.
                mode = m->default_pad_mode;
            } else if (profile && profile->pad_modes && profile->pad_mode_count > 0) {
                bool listed = false;
                for (int i = 0; i < profile->pad_mode_count; ++i)
                    listed = listed || profile->pad_modes[i].id == mode;
                // A stored mode missing from the profile's list falls back to the profile's first
                // listed mode.
                if (!listed) mode = profile->pad_modes[0].id;
            } else if (s.player_source[p] == 1) {
                mode = 2; // a keyboard plays the analog layout
            } else {
                // Without a profile list, the mode is kept within 1..2, so 0 becomes 1.
                mode = clamp_int(mode, 1, 2);
            }
        }
    }
    // Every pak port is inspected, whether or not pad modes are offered.
    for (int port = 0; port < kLauncherPakPorts; ++port) lm_inspect_tpak(m, port);
}

// Steps 11 and 12: display and video choices.
void fit_video_settings(LauncherModel *m) {
    RedavaLauncherCSettings &s = m->settings;
    if (m->aspect_count > 0) {
        s.display_aspect = clamp_int(s.display_aspect, 0, m->aspect_count - 1);
    } else if (m->aspect_flags) {
        // Without labels, bit 2 of aspect_flags offers index 1 and bit 4 offers index 2; a missing
        // choice steps down, so a stored 2 with flags 2 gives 1, and with flags 8 gives 0.
        int index = s.display_aspect < 1 ? 0 : std::min(s.display_aspect, 2);
        const bool wide = (m->aspect_flags & 2) != 0, ultra = (m->aspect_flags & 4) != 0;
        if (index == 2 && !ultra) index = wide ? 1 : 0;
        if (index == 1 && !wide) index = 0;
        s.display_aspect = index;
    }
    // Without layouts, the layout is always 0.
    s.display_layout = m->display_layout_count > 0
                           ? clamp_int(s.display_layout, 0, m->display_layout_count - 1)
                           : 0;
    if (m->window_size_offered && !one_of(s.window_width, {960, 1280, 1600, 1920}))
        s.window_width = 960;
    // Both supersampling and the internal-resolution values must be offered; a resolution not in
    // the host's list becomes the list's first value.
    if (m->supersampling_offered && m->internal_resolution_values &&
        m->internal_resolution_count > 0) {
        s.supersampling = clamp_int(s.supersampling, 1, 4);
        const int32_t *values = m->internal_resolution_values;
        if (std::find(values, values + m->internal_resolution_count, s.internal_resolution) ==
            values + m->internal_resolution_count)
            s.internal_resolution = values[0];
    }
    if (m->screen_kind_offered) {
        const LauncherSystemProfile *profile = m->system_profile;
        // A profile's own kind count wins; otherwise 4 kinds, so the kind is kept in 0..3.
        const int kinds =
            profile && profile->screen_kind_count > 0 ? profile->screen_kind_count : 4;
        s.screen_kind = clamp_int(s.screen_kind, 0, kinds - 1);
    }
    if (m->texture_filter_offered) s.texture_filter = s.texture_filter != 0;
    // A filter outside 1..4 becomes 4.
    if (m->fmv_filter_offered && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
}

// Steps 14 to 17: timing, language, deadzones, mouse, gyro, widescreen.
void fit_other_settings(LauncherModel *m) {
    RedavaLauncherCSettings &s = m->settings;
    if (m->frame_interp_offered && !one_of(s.interp_fps, {0, 90, 120, 144, 165, 240}))
        s.interp_fps = 0;
    // A vsync value outside 1..3 becomes 1.
    if (m->vsync_offered && (s.vsync < 1 || s.vsync > 3)) s.vsync = 1;
    s.language_index =
        m->language_count > 0 ? clamp_int(s.language_index, 0, m->language_count - 1) : 0;
    if (m->deadzone_offered) {
        // Stick 0's value is raised to 0, rounded down to a multiple of 5 and capped at 50, then
        // given to both sticks: 37 gives 35 and 80 gives 50.
        const int deadzone = std::min(std::max(s.deadzone[0], 0) / 5 * 5, 50);
        s.deadzone[0] = s.deadzone[1] = deadzone;
    }
    if (m->mouse_offered) {
        // A sensitivity that is not above 0, NaN included, is taken as a mouse never set up:
        // player 1 moves to source 1 and default binds and sensitivity are installed.
        if (!(s.mouse_sensitivity > 0.0f)) {
            s.player_source[0] = 1;
            s.mouse_source = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_binds[0] = 0;
            s.mouse_binds[1] = 2;
            s.mouse_binds[2] = -1;
        } else {
            // A set sensitivity is only clamped to 0.01..0.5.
            s.mouse_sensitivity = std::min(std::max(s.mouse_sensitivity, 0.01f), 0.5f);
        }
    }
    // Same pattern as the mouse: an unset or NaN value gives 1.0, and others are clamped to
    // 0.25..4.0.
    if (m->gyro_offered)
        s.gyro_sensitivity = !(s.gyro_sensitivity > 0.0f)
                                 ? 1.0f
                                 : std::min(std::max(s.gyro_sensitivity, 0.25f), 4.0f);
    if (m->system_profile && m->system_profile->widescreen_cells_option)
        s.widescreen_cells = s.widescreen_cells == 0 ? 8 : clamp_int(s.widescreen_cells, 1, 16);
}

// Step 18: the given ROM when it opens, else the first remembered one.
void choose_initial_rom(LauncherModel *m, const char *initial_rom) {
    char remembered[1024] = "";
    const char *rom = initial_rom;
    // Tried in order: the host's cache name, then rom.cfg, then disc.cfg, each skipped when its
    // file-name part matches the host name ignoring case. If none works, the unreadable or null
    // initial path is still handed on.
    if (!readable(initial_rom)) {
        const char *name = m->rom_cache_name;
        if (lm_try_cached_rom_name(name, remembered) ||
            (!lm_same_cache_name(name, "rom.cfg") &&
             lm_try_cached_rom_name("rom.cfg", remembered)) ||
            (!lm_same_cache_name(name, "disc.cfg") &&
             lm_try_cached_rom_name("disc.cfg", remembered)))
            rom = remembered;
    }
    launcher_model_set_rom(m, rom);
}

// Step 23: opening on the netplay page.
void open_netplay_page(LauncherModel *m) {
    const RedavaLauncherCNetplayCallbacks *np = m->netplay_callbacks;
    if (!m->start_on_netplay || !m->netplay_enabled || !np) return;
    // The activate hook fires only on the change from inactive, so it is not called twice.
    if (m->netplay_activate_hook && !m->netplay_active) m->netplay_activate_hook(1);
    m->netplay_active = 1;
    m->view = kLauncherViewNetplay;
    // The lobby address, rollback and delay are taken only when the client reports being in a
    // lobby.
    if (!np->in_lobby || !np->in_lobby(np->user_data)) return;
    safe_copy(m->lan_room_address, sizeof(m->lan_room_address), m->netplay_join_address);
    if (np->get_rollback) m->netplay_ready = np->get_rollback(np->user_data) != 0;
    if (np->get_input_delay) {
        const int seats = np->get_input_delay(np->user_data);
        // A reply below 2 keeps the default delay of 6.
        m->input_delay = seats < 2 ? 6 : seats;
    }
}

// Steps 24 and 25: the setup wizard and its build-tools step.
void open_setup(LauncherModel *m) {
    // Only a wired pipeline opens the wizard: no ROM, a size text of "--", a BIOS that is needed
    // and neither working nor preparable, or a host request. Otherwise wizard_open keeps the 0 set
    // in init.
    if (m->pipeline_wired)
        m->wizard_open = !m->rom_selected || strcmp(m->rom_size_text, "--") == 0 ||
                         (m->bios_used && !m->bios_ok && !m->bios_needs_prepare) ||
                         m->setup_required || m->setup_wizard_on_start;
    if (m->wizard_open && has_text(m->setup_error_text))
        safe_copy(m->error_text, sizeof(m->error_text), m->setup_error_text);
    // With no build-tools step, the tools count as ready and the wizard starts past it.
    if (!m->toolchain_step_offered) {
        m->toolchain_ready = 1;
        m->wizard_step = 1;
        return;
    }
    // Tools not ready clears both version texts and shows the host's note, if any, as status.
    if (!m->toolchain_ready_hook || !m->toolchain_ready_hook()) {
        m->toolchain_ready = 0;
        m->toolchain_installed_version[0] = '\0';
        m->toolchain_latest_version[0] = '\0';
        const char *note = m->toolchain_note_hook ? m->toolchain_note_hook() : nullptr;
        if (has_text(note)) safe_copy(m->status_text, sizeof(m->status_text), note);
    } else {
        m->toolchain_ready = 1;
        // An update is pending only when the hook returns exactly 1.
        if (m->toolchain_update_hook)
            m->toolchain_update_pending =
                m->toolchain_update_hook(
                    m->toolchain_installed_version, sizeof(m->toolchain_installed_version),
                    m->toolchain_latest_version, sizeof(m->toolchain_latest_version)) == 1;
    }
    const bool tools_work =
        !m->toolchain_ready || (m->toolchain_update_pending && !m->toolchain_update_skipped);
    // Step 0, the tools step, is chosen only for an open wizard whose tools are missing or have an
    // unskipped update.
    m->wizard_step = m->wizard_open && tools_work ? 0 : 1;
}

// Step 26: the binding label tables.
void start_binding_labels(LauncherModel *m) {
    const LauncherSystemProfile *profile = m->system_profile;
    // The button count comes from the profile, else 12, clamped to the label table size.
    int buttons = profile ? profile->pad_button_count : 12;
    buttons = std::min(std::max(buttons, 0), static_cast<int>(kRedavaLauncherPadButtons));
    for (int p = 0; p < kRedavaLauncherPlayers; ++p) {
        for (int b = 0; b < buttons; ++b) {
            // Only player 1's first twelve buttons get default key names; every other label reads
            // "(unbound)".
            const bool named = p == 0 && b < 12;
            safe_copy(m->key_labels[p][b], kLauncherLabelChars,
                      named ? kP1Defaults[b] : "(unbound)");
            safe_copy(m->alt_key_labels[p][b], kLauncherLabelChars, "(unbound)");
            safe_copy(m->pad_labels[p][b], kLauncherLabelChars, "(unbound)");
            safe_copy(m->alt_pad_labels[p][b], kLauncherLabelChars, "(unbound)");
        }
    }
    memset(m->capture_texts, 0, sizeof(m->capture_texts));
}

} // namespace

void launcher_model_init(LauncherModel *model, const RedavaLauncherCSettings *settings,
                         const RedavaLauncherCConfig *config, const char *initial_rom) {
    if (!model) return;
    LauncherModel *m = model;
    // Everything starts zeroed, so any field or hook not set below is 0 or null; copy_config
    // relies on this for the hooks it skips.
    memset(m, 0, sizeof(*m));
    // Every host of this launcher offers the stick deadzone.
    m->deadzone_offered = 1;
    // Without a configuration, only the fields that later steps read as text or counts get
    // defaults.
    if (!config) {
        m->player_count = 2;
        m->media_noun = "ROM";
        m->region_label = "";
        m->display_name = "Unknown Game";
        m->rom_cache_name = "rom.cfg";
        m->disc_current = -1;
    } else {
        copy_config(m, config);
    }
    // Step 4. The settings are taken with or without a configuration, so a
    // commit never hands back an emptied record.
    if (settings) m->settings = *settings;
    // Without views the count is 0, so every choice resets to 0.
    if (m->settings.netplay_mode_choice < 0 ||
        m->settings.netplay_mode_choice >= m->netplay_view_count)
        m->settings.netplay_mode_choice = 0;
    // disc_number is 1-based: disc 3 in a 2-disc set gives index 1, disc 0 gives index 0, and no
    // disc set gives -1.
    m->disc_current =
        m->disc_count > 0 ? clamp_int(m->settings.disc_number - 1, 0, m->disc_count - 1) : -1;

    normalise_settings(m, config);
    start_netplay_texts(m);
    if (config && config->default_settings) {
        m->defaults = *config->default_settings;
        m->has_defaults = 1;
    }
    RedavaLauncherCSettings &s = m->settings;
    s.adaptive_view = m->adaptive_view_offered ? s.adaptive_view != 0 : 0;
    // Any negative value means no card; every other value becomes exactly 1.
    for (int &inserted : s.memcard_inserted) inserted = inserted < 0 ? 0 : 1;

    // The profile is chosen before the pad, video, other-setting and label steps, which read it,
    // and player_count is capped to its max before the room is sized.
    m->system_profile = launcher_profile_for_config(config);
    m->player_count =
        std::min(m->player_count, static_cast<int32_t>(m->system_profile->max_players));
    size_netplay_room(m, config);
    fit_pad_modes(m);
    fit_video_settings(m);
    launcher_model_apply_renderer_settings(m);
    fit_other_settings(m);
    // The ROM is chosen after every setting is fitted; the password and both memory-card
    // inspections follow it.
    choose_initial_rom(m, initial_rom);
    launcher_model_password_reload(m);
    lm_inspect_memcard(m, 0);
    lm_inspect_memcard(m, 1);

    // Step 21: the first page, no job, no messages.
    m->view = kLauncherViewDashboard;
    // These resets come after the ROM and card steps, so whatever texts those steps left are
    // cleared before the BIOS, netplay and setup steps set their own.
    m->exit_action = 0;
    m->wizard_open = 0;
    m->wizard_step = 1;
    m->toolchain_allow_download = 1;
    m->job_progress = -1.0f;
    m->status_text[0] = '\0';
    m->error_text[0] = '\0';
    m->build_done = 0;

    // Dropping these hooks when there is no tools step makes every later check see no tools hook.
    if (!m->toolchain_step_offered) {
        m->toolchain_ready_hook = nullptr;
        m->toolchain_update_hook = nullptr;
    }
    // BIOS status is refreshed before open_setup, which reads bios_ok and bios_needs_prepare.
    launcher_model_refresh_bios_status(m);
    open_netplay_page(m);
    open_setup(m);
    start_binding_labels(m);
}

void launcher_model_commit(LauncherModel *model, RedavaLauncherCSettings *out) {
    if (!model) return;
    // The settings are handed back first, then the ROM path is remembered through
    // lm_persist_cart_rom.
    if (out) *out = model->settings;
    lm_persist_cart_rom(model);
}
