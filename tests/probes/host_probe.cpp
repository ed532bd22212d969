// A small program the host tests copy into temporary folders and run, so that
// the executable's own path, folder and name are real: it prints what the
// host's path, keybinds and ROM-resolution services report for it.
//
//   basename                 the executable's base name
//   anchor                   anchors the working directory, prints it
//   keybinds                 loads keybinds.ini, prints the bindings
//   launcher-keybinds [P:B=S]...  loads the launcher's keybinds.ini (no path),
//                            sets player P's button B to scancode S, saves
//   resolve HEX|- [ROM]      resolves the ROM against the SHA-256 HEX
//   resolve-crc CRC [ROM]    resolves it against the CRC-32 (hexadecimal)
//   resolve-multi HEX,.. [ROM]  resolves it against a list of SHA-256 digests
//   remember PATH            writes PATH to rom.cfg, prints the answer
//   media-persist ROM [host] [RELAUNCH]  writes the launcher's media files for
//                            ROM (host: the host keeps the media), printing
//                            what the host's media hook receives
//   media-persist-discs D1 D2  writes the media files for a two-disc set
//                            (ROM D1), printing what the discs hook receives
//   media-commit ROM [NAME]  starts the launcher model with ROM (and the
//                            remembered-ROM file NAME) and commits it
//   media-cached NAME        prints the ROM the remembered-ROM file NAME finds
//   codegen-relaunch script|self|none ROM relaunches after a rebuild: "script"
//                            applies the rebuild unit to the stand-in project
//                            (target fixture_game, the title in
//                            PROBE_GAME_TITLE), writes the rebuild script and
//                            records it as the program to start; "self"
//                            records this program; "none" records nothing
//   killed-writing FILE...   for each FILE, a child process writes it through
//                            the program's own writer (config.ini: the
//                            configuration writer, keybinds.ini: the key
//                            bindings, rom.cfg: the remembered ROM, any
//                            other path: platform_save_file with 8 KiB)
//                            and is killed (SIGKILL) after the writer's first
//                            piece, leaving its temporary behind; each
//                            temporary's path is printed, one a line
//   clear-save SAVE          starts the launcher model with the battery save
//                            SAVE and clears it as the launcher's Clear
//                            does: 0 when cleared, 1 when not
#include "host/config.h"
#include "host/host_paths.h"
#include "host/keybinds.h"
#include "host/rom_resolve.h"
#include "launcher/binds/virel_keybinds.h"
#include "launcher/launcher_core.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/quarnel_codegen_host.h"

#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

bool parse_hex(const char *hex, uint8_t digest[32]) {
    if (strlen(hex) < 64 || (hex[64] != 0 && hex[64] != ',')) return false;
    for (int i = 0; i < 32; i++)
        if (sscanf(hex + i * 2, "%2hhx", &digest[i]) != 1) return false;
    return true;
}

int print_keybinds(const char *program) {
    keybinds_init(program);
    printf("path=%s\n", keybinds_path());
    for (int player = 1; player <= 2; player++) {
        printf("player%d=", player);
        for (int b = 0; b < keybinds_button_count(); b++)
            printf("%d%s", keybinds_get_button(player, b), b < 11 ? "," : "\n");
    }
    uint8_t keys[512] = {};
    keys[40] = 1; // Return
    printf("runner=0x%03x reversed=0x%03x\n", keybinds_read_player_runner(keys, 1),
           keybinds_read_player(keys, 1));
    return 0;
}

int launcher_keybinds(int argc, char **argv) {
    virel_keybinds_init(nullptr);
    for (int i = 2; i < argc; i++) {
        int player, button, scancode;
        if (sscanf(argv[i], "%d:%d=%d", &player, &button, &scancode) != 3) return 2;
        virel_keybinds_set_button(player, button, scancode);
    }
    virel_keybinds_save();
    return 0;
}

int report(bool ok, const char *out) {
    printf("result=%d path=%s\n", ok ? 1 : 0, out);
    return ok ? 0 : 1;
}

int resolve(int argc, char **argv) {
    char *rom_argv[] = {argv[0], argc > 3 ? argv[3] : nullptr, nullptr};
    int rom_argc = argc > 3 ? 2 : 1;
    char out[1024];
    if (!strcmp(argv[1], "resolve-crc")) {
        uint32_t crc = (uint32_t)strtoul(argv[2], nullptr, 16);
        return report(quarnel_launcher_resolve_rom(rom_argc, rom_argv, out, sizeof(out), crc), out);
    }
    if (!strcmp(argv[1], "resolve-multi")) {
        uint8_t digests[4][32];
        int count = 0;
        for (const char *hex = argv[2]; count < 4 && parse_hex(hex, digests[count]); hex += 65) {
            count++;
            if (hex[64] != ',') break;
        }
        return report(quarnel_launcher_resolve_rom_sha256_multi(rom_argc, rom_argv, out,
                                                                sizeof(out), digests, count),
                      out);
    }
    uint8_t digest[32];
    bool check = strcmp(argv[2], "-") != 0;
    if (check && !parse_hex(argv[2], digest)) return 2;
    return report(quarnel_launcher_resolve_rom_sha256(rom_argc, rom_argv, out, sizeof(out),
                                                      check ? digest : nullptr),
                  out);
}

void print_media(void *user, const char *rom, const char *bios) {
    printf("hook user=%s rom=%s bios=%s\n", static_cast<const char *>(user), rom, bios);
}

void print_discs(void *, const char *const *paths, int count, const char *) {
    printf("discs hook count=%d first=%s\n", count, count > 0 ? paths[0] : "");
}

