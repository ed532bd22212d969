// The host side of the native rebuild: finds the toolkit's project tree
// (generator script and bank configuration) on the player's machine, wires
// its hooks and texts into the launcher configuration, runs the source
// generator on the player's ROM with live progress (JSON lines on its
// standard output), writes the deferred rebuild script that builds the game
// with CMake once this program has exited, and ends this program by
// starting that script or the rebuilt program.
//
// The generator and the script are started from argument vectors (no shell);
// the script is a fixed text that receives every path and the game title as
// positional arguments. Apply and relaunch run on the main thread around the
// launcher; generate and rebuild on the launcher's job thread. The unit state
// is process-wide and unlocked: one job runs at a time.
#pragma once

#include "launcher/launcher_records.h"

#include <stddef.h>

enum {
    kCodegenPathSize = 1100,     // paths of the unit
    kCodegenRootSize = 1024,     // the discovered project root
    kCodegenErrorLines = 6,      // error lines kept from the generator's output
    kCodegenErrorLineSize = 200, // each at most 199 characters
    kCodegenLineSize = 1024,     // generator output lines are cut to 1,023
};

// The caller's description of the project tree; null or empty texts take the
// defaults (funcs_header: null takes the default, "" leaves the option out).
struct CodegenHostConfig {
    const char *display_name = nullptr;     // "Game"
    const char *project_root_env = nullptr; // "QUARNEL_PROJECT_ROOT"
    const char *build_dir_env = nullptr;    // "QUARNEL_BUILD_DIR"
    const char *force_setup_env = nullptr;  // "QUARNEL_FORCE_SETUP"
    const char *generator_script = nullptr; // "quarnel/quarnel_cli.py"
    const char *root_marker = nullptr;      // "redava/bank00.cfg"
    const char *cfg_dir = nullptr;          // "redava"
    const char *out_dir = nullptr;          // "src/gen"
    const char *funcs_header = nullptr;     // "redava/funcs.h"
    const char *sources_marker = nullptr;   // "src/gen/dispatch_v2.c"
    const char *build_dir_name = nullptr;   // "build"
    const char *target_name = nullptr;      // required
    const char *exe_name = nullptr;         // required
    const char *expected_crc32_hex = nullptr;
    const char *expected_sha256_hex = nullptr;
    int cfg_roots = 0;
    const char *rebuild_help = nullptr;
    const char *manual_help = nullptr;
};

// The project root found by the last apply (empty when none) and the
// executable's folder with its trailing separator.
extern char g_project_root[kCodegenPathSize];
extern char g_exe_dir[kCodegenPathSize];

// The build folder and the log path the last apply chose (empty when none).
const char *quarnel_codegen_host_build_dir(void);
const char *quarnel_codegen_host_log_path(void);

// Applies the configuration for this executable: its base name as CMake
// target and program name, `display_name`, and --cfg-roots. Nothing for a
// null record or an executable whose base name cannot be found.
void quarnel_codegen_host_autowire(RedavaLauncherCConfig *config, const char *display_name);

// Applies a caller-built configuration (nothing unless both are given and it
// names a target and a program): finds the project root and, when the tree
// is there, wires the pipeline's hooks and texts into `config`.
void quarnel_codegen_host_apply(RedavaLauncherCConfig *config,
                                const CodegenHostConfig *codegen_config);

// 1 when the project root is found and its sources marker is missing or a
// folder (or its path is too long), else 0.
int quarnel_codegen_host_sources_missing(const CodegenHostConfig *codegen_config);

// The generate hook: runs the generator on `rom`; non-zero with the ROM path
// as output, else 0 with the reason in `error`.
int host_prepare_generate(const char *rom, char *output, int output_size, char *error,
                          int error_size, RedavaLauncherProgressFn progress, void *job);

// The rebuild hook: writes the deferred rebuild script; 1 with its path as
// output, else 0 with the reason. The input is not used.
int host_rebuild_game(const char *input, char *output, int output_size, char *error, int error_size,
                      RedavaLauncherProgressFn progress, void *job);

// The fixed text of the deferred rebuild script ("bash SCRIPT PARENT_PID
// CMAKE BUILD_DIR EXE ROOT TARGET GAME_TITLE PACK").
const char *quarnel_codegen_host_script_text(void);

// Never returns. Takes the path the launcher recorded for the relaunch,
// remembers `rom_path` in rom.cfg, starts the deferred rebuild script (when
// the path is the script) or the path with --launcher, detached, in the
// project root, and exits 0; exits 1 after "quarnel-codegen: relaunch
// requested but no path" or "quarnel-codegen: CreateProcess failed".
[[noreturn]] void quarnel_codegen_host_relaunch_or_exit(const char *rom_path);
