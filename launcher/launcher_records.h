// The two records that carry everything between the desktop host and the
// launcher: RedavaLauncherCConfig (what the host offers: identity, texts,
// lists, one capability word per optional feature, hooks) and
// RedavaLauncherCSettings (the game's settings as one fixed record without
// pointers, filled by the host before a launcher run and read back after).
//
// Both are declared here whole, in their final field order, so that the
// launcher's own modules add behaviour without changing either layout; so is
// the netplay client's operations table, whose slots are pinned below.
// Texts are NUL-terminated and owned by the host for the whole run; a zero
// word means "not offered"; a null hook means the feature is absent.
#pragma once

#include "mods/mod_provider.h"

#include <stddef.h>
#include <stdint.h>
#include <type_traits>

// The 248-byte block of a negotiated netplay match; its layout belongs to the
// netplay client and the host.
struct RedavaLauncherCNetplayLaunch;

// The operations table an outside netplay client hands to the launcher: 125
// pointer-sized words, `user_data` at word 0 and one function per further
// word. Every function receives `user_data` first; a null word is an
// operation the client does not offer, and every caller tests it first.
// Returned texts are borrowed. The words the launcher does not call yet are
// kept as reserved words so that every slot stays at its place.
struct RedavaLauncherCNetplayCallbacks {
    void *user_data;                                                    // word 0
    const char *(*get_lobby_url)(void *user);                           // word 1
    void *reserved_2_6[5];                                              // words 2..6
    const char *(*get_player_name)(void *user);                         // word 7
    void *reserved_8_15[8];                                             // words 8..15
    int (*in_lobby)(void *user);                                        // word 16
    void *reserved_17_25[9];                                            // words 17..25
    void (*launch_taken)(void *user);                                   // word 26
    int (*launch_fetch)(void *user, RedavaLauncherCNetplayLaunch *out); // word 27
    void *reserved_28_29[2];                                            // words 28..29
    const char *(*last_error)(void *user);                              // word 30
    void *reserved_31;                                                  // word 31
    int (*get_input_delay)(void *user);                                 // word 32
    void *reserved_33_38[6];                                            // words 33..38
    int (*get_rollback)(void *user);                                    // word 39
    void *reserved_40_115[76];                                          // words 40..115
    int (*max_players)(void *user, int lan_only, int game_players);     // word 116
    int (*set_max_players)(void *user, int players);                    // word 117
    int (*parse_launch_record)(void *user, const char *record, char *error,
                               int error_size); // word 118
    void *reserved_119_124[6];                  // words 119..124
};

