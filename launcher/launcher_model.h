// LauncherModel: the launcher's whole state in one plain record of fixed size
// (no heap of its own), built by launcher_model_init from the host's two
// records and an initial ROM path, changed by the launcher_model_ operations
// and a few direct reads and writes of the screens and bindings (main thread
// only), and handed back by launcher_model_commit.
//
// One set of names for the records, the model, the screens and the bindings:
// fields carry the names of the host's records (`display_name`,
// `region_label`, `msu1_patch_offer`/`_settled`, `required_bios_label`,
// `password_record_path`, `pipeline_wired`, `renderer_offered`,
// `host_bindings`, `light_gun_*`, `aspect_labels`/`_title`/`_help`,
// `quality_preset_bits`, `assist_chord_shortcut` (1-based, 0 none), ...) and
// the settings copy keeps the settings record's names (`msu1_enabled`,
// `vsync`, `render_pipeline`, `pad_guid`, `pad_mode`, `deadzone`,
// `mouse_source`, `key_binds`, `pad_binds`, `assist_key_binds`, `mouse_binds`,
// `solar_source` (1 live, 0 fixed), `identity_text`, `netplay_name`,
// `netplay_mode_choice`, `pad_instance`). Model-only state: `view`,
// `current_player` (the controller page's player), `rom_display_name`,
// `bios_rejected`, `bios_needs_prepare`, `bios_status_text`,
// `bios_pending_path`, `wizard_open`/`_step`, `toolchain_allow_download`,
// `toolchain_update_pending`, `job_progress`/`job_spinner_phase`, every
// confirmation as `X_confirm_open` (`bios_confirm_open`,
// `bios_play_prompt_open`, `restore_defaults_confirm`), `pad_names`,
// `pad_instance_ids`, `capture_is_pad`, `map_all_active`,
// `capture_wait_release`, `capture_assist`, `hk_capture_*`,
// `netplay_callbacks`. The launcher window record is LauncherPlatform. The
// netplay and mod page fields at the end belong to the screens: zero at start
// unless init fills them from the netplay table.
#pragma once

#include "launcher/launcher_profiles.h"
#include "launcher/launcher_records.h"

#include <stdint.h>

// The page shown.
enum LauncherView : int32_t {
    kLauncherViewDashboard = 0,
    kLauncherViewSettings = 1,
    kLauncherViewController = 2,
    kLauncherViewNetplay = 3,
    kLauncherViewMods = 4,
    kLauncherViewAssistTools = 5,
    kLauncherViewCredits = 6,
    kLauncherViewLobby = 7,
    kLauncherViewNetplayMode = 8,
    kLauncherViewNetplaySignIn = 9,
};

enum {
    kLauncherLabelChars = 32,
    kLauncherCameraActions = 12,
    kLauncherHotkeys = 18,
    kLauncherDiscs = 8,
    kLauncherPakPorts = 4,
    kLauncherNetplayViews = 16,
};

// One entry of a host's disc-set table: number (0 or less: position + 1),
// label (null: "Disc N") and default path.
struct LauncherDiscEntry {
    int32_t number;
    const char *label;
    const char *default_path;
};

struct LauncherDiscIdentity {
    char serial[16];
    char region[8];
    uint8_t identified;
    int32_t state; // 0 none, 1 accepted, 3 refused
    int32_t second_state;
    int32_t track_count;
    char title[65];
    char note[160];
    int32_t sbi_state;
};

// A Transfer Pak port's description as the host's inspection hook fills it.
struct LauncherTpakInfo {
    uint8_t bytes[152];
};

// One of the 18 two-part texts of the capture state (cleared at start).
struct LauncherTextPair {
    char first[kLauncherLabelChars];
    char second[kLauncherLabelChars];
};

