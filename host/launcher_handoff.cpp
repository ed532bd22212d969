// The host's side of the launcher (see launcher_handoff.h): the two records
// filled and applied, both launcher runs, the live apply and the restart.
#include "host/launcher_handoff.h"

#include "host/audio_output.h"
#include "host/desktop_host.h"
#include "host/gamepad_input.h"
#include "host/host_commands.h"
#include "host/host_input.h"
#include "host/host_paths.h"
#include "host/host_report.h"
#include "host/keybinds.h"
#include "host/rom_resolve.h"
#include "host/sdl_gamepad.h"
#include "host/sdl_platform.h"
#include "host/video_output.h"
#include "launcher/launcher_core.h"
#include "launcher/quarnel_codegen_host.h"
#include "mods/mod_catalog.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "platform/platform_process.h"
#include "presentation/opengl_renderer.h"
#include "presentation/overlays.h"
#include "presentation/runahead.h"
#include "runtime/crc32.h"
#include "runtime/save_paths.h"
#include "runtime/state_snapshot.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// The window the two launcher runs open, called through this pointer so that it can be assigned
// another function of the same type; it defaults to the launcher's own window.
LauncherRunWindowFn g_launcher_run_window = redava_launcher_run_window;
// Filled by launcher_run_in_game when a setting needs a restart (ROM path, resume path, the
// requested and resume_saved flags) and read by launcher_restart.
RelaunchRecord g_relaunch;

