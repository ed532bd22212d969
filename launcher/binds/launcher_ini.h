// Single-key writes into INI files (config.ini, keybinds.ini): one key of
// one section set, every other line kept.
#pragma once

// Sets `key` in `section` (both matched without letter case) to "key = value"
// (a null value as empty): the key's active line is replaced, else a
// commented-out line of the key, else the line goes after the section's last
// non-empty line; a missing section is added at the end, and a file that
// cannot be read or is empty gets the section and the key only. The file is
// rewritten whole with line feeds through a temporary file and a rename, so
// a crash never leaves it half-written. Returns 1 when written.
bool launcher_ini_kv_write(const char *path, const char *section, const char *key,
                           const char *value);