struct LauncherModel {
    // 1. Host texts and switches.
    const char *display_name; // "Unknown Game" when the host gives none
    const char *region_label; // "" when none
    const char *system_name;
    const char *rom_cache_name; // "rom.cfg" when empty
    uint8_t widescreen_offered;
    uint8_t msu1_offered;
    const char *msu1_note;
    const char *msu1_patch_path;
    uint8_t msu1_patch_offer;
    uint8_t msu1_patch_settled;
    uint8_t has_battery_save;
    const char *save_path;
    uint8_t in_game; // opened from the running game: RESUME and QUIT GAME
    uint8_t in_game_launcher;
    uint8_t start_on_netplay;
    uint8_t setup_wizard_on_start;
    uint8_t aspect_experimental;
    const char *password_text_path;
    const char *password_label_default;
    const char *password_record_path;
    const char *password_label;
    int32_t password_file_min_size;
    int32_t password_record_offset;
    char password_display[128];
    uint8_t light_gun_offered;
    uint8_t light_gun_follows_mouse;
    uint8_t light_gun_crosshair;
    uint16_t memcard_blocks_used[2];
    uint8_t memcard_inspected[2];
    uint8_t memcard_valid[2];
    uint8_t memcard_status[2]; // a new card written without a host hook
    decltype(RedavaLauncherCConfig::disc_identify_hook) disc_identify_hook;
    decltype(RedavaLauncherCConfig::sbi_hook) sbi_hook;
    decltype(RedavaLauncherCConfig::memcard_inspect_hook) memcard_inspect_hook;
    decltype(RedavaLauncherCConfig::bios_check_hook) bios_check_hook;
    decltype(RedavaLauncherCConfig::bios_check_game_hook) bios_check_game_hook;
    void *bios_check_game_user;
    uint8_t media_persist_by_host;
    decltype(RedavaLauncherCConfig::persist_media_hook) persist_media_hook;
    decltype(RedavaLauncherCConfig::persist_discs_hook) persist_discs_hook;
    void *host_user_data;
    // Background jobs of the rebuild pipeline (copied with `pipeline_wired`,
    // except the two optimisations and their texts).
    decltype(RedavaLauncherCConfig::generate_hook) generate_hook;
    RedavaLauncherJobHook generate_progress_hook;
    RedavaLauncherJobHook rebuild_hook;
    RedavaLauncherJobHook pgo_hook;
    RedavaLauncherJobHook fmv_timing_hook;
    decltype(RedavaLauncherCConfig::bios_prepare_hook) bios_prepare_hook;
    decltype(RedavaLauncherCConfig::toolchain_ready_hook) toolchain_ready_hook;
    decltype(RedavaLauncherCConfig::toolchain_ensure_hook) toolchain_ensure_hook;
    decltype(RedavaLauncherCConfig::toolchain_update_hook) toolchain_update_hook;
    decltype(RedavaLauncherCConfig::toolchain_note_hook) toolchain_note_hook;
    uint8_t setup_generate_offered;
    uint8_t auto_rebuild_after_generate;
    uint8_t relaunch_after_build;
    uint8_t toolchain_step_offered;
    const char *setup_step_label;
    const char *generate_help;
    const char *generate_button_label;
    const char *generate_status_text;
    const char *sources_ready_text;
    const char *rebuild_start_text;
    const char *rebuild_done_text;
    const char *setup_error_text; // the host's first wizard error line
    const char *pgo_status_text;
    const char *pgo_done_text;
    const char *fmv_timing_status_text;
    const char *fmv_timing_done_text;
    const char *bios_prepare_title;
    const char *bios_prepare_note;
    const char *bios_prepare_button;
    const char *bios_prepare_status_text;
    const char *bios_ready_text;
    uint8_t build_done;
    char relaunch_path[kRedavaLauncherPathChars];
    int32_t tpak_port_count; // 0..4
    decltype(RedavaLauncherCConfig::tpak_inspect_hook) tpak_inspect_hook;
    LauncherTpakInfo tpak_info[kLauncherPakPorts];
    uint8_t tpak_inspected[kLauncherPakPorts];
    const char *const *renderer_labels;
    int32_t renderer_label_count;
    const char *const *renderer_ids;
    const char *renderer_note;
    const char *const *internal_resolution_labels;
    const int32_t *internal_resolution_values;
    int32_t internal_resolution_count;
    const char *internal_resolution_note;
    uint8_t dynamic_resolution_offered;
    uint8_t render_pipeline_offered;
    int32_t quality_preset_bits; // bits 0..3: presets 1..4 offered
    int32_t detected_preset;
    const char *quality_hardware_text;
    decltype(RedavaLauncherCConfig::quality_apply_hook) quality_apply_hook;
    decltype(RedavaLauncherCConfig::quality_detect_hook) quality_detect_hook;