namespace {

// kRomPathBytes sizes the in-game ROM buffer and the executable's path; kMaxRendererRows caps how
// many renderer labels the launcher is given.
enum { kRomPathBytes = 1024, kMaxRendererRows = 32 };

// Indices 0, 1 and 2 are the values of DisplayAspect; fill_settings and launcher_apply_settings
// turn anything above 2 into 0.
const char *const kBuiltinAspects[] = {"4:3 (CRT)", "8:7 (Square pixels)", "1:1 (Square frame)"};
const char kBuiltinAspectHelp[] =
    "4:3 recreates a traditional TV. 8:7 uses square pixels. 1:1 presents the native picture in "
    "a square. Also controls pixel proportions in adaptive widescreen.";
// Relative to the working folder, which is why the restart builds an absolute path from getcwd
// before passing it to the new process.
const char kResumeStatePath[] = "saves/resume.sav";
// Beside it, the game the state was taken in (see launcher_note_played_image).
const char kResumeRecordPath[] = "saves/resume.sav.game";
// The record's text must fit in this, terminating NUL included; launcher_resume_state_fits reads
// at most 255 bytes of it.
enum { kResumeRecordBytes = 256 };

// Zero until launcher_note_played_image is called.
uint32_t g_played_image_crc;

// The record's text for the game this process plays: the image's CRC-32 and
// the save folder its battery RAM goes to. False when it does not fit.
bool played_game_record(char *out, size_t size) {
    // The CRC is written as eight lowercase hex digits; snprintf returns the length it needed, so
    // a length not below `size` means the text was cut and the record is refused.
    int length =
        snprintf(out, size, "image %08x\nsaves %s\n", (unsigned)g_played_image_crc, RtlSaveRoot());
    return length > 0 && (size_t)length < size;
}

// Saves the running game to the restart's resume state at `path` with its
// record beside it; neither is left behind when either cannot be written.
bool save_resume_state(const char *path) {
    char record[kResumeRecordBytes];
    // The record text is built before the snapshot is written, so a record that does not fit
    // leaves no snapshot; a record that fails to save removes the snapshot just written.
    if (!played_game_record(record, sizeof(record)) || !RtlSaveSnapshot(path)) return false;
    if (platform_save_file_step(kResumeRecordPath, record, strlen(record), -1,
                                kPlatformSaveQuiet) == kPlatformSaveDone)
        return true;
    remove(path);
    return false;
}

// Static, because the config record keeps pointing at these labels after fill_config returns and
// while the window runs.
const char *s_renderer_labels[kMaxRendererRows];
// Backing store for g_config.Shader after launcher_apply_settings, so it must outlive that call.
char s_shader[512];
// The players' sources as the last fill showed them (-1: no fill yet). The
// apply step changes only a source the player changed from these.
int s_shown_source[2] = {-1, -1};

bool not_empty(const char *text) {
    return text && *text;
}

// The game's own table wins over the built-in one; with neither, the aspect fields stay as
// launcher_fill_records zeroed them and no aspect choice is offered.
void fill_aspects(const DesktopGameHost *game, RedavaLauncherCConfig *config) {
    if (game->aspect_table && game->aspect_count > 0) {
        config->aspect_labels = (const char *const *)game->aspect_table;
        config->aspect_count = game->aspect_count;
        config->aspect_title = game->aspect_label ? game->aspect_label : "Aspect ratio";
        config->aspect_help = game->aspect_help;
    } else if (game->builtin_aspects) {
        config->aspect_labels = kBuiltinAspects;
        config->aspect_count = 3;
        config->aspect_title = "Display aspect";
        config->aspect_help = kBuiltinAspectHelp;
        config->builtin_aspect_offered = 1;
    }
}

void fill_config(const LauncherHostState *host, bool in_game, LauncherRecords *records) {
    const DesktopGameHost *game = host->game;
    RedavaLauncherCConfig *config = &records->config;
    config->display_name = game->display_name;
    // records->region holds the "(region)" text so that region_label points into the records,
    // which live as long as the window run.
    if (not_empty(game->region)) {
        snprintf(records->region, sizeof(records->region), "(%s)", game->region);
        config->region_label = records->region;
    }
    config->expected_crc32 = host->rom_crc32;
    config->has_expected_crc32 = host->rom_identity_ok;
    // The CRC and SHA-256 are offered only when the host established the ROM's identity; otherwise
    // the list is null with a count of 0.
    config->expected_sha256_list = host->rom_identity_ok ? host->rom_sha256 : nullptr;
    config->expected_sha256_count = host->rom_identity_ok ? 1 : 0;
    config->expected_sha1_list = game->sha1_table;
    config->expected_sha1_count = game->sha1_table ? (uint64_t)game->sha1_count : 0;
    config->widescreen_offered = game->launcher_flag;
    config->player_count = game->players < 1 ? 1 : game->players;
    config->msu1_offered = game->msu1_offered;
    // The startup save path is given only to the startup run; the in-game run gets none.
    config->save_path = in_game ? nullptr : (const char *)game->launcher_startup_data;
    config->system_name = "SUPER NINTENDO";
    // The file the host reads: the launcher keeps its window size beside it.
    config->config_path = host->config_path ? host->config_path : "config.ini";
    config->renderer_offered = 1;
    config->media_noun = "ROM";
    fill_aspects(game, config);
    int rows = host_renderer_count();
    // Capped so the loop below never writes past s_renderer_labels.
    if (rows > kMaxRendererRows) rows = kMaxRendererRows;
    for (int i = 0; i < rows; i++) s_renderer_labels[i] = host_renderer_label(i);
    config->renderer_labels = s_renderer_labels;
    config->renderer_label_count = rows;
    // The game's provider first; the runtime's mod provider only when the game has none and the
    // host has mods ready.
    config->mod_provider = game->mod_provider ? game->mod_provider() : nullptr;
    if (!config->mod_provider && host->mods_ready)
        config->mod_provider = snes_mod_runtime_launcher_provider_c();
    config->rewind_offered = game->rewind_offered != 0;
    config->vsync_offered = 1;
    config->shader_offered = game->shader_offered;
    config->frame_blend_offered = 1;
    config->run_ahead_offered = 0;
    config->in_game = in_game;
    config->in_game_launcher = game->ingame_launcher != 0;
    // Only the startup run is wired to the code generator.
    if (!in_game) quarnel_codegen_host_autowire(config, game->display_name);
    // Called last, so the game's hook may override any field set above.
    if (game->configure_launcher) game->configure_launcher(config);
}

// The source the launcher shows for a player: the one the file names, else
// one the game reads now: a gamepad when the player's pad switch is on and
// a pad for the player is connected (`pads` of them), otherwise what the
// game reads without a pad (player 1's keyboard by the reader's default).
int shown_source(int player, bool named, int source, bool pad_enabled, int pads) {
    // Example: player index 1 not named in the file, pad switch on, two pads connected gives 2
    // (gamepad); with one pad it gives the stored source.
    if (named) return source;
    return pad_enabled && pads > player ? 2 : source;
}

// The settings record of a host configuration; `source_named` tells
// whether the file named SourceP1 and SourceP2, `pads` how many gamepads
// are connected.
void fill_settings(const DesktopGameHost *game, const HostConfig &c, const bool source_named[2],
                   int pads, RedavaLauncherCSettings *settings) {
    settings->output_method = c.OutputMethod;
    settings->window_scale = c.WindowScale ? c.WindowScale : 2;
    settings->fullscreen = c.Fullscreen;
    settings->ignore_aspect_ratio = c.IgnoreAspectRatio;
    settings->linear_filtering = c.LinearFiltering;
    settings->enable_audio = c.EnableAudio;
    settings->audio_freq = c.AudioFreq;
    settings->volume = c.Volume;
    settings->player_source[0] =
        shown_source(0, source_named[0], c.SourceP1, c.EnableGamepad1, pads);
    settings->player_source[1] =
        shown_source(1, source_named[1], c.SourceP2, c.EnableGamepad2, pads);
    // GamepadDeadzone 0..32767 rounded to a percent: 8000 gives (800000+16383)/32767 = 24;
    // launcher_apply_settings turns 24 back into 7864, so an unchanged value does not come back
    // exactly.
    int percent = (c.GamepadDeadzone * 100 + 16383) / 32767;
    settings->deadzone[0] = settings->deadzone[1] = percent;
    settings->skip_launcher = c.SkipLauncher;
    settings->msu1_enabled = 0;
    // Values above 2 fall back to 0, the first of the three built-in aspects.
    settings->display_aspect = c.DisplayAspect > 2 ? 0 : c.DisplayAspect;
    settings->renderer_index = RendererChoiceOf(&c);
    // Rewind fields are filled only when the game offers rewind; otherwise they stay zero from the
    // memset.
    if (game->rewind_offered) {
        settings->rewind_depth = c.Rewind.Depth;
        settings->rewind_interval = c.Rewind.Interval;
    }
    if (c.Shader) snprintf(settings->shader_path, sizeof(settings->shader_path), "%s", c.Shader);
    // Config VSync 0 shows as 2, 2 as 3, anything else as 1; launcher_apply_settings maps them
    // back the same way.
    settings->vsync = c.VSync == 0 ? 2 : c.VSync == 2 ? 3 : 1;
    if (game->rewind_offered) settings->rewind_enabled = c.Rewind.Enabled;
    settings->frame_blend = c.FrameBlend;
    settings->run_ahead = 0;
}

// Reads a whole file; null when it cannot (an empty file gives a buffer of
// one byte and size 0).
uint8_t *read_whole(const char *path, size_t *size) {
    // The extra byte makes an empty file still give a non-null buffer, so callers can tell an
    // empty file from one that cannot be read. The caller frees the buffer.
    std::string text;
    *size = 0;
    if (!platform_read_regular(path, &text)) return nullptr;
    uint8_t *bytes = (uint8_t *)malloc(text.size() + 1);
    if (!bytes) return nullptr;
    memcpy(bytes, text.data(), text.size());
    *size = text.size();
    return bytes;
}

// False when either file cannot be read, so two unreadable files never count as the same.
bool same_contents(const char *a, const char *b) {
    size_t size_a = 0, size_b = 0;
    uint8_t *bytes_a = read_whole(a, &size_a);
    uint8_t *bytes_b = read_whole(b, &size_b);
    bool same = bytes_a && bytes_b && size_a == size_b && memcmp(bytes_a, bytes_b, size_a) == 0;
    free(bytes_a);
    free(bytes_b);
    return same;
}

// The cursor is shown in a window and hidden in fullscreen.
void set_cursor_for_fullscreen(void) {
    host_sdl_show_cursor(!host_sdl_window_fullscreen(g_window));
}

// Step 5.6 of the in-game run: the self-test's variables emptied under both
// prefixes, so that the restarted program does not open the launcher again.
void clear_selftest_variables(const DesktopGameHost *game) {
    // setenv with overwrite 1 empties each variable under the QUARNEL_ prefix and, when the game
    // has one, under the game's own prefix.
    const char *names[] = {"INGAME_LAUNCHER_SELFTEST", "INGAME_LAUNCHER_SELFTEST_RESTART"};
    for (const char *name : names) {
        char variable[128];
        snprintf(variable, sizeof(variable), "QUARNEL_%s", name);
        setenv(variable, "", 1);
        if (not_empty(game->env_prefix)) {
            snprintf(variable, sizeof(variable), "%s_%s", game->env_prefix, name);
            setenv(variable, "", 1);
        }
    }
}

} // namespace

