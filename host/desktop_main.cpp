// The desktop program's start-up and shutdown: quarnel_desktop_main and the
// host services that go with it (see desktop_host.h).
//
// Steps whose services come with later parts of the host are kept as marked
// call sites in their place in the order: the save-state browser's
// thumbnail files.
#include "host/desktop_host.h"

#include "console/cart_load.h"
#include "console/msu1.h"
#include "host/audio_output.h"
#include "host/config.h"
#include "host/frame_dump.h"
#include "host/gamepad_input.h"
#include "host/host_args.h"
#include "host/host_commands.h"
#include "host/host_input.h"
#include "host/host_keys.h"
#include "host/host_main.h"
#include "host/host_paths.h"
#include "host/host_report.h"
#include "host/instance_lock.h"
#include "host/keybinds.h"
#include "host/launcher_handoff.h"
#include "host/leftover_temporaries.h"
#include "host/main_loop.h"
#include "host/mod_start.h"
#include "host/overlay_loops.h"
#include "host/overlay_selftest.h"
#include "host/post_mortem.h"
#include "host/rom_resolve.h"
#include "host/sdl_gamepad.h"
#include "host/sdl_platform.h"
#include "host/sdl_renderer.h"
#include "host/test_script.h"
#include "host/video_output.h"
#include "host/window_layout.h"
#include "mods/mod_catalog.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "platform/platform_process.h"
#include "presentation/opengl_renderer.h"
#include "presentation/overlays.h"
#include "presentation/runahead.h"
#include "runtime/battery_ram.h"
#include "runtime/common_rtl.h"
#include "runtime/save_paths.h"
#include "runtime/state_snapshot.h"
#include "runtime/tier2_capture.h"
#include "runtime/util.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

SpcPlayer *g_spc_player;
int g_mixer_volume = 128;