    // 2. Quality baseline.
    RedavaLauncherCSettings quality_baseline;
    uint8_t quality_baseline_valid;

    // 3. Capabilities, netplay and mods.
    uint8_t bindings_editor_hidden;
    uint8_t mouse_offered;
    uint8_t gyro_offered;
    uint8_t scaling_filter_offered;
    uint8_t affine_filter_offered;
    uint8_t frame_blend_offered;
    uint8_t run_ahead_offered;
    uint8_t shader_offered;
    uint8_t netplay_enabled; // the host enabled netplay and gave a table
    uint8_t netplay_active;
    decltype(RedavaLauncherCConfig::netplay_activate_hook) netplay_activate_hook;
    const char *const *netplay_views;
    int32_t netplay_view_count; // 0..16
    uint8_t pipeline_wired;
    const RedavaLauncherCNetplayCallbacks *netplay_callbacks;
    const RedavaLauncherCModProvider *mod_provider;

    // 4. ROM patch.
    uint8_t rom_patch_offered;
    const char *rom_patch_note;
    const char *patched_rom_cache_dir;
    const char *expected_patched_sha1;
    char rom_patch_status[256];
    char patched_rom_path[kRedavaLauncherPathChars];
    char patched_rom_sha1[48];

    // 5. More host copies.
    const char *const *aspect_labels;
    int32_t aspect_count;
    const char *aspect_title;
    const char *aspect_help;
    const char *const *display_layouts;
    int32_t display_layout_count;
    uint8_t assist_tools_offered;
    const char *const *assist_labels;
    int32_t assist_count;          // 0..8
    int32_t assist_chord_shortcut; // 1-based shortcut with a pad chord; 0 none
    const char *assist_description;
    int32_t assist_speed_min;
    int32_t assist_speed_max;
    uint8_t has_assist_defaults;
    int32_t assist_default_key_binds[kRedavaLauncherAssistShortcuts];
    int32_t assist_default_pad_binds[kRedavaLauncherAssistShortcuts];
    int32_t player_count; // 1..8
    uint32_t expected_crc32;
    int32_t has_expected_crc32;
    const uint8_t *expected_sha256_list;
    uint64_t expected_sha256_count;
    const char *const *expected_sha1_list;
    uint64_t expected_sha1_count;
    uint8_t pad_modes_offered;
    uint8_t pad_mode_switch_offered;
    int32_t default_pad_mode; // 0..2
    uint8_t tpak_offered;
    uint8_t pak_panel_mode; // the paks draw as their own dashboard panel, not on the card
    int32_t aspect_flags;   // bit 1: 16:9 permitted, bit 2: 21:9 permitted
    uint8_t window_size_offered;
    uint8_t renderer_offered;
    uint8_t supersampling_offered;
    uint8_t antialiasing_offered;
    uint8_t texture_filter_offered;
    uint8_t screen_kind_offered;
    uint8_t frame_interp_offered;
    uint8_t spu_hq_offered;
    uint8_t skip_fmv_offered;
    uint8_t integer_scale_offered;
    uint8_t hdpack_offered;
    uint8_t perspective_texturing_offered;
    uint8_t rewind_offered;
    uint8_t vsync_offered;
    uint8_t fmv_filter_offered;
    uint8_t builtin_aspect_offered;
    uint8_t scanlines_offered;
    uint8_t virtual_stylus_offered;
    uint8_t adaptive_view_offered;
    uint8_t solar_offered;
    uint8_t bios_used;
    const char *required_bios_label;
    const char *const *rom_picker_patterns;
    int32_t rom_picker_pattern_count;
    const char *rom_picker_label;
    const char *const *bios_picker_patterns;
    int32_t bios_picker_pattern_count;
    const char *bios_picker_label;
    uint8_t deadzone_offered;
    uint8_t identity_offered;
    const char *identity_note;
    uint8_t host_bindings;
    const char *media_noun; // "ROM" when none
    const char *const *language_names;
    int32_t language_count;
    const char *const *audio_devices;
    int32_t audio_device_count;
    const char *boxart_path;
    const char *credits_text;
    const char *netplay_join_address;
    const LauncherSystemProfile *system_profile;