void launcher_fill_records(const LauncherHostState *host, bool in_game, LauncherRecords *records) {
    // Zeroing first means every field the fills below leave alone reads as 0 or null in the
    // launcher.
    memset(records, 0, sizeof(*records));
    fill_config(host, in_game, records);
    // Whether config.ini names each player's source decides whether shown_source may substitute
    // the gamepad.
    const bool named[2] = {ConfigHasPlayerSource(0), ConfigHasPlayerSource(1)};
    const int pads = host_connected_gamepads();
    fill_settings(host->game, g_config, named, pads, &records->settings);
    // Kept so launcher_apply_settings can tell a source the player changed from one left as shown.
    s_shown_source[0] = records->settings.player_source[0];
    s_shown_source[1] = records->settings.player_source[1];
    // The defaults: what the host reads from the config.ini it generates
    // when none is there.
    static char generated[2112];
    // The generated default text is parsed into its own HostConfig, so g_config is not touched
    // while the defaults are worked out.
    HostConfig fresh;
    bool fresh_named[2];
    ConfigSettingsOfText(host_default_config_text(host->game, generated, sizeof(generated)), &fresh,
                         fresh_named);
    fill_settings(host->game, fresh, fresh_named, pads, &records->default_settings);
    // The config points at default_settings inside the same records, so the records must stay in
    // place until the window returns.
    records->config.default_settings = &records->default_settings;
}