namespace {

enum { kRomPathSize = 1024, kModStatePathSize = 1100, kStdioBufferSize = 4096 };

const DesktopGameHost *g_game;
char g_window_title[128];
char g_launcher_title[160];
const char *g_program_path;
const char *g_active_config_file;
uint8_t g_rom_sha256[32];
uint32_t g_rom_crc32;
bool g_rom_identity_ok;
bool g_mods_ready;
bool g_mods_committed; // the game plays with the mods
char g_mod_state_path[kModStatePathSize];
char g_rom_path_buffer[kRomPathSize];
const char *g_rom_path;
char g_stdout_buffer[kStdioBufferSize], g_stderr_buffer[kStdioBufferSize];
uint32_t g_win_flags = kHostWindowResizable;
bool g_fullscreen_changed, g_volume_changed;
// Autosave's slot 0 could not be loaded, nor its bytes kept: it is not
// written over at the end of the run.
bool g_autosave_slot_kept;

bool not_empty(const char *text) {
    return text && *text;
}

void fill_titles(const DesktopGameHost *game) {
    if (not_empty(game->window_title))
        snprintf(g_window_title, sizeof(g_window_title), "%s", game->window_title);
    else
        snprintf(g_window_title, sizeof(g_window_title), "%s (Recompiled)", game->display_name);
    if (not_empty(game->launcher_title))
        snprintf(g_launcher_title, sizeof(g_launcher_title), "%s", game->launcher_title);
    else
        snprintf(g_launcher_title, sizeof(g_launcher_title), "%s \xE2\x80\x94 Launcher",
                 game->display_name);
}

bool file_opens(const char *path) {
    FILE *file = platform_open_regular(path);
    if (!file) return false;
    fclose(file);
    return true;
}

bool hex_digits(const char *text, size_t count) {
    if (!text || strlen(text) != count) return false;
    for (size_t i = 0; i < count; i++)
        if (!isxdigit((unsigned char)text[i])) return false;
    return true;
}

int hex_value(char digit) {
    return isdigit((unsigned char)digit) ? digit - '0' : tolower((unsigned char)digit) - 'a' + 10;
}

// Step 12: the expected digests, when both texts are well formed.
void read_rom_identity(const DesktopGameHost *game) {
    g_rom_identity_ok = hex_digits(game->rom_sha256_hex, 64) && hex_digits(game->rom_crc32_hex, 8);
    if (!g_rom_identity_ok) return;
    for (int i = 0; i < 32; i++)
        g_rom_sha256[i] = (uint8_t)(hex_value(game->rom_sha256_hex[i * 2]) << 4 |
                                    hex_value(game->rom_sha256_hex[i * 2 + 1]));
    g_rom_crc32 = (uint32_t)strtoul(game->rom_crc32_hex, nullptr, 16);
}

bool write_text_file(const char *path, const char *text) {
    // Quiet: a failure here is followed by the try beside the program, and
    // named by its own line.
    return platform_save_file_step(path, text, strlen(text), -1, kPlatformSaveQuiet) ==
           kPlatformSaveDone;
}

// Step 4: the folder the configuration lives in.
void anchor_config_folder(const DesktopGameHost *game) {
    bool anchored = quarnel_anchor_to_exe_dir();
    if (!anchored) {
        char folder[kRomPathSize];
        if (getcwd(folder, sizeof(folder))) {
            for (int level = 0; level <= 2; level++) {
                char candidate[kRomPathSize + 16];
                snprintf(candidate, sizeof(candidate), "%s/config.ini", folder);
                if (file_opens(candidate)) {
                    if (level > 0) {
                        printf("Found config.ini in %s\n", folder);
                        if (chdir(folder) != 0) printf("Warning: could not chdir to %s\n", folder);
                    }
                    break;
                }
                char *cut = strrchr(folder, '/');
                char *cut_back = strrchr(folder, '\\');
                if (cut_back > cut) cut = cut_back;
                if (!cut || cut == folder) break;
                *cut = 0;
            }
        }
    }
    // The instance lock comes before the program's first write in its
    // folder: an instance that starts while another tidies the folder waits
    // for it here.
    host_instance_lock_take();
    // Only a missing file is replaced by the defaults: a player's file that
    // exists but cannot be read is named and left as it is, and the game
    // runs with the default settings in memory.
    FILE *existing = platform_open_regular("config.ini");
    int open_error = existing ? 0 : errno;
    if (existing) fclose(existing);
    if (open_error && open_error != ENOENT) {
        if (platform_first_report("config.ini", open_error))
            printf("[config.ini] Cannot read config.ini (%s); using the default settings and "
                   "leaving the file untouched\n",
                   platform_open_error_text(open_error));
    } else if (open_error == ENOENT) {
        static char state_menu_text[2112];
        const char *text = host_default_config_text(game, state_menu_text, sizeof(state_menu_text));
        if (write_text_file("config.ini", text)) {
            printf("[config.ini] Generated config.ini in the anchored directory\n");
        } else {
            const char *slash = g_program_path ? strrchr(g_program_path, '/') : nullptr;
            size_t length = slash ? (size_t)(slash - g_program_path) : 0;
            if (length >= 1 && length <= 1011) {
                char folder[1012], path[1024];
                memcpy(folder, g_program_path, length);
                folder[length] = 0;
                snprintf(path, sizeof(path), "%s/config.ini", folder);
                // That folder becomes the program's: its lock is held
                // before the write, and the working folder's again when
                // the program stays there after all.
                host_instance_lock_take_in(folder);
                if (write_text_file(path, text)) {
                    printf("[config.ini] Generated %s\n", path);
                    if (chdir(folder) != 0) {
                        printf("Warning: could not chdir to %s\n", folder);
                        host_instance_lock_take_in(nullptr);
                    }
                } else {
                    printf("Warning: could not write default config.ini to %s (%s)\n", path,
                           platform_open_error_text(errno ? errno : EIO));
                    host_instance_lock_take_in(nullptr);
                }
            }
        }
    }
    char cwd[kRomPathSize];
    host_report_breadcrumb("config dir anchored: %s (exe-dir anchor: %s)",
                           getcwd(cwd, sizeof(cwd)) ? cwd : "(unknown)",
                           anchored ? "ok" : "declined");
}

// Step 7 (KEYMAP_DUMP): which of a few likely keys each host command is
// bound to.
void dump_key_map(void) {
    static const struct {
        const char *name;
        int command;
    } kCommands[] = {{"VolumeUp", kCmdVolumeUp},
                     {"VolumeDown", kCmdVolumeDown},
                     {"SaveStateMenu", kCmdSaveStateMenu},
                     {"Rewind", kCmdRewind},
                     {"Screenshot", kCmdScreenshot},
                     {"DisplayPerf", kCmdDisplayPerf},
                     {"Pause", kCmdPause},
                     {"Reset", kCmdReset},
                     {"OpenLauncher", kCmdOpenLauncher}};
    static const char *const kKeys[] = {"Keypad +", "Keypad -", "F11", "F12", "f", "p",
                                        "=",        "-",        "F7",  "F8",  "r", "l"};
    static const struct {
        const char *prefix;
        int flags;
    } kModifiers[] = {{"", 0}, {"Shift+", kHostKeyShift}, {"Ctrl+", kHostKeyCtrl}};
    for (const auto &command : kCommands) {
        char found[64] = "(unbound among the probed keys)";
        for (const char *key : kKeys) {
            int32_t keycode = host_keys_keycode_from_name(key);
            for (const auto &modifier : kModifiers)
                if (keycode && FindCmdForSdlKey(keycode, host_sdl_modifier_state(modifier.flags)) ==
                                   command.command)
                    snprintf(found, sizeof(found), "%s%s", modifier.prefix, key);
        }
        printf("[keymap] %s = %s\n", command.name, found);
    }
}

void rewrite_config(void) {
    WriteConfigFile(g_active_config_file);
}

// Steps 5 to 8: reading the configuration.
void read_configuration(const DesktopGameHost *game, const HostArgs &args) {
    if (game->state_menu) ConfigUseStateMenuDefaults();
    if (game->ingame_launcher) ConfigUseInGameLauncherDefaults();
    ParseConfigFile(args.config_path);
    g_active_config_file = args.config_path;
    if (game->rewind_offered) ConfigEnableRewindKeys();
    if (game->on_config_loaded) game->on_config_loaded();
    if (g_config.Volume < 0) g_config.Volume = 0;
    if (g_config.Volume > 100) g_config.Volume = 100;
    g_mixer_volume = (g_config.Volume * 128 + 50) / 100;
    if (HostGetenv("KEYMAP_DUMP")) dump_key_map();
    if (ConfigKeyMapMigrated()) {
        host_report_breadcrumb("config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to "
                               "Keypad + / Keypad - (rewriting config.ini)");
        rewrite_config();
    }
    if (ConfigDeadzoneMigrated()) {
        host_report_breadcrumb("config: GamepadDeadzone moved from the former default 10000 (30%%) "
                               "to %d (10%%) (rewriting config.ini)",
                               3277);
        rewrite_config();
    }
    host_report_breadcrumb("config parsed: output=%d new_renderer=%d scale=%d fullscreen=%d "
                           "audio=%d freq=%d samples=%d",
                           g_config.OutputMethod, g_config.NewRenderer, g_config.WindowScale,
                           g_config.Fullscreen, g_config.EnableAudio, g_config.AudioFreq,
                           g_config.AudioSamples);
}

// The mods folder of a game that has mods: "mods/preloaded" beside the
// program, or in the working folder with a config file named on the command
// line. False when the game has none or the path does not fit.
bool mods_folder(const DesktopGameHost *game, const HostArgs &args, char *folder, size_t size) {
    if (!not_empty(game->game_id)) return false;
    if (!args.config_path) return quarnel_exe_dir_path("mods/preloaded", folder, size);
    snprintf(folder, size, "mods/preloaded");
    return true;
}

// Step 11: the mod catalog beside the executable (or the working directory
// with --config).
void open_mods(const DesktopGameHost *game, const HostArgs &args) {
    char folder[kRomPathSize];
    if (!mods_folder(game, args, folder, sizeof(folder))) return;
    if (snes_mod_runtime_initialize_c(folder, game->game_id,
                                      game->rom_sha256_hex ? game->rom_sha256_hex : "")) {
        g_mods_ready = true;
        snprintf(g_mod_state_path, sizeof(g_mod_state_path), "%s/state.toml", folder);
    } else {
        printf("mods: unavailable: %s\n", snes_mod_runtime_last_error_c());
    }
}

// Step 13: the default ROM beside the executable, else in the working folder.
bool find_default_rom(const DesktopGameHost *game, char *out, size_t size) {
    if (!not_empty(game->rom_filename)) return false;
    if (quarnel_exe_dir_path(game->rom_filename, out, size) && file_opens(out)) return true;
    if (file_opens(game->rom_filename)) {
        snprintf(out, size, "%s", game->rom_filename);
        return true;
    }
    return false;
}

bool launcher_switched_off(const HostArgs &args) {
    const char *driver = getenv("SDL_VIDEODRIVER");
    const char *no_launcher = getenv("QUARNEL_NO_LAUNCHER");
    return args.script_path || args.framedump_dir || args.paused ||
           (driver && !strcmp(driver, "dummy")) || args.no_launcher || not_empty(no_launcher);
}

void print_ownership_usage(const DesktopGameHost *game) {
    quarnel_host_args_usage(g_program_path, nullptr);
    fprintf(stderr, "\nYou must legally own a copy of %s.\n", game->display_name);
}

LauncherHostState launcher_host_state(void) {
    LauncherHostState state = {};
    state.game = g_game;
    state.config_path = g_active_config_file;
    state.rom_crc32 = g_rom_crc32;
    state.rom_identity_ok = g_rom_identity_ok;
    state.rom_sha256 = g_rom_sha256;
    state.mods_ready = g_mods_ready;
    state.mod_state_path = g_mods_ready ? g_mod_state_path : nullptr;
    return state;
}

// Steps 14 and 15: the ROM to play. kLauncherGoOn when one was chosen, else
// the exit code to end with.
int choose_rom(const DesktopGameHost *game, const HostArgs &args) {
    char default_rom[kRomPathSize];
    bool have_default = !args.rom_path && find_default_rom(game, default_rom, sizeof(default_rom));
    bool skip_launcher = launcher_switched_off(args);
    if (!args.launcher && !skip_launcher) {
        if (args.rom_path) skip_launcher = true;
        char cached[kRomPathSize];
        if (!skip_launcher && g_config.SkipLauncher &&
            quarnel_rom_cache_read(cached, sizeof(cached)) && file_opens(cached)) {
            snprintf(g_rom_path_buffer, sizeof(g_rom_path_buffer), "%s", cached);
            host_report_breadcrumb("launcher skipped (SkipLauncher=1, cached rom)");
            return kLauncherGoOn;
        }
    }
    const char *named = args.rom_path ? args.rom_path : have_default ? default_rom : nullptr;
    if (!skip_launcher) {
        char cached[kRomPathSize];
        const char *initial = named;
        if (!initial && quarnel_rom_cache_read(cached, sizeof(cached))) initial = cached;
        LauncherHostState state = launcher_host_state();
        bool chosen = false;
        int code = launcher_run_at_startup(&state, g_launcher_title, initial, g_rom_path_buffer,
                                           sizeof(g_rom_path_buffer), &chosen);
        if (code != kLauncherGoOn || chosen) return code;
    }
    char *vector[3] = {(char *)(g_program_path ? g_program_path : "quarnel"), nullptr, nullptr};
    int count = 1;
    if (named) vector[count++] = (char *)named;
    if (quarnel_launcher_resolve_rom_sha256(count, vector, g_rom_path_buffer,
                                            sizeof(g_rom_path_buffer),
                                            g_rom_identity_ok ? g_rom_sha256 : nullptr))
        return kLauncherGoOn;
    print_ownership_usage(game);
    return 1;
}

void check_debug_port(void) {
    const char *port = getenv("QUARNEL_DEBUG_PORT");
    if (!not_empty(port)) return;
    char *end = nullptr;
    long value = strtol(port, &end, 0);
    if (*end != 0 || value < 1 || value > 65535)
        printf("[main] Ignoring invalid QUARNEL_DEBUG_PORT='%s'\n", port);
}

// Step 18: settings held to what the host can use. (The widescreen margin
// was set with the frame size.)
void settle_settings(void) {
    gamepad_slots_clear();
    g_ppu_render_flags = (g_config.NoSpriteLimits ? 8u : 0u) | (g_config.NewRenderer ? 1u : 0u);
    if (g_config.Fullscreen == 1 || g_config.Fullscreen == 2) g_win_flags |= kHostWindowFullscreen;
    // The window's scale is held to 10 for the run (host_video_fit_window);
    // the setting keeps what the file says.
    if (g_config.WindowScale == 0) g_config.WindowScale = 2;
    if (g_config.AudioFreq < 11025 || g_config.AudioFreq > 48000) g_config.AudioFreq = 44100;
    if (g_config.AudioChannels != 1 && g_config.AudioChannels != 2) g_config.AudioChannels = 2;
    if (g_config.AudioSamples == 0 || (g_config.AudioSamples & (g_config.AudioSamples - 1)))
        g_config.AudioSamples = 2048;
}

void choose_backend(void) {
    RendererApply(RendererChoice());
    if (g_config.OutputMethod == 2) {
        g_win_flags |= kHostWindowOpenGL;
        quarnel_opengl_set_vsync(host_video_vsync_request());
        OpenGLRenderer_Create(&g_renderer_funcs);
    } else {
        SdlRenderer_Create(&g_renderer_funcs);
    }
}

const char *backend_name(void) {
    if (g_config.OutputMethod == 2) return "opengl";
    return SdlRenderer_IsSoftware() ? "sdl-software" : "sdl";
}

// Steps 23-24: the machine over the ROM image, or over the image of the
// enabled mod edition. The committed mods' plugins are activated just before
// the cartridge is loaded, so that the battery RAM an activation function
// asks for reaches the cartridge loader.
void build_machine(const DesktopGameHost *game) {
    size_t size = 0;
    uint8_t *image = (uint8_t *)platform_read_file(g_rom_path, &size);
    if (!image) Die("unable to load rom");
    host_report_breadcrumb("rom loaded: %u bytes", (unsigned)size);
    // An empty file is no cartridge: without this check the machine would
    // start with an empty cartridge and write its battery RAM over save.srm.
    if (size == 0) {
        cart_image_size_ok(0);
        host_report_breadcrumb("SnesInit: %s", "FAILED");
        Die("unable to load rom");
    }
    if (game->on_rom_loaded) game->on_rom_loaded(image, (uint32_t)size);
    RtlRegisterGame(game->game_info);
    if (g_mods_committed) {
        size_t edition_size = 0;
        uint8_t *edition = host_mods_edition(game->game_info, image, (size_t)size, &edition_size);
        if (edition) {
            free(image);
            image = edition;
            size = edition_size;
        }
    }
    msu1_set_rom_path(g_rom_path);
    if (g_mods_committed) snes_mod_runtime_activate_plugins_c();
    launcher_note_played_image(image, (size_t)size);
    Snes *snes = SnesInit(image, (int)size);
    host_report_breadcrumb("SnesInit: %s", snes ? "ok" : "FAILED");
    if (!snes) Die("unable to load rom");
    free(image);
}

// Autosave's slot 0. A slot that is there but cannot be loaded (damaged,
// another game's, unreadable) is written over at the end of the run only
// once its bytes are kept in a copy beside it; when no copy can be made it
// is not written over at all. A line says which. A slot the player may not
// write is not copied either: it is never written over, and the end of the
// run names it (autosave_at_exit). A link to a file not there yet is no
// slot yet: the save at the end of the run makes it.
void restore_autosave(void) {
    if (RtlSaveLoad(0, 0)) {
        host_after_state_restored();
        return;
    }
    char path[kRtlSavePathSize];
    struct stat info;
    const int length = RtlSaveSlotPath(0, path, sizeof(path));
    if (length <= 0 || length >= (int)sizeof(path) || stat(path, &info) != 0) return; // none yet
    std::string bytes;
    char copy[kRtlSavePathSize + 32];
    const bool read = platform_read_regular(path, &bytes);
    if (read && !platform_may_replace(path)) return;
    if (read &&
        platform_keep_copy(path, bytes.data(), bytes.size(), "unreadable", copy, sizeof(copy))) {
        // Slots are named from 1 wherever a player reads them, as the
        // save-state browser numbers them: Autosave's file is slot 1.
        printf("Autosave: %s cannot be loaded; its bytes are kept in %s, and slot 1 is written "
               "anew at the end of the run\n",
               path, copy);
        return;
    }
    printf("Autosave: %s cannot be loaded and no copy of it can be kept (%s); it is not written "
           "over at the end of the run\n",
           path, platform_open_error_text(errno));
    g_autosave_slot_kept = true;
}

// Step 29: autosave's slot 0, then the resume state named on the command
// line. Once loaded it is deleted only when it is the restart's own file: a
// slot or any other state the player named stays.
void restore_saved_states(const HostArgs &args) {
    if (g_config.Autosave) restore_autosave();
    const char *resume = args.resume_state_path;
    if (!resume) return;
    const bool restart_file = launcher_is_restart_resume_file(resume);
    char taken[kRtlSaveRootSize];
    const LauncherResumeFit fit =
        restart_file ? launcher_resume_state_fits(taken, sizeof(taken)) : kResumeStateFits;
    if (fit == kResumeStateRecordUnreadable) {
        // Which edition the state belongs to is unknown: it is not loaded,
        // and kept for a later start that can read its record.
        printf("in-game launcher: the record of the resume state %s cannot be read (%s); the "
               "state is kept and not loaded\n",
               resume, platform_open_error_text(errno));
        host_report_breadcrumb("resume state %s: %s", "not loaded (record unreadable, kept)",
                               resume);
        return;
    }
    if (fit == kResumeStateOtherEdition) {
        // The state carries the battery RAM of the edition it was taken in:
        // loaded here it would be written over this edition's battery save.
        printf("in-game launcher: the resume state was taken in another edition of the game (its "
               "battery RAM belongs in %s); this one starts from its own battery save in %s, not "
               "from that moment\n",
               taken[0] ? taken : "an unknown save folder", RtlSaveRoot());
        host_report_breadcrumb("resume state %s: %s", "not loaded (another edition)", resume);
        remove(resume);
        launcher_forget_resume_record();
        return;
    }
    if (RtlLoadSnapshot(resume)) {
        host_after_state_restored();
        host_report_breadcrumb("resume state %s: %s", "loaded", resume);
        if (restart_file) {
            remove(resume);
            launcher_forget_resume_record();
        }
    } else {
        host_report_breadcrumb("resume state %s: %s", "FAILED to load (kept)", resume);
    }
}

// Autosave's slot 0 at the end of the run. A slot the player may not write
// (read-only, a FIFO, a link into a folder that refuses it) gets only the
// line of every writer of a player's file, not the save's own lines.
void autosave_at_exit(void) {
    char path[kRtlSavePathSize];
    const int length = RtlSaveSlotPath(0, path, sizeof(path));
    if (length > 0 && length < (int)sizeof(path) &&
        (!RtlEnsureSaveDir() || !platform_may_replace(path))) {
        platform_report_not_saved(path, errno);
        return;
    }
    snes_savestate_save_slot(0);
}

// Shutdown steps 1 to 4.
void shut_down(const DesktopGameHost *game, const char *reason) {
    host_loop_finish();
    host_report_breadcrumb("exit: %s after %u frames", reason, host_loop_frame_count());
    if (g_config.Autosave && !g_autosave_slot_kept) autosave_at_exit();
    if (g_volume_changed || g_fullscreen_changed) rewrite_config();
    RtlWriteSram();
    snes_rewind_shutdown();
    snes_runahead_shutdown();
    host_video_shutdown();
    if (game->on_shutdown) game->on_shutdown();
    host_audio_close();
    CloseAllGamepads();
    if (g_renderer_funcs.Destroy) g_renderer_funcs.Destroy();
    host_sdl_destroy_window(g_window);
    g_window = nullptr;
    host_sdl_quit();
}

int run(const DesktopGameHost *game, int argc, char **argv) {
    // Step 2: the crash handlers (abort, fatal faults, the report at exit)
    // and buffered standard streams; the crash-report service starts right
    // after the command line is read. (The system's
    // crash and critical-error boxes of other platforms have no counterpart
    // to switch off here.)
    post_mortem_install();
    // Closing the terminal the game was started from ends it as a terminate
    // request does: with its shutdown (Autosave, battery RAM, settings).
    platform_hangup_as_terminate();
    // A reader of the output that goes away (`| head`, a closed terminal
    // behind `| tee`) makes a line's write fail, and nothing more.
    platform_ignore_broken_pipe();
    fflush(stdout);
    fflush(stderr);
    setvbuf(stdout, g_stdout_buffer, _IOFBF, sizeof(g_stdout_buffer));
    setvbuf(stderr, g_stderr_buffer, _IOFBF, sizeof(g_stderr_buffer));

    // Step 3: the command line. It is read before the crash-report service
    // leaves its first line, so that --help and a bad command line start with
    // the usage or the error.
    g_program_path = argc > 0 ? argv[0] : nullptr;
    HostArgs args;
    bool parsed = quarnel_host_args_parse(&argc, &argv, &args);
    if (parsed && args.help) quarnel_host_args_usage(g_program_path, nullptr);
    host_report_init(game->display_name, game->version ? game->version : "dev");
    if (!parsed) return 2;
    if (args.help) return 0;
    if (!quarnel_host_args_reject_unknown(argc, argv, g_program_path, nullptr)) return 2;
    // A window no one can see is no start: without a display the program
    // ends here, before it writes a file of its own, whether the launcher or
    // the game would open the window.
    if (!host_sdl_display_opens()) return 1;

    if (!args.config_path) anchor_config_folder(game);
    char mods[kRomPathSize];
    host_remove_leftover_temporaries(mods_folder(game, args, mods, sizeof(mods)) ? mods : nullptr);
    read_configuration(game, args);
    PadGestureConfigure(&g_rewind_gesture, g_config.RewindGesture, "Select+R3", "Rewind",
                        "RewindGesture");
    if (game->ingame_launcher)
        PadGestureConfigure(&g_launcher_gesture, g_config.LauncherGesture, "Select+L3", "Launcher",
                            "LauncherGesture");
    tier2_capture_configure(args.expose_coverage_mod ? 1 : g_config.ExposeCoverageMod,
                            g_config.CoverageCapture, args.coverage_capture);
    open_mods(game, args);
    read_rom_identity(game);
    int chosen = choose_rom(game, args);
    if (chosen != kLauncherGoOn) return chosen;

    g_rom_path = g_rom_path_buffer;
    host_report_breadcrumb("rom resolved: %s", g_rom_path);
    // A selection that cannot be committed is named and the game plays
    // without mods; the in-game launcher still offers them to resolve it.
    g_mods_committed = g_mods_ready && host_mods_commit(g_rom_path);
    check_debug_port();
    settle_settings();

    if (!host_sdl_init()) {
        host_report_breadcrumb("SDL_Init FAILED: %s", host_sdl_error());
        printf("Failed to init SDL: %s\n", host_sdl_error());
        return 1;
    }
    // Sound off needs no sound driver; with sound on, one that cannot start
    // is a missing sound device.
    if (g_config.EnableAudio && !host_audio_start_driver()) return 1;
    host_report_breadcrumb("SDL init ok: video=%s audio=%s", host_sdl_video_driver(),
                           host_sdl_audio_driver());
    host_report_refresh_facts(); // what a crash report shows, now with SDL's drivers
    keybinds_init(g_program_path);
    keybinds_report_clashes(); // with the key map and the players' sources read
    int width, height;
    host_video_fit_window(nullptr, &width, &height);
    choose_backend();
    build_machine(game); // with the mods' plugins activated (step 24)

    // Step 24: frame blending and run-ahead.
    FrameBlendConfigure();
    snes_runahead_set_frames(g_config.RunAhead);
    snes_runahead_configure();
    g_config.RunAhead = 0;

    g_window = host_sdl_create_window(g_window_title, width, height, g_win_flags);
    if (!g_window) {
        host_report_breadcrumb("SDL_CreateWindow FAILED: %s", host_sdl_error());
        printf("Failed to create window: %s\n", host_sdl_error());
        return 1;
    }
    host_sdl_install_hit_test(g_window);
    host_report_breadcrumb("window created: %dx%d flags=0x%x", width, height, g_win_flags);
    if (!g_renderer_funcs.Initialize(g_window)) {
        host_report_breadcrumb("renderer init FAILED (output_method=%d)", g_config.OutputMethod);
        return 1;
    }
    host_report_breadcrumb("renderer initialized: %s", backend_name());

    // Step 26: the audio lock exists from process start.
    if (game->create_spc_player) {
        g_spc_player = game->create_spc_player();
        if (g_spc_player) {
            if (g_spc_player->initialize) g_spc_player->initialize(g_spc_player);
            host_report_breadcrumb("SPC player initialized");
        }
    }
    // Step 27: the audio device, paused until the main loop's first
    // iteration.
    if (!g_config.EnableAudio)
        host_report_breadcrumb("audio disabled in config");
    else if (!host_audio_open(g_config.AudioFreq, g_config.AudioSamples))
        return 1;

    memset(g_my_pixels, 0, sizeof(g_my_pixels));
    MkDir("saves");
    RtlReadSram();
    OverlaySelftestConfigure();
    OpenAllGamepads();
    restore_saved_states(args);
    host_commands_reset();
    host_input_reset();
    if (args.script_path && !ScriptLoad(args.script_path)) return 2;
    if (args.framedump_dir) FrameDump_Init(args.framedump_dir);
    // The filmstrip snapshots only for a game that offers rewind, with the
    // setting on; otherwise it keeps no ring at all.
    snes_rewind_set_defaults(game->rewind_offered && g_config.Rewind.Enabled, g_config.Rewind.Depth,
                             g_config.Rewind.Interval);
    RtlEnableExtendedFrameTiming();
    snes_runahead_set_capture(RunaheadCapture);

    host_loop_prepare(game, host_audio_is_open());
    snes_rewind_configure();
    const char *osd_fps = HostGetenv("OSD_FPS");
    if ((osd_fps && strtol(osd_fps, nullptr, 0) != 0) || g_config.DisplayPerfInTitle)
        snes_osd_set_fps_visible(1);
    snes_savestate_menu_set_compose(ComposeStateThumbnail);
    host_report_refresh_facts(); // the libraries the window and sound loaded
    host_report_breadcrumb("entering main loop");
    const char *reason = host_loop_run();

    shut_down(game, reason);
    if (g_relaunch.requested) {
        if (!launcher_restart(g_active_config_file)) {
            host_report_breadcrumb("in-game launcher: restart FAILED; start the game again");
            return 1;
        }
        host_report_breadcrumb("in-game launcher: restarted");
    }
    return g_script_failed ? 3 : 0;
}

} // namespace