    // 6. ROM state.
    uint8_t rom_selected; // exactly when rom_path is non-empty
    char rom_path[kRedavaLauncherPathChars];
    char rom_sha1_hex[41];
    char rom_display_name[128];
    char rom_size_text[48];
    uint8_t rom_crc32_ok;
    uint8_t rom_sha256_ok;
    uint8_t rom_sha1_ok;

    // 7. Disc set.
    const LauncherDiscEntry *disc_table;
    int32_t disc_count;   // 0..8
    int32_t disc_current; // -1 without a set
    char disc_paths[kLauncherDiscs][kRedavaLauncherPathChars];
    char disc_labels[kLauncherDiscs][kLauncherLabelChars];
    LauncherDiscIdentity disc_identity;

    // 8. The settings working copy; 9. the host's defaults.
    RedavaLauncherCSettings settings;
    RedavaLauncherCSettings defaults;
    uint8_t has_defaults;

    // 10. Navigation and setup.
    LauncherView view;
    int32_t exit_action; // 0 running, 1 launch, 2 quit, 3 relaunch after a build
    uint8_t is_snes;
    int32_t current_player; // 0..7
    uint8_t wizard_open;
    int32_t wizard_step; // 0 build tools, 1 media
    uint8_t setup_required;
    uint8_t toolchain_allow_download;
    uint8_t toolchain_ready;
    uint8_t toolchain_update_pending;
    uint8_t toolchain_update_skipped;
    char toolchain_installed_version[64];
    char toolchain_latest_version[64];
    char toolchain_zip_path[kRedavaLauncherPathChars];

    // 11. BIOS.
    uint8_t bios_ok;
    uint8_t bios_recognised;
    uint8_t bios_needs_prepare;
    char bios_status_text[256];
    uint8_t bios_is_openbios;
    uint8_t bios_rejected;
    uint8_t bios_confirm_open;
    char bios_pending_path[kRedavaLauncherPathChars];
    uint8_t regen_from_wizard;
    uint8_t bios_rollback_armed;
    char bios_previous_path[kRedavaLauncherPathChars];
    uint8_t bios_play_prompt_open;

    // 12. Background-job mirror.
    uint8_t job_running;
    uint8_t pgo_confirm_open;
    uint8_t fmv_timing_confirm_open;
    float job_spinner_phase; // 0..1
    float job_progress;      // -1 while no fraction is reported
    char job_title[128];
    char status_text[256];
    char error_text[256];

    // 13. Netplay texts and counters filled at start.
    char netplay_nickname[64];
    char lobby_url[256];       // the client's lobby label
    char host_lobby_name[96];  // "%s's Lobby"
    char host_port[16];        // "7777"
    char direct_port[16];      // "7777"
    char room_public_ip[64];   // "Detecting..."
    char direct_host_ip[64];   // "127.0.0.1"
    char lan_room_address[96]; // the host's room to join
    int32_t input_delay;       // 6 unless the client says
    int32_t input_prediction;  // 10
    int32_t host_max_players;  // the netplay room size, 2..8
    uint8_t netplay_ready;