void launcher_apply_settings(const DesktopGameHost *game, const RedavaLauncherCSettings *settings,
                             const char *config_path) {
    g_config.OutputMethod = (uint8_t)settings->output_method;
    g_config.WindowScale = (uint8_t)settings->window_scale;
    g_config.Fullscreen = (uint8_t)settings->fullscreen;
    g_config.IgnoreAspectRatio = settings->ignore_aspect_ratio != 0;
    g_config.LinearFiltering = settings->linear_filtering != 0;
    g_config.EnableAudio = settings->enable_audio != 0;
    g_config.AudioFreq = ConfigU16OrZero(settings->audio_freq);
    // Volume clamped to 0..100, then scaled to the mixer's 0..128 with rounding: 75 gives
    // (9600+50)/100 = 96.
    int volume = settings->volume < 0 ? 0 : settings->volume > 100 ? 100 : settings->volume;
    g_config.Volume = volume;
    g_mixer_volume = (volume * 128 + 50) / 100;
    // A source the player left as shown stays as it was, with its pad
    // switch: PLAY, RESUME and closing the window change no source.
    for (int player = 0; player < 2; player++) {
        const int source = settings->player_source[player];
        // A source equal to what was shown is skipped; before any fill (-1) every source is taken.
        // Choosing source 2 also turns on that player's pad switch, any other source turns it off.
        if (s_shown_source[player] >= 0 && source == s_shown_source[player]) continue;
        (player ? g_config.SourceP2 : g_config.SourceP1) = source;
        (player ? g_config.EnableGamepad2 : g_config.EnableGamepad1) = source == 2;
    }
    // Both players share one deadzone, taken from player 1's entry.
    g_config.GamepadDeadzone = (settings->deadzone[0] * 32767 + 50) / 100;
    g_config.SkipLauncher = settings->skip_launcher != 0;
    // The aspect is stored only for games using the built-in aspects; a game's own table is
    // handled by its own code.
    if (game->builtin_aspects)
        g_config.DisplayAspect =
            (uint8_t)(settings->display_aspect > 2 ? 0 : settings->display_aspect);
    if (game->rewind_offered) {
        // A depth or interval of zero or less keeps the previous value.
        if (settings->rewind_depth > 0) g_config.Rewind.Depth = settings->rewind_depth;
        if (settings->rewind_interval > 0) g_config.Rewind.Interval = settings->rewind_interval;
    }
    if (game->shader_offered) {
        snprintf(s_shader, sizeof(s_shader), "%s", settings->shader_path);
        g_config.Shader = s_shader[0] ? s_shader : nullptr;
    }
    g_config.VSync = settings->vsync == 2 ? 0 : settings->vsync == 3 ? 2 : 1;
    if (game->rewind_offered) g_config.Rewind.Enabled = settings->rewind_enabled != 0;
    g_config.FrameBlend = settings->frame_blend != 0;
    // Run-ahead is always off, matching the zero fill_settings shows.
    g_config.RunAhead = 0;
    // The renderer is applied, the file written, then the key map and gamepad map are read back
    // from the file just written.
    RendererApply(settings->renderer_index);
    WriteConfigFile(config_path);
    ConfigReloadKeyMap(config_path);
    ConfigReloadGamepadMap(config_path);
}