int media(int argc, char **argv) {
    auto model = std::make_unique<LauncherModel>();
    if (!strcmp(argv[1], "media-persist")) {
        launcher_model_init(model.get(), nullptr, nullptr, nullptr);
        safe_copy(model->rom_path, sizeof(model->rom_path), argv[2]);
        model->rom_selected = argv[2][0] != 0;
        model->media_persist_by_host = argc > 3 && !strcmp(argv[3], "host");
        if (argc > 4) safe_copy(model->relaunch_path, sizeof(model->relaunch_path), argv[4]);
        static char user[] = "probe";
        model->host_user_data = user;
        model->persist_media_hook = print_media;
        lm_persist_setup_sidecars(model.get());
        return 0;
    }
    if (!strcmp(argv[1], "media-persist-discs")) {
        const LauncherDiscEntry table[] = {{1, nullptr, argv[2]}, {2, nullptr, argv[3]}};
        RedavaLauncherCConfig config = {};
        config.disc_table = table;
        config.disc_table_count = 2;
        launcher_model_init(model.get(), nullptr, &config, nullptr);
        safe_copy(model->rom_path, sizeof(model->rom_path), argv[2]);
        model->rom_selected = true;
        model->persist_discs_hook = print_discs;
        lm_persist_setup_sidecars(model.get());
        return 0;
    }
    if (!strcmp(argv[1], "media-commit")) {
        RedavaLauncherCConfig config = {};
        config.rom_cache_name = argc > 3 ? argv[3] : nullptr;
        launcher_model_init(model.get(), nullptr, &config, argv[2]);
        printf("selected=%s\n", model->rom_path);
        launcher_model_commit(model.get(), nullptr);
        return 0;
    }
    char out[1024];
    const int found = lm_try_cached_rom_name(argv[2], out);
    printf("found=%d path=%s\n", found, out);
    return found ? 0 : 1;
}

int clear_save(const char *save) {
    auto model = std::make_unique<LauncherModel>();
    RedavaLauncherCConfig config = {};
    config.save_path = save;
    launcher_model_init(model.get(), nullptr, &config, nullptr);
    return launcher_model_clear_sram(model.get()) ? 0 : 1;
}

// Names the temporary being written on standard output (unbuffered: the
// process dies at once) and kills the writer.
void kill_inside(const char *temporary, size_t, size_t) {
    const std::string line = std::string(temporary) + "\n";
    if (write(1, line.data(), line.size()) < 0) _exit(4);
    kill(getpid(), SIGKILL);
}

int killed_writing(int argc, char **argv) {
    for (int i = 2; i < argc; i++) {
        const char *file = argv[i];
        pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            platform_set_write_hook(kill_inside);
            if (!strcmp(file, "config.ini")) {
                WriteConfigFile(file);
            } else if (!strcmp(file, "keybinds.ini")) {
                keybinds_init(argv[0]); // writes the defaults when there is no file
                // A key of its own: a file that already holds what would be
                // written is not written at all.
                keybinds_set_button(2, 0, keybinds_get_button(2, 0) == 4 ? 5 : 4);
                keybinds_save();
            } else if (!strcmp(file, "rom.cfg")) {
                quarnel_rom_cache_write("game.sfc");
            } else {
                // Bytes no file of the program holds (one that holds them
                // already would not be written).
                static char bytes[8192];
                memset(bytes, 'K', sizeof(bytes));
                platform_save_file(file, bytes, sizeof(bytes));
            }
            _exit(3); // the writer wrote nothing
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
            printf("%s: the writer was not killed\n", file);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && !strcmp(argv[1], "killed-writing")) return killed_writing(argc, argv);
    if (argc == 3 && !strcmp(argv[1], "clear-save")) return clear_save(argv[2]);
    if (argc < 2) return 2;
    if (!strcmp(argv[1], "basename")) {
        char name[1024];
        if (!quarnel_exe_basename(name, sizeof(name))) return 1;
        printf("%s\n", name);
        return 0;
    }
    if (!strcmp(argv[1], "anchor")) {
        bool anchored = quarnel_anchor_to_exe_dir();
        char cwd[1024];
        printf("anchored=%d cwd=%s\n", anchored ? 1 : 0, getcwd(cwd, sizeof(cwd)) ? cwd : "?");
        return 0;
    }
    if (!strcmp(argv[1], "keybinds")) return print_keybinds(argv[0]);
    if (!strcmp(argv[1], "remember") && argc >= 3) {
        bool written = quarnel_rom_cache_write(argv[2]);
        printf("written=%d\n", written ? 1 : 0);
        return written ? 0 : 1;
    }
    if (!strcmp(argv[1], "launcher-keybinds")) return launcher_keybinds(argc, argv);
    if (!strcmp(argv[1], "codegen-relaunch") && argc >= 4) {
        if (!strcmp(argv[2], "script")) {
            RedavaLauncherCConfig config{};
            CodegenHostConfig codegen;
            codegen.display_name = getenv("PROBE_GAME_TITLE");
            codegen.target_name = codegen.exe_name = "fixture_game";
            quarnel_codegen_host_apply(&config, &codegen);
            char error[512] = "";
            if (!host_rebuild_game(nullptr, g_last_relaunch_exe, sizeof(g_last_relaunch_exe), error,
                                   sizeof(error), nullptr, nullptr)) {
                printf("rebuild failed: %s\n", error);
                return 2;
            }
        }
        if (!strcmp(argv[2], "self") &&
            !quarnel_exe_path(g_last_relaunch_exe, sizeof(g_last_relaunch_exe)))
            return 2;
        quarnel_codegen_host_relaunch_or_exit(argv[3]);
    }
    if (!strncmp(argv[1], "media-", 6) && argc >= 3) return media(argc, argv);
    if (!strncmp(argv[1], "resolve", 7) && argc >= 3) return resolve(argc, argv);
    return 2;
}