    // 14. Pads, captures and labels.
    uint8_t restore_defaults_confirm;
    uint8_t skip_confirm_open;
    char pad_names[kRedavaLauncherPlayers][64];
    int32_t pad_instance_ids[kRedavaLauncherPlayers];
    char key_labels[kRedavaLauncherPlayers][kRedavaLauncherPadButtons][kLauncherLabelChars];
    char alt_key_labels[kRedavaLauncherPlayers][kRedavaLauncherPadButtons][kLauncherLabelChars];
    char pad_labels[kRedavaLauncherPlayers][kRedavaLauncherPadButtons][kLauncherLabelChars];
    char alt_pad_labels[kRedavaLauncherPlayers][kRedavaLauncherPadButtons][kLauncherLabelChars];
    char camera_labels[kLauncherCameraActions][kLauncherLabelChars];
    char hotkey_labels[kLauncherHotkeys][kLauncherLabelChars];
    uint8_t capture_active;
    int32_t capture_index;
    int32_t capture_slot;
    uint8_t capture_is_pad;
    uint8_t capture_mouse_ok;
    uint8_t capture_assist;
    uint8_t map_all_active;
    uint8_t map_all_on_pad;
    int32_t map_all_step;
    uint8_t capture_wait_release;
    uint8_t camera_capture_active;
    int32_t camera_capture_index;
    uint8_t hk_capture_active;
    int32_t hk_capture_index;
    LauncherTextPair capture_texts[kLauncherHotkeys];

    // Screen-owned state of the mod pages.
    char mod_status[256];
    uint8_t mod_page; // 0 features, 1 installed packages
    char mod_search[96];
    int32_t mod_feature_selected;
    int32_t mod_package_selected;
    const char *msu1_offer_text;

    // Screen-owned state of the netplay pages.
    uint8_t player_name_open;
    uint8_t player_name_prompted;
    char player_name_error[128];
    char lobby_name_error[128];
    char player_name_edit[64];
    uint8_t host_dialog_open;
    uint8_t network_settings_open;
    uint8_t join_lobby_open;
    uint8_t join_direct_open;
    uint8_t moderation_list_open;
    uint8_t report_open;
    uint8_t match_found_open;
    uint8_t automatch_open;
    uint8_t lobby_settings_open;
    uint8_t lobby_mods_open;
    uint8_t lobby_list_requested;
    uint8_t host_lan_only;
    uint8_t lan_room;
    char report_message_id[40];
    char report_player[64];
    int32_t report_reason;
    char report_note[512];
    char report_error[160];
    int32_t netplay_mode;
    int32_t selected_lobby;
    char host_password[64];
    char host_ip[64];
    char preferred_ip[64];
    int32_t host_address_count;
    char host_addresses[8][128];
    char join_password[64];
    char netplay_status[160];
    uint8_t manual_input_delay;
    uint8_t manual_input_prediction;
    uint8_t public_ip_fetched;
    char relay_text[200];
    uint8_t rollback;
    int32_t room_max_players;
    char lobby_chat_input[256];
    char server_chat_input[256];
    uint32_t lobby_chat_seen;
    uint32_t server_chat_seen;
    uint8_t lobby_chat_refocus;
    uint8_t server_chat_refocus;
};

// Builds the model from the host's records (either may be null) and an
// initial ROM path (null or empty: the remembered ROM files are tried).
void launcher_model_init(LauncherModel *model, const RedavaLauncherCSettings *settings,
                         const RedavaLauncherCConfig *config, const char *initial_rom);

// Copies the settings working copy whole into `out` (when given), then
// remembers the chosen ROM in the remembered-ROM file when it qualifies.
void launcher_model_commit(LauncherModel *model, RedavaLauncherCSettings *out);