// Returns kLauncherGoOn to let start-up go on, 0 when the player quit, and 1 when LAUNCH came back
// without a ROM; rom_chosen is true only for a launch with a ROM.
int launcher_run_at_startup(const LauncherHostState *host, const char *title,
                            const char *initial_rom, char *rom_out, size_t rom_out_size,
                            bool *rom_chosen) {
    *rom_chosen = false;
    host_report_breadcrumb("launcher: opening GUI");
    LauncherRecords *records = (LauncherRecords *)malloc(sizeof(LauncherRecords));
    // Without memory for the records start-up goes on without a launcher.
    if (!records) return kLauncherGoOn;
    launcher_fill_records(host, false, records);
    // Emptied so that a LAUNCH without a ROM can be told by its empty path.
    rom_out[0] = 0;
    int answer = g_launcher_run_window(title, &records->settings, &records->config, initial_rom,
                                       rom_out, rom_out_size);
    host_report_breadcrumb("launcher: action=%d rom=%s", answer, rom_out);
    // When no window could be opened, nothing is applied and the file is left alone.
    if (answer != kLauncherAnswerNoWindow)
        launcher_apply_settings(host->game, &records->settings, host->config_path);
    bool netplay = false;
    // Any nonzero byte of the netplay launch data marks a netplay match; it only changes the
    // message below.
    for (uint8_t byte : records->settings.netplay_launch) netplay = netplay || byte != 0;
    free(records);
    switch (answer) {
    case kLauncherAnswerLaunch:
        if (!rom_out[0]) {
            printf("launcher: LAUNCH returned without a ROM path%s; refusing to fall back to a "
                   "file picker\n",
                   netplay ? " (netplay match)" : "");
            return 1;
        }
        // The chosen ROM is written to the ROM cache before start-up goes on.
        quarnel_rom_cache_write(rom_out);
        *rom_chosen = true;
        return kLauncherGoOn;
    case kLauncherAnswerQuit:
        host_report_breadcrumb("exit: player quit from the launcher");
        return 0;
    // If the relaunch call returns, control falls through to default and start-up goes on.
    case kLauncherAnswerRelaunch: fflush(stdout); quarnel_codegen_host_relaunch_or_exit(rom_out);
    default: return kLauncherGoOn;
    }
}

const char *launcher_restart_reason(const HostConfig *before, const char *current_rom,
                                    const char *new_rom, const char *mod_state_path,
                                    const uint8_t *mods_before, size_t mods_before_size,
                                    bool had_mods_before) {
    // A different path counts as a different ROM only when the contents differ too, so the same
    // ROM under another path needs no restart.
    if (not_empty(new_rom) && not_empty(current_rom) && strcmp(new_rom, current_rom) != 0 &&
        !same_contents(new_rom, current_rom))
        return "a different ROM";
    // The checks run in this order and the first change found is the reason given; nullptr means
    // every change can be applied live.
    if (g_config.EnableAudio != before->EnableAudio) return "audio output";
    if (g_config.OutputMethod != before->OutputMethod ||
        strncmp(g_config.Renderer, before->Renderer, sizeof(g_config.Renderer)) != 0)
        return "the renderer";
    if (g_config.AudioFreq != before->AudioFreq) return "the audio rate";
    // The mod state file is compared byte for byte with the copy read before the launcher opened;
    // a file appearing or vanishing counts as a change as well.
    if (not_empty(mod_state_path)) {
        size_t size = 0;
        uint8_t *now = read_whole(mod_state_path, &size);
        bool differ = (now != nullptr) != had_mods_before ||
                      (now && (size != mods_before_size || memcmp(now, mods_before, size) != 0));
        free(now);
        if (differ) return "the mods";
    }
    return nullptr;
}