#define REDAVA_NETPLAY_SLOT(field, word)                                                           \
    static_assert(offsetof(RedavaLauncherCNetplayCallbacks, field) == (word)*8,                    \
                  "netplay table word " #word " moved")
REDAVA_NETPLAY_SLOT(user_data, 0);
REDAVA_NETPLAY_SLOT(get_lobby_url, 1);
REDAVA_NETPLAY_SLOT(get_player_name, 7);
REDAVA_NETPLAY_SLOT(in_lobby, 16);
REDAVA_NETPLAY_SLOT(launch_taken, 26);
REDAVA_NETPLAY_SLOT(launch_fetch, 27);
REDAVA_NETPLAY_SLOT(last_error, 30);
REDAVA_NETPLAY_SLOT(get_input_delay, 32);
REDAVA_NETPLAY_SLOT(get_rollback, 39);
REDAVA_NETPLAY_SLOT(max_players, 116);
REDAVA_NETPLAY_SLOT(set_max_players, 117);
REDAVA_NETPLAY_SLOT(parse_launch_record, 118);
#undef REDAVA_NETPLAY_SLOT
static_assert(sizeof(RedavaLauncherCNetplayCallbacks) == 1000,
              "the netplay table is 125 eight-byte words");

// Progress callback handed to the long-running hooks: (job, fraction, message).
typedef void (*RedavaLauncherProgressFn)(void *job, float fraction, const char *message);
typedef int (*RedavaLauncherJobHook)(const char *input_path, char *output, int output_size,
                                     char *error, int error_size, RedavaLauncherProgressFn progress,
                                     void *job);

struct RedavaLauncherCConfig {
    const char *display_name;
    const char *region_label;
    uint32_t expected_crc32;
    int32_t has_expected_crc32;
    const uint8_t *expected_sha256_list; // 32 bytes each
    uint64_t expected_sha256_count;
    const char *const *expected_sha1_list; // 40-character hex texts
    uint64_t expected_sha1_count;
    int32_t widescreen_offered;
    int32_t player_count;
    int32_t msu1_offered;
    const char *msu1_note;
    const char *msu1_patch_path;
    const char *save_path;
    const char *system_name;
    const char *theme_family;
    const char *config_path;
    const char *binds_path;
    int32_t pad_modes_offered;
    int32_t pad_mode_switch_offered;
    int32_t default_pad_mode;
    int32_t tpak_offered;
    int32_t aspect_flags;
    int32_t window_size_offered;
    int32_t renderer_offered;
    int32_t supersampling_offered;
    int32_t antialiasing_offered;
    int32_t texture_filter_offered;
    int32_t screen_kind_offered;
    int32_t frame_interp_offered;
    int32_t spu_hq_offered;
    int32_t skip_fmv_offered;
    int32_t bios_used;
    const char *media_noun;
    const char *const *language_names;
    int32_t language_count;
    int (*disc_identify_hook)(const char *disc_path, void *result);
    int (*memcard_inspect_hook)(const char *path, void *result);
    const char *boxart_path;
    const char *const *aspect_labels;
    int32_t aspect_count;
    int32_t aspect_experimental;
    const char *const *audio_devices;
    int32_t audio_device_count;
    const char *const *renderer_labels;
    int32_t renderer_label_count;
    const char *const *renderer_ids;
    const char *renderer_note;
    int32_t tpak_port_count;
    int (*tpak_inspect_hook)(const char *rom_path, const char *save_path, void *result);
    int32_t bindings_editor_hidden;
    int32_t mouse_offered;
    int32_t integer_scale_offered;
    int32_t hdpack_offered;
    const char *password_text_path;
    const char *password_label_default;
    const char *password_record_path;
    const char *password_label;
    int32_t password_file_min_size;
    int32_t password_record_offset;
    int32_t light_gun_offered;
    int32_t solar_offered;
    int32_t adaptive_view_offered;
    int32_t netplay_enabled;
    const RedavaLauncherCNetplayCallbacks *netplay_callbacks;
    int32_t start_on_netplay;
    const char *netplay_join_address;
    int32_t setup_wizard_on_start;
    int (*bios_check_hook)(const char *bios_path, void *result);
    int (*generate_hook)(const char *input_path, char *output, int output_size, char *error,
                         int error_size);
    const char *generate_button_label;
    const char *generate_help;
    const char *rom_cache_name;
    void (*persist_media_hook)(void *user_data, const char *rom_path, const char *bios_path);
    void *host_user_data;
    const RedavaLauncherCModProvider *mod_provider;
    int32_t gyro_offered;
    int32_t scaling_filter_offered;
    int32_t affine_filter_offered;
    const char *const *display_layouts;
    int32_t display_layout_count;
    int32_t setup_generate_offered;
    const char *setup_step_label;
    const char *generate_status_text;
    const char *sources_ready_text;
    RedavaLauncherJobHook generate_progress_hook;
    RedavaLauncherJobHook rebuild_hook;
    int32_t auto_rebuild_after_generate;
    int32_t relaunch_after_build;
    const char *rebuild_start_text;
    const char *rebuild_done_text;
    RedavaLauncherJobHook pgo_hook;
    const char *pgo_status_text;
    const char *pgo_done_text;
    RedavaLauncherJobHook fmv_timing_hook;
    const char *fmv_timing_status_text;
    const char *fmv_timing_done_text;
    int32_t setup_required;
    int32_t toolchain_step_offered;
    int (*toolchain_ready_hook)(void);
    int (*toolchain_ensure_hook)(int mode, const char *zip_path, char *error, int error_size,
                                 RedavaLauncherProgressFn progress, void *job);
    int32_t perspective_texturing_offered;
    int32_t rewind_offered;
    int32_t vsync_offered;
    int32_t pipeline_wired;
    int (*toolchain_update_hook)(char *local_version, int local_size, char *latest_tag,
                                 int latest_size);
    const char *(*toolchain_note_hook)(void);
    const char *aspect_title;
    const char *aspect_help;
    const struct RedavaLauncherCSettings *default_settings;
    int32_t assist_tools_offered;
    const char *assist_description;
    const char *credits_text;
    int32_t host_bindings;
    const char *const *assist_labels;
    int32_t assist_count;
    int32_t identity_offered;
    const char *identity_note;
    int32_t shader_offered;
    int32_t fmv_filter_offered;
    const int32_t *assist_default_key_binds; // 8 each
    const int32_t *assist_default_pad_binds;
    int32_t assist_speed_min;
    int32_t assist_speed_max;
    int32_t rom_patch_offered;
    const char *rom_patch_note;
    const char *patched_rom_cache_dir;
    const char *expected_patched_sha1;
    const void *disc_table;
    int32_t disc_table_count;
    const char *icon_path;
    void (*persist_discs_hook)(void *user_data, const char *const *disc_paths, int count,
                               const char *bios_path);
    int32_t virtual_stylus_offered;
    int (*sbi_hook)(const char *disc_path, const char *subchannel_path, char *output,
                    int output_size, char *error, int error_size);
    int32_t frame_blend_offered;
    int32_t run_ahead_offered;
    int32_t builtin_aspect_offered;
    int32_t in_game;
    int32_t in_game_launcher;
    int32_t scanlines_offered;
    const char *const *netplay_views;
    int32_t netplay_view_count;
    const char *const *rom_picker_patterns;
    int32_t rom_picker_pattern_count;
    const char *rom_picker_label;
    const char *required_bios_label;
    const char *const *bios_picker_patterns;
    int32_t bios_picker_pattern_count;
    const char *bios_picker_label;
    int (*bios_check_game_hook)(void *user_data, const char *bios_path, const char *rom_path,
                                void *result);
    void *bios_check_game_user;
    int32_t media_persist_by_host;
    const char *const *internal_resolution_labels;
    const int32_t *internal_resolution_values;
    int32_t internal_resolution_count;
    const char *internal_resolution_note;
    int32_t dynamic_resolution_offered;
    int32_t render_pipeline_offered;
    void (*netplay_activate_hook)(int active);
    int (*bios_prepare_hook)(const char *bios_path, char *error, int error_size,
                             RedavaLauncherProgressFn progress, void *job);
    const char *bios_prepare_title;
    const char *bios_prepare_note;
    const char *bios_prepare_button;
    const char *bios_prepare_status_text;
    const char *bios_ready_text;
    int32_t assist_chord_shortcut;
    int32_t quality_preset_bits;
    int32_t detected_preset;
    const char *quality_hardware_text;
    void (*quality_apply_hook)(int preset, struct RedavaLauncherCSettings *settings);
    int (*quality_detect_hook)(void);
};

enum {
    kRedavaLauncherPlayers = 8,
    kRedavaLauncherPadButtons = 24,
    kRedavaLauncherPathChars = 512,
    kRedavaLauncherAssistShortcuts = 8,
    kRedavaLauncherNetplayLaunchBytes = 248,
};

struct RedavaLauncherCSettings {
    int32_t output_method;
    int32_t window_scale;
    int32_t fullscreen;
    int32_t ignore_aspect_ratio;
    int32_t linear_filtering;
    int32_t widescreen_fixed;
    int32_t enable_audio;
    int32_t audio_freq;
    int32_t volume;
    int32_t player_source[kRedavaLauncherPlayers]; // 0 none, 1 keyboard, 2 gamepad
    int32_t deadzone[kRedavaLauncherPlayers];      // percent
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_dir[kRedavaLauncherPathChars];
    int32_t pad_mode[kRedavaLauncherPlayers];
    int32_t display_aspect;
    int32_t window_width;
    int32_t renderer_index;
    int32_t supersampling;
    int32_t aa_samples;
    int32_t texture_filter;
    int32_t screen_kind;
    int32_t frame_interp;
    int32_t interp_fps;
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t turbo_loads;
    int32_t language_index;
    char bios_path[kRedavaLauncherPathChars];
    char memcard_paths[2][kRedavaLauncherPathChars];
    int32_t memcard_inserted[2];
    char audio_device[128];
    char tpak_rom_paths[4][kRedavaLauncherPathChars];
    char tpak_save_paths[4][kRedavaLauncherPathChars];
    int32_t tpak_state[4];
    int32_t mouse_source;
    float mouse_sensitivity;
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_binds[3];
    int32_t integer_scale;
    int32_t hdpack_enabled;
    char hdpack_dir[kRedavaLauncherPathChars];
    int32_t widescreen_cells;
    int32_t adaptive_view;
    char netplay_name[64];
    uint8_t netplay_launch[kRedavaLauncherNetplayLaunchBytes];
    char pad_guid[kRedavaLauncherPlayers][40];
    float gyro_sensitivity;
    int32_t sharp_fractional;
    int32_t affine_filter;
    char solar_zip[16];
    char solar_country[8];
    int32_t solar_source;
    int32_t solar_manual_step;
    int32_t solar_full_sun;
    int32_t display_layout;
    int32_t geometry_correction;
    int32_t perspective_texturing;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_enabled;
    int32_t key_binds[kRedavaLauncherPlayers][kRedavaLauncherPadButtons];
    int32_t pad_binds[kRedavaLauncherPlayers][kRedavaLauncherPadButtons];
    int32_t assist_fast_forward_speed;
    int32_t assist_key_binds[kRedavaLauncherAssistShortcuts];
    int32_t assist_pad_binds[kRedavaLauncherAssistShortcuts];
    int32_t rewind_depth;
    int32_t rewind_interval;
    char identity_text[64];
    char shader_path[kRedavaLauncherPathChars];
    int32_t fmv_filter;
    int32_t vsync; // 1 on, 2 off, 3 adaptive
    int32_t rom_patch_enabled;
    char rom_patch_path[kRedavaLauncherPathChars];
    char rom_patch_source[kRedavaLauncherPathChars];
    char rom_patch_sha1[41];
    char rom_patch_crc32[9];
    int32_t rewind_enabled;
    int32_t disc_number;
    int32_t virtual_stylus;
    int32_t frame_blend;
    int32_t run_ahead;
    char renderer_id[64];
    int32_t pad_instance[kRedavaLauncherPlayers];
    int32_t scanlines;
    int32_t scanline_strength;
    int32_t netplay_mode_choice;
    int32_t internal_resolution;
    int32_t light_gun_mouse_override;
    int32_t light_gun_crosshair_override;
    // The five video words the quality presets track; the third is
    // render_pipeline.
    int32_t dynamic_resolution;
    int32_t dynamic_resolution_floor;
    int32_t render_pipeline;
    int32_t present_thread;
    int32_t frame_generation;
    int32_t quality_preset;
    int32_t quality_preset_before_custom;
};

// The launcher copies, compares and hands back the settings with byte copies.
static_assert(std::is_trivially_copyable_v<RedavaLauncherCSettings>,
              "the settings record is copied byte for byte");
