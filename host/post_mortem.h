// The post-mortem report: last_run_report.json, written at every exit (an
// orderly one, a fatal error through Die, an abort, a fatal fault) from the
// shared members of the crash-report service, the machine's state and the
// runtime's diagnostic fragments; crashes and fatal errors also leave a
// preserved copy. The file is written by the writer's rules for a player's
// file (platform_player_file.h, in its signal-safe form): as
// ".last_run_report.json.tmp-XXXXXX" beside the file the name stands for (a
// report kept as a link stays a link), renamed over it, so an exit during
// the write leaves the previous report whole; a FIFO, a folder or a
// read-only file under the name is left as it is, with a line.
//
// The crash handlers cannot hang: they use only async-signal-safe calls (the
// report is built in text buffers reserved at start-up, with hand-written
// number formatting, and written with open, write, fsync and rename), read
// the facts gathered ahead of time, take the report lock with a bounded try
// and are ended by the platform's backstop alarm if they still stall. Orderly
// exits write the same text through the same path.
#pragma once

#include "runtime/safe_text.h"

struct PlatformFault;

// Writes the game's own members; it may run inside a crash handler, so only
// signal-safe text output.
typedef void (*PostMortemGameSectionFn)(SafeText *text);

// Installs the crash handlers in start-up order: the abort handler, the fault
// handler, and post_mortem_atexit as an exit handler.
void post_mortem_install(void);

// Writes last_run_report.json in the working directory. `reason` null is
// written as "unknown"; `fault` is the fatal fault or null.
void redava_post_mortem_dump(const char *reason, const PlatformFault *fault);

// Sets the hook that writes a game-specific part of the report (null: none).
void redava_post_mortem_set_game_section(PostMortemGameSectionFn fn);

// SIGABRT: prints the crash banner, writes the report with reason "signal"
// and ends the process with exit code 128 + signal, without exit handlers.
void crash_handler(int signal);
// A fatal fault: prints the banner, writes the report with reason "seh";
// returns 1 (the platform then ends the process by the same signal).
int seh_handler(const PlatformFault *fault);
// The report with reason "atexit" at every orderly exit.
void post_mortem_atexit(void);