void ApplyLiveSettings(const HostConfig *before) {
    bool fullscreen_changed = g_config.Fullscreen != before->Fullscreen;
    if (fullscreen_changed) {
        host_sdl_set_fullscreen(g_window, g_config.Fullscreen != 0);
        set_cursor_for_fullscreen();
    }
    // A window size of zero in either dimension means the size follows the scale; the window is
    // refitted only then, outside fullscreen, with a nonzero scale and when scale, aspect or
    // fullscreen changed.
    bool automatic_size = g_config.WindowSize.width == 0 || g_config.WindowSize.height == 0;
    if (automatic_size && !host_sdl_window_fullscreen(g_window) &&
        (g_config.WindowScale != before->WindowScale ||
         g_config.DisplayAspect != before->DisplayAspect || fullscreen_changed) &&
        g_config.WindowScale != 0) {
        int width, height;
        host_video_fit_window(g_window, &width, &height);
        ChangeWindowScale(0);
    }
    // The vsync request and the renderer's reconfigure run on every live apply, changed or not.
    quarnel_opengl_set_vsync(host_video_vsync_request());
    if (g_renderer_funcs.Reconfigure) g_renderer_funcs.Reconfigure();
    if (g_config.FrameBlend != before->FrameBlend) FrameBlendConfigure();
    if (g_config.RunAhead != before->RunAhead) snes_runahead_set_frames(g_config.RunAhead);
    const DesktopGameHost *game = quarnel_desktop_game();
    if (game && game->rewind_offered &&
        (g_config.Rewind.Enabled != before->Rewind.Enabled ||
         g_config.Rewind.Depth != before->Rewind.Depth ||
         g_config.Rewind.Interval != before->Rewind.Interval)) {
        // The new defaults are stored first, then rewind is shut down and configured again with
        // them.
        snes_rewind_set_defaults(g_config.Rewind.Enabled, g_config.Rewind.Depth,
                                 g_config.Rewind.Interval);
        snes_rewind_shutdown();
        snes_rewind_configure();
    }
    // The keybinds are read from disk again on every live apply.
    keybinds_init(nullptr);
    // Gamepads are closed and reopened, with their slots and held buttons cleared, only when a
    // source or pad switch changed.
    if (g_config.SourceP1 != before->SourceP1 || g_config.SourceP2 != before->SourceP2 ||
        g_config.EnableGamepad1 != before->EnableGamepad1 ||
        g_config.EnableGamepad2 != before->EnableGamepad2) {
        CloseAllGamepads();
        gamepad_slots_clear();
        g_pad_buttons = 0;
        OpenAllGamepads();
    }
}

