// The small file that remembers the netplay lobby server address and the
// advertised address and port across runs: "saves/netplay/network settings"
// in the working folder, one "key=value" line per setting.
#pragma once

#include "launcher/launcher_model.h"

extern const char *const kNpNetworkSettingsPath;

// Writes lobby_url, preferred_ip (host_ip when preferred_ip is empty) and
// preferred_port (host_port), making the folders first. The file is replaced
// whole; a value holding a CR or LF leaves its line out so that it cannot add
// keys. A file that cannot be written is skipped silently; false then.
bool np_save_network_settings(const LauncherModel *model);

// Reads the file into lobby_url, host_ip and preferred_ip, and host_port. A
// missing file, unknown keys, lines without "=" and empty values leave the
// fields as they are. False when the file cannot be opened.
bool np_read_network_settings(LauncherModel *model);
