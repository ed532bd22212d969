// The netplay launch hand-off: a netplay client that has negotiated a match
// elsewhere starts the program with REDAVA_NETPLAY_LAUNCH naming a launch
// record. The launcher then opens no window: the record goes to the client's
// operations table (parse, fetch, last error, commit), the mod provider
// clears the mods for the match, and the settled launch block is copied into
// the settings record. The outcome is one "netplay handoff: ..." line on
// standard error and a one-line JSON status file beside the record
// ("RECORD.status"), which the starting client reads.
#pragma once

#include "launcher/launcher_records.h"

#include <stddef.h>

enum {
    kNetplayHandoffNone = -1, // the variable is unset or empty: no hand-off
    kNetplayRecordMaxBytes = 4 * 1024 * 1024,
};

// Runs the hand-off when REDAVA_NETPLAY_LAUNCH is set and non-empty: the
// path (at most 1,023 characters) is copied and the variable removed, so a
// relaunched program does not repeat it. Answers 0 (launch: block copied into
// `settings->netplay_launch`, `rom_path` or an empty text written to
// `rom_out` when it has room) or 1 (quit: refused, nothing else changed);
// kNetplayHandoffNone without the variable. Main thread only: it changes
// the process environment, which is safe only while no other thread runs
// (the host runs the launcher before it starts any).
int launcher_netplay_handoff_run(RedavaLauncherCSettings *settings,
                                 const RedavaLauncherCConfig *config, const char *rom_path,
                                 char *rom_out, size_t rom_out_size);
