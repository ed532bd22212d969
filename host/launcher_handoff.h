// The host's side of the launcher: filling the launcher's configuration and
// settings records from the game descriptor and g_config, applying the
// edited settings back, the launcher run at start-up and the in-game
// launcher, the settings a running game takes at once (ApplyLiveSettings),
// and the restart of the program with a resume state for those it cannot.
#pragma once

#include "host/config.h"
#include "launcher/launcher_records.h"

#include <stddef.h>
#include <stdint.h>

struct DesktopGameHost;

// What the host knows when it fills the records.
struct LauncherHostState {
    const DesktopGameHost *game;
    const char *config_path; // the --config path, or null
    uint32_t rom_crc32;
    bool rom_identity_ok;
    const uint8_t *rom_sha256; // 32 bytes
    bool mods_ready;
    const char *mod_state_path; // the mod selection file; null or empty: none
};

// One launcher run's records and the texts they point into.
struct LauncherRecords {
    RedavaLauncherCConfig config;
    RedavaLauncherCSettings settings;
    // The settings of a freshly generated config.ini (the config record's
    // default_settings): what Restore Defaults puts back.
    RedavaLauncherCSettings default_settings;
    char region[64];
};

// The launcher's window call; tests replace it with scripted answers.
typedef int (*LauncherRunWindowFn)(const char *title, RedavaLauncherCSettings *settings,
                                   const RedavaLauncherCConfig *config, const char *rom_path,
                                   char *rom_out, size_t rom_out_size);
extern LauncherRunWindowFn g_launcher_run_window;

// Zeroes and fills both records (the in-game launcher passes in_game). A
// player whose source no file names is shown one the game reads now: a
// gamepad when a pad for the player is connected and the pad switch is on,
// else the reader's own (player 1's keyboard).
void launcher_fill_records(const LauncherHostState *host, bool in_game, LauncherRecords *records);
// Copies the settings back into g_config in record order, applies the
// renderer row, rewrites the configuration file and reloads the key and
// gamepad maps from it. A player's source (with its pad switch) is copied
// only when it differs from the one the last fill showed.
void launcher_apply_settings(const DesktopGameHost *game, const RedavaLauncherCSettings *settings,
                             const char *config_path);

// The start-up run. kLauncherGoOn: go on (`rom_out` holds the chosen ROM
// when `*rom_chosen`); otherwise the exit code to end with.
enum { kLauncherGoOn = -1 };
int launcher_run_at_startup(const LauncherHostState *host, const char *title,
                            const char *initial_rom, char *rom_out, size_t rom_out_size,
                            bool *rom_chosen);

// The in-game launcher, from the main loop; true when the main loop is to
// end, with its reason in `*end_reason`.
bool launcher_run_in_game(const LauncherHostState *host, const char *title, const char *current_rom,
                          const char **end_reason);

// Why the settings chosen in the in-game launcher need a restart, checked in
// order: a different ROM, EnableAudio, the renderer, AudioFreq, the mod
// selection file (its copy from before the run: `mods_before`, null when
// there was none). Null when nothing needs one.
const char *launcher_restart_reason(const HostConfig *before, const char *current_rom,
                                    const char *new_rom, const char *mod_state_path,
                                    const uint8_t *mods_before, size_t mods_before_size,
                                    bool had_mods_before);

// Applies what changed between `before` and g_config in the running game. A
// window scale too large for the display is fitted to it for this run only,
// with a line (host_video_fit_window); the setting keeps the chosen scale.
void ApplyLiveSettings(const HostConfig *before);

// True when `path` is the very file the restart writes its resume state to
// (saves/resume.sav in the working directory), the only resume state the
// program deletes once loaded.
bool launcher_is_restart_resume_file(const char *path);

// The game the machine plays: the cartridge image handed to it (the dump, or
// the patched image of a mod edition), noted once it is built. The restart
// records it with the resume state ("saves/resume.sav.game": the image's
// CRC-32 and the save folder its battery RAM belongs in), because the state
// carries that battery RAM.
void launcher_note_played_image(const uint8_t *image, size_t size);
// Whether the restart's own resume state may be loaded at this start:
// kResumeStateOtherEdition when its record names another image or another
// save folder than the ones this start plays (an edition switched on or off
// in the in-game launcher), so that one edition's battery RAM never reaches
// another's save folder; `taken_saves` then receives the save folder the
// state was taken with. kResumeStateRecordUnreadable (errno set) when the
// record is there but cannot be read: the state is then neither loaded nor
// given up. A state without a record fits, as before.
enum LauncherResumeFit {
    kResumeStateFits = 0,
    kResumeStateOtherEdition = 1,
    kResumeStateRecordUnreadable = 2,
};
LauncherResumeFit launcher_resume_state_fits(char *taken_saves, size_t size);
// Removes the record of the restart's resume state (once the state is loaded
// or set aside).
void launcher_forget_resume_record(void);

// The restart record, filled at most once at the end of the main loop.
struct RelaunchRecord {
    uint8_t requested;
    uint8_t resume_saved;
    char rom_path[1024];
    char resume_path[1024];
};
extern RelaunchRecord g_relaunch;

enum { kRelaunchLineBytes = 8192 };
// Appends `text` to the command line `line` of `*length` characters, quoted
// as command lines are parsed on the system the program was designed for;
// false (line unchanged in length) when it does not fit in 8,192 bytes with
// its terminating NUL.
bool AppendQuoted(char *line, size_t *length, const char *text);
// Starts this program again with `argv` (argc entries, no program name): 1
// when a process was started, else 0 after a message.
int quarnel_host_relaunch(int argc, const char *const *argv);
// The restart at the end of shutdown: the arguments of g_relaunch; true when
// a new process was started.
bool launcher_restart(const char *config_path);