// Returns true when the main loop should end, with end_reason set; false leaves the game running,
// also when memory for the snapshots cannot be had.
bool launcher_run_in_game(const LauncherHostState *host, const char *title, const char *current_rom,
                          const char **end_reason) {
    const DesktopGameHost *game = host->game;
    host_report_breadcrumb(
        "in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)");
    // Turbo is turned off before the guest freezes.
    g_turbo = false;
    HostConfig *before = (HostConfig *)malloc(sizeof(HostConfig));
    LauncherRecords *records = (LauncherRecords *)malloc(sizeof(LauncherRecords));
    if (!before || !records) {
        free(before);
        free(records);
        return false;
    }
    *before = g_config;
    size_t mods_size = 0;
    uint8_t *mods =
        not_empty(host->mod_state_path) ? read_whole(host->mod_state_path, &mods_size) : nullptr;
    bool had_mods = mods != nullptr;
    // The guest is frozen: overlays modal, audio paused, game window hidden; the preserve-SDL flag
    // is set only for the window's run and cleared right after it returns.
    g_overlay_modal = true;
    host_audio_pause(true);
    host_sdl_show_window(g_window, false);
    redava_launcher_set_preserve_sdl(1);

    launcher_fill_records(host, true, records);
    char new_rom[kRomPathBytes] = "";
    int answer = g_launcher_run_window(title, &records->settings, &records->config,
                                       not_empty(current_rom) ? current_rom : nullptr, new_rom,
                                       sizeof(new_rom));
    redava_launcher_set_preserve_sdl(0);
    host_report_breadcrumb("in-game launcher: action=%d rom=%s", answer,
                           new_rom[0] ? new_rom : "(unchanged)");
    if (answer != kLauncherAnswerNoWindow)
        launcher_apply_settings(game, &records->settings, host->config_path);
    // Every answer shows the game window again and restores cursor and renderer before the answer
    // is acted on.
    host_sdl_show_window(g_window, true);
    host_sdl_drop_quit_events();
    set_cursor_for_fullscreen();
    if (g_renderer_funcs.Reconfigure) g_renderer_funcs.Reconfigure();

    bool end_loop = false;
    if (answer == kLauncherAnswerQuit) {
        *end_reason = "player quit from the in-game launcher";
        end_loop = true;
    } else if (answer == kLauncherAnswerLaunch) {
        const char *reason = launcher_restart_reason(
            before, current_rom, new_rom, host->mod_state_path, mods, mods_size, had_mods);
        // The self-test forces a restart when nothing else needs one, clearing its variables first
        // so the restarted program does not loop.
        if (!reason && HostGetenv("INGAME_LAUNCHER_SELFTEST_RESTART")) {
            clear_selftest_variables(game);
            reason = "the self-test";
        }
        if (!reason) {
            ApplyLiveSettings(before);
            host_report_breadcrumb("in-game launcher CLOSED - settings applied, guest resuming");
            if (HostGetenv("INGAME_LAUNCHER_SELFTEST")) HandleCommand(kCmdScreenshot, true);
        } else {
            // The ROM to restart with: the new one, else the current one, else empty.
            snprintf(g_relaunch.rom_path, sizeof(g_relaunch.rom_path), "%s",
                     new_rom[0]    ? new_rom
                     : current_rom ? current_rom
                                   : "");
            const char *format = "in-game launcher: %s changed, which a running game cannot "
                                 "take; restarting%s";
            // A different ROM restarts from its beginning, with no resume state.
            if (!strcmp(reason, "a different ROM")) {
                g_relaunch.requested = 1;
                host_report_breadcrumb(format, reason, "");
                end_loop = true;
            } else {
                char cwd[PATH_MAX];
                // The resume path must be absolute because it is passed to the new process; a
                // working folder that cannot be read, or a path that does not fit, means no
                // resume.
                bool have_path =
                    getcwd(cwd, sizeof(cwd)) &&
                    snprintf(g_relaunch.resume_path, sizeof(g_relaunch.resume_path), "%s/%s", cwd,
                             kResumeStatePath) < (int)sizeof(g_relaunch.resume_path);
                if (have_path && save_resume_state(g_relaunch.resume_path)) {
                    g_relaunch.requested = 1;
                    g_relaunch.resume_saved = 1;
                    host_report_breadcrumb(format, reason, " from this moment");
                    end_loop = true;
                } else {
                    // Without a resume state there is no restart: what can be applied live is, and
                    // the rest takes effect at the next start.
                    g_relaunch.resume_path[0] = 0;
                    host_report_breadcrumb("in-game launcher: %s changed but the game could not "
                                           "be saved to restart; it applies next time the game "
                                           "starts",
                                           reason);
                    ApplyLiveSettings(before);
                }
            }
            if (end_loop) *end_reason = "in-game launcher: restarting to apply a setting";
        }
    }
    free(mods);
    free(records);
    free(before);
    // Whatever the answer, audio output and the clock are reset, held keys are held back, and the
    // pause state from before is restored.
    host_audio_reset_output();
    quarnel_desktop_request_clock_reset();
    // A key held as the launcher closes (its RESUME clicked with Ctrl+L
    // still down, Return held on it) reaches the game only once let go.
    host_input_hold_all(host_sdl_keyboard_state());
    g_overlay_modal = false;
    host_audio_pause(g_paused);
    return end_loop;
}

namespace {

// The quoted text written from `*at` on; false when a character would not
// leave room for the terminating NUL (positions 0..8,190 hold characters).
bool write_quoted(char *line, size_t *at, const char *text) {
    // Stops one byte short of kRelaunchLineBytes so the caller's terminating NUL always fits.
    auto put = [&](char c) {
        if (*at >= kRelaunchLineBytes - 1) return false;
        line[(*at)++] = c;
        return true;
    };
    auto put_run = [&](size_t count, char c) {
        for (size_t i = 0; i < count; i++)
            if (!put(c)) return false;
        return true;
    };
    // A space separates this argument from the one before; the first one gets none.
    if (*at > 0 && !put(' ')) return false;
    if (!put('"')) return false;
    for (const char *p = text; *p;) {
        size_t backslashes = 0;
        while (p[backslashes] == '\\') backslashes++;
        char next = p[backslashes];
        bool ok = next == '"' ? put_run(backslashes * 2 + 1, '\\') && put('"')
                  : next == 0 ? put_run(backslashes * 2, '\\')
                              : put_run(backslashes, '\\') && put(next);
        if (!ok) return false;
        p += backslashes + (next ? 1 : 0);
    }
    return put('"');
}

} // namespace

