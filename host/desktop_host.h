// The desktop program for one game: the game descriptor the program's `main`
// hands over, `quarnel_desktop_main` with its start-up and shutdown, and the
// small services the rest of the host uses (environment switches, folder
// creation, the current frame size, clock-reset requests).
//
// Exit codes of quarnel_desktop_main: 0 normal end, 1 start-up failure,
// 2 bad descriptor or bad command line, 3 test script failed.
#pragma once

#include "host/renderer_funcs.h"

#include <stdint.h>

struct RtlGameInfo;
struct RedavaLauncherCModProvider;

// Handed to the descriptor's frame_timing hook after each simulated frame.
struct DesktopFrameTiming {
    uint32_t frame;
    double seconds_since_start;
    double frame_seconds;
    int32_t audio_rate; // 0 without audio
};

// The SPC player object a game may create: its reset operation runs with
// every machine reset, its initialise operation once after creation.
struct SpcPlayer {
    void *context;
    void (*reset)(SpcPlayer *player);
    void (*initialize)(SpcPlayer *player);
};

// Read-only description of the game, owned by the game glue. Texts are
// NUL-terminated; a null hook is not offered and its call is skipped.
struct DesktopGameHost {
    const char *display_name; // required
    const char *window_title; // else "<display name> (Recompiled)"
    const char *launcher_title;
    const char *region;
    const char *rom_filename;   // default ROM file name
    const char *rom_sha256_hex; // 64 hex digits
    const char *rom_crc32_hex;  // 8 hex digits
    const char *game_id;        // mod catalog id; no mods when empty
    const char *version;        // "dev" when null
    const char *env_prefix;     // second prefix of HostGetenv
    const void *launcher_startup_data;
    const char *default_config_text; // null: the built-in text
    const RtlGameInfo *game_info;    // required
    int32_t players;
    int32_t unread_1;
    int32_t launcher_flag;
    int32_t msu1_offered;
    double simulation_hz; // not above 0: 60.098811862
    int32_t frame_width;  // below 1: 256
    int32_t frame_height; // below 1: 224
    int32_t widescreen;
    int32_t state_menu;
    int32_t builtin_aspects;
    int32_t shader_offered;
    SpcPlayer *(*create_spc_player)(void);
    const RedavaLauncherCModProvider *(*mod_provider)(void);
    void (*on_config_loaded)(void);
    void (*on_rom_loaded)(const uint8_t *bytes, uint32_t size);
    void (*on_state_restored)(void);
    void (*before_frame)(void);
    void (*frame_timing)(const DesktopFrameTiming *timing);
    int (*keep_backlog)(void);
    void (*frame_size)(int drawable_width, int drawable_height, int *width, int *height);
    void (*before_draw)(uint32_t frame);
    void (*after_draw)(uint32_t *frame_buffer, uint32_t frame);
    int (*present_frame)(uint8_t *pixels, int pitch, const uint32_t *frame_buffer, int width,
                         int height, double alpha);
    double (*presentation_hz)(double display_hz);
    int (*window_width)(int frame_width);
    int (*window_height)(void);
    HostViewportHook *viewport;
    const void *aspect_table;
    int32_t aspect_count;
    const char *aspect_label;
    const char *aspect_help;
    const char *const *sha1_table;
    int32_t sha1_count;
    int32_t rewind_offered;
    int32_t ingame_launcher;
    void (*configure_launcher)(void *launcher_config);
    const void *unread_50;
    const void *unread_51;
    void (*on_shutdown)(void);
};

// The game this program plays (the game glue's descriptor).
extern const DesktopGameHost kGameHost;

// The whole desktop program: see the opening comment for the exit codes.
int quarnel_desktop_main(const DesktopGameHost *game, int argc, char **argv);

// The environment variable QUARNEL_<name>, else <env_prefix>_<name>, when set
// and not empty; else null.
const char *HostGetenv(const char *name);
// Creates one directory, which its owner may always list, enter and write;
// 0 when it exists afterwards, -1 with errno set.
int MkDir(const char *path);
// The current frame size (256 x 224 until set).
int quarnel_desktop_frame_width(void);
int quarnel_desktop_frame_height(void);
// Asks the main loop to restart the host clock at its next iteration.
void quarnel_desktop_request_clock_reset(void);
// Runs the in-game launcher over the frozen game; true when the main loop is
// to end, with its reason in `*end_reason`.
bool quarnel_desktop_open_ingame_launcher(const char **end_reason);
// Sets the Widescreen key and rewrites the configuration file at once.
void quarnel_desktop_set_widescreen(int on);

// The running descriptor (null before quarnel_desktop_main) and the window
// title (empty before it is set).
const DesktopGameHost *quarnel_desktop_game(void);
const char *quarnel_desktop_window_title(void);
// The SPC player the game created, or null.
extern SpcPlayer *g_spc_player;

// The mixer volume, 0..128 from Volume 0..100, and a change of Volume by
// `delta` (clamped to 0..100) that shows it and marks it for saving.
extern int g_mixer_volume;
void host_change_volume(int delta);
// Marks the fullscreen mode changed, so the configuration is rewritten at exit.
void host_mark_fullscreen_changed(void);
// The text a missing config.ini is generated with: the game's own, else the
// built-in one (with the save-state-menu keys when the game has the menu).
// `buffer` (at least 2,112 bytes) may hold the text.
const char *host_default_config_text(const DesktopGameHost *game, char *buffer, int size);
