// The launcher probe: the demo program (the demo's descriptor, the whole
// desktop host) with a scripted launcher in place of the launcher window, so
// that the host's launcher runs and the restart can be driven end to end.
//
// CORVATH_LAUNCHER_PROBE_ANSWER picks the script; every launcher call prints
// "[probe] launcher in_game=N rom=PATH" first:
//   quit            answers 1 (quit);
//   launch          at start-up answers 0 with the initial ROM as the choice;
//   launch-no-rom   at start-up answers 0 (launch) without a ROM path;
//   relaunch        at start-up answers 3 (relaunch after a rebuild) while
//                   no rom.cfg exists, else 1; like the launcher after a
//                   rebuild it records the program to start (itself);
//   sound-off       in the running game answers 0 with sound switched off;
//   sound-off-no-exec  the same, after taking the execute permission off
//                   this program's file, so that the restart cannot start it;
//   volume          in the running game answers 0 with volume 30, scale 3
//                   and linear filtering on;
//   rate            in the running game answers 0 with the audio rate 32,000;
//   edition-toggle  in the running game, the first time in the folder,
//                   switches every feature of mods/preloaded/state.toml on
//                   or off (as unticking or ticking it on the Mods page
//                   does) and answers 0; afterwards answers 0 unchanged;
// anything else (and every start-up call not named above) answers 2.
//
// A restart starts this program again after its first process has ended, so
// each process writes its standard output to "probe-<pid>.out" in the working
// directory ("[probe] args:" with its arguments first and "[probe] exit N"
// with its exit code last) and its standard error, with the host's
// breadcrumbs, to "probe-<pid>.err".
#include "host/host_paths.h"
#include "host/launcher_handoff.h"
#include "launcher/launcher_core.h"
#include "runtime/demo_descriptor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Turns every "enabled = true" of the mod selection into "enabled = false"
// and the other way round, once per folder (a marker file remembers it).
void toggle_features_once(void) {
    const char *marker = "probe-edition-toggled";
    const char *path = "mods/preloaded/state.toml";
    if (access(marker, F_OK) == 0) return;
    FILE *file = fopen(path, "rb");
    if (!file) return;
    std::string text;
    char piece[4096];
    size_t got;
    while ((got = fread(piece, 1, sizeof(piece), file)) > 0) text.append(piece, got);
    fclose(file);
    std::string flipped;
    const std::string on = "enabled = true", off = "enabled = false";
    for (size_t at = 0; at < text.size();) {
        bool is_on = text.compare(at, on.size(), on) == 0;
        bool is_off = !is_on && text.compare(at, off.size(), off) == 0;
        flipped += is_on ? off : is_off ? on : text.substr(at, 1);
        at += is_on ? on.size() : is_off ? off.size() : 1;
    }
    file = fopen(path, "wb");
    if (!file) return;
    fwrite(flipped.data(), 1, flipped.size(), file);
    fclose(file);
    FILE *made = fopen(marker, "wb");
    if (made) fclose(made);
}

int scripted_launcher(const char *title, RedavaLauncherCSettings *settings,
                      const RedavaLauncherCConfig *config, const char *rom_path, char *rom_out,
                      size_t rom_out_size) {
    (void)title;
    const char *answer = getenv("CORVATH_LAUNCHER_PROBE_ANSWER");
    printf("[probe] launcher in_game=%d rom=%s\n", config->in_game, rom_path ? rom_path : "");
    if (!answer) return kLauncherAnswerNoWindow;
    if (!strcmp(answer, "quit")) return kLauncherAnswerQuit;
    if (!config->in_game) {
        bool launch = !strcmp(answer, "launch");
        bool relaunch = !strcmp(answer, "relaunch");
        if (relaunch && access("rom.cfg", F_OK) == 0) return kLauncherAnswerQuit;
        if (!launch && !relaunch && strcmp(answer, "launch-no-rom") != 0)
            return kLauncherAnswerNoWindow;
        snprintf(rom_out, rom_out_size, "%s", rom_path && (launch || relaunch) ? rom_path : "");
        if (relaunch && !quarnel_exe_path(g_last_relaunch_exe, sizeof(g_last_relaunch_exe)))
            return kLauncherAnswerQuit;
        return relaunch ? kLauncherAnswerRelaunch : kLauncherAnswerLaunch;
    }
    if (!strcmp(answer, "sound-off-no-exec")) {
        char self[1024];
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length <= 0) return kLauncherAnswerNoWindow;
        self[length] = 0;
        chmod(self, 0600);
        settings->enable_audio = 0;
        return kLauncherAnswerLaunch;
    }
    if (!strcmp(answer, "sound-off")) {
        settings->enable_audio = 0;
        return kLauncherAnswerLaunch;
    }
    if (!strcmp(answer, "edition-toggle")) {
        toggle_features_once();
        return kLauncherAnswerLaunch;
    }
    if (!strcmp(answer, "rate")) {
        settings->audio_freq = 32000;
        return kLauncherAnswerLaunch;
    }
    if (!strcmp(answer, "volume")) {
        settings->volume = 30;
        settings->window_scale = 3;
        settings->linear_filtering = 1;
        return kLauncherAnswerLaunch;
    }
    return kLauncherAnswerNoWindow;
}

const DesktopGameHost kProbeHost = corvath_demo_descriptor();

} // namespace

int main(int argc, char **argv) {
    char name[64];
    snprintf(name, sizeof(name), "probe-%d.out", (int)getpid());
    if (!freopen(name, "w", stdout)) return 125;
    snprintf(name, sizeof(name), "probe-%d.err", (int)getpid());
    if (!freopen(name, "w", stderr)) return 125;
    printf("[probe] args:");
    for (int i = 1; i < argc; i++) printf(" %s", argv[i]);
    printf("\n");
    g_launcher_run_window = scripted_launcher;
    int code = quarnel_desktop_main(&kProbeHost, argc, argv);
    printf("[probe] exit %d\n", code);
    fflush(stdout);
    return code;
}