bool AppendQuoted(char *line, size_t *length, const char *text) {
    size_t at = *length;
    bool fits = write_quoted(line, &at, text);
    if (fits) *length = at;
    // On failure the NUL goes back at the old length, cutting off the partial argument written.
    line[*length] = 0; // a text that does not fit leaves the line as it was
    return fits;
}

// Returns 1 when the new process started and 0 otherwise; the quoted line must hold the whole
// command or nothing is started, and it is the text printed when the start fails.
int quarnel_host_relaunch(int argc, const char *const *argv) {
    char exe[kRomPathBytes];
    if (!quarnel_exe_path(exe, sizeof(exe))) {
        printf("[relaunch] cannot determine this executable's path\n");
        return 0;
    }
    char *line = (char *)malloc(kRelaunchLineBytes);
    // argc + 2 slots: the executable, the arguments, and a null end that calloc leaves.
    const char **vector = (const char **)calloc((size_t)argc + 2, sizeof(const char *));
    bool ok = line && vector;
    size_t length = 0;
    if (ok) {
        line[0] = 0;
        ok = AppendQuoted(line, &length, exe);
        vector[0] = exe;
    }
    for (int i = 0; ok && i < argc; i++) {
        // A null argument stops the loop and nothing is started.
        ok = argv[i] && AppendQuoted(line, &length, argv[i]);
        vector[i + 1] = argv[i];
    }
    int started = 0;
    if (ok) {
        fflush(stdout);
        fflush(stderr);
        int error = platform_start_process(vector);
        if (error == 0)
            started = 1;
        else
            printf("[relaunch] CreateProcess failed (%lu): %s\n", (unsigned long)error, line);
    }
    free(vector);
    free(line);
    return started;
}

bool launcher_restart(const char *config_path) {
    if (!g_relaunch.requested) return false;
    // At most seven entries are used: the no-launcher flag, two pairs of optional flags and the
    // ROM pair.
    const char *argv[8];
    int argc = 0;
    argv[argc++] = "--no-launcher";
    if (config_path) {
        argv[argc++] = "--config";
        argv[argc++] = config_path;
    }
    if (g_relaunch.resume_saved) {
        argv[argc++] = "--resume-state";
        argv[argc++] = g_relaunch.resume_path;
    }
    argv[argc++] = "--rom";
    argv[argc++] = g_relaunch.rom_path;
    return quarnel_host_relaunch(argc, argv) == 1;
}

bool launcher_is_restart_resume_file(const char *path) {
    struct stat given, own;
    // The same file is recognised by device and inode, so any path naming the restart's own resume
    // state matches, and only a regular file counts.
    return path && stat(path, &given) == 0 && stat(kResumeStatePath, &own) == 0 &&
           S_ISREG(given.st_mode) && given.st_dev == own.st_dev && given.st_ino == own.st_ino;
}

void launcher_note_played_image(const uint8_t *image, size_t size) {
    // Used by played_game_record, so it must run before a resume state is saved or checked.
    g_played_image_crc = crc32_compute(image, size);
}

LauncherResumeFit launcher_resume_state_fits(char *taken_saves, size_t size) {
    if (size) taken_saves[0] = 0;
    char taken[kResumeRecordBytes] = {0}, here[kResumeRecordBytes];
    FILE *file = platform_open_regular(kResumeRecordPath);
    // No record (ENOENT) counts as fitting; any other open failure leaves its reason in errno.
    if (!file) return errno == ENOENT ? kResumeStateFits : kResumeStateRecordUnreadable;
    size_t length = fread(taken, 1, sizeof(taken) - 1, file);
    // EIO stands in when the stream reports an error but errno is zero.
    const int error = ferror(file) ? (errno ? errno : EIO) : 0;
    fclose(file);
    if (error) {
        errno = error;
        return kResumeStateRecordUnreadable;
    }
    taken[length] = 0;
    // Fits only when the record matches this process's image CRC and save folder exactly;
    // otherwise the recorded save folder is copied out for the caller.
    if (played_game_record(here, sizeof(here)) && !strcmp(taken, here)) return kResumeStateFits;
    const char *saves = strstr(taken, "\nsaves ");
    if (saves && size) {
        saves += strlen("\nsaves ");
        snprintf(taken_saves, size, "%.*s", (int)strcspn(saves, "\n"), saves);
    }
    return kResumeStateOtherEdition;
}

// Only the record is removed; the resume state file itself is left.
void launcher_forget_resume_record(void) {
    remove(kResumeRecordPath);
}