int quarnel_desktop_main(const DesktopGameHost *game, int argc, char **argv) {
    if (!game || !game->game_info || !game->display_name) {
        fputs("quarnel_desktop_main: descriptor needs display_name and game_info\n", stderr);
        return 2;
    }
    g_game = game;
    fill_titles(game);
    host_video_setup(game);
    quarnel_opengl_set_viewport(game->viewport);
    int code = run(game, argc, argv);
    fflush(stdout);
    fflush(stderr);
    return code;
}

const char *HostGetenv(const char *name) {
    char variable[96];
    snprintf(variable, sizeof(variable), "QUARNEL_%s", name);
    const char *value = getenv(variable);
    if (not_empty(value)) return value;
    if (g_game && not_empty(g_game->env_prefix)) {
        snprintf(variable, sizeof(variable), "%s_%s", g_game->env_prefix, name);
        value = getenv(variable);
        if (not_empty(value)) return value;
    }
    return nullptr;
}

int MkDir(const char *path) {
    return platform_make_folder(path) ? 0 : -1;
}

void quarnel_desktop_request_clock_reset(void) {
    host_loop_request_clock_reset();
}

void quarnel_desktop_set_widescreen(int on) {
    g_config.Widescreen = on != 0;
    rewrite_config();
}

bool quarnel_desktop_open_ingame_launcher(const char **end_reason) {
    LauncherHostState state = launcher_host_state();
    return launcher_run_in_game(&state, g_launcher_title, g_rom_path, end_reason);
}

const DesktopGameHost *quarnel_desktop_game(void) {
    return g_game;
}

const char *quarnel_desktop_window_title(void) {
    return g_window_title;
}

void host_change_volume(int delta) {
    int volume = g_config.Volume + delta;
    g_config.Volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    g_mixer_volume = (g_config.Volume * 128 + 50) / 100;
    snes_osd_note_volume(g_config.Volume);
    g_volume_changed = true;
}

void host_mark_fullscreen_changed(void) {
    g_fullscreen_changed = true;
}

const char *host_default_config_text(const DesktopGameHost *game, char *buffer, int size) {
    if (game->default_config_text) return game->default_config_text;
    if (game->state_menu && ConfigStateMenuDefaultText(buffer, size)) return buffer;
    return kDefaultConfigIniContent;
}
